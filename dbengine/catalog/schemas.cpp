// Schemas of a catalog: their lists, the name rules across them, the
// combined lists of tables and views and of routines, and the schema image.
#include "dbengine/catalog/schemas.h"

#include <array>
#include <initializer_list>

#include "dbengine/foundation/collations.h"

namespace dbengine {

namespace {

// The item of List (other than Item) named AName; nullptr when none.
TBVXConfigObject* Holder(const TBVXConfigObjects& List, const TBVXConfigObject& Item,
                         const std::string& AName) {
    // Item is skipped by address, not by name, so an object already in the list never clashes with
    // itself. Names match without regard to case: with Orders in the list, ORDERS finds it.
    for (TBVXConfigObject* other : List.Items)
        if (other != &Item && SameTextCI(other->GetName(), AName)) return other;
    return nullptr;
}

// The first positive number that no object of the lists carries, read by
// Number; the scan restarts whenever the candidate is taken.
template <class List, class Number>
int32_t FirstFreeNumber(const List& Items, Number NumberOf) {
    // The lists are in no particular number order, so raising the candidate means looking again
    // from the first object. With numbers 2, 1, 3 the candidate 1 is met at the second object, 2
    // at the first, 3 at the third, and a full pass without a match leaves 4. An empty list gives
    // 1. Each restart raises the candidate, so the loop ends, with a result of at most Count + 1
    // while Count stays fixed.
    int32_t candidate = 1;
    for (int32_t i = 0; i < Items.Count;) {
        if (NumberOf(Items.GetItem(i)) == candidate) {
            ++candidate;
            i = 0;
        } else {
            ++i;
        }
    }
    return candidate;
}

}  // namespace

TBVXSchema::TBVXSchema(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXPrivilegedCatalogObject(ARoot, ACatalog),
      BaseTables(std::make_unique<TBVXBaseTables>(ARoot, ACatalog)),
      TemporaryTables(std::make_unique<TBVXTemporaryTables>(ARoot, ACatalog)),
      TemporaryViews(std::make_unique<TBVXTemporaryViews>(ARoot, ACatalog)),
      StatementTables(std::make_unique<TBVXReferencedTables>(ARoot, ACatalog)),
      TransactionTables(std::make_unique<TBVXReferencedTables>(ARoot, ACatalog)),
      Views(std::make_unique<TBVXViews>(ARoot, ACatalog)),
      VirtualTables(std::make_unique<TBVXVirtualTables>(ARoot, ACatalog)),
      Procedures(std::make_unique<TBVXProcedures>(ARoot, ACatalog)),
      Functions(std::make_unique<TBVXFunctions>(ARoot, ACatalog)),
      Routines(std::make_unique<TBVXRoutines>(ARoot, ACatalog)) {
    // Each list needs its Parent set before it is used: CheckDuplicate, CheckRename and
    // ListChanged reach the schema through it and otherwise fall back to the rules of a list
    // standing alone. A list added to the class must be added here too.
    const std::initializer_list<TBVXConfigObjects*> lists = {
        BaseTables.get(),        TemporaryTables.get(), TemporaryViews.get(), StatementTables.get(),
        TransactionTables.get(), Views.get(),           VirtualTables.get(),  Procedures.get(),
        Functions.get(),         Routines.get()};
    for (TBVXConfigObjects* list : lists) list->Parent = this;
    // Only these two lists are marked here. SetTemporary passes through StoredLists, which leaves
    // them out, so they stay temporary whatever value the schema is given later.
    TemporaryTables->SetTemporary(true);
    TemporaryViews->SetTemporary(true);
}

// The order matters. SaveToStream and LoadFromStream walk the array as it stands, so moving an
// entry changes the image layout, and Assign and Equals pair the lists of two schemas by index.
std::array<TBVXConfigObjects*, 4> TBVXSchema::StoredLists() const {
    return {BaseTables.get(), Views.get(), Procedures.get(), Functions.get()};
}

std::string TBVXSchema::GetTypeName() const {
    return "schema";
}

void TBVXSchema::SetSystem(bool Value) {
    TBVXPrivilegedCatalogObject::SetSystem(Value);
    for (TBVXConfigObjects* list : StoredLists()) list->SetSystem(Value);
}

void TBVXSchema::SetInternal(bool Value) {
    TBVXPrivilegedCatalogObject::SetInternal(Value);
    for (TBVXConfigObjects* list : StoredLists()) list->SetInternal(Value);
}

void TBVXSchema::SetTemporary(bool Value) {
    TBVXPrivilegedCatalogObject::SetTemporary(Value);
    for (TBVXConfigObjects* list : StoredLists()) list->SetTemporary(Value);
}

void TBVXSchema::ResetDependencies() {
    TBVXPrivilegedCatalogObject::ResetDependencies();
    for (TBVXConfigObjects* list : StoredLists()) list->ResetDependencies();
}

// The sizeof difference adds just the bytes this class has beyond its base, leaving the base's
// share to the inherited call. VirtualTables and Routines are left out because the tables, views
// and routines they refer to are counted through the lists that own them.
int32_t TBVXSchema::GetMemorySize() const {
    return TBVXPrivilegedCatalogObject::GetMemorySize() +
           static_cast<int32_t>(sizeof(TBVXSchema) - sizeof(TBVXPrivilegedCatalogObject)) +
           BaseTables->GetMemorySize() + TemporaryTables->GetMemorySize() + Views->GetMemorySize() +
           TemporaryViews->GetMemorySize() + Procedures->GetMemorySize() +
           Functions->GetMemorySize();
}

// The combined lists are not added, since each base table, view or routine would then count twice.
int32_t TBVXSchema::GetObjectCount() const {
    return TBVXPrivilegedCatalogObject::GetObjectCount() + BaseTables->GetObjectCount() +
           TemporaryTables->GetObjectCount() + Views->GetObjectCount() +
           TemporaryViews->GetObjectCount() + Procedures->GetObjectCount() +
           Functions->GetObjectCount();
}

void TBVXSchema::Assign(const TBVXConfigObject& Source) {
    TBVXPrivilegedCatalogObject::Assign(Source);
    const auto* source = dynamic_cast<const TBVXSchema*>(&Source);
    // A source that is not a schema gives only its inherited part; the lists here stay as they
    // were.
    if (!source) return;
    const auto mine = StoredLists();
    const auto theirs = source->StoredLists();
    for (size_t i = 0; i < mine.size(); ++i) mine[i]->Assign(*theirs[i]);
}

// The inherited comparison and the class test come first, so the lists are compared only between
// two schemas. Differences in temporary tables or temporary views do not count.
bool TBVXSchema::Equals(const TBVXConfigObject& Other) const {
    if (!TBVXPrivilegedCatalogObject::Equals(Other)) return false;
    const auto* other = dynamic_cast<const TBVXSchema*>(&Other);
    if (!other) return false;
    const auto mine = StoredLists();
    const auto theirs = other->StoredLists();
    for (size_t i = 0; i < mine.size(); ++i)
        if (!mine[i]->Equals(*theirs[i])) return false;
    return true;
}

void TBVXSchema::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXPrivilegedCatalogObject::SaveToStream(Stream, StructureOnly);
    for (TBVXConfigObjects* list : StoredLists()) list->SaveToStream(Stream, StructureOnly);
}

// The stream must stand at the start of an image written by SaveToStream, as the lists are read
// back in that same order.
void TBVXSchema::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXPrivilegedCatalogObject::LoadFromStream(Stream);
    for (TBVXConfigObjects* list : StoredLists()) list->LoadFromStream(Stream);
}

void TBVXSchema::Validate() {
    TBVXPrivilegedCatalogObject::Validate();
    for (TBVXConfigObjects* list : StoredLists()) list->Validate();
}

void TBVXSchema::Uncompile() {
    for (TBVXConfigObjects* list : StoredLists()) list->Uncompile();
    // A session's own views hold trees too; they go while the catalog still
    // answers for the derived tables inside them.
    TemporaryViews->Uncompile();
}

void TBVXSchema::CheckTableName(const TBVXConfigObject& Item, const std::string& AName) {
    // A working copy carries a generated name.
    const auto* table = dynamic_cast<const TBVXVirtualTable*>(&Item);
    if (table && table->WorkingCopy) return;
    // The list that holds the name raises the error, so it is reported for the object found and
    // not for Item. A temporary table named Orders thus bars a view named ORDERS.
    for (TBVXConfigObjects* list : TableNamespace())
        if (TBVXConfigObject* holder = Holder(*list, Item, AName))
            list->RaiseAlreadyExists(*holder);
}

std::array<TBVXConfigObjects*, 4> TBVXSchema::TableNamespace() const {
    return {BaseTables.get(), TemporaryTables.get(), Views.get(), TemporaryViews.get()};
}

// No object is left out here, unlike in CheckTableName: asking for the name of an existing table
// answers true, even on behalf of that table.
bool TBVXSchema::TableNameTaken(const std::string& AName) const {
    for (TBVXConfigObjects* list : TableNamespace())
        for (TBVXConfigObject* item : list->Items)
            if (SameTextCI(item->GetName(), AName)) return true;
    return false;
}

void TBVXSchema::CheckRoutineName(const TBVXConfigObject& Item, const std::string& AName) {
    // The casts give both pointers one type, which the braced list needs for its element type to
    // be deduced.
    for (TBVXConfigObjects* list : {static_cast<TBVXConfigObjects*>(Procedures.get()),
                                    static_cast<TBVXConfigObjects*>(Functions.get())})
        if (TBVXConfigObject* holder = Holder(*list, Item, AName))
            list->RaiseAlreadyExists(*holder);
}

// The list is emptied and refilled, base tables before views, so indexes into it do not survive a
// rebuild.
void TBVXSchema::RebuildVirtualTables() {
    VirtualTables->Clear();
    for (TBVXConfigObject* table : BaseTables->Items) VirtualTables->Add(table);
    for (TBVXConfigObject* view : Views->Items) VirtualTables->Add(view);
    // The test comes after the filling, so the list already holds everything when it raises. With
    // a limit of 4096, a total of 4095 passes and 4096 raises. Temporary tables and temporary
    // views do not count towards it.
    if (VirtualTables->Count >= VirtualTables->MaxCount()) VirtualTables->RaiseMaximumReached();
}

void TBVXSchema::RebuildRoutines() {
    Routines->Clear();
    for (TBVXConfigObject* routine : Procedures->Items) Routines->Add(routine);
    for (TBVXConfigObject* routine : Functions->Items) Routines->Add(routine);
}

// This reads the combined list, so it is right only once RebuildVirtualTables has run after the
// last change. Lock numbers of temporary tables are not looked at.
int32_t TBVXSchema::GetFreeTableNumber() const {
    return FirstFreeNumber(*VirtualTables,
                           [](const TBVXVirtualTable* Table) { return Table->LockNumber; });
}

int32_t TBVXSchema::GetFreeRoutineNumber() const {
    return FirstFreeNumber(*Routines,
                           [](const TBVXRoutine* Routine) { return Routine->LockNumber; });
}

TBVXSchemas::TBVXSchemas(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObjects(ARoot, ACatalog) {}

std::string TBVXSchemas::GetSystemTableName() {
    return "Schema";
}

std::string TBVXSchemas::GetTypeName() const {
    return "schema";
}

std::unique_ptr<TBVXConfigObject> TBVXSchemas::CreateItem() {
    return std::make_unique<TBVXSchema>(Root, Catalog);
}

TBVXSchema* TBVXSchemas::GetItem(int32_t Index) const {
    // An index out of range, a negative one included, makes at() throw std::out_of_range.
    return static_cast<TBVXSchema*>(Items.at(static_cast<size_t>(Index)));
}

template <TBVXSchemaNamespace Space>
void TBVXSchemaObjectList<Space>::CheckDuplicate(TBVXConfigObject& Item) {
    // A list without a parent, or under a parent that is not a schema, gives null here and keeps
    // the inherited check within itself.
    auto* schema = dynamic_cast<TBVXSchema*>(Parent);
    if (!schema)
        TBVXPrivilegedCatalogObjects::CheckDuplicate(Item);
    else if (Space == TBVXSchemaNamespace::snTables)
        schema->CheckTableName(Item, Item.GetName());
    else
        schema->CheckRoutineName(Item, Item.GetName());
}

// NewName is passed separately because Item still carries its old name. As Item is left out of the
// search, a rename that changes only letter case passes.
template <TBVXSchemaNamespace Space>
void TBVXSchemaObjectList<Space>::CheckRename(TBVXConfigObject& Item, const std::string& NewName) {
    auto* schema = dynamic_cast<TBVXSchema*>(Parent);
    if (!schema)
        TBVXPrivilegedCatalogObjects::CheckRename(Item, NewName);
    else if (Space == TBVXSchemaNamespace::snTables)
        schema->CheckTableName(Item, NewName);
    else
        schema->CheckRoutineName(Item, NewName);
}

template <TBVXSchemaNamespace Space>
void TBVXSchemaObjectList<Space>::ListChanged() {
    // Without a schema there is no combined list to bring up to date.
    auto* schema = dynamic_cast<TBVXSchema*>(Parent);
    if (!schema) return;
    if (Space == TBVXSchemaNamespace::snTables)
        schema->RebuildVirtualTables();
    else
        schema->RebuildRoutines();
}

// The member bodies above are visible only in this source file, so other files link against these
// two instantiations. A further namespace value would need its own line here and its own branch in
// the three members.
template class TBVXSchemaObjectList<TBVXSchemaNamespace::snTables>;
template class TBVXSchemaObjectList<TBVXSchemaNamespace::snRoutines>;

}  // namespace dbengine
