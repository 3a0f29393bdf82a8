// The printers over Qt's print support: the printers Qt knows (CUPS on
// Linux), their resolution and papers, and their printer objects; and a
// printer that writes a PDF file, listed like an installed one.
#pragma once

#include <string>

namespace platform {

// Installs Qt's printer list as the platform's (InstallQtGraphics does it).
void InstallQtPrinters();

// The name the PDF file printer is listed under.
constexpr const char* kPdfFilePrinterName = "PDF file";
// With a file name, Qt's printer list holds the PDF file printer first and
// as its default: each job it prints replaces that file. An empty name
// removes it again.
void SetQtPdfPrinterFile(const std::string& fileName);

}  // namespace platform
