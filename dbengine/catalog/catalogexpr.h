// The compiled SQL held by catalog and configuration objects: expressions,
// statements and routine bodies that parse with the configuration's parser
// and bind their names through their catalog on behalf of a user.
#pragma once

#include <cstdint>
#include <string>

#include "dbengine/catalog/configobjects.h"
#include "dbengine/sql/compiledexpr.h"
#include "dbengine/sql/parser.h"
#include "platform/system/classref.h"

namespace dbengine {

class TBVXCatalog;
class TBVXConfig;
class TBVXConfigObject;
class TBVXExprBuilder;
class TBVXExprValidater;
class TBVXFunction;
class TBVXProcedure;

// Parse permissions of the catalog's compiled texts.
constexpr ParsePermissions BVX_CATALOG_EXPR_FLAGS = 0xC00;        // schema and table qualifiers
constexpr ParsePermissions BVX_CATALOG_STATEMENT_FLAGS = 0xC40;   // ... and queries
constexpr ParsePermissions BVX_FUNCTION_BODY_FLAGS = 0x1000000;   // end of text
constexpr ParsePermissions BVX_PROCEDURE_BODY_FLAGS = 0x1001000;  // ... and result cursors
constexpr ParsePermissions BVX_CONFIG_ROUTINE_FLAGS = 0x1000C90;
// Added to a stored body written before 2.04: its names are read as text.
constexpr ParsePermissions BVX_LEGACY_BODY_FLAG = 0x80000000;
// The version from which stored bodies parse without BVX_LEGACY_BODY_FLAG.
constexpr int64_t BVX_BODY_NAMES_VERSION = 20400;

// The user functions and procedures an expression, body or query calls
// (non-owning, sorted by ID after compiling).
class TBVXSelectedFunctions : public TBVXSelectedConfigObjects {
  public:
    explicit TBVXSelectedFunctions(TBVXConfig* ARoot);
};

class TBVXSelectedProcedures : public TBVXSelectedConfigObjects {
  public:
    explicit TBVXSelectedProcedures(TBVXConfig* ARoot);
};

// The function of Catalog's Default schema that a validated call of a user
// function (kind 26, code 106) calls: the one at the call's position, else
// the one of its name (401 when there is none). nullptr for other calls or
// without a catalog.
TBVXFunction* FindCalledFunction(TBVXCatalog* Catalog, const TBVXExprToken& Call);
// The procedure of Catalog's Default schema that a CALL names (401 when there
// is none); nullptr without a catalog.
TBVXProcedure* FindCalledProcedure(TBVXCatalog* Catalog, const TBVXExprToken& Call);

// TBVXCatalogExpr: a compiled expression that belongs to an object (its
// Owner) and resolves names in a catalog. A new text marks the owner changed,
// so that the owner's file is written again.
//
// Parsing, validation and text building use the parser, validator and
// builder of the owner's configuration (Root); without them nothing is parsed
// and no text is built. Name binding goes to the token's catalog with the
// expression's User (nullptr: no privilege filter); a catalog failure becomes
// the positioned compile error 700 carrying the failure's message, and a
// failed validation runs the validator's release pass before it re-raises.
//
// Ownership: created and freed by its owner; HomeCatalog, CurrentCatalog,
// Owner and User are borrowed.
// Threading: one session at a time (the configuration's tools are the
// session's).
class TBVXCatalogExpr : public TBVXCompiledExpr {
  public:
    // Class descriptor: the virtual constructor Create(Owner).
    using ClassRef = platform::TClassRef<TBVXCatalogExpr, TBVXConfigObject*>;
    static const ClassRef& ClassType();

    // ---- fields after the base's, in order ----
    TBVXCatalog* HomeCatalog = nullptr;
    TBVXCatalog* CurrentCatalog = nullptr;
    TBVXConfigObject* Owner = nullptr;  // may be nullptr
    TBVXConfigObject* User = nullptr;   // nullptr: no privilege filter

    // ---- overrides of the compiled expression ----
    void GetDescription(std::string& Text) override;  // "expression"
    // An expression with the flags 0xC00.
    TBVXExprToken* Parse() override;
    // Any result type.
    void Validate() override;
    // nullptr: back to HomeCatalog; otherwise the named database's catalog.
    void EnterDatabase(TBVXExprToken* Token) override;
    void LeaveDatabase(TBVXExprToken* Token) override;
    void ExpandSelectAll(TBVXExprToken* Query, TBVXExprToken* TableReference,
                         TBVXExprToken* StarItem, int32_t& Index) override;
    void ExpandColumnNames(TBVXExprToken* TableReference, TBVXExprToken* List) override;
    TBVXExprToken* FindFunctionParams(const std::string& Name, int32_t Index) override;
    TBVXExprToken* FindProcedureParams(const std::string& Name, int32_t Index) override;
    bool IsColumnOfTable(const TBVXExprToken* TableReference,
                         const TBVXExprToken* ColumnToken) override;
    void BindToken(TBVXExprToken* Token, TokenKind Kind) override;
    // A bound derived table releases its temporary view.
    void ReleaseToken(TBVXExprToken* Token) override;
    bool HasTextIndex(const TBVXExprToken* ColumnToken) override;
    // Drops the tree, then Changed(true) on the owner.
    void Invalidate() override;
    // Token (the whole tree when nullptr) as an expression.
    void BuildText(const TBVXExprToken* Token, bool Plan, bool Costs, bool ParamValues,
                   std::string& AText) override;
    void ReleaseBindings() override;

    // ---- virtual operations added here, in slot order ----
    // The table whose columns unqualified names refer to; nullptr here.
    virtual TBVXConfigObject* GetOwnerTable();

    // ---- catalog links ----
    // HomeCatalog and CurrentCatalog := Catalog.
    void SetCatalog(TBVXCatalog* Catalog);
    void ResetCatalog();
    // The catalog Token resolves in: its own database qualifier's, else its
    // table token's, else the default database's, else CurrentCatalog. A
    // named database must exist (401) and have its catalog loaded (100).
    TBVXCatalog* GetTokenCatalog(const TBVXExprToken* Token);
    // The configuration of the owner (or of the home catalog).
    TBVXConfig* GetConfig() const;

    // Create(Owner).
    explicit TBVXCatalogExpr(TBVXConfigObject* AOwner);
    // Frees the tree while the catalog still answers ReleaseToken, so that
    // derived tables give back their temporary views.
    ~TBVXCatalogExpr() override;

    // A parser entry for one kind of stored text.
    using ParseEntry = TBVXExprToken* (TBVXExprParser::*)(ParsePermissions);

  protected:
    // Resets the catalog and runs the configuration's parser entry.
    TBVXExprToken* ParseWith(ParseEntry Entry, ParsePermissions Flags);
    // The same with a given parser; nullptr parses nothing.
    TBVXExprToken* ParseWith(TBVXExprParser* Parser, ParseEntry Entry, ParsePermissions Flags);
    // Resets the catalog and runs the configuration's validator expecting
    // the type given (0, 0: any); the release pass runs on failure.
    void ValidateAs(int32_t DataType, int32_t SubType);
    // The same with a given validator; nullptr validates nothing.
    void ValidateWith(TBVXExprValidater* Validator, int32_t DataType, int32_t SubType);
    // Builds Token (the whole tree when nullptr) with Builder from its
    // initial state, as a statement or an expression; empty without a builder.
    void BuildWith(TBVXExprBuilder* Builder, const TBVXExprToken* Token, bool Statement, bool Plan,
                   bool Costs, bool ParamValues, std::string& AText);
    // The configuration's builder; nullptr without one.
    TBVXExprBuilder* ConfigBuilder() const;
    // Raises the compile error at Token with the message of the exception
    // being handled (call only inside a catch block).
    [[noreturn]] void RaiseAtToken(const TBVXExprToken* Token);
    std::string DefaultSchemaName(const TBVXExprToken* Token);
    std::string DefaultTableName(const TBVXExprToken* Token);
};

// One SQL statement (flags 0xC40). Inside CREATE and ALTER TRIGGER, OldRow
// and NewRow references are linked to the trigger's rows by its event, and
// unqualified names refer to the trigger's table.
class TBVXCatalogStatement : public TBVXCatalogExpr {
  public:
    static const ClassRef& ClassType();
    void GetDescription(std::string& Text) override;  // "statement"
    TBVXExprToken* Parse() override;
    void GetDefaultTableName(const TBVXExprToken* Token, std::string& Name) override;
    void BindRowReference(TBVXExprToken* Token) override;
    // Token (the whole tree when nullptr) as a statement.
    void BuildText(const TBVXExprToken* Token, bool Plan, bool Costs, bool ParamValues,
                   std::string& AText) override;
    explicit TBVXCatalogStatement(TBVXConfigObject* AOwner);
};

// The body of a routine. Its parse flags come from ParseFlags; Rename writes
// a new name after the first word of the stored text.
class TBVXCatalogRoutine : public TBVXCatalogStatement {
  public:
    static const ClassRef& ClassType();
    void GetDescription(std::string& Text) override;  // "routine"
    TBVXExprToken* Parse() override;

    // ---- virtual operations added here, in slot order ----
    // The stored text with its second word replaced by NewName (in double
    // quotes when the old name was quoted); SetText drops the tree.
    virtual void Rename(const std::string& NewName);
    // The permissions and the parser entry of this body.
    virtual ParsePermissions ParseFlags();
    virtual ParseEntry BodyEntry();

    explicit TBVXCatalogRoutine(TBVXConfigObject* AOwner);
};

// The body of a configuration routine (a job or a script): flags 0x1000C90,
// with 0x80000000 added while the owning job's ConfigVersion is below 2.04.
class TBVXConfigRoutine : public TBVXCatalogRoutine {
  public:
    static const ClassRef& ClassType();
    ParsePermissions ParseFlags() override;
    ParseEntry BodyEntry() override;  // a job body (JOB name ...)
    explicit TBVXConfigRoutine(TBVXConfigObject* AOwner);
};

// The body of a job.
class TBVXJobRoutine : public TBVXConfigRoutine {
  public:
    static const ClassRef& ClassType();
    void GetDescription(std::string& Text) override;  // "job"
    explicit TBVXJobRoutine(TBVXConfigObject* AOwner);
};

// The body of a script.
class TBVXScriptRoutine : public TBVXConfigRoutine {
  public:
    static const ClassRef& ClassType();
    void GetDescription(std::string& Text) override;  // "script"
    explicit TBVXScriptRoutine(TBVXConfigObject* AOwner);
};

}  // namespace dbengine
