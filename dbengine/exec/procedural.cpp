// Blocks, control flow, assignments and messages of the procedural language.
#include "dbengine/exec/localevaluator.h"

namespace dbengine {

void TBVXLocalExprEvaluator::RegisterBlockHandlers() {}

}  // namespace dbengine
