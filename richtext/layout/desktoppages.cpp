// The desktop page entries of the painting engine: one entry per laid-out
// page of the displayed block, with its sizes at 100 % in screen pixels.
#include <algorithm>

#include "platform/system/sysutils.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/model/document.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// Twips as screen pixels (MulDiv rounding).
int32_t TwipsToPixels(int32_t twips, int32_t screenRes) {
    return TwipsToDevice(twips, screenRes);
}

// Device units of a page's resolution as screen pixels.
int32_t DeviceToPixels(int32_t units, int32_t screenRes, int32_t pageRes) {
    // A page 6600 units high at 600 per inch gives 1056 pixels on a 96 per inch screen. A
    // resolution of 0 answers 0 rather than dividing by it.
    return pageRes > 0 ? platform::MulDiv(units, screenRes, pageRes) : 0;
}

}  // namespace

int32_t TLXORTFEnginePaint::CollectPages() {
    // A call that arrives while the list is being built would clear it under the outer one, so it
    // just gets the present count.
    if (FCollectingPages) return GetPageCount();
    FCollectingPages = true;
    // Lowers the flag on each way out, exceptions included; a flag left up would stop later
    // collecting.
    struct TGuard {
        bool& Flag;
        ~TGuard() { Flag = false; }
    } guard{FCollectingPages};

    // 1: a displayed block that left the document is forgotten.
    TLXORTFDataBlock* block = GetDisplayedBlock();
    if (block && (!HasRTFData() || !GetRTFData()->HasBlock(block))) {
        ForgetDisplayedBlock();
        block = nullptr;
    }
    // 2.
    FPageHeightSum = 0;
    FUsedHeightSum = 0;
    FWidestUsed = 0;
    DesktopPages.clear();
    const int32_t n = block ? block->GetPageCount() : 0;
    // 3.
    for (int32_t i = 0; i < n; ++i) {
        TLXOVirtPage* page = block->GetPage(i);
        // Stops rather than skips, so PageNo stays equal to the entry's index plus 1.
        if (!page) break;
        if (DesktopPages.size() == DesktopPages.capacity())
            DesktopPages.reserve(DesktopPages.size() + 10);
        TLXODesktopPage entry;
        entry.PaperColor = PaperColor;
        entry.PageNo = i + 1;
        entry.Flags = 0;
        entry.WidthTw = page->PageWidth;
        entry.HeightTw = page->PageHeight;
        entry.WidthPx = TwipsToPixels(page->PageWidth, ScreenRes);
        entry.HeightPx = TwipsToPixels(page->PageHeight, ScreenRes);
        entry.MarginLeftPx = TwipsToPixels(page->LeftMargin, ScreenRes);
        entry.MarginTopPx = TwipsToPixels(page->TopMargin, ScreenRes);
        entry.MarginRightPx = TwipsToPixels(page->RightMargin, ScreenRes);
        entry.MarginBottomPx = TwipsToPixels(page->BottomMargin, ScreenRes);
        entry.UsedHeightPx = DeviceToPixels(page->UsedBottom, ScreenRes, page->ResY);
        entry.UsedBelowTop = entry.UsedHeightPx - entry.MarginTopPx;
        entry.Left = 0;
        // Pages are stacked without a gap: with two pages of 1056 pixels the second runs from 1056
        // to 2112.
        entry.Top = FPageHeightSum;
        entry.Right = entry.WidthPx;
        entry.Bottom = entry.Top + entry.HeightPx;
        FPageHeightSum += entry.HeightPx;
        // Summed in the page's own device units, unlike the pixel sum above it.
        FUsedHeightSum += page->UsedBottom - page->DevTop;
        FWidestUsed = std::max(FWidestUsed, page->UsedRight);
        DesktopPages.push_back(entry);
    }
    // 4.
    DesktopPages.shrink_to_fit();
    return GetPageCount();
}

// Answers true only with a page. When the block has fewer pages than the desktop list, entry is
// still filled in, but page is nil and the answer false.
bool TLXORTFEnginePaint::GetPageInfo(int32_t i, TLXODesktopPage& entry, TLXOVirtPage*& page) {
    page = nullptr;
    if (i < 0 || i >= GetPageCount()) return false;
    entry = DesktopPages[static_cast<size_t>(i)];
    TLXORTFDataBlock* block = GetDisplayedBlock();
    if (block && entry.PageNo > 0 && entry.PageNo <= block->GetPageCount())
        page = block->GetPage(entry.PageNo - 1);
    return page != nullptr;
}

}  // namespace richtext
