// Constraints: their parts by type, links by ID to index, target table,
// target key and referring keys, validation, images, the recorded columns of
// check conditions and the alteration flags of a changed constraint.
#include "dbengine/catalog/constraints.h"

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/values.h"

namespace dbengine {

namespace {

// The types that own a Columns list and an EnforcingIndex. Besides the parts, this test decides
// the stream layout, so a type added here changes what SaveToStream writes and LoadFromStream
// expects.
bool IsKey(int32_t Type) {
    return Type == ctPrimaryKey || Type == ctForeignKey || Type == ctUnique;
}

// The types a foreign key can point at; only these keep a list of the keys that refer to them. A
// foreign key passes IsKey but not this test.
bool HasSources(int32_t Type) {
    return Type == ctPrimaryKey || Type == ctUnique;
}

// A missing list counts as an empty one, so callers need not test for null. Columns are matched by
// ID, not by pointer.
bool ListHas(const TBVXSelectedColumns* List, int32_t AID) {
    if (!List) return false;
    for (int32_t i = 0; i < List->Count; ++i)
        if (List->GetItem(i)->ID == AID) return true;
    return false;
}

// Two missing lists are equal and a missing list differs from an existing one, even an empty one.
// Only when both exist are the contents compared.
template <class List>
bool ListsEqual(const List* A, const List* B) {
    if (!A || !B) return A == B;
    return A->Equals(*B);
}

}  // namespace

// ---------------------------------------------------------------------------
// Constraint columns
// ---------------------------------------------------------------------------

TBVXConstraintColumn::TBVXConstraintColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXColumnLink(ARoot, ACatalog) {}

std::string TBVXConstraintColumn::GetTypeName() const {
    return "constraint column";
}

// Null when the owner of the link is not a constraint; both LinkedTable versions pass that null on
// instead of failing.
TBVXConstraint* TBVXConstraintColumn::GetConstraint() const {
    return dynamic_cast<TBVXConstraint*>(LinkOwner());
}

// Gives the constraint's own table. TBVXTargetTableColumn overrides this with the foreign key's
// target table, so the two column lists of one foreign key link to different tables.
TBVXConfigObject* TBVXConstraintColumn::LinkedTable() const {
    const TBVXConstraint* constraint = GetConstraint();
    return constraint ? constraint->GetTable() : nullptr;
}

// Calls TBVXCatalogObject directly, past the immediate base TBVXColumnLink. A link for which
// GetColumn gives null passes this check; only a column that was found and is of the LOB type
// raises.
void TBVXConstraintColumn::Validate() {
    TBVXCatalogObject::Validate();
    TBVXColumn* column = GetColumn();
    if (column && column->DataType == static_cast<int32_t>(DATATYPE_LOB)) RaiseBlobInConstraint();
}

// Must be called only when GetColumn gives a column, since its name goes into the message
// unchecked. Validate makes that test first.
void TBVXConstraintColumn::RaiseBlobInConstraint() {
    RaiseMetadata(*this, FormatText("The BLOB column %s cannot be used in a constraint",
                                    {GetColumn()->GetName()}));
}

TBVXConstraintColumns::TBVXConstraintColumns(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObjects(ARoot, ACatalog) {}

std::string TBVXConstraintColumns::GetSystemTableName() {
    return "ConstraintColumns";
}

std::string TBVXConstraintColumns::GetTypeName() const {
    return "constraint column";
}

std::unique_ptr<TBVXConfigObject> TBVXConstraintColumns::CreateItem() {
    return std::make_unique<TBVXConstraintColumn>(Root, Catalog);
}

// No two entries count as namesakes, so this list's own name test never reports a clash.
bool TBVXConstraintColumns::SameName(const TBVXConfigObject&, const TBVXConfigObject&) const {
    return false;
}

// An index outside the list throws std::out_of_range through at(). The cast relies on CreateItem
// being the source of the items; the target list's items derive from the same class, so it holds
// for them too.
TBVXConstraintColumn* TBVXConstraintColumns::GetItem(int32_t Index) const {
    return static_cast<TBVXConstraintColumn*>(Items.at(static_cast<size_t>(Index)));
}

TBVXTargetTableColumn::TBVXTargetTableColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXConstraintColumn(ARoot, ACatalog) {}

// Leaves out the parent's LOB test. These columns belong to the table at the other end of the
// foreign key, not to the constraint's own.
void TBVXTargetTableColumn::Validate() {
    TBVXCatalogObject::Validate();
}

TBVXConfigObject* TBVXTargetTableColumn::LinkedTable() const {
    TBVXConstraint* constraint = GetConstraint();
    return constraint ? constraint->GetTargetTable() : nullptr;
}

TBVXTargetTableColumns::TBVXTargetTableColumns(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXConstraintColumns(ARoot, ACatalog) {}

// The override matters for LinkedTable: items made by the parent class would link to the
// constraint's own table instead of the target table.
std::unique_ptr<TBVXConfigObject> TBVXTargetTableColumns::CreateItem() {
    return std::make_unique<TBVXTargetTableColumn>(Root, Catalog);
}

// ---------------------------------------------------------------------------
// Source constraints
// ---------------------------------------------------------------------------

TBVXSourceConstraint::TBVXSourceConstraint(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObject(ARoot, ACatalog) {}

// An entry is just a pair of IDs, the referring table and the foreign key in it, and so has no
// name to check or show.
bool TBVXSourceConstraint::HasName() const {
    return false;
}

std::string TBVXSourceConstraint::GetTypeName() const {
    return "source constraint";
}

// Drops only the pointers found so far. TableID and ConstraintID stay, so GetTable and
// GetConstraint can look the objects up again.
void TBVXSourceConstraint::ClearDependencies() {
    TBVXCatalogObject::ClearDependencies();
    Table = nullptr;
    Constraint = nullptr;
}

// The dependency is recorded for the key that owns the list, not for this entry: Parent is the
// list and Parent->Parent the constraint. IsBaseTable guards against an object of another kind
// that happens to carry the same ID.
void TBVXSourceConstraint::ReportReferenceTo(TBVXConfigObject& Target) {
    if (Target.ID != TableID || !Catalog || !Catalog->IsBaseTable(&Target)) return;
    if (auto* key = Parent ? dynamic_cast<TBVXConstraint*>(Parent->Parent) : nullptr)
        Target.GetDependencies().Add(key);
}

// The ID is written without calling Changed, unlike in SetTable. A cached Table pointer may stay,
// as the object is the same and only its number moves.
void TBVXSourceConstraint::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    if (Target.ID == TableID && Catalog && Catalog->IsBaseTable(&Target)) TableID = NewID;
}

// The cached pointers are dropped rather than copied, because they belong to the old IDs, and the
// source's may belong to another catalog. The next getter call searches by the new IDs.
void TBVXSourceConstraint::Assign(const TBVXConfigObject& Source) {
    TBVXCatalogObject::Assign(Source);
    if (const auto* s = dynamic_cast<const TBVXSourceConstraint*>(&Source)) {
        TableID = s->TableID;
        ConstraintID = s->ConstraintID;
        Table = nullptr;
        Constraint = nullptr;
    }
}

// Two entries are equal when both IDs match; the base class is not asked, so its own fields make
// no difference.
bool TBVXSourceConstraint::Equals(const TBVXConfigObject& Other) const {
    const auto* s = dynamic_cast<const TBVXSourceConstraint*>(&Other);
    return s && TableID == s->TableID && ConstraintID == s->ConstraintID;
}

// LoadFromStream reads in exactly this order: base part, TableID, ConstraintID. A change here
// needs the same change there.
void TBVXSourceConstraint::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXCatalogObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteInteger(TableID);
    Stream.WriteInteger(ConstraintID);
}

void TBVXSourceConstraint::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXCatalogObject::LoadFromStream(Stream);
    TableID = Stream.ReadInteger();
    ConstraintID = Stream.ReadInteger();
    Table = nullptr;
    Constraint = nullptr;
}

// Deliberately empty, so the base class checks do not run for these nameless entries.
void TBVXSourceConstraint::Validate() {}

// The search by ID runs on first use and its result is kept. A null result is not remembered as a
// failure, so the next call searches again.
TBVXConfigObject* TBVXSourceConstraint::GetTable() {
    if (!Table && Catalog) Table = Catalog->FindBaseTableByID(TableID, true);
    return Table;
}

// Null clears the pointer but leaves TableID, so a later GetTable finds the old table again.
// Changed is called only when the ID really moves: with TableID 7, passing table 7 merely caches
// the pointer, while passing table 9 stores 9 and reports a change.
void TBVXSourceConstraint::SetTable(TBVXConfigObject* ATable) {
    Table = ATable;
    if (ATable && ATable->ID != TableID) {
        TableID = ATable->ID;
        Changed(true);
    }
}

// Zero means that no table has been set. The value is filled in without calling Changed, and an ID
// already present is left alone.
void TBVXSourceConstraint::SetTableIDIfUnset(int32_t AID) {
    if (TableID == 0) TableID = AID;
}

// Constraints are searched within their table, so the table has to be found first; without one the
// result is null. ConstraintID is looked up only in that table's own list.
TBVXConstraint* TBVXSourceConstraint::GetConstraint() {
    if (Constraint) return Constraint;
    TBVXConfigObject* table = GetTable();
    if (!table) return nullptr;
    Constraint = static_cast<TBVXConstraint*>(
        Catalog->GetTableConstraints(table)->FindByID(ConstraintID, true));
    return Constraint;
}

// Follows SetTable: null clears just the pointer, and Changed is called only for a different ID.
// The table is not set here, so the caller must set it separately.
void TBVXSourceConstraint::SetConstraint(TBVXConstraint* AConstraint) {
    Constraint = AConstraint;
    if (AConstraint && AConstraint->ID != ConstraintID) {
        ConstraintID = AConstraint->ID;
        Changed(true);
    }
}

TBVXSourceConstraints::TBVXSourceConstraints(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObjects(ARoot, ACatalog) {}

std::string TBVXSourceConstraints::GetTypeName() const {
    return "source constraint";
}

std::unique_ptr<TBVXConfigObject> TBVXSourceConstraints::CreateItem() {
    return std::make_unique<TBVXSourceConstraint>(Root, Catalog);
}

bool TBVXSourceConstraints::SameName(const TBVXConfigObject&, const TBVXConfigObject&) const {
    return false;
}

TBVXSourceConstraint* TBVXSourceConstraints::GetItem(int32_t Index) const {
    return static_cast<TBVXSourceConstraint*>(Items.at(static_cast<size_t>(Index)));
}

// ---------------------------------------------------------------------------
// TBVXCheckExpr
// ---------------------------------------------------------------------------

TBVXCheckExpr::TBVXCheckExpr(TBVXConstraint* AConstraint) : TBVXCatalogExpr(AConstraint) {
    SetCatalog(AConstraint->Catalog);
}

// The cast holds because the constructor accepts nothing but a TBVXConstraint as owner.
TBVXConstraint& TBVXCheckExpr::GetConstraint() const {
    return *static_cast<TBVXConstraint*>(Owner);
}

void TBVXCheckExpr::GetDescription(std::string& Text) {
    Text = "check constraint expression";
}

// The default is the schema of the constraint's own table. It is empty as long as the constraint
// has no table or the expression no catalog.
void TBVXCheckExpr::GetDefaultSchemaName(const TBVXExprToken*, std::string& Name) {
    TBVXConfigObject* table = GetConstraint().GetTable();
    Name = table && HomeCatalog ? HomeCatalog->GetTableSchemaName(table) : std::string();
}

void TBVXCheckExpr::GetDefaultTableName(const TBVXExprToken*, std::string& Name) {
    TBVXConfigObject* table = GetConstraint().GetTable();
    Name = table ? table->GetName() : std::string();
}

TBVXConfigObject* TBVXCheckExpr::GetOwnerTable() {
    return GetConstraint().GetTable();
}

// Records which columns the condition reads. Tokens that already carry a Reference are skipped, as
// is an Index outside the table's columns. The same column may be added many times here;
// AfterCompile thins the list out.
void TBVXCheckExpr::NoticeColumnReference(TBVXExprToken* Token) {
    if (Token->Kind != TokenKind::tkColumnReference || Token->Reference) return;
    TBVXConstraint& constraint = GetConstraint();
    TBVXConfigObject* table = constraint.GetTable();
    if (!table || !HomeCatalog || !constraint.CheckReferencedColumns) return;
    TBVXColumns* columns = HomeCatalog->GetTableColumns(table);
    if (Token->Index >= 0 && Token->Index < columns->Count)
        constraint.CheckReferencedColumns->Add(columns->GetItem(Token->Index));
}

// Records the called function when FindCalledFunction yields one; a call for which it gives null
// leaves no entry.
void TBVXCheckExpr::NoticeFunctionCall(TBVXExprToken* Token) {
    TBVXConstraint& constraint = GetConstraint();
    TBVXFunction* called = FindCalledFunction(HomeCatalog, *Token);
    if (called && constraint.CheckReferencedFunctions)
        constraint.CheckReferencedFunctions->Add(called);
}

// Turns the raw notes of one compilation into sets ordered by ID. A condition that reads columns
// 5, 3 and 5 leaves 5, 3, 5 in the list, which becomes 3, 5, 5 by sorting and then 3, 5. Sorting
// first brings equal IDs side by side.
void TBVXCheckExpr::AfterCompile() {
    TBVXConstraint& constraint = GetConstraint();
    for (TBVXSelectedConfigObjects* list :
         {static_cast<TBVXSelectedConfigObjects*>(constraint.CheckReferencedColumns.get()),
          static_cast<TBVXSelectedConfigObjects*>(constraint.CheckReferencedFunctions.get())}) {
        if (!list) continue;
        list->SortByID();
        list->RemoveDuplicateIDs();
    }
}

// The lists describe the compiled form only. Without this, the next compilation would add to them,
// and columns no longer read would still count as dependencies.
void TBVXCheckExpr::AfterUncompile() {
    TBVXConstraint& constraint = GetConstraint();
    if (constraint.CheckReferencedColumns) constraint.CheckReferencedColumns->Clear();
    if (constraint.CheckReferencedFunctions) constraint.CheckReferencedFunctions->Clear();
}

// ---------------------------------------------------------------------------
// TBVXConstraint
// ---------------------------------------------------------------------------

TBVXConstraint::TBVXConstraint(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObject(ARoot, ACatalog) {}

TBVXConstraint::~TBVXConstraint() {
    CheckExpr.reset();  // before the list its notifications fill
}

// The parent is the constraint list and that list's parent is the table. A constraint that is in
// no list yet has no table.
TBVXConfigObject* TBVXConstraint::GetTable() const {
    return Parent ? Parent->Parent : nullptr;
}

// The version that LoadFromStream uses to decide which fields the image holds. The containing
// catalog list decides; a constraint outside such a list falls back on its own version.
int64_t TBVXConstraint::ImageVersion() const {
    if (const auto* list = dynamic_cast<const TBVXCatalogObjects*>(Parent))
        return GetCatalogVersion(*list);
    return GetVersion();
}

// Gives the constraint the parts its type needs and keeps those that already exist, with their
// contents. Free also drops the parts the type does not use. Going from primary to foreign key,
// Columns is reused and TargetColumns is created; SourceConstraints goes only if Free is true.
// Assign and LoadFromStream pass true, SetConstraintType passes false.
void TBVXConstraint::MakeParts(int32_t Type, bool Free) {
    // A new part copies the flags as they are now, because SetSystem, SetInternal and SetTemporary
    // reach only parts that exist when they are called.
    auto own = [this](auto& Part, auto Make) {
        if (!Part) {
            Part = Make();
            Part->Parent = this;
            Part->SetSystem(System);
            Part->SetInternal(Internal);
            Part->SetTemporary(Temporary);
        }
    };
    if (IsKey(Type)) {
        own(Columns, [&] { return std::make_unique<TBVXConstraintColumns>(Root, Catalog); });
    } else if (Free) {
        Columns.reset();
    }
    if (HasSources(Type)) {
        own(SourceConstraints,
            [&] { return std::make_unique<TBVXSourceConstraints>(Root, Catalog); });
    } else if (Free) {
        SourceConstraints.reset();
    }
    if (Type == ctForeignKey) {
        own(TargetColumns, [&] { return std::make_unique<TBVXTargetTableColumns>(Root, Catalog); });
    } else if (Free) {
        TargetColumns.reset();
    }
    if (Type == ctCheck) {
        // Both lists are created and freed together, so testing one is enough. They come before
        // CheckExpr, whose compile notifications fill them.
        if (!CheckReferencedColumns) {
            CheckReferencedColumns = std::make_unique<TBVXSelectedColumns>(Root);
            CheckReferencedColumns->Parent = this;
            CheckReferencedFunctions = std::make_unique<TBVXSelectedFunctions>(Root);
            CheckReferencedFunctions->Parent = this;
        }
        if (!CheckExpr) CheckExpr = std::make_unique<TBVXCheckExpr>(this);
    } else if (Free) {
        // The expression goes first, as in the destructor, because its notifications write to the
        // two lists below.
        CheckExpr.reset();
        CheckReferencedColumns.reset();
        CheckReferencedFunctions.reset();
    }
}

void TBVXConstraint::SetHidden(bool Value) {
    if (Value == Hidden) return;
    Hidden = Value;
    Changed(true);
}

// Passes the flag on to the three lists that hold catalog entries. The check expression and its
// lists of referenced columns and functions are not touched. The casts give the braced list a
// single element type.
void TBVXConstraint::SetSystem(bool Value) {
    TBVXCatalogObject::SetSystem(Value);
    for (TBVXConfigObject* part : {static_cast<TBVXConfigObject*>(Columns.get()),
                                   static_cast<TBVXConfigObject*>(TargetColumns.get()),
                                   static_cast<TBVXConfigObject*>(SourceConstraints.get())})
        if (part) part->SetSystem(Value);
}

void TBVXConstraint::SetInternal(bool Value) {
    TBVXCatalogObject::SetInternal(Value);
    for (TBVXConfigObject* part : {static_cast<TBVXConfigObject*>(Columns.get()),
                                   static_cast<TBVXConfigObject*>(TargetColumns.get()),
                                   static_cast<TBVXConfigObject*>(SourceConstraints.get())})
        if (part) part->SetInternal(Value);
}

void TBVXConstraint::SetTemporary(bool Value) {
    TBVXCatalogObject::SetTemporary(Value);
    for (TBVXConfigObject* part : {static_cast<TBVXConfigObject*>(Columns.get()),
                                   static_cast<TBVXConfigObject*>(TargetColumns.get()),
                                   static_cast<TBVXConfigObject*>(SourceConstraints.get())})
        if (part) part->SetTemporary(Value);
}

std::string TBVXConstraint::GetTypeName() const {
    return "constraint";
}

// Forgets the found objects but keeps their IDs, so GetIndex, GetTargetTable and
// GetTargetConstraint can find them again. Needed whenever those objects may be replaced or freed.
void TBVXConstraint::ClearDependencies() {
    TBVXCatalogObject::ClearDependencies();
    Index = nullptr;
    TargetTable = nullptr;
    TargetConstraint = nullptr;
}

// Dependencies are gathered from the other side: the catalog gets this constraint as the target,
// and referring objects add themselves to its list, as ReportReferenceTo does below.
void TBVXConstraint::CollectDependencies() {
    if (Catalog) Catalog->ReportReferencesTo(*this);
}

// Adds this constraint to Target's dependencies if it uses Target. A check condition must be
// compiled first, since only compiling fills the lists CheckReads searches. A key compares IDs
// together with the object's kind, so an index and a table with the same number are not confused.
// Its own columns are then asked as well.
void TBVXConstraint::ReportReferenceTo(TBVXConfigObject& Target) {
    if (ConstraintType == ctCheck) {
        Compile();
        if (CheckReads(Target)) Target.GetDependencies().Add(this);
        return;
    }
    if (!IsKey(ConstraintType)) return;
    bool refers = dynamic_cast<TBVXIndex*>(&Target) && Target.ID == EnforcingIndex;
    if (ConstraintType == ctForeignKey) {
        refers = refers ||
                 (Target.ID == TargetTableID && Catalog && Catalog->IsBaseTable(&Target)) ||
                 (dynamic_cast<TBVXConstraint*>(&Target) && Target.ID == TargetTableConstraint);
    }
    if (refers) Target.GetDependencies().Add(this);
    if (Columns) Columns->ReportReferenceTo(Target);
}

// Replaces Target's ID wherever this constraint stores it, in its own fields and in its lists,
// without calling Changed. For a check only the collected lists are updated; its text refers to
// columns and functions by name and needs no new number.
void TBVXConstraint::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    if (ConstraintType == ctCheck) {
        // Without this the lists could still be empty and the old ID would not be found.
        Compile();
        if (CheckReferencedColumns) CheckReferencedColumns->ChangeReferenceID(Target, NewID);
        if (CheckReferencedFunctions) CheckReferencedFunctions->ChangeReferenceID(Target, NewID);
        return;
    }
    if (!IsKey(ConstraintType)) return;
    if (dynamic_cast<TBVXIndex*>(&Target) && Target.ID == EnforcingIndex) EnforcingIndex = NewID;
    if (ConstraintType == ctForeignKey) {
        if (Target.ID == TargetTableID && Catalog && Catalog->IsBaseTable(&Target))
            TargetTableID = NewID;
        if (dynamic_cast<TBVXConstraint*>(&Target) && Target.ID == TargetTableConstraint)
            TargetTableConstraint = NewID;
    }
    if (Columns) Columns->ChangeReferenceID(Target, NewID);
    if (TargetColumns) TargetColumns->ChangeReferenceID(Target, NewID);
    if (SourceConstraints) SourceConstraints->ChangeReferenceID(Target, NewID);
}

// Answers from the lists of the last compilation, so callers compile first. Any target that is
// neither a column nor a function, such as a table, gives false.
bool TBVXConstraint::CheckReads(const TBVXConfigObject& Target) const {
    if (dynamic_cast<const TBVXColumn*>(&Target))
        return ListHas(CheckReferencedColumns.get(), Target.ID);
    if (dynamic_cast<const TBVXFunction*>(&Target))
        return CheckReferencedFunctions && CheckReferencedFunctions->HoldsID(Target.ID);
    return false;
}

// Only check conditions store names; keys link by ID, so a rename leaves them untouched. The
// condition's text is rewritten only if it really reads Target.
void TBVXConstraint::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    if (ConstraintType != ctCheck) return;
    const bool column = dynamic_cast<TBVXColumn*>(&Target) != nullptr;
    if (!column && !dynamic_cast<TBVXFunction*>(&Target)) return;
    Compile();
    if (!CheckReads(Target)) return;
    // The old name is taken from Target itself, so this has to run before Target receives its new
    // name. CheckReads returned true, so the lists exist, and MakeParts makes CheckExpr along with
    // them.
    CheckExpr->RenameReferences(column ? TokenKind::tkColumnReference : TokenKind::tkFunctionCall,
                                Target.GetName(), NewName);
    Changed(true);
}

// The base class already counts its own fields, so only the difference between the two sizes is
// added. Message text and existing parts come on top.
int32_t TBVXConstraint::GetMemorySize() const {
    int32_t size = TBVXCatalogObject::GetMemorySize() +
                   static_cast<int32_t>(sizeof(TBVXConstraint) - sizeof(TBVXCatalogObject)) +
                   static_cast<int32_t>(ErrorMessage.size());
    if (Columns) size += Columns->GetMemorySize();
    if (TargetColumns) size += TargetColumns->GetMemorySize();
    if (SourceConstraints) size += SourceConstraints->GetMemorySize();
    if (CheckExpr) size += CheckExpr->MemorySize();
    if (CheckReferencedColumns) size += CheckReferencedColumns->GetMemorySize();
    if (CheckReferencedFunctions) size += CheckReferencedFunctions->GetMemorySize();
    return size;
}

// The lists of referenced columns and functions are left out, though GetMemorySize includes them:
// they only point at objects that belong elsewhere.
int32_t TBVXConstraint::GetObjectCount() const {
    int32_t count = TBVXCatalogObject::GetObjectCount();
    if (Columns) count += Columns->GetObjectCount();
    if (TargetColumns) count += TargetColumns->GetObjectCount();
    if (SourceConstraints) count += SourceConstraints->GetObjectCount();
    return count;
}

// MakeParts runs first so that this object has the same parts as the source; the copies below then
// use them without null tests. The source must likewise hold the parts of its own type. For a
// check only the text is copied, and the referenced lists are filled again by compiling.
void TBVXConstraint::Assign(const TBVXConfigObject& Source) {
    TBVXCatalogObject::Assign(Source);
    const auto* c = dynamic_cast<const TBVXConstraint*>(&Source);
    if (!c) return;
    ConstraintType = c->ConstraintType;
    MakeParts(ConstraintType, true);
    if (IsKey(ConstraintType)) {
        Columns->Assign(*c->Columns);
        EnforcingIndex = c->EnforcingIndex;
    }
    if (HasSources(ConstraintType)) SourceConstraints->Assign(*c->SourceConstraints);
    if (ConstraintType == ctForeignKey) {
        TargetTableID = c->TargetTableID;
        TargetColumns->Assign(*c->TargetColumns);
        TargetTableConstraint = c->TargetTableConstraint;
        UpdateAction = c->UpdateAction;
        DeleteAction = c->DeleteAction;
    }
    if (ConstraintType == ctCheck) CheckExpr->SetText(c->CheckExpr->Text);
    ErrorCode = c->ErrorCode;
    ErrorMessage = c->ErrorMessage;
}

// SourceConstraints is not compared, so gaining or losing a referring key does not make a key
// differ. Error messages are compared ignoring case, "Bad key" and "BAD KEY" being equal, while
// the text of a check condition must match exactly.
bool TBVXConstraint::Equals(const TBVXConfigObject& Other) const {
    if (!TBVXCatalogObject::Equals(Other)) return false;
    const auto* c = dynamic_cast<const TBVXConstraint*>(&Other);
    if (!c || ConstraintType != c->ConstraintType || ErrorCode != c->ErrorCode ||
        !SameTextCI(ErrorMessage, c->ErrorMessage))
        return false;
    if (IsKey(ConstraintType) &&
        (!ListsEqual(Columns.get(), c->Columns.get()) || EnforcingIndex != c->EnforcingIndex))
        return false;
    if (ConstraintType == ctForeignKey)
        return TargetTableID == c->TargetTableID &&
               ListsEqual(TargetColumns.get(), c->TargetColumns.get()) &&
               TargetTableConstraint == c->TargetTableConstraint &&
               UpdateAction == c->UpdateAction && DeleteAction == c->DeleteAction;
    if (ConstraintType == ctCheck) return CheckExpr->Text == c->CheckExpr->Text;
    return true;
}

// The type is written first because LoadFromStream needs it to know which fields follow. Both
// methods must keep the same conditions and order, or every later field is read from the wrong
// place.
void TBVXConstraint::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXCatalogObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteInteger(ConstraintType);
    if (IsKey(ConstraintType)) {
        Columns->SaveToStream(Stream, StructureOnly);
        Stream.WriteInteger(EnforcingIndex);
    }
    if (HasSources(ConstraintType)) SourceConstraints->SaveToStream(Stream, StructureOnly);
    if (ConstraintType == ctForeignKey) {
        Stream.WriteInteger(TargetTableID);
        TargetColumns->SaveToStream(Stream, StructureOnly);
        Stream.WriteInteger(TargetTableConstraint);
        Stream.WriteInteger(UpdateAction);
        Stream.WriteInteger(DeleteAction);
    }
    if (ConstraintType == ctCheck) CheckExpr->SaveToStream(Stream);
    Stream.WriteInteger(ErrorCode);
    Stream.WriteString(ErrorMessage);
}

void TBVXConstraint::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXCatalogObject::LoadFromStream(Stream);
    ConstraintType = Stream.ReadInteger();
    // The parts must exist before the reads below, which use them without null tests. Parts left
    // over from an earlier type are dropped.
    MakeParts(ConstraintType, true);
    if (IsKey(ConstraintType)) {
        Columns->LoadFromStream(Stream);
        EnforcingIndex = Stream.ReadInteger();
    }
    if (HasSources(ConstraintType)) SourceConstraints->LoadFromStream(Stream);
    if (ConstraintType == ctForeignKey) {
        TargetTableID = Stream.ReadInteger();
        TargetColumns->LoadFromStream(Stream);
        TargetTableConstraint = Stream.ReadInteger();
        UpdateAction = Stream.ReadInteger();
        DeleteAction = Stream.ReadInteger();
    }
    if (ConstraintType == ctCheck) CheckExpr->LoadFromStream(Stream);
    // Images older than this version are taken to have no error fields; reading them anyway would
    // consume the data that follows. The fields are reset so that nothing from before the load
    // remains.
    if (ImageVersion() >= BVX_CONSTRAINT_ERRORS_VERSION) {
        ErrorCode = Stream.ReadInteger();
        Stream.ReadString(ErrorMessage);
    } else {
        ErrorCode = 0;
        ErrorMessage.clear();
    }
    // The IDs have just been replaced, so pointers found by the old ones must not be used again.
    Index = nullptr;
    TargetTable = nullptr;
    TargetConstraint = nullptr;
}

// The range test relies on ctPrimaryKey being the lowest and ctCheck the highest type number. For
// foreign keys only "no action" and "restrict" are accepted, for update and delete alike; other
// constraint types do not have their actions checked.
void TBVXConstraint::Validate() {
    TBVXCatalogObject::Validate();
    if (ConstraintType < ctPrimaryKey || ConstraintType > ctCheck) RaiseInvalidType();
    auto allowed = [](int32_t Action) { return Action == raNoAction || Action == raRestrict; };
    if (ConstraintType == ctForeignKey && (!allowed(UpdateAction) || !allowed(DeleteAction)))
        RaiseInvalidAction();
}

// Does nothing for constraints without a condition, so callers need not test the type.
void TBVXConstraint::Compile() {
    if (CheckExpr) CheckExpr->Compile();
}

void TBVXConstraint::Uncompile() {
    if (CheckExpr) CheckExpr->Uncompile();
}

void TBVXConstraint::RaiseInvalidType() {
    RaiseMetadata(*this, "The constraint type is invalid");
}

void TBVXConstraint::RaiseInvalidAction() {
    RaiseMetadata(*this, "The constraint update or delete action is invalid or not supported");
}

// Creates the missing parts of the new type but frees none, so lists from the previous type
// survive, unlike after Assign or LoadFromStream.
void TBVXConstraint::SetConstraintType(int32_t T) {
    if (T == ConstraintType) return;
    ConstraintType = T;
    MakeParts(T, false);
    Changed(true);
}

void TBVXConstraint::CheckTypeUnchanged(int32_t T) {
    if (T != ConstraintType) RaiseMetadata(*this, "You cannot alter the constraint type");
}

// Looks for EnforcingIndex among the indexes of the constraint's own table and keeps the result.
// Null if there is no table or catalog, or if the search gives nothing.
TBVXIndex* TBVXConstraint::GetIndex() {
    if (Index) return Index;
    TBVXConfigObject* table = GetTable();
    if (!table || !Catalog) return nullptr;
    Index =
        static_cast<TBVXIndex*>(Catalog->GetTableIndexes(table)->FindByID(EnforcingIndex, true));
    return Index;
}

// Tests only the stored ID, with no search. It can therefore be true while GetIndex still returns
// null.
bool TBVXConstraint::HasIndex() const {
    return EnforcingIndex != 0;
}

// Null clears only the pointer; EnforcingIndex keeps its value, so HasIndex does not change.
void TBVXConstraint::SetIndex(TBVXIndex* AIndex) {
    Index = AIndex;
    if (AIndex && AIndex->ID != EnforcingIndex) {
        EnforcingIndex = AIndex->ID;
        Changed(true);
    }
}

TBVXConfigObject* TBVXConstraint::GetTargetTable() {
    if (!TargetTable && Catalog) TargetTable = Catalog->FindBaseTableByID(TargetTableID, true);
    return TargetTable;
}

void TBVXConstraint::SetTargetTable(TBVXConfigObject* ATable) {
    TargetTable = ATable;
    if (ATable && ATable->ID != TargetTableID) {
        TargetTableID = ATable->ID;
        Changed(true);
    }
}

// The referenced key is searched among the constraints of the target table, so TargetTableID must
// be right before TargetTableConstraint can be resolved.
TBVXConstraint* TBVXConstraint::GetTargetConstraint() {
    if (TargetConstraint) return TargetConstraint;
    TBVXConfigObject* target = GetTargetTable();
    if (!target) return nullptr;
    TargetConstraint = static_cast<TBVXConstraint*>(
        Catalog->GetTableConstraints(target)->FindByID(TargetTableConstraint, true));
    return TargetConstraint;
}

void TBVXConstraint::SetTargetConstraint(TBVXConstraint* AConstraint) {
    TargetConstraint = AConstraint;
    if (AConstraint && AConstraint->ID != TargetTableConstraint) {
        TargetTableConstraint = AConstraint->ID;
        Changed(true);
    }
}

// Accepts any number; it is Validate that refuses unsupported actions. An unchanged value returns
// early, so it is not reported as a change.
void TBVXConstraint::SetUpdateAction(int32_t Action) {
    if (Action == UpdateAction) return;
    UpdateAction = Action;
    Changed(true);
}

void TBVXConstraint::SetDeleteAction(int32_t Action) {
    if (Action == DeleteAction) return;
    DeleteAction = Action;
    Changed(true);
}

void TBVXConstraint::SetErrorCode(int32_t Code) {
    if (Code == ErrorCode) return;
    ErrorCode = Code;
    Changed(true);
}

void TBVXConstraint::SetErrorMessage(const std::string& Message) {
    if (Message == ErrorMessage) return;
    ErrorMessage = Message;
    Changed(true);
}

// Zero means unset. An ID already present wins, and Changed is not called.
void TBVXConstraint::SetTargetTableIDIfUnset(int32_t AID) {
    if (TargetTableID == 0) TargetTableID = AID;
}

// Called on the referenced key to forget one foreign key. Entries are matched by ConstraintID
// alone, without the table. At most one entry is removed per call, and a key without a source list
// or without a match stays unchanged.
void TBVXConstraint::RemoveSourceConstraint(const TBVXConstraint& ForeignKey) {
    if (!SourceConstraints) return;
    for (int32_t i = 0; i < SourceConstraints->Count; ++i) {
        TBVXSourceConstraint* entry = SourceConstraints->GetItem(i);
        if (entry->ConstraintID != ForeignKey.ID) continue;
        // The entry is taken out of the list first and freed afterwards. The loop must end here,
        // since the count and the later positions have shifted.
        SourceConstraints->Delete(i);
        delete entry;
        Changed(true);
        return;
    }
}

// Tells how much work an alteration causes. If a foreign key's columns go from A to A, B, the
// answer is BVX_ALTER_REKEY, whatever else changed, because columns are compared first. If only
// DeleteAction differs, it is BVX_ALTER_CONSTRAINT_RECHECK. Error code, message and enforcing
// index are not compared, so a new message alone gives BVX_ALTER_CONSTRAINT_KEPT. Only this
// object's type is looked at; CheckTypeUnchanged is the test for a differing type.
int32_t TBVXConstraint::CompareForAlter(const TBVXConstraint& Old) {
    NeedsRecheck = true;
    switch (ConstraintType) {
        case ctPrimaryKey:
        case ctUnique:
            return ListsEqual(Columns.get(), Old.Columns.get()) ? BVX_ALTER_CONSTRAINT_KEPT
                                                                : BVX_ALTER_REKEY;
        case ctForeignKey:
            if (!ListsEqual(Columns.get(), Old.Columns.get())) return BVX_ALTER_REKEY;
            return TargetTableID == Old.TargetTableID &&
                           ListsEqual(TargetColumns.get(), Old.TargetColumns.get()) &&
                           TargetTableConstraint == Old.TargetTableConstraint &&
                           UpdateAction == Old.UpdateAction && DeleteAction == Old.DeleteAction
                       ? BVX_ALTER_CONSTRAINT_KEPT
                       : BVX_ALTER_CONSTRAINT_RECHECK;
        case ctCheck:
            // An old constraint without an expression counts as changed, so the condition is
            // checked again.
            return Old.CheckExpr && CheckExpr->Equals(*Old.CheckExpr) ? BVX_ALTER_CONSTRAINT_KEPT
                                                                      : BVX_ALTER_RECHECK;
        default:
            return BVX_ALTER_CONSTRAINT_KEPT;
    }
}

std::string TBVXConstraint::GetTypeDescription() const {
    switch (ConstraintType) {
        case ctPrimaryKey:
            return "primary key constraint";
        case ctForeignKey:
            return "foreign key constraint";
        case ctUnique:
            return "unique constraint";
        case ctCheck:
            return "check constraint";
        default:
            return std::string();
    }
}

// ---------------------------------------------------------------------------
// TBVXConstraints
// ---------------------------------------------------------------------------

TBVXConstraints::TBVXConstraints(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObjects(ARoot, ACatalog) {}

std::string TBVXConstraints::GetSystemTableName() {
    return "Constraints";
}

std::string TBVXConstraints::GetTypeName() const {
    return "constraint";
}

std::unique_ptr<TBVXConfigObject> TBVXConstraints::CreateItem() {
    return std::make_unique<TBVXConstraint>(Root, Catalog);
}

// Two primary keys count as namesakes whatever they are called, so a name test on this list also
// catches a second primary key: "PK_A" and "PK_B" clash, while two unique constraints clash only
// if the base class finds their names the same.
bool TBVXConstraints::SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const {
    if (TBVXCatalogObjects::SameName(A, B)) return true;
    const auto* a = dynamic_cast<const TBVXConstraint*>(&A);
    const auto* b = dynamic_cast<const TBVXConstraint*>(&B);
    return a && b && a->ConstraintType == ctPrimaryKey && b->ConstraintType == ctPrimaryKey;
}

TBVXConstraint* TBVXConstraints::GetItem(int32_t Index) const {
    return static_cast<TBVXConstraint*>(Items.at(static_cast<size_t>(Index)));
}

// ---------------------------------------------------------------------------
// Information tables
// ---------------------------------------------------------------------------

void TBVXConstraintColumns::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    DefineInformationColumnListTable(*Table, "ConstraintName");
}

void TBVXConstraints::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // The index, target and action columns are text although the constraint stores integers for
    // them, so whatever fills a row has to supply names in place of IDs and codes.
    DefineInformationTable(*Table,
                           {{"TableName", icVarChar, 40},
                            {"Name", icVarChar, 40},
                            {"Description", icClob},
                            {"Type", icVarChar, 15},
                            {"EnforcingIndex", icVarChar, 40},
                            {"TargetTable", icVarChar, 40},
                            {"TargetTableConstraint", icVarChar, 40},
                            {"UpdateAction", icVarChar, 15},
                            {"DeleteAction", icVarChar, 15},
                            {"CheckExpr", icClob},
                            {"ErrorCode", icInteger},
                            {"ErrorMessage", icClob}},
                           {"TableName", "Name", "Type", "TargetTable"});
}

// Maps a key's type to the type of the index that enforces it. A check or unknown type also ends
// up as itUnique, so the answer means something only for types that IsKey accepts.
int32_t EnforcingIndexType(int32_t ConstraintType) {
    switch (ConstraintType) {
        case ctPrimaryKey:
            return itPrimaryKey;
        case ctForeignKey:
            return itForeignKey;
        default:
            return itUnique;
    }
}

}  // namespace dbengine
