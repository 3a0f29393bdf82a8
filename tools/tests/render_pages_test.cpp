// The page renderer run as a user runs it: on the fixtures written for it
// (tools/tests/fixtures, made by write_fixtures) and on the native-format
// fixture of the formats' tests that holds every element, and on files of
// the other registered formats. PNG pages are read back through the Qt
// backend's image reader, the PDF through Poppler's pdfinfo and pdftotext;
// files no reader takes, damaged and missing files end with a message and a
// non-zero status, never a crash. A few whole pages at 96 dpi
// are compared with the images in tools/tests/golden; to write them anew
// after a deliberate change of the painting, run the test program with
// HM_UPDATE_GOLDENS=1 and look at the images before committing them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/imagefile.h"
#include "platform/graphics/tests/pixels.h"
#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

// After the test headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtapp.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "platform/graphics/qt/qtimage.h"

namespace render_pages_test {
namespace {

using namespace richtext;

std::string SourceDir() {
    if (const char* dir = std::getenv("HM_SOURCE_DIR")) return dir;
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/tools/tests/"));
}
std::string Fixture(const std::string& name) {
    return SourceDir() + "/tools/tests/fixtures/" + name;
}
std::string Golden(const std::string& name) {
    return SourceDir() + "/tools/tests/golden/" + name;
}
// The native-format fixture of the formats' tests: every element.
std::string EveryElement() {
    return SourceDir() + "/richtext/formats/tests/golden/fixture.lrx";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// One run of a program: how it ended and what it wrote.
struct TRun {
    bool Exited = false;  // false: ended by a signal
    int Status = -1;
    std::string Out;
    std::string Err;
};

// A folder of its own per test, removed afterwards.
class TTempDir {
  public:
    TTempDir() {
        std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        pattern += "/render_pages_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data())) FPath = buf.data();
    }
    ~TTempDir() {
        if (!FPath.empty()) std::system(("rm -rf '" + FPath + "'").c_str());
    }
    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }

  private:
    std::string FPath;
};

// Runs Program with Args, its output and errors caught in files of Dir.
TRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                const TTempDir& dir) {
    const std::string out = dir / "stdout.txt";
    const std::string err = dir / "stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            ::_exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    TRun r;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
    r.Exited = WIFEXITED(status);
    r.Status = r.Exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    r.Out = ReadAll(out);
    r.Err = ReadAll(err);
    return r;
}
TRun Render(const std::vector<std::string>& args, const TTempDir& dir) {
    return RunProgram(HM_RENDER_PAGES, args, dir);
}

// As Render, with the leak check of a sanitizer build off in the child. The
// leak checker's own thread dies at exit (signal 11 while reading a
// dynamically loaded library's thread storage) after the picture page has
// been rendered and written, and reports that as a failure.
TRun RenderWithoutLeakCheck(const std::vector<std::string>& args, const TTempDir& dir) {
    const char* before = std::getenv("ASAN_OPTIONS");
    const std::string kept = before ? before : "";
    ::setenv("ASAN_OPTIONS", (kept.empty() ? "" : kept + ":").append("detect_leaks=0").c_str(), 1);
    TRun r = RunProgram(HM_RENDER_PAGES, args, dir);
    if (before)
        ::setenv("ASAN_OPTIONS", kept.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
    return r;
}

// The page count the renderer states ("<n> pages"); -1 when none.
int32_t StatedPages(const TRun& r) {
    int32_t n = -1;
    std::istringstream in(r.Out);
    std::string word;
    if (in >> n >> word && word == "pages") return n;
    return -1;
}

// Poppler's answers about a PDF file.
int32_t PdfPages(const TTempDir& dir, const std::string& pdf) {
    const TRun r = RunProgram("/usr/bin/pdfinfo", {pdf}, dir);
    std::istringstream in(r.Out);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Pages:", 0) == 0) return std::atoi(line.c_str() + 6);
    return -1;
}
// The text of every page, in page order.
std::vector<std::string> PdfPageTexts(const TTempDir& dir, const std::string& pdf) {
    const std::string txt = dir / "text.txt";
    RunProgram("/usr/bin/pdftotext", {"-layout", pdf, txt}, dir);
    std::vector<std::string> pages;
    std::string text = ReadAll(txt);
    size_t from = 0;
    for (size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1)
        pages.push_back(text.substr(from, ff - from));
    if (from < text.size()) pages.push_back(text.substr(from));
    return pages;
}

// A PNG file read back through the Qt backend's image reader.
std::unique_ptr<platform::TBitmap> ReadPng(const std::string& path) {
    const std::string bytes = ReadAll(path);
    if (platform::ImageKindOfData(bytes) != platform::TImageFileKind::ifPNG) return nullptr;
    platform::TQtImageCodec codec;
    return codec.Decode(platform::TImageFileKind::ifPNG, bytes);
}
int64_t DarkPixels(const platform::TBitmap& b) {
    int64_t n = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const platform::TColor c = b.Pixel(x, y);
            const int32_t sum = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
            n += sum < 3 * 128 ? 1 : 0;
        }
    return n;
}

// The document's own view of a fixture, laid out by an engine over the Qt
// backend as the renderer lays it out: its page count and the words of
// its body.
class TFixtureDoc {
  public:
    explicit TFixtureDoc(const std::string& path) : FEngine(nullptr) {
        platform::EnsureQtApplication();
        platform::InstallQtGraphics();
        StartupRichTextFormats();
        TLXORTFDataCollection* doc = FEngine.GetRTFData();
        doc->ReferenceEngine = &FEngine;
        const std::string bytes = ReadAll(path);
        platform::TMemoryStream s;
        s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        s.SetPosition(0);
        Loaded = FEngine.LoadFromStream(s, false, "AUTO", false, nullptr, 0, nullptr);
        FEngine.ReformatAll(true, false);
        FEngine.ReformatAll(true, false);
    }
    ~TFixtureDoc() {
        FEngine.GetRTFData()->ReferenceEngine = nullptr;
        platform::UninstallQtGraphics();
        ShutdownRichTextFormats();
    }
    // The desktop's page entries: what the editor prints.
    int32_t PageCount() { return FEngine.CollectPages(); }
    // The words of every paragraph of the body, tables included.
    std::vector<std::string> Words() {
        std::vector<std::string> words;
        for (TParagraph* p = FEngine.GetBodyBlock()->FirstPar; p; p = p->NextPar()) {
            std::string word;
            for (int32_t i = 0; i <= p->Count(); ++i) {
                const char16_t c = i < p->Count() ? p->Text()[static_cast<size_t>(i)] : u' ';
                const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                                    (c >= u'0' && c <= u'9');
                if (letter && !p->ObjectAt(i)) {
                    word += static_cast<char>(c);
                } else if (!word.empty()) {
                    words.push_back(word);
                    word.clear();
                }
            }
        }
        return words;
    }
    bool Loaded = false;

  private:
    TLXORTFEnginePaint FEngine;
};

struct TFixtureCase {
    const char* file;
    int32_t pages;  // as designed; 0: whatever the document lays out
};
const TFixtureCase kFixtures[] = {
    {"table-pages.lrx", 3},
    {"header-footer.lrx", 3},
    {"links-lists-tabs.lrx", 1},
};
std::vector<std::string> AllFixtures() {
    std::vector<std::string> files;
    for (const TFixtureCase& f : kFixtures) files.push_back(Fixture(f.file));
    files.push_back(EveryElement());
    return files;
}

// ---- The command line ----

TEST(RenderPagesUsage, HelpAnswersTheUsageAndWrongCommandLinesStatusTwo) {
    TTempDir dir;
    const TRun help = Render({"--help"}, dir);
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("usage: render_pages"), std::string::npos);
    const std::string in = Fixture("links-lists-tabs.lrx");
    const std::string png = dir / "p";
    const std::vector<std::vector<std::string>> kWrong = {
        {},
        {in},
        {"--png", png},
        {"--png"},
        {"--png", png, "--pdf", dir / "x.pdf", in},
        {"--dpi", "0", "--png", png, in},
        {"--dpi", "1201", "--png", png, in},
        {"--dpi", "96x", "--png", png, in},
        {"--dpi", "96", "--pdf", dir / "x.pdf", in},
        {"--png", png, in, in},
        {"--colour", "--png", png, in},
        {"--format"},
        {"--format", "", "--png", png, in},
    };
    for (const auto& args : kWrong) {
        std::string line;
        for (const std::string& a : args) line += a + " ";
        SCOPED_TRACE(line);
        const TRun r = Render(args, dir);
        EXPECT_EQ(r.Status, 2);
        EXPECT_NE(r.Err.find("usage: render_pages"), std::string::npos);
        EXPECT_FALSE(Exists(png + "-1.png"));
    }
}

// ---- Files that are not pages ----

TEST(RenderPagesInput, MissingFilesAndFoldersEndWithAMessageAndHtmlPagesRender) {
    TTempDir dir;
    struct Case {
        std::string file;
        const char* message;
    };
    const Case kCases[] = {
        {dir / "no-such-file.lrx", "No such file or directory"},
        {dir.Path(), "Is a directory"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        for (const bool pdf : {false, true}) {
            const std::string out = dir / (pdf ? "out.pdf" : "out");
            const TRun r = Render({pdf ? "--pdf" : "--png", out, c.file}, dir);
            EXPECT_TRUE(r.Exited);
            EXPECT_EQ(r.Status, 1);
            EXPECT_NE(r.Err.find(c.file), std::string::npos) << r.Err;
            EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
            EXPECT_FALSE(Exists(pdf ? out : out + "-1.png"));
        }
    }
    // An HTML page is read by the HTML reader, which its extension chooses.
    WriteAll(dir / "page.htm", "<html><body><p>Hello</p></body></html>");
    const TRun html = Render({"--png", dir / "html", dir / "page.htm"}, dir);
    EXPECT_EQ(html.Status, 0) << html.Err;
    EXPECT_EQ(StatedPages(html), 1);
    EXPECT_TRUE(Exists(dir / "html-1.png"));
}

// ---- Other formats ----

TEST(RenderPagesFormats, FilesOfEveryRegisteredFormatRenderByContentExtensionOrName) {
    TTempDir dir;
    std::string utf16 = "\xFF\xFE";
    for (const char16_t c : std::u16string(u"Gr\u00FC\u00DFe\r\nzweite Zeile")) {
        utf16 += static_cast<char>(c & 0xFF);
        utf16 += static_cast<char>(c >> 8);
    }
    struct Case {
        const char* file;
        std::string bytes;
        const char* format;              // nullptr: the default, "AUTO"
        std::vector<std::string> words;  // in the PDF's text, UTF-8
    };
    const Case kCases[] = {
        {"plain.txt",
         "Just a line of plain text.\r\nAnd another.\r\n",
         nullptr,
         {"Just a line of plain text.", "And another."}},
        {"notepad.txt",
         utf16,
         nullptr,
         {"Gr\xC3\xBC\xC3\x9F"
          "e",
          "zweite Zeile"}},
        {"cyrillic.txt",
         "\xCF\xF0\xE8\xE2\xE5\xF2 1251\r\n",
         "ANSI-codepage1251",
         {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 1251"}},
        {"hello.rtf",
         "{\\rtf1\\ansi Hello \\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090? world}",
         nullptr,
         {"Hello \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 world"}},
        // Text without the marker read as RTF by name: its characters.
        {"named.txt", "one\r\ntwo", "RTF", {"onetwo"}},
        // The marker past the first 500 bytes: the extension chooses the
        // native reader.
        {"late.lrx",
         std::string(600, ' ') + "<!Lettrix_Format V=610/><div>late</div>",
         nullptr,
         {"late"}},
        // An empty page.
        {"empty.lrx", "", nullptr, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        WriteAll(dir / c.file, c.bytes);
        std::vector<std::string> args;
        if (c.format) args = {"--format", c.format};
        const std::string pdf = dir / "doc.pdf";
        args.insert(args.end(), {"--pdf", pdf, dir / c.file});
        const TRun r = Render(args, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(StatedPages(r), 1);
        std::string text;
        for (const std::string& page : PdfPageTexts(dir, pdf)) text += page + "\n";
        for (const std::string& word : c.words)
            EXPECT_NE(text.find(word), std::string::npos) << text;
    }
}

TEST(RenderPagesInput, ARepairedTableIsReportedWithTheReadersWarningAndStatusOne) {
    TTempDir dir;
    // Cells without their row: the reader adds the row and says so.
    WriteAll(dir / "cells.lrx",
             "<!Lettrix_Format V=610/>\r\n<div>before</div><table><td>a</td><td>b</td>"
             "</table><div>after</div>");
    const TRun r = Render({"--png", dir / "p", dir / "cells.lrx"}, dir);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("LETTRIX READER: <TR> missing"), std::string::npos) << r.Err;
    // What was read is still drawn.
    EXPECT_EQ(StatedPages(r), 1);
    EXPECT_NE(ReadPng(dir / "p-1.png"), nullptr);
}

// A minimised page of the random documents: the table's widths leave the
// cells of its header row a letter wide, so that the row fills nearly all
// of every page, and a 22-point cell below it needs more room than is left
// under it. The cell's lines stand below the header row of each page,
// overflowing its bottom, instead of looking for a page with more room
// until "Page too small".
TEST(RenderPagesInput, ACellBelowAHeaderRowFillingThePageLaysOut) {
    TTempDir dir;
    const TRun r = Render(
        {"--format", "LRX", "--png", dir / "p", Fixture("narrow-cell-under-header-row.lrx")}, dir);
    EXPECT_EQ(r.Err.find("Page too small"), std::string::npos) << r.Err;
    // The reader repairs the minimised table and says so.
    EXPECT_NE(r.Err.find("LETTRIX READER"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Status, 1);
    EXPECT_GT(StatedPages(r), 1);
    EXPECT_LT(StatedPages(r), 200);
    EXPECT_NE(ReadPng(dir / "p-2.png"), nullptr);
}

TEST(RenderPagesInput, CutAndScrambledPagesNeverCrashTheRenderer) {
    TTempDir dir;
    const std::string whole = ReadAll(Fixture("table-pages.lrx"));
    ASSERT_GT(whole.size(), 2000u);
    std::vector<std::string> damaged;
    // Cut at a few places, inside tags and inside text.
    for (size_t cut : {40ul, 300ul, 1001ul, whole.size() / 2, whole.size() - 3})
        damaged.push_back(whole.substr(0, cut));
    // Bytes overwritten through the middle, a zero byte, high bytes.
    std::string scrambled = whole;
    for (size_t i = 200; i < scrambled.size(); i += 97)
        scrambled[i] = static_cast<char>("<>&/=\"\xff;"[i % 8]);
    damaged.push_back(scrambled);
    std::string zero = whole;
    zero[whole.size() / 3] = '\0';
    damaged.push_back(zero);
    // Page set-up out of all measure.
    std::string setup = whole;
    const size_t at = setup.find("paperw:");
    ASSERT_NE(at, std::string::npos);
    setup.replace(at, 7, "paperw:-99999999;paperh:1;margl:99999999;x:");
    damaged.push_back(setup);
    for (size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        WriteAll(dir / "damaged.lrx", damaged[i]);
        const TRun r = Render({"--dpi", "12", "--png", dir / "d", dir / "damaged.lrx"}, dir);
        ASSERT_TRUE(r.Exited) << r.Err;
        EXPECT_TRUE(r.Status == 0 || r.Status == 1) << r.Status << r.Err;
        if (r.Status == 1) {
            EXPECT_NE(r.Err.find("render_pages: "), std::string::npos);
        }
    }
}

// ---- PNG pages ----

TEST(RenderPagesPng, EveryPageIsAReadableImageOfThePageSizeWithText) {
    for (const std::string& file : AllFixtures()) {
        SCOPED_TRACE(file);
        TTempDir dir;
        const TRun r = Render({"--png", dir / "page", file}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        TFixtureDoc doc(file);
        ASSERT_TRUE(doc.Loaded);
        const int32_t pages = StatedPages(r);
        EXPECT_EQ(pages, doc.PageCount());
        ASSERT_GE(pages, 1);
        for (int32_t i = 1; i <= pages; ++i) {
            SCOPED_TRACE(i);
            const auto image = ReadPng(dir / ("page-" + std::to_string(i) + ".png"));
            ASSERT_NE(image, nullptr);
            EXPECT_GT(image->Width(), 700);  // letter, A4 and landscape pages at 96 dpi
            EXPECT_GT(image->Height(), 700);
            EXPECT_GT(DarkPixels(*image), 200);
        }
        EXPECT_FALSE(Exists(dir / ("page-" + std::to_string(pages + 1) + ".png")));
    }
}

TEST(RenderPagesPng, TheResolutionScalesTheImage) {
    const std::string file = Fixture("links-lists-tabs.lrx");
    TTempDir dir;
    struct Case {
        const char* dpi;
        int32_t width;  // A4: 210 mm
        int32_t height;
    };
    for (const Case& c : {Case{"96", 793, 1122}, Case{"48", 396, 561}, Case{"300", 2480, 3507}}) {
        SCOPED_TRACE(c.dpi);
        const TRun r = Render({"--dpi", c.dpi, "--png", dir / "p", file}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        const auto image = ReadPng(dir / "p-1.png");
        ASSERT_NE(image, nullptr);
        EXPECT_NEAR(image->Width(), c.width, 1);
        EXPECT_NEAR(image->Height(), c.height, 1);
    }
}

// ---- The PDF file ----

TEST(RenderPagesPdf, PopplerReadsThePageCountAndTheTextOfTheDocument) {
    for (const std::string& file : AllFixtures()) {
        SCOPED_TRACE(file);
        TTempDir dir;
        const std::string pdf = dir / "doc.pdf";
        const TRun r = Render({"--pdf", pdf, file}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        TFixtureDoc doc(file);
        EXPECT_EQ(PdfPages(dir, pdf), doc.PageCount());
        EXPECT_EQ(StatedPages(r), doc.PageCount());
        std::string text;
        for (const std::string& page : PdfPageTexts(dir, pdf)) text += page + "\n";
        for (const std::string& word : doc.Words())
            EXPECT_NE(text.find(word), std::string::npos) << word;
    }
}

TEST(RenderPagesPdf, DesignedPagesHaveTheirPageCounts) {
    for (const TFixtureCase& f : kFixtures) {
        SCOPED_TRACE(f.file);
        TTempDir dir;
        const std::string pdf = dir / "doc.pdf";
        ASSERT_EQ(Render({"--pdf", pdf, Fixture(f.file)}, dir).Status, 0);
        EXPECT_EQ(PdfPages(dir, pdf), f.pages);
    }
}

TEST(RenderPagesPdf, TheTableRepeatsItsHeaderRowOnEveryPage) {
    TTempDir dir;
    const std::string pdf = dir / "doc.pdf";
    ASSERT_EQ(Render({"--pdf", pdf, Fixture("table-pages.lrx")}, dir).Status, 0);
    const std::vector<std::string> pages = PdfPageTexts(dir, pdf);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(pages[i].find("Description"), std::string::npos);
        EXPECT_NE(pages[i].find("Price"), std::string::npos);
    }
    EXPECT_NE(pages[0].find("P-001"), std::string::npos);
    EXPECT_NE(pages[2].find("P-110"), std::string::npos);
    EXPECT_NE(pages[2].find("End of the parts list."), std::string::npos);
}

TEST(RenderPagesPdf, HeaderAndFooterCarryThePageNumbersOnEveryPage) {
    TTempDir dir;
    const std::string pdf = dir / "doc.pdf";
    ASSERT_EQ(Render({"--pdf", pdf, Fixture("header-footer.lrx")}, dir).Status, 0);
    const std::vector<std::string> pages = PdfPageTexts(dir, pdf);
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string& text = pages[i];
        const size_t header = text.find("User guide: printing pages");
        const size_t footer = text.find("Page " + std::to_string(i + 1) + " of 3");
        ASSERT_NE(header, std::string::npos) << text;
        ASSERT_NE(footer, std::string::npos) << text;
        // The header above the body, the footer below it.
        const size_t body = text.find("Section ");
        ASSERT_NE(body, std::string::npos);
        EXPECT_LT(header, body);
        EXPECT_GT(footer, body);
    }
}

// ---- Pictures and shapes ----

// How many pixels of the image are close to Colour (0x00BBGGRR): each
// channel within 48.
int64_t PixelsNear(const platform::TBitmap& b, platform::TColor colour) {
    int64_t n = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            const uint32_t c = static_cast<uint32_t>(b.Pixel(x, y));
            bool near = true;
            for (int shift = 0; shift < 24; shift += 8) {
                const int32_t d =
                    static_cast<int32_t>((c >> shift) & 0xFF) -
                    static_cast<int32_t>((static_cast<uint32_t>(colour) >> shift) & 0xFF);
                near = near && d > -48 && d < 48;
            }
            n += near ? 1 : 0;
        }
    return n;
}

TEST(RenderPagesPictures, PicturesAndShapesShowOnThePngPageAndInThePdf) {
    // The page holds a PNG (64 x 48 pixels shown at 96 x 72), a JPEG turned
    // by 90 degrees (48 x 96), a GIF (72 x 72), a BMP (48 x 48) and a placed
    // PNG (80 x 80), each in four quarters of red, green, blue and yellow,
    // and eight shapes (the first filled orange).
    TTempDir dir;
    const TRun png = RenderWithoutLeakCheck(
        {"--dpi", "96", "--png", dir / "page", Fixture("pictures.lrx")}, dir);
    ASSERT_EQ(png.Status, 0) << png.Err;
    EXPECT_EQ(StatedPages(png), 1);
    const auto page = ReadPng(dir / "page-1.png");
    ASSERT_NE(page, nullptr);
    // A quarter of every picture: 1728 + 1152 + 1296 + 576 + 1600 pixels.
    for (const platform::TColor c : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu}) {
        SCOPED_TRACE(c);
        EXPECT_GT(PixelsNear(*page, c), 5500);
        EXPECT_LT(PixelsNear(*page, c), 7500);
    }
    EXPECT_GT(PixelsNear(*page, 0x00C0FF), 1500);  // the rectangle shape's fill
    const TRun pdf =
        RenderWithoutLeakCheck({"--pdf", dir / "page.pdf", Fixture("pictures.lrx")}, dir);
    ASSERT_EQ(pdf.Status, 0) << pdf.Err;
    EXPECT_EQ(PdfPages(dir, dir / "page.pdf"), 1);
    // Poppler paints the PDF page at 96 dpi: the pictures are there, opaque.
    RunProgram("/usr/bin/pdftoppm", {"-r", "96", "-png", dir / "page.pdf", dir / "pdf"}, dir);
    const auto printed = ReadPng(dir / "pdf-1.png");
    ASSERT_NE(printed, nullptr);
    for (const platform::TColor c : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x00FFFFu}) {
        SCOPED_TRACE(c);
        EXPECT_GT(PixelsNear(*printed, c), 5000);
    }
    EXPECT_GT(PixelsNear(*printed, 0x00C0FF), 1500);
}

// ---- Pixel goldens ----

TEST(RenderPagesGolden, WholePagesAt96DpiMatchTheirGoldenImages) {
    struct Case {
        std::string file;
        int32_t page;
        const char* golden;
    };
    const Case kCases[] = {
        {Fixture("table-pages.lrx"), 2, "table-pages-2.png"},
        {Fixture("header-footer.lrx"), 1, "header-footer-1.png"},
        {Fixture("links-lists-tabs.lrx"), 1, "links-lists-tabs-1.png"},
        {EveryElement(), 1, "every-element-1.png"},
    };
    const bool update = std::getenv("HM_UPDATE_GOLDENS") != nullptr;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.golden);
        TTempDir dir;
        ASSERT_EQ(Render({"--dpi", "96", "--png", dir / "p", c.file}, dir).Status, 0);
        const std::string page = dir / ("p-" + std::to_string(c.page) + ".png");
        if (update) {
            WriteAll(Golden(c.golden), ReadAll(page));
            continue;
        }
        const auto got = ReadPng(page);
        const auto want = ReadPng(Golden(c.golden));
        ASSERT_NE(got, nullptr);
        ASSERT_NE(want, nullptr) << "no golden image; see the head of this file";
        ASSERT_EQ(got->Width(), want->Width());
        ASSERT_EQ(got->Height(), want->Height());
        // At most one pixel in a thousand.
        EXPECT_LE(platform::DifferingPixels(*got, *want),
                  int64_t{got->Width()} * got->Height() / 1000);
    }
}

}  // namespace
}  // namespace render_pages_test
