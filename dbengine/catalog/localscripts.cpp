// PREPARE SCRIPT of a local database, and the release of its scripts when the
// database closes.
#include <exception>
#include <string>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/preparemanager.h"
#include "dbengine/exec/scriptmanager.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/stepguards.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

TBVXScriptManager* TBVXLocalDatabaseManager::PrepareScript(const std::string& Text) {
    return PrepareManager<TBVXLocalScriptManager>(
        *this, "PREPARE SCRIPT %s", Text, fcPrepareScript,
        [&](TBVXLocalScriptManager& Manager) { Manager.Prepare(Text); });
}

// One script's failure does not keep the others from being released: the first is held in Failure
// and thrown again after the loop.
void TBVXLocalDatabaseManager::ReleaseScripts() {
    std::exception_ptr Failure;
    int32_t Handle = 0;
    TBVXHandleObject* Object = nullptr;
    // FindNext moves Handle and Object on through its reference arguments, starting from 0. Handle
    // objects that are not local scripts are passed over.
    while (Scripts->FindNext(Handle, Object))
        if (auto* Script = dynamic_cast<TBVXLocalScriptManager*>(Object))
            KeepFirstFailure(Failure, [Script] { Script->Release(); });
    if (Failure) std::rethrow_exception(Failure);
}

}  // namespace dbengine
