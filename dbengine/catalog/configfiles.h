// The configuration file and the catalog files: a 56-byte header and the
// root object's image, kept in step with the file across sessions and processes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dbengine/catalog/configobjects.h"
#include "dbengine/foundation/digest.h"
#include "dbengine/foundation/lockfile.h"
#include "dbengine/foundation/logfile.h"
#include "dbengine/foundation/stream.h"

namespace dbengine {

class TBVXCatalog;
class TBVXConfig;
class TBVXDatabaseContainer;
class TBVXFileManager;
class TBVXFileStream;
class TBVXLocalDatabaseManager;
class TBVXLocalSession;

// The container's layout.
constexpr int32_t BVX_CONFIG_HEADER_SIZE = 56;
constexpr int32_t BVX_CONFIG_HEADER_FIELDS = 49;
constexpr int32_t BVX_CONFIG_RESERVED_OFFSET = 41;
constexpr int32_t BVX_CONFIG_BODY_GRANULARITY = 65536;
// The reserved word while a save is under way: the file's body may be torn
// and its backup copy holds the image before the save.
constexpr int32_t BVX_CONFIG_SAVE_IN_PROGRESS = 1;

// TBVXConfigObjectManager: reads and writes the file of one root object (the
// configuration or a catalog) and carries the read and update brackets.
//
// A save is made safe against a crash or a failed write: the backup copy is
// written and flushed, the header is written with its reserved word set to
// BVX_CONFIG_SAVE_IN_PROGRESS and flushed, then the body, then the header
// with the word cleared. Whoever reads the header with the word set restores
// the file from the backup copy, under the transaction and write locks,
// before reading; a file whose word is 0 reads as it always did.
//
// Ownership: Root, LockManager and FileManager are borrowed and outlive the
// manager; File, the streams and digests are owned.
// Threading: one session's thread; the file's critical section guards each
// seek with its read or write, the lock file orders sessions and processes.
// Failures: 100 for a header that fails its checks or a damaged body (then
// nothing is loaded), 101 for an update of a read-only root; lock errors 300
// and 301; the file manager's 600 family.
//
// The virtual operations are declared in their slot order.
class TBVXConfigObjectManager : public platform::TObject {
  public:
    using TRootEvent = std::function<void(TBVXLockableConfigObject*)>;

    TBVXConfigObjectManager(TBVXLockableConfigObject* ARoot, TBVXFileManager* AFileManager,
                            TBVXLockManager* ALockManager);
    TBVXConfigObjectManager(const TBVXConfigObjectManager&) = delete;
    TBVXConfigObjectManager& operator=(const TBVXConfigObjectManager&) = delete;
    // Close, swallowing what closing raises.
    ~TBVXConfigObjectManager() override;

    // ---- fields, in order ----
    TBVXLockableConfigObject* Root = nullptr;
    TBVXLockManager* LockManager = nullptr;
    TBVXFileManager* FileManager = nullptr;
    std::string FileName;
    std::unique_ptr<TBVXFileStream> File;
    std::string BackupFileName;
    std::unique_ptr<TBVXMemoryStream> HeaderStream;
    int32_t BodyLength = 0;
    std::unique_ptr<TBVXMemoryStream> BodyStream;
    std::unique_ptr<TBVXDigest> SignatureDigest;
    std::unique_ptr<TBVXDigest> PasswordDigest;
    int32_t CharacterSetMark = 0;
    bool Encrypted = false;
    int32_t ChangeCounter = 0;
    int32_t Reserved = 0;
    uint8_t Padding[BVX_CONFIG_HEADER_SIZE - BVX_CONFIG_HEADER_FIELDS] = {};
    bool Opened = false;
    int32_t ReadCount = 0;
    bool Updating = false;
    TRootEvent OnAfterLoadSave;
    TRootEvent OnBeforeLoad;
    TRootEvent OnBeforeSave;

    // ---- virtual operations, in slot order ----
    // Re-reads the image when the file's change counter moved; true when it did.
    virtual bool CheckForChanges();
    virtual std::string GetFileName();        // FileName here
    virtual std::string GetBackupFileName();  // BackupFileName here
    [[noreturn]] virtual void RaiseMetadataError(const std::string& Message);
    [[noreturn]] virtual void RaiseReadOnlyError();
    virtual void DoOpen();
    virtual void DoClose();
    virtual void GetSignatureDigest(TBVXDigest& Digest) = 0;
    virtual bool SignatureMatches(const TBVXDigest& Digest) = 0;
    virtual bool GetEncrypted() = 0;
    virtual void GetPasswordDigest(TBVXDigest& Digest) = 0;

    // ---- public operations ----
    // Takes the header fields from the slots and keys the streams; once,
    // right after construction.
    void InitializeHeader();
    // Opens or creates the file; a refresh when already open.
    void Open();
    void Close();
    void BeginRead();
    void EndRead();
    void BeginUpdate();
    void EndUpdate();
    void CancelUpdate();
    // Removes the file (a dropped database); never raises.
    void Delete();

  protected:
    // The reading and writing steps of the container.
    void ReadHeader();
    void ReadBody();
    void WriteBody();
    // Writes the header with the counter moved on and the reserved word 0.
    void WriteHeader();
    // Writes the header as last read, with the reserved word set, and flushes.
    void MarkSaveInProgress();
    void CreateBackupCopy();
    // false when there is no backup copy.
    bool RestoreBackupCopy();
    void DeleteBackupCopy();

  private:
    void WriteHeaderFields(bool MoveCounter);
    // The header with the reserved word Mark, enciphered when the file is,
    // written and flushed.
    void WriteHeaderBytes(int32_t Mark, bool MoveCounter);
    void RaiseCannotWrite(const std::string& Name);
    void ReadHeaderFields();
    void CheckHeader();
    void LoadRoot();
    void SaveRoot();
    void OpenExisting();
    void CreateNewFile();
    // The file's 56 header bytes, deciphered, in HeaderStream at position 0.
    void LoadHeaderBytes();
    // When the file carries the save-in-progress mark: restore it from the
    // backup copy under the transaction and write locks.
    void RecoverInterruptedSave();
    void SaveUnderWriteLock();
    std::string RootName() const;
};

// The folder of a session's configuration, configuration lock and log files:
// the configuration path on disk; in memory the client identifier, and for a
// private configuration also the session's number and name, each as a folder.
std::string SessionConfigFolder(TBVXLocalSession& Session);

// TBVXConfigManager: the configuration file of a local session, always
// enciphered with the session's encryption password; the session's current
// or the default signature is accepted.
//
// Ownership: SessionManager is the owner and outlives the manager.
class TBVXConfigManager : public TBVXConfigObjectManager {
  public:
    TBVXConfigManager(TBVXConfig* AConfig, TBVXLocalSession* ASessionManager,
                      TBVXFileManager* AFileManager, TBVXLockManager* ALockManager);

    TBVXLocalSession* SessionManager = nullptr;

    std::string GetFileName() override;
    std::string GetBackupFileName() override;
    void GetSignatureDigest(TBVXDigest& Digest) override;
    bool SignatureMatches(const TBVXDigest& Digest) override;
    bool GetEncrypted() override;  // true
    void GetPasswordDigest(TBVXDigest& Digest) override;
};

// TBVXConfigLockManager: the configuration's lock file of a local session
// (ConfigName + LockExtension in the session's configuration folder); it
// keeps the session slot number itself.
//
// Ownership: SessionManager is the owner and outlives the manager.
class TBVXConfigLockManager : public TBVXLockManager {
  public:
    TBVXConfigLockManager(TBVXConfig* AConfig, TBVXLocalSession* ASessionManager,
                          TBVXFileManager* AFileManager);
    // Releases the slot and closes the file; raises nothing.
    ~TBVXConfigLockManager() override;

    TBVXLocalSession* SessionManager = nullptr;
    int32_t SessionID = 0;

    std::string GetLockFileName() override;
    int32_t GetSessionID() override { return SessionID; }
    void SetSessionID(int32_t Value) override { SessionID = Value; }
};

// TBVXLocalLogManager: the configuration's log file of a local session
// (ConfigName + LogExtension in the session's configuration folder), at most
// the session's MaxLogFileSize long.
class TBVXLocalLogManager : public TBVXLogManager {
  public:
    TBVXLocalLogManager(TBVXLog* ALog, TBVXLocalSession* ASessionManager,
                        TBVXFileManager* AFileManager, TBVXLockManager* ALockManager);

    TBVXLocalSession* SessionManager = nullptr;

    std::string GetLogFileName() override;
};

// The folder of a database's catalog and lock files. In memory (the
// database's file manager keeps its files in memory): the client identifier,
// for a session-private database also the session's number and name, then
// the database's name, each as a folder. On disk: the database folder.
std::string DatabaseFilesFolder(TBVXLocalDatabaseManager& DatabaseManager);

// TBVXCatalogManager: the catalog file of one database opened by a local
// database manager; enciphered as the database's EncryptedCatalog says, with
// the session's password; the session's current or the default signature is
// accepted.
//
// The backup copy lies beside the catalog file (also in memory, so that two
// in-memory databases never share one backup name).
// Ownership: DatabaseManager is the owner and outlives the manager; Catalog
// is the root, owned by the database manager.
class TBVXCatalogManager : public TBVXConfigObjectManager {
  public:
    TBVXCatalogManager(TBVXCatalog* ACatalog, TBVXLocalDatabaseManager* ADatabaseManager,
                       TBVXFileManager* AFileManager, TBVXLockManager* ALockManager);

    TBVXLocalDatabaseManager* DatabaseManager = nullptr;
    TBVXCatalog* Catalog = nullptr;

    std::string GetFileName() override;
    std::string GetBackupFileName() override;
    void GetSignatureDigest(TBVXDigest& Digest) override;
    bool SignatureMatches(const TBVXDigest& Digest) override;
    bool GetEncrypted() override;  // the database's EncryptedCatalog
    void GetPasswordDigest(TBVXDigest& Digest) override;
};

// TBVXDatabaseLockManager: a database's lock file for one local session
// (LockFileName, CatalogName + LockExtension, in DatabaseFilesFolder). It
// keeps the session slot number itself; the constructor takes the slot the
// session holds in the configuration's lock file, so that one session has
// the same slot in both, except while the configuration is kept in memory
// without the private flag: then Activate claims the lowest free slot.
//
// Ownership: DatabaseManager is the owner and outlives the manager; the
// database entry (the lock file's owner) belongs to the configuration.
class TBVXDatabaseLockManager : public TBVXLockManager {
  public:
    TBVXDatabaseLockManager(TBVXDatabaseContainer* ADatabase,
                            TBVXLocalDatabaseManager* ADatabaseManager,
                            TBVXFileManager* AFileManager);
    // Releases the slot and closes the file; raises nothing.
    ~TBVXDatabaseLockManager() override;

    TBVXLocalDatabaseManager* DatabaseManager = nullptr;
    int32_t SessionID = 0;

    std::string GetLockFileName() override;
    int32_t GetSessionID() override { return SessionID; }
    void SetSessionID(int32_t Value) override { SessionID = Value; }
};

}  // namespace dbengine
