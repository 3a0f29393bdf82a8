// The local session's settings copy and its construction.
#include "dbengine/access/localsession.h"

#include "dbengine/catalog/configobjects.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/compiledexpr.h"

namespace dbengine {

TBVXLocalSessionEngineManagerSettings::TBVXLocalSessionEngineManagerSettings(
    TBVXEngineManager* AEngineManager, TBVXLocalSessionManager* ASessionManager)
    : TBVXEngineManagerSettings(AEngineManager), SessionManager(ASessionManager) {}

void TBVXLocalSessionEngineManagerSettings::CheckNotActive(const std::string& Operation) {
    if (SessionManager && SessionManager->Active) RaiseEngineActive(Operation);
}

TBVXLocalSessionManager::TBVXLocalSessionManager(TBVXEngineManager* AEngineManager, bool Lock)
    : TBVXEngineSessionManager(AEngineManager, Lock) {
    Settings = std::make_unique<TBVXLocalSessionEngineManagerSettings>(AEngineManager, this);
    if (AEngineManager) Settings->Assign(AEngineManager->Settings.get());
    CompressionManager = std::make_unique<TBVXCompressionManager>();
}

TBVXLocalSessionManager::~TBVXLocalSessionManager() = default;

}  // namespace dbengine
