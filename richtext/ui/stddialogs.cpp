// The rich-text control's standard dialogs: the answers to the editor's
// dialog requests, the file, picture, print, printer set-up and font
// dialogs, the hyperlink and merge-field queries, and the shared modeless
// find and replace dialogs with their handlers.
#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/graphics/printers.h"
#include "platform/system/casemap.h"
#include "platform/system/codepage.h"
#include "platform/system/errors.h"
#include "platform/system/paths.h"
#include "platform/ui/application.h"
#include "richtext/editor/editorenv.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/object.h"
#include "richtext/model/objenv.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textfinder.h"
#include "richtext/model/textobj.h"
#include "richtext/ui/richtext.h"

namespace richtext {

namespace {

using D = TLXOCustomRtfEditDialog;
using platform::TFindOption;

// Shows the dialogs of a rich-text control and applies their answers to the document. OpenDialog
// is the entry for requests: the inherited handler goes first, and a request it leaves unanswered
// is sent to the matching method here. The file, print and font dialogs live for one call, while
// one find and one replace dialog are shared between controls through these two pointers and work
// for the control bound last. FFound and FLastMatch link the searches: a match selected by
// DoFindText or FindUsable is recognised by DoReplaceText as the one to replace.
TLXOFindDialog* gFindDialog = nullptr;
TLXOReplaceDialog* gReplaceDialog = nullptr;

// The selected text the find dialogs start with, in characters.
constexpr size_t kSelectedFindLength = 60;
// The font dialog's colour for "no colour".
constexpr platform::TColor kNoColor = static_cast<platform::TColor>(0x1FFFFFFF);
// Mode bits a picture may take from the dialog's caller, and the anchors.
constexpr int32_t kPictureModeMask = 0x1BCC0;
// Both bits lie inside kPictureModeMask, so a caller can ask for either anchor through objectMode.
// InsertGraphicDialog tests the paragraph bit first, which therefore wins when both are set.
constexpr int32_t kAnchorPar = 0x40;
constexpr int32_t kAnchorPage = 0x80;

std::u16string Wide(const std::string& text) {
    return platform::MultiByteToWide(platform::CP_ACP, text);
}

// The document side takes 8-bit text, so a character that the system code page lacks cannot come
// back unchanged from a dialog.
std::string Ansi(const std::u16string& text) {
    return platform::WideToMultiByte(platform::CP_ACP, text);
}

std::u16string Message(TLXOVCLString id) {
    return Wide(GetLXOString(id));
}

// Text with its "%d" replaced by Number.
std::string WithNumber(const std::string& text, int32_t number) {
    // Plain replacement of the first "%d", so "%d replaced" with 3 gives "3 replaced". Other
    // percent signs in a translated text do no harm, as they would in a printf format.
    const size_t at = text.find("%d");
    if (at == std::string::npos) return text;
    return text.substr(0, at) + std::to_string(number) + text.substr(at + 2);
}

bool StartsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match at position 0 only, so the rest of a long text
    // is not scanned.
    return text.rfind(prefix, 0) == 0;
}

// The filter index and default extension a format name asks for: the entry
// of the file name with the format's extension, else (Fallback) the entry
// of the dialog's current name.
int32_t IndexForFormat(TLXOCustomRichText& control, const std::string& filter,
                       const std::string& format, const std::string& fallbackName,
                       std::string* extension) {
    // Compared as prefixes of the upper-cased format, so "html-x" counts as HTML. FilterIndexOf
    // looks at the extension alone, which is why the made-up name "a.HTM" is enough to find the
    // entry.
    static const struct {
        const char* Prefix;
        const char* Ext;
    } kFormats[] = {{"HTML", ".HTM"}, {"ANSI", ".TXT"}, {"LETTRIX", ".LRX"}, {"RTF", ".RTF"}};
    const std::string upper = platform::AnsiUpperCase(format);
    for (const auto& f : kFormats)
        if (StartsWith(upper, f.Prefix)) {
            if (extension) *extension = f.Ext;
            return control.FilterIndexOf(filter, std::string("a") + f.Ext);
        }
    if (extension) extension->clear();
    return control.FilterIndexOf(filter, fallbackName);
}

// The extension of a file name (with its dot); "" when it has none.
std::string ExtensionOf(const std::string& fileName) {
    return platform::ExtractFileExt(fileName);
}

// An extension that is empty or only "." and digits (a name such as
// "report.2024") counts as none.
bool NoRealExtension(const std::string& ext) {
    return ext.find_first_not_of(".0123456789") == std::string::npos;
}

// The extension of the filter entry's first pattern ("*.HTM" gives ".HTM");
// "" for "*.*", a pattern without one, or no entry.
std::string EntryExtension(const std::string& filter, int32_t index) {
    const std::vector<platform::TFilterEntry> entries = platform::ParseFilter(filter);
    // Filter entries count from 1, as in the file dialogs. An index of 0, which FilterIndexOf
    // returns for no match, must not reach the subtraction below.
    if (index < 1 || index > static_cast<int32_t>(entries.size())) return "";
    const platform::TFilterEntry& entry = entries[static_cast<size_t>(index - 1)];
    if (entry.Patterns.empty()) return "";
    const std::string& pattern = entry.Patterns.front();
    const size_t dot = pattern.rfind('.');
    if (dot == std::string::npos) return "";
    const std::string ext = pattern.substr(dot);
    // "*.*" leaves ".*" and is refused for its wildcard, and "*." leaves a lone dot and is refused
    // for its length.
    return ext.find_first_of("*?") == std::string::npos && ext.size() > 1 ? ext : "";
}

// The format prefix a filter entry's first pattern stands for.
std::string EntryFormatPrefix(const std::string& filter, int32_t index) {
    const std::string ext = platform::AnsiUpperCase(EntryExtension(filter, index));
    if (ext == ".RTF") return "RTF-__";
    if (ext == ".HTM" || ext == ".HTML") return "HTML-__";
    if (ext == ".TXT") return "ANSI-__";
    if (ext == ".LRX") return "LRX-__";
    return "";
}

// The extensions a save writes by the default format, named as they are.
bool IsKnownTextExtension(const std::string& ext) {
    static const char* const kKnown[] = {".HTM", ".HTML", ".LRX", ".RTF", ".DOC", ".TXT",
                                         ".XML", ".MSG",  ".MHT", ".EML", ".MIME"};
    // Compared whole and without regard to case, so ".Htm" is known but ".HTMX" is not.
    const std::string upper = platform::AnsiUpperCase(ext);
    for (const char* k : kKnown)
        if (upper == k) return true;
    return false;
}

bool PrinterInstalled() {
    return !platform::Printers().PrinterNames().empty() && platform::Printer() != nullptr;
}

// The printer's paper in twips, as it lies.
void PrinterPage(platform::TPrinter& printer, int32_t& width, int32_t& height) {
    // A driver that reports a resolution of 0 would otherwise cause a division by zero.
    const int32_t rx = std::max(1, printer.PixelsPerInchX());
    const int32_t ry = std::max(1, printer.PixelsPerInchY());
    // A twip is 1/1440 inch, so 5100 pixels at 600 per inch give 12240 twips, or 8.5 inches. The
    // product is formed in 64 bits because 32 bits overflow from about 1.49 million pixels on.
    width = static_cast<int32_t>(static_cast<int64_t>(printer.PhysicalWidth()) * 1440 / rx);
    height = static_cast<int32_t>(static_cast<int64_t>(printer.PhysicalHeight()) * 1440 / ry);
}

// Brings editing back to the body text: the body becomes the cursor's
// block and, below the page layouts, the shown one.
void EditBodyText(TLXOCustomRichText& control) {
    TLXORTFEnginePaint* engine = control.GetPaintEngine();
    if (!engine->HasRTFData()) return;
    TLXORTFDataBlock* body = engine->GetBodyBlock();
    if (!body) return;
    // Both blocks are compared first, so nothing is switched when the body is already being edited
    // and shown.
    if (control.GetCursorBlock() != body) engine->SetCursorBlock(body);
    if (control.LayoutMode() < TLXOLayoutMode::lxolayLayout && engine->GetDisplayedBlock() != body)
        engine->SetDisplayedBlock(body);
}

// Sets a flag for the time of a call, cleared also when it raises.
class TFlagFor {
  public:
    explicit TFlagFor(bool& flag) : FFlag(flag) { FFlag = true; }
    // Sets false and does not bring back an earlier value, so two guards on the same flag must not
    // be nested: the inner one would clear it for the outer one too.
    ~TFlagFor() { FFlag = false; }
    TFlagFor(const TFlagFor&) = delete;
    TFlagFor& operator=(const TFlagFor&) = delete;

  private:
    bool& FFlag;
};

}  // namespace

// ---- The shared find and replace dialogs ----

TLXOFindDialog::~TLXOFindDialog() {
    // Whoever frees the dialog, the shared pointer is cleared with it, and the next FindDialog
    // call creates a new one.
    if (gFindDialog == this) gFindDialog = nullptr;
}

TLXOReplaceDialog::~TLXOReplaceDialog() {
    if (gReplaceDialog == this) gReplaceDialog = nullptr;
}

TLXOFindDialog* LXOFindDialog() {
    return gFindDialog;
}

TLXOReplaceDialog* LXOReplaceDialog() {
    return gReplaceDialog;
}

// Points whichever shared dialogs exist at this control, taking them over from another one. The
// handlers capture this control, so ReleaseFindDialogs has to run before the control goes away.
void TLXOCustomRichText::BindFindDialogs() {
    if (gFindDialog) {
        gFindDialog->BoundTo = this;
        gFindDialog->OnFind = [this](platform::TObject* sender) { DoFindText(sender); };
        gFindDialog->OnClose = [this](platform::TObject*) { CancelMouseSelection(); };
    }
    if (gReplaceDialog) {
        gReplaceDialog->BoundTo = this;
        gReplaceDialog->OnFind = [this](platform::TObject* sender) { DoFindText(sender); };
        gReplaceDialog->OnReplace = [this](platform::TObject* sender) { DoReplaceText(sender); };
        gReplaceDialog->OnClose = [this](platform::TObject*) { CancelMouseSelection(); };
    }
}

void TLXOCustomRichText::ReleaseFindDialogs() {
    // The BoundTo test leaves the dialog alone when another control has taken it over in the
    // meantime. Clearing its handlers then would cut off that control's search.
    if (gFindDialog && gFindDialog->BoundTo == this) {
        gFindDialog->BoundTo = nullptr;
        gFindDialog->OnFind = nullptr;
        gFindDialog->OnClose = nullptr;
    }
    if (gReplaceDialog && gReplaceDialog->BoundTo == this) {
        gReplaceDialog->BoundTo = nullptr;
        gReplaceDialog->OnFind = nullptr;
        gReplaceDialog->OnReplace = nullptr;
        gReplaceDialog->OnClose = nullptr;
    }
}

// ---- Requests ----

bool TLXOCustomRichText::OpenDialog(TLXOCustomRtfEditDialog dialog) {
    // A request answered with true by the inherited handler ends here, so the dialogs below act as
    // the default.
    bool result = TLXOCustomRtfEdit::OpenDialog(dialog);
    if (!result) {
        switch (dialog) {
            case D::lxoStartPrint:
                result = PrintPages("@@DEFAULT@@");
                break;
            case D::lxodiaPrint:
                result = PrintDialog();
                break;
            case D::lxodiaPrinterSetup:
                result = PrinterSetupDialog();
                break;
            case D::lxoStartSave:
                result = SaveDialog("", "");
                break;
            case D::lxodiaSaveAs:
                result = SaveAsDialog("", "");
                break;
            case D::lxodiaLoad:
                result = LoadDialog("", "");
                break;
            case D::lxodiaCanClose:
                result = CanCloseQuestion();
                break;
            case D::lxoStartNewDocument:
                result = NewDocument();
                break;
            case D::lxoEditHyperlink:
                result = HyperlinkDialog("");
                break;
            case D::lxodiaFind:
                FindDialog("@SELECTED@");
                break;
            case D::lxodiaReplace:
                ReplaceDialog("@SELECTED@");
                break;
            case D::lxodiaEditMergefield:
                result = MergeFieldDialog("") != nullptr;
                break;
            case D::lxodiaFontSelect:
                result = FontDialog();
                break;
            default:
                break;
        }
    }
    // Focus is refreshed after each request, whoever answered it, but not while the control is
    // being destroyed.
    if (!Destroying()) FocusChanged(true);
    return result;
}

// True means the caller may close. Choosing No drops the modified flag, so a second question about
// the same changes is not asked.
bool TLXOCustomRichText::CanCloseQuestion() {
    if (!GetModified()) return true;
    const int32_t answer = platform::MessageBox(
        this, Message(TLXOVCLString::meSaveChangedText), platform::Application().Title,
        platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION | platform::MB_TASKMODAL);
    // Goes through OpenDialog and not straight to SaveDialog, so an inherited handler can take
    // over the saving. If the user cancels the file dialog, the save returns false and closing is
    // refused.
    if (answer == platform::IDYES) return OpenDialog(D::lxoStartSave);
    if (answer == platform::IDNO) {
        SetModified(false);
        return true;
    }
    return false;
}

bool TLXOCustomRichText::NewDocument() {
    const TLXOEditOptionsEx& options = GetPaintEngine()->EditOptionsEx;
    ClearEx(options.Contains(lxoDontClearStylesInNew), options.Contains(lxoDontResetPagesizeInNew),
            options.Contains(lxoSetDefaultAttrInNew));
    if (CheckHasBody()) SetCPPosition(0);
    // With no file name left, the next SaveDialog asks for one and cannot overwrite the file of
    // the previous document.
    SetLastFileName("");
    Invalidate();
    ShowCursor();
    return true;
}

int32_t TLXOCustomRichText::FilterIndexOf(const std::string& filter, const std::string& fileName) {
    const std::string name = fileName.empty() ? GetLastFileName() : fileName;
    // For "letter.rtf" the text looked for is "*.RTF". A name without an extension leaves just
    // "*", which matches the first entry that contains a star.
    const std::string wanted = "*" + platform::AnsiUpperCase(ExtensionOf(name));
    const std::vector<platform::TFilterEntry> entries = platform::ParseFilter(filter);
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string text = entries[i].Description + "|";
        for (size_t p = 0; p < entries[i].Patterns.size(); ++p)
            text += (p ? ";" : "") + entries[i].Patterns[p];
        // A substring search over description and patterns, so "*.HTM" also finds an entry that
        // lists only "*.HTML". The first match wins, and the result counts from 1 with 0 for none.
        if (platform::AnsiUpperCase(text).find(wanted) != std::string::npos)
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}

// ---- Loading and saving ----

bool TLXOCustomRichText::LoadDialog(const std::string& folder, const std::string& filter) {
    if (HasSecurityMode(SecurityOptions, TLXOSecurityMode::lxoSecNoLoadDialog)) return false;
    EditBodyText(*this);
    // FLoadDialogOpen stops a second load dialog from opening while the first one is still
    // waiting. CanEdit is asked after the switch to the body text, as that is where the file will
    // go.
    if (GetReadonly() || FLoadDialogOpen || !CanEdit()) return false;
    platform::TOpenDialog dialog(this);
    const bool wasEnabled = Enabled();
    TFlagFor guard(FLoadDialogOpen);
    // Puts the enabled state back on each way out, including a cancelled dialog or a failed load.
    // It swallows exceptions because one leaving a destructor during unwinding would end the
    // program.
    struct TEnabledBack {
        TLXOCustomRichText* Self;
        bool Enabled;
        ~TEnabledBack() {
            try {
                Self->SetEnabled(Enabled);
            } catch (...) {
            }
        }
    } enabledBack{this, wasEnabled};
    dialog.InitialDir = !folder.empty() ? folder : DefaultDirectory;
    dialog.Filter = !filter.empty() ? filter : GetLXOString(TLXOVCLString::meFilter);
    const std::string format =
        !DefaultIOFormat.empty() ? DefaultIOFormat : GetPaintEngine()->LoadFormat;
    // The dialog's file name is still empty here, so for a format outside the table FilterIndexOf
    // falls back to the name of the last file.
    dialog.FilterIndex = IndexForFormat(*this, dialog.Filter, format, dialog.FileName, nullptr);
    dialog.Options = platform::TOpenOptions{
        platform::TOpenOption::ofHideReadOnly, platform::TOpenOption::ofNoChangeDir,
        platform::TOpenOption::ofNoReadOnlyReturn, platform::TOpenOption::ofEnableSizing};
    if (!dialog.Execute()) return false;
    // Keeps the options behind the dash but leaves the file type to detection: "RTF-abc" becomes
    // "AUTO-abc". A format without a dash gives an empty load format.
    const size_t dash = format.find('-');
    const std::string loadFormat = dash != std::string::npos ? "AUTO" + format.substr(dash) : "";
    const bool loaded = LoadFromFile(dialog.FileName, true, loadFormat);
    if (loaded) SetLastFileName(dialog.FileName);
    return loaded;
}

bool TLXOCustomRichText::SaveDialog(const std::string& folder, const std::string& filter) {
    EditBodyText(*this);
    const std::string last = GetLastFileName();
    if (last.empty()) return SaveAsDialog(folder, filter);
    const bool saved = SaveToFile(last, false, "");
    // The flag is cleared only after a successful write, so a failed save still leads to the
    // question in CanCloseQuestion.
    if (saved) SetModified(false);
    return saved;
}

bool TLXOCustomRichText::SaveAsDialog(const std::string& folder, const std::string& filter) {
    if (HasSecurityMode(SecurityOptions, TLXOSecurityMode::lxoSecNoSaveDialog)) return false;
    EditBodyText(*this);
    platform::TSaveDialog dialog(this);
    dialog.Filter = !filter.empty() ? filter : GetLXOString(TLXOVCLString::meFilter);
    dialog.Options.Include(platform::TOpenOption::ofOverwritePrompt);
    dialog.Options.Include(platform::TOpenOption::ofNoChangeDir);
    dialog.Options.Include(platform::TOpenOption::ofEnableSizing);
    dialog.InitialDir = !folder.empty() ? folder : DefaultDirectory;
    const std::string last = GetLastFileName();
    // With a default directory the old path is cut off, since a full path in the name would
    // compete with InitialDir.
    dialog.FileName = !DefaultDirectory.empty() ? platform::ExtractFileName(last) : last;
    std::string format = !DefaultIOFormat.empty() ? DefaultIOFormat : GetPaintEngine()->SaveFormat;
    std::string defaultExt;
    dialog.FilterIndex = IndexForFormat(*this, dialog.Filter, format, dialog.FileName, &defaultExt);
    // The table holds extensions with their dot and DefaultExt gets them without it, so ".HTM" is
    // passed as "HTM".
    if (!defaultExt.empty()) dialog.DefaultExt = defaultExt.substr(1);
    if (!dialog.Execute()) return false;
    std::string fileName = dialog.FileName;
    const std::string ext = ExtensionOf(fileName);
    // The chosen entry of the filter decides what a bare name gets and
    // which writer an unknown extension is written with.
    if (NoRealExtension(ext)) {
        // "report.2024" saved under an entry "*.HTM" becomes "report.2024.HTM". With a "*.*" entry
        // nothing is added and the name stays as typed.
        fileName += EntryExtension(dialog.Filter, dialog.FilterIndex);
    } else if (IsKnownTextExtension(ext)) {
        format = "AUTO-__" + format;
    } else {
        format = EntryFormatPrefix(dialog.Filter, dialog.FilterIndex) + format;
    }
    const bool saved = SaveToFile(fileName, false, format);
    if (saved) {
        SetLastFileName(fileName);
        SetModified(false);
    }
    return saved;
}

// ---- Pictures ----

TLXOTextObj* TLXOCustomRichText::InsertGraphicDialog(const std::string& filter, bool linkOnly,
                                                     const std::string& folder,
                                                     int32_t objectMode) {
    // Cleared before the first return, so after a cancelled or refused call LastInsertedObject
    // does not point to an earlier picture.
    LastInsertedObject = nullptr;
    if (GetReadonly() || !CanEdit()) return nullptr;
    platform::TOpenPictureDialog dialog(this);
    dialog.InitialDir = !folder.empty()               ? folder
                        : !FLastPictureFolder.empty() ? FLastPictureFolder
                                                      : DefaultDirectory;
    dialog.Filter = !filter.empty() ? filter : GetLXOString(TLXOVCLString::meObjGraphicFilterExt);
    dialog.Options = platform::TOpenOptions{platform::TOpenOption::ofNoChangeDir,
                                            platform::TOpenOption::ofEnableSizing};
    if (!dialog.Execute()) return nullptr;
    std::unique_ptr<TLXOObject> object = CreateObjectFromFile(dialog.FileName, linkOnly);
    // A file that gave no picture inserts nothing.
    if (object && !linkOnly && !object->GetGraphic()) object.reset();
    // Remembered even when the file gave no picture, so the next dialog opens where the user was
    // last looking.
    FLastPictureFolder =
        platform::ExcludeTrailingPathDelimiter(platform::ExtractFilePath(dialog.FileName));
    TLXOTextObj* inserted = nullptr;
    if (object && CheckHasBody()) {
        // Where the caret stands before the picture goes in.
        const int32_t x = GetCPPageX();
        const int32_t lineTop = GetCPPageY();
        // Starts at the line's own top, so without a caret paragraph the offset computed further
        // down is 0.
        int32_t parTop = lineTop;
        TLXORTFDataCursor* cursor = GetCursor();
        int32_t entry = -1, px = 0;
        if (cursor->CaretPar)
            GetPaintEngine()->PositionToPage(cursor->Block, cursor->CaretPar, 0, entry, px, parTop,
                                             true);
        // Ownership passes to InsertGraphic with release, so the unique_ptr must not be used from
        // here on.
        inserted = GetObjectEnv()->InsertGraphic(object.release(), 0, 0, "", "");
        if (inserted) {
            LastInsertedObject = inserted;
            TLXOTextObjModes mode = inserted->Mode;
            // The bit number serves as the mode's enum value. An objectMode of 0x41 is cut by the
            // mask to 0x40, so value 6 is included and bit 0 is ignored. Modes the object already
            // had are kept.
            const int32_t bits = objectMode & kPictureModeMask;
            for (int32_t b = 0; b < 32; ++b)
                if (bits & (1 << b)) mode.Include(static_cast<TLXOTextObjMode>(b));
            inserted->SetModeFlags(mode);
            const int32_t packed =
                (inserted->HasMode(TLXOTextObjMode::lxomAnchorPar) ? kAnchorPar : 0) |
                (inserted->HasMode(TLXOTextObjMode::lxomAnchorPage) ? kAnchorPage : 0);
            if (packed & kAnchorPar) {
                // Relative to the paragraph: the caret's line below its top.
                inserted->SetRelX(std::max(0, x));
                // With the line at 3000 and its paragraph starting at 2400 on the page the picture
                // gets 600. Negative values are raised to 0. A picture with neither anchor is left
                // where InsertGraphic put it.
                inserted->SetRelY(std::max(0, lineTop - parTop));
            } else if (packed & kAnchorPage) {
                inserted->SetRelX(std::max(0, x));
                inserted->SetRelY(std::max(0, lineTop));
            }
            ChangeApplied();
        }
    }
    if (inserted) DoChange();
    return inserted;
}

// ---- Printing ----

bool TLXOCustomRichText::PrintDialog() {
    if (NoPrinterInstalled() || !PrinterInstalled()) return false;
    using PO = TLXOPrintOption;
    platform::TPrintDialog dialog(Offscreen() ? nullptr : this);
    if (WordWrap()) {
        SetWordWrap(false);
        ReformatAll(false, false);
    }
    TLXOPrintParameter* params = PrintParameter();
    const bool hideMarkers = params->PrintOptions.Contains(PO::lxoAlwaysHideFieldmarkers);
    TCharacterAttr* markers = InsertPointAttr();
    bool markersHidden = false;
    std::unique_ptr<TLXOCustomRtfEdit> temporary;
    // Holds a reference to markersHidden and not a copy, so it sees a change made after it was set
    // up. Markers that were hidden before this call are left hidden.
    struct TMarkersBack {
        TLXOCustomRichText* Self;
        TCharacterAttr* Markers;
        bool& Hidden;
        ~TMarkersBack() {
            if (!Hidden || !Markers) return;
            try {
                Markers->SetHidden(false);
                Self->ReformatAll(false, false);
            } catch (...) {
            }
        }
    } markersBack{this, markers, markersHidden};
    // Does nothing if the markers are hidden already, which is why it can be called both before
    // the dialog and again after it without a second reformat.
    auto hideMarkersNow = [&] {
        if (hideMarkers && markers && !markers->Hidden()) {
            markers->SetHidden(true);
            markersHidden = true;
            ReformatAll(false, false);
        }
    };
    // When a selection may be printed, hiding waits until the user has chosen a range, because a
    // printed selection is a separate copy with markers of its own.
    const bool selection =
        HasSelection() && !params->PrintOptions.Contains(PO::lxoDontAllowSelectionPrinting);
    if (selection) {
        dialog.Options = platform::TPrintDialogOptions{platform::TPrintDialogOption::poPageNums,
                                                       platform::TPrintDialogOption::poSelection};
    } else {
        dialog.Options = platform::TPrintDialogOptions{platform::TPrintDialogOption::poPageNums};
        hideMarkersNow();
    }
    dialog.PrintRange = platform::TPrintRange::prAllPages;
    dialog.MinPage = 1;
    // Counted after the markers were hidden in the branch without a selection, as hiding them can
    // change the number of pages.
    dialog.MaxPage = std::max(1, GetPageCount());
    dialog.FromPage = 1;
    dialog.ToPage = dialog.MaxPage;
    dialog.Copies = 1;
    dialog.Collate = true;
    SetupPrinter(platform::Printer(), 0);
    if (GetDataCollection()->ReformatNeeded()) ReformatAll(false, false);
    if (!dialog.Execute()) return false;

    platform::TPrinter* printer = platform::Printer();
    if (!printer) return false;
    TLXOCustomRtfEdit* printed = this;
    if (dialog.PrintRange == platform::TPrintRange::prSelection) {
        // A selection is printed from an offscreen copy, so its pages are laid out from the top of
        // the first one and the page changes below do not touch the open document.
        temporary = TLXOCustomRtfEdit::CreateOffscreen();
        std::string text;
        SaveToString("LETTRIX", true, text, false);
        temporary->InsertText(text, "LETTRIX", true);
        temporary->AssignViewSettings(this);
        if (hideMarkers && temporary->InsertPointAttr())
            temporary->InsertPointAttr()->SetHidden(true);
        temporary->ReformatAll(false, false);
        printed = temporary.get();
    } else {
        // Reached with the markers still showing when a selection could be printed but the user
        // chose all pages or a page range.
        hideMarkersNow();
    }
    // The paper check: the printer's page replaces the document's unless
    // both sizes differ and the orientation agrees.
    int32_t paperWidth = 0, paperHeight = 0;
    PrinterPage(*printer, paperWidth, paperHeight);
    TTextHeader* header = printed->Header();
    const bool printerLandscape =
        printer->Orientation() == platform::TPrinterOrientation::poLandscape;
    // A 12240 x 15840 document and an 11906 x 16838 printer page, both portrait, differ in both
    // sizes, so the document's page stays. Against 12240 x 20160 the width agrees and the
    // printer's page is taken. A difference of 1 twip counts as equal and absorbs rounding in
    // PrinterPage.
    const bool keep = std::abs(header->PageWidth() - paperWidth) >= 2 &&
                      std::abs(header->PageHeight() - paperHeight) >= 2 &&
                      header->Landscape() == printerLandscape;
    if (!keep) {
        header->SetLandscape(printerLandscape);
        header->SetPageWidth(paperWidth);
        header->SetPageHeight(paperHeight);
        printed->ReformatAll(false, false);
    }
    // The screen is refreshed only when the open document itself was printed, since the offscreen
    // copy has no window to update.
    if (!temporary) {
        Repaint();
        FocusChanged(false);
    }
    int32_t from = 1, to = std::max(1, printed->GetPageCount());
    if (dialog.PrintRange == platform::TPrintRange::prPageNums) {
        from = dialog.FromPage;
        to = dialog.ToPage;
    }
    const int32_t copies = std::max(1, dialog.Copies);
    bool printedAll = true;
    // One job for all copies: collated, the range again and again;
    // otherwise each page as many times as there are copies.
    const bool begun = printed->BeginPrint("", 0);
    try {
        // For pages 1 to 3 in two copies, collated printing gives 1 2 3 1 2 3 and the other way
        // gives 1 1 2 2 3 3. PrintRange stands left of the &&, so the remaining pages are still
        // attempted after one has failed.
        if (dialog.Collate) {
            for (int32_t c = 0; c < copies; ++c)
                printedAll = printed->PrintRange(from, to) && printedAll;
        } else {
            for (int32_t p = from; p <= to; ++p)
                for (int32_t c = 0; c < copies; ++c)
                    printedAll = printed->PrintRange(p, p) && printedAll;
        }
    } catch (...) {
        // The print job is closed before the exception goes on, as it would otherwise stay open on
        // the printer.
        printed->EndPrint();
        throw;
    }
    printed->EndPrint();
    (void)begun;
    return printedAll;
}

bool TLXOCustomRichText::PrinterSetupDialog() {
    if (NoPrinterInstalled() || !PrinterInstalled()) return false;
    platform::TPrinterSetupDialog dialog(Offscreen() ? nullptr : this);
    // Hands the document's page size to the printer first, so the dialog starts from the current
    // page and not from the printer's last setting.
    SetupPrinter(platform::Printer(), 0, Header()->PageWidth(), Header()->PageHeight());
    if (!dialog.Execute()) return false;
    ApplyPrinterPage();
    return true;
}

// Carries paper size and orientation from the printer into the document header, the opposite
// direction to SetupPrinter in the set-up dialog.
void TLXOCustomRichText::ApplyPrinterPage() {
    platform::TPrinter* printer = platform::Printer();
    if (!printer) return;
    int32_t width = 0, height = 0;
    PrinterPage(*printer, width, height);
    TTextHeader* header = Header();
    header->SetLandscape(printer->Orientation() == platform::TPrinterOrientation::poLandscape);
    header->SetPageWidth(width);
    header->SetPageHeight(height);
    if (Visible()) {
        Invalidate();
        FocusChanged(false);
    }
}

// ---- The font dialog ----

bool TLXOCustomRichText::FontDialog() {
    if (!CanEdit()) return false;
    using platform::TFontDialogOption;
    using platform::TFontStyle;
    platform::TFontDialog dialog(this);
    if (PrinterInstalled()) dialog.Device = platform::TFontDialogDevice::fdPrinter;
    TLXOSetModeControl& a = *Attr();
    if (HasSelection()) {
        TLXOAbstractCharParAttrInterface* target = GetCursor()->GetAttrInterface();
        // An empty name or a size of 0 or less stands for a mixed selection, so the dialog starts
        // with nothing chosen in that list.
        if (target->GetFontName().empty()) dialog.Options.Include(TFontDialogOption::fdNoFaceSel);
        if (target->GetFontSize() <= 0.0f) dialog.Options.Include(TFontDialogOption::fdNoSizeSel);
    }
    platform::TFont& font = dialog.Font();
    font.SetName(a.GetFontName());
    // The low four bits are bold 1, italic 2, underline 4 and strike-out 8. The same values are
    // used to write the choice back below.
    const uint16_t bits = a.GetStyleBits();
    platform::TFontStyles styles;
    if (bits & 1) styles.Include(TFontStyle::fsBold);
    if (bits & 2) styles.Include(TFontStyle::fsItalic);
    if (bits & 4) styles.Include(TFontStyle::fsUnderline);
    if (bits & 8) styles.Include(TFontStyle::fsStrikeOut);
    font.SetStyle(styles);
    const int32_t colorNr = a.GetColorNr();
    // Colour number 0 goes in as a marker value. If it comes out unchanged the colour is not set,
    // so accepting the dialog does not give such text a fixed colour.
    font.SetColor(colorNr == 0 ? kNoColor : a.NrToColor(colorNr));
    font.SetSize(static_cast<int32_t>(std::lround(a.GetFontSize())));
    if (!dialog.Execute()) {
        DoChange();
        return false;
    }
    // Groups the attribute changes into one update. The catch block ends it too, because each
    // BeginUpdate needs its EndUpdate.
    a.BeginUpdate();
    try {
        // A face or size left unchosen (a mixed selection) stays as it is.
        a.SetFontName(dialog.FaceChosen() ? font.Name()
                                          : std::string(TLXOSetModeControl::kNoChangeFontName));
        const platform::TFontStyles chosen = font.Style();
        uint16_t on = 0;
        if (chosen.Contains(TFontStyle::fsBold)) on |= 1;
        if (chosen.Contains(TFontStyle::fsItalic)) on |= 2;
        if (chosen.Contains(TFontStyle::fsUnderline)) on |= 4;
        if (chosen.Contains(TFontStyle::fsStrikeOut)) on |= 8;
        // Styles not ticked are removed explicitly: bold with underline gives on = 5, so bits 10
        // (italic and strike-out) are cleared and 5 is set. The mask of 0xF keeps other style bits
        // out of it.
        if (on != 0xF) a.ClearStyleBits(static_cast<uint16_t>(~on & 0xF));
        if (on != 0) a.SetStyleBits(on);
        if (font.Color() != kNoColor) a.SetColorNr(a.ColorToNr(font.Color(), true));
        if (dialog.SizeChosen() && font.Size() > 0) a.SetFontSize(static_cast<float>(font.Size()));
    } catch (...) {
        a.EndUpdate();
        throw;
    }
    a.EndUpdate();
    FocusChanged(false);
    DoChange();
    return true;
}

// ---- Hyperlinks and merge fields ----

bool TLXOCustomRichText::HyperlinkDialog(const std::string& text) {
    // A link at the caret takes precedence and is edited in place. Otherwise the address is put on
    // the selection, or inserted with the given text, or with the address itself as the visible
    // text.
    TLXOTextObj* link = HyperlinkAtCP();
    std::u16string value = link ? Wide(link->GetSource()) : std::u16string();
    bool ok = false;
    {
        // The inner block ends the suspension as soon as the question is answered, before the
        // document is changed.
        TFlagFor suspended(InputSuspended);
        ok = platform::InputQuery(Message(TLXOVCLString::lxoInsertHyperlink),
                                  Message(TLXOVCLString::lxoInsertHyperlink_URL), value);
    }
    if (!ok) return false;
    const std::string url = Ansi(value);
    if (link) {
        link->SetSource(url);
        // A link is a pair of objects around its text, so the closing one must get the same
        // address to keep the two in step.
        if (TLXOTextObj* closing = link->FindClosing()) closing->SetSource(url);
        DoChange();
    } else if (HasSelection()) {
        SetHyperlink(url);
    } else if (!text.empty()) {
        InsertHyperlink(Wide(text), url);
    } else {
        InsertHyperlink(value, url);
    }
    return true;
}

TLXOTextObj* TLXOCustomRichText::MergeFieldDialog(const std::string& text) {
    TLXOTextObj* field = MergeFieldAtCP(false);
    // The passed text is only a proposal for a new field. On an existing field its present name is
    // offered.
    std::u16string value = Wide(field ? field->Name : text);
    bool ok = false;
    {
        TFlagFor suspended(InputSuspended);
        ok = platform::InputQuery(Message(TLXOVCLString::lxoInsertMailmergeField),
                                  Message(TLXOVCLString::lxoInsertMailmergeField_Name), value);
    }
    if (!ok) return nullptr;
    const std::string name = Ansi(value);
    if (field) {
        field->SetName(name);
        if (TLXOTextObj* closing = field->FindClosing()) closing->SetName(name);
        DoChange();
        return field;
    }
    // The pair encloses the selected text, which stays as the field's content. Without a selection
    // a field named City is inserted showing "[City]".
    if (HasSelection()) return InsertObjectPair(TLXOTextObjType::lxoobjMergeField, name, 1, "");
    return InsertMergeField(name, "[" + name + "]", "", 0, 0);
}

// ---- Find and replace ----

void TLXOCustomRichText::FindDialog(const std::string& text) {
    // The two dialogs are not shown together, so the other one is closed first.
    if (gReplaceDialog && gReplaceDialog->Visible()) gReplaceDialog->CloseDialog();
    // Created on first use without an owner, so it outlives the control that asked for it and can
    // serve the next one.
    if (!gFindDialog) gFindDialog = new TLXOFindDialog(nullptr);
    if (text == "@SELECTED@")
        gFindDialog->FindText = Wide(GetSelText().substr(0, kSelectedFindLength));
    else if (!text.empty())
        gFindDialog->FindText = Wide(text);
    // Has to follow the creation, since binding skips a dialog that does not exist yet. An empty
    // text argument leaves the search text of the last call in place.
    BindFindDialogs();
    gFindDialog->Options = platform::TFindOptions{TFindOption::frDown};
    gFindDialog->Execute();
}

void TLXOCustomRichText::ReplaceDialog(const std::string& text) {
    if (gFindDialog && gFindDialog->Visible()) gFindDialog->CloseDialog();
    if (!gReplaceDialog) gReplaceDialog = new TLXOReplaceDialog(nullptr);
    if (text == "@SELECTED@")
        gReplaceDialog->FindText = Wide(GetSelText().substr(0, kSelectedFindLength));
    else if (!text.empty())
        gReplaceDialog->FindText = Wide(text);
    BindFindDialogs();
    gReplaceDialog->Options = platform::TFindOptions{};
    // Forgets earlier matches, so the first Replace searches before it changes something and does
    // not take the current selection for a found match.
    FFound = false;
    FLastMatch = -1;
    gReplaceDialog->Execute();
}

void TLXOCustomRichText::TextNotFoundBox(platform::TWinControl* owner) {
    platform::MessageBox(owner, Message(TLXOVCLString::meTextNotFound), u"", platform::MB_OK);
}

// Searches from the caret in the chosen direction and selects the match. The loop makes at most
// two passes, the second only when OnTextNotFound asks to go on from the other end of the text.
void TLXOCustomRichText::DoFindText(platform::TObject* sender) {
    auto* dialog = dynamic_cast<platform::TFindDialog*>(sender);
    if (!dialog || !CheckHasBody()) return;
    TLXOTextFinder* finder = GetTextFinder();
    finder->AttrToMatch()->Clear();
    finder->WildcardToWordEnd = false;
    finder->WildcardToBlank = false;
    finder->StopChar = 0;
    finder->WildcardChar = u'*';
    finder->LimitPar = nullptr;
    const int32_t caret = GetCPPosition();
    finder->SetSearchStart(caret);
    const bool down = dialog->Options.Contains(TFindOption::frDown);
    // A downward search from position 0 already covers the whole text, so it counts as wrapped and
    // a miss is reported at once.
    bool wrapped = down && caret == 0;
    const std::string text = Ansi(dialog->FindText);
    for (;;) {
        finder->WholeWords = dialog->Options.Contains(TFindOption::frWholeWord);
        finder->MatchCase = dialog->Options.Contains(TFindOption::frMatchCase);
        if (down ? finder->FindNext(text) : finder->FindPrev(text)) {
            const int32_t length = finder->GetFoundLength();
            // Searching upwards, the found position lies behind the match: position 14 with length
            // 4 means a start of 10. Downwards it is the start itself, and the selection is given
            // as 14 with length -4, so the next search begins behind the match.
            const int32_t start = down ? finder->GetFoundPos() : finder->GetFoundPos() - length;
            // The caret after the match downwards, at its start upwards (the
            // caret stands where the selection is given to start).
            if (down)
                SetSelPosLen(start + length, -length, false);
            else
                SetSelPosLen(start, length, false);
            ShowCursor();
            FFound = true;
            FLastMatch = start;
            CancelMouseSelection();
            return;
        }
        if (wrapped || !OnTextNotFound) {
            TextNotFoundBox(dialog->Form());
            CancelMouseSelection();
            return;
        }
        bool tryFromStart = false;
        OnTextNotFound(this, tryFromStart);
        if (!tryFromStart) {
            CancelMouseSelection();
            return;
        }
        // Set before the second pass, so another miss ends in the message and not in the same
        // question again.
        wrapped = true;
        if (down)
            finder->SetSearchStart(0);
        else
            finder->PrepareBackward();
    }
}

// Looks forward for the next match whose text may be deleted, passing over protected ones. With
// select false the selection, FFound and FLastMatch stay untouched, which Replace All needs while
// it works through the text.
bool TLXOCustomRichText::FindUsable(TLXOTextFinder* finder, const std::string& text, bool select) {
    while (finder->FindNext(text)) {
        TParagraph* par = finder->GetFoundPar();
        if (par && GetPaintEngine()
                       ->CheckProtection(par, finder->MatchPos, false)
                       .Contains(TLXOProtectedModeItem::lxoNoDeleteChar))
            continue;
        if (select) {
            const int32_t start = finder->GetFoundPos();
            const int32_t length = finder->GetFoundLength();
            SetSelPosLen(start + length, -length, false);
            ShowCursor();
            FFound = true;
            FLastMatch = start;
        }
        return true;
    }
    return false;
}

void TLXOCustomRichText::DoReplaceText(platform::TObject* sender) {
    auto* dialog = dynamic_cast<platform::TReplaceDialog*>(sender);
    if (!dialog || !CheckHasBody()) return;
    TLXOTextFinder* finder = GetTextFinder();
    TLXORTFDataCursor* cursor = GetCursor();
    finder->AttrToMatch()->Clear();
    finder->WildcardToWordEnd = false;
    finder->WildcardToBlank = false;
    finder->StopChar = 0;
    finder->WildcardChar = u'*';
    finder->WholeWords = dialog->Options.Contains(TFindOption::frWholeWord);
    finder->MatchCase = dialog->Options.Contains(TFindOption::frMatchCase);
    const bool all = dialog->Options.Contains(TFindOption::frReplaceAll);
    const bool down = dialog->Options.Contains(TFindOption::frDown);
    const std::string text = Ansi(dialog->FindText);
    const std::string replacement = Ansi(dialog->ReplaceText);
    // Counted on the wide text, because a character may take two bytes in the system code page but
    // is one position in the document.
    const int32_t replacementLength = static_cast<int32_t>(dialog->ReplaceText.size());
    int32_t s = HasSelection() ? GetSelStart() : GetCPPosition();
    int32_t l = HasSelection() ? GetSelLength() : 0;
    // Lifts the search limit on each way out, also after an exception, so a later search with this
    // finder does not stop at the old range's end.
    struct TLimitBack {
        TLXOTextFinder* Finder;
        ~TLimitBack() { Finder->LimitPar = nullptr; }
    } limitBack{finder};

    // 1. The selection is the match found last: replaced, and the next one
    // selected.
    if (FFound && s == FLastMatch) {
        if (!all && HasSelection()) {
            cursor->ProtectionHit = false;
            SetSelText(replacement);
            // With a match of 4 at position 10 and a replacement of 6, the search goes on at 16,
            // or at 14 if protection refused the change. Starting behind the new text keeps a
            // replacement that contains the search text from being found again.
            if (cursor->ProtectionHit)
                finder->SetSearchStart(s + l);
            else
                finder->SetSearchStart(s + replacementLength);
            DoChange();
            if (!FindUsable(finder, text, true)) {
                FFound = false;
                if (!NoSearchMessages) TextNotFoundBox(this);
            }
            return;
        }
        // Reached for Replace All while the last match is still selected. That selection is not a
        // range chosen by the user, so it is dropped and the whole text is searched.
        s = 0;
        l = 0;
    }
    // 2. The search range: from the caret on, or the selected text.
    finder->LimitPar = nullptr;
    finder->Found = false;
    int32_t rangeStart = l > 0 ? s : GetCPPosition();
    finder->SetSearchStart(rangeStart);
    if (l > 0) {
        TLXORTFDataBlock* block = cursor->Block;
        int32_t limitPos = 0;
        // The finder takes its limit as a paragraph and a position in it, so the character index
        // behind the selection is translated first.
        finder->LimitPar = block ? block->ParAtCharIndex(s + l, limitPos) : nullptr;
        finder->LimitPos = limitPos;
    }
    // 3. A match to replace.
    if (!all) {
        if (!FindUsable(finder, text, true)) {
            FFound = false;
            if (!NoSearchMessages) TextNotFoundBox(this);
            return;
        }
        // The old selection has served as the search range and the match is now selected in its
        // place. Zero lets the next step replace it.
        l = 0;
    }
    // 4. The selected match replaced, the inserted text selected.
    int32_t p = rangeStart;
    int32_t r = 0;
    if (!all && l == 0 && HasSelection()) {
        p = GetSelStart();
        cursor->ProtectionHit = false;
        SetSelText(replacement);
        // Stays 0 when protection refused the change, so nothing is selected as inserted text at
        // the end.
        if (!cursor->ProtectionHit) r = replacementLength;
        finder->SetSearchStart(p + r);
        DoChange();
    }
    // 5. Replace All, as one undo step.
    if (all) {
        int32_t count = 0;
        BeginUndoGroup();
        try {
            // Without a selected range Replace All covers the text from its beginning and not just
            // from the caret.
            if (l == 0) finder->SetSearchStart(0);
            const bool wasFound = finder->Found;
            while (FindUsable(finder, text, false)) {
                TParagraph* par = finder->GetFoundPar();
                const int32_t before = par ? par->Count() : 0;
                finder->ReplaceFound(replacement);
                // A refused replacement is neither counted nor allowed to move the limit, and the
                // loop goes on to the next match.
                if (finder->ReplaceRefused) continue;
                ++count;
                // The end of the range moves with the text replaced in its
                // paragraph.
                if (par && par == finder->LimitPar) finder->LimitPos += par->Count() - before;
            }
            finder->Found = wasFound;
        } catch (...) {
            // Closes the undo group before passing the exception on, so later edits do not end up
            // in this step.
            EndUndoGroup();
            throw;
        }
        EndUndoGroup();
        RepaintAll();
        DoChange();
        if (count == 0) {
            TextNotFoundBox(this);
        } else if (!NoSearchMessages) {
            platform::MessageBox(
                this, Wide(WithNumber(GetLXOString(TLXOVCLString::meTextFoundAndReplaced), count)),
                u"", platform::MB_OK);
        }
        FFound = false;
    }
    // 6. The caret behind (or at) the replacement or the range's start.
    if (r > 0) {
        if (down)
            SetSelPosLen(p + r, -r, false);
        else
            SetSelPosLen(p, r, false);
    } else if (all) {
        // After Replace All r is still 0, so both directions put a bare caret at the start of the
        // range.
        SetSelPosLen(down ? p + r : p, 0, false);
    }
    finder->SetSearchPos(p);
    ShowCursor();
}

}  // namespace richtext
