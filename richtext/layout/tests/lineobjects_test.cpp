// Objects and fields in text lines: field texts spread over their object's
// width, page numbers that keep their drawn width, dash objects drawn as
// lines, tag and merge-field boxes, horizontal lines, and inline pictures
// placed on the page for the object layer, as recorded traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "richtext/layout/pages.h"
#include "richtext/layout/tests/line_paint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/document.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textobj.h"

using namespace richtext;
using namespace richtext::testing;
using platform::TCanvasRecord;
using platform::TCanvasRecordKind;
using platform::TPoint;
using platform::TRect;

namespace lineobjects_test {
using T = TLXOTextObjType;
using OM = TLXOTextObjMode;

namespace {

// A font size in hundredths of a point, as CharFontSize takes it here: 1200 for 12 points.
constexpr int32_t k12pt = 1200;
constexpr int32_t kBaseline = TLinePaintFixture::kLineY + 160;

// Adds a page at 600 dots per inch to the line fixture, because page number fields read their
// number from it and inline pictures are entered into it. The tests put one object between two
// letters, give its cell a width by hand, paint the line and search the recorded output. At this
// resolution 1440 twips are 600 units.
struct TLineObjectsFixture : TLinePaintFixture {
    TLineObjectsFixture() {
        page.ResX = page.ResY = 600;
        ctx.Page = &page;
    }
    // "A", the object, "B"; the object's cell Width units wide.
    TLXOTextObj* Field(T kind, int32_t width, bool opening = false, bool closing = false) {
        // The inserted object takes index 1 and moves "B" to index 2, so the tests reach the three
        // cells as At(0), At(1) and At(2).
        Text(u"AB", Entry({{AttrCode::CharFontSize, k12pt}}));
        // The object shares the character word of "A" and so its font. The last two arguments mark
        // a closing object and one that belongs to a pair, so an opening tag passes false and
        // true, a closing one true and true.
        TLXOTextObj* obj =
            par->InsertNewObject(1, kind, par->WordAt(0), closing, opening || closing);
        // Layout() measures the paragraph and rewrites the advances, so the hand-set cell has to
        // come after it or the advance of "B" would be lost.
        Layout();
        SetCell(1, width);
        return obj;
    }
    // The cell of the object at P: its width, and the next character's
    // advance.
    void SetCell(int32_t p, int32_t width) {
        // An advance is the width of the character before it, so a cell's width and the next
        // character's advance must change together. Otherwise the following text would not start
        // at the cell's right edge. The last character has no follower to update.
        At(p).Width = width;
        if (p + 1 < par->Count()) At(p + 1).Advance = width;
    }
    // X of the object character on the line.
    int32_t ObjectX() { return LineX + At(0).Width; }
    // The text record that holds Text, none when none.
    std::optional<TTextOut> TextOf(const std::u16string& text) const {
        // Finds the first record whose whole text matches. A text that was split over several
        // outputs isn't found, and after two paints the older record wins unless the canvas
        // records were cleared between them.
        for (const TTextOut& t : Texts())
            if (t.Text == text) return t;
        return std::nullopt;
    }
    static std::vector<int32_t> Advances(const TTextOut& t) {
        // Positions holds one entry more than the text has characters, the last being the right
        // end, so neighbouring differences give one advance per character. An empty list gives no
        // advances.
        std::vector<int32_t> out;
        for (size_t i = 0; i + 1 < t.Positions.size(); ++i)
            out.push_back(t.Positions[i + 1] - t.Positions[i]);
        return out;
    }

    // Handed to the paint context by address, so it must live as long as the fixture paints.
    TLXOVirtPage page{nullptr};
};

// The difference between cell and text width is divided evenly over the characters, and the units
// left over go one each to the first ones. For three characters 32 is 3 * 10 + 2, giving 11, 11,
// 10. A cell narrower than its text works the same way with negative shares: -31 gives -11, -10,
// -10.
TEST(LineObjects, AFieldTextIsSpreadOverItsObjectsWidth) {
    struct Case {
        int32_t extra;  // object width minus text width
        std::vector<int32_t> added;
    };
    const Case cases[] = {
        {0, {0, 0, 0}},     {30, {10, 10, 10}},     {31, {11, 10, 10}},
        {32, {11, 11, 10}}, {-31, {-11, -10, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        TLineObjectsFixture f;
        TLXOTextObj* obj = f.Field(T::lxoobjTextObject, 0);
        obj->Name = "CALC";
        obj->Params = "abc";
        // A first paint leaves the field's font (the text's) on the canvas:
        // its characters are measured in it.
        f.PaintLine();
        std::vector<int32_t> widths;
        int32_t total = 0;
        // Measured one character at a time, because the expected advances are these widths plus
        // each character's share of the extra.
        for (char16_t ch : std::u16string(u"abc")) {
            widths.push_back(f.engine.MeasureWideText(f.canvas, std::u16string(1, ch)));
            total += widths.back();
        }
        ASSERT_GT(total, 0);
        // Without this TextOf would return the "abc" of the first paint, which was made with a
        // cell of width 0.
        f.canvas.ClearRecords();
        f.SetCell(1, total + c.extra);
        f.PaintLine();
        const std::optional<TTextOut> t = f.TextOf(u"abc");
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->X, f.ObjectX());
        std::vector<int32_t> want;
        for (size_t i = 0; i < 3; ++i) want.push_back(widths[i] + c.added[i]);
        EXPECT_EQ(TLineObjectsFixture::Advances(*t), want);
        // "B" follows the object's cell.
        const std::optional<TTextOut> b = f.TextOf(u"B");
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(b->X, f.ObjectX() + total + c.extra);
    }
}

// With one character there is nothing to spread: the cell is 500 wide, yet the advance stays the
// measured width of "x". The character comes from CParam as a code, not from Params.
TEST(LineObjects, ASingleCharacterFieldKeepsItsMeasuredWidth) {
    TLineObjectsFixture f;
    TLXOTextObj* obj = f.Field(T::lxoobjTextObject, 500);
    obj->Name = "UNICODEC";
    obj->CParam = 'x';
    f.PaintLine();
    const std::optional<TTextOut> t = f.TextOf(u"x");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(TLineObjectsFixture::Advances(*t),
              std::vector<int32_t>{f.engine.MeasureWideText(f.canvas, u"x")});
}

// Painting a page number changes the paragraph's metrics. The text is spread over the laid-out
// cell of 800, then its measured width is written back to the cell and to the advance of the next
// character, so both must be read after the paint.
TEST(LineObjects, APageNumberFieldKeepsItsDrawnWidthForHitTests) {
    TLineObjectsFixture f;
    f.page.PageNo = 12;
    TLXOTextObj* obj = f.Field(T::lxoobjTextObject, 0);
    obj->Name = "PAGE";
    f.SetCell(1, 2 * 400);  // laid out two wide characters wide
    f.PaintLine();
    const std::optional<TTextOut> t = f.TextOf(u"12");
    ASSERT_TRUE(t.has_value());
    const int32_t drawn = t->Positions.back() - t->Positions.front();
    EXPECT_EQ(drawn, 800);  // spread over the cell this time
    const int32_t written = f.At(1).Width;
    EXPECT_EQ(written, f.engine.MeasureWideText(f.canvas, u"12"));
    EXPECT_LT(written, 800);
    EXPECT_EQ(f.At(2).Advance, written);
    // Other fields keep the cell they were laid out with.
    TLineObjectsFixture g;
    TLXOTextObj* calc = g.Field(T::lxoobjTextObject, 800);
    calc->Name = "CALC";
    calc->Params = "12";
    g.PaintLine();
    EXPECT_EQ(g.At(1).Width, 800);
}

// The codes 2014 and 2013 are decimal numbers and select a drawn line, whereas 0x2014 is 8212 and
// an ordinary character. The line's length is the width of "m" or "n" in the field's font and
// doesn't depend on the cell of 300.
TEST(LineObjects, DashCodesAreLinesAndDashCharactersText) {
    struct Case {
        const char* name;
        int32_t code;
        bool line;
        const char16_t* wideAs;
    };
    const Case cases[] = {
        {"code 2014: a line as wide as m", 2014, true, u"m"},
        {"code 2013: a line as wide as n", 2013, true, u"n"},
        {"U+2014 is drawn as text", 0x2014, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLineObjectsFixture f;
        TLXOTextObj* obj = f.Field(T::lxoobjTextObject, 300);
        obj->Name = "UNICODEC";
        obj->CParam = c.code;
        f.PaintLine();
        // For the decimal codes this is the character with that number, U+07DE for 2014. It must
        // not appear as text when the line is drawn in its place.
        const std::u16string dash(1, static_cast<char16_t>(c.code));
        const std::optional<TTextOut> t = f.TextOf(dash);
        const auto lines = f.Of(TCanvasRecordKind::rkPolyline);
        if (!c.line) {
            EXPECT_TRUE(t.has_value());
            EXPECT_TRUE(lines.empty());
            continue;
        }
        EXPECT_FALSE(t.has_value());
        ASSERT_EQ(lines.size(), 1u);
        // Measured in the field's font, which the canvas still holds.
        const int32_t w = f.engine.MeasureWideText(f.canvas, c.wideAs);
        // The line lies a third of the text height above the baseline.
        const int32_t y = kBaseline - f.canvas.TextHeight(u"a") / 3;
        EXPECT_EQ(lines[0]->Points[0],
                  (std::vector<TPoint>{{f.ObjectX(), y}, {f.ObjectX() + w, y}}));
        EXPECT_EQ(lines[0]->Pen.Width, 1);
    }
}

// The limit is the number of characters kept before the ellipsis: 4 turns "section" into "sect"
// and an ellipsis. A limit of 0 cuts nothing, and neither does 20, as the name has only 7
// characters. The box is as wide as the object's cell, 1200, whatever the length of the name.
TEST(LineObjects, TagBoxesCutLongNamesWithAnEllipsis) {
    struct Case {
        const char* name;
        int32_t limit;
        bool opening, closing;
        std::u16string shown;
    };
    const Case cases[] = {
        {"cut at four", 4, false, false, u"sect\u2026"},
        {"no limit", 0, false, false, u"section"},
        {"limit not reached", 20, true, false, u"section"},
        {"closing tag", 3, false, true, u"sec\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLineObjectsFixture f;
        // Code objects get their box only with this option on; the next test paints one without
        // it.
        f.doc->FormatOptionsEx2.Include(TLXOFormatOptionEx2::lxofCodeObjectAsXMLTags);
        f.engine.TagLengthLimit = c.limit;
        TLXOTextObj* obj = f.Field(T::lxoobjCode, 1200, c.opening, c.closing);
        obj->Name = "section";
        f.PaintLine();
        const std::optional<TTextOut> t = f.TextOf(c.shown);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->Color, 0u);
        const auto polygons = f.Of(TCanvasRecordKind::rkPolygon);
        ASSERT_EQ(polygons.size(), 1u);
        const std::vector<TPoint>& outline = polygons[0]->Points[0];
        ASSERT_EQ(outline.size(), 8u);
        const int32_t left = f.ObjectX(), right = left + 1200;
        // The box's top and bottom are taken from the recorded outline, since the test doesn't set
        // its height. The horizontal check keeps the outline inside the object's cell.
        int32_t top = INT32_MAX, bottom = INT32_MIN;
        for (const TPoint& p : outline) {
            top = std::min(top, p.Y);
            bottom = std::max(bottom, p.Y);
            EXPECT_GE(p.X, left);
            EXPECT_LE(p.X, right);
        }
        // A quarter of the box height is the unit for the notch, the red square and the text's
        // indent. The square covers d / 2 to 3 * d / 2 from the left, so the name at 2 * d starts
        // clear of it.
        const int32_t d = (bottom - top) / 4;
        ASSERT_GT(d, 0);
        EXPECT_EQ(polygons[0]->Brush.Color, 0xF0F0F0u);
        // An opening tag is notched on the right, a closing one on the left.
        const bool leftNotch =
            std::find(outline.begin(), outline.end(), TPoint{left + d, top + d}) != outline.end();
        const bool rightNotch =
            std::find(outline.begin(), outline.end(), TPoint{right - d, top + d}) != outline.end();
        // A tag that is neither opening nor closing has no notch on either side, so both flags are
        // expected false for the first two cases.
        EXPECT_EQ(rightNotch, c.opening);
        EXPECT_EQ(leftNotch, c.closing);
        // The red square of an opening tag.
        bool square = false;
        for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkFillRect))
            square = square || (r->Brush.Color == 0x0000FFu && r->Rect.Left == left + d / 2 &&
                                r->Rect.Right - r->Rect.Left == d);
        EXPECT_EQ(square, c.opening);
        EXPECT_EQ(t->X, left + 2 * d);
    }
}

// The same object kind as in the tag box test, with the tag view option left off: its cell of 1200
// remains in the line but no outline is drawn.
TEST(LineObjects, CodeObjectsWithoutTagViewShowNoBox) {
    TLineObjectsFixture f;
    TLXOTextObj* obj = f.Field(T::lxoobjCode, 1200);
    obj->Name = "section";
    f.PaintLine();
    EXPECT_TRUE(f.Of(TCanvasRecordKind::rkPolygon).empty());
}

// The box appears only while ShowMergeFieldNames is on and then spans the field's cell of 1500.
// Its measures follow the resolution: at 600 dots per inch the corners are 20 units and the name
// starts 12 units right of the box's left edge.
TEST(LineObjects, MergeFieldNamesInARoundedBox) {
    for (bool show : {true, false}) {
        SCOPED_TRACE(show);
        TLineObjectsFixture f;
        f.engine.ShowMergeFieldNames = show;
        TLXOTextObj* obj = f.Field(T::lxoobjMergeField, 1500, true);
        obj->Name = "Customer";
        f.PaintLine();
        const auto boxes = f.Of(TCanvasRecordKind::rkRoundRect);
        ASSERT_EQ(boxes.size(), show ? 1u : 0u);
        if (!show) continue;
        EXPECT_EQ(boxes[0]->Rect.Left, f.ObjectX());
        EXPECT_EQ(boxes[0]->Rect.Right, f.ObjectX() + 1500);
        EXPECT_EQ(boxes[0]->Corner, (platform::TSize{600 / 30, 600 / 30}));
        const std::optional<TTextOut> t = f.TextOf(u"Customer");
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->X, f.ObjectX() + 600 / 50);
    }
}

// Without a width of its own the line runs from the object to the right edge of the text line,
// 1000 + 30000 = 31000, and not just over its cell of 3000. It lies at the top of the line, not on
// the baseline. At 20 twips a filled rectangle is recorded along with the polyline, at 10 twips
// only the polyline.
TEST(LineObjects, ThickAndThinHorizontalLines) {
    struct Case {
        int32_t thickness;  // twips
        bool filled;
    };
    for (const Case& c : {Case{20, true}, Case{10, false}}) {
        SCOPED_TRACE(c.thickness);
        TLineObjectsFixture f;
        TLXOTextObj* obj = f.Field(T::lxoobjHorizontalLine, 3000);
        obj->Height = c.thickness;
        obj->IParam = 0x00AA00;  // the line's colour
        f.PaintLine();
        const int32_t x = f.ObjectX();
        const int32_t y = f.kLineY;
        const int32_t right = f.kLineX + f.kLineWidth;
        bool line = false;
        for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkPolyline))
            line = line || (r->Points[0] == std::vector<TPoint>{{x, y}, {right, y}} &&
                            r->Pen.Color == 0x00AA00u);
        EXPECT_TRUE(line);
        bool fill = false;
        // 20 twips are 20 * 600 / 1440, about 8 units, and 10 twips about 4.
        const int32_t h = TwipsToDevice(c.thickness, 600);
        for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkFillRect))
            fill = fill || (r->Rect == TRect{x, y, right, y + h} && r->Brush.Color == 0x00AA00u);
        EXPECT_EQ(fill, c.filled);
    }
}

// CParam, a character code in the UNICODEC fields, is the indent here, in twips like Width: 144
// gives 60 units and 720 gives 300. The width now ends the line at 360 units from the object
// instead of at the text line's right edge.
TEST(LineObjects, AHorizontalLineWithIndentAndWidth) {
    TLineObjectsFixture f;
    TLXOTextObj* obj = f.Field(T::lxoobjHorizontalLine, 3000);
    obj->CParam = 144;  // indent: 60 units
    obj->Width = 720;   // 300 units
    obj->Height = 5;
    f.PaintLine();
    const int32_t x = f.ObjectX() + 60;
    bool line = false;
    for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkPolyline))
        line = line || r->Points[0] == std::vector<TPoint>{{x, f.kLineY}, {x + 300, f.kLineY}};
    EXPECT_TRUE(line);
}

// An embedded picture of its stored size that leaves a filled rectangle
// where it is painted.
class TMarkObject : public TLXOObject {
  public:
    using TLXOObject::TLXOObject;
    // Reports the stored size in twips, so the picture's size doesn't depend on a loaded graphic.
    void GetContentSize(int32_t& width, int32_t& height) override {
        width = WidthTW;
        height = HeightTW;
    }
    void PaintEx(platform::TCanvas* canvas, const TRect& rect, TLXORTFEngineBasis*, int32_t,
                 int32_t, int32_t, int32_t) override {
        // The colour serves as a marker: the tests look for it among the recorded fills to tell
        // where, and whether, the picture was painted. It must stay different from the other fill
        // colours on the canvas.
        canvas->Brush().Style = platform::TBrushStyle::bsSolid;
        canvas->Brush().Color = 0x654321;
        canvas->FillRect(rect);
    }
};

// An inline picture is painted in two steps. The line painter only computes its place and enters
// it into the page's image list; PaintPageObjects then paints from that list. The line must
// therefore be painted before the page objects, or the list is still empty.
TEST(LineObjects, AnInlinePictureIsPlacedOnThePageAndPaintedByTheObjectLayer) {
    TLineObjectsFixture f;
    TLXOTextObj* obj = f.Field(T::lxoobjImage, 600);
    auto* picture = new TMarkObject(f.doc);
    picture->WidthTW = 1440;  // 600 units
    picture->HeightTW = 288;  // 120 units
    obj->SetObject(picture);
    obj->Width = 1440;
    obj->Height = 288;
    // The cell's height is set by hand in device units, matching the 288 twips of the picture. It
    // puts the picture's top at 2160 - 120 = 2040.
    f.At(1).Height = 120;
    ASSERT_EQ(f.page.GetImageCount(), 0);
    f.PaintLine();
    // The line painted no picture itself; the page now holds it, placed.
    for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkFillRect))
        EXPECT_NE(r->Brush.Color, 0x654321u);
    ASSERT_EQ(f.page.GetImageCount(), 1);
    const TLXOVirtPageImage* image = f.page.GetImage(0);
    EXPECT_EQ(image->TextObj, obj);
    EXPECT_EQ(image->X, f.ObjectX());
    EXPECT_EQ(image->Y, kBaseline - 120);  // its bottom on the baseline
    EXPECT_EQ(image->Width, 600);
    EXPECT_EQ(image->Height, 120);
    EXPECT_NE(image->Wrap & kWrapPositioned, 0);
    // Painted again, the line moves the same image.
    f.PaintLine();
    // A second paint must not add a second entry, or the object layer would paint the picture
    // twice.
    EXPECT_EQ(f.page.GetImageCount(), 1);
    f.canvas.ClearRecords();
    // Given the page at offset 0, 0, so the rectangle expected below equals the placed image's
    // position and size.
    f.engine.PaintPageObjects(0, 0, &f.page, false);
    bool painted = false;
    for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkFillRect))
        painted = painted ||
                  (r->Brush.Color == 0x654321u &&
                   r->Rect == TRect{f.ObjectX(), kBaseline - 120, f.ObjectX() + 600, kBaseline});
    EXPECT_TRUE(painted);
}

// The line is 200 high with its top at 2000, the picture 120 high. Standing on the baseline its
// top is at 2160 - 120 = 2040, at the line's bottom at 2080. A space before of 144 twips is 60
// units and acts as a lower bound for the top: 2040 becomes 2060. When centred, the space is added
// to the centred place, 2060 + 40 = 2100.
TEST(LineObjects, InlinePicturesStandOnTheBaselineOrAsTheParagraphSays) {
    struct Case {
        const char* name;
        int32_t vertAlign;
        int32_t spaceBefore;  // twips
        bool pictureAlone;
        int32_t y;  // the picture's top
    };
    const int32_t top = TLinePaintFixture::kLineY;
    const Case cases[] = {
        {"on the baseline", 0, 0, false, kBaseline - 120},
        {"centred in the line", 1, 0, false, top + (200 - 120) / 2},
        {"at the line's bottom", 2, 0, false, top + 200 - 120},
        {"a line of pictures alone keeps them at its top", 0, 0, true, top},
        {"not above the line's space before", 0, 144, false, top + 60},
        {"centred below the space before", 1, 144, false, top + 60 + (200 - 120) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLineObjectsFixture f;
        // An empty text leaves the picture as the paragraph's only character, at index 0. There is
        // then no letter whose word could be shared, which is why the object takes the paragraph
        // end's word.
        f.Text(c.pictureAlone ? u"" : u"AB", Entry({{AttrCode::CharFontSize, k12pt}}));
        const int32_t p = c.pictureAlone ? 0 : 1;
        TLXOTextObj* obj =
            f.par->InsertNewObject(p, T::lxoobjImage, f.par->ParEndWord(), false, false);
        if (c.vertAlign) f.par->SetAttr(AttrCode::VertAlignment, c.vertAlign);
        if (c.spaceBefore) f.par->SetAttr(AttrCode::SpaceBefore, c.spaceBefore);
        // The paragraph's attributes are set before the layout, the cell's width and height after
        // it.
        f.Layout();
        f.SetCell(p, 600);
        auto* picture = new TMarkObject(f.doc);
        picture->WidthTW = 1440;
        picture->HeightTW = 288;
        obj->SetObject(picture);
        f.At(p).Height = 120;
        f.PaintLine();
        ASSERT_EQ(f.page.GetImageCount(), 1);
        EXPECT_EQ(f.page.GetImage(0)->Y, c.y);
    }
}

// An object with this display mode fills its own cell before its text, in the selection colour
// when it is selected. RunLine skips the rest of the line painter, so the fill that is found comes
// from the character loop.
TEST(LineObjects, ObjectsThatPaintTheirOwnBackground) {
    TLineObjectsFixture f;
    TLXOTextObj* obj = f.Field(T::lxoobjTextObject, 900);
    obj->Name = "CALC";
    obj->Params = "42";
    obj->Mode.Include(OM::lxomDisplay1);
    int32_t calls = 0;
    // The handler gets the object itself, and one paint of the line calls it exactly once.
    obj->OnPaint = [&](TLXOTextObj* o) {
        EXPECT_EQ(o, obj);
        ++calls;
    };
    // The filled cell takes its height from here: it reaches from the line's top at 2000 down to
    // 2150, not to the line's bottom at 2200.
    f.At(1).Height = 150;
    // The character loop alone, with the object selected.
    f.ctx.SelStart = 1;
    f.ctx.SelEnd = 2;
    f.ctx.NothingSelected = false;
    f.RunLine();
    EXPECT_EQ(calls, 1);
    const int32_t x = f.ObjectX();
    bool cell = false;
    for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkFillRect))
        cell = cell || (r->Rect == TRect{x, f.kLineY, x + 900, f.kLineY + 150} &&
                        r->Brush.Color == f.engine.GetSelectionColor());
    EXPECT_TRUE(cell);
    // The text ends at the cell's right edge.
    const std::optional<TTextOut> t = f.TextOf(u"42");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->X + t->Positions.back() - t->Positions.front(), x + 900);
}

// Only the object is hidden; the letters around it keep the visible word. Field() can't be used
// for this, as it gives the object the word of "A".
TEST(LineObjects, HiddenFieldsShowNoText) {
    TLineObjectsFixture f;
    f.Text(u"AB", Entry({{AttrCode::CharFontSize, k12pt}}));
    const uint32_t hidden =
        f.Word(Entry({{AttrCode::CharFontSize, k12pt}}, {int32_t(TOneWrtStyle::afsHidden)}));
    TLXOTextObj* obj = f.par->InsertNewObject(1, T::lxoobjTextObject, hidden, false, false);
    obj->Name = "CALC";
    obj->Params = "secret";
    f.Layout();
    f.SetCell(1, 900);
    f.PaintLine();
    EXPECT_FALSE(f.TextOf(u"secret").has_value());
    EXPECT_TRUE(f.TextOf(u"B").has_value());
}

// A text of 250 characters has to arrive as one record, since TextOf compares the whole string. It
// starts at the object's left edge, and unlike the short fields above it ignores the cell of
// 20000.
TEST(LineObjects, LongFieldTextsAreOutputAtOnce) {
    TLineObjectsFixture f;
    TLXOTextObj* obj = f.Field(T::lxoobjTextObject, 20000);
    obj->Name = "CALC";
    obj->Params = std::string(250, 'x');
    f.PaintLine();
    const std::optional<TTextOut> t = f.TextOf(std::u16string(250, u'x'));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->X, f.ObjectX());
    EXPECT_EQ(t->Y, kBaseline);
    // In the font's own advances, not spread over the cell.
    EXPECT_EQ(t->Positions.back() - t->Positions.front(),
              f.engine.MeasureWideText(f.canvas, std::u16string(250, u'x')));
}

// In a right-to-left line RunLine starts at the right end, LineX plus the widths of the line's
// characters, and the painting goes left from there. The field's text is still spread over its
// cell, here 400 units.
TEST(LineObjects, FieldsInRightToLeftLines) {
    TLineObjectsFixture f;
    f.Text(u"\u05D0\u05D1", Entry({{AttrCode::CharFontSize, k12pt}}));
    TLXOTextObj* obj =
        f.par->InsertNewObject(1, T::lxoobjTextObject, f.par->WordAt(0), false, false);
    obj->Name = "CALC";
    obj->Params = "12";
    f.Layout();
    f.SetCell(1, 400);
    // Set before RunLine, which reads this state to choose the starting x.
    f.par->State().Include(kParRightToLeft);
    f.RunLine();
    const std::optional<TTextOut> t = f.TextOf(u"12");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->Positions.back() - t->Positions.front(), 400);
    // The object's painted x is kept for the hit test, right to left.
    int32_t x = 0, width = 0, height = 0;
    // GetCharXPos counts from the start of the line's text, while the recorded x is a canvas
    // position, so LineX and the text offset are subtracted before the comparison.
    ASSERT_TRUE(f.par->GetCharXPos(1, x, width, height));
    EXPECT_EQ(t->X - (f.kLineX + f.Record().TextOffset), x);
}

// The object takes the underlined word of "A", so letter and object share one underline: a single
// two-point line from the line's left edge at 1000 to the object's right edge. It ends there and
// doesn't continue below "B".
TEST(LineObjects, UnderlinesRunOnOverObjectsAndEndAtThem) {
    TLineObjectsFixture f;
    f.Text(u"AB", Entry({{AttrCode::CharFontSize, k12pt}}, {int32_t(TOneWrtStyle::afsUnderline)}));
    TLXOTextObj* obj =
        f.par->InsertNewObject(1, T::lxoobjTextObject, f.par->WordAt(0), false, false);
    obj->Name = "CALC";
    obj->Params = "x";
    f.Layout();
    f.SetCell(1, 700);
    f.PaintLine();
    // The underline drawn at the object reaches the object's right edge.
    bool reaches = false;
    for (const TCanvasRecord* r : f.Of(TCanvasRecordKind::rkPolyline))
        reaches = reaches || (r->Points[0].size() == 2 && r->Points[0][0].X == f.kLineX &&
                              r->Points[0][1].X == f.ObjectX() + 700);
    EXPECT_TRUE(reaches);
}

}  // namespace
}  // namespace lineobjects_test
