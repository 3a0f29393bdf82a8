// Line painting through the Qt backend at 96 dots per inch (one pixel unit
// is one pixel): underline rows, the cells of a selected run and the dots of
// a tab fill as pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "richtext/layout/tests/line_paint.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/numbering.h"

// After the test headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtapp.h"
#include "platform/graphics/qt/qtcanvas.h"

using namespace richtext;
using namespace richtext::testing;
using platform::TColor;

namespace linepaint_pixels_test {
namespace {

constexpr int32_t k12pt = 1200;  // 16 pixels at 96 dpi
constexpr int32_t kX = 4;
constexpr int32_t kY = 4;
constexpr int32_t kHeight = 20;
constexpr int32_t kBaseline = kY + kHeight * 4 / 5;

// A fixture painting into a white Qt bitmap with the layout at 96 dpi.
struct TPixelFixture : TLinePaintFixture {
    TPixelFixture(int32_t width, int32_t height) {
        platform::EnsureQtApplication();
        engine.LayoutResX = engine.LayoutResY = 96;
        engine.ScreenRes = 96;
        engine.FixedResolution = true;
        ctx.PixelUnit = 1;
        LineX = kX;
        LineY = kY;
        LineWidth = width - 2 * kX;
        LineHeight = kHeight;
        bitmap.SetSize(width, height);
        auto& c = bitmap.Canvas();
        c.Brush().Color = platform::clWhite;
        c.Brush().Style = platform::TBrushStyle::bsSolid;
        c.FillRect(platform::TRect{0, 0, width, height});
        c.SetTextAlign(platform::TTextAlign::taBaseline);
        ctx.Canvas = &c;
    }
    bool Dark(int32_t x, int32_t y) const { return (bitmap.Pixel(x, y) & 0xFFFFFF) != 0xFFFFFF; }
    // How many pixels of row Y between X0 and X1 (exclusive) are not white.
    int32_t DarkInRow(int32_t y, int32_t x0, int32_t x1) const {
        int32_t n = 0;
        for (int32_t x = x0; x < x1; ++x) n += Dark(x, y) ? 1 : 0;
        return n;
    }
    // The rows below the baseline (offsets 1..6) that carry any line, as
    // "1" / "0" marks: full rows "1", partial "p", empty "0".
    std::string RowsBelow(int32_t x0, int32_t x1) const {
        std::string out;
        for (int32_t d = 1; d <= 6; ++d) {
            const int32_t n = DarkInRow(kBaseline + d, x0, x1);
            out += n == x1 - x0 ? '1' : n == 0 ? '0' : 'p';
        }
        return out;
    }
    platform::TQtBitmap bitmap;
};

TEST(LinePixels, UnderlineKindsAsRows) {
    // The fixed measuring gives "mmmm" 4 x 13 pixels; the glyphs stay above
    // the baseline, so the rows below it are the underline's own.
    struct Case {
        int32_t kind;
        const char* rows;  // baseline + 1 .. + 6
    };
    const Case cases[] = {
        {1, "010000"},  // width u at y + width + u
        {6, "101000"},  // y + u and y + 3u
        {9, "011000"},  // width 2u along y + 2u: the rows + 1 and + 2
        {2, "p00000"},  // dotted: every other pixel at y + u
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TPixelFixture f(80, 32);
        f.Text(u"mmmm",
               Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::UnderlineMode, c.kind}}));
        f.Layout();
        f.RunLine();
        const int32_t end = kX + f.par->Metrics()[0].Width * 4;
        // Leave the ends out: pens may round there.
        const std::string rows = f.RowsBelow(kX + 2, end - 2);
        EXPECT_EQ(rows, c.rows);
        // Nothing beyond the text.
        EXPECT_EQ(f.DarkInRow(kBaseline + 2, end + 2, 80), 0);
    }
}

TEST(LinePixels, SelectedRunCellsInTheSelectionColour) {
    TPixelFixture f(80, 32);
    f.Text(u"abcd", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.Layout();
    f.ctx.NothingSelected = false;
    f.ctx.SelStart = 1;
    f.ctx.SelEnd = 3;
    f.RunLine();
    const auto& m = f.par->Metrics();
    const int32_t b = kX + m[0].Width;
    const int32_t d = b + m[1].Width + m[2].Width;
    // The top row of the line: selection colour over "bc" only.
    const TColor selection = 0xF2BFB7;
    EXPECT_EQ(f.bitmap.Pixel(b, kY) & 0xFFFFFF, selection);
    EXPECT_EQ(f.bitmap.Pixel(d - 1, kY) & 0xFFFFFF, selection);
    EXPECT_EQ(f.bitmap.Pixel(d - 1, kY + kHeight - 1) & 0xFFFFFF, selection);
    EXPECT_EQ(f.bitmap.Pixel(b - 1, kY) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(f.bitmap.Pixel(d, kY) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(f.bitmap.Pixel(b, kY + kHeight) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(LinePixels, TabFillDotsEndBeforeTheStop) {
    TPixelFixture f(200, 32);
    f.Text(u"\tx", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.par->TabAdd(1440, TTabKind::tkLeft, 0, 1);
    f.Layout();
    f.par->Metrics()[0].Width = 100;
    f.par->Metrics()[1].Advance = 100;
    f.RunLine();
    // Dots on the rows just above the baseline, inside the tab and ending
    // before its stop; none in the tab's first pixels.
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t x = kX; x < kX + 100; ++x)
        for (int32_t y = kBaseline - 4; y < kBaseline; ++y)
            if (f.Dark(x, y)) {
                if (first < 0) first = x;
                last = x;
            }
    ASSERT_GE(first, 0);
    EXPECT_LT(last, kX + 100 - 1);
    EXPECT_LT(first, kX + 20);
    // Several separate dots: dark and white alternate along the row.
    int32_t changes = 0;
    for (int32_t x = first; x < last; ++x) {
        bool any = false, anyNext = false;
        for (int32_t y = kBaseline - 4; y < kBaseline; ++y) {
            any = any || f.Dark(x, y);
            anyNext = anyNext || f.Dark(x + 1, y);
        }
        changes += any != anyNext ? 1 : 0;
    }
    EXPECT_GE(changes, 10);
}

TEST(LinePixels, SymbolFontBulletsShowInkBeforeTheText) {
    // Bullet styles as the editor's bullet command and the default styles
    // make them: one character of a symbol face, the text 360 twips (24
    // pixels) further right.
    struct Case {
        const char* font;
        char code;
    };
    const Case cases[] = {{"Wingdings", static_cast<char>(108)},
                          {"Wingdings", static_cast<char>(167)},
                          {"Symbol", static_cast<char>(183)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.font) + " " + std::to_string(static_cast<uint8_t>(c.code)));
        TPixelFixture f(120, 32);
        f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
        auto* style =
            dynamic_cast<TLXORTFNumberingStyle*>(f.props->NumberStyles()->AddStyle("", 0));
        ASSERT_NE(style, nullptr);
        style->SetStyle(TLXONumberStyle::lxo_bullet);
        style->SetTextB(std::string(1, c.code));
        style->SetIndent(360);
        style->SetFont(c.font);
        f.par->SetAttr(AttrCode::NumberStyle, style->Number());
        f.par->ListNumber = 1;
        f.Layout();
        TLXOPageLine record = f.Record();
        record.TextOffset = 24;
        f.PaintRecord(record);
        int32_t ink = 0;
        for (int32_t y = kY; y < kY + kHeight; ++y) ink += f.DarkInRow(y, kX, kX + 24);
        EXPECT_GE(ink, 8);
    }
}

}  // namespace
}  // namespace linepaint_pixels_test
