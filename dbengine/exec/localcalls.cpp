// Routine calls, queries in expressions, CONTAINS and the cursor and statement functions of the
// local evaluator.
#include "dbengine/exec/localevaluator.h"

namespace dbengine {

void TBVXLocalExprEvaluator::RegisterCallHandlers() {}

}  // namespace dbengine
