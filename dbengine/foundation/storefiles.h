// Store files and the store manager: the entries of a store's file list with
// their stream image (what listing a store's files returns, between a server
// and its clients), and the abstract manager of one open store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/handles.h"
#include "dbengine/foundation/stream.h"
#include "platform/system/object.h"

namespace dbengine {

// Kinds of store files (FileKind).
constexpr int32_t BVX_STORE_FILE_PLAIN = 0;
constexpr int32_t BVX_STORE_FILE_BACKUP = 1;
constexpr int32_t BVX_STORE_FILE_UPDATE = 2;

// Lock kinds of TBVXStoreManager::Open.
constexpr uint8_t BVX_STORE_LOCK_NONE = 0;
constexpr uint8_t BVX_STORE_LOCK_SHARED = 1;
constexpr uint8_t BVX_STORE_LOCK_EXCLUSIVE = 2;

// TBVXStoreFile: one entry of a store's file list.
//
// Image: int32 FileKind, string Name, then by kind (plain: CreatedOn, Size,
// ModifiedOn; backup: DatabaseName, DatabasePath, CreatedOn, CreatedBy,
// CompressionLevel, Size, ModifiedOn, IncludesCatalog, CatalogVersion, table
// count and the tables; update: as backup without IncludesCatalog and
// CatalogVersion; other kinds nothing more). Description is not in it.
// Failures: a string or table count beyond what the stream holds raises 601
// "The store file <name> is corrupt (...)".
class TBVXStoreFile : public platform::TObject {
  public:
    int32_t FileKind = BVX_STORE_FILE_PLAIN;
    std::string Name;
    std::string Description;
    std::string DatabaseName;
    std::string DatabasePath;
    int64_t CreatedOn = 0;
    std::string CreatedBy;
    int32_t CompressionLevel = 0;
    int64_t Size = 0;
    int64_t ModifiedOn = 0;
    bool IncludesCatalog = false;
    int64_t CatalogVersion = 0;  // Currency: the version times 10,000
    // "<table name>\t<number>" per table of a backup or update file.
    std::vector<std::string> Tables;

    // The table count becomes N (new entries empty).
    void SetTableCount(int32_t N);
    void Assign(const TBVXStoreFile& Other);
    void SaveToStream(TBVXMemoryStream& Stream) const;
    void LoadFromStream(TBVXMemoryStream& Stream);
};

// TBVXStoreFilesList: the owned entries of a store's file list.
// Capacity grows in steps of 64 and never shrinks.
// Failures: a count beyond what the stream can hold raises 601 before any
// entry is read; a failing entry leaves the entries read so far (each entry
// is added before it is read).
class TBVXStoreFilesList : public platform::TObject {
  public:
    std::vector<std::unique_ptr<TBVXStoreFile>> Items;  // the first Count are in use
    int32_t Count = 0;
    int32_t Capacity = 0;

    TBVXStoreFilesList() = default;
    ~TBVXStoreFilesList() override;

    TBVXStoreFile* GetItem(int32_t Index) const {
        return Items.at(static_cast<size_t>(Index)).get();
    }
    // Frees the entries, last first; Count becomes 0 also when freeing fails.
    void Clear();
    void SetCapacity(int32_t N);
    // The list takes Entry over.
    void Add(TBVXStoreFile* Entry);
    void Assign(const TBVXStoreFilesList& Other);
    void LoadFromStream(TBVXMemoryStream& Stream);
    void SaveToStream(TBVXMemoryStream& Stream) const;
};

// TBVXStoreManager: the manager of one open store, registered in its
// session's store table. The local family implements it on folders, the
// remote family sends each file operation as one request (its function code
// in the comment).
//
// A read or a write is a bracket: every BeginReadFile or BeginWriteFile is
// followed by exactly one matching end or cancel. One file at a time.
class TBVXStoreManager : public TBVXHandleObject {
  public:
    bool Active = false;
    std::unique_ptr<TBVXStoreFilesList> FilesList;

    TBVXStoreManager();

    // ---- virtual operations, in slot order ----
    virtual void Open(uint8_t LockKind);                             // base: Active true
    virtual void Close(bool Force);                                  // base: Active false
    virtual void ListFiles(const std::string& Pattern) = 0;          // 401
    virtual int64_t BeginReadFile(const std::string& FileName) = 0;  // 402: the size
    // Up to Count bytes into Stream's buffer at its position, which must
    // already have room; returns the bytes read (0 at the end).
    virtual int32_t ReadFile(TBVXMemoryStream& Stream, int32_t Count) = 0;  // 403
    virtual void CancelReadFile() = 0;                                      // 404
    virtual void EndReadFile() = 0;                                         // 405
    virtual void BeginWriteFile(const std::string& FileName) = 0;           // 406
    // Count bytes from Stream's position; returns the bytes written.
    virtual int32_t WriteFile(TBVXMemoryStream& Stream, int32_t Count) = 0;  // 407
    // Abandons the write; the partial file is deleted.
    virtual void CancelWriteFile() = 0;                                                   // 408
    virtual void EndWriteFile() = 0;                                                      // 409
    virtual void CopyFile(const std::string& FromName, const std::string& ToName) = 0;    // 410
    virtual void RenameFile(const std::string& FromName, const std::string& ToName) = 0;  // 411
    virtual void DeleteFile(const std::string& FileName) = 0;                             // 412
};

}  // namespace dbengine
