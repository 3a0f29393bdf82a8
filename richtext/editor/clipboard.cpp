// The editor's clipboard: copy in every enabled format (or only the
// scrambled private one), cut, paste of the richest readable format with the
// paste modes, and files dropped on the window.
#include "platform/ui/clipboard.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/imagefile.h"
#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "platform/system/sysutils.h"
#include "platform/ui/controls.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/object.h"
#include "richtext/model/objenv.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using O = TLXOClipboardOption;

// The clipboard formats the constructor registered, by their slot.
constexpr size_t kNative = 0;
// The slots index FClipboardFormats and say nothing about preference. Paste tries the private
// block first, then native, HTML and RTF, and only then the system's Unicode and 8-bit text.
constexpr size_t kHTML = 1;
constexpr size_t kRTF = 2;
constexpr size_t kPrivate = 3;

// The reader's paste setting.
constexpr uint16_t kPasteSetting = 512;
// A character word that carries no attributes of its own.
constexpr uint32_t kNoAttrWord = 16777215;
// The character style bits of an attribute entry.
constexpr int32_t kStyleBitsCode = AttrCode::CharStyleON;
// The last paragraph attribute code a plain paste replaces.
constexpr int32_t kLastParCode = 94;
// Text boxes survive a paste that keeps only character styles.
constexpr TLXOTextObjType kTextBox = TLXOTextObjType::lxoobjTextObject;

// Before these characters a pasted word needs no space after it.
bool NoSpaceBefore(char16_t c) {
    // Tested against the character that will follow the pasted text. Control characters, spaces
    // and closing punctuation are listed, so pasting a word in front of a full stop leaves the two
    // touching. 160 is the no-break space.
    switch (c) {
        case 1:
        case 2:
        case 3:
        case 9:
        case 10:
        case 13:
        case u' ':
        case u'!':
        case u'(':
        case u')':
        case u'.':
        case u'/':
        case u':':
        case u'<':
        case u'>':
        case u'?':
        case u'\\':
        case 160:
            return true;
        default:
            return false;
    }
}
// After these pasted characters no space is added.
bool NoSpaceAfter(char16_t c) {
    // Tested against the last pasted character. The list is shorter than the one above: '!', '.',
    // '/', '?' and the backslash are absent, so a pasted sentence ending in a full stop still gets
    // a space before the next word.
    switch (c) {
        case 1:
        case 2:
        case 3:
        case 9:
        case 10:
        case 13:
        case u' ':
        case u'(':
        case u')':
        case u':':
        case u'<':
        case u'>':
        case 160:
            return true;
        default:
            return false;
    }
}

// The character at the caret (13 at a paragraph end, 0 without a caret).
char16_t CaretChar(TLXORTFDataCursor* cursor) {
    if (!cursor || !cursor->CaretPar) return 0;
    const TParagraph* par = cursor->CaretPar;
    // A position equal to Count() is the end of the paragraph and has no character to read.
    // Returning 13 there makes both lists above answer true, so no space is added at a paragraph
    // end.
    if (cursor->CaretPos < 0 || cursor->CaretPos >= par->Count()) return 13;
    return par->CharAt(cursor->CaretPos);
}

// 8-bit text up to its first zero byte, 16-bit text up to its first zero
// character.
std::vector<uint8_t> TextOfBlock(const std::vector<uint8_t>& block, bool wide) {
    // In wide mode both bytes of a pair must be zero to stop, because plain Latin letters have a
    // zero high byte: 41 00 42 00 00 00 gives n = 4, where a byte test would stop after 41. A
    // single odd byte at the end is dropped. A block with no terminator is taken whole, so a
    // missing zero never leads to reading past the end.
    size_t n = 0;
    if (wide) {
        while (n + 1 < block.size() && (block[n] | block[n + 1]) != 0) n += 2;
    } else {
        while (n < block.size() && block[n] != 0) ++n;
    }
    return std::vector<uint8_t>(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
}

// The bytes of a memory stream.
std::vector<uint8_t> BytesOf(platform::TMemoryStream& stream) {
    // The result is a copy, so it stays valid after the stream is destroyed.
    const auto* p = static_cast<const uint8_t*>(stream.Memory());
    return std::vector<uint8_t>(p, p + stream.Size());
}

// Clears a flag when the scope ends, also after an exception.
class TFlagScope {
  public:
    // The scope keeps a reference, so the flag must outlive it. The destructor sets false and does
    // not restore an earlier value, so two nested scopes on the same flag would clear it when the
    // inner one ends.
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    // A copy would clear the flag from its own destructor while the first scope is still running.
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

  private:
    bool& FFlag;
};

// The text object that holds Object in a chain of paragraphs; nil when none.
TLXOTextObj* HolderOf(const TLXOObject* object, TParagraph* par) {
    // Depth first: the objects of a paragraph are checked before its children, and the children
    // before the next sibling, so objects in nested paragraphs are found too. Objects are compared
    // by pointer, so an equal copy does not match.
    for (TParagraph* p = par; p; p = p->Next()) {
        for (TLXOTextObj* obj : p->TextObjects())
            if (obj && obj->GetObject() == object) return obj;
        if (TLXOTextObj* found = HolderOf(object, p->FirstChild())) return found;
    }
    return nullptr;
}

}  // namespace

// ---- Paste ----

bool TLXOCustomRtfEdit::CanPaste() {
    // True means only that some readable format is offered. Security mode, protection and most of
    // the format options are not looked at here, so Paste can still decline afterwards. A
    // clipboard that throws counts as having nothing to paste.
    try {
        platform::TClipboard& cb = platform::Clipboard();
        for (uint32_t f : FClipboardFormats)
            if (cb.HasFormat(f)) return true;
        if (cb.HasFormat(platform::CF_TEXT) || cb.HasFormat(platform::CF_UNICODETEXT)) return true;
        return !ClipboardOptions.Contains(O::lxocoDontPasteGraphics) &&
               cb.HasFormat(platform::CF_BITMAP);
    } catch (const std::exception&) {
        return false;
    }
}

// All the refusals come before the clipboard is opened, so a declined paste changes neither the
// clipboard nor the document. After them, one format is chosen and handed to PasteBlock, with a
// bitmap as the last resort.
void TLXOCustomRtfEdit::Paste(int32_t mode) {
    if (HasSecurityMode(SecurityOptions, TLXOSecurityMode::lxoSecDontAllowPaste) || PromptOpen)
        return;
    if (ClipboardOptions.Contains(O::lxocoDontPasteWhenTextIsSelected) && HasSelection()) return;
    if (!CanEdit() || !CheckHasBody()) return;
    if (FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoNoEditOutsideTable) && !InTable())
        return;
    TLXORTFDataCursor* cursor = GetCursor();
    const TLXOProtectedMode protection =
        FPaintEngine->CheckProtection(cursor->CaretPar, cursor->CaretPos, false);
    if (protection.Contains(TLXOProtectedModeItem::lxoNoInsertPar) ||
        protection.Contains(TLXOProtectedModeItem::lxoNoInsertChar))
        return;

    platform::TClipboard& cb = platform::Clipboard();
    cb.Open();
    // The option string is built once and appended to each format name. The readers get their
    // settings from it, so a new paste option has to be added here to reach the RTF, HTML and
    // native readers alike.
    std::string options = TextLoadFormatClipboard + "-WaitForFragment,";
    if (ClipboardOptions.Contains(O::lxocoDontPasteGraphics)) options += "-noimages,";
    if (!ClipboardOptions.Contains(O::lxocoAlsoPasteRTFVariables)) options += "-novariables,";
    // Inside a merge field, FieldOptions adds limits of its own: bit 2 being set drops images, and
    // bit 4 being clear drops nested merge fields. The value 6 therefore allows nested fields but
    // no images.
    if (MergeFieldAtCP(false)) {
        if (FieldOptions & 2) options += "-noimages,";
        if (!(FieldOptions & 4)) options += "-nomergefields,";
    }
    if (!ClipboardOptions.Contains(O::lxocoPasteAsNestedTable)) options += "-dontnesttable,";
    if (ClipboardOptions.Contains(O::lxocoDontPasteFonts)) options += "-ignorefonts,";
    if (ClipboardOptions.Contains(O::lxocoDontPasteFontSizes)) options += "-ignorefontsize,";
    options += "-clipboardoperation,";

    FPaintEngine->ClipboardOperation = true;
    // DoBeforePaste reads the mode from this field, because it is reached through a callback
    // during loading and gets no mode argument. The cleanup below puts it back to 0, so the mode
    // applies to this one paste.
    FPasteMode = mode;
    // The last steps run whatever happened.
    struct TFinally {
        TLXOCustomRtfEdit* Self;
        platform::TClipboard& Board;
        // The catch is needed because an exception that leaves a destructor ends the program.
        // Reformatting comes before the pages are collected and arranged, and the repaint comes
        // last so that it shows the new layout.
        ~TFinally() {
            try {
                Board.Close();
                TLXORTFEnginePaint& e = *Self->FPaintEngine;
                e.ClipboardOperation = false;
                Self->FPasteMode = 0;
                Self->FPastedPictures.clear();
                Self->ReformatAll(false, false);
                e.CollectPages();
                e.ArrangePages();
                Self->Invalidate();
            } catch (...) {
            }
        }
    } finally{this, cb};

    // The probe passes an empty stream, so it asks about the format name and options and not about
    // the data. PasteBlock repeats the selection with the real stream and can still find no
    // reader.
    auto hasReader = [this](const std::string& format) {
        platform::TMemoryStream empty;
        return FPaintEngine->SelectReaderFor(&empty, format) != nullptr;
    };
    const bool noLRX = ClipboardOptions.Contains(O::lxocoDontPasteLRX);
    const auto& f = FClipboardFormats;
    const std::string inherit = ClipboardOptions.Contains(O::lxocoPastedANSIDoesNotInheritParAttr)
                                    ? ""
                                    : "-inheritparattr,";
    // Taken means a format was chosen, loaded that its text got into the document. A chosen format
    // that fails to load still blocks the later ones, so broken RTF does not fall back to plain
    // text.
    bool taken = false;
    bool loaded = false;
    // Kept apart from taken because a private block that loads nothing may still be followed by a
    // bitmap, while the other text formats exclude the picture once they are taken.
    bool privateTaken = false;
    if (!noLRX && cb.HasFormat(f[kPrivate]) && hasReader("LETTRIX" + options)) {
        // The block's length comes from whichever program offers the
        // format's name: it must fit the block after its own 4 bytes.
        const std::vector<uint8_t> block = cb.GetAsBlock(f[kPrivate]);
        if (block.size() >= 4) {
            // The length is stored with its lowest byte first: 2C 01 00 00 is 300, and the block
            // must then hold at least 304 bytes. The upper limit of 0x7FFFFFFF keeps the cast to
            // int32_t below from turning negative.
            const uint32_t length =
                static_cast<uint32_t>(block[0]) | (static_cast<uint32_t>(block[1]) << 8) |
                (static_cast<uint32_t>(block[2]) << 16) | (static_cast<uint32_t>(block[3]) << 24);
            if (length > 0 && length <= block.size() - 4 && length <= 0x7FFFFFFFu) {
                std::vector<uint8_t> bytes(block.begin() + 4,
                                           block.begin() + 4 + static_cast<std::ptrdiff_t>(length));
                // RC4 is symmetric, so the call that scrambled the block in CopyToClipboard also
                // restores it. It starts after the length bytes, which are stored in plain form.
                RC4Crypt(bytes.data(), static_cast<int32_t>(length));
                // Set only once the length has passed its checks. A private block with a bad
                // length leaves taken false, and the native format is tried next.
                privateTaken = taken = true;
                loaded = PasteBlock(bytes, false, "LETTRIX" + options);
                if (loaded) DoChange();
            }
        }
    }
    if (!taken && !noLRX && cb.HasFormat(f[kNative]) && hasReader("LETTRIX" + options)) {
        taken = true;
        loaded = PasteBlock(cb.GetAsBlock(f[kNative]), false, "LETTRIX" + options);
    }
    // When RTF is offered as well, HTML is used only if lxocoPasteHTMLWhenAvailable is set.
    // Without RTF beside it, HTML needs only a reader and the absence of lxocoDontPasteHTML.
    if (!taken && cb.HasFormat(f[kHTML]) && hasReader("HTML" + options) &&
        !(cb.HasFormat(f[kRTF]) && !ClipboardOptions.Contains(O::lxocoPasteHTMLWhenAvailable)) &&
        !ClipboardOptions.Contains(O::lxocoDontPasteHTML)) {
        const std::string html = "HTML" + options + "-IgnoreSpan,-UTF8,";
        if (hasReader(html)) {
            taken = true;
            // A bitmap beside the HTML stands for the fragment's images.
            std::unique_ptr<platform::TBitmap> picture;
            // The bitmap is optional. If it cannot be fetched or has no area, the pointer is reset
            // and the HTML is pasted without it.
            if (cb.HasFormat(platform::CF_BITMAP)) {
                picture = platform::GraphicsBackend().CreateBitmap();
                try {
                    cb.GetBitmap(*picture);
                } catch (const std::exception&) {
                    picture.reset();
                }
                if (picture && (picture->Width() <= 0 || picture->Height() <= 0)) picture.reset();
            }
            // The reader receives a plain pointer to the picture, so the bitmap has to stay alive
            // until this call returns.
            loaded = PasteBlock(cb.GetAsBlock(f[kHTML]), false, html, picture.get());
        }
    }
    if (!taken && !ClipboardOptions.Contains(O::lxocoDontPasteRTF) && cb.HasFormat(f[kRTF]) &&
        hasReader("RTF" + options)) {
        taken = true;
        loaded = PasteBlock(cb.GetAsBlock(f[kRTF]), false, "RTF" + options);
    }
    if (!taken && !ClipboardOptions.Contains(O::lxocoDontPasteUNICODE) &&
        cb.HasFormat(platform::CF_UNICODETEXT) && hasReader("UNICODE")) {
        taken = true;
        loaded = PasteBlock(cb.GetAsBlock(platform::CF_UNICODETEXT), true,
                            "UNICODE" + options + inherit);
    }
    if (!taken && !ClipboardOptions.Contains(O::lxocoDontPasteANSI) &&
        cb.HasFormat(platform::CF_TEXT) && hasReader("ANSI")) {
        taken = true;
        loaded = PasteBlock(cb.GetAsBlock(platform::CF_TEXT), false, "ANSI" + options + inherit);
    }
    // Pictures when no text format was taken, or after a private block
    // that loaded nothing.
    if ((!taken || (privateTaken && !loaded)) &&
        !ClipboardOptions.Contains(O::lxocoDontPasteGraphics) && cb.HasFormat(platform::CF_BITMAP))
        PastePicture();
}

// Loads one block at the caret, replacing the selection, and returns true only when the text was
// loaded. Abort and clipboard exceptions pass through to the caller of Paste, whose cleanup still
// runs; other standard exceptions become false.
bool TLXOCustomRtfEdit::PasteBlock(const std::vector<uint8_t>& block, bool wide,
                                   const std::string& format, const platform::TGraphic* picture) {
    // Cutting at the first zero also removes the zero bytes that CopyToClipboard adds behind the
    // text, so the reader sees only the text itself.
    const std::vector<uint8_t> text = TextOfBlock(block, wide);
    platform::TMemoryStream stream;
    if (!text.empty()) stream.Write(text.data(), static_cast<int64_t>(text.size()));
    // Writing leaves the position at the end, where the reader would find no data.
    stream.SetPosition(0);
    ClearSelection(false);
    TLXORTFDataCursor* cursor = GetCursor();
    bool wantSpace = false;
    // Read after the selection is gone and before loading, because at this moment the caret stands
    // on the character that will follow the pasted text. Once the text is in, that answer would
    // need a search.
    if (!ClipboardOptions.Contains(O::lxocoDontAutoAppendSpace)) {
        const char16_t c = CaretChar(cursor);
        wantSpace = c > 167 || !NoSpaceBefore(c);
    }
    TLXORTFDataCollection* doc = GetDataCollection();
    const TLettrixReaderWriterClass* cls = FPaintEngine->SelectReaderFor(&stream, format);
    if (!cls) return false;
    // The unique pointer keeps ownership for the whole method. The reader must survive the load
    // because its object list is walked afterwards.
    std::unique_ptr<TLettrixReaderWriter> made = cls->Create(doc);
    auto* reader = dynamic_cast<TLXOCustomTextReader*>(made.get());
    if (!reader) return false;
    reader->SetOptions(format);
    reader->PastedPicture = picture;
    // The paste setting reads HTML only inside its body; the text/html of
    // browsers on Linux is a bare fragment without one, read whole.
    const bool bareHtml =
        platform::UpperCase(format).rfind("HTML", 0) == 0 &&
        platform::UpperCase(std::string(text.begin(), text.end())).find("<BODY") ==
            std::string::npos;
    // The test for a body ignores case. A fragment such as <p>x</p> skips the preset, text
    // containing <Body> gets it, and so does every format that is not HTML.
    if (!bareHtml) reader->PresetHTMLOptions(kPasteSetting);
    const bool insert = !ClipboardOptions.Contains(O::lxocoDoNotUseInsertMode);
    // Called during the load with the pasted collection and its block. The block is passed on by
    // reference, so a BeforePasteText handler can exchange it. With no block, first is null, and
    // DoBeforePaste then makes no changes of its own.
    const TLXOEngineLoadCallback beforeMerge =
        [this](intptr_t, TLXORTFDataCollection* pasted, platform::TStream* s,
               TLXORTFDataBlock*& loadedBlock, bool, TLXOCustomTextReader* r) {
            TParagraph* first = loadedBlock ? loadedBlock->GetFirstPar() : nullptr;
            DoBeforePaste(pasted, first, s, r, r && r->Options.OnlyBody, loadedBlock);
        };
    bool loaded = false;
    try {
        loaded =
            FPaintEngine->LoadFromStream(stream, insert, format, false, reader, 0, beforeMerge);
    } catch (const platform::EAbort&) {
        throw;
    } catch (const platform::EClipboardException&) {
        throw;
    } catch (const std::exception&) {
        // A damaged text leaves the document as the reader's error path
        // left it; nothing counts as pasted.
        loaded = false;
    }
    // Offers each object the reader made to the handler, once the text is in place. An object that
    // no paragraph of the active block holds is skipped, since there would be nothing to replace
    // or delete.
    if (loaded && BeforePasteImage) {
        TLXORTFDataBlock* block = GetActiveBlock();
        for (int32_t i = 0; i < reader->ObjectCount(); ++i) {
            TLXOObject* object = reader->GetObject(i);
            TLXOTextObj* holder = block ? HolderOf(object, block->GetFirstPar()) : nullptr;
            if (!holder) continue;
            TLXOObject* offered = object;
            // The handler answers through the reference: an unchanged pointer keeps the picture,
            // null removes it, and another object takes its place in the same text object.
            BeforePasteImage(this, doc, offered);
            if (offered == object) continue;
            if (!offered) {
                TParagraph* par = holder->Paragraph();
                const int32_t pos = holder->GetCharPos();
                // An object occupies one character position, so deleting one character removes it
                // from the text.
                if (par && pos >= 0) par->DeleteChars(pos, 1);
            } else {
                holder->SetObject(offered);
            }
        }
    }
    // Stepping back puts the caret on the last pasted character so that it can be read, and
    // CPMoveNext returns it before the space is typed. Pasting "cat" in front of "dog" gives 'd'
    // and then 't', neither of them listed, so the result is "cat dog".
    if (loaded && wantSpace && GetCPPosition() > 0 && CPMovePrev()) {
        const char16_t last = CaretChar(GetCursor());
        wantSpace = last > 167 || !NoSpaceAfter(last);
        CPMoveNext();
        if (wantSpace) InputString(" ");
    }
    return loaded;
}

// Turns the clipboard bitmap into PNG data and loads that into a picture object, so the document
// gets an ordinary image file and not raw pixels. Any failure along the way, including an
// exception, returns false before or without an insertion.
bool TLXOCustomRtfEdit::PastePicture() {
    try {
        platform::TClipboard& cb = platform::Clipboard();
        std::unique_ptr<platform::TBitmap> bitmap = platform::GraphicsBackend().CreateBitmap();
        cb.GetBitmap(*bitmap);
        if (bitmap->Width() <= 0 || bitmap->Height() <= 0) return false;
        std::string png;
        if (!platform::ImageCodec() ||
            !platform::ImageCodec()->Encode(*bitmap, platform::TImageFileKind::ifPNG, png))
            return false;
        TLXORTFDataCollection* doc = GetDataCollection();
        // A document with properties supplies its own environment; otherwise the global one
        // decides which class handles PNG. The class is looked up with the dot, while the object
        // stores its extension without it.
        TLettrixBasicEnviroment* env =
            doc->DocumentProps() ? doc->DocumentProps()->GetEnviroment() : GlobalEnviroment();
        const TLXOObjectClass* cls = env ? env->FindObjectClass(doc, ".png") : nullptr;
        if (!cls) return false;
        std::unique_ptr<TLXOObject> obj = cls->Create(doc);
        if (!obj) return false;
        obj->FileExtension = "png";
        platform::TMemoryStream stream;
        stream.Write(png.data(), static_cast<int64_t>(png.size()));
        stream.SetPosition(0);
        obj->LoadFromStream(&stream);
        // Pixels to twips at the screen's resolution; a picture larger than
        // the page's text area is scaled into it.
        const int32_t ppi = ScreenPixelsPerInch() > 0 ? ScreenPixelsPerInch() : 96;
        // An inch has 1440 twips, so 960 pixels at 96 per inch become 14400. The product is formed
        // in 64 bits because a very wide bitmap would overflow 32.
        const int64_t w = static_cast<int64_t>(bitmap->Width()) * 1440 / ppi;
        const int64_t h = static_cast<int64_t>(bitmap->Height()) * 1440 / ppi;
        TTextHeader* header = doc->Header();
        const int64_t textW = header->PageWidth() - header->LeftMargin() - header->RightMargin();
        const int64_t textH = header->PageHeight() - header->TopMargin() - header->BottomMargin();
        int32_t width = 0;
        int32_t height = 0;
        // The smaller ratio is used for both sides, so the picture fits and keeps its proportions:
        // 14400 by 7200 in an area of 9000 by 12000 gives min(0.625, 1.67) and becomes 9000 by
        // 4500. If it already fits, or the margins leave no area, both sizes stay 0 and the object
        // keeps its own.
        if ((w > textW || h > textH) && textW > 0 && textH > 0) {
            const double scale = std::min(static_cast<double>(textW) / static_cast<double>(w),
                                          static_cast<double>(textH) / static_cast<double>(h));
            width = static_cast<int32_t>(static_cast<double>(w) * scale);
            height = static_cast<int32_t>(static_cast<double>(h) * scale);
        }
        return InsertPastedPicture(std::move(obj), width, height);
    } catch (const std::exception&) {
        return false;
    }
}

// Takes ownership of the object. It is freed here when the handler refuses it, and handed to the
// document otherwise. A size is applied only when both sides are positive.
bool TLXOCustomRtfEdit::InsertPastedPicture(std::unique_ptr<TLXOObject> owned, int32_t width,
                                            int32_t height) {
    if (width > 0 && height > 0) {
        owned->WidthTW = width;
        owned->HeightTW = height;
    }
    if (BeforePasteImage) {
        TLXOObject* offered = owned.get();
        BeforePasteImage(this, GetDataCollection(), offered);
        if (!offered) return false;
        // A different object from the handler becomes owned here, and reset deletes the one it
        // replaces. Comparing first matters: resetting to the same pointer would delete the object
        // still in use.
        if (offered != owned.get()) owned.reset(offered);
    }
    // After release this method no longer frees the object, even when the insertion returns null.
    TLXOTextObj* image = GetObjectEnv()->InsertGraphic(owned.release(), 0, 0, "", "");
    if (!image) return false;
    DoChange();
    return true;
}

void TLXOCustomRtfEdit::DoBeforePaste(TLXORTFDataCollection* pasted, TParagraph* first,
                                      platform::TStream* stream, TLXOCustomTextReader* reader,
                                      bool onlyBody, TLXORTFDataBlock*& block) {
    // Mode 1 reduces the paste to text in the formatting at hand; mode 2 keeps the character
    // styles and text boxes. In other modes the block goes to the handler as it was read.
    if ((FPasteMode == 1 || FPasteMode == 2) && pasted && block) {
        TLXORTFProps* props = pasted->DocumentProps();
        TLXOStoredCharAttrInterface attrs(pasted);
        const TLXOCharAttrEntry writing = pasted->WritingAttributes()->Entry();
        attrs.SetEntry(writing);
        // The index is obtained through the pasted collection, because it is written into that
        // collection's characters below.
        const uint32_t writingWord = attrs.GetCharAttrIndex();
        TParagraph* caretPar = GetCursor() ? GetCursor()->CaretPar : nullptr;
        std::vector<TParagraph*> pars;
        for (TParagraph* p = block->GetFirstPar(); p; p = p->NextPar()) pars.push_back(p);
        for (TParagraph* par : pars) {
            uint32_t previous = writingWord;
            // Runs backwards so that deleting a character does not shift those still to be
            // visited. It also means that previous holds the attributes of the character to the
            // right.
            for (int32_t i = par->Count() - 1; i >= 0; --i) {
                if (TLXOTextObj* obj = par->ObjectAt(i)) {
                    // Mode 1 removes every object. Mode 2 spares text boxes, which then go through
                    // the attribute step like ordinary characters.
                    if (FPasteMode == 1 || obj->Type != kTextBox) {
                        par->DeleteChars(i, 1);
                        continue;
                    }
                }
                // The low 24 bits hold the attribute index, and the bits above them are kept when
                // the word is written back.
                const uint32_t word = par->WordAt(i) & 0xFFFFFF;
                uint32_t next = writingWord;
                if (word == kNoAttrWord) {
                    // A character without attributes of its own takes those just given to its
                    // right neighbour, or the writing attributes when it is the last one.
                    next = previous;
                } else if (FPasteMode == 2) {
                    TLXOCharAttrEntry entry;
                    int32_t styles = 0;
                    if (props && props->AttrCache().GetEntry(word, entry) &&
                        entry.Find(kStyleBitsCode, styles) && styles != 0) {
                        // Starts from the writing attributes and adds only the style bits, so
                        // font, size and colour of the source are lost. With own bits 1 and pasted
                        // styles 4 the entry gets 5, and the mask gains the same bits so that it
                        // covers every style turned on.
                        TLXOCharAttrEntry merged = writing;
                        int32_t own = 0;
                        merged.Find(kStyleBitsCode, own);
                        merged.SetSlot(kStyleBitsCode, static_cast<uint16_t>(own | styles));
                        int32_t mask = 0;
                        merged.Find(AttrCode::CharStyleMask, mask);
                        merged.SetSlot(AttrCode::CharStyleMask,
                                       static_cast<uint16_t>(mask | styles));
                        next = static_cast<uint32_t>(props->AttrCache().AddEntry(merged));
                    }
                }
                par->SetWordAt(i, (par->WordAt(i) & ~0xFFFFFFu) | next);
                previous = next;
            }
            par->SetStyleID(0);
            if (FPasteMode == 1 && par->ParType() == 0) {
                // The old range is deleted before the caret paragraph's values are copied in;
                // otherwise an indent that the caret paragraph does not define could remain from
                // the source. Only paragraphs of type 0 are treated this way, so other types keep
                // their layout.
                par->DeleteAttrRange(AttrCode::IndentLeft, kLastParCode);
                if (caretPar) {
                    par->AssignAttrRange(caretPar, AttrCode::IndentLeft, kLastParCode);
                    par->SetStyleID(caretPar->StyleID());
                }
            }
        }
    }
    // Called in every mode and after the rewriting above, so the handler sees the block in its
    // reduced form and has the last word on it.
    if (BeforePasteText) BeforePasteText(this, pasted, first, stream, reader, onlyBody, block);
}

// ---- Copy and cut ----

void TLXOCustomRtfEdit::CopyToClipboard(bool all) {
    if (HasSecurityMode(SecurityOptions, TLXOSecurityMode::lxoSecDontAllowCopy)) return;
    bool doIt = true;
    // During a cut with a BeforeCutText handler, that handler decides alone; the protection test
    // has already been made in CutToClipboard. Otherwise protected text can refuse the copy, and
    // then BeforeCopyText is asked.
    if (FInCut && BeforeCutText) {
        BeforeCutText(this, doIt);
    } else if (ClipboardOptions.Contains(O::lxocoDontCopyProtectedText) &&
               FPaintEngine->HasRTFData() && FPaintEngine->ContainsProtection(nullptr, true)) {
        return;
    } else if (BeforeCopyText) {
        BeforeCopyText(this, doIt);
    }
    if (!doIt) return;
    FPaintEngine->ClipboardOperation = true;
    struct TFinally {
        TLXOCustomRtfEdit* Self;
        // Runs on every exit from here on, also when there was no selection to copy.
        // AfterCopyToClipboard is called while ClipboardOperation is still set, and its exceptions
        // are swallowed so that the flag is always reset.
        ~TFinally() {
            try {
                if (Self->AfterCopyToClipboard) Self->AfterCopyToClipboard(Self, Self->FInCut);
            } catch (...) {
            }
            Self->FPaintEngine->ClipboardOperation = false;
        }
    } finally{this};
    // Leaves before the clipboard is opened and cleared, so copying without a selection keeps what
    // was there.
    if (!all && !HasSelection()) {
        PostUpdate(UpdateCode::Selection);
        return;
    }
    platform::TClipboard& cb = platform::Clipboard();
    cb.Open();
    // Declared after the other cleanup object and therefore destroyed before it, so the clipboard
    // is already closed when AfterCopyToClipboard runs.
    struct TClose {
        platform::TClipboard& Board;
        ~TClose() { Board.Close(); }
    } close{cb};
    cb.Clear();
    std::string options = TextSaveFormatClipboard;
    if (ClipboardOptions.Contains(O::lxocoDontPasteGraphics)) options += "-noimages,";
    if (ClipboardOptions.Contains(O::lxocoDontCopyProtectedAttribute))
        options += "-noafsProtected,";
    if (ClipboardOptions.Contains(O::lxocoAlwaysCopyImagesEmbedded)) options += "-alwaysembed,";
    // One format written into a stream; false when no writer exists.
    auto write = [&](const std::string& name, platform::TMemoryStream& stream) {
        const std::string format = name + options;
        // A format without a writer is passed over, and the remaining formats are still written.
        if (!FPaintEngine->SelectWriterFor(format)) return false;
        return all ? SaveToStream(stream, format) : SaveSelectionToStream(stream, format);
    };
    static const uint8_t kZeros[5] = {0, 0, 0, 0, 0};
    const auto& f = FClipboardFormats;
    if (HasSecurityMode(SecurityOptions, TLXOSecurityMode::lxoSecOnlyInternalClipboard)) {
        platform::TMemoryStream stream;
        write("LETTRIX", stream);
        stream.Write(kZeros, 4);
        // Four zero bytes have just been added, so a size of 5 means that the writer produced at
        // least one byte. With no writer only the zeros are there, and no block is offered.
        if (stream.Size() >= 5) {
            const std::vector<uint8_t> bytes = BytesOf(stream);
            // The layout is four length bytes, the scrambled data and one zero. A text of 10 bytes
            // gives a length of 14, including its four zeros, and a block of 19; Paste checks 14
            // against 19 - 4 and later cuts the text back to 10.
            std::vector<uint8_t> block(bytes.size() + 5, 0);
            const uint32_t length = static_cast<uint32_t>(bytes.size());
            for (int i = 0; i < 4; ++i) block[static_cast<size_t>(i)] = (length >> (8 * i)) & 0xFF;
            std::memcpy(block.data() + 4, bytes.data(), bytes.size());
            // The length bytes are left out of the scrambling because Paste has to read them
            // before it can restore the rest.
            RC4Crypt(block.data() + 4, static_cast<int32_t>(length));
            cb.SetAsBlock(f[kPrivate], block);
        }
    } else {
        std::vector<uint8_t> native, rtf, html, ansi, unicode;
        // 8-bit text with its terminator, when it holds more than that.
        auto eightBit = [&](const std::string& name, std::vector<uint8_t>& out, size_t minimum) {
            platform::TMemoryStream stream;
            if (!write(name, stream)) return;
            stream.Write(kZeros, 4);
            if (static_cast<size_t>(stream.Size()) < minimum) return;
            out = BytesOf(stream);
            out.push_back(0);
        };
        if (ClipboardOptions.Contains(O::lxocoAlsoCopyHTML)) eightBit("HTML", html, 5);
        if (!ClipboardOptions.Contains(O::lxocoDontCopyRTF)) eightBit("RTF", rtf, 5);
        if (!ClipboardOptions.Contains(O::lxocoDontCopyANSI)) eightBit("ANSI", ansi, 5);
        if (!ClipboardOptions.Contains(O::lxocoDontCopyUNICODE)) {
            platform::TMemoryStream stream;
            if (write("UNICODE", stream) && stream.Size() > 0) {
                unicode = BytesOf(stream);
                // A 16-bit terminator takes two zero bytes; the wide search in TextOfBlock looks
                // for such a pair.
                unicode.push_back(0);
                unicode.push_back(0);
            }
        }
        if (!ClipboardOptions.Contains(O::lxocoDontCopyLETTRIX)) eightBit("LETTRIX", native, 5);
        if (!native.empty()) cb.SetAsBlock(f[kNative], native);
        if (!rtf.empty()) cb.SetAsBlock(f[kRTF], rtf);
        if (!html.empty()) cb.SetAsBlock(f[kHTML], html);
        if (!ansi.empty()) cb.SetAsBlock(platform::CF_TEXT, ansi);
        if (!unicode.empty()) cb.SetAsBlock(platform::CF_UNICODETEXT, unicode);
    }
    PostUpdate(UpdateCode::Selection);
}

void TLXOCustomRtfEdit::CutToClipboard() {
    // Tested before the handler is asked, so BeforeCutText is not called for text that may not be
    // cut.
    if (ClipboardOptions.Contains(O::lxocoDontCopyProtectedText) && FPaintEngine->HasRTFData() &&
        FPaintEngine->ContainsProtection(nullptr, true))
        return;
    bool doIt = true;
    if (BeforeCutText) BeforeCutText(this, doIt);
    if (!doIt) return;
    // CopyToClipboard reads FInCut to choose its handler and passes it on to AfterCopyToClipboard.
    // Both flags stay set until the selection has been cleared and fall back even if either step
    // throws.
    TFlagScope cut(FInCut);
    TFlagScope cutRunning(CutRunning);
    // The copy must come first, since it reads the selection that the next call deletes.
    CopyToClipboard(false);
    ClearSelection(false);
}

// ---- Dropped files ----

void TLXOCustomRtfEdit::SetAcceptFiles(bool value) {
    // An unchanged value returns early, so the window is registered for drops only when the
    // setting really switches.
    if (value == FAcceptFiles) return;
    FAcceptFiles = value;
    platform::DragAcceptFiles(*this, value);
}

// Only the first of the dropped files is used. The change notification comes from the cleanup
// object, so it is also sent when loading throws.
void TLXOCustomRtfEdit::DropFiles(const std::vector<std::string>& fileNames, int32_t x, int32_t y) {
    if (!FAcceptFiles) return;
    struct TFinally {
        TLXOCustomRtfEdit* Self;
        ~TFinally() {
            try {
                Self->DoChange();
            } catch (...) {
            }
        }
    } finally{this};
    if (fileNames.empty() || fileNames.front().empty() || GetReadonly()) return;
    DropOneFile(fileNames.front(), x, y);
}

void TLXOCustomRtfEdit::DropOneFile(const std::string& fileName, int32_t x, int32_t y) {
    // The caret goes to the drop point first, because the loading and inserting below work at the
    // caret.
    MoveCaretToPoint(x, y, false);
    const int32_t pageIndex = MouseToPage(x, y, false);
    // The page position is read from the fields directly after MouseToPage and copied, so that
    // nothing the drop handler does to the editor can alter the point used for placing.
    const int32_t pageX = FPagePosX;
    const int32_t pageY = FPagePosY;
    bool proceed = true;
    if (OnDropFile) OnDropFile(this, fileName, proceed);
    if (!proceed) return;
    // Upper case makes the comparison independent of how the extension is written. The four text
    // types are loaded as documents; everything else is tried as an object.
    const std::string ext = platform::UpperCase(platform::ExtractFileExt(fileName));
    if (ext == ".RTF" || ext == ".HTM" || ext == ".HTML" || ext == ".TXT") {
        LoadFromFile(fileName, false, "");
        Invalidate();
        return;
    }
    std::unique_ptr<TLXOObject> obj = CreateObjectFromFile(
        fileName, AcceptFilesOptions.Contains(TLXOAcceptFilesOption::lxoDropCreatesLinkedImage));
    if (!obj) return;
    obj->WriteRTFMode = TLXOObjectWriteRTFMode::lxoWriteBoth;
    const bool parObject =
        AcceptFilesOptions.Contains(TLXOAcceptFilesOption::lxoDropCreatesMovableParObject);
    const bool pageObject =
        AcceptFilesOptions.Contains(TLXOAcceptFilesOption::lxoDropCreatesMovablePageObject);
    const uint8_t wrap =
        AcceptFilesOptions.Contains(TLXOAcceptFilesOption::lxoDropCreatesNoWrapImage) ? 3 : 4;
    TLXOObjectEnv* env = GetObjectEnv();
    // Either movable option gives a positioned object, and with both set the page variant wins
    // below. With neither, the picture goes into the text as a character.
    if (parObject || pageObject) {
        TLXORTFDataCursor* cursor = GetCursor();
        // Without a page under the mouse or a caret paragraph there is no point to place the
        // object at. It is still inserted, but keeps the position the insertion gave it.
        const bool hit = pageIndex >= 0 && cursor->CaretPar;
        // Moves to the start of the paragraph, so the object is inserted there and not in the
        // middle of a word.
        if (hit) cursor->MoveTo(cursor->CaretPar, 0, false, true);
        TLXOTextObj* placed = env->InsertPositionedObject(obj.release());
        if (!placed) return;
        placed->SetWrap(wrap);
        if (hit) {
            // The drop point in twips on its page, in the document's
            // reference resolution for placing.
            TLXORTFProps* props = GetDataCollection()->DocumentProps();
            const int32_t rx = props && props->ResolutionX() > 0 ? props->ResolutionX() : 96;
            const int32_t ry = props && props->ResolutionY() > 0 ? props->ResolutionY() : 96;
            // A page object at the point; a paragraph object in the
            // paragraph that starts nearest above it, counted from its top.
            if (pageObject) placed->SetPositionMode(2);
            // The vertical value comes before the horizontal one. A drop 2880 twips down a page at
            // 96 units per inch is passed as 2880 * 96 / 1440 = 192.
            env->PlaceObject(placed, nullptr, wrap, platform::MulDiv(pageY, ry, 1440),
                             platform::MulDiv(pageX, rx, 1440), pageIndex);
        }
        ChangeApplied();
    } else {
        // Its own size: a linked picture has not measured itself yet.
        if (obj->WidthTW == 0 || obj->HeightTW == 0)
            obj->GetContentSize(obj->WidthTW, obj->HeightTW);
        // Copied first because release empties the pointer, and the order in which the arguments
        // of one call are evaluated is not fixed.
        const int32_t w = obj->WidthTW;
        const int32_t h = obj->HeightTW;
        env->InsertGraphic(obj.release(), w, h, "", "");
        ReformatAll(false, false);
    }
    Invalidate();
}

}  // namespace richtext
