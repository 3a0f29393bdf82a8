// Stores: named places for backup and update files, a local folder or a
// store on a remote database server, with their connection settings.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/privileges.h"

namespace dbengine {

// The defaults of a store's connection settings.
constexpr const char* BVX_DEFAULT_STORE_ADDRESS = "127.0.0.1";
constexpr int32_t BVX_DEFAULT_STORE_PORT = 12010;
constexpr const char* BVX_DEFAULT_ENCRYPTION_PASSWORD = "mossyharbor";
constexpr int32_t BVX_DEFAULT_STORE_COMPRESSION = 6;
constexpr int32_t BVX_DEFAULT_STORE_TIMEOUT = 180;
constexpr int32_t BVX_DEFAULT_STORE_PING_INTERVAL = 60;

// Store types.
constexpr int32_t BVX_STORE_LOCAL = 1;
constexpr int32_t BVX_STORE_REMOTE = 2;

// TBVXStore: a store entry, kind word "store".
class TBVXStore : public TBVXPrivilegedConfigObject {
  public:
    static const ClassRef& ClassType();

    // ---- fields after the base's, in order ----
    int32_t StoreType = 0;  // 1 local, 2 remote, 0 never defined
    std::string Path;       // the folder of a local store
    bool LocalFlag = false;
    std::string Address = BVX_DEFAULT_STORE_ADDRESS;
    std::string Host;
    int32_t Port = BVX_DEFAULT_STORE_PORT;
    std::string Service;
    std::string Signature;
    bool Encrypted = false;
    std::string EncryptionPassword = BVX_DEFAULT_ENCRYPTION_PASSWORD;
    int32_t Compression = BVX_DEFAULT_STORE_COMPRESSION;
    int32_t Timeout = BVX_DEFAULT_STORE_TIMEOUT;
    bool Ping = true;
    int32_t PingInterval = BVX_DEFAULT_STORE_PING_INTERVAL;
    std::string UserName;
    std::string Password;
    std::string RemoteStore;
    int32_t LockIndex = 0;
    // The session's manager of the store in its handle table; 0 none.
    // Neither streamed nor copied.
    int32_t Handle = 0;

    // ---- overrides ----
    std::string GetTypeName() const override;  // "store"
    // Shared and exclusive locks at 33,562,626 + 4096 x LockIndex, 4096 bytes.
    int64_t LockOffset(uint8_t Kind) const override;
    int64_t LockLength(uint8_t Kind) const override;
    void Assign(const TBVXConfigObject& Source) override;  // every field but LockIndex
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    // Select, Create, Alter and Drop.
    void GrantAllPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee) override;
    // Select.
    void GrantStandardPrivileges(const TBVXUser* Grantor,
                                 const TBVXAuthorization& Grantee) override;

    // "Local", "Remote" or empty.
    std::string GetStoreTypeName() const;

    // ---- setters: store and Changed(True) only when the value differs
    // (texts ignoring case) ----
    void SetStoreType(int32_t Value);
    void SetPath(const std::string& Value);
    void SetLocalFlag(bool Value);
    void SetAddress(const std::string& Value);
    void SetHost(const std::string& Value);
    void SetPort(int32_t Value);
    void SetService(const std::string& Value);
    void SetSignature(const std::string& Value);
    void SetEncrypted(bool Value);
    void SetEncryptionPassword(const std::string& Value);
    void SetCompression(int32_t Value);
    void SetTimeout(int32_t Value);
    void SetPing(bool Value);
    void SetPingInterval(int32_t Value);
    void SetUserName(const std::string& Value);
    void SetPassword(const std::string& Value);
    void SetRemoteStore(const std::string& Value);
    void SetLockIndex(int32_t Value);

    explicit TBVXStore(TBVXConfig* ARoot);
    TBVXStore(TBVXConfig* ARoot, const TBVXUser* AOwner);
};

// What CREATE STORE and ALTER STORE give; an empty text or a negative number
// means "not given".
struct TBVXStoreDefinition {
    std::string Path;  // a local store when given
    std::string Address;
    std::string Host;
    int32_t Port = -1;
    std::string Service;
    std::string Signature;
    std::string EncryptionPassword;
    int32_t Compression = -1;
    int32_t Timeout = -1;
    int32_t PingInterval = -1;
    std::string UserName;
    std::string Password;
    std::string RemoteStore;
};

// Sets a store's fields from a definition in the order of the statements:
// a local path, or the remote settings with their defaults for what is not
// given. Description and Attributes are the caller's.
void DefineStore(TBVXStore& Store, const TBVXStoreDefinition& Definition);

// TBVXStores: the configuration's stores, kind word "store", at most 4,096.
class TBVXStores : public TBVXPrivilegedConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Stores"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;  // "store"
    int32_t MaxCount() const override;         // 4,096
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    std::unique_ptr<TBVXPrivilegedConfigObject> CreateItemFor(const TBVXUser* Owner) override;

    TBVXStore* Item(int32_t Index) const;
    TBVXStore* FindStore(const std::string& AName, bool MustExist);

    explicit TBVXStores(TBVXConfig* ARoot);
};

// TBVXStoreFiles: the item-less list class of the system table "Files".
class TBVXStoreFiles : public TBVXConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Files"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXStoreFiles(TBVXConfig* ARoot);
};

}  // namespace dbengine
