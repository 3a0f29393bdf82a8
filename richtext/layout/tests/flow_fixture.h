// The paragraph formatter as the flow tests drive it: the body of a painting
// engine's own document on the fixed-metric backend at 600 dots per inch,
// laid out into pages of a size the test chooses, with a compact dump of the
// line records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "richtext/layout/flow.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/tests/paint_engine.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext::testing {

// 12 points: 100 units high at 600 dots per inch, ascent 80; blanks and
// narrow characters 30 wide, digits and small letters 50, capitals 60.
constexpr int32_t k12pt = 1200;

// Pages of one size: text areas of the given width and height in device
// units (the margins are 1440 twips, 600 units), made as the flow asks for
// them. A new page is the next page at y 0; the line pending at the end of
// a page is emitted there with the page-end mark.
class TTestFlow : public TLXOFlowFormatter {
  public:
    TTestFlow(TLXORTFDataBlock* block, TLXORTFEngineBasis* engine, int32_t width, int32_t height)
        : TLXOFlowFormatter(block, engine), FWidth(width), FHeight(height) {}

    TLXOVirtPage* GetPage(int32_t index) override {
        while (index >= 0 && index < kMaxPages && Pages.size() <= static_cast<size_t>(index)) {
            auto page = std::make_unique<TLXOVirtPage>(Block);
            const int32_t w = FWidth * 1440 / 600 + 2880;
            const int32_t h = FHeight * 1440 / 600 + 2880;
            page->SetupPage(static_cast<int32_t>(Pages.size()) + 1, 600, 600, w, h, 1440, 1440,
                            1440, 1440);
            Pages.push_back(std::move(page));
        }
        return index >= 0 && static_cast<size_t>(index) < Pages.size()
                   ? Pages[static_cast<size_t>(index)].get()
                   : nullptr;
    }
    int32_t PagesMade() const override { return static_cast<int32_t>(Pages.size()); }
    bool NewColumnOrPage(bool TryBelow) override {
        (void)TryBelow;
        ++Moves;
        if (!Stuck) NewPage();
        return true;
    }
    void NewPage() override {
        if (LinePending) {
            Line.Flags |= kLinePageEnd;
            EmitLine(PendingSpaceBelow);
        } else if (State->LastLinePage == State->Page) {
            if (TLXOPageLine* last = GetPage(State->Page)->LineAt(State->LastLineIndex))
                last->Flags |= kLinePageEnd;
        }
        if (State->Page + 1 >= kMaxPages) {
            Stop = true;
            return;
        }
        ++State->Page;
        State->Y = 0;
        State->Area = 0;
        State->AtPageTop = 1;
    }

    // Lays out the flow from First with the given flow width (the area's
    // when 0).
    void Run(TParagraph* first, int32_t flowWidth = 0) {
        Flow = TLXOFormatState();
        Flow.Par = first;
        Flow.Width = flowWidth > 0 ? flowWidth : GetPage(0)->Area(0)->Width;
        FormatParagraph(first, Flow, Flow, 0);
        FinishFlow(Flow);
    }

    static constexpr int32_t kMaxPages = 200;
    std::vector<std::unique_ptr<TLXOVirtPage>> Pages;
    TLXOFormatState Flow;
    int32_t Moves = 0;
    // NewColumnOrPage leaves the flow where it is.
    bool Stuck = false;

  private:
    int32_t FWidth;
    int32_t FHeight;
};

// The body of a painting engine's document, built paragraph by paragraph in
// 12-point text.
struct TFlowFixture : TPaintFixture {
    TFlowFixture() { word = Word(Entry({{AttrCode::CharFontSize, k12pt}})); }
    // The first call fills the first paragraph, later ones append.
    TParagraph* Add(const std::u16string& text) {
        TParagraph* p = added == 0 ? par : body->AppendParagraph(nullptr, nullptr);
        ++added;
        p->SetText(text, word);
        p->SetParEndWord(word);
        p->State().Include(kParChanged);
        return p;
    }
    TParagraph* AddSized(const std::u16string& text, int32_t size) {
        TParagraph* p = Add(text);
        p->SetText(text, Word(Entry({{AttrCode::CharFontSize, size}})));
        p->SetParEndWord(Word(Entry({{AttrCode::CharFontSize, size}})));
        return p;
    }
    // An object character at Pos of Par, Width by Height twips.
    TLXOTextObj* Object(TParagraph* p, int32_t pos, TLXOTextObjType type, int32_t width,
                        int32_t height) {
        TLXOTextObj* obj = p->InsertNewObject(pos, type, word, false, false);
        obj->Width = width;
        obj->Height = height;
        p->State().Include(kParChanged);
        return obj;
    }
    std::unique_ptr<TTestFlow> Flow(int32_t width, int32_t height) {
        return std::make_unique<TTestFlow>(body, &engine, width, height);
    }
    // Pages whose text area is Width by Height units at (600, 600): margins
    // of 1440 twips.
    void SetArea(int32_t width, int32_t height) {
        TTextHeader* h = doc->Header();
        h->SetLeftMargin(1440);
        h->SetRightMargin(1440);
        h->SetTopMargin(1440);
        h->SetBottomMargin(1440);
        h->SetPageWidth(width * 1440 / 600 + 2880);
        h->SetPageHeight(height * 1440 / 600 + 2880);
    }
    // Lays the body out through the block's formatter on such pages.
    void Format(int32_t width, int32_t height) {
        SetArea(width, height);
        body->FormatPages(0, -1);
    }
    int32_t PageCount() { return body->Pages ? body->Pages->Count() : 0; }
    TLXOVirtPage* Page(int32_t i) { return body->Pages ? body->Pages->GetPage(i) : nullptr; }

    uint32_t word = 0;
    int32_t added = 0;
};

// Start and length of every line of a paragraph: "0+4 4+3".
inline std::string LineSplit(const TParagraph* p) {
    std::string out;
    for (const TLXOParLine& l : p->Lines()) {
        if (!out.empty()) out += ' ';
        out += std::to_string(l.StartPos) + "+" + std::to_string(l.CharCount);
    }
    return out;
}

// The advances of a paragraph's characters: "0 50 50".
inline std::string Advances(TParagraph* p) {
    std::string out;
    for (int32_t i = 0; i < p->Count(); ++i) {
        if (i) out += ' ';
        out += std::to_string(p->Metrics()[static_cast<size_t>(i)].Advance);
    }
    return out;
}

// The line records of a page: "y:height/baseline@x+offset" with the flags
// in hexadecimal after "#" when set.
inline std::string Records(TLXOVirtPage* page) {
    std::string out;
    for (int32_t i = 0; i < page->LineCount(); ++i) {
        const TLXOPageLine* l = page->LineAt(i);
        if (i) out += ' ';
        out += std::to_string(l->Y) + ":" + std::to_string(l->Height) + "/" +
               std::to_string(l->Baseline) + "@" + std::to_string(l->X) + "+" +
               std::to_string(l->TextOffset);
        if (l->Flags) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "#%x", l->Flags);
            out += buf;
        }
    }
    return out;
}

}  // namespace richtext::testing
