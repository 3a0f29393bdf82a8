// Tables of a catalog: schema objects, virtual and base tables, their images,
// validation, foreign-key relations and storage comparison, and table lists.
#include "dbengine/catalog/tables.h"

#include <algorithm>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/values.h"

namespace dbengine {

namespace {

// LockOffset gives each table one region of each kind by its lock number, counted from 1, so the
// start values hold together only for 4096 numbers. The shared regions run from 12289 to 12289 +
// 4096 * 4096 = 16789505, where the transaction bytes begin. Those take 4096 bytes and end at
// 16793601, where the read regions begin. Changing one of these constants moves the borders of the
// others.
constexpr int32_t kTableLockNumbers = 4096;
constexpr int64_t kSharedRegion = 12289;
constexpr int64_t kReadRegion = 16793601;
constexpr int64_t kTransactionRegion = 16789505;
constexpr int32_t kLockRegionSize = 4096;

// The block size setters and RowSize pass through here, so 1001 becomes 1008 and 1008 stays as it
// is. This keeps the multiple-of-8 rule that CheckBlockSize enforces.
int32_t RoundUp8(int32_t Value) {
    return RoundUpToMultiple(Value, 8);
}

// The lower limit a text names, then the multiple-of-8 rule.
void CheckBlockSize(TBVXConfigObject& Table, int32_t Value, int32_t Minimum,
                    const std::string& What) {
    if (Value < Minimum)
        RaiseMetadata(Table, FormatText("The " + What + " is below the minimum of %s",
                                        {std::to_string(Minimum)}));
    // The setters already round up, so this catches values that reached the field directly, as
    // LoadFromStream and Assign store them.
    if (Value % 8 != 0)
        RaiseMetadata(Table,
                      FormatText("The " + What + " must be a multiple of %s", {std::to_string(8)}));
}

void CheckMinimum(TBVXConfigObject& Table, int32_t Value, int32_t Minimum,
                  const std::string& What) {
    if (Value < Minimum)
        RaiseMetadata(Table, FormatText("The " + What + " is below the minimum of %s",
                                        {std::to_string(Minimum)}));
}

// Compares instead of subtracting, because the difference of two large numbers could overflow or
// lose its sign when narrowed to 32 bits.
int32_t CompareNumbers(int64_t A, int64_t B) {
    return A < B ? -1 : (A > B ? 1 : 0);
}

// Gives null for a null object as well as for one that is not a base table, so callers need a
// single test.
TBVXBaseTable* AsBaseTable(TBVXConfigObject* Object) {
    return dynamic_cast<TBVXBaseTable*>(Object);
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXPrivilegedSchemaObject
// ---------------------------------------------------------------------------

TBVXPrivilegedSchemaObject::TBVXPrivilegedSchemaObject(TBVXConfig* ARoot, TBVXCatalog* ACatalog,
                                                       const TBVXUser* AOwner)
    : TBVXPrivilegedCatalogObject(ARoot, ACatalog, AOwner) {}

// Each Assign in this chain copies its own level and stops where Source is not of that type, so a
// source of a less derived class still hands over the part both share. The fields are written
// directly, not through the setters with their StoreChanged.
void TBVXPrivilegedSchemaObject::Assign(const TBVXConfigObject& Source) {
    TBVXPrivilegedCatalogObject::Assign(Source);
    if (const auto* source = dynamic_cast<const TBVXPrivilegedSchemaObject*>(&Source))
        Version = source->Version;
}

// The exact type match is what makes the static_cast here, and those in the Equals of the derived
// tables, valid. A derived class must therefore call its parent's Equals before it casts Other.
bool TBVXPrivilegedSchemaObject::Equals(const TBVXConfigObject& Other) const {
    if (typeid(Other) != typeid(*this)) return false;
    return Version == static_cast<const TBVXPrivilegedSchemaObject&>(Other).Version;
}

void TBVXPrivilegedSchemaObject::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXPrivilegedCatalogObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteCurrency(Version);
}

void TBVXPrivilegedSchemaObject::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXPrivilegedCatalogObject::LoadFromStream(Stream);
    // Streams older than this version hold the value further on, after the structure ID, where
    // TBVXBaseTable::LoadFromStream reads it. Exactly one of the two places reads it for a base
    // table, so their conditions must stay opposites.
    if (GetVersion() >= BVX_SCHEMA_VERSION_VERSION) Version = Stream.ReadCurrency();
}

void TBVXPrivilegedSchemaObject::Freeing() {
    TBVXPrivilegedCatalogObject::Freeing();
    // The catalog is told only about objects with a manager handle, while the object still exists,
    // so that the receiver can still use it.
    if (ManagerHandle != 0 && Catalog && Catalog->OnSchemaObjectFreeing)
        Catalog->OnSchemaObjectFreeing(*this);
}

void TBVXPrivilegedSchemaObject::SetVersion(int64_t Value) {
    StoreChanged(*this, Version, Value);
}

// ---------------------------------------------------------------------------
// TBVXVirtualTable
// ---------------------------------------------------------------------------

TBVXVirtualTable::TBVXVirtualTable(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner)
    : TBVXPrivilegedSchemaObject(ARoot, ACatalog, AOwner),
      Columns(std::make_unique<TBVXColumns>(ARoot, ACatalog)),
      Indexes(std::make_unique<TBVXIndexes>(ARoot, ACatalog)),
      Triggers(std::make_unique<TBVXTriggers>(ARoot, ACatalog)) {
    // The lists need their way back to the table. In the same manner WorkingCopyOf climbs from a
    // table through its list to the schema.
    Columns->Parent = this;
    Indexes->Parent = this;
    Triggers->Parent = this;
    UsePrivileges(std::make_unique<TBVXTablePrivileges>(ARoot));
}

std::string TBVXVirtualTable::GetTypeName() const {
    return "table or view";
}

// Unlike the system, internal and temporary flags, the hidden flag is not handed to the columns,
// indexes and triggers. Those carry their own, as the hidden __RowID column does in a table that
// may itself be visible.
void TBVXVirtualTable::SetHidden(bool Value) {
    TBVXPrivilegedSchemaObject::SetHidden(Value);
}

// The three lists take the flag along with the table, and a base table adds its constraints. A new
// list of parts has to join each of these setters, or its items would disagree with their table.
void TBVXVirtualTable::SetSystem(bool Value) {
    TBVXPrivilegedSchemaObject::SetSystem(Value);
    Columns->SetSystem(Value);
    Indexes->SetSystem(Value);
    Triggers->SetSystem(Value);
}

void TBVXVirtualTable::SetInternal(bool Value) {
    TBVXPrivilegedSchemaObject::SetInternal(Value);
    Columns->SetInternal(Value);
    Indexes->SetInternal(Value);
    Triggers->SetInternal(Value);
}

void TBVXVirtualTable::SetTemporary(bool Value) {
    TBVXPrivilegedSchemaObject::SetTemporary(Value);
    Columns->SetTemporary(Value);
    Indexes->SetTemporary(Value);
    Triggers->SetTemporary(Value);
}

// A working copy is exempt from the identifier rule, whatever the parent class would ask of its
// name.
bool TBVXVirtualTable::NeedsIdentifierName() const {
    return !WorkingCopy && TBVXPrivilegedSchemaObject::NeedsIdentifierName();
}

void TBVXVirtualTable::ClearDependencies() {
    TBVXPrivilegedSchemaObject::ClearDependencies();
}

// The four reference methods walk the table itself and then its columns, indexes and triggers.
// TBVXBaseTable extends the walk to constraints and may send it to the working copy instead.
void TBVXVirtualTable::ReportReferenceTo(TBVXConfigObject& Target) {
    TBVXPrivilegedSchemaObject::ReportReferenceTo(Target);
    Columns->ReportReferenceTo(Target);
    Indexes->ReportReferenceTo(Target);
    Triggers->ReportReferenceTo(Target);
}

void TBVXVirtualTable::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    TBVXPrivilegedSchemaObject::ChangeReferenceID(Target, NewID);
    Columns->ChangeReferenceID(Target, NewID);
    Indexes->ChangeReferenceID(Target, NewID);
    Triggers->ChangeReferenceID(Target, NewID);
}

void TBVXVirtualTable::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    TBVXPrivilegedSchemaObject::RenameReferenceTo(Target, NewName);
    Columns->RenameReferenceTo(Target, NewName);
    Indexes->RenameReferenceTo(Target, NewName);
    Triggers->RenameReferenceTo(Target, NewName);
}

void TBVXVirtualTable::DropReferenceTo(TBVXConfigObject& Target) {
    TBVXPrivilegedSchemaObject::DropReferenceTo(Target);
    Columns->DropReferenceTo(Target);
    Indexes->DropReferenceTo(Target);
    Triggers->DropReferenceTo(Target);
}

// The difference of the two sizeof values adds just the bytes this class brings, since the
// parent's GetMemorySize has counted its own part. The lists are separate objects and add their
// own sizes.
int32_t TBVXVirtualTable::GetMemorySize() const {
    return TBVXPrivilegedSchemaObject::GetMemorySize() +
           static_cast<int32_t>(sizeof(TBVXVirtualTable) - sizeof(TBVXPrivilegedSchemaObject)) +
           Columns->GetMemorySize() + Indexes->GetMemorySize() + Triggers->GetMemorySize();
}

int32_t TBVXVirtualTable::GetObjectCount() const {
    return TBVXPrivilegedSchemaObject::GetObjectCount() + Columns->GetObjectCount() +
           Indexes->GetObjectCount() + Triggers->GetObjectCount();
}

void TBVXVirtualTable::ResetDependencies() {
    TBVXPrivilegedSchemaObject::ResetDependencies();
    Columns->ResetDependencies();
    Indexes->ResetDependencies();
    Triggers->ResetDependencies();
}

void TBVXVirtualTable::Assign(const TBVXConfigObject& Source) {
    TBVXPrivilegedSchemaObject::Assign(Source);
    const auto* source = dynamic_cast<const TBVXVirtualTable*>(&Source);
    if (!source) return;
    Columns->Assign(*source->Columns);
    Indexes->Assign(*source->Indexes);
    Triggers->Assign(*source->Triggers);
    // The copy gets the same lock number and so the same offsets from LockOffset. Locks taken for
    // a working copy fall on the same bytes as those of its table.
    LockNumber = source->LockNumber;
}

bool TBVXVirtualTable::Equals(const TBVXConfigObject& Other) const {
    if (!TBVXPrivilegedSchemaObject::Equals(Other)) return false;
    const auto& other = static_cast<const TBVXVirtualTable&>(Other);
    return Columns->Equals(*other.Columns) && Indexes->Equals(*other.Indexes) &&
           Triggers->Equals(*other.Triggers) && LockNumber == other.LockNumber;
}

// Decides which indexes enter the structure image. Outside a working copy each one does. In a
// working copy plain and text indexes do, but an index that belongs to a constraint does so only
// while that constraint is still in the copy, so one left behind by a dropped key does not count.
// A table without a constraint list answers false for such an index.
bool TBVXVirtualTable::WritesStructureIndex(const TBVXIndex& Index) const {
    if (!WorkingCopy) return true;
    if (Index.IndexType == itIndex || Index.IndexType == itTextIndex) return true;
    TBVXConstraints* constraints = GetConstraints();
    return constraints && constraints->FindByID(Index.OwnerConstraint, false);
}

// Writes one of two images. The full one is what LoadFromStream reads back, so the order of fields
// must match there. The structure image has no triggers and no lock number and filters the
// indexes.
void TBVXVirtualTable::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXPrivilegedSchemaObject::SaveToStream(Stream, StructureOnly);
    Columns->SaveToStream(Stream, StructureOnly);
    if (!StructureOnly) {
        Indexes->SaveToStream(Stream, false);
        Triggers->SaveToStream(Stream, false);
        Stream.WriteInteger(LockNumber);
        return;
    }
    // The structure image of the indexes a working copy keeps.
    int32_t count = 0;
    // The number of indexes goes in front of them, so it is counted first, with the same condition
    // as the writing loop below. Of four indexes, one a system index and one refused by
    // WritesStructureIndex, the count is 2 and two follow. If the conditions differed, the count
    // would not fit what follows it.
    for (int32_t i = 0; i < Indexes->Count; ++i) {
        const TBVXIndex* index = Indexes->GetItem(i);
        if (!index->System && WritesStructureIndex(*index)) ++count;
    }
    Stream.WriteInteger(count);
    for (int32_t i = 0; i < Indexes->Count; ++i) {
        TBVXIndex* index = Indexes->GetItem(i);
        if (!index->System && WritesStructureIndex(*index)) index->SaveToStream(Stream, true);
    }
}

void TBVXVirtualTable::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXPrivilegedSchemaObject::LoadFromStream(Stream);
    Columns->LoadFromStream(Stream);
    Indexes->LoadFromStream(Stream);
    // In older streams the triggers come after the constraints, and TBVXBaseTable::LoadFromStream
    // reads them there under the opposite condition.
    if (GetVersion() >= BVX_TABLE_TRIGGERS_VERSION) Triggers->LoadFromStream(Stream);
    LockNumber = Stream.ReadInteger();
}

// Each part checks itself before TBVXBaseTable::Validate goes on to the table's own sizes, which
// include the row length taken from the columns.
void TBVXVirtualTable::Validate() {
    TBVXPrivilegedSchemaObject::Validate();
    Columns->Validate();
    Indexes->Validate();
    Triggers->Validate();
}

void TBVXVirtualTable::Compile() {
    Columns->Compile();
    // Setting a value marks the generated and computed columns reading it.
    Columns->BuildDependentColumns();
    Indexes->Compile();
    Triggers->Compile();
}

void TBVXVirtualTable::Uncompile() {
    Columns->Uncompile();
    Indexes->Uncompile();
    Triggers->Uncompile();
}

// Gives the first byte of the region that stands for a lock of this kind, to be used with
// LockLength. Kinds 1 and 2 share a region, as do 3 and 4, so these pairs compete for the same
// bytes. Lock number 3 gives 12289 + 2 * 4096 = 20481 for kind 1, 16801793 for kind 3 and 16789507
// for kind 5. The lock number must be from 1 to 4096, else the offset falls outside the regions of
// its kind.
int64_t TBVXVirtualTable::LockOffset(uint8_t Kind) const {
    const int64_t n = static_cast<int64_t>(LockNumber) - 1;
    switch (Kind) {
        case 1:
        case 2:
            return kSharedRegion + n * kLockRegionSize;
        case 3:
        case 4:
            return kReadRegion + n * kLockRegionSize;
        case 5:
            return kTransactionRegion + n;
        default:
            return 0;
    }
}

// Must agree with LockOffset: kinds 1 to 4 advance by a whole region for each table, kind 5 by one
// byte. An unknown kind gives length 0, matching its offset of 0.
int64_t TBVXVirtualTable::LockLength(uint8_t Kind) const {
    if (Kind >= 1 && Kind <= 4) return kLockRegionSize;
    return Kind == 5 ? 1 : 0;
}

// Null stands for a table type without constraints. Code that works on any virtual table has to
// test for it, as WritesStructureIndex does.
TBVXConstraints* TBVXVirtualTable::GetConstraints() const {
    return nullptr;
}

// Indexes on results go through this virtual method because a base table must first make its index
// pages large enough for the key.
void TBVXVirtualTable::AddResultIndex(TBVXIndex* Index) {
    Indexes->Add(Index);
}

// AddRowIDPrimaryKey takes column 0 as the row ID, so this belongs before other columns are added
// when that key is to follow.
void TBVXVirtualTable::AddRowIDColumn() {
    std::unique_ptr<TBVXConfigObject> made = Columns->NewItem();
    auto* column = static_cast<TBVXColumn*>(made.get());
    column->Name = "__RowID";
    column->SetDataType(DATATYPE_INTEGER);
    column->Hidden = true;
    Columns->Add(column);
    // The list owns the column once Add has returned. Releasing it only now means that a failing
    // Add still frees the column.
    made.release();
}

void TBVXVirtualTable::SetLockNumber(int32_t Value) {
    StoreChanged(*this, LockNumber, Value);
}

// ---------------------------------------------------------------------------
// TBVXBaseTable
// ---------------------------------------------------------------------------

TBVXBaseTable::TBVXBaseTable(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner)
    : TBVXVirtualTable(ARoot, ACatalog, AOwner),
      Constraints(std::make_unique<TBVXConstraints>(ARoot, ACatalog)),
      ReferencedTables(std::make_unique<TBVXReferencedTables>(ARoot, ACatalog)) {
    Constraints->Parent = this;
    ReferencedTables->Parent = this;
}

// A working copy calls itself a plain table although it lives among the temporary tables, so
// messages raised on it read as if they came from the table being changed.
std::string TBVXBaseTable::GetTypeName() const {
    if ((Internal || Temporary) && !WorkingCopy) return "temporary table";
    return "table";
}

void TBVXBaseTable::SetHidden(bool Value) {
    TBVXVirtualTable::SetHidden(Value);
}

void TBVXBaseTable::SetSystem(bool Value) {
    TBVXVirtualTable::SetSystem(Value);
    Constraints->SetSystem(Value);
}

void TBVXBaseTable::SetInternal(bool Value) {
    TBVXVirtualTable::SetInternal(Value);
    Constraints->SetInternal(Value);
}

void TBVXBaseTable::SetTemporary(bool Value) {
    TBVXVirtualTable::SetTemporary(Value);
    Constraints->SetTemporary(Value);
}

// Also forgets a change in progress. With HasWorkingCopy off, WorkingCopyOf returns null and the
// reference methods work on this table's own parts again.
void TBVXBaseTable::ClearDependencies() {
    TBVXVirtualTable::ClearDependencies();
    HasWorkingCopy = false;
    DeferredForeignKeyCheck = false;
    ReferencedByChanged = false;
    RestructureFlags = 0;
}

namespace {

// While a working copy of a table exists, the references are the copy's.
TBVXBaseTable* WorkingCopyOf(const TBVXBaseTable& Table) {
    // The copy has the table's ID and sits in the temporary tables of the same schema, which is
    // two parents up: first the table list, then the schema. A table outside such a schema has no
    // copy to be found.
    if (!Table.HasWorkingCopy || !Table.Parent) return nullptr;
    auto* schema = dynamic_cast<TBVXSchema*>(Table.Parent->Parent);
    if (!schema) return nullptr;
    auto* copy = static_cast<TBVXBaseTable*>(schema->TemporaryTables->FindByID(Table.ID, false));
    // A temporary table can find itself by its own ID. Returning it would make the reference
    // methods call themselves without end.
    return copy != &Table ? copy : nullptr;
}

}  // namespace

// While the table is being altered, the copy answers in its place and the table's own parts are
// not visited at all. The ID and name changes below follow the same rule, so they reach the
// definition that is going to remain.
void TBVXBaseTable::ReportReferenceTo(TBVXConfigObject& Target) {
    if (TBVXBaseTable* copy = WorkingCopyOf(*this)) return copy->ReportReferenceTo(Target);
    TBVXVirtualTable::ReportReferenceTo(Target);
    Constraints->ReportReferenceTo(Target);
}

void TBVXBaseTable::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    if (TBVXBaseTable* copy = WorkingCopyOf(*this)) return copy->ChangeReferenceID(Target, NewID);
    TBVXVirtualTable::ChangeReferenceID(Target, NewID);
    Constraints->ChangeReferenceID(Target, NewID);
}

void TBVXBaseTable::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    if (TBVXBaseTable* copy = WorkingCopyOf(*this)) return copy->RenameReferenceTo(Target, NewName);
    TBVXVirtualTable::RenameReferenceTo(Target, NewName);
    Constraints->RenameReferenceTo(Target, NewName);
}

// Not sent on to the working copy, unlike the three methods above: it drops the references held by
// this very object, and a copy has to be called for itself.
void TBVXBaseTable::DropReferenceTo(TBVXConfigObject& Target) {
    TBVXVirtualTable::DropReferenceTo(Target);
    Constraints->DropReferenceTo(Target);
}

// The text of PublishID is added by its length, as sizeof does not cover it. ReferencedTables is
// left out here and in GetObjectCount, since its entries are tables owned and counted elsewhere.
int32_t TBVXBaseTable::GetMemorySize() const {
    return TBVXVirtualTable::GetMemorySize() +
           static_cast<int32_t>(sizeof(TBVXBaseTable) - sizeof(TBVXVirtualTable) +
                                PublishID.size()) +
           Constraints->GetMemorySize();
}

int32_t TBVXBaseTable::GetObjectCount() const {
    return TBVXVirtualTable::GetObjectCount() + Constraints->GetObjectCount();
}

void TBVXBaseTable::ResetDependencies() {
    TBVXVirtualTable::ResetDependencies();
    Constraints->ResetDependencies();
}

// Copies the settings and definitions but not the working state: HasWorkingCopy, IsReferenced and
// ReferencedTables stay those of this object. BuildReferencedTables works the last two out anew
// from the constraints.
void TBVXBaseTable::Assign(const TBVXConfigObject& Source) {
    TBVXVirtualTable::Assign(Source);
    const auto* source = dynamic_cast<const TBVXBaseTable*>(&Source);
    if (!source) return;
    StructureID = source->StructureID;
    Encrypted = source->Encrypted;
    RowSize = source->RowSize;
    IndexPageSize = source->IndexPageSize;
    BlobBlockSize = source->BlobBlockSize;
    PublishBlockSize = source->PublishBlockSize;
    Constraints->Assign(*source->Constraints);
    MaxRowBufferSize = source->MaxRowBufferSize;
    MaxIndexBufferSize = source->MaxIndexBufferSize;
    MaxBlobBufferSize = source->MaxBlobBufferSize;
    MaxPublishBufferSize = source->MaxPublishBufferSize;
    PublishCompression = source->PublishCompression;
    Published = source->Published;
    PublishedOn = source->PublishedOn;
    PublishID = source->PublishID;
    PublishColumns = source->PublishColumns;
}

// Compares the same fields that Assign copies, so a table equals its source right after an Assign.
// A new stored field belongs in both, and in SaveToStream and LoadFromStream as well.
bool TBVXBaseTable::Equals(const TBVXConfigObject& Other) const {
    if (!TBVXVirtualTable::Equals(Other)) return false;
    const auto& other = static_cast<const TBVXBaseTable&>(Other);
    return StructureID == other.StructureID && Encrypted == other.Encrypted &&
           RowSize == other.RowSize && IndexPageSize == other.IndexPageSize &&
           BlobBlockSize == other.BlobBlockSize && PublishBlockSize == other.PublishBlockSize &&
           Constraints->Equals(*other.Constraints) && MaxRowBufferSize == other.MaxRowBufferSize &&
           MaxIndexBufferSize == other.MaxIndexBufferSize &&
           MaxBlobBufferSize == other.MaxBlobBufferSize &&
           MaxPublishBufferSize == other.MaxPublishBufferSize &&
           PublishCompression == other.PublishCompression && Published == other.Published &&
           PublishedOn == other.PublishedOn && PublishID == other.PublishID &&
           PublishColumns == other.PublishColumns;
}

void TBVXBaseTable::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXVirtualTable::SaveToStream(Stream, StructureOnly);
    // The structure image leaves out the structure ID, the constraints, the buffer limits and the
    // identity of the publication. Two tables that differ only in their row buffer size therefore
    // give the same image.
    if (StructureOnly) {
        Stream.WriteBoolean(Encrypted);
        Stream.WriteInteger(RowSize);
        Stream.WriteInteger(IndexPageSize);
        Stream.WriteInteger(BlobBlockSize);
        Stream.WriteInteger(PublishBlockSize);
        Stream.WriteInteger(PublishCompression);
        Stream.WriteBoolean(Published);
        return;
    }
    // LoadFromStream reads these fields in this order with no marks between them. A new field
    // needs a version test there, or older streams would be read out of step.
    Stream.WriteCardinal(StructureID);
    Stream.WriteBoolean(Encrypted);
    Stream.WriteInteger(RowSize);
    Stream.WriteInteger(IndexPageSize);
    Stream.WriteInteger(BlobBlockSize);
    Stream.WriteInteger(PublishBlockSize);
    Constraints->SaveToStream(Stream, false);
    Stream.WriteInteger(MaxRowBufferSize);
    Stream.WriteInteger(MaxIndexBufferSize);
    Stream.WriteInteger(MaxBlobBufferSize);
    Stream.WriteInteger(MaxPublishBufferSize);
    Stream.WriteInteger(PublishCompression);
    Stream.WriteBoolean(Published);
    Stream.WriteInt64(PublishedOn);
    Stream.WriteString(PublishID);
    Stream.WriteInteger(PublishColumns);
}

// Reads the full image of any stored version. Each field that came later has a test on the
// version; where it fails, nothing is read and the field keeps the value it had, so that the next
// read starts at the right place.
void TBVXBaseTable::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXVirtualTable::LoadFromStream(Stream);
    const int64_t version = GetVersion();
    StructureID = Stream.ReadCardinal();
    // The counterpart of the read in TBVXPrivilegedSchemaObject: older streams hold the schema
    // version here, behind the structure ID.
    if (version < BVX_SCHEMA_VERSION_VERSION) Version = Stream.ReadCurrency();
    Encrypted = Stream.ReadBoolean();
    RowSize = Stream.ReadInteger();
    IndexPageSize = Stream.ReadInteger();
    BlobBlockSize = Stream.ReadInteger();
    if (version >= BVX_PUBLISHING_VERSION) PublishBlockSize = Stream.ReadInteger();
    Constraints->LoadFromStream(Stream);
    // Older streams have the triggers behind the constraints instead of behind the indexes.
    if (version < BVX_TABLE_TRIGGERS_VERSION) Triggers->LoadFromStream(Stream);
    // This test is strict, unlike the others: a stream of exactly this version does not hold the
    // three buffer sizes yet.
    if (version > BVX_BUFFER_SIZES_VERSION) {
        MaxRowBufferSize = Stream.ReadInteger();
        MaxIndexBufferSize = Stream.ReadInteger();
        MaxBlobBufferSize = Stream.ReadInteger();
    }
    if (version >= BVX_PUBLISHING_VERSION) {
        MaxPublishBufferSize = Stream.ReadInteger();
        PublishCompression = Stream.ReadInteger();
        Published = Stream.ReadBoolean();
        PublishedOn = Stream.ReadInt64();
        Stream.ReadString(PublishID);
    }
    // Set to 0 for older streams, not left alone, so that loading over a used object does not keep
    // its earlier number.
    PublishColumns = version >= BVX_SCHEMA_VERSION_VERSION ? Stream.ReadInteger() : 0;
}

void TBVXBaseTable::Validate() {
    TBVXVirtualTable::Validate();
    Constraints->Validate();
    // Binding writes table IDs into the keys of other tables. Neither a table under alteration nor
    // its working copy does so.
    if (!HasWorkingCopy && !WorkingCopy) BindForeignKeys();
    // Derived from the columns each time, so a stored or assigned RowSize lasts only until the
    // next Validate. A row length of 45 gives a row size of 48.
    RowSize = RoundUp8(Columns->RowLength);
    // SetIndexPageSize rounds but does not apply the minimum, so a page size of 1000 is stored as
    // it is and refused only here. In the same way a BLOB block size of 50 becomes 56 and fails
    // against 64, while 60 becomes 64 and passes.
    CheckBlockSize(*this, IndexPageSize, 1024, "index page size");
    // Key and pointer counts of a page are 16-bit: above this size the
    // smallest keys could pass 65,535 keys, or pointers under one key.
    if (IndexPageSize > BVX_MAX_INDEX_PAGE_SIZE)
        RaiseMetadata(*this, FormatText("The index page size is above the maximum of %s",
                                        {std::to_string(BVX_MAX_INDEX_PAGE_SIZE)}));
    CheckBlockSize(*this, BlobBlockSize, 64, "BLOB block size");
    CheckBlockSize(*this, PublishBlockSize, 64, "published updates log block size");
    // The setters of the buffer sizes raise small values to these same minimums. What fails here
    // was loaded or assigned directly.
    CheckMinimum(*this, MaxRowBufferSize, 4096, "row buffer size");
    CheckMinimum(*this, MaxIndexBufferSize, 8192, "index buffer size");
    CheckMinimum(*this, MaxBlobBufferSize, 4096, "BLOB buffer size");
    CheckMinimum(*this, MaxPublishBufferSize, 4096, "published updates log buffer size");
    // SetPublishCompression stores any number, so this is where the range 0 to 9 is enforced.
    if (PublishCompression < 0 || PublishCompression > 9)
        RaiseMetadata(*this, FormatText("The compression %s is invalid",
                                        {std::to_string(PublishCompression)}));
}

void TBVXBaseTable::Compile() {
    TBVXVirtualTable::Compile();
    Constraints->Compile();
}

void TBVXBaseTable::Uncompile() {
    TBVXVirtualTable::Uncompile();
    Constraints->Uncompile();
}

// Relies on the privilege numbers from piSelect to piDrop being consecutive. A privilege inserted
// among them is granted here without further change.
void TBVXBaseTable::GrantAllPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee) {
    for (int32_t index = piSelect; index <= piDrop; ++index) Grant(Grantor, Grantee, index);
}

// The shorter range, which ends with piDelete. Moving a privilege across that border changes what
// the standard grant gives.
void TBVXBaseTable::GrantStandardPrivileges(const TBVXUser* Grantor,
                                            const TBVXAuthorization& Grantee) {
    for (int32_t index = piSelect; index <= piDelete; ++index) Grant(Grantor, Grantee, index);
}

TBVXConstraints* TBVXBaseTable::GetConstraints() const {
    return Constraints.get();
}

void TBVXBaseTable::AddResultIndex(TBVXIndex* Index) {
    // Done before the index is added, so that the table does not hold an index whose minimum page
    // exceeds its page size.
    RaiseIndexPageSizeTo(*Index->Columns);
    Indexes->Add(Index);
}

void TBVXBaseTable::SetStructureID(uint32_t Value) {
    StoreChanged(*this, StructureID, Value);
}

void TBVXBaseTable::SetEncrypted(bool Value) {
    StoreChanged(*this, Encrypted, Value);
}

// Rounds up at once, so the value read back may be larger than the one set: 4100 becomes 4104. The
// limits are left to Validate.
void TBVXBaseTable::SetIndexPageSize(int32_t Value) {
    StoreChanged(*this, IndexPageSize, RoundUp8(Value));
}

void TBVXBaseTable::SetBlobBlockSize(int32_t Value) {
    StoreChanged(*this, BlobBlockSize, RoundUp8(Value));
}

void TBVXBaseTable::SetPublishBlockSize(int32_t Value) {
    StoreChanged(*this, PublishBlockSize, RoundUp8(Value));
}

// Too small a buffer is raised silently, not refused: 1000 is stored as 4096. The index buffer has
// the higher floor of 8192.
void TBVXBaseTable::SetMaxRowBufferSize(int32_t Value) {
    StoreChanged(*this, MaxRowBufferSize, std::max(Value, 4096));
}

void TBVXBaseTable::SetMaxIndexBufferSize(int32_t Value) {
    StoreChanged(*this, MaxIndexBufferSize, std::max(Value, 8192));
}

void TBVXBaseTable::SetMaxBlobBufferSize(int32_t Value) {
    StoreChanged(*this, MaxBlobBufferSize, std::max(Value, 4096));
}

void TBVXBaseTable::SetMaxPublishBufferSize(int32_t Value) {
    StoreChanged(*this, MaxPublishBufferSize, std::max(Value, 4096));
}

void TBVXBaseTable::SetPublishCompression(int32_t Value) {
    StoreChanged(*this, PublishCompression, Value);
}

void TBVXBaseTable::SetPublishColumns(int32_t Value) {
    StoreChanged(*this, PublishColumns, Value);
}

// Each switch to published starts a new publication with its own time and ID, and switching off
// clears both. Setting the value it already has returns early, because a new ID would make a
// running publication look like another one.
void TBVXBaseTable::SetPublished(bool Value) {
    if (Published == Value) return;
    Published = Value;
    if (Value) {
        PublishedOn = CurrentTimestampValue();
        PublishID = NewGUIDText();
    } else {
        PublishedOn = 0;
        PublishID.clear();
    }
    Changed(true);
}

// Replaces the ID but keeps PublishedOn. An unpublished table is left alone, so its ID stays empty
// as SetPublished leaves it.
void TBVXBaseTable::RefreshPublishID() {
    if (!Published) return;
    PublishID = NewGUIDText();
    Changed(true);
}

// Builds a hidden primary key on column 0, which must be the row ID column by then, and unless
// WithoutIndex is set an index of the same name. Both are complete before either joins the table,
// so a failure while building leaves the table's lists as they were.
void TBVXBaseTable::AddRowIDPrimaryKey(bool WithoutIndex) {
    TBVXColumn* rowID = Columns->Count > 0 ? Columns->GetItem(0) : nullptr;
    std::unique_ptr<TBVXConfigObject> madeConstraint = Constraints->NewItem();
    auto* constraint = static_cast<TBVXConstraint*>(madeConstraint.get());
    constraint->Name = "__PrimaryKey";
    constraint->Hidden = true;
    constraint->SetConstraintType(ctPrimaryKey);
    // Ownership moves as in AddRowIDColumn: the pointer is released only after Add has taken the
    // item. The index key below and the constraint and index themselves follow the same pattern.
    std::unique_ptr<TBVXConfigObject> key = constraint->Columns->NewItem();
    static_cast<TBVXConstraintColumn*>(key.get())->SetColumn(rowID);
    constraint->Columns->Add(key.get());
    key.release();
    std::unique_ptr<TBVXConfigObject> madeIndex;
    TBVXIndex* index = nullptr;
    if (!WithoutIndex) {
        madeIndex = Indexes->NewItem();
        index = static_cast<TBVXIndex*>(madeIndex.get());
        index->Name = "__PrimaryKey";
        index->Hidden = true;
        index->SetIndexType(itPrimaryKey);
        std::unique_ptr<TBVXConfigObject> indexKey = index->Columns->NewItem();
        static_cast<TBVXIndexColumn*>(indexKey.get())->SetColumn(rowID);
        index->Columns->Add(indexKey.get());
        indexKey.release();
    }
    Constraints->Add(constraint);
    madeConstraint.release();
    if (index) {
        Indexes->Add(index);
        madeIndex.release();
        // Constraint and index refer to each other, and the links are made once both are in their
        // lists. RemoveRowIDPrimaryKey uses the link from the constraint to find the index.
        index->SetConstraint(constraint);
        constraint->SetIndex(index);
    }
}

// Any primary key will do, whether declared or generated. If there is none, the generated one uses
// column 0, so the row ID column must have been added first.
void TBVXBaseTable::EnsurePrimaryKey() {
    for (int32_t i = 0; i < Constraints->Count; ++i)
        if (Constraints->GetItem(i)->ConstraintType == ctPrimaryKey) return;
    AddRowIDPrimaryKey(false);
}

// Undoes AddRowIDPrimaryKey, finding the key by its reserved name without regard to case. Returns
// false and changes nothing when the table has no such constraint, as with a primary key declared
// under another name.
bool TBVXBaseTable::RemoveRowIDPrimaryKey(bool KeepIndex) {
    for (int32_t i = 0; i < Constraints->Count; ++i) {
        TBVXConstraint* constraint = Constraints->GetItem(i);
        if (!SameTextCI(constraint->Name, "__PrimaryKey")) continue;
        // Fetched before the constraint leaves the list, as the constraint is the only thing here
        // that leads to its index.
        TBVXIndex* index = constraint->HasIndex() ? constraint->GetIndex() : nullptr;
        Constraints->Delete(i);
        // Delete only takes the constraint out of the list. This pointer frees it on leaving the
        // block, after the index has been dealt with.
        std::unique_ptr<TBVXConstraint> freed(constraint);
        if (index && !KeepIndex) {
            const int32_t at = Indexes->IndexOf(index);
            if (at >= 0) {
                Indexes->Delete(at);
                delete index;
            }
        } else if (index) {
            // The index outlives the constraint, which is about to be freed, so its link has to go
            // or it would point to freed memory.
            index->SetConstraint(nullptr);
        }
        return true;
    }
    return false;
}

// To be called after a change to the structure, as nothing recomputes the ID by itself. A changed
// checksum is what tells one structure from another.
void TBVXBaseTable::UpdateStructureID() {
    SetStructureID(static_cast<uint32_t>(GetStructureChecksum()));
}

// Fills in the table IDs that were still unknown when the keys were declared, in this table's
// foreign keys and in the entries their target tables keep about them. IDs already set are kept,
// so repeated runs from Validate change nothing more.
void TBVXBaseTable::BindForeignKeys() {
    for (int32_t i = 0; i < Constraints->Count; ++i) {
        TBVXConstraint* foreignKey = Constraints->GetItem(i);
        if (foreignKey->ConstraintType != ctForeignKey) continue;
        // A key of a table that refers to itself names the table before it
        // has an ID.
        foreignKey->SetTargetTableIDIfUnset(ID);
        // A table that refers to itself is taken directly and not looked up, so this works before
        // the catalog can find it. A target that is not found gives null and its key is passed
        // over without an error.
        TBVXConfigObject* target =
            foreignKey->TargetTableID == ID
                ? this
                : (Catalog ? Catalog->FindBaseTableByID(foreignKey->TargetTableID, false)
                           : nullptr);
        // Catalog is not null in the middle case, since a target other than this table can only
        // have come from it.
        TBVXConstraints* keys = target == this ? Constraints.get()
                                : target       ? Catalog->GetTableConstraints(target)
                                               : nullptr;
        if (!keys) continue;
        for (int32_t k = 0; k < keys->Count; ++k) {
            TBVXConstraint* key = keys->GetItem(k);
            if ((key->ConstraintType != ctPrimaryKey && key->ConstraintType != ctUnique) ||
                !key->SourceConstraints)
                continue;
            // Visits the primary and unique keys of the target. Entries without a table ID take
            // this table's, while those bound to another table stay.
            for (int32_t e = 0; e < key->SourceConstraints->Count; ++e)
                key->SourceConstraints->GetItem(e)->SetTableIDIfUnset(ID);
        }
    }
}

// Collects the neighbours in both directions: the tables whose foreign keys point to this one's
// primary and unique keys, and the tables its own foreign keys point to. IsReferenced tells only
// of the first direction. The Visiting flag is shared with ClearReferencedTables and
// WouldReference, so a call made while one of them is at work on this table returns at once and
// leaves the list as it is.
void TBVXBaseTable::BuildReferencedTables() {
    if (Visiting) return;
    Visiting = true;
    try {
        ReferencedTables->Clear();
        IsReferenced = false;
        for (int32_t i = 0; i < Constraints->Count; ++i) {
            TBVXConstraint* constraint = Constraints->GetItem(i);
            constraint->ClearDependencies();
            if (constraint->ConstraintType == ctPrimaryKey ||
                constraint->ConstraintType == ctUnique) {
                if (!constraint->SourceConstraints) continue;
                if (constraint->SourceConstraints->Count > 0) IsReferenced = true;
                for (int32_t e = 0; e < constraint->SourceConstraints->Count; ++e) {
                    TBVXSourceConstraint* entry = constraint->SourceConstraints->GetItem(e);
                    entry->ClearDependencies();
                    entry->GetConstraint()->ClearDependencies();
                    ReferencedTables->Add(entry->GetTable());
                }
            } else if (constraint->ConstraintType == ctForeignKey) {
                ReferencedTables->Add(constraint->GetTargetTable());
            }
        }
        // The order of these two steps matters, since RemoveDuplicateTables compares neighbours
        // only and sorting brings the entries of one table together. Found with lock numbers 7, 3
        // and 7, the list becomes 3, 7, 7 and then 3, 7. It also gives the list one order by lock
        // number, whatever the order of the constraints.
        SortTablesByLockNumber(*ReferencedTables);
        RemoveDuplicateTables(*ReferencedTables);
    } catch (...) {
        // If the flag stayed set after a failure, each later build, clear or search on this table
        // would return without doing anything.
        Visiting = false;
        throw;
    }
    Visiting = false;
}

void TBVXBaseTable::ClearReferencedTables() {
    if (Visiting) return;
    Visiting = true;
    // The list does not own its tables, so clearing it drops the pointers and leaves the tables
    // alone.
    ReferencedTables->Clear();
    for (int32_t i = 0; i < Constraints->Count; ++i) {
        TBVXConstraint* constraint = Constraints->GetItem(i);
        constraint->ClearDependencies();
        if (!constraint->SourceConstraints) continue;
        for (int32_t e = 0; e < constraint->SourceConstraints->Count; ++e)
            constraint->SourceConstraints->GetItem(e)->ClearDependencies();
    }
    Visiting = false;
}

// Withdraws this table's foreign keys from the tables they point to. The keys stay in this table,
// but the target keys lose their entries for them, and each target is marked as changed in what
// refers to it. Targets that cannot be resolved are skipped.
void TBVXBaseTable::DetachForeignKeys() {
    for (int32_t i = 0; i < Constraints->Count; ++i) {
        TBVXConstraint* foreignKey = Constraints->GetItem(i);
        if (foreignKey->ConstraintType != ctForeignKey) continue;
        if (auto* target = AsBaseTable(foreignKey->GetTargetTable()))
            target->ReferencedByChanged = true;
        if (TBVXConstraint* key = foreignKey->GetTargetConstraint())
            key->RemoveSourceConstraint(*foreignKey);
    }
}

// Follows foreign keys from table to table, depth first, until it meets Other. If order lines
// refer to orders and orders to customers, the lines reference the customers too. Visiting marks
// the tables on the current path: with A and B referring to each other, the search from A goes to
// B, returns to A and gets false there instead of running on.
bool TBVXBaseTable::WouldReference(TBVXBaseTable& Other) {
    if (Visiting) return false;
    Visiting = true;
    bool found = false;
    try {
        for (int32_t i = 0; i < Constraints->Count && !found; ++i) {
            TBVXConstraint* foreignKey = Constraints->GetItem(i);
            if (foreignKey->ConstraintType != ctForeignKey) continue;
            auto* target = AsBaseTable(foreignKey->GetTargetTable());
            if (!target) continue;
            // A key to the table itself counts only when Other is this table. Otherwise it leads
            // nowhere new and is not followed.
            found = target == &Other || (target != this && target->WouldReference(Other));
        }
    } catch (...) {
        Visiting = false;
        throw;
    }
    Visiting = false;
    return found;
}

bool TBVXBaseTable::References(TBVXBaseTable& Other) {
    return WouldReference(Other);
}

// Finds the primary or unique key a foreign key can point to. Columns are compared by position, so
// a key on (A, B) does not serve for (B, A) or for A alone, and the data types must agree too. The
// first match wins; without one this raises an error instead of returning null.
TBVXConstraint* TBVXBaseTable::FindCandidateKey(TBVXConstraintColumns& TargetColumns) {
    for (int32_t i = 0; i < Constraints->Count; ++i) {
        TBVXConstraint* key = Constraints->GetItem(i);
        if (key->ConstraintType != ctPrimaryKey && key->ConstraintType != ctUnique) continue;
        if (key->Columns->Count != TargetColumns.Count) continue;
        bool match = true;
        for (int32_t c = 0; c < key->Columns->Count && match; ++c) {
            TBVXColumn* keyColumn = key->Columns->GetItem(c)->GetColumn();
            TBVXColumn* targetColumn = TargetColumns.GetItem(c)->GetColumn();
            match = keyColumn && targetColumn && keyColumn->ID == targetColumn->ID &&
                    keyColumn->DataType == targetColumn->DataType;
        }
        if (match) return key;
    }
    // Builds the column list for the message. A column that cannot be resolved leaves an empty
    // place, as in "A,,C", so the others keep their positions.
    std::string names;
    for (int32_t c = 0; c < TargetColumns.Count; ++c) {
        TBVXColumn* column = TargetColumns.GetItem(c)->GetColumn();
        if (c > 0) names += ",";
        names += column ? column->GetName() : std::string();
    }
    RaiseMetadata(*this, FormatText("No candidate keys exist in the %s table for the foreign key "
                                    "columns [%s]",
                                    {GetName(), names}));
}

// Carries a column's new collation into the indexes of keys, so that they compare values as the
// column does. Plain and text indexes have their own collation and are left alone. Column must be
// this table's own object, as it is compared by address.
void TBVXBaseTable::UpdateIndexCollations(TBVXColumn& Column) {
    for (int32_t i = 0; i < Indexes->Count; ++i) {
        TBVXIndex* index = Indexes->GetItem(i);
        if (index->IndexType != itPrimaryKey && index->IndexType != itForeignKey &&
            index->IndexType != itUnique)
            continue;
        for (int32_t c = 0; c < index->Columns->Count; ++c) {
            TBVXIndexColumn* key = index->Columns->GetItem(c);
            if (key->GetColumn() == &Column) key->SetCollation(Column.Collation);
        }
    }
}

void TBVXBaseTable::RaiseIndexPageSizeTo(const TBVXIndexColumns& IndexColumns) {
    // The page must hold the index's minimum page (a few keys and the page
    // header), not only one key.
    const int32_t needed = RoundUpToMultiple(IndexColumns.MinimumPageSize, 4096);
    // The page size only grows, because the other indexes need what they already have. A minimum
    // of 5000 rounds to 8192: a table with 4096 goes up to 8192, one with 16384 keeps it. The
    // upper limit is checked later, in Validate.
    if (needed > IndexPageSize) SetIndexPageSize(needed);
}

// Tells which stored parts must be rewritten when the table changes from Old to these settings,
// and 0 means none because of them. Columns, indexes and buffer sizes are not compared here.
int32_t TBVXBaseTable::CompareStorage(const TBVXBaseTable& Old) const {
    // A change of encryption returns at once and hides other differences, so callers must not take
    // the missing index or BLOB flag as proof that those sizes are equal.
    if (Encrypted != Old.Encrypted) return BVX_RESTRUCTURE_TABLE | BVX_RESTRUCTURE_ENCRYPTION;
    int32_t flags = 0;
    // From here on the flags add up: with a different index page size and BLOB block size the
    // result holds the table, index and BLOB flags together.
    if (IndexPageSize != Old.IndexPageSize)
        flags |= BVX_RESTRUCTURE_TABLE | BVX_RESTRUCTURE_INDEXES;
    if (BlobBlockSize != Old.BlobBlockSize) flags |= BVX_RESTRUCTURE_TABLE | BVX_RESTRUCTURE_BLOBS;
    if (PublishBlockSize != Old.PublishBlockSize || PublishCompression != Old.PublishCompression)
        flags |= BVX_RESTRUCTURE_TABLE | BVX_RESTRUCTURE_PUBLISHED;
    return flags;
}

// ---------------------------------------------------------------------------
// Table lists
// ---------------------------------------------------------------------------

TBVXVirtualTables::TBVXVirtualTables(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXPrivilegedCatalogObjects(ARoot, ACatalog) {
    // The tables here belong to other lists, so this one must not free them. OwnsObjects gives the
    // same answer, and the two have to agree.
    FOwnsObjects = false;
}

std::string TBVXVirtualTables::GetTypeName() const {
    return "table or view";
}

// Tied to the lock layout. A table with lock number 4097 would have its shared region start at
// 16789505, on top of the transaction bytes.
int32_t TBVXVirtualTables::MaxCount() const {
    return kTableLockNumbers;
}

bool TBVXVirtualTables::OwnsObjects() const {
    return false;
}

TBVXVirtualTable* TBVXVirtualTables::GetItem(int32_t Index) const {
    return static_cast<TBVXVirtualTable*>(Items.at(static_cast<size_t>(Index)));
}

TBVXBaseTables::TBVXBaseTables(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXSchemaTableList(ARoot, ACatalog) {}

std::string TBVXBaseTables::GetSystemTableName() {
    return "Tables";
}

std::string TBVXBaseTables::GetTypeName() const {
    return "table";
}

std::unique_ptr<TBVXConfigObject> TBVXBaseTables::CreateItem() {
    return CreateItemFor(nullptr);
}

// The lists derived from this one inherit it, so temporary tables are TBVXBaseTable objects as
// well and differ by their flags and the list that holds them.
std::unique_ptr<TBVXPrivilegedConfigObject> TBVXBaseTables::CreateItemFor(const TBVXUser* Owner) {
    return std::make_unique<TBVXBaseTable>(Root, Catalog, Owner);
}

TBVXBaseTable* TBVXBaseTables::GetItem(int32_t Index) const {
    return static_cast<TBVXBaseTable*>(Items.at(static_cast<size_t>(Index)));
}

void TBVXBaseTables::RefreshPublishIDs() {
    for (int32_t i = 0; i < Count; ++i) GetItem(i)->RefreshPublishID();
}

TBVXTemporaryTables::TBVXTemporaryTables(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXBaseTables(ARoot, ACatalog) {}

std::string TBVXTemporaryTables::GetSystemTableName() {
    return "TemporaryTables";
}

std::string TBVXTemporaryTables::GetTypeName() const {
    return "temporary table";
}

// Deliberately empty: a change to a temporary table ends here and is not passed on as a change to
// the list.
void TBVXTemporaryTables::Changed(bool) {}

TBVXReferencedTables::TBVXReferencedTables(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXBaseTables(ARoot, ACatalog) {
    // The tables are merely pointed to, which lets BuildReferencedTables clear and refill the list
    // freely.
    FOwnsObjects = false;
}

std::string TBVXReferencedTables::GetTypeName() const {
    return "referenced table";
}

bool TBVXReferencedTables::OwnsObjects() const {
    return false;
}

void TBVXReferencedTables::Changed(bool) {}

// The same table may be added several times while BuildReferencedTables collects, once for each
// constraint. The repeats are removed at the end, so a check at each Add would fail too early.
void TBVXReferencedTables::CheckDuplicate(TBVXConfigObject&) {}

void TBVXReferencedTables::ListChanged() {}

TBVXTablePrivileges::TBVXTablePrivileges(TBVXConfig* ARoot) : TBVXPrivileges(ARoot) {}

std::string TBVXTablePrivileges::GetSystemTableName() {
    return "TablePrivileges";
}

// ---------------------------------------------------------------------------
// Sorting
// ---------------------------------------------------------------------------

void SortTablesByLockNumber(TBVXConfigObjects& List) {
    List.Sort([](TBVXConfigObject* A, TBVXConfigObject* B) {
        return CompareNumbers(static_cast<TBVXVirtualTable*>(A)->LockNumber,
                              static_cast<TBVXVirtualTable*>(B)->LockNumber);
    });
}

void SortTablesByID(TBVXConfigObjects& List) {
    List.Sort(
        [](TBVXConfigObject* A, TBVXConfigObject* B) { return CompareNumbers(A->ID, B->ID); });
}

// Sorts by LoadOrder, and among equals puts a table after those it references, directly or through
// others. With equal LoadOrder, orders that refer to customers come after them.
void SortTablesByLoadOrder(TBVXConfigObjects& List) {
    List.Sort([](TBVXConfigObject* A, TBVXConfigObject* B) {
        auto* a = static_cast<TBVXBaseTable*>(A);
        auto* b = static_cast<TBVXBaseTable*>(B);
        const int32_t order = CompareNumbers(a->LoadOrder, b->LoadOrder);
        // The test for the same object matters for a table that refers to itself, which would
        // otherwise be placed after itself.
        if (order != 0 || a == b) return order;
        if (a->References(*b)) return 1;
        if (b->References(*a)) return -1;
        return 0;
    });
}

// Works on a list where equal IDs are neighbours, so it must be sorted first. IDs 3, 7, 7, 9
// become 3, 7, 9. Running from the end keeps the places still to be visited unmoved by Delete, and
// an empty list or a single table is left as it is.
void RemoveDuplicateTables(TBVXConfigObjects& List) {
    for (int32_t i = List.Count - 1; i > 0; --i)
        if (List.Items[static_cast<size_t>(i)]->ID == List.Items[static_cast<size_t>(i - 1)]->ID)
            List.Delete(i);
}

// ---------------------------------------------------------------------------
// Information tables
// ---------------------------------------------------------------------------

void TBVXBaseTables::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    DefineInformationTable(*Table,
                           InformationSchemaObjectColumns({{"ReadOnly", icBoolean},
                                                           {"Encrypted", icBoolean},
                                                           {"RowSize", icInteger},
                                                           {"IndexPageSize", icInteger},
                                                           {"BlobBlockSize", icInteger},
                                                           {"PublishBlockSize", icInteger},
                                                           {"PublishCompression", icInteger},
                                                           {"MaxRowBufferSize", icInteger},
                                                           {"MaxIndexBufferSize", icInteger},
                                                           {"MaxBlobBufferSize", icInteger},
                                                           {"MaxPublishBufferSize", icInteger},
                                                           {"Published", icBoolean},
                                                           {"PublishedOn", icTimestamp},
                                                           {"PublishID", icVarChar, 60}}),
                           {"Name"});
}

void TBVXTemporaryTables::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // Shorter than the list for ordinary tables: the columns about publishing, with their block
    // size, compression and buffer size, are left out for temporary tables.
    DefineInformationTable(*Table,
                           InformationSchemaObjectColumns({{"ReadOnly", icBoolean},
                                                           {"Encrypted", icBoolean},
                                                           {"RowSize", icInteger},
                                                           {"IndexPageSize", icInteger},
                                                           {"BlobBlockSize", icInteger},
                                                           {"MaxRowBufferSize", icInteger},
                                                           {"MaxIndexBufferSize", icInteger},
                                                           {"MaxBlobBufferSize", icInteger}}),
                           {"Name"});
}

void TBVXTablePrivileges::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    DefineInformationPrivilegesTable(*Table);
}

}  // namespace dbengine
