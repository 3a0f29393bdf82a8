// Header and footer areas: the blocks the formatter placed on a body page,
// painted behind or in front of the body's lines from their own laid-out
// page, moved to where they stand on the body page.
#include <algorithm>
#include <cstdint>

#include "platform/graphics/graphics.h"
#include "richtext/layout/borders.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

using platform::TBrushStyle;
using platform::TCanvas;
using platform::TPenStyle;
using platform::TRect;

namespace {

using M = TLXOPaintMode;

// Paints the header and footer blocks placed on a body page, one layer per call: those behind the
// body or those in front. For each record the origin goes into the shared paint context, then the
// block's first page is drawn in a fixed order: layer event, custom lines, objects, text lines,
// cell borders, frame, remaining objects. The line painters read the current line and offsets from
// that context, so these must be set before they are called. The context flags changed on the way
// return to their old values when the call ends.
constexpr platform::TColor kLayerBrush = 0xEEEEEE;
constexpr platform::TColor kEditedFrame = 0xFF0000;
constexpr platform::TColor kAreaFrame = 0x808080;
constexpr uint32_t kMarkerElementOpen = 3014;
constexpr uint32_t kMarkerElementClose = 3015;

bool IsHeaderOrFooter(const TLXORTFDataBlock* block) {
    if (!block) return false;
    const TLXOPagePropertyKind kind = block->Kind();
    return kind == TLXOPagePropertyKind::lxoIsHeader || kind == TLXOPagePropertyKind::lxoIsFooter;
}

// A record of a block's page moved to the block's origin on the body page.
TLXOPageLine MovedTo(TLXOPageLine line, int32_t x, int32_t y) {
    // X is stored in 16 bits, so the sum is made in 32 bits and clamped first: 100 moved by -150
    // gives 0, and 65000 moved by 1000 gives 65535 instead of wrapping round to 464. Y is moved
    // without a clamp.
    line.X = static_cast<uint16_t>(std::clamp<int32_t>(line.X + x, 0, UINT16_MAX));
    line.Y += y;
    return line;
}

// The dotted frame of a placed block's area: red around the block being
// edited, grey around every area where special text areas are shown.
void FramePlacedBlock(TCanvas& canvas, const TLXOPagePaintContext& ctx, const TLXOPlacedBlock& rec,
                      const TLXORTFDataBlock* caretBlock, int32_t areaHeight) {
    const TLXORTFDataBlock* block = rec.Block;
    // A linked record counts as edited only while its link has an empty mode. The edited case goes
    // first, so the block with the caret gets the red frame even when special text areas are shown
    // too.
    const bool edited = ctx.Has(M::lxopPrintPageFrame) && ctx.Has(M::lxopShowFocusOptional) &&
                        block == caretBlock && (!rec.Linked || rec.Linked->Mode.Empty());
    if (edited || ctx.Has(M::lxopShowSpecialTextAreas)) {
        // The grey frame is drawn one pixel unit inside the area at left and right, the red one on
        // its full width. With X 100, Width 400 and a unit of 2, grey runs from 102 to 498 and red
        // from 100 to 500.
        const int32_t p = edited ? 0 : ctx.PixelUnit;
        canvas.Pen().Width = 0;
        canvas.Pen().Style = TPenStyle::psDot;
        canvas.Pen().Color = edited ? kEditedFrame : kAreaFrame;
        canvas.Brush().Style = TBrushStyle::bsClear;
        canvas.Rectangle(TRect{rec.X + p, rec.Y, rec.X + rec.Width - p, rec.Y + areaHeight});
        // The canvas is shared with the painting that follows, so the pen goes back to solid
        // black; otherwise later lines would come out dotted and coloured.
        canvas.Pen().Style = TPenStyle::psSolid;
        canvas.Pen().Color = 0;
    }
}

}  // namespace

void TLXORTFEnginePaint::PaintPlacedBlockLines(TLXOVirtPage* page, TLXOVirtPage* blockPage,
                                               int32_t ox, int32_t oy) {
    TLXOPagePaintContext* ctx = PaintContext;
    TCanvas& canvas = *ctx->Canvas;
    const auto fire = [&](TLXOInternPaintParMode mode, const TLXOPageLine& line) {
        if (OnInternPaintPar)
            OnInternPaintPar(this, mode, &canvas, page, line, ctx->ParColorOverride,
                             ctx->TextColorOverride, ctx->AnyObject, ctx->IgnoreOutput);
    };
    // 2.8.
    bool cellLeft = false;
    TLXOPageLine line;
    // First pass: paragraph lines are painted here, while cell lines are only noted for a second
    // pass, so that cell borders come after all the text. Both events are raised for every line,
    // also for one whose output is skipped.
    for (int32_t j = 0; blockPage->GetLine(j, line); ++j) {
        ctx->ResetLineEventValues();
        ctx->Line = line;
        // In this pass the events get the line in the block page's own coordinates; in the border
        // pass they get it already moved to the body page.
        fire(TLXOInternPaintParMode::lxoBeforeLineText, line);
        if (!ctx->IgnoreOutput) {
            if (line.Flags & kLineCellFlag) {
                cellLeft = true;
            } else if (!line.Par || !line.Par->HasState(kParChanged)) {
                // The event ran with the unmoved line, so the moved copy has to be put into the
                // context before painting. A paragraph marked as changed never gets this far and
                // is left unpainted.
                ctx->Line = MovedTo(line, ox, oy);
                PaintParagraphLines(blockPage, j, ox, oy);
            }
        }
        fire(TLXOInternPaintParMode::lxoAfterLineText, line);
    }
    // 2.9.
    if (cellLeft && !ctx->CellHookTookOver) {
        // Second pass, over cell lines only. It is run when at least one cell line was not
        // suppressed in the first pass and no cell hook took over, so a cell line raises its pair
        // of events twice.
        for (int32_t j = 0; blockPage->GetLine(j, line); ++j) {
            if (!(line.Flags & kLineCellFlag)) continue;
            const TLXOPageLine moved = MovedTo(line, ox, oy);
            ctx->ResetLineEventValues();
            ctx->Line = moved;
            fire(TLXOInternPaintParMode::lxoBeforeLineText, moved);
            if (!ctx->IgnoreOutput) {
                // Set again after the event, so that the borders are drawn from the moved line
                // whatever the handler left in the context.
                ctx->Line = moved;
                PaintLineBorders(blockPage);
            }
            fire(TLXOInternPaintParMode::lxoAfterLineText, moved);
        }
    }
}

void TLXORTFEnginePaint::PaintPlacedBlocks(TLXOVirtPage* page, bool BeforeBody) {
    TLXOPagePaintContext* ctx = PaintContext;
    if (!ctx || !ctx->Canvas) return;
    TCanvas& canvas = *ctx->Canvas;
    // 1: the flags this routine changes return to their values on every
    // path.
    ctx->ResetLineEventValues();
    // Holds the values by copy and writes them back in its destructor, which covers the early
    // returns below as well as an exception. It is created before the first flag is changed.
    struct TRestore {
        TLXOPagePaintContext& C;
        bool InPlacedBlock;
        bool Gray;
        int32_t X;
        int32_t Y;
        ~TRestore() {
            C.InPlacedBlock = InPlacedBlock;
            C.Gray = Gray;
            C.LineXOffset = X;
            C.LineYOffset = Y;
        }
    } restore{*ctx, ctx->InPlacedBlock, ctx->Gray, ctx->LineXOffset, ctx->LineYOffset};
    ctx->InPlacedBlock = true;
    // When the displayed block is itself a header or footer, there is no body page around it, so
    // no placed blocks are painted.
    if (!page || IsHeaderOrFooter(GetDisplayedBlock())) return;
    TLXORTFDataCollection* doc = ctx->Document;
    if (!doc) return;
    // Decides the greying and the red frame. With the header and footer greying on in the desktop
    // view, a caret in the body greys header and footer alike; a caret in the header leaves the
    // header normal and greys the footer.
    TLXORTFDataBlock* caretBlock = ctx->Cursor ? ctx->Cursor->GetBlock() : nullptr;
    const bool desktop = ctx->Has(M::lxopInPaintDesktop);
    const bool tagging = ctx->Has(M::lxopInPaintForwPDF) && TaggingLevel > 0;
    bool layoutOpen = false;
    try {
        TLXOPlacedBlock rec;
        // 2.
        for (int32_t i = 0; page->GetPlacedBlock(i, rec);) {
            // 2.1: only the requested layer.
            if ((rec.InFront == 0) != BeforeBody) {
                ++i;
                continue;
            }
            // 2.2: a block that left the document loses its record; the
            // record moving into its place comes next.
            if (!doc->HasBlock(rec.Block)) {
                // The index stays where it is, since the next record now has this position;
                // advancing here would skip it.
                page->DeletePlacedBlock(i);
                continue;
            }
            ++i;
            TLXORTFDataBlock* block = rec.Block;
            // 2.3.
            if (ctx->Has(M::lxopGrayAll))
                ctx->Gray = true;
            else
                ctx->Gray = ctx->Has(M::lxopGrayHeaderFooter) && desktop && caretBlock &&
                            caretBlock != block &&
                            (IsHeaderOrFooter(caretBlock) || IsHeaderOrFooter(block));
            // 2.4.
            if (block->GetPageCount() < 1 || !IsHeaderOrFooter(block) || !ctx->BodyPage ||
                ctx->Has(M::lxopNoHeaderFooter))
                continue;
            TLXOVirtPage* blockPage = block->GetPage(0);
            if (!blockPage) continue;
            // The custom line painters below take the vertical offset before the horizontal one,
            // the reverse of the object and line painters.
            const int32_t ox = rec.X;
            const int32_t oy = rec.Y;
            ctx->LineXOffset = ox;
            ctx->LineYOffset = oy;
            // The area, cut at the page's bottom edge.
            const int32_t areaHeight = std::min(rec.Height, page->DevHeight - rec.Y);
            // 2.5.
            if (BeforePaintLayer) {
                // Pen and brush are prepared for the handler: no outline and a solid light grey
                // fill. They are set back afterwards to a solid black pen and a clear brush, so
                // the text is not painted over a filled background.
                canvas.Pen().Width = 0;
                canvas.Pen().Style = TPenStyle::psClear;
                canvas.Brush().Style = TBrushStyle::bsSolid;
                canvas.Brush().Color = kLayerBrush;
                // One point in device pixels, by whole-number division: 96 dpi gives 1, 600 dpi
                // gives 8. The rectangle is moved up and left by this amount and keeps its size.
                const int32_t point = GetLayoutResY() / 72;
                BeforePaintLayer(Owner(), this, block, &canvas,
                                 TRect{rec.X - point, rec.Y - point, rec.X + rec.Width - point,
                                       rec.Y + areaHeight - point},
                                 ctx->Has(M::lxopShowFocusOptional), block == caretBlock);
                canvas.Pen().Style = TPenStyle::psSolid;
                canvas.Pen().Color = 0;
                canvas.Brush().Style = TBrushStyle::bsClear;
            }
            // 2.6.
            blockPage->RunCustomLinePaint(Owner(), this, OnCustomLinePaintBefore, desktop ? 1 : 0,
                                          &canvas, ctx->Params.PageNo, oy, ox, 0);
            // The element is opened at the first block that is really painted and shared by the
            // later ones of this call, so a page without such blocks gets no empty element.
            if (tagging && !layoutOpen) {
                WriteMetaMarkerEx(canvas, kMarkerElementOpen, TRect{}, "Layout", 0, "");
                layoutOpen = true;
            }
            // 2.7.
            PaintPageObjects(ox, oy, blockPage, true);
            // 2.8-2.9: the block's lines, then the borders of its cells.
            PaintPlacedBlockLines(page, blockPage, ox, oy);
            // 2.10.
            blockPage->RunCustomLinePaint(Owner(), this, OnCustomLinePaintAfter, desktop ? 1 : 0,
                                          &canvas, ctx->Params.PageNo, oy, ox, 0);
            // 2.11: frames.
            FramePlacedBlock(canvas, *ctx, rec, caretBlock, areaHeight);
            // 2.12.
            PaintPageObjects(ox, oy, blockPage, false);
        }
    } catch (...) {
        // The open marker must get its closing partner even when painting fails, or the tag
        // structure would stay unbalanced; the exception then goes on to the caller.
        if (layoutOpen) WriteMetaMarker(canvas, kMarkerElementClose, TRect{}, "");
        throw;
    }
    // 3.
    if (layoutOpen) WriteMetaMarker(canvas, kMarkerElementClose, TRect{}, "");
}

}  // namespace richtext
