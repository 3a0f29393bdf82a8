// The background picture of a paragraph, or of its named style, painted
// into each line's rectangle below the text by its picture mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/graphics/graphics.h"
#include "richtext/layout/tests/line_paint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/document.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"

namespace richtext {
namespace linebackground_test {
namespace {

using platform::TCanvasRecordKind;

// An embedded object holding a 4 x 2 bitmap, entered into the document.
TLXOObject* Picture(TLXORTFDataCollection* doc) {
    auto* obj = new TLXOObject(doc);
    std::unique_ptr<platform::TBitmap> bitmap = platform::GraphicsBackend().CreateBitmap();
    bitmap->SetSize(4, 2);
    obj->SetGraphic(bitmap.get());
    obj->WidthTW = 4 * 15;
    obj->HeightTW = 2 * 15;
    doc->Objects()->Add(obj);
    return obj;
}

TEST(LineBackground, APictureFillsTheLineByItsMode) {
    struct Case {
        const char* name;
        int32_t mode;
        const char* image;  // the first image record
        int32_t images;
    };
    // The line: X 1000, Y 2000, 30000 wide, 200 high (line_paint.h); the
    // picture 60 x 30 twips is 25 x 12 units at 600 dpi.
    const Case cases[] = {
        {"stretched (4 and 8)", 12, "Image [1000,2000,31000,2200] from [0,0,4,2] of 4x2 nearest",
         1},
        {"at the left", 0, "Image [1000,2000,1025,2012] from [0,0,4,2] of 4x2 nearest", 1},
        {"centred both ways", 16 | 128,
         "Image [15987,2094,16012,2106] from [0,0,4,2] of 4x2 nearest", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TLinePaintFixture fx;
        fx.Text(u"abc", TLXOCharAttrEntry());
        fx.Layout();
        fx.par->SetEmbeddedObject(Picture(fx.doc));
        fx.par->SetAttr(AttrCode::BGBitMapMode, c.mode);
        fx.PaintLine();
        const auto images = fx.Of(TCanvasRecordKind::rkImage);
        ASSERT_EQ(static_cast<int32_t>(images.size()), c.images);
        std::string trace = platform::FormatCanvasRecord(*images[0]);
        trace = trace.substr(0, trace.find(" clip"));
        EXPECT_EQ(trace, c.image);
        // Below the text: the picture comes before the first text output.
        size_t image = 0, text = 0;
        for (size_t i = 0; i < fx.canvas.Records().size(); ++i) {
            if (fx.canvas.Records()[i].Kind == TCanvasRecordKind::rkImage && !image) image = i + 1;
            if (fx.canvas.Records()[i].Kind == TCanvasRecordKind::rkText && !text) text = i + 1;
        }
        EXPECT_LT(image, text);
    }
}

TEST(LineBackground, TheNamedStylesPictureServesItsParagraphs) {
    testing::TLinePaintFixture fx;
    fx.Text(u"abc", TLXOCharAttrEntry());
    fx.Layout();
    fx.PaintLine();
    EXPECT_TRUE(fx.Of(TCanvasRecordKind::rkImage).empty());
    TLXORTFStyleElement* style =
        fx.props->StyleSheet()->AddStyle("Boxed", TLXORTFStyleCollection::kAnyUser);
    style->TextStyle()->SetEmbeddedObject(Picture(fx.doc));
    style->TextStyle()->SetAttr(AttrCode::BGBitMapMode, 12);
    fx.par->SetStyleID(style->ID());
    fx.canvas.ClearRecords();
    fx.PaintLine();
    EXPECT_EQ(fx.Of(TCanvasRecordKind::rkImage).size(), 1u);
}

}  // namespace
}  // namespace linebackground_test
}  // namespace richtext
