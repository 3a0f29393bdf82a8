// Paragraph flow: the state of one text flow and the paragraph formatter that
// walks the paragraphs of a flow, sets each one up, cuts it into lines, gives
// tabs their widths and aligns the finished lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
class TLXOTableLayout;
struct TLXOPageArea;
class TParagraph;

// Flow flag bits of TLXOFormatState::Flags.
constexpr uint8_t kFlowHeaderRows = 1;    // the flow's table has header rows
constexpr uint8_t kFlowFooterRows = 2;    // the flow's table has footer rows
constexpr uint8_t kFlowKeepTogether = 4;  // keep the flow together
constexpr uint8_t kFlowAbort = 8;         // abort and restart the enclosing row
constexpr uint8_t kFlowNewPage = 16;      // the flow moved to a new page
constexpr uint8_t kFlowSinglePar = 32;    // lay out only the first paragraph and its children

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
// from it and answers GetPage, NewColumnOrPage and NewPage with the block's
// pages; the formatter walks the paragraphs and writes their lines into the
// pages.
//
// Ownership: owns the pass's table layout (Tables); the block, its pages,
// the document, the engine and the paragraphs are only referred to.
// Threading: one formatter serves one pass of one block at a time, on the
// user-interface thread.
// Failures: raises platform::Exception "Problem in Text" when a walk stops
// advancing (see LoopPassLimit) and "Internal error in reformat
// routine.\rPlease save your text!" when a tiny object fits on no page; the
// pages written so far stay.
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
    // The number of pages made so far (GetPage of a lower index makes none).
    virtual int32_t PagesMade() const = 0;
    // Moves the flow on: below the current line when TryBelow is false and
    // there is room (false), else to the next area or page (true).
    virtual bool NewColumnOrPage(bool TryBelow) = 0;
    // Ends the current page (emitting the pending line) and continues the
    // flow on the next one.
    virtual void NewPage() = 0;
    // The y (relative to the area's top) below the repeated table rows that
    // head the page; 0 when none do. A line that does not fit there fits on
    // no later page either.
    virtual int32_t RepeatedRowsBottom(int32_t /*Page*/) { return 0; }

    // ---- The walk ----
    // Lays out FirstPar and its following siblings into State's pages until
    // the flow ends, the partial pass reaches ToPage, or Stop is set. Parent
    // is the enclosing flow (the flow itself at level 0); Level 0 is the
    // block's flow. The last line stays pending at level 0 until
    // FinishFlow.
    void FormatParagraph(TParagraph* FirstPar, TLXOFormatState& State,
                         const TLXOFormatState& Parent, int32_t Level);
    // Emits the line still pending at the end of the walk of State.
    void FinishFlow(TLXOFormatState& State);
    // Paddings, indents, spacing and line spacing rule of Par into Metrics.
    void PrepareParMetrics(TParagraph* Par, TLXOTextStyle* NumberStyle);

    // Completes the pending line with SpaceBelow below it and appends its
    // record to the current page; nothing when no line is pending.
    void EmitLine(int32_t SpaceBelow);

    // ---- Page breaks, sections and keep rules (pagebreaks.cpp) ----
    // True when Par asks for a page break before it: its kParPageBreak, its
    // named style's kParFlagBreakBefore, or its previous sibling's
    // kParFlagBreakAfter; the first row of a table without its
    // own answer takes the table's. Never while special text is laid out.
    // For a paragraph outside tables the break is also made: the pass's
    // start paragraph only marks its page; any other moves the flow to a
    // new page (the next label on a label sheet) that begins with it.
    bool PageBreakBefore(TParagraph* Par);
    // Section start of Par (state bit 1 with a section id): activates the
    // section, restarts page numbering or outline numbering as its page
    // set-up asks, records where the section starts; state bit 2 makes the
    // current page the page-number origin. InRepeat: Par belongs to rows
    // repeated on a page.
    void ApplySectionStart(TParagraph* Par, bool InRepeat);
    // The keep-with-next look-ahead of lxofNewKeepNSupport over the heights
    // of the first pass (KeepNHeights): at the first paragraph of a chain
    // that would end within a third of an inch of the area's bottom, the
    // flow moves on, once per page.
    void KeepNextCheck(TParagraph* Par, int32_t Level);
    // A report band of 300 twips (types 11 to 14) and its children below it;
    // a group ends with a closing band.
    void LayOutBand(TParagraph* Par, int32_t Level);
    // The band height of a paragraph type in twips (0 for types without a
    // band).
    static int32_t BandHeight(int32_t Type);
    // The closing band of a report group is half a band high.
    bool HalfGroupCloseBand = false;
    // Classic keep with next of a table row (off with lxofIgnoreKeepN,
    // lxofNewKeepNSupport and lxofDontIgnoreKeepNInTable): true when Row
    // keeps with next and it and what follows it (the next row, after the
    // last row the paragraph after the table) do not fit in the room left
    // of the area but would fit in a whole one.
    bool RowKeepsWithNext(TParagraph* Row);

    // The numbering counters of a pass (simple lists, outline levels 1..9
    // and the list last numbered), saved, cleared and restored around a
    // table cell that numbers its lists on its own.
    struct TNumbering {
        int32_t Simple = 0;
        int32_t Levels[10] = {};
        TLXOTextStyle* LevelStyles[10] = {};  // the style that last counted each level
        int32_t LastLevel = 0;
        TLXOTextStyle* LastNumberStyle = nullptr;
        int32_t LastNumberMode = 0;
        TLXOTextStyle* LastSimpleStyle = nullptr;
        int32_t LastSimpleMode = 0;
        bool OutlineActive = false;
    };
    const TNumbering& SaveNumbering() const { return FNumbering; }
    void RestoreNumbering(const TNumbering& Numbering) { FNumbering = Numbering; }

    // Displayed page-number and section page counters: -1 until numbering
    // restarts.
    int32_t PageCounter = -1;
    int32_t SectionPageCounter = -1;
    // The page on which keep with next was handled (-1 none).
    int32_t KeepNPage = -1;
    // A paragraph with keep with next was met (lxofNewKeepNSupport asks for
    // a second pass), or a classic keep-with-next chain summed paragraphs
    // that had no lines yet (their heights are known after this pass).
    bool KeepNMet = false;
    bool KeepNHeightsUnknown = false;
    // The text heights of the top-level paragraphs from the first pass
    // (the look-ahead's second pass only; not owned).
    const std::unordered_map<const TParagraph*, int32_t>* KeepNHeights = nullptr;
    // The paragraph at which the pass started.
    TParagraph* PassStart = nullptr;
    // The nesting level of the walk laying out the current paragraph.
    int32_t CurLevel = 0;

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
    // The last line laid out stays pending until the next paragraph starts,
    // the flow ends or the page ends: Line is its record (Y, X, Width,
    // TextOffset, LineNo, Par set), PendingSpaceBelow what EmitLine is to
    // put below it (the bottom padding after a paragraph's last line).
    bool LinePending = false;
    TLXOPageLine Line;
    int32_t PendingSpaceBelow = 0;
    // The page index from which TLXOParLine::PageIndex counts.
    int32_t PageOrigin = 0;
    // The metrics of the paragraph being laid out.
    TLXOParMetrics Metrics;
    TParagraph* CurPar = nullptr;
    // The table layout of the pass with its box lists (made with the
    // formatter; LayoutTable takes every table paragraph of a walk).
    std::unique_ptr<TLXOTableLayout> Tables;

  protected:
    // Lays the repeated header rows (up to three, not the row being laid
    // out) or the footer rows of Table out from Flow's page and y, across
    // the table's width, as targets of neither caret nor hit tests; the
    // formatter's working values of the interrupted flow are kept. Answers
    // the y below them (Flow's y when nothing was laid out).
    int32_t LayOutRepeatedRows(TParagraph* Table, bool Footer, const TLXOFormatState& Flow);
    // The innermost table the flow lies in, and its row (nil when none).
    static TParagraph* FlowTable(const TLXOFormatState& Flow);
    static TParagraph* FlowRow(const TLXOFormatState& Flow);

    // The current page and area of the flow (nil when the page is missing).
    TLXOVirtPage* CurrentPage();
    TLXOPageArea* CurrentArea();
    // Height open to the flow in the current area (0 without an area).
    int32_t AreaUsableHeight();

  private:
    // pagebreaks.cpp: the rules applied before a paragraph is set up, then
    // the paragraph with keep together, widow and orphan control.
    void ApplyBreakRules(TParagraph* Par, int32_t Level);
    void LayOutKept(TParagraph* Par, int32_t Level, bool& Restart);
    void KeepWithNext(TParagraph* Par);
    void KeepOutlineWithNext(TParagraph* Par);
    // Moves the flow on when a chain of height V does not fit the room left;
    // marks the page.
    void FitKeepChain(int64_t V);
    bool InTableFlow(const TParagraph* Par) const;
    // What the line still pending adds to the flow's y when it is emitted.
    int64_t PendingRoom() const;
    bool LabelsActive() const;

    // Working values of the line being cut (linebreak.cpp, tabs.cpp).
    struct TLineWork {
        TParagraph* Par = nullptr;
        int32_t Count = 0;
        int32_t LineIndex = 0;
        int32_t Start = 0;
        bool FirstLine = true;
        int32_t TextOffset = 0;  // text start relative to the flow's left
        int32_t LeftEdge = 0;    // the flow's left from the area's left
        int32_t X = 0;           // running x from the area's left
        int32_t Limit = 0;       // right limit from the area's left
        int32_t Height = 0;
        int32_t Ascent = 0;
        int32_t Descent = 0;
        int32_t SpaceAbove = 0;
        // The last break candidate: the character after which the line may
        // end (kinds 0 blank, 1 sign, 2 optional hyphen), the x after it and
        // the line's heights up to it.
        int32_t CandPos = -1;
        uint8_t CandKind = 0;
        int32_t CandX = 0;
        int32_t CandHeight = 0;
        int32_t CandAscent = 0;
        int32_t CandDescent = 0;
        bool AfterSign = false;
        bool TabPending = false;  // a right, centred or decimal tab waits
        int32_t TabPos = -1;      // that tab's position
        int32_t AfterTab = 0;     // first character after the line's last tab
        bool NoWrap = false;
        int32_t HyphenWidth = 0;  // hyphen at a hyphenated line end
        bool Narrowed = false;
        uint16_t HotMask = 0;
        uint16_t LineHotMask = 0;
        bool ReachedLimit = false;
    };
    // The pending line's own values for EmitLine.
    struct TPendingLine {
        int32_t ParLine = -1;
        int32_t Page = 0;
        int32_t SpaceAbove = 0;
        int32_t Height = 0;
        int32_t Ascent = 0;
        int32_t Descent = 0;
        int32_t Extra = 0;
        int32_t Right = 0;
        int32_t LineHeight = 0;
        int32_t SpaceBetween = 0;
        bool CellFirstLine = false;
        bool HoldsChars = false;
    };

    // flow.cpp
    void LayOutParagraph(TParagraph* Par, int32_t Level, bool& Restart);
    TLXOTextStyle* NumberParagraph(TParagraph* Par);
    void FormatEmptyParagraph(TParagraph* Par);
    int32_t PlaceFloatingObjects(TParagraph* Par);
    void ApplySpacingAtStart(TParagraph* Par);
    int32_t ToDeviceX(int32_t Twips) const;
    int32_t ToDeviceY(int32_t Twips) const;
    // linebreak.cpp
    bool BreakParagraph(TParagraph* Par, int32_t ImagesBefore);
    bool StartLine(TLineWork& W, int32_t ImagesBefore, bool& Restart);
    void MeasureObject(TLineWork& W, int32_t p, int32_t& Width, int32_t& Height);
    int32_t BreakPosition(TLineWork& W, int32_t p, bool& Hyphenated);
    void FinishLine(TLineWork& W, int32_t End, bool Hyphenated);
    int32_t HyphenWidthAt(TParagraph* Par, int32_t p) const;
    int32_t CharWidth(TParagraph* Par, int32_t p);
    // tabs.cpp
    void HandleTab(TLineWork& W, int32_t p);
    void AutoDecimalAlign(TLineWork& W);
    void AlignLine(TLineWork& W, int32_t Alignment, int32_t End);

    TPendingLine FPend;
    // Numbering counters of the pass.
    TNumbering FNumbering;
    bool FNumbered = false;          // the paragraph has a numbering style
    int32_t FNumberFirstIndent = 0;  // its first-line indent before the adjustment
    // Remaining room of a row with an exact or maximum height.
    int32_t FRowRoom = 0;
    // pagebreaks.cpp: the paragraph whose rules were applied (a paragraph
    // started again after its floating objects moved keeps them); the
    // keep-with-next chain looked at; the paragraph whose space
    // before a forced break dropped; the orphan break: the line start of
    // ForcedBreakPar at which a new page begins.
    TParagraph* FRulesPar = nullptr;
    std::vector<TParagraph*> FKeepChain;
    TParagraph* FDropSpacePar = nullptr;
    TParagraph* FForcedBreakPar = nullptr;
    int32_t FForcedBreakPos = -1;
};

}  // namespace richtext
