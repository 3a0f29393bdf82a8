// The engine manager of the process: the engine settings, the file managers
// that every session shares, the registry of open sessions and the clock that
// hands out unique timestamps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/foundation/digest.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/handles.h"
#include "dbengine/foundation/logfile.h"
#include "dbengine/foundation/sessionmanager.h"
#include "dbengine/foundation/threads.h"
#include "platform/system/classref.h"
#include "platform/system/object.h"
#include "platform/system/set.h"

namespace dbengine {

class TBVXConfigObject;
class TBVXDatabaseContainer;
class TBVXEngineManager;

// The engine's version, 2.05 as a fixed-point value times 10,000, and its
// build: written into every log record and sent in the client handshake.
constexpr int64_t BVX_ENGINE_VERSION = 20500;
constexpr int32_t BVX_ENGINE_BUILD = 9;
// The signature every engine has unless it is given its own (13 characters).
// Files, cursor streams and messages signed with it are always accepted.
constexpr const char* BVX_DEFAULT_SIGNATURE = "BrevantixCore";
// Sessions one engine manager can hold; a session's number is 1 to this.
constexpr int32_t BVX_MAX_SESSIONS = 4096;
// The smallest log ring the settings accept.
constexpr int32_t BVX_MIN_LOG_FILE_SIZE = 262144;

// The log categories a session writes (bits 0 to 31 of one 32-bit set).
using TBVXLogCategories = platform::TSet<TBVXLogCategory, 32>;
// Sets the category's bit; a value outside 0..31 changes nothing.
void IncludeInSet(TBVXLogCategories& Set, TBVXLogCategory Element);
// Whether the category's bit is set; false for a value outside 0..31.
bool IsInSet(const TBVXLogCategories& Set, TBVXLogCategory Element);

// TBVXEngineManagerSettings: every engine-wide name, extension, limit and
// flag. Each setter does nothing when the new value equals the current one
// (names, extensions and paths compared with SameTextCI; Signature and
// EncryptionPassword with SameTextCS; the rest by value); otherwise it calls
// CheckNotActive("MODIFY ENGINE") and then stores the value.
//
// Ownership: the engine manager owns its settings (a session owns its copy);
// EngineManager is borrowed and may be nil (then nothing counts as active).
// Threading: read without locks from any thread; changed only by the owner's
// thread while the engine is not active.
// Failures: error 408 when a setting is changed while the engine is active;
// the setting keeps its value.
//
// The virtual operations are declared in their slot order.
class TBVXEngineManagerSettings : public platform::TObject {
  public:
    // Class descriptor: the virtual constructor Create(EngineManager).
    using ClassRef = platform::TClassRef<TBVXEngineManagerSettings, TBVXEngineManager*>;
    static const ClassRef& ClassType();

    // Create(EngineManager): the defaults; TempTablesPath is the system's
    // temporary folder.
    explicit TBVXEngineManagerSettings(TBVXEngineManager* AEngineManager);
    TBVXEngineManagerSettings(const TBVXEngineManagerSettings&) = delete;
    TBVXEngineManagerSettings& operator=(const TBVXEngineManagerSettings&) = delete;

    TBVXEngineManager* EngineManager = nullptr;

    // ---- virtual operations, in slot order ----
    // Error 408 "The Brevantix engine cannot be open when performing this
    // operation (Operation)".
    [[noreturn]] virtual void RaiseEngineActive(const std::string& Operation);
    // RaiseEngineActive(Operation) when the engine manager is Active.
    virtual void CheckNotActive(const std::string& Operation);

    // ---- operations ----
    // True when Digest equals SignatureDigest or DefaultSignatureDigest.
    bool SignatureMatches(const TBVXDigest& Digest) const;
    // Nothing for nil; else CheckNotActive("MODIFY ENGINE") (even when nothing
    // differs) and a copy of every setting and digest of Other.
    void Assign(const TBVXEngineManagerSettings* Other);

    // ---- settings ----
    bool StandardNullBehavior() const { return FStandardNullBehavior; }
    void SetStandardNullBehavior(bool Value);
    bool LargeFileSupport() const { return FLargeFileSupport; }
    void SetLargeFileSupport(bool Value);
    bool ExclusiveFileAccess() const { return FExclusiveFileAccess; }
    void SetExclusiveFileAccess(bool Value);
    // Setting the signature or the password also digests the new text.
    const std::string& Signature() const { return FSignature; }
    void SetSignature(const std::string& Value);
    const TBVXDigest& SignatureDigest() const { return FSignatureDigest; }
    const TBVXDigest& DefaultSignatureDigest() const { return FDefaultSignatureDigest; }
    const std::string& EncryptionPassword() const { return FEncryptionPassword; }
    void SetEncryptionPassword(const std::string& Value);
    // The key of the engine's stream cipher.
    const TBVXDigest& EncryptionPasswordDigest() const { return FEncryptionPasswordDigest; }
    bool ConfigMemory() const { return FConfigMemory; }
    void SetConfigMemory(bool Value);
    bool PrivateConfig() const { return FPrivateConfig; }
    void SetPrivateConfig(bool Value);
    const std::string& ConfigPath() const { return FConfigPath; }
    void SetConfigPath(const std::string& Value);
    const std::string& ConfigName() const { return FConfigName; }
    void SetConfigName(const std::string& Value);
    const std::string& ConfigExtension() const { return FConfigExtension; }
    void SetConfigExtension(const std::string& Value);
    const std::string& LockExtension() const { return FLockExtension; }
    void SetLockExtension(const std::string& Value);
    const std::string& LogExtension() const { return FLogExtension; }
    void SetLogExtension(const std::string& Value);
    // A value below BVX_MIN_LOG_FILE_SIZE is taken as that size (before the
    // comparison with the current value).
    int32_t MaxLogFileSize() const { return FMaxLogFileSize; }
    void SetMaxLogFileSize(int32_t Value);
    const TBVXLogCategories& LogCategories() const { return FLogCategories; }
    void SetLogCategories(const TBVXLogCategories& Value);
    const std::string& CatalogName() const { return FCatalogName; }
    void SetCatalogName(const std::string& Value);
    const std::string& CatalogExtension() const { return FCatalogExtension; }
    void SetCatalogExtension(const std::string& Value);
    const std::string& TableExtension() const { return FTableExtension; }
    void SetTableExtension(const std::string& Value);
    const std::string& TableIndexExtension() const { return FTableIndexExtension; }
    void SetTableIndexExtension(const std::string& Value);
    const std::string& TableBlobExtension() const { return FTableBlobExtension; }
    void SetTableBlobExtension(const std::string& Value);
    const std::string& TablePublishExtension() const { return FTablePublishExtension; }
    void SetTablePublishExtension(const std::string& Value);
    // Appended to a configuration or catalog file's name for its safety copy;
    // it has no setter.
    const std::string& OldExtension() const { return FOldExtension; }
    const std::string& BackupExtension() const { return FBackupExtension; }
    void SetBackupExtension(const std::string& Value);
    const std::string& UpdateExtension() const { return FUpdateExtension; }
    void SetUpdateExtension(const std::string& Value);
    const std::string& TempTablesPath() const { return FTempTablesPath; }
    void SetTempTablesPath(const std::string& Value);

  private:
    // Stores Value in Field unless they are equal; a change is refused while
    // the engine is active.
    void ChangeFlag(bool& Field, bool Value);
    void ChangeName(std::string& Field, const std::string& Value);

    bool FStandardNullBehavior = true;
    bool FLargeFileSupport = false;
    bool FExclusiveFileAccess = false;
    std::string FSignature;
    TBVXDigest FSignatureDigest;
    TBVXDigest FDefaultSignatureDigest;
    std::string FEncryptionPassword;
    TBVXDigest FEncryptionPasswordDigest;
    bool FConfigMemory = false;
    bool FPrivateConfig = false;
    std::string FConfigPath;
    std::string FConfigName;
    std::string FConfigExtension;
    std::string FLockExtension;
    std::string FLogExtension;
    int32_t FMaxLogFileSize = 0;
    TBVXLogCategories FLogCategories;
    std::string FCatalogName;
    std::string FCatalogExtension;
    std::string FTableExtension;
    std::string FTableIndexExtension;
    std::string FTableBlobExtension;
    std::string FTablePublishExtension;
    std::string FOldExtension;
    std::string FBackupExtension;
    std::string FUpdateExtension;
    std::string FTempTablesPath;
};

// TBVXEngineOSFileManager: the engine's disk files. Exclusive access follows
// the setting ExclusiveFileAccess (the engine then opens its files exclusively
// and keeps byte-range locks in its own process); row files reach
// 4,000,000,000 bytes, and so do all other files. Settings is borrowed (nil: no exclusive
// access). Threading and failures as TBVXOSFileManager.
class TBVXEngineOSFileManager : public TBVXOSFileManager {
  public:
    TBVXEngineOSFileManager(TBVXEnvironment* Environment, TBVXEngineManagerSettings* ASettings);

    bool GetExclusiveAccess() override;
    int64_t GetMaxRowFileSize() override;  // 4,000,000,000
    int64_t GetMaxFileSize() override;     // 4,000,000,000

    TBVXEngineManagerSettings* Settings = nullptr;
};

// TBVXEngineLargeOSFileManager: the engine's disk files with large-file
// support: row files reach 128,000,000,000 bytes and other files
// 1,000,000,000,000. Otherwise as TBVXEngineOSFileManager.
class TBVXEngineLargeOSFileManager : public TBVXOSFileManager {
  public:
    TBVXEngineLargeOSFileManager(TBVXEnvironment* Environment,
                                 TBVXEngineManagerSettings* ASettings);

    bool GetExclusiveAccess() override;
    int64_t GetMaxRowFileSize() override;  // 128,000,000,000
    int64_t GetMaxFileSize() override;     // 1,000,000,000,000

    TBVXEngineManagerSettings* Settings = nullptr;
};

// TBVXEngineSessionManager: the base of every session registered with an
// engine manager. The constructor registers the session (its number becomes
// its Handle) and the destructor unregisters it.
//
// Ownership: the registry owns the session once registered; the engine
// manager is borrowed and outlives its sessions.
// Threading: see TBVXSessionManager; the registry calls GetConnectionID and
// DisconnectClient from other threads.
// Failures: the constructor raises the registry's capacity error when 4096
// sessions are registered, and "Cannot lock new handle object (%s)" when Lock
// is set and the new number's lock cannot be had (the session is then not
// registered); LockSession raises error 506.
class TBVXEngineSessionManager : public TBVXSessionManager {
  public:
    // Class descriptor of the session family: the virtual constructor
    // Create(EngineManager, Lock). This class is abstract; its descriptor
    // is the root its subclasses' descriptors name as their parent.
    using ClassRef = platform::TClassRef<TBVXEngineSessionManager, TBVXEngineManager*, bool>;
    static const ClassRef& ClassType();

    // Create(EngineManager, Lock): registers the session, taking its registry
    // lock at once when Lock is set.
    TBVXEngineSessionManager(TBVXEngineManager* AEngineManager, bool Lock);
    // Unregisters the session, releasing its registry lock when UnlockOnFree.
    ~TBVXEngineSessionManager() override;

    TBVXEngineManager* EngineManager = nullptr;
    // Whether the registry lock is released when the session is freed.
    bool UnlockOnFree = false;

    // ---- slots 12 to 14: the session's registry lock ----
    void LockSession(int32_t Attempts, int32_t Wait) override;
    [[nodiscard]] bool TryLockSession(int32_t Attempts, int32_t Wait) override;
    void UnlockSession() override;
    // ---- slot 36 ----
    // The number of the connection that serves the session; 0 here.
    virtual int32_t GetConnectionID();
};

// TBVXEngineManager: one per process; every session is created against it.
// The class descriptor's Create makes a whole manager. Whoever constructs one
// directly calls AfterConstruction, which makes the two OS file managers
// through their virtual slots (no base constructor may run a subclass's
// override); a subclass's descriptor does the same.
//
// Ownership: the manager owns its environment, settings, file managers, the
// registry and every session registered in it.
// Threading: shared by all threads. The registry is guarded by SessionsLock
// (readers sleep 1 ms between tries, writers 2 ms, without limit); a session's
// registry lock is its handle's lock counter. No lookup waits for a session's
// lock while it holds the registry lock. NewTimestamp and AdvanceTimestamp
// are serialised by TimestampLock. Start, Stop and the settings belong to the
// owner's thread.
// Failures: error 506 when a session's lock cannot be had within the retries;
// the registry's capacity error (a plain exception) beyond 4096 sessions; a
// failure of DoStart leaves the manager stopped.
//
// The virtual operations are declared in their slot order.
class TBVXEngineManager : public platform::TObject {
  public:
    // Class descriptor: the virtual constructor Create, AfterConstruction
    // included.
    using ClassRef = platform::TClassRef<TBVXEngineManager>;
    static const ClassRef& ClassType();

    // Create: version 2.05, build 9, the environment, the settings, the two
    // memory file managers, the registry and the clock (LastTimestamp := now).
    TBVXEngineManager();
    TBVXEngineManager(const TBVXEngineManager&) = delete;
    TBVXEngineManager& operator=(const TBVXEngineManager&) = delete;
    // Stop, then every session still registered is freed, then the parts in
    // the reverse order of their making. Raises nothing.
    ~TBVXEngineManager() override;

    // Makes OSFileManager and LargeOSFileManager through CreateOSFileManager
    // and CreateLargeOSFileManager; nothing a second time.
    void AfterConstruction();

    // ---- fields, in order ----
    bool Active = false;
    int64_t Version = BVX_ENGINE_VERSION;  // fixed point, times 10,000
    int32_t Build = BVX_ENGINE_BUILD;
    std::unique_ptr<TBVXEnvironment> Environment;
    // Databases that live in memory.
    std::unique_ptr<TBVXMemoryFileManager> MemoryFileManager;
    // The in-memory configuration and the databases "Configuration" and
    // "__Cursor__Cache".
    std::unique_ptr<TBVXMemoryFileManager> ConfigMemoryFileManager;
    std::unique_ptr<TBVXFileManager> OSFileManager;
    std::unique_ptr<TBVXFileManager> LargeOSFileManager;
    // The files of query results over each of the two: in memory while small.
    std::unique_ptr<TBVXFileManager> ResultFileManager;
    std::unique_ptr<TBVXFileManager> LargeResultFileManager;
    std::unique_ptr<TBVXEngineManagerSettings> Settings;
    // The session registry: BVX_MAX_SESSIONS handles with lock counters.
    std::unique_ptr<TBVXHandleObjects> Sessions;
    std::unique_ptr<TBVXReadWriteSection> SessionsLock;
    // The last value NewTimestamp handed out.
    int64_t LastTimestamp = 0;
    std::unique_ptr<TBVXCriticalSection> TimestampLock;

    // ---- virtual operations, in slot order ----
    // A TBVXEngineOSFileManager over this engine's settings.
    virtual std::unique_ptr<TBVXFileManager> CreateOSFileManager();
    // A TBVXEngineLargeOSFileManager over this engine's settings.
    virtual std::unique_ptr<TBVXFileManager> CreateLargeOSFileManager();
    // The start work; nothing here.
    virtual void DoStart();
    // The stop work: FreeAllSessions.
    virtual void DoStop();
    // Error 506 "Cannot lock the session manager (ID: ID)".
    [[noreturn]] virtual void RaiseSessionLockError(int32_t ID);
    // Nothing when Active; else DoStart and Active := true. When DoStart
    // raises, DoStop runs (what it raises is dropped) and the error passes on.
    virtual void Start();
    // When Active: DoStop, and Active := false whether or not it raised.
    virtual void Stop();

    // ---- file managers ----
    // ConfigMemoryFileManager when InMemory, else the large or the normal OS
    // file manager.
    TBVXFileManager* GetFileManager(bool InMemory, bool LargeFiles);
    // MemoryFileManager for an in-memory database; ConfigMemoryFileManager for
    // the databases "Configuration" and "__Cursor__Cache" (any case); else the
    // large or the normal OS file manager.
    TBVXFileManager* GetDatabaseFileManager(const TBVXDatabaseContainer& Database, bool LargeFiles);
    // The large or the normal OS file manager, whatever Object is.
    TBVXFileManager* GetTableFileManager(const TBVXConfigObject* Object, bool LargeFiles);
    // The manager for the files of a query's result whose database keeps its
    // files with Disk: the spill manager over Disk when Disk is one of the two
    // OS file managers, else Disk itself (memory files already are in memory).
    TBVXFileManager* GetResultFileManager(TBVXFileManager* Disk);

    // The name of a collation: the locale code of its locale id (empty when
    // the locale list lacks it) followed by "_CI", "_AI", "_KI" and "_WI" for
    // each of flag bits 20 to 23 that is set.
    void GetCollationName(uint32_t Collation, std::string& Name);

    // ---- the clock ----
    // The current local timestamp value (milliseconds) when it is later than
    // the last value handed out, else the last value plus 1: strictly
    // increasing across threads, even when the clock stands still or goes
    // back.
    int64_t NewTimestamp();
    // Raises the last value handed out to T when T is later.
    void AdvanceTimestamp(int64_t T);

    // ---- the session registry ----
    // Gives Session the lowest free number (1 to 4096) as its Handle, taking
    // its registry lock at once when Lock is set. A full registry raises
    // "Handle objects container capacity (%s) exceeded"; a lock that fails
    // raises "Cannot lock new handle object (%s)" and leaves the session
    // unregistered (plain exceptions).
    void RegisterSession(TBVXEngineSessionManager* Session, bool Lock);
    // Takes Session out of the registry (it is not freed), releasing its
    // registry lock when Unlock is set; its Handle becomes 0.
    void UnregisterSession(TBVXEngineSessionManager* Session, bool Unlock);
    // Session's registry lock with Attempts tries (counted unsigned) and Wait
    // milliseconds between them; error 506 with its number when it fails.
    void LockSession(TBVXEngineSessionManager* Session, int32_t Attempts, int32_t Wait);
    [[nodiscard]] bool TryLockSession(TBVXEngineSessionManager* Session, int32_t Attempts,
                                      int32_t Wait);
    // False when Session's registry lock was not held.
    bool UnlockSession(TBVXEngineSessionManager* Session);
    // The session numbered ID. Without Lock: true as soon as it is found.
    // With Lock: one try of its lock per pass; when had and ClientID is not
    // empty, the session must match ClientID, SessionName (ignoring case) and
    // ConnectionID, else it is unlocked and the result is false. When busy and
    // Interrupt is set, a matching session (any session for an empty ClientID)
    // is asked to DisconnectClient. A busy session is tried again after
    // RetryWait ms; the RetryCount-th failed pass (counted unsigned) raises
    // error 506. False when no session has the number.
    bool FindSession(int32_t ID, TBVXEngineSessionManager*& Session, bool Lock, int32_t RetryCount,
                     int32_t RetryWait, bool Interrupt, const std::string& ClientID,
                     const std::string& SessionName, int32_t ConnectionID);
    // The registry's shared lock around a walk with GetNextSession.
    void BeginSessionEnumeration();
    void EndSessionEnumeration();
    // The next session after number ID (0 starts at the first); ID becomes its
    // number. With Lock (unless it is ExcludedID) the session's lock is tried
    // once per pass; a busy session is tried again after RetryWait ms, and the
    // RetryCount-th failure (counted unsigned: -1 is no limit) raises error
    // 506. False when there is no further session, or when RetryCount is 0.
    bool GetNextSession(int32_t& ID, TBVXEngineSessionManager*& Session, bool Lock,
                        int32_t RetryCount, int32_t RetryWait, int32_t ExcludedID);
    // Frees every registered session. Each leaves the registry first as its
    // own destructor would take it out (its lock released when UnlockOnFree),
    // and is freed outside the registry's lock.
    void FreeAllSessions();

  private:
    // True when the session's identification matches the given one.
    static bool SessionMatches(TBVXEngineSessionManager& Session, const std::string& ClientID,
                               const std::string& SessionName, int32_t ConnectionID);
};

}  // namespace dbengine
