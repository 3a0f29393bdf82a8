// Screenshots of the rich-text control's tools for the tests: a part of a
// form's grab, saved as PNG under the temporary folder and compared with
// the golden picture of the same name kept beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/graphics/imagefile.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace richtext::testing {

inline std::string GrabTempPath(const std::string& name) {
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + name;
}

// The source tree comes from the test's environment (ctest sets it); a run
// from the build folder finds it through the header's own path.
inline std::string GrabGoldenPath(const std::string& name) {
    if (const char* dir = std::getenv("HM_SOURCE_DIR"))
        return std::string(dir) + "/richtext/ui/tests/golden/" + name;
    const std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/') + 1) + "golden/" + name;
}

inline std::unique_ptr<platform::TBitmap> ReadPngFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || !platform::ImageCodec()) return nullptr;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return platform::ImageCodec()->Decode(platform::TImageFileKind::ifPNG, bytes.str());
}

// The pixels of Control as the form shows them (the control lies in the
// form's client area).
inline std::unique_ptr<platform::TBitmap> GrabControl(platform::TForm& form,
                                                      platform::TWinControl& control) {
    auto grab = platform::GraphicsBackend().CreateBitmap();
    form.GrabWindow(*grab);
    const platform::TPoint at = form.ScreenToClient(control.ClientToScreen({0, 0}));
    auto part = platform::GraphicsBackend().CreateBitmap();
    part->SetSize(control.ClientWidth(), control.ClientHeight());
    for (int32_t y = 0; y < part->Height(); ++y)
        for (int32_t x = 0; x < part->Width(); ++x)
            part->SetPixel(x, y, grab->Pixel(at.X + x, at.Y + y) & 0xFFFFFF);
    return part;
}

// Saves Shot as <temp>/<name> and compares it with the golden <name>: at
// most Tolerance pixels may differ.
inline void CompareShotWithGolden(platform::TBitmap& shot, const std::string& name,
                                  int32_t tolerance = 0) {
    std::string bytes;
    ASSERT_TRUE(platform::ImageCodec()->Encode(shot, platform::TImageFileKind::ifPNG, bytes));
    const std::string path = GrabTempPath(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
    std::unique_ptr<platform::TBitmap> golden = ReadPngFile(GrabGoldenPath(name));
    if (!golden) {
        ADD_FAILURE() << "no golden " << GrabGoldenPath(name) << "; the shot is " << path;
        return;
    }
    ASSERT_EQ(golden->Width(), shot.Width()) << path;
    ASSERT_EQ(golden->Height(), shot.Height()) << path;
    int32_t differing = 0;
    for (int32_t y = 0; y < shot.Height(); ++y)
        for (int32_t x = 0; x < shot.Width(); ++x)
            differing += (shot.Pixel(x, y) & 0xFFFFFF) != (golden->Pixel(x, y) & 0xFFFFFF);
    EXPECT_LE(differing, tolerance) << "the shot is " << path;
}

}  // namespace richtext::testing
