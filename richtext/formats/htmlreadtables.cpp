// The HTML reader's tables: `table`, `tr`, `td`, `th` and `tdx` become
// table, row and cell paragraphs; row and column spans become continuation
// cells, widths and borders become the table's and cells' attributes, and
// faults of hand-written tables are repaired and reported.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "platform/system/sysutils.h"
#include "richtext/formats/css.h"
#include "richtext/formats/htmlread.h"
#include "richtext/formats/htmlwrite.h"
#include "richtext/formats/tagparser.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"

namespace richtext {

namespace {

// A width attribute of a table or cell: "n%" in hundredths of a percent
// under percentCode, else pixels as twips under twipsCode; a width that
// does not start with a positive number sets nothing.
void SetWidthAttr(TParagraph* par, const std::string& width, int32_t percentCode,
                  int32_t twipsCode) {
    // Only text that starts with a positive number sets a width, so "auto" and "0" leave the
    // paragraph as it was. "50%" is stored as 5000 under percentCode, and "120" is converted from
    // 120 pixels under twipsCode.
    int32_t value = 0;
    if (!htmlread::LeadingNumber(width, value) || value <= 0) return;
    if (width.find('%') != std::string::npos)
        par->SetAttr(percentCode, htmlread::ClampAttr(static_cast<int64_t>(value) * 100));
    else
        par->SetAttr(twipsCode, htmlread::PixelsToTwips(value));
}

// Capacity handed to each new cell paragraph so that its first text needs little growth; CellEnd
// trims what was not used.
constexpr int32_t kParCapacity = 100;
// The trace code of the reader's load messages.
constexpr int32_t kLoadMessageCode = 20;
// State bit of every table a `table` tag opens and of every row made here.
constexpr int32_t kParFromHTML = 19;
// HTMLSyntax bit: the table's width came from its `width` attribute.
constexpr int32_t kSyntaxWidth = 0x8;
// BorderFlags of a cell of a table with a border: all four sides.
constexpr int32_t kAllSides = 15;
// Set on every cell before the tag's own attributes are applied.
constexpr int32_t kVertMiddle = 1;
// A table needs room below it for a row, a cell and a paragraph in that cell.
constexpr int32_t kTableLevels = 3;
// Code 95 (paresD) holds a table's cell padding, 96 (paresE) its cell
// spacing.
constexpr uint8_t kParesD = AttrCode::CellSpacing;
constexpr uint8_t kParesE = AttrCode::TablePadding;

}  // namespace

namespace htmlread {

// Value is written only when a digit was found, so a caller's variable keeps its content on false.
// Text after the digits is not looked at: "120px" gives 120.
bool LeadingNumber(const std::string& text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '"' || text[i] == '\'')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    size_t digits = 0;
    // The bound is tested before the multiplication, so the number stops growing once it has nine
    // significant digits: "1234567890" gives 123456789. The result therefore fits 32 bits with
    // either sign, while the skipped digits are still consumed.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        if (v < 100000000) v = v * 10 + (text[i] - '0');
    if (digits == 0) return false;
    value = static_cast<int32_t>(negative ? -v : v);
    return true;
}

// The clamp runs in 64 bits, before the narrowing, so a large product is limited instead of
// wrapping around.
int32_t ClampAttr(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, kAttrValueMin, kAttrValueMax));
}

int32_t PixelsToTwips(int64_t pixels) {
    // A resolution of zero or less counts as 1, which keeps the division below valid.
    const int64_t resolution = std::max(HTMLPixelResolution(), 1);
    const int64_t product = pixels * 1440;
    // Adding half the divisor before an integer division rounds to the nearest twip. At a
    // resolution of 64, one pixel is 1440 / 64 = 22.5 twips: (1440 + 32) / 64 gives 23. Negative
    // products are negated first because C++ division truncates toward zero, so minus one pixel
    // gives -23.
    const int64_t half = resolution / 2;
    // Halves away from zero, as the platform's MulDiv rounds.
    const int64_t twips =
        product >= 0 ? (product + half) / resolution : -((-product + half) / resolution);
    return ClampAttr(twips);
}

bool IsDivisionLike(const std::string& lowerName) {
    static const char* const kNames[] = {
        "article", "aside",   "header",  "footer", "main", "nav", "figure",     "figcaption",
        "address", "details", "summary", "dl",     "dt",   "dd",  "blockquote",
    };
    // The comparison is exact, so the caller must pass the name in lower case.
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* n) { return lowerName == n; });
}

bool IsSectionMarker(const TLXOCustomHTMLTag& tag) {
    if (tag.Kind == kTagEmptyElement) return true;
    static const char* const kPageProperties[] = {
        "margin-top", "margin-bottom", "margin-left", "margin-right",
        "width",      "height",        "page-rotate",
    };
    // The whole style text is lowered once, so property names match in any case. Values are
    // lowered too, which does no harm because only the names are looked at.
    const std::string style = platform::LowerCase(tag.GetAttr("style", std::string()));
    size_t start = 0;
    while (start < style.size()) {
        // The last declaration may lack its semicolon; it then ends with the text, and start moves
        // past the size, which ends the loop.
        size_t end = style.find(';', start);
        if (end == std::string::npos) end = style.size();
        const std::string declaration = style.substr(start, end - start);
        const size_t colon = declaration.find(':');
        // A piece without a colon is no declaration and is skipped. The trimmed name must match in
        // full: "color:red; WIDTH: 5in" is a marker because of its second declaration, while
        // "max-width" or plain "margin" does not count.
        if (colon != std::string::npos) {
            const std::string name = platform::Trim(declaration.substr(0, colon));
            if (std::any_of(std::begin(kPageProperties), std::end(kPageProperties),
                            [&](const char* n) { return name == n; }))
                return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace htmlread

using htmlread::ClampAttr;
using htmlread::LeadingNumber;
using htmlread::PixelsToTwips;

// Faults of tables are only traced; the caller goes on with its repair.
void TLXOHTMLReader::TableMessage(const char* text) {
    Document->TraceFormat(kLoadMessageCode, text);
}

// Each definition is a heap object of its own, so Previous and references to a definition stay
// valid when the vector grows for a nested table.
void TLXOHTMLReader::PushTableDef() {
    auto def = std::make_unique<TLXOHTMLReaderTableDef>();
    def->Previous = FTableDefs.empty() ? nullptr : FTableDefs.back().get();
    FTableDefs.push_back(std::move(def));
}

// Without an open table this does nothing, so a surplus end tag may call it. The table paragraph
// itself stays in the document; only the bookkeeping goes.
void TLXOHTMLReader::PopTableDef() {
    if (FTableDefs.empty()) return;
    FTableDefs.back()->TablePar = nullptr;
    FTableDefs.pop_back();
}

void TLXOHTMLReader::DropTableDefs() {
    // Rows left open keep every child a cell, and a table that got no row
    // is an ordinary paragraph, as if the tables had been ended.
    for (auto it = FTableDefs.rbegin(); it != FTableDefs.rend(); ++it) {
        TParagraph* table = (*it)->TablePar;
        if (!table) continue;
        if (TParagraph* row = table->LastChild()) row->MarkCellsOfRow();
        if (!table->FirstChild()) table->SetParType(kParTypeDiv);
    }
    FTableDefs.clear();
    FFlatTables = 0;
}

// Picks where the table goes, checks the depth, and only then changes the tree, so a false answer
// for lack of depth leaves everything as it was. On success the table paragraph is current and its
// definition is the innermost one.
bool TLXOHTMLReader::StartTable() {
    TParagraph* current = Current();
    enum class Place { TakeOver, Top, Child, Following } place = Place::Following;
    // The paragraph noted for take-over must still be current and empty; it then turns into the
    // table itself and no blank paragraph is left in front of it.
    if (current && current == FTakeOverPar && current->Count() == 0 && !current->HasChildren())
        place = Place::TakeOver;
    else if (!current)
        place = Place::Top;
    else if (current->ParType() == kParTypeNamed && Depth() > 0)
        place = Place::Child;
    else if (!current->IsTableOrRowPar() && current->HasState(kParCell))
        place = Place::Child;
    // The depth the table itself would have, by place. Its row, cell and text paragraph lie one,
    // two and three levels deeper, and the deepest of them may reach kMaxParDepth but not pass it.
    const int32_t depth = place == Place::Top ? 0 : place == Place::Child ? Depth() + 1 : Depth();
    if (depth + kTableLevels > kMaxParDepth) return false;
    switch (place) {
        case Place::TakeOver:
            FTakeOverPar = nullptr;
            break;
        case Place::Top:
            StartFollowing();
            break;
        case Place::Child:
            FNewParNeeded = false;
            NewChildParagraph(0);
            break;
        case Place::Following:
            StartFollowing();
            break;
    }
    TParagraph* table = Current();
    if (!table) return false;
    table->SetParType(kParTypeTable);
    PushTableDef();
    FTableDefs.back()->TablePar = table;
    return true;
}

// Does nothing at a table or row paragraph, which holds no text of its own. Elsewhere it starts a
// paragraph only if something was written since the last break, so a run such as `table`, `tr`,
// `td` gives one break and not three.
void TLXOHTMLReader::FlatTableBreak() {
    FPendingBlank = false;
    if (Current() && Current()->IsTableOrRowPar()) return;
    if (!FNothingWritten || !Current()) {
        StartChildOrFollowing();
        FNothingWritten = true;
    }
}

void TLXOHTMLReader::AddContinuationCell(int32_t state) {
    TParagraph* row = Current();
    if (!row || Depth() >= kMaxParDepth) return;
    // The new child becomes current, so the row is made current again afterwards; otherwise the
    // next cell would be nested in this one.
    TParagraph* cell = NewChildParagraph(0);
    if (cell) cell->State().Include(state);
    SetCurrent(row);
}

// Makes the cells that rowspans from above still cover, starting at the current column and
// stopping at the first free one. Each cell made uses up one row of its column's counter.
void TLXOHTMLReader::FillRowSpans() {
    if (FTableDefs.empty() || !Current() || Current()->ParType() != kParTypeRow) return;
    TLXOHTMLReaderTableDef& def = *FTableDefs.back();
    while (def.CurrentColumn < static_cast<uint32_t>(def.Capacity) &&
           def.RowSpans[def.CurrentColumn] >= 1) {
        --def.RowSpans[def.CurrentColumn];
        AddContinuationCell(kParVMergeCont);
        ++def.CurrentColumn;
    }
}

void TLXOHTMLReader::FillColSpans() {
    // With no colspan owed, the next columns may still be covered from above, so this call also
    // serves the row spans between and after cells.
    if (FTableDefs.empty() || FTableDefs.back()->ColSpanRemaining <= 0) {
        FillRowSpans();
        return;
    }
    TLXOHTMLReaderTableDef& def = *FTableDefs.back();
    if (!Current() || Current()->ParType() != kParTypeRow || def.CurrentColumn == 0) return;
    while (def.ColSpanRemaining > 0) {
        if (def.CurrentColumn >= static_cast<uint32_t>(def.Capacity)) {
            // Beyond the tracked columns no continuation cell is made: the
            // rest of the span is dropped at once.
            def.ColSpanRemaining = 0;
            break;
        }
        // A continued column inherits the row span of the column to its left, so a cell with both
        // spans covers a full rectangle. For colspan 3 and rowspan 2 in column 0, CellStart leaves
        // 2 columns owed and a counter of 1; this loop copies the 1 to columns 1 and 2, and the
        // next row then starts with three vertical continuation cells.
        def.RowSpans[def.CurrentColumn] = def.RowSpans[def.CurrentColumn - 1];
        AddContinuationCell(kParHMergeCont);
        ++def.CurrentColumn;
        --def.ColSpanRemaining;
    }
}

// Opens a table and applies the tag to it. The order matters: values set later replace earlier
// ones, so the class style comes first, then the tag's attributes, and the width of the style
// attribute last.
void TLXOHTMLReader::TableStart(TLXOCustomHTMLTag& tag) {
    FClosedTable = nullptr;
    // Inside a table read as paragraphs, further tables are only counted, so that each end tag in
    // TableEnd takes back one level.
    if (FFlatTables > 0) {
        ++FFlatTables;
        FlatTableBreak();
        return;
    }
    TParagraph* current = Current();
    bool ownCell = false;
    if (current && current->ParType() == kParTypeRow && Depth() < kMaxParDepth) {
        // A table placed directly in a row gets a cell of its own (where a
        // table that does not fit leaves its text).
        FNewParNeeded = false;
        if (TParagraph* cell = NewChildParagraph(kParCapacity)) cell->State().Include(kParCell);
        ownCell = true;
    }
    if (!StartTable()) {
        ++FFlatTables;
        // A cell just made for the table already separates its text, so no further break is
        // needed.
        if (!ownCell) FlatTableBreak();
        return;
    }
    TLXOHTMLReaderTableDef& def = *FTableDefs.back();
    TParagraph* table = def.TablePar;
    table->State().Include(kParFromHTML);
    ApplyClassStyle(table, "table", tag.GetAttr("class", std::string()),
                    tag.GetAttr("id", std::string()));
    ApplyParAttributes(tag, nullptr, false);
    const std::string width = tag.GetAttr("width", std::string());
    if (!width.empty()) {
        SetWidthAttr(table, width, AttrCode::BoxWidthPercent, AttrCode::BoxWidth);
        table->SetAttrBits(AttrCode::HTMLSyntax, kSyntaxWidth);
    }
    // The text is tested first because an absent attribute must set nothing, while an explicit "0"
    // sets a spacing of zero. Negative numbers are ignored.
    if (!tag.GetAttr("cellspacing", std::string()).empty()) {
        const int32_t spacing = tag.GetAttrInt("cellspacing", 0);
        if (spacing >= 0) table->SetAttr(kParesE, PixelsToTwips(spacing));
    }
    if (!tag.GetAttr("cellpadding", std::string()).empty()) {
        const int32_t padding = tag.GetAttrInt("cellpadding", 0);
        if (padding >= 0) {
            table->SetAttr(kParesD, PixelsToTwips(padding));
            table->SetAttr(AttrCode::PaddingAll, PixelsToTwips(padding));
        }
    }
    // Alignment that the steps above may have put on the table is taken off again, and the second
    // ApplyParAttributes call below is made with noAlignment set.
    table->DeleteAttr(AttrCode::Alignment);
    table->DeleteAttr(AttrCode::VertAlignment);
    const int32_t border = tag.GetAttrInt("border", 0);
    if (border > 0) {
        // CellStart reads this flag to give every cell of the table its four border sides.
        def.Border = true;
        table->SetAttr(AttrCode::BorderWidth, PixelsToTwips(border));
    }
    ApplyParAttributes(tag, nullptr, true);
    if (!tag.HasAttr("style")) return;
    // Widths of the style attribute give the table's own width, also when
    // style attributes are otherwise ignored.
    TLXOCSSParserStyle declarations(this);
    declarations.ParseDeclarations(tag.GetAttr("style", std::string()));
    // Every width declaration is tried in order, so the last usable one wins. Percent and twips
    // exclude each other: setting one deletes the other.
    for (int32_t i = 0; i < declarations.DeclarationCount(); ++i) {
        const TLXOCSSParserStyleElement& e = *declarations.GetDeclaration(i);
        if (!platform::SameText(e.Name, "width")) continue;
        const TLXOCSSParserAtom* atom = e.GetAtom(0);
        if (!atom) continue;
        if (atom->Kind == CSSAtom::Percent) {
            const double rounded = std::round(atom->Value);
            // An unusable percentage keeps the width found so far. "33.4%" rounds to 33 and is
            // stored as 3300; "0.4%" rounds to 0 and is skipped.
            if (rounded < 1 || rounded > 100) continue;
            table->SetAttr(AttrCode::BoxWidthPercent, static_cast<int32_t>(rounded) * 100);
            table->DeleteAttr(AttrCode::BoxWidth);
        } else {
            const int32_t twips = ClampAttr(atom->ToTwips(0));
            if (twips <= 0) continue;
            table->SetAttr(AttrCode::BoxWidth, twips);
            table->DeleteAttr(AttrCode::BoxWidthPercent);
        }
        // The width now comes from the style, so the mark for the `width` attribute is removed.
        table->ClearAttrBits(AttrCode::HTMLSyntax, kSyntaxWidth);
    }
}

void TLXOHTMLReader::RowStart(TLXOCustomHTMLTag& tag) {
    if (FFlatTables > 0) {
        FlatTableBreak();
        return;
    }
    // StartTable may follow, and the flat fallback needs a paragraph for its text as well.
    if (!Current()) StartFollowing();
    // A `tr` outside any table opens one by itself, without the attributes TableStart would apply.
    if (FTableDefs.empty() && !StartTable()) {
        // No table fits here: the row's text stays in the paragraphs.
        FlatTableBreak();
        return;
    }
    TLXOHTMLReaderTableDef& def = *FTableDefs.back();
    // A row always goes directly under the innermost open table, also when the previous row or
    // cell was never ended.
    if (!Current() || Current()->ParType() != kParTypeTable) SetCurrent(def.TablePar);
    FNewParNeeded = false;
    TParagraph* row = NewChildParagraph(0);
    if (!row) return;
    row->SetParType(kParTypeRow);
    row->State().Include(kParFromHTML);
    // Column and colspan start anew with each row, but RowSpans is kept: it carries the cells
    // above into this row. FillRowSpans must run after the reset, so that covered columns at the
    // left edge get their cells before the first real one.
    def.CurrentColumn = 0;
    def.ColSpanRemaining = 0;
    FillRowSpans();
    ApplyClassStyle(row, "tr", tag.GetAttr("class", std::string()),
                    tag.GetAttr("id", std::string()));
    if (FRule) ApplyCSSToStyle(*FRule, RTFProps, row, 0);
}

// Finds the cell by child index, which works as a column number because continuation cells are
// children of the row too. Both walks resume where the last call stopped, so a long row is not
// counted from its start for every cell.
TParagraph* TLXOHTMLReader::CellAbove(TParagraph* cell) {
    TParagraph* row = cell->Parent();
    // The index of the new cell: the last child of its row, counted on from
    // the cell met before in the same row.
    if (row != FIndexRow || !FIndexLast) {
        FIndexRow = row;
        FIndexLast = row->FirstChild();
        FIndexCount = 0;
    }
    while (FIndexLast && FIndexLast != cell) {
        FIndexLast = FIndexLast->Next();
        ++FIndexCount;
    }
    if (!FIndexLast) return nullptr;
    const int32_t index = FIndexCount;
    TParagraph* above = row->Prev();
    if (!above || above->ParType() != kParTypeRow) return nullptr;
    // The walk only goes forward, so another row, a lost position or a position already past the
    // index starts it again at the first cell.
    if (above != FAboveRow || !FAboveCell || FAboveIndex > index) {
        FAboveRow = above;
        FAboveCell = above->FirstChild();
        FAboveIndex = 0;
    }
    while (FAboveCell && FAboveIndex < index) {
        FAboveCell = FAboveCell->Next();
        ++FAboveIndex;
    }
    // The row above is shorter. Forgetting it makes the next lookup start over instead of going on
    // from a null cell.
    if (!FAboveCell) {
        FAboveRow = nullptr;
        return nullptr;
    }
    return FAboveCell;
}

// Leads from wherever the markup left off to the right row, then makes the cell there. End tags of
// cells and rows may be missing: the steps below move up to the row, make up continuation cells
// still owed, and add a row when only the table is current.
void TLXOHTMLReader::CellStart(TLXOCustomHTMLTag& tag) {
    FNewParNeeded = false;
    FCellStarted = true;
    ClearCharAttrs();
    if (FFlatTables > 0) {
        FlatTableBreak();
        return;
    }
    if (FTableDefs.empty()) {
        StartFollowing();
        return;
    }
    TLXOHTMLReaderTableDef& def = *FTableDefs.back();
    // Finding the row.
    TParagraph* current = Current();
    // The previous cell was not ended. From a paragraph directly in a cell its row is taken; from
    // any other place, the last row of the innermost open table, or the table itself when it has
    // no row yet.
    if (current && current->ParType() != kParTypeRow && current->Row()) {
        if (current->Parent() && current->Parent()->HasState(kParCell)) {
            SetCurrent(current->Row());
        } else {
            SetCurrent(def.TablePar);
            if (def.TablePar->LastChild()) SetCurrent(def.TablePar->LastChild());
        }
    }
    current = Current();
    // A paragraph directly under the table that is no row: the table becomes current, and the
    // implicit row is made further down.
    if (current && current->ParType() != kParTypeRow && current->Parent() &&
        current->Parent()->ParType() == kParTypeTable) {
        SetCurrent(current->Parent());
        TableMessage("Forgotten <TR>");
    }
    current = Current();
    // This is only reported; the cell is still made at the place found.
    if (!current || current->Table() != def.TablePar) TableMessage("Wrong Table closings");
    FillColSpans();
    FPendingBlank = false;
    // Two levels must be free, for the row and for the cell in it.
    if (Current() && Current()->ParType() == kParTypeTable && Depth() + 2 <= kMaxParDepth) {
        // A cell without a row: an implicit row.
        if (TParagraph* row = NewChildParagraph(0)) {
            row->SetParType(kParTypeRow);
            row->State().Include(kParFromHTML);
        }
    }
    TParagraph* cell = nullptr;
    if (Current() && Current()->ParType() == kParTypeRow && Depth() < kMaxParDepth) {
        cell = NewChildParagraph(kParCapacity);
        if (cell) cell->State().Include(kParCell);
    } else {
        cell = StartFollowing();
    }
    if (!cell) return;
    if (tag.NameIs("th")) cell->State().Include(kParHeaderRow);
    ApplyClassStyle(cell, tag.LowerName(), tag.GetAttr("class", std::string()),
                    tag.GetAttr("id", std::string()));
    if (def.Border) cell->SetAttr(AttrCode::BorderFlags, kAllSides);
    // Spans, in 64 bits: any integer of the input counts.
    const int64_t colspan = tag.GetAttrInt("colspan", 1);
    const int64_t rowspan = tag.GetAttrInt("rowspan", 1);
    // Holds the columns still owed besides the cell itself: colspan 3 leaves 2. A colspan of 0
    // gives -1, which the fill loops treat like no span because they test for values above 0.
    def.ColSpanRemaining = static_cast<int32_t>(std::clamp<int64_t>(colspan - 1, -1, INT32_MAX));
    // Row spans are tracked for the first columns only; a cell beyond them
    // is an ordinary cell.
    if (def.CurrentColumn < static_cast<uint32_t>(def.Capacity))
        def.RowSpans[def.CurrentColumn] =
            static_cast<int32_t>(std::clamp<int64_t>(rowspan - 1, -1, INT32_MAX));
    const std::string width = tag.GetAttr("width", std::string());
    if (!width.empty()) {
        SetWidthAttr(cell, width, AttrCode::ColWidthPercent, AttrCode::ColWidth);
    } else if (!tag.HasAttr("width") && cell->HasState(kParCell)) {
        // Without a `width` attribute the cell takes the twips width of the cell above, so a width
        // given in the first row passes down row by row. A percentage above is not copied, and a
        // `width` that is present but empty inherits nothing.
        int32_t above = 0;
        if (TParagraph* up = CellAbove(cell))
            if (up->FindAttr(AttrCode::ColWidth, above)) cell->SetAttr(AttrCode::ColWidth, above);
    }
    cell->SetAttr(AttrCode::VertAlignment, kVertMiddle);
    ApplyParAttributes(tag, nullptr, false);
    // Counted beyond the tracked columns as well, so later cells of a very wide row do not touch
    // the counters of earlier columns.
    ++def.CurrentColumn;
}

void TLXOHTMLReader::DropEmptyCellEnd() {
    TParagraph* current = Current();
    // All conditions together single out an untouched plain paragraph directly inside a cell. The
    // cell itself is never removed, even when it is empty.
    if (!current || !FNothingWritten || current->ParType() != kParTypeDiv ||
        current->HasState(kParCell) || current->Count() != 0 || current->HasChildren() ||
        !current->Parent() || !current->Parent()->HasState(kParCell))
        return;
    // The empty paragraph started at the end of a block or of a nested
    // table that ends the cell is not kept.
    TParagraph* cell = current->Parent();
    // Pointers to the paragraph are cleared before it is deleted, so that none of them outlives
    // it.
    if (FEmptyPar == current) FEmptyPar = nullptr;
    if (FTakeOverPar == current) FTakeOverPar = nullptr;
    current->DeletePar();
    SetCurrent(cell);
}

void TLXOHTMLReader::CellEnd() {
    if (FFlatTables > 0) return;
    DropEmptyCellEnd();
    TParagraph* current = Current();
    // A stray end tag outside any row moves nothing.
    if (current && current->Row()) {
        current->TrimCapacity();
        SetCurrent(current->Row());
    }
    FillColSpans();
}

// The order counts: continuation cells are made while the row is still current, then its children
// are marked as cells, and last the table becomes current, ready for the next row.
void TLXOHTMLReader::FinishRow() {
    FillColSpans();
    if (Current() && Current()->ParType() == kParTypeRow) Current()->MarkCellsOfRow();
    if (!FTableDefs.empty()) SetCurrent(FTableDefs.back()->TablePar);
}

void TLXOHTMLReader::RowEnd() {
    if (FFlatTables > 0) return;
    TParagraph* current = Current();
    // No row is open in a top-level table, so the end tag is ignored.
    if (current && current->ParType() == kParTypeTable && !current->Parent()) return;
    if (current && current->ParType() != kParTypeRow && current->Row()) {
        DropEmptyCellEnd();
        // Current is read again because the call before may have deleted the paragraph and made
        // its cell current.
        SetCurrent(Current()->Row());
        TableMessage("missing </TD> or </TH>");
    }
    FinishRow();
}

void TLXOHTMLReader::TableEnd() {
    if (FFlatTables > 0) {
        // The level is taken back first; the break then keeps the text after the table apart from
        // its last cell.
        --FFlatTables;
        FlatTableBreak();
        return;
    }
    TParagraph* current = Current();
    if (current && current->ParType() == kParTypeRow) {
        TableMessage("</tr> is missing");
        FinishRow();
    } else if (current && current->ParType() == kParTypeTable) {
        // A table that never got a row becomes an ordinary paragraph, as in DropTableDefs.
        if (!current->FirstChild() || current->FirstChild()->ParType() != kParTypeRow)
            current->SetParType(kParTypeDiv);
    } else {
        TableMessage("</Table> is not in correct level");
        DropEmptyCellEnd();
        current = Current();
        // Some cell was left open: its row is marked and the table made current, so that the steps
        // after the pop start from the table as in the regular case.
        if (current && current->Row()) {
            SetCurrent(current->Row());
            Current()->MarkCellsOfRow();
        }
        if (Current() && Current()->Table()) SetCurrent(Current()->Table());
    }
    PopTableDef();
    current = Current();
    // After a nested table, the text that follows in the cell needs a paragraph of its own. It is
    // flagged as unwritten so that DropEmptyCellEnd can remove it when the cell ends right there.
    // After a top-level table no paragraph is made yet; the table is only remembered in
    // FClosedTable.
    if (current && current->Parent()) {
        StartFollowing();
        FNothingWritten = true;
    } else {
        FClosedTable = current;
    }
}

}  // namespace richtext
