// The editor's rulers: mapping twips to pixels, reading the caret
// paragraph's geometry, painting, and the mouse drags that write margins,
// indents and tab stops back.
#include "richtext/ui/ruler.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/ui/imglist.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/tablewidths.h"

namespace richtext {

using platform::TCanvas;
using platform::TColor;
using platform::TRect;
using platform::TShiftStateItem;

namespace {

// Document notifications around a ruler change.
constexpr int32_t kNotifyAboutToChange = 1040;
// DoChanged sends this once an edit has been written, as the counterpart to the code DoChanging
// sends beforehand.
constexpr int32_t kNotifyChanged = 1041;
// The least text width the margins leave (twips).
constexpr int32_t kMinTextWidth = 720;
// The least distance of the right indent from the left one (twips).
constexpr int32_t kMinIndentGap = 140;
// The click-to-add-tab block after a drag, and the mouse-down block after a
// double click (milliseconds).
constexpr int64_t kTabBlockMs = 500;
// MouseDownIgnored compares against this span, so the presses that make up a double click do not
// start a new drag straight after it.
constexpr int64_t kDoubleClickBlockMs = 300;
// The ruler's breadth after loading, and the shaded background's colours.
constexpr int32_t kRulerBreadth = 26;
// Also fills the corner above a vertical ruler when shading is on, so that the corner blends with
// the background.
constexpr TColor kShadeFrom = 0xBABABA;
constexpr TColor kShadeTo = 0xF0F0EC;
// The corner left open above a vertical ruler.
constexpr int32_t kCornerWidth = 24;
// Used for both directions of the pixel mapping. At 96 pixels per inch and zoom 1 one pixel is 15
// twips.
constexpr double kTwipsPerInch = 1440.0;
// 1440 / 2.54, the centimetre counterpart of the inch constant.
constexpr double kTwipsPerCm = 566.929;

// Rounds to the nearest whole number with halves going away from zero, so positions left of the
// origin round as the mirror image of those right of it.
int32_t Round(double value) {
    return static_cast<int32_t>(std::lround(value));
}

// The glyph image and its mask, loaded once.
platform::TBitmap& GlyphImage(bool mask) {
    // The two slots live until the program ends, slot 0 for the image and slot 1 for the mask, so
    // the returned reference stays valid between paints.
    static std::unique_ptr<platform::TBitmap> images[2];
    std::unique_ptr<platform::TBitmap>& image = images[mask ? 1 : 0];
    if (!image) {
        // The names below are looked up among registered images, so registration has to come
        // before the load.
        RegisterRulerGlyphs();
        image = platform::GraphicsBackend().CreateBitmap();
        platform::LoadNamedImage(mask ? "MASK_RULIMG" : "LXORULERIMG", *image);
    }
    return *image;
}

// Relies on the tab kinds being numbered without gaps from CenterTab to BarTab. A new marker kind
// placed inside that range would be treated as a tab by painting, hovering and dropping.
bool IsTabKind(uint8_t kind) {
    return kind >= RulerMarker::CenterTab && kind <= RulerMarker::BarTab;
}
// The indent kinds are the lowest numbers, up to and including RightIndent, so one comparison is
// enough.
bool IsIndentKind(uint8_t kind) {
    return kind <= RulerMarker::RightIndent;
}

}  // namespace

// Translates the document's tab kind to the marker number, which also selects the glyph row in
// DrawMarker. An unknown kind falls back to a left tab.
uint8_t TabKindMarker(TTabKind kind) {
    switch (kind) {
        case TTabKind::tkRight:
            return RulerMarker::RightTab;
        case TTabKind::tkCenter:
            return RulerMarker::CenterTab;
        case TTabKind::tkDecimal:
            return RulerMarker::DecimalTab;
        case TTabKind::tkBarTab:
            return RulerMarker::BarTab;
        case TTabKind::tkLeft:
        default:
            return RulerMarker::LeftTab;
    }
}

// ---- The ruler base ----

TLXOCustomRuler::TLXOCustomRuler(platform::TComponent* owner)
    : TCustomControl(owner),
      FColorPaper(platform::clWhite),
      FColorBack(platform::clBtnFace),
      FColorMargin(platform::clAppWorkSpace),
      FColorBorder(platform::clBtnShadow),
      FColorLines(platform::clBlack),
      FColorTableMarker(platform::clBtnFace) {
    RegisterRulerGlyphs();
}

// The control outlives the ruler in this case, so the ruler withdraws its request to be told of
// the control's end.
TLXOCustomRuler::~TLXOCustomRuler() {
    if (FControl) RemoveFreeNotification(FControl);
}

// The steady clock does not jump when the system time is set, which matters because the deadlines
// FIgnoreDownUntil and FTabBlockedUntil are compared with it.
int64_t TLXOCustomRuler::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TLXOCustomRuler::MouseDownIgnored() const {
    return NowMs() < FIgnoreDownUntil;
}

void TLXOCustomRuler::IgnoreMouseDownAfterDoubleClick() {
    FIgnoreDownUntil = NowMs() + kDoubleClickBlockMs;
}

// Asks for leave before an edit. The engines are told first and refuse by throwing a platform
// exception; OnChanging is consulted only if they did not. Callers must not write to the document
// when this returns false.
bool TLXOCustomRuler::DoChanging(TLXORulerElement element) {
    bool proceed = true;
    if (FDocument) {
        try {
            FDocument->NotifyEngines(kNotifyAboutToChange, this, nullptr);
        } catch (const platform::Exception&) {
            proceed = false;
        }
    }
    if (proceed && OnChanging) OnChanging(this, element, proceed);
    return proceed;
}

// Runs after the edit is in the document. The OnChanged handler is called before the document is
// flagged as modified and before the engines are notified.
void TLXOCustomRuler::DoChanged(TLXORulerElement element) {
    if (OnChanged) OnChanged(this, element);
    if (FDocument) {
        FDocument->Modified = true;
        FDocument->NotifyEngines(kNotifyChanged, this, nullptr);
    }
}

// The base class keeps only the document and the control. The paragraph matters to the horizontal
// ruler's override, which calls this one first.
void TLXOCustomRuler::SetDocument(TLXORTFDataCollection* document, platform::TWinControl* control,
                                  TParagraph* paragraph) {
    (void)paragraph;
    FDocument = document;
    if (control != FControl) {
        if (FControl) RemoveFreeNotification(FControl);
        // The guide belongs to the old control's canvas. If it stayed flagged as shown, HideGuide
        // would XOR a line onto the new control instead of removing one.
        FGuideShown = false;
        FControl = control;
        if (control) FreeNotification(control);
    }
}

// Called when a watched component goes away. The document pointer is dropped together with the
// control, so later mouse or paint calls find null rather than a stale pointer.
void TLXOCustomRuler::Notification(platform::TComponent* component,
                                   platform::TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation == platform::TOperation::opRemove && component == FControl) {
        FControl = nullptr;
        FDocument = nullptr;
        FGuideShown = false;
    }
}

void TLXOCustomRuler::SetZoom(double value) {
    // Zero and negative zooms are refused because PixelToTwips divides by the zoom.
    if (value <= 0 || value == FZoom) return;
    FZoom = value;
    Invalidate();
}

void TLXOCustomRuler::SetOrigin(int32_t value) {
    if (value == FOrigin) return;
    FOrigin = value;
    Invalidate();
}

void TLXOCustomRuler::SetMarginMode(int32_t value) {
    if (value == FMarginMode) return;
    FMarginMode = value;
    Invalidate();
}

// Shared by the colour setters: the field is passed by reference, and a repaint is requested only
// on a real change.
void TLXOCustomRuler::SetColorValue(TColor& field, TColor value) {
    if (field == value) return;
    field = value;
    Invalidate();
}

void TLXOCustomRuler::SetUnits(TLXORulerUnit value) {
    if (value == FUnits) return;
    FUnits = value;
    Invalidate();
}

void TLXOCustomRuler::SetDrawOptions(TLXORulerDrawOptions value) {
    if (value == FDrawOptions) return;
    FDrawOptions = value;
    Invalidate();
}

// Measures from the start of the paper strip, which sits at FOrigin. With origin 30, zoom 1 and 96
// pixels per inch, 1440 twips give 30 + 96 = 126.
int32_t TLXOCustomRuler::TwipsToPixel(int32_t twips) const {
    return FOrigin + Round(twips / kTwipsPerInch * FZoom * ScreenResolution());
}

// The inverse of TwipsToPixel up to rounding: with the same settings pixel 126 gives 1440 again.
// Pixels left of the origin yield negative twips, which the drag code clamps itself.
int32_t TLXOCustomRuler::PixelToTwips(int32_t pixel) const {
    return Round((pixel - FOrigin) / static_cast<double>(ScreenResolution()) / FZoom *
                 kTwipsPerInch);
}

// ---- The guide line ----

void TLXOCustomRuler::DrawGuide() {
    // The line is drawn straight on the editor's canvas, so the control must be a custom control
    // whose window already exists.
    auto* control = dynamic_cast<platform::TCustomControl*>(FControl);
    if (!control || !control->HandleAllocated()) return;
    TCanvas& canvas = control->Canvas();
    // Equal X coordinates mean a vertical line. Each second pixel is inverted by XOR, so drawing
    // the same line twice restores what was beneath it.
    if (FGuideFrom.X == FGuideTo.X) {
        for (int32_t y = FGuideFrom.Y; y <= FGuideTo.Y; y += 2)
            canvas.XorPixel(FGuideFrom.X, y, platform::clWhite);
    } else {
        for (int32_t x = FGuideFrom.X; x <= FGuideTo.X; x += 2)
            canvas.XorPixel(x, FGuideFrom.Y, platform::clWhite);
    }
}

// Moves the guide: the old line is removed first, because its end points are about to be
// overwritten and HideGuide needs them to erase it.
void TLXOCustomRuler::ShowGuide(int32_t rulerPixel, bool vertical) {
    HideGuide();
    auto* control = dynamic_cast<platform::TCustomControl*>(FControl);
    if (!control || !control->HandleAllocated() || !HandleAllocated()) return;
    // The ruler and the editor have different client areas, so the pixel travels through screen
    // coordinates to land at the matching place in the editor.
    const platform::TPoint screen = ClientToScreen(vertical ? platform::TPoint{rulerPixel, 0}
                                                            : platform::TPoint{0, rulerPixel});
    const platform::TPoint at = control->ScreenToClient(screen);
    if (vertical) {
        FGuideFrom = {at.X, 0};
        FGuideTo = {at.X, control->ClientHeight() - 1};
    } else {
        FGuideFrom = {0, at.Y};
        FGuideTo = {control->ClientWidth() - 1, at.Y};
    }
    DrawGuide();
    FGuideShown = true;
}

// Erases by drawing the same line a second time. The flag guards against a call with no line on
// screen, which would paint one.
void TLXOCustomRuler::HideGuide() {
    if (!FGuideShown) return;
    DrawGuide();
    FGuideShown = false;
}

// ---- Painting shared by both rulers ----

void TLXOCustomRuler::PaintBackground(TCanvas& canvas, const TRect& rect, bool vertical) {
    if (FDrawOptions.Contains(TLXORulerDrawOption::wrShadedBackground)) {
        canvas.GradientFill(rect, kShadeFrom, kShadeTo, !vertical);
    } else {
        canvas.Brush().Color = FColorBack;
        canvas.Brush().Style = platform::TBrushStyle::bsSolid;
        canvas.FillRect(rect);
    }
}

void TLXOCustomRuler::Paint3DLines(TCanvas& canvas, bool vertical) {
    if (!FDrawOptions.Contains(TLXORulerDrawOption::wrShow3DLines)) return;
    const TColor colours[3] = {platform::clWhite, platform::clBtnFace, platform::clBtnShadow};
    // Breadth is the short side and length the long side, so a single loop serves both
    // orientations.
    const int32_t breadth = vertical ? ClientWidth() : ClientHeight();
    const int32_t length = vertical ? ClientHeight() : ClientWidth();
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    for (int32_t i = 0; i < 3; ++i) {
        canvas.Brush().Color = colours[i];
        // One line of each colour goes on either side. For a breadth of 26 they fall at 0, 1, 2
        // and at 21, 22, 23, leaving the last two pixels to the border.
        for (int32_t line : {i, breadth - 5 + i}) {
            canvas.FillRect(vertical ? TRect{line, 0, line + 1, length}
                                     : TRect{0, line, length, line + 1});
        }
    }
}

void TLXOCustomRuler::PaintScale(TCanvas& canvas, int32_t startPixel, int32_t forwardTwips,
                                 int32_t backwardTwips, bool vertical) {
    const double unitTwips = FUnits == TLXORulerUnit::wrInch ? kTwipsPerInch : kTwipsPerCm;
    const double pixelsPerUnit = unitTwips / kTwipsPerInch * FZoom * ScreenResolution();
    // Ticks start at an eighth of an inch or a quarter of a centimetre. At 96 pixels per inch and
    // zoom 1 that is 12 pixels or about 9.4.
    double step = FUnits == TLXORulerUnit::wrInch ? 0.125 : 0.25;
    for (double next : {1.0, 2.5, 5.0, 10.0}) {
        // Ticks closer than 4 pixels would run together, so the step is widened until they fit. At
        // zoom 0.3 an eighth of an inch is 3.6 pixels, so the step becomes a whole inch of 28.8.
        // The last step, 10, is taken without a further test.
        if (step * pixelsPerUnit >= 4) break;
        step = next;
    }
    // The centre line for ticks and digits, 10 for a breadth of 26.
    const int32_t c = (vertical ? ClientWidth() : ClientHeight()) / 2 - 3;
    const bool numbers = FZoom > 0.3;
    canvas.Font().SetName("Tahoma");
    canvas.Font().SetHeight(FDrawOptions.Contains(TLXORulerDrawOption::wrUseSmallNumbers) ? 9 : 12);
    canvas.Font().SetColor(FColorLines);
    canvas.Brush().Style = platform::TBrushStyle::bsClear;
    canvas.SetBkMode(platform::TBkMode::bkTransparent);
    canvas.Pen().Color = FColorLines;
    canvas.Pen().Style = platform::TPenStyle::psSolid;
    canvas.Pen().Width = 1;
    const int32_t limit = vertical ? ClientHeight() : ClientWidth();
    // The scale runs both ways from the start of the text: forward over the page, then backward
    // over the left or top margin. Labels count upwards in both directions.
    for (int32_t direction : {1, -1}) {
        const int32_t reach = direction > 0 ? forwardTwips : backwardTwips;
        // The backward run begins at 1 so that the zero tick is not drawn twice.
        for (int32_t n = direction > 0 ? 0 : 1;; ++n) {
            const double units = n * step;
            const double twips = units * unitTwips;
            // The half twip of slack keeps a final tick that falls exactly on the end from being
            // lost to floating-point error.
            if (twips > reach + 0.5) break;
            const int32_t pixel =
                startPixel + direction * Round(twips / kTwipsPerInch * FZoom * ScreenResolution());
            if ((direction > 0 && pixel >= limit) || (direction < 0 && pixel < 0)) break;
            // Zero is excluded and so gets a tick instead of a digit. The tolerance absorbs
            // rounding in n * step.
            const bool whole = n > 0 && std::fabs(units - std::round(units)) < 1e-9;
            if (whole && numbers) {
                const std::string digits = std::to_string(Round(units));
                const std::u16string text(digits.begin(), digits.end());
                const int32_t w = canvas.TextWidth(text);
                const int32_t h = canvas.TextHeight(text);
                if (vertical)
                    canvas.TextOut(c - w / 2, pixel - h / 2, text);
                else
                    canvas.TextOut(pixel - w / 2, c - h / 2, text);
                continue;
            }
            // Half units get the longer tick. When numbers are switched off at small zooms, whole
            // units come here too and also pass this test, since twice a whole number is whole.
            const bool half = n > 0 && std::fabs(units * 2 - std::round(units * 2)) < 1e-9;
            const int32_t reachPixels = half ? 3 : 2;
            if (vertical) {
                canvas.MoveTo(c - reachPixels, pixel);
                canvas.LineTo(c + reachPixels, pixel);
            } else {
                canvas.MoveTo(pixel, c - reachPixels);
                canvas.LineTo(pixel, c + reachPixels);
            }
        }
    }
}

// ---- The horizontal ruler ----

TLXORuler::TLXORuler(platform::TComponent* owner)
    : TLXOCustomRuler(owner),
      FOptions{TLXORulerOption::wrShowTabSelector, TLXORulerOption::wrShowTabStops,
               TLXORulerOption::wrShowIndents, TLXORulerOption::lxoUseIntervalls,
               TLXORulerOption::lxoNoVertRulerAttached},
      FPageWidth(CmToTwips(21)),
      FLeftMargin(CmToTwips(2)),
      FRightMargin(CmToTwips(2)) {
    // Leaves room at the left for the tab selector, whose box ends at pixel 19.
    FOrigin = 30;
    SetBounds(0, 0, 100, kRulerBreadth);
}

// Restores the fixed breadth after loading, whatever height was loaded; position and width are
// kept.
void TLXORuler::Loaded() {
    TLXOCustomRuler::Loaded();
    SetBounds(Left(), Top(), Width(), kRulerBreadth);
}

void TLXORuler::SetDesign(TLXORulerDesign value) {
    if (value == FDesign) return;
    FDesign = value;
    Invalidate();
}

void TLXORuler::SetTabKind(TTabKind value) {
    if (value == FTabKind) return;
    FTabKind = value;
    Invalidate();
}

void TLXORuler::SetOptions(TLXORulerOptions value) {
    if (value == FOptions) return;
    FOptions = value;
    Invalidate();
}

// With this option set, edits go ahead without asking either the engines or the OnChanging
// handler. DoChanged still reports them afterwards.
bool TLXORuler::DoChanging(TLXORulerElement element) {
    if (FOptions.Contains(TLXORulerOption::lxoIgnoreLXORichTextReadonly)) return true;
    return TLXOCustomRuler::DoChanging(element);
}

// Returns the first marker of the kind, or -1 when there is none, for example when indents are
// switched off. Callers must test for that before indexing.
int32_t TLXORuler::FindMarker(uint8_t kind) const {
    for (size_t i = 0; i < FMarkers.size(); ++i)
        if (FMarkers[i].Kind == kind) return static_cast<int32_t>(i);
    return -1;
}

// Marker positions count from the left edge of the text, while the strip starts at the page edge
// when bit 1 of the margin mode is set. The difference is the left margin; without the bit the
// strip starts at the text itself.
int32_t TLXORuler::TextOffset() const {
    return (FMarginMode & 1) ? FLeftMargin : 0;
}

// The strip's length measured from its own start, not from the text: the page width when the left
// margin is shown, otherwise the text width. Subtract TextOffset to compare it with marker
// positions.
int32_t TLXORuler::StripEnd() const {
    return (FMarginMode & 1) ? FPageWidth : FPageWidth - FLeftMargin - FRightMargin;
}

// With the left margin shown and 1440 twips wide, position 0 maps to the pixel for 1440 twips, and
// position -1440 to the start of the strip.
int32_t TLXORuler::PositionToPixel(int32_t position) const {
    return TwipsToPixel(position + TextOffset());
}

// Centres the glyph on its position. For a height of 26 the first-line indent starts at row 1,
// column and table-edge markers at row 6, and the other markers at row 13.
TRect TLXORuler::MarkerRect(const TLXORulerMarker& marker) const {
    const int32_t x = PositionToPixel(marker.Position) - kRulerGlyphWidth / 2;
    const int32_t h = ClientHeight();
    int32_t top = h - 13;
    if (marker.Kind == RulerMarker::FirstIndent)
        top = 1;
    else if (marker.Kind == RulerMarker::Column || marker.Kind == RulerMarker::TableEdge)
        top = (h - 2) / 2 - 6;
    return TRect{x, top, x + kRulerGlyphWidth, top + kRulerGlyphHeight};
}

// The single source of the selector's box, used for painting, for the release that cycles the
// kind, and by Click to avoid adding a tab there.
TRect TLXORuler::TabSelectorRect() const {
    const int32_t top = (ClientHeight() - 2 - 16) / 2;
    return TRect{2, top, 19, top + 16};
}

void TLXORuler::AddMarker(uint8_t kind, int32_t position, int32_t initial, int32_t minimum,
                          int32_t maximum, uint8_t flags) {
    if (FMarkers.size() == FMarkers.capacity()) FMarkers.reserve(FMarkers.size() + 10);
    TLXORulerMarker marker;
    marker.Kind = kind;
    // The upper bound is raised to the lower one if needed, because std::clamp requires bounds in
    // order and a narrow cell or page can reverse them.
    marker.Position = std::clamp(position, minimum, std::max(minimum, maximum));
    // Kept unclamped. For tabs this is the position stored in the document, by which DropMarker
    // later finds the tab to move or delete.
    marker.InitialPosition = initial;
    marker.MinPosition = minimum;
    marker.MaxPosition = maximum;
    marker.Flags = flags;
    marker.Rect = MarkerRect(marker);
    FMarkers.push_back(marker);
}

TLXOAbstractCharParAttrInterface* TLXORuler::AttrInterface() const {
    TLXORTFDataCursor* cursor = FDocument ? FDocument->Cursor() : nullptr;
    return cursor ? cursor->GetAttrInterface() : nullptr;
}

// Tells whether the selected paragraphs agree on an attribute. Without a selection there is
// nothing to differ, so the answer is true. Markers whose values disagree are painted greyed.
bool TLXORuler::Uniform(uint8_t code) const {
    TLXORTFDataCursor* cursor = FDocument ? FDocument->Cursor() : nullptr;
    if (!cursor || !cursor->HasSelection(true)) return true;
    bool first = true;
    bool uniform = true;
    int32_t seen = 0;
    cursor->EnumSelection(0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr,
                          [&](intptr_t, TParagraph* par, bool& stop, int32_t, int32_t, int32_t) {
                              // Paragraphs that stand for tables or rows are structure rather than
                              // text, so their values do not count.
                              if (!par || par->IsTableOrRowPar()) return;
                              int32_t value = 0;
                              par->FindAttrInherited(code, value);
                              if (first) {
                                  seen = value;
                                  first = false;
                              } else if (value != seen) {
                                  uniform = false;
                                  // One difference settles the answer, so the walk ends there:
                                  // with indents 0, 0, 720, 0 the fourth paragraph is not
                                  // examined.
                                  stop = true;
                              }
                          });
    return uniform;
}

void TLXORuler::SetDocument(TLXORTFDataCollection* document, platform::TWinControl* control,
                            TParagraph* paragraph) {
    // A drag keeps its own markers until the button is released.
    if (FButtonHeld) {
        TLXOCustomRuler::SetDocument(document, control, paragraph);
        Invalidate();
        return;
    }
    FMarkers.clear();
    // FCurrent is an index into the list just cleared, so it must be reset with it.
    FCurrent = -1;
    TLXOCustomRuler::SetDocument(document, control, paragraph);
    if (!document) {
        Invalidate();
        return;
    }
    TLXORTFDataCursor* cursor = document->Cursor();
    TLXOAbstractCharParAttrInterface* attrs = cursor ? cursor->GetAttrInterface() : nullptr;
    // Refreshes the interface's attributes before the indents and tab stops are read from it
    // further down.
    if (attrs) attrs->ReadAttrs(true);
    // An explicit paragraph wins; otherwise the caret's paragraph is used, and with no cursor
    // there is none and the table part is skipped.
    TParagraph* par = paragraph ? paragraph : cursor ? cursor->GetActivePar() : nullptr;

    TTextHeader* header = document->Header();
    FPageWidth = header->PageWidth();
    FLeftMargin = header->LeftMargin();
    FRightMargin = header->RightMargin();
    FMarginsFromTable = false;
    // Outside a mouse release the cell range is forgotten here. If the paragraph turns out to be
    // in a cell, the range is worked out afresh below in either case.
    if (!FInMouseUp) FCellLeft = FCellRight = 0;
    // Outside tables, indents may reach left into the margin. With a page of 12240 and margins of
    // 1440 the range runs from -1440 to 9360.
    int32_t rangeLow = -FLeftMargin;
    int32_t rangeHigh = FPageWidth - FLeftMargin - FRightMargin;

    if (TParagraph* cell = par ? par->Cell() : nullptr) {
        TParagraph* table = cell->Table();
        if (table) {
            // Inside a table the margins describe the table's box rather than the page, so that
            // position 0 is the table's left edge.
            FLeftMargin += table->GetAttr(AttrCode::BoxMarginLeft, 0);
            const int32_t boxWidth = table->GetAttr(AttrCode::BoxWidth, 0);
            // A set box width decides the right margin: page 12240, left margin 1440 and width
            // 6000 leave 4800. Without a width the table's own right margin is added to the
            // page's.
            if (boxWidth > 0)
                FRightMargin = FPageWidth - FLeftMargin - boxWidth;
            else
                FRightMargin += table->GetAttr(AttrCode::BoxMarginRight, 0);
            FRightMargin = std::max(FRightMargin, 0);
        }
        // The margin fields no longer hold page margins from here on, so Hover offers no margin
        // drag and DropMargin writes nothing to the header.
        FMarginsFromTable = true;
        const int32_t textWidth = FPageWidth - FLeftMargin - FRightMargin;
        AddMarker(RulerMarker::TableEdge, 0, 0, 0, textWidth, RulerMarker::Fixed);
        AddMarker(RulerMarker::TableEdge, textWidth, 1, 0, textWidth, RulerMarker::Fixed);
        FCellLeft = FCellRight = 0;
        int32_t sum = 0;
        int32_t number = 0;
        TParagraph* row = cell->Row();
        // Walks the row adding up widths. For widths 2000, 3000 and 2500 with the caret in the
        // second cell, the cell range is 2000 to 5000 and column markers stand at 2000 and 5000.
        for (TParagraph* c = row ? row->FirstCell() : nullptr; c;
             c = c->NextCellInRow(), ++number) {
            const int32_t width = CalcTableWidth(c, 0);
            if (c == cell) {
                FCellLeft = sum;
                FCellRight = sum + width;
                rangeLow = FCellLeft;
                rangeHigh = FCellRight;
            }
            sum += width;
            // There is a marker between neighbouring cells but none after the last. Its range
            // covers the cells on both sides: for the widths 2000 and 3000 the first one may lie
            // between 0 and 5000.
            if (TParagraph* next = c->NextCellInRow())
                AddMarker(RulerMarker::Column, sum, number, sum - width,
                          sum + CalcTableWidth(next, 0), 0);
        }
    }

    if (attrs && FOptions.Contains(TLXORulerOption::wrShowIndents)) {
        int32_t left = 0, first = 0, right = 0;
        attrs->GetInheritedParAttr(AttrCode::IndentLeft, left);
        attrs->GetInheritedParAttr(AttrCode::IndentFirst, first);
        attrs->GetInheritedParAttr(AttrCode::IndentRight, right);
        const bool leftUniform = Uniform(AttrCode::IndentLeft);
        const bool firstUniform = Uniform(AttrCode::IndentFirst);
        // Indents are stored relative to the cell, markers relative to the table or text edge, so
        // the cell's left edge is added here and subtracted again in DropMarker.
        AddMarker(RulerMarker::LeftIndent, left + FCellLeft, 0, rangeLow, rangeHigh,
                  leftUniform ? 0 : RulerMarker::NotUniform);
        // The first-line indent is stored relative to the left indent. A left indent of 720 with a
        // first-line value of -360 puts this marker at 360.
        AddMarker(RulerMarker::FirstIndent, left + first + FCellLeft, 0, rangeLow, rangeHigh,
                  leftUniform || firstUniform ? 0 : RulerMarker::NotUniform);
        // Counted back from the right end, so the marker moves left as the value grows. The upper
        // bound lies a right margin further out, which admits negative indents.
        AddMarker(RulerMarker::RightIndent, rangeHigh - right, 0, rangeLow,
                  rangeHigh + FRightMargin,
                  Uniform(AttrCode::IndentRight) ? 0 : RulerMarker::NotUniform);
    }
    if (attrs && FOptions.Contains(TLXORulerOption::wrShowTabStops)) {
        // The first pass takes the tabs of the attribute interface's main list, the second those
        // that differ within the selection, flagged so that they are painted greyed.
        for (int32_t list = 0; list < 2; ++list) {
            const int32_t count = list == 0 ? attrs->TabCount() : attrs->DifferingTabCount();
            for (int32_t i = 0; i < count; ++i) {
                int32_t position = 0;
                uint8_t fillColor = 0, fill = 0;
                TTabKind kind = TTabKind::tkLeft;
                if (list == 0)
                    attrs->TabGet(i, position, fillColor, fill, kind);
                else
                    attrs->DifferingTabGet(i, position, fillColor, fill, kind);
                // The position goes in twice: with the cell offset for display, and as the
                // document knows it for finding the tab again.
                AddMarker(TabKindMarker(kind), position + FCellLeft, position, rangeLow, rangeHigh,
                          list == 0 ? 0 : RulerMarker::NotUniform);
            }
        }
    }
    Invalidate();
}

// Rebuilds everything from the document for the caret's paragraph. It also serves to undo what a
// refused drag left in the fields and markers.
void TLXORuler::ReRead() {
    SetDocument(FDocument, FControl, nullptr);
}

// ---- Painting ----

void TLXORuler::DrawMarker(platform::TBitmap& target, TLXORulerMarker& marker, bool greyed) {
    // Recomputed at each drawing because zoom, origin or size may have changed since the marker
    // was added. Hover tests the mouse against this rectangle.
    marker.Rect = MarkerRect(marker);
    // The glyph sheet has one column per look, and greyed overrides the chosen design.
    int32_t column = 0;
    if (greyed)
        column = 3;
    else if (FDesign == TLXORulerDesign::lxoRulerSimple)
        column = 2;
    else if (FDesign == TLXORulerDesign::lxoRulerBlue)
        column = 1;
    platform::TBitmap& image = GlyphImage(false);
    platform::TBitmap& mask = GlyphImage(true);
    const int32_t sx = column * kRulerGlyphWidth;
    // The marker kind is the row number in the sheet, so the numbering of kinds and the order of
    // the rows have to change together.
    const int32_t sy = marker.Kind * kRulerGlyphHeight;
    for (int32_t y = 0; y < kRulerGlyphHeight; ++y) {
        const int32_t ty = marker.Rect.Top + y;
        // Pixels are written directly, without canvas clipping, so glyph parts beyond the bitmap
        // have to be skipped by hand.
        if (ty < 0 || ty >= target.Height()) continue;
        for (int32_t x = 0; x < kRulerGlyphWidth; ++x) {
            const int32_t tx = marker.Rect.Left + x;
            if (tx < 0 || tx >= target.Width()) continue;
            if ((mask.Pixel(sx + x, sy + y) & 0xFFFFFF) != 0) continue;  // transparent
            target.SetPixel(tx, ty, image.Pixel(sx + x, sy + y) & 0xFFFFFF);
        }
    }
}

void TLXORuler::PaintTabSelector(TCanvas& canvas) {
    const TRect r = TabSelectorRect();
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = ColorPaper();
    canvas.FillRect(r);
    canvas.Brush().Color = platform::clBtnShadow;
    canvas.FrameRect(r);
    // The bevel inside the frame: light above and left, dark below and right.
    canvas.Brush().Color = platform::clWhite;
    canvas.FillRect(TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Top + 2});
    canvas.FillRect(TRect{r.Left + 1, r.Top + 1, r.Left + 2, r.Bottom - 1});
    canvas.Brush().Color = platform::clBtnShadow;
    canvas.FillRect(TRect{r.Left + 1, r.Bottom - 2, r.Right - 1, r.Bottom - 1});
    canvas.FillRect(TRect{r.Right - 2, r.Top + 1, r.Right - 1, r.Bottom - 1});
    canvas.Brush().Color = platform::clBlack;
    // The symbols below are built from small filled rectangles around this column and the baseline
    // under it.
    const int32_t cx = r.Left + 8;
    const int32_t base = r.Top + 11;
    // The upright stands left of, right of or in the middle of the foot according to the kind, and
    // a decimal tab adds a dot. A bar tab leaves the box empty.
    switch (FTabKind) {
        case TTabKind::tkLeft:
            canvas.FillRect(TRect{cx - 2, r.Top + 4, cx, base + 1});
            canvas.FillRect(TRect{cx - 2, base - 1, cx + 4, base + 1});
            break;
        case TTabKind::tkRight:
            canvas.FillRect(TRect{cx + 1, r.Top + 4, cx + 3, base + 1});
            canvas.FillRect(TRect{cx - 3, base - 1, cx + 3, base + 1});
            break;
        case TTabKind::tkCenter:
        case TTabKind::tkDecimal:
            canvas.FillRect(TRect{cx, r.Top + 4, cx + 1, base + 1});
            canvas.FillRect(TRect{cx - 4, base - 1, cx + 5, base + 1});
            if (FTabKind == TTabKind::tkDecimal)
                canvas.FillRect(TRect{cx + 3, r.Top + 5, cx + 5, r.Top + 7});
            break;
        case TTabKind::tkBarTab:
            break;
    }
}

// Draws everything into an off-screen bitmap and copies it over at the end, so no half-finished
// state shows. Besides the picture it sets the margin edges and marker rectangles that Hover
// relies on.
void TLXORuler::Paint() {
    const int32_t w = ClientWidth();
    const int32_t h = ClientHeight();
    if (w <= 0 || h <= 0) return;
    std::unique_ptr<platform::TBitmap> buffer = platform::GraphicsBackend().CreateBitmap();
    buffer->SetSize(w, h);
    TCanvas& canvas = buffer->Canvas();
    const bool shaded = DrawOptions().Contains(TLXORulerDrawOption::wrShadedBackground);

    // The bottom line, the corner over a vertical ruler, the background.
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = ColorBorder();
    canvas.FillRect(TRect{0, h - 2, w, h});
    // With a vertical ruler attached, the border line starts after the corner so that the two
    // rulers join without a line between them.
    if (!FOptions.Contains(TLXORulerOption::lxoNoVertRulerAttached)) {
        canvas.Brush().Color = shaded ? kShadeFrom : ColorBack();
        canvas.FillRect(TRect{0, h - 2, std::min(kCornerWidth, w), h});
    }
    PaintBackground(canvas, TRect{0, 0, w, h - 2}, false);

    // The paper strip, the area outside the current cell and the margins.
    const int32_t offset = TextOffset();
    // Converted to count from the text edge like the markers: with a page of 12240 and a shown
    // left margin of 1440 the strip ends at 10800.
    const int32_t stripEnd = StripEnd() - offset;
    const int32_t paperLeft = PositionToPixel(-offset);
    const int32_t paperRight = PositionToPixel(stripEnd);
    const TRect paper{paperLeft, 4, paperRight, h - 6};
    canvas.Brush().Color = ColorPaper();
    canvas.FillRect(paper);
    canvas.Brush().Color = ColorMargin();
    // Within a table cell the strip outside the cell is shaded in the margin colour. The range is
    // empty when the paragraph is not in a cell.
    if (FCellRight > FCellLeft) {
        canvas.FillRect(TRect{paperLeft, 4, PositionToPixel(FCellLeft), h - 6});
        canvas.FillRect(TRect{PositionToPixel(FCellRight), 4, paperRight, h - 6});
    }
    // -1 means that the edge is not on show; Hover checks for it before testing the mouse
    // position.
    FLeftMarginPixel = FRightMarginPixel = -1;
    if (FMarginMode & 1) {
        // Position 0 is where the text starts, which is also the inner edge of the left margin.
        FLeftMarginPixel = PositionToPixel(0);
        canvas.Brush().Color = ColorMargin();
        canvas.FillRect(TRect{paperLeft, 4, FLeftMarginPixel, h - 6});
        canvas.Brush().Color = ColorBorder();
        // Hover accepts the mouse over this two-pixel line, so both places use the same width.
        canvas.FillRect(TRect{FLeftMarginPixel - 2, 4, FLeftMarginPixel, h - 6});
    }
    if (FMarginMode & 2) {
        FRightMarginPixel = PositionToPixel(FPageWidth - FLeftMargin - FRightMargin);
        canvas.Brush().Color = ColorMargin();
        canvas.FillRect(TRect{FRightMarginPixel, 4, paperRight, h - 6});
        canvas.Brush().Color = ColorBorder();
        canvas.FillRect(TRect{FRightMarginPixel, 4, FRightMarginPixel + 2, h - 6});
    }

    // The handler may draw on the strip at this point; the scale, the selector and the markers
    // come later and lie over its work.
    if (OnPaint) OnPaint(this, canvas, TRect{0, 0, w, h - 2});
    // The backward part of the scale exists only when the left margin is shown; otherwise nothing
    // lies before the text.
    PaintScale(canvas, PositionToPixel(0), FPageWidth - offset, (FMarginMode & 1) ? FLeftMargin : 0,
               false);
    if (FOptions.Contains(TLXORulerOption::wrShowTabSelector)) PaintTabSelector(canvas);

    for (TLXORulerMarker& marker : FMarkers) {
        if (marker.Kind != RulerMarker::Column && marker.Kind != RulerMarker::TableEdge) continue;
        // Flags the column and table-edge markers as fixed, so after painting Hover passes over
        // them.
        marker.Flags |= RulerMarker::Fixed;
        if (marker.Kind == RulerMarker::Column) {
            const int32_t x = PositionToPixel(marker.Position);
            canvas.Brush().Style = platform::TBrushStyle::bsSolid;
            canvas.Brush().Color = ColorTableMarker();
            canvas.FillRect(TRect{x - 6, 4, x + 7, h - 6});
        }
    }
    Paint3DLines(canvas, false);

    // True for positions off the visible strip. Both bounds count from the text edge, hence the
    // negative offset on the left.
    auto outside = [&](int32_t position) { return position < -offset || position > stripEnd; };
    // Column markers are drawn first, then tabs, then indents. Later ones cover earlier ones, and
    // Hover searches in the reverse order so that the glyph on top is the one picked.
    for (TLXORulerMarker& marker : FMarkers)
        if (marker.Kind == RulerMarker::Column || marker.Kind == RulerMarker::TableEdge)
            DrawMarker(*buffer, marker, false);
    for (TLXORulerMarker& marker : FMarkers)
        if (IsTabKind(marker.Kind))
            DrawMarker(*buffer, marker,
                       outside(marker.Position) || (marker.Flags & RulerMarker::NotUniform));
    for (TLXORulerMarker& marker : FMarkers) {
        if (!IsIndentKind(marker.Kind)) continue;
        const bool out = outside(marker.Position);
        if (out) {
            // Drawn at the strip's edge it lies beyond, greyed.
            TLXORulerMarker shown = marker;
            // Only the copy is moved to the edge. The marker keeps its real position, so painting
            // does not alter the value a drag would start from.
            shown.Position = marker.Position < -offset ? -offset : stripEnd;
            DrawMarker(*buffer, shown, true);
            // The rectangle of the drawn copy is taken over so that the marker can be grabbed
            // where it appears.
            marker.Rect = shown.Rect;
        } else {
            DrawMarker(*buffer, marker, (marker.Flags & RulerMarker::NotUniform) != 0);
        }
    }
    Canvas().Draw(0, 0, *buffer);
}

// ---- Mouse ----

void TLXORuler::MouseDown(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                          int32_t y) {
    // Recorded even for a press that is ignored, because DblClick uses the point to choose a
    // dialog.
    if (button == platform::TMouseButton::mbLeft) FDownPoint = {x, y};
    if (button == platform::TMouseButton::mbLeft && !MouseDownIgnored()) {
        FButtonHeld = true;
        // Shift at the press makes a left indent move by itself, leaving the first-line marker
        // where it is.
        FMoveLeftAlone = shift.Contains(TShiftStateItem::ssShift);
        // Grabbing something blocks the adding of tabs for half a second, so that a click on a
        // marker does not also create a tab stop.
        if (FCurrent >= 0 || FMarginDrag != 0) FTabBlockedUntil = NowMs() + kTabBlockMs;
    }
    TLXOCustomRuler::MouseDown(button, shift, x, y);
}

// With the button up, Hover chooses what a press would grab; with it down, that choice stays fixed
// and is dragged. A press itself does no hit testing.
void TLXORuler::MouseMove(platform::TShiftState shift, int32_t x, int32_t y) {
    if (FButtonHeld && FMarginDrag != 0)
        DragMargin(x);
    else if (FButtonHeld && FCurrent >= 0)
        DragMarker(shift, x, y);
    else if (!FButtonHeld)
        Hover(shift, x, y);
    TLXOCustomRuler::MouseMove(shift, x, y);
}

void TLXORuler::Hover(platform::TShiftState shift, int32_t x, int32_t y) {
    if (FOptions.Contains(TLXORulerOption::lxoRulerReadOnly)) return;
    // Holding Ctrl ignores the indents, which lets the user reach a tab stop lying beneath one.
    const bool skipIndents = shift.Contains(TShiftStateItem::ssCtrl);
    auto inside = [&](const TRect& r) {
        return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
    };
    // Indents lie on top of tabs, tabs on top of column markers.
    int32_t hit = -1;
    for (int32_t pass = 0; pass < 3 && hit < 0; ++pass) {
        for (size_t i = 0; i < FMarkers.size() && hit < 0; ++i) {
            const TLXORulerMarker& m = FMarkers[i];
            if (m.Flags & RulerMarker::Fixed) continue;
            const bool wanted = pass == 0   ? IsIndentKind(m.Kind) && !skipIndents
                                : pass == 1 ? IsTabKind(m.Kind)
                                            : m.Kind == RulerMarker::Column;
            if (wanted && inside(m.Rect)) hit = static_cast<int32_t>(i);
        }
    }
    if (hit >= 0) {
        const uint8_t kind = FMarkers[hit].Kind;
        SetCursor(IsTabKind(kind) ? platform::crDrag : platform::crSizeWE);
        FCurrent = hit;
        FMarginDrag = 0;
        // The mouse is captured while still hovering, so the move that leaves the marker also
        // arrives here and can reset the cursor and the choice.
        SetMouseCapture(true);
        return;
    }
    FCurrent = -1;
    // Page margins come last, after the markers, and only when the fields really hold page margins
    // rather than those of a table.
    if (!FOptions.Contains(TLXORulerOption::lxoPageMarginsReadOnly) && !FMarginsFromTable) {
        int32_t margin = 0;
        if ((FMarginMode & 1) && FLeftMarginPixel >= 0 && x >= FLeftMarginPixel - 2 &&
            x <= FLeftMarginPixel)
            margin = 1;
        else if ((FMarginMode & 2) && FRightMarginPixel >= 0 && x >= FRightMarginPixel &&
                 x <= FRightMarginPixel + 2)
            margin = 2;
        if (margin != 0) {
            FMarginDrag = margin;
            SetCursor(platform::crSizeWE);
            SetMouseCapture(true);
            return;
        }
    }
    FMarginDrag = 0;
    SetCursor(platform::crDefault);
    SetMouseCapture(false);
}

// Changes only the ruler's own fields and shows the guide; the header is written by DropMargin on
// release.
void TLXORuler::DragMargin(int32_t x) {
    const int32_t f = std::max(PixelToTwips(x), 0);
    if (FMarginDrag == 1) {
        // A position that would leave less than the least text width is refused, not clamped, so
        // the last accepted margin stays. On a page of 12240 with a right margin of 1440 the left
        // margin must stay below 10080.
        if (f < FPageWidth - FRightMargin - kMinTextWidth) FLeftMargin = f;
        ShowGuide(TwipsToPixel(FLeftMargin), true);
    } else {
        // The right margin is what remains beyond the mouse: 10800 on a page of 12240 gives 1440.
        if (FLeftMargin + kMinTextWidth < f) FRightMargin = std::max(FPageWidth - f, 0);
        ShowGuide(TwipsToPixel(FPageWidth - FRightMargin), true);
    }
    Repaint();
}

void TLXORuler::DragMarker(platform::TShiftState shift, int32_t x, int32_t y) {
    TLXORulerMarker& m = FMarkers[FCurrent];
    const int32_t offset = TextOffset();
    // Brings the mouse into marker coordinates, counted from the text edge.
    int32_t g = PixelToTwips(x) - offset;
    // Snaps to quarter centimetres by cutting off the rest: 3.9 cm becomes 15.6 quarters, then 15,
    // then 3.75 cm. Alt switches this off, and inches are not snapped.
    if (FOptions.Contains(TLXORulerOption::lxoUseIntervalls) &&
        Units() == TLXORulerUnit::wrCentimeter && !shift.Contains(TShiftStateItem::ssAlt))
        g = CmToTwips(std::trunc(TwipsToCm(g) * 4) / 4.0);
    g = std::clamp(g, m.MinPosition, std::max(m.MinPosition, m.MaxPosition));
    // A marker's own range can reach past the drawn strip, as the right indent's does, so the
    // position is limited to the strip as well.
    g = std::clamp(g, -offset, std::max(-offset, StripEnd() - offset));
    bool changed = false;
    if (IsTabKind(m.Kind)) {
        // A tab pulled more than 3 pixels below the ruler is marked for removal, and pulling it
        // back up clears the mark. Nothing is deleted until the button is released.
        const uint8_t flags = y > ClientHeight() + 3 ? (m.Flags | RulerMarker::Removing)
                                                     : (m.Flags & ~RulerMarker::Removing);
        changed = flags != m.Flags;
        m.Flags = flags;
    }
    if (g == m.Position) {
        if (changed) Repaint();
        return;
    }
    ShowGuide(PositionToPixel(g), true);
    if (m.Kind == RulerMarker::LeftIndent || m.Kind == RulerMarker::LeftIndentHandle) {
        const int32_t right = FindMarker(RulerMarker::RightIndent);
        // The left indent may not pass the right one.
        if (right >= 0) g = std::min(g, FMarkers[right].Position);
        // Dragging in the upper part of the ruler, above row 16 for a height of 26, also separates
        // the left indent from the first line. Once set, this holds until the next press.
        if (y < ClientHeight() / 2 + 3) FMoveLeftAlone = true;
        if (!FMoveLeftAlone) {
            const int32_t first = FindMarker(RulerMarker::FirstIndent);
            // Shifts the first-line marker by the same distance, so the stored relative value
            // stays right: moving left from 720 to 1080 takes first from 360 to 720. It needs the
            // old m.Position, so it must run before the assignment below.
            if (first >= 0) FMarkers[first].Position += g - m.Position;
        }
    } else if (m.Kind == RulerMarker::RightIndent) {
        const int32_t left = FindMarker(RulerMarker::LeftIndent);
        // Keeps the right indent at least 140 twips to the right of the left indent.
        if (left >= 0) g = std::max(g, FMarkers[left].Position + kMinIndentGap);
    }
    m.Position = g;
    Repaint();
}

// Ends a drag or hover completely: with both targets cleared, the next press grabs nothing until
// Hover has chosen again.
void TLXORuler::ReleaseMouse() {
    SetCursor(platform::crDefault);
    SetMouseCapture(false);
    FCurrent = -1;
    FMarginDrag = 0;
}

void TLXORuler::MouseUp(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                        int32_t y) {
    if (button == platform::TMouseButton::mbLeft) {
        const bool wasHeld = FButtonHeld;
        // Must be cleared before the drop, since SetDocument leaves the markers untouched while
        // the button counts as held and the reread would change nothing.
        FButtonHeld = false;
        // Lets SetDocument know that its reread comes from this release, so that it does not
        // discard the cell range at the start.
        FInMouseUp = true;
        // The guide is erased by XOR, which works only while the editor's pixels are unchanged, so
        // it goes before the drop alters the document.
        HideGuide();
        if (wasHeld && (FCurrent >= 0 || FMarginDrag != 0)) {
            // Restarts the half-second block at the release, since a long drag would have
            // outlasted the one set at the press.
            FTabBlockedUntil = NowMs() + kTabBlockMs;
            if (FMarginDrag != 0)
                DropMargin();
            else
                DropMarker();
            ReleaseMouse();
        } else if (FCurrent < 0 && FMarginDrag == 0 &&
                   FOptions.Contains(TLXORulerOption::wrShowTabSelector)) {
            const TRect r = TabSelectorRect();
            if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
                // Cycles left, right, centre, decimal and back to left. A bar tab is not part of
                // the cycle and stays as it is.
                switch (FTabKind) {
                    case TTabKind::tkLeft:
                        FTabKind = TTabKind::tkRight;
                        break;
                    case TTabKind::tkRight:
                        FTabKind = TTabKind::tkCenter;
                        break;
                    case TTabKind::tkCenter:
                        FTabKind = TTabKind::tkDecimal;
                        break;
                    case TTabKind::tkDecimal:
                        FTabKind = TTabKind::tkLeft;
                        break;
                    case TTabKind::tkBarTab:
                        break;
                }
                Repaint();
            }
        }
        FInMouseUp = false;
        // Click gets no coordinates of its own and reads this point.
        FUpPoint = {x, y};
    }
    TLXOCustomRuler::MouseUp(button, shift, x, y);
}

// Writes the dragged margin to the header if the change is allowed.
void TLXORuler::DropMargin() {
    if (FDocument && !FMarginsFromTable) {
        TTextHeader* header = FDocument->Header();
        if (FMarginDrag == 1 && DoChanging(TLXORulerElement::lxorulerMarginLeft)) {
            header->SetLeftMargin(FLeftMargin);
            DoChanged(TLXORulerElement::lxorulerMarginLeft);
        } else if (FMarginDrag == 2 && DoChanging(TLXORulerElement::lxorulerMarginRight)) {
            header->SetRightMargin(FRightMargin);
            DoChanged(TLXORulerElement::lxorulerMarginRight);
        }
    }
    // Runs on refusal too, which brings the header's margins back into the fields the drag had
    // changed.
    ReRead();
}

void TLXORuler::DropMarker() {
    // A copy, because erasing the marker or rereading the document would invalidate a reference
    // into the list.
    const TLXORulerMarker m = FMarkers[FCurrent];
    TLXOAbstractCharParAttrInterface* attrs = AttrInterface();
    auto position = [&](uint8_t kind) {
        const int32_t i = FindMarker(kind);
        return i >= 0 ? FMarkers[i].Position : 0;
    };
    if (IsTabKind(m.Kind)) {
        if (DoChanging(TLXORulerElement::lxorulerTab)) {
            if (m.Flags & RulerMarker::Removing) {
                if (attrs) {
                    FDocument->StartNewUndoStep();
                    // The tab is named by its position before the drag, the only one the document
                    // knows.
                    attrs->TabDelete(m.InitialPosition);
                } else {
                    // Without an attribute interface there is no document tab to delete, so only
                    // the marker goes.
                    FMarkers.erase(FMarkers.begin() + FCurrent);
                }
            } else if (attrs) {
                // Takes off the cell offset again: in a cell starting at 2000, a marker dropped at
                // 2720 is stored as 720.
                attrs->TabMove(m.InitialPosition, m.Position - FCellLeft);
            }
            DoChanged(TLXORulerElement::lxorulerTab);
        }
    } else if (m.Kind == RulerMarker::FirstIndent) {
        if (DoChanging(TLXORulerElement::lxorulerFirstIndent)) {
            // Stored as the distance from the left indent: a marker at 360 with the left indent at
            // 720 gives -360, a hanging indent.
            if (attrs)
                attrs->SetParAttr(AttrCode::IndentFirst,
                                  m.Position - position(RulerMarker::LeftIndent));
            DoChanged(TLXORulerElement::lxorulerFirstIndent);
        }
    } else if (m.Kind == RulerMarker::RightIndent) {
        if (DoChanging(TLXORulerElement::lxorulerRightIndent)) {
            // Measured back from the cell's right edge, or from the end of the text outside
            // tables. With a text width of 9360 a marker at 8640 gives 720.
            const int32_t value = FCellRight > FCellLeft
                                      ? FCellRight - m.Position
                                      : FPageWidth - FLeftMargin - FRightMargin - m.Position;
            if (attrs) attrs->SetParAttr(AttrCode::IndentRight, value);
            DoChanged(TLXORulerElement::lxorulerRightIndent);
        }
    } else if (m.Kind == RulerMarker::LeftIndent || m.Kind == RulerMarker::LeftIndentHandle) {
        if (DoChanging(TLXORulerElement::lxorulerLeftIndent)) {
            if (attrs) {
                attrs->BeginUpdate();
                // When the left indent moved alone, the first-line marker stood still, so its
                // relative value has to change: first at 360 with left now at 1080 gives -720.
                // When both moved together the stored value is still right.
                if (FMoveLeftAlone)
                    attrs->SetParAttr(AttrCode::IndentFirst,
                                      position(RulerMarker::FirstIndent) - m.Position);
                attrs->SetParAttr(AttrCode::IndentLeft, m.Position - FCellLeft);
                attrs->EndUpdate();
            }
            DoChanged(TLXORulerElement::lxorulerLeftIndent);
        }
    } else {
        // The remaining kinds have no attribute to write, so nothing is reread either.
        return;
    }
    // Also reached after a refusal, where rereading puts the marker back to the document's value.
    if (FDocument) ReRead();
}

// Adds a tab stop of the selector's kind at the point of release, after ruling out the selector
// box, drags and clicks off the strip.
void TLXORuler::Click() {
    TLXOCustomRuler::Click();
    if (!FDocument) return;
    const int32_t x = FUpPoint.X;
    const int32_t y = FUpPoint.Y;
    if (FOptions.Contains(TLXORulerOption::wrShowTabSelector)) {
        const TRect r = TabSelectorRect();
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return;
    }
    // Counted from the edge of the text or of the current cell, which is how tab stops are stored.
    const int32_t g = PixelToTwips(x) - TextOffset() - FCellLeft;
    if (g < 1 || g >= FPageWidth - FRightMargin) return;
    // The time test catches the click that ends a drag: by then the targets may already be
    // cleared, but the block still runs.
    if (FCurrent >= 0 || FMarginDrag != 0 || NowMs() < FTabBlockedUntil) return;
    if (y < 5 || y > ClientHeight() - 4) return;
    if (!DoChanging(TLXORulerElement::lxorulerTab)) return;
    // Begun only after consent, so a refused click leaves no empty undo step.
    FDocument->StartNewUndoStep();
    if (TLXOAbstractCharParAttrInterface* attrs = AttrInterface()) attrs->TabAdd(g, FTabKind, 0, 0);
    // Comes before DoChanged so that an OnChanged handler finds the ruler already showing the new
    // tab.
    ReRead();
    DoChanged(TLXORulerElement::lxorulerTab);
    Repaint();
}

void TLXORuler::DblClick() {
    // Drops whatever the hover had chosen, so that no drag is pending behind the dialog.
    ReleaseMouse();
    bool handled = false;
    if (auto* editor = dynamic_cast<TLXOCustomRtfEdit*>(FControl)) {
        const int32_t stripRight = PositionToPixel(StripEnd() - TextOffset());
        // A double click on the strip opens the tab stops dialog; one at the upper edge or beyond
        // the right end of the strip opens page setup.
        handled = editor->OpenDialog(FDownPoint.Y > 5 && FDownPoint.X < stripRight
                                         ? TLXOCustomRtfEditDialog::lxodiaTabstops
                                         : TLXOCustomRtfEditDialog::lxodiaPageSetup);
    }
    // The inherited handling runs only if no editor is attached or the dialog was not handled.
    if (!handled) TLXOCustomRuler::DblClick();
    IgnoreMouseDownAfterDoubleClick();
}

// ---- The vertical ruler ----

TLXOVertRuler::TLXOVertRuler(platform::TComponent* owner)
    : TLXOCustomRuler(owner),
      FPageHeight(CmToTwips(29.7)),
      FTopMargin(CmToTwips(2)),
      FBottomMargin(CmToTwips(2)) {
    FOrigin = 20;
    SetBounds(0, 0, kRulerBreadth, 100);
    SetAlign(platform::TAlign::alLeft);
}

void TLXOVertRuler::Loaded() {
    TLXOCustomRuler::Loaded();
    SetBounds(Left(), Top(), kRulerBreadth, Height());
}

// Takes only page measures from the header. The paragraph has no effect on the vertical ruler,
// which shows no indents or tabs.
void TLXOVertRuler::SetDocument(TLXORTFDataCollection* document, platform::TWinControl* control,
                                TParagraph* paragraph) {
    TLXOCustomRuler::SetDocument(document, control, paragraph);
    // A drag keeps its own margins until the button is released.
    if (document && !(FButtonHeld && FMarginDrag != 0)) {
        TTextHeader* header = document->Header();
        FPageHeight = header->PageHeight();
        FTopMargin = header->TopMargin();
        FBottomMargin = header->BottomMargin();
    }
    Invalidate();
}

void TLXOVertRuler::Paint() {
    const int32_t w = ClientWidth();
    const int32_t h = ClientHeight();
    if (w <= 0 || h <= 0) return;
    std::unique_ptr<platform::TBitmap> buffer = platform::GraphicsBackend().CreateBitmap();
    buffer->SetSize(w, h);
    TCanvas& canvas = buffer->Canvas();
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = ColorBorder();
    canvas.FillRect(TRect{w - 2, 0, w, h});
    PaintBackground(canvas, TRect{0, 0, w - 2, h}, true);

    // Plays the part of TextOffset in the horizontal ruler: the strip starts at the page's top
    // edge when bit 1 is set, otherwise at the text.
    const int32_t offset = (FMarginMode & 1) ? FTopMargin : 0;
    const int32_t stripLength =
        (FMarginMode & 1) ? FPageHeight : FPageHeight - FTopMargin - FBottomMargin;
    const int32_t paperTop = TwipsToPixel(0);
    const int32_t paperBottom = TwipsToPixel(stripLength);
    canvas.Brush().Color = ColorPaper();
    canvas.FillRect(TRect{4, paperTop, w - 6, paperBottom});
    // As in the horizontal ruler, -1 marks an edge that is not drawn and must not be hit.
    FTopPixel = FBottomPixel = -1;
    if (FMarginMode & 1) {
        FTopPixel = TwipsToPixel(offset);
        canvas.Brush().Color = ColorMargin();
        canvas.FillRect(TRect{4, paperTop, w - 6, FTopPixel});
        canvas.Brush().Color = ColorBorder();
        canvas.FillRect(TRect{4, FTopPixel - 2, w - 6, FTopPixel});
    }
    if (FMarginMode & 2) {
        // The end of the text height, counted from the start of the strip. With 15840 high and
        // margins of 1440 it lies at 14400 when the top margin is shown.
        FBottomPixel = TwipsToPixel(offset + FPageHeight - FTopMargin - FBottomMargin);
        canvas.Brush().Color = ColorMargin();
        canvas.FillRect(TRect{4, FBottomPixel, w - 6, paperBottom});
        canvas.Brush().Color = ColorBorder();
        canvas.FillRect(TRect{4, FBottomPixel, w - 6, FBottomPixel + 2});
    }
    Paint3DLines(canvas, true);
    // Here the handler runs after the 3D lines and can draw over them; only the scale is painted
    // on top.
    if (OnPaint) OnPaint(this, canvas, TRect{0, 0, w - 2, h});
    PaintScale(canvas, TwipsToPixel(offset), FPageHeight - offset,
               (FMarginMode & 1) ? FTopMargin : 0, true);
    Canvas().Draw(0, 0, *buffer);
}

void TLXOVertRuler::MouseDown(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                              int32_t y) {
    if (button == platform::TMouseButton::mbLeft && !MouseDownIgnored()) FButtonHeld = true;
    TLXOCustomRuler::MouseDown(button, shift, x, y);
}

// Hovering chooses the margin and dragging changes the fields, as in the horizontal ruler, but
// margins are the only targets.
void TLXOVertRuler::MouseMove(platform::TShiftState shift, int32_t x, int32_t y) {
    if (FButtonHeld && FMarginDrag != 0) {
        const int32_t d = std::max(PixelToTwips(y), 0);
        if (FMarginDrag == 1) {
            // The least text width serves as the least text height here. A position that breaks it
            // leaves the margin at its last accepted value.
            if (d < FPageHeight - FBottomMargin - kMinTextWidth) FTopMargin = d;
        } else if (FTopMargin + kMinTextWidth < d) {
            FBottomMargin = std::max(FPageHeight - d, 0);
        }
        // The guide follows the mouse itself, even where the margin has stopped at its limit.
        ShowGuide(y, false);
        Repaint();
    } else if (!FButtonHeld) {
        int32_t margin = 0;
        // The mouse is accepted up to 4 pixels from the edge, a wider band than the 2-pixel line
        // that is drawn.
        if ((FMarginMode & 1) && FTopPixel >= 0 && y >= FTopPixel - 4 && y <= FTopPixel)
            margin = 1;
        else if ((FMarginMode & 2) && FBottomPixel >= 0 && y >= FBottomPixel &&
                 y <= FBottomPixel + 4)
            margin = 2;
        FMarginDrag = margin;
        SetCursor(margin != 0 ? platform::crSizeNS : platform::crDefault);
        // Capture is held while the mouse is over an edge and given up as soon as a move finds it
        // elsewhere.
        SetMouseCapture(margin != 0);
    }
    TLXOCustomRuler::MouseMove(shift, x, y);
}

void TLXOVertRuler::MouseUp(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                            int32_t y) {
    if (button == platform::TMouseButton::mbLeft) {
        const bool wasHeld = FButtonHeld;
        // Cleared first, or the SetDocument call at the end could take the drag to be still
        // running and keep its margins.
        FButtonHeld = false;
        SetCursor(platform::crDefault);
        SetMouseCapture(false);
        HideGuide();
        if (wasHeld && FMarginDrag != 0 && FDocument) {
            TTextHeader* header = FDocument->Header();
            // With FIgnoreReadonly set, the test short-circuits and neither the engines nor the
            // OnChanging handler are asked; DoChanged still follows.
            if (FMarginDrag == 1 &&
                (FIgnoreReadonly || DoChanging(TLXORulerElement::lxorulerMarginTop))) {
                header->SetTopMargin(FTopMargin);
                DoChanged(TLXORulerElement::lxorulerMarginTop);
            } else if (FMarginDrag == 2 &&
                       (FIgnoreReadonly || DoChanging(TLXORulerElement::lxorulerMarginBottom))) {
                header->SetBottomMargin(FBottomMargin);
                DoChanged(TLXORulerElement::lxorulerMarginBottom);
            }
        }
        FMarginDrag = 0;
        // Reloads the header's values, which confirms an accepted margin and reverts a refused
        // one.
        if (FDocument) SetDocument(FDocument, FControl, nullptr);
    }
    TLXOCustomRuler::MouseUp(button, shift, x, y);
}

// Unlike the horizontal ruler this opens no dialog itself. It drops the pending margin, lets the
// inherited handling run and then blocks presses for a moment.
void TLXOVertRuler::DblClick() {
    SetCursor(platform::crDefault);
    SetMouseCapture(false);
    FMarginDrag = 0;
    TLXOCustomRuler::DblClick();
    IgnoreMouseDownAfterDoubleClick();
}

}  // namespace richtext
