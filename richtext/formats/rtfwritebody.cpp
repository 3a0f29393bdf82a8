// The RTF writer's body: header and footer groups, paragraph starts with
// the two remembered banks, paragraph properties, borders, shading, list
// texts, tables and nested rows, character runs, characters and text
// objects.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/rtfwrite.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// A line end is no text to an RTF reader, so the CR LF pairs written after rows, cells and
// paragraphs shape the file alone. They also end a control word such as \cell, which is why the
// callers can clear DelimiterPending after writing one.
constexpr const char* kCRLF = "\r\n";
constexpr int32_t kUnicodeDashEn = 2013;
constexpr int32_t kUnicodeDashEm = 2014;
constexpr int32_t kLevelDown = 32768;

// Border kinds 0..28 as words.
const char* BorderKindWord(int32_t type) {
    static const char* const kWords[] = {
        "\\brdrs",          "\\brdrnil",      "\\brdrth",       "\\brdrsh",     "\\brdrdb",
        "\\brdrdot",        "\\brdrdash",     "\\brdrhair",     "\\brdrinset",  "\\brdrdashsm",
        "\\brdrdashd",      "\\brdrdashdd",   "\\brdroutset",   "\\brdrtriple", "\\brdrtnthsg",
        "\\brdrthtnsg",     "\\brdrtnthtnsg", "\\brdrtnthmg",   "\\brdrthtnmg", "\\brdrtnthtnmg",
        "\\brdrtnthlg",     "\\brdrthtnlg",   "\\brdrtnthtnlg", "\\brdrwavy",   "\\brdrwavydb",
        "\\brdrdashdotstr", "\\brdremboss",   "\\brdrengrave",  "\\brdrframe"};
    // The table has 29 entries, so 28 is the last valid index. A kind outside the range becomes a
    // single line instead of reading past the table, and kind 0 is that same single line.
    return type >= 0 && type <= 28 ? kWords[type] : "\\brdrs";
}

// The sides of a box: word suffix, type, width and colour codes, flag bit
// and padding code.
struct TBorderSide {
    const char* Suffix;
    uint8_t Type, Width, Color;
    int32_t Flag;
    uint8_t Padding;
};
// The order of the rows is relied on elsewhere. WriteBorders takes the first four for a paragraph,
// all six for a table row, and addresses the sides of a cell by index (3, 1, 2, 0 is bottom,
// right, top, left). The flag bits do not follow the row order: left 1, top 2, right 4, bottom 8.
// The two inner sides have no padding, shown by code 0.
constexpr TBorderSide kSides[] = {
    {"l", AttrCode::BorderTypeL, AttrCode::BorderWidthL, AttrCode::BorderColorL, 1,
     AttrCode::PaddingLeft},
    {"r", AttrCode::BorderTypeR, AttrCode::BorderWidthR, AttrCode::BorderColorR, 4,
     AttrCode::PaddingRight},
    {"t", AttrCode::BorderTypeT, AttrCode::BorderWidthT, AttrCode::BorderColorT, 2,
     AttrCode::PaddingTop},
    {"b", AttrCode::BorderTypeB, AttrCode::BorderWidthB, AttrCode::BorderColorB, 8,
     AttrCode::PaddingBottom},
    {"v", AttrCode::BorderTypeV, AttrCode::BorderWidthV, AttrCode::BorderColorV, 0x80, 0},
    {"h", AttrCode::BorderTypeH, AttrCode::BorderWidthH, AttrCode::BorderColorH, 0x100, 0},
};

// A cell is itself a paragraph: it can hold the cell's first text and have further paragraphs as
// children. The state bit alone does not decide; the type must be a division and the parent a row.
bool IsCellPar(const TParagraph* p) {
    return p && p->HasState(kParCell) && p->ParType() == kParTypeDiv && p->Parent() &&
           p->Parent()->ParType() == kParTypeRow;
}

}  // namespace

// ---- Header and footer groups ----

bool TLXORTFWriter::WriteElementStart(TLXORTFDataBlock* block) {
    using K = TLXOPagePropertyKind;
    using R = TLXOPagePropertyRange;
    // Nothing is written for a block of another kind, for a switched-off header or footer, or for
    // a range that standard RTF cannot say in the standard mode. The answer is false in those
    // cases, the same as for a stream that refuses the bytes. WriteElementEnd closes two braces,
    // so it must follow only a start that opened them.
    const K kind = block->Kind();
    if (kind != K::lxoIsHeader && kind != K::lxoIsFooter) return false;
    const bool header = kind == K::lxoIsHeader;
    if (Options.OnlyBody || Has(header ? RTFSave::NoHeaders : RTFSave::NoFooters)) return false;
    const std::string dest = header ? "\\header" : "\\footer";
    const R range = block->Range;
    // Whichever branch fills this text, it opens exactly two groups, the destination and one
    // inside it. WriteElementEnd writes "}}" to match, so a new branch has to keep to two braces.
    std::string open;
    if (Has(RTFSave::StandardHeadFoot) || OnlyStandardHeadFoot) {
        // With a title page the first-page and all-pages blocks are written and odd or even ones
        // are dropped. Without one, facing pages use the two ranges found for odd and even sides,
        // \headerr and \headerl for a header. A document with neither writes its all-pages block
        // alone.
        if (FTitlePage && range == R::lxoraOnFirstPage)
            open = "{" + dest + "f{";
        else if (FTitlePage && range == R::lxoraOnAllPages)
            open = "{" + dest + "{";
        else if (!FTitlePage && FFacingPages && range == FOddRange)
            open = "{" + dest + "r{";
        else if (!FTitlePage && FFacingPages && range == FEvenRange)
            open = "{" + dest + "l{";
        else if (!FTitlePage && !FFacingPages && range == R::lxoraOnAllPages)
            open = "{" + dest + "{";
        else
            return false;
    } else {
        // A named block names itself; an unnamed one after a named one
        // writes an empty name, so that the reader does not carry a name
        // over to it.
        if (!block->Name.empty()) {
            if (!Raw("{\\*\\lxoelementname{") || !WriteEscaped(block->Name) || !Raw("}}"))
                return false;
            FElementNamed = true;
        } else if (FElementNamed) {
            if (!Raw("{\\*\\lxoelementname{}}")) return false;
            FElementNamed = false;
        }
        switch (range) {
            case R::lxoraOnFirstPage:
                open = "{" + dest + "f{";
                break;
            case R::lxoraOnAllPages:
                open = "{" + dest + "{";
                break;
            case R::lxoraOnEvenPages:
                open = "{" + dest + "l{";
                break;
            case R::lxoraOnOddPages:
                open = "{" + dest + "r{";
                break;
            default:
                // Ranges without a standard word get an engine word with the range's number in it.
                // The leading \* tells a reader that does not know the word to skip the whole
                // group, so the text does not land in the body.
                open = std::string("{\\*\\lxo") + (header ? "header" : "footer") +
                       platform::IntToStr(static_cast<int32_t>(range)) + "{";
                break;
        }
    }
    bool ok = Raw(open);
    if (block->Readonly) ok = ok && Raw("\\lxoreadonly1");
    // The block starts a group of its own, so what was remembered from the text before it says
    // nothing about the properties in force here. The first paragraph therefore begins with \pard,
    // and with \plain or a style, and no list is carried in.
    FForcePard = FForcePlain = true;
    FList = TListState();
    return ok;
}

// The order of closing follows the nesting: field results first, then a numbering group, then the
// two groups of the block itself. The calls stand to the left of "&& ok", so the closing braces
// are still attempted after an earlier write has failed.
bool TLXORTFWriter::WriteElementEnd(TLXORTFDataBlock* block) {
    (void)block;
    bool ok = CloseOpenFields();
    if (FList.PnOpen) ok = Raw("}") && ok;
    FList = TListState();
    ok = Raw(std::string("}}") + kCRLF) && ok;
    FForcePard = FForcePlain = true;
    DelimiterPending = false;
    return ok;
}

bool TLXORTFWriter::CloseOpenFields() {
    // Result groups of fields whose closing object never came end with the
    // block, so that the braces balance.
    bool ok = true;
    // An opened field leaves three groups open: "{\field", "{\fldrslt" and the brace after it.
    // Three closing braces per counted field balance them. The lists of starting paragraphs are
    // emptied with the counters, since they have one entry for a field that is open.
    for (; FOpenHyperlinks > 0; --FOpenHyperlinks) ok = Raw("}}}") && ok;
    for (; FOpenMergeFields > 0; --FOpenMergeFields) ok = Raw("}}}") && ok;
    FFieldPars.clear();
    FLinkPars.clear();
    return ok;
}

// ---- Paragraphs ----

bool TLXORTFWriter::CloseOpenPn() {
    if (!FList.PnOpen) return true;
    // The flag is cleared before the brace is written, so a second call writes nothing and cannot
    // close a group that belongs to something else.
    FList.PnOpen = false;
    return Raw("}");
}

// \pard also takes a paragraph out of its table, so inside one the table words must follow at
// once. In a table nested in another, FDepth is 2 and the result is "\pard\intbl\itap2". The
// current bank and the line spacing are emptied to agree with what \pard leaves in force.
bool TLXORTFWriter::ResetParagraph() {
    bool ok = Raw("\\pard");
    if (FDepth > 0) ok = ok && Word("\\intbl\\itap", FDepth);
    Cur().Clear();
    FLastLineSpacing = 0;
    return ok;
}

// At the start of a band its text group is left out when the text is empty; at the end it is
// written even then. The text is turned into code page 1252 bytes before it is escaped. The start
// or end word itself follows in both cases.
bool TLXORTFWriter::WriteBandText(TParagraph* par, bool end) {
    const std::string text = platform::WideToMultiByte(1252, RefreshBandText(par));
    bool ok = true;
    if (!text.empty() || end) ok = Raw("{\\*\\lxomergepar{") && WriteEscaped(text) && Raw("}}");
    return ok && Raw(end ? "\\lxomergeend" : "\\lxomergestart");
}

// Writes the changes from the paragraph before, using two banks. Prev() holds what the last
// paragraph left in force; it is copied to Cur(), the steps below compare with Cur() and update
// it, and the banks swap near the end. The numbered order matters: breaks come before \pard, \pard
// before any property, and the style word before the paragraph's own properties, which must
// override it. Character attributes of an empty paragraph or of text without attribute words come
// last.
bool TLXORTFWriter::WriteParagraphStart(TParagraph* par, uint8_t parType, TLXOTextStyle* style) {
    (void)style;
    FParagraph = par;
    CurrentAttr = -1;
    FFirstRun = true;
    FStyleSelected = false;
    bool ok = true;
    const bool isCell = IsCellPar(par);
    // 1.
    const int32_t section = static_cast<int32_t>(static_cast<uint32_t>(par->SectionID));
    // The page break is handed to WriteSectionBreak when a section starts, so no separate \page is
    // written as well. FSection starts at 0 and is updated after a break, so a paragraph that
    // still belongs to section 0, or to the section just begun, gives no new break. Inside a table
    // no section break is written here.
    const bool pageBreak = par->HasState(kParPageBreak) && !Options.NoPageBreaks;
    if (par->HasState(kParSectionStart) && section != FSection && !Options.NoPageInfo &&
        !Has(RTFSave::NoPageSetup) && !Has(RTFSave::NoSectionBreaks) && FDepth == 0) {
        ok = WriteSectionBreak(par, pageBreak);
        FSection = section;
    } else if (pageBreak) {
        ok = Raw("\\page");
    }
    // 2.
    if (parType >= kParTypeReportGroup && parType <= kParTypeReportFooter)
        ok = ok && WriteBandText(par, false);
    // 3.
    TLXORTFStyleElement* named = Has(RTFSave::NoStyles) ? nullptr : NamedStyleOf(par);
    // A style without a number is not in the style sheet written to this file. It is then treated
    // as no style at all, so that no \s word points to a missing entry; the paragraph's inherited
    // properties are written out instead.
    const int32_t number = StyleNumber(named);
    if (number <= 0) named = nullptr;
    FParStyle = named;
    // FLastStyle starts at -1, so the first paragraph is forced to begin with \pard. With a named
    // style \plain is not requested here, since step 8 writes it together with \s.
    if (number != FLastStyle || par->Count() == 0) {
        FForcePard = true;
        if (!named) FForcePlain = true;
    }
    // A paragraph that leaves a list starts afresh.
    int32_t level = 0;
    // Leaving a list is answered with \pard below, because \ls stays in force from paragraph to
    // paragraph until \pard ends it.
    bool noNumber = false;
    TLXORTFNumberStyleCollection* numbers = RTFProps->NumberStyles();
    TLXORTFNumberingStyle* numberStyle =
        numbers ? numbers->NumberStyleOf(par, level, noNumber) : nullptr;
    if (FList.Style && !numberStyle) FForcePard = true;
    // 4.
    if (FForcePard || par->GetAttr(AttrCode::BorderFlags, 0) != Prev().BorderFlags) {
        // A changed set of border sides leads here too. Border words stay in force and have no
        // counterpart that takes one side away, so \pard removes them and step 6 writes the new
        // set. Forgetting the list style here makes WriteParagraphProps say \ls again after the
        // \pard.
        ok = ok && CloseOpenPn();
        FList.Style = nullptr;
        ok = ok && ResetParagraph();
        if (FForcePlain && !FStyleSelected) {
            ok = ok && Raw("\\plain");
            FCharRecords[FPrevRecord] = TLXOCharAttrEntry();
            FPrevHasFont = false;
        }
        // After \pard nothing of the former paragraph is in force. ResetParagraph emptied the
        // current bank; this one must be emptied too, since it is copied over the current one
        // next. With old values left in it, properties equal to the former paragraph's would be
        // taken for written and left out.
        Prev().Clear();
        FForcePard = false;
        FLineMultiple = false;
    }
    // 5.
    Cur() = Prev();
    // 6.
    const int32_t borderFlags = par->GetAttr(AttrCode::BorderFlags, 0);
    // The borders of a cell are not written as paragraph borders. They belong to the row
    // definition, where WriteRowDefinition writes them with the \clbrdr words.
    if (borderFlags != 0 && !isCell) {
        if (borderFlags & kBorderFlagOwnBox) ok = ok && Raw("\\box\\brdrs");
        ok = ok && WriteBorders(par, "\\brdr", true, false, true);
    }
    // Set after WriteBorders and not before, since WriteBorder compares the bank's old flags with
    // the new ones. After a \pard the bank holds 0, so flags of 15 write all four sides; a
    // following paragraph with equal flags and equal sides writes none.
    Cur().BorderFlags = borderFlags;
    // 7.
    if (par->HasState(kParHidden)) ok = ok && Raw("\\lxoparhide1");
    // The member remembers the direction across paragraphs. A right-to-left paragraph says so each
    // time, and \ltrpar is written once, at the first paragraph that goes back.
    if (par->HasState(kParRightToLeft)) {
        ok = ok && Raw("\\rtlpar");
        FRightToLeft = true;
    } else if (FRightToLeft) {
        ok = ok && Raw("\\ltrpar");
        FRightToLeft = false;
    }
    // 8.
    if (named) {
        // The style's character attributes become the previous record, so the first run writes
        // only its differences from the style. FStyleSelected keeps WriteCharAttrs from putting a
        // \plain in front of that run, which would undo the style just chosen. FPrevHasFont is
        // cleared so that the run still names its font and size.
        ok = ok && Word("\\plain\\s", number);
        FStyleSelected = FStyleWritten = true;
        TLXOCharAttrEntry entry;
        named->TextStyle()->GetCharAttrs(entry, false, true);
        FCharRecords[FPrevRecord] = entry;
        FPrevHasFont = false;
    } else if (FStyleWritten) {
        // Written once when a paragraph without a style follows one with a style. FStyleWritten is
        // kept apart from FStyleSelected, which covers the first run of one paragraph.
        ok = ok && Raw("\\s0");
        FStyleWritten = false;
    }
    FLastStyle = number;
    // 9.
    ok = ok && WriteParagraphProps(par, named == nullptr, isCell, true);
    // A cell's shading goes into its row definition with the \clc words. Writing it here as well
    // would shade the cell's first paragraph on its own.
    if (!isCell) ok = ok && WriteShading(par, true, false, true);
    // 10.
    int32_t value = 0;
    // The value may come from a style. FLastToc remembers that a nonzero level was written, so
    // that the first paragraph without the attribute gets \toc0 and later ones get nothing.
    if (par->FindAttrInherited(AttrCode::ParIsOutline, value)) {
        ok = ok && Word("\\toc", value);
        FLastToc = value;
    } else if (FLastToc != 0) {
        ok = ok && Raw("\\toc0");
        FLastToc = 0;
    }
    // 11.
    if (par->FindAttr(AttrCode::CharsPerLine, value)) ok = ok && Word("\\lxomaxpar", value);
    // 12. The caret, the selection's other end and selected cells.
    if (Has(RTFSave::SelectionMarks) && !Options.ClipboardOperation) {
        // With a selection, both ends are marked. If the caret is at the start, at position 3, and
        // the selection ends at 10, the caret's paragraph gets \lxoparsel3 and the end paragraph
        // \lxoparsel10. When both ends lie in one paragraph it gets both words, the caret's first.
        if (const TLXORTFDataCursor* cursor = Document->Cursor()) {
            if (par == cursor->CaretPar) ok = ok && Word("\\lxoparsel", cursor->CaretPos);
            if (cursor->HasSelection(true)) {
                int32_t startPos = 0, endPos = 0;
                TParagraph* start = cursor->GetSelStart(startPos);
                TParagraph* end = cursor->GetSelEnd(endPos);
                const bool caretAtStart = start == cursor->CaretPar && startPos == cursor->CaretPos;
                TParagraph* other = caretAtStart ? end : start;
                if (par == other) ok = ok && Word("\\lxoparsel", caretAtStart ? endPos : startPos);
            }
        }
        if (isCell && par->HasState(kParCellSelected)) ok = ok && Raw("\\lxocellsel");
    }
    // 13.
    FForcePlain = true;
    const uint32_t endAttr = par->ParEndWord() & kAttrWordIndexMask;
    // An empty paragraph has no run that could carry its font and size, so the attributes of its
    // end are written now and kept as the previous record. Index 0 means plain attributes and
    // needs no words here. In the other cases FLastAttr becomes -1, meaning that no run has been
    // written yet.
    if (par->Count() == 0 && endAttr != 0 && !Has(RTFSave::NoCharAttrs)) {
        TLXOCharAttrEntry current;
        RTFProps->AttrCache().GetEntry(endAttr, current);
        const int32_t font = endAttr < FFontMap.size() ? FFontMap[endAttr] : -1;
        ok = ok && WriteCharAttrs(par, current, FCharRecords[FPrevRecord], font);
        FCharRecords[FPrevRecord] = current;
        FLastAttr = static_cast<int32_t>(endAttr);
    } else {
        FLastAttr = -1;
    }
    // 14.
    FPrevBank = 1 - FPrevBank;
    // Text without attribute words runs with the plain attributes.
    if (par->Count() > 0 && !par->HasCharAttrs()) ok = ok && SetCharAttr(0);
    return ok;
}

// Writes a word unless the bank shows its value to be in force, and notes the value in both cases
// of useRemembered. An emptied bank holds zeros, as \pard does: a left indent of 0 is then left
// out, 720 gives \li720, the same indent in the next paragraph gives nothing, and a return to 0
// gives \li0. The code is the index into the bank and must stay below 96.
bool TLXORTFWriter::WriteParValue(const char* word, uint8_t code, int32_t value,
                                  bool useRemembered) {
    int32_t& slot = Cur().Values[code];
    if (useRemembered && slot == value) return true;
    slot = value;
    return Word(word, value);
}

// Serves a paragraph and a style alike; the cast tells them apart. For a paragraph a missing
// property counts as 0 and is written if something else is in force, while a style leaves it out.
// A paragraph with a named style passes useRemembered as false, so all of its indents, spacing and
// alignment are said again after \s and win over what the style brings.
bool TLXORTFWriter::WriteParagraphProps(TLXOTextStyle* style, bool useRemembered, bool isCell,
                                        bool inherited) {
    bool ok = true;
    auto* par = dynamic_cast<TParagraph*>(style);
    // 1. Numbering.
    TLXORTFNumberStyleCollection* numbers = RTFProps->NumberStyles();
    int32_t level = 0;
    bool continuation = false;
    TLXORTFNumberingStyle* numberStyle =
        numbers ? numbers->NumberStyleOf(style, level, continuation) : nullptr;
    // A continuation paragraph belongs to the list but has no number. Recording no style for it
    // makes the next numbered paragraph differ from FList.Style, so that \ls and the list text are
    // written again there.
    TLXORTFNumberingStyle* state = continuation ? nullptr : numberStyle;
    const bool noListWords = NoNumberProps || Has(RTFSave::NoListNumbering) ||
                             Has(RTFSave::OldNumbering) || FLastListID <= 0;
    // While paragraphs in a row share one numbering style, \ls stays in force and nothing is
    // repeated. A \pard has cleared FList.Style, so the words come back after it. A style-sheet
    // entry always passes this test, as it has no paragraph before it to rely on.
    if (!par || state != FList.Style || continuation) {
        ok = CloseOpenPn();
        if (numberStyle && !noListWords && numberStyle->ListID > 0) {
            ok = ok && Word("\\ls", numberStyle->ListID);
            // Levels count from 1 in the document and from 0 in RTF: level 3 gives \ilvl2, and a
            // level of 0 is lifted to 1 and gives \ilvl0. Numbering without an outline group has
            // the single level 0, which is left out for paragraphs in cells.
            if (numberStyle->Group >= 1)
                ok = ok && Word("\\ilvl",
                                std::max(1, style->GetAttrInherited(AttrCode::NumberLevel, 1)) - 1);
            else if (!par || !par->Cell())
                ok = ok && Raw("\\ilvl0");
            if (continuation) ok = ok && Raw("\\pnlvlcont");
            // The list text is the number as plain characters, for readers that do not know \ls;
            // those that do know it skip the group and count for themselves.
            if (par && !continuation && !Has(RTFSave::NoListText))
                ok = ok && WriteListText(par, numberStyle);
        }
        int32_t start = 0;
        if (numberStyle && style->FindAttr(AttrCode::NumberStart, start))
            ok = ok && Word("\\pnstart", start);
        // Only a document paragraph changes the list state. Writing a style that has numbering
        // must not make the next paragraph believe its \ls is in force.
        if (par) FList.Style = state;
    }
    // 2. Indents and spacing.
    // A style of the style sheet writes only what it sets itself, so that
    // what it takes from its base style stays in force.
    auto indentOrSpacing = [&](const char* word, uint8_t code) {
        int32_t value = 0;
        const bool found =
            inherited ? style->FindAttrInherited(code, value) : style->FindAttr(code, value);
        if (!par && !found) return true;
        return WriteParValue(word, code, value, useRemembered);
    };
    ok = ok && indentOrSpacing("\\li", AttrCode::IndentLeft) &&
         indentOrSpacing("\\fi", AttrCode::IndentFirst) &&
         indentOrSpacing("\\ri", AttrCode::IndentRight);
    // Space before and after is left out for the cell paragraph itself; further paragraphs inside
    // the cell are not cells and keep theirs.
    if (!isCell)
        ok = ok && indentOrSpacing("\\sb", AttrCode::SpaceBefore) &&
             indentOrSpacing("\\sa", AttrCode::SpaceAfter);
    // 3.
    int32_t value = 0;
    if (style->FindAttr(AttrCode::ParProtected, value) && value != 0 && !Options.NoAfsProtected)
        ok = ok && Raw("\\lxoparprot1");
    // 4. Line spacing.
    int32_t lineHeight = 0, between = 0;
    // The "||" stops at an own line height, so a fixed spacing is looked at only without one, and
    // the line height wins when both are set. The inherited line height is asked for when the
    // paragraph sets neither, and not for cells.
    const bool own = style->FindAttr(AttrCode::LineHeight, lineHeight) ||
                     style->FindAttr(AttrCode::SpaceBetween, between);
    if (!own && inherited && !isCell) style->FindAttrInherited(AttrCode::LineHeight, lineHeight);
    if (lineHeight != 0) {
        // The line height is a percentage and \sl counts 240 for a single line when \slmult1
        // follows. So 150 gives 150 * 240 / 100 = 360, written as "\sl360\slmult1".
        ok = ok && Word("\\sl", lineHeight * 240 / 100) && Raw("\\slmult1");
        FLineMultiple = true;
        FLastLineSpacing = lineHeight;
    } else if (between != 0) {
        // \slmult stays in force like other paragraph words. After a multiple, a fixed spacing in
        // twips would be read as a factor, so \slmult0 goes first. It is left out when the
        // remembered state shows that no multiple is in force.
        if (!useRemembered || FLineMultiple) ok = ok && Raw("\\slmult0");
        ok = ok && Word("\\sl", between);
        FLineMultiple = false;
        FLastLineSpacing = between;
    } else if (useRemembered && FLastLineSpacing != 0) {
        // Without a spacing of its own the paragraph must end the one still in force.
        // FLastLineSpacing tells whether there is one; ResetParagraph has set it to 0 if a \pard
        // already ended it.
        ok = ok && Raw("\\sl0");
        FLastLineSpacing = 0;
        FLineMultiple = false;
    }
    // 5.
    if (isCell) FForcePard = true;
    // 6. Tab stops.
    for (int32_t i = 0; i < style->TabCount() && ok; ++i) {
        // In RTF the kind and leader words describe the tab stop that the next \tx sets, so they
        // must come before the position. Kind 1 with leader 1 at 5000 gives "\tqr\tldot\tx5000". A
        // bar tab has no \tx; its position goes with \tb itself. The kind is held to 4, the last
        // entry of the table.
        int32_t position = 0;
        uint8_t fillColor = 0, fill = 0;
        TTabKind kind{};
        style->TabGet(i, position, fillColor, fill, kind);
        static const char* const kKinds[] = {"", "\\tqr", "\\tqc", "\\tqdec", "\\tb"};
        static const char* const kLeaders[] = {"",       "\\tldot", "\\tlmdot", "\\tlhyph",
                                               "\\tlul", "\\tlth",  "\\tleq",   "\\tlarrow"};
        const bool bar = kind == TTabKind::tkBarTab;
        if (!bar) ok = Raw(kKinds[std::min<int32_t>(static_cast<int32_t>(kind), 4)]);
        if (fill > 0 && fill < 8) ok = ok && Raw(kLeaders[fill]);
        if (fillColor != 0) ok = ok && Word("\\tbxcolor", ColorNumber(fillColor));
        ok = ok && Word(bar ? "\\tb" : "\\tx", position);
    }
    if (par && style->TabCount() > 0) {
        // No word takes a single tab stop away. When the next paragraph has other tabs, or there
        // is none, the next start is made to write \pard; with equal tabs the stops may stay.
        TParagraph* next = par->NextPar();
        if (!next || !style->TabsEqual(next)) FForcePard = true;
    }
    // 7. Alignment.
    int32_t align = 0;
    if (inherited)
        style->FindAttrInherited(AttrCode::Alignment, align);
    else
        style->FindAttr(AttrCode::Alignment, align);
    static const char* const kAlign[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
    // A style that does not set the alignment is passed over, so that its base style's value
    // stays. For a paragraph 0, left, is both the missing value and what \pard leaves, so
    // left-aligned text after a reset writes nothing. A number outside 0 to 3 is written as left.
    if (par || style->FindAttr(AttrCode::Alignment, align)) {
        int32_t& slot = Cur().Values[AttrCode::Alignment];
        if (!useRemembered || slot != align)
            ok = ok && Raw(kAlign[align >= 0 && align <= 3 ? align : 0]);
        slot = align;
    }
    // 8. Vertical alignment.
    if (!isCell && par) {
        // The same scheme as for the alignment, with top as 0. Cells are left out because their
        // vertical alignment is a \clvertal word in the row definition.
        int32_t vertical = 0;
        style->FindAttrInherited(AttrCode::VertAlignment, vertical);
        int32_t& slot = Cur().Values[AttrCode::VertAlignment];
        if (!useRemembered || vertical != slot) {
            static const char* const kVert[] = {"\\vertalt", "\\vertalc", "\\vertalb", "\\vertalj"};
            ok = ok && Raw(kVert[vertical >= 0 && vertical <= 3 ? vertical : 0]);
        }
        slot = vertical;
    }
    // 9.
    if (style->FindAttr(AttrCode::ParID, value)) ok = ok && Word("\\lxoparid", value);
    // Only the low eight bits go into the file.
    if (style->FindAttr(AttrCode::ParFlags, value)) ok = ok && Word("\\lxoparflg", value & 255);
    // 10.
    if (style->FindAttr(AttrCode::ParKeepN, value) && value != 0 && !Options.IgnoreKeepN) {
        // This property is not kept in the banks and \keepn is not undone by a word here, so the
        // next paragraph is made to start with \pard.
        ok = ok && Raw("\\keepn");
        FForcePard = true;
    }
    if (style->FindAttr(AttrCode::ParKeep, value) && value != 0) ok = ok && Raw("\\keep");
    // 11.
    if (style->FindAttr(AttrCode::NoWrap, value) && value != 0) {
        // FNoWrap follows this engine word separately from the banks: besides the \pard asked for
        // here, the first paragraph that wraps again also gets an explicit \nowwrap0.
        ok = ok && Raw("\\nowwrap1");
        FForcePard = FNoWrap = true;
    } else if (FNoWrap) {
        ok = ok && Raw("\\nowwrap0");
        FNoWrap = false;
    }
    // 12.
    if (par && !par->GetName().empty())
        ok = ok && Raw("{\\*\\lxoparname{") && WriteEscaped(par->GetName()) && Raw("}}");
    std::u16string text;
    if (style->GetAttrString(AttrCode::ParName, text))
        ok = ok && Raw("{\\*\\lxocellname{") && WriteWideString(text) && Raw("}}");
    if (style->GetAttrString(AttrCode::ParCommand, text))
        ok = ok && Raw("{\\*\\lxocellcom{") && WriteWideString(text) && Raw("}}");
    if (style->FindAttr(158, value)) ok = ok && Word("\\lxocellfrm", value);
    return ok;
}

// Writes the paragraph's number as characters, followed by a tab, in a group of its own. The size
// comes from the numbering style, then from the paragraph, then from the default. \fs counts half
// points and the stored size hundredths of a point, so 1100 / 50 gives \fs22, which is 11 points.
bool TLXORTFWriter::WriteListText(TParagraph* par, TLXORTFNumberingStyle* numberStyle) {
    if (NoNumberProps) return true;
    TLXOTextStyle* holder = nullptr;
    std::u16string text;
    par->GetNumberText(holder, false, text);
    bool ok = Raw(Has(RTFSave::OldNumbering) ? "{\\pntext" : "{\\listtext");
    if (!numberStyle->Font().empty()) {
        TLXOTextStyle* ts = numberStyle->TextStyle();
        ok = ok && Word("\\f",
                        FindFontNumber(numberStyle->Font(), ts->GetAttr(AttrCode::CharCharset, 1)));
    }
    int32_t size = numberStyle->TextStyle()->GetAttr(AttrCode::CharFontSize, 0);
    if (size <= 0) size = par->GetAttrInherited(AttrCode::CharFontSize, FDefaultSize);
    if (size / 50 > 0) ok = ok && Word("\\fs", size / 50);
    // The number text often starts with a digit, which would run into the control word before it:
    // "\fs22" and "1." would read as \fs221. The space ends the word and is not part of the text.
    // An empty number needs none, as \tab follows.
    if (!text.empty() && DelimiterPending) ok = ok && Raw(" ");
    DelimiterPending = false;
    for (char16_t c : text) ok = ok && WriteChar(c);
    DelimiterPending = false;
    return ok && Raw("\\tab}");
}

// Writes one side, if its flag is set. Type, width and colour are each taken from the side's own
// attribute, and from the common border attribute when the side has none, so a box can have one
// odd side. The three are looked up separately: a side may set its colour and share the common
// width.
bool TLXORTFWriter::WriteBorder(TLXOTextStyle* style, int32_t side, const char* prefix,
                                bool paragraph, bool useRemembered) {
    const TBorderSide& s = kSides[side];
    const int32_t flags = style->GetAttr(AttrCode::BorderFlags, 0);
    if ((flags & s.Flag) == 0) return true;
    int32_t type = 0, width = 0, color = 0;
    if (!style->FindAttr(s.Type, type)) style->FindAttr(AttrCode::BorderType, type);
    if (!style->FindAttr(s.Width, width)) style->FindAttr(AttrCode::BorderWidth, width);
    if (!style->FindAttr(s.Color, color)) style->FindAttr(AttrCode::BorderColor, color);
    // For a paragraph an unchanged side is left out. The type is stored plus one, because type 0
    // is a real kind and an empty slot also holds 0. Flags, type, width and colour must all agree
    // with the bank; one difference writes the side in full.
    if (paragraph && useRemembered) {
        TParBank& bank = Cur();
        if (bank.BorderFlags == flags && bank.Values[s.Type] == type + 1 &&
            bank.Values[s.Width] == width && bank.Values[s.Color] == color)
            return true;
        bank.Values[s.Type] = type + 1;
        bank.Values[s.Width] = width;
        bank.Values[s.Color] = color;
    }
    // The side word comes first, since in RTF the kind, width, colour and spacing words apply to
    // the side named last. A left side of kind 0, width 15 and colour-table number 2 becomes
    // "\brdrl\brdrs\brdrw15\brdrcf2" with the paragraph prefix.
    bool ok = Raw(std::string(prefix) + s.Suffix) && Raw(BorderKindWord(type));
    if (width != 0 || Has(RTFSave::AllBorderWords)) ok = ok && Word("\\brdrw", width);
    if (color != 0 || Has(RTFSave::AllBorderWords)) ok = ok && Word("\\brdrcf", ColorNumber(color));
    if (paragraph && s.Padding != 0) {
        // The distance from text to border is the padding of that side, or the common padding when
        // that is missing or 0. Rows and cells do not take this path: their padding has words of
        // its own in the row definition.
        int32_t spacing = style->GetAttr(s.Padding, 0);
        if (spacing == 0) spacing = style->GetAttr(AttrCode::PaddingAll, 0);
        if (spacing > 0) ok = ok && Word("\\brsp", spacing);
    }
    return ok;
}

// Rows have six sides, since they also describe the inner vertical and horizontal lines.
// Paragraphs have the four outer ones. Cells are written without the remembered state, as every
// cell definition starts from nothing.
bool TLXORTFWriter::WriteBorders(TLXOTextStyle* style, const char* prefix, bool paragraph,
                                 bool cell, bool useRemembered) {
    bool ok = true;
    if (cell) {
        for (int32_t side : {3, 1, 2, 0}) ok = ok && WriteBorder(style, side, prefix, false, false);
        return ok;
    }
    const int32_t sides = paragraph ? 4 : 6;
    for (int32_t side = 0; side < sides; ++side)
        ok = ok && WriteBorder(style, side, prefix, paragraph, useRemembered);
    return ok;
}

// Works out the pattern colours, then the shading type, then the percentage, and writes each that
// differs from the bank. The prefix turns the same endings into paragraph words (\cfpat, \cbpat)
// or cell words (\clcfpat, \clcbpat). Cells pass useRemembered as false, so the slots left in the
// bank by one cell do not silence the next.
bool TLXORTFWriter::WriteShading(TLXOTextStyle* style, bool useRemembered, bool isCell,
                                 bool inherited) {
    const std::string prefix = isCell ? "\\clc" : "\\c";
    int32_t foreground = 0, background = 0, type = -1, shading = 0;
    if (inherited) {
        style->FindAttrInherited(AttrCode::FGColor, foreground);
        style->FindAttrInherited(AttrCode::BGColor, background);
    } else {
        style->FindAttr(AttrCode::FGColor, foreground);
        style->FindAttr(AttrCode::BGColor, background);
    }
    const bool hasShading = style->FindAttr(AttrCode::ShadingValue, shading) && shading != 0;
    // Here -1 means that no type is known yet. It may still be settled below, when a colour is
    // written; if it stays -1, no type word is written at all.
    if (!style->FindAttr(AttrCode::ShadingType, type)) {
        type = -1;
        if (hasShading || (foreground != 0 && foreground == FWhite)) type = inherited ? 1 : 0;
    }
    TParBank& bank = Cur();
    // 2.
    if (foreground != 0 && background == 0 && foreground != FWhite) {
        // A pattern colour without a background first counts as lying on white. Clearing the slot
        // makes the colour be written again even when the former paragraph had the same one, and
        // without asking for a \pard.
        background = FWhite;
        bank.Values[AttrCode::FGColor] = 0;
    } else if (foreground == FWhite && background != 0) {
        foreground = background;
    }
    bool ok = true;
    bool patternWritten = false;
    // 3. (the banks keep these in the slots of codes 50 and 51)
    int32_t& fgSlot = bank.Values[AttrCode::FGColor];
    int32_t& bgSlot = bank.Values[AttrCode::BGColor];
    // With colour 5 on no background and an empty bank, \cfpat is written for 5, the background is
    // then set to 5 as well, and \cbpat follows with the same colour. When another colour was in
    // force before, the next paragraph is also made to start with \pard.
    if (foreground != 0 && (!useRemembered || fgSlot != foreground)) {
        if (useRemembered && fgSlot != 0) FForcePard = true;
        ok = Word(prefix + "fpat", ColorNumber(foreground));
        fgSlot = foreground;
        patternWritten = true;
        // A pattern colour gives the paragraph a shading type; with one,
        // the background takes the foreground's colour.
        if (type < 0) type = 1;
        background = foreground;
    }
    if (background != 0 && (!useRemembered || bgSlot != background)) {
        if (useRemembered && bgSlot != 0) FForcePard = true;
        ok = ok && Word(prefix + "bpat", ColorNumber(background));
        bgSlot = background;
        patternWritten = true;
    }
    // 4.
    if (type < 0 && (patternWritten || hasShading)) type = foreground != 0 ? 1 : 0;
    // 5.
    bool shadingWritten = false;
    int32_t& typeSlot = bank.Values[AttrCode::ShadingType];
    // Type 2 says "no pattern", which would hide a percentage, so with one present it is treated
    // as type 0. The slot keeps the type plus one, so that an empty slot differs from type 0.
    const int32_t effective = type == 2 && hasShading ? 0 : type;
    if (effective >= 0 && (!useRemembered || typeSlot != effective + 1)) {
        typeSlot = effective + 1;
        static const char* const kPatterns[] = {"bdiag",   "cross",    "dcross",  "dkbdiag",
                                                "dkcross", "dkdcross", "dkfdiag", "dkhor",
                                                "dkvert",  "fdiag",    "horiz",   "vert"};
        if (isCell) {
            // Percentages are whole numbers in the document and hundredths of a percent in RTF: 25
            // becomes 2500. A type 0 cell at 100 percent writes no word at this point.
            // shadingWritten keeps step 6 from repeating the number.
            if (effective == 0 && shading * 100 != 10000) {
                ok = ok && Word("\\clshdng", shading * 100);
                shadingWritten = true;
            } else if (effective == 1 && shading != 0) {
                ok = ok && Word("\\clshdng", shading * 100);
                shadingWritten = true;
            } else if (effective == 2) {
                ok = ok && Raw("\\clshdnil");
            } else if (effective >= 3 && effective <= 14) {
                // Types 3 to 14 select the twelve pattern names in order, so type 3 gives
                // \clbgbdiag and type 14 gives \clbgvert. Paragraphs use the same names after \bg.
                ok = ok && Raw(std::string("\\clbg") + kPatterns[effective - 3]);
            }
        } else {
            if (effective <= 1) {
                ok = ok && Word("\\shading", shading * 100);
                shadingWritten = true;
            } else if (effective == 2) {
                ok = ok && Raw("\\bgbnil");
            } else if (effective <= 14) {
                ok = ok && Raw(std::string("\\bg") + kPatterns[effective - 3]);
            }
        }
    }
    // 6.
    int32_t& valueSlot = bank.Values[AttrCode::ShadingValue];
    // Catches a percentage that the type step did not write, such as the same type with a new
    // value: going from 25 to 50 leaves the type slot equal and writes \shading5000 here.
    if (hasShading && !shadingWritten && (!useRemembered || valueSlot != shading))
        ok = ok && Word(isCell ? "\\clshdng" : "\\shading", shading * 100);
    valueSlot = shading;
    return ok;
}

bool TLXORTFWriter::WriteParagraphEnd(TParagraph* par, uint8_t parType, bool notLast) {
    (void)notLast;
    if (parType == kParTypeTable || parType == kParTypeRow) return true;
    bool ok = true;
    // \cell or \nestcell ends the last paragraph of a cell, so a \par before it would add an empty
    // paragraph. That last paragraph is the cell itself when it has no children, or else its last
    // child. The last paragraph of a footnote block is likewise ended by its group.
    const bool cellEnd =
        (IsCellPar(par) && !par->HasChildren()) ||
        (!par->Next() && !par->HasChildren() && par->Parent() && IsCellPar(par->Parent()));
    const bool footnoteEnd = !par->Next() && !par->Parent() && Block &&
                             Block->Kind() == TLXOPagePropertyKind::lxoIsFootnote;
    // An empty paragraph of a cell right before a nested table is the
    // paragraph the reader starts for the table itself.
    const bool beforeNested =
        par->Count() == 0 && par->Cell() && par->Next() && par->Next()->ParType() == kParTypeTable;
    if (cellEnd || footnoteEnd || beforeNested) {
        ok = Raw(kCRLF);
    } else {
        ok = Raw("\\par");
        // A merge field still open at the last paragraph of its level is closed here, after \par,
        // so that its group does not reach into what follows. The counter goes down with it, so
        // the closing object finds nothing left to close.
        if (FOpenMergeFields > 0 && !par->Next()) {
            ok = ok && Raw("}}}");
            --FOpenMergeFields;
            if (!FFieldPars.empty()) FFieldPars.pop_back();
        }
        ok = ok && Raw(kCRLF);
    }
    DelimiterPending = false;
    return ok;
}

// The end mark of a report group gets a paragraph of its own, with \pard first so that it does not
// take over the properties of the band's last paragraph. A top-level group with nothing after it
// gets no such paragraph.
bool TLXORTFWriter::WriteContainerEnd(TParagraph* par) {
    if (par->ParType() != kParTypeReportGroup || (!par->Next() && !par->Parent())) return true;
    bool ok = WriteBandText(par, true) && ResetParagraph() && Raw(std::string("\\par") + kCRLF);
    FForcePard = FForcePlain = true;
    DelimiterPending = false;
    return ok;
}

// ---- Tables ----

bool TLXORTFWriter::WriteTable(TParagraph* table, TLXOTextStyle* style, bool start) {
    (void)style;
    bool ok = true;
    const bool rows = table->HasChildren();
    if (start) {
        const int32_t section = static_cast<int32_t>(static_cast<uint32_t>(table->SectionID));
        const bool pageBreak = table->HasState(kParPageBreak) && !Options.NoPageBreaks;
        // Section breaks belong to the top level, so a nested table does not write one. FSection
        // is set here, and WriteRow therefore does not repeat the break for a first row of the
        // same section.
        if (FDepth == 0 && table->HasState(kParSectionStart) && section != FSection &&
            !Options.NoPageInfo && !Has(RTFSave::NoPageSetup) && !Has(RTFSave::NoSectionBreaks)) {
            ok = WriteSectionBreak(table, pageBreak);
            FSection = section;
        } else if (pageBreak) {
            TParagraph* first = table->FirstChild();
            // When the first row starts a section, the page break is left to be noted by a single
            // engine word. Otherwise \page needs a paragraph to stand in before the table, which
            // the \par ends and \lxoignpar introduces.
            ok = Raw(first && first->HasState(kParSectionStart) ? "\\lxopage"
                                                                : "\\lxoignpar\\page\\par");
        }
        if (!table->GetName().empty())
            ok = ok && Raw("{\\*\\lxotable{") && WriteEscaped(table->GetName()) && Raw("}}");
        // The depth goes up before \tblstart and down after \tblend, so both words of a table
        // carry the same number: 1 for an outer table, 2 for one inside it. Paragraph starts, row
        // ends and cell ends choose their words by this depth.
        ++FDepth;
        if (rows && !IgnoreTableSETags) ok = ok && Word("\\tblstart", FDepth);
        // Properties remembered from before the table do not hold inside its rows, so both banks
        // start from zero.
        for (TParBank& bank : FBanks) bank.Clear();
    } else {
        if (rows && !IgnoreTableSETags) ok = Word("\\tblend", FDepth);
        if (FDepth > 0) --FDepth;
    }
    FForcePlain = FForcePard = true;
    return ok;
}

// The two table levels are laid out differently, as RTF asks. A top-level row writes its
// definition first, then the cells, then \row. A nested row opens a group, writes its cells, and
// puts the definition after them in \nesttableprops, ended by \nestrow. So at the start of a
// nested row there is nothing to write but the brace.
bool TLXORTFWriter::WriteRow(TParagraph* row, TLXOTextStyle* style, bool start, bool withCells) {
    (void)style, (void)withCells;
    TParagraph* table = row->Parent();
    const int32_t marginLeft = table ? table->GetAttr(AttrCode::BoxMarginLeft, 0) : 0;
    const bool onlySelected = CellSelection && WritingSelection;
    // Shared by both levels, so that the row flags stand in the same place, after the height and
    // before the cell definitions.
    auto flags = [&]() {
        bool ok = true;
        if (row->HasState(kParHeaderRow)) ok = Raw("\\trhdr");
        if (row->HasState(kParFooterRow)) ok = ok && Raw("\\trfooter");
        if (row->HasState(kParHiddenRow)) ok = ok && Raw("\\trhidden");
        return ok;
    };
    int32_t minHeight = 0, maxHeight = 0;
    const bool hasMin = row->FindAttr(AttrCode::BoxMinHeight, minHeight);
    const bool hasMax = row->FindAttr(AttrCode::BoxMaxHeight, maxHeight);
    bool ok = true;
    if (FDepth <= 1) {
        if (!start) {
            // The group of the row ends here and with it the properties set inside, so the next
            // paragraph must say its own again.
            FForcePard = FForcePlain = true;
            return Raw(std::string("\\row}") + kCRLF);
        }
        if (row == (table ? table->FirstChild() : nullptr)) {
            ok = CloseOpenPn();
            FForcePard = true;
        }
        const int32_t section = static_cast<int32_t>(static_cast<uint32_t>(row->SectionID));
        bool pageBreak = row->HasState(kParPageBreak);
        // A page break set on any cell counts for the whole row, since a break cannot be written
        // between the cells of one row. The loop stops at the first one found.
        for (TParagraph* c = row->FirstChild(); c && !pageBreak; c = c->Next())
            pageBreak = c->HasState(kParPageBreak);
        pageBreak = pageBreak && !Options.NoPageBreaks;
        if (row->HasState(kParSectionStart) && section != FSection && !Options.NoPageInfo &&
            !Has(RTFSave::NoPageSetup) && !Has(RTFSave::NoSectionBreaks)) {
            ok = ok && WriteSectionBreak(row, pageBreak);
            FSection = section;
        } else if (pageBreak) {
            ok = ok && Raw("\\lxoignpar\\page\\par");
        }
        // \trowd clears the row properties a reader still holds, so it must come before the words
        // that describe this row. The group opened here is closed by "\row}".
        ok = ok && Word("{\\trowd\\trleft", marginLeft);
        if (hasMin)
            ok = ok && Word("\\trrh", minHeight);
        else if (hasMax)
            ok = ok && Word("\\trrh", -maxHeight);
        ok = ok && flags();
        // \trgaph has one number for both sides, so it is written when left and right padding are
        // both set and equal. Different paddings are still told by the \trpadd words of
        // WriteRowDefinition.
        int32_t left = 0, right = 0;
        if (row->FindAttr(AttrCode::PaddingLeft, left) &&
            row->FindAttr(AttrCode::PaddingRight, right) && left == right)
            ok = ok && Word("\\trgaph", left);
        return ok && WriteRowDefinition(row, onlySelected);
    }
    if (start) return Raw("{");
    // RTF reads a positive \trrh as a least height and a negative one as an exact height: 400 lets
    // the row grow, -400 does not. With both heights set, a nested row uses the exact one and a
    // top-level row the least one.
    ok = Word("{\\*\\nesttableprops\\trowd\\trleft", marginLeft);
    if (hasMax)
        ok = ok && Word("\\trrh", -maxHeight);
    else if (hasMin)
        ok = ok && Word("\\trrh", minHeight);
    ok = ok && flags() && WriteRowDefinition(row, onlySelected) && Raw("\\nestrow}}") && Raw(kCRLF);
    FForcePard = FForcePlain = true;
    return ok;
}

// Describes a row and all its cells: padding, borders and width of the row first, then one run of
// words per cell, ended by \cellx. It is called before the cells of a top-level row and after
// those of a nested one, and depends on neither, since it reads the cells from the document.
bool TLXORTFWriter::WriteRowDefinition(TParagraph* row, bool onlySelected) {
    TParagraph* table = row->Parent();
    bool ok = true;
    int32_t value = 0;
    const int32_t all = row->GetAttr(AttrCode::PaddingAll, 0);
    static const struct {
        const char* Word;
        uint8_t Code;
    } kPaddings[] = {{"\\trpaddfl3\\trpaddl", AttrCode::PaddingLeft},
                     {"\\trpaddft3\\trpaddt", AttrCode::PaddingTop},
                     {"\\trpaddfr3\\trpaddr", AttrCode::PaddingRight},
                     {"\\trpaddfb3\\trpaddb", AttrCode::PaddingBottom}};
    // Each pair first names the unit, 3 for twips, and then the amount. A side's own value wins
    // even when it is 0; the common padding fills in for sides that are not set.
    for (const auto& p : kPaddings) {
        if (row->FindAttr(p.Code, value))
            ok = ok && Word(p.Word, value);
        else if (all != 0)
            ok = ok && Word(p.Word, all);
    }
    if (row->GetAttr(AttrCode::BorderFlags, 0) != 0)
        ok = ok && WriteBorders(row, "\\trbrdr", false, false, false);
    int32_t width = 0;
    // RTF counts preferred widths of kind 2 in fiftieths of a percent, so 5000 is the full width,
    // and of kind 3 in twips. A width of 20 or less is taken as not set. The fixed width is looked
    // for in the row before the table, the percentage in the table before the row.
    if (CellMaxWidth) {
        ok = ok && Raw("\\trftsWidth2\\trwWidth5000");
    } else if ((row->FindAttr(AttrCode::BoxWidth, width) ||
                (table && table->FindAttr(AttrCode::BoxWidth, width))) &&
               width > 20) {
        ok = ok && Word("\\trftsWidth3\\trwWidth", width);
    } else {
        // The document holds hundredths of a percent, twice as many units as RTF: 10000 is the
        // full width and is written as 5000, and half the width, 5000, as 2500.
        int32_t percent = 10000;
        if (table && table->FindAttr(AttrCode::BoxWidthPercent, value) && value > 20)
            percent = value;
        else if (row->FindAttr(AttrCode::BoxWidthPercent, value) && value > 20)
            percent = value;
        ok = ok && Word("\\trftsWidth2\\trwWidth", percent / 2);
    }
    // \cellx gives the right edge of a cell, not its width, so the widths are summed from the
    // table's left margin: with a margin of 100, cells of 2000 and 3000 give \cellx2100 and
    // \cellx5100. The sum is kept in 64 bits and held to the 32-bit range when written.
    int64_t x = table ? table->GetAttr(AttrCode::BoxMarginLeft, 0) : 0;
    TTextHeader* page = Document->Header();
    for (TParagraph* cell = row->FirstChild(); cell && ok; cell = cell->Next()) {
        // A cell left out adds nothing to the running edge, so the selected columns move together
        // to the left.
        if (onlySelected && !cell->HasState(kParCellSelected)) continue;
        int32_t colWidth = 0;
        const bool hasColWidth = cell->FindAttr(AttrCode::ColWidth, colWidth);
        const int32_t measured = cell->MeasuredWidthTwips();
        const bool hMerge = cell->HasState(kParHMergeCont) || cell->HasState(kParMergedRight);
        // A set column width is used unless the cell was measured wider and takes no part in a
        // horizontal merge. Without one, the measured width counts; a cell not measured yet gets
        // 720 twips, half an inch, and a continuation cell 0.
        int32_t w = 0;
        if (hasColWidth)
            w = measured > colWidth && !hMerge ? measured : colWidth;
        else
            w = cell->HasState(kParHMergeCont) ? 0 : measured > 0 ? measured : 720;
        bool maxCase = false;
        // The last cell takes what remains between the page margins. On a page 12240 wide with
        // margins of 1440, and with the cells before ending at 4000, that is 12240 - 2880 - 4000 =
        // 5360. If nothing remains, the cell keeps its own width.
        if (CellMaxWidth && !cell->Next()) {
            const int64_t left =
                int64_t{page->PageWidth()} - page->LeftMargin() - page->RightMargin() - x;
            if (left > 0) {
                w = static_cast<int32_t>(left);
                maxCase = true;
            }
        }
        // All words of a cell have to stand before its \cellx, which ends the definition of that
        // cell and begins the next.
        ok = WriteBorders(cell, "\\clbrdr", false, true, false) &&
             WriteShading(cell, false, true, false);
        int32_t percent = 0;
        // The preferred width follows the same units as the row's. The order of the cases matters:
        // a stretched cell comes first, then a set width, then a percentage, then the measured
        // width. \clftsWidth1 leaves the width to the reader when nothing is known.
        if (maxCase) {
            if (cell->FindAttr(AttrCode::ColWidthPercent, percent) && percent != 0)
                ok = ok && Word("\\clftsWidth2\\clwWidth", percent / 2);
            else
                ok = ok && Word("\\clftsWidth3\\clwWidth", w);
        } else if (hasColWidth) {
            ok = ok && Word("\\clftsWidth3\\clwWidth", colWidth);
        } else if (cell->FindAttr(AttrCode::ColWidthPercent, percent) && percent != 0) {
            ok = ok && Word("\\clftsWidth2\\clwWidth", percent / 2);
        } else if (measured <= 0) {
            ok = ok && Raw("\\clftsWidth1");
        } else {
            ok = ok && Word("\\clftsWidth3\\clwWidth", measured);
        }
        TParagraph* next = cell->Next();
        if (cell->HasState(kParVMergeCont))
            ok = ok && Raw("\\clvmrg");
        else if (cell->HasState(15) || (next && next->HasState(kParVMergeCont)))
            ok = ok && Raw("\\clvmgf");
        // A horizontal merge needs a first cell marked \clmgf and \clmrg on those that continue
        // it. A cell also counts as the first when its right neighbour is a continuation, so three
        // joined cells give \clmgf, \clmrg, \clmrg.
        if (cell->HasState(kParHMergeCont))
            ok = ok && Raw("\\clmrg");
        else if (cell->HasState(kParMergedRight) || (next && next->HasState(kParHMergeCont)))
            ok = ok && Raw("\\clmgf");
        // A cell that continues a vertical merge shows the look of the cell it belongs to, so
        // padding and vertical alignment are read from that owner. If no owner is found, the
        // cell's own values are used.
        TParagraph* owner = cell->HasState(kParVMergeCont) ? cell->MergeOwnerCell() : cell;
        if (!owner) owner = cell;
        const int32_t padAll = owner->GetAttrInherited(AttrCode::PaddingAll, 0);
        static const struct {
            const char* Word;
            uint8_t Code;
        } kCellPads[] = {{"\\clpadfl3\\clpadl", AttrCode::PaddingLeft},
                         {"\\clpadfr3\\clpadr", AttrCode::PaddingRight},
                         {"\\clpadft3\\clpadt", AttrCode::PaddingTop},
                         {"\\clpadfb3\\clpadb", AttrCode::PaddingBottom}};
        for (const auto& p : kCellPads) {
            int32_t pad = 0;
            if (owner->FindAttr(p.Code, pad))
                ok = ok && Word(p.Word, pad);
            else if (padAll != 0)
                ok = ok && Word(p.Word, padAll);
        }
        static const char* const kVert[] = {"\\clvertalt", "\\clvertalc", "\\clvertalb",
                                            "\\clvertalj"};
        const int32_t vertical = owner->GetAttrInherited(AttrCode::VertAlignment, 0);
        ok = ok && Raw(kVert[vertical >= 0 && vertical <= 3 ? vertical : 0]);
        x += w;
        ok = ok &&
             Word("\\cellx", static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)));
    }
    return ok;
}

bool TLXORTFWriter::WriteCell(TParagraph* cell, TLXOTextStyle* style, bool start) {
    (void)cell, (void)style;
    // The words for the next cell start from nothing: a new \pard, new character attributes and no
    // list carried over from this cell. The depth decides the end word, since \cell inside a
    // nested table would end the outer cell.
    if (!start) {
        FForcePlain = FForcePard = true;
        FList = TListState();
        DelimiterPending = false;
        return Raw(FDepth <= 1 ? "\\cell" : "\\nestcell") && Raw(kCRLF);
    }
    // The cell's properties come with its first paragraph (the cell itself).
    return true;
}

// ---- Character runs ----

int32_t TLXORTFWriter::ParFontNumber(TParagraph* par) const {
    // Font number 0 is the answer both for a missing paragraph and for one without a font. Charset
    // 1 stands for the default charset when the paragraph names a font but no charset.
    int32_t font = 0;
    if (!par || !par->FindAttrInherited(AttrCode::CharFont, font)) return 0;
    int32_t charset = 1;
    par->FindAttrInherited(AttrCode::CharCharset, charset);
    return FindFontNumber(RTFProps->GetFontName(font), charset);
}

// Turns an attribute index into words. Index 0 and below use an empty record, which means the
// paragraph's or the default look. The previous record is replaced after the write, not before,
// and by the record as WriteCharAttrs left it: with the character style merged in and with the
// font number and size in force.
bool TLXORTFWriter::SetCharAttr(int32_t attrIndex) {
    if (Has(RTFSave::NoCharAttrs)) return true;
    TLXOCharAttrEntry current;
    if (attrIndex > 0) RTFProps->AttrCache().GetEntry(static_cast<uint32_t>(attrIndex), current);
    const int32_t font = attrIndex >= 0 && static_cast<size_t>(attrIndex) < FFontMap.size()
                             ? FFontMap[static_cast<size_t>(attrIndex)]
                             : -1;
    TLXOCharAttrEntry& previous = FCharRecords[FPrevRecord];
    const bool ok = WriteCharAttrs(FParagraph, current, previous, font);
    previous = current;
    FFirstRun = false;
    FLastAttr = attrIndex;
    return ok;
}

// Writes one attribute if it differs from the run before. When the attribute ends, its word cannot
// simply be dropped, as it would stay in force: the value the paragraph inherits is written, or
// else the given undo value. A character width of 150 followed by a run without one gives
// \charscalex150 and then \charscalex100.
bool TLXORTFWriter::WriteCharValue(const char* word, uint8_t code, const TLXOCharAttrEntry& current,
                                   const TLXOCharAttrEntry& previous, int32_t undo, bool colour) {
    const bool has = current.Has(code);
    const bool had = previous.Has(code);
    if (has) {
        const int32_t v = current.Slot(code);
        if (had && previous.Slot(code) == v) return true;
        return Word(word, colour ? ColorNumber(v) : v);
    }
    if (!had) return true;
    int32_t inherited = 0;
    if (FParagraph && FParagraph->FindAttrInherited(code, inherited))
        return Word(word, colour ? ColorNumber(inherited) : inherited);
    return Word(word, undo);
}

// Writes the difference between two records, in a fixed order of steps, and may change both: the
// previous one is emptied when \plain is written, and the current one is completed at the end. A
// null paragraph marks a style or a span, for which only the attributes set in the record are
// written and no defaults are filled in.
bool TLXORTFWriter::WriteCharAttrs(TParagraph* par, TLXOCharAttrEntry& current,
                                   TLXOCharAttrEntry& previous, int32_t fontFromMap) {
    bool ok = true;
    // A colour that ends without a colour to take its place can only be
    // undone by "\plain": the colour table has no "no colour" entry.
    bool dropped = false;
    // Effects, language and character style are treated like the colours. If the paragraph itself
    // supplies a value for the attribute, WriteCharValue can write that one and no \plain is
    // needed for it.
    for (uint8_t code : {AttrCode::CharColor, AttrCode::CharBGColor, AttrCode::UnderlineColor,
                         AttrCode::CharEffect, AttrCode::TextLanguage, AttrCode::CharStyleSheet})
        if (previous.Has(code) && !current.Has(code)) {
            int32_t v = 0;
            if (!par || !par->FindAttrInherited(code, v)) dropped = true;
        }
    if (dropped && !FStyleSelected) FForcePlain = true;
    // 1.
    if (FForcePlain && !FStyleSelected) {
        // After \plain the previous record must be empty, or attributes that both runs share would
        // be taken for still in force and be lost.
        ok = Raw("\\plain");
        previous = TLXOCharAttrEntry();
        FPrevHasFont = false;
    }
    // Both requests are used up here, ahead of the steps below. Some of those set FForcePlain
    // again, and that request is meant for the run after this one.
    FForcePlain = false;
    FStyleSelected = false;
    // 2. A character style: "\cs" names it, and its attributes are merged
    // into the record, since "\cs" alone gives a reader none of them (the
    // record's own values come first). "\plain" ends it with the run.
    int32_t value = 0;
    bool styleFont = false;
    if (current.Find(AttrCode::CharStyleSheet, value) && value != 0) {
        TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
        TLXORTFStyleElement* charStyle = sheet ? sheet->FindByID(value) : nullptr;
        if (const int32_t n = StyleNumber(charStyle); n > 0 && !NoCharStyles)
            ok = ok && Word("\\cs", n);
        if (charStyle) {
            // The font map is indexed by attribute record and knows only the font the record
            // itself holds. If the font came in from the character style, styleFont sends step 3
            // to look it up by name instead.
            const bool ownFont = current.Has(AttrCode::CharFont);
            charStyle->TextStyle()->MergeCharAttrs(current, true, false);
            styleFont = !ownFont && current.Has(AttrCode::CharFont);
        }
        FForcePlain = true;
    }
    // 3. Font: the record's, else the paragraph's, else the default font.
    int32_t font = 0;
    if (current.Has(AttrCode::CharFont) && fontFromMap >= 0 && !styleFont)
        font = fontFromMap;
    else if (current.Has(AttrCode::CharFont))
        font = FindFontNumber(
            RTFProps->GetFontName(current.Slot(AttrCode::CharFont)),
            current.Has(AttrCode::CharCharset) ? current.Slot(AttrCode::CharCharset) : 1);
    else
        font = ParFontNumber(par);
    // A style-sheet entry (no paragraph) says only what the style sets.
    const bool entry = par == nullptr;
    // The number is compared with the one the former run left in the first slot. FPrevHasFont is
    // false after \plain and after a style was selected, and then the font is written even if the
    // numbers agree.
    if ((!FPrevHasFont || font != previous.Values[0]) &&
        (!entry || current.Has(AttrCode::CharFont)))
        ok = ok && Word("\\f", font);
    // 4. Size.
    int32_t size = 0;
    // The size comes from the record, then the paragraph, then the default. The former record
    // lacks a size after \plain, which gives -1 and so differs from any real size. 1100 is written
    // as \fs22.
    if (current.Has(AttrCode::CharFontSize))
        size = current.Slot(AttrCode::CharFontSize);
    else if (!par || !par->FindAttrInherited(AttrCode::CharFontSize, size))
        size = FDefaultSize;
    const int32_t previousSize =
        previous.Has(AttrCode::CharFontSize) ? previous.Slot(AttrCode::CharFontSize) : -1;
    if ((size != previousSize || !FPrevHasFont) && (!entry || current.Has(AttrCode::CharFontSize)))
        ok = ok && Word("\\fs", size / 50);
    // 5. Colours and width.
    ok = ok && WriteCharValue("\\cf", AttrCode::CharColor, current, previous, 0, true);
    if (WriteHighlight) {
        if (current.Has(AttrCode::CharBGColor)) FForcePlain = true;
        ok = ok && WriteCharValue("\\highlight", AttrCode::CharBGColor, current, previous, 0, true);
    } else {
        ok = ok && WriteCharValue("\\cb", AttrCode::CharBGColor, current, previous, 0, true);
    }
    ok = ok && WriteCharValue("\\charscalex", AttrCode::CharWidth, current, previous, 100, false);
    // 6. Raised and lowered.
    const int32_t levelNow =
        current.Has(AttrCode::CharLevel) ? current.Slot(AttrCode::CharLevel) : -1;
    const int32_t levelBefore =
        previous.Has(AttrCode::CharLevel) ? previous.Slot(AttrCode::CharLevel) : -1;
    if (levelNow != levelBefore) {
        if (levelNow >= 0)
            ok = ok && (levelNow <= kLevelDown ? Word("\\up", levelNow)
                                               : Word("\\dn", levelNow - kLevelDown));
        else
            ok = ok && Raw(levelBefore <= kLevelDown ? "\\up0" : "\\dn0");
    }
    // 7. Spacing.
    const int32_t spaceNow =
        current.Has(AttrCode::CharSpacing) ? current.Slot(AttrCode::CharSpacing) : -1;
    const int32_t spaceBefore =
        previous.Has(AttrCode::CharSpacing) ? previous.Slot(AttrCode::CharSpacing) : -1;
    if (spaceNow != spaceBefore) {
        // Both words are written since older readers know \expnd, in quarter points, and newer
        // ones \expndtw, in twips, five to a quarter point. Spacing of 40 gives
        // "\expnd8\expndtw40", and 32768 + 40 gives the same numbers negative.
        if (spaceNow < 0)
            ok = ok && Raw("\\expnd0\\expndtw0");
        else if (spaceNow < kLevelDown)
            ok = ok && Word("\\expnd", spaceNow / 5) && Word("\\expndtw", spaceNow);
        else
            ok = ok && Word("\\expnd", -(spaceNow - kLevelDown) / 5) &&
                 Word("\\expndtw", -(spaceNow - kLevelDown));
    }
    // 8. Effects.
    const int32_t effect =
        current.Has(AttrCode::CharEffect) ? current.Slot(AttrCode::CharEffect) : 0;
    const int32_t effectBefore =
        previous.Has(AttrCode::CharEffect) ? previous.Slot(AttrCode::CharEffect) : 0;
    if (effect != effectBefore) {
        // The value packs several effects: the low six bits are one number, the next four bits
        // single switches, and bits 11 to 13 the animation. A value of 0x1000 has 2 in those three
        // bits and gives \animtext2.
        if (effect & 0x3F) ok = ok && Word("\\lxocustcs", effect & 0x3F);
        if (effect & 0x40) ok = ok && Raw("\\shad1");
        if (effect & 0x80) ok = ok && Raw("\\embo1");
        if (effect & 0x100) ok = ok && Raw("\\impr1");
        if (effect & 0x200) ok = ok && Raw("\\outl");
        if ((effect >> 11) & 7) ok = ok && Word("\\animtext", (effect >> 11) & 7);
        FForcePlain = FForcePlain || effectBefore != 0;
    }
    // 9. Style bits.
    uint16_t styleOn = 0, styleDecided = 0;
    // A run may leave a bit undecided, and then the paragraph style's bit holds. bitsOf joins the
    // two: the run's own bits, plus the style's bits outside the run's mask. If the style is bold
    // and the run's mask covers bold without setting it, the result is not bold.
    if (FParStyle) FParStyle->TextStyle()->GetStyleBits(styleOn, styleDecided);
    auto bitsOf = [&](const TLXOCharAttrEntry& e, uint16_t& explicitOff) {
        const uint16_t mask = e.Has(AttrCode::CharStyleMask) ? e.Slot(AttrCode::CharStyleMask) : 0;
        const uint16_t on = e.Has(AttrCode::CharStyleON) ? e.Slot(AttrCode::CharStyleON) : 0;
        explicitOff = styleOn != 0 ? static_cast<uint16_t>(mask & ~on) : 0;
        return static_cast<uint16_t>((on & (mask | ~mask)) | (styleOn & ~mask));
    };
    uint16_t offNow = 0, offBefore = 0;
    const uint16_t bitsNow = bitsOf(current, offNow);
    const uint16_t bitsBefore = bitsOf(previous, offBefore);
    // A bit is also written when the run newly switches it off explicitly and the style has some
    // bits set, even though the result may be the same as before: \i0 can appear without italics
    // before it.
    const uint16_t changed = static_cast<uint16_t>((bitsNow ^ bitsBefore) | (offNow & ~offBefore));
    const int32_t modeNow =
        current.Has(AttrCode::UnderlineMode) ? current.Slot(AttrCode::UnderlineMode) : 0;
    const int32_t modeBefore =
        previous.Has(AttrCode::UnderlineMode) ? previous.Slot(AttrCode::UnderlineMode) : 0;
    bool underlineWritten = false;
    bool underlineEnds = false;
    if (changed) {
        auto onOff = [&](int32_t bit, const char* on, const char* off) {
            if ((changed & (1u << bit)) == 0) return true;
            return Raw((bitsNow & (1u << bit)) ? on : off);
        };
        ok = ok && onOff(0, "\\b", "\\b0") && onOff(1, "\\i", "\\i0") &&
             onOff(3, "\\strike1", "\\strike0") && onOff(11, "\\striked1", "\\striked0");
        if (changed & (1u << 2)) {
            if (bitsNow & (1u << 2)) {
                ok = ok && Raw("\\ul");
                underlineWritten = true;
            } else if (offNow & (1u << 2)) {
                ok = ok && Raw("\\ulnone0");
            } else {
                underlineEnds = true;
            }
        }
        // Superscript and subscript exclude each other in RTF, so both bits are handled as one
        // state. Superscript wins if both are set, and a single word ends either.
        if (changed & ((1u << 4) | (1u << 5))) {
            if (bitsNow & (1u << 4))
                ok = ok && Raw("\\super1");
            else if (bitsNow & (1u << 5))
                ok = ok && Raw("\\sub1");
            else
                ok = ok && Raw("\\nosupersub1");
        }
        ok = ok && onOff(6, "\\v1", "\\v0") && onOff(7, "\\caps1", "\\caps0") &&
             onOff(8, "\\scaps1", "\\scaps0") && onOff(9, "\\lower1", "\\lower0") &&
             onOff(12, "\\lxobut1", "\\lxobut0");
        if (!Options.NoAfsProtected) ok = ok && onOff(13, "\\lxoprot1", "\\lxoprot0");
        ok = ok && onOff(14, "\\lxouser1", "\\lxouser0");
    }
    // 10.
    ok = ok && WriteCharValue("\\lxohigh", AttrCode::CharHighlight, current, previous, 0, false);
    // 11. Underline kind.
    if (modeNow != modeBefore || underlineEnds) {
        static const char* const kModes[] = {"",
                                             "\\ul",
                                             "\\uld",
                                             "\\uldash",
                                             "\\uldashd",
                                             "\\uldashdd",
                                             "\\uldb",
                                             "\\ulhwave",
                                             "\\ulldash",
                                             "\\ulth",
                                             "\\ulthd",
                                             "\\ulthdash",
                                             "\\ulthdashd",
                                             "\\ulthdashdd",
                                             "\\ulthldash",
                                             "\\ululdbwave",
                                             "\\ulw",
                                             "\\ulwave",
                                             "\\ulcurly"};
        if (modeNow >= 2 && modeNow <= 18) {
            ok = ok && Raw(kModes[modeNow]);
        } else if (modeNow == 1) {
            if (!underlineWritten) ok = ok && Raw("\\ul");
        } else if ((modeBefore != 0 || underlineEnds) && !(bitsNow & (1u << 2))) {
            ok = ok && Raw("\\ulnone");
        }
    }
    // The underline colour is written only for text that is underlined in one way or the other.
    if ((bitsNow & (1u << 2)) || modeNow != 0)
        ok = ok && WriteCharValue("\\ulc", AttrCode::UnderlineColor, current, previous, 0, true);
    // 12.
    ok = ok && WriteCharValue("\\lang", AttrCode::TextLanguage, current, previous, 1024, false);
    // The font number in force rides in the free first slot of the record.
    current.Values[0] = static_cast<uint16_t>(font);
    // The size in force was taken from the paragraph or the default, so it is entered into the
    // record as if set. The next run then compares with the real size: two runs at the default
    // size write \fs once.
    if (!current.Has(AttrCode::CharFontSize)) {
        current.Values[AttrCode::CharFontSize - 1] = static_cast<uint16_t>(size);
        current.Mask =
            static_cast<uint16_t>(current.Mask | TLXOCharAttrEntry::Bit(AttrCode::CharFontSize));
    }
    FPrevHasFont = true;
    return ok;
}

// ---- Characters ----

bool TLXORTFWriter::WriteSoftHyphen() {
    // A control symbol, a backslash with one other character, ends by itself, so text may follow
    // it directly.
    DelimiterPending = false;
    return Raw("\\-");
}

bool TLXORTFWriter::WriteChar(char16_t c) {
    switch (c) {
        case 0:
            return true;
        case 9:
            DelimiterPending = true;
            return Raw("\\tab");
        case 10:
            DelimiterPending = true;
            return Raw("\\line");
        case '\\':
        case '{':
        case '}':
            DelimiterPending = false;
            return Raw(std::string("\\") + static_cast<char>(c));
        default:
            break;
    }
    const bool unicode = c > 255 || (AsciiMode && c > 127) || (CodePage != 1252 && c > 127) ||
                         c == 177 || c == 188 || c == 189;
    if (unicode) {
        if (CodePage != 1252 && !(AsciiMode && c > 127)) {
            const std::string bytes = platform::WideToMultiByte(static_cast<uint32_t>(CodePage),
                                                                std::u16string(1, c), '?');
            const std::u16string back =
                platform::MultiByteToWide(static_cast<uint32_t>(CodePage), bytes);
            if (!bytes.empty() && bytes.find('?') == std::string::npos && back.size() == 1 &&
                back[0] == c) {
                std::string out;
                for (char b : bytes) {
                    const uint8_t u = static_cast<uint8_t>(b);
                    if (u >= 128 || u < 32) {
                        static const char kHex[] = "0123456789ABCDEF";
                        out += "\\'";
                        out += kHex[u >> 4];
                        out += kHex[u & 15];
                    } else {
                        out += b;
                    }
                }
                // Output that starts with a backslash ends the control word before it by itself;
                // any other first byte needs the space.
                if (DelimiterPending && static_cast<uint8_t>(out[0]) != '\\') out = " " + out;
                DelimiterPending = false;
                return Raw(out);
            }
        }
        DelimiterPending = false;
        return Raw("\\u" + std::to_string(static_cast<uint32_t>(c)) + " ?");
    }
    if (c >= 128) {
        // Characters 128 to 255 are written by their two hex digits: 233 gives 14 and 9, so \'E9.
        // This keeps the file itself free of bytes above 127.
        static const char kHex[] = "0123456789ABCDEF";
        DelimiterPending = false;
        return Raw(std::string("\\'") + kHex[(c >> 4) & 15] + kHex[c & 15]);
    }
    if (c < 32) {
        DelimiterPending = false;
        static const char kHex[] = "0123456789ABCDEF";
        return Raw(std::string("\\'") + kHex[(c >> 4) & 15] + kHex[c & 15]);
    }
    bool ok = true;
    // A letter straight after a control word would be read as part of it: "\b" and "a" need the
    // space between them, which the reader swallows. It is written once, and following letters go
    // out without it.
    if (DelimiterPending) ok = WriteByte(' ');
    DelimiterPending = false;
    return ok && WriteByte(static_cast<uint8_t>(c));
}

// ---- Text objects ----

bool TLXORTFWriter::PushListState() {
    // A field or bookmark can span paragraphs that start or leave lists. The state at its opening
    // is kept, and PopListState brings it back at the closing, matching the list properties that a
    // closed group restores.
    FListStack.push_back(FList);
    return true;
}

bool TLXORTFWriter::PopListState() {
    // A closing object without an opening one leaves the list state as it is.
    if (FListStack.empty()) return true;
    FList = FListStack.back();
    FListStack.pop_back();
    return true;
}

// Called after the group of a field was closed. It runs after WriteParagraphStart has swapped the
// banks, so Cur() is now the spare one, which the next start overwrites; Prev() still describes
// this paragraph.
bool TLXORTFWriter::RewriteParagraphProps(TParagraph* par) {
    if (!par) return true;
    // A field group that began in an earlier paragraph ended: the group's
    // end gave back the properties in force where it began, so this
    // paragraph's are said again.
    bool ok = Raw("\\pard");
    if (FDepth > 0) ok = ok && Word("\\intbl\\itap", FDepth);
    if (const int32_t number = StyleNumber(FParStyle); number > 0) ok = ok && Word("\\s", number);
    Cur().Clear();
    // WriteParagraphProps may ask for a \pard at the next paragraph. That was already decided when
    // the paragraph began, so the earlier answer is put back. The character state is forgotten
    // instead, and the next run is written in full.
    const bool forcePard = FForcePard;
    ok = ok && WriteParagraphProps(par, false, IsCellPar(par), true);
    if (!IsCellPar(par)) ok = ok && WriteShading(par, false, false, true);
    FForcePard = forcePard;
    FForcePlain = true;
    FLastAttr = -1;
    CurrentAttr = -1;
    return ok;
}

// A picture can go out in two forms, one after the other: the engine's own group with the saved
// object, and standard RTF written by the object itself. The object's own mode and the document's
// mode decide which; both, one or neither may result.
bool TLXORTFWriter::WriteObjectPicture(TLXOTextObj* textObject) {
    using G = TLXOObjectWriteRTFModeGlobal;
    if (Options.NoImages) return true;
    std::string fileName;
    SaveObjectFile(textObject, fileName);
    AddObject(textObject);
    TLXOObject* object = textObject->GetObject();
    std::unique_ptr<TLXOTempSaveTextObjHelper> helper;
    if (!object) {
        // Without an object a temporary helper carries the text form of the text object instead.
        // The pointer owns it to the end of this method, so it outlives both forms written below.
        helper = std::make_unique<TLXOTempSaveTextObjHelper>(Document);
        helper->Extra = textObject->WriteText(false);
        object = helper.get();
    }
    const G mode = Document->WriteObjectMode;
    const bool binary = Has(RTFSave::BinaryPictures) && !Options.NoBinary &&
                        mode != G::lxoWriteStandardNoBinary && mode != G::lxoWriteRTFNoBinary;
    const bool both = object->WriteRTFMode == TLXOObjectWriteRTFMode::lxoWriteBoth;
    // An object that cannot write RTF falls back to the engine's group, unless the document asks
    // for no images. An object set to write both gets both forms whatever the document's mode
    // says.
    const bool engineGroup = both || mode == G::lxoWriteStandard ||
                             mode == G::lxoWriteStandardAndRTF ||
                             mode == G::lxoWriteStandardNoBinary ||
                             (mode != G::lxoWriteNoImages && !object->CanWriteRTF());
    const bool standard = both || ((mode == G::lxoWriteRTF || mode == G::lxoWriteStandardAndRTF ||
                                    mode == G::lxoWriteRTFNoBinary) &&
                                   object->CanWriteRTF());
    bool ok = true;
    // Name and source are written inside the engine's group and once more before the standard
    // form, so that either form alone is enough to find them.
    auto names = [&]() {
        bool written = true;
        if (!textObject->Name.empty())
            written = Raw("{\\*\\lxopicname{") && WriteEscaped(textObject->Name) && Raw("}}");
        if (!textObject->Source.empty())
            written = written && Raw("{\\*\\lxopicsource{") && WriteEscaped(textObject->Source) &&
                      Raw("}}");
        return written;
    };
    if (engineGroup) {
        // The size shown in the text is the text object's, so it is handed to the object before
        // the object is saved or writes its RTF.
        object->WidthTW = textObject->GetWidth();
        object->HeightTW = textObject->GetHeight();
        ok = Raw("{\\*\\lettrix");
        if (textObject->HasMode(TLXOTextObjMode::lxomAnchorPar) ||
            textObject->HasMode(TLXOTextObjMode::lxomAnchorPage))
            ok = ok && Word("\\ppar\\lxorelx", textObject->RelX) &&
                 Word("\\rely", textObject->RelY) && Word("\\picwrap", textObject->Wrap);
        ok = ok && Word("\\lxoomode", ModeToTextValue(textObject->Mode)) &&
             Word("\\lxooframe", textObject->Frame) && names();
        platform::TMemoryStream data;
        if (const auto* kept = dynamic_cast<const TLXOOKeptObject*>(object)) {
            // An object of a class this program does not know goes out as
            // it came in.
            if (!kept->KeptData().empty())
                data.WriteBuffer(kept->KeptData().data(),
                                 static_cast<int32_t>(kept->KeptData().size()));
        } else {
            object->SaveWithHeader(&data, Options.AlwaysEmbed);
        }
        ok = ok && Raw("{");
        // \bin is followed by one space and then exactly the announced number of raw bytes, which
        // a reader takes without looking for braces. The bytes therefore go through the base's
        // verbatim output; escaping would change their count. Hex output is the way when binary
        // data is not allowed.
        if (binary) {
            ok = ok && Word("\\bin", static_cast<int32_t>(data.Size())) && Raw(" ") &&
                 TLXOCustomTextWriter::WriteString(
                     std::string(reinterpret_cast<const char*>(data.Memory()),
                                 static_cast<size_t>(data.Size())));
        } else {
            ok = ok && WriteHex(data, 0);
        }
        ok = ok && Raw("}}");
    }
    if (standard) {
        ok = ok && names();
        object->WriteRTF(this, textObject, binary, fileName);
    }
    DelimiterPending = false;
    return ok;
}

bool TLXORTFWriter::WriteSpanAttrs(TLXOTextObj* textObject, TParagraph* par, int32_t position,
                                   bool opening, bool closing) {
    if (Has(RTFSave::NoCharAttrs)) return true;
    bool ok = true;
    if (opening) {
        // The span's look: its own style, else the SPAN style of its class,
        // every attribute it sets on top of those in force.
        TLXOTextStyle* style = textObject->Style();
        TLXORTFStyleCollection* sheet = RTFProps->StyleSheet();
        if (!style && sheet && !textObject->Class.empty())
            style =
                sheet->FindTextStyle(textObject->Class, "SPAN", TLXORTFStyleCollection::kAnyUser);
        if (!style) return true;
        // An empty former record makes every attribute of the span be written, and none is
        // compared with the run before. A style that sets nothing leaves without output.
        TLXOCharAttrEntry current;
        TLXOCharAttrEntry empty;
        style->GetCharAttrs(current, true, true);
        if (current.Mask == 0) return true;
        // The request for \plain is set aside during the write, since \plain would wipe the
        // attributes that the span is to be laid over. Afterwards it is put back, joined with any
        // request the write itself made, and so is the font flag, as the remembered record did not
        // change.
        const bool prevHasFont = FPrevHasFont;
        const bool forcePlain = FForcePlain;
        FForcePlain = false;
        FStyleSelected = false;
        // Without a paragraph only what the style sets is written.
        ok = WriteCharAttrs(nullptr, current, empty, -1);
        FForcePlain = FForcePlain || forcePlain;
        FPrevHasFont = prevHasFont;
    } else if (closing) {
        // The span ends: the next run starts afresh; a plain run would not
        // be written again by itself, so the object's own is written now.
        FForcePlain = true;
        if (FLastAttr == 0) {
            const uint32_t word = par->HasCharAttrs() ? par->WordAt(position) : 0;
            ok = SetCharAttr(static_cast<int32_t>(word & kAttrWordIndexMask));
        } else {
            FLastAttr = -1;
            CurrentAttr = -1;
        }
    }
    // The span may end in a control word with text straight behind it, so the word is closed with
    // a space here.
    if (DelimiterPending) ok = Raw(" ") && ok;
    return ok;
}

// Objects without an RTF counterpart travel as a field whose instruction a foreign reader does not
// know. The opening one carries its tag and text, the closing one the tag alone, which joins the
// two. Both forms open three groups and close three.
bool TLXORTFWriter::WriteEngineObject(TLXOTextObj* textObject, bool opening, bool closing) {
    if (textObject->Type == TLXOTextObjType::lxoobjSPANStyle && NoSpanStyles) return true;
    bool ok = true;
    if (closing) {
        ok = Word("{\\field{\\lxofclose", textObject->Tag) && Raw("\\*\\lxofldinst{LETTRIXOBJ}}}");
    } else {
        ok = Raw("{\\field{");
        if (opening) ok = ok && Word("\\lxofopen", textObject->Tag);
        ok = ok && Raw("\\*\\lxofldinst{LETTRIXOBJ ") &&
             WriteEscaped(textObject->WriteText(false)) && Raw("}}}");
    }
    DelimiterPending = false;
    return ok;
}

bool TLXORTFWriter::WriteTextObject(TLXOTextObj* textObject, TParagraph* par, int32_t position) {
    using T = TLXOTextObjType;
    using M = TLXOTextObjMode;
    const bool paired = textObject->HasMode(M::lxomPaired);
    const bool opening = paired && textObject->HasMode(M::lxomOpening);
    const bool closing = paired && textObject->HasMode(M::lxomClosing);
    bool ok = true;
    // These parameter words stand before the object they belong to, so they are written ahead of
    // the branch for its type.
    if (textObject->IParam != 0) ok = Word("\\lxoiparam", textObject->IParam);
    if (textObject->Frame & 0xF) ok = ok && Word("\\lxoframeparam", textObject->Frame & 0xF);
    {
        int32_t bits = 0;
        const std::pair<M, int32_t> kBits[] = {{M::lxomBehindText, 0},  {M::lxomAlignRight, 1},
                                               {M::lxomAlignCenter, 2}, {M::lxomInMargin, 3},
                                               {M::lxomFixedPos, 4},    {M::lxomNoSizing, 5},
                                               {M::lxomKeepAspect, 6},  {M::lxomLinkIsText, 7}};
        // The file has its own bit numbers, apart from the values of the mode type, so the pairs
        // must keep their numbers for saved files to be read alike. Right alignment and kept
        // proportions give 2 + 64 = 66.
        for (const auto& b : kBits)
            if (textObject->HasMode(b.first)) bits |= 1 << b.second;
        if (bits > 0) ok = ok && Word("\\lxomodeparam", bits);
    }
    // Both texts are escaped once here because the branches join them into larger pieces that go
    // through Raw, which escapes nothing. Tests on the content, such as for a space or a quote,
    // use the unescaped text.
    const std::string name = RTFEscapeText(textObject->Name);
    const std::string source = RTFEscapeText(textObject->GetSource());
    switch (textObject->Type) {
        case T::lxoobjMergeField:
            if (opening) {
                PushListState();
                ok = ok && Raw(textObject->HasMode(M::lxomEditable) ? "{\\formfield" : "{\\field");
                // The doubled backslash in the file is an escaped one, so the field instruction
                // itself reads "TOC \h".
                if (textObject->Name == "__TOC__") {
                    ok = ok && Raw("{\\*\\fldinst{TOC \\\\h");
                } else {
                    // A name with a space needs quotes, or the instruction would end the name at
                    // the space.
                    const bool quoted = textObject->Name.find(' ') != std::string::npos;
                    ok = ok && Raw("{\\*\\fldinst{MERGEFIELD " + std::string(quoted ? "\"" : "") +
                                   name + (quoted ? "\"" : ""));
                }
                if (!source.empty()) ok = ok && Raw(" " + source);
                ok = ok && Raw("}}");
                if (!textObject->Params.empty())
                    ok = ok && Raw("{\\*\\lxofldparam{") && WriteEscaped(textObject->Params) &&
                         Raw("}}");
                ok = ok && Raw("{\\fldrslt{");
                // The field group and the two groups of its result stay open for the text that
                // follows. The count and the paragraph are kept for whoever closes them: the
                // closing object, the end of the last paragraph, or the end of the block.
                ++FOpenMergeFields;
                FFieldPars.push_back(par);
            } else if (closing) {
                TParagraph* began = nullptr;
                if (FOpenMergeFields > 0) {
                    ok = ok && Raw("}}}");
                    --FOpenMergeFields;
                    if (!FFieldPars.empty()) {
                        began = FFieldPars.back();
                        FFieldPars.pop_back();
                    }
                }
                // Closing the groups brings back the paragraph properties from where the field
                // began. They are wrong here if that was another paragraph, so they are written
                // again. The same is done when more text follows in a paragraph that has none
                // after it.
                if ((began && began != par) || (position < par->Count() - 1 && !par->Next()))
                    ok = ok && RewriteParagraphProps(par);
                PopListState();
            } else {
                ok = ok && WriteEngineObject(textObject, false, false);
            }
            break;
        case T::lxoobjHyperlink:
            if (opening) {
                PushListState();
                ok = ok && Raw("{\\field{\\*\\fldinst{HYPERLINK ");
                // A CParam from 1097 to 1122 stands for a switch letter from a to z. 1108 gives
                // 'a' + 11, so the instruction gets the switch \l before the address.
                if (textObject->CParam >= 1097 && textObject->CParam <= 1122)
                    ok = ok && Raw(std::string("\\\\") +
                                   static_cast<char>('a' + textObject->CParam - 1097) + " ");
                const std::string& raw = textObject->GetSource();
                // The address is put in quotes unless the text already starts with one. The test
                // looks at the raw text, while what is written is the escaped one.
                ok = ok && Raw(!raw.empty() && raw[0] == '"' ? source : "\"" + source + "\"") &&
                     Raw("}}");
                if (!raw.empty()) ok = ok && Raw("{\\*\\fldtitle{" + source + "}}");
                ok = ok && Raw("{\\fldrslt{");
                ++FOpenHyperlinks;
                FLinkPars.push_back(par);
            } else if (closing) {
                if (FOpenHyperlinks > 0) {
                    ok = ok && Raw("}}}");
                    --FOpenHyperlinks;
                    PopListState();
                    TParagraph* began = FLinkPars.empty() ? nullptr : FLinkPars.back();
                    if (!FLinkPars.empty()) FLinkPars.pop_back();
                    if (began != par) ok = ok && RewriteParagraphProps(par);
                    // The end of the group also gives back the character attributes from before
                    // the link, so the next run must be written in full even if its attribute
                    // index has not changed.
                    FForcePlain = true;
                    CurrentAttr = -1;
                }
            } else {
                ok = ok && WriteEngineObject(textObject, false, false);
            }
            break;
        case T::lxoobjBookmark:
            if (opening) {
                PushListState();
                ok = ok && Raw("{\\*\\bkmkstart " + name + "}");
            } else if (closing) {
                ok = ok && Raw("{\\*\\bkmkend " + name + "}");
                PopListState();
                // The next run after a bookmark's end is written afresh, in the same way as after
                // a link.
                FForcePlain = true;
                CurrentAttr = -1;
            } else {
                ok = ok && Raw("{\\*\\bkmksingle " + name + "}");
            }
            break;
        case T::lxoobjTextObject:
            if (textObject->Name == "UNICODEC") {
                if (textObject->CParam == kUnicodeDashEn)
                    ok = ok && Raw("\\endash");
                else if (textObject->CParam == kUnicodeDashEm)
                    ok = ok && Raw("\\emdash");
                else
                    ok = ok && Word("\\u", textObject->CParam) && Raw(" ?");
                DelimiterPending = false;
            } else {
                ok = ok && Raw("{\\field{\\*\\fldinst{" + name) &&
                     Raw(source.empty() ? "" : " " + source) && Raw("}}{\\*\\fldrslt{") &&
                     WriteEscaped(textObject->Params) && Raw("}}}");
            }
            break;
        case T::lxoobjReference: {
            // An instruction ends a bookmark name at a space, so spaces and control characters
            // become underscores: "My mark" is written as My_mark. The switch \h is added unless
            // the name already brings one.
            std::string ref = textObject->Name;
            for (char& ch : ref)
                if (static_cast<uint8_t>(ch) <= 32) ch = '_';
            ok = ok && Raw("{\\field{\\*\\fldinst{PAGEREF " + RTFEscapeText(ref) +
                           (ref.find("\\h") == std::string::npos ? " \\\\h" : "") +
                           "}}{\\fldrslt{" + source + "}}}");
            break;
        }
        case T::lxoobjFootnote: {
            // The mark is the first byte of the parameters, or a blank when there are none. The
            // note's text stands in its own group inside the raised mark, and starts with
            // \pard\plain so that it takes over neither the paragraph's properties nor the raised
            // position.
            std::string mark = textObject->Params.empty() ? " " : textObject->Params.substr(0, 1);
            ok = ok && Raw("{\\super " + RTFEscapeText(mark) +
                           "{\\*\\footnote\\pard\\plain\\widctlpar " + source + "}}");
            break;
        }
        case T::lxoobjImage:
            // A picture that is switched off or could not be prepared writes nothing more and is
            // not a failure. The document is told about a saved picture only after its output
            // succeeded.
            if (Options.NoImages || !PreparePicture(textObject)) break;
            ok = ok && WriteObjectPicture(textObject);
            if (ok) Document->AfterImageSaving(this, textObject);
            break;
        case T::lxoobjHorizontalLine:
            if (textObject->IParam != 0) ok = ok && Word("\\lxohzlinc", textObject->IParam);
            if (textObject->CParam != 0) ok = ok && Word("\\lxohzlino", textObject->CParam);
            if (textObject->GetWidth() != 0) ok = ok && Word("\\lxohzlinw", textObject->GetWidth());
            ok = ok && Word("\\lxohzlinetw", textObject->GetHeight());
            break;
        default:
            ok = ok && WriteEngineObject(textObject, opening, closing);
            if (textObject->Type == T::lxoobjSPANStyle) {
                // A span returns from here and not from the end of the method, because
                // WriteSpanAttrs looks after the pending delimiter itself. Clearing it first makes
                // sure that a span without attributes adds no space to the text.
                DelimiterPending = false;
                return ok && WriteSpanAttrs(textObject, par, position, opening, closing);
            }
            break;
    }
    DelimiterPending = false;
    return ok;
}

}  // namespace richtext
