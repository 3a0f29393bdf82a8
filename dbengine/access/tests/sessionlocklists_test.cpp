// The lists a session builds of its own locks and of its table files' cache
// statistics, over a real session holding databases, tables, a transaction
// and locked rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dbengine/access/systemlists.h"
#include "dbengine/access/tests/admin_world.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/strutils.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace sessionlocklists_test {
namespace {

// Checks the helpers behind the session's lists first, without a session, and then the lists
// themselves over a database with two tables. The session owns one lock list and one statistics
// list: a build call fills it, a clear call empties it, and the statistics tests hold a reference
// to the same object across both. Whatever is compared with a later build is therefore copied out
// first. Locks() does this for locks, turning each entry into a key that can be looked up in a
// set.
TEST(SystemListValues, HitRatioRoundsToHundredthsHalfAwayFromZero) {
    struct TCase {
        // Ratio is a fraction in ten-thousandths, rounded to two places first: 1 hit and 2 misses
        // give 0.3333, then 0.33, stored as 3300.
        int64_t Hits, Misses, Ratio;
    };
    // 1 hit in 8 is 0.125 and goes up to 1300, where rounding half to even would give 1200. No
    // hits and no misses give 0 instead of a division by zero. In the last case the sum still fits
    // in 64 bits, but multiplying the hits before dividing would overflow.
    const TCase Cases[] = {
        {0, 0, 0},    {87, 13, 8700}, {1, 2, 3300},  {2, 1, 6700},
        {1, 7, 1300}, {0, 5, 0},      {5, 0, 10000}, {INT64_MAX / 2, INT64_MAX / 2, 5000},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Hits) + "/" + std::to_string(Case.Misses));
        EXPECT_EQ(HitRatioOf(Case.Hits, Case.Misses), Case.Ratio);
    }
}

TEST(SystemListValues, NounsAndTypesAreCapitalisedPerWord) {
    EXPECT_EQ(CapitalizeWords("row"), "Row");
    EXPECT_EQ(CapitalizeWords("index page"), "Index Page");
    EXPECT_EQ(CapitalizeWords("published updates log block"), "Published Updates Log Block");
    EXPECT_EQ(CapitalizeWords("temporary table"), "Temporary Table");
    EXPECT_EQ(CapitalizeWords(""), "");
}

TEST(SystemListValues, ListGrowsInStepsAndClearsItsEntries) {
    TBVXSystemList<TBVXLock> List;
    for (int32_t i = 0; i < 300; ++i) List.Add().Number = i;
    EXPECT_EQ(List.Count, 300);
    EXPECT_EQ(List.Capacity, 512);
    EXPECT_EQ(List.Item(299).Number, 299);
    List.Clear();
    EXPECT_EQ(List.Count, 0);
    EXPECT_EQ(List.Add().Number, 0);
}

// (database, object, type, kind, row number or -1)
using TLockKey = std::tuple<std::string, std::string, std::string, int32_t, int32_t>;

class SessionLockLists : public ::testing::Test {
  protected:
    void SetUp() override {
        Admin = std::make_unique<TAdminSession>(Folder.Path, "Administrator",
                                                BVX_ADMINISTRATOR_PASSWORD);
        // The name is added straight to Folder.Path, so the path has to end in a separator for the
        // database to lie inside the folder.
        Admin->Run("CREATE DATABASE Shop PATH '" + Folder.Path + "Shop'");
        Admin->Run("CREATE DATABASE Store PATH '" + Folder.Path + "Store'");
        Shop = Admin->Session->OpenDatabase("Shop", LOCK_SHARED);
        // The CLOB column gives Items the BLOB file that the statistics test expects.
        Run(*Shop, "CREATE TABLE Items (ID INTEGER, Note CLOB)");
        // Not opened by a cursor in these tests, so its name must stay out of both lists.
        Run(*Shop, "CREATE TABLE Plain (ID INTEGER)");
        for (int i = 1; i <= 3; ++i)
            Run(*Shop, "INSERT INTO Items VALUES (" + std::to_string(i) + ", 'note')");
    }
    void TearDown() override {
        // The cursor goes first because it was opened from Shop, which is closed below.
        Cursor.reset();
        if (Store) Admin->Session->CloseDatabase(Store);
        if (Shop) Admin->Session->CloseDatabase(Shop);
    }
    static void Run(TBVXDatabaseManager& Database, const std::string& Text) {
        std::unique_ptr<TBVXStatementManager> Statement(Database.PrepareStatement(Text));
        Statement->Execute();
    }
    std::set<TLockKey> Locks() {
        Admin->Session->BuildLockList();
        // A set drops duplicates: these tests show that a lock is listed, not how often.
        std::set<TLockKey> Keys;
        const auto& List = Admin->Session->LockList;
        for (int32_t i = 0; i < List.Count; ++i) {
            const TBVXLock& Lock = List.Item(i);
            // Locks without a number get -1, so row numbers can be told apart by being 0 or more.
            Keys.insert({Lock.DatabaseName, Lock.ObjectName, Lock.ObjectType, Lock.LockType,
                         Lock.HasNumber ? Lock.Number : -1});
        }
        Admin->Session->ClearLocks();
        return Keys;
    }

    TNamedTempFolder Folder{"bvxlocklists"};
    std::unique_ptr<TAdminSession> Admin;
    // Not owned here: the session hands them out and takes them back in CloseDatabase. Null means
    // not opened, as Store is outside the first test of this fixture.
    TBVXDatabaseManager* Shop = nullptr;
    TBVXDatabaseManager* Store = nullptr;
    std::unique_ptr<TBVXCursor> Cursor;
};

TEST_F(SessionLockLists, LockListNamesEveryKindHeld) {
    Store = Admin->Session->OpenDatabase("Store", LOCK_EXCLUSIVE);
    Cursor = Shop->OpenTable("", "Items", false, false);
    Shop->StartTransaction({"Items"}, -1);
    Cursor->First();
    // Moves to the second row, so the number checked is not just that of the first.
    Cursor->Next();
    std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
    Cursor->GetCurrentRow(*Row, false);
    Cursor->LockRow(*Row, 0, 0);
    const int32_t Locked = Cursor->GetCurrentRowNumber();

    const std::set<TLockKey> Keys = Locks();
    // Only these four must be present; further locks that an open table holds don't fail the test.
    for (const TLockKey& Expected :
         std::vector<TLockKey>{{"Shop", "Shop", "Database", BVX_LOCKTYPE_SHARED, -1},
                               {"Store", "Store", "Database", BVX_LOCKTYPE_EXCLUSIVE, -1},
                               {"Shop", "Items", "Table", BVX_LOCKTYPE_TRANSACTION, -1},
                               {"Shop", "Items", "Table", BVX_LOCKTYPE_ROW, Locked}}) {
        EXPECT_TRUE(Keys.count(Expected)) << std::get<1>(Expected) << " " << std::get<3>(Expected);
    }
    for (const TLockKey& Key : Keys) {
        EXPECT_NE(std::get<0>(Key), "Configuration");
        EXPECT_NE(std::get<1>(Key), "Plain") << "a table nobody opened holds no lock";
        EXPECT_EQ(std::get<4>(Key) >= 0, std::get<3>(Key) == BVX_LOCKTYPE_ROW);
    }
    EXPECT_EQ(Admin->Session->LockList.Count, 0);

    Shop->Rollback();
    Cursor->UnlockAllRows();
    // Shop, Store and the cursor are still open, so other locks may stay listed; just the row and
    // transaction kinds must be gone.
    for (const TLockKey& Key : Locks())
        EXPECT_TRUE(std::get<3>(Key) != BVX_LOCKTYPE_ROW &&
                    std::get<3>(Key) != BVX_LOCKTYPE_TRANSACTION)
            << std::get<1>(Key) << " " << std::get<3>(Key);
}

TEST_F(SessionLockLists, StatisticsListTheFilesOfOpenTables) {
    Cursor = Shop->OpenTable("", "Items", false, false);
    for (int i = 0; i < 3; ++i) {
        Cursor->First();
        while (!Cursor->GetEOF()) Cursor->Next();
    }
    Admin->Session->BuildStatisticsList();
    const auto& List = Admin->Session->StatisticsList;
    std::set<std::string> Files;
    for (int32_t i = 0; i < List.Count; ++i) {
        const TBVXStatistics& Entry = List.Item(i);
        SCOPED_TRACE(Entry.TableName + " " + Entry.BufferMgr);
        EXPECT_EQ(Entry.DatabaseName, "Shop");
        Files.insert(Entry.TableName + "/" + Entry.BufferMgr);
        EXPECT_GT(Entry.MaxBufferSize, 0);
        EXPECT_LE(Entry.CurrentBufferSize, Entry.MaxBufferSize);
        EXPECT_EQ(Entry.HitRatio, HitRatioOf(Entry.Hits, Entry.Misses));
        if (Entry.BufferMgr == "Row") {
            EXPECT_GT(Entry.Hits + Entry.Misses, 0);
            EXPECT_GT(Entry.CurrentBufferSize, 0);
            // The rows the cache may hold (the row cache size over the row
            // size, at least 256), each one row long.
            TBVXCatalog& Catalog =
                *Admin->Session->Config->Databases->FindDatabase("Shop", true)->Catalog;
            const auto& Items = static_cast<const TBVXBaseTable&>(
                *Catalog.DefaultSchema->BaseTables->FindByName("Items", true));
            // With a row size of 100 and a cache size of 10,000, the division gives 100 rows,
            // raised to 256, so 25,600 bytes. The braces make the product 64-bit, which keeps
            // large caches from overflowing.
            EXPECT_EQ(
                Entry.MaxBufferSize,
                int64_t{std::max(Items.MaxRowBufferSize / Items.RowSize, 256)} * Items.RowSize);
            EXPECT_EQ(Entry.CurrentBufferSize % Items.RowSize, 0);
        }
    }
    // Compared as a whole set, so a file of Plain or of another table would fail here.
    EXPECT_EQ(Files, (std::set<std::string>{"Items/Row", "Items/Index Page", "Items/BLOB Block"}));
    Admin->Session->ClearStatistics();
    EXPECT_EQ(List.Count, 0);
}

// The reset clears exactly the counters the list shows: every listed file
// shows 0 afterwards, while what its cache holds is unchanged.
TEST_F(SessionLockLists, ResetClearsTheCountersTheListShows) {
    Cursor = Shop->OpenTable("", "Items", false, false);
    for (Cursor->First(); !Cursor->GetEOF(); Cursor->Next()) {
    }
    Admin->Session->BuildStatisticsList();
    std::vector<std::tuple<std::string, int64_t, int64_t>> Before;
    int64_t Counted = 0;
    const auto& List = Admin->Session->StatisticsList;
    for (int32_t i = 0; i < List.Count; ++i) {
        const TBVXStatistics& E = List.Item(i);
        Before.emplace_back(E.BufferMgr, E.MaxBufferSize, E.CurrentBufferSize);
        Counted += E.Hits + E.Misses + E.Reads + E.BytesRead + E.Writes + E.BytesWritten;
    }
    // Without activity beforehand, the zeros after the reset would prove nothing.
    ASSERT_GT(Counted, 0);
    Admin->Session->ResetStatistics();
    Admin->Session->BuildStatisticsList();
    // Has to hold before the loop indexes Before; entries are then paired by position, so both
    // builds must list the files in the same order.
    ASSERT_EQ(List.Count, static_cast<int32_t>(Before.size()));
    for (int32_t i = 0; i < List.Count; ++i) {
        const TBVXStatistics& E = List.Item(i);
        SCOPED_TRACE(E.BufferMgr);
        EXPECT_EQ(std::make_tuple(E.BufferMgr, E.MaxBufferSize, E.CurrentBufferSize),
                  Before[static_cast<size_t>(i)]);
        // The ratio becomes 0 as well, because 0 hits and 0 misses count as 0.
        EXPECT_EQ(std::vector<int64_t>({E.Hits, E.Misses, E.HitRatio, E.Reads, E.BytesRead,
                                        E.Writes, E.BytesWritten}),
                  std::vector<int64_t>(7, 0));
    }
    Admin->Session->ClearStatistics();
}

}  // namespace
}  // namespace sessionlocklists_test
}  // namespace dbengine::testing
