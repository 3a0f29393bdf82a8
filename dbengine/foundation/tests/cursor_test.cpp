// The abstract cursor and its companions over an in-memory cursor: bookmarks
// and keys as the row's own values, mapped column images, cursor row images,
// index selection, the row-filter walk, key matching and the cursor's errors.
#include "dbengine/foundation/cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/tests/test_support.h"
#include "tests/support/dbengine_cursor_doubles.h"

namespace dbengine {
namespace cursor_test {
namespace {

using testing::CatchEngineError;
using testing::TMemoryCursor;

// Joins the numeric code and the text, so that one comparison pins both. The text carries the
// number as well, which is why an expected string such as "601 ... #601" shows it twice.
std::string What(const EBVXException& E) {
    return std::to_string(E.ErrorCode) + " " + E.what();
}

// Items: a hidden row ID, Name VarChar(20), Qty Integer, Code VarChar(4) and a
// CLOB Notes; indexes: ByQty (index on Qty, Name), PK (primary key on Name),
// ByCode (unique, case-insensitive, on Code).
class Cursors : public ::testing::Test {
  protected:
    TMemoryCursor C{"Items"};

    // Columns and indexes are declared before Open, and rows are added after it. The order of the
    // calls fixes the positions the tests rely on: columns 0 to 4 in Columns, where the hidden row
    // ID takes 0, and indexes 0 (ByQty), 1 (PK) and 2 (ByCode).
    void SetUp() override {
        C.AddColumn("__RowID", DATATYPE_INTEGER, 0, true);
        C.AddColumn("Name", DATATYPE_CHAR, 20);
        C.AddColumn("Qty", DATATYPE_INTEGER);
        C.AddColumn("Code", DATATYPE_CHAR, 4);
        C.AddColumn("Notes", DATATYPE_LOB)->SetSubType(SUBTYPE_CLOB);
        C.AddIndex("ByQty", itIndex, {"Qty", "Name"});
        C.AddIndex("PK", itPrimaryKey, {"Name"});
        C.AddIndex("ByCode", itUnique, {"Code"}, true);
        C.Open();
        const char* names[] = {"apple", "pear", "plum"};
        // Row i gets names[i], 10 * (i + 1) and "C" followed by i, so the second row is pear, 20,
        // C1. The row ID is not set here, yet the first row reads back with ID 1, so the cursor
        // supplies it. Notes stays unset until a test fills it.
        for (int32_t i = 0; i < 3; ++i)
            C.AddRow([&](TBVXRowValues& R) {
                R.Values[1]->SetAsString(names[i]);
                R.Values[2]->SetAsInteger(10 * (i + 1));
                R.Values[3]->SetAsString(std::string("C") + std::to_string(i));
            });
    }
    // Reads the row before looking at its name, because a move alone need not load it: without a
    // filter handler First returns without any read, as TheRowFilterWalk checks.
    std::string CurrentName() {
        C.ReadCurrentRow(*C.CurrentRow);
        return C.CurrentRow->RowValues->Values[1]->GetAsString();
    }
};

TEST_F(Cursors, VisibleColumnsLeaveOutHiddenOnes) {
    // Visible positions run one lower than positions in Columns, since the hidden row ID comes
    // first. Name is 0 here but 1 in Columns, and its ColumnID is 2.
    ASSERT_EQ(C.CursorColumns->Count, 4);
    EXPECT_EQ(C.CursorColumns->GetItem(0)->Name, "Name");
    EXPECT_EQ(C.CursorColumns->GetItem(0)->ColumnID, 2);
    // The source must still be found once the dependencies are cleared. Visible position 2 is
    // Code, which is position 3 in Columns.
    C.CursorColumns->GetItem(2)->ClearDependencies();
    EXPECT_EQ(C.CursorColumns->GetItem(2)->GetSourceColumn(), C.Columns->GetItem(3));
}

TEST_F(Cursors, BookmarkValuesAreTheRowsOwnValuesAndFollowTheActiveIndex) {
    C.SetActiveIndex(0);
    TBVXCursorRow& row = *C.CurrentRow;
    ASSERT_EQ(row.BookmarkValues->Count(), 2);
    // These compare pointers, not contents: a bookmark value is the very object held in the row's
    // values, so a change to one is a change to the other. The order is that of the index, Qty
    // before Name, not that of the columns.
    EXPECT_EQ(row.BookmarkValues->Values[0], row.RowValues->Values[2]);
    EXPECT_EQ(row.BookmarkValues->Values[1], row.RowValues->Values[1]);
    EXPECT_TRUE(C.NonPrimaryIndex);
    EXPECT_EQ(C.ActiveIndexName, "ByQty");
    // The name is matched without regard to case, and the same row object shows the new bookmark
    // at once, with one value for Code in place of two.
    C.SetActiveIndexName("bycode");
    ASSERT_EQ(row.BookmarkValues->Count(), 1);
    EXPECT_EQ(row.BookmarkValues->Values[0], row.RowValues->Values[3]);
    EXPECT_EQ(C.BookmarkColumns->GetItem(0)->GetTypeName(), "bookmark column");
}

TEST_F(Cursors, RowIDOfTheKeyDependsOnTheIndexType) {
    // The row must be read first, so that its ID of 1 is there for the keys to report. Under the
    // primary key the key gives 0 instead, while under the unique index ByCode it gives the row's
    // ID.
    C.First();
    C.ReadCurrentRow(*C.CurrentRow);
    C.SetActiveIndexName("PK");
    EXPECT_EQ(C.CurrentRow->KeyValues->GetRowID(), 0);
    C.SetActiveIndexName("ByCode");
    EXPECT_EQ(C.CurrentRow->KeyValues->GetRowID(), 1);
    C.SetActiveIndexName("ByQty");
    // The second argument limits how many key columns are used, and the result is the number
    // taken. With 1 only Qty remains in KeyValues; with -1 the whole ByQty key is built, which is
    // 2 columns.
    EXPECT_EQ(C.BuildRowKeyValues(*C.CurrentRow, 1), 1);
    ASSERT_EQ(C.CurrentRow->KeyValues->Count(), 1);
    EXPECT_EQ(C.CurrentRow->KeyValues->Values[0], C.CurrentRow->RowValues->Values[2]);
    EXPECT_EQ(C.BuildRowKeyValues(*C.CurrentRow, -1), 2);
}

TEST_F(Cursors, ContainedKeysAndColumnValuesAreTypedLikeTheirColumns) {
    C.SetActiveIndexName("ByCode");
    // Unlike the bookmark of a row, this key is filled from no row: it takes its count, types and
    // collations from the active index, so ByCode has to be selected before the key is made.
    TBVXContainedBookmarkValues key(&C);
    ASSERT_EQ(key.Count(), 1);
    EXPECT_EQ(key.Values[0]->DataType, DATATYPE_CHAR);
    EXPECT_EQ(key.GetKeyCollation(0), static_cast<uint32_t>(BVX_COLLATION_CASE_INSENSITIVE));
    key.SetRowID(9);
    EXPECT_EQ(key.GetRowID(), 9);

    // The values follow the order of the list, not that of the cursor, so the integer for Qty
    // comes first and the text for Name second.
    std::unique_ptr<TBVXMappedCursorColumns> list = C.GetColumnList("Qty;Name");
    TBVXContainedCursorColumnValues values(list.get());
    ASSERT_EQ(values.Count(), 2);
    EXPECT_EQ(values.Values[0]->DataType, DATATYPE_INTEGER);
    EXPECT_EQ(values.Values[1]->DataType, DATATYPE_CHAR);
}

TEST_F(Cursors, MappedColumnImagesArePositionsInTheVisibleColumns) {
    TBVXMemoryStream image;
    // The image is a count followed by that many zero-based positions among the visible columns.
    // Here 2 is the count, then position 2 is Code and position 0 is Name.
    image.WriteInteger(2);
    image.WriteInteger(2);
    image.WriteInteger(0);
    // Writing leaves the position at the end, so the stream has to be rewound before it can be
    // loaded.
    image.SetPosition(0);
    TBVXMappedCursorColumns list(&C);
    list.LoadFromStream(image);
    ASSERT_EQ(list.Count, 2);
    EXPECT_EQ(list.GetItem(0)->Name, "Code");
    EXPECT_EQ(list.GetItem(1)->Name, "Name");
    TBVXMemoryStream again;
    list.SaveToStream(again, false);
    EXPECT_EQ(std::vector<uint8_t>(again.Memory, again.Memory + again.Size()),
              std::vector<uint8_t>(image.Memory, image.Memory + image.Size()));

    TBVXMappedColumns columns;
    columns.Assign(list);
    ASSERT_EQ(columns.Count, 2);
    // Assign goes from the cursor's visible columns to the underlying ones, so Code moves from
    // visible position 2 to entry 3 of Columns.
    EXPECT_EQ(columns.GetItem(0), C.Columns->GetItem(3));
    EXPECT_EQ(C.CursorColumns->Count, 4);  // the selection owns nothing
}

TEST_F(Cursors, DamagedMappedColumnImagesAreRefused) {
    struct Case {
        std::vector<int32_t> Image;
        const char* Error;
    };
    // A count of 3 would fit the four visible columns, but only two positions follow it. Position
    // 4 is one past the last valid position, 3. The negative entries cover the lower bound of the
    // count and of a position.
    const Case kCases[] = {
        {{3, 0, 1}, "The number of columns in the image is not valid (3)"},
        {{-1}, "The number of columns in the image is not valid (-1)"},
        {{2, 1, 4}, "The column position in the image is not valid (4)"},
        {{1, -2}, "The column position in the image is not valid (-2)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Error);
        TBVXMemoryStream image;
        for (int32_t v : c.Image) image.WriteInteger(v);
        image.SetPosition(0);
        TBVXMappedCursorColumns list(&C);
        EBVXException e = CatchEngineError([&] { list.LoadFromStream(image); });
        EXPECT_EQ(e.ErrorCode, 100);
        EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
        // A refused image leaves the list empty, even for {2, 1, 4}, where the valid position 1
        // comes before the bad one.
        EXPECT_EQ(list.Count, 0);
    }
}

TEST_F(Cursors, CursorRowImagesKeepTheHeaderAndEveryValue) {
    C.First();
    TBVXCursorRow& row = *C.CurrentRow;
    C.ReadCurrentRow(row);
    // The header fields get distinct values, one of them negative, so that a swapped or wrongly
    // signed field would show up in the bytes or in the copy.
    row.Status = 3;
    row.RowVersion = -7;
    row.HeaderExtra = 123456;
    row.RowValues->Values[4]->SetAsString("note");
    TBVXMemoryStream image;
    row.SaveToStreamEx(image, true);
    // The sum comes to RowLength + 5: 17 bytes of header, the other RowLength - 17 bytes of the
    // row, and 5 bytes beyond that.
    ASSERT_EQ(image.Size(), 17 + C.Columns->RowLength - 17 + 5);
    // The header is little-endian: row number 1 in four bytes, status 3 in one, row ID 1 in four,
    // version -7 as F9 FF FF FF, and 123456, which is 0x1E240, as 40 E2 01 00. That makes 4 + 1 +
    // 4 + 4 + 4 = 17 bytes.
    EXPECT_EQ(std::vector<uint8_t>(image.Memory, image.Memory + 17),
              (std::vector<uint8_t>{1, 0, 0, 0, 3, 1, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF, 0x40, 0xE2,
                                    0x01, 0x00}));
    std::unique_ptr<TBVXCursorRow> copy = C.CreateRow();
    image.SetPosition(0);
    copy->LoadFromStreamEx(image, true);
    EXPECT_EQ(copy->RowNumber, 1);
    EXPECT_EQ(copy->Status, 3);
    EXPECT_EQ(copy->RowID, 1);
    EXPECT_EQ(copy->RowVersion, -7);
    EXPECT_EQ(copy->HeaderExtra, 123456);
    EXPECT_EQ(copy->RowValues->Values[1]->GetAsString(), "apple");
    EXPECT_EQ(copy->RowValues->Values[2]->GetAsInteger(), 10);
    EXPECT_EQ(copy->RowValues->Values[3]->GetAsString(), "C0");
    // The Modified flags travel with the image. Notes was set after the row was read and so is
    // marked; Name came from the read and is not.
    EXPECT_TRUE(copy->RowValues->RowValue(4)->Modified);
    EXPECT_FALSE(copy->RowValues->RowValue(1)->Modified);

    // A header cut short is refused and leaves the row as it was.
    TBVXMemoryStream cut;
    // Four bytes hold a complete row number of 5 but not the 17 bytes of a header. The copy still
    // shows row number 1 afterwards, so no field may be taken over before the whole header has
    // been read.
    cut.WriteInteger(5);
    cut.SetPosition(0);
    EBVXException e = CatchEngineError([&] { copy->LoadFromStream(cut); });
    EXPECT_EQ(What(e),
              "601 Brevantix Error #601 The cursor row Items is corrupt (The row image is "
              "incomplete)");
    EXPECT_EQ(copy->RowNumber, 1);
}

TEST_F(Cursors, ActiveIndexSelection) {
    // Nothing changes for an empty name on a cursor without an active index name.
    C.SetActiveIndexName("");
    EXPECT_EQ(C.GetActiveIndex(), -1);
    // With ByQty active, an empty name does have an effect: it selects the primary key at position
    // 1, which also clears NonPrimaryIndex.
    C.SetActiveIndex(0);
    C.SetActiveIndexName("");
    EXPECT_EQ(C.GetActiveIndex(), 1);
    EXPECT_FALSE(C.NonPrimaryIndex);
    // The valid positions are 0 to 2, so -1 and 3 lie just outside on either side. After each of
    // them the active index is PK.
    for (int32_t index : {-1, 3, 1}) {
        C.SetActiveIndex(index);
        EXPECT_EQ(C.GetActiveIndex(), 1) << index;
        EXPECT_EQ(C.ActiveIndexName, "PK");
    }
    // An unknown name raises 401, whereas an empty name leads to the primary key.
    EBVXException e = CatchEngineError([&] { C.SetActiveIndexName("Missing"); });
    EXPECT_EQ(e.ErrorCode, 401);
}

TEST_F(Cursors, TheRowFilterWalk) {
    // No handler, or no rows: true without reading.
    C.First();
    EXPECT_EQ(C.Reads, 0);
    C.OnRowFilter = [](bool&) {};
    TMemoryCursor empty("Empty");
    empty.AddColumn("__RowID", DATATYPE_INTEGER, 0, true);
    empty.Open();
    // The handler would reject every row, yet First gives true: with no rows there is nothing to
    // ask it about.
    empty.OnRowFilter = [](bool& Accept) { Accept = false; };
    EXPECT_TRUE(empty.First());
    EXPECT_EQ(empty.Reads, 0);

    // A handler that says nothing accepts.
    EXPECT_TRUE(C.First());
    EXPECT_EQ(CurrentName(), "apple");

    // Every row rejected: to EOF, back to BOF, false.
    std::vector<std::string> asked;
    C.OnRowFilter = [&](bool& Accept) {
        asked.push_back(C.CurrentRow->RowValues->Values[1]->GetAsString());
        Accept = false;
    };
    EXPECT_FALSE(C.First());
    EXPECT_TRUE(C.FBOF);
    EXPECT_TRUE(C.GetBOF());
    // Three rows lead to seven questions: the three going forward, the empty row at EOF, and the
    // three again going back until BOF ends the walk.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"apple", "pear", "plum", "", "plum", "pear", "apple"}));

    // Only the current row rejected: Refresh goes forward, else back; false.
    // (At EOF the walk reads the empty row behind the last, which is rejected.)
    auto rejecting = [&](const std::string& Name) {
        // Name is captured by copy because the handler outlives this call, while the parameter
        // refers to a temporary string made from the literal. A reference would dangle by the time
        // the cursor calls the handler.
        return [&, Name](bool& Accept) {
            const std::string name = C.CurrentRow->RowValues->Values[1]->GetAsString();
            Accept = !name.empty() && name != Name;
        };
    };
    C.OnRowFilter = rejecting("pear");
    // Pos counts from 0, so 1 stands on pear. The walk finds plum ahead, and Refresh still gives
    // false because it could not stay on its row.
    C.Pos = 1;
    EXPECT_FALSE(C.Refresh());
    EXPECT_EQ(CurrentName(), "plum");
    // From plum the only thing ahead is the empty row at EOF, so the walk turns back and settles
    // on pear. The next Refresh starts on an accepted row and gives true.
    C.OnRowFilter = rejecting("plum");
    EXPECT_FALSE(C.Refresh());
    EXPECT_EQ(CurrentName(), "pear");
    EXPECT_TRUE(C.Refresh());
    // Last and Prior walk backward first; Last stood on a rejected row.
    EXPECT_FALSE(C.Last());
    EXPECT_EQ(CurrentName(), "pear");
    EXPECT_TRUE(C.Prior());
    EXPECT_EQ(CurrentName(), "apple");
}

TEST_F(Cursors, PartialKeyLengthCountsCharactersOfACharacterKey) {
    C.SetActiveIndexName("PK");
    TBVXContainedCursorKeyValues key(&C);
    EXPECT_EQ(C.GetPartialKeyLength(key), 0);  // no text yet
    key.Values[0]->SetAsString("abc");
    EXPECT_EQ(C.GetPartialKeyLength(key), 3);
    C.SetActiveIndexName("ByQty");
    TBVXContainedCursorKeyValues qty(&C);
    qty.Values[0]->SetAsInteger(10);
    // Cuts the two-column ByQty key down to Qty. Its last value is then a number, which has no
    // partial length, so the result is 0.
    qty.SetCount(1);
    EXPECT_EQ(C.GetPartialKeyLength(qty), 0);
    TBVXValues none;
    EXPECT_EQ(C.GetPartialKeyLength(none), 0);
}

TEST_F(Cursors, ColumnListsAndTheIndexForColumns) {
    std::unique_ptr<TBVXMappedCursorColumns> list = C.GetColumnList("Qty;  Name");
    ASSERT_EQ(list->Count, 2);
    EXPECT_EQ(list->GetItem(1)->Name, "Name");
    EXPECT_EQ(C.GetColumnList("")->Count, 0);
    // One unknown name fails the whole list, although Qty before it exists.
    EBVXException e = CatchEngineError([&] { C.GetColumnList("Qty;Price"); });
    EXPECT_EQ(e.ErrorCode, 401);

    EXPECT_EQ(C.FindIndexForColumns(*list, false), C.Indexes->GetItem(0));
    std::unique_ptr<TBVXMappedCursorColumns> code = C.GetColumnList("Code");
    // ByCode compares without case, so it is offered only when the caller asks for a
    // case-insensitive index.
    EXPECT_EQ(C.FindIndexForColumns(*code, false), nullptr);
    EXPECT_EQ(C.FindIndexForColumns(*code, true), C.Indexes->GetItem(2));
    std::unique_ptr<TBVXMappedCursorColumns> name = C.GetColumnList("Name");
    // ByQty also contains Name, but as its second column; the index whose key is Name itself is
    // chosen.
    EXPECT_EQ(C.FindIndexForColumns(*name, false), C.Indexes->GetItem(1));

    C.SetActiveIndexName("ByQty");
    std::unique_ptr<TBVXMappedCursorColumns> active = C.GetActiveIndexColumns();
    ASSERT_EQ(active->Count, 2);
    EXPECT_EQ(active->GetItem(0)->Name, "Qty");
    EXPECT_EQ(active->GetItem(1)->Name, "Name");
}

TEST_F(Cursors, CurrentRowMatchesKey) {
    TMemoryCursor empty("Empty");
    empty.AddColumn("__RowID", DATATYPE_INTEGER, 0, true);
    empty.AddColumn("Name", DATATYPE_CHAR, 20);
    empty.Open();
    empty.First();
    std::unique_ptr<TBVXMappedCursorColumns> emptyList = empty.GetColumnList("Name");
    TBVXContainedCursorColumnValues emptyKey(emptyList.get());
    // Counts the reads so far, to show that matching against a cursor without rows answers false
    // without reading.
    const int32_t reads = empty.Reads;
    EXPECT_FALSE(empty.CurrentRowMatchesKey(*emptyList, emptyKey, 0, false));
    EXPECT_EQ(empty.Reads, reads);

    C.SetToRowNumber(2);
    std::unique_ptr<TBVXMappedCursorColumns> list = C.GetColumnList("Name;Qty");
    TBVXContainedCursorColumnValues key(list.get());
    // Differs from the stored pear in case only, so the last argument alone decides the result.
    // With Qty at 21 against the stored 20, the match fails even when case is ignored, since both
    // columns have to agree.
    key.Values[0]->SetAsString("PEAR");
    key.Values[1]->SetAsInteger(20);
    EXPECT_FALSE(C.CurrentRowMatchesKey(*list, key, 0, false));
    EXPECT_TRUE(C.CurrentRowMatchesKey(*list, key, 0, true));
    key.Values[1]->SetAsInteger(21);
    EXPECT_FALSE(C.CurrentRowMatchesKey(*list, key, 0, true));
}

TEST_F(Cursors, RowLockBookkeeping) {
    C.SetToRowNumber(2);
    C.ReadCurrentRow(*C.CurrentRow);
    EXPECT_FALSE(C.IsCurrentRowLocked());
    C.LockRow(*C.CurrentRow, -1, -1);
    EXPECT_TRUE(C.IsCurrentRowLocked());
    TBVXRowLock* lock = nullptr;
    // ASSERT stops the test if no lock is found, because the next lines dereference the pointer.
    ASSERT_TRUE(C.RowLocks->FindLock(2, lock));
    EXPECT_EQ(lock->Owner, &C);
    EXPECT_TRUE(lock->TransactionLock);
    C.UnlockRow(*C.CurrentRow);
    EXPECT_FALSE(C.IsCurrentRowLocked());
    // Locked a second time so that UnlockAllRows has a lock to release.
    C.LockRow(*C.CurrentRow, -1, -1);
    C.UnlockAllRows();
    EXPECT_FALSE(C.IsCurrentRowLocked());
}

TEST_F(Cursors, CopyCurrentRowMakesANewRowWithItsObjectsLoaded) {
    C.SetToRowNumber(3);
    std::unique_ptr<TBVXCursorRow> row = C.CreateRow();
    C.ReadCurrentRow(*row);
    // The note is set and saved before UpdateRow writes the row, so the current row that is copied
    // below has text behind its Notes column.
    row->RowValues->Values[4]->SetAsString("long text");
    row->RowValues->SaveBlobs(nullptr);
    C.UpdateRow(*row);

    std::unique_ptr<TBVXCursorRow> copy = C.CopyCurrentRow();
    // Row number, version and row ID are zeroed and every value is marked modified, so the copy
    // can go in as a new row. InsertRow then raises the row count from 3 to 4.
    EXPECT_EQ(copy->RowNumber, 0);
    EXPECT_EQ(copy->RowVersion, 0);
    EXPECT_EQ(copy->RowValues->Values[0]->GetAsInteger(), 0);
    EXPECT_TRUE(copy->RowValues->Modified);
    for (int32_t i = 0; i < copy->RowValues->Count(); ++i)
        EXPECT_TRUE(copy->RowValues->RowValue(i)->Modified) << i;
    auto* notes = static_cast<TBVXStaticRowValue*>(copy->RowValues->RowValue(4));
    EXPECT_TRUE(notes->BlobLoaded);
    EXPECT_EQ(notes->GetAsString(), "long text");
    EXPECT_TRUE(C.InsertRow(*copy));
    EXPECT_EQ(C.GetRowCount(), 4);

    std::unique_ptr<TBVXCursorRow> fresh = C.CreateRow();
    C.InitializeRow(*fresh);
    for (int32_t i = 0; i < fresh->RowValues->Count(); ++i)
        EXPECT_TRUE(fresh->RowValues->Values[i]->IsNull()) << i;
}

TEST_F(Cursors, ReadOnlyAndFilterErrors) {
    TMemoryCursor readOnly("Archive", true);
    readOnly.AddColumn("__RowID", DATATYPE_INTEGER, 0, true);
    readOnly.Open();
    EBVXException e = CatchEngineError([&] { readOnly.CheckReadOnly(); });
    EXPECT_EQ(What(e),
              "1000 Brevantix Error #1000 An error occurred with the cursor Archive (An attempt "
              "was made to update a read-only cursor)");
    // Empty is refused with the same code as CheckReadOnly.
    e = CatchEngineError([&] { readOnly.Empty(true); });
    EXPECT_EQ(e.ErrorCode, 1000);
    e = CatchEngineError([&] { C.RaiseFilterError("Filter not found"); });
    EXPECT_EQ(What(e), "1001 Brevantix Error #1001 A filter error occurred (Filter not found)");
}

}  // namespace
}  // namespace cursor_test
}  // namespace dbengine
