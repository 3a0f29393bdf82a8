// Placeholder until the operations are written: each fails loudly.
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/localdatabase.h"

namespace dbengine {

bool TBVXLocalDatabaseManager::PublishDatabase(const std::vector<std::string>&, int32_t) {
    throw std::logic_error("PUBLISH DATABASE is not written yet");
}

bool TBVXLocalDatabaseManager::UnpublishDatabase(const std::vector<std::string>&) {
    throw std::logic_error("UNPUBLISH DATABASE is not written yet");
}

bool TBVXLocalDatabaseManager::SaveUpdates(const std::string&, const std::string&,
                                           const std::vector<std::string>&, const std::string&,
                                           int32_t, bool) {
    throw std::logic_error("SAVE UPDATES is not written yet");
}

bool TBVXLocalDatabaseManager::LoadUpdates(const std::string&, const std::string&,
                                           const std::vector<std::string>&, bool) {
    throw std::logic_error("LOAD UPDATES is not written yet");
}

void TBVXLocalDatabaseManager::RaisePublishError(const std::string&) {
    throw std::logic_error("PUBLISH DATABASE is not written yet");
}

void TBVXLocalDatabaseManager::RaiseUnpublishError(const std::string&) {
    throw std::logic_error("UNPUBLISH DATABASE is not written yet");
}

}  // namespace dbengine
