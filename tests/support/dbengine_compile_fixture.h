// A compiled expression for the SQL compiler's tests and the evaluator's
// benchmark: it owns a parser, a validator and a builder like a session, and
// binds names against a small fixed catalog instead of the real one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/compiledexpr.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/scananalysis.h"
#include "dbengine/sql/tests/parse_helper.h"
#include "dbengine/sql/validator.h"

namespace dbengine {

// One column of the fixed catalog.
struct FixtureColumn {
    const char* Name;
    int32_t DataType;
    int32_t SubType;
    int32_t Length;
    int32_t Scale;
    int32_t Collation;
    bool TextIndexed;
};

// One table of the fixed catalog.
struct FixtureTable {
    const char* Name;
    std::vector<FixtureColumn> Columns;
};

// The catalog: T(a INTEGER, b VARCHAR(20) with a text index, c DECIMAL(19,2),
// d DATE, e CHAR(5), f BLOB, g TIMESTAMP, h BOOLEAN, i SMALLINT, j BIGINT,
// k CLOB) and U(x INTEGER, y FLOAT, a INTEGER).
inline const std::vector<FixtureTable>& FixtureCatalog() {
    static const std::vector<FixtureTable> tables = {
        {"T",
         {{"a", 6, 0, 0, 0, 0, false},
          {"b", 1, 0, 20, 0, 0, true},
          {"c", 9, 0, 0, 2, 0, false},
          {"d", 10, 0, 0, 0, 0, false},
          {"e", 1, 130, 5, 0, 0, false},
          {"f", 3, 0, 0, 0, 0, false},
          {"g", 12, 0, 0, 0, 0, false},
          {"h", 4, 0, 0, 0, 0, false},
          {"i", 5, 0, 0, 0, 0, false},
          {"j", 7, 0, 0, 0, 0, false},
          {"k", 3, 150, 0, 0, 0, false}}},
        {"U",
         {{"x", 6, 0, 0, 0, 0, false}, {"y", 8, 0, 0, 0, 0, false}, {"a", 6, 0, 0, 0, 0, false}}},
    };
    return tables;
}

inline const FixtureTable* FindFixtureTable(const std::string& Name) {
    for (const FixtureTable& t : FixtureCatalog())
        if (SameTextCI(t.Name, Name)) return &t;
    return nullptr;
}

inline const FixtureColumn* FindFixtureColumn(const FixtureTable* Table, const std::string& Name,
                                              int32_t* Position = nullptr) {
    if (!Table) return nullptr;
    for (size_t i = 0; i < Table->Columns.size(); ++i)
        if (SameTextCI(Table->Columns[i].Name, Name)) {
            if (Position) *Position = static_cast<int32_t>(i);
            return &Table->Columns[i];
        }
    return nullptr;
}

// How the fixture parses its text.
enum class FixtureGrammar : int32_t {
    fgExpression = 0,  // ParseExpression with Flags
    fgStatement = 1,   // ParseStatement with Flags
};

// The test subclass. The user functions are DOUBLEIT(p INTEGER) RETURNS
// INTEGER and NOW2() RETURNS TIMESTAMP; the procedure is P1(p INTEGER,
// q VARCHAR(10)). Collations: ANSI (0) and ANSI_CI (case-insensitive).
class TestCompiledExpr : public TBVXCompiledExpr {
  public:
    explicit TestCompiledExpr(bool StandardNullBehavior = false)
        : Validator(StandardNullBehavior) {}
    ~TestCompiledExpr() override {
        try {
            TestCompiledExpr::ClearTree();
        } catch (...) {
            // Nothing leaves a destructor.
        }
    }

    TBVXExprParser Parser;
    TBVXExprValidater Validator;
    TBVXExprBuilder Builder;

    FixtureGrammar Grammar = FixtureGrammar::fgExpression;
    // Expressions of the catalog: schema and table qualifiers; tests add
    // what they need (dynamic parameters, queries, ...).
    ParsePermissions Flags = ppSchemaQualifier | ppTableQualifier;
    // The table of unqualified columns outside any query ("" for none).
    std::string DefaultTable = "T";
    int32_t ExpectedDataType = 0;
    int32_t ExpectedSubType = 0;
    bool Condition = false;  // validate as a search condition (filters)

    // What the hooks were told, in order.
    std::vector<std::string> Entered, Left, Tables, Columns, Functions, Procedures, Released;
    int32_t ReleaseBindingsCalls = 0;
    int32_t Compiles = 0, Uncompiles = 0;

    TBVXExprToken* Parse() override {
        Parser.StatementTerminator = static_cast<uint8_t>(StatementTerminator);
        Parser.BeginParse(this, Text);
        if (Grammar == FixtureGrammar::fgStatement) return Parser.ParseStatement(Flags);
        return Parser.ParseExpression(Flags);
    }

    void Validate() override {
        Validator.BeginValidate(this);
        Validator.ExpectedDataType = ExpectedDataType;
        Validator.ExpectedSubType = ExpectedSubType;
        if (Condition) Validator.InCondition = true;
        try {
            Validator.Validate();
        } catch (...) {
            Validator.ReleaseBindings();
            ++ReleaseBindingsCalls;
            throw;
        }
    }

    // The columns of one FROM table (every table when nil) replace the star
    // item, bound and typed like written column references.
    void ExpandSelectAll(TBVXExprToken* Query, TBVXExprToken* TableReference,
                         TBVXExprToken* StarItem, int32_t& Index) override {
        TBVXExprToken* list = SelectList(Query);
        TBVXExprToken* from = FromList(Query);
        int32_t at = -1;
        for (int32_t i = 0; i < list->Count; ++i)
            if (list->Items[i] == StarItem) at = i;
        if (at < 0) return;
        list->DeleteItem(at);
        TBVXExprToken* star = StarItem;
        Index = at;
        for (int32_t t = 0; from && t < from->Count; ++t) {
            TBVXExprToken* table = from->Items[t];
            if (TableReference && table != TableReference) continue;
            const FixtureTable* ft = FindFixtureTable(table->Name);
            if (!ft) continue;
            for (const FixtureColumn& c : ft->Columns) {
                auto* item = new TBVXExprToken();
                item->Kind = TokenKind::tkSelectItem;
                auto* column = new TBVXExprToken();
                column->Kind = TokenKind::tkColumnReference;
                column->Name = c.Name;
                column->Reference = table;
                column->CopyPosition(*star);
                item->AddItem(column);
                list->InsertItem(Index, item);
                item->Index = Index++;
                BindToken(column, TokenKind::tkColumnReference);
            }
        }
        FreeExprTree(star);
    }

    // The catalog hands out the column list of an INSERT without one already
    // linked to the target table and bound, as it does for a star.
    void ExpandColumnNames(TBVXExprToken* TableReference, TBVXExprToken* List) override {
        const FixtureTable* ft = FindFixtureTable(TableReference->Name);
        if (!ft) return;
        for (const FixtureColumn& c : ft->Columns) {
            auto* column = new TBVXExprToken();
            column->Kind = TokenKind::tkColumnReference;
            column->Name = c.Name;
            List->AddItem(column);
            column->Reference = TableReference;
            BindToken(column, TokenKind::tkColumnReference);
        }
    }

    void GetDefaultTableName(const TBVXExprToken* Token, std::string& Name) override {
        TBVXCompiledExpr::GetDefaultTableName(Token, Name);
        if (Name.empty() && !Token->FindEnclosingQuery()) Name = DefaultTable;
    }

    bool IsColumnOfTable(const TBVXExprToken* TableReference,
                         const TBVXExprToken* ColumnToken) override {
        if (!TableReference || !ColumnToken || ColumnToken->Kind != TokenKind::tkColumnReference)
            return false;
        return FindFixtureColumn(FindFixtureTable(TableReference->Name), ColumnToken->Name) !=
               nullptr;
    }

    void BindToken(TBVXExprToken* Token, TokenKind Kind) override {
        switch (Kind) {
            case TokenKind::tkCollation:
                if (SameTextCI(Token->Name, "ANSI"))
                    Token->Collation = 0;
                else if (SameTextCI(Token->Name, "ANSI_CI"))
                    Token->Collation = 0x100000;
                else
                    Fail(Token, "collation");
                break;
            case TokenKind::tkColumnReference:
            case TokenKind::tkRowColumnReference: {
                std::string table;
                if (Token->Reference)
                    table = Token->Reference->Name;
                else
                    GetDefaultTableName(Token, table);
                int32_t position = 0;
                const FixtureColumn* c =
                    FindFixtureColumn(FindFixtureTable(table), Token->Name, &position);
                if (!c) Fail(Token, "column");
                Token->Index = position;
                Token->DataType = c->DataType;
                Token->SubType = c->SubType;
                Token->Length = c->Length;
                Token->Scale = c->Scale;
                Token->Collation = c->Collation;
                break;
            }
            case TokenKind::tkFunctionCall:
                if (SameTextCI(Token->Name, "DOUBLEIT")) {
                    Token->DataType = static_cast<int32_t>(DATATYPE_INTEGER);
                    Token->Index = 1;
                } else if (SameTextCI(Token->Name, "NOW2")) {
                    Token->DataType = static_cast<int32_t>(DATATYPE_TIMESTAMP);
                    Token->Index = 2;
                } else {
                    Fail(Token, "function");
                }
                break;
            case TokenKind::tkProcedureCall:
                if (!SameTextCI(Token->Name, "P1")) Fail(Token, "procedure");
                break;
            case TokenKind::tkTableReference:
                if (Token->Code != CodeByte(ClauseCode::ccDerivedTable) &&
                    !FindFixtureTable(Token->Name))
                    Fail(Token, "table");
                break;
            default:
                break;
        }
    }

    TBVXExprToken* FindFunctionParams(const std::string& Name, int32_t Index) override {
        if (SameTextCI(Name, "DOUBLEIT") && Index == 0) return Param("p", 6, 0, 0);
        return nullptr;
    }

    TBVXExprToken* FindProcedureParams(const std::string& Name, int32_t Index) override {
        if (!SameTextCI(Name, "P1")) return nullptr;
        if (Index == 0) return Param("p", 6, 0, 0);
        if (Index == 1) return Param("q", 1, 10, 1);
        return nullptr;
    }

    bool HasTextIndex(const TBVXExprToken* ColumnToken) override {
        std::string table;
        if (ColumnToken->Reference)
            table = ColumnToken->Reference->Name;
        else
            GetDefaultTableName(ColumnToken, table);
        const FixtureColumn* c = FindFixtureColumn(FindFixtureTable(table), ColumnToken->Name);
        return c && c->TextIndexed && c->Collation == ColumnToken->Collation;
    }

    void EnterObjectDatabase(TBVXExprToken* Token) override { Entered.push_back(Token->Name); }
    void LeaveObjectDatabase(TBVXExprToken* Token) override { Left.push_back(Token->Name); }
    void EnterDatabase(TBVXExprToken* Token) override {
        Entered.push_back(Token ? Token->Name : std::string());
    }
    void LeaveDatabase(TBVXExprToken* Token) override {
        Left.push_back(Token ? Token->Name : std::string());
    }
    void NoticeTableReference(TBVXExprToken* Token) override { Tables.push_back(Token->Name); }
    void NoticeColumnReference(TBVXExprToken* Token) override { Columns.push_back(Token->Name); }
    void NoticeFunctionCall(TBVXExprToken* Token) override { Functions.push_back(Token->Name); }
    void NoticeProcedureCall(TBVXExprToken* Token) override { Procedures.push_back(Token->Name); }
    void ReleaseToken(TBVXExprToken* Token) override { Released.push_back(Token->Name); }
    void AfterCompile() override { ++Compiles; }
    void AfterUncompile() override { ++Uncompiles; }

    void BuildText(const TBVXExprToken* Token, bool Plan, bool Costs, bool ParamValues,
                   std::string& AText) override {
        Builder.Clear();
        Builder.IndentLevel = -1;
        Builder.LineBreaks = false;
        Builder.Plan = Plan;
        Builder.Costs = Costs;
        Builder.ParamValues = ParamValues;
        if (Token)
            Builder.BuildExpression(Token);
        else
            Builder.BuildStatement(Tree);
        Builder.GetText(AText);
        Builder.Clear();
    }

    // ---- scan analysis: the filtered table and its indexes ----
    // One index of the filtered table on one column, and the keys a range
    // of it is expected to read.
    struct FixtureIndex {
        std::string Column;
        std::string Name;
        int32_t Keys;
        bool TextIndex;  // answers CONTAINS and DOES NOT CONTAIN only
    };
    std::string ScanTable = "T";
    int32_t RowSize = 100;
    int32_t RowCount = 1000;
    int32_t KeySize = 10;  // bytes read per key of an index range
    std::vector<FixtureIndex> Indexes;
    std::vector<std::string> OptimizedConditions;  // BuildText of each, in order

    int32_t GetRowSize() override { return RowSize; }
    int32_t GetRowCount() override { return RowCount; }
    void GetTableName(std::string& Name) override { Name = ScanTable; }

    // Chooses an index for a condition on one column; a condition without
    // columns that is the literal FALSE under an AND scans nothing.
    void OptimizeCondition(TBVXExprToken* Token, bool WithCosts) override {
        std::string text;
        BuildText(Token, false, false, false, text);
        OptimizedConditions.push_back(text);
        if (!HasColumnReference(Token)) {
            // Any other condition without columns stays a whole-table scan.
            if (Token->Kind == TokenKind::tkConstant && SameTextCI(Token->Text, "FALSE") &&
                Token->Parent && Token->Parent->Kind == TokenKind::tkBinaryOperator &&
                Token->Parent->Code == CodeByte(OperatorCode::opAnd)) {
                TBVXCompiledExpr::OptimizeCondition(Token, WithCosts);
                Token->ScanKind = ScanKindRowScan;
                Token->NavigatorIndex = -1;
            }
            return;
        }
        TBVXExprToken* column = nullptr;
        if (Token->Kind == TokenKind::tkBinaryOperator)
            column = Token->Left;
        else if (Token->Kind == TokenKind::tkExtendedOperator)
            column = ItemAt(Token, kPredicateValue);
        if (!column) return;
        const bool contains = Token->Kind == TokenKind::tkExtendedOperator &&
                              (Token->Code == CodeByte(OperatorCode::opContains) ||
                               Token->Code == CodeByte(OperatorCode::opDoesNotContain));
        if (column->Kind == TokenKind::tkColumnReference &&
            Token->Code != CodeByte(OperatorCode::opNotEqual)) {
            for (size_t i = 0; i < Indexes.size(); ++i) {
                if (!SameTextCI(Indexes[i].Column, column->Name) ||
                    Indexes[i].TextIndex != contains)
                    continue;
                Token->ScanKind = ScanKindIndexScan;
                Token->NavigatorIndex = static_cast<int32_t>(i);
                Token->ScanName = ScanTable + "." + Indexes[i].Name;
                Token->HintColumn.clear();
                if (WithCosts) {
                    Token->EstimatedRows = Indexes[i].Keys;
                    Token->EstimatedCost = static_cast<int64_t>(Indexes[i].Keys) * KeySize;
                }
                return;
            }
        }
        BuildText(column, false, false, false, Token->HintColumn);
    }

  private:
    [[noreturn]] void Fail(TBVXExprToken* Token, const char* What) {
        TBVXCompiledExpr::RaiseError(FormatText("the %s %s does not exist", {What, Token->Name}),
                                     Token->Line, Token->Column);
    }
    static TBVXExprToken* Param(const char* Name, int32_t DataType, int32_t Length, int32_t Index) {
        auto* p = new TBVXExprToken();
        p->Kind = TokenKind::tkParameter;
        p->Name = Name;
        p->Code = CodeByte(ClauseCode::ccIn);
        p->DataType = DataType;
        p->Length = Length;
        p->Index = Index;
        return p;
    }
};

// The outcome of compiling Text as an expression (or under the fixture's
// settings that Setup makes): "ok", or "error <code> at <line>:<column>:
// <inner message>".
inline std::string CompileOutcome(TestCompiledExpr& Expr, const std::string& Text) {
    Expr.SetText(Text);
    try {
        Expr.Compile();
    } catch (const EBVXException& e) {
        std::string description;
        Expr.GetDescription(description);
        return ErrorOutcome(e, description);
    }
    return "ok";
}

}  // namespace dbengine
