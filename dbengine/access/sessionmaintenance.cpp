// Placeholder until the operations are written: each fails loudly.
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"

namespace dbengine {

void TBVXLocalSessionManager::BackupDatabase(const std::string&, const std::string&,
                                             const std::string&, const std::vector<std::string>&,
                                             const std::string&, int32_t, bool, bool, bool) {
    throw std::logic_error("BACKUP DATABASE is not written yet");
}

void TBVXLocalSessionManager::RestoreDatabase(const std::string&, const std::string&,
                                              const std::string&, const std::vector<std::string>&,
                                              bool, bool, bool) {
    throw std::logic_error("RESTORE DATABASE is not written yet");
}

void TBVXLocalSessionManager::PublishDatabase(const std::string&, const std::vector<std::string>&,
                                              int32_t) {
    throw std::logic_error("PUBLISH DATABASE is not written yet");
}

void TBVXLocalSessionManager::UnpublishDatabase(const std::string&,
                                                const std::vector<std::string>&) {
    throw std::logic_error("UNPUBLISH DATABASE is not written yet");
}

void TBVXLocalSessionManager::SaveDatabaseUpdates(const std::string&, const std::string&,
                                                  const std::string&,
                                                  const std::vector<std::string>&,
                                                  const std::string&, int32_t, bool) {
    throw std::logic_error("SAVE UPDATES is not written yet");
}

void TBVXLocalSessionManager::LoadDatabaseUpdates(const std::string&, const std::string&,
                                                  const std::string&,
                                                  const std::vector<std::string>&, bool) {
    throw std::logic_error("LOAD UPDATES is not written yet");
}

}  // namespace dbengine
