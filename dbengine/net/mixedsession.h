// The mixed session: the class of every local session the session component
// makes, a local session with the Configuration system tables.
#pragma once

#include "dbengine/access/localsession.h"
#include "platform/system/classref.h"

namespace dbengine {

// TBVXMixedSessionManager: a local session whose "Configuration" database
// has its system tables. Its stores get the local session's store managers
// (a remote store's manager, which reaches the other server through a remote
// session, comes with the remote session).
//
// Ownership, threading and failures: as TBVXLocalSessionManager.
class TBVXMixedSessionManager : public TBVXLocalSessionManager {
  public:
    // Class descriptor: the virtual constructor Create(EngineManager, Lock)
    // through which the session component makes its local sessions; its
    // parent is the local session's descriptor.
    using ClassRef = TBVXLocalSessionManager::ClassRef;
    static const ClassRef& ClassType();

    // Create(EngineManager, Lock): registered with the engine manager, the
    // engine manager's settings copied, with system tables.
    TBVXMixedSessionManager(TBVXEngineManager* AEngineManager, bool Lock);
};

}  // namespace dbengine
