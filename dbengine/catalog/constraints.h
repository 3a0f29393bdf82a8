// Constraints of base tables: primary keys, foreign keys, unique keys and
// checks, with their key columns, enforcing index, referenced table and key,
// the reverse links of referenced keys, and the compiled check condition.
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
class TBVXConstraint;
class TBVXIndex;
class TBVXSelectedColumns;

// Constraint types (ConstraintType).
enum TBVXConstraintType : int32_t {
    ctPrimaryKey = 1,
    ctForeignKey = 2,
    ctUnique = 3,
    ctCheck = 4,
};

// Referential actions (UpdateAction, DeleteAction); validation accepts only
// raNoAction and raRestrict.
enum TBVXReferentialAction : int32_t {
    raNoAction = 0,
    raCascade = 1,
    raSetNull = 2,
    raSetDefault = 3,
    raRestrict = 4,
};

// The catalog version from which constraints carry their own error.
constexpr int64_t BVX_CONSTRAINT_ERRORS_VERSION = 20400;

// Alteration flags of CompareForAlter (the alteration code gives them meaning).
constexpr int32_t BVX_ALTER_CONSTRAINT_KEPT = 0x1000;
constexpr int32_t BVX_ALTER_CONSTRAINT_RECHECK = 0x5000;

// TBVXConstraintColumn: one key column of a constraint, kind word
// "constraint column"; no name, the table column by ID.
class TBVXConstraintColumn : public TBVXColumnLink {
  public:
    std::string GetTypeName() const override;  // "constraint column"
    // The base rules, then no LOB column.
    void Validate() override;

    // ---- virtual operations added, in slot order ----
    [[noreturn]] virtual void RaiseBlobInConstraint();

    TBVXConstraint* GetConstraint() const;

    TBVXConstraintColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog);

  protected:
    TBVXConfigObject* LinkedTable() const override;  // the constraint's table
};

// TBVXConstraintColumns: the key columns of a constraint.
class TBVXConstraintColumns : public TBVXCatalogObjects {
  public:
    static std::string GetSystemTableName();  // "ConstraintColumns"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    std::string GetTypeName() const override;  // "constraint column"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    bool SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const override;
    TBVXConstraintColumn* GetItem(int32_t Index) const;
    TBVXConstraintColumns(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXTargetTableColumn: a referenced column of a foreign key, looked up in
// the target table; it shares the key column's image and rules except the
// type rule.
class TBVXTargetTableColumn : public TBVXConstraintColumn {
  public:
    void Validate() override;  // the base rules only
    TBVXTargetTableColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog);

  protected:
    TBVXConfigObject* LinkedTable() const override;  // the target table
};

class TBVXTargetTableColumns : public TBVXConstraintColumns {
  public:
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    TBVXTargetTableColumns(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXSourceConstraint: a foreign key of some table that refers to a key,
// kind word "source constraint"; no name.
class TBVXSourceConstraint : public TBVXCatalogObject {
  public:
    TBVXConfigObject* Table = nullptr;  // cache
    int32_t TableID = 0;
    TBVXConstraint* Constraint = nullptr;  // cache
    int32_t ConstraintID = 0;

    bool HasName() const override;             // false
    std::string GetTypeName() const override;  // "source constraint"
    void ClearDependencies() override;
    // The referring table gets the owning key constraint as a dependency.
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
    void Assign(const TBVXConfigObject& Source) override;
    bool Equals(const TBVXConfigObject& Other) const override;
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    void Validate() override;  // no name rules

    // The referring base table (401 when missing).
    TBVXConfigObject* GetTable();
    void SetTable(TBVXConfigObject* ATable);
    void SetTableIDIfUnset(int32_t AID);
    // The referring foreign key (401 when missing).
    TBVXConstraint* GetConstraint();
    void SetConstraint(TBVXConstraint* AConstraint);

    TBVXSourceConstraint(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

class TBVXSourceConstraints : public TBVXCatalogObjects {
  public:
    std::string GetTypeName() const override;  // "source constraint"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    bool SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const override;
    TBVXSourceConstraint* GetItem(int32_t Index) const;
    TBVXSourceConstraints(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXCheckExpr: the condition of a check constraint ("check constraint
// expression"); unqualified names are the table's columns, and the columns
// it reads and the user functions it calls are recorded.
class TBVXCheckExpr : public TBVXCatalogExpr {
  public:
    void GetDescription(std::string& Text) override;
    void GetDefaultSchemaName(const TBVXExprToken* Token, std::string& Name) override;
    void GetDefaultTableName(const TBVXExprToken* Token, std::string& Name) override;
    void NoticeColumnReference(TBVXExprToken* Token) override;
    void NoticeFunctionCall(TBVXExprToken* Token) override;
    void AfterCompile() override;
    void AfterUncompile() override;
    TBVXConfigObject* GetOwnerTable() override;
    TBVXConstraint& GetConstraint() const;
    explicit TBVXCheckExpr(TBVXConstraint* AConstraint);
};

// TBVXConstraint: one constraint of a base table, kind word "constraint".
// The parts of its type exist from SetConstraintType, loading or
// assignment; those of another type go on loading, assignment and
// destruction.
// Ownership: owns its parts; index, tables and constraints are caches.
// Failures: Validate raises 100 with the texts of the Raise... operations;
// look-ups raise 401.
class TBVXConstraint : public TBVXCatalogObject {
  public:
    ~TBVXConstraint() override;

    // ---- fields after the base's, in order ----
    int32_t ConstraintType = 0;
    std::unique_ptr<TBVXConstraintColumns> Columns;  // types 1, 2, 3
    TBVXIndex* Index = nullptr;
    int32_t EnforcingIndex = 0;
    TBVXConfigObject* TargetTable = nullptr;
    int32_t TargetTableID = 0;
    std::unique_ptr<TBVXTargetTableColumns> TargetColumns;  // type 2
    TBVXConstraint* TargetConstraint = nullptr;
    int32_t TargetTableConstraint = 0;
    std::unique_ptr<TBVXSourceConstraints> SourceConstraints;  // types 1, 3
    int32_t UpdateAction = raNoAction;
    int32_t DeleteAction = raNoAction;
    std::unique_ptr<TBVXCheckExpr> CheckExpr;  // type 4
    std::unique_ptr<TBVXSelectedColumns> CheckReferencedColumns;
    std::unique_ptr<TBVXSelectedFunctions> CheckReferencedFunctions;
    int32_t ErrorCode = 0;
    std::string ErrorMessage;
    bool NeedsRecheck = false;  // not streamed

    void SetHidden(bool Value) override;
    void SetSystem(bool Value) override;
    void SetInternal(bool Value) override;
    void SetTemporary(bool Value) override;
    std::string GetTypeName() const override;  // "constraint"
    void ClearDependencies() override;
    void CollectDependencies() override;
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
    // A check condition reading the renamed column is rewritten.
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    int32_t GetMemorySize() const override;
    int32_t GetObjectCount() const override;
    void Assign(const TBVXConfigObject& Source) override;
    bool Equals(const TBVXConfigObject& Other) const override;
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    void Validate() override;
    void Compile() override;
    void Uncompile() override;

    // ---- virtual operations added, in slot order ----
    [[noreturn]] virtual void RaiseInvalidType();
    [[noreturn]] virtual void RaiseInvalidAction();

    void SetConstraintType(int32_t T);
    // 100 "You cannot alter the constraint type" when T differs.
    void CheckTypeUnchanged(int32_t T);
    TBVXIndex* GetIndex();
    bool HasIndex() const;
    void SetIndex(TBVXIndex* AIndex);
    TBVXConfigObject* GetTargetTable();
    void SetTargetTable(TBVXConfigObject* ATable);
    TBVXConstraint* GetTargetConstraint();
    void SetTargetConstraint(TBVXConstraint* AConstraint);
    void SetUpdateAction(int32_t Action);
    void SetDeleteAction(int32_t Action);
    void SetErrorCode(int32_t Code);
    void SetErrorMessage(const std::string& Message);
    void SetTargetTableIDIfUnset(int32_t AID);
    // Deletes and frees the first source entry of the foreign key.
    void RemoveSourceConstraint(const TBVXConstraint& ForeignKey);
    // The alteration flags of this new definition against Old; NeedsRecheck.
    int32_t CompareForAlter(const TBVXConstraint& Old);
    // "primary key constraint" ... "check constraint"; empty for type 0.
    std::string GetTypeDescription() const;
    // The base table that owns the constraint list; nullptr when unlisted.
    TBVXConfigObject* GetTable() const;

    TBVXConstraint(TBVXConfig* ARoot, TBVXCatalog* ACatalog);

  private:
    int64_t ImageVersion() const;
    // Whether the check condition reads the column Target or calls the
    // function Target.
    bool CheckReads(const TBVXConfigObject& Target) const;
    // Makes the parts of Type that are missing; frees the others when Free.
    void MakeParts(int32_t Type, bool Free);
};

// TBVXConstraints: the constraints of a base table, kind word "constraint".
// A second primary key counts as a duplicate of the first.
class TBVXConstraints : public TBVXCatalogObjects {
  public:
    static std::string GetSystemTableName();  // "Constraints"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    std::string GetTypeName() const override;  // "constraint"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    bool SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const override;
    TBVXConstraint* GetItem(int32_t Index) const;
    TBVXConstraints(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// The index type that enforces a key constraint of ConstraintType: a
// primary key, a foreign key or (for the rest) a unique key.
int32_t EnforcingIndexType(int32_t ConstraintType);

}  // namespace dbengine
