// A bordered table row painted through the Qt backend: the border painter's
// lines and strips as pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/graphics/qt/qtapp.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "richtext/layout/borders.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/layout/paintcontext.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

using namespace richtext;
using namespace platform;

namespace borders_pixels_test {
namespace {

// One letter per pixel: '.' white, 'R' red, 'B' blue, '?' anything else.
std::string Dump(const TBitmap& b) {
    std::string out;
    for (int32_t y = 0; y < b.Height(); ++y) {
        for (int32_t x = 0; x < b.Width(); ++x) {
            const TColor c = b.Pixel(x, y) & 0xFFFFFF;
            out += c == clWhite ? '.' : c == clRed ? 'R' : c == clBlue ? 'B' : '?';
        }
        out += '\n';
    }
    return out;
}

}  // namespace

TEST(BorderPixels, ABorderedRowThroughQt) {
    EnsureQtApplication();
    TLXORTFEnginePaint engine(nullptr);
    TLXORTFDataBlock* body = engine.GetBodyBlock();
    TLXORTFProps* props = engine.GetRTFData()->DocumentProps();
    TParagraph* table = TParagraph::CreateTable(body->GetFirstPar());
    TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
    std::vector<TParagraph*> cells{builder->AddCell(), builder->AddCell()};
    TParagraph::EndRow(builder);
    const int32_t red = props->GetColorNr(clRed);
    auto side = [](TParagraph* c, int32_t i, int32_t kind, int32_t width, int32_t color) {
        c->SetAttr(BorderCodes(i)->TypeCode, kind);
        c->SetAttr(BorderCodes(i)->WidthCode, width);
        c->SetAttr(BorderCodes(i)->ColorCode, color);
    };
    for (TParagraph* c : cells) {
        c->SetAttr(AttrCode::BorderFlags, 0xF);
        for (int32_t i = 0; i < 4; ++i) side(c, i, kBorderSingle, 15, red);
    }
    // A thick blue bottom on the first cell.
    side(cells[0], kSideBottom, kBorderThick, 90, props->GetColorNr(clBlue));

    TLXOVirtPage page(body);
    page.ResX = page.ResY = 96;
    TLXOPaintModes modes;
    modes.Include(TLXOPaintMode::lxopOutputToPrinter);
    TQtBitmap bitmap;
    bitmap.SetSize(20, 12);
    for (size_t i = 0; i < cells.size(); ++i) {
        TLXOPageLine line;
        line.Par = cells[i];
        line.Flags = kLineCellBox;
        line.X = static_cast<uint16_t>(1 + 9 * i);
        line.Y = 1;
        line.Width = 9;
        line.Height = 9;
        TLXOBorderInfo borders;
        cells[i]->GetBorders(borders, false, true);
        engine.PaintParagraphBorders(bitmap.Canvas(), nullptr, true, &page, false, modes, line,
                                     borders, 0);
    }
    // Thick, 90 twips: at least 120 twips, 8 pixels at 96 dots per inch, two
    // 2-pixel lines 4 pixels apart inside the cell's bottom edge; the edge
    // the two cells share (x 10) is drawn once, by the second cell.
    EXPECT_EQ(Dump(bitmap),
              "....................\n"
              ".RRRRRRRRRRRRRRRRRRR\n"
              ".R........R........R\n"
              ".BBBBBBBBBR........R\n"
              ".BBBBBBBBBR........R\n"
              ".R........R........R\n"
              ".R........R........R\n"
              ".R........R........R\n"
              ".R........R........R\n"
              ".BBBBBBBBBR........R\n"
              ".BBBBBBBBBRRRRRRRRR.\n"
              "....................\n");
}

}  // namespace borders_pixels_test
