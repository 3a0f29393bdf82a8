// Placeholder until the operations are written: each fails loudly.
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/localdatabase.h"

namespace dbengine {

void TBVXLocalDatabaseManager::MigrateDatabase(const std::string&,
                                               const std::vector<TBVXMigratorAssignment>&, bool) {
    throw std::logic_error("MIGRATE DATABASE is not written yet");
}

void TBVXLocalDatabaseManager::ExecuteSQL(const std::string&) {
    throw std::logic_error("MIGRATE DATABASE is not written yet");
}

}  // namespace dbengine
