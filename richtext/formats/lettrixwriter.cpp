// The native page format's writer: the header (marker, page setup, default
// font, sections, variables, numbering styles, style sheet), blocks as
// elements, paragraphs with their character sets, and text objects.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/system/sysutils.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/tagparser.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/attrtext.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/numbering.h"
#include "richtext/model/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

constexpr const char* kCRLF = "\r\n";
constexpr const char* kDefaultFontName = "Arial";
constexpr int32_t kDefaultFontSize = 1100;  // points times 100
constexpr int32_t kProtectedStyleBit = 13;  // afsProtected

}  // namespace

// The paragraph tags by paragraph type, and the block kind and range names.
const char* const kLettrixParTags[16] = {"div",    "p",    "li",     "code",   "tag",    "com",
                                         "table",  "tr",   "alevel", "blevel", "clevel", "group",
                                         "header", "data", "footer", "ol"};
// Indexed by the numeric value of the block's kind in WriteElementStart, so the order must follow
// the enum.
const char* const kLettrixKindNames[7] = {"Body",       "Header",  "Footer",       "Unused",
                                          "LoadedBody", "Deleted", "OwnerSelected"};
// Indexed by the numeric value of the block's range. WriteElementStart writes "Ignored" for a
// value past the end of this table.
const char* const kLettrixRangeNames[10] = {"OnAllPages",    "OnOddPages", "OnEvenPages",
                                            "OnFirstPage",   "OnLastPage", "NotOnFirstAndLastPages",
                                            "NotOnLastPage", "Named",      "Ignored",
                                            "NotOnFirstPage"};
// Mode bit n of a paragraph element stands for paragraph state bit
// kLettrixModeStates[n].
const int32_t kLettrixModeStates[13] = {11,
                                        kParHMergeCont,
                                        kParVMergeCont,
                                        kParHeaderRow,
                                        kParFooterRow,
                                        19,
                                        kParPageBreak,
                                        kParRestartPageNumbers,
                                        9,
                                        kParHiddenRow,
                                        kParRightToLeft,
                                        3,
                                        kParHidden};

// FSetAttrs is one scratch view on the document's character attributes. DefineCharAttrSet points
// it at a different attribute index for each new set, so nothing may rely on its contents between
// calls.
TLETTRIXWriter::TLETTRIXWriter(TLXORTFDataCollection* document)
    : TLXOCustomTextWriter(document),
      FSetAttrs(std::make_unique<TLXOStoredCharAttrInterface>(document)) {
    ContainersAsParagraphs = true;
}

TLETTRIXWriter::~TLETTRIXWriter() = default;

// The class record is built on the first call, and later calls return the same object, so the
// reference stays valid. It ties the two format names to a factory that makes a writer for a given
// document.
const TLettrixReaderWriterClass& TLETTRIXWriter::Class() {
    static const TLettrixReaderWriterClass kClass(
        "TLETTRIXWriter", nullptr,
        platform::MakeFactory<TLETTRIXWriter, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"LETTRIX", "LRX"});
    return kClass;
}

// Each word is searched with its leading dash and trailing comma, so a longer word that merely
// begins the same way does not match. The flags are only switched on here: a word missing from a
// later string does not clear one set earlier.
void TLETTRIXWriter::SetOptions(const std::string& optionString) {
    const std::string text = OptionText(optionString);
    if (text.find("-abbreviated,") != std::string::npos) Abbreviated = true;
    if (text.find("-nosectiondata,") != std::string::npos) NoSectionData = true;
    if (text.find("-allnumberstyles,") != std::string::npos) AllNumberStyles = true;
    TLXOCustomTextWriter::SetOptions(optionString);
}

// Styles, character sets and object pairs each get numbers counted up from 1 within one output,
// and the elements refer to each other by these numbers. All tables and counters are therefore
// reset together; a leftover entry would make a later write refer to a definition that its own
// output does not contain.
void TLETTRIXWriter::PrepareWrite() {
    FStyleNumbers.clear();
    FStyleCount = 0;
    FSets.clear();
    FSetCount = 0;
    FOpenPairs.clear();
    FPairNumbers.clear();
    FPairCount = 0;
    FElementPairs.clear();
}

// Asked wherever a style could be defined or referred to: header, paragraphs, character sets and
// text objects. Going through one test keeps base= numbers from appearing in output that has no
// pstyle elements.
bool TLETTRIXWriter::StylesWritten() const {
    return !Options.NoStyles && !Options.BaseText && !NoStyles;
}

// Empty text writes no attribute at all and counts as success. The value ends at "]]", which is
// why the text goes through WriteBracketedText and not straight to WriteEscapedString.
bool TLETTRIXWriter::WriteAttrText(const std::string& text) {
    if (text.empty()) return true;
    return WriteString(Abbreviated ? " wsty=[[" : " lxosty=[[") && WriteBracketedText(text) &&
           WriteString("]]");
}

// Text that would not read back between the double brackets has every square bracket replaced by a
// character reference, with the pieces between them escaped as usual. For example "a]b" goes out
// as "a", "&#93;", "b".
bool TLETTRIXWriter::WriteBracketedText(const std::string& text) {
    if (BracketedValueReadsBack(text)) return WriteEscapedString(text);
    size_t from = 0;
    while (true) {
        const size_t at = text.find_first_of("[]", from);
        // When no bracket is left, at is npos and the count is larger than the rest of the string,
        // so substr returns everything from the current position. The final piece is written
        // before the loop ends.
        if (!WriteEscapedString(text.substr(from, at - from))) return false;
        if (at == std::string::npos) return true;
        if (!WriteString(text[at] == '[' ? "&#91;" : "&#93;")) return false;
        from = at + 1;
    }
}

// ---- Header ----

bool TLETTRIXWriter::WriteHeader() {
    bool ok = WriteString("<!Lettrix_Format V=610/>") && WriteString(kCRLF);
    // Page setup is left out when either the writer option or the bit in the option word asks for
    // it. The section formats further down depend on the same flag.
    const bool pageInfo = !Options.NoPageInfo && (OptionWord & kSaveNoPageFormat) == 0;
    if (pageInfo)
        ok = ok && WriteString("<GlobalPageFormat lxocss=\"" + Document->Header()->GetPropsText() +
                               "\"/>");
    if (!Options.NoDefaultFont) {
        // The default font element names a font and a size even when the document's defaults lack
        // them or there are no defaults. GetAttr is called only for its answer; value is not used.
        // With no defaults the text is "CharFont:'Arial';CharFontSize:1100;".
        TLXOOwnedCharAttrInterface* defaults = Document->DefaultAttributes();
        std::string font = defaults ? GetCharAttrText(*defaults, false, false) : std::string();
        int32_t value = 0;
        if (!defaults || !defaults->GetAttr(AttrCode::CharFont, value))
            font += std::string("CharFont:'") + kDefaultFontName + "';";
        if (!defaults || !defaults->GetAttr(AttrCode::CharFontSize, value))
            font += "CharFontSize:" + platform::IntToStr(kDefaultFontSize) + ";";
        ok = ok && WriteString("<StandardFont lxocss=\"" + font + "\"/>");
    }
    if (pageInfo && !NoSectionData) {
        for (int32_t i = 0; i < Document->SectionCount(); ++i) {
            TLXORTFSectionProps* section = Document->GetSectionProperty(i);
            ok = ok && WriteString(kCRLF) &&
                 WriteStringInt("<SectionPageFormat id=", section->SectionID()) &&
                 WriteString(" lxocss=\"" + section->GetPropsText() + "\"/>");
        }
    }
    // The definitions come ahead of the blocks, so that paragraphs can refer to them by number.
    // Under BaseText neither numbering styles nor the style sheet are written.
    ok = ok && WriteVariables();
    if (!Options.NoNumStyles && !Options.BaseText) ok = ok && WriteNumberStyles();
    if (StylesWritten()) ok = ok && WriteStyleSheet();
    return ok;
}

// Suppressed, missing or empty variables write nothing, not even an empty element. Otherwise each
// item becomes one variable element, either with its bytes as base64 or with its text as an
// escaped attribute.
bool TLETTRIXWriter::WriteVariables() {
    TLXORTFExtraDataCollection* vars = Document->RTFVariables();
    if (Options.NoVariables || (OptionWord & kSaveNoVariables) != 0 || !vars || vars->Count() == 0)
        return true;
    bool ok = WriteString(kCRLF) && WriteString("<variables>");
    for (int32_t i = 0; i < vars->Count() && ok; ++i) {
        TLXORTFExtraDataItem* item = vars->GetItem(i);
        ok = WriteString(kCRLF) && WriteString("<variable name=\"" + item->Name + "\"");
        if (item->Kind == TLXORTFExtraDataKind::lxoxkBinary) {
            // The bytes sit inside a markup comment. The base64 alphabet has no dash, so the data
            // cannot form the "-->" that ends the comment.
            ok = ok && WriteString(" data=\"binary\">") && WriteString(kCRLF) &&
                 WriteString("<!--") && WriteExactBase64(item->GetData()) &&
                 WriteString("--></variable>");
        } else {
            ok = ok && WriteString(" data=\"ansi\" text=\"") && WriteEscapedString(item->Text) &&
                 WriteString("\"/>");
        }
    }
    return ok && WriteString("</variables>");
}

// Splits the data into a part whose length divides by three, which goes through WriteBase64, and a
// tail of at most two bytes encoded here without "=" padding. Five bytes give whole = 3 and a tail
// of two bytes, written as three characters. Data of length zero ends at the whole == size test.
bool TLETTRIXWriter::WriteExactBase64(platform::TMemoryStream& data) {
    const int64_t size = data.Size();
    const int64_t whole = size - size % 3;
    platform::TMemoryStream head;
    if (whole > 0) head.WriteBuffer(data.Memory(), static_cast<int32_t>(whole));
    if (!WriteBase64(head)) return false;
    if (whole == size) return true;
    // The last one or two bytes as two or three characters, so that the
    // data reads back at its length.
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const uint8_t* tail = data.Memory() + whole;
    // The tail bytes are placed at the top of a 24-bit group, as in ordinary base64, with the
    // absent bytes as zero. tail[1] is read only when there are two tail bytes.
    const uint32_t bits = (static_cast<uint32_t>(tail[0]) << 16) |
                          (size - whole > 1 ? static_cast<uint32_t>(tail[1]) << 8 : 0);
    std::string chars;
    // Writes one character more than there are tail bytes, taking six bits at a time from shifts
    // 18, 12 and 6. A single byte therefore gives two characters and two bytes give three.
    for (int64_t i = 0; i <= size - whole; ++i) chars += kAlphabet[(bits >> (18 - 6 * i)) & 0x3F];
    return WriteString(chars);
}

// Writes the numbering styles that are in use, those locked to be saved always, or all of them
// with AllNumberStyles. Without a numbering collection the element is still written, but empty.
bool TLETTRIXWriter::WriteNumberStyles() {
    TLXORTFNumberStyleCollection* numbering = RTFProps->NumberStyles();
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    bool ok = WriteString(kCRLF) && WriteString("<numberstyles>");
    if (!numbering) return ok && WriteString("</numberstyles>");
    // The numbering styles that styles and paragraphs refer to.
    std::vector<int32_t> used;
    // An id of 0 means that the holder refers to no numbering style. Duplicates may be collected,
    // since the list is only searched.
    auto note = [&](const TLXOTextStyle* holder) {
        const int32_t id = holder->GetAttr(AttrCode::NumberStyle, 0);
        if (id != 0) used.push_back(id);
    };
    // References come from the style sheet as well as from the paragraphs of every block, so a
    // numbering style used only through a style is kept too. With AllNumberStyles the walk is
    // skipped, as the list would not be consulted.
    if (!AllNumberStyles) {
        for (int32_t i = 0; sheet && i < sheet->Count(); ++i)
            note(sheet->ElementAt(i)->TextStyle());
        for (int32_t b = 0; b < Document->Count(); ++b)
            for (TParagraph* p = Document->Blocks(b)->FirstPar; p; p = p->NextPar()) note(p);
        // The binary_search below needs the ids in ascending order.
        std::sort(used.begin(), used.end());
    }
    for (int32_t i = 0; i < numbering->Count() && ok; ++i) {
        TLXORTFStyleElement* style = numbering->ElementAt(i);
        const bool wanted =
            AllNumberStyles ||
            style->Locked().Contains(TLXORTFStyleElementLockOption::lxoAlwaysSaveInLRX) ||
            std::binary_search(used.begin(), used.end(), style->ID());
        if (!wanted) continue;
        ok = WriteStringInt("<nstyle id=", style->ID());
        if (style->Group != 0) ok = ok && WriteStringInt(" group=", style->Group);
        if (style->LevelInGroup != 0) ok = ok && WriteStringInt(" level=", style->LevelInGroup);
        if (!style->Name().empty())
            ok = ok && WriteString(" name=\"") && WriteEscapedString(style->Name()) &&
                 WriteString("\"");
        // Numbering styles are written under the lxosty name whatever Abbreviated says, and
        // WriteAttrString accordingly gets false where WriteStyle passes Abbreviated.
        ok = ok && WriteString(" lxosty=[[") &&
             WriteBracketedText(
                 style->TextStyle()->WriteAttrString(false, true, false, false, true)) &&
             WriteString("]]/>") && WriteString(kCRLF);
    }
    return ok && WriteString("</numberstyles>");
}

bool TLETTRIXWriter::WriteStyleSheet() {
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    bool ok = WriteString(kCRLF) && WriteString("<stylesheet>");
    // Numbering starts again at 1, so this has to run before any paragraph, character set or text
    // object has a style written; otherwise numbers already in the output would be given out
    // twice.
    FStyleNumbers.clear();
    FStyleCount = 0;
    // WriteStyle returns a number and not a result, so a failed write shows up through Failed,
    // which is tested below. A style already written as the parent of an earlier one is not
    // repeated.
    for (int32_t i = 0; sheet && i < sheet->Count(); ++i) WriteStyle(sheet->ElementAt(i));
    return ok && !Failed && WriteString("</stylesheet>");
}

// Writes a style once, after its parent, and returns its number; later calls return the stored
// number without output. If A, first in the sheet, is based on B, A takes 1 and B takes 2, then B
// is written as nr=2 and after it A as nr=1 base=2. Since it puts an element into the output, call
// it before opening the tag that refers to the style.
int32_t TLETTRIXWriter::WriteStyle(TLXORTFStyleElement* style) {
    // Lets callers pass on the result of a failed lookup. They take 0 as "no style" and write no
    // base attribute.
    if (!style) return 0;
    if (auto it = FStyleNumbers.find(style); it != FStyleNumbers.end()) return it->second;
    // Numbered before its parent is written, so that a circular chain ends.
    const int32_t number = ++FStyleCount;
    FStyleNumbers[style] = number;
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    const int32_t parentID = style->TextStyle()->StyleID();
    TLXORTFStyleElement* parent = parentID > 0 && sheet ? sheet->FindByID(parentID) : nullptr;
    // An unknown parent, or a style that names itself as parent, gives base 0 and is written
    // without a base attribute.
    const int32_t base = parent && parent != style ? WriteStyle(parent) : 0;
    bool ok = WriteString("<pstyle");
    if (!style->Name().empty())
        ok =
            ok && WriteString(" name=\"") && WriteEscapedString(style->Name()) && WriteString("\"");
    ok = ok && WriteStringInt(" nr=", number);
    if (base > 0) ok = ok && WriteStringInt(" base=", base);
    if (style->IsDefault()) ok = ok && WriteString(" default=1");
    const std::string next = style->NextStyleName();
    if (!next.empty())
        ok = ok && WriteString(" next=\"") && WriteEscapedString(next) && WriteString("\"");
    ok = ok && WriteString(Abbreviated ? " wsty=[[" : " lxosty=[[") &&
         WriteBracketedText(
             style->TextStyle()->WriteAttrString(true, true, Abbreviated, false, true)) &&
         WriteString("]]/>") && WriteString(kCRLF);
    // The return value is needed for the number, so the failure is remembered in Failed.
    if (!ok) Failed = true;
    return number;
}

// ---- Blocks ----

bool TLETTRIXWriter::WriteElementStart(TLXORTFDataBlock* block) {
    const TLXOPagePropertyKind kind = block->Kind();
    if (kind == TLXOPagePropertyKind::lxoIsFootnote ||
        kind == TLXOPagePropertyKind::lxoIsLoadedBody ||
        kind == TLXOPagePropertyKind::lxoIsDeleted ||
        (kind == TLXOPagePropertyKind::lxoIsOwnerSelected &&
         block->Range == TLXOPagePropertyRange::lxoraNamed) ||
        (Options.OnlyBody && kind != TLXOPagePropertyKind::lxoIsBody))
        return false;
    // Remembers how many object pairs are open as the element begins, so that WriteElementEnd can
    // close just those opened inside it. The mark is pushed only for blocks that are written.
    FElementPairs.push_back(FOpenPairs.size());
    bool ok = WriteString("<element");
    if (block->UsedForSectionID != 0)
        ok = ok && WriteStringInt(" section=", block->UsedForSectionID);
    if (!block->Name.empty())
        ok = ok && WriteString(" name=\"") && WriteEscapedString(block->Name) && WriteString("\"");
    if (block->Readonly) ok = ok && WriteString(" readonly=1");
    const size_t k = static_cast<size_t>(kind);
    const size_t r = static_cast<size_t>(block->Range);
    // The kind is used as an index without a range test, so a new kind needs an entry in
    // kLettrixKindNames. Only the range has a fallback.
    ok = ok &&
         WriteString(std::string(" kind=\"") + kLettrixKindNames[k] + "\" Range=\"" +
                     (r < std::size(kLettrixRangeNames) ? kLettrixRangeNames[r] : "Ignored") +
                     "\">") &&
         WriteString(kCRLF);
    if (!ok) Failed = true;
    return true;
}

// Closes the newest pairs first until keep of them remain. These END elements have no ch
// attribute, because no closing object supplied an anchor character. An entry is removed even if
// its write fails, so the loop always ends, and the two lists stay the same length.
bool TLETTRIXWriter::CloseOpenPairs(size_t keep) {
    bool ok = true;
    while (FOpenPairs.size() > keep) {
        ok = WriteStringInt("<END Tag=", FPairNumbers.back()) && WriteString("/>") && ok;
        FOpenPairs.pop_back();
        FPairNumbers.pop_back();
    }
    return ok;
}

// Takes the mark left by WriteElementStart and closes the pairs above it before the element's end
// tag. With two pairs open at the start and a third opened inside, keep is 2 and only the third is
// closed. Without a mark, all open pairs are closed.
bool TLETTRIXWriter::WriteElementEnd(TLXORTFDataBlock* block) {
    (void)block;
    size_t keep = 0;
    if (!FElementPairs.empty()) {
        keep = std::min(FElementPairs.back(), FOpenPairs.size());
        FElementPairs.pop_back();
    }
    return CloseOpenPairs(keep) && WriteString("</element>") && WriteString(kCRLF);
}

bool TLETTRIXWriter::WriteFooter() {
    bool ok = true;
    for (int32_t number : FPairNumbers)
        ok = WriteStringInt("<END Tag=", number) && WriteString("/>") && ok;
    FOpenPairs.clear();
    FPairNumbers.clear();
    return ok;
}

// ---- Paragraphs ----

std::string TLETTRIXWriter::TagOf(const TParagraph* par) const {
    if (par->HasState(kParCell)) {
        if (OptionWord & kSaveCellsAsParagraphs) return "div";
        return par->HasState(kParHeaderRow) ? "th" : "td";
    }
    const uint8_t type = par->ParType();
    return type < std::size(kLettrixParTags) ? kLettrixParTags[type] : "div";
}

// Works in two stages: first the style and the character set that the tag refers to are defined,
// then the tag itself is written. Both definitions are elements of their own, so running either
// after "<" has been written would place them inside the tag.
bool TLETTRIXWriter::WriteParagraphStart(TParagraph* par, uint8_t parType, TLXOTextStyle* style) {
    (void)style;
    CurrentAttr = -1;
    if (parType >= kParTypeReportGroup && parType <= kParTypeReportFooter) RefreshBandText(par);
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    TLXORTFStyleElement* parStyle =
        par->StyleID() > 0 && sheet ? sheet->FindByID(par->StyleID()) : nullptr;
    const int32_t styleNumber = parStyle && StylesWritten() ? WriteStyle(parStyle) : 0;
    // The end word carries more than the attribute index, so it is masked first. Index 0 stands
    // for no attributes and gives no cs attribute.
    const int32_t endIndex = static_cast<int32_t>(par->ParEndWord() & kAttrWordIndexMask);
    const int32_t endSet = endIndex != 0 ? DefineCharAttrSet(endIndex) : 0;
    bool ok = WriteString("<" + TagOf(par));
    if (endSet > 0) ok = ok && WriteStringInt(" cs=", endSet);
    int32_t mode = 0;
    // Gathers scattered state bits into one number, by position in kLettrixModeStates. A
    // horizontally merged cell (position 1) in a hidden row (position 9) gives 2 + 512, so
    // mode=514. Inserting an entry in the middle of that table would change the meaning of every
    // later bit.
    for (int32_t bit = 0; bit < static_cast<int32_t>(std::size(kLettrixModeStates)); ++bit) {
        const int32_t state = kLettrixModeStates[bit];
        if (state == kParPageBreak && Options.NoPageBreaks) continue;
        if (par->HasState(state)) mode |= 1 << bit;
    }
    if (mode != 0) ok = ok && WriteStringInt(" mode=", mode);
    const uint32_t section = par->SectionID;
    if (par->HasState(kParSectionStart) && section != 0)
        ok = ok && WriteStringInt(" section=", static_cast<int32_t>(section));
    if (!par->GetName().empty())
        ok = ok && WriteString(" name=\"") && WriteEscapedString(par->GetName()) &&
             WriteString("\"");
    // Base text has no style sheet to number into, so the style is given by name as a class;
    // otherwise the paragraph refers to the pstyle number.
    if (Options.BaseText) {
        if (parStyle) ok = ok && WriteString(" class=\"" + parStyle->Name() + "\"");
    } else if (styleNumber > 0) {
        ok = ok && WriteStringInt(" base=", styleNumber);
    }
    ok = ok && WriteAttrText(par->WriteAttrString(false, true, Abbreviated, false, true)) &&
         WriteString(">");
    return ok;
}

// Outline levels a and b and report groups write nothing here, which leaves their tag open.
// WriteContainerEnd writes the same end tag for them.
bool TLETTRIXWriter::WriteParagraphEnd(TParagraph* par, uint8_t parType, bool notLast) {
    (void)notLast;
    if (parType == kParTypeLevelA || parType == kParTypeLevelB || parType == kParTypeReportGroup)
        return true;
    return WriteString("</" + TagOf(par) + ">") && WriteString(kCRLF);
}

bool TLETTRIXWriter::WriteContainerEnd(TParagraph* par) {
    return WriteString("</" + TagOf(par) + ">") && WriteString(kCRLF);
}

// ---- Characters ----

int32_t TLETTRIXWriter::DefineCharAttrSet(int32_t attrIndex) {
    if (auto it = FSets.find(attrIndex); it != FSets.end()) return it->second;
    FSetAttrs->SetCharAttrIndex(static_cast<uint32_t>(attrIndex));
    int32_t styleID = 0;
    int32_t base = 0;
    // The character style is written before the cs element begins, because it may produce pstyle
    // elements. An id that is not in the sheet gives base 0.
    if (FSetAttrs->GetAttr(AttrCode::CharStyleSheet, styleID) && styleID > 0 && StylesWritten()) {
        TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
        base = sheet ? WriteStyle(sheet->FindByID(styleID)) : 0;
    }
    if (Options.NoAfsProtected) FSetAttrs->RemoveStyle(kProtectedStyleBit);
    const int32_t number = ++FSetCount;
    FSets[attrIndex] = number;
    bool ok = WriteStringInt("<cs nr=", number);
    if (base > 0) ok = ok && WriteStringInt(" base=", base);
    ok = ok && WriteAttrText(GetCharAttrTextShort(*FSetAttrs, Abbreviated)) && WriteString("/>");
    if (!ok) Failed = true;
    return number;
}

// For an index not seen before, the definition lands directly in front of the reference, for
// example a cs element with nr=3 and then the c element with nr=3.
bool TLETTRIXWriter::SetCharAttr(int32_t attrIndex) {
    const int32_t set = DefineCharAttrSet(attrIndex);
    return WriteStringInt("<c nr=", set) && WriteString("/>");
}

bool TLETTRIXWriter::WriteSoftHyphen() {
    return WriteString("<hy/>");
}

bool TLETTRIXWriter::WriteChar(char16_t c) {
    return WriteEscapedChar(c);
}

// ---- Text objects ----

bool TLETTRIXWriter::WriteTextObject(TLXOTextObj* textObject, TParagraph* par, int32_t position) {
    if (textObject->Type == TLXOTextObjType::lxoobjImage && Options.NoImages) return true;
    std::string fileName;
    // The document can supply a file name, in which case nothing is written for the object here.
    // AddObject runs before that test, so it receives such objects too.
    Document->AskObjectFileName(this, textObject, fileName);
    AddObject(textObject);
    if (!fileName.empty()) return true;
    if (!textObject->Class.empty() && StylesWritten()) {
        TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
        if (sheet) WriteStyle(sheet->FindByName(textObject->Class));
    }
    // The character code that stands for the object in the paragraph's text, written as ch. A
    // position outside the text gives 1.
    const int32_t anchor = position >= 0 && position < par->Count() ? par->Text()[position] : 1;
    // Shared by the begin and txtobj forms. It only adds attributes, so the caller must have
    // written the tag name before and must close the tag afterwards.
    auto attributes = [&]() {
        bool ok = true;
        if (!textObject->Class.empty()) ok = WriteString(" class=\"" + textObject->Class + "\"");
        if (TLXOTextStyle* own = textObject->Style()) {
            const std::string text = own->WriteAttrString(false, true, false, false, true);
            if (!text.empty())
                ok =
                    ok && WriteString(" style=\"") && WriteEscapedString(text) && WriteString("\"");
        }
        return ok && WriteString(" lxosty=[[") && WriteBracketedText(textObject->WriteText(true)) &&
               WriteString("]]");
    };
    const bool paired = textObject->HasMode(TLXOTextObjMode::lxomPaired);
    if (paired && textObject->HasMode(TLXOTextObjMode::lxomOpening)) {
        // The list borrows the object's pointer, and its Tag is read again when a closing object
        // is looked up, so the object must outlive the open pair. FOpenPairs and FPairNumbers are
        // parallel and must be changed together.
        FOpenPairs.push_back(textObject);
        FPairNumbers.push_back(++FPairCount);
        return WriteStringInt("<begin Tag=", FPairCount) && attributes() &&
               WriteStringInt(" ch=", anchor) && WriteString("/>") && WriteString(kCRLF);
    }
    if (paired && textObject->HasMode(TLXOTextObjMode::lxomClosing)) {
        // Searches from the newest pair and matches by Tag, since the closing half is a different
        // object from the opening one. With Tags 7 and 9 open as numbers 1 and 2, closing Tag 7
        // writes number 1 and leaves 9 open. A closing object without an open partner writes
        // nothing.
        for (size_t i = FOpenPairs.size(); i-- > 0;) {
            if (FOpenPairs[i]->Tag != textObject->Tag) continue;
            const int32_t number = FPairNumbers[i];
            FOpenPairs.erase(FOpenPairs.begin() + static_cast<std::ptrdiff_t>(i));
            FPairNumbers.erase(FPairNumbers.begin() + static_cast<std::ptrdiff_t>(i));
            for (size_t& keep : FElementPairs) keep = std::min(keep, FOpenPairs.size());
            return WriteStringInt("<end Tag=", number) && WriteStringInt(" ch=", anchor) &&
                   WriteString("/>") && WriteString(kCRLF);
        }
        return true;
    }
    bool ok = WriteString("<txtobj") && attributes() && WriteStringInt(" ch=", anchor);
    TLXOObject* embedded = textObject->GetObject();
    if (!embedded) return ok && WriteString("/>") && WriteString(kCRLF);
    platform::TMemoryStream data;
    std::string className;
    if (const auto* kept = dynamic_cast<const TLXOOKeptObject*>(embedded)) {
        // The data of an unregistered class goes out as it came in.
        className = kept->KeptClassName();
        if (!kept->KeptData().empty())
            data.WriteBuffer(kept->KeptData().data(),
                             static_cast<int32_t>(kept->KeptData().size()));
    } else {
        embedded->SaveWithHeader(&data, Options.AlwaysEmbed);
        className = embedded->ObjectClass().ClassName();
    }
    return ok && WriteString(" data=\"lxovcl-binary\" type=\"" + className + "\">") &&
           WriteString(kCRLF) && WriteString("<!--") && WriteExactBase64(data) &&
           WriteString("-->") && WriteString(kCRLF) && WriteString("</txtobj>");
}

}  // namespace richtext
