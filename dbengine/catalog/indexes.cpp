// Indexes: key columns and key sizes, validation, images, text-index word
// lists and the look-ups of the best index over columns.
#include "dbengine/catalog/indexes.h"

#include <algorithm>
#include <limits>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/values.h"

namespace dbengine {

namespace {

// Maintains the indexes of a table and answers which of them suits a set of columns. Objects nest
// as index list, index, key column list and key column, and each finds its surroundings by walking
// up the Parent pointers. Columns, constraints and word generators are stored by ID or name, and
// the pointers beside them are caches filled on first use. Key sizes are derived from the key
// columns or, for a text index, from the word length, so they are computed again after a load and
// before the page size check. The catalog version decides whether a word generator is held by name
// or by ID.
constexpr int32_t kMinWordLength = 1;
constexpr int32_t kMaxWordLength = 1024;
constexpr int32_t kMaxIndexes = 512;
constexpr int32_t kSubTypeClob = 150;

bool IsChar(const TBVXColumn& Column) {
    return Column.DataType == static_cast<int32_t>(DATATYPE_CHAR);
}

bool IsClob(const TBVXColumn& Column) {
    return Column.DataType == static_cast<int32_t>(DATATYPE_LOB) && Column.SubType == kSubTypeClob;
}

bool IsLob(const TBVXColumn& Column) {
    return Column.DataType == static_cast<int32_t>(DATATYPE_LOB);
}

// A value that does not fit an int32 becomes the largest one.
int32_t Saturate(int64_t Value) {
    // Only the upper end is clamped. The callers sum sizes in 64 bits first, so a wide key cannot
    // wrap to a negative size before it gets here.
    return static_cast<int32_t>(std::min<int64_t>(Value, std::numeric_limits<int32_t>::max()));
}

// The version belongs to the list that holds the object. An object whose Parent is not a catalog
// list, such as an unlisted copy, falls back to its own version.
int64_t ListVersion(const TBVXConfigObject* List, const TBVXConfigObject& Object) {
    if (const auto* list = dynamic_cast<const TBVXCatalogObjects*>(List))
        return GetCatalogVersion(*list);
    return Object.GetVersion();
}

// The column references of a token: the token itself, or the items of a row
// value.
std::vector<const TBVXExprToken*> KeyItems(const TBVXExprToken* Token) {
    // An empty result stands for a null token or a row value without items. Both look-ups test for
    // it before they read Token again.
    std::vector<const TBVXExprToken*> items;
    if (!Token) return items;
    if (Token->Kind == TokenKind::tkRowValue) {
        for (int32_t i = 0; i < Token->Count; ++i) items.push_back(ItemAt(Token, i));
    } else {
        items.push_back(Token);
    }
    return items;
}

// Whether a key column serves a column item: the same name and collation,
// or a column that is not Char.
bool ServesItem(TBVXIndexColumn& Key, const TBVXExprToken* Item) {
    if (!Item) return false;
    TBVXColumn* column = Key.GetColumn();
    if (!column || !SameTextCI(column->GetName(), Item->Name)) return false;
    // Collation matters only for Char keys. An Integer key serves an item of the same name
    // whatever collation the two carry.
    return Key.Collation == Item->Collation || !IsChar(*column);
}

// Whether a text-index column serves an item: the same name, and a
// collation taken from the column compared without the case flag the text
// index added.
bool ServesTextItem(TBVXIndexColumn& Key, const TBVXExprToken* Item) {
    if (!Item) return false;
    TBVXColumn* column = Key.GetColumn();
    if (!column || !SameTextCI(column->GetName(), Item->Name)) return false;
    // SetColumn adds the case flag to a collation it takes from the column, so the flag is masked
    // out again here. An explicit collation from SetCollation is compared exactly as it was set.
    const int32_t collation =
        Key.CollationFromColumn ? (Key.Collation & ~BVX_COLLATION_CASE_INSENSITIVE) : Key.Collation;
    return collation == Item->Collation;
}

}  // namespace

// ---------------------------------------------------------------------------
// TBVXIndexColumn
// ---------------------------------------------------------------------------

TBVXIndexColumn::TBVXIndexColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObject(ARoot, ACatalog) {}

bool TBVXIndexColumn::HasName() const {
    return false;
}

std::string TBVXIndexColumn::GetTypeName() const {
    return "index column";
}

TBVXIndex* TBVXIndexColumn::GetIndex() const {
    // Two steps up: Parent is the key column list, and that list's Parent is the index, as set in
    // the constructor of TBVXIndex.
    return Parent ? dynamic_cast<TBVXIndex*>(Parent->Parent) : nullptr;
}

void TBVXIndexColumn::ClearDependencies() {
    TBVXCatalogObject::ClearDependencies();
    Column = nullptr;
}

void TBVXIndexColumn::ReportReferenceTo(TBVXConfigObject& Target) {
    // The type is tested as well as the ID, so that an object of another kind with the same number
    // is not taken for the column.
    if (Target.ID != ColumnID || !dynamic_cast<TBVXColumn*>(&Target)) return;
    // The dependency recorded is the whole index, not this key column.
    if (TBVXIndex* index = GetIndex()) Target.GetDependencies().Add(index);
}

void TBVXIndexColumn::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    // Only the stored ID moves. The cached Column stays, and Changed is not called.
    if (Target.ID == ColumnID && dynamic_cast<TBVXColumn*>(&Target)) ColumnID = NewID;
}

void TBVXIndexColumn::Assign(const TBVXConfigObject& Source) {
    TBVXCatalogObject::Assign(Source);
    const auto* c = dynamic_cast<const TBVXIndexColumn*>(&Source);
    if (!c) return;
    ColumnID = c->ColumnID;
    Collation = c->Collation;
    CollationFromColumn = c->CollationFromColumn;
    Descending = c->Descending;
    // The cached pointer may belong to another table's column list, so it is dropped and GetColumn
    // finds the column again by ID under the new parent.
    Column = nullptr;
}

bool TBVXIndexColumn::Equals(const TBVXConfigObject& Other) const {
    const auto* c = dynamic_cast<const TBVXIndexColumn*>(&Other);
    return c && ColumnID == c->ColumnID && Collation == c->Collation &&
           CollationFromColumn == c->CollationFromColumn && Descending == c->Descending;
}

void TBVXIndexColumn::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXCatalogObject::SaveToStream(Stream, StructureOnly);
    // The structure-only form replaces the ID by the column name and leaves out the two flags.
    // LoadFromStream reads the full form only, so its order must stay in step with the writes
    // below this branch.
    if (StructureOnly) {
        TBVXColumn* column = GetColumn();
        Stream.WriteString(column ? column->GetName() : std::string());
        Stream.WriteInteger(Collation);
        return;
    }
    Stream.WriteInteger(ColumnID);
    Stream.WriteInteger(Collation);
    Stream.WriteBoolean(CollationFromColumn);
    Stream.WriteBoolean(Descending);
}

void TBVXIndexColumn::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXCatalogObject::LoadFromStream(Stream);
    ColumnID = Stream.ReadInteger();
    Collation = Stream.ReadInteger();
    CollationFromColumn = Stream.ReadBoolean();
    Descending = Stream.ReadBoolean();
    Column = nullptr;
}

void TBVXIndexColumn::Validate() {
    TBVXColumn* column = GetColumn();
    // Without a reachable column list, as for an unlisted key column, there is no type to check
    // and validation passes over it.
    if (!column) return;
    const TBVXIndex* index = GetIndex();
    // The two kinds of index have different limits: a text index takes only Char and CLOB columns,
    // while other indexes take everything except LOB columns, CLOB included.
    if (index && index->IndexType == itTextIndex) {
        if (!IsChar(*column) && !IsClob(*column)) RaiseNotTextColumn();
    } else if (IsLob(*column)) {
        RaiseBlobInIndex();
    }
}

TBVXColumn* TBVXIndexColumn::GetColumn() {
    if (Column) return Column;
    const TBVXIndex* index = GetIndex();
    // The list is reached through the index and its parent list, so a key column resolves only
    // once both are in place. Until then the result is nullptr and nothing is cached.
    TBVXColumns* columns = index ? index->GetTableColumns() : nullptr;
    if (!columns) return nullptr;
    Column = static_cast<TBVXColumn*>(columns->FindByID(ColumnID, true));
    return Column;
}

void TBVXIndexColumn::RaiseBlobInIndex() {
    RaiseMetadata(*this, "BLOB columns cannot be included in a non-text index");
}

void TBVXIndexColumn::RaiseNotTextColumn() {
    RaiseMetadata(*this,
                  "Columns that are not CHAR, VARCHAR, or CLOB columns cannot be included in a "
                  "text index");
}

void TBVXIndexColumn::SetColumn(TBVXColumn* AColumn) {
    // The cache is set before the ID test, so passing the same column again refreshes the pointer
    // without touching a collation chosen explicitly. Passing nullptr only empties the cache and
    // keeps ColumnID.
    Column = AColumn;
    if (!AColumn || AColumn->ID == ColumnID) return;
    ColumnID = AColumn->ID;
    if (IsChar(*AColumn) || IsClob(*AColumn)) {
        const TBVXIndex* index = GetIndex();
        // The index type is read at this moment. The key column must already be listed in its
        // index, and the type already set, for the case flag to be added.
        const bool text = index && index->IndexType == itTextIndex;
        Collation = AColumn->Collation | (text ? BVX_COLLATION_CASE_INSENSITIVE : 0);
    }
    CollationFromColumn = true;
    Changed(true);
}

void TBVXIndexColumn::SetCollation(int32_t C) {
    TBVXColumn* column = GetColumn();
    if (!column || !(IsChar(*column) || IsClob(*column)) || C == Collation) return;
    Collation = C;
    // From here on the collation counts as explicit, which makes ServesTextItem compare it without
    // masking the case flag.
    CollationFromColumn = false;
    Changed(true);
}

void TBVXIndexColumn::SetDescending(bool Flag) {
    if (Flag == Descending) return;
    Descending = Flag;
    Changed(true);
}

void TBVXIndexColumn::RefreshFromColumn(const TBVXColumn& AColumn) {
    // Char and CLOB columns keep their key collation. Only a column of another type falls through,
    // where a collation left from an earlier text type has no meaning.
    if (AColumn.ID != ColumnID || IsChar(AColumn) || IsClob(AColumn)) return;
    Collation = 0;
    CollationFromColumn = true;
    Changed(true);
}

// ---------------------------------------------------------------------------
// TBVXIndexColumns
// ---------------------------------------------------------------------------

TBVXIndexColumns::TBVXIndexColumns(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObjects(ARoot, ACatalog) {}

std::string TBVXIndexColumns::GetSystemTableName() {
    return "IndexColumns";
}

std::string TBVXIndexColumns::GetTypeName() const {
    return "index column";
}

std::unique_ptr<TBVXConfigObject> TBVXIndexColumns::CreateItem() {
    return std::make_unique<TBVXIndexColumn>(Root, Catalog);
}

bool TBVXIndexColumns::SameName(const TBVXConfigObject&, const TBVXConfigObject&) const {
    // Key columns have no names, so the name comparison must never find two of them equal.
    return false;
}

TBVXIndexColumn* TBVXIndexColumns::GetItem(int32_t Index) const {
    return static_cast<TBVXIndexColumn*>(Items.at(static_cast<size_t>(Index)));
}

void TBVXIndexColumns::ComputeKeySize() {
    const auto* index = dynamic_cast<const TBVXIndex*>(Parent);
    int64_t size = 0;
    if (index && index->IndexType == itTextIndex) {
        // The key of a text index holds words, so its size follows from the word length and not
        // from the key columns. The default length of 30 gives 32.
        size = static_cast<int64_t>(index->IndexedWordLength) + 2;
    } else {
        for (int32_t i = 0; i < Count; ++i) {
            TBVXIndexColumn* item = GetItem(i);
            // An index column made by a list copy names its column only once
            // it is assigned; Assign takes the key sizes from the source.
            if (!item->Column && item->ColumnID == 0) continue;
            if (TBVXColumn* column = item->GetColumn()) size += column->GetRowDataSize();
        }
    }
    KeySize = Saturate(size);
    // Adding 7 before dividing by 8 and multiplying again rounds up to a multiple of 8. A key size
    // of 32 gives 32 x 4 + 51 = 179, which becomes 184. The sum is made from the 64-bit size, not
    // from the saturated KeySize.
    MinimumPageSize = Saturate((size * 4 + 51 + 7) / 8 * 8);
}

void TBVXIndexColumns::ListChanged() {
    ComputeKeySize();
}

void TBVXIndexColumns::Validate() {
    TBVXCatalogObjects::Validate();
    // Column sizes can change without a change to this list, so the sizes are refreshed here.
    // TBVXIndex::Validate relies on that for its page size check.
    ComputeKeySize();
}

void TBVXIndexColumns::Assign(const TBVXConfigObject& Source) {
    TBVXCatalogObjects::Assign(Source);
    if (const auto* other = dynamic_cast<const TBVXIndexColumns*>(&Source)) {
        // These come after the base copy so that they replace any sizes computed while the items
        // were still being filled.
        KeySize = other->KeySize;
        MinimumPageSize = other->MinimumPageSize;
    }
}

void TBVXIndexColumns::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXCatalogObjects::LoadFromStream(Stream);
    ComputeKeySize();
}

// ---------------------------------------------------------------------------
// TBVXIndex
// ---------------------------------------------------------------------------

TBVXIndex::TBVXIndex(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObject(ARoot, ACatalog),
      Columns(std::make_unique<TBVXIndexColumns>(ARoot, ACatalog)) {
    // The key columns reach their index and table through this link, so it has to be set before
    // any key column is resolved.
    Columns->Parent = this;
}

TBVXConfigObject* TBVXIndex::GetTable() const {
    return Parent ? Parent->Parent : nullptr;
}

TBVXColumns* TBVXIndex::GetTableColumns() const {
    const auto* list = dynamic_cast<const TBVXIndexes*>(Parent);
    return list ? list->GetColumns() : nullptr;
}

int64_t TBVXIndex::ImageVersion() const {
    return ListVersion(Parent, *this);
}

int64_t TBVXIndex::WriteVersion() const {
    // This version governs what is written, while ImageVersion governs what was read and which
    // generator field is in use. The two can differ when a catalog is saved in another version.
    if (const auto* list = dynamic_cast<const TBVXCatalogObjects*>(Parent))
        return GetWriteVersion(*list);
    return GetVersion();
}

void TBVXIndex::SetHidden(bool Value) {
    if (Value == Hidden) return;
    Hidden = Value;
    Changed(true);
}

void TBVXIndex::SetSystem(bool Value) {
    TBVXCatalogObject::SetSystem(Value);
    // The key column list carries its own copy of the flag, so the index passes each new value on.
    Columns->SetSystem(Value);
}

void TBVXIndex::SetInternal(bool Value) {
    TBVXCatalogObject::SetInternal(Value);
    Columns->SetInternal(Value);
}

void TBVXIndex::SetTemporary(bool Value) {
    TBVXCatalogObject::SetTemporary(Value);
    Columns->SetTemporary(Value);
}

std::string TBVXIndex::GetTypeName() const {
    return "index";
}

void TBVXIndex::ClearDependencies() {
    TBVXCatalogObject::ClearDependencies();
    Constraint = nullptr;
    FilterTypeColumnRef = nullptr;
    WordGeneratorRef = nullptr;
}

void TBVXIndex::CollectDependencies() {
    // The catalog is asked to let its objects report themselves, which is the counterpart of
    // ReportReferenceTo. Without a catalog nothing is collected.
    if (Catalog) Catalog->ReportReferencesTo(*this);
}

bool TBVXIndex::NamesGenerator(const TBVXConfigObject& Target) const {
    // Only a text index that holds a generator name can match. One that holds its generator by ID
    // gives false, so renaming or dropping a generator leaves it as it is.
    return IndexType == itTextIndex && dynamic_cast<const TBVXWordGenerator*>(&Target) &&
           !WordGenerator.empty() && SameTextCI(Target.GetName(), WordGenerator);
}

void TBVXIndex::ReportReferenceTo(TBVXConfigObject& Target) {
    // Indexes of primary, foreign and unique keys add no dependencies of their own.
    if (IndexType != itIndex && IndexType != itTextIndex) return;
    Columns->ReportReferenceTo(Target);
    if (IndexType != itTextIndex) return;
    const bool filterColumn = FilterTypeColumn != 0 && Target.ID == FilterTypeColumn &&
                              dynamic_cast<TBVXColumn*>(&Target);
    if (filterColumn || NamesGenerator(Target)) Target.GetDependencies().Add(this);
}

void TBVXIndex::ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) {
    Columns->ChangeReferenceID(Target, NewID);
    // An ID of 0 means that no filter-type column is set, so it is never matched against a target.
    if (IndexType == itTextIndex && FilterTypeColumn != 0 && FilterTypeColumn == Target.ID &&
        dynamic_cast<TBVXColumn*>(&Target))
        FilterTypeColumn = NewID;
}

void TBVXIndex::RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) {
    // The match is made on the name Target still has, so this must run before the target itself
    // takes NewName.
    if (!NamesGenerator(Target)) return;
    WordGenerator = NewName;
    Changed(true);
}

void TBVXIndex::DropReferenceTo(TBVXConfigObject& Target) {
    if (!NamesGenerator(Target)) return;
    // With the name empty and the cache dropped, GetWordGenerator goes on to the configuration's
    // default generator.
    WordGenerator.clear();
    WordGeneratorRef = nullptr;
    Changed(true);
}

int32_t TBVXIndex::GetMemorySize() const {
    return TBVXCatalogObject::GetMemorySize() +
           static_cast<int32_t>(sizeof(TBVXIndex) - sizeof(TBVXCatalogObject)) +
           static_cast<int32_t>(WordGenerator.size()) + Columns->GetMemorySize();
}

int32_t TBVXIndex::GetObjectCount() const {
    return TBVXCatalogObject::GetObjectCount() + Columns->GetObjectCount();
}

void TBVXIndex::ResetDependencies() {
    TBVXCatalogObject::ResetDependencies();
    Columns->ResetDependencies();
}

void TBVXIndex::Assign(const TBVXConfigObject& Source) {
    TBVXCatalogObject::Assign(Source);
    const auto* i = dynamic_cast<const TBVXIndex*>(&Source);
    if (!i) return;
    IndexType = i->IndexType;
    Columns->Assign(*i->Columns);
    OwnerConstraint = i->OwnerConstraint;
    IndexedWordLength = i->IndexedWordLength;
    FilterTypeColumn = i->FilterTypeColumn;
    WordGeneratorID = i->WordGeneratorID;
    WordGenerator = i->WordGenerator;
    // The source resolves its generator through its own configuration. This object may have no
    // Root, and StoredWordGeneratorID then uses the number kept here.
    AssignedGeneratorID = i->StoredWordGeneratorID();
}

bool TBVXIndex::Equals(const TBVXConfigObject& Other) const {
    if (!TBVXCatalogObject::Equals(Other)) return false;
    const auto* i = dynamic_cast<const TBVXIndex*>(&Other);
    // Cached pointers, Primary, NeedsRebuild and AssignedGeneratorID do not take part. Generator
    // names that differ only in case count as equal.
    return i && IndexType == i->IndexType && Columns->Equals(*i->Columns) &&
           OwnerConstraint == i->OwnerConstraint && IndexedWordLength == i->IndexedWordLength &&
           FilterTypeColumn == i->FilterTypeColumn && WordGeneratorID == i->WordGeneratorID &&
           SameTextCI(WordGenerator, i->WordGenerator);
}

void TBVXIndex::SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) {
    TBVXCatalogObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteInteger(IndexType);
    Columns->SaveToStream(Stream, StructureOnly);
    if (StructureOnly) {
        if (IndexType == itTextIndex) Stream.WriteInteger(IndexedWordLength);
        return;
    }
    // The constraint ID is in the stream only for types 1 to 3. LoadFromStream repeats the same
    // range test, and if the two differed, every later field would be read from the wrong place.
    if (IndexType >= itPrimaryKey && IndexType <= itUnique) Stream.WriteInteger(OwnerConstraint);
    if (IndexType == itTextIndex) {
        Stream.WriteInteger(IndexedWordLength);
        Stream.WriteInteger(FilterTypeColumn);
        // The index may hold its generator in the other form than this version needs, so both
        // helpers convert between name and ID.
        if (WriteVersion() >= BVX_INDEX_GENERATOR_NAME_VERSION)
            Stream.WriteString(StoredWordGeneratorName());
        else
            Stream.WriteInteger(StoredWordGeneratorID());
    }
}

// The stored name is returned as it is when it is set, when there is no ID to convert, or when no
// configuration is at hand to look the ID up.
std::string TBVXIndex::StoredWordGeneratorName() const {
    if (!WordGenerator.empty() || WordGeneratorID == 0 || !Root || !Root->WordGenerators)
        return WordGenerator;
    const TBVXConfigObject* generator = Root->WordGenerators->FindByID(WordGeneratorID, false);
    return generator ? generator->GetName() : std::string();
}

// An index without a name already holds its generator by ID. One with a name needs the
// configuration to translate it, and without one it falls back to the ID kept by Assign. A name
// the configuration does not know gives 0.
int32_t TBVXIndex::StoredWordGeneratorID() const {
    if (WordGenerator.empty()) return WordGeneratorID;
    if (!Root || !Root->WordGenerators) return AssignedGeneratorID;
    const TBVXConfigObject* generator = Root->WordGenerators->FindByName(WordGenerator, false);
    return generator ? generator->ID : 0;
}

void TBVXIndex::LoadFromStream(TBVXMemoryStream& Stream) {
    TBVXCatalogObject::LoadFromStream(Stream);
    // The number stems from an earlier Assign and has nothing to do with the generator about to be
    // read.
    AssignedGeneratorID = 0;
    IndexType = Stream.ReadInteger();
    Columns->LoadFromStream(Stream);
    if (IndexType >= itPrimaryKey && IndexType <= itUnique) OwnerConstraint = Stream.ReadInteger();
    if (IndexType == itTextIndex) {
        IndexedWordLength = Stream.ReadInteger();
        FilterTypeColumn = Stream.ReadInteger();
        if (ImageVersion() >= BVX_INDEX_GENERATOR_NAME_VERSION)
            Stream.ReadString(WordGenerator);
        else
            WordGeneratorID = Stream.ReadInteger();
    }
    // The list computed its sizes while it was loading, before the word length was read, so a text
    // index would otherwise keep a size based on the old length.
    Columns->ComputeKeySize();
}

void TBVXIndex::Validate() {
    TBVXCatalogObject::Validate();
    // This must come before the page size check, because it brings MinimumPageSize up to date.
    Columns->Validate();
    TBVXConfigObject* table = GetTable();
    if (Catalog && table && Catalog->IsBaseTable(table) &&
        Catalog->GetTableIndexPageSize(table) < Columns->MinimumPageSize)
        RaiseMetadata(*this, FormatText("The index page size is below the required of %s",
                                        {std::to_string(Columns->MinimumPageSize)}));
    Primary = IndexType == itPrimaryKey;
    if (IndexType != itTextIndex) return;
    // Word lengths from 1 to 1024 pass, both ends included.
    if (IndexedWordLength < kMinWordLength) RaiseWordSizeBelowMinimum();
    if (IndexedWordLength > kMaxWordLength) RaiseWordSizeAboveMaximum();
    if (TBVXColumn* filter = GetFilterTypeColumn(); filter && !IsChar(*filter))
        RaiseFilterTypeNotChar();
    // The version selects which of the two fields counts, the same choice SetWordGenerator and
    // GetWordGenerator make.
    const bool unset = ImageVersion() >= BVX_INDEX_GENERATOR_NAME_VERSION ? WordGenerator.empty()
                                                                          : WordGeneratorID == 0;
    // Validation can therefore change the index: the default generator is stored in it and Changed
    // is called.
    if (unset && Root && Root->DefaultWordGenerator) SetWordGenerator(Root->DefaultWordGenerator);
}

void TBVXIndex::CheckNotSystem() {
    TBVXCatalogObject::CheckNotSystem();
    // A non-zero OwnerConstraint marks an index that belongs to a constraint, and it is refused
    // here like a system object.
    if (OwnerConstraint != 0) RaiseSystemObject();
}

void TBVXIndex::RaiseWordSizeBelowMinimum() {
    RaiseMetadata(*this, FormatText("The word size is below the minimum of %s",
                                    {std::to_string(kMinWordLength)}));
}

void TBVXIndex::RaiseWordSizeAboveMaximum() {
    RaiseMetadata(*this, FormatText("The word size is above the maximum of %s",
                                    {std::to_string(kMaxWordLength)}));
}

void TBVXIndex::RaiseFilterTypeNotChar() {
    RaiseMetadata(*this, "The text filter type column must be a CHAR column");
}

void TBVXIndex::SetIndexType(int32_t T) {
    if (T == IndexType) return;
    IndexType = T;
    Changed(true);
}

void TBVXIndex::SetIndexedWordLength(int32_t N) {
    if (N == IndexedWordLength) return;
    IndexedWordLength = N;
    // The word length lives in the index and not in the key column list, so the list has to be
    // told to compute its sizes again.
    Columns->ComputeKeySize();
    Changed(true);
}

void TBVXIndex::SetConstraint(TBVXConstraint* AConstraint) {
    Constraint = AConstraint;
    // Passing nullptr drops only the cached pointer. OwnerConstraint stays, and GetConstraint can
    // look the constraint up again.
    if (!AConstraint || AConstraint->ID == OwnerConstraint) return;
    OwnerConstraint = AConstraint->ID;
    Changed(true);
}

TBVXConstraint* TBVXIndex::GetConstraint() {
    if (Constraint) return Constraint;
    TBVXConfigObject* table = GetTable();
    if (!Catalog || !table || !Catalog->IsBaseTable(table)) return nullptr;
    TBVXConstraints* constraints = Catalog->GetTableConstraints(table);
    if (!constraints) return nullptr;
    Constraint = static_cast<TBVXConstraint*>(constraints->FindByID(OwnerConstraint, true));
    return Constraint;
}

void TBVXIndex::SetFilterTypeColumn(TBVXColumn* AColumn) {
    FilterTypeColumnRef = AColumn;
    // Unlike SetConstraint, nullptr here also clears the stored reference, because an ID of 0
    // means no filter-type column.
    const int32_t id = AColumn ? AColumn->ID : 0;
    if (id == FilterTypeColumn) return;
    FilterTypeColumn = id;
    Changed(true);
}

TBVXColumn* TBVXIndex::GetFilterTypeColumn() {
    // The ID is tested before the cache, so a leftover pointer is not returned once the column has
    // been unset.
    if (FilterTypeColumn == 0) return nullptr;
    if (FilterTypeColumnRef) return FilterTypeColumnRef;
    TBVXColumns* columns = GetTableColumns();
    if (!columns) return nullptr;
    FilterTypeColumnRef = static_cast<TBVXColumn*>(columns->FindByID(FilterTypeColumn, true));
    return FilterTypeColumnRef;
}

void TBVXIndex::SetWordGenerator(TBVXWordGenerator* Generator) {
    WordGeneratorRef = Generator;
    // With nullptr the stored name or ID stays, and the next GetWordGenerator resolves it again.
    if (!Generator) return;
    if (ImageVersion() >= BVX_INDEX_GENERATOR_NAME_VERSION) {
        // This comparison is exact, unlike the one in NamesGenerator, so a change of case alone is
        // stored and reported as a change.
        if (WordGenerator == Generator->GetName()) return;
        WordGenerator = Generator->GetName();
    } else {
        if (WordGeneratorID == Generator->ID) return;
        WordGeneratorID = Generator->ID;
    }
    Changed(true);
}

TBVXWordGenerator* TBVXIndex::GetWordGenerator() {
    if (WordGeneratorRef) return WordGeneratorRef;
    if (!Root) return nullptr;
    TBVXConfigObject* found = nullptr;
    if (ImageVersion() >= BVX_INDEX_GENERATOR_NAME_VERSION) {
        if (!WordGenerator.empty()) found = Root->WordGenerators->FindByName(WordGenerator, false);
    } else if (WordGeneratorID != 0) {
        found = Root->WordGenerators->FindByID(WordGeneratorID, false);
    }
    // The default is cached too. A generator that is added later under the stored name is not
    // picked up until the cache is cleared or set. The result is nullptr when the configuration
    // has no default either.
    WordGeneratorRef = found ? static_cast<TBVXWordGenerator*>(found) : Root->DefaultWordGenerator;
    return WordGeneratorRef;
}

void TBVXIndex::FilterText(const std::string& FilterType, const std::string& Text,
                           std::string& Result) {
    Result = Root ? Root->TextFilters->FilterText(FilterType, Text) : Text;
}

std::unique_ptr<TBVXWordList> TBVXIndex::BuildWordList(const std::string& Text, bool SearchMode) {
    // The collation of the first key column applies to the whole text, even when the index has
    // more columns. An index without key columns uses 0.
    const auto collation =
        static_cast<uint32_t>(Columns->Count > 0 ? Columns->GetItem(0)->Collation : 0);
    auto list = std::make_unique<TBVXWordList>(collation);
    TBVXWordGenerator* generator = GetWordGenerator();
    // The position starts at 1 and is carried from one call to the next, so each extraction
    // continues where the last one stopped.
    int32_t position = 1;
    for (;;) {
        std::string word;
        // A missing or system generator means the built-in extraction, and only other generators
        // are called themselves.
        if (!generator || generator->System)
            word = ExtractNextWord(collation, Text, position, SearchMode);
        else
            generator->NextWord(static_cast<int32_t>(collation), Text, SearchMode, word, position);
        // An empty word is the sign of the end. A generator that returns one early cuts off the
        // rest of the text.
        if (word.empty()) break;
        list->AddWord(word);
    }
    return list;
}

void TBVXIndex::RefreshColumnKeySettings(const TBVXColumn& AColumn) {
    // Each key column compares the ID itself, so those on other columns ignore the call.
    for (int32_t i = 0; i < Columns->Count; ++i) Columns->GetItem(i)->RefreshFromColumn(AColumn);
}

// ---------------------------------------------------------------------------
// TBVXIndexes
// ---------------------------------------------------------------------------

TBVXIndexes::TBVXIndexes(TBVXConfig* ARoot, TBVXCatalog* ACatalog)
    : TBVXCatalogObjects(ARoot, ACatalog) {}

std::string TBVXIndexes::GetSystemTableName() {
    return "Indexes";
}

std::string TBVXIndexes::GetTypeName() const {
    return "index";
}

std::unique_ptr<TBVXConfigObject> TBVXIndexes::CreateItem() {
    return std::make_unique<TBVXIndex>(Root, Catalog);
}

int32_t TBVXIndexes::MaxCount() const {
    return kMaxIndexes;
}

TBVXColumns* TBVXIndexes::GetColumns() const {
    return Catalog && Parent ? Catalog->GetTableColumns(Parent) : nullptr;
}

TBVXIndex* TBVXIndexes::GetItem(int32_t Index) const {
    return static_cast<TBVXIndex*>(Items.at(static_cast<size_t>(Index)));
}

int32_t TBVXIndexes::FindByType(int32_t T) const {
    for (int32_t i = 0; i < Count; ++i)
        if (GetItem(i)->IndexType == T) return i;
    return -1;
}

int32_t TBVXIndexes::FindByLeadingColumn(const TBVXExprToken* Token) {
    const std::vector<const TBVXExprToken*> items = KeyItems(Token);
    if (items.empty()) return -1;
    const bool row = Token->Kind == TokenKind::tkRowValue;
    int32_t best = -1;
    for (int32_t i = 0; i < Count; ++i) {
        TBVXIndex* index = GetItem(i);
        TBVXIndexColumns& keys = *index->Columns;
        // Text indexes are left out here, and FindTextIndex looks at nothing else.
        if (index->IndexType == itTextIndex) continue;
        // An index may have more key columns than asked for, but not fewer. A key on (A, B, C) can
        // serve (A, B), while a key on (A) cannot.
        if (keys.Count < static_cast<int32_t>(items.size())) continue;
        bool serves = true;
        for (size_t j = 0; j < items.size() && serves; ++j) {
            // Items and key columns are matched by position, so a key on (B, A) does not serve (A,
            // B).
            TBVXIndexColumn& key = *keys.GetItem(static_cast<int32_t>(j));
            serves = ServesItem(key, items[j]) &&
                     (!row || key.Descending == keys.GetItem(0)->Descending);
        }
        // The strict comparison keeps the earlier index on a tie. With key sizes 24, 12 and 12 the
        // second index wins and the third does not replace it.
        if (serves && (best < 0 || keys.KeySize < GetItem(best)->Columns->KeySize)) best = i;
    }
    return best;
}

int32_t TBVXIndexes::FindTextIndex(const TBVXExprToken* Token) {
    const std::vector<const TBVXExprToken*> items = KeyItems(Token);
    if (items.empty()) return -1;
    for (int32_t i = 0; i < Count; ++i) {
        TBVXIndex* index = GetItem(i);
        TBVXIndexColumns& keys = *index->Columns;
        if (index->IndexType != itTextIndex) continue;
        if (keys.Count < static_cast<int32_t>(items.size())) continue;
        bool serves = true;
        for (size_t j = 0; j < items.size() && serves; ++j)
            serves = ServesTextItem(*keys.GetItem(static_cast<int32_t>(j)), items[j]);
        // The first match ends the search. Key size and direction play no part, since the key size
        // of a text index depends only on its word length.
        if (serves) return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Information tables
// ---------------------------------------------------------------------------

void TBVXIndexColumns::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // The last list refers to columns by the names given above it, so a renamed column has to be
    // changed in both places.
    DefineInformationTable(*Table,
                           {{"TableName", icVarChar, 40},
                            {"IndexName", icVarChar, 40},
                            {"ColumnName", icVarChar, 40},
                            {"Descending", icBoolean},
                            {"Collation", icVarChar, 40},
                            {"OrdinalPos", icInteger}},
                           {"TableName", "IndexName", "ColumnName"});
}

void TBVXIndexes::DefineSystemTable(TBVXCatalog*, TBVXBaseTable* Table) {
    using enum TBVXInformationType;
    // Type, OwnerConstraint and FilterTypeColumn are text columns here, although the index itself
    // holds them as integers.
    DefineInformationTable(*Table,
                           {{"TableName", icVarChar, 40},
                            {"Name", icVarChar, 40},
                            {"Description", icClob},
                            {"Type", icVarChar, 15},
                            {"OwnerConstraint", icVarChar, 40},
                            {"IndexedWordLength", icInteger},
                            {"FilterTypeColumn", icVarChar, 40},
                            {"WordGenerator", icVarChar, 40}},
                           {"TableName", "Name", "Type"});
}

}  // namespace dbengine
