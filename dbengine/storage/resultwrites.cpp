// A query result's new rows while its query generates it.
#include "dbengine/storage/resultwrites.h"

#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

namespace {

// Whether a row write of Manager needs nothing beyond its row block: see
// TBVXPrivateResultWrites::InsertRow.
bool WritesOnlyItsRow(TBVXTableManager& Manager) {
    if (Manager.KeyChangesLost || !Manager.InTableTransaction() || !Manager.HeldExclusively())
        return false;
    TBVXBaseTable& Table = *Manager.Table;
    if (Table.Published) return false;
    if (!Manager.IndexKeysDeferred && !Manager.IndexNavigators.empty()) return false;
    const TBVXConstraints* Constraints = Table.Constraints.get();
    for (int32_t I = 0; Constraints && I < Constraints->Count; ++I)
        if (Constraints->GetItem(I)->ConstraintType == ctForeignKey) return false;
    return TBVXPrivateResultWrites::Holds(Manager);
}

}  // namespace

bool TBVXPrivateResultWrites::InsertRow(TBVXTableManager& Manager, TBVXRowValues& Values,
                                        bool KeepRowID, int32_t& RowNumber, int32_t& RowVersion) {
    if (!WritesOnlyItsRow(Manager)) return false;
    try {
        Manager.PrepareInsertedRow(Values, KeepRowID, RowVersion);
        int32_t Counter = 0;
        Manager.RowsetNavigator->InsertRow(RowVersion, Values, Counter, RowNumber);
        Values.SetModified(false);
    } catch (...) {
        // As a failed row write that kept no images: every header is read
        // again and the changed blocks dropped.
        Manager.ReloadHeaders();
        throw;
    }
    return true;
}

}  // namespace dbengine
