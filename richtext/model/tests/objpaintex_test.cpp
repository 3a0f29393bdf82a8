// Embedded objects painted for an engine: device pixels, the bitmap route of
// turned and smoothed pictures, placed objects, and linked data requested of
// the document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/system/graphtypes.h"
#include "platform/system/streams.h"
#include "richtext/layout/engine.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/object.h"
#include "richtext/model/tests/bitmap_doubles.h"
#include "richtext/model/tests/test_engine.h"

namespace richtext {
namespace objpaintex_test {
namespace {

using platform::TBitmap;
using platform::TRect;

// Passed as the modes argument of PaintEx. With 0 in its place the device pixel route is not
// taken, whatever the object's options are.
constexpr int32_t kInEditor = 1;

using testing::Filled;
using testing::kBlue;
using testing::kRed;
using testing::kWhite;
using testing::PaintedArea;

// Left half red, right half blue.
std::unique_ptr<TBitmap> Halves(int32_t w, int32_t h) {
    std::unique_ptr<TBitmap> b = Filled(w, h, kBlue);
    // For an odd width the division rounds down and the middle column stays blue. The callers here
    // pass even widths.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w / 2; ++x) b->SetPixel(x, y, kRed);
    return b;
}

// Red and blue pixels in turn.
std::unique_ptr<TBitmap> Checkers(int32_t w, int32_t h) {
    std::unique_ptr<TBitmap> b = Filled(w, h, kBlue);
    // Every neighbour to the side, above or below has the other colour, so averaging adjacent
    // pixels produces a third one. MixedPixels relies on this to tell smoothing from plain
    // stretching.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((x + y) % 2 == 0) b->SetPixel(x, y, kRed);
    return b;
}

// Pixels inside Area that are neither red nor blue (mixed by smoothing).
int32_t MixedPixels(const TBitmap& b, const TRect& area) {
    // White counts as mixed too, so the area must lie wholly inside what was painted. Right and
    // Bottom are exclusive.
    int32_t n = 0;
    for (int32_t y = area.Top; y < area.Bottom; ++y)
        for (int32_t x = area.Left; x < area.Right; ++x)
            if (b.Pixel(x, y) != kRed && b.Pixel(x, y) != kBlue) ++n;
    return n;
}

// An object that asks to be placed, or to be smoothed always.
class TPlacedPicture : public TLXOObject {
  public:
    using TLXOObject::TLXOObject;
    // Both answers come from fields, so a test can switch placing and smoothing separately on one
    // class. Placing is on from the start, and a test about smoothing has to turn it off.
    bool IsPlacedObject() const override { return Placed; }
    bool ForceSmoothPaint() const override { return Force; }
    bool Placed = true;
    bool Force = false;
};

// A document whose page holds pictures of up to 9000 x 18000 twips.
struct TPaintFixture {
    TPaintFixture() { doc.SetProps(&props); }
    // The document lets go of the properties while both still exist. Members are destroyed in
    // reverse order, so props, declared first, also outlasts doc.
    ~TPaintFixture() { doc.SetProps(nullptr); }
    TLXORTFProps props;
    TLXORTFDataCollection doc;
    testing::TTestEngine engine;
};

TEST(ObjectPaintEx, WithoutDeviceOptionOrEditorModeItIsPaint) {
    struct Case {
        uint8_t options;
        int32_t modes;
    };
    // The device route needs bit 1 in the options and editor mode together. Each row lacks one of
    // them: no option at all, no editor mode, and option 2 without option 1.
    const Case kCases[] = {{0, kInEditor}, {1, 0}, {2, kInEditor}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "options " << int(c.options) << " modes " << c.modes);
        TPaintFixture f;
        std::unique_ptr<TBitmap> canvas = Filled(100, 100, kWhite);
        std::unique_ptr<TBitmap> picture = Checkers(20, 20);
        TLXOObject obj(&f.doc);
        obj.SetGraphic(picture.get());
        obj.PaintOptions = c.options;
        // Set so that a wrongly chosen route would show: the device route honours the angle, plain
        // painting ignores it.
        obj.SetRotation(90);
        obj.PaintEx(&canvas->Canvas(), TRect{10, 10, 30, 50}, &f.engine, 72, 120, c.modes, 0);
        // PaintEx takes the vertical resolution before the horizontal one: 72 and 120 are passed
        // in that order and arrive as Y and X. Equal values would hide an exchange.
        EXPECT_EQ(obj.CanvasResX, 120);
        EXPECT_EQ(obj.CanvasResY, 72);
        // Stretched, not turned: only red and blue.
        EXPECT_EQ(PaintedArea(*canvas), (TRect{10, 10, 30, 50}));
        // A 20 x 20 picture doubled in height by repeating pixels contains its two original
        // colours and nothing else.
        EXPECT_EQ(MixedPixels(*canvas, TRect{10, 10, 30, 50}), 0);
        EXPECT_EQ(canvas->Canvas().SaveDepth(), 0);
    }
}

TEST(ObjectPaintEx, InDevicePixelsAtTheRectangleTheStateComesBack) {
    TPaintFixture f;
    std::unique_ptr<TBitmap> canvas = Filled(100, 100, kWhite);
    // The shifted origin separates logical from device coordinates. A rectangle at (0,0) has to
    // appear at (5,5), and painting must hand the same origin back.
    canvas->Canvas().SetOrigin(platform::TPoint{5, 5});
    std::unique_ptr<TBitmap> picture = Halves(20, 10);
    TLXOObject obj(&f.doc);
    obj.SetGraphic(picture.get());
    obj.PaintOptions = 1;
    // Scale 1 and scale 2 into rectangles of the canvas's logical space.
    obj.PaintEx(&canvas->Canvas(), TRect{0, 0, 20, 10}, &f.engine, 96, 96, kInEditor, 0);
    obj.PaintEx(&canvas->Canvas(), TRect{30, 40, 70, 60}, &f.engine, 96, 96, kInEditor, 0);
    // The first picture covers 5 to 25 across and 5 to 15 down, so (24,14) is its last pixel. The
    // second is twice the size, from (35,45) to (75,65), with its last pixel at (74,64). The
    // painted area spans both.
    EXPECT_EQ(canvas->Pixel(5, 5), kRed);
    EXPECT_EQ(canvas->Pixel(24, 14), kBlue);
    EXPECT_EQ(canvas->Pixel(35, 45), kRed);
    EXPECT_EQ(canvas->Pixel(74, 64), kBlue);
    EXPECT_EQ(PaintedArea(*canvas), (TRect{5, 5, 75, 65}));
    EXPECT_EQ(canvas->Canvas().SaveDepth(), 0);
    EXPECT_EQ(canvas->Canvas().Origin(), (platform::TPoint{5, 5}));
    // The engine's option for placed objects was not turned on, so the calls leave no record with
    // it.
    EXPECT_EQ(f.engine.PlacedObjectCount(), 0);
}

TEST(ObjectPaintEx, AQuarterTurnIsFittedAndCentred) {
    TPaintFixture f;
    std::unique_ptr<TBitmap> canvas = Filled(100, 100, kWhite);
    std::unique_ptr<TBitmap> picture = Halves(40, 20);
    TLXOObject obj(&f.doc);
    obj.SetGraphic(picture.get());
    obj.PaintOptions = 1;
    obj.SetRotation(90);
    // Scale 1; the turned picture is 20 x 40, fitted into 40 x 20 it is
    // 10 x 20 and stands centred.
    obj.PaintEx(&canvas->Canvas(), TRect{10, 10, 50, 30}, &f.engine, 96, 96, kInEditor, 0);
    // The factor is the smaller of 40 / 20 and 20 / 40, that is 0.5. The 10 pixel wide result
    // starts at 10 + (40 - 10) / 2 = 25 and takes the full height of 20.
    EXPECT_EQ(PaintedArea(*canvas), (TRect{25, 10, 35, 30}));
    // The left half went to the top.
    EXPECT_EQ(canvas->Pixel(30, 11), kRed);
    EXPECT_EQ(canvas->Pixel(30, 28), kBlue);
    EXPECT_EQ(canvas->Canvas().SaveDepth(), 0);
}

TEST(ObjectPaintEx, AHalfTurnOfTheRectanglesSizeIsDrawnAsItIs) {
    TPaintFixture f;
    std::unique_ptr<TBitmap> canvas = Filled(60, 60, kWhite);
    std::unique_ptr<TBitmap> picture = Halves(20, 10);
    TLXOObject obj(&f.doc);
    obj.SetGraphic(picture.get());
    obj.PaintOptions = 1;
    obj.SetRotation(180);
    obj.PaintEx(&canvas->Canvas(), TRect{10, 10, 30, 20}, &f.engine, 96, 96, kInEditor, 0);
    // Turned by 180 degrees the picture still measures 20 x 10, exactly the rectangle's size, so
    // neither fitting nor centring moves it. The two probes then show that the halves changed
    // sides.
    EXPECT_EQ(PaintedArea(*canvas), (TRect{10, 10, 30, 20}));
    EXPECT_EQ(canvas->Pixel(11, 15), kBlue);
    EXPECT_EQ(canvas->Pixel(28, 15), kRed);
}

TEST(ObjectPaintEx, LargePicturesTakeTheSmoothingRouteWhenAskedFor) {
    struct Case {
        const char* name;
        uint8_t options;
        bool force;
        bool documentSmoothing;
        int32_t side;  // of the square rectangle; the picture is 200 pixels
        bool smoothed;
    };
    // Option 3 is the device option 1 together with 2. Shrinking needs no more than that, while
    // growing to 300 also needs SmoothPictures on the document or an object that forces it.
    // Forcing has no effect at 200 pixels, since nothing is scaled.
    const Case kCases[] = {
        {"shrunk with option 2", 3, false, false, 100, true},
        {"shrunk without option 2", 1, false, false, 100, false},
        {"grown by half without document smoothing", 3, false, false, 300, false},
        {"grown by half with document smoothing", 3, false, true, 300, true},
        {"forced at its own size", 3, true, false, 200, false},
        {"forced when grown", 3, true, false, 300, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TPaintFixture f;
        f.doc.SmoothPictures = c.documentSmoothing;
        std::unique_ptr<TBitmap> canvas = Filled(320, 320, kWhite);
        std::unique_ptr<TBitmap> picture = Checkers(200, 200);
        TPlacedPicture obj(&f.doc);
        // The class places itself by default, and a placed object recorded by its engine is
        // painted without smoothing, so this is turned off to leave smoothing as the only thing
        // examined.
        obj.Placed = false;
        obj.Force = c.force;
        obj.SetGraphic(picture.get());
        obj.PaintOptions = c.options;
        const TRect rect{0, 0, c.side, c.side};
        obj.PaintEx(&canvas->Canvas(), rect, &f.engine, 96, 96, kInEditor, 0);
        // Enlarged through a bitmap, the pixels on the rim map outside the
        // picture and keep the white background.
        const TRect area = PaintedArea(*canvas);
        // One pixel of tolerance on each side, for the rim that may stay white when the picture is
        // enlarged. A stricter comparison would fail for the smoothed cases.
        EXPECT_GE(area.Left, 0);
        EXPECT_LE(area.Left, 1);
        EXPECT_GE(area.Top, 0);
        EXPECT_LE(area.Top, 1);
        EXPECT_GE(area.Right, c.side - 1);
        EXPECT_LE(area.Right, c.side);
        EXPECT_GE(area.Bottom, c.side - 1);
        EXPECT_LE(area.Bottom, c.side);
        // Two pixels are left out on every side because a white rim, or pixels blended with it,
        // would count as mixed and make an unsmoothed picture look smoothed.
        EXPECT_EQ(MixedPixels(*canvas, TRect{2, 2, c.side - 2, c.side - 2}) > 0, c.smoothed);
    }
}

TEST(ObjectPaintEx, SmallPicturesAndPlacedObjectsAreNotSmoothed) {
    TPaintFixture f;
    // 90 pixels are below an inch.
    std::unique_ptr<TBitmap> canvas = Filled(100, 100, kWhite);
    std::unique_ptr<TBitmap> small = Checkers(90, 90);
    TLXOObject obj(&f.doc);
    obj.SetGraphic(small.get());
    obj.PaintOptions = 3;
    obj.PaintEx(&canvas->Canvas(), TRect{0, 0, 45, 45}, &f.engine, 96, 96, kInEditor, 0);
    // Halved in size and with both options set, this picture meets the other conditions for
    // smoothing. Its size below 96 pixels is what keeps the colours pure.
    EXPECT_EQ(MixedPixels(*canvas, TRect{0, 0, 45, 45}), 0);

    // From here on size no longer stands in the way: 200 pixels shrunk to 100 with option 3 is
    // what the previous test shows as smoothed. The object being placed makes the difference.
    f.engine.UsePlacedObjects = true;
    std::unique_ptr<TBitmap> large = Checkers(200, 200);
    TPlacedPicture placed(&f.doc);
    placed.SetGraphic(large.get());
    placed.PaintOptions = 3;
    std::unique_ptr<TBitmap> second = Filled(120, 120, kWhite);
    placed.PaintEx(&second->Canvas(), TRect{0, 0, 100, 100}, &f.engine, 96, 96, kInEditor, 0);
    EXPECT_EQ(MixedPixels(*second, TRect{0, 0, 100, 100}), 0);
    EXPECT_EQ(f.engine.PlacedObjectCount(), 1);
}

TEST(ObjectPaintEx, PlacedObjectsAreRecordedByTheEngineThatPaintsThem) {
    TPaintFixture f;
    // Both engines are declared before the object and so are destroyed after it; the engine the
    // object remembers is still there when the object goes.
    testing::TTestEngine other;
    std::unique_ptr<TBitmap> canvas = Filled(100, 100, kWhite);
    std::unique_ptr<TBitmap> picture = Halves(20, 10);
    TPlacedPicture obj(&f.doc);
    obj.SetGraphic(picture.get());
    obj.PaintOptions = 1;
    const TRect rect{10, 10, 30, 20};
    // Without the engine's option nothing is recorded.
    obj.PaintEx(&canvas->Canvas(), rect, &f.engine, 96, 96, kInEditor, 0);
    EXPECT_EQ(f.engine.PlacedObjectCount(), 0);
    f.engine.UsePlacedObjects = true;
    other.UsePlacedObjects = true;
    obj.PaintEx(&canvas->Canvas(), rect, &f.engine, 96, 96, kInEditor, 0);
    // An assertion, because the next lines read record 0, which has to exist.
    ASSERT_EQ(f.engine.PlacedObjectCount(), 1);
    // The record keeps the rectangle as it was passed in, and refers to the very object and canvas
    // used, compared here by address.
    EXPECT_EQ(f.engine.PlacedObjects(0).Rect, rect);
    EXPECT_EQ(f.engine.PlacedObjects(0).Object, &obj);
    EXPECT_EQ(f.engine.PlacedObjects(0).Canvas, &canvas->Canvas());
    EXPECT_EQ(obj.PlacingEngine(), &f.engine);
    // Being recorded does not replace painting; the picture is on the canvas as well.
    EXPECT_EQ(PaintedArea(*canvas), rect);
    // Painted by another engine, the first drops it.
    obj.PaintEx(&canvas->Canvas(), rect, &other, 96, 96, kInEditor, 0);
    // An object belongs to one engine at a time. Painting through the second moves the record
    // there, so the first is not left with an entry for an object it no longer shows.
    EXPECT_EQ(f.engine.PlacedObjectCount(), 0);
    EXPECT_EQ(other.PlacedObjectCount(), 1);
    EXPECT_EQ(obj.PlacingEngine(), &other);
    obj.ReleaseFromEngine();
    // Releasing removes the engine's record while the object itself lives on.
    EXPECT_EQ(other.PlacedObjectCount(), 0);
}

TEST(ObjectPaintEx, WithoutContentItPaintsNothingAndRestores) {
    TPaintFixture f;
    std::unique_ptr<TBitmap> canvas = Filled(40, 40, kWhite);
    TLXOObject obj(&f.doc);
    // Smoothing and a quarter turn are both requested, which would send a picture through a
    // bitmap. Without a picture there is no size to turn or fit, and the call has to end early
    // with the canvas state balanced.
    obj.PaintOptions = 3;
    obj.SetRotation(90);
    obj.PaintEx(&canvas->Canvas(), TRect{0, 0, 20, 20}, &f.engine, 96, 96, kInEditor, 0);
    EXPECT_EQ(PaintedArea(*canvas), TRect{});
    EXPECT_EQ(canvas->Canvas().SaveDepth(), 0);
    // A null canvas is accepted. There is nothing to compare afterwards; returning normally is the
    // whole expectation.
    obj.PaintEx(nullptr, TRect{0, 0, 20, 20}, &f.engine, 96, 96, kInEditor, 0);
}

// A linked object class whose data kind is empty unless given.
class TLinkedObject : public TLXOObject {
  public:
    using TLXOObject::TLXOObject;
    std::string ClassName() const override { return "TLinkedObject"; }
    std::string GetDefaultExtension() const override { return std::string(); }
    // Reads nothing and merely counts, so a test can see whether LoadData went on to the object's
    // own data or was satisfied by the document's handler.
    int32_t LoadFromStream(platform::TStream*) override {
        ++Loads;
        return 1;
    }
    int32_t Loads = 0;
};

std::unique_ptr<platform::TMemoryStream> LinkedStream(TLXORTFDataCollection* doc) {
    TLinkedObject source(doc);
    // The name is what makes the object a linked one. It goes into the header that SaveWithHeader
    // writes, and a later LoadData gets it from there.
    source.StreamName = "pictures/logo.png";
    auto stream = std::make_unique<platform::TMemoryStream>();
    source.SaveWithHeader(stream.get());
    return stream;
}

TEST(ObjectLinkedData, TheDocumentIsAskedOnceForLinkedData) {
    TPaintFixture f;
    std::unique_ptr<platform::TMemoryStream> stream = LinkedStream(&f.doc);
    std::vector<std::string> asked;
    // Built without a name: the one the handler receives below can only have come out of the
    // stream.
    TLinkedObject obj(&f.doc);
    f.doc.OnRequestObjectData = [&](TLXORTFDataCollection* doc, TLXOObject* object,
                                    const std::string& name, bool& loaded) {
        EXPECT_EQ(doc, &f.doc);
        EXPECT_EQ(object, &obj);
        asked.push_back(name);
        // Loading again from inside the request asks nothing more.
        obj.LoadData(stream.get(), false);
        // Set after the nested load. This flag is how the handler tells the document that the
        // object now has its data; leaving it alone means it has not.
        loaded = true;
    };
    obj.LoadData(stream.get(), false);
    EXPECT_EQ(asked, (std::vector<std::string>{"pictures/logo.png"}));
    EXPECT_TRUE(obj.DataLoaded);
    // The handler answered for the data, so the object's own reader was not called even once.
    EXPECT_EQ(obj.Loads, 0);
    // Loaded: not asked again.
    obj.LoadData(stream.get(), false);
    EXPECT_EQ(asked.size(), 1u);
}

TEST(ObjectLinkedData, AHandlerThatLoadsNothingIsAskedAgainNextTime) {
    TPaintFixture f;
    std::unique_ptr<platform::TMemoryStream> stream = LinkedStream(&f.doc);
    int32_t asked = 0;
    f.doc.OnRequestObjectData = [&](TLXORTFDataCollection*, TLXOObject*, const std::string&,
                                    bool&) { ++asked; };
    TLinkedObject obj(&f.doc);
    obj.LoadData(stream.get(), false);
    obj.LoadData(stream.get(), false);
    // With the flag untouched the object stays unloaded, and each load asks anew instead of
    // remembering the failed attempt.
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(obj.DataLoaded);
    // A failing handler leaves the request open for the next load.
    f.doc.OnRequestObjectData = [&](TLXORTFDataCollection*, TLXOObject*, const std::string&,
                                    bool&) { throw std::runtime_error("offline"); };
    // The exception passes through LoadData to the caller. The mark that keeps nested loads from
    // asking has to be lifted on this way out too, or the load after it would ask nobody and
    // DataLoaded would stay false.
    EXPECT_THROW(obj.LoadData(stream.get(), false), std::runtime_error);
    f.doc.OnRequestObjectData = [&](TLXORTFDataCollection*, TLXOObject*, const std::string&,
                                    bool& loaded) { loaded = true; };
    obj.LoadData(stream.get(), false);
    EXPECT_TRUE(obj.DataLoaded);
}

TEST(ObjectLinkedData, ADocumentThatEmbedsLinkedDataNeitherAsksNorLeavesItOut) {
    TPaintFixture f;
    // Set before the stream is written, so both saving and loading happen with the setting on.
    f.doc.EmbedLinkedData = true;
    int32_t asked = 0;
    f.doc.OnRequestObjectData = [&](TLXORTFDataCollection*, TLXOObject*, const std::string&,
                                    bool&) { ++asked; };
    std::unique_ptr<platform::TMemoryStream> stream = LinkedStream(&f.doc);
    TLinkedObject obj(&f.doc);
    obj.LoadData(stream.get(), false);
    EXPECT_EQ(asked, 0);
    // Counted as loaded although no handler ran, because the data is expected in the stream and
    // not from outside.
    EXPECT_TRUE(obj.DataLoaded);

    // Written with its data: the object is saved as embedded (its data kind
    // follows the properties, SaveData writes after it).
    TLXOObject linked(&f.doc);
    linked.StreamName = "logo.png";
    platform::TMemoryStream out;
    linked.SaveWithHeader(&out);
    // The same object is written a second time with nothing but this setting changed, so a
    // difference between the two streams comes from it. The setting is consulted when saving, not
    // when the object is made.
    f.doc.EmbedLinkedData = false;
    platform::TMemoryStream plain;
    linked.SaveWithHeader(&plain);
    // The second buffer gets its length from the first and is filled by its own size, so equal
    // sizes must hold before anything is read.
    ASSERT_EQ(out.Size(), plain.Size());
    std::string a(static_cast<size_t>(out.Size()), '\0'), b(a);
    // Writing leaves the position at the end; without going back there would be nothing to read.
    out.SetPosition(0);
    plain.SetPosition(0);
    out.ReadBuffer(a.data(), static_cast<int32_t>(a.size()));
    plain.ReadBuffer(b.data(), static_cast<int32_t>(b.size()));
    // The last four bytes are the data kind: three question marks and a zero when embedded, four
    // zeros when linked. The length is given to the string explicitly, since the zero would
    // otherwise end the text after three characters.
    EXPECT_EQ(a.substr(a.size() - 4), std::string("???\0", 4));
    EXPECT_EQ(b.substr(b.size() - 4), std::string(4, '\0'));
}

}  // namespace
}  // namespace objpaintex_test
}  // namespace richtext
