// Reading the clause values of definition and maintenance statements: each
// clause is an expression evaluated when the statement runs, so that
// parameters and variables may supply it.
#pragma once

#include <cstdint>
#include <string>

#include "dbengine/exec/localevaluator.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/exprtree.h"
#include "platform/system/object.h"

namespace dbengine {

// TBVXClauseReader: evaluates one clause expression through the session's
// evaluator and answers its value in the form asked for. A NULL value reads
// as the empty text, 0 or false.
// Failures: what the evaluation or the conversion raises passes on.
class TBVXClauseReader {
  public:
    explicit TBVXClauseReader(TBVXLocalExprEvaluator& AEvaluator) : Evaluator(AEvaluator) {}

    std::string Text(TBVXExprToken* Clause) { return Read(Clause).GetAsString(); }
    int32_t Integer(TBVXExprToken* Clause) {
        TBVXValue& value = Read(Clause);
        return value.IsNull() ? 0 : value.GetAsInteger();
    }
    bool Boolean(TBVXExprToken* Clause) {
        TBVXValue& value = Read(Clause);
        return !value.IsNull() && value.GetAsBoolean();
    }
    // A decimal as its count of ten-thousandths (versions).
    int64_t Decimal(TBVXExprToken* Clause) {
        TBVXValue& value = Read(Clause);
        return value.IsNull() ? 0 : value.GetAsDecimal();
    }
    int32_t Date(TBVXExprToken* Clause) {
        TBVXValue& value = Read(Clause);
        return value.IsNull() ? 0 : value.GetAsDate();
    }
    int32_t Time(TBVXExprToken* Clause) {
        TBVXValue& value = Read(Clause);
        return value.IsNull() ? 0 : value.GetAsTime();
    }

  private:
    TBVXValue& Read(TBVXExprToken* Clause) {
        Evaluator.Evaluate(Clause);
        return *Clause->Value;
    }

    TBVXLocalExprEvaluator& Evaluator;
};

// The database a statement addresses: the installed context's current one.
// A plain exception (a programming fault) when there is none.
inline TBVXLocalDatabaseManager& StatementDatabase(TBVXLocalExprEvaluator& Evaluator) {
    TBVXLocalDatabaseManager* database = Evaluator.GetContext().CurrentDatabase;
    if (!database) throw platform::Exception("no current database for the statement");
    return *database;
}

}  // namespace dbengine
