// The data-aware grid through real Qt input over twelve rows held in memory:
// the rows show the link's window with the current record's row current,
// the arrows and clicks move the dataset, Down on the last record appends
// only on an editable grid, selected rows stay in the dataset's order,
// title and cell clicks, and the default painting of the field texts.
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
    void Key(int key) {
        TDriver::KeyClick(key, 0, u"");
        Settle();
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

}  // namespace
}  // namespace dbgrids_test
