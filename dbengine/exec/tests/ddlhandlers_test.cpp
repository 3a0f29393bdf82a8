// Data definition run as SQL through the statement manager on a database on
// disk: tables with their columns, constraints (and their default names),
// LIKE and AS query; ALTER TABLE changes on rows that stay; DROP and RENAME;
// indexes, triggers, views and routines; GRANT and REVOKE.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/catalog/users.h"
#include "dbengine/catalog/views.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/exec/tests/definition_fixture.h"
#include "dbengine/foundation/exceptions.h"

namespace dbengine::testing {
namespace ddlhandlers_test {
namespace {

using TTexts = std::vector<std::string>;

// Runs data definition statements as SQL text and then checks the result from two sides: in the
// catalog objects that the statements leave, and in the rows and error codes of later statements.
// The helpers look a table up by name in the default schema at each call and turn catalog lists
// into plain lists of names, so a test can compare them with literals. World, Exec, ErrorOf,
// LoggedWith and AddClerk come from the base class. The tests here run their loop cases against
// one database, so a case that creates an object under a shared name drops it before the next case
// begins.
class Definition : public DefinitionWorld {
  protected:
    TBVXSchema& Schema() { return *World.Catalog().DefaultSchema; }
    // With false as its second argument the lookup answers nullptr for an unknown name, and the
    // tests rely on that to show that a table is gone. The pointer belongs to the schema and must
    // not be used once the table is dropped.
    TBVXBaseTable* Table(const std::string& Name) {
        return static_cast<TBVXBaseTable*>(Schema().BaseTables->FindByName(Name, false));
    }
    // The names of the items of List that are not hidden, in order.
    template <class TList>
    static TTexts VisibleNames(const TList* List) {
        TTexts names;
        // A null List ends the loop at once and gives an empty result, so the callers below can
        // pass nullptr for a table that does not exist. An empty answer therefore does not tell a
        // missing table from one without visible items.
        for (int32_t i = 0; List && i < List->Count; ++i)
            if (!List->GetItem(i)->Hidden) names.push_back(List->GetItem(i)->Name);
        return names;
    }
    // A table's visible columns, constraints and indexes.
    TTexts Columns(const std::string& TableName) {
        TBVXBaseTable* table = Table(TableName);
        return VisibleNames(table ? table->Columns.get() : nullptr);
    }
    // An empty result may also mean that the table does not exist. Tests that expect no
    // constraints should make sure by other means that the table is there.
    TTexts Constraints(const std::string& TableName) {
        TBVXBaseTable* table = Table(TableName);
        return VisibleNames(table ? table->Constraints.get() : nullptr);
    }
    TTexts Indexes(const std::string& TableName) {
        TBVXBaseTable* table = Table(TableName);
        return VisibleNames(table ? table->Indexes.get() : nullptr);
    }
    // The parameters of the procedure Name after a call with Argument, the
    // prepared procedure freed again.
    TTexts Call(const std::string& Name, int Argument) {
        TBVXLocalProcedureManager& procedure = World.Call(Name, {Argument});
        // The texts are copied out before Free, because procedure is a reference to an object that
        // Free gives back. In and out parameters both appear, in order: Scale called with 4 gives
        // "4" and then "40".
        TTexts texts = TQueryWorld::ParamTexts(procedure);
        World.Free(procedure);
        return texts;
    }
    // The values come back as text, one inner list for each row, with a null value as "NULL".
    // Numbers must therefore be compared as strings, or converted first when their size matters.
    std::vector<std::vector<std::string>> Rows(const std::string& Query) {
        return World.Result(Query);
    }
};

// A constraint declared on a column takes the column's name as its suffix, and one declared on the
// table takes a number. In the fourth case UNIQUE on a becomes UniqueKey_a and the table's UNIQUE
// (b) becomes UniqueKey_1: the key named by its column does not use up a number. A name given with
// CONSTRAINT replaces the default for both the constraint and its index.
TEST_F(Definition, ConstraintsTakeTheirDefaultNames) {
    struct Case {
        const char* text;
        TTexts constraints;
        // The indexes that come with the declared keys, under the keys' own names. The list is
        // empty for check constraints, which bring no index.
        TTexts indexes;
    };
    const std::vector<Case> kCases = {
        {"CREATE TABLE T (a INTEGER, b INTEGER, CHECK (a < b), CHECK (b < 10))",
         {"Check_1", "Check_2"},
         {}},
        {"CREATE TABLE T (a INTEGER CHECK (a > 0))", {"Check_a"}, {}},
        {"CREATE TABLE T (a INTEGER PRIMARY KEY)", {"PrimaryKey"}, {"PrimaryKey"}},
        {"CREATE TABLE T (a INTEGER UNIQUE, b INTEGER, UNIQUE (b))",
         {"UniqueKey_a", "UniqueKey_1"},
         {"UniqueKey_a", "UniqueKey_1"}},
        {"CREATE TABLE T (a INTEGER, CONSTRAINT Own PRIMARY KEY (a))", {"Own"}, {"Own"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        Exec(c.text);
        EXPECT_EQ(Constraints("T"), c.constraints);
        TTexts indexes;
        // An index called __PrimaryKey is left out of the comparison, so the expected lists need
        // to name just the indexes that belong to declared constraints.
        for (const std::string& name : Indexes("T"))
            if (name != "__PrimaryKey") indexes.push_back(name);
        EXPECT_EQ(indexes, c.indexes);
        // The next case creates T again, and its numbered names must start from 1 once more.
        Exec("DROP TABLE T");
        EXPECT_EQ(Table("T"), nullptr);
    }
}

TEST_F(Definition, ColumnsTakeTheirDefinitions) {
    Exec(
        "CREATE TABLE T (Id INTEGER GENERATED ALWAYS AS IDENTITY (START WITH 5, INCREMENT BY 2), "
        "Name VARCHAR(20) NOT NULL ERROR CODE 10001 MESSAGE 'name?' DESCRIPTION 'who', "
        "Qty INTEGER DEFAULT 3) DESCRIPTION 'stock' VERSION 1.25");
    TBVXBaseTable* table = Table("T");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Columns("T"), (TTexts{"Id", "Name", "Qty"}));
    auto* id = static_cast<TBVXColumn*>(table->Columns->FindByName("Id", true));
    // GENERATED ALWAYS shows in three flags together: the column is an identity, it is not one by
    // default only, and it cannot be written by a statement.
    EXPECT_TRUE(id->Identity);
    EXPECT_FALSE(id->IdentityByDefault);
    EXPECT_TRUE(id->ReadOnly);
    EXPECT_EQ(id->IdentitySeed, 5);
    EXPECT_EQ(id->IdentityIncrement, 2);
    auto* name = static_cast<TBVXColumn*>(table->Columns->FindByName("Name", true));
    EXPECT_TRUE(name->NotNull);
    EXPECT_EQ(name->ErrorCode, 10001);
    EXPECT_EQ(name->ErrorMessage, "name?");
    EXPECT_EQ(name->Length, 20);
    EXPECT_EQ(name->Description, "who");
    auto* qty = static_cast<TBVXColumn*>(table->Columns->FindByName("Qty", true));
    EXPECT_TRUE(qty->HasDefault);
    EXPECT_EQ(table->Description, "stock");
    // The version is held as a whole number, scaled by 10000: 1.25 becomes 12500.
    EXPECT_EQ(table->Version, 12500);
    // Rows go in through the new table's definition: the default fills Qty,
    // the identity counter steps by its increment, NOT NULL refuses with its
    // own code.
    Exec("INSERT INTO T (Name) VALUES ('bolt')");
    Exec("INSERT INTO T (Name, Qty) VALUES ('nut', 8)");
    // Ordering by Name puts bolt, the first row inserted, before nut, the second, so the rows
    // stand in the order of their identity values.
    const auto rows = Rows("SELECT Id, Name, Qty FROM T ORDER BY Name");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "bolt");
    EXPECT_EQ(rows[0][2], "3");
    EXPECT_EQ(rows[1][2], "8");
    // Just the step is compared here, 2 as in INCREMENT BY 2. The first values of sequences have
    // their own test, IdentitySequencesStartAtTheirFirstValue.
    EXPECT_EQ(std::stoi(rows[1][0]) - std::stoi(rows[0][0]), 2);
    // Name is left out and has no default, so it would be null. The error raised is the column's
    // own 10001 in place of a general code.
    EXPECT_EQ(ErrorOf("INSERT INTO T (Qty) VALUES (1)"), 10001);
}

// The clauses are written in the order publish, row, blob, index. The four values differ from one
// another, so a size stored under the wrong clause would show.
TEST_F(Definition, TheBufferSizesOfATableAreTakenInAnyOrder) {
    Exec(
        "CREATE TABLE T (Id INTEGER PRIMARY KEY, Body CLOB) MAX PUBLISH BUFFER SIZE 65536 "
        "MAX ROW BUFFER SIZE 8192 MAX BLOB BUFFER SIZE 16384 MAX INDEX BUFFER SIZE 131072");
    TBVXBaseTable* table = Table("T");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->MaxRowBufferSize, 8192);
    EXPECT_EQ(table->MaxIndexBufferSize, 131072);
    EXPECT_EQ(table->MaxBlobBufferSize, 16384);
    EXPECT_EQ(table->MaxPublishBufferSize, 65536);
    // Writing and reading a CLOB shows that the table can be opened and used with the sizes given,
    // beyond their being recorded in the catalog.
    Exec("INSERT INTO T VALUES (1, 'text')");
    EXPECT_EQ(Rows("SELECT Body FROM T"), (std::vector<std::vector<std::string>>{{"text"}}));
}

TEST_F(Definition, LikeCopiesVisibleColumnsAndAsQueryCopiesRows) {
    World.AddTable("Parts", {"Code INTEGER NOT NULL", "Label VARCHAR(10)"}, {"Code"});
    World.Insert("Parts", {{1, "nut"}, {2, "bolt"}, {3, "gear"}});
    // The columns of Parts take the place of the LIKE element in the list, so Extra, written after
    // it, comes last.
    Exec("CREATE TABLE Copy (LIKE Parts, Extra INTEGER)");
    EXPECT_EQ(Columns("Copy"), (TTexts{"Code", "Label", "Extra"}));
    // The names in parentheses replace the query's own column names by position: Code becomes C
    // and Label becomes L. Of the codes 1, 2 and 3 the condition keeps 2 and 3.
    Exec("CREATE TABLE Big (C, L) AS SELECT Code, Label FROM Parts WHERE Code > 1 WITH DATA");
    EXPECT_EQ(Columns("Big"), (TTexts{"C", "L"}));
    EXPECT_EQ(Rows("SELECT C, L FROM Big ORDER BY C"),
              (std::vector<std::vector<std::string>>{{"2", "bolt"}, {"3", "gear"}}));
    // The query supplies the column here but no rows, although Parts holds three.
    Exec("CREATE TABLE Empty AS SELECT Code FROM Parts WITH NO DATA");
    EXPECT_EQ(Columns("Empty"), (TTexts{"Code"}));
    EXPECT_TRUE(Rows("SELECT Code FROM Empty").empty());
}

TEST_F(Definition, LikeKeepsIdentityDefaultsAndGenerationOnlyWhenIncluded) {
    // Each of the three columns carries one of the properties under test, so a case can tell from
    // a single column whether its option was obeyed.
    Exec(
        "CREATE TABLE Src (Id INTEGER GENERATED BY DEFAULT AS IDENTITY, Qty INTEGER DEFAULT 4, "
        "Twice INTEGER GENERATED ALWAYS AS (Qty * 2))");
    struct Case {
        const char* options;
        bool identity, defaulted, generated;
    };
    // The first case shows that LIKE alone copies none of the three properties. The last gives two
    // options at once and shows that the one left out, the identity, still stays behind.
    const Case kCases[] = {
        {"", false, false, false},
        {" INCLUDING IDENTITY", true, false, false},
        {" INCLUDING DEFAULTS", false, true, false},
        {" INCLUDING GENERATED INCLUDING DEFAULTS", false, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.options);
        Exec(std::string("CREATE TABLE Dst (LIKE Src") + c.options + ")");
        // The options decide about properties and not about columns: Twice is copied in each case,
        // as an ordinary column when GENERATED is not included.
        EXPECT_EQ(Columns("Dst"), (TTexts{"Id", "Qty", "Twice"}));
        TBVXBaseTable* copy = Table("Dst");
        // The lambda holds this round's table pointer, so it has to be made anew inside the loop;
        // Dst is dropped at the end of the round.
        auto column = [copy](const char* Name) {
            return static_cast<TBVXColumn*>(copy->Columns->FindByName(Name, true));
        };
        EXPECT_EQ(column("Id")->Identity, c.identity);
        EXPECT_EQ(column("Qty")->HasDefault, c.defaulted);
        EXPECT_EQ(column("Twice")->Generated, c.generated);
        // A generated column cannot be written, and a plain copy of it must not keep that
        // restriction.
        EXPECT_EQ(column("Twice")->ReadOnly, c.generated);
        // The copies are the new table's own columns.
        EXPECT_NE(column("Qty")->ID, Table("Src")->Columns->FindByName("Qty", true)->ID);
        Exec("DROP TABLE Dst");
    }
}

// The target key records each foreign key that refers to it by the foreign
// key's own ID, which the catalog file keeps: an entry without it names no
// constraint once the catalog is read back.
TEST_F(Definition, AForeignKeyIsRecordedAtItsTargetKeyByItsID) {
    // The cases declare the same key ToP in four ways: as a table constraint, on the column, by
    // ALTER TABLE, and as a reference of a table to itself. table owns the foreign key and target
    // holds the primary key it refers to.
    struct Case {
        const char* setup;  // "" when none
        const char* text;
        const char* table;
        const char* target;
    };
    const Case kCases[] = {
        {"",
         "CREATE TABLE C (n INTEGER, p INTEGER, CONSTRAINT ToP FOREIGN KEY (p) REFERENCES P (id))",
         "C", "P"},
        {"", "CREATE TABLE C (n INTEGER, p INTEGER CONSTRAINT ToP REFERENCES P (id))", "C", "P"},
        {"CREATE TABLE C (n INTEGER, p INTEGER)",
         "ALTER TABLE C ADD CONSTRAINT ToP FOREIGN KEY (p) REFERENCES P (id)", "C", "P"},
        {"",
         "CREATE TABLE C (n INTEGER PRIMARY KEY, p INTEGER, CONSTRAINT ToP FOREIGN KEY (p) "
         "REFERENCES C (n))",
         "C", "C"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // P is created in the self-referencing case too, where nothing refers to it, so that the
        // statements at the end of the round can be the same for each case.
        Exec("CREATE TABLE P (id INTEGER PRIMARY KEY)");
        if (*c.setup) Exec(c.setup);
        Exec(c.text);
        auto* key =
            static_cast<TBVXConstraint*>(Table(c.table)->Constraints->FindByName("ToP", true));
        ASSERT_NE(key, nullptr);
        // Without this check the comparison of the IDs below would also pass if both were still 0.
        EXPECT_NE(key->ID, 0);
        auto* target = static_cast<TBVXConstraint*>(
            Table(c.target)->Constraints->FindByName("PrimaryKey", true));
        // The count is asserted before item 0 is read. It also shows that the reference was
        // entered once and not twice.
        ASSERT_EQ(target->SourceConstraints->Count, 1);
        EXPECT_EQ(target->SourceConstraints->GetItem(0)->ConstraintID, key->ID);
        // Rows keep working: the parent row is found through the entry.
        if (std::string(c.target) == "P") {
            // P holds just the id 1, so p = 1 is accepted and p = 2 is refused for want of a
            // parent. The DELETE is then refused because the row with n = 10 still refers to 1.
            Exec("INSERT INTO P VALUES (1)");
            Exec("INSERT INTO C (n, p) VALUES (10, 1)");
            EXPECT_NE(ErrorOf("INSERT INTO C (n, p) VALUES (11, 2)"), 0);
            EXPECT_NE(ErrorOf("DELETE FROM P"), 0);
        }
        // The key leaves its target's entries when dropped.
        Exec("ALTER TABLE C DROP CONSTRAINT ToP");
        EXPECT_EQ(target->SourceConstraints->Count, 0);
        Exec("DROP TABLE C");
        Exec("DROP TABLE P");
    }
}

TEST_F(Definition, AlteredConstraintsAreEnforcedAndGoWithTheirIndexes) {
    Exec("CREATE TABLE T (a INTEGER, b INTEGER)");
    Exec("INSERT INTO T VALUES (1, 1)");
    Exec("INSERT INTO T VALUES (2, 1)");
    // A unique key the rows break is refused and leaves the table as it was.
    EXPECT_NE(ErrorOf("ALTER TABLE T ADD CONSTRAINT OnB UNIQUE (b)"), 0);
    EXPECT_TRUE(Constraints("T").empty());
    EXPECT_EQ(Indexes("T"), (TTexts{}));
    EXPECT_EQ(Rows("SELECT a, b FROM T ORDER BY a"),
              (std::vector<std::vector<std::string>>{{"1", "1"}, {"2", "1"}}));

    // Two changes go in one statement. The refused key above has left nothing behind, and the
    // unnamed check gets the first number, Check_1.
    Exec("ALTER TABLE T ADD CONSTRAINT OnA UNIQUE (a), ADD CHECK (b < 10)");
    EXPECT_EQ(Constraints("T"), (TTexts{"OnA", "Check_1"}));
    // Each of these two rows breaks one rule only. The first repeats a = 1 while b = 5 passes the
    // check; the second has a new a = 3, but 50 is not below 10.
    EXPECT_NE(ErrorOf("INSERT INTO T VALUES (1, 5)"), 0);
    EXPECT_NE(ErrorOf("INSERT INTO T VALUES (3, 50)"), 0);
    Exec("ALTER TABLE T RENAME CONSTRAINT OnA TO KeyA");
    EXPECT_EQ(Constraints("T"), (TTexts{"KeyA", "Check_1"}));
    // The value 2 is already in a and b = 7 passes the check, so the refusal comes from the key
    // under its new name: a rename keeps it enforced.
    EXPECT_NE(ErrorOf("INSERT INTO T VALUES (2, 7)"), 0);

    // A key declared on an added column gets its enforcing index too.
    Exec("ALTER TABLE T ADD COLUMN c INTEGER UNIQUE");
    EXPECT_EQ(Constraints("T"), (TTexts{"KeyA", "Check_1", "UniqueKey_c"}));
    Exec("INSERT INTO T VALUES (3, 3, 30)");
    // The values of a and b are new and allowed, which leaves the repeated 30 in c as the one
    // reason to refuse.
    EXPECT_NE(ErrorOf("INSERT INTO T VALUES (4, 4, 30)"), 0);

    Exec("ALTER TABLE T DROP CONSTRAINT KeyA, DROP CONSTRAINT Check_1");
    EXPECT_EQ(Constraints("T"), (TTexts{"UniqueKey_c"}));
    // The index that enforced the key must go with it. If it stayed it could still refuse repeated
    // values of a.
    for (const std::string& name : Indexes("T")) EXPECT_NE(name, "KeyA");
    // This row would have broken both dropped constraints, with a = 1 repeated and b = 50 over the
    // limit. Its c is 31 because UniqueKey_c still stands.
    Exec("INSERT INTO T VALUES (1, 50, 31)");
    EXPECT_EQ(
        Rows("SELECT a, b FROM T ORDER BY a, b"),
        (std::vector<std::vector<std::string>>{{"1", "1"}, {"1", "50"}, {"2", "1"}, {"3", "3"}}));
}

// Each insert leaves out what the test wants filled in. The first row gives Qty itself, the second
// takes the changed default 9, and the third finds no default and gets null; earlier rows are not
// rewritten by either change.
TEST_F(Definition, AlterColumnChangesItsDefaultAndRestartsItsIdentity) {
    Exec(
        "CREATE TABLE T (Id INTEGER GENERATED ALWAYS AS IDENTITY, Qty INTEGER DEFAULT 1, "
        "Tag VARCHAR(5))");
    Exec("INSERT INTO T (Qty) VALUES (5)");
    Exec("ALTER TABLE T ALTER COLUMN Qty SET 9");
    Exec("INSERT INTO T (Tag) VALUES ('x')");
    Exec("ALTER TABLE T ALTER COLUMN Qty DROP DEFAULT");
    Exec("INSERT INTO T (Tag) VALUES ('y')");
    EXPECT_EQ(Rows("SELECT Qty FROM T ORDER BY Id"),
              (std::vector<std::vector<std::string>>{{"5"}, {"9"}, {"NULL"}}));
    Exec("ALTER TABLE T ALTER COLUMN Id RESTART WITH 100");
    // Qty = 7 occurs in no other row, so the query below can find this row without knowing its Id.
    Exec("INSERT INTO T (Qty) VALUES (7)");
    const auto restarted = Rows("SELECT Id FROM T WHERE Qty = 7");
    ASSERT_EQ(restarted.size(), 1u);
    EXPECT_GE(std::stoi(restarted[0][0]), 100);
    // The rows written before keep their identity values.
    EXPECT_EQ(Rows("SELECT Qty FROM T WHERE Id < 100 ORDER BY Id").size(), 3u);
}

// START WITH gives a sequence's first value, INCREMENT BY its step; without
// them it starts at 1 and steps by 1. RESTART WITH n makes n the next value,
// whether the rows are rewritten or copied into new files.
TEST_F(Definition, IdentitySequencesStartAtTheirFirstValue) {
    // identity is pasted behind AS IDENTITY and restart behind the ALTER TABLE text, so a text
    // that is not empty has to begin with a space.
    struct Case {
        const char* identity;
        const char* restart;  // table options of the ALTER TABLE, or ""
        TTexts values;        // three rows, the restart, one more row
    };
    // In the second case the rows get 5, 7 and 9, the restart makes 50 the next value, and the
    // step of 2 still holds after it, giving 52. The last case starts at 0, which must count as a
    // given value and not as a missing one, and adds a table option to the restart.
    const Case kCases[] = {
        {"", "", {"1", "2", "3", "50", "51"}},
        {" (START WITH 5, INCREMENT BY 2)", "", {"5", "7", "9", "50", "52"}},
        {" (START WITH 10, INCREMENT BY 10)", "", {"10", "20", "30", "50", "60"}},
        {" (START WITH 0)", " ENCRYPTED", {"0", "1", "2", "50", "51"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.identity);
        Exec(std::string("CREATE TABLE T (Id INTEGER GENERATED ALWAYS AS IDENTITY") + c.identity +
             ", Tag INTEGER)");
        // Tag records the order of insertion. Sorting by it lists the identity values as they were
        // handed out, even where a restart might go below earlier values.
        for (int tag = 1; tag <= 3; ++tag)
            Exec("INSERT INTO T (Tag) VALUES (" + std::to_string(tag) + ")");
        Exec(std::string("ALTER TABLE T ALTER COLUMN Id RESTART WITH 50") + c.restart);
        for (int tag = 4; tag <= 5; ++tag)
            Exec("INSERT INTO T (Tag) VALUES (" + std::to_string(tag) + ")");
        TTexts ids;
        for (const auto& row : Rows("SELECT Id FROM T ORDER BY Tag")) ids.push_back(row[0]);
        EXPECT_EQ(ids, c.values);
        Exec("DROP TABLE T");
    }
}

TEST_F(Definition, AlterTableMovesAddsAndDropsColumnsKeepingRows) {
    Exec("CREATE TABLE T (a INTEGER, b INTEGER, c INTEGER, d INTEGER)");
    Exec("INSERT INTO T VALUES (1, 2, 3, 4)");
    struct Case {
        const char* change;
        TTexts columns;
    };
    // The cases build on one another: each starts from the column order the case before it left,
    // so they cannot be reordered or run alone. Positions count from 1. A position of 0 puts the
    // column first, and one past the end, such as 9 or 99, puts it last.
    const std::vector<Case> kCases = {
        {"ALTER COLUMN c MOVE TO 1", {"c", "a", "b", "d"}},
        {"ALTER COLUMN c MOVE TO 3", {"a", "b", "c", "d"}},
        {"ALTER COLUMN a MOVE TO 9", {"b", "c", "d", "a"}},
        {"ADD COLUMN x INTEGER AT 1", {"x", "b", "c", "d", "a"}},
        {"DROP COLUMN x", {"b", "c", "d", "a"}},
        {"ADD COLUMN y INTEGER AT 0", {"y", "b", "c", "d", "a"}},
        {"ADD COLUMN z INTEGER AT 99", {"y", "b", "c", "d", "a", "z"}},
        {"DROP COLUMN y", {"b", "c", "d", "a", "z"}},
        {"DROP COLUMN z", {"b", "c", "d", "a"}},
        {"RENAME COLUMN d TO e", {"b", "c", "e", "a"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.change);
        Exec(std::string("ALTER TABLE T ") + c.change);
        EXPECT_EQ(Columns("T"), c.columns);
        // The columns are read by name, so the values must follow their columns through each move.
        // The query leaves out d, which the last case renames.
        EXPECT_EQ(Rows("SELECT a, b, c FROM T"),
                  (std::vector<std::vector<std::string>>{{"1", "2", "3"}}));
    }
    // Three refusals with three codes: 200 for a system column, 100 for a restart on a column that
    // is no identity, and 401 for a column that does not exist. The check after them shows that
    // none changed the table.
    EXPECT_EQ(ErrorOf("ALTER TABLE T ALTER COLUMN \"__RowID\" DESCRIPTION 'x'"), 200);
    EXPECT_EQ(ErrorOf("ALTER TABLE T ALTER COLUMN a RESTART WITH 4"), 100);
    EXPECT_EQ(ErrorOf("ALTER TABLE T DROP COLUMN nosuch"), 401);
    EXPECT_EQ(Columns("T"), (TTexts{"b", "c", "e", "a"}));
}

TEST_F(Definition, RenameAndDropTables) {
    Exec("CREATE TABLE Old (a INTEGER)");
    Exec("INSERT INTO Old VALUES (7)");
    Exec("RENAME TABLE Old TO Fresh");
    EXPECT_EQ(Table("Old"), nullptr);
    EXPECT_EQ(Rows("SELECT a FROM Fresh"), (std::vector<std::vector<std::string>>{{"7"}}));
    Exec("CREATE VIEW V AS SELECT a FROM Fresh");
    // The view reads from Fresh, so the table cannot be dropped under it and the error is 201.
    // Once the view is gone the same statement succeeds, and a second attempt finds no table and
    // gives 401.
    EXPECT_EQ(ErrorOf("DROP TABLE Fresh"), 201);
    Exec("DROP VIEW V");
    Exec("DROP TABLE Fresh");
    EXPECT_EQ(Table("Fresh"), nullptr);
    EXPECT_EQ(ErrorOf("DROP TABLE Fresh"), 401);
}

// A query's result table, kept after its query for the next query of the
// same shape, never serves a query over a table defined anew differently.
TEST_F(Definition, AResultAfterADefinitionHasTheNewTablesShape) {
    using TRows = std::vector<std::vector<std::string>>;
    Exec("CREATE TABLE T (a INTEGER)");
    Exec("INSERT INTO T VALUES (20)");
    Exec("INSERT INTO T VALUES (3)");
    // As integers 3 comes before 20, while as text "20" comes before "3". The order of the rows
    // thus shows which column type the result table was built with.
    EXPECT_EQ(Rows("SELECT a FROM T ORDER BY a"), (TRows{{"3"}, {"20"}}));
    // The finished query has left its result table behind as a spare. This makes sure there is one
    // of the old shape that the query on the new table could wrongly pick up.
    EXPECT_EQ(World.DatabaseManager().SpareResultTables.size(), 1u);
    Exec("DROP TABLE T");
    Exec("CREATE TABLE T (a VARCHAR(10))");
    Exec("INSERT INTO T VALUES ('20')");
    Exec("INSERT INTO T VALUES ('3')");
    EXPECT_EQ(Rows("SELECT a FROM T ORDER BY a"), (TRows{{"20"}, {"3"}})) << "ordered as text";
    // The column goes back to INTEGER with its rows converted, so the third query has the shape of
    // the first.
    Exec("ALTER TABLE T ALTER a AS INTEGER");
    EXPECT_EQ(Rows("SELECT a FROM T ORDER BY a"), (TRows{{"3"}, {"20"}}));
    // Three queries have run, but the third could take the spare integer table of the first, so
    // the count is 2 and not 3.
    EXPECT_EQ(World.DatabaseManager().SpareResultTables.size(), 2u) << "one spare of each shape";
}

TEST_F(Definition, TemporaryTablesLiveBesideTheBaseTables) {
    Exec("CREATE TEMPORARY TABLE Scratch (a INTEGER)");
    // A temporary table is entered in a list of its own, and a search among the base tables does
    // not find it. SQL statements still reach it by its plain name.
    EXPECT_EQ(Table("Scratch"), nullptr);
    EXPECT_NE(Schema().TemporaryTables->FindByName("Scratch", false), nullptr);
    Exec("INSERT INTO Scratch VALUES (4)");
    EXPECT_EQ(Rows("SELECT a FROM Scratch"), (std::vector<std::vector<std::string>>{{"4"}}));
    Exec("DROP TABLE Scratch");
    EXPECT_EQ(Schema().TemporaryTables->FindByName("Scratch", false), nullptr);
}

// A statement that fails between Begin and End cancels: nothing of the
// object stays, the catalog update is closed (the next definition runs),
// and the failure is logged with the statement's function code.
TEST_F(Definition, FailuresCancelAndAreLoggedWithTheStatementsCode) {
    // The generated column c depends on a, which is what makes DROP COLUMN a fail with 201 in the
    // cases below.
    Exec("CREATE TABLE T (a INTEGER, b VARCHAR(10), c INTEGER GENERATED ALWAYS AS (a * 2))");
    Exec("CREATE TABLE W (x INTEGER)");
    // V is there so that CREATE VIEW V meets a name already taken and fails with 400.
    Exec("CREATE VIEW V AS SELECT x FROM W");
    struct Case {
        const char* text;
        int32_t code;
        int32_t functionCode;
    };
    // The errors are 401 for a name that is not found, 400 for one already in use and 201 for an
    // object something else depends on. The last number belongs to the kind of statement and not
    // to the error: the three CREATE TABLE cases share 120 whether they fail with 401 or 400.
    const Case kCases[] = {
        {"CREATE TABLE U (a INTEGER, FOREIGN KEY (a) REFERENCES Nosuch (a))", 401, 120},
        {"CREATE TABLE U (a INTEGER, UNIQUE (nosuch))", 401, 120},
        {"CREATE TABLE T (a INTEGER)", 400, 120},
        {"ALTER TABLE T ADD COLUMN a INTEGER", 400, 121},
        {"ALTER TABLE T DROP COLUMN a", 201, 121},
        {"DROP TABLE Nosuch", 401, 122},
        {"RENAME TABLE Nosuch TO U", 401, 128},
        {"CREATE INDEX I ON T (nosuch)", 401, 140},
        {"CREATE TEXT INDEX I ON T (b) FILTER TYPE COLUMN nosuch", 401, 140},
        {"DROP INDEX Nosuch FROM T", 401, 142},
        {"CREATE TRIGGER G AFTER UPDATE OF nosuch ON T BEGIN END", 401, 150},
        {"DROP TRIGGER Nosuch FROM T", 401, 152},
        {"ENABLE TRIGGER Nosuch ON T", 401, 155},
        {"DISABLE TRIGGER Nosuch ON T", 401, 156},
        {"CREATE VIEW V AS SELECT b FROM T", 400, 130},
        {"DROP VIEW Nosuch", 401, 132},
        {"RENAME VIEW Nosuch TO W", 401, 134},
        {"DROP FUNCTION Nosuch", 401, 162},
        {"DROP PROCEDURE Nosuch", 401, 172},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Entries of earlier cases must go first; otherwise a code logged before, such as 120,
        // would satisfy the check for a later statement.
        World.Session().LogEntries.clear();
        EXPECT_EQ(ErrorOf(c.text), c.code);
        EXPECT_TRUE(LoggedWith(c.functionCode));
    }
    // Two failed CREATE TABLE statements and a failed rename named U, so it must not exist. The
    // checks after this one look in the same way for leftovers in T.
    EXPECT_EQ(Table("U"), nullptr);
    EXPECT_EQ(Columns("T"), (TTexts{"a", "b", "c"}));
    EXPECT_TRUE(Indexes("T").empty() || Indexes("T") == TTexts{"__PrimaryKey"});
    EXPECT_EQ(Table("T")->Triggers->Count, 0);
    Exec("CREATE TABLE U (a INTEGER)");
    EXPECT_NE(Table("U"), nullptr);
}

// The checks of a definition come in one order; each names the statement.
TEST_F(Definition, ChecksComeInTheirOrder) {
    World.AddTable("Parts", {"Code INTEGER NOT NULL"}, {"Code"});
    AddClerk();
    TBVXDatabaseContainer& database = *World.DatabaseManager().Database;
    // The conditions are bits, so one case can set several at once.
    enum : uint32_t { kReadOnly = 2, kTransaction = 4, kNoRights = 8, kSystem = 16 };
    struct Case {
        uint32_t conditions;
        int32_t code;
    };
    // Each case drops the condition that answered in the case before it. With all four set the
    // answer is 403; without the read-only database it is 404, then 503 for missing rights, and
    // with the system flag alone 200. The code thus shows which check comes first among those that
    // would fail.
    const Case kCases[] = {
        {kReadOnly | kTransaction | kNoRights | kSystem, 403},
        {kTransaction | kNoRights | kSystem, 404},
        {kNoRights | kSystem, 503},
        {kSystem, 200},
    };
    struct Statement {
        const char* text;
        const char* named;
    };
    const Statement kStatements[] = {
        {"CREATE TABLE Fresh (a INTEGER)", "CREATE TABLE Fresh"},
        {"DROP TABLE Parts", "DROP TABLE Parts"},
        {"RENAME TABLE Parts TO Other", "RENAME TABLE Parts TO Other"},
    };
    for (const Statement& s : kStatements)
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(s.text) + " / " + std::to_string(c.conditions));
            // The statement is prepared by the administrator before the conditions are set, so
            // they are met when it runs and not during its preparation.
            TBVXLocalStatementManager& statement = World.Prepare(s.text);
            // Clerk may see the table; with rights he may also define.
            Exec("GRANT SELECT ON TABLE Parts TO Clerk");
            // The bit stands for rights that are missing, so the grants are made when it is not
            // set. They are made on the database, for creating, altering and dropping.
            if (!(c.conditions & kNoRights))
                for (int32_t privilege : {piCreate, piAlter, piDrop})
                    database.Grant(World.Session().CurrentUser, *Clerk(), privilege);
            TBVXBaseTable& parts = *Table("Parts");
            // The flag is set on the database as well as on Parts, because CREATE TABLE has no
            // existing table whose flag it could meet.
            if (c.conditions & kSystem) database.System = parts.System = true;
            if (c.conditions & kTransaction) World.DatabaseManager().StartTransaction({}, -1);
            if (c.conditions & kReadOnly) database.ReadOnly = true;
            // The user changes last, since the grants and the start of the transaction belong to
            // the setup and are done as the administrator.
            World.Session().CurrentUser = Clerk();
            // The code stays 0 if the statement unexpectedly succeeds, which matches none of the
            // expected codes.
            int32_t code = 0;
            std::string message;
            try {
                World.ExecuteStatement(statement);
            } catch (const EBVXException& e) {
                code = e.ErrorCode;
                message = e.ErrorMsg;
            }
            // The state is put back before anything is checked, and EXPECT does not leave the
            // loop, so a failing round does not pass its conditions on to the next one.
            World.Session().CurrentUser = World.Session().Config->AdministratorUser;
            database.ReadOnly = false;
            if (c.conditions & kTransaction) World.DatabaseManager().Rollback();
            database.System = false;
            Table("Parts")->System = false;
            // Clerk loses the rights granted on the database, so that a later round with kNoRights
            // really finds him without them.
            database.RevokeAll(*Clerk());
            World.Free(statement);
            EXPECT_EQ(code, c.code) << message;
            // The message for a system object, code 200, is not required to contain the
            // statement's text.
            if (c.code != 200) {
                EXPECT_NE(message.find(s.named), std::string::npos) << message;
            }
        }
    // None of the twelve rounds may have carried out its statement: Parts was neither dropped nor
    // renamed, and Fresh was never made.
    EXPECT_NE(Table("Parts"), nullptr);
    EXPECT_EQ(Table("Fresh"), nullptr);
}

TEST_F(Definition, IndexesAreCreatedAndDropped) {
    Exec("CREATE TABLE T (a INTEGER, b VARCHAR(20))");
    Exec("INSERT INTO T VALUES (2, 'x')");
    Exec("INSERT INTO T VALUES (1, 'y')");
    Exec("CREATE INDEX ByA ON T (a DESC) DESCRIPTION 'down'");
    auto* index = static_cast<TBVXIndex*>(Table("T")->Indexes->FindByName("ByA", true));
    EXPECT_EQ(index->Description, "down");
    ASSERT_EQ(index->Columns->Count, 1);
    EXPECT_TRUE(index->Columns->GetItem(0)->Descending);
    Exec("CREATE TEXT INDEX Words ON T (b) INDEXED WORD LENGTH 12");
    auto* words = static_cast<TBVXIndex*>(Table("T")->Indexes->FindByName("Words", true));
    EXPECT_EQ(words->IndexType, itTextIndex);
    EXPECT_EQ(words->IndexedWordLength, 12);
    // A failed creation must leave no half-made index behind, so the name is looked up afterwards.
    EXPECT_EQ(ErrorOf("CREATE INDEX Bad ON T (nosuch)"), 401);
    EXPECT_EQ(Table("T")->Indexes->FindByName("Bad", false), nullptr);
    Exec("DROP INDEX ByA FROM T");
    EXPECT_EQ(Table("T")->Indexes->FindByName("ByA", false), nullptr);
}

TEST_F(Definition, TriggersTakeTheirPositionsAndSwitchInMemory) {
    Exec("CREATE TABLE T (a INTEGER, b INTEGER)");
    Exec("CREATE TRIGGER First BEFORE INSERT ON T BEGIN END");
    Exec("CREATE TRIGGER Second AFTER UPDATE OF b ON T WHEN (NEWROW.b > 0) BEGIN END");
    // Without AT a trigger goes behind those already there, as Second does after First. Position 0
    // puts this one in front, and the 100 below is past the end and puts Last at the end.
    Exec("CREATE TRIGGER Front ERROR DELETE ON T AT 0 BEGIN END");
    Exec("CREATE TRIGGER Last AFTER ALL ON T AT 100 BEGIN END");
    TTexts order;
    TBVXBaseTable* table = Table("T");
    for (int32_t i = 0; i < table->Triggers->Count; ++i)
        order.push_back(table->Triggers->GetItem(i)->Name);
    EXPECT_EQ(order, (TTexts{"Front", "First", "Second", "Last"}));
    struct Case {
        const char* name;
        // The expected numbers follow from the statements: time is 1 for BEFORE, 2 for AFTER and 3
        // for ERROR; type is 1 for INSERT, 2 for UPDATE, 3 for DELETE and 4 for ALL. columns
        // counts the names after OF, which just Second has.
        int32_t time, type, columns;
    };
    const Case kCases[] = {
        {"First", 1, 1, 0}, {"Second", 2, 2, 1}, {"Front", 3, 3, 0}, {"Last", 2, 4, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        auto* trigger = static_cast<TBVXTrigger*>(table->Triggers->FindByName(c.name, true));
        EXPECT_EQ(trigger->ActionTime, c.time);
        EXPECT_EQ(trigger->ActionType, c.type);
        EXPECT_EQ(trigger->Columns->Count, c.columns);
    }
    // The pointer is kept across both statements on purpose: the switch must show on the trigger
    // object already in memory, without looking it up again.
    auto* second = static_cast<TBVXTrigger*>(table->Triggers->FindByName("Second", true));
    Exec("DISABLE TRIGGER Second ON T");
    EXPECT_FALSE(second->Enabled);
    Exec("ENABLE TRIGGER Second ON T");
    EXPECT_TRUE(second->Enabled);
    Exec("RENAME TRIGGER Second ON T TO Other");
    EXPECT_NE(table->Triggers->FindByName("Other", false), nullptr);
    Exec("DROP TRIGGER Other FROM T");
    EXPECT_EQ(table->Triggers->FindByName("Other", false), nullptr);
}

TEST_F(Definition, ViewsAndRoutinesAreCreatedRenamedAndDropped) {
    World.AddTable("Parts", {"Code INTEGER NOT NULL", "Label VARCHAR(10)"}, {"Code"});
    World.Insert("Parts", {{1, "nut"}, {2, "bolt"}});
    Exec("CREATE VIEW Small AS SELECT Code, Label FROM Parts WHERE Code < 2 DESCRIPTION 'few'");
    EXPECT_EQ(Rows("SELECT Label FROM Small"), (std::vector<std::vector<std::string>>{{"nut"}}));
    Exec("CREATE VIEW Smaller AS SELECT Label FROM Small");
    // Smaller reads from Small, so a view is protected by the views that use it, just as a table
    // is. That is also why Smaller is dropped first at the end.
    EXPECT_EQ(ErrorOf("DROP VIEW Small"), 201);
    Exec(
        "CREATE FUNCTION Twice (IN n INTEGER) RETURNS INTEGER BEGIN RETURN n * 2; END "
        "DESCRIPTION 'doubles'");
    EXPECT_EQ(Rows("SELECT Twice(Code) FROM Parts ORDER BY Code"),
              (std::vector<std::vector<std::string>>{{"2"}, {"4"}}));
    Exec("RENAME FUNCTION Twice TO Double");
    EXPECT_EQ(Rows("SELECT Double(Code) FROM Parts WHERE Code = 2"),
              (std::vector<std::vector<std::string>>{{"4"}}));
    Exec("CREATE PROCEDURE Scale (IN a INTEGER, OUT b INTEGER) BEGIN SET b = a * 10; END");
    EXPECT_EQ(Call("Scale", 4), (TTexts{"4", "40"}));
    // Call prepares the procedure anew each time, so the second call runs the new body: 4 + 1
    // gives 5 where 4 * 10 gave 40.
    Exec("ALTER PROCEDURE Scale (IN a INTEGER, OUT b INTEGER) BEGIN SET b = a + 1; END");
    EXPECT_EQ(Call("Scale", 4), (TTexts{"4", "5"}));
    Exec("DROP PROCEDURE Scale");
    EXPECT_EQ(Schema().Procedures->FindByName("Scale", false), nullptr);
    Exec("DROP VIEW Smaller");
    Exec("DROP VIEW Small");
    EXPECT_EQ(Schema().Views->FindByName("Small", false), nullptr);
}

TEST_F(Definition, ViewsTakeTheirOptionsAndRenameReachesTheirUsers) {
    World.AddTable("Parts", {"Code INTEGER NOT NULL", "Label VARCHAR(10)"}, {"Code"});
    World.Insert("Parts", {{1, "nut"}, {2, "bolt"}});
    Exec("CREATE VIEW Small AS SELECT Code, Label FROM Parts WHERE Code < 2 WITH CHECK OPTION");
    auto* small = static_cast<TBVXView*>(Schema().Views->FindByName("Small", true));
    EXPECT_TRUE(small->WithCheck);
    // A plain selection from one table can be updated through the view. The COUNT(*) in Counted
    // below makes a view that cannot.
    EXPECT_TRUE(small->Updateable);
    Exec("CREATE VIEW Counted AS SELECT COUNT(*) AS N FROM Small");
    auto* counted = static_cast<TBVXView*>(Schema().Views->FindByName("Counted", true));
    EXPECT_FALSE(counted->Updateable);
    EXPECT_EQ(Rows("SELECT N FROM Counted"), (std::vector<std::vector<std::string>>{{"1"}}));
    // The view that uses Small follows it to its new name.
    Exec("RENAME VIEW Small TO Few");
    EXPECT_EQ(Rows("SELECT N FROM Counted"), (std::vector<std::vector<std::string>>{{"1"}}));
    // The refusal shows that the dependency of Counted was carried over to the new name and not
    // lost in the rename.
    EXPECT_EQ(ErrorOf("DROP VIEW Few"), 201);
    // Unlike a drop, a new definition is allowed while another view uses this one. The limit of 3
    // lets in both rows, so the count seen through Counted goes from 1 to 2.
    Exec("ALTER VIEW Few AS SELECT Code, Label FROM Parts WHERE Code < 3");
    EXPECT_EQ(Rows("SELECT N FROM Counted"), (std::vector<std::vector<std::string>>{{"2"}}));
}

// The same text prepared before and after a change of the schema: the second
// preparation answers from the schema as it now is, or fails naming what is
// gone.
TEST_F(Definition, APreparationAfterASchemaChangeFollowsTheChange) {
    using TRows = std::vector<std::vector<std::string>>;
    // missing decides how a case is judged: when it is set the second preparation has to fail and
    // name it, and when it is nullptr the rows are compared.
    struct Case {
        const char* name;
        const char* text;
        TTexts change;
        TRows rows;           // the second preparation's rows, when it runs
        const char* missing;  // else a name its error gives
        bool asClerk;         // both preparations by Clerk
    };
    // The rows after a change show whether the text was resolved again. After ADD COLUMN the star
    // covers c as well, with null in the old rows; after ALTER VIEW the same star gives b, 10 and
    // 20, in place of a. The index cases expect the same rows with or without the index.
    const std::vector<Case> kCases = {
        {"column dropped", "SELECT a, b FROM T", {"ALTER TABLE T DROP COLUMN b"}, {}, "b", false},
        {"column added",
         "SELECT * FROM T",
         {"ALTER TABLE T ADD COLUMN c INTEGER"},
         {{"1", "10", "NULL"}, {"2", "20", "NULL"}},
         nullptr,
         false},
        {"table renamed", "SELECT a FROM T", {"RENAME TABLE T TO U"}, {}, "T", false},
        {"table made again with other columns",
         "SELECT * FROM T",
         {"DROP TABLE T", "CREATE TABLE T (x VARCHAR(5))", "INSERT INTO T VALUES ('new')"},
         {{"new"}},
         nullptr,
         false},
        {"index added",
         "SELECT a FROM T WHERE b = 20",
         {"CREATE INDEX OnB ON T (b)"},
         {{"2"}},
         nullptr,
         false},
        {"index dropped",
         "SELECT a FROM T WHERE a = 2",
         {"CREATE INDEX OnA ON T (a)", "DROP INDEX OnA FROM T"},
         {{"2"}},
         nullptr,
         false},
        {"view redefined",
         "SELECT * FROM V",
         {"ALTER VIEW V AS SELECT b FROM T"},
         {{"10"}, {"20"}},
         nullptr,
         false},
        {"view dropped", "SELECT * FROM V", {"DROP VIEW V"}, {}, "V", false},
        {"privilege revoked",
         "SELECT a FROM T",
         {"REVOKE SELECT ON TABLE T FROM Clerk"},
         {},
         "T",
         true},
    };
    TBVXUser* clerk = AddClerk();
    TBVXUser* administrator = World.Session().Config->AdministratorUser;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The view is needed when the text reads from V, recognised by a space followed by a
        // capital V. A new case must keep that pair of characters out of a query that does not use
        // the view.
        const bool view = std::string(c.text).find(" V") != std::string::npos;
        Exec("CREATE TABLE T (a INTEGER, b INTEGER)");
        Exec("INSERT INTO T VALUES (1, 10), (2, 20)");
        if (view) Exec("CREATE VIEW V AS SELECT a FROM T");
        // The grant is repeated in each round because T is a new table each time.
        Exec("GRANT SELECT ON TABLE T TO Clerk");
        if (c.asClerk) World.Session().CurrentUser = clerk;
        // The first preparation has to succeed and give rows. Otherwise a failure of the second
        // would say nothing about the change.
        EXPECT_FALSE(World.StatementRows(c.text).empty());
        // The changes are made by the administrator even when both preparations are Clerk's, since
        // the REVOKE case is about taking a right away from Clerk himself.
        World.Session().CurrentUser = administrator;
        for (const std::string& change : c.change) Exec(change);
        if (c.asClerk) World.Session().CurrentUser = clerk;
        if (c.missing) {
            std::string message;
            int32_t code = 0;
            try {
                (void)World.StatementRows(c.text);
            } catch (const EBVXException& e) {
                code = e.ErrorCode;
                message = e.ErrorMsg;
            }
            // Any error will do here, but its message has to contain the name that is gone or no
            // longer allowed.
            EXPECT_NE(code, 0);
            EXPECT_NE(message.find(c.missing), std::string::npos) << message;
        } else {
            EXPECT_EQ(World.StatementRows(c.text), c.rows);
        }
        World.Session().CurrentUser = administrator;
        // The view goes before its table, because a table that a view uses cannot be dropped. The
        // case that dropped V itself has nothing left to remove.
        if (view && c.change.front() != "DROP VIEW V") Exec("DROP VIEW V");
        // The rename case leaves the table under the name U, and the other cases leave it as T.
        Exec(Table("U") ? "DROP TABLE U" : "DROP TABLE T");
    }
}

TEST_F(Definition, GrantAndRevokeOnCatalogObjects) {
    World.AddTable("Parts", {"Code INTEGER NOT NULL"}, {"Code"});
    TBVXUser* clerk = AddClerk();
    Exec("GRANT SELECT, INSERT ON TABLE Parts TO Clerk");
    TBVXBaseTable* parts = Table("Parts");
    // HasPrivilege takes the number of a privilege. 0 and 1 are the SELECT and INSERT just
    // granted, and 3 is one that Clerk gets only through ALL PRIVILEGES below.
    EXPECT_TRUE(parts->HasPrivilege(*clerk, 0));
    EXPECT_TRUE(parts->HasPrivilege(*clerk, 1));
    EXPECT_FALSE(parts->HasPrivilege(*clerk, 3));
    Exec("REVOKE INSERT ON TABLE Parts FROM Clerk");
    EXPECT_FALSE(parts->HasPrivilege(*clerk, 1));
    Exec("GRANT ALL PRIVILEGES ON TABLE Parts TO Clerk");
    EXPECT_TRUE(parts->HasPrivilege(*clerk, 3));
    // A non-administrator is refused with the statement's text.
    World.Session().CurrentUser = clerk;
    std::string message;
    EXPECT_EQ(ErrorOf("GRANT DELETE ON TABLE Parts TO Clerk", &message), 502);
    // The message does not repeat the statement as it was typed: the privilege appears as Delete
    // and the word TABLE is left out.
    EXPECT_NE(message.find("GRANT Delete ON Parts TO Clerk"), std::string::npos) << message;
    EXPECT_TRUE(LoggedWith(80));
}

TEST_F(Definition, GrantsRunPrivilegeByPrivilegeAndStopAtTheFirstFailure) {
    World.AddTable("Parts", {"Code INTEGER NOT NULL"}, {"Code"});
    TBVXUser* clerk = AddClerk();
    TBVXBaseTable* parts = Table("Parts");
    // Each privilege goes to every grantee before the next privilege: the
    // unknown grantee stops the statement after Clerk got SELECT only.
    EXPECT_EQ(ErrorOf("GRANT SELECT, INSERT ON TABLE Parts TO Clerk, Nobody"), 401);
    EXPECT_TRUE(parts->HasPrivilege(*clerk, piSelect));
    EXPECT_FALSE(parts->HasPrivilege(*clerk, piInsert));
    EXPECT_TRUE(LoggedWith(80));

    // ALL reaches every kind of catalog object and REVOKE ALL takes it back.
    Exec("CREATE VIEW V AS SELECT Code FROM Parts");
    Exec("CREATE FUNCTION F (n INTEGER) RETURNS INTEGER BEGIN RETURN n; END");
    Exec("CREATE PROCEDURE P () BEGIN END");
    struct Case {
        const char* kind;
        const char* name;
        // Pointers to the schema's own lists, held as their common base type so that one loop can
        // search the four kinds alike.
        TBVXConfigObjects* list;
        int32_t granted;  // one of the privileges ALL stands for on the kind
    };
    const Case kCases[] = {
        {"TABLE", "Parts", Schema().BaseTables.get(), piDelete},
        {"VIEW", "V", Schema().Views.get(), piUpdate},
        {"FUNCTION", "F", Schema().Functions.get(), piExecute},
        {"PROCEDURE", "P", Schema().Procedures.get(), piExecute},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind);
        auto* object = static_cast<TBVXPrivilegedConfigObject*>(c.list->FindByName(c.name, true));
        Exec(std::string("GRANT ALL PRIVILEGES ON ") + c.kind + " " + c.name + " TO Clerk");
        EXPECT_TRUE(object->HasPrivilege(*clerk, c.granted));
        Exec(std::string("REVOKE ALL PRIVILEGES ON ") + c.kind + " " + c.name + " FROM Clerk");
        // The loop tries each privilege number below piAll, including those that do not apply to
        // the kind. On Parts the revocation also takes back the SELECT left from the first
        // statement of this test.
        for (int32_t privilege = piSelect; privilege < piAll; ++privilege)
            EXPECT_FALSE(object->HasPrivilege(*clerk, privilege)) << privilege;
    }
    // The log still holds entries from the failed GRANT above. It is emptied so that the check for
    // 81, the code of REVOKE where GRANT has 80, looks at this failure alone.
    World.Session().LogEntries.clear();
    EXPECT_NE(ErrorOf("REVOKE SELECT ON VIEW Nosuch FROM Clerk"), 0);
    EXPECT_TRUE(LoggedWith(81));
}

}  // namespace
}  // namespace ddlhandlers_test
}  // namespace dbengine::testing
