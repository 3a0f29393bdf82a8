// The line record that layout writes into a page for every laid-out line,
// table box, cell box and band, and that painting, hit testing and caret
// movement read back. The paragraph-side records (TLXOParLine,
// TLXOCharMetric) live with the paragraph.
#pragma once

#include <cstdint>

namespace richtext {

class TParagraph;

// Flag bits of TLXOPageLine::Flags.
constexpr uint32_t kLineTableBox = 1 + 2;            // the record spans its table
constexpr uint32_t kLineCellBox = 1 + 2 + 16;        // the record spans one cell
constexpr uint32_t kLineBox = 2;                     // any box record; on a copy: continued
constexpr uint32_t kLineNoParName = 4;               // no paragraph name is shown beside it
constexpr uint32_t kLineCellFlag = 0x10;             // the cell part of a cell box
constexpr uint32_t kLineWebTableBox = 2 + 0x200000;  // table box of the page-less layout
constexpr uint32_t kLineWebCellBox = 2 + 16;         // cell box of the page-less layout
constexpr uint32_t kLineEmpty = 0x200;               // empty or hidden paragraph of height 0
constexpr uint32_t kLineInMergeField = 0x400;        // a merge field is open at the start
constexpr uint32_t kLineInHyperlink = 0x800;         // a hyperlink is open at the start
constexpr uint32_t kLineInBookmark = 0x1000;         // a bookmark is open at the start
constexpr uint32_t kLineInProtected = 0x2000;        // protected text is open at the start
constexpr uint32_t kLineBand = 0x4000;               // report band, full page width
constexpr uint32_t kLineFlowStart = 0x8000;          // first of its flow on this page
constexpr uint32_t kLinePageEnd = 0x10000;           // the page ends after this line
constexpr uint32_t kLineGroupClose = 0x20000;        // with kLineBand: closing band of a group
constexpr uint32_t kLineNoTarget = 0x40000;          // no caret or hit-test target
constexpr uint32_t kLineHyphen = 0x80000;            // ends at a hyphenation point
constexpr uint32_t kLineContinuedBox = 0x100000;     // with kLineBox on a cell box: goes on
constexpr uint32_t kLineWebBox = 0x200000;           // box of the page-less layout
constexpr uint32_t kLineInContentsField = 0x400000;  // a contents merge field is open

// The range flags of a line for the running hot-style mask at its start:
// merge field 0x20, hyperlink 8, bookmark 0x80, protected text 0x40 and a
// contents merge field 0x1000 give kLineInMergeField, kLineInHyperlink,
// kLineInBookmark, kLineInProtected and kLineInContentsField.
uint32_t LineFlagsOfHotMask(uint16_t mask);

// One record of a page's line array. Positions and lengths are device units
// of the layout resolution; y grows downwards from the page's top. LineNo
// and NextLine are held in 32 bits: a paragraph may have more than 65,535
// lines, a page more than 65,535 records.
struct TLXOPageLine {
    TParagraph* Par = nullptr;  // the line's paragraph; the table, cell or band paragraph of a box
    uint32_t Flags = 0;
    int32_t Y = 0;           // top of the record
    int32_t TextOffset = 0;  // x of the first character relative to X; 0 in boxes
    uint32_t LineNo = 0;     // index in the paragraph's line list; 0 in boxes
    uint16_t X = 0;          // left edge
    uint16_t Width = 0;      // width of the text area, table, cell or page
    uint16_t Height = 0;     // full height, spacing and padding included
    int16_t CellNo = 0;      // 1-based cell of the innermost row; 0 outside tables
    int16_t Below = 0;       // a cell box's free space below its content
    uint16_t Baseline = 0;   // from Y to the baseline
    int32_t NextLine = 0;    // next record of the same flow on this page; 0 when none

    bool IsBox() const { return (Flags & kLineBox) != 0; }
    bool IsCellBox() const { return (Flags & kLineBox) != 0 && (Flags & kLineCellFlag) != 0; }
};

}  // namespace richtext
