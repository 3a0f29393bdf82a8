// Name binding against a real catalog: tables, views, columns, functions,
// procedures, collations and trigger rows; objects the user holds no
// privilege on; routine parameter tokens; temporary objects first; derived
// tables as internal temporary views released with their tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/tests/real_catalog.h"
#include "dbengine/catalog/typelists.h"

namespace dbengine {
namespace catalogbinding_test {
namespace {

using testing::CatchEngineError;
using testing::CreateUser;
using testing::kBigInt;
using testing::kChar;
using testing::kInteger;
using testing::Names;

// Each test starts with tables T and U and the routines F and P in the default schema. The tests
// either compile text and compare one outcome string, "ok" or the error with its position, or call
// the catalog's look-ups directly. The objects are shared by pointer, so a test that renames,
// revokes or adds something changes what its own later steps see.
class Binding : public testing::RealCatalogFixture {
  protected:
    // The base set-up has to come first, since Schema() is used right after it to reach the lists
    // the routines are added to.
    void SetUp() override {
        RealCatalogFixture::SetUp();
        // The parameter is INTEGER and the result BIGINT on purpose: a call typed from its
        // argument instead of from the function would show up as the wrong type.
        F = AddRoutine<TBVXFunction>(*Schema().Functions, "F",
                                     "FUNCTION F (n INTEGER) RETURNS BIGINT BEGIN RETURN n; END",
                                     {{"n", kInteger}}, kBigInt);
        P = AddRoutine<TBVXProcedure>(*Schema().Procedures, "P",
                                      "PROCEDURE P (n INTEGER) BEGIN END", {{"n", kInteger}});
    }

    // The expression of select item Index of a compiled query.
    static const TBVXExprToken* SelectExpression(const TBVXCompiledExpr& Expr, int32_t Index) {
        // Walks from the tree to its select list, then to the item, then to the item's expression.
        // Index counts from 0, so 0 is the first item. Nothing is checked on the way, so the query
        // must have compiled first; callers assert "ok" before they ask.
        return ItemAt(ItemAt(ItemAt(Expr.Tree, kQuerySelectList), Index), kSelectExpression);
    }

    // A collation of the configuration named AName with the locale value ID.
    void AddCollation(const std::string& AName, int32_t AID) {
        // The unique_ptr keeps hold of the item until Add has returned and only then lets go, so
        // an Add that throws leaves nothing leaked. After the release the list is the holder.
        std::unique_ptr<TBVXConfigObject> made = Config.Collations->NewItem();
        made->Name = AName;
        made->ID = AID;
        Config.Collations->Add(made.get());
        made.release();
    }

    // Plain pointers to objects the schema's lists hold; the fixture reads and alters them but
    // does not delete them.
    TBVXFunction* F = nullptr;
    TBVXProcedure* P = nullptr;
};

TEST_F(Binding, QueriesCompileAgainstTheCatalogsObjects) {
    // Outcome is compared as a whole, so the code, the position, the wrapping message and the
    // cause in parentheses all have to match.
    struct Case {
        const char* Text;
        const char* Outcome;
    };
    // Columns count from 1 and point at the start of the name at fault: "SELECT " is 7 characters,
    // so zz is at 8. A qualified name is reported at its qualifier, which is why Elsewhere.T and
    // Information.T both give 15. With too many arguments it is the first surplus one: in F(a, b)
    // the b stands at 13.
    const Case kCases[] = {
        {"SELECT a, b FROM T", "ok"},
        {"SELECT T.a, U.x FROM T, U WHERE T.a = U.x", "ok"},
        {"SELECT F(a) FROM T", "ok"},
        {"SELECT * FROM T", "ok"},
        {"SELECT a FROM Default.T", "ok"},
        {"SELECT zz FROM T",
         "error 700 at 1:8: Brevantix Error #700 An error was found in the statement at line 1 "
         "and column 8 (Brevantix Error #401 The column zz does not exist in the table T)"},
        {"SELECT a FROM Missing",
         "error 700 at 1:15: Brevantix Error #700 An error was found in the statement at line 1 "
         "and column 15 (Brevantix Error #401 The table or view Missing does not exist in the "
         "schema Default)"},
        {"SELECT Nope(a) FROM T",
         "error 700 at 1:8: Brevantix Error #700 An error was found in the statement at line 1 "
         "and column 8 (Brevantix Error #401 The function Nope does not exist in the schema "
         "Default)"},
        {"SELECT a FROM Elsewhere.T",
         "error 700 at 1:15: Brevantix Error #700 An error was found in the statement at line 1 "
         "and column 15 (Brevantix Error #401 The database Elsewhere does not exist)"},
        {"SELECT a FROM Information.T",
         "error 700 at 1:15: Brevantix Error #700 An error was found in the statement at line 1 "
         "and column 15 (Brevantix Error #401 The table or view T does not exist in the schema "
         "Information)"},
        {"SELECT F(a, b) FROM T",
         "error 700 at 1:13: Brevantix Error #700 An error was found in the statement at line 1 "
         "and column 13 (Invalid expression \"b\" found, invalid number of parameters "
         "specified)"},
        {"SELECT b COLLATE Nope FROM T",
         "error 700 at 1:18: Brevantix Error #700 An error was found in the statement at line 1 "
         "and column 18 (Brevantix Error #401 The collation Nope does not exist)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Text);
        // A new statement for each text, so that nothing left by a failed compile can affect the
        // next case.
        TBVXCatalogStatement statement(nullptr);
        EXPECT_EQ(Compile(statement, c.Text), c.Outcome);
    }
}

TEST_F(Binding, ColumnsAndFunctionCallsTakeTheirTypesAndPositions) {
    TBVXCatalogStatement statement(nullptr);
    ASSERT_EQ(Compile(statement, "SELECT b, a, F(a) FROM T"), "ok");
    const TBVXExprToken* b = SelectExpression(statement, 0);
    // Index is the column's place in the table, not in the select list: b is selected first but is
    // T's second column, so it gets 2, and a, selected second, gets 1.
    EXPECT_EQ(b->Index, 2);
    EXPECT_EQ(b->DataType, kChar);
    EXPECT_EQ(b->Length, 10);
    EXPECT_EQ(SelectExpression(statement, 1)->Index, 1);
    const TBVXExprToken* call = SelectExpression(statement, 2);
    EXPECT_EQ(call->DataType, kBigInt);
    // For a function call the same field holds the function's position in the schema's function
    // list.
    EXPECT_EQ(call->Index, F->Position);
}

TEST_F(Binding, ACollationTakesItsLocaleValueAndItsSuffixes) {
    AddCollation("DEU", 1031);
    TBVXCatalogStatement statement(nullptr);
    ASSERT_EQ(Compile(statement, "SELECT b COLLATE DEU_CI FROM T"), "ok");
    // The suffix _CI is not part of the collation's name: DEU is what gets looked up, and the
    // suffix adds its flag to the locale value with a bitwise or.
    EXPECT_EQ(SelectExpression(statement, 0)->Collation, 1031 | BVX_COLLATION_CASE_INSENSITIVE);
    // Compiled again on the same statement without the suffix, the value is the bare 1031, so the
    // flag of the previous compile does not linger.
    ASSERT_EQ(Compile(statement, "SELECT b COLLATE DEU FROM T"), "ok");
    EXPECT_EQ(SelectExpression(statement, 0)->Collation, 1031);
}

// A procedure's body finds the procedures and functions it calls; a missing
// one is a positioned compile error.
TEST_F(Binding, RoutineBodiesBindTheirCalls) {
    // Q reaches F through an expression and P through CALL, the two ways a body can refer to
    // another routine here.
    auto* q = AddRoutine<TBVXProcedure>(*Schema().Procedures, "Q",
                                        "PROCEDURE Q () BEGIN DECLARE v BIGINT; SET v = F(1); "
                                        "CALL P(2); END",
                                        {});
    EXPECT_EQ(Outcome(*q->Routine), "ok");
    // Compiling the body also records what it calls, with procedures and functions in separate
    // lists, so each name must appear in its own list and not in the other.
    EXPECT_EQ(Names(*q->SelectedProcedures), (std::vector<std::string>{"P"}));
    EXPECT_EQ(Names(*q->SelectedFunctions), (std::vector<std::string>{"F"}));
    // Replacing the text makes the next Outcome judge the new body. Its positions count from the
    // start of the whole routine text: "PROCEDURE Q () BEGIN CALL " is 26 characters, so Missing
    // is at 27.
    q->Routine->SetText("PROCEDURE Q () BEGIN CALL Missing(2); END");
    EXPECT_EQ(Outcome(*q->Routine),
              "error 700 at 1:27: Brevantix Error #700 An error was found in the procedure at line "
              "1 and column 27 (Brevantix Error #401 The procedure Missing does not exist in the "
              "schema Default)");
}

// The rows of a trigger are the columns of the trigger's own table.
TEST_F(Binding, TriggerRowsBindToTheTablesColumns) {
    std::unique_ptr<TBVXConfigObject> made = T->Triggers->NewItem();
    auto* trigger = static_cast<TBVXTrigger*>(made.get());
    trigger->Name = "tr";
    trigger->ActionTime = ttAfter;
    // An update has both an old and a new row, so one body can refer to OldRow and NewRow.
    trigger->ActionType = ttUpdate;
    trigger->Body->SetText("TRIGGER tr BEGIN DECLARE v INTEGER; SET v = OldRow.a + NewRow.a; END");
    // The trigger joins T's list before its body is compiled, because the columns of its rows come
    // from the table it belongs to.
    T->Triggers->Add(trigger);
    made.release();
    EXPECT_EQ(Outcome(*trigger->Body), "ok");
    // The columns used are recorded per row: a is read once through each, so each list holds it
    // once.
    EXPECT_EQ(Names(*trigger->OldRowColumns), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Names(*trigger->NewRowColumns), (std::vector<std::string>{"a"}));
    // The error is placed at the row qualifier, not at the column: NewRow starts at 45, zz only at
    // 52.
    trigger->Body->SetText("TRIGGER tr BEGIN DECLARE v INTEGER; SET v = NewRow.zz; END");
    EXPECT_EQ(Outcome(*trigger->Body),
              "error 700 at 1:45: Brevantix Error #700 An error was found in the trigger at line 1 "
              "and column 45 (Brevantix Error #401 The column zz does not exist in the table T)");
}

// A trigger's rows see temporary tables only when the trigger's own table is
// temporary: a working copy of T does not hide T from T's triggers.
TEST_F(Binding, TriggerRowsOfATemporaryTableSeeTemporaryTables) {
    std::unique_ptr<TBVXPrivilegedConfigObject> made =
        Schema().TemporaryTables->NewItemFor(nullptr);
    auto* copy = static_cast<TBVXBaseTable*>(made.get());
    // The copy shares T's name but has the column w where T has a, so the column that binds tells
    // which of the two tables was searched.
    copy->Name = "T";
    copy->WorkingCopy = true;
    copy->AddRowIDColumn();
    std::unique_ptr<TBVXConfigObject> column = copy->Columns->NewItem();
    column->Name = "w";
    static_cast<TBVXColumn*>(column.get())->SetDataType(kInteger);
    copy->Columns->Add(column.release());
    Schema().TemporaryTables->Add(made.release());

    // Puts an insert trigger on the table, compiles a body that reads Row, and takes the trigger
    // off again, so that calls on the same table do not pile up triggers named tr.
    auto compileTrigger = [&](TBVXBaseTable& Table, const std::string& Row) {
        std::unique_ptr<TBVXConfigObject> madeTrigger = Table.Triggers->NewItem();
        auto* trigger = static_cast<TBVXTrigger*>(madeTrigger.get());
        trigger->Name = "tr";
        trigger->ActionTime = ttAfter;
        trigger->ActionType = ttInsert;
        trigger->Body->SetText("TRIGGER tr BEGIN DECLARE v INTEGER; SET v = " + Row + "; END");
        Table.Triggers->Add(madeTrigger.release());
        const std::string outcome = Outcome(*trigger->Body);
        // Extract removes the trigger from the list without freeing it. It has to come before the
        // delete, or the table would keep a pointer to a freed trigger.
        Table.Triggers->Extract(trigger);
        delete trigger;
        return outcome;
    };
    // With both tables present, T's trigger finds a and fails on w, while the copy's trigger finds
    // w.
    EXPECT_EQ(compileTrigger(*T, "NewRow.a"), "ok");
    EXPECT_EQ(compileTrigger(*T, "NewRow.w"),
              "error 700 at 1:45: Brevantix Error #700 An error was found in the trigger at line 1 "
              "and column 45 (Brevantix Error #401 The column w does not exist in the table T)");
    EXPECT_EQ(compileTrigger(*copy, "NewRow.w"), "ok");
}

// Without a privilege on an object the user is told it does not exist, at
// the position of its name.
TEST_F(Binding, AnObjectTheUserHoldsNoPrivilegeOnIsReportedAsMissing) {
    TBVXUser* ann = CreateUser(Config, "Ann");
    // Taking the privilege from the public role is enough to hide the object from Ann, who has
    // been granted nothing of her own here. U keeps its privileges and serves as the control case.
    T->Revoke(*Config.PublicRole, piSelect);
    F->Revoke(*Config.PublicRole, piExecute);
    struct Case {
        const char* Text;
        const char* Outcome;
    };
    // The call to F selects from U, which Ann may read, so the function is the one thing that can
    // be missing.
    const Case kCases[] = {
        {"SELECT x FROM U", "ok"},
        {"SELECT a FROM T",
         "error 700 at 1:15: Brevantix Error #700 An error was found in the statement at line 1 "
         "and column 15 (Brevantix Error #401 The table or view T does not exist in the schema "
         "Default)"},
        {"SELECT F(x) FROM U",
         "error 700 at 1:8: Brevantix Error #700 An error was found in the statement at line 1 "
         "and column 8 (Brevantix Error #401 The function F does not exist in the schema "
         "Default)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Text);
        TBVXCatalogStatement statement(nullptr);
        statement.User = ann;
        EXPECT_EQ(Compile(statement, c.Text), c.Outcome);
        // The same statement compiled with no user succeeds, since privileges are then not
        // checked. This shows that the object exists and that the error came from the user alone.
        statement.User = nullptr;
        EXPECT_EQ(Compile(statement, c.Text), "ok");
    }
    // Asked not to raise, the look-up answers nothing.
    EXPECT_EQ(Catalog.FindTableOrView(&Schema(), "T", false, false, ann), nullptr);
    // The two flags say whether temporary objects are searched and whether a miss raises an error.
    // U is still found for Ann, so the null answers come from the privilege and not from having a
    // user at all.
    EXPECT_EQ(Catalog.FindTableOrView(&Schema(), "U", false, false, ann), U);
    EXPECT_EQ(Catalog.FindBaseTable(&Schema(), "T", false, false, ann), nullptr);
}

TEST_F(Binding, ParameterTokensDescribeTheRoutinesParameters) {
    // The caller owns the token it gets back, hence the unique_ptr. The function is found as "f"
    // too, as case does not matter.
    std::unique_ptr<TBVXExprToken> token(Catalog.GetFunctionParamToken("f", 0));
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->Name, "n");
    EXPECT_EQ(token->Index, 0);
    EXPECT_EQ(token->DataType, kInteger);
    // Parameters count from 0, so with one parameter 0 is the only valid index. Past the end,
    // below zero and an unknown function all answer null instead of raising.
    EXPECT_EQ(Catalog.GetFunctionParamToken("F", 1), nullptr);
    EXPECT_EQ(Catalog.GetFunctionParamToken("F", -1), nullptr);
    EXPECT_EQ(Catalog.GetFunctionParamToken("Missing", 0), nullptr);
    token.reset(Catalog.GetProcedureParamToken("P", 0));
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token->DataType, kInteger);
    // Functions and procedures are looked up apart: F exists, but not as a procedure.
    EXPECT_EQ(Catalog.GetProcedureParamToken("F", 0), nullptr);
}

// Temporary tables and temporary views are found before the tables and
// views of the same schema, and only when asked for.
TEST_F(Binding, TemporaryObjectsComeFirstWhenIncluded) {
    std::unique_ptr<TBVXPrivilegedConfigObject> made =
        Schema().TemporaryTables->NewItemFor(nullptr);
    made->Name = "Work";
    // The address is kept before the list takes the object, so that the look-ups below can be
    // compared with it.
    TBVXConfigObject* work = made.get();
    Schema().TemporaryTables->Add(made.release());
    EXPECT_EQ(Catalog.FindTableOrView(&Schema(), "work", true, false, nullptr), work);
    EXPECT_EQ(Catalog.FindTableOrView(&Schema(), "work", false, false, nullptr), nullptr);
    EXPECT_EQ(Catalog.FindBaseTable(&Schema(), "Work", true, false, nullptr), work);
    // Not asked for temporary tables, the look-up treats Work as missing, and the raise flag turns
    // that into an error. The wording is "The table" here, against "The table or view" from
    // FindTableOrView.
    EXPECT_EQ(std::string(CatchEngineError([&] {
                              Catalog.FindBaseTable(&Schema(), "Work", false, true, nullptr);
                          }).what()),
              "Brevantix Error #401 The table Work does not exist in the schema Default");
    // Including temporary tables does not shut out the others: no temporary table is named T, so
    // the schema's own T is found.
    EXPECT_EQ(Catalog.FindBaseTable(&Schema(), "T", true, true, nullptr), T);
}

TEST_F(Binding, TheTableOfAColumnReference) {
    TBVXExprToken table;
    table.Kind = TokenKind::tkTableReference;
    table.Name = "U";
    TBVXExprToken column;
    column.Kind = TokenKind::tkColumnReference;
    column.Name = "x";
    // Linked to its table token.
    column.Reference = &table;
    // The link wins over the table name "T" passed along with it.
    EXPECT_EQ(Catalog.ResolveColumnTable(&column, nullptr, true, "T", "", nullptr), U);
    // Qualified: the qualifier, unless it names a trigger row.
    column.Reference = nullptr;
    column.QualifierName = "U";
    // A qualifier wins as well, even though T is offered both by name and by pointer.
    EXPECT_EQ(Catalog.ResolveColumnTable(&column, nullptr, true, "T", "", T), U);
    column.QualifierName = "NewRow";
    // NewRow names a row and not a table, so the named table T is taken, ahead of the table U
    // passed as a pointer.
    EXPECT_EQ(Catalog.ResolveColumnTable(&column, nullptr, true, "T", "Default", U), T);
    // Unqualified inside a table's own expression: that table.
    column.QualifierName.clear();
    // Without link or qualifier the order is the table passed by pointer first, here U, and the
    // table's name only when that pointer is null.
    EXPECT_EQ(Catalog.ResolveColumnTable(&column, nullptr, true, "T", "", U), U);
    EXPECT_EQ(Catalog.ResolveColumnTable(&column, nullptr, true, "T", "", nullptr), T);
    EXPECT_EQ(std::string(CatchEngineError([&] {
                              Catalog.ResolveColumnTable(&column, nullptr, true, "T", "Nowhere",
                                                         nullptr);
                          }).what()),
              "Brevantix Error #401 The schema Nowhere does not exist");

    // TableHasColumn finds the table by the token's name. A missing column and a missing table
    // both give false, without an error.
    EXPECT_TRUE(Catalog.TableHasColumn(&table, &column, nullptr));
    column.Name = "a";
    EXPECT_FALSE(Catalog.TableHasColumn(&table, &column, nullptr));
    table.Name = "Missing";
    EXPECT_FALSE(Catalog.TableHasColumn(&table, &column, nullptr));
}

// A column reference finds the column its table's list finds by that name:
// the first of the same word (case and trailing blanks aside, accented
// letters by the ANSI case map), or none with the list's own error. The
// names are set after the columns were listed, so that the list holds names
// the name rule would refuse (trailing blanks, two of one word).
TEST_F(Binding, AColumnReferenceFindsTheColumnItsListFindsByName) {
    TBVXBaseTable* w = AddTable("W", {{"c1", kInteger},
                                      {"c2", kInteger},
                                      {"c3", kInteger},
                                      {"c4", kInteger},
                                      {"c5", kInteger},
                                      {"c6", kInteger}});
    // "Ab " and "ab" are one word to the look-up, so a search for ab has to give the earlier one.
    const char* const names[] = {"Name", "NAME2", "Ab ", "ab", "\xE9t\xE9", "x"};
    // The six names go to items 1 to 6; item 0 is left as it is.
    for (int32_t i = 0; i < 6; ++i) w->Columns->GetItem(i + 1)->Name = names[i];
    const char* const lookups[] = {
        "Name",      "NAME",      "name ",      "name  ",  "Name2", "NAME2", "nam", "names",
        "ab",        "AB",        "Ab",         "ab  ",    "",      " ",     "X",   "x ",
        "\xC9T\xC9", "\xE9T\xE9", "\xE9t\xE9 ", "__RowID", "zz",    "Namf"};
    TBVXExprToken table;
    table.Kind = TokenKind::tkTableReference;
    table.Name = "W";
    for (const char* lookup : lookups) {
        SCOPED_TRACE(std::string("\"") + lookup + "\"");
        // The expected answer comes from the list itself and not from a fixed table, so the test
        // holds the two look-ups to the same result whatever the matching rule is. A miss gives
        // null here.
        auto* expected = static_cast<TBVXColumn*>(w->Columns->FindByName(lookup, false));
        TBVXExprToken column;
        column.Kind = TokenKind::tkColumnReference;
        column.Name = lookup;
        EXPECT_EQ(Catalog.TableHasColumn(&table, &column, nullptr), expected != nullptr);
        // TableHasColumn above worked from the table's name; BindToken below reaches the table
        // through this link.
        column.Reference = &table;
        if (expected) {
            Catalog.BindToken(&column, TokenKind::tkColumnReference, "", "", nullptr, nullptr);
            EXPECT_EQ(column.Index, expected->Position);
        } else {
            // The list is asked again, this time to raise, and the binding must give exactly that
            // text. No statement is being compiled, so no position is wrapped around it.
            const std::string error =
                CatchEngineError([&] { w->Columns->FindByName(lookup, true); }).what();
            EXPECT_EQ(std::string(CatchEngineError([&] {
                                      Catalog.BindToken(&column, TokenKind::tkColumnReference, "",
                                                        "", nullptr, nullptr);
                                  }).what()),
                      error);
        }
    }
}

TEST_F(Binding, AColumnHasATextIndexOnlyWhereItsTableHasOne) {
    // The text index covers b alone, so a tests a column beside an indexed one and U a table
    // without a text index.
    AddIndex(*T, "Words", itTextIndex, {"b"});
    TBVXExprToken column;
    column.Kind = TokenKind::tkColumnReference;
    column.Name = "b";
    EXPECT_TRUE(Catalog.ColumnHasTextIndex(&column, nullptr, "T", "", nullptr));
    column.Name = "a";
    EXPECT_FALSE(Catalog.ColumnHasTextIndex(&column, nullptr, "T", "", nullptr));
    column.Name = "x";
    EXPECT_FALSE(Catalog.ColumnHasTextIndex(&column, nullptr, "U", "", nullptr));
}

// While a validation runs the catalog answers a table look-up it answered
// before from its list of answers: each answer is the one the schema's lists
// give for that name, user and option, failures are looked up (and raised)
// again, and once the validation ends a renamed, dropped or altered table is
// seen by the next statement.
TEST_F(Binding, LookUpsRememberedDuringAValidationAnswerAsTheListsDo) {
    TBVXUser* ann = CreateUser(Config, "Ann");
    T->Revoke(*Config.PublicRole, piSelect);
    const std::string missingT =
        "Brevantix Error #401 The table or view T does not exist in the schema Default";
    Catalog.BeginLookupMemo();
    Catalog.BeginLookupMemo();  // nested: a view compiled inside a statement
    // The first round has the lists searched, the second can be answered from memory; both must
    // agree. T is asked for with and without Ann in the same round, so an answer kept for one user
    // must not serve the other.
    for (int32_t round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Catalog.FindTableOrView(&Schema(), "T", true, true, nullptr), T);
        EXPECT_EQ(Catalog.FindTableOrView(&Schema(), "t", false, true, nullptr), T);
        EXPECT_EQ(Catalog.FindTableOrView(&Schema(), "T", true, false, ann), nullptr);
        EXPECT_EQ(std::string(CatchEngineError([&] {
                                  Catalog.FindTableOrView(&Schema(), "T", true, true, ann);
                              }).what()),
                  missingT);
        EXPECT_EQ(Catalog.FindTableOrView(&Schema(), "U", true, true, ann), U);
        EXPECT_EQ(Catalog.FindTableOrView(&Schema(), "Missing", true, false, nullptr), nullptr);
    }
    // Ends only the nested level. Answers are kept until the outermost End, so a Begin without its
    // End would leave old answers standing.
    Catalog.EndLookupMemo();
    T->Name = "T2";  // still inside the outer validation: its answer stands
    EXPECT_EQ(Catalog.FindTableOrView(&Schema(), "T", true, true, nullptr), T);
    Catalog.EndLookupMemo();
    // With the last level closed the answers are dropped, and the look-up sees the new name: T is
    // gone and T2 is the same table.
    EXPECT_EQ(Catalog.FindTableOrView(&Schema(), "T", true, false, nullptr), nullptr);
    EXPECT_EQ(Catalog.FindTableOrView(&Schema(), "T2", true, true, nullptr), T);
    T->Name = "T";

    // Statements compiled one after another, the table changed between them.
    const std::string text = "SELECT * FROM T WHERE a = 1 AND T.b = 'x' AND a + 1 > 0";
    auto statement = std::make_unique<TBVXCatalogStatement>(nullptr);
    ASSERT_EQ(Compile(*statement, text), "ok");
    // The star expands to T's columns as they are at compile time: a and b now, and three items
    // once c is added below.
    EXPECT_EQ(ItemAt(statement->Tree, kQuerySelectList)->Count, 2);
    std::unique_ptr<TBVXConfigObject> column = T->Columns->NewItem();
    column->Name = "c";
    static_cast<TBVXColumn*>(column.get())->SetDataType(kInteger);
    T->Columns->Add(column.release());
    statement = std::make_unique<TBVXCatalogStatement>(nullptr);
    ASSERT_EQ(Compile(*statement, text), "ok");
    ASSERT_EQ(ItemAt(statement->Tree, kQuerySelectList)->Count, 3);
    // Item 2 is the third one, the new column, and it must carry the position that T's list gives
    // c.
    EXPECT_EQ(SelectExpression(*statement, 2)->Index, T->Columns->FindByName("c", true)->Position);
    T->Name = "Gone";
    statement = std::make_unique<TBVXCatalogStatement>(nullptr);
    EXPECT_EQ(Compile(*statement, text),
              "error 700 at 1:15: Brevantix Error #700 An error was found in the statement at line "
              "1 and column 15 (Brevantix Error #401 The table or view T does not exist in the "
              "schema Default)");
    T->Name = "T";
    statement = std::make_unique<TBVXCatalogStatement>(nullptr);
    ASSERT_EQ(Compile(*statement, text), "ok");
    // A derived table's temporary view, made during the validation, is
    // found by the query around it.
    statement = std::make_unique<TBVXCatalogStatement>(nullptr);
    // The view for d does not exist when the validation starts, so an answer kept from before it
    // was made must not hide it from the outer query.
    EXPECT_EQ(Compile(*statement,
                      "SELECT d.x, T.a FROM (SELECT x FROM U) d, T WHERE d.x = T.a AND "
                      "T.b = 'x'"),
              "ok");
}

}  // namespace
}  // namespace catalogbinding_test
}  // namespace dbengine
