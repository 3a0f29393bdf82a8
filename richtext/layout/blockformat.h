// The block level of page layout: one formatting call of a text block, the
// pages it creates and sets up (size, margins, header and footer), and the
// moves of a text flow to the next text area or page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "richtext/layout/pageline.h"

namespace richtext {

class TLXORTFDataBlock;
class TLXORTFDataCollection;
class TLXOVirtPage;
class TLXOVirtPageList;
class TParagraph;
struct TLXOFormatState;

// The limit of the runaway guard: beyond this page index a new page that
// finds its flow without any placed line is counted, and more than 10 of
// them in a row end the pass with "Page too small [5000]".
constexpr int32_t kRunawayPageLimit = 5000;
constexpr int32_t kRunawayRepeats = 10;

// What the page formatter asks of the paragraph formatter when a flow moves
// on. The paragraph formatter keeps the line being built (the pending line)
// and the metrics of the paragraph being laid out; it implements this for
// the flow it hands to NewColumnOrPage and NewPage.
class TLXOFlowLines {
  public:
    virtual ~TLXOFlowLines() = default;
    // The line not yet appended to a page; nil when none is pending.
    virtual TLXOPageLine* PendingLine() = 0;
    // Completes and appends the pending line (nothing when none is
    // pending), with SpaceBelow added below it.
    virtual void EmitLine(int32_t SpaceBelow) = 0;
    // The paddings and spacing below the pending line's paragraph (what
    // EmitLine gets when the line is its paragraph's last).
    virtual int32_t PendingBottomSpace() = 0;
    // The height of the character the flow is working on (the paragraph's
    // end mark between characters); device units.
    virtual int32_t CurrentCharHeight() = 0;
    // The flow's x goes back to the paragraph's left indent (the first-line
    // indent included at the paragraph's first position) after a move down.
    virtual void RestartLine() = 0;
};

// One call of TLXORTFDataBlock::FormatPages: the working data that lives
// for the call, and the page moves the paragraph formatter uses. Made and
// owned by FormatPages; the paragraph formatter gets a reference. Lengths
// are device units of the block's layout resolution. Used on the
// user-interface thread.
class TLXOBlockFormatter {
  public:
    TLXOBlockFormatter(TLXORTFDataBlock* block, int32_t fromPage, int32_t toPage);

    TLXORTFDataBlock* Block() const { return FBlock; }
    TLXORTFDataCollection* Document() const { return FDocument; }
    // The layout resolution of the pass (units per inch).
    int32_t ResX() const { return FResX; }
    int32_t ResY() const { return FResY; }
    // One screen pixel in layout units: the smallest gap and hairline.
    int32_t OnePixel() const { return FOnePixel; }
    // The pass lays out header, footer or footnote text on its one page.
    bool Special() const { return FSpecial; }
    // A partial pass stops as soon as a flow's page index is above ToPage;
    // a complete pass has ToPage = the largest 32-bit integer.
    int32_t FromPage() const { return FFromPage; }
    int32_t ToPage() const { return FToPage; }
    // Set once special text would need a second page: the flow stops.
    bool Stopped() const { return FStopped; }
    void SetStopped() { FStopped = true; }
    // The page index from which TLXOParLine::PageIndex counts.
    int32_t PageNumberOrigin() const { return FPageNumberOrigin; }

    // The block's page Index (GetPage: created with the pages before it).
    TLXOVirtPage* GetPage(int32_t index) const;
    // The y (relative to the area's top, as the flow's y) below which no
    // line of the flow may reach: the usable height of the state's area.
    int32_t AreaBottom(const TLXOFormatState& state) const;

    // Moves the flow on. With TryBelow false and room below the current y
    // for a character (and the reserved bottom), the flow only moves down
    // by the character height (at least 1), the line restarts at the left
    // indent, and the answer is false. Otherwise the flow goes to the next
    // text area of its page (y 0), after the last area to a new page
    // (NewPage); the answer is true.
    bool NewColumnOrPage(TLXOFormatState& state, TLXOFlowLines& lines, bool TryBelow);
    // Ends the flow's page (the page-end mark on its last line, the pending
    // line emitted with its bottom space) and continues on the next page at
    // y 0. Special text gets no second page: the formatter stops instead.
    // Ignored while it runs already. Raises "Page too small [5000]" (after
    // setting the document's page-too-small flag) when more than 10 new
    // pages in a row beyond page index 5000 found no line placed.
    // A flow without a line on its current page (LastLinePage below Page)
    // counts as having placed none.
    void NewPage(TLXOFormatState& state, TLXOFlowLines& lines);

    // The bookmark list of this pass: a bookmark opening met on Page.
    void AddBookmark(const std::string& name, int32_t page);

  private:
    friend class TLXORTFDataBlock;
    TLXORTFDataBlock* FBlock;
    TLXORTFDataCollection* FDocument;
    int32_t FResX = 600;
    int32_t FResY = 600;
    int32_t FOnePixel = 1;
    bool FSpecial = false;
    int32_t FFromPage = 0;
    int32_t FToPage = 0;
    bool FStopped = false;
    // Displayed page-number and section page counters: -1 until a restart.
    int32_t FPageCounter = -1;
    int32_t FSectionPageCounter = -1;
    int32_t FPageNumberOrigin = 0;
    bool FInNewPage = false;
    int32_t FEmptyNewPages = 0;
};

}  // namespace richtext
