// Page objects: the two layers, offsets of placed blocks, the band, the
// application's paint event, anchors, the red cross, frames, the selection
// outline and the resize handles with their table, as recorded traces.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/graphtypes.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/tests/line_paint.h"
#include "richtext/layout/tests/page_paint.h"
#include "richtext/model/document.h"
#include "richtext/model/object.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

using namespace richtext;
using namespace richtext::testing;
using platform::TCanvasRecord;
using platform::TCanvasRecordKind;
using platform::TRect;

namespace pageobjects_test {
using M = TLXOPaintMode;
using R = TLXOTextObjectPaintResultItem;
using OM = TLXOTextObjectPaintMode;

namespace {

// What one paint of an embedded object was handed.
struct TObjectPaint {
    std::string Name;
    TRect Rect;
    int32_t ResX = 0;
    int32_t ResY = 0;
    int32_t Modes = 0;
    // True when the engine's lock counter was above zero while the object painted, which tells
    // whether the call came from inside the measuring lock.
    bool LockHeld = false;
};

// An embedded object that notes its paints and leaves a filled rectangle in
// the trace, so that its place among the other drawings shows.
class TProbeObject : public TLXOObject {
  public:
    // Engine and log are held by reference: the log gets one entry for each paint, and the engine
    // is asked for its lock depth at that moment. Both therefore have to outlive the probe. The
    // class name can be chosen because the anchor rules treat text boxes differently from other
    // objects.
    TProbeObject(TLXORTFDataCollection* doc, TTestPaintEngine& engine, std::string name,
                 std::vector<TObjectPaint>& log, std::string className = "TProbeObject")
        : TLXOObject(doc),
          FEngine(engine),
          FName(std::move(name)),
          FLog(log),
          FClassName(std::move(className)) {}
    std::string ClassName() const override { return FClassName; }
    // Hands back the inherited size fields in twips, so a test sets the natural size by writing
    // them. At 600 dots per inch, 1440 twips come to 600 units.
    void GetContentSize(int32_t& width, int32_t& height) override {
        width = WidthTW;
        height = HeightTW;
    }
    // The vertical resolution comes before the horizontal one in this signature, while the log
    // entry stores the horizontal one first. A mix-up would go unnoticed on pages with equal
    // resolutions, so one test uses 1200 by 300.
    void PaintEx(platform::TCanvas* canvas, const TRect& rect, TLXORTFEngineBasis* engine,
                 int32_t resY, int32_t resX, int32_t modes, int32_t extra) override {
        (void)engine;
        (void)extra;
        // Logged before drawing, so the lock depth is the one the engine held on entry.
        FLog.push_back({FName, rect, resX, resY, modes, FEngine.Depth > 0});
        canvas->Brush().Style = platform::TBrushStyle::bsSolid;
        // This colour is the probe's mark: ProbeAt and the layer test search the trace for filled
        // rectangles of exactly this colour. Changing it here means changing it there too.
        canvas->Brush().Color = 0x123456;
        canvas->FillRect(rect);
    }

  private:
    TTestPaintEngine& FEngine;
    std::string FName;
    std::vector<TObjectPaint>& FLog;
    std::string FClassName;
};

// Paints page objects directly through PaintPageObjects, on a page that holds just the records a
// test adds. Object makes a text object with a probe inside, Image puts it on the page, and the
// accessors below read back either the probe log or the canvas trace.
struct TObjectsFixture : TLinePaintFixture {
    TObjectsFixture() {
        page.ResX = 600;
        page.ResY = 600;
        // The page's own number and the page number of the paint parameters differ on purpose of
        // telling them apart: the painted object is given 3, while the table of resize handles is
        // claimed with 2.
        page.PageNo = 3;
        ctx.Params.PageNo = 2;
        ctx.Page = &page;
    }
    // A text object with a probe as its embedded object (positioned
    // relative to the paragraph unless Inline).
    std::unique_ptr<TLXOTextObj> Object(const std::string& name, bool inlineObject = false,
                                        const std::string& className = "TProbeObject") {
        // The caller owns the text object, and the page record merely points at it. Tests declare
        // the fixture first and the objects after it, so the objects go before the document,
        // engine and log they refer to.
        auto obj = std::make_unique<TLXOTextObj>();
        obj->Document = doc;
        obj->Type = TLXOTextObjType::lxoobjImage;
        // With no anchor mode the object counts as inline and is not painted until the line
        // painter has marked its record as positioned. The paragraph anchor makes it paint
        // straight away.
        if (!inlineObject) obj->Mode.Include(TLXOTextObjMode::lxomAnchorPar);
        obj->SetObject(new TProbeObject(doc, engine, name, paints, className));
        return obj;
    }
    TLXOVirtPageImage* Image(TLXOTextObj* obj, int32_t x, int32_t y, int32_t w, int32_t h,
                             uint8_t wrap) {
        // AddInlineImage reports the place of the new record through this variable, which GetImage
        // then uses. The returned pointer lets a test set further fields, such as the frame inset
        // or the anchor, before painting.
        int32_t index = -1;
        page.AddInlineImage(index, obj, x, y, w, h, wrap);
        return page.GetImage(index);
    }
    // Names in the order of painting, so comparing the whole list checks the order and the absence
    // of extra paints as well.
    std::vector<std::string> Painted() const {
        std::vector<std::string> out;
        for (const TObjectPaint& p : paints) out.push_back(p.Name);
        return out;
    }
    // Resize handles are drawn by inverting the canvas, so the inverted rectangles are the handles
    // in drawing order. They show even when the engine's handle table is left untouched.
    std::vector<TRect> Inverted() const {
        std::vector<TRect> out;
        for (const TCanvasRecord* r : Of(TCanvasRecordKind::rkInvertRect)) out.push_back(r->Rect);
        return out;
    }
    // The polyline records as ((x1, y1), (x2, y2)) with their pen.
    std::vector<const TCanvasRecord*> Lines() const { return Of(TCanvasRecordKind::rkPolyline); }

    // A page without a data block behind it. Tests that depend on header or footer rules build
    // their own page on a block of that kind.
    TLXOVirtPage page{nullptr};
    // Each probe keeps a reference to this list; clearing it between two paints is fine, since the
    // list object itself stays in place.
    std::vector<TObjectPaint> paints;
};

// 9 screen pixels at 96 dpi in units of 600 dpi.
constexpr int32_t kHandle = 9 * 600 / 96;  // 56
// 40 screen pixels.
constexpr int32_t k40px = 40 * 600 / 96;  // 250

// The wrap bit for "behind" alone picks the layer, whatever side bits are set with it. The front
// object is added first, to show that the order of adding counts just within a layer.
TEST(PageObjects, EachLayerPaintsOnlyItsOwnObjects) {
    TObjectsFixture f;
    auto back = f.Object("back");
    auto front = f.Object("front");
    auto back2 = f.Object("back2");
    f.Image(front.get(), 100, 100, 300, 300, kWrapLeft);
    f.Image(back.get(), 500, 100, 300, 300, kWrapBehind | kWrapRight);
    f.Image(back2.get(), 900, 100, 300, 300, kWrapBehind);
    // The last argument chooses the layer: true paints the objects behind the text, false those in
    // front.
    f.engine.PaintPageObjects(0, 0, &f.page, true);
    EXPECT_EQ(f.Painted(), (std::vector<std::string>{"back", "back2"}));
    f.paints.clear();
    f.engine.PaintPageObjects(0, 0, &f.page, false);
    EXPECT_EQ(f.Painted(), (std::vector<std::string>{"front"}));
}

TEST(PageObjects, BehindTextBeforeTheLinesAndInFrontAfterThem) {
    // The page paint's order: the back layer, the lines, the front layer.
    TObjectsFixture f;
    f.Text(u"Text over and under pictures", Entry({{AttrCode::CharFontSize, 1200}}));
    f.Layout();
    auto back = f.Object("back");
    auto front = f.Object("front");
    // Both objects cover the same place and the front one is added first, so neither position nor
    // order of adding can produce the expected order by accident.
    f.Image(front.get(), 1000, 1900, 2000, 600, 0);
    f.Image(back.get(), 1000, 1900, 2000, 600, kWrapBehind);
    f.engine.PaintPageObjects(0, 0, &f.page, true);
    f.PaintLine();
    f.engine.PaintPageObjects(0, 0, &f.page, false);
    const auto& records = f.canvas.Records();
    // The record count serves as "not found" for the two values that look for a first position,
    // since no index can reach it.
    size_t backAt = records.size(), frontAt = 0, firstText = records.size(), lastText = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const TCanvasRecord& r = records[i];
        if (r.Kind == TCanvasRecordKind::rkText) {
            firstText = std::min(firstText, i);
            lastText = i;
        }
        if (r.Kind == TCanvasRecordKind::rkFillRect && r.Brush.Color == 0x123456) {
            // The first marked rectangle is taken as the back object's and the last as the front
            // one's. That holds because the probe log is checked below to be exactly "back", then
            // "front".
            if (backAt == records.size()) backAt = i;
            frontAt = i;
        }
    }
    ASSERT_EQ(f.Painted(), (std::vector<std::string>{"back", "front"}));
    // Without any text record firstText would still equal the record count, and the next check
    // would pass without proving anything.
    ASSERT_LT(firstText, records.size());
    EXPECT_LT(backAt, firstText);
    EXPECT_GT(frontAt, lastText);
}

// The index of the probe's filled rectangle number N (0 the first) in the
// page's trace; -1 when none.
int32_t ProbeAt(const TPagePaintFixture& f, int32_t n = 0) {
    // Starting at -1 makes the first search begin at record 0, and each further search begins one
    // past the last hit. With n = 1 and a first hit at record 12, the second search starts at 13.
    int32_t at = -1;
    for (int32_t i = 0; i <= n; ++i) {
        at = f.Find(
            [](const TCanvasRecord& r) {
                return r.Kind == TCanvasRecordKind::rkFillRect && r.Brush.Color == 0x123456;
            },
            at + 1);
        // Leaving at once matters: going on with -1 would restart the search at record 0 and
        // return an earlier rectangle as if it were a later one.
        if (at < 0) return -1;
    }
    return at;
}

// Checks the layer order through a whole page paint, where the engine itself calls both layers
// around the lines, unlike the test above that makes the three calls by hand.
TEST(PageObjects, APagePaintsObjectsBehindBeforeItsLinesAndInFrontAfterThem) {
    TPagePaintFixture f;
    f.AddLines(3);
    f.Layout();
    ASSERT_EQ(f.engine.GetPageCount(), 1);
    TLXOVirtPage* page = f.Page(0);
    // Declared before the objects, whose probes refer to it, so that it is destroyed after them.
    std::vector<TObjectPaint> paints;
    auto object = [&](const std::string& name) {
        auto obj = std::make_unique<TLXOTextObj>();
        obj->Document = f.doc;
        obj->Type = TLXOTextObjType::lxoobjImage;
        obj->Mode.Include(TLXOTextObjMode::lxomAnchorPage);
        obj->SetObject(new TProbeObject(f.doc, f.engine, name, paints));
        return obj;
    };
    auto back = object("back");
    auto front = object("front");
    int32_t index = -1;
    page->AddInlineImage(index, front.get(), 1500, 1500, 600, 600, 0);
    // Added second although it must paint first, so the order has to come from the layers.
    page->AddInlineImage(index, back.get(), 1500, 1500, 600, 600, kWrapBehind);
    f.PaintAt600(0);
    // Has to stop the test on a wrong count, because the next lines index the list.
    ASSERT_EQ(paints.size(), 2u);
    EXPECT_EQ(paints[0].Name, "back");
    EXPECT_EQ(paints[1].Name, "front");
    EXPECT_TRUE(paints[0].LockHeld);
    const int32_t first = f.FindText(u"LineA");
    const int32_t last = f.FindText(u"LineC");
    ASSERT_GE(first, 0);
    ASSERT_GT(last, first);
    EXPECT_LT(ProbeAt(f, 0), first);
    EXPECT_GT(ProbeAt(f, 1), last);
    // Printing lists no painted objects; a band away from them leaves them
    // out.
    EXPECT_TRUE(f.engine.PaintedObjects.empty());
    f.canvas.ClearRecords();
    paints.clear();
    // The band runs from 5000 to 6000, while both objects end at 1500 + 600 = 2100.
    f.PaintAt600(0, {}, 5000, 1000);
    EXPECT_TRUE(paints.empty());
}

// Follows an inline picture through a page paint: the line painter works out its place and marks
// its record as positioned, and the front layer, which comes after the lines, then draws it there.
TEST(PageObjects, APagePaintPlacesAPictureOfALineAndPaintsItInFront) {
    TPagePaintFixture f;
    TParagraph* par = f.Add(u"AB");
    // Position 1 lies between the two letters, so the line becomes "A", the picture, "B".
    TLXOTextObj* obj = par->InsertNewObject(1, TLXOTextObjType::lxoobjImage, f.word, false, false);
    std::vector<TObjectPaint> paints;
    auto* picture = new TProbeObject(f.doc, f.engine, "picture", paints);
    picture->WidthTW = 1440;  // 600 units
    picture->HeightTW = 720;  // 300 units
    obj->SetObject(picture);
    // The text object carries its own size in twips beside that of the embedded probe. Both are
    // set before the layout, which needs the width to place "B".
    obj->Width = 1440;
    obj->Height = 720;
    f.Layout();
    TLXOVirtPage* page = f.Page(0);
    ASSERT_NE(page, nullptr);
    f.PaintAt600(0);
    ASSERT_EQ(paints.size(), 1u);
    const int32_t i = page->FindImage(obj);
    ASSERT_GE(i, 0);
    const TLXOVirtPageImage* image = page->GetImage(i);
    // This bit tells a placed inline picture from one still waiting for its line; without it the
    // object layer leaves an inline object out, as the next test shows.
    EXPECT_NE(image->Wrap & kWrapPositioned, 0);
    EXPECT_EQ(paints[0].Rect,
              (TRect{image->X, image->Y, image->X + image->Width, image->Y + image->Height}));
    // Where the line put it: between "A" and "B", after the text.
    const int32_t b = f.FindText(u"B");
    ASSERT_GE(b, 0);
    // The fill comes later in the trace than "B" although the picture stands left of it, because
    // pictures wait for the front layer.
    EXPECT_GT(ProbeAt(f), b);
    const TCanvasRecord& textB = f.canvas.Records()[static_cast<size_t>(b)];
    // The picture's right edge meets the start of "B" exactly, so the width painted is the width
    // the line reserved.
    EXPECT_EQ(paints[0].Rect.Right, textB.Text.Origin.X);
    EXPECT_EQ(paints[0].Rect.Width(), 600);
}

// A placed block, such as a header, is painted at an offset, here 1000 by 2000. An object that
// moves goes from 100, 200 to 1100, 2200 and, being 300 by 400, ends at 1400, 2600; one that stays
// keeps its record's coordinates.
TEST(PageObjects, OffsetsOfPlacedBlocks) {
    struct Case {
        const char* name;
        bool inlineObject;
        bool pageRelative;
        uint8_t wrap;
        TLXOPagePropertyKind blockKind;
        bool painted;
        TRect rect;
    };
    const Case cases[] = {
        {"paragraph-relative moves with the block", false, false, 0,
         TLXOPagePropertyKind::lxoIsHeader, true, TRect{1100, 2200, 1400, 2600}},
        {"page-relative in a header moves with the block", false, true, 0,
         TLXOPagePropertyKind::lxoIsHeader, true, TRect{1100, 2200, 1400, 2600}},
        {"page-relative in a footer stays", false, true, 0, TLXOPagePropertyKind::lxoIsFooter, true,
         TRect{100, 200, 400, 600}},
        {"placed by the line painter stays", true, false, kWrapPositioned,
         TLXOPagePropertyKind::lxoIsHeader, true, TRect{100, 200, 400, 600}},
        {"inline not yet placed is not shown", true, false, 0, TLXOPagePropertyKind::lxoIsHeader,
         false, TRect{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TObjectsFixture f;
        TLXORTFDataBlock block(f.doc);
        // The page is built on this block, and its kind decides how page-relative objects behave:
        // in a header they move with the block, in a footer they do not.
        block.SetKind(c.blockKind);
        TLXOVirtPage page(&block);
        page.ResX = page.ResY = 600;
        auto obj = f.Object("o", c.inlineObject);
        // Added to the paragraph anchor that Object has already set, so these cases carry both
        // modes. The footer case shows that the page anchor then prevails.
        if (c.pageRelative) obj->Mode.Include(TLXOTextObjMode::lxomAnchorPage);
        int32_t index = -1;
        page.AddInlineImage(index, obj.get(), 100, 200, 300, 400, c.wrap);
        f.engine.PaintPageObjects(1000, 2000, &page, false);
        ASSERT_EQ(f.paints.size(), c.painted ? 1u : 0u);
        if (c.painted) {
            EXPECT_EQ(f.paints[0].Rect, c.rect);
        }
    }
}

// An object is painted when its vertical extent meets the band, edges included. The band from 1500
// to 2000 touches the bottom of a and the top of b at one coordinate each, and both are painted;
// the one from 1600 to 1900 meets neither.
TEST(PageObjects, TheBandLeavesOutObjectsThatDoNotTouchIt) {
    struct Case {
        const char* name;
        int32_t bandTop, bandHeight;
        bool pdf;
        std::vector<std::string> painted;
    };
    // Objects: a at 1000..1500, b at 2000..2500.
    const Case cases[] = {
        {"no band", -1, -1, false, {"a", "b"}},
        {"band over a", 900, 200, false, {"a"}},
        {"band touching a's bottom and b's top", 1500, 500, false, {"a", "b"}},
        {"band between them", 1600, 300, false, {}},
        {"PDF targets ignore the band", 1600, 300, true, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TObjectsFixture f;
        auto a = f.Object("a");
        auto b = f.Object("b");
        f.Image(a.get(), 100, 1000, 300, 500, 0);
        f.Image(b.get(), 100, 2000, 300, 500, 0);
        // A top and height of -1 stand for no band, which paints everything.
        f.ctx.Params.BandTop = c.bandTop;
        f.ctx.Params.BandHeight = c.bandHeight;
        if (c.pdf) f.ctx.PaintModes.Include(M::lxopInPaintForwPDF);
        f.engine.PaintPageObjects(0, 0, &f.page, false);
        EXPECT_EQ(f.Painted(), c.painted);
    }
}

TEST(PageObjects, DeletedObjectsAndNoImagesPaintNothing) {
    TObjectsFixture f;
    auto a = f.Object("a");
    auto b = f.Object("b");
    f.Image(a.get(), 100, 100, 300, 300, 0);
    f.Image(b.get(), 500, 100, 300, 300, 0);
    // The record stays on the page; the paint itself has to skip an object that the document lists
    // as deleted.
    f.doc->AddDeletedObject(a.get());
    f.engine.PaintPageObjects(0, 0, &f.page, false);
    EXPECT_EQ(f.Painted(), (std::vector<std::string>{"b"}));

    TObjectsFixture g;
    auto c = g.Object("c");
    g.Image(c.get(), 100, 100, 300, 300, 0);
    g.ctx.PaintModes.Include(M::lxopNoImages);
    g.engine.PaintPageObjects(0, 0, &g.page, false);
    EXPECT_TRUE(g.paints.empty());
    // An empty trace means more than unpainted contents: no frame is drawn as a substitute either,
    // although an object with nothing to paint normally gets one.
    EXPECT_TRUE(g.canvas.Records().empty());
}

TEST(PageObjects, TheObjectPaintsInsideTheMeasuringLockWithThePageResolutions) {
    TObjectsFixture f;
    // Unequal values, so that swapping the two resolutions on the way to the object would show.
    f.page.ResX = 1200;
    f.page.ResY = 300;
    auto a = f.Object("a");
    f.Image(a.get(), 100, 100, 300, 300, 0);
    f.ctx.Gray = true;
    f.ctx.PaintModes = {M::lxopInPaintDesktop, M::lxopMetafilesAsBitmaps};
    f.engine.PaintPageObjects(0, 0, &f.page, false);
    ASSERT_EQ(f.paints.size(), 1u);
    EXPECT_TRUE(f.paints[0].LockHeld);
    // The lock taken for the object's paint is released again, leaving the counter where it began.
    EXPECT_EQ(f.engine.Depth, 0);
    EXPECT_EQ(f.paints[0].ResX, 1200);
    EXPECT_EQ(f.paints[0].ResY, 300);
    const TLXOTextObjectPaintModes expected{OM::lxoPaintObjInEditor, OM::lxoPaintObjInInactiveLayer,
                                            OM::lxoPaintObjMetaAsBitmap};
    // PaintEx receives the modes as a plain integer, so the expected set is compared through its
    // mask. The gray setting made above adds no flag of its own.
    EXPECT_EQ(static_cast<unsigned long long>(f.paints[0].Modes), expected.ToMask());
    // The object is told the page it stands on; the rectangle is kept.
    EXPECT_EQ(a->Page, 3);
    EXPECT_EQ(f.ctx.ObjectRect, (TRect{100, 100, 400, 400}));
}

TEST(PageObjects, ThePaintEventSeesTheObjectAndDecidesWhatIsDrawn) {
    TObjectsFixture f;
    auto a = f.Object("a");
    // No frame of its own, so the frame found at the end can come only from the contents having
    // been left out.
    a->Frame = 0;
    f.Image(a.get(), 100, 200, 300, 400, 0);
    f.ctx.PaintModes = {M::lxopInPaintForwPDF};
    struct Seen {
        TLXOTextObj* obj = nullptr;
        int32_t xres = 0, yres = 0, x = 0, y = 0, w = 0, h = 0, base = 0;
        TLXOVirtPage* page = nullptr;
        TLXOTextObjectPaintModes modes;
        TLXOTextObjectPaintResult result;
        bool extraIsContexts = false;
    } seen;
    // The event runs before the object is drawn, and the engine acts on what the handler leaves in
    // the result set. Everything is captured by reference, so the values are checked after the
    // paint.
    f.engine.OnTextObjectPaint = [&](TLXORTFEnginePaint* sender, TLXOTextObj* pobj,
                                     platform::TCanvas* canvas, int32_t xres, int32_t yres,
                                     int32_t x, int32_t y, int32_t w, int32_t h, int32_t base,
                                     TLXOVirtPage* pageRef, TLXOTextObjectPaintModes modes,
                                     TLXOPaintExtraParams& extra,
                                     TLXOTextObjectPaintResult& result) {
        EXPECT_EQ(sender, &f.engine);
        EXPECT_EQ(canvas, &f.canvas);
        // The result is copied before the handler changes it, so seen.result holds the engine's
        // proposal of contents and frame, not the handler's answer.
        seen = {pobj, xres, yres, x, y, w, h, base, pageRef, modes, result, &extra == &f.ctx.Extra};
        // The handler paints the object itself: no contents, a red cross.
        result.Exclude(R::lxoObjPaintContents);
        result.Include(R::lxoobjPaintRedCross);
    };
    f.ctx.Params.BandTop = 5000;  // PDF targets paint outside bands too
    f.engine.PaintPageObjects(1000, 2000, &f.page, false);
    EXPECT_EQ(seen.obj, a.get());
    EXPECT_EQ(seen.xres, 600);
    // Position 100 in the record plus the block's offset of 1000; vertically 200 + 2000 in the
    // same way.
    EXPECT_EQ(seen.x, 1100);
    EXPECT_EQ(seen.y, 2200);
    EXPECT_EQ(seen.w, 300);
    EXPECT_EQ(seen.h, 400);
    // The base line is the bottom edge in page coordinates, 200 + 400. With the block's offset it
    // would be 2600.
    EXPECT_EQ(seen.base, 600);  // without the block's offset
    EXPECT_EQ(seen.page, &f.page);
    EXPECT_EQ(seen.modes, TLXOTextObjectPaintModes{OM::lxoPaintObjDestIsPDF});
    EXPECT_EQ(seen.result,
              (TLXOTextObjectPaintResult{R::lxoObjPaintContents, R::lxoObjPaintFrame}));
    EXPECT_TRUE(seen.extraIsContexts);
    EXPECT_TRUE(f.paints.empty());
    // Contents not painted: the frame of kind 1 (a hairline just outside)
    // round the object, after the red cross.
    const auto rects = f.Of(TCanvasRecordKind::rkRectangle);
    // One rectangle belongs to the red cross and one to the object's frame, in that order.
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0]->Pen.Color, 0x0000FFu);  // the cross's frame
    EXPECT_EQ(rects[1]->Pen.Color, 0u);
    EXPECT_TRUE(rects[1]->Pen.Cosmetic);
    // The left and top edges lie one unit outside the object at 1100, 2200, while the right and
    // bottom edges match its end at 1400, 2600.
    EXPECT_EQ(rects[1]->Rect, (TRect{1099, 2199, 1400, 2600}));
}

// Two separate reasons give a frame: the object has one set, or its contents were not painted. The
// last case has frame 0 and still gets a rectangle, since there is no embedded object.
TEST(PageObjects, FramesOnlyWhenTheObjectHasOneOrItsContentsWereNotPainted) {
    struct Case {
        const char* name;
        uint8_t frame;
        bool embedded;
        int32_t rectangles;
    };
    const Case cases[] = {
        {"painted, no frame", 0, true, 0},
        {"painted, frame 0x04", 0x04, true, 1},
        {"nothing to paint", 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TObjectsFixture f;
        auto a = f.Object("a");
        if (!c.embedded) a->Object = nullptr;
        a->Frame = c.frame;
        f.Image(a.get(), 100, 100, 300, 300, 0);
        f.engine.PaintPageObjects(0, 0, &f.page, false);
        EXPECT_EQ(static_cast<int32_t>(f.Of(TCanvasRecordKind::rkRectangle).size()), c.rectangles);
    }
}

TEST(PageObjects, APictureWithoutItsDataShowsTheRedCrossAndItsShadow) {
    TObjectsFixture f;
    // A picture whose data does not load (a kind no object class takes,
    // whether the picture classes are registered or not): the text object
    // keeps no object.
    f.Text(u"x", Entry({}));
    // A local object attached to the paragraph by hand, so it has to be detached before it goes
    // out of scope. A positive number from Attach means that the paragraph took it.
    TLXOTextObj obj;
    obj.Type = TLXOTextObjType::lxoobjImage;
    obj.Source = "missing.png";
    ASSERT_GT(obj.Attach(f.par), 0);
    EXPECT_EQ(obj.LoadObjectFromBase64("XPICT", "not a picture at all"), nullptr);
    ASSERT_EQ(obj.GetObject(), nullptr);
    obj.Mode.Include(TLXOTextObjMode::lxomAnchorPar);
    f.Image(&obj, 1000, 2000, 600, 300, 0);
    f.engine.PaintPageObjects(0, 0, &f.page, false);
    // The pen width of the cross, which also sets its insets. For the object at 1000, 2000 of 600
    // by 300 the corners come to l = 1012, t = 2000, r = 1588 and b = 2294.
    const int32_t p = 6;
    const int32_t l = 1000 + 2 * p, t = 2000, r = 1600 - 2 * p, b = 2300 - p;
    const auto lines = f.Lines();
    ASSERT_EQ(lines.size(), 4u);
    struct Want {
        platform::TPoint from, to;
        platform::TColor color;
    };
    const platform::TColor shadow = platform::ColorToRGB(platform::clBtnShadow);
    // The shadow comes first so that the red strokes lie on top. It starts one pen width lower and
    // ends one pen width short: the first stroke runs from 1012, 2006 to 1582, 2294.
    const Want want[] = {{{l, t + p}, {r - p, b}, shadow},
                         {{r, t + p}, {l + p, b}, shadow},
                         {{l, t}, {r, b}, 0x0000FF},
                         {{r, t}, {l, b}, 0x0000FF}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(lines[i]->Points.size(), 1u);
        ASSERT_EQ(lines[i]->Points[0].size(), 2u);
        EXPECT_EQ(lines[i]->Points[0][0], want[i].from);
        EXPECT_EQ(lines[i]->Points[0][1], want[i].to);
        EXPECT_EQ(lines[i]->Pen.Color, want[i].color);
        EXPECT_EQ(lines[i]->Pen.Width, p);
    }
    const auto rects = f.Of(TCanvasRecordKind::rkRectangle);
    ASSERT_EQ(rects.size(), 2u);  // the cross's frame, then the object frame
    // The cross's frame lies one pen width outside the cross on each side: 1006, 1994 to 1594,
    // 2300.
    EXPECT_EQ(rects[0]->Rect, (TRect{l - p, t - p, r + p, b + p}));
    EXPECT_EQ(rects[0]->Pen.Color, 0x0000FFu);
    // A visible brush would fill the rectangle and cover the cross drawn before it.
    EXPECT_FALSE(rects[0]->Brush.Visible());
    // The pen is black again, so later drawing does not inherit the red.
    EXPECT_EQ(f.canvas.Pen().Color, 0u);
    obj.Detach();
}

// The cross needs both a source name and a missing embedded object. Here one picture has a source
// and its object, the other has neither, and so both go without.
TEST(PageObjects, NoRedCrossForALoadedPictureOrOneWithoutSource) {
    TObjectsFixture f;
    auto loaded = f.Object("loaded");
    loaded->Source = "pic.png";
    TLXOTextObj noSource;
    noSource.Type = TLXOTextObjType::lxoobjImage;
    noSource.Mode.Include(TLXOTextObjMode::lxomAnchorPar);
    f.Image(loaded.get(), 100, 100, 300, 300, 0);
    f.Image(&noSource, 500, 100, 300, 300, 0);
    f.engine.PaintPageObjects(0, 0, &f.page, false);
    // The strokes of the cross are the polylines a paint like this could leave, so an empty list
    // means no cross.
    EXPECT_TRUE(f.Lines().empty());
    // Only the frame of the object with nothing to paint.
    EXPECT_EQ(f.Of(TCanvasRecordKind::rkRectangle).size(), 1u);
}

struct THandleCase {
    const char* name;
    float zoom;
    TLXOEditOptions options;
    int32_t widthPx, heightPx;
    bool noSizing, keepAspect;
    // Numbers run clockwise from the top left corner: 1, 3, 5 and 7 are the corners, 2 and 6 the
    // middles of top and bottom, 4 and 8 the middles of the right and left sides.
    std::vector<int32_t> handles;  // in drawing order
};

// Which handles appear depends on the edit options, the object's modes and its size on screen.
// Handle 5 at the bottom right is the one that remains on small objects, and an object that keeps
// its aspect gets corners alone, even with sizing disabled.
TEST(PageObjects, ResizeHandlesOfTheSelectedObject) {
    using EO = TLXOEditOption;
    // Each option stands for a group of handles: keep-ratio for the corners, height for top and
    // bottom, width for the sides.
    const TLXOEditOptions all{EO::lxoObjectResizingKeepRatio, EO::lxoObjectResizingHeight,
                              EO::lxoObjectResizingWidth};
    const THandleCase cases[] = {
        {"40 by 40 pixels: corners need more than five handles",
         1.0f,
         all,
         40,
         40,
         false,
         false,
         {5, 2, 6, 4, 8}},
        {"the same at zoom 0.5", 0.5f, all, 40, 40, false, false, {5, 2, 6, 4, 8}},
        {"60 by 60 pixels: all eight", 1.0f, all, 60, 60, false, false, {1, 3, 7, 5, 2, 6, 4, 8}},
        {"wide and flat: no top and side handles", 1.0f, all, 100, 20, false, false, {5, 6}},
        {"keep-ratio alone",
         1.0f,
         {EO::lxoObjectResizingKeepRatio},
         60,
         60,
         false,
         false,
         {1, 3, 7, 5}},
        {"sizing disabled", 1.0f, all, 60, 60, true, false, {}},
        {"sizing disabled but aspect kept", 1.0f, all, 60, 60, true, true, {1, 3, 7, 5}},
    };
    for (const THandleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TObjectsFixture f;
        f.ctx.Zoom = c.zoom;
        f.engine.EditOptions = c.options;
        // Divided by the zoom so that the object keeps its size on screen: 40 pixels are 250 units
        // at zoom 1 and 500 at zoom 0.5. The same handles must therefore appear in both cases.
        const int32_t w = static_cast<int32_t>(std::lround(c.widthPx * 600.0 / 96 / c.zoom));
        const int32_t h = static_cast<int32_t>(std::lround(c.heightPx * 600.0 / 96 / c.zoom));
        auto a = f.Object("a");
        if (c.noSizing) a->Mode.Include(TLXOTextObjMode::lxomNoSizing);
        if (c.keepAspect) a->Mode.Include(TLXOTextObjMode::lxomKeepAspect);
        f.Image(a.get(), 1000, 2000, w, h, 0);
        f.ctx.SelectedObject = a.get();
        f.engine.PaintPageObjects(0, 0, &f.page, false);
        const int32_t s = f.engine.SizerHandleSize();
        // 9 screen pixels at the zoom.
        EXPECT_NEAR(s * c.zoom * 96.0 / 600, 9.0, 0.1);
        const int32_t x = 1000, y = 2000;
        // Entry 0 is a blank so that handle numbers index the array directly. For 40 pixels at
        // zoom 1, w is 250 and s is 56, so handle 2 starts at 1000 + (250 - 56) / 2 = 1097.
        const TRect at[9] = {{},
                             {x, y, x + s, y + s},
                             {x + (w - s) / 2, y, x + (w - s) / 2 + s, y + s},
                             {x + w - s, y, x + w, y + s},
                             {x + w - s, y + (h - s) / 2, x + w, y + (h - s) / 2 + s},
                             {x + w - s, y + h - s, x + w, y + h},
                             {x + (w - s) / 2, y + h - s, x + (w - s) / 2 + s, y + h},
                             {x, y + h - s, x + s, y + h},
                             {x, y + (h - s) / 2, x + s, y + (h - s) / 2 + s}};
        std::vector<TRect> want;
        for (int32_t k : c.handles) want.push_back(at[k]);
        EXPECT_EQ(f.Inverted(), want);
        // The engine's table must match the drawing in both directions: drawn handles have their
        // rectangle, the others an empty one that no mouse position can hit.
        for (int32_t k = 1; k <= 8; ++k) {
            const bool drawn = std::find(c.handles.begin(), c.handles.end(), k) != c.handles.end();
            EXPECT_EQ(f.engine.SizerRects[static_cast<size_t>(k)], drawn ? at[k] : TRect{})
                << "handle " << k;
        }
        // Drawing a handle claims the table for the page number of the paint parameters, 2 in this
        // fixture. With no handle drawn it stays unclaimed at -1.
        EXPECT_EQ(f.engine.SizerPageEntry, c.handles.empty() ? -1 : 2);
    }
}

// The size is kept in layout units, so it grows as the zoom falls below 1 to stay nine pixels on
// screen.
TEST(PageObjects, TheHandleIsNineScreenPixels) {
    TObjectsFixture f;
    EXPECT_EQ(f.engine.SizerHandleSize(), kHandle);
    f.ctx.Zoom = 0.5f;
    // 9 * 600 / 96 is 56.25 units, and half the zoom doubles that to 112.5, which rounds up.
    EXPECT_EQ(f.engine.SizerHandleSize(), 113);  // round(112.5)
    f.ctx.Zoom = 3.0f;
    // Above zoom 1 the size in units stays that of zoom 1, so the handle grows on screen together
    // with the page.
    EXPECT_EQ(f.engine.SizerHandleSize(), kHandle);
    f.engine.ScreenRes = 120;
    f.ctx.Zoom = 1.0f;
    // 9 * 600 / 120: a finer screen has smaller pixels, so fewer units make up nine of them.
    EXPECT_EQ(f.engine.SizerHandleSize(), 45);
}

// Inactive handles are still drawn, but they neither claim the table nor write to it, so the
// entries of another page survive.
TEST(PageObjects, InactiveHandlesLeaveTheTableAlone) {
    TObjectsFixture f;
    f.engine.EditOptions = {TLXOEditOption::lxoObjectResizingKeepRatio};
    auto a = f.Object("a");
    f.Image(a.get(), 1000, 2000, k40px, k40px, 0);
    f.ctx.SelectedObject = a.get();
    f.engine.OnTextObjectPaint = [](TLXORTFEnginePaint*, TLXOTextObj*, platform::TCanvas*, int32_t,
                                    int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    TLXOVirtPage*, TLXOTextObjectPaintModes, TLXOPaintExtraParams&,
                                    TLXOTextObjectPaintResult& result) {
        // Added to the proposed result without taking anything out, so contents and handles are
        // painted as usual.
        result.Include(R::lxoobjSizerRectsAreInactive);
    };
    // A table of another page entry stays as it was.
    f.engine.SizerPageEntry = 7;
    f.engine.SizerRects[5] = TRect{1, 2, 3, 4};
    f.engine.PaintPageObjects(0, 0, &f.page, false);
    // At 40 pixels the keep-ratio option leaves just the bottom right handle. Its corner is at
    // 1000 + 250 - 56 = 1194, and at 2194 vertically.
    const int32_t x = 1000 + k40px - kHandle, y = 2000 + k40px - kHandle;
    EXPECT_EQ(f.Inverted(), (std::vector<TRect>{{x, y, x + kHandle, y + kHandle}}));
    EXPECT_EQ(f.engine.SizerPageEntry, 7);
    EXPECT_EQ(f.engine.SizerRects[5], (TRect{1, 2, 3, 4}));
}

TEST(PageObjects, AReleasedHandleTableIsClearedWhenClaimedAgain) {
    TObjectsFixture f;
    // A leftover rectangle in a table marked as released. If claiming did not clear it, handle 3
    // would seem to be present on the new page.
    f.engine.SizerRects[3] = TRect{1, 2, 3, 4};
    f.engine.SizerPageEntry = -1;
    f.engine.InvertSizerHandle(f.canvas, 10, 20, 6, false);
    EXPECT_EQ(f.engine.SizerRects[3], TRect{});
    EXPECT_EQ(f.engine.SizerRects[6], (TRect{10, 20, 10 + kHandle, 20 + kHandle}));
    // The first handle after a release takes the table over for the current page, so the second
    // call below finds it claimed and clears nothing.
    EXPECT_EQ(f.engine.SizerPageEntry, 2);
    // Claimed: later handles add to it.
    f.engine.InvertSizerHandle(f.canvas, 30, 40, 2, false);
    EXPECT_EQ(f.engine.SizerRects[6], (TRect{10, 20, 10 + kHandle, 20 + kHandle}));
    EXPECT_EQ(f.engine.SizerRects[2], (TRect{30, 40, 30 + kHandle, 40 + kHandle}));
    // A handle number outside 1..8 inverts but records nothing.
    f.engine.InvertSizerHandle(f.canvas, 50, 60, 9, false);
    EXPECT_EQ(f.engine.SizerRects[0], TRect{});
    // All three calls invert, including the one with the number that the table cannot hold.
    EXPECT_EQ(f.Inverted().size(), 3u);
}

TEST(PageObjects, SelectionOutlineOfAnObjectWithoutFrame) {
    for (uint8_t frame : {uint8_t{0}, uint8_t{0x02}}) {
        SCOPED_TRACE(static_cast<int>(frame));
        TObjectsFixture f;
        // Object selecting without any resizing option, so the outline appears with no handles
        // around it.
        f.engine.EditOptions = {TLXOEditOption::lxoObjectSelecting};
        auto a = f.Object("a");
        a->Frame = frame;
        TLXOVirtPageImage* image = f.Image(a.get(), 1000, 2000, 300, 200, 0);
        image->FrameInset = 5;
        f.ctx.SelectedObject = a.get();
        f.engine.PaintPageObjects(0, 0, &f.page, false);
        const auto rects = f.Of(TCanvasRecordKind::rkRectangle);
        // An object with a visible frame of its own gets no selection outline on top.
        if (frame != 0) {
            ASSERT_EQ(rects.size(), 1u);  // the object's own frame
            continue;
        }
        ASSERT_EQ(rects.size(), 3u);
        // The frame inset moves the outline from 1000, 2000 to 1005, 2005, and the first black
        // rectangle lies one unit outside that: 1004, and 300 + 2 wide.
        EXPECT_EQ(rects[0]->Rect, (TRect{1004, 2004, 1004 + 302, 2004 + 202}));
        EXPECT_EQ(rects[1]->Rect, (TRect{1005, 2005, 1305, 2205}));
        EXPECT_EQ(rects[0]->Pen.Color, 0u);
        EXPECT_TRUE(rects[1]->Pen.Cosmetic);
        // The wide coloured outline follows the second rectangle except for its bottom edge, which
        // is one unit lower.
        EXPECT_EQ(rects[2]->Rect, (TRect{1005, 2005, 1305, 2206}));
        EXPECT_EQ(rects[2]->Pen.Color, f.engine.GetSelectionColor());
        EXPECT_EQ(rects[2]->Pen.Width, 10);
        EXPECT_FALSE(rects[2]->Brush.Visible());
        // Width and colour of the pen are put back after the wide outline, so the next drawing
        // starts with a black hairline.
        EXPECT_EQ(f.canvas.Pen().Width, 0);
        EXPECT_EQ(f.canvas.Pen().Color, 0u);
    }
}

// An anchor needs formatting symbols shown and anchors not switched off, and then either the
// option for its kind of object or the object being selected. A locked position drops the
// connecting line but keeps the sign.
TEST(PageObjects, AnchorsOfPositionedObjects) {
    struct Case {
        const char* name;
        bool symbols;
        bool selected;
        TLXOViewOptions view;
        TLXOViewOptionsEx viewEx;
        // The engine tells text boxes from other objects by this name, so the probe can stand for
        // either kind.
        const char* className;
        bool fixed;
        bool line;
        bool sign;
    };
    using VX = TLXOViewOptionEx;
    const Case cases[] = {
        {"image anchors always",
         true,
         false,
         {},
         {VX::lxoAlwaysDrawImageAnchors},
         "TProbeObject",
         false,
         true,
         true},
        {"without formatting symbols",
         false,
         false,
         {},
         {VX::lxoAlwaysDrawImageAnchors},
         "TProbeObject",
         false,
         false,
         false},
        {"anchors switched off",
         true,
         false,
         {TLXOViewOption::lxoDontDrawObjectAnchors},
         {VX::lxoAlwaysDrawImageAnchors},
         "TProbeObject",
         false,
         false,
         false},
        {"text box needs its own option",
         true,
         false,
         {},
         {VX::lxoAlwaysDrawImageAnchors},
         "TLXOORTFTextBox",
         false,
         false,
         false},
        {"text box anchors",
         true,
         false,
         {},
         {VX::lxoAlwaysDrawTextboxAnchors},
         "TLXOORTFTextBox",
         false,
         true,
         true},
        {"the selected object", true, true, {}, {}, "TProbeObject", false, true, true},
        {"a locked position has no line", true, true, {}, {}, "TProbeObject", true, false, true},
        {"not selected, no option", true, false, {}, {}, "TProbeObject", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TObjectsFixture f;
        if (c.symbols) f.ctx.PaintModes.Include(M::lxopShowSymbolsOptional);
        f.engine.SetViewOptions(c.view);
        f.engine.SetViewOptionsEx(c.viewEx);
        f.engine.EditOptions = {TLXOEditOption::lxoObjectSelecting};
        auto a = f.Object("a", false, c.className);
        if (c.fixed) a->Mode.Include(TLXOTextObjMode::lxomFixedPos);
        TLXOVirtPageImage* image = f.Image(a.get(), 3000, 2600, 300, 200, 0);
        // The anchor is kept in page coordinates apart from the object's position. The block's
        // offset of 100, 50 is added to both, giving 300, 2450 for the anchor and 3100, 2650 for
        // the object.
        image->Anchor = 200;
        image->AnchorY = 2400;
        if (c.selected) f.ctx.SelectedObject = a.get();
        f.engine.PaintPageObjects(100, 50, &f.page, false);
        const int32_t ax = 300, ay = 2450, x = 3100, y = 2650, p = 6;
        // Colour values have blue in the high byte, so the selected object's anchor is blue;
        // otherwise it takes the system's shadow colour.
        const platform::TColor color =
            c.selected ? 0xFF0000 : platform::ColorToRGB(platform::clBtnShadow);
        std::vector<std::vector<platform::TPoint>> want;
        if (c.line) {
            // The anchor at 300 lies left of half the object's left edge, 1550. The line therefore
            // runs level to 1550 and then slants to the object's corner.
            want.push_back({{ax, ay}, {x / 2, ay}});
            want.push_back({{x / 2, ay}, {x, y}});
        }
        // The stroke of the sign is a polyline as well, so it follows the connecting lines in the
        // same list. It goes from 294, 2456 up to 330, 2390.
        if (c.sign) want.push_back({{ax - p, ay + p}, {ax + 5 * p, ay - 10 * p}});
        std::vector<std::vector<platform::TPoint>> got;
        const auto lines = f.Lines();
        for (const TCanvasRecord* r : lines) got.push_back(r->Points[0]);
        EXPECT_EQ(got, want);
        if (c.line) {
            EXPECT_EQ(lines[0]->Pen.Style, platform::TPenStyle::psDot);
            EXPECT_EQ(lines[0]->Pen.Color, color);
        }
        const auto ellipses = f.Of(TCanvasRecordKind::rkEllipse);
        ASSERT_EQ(ellipses.size(), c.sign ? 1u : 0u);
        if (c.sign) {
            // The sign is drawn after the connecting line, so its stroke is the last polyline
            // whether or not a line was drawn.
            EXPECT_EQ(lines.back()->Pen.Width, 2);
            // The head of the sign at the upper end of the stroke, 42 units across: 312, 2366 to
            // 354, 2408.
            EXPECT_EQ(ellipses[0]->Rect, (TRect{ax + 2 * p, ay - 14 * p, ax + 9 * p, ay - 7 * p}));
            EXPECT_EQ(ellipses[0]->Brush.Color, color);
        }
    }
}

// Half of the left edge is 1500, and the anchor at 2000 is already past it. Bending there would
// lead backwards, so the level part goes on to 3000 and the second part drops straight down.
TEST(PageObjects, AnAnchorRightOfHalfTheObjectsLeftGoesStraightToItsEdge) {
    TObjectsFixture f;
    f.ctx.PaintModes.Include(M::lxopShowSymbolsOptional);
    f.engine.SetViewOptionsEx({TLXOViewOptionEx::lxoAlwaysDrawImageAnchors});
    auto a = f.Object("a");
    TLXOVirtPageImage* image = f.Image(a.get(), 3000, 2600, 300, 200, 0);
    image->Anchor = 2000;
    image->AnchorY = 2400;
    f.engine.PaintPageObjects(0, 0, &f.page, false);
    const auto lines = f.Lines();
    // At least two, because the stroke of the anchor sign adds another polyline.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0]->Points[0], (std::vector<platform::TPoint>{{2000, 2400}, {3000, 2400}}));
    EXPECT_EQ(lines[1]->Points[0], (std::vector<platform::TPoint>{{3000, 2400}, {3000, 2600}}));
}

// The list gives each painted object's place relative to the scrolled paint origin in layout
// units. It grows by layer, so a front-layer paint lists a and not b.
TEST(PageObjects, DesktopPaintsListThePaintedObjectsWithTheirWindowPlace) {
    TObjectsFixture f;
    auto a = f.Object("a");
    auto b = f.Object("b");
    f.Image(a.get(), 100, 200, 300, 300, 0);
    f.Image(b.get(), 500, 600, 300, 300, kWrapBehind);
    f.ctx.Params.X = 48;   // screen pixels: 300 layout units
    f.ctx.Params.Y = 960;  // 6000
    f.engine.PaintPageObjects(0, 0, &f.page, false);
    ASSERT_EQ(f.engine.PaintedObjects.size(), 1u);
    EXPECT_EQ(f.engine.PaintedObjects[0].TextObj, a.get());
    // 48 pixels * 600 / 96 = 300, plus the object's 100; vertically 6000 + 200.
    EXPECT_EQ(f.engine.PaintedObjects[0].WindowX, 400);
    EXPECT_EQ(f.engine.PaintedObjects[0].WindowY, 6200);
    // The page's record holds the same place as the list.
    EXPECT_EQ(f.page.GetImage(0)->WindowX, 400);

    // At zoom 2 a screen pixel is half as many layout units.
    f.engine.PaintedObjects.clear();
    f.ctx.Zoom = 2.0f;
    f.engine.PaintPageObjects(0, 0, &f.page, true);
    ASSERT_EQ(f.engine.PaintedObjects.size(), 1u);
    // Now 48 pixels are 150 units and 960 pixels are 3000, to which the position of b is added.
    EXPECT_EQ(f.engine.PaintedObjects[0].WindowX, 150 + 500);
    EXPECT_EQ(f.engine.PaintedObjects[0].WindowY, 3000 + 600);

    // Printing lists nothing.
    TObjectsFixture g;
    auto c = g.Object("c");
    g.Image(c.get(), 100, 200, 300, 300, 0);
    g.ctx.PaintModes = {M::lxopOutputToPrinter};
    g.engine.PaintPageObjects(0, 0, &g.page, false);
    // The object itself is painted, so the empty list below is due to the printer target and not
    // to a skipped object.
    EXPECT_EQ(g.paints.size(), 1u);
    EXPECT_TRUE(g.engine.PaintedObjects.empty());
}

// Embedded objects can change the canvas font, so the object layer leaves a known state: plain
// Arial with the default charset. The font name in the paint record is emptied too, since it would
// no longer match the canvas.
TEST(PageObjects, FontAndPaintRecordAfterwards) {
    TObjectsFixture f;
    f.canvas.Font().SetName("Courier");
    f.canvas.Font().SetStyle({platform::TFontStyle::fsBold});
    f.ctx.Extra.FontName = "Courier";
    auto a = f.Object("a");
    f.Image(a.get(), 100, 200, 300, 300, 0);
    f.engine.PaintPageObjects(0, 0, &f.page, false);
    EXPECT_EQ(f.canvas.Font().Name(), "Arial");
    EXPECT_TRUE(f.canvas.Font().Style().Empty());
    EXPECT_EQ(f.canvas.Font().Charset(), platform::DEFAULT_CHARSET);
    EXPECT_TRUE(f.ctx.Extra.FontName.empty());
}

TEST(PageObjects, NothingWithoutAPaintInProgress) {
    TObjectsFixture f;
    auto a = f.Object("a");
    f.Image(a.get(), 100, 200, 300, 300, 0);
    // Each of the two missing inputs is tried by itself: first no context with a valid page, then,
    // with the context restored, no page. Both calls must return without drawing.
    f.engine.PaintContext = nullptr;
    f.engine.PaintPageObjects(0, 0, &f.page, false);
    f.engine.PaintContext = &f.ctx;
    f.engine.PaintPageObjects(0, 0, nullptr, false);
    EXPECT_TRUE(f.paints.empty());
    EXPECT_TRUE(f.canvas.Records().empty());
}

}  // namespace
}  // namespace pageobjects_test
