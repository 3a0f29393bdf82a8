// The compiled expression: SQL text with the token tree compiled from it, the
// compile road (parse, validate, positioned error 700) and the binding hooks
// through which the validator asks the expression's owner about names.
#pragma once

#include <cstdint>
#include <string>

#include "dbengine/sql/exprtree.h"
#include "platform/system/classref.h"

namespace dbengine {

// Holds the source text of one expression, statement, routine, job or script
// and the tree compiled from it. Only the text is persistent; the tree is
// rebuilt on demand by Compile.
//
// The base class parses nothing (Parse answers nil) and validates nothing;
// owners (catalog expressions, cursor filters, prepared statements) override
// Parse, Validate and BuildText with their session's parser, validator and
// text builder, and answer the binding hooks from the catalog. The base
// answers every hook as suits a free-standing expression.
//
// Ownership: owns Text and its tree (OwnsTree answers true); the tree belongs
// to the expression from the moment Parse returns it.
// Threading: used by one session at a time, with that session's parser,
// validator and builder; no locks.
// Failures: every compile error is raised by RaiseError as EBVXException 700
// with line and column; a failed compile leaves no tree and Compiled false.
class TBVXCompiledExpr : public TBVXExpr {
  public:
    // Class descriptor; its factory is the virtual constructor Create.
    using ClassRef = platform::TClassRef<TBVXCompiledExpr>;
    static const ClassRef& ClassType();

    // Create: empty Text, no tree, StatementTerminator ';'.
    TBVXCompiledExpr();
    // Frees the tree through ClearTree, so that ReleaseToken sees every token.
    ~TBVXCompiledExpr() override;

    std::string Text;
    int32_t TextLength = 0;  // characters of Text; kept in step with it
    bool Compiled = false;
    bool Compiling = false;  // SetCompiled is running; nested calls return
    bool EstimateCosts = false;
    char StatementTerminator = ';';
    // Non-zero: the position every compile error of this expression reports
    // (a statement inside a larger text). Set together, from outside.
    int32_t ErrorLine = 0;
    int32_t ErrorColumn = 0;

    // ---- inherited virtual operations overridden here ----
    // RaiseError: error 700 "An error was found in the %s at line %s and
    // column %s (%s)" with the description, the (overridable) line and
    // column, and Message.
    [[noreturn]] void RaiseError(const std::string& Message, int32_t Line, int32_t Column) override;
    // A non-nil Root: the inherited copy, Text := the Text of Root's parent
    // (empty without one), Compiled true. Nil: no tree, empty Text,
    // Compiled false.
    void SetTree(TBVXExprToken* Root) override;
    int32_t MemorySize() override;
    // Calls ReleaseToken for every token (children first) before freeing.
    void ClearTree() override;
    // Copies the tree and, from a compiled expression, Compiled and Text.
    void Assign(TBVXExpr& Source) override;
    // Tree equality; failing that, for two expressions not both compiled,
    // their texts under SameTextCI.
    bool Equals(TBVXExpr& Other) override;
    // Text with a 32-bit length prefix.
    void SaveToStream(TBVXMemoryStream& Stream) override;
    // A text that differs from Text replaces it and drops the tree.
    void LoadFromStream(TBVXMemoryStream& Stream) override;

    // ---- virtual operations added here, in slot order ----
    // The new tree for Text (owned by the caller until returned to
    // SetCompiled); nil here.
    virtual TBVXExprToken* Parse();
    // Validates Tree with the session's validator; nothing here.
    virtual void Validate();
    // Database, schema and table in which an unqualified reference is looked
    // up: taken from the first FROM table of the token's enclosing query.
    virtual void GetDefaultDatabaseName(const TBVXExprToken* Token, std::string& Name);
    virtual void GetDefaultSchemaName(const TBVXExprToken* Token, std::string& Name);
    virtual void GetDefaultTableName(const TBVXExprToken* Token, std::string& Name);
    // USE: switch name resolution to the database the token names (nil:
    // back home); errors through RaiseError at the token. Nothing here.
    virtual void EnterDatabase(TBVXExprToken* Token);
    virtual void LeaveDatabase(TBVXExprToken* Token);
    // Replaces the star select item StarItem of Query by the columns of
    // TableReference (every FROM table when nil) from Index on, advancing
    // Index; frees the star item. Nothing here.
    virtual void ExpandSelectAll(TBVXExprToken* Query, TBVXExprToken* TableReference,
                                 TBVXExprToken* StarItem, int32_t& Index);
    // Appends one column-name token per column of the table to List.
    virtual void ExpandColumnNames(TBVXExprToken* TableReference, TBVXExprToken* List);
    // Like EnterDatabase, for an object reference with a DatabaseName.
    virtual void EnterObjectDatabase(TBVXExprToken* Token);
    virtual void LeaveObjectDatabase(TBVXExprToken* Token);
    // A new token (freed by the caller) typed like the 0-based Index-th
    // parameter of the routine Name; nil when there is none. Never raises.
    virtual TBVXExprToken* FindFunctionParams(const std::string& Name, int32_t Index);
    virtual TBVXExprToken* FindProcedureParams(const std::string& Name, int32_t Index);
    // True when ColumnToken is a column reference naming a column of the
    // table TableReference names; never raises. False here.
    virtual bool IsColumnOfTable(const TBVXExprToken* TableReference,
                                 const TBVXExprToken* ColumnToken);
    // Binds a name token of Kind (11 collation, 13 column, 26 user function,
    // 38 procedure, 41 row column, 51 table) to the catalog and types it; a
    // missing object raises through RaiseError at the token. Nothing here.
    virtual void BindToken(TBVXExprToken* Token, TokenKind Kind);
    // Releases what binding acquired for one token; called by ClearTree.
    virtual void ReleaseToken(TBVXExprToken* Token);
    // True when the column has a text index that CONTAINS may use.
    virtual bool HasTextIndex(const TBVXExprToken* ColumnToken);
    // Binds a row column reference to the trigger's row (sets Reference);
    // here the token's Code becomes 0 (unbound).
    virtual void BindRowReference(TBVXExprToken* Token);
    // Told of each bound table, column, function call and procedure call.
    virtual void NoticeTableReference(TBVXExprToken* Token);
    virtual void NoticeColumnReference(TBVXExprToken* Token);
    virtual void NoticeFunctionCall(TBVXExprToken* Token);
    virtual void NoticeProcedureCall(TBVXExprToken* Token);
    // Size and count of the filtered table's rows, and its name, for plans.
    virtual int32_t GetRowSize();
    virtual int32_t GetRowCount();
    virtual void GetTableName(std::string& Name);
    // Decides how one leaf condition is scanned; here no scan is chosen
    // (estimates 0, ScanName and HintColumn empty).
    virtual void OptimizeCondition(TBVXExprToken* Token, bool WithCosts);
    // Called by SetText after a change: drops the tree.
    virtual void Invalidate();
    // After a successful compile and after the tree was dropped.
    virtual void AfterCompile();
    virtual void AfterUncompile();
    // The SQL text of Token (nil: the whole tree) by the session's builder;
    // empty here.
    virtual void BuildText(const TBVXExprToken* Token, bool Plan, bool Costs, bool ParamValues,
                           std::string& AText);
    // Plan analysis of a compiled condition: every condition of the AND/OR
    // tree gets its scan kind, scan name, index hint and (with EstimateCosts)
    // its estimates; the cheapest condition of each AND chain moves to the
    // front, and the dearer side of an AND becomes a row scan over the
    // cheaper side's rows when that costs less. Nothing when not compiled.
    virtual void Optimize();
    // Releases what the validator bound while keeping the tree; nothing here.
    virtual void ReleaseBindings();

    // ---- text and compile state ----
    // A different text (exact comparison) is stored and Invalidate called.
    void SetText(const std::string& NewText);
    // The compile road; see the class comment. A nested call returns at once.
    void SetCompiled(bool Flag);
    void Compile();
    void Uncompile();

    // ---- tree services ----
    // Renames the references of Kind named OldName (ignoring case) to
    // NewName, in the tree and in Text; compiles first. Each text position
    // is rewritten once, from the end of the text backwards.
    void RenameReferences(TokenKind Kind, const std::string& OldName, const std::string& NewName);
    // Prepares a compiled cursor filter: column on the left of comparisons,
    // case-insensitive comparison when asked, "*" prefix patterns as partial
    // compares, NOT pushed into the conditions.
    void PrepareFilter(bool CaseInsensitive, bool NoPartialCompare);
    // Marks column references of tables other than TableReference as outer
    // references (and unmarks those of TableReference).
    void MarkOuterReferences(TBVXExprToken* TableReference);
    // The whole condition written for the query plan.
    void GetFormattedText(std::string& AText);
    int32_t GetErrorLine(int32_t Line) const;
    int32_t GetErrorColumn(int32_t Column) const;

  private:
    // The steps of Optimize, over the tree below Token.
    void AnalyzeCondition(TBVXExprToken* Token);
    bool ReorderAndChain(TBVXExprToken* Token);
    TBVXExprToken* CheapestAndLeaf(TBVXExprToken* Token);
    void ApplyRowScanCosts(TBVXExprToken* Token);
    void ScanOverRows(TBVXExprToken* Cheaper, TBVXExprToken* Dearer, TBVXExprToken* Condition);
    void ReleaseTokens(TBVXExprToken* Token);
    void PrepareFilterToken(TBVXExprToken* Token, bool CaseInsensitive, bool NoPartialCompare);
    void MarkOuterToken(TBVXExprToken* Token, TBVXExprToken* TableReference);
};

}  // namespace dbengine
