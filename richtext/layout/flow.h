// Paragraph flow: the state of one text flow and the paragraph formatter that
// walks the paragraphs of a flow, sets each one up, cuts it into lines, gives
// tabs their widths and aligns the finished lines.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "richtext/layout/pageline.h"

namespace richtext {

class TLXORTFDataBlock;
class TLXORTFDataCollection;
class TLXORTFEngineBasis;
class TLXOTextStyle;
class TLXOTextObj;
class TLXOVirtPage;
struct TLXOPageArea;
class TParagraph;

// Flow flag bits of TLXOFormatState::Flags.
constexpr uint8_t kFlowHeaderRows = 1;    // the flow's table has header rows
constexpr uint8_t kFlowFooterRows = 2;    // the flow's table has footer rows
constexpr uint8_t kFlowKeepTogether = 4;  // keep the flow together
constexpr uint8_t kFlowAbort = 8;         // abort and restart the enclosing row
constexpr uint8_t kFlowNewPage = 16;      // the flow moved to a new page

// The state of one text flow (a block's body, a table cell, a band's
// children). The caller owns it and the formatter updates it; it is copied by
// value when a flow is saved and restored. Device units of the layout
// resolution.
struct TLXOFormatState {
    TParagraph* Par = nullptr;  // paragraph to lay out next
    int32_t Page = 0;           // current page of the block
    int32_t Area = 0;           // current text area of that page
    uint8_t Flags = 0;          // kFlow... bits
    int32_t CellNo = 0;         // 1-based cell number for TLXOPageLine::CellNo
    int32_t X = 0;              // left of the flow relative to the area's left
    int32_t Width = 0;          // width of the flow
    int32_t Y = 0;              // current y relative to the area's top
    // Height kept free at the bottom of the area (-100,000 while repeated
    // table rows are laid out).
    int32_t ReservedBottom = 0;
    TParagraph* BoxPar = nullptr;  // the cell whose paddings apply; nil outside cells
    int32_t PadLeft = 0;
    int32_t PadRight = 0;
    int32_t PadTop = 0;
    int32_t PadBottom = 0;
    int32_t MinHeight = 0;  // minimum height of the enclosing row (0 = none)
    int32_t MaxHeight = 0;  // exact or maximum height of the enclosing row (0 = none)
    uint8_t AtPageTop = 0;
    uint8_t InNestedTable = 0;
    int32_t LastLinePage = -1;   // page of the last record written for the flow
    int32_t LastLineIndex = -1;  // its index on that page
    uint16_t HotMask = 0;        // running hot-style mask of paired text objects
    int32_t LineCounter = 0;     // lines laid out in the flow so far
};

// A paragraph's metrics as the formatter uses them, device units
// (PrepareParMetrics).
struct TLXOParMetrics {
    int32_t PadLeft = 0;
    int32_t PadTop = 0;
    int32_t PadRight = 0;
    int32_t PadBottom = 0;
    int32_t IndentLeft = 0;
    int32_t IndentFirst = 0;
    int32_t IndentRight = 0;
    int32_t SpaceBefore = 0;
    int32_t SpaceAfter = 0;
    int32_t LineHeight = 0;    // percent; 0 = none
    int32_t SpaceBetween = 0;  // twips as stored: < 0 exact, > 0 minimum
    int32_t Alignment = 0;     // 0 left, 1 centre, 2 right, 3 justify
    int32_t NumberIndent = 0;  // added to the first line's text offset
};

// The paragraph formatter of one formatting pass. The block formatter derives
// from it: it owns the pages and answers GetPage, NewColumnOrPage and NewPage;
// the formatter walks the paragraphs and writes their lines into the pages.
// One formatter serves one pass of one block at a time, on the user-interface
// thread. Raises "Problem in Text" when a walk stops advancing (see
// LoopPassLimit) and "Internal error in reformat routine.\rPlease save your
// text!" when a tiny object fits on no page; the pages written so far stay.
class TLXOFlowFormatter {
  public:
    TLXOFlowFormatter(TLXORTFDataBlock* block, TLXORTFEngineBasis* engine);
    virtual ~TLXOFlowFormatter();
    TLXOFlowFormatter(const TLXOFlowFormatter&) = delete;
    TLXOFlowFormatter& operator=(const TLXOFlowFormatter&) = delete;

    // ---- What the block formatter answers ----
    // The page of the block with that index (created when missing); nil when
    // none can be made.
    virtual TLXOVirtPage* GetPage(int32_t Index) = 0;
    // Moves the flow on: below the current line when TryBelow is false and
    // there is room (false), else to the next area or page (true).
    virtual bool NewColumnOrPage(bool TryBelow) = 0;
    // Ends the current page (emitting the pending line) and continues the
    // flow on the next one.
    virtual void NewPage() = 0;

    // ---- The walk ----
    // Lays out FirstPar and its following siblings into State's pages until
    // the flow ends, the partial pass reaches ToPage, or Stop is set. Parent
    // is the enclosing flow (the flow itself at level 0); Level 0 is the
    // block's flow. The last line stays pending at level 0 until
    // FinishFlow.
    void FormatParagraph(TParagraph* FirstPar, TLXOFormatState& State,
                         const TLXOFormatState& Parent, int32_t Level);
    // Emits the line still pending at the end of the walk.
    void FinishFlow();
    // Paddings, indents, spacing and line spacing rule of Par into Metrics.
    void PrepareParMetrics(TParagraph* Par, TLXOTextStyle* NumberStyle);

    // Completes the pending line with SpaceBelow below it and appends its
    // record to the current page; nothing when no line is pending.
    void EmitLine(int32_t SpaceBelow);

    // ---- Working values the block formatter sets and reads ----
    TLXORTFDataBlock* Block;
    TLXORTFDataCollection* Doc;
    TLXORTFEngineBasis* Engine;  // measures paragraphs; nil: nothing is laid out
    int32_t ResX = 600;
    int32_t ResY = 600;
    int32_t OnePixel = 1;
    // Stop a partial pass once the flow's page index is above ToPage (the
    // largest integer: no stop).
    int32_t ToPage = INT32_MAX;
    // Numbering is counted in complete passes only.
    bool CompletePass = true;
    // The block is laid out as header, footer or footnote text: one page.
    bool SpecialText = false;
    // Set to end the walk (special text asked for a second page).
    bool Stop = false;
    // The flow the formatter is working on (the caller's state).
    TLXOFormatState* State = nullptr;
    // Where the formatter is: the paragraph and character position.
    TParagraph* StopPar = nullptr;
    int32_t StopPos = 0;
    // Bottom of the last line, and of the last line holding characters or
    // lying in a cell (special text).
    int32_t SpecialHeight = 0;
    int32_t SpecialHeightNoTrailing = 0;
    // Bookmark names met in this pass with their page index.
    std::vector<std::pair<std::string, int32_t>> Bookmarks;
    // A walk raises "Problem in Text" after this many passes plus the number
    // of paragraphs of the flow; tests lower it.
    int64_t LoopPassLimit = 1000000;

    // ---- The pending line ----
    bool LinePending = false;
    TLXOPageLine Line;
    TLXOParMetrics Metrics;
    // The paragraph being laid out, and the number of paragraphs the current
    // walk has laid out.
    TParagraph* CurPar = nullptr;

  protected:
    // The current page and area of the flow (nil when the page is missing).
    TLXOVirtPage* CurrentPage();
    TLXOPageArea* CurrentArea();
    // Top of the current area plus its usable height.
    int32_t AreaBottom();

  private:
    struct TLineWork;
    void NumberParagraph(TParagraph* Par, TLXOTextStyle*& NumberStyle);
    void FormatEmptyParagraph(TParagraph* Par);
    void PlaceFloatingObjects(TParagraph* Par);
    void BreakParagraph(TParagraph* Par);
    void ApplySpacingAtStart(TParagraph* Par);
    void StartLine(TParagraph* Par, TLineWork& W, int32_t LineIndex, int32_t StartPos);
    bool FitLine(TParagraph* Par, TLineWork& W, int32_t Height, bool FirstLine);
    void HandleTab(TParagraph* Par, TLineWork& W, int32_t p);
    void AutoDecimalAlign(TParagraph* Par, TLineWork& W);
    void AlignLine(TParagraph* Par, TLineWork& W, int32_t Alignment, int32_t EndPos);
    int32_t HyphenWidth(TParagraph* Par, int32_t p) const;

    // Numbering counters of the pass.
    int32_t FSimpleCounter = 0;
    int32_t FLevelCounters[10] = {};
    int32_t FLastLevel = 0;
    TLXOTextStyle* FLastNumberStyle = nullptr;
    int32_t FLastNumberMode = 0;
    TLXOTextStyle* FLastSimpleStyle = nullptr;
    int32_t FLastSimpleMode = 0;
    bool FOutlineActive = false;
    // Extra height of the pending line: the previous paragraph's SpaceAfter.
    int32_t FExtraHeight = 0;
    // The pending line's space above and its measured content.
    int32_t FSpaceAbove = 0;
    int32_t FLineHeight = 0;
    int32_t FLineAscent = 0;
    int32_t FLineDescent = 0;
    int32_t FLineRight = 0;
    int32_t FLinePage = 0;
    // Remaining room of a row with an exact or maximum height.
    int32_t FRowRoom = 0;
};

}  // namespace richtext
