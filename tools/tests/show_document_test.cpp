// The document viewer run as a user runs it, headless: the native fixture
// with every element shown in the editor at 100 %, its window grabbed and
// each page it shows compared with that page painted by the layout alone
// (render_pages at the screen's 96 dots per inch), equal pixel for pixel;
// paging down moves the pages and a tall window at a small zoom shows more
// of them; wrong use ends with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/imagefile.h"
#include "platform/graphics/qt/qtimage.h"
#include "tools/tests/headless_run.h"

namespace show_document_test {
namespace {

using TRun = tools_testing::THeadlessRun;

std::string SourceDir() {
    if (const char* dir = std::getenv("HM_SOURCE_DIR")) return dir;
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/tools/tests/"));
}
std::string EveryElement() {
    return SourceDir() + "/richtext/formats/tests/golden/fixture.lrx";
}
std::string TempName(const std::string& name) {
    return tools_testing::TempFileName("show_document", name);
}
std::string ReadFile(const std::string& path) {
    return tools_testing::ReadProgramFile(path);
}

TRun RunProgram(const char* program, const std::vector<std::string>& args) {
    return tools_testing::RunHeadless(program, args, "show_document");
}

std::unique_ptr<platform::TBitmap> ReadPng(const std::string& path) {
    const std::string bytes = ReadFile(path);
    if (platform::ImageKindOfData(bytes) != platform::TImageFileKind::ifPNG) return nullptr;
    platform::TQtImageCodec codec;
    return codec.Decode(platform::TImageFileKind::ifPNG, bytes);
}

// A page as the viewer prints it: its number and its rectangle in the
// window.
struct TShownPage {
    int Number = 0;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

struct TShown {
    TRun Run;
    std::vector<TShownPage> Pages;
    // The caret's rectangle in the window, empty when it does not show.
    platform::TRect Caret{0, 0, 0, 0};
    std::unique_ptr<platform::TBitmap> Window;
};

// Shows the fixture with Args, keeping the grab as /tmp/edit107-Name.png.
TShown Show(const std::vector<std::string>& args, const std::string& name) {
    const std::string png = "/tmp/edit107-" + name + ".png";
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--pages", "--png", png, EveryElement()});
    TShown s;
    s.Run = RunProgram(HM_SHOW_DOCUMENT, all);
    std::istringstream lines(s.Run.Out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        TShownPage p;
        words >> word;
        if (word == "page" && words >> p.Number >> p.Left >> p.Top >> p.Width >> p.Height)
            s.Pages.push_back(p);
        int x = 0, y = 0, w = 0, h = 0;
        if (word == "caret" && words >> x >> y >> w >> h)
            s.Caret = platform::TRect{x, y, x + w, y + h};
    }
    s.Window = ReadPng(png);
    return s;
}

TEST(ShowDocument, EachShownPageIsThePageTheLayoutPaints) {
    const std::string prefix = TempName("page");
    TRun rendered = RunProgram(HM_RENDER_PAGES, {"--dpi", "96", "--png", prefix, EveryElement()});
    ASSERT_EQ(rendered.Status, 0) << rendered.Err;
    std::vector<std::unique_ptr<platform::TBitmap>> pages;
    for (int n = 1; n <= 2; ++n) {
        const std::string file = prefix + "-" + std::to_string(n) + ".png";
        pages.push_back(ReadPng(file));
        std::remove(file.c_str());
        ASSERT_NE(pages.back(), nullptr);
    }
    // The top of the first page, then the end of the first and the top of
    // the second.
    for (const char* scroll : {"0", "1"}) {
        SCOPED_TRACE(std::string("scrolled ") + scroll);
        TShown shown =
            Show({"--size", "900x700", "--scroll", scroll}, std::string("show-fixture-") + scroll);
        ASSERT_EQ(shown.Run.Status, 0) << shown.Run.Err;
        ASSERT_NE(shown.Window, nullptr);
        ASSERT_FALSE(shown.Pages.empty());
        // The focused editor shows its caret at the start of the text.
        if (std::string(scroll) == "0") {
            EXPECT_GT(shown.Caret.Bottom, shown.Caret.Top);
        }
        const platform::TBitmap& window = *shown.Window;
        int compared = 0;
        for (const TShownPage& p : shown.Pages) {
            SCOPED_TRACE("page " + std::to_string(p.Number));
            ASSERT_TRUE(p.Number >= 1 && p.Number <= 2);
            const platform::TBitmap& page = *pages[static_cast<size_t>(p.Number - 1)];
            EXPECT_EQ(page.Width(), p.Width);
            EXPECT_EQ(page.Height(), p.Height);
            // The stated tolerance: on the second page the editor draws the
            // screen-only section marker, and lays the table row out without
            // fitting its columns to their text (the editor's default
            // lxoDisableAutosizeTables); the band of page rows 149 to 276
            // holding both is left out, as is the caret. Everything else is
            // equal.
            const int bandTop = p.Number == 2 ? 149 : 0;
            const int bandBottom = p.Number == 2 ? 277 : 0;
            int differing = 0;
            platform::TRect where{1 << 20, 1 << 20, -1, -1};
            for (int y = std::max(0, p.Top); y < std::min(window.Height(), p.Top + p.Height); ++y)
                for (int x = std::max(0, p.Left); x < std::min(window.Width(), p.Left + p.Width);
                     ++x) {
                    if (y - p.Top >= bandTop && y - p.Top < bandBottom) continue;
                    // The caret is the window's, not the page's.
                    if (x >= shown.Caret.Left && x < shown.Caret.Right && y >= shown.Caret.Top &&
                        y < shown.Caret.Bottom)
                        continue;
                    ++compared;
                    if ((window.Pixel(x, y) & 0xFFFFFF) ==
                        (page.Pixel(x - p.Left, y - p.Top) & 0xFFFFFF))
                        continue;
                    ++differing;
                    where = platform::TRect{std::min(where.Left, x - p.Left),
                                            std::min(where.Top, y - p.Top),
                                            std::max(where.Right, x - p.Left + 1),
                                            std::max(where.Bottom, y - p.Top + 1)};
                }
            EXPECT_EQ(differing, 0) << "on the page from " << where.Left << "," << where.Top
                                    << " to " << where.Right << "," << where.Bottom;
        }
        EXPECT_GT(compared, 100000);
    }
}

TEST(ShowDocument, PagingDownMovesThePagesAndATallWindowShowsMoreOfThem) {
    TShown first = Show({"--size", "900x700"}, "show-top");
    TShown scrolled = Show({"--size", "900x700", "--scroll", "1"}, "show-scrolled");
    TShown tall = Show({"--size", "700x1600", "--zoom", "60"}, "show-tall");
    for (TShown* s : {&first, &scrolled, &tall}) {
        ASSERT_EQ(s->Run.Status, 0) << s->Run.Err;
        ASSERT_FALSE(s->Pages.empty());
        ASSERT_NE(s->Window, nullptr);
    }
    ASSERT_EQ(first.Pages.size(), 1u);
    // One page down: the page moved up by about the window's height.
    EXPECT_LT(scrolled.Pages[0].Top, first.Pages[0].Top - first.Window->Height() / 2);
    // At 60 % in a tall window both pages show, one below the other.
    ASSERT_EQ(tall.Pages.size(), 2u);
    EXPECT_EQ(tall.Pages[0].Number, 1);
    EXPECT_EQ(tall.Pages[1].Number, 2);
    EXPECT_GT(tall.Pages[1].Top, tall.Pages[0].Top + tall.Pages[0].Height);
    EXPECT_EQ(tall.Pages[1].Left, tall.Pages[0].Left);
    EXPECT_LT(tall.Pages[0].Width, first.Pages[0].Width);
}

TEST(ShowDocument, WrongUseEndsWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"--png", TempName("x.png"), "/nonexistent/page.lrx"}, 1, "No such file"},
        {{"--size", "9x9", EveryElement()}, 2, "the size must be WxH"},
        {{"--zoom"}, 2, "unknown option or missing value"},
        {{EveryElement()}, 2, "no display"},
        {{}, 2, "give a document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TRun r = RunProgram(HM_SHOW_DOCUMENT, c.args);
        EXPECT_EQ(r.Status, c.status);
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    }
}

}  // namespace
}  // namespace show_document_test
