// Table column widths: the grid view of a table with its merged runs, the
// width computation layout runs before breaking a table into lines, and the
// operations that write stored widths back after measuring or resizing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system/object.h"

namespace richtext {

class TParagraph;

// Flags of a grid entry.
constexpr uint16_t kGridRunStart = 0x1;     // first cell of a horizontally merged run
constexpr uint16_t kGridRunContinue = 0x2;  // continuation cell of a run
constexpr uint16_t kGridRunEnd = 0x4;       // last cell of a run
constexpr uint16_t kGridFixedWidth = 0x100;

// One cell place of the grid: the cell (nil where a row has fewer cells),
// the right edges of its column in its row (device units from the table's
// content start) from the final widths and from the natural widths, and
// its flags.
struct TLXORowColEntry {
    TParagraph* Cell = nullptr;
    int32_t RightEdge = 0;
    int32_t NaturalEdge = 0;
    uint16_t Flags = 0;
};

// The grid of one table, row-major.
//
// Ownership: made for one computation and freed by its user; it refers to
// the table and its cells and must not outlive changes of the table.
// Threading: user-interface thread only.
// Failures: the constructor raises platform::Exception (see below) for a
// paragraph that is no table; accessors answer nil or 0 outside the grid and
// ignore writes there.
class TLXORowColArray : public platform::TObject {
  public:
    // Builds the grid (Rebuild); a paragraph that is no table raises
    // platform::Exception "TLXORowColArray can only be used with tables.".
    explicit TLXORowColArray(TParagraph* table);

    // Every child of the table is a row of the grid; rows (type 7) give
    // their cells from column 0. Marks merged runs; a continuation cell at
    // the start of a row loses its continuation bit (state bit 12).
    void Rebuild();

    TParagraph* Table() const { return FTable; }
    int32_t RowCount() const { return FRowCount; }
    int32_t ColCount() const { return FColCount; }
    // Every row has the same number of cells.
    bool EqualColumns() const { return FEqualColumns; }
    // Row count x column count + 1.
    int32_t EntryCount() const { return FRowCount * FColCount + 1; }
    // The number of cells of a row (0 outside).
    int32_t CellsInRow(int32_t row) const;

    TParagraph* GetCell(int32_t row, int32_t col) const;
    uint16_t GetFlags(int32_t row, int32_t col) const;
    void SetFlags(int32_t row, int32_t col, uint16_t flags);
    int32_t GetRightEdge(int32_t row, int32_t col) const;
    void SetRightEdge(int32_t row, int32_t col, int32_t edge);
    int32_t GetNaturalEdge(int32_t row, int32_t col) const;
    void SetNaturalEdge(int32_t row, int32_t col, int32_t edge);

  private:
    const TLXORowColEntry* At(int32_t row, int32_t col) const;
    TLXORowColEntry* At(int32_t row, int32_t col);

    TParagraph* FTable;
    int32_t FRowCount = 0;
    int32_t FColCount = 0;
    bool FEqualColumns = true;
    std::vector<TLXORowColEntry> FGrid;
    std::vector<int32_t> FRowCells;
};

// Measures Par for layout with Available device units: a table gets its
// column edges and lays out its cells; any other paragraph (and its first
// children) is measured by the document's format engine. Natural and
// Minimum are accumulators the call only raises. Answers Par's measured
// width afterwards.
int32_t MeasureWidths(TParagraph* par, int32_t available, bool final, int32_t& natural,
                      int32_t& minimum);
// Writes measured widths back as stored widths (twips), rounded to the
// grid step (half to even) when one above 0 is given; answers the width of
// the table, row or cell in twips.
int32_t CalcTableWidth(TParagraph* par, int32_t gridStep);
// For a report group (Par or the one around it) the largest CalcTableWidth
// over its tables and groups; else CalcTableWidth of Par.
int32_t GetMaxTableWidth(TParagraph* par, int32_t gridStep);
// Fits the stored widths of every row of Table to its BoxWidth, else
// Width, else its measured width (twips): proportionally, by the last cell,
// or (KeepPercent) as percentages. A row whose widths sum to 0 stays as it
// is. Answers the largest overflow in twips (0 for any other paragraph).
int32_t FitTableWidths(TParagraph* table, bool proportional, int32_t width, bool keepPercent);
// Automatic sizing of a top-level table for layout within Width device
// units: measures it (MeasureWidths), and stores the width of every cell
// (its measured width; 0 for continuation cells) and the table's width, in
// device units. With Stretch the table takes the whole Width, otherwise its
// natural width when that is smaller (never less than its minimum). Raises
// MinWidth and MaxWidth to the table's minimum and natural widths; answers
// the table's width. A paragraph that is no table answers Width unchanged;
// a table holding tables nested more than kMaxAutoSizeNesting deep is not
// sized (its measuring time doubles with every level) and answers -1.
constexpr int32_t kMaxAutoSizeNesting = 8;
int32_t AutoSizeTable(TParagraph* table, int32_t width, bool stretch, int32_t& minWidth,
                      int32_t& maxWidth);

}  // namespace richtext
