// The printers of the machine: the query side (the list of installed
// printers and the current one, and of one printer its resolution, its
// papers and a canvas that measures as it does) and the job side (the
// printer object that prints documents page by page on a canvas, with the
// paper settings of a driver's settings record).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/object.h"

namespace platform {

class TCanvas;
class TPrinter;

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

// How long a printer list may answer AnyPrinterInstalled from what the
// printing system told it before, in milliseconds.
constexpr int32_t kPrinterAnswerLife = 2000;

// The printer list of the machine and the current printer (the default one
// until a name is chosen). Not thread-safe: the user-interface thread.
class TPrinters {
  public:
    virtual ~TPrinters() = default;
    // The installed printers' names; empty when none is installed. Asks the
    // printing system at every call.
    virtual std::vector<std::string> PrinterNames() const = 0;
    // Whether any printer is installed: PrinterNames is not empty. A list
    // that asks the printing system may answer from what it learnt within
    // the last moments (kPrinterAnswerLife), so that a caller asking at
    // every page shown does not ask the system each time; a printer
    // installed since is seen once that time has passed, and by
    // PrinterNames at once.
    virtual bool AnyPrinterInstalled() const { return !PrinterNames().empty(); }
    // The default printer's name; empty when there is none.
    virtual std::string DefaultPrinterName() const = 0;
    // The printer of that name; nullptr when there is none (or it cannot be
    // opened).
    virtual std::unique_ptr<TPrinterDevice> OpenPrinter(const std::string& name) const = 0;
    // The printer object of that printer; nullptr when there is none (a
    // list without a job side prints nothing).
    virtual std::unique_ptr<TPrinter> CreatePrinter(const std::string& name) const {
        (void)name;
        return nullptr;
    }
    // Whether printer Name writes a file that its user names before each
    // print (a PDF file printer with no file of its own); the print dialogs
    // then ask for it.
    virtual bool AsksForFile(const std::string& name) const {
        (void)name;
        return false;
    }
    // The file the next jobs of printer Name write (for a printer that
    // AsksForFile; nothing for others).
    virtual void SetFileToPrint(const std::string& name, const std::string& fileName) {
        (void)name;
        (void)fileName;
    }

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

// The fields of a settings record that hold a value.
constexpr uint32_t DM_ORIENTATION = 0x00000001;
constexpr uint32_t DM_PAPERSIZE = 0x00000002;
constexpr uint32_t DM_PAPERLENGTH = 0x00000004;
constexpr uint32_t DM_PAPERWIDTH = 0x00000008;
constexpr uint32_t DM_DEFAULTSOURCE = 0x00000200;
constexpr uint32_t DM_DUPLEX = 0x00001000;
constexpr int16_t DMORIENT_PORTRAIT = 1;
constexpr int16_t DMORIENT_LANDSCAPE = 2;
constexpr int16_t DMPAPER_USER = 256;
constexpr int16_t DMDUP_SIMPLEX = 1;
constexpr int16_t DMDUP_VERTICAL = 2;
constexpr int16_t DMDUP_HORIZONTAL = 3;

// A printer's settings record, the part this system reads and writes: the
// paper (a paper code, or DMPAPER_USER with width and length in tenths of
// a millimetre, both describing the paper upright), the orientation, the
// duplex mode and the paper bin (0: the printer's choice).
struct TDevMode {
    uint32_t Fields = 0;
    int16_t Orientation = DMORIENT_PORTRAIT;
    int16_t PaperSize = 0;
    int16_t PaperLength = 0;
    int16_t PaperWidth = 0;
    int16_t DefaultSource = 0;
    int16_t Duplex = DMDUP_SIMPLEX;
};

enum class TPrinterOrientation : uint8_t { poPortrait = 0, poLandscape = 1 };

// A printer that cannot do what is asked: "Printing in progress" for a
// second BeginDoc, "Printer is not currently printing" for page work
// outside a document, or the device's own failure.
class EPrinter : public Exception {
  public:
    using Exception::Exception;
};

// The printer object of one printer: a print job is BeginDoc .. EndDoc; the
// first page is open after BeginDoc, NewPage ends a page and opens the next.
// Between EndPage and StartPage no page is open, so that the settings
// record may change for the next page (SetDevMode while printing resets
// the device for the pages that follow). Coordinates of the canvas are
// device pixels from the paper's top-left corner less the physical offset.
// Ownership: owns its canvas. Threading: the user-interface thread.
// Failures: EPrinter as above; EndDoc reports a file or device that could
// not be written as EPrinter after the job has ended.
class TPrinter {
  public:
    virtual ~TPrinter() = default;
    // The same value as long as the same device is selected.
    virtual uintptr_t Handle() const = 0;
    virtual std::string DeviceName() const = 0;
    virtual bool Printing() const = 0;
    virtual void BeginDoc() = 0;
    virtual void EndDoc() = 0;
    // Ends the job without finishing its output.
    virtual void Abort() = 0;
    virtual void NewPage() = 0;
    virtual void StartPage() = 0;
    virtual void EndPage() = 0;
    // The canvas of the open page; valid while printing.
    virtual TCanvas& Canvas() = 0;
    // Pages begun in this job (1 after BeginDoc).
    virtual int32_t PageNumber() const = 0;
    virtual TPrinterOrientation Orientation() const = 0;
    virtual void SetOrientation(TPrinterOrientation value) = 0;
    virtual int32_t PixelsPerInchX() const = 0;
    virtual int32_t PixelsPerInchY() const = 0;
    // The paper as it lies (orientation applied), in device pixels, and the
    // printable area's offset from its corner.
    virtual int32_t PhysicalWidth() const = 0;
    virtual int32_t PhysicalHeight() const = 0;
    virtual int32_t PhysicalOffsetX() const = 0;
    virtual int32_t PhysicalOffsetY() const = 0;
    virtual TDevMode DevMode() const = 0;
    virtual void SetDevMode(const TDevMode& devMode) = 0;
    virtual bool SupportsDuplex() const = 0;
    virtual std::vector<TPrinterPaper> Papers() const = 0;
    // The job's title as the printer shows it.
    std::string Title;
};

// The printer object of the current printer, made on first use and made
// again when another printer became current (not while it prints);
// nullptr when no printer is installed or the list has no job side.
TPrinter* Printer();

// The printers of the current backend: none unless a backend installed its
// own (the Qt backend does; tests install a double).
TPrinters& Printers();
// Installs a printer list the caller keeps alive; nullptr restores the
// empty one.
void SetPrinters(TPrinters* printers);

}  // namespace platform
