// Table column widths: the grid, MeasureWidths, and the stored widths
// written back by CalcTableWidth, GetMaxTableWidth and FitTableWidths.
#include "richtext/model/tablewidths.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

constexpr uint8_t kPaddingLeft = AttrCode::PaddingLeft;      // 24
constexpr uint8_t kPaddingBottom = AttrCode::PaddingBottom;  // 27
// Padding every cell adds to its own, twips.
constexpr int32_t kCellPaddingTwips = 150;
// A stored box width or cell width this close to a computed one is kept.
constexpr int32_t kBoxWidthSlack = 20;
constexpr int32_t kColWidthSlack = 15;

// A missing or unset resolution counts as 1440 units per inch, which makes layout units equal to
// twips, so the conversions below then change nothing.
int32_t Resolution(const TParagraph* par) {
    const TLXORTFProps* props = par->Props();
    return props && props->ResolutionX() > 0 ? props->ResolutionX() : 1440;
}
// Saturates instead of wrapping. Sums and products here are formed in 64 bits and pass through
// this on their way back to 32.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
// The division drops the fraction. At 96 units per inch 150 twips give 10 units and 100 twips give
// 6, not 7.
int32_t ToDevice(const TParagraph* par, int32_t twips) {
    return Clamp32(static_cast<int64_t>(twips) * Resolution(par) / 1440);
}
// The way back does not always restore the twips: 100 twips become 6 units at 96 per inch, and
// those 6 units become 90 twips.
int32_t ToTwips(const TParagraph* par, int32_t device) {
    return platform::MulDiv(device, 1440, Resolution(par));
}

// Num / Den rounded to nearest, halves to even; Den above 0.
int64_t RoundHalfEven(int64_t num, int64_t den) {
    // Division truncates toward zero, so a negative remainder is moved up by den and q down by
    // one, leaving 0 <= r < den for the test below. 5/2 stays at 2 because 2 is even, 7/2 goes
    // from 3 to 4, and -5/2 becomes q = -3, r = 1 and then -2.
    int64_t q = num / den;
    int64_t r = num % den;
    if (r < 0) {
        r += den;
        --q;
    }
    if (2 * r > den || (2 * r == den && (q & 1) != 0)) ++q;
    return q;
}

bool IsCell(const TParagraph* par) {
    return par->HasState(kParCell) || (par->Parent() && par->Parent()->ParType() == kParTypeRow);
}

// The effective padding fields from the paragraph's attributes (its own or
// its named style's, as measuring reads them); a table adds its side border
// widths. The fields hold layout units, as measuring leaves them and as
// layout reads them: twips are converted here.
void SetPadding(TParagraph* par) {
    // The qualified call takes the look-up of TLXOTextStyle even if TParagraph has one of its own.
    // The default is used when the look-up finds nothing; a stored 0 counts as found.
    auto attr = [par](uint8_t code, int32_t defaultValue) {
        int32_t value = 0;
        return par->TLXOTextStyle::FindAttrInherited(code, value) ? value : defaultValue;
    };
    // PaddingAll stands in for each side that has no value of its own.
    const int32_t all = attr(AttrCode::PaddingAll, 0);
    int64_t left = attr(kPaddingLeft, all);
    int64_t right = attr(AttrCode::PaddingRight, all);
    // The borders are added while everything is still in twips, before the conversion. BorderWidth
    // stands in for a side without its own width, and top and bottom take no border.
    if (par->ParType() == kParTypeTable) {
        const int32_t border = par->GetAttr(AttrCode::BorderWidth, 0);
        left += par->GetAttr(AttrCode::BorderWidthL, border);
        right += par->GetAttr(AttrCode::BorderWidthR, border);
    }
    // Top and bottom convert with the vertical resolution, left and right with the horizontal one;
    // the two may differ.
    const TLXORTFProps* props = par->Props();
    const int32_t resY = props && props->ResolutionY() > 0 ? props->ResolutionY() : 1440;
    par->PaddingLeft = platform::MulDiv(Clamp32(left), Resolution(par), 1440);
    par->PaddingRight = platform::MulDiv(Clamp32(right), Resolution(par), 1440);
    par->PaddingTop = platform::MulDiv(attr(AttrCode::PaddingTop, all), resY, 1440);
    par->PaddingBottom = platform::MulDiv(attr(kPaddingBottom, all), resY, 1440);
}

// A row's padding on one side in layout units, as measuring gives it: its
// own, else its table's. It lies inside the row's first or last cell.
int32_t RowPadding(const TParagraph* row, uint8_t code) {
    if (!row || row->ParType() != kParTypeRow) return 0;
    const TLXORTFDataCollection* doc = row->Block() ? row->Block()->Document() : nullptr;
    if (doc && doc->HasFormatOption(TLXOFormatOptionEx::lxoDontUseRowPadding)) return 0;
    // The row's own PaddingAll or its value for this side keeps the look-up on the row. With
    // neither, the table is asked for this side, so a row that sets just its right padding still
    // takes the left one from its table.
    int32_t value = 0;
    const TParagraph* from = row;
    if (!row->FindAttr(AttrCode::PaddingAll, value) && !row->FindAttr(code, value))
        from = row->Parent();
    if (!from) return 0;
    // The side's own code wins over PaddingAll on whichever paragraph was chosen, and a negative
    // result counts as 0.
    const int32_t twips = from->GetAttr(code, from->GetAttr(AttrCode::PaddingAll, 0));
    return std::max(0, platform::MulDiv(twips, Resolution(from), 1440));
}

// Measures with the document's format engine when the paragraph changed.
void MeasureChanged(TParagraph* par) {
    // Unchanged paragraphs keep the widths they were measured with. Without a block, document or
    // engine nothing is measured, and the callers read the widths already stored.
    if (!par->HasState(kParChanged)) return;
    TLXORTFDataBlock* block = par->Block();
    TLXORTFDataCollection* doc = block ? block->Document() : nullptr;
    TLXORTFEngineBasis* engine = doc ? doc->GetFormatEngine() : nullptr;
    // The whole paragraph, with no width limit (the engine's positions
    // are first and last character).
    if (engine) engine->MeasureParagraph(block, par, 0, INT32_MAX);
}

// Accumulators only grow. The natural and minimum parameters passed through the measuring
// functions rely on this: stacked paragraphs need the widest of their widths, not the sum.
void Raise(int32_t& accumulator, int32_t value) {
    accumulator = std::max(accumulator, value);
}

// The sum of the candidates' weights and the last candidate (-1: none).
int64_t TotalWeight(const std::vector<int64_t>& weight, int32_t& lastCandidate) {
    // The caller gives the last candidate what integer division left over, so the shares add up
    // without a unit lost to rounding.
    int64_t total = 0;
    lastCandidate = -1;
    for (size_t c = 0; c < weight.size(); ++c)
        if (weight[c] > 0) {
            total += weight[c];
            lastCandidate = static_cast<int32_t>(c);
        }
    return total;
}

// ---- Tables ----

// One MeasureWidths run over a table: its grid and the work arrays.
class TTableMeasure {
  public:
    // Building the grid raises an exception for a paragraph that is not a table, so MeasureWidths
    // tests the type before it creates this object.
    TTableMeasure(TParagraph* table, int32_t available, bool final)
        : FTable(table), FGrid(table), FAvailable(available), FFinal(final) {
        FCols = FGrid.ColCount();
        FRows = FGrid.RowCount();
        FMaxMin.assign(static_cast<size_t>(FCols), 0);
        FMaxNat.assign(static_cast<size_t>(FCols), 0);
    }
    int32_t Run(int32_t& natural, int32_t& minimum);

  private:
    void NarrowToBox();
    void MeasureColumn(int32_t col);
    // The right edge before column Col in Row (0 for the first).
    int32_t EdgeBefore(int32_t row, int32_t col) const {
        // The edges of column col - 1 must be final before a cell of column col asks for them,
        // which is why columns are measured from left to right.
        return col > 0 ? FGrid.GetRightEdge(row, col - 1) : 0;
    }
    int32_t NaturalBefore(int32_t row, int32_t col) const {
        return col > 0 ? FGrid.GetNaturalEdge(row, col - 1) : 0;
    }
    // Walks back from a cell of a merged run to the cell that holds its content. The grid never
    // marks column 0 as a continuation, so the walk ends on a real start.
    int32_t RunStart(int32_t row, int32_t col) const {
        while (col > 0 && (FGrid.GetFlags(row, col) & kGridRunContinue)) --col;
        return col;
    }
    // Column Col and every following one move by Delta in every row.
    void MoveEdge(int32_t col, int32_t delta) {
        // Changes the edge of this one column. The sharing methods call it for each column with
        // the running total, so a column that gains nothing still shifts along with its left
        // neighbour.
        for (int32_t r = 0; r < FRows; ++r)
            FGrid.SetRightEdge(r, col, Clamp32(int64_t{FGrid.GetRightEdge(r, col)} + delta));
    }
    void ShareExcess(int32_t excess, int32_t minSum);
    void ShareRoom(int32_t room);
    void LayOutCells();
    int32_t ColumnWidth(int32_t col) const {
        // Row 0 can speak for the table because MeasureColumn gives a column the same right edge
        // in every row.
        return FGrid.GetRightEdge(0, col) - (col > 0 ? FGrid.GetRightEdge(0, col - 1) : 0);
    }

    TParagraph* FTable;
    TLXORowColArray FGrid;
    // The width offered to the table, which NarrowToBox may reduce before a column is measured.
    int32_t FAvailable;
    bool FFinal;
    int32_t FCols = 0;
    int32_t FRows = 0;
    // The width that Run answers. It stays 0 when a trial run finds no narrower box width and the
    // natural widths do not fit, which AutoSizeTable takes as a sign to run again.
    int32_t FMeasured = 0;
    // What the cells' percentages are divided by: hundredths of a percent, so 10000 is the whole,
    // unless the first row's percentages have a positive sum of their own.
    int64_t FPercentBase = 10000;
    bool FTopLevel = false;
    // Set as soon as one grid cell has no fixed width, the parts of merged runs included. While it
    // is false the columns keep the widths the document gives.
    bool FFlexible = false;
    int64_t FNaturalSum = 0;
    // Per column, the largest minimum and natural width found in its rows, paddings included. The
    // sharing methods choose their columns by comparing the two.
    std::vector<int32_t> FMaxMin;
    std::vector<int32_t> FMaxNat;
};

// A box width narrower than the offer wins at once. One that is not narrower is passed over, and
// the percentage is still tried.
void TTableMeasure::NarrowToBox() {
    int32_t box = 0;
    if (FTable->FindAttr(AttrCode::BoxWidth, box) && ToDevice(FTable, box) < FAvailable) {
        FAvailable = FMeasured = ToDevice(FTable, box);
        return;
    }
    int32_t percent = 0;
    // The percentage counts in the final run alone, because a trial run asks for the natural
    // widths. A value of 5000 on an offer of 800 units gives 400.
    if (FFinal && FTable->FindAttr(AttrCode::BoxWidthPercent, percent) && percent > 0) {
        const int32_t width = Clamp32(int64_t{FAvailable} * percent / 10000);
        if (width < FAvailable) {
            FAvailable = FMeasured = width;
            return;
        }
    }
    FMeasured = FFinal ? FAvailable : 0;
}

// Turns one column's cells into a common right edge. Each cell is measured through MeasureWidths,
// which may recurse into nested tables, its paddings are added, and the widest result sets the
// edge for the rows that have no cell here too.
void TTableMeasure::MeasureColumn(int32_t col) {
    int32_t maxEdge = 0;
    for (int32_t r = 0; r < FRows; ++r) {
        TParagraph* cell = FGrid.GetCell(r, col);
        if (!cell) continue;
        const uint16_t flags = FGrid.GetFlags(r, col);
        int32_t nat = 0, min = 0, start = col;
        bool fixed = false;
        TParagraph* measured = nullptr;
        // A merged run is measured once, at its last column, but from the edge where it starts.
        // Its earlier columns add no width of their own, so other rows can decide where those
        // edges lie.
        if (flags & kGridRunEnd) {
            start = RunStart(r, col);
            measured = FGrid.GetCell(r, start);
            const int32_t width = std::max(0, FAvailable - EdgeBefore(r, start));
            MeasureWidths(measured, width, false, nat, min);
        } else if (flags & (kGridRunStart | kGridRunContinue)) {
            // Counted with the run's last cell.
        } else {
            int32_t width = 0, value = 0;
            // A width in twips goes before a percentage and is capped at the available width.
            // Percentages are used just for a table without a parent, and one that comes out wider
            // than the offer leaves the cell to be sized by its text.
            if (cell->FindAttr(AttrCode::ColWidth, value)) {
                width = std::min(ToDevice(cell, value), FAvailable);
                fixed = true;
            } else if (FTopLevel && cell->FindAttr(AttrCode::ColWidthPercent, value)) {
                width = Clamp32(int64_t{FAvailable} * value / FPercentBase);
                fixed = width <= FAvailable;
            }
            measured = cell;
            if (fixed) {
                // min starts at the given width and can only be raised, so the column gets at
                // least that width and more when the content cannot be narrower.
                min = width;
                MeasureWidths(cell, width, true, nat, min);
            } else {
                MeasureWidths(cell, FAvailable, false, nat, min);
            }
        }
        // The paddings are read after MeasureWidths, because that call is what refreshes the
        // padding fields of the measured cell.
        if (measured) {
            // The padding fields are in layout units already.
            int64_t padding = int64_t{measured->PaddingLeft} + measured->PaddingRight +
                              ToDevice(measured, kCellPaddingTwips);
            // A cell sized by its text also holds its row's paddings there;
            // a width the document gives stays as it is.
            if (!fixed) {
                const TParagraph* row = measured->Parent();
                // Left padding depends on the cell where a run starts, right padding on the cell
                // where it ends. For an unmerged cell both are the same paragraph.
                if (!measured->Prev()) padding += RowPadding(row, AttrCode::PaddingLeft);
                if (!cell->Next()) padding += RowPadding(row, AttrCode::PaddingRight);
            }
            nat = Clamp32(int64_t{nat} + padding);
            min = Clamp32(int64_t{min} + padding);
        }
        // The cell's width is added to the edge before its start, not to the column directly to
        // its left; for a merged run the two differ.
        FGrid.SetRightEdge(r, col, Clamp32(int64_t{EdgeBefore(r, start)} + min));
        FGrid.SetNaturalEdge(r, col, Clamp32(int64_t{NaturalBefore(r, start)} + nat));
        Raise(FMaxMin[static_cast<size_t>(col)], min);
        Raise(FMaxNat[static_cast<size_t>(col)], nat);
        if (fixed)
            FGrid.SetFlags(r, col, static_cast<uint16_t>(flags | kGridFixedWidth));
        else
            FFlexible = true;
        Raise(maxEdge, FGrid.GetRightEdge(r, col));
    }
    // Levelling the rows lets the next column start from one edge everywhere. The natural edges
    // are not levelled and go on adding up row by row.
    for (int32_t r = 0; r < FRows; ++r) FGrid.SetRightEdge(r, col, maxEdge);
    FNaturalSum += FMaxNat[static_cast<size_t>(col)];
}

// Works in a fixed order: settle the available width, find the percentage base, measure the
// columns, then choose how to place them. The columns take their natural widths, keep the
// document's fixed ones, or are squeezed or spread to fill the available width.
int32_t TTableMeasure::Run(int32_t& natural, int32_t& minimum) {
    NarrowToBox();
    for (TParagraph* row = FTable->FirstChild(); row; row = row->Next()) {
        if (row->ParType() != kParTypeRow) continue;
        int64_t sum = 0;
        int32_t value = 0;
        for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next())
            if (cell->FindAttr(AttrCode::ColWidthPercent, value)) sum += value;
        // Dividing by the row's own sum makes the percentages fill the table whatever they add up
        // to. Three cells of 5000 sum to 15000 and get 300 of 900 units each; two cells of 2500
        // get half each.
        if (sum > 0) FPercentBase = sum;
        break;
    }
    FTopLevel = FTable->Parent() == nullptr;
    for (int32_t col = 0; col < FCols; ++col) MeasureColumn(col);
    // Without columns there are no edges to read, so the run ends here with the box width, the
    // offered width or 0.
    if (FCols == 0) {
        FTable->SetMeasuredWidth(FMeasured);
        return FMeasured;
    }
    // In a trial run a table whose natural widths fit takes exactly those. The cast below cannot
    // overflow, since the sum is less than a 32-bit width.
    if (!FFinal && FNaturalSum < FAvailable) {
        FMeasured = static_cast<int32_t>(FNaturalSum);
        int32_t running = 0;
        for (int32_t col = 0; col < FCols; ++col) {
            running += FMaxNat[static_cast<size_t>(col)];
            for (int32_t r = 0; r < FRows; ++r) FGrid.SetRightEdge(r, col, running);
        }
        LayOutCells();
        FTable->SetMeasuredWidth(FMeasured);
        return FMeasured;
    }
    // The edges are the same in every row, so the first row's last edge is the table's minimum
    // width. The natural widths differ, so the widest row is looked for.
    const int32_t lastEdge = FGrid.GetRightEdge(0, FCols - 1);
    Raise(minimum, lastEdge);
    for (int32_t r = 0; r < FRows; ++r) Raise(natural, FGrid.GetNaturalEdge(r, FCols - 1));
    // With fixed widths throughout, the cells were already measured at their final widths, so
    // LayOutCells is not needed. A wider box shrinks to the columns and is stored: at 96 units per
    // inch, columns of 300 in a box of 400 store 4500 twips.
    if (!FFlexible) {
        FTable->State().Include(kParTableLayoutValid);
        if (lastEdge < FMeasured) {
            FMeasured = lastEdge;
            FTable->SetAttr(AttrCode::BoxWidth, ToTwips(FTable, FMeasured));
        }
    } else if (FFinal) {
        const int64_t free = int64_t{FAvailable} - minimum;
        // With less than one unit per column, each column still gets 1, so no column vanishes.
        // Three columns in 2 units end at 1, 2 and 3, past the available width.
        if (FAvailable < FCols) {
            for (int32_t col = 0; col < FCols; ++col)
                for (int32_t r = 0; r < FRows; ++r) FGrid.SetRightEdge(r, col, col + 1);
        } else if (free < 0) {
            ShareExcess(Clamp32(-free), minimum);
        } else if (free > 0) {
            ShareRoom(Clamp32(free));
        }
        // Measuring the columns used provisional widths. The cells are measured again here, after
        // the last edge has moved, so that their content matches the final columns.
        LayOutCells();
        Raise(natural, FAvailable);
        Raise(minimum, FAvailable);
    }
    FTable->SetMeasuredWidth(FMeasured);
    return FMeasured;
}

// A table too wide for the available width: the wide columns that can
// shrink give up the excess in proportion to their natural widths, the
// last column the rest.
void TTableMeasure::ShareExcess(int32_t excess, int32_t minSum) {
    std::vector<int64_t> weight(static_cast<size_t>(FCols), 0);
    if (FCols == 1) {
        weight[0] = 1;
    } else {
        // Columns narrower than two thirds of the average minimum are spared, as are those whose
        // natural and minimum widths are equal. For minimums of 100, 300 and 200 the limit is 1200
        // / 9 = 133, which spares the first.
        const int64_t average = int64_t{minSum} * 2 / (3 * int64_t{FCols});
        for (int32_t c = 0; c < FCols; ++c) {
            const size_t i = static_cast<size_t>(c);
            if (FMaxMin[i] >= average && FMaxNat[i] != FMaxMin[i]) weight[i] = FMaxNat[i];
        }
    }
    int32_t lastCandidate = -1;
    const int64_t total = TotalWeight(weight, lastCandidate);
    int64_t taken = 0;
    for (int32_t c = 0; c < FCols; ++c) {
        const size_t i = static_cast<size_t>(c);
        int64_t share = 0;
        // With natural widths 900 and 300 as weights and an excess of 120, the first of them gives
        // 120 * 900 / 1200 = 90 and the last candidate the remaining 30. The final column also
        // takes whatever is still open, so the last edge moves by exactly the excess.
        if (c == FCols - 1 || c == lastCandidate) {
            share = excess - taken;
        } else if (weight[i] > 0 && total > 0) {
            share = excess * weight[i] / total;
        }
        // A share larger than the column's minimum would turn its width negative, so the column
        // gives nothing and the columns after it make up for it.
        if (c != FCols - 1 && FMaxMin[i] < share) share = 0;
        taken += share;
        MoveEdge(c, Clamp32(-taken));
    }
}

// Room to spare: the columns that want more than their minimum get it in
// proportion to their natural widths, up to them; the last column the rest.
void TTableMeasure::ShareRoom(int32_t room) {
    std::vector<int64_t> weight(static_cast<size_t>(FCols), 0);
    if (FCols == 1) {
        weight[0] = 1;
    } else {
        bool any = false;
        for (int32_t c = 0; c < FCols; ++c) {
            const size_t i = static_cast<size_t>(c);
            // Columns already at their natural width get no weight and just shift. With minimums
            // of 100 and 100, natural widths of 300 and 100 and 60 units to spare, the first
            // column takes 60 and the edges go from 100 and 200 to 160 and 260.
            if (FMaxMin[i] < FMaxNat[i]) {
                weight[i] = FMaxNat[i];
                any = true;
            }
        }
        if (!any) {
            int32_t last = 0;
            for (int32_t c = FCols - 1; c >= 0; --c)
                if (FMaxNat[static_cast<size_t>(c)] != 0) {
                    last = c;
                    break;
                }
            weight[static_cast<size_t>(last)] = 1;
        }
    }
    int32_t lastCandidate = -1;
    const int64_t total = TotalWeight(weight, lastCandidate);
    int64_t given = 0;
    for (int32_t c = 0; c < FCols; ++c) {
        const size_t i = static_cast<size_t>(c);
        int64_t share = 0;
        // The final column takes the remainder even without a weight, so the last edge moves by
        // the whole room and the table fills its width.
        if (c == FCols - 1) {
            share = room - given;
        } else if (weight[i] > 0 && total > 0) {
            share = c == lastCandidate ? room - given : room * weight[i] / total;
            share = std::min<int64_t>(share, std::max(0, FMaxNat[i] - ColumnWidth(c)));
        }
        given += share;
        MoveEdge(c, Clamp32(given));
    }
}

void TTableMeasure::LayOutCells() {
    // Going column by column matters for merged runs: the start cell is set to 0 when its own
    // column comes up and gets its real width later, at the run's last column.
    for (int32_t col = 0; col < FCols; ++col) {
        for (int32_t r = 0; r < FRows; ++r) {
            TParagraph* cell = FGrid.GetCell(r, col);
            if (!cell) continue;
            const int32_t cells = FGrid.CellsInRow(r);
            // The last cell of a short row reaches to the table's right side. In a grid of four
            // columns, the second cell of a two-cell row ends at the edge of column 3.
            const int32_t spanEnd = col == cells - 1 && cells < FCols ? FCols - 1 : col;
            const uint16_t flags = FGrid.GetFlags(r, col);
            // The natural and minimum widths are thrown away here; this pass is run for the widths
            // it stores in the paragraphs.
            int32_t nat = 0, min = 0;
            if (!(flags & (kGridRunStart | kGridRunContinue | kGridRunEnd))) {
                const int32_t width =
                    std::max(0, FGrid.GetRightEdge(r, spanEnd) - EdgeBefore(r, col));
                MeasureWidths(cell, width, true, nat, min);
            } else if (flags & kGridRunEnd) {
                const int32_t start = RunStart(r, col);
                // Continuation cells take no width, since the start cell covers the run. A run
                // over columns 1 to 3 is measured from the edge of column 0 to that of column 3.
                for (int32_t c = start + 1; c <= col; ++c)
                    if (TParagraph* cont = FGrid.GetCell(r, c)) cont->SetMeasuredWidth(0);
                const int32_t width =
                    std::max(0, FGrid.GetRightEdge(r, spanEnd) - EdgeBefore(r, start));
                MeasureWidths(FGrid.GetCell(r, start), width, true, nat, min);
            } else {
                cell->SetMeasuredWidth(0);
            }
        }
    }
}

// ---- Other paragraphs ----

void MeasureOther(TParagraph* par, int32_t available, bool final, int32_t& natural,
                  int32_t& minimum) {
    // MinWidth and NaturalWidth come from the last text measurement, so a changed paragraph is
    // measured before they are read.
    MeasureChanged(par);
    if (final) par->SetMeasuredWidth(available);
    Raise(minimum, par->MinWidth());
    Raise(natural, par->NaturalWidth());
    for (TParagraph* child = par->FirstChild(); child; child = child->Next()) {
        // A nested table adds to the same natural and minimum values, which is how its needs widen
        // the cell around it. It is offered the full width passed in here.
        if (child->ParType() == kParTypeTable) {
            MeasureWidths(child, available, final, natural, minimum);
            continue;
        }
        MeasureChanged(child);
        if (final) child->SetMeasuredWidth(available);
        Raise(minimum, child->MinWidth());
        Raise(natural, child->NaturalWidth());
        if (child->FirstChild())
            MeasureWidths(child->FirstChild(), available, final, natural, minimum);
    }
}

// ---- Stored widths ----

int32_t CalcCellWidth(TParagraph* cell, int32_t gridStep) {
    int32_t own = 0;
    const bool hasOwn = cell->FindAttr(AttrCode::ColWidth, own);
    int64_t width = hasOwn ? own : cell->LayoutWidth();
    // The added 1 lifts widths just short of a half step. With a step of 240, 1319 becomes 1320 /
    // 240 = 5.5 and rounds to the even 6, giving 1440; without it the result would be 1200.
    if (gridStep > 0) width = gridStep * RoundHalfEven(width + 1, gridStep);
    // A width that rounds to nothing, such as 100 on a step of 240, leaves the cell's attributes
    // as they were.
    if (width <= 0) return 0;
    const int32_t result = Clamp32(width);
    // Without a grid step a cell's own width is answered as it is and nothing is written, not even
    // to its percentage.
    if (hasOwn && gridStep <= 0 && std::abs(int64_t{own} - result) <= kColWidthSlack) return own;
    cell->DeleteAttr(AttrCode::ColWidthPercent);
    cell->SetAttr(AttrCode::ColWidth, result);
    return result;
}

// A row that borrows its widths (state bit 13) from the first row of its
// table with the same number of cells that does not.
int32_t CalcBorrowedRowWidth(TParagraph* row) {
    TParagraph* table = row->Parent();
    const int32_t cells = row->ChildCount();
    TParagraph* model = nullptr;
    for (TParagraph* r = table ? table->FirstChild() : nullptr; r && !model; r = r->Next())
        if (r->ParType() == kParTypeRow && !r->HasState(kParMergedRight) &&
            r->ChildCount() == cells)
            model = r;
    // Without a row of the same cell count to copy from, the cells stay as they are and the row
    // adds nothing to the table's width.
    if (!model) return 0;
    int64_t sum = 0;
    TParagraph* from = model->FirstChild();
    for (TParagraph* cell = row->FirstChild(); cell && from;
         cell = cell->Next(), from = from->Next()) {
        const int32_t width = from->GetAttr(AttrCode::ColWidth, 0);
        // A model cell without a width leaves its counterpart unchanged and out of the sum.
        if (width == 0) continue;
        cell->DeleteAttr(AttrCode::ColWidthPercent);
        cell->SetAttr(AttrCode::ColWidth, width);
        sum += width;
    }
    return Clamp32(sum);
}

int32_t CalcRowWidth(TParagraph* row, int32_t gridStep) {
    if (row->HasState(kParMergedRight)) return CalcBorrowedRowWidth(row);
    bool lacking = false;
    int32_t value = 0;
    for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next())
        if (!cell->FindAttr(AttrCode::ColWidth, value)) lacking = true;
    // A row whose cells have their widths already needs no work when there is no grid to snap to;
    // 0 tells the caller it has nothing to contribute.
    if (gridStep <= 0 && !lacking) return 0;
    int64_t sum = 0;
    for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next())
        sum += CalcTableWidth(cell, gridStep);
    return Clamp32(sum);
}

int32_t CalcWholeTableWidth(TParagraph* table, int32_t gridStep) {
    int32_t result = 0;
    // Two passes: rows with widths of their own first, borrowing rows second. The first pass may
    // store the very widths that the second one copies, even from a row further down.
    for (bool borrowed : {false, true})
        for (TParagraph* row = table->FirstChild(); row; row = row->Next())
            if (row->ParType() == kParTypeRow && row->HasState(kParMergedRight) == borrowed)
                Raise(result, CalcRowWidth(row, gridStep));
    // No row produced a width, so the stored box width and its percentage stay.
    if (result <= 0) return result;
    // From here on the table has an absolute width. A box of 9000 stays when the rows give 9015,
    // and the old value is answered; at 9021 the new one is stored.
    table->DeleteAttr(AttrCode::BoxWidthPercent);
    int32_t box = 0;
    if (table->FindAttr(AttrCode::BoxWidth, box) &&
        std::abs(int64_t{box} - result) <= kBoxWidthSlack)
        return box;
    table->SetAttr(AttrCode::BoxWidth, result);
    return result;
}

// A cell's width in twips: its own COLWIDTH, else its measured width.
int32_t StoredOrMeasured(const TParagraph* cell) {
    int32_t width = 0;
    return cell->FindAttr(AttrCode::ColWidth, width) ? width : cell->MeasuredWidthTwips();
}

void StoreColWidth(TParagraph* cell, int64_t width) {
    // A cell keeps either an absolute width or a percentage, so storing one removes the other.
    cell->DeleteAttr(AttrCode::ColWidthPercent);
    cell->SetAttr(AttrCode::ColWidth, Clamp32(width));
}

// Fits one row; answers its overflow (0 when none).
int32_t FitRow(TParagraph* row, bool proportional, int32_t target, bool keepPercent) {
    std::vector<TParagraph*> cells;
    bool anyOwn = false;
    int32_t value = 0;
    for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next()) {
        cells.push_back(cell);
        if (cell->FindAttr(AttrCode::ColWidth, value)) anyOwn = true;
    }
    if (cells.empty()) return 0;
    std::vector<int64_t> widths;
    int64_t sum = 0;
    for (TParagraph* cell : cells) {
        widths.push_back(StoredOrMeasured(cell));
        sum += widths.back();
    }
    const size_t last = cells.size() - 1;
    // Absolute widths are fitted only if at least one cell of the row has its own; the other cells
    // then join in with their measured widths. A row with none is left alone unless percentages
    // are asked for.
    if (anyOwn && !keepPercent) {
        int64_t others = sum - widths[last];
        if (proportional) {
            // A row without width has nothing to scale.
            if (sum == 0) return 0;
            int64_t given = 0;
            // All cells but the last are rounded, and the last takes what is left, so the row adds
            // up to the target exactly. Three cells of 300 fitted to 1000 become 333, 333 and 334.
            for (size_t i = 0; i < last; ++i) {
                const int64_t width = RoundHalfEven(int64_t{target} * widths[i], sum);
                StoreColWidth(cells[i], width);
                given += width;
            }
            StoreColWidth(cells[last], target - given);
            return 0;
        }
        // Otherwise the last cell alone absorbs the difference: 400, 300 and 200 fitted to 1000
        // make it 300. If the others already fill the target, nothing changes and the excess is
        // answered: 700, 500 and 200 give 400.
        if (others < target) {
            cells[last]->SetAttr(AttrCode::ColWidth, Clamp32(target - others));
            return 0;
        }
        return Clamp32(widths[last] + others - target);
    }
    if (keepPercent && sum > 0) {
        // Each percentage is rounded by itself, so the sum may miss 10000: three equal cells get
        // 3333 each, 9999 together. Measuring divides by the first row's own sum, which evens this
        // out for that row.
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i]->DeleteAttr(AttrCode::ColWidth);
            cells[i]->SetAttr(AttrCode::ColWidthPercent,
                              Clamp32(RoundHalfEven(widths[i] * 10000, sum)));
        }
    }
    return 0;
}

}  // namespace

// ---- The grid ----

TLXORowColArray::TLXORowColArray(TParagraph* table) : FTable(table) {
    if (!table || table->ParType() != kParTypeTable)
        throw platform::Exception("TLXORowColArray can only be used with tables.");
    Rebuild();
}

// Reads the table anew in two passes: the first finds the dimensions, the second fills the
// entries. The entries point at the cells themselves, so they describe the table as it stood
// during this walk.
void TLXORowColArray::Rebuild() {
    FRowCount = 0;
    FColCount = 0;
    FEqualColumns = true;
    FRowCells.clear();
    for (TParagraph* row = FTable->FirstChild(); row; row = row->Next()) {
        ++FRowCount;
        const int32_t cells = row->ParType() == kParTypeRow ? row->ChildCount() : 0;
        if (row->ParType() == kParTypeRow && !FRowCells.empty() && cells != FColCount)
            FEqualColumns = false;
        // A child that is not a row still gets an index, with 0 cells, so that row numbers in the
        // grid match the positions among the table's children.
        FRowCells.push_back(cells);
        FColCount = std::max(FColCount, cells);
    }
    // The extra entry keeps the storage from being empty for a table without rows or columns; At
    // never answers it.
    FGrid.assign(static_cast<size_t>(FRowCount) * static_cast<size_t>(FColCount) + 1,
                 TLXORowColEntry());
    int32_t r = 0;
    for (TParagraph* row = FTable->FirstChild(); row; row = row->Next(), ++r) {
        if (row->ParType() != kParTypeRow) continue;
        // start is the column the current run would begin at, and open tells whether a
        // continuation has followed it. A run has at least two cells, so a lone cell gets no run
        // flags.
        int32_t start = -1;
        bool open = false;
        int32_t col = 0;
        for (TParagraph* cell = row->FirstChild(); cell; cell = cell->Next(), ++col) {
            TLXORowColEntry* e = At(r, col);
            e->Cell = cell;
            // A cell that does not continue closes the open run on the cell before it. For a cell,
            // two continuations and another cell, column 0 gets the start flag, 1 and 2 the
            // continue flag, and 2 also the end flag once column 3 is reached.
            if (!cell->HasState(kParHMergeCont)) {
                if (open) At(r, col - 1)->Flags |= kGridRunEnd;
                open = false;
                start = col;
            } else if (start < 0) {
                // A continuation cannot begin a row.
                cell->State().Exclude(kParHMergeCont);
                // The mark is taken off the paragraph itself, not just left out of the grid, and
                // the cell then counts as an ordinary one that a run may start from.
                start = col;
            } else {
                At(r, start)->Flags |= kGridRunStart;
                e->Flags |= kGridRunContinue;
                open = true;
                // A run that reaches the end of the row has no later cell to close it, so its last
                // cell is flagged here.
                if (!cell->Next()) e->Flags |= kGridRunEnd;
            }
        }
    }
}

int32_t TLXORowColArray::CellsInRow(int32_t row) const {
    return row >= 0 && row < FRowCount ? FRowCells[static_cast<size_t>(row)] : 0;
}

const TLXORowColEntry* TLXORowColArray::At(int32_t row, int32_t col) const {
    // Positions outside the grid answer null; the getters turn that into 0 or null and the setters
    // ignore it, so callers need no range checks.
    if (row < 0 || row >= FRowCount || col < 0 || col >= FColCount) return nullptr;
    return &FGrid[static_cast<size_t>(row) * static_cast<size_t>(FColCount) +
                  static_cast<size_t>(col)];
}
TLXORowColEntry* TLXORowColArray::At(int32_t row, int32_t col) {
    // Reuses the range check of the const version. Casting const away is allowed because this
    // overload runs on an object that is not const.
    return const_cast<TLXORowColEntry*>(std::as_const(*this).At(row, col));
}

TParagraph* TLXORowColArray::GetCell(int32_t row, int32_t col) const {
    const TLXORowColEntry* e = At(row, col);
    return e ? e->Cell : nullptr;
}
uint16_t TLXORowColArray::GetFlags(int32_t row, int32_t col) const {
    const TLXORowColEntry* e = At(row, col);
    return e ? e->Flags : 0;
}
void TLXORowColArray::SetFlags(int32_t row, int32_t col, uint16_t flags) {
    if (TLXORowColEntry* e = At(row, col)) e->Flags = flags;
}
int32_t TLXORowColArray::GetRightEdge(int32_t row, int32_t col) const {
    const TLXORowColEntry* e = At(row, col);
    return e ? e->RightEdge : 0;
}
void TLXORowColArray::SetRightEdge(int32_t row, int32_t col, int32_t edge) {
    if (TLXORowColEntry* e = At(row, col)) e->RightEdge = edge;
}
int32_t TLXORowColArray::GetNaturalEdge(int32_t row, int32_t col) const {
    const TLXORowColEntry* e = At(row, col);
    return e ? e->NaturalEdge : 0;
}
void TLXORowColArray::SetNaturalEdge(int32_t row, int32_t col, int32_t edge) {
    if (TLXORowColEntry* e = At(row, col)) e->NaturalEdge = edge;
}

// ---- Operations ----

int32_t MeasureWidths(TParagraph* par, int32_t available, bool final, int32_t& natural,
                      int32_t& minimum) {
    if (!par) return 0;
    // Comes before the choice by type because the column measuring reads these fields from the
    // cell as soon as this call returns.
    SetPadding(par);
    if (par->ParType() == kParTypeTable) {
        TTableMeasure measure(par, available, final);
        return measure.Run(natural, minimum);
    }
    // A row has no measuring of its own here; its cells are measured by the table's run. For a row
    // the stored width is simply answered.
    if (par->ParType() != kParTypeRow) MeasureOther(par, available, final, natural, minimum);
    return par->MeasuredWidth();
}

int32_t CalcTableWidth(TParagraph* par, int32_t gridStep) {
    if (!par) return 0;
    if (par->ParType() == kParTypeTable) return CalcWholeTableWidth(par, gridStep);
    if (par->ParType() == kParTypeRow) return CalcRowWidth(par, gridStep);
    if (IsCell(par)) return CalcCellWidth(par, gridStep);
    return par->LayoutWidth();
}

int32_t GetMaxTableWidth(TParagraph* par, int32_t gridStep) {
    if (!par) return 0;
    // Inside a report group the answer is the widest among the group's tables and those of the
    // groups nested in it, and each table visited gets its widths stored on the way.
    TParagraph* group = par->ReportGroupOf();
    if (!group) return CalcTableWidth(par, gridStep);
    int32_t result = 0;
    for (TParagraph* child = group->FirstChild(); child; child = child->Next()) {
        if (child->ParType() == kParTypeReportGroup)
            Raise(result, GetMaxTableWidth(child, gridStep));
        else if (child->ParType() == kParTypeTable)
            Raise(result, CalcTableWidth(child, gridStep));
    }
    return result;
}

int32_t FitTableWidths(TParagraph* table, bool proportional, int32_t width, bool keepPercent) {
    if (!table || table->ParType() != kParTypeTable) return 0;
    // The table's stored box width goes before the width passed in, and the measured width is used
    // only when that gives 0. A target that is still not positive leaves the rows untouched.
    int32_t target = table->GetAttr(AttrCode::BoxWidth, width);
    if (target == 0) target = table->MeasuredWidthTwips();
    if (target <= 0) return 0;
    int32_t overflow = 0;
    for (TParagraph* row = table->FirstChild(); row; row = row->Next())
        if (row->ParType() == kParTypeRow)
            Raise(overflow, FitRow(row, proportional, target, keepPercent));
    return overflow;
}

// The deepest nesting of tables inside Table (0 when it holds none), given
// up (answering Limit + 1) once it passes Limit.
int32_t NestedTableDepth(const TParagraph* table, int32_t limit) {
    // An explicit stack instead of recursion, so deep nesting cannot exhaust the call stack. Each
    // entry carries the number of tables passed on the way down, not counting the outer table.
    std::vector<std::pair<const TParagraph*, int32_t>> stack;
    for (const TParagraph* c = table->FirstChild(); c; c = c->Next()) stack.emplace_back(c, 0);
    int32_t deepest = 0;
    while (!stack.empty()) {
        // Copies the entry, since pop_back destroys the original. The copied depth is raised when
        // p is a table and then handed to its children.
        auto [p, depth] = stack.back();
        stack.pop_back();
        if (p->ParType() == kParTypeTable && ++depth > deepest) {
            deepest = depth;
            if (deepest > limit) return deepest;
        }
        for (const TParagraph* c = p->FirstChild(); c; c = c->Next()) stack.emplace_back(c, depth);
    }
    return deepest;
}

int32_t AutoSizeTable(TParagraph* table, int32_t width, bool stretch, int32_t& minWidth,
                      int32_t& maxWidth) {
    // Anything but a table answers the width unchanged. The answer -1 means the tables are nested
    // too deeply; it comes before any measuring, so minWidth and maxWidth keep their values.
    if (!table || table->ParType() != kParTypeTable) return width;
    // Measuring visits a nested table twice per level above it.
    if (NestedTableDepth(table, kMaxAutoSizeNesting) > kMaxAutoSizeNesting) return -1;
    width = std::max(0, width);
    // First the natural widths: a table whose columns fit keeps them.
    int32_t natural = 0, minimum = 0;
    // The trial run. It answers 0 when the columns cannot have their natural widths and no
    // narrower box width is set, and that leads to the final run below.
    int32_t measured = MeasureWidths(table, width, false, natural, minimum);
    Raise(maxWidth, measured);
    if (stretch || measured <= 0 || measured >= width) {
        // Spread over (or squeezed into) the whole width.
        measured = MeasureWidths(table, width, true, natural, minimum);
    }
    // Both runs raised the same natural and minimum, so the caller's limits cover the trial as
    // well as the final run.
    Raise(minWidth, minimum);
    Raise(maxWidth, natural);
    return measured;
}

}  // namespace richtext
