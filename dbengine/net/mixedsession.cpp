// The mixed session and its remote stores.
#include "dbengine/net/mixedsession.h"

#include "dbengine/access/serverhooks.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/net/remotesession.h"

namespace dbengine {

// Reaches stores on other servers from inside a local session, and builds the sessions the session
// component asks for. The mixed session picks a store manager by store type; the one for remote
// stores connects a remote session of its own at the first open, forwards file operations to the
// store opened there and disconnects at the last close. A file operation therefore needs an open
// first. The table of hooks at the end creates and configures sessions for callers that need not
// know the concrete classes.
TBVXMixedSessionManager::TBVXMixedSessionManager(TBVXEngineManager* AEngineManager, bool Lock)
    : TBVXLocalSessionManager(AEngineManager, Lock, true) {}

// The descriptor is built on the first call. Asking for the parent's inside the initializer makes
// sure that one exists first, whatever order the program's statics are set up in.
const TBVXMixedSessionManager::ClassRef& TBVXMixedSessionManager::ClassType() {
    static const ClassRef kClass(
        "TBVXMixedSessionManager", &TBVXLocalSessionManager::ClassType(),
        platform::MakeFactory<TBVXMixedSessionManager, TBVXEngineSessionManager, TBVXEngineManager*,
                              bool>());
    return kClass;
}

}  // namespace dbengine

namespace dbengine {

std::unique_ptr<TBVXLocalStoreManager> TBVXMixedSessionManager::CreateStoreManager(
    TBVXStore* Store) {
    if (Store && Store->StoreType == BVX_STORE_REMOTE)
        return std::make_unique<TBVXMixedStoreManager>(
            Store, this, EngineManager->GetFileManager(false, Settings->LargeFileSupport()));
    return TBVXLocalSessionManager::CreateStoreManager(Store);
}

// ---- TBVXMixedStoreManager ------------------------------------------------------

TBVXMixedStoreManager::TBVXMixedStoreManager(TBVXStore* AStore, TBVXLocalSessionManager* ASession,
                                             TBVXFileManager* AFileManager)
    : TBVXLocalStoreManager(AStore, ASession, AFileManager), Local(ASession) {
    RemoteSession = std::make_unique<TBVXRemoteSessionManager>(ASession->EngineManager, false);
}

TBVXMixedStoreManager::~TBVXMixedStoreManager() {
    try {
        // Forcing the close ignores OpenCount. It has to come before the reset below, because
        // RemoteStore belongs to the remote session.
        Close(true);
    } catch (...) {
        // A destructor passes nothing on.
    }
    RemoteSession.reset();
}

void TBVXMixedStoreManager::ConnectRemoteSession() {
    TBVXRemoteSessionManager& R = *RemoteSession;
    try {
        // Everything down to Open is set beforehand, so the connection and the login already run
        // under these settings. Locking, change detection and flushing come from the local
        // session; address, timeouts and credentials come from the store's definition.
        R.KeepTablesOpen = Local->KeepTablesOpen;
        R.RecordLockProtocol = Local->RecordLockProtocol;
        R.RecordLockRetryCount = Local->RecordLockRetryCount;
        R.RecordLockWaitTime = Local->RecordLockWaitTime;
        R.RecordChangeDetection = Local->RecordChangeDetection;
        R.ForceBufferFlush = Local->ForceBufferFlush;
        R.SetProgressTimeInterval(Local->GetProgressTimeInterval());
        R.SetRemoteCompression(Store->Compression);
        R.Settings->SetSignature(Store->Signature.empty() ? Local->Settings->Signature()
                                                          : Store->Signature);
        R.SetRemoteEncryption(Store->Encrypted);
        // Without encryption the local password still enciphers the login.
        R.Settings->SetEncryptionPassword(Store->Encrypted ? Store->EncryptionPassword
                                                           : Local->Settings->EncryptionPassword());
        R.RemoteHost = Store->Host;
        R.RemoteAddress = Store->Address;
        R.RemotePort = Store->Port;
        R.RemoteService = Store->Service;
        R.SetRemoteTimeout(Store->Timeout);
        R.SetRemotePing(Store->Ping);
        R.SetRemotePingInterval(Store->PingInterval);
        TBVXEnvironment& Env = *Local->EngineManager->Environment;
        R.Open(Env.GetComputerName() + ":" + std::to_string(Env.GetProcessID()), Local->SessionName,
               Local->SessionDescription);
        R.Login(Store->UserName, Store->Password);
    } catch (...) {
        // Cleans up here whichever step failed, which is why Open calls CloseRemoteSession itself
        // only when OpenStore fails.
        CloseRemoteSession();
        throw;
    }
}

void TBVXMixedStoreManager::CloseRemoteSession() {
    RemoteSession->Logout();
    RemoteSession->Close();
}

void TBVXMixedStoreManager::Open(uint8_t LockKind) {
    // The lock is asked for at each open, not just the first. Took remembers whether this call got
    // it, so a failed open gives back only a lock it took itself and leaves one held by an earlier
    // open alone.
    const bool Took = LockStore(LockKind);
    if (OpenCount == 0) {
        try {
            ConnectRemoteSession();
            try {
                RemoteStore = RemoteSession->OpenStore(Store->RemoteStore, LockKind, false);
            } catch (...) {
                CloseRemoteSession();
                throw;
            }
            // The qualified call goes to TBVXStoreManager and passes over the open of
            // TBVXLocalStoreManager, the direct base.
            TBVXStoreManager::Open(LockKind);
        } catch (...) {
            if (Took) {
                try {
                    UnlockStore(LockKind);
                } catch (...) {
                    // The open's own failure is the one reported.
                }
            }
            throw;
        }
    }
    ++OpenCount;
}

void TBVXMixedStoreManager::Close(bool Force) {
    if (Closing) return;
    // With OpenCount at 2 an unforced close leaves the connection alone; at 1 it is the last close
    // and disconnects. Testing Active as well as RemoteStore covers a session that is connected
    // without having a store open.
    if ((Force || OpenCount <= 1) && (RemoteStore || RemoteSession->Active)) {
        if (RemoteStore) RemoteSession->CloseStore(RemoteStore);
        // Cleared before the logout, so Remote raises from here on instead of handing out a store
        // that was closed.
        RemoteStore = nullptr;
        CloseRemoteSession();
    }
    TBVXLocalStoreManager::Close(Force);
}

TBVXStoreManager& TBVXMixedStoreManager::Remote(const char* Operation) {
    if (!RemoteStore) RaiseNotOpen(Operation);
    return *RemoteStore;
}

void TBVXMixedStoreManager::ListFiles(const std::string& Pattern) {
    // Remote is called before the list is cleared, so a store that is not open leaves the old list
    // as it was; a failure of the remote listing leaves it empty.
    TBVXStoreManager& R = Remote("LIST FILES");
    FilesList->Clear();
    R.ListFiles(Pattern);
    FilesList->Assign(*R.FilesList);
}

// No state of the transfer is kept here. Each step looks the store up again through Remote, so a
// transfer whose store is closed halfway raises at its next step.
int64_t TBVXMixedStoreManager::BeginReadFile(const std::string& FileName) {
    return Remote("READ FILE").BeginReadFile(FileName);
}

int32_t TBVXMixedStoreManager::ReadFile(TBVXMemoryStream& Stream, int32_t Count) {
    return Remote("READ FILE").ReadFile(Stream, Count);
}

void TBVXMixedStoreManager::CancelReadFile() {
    Remote("READ FILE").CancelReadFile();
}

void TBVXMixedStoreManager::EndReadFile() {
    Remote("READ FILE").EndReadFile();
}

void TBVXMixedStoreManager::BeginWriteFile(const std::string& FileName) {
    Remote("WRITE FILE").BeginWriteFile(FileName);
}

int32_t TBVXMixedStoreManager::WriteFile(TBVXMemoryStream& Stream, int32_t Count) {
    return Remote("WRITE FILE").WriteFile(Stream, Count);
}

void TBVXMixedStoreManager::CancelWriteFile() {
    Remote("WRITE FILE").CancelWriteFile();
}

void TBVXMixedStoreManager::EndWriteFile() {
    Remote("WRITE FILE").EndWriteFile();
}

void TBVXMixedStoreManager::CopyFile(const std::string& FromName, const std::string& ToName) {
    Remote("COPY FILE").CopyFile(FromName, ToName);
}

void TBVXMixedStoreManager::RenameFile(const std::string& FromName, const std::string& ToName) {
    Remote("RENAME FILE").RenameFile(FromName, ToName);
}

void TBVXMixedStoreManager::DeleteFile(const std::string& FileName) {
    Remote("DELETE FILE").DeleteFile(FileName);
}

// ---- the session component's hooks ----------------------------------------------

const TBVXSessionHooks& SessionHooks() {
    // Initialized by position: the four functions must stand in the order of the fields of
    // TBVXSessionHooks.
    static const TBVXSessionHooks Hooks{
        [](TBVXEngineManager* Engine) -> std::unique_ptr<TBVXLocalSessionManager> {
            // The cast down holds because the factory registered in ClassType makes a
            // TBVXMixedSessionManager; release passes ownership straight into the new pointer.
            return std::unique_ptr<TBVXLocalSessionManager>(static_cast<TBVXLocalSessionManager*>(
                TBVXMixedSessionManager::ClassType().Create(Engine, false).release()));
        },
        [](TBVXEngineManager* Engine) -> std::unique_ptr<TBVXSessionManager> {
            return std::make_unique<TBVXRemoteSessionManager>(Engine, false);
        },
        [](TBVXSessionManager& Session, const TBVXRemoteSessionSettings& Settings,
           TBVXRemoteSessionEvents Events) {
            // The reference form of dynamic_cast throws std::bad_cast for a session that is not
            // remote, unlike the next function, which ignores such a session.
            auto& M = dynamic_cast<TBVXRemoteSessionManager&>(Session);
            M.SetRemoteCompression(Settings.Compression);
            M.Settings->SetSignature(Settings.Signature);
            M.Settings->SetEncryptionPassword(Settings.EncryptionPassword);
            M.SetRemoteEncryption(Settings.Encryption);
            M.RemoteHost = Settings.Host;
            M.RemoteAddress = Settings.Address;
            M.RemotePort = Settings.Port;
            M.RemoteService = Settings.Service;
            M.RemoteTrace = Settings.Trace;
            M.SetRemoteTimeout(Settings.Timeout);
            M.SetRemotePing(Settings.Ping);
            M.SetRemotePingInterval(Settings.PingInterval);
            M.OnRemoteTimeout = std::move(Events.OnTimeout);
            M.OnRemoteSendProgress = std::move(Events.OnSendProgress);
            M.OnRemoteReceiveProgress = std::move(Events.OnReceiveProgress);
            // Without a trace handler the session's OnRemoteTrace stays as it was, while the other
            // handlers are overwritten even by empty ones. The wrapper copies each trace into a
            // record, so the handler does not see TBVXRemoteSessionTrace.
            if (Events.OnTrace)
                M.OnRemoteTrace =
                    [OnTrace = std::move(Events.OnTrace)](const TBVXRemoteSessionTrace& Trace) {
                        TBVXRemoteTraceRecord Record;
                        Record.Time = Trace.Time;
                        Record.Duration = Trace.Duration;
                        Record.Compression = Trace.Compression;
                        Record.RequestCode = Trace.RequestCode;
                        Record.RequestName = Trace.GetFunctionName();
                        Record.ReplyCode = Trace.ReplyCode;
                        Record.Size = Trace.Size;
                        Record.Text = Trace.Text;
                        OnTrace(Record);
                    };
            M.OnRemoteReconnect = std::move(Events.OnReconnect);
        },
        [](TBVXSessionManager& Session, TBVXRemoteSetting Setting, int32_t Value) {
            auto* M = dynamic_cast<TBVXRemoteSessionManager*>(&Session);
            if (!M) return;
            // On and off settings arrive as integers, any value but 0 meaning on. A setting
            // without a case here is ignored.
            switch (Setting) {
                case TBVXRemoteSetting::Compression:
                    M->SetRemoteCompression(Value);
                    break;
                case TBVXRemoteSetting::Trace:
                    M->RemoteTrace = Value != 0;
                    break;
                case TBVXRemoteSetting::Timeout:
                    M->SetRemoteTimeout(Value);
                    break;
                case TBVXRemoteSetting::Ping:
                    M->SetRemotePing(Value != 0);
                    break;
                case TBVXRemoteSetting::PingInterval:
                    M->SetRemotePingInterval(Value);
                    break;
            }
        }};
    return Hooks;
}

}  // namespace dbengine
