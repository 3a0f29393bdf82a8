// The painting engine: the one concrete view engine. It measures paragraphs
// character by character at its layout resolution through the document's
// font cache, and prepares a canvas for painting one character position.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/system/graphtypes.h"
#include "richtext/layout/engine.h"
#include "richtext/layout/fieldtext.h"
#include "richtext/layout/fontcache.h"
#include "richtext/layout/pagepaint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/specialtext.h"

namespace platform {
class TBitmap;
class TCanvas;
}  // namespace platform

namespace richtext {

class TLXOCharAttrStack;
class TLXOVirtPage;
class TLXOVirtPageImage;
class TLXOVirtPagePaintParam;
class TLXOMeasurePageParam;
struct TLXOPageHoverRects;
class TLXORTFSectionProps;
class TCharacterAttr;
class TLXOTextStyle;
struct TLXOPagePaintContext;

// What GetSelectionAttrSummary answers for the font dialog: the style bits
// the whole selection shares (0 when they differ) and one flag per value
// that differs within the selection or cannot be read.
struct TLXOSelectionAttrSummary {
    uint16_t StyleBits = 0;
    bool FontMixed = false;
    bool FontSizeMixed = false;
    bool TextColorMixed = false;
    bool BackColorMixed = false;
    bool AlignmentMixed = false;
    bool IndentFirstMixed = false;
    bool IndentLeftMixed = false;
    bool IndentRightMixed = false;
    bool SpaceBeforeMixed = false;
    bool SpaceAfterMixed = false;
    bool SpaceBetweenMixed = false;
    bool FGColorMixed = false;
    bool ShadingValueMixed = false;
    bool ParIDMixed = false;
    bool BorderFlagsMixed = false;
    bool TabsMixed = false;
    // The selection spans paragraphs and involves table cells.
    bool SpansCells = false;
};

// The paint record of one character position, filled by SelectCharFont.
struct TLXOPaintExtraParams {
    TCharacterAttr* HotStyle = nullptr;  // the hot style applied last
    int32_t Underline = 0;               // 0 none, 1 single, 6 double, or the UnderlineMode
    platform::TColor UnderlineColor = 0;
    int32_t StrikeOut = 0;  // 0 none, 1 single, 2 double
    uint8_t UnderlineColorSet = 0;
    uint8_t Subscript = 0;
    int32_t CaseMode = 0;  // 0 none, 1 upper case, 2 small capitals, 3 lower case
    int32_t FontHeight = 0;
    uint8_t Hidden = 0;
    uint8_t Superscript = 0;
    int32_t SpellMark = 0;  // 1 misspelled, 2 the second mark, 0 none
    TLXOTextEffect HotEffect = TLXOTextEffect::lxoeffNone;
    platform::TColor HotEffectColor = 0;
    platform::TColor BackColor = 0;
    uint8_t BackColorSet = 0;
    platform::TColor TextColor = 0;
    int32_t Size = 0;  // hundredths of a point
    uint8_t Effect = 0;
    uint8_t SmallCapsReduced = 0;
    std::string FontName;
};

// What an embedded object's paint is told about the paint, in bit order.
enum class TLXOTextObjectPaintMode : uint8_t {
    lxoPaintObjInEditor = 0,         // a desktop paint
    lxoPaintObjInInactiveLayer = 1,  // the text around is painted grey
    lxoPaintObjDestIsPDF = 2,
    lxoPaintObjMetaAsBitmap = 3,
    lxoInMakeGraphic = 4,
};
using TLXOTextObjectPaintModes = platform::TSet<TLXOTextObjectPaintMode, 8>;
// What the object painter draws of one object, in bit order.
enum class TLXOTextObjectPaintResultItem : uint8_t {
    lxoObjPaintContents = 0,
    lxoObjPaintFrame = 1,
    lxoobjPaintSelection = 2,
    lxoobjSizerRectsAreInactive = 3,
    lxoobjPaintRedCross = 4,
};
using TLXOTextObjectPaintResult = platform::TSet<TLXOTextObjectPaintResultItem, 8>;
class TLXORTFEnginePaint;
// Fired for every object the object painter is about to paint, in layout
// units of the page: the handler may paint itself and change ContinueMode,
// what is still drawn. Base is the object's bottom without the offset of a
// placed block.
using TLXOTextObjectPaintEvent = std::function<void(
    TLXORTFEnginePaint* sender, TLXOTextObj* pobj, platform::TCanvas* toCanvas, int32_t XRes,
    int32_t YRes, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t BASE, TLXOVirtPage* PageRef,
    TLXOTextObjectPaintModes Modes, TLXOPaintExtraParams& CanvasExtraAttr,
    TLXOTextObjectPaintResult& ContinueMode)>;

// How the desktop arranges pages, in enumeration order.
enum class TLXOLayoutMode : uint8_t {
    lxolayNormal = 0,
    lxoWordWrapView = 1,
    lxolayShowManualPageBreaks = 2,
    lxolayPageGap = 3,
    lxolayExtendedPageGap = 4,
    lxolayShrunkenLayout = 5,
    lxolayLayout = 6,
    lxolayFullLayout = 7,
    lxoDualPageView = 8,
    lxoThumbNailView = 9,
};

// How the desktop chooses its zoom: not at all (the Zooming percentage), to
// the window width, to whole pages, the column count to the window, or as
// many pages in a row as fit.
enum class TLXOAutoZoom : uint8_t {
    lxoAutoZoomOff = 0,
    lxoAutoZoomWidth = 1,
    lxoAutoZoomFullPage = 2,
    lxoAutoZoomAdjustColumnCount = 3,
    lxoAutoZoomAsManyAsPossibleInRow = 4,
};

// Paint modes of a page paint (paintcontext.h).
enum class TLXOPaintMode : uint8_t;
using TLXOPaintModes = platform::TSet<TLXOPaintMode, 32>;
struct TLXOBorderInfo;
struct TLXOPageLine;

// When table borders are hidden: never, on the screen, on the printer,
// always.
enum class TLXOHideTableBordersMode : uint8_t {
    lxoDontHide = 0,
    lxoHideOnScreen = 1,
    lxoHideOnPrinter = 2,
    lxoHideAlways = 3,
};

class TLXORTFEnginePaint;
// A hook of the editor called with the engine.
using TLXOEnginePaintHook = std::function<void(TLXORTFEnginePaint* engine)>;
// Asked for the look of special text when the look's UseOnGetAttrColorEvent
// is on: CharStyle is a scratch copy of the look that the handler may change.
using TLXOGetAttributeColorEvent = std::function<void(
    TLXORTFEnginePaint* sender, TCharacterAttr*& charStyle, TParagraph* par, int32_t position)>;

// The painting engine.
//
// Ownership: owns its desktop entries, its own paint buffer, WorkFont and
// the scratch look; the font cache belongs to the document properties and is
// shared by every engine of the document. Canvases, paragraphs and the
// document it remembers are only referred to; freeing the engine gives up
// the environment's shared buffer when it holds it.
// Threading: used on the user-interface thread. Every font realisation and
// metric query runs inside the process-wide measuring lock (EnterMeasureLock
// / LeaveMeasureLock, re-entrant), unless a page paint already holds it
// (PaintDepth > 0); the lock is released on every path, exceptions included.
// Failures: nothing of its own beyond the base engine's; failures of the
// platform while measuring are absorbed; typed input that raises gets a full
// reformat before the error passes on.
class TLXORTFEnginePaint : public TLXORTFEngineBasis {
  public:
    static constexpr int32_t kDefaultLayoutResolution = 600;

    // Layout resolution 600 by 600, the process-wide screen resolution,
    // default font "Arial", default text colour black.
    explicit TLXORTFEnginePaint(platform::TComponent* owner);
    ~TLXORTFEnginePaint() override;
    std::string ClassName() const override { return "TLXORTFEnginePaint"; }

    // Measures the characters from FromPos to ToPos (clamped; 0 and the
    // largest integer measure the whole paragraph) after the base's
    // paddings: each character's height, width and ascent in layout units,
    // the empty-line height and ascent, and the content widths. Failures of
    // the platform are absorbed.
    void MeasureParagraph(TLXORTFDataBlock* block, TParagraph* par, int32_t fromPos,
                          int32_t toPos) override;

    // --- Virtual operations added by the painting engine, in slot order ---
    // Enter and leave the process-wide measuring lock (re-entrant).
    virtual void EnterMeasureLock();
    virtual void LeaveMeasureLock();
    // "Arial" for "MS Sans Serif" (ignoring case), else the name unchanged.
    virtual std::string SubstituteFontName(const std::string& name);

    // --- Field texts (fieldtext.cpp) ---
    // The text a text object shows, whether its size is given, and the
    // object to paint instead of text (in: the caller's; out: nil or the
    // object). Mode 1 while measuring, 8 while painting; width and height
    // in device units, in and out; Page and Canvas nil while measuring;
    // PageNo the painted page's index (1 while measuring). The object
    // looked at is the one at Position. Holds the measuring lock for the
    // whole call.
    virtual void GetTextObjText(uint8_t mode, TParagraph* par, std::u16string& text,
                                bool& sizeGiven, int32_t sectionId, platform::TCanvas* canvas,
                                TLXOTextObj*& obj, int32_t& height, int32_t& width,
                                TLXOVirtPage* page, int32_t value1, int32_t value2, int32_t value3,
                                int32_t value4, int32_t pageNo, int32_t position);
    // Number as text in the page-numbering style of the section (or, for
    // "NumPages" and section 0, of the document), else of the field.
    virtual void GetPageNumberText(int32_t number, TLXOTextObj* obj, std::string& text,
                                   int32_t sectionId, TLXOVirtPage* page);
    // Measures every page-count field of the document as a painted page
    // shows it.
    void KeepPageCountTexts() override;
    // The measuring form the base declares: the field text of Obj at its
    // place in Par while measuring.
    std::u16string GetTextObjText(TLXOTextObj* obj, TParagraph* par, int32_t& width,
                                  int32_t& height) override;
    // The code text of hot style K for the call's object; on a paint
    // canvas its code colour and font.
    void FormatCodeText(int32_t k, std::string& text, TLXOFieldTextCall& call);
    // Prepares the call's canvas font once (the reference canvas through
    // SelectCharFont while measuring) and answers the canvas.
    platform::TCanvas* PrepareFieldCanvas(TLXOFieldTextCall& call);
    TLXOTextObjGetTextExEvent OnTextObjGetTextEx;
    TLXOCalcPageNrEvent OnCalcPageNr;
    TLXOEditFieldGetSizeEvent OnEditFieldGetSize;
    // The page number of the last field text call.
    int32_t CurrentPageNr = 0;
    // The paint modes of the page paint in progress (bit 0x80: page
    // numbers come from the print job); set by page painting.
    uint32_t FieldPaintModes = 0;

    // --- Font requests ---
    // Fills Request from an attribute entry and the running hot-style mask.
    void CharAttrToFontRequest(const TLXOCharAttrEntry& entry, uint16_t hotMask,
                               TLXOFontRequest& request);
    // Realises Request on the canvas font and stores the height set in the
    // request's FontHeight.
    void ApplyFontRequest(TLXOFontRequest& request, platform::TCanvas& canvas);
    // Marks the characters of detected web addresses with bit 30 of their
    // attribute words (and clears it everywhere else).
    void DetectWebLinks(TParagraph* par);

    // --- Paint attributes ---
    // Fills Params for the character C at Position of Par and prepares the
    // canvas font, brush and font colour. Without Stack a stack is made for
    // the position and freed again. UseObject and NoScan: see the hot-style
    // mask; Printing skips looks not used for printouts; MouseOver applies
    // the hot colours and underline.
    void SelectCharFont(TParagraph* par, int32_t position, char16_t c, bool useObject, bool noScan,
                        TLXOCharAttrStack* stack, TLXOPaintExtraParams& params, bool printing,
                        bool mouseOver, platform::TCanvas& canvas);
    // The look to apply for Style: Style itself, or, with its
    // UseOnGetAttrColorEvent on and OnGetAttributeColor set, what the handler
    // answers for a scratch copy.
    TCharacterAttr* ResolveHotStyle(TCharacterAttr* style, bool printing, int32_t position,
                                    TParagraph* par);

    // --- Resolutions ---
    // The engine's layout resolution, else (when 0) the document's.
    int32_t GetLayoutResX();
    int32_t GetLayoutResY();
    int32_t LayoutResX = kDefaultLayoutResolution;
    int32_t LayoutResY = kDefaultLayoutResolution;
    int32_t ScreenRes;
    // Set while a preview measures at resolutions of its own: measuring
    // then keeps LayoutResX and LayoutResY.
    bool FixedResolution = false;

    // --- Font scale ---
    // The document's font scaling percentage (100 without a document).
    int32_t GetResizing();
    // 0 means 100. Without a document the engine's value is set; otherwise,
    // when it differs, the document's value is set, every paragraph is
    // marked for measuring, the document's font cache is cleared and the
    // document is reformatted.
    void SetResizing(int32_t percent);

    // --- Measuring state ---
    // Nesting of page paints that hold the measuring lock.
    int32_t PaintDepth = 0;
    // Set while a paragraph of a header or footer is measured again during
    // a page paint: its fields measure with the texts of the page entry
    // FieldPageIndex (a page number as it is painted there).
    bool MeasuringForPaint = false;
    int32_t FieldPageIndex = 0;
    // Merge fields show their names (the editor's property).
    bool ShowMergeFieldNames = false;
    // Hot styles whose text is hidden (refreshed by every measuring).
    uint16_t HiddenStyleMask = 0;
    // The font scaling percentage / 100 (refreshed by every measuring).
    long double FontScale = 1.0L;
    // The engine's current request; for fonts outside the default character
    // set it holds the line height and ascent. Its widths stay 0.
    TLXOFontCacheObject WorkFont;
    // The attribute entry last loaded while measuring; -1: none.
    int32_t CurAttrIndex = -1;
    TLXOCharAttrEntry CurAttr;
    // Realised when a request names no usable font and the document has no
    // default font name.
    std::string DefaultFontName = "Arial";
    platform::TColor DefaultTextColor = 0;
    TLXOGetAttributeColorEvent OnGetAttributeColor;

    // --- Desktop and paint values ---
    // The colour selections are filled with.
    platform::TColor GetSelectionColor() const { return SelectionColor; }
    // The selection text colour: not 0, selected text is drawn in it over
    // the selection colour; 0, selected characters keep their own colour.
    platform::TColor GetSelectionMode() const { return SelectionMode; }
    // The number or bullet text of Par and the holder of its numbering
    // definition (nil without one); empty when the paragraph shows none.
    void GetNumberText(TParagraph* par, TLXOTextStyle*& numberPar, std::u16string& text);
    TLXOLayoutMode LayoutMode = TLXOLayoutMode::lxolayFullLayout;
    platform::TColor PaperColor = 0xFFFFFF;
    platform::TColor SelectionColor = 0xF2BFB7;
    platform::TColor SelectionMode = 0;
    // The strength (percent) of the selection colour on highlighted cells
    // and stale whole-paragraph selections.
    int32_t TintPercentage = 60;
    platform::TColor GridLineColor = platform::clBtnFace;

    // --- Borders (borders.cpp) ---
    // The sides of one box line: Borders' enabled sides, less those another
    // box draws (a shared cell edge, the next paragraph of the same box, a
    // box continued on the next page) and hidden table borders; grid lines
    // where a table cell's side is not drawn and the modes show them. Cell
    // mode (Par nil) paints the cell box of Line; with Par the line LineNo
    // of that paragraph; with neither the box as given. Grey draws the
    // automatic colour grey.
    void PaintParagraphBorders(platform::TCanvas& canvas, TParagraph* par, bool cellMode,
                               TLXOVirtPage* page, bool grey, TLXOPaintModes modes,
                               const TLXOPageLine& line, TLXOBorderInfo& borders, int32_t lineNo);
    TLXOHideTableBordersMode HideTableBorders = TLXOHideTableBordersMode::lxoDontHide;
    // The height of the visible part of the page in layout units, stored by
    // the desktop paint for the border painter; 0 when unknown.
    int32_t BorderPageHeight = 0;
    // The section of the caret; its section markers are drawn red.
    int32_t CurrentSectionID = 0;
    // Set whenever selection colours were painted; the desktop paint
    // clears it.
    bool SelectionPainted = false;

    // --- Line painting (paintlines.cpp, textruns.cpp) ---
    // The routines below work on the context of the page paint in progress
    // (PaintContext, set by the page paint for the time of the call; they
    // do nothing without one) and draw on its canvas in layout units.
    TLXOPagePaintContext* PaintContext = nullptr;
    // Fired before a paragraph marked for it (state bit 33) is painted:
    // (the editor, the engine, the paragraph, its block).
    TLXOInitializeParEvent OnPrepareParForPaint;
    // Fills Rect with the canvas's current brush.
    void FillContextRect(const platform::TRect& rect);
    // Sets the canvas font colour; with lxopAllFontsAreBlack every colour
    // but white becomes black.
    void SetContextTextColor(platform::TColor color);
    // Paints the context's current line, which is record LineIndex of Page
    // (XOffset and YOffset: the origin of a placed block the record was
    // moved to, else 0). An exception inside the line skips the rest of it;
    // the brush and the default text colour are restored on every path.
    void PaintParagraphLines(TLXOVirtPage* page, int32_t lineIndex, int32_t xOffset,
                             int32_t yOffset);
    // The character loop of the current line (positions FirstPos..LastPos
    // of the context), followed by the line-end hyphen and the pending
    // underline and strike-out.
    void PaintLineText();
    // Outputs the pending run with its advances (one text output) and
    // empties it. First and Last: the line's first and last positions, or
    // -1.
    void FlushTextRun(TParagraph* par, int32_t first, int32_t last);
    // Draw and clear the pending decoration.
    void FlushUnderline();
    void FlushStrikeOut();
    void FlushSpellMark(platform::TColor color);
    // At the line's end, moves the pending underline's end back over
    // trailing spaces and control characters.
    void TrimUnderlineEnd();
    // The width of a 16-bit text in the canvas's current font.
    int32_t MeasureWideText(platform::TCanvas& canvas, const std::u16string& text);

    // --- Page painting (pagepaint.cpp, desktoppages.cpp, placedpaint.cpp) ---
    // Paints desktop entry PageNo (or the explicit VirtPage) onto Canvas at
    // (X, Y), Width by Height pixels (0: from the entry), at XRes by YRes
    // dots per inch (0: from the canvas's mapping), the lines touching the
    // band BandTop..BandTop + BandHeight (-1: all). Holds the measuring
    // lock; the canvas's state is restored on every path. A page number
    // outside the entries paints nothing.
    void PaintPage(int32_t PageNo, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                   platform::TCanvas* Canvas, TLXOPaintModes PaintModes, int32_t XRes, int32_t YRes,
                   int32_t BandTop, int32_t BandHeight, uint16_t EntryFlags,
                   TLXOVirtPage* VirtPage);
    // The marker of a report band line (the context's current line) in
    // place of its text.
    void PaintReportBandMarker(TLXOVirtPage* page);
    // The frame of the context's current line when it is a cell box.
    void PaintLineBorders(TLXOVirtPage* page);
    // For PDF targets with structure tagging: opens the table, row and cell
    // elements enclosing Cell that this page paint has not opened yet.
    void WriteTableTags(TParagraph* cell);
    // Paints the header and footer blocks placed on Page behind the body
    // (BeforeBody) or in front of it.
    void PaintPlacedBlocks(TLXOVirtPage* page, bool BeforeBody);

    // Rebuilds the desktop entries from the displayed block's pages;
    // answers their number.
    int32_t CollectPages();
    int32_t GetPageCount() const { return static_cast<int32_t>(DesktopPages.size()); }
    // False outside the entries; else Entry is a copy of entry I and Page
    // the displayed block's page it shows (nil when none).
    bool GetPageInfo(int32_t i, TLXODesktopPage& entry, TLXOVirtPage*& page);
    std::vector<TLXODesktopPage> DesktopPages;

    // The current zoom factor (1.0 at creation); every mapping uses it.
    long double ZoomFactor = 1.0L;
    // Distance of the first page from the desktop's left edge (twips).
    int32_t XOffset = 72;
    // The window's client size in pixels (set by the editor).
    int32_t ClientWidth = 0;
    int32_t ClientHeight = 0;
    TLXOEditBoxModes EditBoxModes;
    // Grid spacings (centimetres).
    double HorzGridSpacing = 0.5;
    double VertGridSpacing = 0.5;
    // Layout units per screen pixel of the page paint in progress (1.0
    // outside one).
    double PrintScale = 1.0;
    // Structure tagging of PDF targets: 0 off.
    int32_t TaggingLevel = 0;
    TLXOOnPaintWatermarkEvent OnPaintWatermark;
    TLXOOnPaintExternPageEvent OnPaintExternPage;
    TLXOOnGetPageGapText OnGetPageGapText;
    // Per-line paint events (TLXOVirtPagePaintEvent) before and after the
    // lines of a page and of its header and footer blocks.
    std::function<void(platform::TComponent* sender, TLXORTFEngineBasis* engine,
                       TLXOVirtPagePaintParam* param, bool EndOfPageRun)>
        OnCustomLinePaintBefore;
    std::function<void(platform::TComponent* sender, TLXORTFEngineBasis* engine,
                       TLXOVirtPagePaintParam* param, bool EndOfPageRun)>
        OnCustomLinePaintAfter;
    TLXOInternPaintParEvent OnInternPaintPar;
    TLXOInternBeforePaintLayerEvent BeforePaintLayer;
    // What CollectPages sums for arranging: the page heights (pixels), the
    // used heights below the top margins and the widest used width (page
    // units).
    int32_t PageHeightSum() const { return FPageHeightSum; }
    int32_t UsedHeightSum() const { return FUsedHeightSum; }
    int32_t WidestUsed() const { return FWidestUsed; }

  private:
    bool FCollectingPages = false;
    int32_t FPageHeightSum = 0;
    int32_t FUsedHeightSum = 0;
    int32_t FWidestUsed = 0;
    // The table, row and cell elements the page paint in progress opened.
    std::vector<const TParagraph*> FTaggedElements;

  public:
    // --- Page objects and resize handles (pageobjects.cpp) ---
    // Paints the objects of one layer of Page (behind the text or in front
    // of it) in the context of the page paint in progress; XOffset and
    // YOffset are the origin of the placed block whose page this is (0 for
    // the body page).
    void PaintPageObjects(int32_t xOffset, int32_t yOffset, TLXOVirtPage* page, bool behindText);
    // Inverts the square of resize handle Handle (1 top-left, clockwise to 8
    // left-middle) at (X, Y), and unless Inactive records it in the handle
    // table for the page entry of the paint in progress.
    void InvertSizerHandle(platform::TCanvas& canvas, int32_t x, int32_t y, int32_t handle,
                           bool inactive);
    // The side of a resize handle: 9 screen pixels in layout units at the
    // zoom of the paint in progress.
    int32_t SizerHandleSize() const;
    // The resize handles last drawn (index 1..8 used; layout units of the
    // page) and the page entry they belong to (-1: none).
    std::array<platform::TRect, 9> SizerRects{};
    int32_t SizerPageEntry = -1;
    // The objects painted by desktop paints, with their window positions;
    // the desktop paint empties the list before it paints.
    std::vector<TLXOVirtPageImage> PaintedObjects;
    TLXOTextObjectPaintEvent OnTextObjectPaint;

    // --- Objects and fields in text lines (lineobjects.cpp) ---
    // The object branch of the character loop for the object character at
    // Position of the context's line, whose left edge is the context's
    // current x: a field text through the run buffer, a tag or merge-field
    // box, a horizontal line, or an inline picture placed on the page for
    // the object layer. The next character selects its font again.
    void PaintLineObject(int32_t position);
    // Moves the pending underline (trimmed at the line's end), spelling
    // mark and strike-out of the context on to Right, the right edge of
    // the character at Position.
    void EndDecorationsAt(int32_t position, int32_t right);
    // Tag names longer than this are cut and end in an ellipsis; 0: never.
    int32_t TagLengthLimit = 0;

    // --- Desktop arrangement and document notifications (arrange.cpp, desktoppages.cpp) ---
    // Notification codes the engine reacts to or sends to its editor.
    static constexpr int32_t kNotifyCollectPages = 1002;
    static constexpr int32_t kNotifyArrangePages = 1003;
    static constexpr int32_t kNotifyShowBody = 1009;
    static constexpr int32_t kNotifyBufferInvalid = 1020;
    static constexpr int32_t kNotifyArranged = 1023;
    static constexpr int32_t kNotifyScrolled = 1026;
    static constexpr int32_t kNotifyScrollRange = 1027;
    static constexpr int32_t kNotifyReformat = 1029;
    // The page gap of lxolayPageGap and lxolayExtendedPageGap, and the
    // largest thumbnail (twips).
    static constexpr int32_t kPageGap = 200;
    static constexpr int32_t kThumbnailWidth = 1440;
    static constexpr int32_t kThumbnailHeight = 2000;

    // The editor's hooks beside the paint and scroll hooks, each called
    // with the engine: a change of the zoom factor, and every document
    // notification and editor notification (the handler may change the
    // code).
    std::function<void(TLXORTFEnginePaint* engine)> OnChangeZooming;
    std::function<void(TLXORTFEnginePaint* engine, int32_t& code, platform::TObject* obj)>
        OnDataNotification;
    // Asked after the engine set the size of a page for notification 1018.
    std::function<void(TLXORTFEnginePaint* engine, TLXOMeasurePageParam* param)> OnMeasureTextPage;

    // Places the entries by the layout mode and the zoom (which it may
    // change, calling OnChangeZooming); answers the desktop height. Nothing
    // while it runs already or without a displayed block (answers the
    // desktop height as it is). Sends 1023 and 1027 to the editor.
    int32_t ArrangePages();
    // Empties the entries, then releases the document as the base does.
    void ReleaseRTFData() override;
    // Forgets the painted objects and the measuring font, lays out as the
    // base does, then sends 1002 and 1003 to every engine of the document.
    void ReformatAll(bool ReMeasure, bool ReCheckSpelling) override;
    // The base's reaction, 1029 reformats, the editor's hook (which may
    // change the code), then the engine's own reaction to the code.
    void Notify(int32_t code, platform::TObject* obj) override;
    // Calls OnDataNotification (when set) with the engine, Code (which the
    // handler may change in its copy) and Obj.
    void SendEditorNotification(int32_t code, platform::TObject* obj);
    // Sets a page of the displayed block to the window's width without
    // margins for edit boxes limited to their width (notification 1018),
    // then calls OnMeasureTextPage.
    void MeasureTextPage(TLXOMeasurePageParam* param);

    // The arrangement settings (the editor publishes them; the zoom
    // percent is GetZooming).
    TLXOAutoZoom AutoZoom = TLXOAutoZoom::lxoAutoZoomOff;
    // Pages per row in lxolayFullLayout; at least 1 after arranging.
    int32_t PageColumns = 1;
    // Distances of the first page from the top (twips): YOffsetNormal in
    // lxolayNormal and lxoWordWrapView, else YOffset; gaps between the
    // pages of a row and between rows.
    int32_t YOffset = 72;
    int32_t YOffsetNormal = 0;
    int32_t XBetween = 72;
    int32_t YBetween = 72;
    // The extent of the arranged entries plus the offsets (pixels).
    int32_t DesktopWidth = 0;
    int32_t DesktopHeight = 0;
    // The index of the current page entry.
    int32_t CurrentPage = 0;
    // Page-flip view: one page at a time, turned by the current page. The
    // engine lays out and paints the same way either way; the flag is the
    // editor's to read (nothing in the engine switches it on).
    bool PageFlip = false;
    // Set by the editor: the dual page view starts with the first page in
    // the left column (else in the right).
    bool DualPageFirstLeft = false;
    // Set by the editor while it measures its text for an automatic width.
    bool AutoSizeMeasuring = false;

  private:
    bool FArrangingPages = false;

  public:
    // --- Screen painting cycle, scrolling and zoom (desktoppaint.cpp, scrolling.cpp) ---
    // The editor's hooks, each called with the engine: before a paint run
    // (with the buffer bitmap), after it, after the desktop buffer was
    // repainted and before it is copied to the window, and after a scroll
    // position changed (Cancel set restores the old position).
    std::function<void(TLXORTFEnginePaint* engine, platform::TBitmap* buffer)> OnBeforeEnginePaint;
    TLXOEnginePaintHook OnAfterEnginePaint;
    TLXOEnginePaintHook OnAfterBufferPaint;
    std::function<void(TLXORTFEnginePaint* engine, bool& cancel, bool horizontal)>
        OnUpdateScrollBars;
    // Flags of PaintDesktop: repaint the whole buffer, paint straight onto
    // the canvas without a buffer, leave the background transparent, the
    // control has the focus.
    static constexpr int32_t kPaintForce = 1;
    static constexpr int32_t kPaintDirect = 2;
    static constexpr int32_t kPaintTransparent = 4;
    static constexpr int32_t kPaintFocused = 8;
    // A colour value that stands for no colour (no desktop gradient).
    static constexpr platform::TColor kNoColor = 0x1FFFFFFF;

    // Paints the desktop part the window shows, W by H pixels from the
    // scroll position, onto Canvas: through the shared buffer of the
    // environment, the engine's own buffer (thumbnails, lxoUseOwnDoubleBuffer)
    // or, with kPaintDirect, straight onto the canvas. A buffer that holds
    // the window's area is copied without painting a page. Nothing while
    // the editor suspended painting or the document is being updated; only
    // the background without a usable window size, zoom or resolution.
    // EndPaint, the drag line and the in-paint flag are handled on every
    // path, exceptions included.
    void PaintDesktop(platform::TCanvas* canvas, int32_t W, int32_t H, int32_t flags);
    // Paints the desktop again on the canvas of the last desktop paint with
    // its size and flags, forcing a full repaint; nothing without one.
    void RepaintDesktop();
    // Paint runs nest: the before-paint hook is called (with the buffer)
    // when the first run begins, the after-paint hook when the last ends.
    void BeginPaint(platform::TBitmap* bitmap);
    void EndPaint();
    // Sends 1000 to every engine of the document (each repaints its
    // desktop); nothing while a repaint runs.
    void Repaint() override;
    // With a canvas as the base does; without one, with
    // lxoUseOwnDoubleBuffer and an own buffer, the placed objects paint into
    // that buffer and the desktop is repainted when one painted.
    bool PaintPlacedObjects(platform::TCanvas* canvas, int32_t dx, int32_t dy) override;
    // Paints one line of text in Style into Rect of Canvas at XRes by YRes
    // dots per inch (Text, when not empty, instead of the style's own) and
    // answers the height the line needs; with an empty rectangle only the
    // height is answered. 0 without a style.
    int32_t PaintStylePreview(TLXOTextStyle* style, platform::TCanvas* canvas,
                              const platform::TRect& rect, int32_t XRes, int32_t YRes,
                              const std::u16string& text);
    // Frees the desktop entries.
    void ClearDesktopPages();

    // Desktop colours: around the pages in the page layouts (a gradient to
    // ColorDesktopTo unless that is kNoColor).
    platform::TColor ColorDesktop = platform::clBtnShadow;
    platform::TColor ColorDesktopTo = kNoColor;
    bool DeskGradientHorizontal = false;
    // Set by the editor: while the display is frozen, paints show the last
    // buffer; while painting is suspended, paints do nothing.
    bool DisplayFrozen = false;
    bool PaintSuspended = false;

    // --- Current page ---
    // The entry that intersects the window: the remembered current page when
    // visible, else the first visible one; -1 when none.
    int32_t GetCurrentPage();
    // Makes entry I (limited to the entries) current and scrolls to it
    // without clamping or the scroll hook, then repaints.
    void GoToPage(int32_t i);
    // Top of entry I (past the end: the last), 0 without entries.
    int32_t GetPageTop(int32_t i) const;
    // Right - Left of entry I, 0 outside the entries.
    int32_t GetPageWidthPx(int32_t i) const;

    // --- Scrolling (desktop pixels) ---
    // Scroll position: the desktop point shown at the window's top-left
    // pixel.
    int32_t HorzScrollPos() const { return FHorzScrollPos; }
    int32_t VertScrollPos() const { return FVertScrollPos; }
    // Limited to the desktop (0 without horizontal scrolling or in an edit
    // box limited to its width); a change calls the scroll hook (a cancel
    // restores the old position) and sends 1026 and 1027 to the editor.
    void SetHorzScrollPos(int32_t x);
    // Every call invalidates the desktop buffer. Cut to the desktop unless
    // lxoInfiniteTextArea (the clamped flag tells); 0 without vertical
    // scrolling; a change as SetHorzScrollPos.
    void SetVertScrollPos(int32_t y);
    // Set when the last vertical scroll request was cut to the valid range.
    bool VertScrollClamped() const { return FVertScrollClamped; }
    // The vertical position at zoom 1 (the editor keeps it across zooms).
    int32_t GetVertScrollUnzoomed() const;
    void SetVertScrollUnzoomed(int32_t y);

    // --- Zoom ---
    // The zoom in percent, at least 1 (100 at creation). The editor
    // arranges the pages after setting it; ZoomFactor is what arranging made
    // of it.
    int32_t GetZooming() const { return FZooming; }
    void SetZooming(int32_t percent);

    // --- Drag line of table resizing ---
    // Kind 0 hides, 1 hides without repainting, 2 a horizontal line at
    // y = Position, 3 a vertical one at x = Position. A line shown anew is
    // due 100 ms later; the desktop is painted again except for kind 1.
    void SetDragLine(int32_t kind, int32_t position);
    // Whether the line moved from where it was shown first and is due.
    bool DragLineDue();
    // Milliseconds for the drag line's due time; a steady clock unless a
    // test sets one.
    std::function<uint32_t()> TickClock;
    int32_t DragLineKind() const { return FDragLineKind; }
    int32_t DragLinePos() const { return FDragLinePos; }

    // --- Page highlights (entries; -1 none) ---
    // The selected page is framed in blue, the hot page in red; a change
    // repaints.
    void SetSelectedPage(int32_t i);
    void SetHotPage(int32_t i);
    int32_t SelectedPage() const { return FSelectedPage; }
    int32_t HotPage() const { return FHotPage; }

    // --- Keyboard ---
    // The ANSI code page of the keyboard's language (here the system's,
    // 1252); a change stores it with its character set. Answers the code
    // page.
    int32_t UpdateKeyboardCodePage();
    int32_t KeyboardCodePage() const { return FKeyboardCodePage; }
    int32_t KeyboardCharset() const { return FKeyboardCharset; }

    // --- Remembered from the last desktop paint ---
    // The desktop point at the buffer's top-left pixel.
    platform::TPoint DesktopBufferOrigin() const { return FBufferOrigin; }
    bool InDesktopPaint() const { return FInDesktopPaint; }
    int32_t PaintNesting() const { return FPaintNesting; }
    // Scroll hints for the editor (entries; -1 none): the first page whose
    // bottom passes half the window height, the first whose bottom passes a
    // tenth of it, the last whose top lies in the top eighth.
    int32_t HintHalfPage() const { return FHintHalf; }
    int32_t HintTenthPage() const { return FHintTenth; }
    int32_t HintEighthPage() const { return FHintEighth; }
    // The engine's own buffer (nil until a paint needs it).
    platform::TBitmap* OwnBuffer() const { return FOwnBitmap.get(); }

  private:
    // Step 8 of the desktop paint: the desktop or paper background.
    void FillDesktopBackground(platform::TCanvas& canvas, const platform::TRect& rect);
    // Paints the entries that meet the buffered area onto Target.
    void PaintDesktopPages(platform::TCanvas& target, int32_t x0, int32_t y0, int32_t bufferW,
                           int32_t bufferH, int32_t W, int32_t flags);
    // The frame, shadow, highlights and number of one painted entry.
    void PaintPageFrame(platform::TCanvas& canvas, int32_t index, platform::TRect r, int32_t W);
    void DrawDragLine(platform::TCanvas& canvas, int32_t W, int32_t H);
    void ChangeScrollPos(int32_t& pos, int32_t value, bool horizontal);

    int32_t FHorzScrollPos = 0;
    int32_t FVertScrollPos = 0;
    bool FVertScrollClamped = false;
    int32_t FZooming = 100;
    platform::TPoint FBufferOrigin;
    platform::TCanvas* FLastCanvas = nullptr;
    int32_t FLastWidth = 0;
    int32_t FLastHeight = 0;
    int32_t FLastFlags = 0;
    int32_t FPaintNesting = 0;
    bool FInDesktopPaint = false;
    int32_t FDragLineKind = 0;
    int32_t FDragLinePos = 0;
    int32_t FDragLinePending = 0;
    uint32_t FDragLineDue = 0;
    bool FDragLineDueSet = false;
    int32_t FHintHalf = -1;
    int32_t FHintTenth = -1;
    int32_t FHintEighth = -1;
    int32_t FSelectedPage = -1;
    int32_t FHotPage = -1;
    int32_t FKeyboardCodePage = 0;
    int32_t FKeyboardCharset = 1;
    std::unique_ptr<platform::TBitmap> FOwnBitmap;

  public:
    // --- Coordinate mapping and hit testing (hittest.cpp, mapping.cpp) ---
    // Window points are pixels of the editor's client area; desktop points
    // add the scroll position; entry points are twips inside an entry's
    // shown rectangle; page points are device units of the page's own
    // resolution. An entry is a desktop entry index, -1 for none.

    // Bits of the hit flags HitTest answers beside the resize-handle and
    // table-border codes.
    static constexpr uint16_t kHitLeftOfText = 0x200;
    static constexpr uint16_t kHitRightOfText = 0x400;
    static constexpr uint16_t kHitInText = 0x1000;
    static constexpr uint16_t kHitSpecialLine = 0x2000;
    // HitTest's flags: no hidden-margin correction, always look into
    // placed blocks (headers, footers), try the placed embedded objects
    // first.
    static constexpr int32_t kHitNoMarginCorrection = 1;
    static constexpr int32_t kHitPlacedBlocks = 2;
    static constexpr int32_t kHitPlacedObjects = 4;
    // PositionToWindow's flags: the bottom of the line, relative to the
    // window.
    static constexpr int32_t kPosLineBottom = 1;
    static constexpr int32_t kPosWindowRelative = 2;

    // The entry under a window point; X and Y come back as twips inside the
    // entry's shown rectangle. Nearest: a point between or beside pages
    // takes the nearest entry. AnyX (forced in layout modes 0 to 2): only Y
    // selects. Sets AboveFirstPage.
    int32_t WindowToPage(int32_t& x, int32_t& y, bool nearest, bool anyX);
    // As WindowToPage (not nearest), with the area of the page the point
    // lies in: 1 above the top margin, 2 below the bottom margin, 3 left of
    // the left margin, 4 right of the right margin, 5 below the laid-out
    // content, 6 the text area, 0 outside every page. Answers -1 when the
    // displayed block does not belong to the document.
    int32_t WindowToPageArea(int32_t x, int32_t y, int32_t& area, bool anyX);
    // The page of the displayed block under a window point (hidden margins
    // counted in); X and Y come back in the page's device units. Nearest
    // allows a point up to the vertical page gap above a page, any x.
    TLXOVirtPage* WindowToVirtPage(int32_t& x, int32_t& y, bool nearest, int32_t& pageNo,
                                   int32_t& entry);
    // The paragraph and position of the line under a window point; false
    // when no line lies there.
    bool PointToTextPos(int32_t x, int32_t y, TParagraph*& par, int32_t& pos, bool nearest);
    // Hit test of a point of Entry: device units of its page, or twips of
    // the entry with InTwips (screen pixels for Entry -1 with
    // kHitPlacedObjects). Answers the block, paragraph and position under
    // the point (true when one was found), the hit flags, the text object
    // (a picture, a handle's object), the resize handle (1..8) and the hover
    // rectangle. Remembers the table-border hit, PastLineEnd and
    // BelowAllLines.
    bool HitTest(int32_t entry, int32_t x, int32_t y, TLXORTFDataBlock*& block, TParagraph*& par,
                 int32_t& pos, uint16_t& hitFlags, TLXOTextObj*& obj, int32_t& handle,
                 TLXOPageHoverRects*& hover, bool inTwips, int32_t flags);
    // Hit test at a window point and the caret moved there; false when
    // nothing was hit or the block is a read-only block other than a body.
    // StayInBlock refuses another block.
    bool PointToCaret(int32_t x, int32_t y, bool stayInBlock);
    // A mouse step at twips (X, Y) of Entry: the caret goes to the hit
    // position (the header or footer in the margins, else the page's first
    // or last text). Another block is refused by OnLeaveRTFDataBlock, when
    // it is a read-only block other than a body, or with StayInBlock.
    // Nothing while a step runs. True when the caret was placed.
    virtual bool DragSelectStep(int32_t entry, int32_t x, int32_t y, bool stayInBlock);
    // Desktop pixels of a position (its line's top, or bottom with
    // kPosLineBottom; window pixels with kPosWindowRelative) and the entry
    // showing it; false when no entry shows it.
    bool PositionToWindow(TLXORTFDataBlock* block, TParagraph* par, int32_t pos, int32_t& entry,
                          int32_t& x, int32_t& y, int32_t flags);
    // Twips of a position on its page, from the page's corner with
    // PageRelative, else from the text area's.
    bool PositionToPage(TLXORTFDataBlock* block, TParagraph* par, int32_t pos, int32_t& entry,
                        int32_t& x, int32_t& y, bool pageRelative);
    // The entry whose page shows a position; for a paragraph of a placed
    // block the entry whose page places that block (PlacedBlock, with its
    // offset remembered in PlacedBlockX and PlacedBlockY). -1 when none; a
    // page of the displayed block that another engine of the document set
    // up is announced to that engine with 1017.
    int32_t FindPageOfPos(TParagraph* par, int32_t pos, TLXORTFDataBlock*& placedBlock);
    // The window rectangle of Entry (-1: the entry of the position).
    bool GetPageRect(TParagraph* par, int32_t pos, int32_t& left, int32_t& top, int32_t& right,
                     int32_t& bottom, int32_t entry);
    // The start of the first text line and the end of the lowest text line
    // of Entry's page.
    bool PageFirstTextPos(int32_t entry, TParagraph*& par, int32_t& pos);
    bool PageLastTextPos(int32_t entry, TParagraph*& par, int32_t& pos);
    // Reads (or with Write writes) the offset of Block placed on page
    // PageIndex of the displayed block; false and zeros when not placed.
    bool PlacedBlockOffsetOnPage(int32_t pageIndex, TLXORTFDataBlock* block, int32_t& x, int32_t& y,
                                 bool write);
    // The header (kind 1) or footer (kind 2) placed on Entry's page, nil
    // when none.
    TLXORTFDataBlock* PageHeaderFooter(int32_t kind, int32_t entry);
    // The section set-up of Entry's page (the kind 0 question of
    // PageHeaderFooter); nil when the page has none.
    TLXORTFSectionProps* PageSectionSetup(int32_t entry);
    // The window rectangle of a text object and the entry it lies on: its
    // picture's, or for an object in the line without a picture (a field
    // showing its text) the box of its character; false when the object
    // has neither on a shown page.
    bool GetObjectScreenRect(TLXOTextObj* obj, int32_t& x, int32_t& y, int32_t& width,
                             int32_t& height, int32_t& entry);
    // The displayed block and every block placed on a page of an entry.
    bool IsBlockShown(TLXORTFDataBlock* block) override;
    // Records the hot text under the mouse in the cursor (Last nil: the
    // whole of First) and tells the editor through OnActivatingHotStyle;
    // First nil clears it through OnDeactivateHotStyle. False when there
    // was no range and none is given.
    bool SetHotText(TParagraph* first, TParagraph* last, int32_t p3, int32_t p2, int32_t p1);
    // Scrolls (in the cursor's block) so that a position is shown: Margin
    // pixels above it when it lies below the window, centred with Centre.
    // True when a scroll position changed (the desktop is then repainted).
    bool ScrollToPosition(TParagraph* par, int32_t pos, TLXOTextObj* obj, int32_t margin,
                          bool centre);
    // Scrolls to the caret (or the selected object) with two thirds of the
    // window height as margin; nothing while KeepScroll is set.
    virtual bool PlaceCaret();
    // Set by the editor while it keeps the scroll position (resizing).
    bool KeepScroll = false;
    // The field-selection mode: a click on a merge field selects the field
    // as a whole, and a drag from it drags the field.
    bool FieldSelectionMode = false;

    // The editor's hooks: the mouse entered a hot text range (the editor,
    // or the engine without one; the first paragraph and position p3) or
    // left it; the caret is about to move into another block (Allow false
    // refuses).
    std::function<void(platform::TObject* sender, TParagraph* par, int32_t pos)>
        OnActivatingHotStyle;
    std::function<void(platform::TObject* sender)> OnDeactivateHotStyle;
    std::function<void(TLXORTFEnginePaint* engine, TLXORTFDataBlock* newBlock, bool& allow)>
        OnLeaveRTFDataBlock;
    // The editor's answer whether an Alt key is held now: a mouse step then
    // places the caret without the edit-field rules. None: not held.
    std::function<bool()> AltKeyDown;

    // What the last hit test found for the editor: the line record and
    // entry of a table-border hit (-1 when none), the point lay right of
    // its line's text, below every line of the page; the last WindowToPage
    // point lay above the first page.
    int32_t HitBorderLine = -1;
    int32_t HitBorderEntry = -1;
    bool PastLineEnd = false;
    bool BelowAllLines = false;
    bool AboveFirstPage = false;
    // The offset (device units) of the placed block that held the last
    // position FindPageOfPos mapped, and the entry where the search for
    // placed blocks starts (the entry of the last mouse action).
    int32_t PlacedBlockX = 0;
    int32_t PlacedBlockY = 0;
    int32_t PlacedSearchEntry = 0;
    // The embedded object a hit test with kHitPlacedObjects found among
    // the objects that painted themselves on the screen.
    TLXOObject* HitPlacedObject = nullptr;

  private:
    // A page point of Entry (device units) as desktop pixels; the
    // placed-block offset included.
    int32_t PageToDesktopX(const TLXODesktopPage& e, int32_t units, int32_t res) const;
    int32_t PageToDesktopY(const TLXODesktopPage& e, int32_t units, int32_t res) const;
    // The line record of (Par, Pos) on the page of Entry; -1 when none.
    int32_t LineRecordOf(int32_t entry, TParagraph* par, int32_t pos, TLXOVirtPage*& page);
    // Rounds half away from zero into the 32-bit range (NaN gives 0);
    // clamps into it; a body or loaded body block.
    static int32_t Round32(long double v);
    static int32_t Clamp32(int64_t v);
    static bool IsBodyKind(const TLXORTFDataBlock* block);
    // The line record of a position, the entry showing it and its page,
    // and the offset of the placed block holding it (0 for the displayed
    // block); false when no entry shows the position's line.
    bool PositionRecord(TParagraph* par, int32_t pos, int32_t& entry, TLXOPageLine& rec,
                        TLXOVirtPage*& shownPage, int32_t& dx, int32_t& dy);
    // GetObjectScreenRect of an object in the line that has no picture.
    bool InLineObjectRect(TLXOTextObj* obj, int32_t& x, int32_t& y, int32_t& width, int32_t& height,
                          int32_t& entry);
    // The hidden margins of an entry in the page's device units.
    int32_t HiddenLeft(const TLXODesktopPage& e, const TLXOVirtPage& page) const;
    int32_t HiddenTop(const TLXODesktopPage& e, const TLXOVirtPage& page) const;
    // A hit test at twips of Entry (flags 0) for the caret: the paragraph
    // and position found.
    bool HitTwips(int32_t entry, int32_t x, int32_t y, TParagraph*& par, int32_t& pos,
                  uint16_t& hitFlags);
    // Step 3 of a drag step: the caret goes to (Par, Pos) unless another
    // block is refused.
    bool MoveCaretToHit(TParagraph* par, int32_t pos, uint16_t hitFlags, bool stayInBlock);
    bool FDragStepRunning = false;
    // The last hit test lay right of its line's text after the search by
    // height alone: the caret is shown at the line end.
    bool FHitCaretAtLineEnd = false;

  public:
    // --- Caret display and caret movement (caret.cpp, caretmove.cpp) ---
    // The caret-move kinds of MoveCursor; the editor adds 4 to the kinds 0,
    // 1, 6 and 7 while Ctrl is held.
    static constexpr uint8_t kMoveLineStart = 0;
    static constexpr uint8_t kMoveLineEnd = 1;
    static constexpr uint8_t kMovePageUp = 2;
    static constexpr uint8_t kMovePageDown = 3;
    static constexpr uint8_t kMoveTextStart = 4;
    static constexpr uint8_t kMoveTextEnd = 5;
    static constexpr uint8_t kMoveCharLeft = 6;
    static constexpr uint8_t kMoveCharRight = 7;
    static constexpr uint8_t kMoveLineUp = 8;
    static constexpr uint8_t kMoveLineDown = 9;
    static constexpr uint8_t kMoveWordLeft = 10;
    static constexpr uint8_t kMoveWordRight = 11;
    static constexpr uint8_t kMoveSelEnd = 12;
    static constexpr uint8_t kMoveSelStart = 13;
    static constexpr uint8_t kMovePrevField = 14;
    static constexpr uint8_t kMoveNextField = 15;
    static constexpr uint8_t kMoveCellAbove = 16;
    static constexpr uint8_t kMoveCellBelow = 17;
    static constexpr uint8_t kMovePrevCell = 18;
    static constexpr uint8_t kMoveNextCell = 19;
    static constexpr uint8_t kMovePrevTable = 20;
    static constexpr uint8_t kMoveNextTable = 21;
    // DrawCaret's kinds: a painted caret (filled black, not remembered); the
    // inverted mark; the inverted mark one pixel wide; removal of the mark;
    // a dotted mark one pixel wide.
    static constexpr int32_t kCaretPainted = 0;
    static constexpr int32_t kCaretInverted = 1;
    static constexpr int32_t kCaretThin = 2;
    static constexpr int32_t kCaretRemove = 3;
    static constexpr int32_t kCaretDotted = 4;

    // Carries out the caret move Kind (0..21, the kMove constants) through
    // the cursor. Every kind but 12 and 13 first switches the cursor's
    // selecting state to Extend, so that the move extends or drops the
    // selection. False without a cursor or a caret block, for an unknown
    // kind, or when the move did not happen.
    bool MoveCursor(uint8_t kind, bool extend);
    // The caret rectangle in window pixels of a position (Par nil: the
    // caret, with the cursor's at-line-end flag; the cursor then learns the
    // caret page): two pixels wide when taller than 7, in overwrite mode as
    // wide as the character, square in a table row. Stores CaretX and
    // CaretY. True when a line record was found; false (and nothing done)
    // while it runs already.
    bool GetCaretRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height, TParagraph* par,
                      int32_t pos);
    // The rectangle of (Par, Pos) in window pixels. Precise: the
    // character's own box (the end of the text at the paragraph's end);
    // else the line's box. Record and Entry: the page line record and the
    // desktop entry when known, else -1. AtLineEnd: a position equal to the
    // next line's start counts for the line it ends. Sets CaretPage. False
    // (x = y = 0, 1 by 16) without a paragraph or an entry showing it; true
    // with the entry's corner when the line has no record there.
    bool CaretPosition(TParagraph* par, int32_t pos, int32_t& x, int32_t& y, int32_t& width,
                       int32_t& height, bool precise, int32_t record, int32_t entry,
                       bool atLineEnd);
    // Draws the caret mark of Kind (the kCaret constants) for (Par, Pos)
    // (Par nil: the caret) moved by (Dx, Dy) onto Canvas (nil: the canvas
    // of the last desktop paint). Inverted and dotted marks are remembered
    // and removed by drawing them again, so the canvas must live as long as
    // the mark is shown; drawing the mark already shown does nothing.
    void DrawCaret(int32_t kind, TParagraph* par, int32_t pos, platform::TCanvas* canvas,
                   int32_t dx, int32_t dy);
    // Removes the remembered caret mark; failures of the canvas are
    // ignored.
    void HideCaretMark();
    // The caret preview: Kind 1 shows a dotted caret mark at (Par, Pos) on
    // Canvas (nil: the canvas of the last desktop paint), replacing a
    // preview shown before; Kind 0 removes a shown preview. A desktop paint
    // over it forgets it.
    void PaintCaretPreview(int32_t kind, TParagraph* par, int32_t pos, platform::TCanvas* canvas);
    // The selection's character and paragraph attributes for the font
    // dialog; false without a non-empty selection.
    bool GetSelectionAttrSummary(TLXOSelectionAttrSummary& summary);
    // Whether the cursor has a selection (empty or not).
    bool HasSelection();

    // The window pixels of the caret's top-left corner, stored by every
    // GetCaretRect.
    int32_t CaretX = 0;
    int32_t CaretY = 0;
    // How far (pixels) page up and page down moved the view without moving
    // the caret; every other move resets it.
    int32_t PageStepRemainder = 0;
    // The page index of the last CaretPosition; -1 when none was found.
    int32_t CaretPage = -1;
    // The remembered caret mark: shown, its kind and window rectangle.
    bool CaretMarkShown() const { return FCaretMarkShown; }
    int32_t CaretMarkKind() const { return FCaretMarkKind; }
    platform::TRect CaretMarkRect() const { return FCaretMarkRect; }

  private:
    // The cursor and its caret paragraph when both a cursor and a caret
    // block exist; nil otherwise.
    TLXORTFDataCursor* CaretCursor();
    bool MovePage(TLXORTFDataCursor& cursor, bool down);
    bool MoveWordLeft(TLXORTFDataCursor& cursor);
    bool MoveWordRight(TLXORTFDataCursor& cursor);
    bool MoveToField(TLXORTFDataCursor& cursor, bool forward);
    bool MoveToFieldAfterClosing(TLXORTFDataCursor& cursor);
    bool MoveVertically(TLXORTFDataCursor& cursor, bool down);
    bool MoveToCell(TLXORTFDataCursor& cursor, uint8_t kind);
    bool MoveToTable(TLXORTFDataCursor& cursor, bool forward);
    // A desktop paint onto Canvas replaces the pixels of a caret mark shown
    // there: the mark is forgotten, not removed again.
    void CaretMarkPaintedOver(const platform::TCanvas* canvas);
    // Draws the mark of Kind on Canvas (inversion undoes itself).
    static void PaintCaretMark(platform::TCanvas& canvas, int32_t kind, const platform::TRect& r);
    bool FCaretRectRunning = false;
    bool FCaretMarkShown = false;
    int32_t FCaretMarkKind = 0;
    platform::TRect FCaretMarkRect;
    platform::TCanvas* FCaretMarkCanvas = nullptr;

  public:
    // --- Typed input (typing.cpp) ---
  public:
    // Inputs 8-bit Text at the caret: control characters 8 (Backspace),
    // 127 (Delete), 13 (Enter) and 12 (page break) act, everything else is
    // typed in with the writing attributes. CodePage is the keyboard's (0:
    // none; its character set goes to the writing attributes). With Update
    // the change is shown: the edited lines re-wrapped in place, or a
    // partial reformat (1032 over the document's recorded page range), or a
    // full one (1006). One input is one undo step. False when the caret's
    // block has no paragraph. An exception forces a full reformat, puts the
    // caret at the start of the block and passes on.
    bool InputString(const std::string& text, bool update, int32_t codePage);
    // One control character or one run of text of InputString.
    void InputChar(const std::string& piece);
    // Inserts (or in overwrite mode overwrites) Text at the caret without
    // control characters; with Reformat the lines are re-wrapped and a
    // change of the line layout reformats the document.
    bool InsertText(const std::u16string& text, bool reformat);
    // Deletes the character (or selection) at the caret, or joins the
    // following paragraph. Changed tells whether the text changed.
    bool DeleteAtCaret(bool& changed);
    // Deletes the character before the caret without any special rule;
    // false in tables and rows, at position 0, or when protection forbids.
    bool DeleteCharBefore();
    // Deletes the selection before input; sets reformat-needed when
    // something was deleted or the document's objects grew.
    void DeleteSelectionForInput();
    // The paragraph that received typed text last; nil when none, when a
    // control character cleared it or when it left the document.
    TParagraph* LastTypedPar();
    void ClearLastTypedPar() { FLastTypedPar = nullptr; }
    // Set while a selection is deleted by input.
    bool InputRunning() const { return FInputRunning; }
    // What the last InputString did with the layout: 0 nothing shown (no
    // update), 1 re-wrapped in place, 2 partial reformat, 3 full reformat.
    int32_t LastInputReformat() const { return FLastInputReformat; }
    // Input queued before the next InputString (input first, then cleared).
    std::string PendingInput;
    // Pages laid out again before and after the caret's page by a partial
    // reformat.
    int32_t PartialPagesBefore = 2;
    int32_t PartialPagesAfter = 4;
    // The editor's window must be painted again in Rect (window pixels).
    std::function<void(TLXORTFEnginePaint* engine, const platform::TRect& rect)> OnInvalidate;
    // Notification codes of typed input: paragraph attributes changed,
    // partial reformat of the document's recorded page range.
    static constexpr int32_t kNotifyFullReformat = 1006;
    static constexpr int32_t kNotifyParChanged = 1007;
    static constexpr int32_t kNotifyPartialReformat = 1032;

  private:
    // The steps of InputChar by kind.
    void InputBackspace();
    void InputDelete();
    void InputParagraphBreak(bool pageBreak);
    void InputText(const std::string& piece);
    // Inserts or overwrites Text at the caret of Par with the writing
    // attributes as protection allows; false when it refused.
    bool PutTypedText(TParagraph* par, const std::u16string& text);
    // The reformat and repaint decision at the end of an input.
    void ShowInput();
    // Invalidates the editor's window: the whole window, or only the
    // window area of Par's lines when they are all shown on one page.
    void InvalidateEditor(TParagraph* par);
    // The 1-based page number of a paragraph's first line (searched back
    // to the nearest laid-out paragraph); 0 when unknown.
    int32_t ParPageNumber(TParagraph* par);
    // A full reformat with the caret at the block start, after an
    // exception.
    void RecoverFromInputError();

    bool FInputReformat = false;
    bool FInputStructure = false;
    bool FPageBreakRemoved = false;
    // A paragraph left the document during the input.
    bool FParRemoved = false;
    bool FInputRunning = false;
    bool FTypingUndo = false;
    int32_t FLastInputReformat = 0;
    TParagraph* FLastTypedPar = nullptr;
    int32_t FInputCodePage = 0;
    int32_t FInputCharset = -1;

  public:
    // --- Spell pass (spellpass.cpp) ---
  public:
    // The word-check call-back's result, a set of flags filled by the
    // call-back (empty before each call): leave the word's marks alone, the
    // word is misspelled, the hyphenation table is filled, replace the word
    // by the text handed back.
    static constexpr uint8_t kSpellKeepMarks = 1;
    static constexpr uint8_t kSpellMisspelled = 2;
    static constexpr uint8_t kSpellHyphens = 4;
    static constexpr uint8_t kSpellReplace = 8;
    // Ascending 1-based character positions inside a word before which it
    // may be hyphenated; 0 ends the list.
    using TLXOHyphenTable = std::array<uint8_t, 16>;
    // Called once per word that needs checking; StartPos is the word's first
    // position in Par.
    using TLXOSpellCheckWordEvent =
        std::function<void(TLXORTFEnginePaint* sender, std::u16string& Word, uint8_t& Result,
                           TLXOHyphenTable& Hyphens, TParagraph* Par, int32_t StartPos)>;

    // The spell pass over one paragraph: cuts it into words, hands each
    // word with a character not yet checked (bit 25) to OnSpellCheckWord
    // and marks the answer in the characters' attribute words (25 checked,
    // 26 misspelled, 24 hyphen points). Without NoReplace a word the
    // call-back replaces is replaced, keeping its first character's
    // attribute word and shifting the caret of that paragraph. Nothing
    // without a call-back, for an empty paragraph, while painting is
    // suspended or with kParFlagNoSpellCheck; the word the caret is typing is put
    // off (SpellPending). True when a word was replaced.
    bool SpellCheckParagraph(TParagraph* par, bool noReplace) override;
    // The caret leaves the typed word: forgets the last typed paragraph and
    // checks the caret's paragraph when a word was put off.
    void SpellCheckEditedPar();
    TLXOSpellCheckWordEvent OnSpellCheckWord;
    // Words inside pairs of these kinds are not checked; merge fields and
    // hyperlinks by default.
    platform::TSet<TLXOTextObjType, 16> SpellIgnoredForObj =
        platform::TSet<TLXOTextObjType, 16>::FromMask(0x6);
    // Whether a word at the caret was left unchecked while being typed.
    bool SpellPending = false;
    // Makes Par the last typed paragraph, as typed input does.
    void SetLastTypedPar(TParagraph* par) { FLastTypedPar = par; }

  private:
    // Bits of the running hot-style mask, by look number (12: contents).
    static constexpr uint16_t kHotHidden = 1u << 0;
    static constexpr uint16_t kHotFootnote = 1u << 1;
    static constexpr uint16_t kHotInsertPoint = 1u << 2;
    static constexpr uint16_t kHotHyperlink = 1u << 3;
    static constexpr uint16_t kHotMergeField = 1u << 5;
    static constexpr uint16_t kHotProtected = 1u << 6;
    static constexpr uint16_t kHotWebAddress = 1u << 10;
    static constexpr uint16_t kHotTextObject = 1u << 11;
    static constexpr uint16_t kHotContents = 1u << 12;
    // Whether a style bit of CharStyleON is on in Entry.
    static bool StyleOn(const TLXOCharAttrEntry& entry, TOneWrtStyle bit);

    // Steps of HitTest. True when an embedded object that painted itself on
    // the screen lies under screen point X, Y (it becomes HitPlacedObject).
    bool HitPlacedObjectAt(int32_t x, int32_t y);
    // A table border of page P under Px, Py (resize modes Modes): answers
    // the paragraph and position for it and remembers the hit; false when
    // there is none.
    bool HitTableBorder(TLXOVirtPage* p, int32_t px, int32_t py, uint32_t modes, int32_t entry,
                        TLXORTFDataBlock*& block, TParagraph*& par, int32_t& pos,
                        uint16_t& hitFlags);
    // The position in line record Rec under page x Px; with ExactSearch
    // (no line at the point) the side of the text it lies on.
    void HitInLine(const TLXOPageLine& rec, int64_t px, bool exactSearch, int32_t& pos,
                   uint16_t& hitFlags);
    // The paragraph and position of the text of placed block At under Bx,
    // By of its page AtPage; nothing when no text line lies there.
    void HitPlacedBlockText(TLXOVirtPage* atPage, TLXORTFDataBlock* at, int32_t bx, int32_t by,
                            TLXORTFDataBlock*& block, TParagraph*& par, int32_t& pos);
    // Steps of SelectCharFont. The decorations and colours Entry gives by
    // itself, with Request's size and case.
    void EntryLooks(const TLXOCharAttrEntry& entry, TLXORTFProps* props,
                    const TLXOFontRequest& request, TLXOPaintExtraParams& params) const;
    // Mask with what the character adds (its object, a web address, hidden
    // and protected text); decides whether the character is hidden.
    uint16_t PositionHotMask(uint16_t mask, const TLXOTextObj* obj, uint32_t word,
                             const TLXOCharAttrEntry& entry, const TLXOFontRequest& request,
                             TLXOPaintExtraParams& params);
    // The looks of the special texts whose bits Mask has on.
    void SpecialTextLooks(TParagraph* par, int32_t position, uint16_t mask, bool printing,
                          bool mouseOver, TLXOPaintExtraParams& params);
    // Selects Request's font (unless the text is hidden), the back colour
    // and the text colour on Canvas.
    void ApplyCharLooks(TLXOFontRequest& request, TLXOPaintExtraParams& params,
                        platform::TCanvas& canvas);
    // A step of PaintPlacedBlocks: the lines of a placed block's page
    // BlockPage moved by Ox, Oy onto Page, then the borders of its cells.
    void PaintPlacedBlockLines(TLXOVirtPage* page, TLXOVirtPage* blockPage, int32_t ox, int32_t oy);
    struct TMeasureRun;
    // Step C of measuring: makes the metrics of WorkFont's request current.
    const TLXOFontCacheObject* FetchMetrics(platform::TCanvas& canvas, TLXORTFProps* props,
                                            TLXORTFDataCollection* doc);
    // Stores the widths of a pending kerning run and empties it.
    void FlushRun(TParagraph* par, TMeasureRun& run, platform::TCanvas& canvas);
    // Steps of MeasureParagraph, over the state of one pass.
    struct TMeasurePass;
    // Marks web addresses, drops a stale right-to-left state and widens
    // From..To to the whole paragraph where merge field names, kerning or a
    // raised or lowered look ask for it; true with kerning.
    bool PrepareMeasuring(TParagraph* par, TLXORTFDataCollection* doc, int32_t& fromPos,
                          int32_t& toPos);
    // The empty-line height of a paragraph without characters to measure.
    void MeasureEmptyParagraph(TMeasurePass& pass);
    // Makes the font of CurAttr current for character P: its request, its
    // metrics and its letter spacing.
    void SelectMeasureFont(TMeasurePass& pass, int32_t p);
    // The width of character P in the current font; stores its height and
    // ascent.
    int64_t MeasureCharacter(TMeasurePass& pass, int32_t p, uint16_t lineHeight, uint16_t ascent);
    // The width of Obj's character P, W measured as a character; stores the
    // object's height and ascent.
    int64_t MeasureObject(TMeasurePass& pass, TLXOTextObj* obj, int32_t p, int64_t w,
                          uint16_t lineHeight, uint16_t ascent);
    // Stores W as the width of character P: 0 for hidden text, letter
    // spacing carried over from character to character.
    void StoreCharWidth(TMeasurePass& pass, int32_t p, int64_t w);
    // Makes CurAttr the look of attribute word Word, with the looks of the
    // objects open at the character.
    void LoadMeasureEntry(TMeasurePass& pass, uint32_t word);
    // The object of character P (nullptr when it has none): the pending run
    // ends before it, its look applies and, where it has a look of its own,
    // FontChanged is set.
    TLXOTextObj* StartMeasureObject(TMeasurePass& pass, int32_t p, uint32_t word,
                                    bool& fontChanged);
    // The document fonts are looked up in while a measuring runs, else the
    // bound one (none is made).
    TLXORTFDataCollection* FontDocument();
    void RefreshMeasureState(TLXORTFDataCollection* doc);
    // The document of a paragraph: its block's, else the first of its
    // properties' documents.
    static TLXORTFDataCollection* ParagraphDocument(TParagraph* par);

    int32_t FResizing = 100;
    TLXORTFDataCollection* FMeasureDoc = nullptr;
    // The scratch look handed to OnGetAttributeColor.
    std::unique_ptr<TCharacterAttr> FScratchAttr;
};

// The drawing state a page paint saves around itself where the platform's
// own save and restore is not used: the clip box (when a clip exists), the
// mapping mode, the text alignment and the window and viewport origins and
// extents.
struct TLXODCState {
    bool HasClip = false;
    platform::TRect ClipBox;
    platform::TMapMode MapMode = platform::TMapMode::mmText;
    platform::TTextAlign TextAlign = platform::TTextAlign::taTop;
    platform::TPoint WindowOrg;
    platform::TSize WindowExt{1, 1};
    platform::TPoint ViewportOrg;
    platform::TSize ViewportExt{1, 1};
};
// Records Canvas's state in State and writes the comment record 520 with the
// clip box.
void SaveDCState(platform::TCanvas& canvas, TLXODCState& state);
// Puts the mapping, alignment, origins and extents of State back, removes
// the clip and narrows it to the saved clip box again when one was saved and
// the clip box differs; writes the comment record 521.
void RestoreDCState(platform::TCanvas& canvas, const TLXODCState& state);

// A code 127..255 read as a Windows-1252 byte, as its Unicode character;
// other codes unchanged.
char16_t Cp1252ToUnicode(char16_t c);

// Holds the measuring lock of an engine for a scope unless a page paint of
// the engine holds it already.
//
// Ownership: refers to the engine, which must outlive the scope.
// Threading: the lock is the process-wide measuring lock; released by the
// destructor on every path.
// Failures: the destructor lets nothing out.
class TLXOMeasureLockScope {
  public:
    explicit TLXOMeasureLockScope(TLXORTFEnginePaint& engine);
    ~TLXOMeasureLockScope();
    TLXOMeasureLockScope(const TLXOMeasureLockScope&) = delete;
    TLXOMeasureLockScope& operator=(const TLXOMeasureLockScope&) = delete;

  private:
    TLXORTFEnginePaint& FEngine;
    bool FTaken;
};

}  // namespace richtext
