// The Qt application the Qt backend needs for fonts and painting: made on
// first use, headless, when the program has none of its own.
#pragma once

namespace platform {

// Makes a QGuiApplication on the offscreen platform (unless QT_QPA_PLATFORM
// names another) when none exists yet; a program that shows windows makes
// its own application first. Never destroyed. Call from the
// thread that runs the user interface.
void EnsureQtApplication();

}  // namespace platform
