// The mixed session: the class of every local session the session component
// makes, a local session with the Configuration system tables whose remote
// stores are reached through remote sessions to other servers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/localstore.h"
#include "platform/system/classref.h"

namespace dbengine {

class TBVXRemoteSessionManager;

// TBVXMixedSessionManager: a local session whose "Configuration" database
// has its system tables; a remote store gets a TBVXMixedStoreManager.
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

    // A store of type remote gets a mixed store manager, any other the local
    // session's.
    std::unique_ptr<TBVXLocalStoreManager> CreateStoreManager(TBVXStore* Store) override;
};

// TBVXMixedStoreManager: a remote store of a local session. Opening it
// connects a remote session to the store's server with the definition's
// settings, logs in and opens the named store there; every file operation is
// forwarded to that store.
//
// Ownership: owns RemoteSession; RemoteStore belongs to RemoteSession.
// Threading: the local session's thread.
// Failures: what the remote session raises (1100, 1101, the server's
// errors) reaches the caller after the remote session was closed; a file
// operation while the store is not open raises 402.
class TBVXMixedStoreManager : public TBVXLocalStoreManager {
  public:
    TBVXMixedStoreManager(TBVXStore* AStore, TBVXLocalSessionManager* ASession,
                          TBVXFileManager* AFileManager);
    // Closed (what that raises is dropped), then RemoteSession freed.
    ~TBVXMixedStoreManager() override;

    std::unique_ptr<TBVXRemoteSessionManager> RemoteSession;
    TBVXStoreManager* RemoteStore = nullptr;

    // The store's lock, then at the first open the remote session and the
    // remote store.
    void Open(uint8_t LockKind) override;
    // At the last close the remote store and the remote session close.
    void Close(bool Force) override;
    // The remote store's list, copied into FilesList.
    void ListFiles(const std::string& Pattern) override;
    int64_t BeginReadFile(const std::string& FileName) override;
    int32_t ReadFile(TBVXMemoryStream& Stream, int32_t Count) override;
    void CancelReadFile() override;
    void EndReadFile() override;
    void BeginWriteFile(const std::string& FileName) override;
    int32_t WriteFile(TBVXMemoryStream& Stream, int32_t Count) override;
    void CancelWriteFile() override;
    void EndWriteFile() override;
    void CopyFile(const std::string& FromName, const std::string& ToName) override;
    void RenameFile(const std::string& FromName, const std::string& ToName) override;
    void DeleteFile(const std::string& FileName) override;

    // Sets the remote session up from the definition and the local session,
    // opens it and logs in; a failure closes it and passes on.
    void ConnectRemoteSession();
    // Logout and Close of the remote session.
    void CloseRemoteSession();

  private:
    // RemoteStore, or 402 naming Operation when the store is not open.
    TBVXStoreManager& Remote(const char* Operation);
    TBVXLocalSessionManager* Local = nullptr;
};

}  // namespace dbengine
