// The mixed session.
#include "dbengine/net/mixedsession.h"

namespace dbengine {

TBVXMixedSessionManager::TBVXMixedSessionManager(TBVXEngineManager* AEngineManager, bool Lock)
    : TBVXLocalSessionManager(AEngineManager, Lock, true) {}

const TBVXMixedSessionManager::ClassRef& TBVXMixedSessionManager::ClassType() {
    static const ClassRef kClass(
        "TBVXMixedSessionManager", &TBVXLocalSessionManager::ClassType(),
        platform::MakeFactory<TBVXMixedSessionManager, TBVXEngineSessionManager, TBVXEngineManager*,
                              bool>());
    return kClass;
}

}  // namespace dbengine
