// The demonstration host program: the units' start-up, the main form made
// and the application's message loop run until it closes.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "help/host/unit1.h"
#include "help/startup.h"
#include "platform/ui/application.h"
#include "platform/ui/qt/qtui.h"

namespace {

// The running program's own path (its folder holds "manual").
std::string ProgramFile(const char* Argv0) {
    std::error_code Error;
    const std::filesystem::path Self = std::filesystem::read_symlink("/proc/self/exe", Error);
    if (!Error) return Self.string();
    return std::filesystem::absolute(Argv0, Error).string();
}

}  // namespace

int main(int argc, char** argv) {
    (void)argc;
    const bool Display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!Display && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(
            stderr,
            "help_host: a display is needed (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
        return 2;
    }
    if (Display && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", std::getenv("WAYLAND_DISPLAY") ? "wayland" : "xcb", 1);
    platform::InstallQtUi();
    help::StartupHelpSystem();
    int Status = 0;
    try {
        help::host::TForm1 Form1(nullptr, ProgramFile(argv[0]));
        Form1.Show();
        // The keys, F1 among them, go to the focused control.
        Form1.ActiveControl()->SetFocus();
        platform::Application().Run(Form1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "help_host: %s\n", e.what());
        Status = 1;
    }
    help::ShutdownHelpSystem();
    return Status;
}
