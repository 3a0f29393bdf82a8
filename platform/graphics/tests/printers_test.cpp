// The printer list: no printers without a backend, the current printer
// chosen by name (exact first, then ignoring case) and falling back to the
// default one when it leaves the list.
#include "platform/graphics/printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace printers_test {
namespace {

using namespace platform;

// A list whose names a test changes; only names are asked.
class TNamedPrinters : public TPrinters {
  public:
    std::vector<std::string> Names;
    std::string Default;
    std::vector<std::string> PrinterNames() const override { return Names; }
    std::string DefaultPrinterName() const override { return Default; }
    std::unique_ptr<TPrinterDevice> OpenPrinter(const std::string&) const override {
        return nullptr;
    }
};

TEST(Printers, NoneWithoutABackend) {
    SetPrinters(nullptr);
    EXPECT_TRUE(Printers().PrinterNames().empty());
    EXPECT_EQ(Printers().CurrentPrinterName(), "");
    EXPECT_EQ(Printers().OpenCurrentPrinter(), nullptr);
    EXPECT_FALSE(Printers().SetCurrentPrinter("Office"));
}

TEST(Printers, TheCurrentPrinterIsChosenByName) {
    TNamedPrinters p;
    p.Names = {"Office", "office", "Label"};
    p.Default = "Label";
    SetPrinters(&p);
    EXPECT_EQ(&Printers(), &p);
    struct Case {
        const char* name;
        int32_t index;
    };
    const Case cases[] = {{"Office", 0}, {"office", 1}, {"LABEL", 2}, {"Fax", -1}, {"", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.IndexOf(c.name), c.index);
    }
    EXPECT_EQ(p.CurrentPrinterName(), "Label");
    EXPECT_TRUE(p.SetCurrentPrinter("OFFICE"));
    EXPECT_EQ(p.CurrentPrinterName(), "Office");
    EXPECT_FALSE(p.SetCurrentPrinter("Fax"));
    EXPECT_EQ(p.CurrentPrinterName(), "Office");
    // A chosen printer that left the list gives way to the default one.
    p.Names = {"Label"};
    EXPECT_EQ(p.CurrentPrinterName(), "Label");
    SetPrinters(nullptr);
}

}  // namespace
}  // namespace printers_test
