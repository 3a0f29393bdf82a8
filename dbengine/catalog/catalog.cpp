// The catalog root: IDs, version, modified flag, lock regions and the
// expansion of a table's columns into select lists and column lists.
#include "dbengine/catalog/catalog.h"

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/eval/numeric.h"
#include "dbengine/foundation/exactclass.h"

namespace dbengine {

namespace {

// A new column reference to Column of the table TableToken stands for,
// copied from Pattern (when given), qualified by the table's alias or name.
TBVXExprToken* NewColumnReference(const TBVXColumn& Column, const TBVXExprToken* Pattern,
                                  TBVXExprToken* TableToken) {
    // The caller gets an unparented token and owns it until AddItem puts it in a tree.
    auto* reference = new TBVXExprToken();
    if (Pattern) reference->Assign(*Pattern);
    // These fields are set after Assign, so they overwrite whatever Pattern brought along; only
    // the remaining fields keep the pattern's values.
    reference->Kind = TokenKind::tkColumnReference;
    reference->Name = Column.GetName();
    // For a table Orders with alias o the qualifier becomes "o"; without an alias it is "Orders".
    reference->QualifierName = TableToken->Alias.empty() ? TableToken->Name : TableToken->Alias;
    reference->Reference = TableToken;
    reference->Parent = nullptr;
    return reference;
}

// A new schema of the catalog's list, named and described, inserted at
// Index (added at the end when Index is -1).
TBVXSchema* AddSchema(TBVXSchemas& Schemas, const std::string& AName,
                      const std::string& ADescription, bool ASystem, int32_t Index = -1) {
    std::unique_ptr<TBVXConfigObject> made = Schemas.NewItem();
    auto* schema = static_cast<TBVXSchema*>(made.get());
    schema->Name = AName;
    schema->Description = ADescription;
    if (ASystem) schema->SetSystem(true);
    if (Index < 0)
        Schemas.Add(schema);
    else
        Schemas.Insert(Index, schema);
    // Ownership passes to the list only once Add or Insert has returned. If either throws, made
    // still holds the schema and frees it.
    made.release();
    return schema;
}

}  // namespace

TBVXCatalog::TBVXCatalog(TBVXConfig* Config)
    : TBVXLockableConfigObject(Config), Schemas(std::make_unique<TBVXSchemas>(Config, this)) {
    ID = 1;
    // The parent is set before the first schema is added, so both schemas enter a list that
    // already hangs under the catalog.
    Schemas->Parent = this;
    InformationSchema = AddSchema(*Schemas, "Information", "Information Schema", true);
    DefaultSchema = AddSchema(*Schemas, "Default", "Default Schema", false);
    // Adding the two schemas moves LastID from 2 to 4, and NextID marks the catalog modified each
    // time. Clearing the flag last makes a new catalog start unmodified.
    Modified = false;
}

// Looks both schemas up by name again after the list's contents were replaced, since the old
// pointers may no longer belong to it. Assign and LoadFromStream call it on success and on failure
// alike, because most other methods use DefaultSchema without a null check.
void TBVXCatalog::BindSchemas() {
    // A schema made again takes an ID that no other schema carries, even
    // when a damaged image left LastID below the IDs it holds.
    auto remake = [this](const std::string& AName, const std::string& ADescription, bool ASystem,
                         int32_t Index) {
        TBVXSchema* schema = AddSchema(*Schemas, AName, ADescription, ASystem, Index);
        for (int32_t i = 0; i < Schemas->Count; ++i) {
            if (Schemas->GetItem(i) == schema || Schemas->GetItem(i)->ID != schema->ID) continue;
            schema->ID = NextID();
            // A fresh ID can collide with a schema already passed, so the scan starts over; the
            // loop's increment turns -1 into 0. If the new schema has 5 and others hold 5 and 6,
            // NextID gives 6, the second pass finds that taken too, and 7 survives the third.
            i = -1;
        }
        return schema;
    };
    auto* information = static_cast<TBVXSchema*>(Schemas->FindByName("Information", false));
    // The System schema stands before the stored ones, as after construction.
    InformationSchema =
        information ? information : remake("Information", "Information Schema", true, 0);
    auto* defaults = static_cast<TBVXSchema*>(Schemas->FindByName("Default", false));
    DefaultSchema = defaults ? defaults : remake("Default", "Default Schema", false, -1);
}

void TBVXCatalog::Assign(const TBVXConfigObject& Source) {
    TBVXLockableConfigObject::Assign(Source);
    const auto* source = dynamic_cast<const TBVXCatalog*>(&Source);
    // A source that is not a catalog contributes only the base part; version, counter and schemas
    // stay as they were.
    if (!source) return;
    Version = source->Version;
    LastID = source->LastID;
    try {
        Schemas->Assign(*source->Schemas);
    } catch (...) {
        // The list may be half copied here, so the schema pointers are renewed before the error
        // goes on to the caller.
        BindSchemas();
        throw;
    }
    BindSchemas();
}

bool TBVXCatalog::Equals(const TBVXConfigObject& Other) const {
    if (!TBVXLockableConfigObject::Equals(Other)) return false;
    const auto* other = dynamic_cast<const TBVXCatalog*>(&Other);
    // Against an object of another class the base comparison alone decides. Between catalogs,
    // LastID and Modified are left out, so two catalogs with the same content but different ID
    // counters are equal.
    if (!other) return true;
    return Version == other->Version && Schemas->Equals(*other->Schemas);
}

void TBVXCatalog::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    // The order of these writes is the file layout; LoadFromStream must read version, counter and
    // schemas in the same sequence.
    Stream.WriteCurrency(Version);
    Stream.WriteInteger(LastID);
    Schemas->SaveToStream(Stream, StructureOnly);
    // Reached only when every write succeeded, so a failed save leaves the flag as it was.
    Modified = false;
}

void TBVXCatalog::LoadFromStream(TBVXMemoryStream& Stream) {
    const int64_t version = Stream.ReadCurrency();
    // The check works on a local value, before any field changes, so a refused version leaves the
    // loaded catalog untouched.
    CheckVersion(version);
    const int32_t lastID = Stream.ReadInteger();
    // The objects read their layouts by the catalog's version.
    Version = version;
    LastID = lastID;
    try {
        Schemas->LoadFromStream(Stream);
    } catch (...) {
        BindSchemas();
        throw;
    }
    BindSchemas();
    // Cleared after BindSchemas, since making a schema again draws IDs through NextID, which sets
    // the flag. A failed load does not get here.
    Modified = false;
}

void TBVXCatalog::Validate() {
    TBVXLockableConfigObject::Validate();
    Schemas->Validate();
}

TBVXCatalog::~TBVXCatalog() {
    try {
        // Runs in the destructor body, while the catalog's fields and schemas all still exist for
        // the compiled trees to refer to. An exception leaving a destructor would end the program,
        // hence the catch.
        Schemas->Uncompile();
    } catch (...) {
        // Releasing compiled trees does not raise; the lists go all the same.
    }
}

void TBVXCatalog::SetInternal(bool Value) {
    TBVXLockableConfigObject::SetInternal(Value);
    // Only the Default schema follows the catalog's setting; the Information schema keeps its own.
    // SetTemporary and ResetDependencies work the same way.
    DefaultSchema->SetInternal(Value);
}

void TBVXCatalog::SetTemporary(bool Value) {
    TBVXLockableConfigObject::SetTemporary(Value);
    DefaultSchema->SetTemporary(Value);
}

void TBVXCatalog::ResetDependencies() {
    TBVXLockableConfigObject::ResetDependencies();
    DefaultSchema->ResetDependencies();
}

int32_t TBVXCatalog::GetMemorySize() const {
    // The base call accounts for the base part, so only the bytes this class adds are counted
    // here, followed by what the schemas hold.
    return TBVXLockableConfigObject::GetMemorySize() +
           static_cast<int32_t>(sizeof(TBVXCatalog) - sizeof(TBVXLockableConfigObject)) +
           Schemas->GetMemorySize();
}

int32_t TBVXCatalog::GetObjectCount() const {
    return TBVXLockableConfigObject::GetObjectCount() + Schemas->GetObjectCount();
}

void TBVXCatalog::ReportReferencesTo(TBVXConfigObject& Target) {
    // Only the Default schema is asked, tables and views before routines. The rename and drop
    // passes below go through the same two lists in the same order.
    DefaultSchema->VirtualTables->ReportReferenceTo(Target);
    DefaultSchema->Routines->ReportReferenceTo(Target);
}

void TBVXCatalog::RenameReferencesTo(TBVXConfigObject& Target, const std::string& NewName) {
    DefaultSchema->VirtualTables->RenameReferenceTo(Target, NewName);
    DefaultSchema->Routines->RenameReferenceTo(Target, NewName);
}

void TBVXCatalog::DropReferencesTo(TBVXConfigObject& Target) {
    DefaultSchema->VirtualTables->DropReferenceTo(Target);
    DefaultSchema->Routines->DropReferenceTo(Target);
}

TBVXConfigObject* TBVXCatalog::FindBaseTableByID(int32_t AID, bool RaiseIfMissing) {
    // The cast is unchecked and relies on the BaseTables list holding nothing but base tables.
    auto* table =
        static_cast<TBVXBaseTable*>(DefaultSchema->BaseTables->FindByID(AID, RaiseIfMissing));
    if (table && table->HasWorkingCopy) {
        // The copy is looked up without raising, whatever RaiseIfMissing says: if none is found,
        // the base table itself is still a valid answer.
        if (TBVXConfigObject* copy = DefaultSchema->TemporaryTables->FindByID(AID, false))
            return copy;
    }
    return table;
}

int32_t TBVXCatalog::GetFreeTableNumber() const {
    return DefaultSchema->GetFreeTableNumber();
}

int32_t TBVXCatalog::GetFreeRoutineNumber() const {
    return DefaultSchema->GetFreeRoutineNumber();
}

int64_t TBVXCatalog::GetVersion() const {
    return Version;
}

bool TBVXCatalog::IsModified() const {
    return Modified;
}

void TBVXCatalog::Changed(bool AModified) {
    Modified = AModified;
}

bool TBVXCatalog::HasName() const {
    return false;
}

std::string TBVXCatalog::GetTypeName() const {
    return "catalog";
}

int64_t TBVXCatalog::LockOffset(uint8_t Kind) const {
    return LockRegionOffset(Kind, 8192);
}

int64_t TBVXCatalog::LockLength(uint8_t Kind) const {
    return LockRegionLength(Kind);
}

int32_t TBVXCatalog::NextID() {
    const int32_t id = IncrementCounter(LastID, 1);
    // LastID is part of the saved image, so handing out an ID is a change in itself. Without the
    // mark, a reload could bring back the old counter and give the same ID twice.
    Modified = true;
    return id;
}

void TBVXCatalog::SetVersion(int64_t Value) {
    // Storing the same version again must not mark the catalog as differing from its file.
    if (Version == Value) return;
    Version = Value;
    Modified = true;
}

namespace {

// Table as a virtual table: a base table, the usual case, by its exact class
// without the hierarchy search of a dynamic_cast.
TBVXVirtualTable* AsVirtualTable(TBVXConfigObject* Table) {
    if (Table && IsExactly<TBVXBaseTable>(*Table)) return static_cast<TBVXBaseTable*>(Table);
    // Reached for views, other virtual tables and classes derived from the base table; a null
    // pointer or an unrelated object gives nullptr.
    return dynamic_cast<TBVXVirtualTable*>(Table);
}

}  // namespace

TBVXColumns* TBVXCatalog::GetTableColumns(TBVXConfigObject* Table) {
    TBVXVirtualTable* table = AsVirtualTable(Table);
    // The pointer is borrowed: the table keeps ownership of its columns, as it does of its indexes
    // below.
    return table ? table->Columns.get() : nullptr;
}

TBVXIndexes* TBVXCatalog::GetTableIndexes(TBVXConfigObject* Table) {
    TBVXVirtualTable* table = AsVirtualTable(Table);
    return table ? table->Indexes.get() : nullptr;
}

TBVXConstraints* TBVXCatalog::GetTableConstraints(TBVXConfigObject* Table) {
    auto* table = dynamic_cast<TBVXVirtualTable*>(Table);
    return table ? table->GetConstraints() : nullptr;
}

bool TBVXCatalog::IsBaseTable(const TBVXConfigObject* Table) {
    if (Table && IsExactly<TBVXBaseTable>(*Table)) return true;
    // The exact-class test misses classes derived from TBVXBaseTable, which also count as base
    // tables.
    return dynamic_cast<const TBVXBaseTable*>(Table) != nullptr;
}

int32_t TBVXCatalog::GetTableIndexPageSize(const TBVXConfigObject* Table) {
    const auto* table = dynamic_cast<const TBVXBaseTable*>(Table);
    return table ? table->IndexPageSize : 0;
}

std::string TBVXCatalog::GetTableSchemaName(const TBVXConfigObject* Table) {
    // A table's parent is the list that holds it, and that list's parent is the schema, so the
    // name is two steps up.
    const TBVXConfigObject* list = Table ? Table->Parent : nullptr;
    const TBVXConfigObject* schema = list ? list->Parent : nullptr;
    return schema ? schema->GetName() : std::string("Default");
}

void TBVXCatalog::ExpandTableColumns(TBVXConfigObject* Table, int32_t& Position,
                                     TBVXExprToken* StarItem, TBVXExprToken* TableToken,
                                     TBVXConfigObject* User) {
    TBVXColumns* columns = GetTableColumns(Table);
    TBVXExprToken* list = StarItem->Parent;
    // Without columns or an enclosing select list nothing is inserted and Position stays
    // unchanged.
    if (!columns || !list) return;
    const TBVXExprToken* starExpression = ItemAt(StarItem, kSelectExpression);
    for (int32_t i = 0; i < columns->Count; ++i) {
        const TBVXColumn* column = columns->GetItem(i);
        if (column->Hidden) continue;
        auto* item = new TBVXExprToken();
        item->Assign(*StarItem);
        item->Parent = nullptr;
        item->Index = Position;
        list->InsertItem(Position, item);
        TBVXExprToken* reference = NewColumnReference(*column, starExpression, TableToken);
        // The index counts hidden columns too, while Position counts only inserted items. With
        // columns A, hidden B and C and Position 2, the items land at 2 and 3, their references
        // carry 0 and 2, and Position ends at 4.
        reference->Index = i;  // the binding finds the column there
        item->AddItem(reference);
        ++Position;
        // Binding comes last, when the reference already hangs in the select list under its item.
        // If it raises, the tree owns the new tokens and Position already counts the item.
        BindToken(reference, TokenKind::tkColumnReference, std::string(), std::string(), nullptr,
                  User);
    }
}

void TBVXCatalog::ExpandColumnReferences(TBVXConfigObject* Table, TBVXExprToken* TableToken,
                                         TBVXExprToken* Target, TBVXConfigObject* User) {
    TBVXColumns* columns = GetTableColumns(Table);
    if (!columns) return;
    for (int32_t i = 0; i < columns->Count; ++i) {
        const TBVXColumn* column = columns->GetItem(i);
        if (column->Hidden) continue;
        TBVXExprToken* reference = NewColumnReference(*column, nullptr, TableToken);
        // NewColumnReference filled in the qualifier; here the name stands alone, and the link to
        // TableToken in Reference still tells which table is meant.
        reference->QualifierName.clear();
        reference->SetItemCount(2);
        // Target takes the reference before it is bound, so a binding that raises does not leak
        // it; references added earlier stay in Target.
        Target->AddItem(reference);
        BindToken(reference, TokenKind::tkColumnReference, std::string(), std::string(), nullptr,
                  User);
    }
}

}  // namespace dbengine
