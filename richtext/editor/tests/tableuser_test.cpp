// The editor as a new user uses its tables and links: a saved help page
// opened in the editor's form at the size the page viewer program shows,
// a bordered 3 x 3 table with text and a hyperlink over a word put in, the
// page saved; the window then equals the saved file painted by the layout
// alone, and the file read back holds the table, its borders and the link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace tableuser_test {
namespace {

using testing::TEditorForm;

std::string TempPath(const std::string& name) {
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/tableuser_" +
           std::to_string(::getpid()) + "_" + name;
}

// The first table paragraph of a block, nil when none.
TParagraph* FirstTable(TLXORTFDataBlock* block) {
    for (TParagraph* p = block->GetFirstPar(); p; p = p->NextPar())
        if (p->ParType() == kParTypeTable) return p;
    return nullptr;
}

TEST(EditorTablesAsAUser, ATableWithBordersAndALinkGoIntoAPageThatIsSavedAndShownAsSaved) {
    const std::string original = TempPath("page.lrx");
    {
        std::unique_ptr<TLXOCustomRtfEdit> writer = TLXOCustomRtfEdit::CreateOffscreen();
        writer->SetAsString(
            "Opening hours\r\rThe table below lists the hours of each desk.\r\rEnd of page");
        ASSERT_TRUE(writer->SaveToFile(original, false, ""));
    }
    // The editor's form at the size the page viewer shows it.
    TEditorForm f(800, 600);
    TLXOCustomRtfEdit& e = *f.Editor;
    e.GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
    ASSERT_TRUE(e.LoadFromFile(original, true, ""));
    TEditorForm::Settle();
    platform::TUiDriver::Click(e, 40, 40);
    TEditorForm::Settle();
    ASSERT_TRUE(e.Focused());

    // The word "table" becomes a link.
    const int32_t secondAt = 15;
    e.SetSelPosLen(secondAt + 4, 5, false);
    ASSERT_EQ(e.GetSelText(), "table");
    TLXOTextObj* link = e.SetHyperlink("desks.htm");
    ASSERT_NE(link, nullptr);
    e.HideSelection();
    TEditorForm::Settle();
    // The mouse over the word finds the link.
    {
        TParagraph* linkPar = link->Paragraph();
        const int32_t at = link->GetCharPos() + 2;
        int32_t entry = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const int32_t flags = TLXORTFEnginePaint::kPosWindowRelative;
        ASSERT_TRUE(
            f.Engine().PositionToWindow(e.GetBodyBlock(), linkPar, at, entry, x0, y0, flags));
        ASSERT_TRUE(
            f.Engine().PositionToWindow(e.GetBodyBlock(), linkPar, at + 1, entry, x1, y1, flags));
        platform::TUiDriver::Mouse(e, platform::TUiDriver::TMouseAction::maMove,
                                   platform::TMouseButton::mbLeft, (x0 + x1) / 2, y0 + 5);
        TEditorForm::Settle();
        EXPECT_EQ(e.TextObjectAtPoint((x0 + x1) / 2, y0 + 5, TLXOTextObjType::lxoobjHyperlink),
                  link);
    }

    // A bordered 3 x 3 table after that paragraph, its cells filled in.
    TParagraph* par = link->Paragraph();
    e.GetCursor()->CaretPar = par;
    e.GetCursor()->CaretPos = par->Count();
    TParagraph* first = e.InsertTable(3, 3, true);
    ASSERT_NE(first, nullptr);
    TParagraph* table = first->Table();
    const char* const kTexts[3][3] = {
        {"Desk", "Opens", "Closes"}, {"North", "8:00", "16:00"}, {"South", "9:00", "17:30"}};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) {
            e.GetCursor()->CaretPar = table->RowAt(r)->CellAt(c);
            e.GetCursor()->CaretPos = 0;
            e.InputString(kTexts[r][c]);
        }
    // Thicker outer edges.
    e.GetCursor()->CaretPar = table->RowAt(1)->CellAt(1);
    e.GetCursor()->CaretPos = 0;
    ASSERT_TRUE(e.SetOuterBorders(true, 30, 5));
    TEditorForm::Settle();

    const std::string saved = TempPath("page-saved.lrx");
    ASSERT_TRUE(e.SaveToFile(saved, false, ""));
    // The caret hidden for the comparison.
    e.HideSelection();
    e.GetEngine()->EditOptionsEx.Include(lxoDisableCaret);
    e.Caret()->UpdateCaret();
    f.Engine().SetDesktopBufferValid(false);
    e.Invalidate();
    TEditorForm::Settle();
    std::unique_ptr<platform::TBitmap> window = f.Grab();
    // The layout alone, with the document options the editor gives its
    // documents (tables keep the widths they were given).
    const TLXOFormatOptionsEx formatOptionsEx = e.FormatOptionsEx();
    testing::SavePng(*window, "/tmp/edit109-table-link.png");
    std::vector<std::unique_ptr<platform::TBitmap>> pages =
        testing::PaintFile(saved, &formatOptionsEx);
    ASSERT_FALSE(pages.empty());
    testing::SavePng(*pages[0], "/tmp/edit109-table-link-page1.png");
    int32_t compared = 0;
    EXPECT_EQ(testing::DifferingPixels(f, *window, pages, compared), 0);
    EXPECT_GT(compared, 100000);

    // The file read back.
    std::unique_ptr<TLXOCustomRtfEdit> reader = TLXOCustomRtfEdit::CreateOffscreen();
    ASSERT_TRUE(reader->LoadFromFile(saved, true, ""));
    TLXORTFDataBlock* body = reader->GetBodyBlock();
    TParagraph* back = FirstTable(body);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->RowCount(), 3);
    const int32_t kFlags[3][3] = {{3, 3, 7}, {3, 3, 7}, {11, 11, 15}};
    for (int32_t r = 0; r < 3; ++r) {
        ASSERT_EQ(back->RowAt(r)->ColCount(), 3);
        for (int32_t c = 0; c < 3; ++c) {
            SCOPED_TRACE(r * 10 + c);
            TParagraph* cell = back->RowAt(r)->CellAt(c);
            EXPECT_EQ(cell->GetAnsiText(1252), kTexts[r][c]);
            EXPECT_EQ(cell->GetAttr(AttrCode::BorderFlags, 0), kFlags[r][c]);
            EXPECT_EQ(cell->GetAttr(AttrCode::BorderWidthL, 0), c == 0 ? 30 : 0);
            EXPECT_EQ(cell->GetAttr(AttrCode::BorderWidthB, 0), r == 2 ? 30 : 0);
        }
    }
    TLXOTextObj* found = nullptr;
    TParagraph* linked = nullptr;
    for (TParagraph* p = body->GetFirstPar(); p && !found; p = p->NextPar())
        for (int32_t i = 0; i < p->Count() && !found; ++i)
            if (TLXOTextObj* o = p->ObjectAt(i); o && o->Type == TLXOTextObjType::lxoobjHyperlink &&
                                                 o->HasMode(TLXOTextObjMode::lxomOpening)) {
                found = o;
                linked = p;
            }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Source, "desks.htm");
    EXPECT_EQ(found->GetEmbeddedText(), u"table");
    EXPECT_EQ(linked->Next(), back);
    if (!HasFailure()) {
        std::remove(original.c_str());
        std::remove(saved.c_str());
    }
}

}  // namespace
}  // namespace tableuser_test
}  // namespace richtext
