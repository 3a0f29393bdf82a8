// How the database manager makes the statement, procedure and script
// managers it prepares: a failure frees the half-made manager and is logged.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/strutils.h"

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
// caller; 402 with the operation Verb Subject (as "PREPARE STATEMENT ...")
// on a closed database, its text made for that refusal only; a failure
// frees the half-made manager, is logged with FunctionCode and passes on.
template <class TManager, class Prepare>
TManager* PrepareManager(TBVXLocalDatabaseManager& Database, const char* Verb,
                         const std::string& Subject, int32_t FunctionCode, Prepare prepare) {
    std::unique_ptr<TManager> Manager;
    try {
        if (!Database.Active) Database.CheckOpen(FormatText(Verb, {Subject}));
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
