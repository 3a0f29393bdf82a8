// The lists of a session's own locks and table-file cache statistics, built
// for the server's tables that show them and emptied after each use, and the
// reset of those statistics; all three walk the same open tables.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/access/systemlists.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/handles.h"
#include "dbengine/foundation/rowlocks.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/publishfile.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/schemamanagers.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

int64_t HitRatioOf(int64_t Hits, int64_t Misses) {
    if (Hits <= 0 && Misses <= 0) return 0;
    // Hundredths rounded half away from zero, then the currency's 4 places.
    const __int128 Total = static_cast<__int128>(Hits) + Misses;
    const __int128 Hundredths = (static_cast<__int128>(Hits) * 200 + Total) / (2 * Total);
    return static_cast<int64_t>(Hundredths) * 100;
}

namespace {

// The lock-state bits 1, 2, 4, 8 and 16 in the order of lock kinds 1 to 5.
constexpr uint8_t kLockBits[] = {1, 2, 4, 8, 16};

// The databases and tables whose locks, cache statistics and statistics
// resets concern the session's user: every database the session has open
// but its own "Configuration" and, in each, every table manager open for
// use of a user's table (not internal, not of the Information schema).
// EachDatabase comes first for a database, then EachTable for its tables.
void WalkOpenTables(TBVXLocalSessionManager& Session,
                    const std::function<void(TBVXLocalDatabaseManager& Database)>& EachDatabase,
                    const std::function<void(TBVXLocalDatabaseManager& Database,
                                             TBVXTableManager& Table)>& EachTable) {
    int32_t Position = 0;
    TBVXHandleObject* Object = nullptr;
    while (Session.Databases->FindNext(Position, Object)) {
        auto* Database = static_cast<TBVXLocalDatabaseManager*>(Object);
        if (Database == Session.ConfigurationDatabase || !Database->Database) continue;
        if (EachDatabase) EachDatabase(*Database);
        int32_t Next = 0;
        TBVXSchemaObjectManager* Manager = nullptr;
        while (Database->TableManagers->GetNextManager(Next, Manager)) {
            auto* Table = dynamic_cast<TBVXTableManager*>(Manager);
            if (!Table || !Table->Activated || !Table->Table || Table->Table->Internal ||
                Table->IsInformationTable())
                continue;
            EachTable(*Database, *Table);
        }
    }
}

// The files of a table whose cache is counted: rows and index always, the
// BLOB file of a table with BLOB columns, the published-updates file of a
// published table.
std::vector<TBVXTableFileManager*> CountedFiles(TBVXTableManager& Table) {
    std::vector<TBVXTableFileManager*> Files;
    const auto Add = [&](TBVXTableFileManager* File) {
        if (File) Files.push_back(File);
    };
    Add(Table.RowsetManager.get());
    Add(Table.IndexManager.get());
    if (Table.Table->Columns->BlobColumns->Count > 0) Add(Table.BlobManager.get());
    if (Table.Table->Published) Add(Table.PublishedUpdatesManager.get());
    return Files;
}

}  // namespace

void TBVXLocalSessionManager::BuildLockList() {
    ClearLocks();
    const auto AddLock = [this](const std::string& DatabaseName,
                                const TBVXLockableConfigObject& Locked, int32_t Kind) -> TBVXLock& {
        TBVXLock& Lock = LockList.Add();
        Lock.DatabaseName = DatabaseName;
        Lock.ObjectName = Locked.Name;
        Lock.ObjectType = CapitalizeWords(Locked.GetTypeName());
        Lock.LockType = Kind;
        return Lock;
    };
    const auto AddLocks = [&](const std::string& DatabaseName,
                              const TBVXLockableConfigObject& Locked) {
        for (int32_t Kind = BVX_LOCKTYPE_SHARED; Kind <= BVX_LOCKTYPE_TRANSACTION; ++Kind)
            if (Locked.LockState & kLockBits[Kind - 1]) AddLock(DatabaseName, Locked, Kind);
    };
    const auto AddListLocks = [&](const std::string& DatabaseName, TBVXConfigObjects* List,
                                  bool TemporaryOnly) {
        for (int32_t i = 0; List && i < List->Count; ++i) {
            auto* Item =
                dynamic_cast<TBVXLockableConfigObject*>(List->Items[static_cast<size_t>(i)]);
            if (Item && (!TemporaryOnly || Item->Temporary)) AddLocks(DatabaseName, *Item);
        }
    };
    WalkOpenTables(
        *this,
        [&](TBVXLocalDatabaseManager& Database) {
            const std::string& Name = Database.Database->Name;
            TBVXCatalog* Catalog = Database.Catalog.get();
            if (Catalog) AddLocks(Name, *Catalog);
            AddLocks(Name, *Database.Database);
            if (Catalog && Catalog->DefaultSchema) {
                TBVXSchema& Schema = *Catalog->DefaultSchema;
                AddListLocks(Name, Schema.VirtualTables.get(), false);
                AddListLocks(Name, Schema.TemporaryTables.get(), true);
                AddListLocks(Name, Schema.Routines.get(), false);
            }
        },
        [&](TBVXLocalDatabaseManager& Database, TBVXTableManager& Table) {
            const auto AddRowLocks = [&](const TBVXRowLocks* Rows) {
                int32_t Row = 0;
                while (Rows && Rows->FindNextLockedRow(Row)) {
                    TBVXLock& Lock =
                        AddLock(Database.Database->Name, *Table.Table, BVX_LOCKTYPE_ROW);
                    Lock.Number = Row;
                    Lock.HasNumber = true;
                }
            };
            AddRowLocks(Table.HeldRowLocks.get());
            if (Table.Table->LockState & kLockBits[BVX_LOCKTYPE_TRANSACTION - 1])
                AddRowLocks(Table.TransactionRowLocks.get());
        });
}

void TBVXLocalSessionManager::ClearLocks() {
    LockList.Clear();
}

void TBVXLocalSessionManager::BuildStatisticsList() {
    ClearStatistics();
    WalkOpenTables(
        *this, nullptr, [this](TBVXLocalDatabaseManager& Database, TBVXTableManager& Table) {
            for (TBVXTableFileManager* File : CountedFiles(Table)) {
                TBVXStatistics& Entry = StatisticsList.Add();
                Entry.DatabaseName = Database.Database->Name;
                Entry.TableName = Table.Table->Name;
                std::string Noun;
                File->GetBlockNoun(Noun);
                Entry.BufferMgr = CapitalizeWords(Noun);
                const int64_t BlockSize = File->GetBlockSize();
                Entry.MaxBufferSize = static_cast<int64_t>(File->GetBufferCount()) * BlockSize;
                Entry.CurrentBufferSize = static_cast<int64_t>(File->BufferCount) * BlockSize;
                Entry.Hits = File->Hits;
                Entry.Misses = File->Misses;
                Entry.HitRatio = HitRatioOf(File->Hits, File->Misses);
                Entry.Reads = File->Reads;
                Entry.BytesRead = File->BytesRead;
                Entry.Writes = File->Writes;
                Entry.BytesWritten = File->BytesWritten;
            }
        });
}

void TBVXLocalSessionManager::ClearStatistics() {
    StatisticsList.Clear();
}

void TBVXLocalSessionManager::ResetSessionStatistics(int32_t) {
    // Outside a server no session of a client exists to be named: the
    // session resets its own statistics.
    ResetStatistics();
}

bool TBVXLocalSessionManager::GetServerSessionInfo(TBVXServerSessionInfo&) {
    return false;
}

void TBVXLocalSessionManager::ResetStatistics() {
    WalkOpenTables(*this, nullptr, [](TBVXLocalDatabaseManager&, TBVXTableManager& Table) {
        for (TBVXTableFileManager* File : CountedFiles(Table)) File->ClearStatistics();
    });
}

}  // namespace dbengine
