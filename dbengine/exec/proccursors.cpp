// Cursor, statement, transaction and USE statements of the procedural language.
#include "dbengine/exec/localevaluator.h"

namespace dbengine {

void TBVXLocalExprEvaluator::RegisterCursorHandlers() {}

}  // namespace dbengine
