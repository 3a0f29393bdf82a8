// The editor's rulers: a horizontal ruler with the measuring scale, the page
// margins, the indent markers, the tab stops, the table column markers and
// the tab-kind selector, and a vertical ruler with the top and bottom
// margins. Both show the paragraph at the caret of the rich-text control
// they are linked to and write the user's drags back into its document.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/set.h"
#include "platform/ui/controls.h"
#include "richtext/model/attrcodes.h"

namespace richtext {

class TLXORTFDataCollection;
class TLXOAbstractCharParAttrInterface;
class TParagraph;

enum class TLXORulerUnit : uint8_t { wrCentimeter = 0, wrInch = 1 };

enum class TLXORulerDrawOption : uint8_t {
    wrUseSmallNumbers = 0,
    wrShow3DLines = 1,
    wrShadedBackground = 2,
};
using TLXORulerDrawOptions = platform::TSet<TLXORulerDrawOption, 8>;

enum class TLXORulerDesign : uint8_t { lxoRulerSimple = 0, lxoRulerNorm = 1, lxoRulerBlue = 2 };

enum class TLXORulerOption : uint8_t {
    wrShowTabSelector = 0,
    wrShowTabStops = 1,
    wrShowIndents = 2,
    lxoUseIntervalls = 3,
    lxoNoVertRulerAttached = 4,
    lxoRulerReadOnly = 5,
    lxoPageMarginsReadOnly = 6,
    lxoIgnoreLXORichTextReadonly = 7,
};
using TLXORulerOptions = platform::TSet<TLXORulerOption, 8>;

// What a ruler change is about (the Element of the ruler events).
enum class TLXORulerElement : uint8_t {
    lxorulerLeftIndent = 0,
    lxorulerFirstIndent = 1,
    lxorulerRightIndent = 2,
    lxorulerTab = 3,
    lxorulerMarginLeft = 4,
    lxorulerMarginRight = 5,
    lxorulerMarginTop = 6,
    lxorulerMarginBottom = 7,
};

using TLXORulerChangingEvent =
    std::function<void(platform::TObject* Sender, TLXORulerElement Element, bool& Proceed)>;
using TLXORulerChangedEvent =
    std::function<void(platform::TObject* Sender, TLXORulerElement Element)>;
using TLXORulerDrawBackgroundEvent = std::function<void(
    platform::TObject* Sender, platform::TCanvas& toCanvas, const platform::TRect& DrawRec)>;

// Marker kinds of the horizontal ruler (one glyph row each).
namespace RulerMarker {
constexpr uint8_t LeftIndent = 0;
constexpr uint8_t LeftIndentHandle = 1;
constexpr uint8_t FirstIndent = 2;
constexpr uint8_t RightIndent = 3;
constexpr uint8_t CenterTab = 4;
constexpr uint8_t RightTab = 5;
constexpr uint8_t DecimalTab = 6;
constexpr uint8_t LeftTab = 7;
constexpr uint8_t BarTab = 8;
constexpr uint8_t Column = 9;
constexpr uint8_t TableEdge = 10;
constexpr int32_t KindCount = 11;
// Flags.
constexpr uint8_t NotUniform = 1;
constexpr uint8_t Removing = 2;
constexpr uint8_t Fixed = 4;
}  // namespace RulerMarker

// The marker kind of a tab stop kind.
uint8_t TabKindMarker(TTabKind kind);

// A marker of the horizontal ruler. Positions are twips from the text
// area's left edge. InitialPosition: a tab's position when read, a column
// marker's cell number, an edge marker's side (0 left, 1 right).
struct TLXORulerMarker {
    uint8_t Kind = 0;
    int32_t Position = 0;
    int32_t InitialPosition = 0;
    int32_t MinPosition = 0;
    int32_t MaxPosition = 0;
    uint8_t Flags = 0;
    platform::TRect Rect{};
};

// The ruler glyphs: LXORULERIMG and MASK_RULIMG, 15 x 11 pixels per kind
// (rows) and look (columns: normal, blue, simple, greyed). Registered once.
void RegisterRulerGlyphs();
constexpr int32_t kRulerGlyphWidth = 15;
constexpr int32_t kRulerGlyphHeight = 11;

// The ruler base: the document and control it shows, the screen mapping,
// the margin-display mode, the guide line and the published colours.
//
// Ownership: owned as a component; the document and the linked control are
// references, cleared when the control is freed (free notification).
// Threading: the user-interface thread only.
// Failures: a document change that the document refuses (notification 1040
// raising) is not made; nothing else raises.
class TLXOCustomRuler : public platform::TCustomControl {
  public:
    explicit TLXOCustomRuler(platform::TComponent* owner);
    ~TLXOCustomRuler() override;
    std::string ClassName() const override { return "TLXOCustomRuler"; }

    // ---- Virtual operations after the platform's ----
    // Proceed starts true; the document hears 1040 (raising makes it
    // false), then OnChanging.
    virtual bool DoChanging(TLXORulerElement element);
    // OnChanged, then the document is marked modified and hears 1041.
    virtual void DoChanged(TLXORulerElement element);
    // Stores the document and (with a free notification) the control.
    virtual void SetDocument(TLXORTFDataCollection* document, platform::TWinControl* control,
                             TParagraph* paragraph);

    TLXORTFDataCollection* Document() const { return FDocument; }
    platform::TWinControl* Control() const { return FControl; }

    // The screen mapping (set by the linked editor).
    double Zoom() const { return FZoom; }
    void SetZoom(double value);
    int32_t Origin() const { return FOrigin; }
    void SetOrigin(int32_t value);
    // Bit 1: the left/top margin is shown and draggable; bit 2: the
    // right/bottom one.
    int32_t MarginMode() const { return FMarginMode; }
    void SetMarginMode(int32_t value);
    // Pixel of a twips distance from the origin and back.
    int32_t TwipsToPixel(int32_t twips) const;
    int32_t PixelToTwips(int32_t pixel) const;

    // ---- Published ----
    platform::TColor ColorPaper() const { return FColorPaper; }
    void SetColorPaper(platform::TColor value) { SetColorValue(FColorPaper, value); }
    platform::TColor ColorBack() const { return FColorBack; }
    void SetColorBack(platform::TColor value) { SetColorValue(FColorBack, value); }
    platform::TColor ColorMargin() const { return FColorMargin; }
    void SetColorMargin(platform::TColor value) { SetColorValue(FColorMargin, value); }
    platform::TColor ColorBorder() const { return FColorBorder; }
    void SetColorBorder(platform::TColor value) { SetColorValue(FColorBorder, value); }
    platform::TColor ColorLines() const { return FColorLines; }
    void SetColorLines(platform::TColor value) { SetColorValue(FColorLines, value); }
    platform::TColor ColorTableMarker() const { return FColorTableMarker; }
    void SetColorTableMarker(platform::TColor value) { SetColorValue(FColorTableMarker, value); }
    TLXORulerUnit Units() const { return FUnits; }
    void SetUnits(TLXORulerUnit value);
    TLXORulerDrawOptions DrawOptions() const { return FDrawOptions; }
    void SetDrawOptions(TLXORulerDrawOptions value);
    TLXORulerChangingEvent OnChanging;
    TLXORulerChangedEvent OnChanged;
    TLXORulerDrawBackgroundEvent OnPaint;

    // The guide line on the linked control: shown, and its end points in
    // the control's client pixels.
    bool GuideShown() const { return FGuideShown; }
    platform::TPoint GuideFrom() const { return FGuideFrom; }
    platform::TPoint GuideTo() const { return FGuideTo; }

  protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;
    // Draws the dotted XOR guide line on the linked control through the
    // ruler point (vertical line for the horizontal ruler, else horizontal),
    // removing the previous one; HideGuide removes it.
    void ShowGuide(int32_t rulerPixel, bool vertical);
    void HideGuide();
    // The scale along the ruler: from pixel StartPixel (the text area's
    // edge) over Forward pixels onwards and Backward pixels back; Vertical
    // draws it down a column.
    void PaintScale(platform::TCanvas& canvas, int32_t startPixel, int32_t forwardTwips,
                    int32_t backwardTwips, bool vertical);
    // The background as the options ask: a gradient or ColorBack.
    void PaintBackground(platform::TCanvas& canvas, const platform::TRect& rect, bool vertical);
    // The three-line bevels at the start and at the end of the ruler's
    // breadth.
    void Paint3DLines(platform::TCanvas& canvas, bool vertical);
    // Mouse-down ignored until then (after a double click).
    bool MouseDownIgnored() const;
    void IgnoreMouseDownAfterDoubleClick();
    static int64_t NowMs();

    TLXORTFDataCollection* FDocument = nullptr;
    platform::TWinControl* FControl = nullptr;
    double FZoom = 1.0;
    int32_t FOrigin = 0;
    int32_t FMarginMode = 3;
    bool FButtonHeld = false;

  private:
    void SetColorValue(platform::TColor& field, platform::TColor value);
    void DrawGuide();

    bool FGuideShown = false;
    platform::TPoint FGuideFrom{};
    platform::TPoint FGuideTo{};
    int64_t FIgnoreDownUntil = 0;
    platform::TColor FColorPaper;
    platform::TColor FColorBack;
    platform::TColor FColorMargin;
    platform::TColor FColorBorder;
    platform::TColor FColorLines;
    platform::TColor FColorTableMarker;
    TLXORulerUnit FUnits = TLXORulerUnit::wrCentimeter;
    TLXORulerDrawOptions FDrawOptions;
};

// The horizontal ruler.
class TLXORuler : public TLXOCustomRuler {
  public:
    explicit TLXORuler(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXORuler"; }

    // With lxoIgnoreLXORichTextReadonly true at once.
    bool DoChanging(TLXORulerElement element) override;
    // Reads the page, the caret paragraph's indents and tabs and the
    // caret's table cell.
    void SetDocument(TLXORTFDataCollection* document, platform::TWinControl* control,
                     TParagraph* paragraph) override;

    TLXORulerDesign Design() const { return FDesign; }
    void SetDesign(TLXORulerDesign value);
    TTabKind TabKind() const { return FTabKind; }
    void SetTabKind(TTabKind value);
    TLXORulerOptions Options() const { return FOptions; }
    void SetOptions(TLXORulerOptions value);

    // The state read by SetDocument (twips).
    int32_t PageWidth() const { return FPageWidth; }
    int32_t LeftMargin() const { return FLeftMargin; }
    int32_t RightMargin() const { return FRightMargin; }
    int32_t CellLeft() const { return FCellLeft; }
    int32_t CellRight() const { return FCellRight; }
    bool MarginsFromTable() const { return FMarginsFromTable; }
    const std::vector<TLXORulerMarker>& Markers() const { return FMarkers; }
    // The first marker of a kind (-1 when none).
    int32_t FindMarker(uint8_t kind) const;
    // The text area's offset L and the paper strip's end (positions).
    int32_t TextOffset() const;
    int32_t StripEnd() const;
    // The pixel of a marker position, and the glyph rectangle of a marker.
    int32_t PositionToPixel(int32_t position) const;
    platform::TRect MarkerRect(const TLXORulerMarker& marker) const;
    // The tab-kind selector's box.
    platform::TRect TabSelectorRect() const;
    // The pixel columns of the margin boundaries (set when painted).
    int32_t LeftMarginPixel() const { return FLeftMarginPixel; }
    int32_t RightMarginPixel() const { return FRightMarginPixel; }

  protected:
    void Paint() override;
    void Loaded() override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                   int32_t y) override;
    void MouseMove(platform::TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                 int32_t y) override;
    void Click() override;
    void DblClick() override;

  private:
    void AddMarker(uint8_t kind, int32_t position, int32_t initial, int32_t minimum,
                   int32_t maximum, uint8_t flags);
    void Hover(platform::TShiftState shift, int32_t x, int32_t y);
    void DragMargin(int32_t x);
    void DragMarker(platform::TShiftState shift, int32_t x, int32_t y);
    void DropMargin();
    void DropMarker();
    void ReRead();
    void ReleaseMouse();
    void DrawMarker(platform::TBitmap& target, TLXORulerMarker& marker, bool greyed);
    void PaintTabSelector(platform::TCanvas& canvas);
    // The caret's attribute interface (selection or writing attributes).
    TLXOAbstractCharParAttrInterface* AttrInterface() const;
    // Whether a paragraph code has one value over the selected paragraphs.
    bool Uniform(uint8_t code) const;

    TLXORulerDesign FDesign = TLXORulerDesign::lxoRulerNorm;
    TTabKind FTabKind = TTabKind::tkLeft;
    TLXORulerOptions FOptions;
    int32_t FPageWidth;
    int32_t FLeftMargin;
    int32_t FRightMargin;
    int32_t FCellLeft = 0;
    int32_t FCellRight = 0;
    bool FMarginsFromTable = false;
    std::vector<TLXORulerMarker> FMarkers;
    // The marker being hovered or dragged (-1 none) and the margin being
    // dragged (0 none, 1 left, 2 right).
    int32_t FCurrent = -1;
    int32_t FMarginDrag = 0;
    bool FMoveLeftAlone = false;
    bool FInMouseUp = false;
    int64_t FTabBlockedUntil = 0;
    // Where the left button last went down and came up.
    platform::TPoint FDownPoint{};
    platform::TPoint FUpPoint{};
    int32_t FLeftMarginPixel = -1;
    int32_t FRightMarginPixel = -1;
};

// The vertical ruler.
class TLXOVertRuler : public TLXOCustomRuler {
  public:
    explicit TLXOVertRuler(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOVertRuler"; }

    // Reads the page height and the top and bottom margins.
    void SetDocument(TLXORTFDataCollection* document, platform::TWinControl* control,
                     TParagraph* paragraph) override;

    bool IgnoreLXORichTextReadonly() const { return FIgnoreReadonly; }
    void SetIgnoreLXORichTextReadonly(bool value) { FIgnoreReadonly = value; }

    int32_t PageHeight() const { return FPageHeight; }
    int32_t TopMargin() const { return FTopMargin; }
    int32_t BottomMargin() const { return FBottomMargin; }
    // The pixel rows of the margin boundaries (set when painted).
    int32_t TopMarginPixel() const { return FTopPixel; }
    int32_t BottomMarginPixel() const { return FBottomPixel; }

  protected:
    void Paint() override;
    void Loaded() override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                   int32_t y) override;
    void MouseMove(platform::TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                 int32_t y) override;
    void DblClick() override;

  private:
    bool FIgnoreReadonly = false;
    int32_t FPageHeight;
    int32_t FTopMargin;
    int32_t FBottomMargin;
    int32_t FTopPixel = -1;
    int32_t FBottomPixel = -1;
    // 0 none, 1 top, 2 bottom.
    int32_t FMarginDrag = 0;
};

}  // namespace richtext
