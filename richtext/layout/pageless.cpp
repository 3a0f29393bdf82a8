// Page-less layout of a block: measuring widths, sharing the width among
// table columns, breaking paragraphs with their own line breaker and
// stacking the lines on the block's pages with table and cell boxes.
#include "richtext/layout/pageless.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <memory>

#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using platform::MulDiv;

// Box_Align values.
constexpr int32_t kBoxAlignCenter = 8;
constexpr int32_t kBoxAlignRight = 16;
// The layout flag BreakLines clears on every paragraph it breaks.
constexpr int32_t kParLayoutFlag = kParTableTooNarrow;

// Half of the int32 range leaves headroom: two values held here can be added as int32 without
// overflow.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// A width in device units, held within 0..64,000.
int32_t ClampWidth(int64_t v) {
    // The upper bound lies below 65,535, so a width held here fits the 16-bit X and Width fields
    // of the page records without being cut.
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kMaxWebWidth));
}

// Twips as device units of Res; stored values may be anything, the result
// stays within 0..64,000 (negative lengths count as 0).
int32_t Device(int32_t twips, int32_t res) {
    if (twips <= 0 || res <= 0) return 0;
    // The product is taken in 64 bits because twips times resolution can exceed int32. For
    // example, 720 twips at 600 units per inch give 720 * 600 / 1440 = 300; fractions are dropped.
    return ClampWidth(static_cast<int64_t>(twips) * res / 1440);
}

bool IsTable(const TParagraph* p) {
    return p && p->ParType() == kParTypeTable;
}
bool IsRow(const TParagraph* p) {
    return p && p->ParType() == kParTypeRow;
}
// Being a cell is a state bit, while table and row are paragraph types, so the tests do not
// exclude one another and their order in MeasureWidths matters. Null is accepted, which Indents
// relies on when a paragraph has no parent.
bool IsCell(const TParagraph* p) {
    return p && p->HasState(kParCell);
}

// A table without a row gets no column lists. MeasureWidths then treats it as an ordinary
// paragraph, and the later steps follow suit because they look at Columns, not at the paragraph
// type.
bool HasRows(const TParagraph* table) {
    for (TParagraph* c = table->FirstChild(); c; c = c->Next())
        if (IsRow(c)) return true;
    return false;
}

// The number of cells of a row (its children).
int32_t CellCount(const TParagraph* row) {
    // Children count whether or not they carry the cell state. MeasureRow makes one cell list per
    // child in the same way, so the count and the column indexes agree.
    int32_t n = 0;
    for (TParagraph* c = row->FirstChild(); c; c = c->Next()) ++n;
    return n;
}

// Step 1 of measuring: paddings, for a table with its cell spacing.
void MeasurePaddings(TLXOLineList* list) {
    TParagraph* par = list->Par;
    // The common padding stands in for each side that has no padding attribute of its own.
    const int32_t all = par->GetAttr(AttrCode::PaddingAll, 0);
    // The order left, right, top, bottom must match borderCodes below. The values are 64-bit so
    // that adding the table padding cannot overflow.
    int64_t pads[4] = {
        par->GetAttr(AttrCode::PaddingLeft, all), par->GetAttr(AttrCode::PaddingRight, all),
        par->GetAttr(AttrCode::PaddingTop, all), par->GetAttr(AttrCode::PaddingBottom, all)};
    if (IsTable(par)) {
        const int32_t spacing = par->GetAttr(AttrCode::CellSpacing, 0);
        list->CellSpacingX = Device(spacing, list->XRes);
        list->CellSpacingY = Device(spacing, list->YRes);
        const int32_t add = par->GetAttr(AttrCode::TablePadding, 0);
        for (int64_t& p : pads) p += add;
    }
    const int32_t border = par->GetAttr(AttrCode::BorderWidth, 0);
    const uint8_t borderCodes[4] = {AttrCode::BorderWidthL, AttrCode::BorderWidthR,
                                    AttrCode::BorderWidthT, AttrCode::BorderWidthB};
    // Border and padding are not added up: the border width counts only on a side whose padding is
    // exactly 0, the side's own border before the common one. With a border of 20, a left padding
    // of 100 stays 100 and a right padding of 0 becomes 20.
    for (int i = 0; i < 4; ++i)
        if (pads[i] == 0) pads[i] = par->GetAttr(borderCodes[i], border);
    auto twips = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
    };
    list->PadLeft = Device(twips(pads[0]), list->XRes);
    list->PadRight = Device(twips(pads[1]), list->XRes);
    list->PadTop = Device(twips(pads[2]), list->YRes);
    list->PadBottom = Device(twips(pads[3]), list->YRes);
}

// Step 5: a cell's fixed or percent width.
void MeasureCellWidth(TLXOLineList* list) {
    TParagraph* cell = list->Par;
    const int32_t fixed = cell->GetAttr(AttrCode::ColWidth, 0);
    const int32_t percent = cell->GetAttr(AttrCode::ColWidthPercent, 0);
    // A fixed width wins over a percentage, and the content is looked at only when the cell has
    // neither and holds no text itself.
    if (fixed > 0) {
        list->FixedWidth = Device(fixed, list->XRes);
    } else if (percent > 0) {
        // Percentages are in hundredths of a percent, so 10000 is the full width and 2500 a
        // quarter of it.
        list->PercentWidth = std::min(percent, 10000);
    } else if (cell->Count() == 0) {
        // A cell holding only tables (and blank paragraphs) is as wide as
        // the widest of them.
        int32_t widest = 0;
        for (TParagraph* c = cell->FirstChild(); c; c = c->Next()) {
            if (IsTable(c))
                widest = std::max(widest, Device(c->GetAttr(AttrCode::BoxWidth, 0), list->XRes));
            else if (c->Count() > 0 || c->HasChildren())
                break;
        }
        list->FixedWidth = widest;
    }
    // On a cell list this flag records a fixed width, which MeasureRow hands on to the column. On
    // a row list the same bit tells MeasureTable to look for horizontal merges.
    if (list->FixedWidth > 0) list->Flags |= kListMerged;
}

// Step 6: narrowest and widest width of the paragraph's own text.
void MeasureText(TLXOLineList* list, int32_t options) {
    TParagraph* par = list->Par;
    // The narrowest width is the longest unbreakable run plus paddings, the widest is all
    // characters on one line plus paddings. With 10 units per character and paddings of 8, "abc
    // de" gives 30 + 8 = 38 and 60 + 8 = 68. Both start from the paddings that MeasureWidths has
    // already stored.
    const int64_t pads = static_cast<int64_t>(list->PadLeft) + list->PadRight;
    int64_t minWidth = list->MinWidth, maxWidth = list->MaxWidth;
    const bool fixedCell = IsCell(par) && list->FixedWidth > 0;
    if (par->Count() > 0 || ((options & kWebNoMinimumWidth) && !IsCell(par))) {
        const char16_t* text = par->Text();
        const auto& metrics = par->Metrics();
        int64_t word = 0;
        for (int32_t i = 0; i < par->Count(); ++i) {
            const char16_t c = text[i];
            // Characters beyond the end of the metrics count as width 0, and so do negative
            // widths, so a short metrics array cannot cause a read past its end.
            const int64_t w =
                i < static_cast<int32_t>(metrics.size()) ? std::max(0, metrics[i].Width) : 0;
            // Codes 1 to 3 stand for embedded objects; only for these is the object looked up.
            const TLXOTextObj* obj = c >= 1 && c <= 3 ? par->ObjectAt(i) : nullptr;
            if (c == 10 || (obj && obj->Type == TLXOTextObjType::lxoobjHorizontalLine)) {
                // A line feed or horizontal line ends the run before it. Its own width goes into
                // the widest width below but not into any run, so a long rule does not force the
                // paragraph wide.
                minWidth = std::max(minWidth, word + pads);
                word = 0;
            } else if (fixedCell && obj && obj->Type == TLXOTextObjType::lxoobjTextObject) {
                // In a cell of fixed width a text object starts a new run, as if a break were
                // allowed before it. Text followed by an object thus needs only the wider of the
                // two, not their sum. Text after the object still joins its run.
                minWidth = std::max(minWidth, word + pads);
                word = w;
            } else if (c > 32 || (c >= 1 && c <= 3)) {
                word += w;
            } else {
                // Blanks and the remaining control characters end a run and are not part of it.
                minWidth = std::max(minWidth, word + pads);
                word = 0;
            }
            maxWidth += w;
        }
        // The last run has no separator after it and would be lost without this step.
        minWidth = std::max(minWidth, word + pads);
    }
    // Only a paragraph with text and a fixed width goes without a minimum. The others get a tenth
    // of an inch, 60 units at 600 per inch, or 1 unit when the option switches the minimum off.
    if (par->Count() == 0 || list->FixedWidth == 0) {
        const int32_t least = (options & kWebNoMinimumWidth) ? 1 : list->XRes / 10;
        minWidth = std::max(minWidth, pads + least);
    }
    list->MinWidth = Clamp32(minWidth);
    list->MaxWidth = Clamp32(maxWidth);
}

// Line breaking gives tabs their widths up to their stops, line feeds a
// width of 1, objects their sizes for the line and the blanks of justified
// lines their stretched widths; before the next measuring of widths they measure again as the
// characters they are.
void RemeasureBrokenChars(TLXORTFEngineBasis* engine, TParagraph* par) {
    const bool justified = par->GetAttrInherited(AttrCode::Alignment, 0) == 3;
    const char16_t* text = par->Text();
    // One span from the first to the last affected character is measured in a single call.
    // Characters in between are measured again as well, and without an affected character nothing
    // is done.
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < par->Count(); ++i) {
        const bool object = text[i] >= 1 && text[i] <= 3;
        if (text[i] != 9 && text[i] != 10 && !object && !(justified && text[i] == 32)) continue;
        if (first < 0) first = i;
        last = i;
    }
    if (first >= 0) engine->MeasureParagraph(par->Block(), par, first, last);
}

// Makes a list for Par under Parent, appended to Into.
TLXOLineList* NewList(TLXOLineList* parent, TParagraph* par,
                      std::vector<std::unique_ptr<TLXOLineList>>& into) {
    // The lists are held by unique_ptr, so the returned pointer stays valid when the vector grows.
    // The child keeps a plain pointer to its parent and must not outlive it; keeping it in one of
    // the parent's own vectors sees to that.
    into.push_back(std::make_unique<TLXOLineList>(parent, parent->YRes, parent->XRes));
    into.back()->Par = par;
    return into.back().get();
}

// The paragraphs below the depth limit: every descendant of Par that is no
// table or row becomes a list of List's, one after the other, without
// children of its own.
void FlattenChildren(TLXOLineList* list, TLXORTFEngineBasis* engine, int32_t options) {
    TParagraph* par = list->Par;
    TParagraph* last = par->LastDescendant();
    // A paragraph without descendants has nothing to flatten.
    if (!last || last == par) return;
    const int64_t pads = static_cast<int64_t>(list->PadLeft) + list->PadRight;
    // The walk goes through the descendants in document order and stops after the last one. Tables
    // and rows get no list, but the walk still enters them, so the text of their cells is kept.
    for (TParagraph* p = par->NextPar(); p; p = p->NextPar()) {
        if (!IsTable(p) && !IsRow(p)) {
            TLXOLineList* child = NewList(list, p, list->Children);
            // The child lies one level below the limit, so MeasureWidths measures just its text
            // and does not descend again. This is what ends the recursion for deeply nested
            // documents.
            MeasureWidths(child, engine, list, 0, options, nullptr);
            list->MinWidth = Clamp32(std::max<int64_t>(list->MinWidth, child->MinWidth + pads));
            list->MaxWidth = Clamp32(std::max<int64_t>(list->MaxWidth, child->MaxWidth + pads));
        }
        if (p == last) break;
    }
}

// Step 3 of measuring: a table, its rows and its columns.
void MeasureTable(TLXOLineList* list, TLXORTFEngineBasis* engine, int32_t options) {
    // The grid is as wide as the longest row: rows of 2, 4 and 3 cells give 4 columns.
    TParagraph* table = list->Par;
    int32_t columns = 0;
    for (TParagraph* r = table->FirstChild(); r; r = r->Next())
        if (IsRow(r)) columns = std::max(columns, CellCount(r));
    // The column lists hang in a list of their own and have no paragraph. They collect widths
    // here, and BreakTable later sets their Width, from which BreakRow sizes the cells.
    list->Columns = std::make_unique<TLXOLineList>(list, list->YRes, list->XRes);
    TLXOLineList* cols = list->Columns.get();
    for (int32_t i = 0; i < columns; ++i) NewList(cols, nullptr, cols->Cells);

    // Children that are no rows have no place in the grid: they stand
    // between the rows as paragraphs as wide as the table.
    int32_t rowIndex = 0;
    for (TParagraph* r = table->FirstChild(); r; r = r->Next()) {
        // Each child gets a list, rows or not, so the order of Children is the document order and
        // PlaceLines can stack them as they come.
        TLXOLineList* row = NewList(list, r, list->Children);
        if (!IsRow(r)) {
            MeasureWidths(row, engine, list, 0, options, nullptr);
            continue;
        }
        // Only true rows advance the row index. Passing the columns is what makes MeasureWidths
        // take the row branch; without them the row would be measured as a plain paragraph.
        MeasureWidths(row, engine, list, rowIndex++, options, cols);
        // Short rows are filled up so that each row has one cell list per column. The filler has
        // no paragraph and counts as a continuation, so it is skipped when placing; the padding
        // flag keeps it from being taken for part of a real merge.
        while (static_cast<int32_t>(row->Cells.size()) < columns) {
            TLXOLineList* pad = NewList(row, nullptr, row->Cells);
            pad->Flags = kListHContinue | kListPadding;
            row->Flags |= kListMerged;
        }
    }

    // A merge owner's narrowest width goes to the columns it covers, in
    // proportion to their widest widths.
    for (const auto& row : list->Children) {
        // Column widths must be complete before this pass, since a merged cell claims only what
        // its columns lack. Rows are handled in order and see the widths raised by earlier rows,
        // so the same need is not added twice.
        if (!(row->Flags & kListMerged) || !IsRow(row->Par)) continue;
        const auto& cells = row->Cells;
        for (size_t k = 0; k < cells.size(); ++k) {
            if (!(cells[k]->Flags & kListHContinue) || (cells[k]->Flags & kListPadding)) continue;
            // Work is done once per merge, at its last continuation cell; earlier ones are passed
            // over.
            if (k + 1 < cells.size() && (cells[k + 1]->Flags & kListHContinue) &&
                !(cells[k + 1]->Flags & kListPadding))
                continue;
            size_t owner = k;
            while (owner > 0 && (cells[owner]->Flags & kListHContinue)) --owner;
            // A run of continuations whose first cell was not marked as owner has no saved widths
            // to share out.
            if (!(cells[owner]->Flags & kListHOwner)) continue;
            int64_t covered = 0, weights = 0;
            for (size_t c = owner; c <= k && c < cols->Cells.size(); ++c) {
                covered += cols->Cells[c]->MinWidth;
                weights += cols->Cells[c]->MaxWidth;
            }
            // Only the shortfall is shared. If the owner needs 300 and its two columns have
            // narrowest widths 100 and 80 and widest 200 and 100, 120 is missing. The first column
            // gets 120 * 200 / 300 = 80, the second the remaining 40, so they end at 180 and 120.
            const int64_t need = cells[owner]->SavedMinWidth - covered;
            if (need <= 0) continue;
            const size_t end = std::min(k, cols->Cells.size() - 1);
            const int64_t n = static_cast<int64_t>(end - owner) + 1;
            int64_t given = 0;
            for (size_t c = owner; c <= end; ++c) {
                TLXOLineList* col = cols->Cells[c].get();
                int64_t share = 0;
                // The last column takes whatever is left, so that units lost to integer division
                // do not leave the columns short of the need.
                if (c == end)
                    share = need - given;
                else if (weights > 0)
                    share = need * col->MaxWidth / weights;
                else
                    share = need / n;
                given += share;
                col->MinWidth = Clamp32(col->MinWidth + share);
                // A column's widest width must not fall below its narrowest; BreakTable counts on
                // that when it shares out the room between the two.
                col->MaxWidth = std::max(col->MaxWidth, col->MinWidth);
            }
        }
    }

    // The sums start from the table's own paddings, which MeasureWidths stored before calling.
    int64_t minWidth = list->MinWidth, maxWidth = list->MaxWidth;
    for (const auto& col : cols->Cells) {
        minWidth += col->MinWidth;
        maxWidth += col->MaxWidth;
    }
    list->MinWidth = Clamp32(minWidth);
    list->MaxWidth = Clamp32(maxWidth);
    const int32_t boxWidth = table->GetAttr(AttrCode::BoxWidth, 0);
    const int32_t boxPercent = table->GetAttr(AttrCode::BoxWidthPercent, 0);
    // A fixed box width wins over a percentage and also raises the narrowest width, so that an
    // enclosing cell makes room for the whole box.
    if (boxWidth > 0) {
        list->FixedWidth = Device(boxWidth, list->XRes);
        list->MinWidth = std::max(list->MinWidth, list->FixedWidth);
    } else if (boxPercent > 0) {
        list->PercentWidth = std::min(boxPercent, 10000);
    }
    list->MarginLeft = Device(table->GetAttr(AttrCode::BoxMarginLeft, 0), list->XRes);
    list->MarginRight = Device(table->GetAttr(AttrCode::BoxMarginRight, 0), list->XRes);
    // Margins lie outside the box and are added last, after the comparison with the fixed width,
    // which does not include them.
    list->MinWidth =
        Clamp32(static_cast<int64_t>(list->MinWidth) + list->MarginLeft + list->MarginRight);
}

// The row list before (Step -1) or after (Step 1) Row among the lists of
// its table; nil when none.
const TLXOLineList* AdjacentRow(const TLXOLineList* table, const TLXOLineList* row, int step) {
    // Children that are no rows are stepped over, so a paragraph standing between two rows does
    // not interrupt a vertical merge.
    const auto& rows = table->Children;
    size_t i = 0;
    while (i < rows.size() && rows[i].get() != row) ++i;
    if (i == rows.size()) return nullptr;
    // The index is signed so that stepping back from row 0 gives -1 and ends the loop instead of
    // wrapping round.
    for (int64_t k = static_cast<int64_t>(i) + step;
         k >= 0 && k < static_cast<int64_t>(rows.size()); k += step)
        if (!rows[static_cast<size_t>(k)]->Cells.empty() ||
            IsRow(rows[static_cast<size_t>(k)]->Par))
            return rows[static_cast<size_t>(k)].get();
    return nullptr;
}

// Step 4 of measuring: the cells of a row of a table, and the table's
// column widths.
void MeasureRow(TLXOLineList* list, TLXORTFEngineBasis* engine, TLXOLineList* table,
                int32_t rowIndex, int32_t options, TLXOLineList* columns) {
    TParagraph* row = list->Par;
    // When the row is the table's only child, there is no other row to line up with: the first
    // cell of a horizontal merge keeps its widths in its own column and is not marked as owner.
    const bool siblings = row->Prev() || row->Next();
    int32_t index = 0;
    for (TParagraph* c = row->FirstChild(); c; c = c->Next(), ++index) {
        TLXOLineList* cell = NewList(list, c, list->Cells);
        TLXOLineList* above = nullptr;
        // A vertical continuation in the first row has nothing above it and is treated like any
        // other cell.
        const TLXOLineList* prevRow =
            c->HasState(kParVMergeCont) && rowIndex > 0 ? AdjacentRow(table, list, -1) : nullptr;
        if (prevRow) {
            if (index < static_cast<int32_t>(prevRow->Cells.size())) {
                TLXOLineList* a = prevRow->Cells[static_cast<size_t>(index)].get();
                // The cell above may itself be a continuation. Following its MergeOwner makes each
                // cell of the merge point straight at the topmost one: in a merge over rows 0 to
                // 2, the cell in row 2 refers to row 0, not to row 1.
                TLXOLineList* owner = a->MergeOwner ? a->MergeOwner : a;
                // Filler cells and horizontal continuations have no content and cannot own a
                // merge; the cell then goes on to the tests below as if nothing were above it.
                if (owner->Par && !(owner->Flags & kListHContinue)) above = owner;
            }
        }
        if (above) {
            // A vertical continuation: the owner's content stands for it.
            cell->MergeOwner = above;
            cell->Flags |= kListVContinue | kListOwnerElsewhere;
            // The flag makes PlaceRow put off the owner's content until the last row of the merge.
            above->Flags |= kListVOwnerStart | kListOwnerElsewhere;
        } else if (c->HasState(kParHMergeCont) && index > 0) {
            // The continuation is not measured, so it adds no width of its own to its column.
            cell->Flags |= kListHContinue;
        } else {
            MeasureWidths(cell, engine, list, rowIndex, options, nullptr);
            TParagraph* next = c->Next();
            if (next && next->HasState(kParHMergeCont) && siblings) {
                // The real widths are set aside and the cell's own set to 0, because otherwise the
                // first column alone would have to hold the whole merged cell. MeasureTable shares
                // SavedMinWidth among all the covered columns once the rows are done.
                cell->SavedMinWidth = cell->MinWidth;
                cell->SavedMaxWidth = cell->MaxWidth;
                cell->MinWidth = cell->MaxWidth = 0;
                cell->Flags |= kListHOwner;
                c->State().Include(kParMergedRight);
                list->Flags |= kListMerged;
            }
        }
        if (columns && index < static_cast<int32_t>(columns->Cells.size())) {
            TLXOLineList* col = columns->Cells[static_cast<size_t>(index)].get();
            // A column takes the largest value found in any of its cells. Fixed and percent widths
            // are collected separately; if both occur, BreakTable prefers the fixed one.
            col->MinWidth = std::max(col->MinWidth, cell->MinWidth);
            col->MaxWidth = std::max(col->MaxWidth, cell->MaxWidth);
            col->FixedWidth = std::max(col->FixedWidth, cell->FixedWidth);
            col->PercentWidth = std::max(col->PercentWidth, cell->PercentWidth);
            col->Flags |= cell->Flags & (kListMerged | kListHOwner);
        }
    }
}

// ---- Breaking ----

// The left, first-line and right indents of Par in device units, negative
// indents in cells raised as the paragraph formatter does.
void Indents(const TParagraph* par, int32_t res, int32_t& left, int32_t& first, int32_t& right) {
    int64_t l = par->GetAttrInherited(AttrCode::IndentLeft, 0);
    int64_t f = par->GetAttrInherited(AttrCode::IndentFirst, 0);
    const int64_t r = par->GetAttrInherited(AttrCode::IndentRight, 0);
    const TParagraph* parent = par->Parent();
    // The rule covers the cell itself and paragraphs directly inside it. Text may not start left
    // of the cell: with a left indent of 200 and a first-line indent of -300, the latter becomes
    // -200 and the first line starts at 0.
    if (IsCell(par) || IsCell(parent)) {
        if (l < 0) l = 0;
        if (l + f < 0) f = -l;
    }
    // Unlike Device, this conversion keeps negative lengths, since indents outside cells may reach
    // to the left.
    auto dev = [res](int64_t twips) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(twips * res / 1440, -kMaxWebWidth, kMaxWebWidth));
    };
    left = dev(l);
    first = dev(f);
    right = dev(r);
}

// The text width of a list: its available width less paddings.
int32_t TextWidth(const TLXOLineList* list) {
    // Paddings wider than the available width give 0, not a negative width.
    return ClampWidth(static_cast<int64_t>(list->AvailWidth) - list->PadLeft - list->PadRight);
}

// Step 2: the paragraph's own lines.
void BreakText(TLXOLineList* list, int32_t options) {
    TParagraph* par = list->Par;
    // An empty cell still gets one line, so that it has a record to place. Its entry is made
    // without reading the line record.
    if (IsCell(par) && par->Count() == 0) {
        par->SetLineCount(1);
        par->Lines()[0] = TLXOParLine();
        list->AddLineEntry(false);
        return;
    }
    int32_t left = 0, first = 0, right = 0;
    Indents(par, list->XRes, left, first, right);
    // Only positive indents narrow the text; negative ones do not widen it. The line breaker is
    // given at least 1 unit, even when indents and paddings use up the whole width.
    const int32_t width = std::max(1, ClampWidth(static_cast<int64_t>(TextWidth(list)) -
                                                 std::max(left, 0) - std::max(right, 0)));
    // The breaker works from character widths, so there must be one for each character before it
    // runs.
    if (par->Metrics().size() < static_cast<size_t>(par->Count())) par->EnsureMetrics();
    if (par->RewrapLines(false, width, 1) != 0 || par->Lines().empty()) {
        // Without line records the paragraph stands on one line.
        par->SetLineCount(1);
        TLXOParLine& l = par->Lines()[0];
        l = TLXOParLine();
        l.CharCount = par->Count();
        l.AvailWidth = width;
        l.Height = par->Count() > 0
                       ? static_cast<uint16_t>(std::min<int32_t>(par->MaxCharHeight(), UINT16_MAX))
                       : par->EmptyLineHeight;
    }
    auto& lines = par->Lines();
    // An empty division outside a cell, seen as a single line of height 0, is given a sixth of an
    // inch so that it stays visible. At 600 units per inch that is a height of 100 with the
    // baseline at 80.
    if (par->ParType() == kParTypeDiv && !IsCell(par) && lines.size() == 1 &&
        lines[0].Height == 0 && !(options & kWebNoMinimumHeight)) {
        lines[0].Height = static_cast<uint16_t>(std::clamp(list->YRes / 6, 0, 65535));
        lines[0].Baseline = static_cast<uint16_t>(MulDiv(lines[0].Height, 4, 5));
    }
    // One entry per line, in order: AddLineEntry takes the line number from the count of entries
    // so far, so Lines has to be empty when this starts. BreakLines clears it.
    for (size_t i = 0; i < lines.size(); ++i) list->AddLineEntry(true);
}

// Step 3: the columns' widths of a table with rows, then its rows.
void BreakTable(TLXOLineList* list, int32_t avail, int32_t maxWidth, int32_t options) {
    TParagraph* table = list->Par;
    // Margins wider than the room are cut to a quarter of it.
    if (list->MarginLeft > avail) list->MarginLeft = std::max(avail, 0) / 4;
    if (list->MarginRight > avail) list->MarginRight = std::max(avail, 0) / 4;
    // Margins that fit singly but not together are both cut to a quarter, which leaves half of the
    // room for the table.
    if (static_cast<int64_t>(list->MarginLeft) + list->MarginRight > avail)
        list->MarginLeft = list->MarginRight = std::max(avail, 0) / 4;
    const int32_t margins = list->MarginLeft + list->MarginRight;
    avail -= margins;
    maxWidth -= margins;
    // A sized table keeps its width whatever the content needs; one without a size may shrink or
    // grow with its columns. The decision returns in several places below.
    const bool sized = list->FixedWidth > 0 || list->PercentWidth > 0;
    if (list->FixedWidth > 0) {
        // A fixed width is limited to the room there is, so a table of 900 in a room of 600
        // becomes 600.
        avail = std::min(avail, list->FixedWidth);
        maxWidth = avail;
    } else if (list->PercentWidth > 0) {
        // The percentage refers to the room left after the margins: 5000 of 800 units gives 400.
        avail = maxWidth = std::max(0, MulDiv(std::max(avail, 0), list->PercentWidth, 10000));
    }
    const int32_t pads = list->PadLeft + list->PadRight;
    avail = std::max(0, avail - pads);
    maxWidth = std::max(0, maxWidth - pads);

    auto& cols = list->Columns->Cells;
    // Columns fall into fixed ones, with a known width, and flexible ones, which share the rest.
    // The sums are 64-bit because many wide columns could exceed int32.
    int64_t flexMin = 0, flexMax = 0, fixedSum = 0;
    TLXOLineList* lastFlexible = nullptr;
    for (auto& col : cols) {
        // A percent column becomes a fixed one here, measured against the table's inner width and
        // at least 1 unit, so that it cannot fall back among the flexible columns.
        int32_t fixed = col->FixedWidth;
        if (fixed == 0 && col->PercentWidth > 0)
            fixed = std::max(1, MulDiv(avail, col->PercentWidth, 10000));
        if (fixed == 0) {
            // Flexible columns start at their narrowest width; the spare room is added further
            // down.
            col->Width = col->MinWidth;
            flexMin += col->MinWidth;
            flexMax += col->MaxWidth;
            lastFlexible = col.get();
        } else {
            // A fixed column's narrowest width holds its fixed width, except
            // where it owns a merge; a percent column's share counts alike.
            col->Width = std::max(col->MinWidth, fixed);
            fixedSum += col->Width;
        }
    }
    int64_t inner = avail;
    // Even the narrowest widths do not fit. A sized table keeps its width and is marked too
    // narrow, which also stops PlaceLines from aligning it, while a table without a size grows
    // beyond the room.
    if (flexMin + fixedSum > avail) {
        if (sized)
            table->State().Include(kParTableTooNarrow);
        else
            inner = flexMin + fixedSum;
    } else {
        int64_t room;
        // If the table is sized or the widest widths do not all fit, the flexible columns share
        // what the fixed ones leave over. Otherwise they share the sum of their widest widths and
        // the table stays narrower than the room.
        if (sized || flexMax + fixedSum > avail) {
            room = maxWidth - fixedSum;
        } else {
            room = flexMax;
            inner = flexMax + fixedSum;
        }
        // The extra is shared by widest widths. Take 600 units, 100 of them fixed, and two
        // flexible columns with narrowest widths 50 and 100 and widest 300 and 500. The room is
        // 500 and the extra 350; the first gets 131 and the last the remaining 219, so they become
        // 181 and 319, together 500.
        const int64_t extra = room - flexMin;
        if (extra > 0 && lastFlexible) {
            int64_t given = 0;
            // This count is the divisor when all widest widths are 0. It cannot be 0 itself, as
            // the branch is entered only if there is a flexible column.
            int64_t flexible = 0;
            for (auto& col : cols)
                if (col->FixedWidth == 0 && col->PercentWidth == 0) ++flexible;
            for (auto& col : cols) {
                if (col->FixedWidth != 0 || col->PercentWidth != 0) continue;
                int64_t share = flexMax > 0 ? (extra * col->MaxWidth + flexMax / 2) / flexMax
                                            : extra / flexible;
                // The last flexible column takes the remainder, so the shares add up exactly to
                // the extra in spite of rounding.
                if (col.get() == lastFlexible) share = extra - given;
                given += share;
                col->Width = Clamp32(col->Width + share);
            }
        }
    }
    // The widths must be final before the rows are broken, since BreakRow reads them from the
    // column lists.
    for (auto& col : cols) col->Width = ClampWidth(col->Width);

    for (auto& row : list->Children) BreakLines(row.get(), Clamp32(inner), Clamp32(inner), options);
    int64_t sum = 0;
    for (auto& col : cols) sum += col->Width;
    // A sized table does not report more than its own width, even if its columns together need
    // more.
    if (sized && sum > inner) sum = inner;
    // The stored width includes paddings and margins; PlaceLines takes the margins off again for
    // the box.
    list->Width = ClampWidth(sum + pads + margins);
}

// Step 4: every cell with its column's width and those of the
// continuation cells it owns.
void BreakRow(TLXOLineList* list, int32_t options) {
    TLXOLineList* table = list->Parent;
    // Without column lists the cells get width 0 rather than reading through a null pointer.
    const auto* cols = table && table->Columns ? &table->Columns->Cells : nullptr;
    auto& cells = list->Cells;
    for (size_t i = 0; i < cells.size(); ++i) {
        TLXOLineList* cell = cells[i].get();
        int64_t width = cols && i < cols->size() ? (*cols)[i]->Width : 0;
        // A merge owner spans its own column and the continuation columns that follow it. Columns
        // of 100, 80 and 120 with the first two merged give the owner 180. Filler cells end the
        // span.
        if (cell->Flags & kListHOwner)
            for (size_t k = i + 1; k < cells.size() && (cells[k]->Flags & kListHContinue) &&
                                   !(cells[k]->Flags & kListPadding);
                 ++k)
                width += cols && k < cols->size() ? (*cols)[k]->Width : 0;
        cell->Width = ClampWidth(width);
        // These cells have no content to break. They still get a width, because PlaceRow needs it
        // to find where the next cell starts.
        if (!cell->Par || (cell->Flags & (kListHContinue | kListVContinue))) {
            cell->AvailWidth = cell->Width;
            continue;
        }
        BreakLines(cell, cell->Width, cell->Width, options);
        // BreakLines stores a width of its own, and for a cell that is itself a table it may
        // differ from the column's. Setting it again keeps the cells of all rows aligned.
        cell->Width = ClampWidth(width);
    }
}

// ---- Placing ----

TLXOPageArea* AreaOf(TLXORTFDataBlock* block, int32_t pageIndex, TLXOVirtPage** page) {
    // Whenever an area is returned, the page is set too, so callers that have checked the area may
    // use the page.
    TLXOVirtPage* p = block->GetPage(pageIndex);
    if (page) *page = p;
    return p ? p->Area(0) : nullptr;
}

// Stretches a list's box record to Y (relative to its area).
void StretchBox(TLXOLineList* list, TLXORTFDataBlock* block, int32_t y) {
    // BoxLine is -1 while the list has no box on a page.
    if (list->BoxLine < 0) return;
    TLXOVirtPage* page = nullptr;
    TLXOPageArea* area = AreaOf(block, list->BoxPage, &page);
    TLXOPageLine* box = page ? page->LineAt(list->BoxLine) : nullptr;
    if (!area || !box) return;
    // Y counts from the top of the area, but the box is stored in page coordinates. With the area
    // at 100, the box at 150 and Y at 300, the height is 100 + 300 - 150 = 250. The height is
    // worked out afresh from the box's top, so repeated calls do not add up.
    const int64_t h = static_cast<int64_t>(area->Top) + y - box->Y;
    box->Height = static_cast<uint16_t>(std::clamp<int64_t>(h, 0, UINT16_MAX));
    page->UsedBottom =
        std::max(page->UsedBottom, Clamp32(static_cast<int64_t>(box->Y) + box->Height));
}

// Writes a box record for List at (X, Y) of the page, height 0.
void AddBox(TLXOLineList* list, TLXORTFDataBlock* block, int32_t pageIndex, int32_t x, int32_t y,
            int32_t width, uint32_t flags) {
    TLXOVirtPage* page = nullptr;
    TLXOPageArea* area = AreaOf(block, pageIndex, &page);
    // Without an area no record is written and BoxLine keeps the -1 set by PlaceLines.
    if (!area) return;
    TLXOPageLine rec;
    rec.Par = list->Par;
    rec.Flags = flags;
    rec.Y = Clamp32(static_cast<int64_t>(area->Top) + y);
    rec.X = static_cast<uint16_t>(
        std::clamp<int64_t>(static_cast<int64_t>(area->Left) + x, 0, UINT16_MAX));
    rec.Width = static_cast<uint16_t>(ClampWidth(width));
    rec.Height = 0;
    list->BoxPage = pageIndex;
    // The index is kept instead of a pointer, so the record can be found again after more lines
    // have been added to the page.
    list->BoxLine = page->AddLine(rec);
}

// Copies a list's box record to the top of NewPage with height 0; the copy
// becomes the list's box.
void CopyBox(TLXOLineList* list, TLXORTFDataBlock* block, int32_t newPage) {
    TLXOVirtPage* old = block->GetPage(list->BoxPage);
    TLXOPageLine* box = old ? old->LineAt(list->BoxLine) : nullptr;
    TLXOVirtPage* page = nullptr;
    TLXOPageArea* area = AreaOf(block, newPage, &page);
    // On failure the list still refers to its old page. CloseCellBox recognises this and stops.
    if (!box || !area) return;
    // The record is copied by value before AddLine, so adding to the new page does not depend on
    // the pointer into the old one.
    TLXOPageLine copy = *box;
    copy.Y = area->Top;
    copy.Height = 0;
    copy.Flags |= kLineBox;
    list->BoxPage = newPage;
    list->BoxLine = page->AddLine(copy);
}

// A cell that ended above the row's end: its box reaches to the bottom of
// every page the row goes on to, and on the row's last page to its end.
void CloseCellBox(TLXOLineList* cell, TLXORTFDataBlock* block, int32_t endPage, int32_t endY) {
    while (cell->BoxLine >= 0 && cell->BoxPage < endPage) {
        TLXOPageArea* area = AreaOf(block, cell->BoxPage, nullptr);
        if (!area) return;
        // A page the row leaves behind is filled down to the end of its usable area before the box
        // goes on to the next page.
        StretchBox(cell, block, area->UsableHeight);
        const int32_t old = cell->BoxPage;
        CopyBox(cell, block, old + 1);
        // If no copy could be made, BoxPage has not moved and the loop would not end.
        if (cell->BoxPage == old) return;
    }
    if (cell->BoxLine >= 0 && cell->BoxPage == endPage) StretchBox(cell, block, endY);
}

// Whether Cell, a vertical continuation in Row of Table at Column, is the
// last cell of its merge.
bool LastOfMerge(const TLXOLineList* table, const TLXOLineList* row, size_t column,
                 const TLXOLineList* cell) {
    // In a merge over rows 0 to 2 the answer is no for the cell in row 1 and yes for the one in
    // row 2. The owners are compared because another merge may start right below in the same
    // column.
    const TLXOLineList* next = AdjacentRow(table, row, 1);
    if (!next) return true;
    const auto& below = next->Cells;
    return !(column < below.size() && (below[column]->Flags & kListVContinue) &&
             below[column]->MergeOwner == cell->MergeOwner);
}

// Places a row: cells side by side from the row's top; the row ends at the
// latest page and lowest y among them, and every cell box reaches there.
void PlaceRow(TLXOLineList* list, TLXORTFDataBlock* block, int32_t& pageIndex,
              int32_t bottomReserve, int32_t x, int32_t& y, bool measureOnly) {
    // Each ordinary cell starts from this same place; the row's end is known only when all of its
    // cells are placed.
    const int32_t topPage = pageIndex, topY = y;
    int32_t endPage = topPage, endY = topY;
    std::vector<TLXOLineList*> placed;
    // Page and y are passed by value, so each cell advances its own copies and does not push down
    // its neighbours.
    auto place = [&](TLXOLineList* cell, int32_t p, int32_t yy, int32_t cx) {
        PlaceLines(cell, block, p, bottomReserve, cx, yy, measureOnly);
        // The page is compared first and y only on the same page: an end at y 50 on page 3 is
        // later than one at y 900 on page 2.
        if (p > endPage || (p == endPage && yy > endY)) {
            endPage = p;
            endY = yy;
        }
        placed.push_back(cell);
    };
    const TLXOLineList* table = list->Parent;
    auto& cells = list->Cells;
    int64_t cellX = x;
    for (size_t i = 0; i < cells.size(); ++i) {
        TLXOLineList* cell = cells[i].get();
        const int32_t cx = Clamp32(cellX);
        // An owner's width already includes its continuation cells, so they do not move the
        // position on.
        if (!(cell->Flags & kListHContinue)) cellX += cell->Width;
        if (cell->Flags & kListVContinue) {
            // The last continuation places its owner's content from the
            // owner's row.
            TLXOLineList* owner = cell->MergeOwner;
            // The merged content runs from the owner's row down to here, and only this last row
            // may be stretched by it. The rows above keep the height of their other cells.
            if (owner && table && LastOfMerge(table, list, i, cell))
                place(owner, owner->MergePage, owner->MergeY, owner->MergeX);
            continue;
        }
        if (!cell->Par || (cell->Flags & kListHContinue)) continue;
        // The start is noted and the content left for the last row of the merge, so a tall merged
        // cell does not make its first row tall.
        if (cell->Flags & kListVOwnerStart) {
            cell->MergePage = topPage;
            cell->MergeY = topY;
            cell->MergeX = cx;
            continue;
        }
        place(cell, topPage, topY, cx);
    }
    // The boxes can be closed only now, when the latest end among all cells is known.
    if (!measureOnly)
        for (TLXOLineList* cell : placed) CloseCellBox(cell, block, endPage, endY);
    pageIndex = endPage;
    y = endY;
}

}  // namespace

// ---- The list ----

TLXOLineList::TLXOLineList(TLXOLineList* Parent, int32_t YRes, int32_t XRes)
    : XRes(XRes > 0 ? XRes : 600), YRes(YRes > 0 ? YRes : 600), Parent(Parent) {}

// The root list has depth 0 and the list of a top-level paragraph depth 1. The value is counted
// along the parents at each call.
int32_t TLXOLineList::Depth() const {
    int32_t d = 0;
    for (const TLXOLineList* p = Parent; p; p = p->Parent) ++d;
    return d;
}

void TLXOLineList::AddLineEntry(bool FromParLines) {
    TLXOPageLine e;
    const uint32_t lineNo = static_cast<uint32_t>(Lines.size());
    e.Par = Par;
    e.LineNo = lineNo;
    e.Flags = 0;
    e.Width = static_cast<uint16_t>(TextWidth(this));
    // The offset depends on attributes alone, so from the third line on it is copied instead of
    // being looked up again.
    if (Par && lineNo >= 2) {
        // Every line after the first starts where the second does.
        e.TextOffset = Lines[1].TextOffset;
    } else if (Par) {
        int32_t left = 0, first = 0, right = 0;
        Indents(Par, XRes, left, first, right);
        int32_t number = 0;
        const bool numbered = Par->FindAttrInherited(AttrCode::NumberStyle, number) && number != 0;
        int64_t offset = left;
        if (lineNo == 0 && !numbered) offset += first;
        e.TextOffset = Clamp32(offset);
    }
    if (Par) {
        // Without a line record the entry keeps the height and baseline it was created with.
        if (FromParLines && lineNo < Par->Lines().size()) {
            const TLXOParLine& l = Par->Lines()[lineNo];
            e.Height = l.Height;
            e.Baseline = l.Baseline;
            // A baseline must lie inside its line; one at or below the bottom edge is replaced by
            // four fifths of the height.
            if (e.Baseline >= e.Height && e.Height > 0)
                e.Baseline = static_cast<uint16_t>(MulDiv(e.Height, 4, 5));
        }
    }
    Lines.push_back(e);
}

// ---- The operations ----

void MeasureWidths(TLXOLineList* List, TLXORTFEngineBasis* Engine, TLXOLineList* ParentList,
                   int32_t RowIndex, int32_t Options, TLXOLineList* ColumnList) {
    // Column lists and filler cells have no paragraph and are left as they are.
    TParagraph* par = List ? List->Par : nullptr;
    if (!par) return;
    // A row counts as one only when its table passes the columns; reached in any other way it is
    // measured as an ordinary paragraph.
    const bool row = IsRow(par) && ColumnList && ParentList;
    try {
        // Rows are given no paddings here, so their cells share the full width of the grid.
        if (!row) MeasurePaddings(List);
        List->MinWidth = List->MaxWidth = List->PadLeft + List->PadRight;
        // A changed paragraph is measured completely and its mark removed. For an unchanged one it
        // is enough to undo the widths left by the last line breaking.
        if (Engine && par->HasState(kParChanged)) {
            Engine->MeasureParagraph(par->Block(), par, 0, INT32_MAX);
            par->State().Exclude(kParChanged);
        } else if (Engine) {
            RemeasureBrokenChars(Engine, par);
        }
        const int32_t depth = List->Depth();
        if (depth > kMaxWebListDepth) {
            // Below the limit: plain text only.
            MeasureText(List, Options);
        } else if (IsTable(par) && HasRows(par) && depth + 3 <= kMaxWebListDepth) {
            // A table needs three more levels: the row, the cell and the cell's content. It is
            // laid out as a grid only if all three stay within the limit; otherwise it is treated
            // as a plain paragraph with children.
            MeasureTable(List, Engine, Options);
        } else if (row) {
            MeasureRow(List, Engine, ParentList, RowIndex, Options, ColumnList);
        } else {
            if (IsCell(par)) MeasureCellWidth(List);
            MeasureText(List, Options);
            int32_t v = 0;
            // Text that must not wrap needs its whole width, so the narrowest width is raised to
            // the widest.
            if ((par->FindAttr(AttrCode::NoWrap, v) || par->FindCellAttr(AttrCode::NoWrap, v)) &&
                v == 1)
                List->MinWidth = std::max(List->MinWidth, List->MaxWidth);
            if (depth == kMaxWebListDepth) {
                FlattenChildren(List, Engine, Options);
            } else {
                // Children are stacked, not set side by side, so the widest child counts rather
                // than the sum, with this paragraph's paddings around it.
                const int64_t pads = static_cast<int64_t>(List->PadLeft) + List->PadRight;
                for (TParagraph* c = par->FirstChild(); c; c = c->Next()) {
                    TLXOLineList* child = NewList(List, c, List->Children);
                    MeasureWidths(child, Engine, List, 0, Options, nullptr);
                    List->MinWidth =
                        Clamp32(std::max<int64_t>(List->MinWidth, child->MinWidth + pads));
                    List->MaxWidth =
                        Clamp32(std::max<int64_t>(List->MaxWidth, child->MaxWidth + pads));
                }
            }
            if (IsCell(par)) {
                // The fixed width holds for the content, and the paddings are added to it.
                List->MinWidth = Clamp32(std::max<int64_t>(
                    List->MinWidth,
                    static_cast<int64_t>(List->FixedWidth) + List->PadLeft + List->PadRight));
                par->SetMeasuredWidth(List->MinWidth);
            }
        }
        List->MaxWidth = std::max(List->MaxWidth, List->MinWidth);
    } catch (const std::exception&) {
        // Nested calls catch their own exceptions, so a failure costs only the list in which it
        // occurs: its widths become 0 and the measuring of its parents and siblings goes on.
        List->Failed = -1;
        List->MinWidth = List->MaxWidth = 0;
    }
}

void BreakLines(TLXOLineList* List, int32_t AvailWidth, int32_t MaxWidth, int32_t Options) {
    if (!List) return;
    List->Lines.clear();
    List->AvailWidth = ClampWidth(AvailWidth);
    List->Width = List->AvailWidth;
    TParagraph* par = List->Par;
    if (!par) return;
    // The mark of an earlier layout is removed first; BreakTable sets it again if the columns
    // still do not fit.
    par->State().Exclude(kParLayoutFlag);
    // Column lists exist only where MeasureTable has run, so their presence decides between table
    // and text here, not the paragraph type.
    if (List->Columns) {
        BreakTable(List, List->AvailWidth, ClampWidth(MaxWidth), Options);
    } else if (!List->Cells.empty() || (IsRow(par) && List->Parent && List->Parent->Columns)) {
        BreakRow(List, Options);
    } else {
        BreakText(List, Options);
        // The paragraph's own text and its children share the same inner width, the available
        // width less the paddings.
        const int32_t inner = TextWidth(List);
        const int32_t innerMax =
            ClampWidth(static_cast<int64_t>(MaxWidth) - List->PadLeft - List->PadRight);
        for (auto& child : List->Children) BreakLines(child.get(), inner, innerMax, Options);
    }
    // The paragraph's line records are brought to the number of entries. Tables and rows have no
    // entries of their own and end up with no lines.
    par->SetLineCount(static_cast<int32_t>(List->Lines.size()));
}

void ExtendParentBoxes(TLXOLineList* List, TLXORTFDataBlock* Block, int32_t OldPage) {
    // This has to run before CarryParentBoxes, which makes the lists refer to their boxes on the
    // new page. The list itself is included, not only its parents.
    TLXOPageArea* area = AreaOf(Block, OldPage, nullptr);
    if (!area) return;
    for (TLXOLineList* l = List; l; l = l->Parent)
        if (l->BoxLine >= 0 && l->BoxPage == OldPage) StretchBox(l, Block, area->UsableHeight);
}

void CarryParentBoxes(TLXOLineList* List, TLXORTFDataBlock* Block, int32_t OldPage,
                      int32_t NewPage) {
    // Outermost first, so that a table box comes before its cells' boxes.
    std::vector<TLXOLineList*> chain;
    // Boxes that an earlier cell of the row has already carried on are left alone, so the second
    // cell to cross the same page end does not copy the table's box again.
    for (TLXOLineList* l = List; l; l = l->Parent)
        if (l->BoxLine >= 0 && l->BoxPage == OldPage) chain.push_back(l);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) CopyBox(*it, Block, NewPage);
}

void PlaceLines(TLXOLineList* List, TLXORTFDataBlock* Block, int32_t& PageIndex,
                int32_t BottomReserve, int32_t X, int32_t& Y, bool MeasureOnly) {
    if (!List || !Block) return;
    TLXOVirtPage* page = nullptr;
    TLXOPageArea* area = AreaOf(Block, PageIndex, &page);
    if (!area) return;
    TParagraph* par = List->Par;

    // 1-2: widths within the text area; an aligned table moves.
    List->Width = std::min(List->Width, std::max(area->Width, 0));
    // The widths are cut to the area before the box records are written, so boxes are no wider
    // than the text area.
    List->AvailWidth = std::min(List->AvailWidth, std::max(area->Width, 0));
    // This is the reverse of Device: 300 units at 600 per inch are stored as 720 twips.
    if (par) par->SetLayoutWidth(MulDiv(List->Width, 1440, List->XRes));
    int64_t x = X;
    const bool table = List->Columns != nullptr;
    // A table marked too narrow stays at the left. Otherwise, with 1000 available and a table of
    // 600, right alignment moves it by 400 and centring by 200.
    if (table && List->Width < List->AvailWidth && !par->HasState(kParTableTooNarrow)) {
        const int32_t align = par->GetAttr(AttrCode::Box_Align, 0);
        const int32_t rest = List->AvailWidth - List->Width;
        if (align == kBoxAlignRight)
            x += rest;
        else if (align == kBoxAlignCenter)
            x += rest / 2;
    }

    // 4: the box records where the table or cell starts.
    List->BoxPage = List->BoxLine = -1;
    // Only a cell inside a row that was laid out as a grid gets a box; in a row measured as a
    // plain paragraph the cell is just text.
    const bool cell = par && IsCell(par) && List->Parent && List->Parent->Par &&
                      IsRow(List->Parent->Par) && !List->Parent->Cells.empty();
    // The box is added before the lines and at Y without the top padding, so it comes first on the
    // page and encloses the paddings. Its height is filled in later.
    if (!MeasureOnly && table)
        AddBox(List, Block, PageIndex, Clamp32(x + List->MarginLeft), Y,
               List->Width - List->MarginLeft - List->MarginRight, kLineWebTableBox);
    else if (!MeasureOnly && cell)
        AddBox(List, Block, PageIndex, Clamp32(x), Y, List->Width, kLineWebCellBox);

    // 5: paddings, then the lines.
    if (table) x += List->MarginLeft;
    Y = Clamp32(static_cast<int64_t>(Y) + List->PadTop);
    x += List->PadLeft;
    const int32_t lineX = Clamp32(x);
    for (TLXOPageLine& entry : List->Lines) {
        const int64_t bottom = static_cast<int64_t>(area->UsableHeight) - BottomReserve;
        // The test for Y > 0 lets a line taller than the page stand at the top of it. Without it
        // such a line would move from page to page and never be placed.
        if (Y > 0 && static_cast<int64_t>(Y) + entry.Height > bottom) {
            // The order matters: boxes are stretched on the old page first, and only then copied
            // to the new one.
            if (!MeasureOnly) ExtendParentBoxes(List, Block, PageIndex);
            TLXOVirtPage* next = Block->GetPage(PageIndex + 1);
            // When there is no further page, the rest of this list is not placed.
            if (!next || !next->Area(0)) return;
            const int32_t old = PageIndex;
            ++PageIndex;
            Y = 0;
            if (!MeasureOnly) CarryParentBoxes(List, Block, old, PageIndex);
            page = next;
            area = next->Area(0);
        }
        if (!MeasureOnly) {
            // The entry itself is left unchanged; only the copy on the page gets page coordinates.
            TLXOPageLine rec = entry;
            rec.Y = Clamp32(static_cast<int64_t>(area->Top) + Y);
            rec.X = static_cast<uint16_t>(
                std::clamp<int64_t>(static_cast<int64_t>(area->Left) + lineX, 0, UINT16_MAX));
            const int32_t index = page->AddLine(rec);
            page->UsedBottom =
                std::max(page->UsedBottom, Clamp32(static_cast<int64_t>(rec.Y) + rec.Height));
            if (par && entry.LineNo < par->Lines().size()) {
                TLXOParLine& pl = par->Lines()[entry.LineNo];
                pl.PageIndex = PageIndex;
                // The reference is the index plus 1, because 0 means that the line has no page
                // record, which is what LayoutLines resets it to.
                pl.PageLineRef = index + 1;
            }
        }
        Y = Clamp32(static_cast<int64_t>(Y) + entry.Height);
    }

    if (!List->Cells.empty() && par && IsRow(par)) {
        PlaceRow(List, Block, PageIndex, BottomReserve, lineX, Y, MeasureOnly);
    } else if (table) {
        bool firstRow = true;
        for (auto& row : List->Children) {
            // The spacing stands between rows, not before the first one.
            if (!firstRow) Y = Clamp32(static_cast<int64_t>(Y) + List->CellSpacingY);
            firstRow = false;
            const int32_t startPage = PageIndex, startY = Y;
            PlaceLines(row.get(), Block, PageIndex, BottomReserve, lineX, Y, MeasureOnly);
            // A row that takes no height still moves down by 1 unit, so two rows on the same page
            // do not start at the same y.
            if (PageIndex == startPage && Y < startY + 1) Y = startY + 1;
        }
    } else {
        for (auto& child : List->Children)
            PlaceLines(child.get(), Block, PageIndex, BottomReserve, lineX, Y, MeasureOnly);
    }

    // 6: the bottom padding; the box reaches down to here.
    Y = Clamp32(static_cast<int64_t>(Y) + List->PadBottom);
    // Only table boxes are closed here. Cell boxes wait for PlaceRow, as they have to reach the
    // end of the whole row.
    if (!MeasureOnly && table && List->BoxPage == PageIndex) StretchBox(List, Block, Y);
}

// ---- The block ----

void TLXORTFDataBlock::LayoutLines() {
    TLXORTFDataCollection* doc = Document();
    // While formatting is locked nothing is touched, and the old pages stay in place.
    if (!doc || doc->FormatLockCount > 0) return;
    // A call made while a layout is running must not clear the pages being filled. It leaves a
    // request for another layout instead.
    if (FormattingPages) {
        NeedsLayout = true;
        return;
    }
    // The destructor resets the flag on each way out, early returns and exceptions included;
    // otherwise later layouts would all be turned away.
    struct TRunning {
        bool& Flag;
        ~TRunning() { Flag = false; }
    } running{FormattingPages};
    FormattingPages = true;

    // 1: the old pages go, their images first.
    if (Pages) {
        for (int32_t i = 0; i < Pages->Count(); ++i)
            if (TLXOVirtPage* p = Pages->GetPage(i)) p->ClearImages();
        Pages->Clear();
    }
    // No line keeps a reference to a record of the old pages: a paragraph
    // that this layout gives no lines of its own (merged cells, tables and
    // rows below the nesting limit) has none on the new ones.
    for (TParagraph* p = FirstPar; p; p = p->NextPar())
        for (TLXOParLine& l : p->Lines()) {
            l.PageLineRef = 0;
            l.PageIndex = 0;
        }
    TLXORTFEngineBasis* engine = doc->GetFormatEngine();
    if (!engine) return;
    // Reset before the work starts, so that a request made by a nested call during this layout is
    // not wiped out at the end.
    NeedsLayout = false;

    // 2-3.
    int32_t options = kWebAlways;
    if (doc->AsWebpage.Contains(TLXOWebPageFormatOption::lxoNoMinimumWidth))
        options |= kWebNoMinimumWidth;
    if (doc->AsWebpage.Contains(TLXOWebPageFormatOption::lxoNoMinimumHeight))
        options |= kWebNoMinimumHeight;
    TLXOVirtPage* first = GetPage(0);
    if (!first || !first->Area(0)) return;
    // The width of the first page's area serves for breaking all paragraphs, including those that
    // end up on later pages.
    const int32_t avail = ClampWidth(first->Area(0)->Width);

    // 4-5: the tree of lists lives for this call only.
    const TLXORTFProps* props = Props();
    const int32_t resX = props && props->ResolutionX() > 0 ? props->ResolutionX() : 600;
    const int32_t resY = props && props->ResolutionY() > 0 ? props->ResolutionY() : 600;
    // The root has no paragraph and serves only to stack the top-level lists. The whole tree is
    // freed on return, so what should last has to be in the paragraphs and page records by then.
    TLXOLineList root(nullptr, resY, resX);
    for (TParagraph* p = GetFirstPar(); p; p = p->Next()) {
        auto list = std::make_unique<TLXOLineList>(&root, resY, resX);
        list->Par = p;
        // Each paragraph is measured before it is broken, because breaking uses the paddings,
        // columns and widths found by measuring.
        MeasureWidths(list.get(), engine, &root, 0, options, nullptr);
        BreakLines(list.get(), avail, avail, options);
        root.Children.push_back(std::move(list));
    }
    int32_t page = 0, y = 0;
    // Placing starts only after all paragraphs are broken. Page and y run on from list to list, so
    // the content flows over as many pages as it needs and can get.
    PlaceLines(&root, this, page, 0, 0, y, false);
}

}  // namespace richtext
