// The editor's printing: page lists and keywords, ranges of pages sent to
// the platform's printer one engine page per printer page, print jobs that
// nest, and the printer's paper, orientation, bin and duplex adapted to each
// page's section.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/printers.h"
#include "platform/system/strings.h"
#include "platform/system/sysutils.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/pagepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/docprops.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/specialtext.h"

namespace richtext {

namespace {

using P = TLXOPrintOption;
using F = TLXOSetupPrinterField;

// One paper of the printer's table: its id and size in twips.
struct TPaperEntry {
    // Narrowed from the printer's paper code, so that it compares directly with the PaperSize of
    // the settings record.
    int16_t Id = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// The print job of the process (the environment's state): nesting of
// BeginPrint, the job's options, the open and pending pages, the running
// PrintRange, the printer whose paper table is held, and whether a paper
// bin was set.
struct TPrintJobState {
    // Raised by each BeginPrint that finds a printer, nested ones too, and lowered by EndPrint.
    // The platform's document opens on the step from 0 to 1 and ends on the way back to 0.
    int32_t JobCount = 0;
    // Copied from the print parameters when the outermost job begins, so a later change to the
    // parameters does not reach the ranges still to come.
    TLXOPrintOptions Options;
    // True while the last page sent has had no EndPage; it carries over from one PrintRange to the
    // next within a job.
    bool PageOpen = false;
    // Set once BeginDoc has succeeded and cleared after the first page. It tells PrintRange that
    // no page break is due before that page.
    bool FirstPagePending = false;
    bool InsidePrintRange = false;
    int32_t PageCounter = 0;
    // The paper table is read again when the printer's handle differs from this one.
    uintptr_t PrinterHandle = 0;
    std::vector<TPaperEntry> Papers;
    // Remembers a bin other than 0, so that SetupPrinter writes the bin once more after both paper
    // sources went back to 0.
    bool PaperBinSet = false;
};
TPrintJobState& Job() {
    // One state serves all editors of the process, so a job begun by one editor makes another
    // editor's BeginPrint a nested one.
    static TPrintJobState job;
    return job;
}

// One centimetre is 566.929 twips. The width of A4, 11906 twips, gives 21.0 centimetres and so
// 2100 tenths of a millimetre.
int32_t TwipsToTenthMM(int32_t twips) {
    return static_cast<int32_t>(std::lround(twips / 566.929 * 100));
}
// The way back for the printer's paper sizes: 2100 tenths become 21.0 * 566.929 = 11905.5, rounded
// to 11906 twips.
int32_t TenthMMToTwips(int32_t tenths) {
    return static_cast<int32_t>(std::lround(tenths / 100.0 * 566.929));
}

// "Printing " and the time in the long time format.
std::string DefaultTitle() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // BeginPrint replaces the colons afterwards, so "Printing 14:05:09" reaches the printer as
    // "Printing 14_05_09".
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return std::string("Printing ") + text;
}

// Restores a value when the scope ends, also after an exception.
template <typename T>
class TRestore {
  public:
    // Holds a reference, so the place must outlive this object; the old value is taken at
    // construction, before the caller changes anything.
    explicit TRestore(T& place) : FPlace(place), FOld(place) {}
    ~TRestore() { FPlace = FOld; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

  private:
    T& FPlace;
    T FOld;
};

// The items of a comma text: separated by commas or by blanks outside
// double quotes; quotes removed.
std::vector<std::string> CommaItems(const std::string& text) {
    // For example "1, 3-5,,7" gives "1", "3-5" and "7": a separator that follows another one adds
    // no empty item. A range stays one item as long as no blank stands inside it.
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    bool any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone marks the item as present, so an empty pair of quotes still yields an
            // empty item.
            any = true;
        } else if (!quoted && (c == ',' || c == ' ')) {
            if (any || !item.empty()) items.push_back(item);
            item.clear();
            any = false;
        } else {
            item += c;
            any = true;
        }
    }
    if (any || !item.empty()) items.push_back(item);
    return items;
}

}  // namespace

// ---- Page lists ----

bool TLXOCustomRtfEdit::PrintPages(const std::string& pageList) {
    // The lock is recursive because PrintRange, called below on the same thread, takes it again.
    std::lock_guard<std::recursive_mutex> lock(PrintLock());
    TLXOPrintParameter* params = PrintParameter();
    // The odd and even markers overwrite the shared parameter below; this puts the user's choice
    // back on every way out.
    TRestore<TLXOPageSides> sides(params->PageSides);
    std::string list = pageList;
    if (list == "@@ODD@@") {
        params->PageSides = TLXOPageSides::lxosOdd;
        list.clear();
    } else if (list == "@@EVEN@@") {
        params->PageSides = TLXOPageSides::lxosEven;
        list.clear();
    } else if (list == "@@DEFAULT@@") {
        // The stored list counts only when the parameters ask for a page list. Otherwise the list
        // stays empty and PageSides decides which pages are printed.
        list = params->PageRange == TLXOPageRange::lxorPageList ? params->PageList : std::string();
    }

    // Word wrap off and the field markers hidden while printing; both back
    // afterwards.
    const bool hideMarkers = params->PrintOptions.Contains(P::lxoAlwaysHideFieldmarkers);
    TCharacterAttr* markers = InsertPointAttr();
    const bool markersShown = markers && !markers->Hidden();
    const bool wrapped = WordWrap();
    const bool changeView = wrapped || (markersShown && hideMarkers);
    // Made before the view is changed, so an exception halfway through still brings the old view
    // back. The destructor swallows errors, since one that left it during unwinding would end the
    // program.
    struct TViewBack {
        TLXOCustomRtfEdit* Self;
        TCharacterAttr* Markers;
        bool Wrapped, Unhide, Active;
        ~TViewBack() {
            if (!Active) return;
            try {
                if (Unhide && Markers) Markers->SetHidden(false);
                if (Wrapped) Self->SetWordWrap(true);
                Self->ReformatAll(false, false);
            } catch (...) {
            }
        }
    } back{this, markers, wrapped, hideMarkers && markersShown, changeView};
    // Page numbers in the list refer to the layout without word wrap, so the text has to be laid
    // out again before any page is counted.
    if (changeView) {
        if (hideMarkers && markers) markers->SetHidden(true);
        if (wrapped) SetWordWrap(false);
        ReformatAll(false, false);
    } else if (GetDataCollection()->ReformatNeeded()) {
        ReformatAll(false, false);
    }

    if (!list.empty()) {
        bool printed = false;
        bool begun = false;
        // Declared after the view's guard and therefore destroyed first: the job ends before the
        // view is laid out again. It refers to the flag because the job opens only later, in the
        // loop.
        struct TJobEnd {
            TLXOCustomRtfEdit* Self;
            bool& Begun;
            ~TJobEnd() {
                if (!Begun) return;
                try {
                    Self->EndPrint();
                } catch (...) {
                }
            }
        } end{this, begun};
        for (std::string item : CommaItems(list)) {
            item = platform::Trim(item);
            const size_t dash = item.find('-');
            int32_t from = 0;
            int32_t to = 0;
            if (dash == std::string::npos) {
                from = to = platform::StrToInt(item);
                // A single item that converts to 0 or less is skipped and does not make the call
                // fail.
                if (from <= 0) continue;
            } else {
                from = platform::StrToInt(item.substr(0, dash));
                to = platform::StrToInt(platform::Trim(item.substr(dash + 1)));
                // A range is dropped only when neither end is positive. "0-3" goes on, and
                // PrintRange turns its 0 into 1.
                if (from <= 0 && to <= 0) continue;
                // A list always prints upwards: "5-3" becomes pages 3, 4 and 5.
                if (from > to) std::swap(from, to);
            }
            // The job opens at the first usable item, so a list without one sends nothing to the
            // printer. The BeginPrint inside each PrintRange then nests, and all items share one
            // document.
            if (!begun) {
                BeginPrint("", 0);
                begun = true;
            }
            if (PrintRange(from, to)) printed = true;
        }
        return printed;
    }

    const int32_t pages = GetPageCount();
    switch (params->PageSides) {
        case TLXOPageSides::lxosAll:
            // PrintRange cuts the upper end down to the number of pages.
            return PrintRange(1, 2147483647);
        case TLXOPageSides::lxosOdd:
        case TLXOPageSides::lxosEven: {
            // Even pages of a one-page document leave nothing to print, and the call ends before a
            // job is opened.
            const int32_t first = params->PageSides == TLXOPageSides::lxosOdd ? 1 : 2;
            if (first > pages) return false;
            // A page counts only when it was printed: no printer, or a
            // refusing page, answers false.
            bool printed = false;
            // False can also mean that an outer job is already running, so the answer does not
            // decide whether to go on.
            const bool begun = BeginPrint("", 0);
            (void)begun;
            struct TJobEnd {
                TLXOCustomRtfEdit* Self;
                ~TJobEnd() {
                    try {
                        Self->EndPrint();
                    } catch (...) {
                    }
                }
            } end{this};
            // Each page is a range of its own inside the job opened above; five pages with the odd
            // side give 1, 3 and 5.
            for (int32_t p = first; p <= pages; p += 2)
                if (PrintRange(p, p)) printed = true;
            return printed;
        }
    }
    return false;
}

// ---- Ranges ----

bool TLXOCustomRtfEdit::PrintRange(int32_t from, int32_t to) {
    if (NoPrinterInstalled()) return false;
    platform::TPrinter* printer = platform::Printer();
    if (!printer) return false;
    TPrintJobState& job = Job();
    // Thrown before the flag's guard exists, so the refused inner call leaves the outer call's
    // flag set.
    if (job.InsidePrintRange) throw platform::Exception("Illegal Recursion in PrintPages()!");
    std::lock_guard<std::recursive_mutex> lock(PrintLock());
    // BeginPrint reads this flag too: while it is set, BeginPrint leaves the printer's set-up to
    // this method.
    job.InsidePrintRange = true;
    struct TInside {
        ~TInside() { Job().InsidePrintRange = false; }
    } inside;

    TLXORTFDataCollection* doc = GetDataCollection();
    if (doc->ReformatNeeded() || GetPageCount() == 0) ReformatAll(false, false);
    const TLXOPrintOptions options =
        job.JobCount > 0 ? job.Options : PrintParameter()->PrintOptions;
    // With a set-up handler, or when the printer's defaults may change, each page gets its own
    // set-up and is enclosed in StartPage and EndPage.
    const bool perPage = static_cast<bool>(OnSetupPrinterEvent) ||
                         !options.Contains(P::lxoDoNotChangePrinterDefaults);
    const int32_t pages = GetPageCount();
    const bool ascending = to >= from;
    // With 10 pages, 3 to 2147483647 becomes 3 to 10, and 12 down to 8 becomes 10 down to 8. An
    // upward range that starts past the last page runs no loop and answers false.
    if (ascending) {
        to = std::min(to, pages);
        if (from == 0) from = 1;
    } else {
        from = std::min(from, pages);
        if (to == 0) to = 1;
    }
    // A page left open by an earlier range of the same job is closed before the printer is set up
    // again.
    if (job.PageOpen && printer->Printing()) {
        printer->EndPage();
        job.PageOpen = false;
    }
    // The first page is set up before BeginPrint, so that a document opened there already starts
    // with the right paper and orientation.
    if (perPage && from >= 1 && from <= pages) SetupPrinter(printer, from - 1);
    const bool started = BeginPrint("", 0);
    struct TJobEnd {
        TLXOCustomRtfEdit* Self;
        ~TJobEnd() {
            try {
                Self->EndPrint();
            } catch (...) {
            }
        }
    } end{this};
    if (!printer->Printing()) return false;
    // The first page of a fresh job needs no break. For the second item of a page list both tests
    // are false, and the loop begins with a new page.
    bool needPage = !(started || job.FirstPagePending);
    bool all = true;
    bool any = false;
    const int32_t step = ascending ? 1 : -1;
    for (int32_t p = from; ascending ? p <= to : p >= to; p += step) {
        // Page numbers outside the document are passed over, but they turn the answer into false
        // even when the other pages print.
        if (p < 1 || p > pages) {
            all = false;
            continue;
        }
        // The page before was closed at the end of its round, so the settings change between two
        // pages. The first page had its set-up before the job began.
        if (perPage && p != from) SetupPrinter(printer, p - 1);
        if (job.PageOpen) {
            printer->EndPage();
            job.PageOpen = false;
            needPage = true;
        }
        if (needPage) {
            if (perPage) {
                printer->StartPage();
            } else {
                printer->NewPage();
            }
        } else if (perPage) {
            printer->StartPage();
        }
        // The negative offsets move the origin from the corner of the printable area to the edge
        // of the sheet, so that margins are measured from the paper.
        if (!PrintPageOnPrinter(p, -printer->PhysicalOffsetX(), options,
                                -printer->PhysicalOffsetY()))
            all = false;
        else
            any = true;
        job.FirstPagePending = false;
        job.PageOpen = true;
        ++job.PageCounter;
        // The last page stays open: a following range closes it, or the end of the document does.
        if (perPage && p != to) {
            printer->EndPage();
            job.PageOpen = false;
        }
        needPage = true;
    }
    return all && any;
}

// ---- Jobs ----

bool TLXOCustomRtfEdit::BeginPrint(const std::string& title, int32_t pageIndex) {
    if (NoPrinterInstalled()) return false;
    platform::TPrinter* printer = platform::Printer();
    if (!printer) return false;
    TPrintJobState& job = Job();
    std::string name = title;
    // The order of choice is the argument, a title already set at the printer, the parameters'
    // title and last the time of day. A title found at the printer stays as it is.
    if (name.empty() && printer->Title.empty()) {
        name = PrintParameter()->PrintTitle;
        if (name.empty()) name = DefaultTitle();
    }
    for (char& c : name)
        if (c == '*' || c == '/' || c == ':' || c == '?' || c == '\\') c = '_';
    TLXORTFDataCollection* doc = GetDataCollection();
    // From here on the call is counted for the document, the process and this editor, so it needs
    // its EndPrint even when it answers false as a nested call.
    ++doc->PrintJobs;
    ++job.JobCount;
    ++FPrintJobs;
    if (job.JobCount != 1) return false;
    job.Options = PrintParameter()->PrintOptions;
    if (job.InsidePrintRange) job.Options.Exclude(P::lxoUsePrintPageNumber);
    if (GetDataCollection()->ReformatNeeded()) ReformatAll(false, false);
    if (!name.empty()) printer->Title = name;
    if (!job.InsidePrintRange &&
        (OnSetupPrinterEvent || !job.Options.Contains(P::lxoDoNotChangePrinterDefaults)))
        SetupPrinter(printer, pageIndex);
    // A document that fails to open takes its three counts back. The caller must not call EndPrint
    // then, and the callers above arm their guards only after BeginPrint has returned.
    try {
        printer->BeginDoc();
    } catch (...) {
        --doc->PrintJobs;
        --job.JobCount;
        --FPrintJobs;
        throw;
    }
    job.FirstPagePending = true;
    job.PageOpen = false;
    job.PageCounter = 0;
    return true;
}

bool TLXOCustomRtfEdit::EndPrint() {
    if (NoPrinterInstalled()) return false;
    TPrintJobState& job = Job();
    // The document's count goes down on every way out; an EndPrint without
    // its BeginPrint leaves no count below 0.
    TLXORTFDataCollection* doc = GetDataCollection();
    struct TDocumentJobs {
        TLXORTFDataCollection* Doc;
        ~TDocumentJobs() {
            if (Doc && Doc->PrintJobs > 0) --Doc->PrintJobs;
        }
    } documentJobs{doc};
    --job.JobCount;
    --FPrintJobs;
    if (FPrintJobs < 0) FPrintJobs = 0;
    // An EndPrint without a BeginPrint is set back to 0, so that the next BeginPrint is again the
    // outermost one.
    if (job.JobCount < 0) {
        job.JobCount = 0;
        return true;
    }
    if (job.JobCount > 0) return false;
    if (platform::TPrinter* printer = platform::Printer()) {
        // An error at the end of the document is swallowed, so that the job's state below is reset
        // in any case.
        try {
            if (printer->Printing()) printer->EndDoc();
        } catch (...) {
        }
    }
    job.FirstPagePending = true;
    job.PageOpen = false;
    return true;
}

// ---- Printer set-up ----

void TLXOCustomRtfEdit::SetupPrinter(platform::TPrinter* printer, int32_t pageIndex, int32_t width,
                                     int32_t height) {
    if (!printer) return;
    TLXORTFEnginePaint& e = *FPaintEngine;
    if (pageIndex < 0 || pageIndex >= e.GetPageCount()) return;
    TLXODesktopPage entry;
    TLXOVirtPage* page = nullptr;
    if (!e.GetPageInfo(pageIndex, entry, page)) return;
    TPrintJobState& job = Job();
    platform::TDevMode dm = printer->DevMode();
    // Asking for the papers is left out while a document prints; until the job is over the table
    // of the earlier printer stays in use.
    if (!printer->Printing() && printer->Handle() != job.PrinterHandle) {
        job.PrinterHandle = printer->Handle();
        job.Papers.clear();
        try {
            for (const platform::TPrinterPaper& paper : printer->Papers())
                if (paper.Width > 0 && paper.Height >= 1)
                    job.Papers.push_back({static_cast<int16_t>(paper.Code),
                                          TenthMMToTwips(paper.Width),
                                          TenthMMToTwips(paper.Height)});
        } catch (const std::exception&) {
            job.Papers.clear();
        }
    }
    TLXOPrintParameter* params = PrintParameter();
    TLXOSetupPrinterFields fields;
    // A remembered bin brings the field in even when both sources are 0. The bin is then written
    // as 0 and the memory cleared.
    if (job.PaperBinSet || params->FirstPagePaperSource != 0 || params->AllPagePaperSource != 0)
        fields.Include(F::lxoPaperTay);
    // A size below 1 asks for the page's own size, with the desktop entry's as the fallback for
    // each side.
    if (width < 1 || height < 1) {
        width = page->PageWidth > 0 ? page->PageWidth : entry.WidthTw;
        height = page->PageHeight > 0 ? page->PageHeight : entry.HeightTw;
    }
    // The section of the page decides the orientation.
    bool landscape = false;
    TLXORTFDataCollection* doc = GetDataCollection();
    TLXORTFSectionProps* section =
        page->SectionID != 0 ? doc->GetSectionProps(page->SectionID) : nullptr;
    landscape = section ? section->Landscape() : doc->Header()->Landscape();
    const int32_t ppiX = std::max(1, printer->PixelsPerInchX());
    const int32_t ppiY = std::max(1, printer->PixelsPerInchY());
    // Device pixels become twips: 4960 pixels at 600 per inch are 11904 twips, close enough to
    // A4's 11906 for the tolerance of 10 below.
    const int32_t paperW = platform::MulDiv(printer->PhysicalWidth(), 1440, ppiX);
    const int32_t paperH = platform::MulDiv(printer->PhysicalHeight(), 1440, ppiY);
    const bool printerLandscape =
        printer->Orientation() == platform::TPrinterOrientation::poLandscape;
    if (printerLandscape == landscape) {
        if (std::abs(paperW - width) > 10 || std::abs(paperH - height) > 10)
            fields.Include(F::lxoPageSize);
    } else {
        fields.Include(F::lxoPageSize);
        fields.Include(F::lxoOrientation);
        // A sheet that fits once it is turned needs no new size. An upright A4 of 11906 by 16838
        // serves a landscape page of 16838 by 11906 by orientation alone.
        if (std::abs(paperW - height) <= 10 && std::abs(paperH - width) <= 10)
            fields.Exclude(F::lxoPageSize);
    }
    // The settings record describes the paper upright.
    if (landscape) std::swap(width, height);
    if (params->DuplexMode != TLXODuplexMode::lxodDontChangeDuplex && printer->SupportsDuplex())
        fields.Include(F::lxoDuplexMode);
    if (OnSetupPrinterEvent) {
        TParagraph* startPar = nullptr;
        int32_t startPos = 0;
        if (!page->FirstParOnPage(startPar, startPos, false)) startPar = page->FirstPar;
        OnSetupPrinterEvent(this, params, printer, !printer->Printing(), dm, pageIndex + 1,
                            startPar, startPos, pageIndex, entry.PageNo, fields);
    }
    bool changed = false;
    if (fields.Contains(F::lxoPageSize)) {
        // A paper within 1 twip wins at once. Failing that, papers within 89 twips, about 1.6
        // millimetres, are accepted, and the last such entry of the table is taken.
        const TPaperEntry* found = nullptr;
        for (const TPaperEntry& p : job.Papers)
            if (std::abs(p.Width - width) <= 1 && std::abs(p.Height - height) <= 1) {
                found = &p;
                break;
            }
        if (!found)
            for (const TPaperEntry& p : job.Papers)
                if (std::abs(p.Width - width) <= 89 && std::abs(p.Height - height) <= 89)
                    found = &p;
        const int32_t tenthW = TwipsToTenthMM(width);
        const int32_t tenthH = TwipsToTenthMM(height);
        auto writeSize = [&] {
            dm.PaperWidth = static_cast<int16_t>(std::clamp(tenthW, 0, 32767));
            dm.PaperLength = static_cast<int16_t>(std::clamp(tenthH, 0, 32767));
            dm.Fields |=
                platform::DM_PAPERSIZE | platform::DM_PAPERWIDTH | platform::DM_PAPERLENGTH;
            changed = true;
        };
        if (!found) {
            dm.PaperSize = platform::DMPAPER_USER;
            writeSize();
        } else if (found->Id == dm.PaperSize) {
            // The paper's id is already set, so its size is written again only when a side is off
            // by more than 1.5 millimetres.
            if (std::abs(dm.PaperWidth - tenthW) > 15 || std::abs(dm.PaperLength - tenthH) > 15)
                writeSize();
        } else {
            dm.PaperSize = found->Id;
            writeSize();
        }
    }
    if (fields.Contains(F::lxoOrientation)) {
        const int16_t orientation =
            landscape ? platform::DMORIENT_LANDSCAPE : platform::DMORIENT_PORTRAIT;
        if (dm.Orientation != orientation) {
            dm.Orientation = orientation;
            dm.Fields |= platform::DM_ORIENTATION;
            changed = true;
        }
        // The printer object's own orientation is touched only between documents; during one, the
        // settings record alone carries the change.
        if (!printer->Printing())
            printer->SetOrientation(landscape ? platform::TPrinterOrientation::poLandscape
                                              : platform::TPrinterOrientation::poPortrait);
    }
    if (fields.Contains(F::lxoDuplexMode)) {
        int16_t duplex = platform::DMDUP_SIMPLEX;
        if (params->DuplexMode == TLXODuplexMode::lxodHorizontal)
            duplex = platform::DMDUP_HORIZONTAL;
        if (params->DuplexMode == TLXODuplexMode::lxodVertical) duplex = platform::DMDUP_VERTICAL;
        if (dm.Duplex != duplex) {
            dm.Duplex = duplex;
            dm.Fields |= platform::DM_DUPLEX;
            changed = true;
        }
    }
    if (fields.Contains(F::lxoPaperTay)) {
        // In duplex the first sheet holds two pages, so page indexes 0 and 1 both take the
        // first-page bin. The duplex step must come first, since its result is read here.
        const int32_t firstPages = dm.Duplex != platform::DMDUP_SIMPLEX ? 2 : 1;
        const int32_t bin = params->FirstPagePaperSource != 0 && pageIndex < firstPages
                                ? params->FirstPagePaperSource
                                : params->AllPagePaperSource;
        if (dm.DefaultSource != bin) {
            dm.DefaultSource = static_cast<int16_t>(bin);
            dm.Fields |= platform::DM_DEFAULTSOURCE;
            changed = true;
        }
        job.PaperBinSet = bin != 0;
    }
    // All changes were gathered in the local record, so the printer is given new settings once, or
    // not at all when nothing differs.
    if (changed) printer->SetDevMode(dm);
}

bool TLXOCustomRtfEdit::PrintPageOnPrinter(int32_t pageNo, int32_t x, TLXOPrintOptions options,
                                           int32_t y) {
    platform::TPrinter* printer = platform::Printer();
    if (!printer || !printer->Printing()) return false;
    TLXOPaintModes modes{TLXOPaintMode::lxopOutputToPrinter, TLXOPaintMode::lxopWhiteIsTransparent};
    if (options.Contains(P::lxoIgnoreBorders)) modes.Include(TLXOPaintMode::lxopNoParLines);
    if (options.Contains(P::lxoIgnoreShading)) modes.Include(TLXOPaintMode::lxopNoParShading);
    if (options.Contains(P::lxoIgnoreGraphics)) modes.Include(TLXOPaintMode::lxopNoImages);
    if (options.Contains(P::lxoIgnoreText)) modes.Include(TLXOPaintMode::lxopNoTextAtAll);
    if (options.Contains(P::lxoUsePrintPageNumber))
        modes.Include(TLXOPaintMode::lxopUsePrintPageNumberFromEnviroment);
    if (options.Contains(P::lxoDontPrintWatermark)) modes.Include(TLXOPaintMode::lxopNoWatermarks);
    platform::TCanvas& canvas = printer->Canvas();
    // Page numbers count from 1 here and from 0 in PaintPageTo, which answers false for a page
    // outside the document.
    return PaintPageTo(pageNo - 1, x, y, 0, 0, &canvas, modes, printer->PixelsPerInchX(),
                       printer->PixelsPerInchY());
}

}  // namespace richtext
