// Triggers of base tables: action time and operation, UPDATE OF columns, the
// WHEN condition and the body with their OldRow and NewRow references, and
// the table's twelve firing lists by time and operation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/catalogbase.h"
#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/configobjects.h"

namespace dbengine {

class TBVXColumn;
class TBVXSelectedColumns;
class TBVXTrigger;

// Action times (ActionTime) and action types (ActionType).
enum TBVXTriggerTime : int32_t { ttBefore = 1, ttAfter = 2, ttError = 3 };
enum TBVXTriggerType : int32_t {
    ttInsert = 1,
    ttUpdate = 2,
    ttDelete = 3,
    ttAll = 4,
    ttLoad = 5,
};
// The operations of the firing lists.
enum TBVXTriggerOperation : int32_t { toInsert = 0, toUpdate = 1, toDelete = 2, toLoad = 3 };

// Parse permissions of trigger bodies; the Error form lets the body handle
// exceptions and retry.
constexpr ParsePermissions BVX_TRIGGER_BODY_FLAGS = 0x01000C10;
constexpr ParsePermissions BVX_ERROR_TRIGGER_BODY_FLAGS = 0x03000D10;
// The catalog version from which triggers carry their own version.
constexpr int64_t BVX_TRIGGER_VERSION_VERSION = 20400;

// TBVXTriggerColumn: one column of UPDATE OF, kind word "trigger column"; no
// name, the table column by ID.
class TBVXTriggerColumn : public TBVXColumnLink {
  public:
    std::string GetTypeName() const override;  // "trigger column"
    TBVXTrigger* GetTrigger() const;
    TBVXTriggerColumn(TBVXConfig* ARoot, TBVXCatalog* ACatalog);

  protected:
    TBVXConfigObject* LinkedTable() const override;  // the trigger's table
};

class TBVXTriggerColumns : public TBVXCatalogObjects {
  public:
    static std::string GetSystemTableName();  // "TriggerColumns"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    std::string GetTypeName() const override;  // "trigger column"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    bool SameName(const TBVXConfigObject& A, const TBVXConfigObject& B) const override;
    TBVXTriggerColumn* GetItem(int32_t Index) const;
    TBVXTriggerColumns(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXTriggerExpr: the WHEN condition, a Boolean expression ("check
// constraint expression" in messages); OldRow and NewRow link to the rows of
// the compiled body.
class TBVXTriggerExpr : public TBVXCatalogExpr {
  public:
    void GetDescription(std::string& Text) override;
    void Validate() override;
    void GetDefaultTableName(const TBVXExprToken* Token, std::string& Name) override;
    void BindRowReference(TBVXExprToken* Token) override;
    void NoticeColumnReference(TBVXExprToken* Token) override;
    // The row-column lists, which the body fills too, stay sorted and free of
    // duplicates.
    void AfterCompile() override;
    TBVXConfigObject* GetOwnerTable() override;
    TBVXTrigger& GetTrigger() const;
    explicit TBVXTriggerExpr(TBVXTrigger* ATrigger);
};

// TBVXTriggerRoutine: the body ("trigger"), parsed as a trigger text with
// the flags of its action time and of the trigger's version.
class TBVXTriggerRoutine : public TBVXCatalogRoutine {
  public:
    void GetDescription(std::string& Text) override;
    void GetDefaultTableName(const TBVXExprToken* Token, std::string& Name) override;
    void BindRowReference(TBVXExprToken* Token) override;
    void NoticeColumnReference(TBVXExprToken* Token) override;
    // Calls of user functions and procedures are recorded in the trigger's
    // lists.
    void NoticeFunctionCall(TBVXExprToken* Token) override;
    void NoticeProcedureCall(TBVXExprToken* Token) override;
    void AfterCompile() override;
    void AfterUncompile() override;
    TBVXConfigObject* GetOwnerTable() override;
    ParsePermissions ParseFlags() override;
    ParseEntry BodyEntry() override;  // a trigger text
    // The stored text names no timing or event: the tree's code is set from
    // the trigger's action time and type, so that the validator knows which
    // rows the body may assign.
    TBVXExprToken* Parse() override;
    TBVXTrigger& GetTrigger() const;
    explicit TBVXTriggerRoutine(TBVXTrigger* ATrigger);
};

// TBVXReferencedTriggers: a firing list; refers to the table's triggers and
// reports no changes.
class TBVXReferencedTriggers : public TBVXCatalogObjects {
  public:
    bool OwnsObjects() const override;  // false
    void Changed(bool Modified) override;
    void ListChanged() override;
    TBVXTrigger* GetItem(int32_t Index) const;
    TBVXReferencedTriggers(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXTrigger: one trigger, kind word "trigger".
// Ownership: owns its columns, expressions and reference lists.
// Failures: Validate raises 100; compile errors are positioned errors 700.
class TBVXTrigger : public TBVXCatalogObject {
  public:
    ~TBVXTrigger() override;

    // ---- fields after the base's, in order ----
    bool Enabled = true;  // not streamed
    int32_t ActionTime = 0;
    int32_t ActionType = 0;
    std::unique_ptr<TBVXTriggerColumns> Columns;
    std::unique_ptr<TBVXTriggerExpr> WhenExpr;
    std::unique_ptr<TBVXTriggerRoutine> Body;
    std::unique_ptr<TBVXSelectedColumns> OldRowColumns;
    std::unique_ptr<TBVXSelectedColumns> NewRowColumns;
    std::unique_ptr<TBVXSelectedFunctions> ReferencedFunctions;
    std::unique_ptr<TBVXSelectedProcedures> ReferencedProcedures;
    int64_t Version = 0;  // Currency: the catalog version of the last change

    // Also stamps Version with the catalog's version.
    void Changed(bool Modified) override;
    void SetSystem(bool Value) override;
    void SetInternal(bool Value) override;
    void SetTemporary(bool Value) override;
    std::string GetTypeName() const override;  // "trigger"
    void CollectDependencies() override;
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
    // A column read through OldRow or NewRow is renamed in the WHEN and body
    // texts.
    void RenameReferenceTo(TBVXConfigObject& Target, const std::string& NewName) override;
    int32_t GetMemorySize() const override;
    int32_t GetObjectCount() const override;
    void ResetDependencies() override;
    void Assign(const TBVXConfigObject& Source) override;
    bool Equals(const TBVXConfigObject& Other) const override;
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;
    void Validate() override;
    void Compile() override;
    void Uncompile() override;

    // ---- virtual operations added, in slot order ----
    [[noreturn]] virtual void RaiseInvalidActionTime();
    [[noreturn]] virtual void RaiseInvalidActionType();

    void SetActionTime(int32_t T);
    void SetActionType(int32_t T);
    // Whether the trigger sees OldRow (NewRow) by its action type.
    bool SeesOldRow() const;
    bool SeesNewRow() const;
    // The base table that owns the trigger list; nullptr when unlisted.
    TBVXConfigObject* GetTable() const;

    TBVXTrigger(TBVXConfig* ARoot, TBVXCatalog* ACatalog);

  private:
    int64_t ImageVersion() const;
    // Compiles; when the body calls Target (a function, else a procedure),
    // its calls are renamed in the WHEN and body texts.
    void RenameRoutineCalls(TBVXConfigObject& Target, bool Function, const std::string& NewName);
};

// TBVXTriggers: the triggers of a base table, kind word "trigger", with the
// twelve firing lists in the order Before, After, Error of Insert, Update,
// Delete and Load, rebuilt on every change of membership.
class TBVXTriggers : public TBVXCatalogObjects {
  public:
    static std::string GetSystemTableName();  // "Triggers"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);

    std::array<std::unique_ptr<TBVXReferencedTriggers>, 12> FiringLists;

    std::string GetTypeName() const override;  // "trigger"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    void ListChanged() override;
    int32_t GetMemorySize() const override;

    TBVXTrigger* GetItem(int32_t Index) const;
    // The triggers to fire, in order, at Time (1..3) for Operation (0..3).
    TBVXReferencedTriggers& GetFiringList(int32_t Time, int32_t Operation) const;

    TBVXTriggers(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

}  // namespace dbengine
