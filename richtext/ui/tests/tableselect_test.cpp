// The table-size picker opened by the Create Table command, tried with real
// mouse and key input: where it shows, sweeping and growing the grid, what
// it inserts (size, borders, a paragraph after a table at the end, one undo
// step) and what cancels it; and its look after a sweep.
#include "richtext/ui/tableselect.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/extctrls.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/ui/richtext.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/grab_golden.h"

namespace tableselect_test {
namespace {

using platform::TUiDriver;
using richtext::TLXOTableSelect;
using richtext::TParagraph;
using richtext::testing::TRichTextForm;
using TAction = platform::TUiDriver::TMouseAction;

constexpr int32_t kEscape = 0x01000000;

void Settle() {
    TRichTextForm::Settle();
}

// The picker as the steps found it.
struct TSeen {
    platform::TRect Bounds;
    platform::TRect Shown;
    int32_t Cell = 0;
    std::u16string Status;
    int32_t HeightAfterDrag = 0;
    bool OpenAfterRelease = false;
};

// Start opens the picker (its run returns when the picker is gone); Steps
// act on the picker once it runs. A picker still open after eight seconds
// is ended with another result.
TSeen RunPickerFrom(const std::function<void()>& start,
                    const std::function<void(TLXOTableSelect&, TSeen&)>& steps) {
    TSeen seen;
    auto running = std::make_shared<bool>(true);
    TUiDriver::Later(
        [&] {
            TUiDriver::WaitFor(
                [] { return dynamic_cast<TLXOTableSelect*>(TUiDriver::ModalForm()) != nullptr; });
            auto* picker = dynamic_cast<TLXOTableSelect*>(TUiDriver::ModalForm());
            if (!picker) return;
            Settle();
            seen.Bounds = picker->BoundsRect();
            seen.Shown = TUiDriver::ScreenGeometry(*picker);
            seen.Cell = picker->CellSize();
            steps(*picker, seen);
        },
        20);
    TUiDriver::Later(
        [running] {
            if (!*running) return;
            if (platform::TForm* form = TUiDriver::ModalForm()) form->SetModalResult(3);
        },
        8000);
    start();
    TUiDriver::WaitFor([] { return TUiDriver::ModalForm() == nullptr; });
    *running = false;
    Settle();
    return seen;
}

// Create Table run from Sender.
TSeen RunPicker(TRichTextForm& f, platform::TObject* sender,
                const std::function<void(TLXOTableSelect&, TSeen&)>& steps) {
    return RunPickerFrom(
        [&f, sender] {
            uint8_t state = richtext::lxoCmdSelect;
            f.Editor->ExecuteCommand(sender, state, 0, 1, richtext::CommandGroup::Table, "");
        },
        steps);
}

// Mouse input at a point of the grid (the paint box lies on the panel).
void GridMouse(TLXOTableSelect& p, TAction action, int32_t x, int32_t y) {
    TUiDriver::Mouse(*p.Panel2, action, platform::TMouseButton::mbLeft, p.PaintBox1->Left() + x,
                     p.PaintBox1->Top() + y);
}

// A point inside the cell that makes the size Cols x Rows.
int32_t At(int32_t count, int32_t cell) {
    return count * cell - 2;
}

// The table holding the caret: its rows and the cells of its first row.
struct TShape {
    int32_t Rows = 0;
    int32_t Cols = 0;
    TParagraph* Table = nullptr;
};
TShape CaretTable(TRichTextForm& f) {
    TShape shape;
    TParagraph* cell = f.Editor->GetActiveCell();
    if (!cell) return shape;
    shape.Table = cell->Table();
    shape.Rows = shape.Table->ChildCount();
    shape.Cols = shape.Table->ChildAt(0)->ChildCount();
    return shape;
}

int32_t CountPars(TRichTextForm& f) {
    int32_t n = 0;
    for (TParagraph* p = f.Editor->GetBodyBlock()->GetFirstPar(); p; p = p->NextPar()) ++n;
    return n;
}

int32_t CountTables(TRichTextForm& f) {
    int32_t n = 0;
    for (TParagraph* p = f.Editor->GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
        n += p->ParType() == richtext::kParTypeTable;
    return n;
}

TEST(TableSizePicker, OpensUnderTheToolButtonAndStaysOnTheDesktop) {
    TRichTextForm f;
    auto* button = new platform::TSpeedButton(f.Form.get());
    button->SetParent(f.Form.get());
    button->SetBounds(40, 10, 23, 22);
    button->OnClick = [&f, button](platform::TObject*) {
        uint8_t state = richtext::lxoCmdSelect;
        f.Editor->ExecuteCommand(button, state, 0, 1, richtext::CommandGroup::Table, "");
    };
    f.Editor->SetBounds(0, 40, f.Form->ClientWidth(), f.Form->ClientHeight() - 40);
    f.Editor->SetAlign(platform::TAlign::alNone);
    Settle();
    const platform::TPoint under = f.Form->ClientToScreen({40, 32});
    const int32_t before = CountPars(f);
    // A person clicks the tool button; the picker's "X" cancels.
    TSeen seen = RunPickerFrom([&f] { TUiDriver::Click(*f.Form, 40 + 11, 10 + 11); },
                               [](TLXOTableSelect& p, TSeen&) {
                                   EXPECT_TRUE(TUiDriver::ShownAsPopup(p));
                                   TUiDriver::ClickCenter(*p.Button1);
                               });
    EXPECT_EQ(seen.Bounds.Left, under.X);
    EXPECT_EQ(seen.Bounds.Top, under.Y);
    EXPECT_EQ(seen.Shown.Left, under.X);
    EXPECT_EQ(seen.Shown.Top, under.Y);
    EXPECT_EQ(seen.Bounds.Width(), 210);
    // "X" inserted nothing.
    EXPECT_EQ(CountPars(f), before);

    // Opened at a mouse near the desktop's lower right corner (no control
    // to place it at): moved up and left so that the whole picker shows.
    const platform::TRect desk = platform::Screen().WorkAreaRect();
    platform::TForm corner(nullptr);
    corner.SetBorderStyle(platform::TFormBorderStyle::bsNone);
    corner.SetBounds(desk.Right - 30, desk.Bottom - 30, 30, 30);
    corner.Show();
    Settle();
    TUiDriver::Mouse(corner, TAction::maMove, platform::TMouseButton::mbLeft, 20, 20);
    Settle();
    f.Editor->SetFocus();
    platform::TModalResult result = platform::mrNone;
    seen = RunPicker(f, nullptr, [&result](TLXOTableSelect& p, TSeen&) {
        TUiDriver::KeyClick(kEscape, 0, u"\x1b");
        TUiDriver::WaitFor([&p] { return p.ModalResult() != platform::mrNone; }, 2000);
        result = p.ModalResult();
    });
    EXPECT_EQ(result, platform::mrCancel);
    EXPECT_EQ(seen.Bounds.Right, desk.Right);
    EXPECT_EQ(seen.Bounds.Bottom, desk.Bottom);
    EXPECT_GE(seen.Shown.Left, desk.Left);
    EXPECT_LE(seen.Shown.Left + seen.Shown.Width(), desk.Right);
    EXPECT_LE(seen.Shown.Top + seen.Shown.Height(), desk.Bottom);
    // Escape inserted nothing.
    EXPECT_EQ(CountPars(f), before);
    corner.Hide();
}

TEST(TableSizePicker, DraggingGrowsTheGridAndTheNextClickInserts) {
    TRichTextForm f;
    f.Caret(6, 3);
    const TSeen seen = RunPicker(f, f.Editor, [](TLXOTableSelect& p, TSeen& s) {
        const int32_t cell = s.Cell;
        const int32_t height = p.Height();
        GridMouse(p, TAction::maPress, At(1, cell), At(1, cell));
        // A person drags in small steps; the grid grows on the way.
        for (int32_t step = 1; step <= 12; ++step) {
            GridMouse(p, TAction::maMove, At(step, cell), At(std::min(step, 8), cell));
            Settle();
        }
        GridMouse(p, TAction::maRelease, At(12, cell), At(8, cell));
        Settle();
        s.HeightAfterDrag = p.Height();
        s.OpenAfterRelease = p.Visible() && p.ModalResult() == 0;
        EXPECT_GT(p.Height(), height);
        EXPECT_EQ(p.Col, 12);
        EXPECT_EQ(p.Row, 8);
        // The grid holds the whole sweep.
        EXPECT_GE(p.PaintBox1->Width(), 12 * cell);
        EXPECT_GE(p.PaintBox1->Height(), 8 * cell);
        GridMouse(p, TAction::maPress, At(12, cell), At(8, cell));
        GridMouse(p, TAction::maRelease, At(12, cell), At(8, cell));
    });
    EXPECT_TRUE(seen.OpenAfterRelease);
    const TShape shape = CaretTable(f);
    ASSERT_NE(shape.Table, nullptr);
    EXPECT_EQ(shape.Cols, 12);
    EXPECT_EQ(shape.Rows, 8);
    // Grid lines were on: the cells carry borders.
    EXPECT_NE(shape.Table->ChildAt(0)->ChildAt(0)->GetAttr(richtext::AttrCode::BorderFlags, 0), 0);
}

TEST(TableSizePicker, FirstCellGridLinesAndTheEndOfTheText) {
    struct Case {
        const char* name;
        bool gridOff;
    };
    for (const Case c : {Case{"grid lines on", false}, Case{"grid lines off", true}}) {
        SCOPED_TRACE(c.name);
        TRichTextForm f;
        // The caret at the end of the text ("End").
        f.Caret(18, 3);
        const int32_t before = CountPars(f);
        RunPicker(f, f.Editor, [&c](TLXOTableSelect& p, TSeen& s) {
            if (c.gridOff) {
                TUiDriver::ClickCenter(*p.ShowBord);
                Settle();
                EXPECT_FALSE(p.ShowBord->Down());
            }
            // The left half of the first cell points at no column; the
            // repainted grid shows one, and the click takes it.
            GridMouse(p, TAction::maMove, s.Cell / 4, s.Cell / 4);
            GridMouse(p, TAction::maPress, s.Cell / 4, s.Cell / 4);
            Settle();
            GridMouse(p, TAction::maRelease, s.Cell / 4, s.Cell / 4);
        });
        const TShape shape = CaretTable(f);
        ASSERT_NE(shape.Table, nullptr);
        EXPECT_EQ(shape.Cols, 1);
        EXPECT_EQ(shape.Rows, 1);
        TParagraph* row = shape.Table->ChildAt(0);
        const int32_t cellFlags = row->ChildAt(0)->GetAttr(richtext::AttrCode::BorderFlags, 0);
        if (c.gridOff) {
            EXPECT_EQ(row->GetAttr(richtext::AttrCode::BorderFlags, 0), 0);
            EXPECT_EQ(cellFlags, 0);
        } else {
            EXPECT_NE(cellFlags, 0);
        }
        // An empty paragraph follows the table, so text can follow it.
        TParagraph* after = shape.Table->Next();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->Count(), 0);
        EXPECT_NE(after->ParType(), richtext::kParTypeTable);
        EXPECT_EQ(after->Next(), nullptr);
        // One undo takes the table and the paragraph after it away.
        EXPECT_GT(CountPars(f), before);
        EXPECT_EQ(CountTables(f), 2);
        EXPECT_TRUE(f.Editor->Undo());
        Settle();
        EXPECT_EQ(CountPars(f), before);
        EXPECT_EQ(CountTables(f), 1);
        EXPECT_EQ(f.Par(18)->Count(), 3);
    }
}

TEST(TableSizePicker, EnterAndDoubleClickConfirm) {
    TRichTextForm f;
    f.Caret(6, 3);
    RunPicker(f, f.Editor, [](TLXOTableSelect& p, TSeen& s) {
        GridMouse(p, TAction::maMove, At(3, s.Cell), At(2, s.Cell));
        Settle();
        TUiDriver::KeyClick(0x01000004, 0, u"\r");
    });
    TShape shape = CaretTable(f);
    ASSERT_NE(shape.Table, nullptr);
    EXPECT_EQ(shape.Cols, 3);
    EXPECT_EQ(shape.Rows, 2);
    // A double click closes even after a drag that kept the picker open.
    f.Caret(0, 2);
    RunPicker(f, f.Editor, [](TLXOTableSelect& p, TSeen& s) {
        GridMouse(p, TAction::maPress, At(1, s.Cell), At(1, s.Cell));
        GridMouse(p, TAction::maMove, At(2, s.Cell), At(5, s.Cell));
        GridMouse(p, TAction::maRelease, At(2, s.Cell), At(5, s.Cell));
        Settle();
        TUiDriver::DoubleClick(*p.Panel2, p.PaintBox1->Left() + At(2, s.Cell),
                               p.PaintBox1->Top() + At(5, s.Cell));
    });
    shape = CaretTable(f);
    ASSERT_NE(shape.Table, nullptr);
    EXPECT_EQ(shape.Cols, 2);
    EXPECT_EQ(shape.Rows, 5);
}

TEST(TableSizePicker, SweptFourByThreeLooksAsItShould) {
    TRichTextForm f;
    f.Caret(6, 3);
    std::unique_ptr<platform::TBitmap> shot;
    const TSeen seen = RunPicker(f, f.Editor, [&shot](TLXOTableSelect& p, TSeen& s) {
        GridMouse(p, TAction::maMove, At(4, s.Cell), At(3, s.Cell));
        Settle();
        s.Status = p.Status->Caption();
        shot = platform::GraphicsBackend().CreateBitmap();
        p.GrabWindow(*shot);
        TUiDriver::SaveGrab(p, richtext::testing::GrabTempPath("tableselect_4x3_window.png"));
        TUiDriver::KeyClick(kEscape, 0, u"\x1b");
    });
    EXPECT_EQ(seen.Status, u"4 X3");
    EXPECT_EQ(seen.Cell, 16);
    ASSERT_TRUE(shot);
    richtext::testing::CompareShotWithGolden(*shot, "tableselect_4x3.png");
    EXPECT_EQ(f.Editor->GetActiveCell(), nullptr);
}

}  // namespace
}  // namespace tableselect_test
