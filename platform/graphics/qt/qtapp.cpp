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
// platform starts; those are not leaks of ours. g++ and clang (the fuzz
// build's compiler) name the address sanitizer differently.
#if defined(__SANITIZE_ADDRESS__)
#define HM_QT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HM_QT_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(HM_QT_ADDRESS_SANITIZER)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
#endif
