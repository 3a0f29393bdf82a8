// The handlers of REPAIR, VERIFY, OPTIMIZE and EMPTY TABLE: each reads its
// clauses and calls the current database manager's operation, which checks,
// locks, works on the table's files and reports.
#include <cstddef>
#include <string>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/exec/definitionclauses.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/vocabulary.h"

namespace dbengine {
namespace {

// The table first, then the statement's clauses in their order.
constexpr int32_t kMaintainedTable = 0;
constexpr int32_t kStructureOnly = 1;      // REPAIR, VERIFY
constexpr int32_t kIgnoreConstraints = 1;  // EMPTY
constexpr int32_t kUsingIndex = 1;         // OPTIMIZE

const std::string& TableName(TBVXExprToken* Statement) {
    return ItemAt(Statement, kMaintainedTable)->Name;
}

bool Marked(TBVXExprToken* Statement, int32_t Item) {
    return ItemAt(Statement, Item) != nullptr;
}

}  // namespace

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteRepairTable(TBVXExprToken* Statement) {
    // STATISTICS is accepted and not passed on.
    StatementDatabase(*this).RepairTable(TableName(Statement), Marked(Statement, kStructureOnly));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteVerifyTable(TBVXExprToken* Statement) {
    StatementDatabase(*this).VerifyTable(TableName(Statement), Marked(Statement, kStructureOnly));
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteOptimizeTable(TBVXExprToken* Statement) {
    // Without USING the rows take the primary key's order (an empty name).
    TBVXExprToken* index = ItemAt(Statement, kUsingIndex);
    StatementDatabase(*this).OptimizeTable(TableName(Statement),
                                           index ? index->Name : std::string());
    return nullptr;
}

TBVXExprToken* TBVXLocalExprEvaluator::ExecuteEmptyTable(TBVXExprToken* Statement) {
    StatementDatabase(*this).EmptyTable(TableName(Statement),
                                        Marked(Statement, kIgnoreConstraints));
    return nullptr;
}

void TBVXLocalExprEvaluator::RegisterMaintenanceHandlers() {
    struct Entry {
        StatementCode Code;
        TStatementHandler Handler;
    };
    using E = TBVXLocalExprEvaluator;
    static constexpr Entry kEntries[] = {
        {StatementCode::scRepairTable, &E::ExecuteRepairTable},
        {StatementCode::scVerifyTable, &E::ExecuteVerifyTable},
        {StatementCode::scOptimizeTable, &E::ExecuteOptimizeTable},
        {StatementCode::scEmptyTable, &E::ExecuteEmptyTable},
    };
    for (const Entry& e : kEntries)
        SQLHandlers[static_cast<size_t>(CodeByte(e.Code) - FirstStatementCode)] = e.Handler;
}

}  // namespace dbengine
