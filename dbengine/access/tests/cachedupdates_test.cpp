// Cached updates through a local session on a configuration folder: edits
// made on a cursor's cache applied to the table in one go or cancelled, a
// failed apply that keeps them, the cache reused by a second start, identity
// and computed values carried into the cache, tables without a declared key
// refused, and the cache session's memory files gone with its owner.
#include "dbengine/access/cachedupdates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/tests/component_world.h"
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

}  // namespace
}  // namespace cachedupdates_test
}  // namespace dbengine
