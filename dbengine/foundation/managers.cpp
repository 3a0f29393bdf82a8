// The database manager's handle tables and the prepared managers' parameters.
#include "dbengine/foundation/managers.h"

namespace dbengine {

namespace {

// Capacities of a database manager's handle tables.
constexpr int32_t kDatabaseCursors = 4096;
constexpr int32_t kDatabaseStatements = 2048;
constexpr int32_t kDatabaseProcedures = 1024;
constexpr int32_t kDatabaseScripts = 2048;

}  // namespace

// The tables live from construction to destruction, so Close can use them without a null check,
// even on a manager that was never opened.
TBVXDatabaseManager::TBVXDatabaseManager()
    : Cursors(std::make_unique<TBVXHandleObjects>(kDatabaseCursors, false)),
      Statements(std::make_unique<TBVXHandleObjects>(kDatabaseStatements, false)),
      Procedures(std::make_unique<TBVXHandleObjects>(kDatabaseProcedures, false)),
      Scripts(std::make_unique<TBVXHandleObjects>(kDatabaseScripts, false)) {}

// Runs after a subclass's own destructor, so objects freed here can no longer count on that part
// of the manager.
TBVXDatabaseManager::~TBVXDatabaseManager() {
    Scripts.reset();
    Procedures.reset();
    Statements.reset();
    Cursors.reset();
}

void TBVXDatabaseManager::Open(uint8_t /*LockKind*/) {
    Active = true;
}

void TBVXDatabaseManager::Close(bool /*Force*/) {
    // Cleared before the frees, so Active already reads false while they run; the emptied tables
    // stay allocated.
    Active = false;
    Scripts->FreeAll();
    Procedures->FreeAll();
    Statements->FreeAll();
    Cursors->FreeAll();
}

void TBVXPreparedManager::AfterConstruction() {
    // A list set earlier is kept, along with its values.
    if (!Params) Params = CreateParams();
}

}  // namespace dbengine
