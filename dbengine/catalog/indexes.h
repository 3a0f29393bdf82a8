// Indexes of tables: their key columns with collation and direction, the key
// size and page size they need, the text-index settings that turn a text
// into indexed words, and the index look-ups of query planning.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/catalogbase.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/foundation/wordlists.h"
#include "dbengine/sql/exprtree.h"

namespace dbengine {

class TBVXColumn;
class TBVXColumns;
class TBVXConstraint;
class TBVXIndex;
class TBVXWordGenerator;

// Index types (IndexType).
enum TBVXIndexType : int32_t {
    itIndex = 0,
    itPrimaryKey = 1,
    itForeignKey = 2,
    itUnique = 3,
    itTextIndex = 4,
};

// The catalog version from which a text index names its word generator.
constexpr int64_t BVX_INDEX_GENERATOR_NAME_VERSION = 20300;
constexpr int32_t BVX_DEFAULT_WORD_LENGTH = 30;

// TBVXIndexColumn: one key column of an index, kind word "index column"; it
// has no name and refers to its table column by ID.
// Ownership: Column is a cache of the table's column, borrowed.
// Failures: Validate raises 100 for a column its index cannot hold;
// GetColumn raises 401 for a missing column.
class TBVXIndexColumn : public TBVXCatalogObject {
  public:
    // ---- fields after the base's, in order ----
    TBVXColumn* Column = nullptr;
    int32_t ColumnID = 0;
    int32_t Collation = 0;
    bool CollationFromColumn = true;
    bool Descending = false;

    bool HasName() const override;             // false
    std::string GetTypeName() const override;  // "index column"
    void ClearDependencies() override;         // also forgets the column
    // The column with ColumnID gets the index as a dependency.
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
    void Assign(const TBVXConfigObject& Source) override;
    // The same ColumnID, Collation, CollationFromColumn and Descending.
    bool Equals(const TBVXConfigObject& Other) const override;
    // Structure-only: the column's name and Collation; full: ColumnID,
    // Collation, CollationFromColumn, Descending.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    // No name rules; the column type its index can hold.
    void Validate() override;

    // ---- virtual operations added, in slot order ----
    virtual TBVXColumn* GetColumn();
    [[noreturn]] virtual void RaiseBlobInIndex();
    [[noreturn]] virtual void RaiseNotTextColumn();

    // A new column takes its collation (case-insensitive in a text index).
    void SetColumn(TBVXColumn* AColumn);
    // Char and CLOB columns only: an explicit collation.
    void SetCollation(int32_t C);
    void SetDescending(bool Flag);
    // A column of ColumnID that is neither Char nor CLOB: collation 0.
    void RefreshFromColumn(const TBVXColumn& AColumn);
    // The index whose key this column is; nullptr when unlisted.
    TBVXIndex* GetIndex() const;

    TBVXIndexColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXIndexColumns: the key columns of an index; never reports duplicate
// names. KeySize and MinimumPageSize follow every change.
class TBVXIndexColumns : public TBVXCatalogObjects {
  public:
    static std::string GetSystemTableName();  // "IndexColumns"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    int32_t KeySize = 0;
    int32_t MinimumPageSize = 0;

    std::string GetTypeName() const override;  // "index column"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    bool SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const override;
    void ListChanged() override;
    void Validate() override;
    void Assign(const TBVXConfigObject& Source) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;

    TBVXIndexColumn* GetItem(int32_t Index) const;
    // KeySize: a text index's word length + 2, else the key columns' row
    // data sizes; MinimumPageSize: RoundUp(KeySize x 4 + 51, 8).
    void ComputeKeySize();

    TBVXIndexColumns(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXIndex: one index of a table, kind word "index".
// Ownership: owns Columns; the constraint, filter-type column and word
// generator are caches, refilled on demand after ClearDependencies.
// Failures: Validate raises 100 with the texts of the Raise... operations;
// CheckNotSystem raises 200 for a key index (it changes with its
// constraint); look-ups raise 401.
class TBVXIndex : public TBVXCatalogObject {
  public:
    // ---- fields after the base's, in order ----
    int32_t IndexType = itIndex;
    bool Primary = false;  // derived at validation
    std::unique_ptr<TBVXIndexColumns> Columns;
    TBVXConstraint* Constraint = nullptr;
    int32_t OwnerConstraint = 0;
    int32_t IndexedWordLength = BVX_DEFAULT_WORD_LENGTH;
    int32_t FilterTypeColumn = 0;
    TBVXColumn* FilterTypeColumnRef = nullptr;
    int32_t WordGeneratorID = 0;
    std::string WordGenerator;
    TBVXWordGenerator* WordGeneratorRef = nullptr;
    bool NeedsRebuild = false;  // not streamed

    void SetHidden(bool Value) override;
    void SetSystem(bool Value) override;
    void SetInternal(bool Value) override;
    void SetTemporary(bool Value) override;
    std::string GetTypeName() const override;  // "index"
    void ClearDependencies() override;
    void CollectDependencies() override;
    // Ordinary and text indexes only: through the columns; a text index
    // also for its filter-type column and its word generator.
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    void DropReferenceTo(TBVXConfigObject& Target) override;
    int32_t GetMemorySize() const override;
    int32_t GetObjectCount() const override;
    void ResetDependencies() override;
    void Assign(const TBVXConfigObject& Source) override;
    bool Equals(const TBVXConfigObject& Other) const override;
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    void Validate() override;
    void CheckNotSystem() override;

    // ---- virtual operations added, in slot order ----
    [[noreturn]] virtual void RaiseWordSizeBelowMinimum();
    [[noreturn]] virtual void RaiseWordSizeAboveMaximum();
    [[noreturn]] virtual void RaiseFilterTypeNotChar();

    void SetIndexType(int32_t T);
    void SetIndexedWordLength(int32_t N);
    // Caches it; a different ID becomes OwnerConstraint.
    void SetConstraint(TBVXConstraint* AConstraint);
    // The cached constraint, else the base table's constraint with
    // OwnerConstraint (401 when missing); nullptr for other tables.
    TBVXConstraint* GetConstraint();
    void SetFilterTypeColumn(TBVXColumn* AColumn);
    // nullptr when FilterTypeColumn is 0; 401 when the column is missing.
    TBVXColumn* GetFilterTypeColumn();
    void SetWordGenerator(TBVXWordGenerator* Generator);
    // The cached generator, else the named one (by ID before 2.03), else
    // the configuration's default generator; never raises.
    TBVXWordGenerator* GetWordGenerator();
    // Text through the configuration's text filter of FilterType; Text
    // itself when there is none.
    void FilterText(const std::string& FilterType, const std::string& Text, std::string& Result);
    // The sorted words of Text under the first key column's collation. The
    // caller owns the list.
    std::unique_ptr<TBVXWordList> BuildWordList(const std::string& Text, bool SearchMode);
    void RefreshColumnKeySettings(const TBVXColumn& AColumn);
    // The table that owns the index list; nullptr when unlisted.
    TBVXConfigObject* GetTable() const;
    // The column list of the index's table; nullptr when unknown.
    TBVXColumns* GetTableColumns() const;

    TBVXIndex(TBVXConfig* ARoot, TBVXCatalog* ACatalog);

  private:
    // The word generator's name as the image stores it; for an index read
    // from an image that named its generator by ID, the name of the
    // configuration's generator with that ID (empty when there is none).
    std::string StoredWordGeneratorName() const;
    // The generator's ID for an image of a version before names; for an
    // index that names its generator, the ID of the configuration's
    // generator of that name (0 when there is none).
    int32_t StoredWordGeneratorID() const;
    // The generator's ID as the configuration of the index assigned to this
    // one knew it: a cursor's copy has no configuration of its own.
    int32_t AssignedGeneratorID = 0;
    int64_t ImageVersion() const;
    int64_t WriteVersion() const;
    bool NamesGenerator(const TBVXConfigObject& Target) const;
};

// TBVXIndexes: the index list of a table or view, kind word "index", at most
// 512.
class TBVXIndexes : public TBVXCatalogObjects {
  public:
    static std::string GetSystemTableName();  // "Indexes"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::string GetTypeName() const override;  // "index"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    int32_t MaxCount() const override;  // 512

    // ---- virtual operations added, in slot order ----
    // The column list of the owning table or view.
    virtual TBVXColumns* GetColumns() const;

    TBVXIndex* GetItem(int32_t Index) const;
    // The position of the first index of type T; -1 when none.
    int32_t FindByType(int32_t T) const;
    // The position of the index with the smallest key (the earlier on a tie)
    // that serves Token (a column reference or a row value of them) from
    // its leading columns; text indexes never do. -1 when none.
    int32_t FindByLeadingColumn(const TBVXExprToken* Token);
    // The position of the first text index over Token's columns; -1 when none.
    int32_t FindTextIndex(const TBVXExprToken* Token);

    TBVXIndexes(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

}  // namespace dbengine
