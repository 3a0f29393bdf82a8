// Placeholder until the operations are written: each fails loudly.
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/localdatabase.h"

namespace dbengine {

bool TBVXLocalDatabaseManager::BackupDatabase(const std::string&, const std::string&,
                                              const std::vector<std::string>&, const std::string&,
                                              int32_t, bool, bool, bool) {
    throw std::logic_error("BACKUP DATABASE is not written yet");
}

bool TBVXLocalDatabaseManager::RestoreDatabase(const std::string&, const std::string&,
                                               const std::vector<std::string>&, bool, bool, bool) {
    throw std::logic_error("RESTORE DATABASE is not written yet");
}

void TBVXLocalDatabaseManager::RaiseBackupError(const std::string&) {
    throw std::logic_error("BACKUP DATABASE is not written yet");
}

void TBVXLocalDatabaseManager::RaiseRestoreError(const std::string&) {
    throw std::logic_error("RESTORE DATABASE is not written yet");
}

}  // namespace dbengine
