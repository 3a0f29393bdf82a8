// The registration of every data-definition handler in the evaluator's
// tables.
#include <cstddef>

#include "dbengine/exec/localevaluator.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {

void TBVXLocalExprEvaluator::RegisterDefinitionHandlers() {
    using OT = StatementObjectType;
    auto set = [this](TObjectTable Table, OT Type, TStatementHandler Handler) {
        ObjectHandlers[static_cast<size_t>(Table)]
                      [static_cast<size_t>(static_cast<int32_t>(Type) - FirstObjectType)] = Handler;
    };
    using E = TBVXLocalExprEvaluator;
    for (OT type : {OT::otDatabase, OT::otUser, OT::otRole, OT::otJob, OT::otStore, OT::otModule,
                    OT::otMigrator, OT::otTextFilter, OT::otWordGenerator}) {
        set(otCreate, type, &E::ExecuteDefineConfigObject);
        set(otAlter, type, &E::ExecuteDefineConfigObject);
        set(otDrop, type, &E::ExecuteDropConfigObject);
        set(otRename, type, &E::ExecuteRenameConfigObject);
    }
    struct Entry {
        StatementCode Code;
        TStatementHandler Handler;
    };
    static constexpr Entry kEntries[] = {
        {StatementCode::scGrantRole, &E::ExecuteGrantRoles},
        {StatementCode::scRevokeRole, &E::ExecuteRevokeRoles},
    };
    for (const Entry& e : kEntries)
        SQLHandlers[static_cast<size_t>(CodeByte(e.Code) - FirstStatementCode)] = e.Handler;
}

}  // namespace dbengine
