// The document viewer run as a user runs it, headless: the native fixture
// with every element shown in the editor at 100 %, its window grabbed and
// each page it shows compared with that page painted by the layout alone
// (render_pages at the screen's 96 dots per inch), equal pixel for pixel;
// paging down moves the pages and a tall window at a small zoom shows more
// of them; wrong use ends with a message.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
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
    // The window's caption.
    std::string Caption;
    std::vector<TShownPage> Pages;
    // The caret's rectangle in the window, empty when it does not show.
    platform::TRect Caret{0, 0, 0, 0};
    std::unique_ptr<platform::TBitmap> Window;
};

// Shows the fixture with Args, keeping the grab as /tmp/edit107-Name.png.
TShown Show(const std::vector<std::string>& args, const std::string& name,
            const std::string& document = EveryElement()) {
    const std::string png = "/tmp/edit107-" + name + ".png";
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--pages", "--png", png, document});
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
        if (word == "window" && words >> w >> h) std::getline(words >> std::ws, s.Caption);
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
            // lxoDisableAutosizeTables); the band of page rows 149 to 284
            // holding both is left out, as is the caret. The viewer opens
            // the file with the caret in the body, and the screen shows the
            // header that is not being edited in grey: on every page the
            // band of rows 44 to 68 holding the header is left out too.
            // Everything else is equal.
            const int bandTop = p.Number == 2 ? 149 : 0;
            const int bandBottom = p.Number == 2 ? 285 : 0;
            constexpr int kHeaderTop = 44;
            constexpr int kHeaderBottom = 69;
            int differing = 0;
            platform::TRect where{1 << 20, 1 << 20, -1, -1};
            for (int y = std::max(0, p.Top); y < std::min(window.Height(), p.Top + p.Height); ++y)
                for (int x = std::max(0, p.Left); x < std::min(window.Width(), p.Left + p.Width);
                     ++x) {
                    if (y - p.Top >= bandTop && y - p.Top < bandBottom) continue;
                    if (y - p.Top >= kHeaderTop && y - p.Top < kHeaderBottom) continue;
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

// The window is captioned with the document's file name, folders left
// out, whatever letters it has.
TEST(ShowDocument, TheWindowIsCaptionedWithTheFileName) {
    const std::string copy = TempName("R\xC3\xA9sum\xC3\xA9 page.lrx");
    {
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out << ReadFile(EveryElement());
    }
    const struct {
        std::string Document;
        std::string Caption;
    } kCases[] = {
        {EveryElement(), "fixture.lrx"},
        {copy, copy.substr(copy.rfind('/') + 1)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.Document);
        TShown shown = Show({}, "caption", c.Document);
        ASSERT_EQ(shown.Run.Status, 0) << shown.Run.Err;
        EXPECT_EQ(shown.Caption, c.Caption);
    }
    std::remove(copy.c_str());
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

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST(ShowDocument, SavesTheOpenedDocumentByTheExtension) {
    const std::string saved = TempName("saved.txt");
    TRun r = RunProgram(HM_SHOW_DOCUMENT, {"--save", saved, EveryElement()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadFile(saved).rfind("Title", 0), 0u) << ReadFile(saved);
    // No writer for the extension: the existing file stays as it was.
    const std::string odd = TempName("saved.zzq");
    WriteFile(odd, "old");
    r = RunProgram(HM_SHOW_DOCUMENT, {"--save", odd, EveryElement()});
    EXPECT_EQ(r.Status, 3);
    EXPECT_NE(r.Err.find("no writer"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadFile(odd), "old");
    std::remove(saved.c_str());
    std::remove(odd.c_str());
}

// The shown document printed into a PDF file: Poppler counts its pages
// and finds its text.
TEST(ShowDocument, PrintsTheShownDocumentIntoAPdfFile) {
    if (std::system("command -v pdfinfo >/dev/null && command -v pdftotext >/dev/null") != 0)
        GTEST_SKIP() << "pdfinfo and pdftotext are not installed";
    const std::string pdf = TempName("printed.pdf");
    TRun r = RunProgram(HM_SHOW_DOCUMENT, {"--pdf", pdf, EveryElement()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    int32_t pages = 0;
    ASSERT_EQ(std::sscanf(r.Out.c_str(), "printed from a document of %d pages", &pages), 1)
        << r.Out;
    // The page count pdfinfo reads from the file.
    auto pdfPages = [&] {
        const std::string info = RunProgram("/usr/bin/pdfinfo", {pdf}).Out;
        const size_t at = info.find("Pages:");
        int32_t n = -1;
        if (at != std::string::npos) std::sscanf(info.c_str() + at, "Pages: %d", &n);
        return n;
    };
    EXPECT_EQ(pdfPages(), pages);
    const std::string text = RunProgram("/usr/bin/pdftotext", {pdf, "-"}).Out;
    EXPECT_NE(text.find("Title"), std::string::npos) << text;
    // Page 1 alone; a list that is no number is refused.
    r = RunProgram(HM_SHOW_DOCUMENT, {"--pdf", pdf, "--print", "1", EveryElement()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(pdfPages(), 1);
    r = RunProgram(HM_SHOW_DOCUMENT, {"--pdf", pdf, "--print", "one", EveryElement()});
    EXPECT_EQ(r.Status, 2) << r.Err;
    std::remove(pdf.c_str());
}

// A second process saving over an existing file is killed at random
// points: the file is then the old one or the new one, never a part.
TEST(ShowDocument, ASaveKilledAtAnyPointLeavesTheOldOrTheNewFile) {
    // A long text to save, so that the save takes a while.
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += "Paragraph " + std::to_string(i) + " of a long text that is saved again.\n";
    const std::string source = TempName("long.txt");
    WriteFile(source, text);
    const std::string target = TempName("target.lrx");
    const std::string old = "<old file that must survive/>";
    // The new content, from one save that runs to its end, and its time.
    const auto start = std::chrono::steady_clock::now();
    TRun full = RunProgram(HM_SHOW_DOCUMENT, {"--save", target, source});
    const auto total = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    ASSERT_EQ(full.Status, 0) << full.Err;
    const std::string fresh = ReadFile(target);
    ASSERT_GT(fresh.size(), text.size() / 2);
    // A few rounds in a normal run, more when HM_SAVE_CRASH_ROUNDS asks for
    // more: the first ones kill at chosen fractions of a whole run (so that
    // both outcomes come up), the later ones at random points.
    const char* asked = std::getenv("HM_SAVE_CRASH_ROUNDS");
    const int rounds = std::max(6, asked ? std::atoi(asked) : 0);
    const long chosen[] = {total / 20, total / 4, total / 2, total * 3 / 4, total * 19 / 20};
    std::mt19937 random(12345);
    int oldSeen = 0;
    int newSeen = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        WriteFile(target, old);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
                ::_exit(127);
            ::execl(HM_SHOW_DOCUMENT, HM_SHOW_DOCUMENT, "--save", target.c_str(), source.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        // Round 5 lets the save end before the kill; the others kill at a
        // chosen point or anywhere up to a little past a whole run's time.
        int status = 0;
        if (round == 5) ::waitpid(pid, &status, 0);
        const long wait =
            round < 5 ? chosen[round]
                      : static_cast<long>(random() % static_cast<uint64_t>(total * 11 / 10 + 1));
        const timespec pause{wait / 1000000, (wait % 1000000) * 1000};
        if (round != 5) {
            ::nanosleep(&pause, nullptr);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        const std::string now = ReadFile(target);
        EXPECT_TRUE(now == old || now == fresh) << now.size() << " bytes";
        oldSeen += now == old ? 1 : 0;
        newSeen += now == fresh ? 1 : 0;
    }
    // Both outcomes were reached.
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
    std::remove(source.c_str());
    std::remove(target.c_str());
    // Temporary files of killed saves are left beside the target.
    (void)std::system(("rm -f '" + target + "'.??????").c_str());
}

}  // namespace
}  // namespace show_document_test
