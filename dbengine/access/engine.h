// The engine instance, the one engine of a process with its settings, its
// engine manager and the registry of session components; and the engine
// component through which an application's forms reach it. The unit's
// start-up makes the global engine component and the default session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/threads.h"
#include "platform/system/bits.h"
#include "platform/system/classes.h"
#include "platform/system/filer.h"
#include "platform/system/strings.h"
#include "platform/system/sysutils.h"
#include "platform/system/variant.h"

namespace dbengine {

class TBVXEngine;
class TBVXLocalSessionManager;
class TBVXSession;

// The engine's version as the components show it.
constexpr const char* BVX_ENGINE_VERSION_TEXT = "2.05 Build 9";

// Client engine (the engine runs for this process's own sessions) or server
// engine (it serves clients over the network).
enum class TBVXEngineType : uint8_t { etClient = 0, etServer = 1 };

// What a server session event hands the application: the server session's
// identity as the ServerSessions system table shows it.
struct TBVXServerSession {
    int32_t ID = 0;
    std::string Name;
    std::string Description;
    platform::TDateTime Created = 0;
    platform::TDateTime LastConnected = 0;
    bool Connected = false;
    bool Encrypted = false;
    std::string IPAddress;
    std::string User;
    std::string Process;  // the client's computer name, ":" and process number
};

enum class TBVXServerSessionEventType : uint8_t {
    seOpen = 0,
    seConnect = 1,
    seLogin = 2,
    seLogout = 3,
    seDisconnect = 4,
    seClose = 5,
};

// The server session event; UserObject is the object the server session
// keeps for the application, stored back after the call.
using TBVXServerSessionEvent =
    std::function<void(TBVXEngine* Sender, TBVXServerSessionEventType EventType,
                       const TBVXServerSession& Session, platform::TObject*& UserObject)>;

// The registered session components, in creation order.
using TBVXSessions = std::vector<TBVXSession*>;

// An event of the instance with the engine component that assigned it, which
// is the Sender when it fires.
template <class Handler>
struct TBVXEngineEvent {
    Handler Event;
    TBVXEngine* Sender = nullptr;
};

// TBVXEngineInstance: the one engine of the process. Every setting has its
// default and changes only while the engine is stopped; starting copies the
// settings into the engine manager, stopping closes every session component
// first.
//
// Ownership: owns EngineManager, SessionsLock, AutoSessionNumbers and the two
// address lists; the session components in Sessions are not owned until
// FreeSessions frees those still registered. Made with the first engine
// component and freed with the last (TBVXEngine).
// Threading: Sessions and AutoSessionNumbers are guarded by SessionsLock (a
// re-entrant section, so a session that unregisters while FreeSessions frees
// it enters again); everything else belongs to the thread that uses the
// components.
// Failures: a changed setting while started raises the platform's database
// error "Cannot perform this operation when the engine has been started"; a
// failed start raises EBVXError and leaves the engine stopped.
class TBVXEngineInstance : public platform::TObject {
  public:
    TBVXEngineInstance();
    // Stops the engine and frees the session components still registered;
    // what that raises is dropped.
    ~TBVXEngineInstance() override;
    TBVXEngineInstance(const TBVXEngineInstance&) = delete;
    TBVXEngineInstance& operator=(const TBVXEngineInstance&) = delete;

    // ---- fields, in order ----
    bool StoreActive = true;
    std::unique_ptr<TBVXEngineManager> EngineManager;
    TBVXEngineType EngineType = TBVXEngineType::etClient;
    bool UseLocalSessionEngineSettings = false;
    std::string Signature;
    std::string EncryptionPassword;
    bool ConfigMemory = false;
    std::string ConfigPath;
    std::string ConfigName;
    std::string ConfigExtension;
    std::string LockExtension;
    std::string LogExtension;
    int32_t MaxLogFileSize = 0;
    TBVXLogCategories LogCategories;
    std::string CatalogName;
    std::string CatalogExtension;
    std::string BackupExtension;
    std::string UpdateExtension;
    TBVXSessions Sessions;
    std::unique_ptr<TBVXCriticalSection> SessionsLock;
    std::unique_ptr<platform::TBits> AutoSessionNumbers;
    bool LargeFileSupport = false;
    bool ExclusiveFileAccess = false;
    bool StandardNullBehavior = true;
    std::string TableExtension;
    std::string TableIndexExtension;
    std::string TableBlobExtension;
    std::string TablePublishExtension;
    std::string TempTablesPath;
    std::string ServerName;
    std::string ServerDescription;
    std::string ServerAddress;
    int32_t ServerPort = 0;
    int32_t ServerThreadCacheSize = 0;
    bool ServerEncryptedOnly = false;
    int32_t ServerSessionTimeout = 0;
    int32_t ServerDeadSessionInterval = 0;
    int32_t ServerDeadSessionExpiration = 0;
    int32_t ServerMaxDeadSessions = 0;
    std::unique_ptr<platform::TStringList> ServerAuthorizedAddresses;
    std::unique_ptr<platform::TStringList> ServerBlockedAddresses;
    bool ServerRunJobs = true;
    std::string ServerJobCategory;
    TBVXEngineEvent<platform::TNotifyEvent> BeforeStart;
    TBVXEngineEvent<platform::TNotifyEvent> BeforeStop;
    TBVXEngineEvent<platform::TNotifyEvent> AfterStart;
    TBVXEngineEvent<platform::TNotifyEvent> AfterStop;
    TBVXServerSession ServerSession;
    TBVXEngineEvent<TBVXServerSessionEvent> OnServerSessionEvent;

    // Every setting at its default; the events cleared. The blocked address
    // lines and the job category stay as they are.
    void SetDefaults();
    bool GetActive() const;
    // Starts or stops the engine; nothing when it is already in that state.
    // A start: BeforeStart, the settings into the engine manager's, the
    // engine manager started, AfterStart; a failure after BeforeStart fires
    // BeforeStop and AfterStop, stops the engine manager again and raises
    // EBVXError built from it. A stop: BeforeStop, CloseSessions, the engine
    // manager stopped (freeing the session managers still registered with
    // it), AfterStop.
    void SetActive(bool Value);
    void CheckNotStarted();
    // Nothing for the current type; else refused while started, and the
    // engine manager is replaced by one of the type (a server engine manager
    // reports its session events to DoServerSessionEvent), with its own
    // default settings until the next start.
    void SetEngineType(TBVXEngineType Value);
    // The server engine manager's session events: ServerSession filled from
    // Session, OnServerSessionEvent called with the session's user object,
    // which is kept back. Nothing without a handler.
    void DoServerSessionEvent(TBVXServerSessionEventType EventType,
                              TBVXLocalSessionManager& Session, platform::TObject*& UserObject);

    // ---- setters: an equal value does nothing; another is refused while
    // started, then stored (see each group) ----
    // Case-sensitive, trailing blanks ignored.
    void SetSignature(const std::string& Value);
    void SetEncryptionPassword(const std::string& Value);
    // Ignoring case, trailing blanks ignored.
    void SetConfigPath(const std::string& Value);
    void SetConfigName(const std::string& Value);
    void SetCatalogName(const std::string& Value);
    void SetTempTablesPath(const std::string& Value);
    void SetServerJobCategory(const std::string& Value);
    // Ignoring case, trailing blanks ignored; a value that does not begin
    // with "." is stored with "." in front.
    void SetConfigExtension(const std::string& Value);
    void SetLockExtension(const std::string& Value);
    void SetLogExtension(const std::string& Value);
    void SetCatalogExtension(const std::string& Value);
    void SetBackupExtension(const std::string& Value);
    void SetUpdateExtension(const std::string& Value);
    void SetTableExtension(const std::string& Value);
    void SetTableIndexExtension(const std::string& Value);
    void SetTableBlobExtension(const std::string& Value);
    void SetTablePublishExtension(const std::string& Value);
    // Exact comparison.
    void SetServerName(const std::string& Value);
    void SetServerDescription(const std::string& Value);
    void SetServerAddress(const std::string& Value);
    // Compared before the minimum is applied: 262,144 bytes, 1, 60, 30, 10
    // and 1 in this order.
    void SetMaxLogFileSize(int32_t Value);
    void SetServerThreadCacheSize(int32_t Value);
    void SetServerSessionTimeout(int32_t Value);
    void SetServerDeadSessionInterval(int32_t Value);
    void SetServerDeadSessionExpiration(int32_t Value);
    void SetServerMaxDeadSessions(int32_t Value);
    void SetUseLocalSessionEngineSettings(bool Value);
    void SetLargeFileSupport(bool Value);
    void SetExclusiveFileAccess(bool Value);
    void SetStandardNullBehavior(bool Value);
    void SetConfigMemory(bool Value);
    void SetLogCategories(const TBVXLogCategories& Value);
    void SetServerPort(int32_t Value);
    void SetServerEncryptedOnly(bool Value);
    void SetServerRunJobs(bool Value);
    // No comparison: refused whenever started, else the lines are copied.
    void SetServerAuthorizedAddresses(const platform::TStrings& Value);
    void SetServerBlockedAddresses(const platform::TStrings& Value);
    // Stored without any check.
    void SetStoreActive(bool Value) { StoreActive = Value; }

    // ---- the registry of session components (under SessionsLock) ----
    void RegisterSession(TBVXSession* Session);
    // Nothing when Session is not registered; the others keep their order.
    void UnregisterSession(TBVXSession* Session);
    // An empty name: the default session; else the first registered session
    // whose name equals Name ignoring case and trailing blanks, or nullptr.
    TBVXSession* FindSession(const std::string& Name);
    // As FindSession; an unknown name raises the platform's database error
    // "Session name '%s' is not valid".
    TBVXSession* GetSession(const std::string& Name);
    // Connected := false on each, from the last registered to the first.
    void CloseSessions();
    // Frees each, from the last registered to the first.
    void FreeSessions();
    // The lowest free number, now taken.
    int32_t NewAutoSessionNumber();
    // Gives N back; a negative N does nothing.
    void ReleaseAutoSessionNumber(int32_t N);

  private:
    void Fire(const TBVXEngineEvent<platform::TNotifyEvent>& Event);
    void Start();
    void Stop();
};

// TBVXEngine: an application's handle on the engine instance. Every
// property reads and writes the instance, so two engine components show the
// same values; the instance is made with the first engine component and
// freed with the last.
//
// Ownership: owned by its form (or, for the start-up component, freed by the
// unit's shut-down).
// Threading: the thread that uses the components.
// Failures: those of the instance's setters and of SetActive.
class TBVXEngine : public platform::TComponent {
  public:
    explicit TBVXEngine(platform::TComponent* AOwner);
    ~TBVXEngine() override;

    std::string ClassName() const override { return "TBVXEngine"; }
    static const platform::TComponentClass& ComponentClass();
    const platform::TPropList& PublishedProperties() const override;

    // The Active value read from a form resource.
    bool StreamedActive = false;

    // The instance every engine component shares; nullptr when no engine
    // component exists.
    static TBVXEngineInstance* Instance();
    // The live engine components.
    static int32_t EngineComponentCount();

    // ---- properties ----
    bool Active() const { return I().GetActive(); }
    // While a form resource is read the value is kept for Loaded and the
    // engine is stopped.
    void SetActive(bool Value);
    std::string EngineVersion() const { return BVX_ENGINE_VERSION_TEXT; }
    TBVXEngineType EngineType() const { return I().EngineType; }
    void SetEngineType(TBVXEngineType V) { I().SetEngineType(V); }
    bool UseLocalSessionEngineSettings() const { return I().UseLocalSessionEngineSettings; }
    void SetUseLocalSessionEngineSettings(bool V) { I().SetUseLocalSessionEngineSettings(V); }
    const std::string& Signature() const { return I().Signature; }
    void SetSignature(const std::string& V) { I().SetSignature(V); }
    const std::string& EncryptionPassword() const { return I().EncryptionPassword; }
    void SetEncryptionPassword(const std::string& V) { I().SetEncryptionPassword(V); }
    bool LargeFileSupport() const { return I().LargeFileSupport; }
    void SetLargeFileSupport(bool V) { I().SetLargeFileSupport(V); }
    bool ExclusiveFileAccess() const { return I().ExclusiveFileAccess; }
    void SetExclusiveFileAccess(bool V) { I().SetExclusiveFileAccess(V); }
    bool StandardNullBehavior() const { return I().StandardNullBehavior; }
    void SetStandardNullBehavior(bool V) { I().SetStandardNullBehavior(V); }
    bool ConfigMemory() const { return I().ConfigMemory; }
    void SetConfigMemory(bool V) { I().SetConfigMemory(V); }
    const std::string& ConfigPath() const { return I().ConfigPath; }
    void SetConfigPath(const std::string& V) { I().SetConfigPath(V); }
    const std::string& ConfigName() const { return I().ConfigName; }
    void SetConfigName(const std::string& V) { I().SetConfigName(V); }
    const std::string& ConfigExtension() const { return I().ConfigExtension; }
    void SetConfigExtension(const std::string& V) { I().SetConfigExtension(V); }
    const std::string& LockExtension() const { return I().LockExtension; }
    void SetLockExtension(const std::string& V) { I().SetLockExtension(V); }
    const std::string& LogExtension() const { return I().LogExtension; }
    void SetLogExtension(const std::string& V) { I().SetLogExtension(V); }
    int32_t MaxLogFileSize() const { return I().MaxLogFileSize; }
    void SetMaxLogFileSize(int32_t V) { I().SetMaxLogFileSize(V); }
    const TBVXLogCategories& LogCategories() const { return I().LogCategories; }
    void SetLogCategories(const TBVXLogCategories& V) { I().SetLogCategories(V); }
    const std::string& CatalogName() const { return I().CatalogName; }
    void SetCatalogName(const std::string& V) { I().SetCatalogName(V); }
    const std::string& CatalogExtension() const { return I().CatalogExtension; }
    void SetCatalogExtension(const std::string& V) { I().SetCatalogExtension(V); }
    const std::string& BackupExtension() const { return I().BackupExtension; }
    void SetBackupExtension(const std::string& V) { I().SetBackupExtension(V); }
    const std::string& UpdateExtension() const { return I().UpdateExtension; }
    void SetUpdateExtension(const std::string& V) { I().SetUpdateExtension(V); }
    const std::string& TableExtension() const { return I().TableExtension; }
    void SetTableExtension(const std::string& V) { I().SetTableExtension(V); }
    const std::string& TableIndexExtension() const { return I().TableIndexExtension; }
    void SetTableIndexExtension(const std::string& V) { I().SetTableIndexExtension(V); }
    const std::string& TableBlobExtension() const { return I().TableBlobExtension; }
    void SetTableBlobExtension(const std::string& V) { I().SetTableBlobExtension(V); }
    const std::string& TablePublishExtension() const { return I().TablePublishExtension; }
    void SetTablePublishExtension(const std::string& V) { I().SetTablePublishExtension(V); }
    const std::string& TempTablesPath() const { return I().TempTablesPath; }
    void SetTempTablesPath(const std::string& V) { I().SetTempTablesPath(V); }
    const std::string& ServerName() const { return I().ServerName; }
    void SetServerName(const std::string& V) { I().SetServerName(V); }
    const std::string& ServerDescription() const { return I().ServerDescription; }
    void SetServerDescription(const std::string& V) { I().SetServerDescription(V); }
    const std::string& ServerAddress() const { return I().ServerAddress; }
    void SetServerAddress(const std::string& V) { I().SetServerAddress(V); }
    int32_t ServerPort() const { return I().ServerPort; }
    void SetServerPort(int32_t V) { I().SetServerPort(V); }
    int32_t ServerThreadCacheSize() const { return I().ServerThreadCacheSize; }
    void SetServerThreadCacheSize(int32_t V) { I().SetServerThreadCacheSize(V); }
    bool ServerEncryptedOnly() const { return I().ServerEncryptedOnly; }
    void SetServerEncryptedOnly(bool V) { I().SetServerEncryptedOnly(V); }
    int32_t ServerSessionTimeout() const { return I().ServerSessionTimeout; }
    void SetServerSessionTimeout(int32_t V) { I().SetServerSessionTimeout(V); }
    int32_t ServerDeadSessionInterval() const { return I().ServerDeadSessionInterval; }
    void SetServerDeadSessionInterval(int32_t V) { I().SetServerDeadSessionInterval(V); }
    int32_t ServerDeadSessionExpiration() const { return I().ServerDeadSessionExpiration; }
    void SetServerDeadSessionExpiration(int32_t V) { I().SetServerDeadSessionExpiration(V); }
    int32_t ServerMaxDeadSessions() const { return I().ServerMaxDeadSessions; }
    void SetServerMaxDeadSessions(int32_t V) { I().SetServerMaxDeadSessions(V); }
    const platform::TStrings& ServerAuthorizedAddresses() const {
        return *I().ServerAuthorizedAddresses;
    }
    void SetServerAuthorizedAddresses(const platform::TStrings& V) {
        I().SetServerAuthorizedAddresses(V);
    }
    const platform::TStrings& ServerBlockedAddresses() const { return *I().ServerBlockedAddresses; }
    void SetServerBlockedAddresses(const platform::TStrings& V) {
        I().SetServerBlockedAddresses(V);
    }
    bool ServerRunJobs() const { return I().ServerRunJobs; }
    void SetServerRunJobs(bool V) { I().SetServerRunJobs(V); }
    const std::string& ServerJobCategory() const { return I().ServerJobCategory; }
    void SetServerJobCategory(const std::string& V) { I().SetServerJobCategory(V); }
    bool StoreActive() const { return I().StoreActive; }
    void SetStoreActive(bool V) { I().SetStoreActive(V); }
    // The events: assigning stores the handler with this component as its
    // Sender.
    const platform::TNotifyEvent& BeforeStart() const { return I().BeforeStart.Event; }
    void SetBeforeStart(platform::TNotifyEvent E) { I().BeforeStart = {std::move(E), this}; }
    const platform::TNotifyEvent& BeforeStop() const { return I().BeforeStop.Event; }
    void SetBeforeStop(platform::TNotifyEvent E) { I().BeforeStop = {std::move(E), this}; }
    const platform::TNotifyEvent& AfterStart() const { return I().AfterStart.Event; }
    void SetAfterStart(platform::TNotifyEvent E) { I().AfterStart = {std::move(E), this}; }
    const platform::TNotifyEvent& AfterStop() const { return I().AfterStop.Event; }
    void SetAfterStop(platform::TNotifyEvent E) { I().AfterStop = {std::move(E), this}; }
    const TBVXServerSessionEvent& OnServerSessionEvent() const {
        return I().OnServerSessionEvent.Event;
    }
    void SetOnServerSessionEvent(TBVXServerSessionEvent E) {
        I().OnServerSessionEvent = {std::move(E), this};
    }

    // The instance's engine manager (the session component makes its
    // session managers with it).
    TBVXEngineManager* EngineManager() const { return I().EngineManager.get(); }

    // ---- the session registry, forwarded to the instance ----
    void RegisterSession(TBVXSession* Session) { I().RegisterSession(Session); }
    void UnregisterSession(TBVXSession* Session) { I().UnregisterSession(Session); }
    TBVXSession* FindSession(const std::string& Name) { return I().FindSession(Name); }
    TBVXSession* GetSession(const std::string& Name) { return I().GetSession(Name); }
    int32_t NewAutoSessionNumber() { return I().NewAutoSessionNumber(); }
    void ReleaseAutoSessionNumber(int32_t N) { I().ReleaseAutoSessionNumber(N); }

  protected:
    // The streamed Active applied; a failure passes on, or in the designer
    // goes to the application's exception handler and StreamedActive stays.
    void Loaded() override;

  private:
    static TBVXEngineInstance& I();
};

// The unit's start-up: registers the component classes, makes the global
// engine component (no owner) and the default session component ("Default",
// "Auto-Created Default Session"). Once per process, before any component.
void StartupBVXComponents();
// The unit's shut-down: frees the start-up engine component; whichever
// engine component goes last frees the instance, which stops the engine and
// frees the session components still registered, the default one among them.
void ShutdownBVXComponents();
// The start-up engine component and the default session; nullptr outside
// start-up and shut-down.
TBVXEngine* Engine();
TBVXSession* Session();

}  // namespace dbengine
