// The document viewer run as a user runs it, headless: the native fixture
// with every element shown in the editor at 100 %, its window grabbed and
// each page it shows compared with that page painted by the layout alone
// (render_pages at the screen's 96 dots per inch); paging down and a
// smaller window move the pages; wrong use ends with a message.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace show_document_test {
namespace {

struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

std::string SourceDir() {
    if (const char* dir = std::getenv("HM_SOURCE_DIR")) return dir;
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/tools/tests/"));
}
std::string EveryElement() {
    return SourceDir() + "/richtext/formats/tests/golden/fixture.lrx";
}
std::string TempName(const std::string& name) {
    const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    return dir + "/show_document_" + std::to_string(::getpid()) + "_" + name;
}
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs Program headless (no display), its output and errors caught.
TRun RunProgram(const char* program, const std::vector<std::string>& args) {
    const std::string out = TempName("stdout.txt");
    const std::string err = TempName("stderr.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            ::_exit(127);
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    TRun r;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.Status = WEXITSTATUS(status);
    r.Out = ReadFile(out);
    r.Err = ReadFile(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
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
    std::string word;
    TShownPage p;
    while (lines >> word >> p.Number >> p.Left >> p.Top >> p.Width >> p.Height)
        if (word == "page") s.Pages.push_back(p);
    s.Window = ReadPng(png);
    return s;
}

TEST(ShowDocument, EachShownPageIsThePageTheLayoutPaints) {
    TShown shown = Show({"--size", "900x700"}, "show-fixture");
    ASSERT_EQ(shown.Run.Status, 0) << shown.Run.Err;
    ASSERT_NE(shown.Window, nullptr);
    ASSERT_FALSE(shown.Pages.empty());
    const std::string prefix = TempName("page");
    TRun rendered = RunProgram(HM_RENDER_PAGES, {"--dpi", "96", "--png", prefix, EveryElement()});
    ASSERT_EQ(rendered.Status, 0) << rendered.Err;
    const platform::TBitmap& window = *shown.Window;
    int compared = 0;
    for (const TShownPage& p : shown.Pages) {
        SCOPED_TRACE("page " + std::to_string(p.Number));
        const std::string file = prefix + "-" + std::to_string(p.Number) + ".png";
        std::unique_ptr<platform::TBitmap> page = ReadPng(file);
        std::remove(file.c_str());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->Width(), p.Width);
        EXPECT_EQ(page->Height(), p.Height);
        int differing = 0;
        for (int y = std::max(0, p.Top); y < std::min(window.Height(), p.Top + p.Height); ++y)
            for (int x = std::max(0, p.Left); x < std::min(window.Width(), p.Left + p.Width); ++x) {
                ++compared;
                if ((window.Pixel(x, y) & 0xFFFFFF) !=
                    (page->Pixel(x - p.Left, y - p.Top) & 0xFFFFFF))
                    ++differing;
            }
        EXPECT_EQ(differing, 0);
    }
    EXPECT_GT(compared, 100000);
}

TEST(ShowDocument, PagingDownAndASmallerWindowMoveThePages) {
    TShown first = Show({"--size", "900x700"}, "show-top");
    TShown scrolled = Show({"--size", "900x700", "--scroll", "2"}, "show-scrolled");
    TShown small = Show({"--size", "500x400"}, "show-small");
    for (TShown* s : {&first, &scrolled, &small}) {
        ASSERT_EQ(s->Run.Status, 0) << s->Run.Err;
        ASSERT_FALSE(s->Pages.empty());
        ASSERT_NE(s->Window, nullptr);
    }
    EXPECT_LT(scrolled.Pages[0].Top, first.Pages[0].Top);
    EXPECT_EQ(small.Window->Width(), 500 - (900 - first.Window->Width()));
    // The narrower window shows the pages arranged for its width.
    EXPECT_NE(small.Pages[0].Left, first.Pages[0].Left);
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
