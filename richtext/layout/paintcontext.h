// The working state of one page paint, shared by the routines that paint a
// page's lines, runs, decorations, borders and objects, and the set of paint
// modes that tells screen, printer and samples apart.
#pragma once

#include <array>
#include <cstdint>

#include "platform/system/graphtypes.h"
#include "platform/system/set.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pageline.h"
#include "richtext/model/document.h"

namespace platform {
class TCanvas;
}

namespace richtext {

class TLXORTFDataCollection;
class TLXORTFDataCursor;
class TLXOCharAttrStack;
class TLXOTextObj;
class TLXOVirtPage;
class TParagraph;

// Paint modes, members in bit order.
enum class TLXOPaintMode : uint8_t {
    lxopPaintHGrid = 0,
    lxopPaintVGrid = 1,
    lxopNoImages = 2,
    lxopNoTextAtAll = 3,
    lxopNoParShading = 4,
    lxopNoParLines = 5,
    lxopAllFontsAreBlack = 6,
    lxopUsePrintPageNumberFromEnviroment = 7,
    lxopWhiteIsTransparent = 8,
    lxopGrayHeaderFooter = 9,
    lxopGrayAll = 10,
    lxopNoHeaderFooter = 11,
    lxopNoWatermarks = 12,
    lxopShowSelection = 13,
    lxopShowGridlines = 14,
    lxopShowTableRowIndicator = 15,
    lxopShowHotStyles = 16,
    lxopTextAsBlocks = 17,
    lxopShowMargins = 18,
    lxopPrintPageFrame = 19,
    lxopShowSpecialTextAreas = 20,
    lxopNoPageBackground = 21,
    lxopNoPageScaling = 22,
    lxopShowFocusOptional = 23,
    lxopShowSymbolsOptional = 24,
    lxopOutputToPrinter = 25,
    lxopInPaintDesktop = 26,
    lxopInPaintForwPDF = 27,
    lxopInUseSaveDC = 28,
    lxopPaintAllParBackground = 29,
    lxopPaintAllCellBackground = 30,
    lxopMetafilesAsBitmaps = 31,
};
// 32 bits; stored as ToMask() where an integer is wanted.
using TLXOPaintModes = platform::TSet<TLXOPaintMode, 32>;

// Page-entry flags handed to a page paint (16 bits).
constexpr uint16_t kEntryNoHorzMargins = 0x02;  // shown without left and right margins
constexpr uint16_t kEntryNoVertMargins = 0x04;  // shown without top and bottom margins
constexpr uint16_t kEntryUsedHeight = 0x08;     // only the used height (page-less display)
constexpr uint16_t kEntryFit = 0x10;            // scaled to fit Width by Height

// The parameters of one page paint, in call order.
struct TLXOPaintPageParams {
    int32_t PageNo = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;   // 0: computed
    int32_t Height = 0;  // 0: computed
    platform::TCanvas* Canvas = nullptr;
    TLXOPaintModes PaintModes;
    int32_t XRes = 0;  // 0: computed
    int32_t YRes = 0;
    int32_t BandTop = -1;     // layout units; -1: the whole page
    int32_t BandHeight = -1;  // layout units; -1: the whole page
    uint16_t EntryFlags = 0;
    TLXOVirtPage* VirtPage = nullptr;  // an explicit page, else nil
};

// The most characters one text output takes.
constexpr int32_t kMaxRunLength = 200;

// The characters waiting for one text output, with their advances.
struct TLXOPendingRun {
    std::array<char16_t, kMaxRunLength> Chars{};
    std::array<int32_t, kMaxRunLength> Advances{};
    int32_t Length = 0;
    int32_t FirstPos = 0;   // paragraph position of the run's first character
    int32_t StartX = 0;     // x where the run starts
    int32_t X = 0;          // left edge of the current character
    int32_t BaselineY = 0;  // baseline of the line
    int64_t PrevWord = -1;  // masked attribute word of the run; -1 forces a new run
    // The characters after conversion for output.
    std::array<char16_t, kMaxRunLength> Output{};
};

// An underline waiting to be drawn; Kind 0 = none.
struct TLXOPendingUnderline {
    int32_t Kind = 0;
    platform::TColor Color = 0;
    int32_t StartX = 0;
    int32_t EndX = 0;
    int32_t Y = 0;  // the baseline
};

// A strike-out (Kind 1 single, 2 double) or a spelling mark (Kind 1
// misspelled, 2 the second mark) waiting to be drawn; Kind 0 = none.
struct TLXOPendingStrikeOut {
    int32_t Kind = 0;
    int32_t StartX = 0;
    int32_t EndX = 0;
    int32_t Y = 0;
};
using TLXOPendingSpellMark = TLXOPendingStrikeOut;

// The working state of one page paint: made by the page paint for one call,
// read and written by the routines that paint its lines, runs and objects;
// nothing in it survives the call.
//
// Ownership: made and freed by PaintPage; it owns nothing: every pointer is
// a reference into the engine, the document or the page.
// Threading: lives inside one page paint on the user-interface thread, which
// holds the measuring lock for the whole paint.
// Failures: raises nothing.
struct TLXOPagePaintContext {
    // --- Call ---
    TLXORTFEnginePaint* Engine = nullptr;
    TLXOPaintPageParams Params;
    TLXOPaintModes PaintModes;
    // The target canvas; it is its own device context.
    platform::TCanvas* Canvas = nullptr;
    TLXORTFDataCollection* Document = nullptr;
    TLXORTFDataCursor* Cursor = nullptr;
    TLXOVirtPage* Page = nullptr;

    // --- Scale ---
    int32_t XRes = 0;  // target dots per inch
    int32_t YRes = 0;
    float Zoom = 1.0f;
    int32_t MarginShiftX = 0;  // target pixels that hide margins
    int32_t MarginShiftY = 0;
    // One screen pixel in layout units (at least 1).
    int32_t PixelUnit = 1;

    // --- Decisions made once per page ---
    TLXOTextObj* SelectedObject = nullptr;
    // The rectangle of the object painted last (layout units).
    platform::TRect ObjectRect;
    TLXOPagePropertyKinds SpellMarkKinds;
    bool Gray = false;
    bool BodyPage = false;
    bool InPlacedBlock = false;
    // The cell painting hook has taken over the table backgrounds.
    bool CellHookTookOver = false;

    // --- Current line ---
    TLXOPageLine Line;
    int32_t LineXOffset = 0;  // added by the painting of placed blocks
    int32_t LineYOffset = 0;

    // --- Line event values (reset before every line event) ---
    platform::TColor ParColorOverride = platform::clNone;
    platform::TColor TextColorOverride = platform::clNone;
    TLXOTextObj* AnyObject = nullptr;
    bool IgnoreOutput = false;

    // --- Line state of line painting, the run loop and line objects ---
    TLXOPendingRun Run;
    TLXOPendingUnderline Underline;
    TLXOPendingStrikeOut StrikeOut;
    TLXOPendingSpellMark SpellMark;
    // The paint record of the current character.
    TLXOPaintExtraParams Extra;
    // The selection of the current paragraph: [SelStart, SelEnd), SelEnd may
    // be INT32_MAX (to the paragraph's end).
    int32_t SelStart = 0;
    int32_t SelEnd = 0;
    bool NothingSelected = true;
    bool WholeParHighlighted = false;
    // The hot range of the current paragraph.
    int32_t HotStart = 0;
    int32_t HotEnd = 0;
    bool NoHotRange = true;
    platform::TColor ParBackColor = 0xFFFFFF;
    platform::TRect ParBackRect;

    // The paragraph and positions of the current line.
    TParagraph* Par = nullptr;
    int32_t FirstPos = 0;
    int32_t LastPos = -1;
    bool RightToLeft = false;
    // Selections are shown by inverting pixels (right-to-left documents).
    bool InversionMode = false;
    // The current run is drawn in selection colours.
    bool ColorSelection = false;
    // Spelling marks are shown for the current line.
    bool ShowSpellMarks = false;
    int32_t BaselineY = 0;
    int32_t TextX = 0;      // x of the current character
    int32_t LineRight = 0;  // X + Width of the line
    // The colour text is drawn in unless a character says otherwise.
    platform::TColor TextColor = 0;
    // The PDF artifact marker is open.
    bool ArtifactOpen = false;
    // The position the run loop is at.
    int32_t CurrentPos = 0;
    // The attribute stack of the current line (owned by line painting).
    TLXOCharAttrStack* AttrStack = nullptr;

    bool Has(TLXOPaintMode mode) const { return PaintModes.Contains(mode); }
    // Clears the values a line event may set.
    void ResetLineEventValues() {
        ParColorOverride = platform::clNone;
        TextColorOverride = platform::clNone;
        AnyObject = nullptr;
        IgnoreOutput = false;
    }
};

}  // namespace richtext
