// The HTML writer: head and style block, blocks, paragraphs, lists,
// tables, rows and cells, character runs, characters and text objects.
#include "richtext/formats/htmlwrite.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/system/sysutils.h"
#include "richtext/formats/customimage.h"
#include "richtext/formats/htmlread.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/helpers.h"
#include "richtext/model/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/readpict.h"
#include "richtext/model/startup.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

constexpr const char* kCRLF = "\r\n";
constexpr const char* kEngineFontName = "Arial";
constexpr double kEngineFontSize = 11.0;
// Only the initial capacity of the table stack. Deeper nesting still works, because the vector
// grows by itself.
constexpr int32_t kTableStackGrowth = 20;
constexpr size_t kMaxClassLength = 255;
constexpr size_t kMaxLinkLength = 255;
// The CParam of a hyperlink read with the "\l" switch (1000 + 'l').
constexpr int32_t kLocalLinkSwitch = 1000 + 'l';

// Style bits of a run: bold, italic, underline, strike-out, superscript,
// subscript.
constexpr int32_t kBold = 0, kItalic = 1, kUnderline = 2, kStrike = 3, kSuper = 4, kSub = 5;
// Covers bits 0 to 5, the six styles numbered above. Other style bits that GetStyles reports are
// masked off, so a difference in those bits alone neither closes nor opens a tag.
constexpr uint16_t kRunStyleBits = 0x3F;

// Border colour codes compared by the uniform-border test.
constexpr uint8_t kBorderColorCodes[] = {AttrCode::BorderColor, AttrCode::BorderColorL,
                                         AttrCode::BorderColorR, AttrCode::BorderColorT,
                                         AttrCode::BorderColorB};
constexpr int32_t kBottomBorder = 0x8;
constexpr int32_t kRightBorder = 0x4;

// The unicode dashes a "UNICODEC" object writes as a hyphen.
constexpr int32_t kEnDash = 0x2013;
constexpr int32_t kEmDash = 0x2014;

// The option words passed in carry their leading "-" and trailing ",", so a word matches only as a
// whole: "-writefont," is not found inside "-writeallfontnames,".
bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// Used both for the rule names of the style block and for class names on elements, so that the two
// agree: a style "My Style" becomes "My_Style" in both places. Changing the replacement in one
// place only would detach paragraphs from their rules.
std::string Blanks(std::string name) {
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// An element name taken from a style or tag name: letters, digits, "-",
// "_" and ":" after a letter; anything else could end the tag.
bool IsElementName(const std::string& name) {
    // The cast to unsigned char is required: the character functions are undefined for negative
    // values, which a plain char can hold for bytes above 127.
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':';
    });
}

// A rule name of the style block: blanks as "_"; characters that would end
// the rule or the block become "_" too.
std::string RuleName(const std::string& name) {
    std::string rule = Blanks(name);
    for (char& c : rule)
        if (c == '<' || c == '>' || c == '{' || c == '}' || c == '&') c = '_';
    return rule;
}

// Declarations as an attribute value: quotes and markup characters as
// references (font names are the only outside text in them).
std::string AttrDeclarations(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The size number of a `font` element for a size in points; 0 between the
// ranges.
int32_t FontSizeNumber(double points) {
    // Both ends of a range are included, and fractional sizes can fall between two ranges: 12
    // points give 3, 8.5 points match no row and give 0. SetCharAttrAt then leaves the size
    // attribute out, as it also does above 255 points.
    static const struct {
        int32_t N;
        double From, To;
    } kSizes[] = {{1, 0, 8},   {2, 9, 10},  {3, 11, 12}, {4, 13, 16},
                  {5, 17, 22}, {6, 23, 28}, {7, 29, 255}};
    for (const auto& s : kSizes)
        if (points >= s.From && points <= s.To) return s.N;
    return 0;
}

}  // namespace

// Returns a reference to one value shared by all writers, so a caller can assign to it to change
// the scale of later documents. Pixels reads it at each call, which means a change in the middle
// of a write mixes two scales.
int32_t& HTMLPixelResolution() {
    static int32_t resolution = 96;
    return resolution;
}

// FRun and FEndAttrs are scratch holders that are loaded again for each use: FRun with the
// attributes of the run being started, FEndAttrs with those of the end mark of an empty paragraph.
// Neither keeps a meaning between calls.
TLXOHTMLWriter::TLXOHTMLWriter(TLXORTFDataCollection* document)
    : TLXOCustomTextWriter(document),
      FRun(std::make_unique<TLXOStoredCharAttrInterface>(document)),
      FEndAttrs(std::make_unique<TLXOStoredCharAttrInterface>(document)) {
    ContainersAsParagraphs = true;
    AttrAtParagraphEnd = true;
    FTables.reserve(kTableStackGrowth);
}

TLXOHTMLWriter::~TLXOHTMLWriter() = default;

const TLettrixReaderWriterClass& TLXOHTMLWriter::Class() {
    static const TLettrixReaderWriterClass kClass(
        "TLXOHTMLWriter", nullptr,
        platform::MakeFactory<TLXOHTMLWriter, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"HTML", "HTM"});
    return kClass;
}

// Each option is combined with |=, so a word can switch a flag on but its absence does not switch
// it off. Flags set earlier on the same writer survive a second call. The base class receives the
// original string, with the quoted paths still in it.
void TLXOHTMLWriter::SetOptions(const std::string& optionString) {
    const std::string text = OptionText(optionString);
    if (!text.empty()) {
        // The words are tested outside a quoted image or CSS path.
        std::string words = text;
        for (const char* path : {"-imgpath:\"", "-csspath:\""}) {
            const size_t at = words.find(path);
            if (at == std::string::npos) continue;
            // Both path words are 10 characters long including the opening quote, so the search
            // for the closing quote starts just behind that quote. If the closing quote is
            // missing, the rest of the text is removed and no option word in it is recognised.
            const size_t end = words.find('"', at + 10);
            words.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        }
        WriteBaseFont |= Contains(words, "-writebasefont,");
        UseDefaultFont |= Contains(words, "-usedefaultfont,");
        WriteAllFontNames |= Contains(words, "-writeallfontnames,");
        PageInfo |= Contains(words, "-pageinfo,");
        WriteFont |= Contains(words, "-writefont,");
        DontWriteStyleParam |= Contains(words, "-dontwritestyleparam,");
        WriteAllColWidths |= Contains(words, "-writeallcolwidths,");
        NoStdWidthHeight |= Contains(words, "-nostdwidthheight,");
        DontWriteFontParams |= Contains(words, "-dontwritefontparams,");
        IgnoreHeaderFooter |= Contains(words, "-ignoreheaderfooter,");
    }
    TLXOCustomTextWriter::SetOptions(optionString);
}

// Clears what a previous write may have left: open tables and lists, open character elements, and
// the link and bookmark bookkeeping. The tags written at the end of an element depend on this
// state, so a stale entry would put end tags into the new document that nothing in it opened.
void TLXOHTMLWriter::PrepareWrite() {
    FTables.clear();
    FLists.clear();
    FPrevChar = 0;
    FTagOverride.clear();
    FTagsOpen = FFontOpen = FSpanOpen = false;
    FOpenBits = 0;
    FOpenOrder.clear();
    FOpenLink = nullptr;
    FOpenBookmarkTag = 0;
    FEndedBookmarks.clear();
    FSpanStyle = nullptr;
}

// ---- Small pieces ----

std::string TLXOHTMLWriter::DefaultFontName() const {
    TLXOOwnedCharAttrInterface* defaults = Document->DefaultAttributes();
    const std::string name = defaults ? defaults->GetFontName() : std::string();
    return name.empty() ? kEngineFontName : name;
}

double TLXOHTMLWriter::DefaultFontSize() const {
    TLXOOwnedCharAttrInterface* defaults = Document->DefaultAttributes();
    const double size = defaults ? defaults->GetFontSize() : 0.0;
    return size > 0 ? size : kEngineFontSize;
}

// There are 1440 twips to an inch, so at the initial resolution of 96 a value of 1440 gives 96
// pixels and 720 gives 48.
int32_t TLXOHTMLWriter::Pixels(int32_t twips) const {
    return platform::MulDiv(twips, HTMLPixelResolution(), 1440);
}

// The opening text must end with the opening quote of the value, as in " name=\"". Only the value
// is escaped; the opening text is written as it stands, and the closing quote is added here.
bool TLXOHTMLWriter::WriteAttrValue(const std::string& opening, const std::string& value) {
    return WriteString(opening) && WriteEscapedString(value) && WriteString("\"");
}

// A name with "#" becomes an id made of the part behind the "#": "p#intro" gives id="intro" and no
// class. Otherwise one leading dot is dropped, so ".note" gives class="note". An empty name writes
// nothing and counts as success.
bool TLXOHTMLWriter::WriteClassAttr(const std::string& name) {
    if (name.empty()) return true;
    if (const size_t hash = name.find('#'); hash != std::string::npos)
        return WriteAttrValue(" id=\"", name.substr(hash + 1));
    return WriteAttrValue(" class=\"", name[0] == '.' ? name.substr(1) : name);
}

bool TLXOHTMLWriter::WriteStylePiece(const std::string& declarations) {
    if (declarations.empty()) return true;
    return WriteString(" style=\"" + AttrDeclarations(declarations) + "\"");
}

// The name attribute is optional; a paragraph without a name still returns true so that the
// chained writes of the caller go on.
bool TLXOHTMLWriter::WriteNamePiece(const TParagraph* par) {
    if (par->GetName().empty()) return true;
    return WriteAttrValue(" name=\"", par->GetName());
}

const char* TLXOHTMLWriter::StyleTagName(int32_t bit) {
    switch (bit) {
        case kSub:
            return "sub";
        case kSuper:
            return "sup";
        case kBold:
            return "b";
        case kItalic:
            return "i";
        case kStrike:
            return "s";
        default:
            return "u";
    }
}

bool TLXOHTMLWriter::WriteStyleTag(uint16_t bits, int32_t bit, const char* name) {
    if ((bits & (1u << bit)) == 0) return true;
    return WriteString(std::string("<") + name + ">");
}

// Closes the innermost lists first until the given number remains. The write stands before "&& ok"
// so that it is attempted for each list even after a failure, and the stack shrinks to the wanted
// depth in either case.
bool TLXOHTMLWriter::CloseLists(size_t keep) {
    bool ok = true;
    while (FLists.size() > keep) {
        ok = WriteString(FLists.back().Closing) && ok;
        FLists.pop_back();
    }
    return ok;
}

// The font element is opened inside the span by SetCharAttrAt, so it has to be closed first. Both
// flags are cleared even if a write fails, which keeps a later call from writing the same end tags
// twice.
bool TLXOHTMLWriter::CloseRunElements() {
    bool ok = true;
    if (FFontOpen) ok = WriteString("</font>");
    if (FSpanOpen) ok = WriteString("</span>") && ok;
    FFontOpen = FSpanOpen = false;
    return ok;
}

// Gives an empty name for style ID 0 and below and for a document without a style sheet;
// WriteClassAttr then writes no attribute.
std::string TLXOHTMLWriter::ClassNameOf(const TParagraph* par) const {
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    if (!sheet) return std::string();
    return par->StyleID() > 0 ? Blanks(sheet->GetStyleName(par->StyleID())) : std::string();
}

// StartOther may set FTagOverride from the style name, and WriteParagraphEnd asks here again for
// the end tag. The override therefore has to stay in place until the end tag is written. A tag
// name that could not stand as an element name is replaced by "div".
std::string TLXOHTMLWriter::ElementOf(const TParagraph* par) const {
    if (!FTagOverride.empty()) return FTagOverride;
    const std::string own = par->GetTagName();
    return IsElementName(own) ? own : "div";
}

// The state flag alone is not enough: the paragraph must also be a plain block directly below a
// row. Only then do StartCell and WriteParagraphEnd write a matching td element for it.
bool TLXOHTMLWriter::IsCell(const TParagraph* par) const {
    return par->HasState(kParCell) && par->ParType() == kParTypeDiv && par->Parent() &&
           par->Parent()->ParType() == kParTypeRow;
}

namespace {

// A merged-away cell that holds text or paragraphs is written as a cell of
// its own, and the span of the cell before (above) it ends there: no text
// stands outside a cell and a row's spans add up to its columns.
bool HoldsContent(const TParagraph* cell) {
    return cell->Count() > 0 || cell->HasChildren();
}

}  // namespace

// Start and end of a paragraph both ask this, and the answer must be the same both times;
// otherwise a td would be opened without being closed, or the reverse. A merged cell with content
// is not skipped.
bool TLXOHTMLWriter::SkippedCell(const TParagraph* par) const {
    return IsCell(par) && (par->HasState(kParHMergeCont) || par->HasState(kParVMergeCont)) &&
           !HoldsContent(par);
}

// Counts the cells to the right that are merged into this one: a cell followed by two empty
// continuation cells returns 2, written as colspan=3. A continuation that is also merged from
// above ends the count, because its column is counted separately in WriteParagraphStart.
int32_t TLXOHTMLWriter::SpanRight(const TParagraph* par) {
    int32_t n = 0;
    for (const TParagraph* p = par->Next();
         p && p->HasState(kParHMergeCont) && !p->HasState(kParVMergeCont) && !HoldsContent(p);
         p = p->Next())
        ++n;
    return n;
}

// Follows the same column downwards and stops at the first cell that is not an empty continuation.
// Two such cells return 2, which StartCell writes as rowspan=3.
int32_t TLXOHTMLWriter::SpanBelow(const TParagraph* par) {
    int32_t n = 0;
    for (const TParagraph* p = par->CellBelow();
         p && p->HasState(kParVMergeCont) && !HoldsContent(p); p = p->CellBelow())
        ++n;
    return n;
}

// ---- Document start and end ----

bool TLXOHTMLWriter::HasStyleSheet() const {
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    return sheet && sheet->Count() > 0;
}

// Writes one rule for each named style. Unless a style is itself called "div", in whatever letter
// case, a div rule with the default font is added, because ElementOf falls back to div for
// paragraphs without a usable tag name of their own.
bool TLXOHTMLWriter::WriteStyleSheet() {
    TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
    bool ok = true;
    bool divRule = false;
    for (int32_t i = 0; sheet && i < sheet->Count() && ok; ++i) {
        TLXORTFStyleElement* style = sheet->ElementAt(i);
        if (style->Name().empty()) continue;
        if (platform::SameText(style->Name(), "div")) divRule = true;
        ok = WriteString(RuleName(style->Name()) + "{" +
                         style->TextStyle()->WriteCSS(true, false, true, false) + "}" + kCRLF);
    }
    if (!divRule)
        ok = ok && WriteString("div{font-family:'" + DefaultFontName() +
                               "';font-size:" + FormatFixed2(DefaultFontSize()) + "pt;}" + kCRLF);
    return ok;
}

// The default font goes to one place only: into the body style, or into a basefont element when
// that was asked for by flag or option bit. Both need UseDefaultFont. The options that suppress
// head and body do not suppress the basefont element.
bool TLXOHTMLWriter::WriteHeader() {
    bool ok = true;
    if (!Options.OnlyBody) ok = WriteString(std::string("<html>") + kCRLF);
    FTables.clear();
    const bool baseFont = WriteBaseFont || (OptionValue & kHTMLBaseFont) != 0;
    if ((OptionValue & kHTMLNoHeadBody) == 0 && !Options.OnlyBody) {
        ok = ok && WriteString("<head>");
        // The page of the bytes written, so that a reader does not guess it.
        ok = ok && WriteString("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
                               HTMLCharsetName(CodePage < 0 ? 1252 : CodePage) + "\">");
        TLXORTFExtraDataCollection* vars = Document->RTFVariables();
        std::string title = vars ? vars->GetText("Title") : std::string();
        // The subject stands in for a missing title; with neither, no title element is written.
        if (title.empty() && vars) title = vars->GetText("Subject");
        if (!title.empty())
            ok = ok && WriteString("<title>") && WriteEscapedString(title) &&
                 WriteString("</title>");
        // An external style sheet takes precedence: when a path is set, the style block is left
        // out even if the document has styles.
        if (!CSSPath.empty()) {
            ok = ok && WriteAttrValue("<link rel=\"stylesheet\" href=\"", CSSPath) &&
                 WriteString("/>");
        } else if ((OptionValue & kHTMLNoStyleBlock) == 0 && HasStyleSheet()) {
            ok = ok && WriteString(std::string(kCRLF) + "<style><!--" + kCRLF) &&
                 WriteStyleSheet() && WriteString(std::string(kCRLF) + "--></style>");
        }
        ok = ok && WriteString("</head>") && WriteString("<body");
        std::string style;
        if (PageInfo) {
            TTextHeader* page = Document->Header();
            // Page margins are kept in twips, so a margin of 1440 is written as one inch and 720
            // as half an inch.
            auto inches = [](int32_t twips) { return FormatFixed2(twips / 1440.0) + "in"; };
            style = "margin-left:" + inches(page->LeftMargin()) +
                    ";margin-right:" + inches(page->RightMargin()) +
                    ";margin-top:" + inches(page->TopMargin()) +
                    ";margin-bottom:" + inches(page->BottomMargin());
        }
        if (UseDefaultFont && !baseFont) {
            if (!style.empty()) style += ";";
            style += "font-family:" + DefaultFontName() +
                     ";font-size:" + FormatFixed2(DefaultFontSize()) + "pt";
        }
        // The declarations include a font name taken from the document, so they pass through
        // AttrDeclarations; a quote in the name would otherwise end the attribute.
        if (!style.empty()) ok = ok && WriteString(" style=\"" + AttrDeclarations(style) + "\"");
        ok = ok && WriteString(std::string(">") + kCRLF);
    }
    if (UseDefaultFont && baseFont)
        ok = ok && WriteString("<basefont style=\"" +
                               AttrDeclarations("font-family:'" + DefaultFontName() +
                                                "';font-size:" + FormatFixed2(DefaultFontSize()) +
                                                "pt;") +
                               "\"/>");
    return ok;
}

// Lists still open at the end are closed before the body, since their end tags belong inside it.
// The end tags are tried even if closing a list failed, and the failure is still reported.
bool TLXOHTMLWriter::WriteFooter() {
    bool ok = CloseLists(0);
    if ((OptionValue & kHTMLNoHeadBody) == 0 && !Options.OnlyBody)
        ok = WriteString("</body>") && WriteString("</html>") && ok;
    return ok;
}

// ---- Blocks ----

bool TLXOHTMLWriter::WriteElementStart(TLXORTFDataBlock* block) {
    const TLXOPagePropertyKind kind = block->Kind();
    if (IgnoreHeaderFooter || Options.OnlyBody || !block->FirstPar) return false;
    if (!BodyWritten) return kind == TLXOPagePropertyKind::lxoIsHeader;
    return kind != TLXOPagePropertyKind::lxoIsLoadedBody &&
           kind != TLXOPagePropertyKind::lxoIsOwnerSelected;
}

bool TLXOHTMLWriter::WriteElementEnd(TLXORTFDataBlock* block) {
    (void)block;
    // Ends the lists of this block here, so that the first paragraph of the next block cannot
    // continue them and its end tags stay within its own block.
    return CloseLists(0);
}

// ---- Paragraphs ----

bool TLXOHTMLWriter::WriteListStart(TLXOTextStyle* numberStyle) {
    // A style without a number mode counts as 24, a bullet list.
    const int32_t mode = numberStyle->GetAttr(AttrCode::NumberMode, 24);
    std::string start;
    std::string closing = "</ol>";
    switch (mode) {
        case -2:
            start = std::string("<ul>") + kCRLF;
            closing = std::string("</ul>") + kCRLF;
            break;
        case -1:
            start = std::string("<ol>") + kCRLF;
            break;
        case 2:
            start = "<ol type=\"I\">";
            break;
        case 3:
            start = "<ol type=\"i\">";
            break;
        case 4:
            start = "<ol type=\"A\">";
            break;
        case 5:
            start = "<ol type=\"a\">";
            break;
        case 19:
            start = "<ul style=\"list-style-type:circle;\">";
            closing = "</ul>";
            break;
        case 24:
            start = "<ul style=\"list-style-type:bullet;\">";
            closing = std::string("</ul>") + kCRLF;
            break;
        default:
            start = "<ol type=\"1\">";
            break;
    }
    // The end tag is stored with the list because it differs between modes, and the place that
    // closes the list no longer looks at the mode. The style pointer is kept for comparison:
    // StartOther treats a paragraph as part of the list only if it has the same pointer.
    FLists.push_back({closing, numberStyle});
    return WriteString(start);
}

// Picks the start method by the role of the paragraph: cell, table with children, row, or anything
// else. A table paragraph without children goes to StartOther and is written as a div, and
// WriteParagraphEnd makes the same distinction for the end tag. Character state is reset first, so
// nothing carries over from the paragraph before.
bool TLXOHTMLWriter::WriteParagraphStart(TParagraph* par, uint8_t parType, TLXOTextStyle* style) {
    (void)style;
    FPrevChar = 0;
    FTagOverride.clear();
    if (SkippedCell(par)) {
        // The column of a cell merged from above is taken by that cell's
        // rowspan, so that a last cell does not widen its row over it.
        if (TTableRecord* top = Top(); top && par->HasState(kParVMergeCont)) ++top->Columns;
        return true;
    }
    bool ok = true;
    TParagraph* parent = par->Parent();
    // StartCell writes an opening li for a numbered cell, and the first paragraph inside the cell
    // starts an element of its own. The item is ended here so that this element does not land
    // inside it.
    if (parent && IsCell(parent) && parent->FirstChild() == par && !FLists.empty())
        ok = WriteString("</li>");
    // The first character starts a run.
    CurrentAttr = -1;
    bool bareItem = false;
    if (IsCell(par)) {
        ok = ok && StartCell(par);
    } else if (parType == kParTypeTable && par->HasChildren()) {
        ok = ok && StartTable(par);
    } else if (parType == kParTypeRow) {
        ok = ok && StartRow(par);
    } else {
        TLXOTextStyle* numberStyle = par->GetNumberStyle();
        bareItem = numberStyle && par->Cell();
        ok = ok && StartOther(par, parType == kParTypeTable);
    }
    // Browsers collapse a block without content, so an empty paragraph gets a non-breaking space
    // to keep its line. Tables, rows and paragraphs with children are left out, since they get
    // content from their children. A numbered paragraph inside a cell is left out too, because it
    // is written as a bare li.
    if (par->Count() == 0 && (OptionValue & kHTMLNoEmptyParSpace) == 0 &&
        parType != kParTypeTable && parType != kParTypeRow && !par->HasChildren() && !bareItem)
        ok = ok && WriteString("&nbsp;");
    return ok;
}

// Keeps the column count of the current row while writing: one for the cell itself, then its extra
// span. The count decides the colspan of the last cell, so each cell that takes up a column has to
// be counted, in order from left to right.
bool TLXOHTMLWriter::StartCell(TParagraph* par) {
    TTableRecord* top = Top();
    bool ok = WriteString("<td");
    if (top) ++top->Columns;
    // Widths go into the style attribute only if standard width attributes are switched off and
    // style attributes are allowed. Otherwise the width attribute is used, since the declaration
    // would never be written.
    const bool cssSizes = NoStdWidthHeight && !DontWriteStyleParam;
    std::string widthDeclaration;
    int32_t value = 0;
    if (par->FindAttr(AttrCode::ColWidth, value)) {
        if (cssSizes)
            widthDeclaration = "width:" + TwipsToInchText(value) + ";";
        else
            ok = ok && WriteStringInt(" width=", Pixels(value));
    } else if (par->FindAttr(AttrCode::ColWidthPercent, value)) {
        // Percentages are stored in hundredths of a percent, so 2500 is written as 25%. The
        // division drops any fraction: 3333 becomes 33%.
        if (cssSizes)
            widthDeclaration = "width:" + platform::IntToStr(value / 100) + "%;";
        else
            ok = ok && WriteString(" width=" + platform::IntToStr(value / 100) + "%");
    } else if (WriteAllColWidths) {
        ok = ok && WriteStringInt(" width=", Pixels(par->MeasuredWidthTwips()));
    }
    // The last cell of a row is stretched to the width of the widest row. In a table with MaxCells
    // 4, the second and last cell of a row finds Columns at 2, so the span is 2 and colspan=3 is
    // written, which fills columns 2 to 4. Cells that have a right neighbour use their merged
    // cells instead.
    int32_t span = par->Next() || !top ? SpanRight(par) : top->MaxCells - top->Columns;
    if (span > 0) {
        ok = ok && WriteStringInt(" colspan=", span + 1);
        if (top) top->Columns += span;
    }
    static const char* const kVAlign[] = {" valign=top", " valign=middle", " valign=bottom",
                                          " valign=middle"};
    // The range test protects the table lookup: the array has four entries, and a stored value
    // outside 0 to 3 simply writes no attribute.
    if (par->FindAttr(AttrCode::VertAlignment, value) && value >= 0 && value <= 3)
        ok = ok && WriteString(kVAlign[value]);
    const int32_t below = SpanBelow(par);
    if (below > 0) ok = ok && WriteStringInt(" rowspan=", below + 1);
    // When StartTable found the borders uniform, the border attribute of the table already draws
    // them, and the cell leaves its own border declarations out. A cell without a table record
    // writes its own.
    const bool borders = !top || !top->Uniform;
    std::string declarations = par->WriteCSS(true, false, borders, false) + widthDeclaration;
    if (!DontWriteStyleParam) ok = ok && WriteStylePiece(declarations);
    ok = ok && WriteClassAttr(ClassNameOf(par)) && WriteNamePiece(par) && WriteString(">");
    if (TLXOTextStyle* numberStyle = par->GetNumberStyle()) {
        // Compares with the number of lists that were open when the table started. A greater size
        // means that this cell already has a list of its own; an equal size means that only lists
        // around the table are open, so a new one is needed.
        if (FLists.size() == (top ? top->ListDepth : 0)) ok = ok && WriteListStart(numberStyle);
        ok = ok && WriteString("<li>");
    }
    return ok;
}

// Looks through all rows before writing anything but the tag name, because the border attribute
// and the later colspans depend on the whole table. The record is pushed here for the rows and
// cells to read and popped in WriteParagraphEnd, so nested tables each see their own.
bool TLXOHTMLWriter::StartTable(TParagraph* par) {
    bool ok = WriteString("<table");
    TTableRecord record;
    // Remembers the lists opened outside the table. The end of a cell closes lists down to this
    // depth, so a list started in a cell ends there and one around the table stays open.
    record.ListDepth = FLists.size();
    // The widest row, and whether one border attribute says it all.
    TParagraph* firstCell = par->FirstChild() ? par->FirstChild()->FirstChild() : nullptr;
    const int32_t reference = firstCell ? firstCell->GetAttrInherited(AttrCode::BorderFlags, 0) : 0;
    bool uniform = true;
    bool colorFound = false;
    int32_t referenceColor = 0;
    for (TParagraph* row = par->FirstChild(); row; row = row->Next()) {
        int32_t cells = 0;
        const bool lastRow = row->Next() == nullptr;
        for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next()) {
            ++cells;
            // The cell is counted before this test, because MaxCells needs the full count of each
            // row even after the borders have turned out to differ.
            if (!uniform) continue;
            const int32_t flags = cell->GetAttrInherited(AttrCode::BorderFlags, 0);
            if (!lastRow) {
                uniform = flags == reference;
                continue;
            }
            // Cells of the last row may have a bottom border in addition to the reference flags,
            // and must have a right border. With a reference of 0x7, a last-row cell with 0xF
            // passes: without the bottom bit 0x8 it is 0x7 again, and bit 0x4 is set.
            uniform = (flags & ~kBottomBorder) == reference && (flags & kRightBorder) != 0;
            for (uint8_t code : kBorderColorCodes) {
                int32_t color = 0;
                if (!uniform || !cell->FindAttr(code, color)) continue;
                // The first colour found in the last row becomes the reference, and a later
                // different one ends the uniform case. A cell without a colour attribute of its
                // own does not count against it.
                if (!colorFound) {
                    colorFound = true;
                    referenceColor = color;
                }
                uniform = color == referenceColor;
            }
        }
        record.MaxCells = std::max(record.MaxCells, cells);
    }
    record.Uniform = uniform;
    FTables.push_back(record);
    ok = ok && WriteClassAttr(ClassNameOf(par));
    std::string declarations = par->WriteCSS(true, false, true, false);
    // A table without declarations gets explicit zero padding and margin, so the style attribute
    // is not simply left out in that case.
    if (declarations.empty()) declarations = "padding:0px;margin:0px;";
    int32_t value = 0;
    if (par->FindAttr(AttrCode::BoxMarginLeft, value))
        declarations += "margin-left:" + TwipsToInchText(value) + ";";
    ok = ok && WriteString(" cellpadding=\"0\" cellspacing=\"0\"");
    if (uniform) ok = ok && WriteString(reference > 0 ? " border=1" : " border=0");
    if (par->FindAttr(AttrCode::BoxWidth, value))
        ok = ok && WriteStringInt(" width=", platform::MulDiv(value, ScreenResolution(), 1440));
    else if (par->FindAttr(AttrCode::BoxWidthPercent, value))
        ok = ok && WriteString(" width=" + platform::IntToStr(value / 100) + "%");
    else
        ok = ok && WriteString(" width=100%");
    if (!DontWriteStyleParam) ok = ok && WriteStylePiece(declarations);
    return ok && WriteNamePiece(par) && WriteString(">");
}

// Sets the column count back to 0 before the first cell of the row; without this the last cell
// would compute its colspan from the columns of earlier rows.
bool TLXOHTMLWriter::StartRow(TParagraph* par) {
    TTableRecord* top = Top();
    if (top) top->Columns = 0;
    bool ok = WriteString("<tr") && WriteClassAttr(ClassNameOf(par));
    static const char* const kVAlign[] = {" valign=top", " valign=middle", " valign=bottom",
                                          " valign=middle"};
    int32_t value = 0;
    const bool aligned = par->FindAttr(AttrCode::VertAlignment, value) && value >= 0 && value <= 3;
    // Vertical alignment is written in every case, with top as the default, because browsers
    // centre cell content vertically when nothing is said.
    ok = ok && WriteString(aligned ? kVAlign[value] : " valign=top");
    std::string declarations = par->WriteCSS(true, false, !top || !top->Uniform, false);
    if (par->HasState(kParPageBreak)) declarations += "page-break-before:always;";
    if (!DontWriteStyleParam) ok = ok && WriteStylePiece(declarations);
    return ok && WriteNamePiece(par) && WriteString(">");
}

// Writes the start of an ordinary paragraph, either as a list item or as its own element. An
// element name can come from the style name: the style "p.note" gives the element p with class
// "note". If the part before the dot is no valid element name it is dropped, and ElementOf chooses
// the element.
bool TLXOHTMLWriter::StartOther(TParagraph* par, bool asDiv) {
    std::string className = ClassNameOf(par);
    if (const size_t dot = className.find('.'); dot != std::string::npos) {
        const std::string tag = className.substr(0, dot);
        if (IsElementName(tag)) FTagOverride = tag;
        className = className.substr(dot + 1, kMaxClassLength);
    }
    TLXOTextStyle* numberStyle = par->GetNumberStyle();
    bool ok = true;
    // The style pointer is null for a paragraph without numbering, which also differs from the
    // style of the open list. So both a change of numbering and the return to plain text end the
    // innermost list before the new element starts.
    if (!FLists.empty() && FLists.back().NumberStyle != numberStyle) {
        ok = WriteString(FLists.back().Closing);
        FLists.pop_back();
    }
    const bool inCell = par->Cell() != nullptr;
    if (numberStyle) {
        if (FLists.empty()) ok = ok && WriteListStart(numberStyle);
        ok = ok && WriteString("<li");
        // Inside a cell the item is written without class, style or name. WriteParagraphStart
        // knows this form as a bare item and adds no filler to it.
        if (inCell) return ok && WriteString(">");
    } else {
        ok = ok && WriteString("<" + (asDiv ? std::string("div") : ElementOf(par)));
    }
    ok = ok && WriteClassAttr(className);
    std::string declarations = par->WriteCSS(true, false, !inCell, par->ListNumber != 0);
    // An empty paragraph has no run that could carry a font, so the font and size of its end mark
    // are put on the paragraph itself; they determine the height of the blank line. Values set on
    // the paragraph take precedence. The mask keeps just the attribute index from the end word.
    if (par->Count() == 0) {
        FEndAttrs->SetCharAttrIndex(par->ParEndWord() & kAttrWordIndexMask);
        int32_t value = 0;
        if (FEndAttrs->GetAttr(AttrCode::CharFont, value) &&
            !par->FindAttr(AttrCode::CharFont, value))
            declarations += "font-family:'" + FEndAttrs->GetFontName() + "';";
        if (FEndAttrs->GetAttr(AttrCode::CharFontSize, value) &&
            !par->FindAttr(AttrCode::CharFontSize, value))
            declarations += "font-size:" + FormatFixed2(FEndAttrs->GetFontSize()) + "pt;";
    }
    if (par->HasState(kParPageBreak)) declarations += "page-break-before:always;";
    // Without style attributes the alignment would be lost together with the declarations, so it
    // is written as the older align attribute instead.
    if (DontWriteStyleParam) {
        static const char* const kAlign[] = {" align=left", " align=center", " align=right",
                                             " align=justify"};
        int32_t value = 0;
        if (par->FindAttr(AttrCode::Alignment, value) && value >= 0 && value <= 3)
            ok = ok && WriteString(kAlign[value]);
    } else {
        ok = ok && WriteStylePiece(declarations);
    }
    return ok && WriteNamePiece(par) && WriteString(">");
}

// Writes the end tag that matches the choice made in WriteParagraphStart. Only font and span are
// closed here; the style tags such as b and i have been closed by SetCharAttrAt when it is called
// at the end position of the paragraph.
bool TLXOHTMLWriter::WriteParagraphEnd(TParagraph* par, uint8_t parType, bool notLast) {
    (void)notLast;
    bool ok = CloseRunElements();
    const bool table = parType == kParTypeTable && par->HasChildren();
    // The record goes before the end tag is chosen, under the same condition under which
    // StartTable is reached. Afterwards the top of the stack is the enclosing table again, which
    // the end of an outer cell needs for its list depth.
    if (table && !FTables.empty()) FTables.pop_back();
    if (SkippedCell(par)) return ok;
    if (IsCell(par)) {
        const size_t depth = FTables.empty() ? 0 : FTables.back().ListDepth;
        ok = ok && CloseLists(depth) && WriteString("</td");
    } else if (!FLists.empty() && parType == kParTypeDiv) {
        ok = ok && WriteString("</li");
    } else {
        ok = ok && WriteString("</" + (parType == kParTypeTable && !table ? std::string("div")
                                                                          : ElementOf(par)));
    }
    FTagOverride.clear();
    FPrevChar = 0;
    return ok && WriteString(std::string(">") + kCRLF);
}

// ---- Character runs and characters ----

bool TLXOHTMLWriter::SetCharAttrAt(int32_t attrIndex, TParagraph* par, int32_t position) {
    bool ok = CloseRunElements();
    const uint16_t previous = FTagsOpen ? FOpenBits : 0;
    FRun->SetCharAttrIndex(static_cast<uint32_t>(attrIndex));
    // Attributes that the surrounding span object has already written are taken out of the run, so
    // that the inner span does not repeat them.
    if (FSpanStyle) FRun->RemoveStyleAttrs(FSpanStyle);
    uint16_t styles = 0;
    // The run is completed here, first from the paragraph and its parents, then from the document
    // defaults; the first source that has a value wins over the later one. With UseDefaultFont
    // this is skipped, since WriteHeader has put the default font on the document, and attribute
    // index 0 then writes no styles at all.
    if (!UseDefaultFont) {
        int32_t value = 0;
        static const struct {
            uint8_t Par, Run;
        } kFromParagraph[] = {{AttrCode::CharFont, AttrCode::CharFont},
                              {AttrCode::CharFontSize, AttrCode::CharFontSize},
                              {AttrCode::CharColor, AttrCode::CharColor},
                              {AttrCode::BGColor, AttrCode::CharBGColor}};
        for (const auto& code : kFromParagraph)
            if (!FRun->HasAttr(code.Run) && par->FindAttrInherited(code.Par, value))
                FRun->SetAttr(code.Run, value);
        if (TLXOOwnedCharAttrInterface* defaults = Document->DefaultAttributes())
            TLXOAbstractCharAttrInterface::CompleteFrom(*defaults, *FRun);
        FRun->GetStyles(styles);
    } else if (attrIndex != 0) {
        FRun->GetStyles(styles);
    }
    const uint16_t next = styles & kRunStyleBits;
    const bool atEnd = position >= par->Count();
    uint16_t close = 0;
    uint16_t open = 0;
    if (atEnd) {
        // Whatever is open is closed with its paragraph.
        close = previous;
    } else if ((OptionValue & kHTMLReopenAllStyleTags) == 0) {
        // Compares the two sets of bits. Going from bold and italic (3) to italic (2) gives close
        // 1 and open 0, so only the b tag is touched. With kHTMLReopenAllStyleTags the same change
        // closes both tags and opens i again.
        close = previous & ~next;
        open = next & ~previous;
    } else if (previous != next) {
        close = previous;
        open = next;
    }
    // Tags close in the reverse order of their opening: a tag to close
    // first closes those opened after it, and those still wanted open again.
    if (!FTagsOpen) FOpenOrder.clear();
    size_t keep = FOpenOrder.size();
    // Finds the outermost tag that has to be closed; it and the tags opened after it are taken
    // down. With i opened before b, ending italic alone writes </b></i> and then <b> again, while
    // ending bold alone writes just </b>.
    for (size_t i = 0; i < FOpenOrder.size(); ++i)
        if ((close & (1u << FOpenOrder[i])) != 0) {
            keep = i;
            break;
        }
    std::vector<int32_t> reopen;
    while (FOpenOrder.size() > keep) {
        const int32_t bit = FOpenOrder.back();
        FOpenOrder.pop_back();
        ok = ok && WriteString(std::string("</") + StyleTagName(bit) + ">");
        // Tags are popped from the innermost outwards, so inserting at the front restores the
        // order in which they were first opened.
        if ((close & (1u << bit)) == 0) reopen.insert(reopen.begin(), bit);
    }
    FOpenBits = previous & ~close;
    if (atEnd) {
        FTagsOpen = FFontOpen = FSpanOpen = false;
        FOpenBits = 0;
        FOpenOrder.clear();
        return ok;
    }
    for (const int32_t bit : reopen) {
        ok = ok && WriteString(std::string("<") + StyleTagName(bit) + ">");
        FOpenOrder.push_back(bit);
    }
    // New tags open in this fixed order, so superscript and subscript lie inside the others opened
    // with them. FOpenOrder has to record each one, because all later closing relies on it and not
    // on the bits.
    for (const int32_t bit : {kUnderline, kStrike, kItalic, kBold, kSuper, kSub}) {
        if ((open & (1u << bit)) == 0) continue;
        ok = ok && WriteStyleTag(open, bit, StyleTagName(bit));
        FOpenOrder.push_back(bit);
    }
    FOpenBits |= open;
    FTagsOpen = FOpenBits != 0;
    if (DontWriteFontParams) return ok;
    std::string declarations;
    // Background colour goes into a span in both modes, because the font element has no attribute
    // for it. In font mode a run can thus have a span with a font element inside.
    if (FRun->GetBGColorNr() > 0)
        declarations += "background-color:" + ColorToHTML(FRun->GetBGColor()) + ";";
    const bool cssMode = !WriteFont || (OptionValue & kHTMLSpanCSS) != 0;
    const platform::TColor color = FRun->GetColor();
    // A run without a font name stays silent about it unless all font names are wanted; then the
    // default name is written.
    const std::string fontName = FRun->HasAttr(AttrCode::CharFont) ? FRun->GetFontName()
                                 : WriteAllFontNames               ? DefaultFontName()
                                                                   : std::string();
    const double size = FRun->GetFontSize();
    if (cssMode) {
        if (color != TLXOAbstractCharAttrInterface::kNoColor)
            declarations += "color:" + ColorToHTML(color) + ";";
        if (!fontName.empty()) declarations += "font-family:'" + fontName + "';";
        if (size > 0) declarations += "font-size:" + FormatFixed2(size) + "pt;";
    }
    if (!declarations.empty()) {
        ok = ok && WriteString("<span style=\"" + AttrDeclarations(declarations) + "\">");
        FSpanOpen = true;
    }
    // The older form with a font element. Its size attribute takes only the numbers 1 to 7, so
    // point sizes are mapped to them and a size without a number is left out.
    if (!cssMode) {
        std::string attributes;
        if (FRun->HasAttr(AttrCode::CharFont))
            attributes += " face=\"" + AttrDeclarations(FRun->GetFontName()) + "\"";
        if (const int32_t n = size > 0 ? FontSizeNumber(size) : 0; n > 0)
            attributes += " size=" + platform::IntToStr(n);
        if (color != TLXOAbstractCharAttrInterface::kNoColor)
            attributes += " color=\"" + ColorToHTML(color) + "\"";
        if (!attributes.empty()) {
            ok = ok && WriteString("<font" + attributes + ">");
            FFontOpen = true;
        }
    }
    return ok;
}

bool TLXOHTMLWriter::WriteSoftHyphen() {
    return WriteString("&shy;");
}

// Browsers merge consecutive blanks into one, so each blank that follows a blank becomes a
// non-breaking space: "a" and "b" with three blanks between them are written with one plain blank
// and two &nbsp;. A tab at position 0 becomes eight of them; elsewhere it goes through
// WriteEscapedChar like other characters.
bool TLXOHTMLWriter::WriteChar(char16_t c) {
    bool ok = true;
    if (c == 10) {
        ok = WriteString("<br/>");
    } else if (c == ' ' && FPrevChar == ' ') {
        ok = WriteString("&nbsp;");
    } else if (c == '\t' && CurrentPos == 0) {
        ok = WriteString("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
    } else {
        ok = WriteEscapedChar(c);
    }
    FPrevChar = c;
    return ok;
}

// ---- Text objects ----

bool TLXOHTMLWriter::WriteImageAlign(TLXOTextObj* textObject) {
    if (!textObject->HasMode(TLXOTextObjMode::lxomAnchorPar) &&
        !textObject->HasMode(TLXOTextObjMode::lxomAnchorPage))
        return true;
    if (textObject->HasMode(TLXOTextObjMode::lxomAlignRight))
        return WriteString(" align=\"right\"");
    if (textObject->HasMode(TLXOTextObjMode::lxomAlignCenter))
        return WriteString(" align=\"center\"");
    TTextHeader* page = Document->Header();
    // This is the left offset at which the object would be centred between the margins. With a
    // page of 12240 twips, margins of 1440 each and an object of 3360 the offset is 3000; a RelX
    // of 4000 gives right, 3000 or less gives left.
    const int32_t half =
        (page->PageWidth() - page->LeftMargin() - page->RightMargin() - textObject->GetWidth()) / 2;
    return WriteString(half < textObject->RelX ? " align=\"right\"" : " align=\"left\"");
}

// Returns true when there is nothing to write, since false stands for a failed write. The
// reference comes from the saved file if there is one, then from the source of the text object,
// then from the file name and stream name of the picture. If all are empty no img element is
// written.
bool TLXOHTMLWriter::WritePicture(TLXOTextObj* textObject) {
    if (Options.NoImages || !PreparePicture(textObject)) return true;
    std::string reference;
    SaveObjectFile(textObject, reference);
    AddObject(textObject);
    TLXOObject* picture = textObject->GetObject();
    if (reference.empty()) reference = textObject->GetSource();
    if (reference.empty()) reference = picture->FileName;
    if (reference.empty()) reference = picture->StreamName;
    if (reference.empty()) return true;
    bool ok = WriteAttrValue("<img src=\"", reference) && WriteString(" border=\"0\"");
    // The size is written once: as pixel attributes, or as inches in the style attribute. Pixels
    // are also used when style attributes are not allowed, so that the size is not lost.
    const bool pixels = DontWriteStyleParam || !NoStdWidthHeight;
    if (pixels) {
        char size[64];
        std::snprintf(size, sizeof size, " width=\"%d\" height=\"%d\"",
                      Pixels(textObject->GetWidth()), Pixels(textObject->GetHeight()));
        ok = ok && WriteString(size);
    }
    ok = ok && WriteImageAlign(textObject);
    if (!DontWriteStyleParam && !pixels)
        ok = ok && WriteStylePiece("width:" + TwipsToInchText(textObject->GetWidth()) +
                                   ";height:" + TwipsToInchText(textObject->GetHeight()) + ";");
    ok = ok && WriteString("/>");
    if (ok) Document->AfterImageSaving(this, textObject);
    return ok;
}

// Needed before any object tag is written, because an element opened outside the object and closed
// inside it would overlap with it. Innermost elements go first: font and span, then the style tags
// in the reverse of their opening order.
bool TLXOHTMLWriter::CloseCharacterElements() {
    bool ok = CloseRunElements();
    while (!FOpenOrder.empty()) {
        ok = ok && WriteString(std::string("</") + StyleTagName(FOpenOrder.back()) + ">");
        FOpenOrder.pop_back();
    }
    FOpenBits = 0;
    FTagsOpen = false;
    // The next character opens what it needs again, inside the element.
    CurrentAttr = -1;
    return ok;
}

// Writes the start tag of a paired object and keeps the state its end tag depends on: the open
// link, the open bookmark and the span style. Types without a start tag return before any
// character element is closed.
bool TLXOHTMLWriter::WriteOpeningObject(TLXOTextObj* textObject) {
    TLXOTextStyle* holder = textObject->Style();
    auto objectStyle = [&]() {
        if (!holder || DontWriteStyleParam) return true;
        return WriteStylePiece(holder->WriteCSS(true, false, true, false));
    };
    bool closed = true;
    switch (textObject->Type) {
        case TLXOTextObjType::lxoobjMergeField:
        case TLXOTextObjType::lxoobjHyperlink:
        case TLXOTextObjType::lxoobjBookmark:
        case TLXOTextObjType::lxoobjSPANStyle:
            // Character elements open inside the element, never around its
            // start alone.
            closed = CloseCharacterElements();
            break;
        default:
            return true;
    }
    const bool anchor = textObject->Type == TLXOTextObjType::lxoobjHyperlink ||
                        textObject->Type == TLXOTextObjType::lxoobjBookmark;
    if (anchor && FOpenBookmarkTag != 0) {
        // Anchors never nest: an open bookmark ends where another anchor
        // starts.
        closed = closed && WriteString("</a>");
        // The end object of this bookmark still comes later in the text. Remembering its tag lets
        // WriteClosingObject leave out the second end tag.
        FEndedBookmarks.push_back(FOpenBookmarkTag);
        FOpenBookmarkTag = 0;
    }
    TLXOTextObj* const outerLink = anchor ? FOpenLink : nullptr;
    if (textObject->Type == TLXOTextObjType::lxoobjBookmark && outerLink) {
        // A bookmark inside a link stands between two parts of the link,
        // as an empty anchor.
        closed = closed && WriteString("</a>");
        FOpenLink = nullptr;
    }
    bool ok = true;
    switch (textObject->Type) {
        case TLXOTextObjType::lxoobjMergeField:
            ok = WriteAttrValue("<mergefield name=\"", textObject->Name);
            if (!textObject->GetSource().empty())
                ok = ok && WriteAttrValue(" command=\"", textObject->GetSource());
            break;
        case TLXOTextObjType::lxoobjHyperlink: {
            std::string link = textObject->GetSource();
            // A link to a place in the document ("\\l"): a fragment of this
            // page, not a file beside it.
            bool local = textObject->CParam == kLocalLinkSwitch;
            // The source may start with the switch itself. For the source \l "intro" the first
            // three characters are cut off, then the quotes, and the link becomes #intro. A "#"
            // that is already there is not doubled.
            if (link.size() >= 4 && link[0] == '\\' && link[1] == 'l' &&
                static_cast<unsigned char>(link[2]) <= ' ') {
                link = link.substr(3, kMaxLinkLength);
                local = true;
            }
            if (link.size() >= 2 && link.front() == '"' && link.back() == '"')
                link = link.substr(1, link.size() - 2);
            if (local && !link.empty() && link.front() != '#') link = "#" + link;
            ok = WriteAttrValue("<a href=\"", link);
            if (!textObject->Name.empty()) {
                std::string title = textObject->Name;
                if (title.size() >= 2 && title.front() == '"' && title.back() == '"')
                    title = title.substr(1, title.size() - 2);
                ok = ok && WriteAttrValue(" title=\"", title);
            }
            ok = ok && objectStyle();
            break;
        }
        case TLXOTextObjType::lxoobjBookmark:
            ok = WriteAttrValue("<a name=\"", textObject->Name);
            if (!textObject->GetSource().empty())
                ok = ok && WriteAttrValue(" title=\"", textObject->GetSource());
            ok = ok && WriteClassAttr(textObject->Class) && objectStyle();
            break;
        case TLXOTextObjType::lxoobjSPANStyle:
            ok = WriteString("<span") && WriteClassAttr(textObject->Class);
            if (!textObject->Name.empty()) ok = ok && WriteAttrValue(" title=\"", textObject->Name);
            // Without a usable style holder the source of the object supplies the declarations.
            // Otherwise they come from the holder, and FSpanStyle keeps it so that SetCharAttrAt
            // can leave these attributes out of the runs inside.
            if (DontWriteStyleParam || !holder) {
                ok = ok && WriteStylePiece(textObject->GetSource());
            } else {
                ok = ok && WriteStylePiece(holder->WriteCSS(true, false, true, false));
                FSpanStyle = holder;
            }
            break;
        default:
            return true;
    }
    ok = closed && ok && WriteString(">");
    if (textObject->Type == TLXOTextObjType::lxoobjHyperlink) FOpenLink = textObject;
    if (textObject->Type == TLXOTextObjType::lxoobjBookmark) {
        // A bookmark in a link ends at once and the link is opened again through a recursive call.
        // A bookmark B inside a link therefore writes </a>, an empty anchor named B, and the start
        // tag of the link once more. FOpenLink was cleared before, so the recursive call finds no
        // outer link and ends after one level.
        if (outerLink) {
            FEndedBookmarks.push_back(textObject->Tag);
            ok = ok && WriteString("</a>") && WriteOpeningObject(outerLink);
        } else {
            FOpenBookmarkTag = textObject->Tag;
        }
    }
    return ok;
}

// The state is cleared before the end tag is written, so that what follows is no longer treated as
// inside the object. Character elements opened inside are closed first to keep the nesting
// correct.
bool TLXOHTMLWriter::WriteClosingObject(TLXOTextObj* textObject) {
    switch (textObject->Type) {
        case TLXOTextObjType::lxoobjHyperlink:
            FOpenLink = nullptr;
            return CloseCharacterElements() && WriteString("</a>");
        case TLXOTextObjType::lxoobjBookmark: {
            // A bookmark that an anchor ended before has no end of its own.
            const auto ended =
                std::find(FEndedBookmarks.begin(), FEndedBookmarks.end(), textObject->Tag);
            if (ended != FEndedBookmarks.end()) {
                // Only one entry is removed, so that each early end cancels exactly one end
                // object, even if a tag occurs more than once.
                FEndedBookmarks.erase(ended);
                return true;
            }
            if (FOpenBookmarkTag == textObject->Tag) FOpenBookmarkTag = 0;
            return CloseCharacterElements() && WriteString("</a>");
        }
        case TLXOTextObjType::lxoobjSPANStyle:
            FSpanStyle = nullptr;
            return CloseCharacterElements() && WriteString("</span>");
        case TLXOTextObjType::lxoobjMergeField:
            return CloseCharacterElements() && WriteString("</mergefield>");
        default:
            return true;
    }
}

// Handles objects that stand alone. Types without an HTML form write nothing and return true, so
// that the paragraph goes on.
bool TLXOHTMLWriter::WriteSingleObject(TLXOTextObj* textObject) {
    switch (textObject->Type) {
        case TLXOTextObjType::lxoobjHorizontalLine:
            return WriteString("<hr/>");
        case TLXOTextObjType::lxoobjFootnote:
            return WriteStringInt("<footnote><sup>", textObject->CParam) &&
                   WriteString("</sup></footnote>");
        case TLXOTextObjType::lxoobjTextObject:
            break;
        default:
            return true;
    }
    const std::string& name = textObject->Name;
    // The source of this object is markup already, so it is written as it is; escaping would show
    // the tags as text.
    if (name == "HTMLCODE") return WriteString(textObject->GetSource());
    if (name == "UNICODEC") {
        const int32_t code = textObject->CParam;
        if (code == kEnDash || code == kEmDash) return WriteString("-");
        // A decimal reference; a value that is no character stands as the
        // replacement character.
        const bool character = code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        // The code is written in decimal: 8364 gives &#8364;. Zero, negative values, surrogates
        // and values above 0x10FFFF give &#65533; instead.
        return WriteStringInt("&#", character ? code : 0xFFFD) && WriteString(";");
    }
    bool ok = WriteAttrValue("<textobj name=\"", name);
    if (!textObject->GetSource().empty())
        ok = ok && WriteAttrValue(" source=\"", textObject->GetSource());
    if (textObject->IParam > 0) ok = ok && WriteStringInt(" iparam=", textObject->IParam);
    // Without parameters the element has no content and is closed in its start tag; otherwise the
    // parameters become its text.
    if (textObject->Params.empty()) return ok && WriteString("/>");
    ok = ok && WriteString(">");
    // In a footnote block the number symbol becomes a link whose target is "FNN_" followed by the
    // name of the block. The names are compared without regard to letter case.
    if (Block && Block->Kind() == TLXOPagePropertyKind::lxoIsFootnote &&
        platform::SameText(name, "SYMBOL") && platform::SameText(textObject->GetSource(), "FOOTNR"))
        ok = ok && WriteAttrValue("<a href=\"#FNN_", Block->Name) && WriteString(">") &&
             WriteEscapedString(textObject->Params) && WriteString("</a>");
    else
        ok = ok && WriteEscapedString(textObject->Params);
    return ok && WriteString("</textobj>");
}

// Images are tested first, so a picture is written as one even if it has paired modes. An image
// without an object falls through to the other branches.
bool TLXOHTMLWriter::WriteTextObject(TLXOTextObj* textObject, TParagraph* par, int32_t position) {
    (void)par, (void)position;
    bool ok = true;
    const bool paired = textObject->HasMode(TLXOTextObjMode::lxomPaired);
    if (textObject->Type == TLXOTextObjType::lxoobjImage && textObject->GetObject())
        ok = WritePicture(textObject);
    else if (paired && textObject->HasMode(TLXOTextObjMode::lxomOpening))
        ok = WriteOpeningObject(textObject);
    else if (paired && textObject->HasMode(TLXOTextObjMode::lxomClosing))
        ok = WriteClosingObject(textObject);
    else
        ok = WriteSingleObject(textObject);
    // A blank after an object does not follow another blank in the output, so it may be written as
    // a plain one.
    FPrevChar = 0;
    return ok;
}

}  // namespace richtext
