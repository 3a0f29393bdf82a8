// The block level of page layout: one formatting pass of a text block, the
// pages it creates and sets up (size, margins, header and footer), and the
// moves of a text flow to the next text area or page.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "richtext/layout/flow.h"

namespace richtext {

class TLXORTFDataBlock;
class TLXORTFEngineBasis;
class TLXOVirtPage;
class TParagraph;

// The limit of the runaway guard: beyond this page index a new page that
// finds its flow without a line on its page is counted, and more than 10 of
// them in a row end the pass with "Page too small [5000]".
constexpr int32_t kRunawayPageLimit = 5000;
constexpr int32_t kRunawayRepeats = 10;

// One pass of TLXORTFDataBlock::FormatPages: the paragraph formatter with
// the pages of the block behind it. Lengths are device units of the pass's
// layout resolution; a flow's y is relative to its area's top.
//
// Ownership: made and owned by FormatPages for one pass; the pages it makes
// belong to the block.
// Threading: used on the user-interface thread.
// Failures: NewPage raises platform::Exception "Page too small [5000]" (see
// below); the formatter's own failures pass on.
class TLXOBlockFormatter : public TLXOFlowFormatter {
  public:
    TLXOBlockFormatter(TLXORTFDataBlock* block, TLXORTFEngineBasis* engine);

    // The block's page (GetPage of the block: made with the pages before
    // it); nil beyond what can be made.
    TLXOVirtPage* GetPage(int32_t Index) override;
    // The body's pages; the one page of a header, footer or footnote.
    int32_t PagesMade() const override;
    // With TryBelow false and room below the flow's y for the current
    // character (the end mark of the paragraph being laid out) and the
    // reserved bottom, the flow only moves down by that height (at least 1)
    // and the answer is false; the caller restarts its line at the left
    // indent. Otherwise the flow goes to the next text area of its page
    // (y 0), after the last area to a new page (NewPage); the answer is
    // true.
    bool NewColumnOrPage(bool TryBelow) override;
    // Ends the flow's page (the page-end mark on its last line there, the
    // pending line emitted with its paragraph's bottom space) and continues
    // on the next page at y 0. Special text gets no second page: the walk
    // stops instead. Ignored while it runs already. Raises "Page too small
    // [5000]" (after setting the document's page-too-small flag) when more
    // than 10 new pages in a row beyond page index 5000 found the flow
    // without a line on its page.
    void NewPage() override;
    int32_t RepeatedRowsBottom(int32_t Page) override;

  private:
    // The repeated table rows a page holds: the table, the y below its
    // header rows and the page's record count after them (a page emptied
    // by a roll-back holds them no more).
    struct TRepeatedRows {
        TParagraph* Table = nullptr;
        int32_t Below = 0;
        int32_t Records = 0;
    };
    bool HeaderRowsPlaced(int32_t page, TParagraph* table, int32_t& below);
    // The repeated rows that left the page with Records records are still
    // there (a roll-back cuts them with the records after them).
    bool RepeatedRowsStand(int32_t page, int32_t records);

    bool FInNewPage = false;
    int32_t FEmptyNewPages = 0;
    std::unordered_map<int32_t, TRepeatedRows> FHeaderRows;
    // Pages on which the repeated footer rows are placed, with the page's
    // record count after them.
    std::unordered_map<int32_t, int32_t> FFooterRows;
};

}  // namespace richtext
