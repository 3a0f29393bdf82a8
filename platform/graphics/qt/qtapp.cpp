// The process's one Qt application, shared by the graphics and the windows.
#include "platform/graphics/qt/qtapp.h"

#include <QApplication>

namespace platform {

void EnsureQtApplication() {
    // Never destroyed: Qt's own globals are gone by the time static objects
    // would free it at exit.
    static QApplication* app = nullptr;
    if (app || QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "helpmanual";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
}

}  // namespace platform

// Under LeakSanitizer: fontconfig, which Qt's font database starts, keeps its
// configuration until the process ends, and so does D-Bus, which Qt's xcb
// platform starts; those are not leaks of ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif
