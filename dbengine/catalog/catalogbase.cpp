// The catalog bases: IDs, version and change reports through the catalog.
#include "dbengine/catalog/catalogbase.h"

#include "dbengine/catalog/catalog.h"

namespace dbengine {

namespace {

// Whether a change of Object is recorded in its catalog.
bool RecordsChanges(const TBVXConfigObject& Object, const TBVXCatalog* Catalog) {
    return Catalog && Object.Parent && !Object.System && !Object.Internal && !Object.Temporary;
}

int64_t VersionOf(const TBVXCatalog* Catalog) {
    return Catalog ? Catalog->GetVersion() : 0;
}

bool ModifiedOf(const TBVXCatalog* Catalog) {
    return Catalog ? Catalog->IsModified() : false;
}

void AssignCatalogID(TBVXConfigObject& Object, TBVXCatalog* Catalog) {
    if (Catalog && Object.ID == 0) Object.ID = Catalog->NextID();
}

}  // namespace

void RaiseMetadata(TBVXConfigObject& Object, const std::string& Detail) {
    Object.RaiseMetadataError(Detail, 0, 0);
    throw platform::Exception("A metadata error raiser of a catalog object returned");
}

// ---- TBVXCatalogObject ----

TBVXCatalogObject::TBVXCatalogObject(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXConfigObject(ARoot), Catalog(ACatalog) {}

int64_t TBVXCatalogObject::GetVersion() const {
    return VersionOf(Catalog);
}

bool TBVXCatalogObject::IsModified() const {
    return ModifiedOf(Catalog);
}

void TBVXCatalogObject::Changed(bool Modified) {
    if (RecordsChanges(*this, Catalog)) Catalog->Changed(Modified);
}

void TBVXCatalogObject::AssignID() {
    AssignCatalogID(*this, Catalog);
}

// ---- TBVXCatalogObjects ----

TBVXCatalogObjects::TBVXCatalogObjects(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXConfigObjects(ARoot), Catalog(ACatalog) {}

bool TBVXCatalogObjects::IsModified() const {
    return ModifiedOf(Catalog);
}

void TBVXCatalogObjects::Changed(bool Modified) {
    if (RecordsChanges(*this, Catalog)) Catalog->Changed(Modified);
}

int64_t GetCatalogVersion(const TBVXCatalogObjects& List) {
    return List.Catalog ? List.Catalog->GetVersion() : List.OwnVersion;
}

// ---- TBVXPrivilegedCatalogObject ----

TBVXPrivilegedCatalogObject::TBVXPrivilegedCatalogObject(TBVXConfig* ARoot, TBVXCatalog* ACatalog,
                                                         const TBVXUser* AUser)
    : TBVXPrivilegedConfigObject(ARoot, AUser), Catalog(ACatalog) {}

TBVXPrivilegedCatalogObject::TBVXPrivilegedCatalogObject(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXPrivilegedConfigObject(ARoot), Catalog(ACatalog) {}

int64_t TBVXPrivilegedCatalogObject::GetVersion() const {
    return VersionOf(Catalog);
}

bool TBVXPrivilegedCatalogObject::IsModified() const {
    return ModifiedOf(Catalog);
}

void TBVXPrivilegedCatalogObject::Changed(bool Modified) {
    if (RecordsChanges(*this, Catalog)) Catalog->Changed(Modified);
}

void TBVXPrivilegedCatalogObject::AssignID() {
    AssignCatalogID(*this, Catalog);
}

// ---- TBVXPrivilegedCatalogObjects ----

TBVXPrivilegedCatalogObjects::TBVXPrivilegedCatalogObjects(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXPrivilegedConfigObjects(ARoot), Catalog(ACatalog) {}

bool TBVXPrivilegedCatalogObjects::IsModified() const {
    return ModifiedOf(Catalog);
}

void TBVXPrivilegedCatalogObjects::Changed(bool Modified) {
    if (RecordsChanges(*this, Catalog)) Catalog->Changed(Modified);
}

}  // namespace dbengine
