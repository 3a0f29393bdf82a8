// The digits display as recorded drawings (lit and unlit segments, the
// decimal pixel, symbols, alignment), its repaints on a form under Qt's
// offscreen platform, and a stopwatch of three displays written as a PNG
// file to look at (/tmp/controls-stopwatch.png).
#include "controls/digits.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/recording.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"

using namespace controls;
using namespace platform;

namespace digits_test {
namespace {

constexpr TColor kActive = 0x00FF00;
constexpr TColor kPassive = 0x202020;

// What a paint drew: lines by colour as "(x1,y1)-(x2,y2)", pixels as
// "(x,y)", and the background fills.
struct TDrawn {
    std::set<std::string> Active, Passive, Pixels;
    std::vector<TRect> Fills;
};

std::string Point(TPoint p) {
    return "(" + std::to_string(p.X) + "," + std::to_string(p.Y) + ")";
}

TDrawn Paint(TglDigits& digits) {
    TRecordingCanvas canvas(96, 96);
    digits.PaintTo(canvas);
    TDrawn d;
    for (const TCanvasRecord& r : canvas.Records()) {
        switch (r.Kind) {
            case TCanvasRecordKind::rkPolyline: {
                const std::string line = Point(r.Points[0][0]) + "-" + Point(r.Points[0][1]);
                (r.Pen.Color == digits.ActiveColor() ? d.Active : d.Passive).insert(line);
                break;
            }
            case TCanvasRecordKind::rkPixel:
                EXPECT_EQ(r.Color, digits.ActiveColor());
                d.Pixels.insert(Point(r.Points[0][0]));
                break;
            case TCanvasRecordKind::rkFillRect:
                d.Fills.push_back(r.Rect);
                break;
            default:
                ADD_FAILURE() << FormatCanvasRecord(r);
        }
    }
    return d;
}

std::unique_ptr<TglDigits> Digits(double value) {
    auto d = std::make_unique<TglDigits>(nullptr);
    d->SetActiveColor(kActive);
    d->SetValue(value);
    return d;
}

// The seven segments of a cell at (X, 3) of a 10 x 21 digit with pen 1 and
// gap 1 (middle row 13), in the order of the segment bits.
std::vector<std::string> CellSegments(int32_t x) {
    const auto s = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        return Point({x1, y1}) + "-" + Point({x2, y2});
    };
    return {s(x + 1, 3, x + 10, 3),   s(x + 1, 13, x + 10, 13), s(x + 1, 24, x + 10, 24),
            s(x, 4, x, 13),           s(x + 10, 4, x + 10, 13), s(x, 23, x, 14),
            s(x + 10, 23, x + 10, 14)};
}

std::set<std::string> Pick(const std::vector<std::string>& all, std::initializer_list<int> bits) {
    std::set<std::string> out;
    for (int b : bits) out.insert(all[b]);
    return out;
}

TEST(DigitsPaint, SevenWithTwoDigitsShowsAZeroAndASeven) {
    auto d = Digits(7);
    d->SetDigitCount(2);
    const TDrawn drawn = Paint(*d);
    // "07": 2 x 13 + 3 = 29 wide, centred in 160: first cell at 3 + 65.
    const auto zero = CellSegments(68), seven = CellSegments(81);
    std::set<std::string> active = Pick(zero, {0, 2, 3, 4, 5, 6});
    for (const std::string& s : Pick(seven, {0, 4, 6})) active.insert(s);
    std::set<std::string> passive = Pick(zero, {1});
    for (const std::string& s : Pick(seven, {1, 2, 3, 5})) passive.insert(s);
    EXPECT_EQ(drawn.Active, active);
    EXPECT_EQ(drawn.Passive, passive);
    EXPECT_TRUE(drawn.Pixels.empty());
    ASSERT_EQ(drawn.Fills.size(), 1u);
    EXPECT_EQ(drawn.Fills[0], (TRect{0, 0, 160, 28}));
}

TEST(DigitsPaint, DecimalPointIsOnePixelInOneInterspace) {
    auto d = Digits(1.5);
    const TDrawn drawn = Paint(*d);
    // "1.5": 13 + 3 + 13 + 3 = 32 wide; the 1 at 67, the point at 80, the 5 at 83.
    EXPECT_EQ(drawn.Pixels, (std::set<std::string>{"(80,24)"}));
    EXPECT_EQ(drawn.Active.count(CellSegments(83)[0]), 1u);  // the 5's top
    EXPECT_EQ(drawn.Active.count(CellSegments(67)[4]), 1u);  // the 1's upper right
}

TEST(DigitsPaint, NegativeValueDrawsNothingFromTheMinusSignOn) {
    auto d = Digits(-42);
    const TDrawn drawn = Paint(*d);
    EXPECT_TRUE(drawn.Active.empty());
    EXPECT_TRUE(drawn.Passive.empty());
    EXPECT_EQ(drawn.Fills.size(), 1u);
}

TEST(DigitsPaint, AlignmentsPlaceTheFirstCell) {
    struct Case {
        TAlignment alignment;
        int32_t x;
    };
    // "8": 13 + 3 = 16 wide.
    for (const Case& c : {Case{TAlignment::taLeftJustify, 3}, Case{TAlignment::taCenter, 75},
                          Case{TAlignment::taRightJustify, 147}}) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        auto d = Digits(8);
        d->SetAlignment(c.alignment);
        const auto cell = CellSegments(c.x);
        EXPECT_EQ(Paint(*d).Active, std::set<std::string>(cell.begin(), cell.end()));
    }
}

TEST(DigitsPaint, PositionsPadWithBlanksThatLightNothing) {
    auto d = Digits(8);
    d->SetPositions(3);
    d->SetAlignment(TAlignment::taLeftJustify);
    const TDrawn drawn = Paint(*d);
    // Two blank cells of unlit segments, then the 8 at 3 + 26.
    const auto cell = CellSegments(29);
    EXPECT_EQ(drawn.Active, std::set<std::string>(cell.begin(), cell.end()));
    EXPECT_EQ(drawn.Passive.size(), 14u);
    EXPECT_EQ(drawn.Passive.count(CellSegments(3)[0]), 1u);
}

TEST(DigitsPaint, ColonAndSlashStandBeforeTheirPosition) {
    {
        auto d = Digits(1234);
        d->SetSpecialSymbol(TSpSymbol::_colon_);
        d->SetInsertSpSymbolAt(3);
        // 4 x 13 + 4 x 3 = 64 wide from 3 + 48: cells at 51 and 64, the
        // colon at 64 + 3, the next cells at 86 and 99.
        const TDrawn drawn = Paint(*d);
        EXPECT_EQ(drawn.Pixels, (std::set<std::string>{"(80,10)", "(80,17)"}));
        EXPECT_EQ(drawn.Active.count(CellSegments(86)[0]), 1u);  // the 3's top
        EXPECT_EQ(drawn.Active.count(CellSegments(99)[4]), 1u);  // the 4's upper right
    }
    {
        auto d = Digits(1234);
        d->SetSpecialSymbol(TSpSymbol::_slash_);
        d->SetInsertSpSymbolAt(3);
        // 52 + 6 + 10 = 68 wide from 3 + 46: the slash in the cell at 75.
        const TDrawn drawn = Paint(*d);
        EXPECT_EQ(drawn.Active.count("(85,4)-(75,24)"), 1u);
        EXPECT_EQ(drawn.Active.count(CellSegments(88)[0]), 1u);
        d->SetSpecialSymbol(TSpSymbol::_backslash_);
        EXPECT_EQ(Paint(*d).Active.count("(75,4)-(85,24)"), 1u);
        d->SetSpecialSymbol(TSpSymbol::_none_);
        EXPECT_EQ(d->InsertSpSymbolAt(), -1);
    }
}

TEST(DigitsPaint, GradientLeavesUnlitSegmentsAndTheBackgroundOut) {
    auto d = Digits(1);
    d->Gradient().SetActive(true);
    d->Gradient().SetSteps(2);
    d->SetInteriorOffset(2);
    const TDrawn drawn = Paint(*d);
    EXPECT_TRUE(drawn.Passive.empty());
    // Two gradient bands inside the offset, no background fill.
    EXPECT_EQ(drawn.Fills, (std::vector<TRect>{{2, 2, 158, 14}, {2, 14, 158, 26}}));
}

TEST(DigitsPaint, BevelDrawsAroundAndNarrowsTheDrawingArea) {
    auto d = Digits(1);
    d->Bevel().SetOuter(TglBevelCut::bvLowered);
    d->SetAlignment(TAlignment::taLeftJustify);
    const TDrawn drawn = Paint(*d);
    ASSERT_EQ(drawn.Fills.size(), 1u);
    EXPECT_EQ(drawn.Fills[0], (TRect{1, 1, 159, 27}));
    EXPECT_EQ(drawn.Passive.count("(0,0)-(0,27)"), 1u);  // the bevel's left line
}

// ---- on a form ----

class DigitsOnForm : public ::testing::Test {
  protected:
    void SetUp() override {
        TUiDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(40, 40, 300, 200);
        Form->SetColor(clBtnFace);
    }
    void TearDown() override {
        Form.reset();
        Application().ProcessMessages();
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) Application().ProcessMessages();
    }
    std::unique_ptr<TBitmap> Grab() {
        Settle();
        auto grab = GraphicsBackend().CreateBitmap();
        Form->GrabWindow(*grab);
        return grab;
    }
    std::unique_ptr<TForm> Form;
};

TEST_F(DigitsOnForm, ColourChangeRepaintsWithoutErasingPositionsErase) {
    auto* d = new TglDigits(Form.get());
    d->SetParent(Form.get());
    d->SetBounds(10, 10, 160, 28);
    d->SetValue(8);
    d->SetAlignment(TAlignment::taLeftJustify);
    TUiDriver::ShowActive(*Form);
    Settle();
    auto before = Grab();
    EXPECT_EQ(before->Pixel(10 + 150, 10 + 5) & 0xFFFFFF, 0u);       // the background
    EXPECT_EQ(before->Pixel(10 + 4, 10 + 3) & 0xFFFFFF, 0xFFFFFFu);  // the 8's top
    // A mark in the background, then a new active colour: the mark stays.
    Form->Handle().Canvas().SetPixel(10 + 150, 10 + 5, clRed);
    d->SetActiveColor(clYellow);
    auto recoloured = Grab();
    EXPECT_EQ(recoloured->Pixel(10 + 150, 10 + 5) & 0xFFFFFF, clRed);
    EXPECT_EQ(recoloured->Pixel(10 + 4, 10 + 3) & 0xFFFFFF, clYellow);
    // New positions: erased and drawn again, the 8 now in the third cell.
    d->SetPositions(3);
    auto erased = Grab();
    EXPECT_EQ(erased->Pixel(10 + 150, 10 + 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(erased->Pixel(10 + 4, 10 + 3) & 0xFFFFFF, 0x202020u);
    EXPECT_EQ(erased->Pixel(10 + 30, 10 + 3) & 0xFFFFFF, clYellow);
}

TEST_F(DigitsOnForm, StopwatchOfThreeDisplaysAsANewUserSeesIt) {
    // Hours, minutes and seconds: three displays 20 x 14 with digits 5 x 11.
    Form->SetBounds(40, 40, 90, 34);
    Form->SetColor(clBtnFace);
    const double values[] = {1, 23, 45};
    for (int i = 0; i < 3; ++i) {
        auto* d = new TglDigits(Form.get());
        d->SetParent(Form.get());
        d->SetBounds(8 + i * 26, 10, 20, 14);
        d->DigitSize().SetX(5);
        d->DigitSize().SetY(11);
        d->SetDigitCount(2);
        d->SetActiveColor(0x40FF40);
        d->SetPassiveColor(0x204020);
        d->Gradient().SetActive(i == 2);
        d->Gradient().SetFromColor(0x202020);
        d->Gradient().SetToColor(0x606060);
        d->SetValue(values[i]);
    }
    TUiDriver::ShowActive(*Form);
    auto grab = Grab();
    // Each display shows its two digits in the active colour.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        int lit = 0;
        for (int32_t y = 10; y < 24; ++y)
            for (int32_t x = 8 + i * 26; x < 28 + i * 26; ++x)
                lit += (grab->Pixel(x, y) & 0xFFFFFF) == 0x40FF40u;
        EXPECT_GT(lit, 10);
    }
    EXPECT_TRUE(TUiDriver::SaveGrab(*Form, "/tmp/controls-stopwatch.png"));
}

}  // namespace
}  // namespace digits_test
