// The session component: an application's session with the engine. It holds
// one session's settings, opens an engine session manager when it connects
// and closes it when it disconnects; datasets and database components name
// it by SessionName.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/sessionmanager.h"
#include "platform/system/classes.h"
#include "platform/system/filer.h"
#include "platform/system/variant.h"

namespace dbengine {

class TBVXDatabase;
class TBVXEngine;
class TBVXEngineInstance;

// Local session (the engine's files in this process) or remote session (a
// database server over the network).
enum class TBVXSessionType : uint8_t { stLocal = 0, stRemote = 1 };
// Record locking of the session's cursors (the session manager's lpPessimistic
// and lpOptimistic).
enum class TBVXRecordLockProtocol : uint8_t { lpPessimistic = 0, lpOptimistic = 1 };

// One message of a remote session as the trace event shows it.
struct TBVXRemoteTrace {
    platform::TDateTime DateTime = 0;
    int32_t Duration = 0;
    int32_t Compression = 0;
    int32_t RequestCode = 0;
    std::string RequestName;
    int32_t ReplyCode = 0;
    int32_t MessageSize = 0;
    std::string Detail;
};

// The events of the session component; Sender is always the component. The
// progress event keeps its own namespace beside the session manager's event
// of the same name.
using TBVXSessionLoginEvent = std::function<void(platform::TObject* Sender, std::string& UserName,
                                                 std::string& Password, bool& Continue)>;
namespace bvxcomps {
using TBVXProgressEvent =
    std::function<void(platform::TObject* Sender, int32_t PercentDone, bool& Continue)>;
}  // namespace bvxcomps
using TBVXStatusMessageEvent =
    std::function<void(platform::TObject* Sender, const std::string& StatusMessage)>;
using TBVXLogMessageEvent =
    std::function<void(platform::TObject* Sender, const std::string& LogMessage)>;
using TBVXRemoteTimeoutEvent = std::function<void(platform::TObject* Sender, bool& StayConnected)>;
using TBVXRemoteReconnectEvent =
    std::function<void(platform::TObject* Sender, bool& Continue, bool& StopAsking)>;
using TBVXRemoteProgressEvent =
    std::function<void(platform::TObject* Sender, int32_t NumBytes, int32_t PercentDone)>;
using TBVXRemoteTraceEvent = std::function<void(platform::TObject* Sender, TBVXRemoteTrace& Trace)>;

// TBVXDatabases: the database components bound to a session, in binding
// order; the capacity grows to the next multiple of 8. Not owned.
class TBVXDatabases {
  public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    int32_t Capacity() const { return FCapacity; }
    TBVXDatabase* Items(int32_t Index) const { return FItems[static_cast<size_t>(Index)]; }
    int32_t IndexOf(const TBVXDatabase* Database) const;
    // Appends; a component already listed stays where it is.
    void Add(TBVXDatabase* Database);
    // Removes it; the others keep their order.
    void Remove(TBVXDatabase* Database);

  private:
    std::vector<TBVXDatabase*> FItems;
    int32_t FCapacity = 0;
};

// TBVXSession: disconnected (no session manager) or connected (session
// manager open and logged in). Connecting starts the engine, opens a mixed
// session manager (a remote session manager with the remote settings and
// events for stRemote; the live remote settings reach it while connected)
// with the client identity "computer:pid", the session's
// name and description, and logs in with LoginUser and LoginPassword, asking
// OnLogin (or the installed login dialog) as the session manager's login
// asks. Settings change only while disconnected.
//
// Ownership: owns SessionManager while connected and the temporary database
// components OpenDatabase makes; lists the other database components bound
// to it without owning them (disconnecting closes them, freeing the session
// moves them to the default session); registered with the engine instance
// from creation to destruction. A component on a form is freed with
// the form; the default session by the engine instance.
// Threading: the thread of the application code that uses it; registration
// goes through the engine instance's lock.
// Failures: the platform's database error for a setting changed while
// connected ("Cannot perform this operation on an open session"), the name
// rules and the auto-session rules (texts at each operation); engine
// failures while connecting or disconnecting as EBVXError, an engine abort as
// the platform's silent abort. A failed connect leaves the session
// disconnected with its manager freed; the engine stays started.
class TBVXSession : public platform::TComponent {
  public:
    explicit TBVXSession(platform::TComponent* AOwner);
    // Disconnects (what that raises is dropped), gives back its auto-session
    // number and leaves the engine's registry.
    ~TBVXSession() override;

    std::string ClassName() const override { return "TBVXSession"; }
    static const platform::TComponentClass& ComponentClass();
    const platform::TPropList& PublishedProperties() const override;

    // ---- fields, in order ----
    std::unique_ptr<TBVXSessionManager> SessionManager;
    TBVXDatabases Databases;
    bool StreamedConnected = false;
    bool KeepConnections = true;
    bool KeepTablesOpen = false;
    bool AutoSessionName = false;
    bool UpdatingAutoSessionName = false;
    std::string SessionName;
    std::string SessionDescription;
    int32_t AutoSessionNumber = -1;
    int32_t ProgressTimeInterval = 1000;
    bool ForceBufferFlush = false;
    TBVXRecordLockProtocol RecordLockProtocol = TBVXRecordLockProtocol::lpPessimistic;
    int32_t RecordLockRetryCount = 15;
    int32_t RecordLockWaitTime = 100;
    bool RecordChangeDetection = false;
    std::string LoginUser;
    std::string LoginPassword;
    TBVXSessionLoginEvent OnLogin;
    TBVXSessionType SessionType = TBVXSessionType::stLocal;
    bool LocalLargeFileSupport = false;
    bool LocalStandardNullBehavior = true;
    std::string LocalSignature;
    std::string LocalEncryptionPassword;
    bool LocalConfigMemory = false;
    std::string LocalConfigPath;
    std::string LocalConfigName;
    std::string LocalConfigExtension;
    std::string LocalLockExtension;
    std::string LocalLogExtension;
    int32_t LocalMaxLogFileSize = 0;
    TBVXLogCategories LocalLogCategories;
    std::string LocalCatalogName;
    std::string LocalCatalogExtension;
    std::string LocalBackupExtension;
    std::string LocalUpdateExtension;
    std::string LocalTableExtension;
    std::string LocalTableIndexExtension;
    std::string LocalTableBlobExtension;
    std::string LocalTablePublishExtension;
    std::string LocalTempTablesPath;
    int32_t RemoteCompression = 0;
    std::string RemoteSignature;
    bool RemoteEncryption = false;
    std::string RemoteEncryptionPassword;
    std::string RemoteHost;
    std::string RemoteAddress = "127.0.0.1";
    int32_t RemotePort = 12010;
    std::string RemoteService;
    bool RemoteTrace = false;
    int32_t RemoteTimeout = 180;
    bool RemotePing = true;
    int32_t RemotePingInterval = 60;
    TBVXRemoteTrace Trace;
    TBVXRemoteTimeoutEvent OnRemoteTimeout;
    TBVXRemoteReconnectEvent OnRemoteReconnect;
    TBVXRemoteProgressEvent OnRemoteSendProgress;
    TBVXRemoteProgressEvent OnRemoteReceiveProgress;
    TBVXRemoteTraceEvent OnRemoteTrace;
    platform::TNotifyEvent BeforeConnect;
    platform::TNotifyEvent AfterConnect;
    platform::TNotifyEvent BeforeDisconnect;
    platform::TNotifyEvent AfterDisconnect;
    bvxcomps::TBVXProgressEvent OnProgress;
    TBVXStatusMessageEvent OnStatusMessage;
    TBVXLogMessageEvent OnLogMessage;

    // ---- virtual operations added, in slot order ----
    virtual void DoBeforeConnect();
    virtual void DoAfterConnect();
    virtual void DoBeforeDisconnect();
    virtual void DoAfterDisconnect();
    // StayConnected false without a handler.
    virtual void DoRemoteTimeout(bool& StayConnected);
    // Handled: whether OnRemoteReconnect is assigned (and then asked).
    virtual void DoRemoteReconnect(bool& Handled, bool& Continue, bool& StopAsking);
    virtual void DoRemoteSendProgress(int32_t NumBytes, int32_t PercentDone);
    virtual void DoRemoteReceiveProgress(int32_t NumBytes, int32_t PercentDone);
    virtual void DoProgress(int32_t PercentDone, bool& Continue);
    virtual void DoStatusMessage(const std::string& Message);
    virtual void DoLogMessage(const std::string& Message);

    // ---- properties ----
    std::string EngineVersion() const;
    bool Connected() const { return SessionManager != nullptr; }
    // While a form resource is read the value is kept for Loaded; else a
    // change opens or closes the session.
    void SetConnected(bool Value);
    void SetAutoSessionName(bool Value);
    void SetSessionName(const std::string& Value);
    void SetSessionDescription(const std::string& Value);
    void SetKeepConnections(bool Value) { KeepConnections = Value; }
    void SetKeepTablesOpen(bool Value);
    void SetForceBufferFlush(bool Value);
    void SetRecordLockProtocol(TBVXRecordLockProtocol Value);
    // A negative value becomes 0 before the comparison.
    void SetRecordLockRetryCount(int32_t Value);
    void SetRecordLockWaitTime(int32_t Value);
    void SetRecordChangeDetection(bool Value);
    void SetLoginUser(const std::string& Value);
    void SetLoginPassword(const std::string& Value);
    // A value below 100 becomes 100 before the comparison.
    void SetProgressTimeInterval(int32_t Value);
    void SetSessionType(TBVXSessionType Value);
    // The local settings: compared case-sensitively (signature and password)
    // or ignoring case (paths, names, extensions), trailing blanks ignored;
    // stored as given (no "." put in front of an extension).
    void SetLocalSignature(const std::string& Value);
    void SetLocalEncryptionPassword(const std::string& Value);
    void SetLocalLargeFileSupport(bool Value);
    void SetLocalStandardNullBehavior(bool Value);
    void SetLocalConfigMemory(bool Value);
    void SetLocalConfigPath(const std::string& Value);
    void SetLocalConfigName(const std::string& Value);
    void SetLocalConfigExtension(const std::string& Value);
    void SetLocalLockExtension(const std::string& Value);
    void SetLocalLogExtension(const std::string& Value);
    void SetLocalMaxLogFileSize(int32_t Value);
    void SetLocalLogCategories(const TBVXLogCategories& Value);
    void SetLocalCatalogName(const std::string& Value);
    void SetLocalCatalogExtension(const std::string& Value);
    void SetLocalBackupExtension(const std::string& Value);
    void SetLocalUpdateExtension(const std::string& Value);
    void SetLocalTableExtension(const std::string& Value);
    void SetLocalTableIndexExtension(const std::string& Value);
    void SetLocalTableBlobExtension(const std::string& Value);
    void SetLocalTablePublishExtension(const std::string& Value);
    void SetLocalTempTablesPath(const std::string& Value);
    // The remote settings. Compression is kept within 0..9, the timeout at
    // 60 or more and the ping interval at 30 or more; those and the trace
    // and ping flags are stored without the open-session check.
    void SetRemoteCompression(int32_t Value);
    void SetRemoteSignature(const std::string& Value);
    void SetRemoteEncryption(bool Value);
    void SetRemoteEncryptionPassword(const std::string& Value);
    void SetRemoteHost(const std::string& Value);
    void SetRemoteAddress(const std::string& Value);
    void SetRemotePort(int32_t Value);
    void SetRemoteService(const std::string& Value);
    void SetRemoteTrace(bool Value);
    void SetRemoteTimeout(int32_t Value);
    void SetRemotePing(bool Value);
    void SetRemotePingInterval(int32_t Value);

    // "Cannot perform this operation on an open session" while connected.
    void CheckInactive();
    // The session manager, connecting first when disconnected.
    TBVXSessionManager* GetSessionManager();

    // Connects, finds the component named DatabaseName or makes a temporary
    // one (owned by this session, Database and DatabaseName both the name,
    // KeepConnection from KeepConnections), opens it and counts one more
    // user. A failure frees the temporary component it made and passes on.
    TBVXDatabase* OpenDatabase(const std::string& DatabaseName);
    // One user less (never below 0); without users and without
    // KeepConnection a temporary component is freed and any other closed.
    void CloseDatabase(TBVXDatabase* Database);
    // The first bound component whose DatabaseName equals the name ignoring
    // case; nullptr when none.
    TBVXDatabase* FindDatabase(const std::string& DatabaseName);
    void AddDatabase(TBVXDatabase* Database);
    void RemoveDatabase(TBVXDatabase* Database);
    // Gives this SessionName to the owner's datasets and database components
    // whose name differs (ignoring case).
    void SetSessionNames();

    // Renaming the component renames an automatic session.
    void SetName(const std::string& NewName) override;

  protected:
    void Loaded() override;
    // An automatic session hands its name to the datasets and database
    // components inserted into its owner.
    void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;

  private:
    // No other session component of Owner may exist (Exclusive) or hold an
    // automatic name.
    void CheckOwnerSessions(platform::TComponent* AOwner, bool Exclusive);
    void UpdateAutoSessionName();
    void OpenSession();
    // The remote session manager of a session of type stRemote.
    void OpenRemoteSession(TBVXEngineInstance& E);
    void CloseSession();
    // The session manager's login call-back.
    void DoLoginPrompt(bool& Handled, std::string& UserName, std::string& Password, bool& Continue);
    // Local settings into the session manager's own copy of the engine
    // settings.
    void ApplyLocalSettings(TBVXEngineManagerSettings& Settings) const;
};

}  // namespace dbengine
