// Cached updates through a local session on a configuration folder: edits
// made on a cursor's cache applied to the table in one go or cancelled, a
// failed apply that keeps them, the cache reused by a second start, identity
// and computed values carried into the cache, tables without a declared key
// refused, the cache session's memory files gone with its owner, no log
// record of the cache session, and an apply stopped by another session's row
// lock.
#include "dbengine/access/cachedupdates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/tests/component_world.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/net/remotesession.h"

namespace dbengine {
namespace cachedupdates_test {
namespace {

using component_world::ComponentWorld;
using component_world::kLocalSession;
using component_world::kSessionKinds;
using component_world::OverEachSession;
using component_world::RowsOf;
using component_world::SessionKindName;
using component_world::TSessionKind;
using component_world::TSqlRows;

class CachedUpdatesWorld : public ComponentWorld {
  protected:
    explicit CachedUpdatesWorld(const TSessionKind& Kind = kLocalSession) : ComponentWorld(Kind) {
        Run("CREATE TABLE Pages (ID INTEGER PRIMARY KEY, Title VARCHAR(40), Body CLOB)");
        Run("INSERT INTO Pages VALUES (1, 'One', 'first body')");
        Run("INSERT INTO Pages VALUES (2, 'Two', NULL)");
        Run("INSERT INTO Pages VALUES (3, 'Three', 'third body')");
    }
    ~CachedUpdatesWorld() override { Source.reset(); }

    std::unique_ptr<TBVXCursor> Open(const std::string& Table) {
        Database->Open();
        return Database->DatabaseManager()->OpenTable("", Table, false, false);
    }
    // The cached-updates manager of the session: the local session's, or the
    // remote session's own on the client.
    TBVXCachedUpdatesManager& Manager() {
        TBVXSessionManager* Owner = Session->GetSessionManager();
        if (auto* Remote = dynamic_cast<TBVXRemoteSessionManager*>(Owner))
            return *Remote->CachedUpdates;
        return *dynamic_cast<TBVXLocalSessionManager&>(*Owner).CachedUpdatesManager;
    }
    // The bytes of the edits the cache holds.
    int32_t CachedBytes(TBVXCursor& Cache) {
        TBVXMemoryStream Updates;
        Manager().SaveCachedUpdates(Cache, Updates, false);
        return static_cast<int32_t>(Updates.Size());
    }
    // Column Name of Row.
    static TBVXValue& Value(TBVXCursor& Cursor, TBVXCursorRow& Row, const std::string& Name) {
        return *Row.RowValues->RowValue(Cursor.Columns->FindByName(Name, true)->Position);
    }
    // Walks Cursor to the row whose ID is Id and reads it for editing.
    static bool Find(TBVXCursor& Cursor, TBVXCursorRow& Row, int32_t Id) {
        for (Cursor.First(); !Cursor.GetEOF(); Cursor.Next()) {
            Cursor.GetCurrentRow(Row, false);
            if (Value(Cursor, Row, "ID").GetAsInteger() != Id) continue;
            Cursor.GetCurrentRow(Row, true);
            return true;
        }
        return false;
    }
    // Page 2 retitled, page 3 deleted, page 9 added with a body.
    static void Edit(TBVXCursor& Cache) {
        std::unique_ptr<TBVXCursorRow> Row = Cache.CreateRow();
        ASSERT_TRUE(Find(Cache, *Row, 2));
        Value(Cache, *Row, "Title").SetAsString("Two again");
        Cache.UpdateRow(*Row);
        ASSERT_TRUE(Find(Cache, *Row, 3));
        Cache.DeleteRow(*Row);
        Cache.InitializeRow(*Row);
        Value(Cache, *Row, "ID").SetAsInteger(9);
        Value(Cache, *Row, "Title").SetAsString("Nine");
        Value(Cache, *Row, "Body").SetAsString("ninth body");
        Cache.InsertRow(*Row);
    }
    TSqlRows Pages() { return Query("SELECT ID, Title, Body FROM Pages ORDER BY ID"); }

    const TSqlRows Unchanged{
        {"1", "One", "first body"}, {"2", "Two", "NULL"}, {"3", "Three", "third body"}};
    const TSqlRows Edited{
        {"1", "One", "first body"}, {"2", "Two again", "NULL"}, {"9", "Nine", "ninth body"}};
    std::unique_ptr<TBVXCursor> Source;
};

// Every case runs over a local session and over a remote one with fetch
// sizes 1 and 10.
using CachedUpdates = OverEachSession<CachedUpdatesWorld>;
INSTANTIATE_TEST_SUITE_P(Sessions, CachedUpdates, ::testing::ValuesIn(kSessionKinds),
                         SessionKindName);

TEST_P(CachedUpdates, ApplyWritesExactlyTheEditsAndCancelDropsThem) {
    Source = Open("Pages");
    TBVXCursor* Cache = Source->StartCachedUpdates();
    ASSERT_NE(Cache, nullptr);
    EXPECT_EQ(RowsOf(*Cache), RowsOf(*Source));
    EXPECT_EQ(CachedBytes(*Cache), 0);

    Edit(*Cache);
    EXPECT_GT(CachedBytes(*Cache), 0);
    EXPECT_EQ(Pages(), Unchanged);  // nothing reaches the table before the apply
    Source->CancelCachedUpdates();
    EXPECT_EQ(CachedBytes(*Cache), 0);
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Pages(), Unchanged);

    EXPECT_EQ(Source->StartCachedUpdates(), Cache);
    EXPECT_EQ(RowsOf(*Cache), RowsOf(*Source));
    Edit(*Cache);
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Pages(), Edited);
    EXPECT_EQ(CachedBytes(*Cache), 0);
    // What was applied is not applied a second time.
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Pages(), Edited);
}

TEST_P(CachedUpdates, AFailedApplyRollsBackAndKeepsTheEdits) {
    Source = Open("Pages");
    TBVXCursor* Cache = Source->StartCachedUpdates();
    Edit(*Cache);
    const int32_t Bytes = CachedBytes(*Cache);
    // Another writer takes the key the cache inserts: the insert fails after
    // the update of page 2 and the delete of page 3 were written.
    Run("INSERT INTO Pages VALUES (9, 'Taken', NULL)");
    const TSqlRows Before = Pages();
    EXPECT_THROW(Source->ApplyCachedUpdates(false), EBVXException);
    EXPECT_EQ(Pages(), Before);
    EXPECT_EQ(CachedBytes(*Cache), Bytes);

    // The edits are still there for a later apply.
    Run("DELETE FROM Pages WHERE ID = 9");
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Pages(), Edited);
}

TEST_P(CachedUpdates, CancelAfterAFailedApplyEmptiesTheEdits) {
    Source = Open("Pages");
    TBVXCursor* Cache = Source->StartCachedUpdates();
    Edit(*Cache);
    Run("INSERT INTO Pages VALUES (9, 'Taken', NULL)");
    const TSqlRows Before = Pages();
    EXPECT_THROW(Source->ApplyCachedUpdates(false), EBVXException);
    Source->CancelCachedUpdates();
    EXPECT_EQ(CachedBytes(*Cache), 0);
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Pages(), Before);
}

TEST_P(CachedUpdates, IdentityAndComputedValuesAreCopiedNewRowsGetNewIdentities) {
    Run("CREATE TABLE Counted (ID INTEGER PRIMARY KEY, N INTEGER, "
        "AI INTEGER GENERATED ALWAYS AS IDENTITY, Twice INTEGER COMPUTED ALWAYS AS N * 2)");
    for (int32_t Id = 1; Id <= 4; ++Id)
        Run("INSERT INTO Counted (ID, N) VALUES (" + std::to_string(Id) + ", " +
            std::to_string(10 * Id) + ")");
    // Rows 1 and 2 go: the rows left carry identities 3 and 4, which a fresh
    // table would not give them.
    Run("DELETE FROM Counted WHERE ID <= 2");
    Source = Open("Counted");
    TBVXCursor* Cache = Source->StartCachedUpdates();
    const TSqlRows Copied{{"3", "30", "3", "60"}, {"4", "40", "4", "80"}};
    EXPECT_EQ(RowsOf(*Cache), Copied);

    std::unique_ptr<TBVXCursorRow> Row = Cache->CreateRow();
    Cache->InitializeRow(*Row);
    Value(*Cache, *Row, "ID").SetAsInteger(7);
    Value(*Cache, *Row, "N").SetAsInteger(70);
    Cache->InsertRow(*Row);
    TSqlRows Rows = RowsOf(*Cache);
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[2][2], "5");  // a new identity after the copied ones
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Query("SELECT ID, N, Twice FROM Counted ORDER BY ID"),
              (TSqlRows{{"3", "30", "60"}, {"4", "40", "80"}, {"7", "70", "140"}}));
}

TEST_P(CachedUpdates, ATableWithoutADeclaredKeyCannotCache) {
    Run("CREATE TABLE Loose (N INTEGER)");
    Source = Open("Loose");
    try {
        Source->StartCachedUpdates();
        FAIL() << "started caching without a key";
    } catch (const EBVXException& E) {
        EXPECT_EQ(E.ErrorCode, 1307);
        EXPECT_STREQ(E.what(),
                     "Brevantix Error #1307 Error caching updates for the cursor Loose (Cursor "
                     "does not have access to a primary key for the underlying table, view, or "
                     "query)");
    }
}

TEST_P(CachedUpdates, TheCacheSessionsMemoryFilesGoWithItsOwner) {
    TBVXFileManager& Memory = *Engine()->EngineManager()->ConfigMemoryFileManager;
    auto Names = [&] {
        TBVXStringsList List;
        Memory.FindFiles("*", true, List);
        return List.Count;
    };
    Database->Close();
    Session->SetConnected(false);
    const int32_t Idle = Names();
    Source = Open("Pages");
    TBVXCachedUpdatesManager& Manager = this->Manager();
    EXPECT_TRUE(Manager.Started);
    EXPECT_EQ(Manager.CacheSession->SessionName, "CacheManager");
    Source->StartCachedUpdates();
    EXPECT_GT(Names(), Idle);
    Source.reset();
    Database->Close();
    // The session component frees its session with the disconnect.
    Session->SetConnected(false);
    EXPECT_EQ(Names(), Idle);
}

// The records of the log Session writes to.
std::vector<TBVXLogEvent> LogRecords(TBVXLocalSessionManager& Session) {
    std::vector<TBVXLogEvent> Records;
    if (!Session.LogManager || !Session.LogManager->IsOpen) return Records;
    TBVXLogManager& Log = *Session.LogManager;
    Log.BeginRead();
    TBVXLogEvent Event;
    for (bool More = Log.ReadFirstEvent(Event); More; More = Log.ReadNextEvent(Event))
        Records.push_back(Event);
    Log.EndRead();
    return Records;
}

TEST_P(CachedUpdates, TheCacheSessionWritesNoLogRecordWhateverTheOwnersCategories) {
    using C = TBVXLogCategory;
    Source = Open("Pages");
    auto* Owner = dynamic_cast<TBVXLocalSessionManager*>(Session->GetSessionManager());
    for (const C Category : {C::lcInformation, C::lcWarning, C::lcError}) {
        EXPECT_TRUE(IsInSet(Engine()->LogCategories(), Category));
        if (Owner) {
            EXPECT_TRUE(IsInSet(Owner->Settings->LogCategories(), Category));
        }
    }
    TBVXCachedUpdatesSessionManager& CacheSession = *Manager().CacheSession;
    ASSERT_TRUE(Manager().Started);

    TBVXCursor* Cache = Source->StartCachedUpdates();
    Edit(*Cache);
    // A failed edit of the cache: page 1 is there already.
    std::unique_ptr<TBVXCursorRow> Row = Cache->CreateRow();
    Cache->InitializeRow(*Row);
    Value(*Cache, *Row, "ID").SetAsInteger(1);
    EXPECT_THROW(Cache->InsertRow(*Row), EBVXException);
    // A failed apply: the owner's to log.
    Run("INSERT INTO Pages VALUES (9, 'Taken', NULL)");
    EXPECT_THROW(Source->ApplyCachedUpdates(false), EBVXException);
    Run("DELETE FROM Pages WHERE ID = 9");
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Pages(), Edited);
    ASSERT_TRUE(Find(*Cache, *Row, 1));
    Value(*Cache, *Row, "Title").SetAsString("One again");
    Cache->UpdateRow(*Row);
    Source->CancelCachedUpdates();
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Pages(), Edited);

    EXPECT_TRUE(LogRecords(CacheSession).empty());
    if (!Owner) return;
    const std::vector<TBVXLogEvent> Records = LogRecords(*Owner);
    bool FailedApply = false;
    for (const TBVXLogEvent& Record : Records) {
        EXPECT_EQ(Record.SessionName, "Pages") << Record.Description;
        FailedApply = FailedApply || Record.Function == 243;
    }
    EXPECT_TRUE(FailedApply) << "the owner logs its own failures";
}

TEST_P(CachedUpdates, AnApplyMeetingAnotherSessionsRowLockRollsBackAndKeepsTheEdits) {
    // The holder: another session of the world's kind with its cursor on
    // page 3, which the cached edits delete, and the row locked.
    auto* Holder = new TBVXSession(Form.get());
    Holder->SetSessionName("Holder");
    Holder->SetLoginUser("Administrator");
    Holder->SetLoginPassword(BVX_ADMINISTRATOR_PASSWORD);
    OverTheWorldsSession(*Holder);
    auto* HolderDatabase = new TBVXDatabase(Holder);
    HolderDatabase->SetDatabaseName("holder");
    HolderDatabase->SetDatabase("Manual");
    HolderDatabase->Open();
    std::unique_ptr<TBVXCursor> Held =
        HolderDatabase->DatabaseManager()->OpenTable("", "Pages", false, false);
    std::unique_ptr<TBVXCursorRow> HeldRow = Held->CreateRow();
    ASSERT_TRUE(Find(*Held, *HeldRow, 3));

    // The owner meets the lock at once.
    Database->Close();
    Session->SetConnected(false);
    Session->SetRecordLockRetryCount(0);
    Source = Open("Pages");
    TBVXCursor* Cache = Source->StartCachedUpdates();
    Edit(*Cache);
    const int32_t Bytes = CachedBytes(*Cache);
    Held->LockRow(*HeldRow, 0, 0);
    try {
        Source->ApplyCachedUpdates(false);
        ADD_FAILURE() << "applied over a row locked elsewhere";
    } catch (const EBVXException& E) {
        // The updates are loaded as LOAD UPDATES loads them: the row lock
        // error is the detail of the load error.
        EXPECT_EQ(E.ErrorCode, ErrorCodeOf(TBVXErrorMessage::LoadUpdatesError)) << E.what();
        EXPECT_NE(E.ErrorMsg.find("(Cannot lock the row in the table Pages)"), std::string::npos)
            << E.what();
    }
    // The retitle of page 2, written before the locked row was met, is gone.
    EXPECT_EQ(Pages(), Unchanged);
    EXPECT_EQ(CachedBytes(*Cache), Bytes);

    Held->UnlockRow(*HeldRow);
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Pages(), Edited);
    EXPECT_EQ(CachedBytes(*Cache), 0);
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Pages(), Edited);
    Held.reset();
}

}  // namespace
}  // namespace cachedupdates_test
}  // namespace dbengine
