// The print options a document keeps and the editor publishes: title, page
// choice, header and footer rules, margins, duplex and paper sources.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/set.h"

namespace richtext {

enum class TLXOPageRange : uint8_t { lxorAllPages = 0, lxorPageList = 1 };

enum class TLXOPageSides : uint8_t { lxosAll = 0, lxosEven = 1, lxosOdd = 2 };

enum class TLXOPrintHeaderFooter : uint8_t {
    lxorNever = 0,
    lxorOnAllPages = 1,
    lxorNotOnFirstPage = 2,
    lxorOnlyOnFirstPage = 3,
    lxorUseOnlyALLPAGEStext = 4,
    lxorNotOnFirstAndLastPages = 5,
    lxorNotOnLastPage = 6,
};

enum class TLXOPrintHeaderFooterPageOptItem : uint8_t { lxorHeader = 0, lxorFooter = 1 };
using TLXOPrintHeaderFooterPageOpt = platform::TSet<TLXOPrintHeaderFooterPageOptItem, 8>;

enum class TLXOPrintOption : uint8_t {
    lxoIgnoreBorders = 0,
    lxoIgnoreShading = 1,
    lxoIgnoreText = 2,
    lxoIgnoreGraphics = 3,
    lxoUsePrintPageNumber = 4,
    lxoDoNotChangePrinterDefaults = 5,
    lxoDontPrintWatermark = 6,
    lxoDontReadPapernamesFromPrinter = 7,
    lxoAlwaysHideFieldmarkers = 8,
    lxoDontAllowSelectionPrinting = 9,
    lxoCompareWidthHeightToDetectLandscape = 10,
    lxoAllColorsAreBlack = 11,
};
using TLXOPrintOptions = platform::TSet<TLXOPrintOption, 16>;

enum class TLXODuplexMode : uint8_t {
    lxodDontChangeDuplex = 0,
    lxodNone = 1,
    lxodHorizontal = 2,
    lxodVertical = 3,
};

// The published print options, each at its default after construction.
//
// Ownership: owned by the document (or by whoever made it); holds only
// values.
// Threading: used on the thread of the document that owns it.
// Failures: no operation raises except Assign from a source that is neither
// print parameters nor able to copy itself into them (the platform's
// platform::EConvertError).
class TLXOPrintParameter : public platform::TPersistent {
  public:
    TLXOPrintParameter() = default;
    std::string ClassName() const override { return "TLXOPrintParameter"; }

    // From other print parameters: every published value; anything else
    // goes to the platform's Assign.
    void Assign(const platform::TPersistent* source) override;
    // The published values in declaration order, with their defaults.
    const platform::TPropList& PublishedProperties() const override;

    std::string PrintTitle;
    std::string PageList;
    TLXOPageRange PageRange = TLXOPageRange::lxorAllPages;
    TLXOPageSides PageSides = TLXOPageSides::lxosAll;
    TLXOPrintHeaderFooter PrintHeaderFooter = TLXOPrintHeaderFooter::lxorOnAllPages;
    TLXOPrintHeaderFooterPageOpt PrintHeaderLastPage = BothParts();
    TLXOPrintHeaderFooterPageOpt PrintHeaderFirstPage = BothParts();
    TLXOPrintHeaderFooterPageOpt PrintHeaderAllPages = BothParts();
    TLXOPrintHeaderFooterPageOpt PrintFooterLastPage = BothParts();
    TLXOPrintHeaderFooterPageOpt PrintFooterFirstPage = BothParts();
    TLXOPrintHeaderFooterPageOpt PrintFooterAllPages = BothParts();
    bool RespectPhysicalMargins = true;
    TLXOPrintOptions PrintOptions;
    TLXODuplexMode DuplexMode = TLXODuplexMode::lxodDontChangeDuplex;
    int32_t FirstPagePaperSource = 0;
    int32_t AllPagePaperSource = 0;

  private:
    static TLXOPrintHeaderFooterPageOpt BothParts() {
        return {TLXOPrintHeaderFooterPageOptItem::lxorHeader,
                TLXOPrintHeaderFooterPageOptItem::lxorFooter};
    }
};

}  // namespace richtext
