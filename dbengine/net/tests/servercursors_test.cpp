// The server's cursor requests through a real connection: the opening
// description, the row blocks and their edges, the position check, index,
// locate, key, range and filter requests, row locks and editing with BLOB
// columns, cursor streams, cached updates and the 1103 replies.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/net/tests/server_cursor_client.h"

namespace dbengine {
namespace servercursors_test {
namespace {

using server_test::TAnswer;
using server_test::TMirror;
using server_test::TServerRequests;
using server_test::TTestClient;

// Parts: ID 1..20 (primary key), Name "p<ID>", Qty = ID mod 5 (index ByQty)
// and a BLOB column.
class ServerCursors : public TServerRequests {
  protected:
    // The order matters: the table, its index and its rows exist before the cursor opens, and the
    // column positions come last because Column looks them up in the opened cursor's lists. A
    // fatal assertion in here keeps the test body from running.
    void SetUp() override {
        ASSERT_GT(Db, 0);
        ASSERT_EQ(Exec("CREATE TABLE Parts (ID INTEGER PRIMARY KEY, Name VARCHAR(20), "
                       "Qty INTEGER, Data BLOB)"),
                  0);
        ASSERT_EQ(Exec("CREATE INDEX ByQty ON Parts (Qty)"), 0);
        // Exec answers 1 for each INSERT, the rows it changed, and 0 for the CREATE statements.
        // The loop variable hides the member Id, which gets its value only further down. IDs 1 to
        // 20 give each Qty from 0 to 4 exactly four rows; Qty 2, for instance, belongs to IDs 2,
        // 7, 12 and 17.
        for (int32_t Id = 1; Id <= 20; ++Id)
            ASSERT_EQ(Exec("INSERT INTO Parts (ID, Name, Qty) VALUES (" + std::to_string(Id) +
                           ", 'p" + std::to_string(Id) + "', " + std::to_string(Id % 5) + ")"),
                      1);
        Parts = Open("Parts");
        ASSERT_NE(Parts.Handle, 0);
        Id = Column("ID");
        Qty = Column("Qty");
        Data = Column("Data");
    }
    // Works only once Parts is open, since the lookup goes through the column list that the
    // server's reply filled. The result is the column's Position, which the tests use to index row
    // values and to name BLOB columns in requests.
    int32_t Column(const std::string& Name) {
        return static_cast<TBVXColumn*>(Parts.Cursor->Columns->FindByName(Name, true))->Position;
    }
    // The index of the named index in the cursor's list.
    int32_t IndexNumber(const std::string& Name) {
        // Requests name an index by its place in the list, not by its name, so the number holds
        // only for this cursor's own list.
        return Parts.Cursor->Indexes->IndexOf(Parts.Cursor->Indexes->FindByName(Name, true));
    }

    // A move request with the client standing on the row of key At (0: no
    // row, at BOF).
    template <class C>
    TAnswer Move(C& Call, int32_t Rows, int32_t At = 0, bool Eof = false) {
        // Fills in what all positioned requests share, so a test sets only the fields special to
        // its request. The handle is read from Parts at each call, which lets a test change or
        // free it first. A call object may go through here again: its position is simply
        // overwritten.
        Call.Cursor = Parts.Handle;
        Call.RowsPerFetch = Rows;
        // The request holds only a raw pointer to the key, so the key lives in the fixture until
        // the reply is in. The next Move replaces it, and the pointer left in an earlier call
        // object is then stale. A key that must outlast a Move needs its own variable.
        Bookmark = Parts.Key(At == 0 ? std::vector<int32_t>{} : std::vector<int32_t>{At});
        Call.Position.Bookmark = Bookmark.get();
        // Zero stands for "no row", so the helper cannot name a row whose key is 0; an empty key
        // goes out together with the BOF flag instead.
        Call.Position.Bof = At == 0;
        Call.Position.Eof = Eof;
        return Client->Call(Call);
    }
    // The IDs in block order, which is row order also for Prior, whose current row is the last
    // entry and not the first.
    std::vector<int32_t> Ids(const TBVXRowBlock& Block) { return Parts.Column(Block, Id); }
    // The entry number the block's offset names.
    int32_t CurrentEntry(const TBVXRowBlock& Block) { return Block.Offset / Parts.EntrySize(); }

    // The client's side of the open cursor: the handle, the state and the lists from the opening
    // reply. Tests that change the server's state for good must carry the change over to it.
    TMirror Parts;
    // Positions of the columns in Parts, valid after SetUp; the BLOB requests also use Data as the
    // column's number.
    int32_t Id = 0;
    int32_t Qty = 0;
    int32_t Data = 0;
    // Owns the key that the latest Move, or a request built by hand, points to while it is being
    // sent.
    std::unique_ptr<TBVXContainedCursorKeyValues> Bookmark;
};

// Checks the opening reply through the mirror it was read into, then opens the table a second time
// to show that the read-only flag belongs to a cursor and not to the table.
TEST_F(ServerCursors, OpenTableDescribesTheCursor) {
    EXPECT_FALSE(Parts.Cursor->ReadOnly);
    // A lower bound, so the lists may hold more than the four columns the table declares. The
    // index count is exact: the primary key and ByQty.
    EXPECT_GE(Parts.Cursor->Columns->Count, 4);
    EXPECT_GE(Parts.Cursor->CursorColumns->Count, 4);
    EXPECT_EQ(Parts.Cursor->Indexes->Count, 2);
    EXPECT_EQ(Parts.Cursor->Indexes->GetItem(Parts.State.ActiveIndex)->IndexType, itPrimaryKey);
    EXPECT_EQ(Parts.State.RowCount, 20);
    EXPECT_EQ(Parts.State.TotalRowCount, 20);
    EXPECT_FALSE(Parts.State.Filtered);
    EXPECT_FALSE(Parts.State.RangeActive);

    TMirror ReadOnly = Open("Parts", true);
    ASSERT_NE(ReadOnly.Handle, 0);
    // Two cursors on one table from one client get separate handles, so freeing or moving one does
    // not name the other.
    EXPECT_NE(ReadOnly.Handle, Parts.Handle);
    EXPECT_TRUE(ReadOnly.Cursor->ReadOnly);
    // A table that does not exist yields handle 0, the value SetUp checks against.
    EXPECT_EQ(Open("Nowhere").Handle, 0);
}

TEST_F(ServerCursors, RowBlocksOfFirstNextPriorAndLast) {
    // The request, the client's row, RowsPerFetch; the block's IDs, the ID
    // its offset names, and BOF and EOF as the operation left them.
    enum Kind { First, Last, Next, Prior };
    // At matters only for Next and Prior; First and Last are sent from BOF whatever it says.
    // Current is the ID of the row the client stands on afterwards, which need not be the first in
    // the block.
    struct Case {
        Kind Request;
        int32_t At;
        int32_t Rows;
        std::vector<int32_t> Block;
        int32_t Current;
        bool Eof;
    };
    // The cases share one server cursor and run in sequence, so each also shows that the position
    // sent with the request decides, not where the previous case left the cursor. Prior from 9
    // with five rows answers 4 to 8 in ascending order with 8 as the current row; from 4 only
    // three rows precede, so the block is shorter than asked for.
    const Case Cases[] = {
        {First, 0, 1, {1}, 1, false},
        {First, 0, 5, {1, 2, 3, 4, 5}, 1, false},
        {First, 0, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, false},
        {First, 0, 0, {1}, 1, false},   // a block size below 1 counts as 1
        {First, 0, -7, {1}, 1, false},  // likewise
        {Last, 0, 1, {20}, 20, true},   // the last row stands at EOF
        {Last, 0, 5, {16, 17, 18, 19, 20}, 20, true},
        {Next, 3, 1, {4}, 4, false},
        {Next, 3, 5, {4, 5, 6, 7, 8}, 4, false},
        {Next, 20, 5, {20}, 20, true},  // at the last row: EOF, one row
        {Prior, 9, 1, {8}, 8, false},
        {Prior, 9, 5, {4, 5, 6, 7, 8}, 8, false},
        {Prior, 4, 5, {1, 2, 3}, 3, false},  // two rows before the current one
        {Prior, 4, 10, {1, 2, 3}, 3, false},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(::testing::Message() << c.Request << " at " << c.At << " rows " << c.Rows);
        TBVXRowBlock Block;
        TAnswer A;
        // Each request is a type of its own with its own result, so the branches differ only in
        // type and in whether the client's row is passed on.
        if (c.Request == First) {
            TBVXFirstRowCall Call;
            A = Move(Call, c.Rows);
            Block = Call.Result.Block;
        } else if (c.Request == Last) {
            TBVXLastRowCall Call;
            A = Move(Call, c.Rows);
            Block = Call.Result.Block;
        } else if (c.Request == Next) {
            TBVXNextRowCall Call;
            A = Move(Call, c.Rows, c.At);
            Block = Call.Result.Block;
        } else {
            TBVXPriorRowCall Call;
            A = Move(Call, c.Rows, c.At);
            Block = Call.Result.Block;
        }
        ASSERT_EQ(A.Code, 0) << A.Failure.Message;
        EXPECT_EQ(Ids(Block), c.Block);
        // The offset counts bytes, so the entry it names is the offset divided by the entry size.
        // For Prior from 9 with five rows it names entry 4, counted from 0, which holds ID 8.
        EXPECT_EQ(Parts.Current(Block, Id), c.Current);
        EXPECT_EQ(Block.Eof, c.Eof);
    }
}

TEST_F(ServerCursors, ANextAfterABlockFirstReturnsToTheClientsRow) {
    TBVXFirstRowCall First;
    // Ten rows fetched at once move the server's cursor well beyond row 1, where the client still
    // is. Without the bookmark in the next request, Next would go on from the wrong row.
    ASSERT_EQ(Move(First, 10).Code, 0);
    ASSERT_EQ(Ids(First.Result.Block).size(), 10u);
    // The server cursor stands past the block; the client still on row 1.
    TBVXNextRowCall Next;
    // Row 2 and not row 11: the server returns to the bookmark's row before it steps.
    ASSERT_EQ(Move(Next, 1, 1).Code, 0);
    EXPECT_EQ(Ids(Next.Result.Block), (std::vector<int32_t>{2}));
    // The client moved on within the block to row 7.
    TBVXNextRowCall Again;
    ASSERT_EQ(Move(Again, 2, 7).Code, 0);
    EXPECT_EQ(Ids(Again.Result.Block), (std::vector<int32_t>{8, 9}));
    // The client's row was deleted meanwhile: the cursor stands on the row
    // that followed it, and Next goes one on from there.
    ASSERT_EQ(Exec("DELETE FROM Parts WHERE ID = 12"), 1);
    TBVXNextRowCall AfterGone;
    // The bookmark still says 12. With that row gone the cursor lands on 13, and the step from
    // there gives 14, so a client in this position does not see 13 in the block.
    ASSERT_EQ(Move(AfterGone, 1, 12).Code, 0);
    EXPECT_EQ(Ids(AfterGone.Result.Block), (std::vector<int32_t>{14}));
    EXPECT_EQ(AfterGone.Result.State.RowCount, 19);
}

TEST_F(ServerCursors, AbsolutePositionsTakeTheirOwnBlockSize) {
    // Row values: every column's value, the key's one set.
    TBVXValues Values;
    // Builds one value per column in column order, so a column's position also finds its value in
    // the list. Type and length are set before the value is made null, and all of them start as
    // null so that only the key carries data.
    for (int32_t i = 0; i < Parts.Cursor->Columns->Count; ++i) {
        TBVXColumn* Column = Parts.Cursor->Columns->GetItem(i);
        auto* Value = new TBVXContainedValue();
        Value->SetDataType(static_cast<uint32_t>(Column->DataType));
        Value->SetLength(Column->Length);
        Value->SetNull(true);
        Values.Add(Value);
    }
    // The key alone finds the row: ID 7 is matched although the other values are null, and a block
    // of two rows starts there with 7 and 8.
    Values.Values[static_cast<size_t>(Id)]->SetAsInteger(7);
    TBVXSetToRowValuesCall ByValues;
    ByValues.RowValues = &Values;
    ASSERT_EQ(Move(ByValues, 2).Code, 0);
    EXPECT_EQ(Ids(ByValues.Result.Block), (std::vector<int32_t>{7, 8}));
    // A shorter list leaves the request row whole.
    TBVXValues Short;
    // One value against a table of at least four columns. The request must succeed, and the full
    // list sent afterwards must still find row 7.
    Short.Add(new TBVXContainedValue());
    TBVXSetToRowValuesCall Shorter;
    Shorter.RowValues = &Short;
    EXPECT_EQ(Move(Shorter, 1).Code, 0);
    // The same call object goes out again with another block size; it still points to Values,
    // which therefore has to stay alive until here.
    ASSERT_EQ(Move(ByValues, 1).Code, 0);
    EXPECT_EQ(Ids(ByValues.Result.Block), (std::vector<int32_t>{7}));

    // A key with no row is not an error: the reply has code 0 and only the Found flag is false.
    // The block is compared only for the key that exists.
    for (const auto& [Key, Found] :
         std::vector<std::pair<int32_t, bool>>{{15, true}, {99, false}}) {
        TBVXSetToRowBookmarkCall ToBookmark;
        // Kept apart from the fixture's Bookmark because Move replaces that one with the client's
        // position; this request carries both keys at once.
        auto Mark = Parts.Key({Key});
        ToBookmark.Bookmark = Mark.get();
        ASSERT_EQ(Move(ToBookmark, 3).Code, 0);
        EXPECT_EQ(ToBookmark.Found, Found) << Key;
        if (Found) {
            EXPECT_EQ(Ids(ToBookmark.Result.Block), (std::vector<int32_t>{15, 16, 17}));
        }
    }
    // Sequence numbers count from 1 in the order of the active index, here the primary key, so
    // number 3 is the row with ID 3.
    TBVXSetToSequenceNumberCall Sequence;
    Sequence.Number = 3;
    ASSERT_EQ(Move(Sequence, 2).Code, 0);
    EXPECT_EQ(Ids(Sequence.Result.Block), (std::vector<int32_t>{3, 4}));
    TBVXSetToRowNumberCall Number;
    // The row number is taken from the reply just received instead of being written down as a
    // constant, so the check is a round trip: the number the server gave for ID 3 must lead back
    // to ID 3.
    Number.Number = Sequence.Result.Block.RowNumberAt(0, Parts.EntrySize());
    ASSERT_EQ(Move(Number, 1).Code, 0);
    EXPECT_EQ(Ids(Number.Result.Block), (std::vector<int32_t>{3}));
}

// Switches the cursor to ByQty first, because the key search that follows runs on the active
// index. Locate names its own column and comes last, while ByQty is still active.
TEST_F(ServerCursors, ActiveIndexLocateAndFindKeyWithTheirFoundFlags) {
    TBVXSetActiveIndexCall ByQty;
    ByQty.Number = IndexNumber("ByQty");
    // The client stands on ID 1 when the order changes. The switch keeps that row, so the new
    // block begins with its Qty of 1 and not with the lowest Qty, 0.
    ASSERT_EQ(Move(ByQty, 5, 1).Code, 0);
    EXPECT_EQ(ByQty.Result.State.ActiveIndex, ByQty.Number);
    // The mirror has to follow the server's switch: keys made from here on hold a Qty, not an ID.
    // If only the server changed, the keys sent below would be built for the wrong index.
    Parts.State = ByQty.Result.State;
    Parts.Cursor->SetActiveIndex(ByQty.Number);
    // In Qty order the block starts at the client's row (Qty 1).
    const std::vector<int32_t> Quantities = Parts.Column(ByQty.Result.Block, Qty);
    ASSERT_FALSE(Quantities.empty());
    EXPECT_EQ(Quantities.front(), 1);

    // A negative CurrentQty means that the row is not compared, as with key 7, which no row has
    // since Qty ends at 4.
    struct KeyCase {
        int32_t Qty;
        bool Partial;
        bool Found;
        int32_t CurrentQty;
    };
    for (const KeyCase& c : {KeyCase{3, false, true, 3}, KeyCase{7, false, false, -2}}) {
        TBVXFindRowByKeyCall Find;
        // The request only points to the key, so the key stays in scope until the checks are done.
        auto Key = Parts.Key({c.Qty});
        Find.KeyValues = Key.get();
        Find.PartialKey = c.Partial;
        ASSERT_EQ(Move(Find, 1, 0).Code, 0);
        // As with bookmarks, a search without a match still answers code 0 and reports the miss in
        // Found.
        EXPECT_EQ(Find.Found, c.Found) << c.Qty;
        if (c.CurrentQty >= 0) {
            EXPECT_EQ(Parts.Current(Find.Result.Block, Qty), c.CurrentQty);
        }
    }

    // Locate by Name, found and not found.
    for (const auto& [Name, Found, Expected] : std::vector<std::tuple<std::string, bool, int32_t>>{
             {"p13", true, 13}, {"p99", false, 0}}) {
        TBVXLocateRowCall Locate;
        // The values are made from the column list and so match it in number and type. The request
        // holds pointers to both, which is why they live as long as the call.
        auto Columns = Parts.Cursor->GetColumnList("Name");
        TBVXContainedCursorColumnValues Values(Columns.get());
        Values.Values[0]->SetAsString(Name);
        Locate.LocateColumns = Columns.get();
        Locate.LocateValues = &Values;
        ASSERT_EQ(Move(Locate, 1, 0).Code, 0);
        EXPECT_EQ(Locate.Found, Found) << Name;
        if (Found) {
            EXPECT_EQ(Parts.Current(Locate.Result.Block, Id), Expected);
        }
    }
}

// Sets and lifts first a range and then a filter on the same cursor. Each is checked in three
// ways: by the flag in the returned state, by the rows that First delivers, and by the row count
// going back to 20 once it is lifted.
TEST_F(ServerCursors, RangesAndFiltersLimitTheRows) {
    // A range on the primary key: 5 to 9.
    TBVXSetRangeCall Range;
    auto Low = Parts.Key({5});
    auto High = Parts.Key({9});
    Range.StartValues = Low.get();
    Range.EndValues = High.get();
    // The client stands on row 1, outside the range, and the request must still succeed. Both ends
    // belong to the range.
    ASSERT_EQ(Move(Range, 10, 1).Code, 0);
    EXPECT_TRUE(Range.Result.State.RangeActive);
    TBVXFirstRowCall First;
    // Ten rows are asked for and five come back, so the block stops at the end of the range and
    // does not run on into row 10.
    ASSERT_EQ(Move(First, 10).Code, 0);
    EXPECT_EQ(Ids(First.Result.Block), (std::vector<int32_t>{5, 6, 7, 8, 9}));
    TBVXCancelRangeCall Cancel;
    ASSERT_EQ(Move(Cancel, 1, 5).Code, 0);
    EXPECT_FALSE(Cancel.Result.State.RangeActive);
    EXPECT_EQ(Cancel.Result.State.RowCount, 20);

    // A filter: created, activated, deactivated and dropped.
    TBVXCreateFilterCall Create;
    // This request has no position or block size, so it is sent directly and needs its handle set
    // by hand. The reply's Filter is the number by which the later requests name the filter.
    Create.Cursor = Parts.Handle;
    Create.Expression = "Qty = 2";
    ASSERT_EQ(Client->Call(Create).Code, 0);
    TBVXActivateFilterCall Activate;
    Activate.Number = Create.Filter;
    // Row 1 has Qty 1 and fails the filter, so here too the client's row is not among those left.
    ASSERT_EQ(Move(Activate, 10, 1).Code, 0);
    EXPECT_TRUE(Activate.Result.State.Filtered);
    TBVXFirstRowCall Filtered;
    ASSERT_EQ(Move(Filtered, 10).Code, 0);
    // The rows with ID mod 5 equal to 2; a request for ten rows crosses the hidden ones and ends
    // after the fourth.
    EXPECT_EQ(Ids(Filtered.Result.Block), (std::vector<int32_t>{2, 7, 12, 17}));
    TBVXDeactivateFilterCall Deactivate;
    Deactivate.Number = Create.Filter;
    ASSERT_EQ(Move(Deactivate, 1, 2).Code, 0);
    EXPECT_FALSE(Deactivate.Result.State.Filtered);
    EXPECT_EQ(Deactivate.Result.State.RowCount, 20);
    TBVXDropFilterCall Drop;
    Drop.Number = Create.Filter;
    ASSERT_EQ(Move(Drop, 1, 2).Code, 0);
    TBVXActivateFilterCall Dropped;
    Dropped.Number = Create.Filter;
    EXPECT_NE(Move(Dropped, 1, 2).Code, 0) << "a dropped filter is gone";
}

// Runs the same exchange once per protocol version, each on a connection of its own, because the
// version is agreed for a whole connection and decides how the row is written in the reply.
TEST_F(ServerCursors, InitializeRowFollowsTheClientsVersion) {
    for (const int64_t Version : {BVX_PROTOCOL_2_04, BVX_PROTOCOL_2_05}) {
        SCOPED_TRACE(Version);
        TTestClient Old(World.Port);
        // Set before Connect so that the login and all later requests already use it.
        Old.Version = Version;
        ASSERT_EQ(Old.Connect().Code, 0);
        ASSERT_EQ(Old.LoginAsAdministrator().Code, 0);
        const int32_t Database = Old.OpenDatabase("Db");
        TMirror M;
        TBVXOpenTableCall Open;
        Open.Database = Database;
        Open.TableName = "Parts";
        // The reply is read straight into the mirror's lists. Ready comes after them and after the
        // state, and only then is the mirror's current row used.
        Open.AttachCursorLists(*M.Cursor);
        ASSERT_EQ(Old.Call(Open).Code, 0);
        M.State = Open.State;
        M.Ready();
        TBVXInitializeRowCall Init;
        Init.Cursor = Open.Cursor;
        Init.Row = M.Cursor->CurrentRow.get();
        // A value other than null goes in first, so that the null found afterwards can only come
        // from the reply.
        M.Cursor->CurrentRow->RowValues->RowValue(Id)->SetAsInteger(5);
        ASSERT_EQ(Old.Call(Init).Code, 0);
        // The reply was read whole in the form of the client's version.
        EXPECT_EQ(Old.Comms->ReceiveMsg->Remaining(), 0);
        EXPECT_TRUE(M.Cursor->CurrentRow->RowValues->RowValue(Id)->IsNull());
    }
}

TEST_F(ServerCursors, InsertAndUpdateRowsWithBlobColumns) {
    struct Case {
        int32_t Id;
        size_t Size;
    };
    // Nothing, a single byte and 204800 bytes: no BLOB at all, the smallest one, and one far
    // larger than the rows around it. The IDs must run on from 101 without gaps, because the row
    // count below is worked out from them.
    for (const Case& c : {Case{101, 0}, Case{102, 1}, Case{103, 200 * 1024}}) {
        SCOPED_TRACE(c.Size);
        std::string Bytes(c.Size, '\0');
        // The pattern repeats every 251 bytes, which is not a power of two, so pieces of the BLOB
        // that were swapped, lost or repeated on the way would show up in the comparison. The ID
        // shifts the start: the single byte of row 102 has the value 102.
        for (size_t i = 0; i < c.Size; ++i) Bytes[i] = static_cast<char>((i * 7 + c.Id) % 251);
        TBVXCursorRow& Row = *Parts.Cursor->CurrentRow;
        // The same row object serves all the cases, so what the previous case loaded into it is
        // cleared first.
        Row.ClearValues();
        Row.RowValues->RowValue(Id)->SetAsInteger(c.Id);
        Row.RowValues->RowValue(Qty)->SetAsInteger(1);
        TBVXInsertRowCall Insert;
        Insert.Cursor = Parts.Handle;
        Insert.RowsPerFetch = 1;
        Insert.Row.Row = &Row;
        // The BLOB's bytes travel beside the row and not inside it, each paired with the position
        // of its column.
        Insert.Row.Blobs = {{Data, Bytes}};
        const TAnswer A = Client->Call(Insert);
        ASSERT_EQ(A.Code, 0) << A.Failure.Message;
        EXPECT_EQ(Parts.Current(Insert.Result.Block, Id), c.Id);
        // The rows of earlier cases stay in the table, so ID 101 makes 21 rows, 102 makes 22 and
        // 103 makes 23.
        EXPECT_EQ(Insert.Result.State.RowCount, 20 + (c.Id - 100));

        // Read back through Read BLOB: the row's chain as the block shows it.
        Insert.Result.Block.LoadRowAt(Insert.Result.Block.Offset, Parts.EntrySize(), Row);
        TBVXRowValue* Blob = Row.RowValues->RowValue(Data);
        if (c.Size == 0) {
            // No bytes: no chain to read.
            EXPECT_EQ(Blob->GetBlobLength(), 0);
            continue;
        }
        EXPECT_EQ(Blob->GetBlobLength(), static_cast<int32_t>(c.Size));
        TBVXReadBlobCall Read;
        Read.Cursor = Parts.Handle;
        // The BLOB is addressed by the row's ID and the block where its chain starts, not by a key
        // or a column.
        Read.Arg1 = Row.RowID;
        Read.Arg2 = Row.RowValues->RowValue(Data)->GetBlobBlock();
        Read.Arg3 = false;
        ASSERT_EQ(Client->Call(Read).Code, 0);
        EXPECT_EQ(Read.Data, Bytes);

        // Update with the bytes reversed.
        const std::string Reversed(Bytes.rbegin(), Bytes.rend());
        TBVXUpdateRowCall Update;
        Update.Cursor = Parts.Handle;
        Update.RowsPerFetch = 1;
        Update.Row.Row = &Row;
        Update.Row.Blobs = {{Data, Reversed}};
        // This request is built without Move, so it makes its own bookmark for the row to be
        // updated and keeps it in the fixture until the call returns.
        Bookmark = Parts.Key({c.Id});
        Update.Position.Bookmark = Bookmark.get();
        ASSERT_EQ(Client->Call(Update).Code, 0);
        // The row is loaded again from the update's reply, because the start of the BLOB chain
        // must be the one valid after the update and not the one remembered from the insert.
        Update.Result.Block.LoadRowAt(Update.Result.Block.Offset, Parts.EntrySize(), Row);
        TBVXReadBlobCall ReadAgain;
        ReadAgain.Cursor = Parts.Handle;
        ReadAgain.Arg1 = Row.RowID;
        ReadAgain.Arg2 = Row.RowValues->RowValue(Data)->GetBlobBlock();
        ASSERT_EQ(Client->Call(ReadAgain).Code, 0);
        EXPECT_EQ(ReadAgain.Data, Reversed);
    }
}

TEST_F(ServerCursors, LockDeleteAndCancelRow) {
    TBVXFirstRowCall First;
    ASSERT_EQ(Move(First, 1).Code, 0);
    TBVXCursorRow& Row = *Parts.Cursor->CurrentRow;
    // A block of one row starts at offset 0. The lock, unlock, cancel and delete requests below
    // all send this loaded row, so it must be the row as the server delivered it.
    First.Result.Block.LoadRowAt(0, Parts.EntrySize(), Row);

    TBVXLockRowCall Lock;
    Lock.Cursor = Parts.Handle;
    Lock.Row.Row = &Row;
    ASSERT_EQ(Client->Call(Lock).Code, 0);
    // A second client cannot delete the row this one holds locked.
    {
        // A separate connection with its own database handle, since a lock does not stand in the
        // way of the session that holds it. The block ends this client before the row is unlocked.
        auto Other = World.Client();
        const int32_t OtherDb = Other->OpenDatabase("Db");
        TBVXPrepareStatementCall Prepare;
        Prepare.Database = OtherDb;
        // Preparing succeeds because it does not touch the row; the refusal comes only from
        // executing. The empty parameter list serves as input and output alike.
        Prepare.Text = "DELETE FROM Parts WHERE ID = 1";
        TBVXParamValues Params;
        Prepare.Params = &Params;
        ASSERT_EQ(Other->Call(Prepare).Code, 0);
        TBVXExecuteStatementCall Execute;
        Execute.Statement = Prepare.Handle;
        Execute.Params = &Params;
        Execute.OutParams = &Params;
        testing::TMemoryCursor Result("r");
        Execute.Result.AttachCursor(Result);
        EXPECT_NE(Other->Call(Execute).Code, 0);
    }
    TBVXUnlockRowCall Unlock;
    Unlock.Cursor = Parts.Handle;
    Unlock.Row.Row = &Row;
    ASSERT_EQ(Client->Call(Unlock).Code, 0);
    // Also succeeds when the single lock has already been given back.
    ASSERT_EQ(Client->HandleRequest<fcUnlockAllRows>(Parts.Handle), 0);

    TBVXCancelRowCall CancelRow;
    CancelRow.Cursor = Parts.Handle;
    CancelRow.Row.Row = &Row;
    EXPECT_EQ(Client->Call(CancelRow).Code, 0);

    TBVXDeleteRowCall Delete;
    // Move sets the handle and the position, so only the row is filled in here. After the delete
    // the cursor stands on the row that followed, and the block of three starts there with ID 2.
    Delete.Row.Row = &Row;
    ASSERT_EQ(Move(Delete, 3, 1).Code, 0);
    EXPECT_EQ(Delete.Result.State.RowCount, 19);
    EXPECT_EQ(Ids(Delete.Result.Block), (std::vector<int32_t>{2, 3, 4}));
}

TEST_F(ServerCursors, SaveToAndLoadFromStreamCopyTheRows) {
    // The same columns in the same order as Parts, so that the saved rows fit the second table.
    ASSERT_EQ(Exec("CREATE TABLE Copies (ID INTEGER PRIMARY KEY, Name VARCHAR(20), "
                   "Qty INTEGER, Data BLOB)"),
              0);
    TBVXSaveToStreamCall Save;
    ASSERT_EQ(Move(Save, 1, 1).Code, 0);
    ASSERT_FALSE(Save.Data.empty());

    TMirror Copies = Open("Copies");
    ASSERT_NE(Copies.Handle, 0);
    TBVXLoadFromStreamCall Load;
    // Filled in by hand because Move would send the handle and the key of Parts. The empty key
    // with BOF says that the client has no row yet in the new, empty table.
    Load.Cursor = Copies.Handle;
    Load.Data = Save.Data;
    Load.RowsPerFetch = 20;
    auto NoRow = Copies.Key({});
    Load.Position.Bookmark = NoRow.get();
    Load.Position.Bof = true;
    const TAnswer A = Client->Call(Load);
    ASSERT_EQ(A.Code, 0) << A.Failure.Message;
    EXPECT_EQ(Load.Result.State.RowCount, 20);
    // Row 7 has Qty 2, as 7 mod 5 is 2. Exactly one deleted row shows that the name and the
    // quantity arrived together in the same copied row.
    EXPECT_EQ(Exec("DELETE FROM Copies WHERE Name = 'p7' AND Qty = 2"), 1);

    // A damaged stream fails and loads nothing.
    TBVXLoadFromStreamCall Damaged;
    Damaged.Cursor = Copies.Handle;
    // Cut at half its length, so the data ends before the rows announced in it do.
    Damaged.Data = Save.Data.substr(0, Save.Data.size() / 2);
    Damaged.Position.Bookmark = NoRow.get();
    EXPECT_NE(Client->Call(Damaged).Code, 0);
}

TEST_F(ServerCursors, ApplyCachedUpdatesReadsItsBlockFromTheRequest) {
    // No updates: nothing changes and State+Block comes back.
    TBVXApplyCachedUpdatesCall Nothing;
    ASSERT_EQ(Move(Nothing, 2, 1).Code, 0);
    EXPECT_EQ(Nothing.Result.State.RowCount, 20);
    EXPECT_EQ(Ids(Nothing.Result.Block), (std::vector<int32_t>{1, 2}));
    // A damaged block fails; the connection goes on.
    TBVXApplyCachedUpdatesCall Damaged;
    // Bytes that are no valid block of updates. The First sent afterwards uses the same connection
    // and the same cursor, so both must have survived the failure.
    Damaged.Updates = std::string(40, '\x7f');
    EXPECT_NE(Move(Damaged, 2, 1).Code, 0);
    TBVXFirstRowCall First;
    EXPECT_EQ(Move(First, 1).Code, 0);
}

// Edits of Parts cached by a local session's cached-updates manager: part 2
// renamed with BLOB data, part 3 deleted, part 21 inserted with BLOB data;
// the bytes the manager keeps for them, as a client sends them.
std::string CachedEditsOfParts(const std::string& ConfigPath, const std::string& Blob) {
    // Works on the server's own data folder through a local session, without the wire. Edits go to
    // the cursor that StartCachedUpdates returns, so the table keeps its rows; only the saved
    // bytes leave this function.
    testing::TSqlSession Local(ConfigPath);
    Local.Use("Db");
    std::unique_ptr<TBVXCursor> Source = Local.Database->OpenTable("", "Parts", false, false);
    TBVXCursor* Cache = Source->StartCachedUpdates();
    // Looks the column up by name on each use, so the edits below do not depend on positions. The
    // reference points into Row and is good only until Row is loaded again.
    auto Value = [&](TBVXCursorRow& Row, const char* Name) -> TBVXValue& {
        return *Row.RowValues->RowValue(Cache->Columns->FindByName(Name, true)->Position);
    };
    std::unique_ptr<TBVXCursorRow> Row = Cache->CreateRow();
    // Walks the cache from the start, as each edit may have moved it. Rows are read with the flag
    // off while searching and once more with it on for the match, so on success both the cursor
    // and Row stand on the wanted part, ready for an update or a delete.
    auto Find = [&](int32_t Id) {
        for (Cache->First(); !Cache->GetEOF(); Cache->Next()) {
            Cache->GetCurrentRow(*Row, false);
            if (Value(*Row, "ID").GetAsInteger() != Id) continue;
            Cache->GetCurrentRow(*Row, true);
            return true;
        }
        return false;
    };
    EXPECT_TRUE(Find(2));
    Value(*Row, "Name").SetAsString("two");
    Value(*Row, "Data").SetAsBytes(TBVXBytes(Blob.begin(), Blob.end()));
    Cache->UpdateRow(*Row);
    EXPECT_TRUE(Find(3));
    Cache->DeleteRow(*Row);
    // Row still holds part 3, just deleted; without this step its values would be carried into the
    // new part.
    Cache->InitializeRow(*Row);
    Value(*Row, "ID").SetAsInteger(21);
    Value(*Row, "Name").SetAsString("p21");
    Value(*Row, "Qty").SetAsInteger(1);
    // Twice the length of the other BLOB, so that the two cannot be mistaken for each other after
    // they have been applied.
    const std::string Twice = Blob + Blob;
    Value(*Row, "Data").SetAsBytes(TBVXBytes(Twice.begin(), Twice.end()));
    Cache->InsertRow(*Row);
    TBVXMemoryStream Updates;
    Local.Session->SaveCachedUpdates(*Cache, Updates, false);
    // The row was created by the cache and goes before the cursor it belongs to.
    Row.reset();
    Source.reset();
    // The length is given explicitly because the block is binary and may contain zero bytes, at
    // which a plain C string would end. The copy is made before the stream goes out of scope.
    return std::string(reinterpret_cast<const char*>(Updates.Memory),
                       static_cast<size_t>(Updates.GetSize()));
}

TEST_F(ServerCursors, ApplyCachedUpdatesAppliesTheEnginesBlock) {
    // 3008 bytes, beginning with two control characters, so the data is neither plain text nor
    // short. Part 21 gets it twice, 6016 bytes.
    const std::string Blob = "blob \x01\x02 " + std::string(3000, 'b');
    const std::string Updates = CachedEditsOfParts(World.Folder.Path, Blob);
    ASSERT_FALSE(Updates.empty());

    // The rows as a second session reads them, the BLOB's bytes as text.
    auto Rows = [&](const std::string& Where) {
        // A new session for each reading, so the rows come from the stored table and not from the
        // state of the test client's cursor.
        testing::TSqlSession Reader(World.Folder.Path);
        Reader.Use("Db");
        testing::TSqlRows Found;
        Reader.Execute(
            "SELECT ID, Name, Qty, Data FROM Parts WHERE " + Where + " ORDER BY ID", {},
            [&](TBVXCursor& Cursor) {
                std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
                for (Cursor.First(); !Cursor.GetEOF(); Cursor.Next()) {
                    Cursor.GetCurrentRow(*Row, false);
                    std::vector<std::string> Texts;
                    for (int32_t c = 0; c < Cursor.CursorColumns->Count; ++c) {
                        // The result's columns are in the order of the SELECT, while values are
                        // found by the position of the source column, so each one is translated
                        // before its value is fetched.
                        TBVXValue& V = *Row->RowValues->RowValue(
                            Cursor.CursorColumns->GetItem(c)->GetSourceColumn()->Position);
                        if (V.IsNull()) {
                            Texts.push_back("NULL");
                        } else if (V.IsBlob()) {
                            const TBVXBytes B = V.GetAsBytes();
                            Texts.emplace_back(B.begin(), B.end());
                        } else {
                            Texts.push_back(V.GetAsString());
                        }
                    }
                    Found.push_back(Texts);
                }
            });
        return Found;
    };
    const testing::TSqlRows Before = Rows("ID <= 3 OR ID >= 20");
    // IDs 1, 2, 3 and 20: part 3 is still there and part 21 is not, so the cached edits have not
    // reached the table yet.
    ASSERT_EQ(Before.size(), 4u);

    TBVXApplyCachedUpdatesCall Apply;
    Apply.Updates = Updates;
    const TAnswer A = Move(Apply, 5, 1);
    ASSERT_EQ(A.Code, 0) << A.Failure.Message;
    // One part deleted and one inserted, so the count is 20 as before. The block passes from 2 to
    // 4, which is where the deletion shows.
    EXPECT_EQ(Apply.Result.State.RowCount, 20);
    EXPECT_EQ(Ids(Apply.Result.Block), (std::vector<int32_t>{1, 2, 4, 5, 6}));
    const testing::TSqlRows After = Rows("ID <= 3 OR ID >= 20");
    // Part 2 keeps its Qty of 2, since only its name and BLOB were edited; part 20 has Qty 0
    // because 20 mod 5 is 0.
    const testing::TSqlRows Expected{{"1", "p1", "1", "NULL"},
                                     {"2", "two", "2", Blob},
                                     {"20", "p20", "0", "NULL"},
                                     {"21", "p21", "1", Blob + Blob}};
    EXPECT_EQ(After, Expected);

    // The same block again: part 3 is gone and part 21 exists, so the engine
    // refuses it and nothing of it stays applied.
    TBVXApplyCachedUpdatesCall Again;
    Again.Updates = Updates;
    const TAnswer Refused = Move(Again, 5, 1);
    // The local engine's own answer to the block.
    const testing::TSqlError Local = testing::SqlErrorOf([&] {
        testing::TSqlSession Writer(World.Folder.Path);
        Writer.Use("Db");
        std::unique_ptr<TBVXCursor> Parts = Writer.Database->OpenTable("", "Parts", false, false);
        TBVXMemoryStream In;
        In.Write(Updates.data(), static_cast<int32_t>(Updates.size()));
        // Writing leaves the position at the end of the stream; without going back there would be
        // nothing to read.
        In.SetPosition(0);
        static_cast<TBVXLocalCursor&>(*Parts).ApplyUpdatesFromStream(In, In.GetSize(), false);
    });
    // Makes sure that two errors are compared below and not two successes.
    ASSERT_NE(Local.Code, 0);
    EXPECT_EQ(Refused.Code, Local.Code);
    EXPECT_EQ(Refused.Failure.Message, Local.Message);
    // Compared after both refused attempts, the server's and the local one, so neither may have
    // left part of the block behind.
    EXPECT_EQ(Rows("ID <= 3 OR ID >= 20"), Expected);
    EXPECT_EQ(Rows("ID > 0").size(), 20u);
}

TEST_F(ServerCursors, RefreshEmptyAndFlush) {
    // Flushing needs nothing but the cursor's handle, so no call object is filled in for it.
    ASSERT_EQ(Client->HandleRequest<fcFlushCursor>(Parts.Handle), 0);
    TBVXRefreshCursorCall Refresh;
    ASSERT_EQ(Move(Refresh, 1, 1).Code, 0);
    EXPECT_EQ(Ids(Refresh.Result.Block), (std::vector<int32_t>{1}));
    TBVXEmptyCursorCall Empty;
    Empty.Flag = true;
    // An emptied table still answers with a state and a block: no rows, and offset 0 instead of
    // the place of a current row.
    ASSERT_EQ(Move(Empty, 5).Code, 0);
    EXPECT_EQ(Empty.Result.State.RowCount, 0);
    EXPECT_TRUE(Ids(Empty.Result.Block).empty());
    EXPECT_EQ(Empty.Result.Block.Offset, 0);
}

TEST_F(ServerCursors, UnknownRequestsAndFreedCursorsGet1103) {
    TBVXSetSequenceRangeCall Sequence;
    Sequence.First = 1;
    Sequence.Last = 3;
    // The cursor is still open here, so the 1103 is the answer to the request itself. That is why
    // these two come before the cursor is freed, after which any request on it gets the same code.
    EXPECT_EQ(Move(Sequence, 1, 1).Code, 1103);
    TBVXCancelSequenceRangeCall CancelSequence;
    EXPECT_EQ(Move(CancelSequence, 1, 1).Code, 1103);

    ASSERT_EQ(Client->HandleRequest<fcFreeCursor>(Parts.Handle), 0);
    TBVXFirstRowCall First;
    EXPECT_EQ(Move(First, 1).Code, 1103);
    // Freeing a second time is reported like any other use of a handle that is gone.
    EXPECT_EQ(Client->HandleRequest<fcFreeCursor>(Parts.Handle), 1103);
    TBVXReadBlobCall Read;
    Read.Cursor = Parts.Handle;
    EXPECT_EQ(Client->Call(Read).Code, 1103);
    // A handle that never named a cursor of this client.
    TBVXNextRowCall Next;
    // Move takes the handle from Parts, so overwriting it there is enough. It comes last because
    // the real handle is lost with it.
    Parts.Handle = 4000;
    EXPECT_EQ(Move(Next, 1, 1).Code, 1103);
}

// The column, cursor-column and index lists in the form each client version
// reads: a generated column, a NOT NULL column with its own error, a text
// index and a descending index, over the gates of their images.
class ServerCursorLists : public TServerRequests {
  protected:
    // Each part of these statements feeds one field of TImage: the error clause, the generated
    // column, the primary key, the text index and the descending index. The names here are the
    // ones ImageOf looks up.
    static constexpr const char* Table =
        "CREATE TABLE Styled (ID INTEGER PRIMARY KEY, "
        "Name VARCHAR(20) NOT NULL ERROR CODE 10001 MESSAGE 'name?', Qty INTEGER, "
        "Twice INTEGER GENERATED ALWAYS AS (Qty * 2), Notes VARCHAR(60))";
    static constexpr const char* TextIndex = "CREATE TEXT INDEX Words ON Styled (Notes)";
    static constexpr const char* DescendingIndex = "CREATE INDEX ByQtyDown ON Styled (Qty DESC)";

    // What a client reads of the lists.
    struct TImage {
        // The defaults matter: they are what a client ends up with for a field its version does
        // not carry, and CarriedBy sets fields back to these values.
        int32_t Columns = 0;
        int32_t CursorColumns = 0;
        int32_t Indexes = 0;
        bool NameNotNull = false;
        int32_t NameErrorCode = 0;
        std::string NameErrorMessage;
        bool TwiceGenerated = false;
        std::string TwiceText;
        bool IdInUniqueKey = false;
        bool IdInPrimaryKey = false;
        std::string WordsGenerator;
        int32_t WordsGeneratorID = 0;
        bool QtyDescending = false;
        // Compares all fields, so a new one also needs a line in ImageOf, one in PrintTo and, if
        // older versions lack it, a gate in CarriedBy.
        bool operator==(const TImage&) const = default;
        // GoogleTest finds this function by the type of its argument and uses it to show both
        // images when a comparison fails.
        friend void PrintTo(const TImage& I, std::ostream* Out) {
            *Out << "{columns " << I.Columns << ", cursor columns " << I.CursorColumns
                 << ", indexes " << I.Indexes << ", Name " << I.NameNotNull << " "
                 << I.NameErrorCode << " '" << I.NameErrorMessage << "', Twice " << I.TwiceGenerated
                 << " '" << I.TwiceText << "', ID keys " << I.IdInUniqueKey << I.IdInPrimaryKey
                 << ", Words '" << I.WordsGenerator << "' " << I.WordsGeneratorID
                 << ", ByQtyDown descending " << I.QtyDescending << "}";
        }
    };
    // Serves for a table's own lists as well as for lists read from a reply or a stream, so that
    // the two sides of a comparison are obtained in the same way. Lists must contain the table
    // Styled.
    static TImage ImageOf(TBVXCursor& Lists) {
        TImage I;
        I.Columns = Lists.Columns->Count;
        I.CursorColumns = Lists.CursorColumns->Count;
        I.Indexes = Lists.Indexes->Count;
        auto Column = [&](const char* Name) {
            return static_cast<TBVXColumn*>(Lists.Columns->FindByName(Name, true));
        };
        I.NameNotNull = Column("Name")->NotNull;
        I.NameErrorCode = Column("Name")->ErrorCode;
        I.NameErrorMessage = Column("Name")->ErrorMessage;
        I.TwiceGenerated = Column("Twice")->Generated;
        // A column without an expression leaves the text empty, which is also what an older client
        // sees.
        if (Column("Twice")->GenerateExpr) I.TwiceText = Column("Twice")->GenerateExpr->Text;
        I.IdInUniqueKey = Column("ID")->SourceInUniqueKey;
        I.IdInPrimaryKey = Column("ID")->SourceInPrimaryKey;
        auto* Words = static_cast<TBVXIndex*>(Lists.Indexes->FindByName("Words", true));
        I.WordsGenerator = Words->WordGenerator;
        I.WordsGeneratorID = Words->WordGeneratorID;
        auto* Down = static_cast<TBVXIndex*>(Lists.Indexes->FindByName("ByQtyDown", true));
        I.QtyDescending = Down->Columns->GetItem(0)->Descending;
        return I;
    }
    // What a client of Version carries of the full image: later fields at
    // their defaults, the word generator by its ID (GeneratorID) before names.
    static TImage CarriedBy(int64_t Version, TImage Full, int32_t GeneratorID) {
        // Works on its own copy of the full image and takes away what the version lacks. The gates
        // are independent of each other, so an old version passes through several of them.
        if (Version < BVX_PROTOCOL_2_03) Full.CursorColumns = 0;
        if (Version < BVX_COLUMN_ERRORS_VERSION) {
            Full.NameErrorCode = 0;
            Full.NameErrorMessage.clear();
        }
        // Unlike its neighbours this gate includes the version it names: the constant is the last
        // version without the field, so a client of exactly that version gets nothing of the
        // generated column.
        if (Version <= BVX_COLUMN_GENERATED_AFTER) {
            Full.TwiceGenerated = false;
            Full.TwiceText.clear();
        }
        if (Version < BVX_COLUMN_SOURCE_KEYS_VERSION)
            Full.IdInUniqueKey = Full.IdInPrimaryKey = false;
        // The name is dropped and the number takes its place, so exactly this field gains a value
        // for older clients instead of losing one.
        if (Version < BVX_INDEX_GENERATOR_NAME_VERSION) {
            Full.WordsGenerator.clear();
            Full.WordsGeneratorID = GeneratorID;
        }
        return Full;
    }
    // Both tests run through this list. A gate is covered only if the list has a version on each
    // side of it, so a new gate may need a new entry.
    static constexpr int64_t Versions[] = {10000,
                                           BVX_PROTOCOL_1_02,
                                           BVX_PROTOCOL_1_06,
                                           10700,
                                           BVX_PROTOCOL_2_02,
                                           BVX_PROTOCOL_2_03,
                                           BVX_PROTOCOL_2_04,
                                           BVX_PROTOCOL_2_05};

    // The ID of the word generator Name in the configuration of Session.
    static int32_t GeneratorIDOf(testing::TSqlSession& Session, const std::string& Name) {
        return Session.Session->Config->WordGenerators->FindByName(Name, true)->ID;
    }

    // Open Table of Styled by a client announcing Version; its reply read
    // as that version reads it.
    TImage OpenAs(int64_t Version, bool& ReadWhole) {
        // A new connection for each version, with the version set before connecting. The checks in
        // here do not stop the function, because GoogleTest's fatal assertions work only in
        // functions that return nothing.
        TTestClient Old(World.Port);
        Old.Version = Version;
        EXPECT_EQ(Old.Connect().Code, 0);
        EXPECT_EQ(Old.LoginAsAdministrator().Code, 0);
        testing::TMemoryCursor Mirror("mirror");
        TBVXOpenTableCall Open;
        Open.Database = Old.OpenDatabase("Db");
        Open.TableName = "Styled";
        Open.AttachCursorLists(Mirror);
        const TAnswer A = Old.Call(Open);
        EXPECT_EQ(A.Code, 0) << A.Failure.Message;
        // True only if the call succeeded and no byte of the reply is left over. A field read in
        // the wrong form tends to leave some, even when the values look right.
        ReadWhole = A.Code == 0 && Old.Comms->ReceiveMsg->Remaining() == 0;
        // After a failure the lists are not filled, so they are not searched by name; the default
        // image then fails the caller's comparison.
        return A.Code == 0 ? ImageOf(Mirror) : TImage{};
    }
};

TEST_F(ServerCursorLists, OpenTableWritesTheListsInTheClientsForm) {
    ASSERT_GT(Db, 0);
    ASSERT_EQ(Exec(Table), 0);
    ASSERT_EQ(Exec(TextIndex), 0);
    ASSERT_EQ(Exec(DescendingIndex), 0);
    bool ReadWhole = false;
    // The newest version gives the image that the others are measured against. The assertions
    // after it make sure its fields differ from their defaults, as otherwise a lost field would go
    // unnoticed.
    const TImage Full = OpenAs(BVX_PROTOCOL_VERSION, ReadWhole);
    ASSERT_TRUE(ReadWhole);
    ASSERT_EQ(Full.NameErrorCode, 10001);
    ASSERT_EQ(Full.NameErrorMessage, "name?");
    ASSERT_TRUE(Full.TwiceGenerated);
    ASSERT_FALSE(Full.WordsGenerator.empty());
    ASSERT_TRUE(Full.QtyDescending);
    // Clients before names get the generator's ID: the index uses a built-in
    // generator, which has the same ID in every configuration.
    testing::TNamedTempFolder Folder("generators");
    testing::TSqlSession Local(Folder.Path);
    const int32_t GeneratorID = GeneratorIDOf(Local, Full.WordsGenerator);
    for (const int64_t Version : Versions) {
        SCOPED_TRACE(Version);
        const TImage Got = OpenAs(Version, ReadWhole);
        EXPECT_TRUE(ReadWhole);
        // The expected image is worked out from the full one, so nothing about the single versions
        // is written down here.
        EXPECT_EQ(Got, CarriedBy(Version, Full, GeneratorID));
    }
}

// The same comparison without a server or a connection: the lists are written to a stream in
// memory and read back, so a failure here points to the form of the lists and not to the request
// around them.
TEST_F(ServerCursorLists, ATablesListsWrittenAtAVersionReadBackAtIt) {
    testing::TNamedTempFolder Folder("lists");
    testing::TSqlSession Local(Folder.Path);
    Local.CreateDatabase("Local", Folder.Path + "local");
    Local.Use("Local");
    Local.Run(Table);
    Local.Run(TextIndex);
    Local.Run(DescendingIndex);
    std::unique_ptr<TBVXCursor> Cursor = Local.Database->OpenTable("", "Styled", false, true);
    const TImage Full = ImageOf(*Cursor);
    ASSERT_EQ(Full.NameErrorCode, 10001);
    ASSERT_TRUE(Full.TwiceGenerated);
    ASSERT_FALSE(Full.WordsGenerator.empty());
    const int32_t GeneratorID = GeneratorIDOf(Local, Full.WordsGenerator);
    for (const int64_t Version : Versions) {
        SCOPED_TRACE(Version);
        TBVXMemoryStream Stream;
        TBVXFieldWriter w(Stream, Version);
        // Writer and reader must go through the lists in the same order and skip the cursor
        // columns under the same condition, since the stream does not say which list comes next.
        w.Objects(Cursor->Columns.get(), "columns");
        if (w.Reaches(BVX_PROTOCOL_2_03)) w.Objects(Cursor->CursorColumns.get(), "cursor columns");
        w.Objects(Cursor->Indexes.get(), "indexes");
        Stream.SetPosition(0);
        // New empty lists for each version, so nothing read at one version can stand in for a
        // field missing at the next.
        testing::TMemoryCursor Read("read");
        TBVXFieldReader r(Stream, Version, fcOpenTable);
        r.Objects(Read.Columns.get(), "columns");
        if (r.Reaches(BVX_PROTOCOL_2_03)) r.Objects(Read.CursorColumns.get(), "cursor columns");
        r.Objects(Read.Indexes.get(), "indexes");
        // Reading has to use up all that was written, or the two sides disagree on the form even
        // if the images match.
        EXPECT_EQ(Stream.Remaining(), 0);
        EXPECT_EQ(ImageOf(Read), CarriedBy(Version, Full, GeneratorID));
    }
    // Writing for a peer leaves the table's own lists in their own form.
    EXPECT_EQ(ImageOf(*Cursor), Full);
}

}  // namespace
}  // namespace servercursors_test
}  // namespace dbengine
