// The evaluator's test harness, shared by its tests and its benchmark:
// compile an expression text over the fixed catalog of tables T and U,
// evaluate it against row values the caller sets, and give the result as
// text, "NULL" or "error <code>".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/eval/evaluator.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/strutils.h"
#include "tests/support/dbengine_compile_fixture.h"

namespace dbengine {

// A column reference's value: stands for the row value that the test
// evaluator holds for the column.
class TestColumnValue : public TBVXReferenceValue {
  public:
    explicit TestColumnValue(TBVXValue* ARow) : Row(ARow) {}
    TBVXValue* GetReferencedValue() override { return Row; }

  private:
    TBVXValue* Row;
};

// The test evaluator: column references of T and U read the current row
// values below; the hooks that the base leaves to the local evaluator may be
// replaced through the std::function members where a test needs them.
class TestEvaluator : public TBVXExprEvaluator {
  public:
    explicit TestEvaluator(bool AStandardNullBehavior) : TBVXExprEvaluator(AStandardNullBehavior) {
        for (const FixtureTable& t : FixtureCatalog()) {
            std::vector<std::unique_ptr<TBVXContainedValue>>& row = Rows[UpperCaseText(t.Name)];
            for (const FixtureColumn& c : t.Columns) {
                auto v = std::make_unique<TBVXContainedValue>();
                v->SetDataType(static_cast<uint32_t>(c.DataType));
                v->SetSubType(c.SubType);
                v->SetLength(c.Length);
                v->SetScale(static_cast<uint32_t>(c.Scale));
                v->SetCollation(static_cast<uint32_t>(c.Collation));
                row.push_back(std::move(v));
            }
        }
    }

    // The current row value of a column of T or U (NULL until set).
    TBVXContainedValue& Column(const std::string& Table, const std::string& Name) {
        int32_t position = 0;
        const FixtureColumn* c = FindFixtureColumn(FindFixtureTable(Table), Name, &position);
        if (!c) throw std::runtime_error("no fixture column " + Table + "." + Name);
        return *Rows[UpperCaseText(Table)][static_cast<size_t>(position)];
    }
    // Stores Text (converted to the column's kind), or NULL for nullptr.
    void SetColumn(const std::string& Table, const std::string& Name, const char* Text) {
        TBVXContainedValue& v = Column(Table, Name);
        if (Text)
            v.SetAsString(Text);
        else
            v.SetNull(true);
    }

    void PrepareTokenValue(TBVXExprToken* Token) override {
        // Every evaluation asks again; a prepared token is the common case.
        if (Token->Value) return;
        if (Token->Kind == TokenKind::tkColumnReference ||
            Token->Kind == TokenKind::tkRowColumnReference) {
            std::string table = Token->Reference ? Token->Reference->Name : DefaultTable;
            TBVXContainedValue& row = Column(table, Token->Name);
            auto v = std::make_unique<TestColumnValue>(&row);
            v->DataType = row.DataType;
            v->SubType = row.SubType;
            v->Scale = row.Scale;
            v->Collation = row.Collation;
            Token->Value = std::move(v);
            return;
        }
        TBVXExprEvaluator::PrepareTokenValue(Token);
    }

    std::map<std::string, std::vector<std::unique_ptr<TBVXContainedValue>>> Rows;
    // The table of unqualified columns (the compiled expression's).
    std::string DefaultTable = "T";
};

// One compiled expression and its evaluator.
class EvalFixture {
  public:
    explicit EvalFixture(bool StandardNullBehavior)
        : Expr(StandardNullBehavior), Evaluator(StandardNullBehavior) {}
    ~EvalFixture() {
        try {
            if (Expr.Tree) Evaluator.ReleaseTree(Expr.Tree);
        } catch (...) {
            // Nothing leaves a destructor.
        }
    }

    // Compiles Text; "ok" or "error <code>".
    std::string Compile(const std::string& Text) {
        if (Expr.Tree) Evaluator.ReleaseTree(Expr.Tree);
        Expr.SetText(Text);
        Evaluator.DefaultTable = Expr.DefaultTable;
        try {
            Expr.Compile();
        } catch (const EBVXException& e) {
            LastMessage = e.what();
            return "error " + std::to_string(e.ErrorCode);
        }
        Evaluator.PrepareTree(Expr.Tree);
        return "ok";
    }

    // Evaluates the compiled tree again: its value as text, "NULL" or
    // "error <code>".
    std::string Evaluate() {
        try {
            Evaluator.Evaluate(Expr.Tree);
            TBVXValue* v = Expr.Tree->Value.get();
            if (v->IsNull()) return "NULL";
            return v->GetAsString();
        } catch (const EBVXException& e) {
            LastMessage = e.what();
            return "error " + std::to_string(e.ErrorCode);
        }
    }

    // Compiles and evaluates Text.
    std::string Eval(const std::string& Text) {
        std::string outcome = Compile(Text);
        if (outcome != "ok") return outcome;
        return Evaluate();
    }

    // The result value of the last evaluation.
    TBVXValue& Result() { return *Expr.Tree->Value; }

    TestCompiledExpr Expr;
    TestEvaluator Evaluator;
    // The message of the last evaluation error.
    std::string LastMessage;
};

}  // namespace dbengine
