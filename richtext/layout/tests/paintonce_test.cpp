// Whole pages laid out and painted onto a recording canvas: every text run,
// picture and row frame is drawn once, at its own size and on the page it
// belongs to.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "richtext/layout/tests/page_paint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace paintonce_test {
namespace {

using platform::TCanvasRecord;
using platform::TCanvasRecordKind;
using testing::TPagePaintFixture;

constexpr int32_t kBorderSingle = 1;

// A table after the body's last paragraph: one row per entry, cells with
// the texts and a single 15-twip frame; a text that starts with "^" is set
// in 27 points.
TParagraph* FramedTable(TPagePaintFixture& f,
                        const std::vector<std::vector<std::u16string>>& rows) {
    TParagraph* table = TParagraph::CreateTable(f.body->GetFirstPar()->LastSibling());
    const uint32_t large = f.Word(testing::Entry({{AttrCode::CharFontSize, 2700}}));
    for (const auto& texts : rows) {
        TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
        for (const std::u16string& t : texts) {
            TParagraph* cell = builder->AddCell();
            const bool tall = !t.empty() && t[0] == u'^';
            cell->SetText(tall ? t.substr(1) : t, tall ? large : f.word);
            cell->SetParEndWord(tall ? large : f.word);
            cell->SetAttr(AttrCode::BorderFlags, 0xF);
            cell->SetAttr(AttrCode::BorderType, kBorderSingle);
            cell->SetAttr(AttrCode::BorderWidth, 15);
            cell->SetAttr(AttrCode::BorderColor, 0);
            cell->State().Include(kParChanged);
        }
        TParagraph::EndRow(builder);
    }
    table->State().Include(kParChanged);
    return table;
}

TEST(PaintOnce, EveryLineOfATableCellIsDrawnOnce) {
    TPagePaintFixture f;
    f.AddLines(1);
    // Narrow cells make the long texts wrap into several lines.
    FramedTable(f, {{u"CellA",
                     u"CellB one two three four five six seven eight nine ten eleven "
                     u"twelve thirteen fourteen fifteen sixteen"}});
    f.Layout();
    f.PaintAt600(0);
    std::vector<std::u16string> texts = f.Texts();
    std::sort(texts.begin(), texts.end());
    for (size_t i = 1; i < texts.size(); ++i) EXPECT_NE(texts[i], texts[i - 1]);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), u"CellA"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), u"LineA"), 1);
}

// A picture of 240 by 150 pixels shown 2 by 1.25 inches large.
TLXOTextObj* AddPicture(TPagePaintFixture& f, TParagraph* par, int32_t position) {
    TLXOTextObj* obj = par->InsertNewObject(position, TLXOTextObjType::lxoobjImage,
                                            par->ParEndWord(), false, false);
    auto* picture = new TLXOObject(f.doc);
    std::unique_ptr<platform::TBitmap> bitmap = platform::GraphicsBackend().CreateBitmap();
    bitmap->SetSize(240, 150);
    picture->SetGraphic(bitmap.get());
    picture->WidthTW = 2880;
    picture->HeightTW = 1800;
    obj->SetObject(picture);
    obj->Width = 2880;
    obj->Height = 1800;
    par->State().Include(kParChanged);
    return obj;
}

TEST(PaintOnce, APictureIsDrawnAtTheObjectsSizeNotItsPixelSize) {
    TPagePaintFixture f;
    TParagraph* par = f.Add(u"AB");
    AddPicture(f, par, 1);
    f.AddLines(2);
    f.Layout();
    f.PaintAt600(0);
    const auto images = f.Of(TCanvasRecordKind::rkImage);
    ASSERT_EQ(images.size(), 1u);
    // Two by one and a quarter inches at 600 dots per inch.
    EXPECT_EQ(images[0]->Rect.Width(), 1200);
    EXPECT_EQ(images[0]->Rect.Height(), 750);
    // The next line starts below the picture.
    const int32_t next = f.FindText(u"LineA");
    ASSERT_GE(next, 0);
    EXPECT_GE(f.canvas.Records()[static_cast<size_t>(next)].Text.Origin.Y, images[0]->Rect.Bottom);
}

TEST(PaintOnce, ARowThatMovesToTheNextPageLeavesNoFrameBehind) {
    struct Case {
        const char* name;
        bool headerRow;
        std::vector<std::vector<std::u16string>> rows;
    };
    const Case cases[] = {
        {"plain rows", false, {{u"RowA", u"A2"}, {u"RowB", u"B2"}, {u"RowC", u"C2"}}},
        {"a tall cell", false, {{u"RowA", u"A2"}, {u"RowB", u"^B2"}, {u"RowC", u"C2"}}},
        {"a tall first cell", false, {{u"RowA", u"A2"}, {u"^RowB", u"B2"}, {u"RowC", u"C2"}}},
        {"a tall cell under a header row",
         true,
         {{u"RowA", u"A2"}, {u"RowB", u"^B2"}, {u"RowC", u"C2"}}},
    };
    const std::u16string names[] = {u"RowA", u"RowB", u"RowC"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines fill the first page further each time, until the rows
        // after the first one move on.
        int32_t moved = 0;
        for (int32_t lines = 44; lines <= 62; ++lines) {
            SCOPED_TRACE(lines);
            TPagePaintFixture f;
            f.Special(TLXOPagePropertyKind::lxoIsFooter, u"Footer");
            f.AddLines(lines);
            TParagraph* table = FramedTable(f, c.rows);
            if (c.headerRow) table->RowAt(0)->State().Include(kParHeaderRow);
            f.Layout();
            ASSERT_TRUE(f.body->Pages);
            const int32_t pages = f.body->Pages->Count();
            // The pages each row's text is drawn on (a header row: each).
            std::vector<std::vector<int32_t>> rowPages(3);
            for (int32_t p = 0; p < pages; ++p) {
                f.canvas.ClearRecords();
                f.PaintAt600(p);
                for (size_t r = 0; r < 3; ++r)
                    if (f.FindText(names[r]) >= 0) rowPages[r].push_back(p);
            }
            for (size_t r = c.headerRow ? 1 : 0; r < 3; ++r)
                EXPECT_EQ(rowPages[r].size(), 1u) << "row " << r;
            const size_t firstBody = c.headerRow ? 1 : 0;
            if (!rowPages[firstBody].empty() && !rowPages[2].empty() &&
                rowPages[2].back() > rowPages[firstBody].front())
                ++moved;
            // A page holds cell boxes only of the rows whose text it shows.
            for (int32_t p = 0; p < pages; ++p) {
                TLXOPageLine line;
                for (int32_t i = 0; f.Page(p)->GetLine(i, line); ++i) {
                    if (!(line.Flags & kLineCellFlag) || !line.Par) continue;
                    size_t r = 0;
                    while (r < 3 && table->RowAt(static_cast<int32_t>(r)) != line.Par->Row()) ++r;
                    ASSERT_LT(r, 3u);
                    const auto& on = rowPages[r];
                    EXPECT_NE(std::find(on.begin(), on.end(), p), on.end())
                        << "a frame of row " << r << " on page " << p;
                }
            }
        }
        EXPECT_GT(moved, 0);
    }
}

}  // namespace
}  // namespace paintonce_test
}  // namespace richtext
