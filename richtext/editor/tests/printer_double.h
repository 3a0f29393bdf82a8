// A printer list for tests: printers named by the test, each with its
// resolution and papers as a driver would list them; installed for the
// lifetime of the object.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/printers.h"

namespace richtext::testing {

// What one printer of the list reports. Add() stores it under the printer's name, and
// OpenPrinter() copies it into the device that answers from it.
struct TPrinterSetup {
    // Used for both directions, across and down.
    int32_t Resolution = 600;
    bool TextOnly = false;
    std::vector<platform::TPrinterPaper> Papers;
};

// The constructor hands the platform a plain pointer to this object and the destructor replaces it
// with null. The list that was installed before does not come back, so a test that needs Qt's
// printers afterwards installs them again.
class TPrinterDouble : public platform::TPrinters {
  public:
    TPrinterDouble() { platform::SetPrinters(this); }
    ~TPrinterDouble() override { platform::SetPrinters(nullptr); }

    // The first printer added becomes the default one; later ones leave it alone.
    void Add(const std::string& name, TPrinterSetup setup) {
        FNames.push_back(name);
        FSetups[name] = std::move(setup);
        if (FDefault.empty()) FDefault = name;
    }

    std::vector<std::string> PrinterNames() const override { return FNames; }
    std::string DefaultPrinterName() const override { return FDefault; }
    // A name that was not added gives null. The device holds its own copy of the setup, so a later
    // Add() does not change a device already open.
    std::unique_ptr<platform::TPrinterDevice> OpenPrinter(const std::string& name) const override {
        auto it = FSetups.find(name);
        if (it == FSetups.end()) return nullptr;
        return std::make_unique<TDevice>(name, it->second);
    }

  private:
    class TDevice : public platform::TPrinterDevice {
      public:
        TDevice(std::string name, TPrinterSetup setup)
            : FName(std::move(name)), FSetup(std::move(setup)) {}
        std::string DeviceName() const override { return FName; }
        std::string DriverName() const override { return "test driver"; }
        std::string PortName() const override { return "FILE:"; }
        int32_t PixelsPerInchX() const override { return FSetup.Resolution; }
        int32_t PixelsPerInchY() const override { return FSetup.Resolution; }
        bool TextOnly() const override { return FSetup.TextOnly; }
        std::vector<platform::TPrinterPaper> Papers() const override { return FSetup.Papers; }
        // Made with the setup's resolution, so text measured on it agrees with what
        // PixelsPerInchX() and PixelsPerInchY() report.
        std::unique_ptr<platform::TCanvas> CreateInformationCanvas() const override {
            return platform::GraphicsBackend().CreateReferenceCanvas(FSetup.Resolution,
                                                                     FSetup.Resolution);
        }

      private:
        std::string FName;
        TPrinterSetup FSetup;
    };

    std::vector<std::string> FNames;
    std::map<std::string, TPrinterSetup> FSetups;
    std::string FDefault;
};

}  // namespace richtext::testing
