// Cached updates of a local session: a hidden in-memory session that keeps,
// for each caching cursor, a published copy of the cursor's rows in the
// "__Cursor__Cache" database. The copy's published-updates log is the list
// of edits the cursor later applies to its real table.
#pragma once

#include <memory>
#include <string>

#include "dbengine/access/localsession.h"
#include "platform/system/object.h"

namespace dbengine {

class TBVXCachedUpdatesSessionManager;

// TBVXCachedUpdatesManager: a session's cache of cursor edits.
//
// Lifecycle: created with its owner session's first start, started by the
// owner's StartSession, stopped by its StopSession (and by the destructor).
// Ownership: owns CacheSession; EngineManager and OwnerSession are not owned.
// Threading: used only from the owner session's thread.
// Failures: 1307 "Error caching updates for the cursor %s (%s)" for a cursor
// without a declared primary key; what the cache session raises passes on.
class TBVXCachedUpdatesManager : public platform::TObject {
  public:
    TBVXCachedUpdatesManager(TBVXEngineManager* AEngineManager, TBVXLocalSession* AOwnerSession);
    // Stop (what it raises is dropped), then CacheSession.
    ~TBVXCachedUpdatesManager() override;
    TBVXCachedUpdatesManager(const TBVXCachedUpdatesManager&) = delete;
    TBVXCachedUpdatesManager& operator=(const TBVXCachedUpdatesManager&) = delete;

    // ---- fields, in order ----
    TBVXEngineManager* EngineManager = nullptr;
    TBVXLocalSession* OwnerSession = nullptr;
    std::unique_ptr<TBVXCachedUpdatesSessionManager> CacheSession;
    bool Started = false;

    // ---- virtual operations, in slot order ----
    // 1307 naming Cursor with Message as its detail.
    [[noreturn]] virtual void RaiseCacheError(const TBVXCursor& Cursor, const std::string& Message);
    // Opens the cache session in memory, without log records, acting as
    // "System". Nothing when Started.
    virtual void Start();
    // Closes the cache session, which drops every cache table and deletes
    // its memory files. Nothing unless Started.
    virtual void Stop();

    // ---- what the owner session's cached-update operations do ----
    // A cursor over a new published cache table with Cursor's columns and
    // indexes, Cursor's cursor columns and active index. Everything made is undone on failure.
    std::unique_ptr<TBVXCursor> CreateCacheTable(TBVXCursor& Cursor);
    // Empties the cache table and copies Cursor's rows into it, unpublished
    // and with the rows' own identity, generated and default values, so that
    // neither counts as an edit.
    void LoadCacheTable(TBVXCursor& Cursor, TBVXCursor& CacheCursor);
    // The cache table's published updates, each block as an int32 length and
    // its bytes, after an int32 total when WithTotal.
    void SaveCachedUpdates(TBVXCursor& CacheCursor, TBVXMemoryStream& Stream, bool WithTotal);
    // The cache table's published-updates log emptied.
    void ClearCachedUpdates(TBVXCursor& CacheCursor);

    // CheckPrimaryKey: RaiseCacheError unless Cursor has a primary key other
    // than the hidden row-ID key.
    void CheckPrimaryKey(TBVXCursor& Cursor);
};

// TBVXCachedUpdatesSessionManager: the hidden session "CacheManager" of a
// cached-updates manager: no system tables, no cache of its own, its
// database "__Cursor__Cache" open while it is.
class TBVXCachedUpdatesSessionManager : public TBVXLocalSessionManager {
  public:
    TBVXCachedUpdatesSessionManager(TBVXEngineManager* AEngineManager,
                                    TBVXLocalSession* AOwnerSession);
    // Close, so that this class's StopSession runs (what it raises is
    // dropped).
    ~TBVXCachedUpdatesSessionManager() override;

    TBVXLocalSession* OwnerSession = nullptr;  // not owned
    // The open manager of "__Cursor__Cache"; owned through Databases.
    TBVXLocalDatabaseManager* CacheDatabase = nullptr;

    // nullptr: the cache session keeps no cache.
    std::unique_ptr<TBVXCachedUpdatesManager> CreateCachedUpdatesManager() override;
    // The local start, then "__Cursor__Cache" at the path made as the
    // "Configuration" path is, opened.
    void StartSession() override;
    // "__Cursor__Cache" closed and purged as "System" (every cache table
    // and its files), then the local stop, also when these fail.
    void StopSession() override;
};

}  // namespace dbengine
