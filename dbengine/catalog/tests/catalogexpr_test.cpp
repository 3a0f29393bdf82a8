// Catalog bases and catalog expressions: IDs and change reports through the
// catalog, binding through the catalog on behalf of a user, SELECT * and
// column list expansion, trigger row references, routine renames and the
// parse flags of stored bodies.
#include "dbengine/catalog/catalogexpr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"

namespace dbengine {
namespace catalogexpr_test {
namespace {

using testing::CatalogFixture;
using testing::CreateUser;
using testing::kChar;
using testing::kInteger;
using testing::TTestTable;

// ---- catalog bases ----

TEST(CatalogRoot, HandsOutIDsAndWrapsAtTheLargestInteger) {
    testing::TTestConfig config;
    testing::TTestCatalog catalog(&config);
    EXPECT_EQ(catalog.ID, 1);
    // A new catalog carries ID 1 itself, yet the first ID it hands out is 3, so numbering does not
    // simply go on from its own ID.
    EXPECT_EQ(catalog.NextID(), 3);
    EXPECT_TRUE(catalog.Modified);
    // 2147483647 is the largest 32-bit integer. The next ID must be 1, neither a negative number
    // nor 0, because 0 is what an object without an ID holds.
    catalog.LastID = 2147483647;
    EXPECT_EQ(catalog.NextID(), 1);
    EXPECT_EQ(catalog.GetTypeName(), "catalog");
    EXPECT_FALSE(catalog.HasName());
}

TEST(CatalogRoot, SetVersionMarksModifiedOnlyForANewValue) {
    testing::TTestConfig config;
    testing::TTestCatalog catalog(&config);
    // Zero is the version a new catalog already has, so this call leaves Modified clear. It has to
    // come first: once 20500 has set the flag, nothing here would clear it again.
    catalog.SetVersion(0);
    EXPECT_FALSE(catalog.Modified);
    catalog.SetVersion(20500);
    EXPECT_TRUE(catalog.Modified);
    EXPECT_EQ(catalog.GetVersion(), 20500);
}

TEST(CatalogRoot, LockRegions) {
    testing::TTestConfig config;
    testing::TTestCatalog catalog(&config);
    // Regions 3 and 4 start at the same byte. Region 3 runs from 8193 to 8193 + 4096 - 1 = 12288,
    // and region 5 is the single byte 8192 just in front of it, so regions 3 and 5 do not overlap.
    EXPECT_EQ(catalog.LockOffset(3), 8193);
    EXPECT_EQ(catalog.LockLength(3), 4096);
    EXPECT_EQ(catalog.LockOffset(4), 8193);
    EXPECT_EQ(catalog.LockOffset(5), 8192);
    EXPECT_EQ(catalog.LockLength(5), 1);
    EXPECT_EQ(catalog.LockOffset(1), 0);
    EXPECT_EQ(catalog.LockLength(2), 0);
}

class CatalogBases : public CatalogFixture {};

TEST_F(CatalogBases, ObjectsTakeTheirIDsFromTheirCatalog) {
    TTestTable* t = Catalog.AddTable("T");
    // Read after the table is made, so the comparison below covers the two AddColumn calls alone.
    // The table took 3 and its columns take 4 and 5, while the configuration's counter stands
    // still.
    const int32_t configLast = Config.LastID;
    TBVXColumn* a = t->AddColumn("a", kInteger);
    TBVXColumn* b = t->AddColumn("b", kInteger);
    EXPECT_EQ(t->ID, 3);
    EXPECT_EQ(a->ID, 4);
    EXPECT_EQ(b->ID, 5);
    EXPECT_EQ(Catalog.LastID, 5);
    EXPECT_EQ(Config.LastID, configLast);
    EXPECT_EQ(a->GetVersion(), 0);
    // The field is written directly and nothing is called on the column or the list. Both still
    // answer 20300 afterwards, so they look the version up in the catalog each time instead of
    // keeping a copy from their creation.
    Catalog.Version = 20300;
    EXPECT_EQ(a->GetVersion(), 20300);
    EXPECT_EQ(GetCatalogVersion(*t->Columns), 20300);
}

TEST_F(CatalogBases, ListsWithoutACatalogKeepTheirOwnVersion) {
    // With a null catalog there is no version to look up and no counter to draw from. The list
    // falls back on OwnVersion, while the column answers version 0, reports itself unmodified and
    // keeps ID 0 even after AssignID.
    TBVXColumns list(&Config, nullptr);
    list.OwnVersion = 10600;
    EXPECT_EQ(GetCatalogVersion(list), 10600);
    TBVXColumn detached(&Config, nullptr);
    EXPECT_EQ(detached.GetVersion(), 0);
    EXPECT_FALSE(detached.IsModified());
    detached.AssignID();
    EXPECT_EQ(detached.ID, 0);
}

// Which changes reach the catalog: only of placed objects that are neither
// System, Internal nor Temporary.
TEST_F(CatalogBases, ChangesMarkTheCatalogOnlyForPlacedPersistentObjects) {
    struct Case {
        const char* name;
        bool placed;
        bool system;
        bool internal;
        bool temporary;
        bool marks;
    };
    const Case kCases[] = {
        {"placed", true, false, false, false, true},
        {"detached", false, false, false, false, false},
        {"system", true, true, false, false, false},
        {"internal", true, false, true, false, false},
        {"temporary", true, false, false, true, false},
    };
    TTestTable* t = Catalog.AddTable("T");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh column for each case, so no flag carries over. It knows the catalog in every
        // case, even "detached"; what makes it placed is the Parent set on the next line.
        TBVXColumn column(&Config, &Catalog);
        column.Parent = c.placed ? t->Columns.get() : nullptr;
        column.System = c.system;
        column.Internal = c.internal;
        column.Temporary = c.temporary;
        // Cleared after the flags are set and right before SetNotNull, so that this one change
        // decides the outcome.
        Catalog.Modified = false;
        column.SetNotNull(true);
        EXPECT_EQ(Catalog.Modified, c.marks);
        EXPECT_EQ(column.IsModified(), c.marks);
    }
}

// The first half is the control: new text for a computed column of an ordinary table does mark the
// catalog. Without it, the clear flag at the end could just as well mean that expressions report
// nothing at all.
TEST_F(CatalogBases, AColumnOfATemporaryTableNeverMarksTheCatalog) {
    TTestTable* t = Catalog.AddTable("T");
    TBVXColumn* a = t->AddColumn("a", kInteger);
    TBVXColumn* c = t->AddColumn("c", kInteger);
    c->SetComputed(true);
    c->ComputeExpr->SetText("a + 1");
    Catalog.Modified = false;
    c->ComputeExpr->SetText("a + 2");
    EXPECT_TRUE(Catalog.Modified);

    TTestTable* temp = Catalog.AddTable("Temp");
    temp->SetTemporary(true);
    TBVXColumn* x = temp->AddColumn("x", kInteger);
    x->SetComputed(true);
    Catalog.Modified = false;
    // The test sets Temporary on the table and not on the column, so the report has to be stopped
    // by what the column belongs to.
    x->ComputeExpr->SetText("1 + 2");
    // Column a lives in the ordinary table T, but Changed(false) must leave the flag clear too.
    // The one expectation below covers both calls.
    a->Changed(false);
    EXPECT_FALSE(Catalog.Modified);
}

// ---- binding ----

class CatalogBinding : public CatalogFixture {
  protected:
    // The hidden "__RowID" comes first in T, so an expansion that failed to skip hidden columns
    // would show it at the head of the list. U has no hidden column and serves as the second
    // table.
    void SetUp() override {
        TTestTable* t = Catalog.AddTable("T");
        TBVXColumn* rowID = t->AddColumn("__RowID", kInteger);
        rowID->SetHidden(true);
        t->AddColumn("a", kInteger);
        t->AddColumn("b", kChar, 10);
        Catalog.AddTable("U")->AddColumn("x", kInteger);
    }

    // The catalog is set before the text, and Outcome then gives "ok" or the error with its
    // position and message. A second call on the same object replaces the text, which lets one
    // statement serve several steps of a test.
    std::string Compile(TBVXCatalogExpr& Expr, const std::string& Text) {
        Expr.SetCatalog(&Catalog);
        Expr.SetText(Text);
        return Outcome(Expr);
    }

    // Writes the compiled tree back as text. This makes visible what compiling added, such as
    // expanded columns, qualifiers and default names, none of which stand in the source text.
    std::string Built(TBVXCatalogExpr& Expr) {
        std::string text;
        Expr.BuildText(nullptr, false, false, false, text);
        return text;
    }
};

TEST_F(CatalogBinding, SelectStarLeavesOutHiddenColumnsAndQualifiesByAlias) {
    TBVXCatalogStatement statement(nullptr);
    // The alias replaces the table name as qualifier: "x"."a", not "T"."a". Each expanded item
    // also gets its own column name as its AS name.
    EXPECT_EQ(Compile(statement, "SELECT * FROM T x"), "ok");
    EXPECT_EQ(Built(statement),
              "SELECT ALL \"x\".\"a\" AS \"a\", \"x\".\"b\" AS \"b\" FROM \"T\" AS \"x\"");
    // U.* expands to U's columns alone although T comes first in FROM. The constant has no name of
    // its own and is given "Expression".
    EXPECT_EQ(Compile(statement, "SELECT U.*, 1 FROM T, U"), "ok");
    EXPECT_EQ(Built(statement),
              "SELECT ALL \"U\".\"x\" AS \"x\", 1 AS \"Expression\" FROM \"T\", \"U\"");
    EXPECT_EQ(Compile(statement, "SELECT * FROM T, U"), "ok");
    EXPECT_EQ(Built(statement),
              "SELECT ALL \"T\".\"a\" AS \"a\", \"T\".\"b\" AS \"b\", \"U\".\"x\" AS "
              "\"x\" FROM \"T\", \"U\"");
}

TEST_F(CatalogBinding, InsertWithoutColumnsTakesTheVisibleColumns) {
    TBVXCatalogStatement statement(nullptr);
    // Two values fit because the filled-in list is a and b; counting "__RowID" would ask for
    // three.
    EXPECT_EQ(Compile(statement, "INSERT INTO T VALUES (1, 'x')"), "ok");
    EXPECT_EQ(Built(statement), " INSERT INTO \"T\" (\"a\", \"b\") VALUES (1, 'x')");
}

TEST_F(CatalogBinding, MissingNamesArePositionedCompileErrorsWithTheNotFoundMessage) {
    struct Case {
        const char* text;
        const char* outcome;
    };
    // Lines and columns count from 1. In "SELECT a FROM Missing" the M is the 15th character. For
    // "T.zz" the position is 8, the start of the qualified name and not of zz. After a line break
    // the column starts again, so Missing in the third case is at 2:6.
    const Case kCases[] = {
        {"SELECT a FROM Missing",
         "error 700 at 1:15: Brevantix Error #700 An error was found in the statement at line 1 "
         "and column 15 (Brevantix Error #401 The table Missing does not exist in the schema "
         "Default)"},
        {"SELECT T.zz FROM T",
         "error 700 at 1:8: Brevantix Error #700 An error was found in the statement at line 1 "
         "and column 8 (Brevantix Error #401 The column zz does not exist in the table T)"},
        {"SELECT *\nFROM Missing",
         "error 700 at 2:6: Brevantix Error #700 An error was found in the statement at line 2 "
         "and column 6 (Brevantix Error #401 The table Missing does not exist in the schema "
         "Default)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXCatalogStatement statement(nullptr);
        EXPECT_EQ(Compile(statement, c.text), c.outcome);
        // A failed compile must not leave a half-bound tree behind.
        EXPECT_EQ(statement.Tree, nullptr);
    }
}

TEST_F(CatalogBinding, ATableTheUserHoldsNoPrivilegeOnIsNotFound) {
    TBVXUser* ann = CreateUser(Config, "Ann");
    // Ann is given no grant of her own, so she reaches T through Public. Once Select is revoked
    // there, she gets the same message as for a table that does not exist.
    Catalog.Table("T")->Revoke(*Config.PublicRole, piSelect);
    TBVXCatalogStatement statement(nullptr);
    // The user has to be set before compiling, since names are looked up on that user's behalf
    // while the statement is bound.
    statement.User = ann;
    EXPECT_EQ(Compile(statement, "SELECT a FROM T"),
              "error 700 at 1:15: Brevantix Error #700 An error was found in the statement at "
              "line 1 and column 15 (Brevantix Error #401 The table T does not exist in the "
              "schema Default)");
    // Without a user the lookup does not ask for privileges: the same text compiles although the
    // revoke still stands.
    statement.User = nullptr;
    EXPECT_EQ(Compile(statement, "SELECT a FROM T"), "ok");
}

// A statement that records what the validator's release pass gives back.
class RecordingStatement : public TBVXCatalogStatement {
  public:
    RecordingStatement() : TBVXCatalogStatement(nullptr) {}
    std::vector<std::string> Left;
    // Stands in for the base method without calling it. The name is copied because the tree is
    // gone after a failed compile.
    void LeaveObjectDatabase(TBVXExprToken* Token) override { Left.push_back(Token->Name); }
};

TEST_F(CatalogBinding, AFailedValidationReleasesItsBindings) {
    RecordingStatement statement;
    EXPECT_EQ(Compile(statement, "SELECT T.a, U.nothing FROM T, U"),
              "error 700 at 1:13: Brevantix Error #700 An error was found in the statement at "
              "line 1 and column 13 (Brevantix Error #401 The column nothing does not exist in "
              "the table U)");
    // Both tables were bound before U.nothing failed at column 13, so both must be given back,
    // once each and in FROM order. A missing or doubled release would change this list.
    EXPECT_EQ(statement.Left, (std::vector<std::string>{"T", "U"}));
}

TEST_F(CatalogBinding, AnExpressionWithoutToolsCompilesToNothing) {
    // "1 +" is incomplete and would not parse. With no parser in the configuration the text is not
    // looked at, so the outcome is "ok" and the tree stays null.
    Config.Parser = nullptr;
    TBVXCatalogExpr expr(nullptr);
    EXPECT_EQ(Compile(expr, "1 +"), "ok");
    EXPECT_EQ(expr.Tree, nullptr);
}

TEST_F(CatalogBinding, APlainExpressionParsesWithQualifiersAndWithoutQueries) {
    TBVXCatalogExpr expr(nullptr);
    EXPECT_EQ(Compile(expr, "1 + 2"), "ok");
    EXPECT_EQ(Built(expr), "1 + 2");
    // The error points at column 2, the SELECT behind the parenthesis, and speaks of "the
    // expression" where a statement's error says "the statement".
    EXPECT_EQ(Compile(expr, "(SELECT 1 FROM T)"),
              "error 700 at 1:2: Brevantix Error #700 An error was found in the expression at "
              "line 1 and column 2 (Invalid expression SELECT found, query expression not "
              "allowed)");
}

// ---- trigger statements ----

// The OldRow and NewRow references of a CREATE TRIGGER statement's WHEN
// condition, after BindRowReference: kind and linked row.
TEST_F(CatalogBinding, RowReferencesOfTriggerStatementsLinkByEvent) {
    struct Case {
        const char* event;
        const char* oldRow;  // "old", "new" or "none"
        const char* newRow;
    };
    const Case kCases[] = {
        {"AFTER DELETE", "old", "none"},  {"BEFORE DELETE", "old", "none"},
        {"ERROR DELETE", "old", "none"},  {"AFTER INSERT", "none", "new"},
        {"BEFORE INSERT", "none", "new"}, {"AFTER UPDATE", "old", "new"},
        {"AFTER ALL", "old", "new"},      {"AFTER LOAD UPDATE", "old", "new"},
        {"ERROR UPDATE", "old", "new"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.event);
        TBVXCatalogStatement statement(nullptr);
        statement.SetCatalog(&Catalog);
        statement.SetText(std::string("CREATE TRIGGER tr ") + c.event +
                          " ON T WHEN OldRow.a > NewRow.a BEGIN END");
        // The parser is driven directly instead of through Compile, so each row reference can be
        // bound by hand and looked at one by one. The tree belongs to parsed and not to the
        // statement.
        Parser.BeginParse(&statement, statement.Text);
        TBVXExprTokenPtr parsed(Parser.ParseStatement(BVX_CATALOG_STATEMENT_FLAGS));
        TBVXExprToken* tree = parsed.get();
        TBVXExprToken* when = nullptr;
        // Finds the WHEN condition by its shape, a clause with one item that is a binary operator,
        // so the test does not depend on the clause's position. Empty places in the item list are
        // null and have to be skipped.
        for (int32_t i = 0; i < tree->Count; ++i)
            if (tree->Items[i] && tree->Items[i]->Kind == TokenKind::tkClause &&
                tree->Items[i]->Count == 1 &&
                tree->Items[i]->Items[0]->Kind == TokenKind::tkBinaryOperator)
                when = tree->Items[i]->Items[0];
        ASSERT_NE(when, nullptr);
        // Binding turns the token into a row column reference for every event, even when the event
        // has no such row. What tells the cases apart is Reference: it stays null for NewRow in a
        // DELETE trigger, for example.
        auto linked = [&](TBVXExprToken* Token) -> std::string {
            statement.BindRowReference(Token);
            EXPECT_EQ(Token->Kind, TokenKind::tkRowColumnReference);
            if (!Token->Reference) return "none";
            return Token->Reference->SubCode == TriggerOldRow ? "old" : "new";
        };
        EXPECT_EQ(linked(when->Left), c.oldRow);
        EXPECT_EQ(linked(when->Right), c.newRow);
        std::string table;
        // The default table is the one named after ON, whatever the event.
        statement.GetDefaultTableName(when->Left, table);
        EXPECT_EQ(table, "T");
    }
}

TEST_F(CatalogBinding, OtherStatementsLeaveRowReferencesAlone) {
    TBVXCatalogStatement statement(nullptr);
    EXPECT_EQ(Compile(statement, "SELECT a FROM T"), "ok");
    // Made by hand with the same qualifier a trigger would use. Since the statement is a SELECT,
    // OldRow is an ordinary qualifier here and the token must come back unchanged.
    TBVXExprToken token;
    token.Kind = TokenKind::tkColumnReference;
    token.QualifierName = "OldRow";
    statement.BindRowReference(&token);
    EXPECT_EQ(token.Kind, TokenKind::tkColumnReference);
    EXPECT_EQ(token.Reference, nullptr);
}

// ---- routines ----

TEST_F(CatalogBinding, RenamingARoutineKeepsAQuotedNameQuoted) {
    struct Case {
        const char* text;
        const char* renamed;
    };
    // The old name decides about quotes: P1 had none, so New Name gets none, though it holds a
    // space. A space is put behind the new name, so "P1(a" becomes "New Name (a" and the two
    // spaces after F become three.
    const Case kCases[] = {
        {"PROCEDURE \"My Proc\"(a INTEGER) BEGIN END",
         "PROCEDURE \"New Name\" (a INTEGER) BEGIN END"},
        {"PROCEDURE P1(a INTEGER) BEGIN END", "PROCEDURE New Name (a INTEGER) BEGIN END"},
        {"FUNCTION F  RETURNS INTEGER BEGIN RETURN 1; END",
         "FUNCTION New Name   RETURNS INTEGER BEGIN RETURN 1; END"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXCatalogRoutine routine(nullptr);
        // No catalog is set and nothing is compiled, so Rename has to work on the text alone.
        routine.SetText(c.text);
        routine.Rename("New Name");
        EXPECT_EQ(routine.Text, c.renamed);
    }
}

TEST_F(CatalogBinding, RenamingDropsTheCompiledBody) {
    TBVXCatalogRoutine routine(nullptr);
    EXPECT_EQ(Compile(routine, "PROCEDURE P1(a INTEGER) BEGIN END"), "ok");
    ASSERT_NE(routine.Tree, nullptr);
    routine.Rename("P2");
    EXPECT_EQ(routine.Tree, nullptr);
    // Outcome compiles anew from the changed text, so the name P2 in the tree shows that text and
    // tree agree again.
    EXPECT_EQ(Outcome(routine), "ok");
    EXPECT_EQ(routine.Tree->Name, "P2");
}

TEST_F(CatalogBinding, JobBodiesParseWithTheFlagsOfTheJobsVersion) {
    struct Case {
        int64_t configVersion;
        ParsePermissions flags;
    };
    // The border is 20400: 20399 still gets the older flags. The two values differ in the highest
    // bit alone, 0x80000000, and version 0 counts as old.
    const Case kCases[] = {
        {0, 0x81000C90},     {20300, 0x81000C90}, {20399, 0x81000C90},
        {20400, 0x01000C90}, {20500, 0x01000C90},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.configVersion);
        TBVXJob job(&Config);
        job.ConfigVersion = c.configVersion;
        EXPECT_EQ(job.Definition->ParseFlags(), c.flags);
    }
    // A routine without a job has no version to go by and takes the newer flags.
    TBVXJobRoutine detached(nullptr);
    EXPECT_EQ(detached.ParseFlags(), 0x01000C90u);
}

TEST_F(CatalogBinding, AJobBodyCompilesWithTheConfigurationsParser) {
    // A change of the job stamps it with the configuration's version.
    Config.Version = 20500;
    TBVXJob job(&Config);
    job.Definition->SetText("JOB Nightly BEGIN DECLARE x INTEGER; SET x = 1; END");
    EXPECT_EQ(Outcome(*job.Definition), "ok");
    ASSERT_NE(job.Definition->Tree, nullptr);
    // Same body without the DECLARE, so x is unknown at column 23. The tree of the first, valid
    // body must not survive this failure.
    job.Definition->SetText("JOB Nightly BEGIN SET x = 1; END");
    EXPECT_EQ(Outcome(*job.Definition),
              "error 700 at 1:23: Brevantix Error #700 An error was found in the job at line 1 "
              "and column 23 (Expected array variable name, array variable element name, or "
              "variable name expression but instead found \"x\")");
    EXPECT_EQ(job.Definition->Tree, nullptr);
    // A change under an older configuration stamps the job with that version,
    // and its body parses with the older flags.
    Config.Version = 20300;
    job.Definition->SetText("JOB Nightly BEGIN DECLARE x INTEGER; SET x = 2; END");
    EXPECT_EQ(job.ConfigVersion, 20300);
    EXPECT_EQ(job.Definition->ParseFlags(), 0x81000C90u);
    EXPECT_EQ(Outcome(*job.Definition), "ok");
}

}  // namespace
}  // namespace catalogexpr_test
}  // namespace dbengine
