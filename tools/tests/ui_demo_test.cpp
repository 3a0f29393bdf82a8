// The windows demo run as a user runs it, headless: its window written as a
// PNG image and read back, with and without a click and typing first; wrong
// use ends with a message and status 2.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/imagefile.h"
#include "platform/graphics/qt/qtimage.h"
#include "platform/graphics/tests/pixels.h"
#include "tools/tests/headless_run.h"

namespace ui_demo_test {
namespace {

using TDemoRun = tools_testing::THeadlessRun;

std::string TempName(const std::string& name) {
    return tools_testing::TempFileName("ui_demo", name);
}
std::string ReadFile(const std::string& path) {
    return tools_testing::ReadProgramFile(path);
}

// Runs the demo without a display.
TDemoRun RunDemo(const std::vector<std::string>& args) {
    return tools_testing::RunHeadless(HM_UI_DEMO, args, "ui_demo");
}

std::unique_ptr<platform::TBitmap> Grab(const std::vector<std::string>& input) {
    const std::string png = TempName("grab.png");
    std::vector<std::string> args = input;
    args.insert(args.end(), {"--png", png});
    TDemoRun r = RunDemo(args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    const std::string bytes = ReadFile(png);
    std::remove(png.c_str());
    if (platform::ImageKindOfData(bytes) != platform::TImageFileKind::ifPNG) return nullptr;
    platform::TQtImageCodec codec;
    return codec.Decode(platform::TImageFileKind::ifPNG, bytes);
}

bool Dark(platform::TColor c) {
    return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 3 * 128;
}

TEST(UiDemo, WritesItsWindowWithTextAndAScrollBar) {
    auto image = Grab({});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 420);
    EXPECT_EQ(image->Height(), 300);
    // Text in the first lines, white beside it.
    int32_t dark = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 200; ++x) dark += Dark(image->Pixel(x, y)) ? 1 : 0;
    EXPECT_GT(dark, 50);
    EXPECT_EQ(image->Pixel(300, 150), 0xFFFFFFu);
    // The scroll bar at the right edge is not the text's white.
    int32_t barPixels = 0;
    for (int32_t y = 20; y < 280; ++y) barPixels += image->Pixel(414, y) != 0xFFFFFF ? 1 : 0;
    EXPECT_GT(barPixels, 200);
}

TEST(UiDemo, ClickAndTypingChangeOnlyTheClickedLine) {
    auto before = Grab({});
    auto after = Grab({"--click", "60,30", "--type", "Hello"});
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr);
    int32_t changed = 0, top = 1000, bottom = -1;
    for (int32_t y = 0; y < before->Height(); ++y)
        for (int32_t x = 0; x < before->Width(); ++x)
            if (before->Pixel(x, y) != after->Pixel(x, y)) {
                ++changed;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GT(changed, 20);
    EXPECT_GE(top, 20) << "the first line stays";
    EXPECT_LT(bottom, 50) << "the third line stays";
}

std::string GoldenPath(const std::string& name) {
    std::string dir;
    if (const char* env = std::getenv("HM_SOURCE_DIR")) {
        dir = env;
    } else {
        const std::string here = __FILE__;
        dir = here.substr(0, here.rfind("/tools/tests/"));
    }
    return dir + "/tools/tests/golden/" + name;
}

// The form holding one of each standard control, written through the
// platform's grab and compared with its golden image (looked at when it was
// written: HM_UPDATE_GOLDENS=1 writes it anew).
TEST(UiDemo, ControlsFormMatchesItsGolden) {
    const std::string png = TempName("controls.png");
    TDemoRun r = RunDemo({"--controls", "--png", png});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string bytes = ReadFile(png);
    std::remove(png.c_str());
    ASSERT_EQ(platform::ImageKindOfData(bytes), platform::TImageFileKind::ifPNG);
    const std::string golden = GoldenPath("ui-controls.png");
    if (std::getenv("HM_UPDATE_GOLDENS")) {
        std::ofstream(golden, std::ios::binary) << bytes;
        return;
    }
    platform::TQtImageCodec codec;
    auto got = codec.Decode(platform::TImageFileKind::ifPNG, bytes);
    auto want = codec.Decode(platform::TImageFileKind::ifPNG, ReadFile(golden));
    ASSERT_NE(got, nullptr);
    ASSERT_NE(want, nullptr) << "no golden image " << golden;
    ASSERT_EQ(got->Width(), 640);
    ASSERT_EQ(got->Height(), want->Height());
    EXPECT_LE(platform::DifferingPixels(*got, *want), int64_t{got->Width()} * got->Height() / 1000);
    // A click on the second page's tab shows that page; a click on the
    // list-style box opens its list (its own window) and shows its button
    // pressed.
    auto clicked = Grab({"--controls", "--click", "100,186", "--click", "500,186"});
    ASSERT_NE(clicked, nullptr);
    int64_t page = 0, button = 0;
    for (int32_t y = 200; y < 280; ++y)
        for (int32_t x = 12; x < 300; ++x) page += clicked->Pixel(x, y) != got->Pixel(x, y);
    for (int32_t y = 178; y < 198; ++y)
        for (int32_t x = 610; x < 630; ++x) button += clicked->Pixel(x, y) != got->Pixel(x, y);
    EXPECT_GT(page, 20);
    EXPECT_GT(button, 5);
}

TEST(UiDemo, WrongUseEndsWithAMessage) {
    TDemoRun bad = RunDemo({"--bogus"});
    EXPECT_EQ(bad.Status, 2);
    EXPECT_NE(bad.Err.find("usage:"), std::string::npos);
    TDemoRun headless = RunDemo({});
    EXPECT_EQ(headless.Status, 2);
    EXPECT_NE(headless.Err.find("no display"), std::string::npos);
}

}  // namespace
}  // namespace ui_demo_test
