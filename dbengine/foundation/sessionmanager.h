// The abstract session manager: one per session, local or remote, known to its
// engine manager and to a server by its handle.
#pragma once

#include <cstdint>
#include <string>

#include "dbengine/foundation/handles.h"

namespace dbengine {

// TBVXSessionManager: the session's identification and its own lock, which
// the thread working for the session holds. The local and the remote family
// fill the abstract operations in.
//
// Ownership: the engine manager's session registry owns registered sessions
// and frees those still registered when the engine stops.
// Threading: one thread at a time works on a session; LockSession and
// UnlockSession serialise those threads.
// Failures: LockSession raises when the lock cannot be had (error 506 in the
// engine's sessions).
//
// The virtual operations are declared in their slot order.
class TBVXSessionManager : public TBVXHandleObject {
  public:
    TBVXSessionManager() = default;
    TBVXSessionManager(const TBVXSessionManager&) = delete;
    TBVXSessionManager& operator=(const TBVXSessionManager&) = delete;

    // ---- fields ----
    std::string SessionName;
    // The client process: its computer name, ":" and its process number.
    std::string ClientID;

    // ---- virtual operations, in slot order ----
    // Takes the session's lock with Attempts tries, Wait milliseconds apart.
    virtual void LockSession(int32_t Attempts, int32_t Wait) = 0;
    // The same without raising; true when the lock was had.
    virtual bool TryLockSession(int32_t Attempts, int32_t Wait) = 0;
    virtual void UnlockSession() = 0;
    // Drops the session's current client connection so that the thread
    // holding the session lets go; nothing here (a server session does it).
    virtual void DisconnectClient() {}
};

}  // namespace dbengine
