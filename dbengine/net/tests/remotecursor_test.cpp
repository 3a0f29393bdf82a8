// The remote cursor against a server engine on 127.0.0.1: tables opened
// through a remote database, walks with row blocks of several fetch sizes
// (counting the requests they make), indexes, keys, locates, ranges,
// bookmarks, server filters and the client's row filter, editing with large
// objects, cursor streams, and replies whose row block does not fit.
#include "dbengine/net/remotecursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/net/remotedatabase.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/tests/server_cursor_client.h"

namespace dbengine {
namespace remotecursor_test {
namespace {

using server_test::TServerRequests;

// Parts: ID 1..20 (primary key), Name "p<ID>", Qty = ID mod 5 (index
// ByQty) and a BLOB column, made through the test client; read through a
// remote session.
class RemoteCursor : public TServerRequests {
  protected:
    void SetUp() override {
        ASSERT_GT(Db, 0);
        ASSERT_EQ(Exec("CREATE TABLE Parts (ID INTEGER PRIMARY KEY, Name VARCHAR(20), "
                       "Qty INTEGER, Data BLOB)"),
                  0);
        ASSERT_EQ(Exec("CREATE INDEX ByQty ON Parts (Qty)"), 0);
        for (int32_t Id = 1; Id <= 20; ++Id)
            ASSERT_EQ(Exec("INSERT INTO Parts (ID, Name, Qty) VALUES (" + std::to_string(Id) +
                           ", 'p" + std::to_string(Id) + "', " + std::to_string(Id % 5) + ")"),
                      1);
        Session = std::make_unique<TBVXRemoteSessionManager>(Engine.get(), false);
        Session->RemotePort = World.Port;
        Session->RemotePing = false;
        Session->RemoteTrace = true;
        Session->OnRemoteTrace = [this](const TBVXRemoteSessionTrace& Trace) {
            if (Trace.ReplyCode == -1) ++Requests[Trace.RequestCode];
        };
        Session->Open("tester:1", "Remote", "the remote cursor's tests");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        Database = Session->OpenDatabase("Db", LOCK_SHARED);
        ASSERT_NE(Database, nullptr);
        Parts = OpenParts();
    }
    void TearDown() override {
        Parts.reset();
        Session.reset();
    }

    std::unique_ptr<TBVXRemoteCursor> OpenParts(bool ReadOnly = false) {
        std::unique_ptr<TBVXCursor> Opened = Database->OpenTable("", "Parts", false, ReadOnly);
        auto* Remote = dynamic_cast<TBVXRemoteCursor*>(Opened.get());
        if (!Remote) return nullptr;
        Opened.release();
        return std::unique_ptr<TBVXRemoteCursor>(Remote);
    }
    int32_t Column(const std::string& Name) {
        return static_cast<TBVXColumn*>(Parts->Columns->FindByName(Name, true))->Position;
    }
    int32_t IndexNumber(const std::string& Name) {
        return Parts->Indexes->IndexOf(Parts->Indexes->FindByName(Name, true));
    }
    int32_t PrimaryIndex() {
        for (int32_t i = 0; i < Parts->Indexes->Count; ++i)
            if (Parts->Indexes->GetItem(i)->IndexType == itPrimaryKey) return i;
        return -1;
    }
    // The value of Name in the cursor's current row (-1 for NULL).
    int32_t Current(TBVXCursor& Cursor, const std::string& Name) {
        auto Row = Cursor.CreateRow();
        Cursor.ReadCurrentRow(*Row);
        TBVXRowValue* Value = Row->RowValues->RowValue(Column(Name));
        return Value->IsNull() ? -1 : Value->GetAsInteger();
    }
    // IDs from First to EOF.
    std::vector<int32_t> Forward(TBVXCursor& Cursor) {
        std::vector<int32_t> Ids;
        for (Cursor.First(); !Cursor.GetEOF(); Cursor.Next()) Ids.push_back(Current(Cursor, "ID"));
        return Ids;
    }
    std::vector<int32_t> Backward(TBVXCursor& Cursor) {
        std::vector<int32_t> Ids;
        for (Cursor.Last(); !Cursor.GetBOF(); Cursor.Prior()) Ids.push_back(Current(Cursor, "ID"));
        return Ids;
    }
    static std::vector<int32_t> Range(int32_t From, int32_t To) {
        std::vector<int32_t> Ids;
        for (int32_t i = From; From <= To ? i <= To : i >= To; i += From <= To ? 1 : -1)
            Ids.push_back(i);
        return Ids;
    }
    // A key of the cursor's active index.
    std::unique_ptr<TBVXContainedCursorKeyValues> Key(int32_t Value) {
        auto Made = std::make_unique<TBVXContainedCursorKeyValues>(Parts.get());
        Made->Values[0]->SetAsInteger(Value);
        return Made;
    }

    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TBVXRemoteSessionManager> Session;
    TBVXDatabaseManager* Database = nullptr;
    std::unique_ptr<TBVXRemoteCursor> Parts;
    std::map<int32_t, int32_t> Requests;
};

TEST_F(RemoteCursor, OpenTableDescribesTheTable) {
    ASSERT_NE(Parts, nullptr);
    EXPECT_NE(Parts->ServerHandle, 0);
    EXPECT_EQ(Parts->Columns->Count,
              static_cast<TBVXRemoteCursor*>(OpenParts().get())->Columns->Count);
    EXPECT_GE(Column("Data"), 0);
    EXPECT_EQ(Parts->GetActiveIndex(), PrimaryIndex());
    EXPECT_EQ(Parts->GetRowCount(), 20);
    EXPECT_EQ(Parts->GetTotalRowCount(), 20);
    EXPECT_EQ(Database->Cursors->GetObject(Parts->Handle), Parts.get());
    // A read-only open is read-only on the client too.
    std::unique_ptr<TBVXRemoteCursor> ReadOnly = OpenParts(true);
    EXPECT_TRUE(ReadOnly->ReadOnly);
    // A table the server does not have gives the server's error.
    const testing::TSqlError Missing =
        testing::SqlErrorOf([&] { Database->OpenTable("", "Nowhere", false, false); });
    EXPECT_NE(Missing.Code, 0);
    // Freeing the cursor frees the server's (request 184) and its slot here.
    const int32_t Handle = Parts->Handle;
    Parts.reset();
    EXPECT_EQ(Requests[fcFreeCursor], 2);
    EXPECT_EQ(Database->Cursors->GetObject(Handle), nullptr);
}

TEST_F(RemoteCursor, ASessionFreedWithItsCursorOpenFreesTheServersCursor) {
    // The cursor is left to its database, the database to the session: the
    // session frees both while it is whole, and the cursor's free request
    // still reaches the server.
    ASSERT_NE(Parts, nullptr);
    Parts.release();
    Requests.clear();
    Session.reset();
    EXPECT_EQ(Requests[fcFreeCursor], 1);
}

TEST_F(RemoteCursor, WalksBothWaysWithOneRequestPerBlock) {
    struct FetchCase {
        int32_t Rows;
        int32_t NextRequests;   // 212 for a walk from First to EOF
        int32_t PriorRequests;  // 213 for a walk from Last to BOF
    };
    // One row per block: every move asks. Ten: a request at each block's
    // end, the last one finding the end. Seven: three blocks each way.
    for (const FetchCase& c : {FetchCase{1, 20, 20}, FetchCase{10, 2, 2}, FetchCase{7, 3, 3}}) {
        SCOPED_TRACE("fetch size " + std::to_string(c.Rows));
        Parts->RowBlockSize = c.Rows;
        Requests.clear();
        EXPECT_EQ(Forward(*Parts), Range(1, 20));
        EXPECT_EQ(Requests[fcFirstRow], 1);
        EXPECT_EQ(Requests[fcNextRow], c.NextRequests);
        EXPECT_TRUE(Parts->GetEOF());
        Requests.clear();
        EXPECT_EQ(Backward(*Parts), Range(20, 1));
        EXPECT_EQ(Requests[fcLastRow], 1);
        EXPECT_EQ(Requests[fcPriorRow], c.PriorRequests);
        EXPECT_TRUE(Parts->GetBOF());
    }
    // Turning inside a block: the block's rows serve both directions.
    Parts->RowBlockSize = 10;
    Requests.clear();
    Parts->First();
    for (int32_t i = 0; i < 5; ++i) Parts->Next();
    EXPECT_EQ(Current(*Parts, "ID"), 6);
    for (int32_t i = 0; i < 3; ++i) Parts->Prior();
    EXPECT_EQ(Current(*Parts, "ID"), 3);
    EXPECT_EQ(Requests[fcNextRow] + Requests[fcPriorRow], 0);
    EXPECT_EQ(Parts->GetCurrentRowNumber() != 0, true);
}

TEST_F(RemoteCursor, IndexesKeysLocatesRangesAndBookmarks) {
    Parts->RowBlockSize = 4;
    Parts->SetActiveIndex(IndexNumber("ByQty"));
    EXPECT_EQ(Parts->GetActiveIndex(), IndexNumber("ByQty"));
    std::vector<int32_t> Quantities;
    for (Parts->First(); !Parts->GetEOF(); Parts->Next())
        Quantities.push_back(Current(*Parts, "Qty"));
    EXPECT_EQ(Quantities,
              (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}));
    // Keys of the active index: found and not found.
    struct KeyCase {
        int32_t Qty;
        bool Found;
    };
    for (const KeyCase& c : {KeyCase{3, true}, KeyCase{9, false}}) {
        auto Wanted = Key(c.Qty);
        EXPECT_EQ(Parts->FindKey(*Wanted, false, false), c.Found) << c.Qty;
        if (c.Found) {
            EXPECT_EQ(Current(*Parts, "Qty"), c.Qty);
        }
    }
    // Locate by Name.
    auto Names = Parts->GetColumnList("Name");
    for (const auto& [Name, Found, Id] : std::vector<std::tuple<std::string, bool, int32_t>>{
             {"p13", true, 13}, {"p99", false, 0}}) {
        TBVXContainedCursorColumnValues Values(Names.get());
        Values.Values[0]->SetAsString(Name);
        EXPECT_EQ(Parts->LocateRow(*Names, Values, 0, false), Found) << Name;
        if (Found) {
            EXPECT_EQ(Current(*Parts, "ID"), Id);
        }
    }
    // Back to the primary key: a range, then its end.
    Parts->SetActiveIndex(PrimaryIndex());
    auto Low = Key(5);
    auto High = Key(9);
    Parts->SetRange(*Low, *High);
    EXPECT_TRUE(Parts->GetRangeActive());
    EXPECT_EQ(Parts->GetRangeStartValues()->Values[0]->GetAsInteger(), 5);
    EXPECT_EQ(Forward(*Parts), Range(5, 9));
    EXPECT_EQ(Backward(*Parts), Range(9, 5));
    Parts->CancelRange();
    EXPECT_FALSE(Parts->GetRangeActive());
    EXPECT_TRUE(Parts->GetRangeStartValues()->Values[0]->IsNull());
    EXPECT_EQ(Parts->GetRowCount(), 20);
    // A bookmark taken on row 12 leads back there from anywhere.
    auto Twelve = Key(12);
    ASSERT_TRUE(Parts->FindKey(*Twelve, false, false));
    TBVXContainedBookmarkValues Mark(Parts.get());
    Mark.Assign(*Parts->Bookmark);
    Parts->First();
    EXPECT_TRUE(Parts->SetToBookmark(Mark));
    EXPECT_EQ(Current(*Parts, "ID"), 12);
    // The row number of a row leads back to it as well.
    const int32_t Number = Parts->GetCurrentRowNumber();
    Parts->Last();
    Parts->SetToRowNumber(Number);
    EXPECT_EQ(Current(*Parts, "ID"), 12);
}

TEST_F(RemoteCursor, ServerFiltersAndTheClientsRowFilter) {
    Parts->RowBlockSize = 3;
    const int32_t Filter = Parts->CreateFilter("Qty = 2", false, false, 0);
    Parts->ActivateFilter(Filter);
    EXPECT_TRUE(Parts->GetFiltered());
    EXPECT_EQ(Forward(*Parts), (std::vector<int32_t>{2, 7, 12, 17}));
    Parts->DeactivateFilter(Filter);
    EXPECT_FALSE(Parts->GetFiltered());
    EXPECT_EQ(Parts->GetRowCount(), 20);
    Parts->DropFilter(Filter);
    // A handle that is not there fails before any request.
    Requests.clear();
    for (const int32_t Unknown : {Filter, 0, -1, 999}) {
        const testing::TSqlError Error = testing::SqlErrorOf([&] { Parts->DropFilter(Unknown); });
        EXPECT_EQ(Error.Code, 1001) << Unknown;
        EXPECT_NE(Error.Message.find("Filter not found"), std::string::npos);
    }
    EXPECT_TRUE(Requests.empty());
    // The client's row filter skips rows across block ends both ways; a
    // walk whose end row is rejected stops at the last accepted row.
    struct FilterCase {
        int32_t Modulo;
        int32_t Remainder;
        std::vector<int32_t> Accepted;
    };
    for (const FilterCase& c :
         {FilterCase{4, 0, {4, 8, 12, 16, 20}}, FilterCase{4, 1, {1, 5, 9, 13, 17}},
          FilterCase{6, 3, {3, 9, 15}}}) {
        SCOPED_TRACE(std::to_string(c.Modulo) + " " + std::to_string(c.Remainder));
        Parts->OnRowFilter = [this, c](bool& Accept) {
            const int32_t Id = Parts->CurrentRow->RowValues->RowValue(Column("ID"))->GetAsInteger();
            Accept = Id % c.Modulo == c.Remainder;
        };
        EXPECT_EQ(Forward(*Parts), c.Accepted);
        EXPECT_EQ(Backward(*Parts), std::vector<int32_t>(c.Accepted.rbegin(), c.Accepted.rend()));
    }
    Parts->OnRowFilter = [this](bool& Accept) {
        const int32_t Id = Parts->CurrentRow->RowValues->RowValue(Column("ID"))->GetAsInteger();
        Accept = Id == 1 || Id % 4 == 0;
    };
    EXPECT_EQ(Forward(*Parts), (std::vector<int32_t>{1, 4, 8, 12, 16, 20}));
    // A locate that lands on a rejected row answers for the row it moves to.
    auto Names = Parts->GetColumnList("Name");
    TBVXContainedCursorColumnValues Values(Names.get());
    Values.Values[0]->SetAsString("p5");
    EXPECT_FALSE(Parts->LocateRow(*Names, Values, 0, false));
    EXPECT_EQ(Current(*Parts, "ID"), 8);
    Values.Values[0]->SetAsString("p12");
    EXPECT_TRUE(Parts->LocateRow(*Names, Values, 0, false));
    EXPECT_EQ(Current(*Parts, "ID"), 12);
}

// A row read for editing (GetCurrentRow with Refresh) is one read from the
// cursor before: the server locks the row the client's row names and
// checks that the cursor still stands on it.
TEST_F(RemoteCursor, EditsTravelWithTheirLargeObjects) {
    Parts->RowBlockSize = 5;
    const std::string Bytes(70000, 'x');
    // Insert a row with a large object.
    auto Row = Parts->CreateRow();
    Parts->InitializeRow(*Row);
    Row->RowValues->RowValue(Column("ID"))->SetAsInteger(21);
    Row->RowValues->RowValue(Column("Name"))->SetAsString("new");
    Row->RowValues->RowValue(Column("Qty"))->SetAsInteger(7);
    TBVXMemoryStream* Blob = Row->RowValues->RowValue(Column("Data"))->GetBlobStream();
    ASSERT_NE(Blob, nullptr);
    Blob->Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    EXPECT_TRUE(Parts->InsertRow(*Row));
    EXPECT_EQ(Current(*Parts, "ID"), 21);
    EXPECT_EQ(Parts->GetRowCount(), 21);
    // Another cursor reads it back through Read BLOB.
    std::unique_ptr<TBVXRemoteCursor> Other = OpenParts();
    auto Key21 = std::make_unique<TBVXContainedCursorKeyValues>(Other.get());
    Key21->Values[0]->SetAsInteger(21);
    ASSERT_TRUE(Other->FindKey(*Key21, false, false));
    // A row never read names no row: locking it is refused, as on a local
    // cursor.
    auto Read = Other->CreateRow();
    EXPECT_EQ(testing::SqlErrorOf([&] { Other->GetCurrentRow(*Read, true); }).Code, 1010);
    Other->GetCurrentRow(*Read, false);
    Other->GetCurrentRow(*Read, true);
    Requests.clear();
    TBVXMemoryStream* Back = Read->RowValues->RowValue(Column("Data"))->GetBlobStream();
    ASSERT_NE(Back, nullptr);
    EXPECT_EQ(Requests[fcReadBLOB], 1);
    ASSERT_EQ(Back->Size(), static_cast<int64_t>(Bytes.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Back->Memory), Bytes.size()), Bytes);
    // Update the name and the large object, then read them again.
    Read->RowValues->RowValue(Column("Name"))->SetAsString("changed");
    Back->SetSize(3);
    Back->SetPosition(0);
    Back->Write("abc", 3);
    EXPECT_TRUE(Other->UpdateRow(*Read));
    Parts->Refresh();
    ASSERT_TRUE(Parts->FindKey(*Key(21), false, false));
    auto Again = Parts->CreateRow();
    Parts->GetCurrentRow(*Again, false);
    Parts->GetCurrentRow(*Again, true);
    std::string Name;
    Again->RowValues->RowValue(Column("Name"))->GetString(Name);
    EXPECT_EQ(Name, "changed");
    TBVXMemoryStream* Changed = Again->RowValues->RowValue(Column("Data"))->GetBlobStream();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Changed->Memory),
                          static_cast<size_t>(Changed->Size())),
              "abc");
    // A change of a plain column alone is written too, and only that one.
    Again->RowValues->RowValue(Column("Qty"))->SetAsInteger(70);
    EXPECT_TRUE(Parts->UpdateRow(*Again));
    std::unique_ptr<TBVXRemoteCursor> Third = OpenParts();
    TBVXContainedCursorKeyValues ThirdKey(Third.get());
    ThirdKey.Values[0]->SetAsInteger(21);
    ASSERT_TRUE(Third->FindKey(ThirdKey, false, false));
    EXPECT_EQ(Current(*Third, "Qty"), 70);
    auto Checked = Third->CreateRow();
    Third->GetCurrentRow(*Checked, false);
    Checked->RowValues->RowValue(Column("Name"))->GetString(Name);
    EXPECT_EQ(Name, "changed");
    TBVXMemoryStream* Kept = Checked->RowValues->RowValue(Column("Data"))->GetBlobStream();
    ASSERT_NE(Kept, nullptr);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(Kept->Memory), static_cast<size_t>(Kept->Size())),
        "abc");
    // Lock and unlock, lock and cancel, then delete.
    Parts->LockRow(*Again, -1, -1);
    EXPECT_TRUE(Parts->IsCurrentRowLocked());
    Parts->UnlockRow(*Again);
    EXPECT_FALSE(Parts->IsCurrentRowLocked());
    Parts->LockRow(*Again, -1, -1);
    Parts->CancelRow(*Again);
    EXPECT_TRUE(Parts->DeleteRow(*Again));
    EXPECT_EQ(Parts->GetRowCount(), 20);
    EXPECT_EQ(Forward(*Parts), Range(1, 20));
    // A read-only cursor is refused by the server.
    std::unique_ptr<TBVXRemoteCursor> ReadOnly = OpenParts(true);
    ReadOnly->First();
    auto Refused = ReadOnly->CreateRow();
    ReadOnly->GetCurrentRow(*Refused, false);
    EXPECT_NE(testing::SqlErrorOf([&] { ReadOnly->DeleteRow(*Refused); }).Code, 0);
    EXPECT_EQ(Parts->GetRowCount(), 20);
}

TEST_F(RemoteCursor, CursorStreamsCopyRowsAndEmptyClears) {
    ASSERT_EQ(Exec("CREATE TABLE Copies (ID INTEGER PRIMARY KEY, Name VARCHAR(20), "
                   "Qty INTEGER, Data BLOB)"),
              0);
    TBVXMemoryStream Saved;
    EXPECT_TRUE(Parts->SaveToStream(Saved, false));
    ASSERT_GT(Saved.Size(), 0);
    std::unique_ptr<TBVXCursor> Copies = Database->OpenTable("", "Copies", false, false);
    Saved.SetPosition(0);
    EXPECT_TRUE(Copies->LoadFromStream(Saved, 0));
    EXPECT_EQ(Copies->GetRowCount(), 20);
    EXPECT_EQ(Forward(*Copies), Range(1, 20));
    // With its total in front, the same bytes.
    TBVXMemoryStream Total;
    Parts->SaveToStream(Total, true);
    Total.SetPosition(0);
    int32_t Count = 0;
    Total.ReadInt32(Count);
    EXPECT_EQ(Count, Saved.Size());
    Copies->Empty(false);
    EXPECT_EQ(Copies->GetRowCount(), 0);
    Copies->First();
    EXPECT_TRUE(Copies->GetBOF() && Copies->GetEOF());
    EXPECT_EQ(Copies->GetCurrentRowNumber(), 0);
}

TEST_F(RemoteCursor, ARowBlockThatDoesNotFitIsRefused) {
    Parts->First();
    const int32_t Entry = Parts->EntrySize;
    struct BlockCase {
        std::string Name;
        size_t Size;
        int32_t Offset;
    };
    for (const BlockCase& c :
         std::vector<BlockCase>{{"part of a row", size_t(Entry) + 3, 0},
                                {"offset inside an entry", size_t(Entry) * 2, 5},
                                {"offset past the rows", size_t(Entry) * 2, Entry * 2},
                                {"negative offset", size_t(Entry), -Entry}}) {
        TBVXRowBlock Bad;
        Bad.Entries.assign(c.Size, '\0');
        Bad.Offset = c.Offset;
        EXPECT_EQ(testing::SqlErrorOf([&] { Parts->ReadRowBlock(Bad); }).Code, 601) << c.Name;
    }
    // The cursor still stands on its row.
    EXPECT_EQ(Current(*Parts, "ID"), 1);
    Parts->Next();
    EXPECT_EQ(Current(*Parts, "ID"), 2);
}

}  // namespace
}  // namespace remotecursor_test
}  // namespace dbengine
