// Routines of a catalog: parameters, the procedure and function objects with
// their SQL or external bodies and the routines they call, and their lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/tables.h"

namespace dbengine {

class TBVXModule;
class TBVXParamValues;
class TBVXRoutine;

// Parameter modes (Mode).
enum TBVXRoutineParamMode : int32_t {
    pmNone = 0,
    pmIn = 1,
    pmOut = 2,
    pmInOut = 3,
    pmResult = 4,
};

// Routine implementations (Implementation).
enum TBVXRoutineImplementation : int32_t {
    riSQL = 0,
    riExternal = 1,
};

// TBVXRoutineParam: one parameter or the result of a routine, kind word
// "routine parameter"; its type follows the data type rules of columns.
class TBVXRoutineParam : public TBVXCatalogObject {
  public:
    int32_t Mode = pmNone;
    int32_t DataType = 0;
    int32_t SubType = 0;
    int32_t Length = 0;
    int32_t StorageSize = 0;
    int32_t Scale = 0;
    int32_t Collation = 0;

    std::string GetTypeName() const override;  // "routine parameter"
    void Assign(const TBVXConfigObject& Source) override;
    // All seven fields equal.
    bool Equals(const TBVXConfigObject& Other) const override;
    // The base image, then the seven fields.
    void SaveToStream(TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(TBVXMemoryStream& Stream) override;

    // ---- setters: Changed only when a value differs ----
    void SetMode(int32_t Value);
    void SetDataType(int32_t Value);  // normalises the other type fields
    void SetSubType(int32_t Value);
    void SetLength(int32_t Value);  // recomputes StorageSize
    void SetScale(int32_t Value);
    void SetCollation(int32_t Value);
    // Mode 0, no name, no type.
    void Reset();

    TBVXRoutineParam(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXRoutineParams: the owned parameters of a routine.
class TBVXRoutineParams : public TBVXCatalogObjects {
  public:
    std::string GetTypeName() const override;  // "routine parameter"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    TBVXRoutineParam* GetItem(int32_t Index) const;
    TBVXRoutineParams(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

class TBVXProcedureParams : public TBVXRoutineParams {
  public:
    static std::string GetSystemTableName();  // "ProcedureParams"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    TBVXProcedureParams(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

class TBVXFunctionParams : public TBVXRoutineParams {
  public:
    static std::string GetSystemTableName();  // "FunctionParams"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    TBVXFunctionParams(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXUserRoutine: the body of a procedure or function. Calls of user
// functions and procedures are recorded in the routine's lists (not calls of
// the routine itself); the lists are sorted after compiling and emptied when
// the body is released.
class TBVXUserRoutine : public TBVXCatalogRoutine {
  public:
    // Function bodies for functions, procedure bodies otherwise; names read
    // as text when the routine last changed before 2.04.
    ParsePermissions ParseFlags() override;
    ParseEntry BodyEntry() override;
    void NoticeFunctionCall(TBVXExprToken* Token) override;
    void NoticeProcedureCall(TBVXExprToken* Token) override;
    void AfterCompile() override;
    void AfterUncompile() override;

    TBVXRoutine* GetRoutine() const;
    explicit TBVXUserRoutine(TBVXConfigObject* AOwner);
};

class TBVXProcedureRoutine : public TBVXUserRoutine {
  public:
    void GetDescription(std::string& Text) override;  // "procedure"
    explicit TBVXProcedureRoutine(TBVXConfigObject* AOwner);
};

class TBVXFunctionRoutine : public TBVXUserRoutine {
  public:
    void GetDescription(std::string& Text) override;  // "function"
    explicit TBVXFunctionRoutine(TBVXConfigObject* AOwner);
};

// TBVXRoutine: a procedure or function of a schema, kind word "routine".
// Ownership: owns its body, parameters and result; Module is a cache; the
// two lists of called routines hold references only.
// Lock regions: shared and exclusive at 33,570,817 + (n - 1) x 4096, 4096
// bytes, for lock number n.
// Failures: module errors of the module (missing, wrong kind, failed call);
// 401 for a called routine that does not exist.
class TBVXRoutine : public TBVXPrivilegedSchemaObject {
  public:
    ~TBVXRoutine() override;

    // ---- fields after the base's, in order ----
    int32_t Implementation = riSQL;
    int32_t Reserved = 0;
    std::unique_ptr<TBVXUserRoutine> Routine;
    std::string ModuleName;
    TBVXModule* Module = nullptr;  // cache
    std::unique_ptr<TBVXRoutineParams> Params;
    std::unique_ptr<TBVXRoutineParam> Result;
    void* ExternalHandle = nullptr;
    int64_t ChangedVersion = 0;  // Currency
    int32_t LockNumber = 0;
    std::unique_ptr<TBVXSelectedFunctions> SelectedFunctions;
    std::unique_ptr<TBVXSelectedProcedures> SelectedProcedures;

    std::string GetTypeName() const override;  // "routine"
    // Also records the catalog's version as ChangedVersion.
    void Changed(bool Modified) override;
    void SetSystem(bool Value) override;
    void SetInternal(bool Value) override;
    void SetTemporary(bool Value) override;
    void ClearDependencies() override;
    void CollectDependencies() override;
    void BroadcastRename(const std::string& NewName) override;
    void ReportReferenceTo(TBVXConfigObject& Target) override;
    void ChangeReferenceID(TBVXConfigObject& Target, int32_t NewID) override;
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
    // Execute alone.
    void GrantAllPrivileges(const TBVXUser* Grantor, const TBVXAuthorization& Grantee) override;
    void GrantStandardPrivileges(const TBVXUser* Grantor,
                                 const TBVXAuthorization& Grantee) override;
    int64_t LockOffset(uint8_t Kind) const override;
    int64_t LockLength(uint8_t Kind) const override;

    // ---- virtual operations added, in slot order ----
    // A new body of the routine's kind.
    virtual std::unique_ptr<TBVXUserRoutine> CreateRoutine() = 0;
    virtual std::unique_ptr<TBVXRoutineParams> CreateParams() = 0;

    // ---- definition from a CREATE (or ALTER) FUNCTION or PROCEDURE token
    // (the statement, or its routine token), validated ----
    // Params := one parameter per parameter token: mode (IN 1, OUT 2,
    // INOUT 3, else 0), name, type and description.
    void DefineParams(const TBVXExprToken* CreateToken);
    // With RETURNS: Result is "Result" of mode 4 with the returned type;
    // without: mode 0, no name, no type.
    void DefineResult(const TBVXExprToken* CreateToken);
    // With EXTERNAL NAME: External in the named module, which must exist
    // (401) and be an external routines module (its module error);
    // otherwise SQL.
    void SetExternal(const TBVXExprToken* CreateToken);

    // The module named ModuleName (its not-found error when missing).
    TBVXModule* GetModule();
    void SetModule(TBVXModule* AModule);
    void SetModuleName(const std::string& Value);
    void SetImplementation(int32_t Value);
    void SetLockNumber(int32_t Value);

    // External routines: one instance of the module for kind 100.
    void LoadExternal();
    void UnloadExternal();
    void CallExternal(TBVXParamValues& Values);

  protected:
    TBVXRoutine(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner);
    // Makes the body and the parameter list of the subclass.
    void MakeParts();
};

// TBVXProcedure: kind word "procedure"; its result has mode 0 and no name.
class TBVXProcedure : public TBVXRoutine {
  public:
    std::string GetTypeName() const override;
    std::unique_ptr<TBVXUserRoutine> CreateRoutine() override;
    std::unique_ptr<TBVXRoutineParams> CreateParams() override;
    TBVXProcedure(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner);
};

// TBVXFunction: kind word "function"; its result is the parameter "Result"
// of mode 4.
class TBVXFunction : public TBVXRoutine {
  public:
    std::string GetTypeName() const override;
    std::unique_ptr<TBVXUserRoutine> CreateRoutine() override;
    std::unique_ptr<TBVXRoutineParams> CreateParams() override;
    TBVXFunction(TBVXConfig* ARoot, TBVXCatalog* ACatalog, const TBVXUser* AOwner);
};

// TBVXRoutines: the procedures and functions of a schema together, not owned.
class TBVXRoutines : public TBVXPrivilegedCatalogObjects {
  public:
    std::string GetTypeName() const override;  // "routine"
    bool OwnsObjects() const override;         // false
    TBVXRoutine* GetItem(int32_t Index) const;
    TBVXRoutines(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// TBVXProcedures and TBVXFunctions: the owned routines of a schema; a new
// name must be free among its procedures and functions.
class TBVXProcedures : public TBVXSchemaRoutineList {
  public:
    static std::string GetSystemTableName();  // "Procedures"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    std::string GetTypeName() const override;  // "procedure"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    std::unique_ptr<TBVXPrivilegedConfigObject> CreateItemFor(const TBVXUser* Owner) override;
    TBVXProcedure* GetItem(int32_t Index) const;
    TBVXProcedures(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

class TBVXFunctions : public TBVXSchemaRoutineList {
  public:
    static std::string GetSystemTableName();  // "Functions"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    std::string GetTypeName() const override;  // "function"
    std::unique_ptr<TBVXConfigObject> CreateItem() override;
    std::unique_ptr<TBVXPrivilegedConfigObject> CreateItemFor(const TBVXUser* Owner) override;
    TBVXFunction* GetItem(int32_t Index) const;
    TBVXFunctions(TBVXConfig* ARoot, TBVXCatalog* ACatalog);
};

// The grants of procedures and of functions, for the system tables
// "ProcedurePrivileges" and "FunctionPrivileges".
class TBVXProcedurePrivileges : public TBVXPrivileges {
  public:
    static std::string GetSystemTableName();  // "ProcedurePrivileges"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXProcedurePrivileges(TBVXConfig* ARoot);
};

class TBVXFunctionPrivileges : public TBVXPrivileges {
  public:
    static std::string GetSystemTableName();  // "FunctionPrivileges"
    static void DefineSystemTable(TBVXCatalog* Catalog, TBVXBaseTable* Table);
    explicit TBVXFunctionPrivileges(TBVXConfig* ARoot);
};

}  // namespace dbengine
