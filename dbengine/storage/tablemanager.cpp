// The table manager's metadata errors and the session settings it passes on
// to its files.
#include "dbengine/storage/tablemanager.h"

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/exceptions.h"

namespace dbengine {

TBVXTableManager::TBVXTableManager(TBVXBaseTable* ATable, TBVXFileManager* AFileManager)
    : Table(ATable), FileManager(AFileManager) {}

void TBVXTableManager::RaiseMetadataError(const std::string& Detail) {
    RaiseError(TBVXErrorMessage::MetadataError, {Table->GetTypeName(), Table->GetName(), Detail});
}

void TBVXTableManager::RaiseWriteIncompleteError() {
    const std::string Detail = "A write operation did not complete and a repair is required";
    RaiseMetadataError(Detail);
    // An override must raise; should one return, the base raises anyway.
    TBVXTableManager::RaiseMetadataError(Detail);
}

TBVXEngineManager* TBVXTableManager::GetEngineManager() {
    return GetSessionManager().EngineManager;
}

int32_t TBVXTableManager::GetRecordLockRetryCount() {
    return GetSessionManager().RecordLockRetryCount;
}

int32_t TBVXTableManager::GetRecordLockWaitTime() {
    return GetSessionManager().RecordLockWaitTime;
}

}  // namespace dbengine
