// The catalog bases: configuration objects and lists that belong to one
// database's catalog and take their IDs, version and change reports from it.
#pragma once

#include <cstdint>
#include <string>

#include "dbengine/catalog/configobjects.h"
#include "dbengine/catalog/privileges.h"

namespace dbengine {

class TBVXCatalog;
class TBVXColumn;
class TBVXUser;

// TBVXCatalogObject: a configuration object of a catalog. Without a catalog
// it has version 0, is never modified and takes no ID; a change reaches the
// catalog only when the object is placed (has a parent) and is neither
// System, Internal nor Temporary, so building a detached object or changing
// a temporary one never marks the catalog file dirty.
// Ownership: Catalog is borrowed.
class TBVXCatalogObject : public TBVXConfigObject {
  public:
    TBVXCatalog* Catalog = nullptr;

    int64_t GetVersion() const override;
    bool IsModified() const override;
    void Changed(bool Modified) override;
    // ID 0: the catalog's next ID.
    void AssignID() override;

    // Create(Config, Catalog).
    TBVXCatalogObject(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXCatalogObjects: a list of catalog objects. A list without a catalog
// (received from a server) carries the version of its images in OwnVersion.
// A list about to be sent to a peer holds the peer's version in PeerVersion
// meanwhile, so that its images are written in the form that peer reads.
class TBVXCatalogObjects : public TBVXConfigObjects {
  public:
    TBVXCatalog* Catalog = nullptr;
    int64_t OwnVersion = 0;   // Currency; used only without a catalog
    int64_t PeerVersion = 0;  // 0: images are written in the list's own version

    bool IsModified() const override;
    void Changed(bool Modified) override;

    TBVXCatalogObjects(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXPrivilegedCatalogObject: a securable object of a catalog (tables,
// views, routines, schemas), with the catalog rules above.
class TBVXPrivilegedCatalogObject : public TBVXPrivilegedConfigObject {
  public:
    TBVXCatalog* Catalog = nullptr;

    int64_t GetVersion() const override;
    bool IsModified() const override;
    void Changed(bool Modified) override;
    void AssignID() override;

    // Create(Config, Catalog, User): owned by User (System when nullptr).
    TBVXPrivilegedCatalogObject(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AUser);
    // Create(Config, Catalog): owned by the System user.
    TBVXPrivilegedCatalogObject(TBVXConfig* ARoot, TBVXCatalog* ACatalog);

  protected:
    // A grant written with the catalog takes the catalog's next ID that no
    // grant of the object holds yet (grants of older images carry IDs of the
    // configuration). The configuration's counter is no source for it: it
    // goes back whenever another session rewrites the configuration, and the
    // catalog file is not written with it. Without a catalog, and for
    // Internal and Temporary objects, 0 (the list's own rule).
    int32_t NewGrantID() override;
};

// TBVXPrivilegedCatalogObjects: a list of securable catalog objects.
class TBVXPrivilegedCatalogObjects : public TBVXPrivilegedConfigObjects {
  public:
    TBVXCatalog* Catalog = nullptr;

    bool IsModified() const override;
    void Changed(bool Modified) override;

    TBVXPrivilegedCatalogObjects(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// The two namespaces of a schema: its tables and views, its procedures and
// functions.
enum class TBVXSchemaNamespace : uint8_t { snTables, snRoutines };

// A list of a schema's tables, views or routines: a new name must be free in
// the schema's whole namespace, and every change rebuilds the schema's
// combined list of that namespace. Outside a schema the list's own name rule
// holds.
template <TBVXSchemaNamespace Space>
class TBVXSchemaObjectList : public TBVXPrivilegedCatalogObjects {
  public:
    using TBVXPrivilegedCatalogObjects::TBVXPrivilegedCatalogObjects;

    void CheckDuplicate(TBVXConfigObject& Item) override;
    void CheckRename(TBVXConfigObject& Item, const std::string& NewName) override;
    void ListChanged() override;
};

extern template class TBVXSchemaObjectList<TBVXSchemaNamespace::snTables>;
extern template class TBVXSchemaObjectList<TBVXSchemaNamespace::snRoutines>;
using TBVXSchemaTableList = TBVXSchemaObjectList<TBVXSchemaNamespace::snTables>;
using TBVXSchemaRoutineList = TBVXSchemaObjectList<TBVXSchemaNamespace::snRoutines>;

// TBVXColumnLink: a nameless part of a constraint or trigger that names one
// table column by ID (key columns, referenced columns, UPDATE OF columns).
// The column is cached and found again by ID after ClearDependencies.
class TBVXColumnLink : public TBVXCatalogObject {
  public:
    TBVXColumn* Column = nullptr;  // cache, borrowed
    int32_t ColumnID = 0;

    bool HasName() const override;  // false
    void ClearDependencies() override;
    // The column with ColumnID gets LinkOwner as a dependency.
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
    void Assign(const TBVXConfigObject& Source) override;
    bool Equals(const TBVXConfigObject& Other) const override;  // ColumnID only
    // The base image, then ColumnID.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;

    // The cached column, else LinkedTable's column with ColumnID (401 when
    // missing); nullptr without a table.
    virtual TBVXColumn* GetColumn();
    void SetColumn(TBVXColumn* AColumn);
    // The constraint or trigger whose part this is; nullptr when unlisted.
    TBVXConfigObject* LinkOwner() const;

    TBVXColumnLink(TBVXConfig* ARoot, TBVXCatalog* ACatalog);

  protected:
    // The table whose column the link names.
    virtual TBVXConfigObject* LinkedTable() const = 0;
};

// Stores Value in Field; Object.Changed(true) only when it differs.
template <class T>
void StoreChanged(TBVXConfigObject& Object, T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    Object.Changed(true);
}

// Raises the metadata error 100 of Object with Detail through its
// RaiseMetadataError (at no position); never returns.
[[noreturn]] void RaiseMetadata(TBVXConfigObject& Object, const std::string& Detail);

// The version by which a list's images are read: its catalog's, else the
// list's own.
int64_t GetCatalogVersion(const TBVXCatalogObjects& List);
// The version the list's images are written in: the peer's while one is
// held, else GetCatalogVersion.
int64_t GetWriteVersion(const TBVXCatalogObjects& List);

}  // namespace dbengine
