// Shows a document in the rich-text editor: opens a file of any registered
// format (the native one above all) with the editor's LoadFromFile, shows
// it in an editor filling a form, and on a display runs until the window is
// closed; its window is captioned with the document's file name.
// Headless, or with --png, it writes the window's grab as a PNG
// image and exits. --scroll pages down first, --zoom sets the zoom, --pages
// prints where each page and the caret show in the window, --save writes
// the document to another file with the editor's SaveToFile, --pdf prints
// it with the editor's PrintPages into a PDF file (--print chooses pages).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/graphics/imagefile.h"
#include "platform/graphics/qt/qtprinters.h"
#include "platform/system/codepage.h"
#include "platform/system/streams.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qtui.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/caret.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"

namespace {

using namespace richtext;

// Exit statuses that scripts can test. Run and main return these values and Usage returns one of
// the middle cases, so the numbers must stay in step with the exit status text printed below.
constexpr const char* kProgram = "show_document";
constexpr int kOk = 0;
constexpr int kBadInput = 1;
constexpr int kUsage = 2;
constexpr int kBadOutput = 3;

// Prints the help and derives the exit status from the stream: on stdout it was asked for, so the
// result is kOk; on stderr it follows a rejected command line, so the result is kUsage.
int Usage(FILE* to) {
    std::fprintf(to,
                 "usage: %s [--size WxH] [--zoom PERCENT] [--scroll PAGES] [--pages]\n"
                 "          [--png FILE] [--save FILE] [--pdf FILE [--print PAGES]] DOCUMENT\n"
                 "Shows DOCUMENT (read through the editor, format chosen by content and\n"
                 "extension) in the editor inside a window of W by H pixels (800x600).\n"
                 "  --zoom PERCENT  the zoom (default 100)\n"
                 "  --scroll PAGES  pages the view down that many times first\n"
                 "  --pages         prints the window's client width and height and its\n"
                 "                  caption; each shown page: number, then its left, top,\n"
                 "                  width and height in the window; and the caret's\n"
                 "                  left, top, width and height when it shows\n"
                 "  --png FILE      writes the window as a PNG image and exits\n"
                 "  --save FILE     writes the document to FILE (format by its extension)\n"
                 "                  and exits; an existing FILE is replaced only by a\n"
                 "                  complete save\n"
                 "  --pdf FILE      prints the document into the PDF file FILE and exits\n"
                 "  --print PAGES   the pages --pdf prints: a list such as 1,3-5, or\n"
                 "                  @@ODD@@, @@EVEN@@ or @@DEFAULT@@ (default: all)\n"
                 "Without --png or --save the window stays until it is closed (a display\n"
                 "is needed).\n"
                 "Exit status: 0 done; 1 the document could not be read; 2 usage; 3 the\n"
                 "image, the saved file or the PDF file could not be written.\n",
                 kProgram);
    return to == stdout ? kOk : kUsage;
}

// What the command line asked for. An empty Png, Save or Pdf means that output was not requested,
// and Run and main choose between one-shot work and an interactive window by testing just that.
// Print is read only when Pdf is set.
struct TOptions {
    std::string Input;
    std::string Png;
    std::string Save;
    std::string Pdf;
    std::string Print = "@@DEFAULT@@";
    int32_t Width = 800;
    int32_t Height = 600;
    int32_t Zoom = 100;
    int32_t Scroll = 0;
    bool Pages = false;
};

// Parses a decimal number and accepts it only within low to high, both included. On failure value
// keeps what it had, so the defaults in TOptions survive a rejected text.
bool Number(const char* text, int32_t low, int32_t high, int32_t& value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // errno catches a number too large for long, and a character left at end catches trailing
    // text: "12a" stops at the a and is refused. The range test runs on the long, before the cast,
    // so the narrowing cannot change the value.
    if (errno || !end || *end || v < low || v > high) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Fills o from the arguments in any order; a repeated option overwrites the earlier one. On false
// a message has already gone to stderr, and main adds the usage text.
bool ParseArguments(int argc, char** argv, TOptions& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value fails its own branch because of this flag and
        // falls through to the "unknown option or missing value" message. A following argument is
        // taken as the value even if it starts with a dash.
        const bool hasValue = i + 1 < argc;
        if (arg == "--png" && hasValue) {
            o.Png = argv[++i];
        } else if (arg == "--save" && hasValue) {
            o.Save = argv[++i];
        } else if (arg == "--pdf" && hasValue) {
            o.Pdf = argv[++i];
        } else if (arg == "--print" && hasValue) {
            o.Print = argv[++i];
        } else if (arg == "--size" && hasValue) {
            const std::string size = argv[++i];
            // The text splits at the first x: "1024x768" gives x = 4, so Width is read from "1024"
            // and Height from "768". In "800x600x2" the second part is "600x2", which Number
            // refuses for its trailing text.
            const size_t x = size.find('x');
            if (x == std::string::npos || !Number(size.substr(0, x).c_str(), 100, 4000, o.Width) ||
                !Number(size.substr(x + 1).c_str(), 100, 4000, o.Height)) {
                std::fprintf(stderr, "%s: the size must be WxH, each from 100 to 4000\n", kProgram);
                return false;
            }
        } else if (arg == "--zoom" && hasValue) {
            if (!Number(argv[++i], 10, 500, o.Zoom)) {
                std::fprintf(stderr, "%s: the zoom must be a number from 10 to 500\n", kProgram);
                return false;
            }
        } else if (arg == "--scroll" && hasValue) {
            if (!Number(argv[++i], 0, 10000, o.Scroll)) {
                std::fprintf(stderr, "%s: the scroll must be a number from 0 to 10000\n", kProgram);
                return false;
            }
        } else if (arg == "--pages") {
            o.Pages = true;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option or missing value: %s\n", kProgram,
                         arg.c_str());
            return false;
        } else if (o.Input.empty()) {
            o.Input = arg;
        } else {
            std::fprintf(stderr, "%s: one document only\n", kProgram);
            return false;
        }
    }
    if (o.Input.empty()) {
        std::fprintf(stderr, "%s: give a document\n", kProgram);
        return false;
    }
    return true;
}

// Loads the document into a shown window, then does the requested steps in a fixed order: scroll,
// page report, PDF, save, and last either the PNG or the interactive loop. The first failing step
// returns its status, so later outputs are not attempted.
int Run(const TOptions& o) {
    platform::TForm form(nullptr);
    // The window is named after the document's file.
    form.SetCaption(platform::MultiByteToWide(platform::CP_UTF8,
                                              std::filesystem::path(o.Input).filename().string()));
    form.SetBounds(60, 60, o.Width, o.Height);
    auto* editor = new TLXOCustomRtfEdit(&form);
    editor->SetParent(&form);
    editor->SetTabStop(true);
    editor->SetAlign(platform::TAlign::alClient);
    TLXORTFEnginePaint& engine = *editor->GetPaintEngine();
    engine.SetZooming(o.Zoom);
    platform::TUiDriver::ShowActive(form);
    editor->SetFocus();
    platform::Application().ProcessMessages();

    try {
        // Loading fails in two ways here: a false result, or EFOpenError when the file cannot be
        // opened. Other exceptions pass up to main, which also reports kBadInput.
        if (!editor->LoadFromFile(o.Input, true, "")) {
            std::fprintf(stderr, "%s: %s: no text could be read\n", kProgram, o.Input.c_str());
            return kBadInput;
        }
    } catch (const platform::EFOpenError& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return kBadInput;
    }
    // The load's notifications queued the layout and the repaint.
    platform::Application().ProcessMessages();
    platform::Application().ProcessMessages();
    // Messages are processed after each click, so one page of scrolling is handled before the next
    // is asked for.
    for (int32_t i = 0; i < o.Scroll; ++i) {
        platform::TUiDriver::ClickScrollPage(*editor, platform::TScrollBarKind::sbVertical, true);
        platform::Application().ProcessMessages();
    }
    if (o.Pages) {
        std::printf("window %d %d %s\n", form.ClientWidth(), form.ClientHeight(),
                    platform::WideToMultiByte(platform::CP_UTF8, form.Caption()).c_str());
        for (int32_t i = 0; i < engine.GetPageCount(); ++i) {
            const TLXODesktopPage& p = engine.DesktopPages[static_cast<size_t>(i)];
            // Page rectangles are in document space; subtracting the scroll positions gives window
            // positions, since the editor fills the form's client area.
            const int32_t left = p.Left - engine.HorzScrollPos();
            const int32_t top = p.Top - engine.VertScrollPos();
            // Skips pages wholly below or above the view. With Top 1200, Bottom 2300 and a scroll
            // of 1500, top is -300 and the lower edge is at 800, so the page is printed with its
            // negative top. With Bottom 1500 the lower edge is at 0 and the page is skipped.
            if (top >= editor->ClientHeight() || top + (p.Bottom - p.Top) <= 0) continue;
            std::printf("page %d %d %d %d %d\n", p.PageNo, left, top, p.Right - p.Left,
                        p.Bottom - p.Top);
        }
        if (const TLXOCaret* caret = editor->Caret(); caret && caret->IsActive())
            std::printf("caret %d %d %d %d\n", caret->X, caret->Y, caret->Width, caret->Height);
    }
    if (!o.Pdf.empty()) {
        // The PDF file printer is the machine's printer for this run.
        platform::SetQtPdfPrinterFile(o.Pdf);
        // Runs after the PDF file has been set as the printer, so that the editor's environment
        // looks at the printers with that one in place.
        EditorEnviroment()->CheckPrintersInstalled();
        // Any earlier file must go first: the access test below takes the file's existence as
        // proof that this run printed something. An old PDF is therefore lost even when printing
        // fails.
        std::remove(o.Pdf.c_str());
        bool printed = false;
        try {
            printed = editor->PrintPages(o.Print);
        } catch (const platform::Exception& e) {
            std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
            return kUsage;
        }
        if (!printed || ::access(o.Pdf.c_str(), F_OK) != 0) {
            std::fprintf(stderr, "%s: %s: no page was printed\n", kProgram, o.Pdf.c_str());
            return kBadOutput;
        }
        std::printf("printed from a document of %d pages\n", editor->GetPageCount());
        // With a PNG or a save also requested, control goes on to those steps instead of ending
        // here.
        if (o.Png.empty() && o.Save.empty()) return kOk;
    }
    if (!o.Save.empty()) {
        try {
            if (!editor->SaveToFile(o.Save, false, "")) {
                std::fprintf(stderr, "%s: %s: no writer for this file\n", kProgram, o.Save.c_str());
                return kBadOutput;
            }
        } catch (const platform::Exception& e) {
            std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
            return kBadOutput;
        }
        // A save alone ends here; with --png the window is still grabbed afterwards.
        if (o.Png.empty()) return kOk;
    }
    // Reached without --png only when neither --pdf nor --save was given, as both return earlier
    // in that case. This is the interactive mode, which runs until the window closes.
    if (o.Png.empty()) {
        platform::Application().Run(form);
        return kOk;
    }
    std::unique_ptr<platform::TBitmap> grab = platform::GraphicsBackend().CreateBitmap();
    form.GrabWindow(*grab);
    std::string png;
    std::ofstream out(o.Png, std::ios::binary | std::ios::trunc);
    // The tests run in order: a codec must exist, the encoding must succeed, and the write must
    // succeed. A path that could not be opened is caught by the write, because the stream is
    // already in a failed state.
    if (!platform::ImageCodec() ||
        !platform::ImageCodec()->Encode(*grab, platform::TImageFileKind::ifPNG, png) ||
        !out.write(png.data(), static_cast<std::streamsize>(png.size()))) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, o.Png.c_str());
        return kBadOutput;
    }
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    // Help is recognized only as the sole argument. Next to other arguments it reaches
    // ParseArguments and is refused as an unknown option.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return Usage(stdout);
    TOptions options;
    if (!ParseArguments(argc, argv, options)) return Usage(stderr);
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    // An interactive window needs somewhere to appear. A QT_QPA_PLATFORM set by the caller counts
    // as a deliberate choice and lets the run go on without a display.
    if (options.Png.empty() && options.Save.empty() && options.Pdf.empty() && !display &&
        !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "%s: no display; write the window with --png FILE\n", kProgram);
        return kUsage;
    }
    // Saving and printing alone need no display.
    if (options.Png.empty() && (!options.Save.empty() || !options.Pdf.empty()) && !display)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // On a display Qt picks its own platform; else the offscreen one.
    if (display && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", std::getenv("WAYLAND_DISPLAY") ? "wayland" : "xcb", 1);
    // Must come after the environment changes above, because Qt reads QT_QPA_PLATFORM when its
    // application object is created.
    platform::InstallQtUi();
    // The modules start from the model up to the editor and are shut down below in the reverse
    // order. A new module needs a place in both lists.
    StartupRichTextModel();
    StartupRichTextLayout();
    StartupRichTextFormats();
    StartupRichTextEditor();
    int status = kBadInput;
    // Catching here lets the shutdown calls run after a failure too. The form is local to Run, so
    // it is destroyed, on return or by unwinding, before the modules shut down.
    try {
        status = Run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, options.Input.c_str(), e.what());
        status = kBadInput;
    }
    ShutdownRichTextEditor();
    ShutdownRichTextFormats();
    ShutdownRichTextLayout();
    ShutdownRichTextModel();
    return status;
}
