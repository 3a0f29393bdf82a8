// Qt's printers behind the platform's list: whatever the machine has (none
// in CI), every listed printer opens with a resolution, papers of positive
// size and an information canvas that measures at its resolution.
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
    if (names.empty()) {
        EXPECT_EQ(Printers().OpenCurrentPrinter(), nullptr);
    }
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

// Whether any printer is installed agrees with the list at every step: the
// PDF file printer is seen the moment it is set and gone the moment it is
// removed, with the printing system's answer kept or asked again between.
TEST(QtPrinters, AnyPrinterInstalledAgreesWithTheList) {
    InstallQtGraphics();
    const auto Agrees = [](const char* step) {
        SCOPED_TRACE(step);
        const bool listed = !Printers().PrinterNames().empty();
        EXPECT_EQ(Printers().AnyPrinterInstalled(), listed);
        // Asked again at once: the kept answer.
        EXPECT_EQ(Printers().AnyPrinterInstalled(), listed);
        return listed;
    };
    const bool system = Agrees("the machine's printers");
    SetQtPdfPrinterFile("/tmp/qtprinters_test.pdf");
    EXPECT_TRUE(Printers().AnyPrinterInstalled());
    EXPECT_TRUE(Agrees("with the PDF file printer"));
    SetQtPdfPrinterFile("");
    EXPECT_EQ(Printers().AnyPrinterInstalled(), system);
    EXPECT_EQ(Agrees("the PDF file printer removed"), system);
    UninstallQtGraphics();
    EXPECT_FALSE(Printers().AnyPrinterInstalled());
}

}  // namespace
}  // namespace qtprinters_test
