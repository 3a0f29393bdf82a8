// The RTF writer's document level: option words, the preparation of style
// marks, fonts and colours, the header with its envelope, tables, page
// setup, header and footer layout, generator, information and lists, the
// footer, section breaks and the escaping of text.
#include "richtext/formats/rtfwrite.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

constexpr const char* kCRLF = "\r\n";
// Size assumed when the document's default attributes hold none or one that is not positive;
// WriteHeader stores the outcome in FDefaultSize.
constexpr int32_t kDefaultFontSize = 1100;
constexpr int32_t kMaxListLevels = 9;
constexpr char kUpperHex[] = "0123456789ABCDEF";

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// Two upper-case hex digits for the low byte of the value; higher bits are dropped. 10 gives "0A"
// and 300 (0x12C) gives "2C", so a count passed in here fits up to 255.
std::string Hex2(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value) & 0xFF;
    return std::string{kUpperHex[v >> 4], kUpperHex[v & 0xF]};
}

// Bytes that cannot stand raw as the fallback byte of "\uN".
bool UnsafeFallback(uint8_t b) {
    return b < 32 || b == '\\' || b == '{' || b == '}';
}

}  // namespace

// Returns a reference to the one process-wide string, so an assignment through it changes what
// later WriteHeader calls put in the generator group. An empty string leaves that group out
// altogether.
std::string& RTFGeneratorText() {
    static std::string text = "Lettrix_6.060";
    return text;
}

// Escapes text that is already in bytes of the target code page. Backslash and braces get a
// backslash before them, because raw they would open a control word or change the group nesting;
// bytes below 32 become hex escapes, so a tab (9) turns into "\'09". Bytes from 128 up pass
// through raw and depend on the "\ansicpg" of the envelope.
std::string RTFEscapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const uint8_t b = static_cast<uint8_t>(ch);
        if (b == '\\' || b == '{' || b == '}') {
            out += '\\';
            out += ch;
        } else if (b < 32) {
            out += "\\'" + Hex2(b);
        } else {
            out += ch;
        }
    }
    return out;
}

std::string RTFEscapeWideText(const std::u16string& text, int32_t codePage) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32) {
            out += "\\'" + Hex2(c);
        } else if (c > 255 || (codePage != 1252 && c > 127)) {
            const uint8_t low = static_cast<uint8_t>(c & 0xFF);
            out += "\\u" + std::to_string(static_cast<int32_t>(c)) + " ";
            // The low byte serves as fallback unless it would break the syntax: U+201C has the low
            // byte 1C, a control code, and gets "?", while U+2022 gets the byte 22, a plain
            // quotation mark.
            out += UnsafeFallback(low) ? '?' : static_cast<char>(low);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

TLXORTFWriter::TLXORTFWriter(TLXORTFDataCollection* document) : TLXOCustomTextWriter(document) {
    WantParagraphEnd = true;
}

TLXORTFWriter::~TLXORTFWriter() = default;

// The record is a function-local static, built on the first call and shared by later ones, so the
// returned reference stays valid until the process ends.
const TLettrixReaderWriterClass& TLXORTFWriter::Class() {
    static const TLettrixReaderWriterClass kClass(
        "TLXORTFWriter", nullptr,
        platform::MakeFactory<TLXORTFWriter, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"RTF", "DOC"});
    return kClass;
}

void TLXORTFWriter::SetOptions(const std::string& optionString) {
    const std::string text = OptionText(optionString);
    if (!text.empty()) {
        // The dash and the comma are part of the search text, so a longer option that merely
        // begins with the same letters does not match. The flags are or-ed in: a call can switch
        // them on but never off.
        NoNumberProps |= Contains(text, "-nonumberprops,");
        WriteHighlight |= Contains(text, "-writehighlight,");
        CellMaxWidth |= Contains(text, "-cellmaxwidth,");
        OnlyStandardHeadFoot |= Contains(text, "-onlystandardheadfoot,");
        NoSpanStyles |= Contains(text, "-nospanstyles,");
        NoCharStyles |= Contains(text, "-nocharstyles,");
        IgnoreTableSETags |= Contains(text, "-ignoretablesetags,");
        AsciiMode |= Contains(text, "-asciimode,");
    }
    TLXOCustomTextWriter::SetOptions(optionString);
}

// ---- Preparation ----

TLXORTFStyleElement* TLXORTFWriter::NamedStyleOf(const TLXOTextStyle* holder) const {
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    // Style ids start at 1 here; zero or less means the holder refers to no style. A style without
    // a name counts as none too, since it could not be listed in the style sheet.
    if (!sheet || !holder || holder->StyleID() <= 0) return nullptr;
    TLXORTFStyleElement* style = sheet->FindByID(holder->StyleID());
    return style && !style->Name().empty() ? style : nullptr;
}

// Records the numbering style that a paragraph or style refers to, so that WriteListTables knows
// beforehand which lists to write. The Used flag makes repeated calls harmless: a style is counted
// on its first use and ignored from then on.
void TLXORTFWriter::MarkNumberStyle(TLXOTextStyle* holder) {
    TLXORTFNumberStyleCollection* numbers = RTFProps->NumberStyles();
    if (!numbers || !holder) return;
    int32_t level = 0;
    bool noNumber = false;
    TLXORTFNumberingStyle* style = numbers->NumberStyleOf(holder, level, noNumber);
    if (!style || style->Used()) return;
    // Styles with a group of 1 or more are levels of one outline list, so the group is noted once
    // however many of its levels occur. Three used levels of group 2 add one entry to
    // FOutlineGroups, whereas three ungrouped styles raise FSimpleLists by three.
    if (style->Group >= 1) {
        if (std::find(FOutlineGroups.begin(), FOutlineGroups.end(), style->Group) ==
            FOutlineGroups.end())
            FOutlineGroups.push_back(style->Group);
    } else {
        ++FSimpleLists;
    }
    style->SetUsed(true);
}

// Follows a style to its base style and its next style, so that whatever "\sbasedon" and "\snext"
// refer to is written as well. If "Title" is based on "Normal" and followed by "Body", resolving
// "Title" marks all three.
void TLXORTFWriter::ResolveStyle(int32_t index) {
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    // The bounds test also covers a document without a style sheet: PrepareWrite then leaves
    // FStyleResolved empty, so the method returns before it touches the null sheet.
    if (index < 0 || index >= static_cast<int32_t>(FStyleResolved.size()) ||
        FStyleResolved[static_cast<size_t>(index)])
        return;
    TLXORTFStyleElement* style = sheet->ElementAt(index);
    MarkNumberStyle(style->TextStyle());
    // Must be set before the recursion. Styles may refer to each other in a circle, and a style
    // may name itself as its next one; the mark ends such a chain.
    FStyleResolved[static_cast<size_t>(index)] = 1;
    if (TLXORTFStyleElement* base = sheet->FindByID(style->TextStyle()->StyleID()))
        ResolveStyle(base->Index());
    const std::string next = style->NextStyleName();
    if (!next.empty())
        if (TLXORTFStyleElement* following = sheet->FindByName(next))
            ResolveStyle(following->Index());
}

void TLXORTFWriter::UseColor(int32_t paletteIndex) {
    // Palette index 0 is never marked, which lets callers pass an unset colour without testing it
    // first.
    if (paletteIndex <= 0 || paletteIndex >= static_cast<int32_t>(FColorUsed.size())) return;
    FColorUsed[static_cast<size_t>(paletteIndex)] = 1;
}

// Marks the colours a paragraph or style holds directly: attributes whose code is listed as a
// colour index, and the fill colours of its tabs. Character runs are not seen here; CollectColors
// takes those from the attribute cache.
void TLXORTFWriter::UseHolderColors(const TLXOTextStyle* holder) {
    if (!holder) return;
    for (uint32_t entry : holder->Attrs()) {
        const TAttrCodeInfo* info = AttrCodeInfo(AttrEntryCode(entry));
        if (info && info->Kind == TAttrValueKind::ColorIndex) UseColor(AttrEntryValue(entry));
    }
    // A foreground colour in the holder also brings white into the table. FWhite must therefore be
    // known before CollectColors runs.
    if (holder->GetAttr(AttrCode::FGColor, 0) != 0) UseColor(FWhite);
    for (int32_t i = 0; i < holder->TabCount(); ++i) {
        int32_t position = 0;
        uint8_t fillColor = 0, fill = 0;
        TTabKind kind{};
        holder->TabGet(i, position, fillColor, fill, kind);
        UseColor(fillColor);
    }
}

// Decides which palette entries reach the colour table, from three sources: the cached character
// attributes, the paragraphs of all the document's blocks, and the styles of both sheets. Blocks
// that this run does not write are included, so the table can hold colours the body never names.
void TLXORTFWriter::CollectColors() {
    FColorUsed.assign(static_cast<size_t>(RTFProps->PaletteSize()), 0);
    TLXOAttrCache& cache = RTFProps->AttrCache();
    for (int32_t i = 1; i < cache.Count(); ++i) {
        TLXOCharAttrEntry entry;
        if (!cache.GetEntry(static_cast<uint32_t>(i), entry)) continue;
        for (uint8_t code : {AttrCode::CharColor, AttrCode::CharBGColor, AttrCode::UnderlineColor})
            if (entry.Has(code)) UseColor(entry.Slot(code));
    }
    for (int32_t b = 0; b < Document->Count(); ++b) {
        TLXORTFDataBlock* block = Document->Blocks(b);
        for (TParagraph* p = block->FirstPar; p; p = p->NextPar()) UseHolderColors(p);
    }
    for (TLXORTFStyleCollection* sheet :
         {RTFProps->StyleSheet(), static_cast<TLXORTFStyleCollection*>(RTFProps->NumberStyles())})
        for (int32_t i = 0; sheet && i < sheet->Count(); ++i)
            UseHolderColors(sheet->ElementAt(i)->TextStyle());
}

// Has to run before WriteHeader, which relies on its results: the font list, the used numbering
// styles and the style numbers. It begins by clearing what an earlier run left, including the Used
// flags stored in the document's own numbering styles.
void TLXORTFWriter::PrepareWrite() {
    FSimpleLists = 0;
    FOutlineGroups.clear();
    FSection = 0;
    FListStack.clear();
    FList = TListState();
    FLastListID = 0;
    // A block whose first paragraph starts a section takes its page setup and its headers and
    // footers from that section. Otherwise FSection stays 0, which makes WritePageSetup use the
    // document's general settings.
    if (Block && Block->FirstPar && Block->FirstPar->HasState(kParSectionStart))
        FSection = static_cast<int32_t>(static_cast<uint32_t>(Block->FirstPar->SectionID));
    SectionFilter = FSection;
    TLXORTFNumberStyleCollection* numbers = RTFProps->NumberStyles();
    for (int32_t i = 0; numbers && i < numbers->Count(); ++i) numbers->ElementAt(i)->SetUsed(false);
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    const int32_t styles = sheet ? sheet->Count() : 0;
    FStyleWanted.assign(static_cast<size_t>(styles), 0);
    FStyleResolved.assign(static_cast<size_t>(styles), 0);
    FStyleNumbers.assign(static_cast<size_t>(styles), 0);
    if (Has(RTFSave::AllNamedStyles))
        for (int32_t i = 0; i < styles; ++i)
            FStyleWanted[static_cast<size_t>(i)] = !sheet->ElementAt(i)->Name().empty();
    // Numbering and named styles of every paragraph written (the block's,
    // and those of the header and footer blocks written with it).
    for (int32_t b = 0; b < Document->Count(); ++b) {
        TLXORTFDataBlock* block = Document->Blocks(b);
        // Besides the block being written, header and footer blocks count, since their paragraphs
        // refer to the same style and list tables. Blocks of other kinds are passed over.
        if (block != Block && block->Kind() != TLXOPagePropertyKind::lxoIsHeader &&
            block->Kind() != TLXOPagePropertyKind::lxoIsFooter)
            continue;
        int32_t previousID = -1;
        for (TParagraph* p = block->FirstPar; p; p = p->NextPar()) {
            MarkNumberStyle(p);
            // Neighbouring paragraphs often share a style, so the look-up is skipped while the id
            // stays the same. Numbering is still checked for each paragraph, because it can differ
            // under one style.
            if (!Has(RTFSave::NoStyles) && p->StyleID() != previousID)
                if (TLXORTFStyleElement* style = NamedStyleOf(p))
                    FStyleWanted[static_cast<size_t>(style->Index())] = 1;
            previousID = p->StyleID();
        }
    }
    if (!Has(RTFSave::NoStyles) && !Options.NoStyles && !NoStyles) {
        for (int32_t i = 0; i < styles; ++i)
            if (FStyleWanted[static_cast<size_t>(i)]) ResolveStyle(i);
        // Numbers run from 1 in sheet order and without gaps; 0 means "not written". If styles 0,
        // 3 and 4 are needed they become 1, 2 and 3. All are fixed before the first entry is
        // written, so a style may refer to one that comes later.
        int32_t number = 0;
        for (int32_t i = 0; i < styles; ++i)
            if (FStyleWanted[static_cast<size_t>(i)] || FStyleResolved[static_cast<size_t>(i)])
                FStyleNumbers[static_cast<size_t>(i)] = ++number;
    }
    TLXOAttrCache& cache = RTFProps->AttrCache();
    FFontMap.assign(static_cast<size_t>(cache.Count()) + 1, -1);
    cache.GetFontCharsetList(Document, &FFonts, 0, std::span<int32_t>(FFontMap));
    // Replaces the name within the list and leaves the order alone, so font numbers, which are
    // positions in FFonts, stay as they were.
    for (TLXOFontCharset& font : FFonts)
        if (platform::SameText(font.FontName, "System")) font.FontName = "Arial";
}

// The font number is the position in FFonts, the same number WriteHeader gives the entry in the
// font table. Name (without regard to case) and charset must both match; if nothing does, the
// result is 0, the font that "\deff0" makes the default.
int32_t TLXORTFWriter::FindFontNumber(const std::string& name, int32_t charset) const {
    for (size_t i = 0; i < FFonts.size(); ++i)
        if (FFonts[i].Charset == charset && platform::SameText(FFonts[i].FontName, name))
            return static_cast<int32_t>(i);
    return 0;
}

// Turns a palette index into its position in the written colour table. FColorMap is filled while
// the table is being written, so the answer is 0 before that, for an index out of range and for a
// colour left out of the table.
int32_t TLXORTFWriter::ColorNumber(int32_t paletteIndex) const {
    if (paletteIndex < 0 || paletteIndex >= static_cast<int32_t>(FColorMap.size())) return 0;
    const int32_t n = FColorMap[static_cast<size_t>(paletteIndex)];
    return n < 0 ? 0 : n;
}

int32_t TLXORTFWriter::StyleNumber(const TLXORTFStyleElement* style) const {
    if (!style) return 0;
    const int32_t index = style->Index();
    if (index < 0 || index >= static_cast<int32_t>(FStyleNumbers.size())) return 0;
    return FStyleNumbers[static_cast<size_t>(index)];
}

// ---- Header ----

bool TLXORTFWriter::Raw(const std::string& text) {
    // Empty text leaves DelimiterPending as it was, since nothing has come between the last
    // control word and what follows.
    if (text.empty()) return true;
    // The text after the last backslash: a control word when it is letters
    // followed by an optional signed number.
    const size_t slash = text.rfind('\\');
    bool word = false;
    if (slash != std::string::npos && slash + 1 < text.size()) {
        size_t i = slash + 1;
        while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
        word = i > slash + 1;
        if (word && i < text.size() && text[i] == '-') ++i;
        while (word && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        word = word && i == text.size();
    }
    // Records whether the output now ends in a control word, which following letters or digits
    // would run into. "\deff0" sets it; "{\info}" does not, because the brace ends the word, nor
    // does "\'1F", where no letter follows the backslash.
    DelimiterPending = word;
    return TLXOCustomTextWriter::WriteString(text);
}

// Adds no space of its own and clears the pending flag. After a control word the caller has to
// write the delimiter first, as the style and font entries do with Raw(" "), or the text would be
// read as part of the word.
bool TLXORTFWriter::WriteEscaped(const std::string& text) {
    DelimiterPending = false;
    return TLXOCustomTextWriter::WriteString(RTFEscapeText(text));
}

bool TLXORTFWriter::WriteWideString(const std::u16string& text) {
    DelimiterPending = false;
    return TLXOCustomTextWriter::WriteString(RTFEscapeWideText(text, CodePage));
}

// Writes an entry such as "{\f3\fnil\fcharset0 Arial;}". The name is cut at the first "$" and
// trimmed, so "Arial$2" is listed as "Arial", while the symbol font test still sees the full name.
bool TLXORTFWriter::WriteFontEntry(const std::string& name, int32_t charset, int32_t number) {
    std::string written = name;
    if (const size_t dollar = written.find('$'); dollar != std::string::npos)
        written = platform::Trim(written.substr(0, dollar));
    // The engine's default charset (1) is the ANSI code page's: written as
    // 0, which other readers take for the code page of "\\ansicpg" (1
    // would leave the bytes of "\\'hh" undecided); the reader takes 0 as no
    // charset of its own, which the engine keeps as 1.
    const int32_t set = TLXORTFProps::IsSymbolFontName(name) ? 2 : charset == 1 ? 0 : charset;
    return Word("{\\f", number) && Word("\\fnil\\fcharset", set) && Raw(" ") &&
           WriteEscaped(written) && Raw(";}");
}

// The lowest byte of the value is red, then green, then blue: 0x0080FF gives
// "\red255\green128\blue0;". The longest entry has 25 characters and fits the buffer easily.
bool TLXORTFWriter::WriteColorEntry(platform::TColor color) {
    const uint32_t rgb = static_cast<uint32_t>(platform::ColorToRGB(color));
    char text[64];
    std::snprintf(text, sizeof text, "\\red%u\\green%u\\blue%u;", rgb & 0xFF, (rgb >> 8) & 0xFF,
                  (rgb >> 16) & 0xFF);
    return Raw(text);
}

bool TLXORTFWriter::BlockExists(TLXOPagePropertyKind kind, TLXOPagePropertyRange range,
                                int32_t section) {
    // Any name; the document's own look-up would also reset its last-page
    // footer flag when it finds nothing.
    for (int32_t i = 0; i < Document->Count(); ++i) {
        const TLXORTFDataBlock* b = Document->Blocks(i);
        if (b->Kind() == kind && b->Range == range && b->UsedForSectionID == section) return true;
    }
    return false;
}

bool TLXORTFWriter::HeaderOrFooterExists(TLXOPagePropertyRange range, int32_t section) {
    return BlockExists(TLXOPagePropertyKind::lxoIsHeader, range, section) ||
           BlockExists(TLXOPagePropertyKind::lxoIsFooter, range, section);
}

bool TLXORTFWriter::WritePageSetup() {
    // A section without properties of its own falls back to the document's general page settings,
    // so page is set from one of the two before it is used.
    TLXORTFSectionProps* page = FSection >= 1 ? Document->GetSectionProps(FSection) : nullptr;
    if (!page) page = Document->Header();
    bool ok = true;
    // "\landscape" turns the whole document, so once any section is landscape the section form is
    // written instead and the other sections keep their own direction.
    if (page->Landscape())
        ok = Raw(Document->HasLandscapeSection() ? "\\lndscpsxn" : "\\landscape");
    if (page->MarginMirror()) ok = ok && Raw("\\margmirror");
    const int32_t printMode =
        Document->PrintParameter()
            ? static_cast<int32_t>(Document->PrintParameter()->PrintHeaderFooter)
            : 0;
    ok = ok && Word("\\lxoprheadfoot", printMode) && Word("\\paperw", page->PageWidth()) &&
         Word("\\paperh", page->PageHeight()) && Word("\\margl", page->LeftMargin()) &&
         Word("\\margr", page->RightMargin()) && Word("\\margt", page->TopMargin()) &&
         Word("\\margb", page->BottomMargin()) && Word("\\headery", page->MarginHeader()) &&
         Word("\\footery", page->MarginFooter());
    const uint8_t frame = page->PageFrame;
    // Bit 0 switches the page frame on; without it the other bits are ignored. Bits 1 to 6 choose
    // entries of kSides in order: 0x0D has bits 0, 2 and 3 set and writes "\pgbrdrfoot" and the
    // top border.
    if (frame & 1) {
        static const char* const kSides[] = {"\\pgbrdrhead",
                                             "\\pgbrdrfoot",
                                             "\\pgbrdrt\\brdrw10\\brsp480",
                                             "\\pgbrdrb\\brdrw10\\brsp480",
                                             "\\pgbrdrl\\brdrw10\\brsp480",
                                             "\\pgbrdrr\\brdrw10\\brsp480"};
        for (int32_t bit = 1; bit <= 6; ++bit)
            if (frame & (1u << bit)) ok = ok && Raw(kSides[bit - 1]);
        ok = ok && Raw("\\pgbrdropt32");
    }
    return ok;
}

bool TLXORTFWriter::WriteHeadFootLayout() {
    using R = TLXOPagePropertyRange;
    // RTF has no slots for "last page" or "neither first nor last page". When the section has such
    // blocks they take over the places of the odd and even page ranges, and "\lxospecialhf" tells
    // the reader of the swap. Ordinary odd and even blocks are then not looked for.
    FSpecialPages = HeaderOrFooterExists(R::lxoraOnLastPage, FSection) ||
                    HeaderOrFooterExists(R::lxoraNotOnFirstAndLastPages, FSection);
    FOddRange = FSpecialPages ? R::lxoraOnLastPage : R::lxoraOnOddPages;
    FEvenRange = FSpecialPages ? R::lxoraNotOnFirstAndLastPages : R::lxoraOnEvenPages;
    FTitlePage = HeaderOrFooterExists(R::lxoraOnFirstPage, FSection) ||
                 HeaderOrFooterExists(R::lxoraNotOnFirstPage, FSection);
    // The special ranges force "\facingp" even if just one of them is present, because without it
    // a reader would ignore the separate left and right page blocks that carry them.
    FFacingPages = FSpecialPages || HeaderOrFooterExists(FOddRange, FSection) ||
                   HeaderOrFooterExists(FEvenRange, FSection);
    bool ok = Raw("\\endnhere\\sectdefaultcl");
    if (FSpecialPages) ok = ok && Raw("\\lxospecialhf");
    if (FTitlePage) ok = ok && Raw("\\titlepg");
    if (FFacingPages) ok = ok && Raw("\\facingp");
    return ok;
}

// Makes three passes over the variables: information items, other text properties, then binary
// data. The name test divides the text items between the first two groups. Each pass opens its
// group at the first item that qualifies, so a document without such items gets no empty group.
bool TLXORTFWriter::WriteVariables() {
    TLXORTFExtraDataCollection* vars = Document->RTFVariables();
    if (!vars) return true;
    bool ok = true;
    auto saved = [](TLXORTFExtraDataItem* item) {
        return item->Options.Contains(TLXORTFExtraDataOption::lxoxSaveToRTF);
    };
    // Information items.
    bool open = false;
    for (int32_t i = 0; i < vars->Count() && ok; ++i) {
        TLXORTFExtraDataItem* item = vars->GetItem(i);
        // A variable named "Generator" is left out, as WriteHeader writes a generator group of its
        // own.
        if (!saved(item) || item->Kind != TLXORTFExtraDataKind::lxoxkText || item->Text.empty() ||
            !TLXORTFExtraDataCollection::IsInfoName(*item) ||
            platform::SameText(item->Name, "Generator"))
            continue;
        if (!open) ok = Raw("{\\info");
        open = true;
        ok = ok && Raw("{\\*\\" + platform::LowerCase(item->Name) + " ") &&
             WriteEscaped(item->Text) && Raw(std::string("}") + kCRLF);
    }
    if (open) ok = ok && Raw("}");
    // User properties.
    open = false;
    for (int32_t i = 0; i < vars->Count() && ok; ++i) {
        TLXORTFExtraDataItem* item = vars->GetItem(i);
        if (!saved(item) || item->Kind != TLXORTFExtraDataKind::lxoxkText || item->Text.empty() ||
            TLXORTFExtraDataCollection::IsInfoName(*item))
            continue;
        if (!open) ok = Raw("{\\*\\userprops ");
        open = true;
        static const char* const kTypes[] = {"30", "30", "3", "11", "64"};
        // The subtype picks the type number and values beyond the table use its last entry:
        // subtype 2 gives "3", subtype 7 gives "64".
        const size_t type = std::min<size_t>(static_cast<size_t>(item->SubType), 4);
        ok = ok && Raw("{\\propname ") && WriteEscaped(platform::LowerCase(item->Name)) &&
             Raw(std::string("}\\proptype") + kTypes[type] + "{\\staticval ") &&
             WriteEscaped(item->Text) && Raw(std::string("}") + kCRLF);
    }
    if (open) ok = ok && Raw("}");
    // Binary properties.
    open = false;
    for (int32_t i = 0; i < vars->Count() && ok; ++i) {
        TLXORTFExtraDataItem* item = vars->GetItem(i);
        if (!saved(item) || item->Kind != TLXORTFExtraDataKind::lxoxkBinary) continue;
        if (!open) ok = Raw("{\\*\\lxobininfo");
        open = true;
        static const char* const kTypes[] = {"30", "30", "3", "11", "64"};
        const size_t type = std::min<size_t>(static_cast<size_t>(item->SubType), 4);
        ok = ok && Raw("{\\lxobinname ") && WriteEscaped(platform::LowerCase(item->Name)) &&
             Raw(std::string("}\\proptype") + kTypes[type] + "{\\lxobindata ") &&
             WriteHex(item->GetData(), 0) && Raw(std::string("}") + kCRLF);
    }
    if (open) ok = ok && Raw("}");
    return ok;
}

// Writes the content of one "\listlevel" group; the caller supplies the braces. The level counts
// from 1, while the placeholder in the level text counts from 0.
bool TLXORTFWriter::WriteListLevel(TLXORTFNumberingStyle* style, int32_t level) {
    TLXOTextStyle* text = style->TextStyle();
    bool ok = Word("\\listlevel\\leveljc0\\levelfollow0\\levelstartat1\\levelspace0\\levelindent",
                   style->Indent());
    // The top bit is masked off before the kind is compared. Kinds without a case below keep 23,
    // the bullet.
    const uint8_t kind = static_cast<uint8_t>(style->Style()) & 0x7F;
    int32_t nfc = 23;
    switch (static_cast<TLXONumberStyle>(kind)) {
        case TLXONumberStyle::lxo_1:
            nfc = 0;
            break;
        case TLXONumberStyle::lxo_lg_i:
            nfc = 1;
            break;
        case TLXONumberStyle::lxo_i:
            nfc = 2;
            break;
        case TLXONumberStyle::lxo_lg_a:
            nfc = 3;
            break;
        case TLXONumberStyle::lxo_a:
            nfc = 4;
            break;
        default:
            break;
    }
    ok = ok && Word("\\levelnfc", nfc);
    if (style->IndentFirst() != 0 || style->IndentLeft() != 0)
        ok = ok && Word("\\fi", style->IndentFirst()) && Word("\\li", style->IndentLeft());
    int32_t value = 0;
    // "\levelstartat1" has already gone out with the fixed words above; a start value in the style
    // is written after it and, as the later word, replaces it.
    if (text->FindAttr(AttrCode::Number_STARTAT, value) && value > 0)
        ok = ok && Word("\\levelstartat", value);
    std::u16string levelText;
    if (text->GetAttrString(AttrCode::NumberTEXT, levelText) && !levelText.empty()) {
        // The level text starts with its length as a hex byte. Characters below 10 in it are level
        // placeholders, and "\levelnumbers" lists their positions counted from 1: placeholder 0, a
        // full stop, then placeholder 1 has length 03 and positions 01 and 03.
        ok = ok && Raw("{\\leveltext\\'" + Hex2(static_cast<int32_t>(levelText.size()))) &&
             WriteWideString(levelText) && Raw(";}{\\levelnumbers ");
        for (size_t i = 0; i < levelText.size() && ok; ++i)
            if (levelText[i] < 10) ok = Raw("\\'" + Hex2(static_cast<int32_t>(i) + 1));
        ok = ok && Raw(";}");
    } else if (nfc == 23 && style->TextB().empty() && style->TextA().empty()) {
        // A bullet: the level text is the bullet itself; a level number in
        // its place would show as whatever character that number is.
        ok = ok && Raw("{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}");
    } else {
        // Without a stored level text one is built from the text before, a single placeholder and
        // the text after. "(" and ")" at level 2 give length 03, "(", "\'01", ")" and the
        // placeholder position 02.
        const std::string before = style->TextB();
        const std::string after = style->TextA();
        ok =
            ok &&
            Raw("{\\leveltext\\'" + Hex2(static_cast<int32_t>(before.size() + after.size() + 1))) &&
            WriteEscaped(before) && Raw("\\'" + Hex2(level - 1)) && WriteEscaped(after) &&
            Raw(";}{\\levelnumbers\\'" + Hex2(static_cast<int32_t>(before.size()) + 1) + ";}");
    }
    if (!style->Font().empty())
        ok = ok &&
             Word("\\f", FindFontNumber(style->Font(), text->GetAttr(AttrCode::CharCharset, 1)));
    // "\fs" counts half points, so a size of 12 is written as "\fs24". A size of 0 means the style
    // sets none.
    if (style->Size() != 0) ok = ok && Word("\\fs", 2 * style->Size());
    // List numbers take their colours through the colour table like every
    // other colour word.
    if (text->FindAttr(AttrCode::CharColor, value)) ok = ok && Word("\\cf", ColorNumber(value));
    if (text->FindAttr(AttrCode::CharBGColor, value)) ok = ok && Word("\\cb", ColorNumber(value));
    if (style->UsePrev()) ok = ok && Raw("\\levelprev1");
    return ok;
}

// Gives out the list ids and stores them in the styles. Outline groups come first, in order of
// first use, then the simple lists; two groups and one simple list get 1, 2 and 3. One override
// per list follows, with "\ls" equal to the list id, so FLastListID is also the highest usable
// "\ls" number.
bool TLXORTFWriter::WriteListTables() {
    TLXORTFNumberStyleCollection* numbers = RTFProps->NumberStyles();
    if (!numbers || (FSimpleLists <= 0 && FOutlineGroups.empty())) return true;
    bool ok = Raw("{\\*\\listtable");
    int32_t id = 1;
    for (int32_t group : FOutlineGroups) {
        // Collecting the group has to come before the level loop, because GetLevelStyle is asked
        // by level alone. A group that yields no levels is skipped without using up an id.
        if (numbers->CollectOutlineGroup(group) <= 0) continue;
        ok = ok && Word("{\\list\\listtemplateid", id) && Raw(kCRLF);
        for (int32_t level = 1; level <= kMaxListLevels && ok; ++level) {
            TLXORTFNumberingStyle* style = numbers->GetLevelStyle(level);
            if (!style) continue;
            style->ListID = id;
            ok = Raw("{") && WriteListLevel(style, level) && Raw(std::string("}") + kCRLF);
        }
        ok = ok && Word("\\listid", id) && Raw("}");
        ++id;
    }
    if (FSimpleLists > 0)
        for (int32_t i = 0; i < numbers->Count() && ok; ++i) {
            auto* style = static_cast<TLXORTFNumberingStyle*>(numbers->ElementAt(i));
            if (!style->Used() || style->Group != 0) continue;
            style->ListID = id;
            ok = Word("{\\list\\listtemplateid", id) && Raw("\\listsimple{") &&
                 WriteListLevel(style, 1) && Word("}\\listid", id) && Raw("}");
            ++id;
        }
    FLastListID = id - 1;
    ok = ok && Raw("}{\\*\\listoverridetable");
    for (int32_t n = 1; n <= FLastListID && ok; ++n)
        ok = Word("{\\listoverride\\listid", n) && Word("\\listoverridecount0\\ls", n) && Raw("}");
    return ok && Raw("}");
}

bool TLXORTFWriter::WriteStyleEntry(TLXORTFStyleElement* style, int32_t number) {
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    TLXOTextStyle* text = style->TextStyle();
    bool ok = Raw(kCRLF) && Word("{\\s", number);
    // Keeps "\pard" out of the entry. This flag is not put back here; WriteStyleSheet sets it
    // again once all entries are done.
    FForcePard = false;
    Cur().Clear();
    ok = ok && WriteParagraphProps(text, false, false, false) &&
         WriteShading(text, false, false, false);
    int32_t value = 0;
    if (text->FindAttr(AttrCode::ParIsOutline, value)) ok = ok && Word("\\toc", value);
    TLXOCharAttrEntry current;
    TLXOCharAttrEntry previous;
    // The style's character attributes are written against an empty previous entry, so nothing is
    // carried over from the style before. FForcePlain is off during the call for the same reason
    // as the paragraph flag, and is restored afterwards.
    text->GetCharAttrs(current, false, true);
    const bool plain = FForcePlain;
    FForcePlain = false;
    FStyleSelected = false;
    int32_t font = -1;
    if (current.Has(AttrCode::CharFont)) {
        const int32_t charset =
            current.Has(AttrCode::CharCharset) ? current.Slot(AttrCode::CharCharset) : 1;
        font = FindFontNumber(RTFProps->GetFontName(current.Slot(AttrCode::CharFont)), charset);
    }
    ok = ok && WriteCharAttrs(nullptr, current, previous, font);
    FForcePlain = plain;
    if (style->IsDefault()) ok = ok && Raw("\\sdefault1");
    // A base style without a number, or no base at all, gives 0 and the word is left out, so the
    // entry never points to a style missing from the sheet. The next style is handled the same
    // way.
    if (const int32_t base = StyleNumber(sheet->FindByID(text->StyleID())); base > 0)
        ok = ok && Word("\\sbasedon", base);
    const std::string next = style->NextStyleName();
    if (!next.empty())
        if (const int32_t n = StyleNumber(sheet->FindByName(next)); n > 0)
            ok = ok && Word("\\snext", n);
    return ok && Raw(" ") && WriteEscaped(style->Name()) && Raw(";}");
}

bool TLXORTFWriter::WriteStyleSheet() {
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    if (!sheet || sheet->Count() == 0) return true;
    const bool any =
        std::any_of(FStyleNumbers.begin(), FStyleNumbers.end(), [](int32_t n) { return n > 0; });
    // With the option for all named styles the group is written even when it ends up empty;
    // otherwise at least one style must have a number.
    if (!Has(RTFSave::AllNamedStyles) && !any) return true;
    bool ok = Raw("{\\stylesheet");
    // FStyleNumbers is indexed by position in the sheet, so no style may be added between
    // PrepareWrite and this loop.
    for (int32_t i = 0; i < sheet->Count() && ok; ++i)
        if (const int32_t n = FStyleNumbers[static_cast<size_t>(i)]; n > 0)
            ok = WriteStyleEntry(sheet->ElementAt(i), n);
    // The entries have changed the writer's idea of the current formatting, so the first body
    // paragraph has to start with a full reset.
    FForcePard = FForcePlain = true;
    return ok && Raw(std::string("}") + kCRLF);
}

// Expects PrepareWrite to have run. The order of the steps matters: fonts and colours come before
// lists and styles, which refer to them by number, and FColorMap has no valid numbers until the
// colour table is out. The last step opens the body group, which WriteFooter or WriteSectionBreak
// closes.
bool TLXORTFWriter::WriteHeader() {
    // Reset of the body's remembered state.
    for (TParBank& bank : FBanks) bank.Clear();
    FCharRecords[0] = FCharRecords[1] = TLXOCharAttrEntry();
    FPrevHasFont = false;
    FForcePard = FForcePlain = true;
    FStyleSelected = FStyleWritten = FRightToLeft = FNoWrap = FLineMultiple = false;
    FOpenMergeFields = FOpenHyperlinks = 0;
    FFieldPars.clear();
    FLinkPars.clear();
    FDepth = 0;
    FLastStyle = -1;
    FLastToc = 0;
    FLastAttr = -1;
    FLastLineSpacing = 0;
    FElementNamed = false;
    // 1.
    FDefaultSize = kDefaultFontSize;
    if (TLXOOwnedCharAttrInterface* defaults = Document->DefaultAttributes()) {
        int32_t size = 0;
        if (defaults->GetAttr(AttrCode::CharFontSize, size) && size > 0) FDefaultSize = size;
    }
    // Looked up before CollectColors, which marks white for holders with a foreground colour and
    // takes the size of its flag array from the palette.
    FWhite = RTFProps->GetColorNrRGB(255, 255, 255);
    CollectColors();
    FColorMap.assign(static_cast<size_t>(RTFProps->PaletteSize()), -1);
    bool ok = true;
    // 2.
    const bool envelope = !Has(RTFSave::NoEnvelope) && !Options.NoStartTags;
    if (envelope) {
        ok = Raw("{\\rtf1\\ansi\\deff0");
        if (!Has(RTFSave::NoCodePage)) ok = ok && Word("\\uc1\\ansicpg", CodePage);
        ok = ok && Word("\\deftab", Document->Header()->DefaultTabstop());
    }
    // 3.
    if (!Has(RTFSave::NoFontTable)) {
        ok = ok && Raw("{\\fonttbl");
        for (size_t i = 0; i < FFonts.size() && ok; ++i)
            ok = WriteFontEntry(FFonts[i].FontName, FFonts[i].Charset, static_cast<int32_t>(i));
        ok = ok && Raw("}");
    }
    // 4.
    const int32_t used = static_cast<int32_t>(std::count(FColorUsed.begin(), FColorUsed.end(), 1));
    if (used > 0 && !Has(RTFSave::NoColorTable)) {
        ok = ok && Raw("{\\colortbl");
        // Unused palette entries are skipped and the rest are numbered from 0 in palette order: if
        // indexes 2 and 5 are used, they become colours 0 and 1.
        int32_t number = 0;
        for (size_t i = 0; i < FColorUsed.size() && ok; ++i) {
            if (!FColorUsed[i]) continue;
            ok = WriteColorEntry(RTFProps->GetColor(static_cast<int32_t>(i)));
            FColorMap[i] = number++;
        }
        ok = ok && Raw("}");
    }
    // 5.
    if (!Options.NoPageInfo && !Has(RTFSave::NoPageSetup)) ok = ok && WritePageSetup();
    // 6.
    if (!Options.OnlyBody && !Has(RTFSave::NoHeaders)) ok = ok && WriteHeadFootLayout();
    // 7.
    if (!RTFGeneratorText().empty())
        ok = ok && Raw("{\\*\\generator ") && WriteEscaped(RTFGeneratorText()) && Raw(";}");
    // 8.
    if (!Options.NoVariables && !Has(RTFSave::NoVariables)) ok = ok && WriteVariables();
    // 9.
    if (!Options.NoNumStyles && !NoNumberProps && !Has(RTFSave::NoListNumbering) &&
        !Has(RTFSave::OldNumbering))
        ok = ok && WriteListTables();
    // 10.
    if (!Options.NoStyles && !NoStyles && !Has(RTFSave::NoStyles)) ok = ok && WriteStyleSheet();
    // 11.
    ok = ok && Raw("{");
    DelimiterPending = false;
    return ok;
}

// The calls stand before "&& ok" so that the closing braces are attempted even after an earlier
// failure, while the failure is still returned. The last brace depends on the same two options as
// the envelope in WriteHeader; both tests must change together or the groups no longer balance.
bool TLXORTFWriter::WriteFooter() {
    bool ok = CloseOpenFields();
    if (FList.PnOpen) ok = Raw("}") && ok;
    FList.PnOpen = false;
    ok = Raw("}") && ok;
    if (!Has(RTFSave::NoEnvelope) && !Options.NoStartTags) ok = Raw("}") && ok;
    DelimiterPending = false;
    // The font tables belong to a single run; PrepareWrite has to fill them again before the next
    // one.
    FFontMap.clear();
    FFonts.clear();
    return ok;
}

// Ends the current section inside the body group, closes that group, writes the properties of the
// section that par starts, and opens a new body group. The brace count is the same before and
// after, so WriteFooter still finds one body group to close.
bool TLXORTFWriter::WriteSectionBreak(TParagraph* par, bool pageBreak) {
    bool ok = Raw("\\sect");
    if (FList.PnOpen) ok = ok && Raw("}");
    FList.PnOpen = false;
    ok = ok && Raw("}\\sectd\\ltrsect") && Raw(pageBreak ? "\\sbkpage" : "\\sbknone");
    if (Document->HasFormatOption(TLXOFormatOptionEx::lxofSectionsRestartFootnoteNumbers))
        ok = ok && Raw("\\sftnrestart");
    const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(par->SectionID));
    if (TLXORTFSectionProps* section = id > 0 ? Document->GetSectionProps(id) : nullptr) {
        // "\sectd" has just reset the section to defaults, so just the settings that the selection
        // bits mark as the section's own are written. A section id of 0 has no such properties.
        const uint8_t select = section->Select();
        if (par->HasState(kParRestartPageNumbers) || (select & kSelectResetPageNumber))
            ok = ok && Raw("\\pgnrestart");
        if (select & kSelectPageSize) {
            if (section->Landscape()) ok = ok && Raw("\\lndscpsxn");
            ok = ok && Word("\\pgwsxn", section->PageWidth()) &&
                 Word("\\pghsxn", section->PageHeight());
        }
        if (select & kSelectResetOutline) ok = ok && Raw("\\lxoresoutl1");
        if (select & kSelectMargins)
            ok = ok && Word("\\marglsxn", section->LeftMargin()) &&
                 Word("\\margrsxn", section->RightMargin()) &&
                 Word("\\margtsxn", section->TopMargin()) &&
                 Word("\\margbsxn", section->BottomMargin()) &&
                 Word("\\headery", section->MarginHeader()) &&
                 Word("\\footery", section->MarginFooter());
        if (select & kSelectNewHeaders) ok = ok && Raw("\\sectionpg");
    }
    // A first-page block of the section is in use only with a title page;
    // without "\titlepg" every reader would drop it.
    if (id > 0 && HeaderOrFooterExists(TLXOPagePropertyRange::lxoraOnFirstPage, id)) {
        ok = ok && Raw("\\titlepg");
    }
    ok = ok && Raw("\\sectdefaultcl{");
    const int32_t depth = FDepth;
    // Writing the section's blocks reuses the writer's members for block, range, position and
    // depth. They are saved here and put back afterwards; without that the caller's walk through
    // the body would go on from the wrong place.
    FDepth = 0;
    TLXORTFDataBlock* block = Block;
    TParagraph* startPar = StartPar;
    TParagraph* endPar = EndPar;
    const int32_t startPos = StartPos, endPos = EndPos;
    const int32_t attr = CurrentAttr;
    TParagraph* currentPar = CurrentPar;
    WriteBlock(id);
    Block = block;
    StartPar = startPar;
    EndPar = endPar;
    StartPos = startPos;
    EndPos = endPos;
    CurrentAttr = attr;
    CurrentPar = currentPar;
    FDepth = depth;
    // After the new group and the blocks just written the remembered formatting no longer applies,
    // so the next paragraph must write its properties in full.
    FForcePard = FForcePlain = true;
    DelimiterPending = true;
    return ok;
}

}  // namespace richtext
