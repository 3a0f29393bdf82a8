// Page painting: one laid-out page onto any canvas (the desktop buffer, a
// printer, a PDF or a style sample), with its paper, margins, watermark,
// grids, label cells, header and footer blocks, objects, lines and page
// border, in a fixed order with the events around it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/borders.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/labeldef.h"
#include "richtext/model/object.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

using platform::TBrushStyle;
using platform::TCanvas;
using platform::TColor;
using platform::TPenStyle;
using platform::TPoint;
using platform::TRect;
using platform::TSize;

namespace {

using M = TLXOPaintMode;

constexpr TColor kBlack = 0x000000;
constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kGrey = 0x808080;
constexpr TColor kBlue = 0xFF0000;
// The two shades of the drop shadow at the right and bottom of a printed page frame, the inner
// line and the one outside it.
constexpr TColor kShadowInner = 0x151515;
constexpr TColor kShadowOuter = 0x505050;
constexpr TColor kGroupBand = 0x83DA76;
// Comment markers written for PDF targets.
constexpr uint32_t kMarkerArtifactEnd = 605;
constexpr uint32_t kMarkerPageStart = 606;
constexpr uint32_t kMarkerTableElement = 3013;
constexpr uint32_t kMarkerElementOpen = 3014;
constexpr uint32_t kMarkerElementClose = 3015;
// Page frame bits of a page setup.
constexpr uint8_t kFrameOn = 0x01;
constexpr uint8_t kFrameTop = 0x08;
constexpr uint8_t kFrameBottom = 0x10;
constexpr uint8_t kFrameLeft = 0x20;
constexpr uint8_t kFrameRight = 0x40;
// Paragraph state bit of a collapsed report group.
constexpr int32_t kParGroupCollapsed = 25;
// Result bits of the cell painting hook.
constexpr uint8_t kHookWantsPassC = 1;
constexpr uint8_t kHookEndsPage = 2;

// The limits are half the int32 range, so two results can be added or subtracted without overflow.
// NaN, which would pass through clamp and has no integer value, becomes 0.
int32_t Clamp32(double v) {
    if (!(v == v)) return 0;
    return static_cast<int32_t>(
        std::clamp(v, static_cast<double>(INT32_MIN / 2), static_cast<double>(INT32_MAX / 2)));
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t Round(double v) {
    return Clamp32(std::round(v));
}

// This relies on the paragraph types of all report bands lying in one unbroken range between these
// two constants.
bool IsReportBand(const TParagraph* par) {
    return par && par->ParType() >= kParTypeReportGroup && par->ParType() <= kParTypeReportFooter;
}

bool IsBodyKind(TLXOPagePropertyKind kind) {
    return kind == TLXOPagePropertyKind::lxoIsBody || kind == TLXOPagePropertyKind::lxoIsLoadedBody;
}

// The cell a line belongs to (the cell paragraph itself for a cell box), or
// nil outside tables.
TParagraph* CellOf(TParagraph* par) {
    if (!par) return nullptr;
    if (par->HasState(kParCell)) return par;
    return par->Cell();
}

// Whether line LineNo of Par shows at least one character.
bool LineHasCharacters(TParagraph* par, uint32_t lineNo) {
    // A paragraph that has characters but no line records yet counts as showing text. If it has
    // records and the number lies beyond them, it does not.
    if (!par || par->Count() <= 0) return false;
    const auto& lines = par->Lines();
    if (lineNo < lines.size()) return lines[lineNo].CharCount > 0;
    return lines.empty();
}

// The whole page paint of one call: the steps in order, working on the
// context the engine's line painters read.
class TLXOPagePainter {
  public:
    TLXOPagePainter(TLXORTFEnginePaint& engine, TLXOPagePaintContext& ctx)
        : E(engine), C(ctx), Canvas(*ctx.Canvas) {}

    void Paint();
    // The DC state level saved for the page's mapping (0: none).
    int32_t SavedLevel = 0;

  private:
    bool Desktop() const { return C.Has(M::lxopInPaintDesktop); }
    // Structure markers need both a PDF target and a tagging level above 0.
    bool PdfTagging() const { return C.Has(M::lxopInPaintForwPDF) && E.TaggingLevel > 0; }
    void Resolutions();
    void PageSize();
    void PaperAndMargins();
    void Watermark();
    void ExternPage();
    bool MapPage();
    void ManualPageBreak();
    void BackgroundPicture();
    void Grids();
    void LabelCells();
    void BackLayer();
    bool PassA();
    void PassB();
    bool PassC();
    void FrontLayer();
    void PageBorder();
    void Fire(TLXOInternPaintParMode mode, const TLXOPageLine& line);
    bool CallHook(const TLXOPageLine& line, uint8_t preset);

    TLXORTFEnginePaint& E;
    TLXOPagePaintContext& C;
    TCanvas& Canvas;
    // A copy of the desktop entry taken at the start of the paint, so all steps work from the same
    // sizes, margins and flags.
    TLXODesktopPage Entry;
    TRect PageRect;
    // Read from the canvas before any step changes its mapping; MapPage needs the caller's value
    // to set the page's own origin.
    TPoint CallerWindowOrg;
    int32_t LogPixelsX = 0;
    int32_t LogPixelsY = 0;
    int32_t ResX = 0;  // the engine's layout resolutions
    int32_t ResY = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool UseHook = false;
    // Set by CallHook and kept for the rest of the page: one line asking for the extra pass is
    // enough to run it over all lines.
    bool HookWantsC = false;
    // Tells PassC that there were cell lines in PassB whose borders are still to be drawn.
    bool SkippedCellBox = false;
};

void TLXOPagePainter::Resolutions() {
    // 5: the target's resolutions from its mapping when not given.
    const TSize wext = Canvas.WindowExt();
    const TSize vext = Canvas.ViewportExt();
    CallerWindowOrg = Canvas.WindowOrg();
    LogPixelsX = Canvas.PixelsPerInchX();
    LogPixelsY = Canvas.PixelsPerInchY();
    // The resolution is window units per device unit times device pixels per inch. A window extent
    // of 1500 over a viewport extent of 100 at 96 pixels per inch gives 1440. A zero viewport
    // extent leaves the resolution at 0, and Paint then gives up.
    if (C.XRes == 0 && vext.cx != 0)
        C.XRes = Round(static_cast<double>(wext.cx) / vext.cx * LogPixelsX);
    if (C.YRes == 0 && vext.cy != 0)
        C.YRes = Round(static_cast<double>(wext.cy) / vext.cy * LogPixelsY);
}

// A size given by the caller is used as it is, and 0 means to derive it from the desktop entry. An
// entry 816 pixels wide on a 96 dpi screen becomes 5100 units at a target resolution of 600. The
// size follows the flags passed in the call, while the margin shift follows the flags of the entry
// itself.
void TLXOPagePainter::PageSize() {
    // 6.
    const int32_t screen = E.ScreenRes > 0 ? E.ScreenRes : 96;
    const uint16_t flags = C.Params.EntryFlags;
    Width = C.Params.Width;
    Height = C.Params.Height;
    if (Width == 0) {
        int32_t w = Entry.WidthPx;
        if (Desktop() && (flags & kEntryNoHorzMargins))
            w -= Entry.MarginLeftPx + Entry.MarginRightPx;
        Width = platform::MulDiv(w, C.XRes, screen);
    }
    if (Height == 0) {
        int32_t h = Entry.HeightPx;
        // The used height is measured from the top of the page, so the top margin is taken off to
        // get the height of the part shown. A negative used height counts as not known.
        if ((flags & kEntryUsedHeight) && Entry.UsedHeightPx >= 0)
            h = Entry.UsedHeightPx - Entry.MarginTopPx;
        else if (Desktop() && (flags & kEntryNoVertMargins))
            h = Entry.HeightPx - Entry.MarginTopPx - Entry.MarginBottomPx;
        Height = platform::MulDiv(h, C.YRes, screen);
    }
    // Cleared here and filled only for the desktop. Watermark and ExternPage read the shift;
    // MapPage then works it into the viewport origin and sets it back to 0.
    C.MarginShiftX = 0;
    C.MarginShiftY = 0;
    if (Desktop()) {
        if (Entry.Flags & kEntryNoHorzMargins)
            C.MarginShiftX = platform::MulDiv(Entry.OriginX, C.XRes, screen);
        TLXORTFDataBlock* shown = E.GetDisplayedBlock();
        // The vertical shift applies to body blocks alone; a displayed header or footer stays
        // unshifted.
        if ((Entry.Flags & kEntryNoVertMargins) && shown && IsBodyKind(shown->Kind()))
            C.MarginShiftY = platform::MulDiv(Entry.OriginY, C.YRes, screen);
    }
    PageRect = TRect{C.Params.X, C.Params.Y, C.Params.X + Width, C.Params.Y + Height};
}

void TLXOPagePainter::PaperAndMargins() {
    // 7.
    if (C.Has(M::lxopNoPageBackground)) {
        // The brush is left clear here, and later text output depends on the brush state as it
        // finds it.
        Canvas.Brush().Style = TBrushStyle::bsClear;
    } else {
        const TColor paper = Entry.PaperColor;
        // White or window-coloured paper is left unpainted for PDF and for targets that treat
        // white as transparent, so what lies beneath shows through. Other colours are filled in.
        const bool transparent =
            (C.Has(M::lxopWhiteIsTransparent) || C.Has(M::lxopInPaintForwPDF)) &&
            (paper == kWhite || paper == platform::clWindow);
        if (!transparent) {
            Canvas.Brush().Style = TBrushStyle::bsSolid;
            Canvas.Brush().Color = paper;
            Canvas.FillRect(PageRect);
        }
    }
    if (C.Has(M::lxopPrintPageFrame) && !Desktop()) {
        const TRect& r = PageRect;
        Canvas.Pen().Color = kBlack;
        Canvas.Pen().Style = TPenStyle::psSolid;
        Canvas.Pen().Width = 1;
        const TBrushStyle brush = Canvas.Brush().Style;
        Canvas.Brush().Style = TBrushStyle::bsClear;
        // Drawn one unit outside the page, so the frame does not cover the page's own edge. The
        // brush is clear meanwhile because a solid one would paint over the paper.
        Canvas.Rectangle(TRect{r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1});
        Canvas.Brush().Style = brush;
        // Pages of five units or less get no shadow. The two lines lie one and two units beyond
        // the right and bottom edges and start one unit below the top, which gives the look of
        // depth.
        if (Width > 5) {
            Canvas.Pen().Color = kShadowInner;
            Canvas.MoveTo(r.Right + 1, r.Top + 1);
            Canvas.LineTo(r.Right + 1, r.Bottom + 1);
            Canvas.LineTo(r.Left, r.Bottom + 1);
            Canvas.Pen().Color = kShadowOuter;
            Canvas.MoveTo(r.Right + 2, r.Top + 1);
            Canvas.LineTo(r.Right + 2, r.Bottom + 2);
            Canvas.LineTo(r.Left, r.Bottom + 2);
            Canvas.Pen().Color = kBlack;
        }
    }
    // A virtual page passed in by the caller has no margins of a desktop entry to show.
    if (C.Params.VirtPage || !C.Has(M::lxopShowMargins)) return;
    // The text area: the page less the margins the entry shows.
    const int32_t screen = E.ScreenRes > 0 ? E.ScreenRes : 96;
    const bool hideH = Desktop() && (Entry.Flags & kEntryNoHorzMargins);
    const bool hideV = Desktop() && (Entry.Flags & kEntryNoVertMargins);
    const double zoom = Desktop() ? C.Zoom : 1.0;
    const auto px = [&](int32_t margin, int32_t res) {
        // The margin goes from screen pixels to target units first and is zoomed after that: 96
        // pixels at a resolution of 96 and zoom 1.5 give 144. Off the desktop the zoom is 1.
        return Round(platform::MulDiv(margin, res, screen) * zoom);
    };
    const int32_t ml = hideH ? 0 : px(Entry.MarginLeftPx, C.XRes);
    const int32_t mr = hideH ? 0 : px(Entry.MarginRightPx, C.XRes);
    const int32_t mt = hideV ? 0 : px(Entry.MarginTopPx, C.YRes);
    const int32_t mb = hideV ? 0 : px(Entry.MarginBottomPx, C.YRes);
    const TRect area{PageRect.Left + ml, PageRect.Top + mt, PageRect.Right - mr,
                     PageRect.Bottom - mb};
    Canvas.Pen().Color = platform::clBtnShadow;
    Canvas.Pen().Style = TPenStyle::psDot;
    Canvas.Pen().Width = 1;
    // Each margin line is drawn only if its margin is wider than 0, and a direction whose margins
    // are hidden gets none. The corners still come from all four values, so the remaining lines
    // end where the text area does.
    if (!hideH) {
        if (Entry.MarginLeftPx > 0) {
            Canvas.MoveTo(area.Left, area.Top);
            Canvas.LineTo(area.Left, area.Bottom);
        }
        if (Entry.MarginRightPx > 0) {
            Canvas.MoveTo(area.Right, area.Top);
            Canvas.LineTo(area.Right, area.Bottom);
        }
    }
    if (!hideV) {
        if (Entry.MarginTopPx > 0) {
            Canvas.MoveTo(area.Left, area.Top);
            Canvas.LineTo(area.Right, area.Top);
        }
        if (Entry.MarginBottomPx > 0) {
            Canvas.MoveTo(area.Left, area.Bottom);
            Canvas.LineTo(area.Right, area.Bottom);
        }
    }
    // The dotted pen is put back to solid black for the steps that follow.
    Canvas.Pen().Color = kBlack;
    Canvas.Pen().Style = TPenStyle::psSolid;
}

// The handler draws in a coordinate system that depends on the target. On the desktop or with the
// fit flag the origin is the page's corner and the mapping is scaled; otherwise the handler gets a
// rectangle in the caller's own coordinates. The canvas state is saved around all of it, so none
// of these changes reach the page.
void TLXOPagePainter::Watermark() {
    // 8.
    if (!E.OnPaintWatermark || C.Params.VirtPage || C.Has(M::lxopNoWatermarks)) return;
    const int32_t level = Canvas.SaveState();
    try {
        Canvas.SetTextAlign(platform::TTextAlign::taTop);
        Canvas.Font().SetName(E.DefaultFontName);
        Canvas.Font().SetCharset(1);
        Canvas.Font().SetStyle({});
        E.SetContextTextColor(kBlack);
        const bool fit = (C.Params.EntryFlags & kEntryFit) != 0;
        int32_t resX = C.XRes;
        int32_t resY = C.YRes;
        TRect rect;
        if (Desktop() || fit) {
            Canvas.SetViewportOrg(TPoint{PageRect.Left, PageRect.Top});
            // The clip region keeps the watermark inside the page, with one unit more so that the
            // right and bottom edges are included.
            Canvas.IntersectClipRect(TRect{0, 0, Width + 1, Height + 1});
            Canvas.SetMapMode(platform::TMapMode::mmAnisotropic);
            Canvas.SetWindowExt(TSize{Entry.WidthPx, Entry.HeightPx});
            if (fit) {
                // With the fit flag the whole entry is squeezed into the target size, and the
                // rectangle is the entry's size scaled by target resolution over device
                // resolution.
                Canvas.SetViewportExt(TSize{Width, Height});
                rect = TRect{
                    0, 0,
                    LogPixelsX ? Round(static_cast<double>(C.XRes) * Entry.WidthPx / LogPixelsX)
                               : 0,
                    LogPixelsY ? Round(static_cast<double>(C.YRes) * Entry.HeightPx / LogPixelsY)
                               : 0};
            } else {
                // The ratio of the extents makes one drawing unit XRes * Zoom / ResX target units,
                // so the handler works in layout units. At a resolution of 96, zoom 1 and a layout
                // resolution of 1440, 15 of its units make one target unit.
                Canvas.SetViewportExt(
                    TSize{Round(static_cast<double>(Entry.WidthPx) * C.XRes * C.Zoom / ResX),
                          Round(static_cast<double>(Entry.HeightPx) * C.YRes * C.Zoom / ResY)});
                resX = ResX;
                resY = ResY;
                const double unitsX = C.XRes * C.Zoom;
                const double unitsY = C.YRes * C.Zoom;
                // The page size is kept in 1/1440 inch and converted to the layout resolution:
                // 12240 at a resolution of 600 gives 5100.
                rect = TRect{0, 0, platform::MulDiv(Entry.WidthTw, ResX, 1440),
                             platform::MulDiv(Entry.HeightTw, ResY, 1440)};
                // The shift is in target units and must be brought into layout units before it
                // widens the rectangle: 96 at a resolution of 96 and zoom 1 becomes 1440.
                if (unitsX > 0) rect.Right += Round(C.MarginShiftX * ResX / unitsX);
                if (unitsY > 0) rect.Bottom += Round(C.MarginShiftY * ResY / unitsY);
            }
        } else {
            const int32_t screen = E.ScreenRes > 0 ? E.ScreenRes : 96;
            Canvas.SetViewportOrg(TPoint{0, 0});
            rect = TRect{C.Params.X, C.Params.Y,
                         C.Params.X + platform::MulDiv(Entry.WidthPx, C.XRes, screen),
                         C.Params.Y + platform::MulDiv(Entry.HeightPx, C.YRes, screen)};
        }
        E.OnPaintWatermark(E.Owner(), &E, &Canvas, rect, C.Params.PageNo, Entry.PageNo,
                           Entry.Watermark, resX, resY, C.Zoom, C.PaintModes);
    } catch (...) {
        // The state has to be put back before the exception leaves, since the clean-up in
        // PaintPage knows only the level saved by MapPage.
        Canvas.RestoreState(level);
        throw;
    }
    Canvas.RestoreState(level);
}

// This must run before MapPage, because the event receives the margin shift that MapPage clears,
// and the rectangle is in the caller's coordinates.
void TLXOPagePainter::ExternPage() {
    // 9.
    if (C.Params.VirtPage || !Entry.ExternPage || !E.OnPaintExternPage) return;
    E.OnPaintExternPage(E.Owner(), &E, &Canvas, C.MarginShiftX, C.MarginShiftY, PageRect,
                        C.Params.PageNo, Entry.ExternPage, C.XRes, C.YRes);
}

// A page handed in by the caller wins; otherwise the entry's page number, which counts from 1,
// picks a page of the displayed block. False means there is nothing to paint and no canvas state
// was saved. On success the canvas is mapped so that all later steps draw in the page's layout
// units from its top left corner.
bool TLXOPagePainter::MapPage() {
    // 10: the page to paint.
    TLXORTFDataBlock* shown = E.GetDisplayedBlock();
    TLXOVirtPage* page = C.Params.VirtPage;
    if (!page && Entry.PageNo > 0 && shown && Entry.PageNo <= shown->GetPageCount())
        page = shown->GetPage(Entry.PageNo - 1);
    C.BodyPage = !C.Params.VirtPage && shown && IsBodyKind(shown->Kind());
    C.Page = page;
    if (!page) return false;
    if (Desktop()) page->RemoveHoverRects(&E, false);
    // PaintPage restores this level in its clean-up, also after an exception, so it is stored
    // before the first change to the mapping.
    SavedLevel = Canvas.SaveState();
    const int32_t pw = std::max(1, page->DevWidth);
    const int32_t ph = std::max(1, page->DevHeight);
    const bool fit = (C.Params.EntryFlags & kEntryFit) != 0;
    // If the page's size equals the target size exactly, the caller's mapping already fits and is
    // kept, and PrintScale stays at the 1.0 set in Paint.
    if (!(fit && page->DevWidth == Width && page->DevHeight == Height)) {
        double sx;
        double sy;
        if (fit) {
            // One scale serves both directions, the smaller of the two, so the page keeps its
            // shape. A page of 1000 by 1500 in a space of 500 by 900 has ratios 0.5 and 0.6 and is
            // painted at 0.5.
            sx = sy = std::min(static_cast<double>(Width) / pw, static_cast<double>(Height) / ph);
        } else {
            sx = static_cast<double>(C.XRes) * C.Zoom / ResX;
            sy = static_cast<double>(C.YRes) * C.Zoom / ResY;
        }
        Canvas.SetMapMode(platform::TMapMode::mmAnisotropic);
        Canvas.SetWindowExt(TSize{pw, ph});
        Canvas.SetViewportExt(TSize{Round(pw * sx), Round(ph * sy)});
        const int32_t screen = E.ScreenRes > 0 ? E.ScreenRes : 96;
        // The scale against the screen: a layout resolution of 1440 with a factor of 96 / 1440 on
        // a 96 dpi screen gives 1, and at zoom 2 it gives 2.
        E.PrintScale = ResX * sx / screen;
    }
    const double zx = C.Zoom * C.XRes;
    const double zy = C.Zoom * C.YRes;
    // The caller's window origin is in target units, so it is turned into layout units before it
    // applies to the new mapping.
    Canvas.SetWindowOrg(TPoint{zx > 0 ? Round(CallerWindowOrg.X * ResX / zx) : 0,
                               zy > 0 ? Round(CallerWindowOrg.Y * ResY / zy) : 0});
    Canvas.SetViewportOrg(TPoint{PageRect.Left + C.MarginShiftX, PageRect.Top + C.MarginShiftY});
    // The shift is now part of the viewport origin. Leaving it set would let a later reader apply
    // it twice.
    C.MarginShiftX = 0;
    C.MarginShiftY = 0;
    return true;
}

void TLXOPagePainter::ManualPageBreak() {
    // 11.
    TLXOVirtPage* page = C.Page;
    // The first entry, number 0, has no page above it and so no break line. The line also needs
    // the desktop, the layout mode for page breaks and an entry cut to its used height.
    if (E.LayoutMode != TLXOLayoutMode::lxolayShowManualPageBreaks || !Desktop() ||
        C.Params.PageNo <= 0 || !(C.Params.EntryFlags & kEntryUsedHeight))
        return;
    // When the edit box limits the text width, only forced breaks are marked. Elsewhere a forced
    // break is dashed and an automatic one dotted.
    if (!page->ForcedBreak && E.EditBoxModes.Contains(TLXOEditBoxMode::lxoemLimitTextWidth)) return;
    Canvas.Pen().Color = kBlue;
    Canvas.Pen().Width = 1;
    Canvas.Pen().Style = page->ForcedBreak ? TPenStyle::psDash : TPenStyle::psDot;
    const int32_t y = page->DevTop - 1;
    Canvas.MoveTo(0, y);
    Canvas.LineTo(page->DevWidth, y);
    Canvas.Pen().Style = TPenStyle::psSolid;
    if (!E.GetViewOptions().Contains(TLXOViewOption::lxoShowPageNRinGap)) return;
    std::string text;
    if (E.OnGetPageGapText)
        E.OnGetPageGapText(&E, C.Params.PageNo, text);
    else
        text = std::to_string(C.Params.PageNo);
    // A handler can suppress the label by returning an empty text.
    if (text.empty()) return;
    const std::u16string wide(text.begin(), text.end());
    Canvas.Font().SetName("Tahoma");
    Canvas.Font().SetHeight(-10);
    Canvas.Font().SetColor(kBlue);
    Canvas.SetTextAlign(platform::TTextAlign::taBaseline);
    const TBrushStyle brush = Canvas.Brush().Style;
    Canvas.Brush().Style = TBrushStyle::bsClear;
    // The text is right-aligned by taking its width off the page width, and its baseline sits just
    // above the break line.
    Canvas.TextOut(page->DevWidth - Canvas.TextWidth(wide), page->DevTop - 2, wide);
    Canvas.Brush().Style = brush;
}

// Runs after MapPage, so the rectangle is the whole page in layout units. The picture belongs to
// the section, which is found through the page just mapped. Entries with hidden vertical margins
// go without it.
void TLXOPagePainter::BackgroundPicture() {
    // 12.
    if ((Entry.Flags & kEntryNoVertMargins) || !C.Document) return;
    TLXORTFSectionProps* setup = C.Document->GetSectionProps(C.Page->SectionID);
    if (!setup || !setup->BackgroundImage) return;
    setup->BackgroundImage->PaintClipped(&Canvas, TRect{0, 0, C.Page->DevWidth, C.Page->DevHeight},
                                         ResX, ResY, 0, setup->BackgroundMode);
}

void TLXOPagePainter::Grids() {
    // 13.
    if (C.Has(M::lxopTextAsBlocks)) {
        // When text is painted as blocks, the grid is left out altogether and only the brush
        // colour is prepared.
        Canvas.Brush().Color = kGrey;
        return;
    }
    TLXOVirtPage* page = C.Page;
    Canvas.Font().SetName("Tahoma");
    Canvas.Font().SetSize(4);
    const auto pen = [&] {
        Canvas.Pen().Color = platform::clBtnShadow;
        Canvas.Pen().Width = 0;
        Canvas.Pen().Style = TPenStyle::psSolid;
    };
    const auto label = [&](int32_t x, int32_t y, int32_t i) {
        const std::string s = std::to_string(i);
        Canvas.TextOut(x, y, std::u16string(s.begin(), s.end()));
    };
    // The spacing is in centimetres and becomes page units here: 1 cm at a resolution of 1440 is
    // about 566.93. The test for a positive step is what lets the loop below end, since a step of
    // 0 would never get past the page height.
    const double stepY = E.VertGridSpacing / 2.54 * page->ResY;
    if (C.Has(M::lxopPaintHGrid) && stepY > 0) {
        pen();
        for (int32_t i = 0;; ++i) {
            // Each position is worked out afresh from the index, so rounding errors do not add up.
            // At a step of 566.93 the tenth line lies at 5669, while adding a rounded 567 ten
            // times would give 5670.
            const int32_t y = Round(i * stepY);
            if (y > page->DevHeight) break;
            Canvas.MoveTo(0, y);
            Canvas.LineTo(page->DevWidth, y);
            label(0, y, i);
        }
    }
    const double stepX = E.HorzGridSpacing / 2.54 * page->ResX;
    if (C.Has(M::lxopPaintVGrid) && stepX > 0) {
        pen();
        for (int32_t i = 0;; ++i) {
            const int32_t x = Round(i * stepX);
            if (x > page->DevWidth) break;
            Canvas.MoveTo(x, 0);
            Canvas.LineTo(x, page->DevHeight);
            // The first column gets no number, because its place is the corner where the
            // horizontal grid writes its own 0.
            if (i > 0) label(x + 1, 0, i);
        }
    }
}

// Draws the outlines of the label areas, which appear on the desktop alone, and the caption above
// each area, which also appears on other targets. Without a caption there is therefore nothing to
// do off the desktop.
void TLXOPagePainter::LabelCells() {
    // 14.
    TLXOLabelDef* def = C.Document ? C.Document->LabelDef() : nullptr;
    TLXOVirtPage* page = C.Page;
    if (!def || !def->GetActive() || page->AreaCount() <= 0) return;
    // The radius is in inches or centimetres, as the definition says. A radius of 0.25 at a
    // resolution of 1440 is 360 units in inches and 142 in centimetres.
    double radius = static_cast<double>(def->Radius) * ResX;
    if (!def->Inches()) radius /= 2.54;
    const int32_t r = Round(radius);
    const std::u16string& caption = def->Caption();
    int32_t c = 0;
    int32_t captionWidth = 0;
    if (!caption.empty()) {
        // Room of a fifth of an inch above each area for the caption, whose font takes half of
        // that: 288 and 144 units at a resolution of 1440. Without a caption it stays 0 and the
        // outline starts closer to the area.
        c = ResY / 5;
        Canvas.Font().SetName("Arial Narrow");
        Canvas.Font().SetColor(kBlack);
        Canvas.Font().SetHeight(-(c / 2));
        captionWidth = Canvas.TextWidth(caption);
    }
    if (!Desktop() && caption.empty()) return;
    for (int32_t i = 0; i < page->AreaCount(); ++i) {
        const TLXOPageArea* a = page->Area(i);
        if (!a) continue;
        if (Desktop()) {
            Canvas.Pen().Width = 0;
            Canvas.Pen().Style = TPenStyle::psSolid;
            Canvas.Pen().Color = platform::clBtnShadow;
            // A radius that rounds to less than one unit gives a plain outline around the usable
            // height. Otherwise the outline is rounded, goes around the full height, and is pushed
            // outwards by the radius and upwards by the caption room.
            if (r < 1) {
                Canvas.MoveTo(a->Left, a->Top);
                Canvas.LineTo(a->Left + a->Width, a->Top);
                Canvas.LineTo(a->Left + a->Width, a->Top + a->UsableHeight);
                Canvas.LineTo(a->Left, a->Top + a->UsableHeight);
                Canvas.LineTo(a->Left, a->Top);
            } else {
                const TBrushStyle brush = Canvas.Brush().Style;
                Canvas.Brush().Style = TBrushStyle::bsClear;
                Canvas.RoundRect(TRect{a->Left - r, a->Top - r - c, a->Left + a->Width + r,
                                       a->Top + a->Height + r},
                                 r / 2, r / 2);
                Canvas.Brush().Style = brush;
            }
        }
        if (!caption.empty()) {
            const int32_t penWidth = ResY / 72;
            Canvas.Pen().Color = kBlack;
            Canvas.Pen().Style = TPenStyle::psSolid;
            Canvas.Pen().Width = penWidth;
            // The rule lies two pen widths above the area, which is 40 units at a resolution of
            // 1440, and the caption stands on the same height with its bottom edge.
            const int32_t y = a->Top - 2 * penWidth;
            Canvas.SetTextAlign(platform::TTextAlign::taBottom);
            const TBrushStyle brush = Canvas.Brush().Style;
            Canvas.Brush().Style = TBrushStyle::bsClear;
            // A quarter of the free width goes to the left of the caption: an area of 4000 with a
            // caption of 1000 starts it 750 units in.
            Canvas.TextOut(a->Left + (a->Width - captionWidth) / 4, y, caption);
            Canvas.Brush().Style = brush;
            // Put back for each area, so that text painted after this step finds the baseline
            // alignment again.
            Canvas.SetTextAlign(platform::TTextAlign::taBaseline);
            Canvas.MoveTo(a->Left, y);
            Canvas.LineTo(a->Left + a->Width, y);
        }
    }
}

// Blocks and objects meant to lie behind the text must be painted before any line. The gray state
// is settled only after them, so it governs the custom painting below, the line passes and the
// front layer.
void TLXOPagePainter::BackLayer() {
    // 15.
    E.PaintPlacedBlocks(C.Page, true);
    E.PaintPageObjects(0, 0, C.Page, true);
    if (C.Has(M::lxopGrayAll)) {
        C.Gray = true;
    } else if (C.Has(M::lxopGrayHeaderFooter) && C.Has(M::lxopShowFocusOptional) && Desktop()) {
        TLXORTFDataBlock* caretBlock = C.Cursor ? C.Cursor->GetBlock() : nullptr;
        // With the caret in another block than the displayed one, the displayed text is grayed as
        // the inactive part. Without a caret block nothing is.
        C.Gray = caretBlock && caretBlock != E.GetDisplayedBlock();
    } else {
        C.Gray = false;
    }
    C.Page->RunCustomLinePaint(E.Owner(), &E, E.OnCustomLinePaintBefore, Desktop() ? 1 : 0, &Canvas,
                               C.Params.PageNo, 0, 0, 0);
}

// The handler gets the context's own override and ignore values. The passes look at IgnoreOutput
// after this call, so a handler can keep a line from being painted, and they reset the values
// before each line so that the choice ends with it.
void TLXOPagePainter::Fire(TLXOInternPaintParMode mode, const TLXOPageLine& line) {
    if (!E.OnInternPaintPar) return;
    E.OnInternPaintPar(&E, mode, &Canvas, C.Page, line, C.ParColorOverride, C.TextColorOverride,
                       C.AnyObject, C.IgnoreOutput);
}

// The preset is what the hook finds in the result before it answers: 0 from PassA and 4 from
// PassC. Neither contains the two bits tested here, so they are set only if the hook sets them.
// False means the page is to end.
bool TLXOPagePainter::CallHook(const TLXOPageLine& line, uint8_t preset) {
    uint8_t result = preset;
    CellBackgroundHook()(&E, Canvas, C.Document, result, line, C.PaintModes, C.Page);
    if (result & kHookWantsPassC) HookWantsC = true;
    return (result & kHookEndsPage) == 0;
}

// Cell boxes are painted in a pass of their own before any text, so that a cell's background
// cannot cover lines that PassB writes. The hook, when in use, sees every line here and not just
// cells. False makes Paint leave at once, without text, front layer or page border.
bool TLXOPagePainter::PassA() {
    // 16.
    TLXOPageLine line;
    for (int32_t i = 0; C.Page->GetLine(i, line); ++i) {
        C.ResetLineEventValues();
        C.Line = line;
        Fire(TLXOInternPaintParMode::lxoBeforeLineText, line);
        if (UseHook && !CallHook(line, 0)) return false;
        if ((line.Flags & kLineCellFlag) && line.Par && !C.IgnoreOutput) {
            // The context's line is set again after the event and the hook have run, because
            // PaintParagraphLines works on that field.
            C.Line = line;
            E.PaintParagraphLines(C.Page, i, 0, 0);
        }
        Fire(TLXOInternPaintParMode::lxoAfterLineText, line);
    }
    return true;
}

// Paints the lines that are not cell boxes and, for tagged PDF, puts open and close markers around
// each paragraph or cell. The element variables live outside the try block, so a line that fails
// does not lose track of an open element.
void TLXOPagePainter::PassB() {
    // 17.
    TParagraph* element = nullptr;
    bool elementOpen = false;
    TLXOPageLine line;
    for (int32_t i = 0; C.Page->GetLine(i, line); ++i) {
        try {
            C.ResetLineEventValues();
            C.Line = line;
            Fire(TLXOInternPaintParMode::lxoBeforeLineText, line);
            if (IsReportBand(line.Par)) {
                C.Line = line;
                E.PaintReportBandMarker(C.Page);
                continue;
            }
            if (line.Flags & kLineCellFlag) {
                // A cell box was painted in PassA and its borders are left to PassC. If the hook
                // has asked for that pass, it takes the borders over and no note is needed.
                if (!HookWantsC) SkippedCellBox = true;
                continue;
            }
            if (PdfTagging() && line.Par) {
                TParagraph* cell = CellOf(line.Par);
                // All lines inside one cell share the cell as their element, so several paragraphs
                // in it stay under a single marker. Outside tables the paragraph itself is the
                // element.
                TParagraph* now = cell ? cell : line.Par;
                if (now != element) {
                    // The previous element is closed before the next opens, as they are written
                    // one after another and not nested.
                    if (elementOpen) WriteMetaMarker(Canvas, kMarkerElementClose, TRect{}, "");
                    elementOpen = false;
                    element = now;
                    if (cell) E.WriteTableTags(cell);
                    // The element is remembered even if its first line is empty, but then no
                    // marker is opened and later lines of the same element do not open one either.
                    if (LineHasCharacters(line.Par, line.LineNo)) {
                        std::string text;
                        if (line.Par->StyleID() > 0)
                            text = "/StyNo " + std::to_string(line.Par->StyleID()) + ";";
                        const TRect box{line.X, line.Y, line.X + line.Width, line.Y + line.Height};
                        WriteMetaMarkerEx(Canvas, kMarkerElementOpen, box, cell ? "TD" : "P", 0,
                                          text);
                        elementOpen = true;
                    }
                }
            }
            if (!C.IgnoreOutput) {
                C.Line = line;
                E.PaintParagraphLines(C.Page, i, 0, 0);
            }
            Fire(TLXOInternPaintParMode::lxoAfterLineText, line);
        } catch (...) {
            // One line that fails is left out; the page goes on.
        }
    }
    // The last element has no successor to close it, so that is done here.
    if (elementOpen) WriteMetaMarker(Canvas, kMarkerElementClose, TRect{}, "");
}

// Borders come after all text so that cell backgrounds and characters cannot cover them. If the
// hook asked for this pass, it is called for every line and the built-in borders are skipped
// entirely; otherwise each cell line gets its borders between the two border events.
bool TLXOPagePainter::PassC() {
    // 18.
    if (!SkippedCellBox && !HookWantsC) return true;
    const bool hook = HookWantsC && UseHook;
    TLXOPageLine line;
    for (int32_t i = 0; C.Page->GetLine(i, line); ++i) {
        C.ResetLineEventValues();
        C.Line = line;
        if (hook) {
            if (!CallHook(line, 4)) return false;
            continue;
        }
        if (!(line.Flags & kLineCellFlag)) continue;
        Fire(TLXOInternPaintParMode::lxoBeforeLineBorders, line);
        if (!C.IgnoreOutput) {
            C.Line = line;
            E.PaintLineBorders(C.Page);
        }
        Fire(TLXOInternPaintParMode::lxoAfterLineBorders, line);
    }
    return true;
}

// The order mirrors the back layer: objects first and placed blocks last, so that blocks lie on
// top here while they lie lowest behind the text.
void TLXOPagePainter::FrontLayer() {
    // 19.
    C.Page->RunCustomLinePaint(E.Owner(), &E, E.OnCustomLinePaintAfter, Desktop() ? 1 : 0, &Canvas,
                               C.Params.PageNo, 0, 0, 0);
    E.PaintPageObjects(0, 0, C.Page, false);
    E.PaintPlacedBlocks(C.Page, false);
}

// With all four sides the border is one rectangle, otherwise single lines. A frame that is
// switched on without any side draws nothing.
void TLXOPagePainter::PageBorder() {
    // 20.
    if ((Entry.Flags & kEntryNoVertMargins) || !C.Document) return;
    TLXORTFSectionProps* setup = C.Document->GetSectionProps(C.Page->SectionID);
    if (!setup || !(setup->PageFrame & kFrameOn)) return;
    const uint8_t frame = setup->PageFrame;
    const bool top = frame & kFrameTop;
    const bool bottom = frame & kFrameBottom;
    const bool left = frame & kFrameLeft;
    const bool right = frame & kFrameRight;
    Canvas.Pen().Width = ResX / 45;
    Canvas.Pen().Color = kBlack;
    Canvas.Pen().Style = TPenStyle::psSolid;
    Canvas.Brush().Style = TBrushStyle::bsClear;
    // The border stands 0.6 cm inside the page edge, which is 340 units at a resolution of 1440,
    // and its pen is 32 units wide.
    const int32_t dx = Round(ResX / 2.54 * 0.6);
    const int32_t dy = Round(ResY / 2.54 * 0.6);
    TRect r{0, 0, C.Page->DevWidth, C.Page->DevHeight};
    const bool vertical = top || bottom;
    const bool horizontal = left || right;
    // The inset applies only in the directions that have a side. With left and right alone the
    // lines run the full height of the page, and with the top alone the line runs its full width.
    if (vertical) {
        r.Top += dy;
        r.Bottom -= dy;
    }
    if (horizontal || !vertical) {
        r.Left += dx;
        r.Right -= dx;
    }
    if (top && bottom && left && right) {
        Canvas.Rectangle(r);
        return;
    }
    const auto line = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        Canvas.MoveTo(x1, y1);
        Canvas.LineTo(x2, y2);
    };
    if (left) line(r.Left, r.Top, r.Left, r.Bottom);
    if (right) line(r.Right, r.Top, r.Right, r.Bottom);
    if (top) line(r.Left, r.Top, r.Right, r.Top);
    if (bottom) line(r.Left, r.Bottom, r.Right, r.Bottom);
}

// Fills the context first, since the line painters and the object painter read it, and then runs
// the steps. Those up to ExternPage work in the caller's coordinates, those after MapPage in
// layout units. Each early return is harmless to the caller's state because PaintPage cleans up
// afterwards.
void TLXOPagePainter::Paint() {
    // 2: the document, the cursor and the layout resolutions.
    C.Document = E.HasRTFData() ? E.GetRTFData() : nullptr;
    C.Cursor = C.Document ? E.GetCursor() : nullptr;
    // The resolutions are stored in the engine the first time, so later paints and the handle size
    // use the same values.
    if (E.LayoutResX == 0) E.LayoutResX = E.GetLayoutResX();
    if (E.LayoutResY == 0) E.LayoutResY = E.GetLayoutResY();
    ResX = E.LayoutResX > 0 ? E.LayoutResX : TLXORTFEnginePaint::kDefaultLayoutResolution;
    ResY = E.LayoutResY > 0 ? E.LayoutResY : TLXORTFEnginePaint::kDefaultLayoutResolution;
    // 3: zoom, the modes, the selected object and the spelling-mark kinds.
    C.Zoom = Desktop() ? static_cast<float>(E.ZoomFactor) : 1.0f;
    // Written as a negated comparison so that NaN is caught together with zero and negative zooms.
    if (!(C.Zoom > 0)) C.Zoom = 1.0f;
    E.FieldPaintModes = static_cast<uint32_t>(C.PaintModes.ToMask());
    const TLXOViewOptions view = E.GetViewOptions();
    C.SelectedObject = nullptr;
    // The selection is shown only on screen-like targets with a cursor and with object selecting
    // allowed. If the option to hide it without focus is set, the focus mode must be present as
    // well.
    if (!(view.Contains(TLXOViewOption::lxoHideSelectionNonFocussed) &&
          !C.Has(M::lxopShowFocusOptional)) &&
        !C.Has(M::lxopOutputToPrinter) && !C.Has(M::lxopInPaintForwPDF) &&
        E.EditOptions.Contains(TLXOEditOption::lxoObjectSelecting) && C.Cursor)
        C.SelectedObject = C.Cursor->GetSelectedObject();
    C.SpellMarkKinds = TLXOPagePropertyKinds{};
    if (Desktop() && !view.Contains(TLXOViewOption::lxoDisableMisspellMarkers)) {
        TLXORTFDataBlock* caretBlock = C.Cursor ? C.Cursor->GetBlock() : nullptr;
        // Spelling marks follow the part being edited. Without a caret block they appear in the
        // body; with the caret in a header or footer both of these kinds get them, and otherwise
        // just the kind of the caret's block.
        if (!caretBlock) {
            C.SpellMarkKinds.Include(TLXOPagePropertyKind::lxoIsBody);
        } else if (caretBlock->Kind() == TLXOPagePropertyKind::lxoIsHeader ||
                   caretBlock->Kind() == TLXOPagePropertyKind::lxoIsFooter) {
            C.SpellMarkKinds.Include(TLXOPagePropertyKind::lxoIsHeader);
            C.SpellMarkKinds.Include(TLXOPagePropertyKind::lxoIsFooter);
        } else {
            C.SpellMarkKinds.Include(caretBlock->Kind());
        }
    }
    // 4.
    C.ResetLineEventValues();
    E.PrintScale = 1.0;
    // Layout units per screen pixel, at least 1: 1440 on a 96 dpi screen gives 15.
    C.PixelUnit = std::max(1, E.ScreenRes > 0 ? ResX / E.ScreenRes : 1);
    // 5.
    const int32_t pageNo = C.Params.PageNo;
    // Entry numbers count from 0, and one outside the list ends the paint before the canvas is
    // touched.
    if (pageNo < 0 || pageNo >= E.GetPageCount()) return;
    Entry = E.DesktopPages[static_cast<size_t>(pageNo)];
    WriteMetaMarker(Canvas, kMarkerPageStart, TRect{0, 0, E.ClientWidth, E.ClientHeight},
                    PageMarkerText());
    Resolutions();
    if (C.XRes <= 0 || C.YRes <= 0) return;
    // 6-9.
    PageSize();
    PaperAndMargins();
    Watermark();
    ExternPage();
    // 10-14.
    if (!MapPage()) return;
    ManualPageBreak();
    BackgroundPicture();
    Grids();
    LabelCells();
    // 15-19.
    UseHook = CellBackgroundHook() != nullptr && C.Document && C.Document->FormatsAsWebpage();
    C.CellHookTookOver = UseHook;
    BackLayer();
    // A hook that ends the page also drops everything after this point, including the front layer
    // and the page border.
    if (!PassA()) return;
    PassB();
    if (!PassC()) return;
    FrontLayer();
    // 20.
    PageBorder();
}

}  // namespace

std::string& PageMarkerText() {
    // One text for the whole program, made on the first call and handed out by reference, so
    // whoever assigns to it changes the marker of all later pages.
    static std::string text;
    return text;
}

void TLXORTFEnginePaint::PaintPage(int32_t PageNo, int32_t X, int32_t Y, int32_t Width,
                                   int32_t Height, TCanvas* Canvas, TLXOPaintModes PaintModes,
                                   int32_t XRes, int32_t YRes, int32_t BandTop, int32_t BandHeight,
                                   uint16_t EntryFlags, TLXOVirtPage* VirtPage) {
    // 1: the measuring lock and the nesting counter for the whole paint.
    EnterMeasureLock();
    ++PaintDepth;
    // A paint can start inside another one, so the context in use is remembered and put back at
    // the end.
    TLXOPagePaintContext* const outer = PaintContext;
    auto ctx = std::make_unique<TLXOPagePaintContext>();
    ctx->Engine = this;
    ctx->Params =
        TLXOPaintPageParams{PageNo, X,    Y,       Width,      Height,     Canvas,  PaintModes,
                            XRes,   YRes, BandTop, BandHeight, EntryFlags, VirtPage};
    ctx->PaintModes = PaintModes;
    ctx->Canvas = Canvas;
    ctx->XRes = XRes;
    ctx->YRes = YRes;
    // Cleared at the start and in the clean-up, so each page writes the tags of its tables anew.
    FTaggedElements.clear();
    // 22 (and 21): runs on every path.
    const auto cleanUp = [&](int32_t savedLevel) {
        if (Canvas && savedLevel > 0) Canvas->RestoreState(savedLevel);
        if (Canvas && ctx->ArtifactOpen && ctx->Has(TLXOPaintMode::lxopInPaintForwPDF))
            WriteMetaMarker(*Canvas, kMarkerArtifactEnd, TRect{}, "");
        PaintContext = outer;
        FieldPaintModes = 0;
        FTaggedElements.clear();
        --PaintDepth;
        LeaveMeasureLock();
    };
    // This has to come before the painter is made, since its constructor turns the pointer into a
    // reference. The lock and the counter are already taken, so the clean-up runs here too.
    if (!Canvas) {
        cleanUp(0);
        return;
    }
    PaintContext = ctx.get();
    // Declared outside the try block so that the handler below can still read the saved level.
    TLXOPagePainter painter(*this, *ctx);
    try {
        painter.Paint();
    } catch (...) {
        cleanUp(painter.SavedLevel);
        throw;
    }
    cleanUp(painter.SavedLevel);
}

// Writes the structure entries of a table, a row and a cell in that order, parents before
// children, each one once per page. PassB calls it for each cell it enters, and the list of tagged
// elements keeps a table from being announced again with its second cell.
void TLXORTFEnginePaint::WriteTableTags(TParagraph* cell) {
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Canvas || !cell) return;
    TParagraph* table = cell->Table();
    TParagraph* row = cell->Row();
    // The cell holding a nested table is opened first, with its own table
    // and row.
    TParagraph* outerCell = table ? CellOf(table->Parent()) : nullptr;
    // Nested tables are handled by recursion, so the outermost table is written first. The test
    // against the cell itself prevents endless recursion.
    if (outerCell && outerCell != cell) WriteTableTags(outerCell);
    const auto open = [&](TParagraph* element, const char* tag, const TParagraph* parent) {
        if (!element) return;
        if (std::find(FTaggedElements.begin(), FTaggedElements.end(), element) !=
            FTaggedElements.end())
            return;
        FTaggedElements.push_back(element);
        // Each entry carries its own ID and, as text, that of its parent. A table that is not
        // nested has no parent and writes 0.
        WriteMetaMarkerEx(*ctx->Canvas, kMarkerTableElement, TRect{}, tag,
                          static_cast<int32_t>(element->ID()),
                          std::to_string(parent ? parent->ID() : 0));
    };
    open(table, "Table", outerCell);
    open(row, "TR", table);
    open(cell, "TD", row);
}

// Draws the strip of a report band in place of text. A handler at the document takes over the
// drawing completely; without one the strip is a filled, raised box. It reads the line from the
// context, so PassB sets that first.
void TLXORTFEnginePaint::PaintReportBandMarker(TLXOVirtPage* page) {
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Canvas || !ctx->Line.Par) return;
    TCanvas& canvas = *ctx->Canvas;
    const TLXOPageLine& line = ctx->Line;
    TParagraph* par = line.Par;
    const int32_t u = ctx->PixelUnit;
    const int32_t resX = GetLayoutResX();
    int32_t limit = 1;
    // The leftmost position allowed while horizontal margins are hidden, so that a scrolled view
    // keeps the strip's left edge in sight. With the page's left at 1000, a pixel unit of 15, a
    // scroll offset of 720 and a resolution of 1440 it is 1000 + 30 - 720 = 310.
    if (ctx->Has(TLXOPaintMode::lxopInPaintDesktop) &&
        (ctx->Params.EntryFlags & kEntryNoHorzMargins) && page)
        limit = page->DevLeft + 2 * u - platform::MulDiv(XOffset, resX, 1440);
    const bool group = par->ParType() == kParTypeReportGroup;
    const int32_t bottom = line.Y + line.Height;
    TLXORTFDataCollection* doc = ctx->Document;
    if (doc && doc->OnPaintReportBand) {
        TRect rect;
        // A group strip reaches across the page, while other bands keep to the width of their
        // line.
        if (group)
            rect = TRect{limit, line.Y + 1, (page ? page->DevWidth : line.X + line.Width) - 2 * u,
                         bottom - 2 * u};
        else
            rect = TRect{std::max<int32_t>(line.X, limit), line.Y + 1, line.X + line.Width,
                         bottom - 2 * u};
        canvas.SetTextAlign(platform::TTextAlign::taTop);
        int32_t kind = 0;
        // The closing line of a group is reported as 1 whether or not the group is collapsed; a
        // collapsed group's other lines give 2, and everything else 0.
        if (line.Flags & kLineGroupClose)
            kind = 1;
        else if (group && par->HasState(kParGroupCollapsed))
            kind = 2;
        doc->OnPaintReportBand(this, &canvas, static_cast<uint32_t>(ctx->PaintModes.ToMask()), kind,
                               rect, par);
        canvas.SetTextAlign(platform::TTextAlign::taBaseline);
        return;
    }
    const TColor brushColor = canvas.Brush().Color;
    const TBrushStyle brushStyle = canvas.Brush().Style;
    int32_t left;
    int32_t right;
    if (group) {
        int32_t parents = 0;
        // Nesting shows as an inset of 16 pixel units per parent on both sides. With two parents
        // and a unit of 15 the strip starts 480 units in.
        for (TParagraph* p = par->Parent(); p; p = p->Parent()) ++parents;
        canvas.Brush().Color = kGroupBand;
        left = ctx->Params.X + 16 * u * parents;
        right = ctx->Params.X + ctx->Params.Width - 16 * u * parents - 32;
    } else {
        canvas.Brush().Color = platform::clBtnFace;
        left = line.X;
        right = line.X + line.Width;
    }
    canvas.Brush().Style = TBrushStyle::bsSolid;
    // Applied after the inset, so a nested strip may begin at the limit instead of its own indent.
    left = std::max(left, limit);
    const int32_t top = line.Y + u;
    const int32_t low = bottom - 2 * u;
    try {
        canvas.FillRect(TRect{left, top, right, low});
        canvas.Pen().Width = 0;
        canvas.Pen().Style = TPenStyle::psSolid;
        // The left and top edges get the shadow colour and the right and bottom ones black, in one
        // continuous path around the strip.
        canvas.Pen().Color = platform::clBtnShadow;
        canvas.MoveTo(left, low);
        canvas.LineTo(left, top);
        canvas.LineTo(right, top);
        canvas.Pen().Color = kBlack;
        canvas.LineTo(right, low);
        canvas.LineTo(left, low);
    } catch (...) {
        // The brush is put back on the failing path too, because PassB swallows the exception and
        // carries on with the next line on the same canvas.
        canvas.Brush().Color = brushColor;
        canvas.Brush().Style = brushStyle;
        throw;
    }
    canvas.Brush().Color = brushColor;
    canvas.Brush().Style = brushStyle;
}

// Draws the borders of the cell line in the context. Before that it takes away sides that a
// neighbour draws or that lie inside a merged cell, working on a local copy so the paragraph keeps
// its settings.
void TLXORTFEnginePaint::PaintLineBorders(TLXOVirtPage* page) {
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Canvas) return;
    TLXOPageLine& line = ctx->Line;
    TParagraph* par = line.Par;
    if (ctx->Has(TLXOPaintMode::lxopNoParLines) || !par || !(line.Flags & kLineCellFlag)) return;
    // Pages keep no index of a first continued record, so only the
    // formatter's own page-end mark makes a continuation here.
    const bool continuation = (line.Flags & kLinePageEnd) != 0;
    TLXOBorderInfo borders;
    par->GetBorders(borders, false, true);
    // A side's bit is 1 shifted by its slot in the width, colour and type arrays: the bottom is
    // slot 3 and bit 8.
    constexpr uint16_t kLeft = 1, kRight = 4, kBottom = 8;
    constexpr int32_t kSideTopSlot = 1, kSideBottomSlot = 3;
    if (par->HasState(kParCell) && !continuation && (borders.Enabled & kBottom) &&
        borders.Types[kSideBottomSlot] > 1) {
        TParagraph* below = par->CellBelowByPosition();
        if (below && (below->GetAttr(AttrCode::BorderFlags, 0) & kBorderFlagTop)) {
            TLXOBorderInfo other;
            below->GetBorders(other, false, true);
            // Two touching borders of equal width, colour and type would show as a double line.
            // The upper cell gives up its bottom and leaves the edge to the top of the cell below:
            // 15 for all sides becomes 7. If any of the three differs, both are drawn.
            if (borders.Widths[kSideBottomSlot] == other.Widths[kSideTopSlot] &&
                borders.Colors[kSideBottomSlot] == other.Colors[kSideTopSlot] &&
                borders.Types[kSideBottomSlot] == other.Types[kSideTopSlot])
                borders.Enabled = static_cast<uint16_t>(borders.Enabled & ~kBottom);
        }
    }
    // A cell that continues a horizontal merge has no left edge, and no right edge either if the
    // next cell continues the merge too. In a merge of three, the middle cell goes from 15 to 10,
    // top and bottom, while the last one keeps its right side with 14.
    if (par->HasState(kParHMergeCont)) {
        borders.Enabled = static_cast<uint16_t>(borders.Enabled & ~kLeft);
        TParagraph* next = par->NextCellInRow();
        if (next && next->HasState(kParHMergeCont))
            borders.Enabled = static_cast<uint16_t>(borders.Enabled & ~kRight);
    }
    PaintParagraphBorders(*ctx->Canvas, nullptr, true, page, ctx->Gray, ctx->PaintModes, line,
                          borders, 0);
}

}  // namespace richtext
