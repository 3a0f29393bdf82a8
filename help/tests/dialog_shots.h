// The help dialogs' tests: running a form modally while queued steps work
// it with real events, and screenshots compared with the goldens kept
// beside these tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/graphics/imagefile.h"
#include "platform/ui/form.h"
#include "richtext/ui/tests/dialog_run.h"
#include "richtext/ui/tests/grab_golden.h"

namespace help::dialog_shots {

// A form shown modally as a dialog component's Execute does it.
struct TModalRun {
    platform::TForm& Form;
    bool Execute() { return Form.ShowModal() == platform::mrOk; }
};

// Shows Form modally while Steps work it; true when it ended with mrOk.
template <class TDialogForm>
bool RunModal(TDialogForm& Form, const std::function<void(TDialogForm&)>& Steps) {
    TModalRun Run{Form};
    return richtext::testing::RunDialogWith<TDialogForm>(Run, Steps);
}

inline std::string HelpGoldenPath(const std::string& Name) {
    if (const char* Dir = std::getenv("HM_SOURCE_DIR"))
        return std::string(Dir) + "/help/tests/golden/" + Name;
    const std::string Here = __FILE__;
    return Here.substr(0, Here.find_last_of('/') + 1) + "golden/" + Name;
}

// Pixels whose colour differs between two pictures of one size; pictures of
// other sizes differ everywhere.
inline int32_t DifferingPixels(platform::TBitmap& Shot, platform::TBitmap& Golden) {
    if (Golden.Width() != Shot.Width() || Golden.Height() != Shot.Height())
        return Shot.Width() * Shot.Height() + 1;
    int32_t Differing = 0;
    for (int32_t y = 0; y < Shot.Height(); ++y)
        for (int32_t x = 0; x < Shot.Width(); ++x)
            Differing += (Shot.Pixel(x, y) & 0xFFFFFF) != (Golden.Pixel(x, y) & 0xFFFFFF);
    return Differing;
}

// Saves Shot as <temp>/<Name> and compares it with the golden picture at
// GoldenPath: at most Tolerance pixels may differ.
inline void CompareShotWithGoldenAt(platform::TBitmap& Shot, const std::string& GoldenPath,
                                    const std::string& Name, int32_t Tolerance) {
    std::string Bytes;
    ASSERT_TRUE(platform::ImageCodec()->Encode(Shot, platform::TImageFileKind::ifPNG, Bytes));
    const std::string Path = richtext::testing::GrabTempPath(Name);
    std::ofstream(Path, std::ios::binary | std::ios::trunc)
        .write(Bytes.data(), std::streamsize(Bytes.size()));
    std::unique_ptr<platform::TBitmap> Golden = richtext::testing::ReadPngFile(GoldenPath);
    if (!Golden) {
        ADD_FAILURE() << "no golden " << GoldenPath << "; the shot is " << Path;
        return;
    }
    ASSERT_EQ(Golden->Width(), Shot.Width()) << Path;
    ASSERT_EQ(Golden->Height(), Shot.Height()) << Path;
    EXPECT_LE(DifferingPixels(Shot, *Golden), Tolerance) << "the shot is " << Path;
}

// Shot compared with the golden <Name> kept beside the help tests.
inline void CompareShotWithGolden(platform::TBitmap& Shot, const std::string& Name,
                                  int32_t Tolerance) {
    CompareShotWithGoldenAt(Shot, HelpGoldenPath(Name), Name, Tolerance);
}

// Form grabbed and compared with the golden picture <Name> as above.
inline void CompareFormWithGolden(platform::TForm& Form, const std::string& Name,
                                  int32_t Tolerance = 0) {
    std::unique_ptr<platform::TBitmap> Shot = richtext::testing::GrabControl(Form, Form);
    CompareShotWithGolden(*Shot, Name, Tolerance);
}

}  // namespace help::dialog_shots
