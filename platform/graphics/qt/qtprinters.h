// The printers over Qt's print support: the printers Qt knows (CUPS on
// Linux), their resolution and papers, and their printer objects; and a
// printer that writes a PDF file, always listed like an installed one.
#pragma once

#include <string>

namespace platform {

// Installs Qt's printer list as the platform's (InstallQtGraphics does it).
void InstallQtPrinters();

// The name the PDF file printer is listed under.
constexpr const char* kPdfFilePrinterName = "PDF file";
// The PDF file printer is listed after the printing system's printers and
// is the default one when the system has none; its user names the file of
// each print (TPrinters::AsksForFile). Given a file name here, it is listed
// first and as the default instead, and each job it prints replaces that
// file without asking; an empty name returns to the former.
void SetQtPdfPrinterFile(const std::string& fileName);

}  // namespace platform
