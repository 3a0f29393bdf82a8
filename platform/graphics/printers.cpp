// The printer list: the current printer chosen by name, and the empty list
// of a machine without a printer backend.
#include "platform/graphics/printers.h"

#include "platform/system/sysutils.h"

namespace platform {

namespace {

// No printer is installed.
class TNoPrinters : public TPrinters {
  public:
    std::vector<std::string> PrinterNames() const override { return {}; }
    std::string DefaultPrinterName() const override { return {}; }
    std::unique_ptr<TPrinterDevice> OpenPrinter(const std::string&) const override {
        return nullptr;
    }
};

// One slot, returned by reference: Printers reads it and SetPrinters replaces it. The list is not
// owned.
TPrinters*& Installed() {
    static TPrinters* printers = nullptr;
    return printers;
}

// The printer object Printer() hands out, the list and name it was made for.
struct TCurrentPrinter {
    std::unique_ptr<TPrinter> Object;
    const TPrinters* List = nullptr;
    std::string Name;
};
TCurrentPrinter& Current() {
    static TCurrentPrinter current;
    return current;
}

}  // namespace

int32_t TPrinters::IndexOf(const std::string& name) const {
    const std::vector<std::string> names = PrinterNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int32_t>(i);
    // A second pass, so that an exact match later in the list wins over an earlier one that
    // differs in case: with "LASER" and "Laser" listed, "Laser" gives 1, not 0.
    for (size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], name)) return static_cast<int32_t>(i);
    return -1;
}

bool TPrinters::SetCurrentPrinter(const std::string& name) {
    const int32_t i = IndexOf(name);
    if (i < 0) return false;
    // Keeps the list's spelling rather than the caller's: "laser" is stored as "Laser" if that is
    // how it is listed.
    FCurrent = PrinterNames()[static_cast<size_t>(i)];
    return true;
}

std::string TPrinters::CurrentPrinterName() const {
    // FCurrent is not cleared when its printer disappears, so the choice counts again once the
    // printer is back.
    if (!FCurrent.empty() && IndexOf(FCurrent) >= 0) return FCurrent;
    return DefaultPrinterName();
}

std::unique_ptr<TPrinterDevice> TPrinters::OpenCurrentPrinter() const {
    const std::string name = CurrentPrinterName();
    return name.empty() ? nullptr : OpenPrinter(name);
}

TPrinters& Printers() {
    static TNoPrinters none;
    return Installed() ? *Installed() : none;
}

void SetPrinters(TPrinters* printers) {
    Installed() = printers;
    TCurrentPrinter& current = Current();
    // The object came from the former list, so its job is aborted and the object dropped before
    // the new list is used.
    if (current.Object && current.Object->Printing()) current.Object->Abort();
    current.Object.reset();
    current.List = nullptr;
    current.Name.clear();
}

TPrinter* Printer() {
    TCurrentPrinter& current = Current();
    const TPrinters& list = Printers();
    const std::string name = list.CurrentPrinterName();
    // A running job keeps its printer object even if another printer has become current; the
    // change takes effect at the first call after the job.
    if (current.Object && current.Object->Printing()) return current.Object.get();
    // An empty Object also leads here, so a printer that could not be made is tried again at each
    // call.
    if (!current.Object || current.List != &list || current.Name != name) {
        current.Object.reset();
        current.List = &list;
        current.Name = name;
        if (!name.empty()) current.Object = list.CreatePrinter(name);
    }
    return current.Object.get();
}

}  // namespace platform
