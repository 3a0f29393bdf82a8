// The engine manager of the process: settings, shared file managers, the
// session registry and the timestamp clock.
#include "dbengine/foundation/enginemanager.h"

#include <exception>
#include <vector>

#include "dbengine/catalog/databases.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/literals.h"

namespace dbengine {

namespace {

// The operation named in error 408 when a setting is changed.
constexpr const char* kModifyEngine = "MODIFY ENGINE";
constexpr const char* kDefaultEncryptionPassword = "mossyharbor";

// Sleeps between tries of the registry's lock: readers 1 ms, writers 2 ms.
constexpr int32_t kRegistryReadWait = 1;
constexpr int32_t kRegistryWriteWait = 2;

// Size limits of the engine's disk files, normal and large.
constexpr int64_t kMaxRowFileSize = 4000000000LL;
// Above the signed 32-bit limit of 2,147,483,647, so sizes measured against these limits have to
// be carried in 64 bits.
constexpr int64_t kMaxFileSize = 4000000000LL;
constexpr int64_t kLargeMaxRowFileSize = 128000000000LL;
constexpr int64_t kLargeMaxFileSize = 1000000000000LL;

// Bits of the 32-bit category set.
constexpr int32_t kSetBits = 32;

// The bounds are those of a 32-bit word: element 31 passes, while 32 and -1 do not. IncludeInSet
// and IsInSet ask this first, so that the set itself is not handed a number it has no bit for.
bool InSetRange(TBVXLogCategory Element) {
    const auto bit = static_cast<int32_t>(Element);
    return bit >= 0 && bit < kSetBits;
}

// Without settings the answer is shared access. The flag is read anew at each call, so a file
// manager made before the setting was changed still follows it.
bool ExclusiveAccessOf(const TBVXEngineManagerSettings* Settings) {
    return Settings != nullptr && Settings->ExclusiveFileAccess();
}

// Holds the registry's shared or exclusive lock for a scope.
class TRegistryReadGuard {
  public:
    explicit TRegistryReadGuard(TBVXReadWriteSection& Lock) : FLock(Lock) {
        FLock.BeginRead(kRegistryReadWait);
    }
    ~TRegistryReadGuard() { FLock.EndRead(); }
    // Not copyable: the destructor of a copy would end the same read a second time.
    TRegistryReadGuard(const TRegistryReadGuard&) = delete;
    TRegistryReadGuard& operator=(const TRegistryReadGuard&) = delete;

  private:
    TBVXReadWriteSection& FLock;
};

// Taken wherever the registry gains or loses a session. It must not be held while a session is
// deleted, because the session's destructor asks for it again through UnregisterSession.
class TRegistryWriteGuard {
  public:
    explicit TRegistryWriteGuard(TBVXReadWriteSection& Lock) : FLock(Lock) {
        FLock.BeginWrite(kRegistryWriteWait);
    }
    ~TRegistryWriteGuard() { FLock.EndWrite(); }
    TRegistryWriteGuard(const TRegistryWriteGuard&) = delete;
    TRegistryWriteGuard& operator=(const TRegistryWriteGuard&) = delete;

  private:
    TBVXReadWriteSection& FLock;
};

// A session's lock waits (in bounded tries) only while this thread holds no
// section that comes after it in the lock order. The lock itself is a
// counter that another thread may give back, so it is checked as it is
// waited for, not followed while held.
void CheckSessionLockOrder() {
#ifdef BVX_LOCK_ORDER_CHECKS
    // Its address, not its value, stands for the lock. One address serves the locks of all
    // sessions, so the order check treats them as one lock.
    static const char kSessionLock = 0;
    LockOrderTaken(&kSessionLock, TBVXLockRank::lrSession, "a session's lock", true);
    LockOrderGiven(&kSessionLock);
#endif
}

// A negative wait would be years as an unsigned count; it yields instead.
void SleepMilliseconds(int32_t Ms) {
    SleepFor(Ms < 0 ? 0u : static_cast<uint32_t>(Ms));
}

// The cast is unchecked, so registering another kind of object would make every use of the result
// undefined. A null pointer stays null, which FindSession relies on for an ID that names nothing.
TBVXEngineSessionManager* AsSession(TBVXHandleObject* Obj) {
    // The registry holds nothing but engine sessions (RegisterSession).
    return static_cast<TBVXEngineSessionManager*>(Obj);
}

}  // namespace

// Sets ------------------------------------------------------------------------

void IncludeInSet(TBVXLogCategories& Set, TBVXLogCategory Element) {
    // An element outside the set's range is dropped without an error; IsInSet then reports it as
    // absent.
    if (InSetRange(Element)) Set.Include(Element);
}

bool IsInSet(const TBVXLogCategories& Set, TBVXLogCategory Element) {
    return InSetRange(Element) && Set.Contains(Element);
}

// TBVXEngineManagerSettings ---------------------------------------------------

const TBVXEngineManagerSettings::ClassRef& TBVXEngineManagerSettings::ClassType() {
    static const ClassRef ref(
        "TBVXEngineManagerSettings", nullptr,
        platform::MakeFactory<TBVXEngineManagerSettings, TBVXEngineManagerSettings,
                              TBVXEngineManager*>());
    return ref;
}

// The digests are computed here from the initial texts so that they agree with them before any
// setter has run; SetSignature and SetEncryptionPassword keep them in step later. The manager is
// only stored, not used, because it is itself still being constructed when it makes its settings.
// The log size limit starts at 1048576 bytes, which is 1 MiB.
TBVXEngineManagerSettings::TBVXEngineManagerSettings(TBVXEngineManager* AEngineManager)
    : EngineManager(AEngineManager),
      FSignature(BVX_DEFAULT_SIGNATURE),
      FEncryptionPassword(kDefaultEncryptionPassword),
      FConfigName("BVXConfig"),
      FConfigExtension(".BVXCfg"),
      FLockExtension(".BVXLck"),
      FLogExtension(".BVXLog"),
      FMaxLogFileSize(1048576),
      FLogCategories{TBVXLogCategory::lcInformation, TBVXLogCategory::lcWarning,
                     TBVXLogCategory::lcError},
      FCatalogName("BVXDatabase"),
      FCatalogExtension(".BVXCat"),
      FTableExtension(".BVXTbl"),
      FTableIndexExtension(".BVXIdx"),
      FTableBlobExtension(".BVXBlb"),
      FTablePublishExtension(".BVXPbl"),
      FOldExtension(".Old"),
      FBackupExtension(".BVXBkp"),
      FUpdateExtension(".BVXUpd"),
      FTempTablesPath(TBVXEnvironment::GetTempPath()) {
    FSignatureDigest.DigestText(FSignature);
    FDefaultSignatureDigest.DigestText(BVX_DEFAULT_SIGNATURE);
    FEncryptionPasswordDigest.DigestText(FEncryptionPassword);
}

void TBVXEngineManagerSettings::RaiseEngineActive(const std::string& Operation) {
    RaiseError(TBVXErrorMessage::ObjectOpen, {"Brevantix", "engine", Operation});
}

// Settings without a manager can be changed at any time. With one, Active decides: Start sets it
// after DoStart has returned, so start work may still change settings, and Stop clears it after
// DoStop, so stop work may not.
void TBVXEngineManagerSettings::CheckNotActive(const std::string& Operation) {
    if (EngineManager != nullptr && EngineManager->Active) RaiseEngineActive(Operation);
}

// Either of two signatures is accepted, the configured one or the built-in default, so changing
// the signature does not shut out what carries the default one.
bool TBVXEngineManagerSettings::SignatureMatches(const TBVXDigest& Digest) const {
    return FSignatureDigest.SameDigest(Digest) || FDefaultSignatureDigest.SameDigest(Digest);
}

// A null source changes nothing and is not an error, even while the engine runs. Otherwise the
// check comes before the first copy, so a refused call leaves no mixture of old and new settings;
// unlike the setters it refuses even when the values are equal. EngineManager is left alone, since
// these settings go on belonging to their own manager. The digests are copied with their texts and
// need no recomputing.
void TBVXEngineManagerSettings::Assign(const TBVXEngineManagerSettings* Other) {
    if (Other == nullptr) return;
    CheckNotActive(kModifyEngine);
    FStandardNullBehavior = Other->FStandardNullBehavior;
    FLargeFileSupport = Other->FLargeFileSupport;
    FExclusiveFileAccess = Other->FExclusiveFileAccess;
    FSignature = Other->FSignature;
    FSignatureDigest.Assign(Other->FSignatureDigest);
    FDefaultSignatureDigest.Assign(Other->FDefaultSignatureDigest);
    FEncryptionPassword = Other->FEncryptionPassword;
    FEncryptionPasswordDigest.Assign(Other->FEncryptionPasswordDigest);
    FConfigMemory = Other->FConfigMemory;
    FPrivateConfig = Other->FPrivateConfig;
    FConfigPath = Other->FConfigPath;
    FConfigName = Other->FConfigName;
    FConfigExtension = Other->FConfigExtension;
    FLockExtension = Other->FLockExtension;
    FLogExtension = Other->FLogExtension;
    FMaxLogFileSize = Other->FMaxLogFileSize;
    FLogCategories = Other->FLogCategories;
    FCatalogName = Other->FCatalogName;
    FCatalogExtension = Other->FCatalogExtension;
    FTableExtension = Other->FTableExtension;
    FTableIndexExtension = Other->FTableIndexExtension;
    FTableBlobExtension = Other->FTableBlobExtension;
    FTablePublishExtension = Other->FTablePublishExtension;
    FOldExtension = Other->FOldExtension;
    FBackupExtension = Other->FBackupExtension;
    FUpdateExtension = Other->FUpdateExtension;
    FTempTablesPath = Other->FTempTablesPath;
}

// The comparison comes before the check, so setting a flag to the value it already has is accepted
// while the engine runs.
void TBVXEngineManagerSettings::ChangeFlag(bool& Field, bool Value) {
    if (Field == Value) return;
    CheckNotActive(kModifyEngine);
    Field = Value;
}

// Values that differ only in case count as equal, and the field then keeps its old spelling: with
// ".BVXCat" stored, ".bvxcat" neither changes it nor raises, whether or not the engine runs. Any
// other value needs a stopped engine.
void TBVXEngineManagerSettings::ChangeName(std::string& Field, const std::string& Value) {
    if (SameTextCI(Field, Value)) return;
    CheckNotActive(kModifyEngine);
    Field = Value;
}

void TBVXEngineManagerSettings::SetStandardNullBehavior(bool Value) {
    ChangeFlag(FStandardNullBehavior, Value);
}

void TBVXEngineManagerSettings::SetLargeFileSupport(bool Value) {
    ChangeFlag(FLargeFileSupport, Value);
}

void TBVXEngineManagerSettings::SetExclusiveFileAccess(bool Value) {
    ChangeFlag(FExclusiveFileAccess, Value);
}

// Compared by SameTextCS and not through ChangeName, because a change of case alone gives another
// digest. The digest must be renewed together with the text, or SignatureMatches would go on
// answering for the old signature.
void TBVXEngineManagerSettings::SetSignature(const std::string& Value) {
    if (SameTextCS(FSignature, Value)) return;
    CheckNotActive(kModifyEngine);
    FSignature = Value;
    FSignatureDigest.DigestText(FSignature);
}

// Follows the pattern of SetSignature: case counts, and text and digest change together, so that
// the digest never belongs to an earlier password.
void TBVXEngineManagerSettings::SetEncryptionPassword(const std::string& Value) {
    if (SameTextCS(FEncryptionPassword, Value)) return;
    CheckNotActive(kModifyEngine);
    FEncryptionPassword = Value;
    FEncryptionPasswordDigest.DigestText(FEncryptionPassword);
}

void TBVXEngineManagerSettings::SetConfigMemory(bool Value) {
    ChangeFlag(FConfigMemory, Value);
}

void TBVXEngineManagerSettings::SetPrivateConfig(bool Value) {
    ChangeFlag(FPrivateConfig, Value);
}

void TBVXEngineManagerSettings::SetConfigPath(const std::string& Value) {
    ChangeName(FConfigPath, Value);
}

void TBVXEngineManagerSettings::SetConfigName(const std::string& Value) {
    ChangeName(FConfigName, Value);
}

void TBVXEngineManagerSettings::SetConfigExtension(const std::string& Value) {
    ChangeName(FConfigExtension, Value);
}

void TBVXEngineManagerSettings::SetLockExtension(const std::string& Value) {
    ChangeName(FLockExtension, Value);
}

void TBVXEngineManagerSettings::SetLogExtension(const std::string& Value) {
    ChangeName(FLogExtension, Value);
}

void TBVXEngineManagerSettings::SetMaxLogFileSize(int32_t Value) {
    // Raised to the minimum before the comparison, so a value that is too small counts as no
    // change, and raises nothing on a running engine, when the minimum is already stored.
    if (Value < BVX_MIN_LOG_FILE_SIZE) Value = BVX_MIN_LOG_FILE_SIZE;
    if (FMaxLogFileSize == Value) return;
    CheckNotActive(kModifyEngine);
    FMaxLogFileSize = Value;
}

void TBVXEngineManagerSettings::SetLogCategories(const TBVXLogCategories& Value) {
    if (FLogCategories == Value) return;
    CheckNotActive(kModifyEngine);
    FLogCategories = Value;
}

void TBVXEngineManagerSettings::SetCatalogName(const std::string& Value) {
    ChangeName(FCatalogName, Value);
}

void TBVXEngineManagerSettings::SetCatalogExtension(const std::string& Value) {
    ChangeName(FCatalogExtension, Value);
}

void TBVXEngineManagerSettings::SetTableExtension(const std::string& Value) {
    ChangeName(FTableExtension, Value);
}

void TBVXEngineManagerSettings::SetTableIndexExtension(const std::string& Value) {
    ChangeName(FTableIndexExtension, Value);
}

void TBVXEngineManagerSettings::SetTableBlobExtension(const std::string& Value) {
    ChangeName(FTableBlobExtension, Value);
}

void TBVXEngineManagerSettings::SetTablePublishExtension(const std::string& Value) {
    ChangeName(FTablePublishExtension, Value);
}

void TBVXEngineManagerSettings::SetBackupExtension(const std::string& Value) {
    ChangeName(FBackupExtension, Value);
}

void TBVXEngineManagerSettings::SetUpdateExtension(const std::string& Value) {
    ChangeName(FUpdateExtension, Value);
}

void TBVXEngineManagerSettings::SetTempTablesPath(const std::string& Value) {
    ChangeName(FTempTablesPath, Value);
}

// The engine's OS file managers -------------------------------------------------

TBVXEngineOSFileManager::TBVXEngineOSFileManager(TBVXEnvironment* Environment,
                                                 TBVXEngineManagerSettings* ASettings)
    : TBVXOSFileManager(Environment), Settings(ASettings) {}

// Settings is borrowed from the engine manager, whose destructor therefore frees the file managers
// before the settings.
bool TBVXEngineOSFileManager::GetExclusiveAccess() {
    return ExclusiveAccessOf(Settings);
}

int64_t TBVXEngineOSFileManager::GetMaxRowFileSize() {
    return kMaxRowFileSize;
}

int64_t TBVXEngineOSFileManager::GetMaxFileSize() {
    return kMaxFileSize;
}

// Differs from the normal manager in its limits alone: row files may reach 128,000,000,000 bytes
// instead of 4,000,000,000 (32 times as much), and the general limit is 1,000,000,000,000 bytes
// (250 times as much). Both managers exist side by side, and callers choose between them with
// LargeFiles.
TBVXEngineLargeOSFileManager::TBVXEngineLargeOSFileManager(TBVXEnvironment* Environment,
                                                           TBVXEngineManagerSettings* ASettings)
    : TBVXOSFileManager(Environment), Settings(ASettings) {}

bool TBVXEngineLargeOSFileManager::GetExclusiveAccess() {
    return ExclusiveAccessOf(Settings);
}

int64_t TBVXEngineLargeOSFileManager::GetMaxRowFileSize() {
    return kLargeMaxRowFileSize;
}

int64_t TBVXEngineLargeOSFileManager::GetMaxFileSize() {
    return kLargeMaxFileSize;
}

// TBVXEngineSessionManager ------------------------------------------------------

TBVXEngineSessionManager::TBVXEngineSessionManager(TBVXEngineManager* AEngineManager, bool Lock)
    : EngineManager(AEngineManager) {
    // The manager must not be null and must outlive the session, since the destructor calls it
    // again. If registering raises, this object's destructor does not run, which is why
    // RegisterSession itself takes the session out of the registry.
    EngineManager->RegisterSession(this, Lock);
}

const TBVXEngineSessionManager::ClassRef& TBVXEngineSessionManager::ClassType() {
    // The last argument is null where other classes pass a factory, so no session can be made
    // through this class reference.
    static const ClassRef ref("TBVXEngineSessionManager", nullptr, nullptr);
    return ref;
}

TBVXEngineSessionManager::~TBVXEngineSessionManager() {
    try {
        // UnlockOnFree decides whether the session's lock is given back as it leaves. For a
        // session deleted by FreeAllSessions this is a second removal, because it was already
        // taken out of the registry there.
        EngineManager->UnregisterSession(this, UnlockOnFree);
    } catch (...) {
        // Leaving the registry raises nothing; a destructor passes nothing on.
    }
}

void TBVXEngineSessionManager::LockSession(int32_t Attempts, int32_t Wait) {
    EngineManager->LockSession(this, Attempts, Wait);
}

bool TBVXEngineSessionManager::TryLockSession(int32_t Attempts, int32_t Wait) {
    return EngineManager->TryLockSession(this, Attempts, Wait);
}

void TBVXEngineSessionManager::UnlockSession() {
    EngineManager->UnlockSession(this);
}

// SessionMatches compares this number with the one the caller gives, so a session that keeps this
// answer is matched by connection 0 alone.
int32_t TBVXEngineSessionManager::GetConnectionID() {
    return 0;
}

// TBVXEngineManager ---------------------------------------------------------------

const TBVXEngineManager::ClassRef& TBVXEngineManager::ClassType() {
    // The factory has to call AfterConstruction because the constructor leaves the disk and result
    // file managers empty. Code that constructs a manager directly must make that call itself
    // before it asks for one of them.
    static const ClassRef ref("TBVXEngineManager", nullptr,
                              []() -> std::unique_ptr<TBVXEngineManager> {
                                  auto manager = std::make_unique<TBVXEngineManager>();
                                  manager->AfterConstruction();
                                  return manager;
                              });
    return ref;
}

TBVXEngineManager::TBVXEngineManager()
    : Environment(std::make_unique<TBVXEnvironment>()),
      MemoryFileManager(std::make_unique<TBVXMemoryFileManager>(Environment.get())),
      ConfigMemoryFileManager(std::make_unique<TBVXMemoryFileManager>(Environment.get())),
      Settings(std::make_unique<TBVXEngineManagerSettings>(this)),
      Sessions(std::make_unique<TBVXHandleObjects>(BVX_MAX_SESSIONS, true)),
      SessionsLock(std::make_unique<TBVXReadWriteSection>(TBVXLockRank::lrSessionRegistry,
                                                          "the session registry")),
      LastTimestamp(CurrentTimestampValue()),
      TimestampLock(
          std::make_unique<TBVXCriticalSection>(TBVXLockRank::lrTimestamp, "the engine's clock")) {}

// Stop does nothing for a manager that is not active, so the sessions are freed once more here for
// one that was never started. By now a derived class's part is gone, so a DoStop of its own is not
// reached from this call; such a class has to be stopped before its destruction gets this far.
TBVXEngineManager::~TBVXEngineManager() {
    try {
        Stop();
    } catch (...) {
        // The stop work of a manager that goes away passes nothing on.
    }
    try {
        FreeAllSessions();
    } catch (...) {
        // Sessions raise nothing when freed; a destructor passes nothing on.
    }
    TimestampLock.reset();
    Sessions.reset();
    SessionsLock.reset();
    // Borrowers go before what they borrow: the result managers point to the disk managers, the
    // disk managers to the settings and the environment, and the memory managers to the
    // environment. A new manager that borrows one of these belongs above it.
    LargeResultFileManager.reset();
    ResultFileManager.reset();
    LargeOSFileManager.reset();
    OSFileManager.reset();
    ConfigMemoryFileManager.reset();
    MemoryFileManager.reset();
    Settings.reset();
    Environment.reset();
}

// Kept out of the constructor, from which a derived class's version of the Create methods could
// not be reached. A manager already present is kept, so a second call changes nothing. The disk
// managers must come first, because the result managers take their raw pointers.
void TBVXEngineManager::AfterConstruction() {
    if (!OSFileManager) OSFileManager = CreateOSFileManager();
    if (!LargeOSFileManager) LargeOSFileManager = CreateLargeOSFileManager();
    if (!ResultFileManager)
        ResultFileManager =
            std::make_unique<TBVXSpillFileManager>(Environment.get(), OSFileManager.get());
    if (!LargeResultFileManager)
        LargeResultFileManager =
            std::make_unique<TBVXSpillFileManager>(Environment.get(), LargeOSFileManager.get());
}

std::unique_ptr<TBVXFileManager> TBVXEngineManager::CreateOSFileManager() {
    return std::make_unique<TBVXEngineOSFileManager>(Environment.get(), Settings.get());
}

std::unique_ptr<TBVXFileManager> TBVXEngineManager::CreateLargeOSFileManager() {
    return std::make_unique<TBVXEngineLargeOSFileManager>(Environment.get(), Settings.get());
}

void TBVXEngineManager::DoStart() {}

// Also runs after a DoStart that failed, so it has to cope with start work that was only partly
// done, including no sessions at all.
void TBVXEngineManager::DoStop() {
    FreeAllSessions();
}

void TBVXEngineManager::RaiseSessionLockError(int32_t ID) {
    RaiseError(TBVXErrorMessage::SessionManagerLock, {IntToText(ID)});
}

void TBVXEngineManager::Start() {
    if (Active) return;
    try {
        DoStart();
    } catch (...) {
        try {
            DoStop();
        } catch (...) {
            // The failure of the start work is the one the caller hears of.
        }
        // Rethrows what DoStart raised; an exception from DoStop has already ended in its own
        // handler above.
        throw;
    }
    Active = true;
}

// Active stays true during the stop work and is cleared even when that work fails. The error
// reaches the caller, but the manager can be started again and its destructor does not repeat the
// failed stop.
void TBVXEngineManager::Stop() {
    if (!Active) return;
    try {
        DoStop();
    } catch (...) {
        Active = false;
        throw;
    }
    Active = false;
}

// InMemory outranks LargeFiles. The memory manager given here is the configuration's, which is a
// different one from that of in-memory databases, so equal file names in the two do not meet.
TBVXFileManager* TBVXEngineManager::GetFileManager(bool InMemory, bool LargeFiles) {
    if (InMemory) return ConfigMemoryFileManager.get();
    return LargeFiles ? LargeOSFileManager.get() : OSFileManager.get();
}

// The order of the tests matters: a database marked InMemory gets the general memory manager even
// if it bears one of the two names below. Those names, in any case, lead to the configuration's
// memory manager, and LargeFiles counts only for the databases that remain.
TBVXFileManager* TBVXEngineManager::GetDatabaseFileManager(const TBVXDatabaseContainer& Database,
                                                           bool LargeFiles) {
    if (Database.InMemory) return MemoryFileManager.get();
    const std::string name = Database.GetName();
    if (SameTextCI(name, "Configuration") || SameTextCI(name, "__Cursor__Cache"))
        return ConfigMemoryFileManager.get();
    return GetTableFileManager(&Database, LargeFiles);
}

// Swaps a disk manager for the spill manager built on it, so that results keep the same limits as
// the tables. Any other manager, a memory manager or null for instance, comes back unchanged, as
// does a disk manager that has no result manager yet.
TBVXFileManager* TBVXEngineManager::GetResultFileManager(TBVXFileManager* Disk) {
    if (Disk && Disk == OSFileManager.get() && ResultFileManager) return ResultFileManager.get();
    if (Disk && Disk == LargeOSFileManager.get() && LargeResultFileManager)
        return LargeResultFileManager.get();
    return Disk;
}

// The object is not looked at here; the size choice alone decides.
TBVXFileManager* TBVXEngineManager::GetTableFileManager(const TBVXConfigObject* /*Object*/,
                                                        bool LargeFiles) {
    return LargeFiles ? LargeOSFileManager.get() : OSFileManager.get();
}

void TBVXEngineManager::GetCollationName(uint32_t Collation, std::string& Name) {
    // The flags are stripped from a copy, because the locale lookup needs the bare locale while
    // the suffixes are built from the full value with its flags.
    uint32_t localeID = Collation;
    StripCollationFlags(localeID);
    Name = Environment->GetLocaleCode(static_cast<int32_t>(localeID)) +
           CollationNameSuffixes(Collation);
}

// Each result is greater than the one before, even when the clock stands still or is set back.
// With 100 as the last value, a clock at 105 gives 105, a second call at 105 gives 106, and a
// clock set back to 90 gives 107. The lock covers reading and storing, so two threads cannot get
// the same value.
int64_t TBVXEngineManager::NewTimestamp() {
    TBVXSectionGuard guard(*TimestampLock);
    const int64_t now = CurrentTimestampValue();
    if (LastTimestamp < now)
        LastTimestamp = now;
    else
        ++LastTimestamp;
    return LastTimestamp;
}

// Moves the clock forward only; a T at or below the last value is ignored. After a T of 200,
// NewTimestamp gives 201 as long as the system clock has not passed 200.
void TBVXEngineManager::AdvanceTimestamp(int64_t T) {
    TBVXSectionGuard guard(*TimestampLock);
    if (LastTimestamp < T) LastTimestamp = T;
}

// Handle tells whether Add got as far as entering the session: with 0 there is nothing to take
// out. The removal passes false for unlocking, because the lock was not obtained. Adding and
// undoing happen under one write lock, so no other thread finds the session in between.
void TBVXEngineManager::RegisterSession(TBVXEngineSessionManager* Session, bool Lock) {
    TRegistryWriteGuard guard(*SessionsLock);
    try {
        Sessions->Add(Session, Lock);
    } catch (...) {
        // A session whose lock failed is taken out again: its construction
        // fails, and the registry must not keep an object that is gone.
        if (Session->Handle != 0) Sessions->Remove(Session, false);
        throw;
    }
}

void TBVXEngineManager::UnregisterSession(TBVXEngineSessionManager* Session, bool Unlock) {
    TRegistryWriteGuard guard(*SessionsLock);
    Sessions->Remove(Session, Unlock);
}

// With Attempts at 0 no try is made and the error is raised at once, even if the session is free.
void TBVXEngineManager::LockSession(TBVXEngineSessionManager* Session, int32_t Attempts,
                                    int32_t Wait) {
    if (!TryLockSession(Session, Attempts, Wait)) RaiseSessionLockError(Session->Handle);
}

bool TBVXEngineManager::TryLockSession(TBVXEngineSessionManager* Session, int32_t Attempts,
                                       int32_t Wait) {
    CheckSessionLockOrder();
    // One try per attempt under the registry's shared lock (the counters move
    // when the registry grows), sleeping outside it so that sessions can come
    // and go meanwhile.
    const auto attempts = static_cast<uint32_t>(Attempts);
    // The count is unsigned, so 0 makes no try and -1 makes up to 4,294,967,295 of them.
    for (uint32_t made = 0; made < attempts; ++made) {
        {
            TRegistryReadGuard guard(*SessionsLock);
            if (Sessions->LockHandle(Session, 1, 0)) return true;
        }
        // A single attempt answers without sleeping. With more, a sleep follows every failed try,
        // the last one included: 3 attempts with a wait of 10 take about 30 ms before false is
        // returned.
        if (attempts > 1) SleepMilliseconds(Wait);
    }
    return false;
}

bool TBVXEngineManager::UnlockSession(TBVXEngineSessionManager* Session) {
    // The shared lock is enough, because the counters move only when the registry grows and
    // growing needs the write lock.
    TRegistryReadGuard guard(*SessionsLock);
    return Sessions->UnlockHandle(Session);
}

bool TBVXEngineManager::SessionMatches(TBVXEngineSessionManager& Session,
                                       const std::string& ClientID, const std::string& SessionName,
                                       int32_t ConnectionID) {
    return SameTextCI(ClientID, Session.ClientID) && SameTextCI(SessionName, Session.SessionName) &&
           ConnectionID == Session.GetConnectionID();
}

// Without Lock this is a plain lookup that neither checks the client nor waits. With Lock it
// returns false when the ID names no session or the locked session belongs to another client, and
// raises when the retries run out.
bool TBVXEngineManager::FindSession(int32_t ID, TBVXEngineSessionManager*& Session, bool Lock,
                                    int32_t RetryCount, int32_t RetryWait, bool Interrupt,
                                    const std::string& ClientID, const std::string& SessionName,
                                    int32_t ConnectionID) {
    // Counted unsigned like GetNextSession's retries: a RetryCount of -1 or
    // 0 means no practical limit, and the count never overflows.
    if (Lock) CheckSessionLockOrder();
    bool result = false;
    uint32_t attempts = 0;
    const auto retries = static_cast<uint32_t>(RetryCount);
    for (;;) {
        {
            TRegistryReadGuard guard(*SessionsLock);
            // Looked up again on every turn, because the session may have left the registry during
            // the sleep; the pointer from the last turn must not be used again.
            Session = AsSession(Sessions->GetObject(ID));
            if (Session == nullptr) return false;
            if (!Lock) {
                result = true;
            } else if (Sessions->LockHandle(Session, 1, 0)) {
                // The identity is checked once the lock is held, and a session of another client
                // is unlocked again. Session still points to it then, so callers must go by the
                // result and not by the pointer. An empty ClientID accepts whichever session has
                // the ID.
                if (!ClientID.empty() &&
                    !SessionMatches(*Session, ClientID, SessionName, ConnectionID)) {
                    Sessions->UnlockHandle(Session);
                    return false;
                }
                result = true;
            } else if (Interrupt &&
                       (ClientID.empty() ||
                        SessionMatches(*Session, ClientID, SessionName, ConnectionID))) {
                // Reached on each failed try, and only for a session that fits the caller's
                // identity, so another client is not disconnected by mistake. The shared lock is
                // still held here, so the session cannot be unregistered during the call.
                Session->DisconnectClient();
            }
        }
        if (result || !Lock) return result;
        SleepMilliseconds(RetryWait);
        ++attempts;
        // Tested after the sleep: a RetryCount of 3 with a RetryWait of 100 gives three tries and
        // three sleeps, about 300 ms, before the error.
        if (attempts == retries) RaiseSessionLockError(ID);
    }
}

// Keeps sessions from being registered or unregistered between calls of GetNextSession, which by
// itself holds the registry for one step at a time. Each call needs its EndSessionEnumeration,
// also when the walk ends by an exception.
void TBVXEngineManager::BeginSessionEnumeration() {
    SessionsLock->BeginRead(kRegistryReadWait);
}

void TBVXEngineManager::EndSessionEnumeration() {
    SessionsLock->EndRead();
}

// ID is both the place to go on from and the result. The walk ends with false when no further
// session is found. A RetryCount of 0 also gives false without looking, unlike in FindSession,
// where it means no practical limit.
bool TBVXEngineManager::GetNextSession(int32_t& ID, TBVXEngineSessionManager*& Session, bool Lock,
                                       int32_t RetryCount, int32_t RetryWait, int32_t ExcludedID) {
    if (Lock) CheckSessionLockOrder();
    bool result = false;
    uint32_t attempts = 0;
    const auto retries = static_cast<uint32_t>(RetryCount);
    while (!result && attempts < retries) {
        const int32_t saved = ID;
        {
            TRegistryReadGuard guard(*SessionsLock);
            TBVXHandleObject* obj = nullptr;
            if (!Sessions->FindNext(ID, obj) || obj == nullptr) return false;
            Session = AsSession(obj);
            // The excluded session is still returned, but without being locked, so the caller must
            // not unlock it. Without Lock this holds for every session.
            result = Lock && ID != ExcludedID ? Sessions->LockHandle(Session, 1, 0) : true;
        }
        if (Lock && !result) {
            SleepMilliseconds(RetryWait);
            ++attempts;
            // Raised before ID is put back, so that the error names the session that refused its
            // lock.
            if (attempts == retries) RaiseSessionLockError(ID);
            // FindNext has already moved ID on, so the old value is restored to try the same
            // session again. From 4 with 7 next, a refused lock on 7 sets ID back to 4; the next
            // turn finds 7 again, or the one after it if 7 has left.
            ID = saved;
        }
    }
    return result;
}

void TBVXEngineManager::FreeAllSessions() {
    // Taken out under the write lock, freed outside it: a session's
    // destructor unregisters it and takes the write lock itself.
    std::vector<TBVXEngineSessionManager*> leaving;
    // Room for as many sessions as the registry was made for, taken beforehand so that push_back
    // need not allocate. A failure there would lose a session already removed from the registry
    // but not yet listed for deletion.
    leaving.reserve(static_cast<size_t>(BVX_MAX_SESSIONS));
    {
        TRegistryWriteGuard guard(*SessionsLock);
        int32_t handle = 0;
        TBVXHandleObject* obj = nullptr;
        while (Sessions->FindNext(handle, obj)) {
            if (obj == nullptr) continue;
            TBVXEngineSessionManager* session = AsSession(obj);
            Sessions->Remove(session, session->UnlockOnFree);
            leaving.push_back(session);
        }
    }
    // The sessions are deleted here, so they must have been made with new, and pointers to them
    // held elsewhere are dead afterwards.
    for (TBVXEngineSessionManager* session : leaving) delete session;
}

}  // namespace dbengine
