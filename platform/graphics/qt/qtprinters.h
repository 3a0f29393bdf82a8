// The printer query side over Qt's print support: the printers Qt knows
// (CUPS on Linux), their resolution and papers.
#pragma once

namespace platform {

// Installs Qt's printer list as the platform's (InstallQtGraphics does it).
void InstallQtPrinters();

}  // namespace platform
