// Qt's printers behind the platform's printer list.
#include "platform/graphics/qt/qtprinters.h"

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>

#include "platform/graphics/printers.h"
#include "platform/graphics/qt/qtapp.h"
#include "platform/graphics/qt/qtcanvas.h"

namespace platform {

namespace {

std::string Text(const QString& s) {
    return s.toStdString();
}

class TQtPrinterDevice : public TPrinterDevice {
  public:
    explicit TQtPrinterDevice(const QPrinterInfo& info) : FInfo(info) {
        QPrinter printer(info, QPrinter::HighResolution);
        FResolution = printer.resolution() > 0 ? printer.resolution() : 300;
    }
    std::string DeviceName() const override { return Text(FInfo.printerName()); }
    std::string DriverName() const override { return Text(FInfo.makeAndModel()); }
    std::string PortName() const override { return Text(FInfo.location()); }
    int32_t PixelsPerInchX() const override { return FResolution; }
    int32_t PixelsPerInchY() const override { return FResolution; }
    bool TextOnly() const override { return false; }
    std::vector<TPrinterPaper> Papers() const override {
        std::vector<TPrinterPaper> papers;
        for (const QPageSize& size : FInfo.supportedPageSizes()) {
            const QSizeF mm = size.size(QPageSize::Millimeter);
            TPrinterPaper p;
            p.Code = static_cast<uint16_t>(size.windowsId());
            p.Width = static_cast<int32_t>(std::lround(mm.width() * 10));
            p.Height = static_cast<int32_t>(std::lround(mm.height() * 10));
            p.Name = Text(size.name());
            papers.push_back(std::move(p));
        }
        return papers;
    }
    std::unique_ptr<TCanvas> CreateInformationCanvas() const override {
        return std::make_unique<TQtCanvas>(TCanvasKind::ckPrinter, FResolution, FResolution);
    }

  private:
    QPrinterInfo FInfo;
    int32_t FResolution = 300;
};

class TQtPrinters : public TPrinters {
  public:
    std::vector<std::string> PrinterNames() const override {
        EnsureQtApplication();
        std::vector<std::string> names;
        for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(Text(n));
        return names;
    }
    std::string DefaultPrinterName() const override {
        EnsureQtApplication();
        return Text(QPrinterInfo::defaultPrinterName());
    }
    std::unique_ptr<TPrinterDevice> OpenPrinter(const std::string& name) const override {
        EnsureQtApplication();
        QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
        if (info.isNull()) return nullptr;
        return std::make_unique<TQtPrinterDevice>(info);
    }
};

}  // namespace

void InstallQtPrinters() {
    static TQtPrinters printers;
    SetPrinters(&printers);
}

}  // namespace platform
