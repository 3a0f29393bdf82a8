// The types page painting shares with its callers: the desktop page entry,
// the events fired while a page is painted, and the edit-box modes the page
// painter reads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/system/graphtypes.h"
#include "platform/system/object.h"
#include "platform/system/set.h"

namespace platform {
class TCanvas;
class TComponent;
}  // namespace platform

namespace richtext {

class TLXORTFEnginePaint;
class TLXORTFDataBlock;
class TLXOTextObj;
class TLXOVirtPage;
struct TLXOPageLine;
enum class TLXOPaintMode : uint8_t;
using TLXOPaintModes = platform::TSet<TLXOPaintMode, 32>;

// One page of the engine's desktop: where the page is shown (zoomed screen
// pixels), which page of the displayed block it is, and its sizes at 100 %.
// Twenty 32-bit fields, one 16-bit field and two bytes, in this order.
struct TLXODesktopPage {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    // The page's own origin relative to Left and Top (negative by the
    // zoomed margin when that margin is hidden).
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    // 1-based page of the displayed block; 0 for none.
    int32_t PageNo = 0;
    // Entry flags (kEntryNoHorzMargins, kEntryNoVertMargins,
    // kEntryUsedHeight), then the two not-owned marks of the two objects
    // below.
    uint16_t Flags = 0;
    uint8_t ExternPageNotOwned = 0;
    uint8_t WatermarkNotOwned = 0;
    platform::TColor PaperColor = 0xFFFFFF;
    // Pages supplied from outside the document: nil in this system.
    platform::TObject* ExternPage = nullptr;
    platform::TObject* Watermark = nullptr;
    int32_t WidthPx = 0;
    int32_t HeightPx = 0;
    int32_t WidthTw = 0;
    int32_t HeightTw = 0;
    int32_t MarginLeftPx = 0;
    int32_t MarginTopPx = 0;
    int32_t MarginRightPx = 0;
    int32_t MarginBottomPx = 0;
    // The lowest used point of the page at 100 %, and the used height below
    // the top margin.
    int32_t UsedHeightPx = 0;
    int32_t UsedBelowTop = 0;
};

// The moments around one line at which OnInternPaintPar is fired.
enum class TLXOInternPaintParMode : uint8_t {
    lxoBeforeLineText = 0,
    lxoAfterLineText = 1,
    lxoBeforeLineBorders = 2,
    lxoAfterLineBorders = 3,
};

// Fired around every line a page paint paints. ThisRTFpage is the body
// page (also while a header or footer block is painted). The handler may
// set the line's paragraph and text colour (clNone: none), an object, and
// IgnoreOutput to keep the line from being painted.
using TLXOInternPaintParEvent = std::function<void(
    TLXORTFEnginePaint* sender, TLXOInternPaintParMode mode, platform::TCanvas* canvas,
    TLXOVirtPage* ThisRTFpage, const TLXOPageLine& line, platform::TColor& ParColorOverride,
    platform::TColor& TextColorOverride, TLXOTextObj*& AnyObject, bool& IgnoreOutput)>;

// Fired before a header or footer block is painted on a page: Rect is the
// block's area; InEditor when the control shows its focus optionally,
// IsEditing when the caret is in the block.
using TLXOInternBeforePaintLayerEvent = std::function<void(
    platform::TComponent* sender, TLXORTFEnginePaint* engine, TLXORTFDataBlock* RTFData,
    platform::TCanvas* canvas, const platform::TRect& rect, bool InEditor, bool IsEditing)>;

// Fired to paint a page's watermark. Rect and the resolutions are those of
// the mapping the canvas has during the call.
using TLXOOnPaintWatermarkEvent = std::function<void(
    platform::TComponent* sender, TLXORTFEnginePaint* engine, platform::TCanvas* canvas,
    const platform::TRect& rect, int32_t PageNo, int32_t EntryPageNo, platform::TObject* watermark,
    int32_t XRes, int32_t YRes, double zoom, TLXOPaintModes modes)>;

// Fired to paint a page supplied from outside the document.
using TLXOOnPaintExternPageEvent = std::function<void(
    platform::TComponent* sender, TLXORTFEnginePaint* engine, platform::TCanvas* canvas,
    int32_t shiftX, int32_t shiftY, const platform::TRect& rect, int32_t PageNo,
    platform::TObject* externPage, int32_t XRes, int32_t YRes)>;

// Supplies the text drawn in the gap before a page (PageNo: the entry's
// index).
using TLXOOnGetPageGapText =
    std::function<void(TLXORTFEnginePaint* sender, int32_t PageNo, std::string& text)>;

// How an edit box limits and sizes its text.
enum class TLXOEditBoxMode : uint8_t {
    lxoemLimitTextWidth = 0,
    lxoemLimitTextHeight = 1,
    lxoemAutoSizeWidth = 2,
    lxoemAutoSizeHeight = 3,
};
using TLXOEditBoxModes = platform::TSet<TLXOEditBoxMode, 8>;

// The text written with every page-start marker of a recorded page (the
// document title); empty at start. User-interface thread only.
std::string& PageMarkerText();

}  // namespace richtext
