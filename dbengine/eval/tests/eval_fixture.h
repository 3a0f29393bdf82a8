// The evaluator's tests: run tables of expressions, each over its own row,
// through the shared evaluation fixture.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/dbengine_eval_fixture.h"

namespace dbengine {

// A row column setting: table, column, text (nullptr: NULL).
struct TEvalSetting {
    const char* Table;
    const char* Column;
    const char* Text;
};

// An expression, its expected outcome, and the row it is evaluated over.
struct TEvalCase {
    const char* Text;
    const char* Expected;
    std::vector<TEvalSetting> Row;
};

// Evaluates each case in a fresh fixture under the NULL mode Standard, with
// ExtraFlags added to the parse permissions. The row's columns are set first;
// unqualified columns bind to the table the row settings name.
inline void RunEvalCases(bool Standard, const std::vector<TEvalCase>& Cases,
                         ParsePermissions ExtraFlags = 0) {
    for (const TEvalCase& c : Cases) {
        SCOPED_TRACE(c.Text);
        EvalFixture f(Standard);
        f.Expr.Flags |= ExtraFlags;
        for (const TEvalSetting& s : c.Row) {
            f.Evaluator.SetColumn(s.Table, s.Column, s.Text);
            f.Expr.DefaultTable = s.Table;
        }
        EXPECT_EQ(f.Eval(c.Text), c.Expected);
    }
}

}  // namespace dbengine
