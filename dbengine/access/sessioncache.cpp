// The session's side of cached updates as a caching cursor sees it. The
// local session keeps no cache of its own, so every operation is refused
// for the cursor with the operation's name.
#include "dbengine/access/localsession.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

[[noreturn]] void RaiseNoCache(const TBVXCursor& Cursor, const char* Operation) {
    RaiseError(TBVXErrorMessage::CacheUpdatesError,
               {Cursor.Name, FormatText("This session cannot %s", {Operation})});
}

}  // namespace

std::unique_ptr<TBVXCursor> TBVXLocalSessionManager::CreateCacheTable(TBVXCursor& Cursor) {
    RaiseNoCache(Cursor, "create a cache table");
}

void TBVXLocalSessionManager::LoadCacheTable(TBVXCursor& Cursor, TBVXCursor& /*CacheCursor*/) {
    RaiseNoCache(Cursor, "load a cache table");
}

void TBVXLocalSessionManager::SaveCachedUpdates(TBVXCursor& CacheCursor,
                                                TBVXMemoryStream& /*Stream*/, bool /*WithTotal*/) {
    RaiseNoCache(CacheCursor, "save cached updates");
}

void TBVXLocalSessionManager::ClearCachedUpdates(TBVXCursor& CacheCursor) {
    RaiseNoCache(CacheCursor, "clear cached updates");
}

}  // namespace dbengine
