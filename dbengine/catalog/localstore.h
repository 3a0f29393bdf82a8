// The local store manager: a store's folder opened by a local session, its
// listing with the details of backup and update files, files streamed in and
// out block by block, copied, renamed and deleted, and the store itself
// removed or renamed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/foundation/files.h"
#include "dbengine/foundation/storefiles.h"

namespace dbengine {

class TBVXLocalSession;
class TBVXSessionManager;
class TBVXStore;

// A store file is a bare name in the store's folder: an empty name, "." or
// "..", or one with a folder separator, a drive or a NUL byte would reach
// another file; raises 1306 "Error with the store <StoreName> (The file name
// <FileName> must not name a folder)" through Session.
void CheckStoreFileName(TBVXSessionManager& Session, const std::string& StoreName,
                        const std::string& FileName);

// TBVXLocalStoreManager: one store of the configuration opened by a local
// session. Every file name is the store's folder, a separator and the name;
// names with a folder part are refused (CheckStoreFileName).
//
// Ownership: owns TransferFile; Store, SessionManager and FileManager are
// borrowed (the session keeps the manager in its store handle table and
// frees it before the store entry goes).
// Threading: the session's thread only.
// Failures: the file manager's 600 family and the lock manager's 300 and 301
// pass through; 401 for a folder that does not exist and cannot be made;
// 1306 for refused file names and for copies that read or write short.
// Open and Close nest; at most one file transfer is open at a time and
// opening another ends the previous one.
class TBVXLocalStoreManager : public TBVXStoreManager {
  public:
    // Create(Store, SessionManager, FileManager).
    TBVXLocalStoreManager(TBVXStore* AStore, TBVXLocalSession* ASessionManager,
                          TBVXFileManager* AFileManager);
    // Close(true); what it raises is dropped.
    ~TBVXLocalStoreManager() override;

    // ---- fields, in order ----
    TBVXLocalSession* SessionManager = nullptr;
    TBVXStore* Store = nullptr;
    int32_t OpenCount = 0;  // nesting of Open
    bool Closing = false;   // re-entrance guard of Close
    bool Reading = false;   // a transfer is open for reading
    bool Writing = false;   // a transfer is open for writing
    TBVXFileManager* FileManager = nullptr;
    std::unique_ptr<TBVXFileStream> TransferFile;

    // ---- the store manager's operations, in slot order ----
    // LockStore(LockKind); the first open checks the folder (made when
    // missing) and opens the base, releasing a lock it took when that fails.
    void Open(uint8_t LockKind) override;
    // Ignored while a Close runs. One open less; at the last one, or with
    // Force: the transfer closed, the base closed and the store's lock
    // released; OpenCount 0 afterwards. A failure is logged (39) and passes.
    void Close(bool Force) override;
    // FilesList := an entry per file (not folder) of the store's folder whose
    // name matches Pattern ('*' and '?'); backup and update files with the
    // details of their headers, anything that does not read as one a plain
    // file; a file that cannot be opened is left out.
    void ListFiles(const std::string& Pattern) override;
    // Ends an open transfer (a write is cancelled), opens the file for
    // reading and answers its size.
    int64_t BeginReadFile(const std::string& FileName) override;
    // Up to Count bytes into Stream's buffer at its position (as far as its
    // capacity reaches); the count read, 0 at the end or with no read open.
    int32_t ReadFile(TBVXMemoryStream& Stream, int32_t Count) override;
    void CancelReadFile() override;  // closes the file
    void EndReadFile() override;     // closes the file
    // Ends an open transfer (a write is cancelled), creates the file
    // exclusively (an existing one is emptied).
    void BeginWriteFile(const std::string& FileName) override;
    // Count bytes (as far as Stream holds them) from Stream's position; the
    // count written, 0 with no write open.
    int32_t WriteFile(TBVXMemoryStream& Stream, int32_t Count) override;
    // Closes the file and deletes it.
    void CancelWriteFile() override;
    void EndWriteFile() override;  // closes the file
    // Copies FromName to ToName in 65,536-byte blocks with status messages
    // and progress; a copy stopped through progress, or one that fails,
    // leaves no target. A failure passes on after its status message.
    void CopyFile(const std::string& FromName, const std::string& ToName) override;
    // An existing ToName is refused by the file manager.
    void RenameFile(const std::string& FromName, const std::string& ToName) override;
    void DeleteFile(const std::string& FileName) override;

    // ---- virtual operations added, in slot order ----
    // 402 "The store <name> must be open in order to perform this operation
    // (Operation)".
    [[noreturn]] virtual void RaiseNotOpen(const std::string& Operation);
    // 403 "The store <name> is read-only and this operation cannot be
    // performed (Operation)".
    [[noreturn]] virtual void RaiseReadOnly(const std::string& Operation);
    // 401 "The path specified for the store <name> does not exist (Path)".
    [[noreturn]] virtual void RaisePathNotFound(const std::string& Path);
    // RaisePathNotFound when the store has no folder of its own (a blank
    // path, which would otherwise mean the configuration folder, or a remote
    // store), or when its folder is missing and cannot be made.
    virtual void CheckPath();
    // An open read is ended, an open write cancelled.
    virtual void CloseTransfer();
    // Under the store's exclusive lock: unless KeepFiles, every file of a
    // local store's existing folder is deleted and the folder removed. A
    // store without a folder of its own deletes nothing.
    virtual void DropStore(bool KeepFiles);
    // Under the store's exclusive lock, the store takes NewName.
    virtual void RenameStore(const std::string& NewName);

    // ---- non-virtual ----
    // The store's Path when absolute, else under the configuration folder.
    std::string GetStorePath();
    // The store's folder and Name, after CheckStoreFileName.
    std::string GetFileName(const std::string& Name);
    // The store object's lock of Kind in the configuration lock file (0 does
    // nothing); true when a new lock was taken.
    bool LockStore(uint8_t Kind);
    void UnlockStore(uint8_t Kind);
    // Fills Entry from File (name, size and times are set by the caller's
    // ListFiles): a backup or update file by its extension whose header
    // reads and carries the session's signature, else a plain file.
    void ReadFileInfo(TBVXStoreFile& Entry, TBVXFileStream& File);

  private:
    // Whether the store has a folder of its own to list, copy in and drop.
    bool HasFolder() const;
};

// A local store opened (shared) through the session for one operation on its
// files; a remote store is refused with the session's store error. When it
// goes, a transfer still open is given back (a read ended, a write cancelled,
// so that it keeps no file) and the store is closed; what that raises is
// dropped, the operation's own outcome stands.
class TBVXOpenedLocalStore {
  public:
    TBVXOpenedLocalStore(TBVXLocalSession& ASession, const std::string& StoreName);
    ~TBVXOpenedLocalStore();
    TBVXOpenedLocalStore(const TBVXOpenedLocalStore&) = delete;
    TBVXOpenedLocalStore& operator=(const TBVXOpenedLocalStore&) = delete;

    // The stream of the file being read or written.
    TBVXFileStream& File() { return *Local->TransferFile; }

    TBVXLocalSession& Session;
    TBVXStoreManager* Manager = nullptr;
    TBVXLocalStoreManager* Local = nullptr;
};

}  // namespace dbengine
