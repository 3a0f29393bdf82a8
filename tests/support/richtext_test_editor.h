// A headless editor for tests of the painting engine's editing: the desktop
// control of the screen tests, driven as the editor drives the engine. Keys
// become caret moves, typed text goes to the engine's input, and the
// notification that asks for a partial layout lays the displayed block out
// again over the recorded page range.
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "richtext/layout/paintcontext.h"
#include "tests/support/richtext_desktop_control.h"

namespace richtext::testing {

class TTestEditor : public TDesktopControl {
  public:
    // --- Keys and caret moves ---

    // --- Typed input ---
    // Types Text as the editor's key-press handler hands it over (code page
    // 1252) and answers the engine's answer.
    bool Type(const std::string& text) { return Engine->InputString(text, true, 1252); }
    // The window areas the engine asked to be painted again, in order.
    std::vector<platform::TRect> Invalidated;
    // The page ranges (numbers from 1) of the partial layouts run for 1032.
    std::vector<std::pair<int32_t, int32_t>> PartialLayouts;
    // Notification 1032: the displayed block is laid out again over the
    // document's recorded page range, then the pages are collected and
    // arranged.
    void LayOutPartially() {
        TLXORTFDataCollection* doc = Document();
        TLXORTFDataBlock* block = Engine->GetDisplayedBlock();
        const int32_t first = doc->PartialReformatFirst;
        const int32_t last = doc->PartialReformatLast;
        if (!block || first < 1 || last < first) return;
        PartialLayouts.emplace_back(first, last);
        block->Reformat(first - 1, last);
        Engine->CollectPages();
        Engine->ArrangePages();
    }
    // Paints the area the engine invalidated last as the window's paint
    // handler paints an update region: every page entry across it paints,
    // clipped to the area, only the lines within it.
    void PaintInvalidated(platform::TCanvas& canvas) {
        if (Invalidated.empty()) return;
        const platform::TRect area = Invalidated.back();
        TLXORTFEnginePaint& e = *Engine;
        const int32_t resY = e.GetLayoutResY();
        const auto toLayout = [&](int32_t pixels) {
            return static_cast<int32_t>(
                std::lround(static_cast<long double>(resY) * pixels / e.ZoomFactor / e.ScreenRes));
        };
        TLXOPaintModes modes;
        modes.Include(TLXOPaintMode::lxopShowSelection);
        modes.Include(TLXOPaintMode::lxopShowHotStyles);
        modes.Include(TLXOPaintMode::lxopInPaintDesktop);
        canvas.ResetClip();
        canvas.IntersectClipRect(area);
        for (int32_t i = 0; i < e.GetPageCount(); ++i) {
            const TLXODesktopPage& entry = e.DesktopPages[static_cast<size_t>(i)];
            const platform::TRect r{entry.Left - e.HorzScrollPos(), entry.Top - e.VertScrollPos(),
                                    entry.Right - e.HorzScrollPos(),
                                    entry.Bottom - e.VertScrollPos()};
            if (r.Right <= area.Left || r.Left >= area.Right || r.Bottom <= area.Top ||
                r.Top >= area.Bottom)
                continue;
            const int32_t k = toLayout(entry.OriginY);
            const int32_t bandTop = toLayout(std::max(area.Top - r.Top, 0)) - k;
            const int32_t bandEnd = toLayout(std::min(area.Bottom, r.Bottom) - r.Top) - k;
            e.PaintPage(i, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, &canvas, modes,
                        e.ScreenRes, e.ScreenRes, bandTop, std::max(bandEnd - bandTop, 1),
                        entry.Flags, nullptr);
        }
        canvas.ResetClip();
    }
    struct TTypingHooks {
        explicit TTypingHooks(TTestEditor& editor) {
            TLXORTFEnginePaint& e = *editor.Engine;
            auto before = e.OnDataNotification;
            e.OnDataNotification = [&editor, before](TLXORTFEnginePaint* engine, int32_t& code,
                                                     platform::TObject* obj) {
                if (before) before(engine, code, obj);
                if (code == TLXORTFEnginePaint::kNotifyPartialReformat) editor.LayOutPartially();
            };
            e.OnInvalidate = [&editor](TLXORTFEnginePaint*, const platform::TRect& rect) {
                editor.Invalidated.push_back(rect);
            };
        }
    };
    TTypingHooks TypingHooks{*this};

    // --- Spell checking ---
};

}  // namespace richtext::testing
