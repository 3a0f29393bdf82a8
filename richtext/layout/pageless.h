// Page-less layout: a document shown as a web page is laid out like an HTML
// table renderer. Every paragraph, table, row and cell is measured for its
// narrowest and widest width, table columns share the available width, the
// paragraphs are broken into lines by the paragraph's own line breaker and
// the lines are stacked on the block's pages as ordinary line records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "richtext/layout/pageline.h"

namespace richtext {

class TLXORTFDataBlock;
class TLXORTFEngineBasis;
class TParagraph;

// Options of one page-less layout run.
constexpr int32_t kWebNoMinimumWidth = 2;   // words may be 1 unit narrow
constexpr int32_t kWebNoMinimumHeight = 4;  // empty paragraphs keep height 0
constexpr int32_t kWebAlways = 8;

// Flags of TLXOLineList::Flags.
constexpr uint8_t kListMerged = 1;             // row: merged or padding cells; cell: fixed width
constexpr uint8_t kListHContinue = 2;          // horizontal continuation, no content of its own
constexpr uint8_t kListHOwner = 4;             // cell that owns a horizontal merge
constexpr uint8_t kListVContinue = 8;          // vertical continuation cell
constexpr uint8_t kListVOwnerStart = 0x10;     // cell holding the start of a vertical merge
constexpr uint8_t kListOwnerElsewhere = 0x20;  // the owner of the merge is placed elsewhere
constexpr uint8_t kListPadding = 0x40;         // padding cell added to a short row

// The paragraph state bit that marks a table whose fixed or percent width
// is narrower than its columns need.
constexpr int32_t kParTableTooNarrow = 15;

// The widest line record and list width the layout writes (device units).
constexpr int32_t kMaxWebWidth = 64000;
// Lists nest at most this deep (a table level takes three: table, row,
// cell). Paragraphs below the limit are laid out one after the other as
// plain text of the deepest list, so that no walk recurses further.
constexpr int32_t kMaxWebListDepth = 60;

// One paragraph, row, cell or table of one page-less layout run, or the
// root of the run. Device units of the run's resolution.
//
// Ownership: made and freed by LayoutLines; owns its child, cell and column
// lists; Parent, MergeOwner and Par are only referred to.
// Threading: user-interface thread only.
// Failures: raises nothing of its own; a measuring failure is recorded in
// Failed.
class TLXOLineList {
  public:
    TLXOLineList(TLXOLineList* Parent, int32_t YRes, int32_t XRes);
    TLXOLineList(const TLXOLineList&) = delete;
    TLXOLineList& operator=(const TLXOLineList&) = delete;

    // Appends a line record for line Lines.size() of Par: from the
    // paragraph's line list (height and baseline) or, without
    // FromParLines, an empty line of height 0. The width is the list's
    // text width (its available width less paddings), limited to
    // 0..64,000; the text offset is the left indent (and the first-line
    // indent on the first line of a paragraph without numbering).
    void AddLineEntry(bool FromParLines);

    // The number of lists above this one.
    int32_t Depth() const;

    int32_t XRes;
    int32_t YRes;
    TLXOLineList* Parent;
    // A paragraph's child paragraphs, or a table's rows.
    std::vector<std::unique_ptr<TLXOLineList>> Children;
    // A row's cells, or the column list's columns.
    std::vector<std::unique_ptr<TLXOLineList>> Cells;
    TParagraph* Par = nullptr;  // nil for the root, columns and padding cells
    TLXOLineList* MergeOwner = nullptr;
    int32_t Failed = 0;  // -1 after a measuring failure
    int32_t MinWidth = 0;
    int32_t SavedMinWidth = 0;
    int32_t SavedMaxWidth = 0;
    int32_t FixedWidth = 0;    // 0 = none
    int32_t PercentWidth = 0;  // percent x 100, at most 10000
    int32_t MaxWidth = 0;
    int32_t Width = 0;
    int32_t AvailWidth = 0;
    uint8_t Flags = 0;
    std::vector<TLXOPageLine> Lines;
    int32_t MergePage = 0;
    int32_t MergeY = 0;
    int32_t MergeX = 0;
    int32_t SpaceAbove = 0;  // stays 0
    int32_t SpaceBelow = 0;  // stays 0
    int32_t MarginRight = 0;
    int32_t MarginLeft = 0;
    int32_t PadLeft = 0;
    int32_t PadRight = 0;
    int32_t PadTop = 0;
    int32_t PadBottom = 0;
    int32_t CellSpacingX = 0;
    int32_t CellSpacingY = 0;
    std::unique_ptr<TLXOLineList> Columns;  // a table's columns (one list per column in Cells)
    int32_t BoxPage = -1;                   // page and index of the list's box record; -1 when none
    int32_t BoxLine = -1;
};

// Fills the widths and paddings of List and, recursively, of its children
// (ParentList: the enclosing list; RowIndex: a row's index in its table;
// ColumnList: the table's columns when List is a row). Measures paragraphs
// marked changed with Engine (nil: measuring is skipped). A failure while
// measuring leaves Failed -1 and both widths 0.
void MeasureWidths(TLXOLineList* List, TLXORTFEngineBasis* Engine, TLXOLineList* ParentList,
                   int32_t RowIndex, int32_t Options, TLXOLineList* ColumnList);
// Gives List (and its children) widths from AvailWidth and MaxWidth and
// builds their line records; tables share the width among their columns.
void BreakLines(TLXOLineList* List, int32_t AvailWidth, int32_t MaxWidth, int32_t Options);
// Stacks the prepared lines of List on Block's pages from PageIndex and Y
// (relative to text area 0) at X, starting new pages when an entry does not
// fit above the area's bottom less BottomReserve, and writes table and cell
// box records. MeasureOnly moves PageIndex and Y without writing. Stops
// quietly when no further page can be made.
void PlaceLines(TLXOLineList* List, TLXORTFDataBlock* Block, int32_t& PageIndex,
                int32_t BottomReserve, int32_t X, int32_t& Y, bool MeasureOnly);
// At a page break from OldPage: the box records of List and its enclosing
// lists that lie on that page are stretched to its area's bottom, and then
// copied with height 0 to the top of NewPage.
void ExtendParentBoxes(TLXOLineList* List, TLXORTFDataBlock* Block, int32_t OldPage);
void CarryParentBoxes(TLXOLineList* List, TLXORTFDataBlock* Block, int32_t OldPage,
                      int32_t NewPage);

}  // namespace richtext
