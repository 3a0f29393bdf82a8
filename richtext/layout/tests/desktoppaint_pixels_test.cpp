// Desktop paints through the Qt backend compared with golden images in
// richtext/layout/tests/golden: page frames and shadows, a page number in
// the gap, the gap modes' separators and the page highlights. To write the
// images anew after a deliberate change of the painting, run the test
// program with HM_UPDATE_GOLDENS=1 and look at the images before committing
// them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/graphics/tests/pixels.h"
#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/environment.h"
#include "richtext/model/startup.h"
#include "tests/support/richtext_desktop_control.h"

// After the test headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtapp.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "platform/graphics/qt/qtimage.h"

using namespace richtext;
using namespace richtext::testing;

namespace desktoppaint_pixels_test {
using M = TLXOLayoutMode;
using V = TLXOViewOption;

namespace {

// The source tree comes from the test's environment (ctest sets it); a run
// from the build folder finds it through the file's own path.
std::string Golden(const std::string& name) {
    if (const char* dir = std::getenv("HM_SOURCE_DIR"))
        return std::string(dir) + "/richtext/layout/tests/golden/" + name;
    const std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/golden/" + name;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The Qt backend installed for the test's drawing objects, the fixed one
// back afterwards. The environment's layout reference is made first, so that
// layout measures as in every other test, whichever runs first.
struct TQtBackend {
    TQtBackend() {
        GlobalEnviroment()->GetLayoutReference();
        platform::EnsureQtApplication();
        platform::InstallQtGraphics();
    }
    ~TQtBackend() { platform::UninstallQtGraphics(); }
};

}  // namespace

TEST(DesktopPaintPixels, DesktopsMatchTheirGoldenImages) {
    TQtBackend qt;
    struct Case {
        const char* golden;
        M mode;
        int32_t zoom;
        int32_t pages;
        bool selected;
        int32_t x, y;  // the scroll position
    };
    const Case cases[] = {
        // Frames, shadows and the number box in the gap.
        {"desktop-layout.png", M::lxolayFullLayout, 50, 2, false, 150, 400},
        // The page gap: separators across the window, "--- 1" at the right.
        {"desktop-pagegap.png", M::lxolayPageGap, 50, 2, false, 0, 400},
        // Thumbnails with the selected and the hot page.
        {"desktop-thumbnails.png", M::lxoThumbNailView, 100, 3, true, 0, 0},
    };
    const bool update = std::getenv("HM_UPDATE_GOLDENS") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        GlobalEnviroment()->SetSharedBitmapOwner(nullptr);
        TDesktopControl d;
        d.Engine->LayoutMode = c.mode;
        d.Engine->SetZooming(c.zoom);
        d.Resize(320, 240);
        TLXOViewOptions view = d.Engine->GetViewOptions();
        view.Include(V::lxoShowPageNRinGap);
        // The engine's own buffer is a bitmap of the Qt backend (the shared
        // one was made with the backend of the program's start).
        view.Include(V::lxoUseOwnDoubleBuffer);
        d.Engine->SetViewOptions(view);
        d.AddLines(52 * c.pages - 20);
        d.Layout();
        if (c.selected) {
            d.Engine->SetSelectedPage(0);
            d.Engine->SetHotPage(1);
        }
        d.Engine->SetHorzScrollPos(c.x);
        d.Engine->SetVertScrollPos(c.y);
        platform::TQtBitmap window;
        window.SetSize(320, 240);
        d.Engine->PaintDesktop(&window.Canvas(), 320, 240, 0);
        platform::TQtImageCodec codec;
        std::string bytes;
        ASSERT_TRUE(codec.Encode(window, platform::TImageFileKind::ifPNG, bytes));
        if (update) {
            std::ofstream(Golden(c.golden), std::ios::binary | std::ios::trunc) << bytes;
            continue;
        }
        const std::string want = ReadAll(Golden(c.golden));
        ASSERT_FALSE(want.empty()) << "no golden image; see the head of this file";
        const auto golden = codec.Decode(platform::TImageFileKind::ifPNG, want);
        ASSERT_NE(golden, nullptr);
        ASSERT_EQ(golden->Width(), 320);
        ASSERT_EQ(golden->Height(), 240);
        // At most one pixel in a thousand.
        EXPECT_LE(platform::DifferingPixels(window, *golden), int64_t{320} * 240 / 1000);
    }
}

// Tables read from HTML with their cells' paddings (cellpadding, a rule for
// td, a td's own style) and borders, as the normal layout shows them at
// 100 %: each cell's text stands inside its padding.
TEST(DesktopPaintPixels, PaddedTableCellsMatchTheirGoldenImage) {
    StartupRichTextFormats();
    {
        TQtBackend qt;
        GlobalEnviroment()->SetSharedBitmapOwner(nullptr);
        TDesktopControl d;
        const std::string html =
            "<html><head><style>td.pad { padding: 8px; border: 1px solid #000 }"
            "</style></head><body>"
            "<table cellpadding=\"8\" border=\"1\"><tr><td>Alpha</td><td>Beta</td></tr>"
            "<tr><td>Gamma</td><td>Delta</td></tr></table>"
            "<table><tr><td class=\"pad\">Alpha</td><td class=\"pad\">Beta</td></tr></table>"
            "<table border=\"1\"><tr><td style=\"padding: 8px\">Alpha</td><td>Beta</td></tr>"
            "</table></body></html>";
        platform::TMemoryStream s;
        s.WriteBuffer(html.data(), static_cast<int32_t>(html.size()));
        s.SetPosition(0);
        ASSERT_TRUE(d.Engine->LoadFromStream(s, false, "HTML", false, nullptr, 0, nullptr));
        d.Engine->LayoutMode = M::lxolayNormal;
        d.Engine->SetZooming(100);
        d.Resize(320, 240);
        TLXOViewOptions view = d.Engine->GetViewOptions();
        view.Include(V::lxoUseOwnDoubleBuffer);
        d.Engine->SetViewOptions(view);
        d.Layout();
        platform::TQtBitmap window;
        window.SetSize(320, 240);
        d.Engine->PaintDesktop(&window.Canvas(), 320, 240, 0);
        platform::TQtImageCodec codec;
        std::string bytes;
        ASSERT_TRUE(codec.Encode(window, platform::TImageFileKind::ifPNG, bytes));
        const std::string name = "desktop-padded-cells.png";
        if (std::getenv("HM_UPDATE_GOLDENS") != nullptr) {
            std::ofstream(Golden(name), std::ios::binary | std::ios::trunc) << bytes;
        } else {
            const std::string want = ReadAll(Golden(name));
            ASSERT_FALSE(want.empty()) << "no golden image; see the head of this file";
            const auto golden = codec.Decode(platform::TImageFileKind::ifPNG, want);
            ASSERT_NE(golden, nullptr);
            EXPECT_LE(platform::DifferingPixels(window, *golden), int64_t{320} * 240 / 1000);
        }
    }
    ShutdownRichTextFormats();
}

}  // namespace desktoppaint_pixels_test
