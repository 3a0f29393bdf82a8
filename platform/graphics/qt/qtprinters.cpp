// Qt's printers behind the platform's printer list and printer object.
#include "platform/graphics/qt/qtprinters.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cmath>
#include <memory>

#include "platform/graphics/printers.h"
#include "platform/graphics/qt/qtapp.h"
#include "platform/graphics/qt/qtcanvas.h"

namespace platform {

namespace {

std::string Text(const QString& s) {
    return s.toStdString();
}

// The file given to the PDF file printer by the program (fixed), and the
// one its user named for the next print.
std::string& PdfFile() {
    // A static inside the function is made at its first use, so the file may be set before any
    // other printer code has run.
    static std::string file;
    return file;
}
std::string& NamedPdfFile() {
    static std::string file;
    return file;
}
// The fixed file wins over the one the user named. With neither set the answer is empty, and
// BeginDoc refuses to start.
std::string PdfFileToWrite() {
    return PdfFile().empty() ? NamedPdfFile() : PdfFile();
}

// The resolution of the PDF file printer.
constexpr int32_t kPdfResolution = 600;

// Paper bins of the settings record and Qt's paper sources.
QPrinter::PaperSource SourceOfBin(int16_t bin) {
    // The bins 1 to 11 run in the same order as Qt's sources from 0 to 10: bin 7 becomes source 6,
    // which is QPrinter::Auto. Bins without a counterpart fall back to Auto.
    if (bin >= 1 && bin <= 11) return static_cast<QPrinter::PaperSource>(bin - 1);
    if (bin == 14) return QPrinter::Cassette;
    if (bin == 15) return QPrinter::FormSource;
    return QPrinter::Auto;
}
// The inverse of SourceOfBin. A source without a bin answers 0, which SetDevMode passes over, so a
// record read and written back leaves such a source as it was.
int16_t BinOfSource(QPrinter::PaperSource source) {
    if (source == QPrinter::Cassette) return 14;
    if (source == QPrinter::FormSource) return 15;
    const int s = static_cast<int>(source);
    return s >= 0 && s <= 10 ? static_cast<int16_t>(s + 1) : 0;
}

// A printer object over a QPrinter: a CUPS printer, or the PDF file
// printer when Info is null (its file is the one in effect when a job
// begins).
class TQtPrinter : public TPrinter {
  public:
    // Info is read during construction and not kept, so the caller may pass the address of a
    // local. The application must exist before the first QPrinter is made.
    TQtPrinter(const QPrinterInfo* info, std::string name) : FName(std::move(name)) {
        EnsureQtApplication();
        if (info) {
            FPrinter = std::make_unique<QPrinter>(*info, QPrinter::HighResolution);
        } else {
            FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
            FPrinter->setOutputFormat(QPrinter::PdfFormat);
            FPrinter->setResolution(kPdfResolution);
            FPrinter->setPageSize(QPageSize(QPageSize::A4));
        }
        // Full-page mode without margins makes the paper's corner the origin. PhysicalWidth and
        // PhysicalHeight, which measure the whole sheet, and the offsets of 0 all depend on it.
        FPrinter->setFullPage(true);
        FPrinter->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        // Counting up before use makes the first handle 1, so that 0 can stand for no printer.
        static uintptr_t next = 0;
        FHandle = ++next;
    }
    ~TQtPrinter() override {
        // A job still open is ended while the QPrinter it paints on exists.
        if (FPainter && FPainter->isActive()) FPainter->end();
    }
    uintptr_t Handle() const override { return FHandle; }
    std::string DeviceName() const override { return FName; }
    bool Printing() const override { return FPrinting; }
    // Starts the job and its first page. The state changes come last, after everything that can
    // throw, so a failed start leaves the object not printing and ready for another try.
    void BeginDoc() override {
        if (FPrinting) throw EPrinter("Printing in progress");
        if (FPrinter->outputFormat() == QPrinter::PdfFormat) {
            // The file is looked up for each job, so a name given after this object was made still
            // counts.
            const std::string file = PdfFileToWrite();
            if (file.empty()) throw EPrinter("Printer \"" + FName + "\" has no file to write");
            FPrinter->setOutputFileName(QString::fromStdString(file));
        }
        FPrinter->setDocName(QString::fromStdString(Title));
        FPrinter->setCreator(QStringLiteral("Help and manual"));
        FPainter = std::make_unique<QPainter>();
        // Beginning the painter is what opens the document in Qt; a failure drops the painter
        // again so that no inactive one stays behind.
        if (!FPainter->begin(FPrinter.get())) {
            FPainter.reset();
            throw EPrinter("Printer \"" + FName + "\" cannot begin the document");
        }
        // The canvas takes the resolution in effect now, and it draws through FPainter, which must
        // therefore be active already.
        FCanvas = std::make_unique<TJobCanvas>(*this, PixelsPerInchX(), PixelsPerInchY());
        FPrinting = true;
        FPageOpen = true;
        FPageUsed = false;
        FPageNumber = 1;
    }
    // Closes the job. The flags, painter and canvas are cleared before a failure is reported, so a
    // new job can begin after the exception. The page number keeps its last value until the next
    // BeginDoc.
    void EndDoc() override {
        if (!FPrinting) throw EPrinter("Printer is not currently printing");
        FPrinting = false;
        FPageOpen = false;
        const bool ok = FPainter->end();
        FPainter.reset();
        FCanvas.reset();
        if (!ok) throw EPrinter("Printer \"" + FName + "\" could not finish the document");
    }
    // Does nothing without a job, where EndDoc throws, so it can be called from error handling
    // without a check.
    void Abort() override {
        if (!FPrinting) return;
        // The run is aborted before the painter ends, because ending the painter would complete
        // the document.
        FPrinter->abort();
        FPrinting = false;
        FPageOpen = false;
        if (FPainter->isActive()) FPainter->end();
        FPainter.reset();
        FCanvas.reset();
    }
    // Breaks the page at once, whether or not EndPage was called before it. The new page counts as
    // open, so a StartPage that follows adds no second break.
    void NewPage() override {
        if (!FPrinting) throw EPrinter("Printer is not currently printing");
        FPrinter->newPage();
        FCanvas->Refresh();
        FPageOpen = true;
        ++FPageNumber;
    }
    // Together with EndPage this puts the page break off until another page is really wanted.
    // BeginDoc opens page 1 and the first StartPage returns at once; after EndPage the next
    // StartPage makes page 2. A job ended after an EndPage thus gets no blank last sheet.
    void StartPage() override {
        if (!FPrinting) throw EPrinter("Printer is not currently printing");
        if (FPageOpen) return;
        // The job's first page was begun with the document; every later one
        // follows the page ended before it.
        if (FPageUsed) {
            FPrinter->newPage();
            ++FPageNumber;
        }
        FCanvas->Refresh();
        FPageOpen = true;
    }
    // Marks the page as finished without telling Qt; the break itself is made by the next
    // StartPage.
    void EndPage() override {
        if (!FPrinting) throw EPrinter("Printer is not currently printing");
        FPageOpen = false;
        FPageUsed = true;
    }
    // The reference is good until EndDoc or Abort, which destroy the canvas; the next job has a
    // new one.
    TCanvas& Canvas() override {
        if (!FCanvas) throw EPrinter("Printer is not currently printing");
        return *FCanvas;
    }
    // It is 0 before the first job, and after a job still the number of its last page.
    int32_t PageNumber() const override { return FPageNumber; }
    TPrinterOrientation Orientation() const override {
        return FPrinter->pageLayout().orientation() == QPageLayout::Landscape
                   ? TPrinterOrientation::poLandscape
                   : TPrinterOrientation::poPortrait;
    }
    void SetOrientation(TPrinterOrientation value) override {
        FPrinter->setPageOrientation(value == TPrinterOrientation::poLandscape
                                         ? QPageLayout::Landscape
                                         : QPageLayout::Portrait);
    }
    int32_t PixelsPerInchX() const override { return FPrinter->resolution(); }
    int32_t PixelsPerInchY() const override { return FPrinter->resolution(); }
    int32_t PhysicalWidth() const override { return FullRect().width(); }
    int32_t PhysicalHeight() const override { return FullRect().height(); }
    // The canvas starts at the paper's corner (Qt's full-page mode).
    int32_t PhysicalOffsetX() const override { return 0; }
    int32_t PhysicalOffsetY() const override { return 0; }
    TDevMode DevMode() const override {
        TDevMode dm;
        const QPageLayout layout = FPrinter->pageLayout();
        const QPageSize size = layout.pageSize();
        // Each member filled below is marked here, because SetDevMode applies just the marked
        // ones.
        dm.Fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH |
                    DM_DEFAULTSOURCE | DM_DUPLEX;
        dm.Orientation =
            layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        const int id = size.windowsId();
        // A custom size has no Windows code; DMPAPER_USER then sends the reader to the width and
        // length.
        dm.PaperSize =
            id > 0 && size.id() != QPageSize::Custom ? static_cast<int16_t>(id) : DMPAPER_USER;
        const QSizeF mm = size.size(QPageSize::Millimeter);
        // Lengths are in tenths of a millimetre, so a width of 210 mm is stored as 2100. The cap
        // comes before rounding and keeps very long paper within the 16-bit member.
        dm.PaperWidth = static_cast<int16_t>(std::lround(std::min(mm.width() * 10, 32767.0)));
        dm.PaperLength = static_cast<int16_t>(std::lround(std::min(mm.height() * 10, 32767.0)));
        dm.DefaultSource = BinOfSource(FPrinter->paperSource());
        switch (FPrinter->duplex()) {
            case QPrinter::DuplexLongSide:
                dm.Duplex = DMDUP_VERTICAL;
                break;
            case QPrinter::DuplexShortSide:
                dm.Duplex = DMDUP_HORIZONTAL;
                break;
            // Qt's automatic mode has no counterpart in the record and is reported as one-sided.
            default:
                dm.Duplex = DMDUP_SIMPLEX;
                break;
        }
        return dm;
    }
    // Applies the members marked in Fields and leaves the other settings alone. The paper's width
    // and length are looked at just when DM_PAPERSIZE is marked too.
    void SetDevMode(const TDevMode& dm) override {
        if (dm.Fields & DM_PAPERSIZE) {
            QPageSize size;
            if (dm.PaperSize != DMPAPER_USER && dm.PaperSize > 0)
                size = QPageSize(QPageSize::id(static_cast<int>(dm.PaperSize)));
            // The measures step in when the code names no known paper, and both must be positive:
            // 2100 by 2970 becomes 210 by 297 mm. With neither a known code nor usable measures,
            // the present paper stays.
            if ((!size.isValid() || size.id() == QPageSize::Custom) &&
                (dm.Fields & (DM_PAPERWIDTH | DM_PAPERLENGTH)) && dm.PaperWidth > 0 &&
                dm.PaperLength > 0)
                size = QPageSize(QSizeF(dm.PaperWidth / 10.0, dm.PaperLength / 10.0),
                                 QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
            if (size.isValid()) FPrinter->setPageSize(size);
        }
        if (dm.Fields & DM_ORIENTATION)
            SetOrientation(dm.Orientation == DMORIENT_LANDSCAPE ? TPrinterOrientation::poLandscape
                                                                : TPrinterOrientation::poPortrait);
        if (dm.Fields & DM_DUPLEX)
            FPrinter->setDuplex(dm.Duplex == DMDUP_VERTICAL     ? QPrinter::DuplexLongSide
                                : dm.Duplex == DMDUP_HORIZONTAL ? QPrinter::DuplexShortSide
                                                                : QPrinter::DuplexNone);
        // 0 is what BinOfSource answers for a source without a bin, so it means no change here.
        if ((dm.Fields & DM_DEFAULTSOURCE) && dm.DefaultSource != 0)
            FPrinter->setPaperSource(SourceOfBin(dm.DefaultSource));
    }
    bool SupportsDuplex() const override {
        // A file has no sheets to turn. For a real printer, more than one mode means that it
        // offers something besides a single way of printing.
        if (FPrinter->outputFormat() == QPrinter::PdfFormat) return false;
        return QPrinterInfo::printerInfo(QString::fromStdString(FName))
                   .supportedDuplexModes()
                   .size() > 1;
    }
    std::vector<TPrinterPaper> Papers() const override;

  private:
    // The canvas of the open page: Qt's painter on the printer.
    class TJobCanvas : public TQtCanvas {
      public:
        TJobCanvas(TQtPrinter& owner, int32_t x, int32_t y)
            : TQtCanvas(TCanvasKind::ckPrinter, x, y), FOwner(owner) {}
        // A new page starts with the painter's state the canvas set up.
        void Refresh() {}

      protected:
        // The canvas borrows the printer's painter and does not own it. Null stands for no active
        // job.
        QPainter* OpenPainter() override {
            QPainter* p = FOwner.FPainter.get();
            return p && p->isActive() ? p : nullptr;
        }

      private:
        TQtPrinter& FOwner;
    };
    // The rectangle follows the current orientation, so landscape exchanges PhysicalWidth and
    // PhysicalHeight.
    QRect FullRect() const { return FPrinter->pageLayout().fullRectPixels(FPrinter->resolution()); }

    std::string FName;
    // The printer is declared before the painter so that it is destroyed after it; a QPainter must
    // not outlive its device.
    std::unique_ptr<QPrinter> FPrinter;
    std::unique_ptr<QPainter> FPainter;
    std::unique_ptr<TJobCanvas> FCanvas;
    uintptr_t FHandle = 0;
    bool FPrinting = false;
    bool FPageOpen = false;
    // Set by the first EndPage of a job; it tells StartPage that a finished page lies before the
    // one asked for.
    bool FPageUsed = false;
    int32_t FPageNumber = 0;
};

// Sizes are in tenths of a millimetre, as in TDevMode, and Code is the Windows paper number that
// SetDevMode accepts as PaperSize.
TPrinterPaper PaperOf(const QPageSize& size) {
    const QSizeF mm = size.size(QPageSize::Millimeter);
    TPrinterPaper p;
    p.Code = static_cast<uint16_t>(size.windowsId());
    p.Width = static_cast<int32_t>(std::lround(mm.width() * 10));
    p.Height = static_cast<int32_t>(std::lround(mm.height() * 10));
    p.Name = Text(size.name());
    return p;
}

// The papers a PDF file can take: the common sizes of Qt's table.
std::vector<TPrinterPaper> PdfPapers() {
    std::vector<TPrinterPaper> papers;
    for (QPageSize::PageSizeId id :
         {QPageSize::Letter, QPageSize::Legal, QPageSize::A3, QPageSize::A4, QPageSize::A5,
          QPageSize::B5, QPageSize::Executive, QPageSize::Tabloid})
        papers.push_back(PaperOf(QPageSize(id)));
    return papers;
}

// Defined down here because it needs PaperOf and PdfPapers. The printer is looked up by name at
// each call, so the answer follows the system's present state.
std::vector<TPrinterPaper> TQtPrinter::Papers() const {
    if (FPrinter->outputFormat() == QPrinter::PdfFormat) return PdfPapers();
    std::vector<TPrinterPaper> papers;
    for (const QPageSize& size :
         QPrinterInfo::printerInfo(QString::fromStdString(FName)).supportedPageSizes())
        papers.push_back(PaperOf(size));
    return papers;
}

class TQtPrinterDevice : public TPrinterDevice {
  public:
    explicit TQtPrinterDevice(const QPrinterInfo& info) : FInfo(info) {
        // A temporary printer in the mode TQtPrinter uses tells the resolution, so that measuring
        // here and printing there count in the same pixels. The fallback of 300 keeps the value
        // positive for callers that divide by it.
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
        for (const QPageSize& size : FInfo.supportedPageSizes()) papers.push_back(PaperOf(size));
        return papers;
    }
    // The canvas belongs to no job; it carries the printer's resolution for measuring.
    std::unique_ptr<TCanvas> CreateInformationCanvas() const override {
        return std::make_unique<TQtCanvas>(TCanvasKind::ckPrinter, FResolution, FResolution);
    }

  private:
    QPrinterInfo FInfo;
    int32_t FResolution = 300;
};

// The PDF file printer's answers.
class TPdfPrinterDevice : public TPrinterDevice {
  public:
    std::string DeviceName() const override { return kPdfFilePrinterName; }
    std::string DriverName() const override { return "PDF"; }
    // Read anew at each call, so it changes with the file named for the next print.
    std::string PortName() const override { return PdfFileToWrite(); }
    int32_t PixelsPerInchX() const override { return kPdfResolution; }
    int32_t PixelsPerInchY() const override { return kPdfResolution; }
    bool TextOnly() const override { return false; }
    std::vector<TPrinterPaper> Papers() const override { return PdfPapers(); }
    std::unique_ptr<TCanvas> CreateInformationCanvas() const override {
        return std::make_unique<TQtCanvas>(TCanvasKind::ckPrinter, kPdfResolution, kPdfResolution);
    }
};

class TQtPrinters : public TPrinters {
  public:
    std::vector<std::string> PrinterNames() const override {
        EnsureQtApplication();
        std::vector<std::string> names;
        // Read once, so that the name is added at exactly one end of the list.
        const bool fixedFile = !PdfFile().empty();
        if (fixedFile) names.push_back(kPdfFilePrinterName);
        for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(Text(n));
        if (!fixedFile) names.push_back(kPdfFilePrinterName);
        return names;
    }
    // The PDF file printer is always there.
    bool AnyPrinterInstalled() const override { return true; }
    // Agrees with PrinterNames: with a fixed file the PDF printer is both first and default;
    // otherwise it is the default just when the system names none.
    std::string DefaultPrinterName() const override {
        EnsureQtApplication();
        if (!PdfFile().empty()) return kPdfFilePrinterName;
        const std::string system = Text(QPrinterInfo::defaultPrinterName());
        return system.empty() ? kPdfFilePrinterName : system;
    }
    std::unique_ptr<TPrinterDevice> OpenPrinter(const std::string& name) const override {
        EnsureQtApplication();
        // The PDF name is tested before the system is asked, so a system printer of the same name
        // cannot be reached through this list.
        if (IsPdfPrinter(name)) return std::make_unique<TPdfPrinterDevice>();
        QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
        if (info.isNull()) return nullptr;
        return std::make_unique<TQtPrinterDevice>(info);
    }
    std::unique_ptr<TPrinter> CreatePrinter(const std::string& name) const override {
        EnsureQtApplication();
        if (IsPdfPrinter(name)) return std::make_unique<TQtPrinter>(nullptr, name);
        QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
        if (info.isNull()) return nullptr;
        // Info is a local, which suffices because the constructor copies what it needs into the
        // QPrinter.
        return std::make_unique<TQtPrinter>(&info, name);
    }
    bool AsksForFile(const std::string& name) const override {
        return IsPdfPrinter(name) && PdfFile().empty();
    }
    void SetFileToPrint(const std::string& name, const std::string& fileName) override {
        // The name stays until it is replaced, so a second print without a new name writes to the
        // same file. Names given for other printers are ignored.
        if (IsPdfPrinter(name)) NamedPdfFile() = fileName;
    }

  private:
    static bool IsPdfPrinter(const std::string& name) { return name == kPdfFilePrinterName; }
};

// One object serves the whole process; SetQtPdfPrinterFile compares its address to learn whether
// this list is the installed one.
TQtPrinters& QtPrinters() {
    static TQtPrinters printers;
    return printers;
}

}  // namespace

void InstallQtPrinters() {
    SetPrinters(&QtPrinters());
}

void SetQtPdfPrinterFile(const std::string& fileName) {
    // The file is stored first, as the list reads it when asked for its names. If another printer
    // list is installed, it is left in place and the file waits for this one.
    PdfFile() = fileName;
    // The list changed: the printer object is made again.
    if (&Printers() == &QtPrinters()) SetPrinters(&QtPrinters());
}

}  // namespace platform
