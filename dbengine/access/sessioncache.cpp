// The session's side of cached updates as a caching cursor sees it: each
// operation goes to the session's started cached-updates manager; a session
// without one (the cache session itself) refuses it for the cursor.
#include "dbengine/access/cachedupdates.h"
#include "dbengine/access/localsession.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

// The started manager of Session, else 1307 for Cursor naming Operation.
TBVXCachedUpdatesManager& StartedCache(TBVXLocalSessionManager& Session, const TBVXCursor& Cursor,
                                       const char* Operation) {
    TBVXCachedUpdatesManager* Manager = Session.CachedUpdatesManager.get();
    if (!Manager || !Manager->Started)
        RaiseError(TBVXErrorMessage::CacheUpdatesError,
                   {Cursor.Name, FormatText("This session cannot %s", {Operation})});
    return *Manager;
}

}  // namespace

std::unique_ptr<TBVXCachedUpdatesManager> TBVXLocalSessionManager::CreateCachedUpdatesManager() {
    return std::make_unique<TBVXCachedUpdatesManager>(EngineManager, this);
}

std::unique_ptr<TBVXCursor> TBVXLocalSessionManager::CreateCacheTable(TBVXCursor& Cursor) {
    return StartedCache(*this, Cursor, "create a cache table").CreateCacheTable(Cursor);
}

void TBVXLocalSessionManager::LoadCacheTable(TBVXCursor& Cursor, TBVXCursor& CacheCursor) {
    StartedCache(*this, Cursor, "load a cache table").LoadCacheTable(Cursor, CacheCursor);
}

void TBVXLocalSessionManager::SaveCachedUpdates(TBVXCursor& CacheCursor, TBVXMemoryStream& Stream,
                                                bool WithTotal) {
    StartedCache(*this, CacheCursor, "save cached updates")
        .SaveCachedUpdates(CacheCursor, Stream, WithTotal);
}

void TBVXLocalSessionManager::ClearCachedUpdates(TBVXCursor& CacheCursor) {
    StartedCache(*this, CacheCursor, "clear cached updates").ClearCachedUpdates(CacheCursor);
}

}  // namespace dbengine
