// The data-aware grid through real Qt input over twelve rows held in memory:
// the rows show the link's window with the current record's row current,
// the arrows and clicks move the dataset, Down on the last record appends
// only on an editable grid, selected rows stay in the dataset's order,
// title and cell clicks, the default painting of the field texts, the
// in-place editor writing its text into the field (with a pick list and an
// ellipsis button), and columns and rows sized and moved by the mouse.
#include "platform/ui/dbgrids.h"

#include <gtest/gtest.h>

#include <Qt>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/tests/rows_dataset.h"
#include "platform/ui/qt/uidriver.h"

using namespace platform;
using platform::rows_dataset::IntValue;
using platform::rows_dataset::StrValue;
using platform::rows_dataset::TRowsDataSet;

namespace dbgrids_test {
namespace {

using TDriver = TUiDriver;

void Settle() {
    for (int i = 0; i < 3; ++i) Application().ProcessMessages();
}

void Type(const std::string& text) {
    TDriver::Type(text);
    Settle();
}

struct TDBGridForm {
    TDBGridForm() {
        TDriver::Start();
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(50, 50, 400, 200);
        Data = new TRowsDataSet(
            Form.get(), {{"Id", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20}});
        for (int32_t i = 1; i <= 12; ++i)
            Data->AddRow({IntValue(i), StrValue("N" + std::to_string(i), 20)});
        Source = new TDataSource(Form.get());
        Source->SetDataSet(Data);
        Grid = new TDBGrid(Form.get());
        Grid->SetParent(Form.get());
        Grid->SetBounds(5, 5, 380, 180);
        Grid->SetDefaultRowHeight(20);
        Grid->SetDataSource(Source);
        Data->Open();
        TDriver::ShowActive(*Form);
        Grid->SetFocus();
        Settle();
    }
    ~TDBGridForm() {
        Form.reset();
        Application().ProcessMessages();
    }
    int32_t Id() { return Data->FieldByName("Id")->AsInteger(); }
    void Key(int key, int modifiers = 0) {
        TDriver::KeyClick(key, modifiers, u"");
        Settle();
    }
    std::string Name() { return Data->FieldByName("Name")->AsString(); }
    // The centre of the cell of data column DataCol on screen row Position.
    TPoint Cell(int32_t dataCol, int32_t position) {
        const TRect r = Grid->CellRect(dataCol + 1, position + 1);
        return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    std::unique_ptr<TForm> Form;
    TRowsDataSet* Data = nullptr;
    TDataSource* Source = nullptr;
    TDBGrid* Grid = nullptr;
};

TEST(DBGrid, RowsShowTheLinksWindowAndKeysMoveTheDataset) {
    TDBGridForm f;
    ASSERT_EQ(f.Grid->Columns().Count(), 2) << "one column per field";
    EXPECT_TRUE(f.Grid->Columns().DefaultState());
    const int32_t window = f.Grid->DataLink().BufferCount();
    EXPECT_GT(window, 3);
    EXPECT_LT(window, 12) << "the rows that fit";
    EXPECT_EQ(f.Grid->RowCount(), 1 + window);
    EXPECT_EQ(f.Grid->Row(), 1);
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.Id(), 3);
    EXPECT_EQ(f.Grid->Row(), 3);
    f.Key(Qt::Key_Up);
    EXPECT_EQ(f.Id(), 2);
    // A click on a row makes its record current.
    const TRect r = f.Grid->CellRect(2, 4);
    TDriver::Click(*f.Grid, r.Left + 5, r.Top + 5);
    Settle();
    EXPECT_EQ(f.Id(), 4);
    EXPECT_EQ(f.Grid->Row(), 4);
    // Past the window the grid scrolls with the dataset.
    f.Data->Last();
    Settle();
    EXPECT_EQ(f.Grid->Row(), window);
}

TEST(DBGrid, DownOnTheLastRecordAppendsOnlyOnAnEditableGrid) {
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly);
        TDBGridForm f;
        f.Grid->SetReadOnly(readOnly);
        f.Data->Last();
        Settle();
        f.Key(Qt::Key_Down);
        EXPECT_EQ(f.Data->State(), readOnly ? TDataSetState::dsBrowse : TDataSetState::dsInsert);
        f.Key(Qt::Key_Escape);
        EXPECT_EQ(f.Data->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(f.Data->RecordCount(), 12);
    }
}

TEST(DBGrid, SelectedRowsKeepTheDatasetsOrder) {
    TDBGridForm f;
    TBookmarkList& rows = f.Grid->SelectedRows();
    for (int32_t id : {7, 2, 9, 2}) {
        f.Data->First();
        f.Data->MoveBy(id - 1);
        rows.SetCurrentRowSelected(true);
    }
    ASSERT_EQ(rows.Count(), 3);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < rows.Count(); ++i) {
        int32_t id;
        std::memcpy(&id, rows.Items(i).data(), 4);
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 7, 9}));
    EXPECT_TRUE(rows.CurrentRowSelected());
    rows.SetCurrentRowSelected(false);
    EXPECT_EQ(rows.Count(), 2);
    rows.Clear();
    EXPECT_EQ(rows.Count(), 0);
}

TEST(DBGrid, TitleAndCellClicksNameTheirColumn) {
    TDBGridForm f;
    std::vector<std::string> titles, cells;
    f.Grid->OnTitleClick = [&](TColumn* c) { titles.push_back(c->FieldName()); };
    f.Grid->OnCellClick = [&](TColumn* c) { cells.push_back(c->FieldName()); };
    const TRect t = f.Grid->CellRect(2, 0), c = f.Grid->CellRect(1, 2);
    TDriver::Click(*f.Grid, t.Left + 5, t.Top + 5);
    TDriver::Click(*f.Grid, c.Left + 5, c.Top + 5);
    Settle();
    EXPECT_EQ(titles, (std::vector<std::string>{"Name"}));
    EXPECT_EQ(cells, (std::vector<std::string>{"Id"}));
    // A press on the indicator moves to its row's record.
    const TRect indicator = f.Grid->CellRect(0, 4);
    TDriver::Click(*f.Grid, indicator.Left + 3, indicator.Top + 5);
    Settle();
    EXPECT_EQ(f.Id(), 4);
    EXPECT_EQ(f.Grid->Row(), 4);
}

TEST(DBGrid, DefaultDrawingWritesTheFieldTexts) {
    TDBGridForm f;
    std::vector<std::string> drawn;
    f.Grid->OnDrawColumnCell = [&](TObject*, const TRect&, int32_t, TColumn* column,
                                   TGridDrawState) {
        drawn.push_back(column->Field()->AsString());
    };
    f.Grid->Invalidate();
    Settle();
    // Each visible cell is asked for with its own record active.
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), "N3"), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), "4"), drawn.end());
    auto grab = GraphicsBackend().CreateBitmap();
    f.Form->GrabWindow(*grab);
    const TRect r = f.Grid->CellRect(2, 2);
    const TPoint origin{f.Grid->Left() + 1, f.Grid->Top() + 1};
    int32_t dark = 0;
    for (int32_t y = r.Top; y < r.Bottom; ++y)
        for (int32_t x = r.Left; x < r.Right; ++x)
            dark += (grab->Pixel(origin.X + x, origin.Y + y) & 0xFF) < 0x60 ? 1 : 0;
    EXPECT_GT(dark, 0) << "the text of row 2";
}

TEST(DBGrid, EditorWritesItsTextIntoTheFieldOrDropsIt) {
    TDBGridForm f;
    f.Grid->SetSelectedIndex(1);
    Settle();
    f.Key(Qt::Key_F2);
    ASSERT_TRUE(f.Grid->EditorShowing());
    TInplaceEdit* editor = f.Grid->InplaceEditor();
    EXPECT_EQ(editor->Text(), u"N1");
    EXPECT_EQ(editor->MaxLength(), 20) << "the field's size";
    // Typing puts the dataset into edit state; Return writes the field.
    Type("Anna");
    EXPECT_EQ(f.Data->State(), TDataSetState::dsEdit);
    EXPECT_EQ(f.Name(), "N1") << "not before the editor hands it over";
    f.Key(Qt::Key_Return);
    EXPECT_FALSE(f.Grid->EditorShowing());
    EXPECT_EQ(f.Name(), "Anna");
    // Down posts the record.
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.Data->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(f.Id(), 2);
    f.Data->First();
    EXPECT_EQ(f.Name(), "Anna");
    Settle();
    // Escape in the editor drops the typing; Escape on the grid cancels.
    f.Key(Qt::Key_F2);
    Type("Bert");
    f.Key(Qt::Key_Escape);
    EXPECT_FALSE(f.Grid->EditorShowing());
    EXPECT_EQ(f.Name(), "Anna");
    EXPECT_EQ(f.Data->State(), TDataSetState::dsEdit);
    f.Key(Qt::Key_Escape);
    EXPECT_EQ(f.Data->State(), TDataSetState::dsBrowse);
    // Typed straight on a cell and carried down to the next record.
    Type("Carl");
    ASSERT_TRUE(f.Grid->EditorShowing());
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.Id(), 2);
    EXPECT_EQ(editor->Text(), u"N2") << "the editor follows the record";
    f.Data->First();
    EXPECT_EQ(f.Name(), "Carl");
    Settle();
    // Tab into another column writes the text of the one it leaves.
    f.Key(Qt::Key_Escape);
    f.Grid->SetSelectedIndex(0);
    f.Key(Qt::Key_F2);
    Type("5");
    f.Key(Qt::Key_Tab);
    EXPECT_EQ(f.Data->FieldByName("Id")->AsInteger(), 5);
    EXPECT_EQ(f.Grid->SelectedIndex(), 1);
    // A read-only grid opens no editor.
    f.Key(Qt::Key_Escape);
    f.Key(Qt::Key_Escape);
    f.Grid->SetReadOnly(true);
    Type("x");
    EXPECT_NE(f.Name(), "x");
    EXPECT_EQ(f.Data->State(), TDataSetState::dsBrowse);
}

TEST(DBGrid, TypedTextGoesToTheFieldItWasTypedForWhenColumnsChange) {
    TDBGridForm f;
    TColumn* id = f.Grid->Columns().Add();
    id->SetFieldName("Id");
    TColumn* name = f.Grid->Columns().Add();
    name->SetFieldName("Name");
    Settle();
    f.Grid->SetSelectedIndex(1);
    f.Key(Qt::Key_F2);
    Type("Quinn");
    // The column under the editor now shows another field.
    name->SetFieldName("Id");
    f.Data->Post();
    EXPECT_EQ(f.Name(), "Quinn");
    EXPECT_EQ(f.Id(), 1);
}

TEST(DBGrid, PickListDropsDownAndEllipsisButtonClicks) {
    TDBGridForm f;
    TColumn* id = f.Grid->Columns().Add();
    id->SetFieldName("Id");
    TColumn* name = f.Grid->Columns().Add();
    name->SetFieldName("Name");
    name->PickList() = {"Red", "Green", "Blue"};
    int32_t buttonClicks = 0;
    f.Grid->OnEditButtonClick = [&](TObject*) { ++buttonClicks; };
    Settle();
    f.Grid->SetSelectedIndex(1);
    f.Key(Qt::Key_F2);
    auto* editor = dynamic_cast<TInplaceEditList*>(f.Grid->InplaceEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->EditStyle(), TEditStyle::esPickList);
    EXPECT_FALSE(editor->ButtonRect().IsEmpty());
    // Alt+Down drops the list under the cell; Down, Down, Return pick.
    f.Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(editor->ListVisible());
    EXPECT_TRUE(TDriver::ShownAsPopup(*editor->PickListWindow()));
    const TRect list = TDriver::ScreenGeometry(*editor->PickListWindow());
    EXPECT_EQ(list.Top, editor->ClientToScreen(TPoint{0, editor->Height()}).Y);
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Return);
    EXPECT_FALSE(editor->ListVisible());
    EXPECT_EQ(editor->Text(), u"Green");
    f.Key(Qt::Key_Return);
    EXPECT_EQ(f.Name(), "Green");
    // The button drops it too; a click on a value picks it.
    f.Key(Qt::Key_F2);
    const TRect button = editor->ButtonRect();
    TDriver::Click(*editor, (button.Left + button.Right) / 2, button.Height() / 2);
    Settle();
    ASSERT_TRUE(editor->ListVisible());
    TWinControl& window = *editor->PickListWindow();
    TDriver::Click(window, 10, window.ClientHeight() - 5);
    Settle();
    EXPECT_EQ(editor->Text(), u"Blue");
    // Escape closes the list without a value.
    f.Key(Qt::Key_F4);
    ASSERT_TRUE(editor->ListVisible());
    f.Key(Qt::Key_Up);
    f.Key(Qt::Key_Escape);
    EXPECT_FALSE(editor->ListVisible());
    EXPECT_EQ(editor->Text(), u"Blue");
    f.Key(Qt::Key_Escape);
    // The ellipsis button runs OnEditButtonClick, as Ctrl+Return does.
    name->SetButtonStyle(TColumnButtonStyle::cbsEllipsis);
    f.Key(Qt::Key_F2);
    EXPECT_EQ(editor->EditStyle(), TEditStyle::esEllipsis);
    const TRect dots = editor->ButtonRect();
    TDriver::Click(*editor, (dots.Left + dots.Right) / 2, dots.Height() / 2);
    Settle();
    EXPECT_EQ(buttonClicks, 1);
    f.Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(buttonClicks, 2);
    EXPECT_FALSE(editor->ListVisible());
    // A plain column's editor has no button.
    f.Key(Qt::Key_Escape);
    f.Grid->SetSelectedIndex(0);
    f.Key(Qt::Key_F2);
    EXPECT_EQ(editor->EditStyle(), TEditStyle::esSimple);
    EXPECT_TRUE(editor->ButtonRect().IsEmpty());
}

TEST(DBGrid, TheMouseSizesAndMovesColumnsAndSizesRows) {
    TDBGridForm f;
    using A = TDriver::TMouseAction;
    auto drag = [&](TPoint from, TPoint to) {
        TDriver::Mouse(*f.Grid, A::maPress, TMouseButton::mbLeft, from.X, from.Y);
        TDriver::Mouse(*f.Grid, A::maMove, TMouseButton::mbLeft, to.X, to.Y);
        TDriver::Mouse(*f.Grid, A::maRelease, TMouseButton::mbLeft, to.X, to.Y);
        Settle();
    };
    TColumn* first = f.Grid->Columns()[0];
    const int32_t width = first->Width();
    const TRect t0 = f.Grid->CellRect(1, 0);
    drag(TPoint{t0.Right, 5}, TPoint{t0.Right + 25, 5});
    EXPECT_EQ(first->Width(), width + 25) << "the column takes the width";
    std::vector<std::string> titles;
    f.Grid->OnTitleClick = [&](TColumn* c) { titles.push_back(c->FieldName()); };
    // The Id title dragged onto Name's.
    const TRect t1 = f.Grid->CellRect(2, 0);
    drag(TPoint{t0.Left + 10, 5}, TPoint{t1.Left + 10, 5});
    EXPECT_EQ(f.Grid->Columns()[0]->FieldName(), "Name");
    EXPECT_EQ(f.Grid->Columns()[1]->FieldName(), "Id");
    EXPECT_EQ(f.Grid->ColWidths(2), width + 25);
    EXPECT_TRUE(titles.empty()) << "a move is no title click";
    // Rows by the indicator: every data row takes the new height.
    static_cast<TCustomGrid&>(*f.Grid).SetOptions(static_cast<TCustomGrid&>(*f.Grid).Options() +
                                                  TGridOptions{TGridOption::goRowSizing});
    const int32_t title = f.Grid->RowHeights(0);
    const TRect r1 = f.Grid->CellRect(0, 1);
    drag(TPoint{5, r1.Bottom}, TPoint{5, r1.Bottom + 6});
    EXPECT_EQ(f.Grid->DefaultRowHeight(), 26);
    EXPECT_EQ(f.Grid->RowHeights(3), 26);
    EXPECT_EQ(f.Grid->RowHeights(0), title);
    EXPECT_EQ(f.Grid->CellRect(1, 2).Top, f.Grid->CellRect(1, 1).Bottom + 1);
}

// The vertical scroll bar stands for the dataset's records while more of
// them exist than rows show; its arrow and page moves move the dataset.
// With whole rows selected, the wheel and the arrows up and down keep the
// columns the view was scrolled to.
TEST(DBGrid, TheVerticalBarFollowsTheDatasetAndTheWheelKeepsTheColumns) {
    TDBGridForm f;
    EXPECT_TRUE(TDriver::ScrollBarShown(*f.Grid, TScrollBarKind::sbVertical));
    EXPECT_FALSE(TDriver::ScrollBarShown(*f.Grid, TScrollBarKind::sbHorizontal));
    const int32_t window = f.Grid->DataLink().BufferCount();
    TScrollInfo bar = TDriver::ScrollBarState(*f.Grid, TScrollBarKind::sbVertical);
    EXPECT_EQ(bar.Max - bar.Min + bar.Page, 12) << "the records, a page of them at a time";
    EXPECT_EQ(bar.Page, window);
    TDriver::ClickScrollArrow(*f.Grid, TScrollBarKind::sbVertical, true);
    Settle();
    EXPECT_EQ(f.Id(), 2);
    TDriver::ClickScrollPage(*f.Grid, TScrollBarKind::sbVertical, true);
    Settle();
    EXPECT_EQ(f.Id(), 2 + window);
    f.Data->Last();
    Settle();
    bar = TDriver::ScrollBarState(*f.Grid, TScrollBarKind::sbVertical);
    EXPECT_EQ(bar.Pos, 12 - window) << "the thumb at the end";

    // Columns wider than the grid, whole rows selected, scrolled right.
    f.Data->First();
    static_cast<TCustomGrid&>(*f.Grid).SetOptions(static_cast<TCustomGrid&>(*f.Grid).Options() +
                                                  TGridOptions{TGridOption::goRowSelect});
    for (int32_t i = 0; i < 2; ++i) f.Grid->Columns()[i]->SetWidth(300);
    Settle();
    ASSERT_TRUE(TDriver::ScrollBarShown(*f.Grid, TScrollBarKind::sbHorizontal));
    TDriver::ClickScrollArrow(*f.Grid, TScrollBarKind::sbHorizontal, true);
    Settle();
    const int32_t left = f.Grid->LeftCol();
    ASSERT_GT(left, 1);
    const TRect r = f.Grid->CellRect(left, 2);
    TDriver::Wheel(*f.Grid, r.Left + 5, r.Top + 5, -120);
    Settle();
    EXPECT_EQ(f.Id(), 2);
    EXPECT_EQ(f.Grid->LeftCol(), left);
    f.Key(Qt::Key_Down);
    EXPECT_EQ(f.Id(), 3);
    EXPECT_EQ(f.Grid->LeftCol(), left);
    // The arrows across move the view.
    f.Key(Qt::Key_Left);
    EXPECT_EQ(f.Grid->LeftCol(), left - 1);
    EXPECT_EQ(f.Id(), 3);
}

}  // namespace
}  // namespace dbgrids_test
