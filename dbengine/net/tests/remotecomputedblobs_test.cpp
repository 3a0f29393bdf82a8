// Large objects that a live result computes (an expression over its table's
// columns, or a long text), read over a remote cursor: whole, NULL where the
// expression is NULL, each row's own after a walk, beside stored large
// objects that the client reads by their chains.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/cursorrows.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/net/remotecursor.h"
#include "dbengine/net/remotedatabase.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/tests/server_test_client.h"

namespace dbengine {
namespace remotecomputedblobs_test {
namespace {

using server_test::TServerWorld;

// Notes: row 1 a text of 1500 characters and bytes 01 02 03, row 2 NULL in
// both, row 3 a text of 3000 characters and the byte 7F (updated once).
class RemoteComputedBlobs : public ::testing::Test {
  protected:
    void SetUp() override {
        Session = std::make_unique<TBVXRemoteSessionManager>(Engine.get(), false);
        Session->RemotePort = World.Port;
        Session->RemotePing = false;
        Session->Open("tester:1", "Remote", "computed large objects");
        Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        Database = Session->OpenDatabase("Db", LOCK_SHARED);
        ASSERT_NE(Database, nullptr);
        Run("CREATE TABLE Notes (ID INTEGER, C CLOB, B BLOB)");
        Run("INSERT INTO Notes VALUES (1, REPEAT('a', 1500), X'010203')");
        Run("INSERT INTO Notes VALUES (2, NULL, NULL)");
        Run("INSERT INTO Notes VALUES (3, REPEAT('c', 10), X'7F')");
        // Row 3 written again: its version is no longer its number.
        Run("UPDATE Notes SET C = REPEAT('b', 3000) WHERE ID = 3");
    }
    void TearDown() override { Session.reset(); }

    void Run(const std::string& Sql) {
        std::unique_ptr<TBVXStatementManager> Statement(Database->PrepareStatement(Sql));
        Statement->Execute();
    }
    // The value of the result column Name in Row.
    static TBVXRowValue& ValueOf(TBVXCursor& Cursor, TBVXCursorRow& Row, const std::string& Name) {
        for (int32_t c = 0; c < Cursor.CursorColumns->Count; ++c) {
            TBVXCursorColumn* Column = Cursor.CursorColumns->GetItem(c);
            if (Column->Name == Name)
                return *Row.RowValues->RowValue(Column->GetSourceColumn()->Position);
        }
        ADD_FAILURE() << "no column " << Name;
        return *Row.RowValues->RowValue(0);
    }
    static std::string Text(TBVXRowValue& Value) {
        return Value.IsNull() ? "NULL" : Value.GetAsString();
    }
    static std::string Bytes(TBVXRowValue& Value) {
        if (Value.IsNull()) return "NULL";
        TBVXMemoryStream* Stream = Value.GetBlobStream();
        return std::string(reinterpret_cast<const char*>(Stream->Memory),
                           static_cast<size_t>(Stream->Size()));
    }

    TServerWorld World;
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TBVXRemoteSessionManager> Session;
    TBVXDatabaseManager* Database = nullptr;
};

TEST_F(RemoteComputedBlobs, ComputedLargeObjectsReadWholeRowByRow) {
    const std::string LongZ(2000, 'z');
    for (const int32_t FetchSize : {1, 10}) {
        SCOPED_TRACE(FetchSize);
        std::unique_ptr<TBVXStatementManager> Statement(
            Database->PrepareStatement("SELECT ID, C || '!' AS E, B || X'FF' AS G, C, B, "
                                       "REPEAT('z', 2000) AS R FROM Notes"));
        std::unique_ptr<TBVXCursor> Result = Statement->Execute();
        ASSERT_NE(dynamic_cast<TBVXRemoteCursor*>(Result.get()), nullptr);
        Result->RowBlockSize = FetchSize;
        // One row object for the whole walk: each row's large objects are
        // its own, not those the row object held before.
        std::unique_ptr<TBVXCursorRow> Row = Result->CreateRow();
        struct Expected {
            std::string E, G, C, B;
        };
        const std::vector<Expected> Rows = {
            {std::string(1500, 'a') + "!", std::string("\x01\x02\x03\xFF", 4),
             std::string(1500, 'a'), std::string("\x01\x02\x03", 3)},
            {"NULL", "NULL", "NULL", "NULL"},
            {std::string(3000, 'b') + "!", std::string("\x7F\xFF", 2), std::string(3000, 'b'),
             std::string("\x7F", 1)},
        };
        size_t At = 0;
        for (Result->First(); !Result->GetEOF(); Result->Next(), ++At) {
            ASSERT_LT(At, Rows.size());
            Result->ReadCurrentRow(*Row);
            EXPECT_EQ(ValueOf(*Result, *Row, "ID").GetAsInteger(), static_cast<int32_t>(At + 1));
            TBVXRowValue& E = ValueOf(*Result, *Row, "E");
            TBVXRowValue& C = ValueOf(*Result, *Row, "C");
            EXPECT_EQ(Text(E), Rows[At].E);
            EXPECT_EQ(Bytes(ValueOf(*Result, *Row, "G")), Rows[At].G);
            EXPECT_EQ(Text(C), Rows[At].C);
            EXPECT_EQ(Bytes(ValueOf(*Result, *Row, "B")), Rows[At].B);
            EXPECT_EQ(Text(ValueOf(*Result, *Row, "R")), LongZ);
            // The computed value has no chain; the stored one keeps its own.
            EXPECT_EQ(E.GetBlobBlock(), 0);
            if (!C.IsNull()) {
                EXPECT_GT(C.GetBlobBlock(), 0);
            }
        }
        EXPECT_EQ(At, Rows.size());
        // A copy of a row read earlier reads that row's values, not the
        // server's current row's.
        Result->First();
        std::unique_ptr<TBVXCursorRow> First = Result->CreateRow();
        Result->ReadCurrentRow(*First);
        Result->Last();
        std::unique_ptr<TBVXCursorRow> Copy = Result->CreateRow();
        Copy->Assign(*First);
        EXPECT_EQ(Text(ValueOf(*Result, *Copy, "E")), Rows[0].E);
    }
}

// A row number or column that names no computed large object reads an
// empty one; the cursor goes on as before.
TEST_F(RemoteComputedBlobs, AReadOfNoComputedValueIsEmpty) {
    std::unique_ptr<TBVXStatementManager> Statement(
        Database->PrepareStatement("SELECT ID, C || '!' AS E FROM Notes"));
    std::unique_ptr<TBVXCursor> Result = Statement->Execute();
    ASSERT_NE(Result, nullptr);
    Result->First();
    std::unique_ptr<TBVXCursorRow> Row = Result->CreateRow();
    Result->ReadCurrentRow(*Row);
    const int32_t E = ValueOf(*Result, *Row, "E").Column->Position;
    const int32_t Id = ValueOf(*Result, *Row, "ID").Column->Position;
    struct Case {
        int32_t RowNumber, Block;
    };
    for (const Case c : {Case{99, -(E + 1)}, Case{0, -(E + 1)}, Case{-5, -(E + 1)},
                         Case{Row->RowNumber, -(Id + 1)}, Case{Row->RowNumber, -1000},
                         Case{Row->RowNumber, std::numeric_limits<int32_t>::min()}}) {
        SCOPED_TRACE(std::to_string(c.RowNumber) + " " + std::to_string(c.Block));
        TBVXMemoryStream Data;
        Data.SetSize(5);
        Result->ReadBlob(c.RowNumber, c.Block, false, Data);
        EXPECT_EQ(Data.Size(), 0);
    }
    Result->ReadCurrentRow(*Row);
    EXPECT_EQ(Text(ValueOf(*Result, *Row, "E")), std::string(1500, 'a') + "!");
    // A row the result's condition leaves out is not read for it.
    std::unique_ptr<TBVXStatementManager> Third(
        Database->PrepareStatement("SELECT ID, C || '!' AS E FROM Notes WHERE ID = 3"));
    std::unique_ptr<TBVXCursor> Filtered = Third->Execute();
    ASSERT_NE(Filtered, nullptr);
    TBVXMemoryStream Data;
    Filtered->ReadBlob(Row->RowNumber, -(E + 1), false, Data);
    EXPECT_EQ(Data.Size(), 0);
    Filtered->First();
    std::unique_ptr<TBVXCursorRow> ThirdRow = Filtered->CreateRow();
    Filtered->ReadCurrentRow(*ThirdRow);
    EXPECT_EQ(Text(ValueOf(*Filtered, *ThirdRow, "E")), std::string(3000, 'b') + "!");
}

}  // namespace
}  // namespace remotecomputedblobs_test
}  // namespace dbengine
