// What the tests of the server's cursor and statement requests share: a
// logged-in client on a server world with the database open, statements
// run through the wire, and a client-side mirror of a served cursor (its
// column, cursor-column and index lists as the server described them) that
// decodes row blocks and builds keys and bookmarks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/params.h"
#include "dbengine/net/tests/server_test_client.h"
#include "tests/support/dbengine_cursor_doubles.h"

namespace dbengine {
namespace server_test {

// A served cursor as the client sees it.
struct TMirror {
    int32_t Handle = 0;
    TBVXCursorState State;
    std::unique_ptr<testing::TMemoryCursor> Cursor =
        std::make_unique<testing::TMemoryCursor>("mirror");

    // After its lists were read: the active index and a row to decode into.
    void Ready() {
        Cursor->SetActiveIndex(State.ActiveIndex);
        Cursor->CurrentRow = Cursor->CreateRow();
    }
    int32_t EntrySize() {
        TBVXMemoryStream s;
        Cursor->CurrentRow->SaveToStreamEx(s, false);
        return static_cast<int32_t>(s.Size()) + 4;
    }
    // The integer values of column Column in each entry of Block, in order.
    std::vector<int32_t> Column(const TBVXRowBlock& Block, int32_t Column) {
        std::vector<int32_t> Values;
        const int32_t Size = EntrySize();
        for (int32_t i = 0; i < Block.EntryCount(Size); ++i) {
            Block.LoadRowAt(i * Size, Size, *Cursor->CurrentRow);
            TBVXRowValue* Value = Cursor->CurrentRow->RowValues->RowValue(Column);
            Values.push_back(Value->IsNull() ? -1 : Value->GetAsInteger());
        }
        return Values;
    }
    // The value of Column in the block's current entry.
    int32_t Current(const TBVXRowBlock& Block, int32_t Column) {
        Block.LoadRowAt(Block.Offset, EntrySize(), *Cursor->CurrentRow);
        return Cursor->CurrentRow->RowValues->RowValue(Column)->GetAsInteger();
    }
    // A key (or bookmark) of the active index holding Values.
    std::unique_ptr<TBVXContainedCursorKeyValues> Key(const std::vector<int32_t>& Values) {
        auto Made = std::make_unique<TBVXContainedBookmarkValues>(Cursor.get());
        for (int32_t i = Made->Count() - 1; i >= static_cast<int32_t>(Values.size()); --i) {
            TBVXValue* Dropped = Made->Values[static_cast<size_t>(i)];
            Made->Delete(i);
            delete Dropped;
        }
        for (size_t i = 0; i < Values.size(); ++i) Made->Values[i]->SetAsInteger(Values[i]);
        return Made;
    }
};

// A client logged in as the administrator with the world's database open.
class TServerRequests : public ::testing::Test {
  protected:
    TServerWorld World;
    std::unique_ptr<TTestClient> Client = World.Client();
    int32_t Db = Client->OpenDatabase("Db");

    // Prepare, execute without a result and free; the rows affected, or the
    // failure's code negated.
    int32_t Exec(const std::string& Sql) { return Exec(*Client, Db, Sql); }

  public:
    // The same by client On in its database Database.
    static int32_t Exec(TTestClient& On, int32_t Database, const std::string& Sql) {
        TBVXPrepareStatementCall Prepare;
        Prepare.Database = Database;
        Prepare.Text = Sql;
        TBVXParamValues Params;
        Prepare.Params = &Params;
        TAnswer A = On.Call(Prepare);
        if (A.Code != 0) return -A.Code;
        TBVXExecuteStatementCall Execute;
        Execute.Statement = Prepare.Handle;
        Execute.Params = &Params;
        Execute.OutParams = &Params;
        testing::TMemoryCursor Result("result");
        Execute.Result.AttachCursor(Result);
        A = On.Call(Execute);
        On.HandleRequest<fcFreeStatement>(Prepare.Handle);
        return A.Code == 0 ? Execute.RowsAffected : -A.Code;
    }

  protected:
    // Open Table into a mirror; the handle is 0 on failure.
    TMirror Open(const std::string& Table, bool ReadOnly = false) {
        TMirror M;
        TBVXOpenTableCall Call;
        Call.Database = Db;
        Call.TableName = Table;
        Call.ReadOnly = ReadOnly;
        Call.AttachCursorLists(*M.Cursor);
        if (Client->Call(Call).Code != 0) return M;
        M.Handle = Call.Cursor;
        M.State = Call.State;
        M.Cursor->ReadOnly = Call.CursorReadOnly;
        M.Ready();
        return M;
    }
};

}  // namespace server_test
}  // namespace dbengine
