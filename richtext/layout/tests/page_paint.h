// Page painting as its tests drive it: the painting engine's own document on
// the fixed-metric backend, A4 with one-inch margins at 600 dots per inch,
// its body laid out and collected into desktop entries, and a recording
// canvas whose records read as short tokens.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/recording.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/layout/tests/paint_engine.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/textblock.h"

namespace richtext::testing {

constexpr int32_t kA4Width = 11906;
constexpr int32_t kA4Height = 16838;
constexpr int32_t kOneInch = 1440;

struct TPagePaintFixture : TPaintFixture {
    TPagePaintFixture() {
        TTextHeader* h = doc->Header();
        h->SetPageWidth(kA4Width);
        h->SetPageHeight(kA4Height);
        h->SetLeftMargin(kOneInch);
        h->SetRightMargin(kOneInch);
        h->SetTopMargin(kOneInch);
        h->SetBottomMargin(kOneInch);
        h->SetMarginHeader(720);
        h->SetMarginFooter(720);
        word = Word(Entry({{AttrCode::CharFontSize, 1200}}));
        engine.ScreenRes = 96;
    }
    // The next top-level paragraph of the body with Text.
    TParagraph* Add(const std::u16string& text) {
        TParagraph* p = used ? body->AppendPar(true) : body->GetFirstPar();
        used = true;
        p->SetText(text, word);
        return p;
    }
    // N one-line paragraphs "LineA", "LineB", ...
    void AddLines(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            const std::string s = "Line" + std::string(1, static_cast<char>('A' + i % 26));
            Add(std::u16string(s.begin(), s.end()));
        }
    }
    TLXORTFDataBlock* Special(TLXOPagePropertyKind kind, const std::u16string& text) {
        TLXORTFDataBlock* b = doc->AddBlock(kind, TLXOPagePropertyRange::lxoraOnAllPages, "");
        b->GetFirstPar()->SetText(text, word);
        return b;
    }
    // Lays the body out, shows it and collects the desktop entries.
    void Layout() {
        engine.SetDisplayedBlock(body);
        engine.ReformatAll(true, false);
        engine.CollectPages();
    }
    TLXOVirtPage* Page(int32_t i) const { return body->Pages ? body->Pages->GetPage(i) : nullptr; }

    // The print path: entry PageNo at (0, 0), sizes and resolutions from the
    // entry and the canvas.
    void Print(int32_t pageNo, TLXOPaintModes modes = {}) {
        modes.Include(TLXOPaintMode::lxopOutputToPrinter);
        modes.Include(TLXOPaintMode::lxopWhiteIsTransparent);
        engine.PaintPage(pageNo, 0, 0, 0, 0, &canvas, modes, 0, 0, -1, -1, 0, nullptr);
    }
    // Entry PageNo at 600 dots per inch, one layout unit to one pixel.
    void PaintAt600(int32_t pageNo, TLXOPaintModes modes = {}, int32_t bandTop = -1,
                    int32_t bandHeight = -1) {
        engine.PaintPage(pageNo, 0, 0, 0, 0, &canvas, modes, 600, 600, bandTop, bandHeight, 0,
                         nullptr);
    }

    // The text outputs in record order.
    std::vector<std::u16string> Texts() const {
        std::vector<std::u16string> out;
        for (const auto& r : canvas.Records())
            if (r.Kind == platform::TCanvasRecordKind::rkText) out.push_back(r.Text.Text);
        return out;
    }
    std::vector<const platform::TCanvasRecord*> Of(platform::TCanvasRecordKind kind) const {
        std::vector<const platform::TCanvasRecord*> out;
        for (const auto& r : canvas.Records())
            if (r.Kind == kind) out.push_back(&r);
        return out;
    }
    // The index of the first record after From that Match accepts; -1 when
    // none.
    template <typename F>
    int32_t Find(F match, int32_t from = 0) const {
        const auto& records = canvas.Records();
        for (size_t i = static_cast<size_t>(std::max(0, from)); i < records.size(); ++i)
            if (match(records[i])) return static_cast<int32_t>(i);
        return -1;
    }
    int32_t FindComment(uint32_t tag, int32_t from = 0) const {
        return Find(
            [tag](const platform::TCanvasRecord& r) {
                return r.Kind == platform::TCanvasRecordKind::rkComment && r.Tag == tag;
            },
            from);
    }
    int32_t FindText(const std::u16string& text, int32_t from = 0) const {
        return Find(
            [&text](const platform::TCanvasRecord& r) {
                return r.Kind == platform::TCanvasRecordKind::rkText && r.Text.Text == text;
            },
            from);
    }

    uint32_t word = 0;
    bool used = false;
    platform::TRecordingCanvas canvas{600, 600};
};

}  // namespace richtext::testing
