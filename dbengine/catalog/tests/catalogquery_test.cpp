// Query analysis of the catalog: the clauses a compiled SELECT holds, the
// sensitive-query test and its index, aggregates answered from the table,
// the base table behind a FROM item, result tables with their hidden
// indexes, and the columns of a live view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/catalog/tests/real_catalog.h"
#include "dbengine/catalog/typelists.h"
#include "dbengine/catalog/views.h"

namespace dbengine {
namespace catalogquery_test {
namespace {

using testing::CatalogFixture;
using testing::kChar;
using testing::kInteger;
using testing::TTestCatalog;
using testing::TTestTable;

// The catalog every case compiles against:
//   T (a Integer, b VarChar(10), c VarChar(20)): primary key "PK" (a, b),
//     "ByB" (b), text index "Words" (c), "ADesc" (a descending);
//   N (a Integer, b Integer): no index at all;
//   K (a Integer, b Integer, c Integer): primary key "KB" (b);
//   U (x Integer, y Integer): primary key "UX" (x), unique "UY" (y);
//   W (v VarChar(1024)).
// Every table starts with the hidden "__RowID".
class QueryAnalysis : public CatalogFixture {
  protected:
    // The order of the AddIndex calls matters: the tests expect index positions in T, namely "PK"
    // 0, "ByB" 1, "Words" 2 and "ADesc" 3, and fetch "ByB" with GetItem(1). A new index for T
    // belongs at the end. A '-' before a column name makes that key column descending.
    void SetUp() override {
        TTestTable* t = AddTable("T");
        t->AddColumn("a", kInteger);
        t->AddColumn("b", kChar, 10);
        t->AddColumn("c", kChar, 20);
        t->AddIndex("PK", itPrimaryKey, {"a", "b"});
        t->AddConstraint("PK", ctPrimaryKey, {"a", "b"});
        t->AddIndex("ByB", itIndex, {"b"});
        t->AddIndex("Words", itTextIndex, {"c"});
        t->AddIndex("ADesc", itIndex, {"-a"});
        TTestTable* n = AddTable("N");
        n->AddColumn("a", kInteger);
        n->AddColumn("b", kInteger);
        TTestTable* k = AddTable("K");
        k->AddColumn("a", kInteger);
        k->AddColumn("b", kInteger);
        k->AddColumn("c", kInteger);
        // K gets the index without a matching constraint, unlike T and U. That is enough for the
        // default order: "SELECT a, b FROM K" is ordered by b.
        k->AddIndex("KB", itPrimaryKey, {"b"});
        TTestTable* u = AddTable("U");
        u->AddColumn("x", kInteger);
        u->AddColumn("y", kInteger);
        u->AddIndex("UX", itPrimaryKey, {"x"});
        u->AddConstraint("UX", ctPrimaryKey, {"x"});
        u->AddIndex("UY", itUnique, {"y"});
        u->AddConstraint("UY", ctUnique, {"y"});
        // Wide enough that a key over v needs larger index pages than usual; see the tests of
        // DISTINCT over long text.
        AddTable("W")->AddColumn("v", kChar, 1024);
    }

    // Adds the hidden row identifier before the caller adds any column, so it stands first in
    // every table, as in the expected descriptions of result tables.
    TTestTable* AddTable(const std::string& AName) {
        TTestTable* table = Catalog.AddTable(AName);
        table->AddColumn("__RowID", kInteger)->SetHidden(true);
        return table;
    }

    // The compiled query of Text; a failed compile fails the test.
    TBVXExprToken* Compile(const std::string& Text) {
        // The returned tree belongs to the statement, so the statement is kept until the test
        // ends. Holding it through a unique_ptr keeps its address fixed when the vector grows, and
        // a test may therefore compare several compiled queries. After a failed compile the test
        // goes on with whatever tree the statement has, which may be null.
        Statements.push_back(std::make_unique<TBVXCatalogStatement>(nullptr));
        TBVXCatalogStatement& statement = *Statements.back();
        statement.SetCatalog(&Catalog);
        statement.SetText(Text);
        EXPECT_EQ(Outcome(statement), "ok") << Text;
        return statement.Tree;
    }

    // A member of the derived fixture, so it is destroyed before the catalog in the base fixture
    // that the statements point to.
    std::vector<std::unique_ptr<TBVXCatalogStatement>> Statements;
};

// "true 2", or "false -1": the answer and the index position.
std::string Sensitivity(TBVXCatalog& Catalog, const TBVXExprToken* Query) {
    // 99 is no answer that any case expects. If CanQueryBeSensitive returned without setting the
    // position, the text would end in 99 and the comparison would fail.
    int32_t position = 99;
    const bool sensitive = Catalog.CanQueryBeSensitive(Query, position);
    return std::string(sensitive ? "true " : "false ") + std::to_string(position);
}

// The first query below Node (Node itself excluded), walking the items.
const TBVXExprToken* FirstSubQuery(const TBVXExprToken* Node) {
    // Depth first, and items before operands. A query found among the items is returned at once
    // without looking inside it, so of nested queries the outer one wins. A null Node gives null.
    for (int32_t i = 0; Node && i < Node->Count; ++i) {
        const TBVXExprToken* item = Node->Items[static_cast<size_t>(i)];
        if (!item) continue;
        if (item->Kind == TokenKind::tkQuery) return item;
        if (const TBVXExprToken* found = FirstSubQuery(item)) return found;
    }
    // Conditions keep their operands in Left and Right and not in the item list, so a WHERE clause
    // is reached through here. The recursion tests the items of the operand, not the operand
    // itself.
    if (Node && Node->Left)
        if (const TBVXExprToken* found = FirstSubQuery(Node->Left)) return found;
    if (Node && Node->Right)
        if (const TBVXExprToken* found = FirstSubQuery(Node->Right)) return found;
    return nullptr;
}

// ---- the clauses of a query ----

TEST_F(QueryAnalysis, ClausesOfAQuery) {
    struct Case {
        const char* text;
        const char* clauses;  // group, order, next, distinct, operand, range
    };
    // Each letter has a fixed place, '-' meaning that the clause is absent. A set operation
    // without ALL shows on the left query as both N and D, since comparing rows makes it need
    // distinct ones even though its own text has no DISTINCT. With ALL, N stands alone.
    const Case kCases[] = {
        {"SELECT a FROM T", "------"},
        {"SELECT a FROM T GROUP BY a", "G-----"},
        {"SELECT a FROM T ORDER BY b", "-O----"},
        {"SELECT DISTINCT a FROM T", "---D--"},
        {"SELECT a FROM T UNION SELECT x FROM U", "--ND--"},
        {"SELECT a FROM T UNION ALL SELECT x FROM U", "--N---"},
        {"SELECT a FROM T EXCEPT SELECT x FROM U", "--ND--"},
        {"SELECT a FROM T EXCEPT ALL SELECT x FROM U", "--N---"},
        {"SELECT a FROM T INTERSECT SELECT x FROM U", "--ND--"},
        {"SELECT a FROM T INTERSECT ALL SELECT x FROM U", "--N---"},
        {"SELECT a FROM T RANGE 1 TO 10", "-----R"},
        {"SELECT a FROM T ORDER BY a RANGE 5", "-O---R"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const TBVXExprToken* query = Compile(c.text);
        std::string clauses;
        clauses += Catalog.QueryHasGroupBy(query) ? 'G' : '-';
        clauses += Catalog.QueryHasOrderBy(query) ? 'O' : '-';
        clauses += Catalog.QueryHasNextSetOperation(query) ? 'N' : '-';
        clauses += Catalog.QueryNeedsDistinct(query) ? 'D' : '-';
        // Stays '-' in every case here, because the compiled query is the left, outer one. The
        // right operand has its own test below.
        clauses += Catalog.QueryIsSetOperand(query) ? 'S' : '-';
        clauses += Catalog.QueryHasRange(query) ? 'R' : '-';
        EXPECT_EQ(clauses, c.clauses);
        EXPECT_FALSE(Catalog.QueryHasInto(query));
    }
}

TEST_F(QueryAnalysis, TheRightOperandOfASetOperationKnowsItsOperator) {
    struct Case {
        const char* text;
        bool distinct;
    };
    const Case kCases[] = {
        {"SELECT a FROM T UNION SELECT x FROM U", true},
        {"SELECT a FROM T UNION ALL SELECT x FROM U", false},
        {"SELECT a FROM T EXCEPT SELECT x FROM U", true},
        {"SELECT a FROM T INTERSECT ALL SELECT x FROM U", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // The right operand's own text, "SELECT x FROM U", is the same after UNION and after UNION
        // ALL. Whether it needs distinct rows must therefore come from the operator that joins it
        // to the left query.
        const TBVXExprToken* right = ItemAt(Compile(c.text), kQueryRightOperand);
        ASSERT_NE(right, nullptr);
        EXPECT_TRUE(Catalog.QueryIsSetOperand(right));
        EXPECT_EQ(Catalog.QueryNeedsDistinct(right), c.distinct);
        EXPECT_FALSE(Catalog.QueryHasNextSetOperation(right));
    }
}

TEST_F(QueryAnalysis, IntoIsTheFifthItem) {
    TBVXExprToken* query = const_cast<TBVXExprToken*>(Compile("SELECT a FROM T"));
    EXPECT_FALSE(Catalog.QueryHasInto(query));
    auto* into = new TBVXExprToken();
    into->Kind = TokenKind::tkClause;
    // The clause is put into the compiled tree by hand and is empty. That it is there at all is
    // enough for QueryHasInto.
    query->SetItem(kQueryInto, into);
    EXPECT_TRUE(Catalog.QueryHasInto(query));
}

// ---- aggregates ----

TEST_F(QueryAnalysis, AggregateOnlyListsAndAggregatesAnsweredFromTheTable) {
    struct Case {
        const char* text;
        bool aggregateOnly;
        bool direct;
    };
    // A direct answer needs one aggregate as the whole list, over one table: COUNT(*), or MIN or
    // MAX of a plain column that leads an ordinary index. "SELECT COUNT(*), 1" is still
    // aggregate-only, since a constant needs no row, but "SELECT 1" is not, as it holds no
    // aggregate. With GROUP BY the list no longer counts as aggregate-only.
    const Case kCases[] = {
        {"SELECT COUNT(*) FROM T", true, true},
        {"SELECT MAX(a) FROM T", true, true},     // leads "PK"
        {"SELECT MIN(b) FROM T", true, true},     // leads "ByB"
        {"SELECT MAX(c) FROM T", true, false},    // only the text index holds c
        {"SELECT MIN(a) FROM N", true, false},    // no index
        {"SELECT COUNT(a) FROM T", true, false},  // not COUNT(*)
        {"SELECT SUM(a) FROM T", true, false},
        {"SELECT COUNT(*), MAX(a) FROM T", true, false},
        {"SELECT COUNT(*) FROM T, U", true, false},
        {"SELECT COUNT(*) FROM T JOIN U ON a = x", true, false},
        {"SELECT COUNT(*) + 1 FROM T", true, false},
        {"SELECT MAX(a + 1) FROM T", true, false},
        {"SELECT COUNT(*), 1 FROM T", true, false},
        {"SELECT b, COUNT(*) FROM T GROUP BY b", false, false},
        {"SELECT a FROM T", false, false},
        {"SELECT 1 FROM T", false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const TBVXExprToken* query = Compile(c.text);
        EXPECT_EQ(Catalog.QueryIsAggregateOnly(query), c.aggregateOnly);
        EXPECT_EQ(Catalog.CanAnswerAggregateDirectly(query), c.direct);
    }
}

// ---- the sensitive-query test ----

TEST_F(QueryAnalysis, SensitiveQueriesAndTheirIndex) {
    struct Case {
        const char* text;
        const char* outcome;
    };
    // The number is the position of the index that gives the order, and -1 goes with every
    // "false". ORDER BY a fits "PK" (0) because a leads it; a DESC fits "ADesc" (3). ORDER BY b
    // DESC fits nothing, since "ByB" is ascending and is not read backwards. DISTINCT and ORDER BY
    // are judged apart: "SELECT DISTINCT a, b ... ORDER BY b" is distinct by the primary key's
    // columns and ordered by "ByB", hence 1.
    const Case kCases[] = {
        // Without ORDER BY: the primary key, or 0 without one.
        {"SELECT a, b FROM T", "true 0"},
        {"SELECT a FROM T WHERE a > 1", "true 0"},
        {"SELECT a, b FROM N", "true 0"},
        {"SELECT y FROM U", "true 0"},
        // DISTINCT over the primary key's columns in key order.
        {"SELECT DISTINCT a, b FROM T", "true 0"},
        {"SELECT DISTINCT b, a FROM T", "false -1"},
        {"SELECT DISTINCT a FROM T", "false -1"},
        {"SELECT DISTINCT b, c FROM T", "false -1"},
        {"SELECT DISTINCT a, b FROM N", "false -1"},
        {"SELECT DISTINCT x FROM U", "true 0"},
        {"SELECT DISTINCT y FROM U", "false -1"},  // a unique key is not enough
        {"SELECT DISTINCT a, b FROM T ORDER BY b", "true 1"},
        {"SELECT DISTINCT a, b FROM T ORDER BY c", "false -1"},
        // ORDER BY through the first ordinary index that matches.
        {"SELECT a FROM T ORDER BY b", "true 1"},
        {"SELECT a FROM T ORDER BY b ASC", "true 1"},
        {"SELECT a FROM T ORDER BY a", "true 0"},
        {"SELECT a FROM T ORDER BY a, b", "true 0"},
        {"SELECT a, b FROM T ORDER BY a DESC", "true 3"},
        {"SELECT a FROM T ORDER BY b DESC", "false -1"},
        {"SELECT a FROM T ORDER BY b, a", "false -1"},
        {"SELECT a FROM T ORDER BY a, b, c", "false -1"},
        {"SELECT a FROM T ORDER BY c", "false -1"},  // only the text index
        {"SELECT a FROM N ORDER BY a", "false -1"},
        {"SELECT a + 1 AS s FROM T ORDER BY s", "false -1"},
        {"SELECT a FROM T ORDER BY a + 1", "false -1"},
        // What a live cursor cannot do.
        {"SELECT COUNT(*) FROM T", "false -1"},
        {"SELECT a, MAX(b) FROM T GROUP BY a", "false -1"},
        {"SELECT a FROM T GROUP BY a", "false -1"},
        {"SELECT a FROM T UNION SELECT x FROM U", "false -1"},
        {"SELECT a FROM T UNION ALL SELECT x FROM U", "false -1"},
        {"SELECT a FROM T, U", "false -1"},
        {"SELECT a FROM T JOIN U ON a = x", "false -1"},
        {"SELECT a FROM T WHERE a > 1 AND EXISTS (SELECT x FROM U WHERE x = T.a)", "false -1"},
        {"SELECT a FROM T WHERE EXISTS (SELECT x FROM U) AND EXISTS (SELECT x FROM U WHERE x = "
         "T.a)",
         "false -1"},
        // A sub-query that does not refer to the outer row is no obstacle.
        {"SELECT a FROM T WHERE a > 1 AND EXISTS (SELECT x FROM U WHERE x = 2)", "true 0"},
        {"SELECT a FROM T WHERE a IN (SELECT x FROM U)", "true 0"},
        // Constants and expressions over the row are computed as it is read.
        {"SELECT a + 1, 'x' FROM T", "true 0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Sensitivity(Catalog, Compile(c.text)), c.outcome);
    }
}

TEST_F(QueryAnalysis, SubQueriesOfInReadTheirFirstColumnFromTheTable) {
    struct Case {
        const char* text;
        const char* outcome;
    };
    // The test is put to the sub-query itself and not to the query around it. For IN, the first
    // select item must be a plain column of the sub-query's table: x passes and x + 1 does not.
    // NOT IN follows the same rule.
    const Case kCases[] = {
        {"SELECT a FROM T WHERE a IN (SELECT x FROM U)", "true 0"},
        {"SELECT a FROM T WHERE a NOT IN (SELECT x FROM U)", "true 0"},
        {"SELECT a FROM T WHERE a IN (SELECT x + 1 FROM U)", "false -1"},
        {"SELECT a FROM T WHERE a NOT IN (SELECT x + 1 FROM U)", "false -1"},
        // Only IN asks for it: EXISTS reads any list.
        {"SELECT a FROM T WHERE EXISTS (SELECT x + 1 FROM U)", "true 0"},
        // A sub-query's column of the outer table.
        {"SELECT a FROM T WHERE EXISTS (SELECT T.a FROM U)", "false -1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // The outer query is compiled as a whole, so that the sub-query's reference to T.a can be
        // bound.
        const TBVXExprToken* subQuery = FirstSubQuery(Compile(c.text));
        ASSERT_NE(subQuery, nullptr);
        EXPECT_EQ(Sensitivity(Catalog, subQuery), c.outcome);
    }
}

TEST_F(QueryAnalysis, AKeyOfAnotherCollationDoesNotServeTheOrder) {
    // "ByB" orders b case-insensitively while the column compares exactly.
    TBVXIndexColumn* key = Catalog.Table("T")->Indexes->GetItem(1)->Columns->GetItem(0);
    key->SetCollation(BVX_COLLATION_CASE_INSENSITIVE);
    EXPECT_EQ(Sensitivity(Catalog, Compile("SELECT a FROM T ORDER BY b")), "false -1");
    // With the collation put back, the same text finds "ByB" again, so nothing but the collation
    // can have caused the refusal above.
    key->SetCollation(0);
    EXPECT_EQ(Sensitivity(Catalog, Compile("SELECT a FROM T ORDER BY b")), "true 1");
}

TEST_F(QueryAnalysis, ACollateClauseMustBeTheKeysCollation) {
    // The test catalog binds no collation names: a COLLATE clause leaves the
    // item's collation as it is, and the key's collation decides.
    TBVXExprToken* query = Compile("SELECT a FROM T ORDER BY b COLLATE ANSI_CI");
    TBVXExprToken* item = ItemAt(ItemAt(query, kQueryOrderBy), kFirstItem);
    // The item's collation is set by hand below. That stands for a COLLATE clause only if the
    // parser did keep the clause, so this is checked first.
    ASSERT_NE(ItemAt(item, kCollateItem), nullptr);
    TBVXIndex* byB = Catalog.Table("T")->Indexes->GetItem(1);
    item->Collation = BVX_COLLATION_CASE_INSENSITIVE;
    // The item now asks for case-insensitive order while the key of "ByB" still has its old
    // collation, so the two do not fit. Changing the key as well, two lines on, makes the same
    // compiled query match.
    EXPECT_EQ(Sensitivity(Catalog, query), "false -1");
    byB->Columns->GetItem(0)->SetCollation(BVX_COLLATION_CASE_INSENSITIVE);
    EXPECT_EQ(Sensitivity(Catalog, query), "true 1");
    // Asked directly, without the rest of the sensitive-query test, the matching of items and key
    // gives the same answer.
    EXPECT_TRUE(Catalog.ItemsMatchIndex(query, Catalog.Table("T")->Columns.get(),
                                        ItemAt(query, kQueryOrderBy), byB));
}

TEST_F(QueryAnalysis, FewerItemsThanKeyColumnsMatchTheLeadingColumns) {
    // One order item, a, against "PK" (a, b): the leading column is enough. Against "ByB" it fails
    // at the first column. More items than key columns cannot match, however well the first ones
    // fit.
    const TBVXExprToken* query = Compile("SELECT a, b, c FROM T ORDER BY a");
    TTestTable* t = Catalog.Table("T");
    const TBVXExprToken* order = ItemAt(query, kQueryOrderBy);
    const TBVXExprToken* list = SelectList(query);
    EXPECT_TRUE(Catalog.ItemsMatchIndex(query, t->Columns.get(), order, t->Indexes->GetItem(0)));
    EXPECT_FALSE(Catalog.ItemsMatchIndex(query, t->Columns.get(), order, t->Indexes->GetItem(1)));
    // Three select items do not fit a key of two columns.
    EXPECT_FALSE(Catalog.ItemsMatchIndex(query, t->Columns.get(), list, t->Indexes->GetItem(0)));
}

// ---- the base table of a query ----

class QueryBaseTable : public QueryAnalysis {
  protected:
    // The base set-up runs first and fills the fixture's own catalog. Then two databases are
    // registered in the configuration: "Other", linked to the second catalog, and "Closed", left
    // without one to bring about the metadata error.
    void SetUp() override {
        QueryAnalysis::SetUp();
        Other.AddTable("Remote")->AddColumn("r", kInteger);
        testing::CreateDatabase(Config, "Other", nullptr)->Catalog = &Other;
        testing::CreateDatabase(Config, "Closed", nullptr);
    }

    // The outcome of GetQueryBaseTable on "SELECT a FROM T" whose FROM item
    // names Database and Table: "<table name> in <catalog>" or the error.
    std::string BaseTableOf(const std::string& Database, const std::string& Table) {
        // The query is compiled with names that exist and its FROM item is changed afterwards.
        // Compiling the wrong names directly would fail during binding, and GetQueryBaseTable
        // would not be reached.
        TBVXExprToken* query = const_cast<TBVXExprToken*>(Compile("SELECT a FROM T"));
        TBVXExprToken* item = ItemAt(FromList(query), kFirstItem);
        item->DatabaseName = Database;
        item->Name = Table;
        try {
            TBVXConfigObject* found = Catalog.GetQueryBaseTable(query, true);
            // Looks for the object itself in the other catalog's table list. The name alone could
            // not tell in which catalog it was found.
            const bool remote = Other.Schema->Tables->IndexOf(found) >= 0;
            return found->GetName() + (remote ? " in Other" : " here");
        } catch (const EBVXException& e) {
            return "error " + std::to_string(e.ErrorCode) + ": " + e.what();
        }
    }

    // Built on the same configuration as the fixture's catalog, which is what lets one catalog
    // reach the other through the list of databases.
    TTestCatalog Other{&Config};
};

TEST_F(QueryBaseTable, TheFirstFromItemInTheCatalogOfItsDatabase) {
    struct Case {
        const char* database;
        const char* table;
        const char* outcome;
    };
    // An empty database name means the catalog that is asked. Names are compared without regard to
    // case, and the result carries the stored spelling: "u" finds U. The message tells which step
    // failed, the table in its schema or the database; "Closed" is found, but has no catalog to
    // look in and gives error 100 instead of 401.
    const Case kCases[] = {
        {"", "T", "T here"},
        {"", "u", "U here"},
        {"Other", "Remote", "Remote in Other"},
        {"other", "REMOTE", "Remote in Other"},
        {"", "Remote",
         "error 401: Brevantix Error #401 The table Remote does not exist in the schema Default"},
        {"Other", "T",
         "error 401: Brevantix Error #401 The table T does not exist in the schema Default"},
        {"Missing", "T", "error 401: Brevantix Error #401 The database Missing does not exist"},
        {"Closed", "T",
         "error 100: Brevantix Error #100 There is an error in the metadata for the database "
         "Closed (The catalog was not read properly)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.database) + ":" + c.table);
        EXPECT_EQ(BaseTableOf(c.database, c.table), c.outcome);
    }
}

TEST_F(QueryBaseTable, AQueryWithoutFromHasNone) {
    TBVXExprToken* query = const_cast<TBVXExprToken*>(Compile("SELECT a FROM T"));
    TBVXExprToken* from = FromList(query);
    // Fetched before the removal and put back at the end, so that the statement's tree is complete
    // again when it is freed.
    TBVXExprToken* item = ItemAt(from, kFirstItem);
    from->DeleteItem(kFirstItem);
    EXPECT_EQ(Catalog.GetQueryBaseTable(query, true), nullptr);
    // Starts at 5 so that the -1 below must have been written by the call.
    int32_t position = 5;
    EXPECT_FALSE(Catalog.CanQueryBeSensitive(query, position));
    EXPECT_EQ(position, -1);
    from->AddItem(item);
}

TEST_F(QueryBaseTable, SourceKeyFlagsFollowTheQualifiedNameAndRaiseForAMissingLink) {
    // The two constraints are added for this test: c of T belongs to no key otherwise, and Remote
    // has none at all.
    Catalog.Table("T")->AddConstraint("BUnique", ctUnique, {"c"});
    Other.Table("Remote")->AddConstraint("RKey", ctPrimaryKey, {"r"});
    struct Case {
        const char* source;
        const char* outcome;
    };
    // The name may have two, three or four parts, up to database, schema, table and column. What
    // is left out is taken from the column's own catalog and its default schema. An empty name
    // gives no flags and no error, while a part that does not exist raises an error naming the
    // level at which the lookup stopped.
    const Case kCases[] = {
        {"T.a", "PK"},
        {"Default.T.b", "PK"},
        {"T.c", "UK"},
        {"U.y", "UK"},
        {"N.a", "-"},
        {"Other.Default.Remote.r", "PK"},
        {"", "-"},
        {"T.zz", "error 401: Brevantix Error #401 The column zz does not exist in the table T"},
        {"Nowhere.a",
         "error 401: Brevantix Error #401 The table Nowhere does not exist in the schema Default"},
        // The test catalog's schema list calls its items "object".
        {"Elsewhere.T.a", "error 401: Brevantix Error #401 The object Elsewhere does not exist"},
        {"Missing.Default.T.a",
         "error 401: Brevantix Error #401 The database Missing does not exist"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.source);
        TBVXColumn column(&Config, &Catalog);
        column.SourceColumnName = c.source;
        // Flags left from before are cleared.
        column.SourceInUniqueKey = true;
        column.SourceInPrimaryKey = true;
        std::string outcome;
        try {
            column.ResolveSourceKeyFlags(nullptr);
            // The primary key is looked at first, so a source that had both flags would show as
            // "PK" here.
            outcome = column.SourceInPrimaryKey ? "PK" : column.SourceInUniqueKey ? "UK" : "-";
        } catch (const EBVXException& e) {
            outcome = "error " + std::to_string(e.ErrorCode) + ": " + e.what();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

// ---- result tables ----

// A compact description of a table: its columns as name:type, "(hidden)"
// when hidden, "<-source" and "[PK]"/"[UK]" for source names and key flags;
// then each index as name(type; columns), '-' before a descending column and
// "/collation" after a column with a collation.
std::string Describe(TBVXVirtualTable& Table) {
    // The expected texts of the tests below are written in this format, so a change here means
    // changing all of them. Types appear as numbers: an Integer column a reads "a:6" and a
    // VarChar(10) column b reads "b:1(10)". A length of 0 is left out.
    std::string text;
    for (int32_t i = 0; i < Table.Columns->Count; ++i) {
        const TBVXColumn* column = Table.Columns->GetItem(i);
        if (i > 0) text += ", ";
        text += column->Name + ":" + std::to_string(column->DataType);
        if (column->Length) text += "(" + std::to_string(column->Length) + ")";
        if (column->Hidden) text += "(hidden)";
        if (!column->SourceColumnName.empty()) text += "<-" + column->SourceColumnName;
        if (column->SourceInPrimaryKey) text += "[PK]";
        if (column->SourceInUniqueKey) text += "[UK]";
    }
    for (int32_t i = 0; i < Table.Indexes->Count; ++i) {
        TBVXIndex* index = Table.Indexes->GetItem(i);
        // The number after the name is the index type: 0 for the ordinary indexes of result tables
        // and 1 for the primary key.
        text += "; " + index->Name + "(" + std::to_string(index->IndexType) +
                (index->Hidden ? " hidden" : "") + ":";
        for (int32_t k = 0; k < index->Columns->Count; ++k) {
            TBVXIndexColumn* key = index->Columns->GetItem(k);
            // The first key column gets just a blank or a '-' behind the colon, later ones a comma
            // before it: ": a, -b". The name is that of the table's column the key points to.
            text +=
                std::string(k ? "," : "") + (key->Descending ? " -" : " ") + key->GetColumn()->Name;
            if (key->Collation) text += "/" + std::to_string(key->Collation);
        }
        text += ")";
    }
    return text;
}

class ResultTables : public QueryAnalysis {
  protected:
    // The result table of Text as a temporary base table.
    std::unique_ptr<TBVXBaseTable> ResultOf(const std::string& Text, bool CopySourceNames = false,
                                            bool AddPrimaryKey = false) {
        // Name and Temporary are set before the definition, because DefineResultTable validates
        // the table as its last step and refuses one without a name. The table is not added to any
        // schema; the caller owns it.
        auto table = std::make_unique<TBVXBaseTable>(&Config, &Catalog, nullptr);
        table->Name = "Result";
        table->SetTemporary(true);
        Catalog.DefineResultTable(Compile(Text), table.get(), CopySourceNames, AddPrimaryKey);
        return table;
    }
};

// "__OrderBy" takes the ORDER BY items. Without any, it takes the selected columns of the first
// FROM table's primary key, and without those the row identifier. U JOIN T shows the "first": x
// leads U's key and gives the order, whereas a, from T's key, does not count. A query with GROUP
// BY and no ORDER BY gets "__GroupBy" and no "__OrderBy".
TEST_F(ResultTables, ColumnsAndHiddenIndexes) {
    struct Case {
        const char* text;
        const char* table;
    };
    // EXCEPT ALL and INTERSECT ALL get "__Distinct" as well, since they look up rows of one side
    // in the other; of the ALL forms, UNION ALL alone goes without. The union of b, VarChar(10),
    // with c, VarChar(20), gives b a length of 20, so that rows of both sides fit. A grouping or
    // ordering column that is not selected is added at the end as a hidden column.
    const Case kCases[] = {
        // The default order: the primary-key columns among the selected ones.
        {"SELECT a, b FROM T", "__RowID:6(hidden), a:6, b:1(10); __OrderBy(0 hidden: a, b)"},
        {"SELECT b, a FROM T", "__RowID:6(hidden), b:1(10), a:6; __OrderBy(0 hidden: b, a)"},
        {"SELECT a, b FROM K", "__RowID:6(hidden), a:6, b:6; __OrderBy(0 hidden: b)"},
        {"SELECT a, c FROM K", "__RowID:6(hidden), a:6, c:6; __OrderBy(0 hidden: __RowID)"},
        {"SELECT a, b FROM N", "__RowID:6(hidden), a:6, b:6; __OrderBy(0 hidden: __RowID)"},
        {"SELECT a + 1 AS s FROM T", "__RowID:6(hidden), s:6; __OrderBy(0 hidden: __RowID)"},
        {"SELECT x FROM U JOIN T ON x = a", "__RowID:6(hidden), x:6; __OrderBy(0 hidden: x)"},
        {"SELECT a FROM U JOIN T ON x = a", "__RowID:6(hidden), a:6; __OrderBy(0 hidden: __RowID)"},
        // ORDER BY: the items, a hidden column for one not selected.
        {"SELECT a FROM T ORDER BY b DESC",
         "__RowID:6(hidden), a:6, b:1(10)(hidden); __OrderBy(0 hidden: -b)"},
        {"SELECT a, b FROM T ORDER BY b, a DESC",
         "__RowID:6(hidden), a:6, b:1(10); __OrderBy(0 hidden: b, -a)"},
        // DISTINCT and the set operations that compare rows.
        {"SELECT DISTINCT a, b FROM T",
         "__RowID:6(hidden), a:6, b:1(10); __Distinct(0 hidden: a, b); __OrderBy(0 hidden: a, "
         "b)"},
        {"SELECT DISTINCT b FROM T ORDER BY b DESC",
         "__RowID:6(hidden), b:1(10); __Distinct(0 hidden: b); __OrderBy(0 hidden: -b)"},
        {"SELECT a FROM T UNION SELECT x FROM U",
         "__RowID:6(hidden), a:6; __Distinct(0 hidden: a); __OrderBy(0 hidden: a)"},
        {"SELECT a FROM T UNION ALL SELECT x FROM U",
         "__RowID:6(hidden), a:6; __OrderBy(0 hidden: a)"},
        {"SELECT a FROM T EXCEPT ALL SELECT x FROM U",
         "__RowID:6(hidden), a:6; __Distinct(0 hidden: a); __OrderBy(0 hidden: a)"},
        {"SELECT a FROM T INTERSECT ALL SELECT x FROM U",
         "__RowID:6(hidden), a:6; __Distinct(0 hidden: a); __OrderBy(0 hidden: a)"},
        // GROUP BY: its own index, then the ORDER BY's, then "__Distinct".
        {"SELECT b, COUNT(*) AS n FROM T GROUP BY b",
         "__RowID:6(hidden), b:1(10), n:6; __GroupBy(0 hidden: b)"},
        {"SELECT b, COUNT(*) AS n FROM T GROUP BY b ORDER BY n DESC",
         "__RowID:6(hidden), b:1(10), n:6; __GroupBy(0 hidden: b); __OrderBy(0 hidden: -n)"},
        {"SELECT COUNT(*) AS n FROM T GROUP BY b",
         "__RowID:6(hidden), n:6, b:1(10)(hidden); __GroupBy(0 hidden: b)"},
        {"SELECT b FROM T GROUP BY b UNION SELECT c FROM T",
         "__RowID:6(hidden), b:1(20); __GroupBy(0 hidden: b); __Distinct(0 hidden: b)"},
        {"SELECT b FROM T GROUP BY b UNION ALL SELECT c FROM T",
         "__RowID:6(hidden), b:1(20); __GroupBy(0 hidden: b)"},
        // An aggregate-only list has nothing to order by but its row.
        {"SELECT COUNT(*) AS n FROM T", "__RowID:6(hidden), n:6; __OrderBy(0 hidden: __RowID)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<TBVXBaseTable> table = ResultOf(c.text);
        EXPECT_EQ(Describe(*table), c.table);
    }
}

// A query may select a table's own row identifier by its name: the select
// item's column keeps that name, and the result's hidden row identifier
// takes the first free name after it.
TEST_F(ResultTables, ASelectedRowIdentifierKeepsItsName) {
    struct Case {
        const char* text;
        const char* table;
    };
    // The search for a free name ignores case. In the second case "__RowID" and "__rowid1" are
    // both taken by select items, so the hidden column goes on to "__RowID2". The indexes must
    // then use the new name, as the last case shows.
    const Case kCases[] = {
        {"SELECT __RowID, b FROM T ORDER BY b",
         "__RowID1:6(hidden), __RowID:6, b:1(10); __OrderBy(0 hidden: b)"},
        {"SELECT a AS __RowID, __RowID AS __rowid1 FROM T ORDER BY b",
         "__RowID2:6(hidden), __RowID:6, __rowid1:6, b:1(10)(hidden); __OrderBy(0 hidden: b)"},
        {"SELECT COUNT(*) AS __rowid FROM T",
         "__RowID1:6(hidden), __rowid:6; __OrderBy(0 hidden: __RowID1)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<TBVXBaseTable> table = ResultOf(c.text);
        EXPECT_EQ(Describe(*table), c.table);
    }
}

TEST_F(ResultTables, TheRightOperandOfAUnionKeepsItsRowsApart) {
    struct Case {
        const char* text;
        const char* table;
    };
    const Case kCases[] = {
        {"SELECT a FROM T UNION SELECT x FROM U",
         "__RowID:6(hidden), x:6; __Distinct(0 hidden: x); __OrderBy(0 hidden: x)"},
        {"SELECT a FROM T UNION ALL SELECT x FROM U",
         "__RowID:6(hidden), x:6; __OrderBy(0 hidden: x)"},
        {"SELECT a FROM T INTERSECT SELECT y FROM U",
         "__RowID:6(hidden), y:6; __Distinct(0 hidden: y); __OrderBy(0 hidden: __RowID)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXBaseTable table(&Config, &Catalog, nullptr);
        table.Name = "Result";
        table.SetTemporary(true);
        // The operand is defined on its own, as if it were a query by itself: its columns take its
        // own names, x and not a. "SELECT y FROM U" orders by the row identifier because U's key
        // column x is not selected.
        Catalog.DefineResultTable(ItemAt(Compile(c.text), kQueryRightOperand), &table, false,
                                  false);
        EXPECT_EQ(Describe(table), c.table);
    }
}

TEST_F(ResultTables, SourceNamesAndKeyFlags) {
    struct Case {
        const char* text;
        const char* table;
    };
    // A source name holds the table's real name and not its alias: t1.a becomes T.a. The default
    // schema is left out, so Default.N gives N.a. A computed item such as x + y has no source. The
    // index, on the other hand, uses the result's names, hence "bee" and not "b".
    const Case kCases[] = {
        {"SELECT a, b AS bee, c FROM T",
         "__RowID:6(hidden), a:6<-T.a[PK], bee:1(10)<-T.b[PK], c:1(20)<-T.c; __OrderBy(0 "
         "hidden: a, bee)"},
        {"SELECT x, y, x + y AS s FROM U",
         "__RowID:6(hidden), x:6<-U.x[PK], y:6<-U.y[UK], s:6; __OrderBy(0 hidden: x)"},
        {"SELECT t1.a, u1.y FROM T t1 JOIN U u1 ON t1.a = u1.x",
         "__RowID:6(hidden), a:6<-T.a[PK], y:6<-U.y[UK]; __OrderBy(0 hidden: a)"},
        {"SELECT a FROM Default.N", "__RowID:6(hidden), a:6<-N.a; __OrderBy(0 hidden: __RowID)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<TBVXBaseTable> table = ResultOf(c.text, true);
        EXPECT_EQ(Describe(*table), c.table);
    }
    // Without the names the columns stand alone.
    EXPECT_EQ(Describe(*ResultOf("SELECT x, y FROM U")),
              "__RowID:6(hidden), x:6, y:6; __OrderBy(0 hidden: x)");
}

TEST_F(ResultTables, ABaseTableGetsTheRowIdentifierKeyWhenAsked) {
    // The last argument asks for the primary key. It comes after the other hidden indexes and
    // brings a constraint of the same name with it.
    std::unique_ptr<TBVXBaseTable> table = ResultOf("SELECT a FROM N", false, true);
    EXPECT_EQ(Describe(*table),
              "__RowID:6(hidden), a:6; __OrderBy(0 hidden: __RowID); __PrimaryKey(1 hidden: "
              "__RowID)");
    ASSERT_EQ(table->Constraints->Count, 1);
    EXPECT_EQ(table->Constraints->GetItem(0)->Name, "__PrimaryKey");
    // Without the request, none.
    EXPECT_EQ(ResultOf("SELECT a FROM N")->Constraints->Count, 0);
    // A table that is not a base table takes none.
    TBVXVirtualTable plain(&Config, &Catalog, nullptr);
    plain.Name = "Plain";
    plain.SetTemporary(true);
    Catalog.DefineResultTable(Compile("SELECT a FROM N"), &plain, false, true);
    EXPECT_EQ(Describe(plain), "__RowID:6(hidden), a:6; __OrderBy(0 hidden: __RowID)");
}

TEST_F(ResultTables, DistinctLongTextRaisesTheIndexPagesAndValidates) {
    std::unique_ptr<TBVXBaseTable> table = ResultOf("SELECT DISTINCT v FROM W", false, true);
    EXPECT_EQ(Describe(*table),
              "__RowID:6(hidden), v:1(1024); __Distinct(0 hidden: v); __OrderBy(0 hidden: "
              "__RowID); __PrimaryKey(1 hidden: __RowID)");
    // Index 0 is "__Distinct", as the description above shows; its key holds v with 1024
    // characters and is the one that needs the space.
    const TBVXIndexColumns& key = *table->Indexes->GetItem(0)->Columns;
    EXPECT_GT(key.KeySize, 1011);
    // The page size has to grow while the result is being defined. It must reach at least the
    // minimum the key asks for, and the last line confirms that validation accepts the table with
    // the raised size.
    EXPECT_EQ(table->IndexPageSize, 8192);
    EXPECT_GE(table->IndexPageSize, key.MinimumPageSize);
    EXPECT_NO_THROW(table->Validate());
}

TEST_F(ResultTables, TheResultIsValidatedLast) {
    // The name rule of the table holds for result tables too.
    TBVXBaseTable table(&Config, &Catalog, nullptr);
    // The name is left empty on purpose. Everything else is as in the tests that succeed, so error
    // 406 can come from the name alone.
    table.SetTemporary(true);
    try {
        Catalog.DefineResultTable(Compile("SELECT a FROM T"), &table, false, false);
        // Reached when no exception is raised, which would mean that the definition skipped the
        // validation.
        FAIL() << "an unnamed result table passed its validation";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 406);
        EXPECT_STREQ(e.what(), "Brevantix Error #406 Invalid temporary table identifier ''");
    }
}

TEST_F(ResultTables, ItemsBeyondTheLimitAndHiddenItemsGiveNoKeyColumns) {
    const TBVXExprToken* query = Compile("SELECT a, b, c FROM T ORDER BY c DESC, a");
    TBVXBaseTable table(&Config, &Catalog, nullptr);
    table.Name = "Result";
    table.SetTemporary(true);
    Catalog.DefineResultTable(query, &table, false, false);
    struct Case {
        int32_t maxColumns;
        const TBVXExprToken* items;
        const char* keys;
    };
    // The limit cuts the list after that many items: with 1, "c DESC, a" leaves just -c, and 0
    // gives an empty key. Order items bring their direction with them, while select items have
    // none and become ascending.
    const Case kCases[] = {
        {256, ItemAt(query, kQueryOrderBy), " -c, a"},
        {1, ItemAt(query, kQueryOrderBy), " -c"},
        {0, ItemAt(query, kQueryOrderBy), ""},
        {128, SelectList(query), " a, b, c"},
        {2, SelectList(query), " a, b"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.maxColumns);
        // NewItem makes an index that is not added to the table, so each case begins with an empty
        // key and the table's own indexes stay as they are. It is freed at the end of each round.
        std::unique_ptr<TBVXConfigObject> made = table.Indexes->NewItem();
        auto* index = static_cast<TBVXIndex*>(made.get());
        Catalog.AddIndexColumnsFromItems(table.Columns.get(), index, c.maxColumns, c.items);
        std::string keys;
        for (int32_t k = 0; k < index->Columns->Count; ++k)
            keys += std::string(k ? "," : "") +
                    (index->Columns->GetItem(k)->Descending ? " -" : " ") +
                    index->Columns->GetItem(k)->GetColumn()->Name;
        EXPECT_EQ(keys, c.keys);
    }
    // A hidden select item is left out of a key over the select list.
    const TBVXExprToken* hidden = Compile("SELECT a FROM T ORDER BY b");
    TBVXBaseTable other(&Config, &Catalog, nullptr);
    other.Name = "Other";
    other.SetTemporary(true);
    Catalog.DefineResultTable(hidden, &other, false, false);
    std::unique_ptr<TBVXConfigObject> made = other.Indexes->NewItem();
    auto* index = static_cast<TBVXIndex*>(made.get());
    Catalog.AddIndexColumnsFromItems(other.Columns.get(), index, 128, SelectList(hidden));
    ASSERT_EQ(index->Columns->Count, 1);
    EXPECT_EQ(index->Columns->GetItem(0)->GetColumn()->Name, "a");
}

TEST_F(ResultTables, ACollateClauseGivesTheKeyItsCollation) {
    TBVXExprToken* query =
        const_cast<TBVXExprToken*>(Compile("SELECT b FROM T ORDER BY b COLLATE ANSI_CI"));
    // The test catalog binds no collation names; the item carries the one
    // the clause would give.
    ItemAt(ItemAt(query, kQueryOrderBy), kFirstItem)->Collation = BVX_COLLATION_CASE_INSENSITIVE;
    TBVXBaseTable table(&Config, &Catalog, nullptr);
    table.Name = "Result";
    table.SetTemporary(true);
    Catalog.DefineResultTable(query, &table, false, false);
    // The collation belongs to the key column of the index. The table's column b shows none.
    EXPECT_EQ(Describe(table), "__RowID:6(hidden), b:1(10); __OrderBy(0 hidden: b/1048576)");
}

// ---- view columns ----

class ViewColumns : public QueryAnalysis {
  protected:
    // An error is turned into text, so an unexpected one shows up as a readable difference in the
    // comparison. The view is named and temporary, like the result tables above.
    std::string ColumnsOf(const std::string& Text) {
        TBVXVirtualTable view(&Config, &Catalog, nullptr);
        view.Name = "V";
        view.SetTemporary(true);
        try {
            Catalog.DefineViewColumns(Compile(Text), &view);
        } catch (const EBVXException& e) {
            return "error " + std::to_string(e.ErrorCode) + ": " + e.what();
        }
        return Describe(view);
    }
};

TEST_F(ViewColumns, SourceColumnsWithTheirNamesAndKeyFlags) {
    struct Case {
        const char* text;
        const char* columns;
    };
    // A view gets columns but no indexes. Selecting "__RowID" gives no column of its own, so the
    // view's hidden row identifier keeps its usual name; a result table would move on to
    // "__RowID1" for the same query. The literal 'x' becomes a column of length 1 without a
    // source.
    const Case kCases[] = {
        {"SELECT a, b AS bee, a + 1 AS plus FROM T",
         "__RowID:6(hidden), a:6<-T.a[PK], bee:1(10)<-T.b[PK], plus:6"},
        {"SELECT c FROM T", "__RowID:6(hidden), c:1(20)<-T.c"},
        {"SELECT y, x FROM U", "__RowID:6(hidden), y:6<-U.y[UK], x:6<-U.x[PK]"},
        {"SELECT a, b FROM N", "__RowID:6(hidden), a:6<-N.a, b:6<-N.b"},
        {"SELECT a FROM Default.T", "__RowID:6(hidden), a:6<-T.a[PK]"},
        {"SELECT 'x' AS k, v FROM W", "__RowID:6(hidden), k:1(1), v:1(1024)<-W.v"},
        // A joined table's column comes from its own table.
        {"SELECT a, y FROM T JOIN U ON a = x", "__RowID:6(hidden), a:6<-T.a[PK], y:6<-U.y[UK]"},
        // A hidden source column gives no view column.
        {"SELECT __RowID, a FROM T", "__RowID:6(hidden), a:6<-T.a[PK]"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ColumnsOf(c.text), c.columns);
    }
}

TEST_F(ViewColumns, AViewTakesTheSourceColumnsTypeNotTheItems) {
    // The item's type widened (as a set operation widens it) does not reach
    // the view: its column is the source column.
    TBVXExprToken* query = const_cast<TBVXExprToken*>(Compile("SELECT b FROM T"));
    // Changed in the compiled tree after binding. If the view took its length from the item, the
    // description would read b:1(99).
    ItemAt(SelectList(query), kFirstItem)->Length = 99;
    TBVXVirtualTable view(&Config, &Catalog, nullptr);
    view.Name = "V";
    view.SetTemporary(true);
    Catalog.DefineViewColumns(query, &view);
    EXPECT_EQ(Describe(view), "__RowID:6(hidden), b:1(10)<-T.b[PK]");
}

// ---- through views ----

// Views of the test catalog beside its tables:
//   LiveT: SELECT a, b FROM T (live); LiveOfLive: SELECT a, b FROM LiveT
//   (live); Grouped: SELECT b, COUNT(*) AS n FROM T GROUP BY b (not live);
//   OverGrouped: SELECT b FROM Grouped (live over a view that is not).
class QueryThroughViews : public ResultTables {
  protected:
    // The order of the views matters: each is compiled as it is added, so LiveT must exist before
    // LiveOfLive reads it, and Grouped before OverGrouped.
    void SetUp() override {
        ResultTables::SetUp();
        LiveT = AddView("LiveT", "SELECT a, b FROM T");
        LiveOfLive = AddView("LiveOfLive", "SELECT a, b FROM LiveT");
        Grouped = AddView("Grouped", "SELECT b, COUNT(*) AS n FROM T GROUP BY b");
        AddView("OverGrouped", "SELECT b FROM Grouped");
    }

    TBVXView* LiveT = nullptr;
    TBVXView* LiveOfLive = nullptr;
    TBVXView* Grouped = nullptr;

    // A view of the test schema, compiled (which brings its columns and
    // Updateable in step with its query).
    TBVXView* AddView(const std::string& AName, const std::string& Text) {
        auto made = std::make_unique<TBVXView>(&Config, &Catalog, nullptr);
        TBVXView* view = made.get();
        view->Name = AName;
        view->Definition->SetText(Text);
        // Once added, the view belongs to the schema's table list, and the unique_ptr lets go of
        // it right afterwards. Compiling comes last, when the view has its place in the schema.
        Catalog.Schema->Tables->Add(view);
        made.release();
        view->Compile();
        return view;
    }
};

TEST_F(QueryThroughViews, LiveViewsLeadToTheirBaseTable) {
    struct Case {
        const char* text;
        const char* resolved;
        const char* named;
    };
    // With true, the search goes on through each live view to what it reads and stops at the first
    // object that is not one. LiveOfLive leads through LiveT to T, but OverGrouped ends at
    // Grouped, whose rows are groups and not rows of T. With false, the object named in FROM is
    // returned as it is.
    const Case kCases[] = {
        {"SELECT a FROM LiveT", "T", "LiveT"},
        {"SELECT a FROM LiveOfLive", "T", "LiveOfLive"},
        {"SELECT b FROM Grouped", "Grouped", "Grouped"},
        {"SELECT b FROM OverGrouped", "Grouped", "OverGrouped"},
        {"SELECT a FROM T", "T", "T"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const TBVXExprToken* query = Compile(c.text);
        EXPECT_EQ(Catalog.GetQueryBaseTable(query, true)->GetName(), c.resolved);
        EXPECT_EQ(Catalog.GetQueryBaseTable(query, false)->GetName(), c.named);
    }
    EXPECT_TRUE(LiveOfLive->Updateable);
    EXPECT_FALSE(Grouped->Updateable);
}

TEST_F(QueryThroughViews, AChainOfLiveViewsThatComesBackEndsAtTheViewItPassed) {
    // A damaged catalog: LiveT's compiled query reads LiveOfLive, which reads
    // LiveT.
    ItemAt(FromList(LiveT->Definition->Tree), kFirstItem)->Name = "LiveOfLive";
    const TBVXExprToken* query = Compile("SELECT a FROM LiveOfLive");
    // The search goes from LiveOfLive to LiveT and meets LiveOfLive again. It must notice this and
    // return that view; following the names without remembering where it has been would not end.
    EXPECT_EQ(Catalog.GetQueryBaseTable(query, true), LiveOfLive);
}

TEST_F(QueryThroughViews, QueriesOfLiveViewsUseTheBaseTablesIndexes) {
    struct Case {
        const char* text;
        const char* outcome;
        bool direct;
    };
    // The positions are those of T's indexes, since the views have none that could serve: 1 is
    // "ByB" and 3 is "ADesc". MAX(a) can be answered through T's primary key. For Grouped the
    // search ends at the view, whose one index is over b, so MIN(n) finds nothing to use.
    const Case kCases[] = {
        {"SELECT a, b FROM LiveT", "true 0", false},
        {"SELECT a FROM LiveOfLive ORDER BY b", "true 1", false},
        {"SELECT a FROM LiveOfLive ORDER BY a DESC", "true 3", false},
        {"SELECT DISTINCT a, b FROM LiveOfLive", "true 0", false},
        {"SELECT MAX(a) FROM LiveOfLive", "false -1", true},
        {"SELECT MIN(n) FROM Grouped", "false -1", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const TBVXExprToken* query = Compile(c.text);
        EXPECT_EQ(Sensitivity(Catalog, query), c.outcome);
        EXPECT_EQ(Catalog.CanAnswerAggregateDirectly(query), c.direct);
    }
}

TEST_F(QueryThroughViews, SourceNamesNameTheViewAndKeyFlagsComeFromTheBaseTable) {
    TBVXVirtualTable view(&Config, &Catalog, nullptr);
    view.Name = "V";
    view.SetTemporary(true);
    // The source name holds the view that the query names, LiveOfLive, and not T two steps below.
    // The [PK] flag, however, is found by following the column down to T.
    Catalog.DefineViewColumns(Compile("SELECT b AS bee, a FROM LiveOfLive"), &view);
    EXPECT_EQ(Describe(view),
              "__RowID:6(hidden), bee:1(10)<-LiveOfLive.b[PK], a:6<-LiveOfLive.a[PK]");
    // A view without a primary key orders by its first index.
    EXPECT_EQ(Describe(*ResultOf("SELECT b, n FROM Grouped", true)),
              "__RowID:6(hidden), b:1(10)<-Grouped.b[PK], n:6<-Grouped.n; __OrderBy(0 hidden: b)");
    // Grouped keeps its "__GroupBy" index as a view. It is the one that gave the order of the
    // result table above, because the view has no primary key.
    EXPECT_EQ(Describe(*Grouped),
              "__RowID:6(hidden), b:1(10)<-T.b[PK], n:6; __GroupBy(0 hidden: b)");
}

// ---- over a real catalog ----

// T (a Integer, b VarChar(10)) with the row-ID primary key and "ByB" (b);
// W (v VarChar(1024)); both made as data definition makes them.
class RealCatalogQueries : public testing::RealCatalogFixture {
  protected:
    // The primary key is over the row identifier here, at position 0, which puts "ByB" at 1. A
    // query over a and b therefore finds no key of its own to rely on, unlike in the test catalog
    // above, where (a, b) is the primary key.
    void SetUp() override {
        T = AddTable("T", {{"a", kInteger}, {"b", kChar, 10}});
        AddIndex(*T, "ByB", itIndex, {"b"});
        AddTable("W", {{"v", kChar, 1024}});
    }

    const TBVXExprToken* Query(const std::string& Text) {
        // Kept for the length of the test, since the returned tree belongs to the statement.
        Statements.push_back(std::make_unique<TBVXCatalogStatement>(nullptr));
        EXPECT_EQ(Compile(*Statements.back(), Text), "ok") << Text;
        return Statements.back()->Tree;
    }

    // A temporary table of the Default schema holding the result of Text.
    TBVXBaseTable* ResultOf(const std::string& Text) {
        std::unique_ptr<TBVXPrivilegedConfigObject> made =
            Schema().TemporaryTables->NewItemFor(nullptr);
        auto* table = static_cast<TBVXBaseTable*>(made.get());
        // The name counts on from the tables already there, so two results in one test do not
        // share a name.
        table->Name = "Result" + std::to_string(Schema().TemporaryTables->Count + 1);
        table->SetTemporary(true);
        // Defined, and thereby validated, before it is added. If the definition raises, the
        // unique_ptr still owns the table and the schema's list is untouched. After Add, the list
        // is the owner and the returned pointer is borrowed.
        Catalog.DefineResultTable(Query(Text), table, true, true);
        Schema().TemporaryTables->Add(table);
        made.release();
        return table;
    }

    // A view of the Default schema, compiled.
    TBVXView* CompiledView(const std::string& AName, const std::string& Text) {
        TBVXView* view = AddView(AName, Text);
        // Compiling gives the view its columns and its Updateable flag, which queries over the
        // view depend on.
        view->Compile();
        return view;
    }

    TBVXBaseTable* T = nullptr;
    std::vector<std::unique_ptr<TBVXCatalogStatement>> Statements;
};

TEST_F(RealCatalogQueries, SensitiveQueriesOfTablesAndLiveViews) {
    CompiledView("V", "SELECT a, b FROM T");
    struct Case {
        const char* text;
        const char* outcome;
        const char* base;
    };
    // ORDER BY a is refused because no index starts with a, and DISTINCT a, b because the key is
    // the row identifier. The answers through V are the same as those for T itself. The grouped
    // query cannot be live, yet its base table is still found.
    const Case kCases[] = {
        {"SELECT a, b FROM T", "true 0", "T"},
        {"SELECT a FROM T ORDER BY b", "true 1", "T"},
        {"SELECT a FROM T ORDER BY a", "false -1", "T"},
        {"SELECT DISTINCT a, b FROM T", "false -1", "T"},
        {"SELECT a, b FROM V", "true 0", "T"},
        {"SELECT a FROM V ORDER BY b", "true 1", "T"},
        {"SELECT b, COUNT(*) FROM V GROUP BY b", "false -1", "T"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const TBVXExprToken* query = Query(c.text);
        EXPECT_EQ(Sensitivity(Catalog, query), c.outcome);
        EXPECT_EQ(Catalog.GetQueryBaseTable(query, true)->GetName(), c.base);
    }
}

TEST_F(RealCatalogQueries, AResultTableOfTheTemporaryTables) {
    // The columns carry source names but no [PK], since neither a nor b belongs to the key. For
    // the same reason the UNION below orders by the row identifier: the key column is not among
    // the selected ones.
    EXPECT_EQ(Describe(*ResultOf("SELECT b, a FROM T ORDER BY b DESC")),
              "__RowID:6(hidden), b:1(10)<-T.b, a:6<-T.a; __OrderBy(0 hidden: -b); "
              "__PrimaryKey(1 hidden: __RowID)");
    EXPECT_EQ(Describe(*ResultOf("SELECT a FROM T UNION SELECT a FROM T")),
              "__RowID:6(hidden), a:6<-T.a; __Distinct(0 hidden: a); __OrderBy(0 hidden: "
              "__RowID); __PrimaryKey(1 hidden: __RowID)");
}

TEST_F(RealCatalogQueries, DistinctLongTextGivesAResultThatPassesItsValidation) {
    TBVXBaseTable* table = ResultOf("SELECT DISTINCT v FROM W");
    EXPECT_EQ(Describe(*table),
              "__RowID:6(hidden), v:1(1024)<-W.v; __Distinct(0 hidden: v); __OrderBy(0 hidden: "
              "__RowID); __PrimaryKey(1 hidden: __RowID)");
    EXPECT_EQ(table->IndexPageSize, 8192);
    // Validated once more, now as a member of the schema's temporary tables.
    EXPECT_NO_THROW(table->Validate());
}

TEST_F(RealCatalogQueries, ADerivedTableIsReadThroughItsTemporaryView) {
    const TBVXExprToken* query = Query("SELECT a FROM (SELECT a, b FROM T) AS d ORDER BY b");
    // Compiling has turned the derived table into a temporary view, and the FROM item carries that
    // view's name. The checks below compare with this name, so the test does not depend on how it
    // is made up.
    const TBVXExprToken* item = ItemAt(FromList(query), kFirstItem);
    TBVXConfigObject* view = Catalog.GetQueryBaseTable(query, false);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetName(), item->Name);
    EXPECT_GE(Schema().TemporaryViews->IndexOf(view), 0);
    // Its query is served live from T, through "ByB".
    EXPECT_EQ(Catalog.GetQueryBaseTable(query, true), T);
    EXPECT_EQ(Sensitivity(Catalog, query), "true 1");
}

TEST_F(RealCatalogQueries, ACollateClauseOrdersByTheCollationItNames) {
    std::unique_ptr<TBVXConfigObject> collation = Config.Collations->NewItem();
    collation->Name = "DEU";
    collation->ID = 1031;
    // The collation has to be in the configuration before any query is compiled, since the name in
    // the COLLATE clause is looked up then. The list owns it after Add, hence the release.
    Config.Collations->Add(collation.get());
    collation.release();
    const std::string text = "SELECT b FROM T ORDER BY b COLLATE DEU_CI";
    // The name DEU_CI stands for the collation DEU with the case-insensitive flag added to its ID:
    // 1031 + 1048576 = 1049607, the number that ends up in the description of the index key.
    const int32_t deuCI = 1031 | BVX_COLLATION_CASE_INSENSITIVE;
    // "ByB" holds b in the column's own order.
    EXPECT_EQ(Sensitivity(Catalog, Query(text)), "false -1");
    EXPECT_EQ(Describe(*ResultOf(text)), "__RowID:6(hidden), b:1(10)<-T.b; __OrderBy(0 hidden: b/" +
                                             std::to_string(deuCI) +
                                             "); __PrimaryKey(1 hidden: __RowID)");
    // Position 1 is "ByB". With the key changed, the query with the clause can use the index and
    // the one without it no longer can, so a key serves exactly one collation.
    T->Indexes->GetItem(1)->Columns->GetItem(0)->SetCollation(deuCI);
    EXPECT_EQ(Sensitivity(Catalog, Query(text)), "true 1");
    // Without the clause the key's collation must be the column's.
    EXPECT_EQ(Sensitivity(Catalog, Query("SELECT b FROM T ORDER BY b")), "false -1");
}

TEST_F(RealCatalogQueries, AQueryOfAnotherDatabaseReadsItsCatalog) {
    // A second real catalog with a single table that has nothing but its row identifier column. It
    // is built step by step: the table is named and given its column, added to the schema, and
    // then receives its default grants.
    TBVXCatalog other(&Config);
    other.Version = BVX_CATALOG_VERSION;
    std::unique_ptr<TBVXPrivilegedConfigObject> made =
        other.DefaultSchema->BaseTables->NewItemFor(nullptr);
    auto* remote = static_cast<TBVXBaseTable*>(made.get());
    remote->Name = "Remote";
    remote->AddRowIDColumn();
    other.DefaultSchema->BaseTables->Add(remote);
    made.release();
    remote->GrantDefaultPrivileges();
    testing::CreateDatabase(Config, "Other", nullptr)->Catalog = &other;
    TBVXExprToken* query = const_cast<TBVXExprToken*>(Query("SELECT a FROM T"));
    // The query is compiled against T and then pointed at the remote table, so the lookup by
    // database is tested apart from binding.
    ItemAt(FromList(query), kFirstItem)->DatabaseName = "Other";
    ItemAt(FromList(query), kFirstItem)->Name = "Remote";
    EXPECT_EQ(Catalog.GetQueryBaseTable(query, true), remote);
    // Starts at -1, so the 0 below must have been set by the call. It comes from the remote table,
    // as the query has no ORDER BY.
    int32_t position = -1;
    EXPECT_TRUE(Catalog.CanQueryBeSensitive(query, position));
    EXPECT_EQ(position, 0);
}

}  // namespace
}  // namespace catalogquery_test
}  // namespace dbengine
