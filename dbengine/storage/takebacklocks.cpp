// The locks of a take-back of a commit journal.
#include "dbengine/storage/takebacklocks.h"

#include <algorithm>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/lockkinds.h"

namespace dbengine {

// Locks each catalog table whose stored name matches a list of file names, first putting aside the
// session's own reads of them. Take fills Held with what it obtained, and Release empties it from
// the back, as does destruction. ReadsGiven outlives a refused Take or a Release, so TakeReadBack
// has to be called separately.
TBVXTakeBackLocks::~TBVXTakeBackLocks() {
    Release();
}

bool TBVXTakeBackLocks::Take(const std::vector<std::string>& FileNames) {
    TBVXDatabaseLockManager* Locks = Database.LockManager.get();
    if (!Locks || !Database.Catalog || !Database.Catalog->DefaultSchema) return true;
    TBVXBaseTables& All = *Database.Catalog->DefaultSchema->BaseTables;
    std::vector<TBVXBaseTable*> Tables;
    for (const std::string& FileName : FileNames) {
        // Cuts at the last dot, so "a.b.dat" looks for "a.b"; a name without a dot is used whole.
        const std::string Base = FileName.substr(0, FileName.find_last_of('.'));
        for (int32_t I = 0; I < All.Count; ++I) {
            auto* Table = static_cast<TBVXBaseTable*>(All.Items[static_cast<size_t>(I)]);
            const std::string& Stored = Table->StoredName.empty() ? Table->Name : Table->StoredName;
            if (SameTextCI(Stored, Base) &&
                std::find(Tables.begin(), Tables.end(), Table) == Tables.end())
                Tables.push_back(Table);
        }
    }
    std::sort(Tables.begin(), Tables.end(), [](const TBVXBaseTable* A, const TBVXBaseTable* B) {
        return A->LockNumber < B->LockNumber;
    });
    for (TBVXBaseTable* Table : Tables) GiveUpRead(*Table);
    for (const uint8_t Kind : {LOCK_TRANSACTION, LOCK_WRITE}) {
        for (TBVXBaseTable* Table : Tables) {
            // A skipped lock does not enter Held, so Release leaves the one this session had
            // before in place.
            if (Table->HoldsLock(Kind) || Table->HoldsLock(LOCK_EXCLUSIVE)) continue;
            if (!Locks->LockObjectRange(*Table, Kind, 0)) {
                Release();
                return false;
            }
            Held.push_back({Table, Kind});
        }
    }
    return true;
}

void TBVXTakeBackLocks::Release() {
    TBVXDatabaseLockManager* Locks = Database.LockManager.get();
    for (auto Each = Held.rbegin(); Each != Held.rend(); ++Each)
        (void)Locks->UnlockObjectRange(*Each->Table, Each->Kind);  // the close frees it too
    Held.clear();
}

void TBVXTakeBackLocks::GiveUpRead(TBVXBaseTable& Table) {
    TBVXDatabaseLockManager* Locks = Database.LockManager.get();
    // The table's lock state still says read after the unlock, so ReadsGiven is what stops a
    // second unlock.
    if (!Locks || !Table.HoldsLock(LOCK_READ) ||
        std::find(ReadsGiven.begin(), ReadsGiven.end(), &Table) != ReadsGiven.end())
        return;
    if (Locks->UnlockObjectByte(Table, LOCK_READ)) ReadsGiven.push_back(&Table);
}

void TBVXTakeBackLocks::TakeReadBack() {
    TBVXDatabaseLockManager* Locks = Database.LockManager.get();
    std::vector<TBVXBaseTable*> Given;
    // The list is emptied before anything can raise, so a refused read is not tried again by a
    // later call.
    Given.swap(ReadsGiven);
    TBVXBaseTable* Refused = nullptr;
    for (TBVXBaseTable* Table : Given) {
        if (Locks->LockObjectByte(*Table, LOCK_READ, -1)) continue;
        Table->ClearLockState(LOCK_READ);
        if (!Refused) Refused = Table;
    }
    // Raised last, for the first refused table, so that the others have all been tried.
    if (Refused) Refused->RaiseCannotLock(LOCK_READ);
}

}  // namespace dbengine
