// Columns of tables, views, result tables and cursors: type, place in the row
// image, NOT NULL rule, and the generated, computed and default expressions
// with the columns they read; the column list lays out the row image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/catalogbase.h"
#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/configobjects.h"

namespace dbengine {

class TBVXColumn;
class TBVXColumns;
class TBVXExprBuilder;
class TBVXExprParser;
class TBVXExprValidater;

// The row header of every row image.
constexpr int32_t BVX_ROW_HEADER_SIZE = 17;
// Bit 20 of a collation: compare ignoring case.
constexpr int32_t BVX_COLLATION_CASE_INSENSITIVE = 0x100000;
// Catalog versions at which column images grew.
constexpr int64_t BVX_COLUMN_GENERATED_AFTER = 10000;      // Generated and its text: above 1.00
constexpr int64_t BVX_COLUMN_SOURCE_KEYS_VERSION = 10700;  // the source key flags: 1.07 on
constexpr int64_t BVX_COLUMN_ERRORS_VERSION = 20400;       // ErrorCode, ErrorMessage: 2.04 on

// Alteration flags of ComparePhysical (the alteration code gives them meaning).
constexpr int32_t BVX_ALTER_UNCHANGED = 0x280;
constexpr int32_t BVX_ALTER_RESTRUCTURE = 0x285;
constexpr int32_t BVX_ALTER_RECOMPRESS = 0x5;
constexpr int32_t BVX_ALTER_RECHECK = 0x21000;
constexpr int32_t BVX_ALTER_REKEY = 0x5009;
constexpr int32_t BVX_ALTER_REINDEX = 0x809;

// TBVXSelectedColumns: a non-owning ID-sorted list of columns.
class TBVXSelectedColumns : public TBVXSelectedConfigObjects {
  public:
    TBVXColumn* GetItem(int32_t Index) const;
    explicit TBVXSelectedColumns(TBVXConfig* ARoot);
};

// Gives a column reference the place and type of Column: its ordinal, data
// type, subtype, length, scale and collation.
void BindColumnReference(TBVXExprToken* Token, const TBVXColumn& Column);

// TBVXColumnExpr: the compiled SQL a column holds ("column expression",
// flags 0x80000). With a catalog it parses, validates and builds with the
// configuration's tools; without one (a column list received from a
// server) with the column list's own, and an unqualified name is resolved in
// the column's own list. The validator expects the column's type.
class TBVXColumnExpr : public TBVXCatalogExpr {
  public:
    void GetDescription(std::string& Text) override;  // "column expression"
    TBVXExprToken* Parse() override;
    void Validate() override;
    void GetDefaultSchemaName(const TBVXExprToken* Token, std::string& Name) override;
    void GetDefaultTableName(const TBVXExprToken* Token, std::string& Name) override;
    void BindToken(TBVXExprToken* Token, TokenKind Kind) override;
    void BuildText(const TBVXExprToken* Token, bool Plan, bool Costs, bool ParamValues,
                   std::string& AText) override;
    TBVXConfigObject* GetOwnerTable() override;  // the table owning the column list

    TBVXColumn& GetColumn() const;
    explicit TBVXColumnExpr(TBVXColumn* AColumn);

  protected:
    TBVXExprToken* ParseColumnText(ParsePermissions Flags);
    // The column of the own list a recorded reference names, or nullptr.
    TBVXColumn* ReferencedColumn(const TBVXExprToken* Token) const;
};

// GENERATED ALWAYS AS: flags 0; records the own columns it reads, whether
// it calls functions and the user functions it calls; after uncompile the column leaves the
// dependents of the columns it read.
class TBVXGeneratedColumnExpr : public TBVXColumnExpr {
  public:
    void GetDescription(std::string& Text) override;  // "generated column expression"
    TBVXExprToken* Parse() override;
    void NoticeColumnReference(TBVXExprToken* Token) override;
    void NoticeFunctionCall(TBVXExprToken* Token) override;
    void AfterCompile() override;
    void AfterUncompile() override;
    explicit TBVXGeneratedColumnExpr(TBVXColumn* AColumn);
};

// COMPUTED ALWAYS AS: flags 0x80000; records as a generated expression.
class TBVXComputedColumnExpr : public TBVXColumnExpr {
  public:
    void GetDescription(std::string& Text) override;  // "computed column expression"
    void NoticeColumnReference(TBVXExprToken* Token) override;
    void NoticeFunctionCall(TBVXExprToken* Token) override;
    void AfterCompile() override;
    void AfterUncompile() override;
    explicit TBVXComputedColumnExpr(TBVXColumn* AColumn);
};

// DEFAULT: flags 0; no tree at all without a catalog; records the own
// columns it reads and the user functions it calls in the default's lists.
class TBVXDefaultColumnExpr : public TBVXColumnExpr {
  public:
    void GetDescription(std::string& Text) override;  // "default column expression"
    TBVXExprToken* Parse() override;
    void NoticeColumnReference(TBVXExprToken* Token) override;
    void NoticeFunctionCall(TBVXExprToken* Token) override;
    void AfterCompile() override;
    void AfterUncompile() override;
    explicit TBVXDefaultColumnExpr(TBVXColumn* AColumn);
};

// TBVXColumn: one column, kind word "column".
//
// Ownership: owns its expressions and reference lists; the columns in them
// are borrowed. An expression exists exactly while its flag is set.
// Failures: Validate raises the metadata error 100 with the texts of the
// Raise... operations; CheckNotSystem raises 200 for "__RowID"; compile
// errors of the expressions are positioned errors 700.
class TBVXColumn : public TBVXCatalogObject {
  public:
    ~TBVXColumn() override;

    // ---- fields after the base's, in order ----
    int32_t Offset = 0;
    int32_t DataType = 0;
    int32_t SubType = 0;
    int32_t Length = 0;
    int32_t StorageSize = 0;
    int32_t Scale = 0;
    int32_t Collation = 0;
    bool NotNull = false;
    int32_t ErrorCode = 0;
    std::string ErrorMessage;
    bool Generated = false;
    std::unique_ptr<TBVXGeneratedColumnExpr> GenerateExpr;
    bool Identity = false;
    bool IdentityByDefault = false;
    int32_t IdentitySeed = 0;
    int32_t IdentityIncrement = 1;
    bool Computed = false;
    std::unique_ptr<TBVXComputedColumnExpr> ComputeExpr;
    std::unique_ptr<TBVXSelectedColumns> ReferencedColumns;  // while Generated or Computed
    std::unique_ptr<TBVXSelectedColumns> DependentColumns;
    bool UsesFunctions = false;
    std::unique_ptr<TBVXSelectedFunctions> ReferencedFunctions;  // while Generated or Computed
    bool HasDefault = false;
    std::unique_ptr<TBVXDefaultColumnExpr> DefaultExpr;
    std::unique_ptr<TBVXSelectedColumns> DefaultReferencedColumns;      // while HasDefault
    std::unique_ptr<TBVXSelectedFunctions> DefaultReferencedFunctions;  // while HasDefault
    int32_t Compression = 0;
    std::string SourceColumnName;
    bool SourceInUniqueKey = false;
    bool SourceInPrimaryKey = false;
    int32_t LiveViewNumber = 0;
    int32_t AlterSourcePosition = -1;  // not streamed
    bool RestartIdentity = false;      // not streamed

    // ---- overrides ----
    void SetHidden(bool Value) override;       // Changed only when different
    void SetReadOnly(bool Value) override;     // Changed only when different
    std::string GetTypeName() const override;  // "column"
    // Asks the catalog's tables to report references to this column.
    void CollectDependencies() override;
    // Asks the same tables to rename their references to this column.
    void BroadcastRename(const std::string& NewName) override;
    // Compiles; a Target column read, or a Target function called, by an
    // expression gets this column as a dependency.
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
    // Compiles; an expression reading Target (a column) or calling it (a
    // function) has Target's name rewritten.
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    int32_t GetMemorySize() const override;
    void Assign(const TBVXConfigObject& Source) override;
    bool Equals(const TBVXConfigObject& Other) const override;
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    void Validate() override;
    void Compile() override;
    void Uncompile() override;
    void CheckNotSystem() override;  // "__RowID" in any case: 200

    // ---- virtual operations added, in slot order ----
    [[noreturn]] virtual void RaiseInvalidDataType();
    [[noreturn]] virtual void RaiseSizeBelowMinimum();
    [[noreturn]] virtual void RaiseSizeAboveMaximum();
    [[noreturn]] virtual void RaiseScaleBelowMinimum();
    [[noreturn]] virtual void RaiseScaleAboveMaximum();
    [[noreturn]] virtual void RaiseInvalidIdentityType();
    [[noreturn]] virtual void RaiseIdentityDefault();
    [[noreturn]] virtual void RaiseNotIdentityRestart();
    [[noreturn]] virtual void RaiseInvalidCompression();
    [[noreturn]] virtual void RaiseIdentityGenerated();
    [[noreturn]] virtual void RaiseGeneratedDefault();

    // ---- setters: store a changed value, then Changed(true) ----
    void SetDataType(int32_t T);
    void SetSubType(int32_t S);
    void SetLength(int32_t L);
    void SetScale(int32_t S);
    // The type rule keeps a collation for Char and CLOB only; the key
    // columns of the base table's key indexes follow.
    void SetCollation(int32_t C);
    // Sets or clears bit 20; Changed(true) always.
    void SetCaseInsensitive(bool Flag);
    void SetNotNull(bool Flag);
    void SetErrorCode(int32_t Code);
    void SetErrorMessage(const std::string& Message);
    void SetIdentity(bool Flag);
    void SetIdentityByDefault(bool Flag);
    void SetIdentitySeed(int32_t Seed);
    void SetIdentityIncrement(int32_t Increment);
    void SetCompression(int32_t Level);
    void SetSourceColumnName(const std::string& AName);  // ignoring case
    // Follows SourceColumnName down to the first base table's column and
    // sets SourceInPrimaryKey or SourceInUniqueKey by the first primary key
    // or unique constraint of that table holding it (both cleared first).
    // Table is the table or view being defined with the column; its catalog
    // stands in for a column that has none. Raises 401 for a missing link.
    void ResolveSourceKeyFlags(TBVXConfigObject* Table);
    // True switches Computed off, makes the expression and the reference
    // lists and sets ReadOnly; False frees them (the lists unless Computed).
    void SetGenerated(bool Flag);
    void SetComputed(bool Flag);
    void SetHasDefault(bool Flag);
    // True on a column that is not Identity raises; stored otherwise.
    void SetRestartIdentity(bool Flag);

    // StorageSize + 1: the size in an index key.
    int32_t GetRowDataSize() const;
    // 9 for a LOB column, else StorageSize + 1: the space in the row image.
    int32_t GetRowSpace() const;
    // The alteration flags of this new definition against Old; the key
    // constraints and indexes over the column are marked for re-checking
    // and rebuilding.
    int32_t ComparePhysical(const TBVXColumn& Old);
    // The table (or view) that owns the column list; nullptr when unlisted.
    TBVXConfigObject* GetTable() const;
    TBVXColumns* GetColumns() const;

    // Create(Config, Catalog).
    TBVXColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog);

  private:
    int64_t ImageVersion() const;
    int64_t WriteVersion() const;
    // The key columns of the base table's key indexes bound to this column
    // take its collation.
    void RefreshKeyCollations();
    void MakeGenerateExpr();
    void MakeComputeExpr();
    void MakeDefaultExpr();
    // The default expression goes with its reference lists.
    void FreeDefaultExpr();
    void MakeReferenceLists();
    void FreeReferenceLists();
};

// TBVXColumns: the ordered column list of a table or view, kind word
// "column", at most 2,048. Validation, assignment and loading lay out the
// row image and rebuild the six quick lists.
class TBVXColumns : public TBVXCatalogObjects {
  public:
    static std::string GetSystemTableName();  // "TableColumns"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    // ---- fields after the base's, in order ----
    std::unique_ptr<TBVXSelectedColumns> BlobColumns;
    std::unique_ptr<TBVXSelectedColumns> NotNullColumns;
    std::unique_ptr<TBVXSelectedColumns> GeneratedColumns;
    std::unique_ptr<TBVXSelectedColumns> IdentityColumns;
    std::unique_ptr<TBVXSelectedColumns> ComputedColumns;
    std::unique_ptr<TBVXSelectedColumns> DefaultColumns;
    int32_t RowLength = BVX_ROW_HEADER_SIZE;
    // The SQL tools of a list without a catalog; not owned.
    TBVXExprParser* Parser = nullptr;
    TBVXExprValidater* Validator = nullptr;
    TBVXExprBuilder* Builder = nullptr;

    std::string GetTypeName() const override;  // "column"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    int32_t MaxCount() const override;  // 2,048
    void Validate() override;
    void Assign(const TBVXConfigObject& Source) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    int32_t GetMemorySize() const override;

    TBVXColumn* GetItem(int32_t Index) const;
    // Offsets, RowLength and the quick lists, in list order.
    void ComputeLayout();
    // Each column's DependentColumns: the generated and computed columns
    // reading it, sorted by ID.
    void BuildDependentColumns();

    TBVXColumns(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

}  // namespace dbengine
