// Mapping and hit tests on a laid-out desktop: A4 pages with one-inch
// margins at 600 dots per inch on a 96-pixel screen, placed in one or more
// columns at a zoom, with or without their margins shown, and the lookups
// the tests make of line records and entries.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "richtext/layout/pages.h"
#include "richtext/layout/tests/page_paint.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext::testing {

struct TDesktopMapFixture : TPagePaintFixture {
    TDesktopMapFixture() { engine.ClientWidth = 1000, engine.ClientHeight = 800; }

    // Places the collected entries in Columns columns from (10, 10) with
    // 10-pixel gaps, at Zoom; HideMargins shows only the text area's used
    // height, its left and top margins shifted out as arranging does.
    void Place(long double zoom, bool hideMargins, int32_t columns = 1) {
        engine.ZoomFactor = zoom;
        int32_t x = 10, y = 10, column = 0, rowHeight = 0;
        for (TLXODesktopPage& e : engine.DesktopPages) {
            int32_t w = e.WidthPx, h = e.HeightPx;
            e.Flags = 0;
            e.OriginX = e.OriginY = 0;
            if (hideMargins) {
                e.Flags = kEntryNoHorzMargins | kEntryNoVertMargins | kEntryUsedHeight;
                e.OriginX = -static_cast<int32_t>(std::llround(zoom * e.MarginLeftPx));
                e.OriginY = -static_cast<int32_t>(std::llround(zoom * e.MarginTopPx));
                w = e.WidthPx - e.MarginLeftPx;
                h = e.UsedHeightPx - e.MarginTopPx;
            }
            const int32_t k = static_cast<int32_t>(zoom * w), l = static_cast<int32_t>(zoom * h);
            e.Left = x;
            e.Right = x + k;
            e.Top = y;
            e.Bottom = y + l;
            rowHeight = std::max(rowHeight, l);
            if (++column == columns) {
                column = 0;
                x = 10;
                y += rowHeight + 10;
                rowHeight = 0;
            } else {
                x += k + 10;
            }
        }
    }
    TLXODesktopPage& Entry(int32_t i) { return engine.DesktopPages[static_cast<size_t>(i)]; }
    // The text line records of Page (no boxes), in record order.
    static std::vector<TLXOPageLine> TextLines(TLXOVirtPage* page) {
        std::vector<TLXOPageLine> out;
        for (int32_t i = 0; i < page->LineCount(); ++i) {
            const TLXOPageLine* l = page->LineAt(i);
            if (l->Par && !l->IsBox()) out.push_back(*l);
        }
        return out;
    }
    // The window point of a page point (device units) of entry I at the
    // engine's zoom, with no scrolling.
    int32_t WindowX(int32_t i, int32_t units) {
        return static_cast<int32_t>(
                   std::llround(static_cast<long double>(units) / 600 * 96 * engine.ZoomFactor)) +
               Entry(i).Left + Entry(i).OriginX;
    }
    int32_t WindowY(int32_t i, int32_t units) {
        return static_cast<int32_t>(
                   std::llround(static_cast<long double>(units) / 600 * 96 * engine.ZoomFactor)) +
               Entry(i).Top + Entry(i).OriginY;
    }
};

// Every character of non-zero width on every page maps to a window point
// from which the point just right of it maps back to the same position.
// Answers how many characters were checked.
inline int32_t ExpectRoundTrip(TLXORTFEnginePaint& engine, TLXORTFDataBlock* body) {
    int32_t checked = 0;
    for (int32_t i = 0; i < engine.GetPageCount(); ++i) {
        for (const TLXOPageLine& rec : TDesktopMapFixture::TextLines(body->GetPage(i))) {
            TParagraph* par = rec.Par;
            const TLXOParLine& line = par->Lines()[rec.LineNo];
            for (int32_t p = line.StartPos; p < line.StartPos + line.CharCount; ++p) {
                if (par->Metrics()[static_cast<size_t>(p)].Width <= 0) continue;
                SCOPED_TRACE(::testing::Message() << "entry " << i << " position " << p);
                int32_t entry = -1, x = 0, y = 0;
                EXPECT_TRUE(engine.PositionToWindow(body, par, p, entry, x, y,
                                                    TLXORTFEnginePaint::kPosWindowRelative));
                EXPECT_EQ(entry, i);
                TParagraph* back = nullptr;
                int32_t pos = -1;
                EXPECT_TRUE(engine.PointToTextPos(x + 1, y + 1, back, pos, false));
                EXPECT_EQ(back, par);
                EXPECT_EQ(pos, p);
                ++checked;
                if (::testing::Test::HasFailure()) return checked;
            }
        }
    }
    return checked;
}

}  // namespace richtext::testing
