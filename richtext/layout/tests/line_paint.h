// Line painting as its tests drive it: a paragraph measured on the fixed
// backend and cut into lines by hand, a page paint context over a recording
// canvas at 600 dots per inch, and the text outputs and lines it recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/recording.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/layout/tests/paint_engine.h"
#include "richtext/model/cursor.h"

namespace richtext::testing {

// One recorded text output: its origin, text and per-character positions.
struct TTextOut {
    int32_t X = 0;
    int32_t Y = 0;
    std::u16string Text;
    std::vector<int32_t> Positions;
    platform::TColor Color = 0;
    std::string Font;
    bool Opaque = false;
};

struct TLinePaintFixture : TPaintFixture {
    static constexpr int32_t kLineX = 1000;
    static constexpr int32_t kLineY = 2000;
    static constexpr int32_t kLineWidth = 30000;

    TLinePaintFixture() {
        engine.ScreenRes = 96;  // pixel unit 6
        ctx.Engine = &engine;
        ctx.Canvas = &canvas;
        ctx.Document = doc;
        ctx.Cursor = engine.GetCursor();
        ctx.PaintModes = {TLXOPaintMode::lxopInPaintDesktop};
        ctx.PixelUnit = 6;
        engine.PaintContext = &ctx;
        canvas.SetTextAlign(platform::TTextAlign::taBaseline);
    }
    ~TLinePaintFixture() { engine.PaintContext = nullptr; }

    // Measures the paragraph and cuts it into lines starting at Starts: the
    // advances are the widths before each character, 0 at a line's start.
    void Layout(const std::vector<int32_t>& starts = {0}) {
        Measure();
        auto& metrics = par->Metrics();
        auto& lines = par->Lines();
        lines.clear();
        for (size_t i = 0; i < starts.size(); ++i) {
            const int32_t from = starts[i];
            const int32_t to = i + 1 < starts.size() ? starts[i + 1] : par->Count();
            TLXOParLine line;
            line.StartPos = from;
            line.CharCount = to - from;
            line.Height = 200;
            line.Baseline = 160;
            lines.push_back(line);
            for (int32_t p = from; p < to; ++p)
                metrics[static_cast<size_t>(p)].Advance =
                    p == from ? 0 : metrics[static_cast<size_t>(p - 1)].Width;
        }
        par->State().Exclude(kParLinesOutdated);
    }
    // The record of line LineNo, as the page paint sets it.
    TLXOPageLine Record(uint32_t lineNo = 0) {
        TLXOPageLine l;
        l.Par = par;
        l.X = static_cast<uint16_t>(LineX);
        l.Y = LineY + static_cast<int32_t>(lineNo) * LineHeight;
        l.Width = static_cast<uint16_t>(LineWidth);
        l.Height = static_cast<uint16_t>(LineHeight);
        l.Baseline = static_cast<uint16_t>(LineHeight * 4 / 5);
        l.LineNo = lineNo;
        return l;
    }
    // Paints line LineNo through the line painter.
    void PaintLine(uint32_t lineNo = 0) { PaintRecord(Record(lineNo)); }
    // Paints a record of the caller's through the line painter.
    void PaintRecord(const TLXOPageLine& record) {
        ctx.Line = record;
        engine.PaintParagraphLines(nullptr, 0, 0, 0);
    }
    // Runs the character loop alone over line LineNo.
    void RunLine(uint32_t lineNo = 0) {
        ctx.Line = Record(lineNo);
        ctx.Par = par;
        ctx.FirstPos = par->LineStartPos(static_cast<int32_t>(lineNo));
        ctx.LastPos = par->LineEndPos(static_cast<int32_t>(lineNo));
        ctx.BaselineY = ctx.Line.Y + ctx.Line.Baseline;
        ctx.TextX = LineX;
        ctx.LineRight = LineX + LineWidth;
        ctx.RightToLeft = par->HasState(kParRightToLeft);
        if (ctx.RightToLeft) {
            int32_t x = LineX;
            for (int32_t p = ctx.FirstPos; p <= ctx.LastPos; ++p) x += par->Metrics()[p].Width;
            ctx.TextX = x;
        }
        ctx.Run.PrevWord = -1;
        engine.PaintLineText();
    }

    std::vector<TTextOut> Texts() const {
        std::vector<TTextOut> out;
        for (const auto& r : canvas.Records()) {
            if (r.Kind != platform::TCanvasRecordKind::rkText) continue;
            out.push_back({r.Text.Origin.X, r.Text.Origin.Y, r.Text.Text, r.Text.Positions,
                           r.Text.Color, r.Text.Font.Name, r.Text.Opaque});
        }
        return out;
    }
    std::vector<std::u16string> TextStrings() const {
        std::vector<std::u16string> out;
        for (const TTextOut& t : Texts()) out.push_back(t.Text);
        return out;
    }
    std::vector<const platform::TCanvasRecord*> Of(platform::TCanvasRecordKind kind) const {
        std::vector<const platform::TCanvasRecord*> out;
        for (const auto& r : canvas.Records())
            if (r.Kind == kind) out.push_back(&r);
        return out;
    }

    // Where Record puts the lines (layout units).
    int32_t LineX = kLineX;
    int32_t LineY = kLineY;
    int32_t LineWidth = kLineWidth;
    int32_t LineHeight = 200;
    platform::TRecordingCanvas canvas{600, 600};
    TLXOPagePaintContext ctx;
};

}  // namespace richtext::testing
