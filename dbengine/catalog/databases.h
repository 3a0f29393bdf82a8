// Database entries of the configuration: where a database's files are, how
// its catalog is stored, and who may do what with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dbengine/catalog/privileges.h"

namespace dbengine {

class TBVXCatalog;

// TBVXDatabaseContainer: the configuration's entry of one database, kind word
// "database". A database whose entry is InMemory keeps its files in the
// engine manager's memory file manager; any other keeps them in its Path.
// Messages name a database without "in the configuration".
//
// Ownership and threading as TBVXConfigObject: each session works on its own
// configuration tree. Catalog is borrowed from the database's catalog manager.
class TBVXDatabaseContainer : public TBVXPrivilegedConfigObject {
  public:
    static const ClassRef& ClassType();

    // ---- fields after the base's, in order ----
    std::string Path;  // the database folder; empty for an in-memory database
    bool InMemory = false;
    bool EncryptedCatalog = false;
    int32_t DefaultCollation = 0;    // locale value; 0 is "ANSI"
    int32_t Setting32 = 4096;        // stored and copied, not interpreted
    TBVXCatalog* Catalog = nullptr;  // while loaded; not owned
    bool SessionPrivate = false;     // one copy per session in memory; not streamed
    // The session's manager of the database in its handle table; 0 none.
    // Neither streamed nor copied.
    int32_t Handle = 0;

    // ---- overrides ----
    std::string GetTypeName() const override;        // "database"
    std::string GetParentName() const override;      // empty
    std::string GetParentTypeName() const override;  // empty
    // Database lock file: shared and exclusive at 4096 (4096 bytes), read and
    // write over every table's bytes from 16,793,601 (16,777,216 bytes),
    // transaction over every table's byte from 16,789,505 (4096 bytes).
    int64_t LockOffset(uint8_t Kind) const override;
    int64_t LockLength(uint8_t Kind) const override;
    // Path, InMemory, EncryptedCatalog, Setting32, DefaultCollation.
    void Assign(const TBVXConfigObject& Source) override;
    // After the privileged image: Path, InMemory, EncryptedCatalog (read
    // from images newer than 1.06), Setting32, DefaultCollation (read from
    // images of 2.04 on).
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    // Select, Create, Alter, Drop, Maintain, Backup and Restore.
    void GrantAllPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee) override;
    // Select.
    void GrantStandardPrivileges(const TBVXUser* Grantor,
                                 const TBVXAuthorization& Grantee) override;
    // The entry's own references, then those of the tables, views and
    // routines of its catalog's Default schema, between the configuration's
    // CatalogReadStarting and CatalogReadEnded (also after an error). Without
    // a loaded catalog: RaiseCatalogNotRead.
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    // The same lists inside CatalogUpdateStarting and CatalogUpdateEnded; a
    // failure there calls CatalogUpdateFailed and is not passed on, so one
    // unreadable database does not stop a rename or drop elsewhere.
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    void DropReferenceTo(TBVXConfigObject& Target) override;
    // Write (4) and transaction (5) lock states, the lock count and the
    // in-transaction state reach every table of the current transaction (the
    // Default schema's transaction tables) after the entry itself; clearing
    // the in-transaction state clears those tables first.
    void SetLockState(uint8_t Kind) override;
    void ClearLockState(uint8_t Kind) override;
    void IncLockCount() override;
    void DecLockCount() override;
    void SetInTransaction() override;
    void ClearInTransaction() override;

    // ---- virtual operations added, in slot order ----
    // Error 100 "The catalog was not read properly".
    [[noreturn]] virtual void RaiseCatalogNotRead();

    // ---- non-virtual operations ----
    // Store the value; Changed(True) only when it differs (the path compared
    // ignoring case).
    void SetPath(const std::string& Value);
    void SetInMemory(bool Value);
    void SetEncryptedCatalog(bool Value);
    void SetDefaultCollation(int32_t Value);

    // Create(Root): an on-disk entry without a path, owned by System.
    explicit TBVXDatabaseContainer(TBVXConfig* ARoot);
    // Create(Root, Owner).
    TBVXDatabaseContainer(TBVXConfig* ARoot, const TBVXUser* AOwner);

  private:
    // Runs Change on the loaded catalog inside the update notifications.
    void UpdateCatalog(const std::function<void()>& Change);
};

// TBVXDatabaseContainers: the configuration's databases, kind word
// "database", at most 4,096.
class TBVXDatabaseContainers : public TBVXPrivilegedConfigObjects {
  public:
    static const TBVXConfigObjectsClassRef& ClassType();
    static std::string GetSystemTableName();  // "Databases"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;        // "database"
    std::string GetParentName() const override;      // empty
    std::string GetParentTypeName() const override;  // empty
    int32_t MaxCount() const override;               // 4,096
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    std::unique_ptr<TBVXPrivilegedConfigObject> CreateItemFor(const TBVXUser* Owner) override;

    TBVXDatabaseContainer* Item(int32_t Index) const;
    TBVXDatabaseContainer* FindDatabase(const std::string& AName, bool MustExist);

    explicit TBVXDatabaseContainers(TBVXConfig* ARoot);
};

}  // namespace dbengine
