// The catalog bases: IDs, version and change reports through the catalog.
#include "dbengine/catalog/catalogbase.h"

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"

namespace dbengine {

namespace {

// Whether a change of Object is recorded in its catalog.
bool RecordsChanges(const TBVXConfigObject& Object, const TBVXCatalog* Catalog) {
    // Catalog comes first since callers pass it unchecked: with null the test ends here and their
    // Changed does nothing.
    return Catalog && Object.Parent && !Object.System && !Object.Internal && !Object.Temporary;
}

int64_t VersionOf(const TBVXCatalog* Catalog) {
    return Catalog ? Catalog->GetVersion() : 0;
}

bool ModifiedOf(const TBVXCatalog* Catalog) {
    return Catalog ? Catalog->IsModified() : false;
}

void AssignCatalogID(TBVXConfigObject& Object, TBVXCatalog* Catalog) {
    // An ID already set is kept: an object with ID 7 passes through without drawing a number from
    // the catalog.
    if (Catalog && Object.ID == 0) Object.ID = Catalog->NextID();
}

}  // namespace

void RaiseMetadata(TBVXConfigObject& Object, const std::string& Detail) {
    Object.RaiseMetadataError(Detail, 0, 0);
    // The function is declared noreturn, so coming back to the caller would be undefined
    // behaviour; this throw covers a RaiseMetadataError that returns.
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

// ---- TBVXColumnLink ----

TBVXColumnLink::TBVXColumnLink(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObject(ARoot, ACatalog) {}

bool TBVXColumnLink::HasName() const {
    return false;
}

TBVXConfigObject* TBVXColumnLink::LinkOwner() const {
    // Two steps up: Parent is the list holding the link, and that list's Parent is the owner. A
    // list without a parent gives nullptr too.
    return Parent ? Parent->Parent : nullptr;
}

void TBVXColumnLink::ClearDependencies() {
    TBVXCatalogObject::ClearDependencies();
    Column = nullptr;
}

void TBVXColumnLink::ReportReferenceTo(TBVXConfigObject& Target) {
    // The type test keeps another kind of object bearing the same number from being taken for the
    // column.
    if (Target.ID != ColumnID || !dynamic_cast<TBVXColumn*>(&Target)) return;
    if (TBVXConfigObject* owner = LinkOwner()) Target.GetDependencies().Add(owner);
}

void TBVXColumnLink::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    // Must run while Target still bears its old ID, since that is what is compared. The cached
    // pointer stays, as the column itself is the same.
    if (Target.ID == ColumnID && dynamic_cast<TBVXColumn*>(&Target)) ColumnID = NewID;
}

void TBVXColumnLink::Assign(const TBVXConfigObject& Source) {
    TBVXCatalogObject::Assign(Source);
    if (const auto* c = dynamic_cast<const TBVXColumnLink*>(&Source)) {
        ColumnID = c->ColumnID;
        // The source's cached pointer is not taken over; the copy looks the column up through its
        // own table.
        Column = nullptr;
    }
}

bool TBVXColumnLink::Equals(const TBVXConfigObject& Other) const {
    const auto* c = dynamic_cast<const TBVXColumnLink*>(&Other);
    // The cache is left out, so a link already looked up equals one that is not.
    return c && ColumnID == c->ColumnID;
}

void TBVXColumnLink::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXCatalogObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteInteger(ColumnID);
}

void TBVXColumnLink::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXCatalogObject::LoadFromStream(Stream);
    ColumnID = Stream.ReadInteger();
    // GetColumn would otherwise return the column of the ID held before loading.
    Column = nullptr;
}

TBVXColumn* TBVXColumnLink::GetColumn() {
    // The cache is returned without comparing IDs, so code that points ColumnID at another column
    // must also reset or replace Column.
    if (Column) return Column;
    TBVXConfigObject* table = LinkedTable();
    if (!table || !Catalog) return nullptr;
    Column = static_cast<TBVXColumn*>(Catalog->GetTableColumns(table)->FindByID(ColumnID, true));
    return Column;
}

void TBVXColumnLink::SetColumn(TBVXColumn* AColumn) {
    Column = AColumn;
    // With ColumnID 3, null only empties the cache and GetColumn finds column 3 again; another
    // object with ID 3 replaces the pointer unreported; column 5 stores 5 and reports a change.
    if (!AColumn || AColumn->ID == ColumnID) return;
    ColumnID = AColumn->ID;
    Changed(true);
}

// ---- TBVXCatalogObjects ----

TBVXCatalogObjects::TBVXCatalogObjects(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXConfigObjects(ARoot), Catalog(ACatalog) {}

bool TBVXCatalogObjects::IsModified() const {
    return ModifiedOf(Catalog);
}

void TBVXCatalogObjects::Changed(bool Modified) {
    // The list's own parent and flags decide here, not those of its items.
    if (RecordsChanges(*this, Catalog)) Catalog->Changed(Modified);
}

int64_t GetCatalogVersion(const TBVXCatalogObjects& List) {
    return List.Catalog ? List.Catalog->GetVersion() : List.OwnVersion;
}

int64_t GetWriteVersion(const TBVXCatalogObjects& List) {
    // With a catalog at version 5 and PeerVersion 3 the answer is 3; once PeerVersion is 0 again,
    // it is 5.
    return List.PeerVersion != 0 ? List.PeerVersion : GetCatalogVersion(List);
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

int32_t TBVXPrivilegedCatalogObject::NewGrantID() {
    // Tested before NextID, so these objects use up no catalog ID.
    if (!Catalog || Internal || Temporary) return 0;
    // If the catalog gives 8 and a grant holds 8, the loop asks again and takes 9 if free.
    int32_t id = Catalog->NextID();
    while (Privileges->FindByID(id, false)) id = Catalog->NextID();
    return id;
}

// ---- TBVXPrivilegedCatalogObjects ----

TBVXPrivilegedCatalogObjects::TBVXPrivilegedCatalogObjects(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXPrivilegedConfigObjects(ARoot), Catalog(ACatalog) {}

bool TBVXPrivilegedCatalogObjects::IsModified() const {
    return ModifiedOf(Catalog);
}

void TBVXPrivilegedCatalogObjects::Changed(bool Modified) {
    // Filling a list that has no parent yet leaves the catalog unmarked.
    if (RecordsChanges(*this, Catalog)) Catalog->Changed(Modified);
}

}  // namespace dbengine
