// The handlers of CREATE, ALTER, DROP, RENAME, ENABLE and DISABLE of catalog
// objects and databases, GRANT and REVOKE, and the registration of every
// data-definition handler in the evaluator's tables.
#include <cstddef>
#include <string>

#include "dbengine/exec/definitionclauses.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {

void TBVXLocalExprEvaluator::RegisterDefinitionHandlers() {
    using OT = StatementObjectType;
    auto set = [this](TObjectTable Table, OT Type, TStatementHandler Handler) {
        ObjectHandlers[static_cast<size_t>(Table)]
                      [static_cast<size_t>(static_cast<int32_t>(Type) - FirstObjectType)] = Handler;
    };
    for (OT type : {OT::otUser, OT::otRole, OT::otJob, OT::otStore, OT::otModule, OT::otMigrator,
                    OT::otTextFilter, OT::otWordGenerator}) {
        set(otCreate, type, &TBVXLocalExprEvaluator::ExecuteDefineConfigObject);
        set(otAlter, type, &TBVXLocalExprEvaluator::ExecuteDefineConfigObject);
        set(otDrop, type, &TBVXLocalExprEvaluator::ExecuteDropConfigObject);
        set(otRename, type, &TBVXLocalExprEvaluator::ExecuteRenameConfigObject);
    }
}

}  // namespace dbengine
