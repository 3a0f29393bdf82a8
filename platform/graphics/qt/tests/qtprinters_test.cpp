// Qt's printers behind the platform's list: whatever the machine has (none
// in CI) and the PDF file printer; every listed printer opens with a
// resolution, papers of positive size and an information canvas that
// measures at its resolution.
#include "platform/graphics/qt/qtprinters.h"

#include <gtest/gtest.h>

#include "platform/graphics/graphics.h"
#include "platform/graphics/printers.h"
#include "platform/graphics/qt/qtcanvas.h"

namespace qtprinters_test {
namespace {

using namespace platform;

TEST(QtPrinters, EveryListedPrinterAnswersItsQueries) {
    InstallQtGraphics();
    const std::vector<std::string> names = Printers().PrinterNames();
    EXPECT_EQ(Printers().OpenPrinter("no printer has this name"), nullptr);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::unique_ptr<TPrinterDevice> device = Printers().OpenPrinter(name);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->DeviceName(), name);
        EXPECT_GT(device->PixelsPerInchX(), 0);
        for (const TPrinterPaper& paper : device->Papers()) {
            EXPECT_GT(paper.Width, 0);
            EXPECT_GT(paper.Height, 0);
        }
        std::unique_ptr<TCanvas> info = device->CreateInformationCanvas();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->PixelsPerInchX(), device->PixelsPerInchX());
        EXPECT_EQ(info->Kind(), TCanvasKind::ckPrinter);
    }
    UninstallQtGraphics();
    EXPECT_TRUE(Printers().PrinterNames().empty());
}

// The PDF file printer is always installed: after the printing system's
// printers (the default one where the system has none) and asking for the
// file of each print; given a file, first and the default, writing that
// file without asking.
TEST(QtPrinters, ThePdfFilePrinterIsAlwaysInstalled) {
    InstallQtGraphics();
    const auto Names = [] { return Printers().PrinterNames(); };
    EXPECT_TRUE(Printers().AnyPrinterInstalled());
    ASSERT_FALSE(Names().empty());
    EXPECT_EQ(Names().back(), kPdfFilePrinterName);
    if (Names().size() == 1) {
        EXPECT_EQ(Printers().DefaultPrinterName(), kPdfFilePrinterName);
    }
    EXPECT_TRUE(Printers().AsksForFile(kPdfFilePrinterName));
    // A print without a named file cannot begin.
    std::unique_ptr<TPrinter> unnamed = Printers().CreatePrinter(kPdfFilePrinterName);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_THROW(unnamed->BeginDoc(), EPrinter);

    SetQtPdfPrinterFile("/tmp/qtprinters_test.pdf");
    EXPECT_TRUE(Printers().AnyPrinterInstalled());
    EXPECT_EQ(Names().front(), kPdfFilePrinterName);
    EXPECT_EQ(Printers().DefaultPrinterName(), kPdfFilePrinterName);
    EXPECT_FALSE(Printers().AsksForFile(kPdfFilePrinterName));
    SetQtPdfPrinterFile("");
    EXPECT_EQ(Names().back(), kPdfFilePrinterName);
    UninstallQtGraphics();
    EXPECT_FALSE(Printers().AnyPrinterInstalled());
}

}  // namespace
}  // namespace qtprinters_test
