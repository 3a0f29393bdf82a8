// The page renderer: reads a file of any registered format through the
// document (the format name of the command line, "AUTO" by default: the
// document chooses by content, byte-order mark and extension), lays its
// body out with a painting engine over the Qt backend's fonts (headless:
// Qt's offscreen platform unless QT_QPA_PLATFORM names another), and writes
// every page as a PNG image at a resolution of the command line, or all
// pages as one PDF file painted page by page as the editor prints. A file
// that cannot be read, that no reader takes or that the reader had to
// repair is reported with the system's message ("No reader class was
// found - please include unit LXOIO" when no reader takes it) and a
// non-zero exit status.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/imagefile.h"
#include "platform/system/streams.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pagepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/layout/startup.h"
#include "richtext/model/document.h"
#include "richtext/model/linked.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtapp.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "platform/graphics/qt/qtimage.h"

namespace {

using namespace richtext;

constexpr const char* kProgram = "render_pages";

// Exit statuses.
constexpr int kOk = 0;
constexpr int kBadInput = 1;  // unreadable, foreign or damaged input, or a layout error
constexpr int kUsage = 2;
constexpr int kBadOutput = 3;  // an output file could not be written

constexpr int32_t kDefaultDpi = 96;
constexpr int32_t kMaxDpi = 1200;

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: %s [--format FORMAT] [--dpi N] [--any-linked-file] --png PREFIX FILE\n"
                 "       %s [--format FORMAT] [--any-linked-file] --pdf OUTPUT FILE\n"
                 "Renders the pages of FILE, read through the document:\n"
                 "  --format FORMAT  a format name with option words (AUTO, LETTRIX,\n"
                 "                   ANSI-codepage1251, UNICODE-bigendian, ...);\n"
                 "                   default AUTO: chosen by content and extension\n"
                 "  --png PREFIX     every page as PREFIX-1.png, PREFIX-2.png, ...\n"
                 "  --dpi N          the resolution of the images (1..%d, default %d)\n"
                 "  --pdf OUTPUT     all pages as one PDF file, printed page by page\n"
                 "  --any-linked-file  pictures and style sheets the file links to are\n"
                 "                   read wherever they lie; without it only regular\n"
                 "                   files in the file's own folder are read\n"
                 "Prints the number of pages. Exit status: 0 done; 1 the file could not\n"
                 "be read, no reader takes it, it was damaged (its pages are still\n"
                 "written as read) or could not be laid out; 2 usage; 3 an output\n"
                 "file could not be written.\n",
                 kProgram, kProgram, kMaxDpi, kDefaultDpi);
}

struct TOptions {
    std::string Input;
    std::string PngPrefix;
    std::string PdfPath;
    std::string Format = "AUTO";
    int32_t Dpi = kDefaultDpi;
    bool AnyLinkedFile = false;
};

// False (after a message) when the command line is not one of the usages.
bool ParseArguments(int argc, char** argv, TOptions& options) {
    bool dpiGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--png" && hasValue) {
            options.PngPrefix = argv[++i];
        } else if (arg == "--pdf" && hasValue) {
            options.PdfPath = argv[++i];
        } else if (arg == "--format" && hasValue && argv[i + 1][0] != '\0') {
            options.Format = argv[++i];
        } else if (arg == "--any-linked-file") {
            options.AnyLinkedFile = true;
        } else if (arg == "--dpi" && hasValue) {
            char* end = nullptr;
            errno = 0;
            const long dpi = std::strtol(argv[++i], &end, 10);
            if (errno || !end || *end || dpi < 1 || dpi > kMaxDpi) {
                std::fprintf(stderr, "%s: the resolution must be a number from 1 to %d\n", kProgram,
                             kMaxDpi);
                return false;
            }
            options.Dpi = static_cast<int32_t>(dpi);
            dpiGiven = true;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "%s: unknown option or missing value: %s\n", kProgram,
                         arg.c_str());
            return false;
        } else if (options.Input.empty()) {
            options.Input = arg;
        } else {
            std::fprintf(stderr, "%s: one input file only\n", kProgram);
            return false;
        }
    }
    const bool png = !options.PngPrefix.empty();
    const bool pdf = !options.PdfPath.empty();
    if (options.Input.empty() || png == pdf || (pdf && dpiGiven)) {
        std::fprintf(stderr, "%s: give one input file and either --png or --pdf\n", kProgram);
        return false;
    }
    return true;
}

// The whole file; false (Error set) when it cannot be read.
bool ReadFile(const std::string& path, std::string& bytes, std::string& error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = std::strerror(EISDIR);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        error = std::strerror(errno);
        return false;
    }
    if (in.bad()) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// The engine with its own document, the reader's warnings and the pages.
class TRenderer {
  public:
    TRenderer() : FEngine(nullptr) {
        FDoc = FEngine.GetRTFData();
        FDoc->ReferenceEngine = &FEngine;
        FDoc->OnTraceFormat = [this](platform::TObject*, int32_t code, uint32_t,
                                     const std::string& text) {
            if (code == TLETTRIXReader::kTraceCode) FWarnings.push_back(text);
        };
    }
    ~TRenderer() { FDoc->ReferenceEngine = nullptr; }

    // Loads the file's bytes through the document with Format (its name
    // lends the extension to an "AUTO" choice) and lays the body out;
    // errors raise.
    bool Load(const std::string& bytes, const std::string& path, const std::string& format) {
        platform::TMemoryStream s;
        if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        s.SetPosition(0);
        FEngine.LastFileName = path;
        if (!FEngine.LoadFromStream(s, false, format, false, nullptr, 0, nullptr)) return false;
        // Page-number fields are measured as wide as the page count of the
        // layout before; a freshly loaded page has none, so the first pass
        // finds the count and the second measures the fields with it.
        FEngine.ReformatAll(true, false);
        FEngine.ReformatAll(true, false);
        return true;
    }
    const std::vector<std::string>& Warnings() const { return FWarnings; }
    // Linked files are read wherever they lie, not only beside the file.
    void ServeAnyLinkedFile() { ServeLinkedFilesAnywhere(*FDoc); }

    // The desktop's page entries, collected from the laid-out body.
    int32_t CollectPages() { return FEngine.CollectPages(); }
    int32_t PageCount() const { return FEngine.GetPageCount(); }

    // Prints page Number (1-based) as the editor prints a page: onto the
    // canvas at its origin, the size from the page entry, the resolutions
    // from the canvas (0) or as given, no band and entry flags 0.
    void PrintPage(int32_t number, platform::TCanvas& canvas, int32_t xRes = 0, int32_t yRes = 0) {
        FEngine.PaintPage(number - 1, 0, 0, 0, 0, &canvas, PrintModes(), xRes, yRes, -1, -1, 0,
                          nullptr);
    }

    // The size of page Number (1-based) in pixels at a resolution, and in
    // points (1/72 inch); false when there is no such page.
    bool PageSize(int32_t number, int32_t dpi, int32_t& width, int32_t& height) {
        TLXOVirtPage* page = Page(number);
        if (!page) return false;
        width = platform::MulDiv(page->DevWidth, dpi, std::max(1, page->ResX));
        height = platform::MulDiv(page->DevHeight, dpi, std::max(1, page->ResY));
        return true;
    }
    bool PagePoints(int32_t number, double& width, double& height) {
        TLXOVirtPage* page = Page(number);
        if (!page) return false;
        width = page->DevWidth * 72.0 / std::max(1, page->ResX);
        height = page->DevHeight * 72.0 / std::max(1, page->ResY);
        return true;
    }

  private:
    // What the editor always prints with: the printer's target, white paper
    // left unfilled.
    static TLXOPaintModes PrintModes() {
        return {TLXOPaintMode::lxopOutputToPrinter, TLXOPaintMode::lxopWhiteIsTransparent};
    }
    // The laid-out page a desktop entry shows.
    TLXOVirtPage* Page(int32_t number) {
        TLXODesktopPage entry;
        TLXOVirtPage* page = nullptr;
        return FEngine.GetPageInfo(number - 1, entry, page) ? page : nullptr;
    }

    TLXORTFEnginePaint FEngine;
    TLXORTFDataCollection* FDoc = nullptr;
    std::vector<std::string> FWarnings;
};

// Every page as PREFIX-n.png on white; false after a message when a file
// could not be written.
bool WritePngPages(TRenderer& r, const TOptions& options) {
    platform::TQtImageCodec codec;
    for (int32_t n = 1; n <= r.PageCount(); ++n) {
        int32_t w = 0;
        int32_t h = 0;
        if (!r.PageSize(n, options.Dpi, w, h)) continue;
        platform::TQtBitmap bitmap;
        bitmap.SetSize(std::max(1, w), std::max(1, h));
        platform::TCanvas& c = bitmap.Canvas();
        c.Brush().Color = platform::clWhite;
        c.Brush().Style = platform::TBrushStyle::bsSolid;
        c.FillRect(platform::TRect{0, 0, bitmap.Width(), bitmap.Height()});
        r.PrintPage(n, c, options.Dpi, options.Dpi);
        std::string bytes;
        const std::string path = options.PngPrefix + "-" + std::to_string(n) + ".png";
        if (!codec.Encode(bitmap, platform::TImageFileKind::ifPNG, bytes) ||
            !WriteFile(path, bytes)) {
            std::fprintf(stderr, "%s: cannot write %s\n", kProgram, path.c_str());
            return false;
        }
    }
    return true;
}

// All pages as one PDF file of the largest page size, each page printed
// with the resolutions taken from the PDF canvas; false after a message
// when it could not be written.
bool WritePdf(TRenderer& r, const TOptions& options) {
    double width = 0;
    double height = 0;
    for (int32_t n = 1; n <= r.PageCount(); ++n) {
        double w = 0;
        double h = 0;
        if (!r.PagePoints(n, w, h)) continue;
        width = std::max(width, w);
        height = std::max(height, h);
    }
    constexpr int32_t kPdfDpi = 600;
    platform::TQtPdfDocument pdf(options.PdfPath, width, height, kPdfDpi);
    for (int32_t n = 1; n <= r.PageCount(); ++n) {
        if (n > 1) pdf.NewPage();
        r.PrintPage(n, pdf.Canvas());
    }
    if (!pdf.Finish()) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, options.PdfPath.c_str());
        return false;
    }
    return true;
}

int Run(const TOptions& options) {
    const char* input = options.Input.c_str();
    std::string bytes;
    std::string error;
    if (!ReadFile(options.Input, bytes, error)) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, input, error.c_str());
        return kBadInput;
    }
    TRenderer r;
    if (options.AnyLinkedFile) r.ServeAnyLinkedFile();
    if (!r.Load(bytes, options.Input, options.Format)) {
        std::fprintf(stderr, "%s: %s: no text could be read\n", kProgram, input);
        return kBadInput;
    }
    for (const std::string& w : r.Warnings())
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, input, w.c_str());
    r.CollectPages();
    const bool written = options.PdfPath.empty() ? WritePngPages(r, options) : WritePdf(r, options);
    if (!written) return kBadOutput;
    std::printf("%d pages\n", r.PageCount());
    return r.Warnings().empty() ? kOk : kBadInput;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return kOk;
    }
    TOptions options;
    if (!ParseArguments(argc, argv, options)) {
        Usage(stderr);
        return kUsage;
    }
    platform::EnsureQtApplication();
    platform::InstallQtGraphics();
    StartupRichTextModel();
    StartupRichTextLayout();
    StartupRichTextFormats();
    int status = kBadInput;
    try {
        status = Run(options);
    } catch (const std::exception& e) {
        // The system's own message: a reader, layout or painting error.
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, options.Input.c_str(), e.what());
        status = kBadInput;
    }
    ShutdownRichTextFormats();
    ShutdownRichTextLayout();
    ShutdownRichTextModel();
    return status;
}
