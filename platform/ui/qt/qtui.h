// The Qt 6 widgets backend of the user interface: one QWidget frame per
// window (border, client area, scroll bars), the client area painted from a
// bitmap the control draws on, input turned into queued messages, one-shot
// timers, the screen and the clipboard. Headless under Qt's offscreen
// platform.
#pragma once

namespace platform {

// Makes the process's Qt application when there is none (the offscreen
// platform unless QT_QPA_PLATFORM names another), installs the Qt graphics
// and this backend as the current ones, and gives the screen's resolution
// to the platform. Raises Exception "The Qt application cannot show
// widgets" when the program made a Qt application without widgets. Call
// once at start-up, on the thread that runs the user interface; later calls
// do nothing.
void InstallQtUi();

}  // namespace platform
