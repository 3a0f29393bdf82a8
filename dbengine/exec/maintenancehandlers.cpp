// The handlers of REPAIR, VERIFY, OPTIMIZE and EMPTY TABLE.
#include "dbengine/exec/localevaluator.h"

namespace dbengine {

void TBVXLocalExprEvaluator::RegisterMaintenanceHandlers() {}

}  // namespace dbengine
