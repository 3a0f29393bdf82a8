// The mixed session.
#include "dbengine/net/mixedsession.h"

namespace dbengine {

TBVXMixedSessionManager::TBVXMixedSessionManager(TBVXEngineManager* AEngineManager, bool Lock)
    : TBVXLocalSessionManager(AEngineManager, Lock, true) {}

}  // namespace dbengine
