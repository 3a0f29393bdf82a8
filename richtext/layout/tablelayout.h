// Table layout on pages: a table row by row, the cells of a row side by side
// as text flows of their own, the table and cell box records, and the box
// lists that page ends close and carry over to the next page.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "richtext/layout/flow.h"

namespace richtext {

class TParagraph;
class TLXOVirtPage;
struct TLXOPageArea;
enum class TLXOFormatOption : uint8_t;
enum class TLXOFormatOptionEx : uint8_t;

// The deepest table nesting laid out as tables; a table nested deeper is
// laid out as plain paragraphs, so damaged documents with thousands of
// nested tables cannot exhaust the stack.
constexpr int32_t kMaxTableNesting = 24;

// Layout flag (option bit) of a table whose stored width is to be fitted to
// the text area once.
constexpr uint16_t kFitToArea = 1u << 14;

// One entry of the box list of a formatting pass: a table or cell box record
// on a page whose height is not yet final.
struct TLXOFormatBox {
    TParagraph* Par = nullptr;  // table or cell paragraph
    uint32_t Kind = 0;          // the record's flags: kLineTableBox or kLineCellBox
    int32_t Page = 0;           // where the box record lies
    int32_t Area = 0;
    int32_t LineRef = 0;     // index + 1 of the box's TLXOPageLine
    int32_t BorderLeft = 0;  // 0 for cells; 2, 0, 2, 0 for tables
    int32_t BorderTop = 0;
    int32_t BorderRight = 0;
    int32_t BorderBottom = 0;
    uint8_t Done = 0;  // the box's height is final
};

// Where a vertically merged cell group goes on below its first row: made
// for the group's last continuation cell when its owner is laid out, kept
// by the table layout until the end of the pass.
struct TLXOParReformatParams {
    TParagraph* Par = nullptr;  // the cell that holds it (the group's last cell)
    int32_t Page = 0;           // where the owner's text ended
    int32_t Area = 0;
    int32_t LineRef = 0;  // the owner cell's box, index + 1 on its page
    int32_t Y = 0;        // the owner's flow y at its end
    int32_t Spare = 0;
    int32_t LastLinePage = -1;   // the owner's last line: page
    int32_t LastLineIndex = -1;  // and index on that page
};

// The table layout of one formatting pass. The paragraph formatter hands
// every table paragraph to LayoutTable; the new-page routine of the block
// calls CloseBoxes and CarryBoxes so that boxes follow a table across pages.
// Lengths are device units of the pass's layout resolution; a flow's y is
// relative to its area's top, records are page coordinates.
//
// Ownership: the paragraph formatter owns it; it owns the continuation
// parameters and box lists of the pass and refers back to the formatter and
// to the tables and cells it lays out.
// Threading: used on the user-interface thread; one pass at a time.
// Failures: raises nothing of its own; what the formatter raises inside a
// table passes on after the formatter's state is put back.
// The line records of table rows and of every paragraph they hold, taken
// before the rows are laid out only to be measured or as copies heading or
// ending a later page, and put back when it goes: the rows' paragraphs keep
// the lines of their own place, whichever pages a pass lays out.
class TLXOKeptRowLines {
  public:
    explicit TLXOKeptRowLines(const std::vector<TParagraph*>& rows);
    ~TLXOKeptRowLines();
    TLXOKeptRowLines(const TLXOKeptRowLines&) = delete;
    TLXOKeptRowLines& operator=(const TLXOKeptRowLines&) = delete;

  private:
    struct TKept;
    std::vector<TKept> FKept;
};

class TLXOTableLayout {
  public:
    explicit TLXOTableLayout(TLXOFlowFormatter& formatter);
    ~TLXOTableLayout();
    TLXOTableLayout(const TLXOTableLayout&) = delete;
    TLXOTableLayout& operator=(const TLXOTableLayout&) = delete;

    // Lays Table out at the flow's y of State, repairing damaged tables as
    // it goes (children that are not rows, rows without cells); a table
    // without rows is laid out as a plain paragraph. Afterwards State
    // continues below the table. Level is the formatter's nesting level.
    void LayoutTable(TParagraph* Table, TLXOFormatState& State, int32_t Level);
    // Lays one row of a table out at State's y (State is the table's row
    // flow) and moves State to the row's end.
    void LayoutRow(TParagraph* Row, TLXOFormatState& State, int32_t Level);
    // Computes the widths of the cells from FirstCell on and lays every cell
    // out side by side from RowState's y; RowState ends at the row's bottom.
    void LayoutCells(TParagraph* FirstCell, TLXOFormatState& RowState, int32_t Level);
    // Moves the current row's end to where cell CellIndex (0-based) of the
    // row ended: a later page wins, then a later area, then a larger y.
    void TrackMaxBottom(int32_t CellIndex);
    // Stretches the open cell boxes and the open boxes of the box list on
    // Page and Area to end at Bottom (limited to the area's bottom). With
    // PageEnd they get kLinePageEnd; cell boxes at or above the page's top
    // margin get kLineFlowStart (and, above it, the page's header overlap);
    // with Done the boxes are final. Boxes of collapsed paragraphs stay.
    void CloseBoxes(int32_t Page, int32_t Area, int32_t Bottom, bool PageEnd, bool Done);
    // Continues the open boxes of FromPage on ToPage at y Top (page
    // coordinates): each gets a copy of height 0 with kLineBox (cell boxes
    // also kLineContinuedBox), the same x and width; the lists then refer to
    // the copies.
    void CarryBoxes(int32_t FromPage, int32_t Area, int32_t ToPage, int32_t Top);

    // The continuation parameters a cell holds; nil when none.
    TLXOParReformatParams* ReformatParamsOf(const TParagraph* Cell) const;
    // The cell's width in device units as the last layout stored it (0 when
    // it was not laid out in this pass).
    int32_t CellWidthOf(const TParagraph* Cell) const;
    // The tables laid out in this pass, in order.
    const std::vector<TParagraph*>& LaidOutTables() const { return FTables; }

    // The box list of the pass (grown 100 entries at a time) and, per table
    // nesting level, the cell boxes of the current row.
    std::vector<TLXOFormatBox> Boxes;
    std::vector<std::vector<TLXOFormatBox>> CellBoxes;
    // Repeated footer rows are being laid out (no page ends then).
    bool InRepeatedFooter = false;

  private:
    struct TRowWork;
    struct TTableWork;
    struct TSnapshot;

    bool Option(TLXOFormatOption option) const;
    bool Option(TLXOFormatOptionEx option) const;
    int32_t DevX(int32_t twips) const;
    int32_t DevY(int32_t twips) const;
    TLXOPageArea* AreaOf(int32_t page, int32_t area);
    TSnapshot Save(const TLXOFormatState& st);
    void Restore(const TSnapshot& s, TLXOFormatState& st, int32_t lastPage);
    void CloseList(std::vector<TLXOFormatBox>& list, int32_t Page, int32_t Area, int32_t Bottom,
                   bool PageEnd, bool Done);
    void CarryList(std::vector<TLXOFormatBox>& list, int32_t FromPage, int32_t Area, int32_t ToPage,
                   int32_t Top);
    void RepairRows(TParagraph* table);
    void RowHeights(TParagraph* par, const TLXOFormatState& outer, TLXOFormatState& st) const;
    void LayoutPlain(TParagraph* par, TLXOFormatState& st, int32_t Level);
    void LayoutTableRows(TParagraph* Table, TLXOFormatState& st, int32_t Level);
    int32_t TableWidth(TParagraph* Table, const TLXOFormatState& st, int32_t& x, int32_t& m,
                       bool& nested, bool& autoSized);
    // True (when MayRestart) when the table must start again on a new page.
    bool LayoutTableOnce(TParagraph* Table, TLXOFormatState& st, int32_t Level, uint8_t tableFlags,
                         bool keep, bool mayRestart);
    // Lays the repeated rows out once to measure them and sets the row
    // flow's footer reservation; false when header, footer and the first
    // body row do not fit below the flow's y.
    bool MeasureRepeatedRows(TParagraph* Table, TLXOFormatState& rows, int32_t Level);
    void AlignCells(TRowWork& row, int32_t bottom);
    // Steps of LayoutCells. The widths a single-row table with automatic
    // widths gives the cells that take their text's width (in natural, 0
    // for the others); returns the share of the row each other cell gets.
    int32_t AutoCellWidths(const TRowWork& row, int32_t rowWidth,
                           std::vector<int32_t>& natural) const;
    // Clears the continuation bits no cell owns: a row's first cell
    // continues no horizontal merge, a cell with no cell above it no
    // vertical one.
    void DropOwnerlessMergeBits(TRowWork& row);
    // The x and width of every cell, cut to the row's width unless clipping
    // is off; a cell left without room is clipped and placed past the row's
    // edge at its widest word at least. The widths are recorded for the
    // cells.
    void PlaceCells(TRowWork& row, const std::vector<int32_t>& natural, int32_t share,
                    int32_t rowWidth, bool useStored);
    // Each cell's flow, made from RowState at the cell's x and width.
    void StartCellFlows(TRowWork& row, const TLXOFormatState& RowState) const;
    // The box records of the row's cells on the row's top page.
    void MakeCellBoxes(TRowWork& row);
    // Moves the flow of cell I to where the owner of its vertical merge
    // ended; false when the cell continues no merge.
    bool ContinueMergedCell(TRowWork& row, int32_t i);
    // Lays cell I out as a flow of its own one level below Level (its lists
    // counted on their own with OwnNumbering); false when the row aborts.
    bool FormatCell(TRowWork& row, int32_t i, TLXOFormatState& RowState, int32_t Level,
                    bool ownNumbering);
    // Records where Last, the last cell of the vertical merge that cell I
    // owns, goes on.
    void NoteMergeOwner(const TRowWork& row, int32_t i, TParagraph* last);
    // Ends the row at its lowest cell (within the row's minimum and exact
    // heights when it is not split), aligns the cells and closes their boxes.
    void CloseRow(TRowWork& row, TLXOFormatState& RowState);
    // Moves the flow of a table of that x and width (relative to the flow)
    // below the floating objects that leave it no room beside them, to a
    // new page when the area has no room below them.
    void MoveBelowObjects(TParagraph* Table, TLXOFormatState& st, int32_t x, int32_t width);

    TLXOFlowFormatter& F;
    std::vector<std::unique_ptr<TLXOParReformatParams>> FParams;
    std::unordered_map<const TParagraph*, TLXOParReformatParams*> FParamsOf;
    std::unordered_map<const TParagraph*, int32_t> FCellWidths;
    std::vector<TParagraph*> FTables;
    // The rows and tables being laid out, innermost last.
    std::vector<TRowWork*> FRows;
    std::vector<TTableWork*> FTableStack;
    // The last table laid out and whether it was kept together (adjacent
    // tables keep together as one).
    TParagraph* FLastTable = nullptr;
    bool FLastTableKeep = false;
    // Set by LayoutRow: the row moved to a new page by its own page break
    // (or kept with next); the page it began on; one of its cells began on
    // a later page than the row.
    bool FRowBrokeBefore = false;
    int32_t FRowTopPage = 0;
    bool FFirstLineOnNextPage = false;
    // Per last cell of a vertical merge: its owner and the owner's records
    // on the page where the owner stayed (Page -1 when it went on).
    struct TOwnerLines {
        TParagraph* Owner = nullptr;
        int32_t Page = -1;
        int32_t First = 0;
        int32_t End = 0;
    };
    std::unordered_map<const TParagraph*, TOwnerLines> FOwners;
};

}  // namespace richtext
