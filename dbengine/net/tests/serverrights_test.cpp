// The cursor requests that write, sent by a user who may only read the
// table: each is refused with 503 and leaves the table as it was, as the
// SQL statements are; a user who holds the rights gets the same request
// done.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/net/tests/server_cursor_client.h"

namespace dbengine {
namespace serverrights_test {
namespace {

using server_test::TAnswer;
using server_test::TMirror;
using server_test::TServerRequests;
using server_test::TTestClient;

// T(ID key, Name) with rows 1 "a" and 2 "b"; Viewer may only select from
// T, Editor holds every right on it, and Public none.
class ServerRights : public TServerRequests {
  protected:
    void SetUp() override {
        ASSERT_GT(Db, 0);
        for (const char* Sql :
             {"CREATE TABLE T (ID INTEGER PRIMARY KEY, Name VARCHAR(20))",
              "CREATE TABLE Source (ID INTEGER PRIMARY KEY, Name VARCHAR(20))",
              "INSERT INTO Source (ID, Name) VALUES (9, 'i')", "CREATE USER Viewer PASSWORD 'rpw'",
              "CREATE USER Editor PASSWORD 'epw'", "REVOKE ALL PRIVILEGES ON TABLE T FROM Public",
              "GRANT SELECT ON TABLE T TO Viewer", "GRANT ALL PRIVILEGES ON TABLE T TO Editor"}) {
            SCOPED_TRACE(Sql);
            ASSERT_GE(Exec(Sql), 0);
        }
        // The cursor stream of Source, as a client sends it back.
        TMirror Copied = Open("Source");
        ASSERT_NE(Copied.Handle, 0);
        TBVXSaveToStreamCall Save;
        Save.Cursor = Copied.Handle;
        Save.RowsPerFetch = 1;
        auto NoRow = Copied.Key({});
        Save.Position.Bookmark = NoRow.get();
        Save.Position.Bof = true;
        ASSERT_EQ(Client->Call(Save).Code, 0);
        SourceStream = Save.Data;
        ASSERT_FALSE(SourceStream.empty());
        ASSERT_EQ(Client->HandleRequest<fcFreeCursor>(Copied.Handle), 0);
        Reset();
        CachedInsert = CachedInsertOfSeven();
        ASSERT_FALSE(CachedInsert.empty());
    }

    // T back to its two rows.
    void Reset() {
        ASSERT_GE(Exec("DELETE FROM T"), 0);
        ASSERT_EQ(Exec("INSERT INTO T (ID, Name) VALUES (1, 'a')"), 1);
        ASSERT_EQ(Exec("INSERT INTO T (ID, Name) VALUES (2, 'b')"), 1);
    }

    // T's rows as "ID:Name" joined by ",".
    std::string Rows() {
        testing::TSqlSession Local(World.Folder.Path);
        Local.Use("Db");
        std::string Text;
        for (const std::vector<std::string>& Row :
             Local.Query("SELECT ID, Name FROM T ORDER BY ID"))
            Text += (Text.empty() ? "" : ",") + Row[0] + ":" + Row[1];
        return Text;
    }

    // The cached-updates block of one insert into T, row 7 "g", as a
    // client's cache sends it.
    std::string CachedInsertOfSeven() {
        testing::TSqlSession Local(World.Folder.Path);
        Local.Use("Db");
        std::unique_ptr<TBVXCursor> Source = Local.Database->OpenTable("", "T", false, false);
        TBVXCursor* Cache = Source->StartCachedUpdates();
        std::unique_ptr<TBVXCursorRow> Row = Cache->CreateRow();
        Cache->InitializeRow(*Row);
        Row->RowValues->RowValue(Cache->Columns->FindByName("ID", true)->Position)->SetAsInteger(7);
        Row->RowValues->RowValue(Cache->Columns->FindByName("Name", true)->Position)
            ->SetAsString("g");
        Cache->InsertRow(*Row);
        TBVXMemoryStream Updates;
        Local.Session->SaveCachedUpdates(*Cache, Updates, false);
        Row.reset();
        Source.reset();
        return std::string(reinterpret_cast<const char*>(Updates.Memory),
                           static_cast<size_t>(Updates.GetSize()));
    }

    std::string SourceStream;
    std::string CachedInsert;
};

// A user's own connection with T open for writing.
struct TUserCursor {
    std::unique_ptr<TTestClient> Client;
    TMirror T;
    std::unique_ptr<TBVXContainedCursorKeyValues> Bookmark;

    // The move request positioned on the row of key At (0: before the
    // first row).
    template <class C>
    TAnswer Move(C& Call, int32_t At) {
        Call.Cursor = T.Handle;
        Call.RowsPerFetch = 5;
        Bookmark = T.Key(At == 0 ? std::vector<int32_t>{} : std::vector<int32_t>{At});
        Call.Position.Bookmark = Bookmark.get();
        Call.Position.Bof = At == 0;
        return Client->Call(Call);
    }
    // The first row of T, read through the cursor.
    TBVXCursorRow& FirstRow() {
        TBVXFirstRowCall First;
        EXPECT_EQ(Move(First, 0).Code, 0);
        TBVXCursorRow& Row = *T.Cursor->CurrentRow;
        First.Result.Block.LoadRowAt(0, T.EntrySize(), Row);
        return Row;
    }
    TBVXRowValue& Value(TBVXCursorRow& Row, const char* Name) {
        return *Row.RowValues->RowValue(T.Cursor->Columns->FindByName(Name, true)->Position);
    }
};

TEST_F(ServerRights, EveryCursorWriteNeedsTheRightsOfItsStatement) {
    struct Case {
        const char* What;
        std::function<TAnswer(TUserCursor&)> Send;
        const char* Written;  // T after the request of a user with the rights
        // The refusal's code: 503, or for a block of updates the load error
        // that names the refused row write.
        int32_t Refused = 503;
    };
    const std::vector<Case> Cases = {
        {"183 Empty Cursor",
         [](TUserCursor& U) {
             TBVXEmptyCursorCall Empty;
             return U.Move(Empty, 0);
         },
         ""},
        {"235 Insert Row",
         [](TUserCursor& U) {
             TBVXCursorRow& Row = *U.T.Cursor->CurrentRow;
             Row.ClearValues();
             U.Value(Row, "ID").SetAsInteger(3);
             U.Value(Row, "Name").SetAsString("c");
             TBVXInsertRowCall Insert;
             Insert.Row.Row = &Row;
             return U.Move(Insert, 0);
         },
         "1:a,2:b,3:c"},
        {"236 Update Row",
         [](TUserCursor& U) {
             TBVXCursorRow& Row = U.FirstRow();
             U.Value(Row, "Name").SetAsString("z");
             TBVXUpdateRowCall Update;
             Update.Row.Row = &Row;
             return U.Move(Update, 1);
         },
         "1:z,2:b"},
        {"237 Delete Row",
         [](TUserCursor& U) {
             TBVXCursorRow& Row = U.FirstRow();
             TBVXDeleteRowCall Delete;
             Delete.Row.Row = &Row;
             return U.Move(Delete, 1);
         },
         "2:b"},
        {"240 Load From Stream",
         [this](TUserCursor& U) {
             TBVXLoadFromStreamCall Load;
             Load.Data = SourceStream;
             return U.Move(Load, 0);
         },
         "1:a,2:b,9:i"},
        {"243 Apply Cached Updates",
         [this](TUserCursor& U) {
             TBVXApplyCachedUpdatesCall Apply;
             Apply.Updates = CachedInsert;
             return U.Move(Apply, 0);
         },
         "1:a,2:b,7:g", 1305},
    };
    struct User {
        const char* Name;
        const char* Password;
        bool Rights;
    };
    for (const User& Who : {User{"Viewer", "rpw", false}, User{"Editor", "epw", true}}) {
        for (const Case& Each : Cases) {
            SCOPED_TRACE(std::string(Who.Name) + ": " + Each.What);
            Reset();
            TUserCursor U;
            U.Client = std::make_unique<TTestClient>(World.Port);
            ASSERT_EQ(U.Client->Connect().Code, 0);
            ASSERT_EQ(U.Client->Login(Who.Name, Who.Password).Code, 0);
            const int32_t UserDb = U.Client->OpenDatabase("Db");
            ASSERT_GT(UserDb, 0);
            TBVXOpenTableCall Open;
            Open.Database = UserDb;
            Open.TableName = "T";
            Open.ReadOnly = false;
            Open.AttachCursorLists(*U.T.Cursor);
            ASSERT_EQ(U.Client->Call(Open).Code, 0);
            U.T.Handle = Open.Cursor;
            U.T.State = Open.State;
            U.T.Ready();

            const TAnswer A = Each.Send(U);
            if (Who.Rights) {
                EXPECT_EQ(A.Code, 0) << A.Failure.Message;
                EXPECT_EQ(Rows(), Each.Written);
            } else {
                EXPECT_EQ(A.Code, Each.Refused) << A.Failure.Message;
                EXPECT_NE(A.Failure.Message.find("does not have the proper privileges"),
                          std::string::npos)
                    << A.Failure.Message;
                EXPECT_EQ(Rows(), "1:a,2:b");
            }
            // The session goes on serving after a refusal.
            TBVXFirstRowCall First;
            EXPECT_EQ(U.Move(First, 0).Code, 0);
        }
    }
    // The statements agree with the requests.
    Reset();
    TTestClient Viewer(World.Port);
    ASSERT_EQ(Viewer.Connect().Code, 0);
    ASSERT_EQ(Viewer.Login("Viewer", "rpw").Code, 0);
    const int32_t ViewerDb = Viewer.OpenDatabase("Db");
    for (const char* Sql : {"DELETE FROM T", "EMPTY TABLE T"}) {
        SCOPED_TRACE(Sql);
        EXPECT_EQ(Exec(Viewer, ViewerDb, Sql), -503);
    }
    EXPECT_EQ(Rows(), "1:a,2:b");
}

}  // namespace
}  // namespace serverrights_test
}  // namespace dbengine
