// The printers of the machine, their query side: the list of installed
// printers and the current one, and of one printer its resolution, its
// papers (codes, sizes, names) and a canvas that measures as it does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class TCanvas;

// One paper a printer offers: its code (the printer's paper number, 0 when
// it has none), its size in tenths of a millimetre and its name.
struct TPrinterPaper {
    uint16_t Code = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    std::string Name;
};

// What one printer answers. Made by TPrinters::OpenPrinter; the caller owns
// it. Failures: the queries raise Exception when the printer went away.
class TPrinterDevice {
  public:
    virtual ~TPrinterDevice() = default;
    virtual std::string DeviceName() const = 0;
    virtual std::string DriverName() const = 0;
    virtual std::string PortName() const = 0;
    // Dots per inch across and down.
    virtual int32_t PixelsPerInchX() const = 0;
    virtual int32_t PixelsPerInchY() const = 0;
    // A device that prints text only (no graphics): no reference for layout.
    virtual bool TextOnly() const = 0;
    // The papers the driver lists, in its order.
    virtual std::vector<TPrinterPaper> Papers() const = 0;
    // A canvas that measures as the printer does and draws nowhere (its
    // information context); nullptr when none can be made.
    virtual std::unique_ptr<TCanvas> CreateInformationCanvas() const = 0;
};

// The printer list of the machine and the current printer (the default one
// until a name is chosen). Not thread-safe: the user-interface thread.
class TPrinters {
  public:
    virtual ~TPrinters() = default;
    // The installed printers' names; empty when none is installed.
    virtual std::vector<std::string> PrinterNames() const = 0;
    // The default printer's name; empty when there is none.
    virtual std::string DefaultPrinterName() const = 0;
    // The printer of that name; nullptr when there is none (or it cannot be
    // opened).
    virtual std::unique_ptr<TPrinterDevice> OpenPrinter(const std::string& name) const = 0;

    // The index of Name in PrinterNames (exact name first, then ignoring
    // case); -1 when absent.
    int32_t IndexOf(const std::string& name) const;
    // Makes a listed printer current; false (nothing changed) when Name is
    // not listed.
    bool SetCurrentPrinter(const std::string& name);
    // The chosen printer while it is still listed, else the default one;
    // empty when none.
    std::string CurrentPrinterName() const;
    // The current printer opened; nullptr when there is none.
    std::unique_ptr<TPrinterDevice> OpenCurrentPrinter() const;

  private:
    std::string FCurrent;
};

// The printers of the current backend: none unless a backend installed its
// own (the Qt backend does; tests install a double).
TPrinters& Printers();
// Installs a printer list the caller keeps alive; nullptr restores the
// empty one.
void SetPrinters(TPrinters* printers);

}  // namespace platform
