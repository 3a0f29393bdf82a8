// The Qt application the Qt backends need for fonts, painting and windows:
// one per process, made on first use by whichever asks first, headless when
// no platform is named.
#pragma once

namespace platform {

// Makes a QApplication (widgets included) on the offscreen platform (unless
// QT_QPA_PLATFORM names another) when none exists yet, so that the graphics
// and the windows share it whichever asks first. Never destroyed. Call from
// the thread that runs the user interface.
void EnsureQtApplication();

}  // namespace platform
