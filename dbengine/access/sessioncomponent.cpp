// The session component: settings with their setter rules, automatic
// names, connecting through a mixed session manager with the login
// call-back, and disconnecting.
#include "dbengine/access/sessioncomponent.h"

#include <string>
#include <utility>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/componentprops.h"
#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/dbdataset.h"
#include "dbengine/access/engine.h"
#include "dbengine/access/localsession.h"
#include "dbengine/access/serverhooks.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "platform/data/dberrors.h"
#include "platform/system/sysutils.h"

namespace dbengine {

using platform::TPropInfo;
using platform::TPropKind;
using platform::TPropList;
using platform::TPropValue;

namespace {

// Keeps the engine session manager behind one session component and carries the component's
// settings into it. SetConnected and GetSessionManager both lead to OpenSession, which activates
// the engine, gets a local or remote manager from the session hooks, copies the settings, opens
// and logs in. Most setters refuse a change while the session is open; a few remote settings are
// stored at any time and passed on at once. Databases holds plain pointers to the bound database
// components, and CloseSession takes those down before the manager they work through. Auto naming
// derives SessionName from the component's name and spreads it to datasets and databases on the
// same owner.
constexpr const char* kOpenSession = "Cannot perform this operation on an open session";

bool Reading(const platform::TComponent& C) {
    return C.ComponentState().Contains(platform::TComponentStateItem::csReading);
}

bool Designing(const platform::TComponent& C) {
    return C.ComponentState().Contains(platform::TComponentStateItem::csDesigning);
}

// Trailing blanks do not count but case does: "Key " equals "Key", while "key" is a different
// value. Used for signatures and encryption passwords.
bool SameCased(const std::string& A, const std::string& B) {
    return platform::TrimRight(A) == platform::TrimRight(B);
}

// Case and trailing blanks are both ignored, so ".Tbl " counts as ".tbl" and the spelling already
// stored stays.
bool SameNamed(const std::string& A, const std::string& B) {
    return platform::SameText(platform::TrimRight(A), platform::TrimRight(B));
}

// The engine instance the session works with; it exists while any engine
// component does (the start-up's among them).
TBVXEngineInstance& EngineOf() {
    TBVXEngineInstance* I = TBVXEngine::Instance();
    if (!I) platform::DatabaseError("No engine component exists");
    return *I;
}

// The setter rule: an equal value does nothing; another is refused while
// the session is open, then stored.
template <class T, class Same>
void Change(TBVXSession& S, T& Field, const T& Value, Same same) {
    if (same(Field, Value)) return;
    S.CheckInactive();
    // Stored as given, trailing blanks included; the trimming serves the comparison alone.
    Field = Value;
}

template <class T>
void ChangeValue(TBVXSession& S, T& Field, const T& Value) {
    // For values where plain equality is the right test: flags, numbers, sets, and texts in which
    // every character counts.
    Change(S, Field, Value, [](const T& A, const T& B) { return A == B; });
}

// The component's session settings into a session manager about to open.
void CopySessionSettings(const TBVXSession& C, TBVXSessionManager& M) {
    // Both ways of opening call this before Open, so the manager starts with these values. The
    // component's setters refuse to change them until the session is closed again.
    M.KeepTablesOpen = C.KeepTablesOpen;
    M.RecordLockProtocol = static_cast<uint8_t>(C.RecordLockProtocol);
    M.RecordLockRetryCount = C.RecordLockRetryCount;
    M.RecordLockWaitTime = C.RecordLockWaitTime;
    M.RecordChangeDetection = C.RecordChangeDetection;
    M.ForceBufferFlush = C.ForceBufferFlush;
    // SetProgressTimeInterval stores nothing below 100, so the cast meets no negative number from
    // it.
    M.SetProgressTimeInterval(static_cast<uint32_t>(C.ProgressTimeInterval));
}

}  // namespace

TBVXSession::TBVXSession(platform::TComponent* AOwner) : platform::TComponent(AOwner) {
    // Comes before RegisterSession, so a refused component leaves nothing registered; its
    // destructor would not run to undo it.
    CheckOwnerSessions(AOwner, false);
    TBVXEngineInstance& E = EngineOf();
    E.RegisterSession(this);
    // A copy taken at construction. ApplyLocalSettings later sends these fields, not the engine
    // component's values of that moment.
    LocalLargeFileSupport = E.LargeFileSupport;
    LocalStandardNullBehavior = E.StandardNullBehavior;
    LocalSignature = E.Signature;
    LocalEncryptionPassword = E.EncryptionPassword;
    LocalConfigMemory = E.ConfigMemory;
    LocalConfigPath = E.ConfigPath;
    LocalConfigName = E.ConfigName;
    LocalConfigExtension = E.ConfigExtension;
    LocalLockExtension = E.LockExtension;
    LocalLogExtension = E.LogExtension;
    LocalMaxLogFileSize = E.MaxLogFileSize;
    LocalLogCategories = E.LogCategories;
    LocalCatalogName = E.CatalogName;
    LocalCatalogExtension = E.CatalogExtension;
    LocalBackupExtension = E.BackupExtension;
    LocalUpdateExtension = E.UpdateExtension;
    LocalTableExtension = E.TableExtension;
    LocalTableIndexExtension = E.TableIndexExtension;
    LocalTableBlobExtension = E.TableBlobExtension;
    LocalTablePublishExtension = E.TablePublishExtension;
    LocalTempTablesPath = E.TempTablesPath;
    // The remote pair starts from the same engine values as the local pair and is changed
    // separately from then on.
    RemoteSignature = E.Signature;
    RemoteEncryptionPassword = E.EncryptionPassword;
}

TBVXSession::~TBVXSession() {
    try {
        // While the component is still being read this only notes the wish, and it can also fail
        // halfway, so the manager is dropped explicitly afterwards.
        SetConnected(false);
    } catch (...) {
        // The session goes all the same; a destructor passes nothing on.
    }
    SessionManager.reset();
    // The database components still bound fall back on the default session.
    while (Databases.Count() > 0) {
        TBVXDatabase* D = Databases.Items(Databases.Count() - 1);
        // Removed here and not left to SessionRemoved, so that the loop moves on even if that call
        // leaves the list alone.
        Databases.Remove(D);
        D->SessionRemoved(this);
    }
    // Asks for the instance directly, because EngineOf raises when there is none and a destructor
    // must not throw. Without an engine there is no number to give back and no registration to
    // undo.
    if (TBVXEngineInstance* Instance = TBVXEngine::Instance()) {
        if (AutoSessionName) Instance->ReleaseAutoSessionNumber(AutoSessionNumber);
        Instance->UnregisterSession(this);
    }
}

const platform::TComponentClass& TBVXSession::ComponentClass() {
    static const platform::TComponentClass kClass(
        "TBVXSession", nullptr,
        platform::MakeFactory<TBVXSession, platform::TComponent, platform::TComponent*>());
    return kClass;
}

std::string TBVXSession::EngineVersion() const {
    return BVX_ENGINE_VERSION_TEXT;
}

void TBVXSession::CheckOwnerSessions(platform::TComponent* AOwner, bool Exclusive) {
    // A session without an owner has no neighbours to clash with.
    if (!AOwner) return;
    for (int32_t i = 0; i < AOwner->ComponentCount(); ++i) {
        auto* Other = dynamic_cast<TBVXSession*>(AOwner->Components(i));
        // The session may already be among its owner's components, so it has to skip itself.
        if (!Other || Other == this) continue;
        // Exclusive is asked for when auto naming is switched on and refuses any other session on
        // the owner. Without it, as in the constructor, only a neighbour that is already
        // auto-named is refused.
        if (Exclusive)
            platform::DatabaseError("The open auto-session can be the only open session");
        if (Other->AutoSessionName) platform::DatabaseError("This auto-session already exists");
    }
}

void TBVXSession::CheckInactive() {
    if (Connected()) platform::DatabaseError(kOpenSession);
}

// ---- names ----

void TBVXSession::SetSessionName(const std::string& Value) {
    // An exact comparison, so a change of case alone still goes through the checks and is stored.
    if (Value == SessionName) return;
    // Under auto naming the name can come only from UpdateAutoSessionName, which raises the second
    // flag around its call.
    if (AutoSessionName && !UpdatingAutoSessionName)
        platform::DatabaseError("Cannot perform this operation on the open auto-session");
    CheckInactive();
    // Several sessions may be unnamed at once, so an empty name skips the duplicate test;
    // OpenSession refuses to connect one.
    if (!Value.empty()) {
        TBVXSession* Other = EngineOf().FindSession(Value);
        // The search may find this very session, for example under another spelling of its name,
        // and that is no clash.
        if (Other && Other != this)
            platform::DatabaseError("Session name '" + Value + "' already exists");
    }
    SessionName = Value;
}

void TBVXSession::SetAutoSessionName(bool Value) {
    if (Value == AutoSessionName) return;
    if (Value) {
        CheckInactive();
        CheckOwnerSessions(Owner(), true);
        // The number is taken before the name is made, since the name contains it; a failure below
        // hands it back.
        AutoSessionNumber = EngineOf().NewAutoSessionNumber();
        // The flag is set once the name is given, so a failing name leaves
        // the session as it was.
        try {
            UpdateAutoSessionName();
        } catch (...) {
            EngineOf().ReleaseAutoSessionNumber(AutoSessionNumber);
            AutoSessionNumber = -1;
            throw;
        }
        AutoSessionName = true;
    } else {
        // Only the number is returned. SessionName keeps its last generated value and can be set
        // freely again.
        EngineOf().ReleaseAutoSessionNumber(AutoSessionNumber);
        AutoSessionNumber = -1;
        AutoSessionName = false;
    }
}

void TBVXSession::UpdateAutoSessionName() {
    // Lets the name past SetSessionName's auto-naming test. It is lowered on both ways out, or
    // later callers could rename the session at will.
    UpdatingAutoSessionName = true;
    try {
        // A component called Main with number 0 gets "Main_1", and with number 2 "Main_3".
        SetSessionName(Name() + "_" + std::to_string(AutoSessionNumber + 1));
    } catch (...) {
        UpdatingAutoSessionName = false;
        throw;
    }
    UpdatingAutoSessionName = false;
    // Reached only once the name was accepted, so neighbours never get a refused one.
    SetSessionNames();
}

void TBVXSession::SetSessionNames() {
    platform::TComponent* Form = Owner();
    // Without an owner there are no neighbours to rename.
    if (!Form) return;
    for (int32_t i = 0; i < Form->ComponentCount(); ++i) {
        platform::TComponent* C = Form->Components(i);
        if (auto* DataSet = dynamic_cast<TBVXDBDataSet*>(C)) {
            // A dataset whose name differs at most in case is left alone, which spares it a
            // needless pass through its setter.
            if (!platform::SameText(DataSet->SessionName(), SessionName))
                DataSet->SetSessionName(SessionName);
        } else if (auto* Database = dynamic_cast<TBVXDatabase*>(C)) {
            if (!platform::SameText(Database->SessionName(), SessionName))
                Database->SetSessionName(SessionName);
        }
    }
}

void TBVXSession::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
    platform::TComponent::Notification(AComponent, Operation);
    // Takes over only what is inserted on the same owner while auto naming is on; removals and
    // components of other owners pass by.
    if (!AutoSessionName || Operation != platform::TOperation::opInsert || !AComponent ||
        AComponent->Owner() != Owner())
        return;
    if (auto* DataSet = dynamic_cast<TBVXDBDataSet*>(AComponent)) {
        // Written straight to the field, without the setter's checks and effects.
        DataSet->FSessionName = SessionName;
    } else if (auto* Database = dynamic_cast<TBVXDatabase*>(AComponent)) {
        // The reference is set without the setter; the list follows it.
        if (Database->FSession && Database->FSession != this)
            Database->FSession->RemoveDatabase(Database);
        // The former session has dropped the database by now, so it stands in one list only and
        // just one CloseSession will deal with it.
        Database->FSession = this;
        Database->FSessionName = SessionName;
        AddDatabase(Database);
    }
}

// ---- database components ----

int32_t TBVXDatabases::IndexOf(const TBVXDatabase* Database) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == Database) return static_cast<int32_t>(i);
    return -1;
}

void TBVXDatabases::Add(TBVXDatabase* Database) {
    // Binding the same database twice leaves one entry, so one Remove is enough to take it out.
    if (IndexOf(Database) >= 0) return;
    FItems.push_back(Database);
    // Grows in steps of eight: the first entry gives (1 + 7) / 8 * 8 = 8, the ninth (9 + 7) / 8 *
    // 8 = 16. Remove does not bring it down.
    if (Count() > FCapacity) FCapacity = (Count() + 7) / 8 * 8;
}

void TBVXDatabases::Remove(TBVXDatabase* Database) {
    const int32_t At = IndexOf(Database);
    // A database that is not in the list is ignored, so removing it again does no harm.
    if (At >= 0) FItems.erase(FItems.begin() + At);
}

void TBVXSession::AddDatabase(TBVXDatabase* Database) {
    Databases.Add(Database);
}

void TBVXSession::RemoveDatabase(TBVXDatabase* Database) {
    Databases.Remove(Database);
}

TBVXDatabase* TBVXSession::FindDatabase(const std::string& DatabaseName) {
    // Names are compared without regard to case, and the first match in binding order wins.
    for (int32_t i = 0; i < Databases.Count(); ++i)
        if (platform::SameText(Databases.Items(i)->DatabaseName(), DatabaseName))
            return Databases.Items(i);
    return nullptr;
}

TBVXDatabase* TBVXSession::OpenDatabase(const std::string& DatabaseName) {
    // The session has to be connected before a database can be opened on it; a failure here leaves
    // no database behind.
    SetConnected(true);
    TBVXDatabase* D = FindDatabase(DatabaseName);
    TBVXDatabase* Made = nullptr;
    try {
        if (!D) {
            // Made is set only for a database created in this call, so the handler below deletes
            // that one and leaves a component found in the list alone. The temporary mark tells
            // CloseDatabase and CloseSession to free it.
            Made = D = new TBVXDatabase(this);
            D->FTemporary = true;
            D->SetDatabaseName(DatabaseName);
            D->SetDatabase(DatabaseName);
            // Taken over once, at creation; CloseDatabase later looks at the database's own flag.
            D->SetKeepConnection(KeepConnections);
        }
        D->Open();
    } catch (...) {
        delete Made;
        throw;
    }
    // Counted only after a successful open. Each return from here needs one CloseDatabase: after
    // two opens and one close the count is 1 and the database stays open.
    ++D->FUserCount;
    return D;
}

void TBVXSession::CloseDatabase(TBVXDatabase* Database) {
    if (!Database) return;
    // The test keeps the count from going below zero when there are more closes than opens.
    if (Database->FUserCount > 0) --Database->FUserCount;
    // The last user is gone, but a database marked to keep its connection stays open until the
    // session closes.
    if (Database->FUserCount > 0 || Database->FKeepConnection) return;
    // A component already closing or going is left to finish.
    if (Database->FDisconnecting || Database->FDestroying) return;
    if (Database->FTemporary) {
        // After this the caller's pointer is dead. A component placed by the application is closed
        // instead and can be opened again.
        delete Database;
    } else {
        Database->Close();
    }
}

void TBVXSession::SetName(const std::string& NewName) {
    // The base stores the new name first, because the automatic session name is built from Name().
    platform::TComponent::SetName(NewName);
    if (AutoSessionName) UpdateAutoSessionName();
}

// ---- connecting ----

void TBVXSession::SetConnected(bool Value) {
    // Settings that follow in the stream may not be in place yet, so connecting waits for Loaded.
    if (Reading(*this)) {
        StreamedConnected = Value;
        return;
    }
    // Asking for the state already reached does nothing, so the connect and disconnect events do
    // not fire a second time.
    if (Value == Connected()) return;
    if (Value)
        OpenSession();
    else
        CloseSession();
}

void TBVXSession::Loaded() {
    platform::TComponent::Loaded();
    try {
        // Neighbours read from the stream get the automatic name before the session connects.
        if (AutoSessionName) SetSessionNames();
        if (StreamedConnected) SetConnected(true);
        StreamedConnected = false;
    } catch (...) {
        // In the designer the failure is shown and not passed on, so the form can still be loaded
        // with the session left closed.
        if (!Designing(*this)) throw;
        platform::HandleApplicationException(this);
    }
}

TBVXSessionManager* TBVXSession::GetSessionManager() {
    // A component that needs the manager now connects the session also
    // while the session is still being read (a database component read as
    // its child loads first), when Connected would only be noted for Loaded.
    if (!Connected()) OpenSession();
    // The component keeps ownership, and the pointer is no longer good after CloseSession, so
    // callers should not hold on to it across a disconnect.
    return SessionManager.get();
}

void TBVXSession::ApplyLocalSettings(TBVXEngineManagerSettings& S) const {
    // OpenSession calls this only when the engine has UseLocalSessionEngineSettings on, and before
    // the manager opens. With that off, the Local settings are stored but do not reach the
    // manager.
    S.SetSignature(LocalSignature);
    S.SetEncryptionPassword(LocalEncryptionPassword);
    S.SetLargeFileSupport(LocalLargeFileSupport);
    S.SetStandardNullBehavior(LocalStandardNullBehavior);
    S.SetConfigMemory(LocalConfigMemory);
    S.SetConfigPath(LocalConfigPath);
    S.SetConfigName(LocalConfigName);
    S.SetConfigExtension(LocalConfigExtension);
    S.SetLockExtension(LocalLockExtension);
    S.SetLogExtension(LocalLogExtension);
    S.SetMaxLogFileSize(LocalMaxLogFileSize);
    S.SetLogCategories(LocalLogCategories);
    S.SetCatalogName(LocalCatalogName);
    S.SetCatalogExtension(LocalCatalogExtension);
    S.SetBackupExtension(LocalBackupExtension);
    S.SetUpdateExtension(LocalUpdateExtension);
    S.SetTableExtension(LocalTableExtension);
    S.SetTableIndexExtension(LocalTableIndexExtension);
    S.SetTableBlobExtension(LocalTableBlobExtension);
    S.SetTablePublishExtension(LocalTablePublishExtension);
    S.SetTempTablesPath(LocalTempTablesPath);
}

// A remote session manager with the remote settings, its events wired to
// this component's, opened and logged in.
void TBVXSession::OpenRemoteSession(TBVXEngineInstance& E) {
    const TBVXSessionHooks& Hooks = SessionHooks();
    // Stored in the member at once, so that OpenSession's handler can close and free the manager
    // if a later step fails.
    SessionManager = Hooks.CreateRemote(E.EngineManager.get());
    TBVXSessionManager& M = *SessionManager;
    CopySessionSettings(*this, M);
    // A plain copy of the Remote fields. Changes made later reach the open session through
    // ChangeRemote, and only for the live settings.
    TBVXRemoteSessionSettings Settings;
    Settings.Compression = RemoteCompression;
    Settings.Signature = RemoteSignature;
    Settings.EncryptionPassword = RemoteEncryptionPassword;
    Settings.Encryption = RemoteEncryption;
    Settings.Host = RemoteHost;
    Settings.Address = RemoteAddress;
    Settings.Port = RemotePort;
    Settings.Service = RemoteService;
    Settings.Trace = RemoteTrace;
    Settings.Timeout = RemoteTimeout;
    Settings.Ping = RemotePing;
    Settings.PingInterval = RemotePingInterval;
    // The call-backs capture this component, which owns the manager, so they are valid as long as
    // the manager belongs to it.
    TBVXRemoteSessionEvents Events;
    Events.OnTimeout = [this](bool& StayConnected) { DoRemoteTimeout(StayConnected); };
    Events.OnSendProgress = [this](int32_t Bytes, int32_t Percent) {
        DoRemoteSendProgress(Bytes, Percent);
    };
    Events.OnReceiveProgress = [this](int32_t Bytes, int32_t Percent) {
        DoRemoteReceiveProgress(Bytes, Percent);
    };
    Events.OnTrace = [this](const TBVXRemoteTraceRecord& Record) {
        // One Trace record is filled again for each message, so a handler that wants to keep it
        // has to copy it. It is filled even when no handler is set.
        Trace.DateTime = TimestampValueToDateTime(Record.Time);
        Trace.Duration = Record.Duration;
        Trace.Compression = Record.Compression;
        Trace.RequestCode = Record.RequestCode;
        Trace.RequestName = Record.RequestName;
        Trace.ReplyCode = Record.ReplyCode;
        Trace.MessageSize = Record.Size;
        Trace.Detail = Record.Text;
        if (OnRemoteTrace) OnRemoteTrace(this, Trace);
    };
    Events.OnReconnect = [this](bool& Handled, bool& Continue, bool& StopAsking) {
        DoRemoteReconnect(Handled, Continue, StopAsking);
    };
    // Settings and events go in before Open, because a remote session takes them before it opens.
    Hooks.SetUpRemote(M, Settings, std::move(Events));
    TBVXEnvironment& Env = *E.EngineManager->Environment;
    // The first argument tells connections apart by machine and process: computer PC1 with process
    // 4120 gives "PC1:4120".
    M.Open(Env.GetComputerName() + ":" + std::to_string(Env.GetProcessID()), SessionName,
           SessionDescription);
    // Set before Login, which may need to ask for a user name and password.
    M.OnLogin = [this](bool& Handled, std::string& UserName, std::string& Password,
                       bool& Continue) { DoLoginPrompt(Handled, UserName, Password, Continue); };
    M.Login(LoginUser, LoginPassword);
}

void TBVXSession::OpenSession() {
    TBVXEngineInstance& E = EngineOf();
    // Refused before the engine is activated, so the refusal changes nothing.
    if (E.EngineType == TBVXEngineType::etServer && SessionType == TBVXSessionType::stRemote)
        platform::DatabaseError("Cannot connect a remote session with the server engine");
    // The engine is active before BeforeConnect fires, so a handler there already finds it
    // running.
    E.SetActive(true);
    DoBeforeConnect();
    // Tested after BeforeConnect, which gives a handler the chance to supply the name. No manager
    // exists yet, so this stands outside the cleanup below.
    if (SessionName.empty()) platform::DatabaseError("Session name is missing");
    try {
        // The inner block turns failures into the exception types callers expect; the outer one
        // cleans up whatever the type was.
        try {
            if (SessionType == TBVXSessionType::stRemote) {
                OpenRemoteSession(E);
                DoAfterConnect();
                return;
            }
            std::unique_ptr<TBVXLocalSessionManager> Local =
                SessionHooks().CreateLocal(E.EngineManager.get());
            // The hook hands out the session unlocked, so freeing it must not try to unlock it.
            Local->UnlockOnFree = false;
            // The reference is taken before the move below empties Local, and it stays good
            // because the object itself does not move.
            TBVXLocalSessionManager& M = *Local;
            SessionManager = std::move(Local);
            CopySessionSettings(*this, M);
            // Goes into this session's own settings and has to come before Open.
            if (E.UseLocalSessionEngineSettings) ApplyLocalSettings(*M.Settings);
            TBVXEnvironment& Env = *E.EngineManager->Environment;
            // The same computer and process text as for a remote session, so both kinds identify
            // themselves alike.
            M.Open(Env.GetComputerName() + ":" + std::to_string(Env.GetProcessID()), SessionName,
                   SessionDescription);
            M.OnLogin = [this](bool& Handled, std::string& UserName, std::string& Password,
                               bool& Continue) {
                DoLoginPrompt(Handled, UserName, Password, Continue);
            };
            M.Login(LoginUser, LoginPassword);
        } catch (const EBVXAbortException& A) {
            // An engine abort becomes the platform's silent abort, so a cancelled login shows no
            // error.
            throw platform::EAbort(A.Message());
        } catch (const platform::EAbort&) {
            // Caught ahead of std::exception so that a silent abort is not wrapped in an EBVXError
            // and then reported.
            throw;
        } catch (const std::exception& Failure) {
            // Other failures leave as EBVXError, so callers have one engine error type to catch.
            throw EBVXError(Failure);
        }
        DoAfterConnect();
    } catch (...) {
        try {
            // Closes any database bound on the way and logs out. The disconnect events fire here
            // too, even though AfterConnect may not have been reached.
            CloseSession();
        } catch (...) {
            // The connect's failure is the one the caller hears of.
        }
        // CloseSession may have raised before it took the manager out of the member; this makes
        // sure a failed connect leaves none behind.
        SessionManager.reset();
        throw;
    }
}

void TBVXSession::CloseSession() {
    // Fires while databases and manager are still up; a handler that raises stops the closing
    // before anything is taken down.
    DoBeforeDisconnect();
    // The database components go first, the last bound first: temporary
    // ones are freed, the others closed.
    for (int32_t i = Databases.Count() - 1; i >= 0; --i) {
        // Closing one database can take others out of the list. With five bound, if the step at 4
        // removes two, the count is 3, so index 3 is skipped and 2 comes next.
        if (i >= Databases.Count()) continue;
        TBVXDatabase* D = Databases.Items(i);
        if (D->FTemporary) {
            // A database already inside its destructor must not be deleted a second time.
            if (!D->FDestroying) delete D;
        } else {
            D->Close();
        }
    }
    if (SessionManager) {
        // The manager goes in every case; a failure other than an abort is
        // reported after it went, and the after-event is then skipped.
        std::unique_ptr<TBVXSessionManager> Closing = std::move(SessionManager);
        try {
            // Logging out comes first, as it needs a session that is still open.
            Closing->Logout();
            Closing->Close();
        } catch (const EBVXAbortException&) {
            // An abort ends the closing quietly.
        } catch (const std::exception& Failure) {
            throw EBVXError(Failure);
        }
    }
    // Also reached when there was no manager or the closing was aborted, but not after another
    // failure.
    DoAfterDisconnect();
}

void TBVXSession::DoLoginPrompt(bool& Handled, std::string& UserName, std::string& Password,
                                bool& Continue) {
    // The component's own handler comes before the installed dialog. With neither, Handled is
    // false, which tells the manager that nobody was asked. The name and password are changed in
    // place; with a handler, Continue keeps its incoming value unless the handler changes it.
    if (OnLogin) {
        Handled = true;
        OnLogin(this, UserName, Password, Continue);
    } else if (platform::RemoteLoginDialogInstalled()) {
        Handled = true;
        Continue = platform::RemoteLoginDialog(UserName, Password);
    } else {
        Handled = false;
    }
}

// ---- dispatch ----

void TBVXSession::DoBeforeConnect() {
    if (BeforeConnect) BeforeConnect(this);
}
void TBVXSession::DoAfterConnect() {
    if (AfterConnect) AfterConnect(this);
}
void TBVXSession::DoBeforeDisconnect() {
    if (BeforeDisconnect) BeforeDisconnect(this);
}
void TBVXSession::DoAfterDisconnect() {
    if (AfterDisconnect) AfterDisconnect(this);
}
void TBVXSession::DoRemoteTimeout(bool& StayConnected) {
    // Without a handler the answer is no, so an unattended session does not stay connected after a
    // timeout.
    if (OnRemoteTimeout)
        OnRemoteTimeout(this, StayConnected);
    else
        StayConnected = false;
}
void TBVXSession::DoRemoteReconnect(bool& Handled, bool& Continue, bool& StopAsking) {
    // Handled says whether anyone was there to ask; without a handler Continue and StopAsking are
    // left as they came.
    Handled = static_cast<bool>(OnRemoteReconnect);
    if (Handled) OnRemoteReconnect(this, Continue, StopAsking);
}
void TBVXSession::DoRemoteSendProgress(int32_t NumBytes, int32_t PercentDone) {
    if (OnRemoteSendProgress) OnRemoteSendProgress(this, NumBytes, PercentDone);
}
void TBVXSession::DoRemoteReceiveProgress(int32_t NumBytes, int32_t PercentDone) {
    if (OnRemoteReceiveProgress) OnRemoteReceiveProgress(this, NumBytes, PercentDone);
}
void TBVXSession::DoProgress(int32_t PercentDone, bool& Continue) {
    if (OnProgress) OnProgress(this, PercentDone, Continue);
}
void TBVXSession::DoStatusMessage(const std::string& Message) {
    if (OnStatusMessage) OnStatusMessage(this, Message);
}
void TBVXSession::DoLogMessage(const std::string& Message) {
    if (OnLogMessage) OnLogMessage(this, Message);
}

// ---- setters ----

void TBVXSession::SetSessionDescription(const std::string& Value) {
    ChangeValue(*this, SessionDescription, Value);
}
void TBVXSession::SetKeepTablesOpen(bool Value) {
    ChangeValue(*this, KeepTablesOpen, Value);
}
void TBVXSession::SetForceBufferFlush(bool Value) {
    ChangeValue(*this, ForceBufferFlush, Value);
}
void TBVXSession::SetRecordLockProtocol(TBVXRecordLockProtocol Value) {
    ChangeValue(*this, RecordLockProtocol, Value);
}
void TBVXSession::SetRecordLockRetryCount(int32_t Value) {
    // The value is raised to 0 before the comparison, so -5 on a stored 0 counts as no change and
    // is accepted even on an open session.
    ChangeValue(*this, RecordLockRetryCount, Value < 0 ? 0 : Value);
}
void TBVXSession::SetRecordLockWaitTime(int32_t Value) {
    ChangeValue(*this, RecordLockWaitTime, Value < 0 ? 0 : Value);
}
void TBVXSession::SetRecordChangeDetection(bool Value) {
    ChangeValue(*this, RecordChangeDetection, Value);
}
void TBVXSession::SetLoginUser(const std::string& Value) {
    ChangeValue(*this, LoginUser, Value);
}
void TBVXSession::SetLoginPassword(const std::string& Value) {
    // Compared exactly, so a trailing blank makes a new login password, unlike in the encryption
    // passwords.
    ChangeValue(*this, LoginPassword, Value);
}
void TBVXSession::SetProgressTimeInterval(int32_t Value) {
    // The floor is 100: a request for 50 stores 100, and with 100 already stored it changes
    // nothing.
    ChangeValue(*this, ProgressTimeInterval, Value < 100 ? 100 : Value);
}
void TBVXSession::SetSessionType(TBVXSessionType Value) {
    // Fixed while the session is open, because the manager behind it was made for the one kind or
    // the other.
    ChangeValue(*this, SessionType, Value);
}
void TBVXSession::SetLocalSignature(const std::string& Value) {
    // Trailing blanks alone do not count as a change, so they raise no error on an open session
    // either.
    Change(*this, LocalSignature, Value, SameCased);
}
void TBVXSession::SetLocalEncryptionPassword(const std::string& Value) {
    Change(*this, LocalEncryptionPassword, Value, SameCased);
}
void TBVXSession::SetLocalLargeFileSupport(bool Value) {
    ChangeValue(*this, LocalLargeFileSupport, Value);
}
void TBVXSession::SetLocalStandardNullBehavior(bool Value) {
    ChangeValue(*this, LocalStandardNullBehavior, Value);
}
void TBVXSession::SetLocalConfigMemory(bool Value) {
    ChangeValue(*this, LocalConfigMemory, Value);
}
void TBVXSession::SetLocalConfigPath(const std::string& Value) {
    Change(*this, LocalConfigPath, Value, SameNamed);
}
void TBVXSession::SetLocalConfigName(const std::string& Value) {
    Change(*this, LocalConfigName, Value, SameNamed);
}
void TBVXSession::SetLocalConfigExtension(const std::string& Value) {
    Change(*this, LocalConfigExtension, Value, SameNamed);
}
void TBVXSession::SetLocalLockExtension(const std::string& Value) {
    Change(*this, LocalLockExtension, Value, SameNamed);
}
void TBVXSession::SetLocalLogExtension(const std::string& Value) {
    Change(*this, LocalLogExtension, Value, SameNamed);
}
void TBVXSession::SetLocalMaxLogFileSize(int32_t Value) {
    ChangeValue(*this, LocalMaxLogFileSize, Value);
}
void TBVXSession::SetLocalLogCategories(const TBVXLogCategories& Value) {
    // The sets are compared whole, so the same categories again count as no change.
    ChangeValue(*this, LocalLogCategories, Value);
}
void TBVXSession::SetLocalCatalogName(const std::string& Value) {
    Change(*this, LocalCatalogName, Value, SameNamed);
}
void TBVXSession::SetLocalCatalogExtension(const std::string& Value) {
    Change(*this, LocalCatalogExtension, Value, SameNamed);
}
void TBVXSession::SetLocalBackupExtension(const std::string& Value) {
    Change(*this, LocalBackupExtension, Value, SameNamed);
}
void TBVXSession::SetLocalUpdateExtension(const std::string& Value) {
    Change(*this, LocalUpdateExtension, Value, SameNamed);
}
void TBVXSession::SetLocalTableExtension(const std::string& Value) {
    Change(*this, LocalTableExtension, Value, SameNamed);
}
void TBVXSession::SetLocalTableIndexExtension(const std::string& Value) {
    Change(*this, LocalTableIndexExtension, Value, SameNamed);
}
void TBVXSession::SetLocalTableBlobExtension(const std::string& Value) {
    Change(*this, LocalTableBlobExtension, Value, SameNamed);
}
void TBVXSession::SetLocalTablePublishExtension(const std::string& Value) {
    Change(*this, LocalTablePublishExtension, Value, SameNamed);
}
void TBVXSession::SetLocalTempTablesPath(const std::string& Value) {
    Change(*this, LocalTempTablesPath, Value, SameNamed);
}
namespace {

// A live setting goes to an open remote session at once.
void ChangeRemote(TBVXSessionManager* Session, TBVXRemoteSetting Setting, int32_t Value) {
    // With no manager the stored field is enough, as OpenRemoteSession copies it at the next
    // connect. On an open local session the hook does nothing.
    if (Session) SessionHooks().ChangeRemote(*Session, Setting, Value);
}

}  // namespace

// The live settings are stored without the open-session check; a connected
// remote session takes them at once (with the remote session).
void TBVXSession::SetRemoteCompression(int32_t Value) {
    // Held between 0 and 9: -1 becomes 0 and 12 becomes 9. The held value is what goes on to the
    // session.
    RemoteCompression = Value < 0 ? 0 : (Value > 9 ? 9 : Value);
    ChangeRemote(SessionManager.get(), TBVXRemoteSetting::Compression, RemoteCompression);
}
void TBVXSession::SetRemoteSignature(const std::string& Value) {
    Change(*this, RemoteSignature, Value, SameCased);
}
void TBVXSession::SetRemoteEncryption(bool Value) {
    ChangeValue(*this, RemoteEncryption, Value);
}
void TBVXSession::SetRemoteEncryptionPassword(const std::string& Value) {
    Change(*this, RemoteEncryptionPassword, Value, SameCased);
}
void TBVXSession::SetRemoteHost(const std::string& Value) {
    // Host, address, port and service are read when the session opens, so a change is refused
    // until it is closed.
    ChangeValue(*this, RemoteHost, Value);
}
void TBVXSession::SetRemoteAddress(const std::string& Value) {
    ChangeValue(*this, RemoteAddress, Value);
}
void TBVXSession::SetRemotePort(int32_t Value) {
    ChangeValue(*this, RemotePort, Value);
}
void TBVXSession::SetRemoteService(const std::string& Value) {
    ChangeValue(*this, RemoteService, Value);
}
void TBVXSession::SetRemoteTrace(bool Value) {
    RemoteTrace = Value;
    // The flag travels in the hook's number argument, as 1 or 0.
    ChangeRemote(SessionManager.get(), TBVXRemoteSetting::Trace, Value);
}
void TBVXSession::SetRemoteTimeout(int32_t Value) {
    // At least 60: a request for 30 stores 60 and sends 60, so the component and the open session
    // agree.
    RemoteTimeout = Value < 60 ? 60 : Value;
    ChangeRemote(SessionManager.get(), TBVXRemoteSetting::Timeout, RemoteTimeout);
}
void TBVXSession::SetRemotePing(bool Value) {
    RemotePing = Value;
    ChangeRemote(SessionManager.get(), TBVXRemoteSetting::Ping, Value);
}
void TBVXSession::SetRemotePingInterval(int32_t Value) {
    // At least 30, so 10 becomes 30. The raised value is the one passed on.
    RemotePingInterval = Value < 30 ? 30 : Value;
    ChangeRemote(SessionManager.get(), TBVXRemoteSetting::PingInterval, RemotePingInterval);
}

// ---- published properties ----

namespace {

using C = TBVXSession;

template <class Get, class Set>
TPropInfo EnumProp(const char* Name, Get get, Set set, std::vector<std::string> Names) {
    TPropInfo Info = platform::MakeProp<C>(
        Name, TPropKind::pkEnumeration, [get](const C& S) { return int64_t{get(S)}; },
        [set, Count = static_cast<int64_t>(Names.size())](C& S, const TPropValue& V) {
            const int64_t N = std::get<int64_t>(V);
            // A number outside the list of names is ignored and the setting stays: with two names
            // 0 and 1 are taken, 2 and -1 are not.
            if (N >= 0 && N < Count) set(S, N);
        },
        TPropValue(int64_t{0}));
    // Moved only now, because the setter above needed the number of names first.
    Info.EnumNames = std::move(Names);
    return Info;
}

int32_t CategoryBits(const TBVXLogCategories& Set) {
    int32_t Bits = 0;
    for (int32_t c = 0; c < 3; ++c)
        if (IsInSet(Set, static_cast<TBVXLogCategory>(c))) Bits |= 1 << c;
    return Bits;
}

TBVXLogCategories CategoriesOf(int32_t Bits) {
    TBVXLogCategories Set;
    // The reverse of CategoryBits: 5 gives categories 0 and 2 again. Higher bits are dropped, so 8
    // gives an empty set.
    for (int32_t c = 0; c < 3; ++c)
        if (Bits & (1 << c)) IncludeInSet(Set, static_cast<TBVXLogCategory>(c));
    return Set;
}

// The local and remote text settings: name, field and setter.
struct TTextSetting {
    const char* Name;
    // Member pointers let one loop publish a whole table of texts. Reading goes to the field, but
    // writing goes through the setter, so the open-session rule holds for published values too.
    std::string C::*Field;
    void (C::*Set)(const std::string&);
};

}  // namespace

const TPropList& TBVXSession::PublishedProperties() const {
    // Built at the first call and shared by all sessions after that, so the entries take the
    // session as an argument and capture none.
    static const TPropList kList = [] {
        TPropList L = platform::TComponent(nullptr).PublishedProperties();
        TPropInfo Connected = FlagProp<C>(
            "Connected", [](const C& S) { return S.Connected(); },
            [](C& S, bool V) { S.SetConnected(V); }, false);
        // An open session is written out as connected only while an engine exists and its
        // StoreActive is on; otherwise a reloaded form does not connect by itself.
        Connected.Stored = [](const platform::TPersistent& P) {
            const TBVXEngineInstance* E = TBVXEngine::Instance();
            return static_cast<const C&>(P).Connected() && E && E->StoreActive;
        };
        L.push_back(std::move(Connected));
        L.push_back(FlagProp<C>(
            "AutoSessionName", [](const C& S) { return S.AutoSessionName; },
            [](C& S, bool V) { S.SetAutoSessionName(V); }, false));
        L.push_back(FlagProp<C>(
            "ForceBufferFlush", [](const C& S) { return S.ForceBufferFlush; },
            [](C& S, bool V) { S.SetForceBufferFlush(V); }, false));
        L.push_back(FlagProp<C>(
            "KeepConnections", [](const C& S) { return S.KeepConnections; },
            [](C& S, bool V) { S.SetKeepConnections(V); }, true));
        L.push_back(FlagProp<C>(
            "KeepTablesOpen", [](const C& S) { return S.KeepTablesOpen; },
            [](C& S, bool V) { S.SetKeepTablesOpen(V); }, false));
        // A name's place in the list is the number the getter returns, so the names have to follow
        // the order of the enum's values.
        L.push_back(EnumProp(
            "RecordLockProtocol",
            [](const C& S) { return static_cast<int64_t>(S.RecordLockProtocol); },
            [](C& S, int64_t V) {
                S.SetRecordLockProtocol(static_cast<TBVXRecordLockProtocol>(V));
            },
            {"lpPessimistic", "lpOptimistic"}));
        L.push_back(NumberProp<C>(
            "RecordLockRetryCount", [](const C& S) { return S.RecordLockRetryCount; },
            [](C& S, int32_t V) { S.SetRecordLockRetryCount(V); }, 15));
        L.push_back(NumberProp<C>(
            "RecordLockWaitTime", [](const C& S) { return S.RecordLockWaitTime; },
            [](C& S, int32_t V) { S.SetRecordLockWaitTime(V); }, 100));
        L.push_back(FlagProp<C>(
            "RecordChangeDetection", [](const C& S) { return S.RecordChangeDetection; },
            [](C& S, bool V) { S.SetRecordChangeDetection(V); }, false));
        L.push_back(TextProp<C>(
            "LoginUser", [](const C& S) { return S.LoginUser; },
            [](C& S, const std::string& V) { S.SetLoginUser(V); }));
        L.push_back(TextProp<C>(
            "LoginPassword", [](const C& S) { return S.LoginPassword; },
            [](C& S, const std::string& V) { S.SetLoginPassword(V); }));
        L.push_back(NumberProp<C>(
            "ProgressTimeInterval", [](const C& S) { return S.ProgressTimeInterval; },
            [](C& S, int32_t V) { S.SetProgressTimeInterval(V); }, 1000));
        TPropInfo Name = TextProp<C>(
            "SessionName", [](const C& S) { return S.SessionName; },
            [](C& S, const std::string& V) { S.SetSessionName(V); });
        // An automatic name is made afresh from the component's name and number, so it is not
        // written out.
        Name.Stored = [](const platform::TPersistent& P) {
            return !static_cast<const C&>(P).AutoSessionName;
        };
        L.push_back(std::move(Name));
        L.push_back(TextProp<C>(
            "SessionDescription", [](const C& S) { return S.SessionDescription; },
            [](C& S, const std::string& V) { S.SetSessionDescription(V); }));
        L.push_back(EnumProp(
            "SessionType", [](const C& S) { return static_cast<int64_t>(S.SessionType); },
            [](C& S, int64_t V) { S.SetSessionType(static_cast<TBVXSessionType>(V)); },
            {"stLocal", "stRemote"}));
        // The text settings stand in several tables, not one, so that the flags and numbers
        // between them keep their place in the published order.
        static const TTextSetting kLocalFirst[] = {
            {"LocalSignature", &C::LocalSignature, &C::SetLocalSignature},
            {"LocalEncryptionPassword", &C::LocalEncryptionPassword,
             &C::SetLocalEncryptionPassword},
        };
        // Each lambda copies its member pointer out of the table row and so does not depend on the
        // loop variable.
        for (const TTextSetting& T : kLocalFirst)
            L.push_back(TextProp<C>(
                T.Name, [F = T.Field](const C& S) { return S.*F; },
                [Set = T.Set](C& S, const std::string& V) { (S.*Set)(V); }));
        L.push_back(FlagProp<C>(
            "LocalLargeFileSupport", [](const C& S) { return S.LocalLargeFileSupport; },
            [](C& S, bool V) { S.SetLocalLargeFileSupport(V); }, false));
        L.push_back(FlagProp<C>(
            "LocalStandardNullBehavior", [](const C& S) { return S.LocalStandardNullBehavior; },
            [](C& S, bool V) { S.SetLocalStandardNullBehavior(V); }, true));
        L.push_back(FlagProp<C>(
            "LocalConfigMemory", [](const C& S) { return S.LocalConfigMemory; },
            [](C& S, bool V) { S.SetLocalConfigMemory(V); }, false));
        static const TTextSetting kLocalNames[] = {
            {"LocalConfigPath", &C::LocalConfigPath, &C::SetLocalConfigPath},
            {"LocalConfigName", &C::LocalConfigName, &C::SetLocalConfigName},
            {"LocalConfigExtension", &C::LocalConfigExtension, &C::SetLocalConfigExtension},
            {"LocalLockExtension", &C::LocalLockExtension, &C::SetLocalLockExtension},
            {"LocalLogExtension", &C::LocalLogExtension, &C::SetLocalLogExtension},
        };
        for (const TTextSetting& T : kLocalNames)
            L.push_back(TextProp<C>(
                T.Name, [F = T.Field](const C& S) { return S.*F; },
                [Set = T.Set](C& S, const std::string& V) { (S.*Set)(V); }));
        // Given no fixed number to compare with, as the constructor takes the starting value from
        // the engine instance.
        L.push_back(NumberProp<C>(
            "LocalMaxLogFileSize", [](const C& S) { return S.LocalMaxLogFileSize; },
            [](C& S, int32_t V) { S.SetLocalMaxLogFileSize(V); }, std::nullopt));
        // The set is published as one number, converted by CategoryBits on reading and
        // CategoriesOf on writing.
        L.push_back(NumberProp<C>(
            "LocalLogCategories", [](const C& S) { return CategoryBits(S.LocalLogCategories); },
            [](C& S, int32_t V) { S.SetLocalLogCategories(CategoriesOf(V)); }, std::nullopt));
        static const TTextSetting kLocalRest[] = {
            {"LocalCatalogName", &C::LocalCatalogName, &C::SetLocalCatalogName},
            {"LocalCatalogExtension", &C::LocalCatalogExtension, &C::SetLocalCatalogExtension},
            {"LocalBackupExtension", &C::LocalBackupExtension, &C::SetLocalBackupExtension},
            {"LocalUpdateExtension", &C::LocalUpdateExtension, &C::SetLocalUpdateExtension},
            {"LocalTableExtension", &C::LocalTableExtension, &C::SetLocalTableExtension},
            {"LocalTableIndexExtension", &C::LocalTableIndexExtension,
             &C::SetLocalTableIndexExtension},
            {"LocalTableBlobExtension", &C::LocalTableBlobExtension,
             &C::SetLocalTableBlobExtension},
            {"LocalTablePublishExtension", &C::LocalTablePublishExtension,
             &C::SetLocalTablePublishExtension},
            {"LocalTempTablesPath", &C::LocalTempTablesPath, &C::SetLocalTempTablesPath},
        };
        for (const TTextSetting& T : kLocalRest)
            L.push_back(TextProp<C>(
                T.Name, [F = T.Field](const C& S) { return S.*F; },
                [Set = T.Set](C& S, const std::string& V) { (S.*Set)(V); }));
        // Published values pass through the same limits as values set in code, so a 12 read from a
        // stream is stored as 9.
        L.push_back(NumberProp<C>(
            "RemoteCompression", [](const C& S) { return S.RemoteCompression; },
            [](C& S, int32_t V) { S.SetRemoteCompression(V); }, 0));
        L.push_back(TextProp<C>(
            "RemoteSignature", [](const C& S) { return S.RemoteSignature; },
            [](C& S, const std::string& V) { S.SetRemoteSignature(V); }));
        L.push_back(FlagProp<C>(
            "RemoteEncryption", [](const C& S) { return S.RemoteEncryption; },
            [](C& S, bool V) { S.SetRemoteEncryption(V); }, false));
        static const TTextSetting kRemoteTexts[] = {
            {"RemoteEncryptionPassword", &C::RemoteEncryptionPassword,
             &C::SetRemoteEncryptionPassword},
            {"RemoteHost", &C::RemoteHost, &C::SetRemoteHost},
            {"RemoteAddress", &C::RemoteAddress, &C::SetRemoteAddress},
        };
        for (const TTextSetting& T : kRemoteTexts)
            L.push_back(TextProp<C>(
                T.Name, [F = T.Field](const C& S) { return S.*F; },
                [Set = T.Set](C& S, const std::string& V) { (S.*Set)(V); }));
        L.push_back(NumberProp<C>(
            "RemotePort", [](const C& S) { return S.RemotePort; },
            [](C& S, int32_t V) { S.SetRemotePort(V); }, 12010));
        L.push_back(TextProp<C>(
            "RemoteService", [](const C& S) { return S.RemoteService; },
            [](C& S, const std::string& V) { S.SetRemoteService(V); }));
        L.push_back(FlagProp<C>(
            "RemoteTrace", [](const C& S) { return S.RemoteTrace; },
            [](C& S, bool V) { S.SetRemoteTrace(V); }, false));
        // Here too the setter's floor applies: a published 20 is stored as 60.
        L.push_back(NumberProp<C>(
            "RemoteTimeout", [](const C& S) { return S.RemoteTimeout; },
            [](C& S, int32_t V) { S.SetRemoteTimeout(V); }, 180));
        L.push_back(FlagProp<C>(
            "RemotePing", [](const C& S) { return S.RemotePing; },
            [](C& S, bool V) { S.SetRemotePing(V); }, true));
        L.push_back(NumberProp<C>(
            "RemotePingInterval", [](const C& S) { return S.RemotePingInterval; },
            [](C& S, int32_t V) { S.SetRemotePingInterval(V); }, 60));
        return L;
    }();
    return kList;
}

}  // namespace dbengine
