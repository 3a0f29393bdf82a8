// The handlers of CREATE, ALTER, DROP, RENAME, ENABLE and DISABLE.
#include "dbengine/exec/localevaluator.h"

namespace dbengine {

void TBVXLocalExprEvaluator::RegisterDefinitionHandlers() {}

}  // namespace dbengine
