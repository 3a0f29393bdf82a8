// The conversion program run as a user runs it: text files as editors save
// them (16-bit with a byte-order mark, 8-bit Latin-1) become native pages
// whose text is right and that the page renderer shows, and the native
// fixture of the formats' tests becomes plain text with its table as
// tab-separated lines; wrong command lines and unreadable files end with a
// message and a non-zero status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/graphics/imagefile.h"
#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/engine.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"

namespace convert_document_test {
namespace {

using namespace richtext;

std::string SourceDir() {
    if (const char* dir = std::getenv("HM_SOURCE_DIR")) return dir;
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/tools/tests/"));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A folder of its own per test, removed afterwards.
class TTempDir {
  public:
    TTempDir() {
        std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        pattern += "/convert_document_XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data())) FPath = buf.data();
    }
    ~TTempDir() {
        if (!FPath.empty()) std::system(("rm -rf '" + FPath + "'").c_str());
    }
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }

  private:
    std::string FPath;
};

struct TRun {
    int Status = -1;  // the exit status; negative: the signal that ended it
    std::string Out;
    std::string Err;
};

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
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    r.Out = ReadAll(out);
    r.Err = ReadAll(err);
    return r;
}
TRun Convert(const std::vector<std::string>& args, const TTempDir& dir) {
    return RunProgram(HM_CONVERT_DOCUMENT, args, dir);
}

// The paragraphs of a file read through a document, as UTF-16 texts.
std::vector<std::u16string> Paragraphs(const std::string& path, const std::string& format) {
    StartupRichTextFormats();
    std::vector<std::u16string> texts;
    {
        TLXORTFEngineBasis engine(nullptr);
        const std::string bytes = ReadAll(path);
        platform::TMemoryStream s;
        if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        s.SetPosition(0);
        EXPECT_TRUE(engine.LoadFromStream(s, false, format, false, nullptr, 0, nullptr));
        for (TParagraph* p = engine.GetBodyBlock()->FirstPar; p; p = p->NextPar())
            texts.emplace_back(p->Text(), static_cast<size_t>(p->Count()));
    }
    ShutdownRichTextFormats();
    return texts;
}

std::string Utf16LE(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

TEST(ConvertDocument, TextFilesOfEditorsBecomeNativePagesThatTheRendererShows) {
    struct Case {
        const char* file;
        std::string bytes;
        const char* from;
        std::vector<std::u16string> paragraphs;
        const char* shownWord;  // as pdftotext gives it, in UTF-8
    };
    const Case kCases[] = {
        // Saved by a Windows editor as "Unicode": FF FE, then low byte
        // first, CR LF line ends.
        {"notepad.txt",
         "\xFF\xFE" + Utf16LE(u"Gr\u00FC\u00DFe aus K\u00F6ln\r\n\u6771\u4EAC \u2014 "
                              u"Tokyo\r\nThird line"),
         "AUTO",
         {u"Gr\u00FC\u00DFe aus K\u00F6ln", u"\u6771\u4EAC \u2014 Tokyo", u"Third line"},
         "K\xC3\xB6ln"},
        // Latin-1 with LF line ends, read as 8-bit text of the system code
        // page (1252 holds every printable Latin-1 character).
        {"latin1.txt",
         "Caf\xE9 cr\xE8me br\xFBl\xE9"
         "e\nNa\xEFve \xA9 2024\n\xC0 bient\xF4t",
         "AUTO",
         {u"Caf\u00E9 cr\u00E8me br\u00FBl\u00E9e", u"Na\u00EFve \u00A9 2024",
          u"\u00C0 bient\u00F4t"},
         "cr\xC3\xA8me"},
        {"latin1-named.txt",
         "Stra\xDF"
         "e\r\n\xFC"
         "ber",
         "ANSI-codepage1252",
         {u"Stra\u00DFe", u"\u00FCber"},
         "Stra\xC3\x9F"
         "e"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        TTempDir dir;
        WriteAll(dir / c.file, c.bytes);
        const std::string page = dir / "page.lrx";
        const TRun r = Convert({"--from", c.from, "--to", "LETTRIX", dir / c.file, page}, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(ReadAll(page).rfind("<!Lettrix_Format", 0), 0u);
        EXPECT_EQ(Paragraphs(page, "LETTRIX"), c.paragraphs);
        // The page renderer shows the page.
        const std::string pdf = dir / "page.pdf";
        const TRun shown = RunProgram(HM_RENDER_PAGES, {"--pdf", pdf, page}, dir);
        ASSERT_EQ(shown.Status, 0) << shown.Err;
        EXPECT_EQ(shown.Out, "1 pages\n");
        RunProgram("/usr/bin/pdftotext", {pdf, dir / "page-text.txt"}, dir);
        EXPECT_NE(ReadAll(dir / "page-text.txt").find(c.shownWord), std::string::npos);
    }
}

TEST(ConvertDocument, TheNativeFixtureBecomesPlainTextWithItsTableAsTabSeparatedLines) {
    TTempDir dir;
    const std::string fixture = SourceDir() + "/richtext/formats/tests/golden/fixture.lrx";
    const TRun r = Convert({"--to", "ANSI", fixture, dir / "fixture.txt"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The body only: paragraphs in CR LF lines, the table's rows as cells
    // between tabs, the euro sign and the no-break space in code page 1252,
    // objects dropped, no break after the last line.
    EXPECT_EQ(ReadAll(dir / "fixture.txt"),
              "Title\r\nItem\r\nStrong\r\nHyphen\r\na\tb'c\x80\xA0"
              "d<&>\r\nH0\tH1\r\nmerged\t\r\nxlinky\r\nfield:\r\nopen\r\nSection");
}

TEST(ConvertDocument, WrongCommandLinesAndUnreadableFilesEndWithAMessage) {
    TTempDir dir;
    const TRun help = Convert({"--help"}, dir);
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("usage: convert_document"), std::string::npos);
    WriteAll(dir / "in.txt", "text");
    // No reader of this program reads HTML; the extension chooses it.
    WriteAll(dir / "page.htm", "<p>text</p>");
    const std::vector<std::vector<std::string>> kWrong = {
        {},
        {dir / "in.txt", dir / "out.lrx"},
        {"--to", "LETTRIX", dir / "in.txt"},
        {"--to", "LETTRIX", dir / "in.txt", dir / "out.lrx", dir / "more"},
        {"--to", "LETTRIX", "--colour", dir / "in.txt", dir / "out.lrx"},
        {"--from", "", "--to", "LETTRIX", dir / "in.txt", dir / "out.lrx"},
    };
    for (const auto& args : kWrong) {
        std::string line;
        for (const std::string& a : args) line += a + " ";
        SCOPED_TRACE(line);
        const TRun r = Convert(args, dir);
        EXPECT_EQ(r.Status, 2);
        EXPECT_NE(r.Err.find("usage: convert_document"), std::string::npos);
    }
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case kFailing[] = {
        {{"--to", "LETTRIX", dir / "missing.txt", dir / "out.lrx"},
         "convert_document: cannot open"},
        {{"--to", "NOSUCHFORMAT", dir / "in.txt", dir / "out.lrx"},
         "convert_document: no writer for NOSUCHFORMAT"},
        {{"--to", "ANSI", dir / "in.txt", dir / "no-such-folder/out.txt"},
         "convert_document: cannot write"},
    };
    for (const Case& c : kFailing) {
        SCOPED_TRACE(c.message);
        const TRun r = Convert(c.args, dir);
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
    }
    // An HTML page is read by the HTML reader, which its extension chooses.
    const TRun html = Convert({"--to", "ANSI", dir / "page.htm", dir / "page.txt"}, dir);
    EXPECT_EQ(html.Status, 0) << html.Err;
    EXPECT_NE(ReadAll(dir / "page.txt").find("text"), std::string::npos);
}

// A native page with pictures becomes an HTML page beside the files of its
// pictures (the image path option names them): every picture the page
// names is a file there with the picture's bytes, in the format its name
// says.
TEST(ConvertDocument, PicturesOfAPageBecomeFilesBesideItsHtml) {
    TTempDir dir;
    // The input in a folder of its own, the output in another.
    ASSERT_EQ(::mkdir((dir / "in").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "out").c_str(), 0700), 0);
    const std::string page = dir / "in/picture-places.lrx";
    WriteAll(page, ReadAll(SourceDir() + "/tools/tests/fixtures/picture-places.lrx"));
    const TRun r = Convert(
        {"--to", "HTML-imgpath:\"" + dir / "out/page" + "\"", page, dir / "out/page.html"}, dir);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string html = ReadAll(dir / "out/page.html");
    const std::regex source("src=\"\\./([^\"]+)\"");
    std::vector<std::string> names;
    for (auto m = std::sregex_iterator(html.begin(), html.end(), source);
         m != std::sregex_iterator(); ++m)
        names.push_back((*m)[1]);
    EXPECT_EQ(names.size(), 6u) << html;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadAll(dir / ("out/" + name));
        ASSERT_FALSE(bytes.empty());
        const std::string extension = name.substr(name.rfind('.') + 1);
        const platform::TImageFileKind kind = platform::ImageKindOfData(bytes);
        EXPECT_EQ(kind, extension == "PNG"   ? platform::TImageFileKind::ifPNG
                        : extension == "JPG" ? platform::TImageFileKind::ifJPEG
                                             : platform::TImageFileKind::ifBMP);
    }
    // Nothing was written beside the input.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "in"),
                            std::filesystem::directory_iterator()),
              1);
}

// A page from elsewhere that names the user's files: converted as it is, it
// keeps none of them; with --any-linked-file (for pages the user trusts) the
// picture outside its folder is embedded.
TEST(ConvertDocument, LinkedFilesOutsideThePagesFolderOnlyWithTheOption) {
    TTempDir dir;
    ASSERT_EQ(::mkdir((dir / "doc").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "secret").c_str(), 0700), 0);
    const std::string png = ReadAll(SourceDir() + "/controls/tests/golden/button-plain.png");
    ASSERT_FALSE(png.empty());
    WriteAll(dir / "secret/key.png", png);
    WriteAll(dir / "doc/in.png", png);
    struct Case {
        const char* source;
        bool option;
        bool embedded;
    };
    const Case kCases[] = {
        {"in.png", false, true},
        {"../secret/key.png", false, false},
        {"../secret/key.png", true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.source) + (c.option ? " with the option" : ""));
        WriteAll(dir / "doc/page.html", std::string("<p>a<img src=\"") + c.source + "\">b</p>");
        std::vector<std::string> args = {"--to", "LETTRIX", dir / "doc/page.html",
                                         dir / "page.lrx"};
        if (c.option) args.insert(args.begin(), "--any-linked-file");
        const TRun r = Convert(args, dir);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(ReadAll(dir / "page.lrx").find("lxovcl-binary") != std::string::npos, c.embedded);
        // The renderer takes the option as well.
        args = {"--pdf", dir / "page.pdf", dir / "doc/page.html"};
        if (c.option) args.insert(args.begin(), "--any-linked-file");
        const TRun shown = RunProgram(HM_RENDER_PAGES, args, dir);
        ASSERT_EQ(shown.Status, 0) << shown.Err;
        EXPECT_EQ(shown.Out, "1 pages\n");
    }
}

}  // namespace
}  // namespace convert_document_test
