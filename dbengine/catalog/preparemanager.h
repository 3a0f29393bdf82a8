// How the database manager makes the statement, procedure and script
// managers it prepares: a failure frees the half-made manager and is logged.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/foundation/localsession.h"

namespace dbengine {

// Frees a manager whose preparing failed; what freeing raises is not the
// failure reported.
template <class TManager>
void FreeHalfMade(std::unique_ptr<TManager>& Manager) {
    try {
        Manager.reset();
    } catch (...) {
        Manager.release();
    }
}

// A new manager of TManager on Database, given Prepare's work, for the
// caller; 402 with Operation on a closed database; a failure frees the
// half-made manager, is logged with FunctionCode and passes on.
template <class TManager, class Prepare>
TManager* PrepareManager(TBVXLocalDatabaseManager& Database, const std::string& Operation,
                         int32_t FunctionCode, Prepare prepare) {
    std::unique_ptr<TManager> Manager;
    try {
        Database.CheckOpen(Operation);
        Manager = std::make_unique<TManager>(&Database);
        prepare(*Manager);
    } catch (const std::exception& Error) {
        FreeHalfMade(Manager);
        Database.SessionManager->LogError(Error, FunctionCode);
        throw;
    }
    return Manager.release();
}

}  // namespace dbengine
