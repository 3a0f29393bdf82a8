// The lists of a session's own locks and table-file cache statistics, built
// for the server's tables that show them and emptied after each use.
#include <cctype>
#include <cstdint>
#include <string>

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
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/publishfile.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/schemamanagers.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

std::string CapitaliseWords(const std::string& Text) {
    std::string Result = Text;
    bool WordStart = true;
    for (char& C : Result) {
        if (WordStart && C != ' ')
            C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
        WordStart = C == ' ';
    }
    return Result;
}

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

// The table managers whose locks and files are listed: open for use, of a
// user's table (not internal, not of the Information schema).
bool IsListedTable(TBVXSchemaObjectManager* Manager, TBVXTableManager*& Table) {
    Table = dynamic_cast<TBVXTableManager*>(Manager);
    return Table && Table->Activated && Table->Table && !Table->Table->Internal &&
           !Table->IsInformationTable();
}

}  // namespace

void TBVXLocalSessionManager::BuildLockList() {
    ClearLocks();
    int32_t Position = 0;
    TBVXHandleObject* Object = nullptr;
    while (Databases->FindNext(Position, Object)) {
        auto* Database = static_cast<TBVXLocalDatabaseManager*>(Object);
        if (Database == ConfigurationDatabase || !Database->Database) continue;
        const std::string& DatabaseName = Database->Database->Name;
        auto AddLocks = [&](TBVXLockableConfigObject& Locked) {
            for (int32_t Kind = 1; Kind <= 5; ++Kind) {
                if ((Locked.LockState & kLockBits[Kind - 1]) == 0) continue;
                TBVXLock& Lock = LockList.Add();
                Lock.DatabaseName = DatabaseName;
                Lock.ObjectName = Locked.Name;
                Lock.ObjectType = CapitaliseWords(Locked.GetTypeName());
                Lock.LockType = Kind;
            }
        };
        auto AddListLocks = [&](TBVXConfigObjects* List, bool TemporaryOnly) {
            for (int32_t i = 0; List && i < List->Count; ++i) {
                auto* Item =
                    dynamic_cast<TBVXLockableConfigObject*>(List->Items[static_cast<size_t>(i)]);
                if (Item && (!TemporaryOnly || Item->Temporary)) AddLocks(*Item);
            }
        };
        TBVXCatalog* Catalog = Database->Catalog.get();
        if (Catalog) AddLocks(*Catalog);
        AddLocks(*Database->Database);
        if (Catalog && Catalog->DefaultSchema) {
            TBVXSchema& Schema = *Catalog->DefaultSchema;
            AddListLocks(Schema.VirtualTables.get(), false);
            AddListLocks(Schema.TemporaryTables.get(), true);
            AddListLocks(Schema.Routines.get(), false);
        }
        int32_t Next = 0;
        TBVXSchemaObjectManager* Manager = nullptr;
        while (Database->TableManagers->GetNextManager(Next, Manager)) {
            TBVXTableManager* Table = nullptr;
            if (!IsListedTable(Manager, Table)) continue;
            auto AddRowLocks = [&](const TBVXRowLocks* Rows) {
                int32_t Row = 0;
                while (Rows && Rows->FindNextLockedRow(Row)) {
                    TBVXLock& Lock = LockList.Add();
                    Lock.DatabaseName = DatabaseName;
                    Lock.ObjectName = Table->Table->Name;
                    Lock.ObjectType = CapitaliseWords(Table->Table->GetTypeName());
                    Lock.LockType = BVX_LOCKTYPE_ROW;
                    Lock.Number = Row;
                    Lock.HasNumber = true;
                }
            };
            AddRowLocks(Table->HeldRowLocks.get());
            if (Table->Table->LockState & kLockBits[BVX_LOCKTYPE_TRANSACTION - 1])
                AddRowLocks(Table->TransactionRowLocks.get());
        }
    }
}

void TBVXLocalSessionManager::ClearLocks() {
    LockList.Clear();
}

void TBVXLocalSessionManager::BuildStatisticsList() {
    ClearStatistics();
    int32_t Position = 0;
    TBVXHandleObject* Object = nullptr;
    while (Databases->FindNext(Position, Object)) {
        auto* Database = static_cast<TBVXLocalDatabaseManager*>(Object);
        if (Database == ConfigurationDatabase || !Database->Database) continue;
        int32_t Next = 0;
        TBVXSchemaObjectManager* Manager = nullptr;
        while (Database->TableManagers->GetNextManager(Next, Manager)) {
            TBVXTableManager* Table = nullptr;
            if (!IsListedTable(Manager, Table)) continue;
            auto AddFile = [&](TBVXTableFileManager* File) {
                if (!File) return;
                TBVXStatistics& Entry = StatisticsList.Add();
                Entry.DatabaseName = Database->Database->Name;
                Entry.TableName = Table->Table->Name;
                std::string Noun;
                File->GetBlockNoun(Noun);
                Entry.BufferMgr = CapitaliseWords(Noun);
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
            };
            AddFile(Table->RowsetManager.get());
            AddFile(Table->IndexManager.get());
            if (Table->Table->Columns->BlobColumns->Count > 0) AddFile(Table->BlobManager.get());
            if (Table->Table->Published) AddFile(Table->PublishedUpdatesManager.get());
        }
    }
}

void TBVXLocalSessionManager::ClearStatistics() {
    StatisticsList.Clear();
}

}  // namespace dbengine
