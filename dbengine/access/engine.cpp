// The engine instance: settings with their defaults and setter rules, start
// and stop, the registry of session components and the auto-session
// numbers; the engine component over it; the unit's start-up and shut-down.
#include "dbengine/access/engine.h"

#include <utility>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/componentprops.h"
#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/localsession.h"
#include "dbengine/access/querycomponent.h"
#include "dbengine/access/serverhooks.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/access/tablecomponent.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/environment.h"
#include "platform/data/dberrors.h"

namespace dbengine {

using platform::TPropInfo;
using platform::TPropKind;
using platform::TPropList;
using platform::TPropValue;

namespace {

constexpr const char* kEngineStarted =
    "Cannot perform this operation when the engine has been started";

// The instance every engine component shares, the live engine components,
// and the globals of the unit's start-up.
struct TComponentGlobals {
    // Created by the first engine component and deleted with the last one.
    TBVXEngineInstance* Instance = nullptr;
    // Counts the live engine components, including the one made at start-up.
    int32_t EngineComponentCount = 0;
    // The component StartupBVXComponents makes; cleared when that component is destroyed.
    TBVXEngine* Engine = nullptr;
    // The default session, which FindSession answers for an empty name.
    TBVXSession* Session = nullptr;
};

// A local static exists from its first use, whatever the order in which other units initialise. It
// holds plain pointers, so nothing is destroyed behind the program's back at exit;
// ShutdownBVXComponents does that work.
TComponentGlobals& Globals() {
    static TComponentGlobals kGlobals;
    return kGlobals;
}

// Ignores trailing blanks but not case: "abc " equals "abc", "ABC" does not. A setter using it
// therefore keeps the old value when only trailing blanks differ.
bool SameTrimmed(const std::string& A, const std::string& B) {
    return platform::TrimRight(A) == platform::TrimRight(B);
}

// Like SameTrimmed, but case is ignored as well.
bool SameTrimmedText(const std::string& A, const std::string& B) {
    return platform::SameText(platform::TrimRight(A), platform::TrimRight(B));
}

// Gives an extension its leading dot: "Cfg" becomes ".Cfg", ".Cfg" stays as it is, and an empty
// value becomes a single dot.
std::string WithDot(const std::string& Value) {
    return !Value.empty() && Value[0] == '.' ? Value : "." + Value;
}

// The log categories as the set of the categories 0, 1, 2 that are set.
TBVXLogCategories AllLogCategories() {
    TBVXLogCategories Set;
    IncludeInSet(Set, TBVXLogCategory::lcInformation);
    IncludeInSet(Set, TBVXLogCategory::lcWarning);
    IncludeInSet(Set, TBVXLogCategory::lcError);
    return Set;
}

}  // namespace

// ---- the instance ----

TBVXEngineInstance::TBVXEngineInstance()
    : EngineManager(TBVXEngineManager::ClassType().Create()),
      SessionsLock(std::make_unique<TBVXCriticalSection>(TBVXLockRank::lrComponentSessions,
                                                         "the component sessions")),
      AutoSessionNumbers(std::make_unique<platform::TBits>()),
      ServerAuthorizedAddresses(std::make_unique<platform::TStringList>()),
      ServerBlockedAddresses(std::make_unique<platform::TStringList>()) {
    // The defaults go through the public setters, which ask the engine manager whether it is
    // active and fill the address lists, so the manager and both lists must exist before this
    // call.
    SetDefaults();
}

TBVXEngineInstance::~TBVXEngineInstance() {
    try {
        // Stopping comes first, since it closes the sessions while the engine manager still runs.
        // The sessions are freed in a block of their own, so they go even if the stop fails.
        SetActive(false);
    } catch (...) {
        // The engine goes all the same; a destructor passes nothing on.
    }
    try {
        FreeSessions();
    } catch (...) {
        // As above.
    }
}

void TBVXEngineInstance::SetDefaults() {
    // A started engine refuses the reset through the first changed setting;
    // StoreActive takes no check and so comes after them.
    const TBVXEngineManagerSettings Built(nullptr);
    // Comes first because a change of type replaces the engine manager; the later setters then ask
    // the new one whether it is started.
    SetEngineType(TBVXEngineType::etClient);
    SetUseLocalSessionEngineSettings(false);
    // The signature and the password come from a newly built settings object, so the engine's own
    // defaults need no second copy here.
    SetSignature(Built.Signature());
    SetEncryptionPassword(Built.EncryptionPassword());
    SetLargeFileSupport(false);
    SetExclusiveFileAccess(false);
    SetConfigMemory(false);
    SetStandardNullBehavior(true);
    SetConfigPath("");
    SetConfigName("BVXConfig");
    SetConfigExtension(".BVXCfg");
    SetLockExtension(".BVXLck");
    SetLogExtension(".BVXLog");
    SetMaxLogFileSize(1048576);
    SetLogCategories(AllLogCategories());
    SetCatalogName("BVXDatabase");
    SetCatalogExtension(".BVXCat");
    SetBackupExtension(".BVXBkp");
    SetUpdateExtension(".BVXUpd");
    SetTableExtension(".BVXTbl");
    SetTableIndexExtension(".BVXIdx");
    SetTableBlobExtension(".BVXBlb");
    SetTablePublishExtension(".BVXPbl");
    // Asked of the environment at each reset, so the default is the temporary path in force at
    // that time.
    SetTempTablesPath(TBVXEnvironment::GetTempPath());
    SetServerName("BVXSrvr");
    SetServerDescription("Brevantix Server");
    SetServerAddress("");
    SetServerPort(12010);
    SetServerThreadCacheSize(10);
    SetServerEncryptedOnly(false);
    SetServerSessionTimeout(180);
    SetServerDeadSessionInterval(30);
    SetServerDeadSessionExpiration(300);
    SetServerMaxDeadSessions(64);
    platform::TStringList Authorized;
    Authorized.Add("*");
    // This setter checks without comparing, so on a started engine the reset is refused here at
    // the latest, even if the settings before it already had their defaults.
    SetServerAuthorizedAddresses(Authorized);
    SetServerRunJobs(true);
    SetStoreActive(true);
    // Reached only when nothing above refused, so a refused reset leaves the event handlers and
    // their senders assigned.
    BeforeStart = {};
    BeforeStop = {};
    AfterStart = {};
    AfterStop = {};
    OnServerSessionEvent = {};
}

// The manager holds the state and no copy is kept here, so the answer cannot drift from what the
// manager did. A manager must exist whenever this is called.
bool TBVXEngineInstance::GetActive() const {
    return EngineManager->Active;
}

void TBVXEngineInstance::SetActive(bool Value) {
    // Asking for the present state does nothing and fires no events.
    if (Value == GetActive()) return;
    if (Value)
        Start();
    else
        Stop();
}

// An event without a handler is skipped. A handler is called even when its Sender is null, which
// is the case after the component that assigned it has been destroyed.
void TBVXEngineInstance::Fire(const TBVXEngineEvent<platform::TNotifyEvent>& Event) {
    if (Event.Event) Event.Event(Event.Sender);
}

// Copies the settings into the manager, starts it and fires the events around it. The settings are
// handed over here and not in the setters, so a manager replaced by SetEngineType still receives
// them all at the next start.
void TBVXEngineInstance::Start() {
    // Outside the try block: a handler that raises here prevents the start, and neither stop event
    // is fired.
    Fire(BeforeStart);
    try {
        TBVXEngineManagerSettings& S = *EngineManager->Settings;
        S.SetSignature(Signature);
        S.SetEncryptionPassword(EncryptionPassword);
        S.SetLargeFileSupport(LargeFileSupport);
        S.SetExclusiveFileAccess(ExclusiveFileAccess);
        S.SetStandardNullBehavior(StandardNullBehavior);
        S.SetConfigMemory(ConfigMemory);
        S.SetConfigPath(ConfigPath);
        S.SetConfigName(ConfigName);
        S.SetConfigExtension(ConfigExtension);
        S.SetLockExtension(LockExtension);
        S.SetLogExtension(LogExtension);
        S.SetMaxLogFileSize(MaxLogFileSize);
        S.SetLogCategories(LogCategories);
        S.SetCatalogName(CatalogName);
        S.SetCatalogExtension(CatalogExtension);
        S.SetBackupExtension(BackupExtension);
        S.SetUpdateExtension(UpdateExtension);
        S.SetTableExtension(TableExtension);
        S.SetTableIndexExtension(TableIndexExtension);
        S.SetTableBlobExtension(TableBlobExtension);
        S.SetTablePublishExtension(TablePublishExtension);
        S.SetTempTablesPath(TempTablesPath);
        // The server settings go through the hooks only for the server type, and before the
        // manager starts, so that it starts with them. A client engine keeps its values here
        // unused.
        if (EngineType == TBVXEngineType::etServer) {
            TBVXServerEngineSettings Server;
            Server.ServerName = ServerName;
            Server.ServerDescription = ServerDescription;
            Server.ServerSessionTimeout = ServerSessionTimeout;
            Server.ServerDeadSessionInterval = ServerDeadSessionInterval;
            Server.ServerDeadSessionExpiration = ServerDeadSessionExpiration;
            Server.ServerMaxDeadSessions = ServerMaxDeadSessions;
            // The lists are copied entry by entry, so later changes to the instance's lists do not
            // reach the settings handed over.
            for (int32_t i = 0; i < ServerAuthorizedAddresses->Count(); ++i)
                Server.ServerAuthorizedAddresses.push_back(ServerAuthorizedAddresses->Get(i));
            for (int32_t i = 0; i < ServerBlockedAddresses->Count(); ++i)
                Server.ServerBlockedAddresses.push_back(ServerBlockedAddresses->Get(i));
            Server.ServerRunJobs = ServerRunJobs;
            Server.ServerJobCategory = ServerJobCategory;
            Server.ServerAddress = ServerAddress;
            Server.ServerPort = ServerPort;
            Server.ServerThreadCacheSize = ServerThreadCacheSize;
            Server.ServerEncryptedOnly = ServerEncryptedOnly;
            ServerEngineHooks().Apply(*EngineManager, Server);
        }
        EngineManager->Start();
        // Inside the try block, so a handler that raises undoes the start: the manager is stopped
        // again and the error passes on.
        Fire(AfterStart);
    } catch (const std::exception& E) {
        // The error is copied into the engine's own exception type, and the copy is what the
        // caller gets after the clean-up.
        const EBVXError Error(E);
        // A failing AfterStart comes after the engine manager started.
        try {
            EngineManager->Stop();
        } catch (...) {
            // The start's failure is the one reported.
        }
        // BeforeStart has already run, so the stop events fire too, letting handlers release what
        // they took. This path does not close the sessions as Stop does.
        Fire(BeforeStop);
        Fire(AfterStop);
        throw Error;
    }
}

// The sessions close while the manager still runs, because they work through it. A failure on the
// way leaves the later steps undone, so AfterStop fires only after a completed stop.
void TBVXEngineInstance::Stop() {
    Fire(BeforeStop);
    CloseSessions();
    EngineManager->Stop();
    Fire(AfterStop);
}

// The guard shared by the setters. It raises when the engine is active and has no effect
// otherwise.
void TBVXEngineInstance::CheckNotStarted() {
    if (GetActive()) platform::DatabaseError(kEngineStarted);
}

// The type decides which class of manager is made, so a change builds a new one. Setting the
// present type returns before the check and is allowed on a started engine.
void TBVXEngineInstance::SetEngineType(TBVXEngineType Value) {
    if (Value == EngineType) return;
    CheckNotStarted();
    // The old manager is destroyed before its successor is built, so the two never exist side by
    // side.
    EngineManager.reset();
    EngineType = Value;
    if (Value == TBVXEngineType::etServer) {
        // The server manager gets a callback that captures this instance. The instance owns the
        // manager, and that keeps the captured pointer valid while the manager lives.
        EngineManager = ServerEngineHooks().Create([this](TBVXServerSessionEventType Kind,
                                                          TBVXLocalSessionManager& Session,
                                                          platform::TObject*& UserObject) {
            DoServerSessionEvent(Kind, Session, UserObject);
        });
    } else {
        EngineManager = TBVXEngineManager::ClassType().Create();
    }
}

void TBVXEngineInstance::DoServerSessionEvent(TBVXServerSessionEventType EventType,
                                              TBVXLocalSessionManager& Session,
                                              platform::TObject*& UserObject) {
    // Leaves before any session data is collected when nobody listens.
    if (!OnServerSessionEvent.Event) return;
    TBVXServerSessionInfo Info;
    Session.GetServerSessionInfo(Info);
    // The record belongs to the instance; a server calls from several
    // threads, so each call fills and hands over its own copy.
    TBVXServerSession Record;
    Record.ID = Info.ID;
    Record.Name = Info.Name;
    Record.Description = Info.Description;
    // A zero timestamp is passed on as a zero date and not converted, so a handler can recognise a
    // time that was never set; LastConnected follows the same rule.
    Record.Created = Info.Created != 0 ? TimestampValueToDateTime(Info.Created) : 0;
    Record.LastConnected =
        Info.LastConnected != 0 ? TimestampValueToDateTime(Info.LastConnected) : 0;
    Record.Connected = Info.Connected;
    Record.Encrypted = Info.Encrypted;
    Record.IPAddress = Info.IPAddress;
    Record.User = Info.User;
    Record.Process = Info.Process;
    // UserObject is passed by reference, so an object the handler puts there reaches the server's
    // caller.
    OnServerSessionEvent.Event(OnServerSessionEvent.Sender, EventType, Record, UserObject);
}

namespace {

// The setter rules: compare first, then the started check, then the store.
template <class T, class Same, class Adjust>
void Change(TBVXEngineInstance& Instance, T& Field, const T& Value, Same same, Adjust adjust) {
    // The comparison comes before the check, so assigning the present value to a started engine is
    // harmless; only a real change raises. It uses the value as given, before adjust has changed
    // it.
    if (same(Field, Value)) return;
    Instance.CheckNotStarted();
    Field = adjust(Value);
}

template <class T>
void ChangeValue(TBVXEngineInstance& Instance, T& Field, const T& Value) {
    // Plain equality with no adjustment, for flags, sets, plain numbers and the texts where case
    // and trailing blanks count.
    Change(
        Instance, Field, Value, [](const T& A, const T& B) { return A == B; },
        [](const T& V) { return V; });
}

// Values below Minimum are raised to it rather than refused. With a minimum of 60, a value of 5 is
// stored as 60. As the comparison sees the 5, repeating that call on a started engine raises
// although the stored 60 would not change.
void ChangeNumber(TBVXEngineInstance& Instance, int32_t& Field, int32_t Value, int32_t Minimum) {
    Change(
        Instance, Field, Value, [](int32_t A, int32_t B) { return A == B; },
        [Minimum](int32_t V) { return V < Minimum ? Minimum : V; });
}

// For texts in which case matters. The value is stored with its trailing blanks if anything else
// in it differs.
void ChangeCased(TBVXEngineInstance& Instance, std::string& Field, const std::string& Value) {
    Change(Instance, Field, Value, SameTrimmed, [](const std::string& V) { return V; });
}

// For names and paths: a new spelling that differs only in case or trailing blanks is ignored, and
// the old one stays.
void ChangeName(TBVXEngineInstance& Instance, std::string& Field, const std::string& Value) {
    Change(Instance, Field, Value, SameTrimmedText, [](const std::string& V) { return V; });
}

// The dot is added only when storing. Over ".BVXCfg", the value ".bvxcfg" counts as the same and
// is ignored, while "bvxcfg" counts as different and is stored as ".bvxcfg".
void ChangeExtension(TBVXEngineInstance& Instance, std::string& Field, const std::string& Value) {
    Change(Instance, Field, Value, SameTrimmedText, WithDot);
}

}  // namespace

// Compared with case, as is the encryption password below, because a change of case gives a
// different value.
void TBVXEngineInstance::SetSignature(const std::string& Value) {
    ChangeCased(*this, Signature, Value);
}
void TBVXEngineInstance::SetEncryptionPassword(const std::string& Value) {
    ChangeCased(*this, EncryptionPassword, Value);
}
// Compared without case, like the other names and paths that follow.
void TBVXEngineInstance::SetConfigPath(const std::string& Value) {
    ChangeName(*this, ConfigPath, Value);
}
void TBVXEngineInstance::SetConfigName(const std::string& Value) {
    ChangeName(*this, ConfigName, Value);
}
void TBVXEngineInstance::SetCatalogName(const std::string& Value) {
    ChangeName(*this, CatalogName, Value);
}
void TBVXEngineInstance::SetTempTablesPath(const std::string& Value) {
    ChangeName(*this, TempTablesPath, Value);
}
void TBVXEngineInstance::SetServerJobCategory(const std::string& Value) {
    ChangeName(*this, ServerJobCategory, Value);
}
// The extension setters share one rule: a missing leading dot is added.
void TBVXEngineInstance::SetConfigExtension(const std::string& Value) {
    ChangeExtension(*this, ConfigExtension, Value);
}
void TBVXEngineInstance::SetLockExtension(const std::string& Value) {
    ChangeExtension(*this, LockExtension, Value);
}
void TBVXEngineInstance::SetLogExtension(const std::string& Value) {
    ChangeExtension(*this, LogExtension, Value);
}
void TBVXEngineInstance::SetCatalogExtension(const std::string& Value) {
    ChangeExtension(*this, CatalogExtension, Value);
}
void TBVXEngineInstance::SetBackupExtension(const std::string& Value) {
    ChangeExtension(*this, BackupExtension, Value);
}
void TBVXEngineInstance::SetUpdateExtension(const std::string& Value) {
    ChangeExtension(*this, UpdateExtension, Value);
}
void TBVXEngineInstance::SetTableExtension(const std::string& Value) {
    ChangeExtension(*this, TableExtension, Value);
}
void TBVXEngineInstance::SetTableIndexExtension(const std::string& Value) {
    ChangeExtension(*this, TableIndexExtension, Value);
}
void TBVXEngineInstance::SetTableBlobExtension(const std::string& Value) {
    ChangeExtension(*this, TableBlobExtension, Value);
}
void TBVXEngineInstance::SetTablePublishExtension(const std::string& Value) {
    ChangeExtension(*this, TablePublishExtension, Value);
}
// The three server texts are compared exactly, so a correction of case or trailing blanks is
// stored, unlike with the catalog and configuration names.
void TBVXEngineInstance::SetServerName(const std::string& Value) {
    ChangeValue(*this, ServerName, Value);
}
void TBVXEngineInstance::SetServerDescription(const std::string& Value) {
    ChangeValue(*this, ServerDescription, Value);
}
void TBVXEngineInstance::SetServerAddress(const std::string& Value) {
    ChangeValue(*this, ServerAddress, Value);
}
// Smaller sizes are raised to BVX_MIN_LOG_FILE_SIZE.
void TBVXEngineInstance::SetMaxLogFileSize(int32_t Value) {
    ChangeNumber(*this, MaxLogFileSize, Value, BVX_MIN_LOG_FILE_SIZE);
}
// At least 1, so zero and negative sizes are stored as 1.
void TBVXEngineInstance::SetServerThreadCacheSize(int32_t Value) {
    ChangeNumber(*this, ServerThreadCacheSize, Value, 1);
}
// At least 60; the default of 180 lies well above it.
void TBVXEngineInstance::SetServerSessionTimeout(int32_t Value) {
    ChangeNumber(*this, ServerSessionTimeout, Value, 60);
}
// At least 30, which is also the default, so the interval can only be lengthened from there.
void TBVXEngineInstance::SetServerDeadSessionInterval(int32_t Value) {
    ChangeNumber(*this, ServerDeadSessionInterval, Value, 30);
}
// At least 10, against a default of 300.
void TBVXEngineInstance::SetServerDeadSessionExpiration(int32_t Value) {
    ChangeNumber(*this, ServerDeadSessionExpiration, Value, 10);
}
// At least 1, so a value of 0 does not switch the limit off but is stored as 1.
void TBVXEngineInstance::SetServerMaxDeadSessions(int32_t Value) {
    ChangeNumber(*this, ServerMaxDeadSessions, Value, 1);
}
void TBVXEngineInstance::SetUseLocalSessionEngineSettings(bool Value) {
    ChangeValue(*this, UseLocalSessionEngineSettings, Value);
}
void TBVXEngineInstance::SetLargeFileSupport(bool Value) {
    ChangeValue(*this, LargeFileSupport, Value);
}
void TBVXEngineInstance::SetExclusiveFileAccess(bool Value) {
    ChangeValue(*this, ExclusiveFileAccess, Value);
}
void TBVXEngineInstance::SetStandardNullBehavior(bool Value) {
    ChangeValue(*this, StandardNullBehavior, Value);
}
void TBVXEngineInstance::SetConfigMemory(bool Value) {
    ChangeValue(*this, ConfigMemory, Value);
}
void TBVXEngineInstance::SetLogCategories(const TBVXLogCategories& Value) {
    ChangeValue(*this, LogCategories, Value);
}
void TBVXEngineInstance::SetServerPort(int32_t Value) {
    ChangeValue(*this, ServerPort, Value);
}
void TBVXEngineInstance::SetServerEncryptedOnly(bool Value) {
    ChangeValue(*this, ServerEncryptedOnly, Value);
}
void TBVXEngineInstance::SetServerRunJobs(bool Value) {
    ChangeValue(*this, ServerRunJobs, Value);
}
// The lists are not compared first, so on a started engine even an equal list raises. The entries
// are copied and Value stays the caller's; the blocked addresses follow the same rule.
void TBVXEngineInstance::SetServerAuthorizedAddresses(const platform::TStrings& Value) {
    CheckNotStarted();
    ServerAuthorizedAddresses->Assign(&Value);
}
void TBVXEngineInstance::SetServerBlockedAddresses(const platform::TStrings& Value) {
    CheckNotStarted();
    ServerBlockedAddresses->Assign(&Value);
}

// ---- the session registry ----

void TBVXEngineInstance::RegisterSession(TBVXSession* Session) {
    TBVXSectionGuard Guard(*SessionsLock);
    // The capacity grows to the next multiple of 8 that holds the new count.
    if (Sessions.size() == Sessions.capacity()) Sessions.reserve((Sessions.size() / 8 + 1) * 8);
    Sessions.push_back(Session);
}

// Takes out the first match and keeps the order of the rest. A session that is not in the list is
// ignored, so a repeated call does no harm.
void TBVXEngineInstance::UnregisterSession(TBVXSession* Session) {
    TBVXSectionGuard Guard(*SessionsLock);
    for (auto It = Sessions.begin(); It != Sessions.end(); ++It) {
        if (*It == Session) {
            Sessions.erase(It);
            return;
        }
    }
}

// An empty name means the default session and may answer null when there is none. Other names are
// compared without case and trailing blanks, so "default " finds "Default". The lock covers the
// search only; it does not keep the session alive for the caller.
TBVXSession* TBVXEngineInstance::FindSession(const std::string& Name) {
    if (Name.empty()) return Globals().Session;
    TBVXSectionGuard Guard(*SessionsLock);
    for (TBVXSession* S : Sessions)
        if (SameTrimmedText(S->SessionName, Name)) return S;
    return nullptr;
}

// The raising form of FindSession, for callers that cannot go on without a session. An empty name
// raises too when no default session exists.
TBVXSession* TBVXEngineInstance::GetSession(const std::string& Name) {
    TBVXSession* S = FindSession(Name);
    if (!S) platform::DatabaseError("Session name '" + Name + "' is not valid");
    return S;
}

void TBVXEngineInstance::CloseSessions() {
    TBVXSectionGuard Guard(*SessionsLock);
    // Runs from the end and tests the index again because closing a session may take others out of
    // the list. If closing index 2 of 3 leaves one session, index 1 is skipped and index 0 is
    // still closed.
    for (size_t i = Sessions.size(); i-- > 0;)
        if (i < Sessions.size()) Sessions[i]->SetConnected(false);
}

void TBVXEngineInstance::FreeSessions() {
    TBVXSectionGuard Guard(*SessionsLock);
    // Each session takes itself out of the list while it is freed.
    while (!Sessions.empty()) {
        TBVXSession* Last = Sessions.back();
        // The global reference is cleared before the delete, so FindSession cannot answer the
        // default session while it is being destroyed.
        if (Last == Globals().Session) Globals().Session = nullptr;
        delete Last;
        // Removes the pointer if the session has not done so itself. Without this the loop would
        // delete the same session again.
        if (!Sessions.empty() && Sessions.back() == Last) Sessions.pop_back();
    }
}

// Takes the lowest free number and marks it used under the lock, so two threads cannot get the
// same one. With 0, 1 and 2 taken and 1 given back, the next call answers 1.
int32_t TBVXEngineInstance::NewAutoSessionNumber() {
    TBVXSectionGuard Guard(*SessionsLock);
    const int32_t N = AutoSessionNumbers->OpenBit();
    AutoSessionNumbers->SetBits(N, true);
    return N;
}

void TBVXEngineInstance::ReleaseAutoSessionNumber(int32_t N) {
    // A negative number stands for a session that was never given one, and nothing is released.
    if (N < 0) return;
    TBVXSectionGuard Guard(*SessionsLock);
    // Numbers past the end were never handed out. The test also keeps the bit set from growing
    // just to store a cleared bit.
    if (N < AutoSessionNumbers->Size()) AutoSessionNumbers->SetBits(N, false);
}

// ---- the engine component ----

TBVXEngine::TBVXEngine(platform::TComponent* AOwner) : platform::TComponent(AOwner) {
    TComponentGlobals& G = Globals();
    // A component dropped on a form in the designer is designed with it.
    const bool Designed =
        ComponentState().Contains(platform::TComponentStateItem::csDesigning) ||
        (AOwner && AOwner->ComponentState().Contains(platform::TComponentStateItem::csDesigning));
    if (!G.Instance) {
        // Components share one instance, so a setting changed through one of them is seen through
        // the others.
        G.Instance = new TBVXEngineInstance();
    } else if (Designed && G.EngineComponentCount == 1) {
        // The count does not include this component yet, so 1 means that just one other exists,
        // such as the one made at start-up. The first designed component thus begins with default
        // settings; the next one finds a count of 2 and leaves them alone. The engine is stopped
        // first because SetDefaults refuses a started one.
        G.Instance->SetActive(false);
        G.Instance->SetDefaults();
    }
    ++G.EngineComponentCount;
}

TBVXEngine::~TBVXEngine() {
    TComponentGlobals& G = Globals();
    --G.EngineComponentCount;
    if (G.Instance) {
        // An event this component assigned has no Sender any more.
        for (auto* Event : {&G.Instance->BeforeStart, &G.Instance->BeforeStop,
                            &G.Instance->AfterStart, &G.Instance->AfterStop})
            if (Event->Sender == this) Event->Sender = nullptr;
        // Handled apart from the loop because this event has a different type and cannot stand in
        // the same list.
        if (G.Instance->OnServerSessionEvent.Sender == this)
            G.Instance->OnServerSessionEvent.Sender = nullptr;
    }
    // Covers a start-up component deleted by someone other than ShutdownBVXComponents, so that
    // Engine() does not answer a dead pointer.
    if (G.Engine == this) G.Engine = nullptr;
    if (G.EngineComponentCount == 0) {
        TBVXEngineInstance* Instance = G.Instance;
        // Cleared before the delete, so code run by the instance's destructor, such as that of the
        // sessions it frees, finds no instance instead of one half destroyed.
        G.Instance = nullptr;
        delete Instance;
    }
}

// Null before the first engine component is made and after the last one is gone, so callers have
// to test it.
TBVXEngineInstance* TBVXEngine::Instance() {
    return Globals().Instance;
}

int32_t TBVXEngine::EngineComponentCount() {
    return Globals().EngineComponentCount;
}

// Needs no test for null: the constructor makes sure of an instance, and it lives until the last
// component is destroyed.
TBVXEngineInstance& TBVXEngine::I() {
    return *Globals().Instance;
}

const platform::TComponentClass& TBVXEngine::ComponentClass() {
    static const platform::TComponentClass kClass(
        "TBVXEngine", nullptr,
        platform::MakeFactory<TBVXEngine, platform::TComponent, platform::TComponent*>());
    return kClass;
}

void TBVXEngine::SetActive(bool Value) {
    if (ComponentState().Contains(platform::TComponentStateItem::csReading)) {
        // While the component is being read, the wish to start is only remembered and the engine
        // kept stopped. The properties read after it would otherwise be refused by the setters'
        // started check.
        StreamedActive = Value;
        I().SetActive(false);
        return;
    }
    I().SetActive(Value);
}

// Carries out the start that SetActive put off, now that the properties have been read.
void TBVXEngine::Loaded() {
    platform::TComponent::Loaded();
    try {
        I().SetActive(StreamedActive);
        StreamedActive = false;
    } catch (...) {
        // In the designer the failure is shown and loading goes on, so that a form with a bad
        // setting can still be opened and corrected. At run time it passes to whoever loads the
        // component.
        if (!ComponentState().Contains(platform::TComponentStateItem::csDesigning)) throw;
        platform::HandleApplicationException(this);
    }
}

namespace {

using C = TBVXEngine;

// A set of log categories as the bits of its categories.
int32_t CategoryBits(const TBVXLogCategories& Set) {
    int32_t Bits = 0;
    for (int32_t c = 0; c < 3; ++c)
        if (IsInSet(Set, static_cast<TBVXLogCategory>(c))) Bits |= 1 << c;
    return Bits;
}

// The reverse of CategoryBits. Bits above the third are dropped, so 13 (8 + 4 + 1) gives the
// categories 0 and 2.
TBVXLogCategories CategoriesOf(int32_t Bits) {
    TBVXLogCategories Set;
    for (int32_t c = 0; c < 3; ++c)
        if (Bits & (1 << c)) IncludeInSet(Set, static_cast<TBVXLogCategory>(c));
    return Set;
}

// Lets a list setter serve a text property: the text is split into lines and the list handed to
// Setter, which copies it, so the local list may go afterwards.
void SetLines(C& E, const std::string& Text, void (C::*Setter)(const platform::TStrings&)) {
    platform::TStringList Lines;
    Lines.SetText(Text);
    (E.*Setter)(Lines);
}

}  // namespace

const TPropList& TBVXEngine::PublishedProperties() const {
    // Built once, on the first call, and shared by the components. The defaults passed below
    // repeat those of SetDefaults, such as 12010 for the port and 180 for the session timeout, so
    // a change has to be made in both places.
    static const TPropList kList = [] {
        TPropList L = platform::TComponent(nullptr).PublishedProperties();
        TPropInfo Active = FlagProp<C>(
            "Active", [](const C& E) { return E.Active(); }, [](C& E, bool V) { E.SetActive(V); },
            false);
        // Active is stored only for a running engine whose StoreActive is set. This lets an
        // application keep the engine running in the designer without starting it wherever the
        // form is loaded.
        Active.Stored = [](const platform::TPersistent& P) {
            const auto& E = static_cast<const C&>(P);
            return E.StoreActive() && E.Active();
        };
        // Active stands before the settings in the list, which works because SetActive holds the
        // start back while the component is read.
        L.push_back(std::move(Active));
        TPropInfo Type = platform::MakeProp<C>(
            "EngineType", TPropKind::pkEnumeration,
            [](const C& E) { return static_cast<int64_t>(E.EngineType()); },
            [](C& E, const TPropValue& V) {
                const int64_t N = std::get<int64_t>(V);
                // Numbers other than 0 and 1 are ignored without an error, so the cast cannot
                // yield a type that does not exist.
                if (N == 0 || N == 1) E.SetEngineType(static_cast<TBVXEngineType>(N));
            },
            TPropValue(int64_t{0}));
        Type.EnumNames = {"etClient", "etServer"};
        L.push_back(std::move(Type));
        L.push_back(FlagProp<C>(
            "UseLocalSessionEngineSettings",
            [](const C& E) { return E.UseLocalSessionEngineSettings(); },
            [](C& E, bool V) { E.SetUseLocalSessionEngineSettings(V); }, false));
        L.push_back(TextProp<C>(
            "Signature", [](const C& E) { return E.Signature(); },
            [](C& E, const std::string& V) { E.SetSignature(V); }));
        L.push_back(TextProp<C>(
            "EncryptionPassword", [](const C& E) { return E.EncryptionPassword(); },
            [](C& E, const std::string& V) { E.SetEncryptionPassword(V); }));
        L.push_back(FlagProp<C>(
            "LargeFileSupport", [](const C& E) { return E.LargeFileSupport(); },
            [](C& E, bool V) { E.SetLargeFileSupport(V); }, false));
        L.push_back(FlagProp<C>(
            "ExclusiveFileAccess", [](const C& E) { return E.ExclusiveFileAccess(); },
            [](C& E, bool V) { E.SetExclusiveFileAccess(V); }, false));
        L.push_back(FlagProp<C>(
            "StandardNullBehavior", [](const C& E) { return E.StandardNullBehavior(); },
            [](C& E, bool V) { E.SetStandardNullBehavior(V); }, true));
        L.push_back(FlagProp<C>(
            "ConfigMemory", [](const C& E) { return E.ConfigMemory(); },
            [](C& E, bool V) { E.SetConfigMemory(V); }, false));
        L.push_back(TextProp<C>(
            "ConfigPath", [](const C& E) { return E.ConfigPath(); },
            [](C& E, const std::string& V) { E.SetConfigPath(V); }));
        L.push_back(TextProp<C>(
            "ConfigName", [](const C& E) { return E.ConfigName(); },
            [](C& E, const std::string& V) { E.SetConfigName(V); }));
        L.push_back(TextProp<C>(
            "ConfigExtension", [](const C& E) { return E.ConfigExtension(); },
            [](C& E, const std::string& V) { E.SetConfigExtension(V); }));
        L.push_back(TextProp<C>(
            "LockExtension", [](const C& E) { return E.LockExtension(); },
            [](C& E, const std::string& V) { E.SetLockExtension(V); }));
        L.push_back(TextProp<C>(
            "LogExtension", [](const C& E) { return E.LogExtension(); },
            [](C& E, const std::string& V) { E.SetLogExtension(V); }));
        // No default is given here, nor for LogCategories, although SetDefaults has a value for
        // both.
        L.push_back(NumberProp<C>(
            "MaxLogFileSize", [](const C& E) { return E.MaxLogFileSize(); },
            [](C& E, int32_t V) { E.SetMaxLogFileSize(V); }, std::nullopt));
        // The set travels as a number through CategoryBits and CategoriesOf, so the order of the
        // categories must not change or stored values would mean something else.
        L.push_back(NumberProp<C>(
            "LogCategories", [](const C& E) { return CategoryBits(E.LogCategories()); },
            [](C& E, int32_t V) { E.SetLogCategories(CategoriesOf(V)); }, std::nullopt));
        L.push_back(TextProp<C>(
            "CatalogName", [](const C& E) { return E.CatalogName(); },
            [](C& E, const std::string& V) { E.SetCatalogName(V); }));
        L.push_back(TextProp<C>(
            "CatalogExtension", [](const C& E) { return E.CatalogExtension(); },
            [](C& E, const std::string& V) { E.SetCatalogExtension(V); }));
        L.push_back(TextProp<C>(
            "BackupExtension", [](const C& E) { return E.BackupExtension(); },
            [](C& E, const std::string& V) { E.SetBackupExtension(V); }));
        L.push_back(TextProp<C>(
            "UpdateExtension", [](const C& E) { return E.UpdateExtension(); },
            [](C& E, const std::string& V) { E.SetUpdateExtension(V); }));
        L.push_back(TextProp<C>(
            "TableExtension", [](const C& E) { return E.TableExtension(); },
            [](C& E, const std::string& V) { E.SetTableExtension(V); }));
        L.push_back(TextProp<C>(
            "TableIndexExtension", [](const C& E) { return E.TableIndexExtension(); },
            [](C& E, const std::string& V) { E.SetTableIndexExtension(V); }));
        L.push_back(TextProp<C>(
            "TableBlobExtension", [](const C& E) { return E.TableBlobExtension(); },
            [](C& E, const std::string& V) { E.SetTableBlobExtension(V); }));
        L.push_back(TextProp<C>(
            "TablePublishExtension", [](const C& E) { return E.TablePublishExtension(); },
            [](C& E, const std::string& V) { E.SetTablePublishExtension(V); }));
        L.push_back(TextProp<C>(
            "TempTablesPath", [](const C& E) { return E.TempTablesPath(); },
            [](C& E, const std::string& V) { E.SetTempTablesPath(V); }));
        L.push_back(TextProp<C>(
            "ServerName", [](const C& E) { return E.ServerName(); },
            [](C& E, const std::string& V) { E.SetServerName(V); }));
        L.push_back(TextProp<C>(
            "ServerDescription", [](const C& E) { return E.ServerDescription(); },
            [](C& E, const std::string& V) { E.SetServerDescription(V); }));
        L.push_back(TextProp<C>(
            "ServerAddress", [](const C& E) { return E.ServerAddress(); },
            [](C& E, const std::string& V) { E.SetServerAddress(V); }));
        L.push_back(NumberProp<C>(
            "ServerPort", [](const C& E) { return E.ServerPort(); },
            [](C& E, int32_t V) { E.SetServerPort(V); }, 12010));
        L.push_back(NumberProp<C>(
            "ServerThreadCacheSize", [](const C& E) { return E.ServerThreadCacheSize(); },
            [](C& E, int32_t V) { E.SetServerThreadCacheSize(V); }, 10));
        L.push_back(FlagProp<C>(
            "ServerEncryptedOnly", [](const C& E) { return E.ServerEncryptedOnly(); },
            [](C& E, bool V) { E.SetServerEncryptedOnly(V); }, false));
        L.push_back(NumberProp<C>(
            "ServerSessionTimeout", [](const C& E) { return E.ServerSessionTimeout(); },
            [](C& E, int32_t V) { E.SetServerSessionTimeout(V); }, 180));
        L.push_back(NumberProp<C>(
            "ServerDeadSessionInterval", [](const C& E) { return E.ServerDeadSessionInterval(); },
            [](C& E, int32_t V) { E.SetServerDeadSessionInterval(V); }, 30));
        L.push_back(NumberProp<C>(
            "ServerDeadSessionExpiration",
            [](const C& E) { return E.ServerDeadSessionExpiration(); },
            [](C& E, int32_t V) { E.SetServerDeadSessionExpiration(V); }, 300));
        L.push_back(NumberProp<C>(
            "ServerMaxDeadSessions", [](const C& E) { return E.ServerMaxDeadSessions(); },
            [](C& E, int32_t V) { E.SetServerMaxDeadSessions(V); }, 64));
        // The list is published as one text with a line for each address, and SetLines splits it
        // again when it is set.
        L.push_back(TextProp<C>(
            "ServerAuthorizedAddresses",
            [](const C& E) { return E.ServerAuthorizedAddresses().Text(); },
            [](C& E, const std::string& V) { SetLines(E, V, &C::SetServerAuthorizedAddresses); }));
        L.push_back(TextProp<C>(
            "ServerBlockedAddresses", [](const C& E) { return E.ServerBlockedAddresses().Text(); },
            [](C& E, const std::string& V) { SetLines(E, V, &C::SetServerBlockedAddresses); }));
        L.push_back(FlagProp<C>(
            "ServerRunJobs", [](const C& E) { return E.ServerRunJobs(); },
            [](C& E, bool V) { E.SetServerRunJobs(V); }, true));
        L.push_back(TextProp<C>(
            "ServerJobCategory", [](const C& E) { return E.ServerJobCategory(); },
            [](C& E, const std::string& V) { E.SetServerJobCategory(V); }));
        L.push_back(FlagProp<C>(
            "StoreActive", [](const C& E) { return E.StoreActive(); },
            [](C& E, bool V) { E.SetStoreActive(V); }, true));
        return L;
    }();
    return kList;
}

// ---- the unit's start-up and shut-down ----

void StartupBVXComponents() {
    platform::RegisterClass(TBVXEngine::ComponentClass());
    platform::RegisterClass(TBVXSession::ComponentClass());
    platform::RegisterClass(TBVXDatabase::ComponentClass());
    platform::RegisterClass(TBVXQuery::ComponentClass());
    platform::RegisterClass(TBVXTable::ComponentClass());
    TComponentGlobals& G = Globals();
    // The engine component has to come before the session: its constructor makes the instance that
    // holds the session registry.
    G.Engine = new TBVXEngine(nullptr);
    G.Session = new TBVXSession(nullptr);
    G.Session->SetSessionName("Default");
    G.Session->SetSessionDescription("Auto-Created Default Session");
}

void ShutdownBVXComponents() {
    TComponentGlobals& G = Globals();
    // If this is the last engine component, its destructor deletes the instance, which stops the
    // engine and frees the registered sessions. While other engine components live, the instance
    // and its sessions stay.
    delete G.Engine;
    G.Engine = nullptr;
    // The session is not deleted here, because freeing the registered sessions is the instance's
    // task; a second delete would hit freed memory.
    G.Session = nullptr;
}

// Null before start-up and after shut-down, like Session() below.
TBVXEngine* Engine() {
    return Globals().Engine;
}

TBVXSession* Session() {
    return Globals().Session;
}

}  // namespace dbengine
