// The cached-updates manager of a local session and its hidden cache
// session. Each caching cursor gets a published temporary table in the cache
// session's "__Cursor__Cache" database; the rows are copied in unpublished,
// so the table's published-updates log holds only the edits made afterwards.
#include "dbengine/access/cachedupdates.h"

#include <exception>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

constexpr const char* kNoPrimaryKey =
    "Cursor does not have access to a primary key for the underlying table, view, or query";

// The manager of the cache table under a cache cursor.
TBVXTableManager& CacheTableManager(TBVXCursor& CacheCursor) {
    auto& Local = dynamic_cast<TBVXLocalCursor&>(CacheCursor);
    return dynamic_cast<TBVXTableManager&>(*Local.Manager);
}

// The cache table's columns and indexes: the cursor's. A computed column
// stays computed: the cursor stream carries no computed values, and the
// same expression over the copied values gives the source's value.
void CopyColumns(TBVXBaseTable& Table, const TBVXCursor& Cursor) {
    Table.Columns->Assign(*Cursor.Columns);
    Table.Indexes->Assign(*Cursor.Indexes);
}

}  // namespace

// ---- TBVXCachedUpdatesManager ----------------------------------------------

TBVXCachedUpdatesManager::TBVXCachedUpdatesManager(TBVXEngineManager* AEngineManager,
                                                   TBVXLocalSession* AOwnerSession)
    : EngineManager(AEngineManager), OwnerSession(AOwnerSession) {
    CacheSession = std::make_unique<TBVXCachedUpdatesSessionManager>(EngineManager, OwnerSession);
}

TBVXCachedUpdatesManager::~TBVXCachedUpdatesManager() {
    try {
        Stop();
    } catch (...) {
        // The cache session's objects are freed by its Close in any case.
    }
    CacheSession.reset();
}

void TBVXCachedUpdatesManager::RaiseCacheError(const TBVXCursor& Cursor,
                                               const std::string& Message) {
    RaiseError(TBVXErrorMessage::CacheUpdatesError, {Cursor.Name, Message});
}

void TBVXCachedUpdatesManager::Start() {
    if (Started) return;
    TBVXLocalSessionEngineManagerSettings& Settings = *CacheSession->Settings;
    Settings.SetConfigMemory(true);
    Settings.SetPrivateConfig(true);
    // The cache session writes no log records.
    Settings.SetLogCategories(TBVXLogCategories());
    const TBVXEnvironment& Environment = *EngineManager->Environment;
    const std::string ClientID =
        Environment.GetComputerName() + ":" + std::to_string(Environment.GetProcessID());
    CacheSession->Open(ClientID, "CacheManager", "Cache Manager Session");
    // There is no login: the cache session acts as "System" throughout.
    CacheSession->SetCurrentUser(CacheSession->Config->SystemUser);
    Started = true;
}

void TBVXCachedUpdatesManager::Stop() {
    if (!Started) return;
    Started = false;
    CacheSession->SetCurrentUser(nullptr);
    CacheSession->Close();
}

void TBVXCachedUpdatesManager::CheckPrimaryKey(TBVXCursor& Cursor) {
    const int32_t KeyIndex = Cursor.Indexes->FindByType(itPrimaryKey);
    if (KeyIndex < 0) RaiseCacheError(Cursor, kNoPrimaryKey);
    auto* Key = static_cast<TBVXIndex*>(Cursor.Indexes->Items[static_cast<size_t>(KeyIndex)]);
    // A key on the first column alone is the hidden row-ID key every table
    // without a declared primary key has: it finds no row of another table.
    if (Key->Columns->Count == 1) {
        auto* KeyColumn = static_cast<TBVXIndexColumn*>(Key->Columns->Items[0]);
        TBVXColumn* Column = KeyColumn->GetColumn();
        if (Column && Column->Position == 0) RaiseCacheError(Cursor, kNoPrimaryKey);
    }
}

std::unique_ptr<TBVXCursor> TBVXCachedUpdatesManager::CreateCacheTable(TBVXCursor& Cursor) {
    CheckPrimaryKey(Cursor);
    TBVXLocalDatabaseManager& Database = *CacheSession->CacheDatabase;
    TBVXBaseTable* Table = Database.CreateTemporaryTable(Cursor.Name, false);
    try {
        CopyColumns(*Table, Cursor);
        Table->Compile();
        Table->Uncompile();
        Table->Validate();
        Table->SetPublished(true);
        Table->CacheTable = true;
    } catch (...) {
        Database.ReleaseTemporaryTable(Table);
        throw;
    }
    Database.AddTemporaryTable(Table);
    std::unique_ptr<TBVXCursor> Cache;
    try {
        Cache =
            Database.OpenTable(Database.Catalog->DefaultSchema->Name, Table->Name, false, false);
    } catch (...) {
        Database.DropTemporaryTable(Table);
        throw;
    }
    try {
        Cache->CursorColumns->Assign(*Cursor.CursorColumns);
        const int32_t Active = Cursor.GetActiveIndex();
        if (Active >= 0) {
            const std::string& IndexName =
                Cursor.Indexes->Items[static_cast<size_t>(Active)]->GetName();
            Cache->SetActiveIndex(
                Cache->Indexes->IndexOf(Cache->Indexes->FindByName(IndexName, true)));
        }
    } catch (...) {
        Cache.reset();
        Database.DropTemporaryTable(Table);
        throw;
    }
    return Cache;
}

void TBVXCachedUpdatesManager::LoadCacheTable(TBVXCursor& Cursor, TBVXCursor& CacheCursor) {
    TBVXBaseTable& Table = *CacheTableManager(CacheCursor).Table;
    Table.SetPublished(false);
    Table.CacheLoading = true;
    std::exception_ptr Failure;
    KeepFirstFailure(Failure, [&] {
        CacheCursor.Empty(false);
        TBVXMemoryStream Rows;
        Cursor.SaveToStream(Rows, false);
        Rows.SetPosition(0);
        CacheCursor.LoadFromStream(Rows, 0);
    });
    Table.CacheLoading = false;
    Table.SetPublished(true);
    if (Failure) std::rethrow_exception(Failure);
}

void TBVXCachedUpdatesManager::SaveCachedUpdates(TBVXCursor& CacheCursor, TBVXMemoryStream& Stream,
                                                 bool WithTotal) {
    CacheTableManager(CacheCursor).SaveUpdatesWithSize(Stream, WithTotal);
}

void TBVXCachedUpdatesManager::ClearCachedUpdates(TBVXCursor& CacheCursor) {
    CacheTableManager(CacheCursor).EmptyPublishedUpdates();
}

// ---- TBVXCachedUpdatesSessionManager ---------------------------------------

TBVXCachedUpdatesSessionManager::TBVXCachedUpdatesSessionManager(TBVXEngineManager* AEngineManager,
                                                                 TBVXLocalSession* AOwnerSession)
    : TBVXLocalSessionManager(AEngineManager, false, false), OwnerSession(AOwnerSession) {}

TBVXCachedUpdatesSessionManager::~TBVXCachedUpdatesSessionManager() {
    // Closed here, while this class's StopSession still runs.
    try {
        Close();
    } catch (...) {
        // The session objects are freed by Close in any case.
    }
}

std::unique_ptr<TBVXCachedUpdatesManager>
TBVXCachedUpdatesSessionManager::CreateCachedUpdatesManager() {
    return nullptr;
}

void TBVXCachedUpdatesSessionManager::StartSession() {
    TBVXLocalSessionManager::StartSession();
    TBVXDatabaseContainer& Cache = *Config->CursorCacheDatabase;
    std::string Path;
    std::string Part;
    for (const std::string& Name : {ClientID, std::to_string(GetSessionNumber()), SessionName}) {
        IncludeTrailingBackslash(Name, Part);
        Path += Part;
    }
    Cache.Path = Path + Cache.Name;
    TBVXLocalDatabaseManager* Manager = GetDatabaseManager(Cache);
    Manager->Open(LOCK_SHARED);
    CacheDatabase = Manager;
}

void TBVXCachedUpdatesSessionManager::StopSession() {
    std::exception_ptr Failure;
    if (CacheDatabase) {
        TBVXLocalDatabaseManager* Database = CacheDatabase;
        CacheDatabase = nullptr;
        KeepFirstFailure(Failure, [Database] { Database->Close(true); });
        PushCurrentUser();
        SetCurrentUser(Config->SystemUser);
        KeepFirstFailure(Failure, [Database] { Database->Purge(); });
        PopCurrentUser();
    }
    KeepFirstFailure(Failure, [this] { TBVXLocalSessionManager::StopSession(); });
    if (Failure) std::rethrow_exception(Failure);
}

}  // namespace dbengine
