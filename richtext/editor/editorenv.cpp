// The editor environment, edit-box links, paper definitions and the editor
// unit's start-up and shut-down.
#include "richtext/editor/editorenv.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/printers.h"
#include "platform/system/sysutils.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/helpers.h"
#include "richtext/model/startup.h"

namespace richtext {

namespace {

// State shared by the whole process. NoPrinterInstalled starts true, so until
// CheckPrintersInstalled has run once, SelectPrinter and Fill act as on a machine without
// printers.
struct TEditorUnit {
    int32_t StartupCount = 0;
    bool NoPrinterInstalled = true;
};

// The state is built on the first call, so code that runs during static initialisation may use it
// whatever the order of the translation units. The fields themselves carry no lock.
TEditorUnit& Unit() {
    static TEditorUnit unit;
    return unit;
}

// Resolution of the twips mapping: a layout resolution of 1440 is the
// screen reference's own unit.
constexpr int32_t kTwipsResolution = 1440;

// The sizes offered when the printer lists none, in this order.
struct TBuiltInPaper {
    int32_t DEFCode;
    const char* DisplayName;
    float Width;
    float Height;
    // Chooses the unit of Width and Height: inches when true, centimetres when false. Fill
    // converts either to twips.
    bool Inches;
};
const TBuiltInPaper* BuiltInPapers(size_t& count) {
    // Order counts, because Fill adds from the top and skips a size it finds already listed.
    // "Custom" and A4 both stay: their heights differ by 0.7 cm, about 397 twips, far beyond the
    // tolerance of CompareSize.
    static const TBuiltInPaper papers[] = {
        {-1, "Custom", 21.0f, 29.0f, false},
        {1, "Letter 8 1/2 x 11 in", 8.5f, 11.0f, true},
        {5, "Legal 8 1/2 x 14 in", 8.5f, 14.0f, true},
        {7, "Executive 7.25 x 10.5 in", 7.25f, 10.5f, true},
        {-1, "DIN A1 594 x 840 mm", 59.4f, 84.0f, false},
        {-1, "DIN A2 420 x 594 mm", 42.0f, 59.4f, false},
        {8, "DIN A3 297 x 420 mm", 29.7f, 42.0f, false},
        {9, "DIN A4 210 x 297 mm", 21.0f, 29.7f, false},
        {11, "DIN A5 148 x 210 mm", 14.8f, 21.0f, false},
        {70, "DIN A6 105 x 148 mm", 10.5f, 14.8f, false},
    };
    count = std::size(papers);
    return papers;
}

}  // namespace

// ---- TLettrixEnviroment ----

TLettrixEnviroment::TLettrixEnviroment(platform::TComponent* owner)
    : TLettrixBasicEnviroment(owner) {
    // Refreshes the process-wide printer flag, which SelectPrinter tests before it asks the
    // platform for printers.
    CheckPrintersInstalled();
    // Remembers the mode the screen reference is built for; GetScreenReference compares it with
    // the current mode to notice a change.
    FScreenLayoutFlag = FormatWithScreenResolution();
    // Starting values only: the screen pair is overwritten when the screen reference is made, the
    // printer pair by each SelectPrinter.
    ScreenResX = ScreenResY = PrinterResX = PrinterResY = ScreenResolution();
}

TLettrixEnviroment::~TLettrixEnviroment() {
    if (FHoldingPrinter) ReleasePrinter();
    FPrinterCanvas.reset();
    FScreenCanvas.reset();
}

int32_t TLettrixEnviroment::GetLayoutResolution() const {
    // On a screen of 96 pixels per inch the first case gives 8 * 96 = 768.
    return FormatWithScreenResolution() ? 8 * ScreenResolution() : kLayoutResolution;
}

platform::TCanvas* TLettrixEnviroment::GetScreenReference() {
    // The two modes measure at different resolutions, so a change of mode discards the canvas. A
    // pointer fetched earlier is dead after that; callers should ask again instead of keeping it.
    if (FScreenLayoutFlag != FormatWithScreenResolution()) {
        FScreenCanvas.reset();
        FScreenLayoutFlag = FormatWithScreenResolution();
    }
    if (!FScreenCanvas) {
        // The lock forbids making a canvas, not using one: an existing reference is still
        // returned. A change of mode during the lock ends here too, as the old canvas has just
        // been dropped.
        if (LockedDC)
            throw platform::Exception(
                "failed GetScreenReference() - the global environment has been locked!");
        const int32_t r = GetLayoutResolution();
        // The reference measures at the layout resolution: the screen's
        // pixels mapped onto R units per inch (twips when R is 1440).
        const int32_t res = r == kTwipsResolution ? kTwipsResolution : r;
        FScreenCanvas = platform::GraphicsBackend().CreateReferenceCanvas(res, res);
        // Read back from the canvas instead of copied from the request, so the public fields agree
        // with what the canvas reports.
        ScreenResX = FScreenCanvas->PixelsPerInchX();
        ScreenResY = FScreenCanvas->PixelsPerInchY();
    }
    return FScreenCanvas.get();
}

platform::TCanvas* TLettrixEnviroment::GetPrinterReference() {
    // While no printer is held, each call tries the selection again, so a failed attempt is not
    // remembered as final.
    if (!FHoldingPrinter) SelectPrinter(std::string());
    // Both tests are needed. The flag can be set while a canvas from an earlier selection is still
    // held, and a text-only device leaves no canvas although the flag is false.
    if (FNoPrinterAvailable || !FPrinterCanvas) return GetScreenReference();
    return FPrinterCanvas.get();
}

void TLettrixEnviroment::SelectPrinter(const std::string& name) {
    // The screen's resolution goes in first, so that every early return below leaves values that
    // fit the screen reference used in the printer's place.
    PrinterResX = ScreenResX;
    PrinterResY = ScreenResY;
    platform::TPrinters& printers = platform::Printers();
    try {
        // The stored flag is tested first. After a printer is added to a machine that had none,
        // CheckPrintersInstalled must run again before a selection can succeed.
        FNoPrinterAvailable = NoPrinterInstalled() || printers.PrinterNames().empty();
    } catch (const std::exception&) {
        FNoPrinterAvailable = true;
    }
    if (FNoPrinterAvailable) return;
    if (FHoldingPrinter) ReleasePrinter();
    try {
        if (!name.empty()) {
            // The earlier printer has been released by now, so "none" leaves nothing held and the
            // screen's resolution in the printer fields.
            if (platform::SameText(name, "none")) return;
            printers.SetCurrentPrinter(name);
        }
        std::unique_ptr<platform::TPrinterDevice> device = printers.OpenCurrentPrinter();
        if (!device || device->DeviceName().empty()) {
            FNoPrinterAvailable = true;
            return;
        }
        // Only the canvas outlives this block. The device object goes when the function returns,
        // which is why its resolution and name are copied out below.
        std::unique_ptr<platform::TCanvas> info = device->CreateInformationCanvas();
        if (!info) return;
        PrinterResX = device->PixelsPerInchX();
        PrinterResY = device->PixelsPerInchY();
        // A text-only device measures nothing: it is let go at once.
        if (device->TextOnly()) return;
        FPrinterCanvas = std::move(info);
        FPrinterName = device->DeviceName();
        FHoldingPrinter = true;
    } catch (const std::exception&) {
        FNoPrinterAvailable = true;
    }
}

// Does nothing when no printer is held, so it may be called repeatedly. The destructor calls it as
// well, where an escaping exception would end the program. PrinterResX and PrinterResY keep their
// values until the next SelectPrinter.
void TLettrixEnviroment::ReleasePrinter() {
    try {
        if (FHoldingPrinter) {
            FPrinterCanvas.reset();
            FHoldingPrinter = false;
            FPrinterName.clear();
        }
    } catch (...) {
    }
}

// A platform error while listing printers counts as having none. The result is stored for the
// process, not for this environment.
bool TLettrixEnviroment::CheckPrintersInstalled() {
    bool none = true;
    try {
        none = platform::Printers().PrinterNames().empty();
    } catch (const std::exception&) {
        none = true;
    }
    Unit().NoPrinterInstalled = none;
    return !none;
}

bool TLettrixEnviroment::DoBeforeExecuteDialog(TLXOCustomRtfEdit* editor,
                                               platform::TComponent* dialog,
                                               platform::TForm* form) {
    bool run = true;
    // Without a handler the dialog runs. The event type calls this parameter Abort, but it is read
    // the other way round: true lets the dialog go on.
    if (BeforeExecuteDialog) BeforeExecuteDialog(this, editor, dialog, form, run);
    return run;
}

void TLettrixEnviroment::DoBeforeShowDialog(TLXOCustomRtfEdit* editor, platform::TComponent* dialog,
                                            platform::TForm* form) {
    if (BeforeShowDialog) BeforeShowDialog(this, editor, dialog, form);
}

TLettrixEnviroment* EditorEnviroment() {
    // The cast also yields nullptr when there is no global environment, so callers need a single
    // test.
    return dynamic_cast<TLettrixEnviroment*>(GlobalEnviroment());
}

bool NoPrinterInstalled() {
    return Unit().NoPrinterInstalled;
}

// ---- Edit-box links ----

const platform::TCollectionItemClass& TLXOEditBoxLink::ItemClass() {
    // The collection's constructor hands this record to its base class, whose items are then made
    // by the factory. GetItem and Add rely on that when they cast without a check.
    static const platform::TCollectionItemClass c(
        "TLXOEditBoxLink", nullptr,
        platform::MakeFactory<TLXOEditBoxLink, platform::TCollectionItem,
                              platform::TCollection*>());
    return c;
}

TLXOEditBoxLink::~TLXOEditBoxLink() {
    // This must happen here, while the link still knows its collection; otherwise the editor would
    // keep the collection as a listener on behalf of a link that is gone.
    SetEditBox(nullptr);
}

// Keeps one listener entry per collection and editor, however many links share the editor. With
// two links to A, moving one to B leaves the collection listening to A; moving the second one as
// well removes it. Setting the same editor again changes nothing.
void TLXOEditBoxLink::SetEditBox(TLXOCustomRtfEdit* value) {
    // Null for a link outside such a collection; then just the pointer changes and no listener
    // list is touched.
    auto* links = dynamic_cast<TLXOEditBoxLinkCollection*>(Collection());
    TLXOCustomRtfEdit* old = std::exchange(FEditBox, value);
    // The collection stays a listener of the old editor while another of
    // its links still refers to it.
    if (old && links && old != value) {
        bool stillLinked = false;
        // A link being deleted may have left its slot already.
        for (int32_t i = 0; i < links->Count() && !stillLinked; ++i) {
            const TLXOEditBoxLink* link = links->GetItem(i);
            stillLinked = link && link != this && link->FEditBox == old;
        }
        if (!stillLinked) std::erase(old->Listeners(), links);
    }
    if (value && links) {
        std::vector<TLXOEditBoxLinkCollection*>& listeners = value->Listeners();
        if (std::find(listeners.begin(), listeners.end(), links) == listeners.end())
            listeners.push_back(links);
    }
}

void TLXOEditBoxLink::Assign(const platform::TPersistent* source) {
    if (auto* other = dynamic_cast<const TLXOEditBoxLink*>(source)) {
        SetEditBox(other->FEditBox);
        return;
    }
    platform::TCollectionItem::Assign(source);
}

TLXOEditBoxLinkCollection::TLXOEditBoxLinkCollection(platform::TPersistent* owner)
    : platform::TCollection(TLXOEditBoxLink::ItemClass()), FOwner(owner) {}

// Waiting for the base destructor would be too late: by then the cast in SetEditBox no longer
// finds a TLXOEditBoxLinkCollection, and the editors would keep pointers to a destroyed listener.
TLXOEditBoxLinkCollection::~TLXOEditBoxLinkCollection() {
    // The links leave their editors' listener lists while this is whole.
    Clear();
}

TLXOEditBoxLink* TLXOEditBoxLinkCollection::GetItem(int32_t index) const {
    return static_cast<TLXOEditBoxLink*>(Items(index));
}

TLXOEditBoxLink* TLXOEditBoxLinkCollection::Add() {
    return static_cast<TLXOEditBoxLink*>(platform::TCollection::Add());
}

// Deleting the last link to the editor also takes this collection out of the editor's Listeners.
// Code that walks that list while calling this must allow for the list shrinking.
void TLXOEditBoxLinkCollection::RemoveEditor(TLXOCustomRtfEdit* editor) {
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (GetItem(i)->EditBox() == editor) Delete(i);
}

void TLXOEditBoxLinkCollection::NotifyState(TLXOCustomRtfEdit* editor, int32_t code) {
    if (OnStateChange) OnStateChange(FOwner, editor, code);
}

// ---- Paper definitions ----

const platform::TCollectionItemClass& TLXOPaperDefinition::ItemClass() {
    static const platform::TCollectionItemClass c(
        "TLXOPaperDefinition", nullptr,
        platform::MakeFactory<TLXOPaperDefinition, platform::TCollectionItem,
                              platform::TCollection*>());
    return c;
}

std::string TLXOPaperDefinition::GetDisplayName() const {
    // The sizes are printed as raw twips. A built-in Letter entry, whose Name stays empty, reads
    // "=Letter 8 1/2 x 11 in: 12240 X 15840".
    return Name + "=" + DisplayName + ": " + std::to_string(Width) + " X " + std::to_string(Height);
}

void TLXOPaperDefinition::Assign(const platform::TPersistent* source) {
    if (auto* other = dynamic_cast<const TLXOPaperDefinition*>(source)) {
        Name = other->Name;
        DisplayName = other->DisplayName;
        Width = other->Width;
        Height = other->Height;
        DEFCode = other->DEFCode;
        Locked = other->Locked;
        return;
    }
    platform::TCollectionItem::Assign(source);
}

int32_t CompareSize(const TLXOPaperDefinition& paper, int32_t W, int32_t H) {
    // Subtracting in 64 bits keeps the difference of two far-apart 32-bit sizes from overflowing.
    const int64_t dw = static_cast<int64_t>(paper.Width) - W;
    const int64_t dh = static_cast<int64_t>(paper.Height) - H;
    // The tolerance absorbs rounding between inch and centimetre sources: against 12240 a width of
    // 12253 still matches and 12254 does not.
    if (std::llabs(dw) < 14 && std::llabs(dh) < 14) return 0;
    // A paper that is wider but lower gives -1, and so does the comparison the other way round.
    // The result is therefore no ordering to sort by.
    return paper.Width < W || paper.Height < H ? -1 : 1;
}

TLXOPaperDefinitionCollection::TLXOPaperDefinitionCollection(TLXOCustomRtfEdit* owner)
    : platform::TCollection(TLXOPaperDefinition::ItemClass()), FOwner(owner) {}

TLXOPaperDefinition* TLXOPaperDefinitionCollection::GetItem(int32_t index) const {
    return static_cast<TLXOPaperDefinition*>(Items(index));
}

TLXOPaperDefinition* TLXOPaperDefinitionCollection::Add() {
    return static_cast<TLXOPaperDefinition*>(platform::TCollection::Add());
}

// Several sizes may share the code -1, so asking for -1 finds the last of them instead of
// reporting "none".
int32_t TLXOPaperDefinitionCollection::IndexOfCode(int32_t code) const {
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (GetItem(i)->DEFCode == code) return i;
    return -1;
}

int32_t TLXOPaperDefinitionCollection::FindSize(int32_t W, int32_t H) const {
    for (int32_t i = Count() - 1; i >= 0; --i) {
        const TLXOPaperDefinition& p = *GetItem(i);
        // A paper with code -1 passes this test, so sizes without a code rank equally with coded
        // ones in the first pass.
        if (p.DEFCode != 256 && p.DEFCode != 0 && CompareSize(p, W, H) == 0) return i;
    }
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (CompareSize(*GetItem(i), W, H) == 0) return i;
    return -1;
}

void TLXOPaperDefinitionCollection::Fill(bool FromPrinter) {
    if (NoPrinterInstalled()) return;
    // Runs backwards because a deletion shifts the papers behind it.
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (!GetItem(i)->Locked) Delete(i);
    bool read = false;
    if (FromPrinter && FOwner && FOwner->PrintParameter() &&
        !FOwner->PrintParameter()->PrintOptions.Contains(
            TLXOPrintOption::lxoDontReadPapernamesFromPrinter)) {
        try {
            std::unique_ptr<platform::TPrinterDevice> device =
                platform::Printers().OpenCurrentPrinter();
            if (device) {
                const std::vector<platform::TPrinterPaper> papers = device->Papers();
                read = !papers.empty();
                for (const platform::TPrinterPaper& p : papers) {
                    if (p.Width <= 0 || p.Height <= 0 || p.Code == 0) continue;
                    TLXOPaperDefinition* paper = Add();
                    // The printer's sizes are in tenths of a millimetre: 2100 / 100.0 is 21 cm.
                    paper->Width = CmToTwips(p.Width / 100.0);
                    paper->Height = CmToTwips(p.Height / 100.0);
                    paper->DEFCode = p.Code;
                    // Cuts the name at its first null character; without one, find returns npos
                    // and substr keeps the whole name.
                    paper->DisplayName = p.Name.substr(0, p.Name.find('\0'));
                }
            }
        } catch (const std::exception&) {
        }
    }
    // Locked papers that survived the clean-up also count, so a single one is enough to keep the
    // built-in sizes out. The same holds for papers added before a printer error.
    if (read || Count() > 0) return;
    size_t count = 0;
    const TBuiltInPaper* papers = BuiltInPapers(count);
    for (size_t i = 0; i < count; ++i) {
        const TBuiltInPaper& b = papers[i];
        const int32_t w = b.Inches ? InchToTwips(b.Width) : CmToTwips(b.Width);
        const int32_t h = b.Inches ? InchToTwips(b.Height) : CmToTwips(b.Height);
        if (FindSize(w, h) >= 0) continue;
        TLXOPaperDefinition* paper = Add();
        paper->DEFCode = b.DEFCode;
        paper->DisplayName = b.DisplayName;
        paper->Width = w;
        paper->Height = h;
    }
}

// ---- The unit ----

std::recursive_mutex& PrintLock() {
    static std::recursive_mutex lock;
    return lock;
}

void StartupRichTextEditor() {
    TEditorUnit& unit = Unit();
    // Only the call that finds the count at 0 goes on; later ones just raise it and each needs its
    // own shut-down.
    if (unit.StartupCount++ > 0) return;
    (void)PrintLock();
    // The registrations are taken over before the global pointer is switched, while the old
    // environment is still in place.
    auto* enviroment = new TLettrixEnviroment(nullptr);
    if (TLettrixBasicEnviroment* old = GlobalEnviroment()) enviroment->Assign(old);
    SetGlobalEnviroment(enviroment);
    // The system's ANSI code page.
    DefaultAnsiCodePage() = 1252;
}

void ShutdownRichTextEditor() {
    TEditorUnit& unit = Unit();
    // A shut-down without a start-up returns before the decrement, so the count cannot fall below
    // 0.
    if (unit.StartupCount == 0 || --unit.StartupCount > 0) return;
    SetGlobalEnviroment(nullptr);
}

}  // namespace richtext
