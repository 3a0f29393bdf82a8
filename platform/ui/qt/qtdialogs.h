// The common dialogs of the Qt widgets backend: Qt's own file dialog, message
// box and input dialog, non-native, in a face of the graphics' font table.
#pragma once

namespace platform {

// The dialog property that holds the owning control (a quintptr).
constexpr const char* kOwnerProperty = "hmOwnerControl";

// Installs the Qt dialogs as the platform's (InstallQtUi does it).
void InstallQtDialogs();

}  // namespace platform
