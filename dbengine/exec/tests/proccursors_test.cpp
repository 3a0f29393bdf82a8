// The cursor, statement, transaction and USE statements of the procedural
// language, run statement by statement on procedure bodies compiled in the
// SQL test world: every FETCH direction, the column lists and counts, cursor
// INSERT, UPDATE and DELETE on the table, closed cursors and missing rows,
// PREPARE, EXECUTE, EXECUTE IMMEDIATE and UNPREPARE with their errors,
// transactions on the current database and USE.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/vocabulary.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace proccursors_test {
namespace {

using TTexts = std::vector<std::vector<std::string>>;

// A database beside the world's that records the transaction calls it gets
// before doing them.
class TRecordingDatabaseManager : public TWorldDatabaseManager {
  public:
    using TWorldDatabaseManager::TWorldDatabaseManager;

    // The text is stored before the base call, so a call that then throws is still on record.
    // Tables Orders and Lines with 250 give "start Orders Lines timeout 250"; an empty list leaves
    // "start timeout " and the number.
    void StartTransaction(const std::vector<std::string>& Tables, int32_t Timeout) override {
        std::string text = "start";
        for (const std::string& table : Tables) text += " " + table;
        Calls.push_back(text + " timeout " + std::to_string(Timeout));
        TWorldDatabaseManager::StartTransaction(Tables, Timeout);
    }
    // Both flags go into the text. " keep" is appended just for KeepTransaction, so an expected
    // "commit flush" also states that the transaction was not to be kept.
    void Commit(bool ForceFlush, bool KeepTransaction) override {
        Calls.push_back(std::string("commit") + (ForceFlush ? " flush" : " no flush") +
                        (KeepTransaction ? " keep" : ""));
        TWorldDatabaseManager::Commit(ForceFlush, KeepTransaction);
    }
    // Recorded first for the same reason as the other two: the base call may throw when no
    // transaction is active.
    void Rollback() override {
        Calls.push_back("rollback");
        TWorldDatabaseManager::Rollback();
    }

    // Grows in call order until a test clears it, so a test that compares the whole list has to
    // clear it first.
    std::vector<std::string> Calls;
};

// A procedure body that may switch databases with USE, as job and script
// bodies may.
class TSwitchingBody : public TBVXCatalogRoutine {
  public:
    using TBVXCatalogRoutine::TBVXCatalogRoutine;
    ParsePermissions ParseFlags() override {
        return BVX_PROCEDURE_BODY_FLAGS | ppDatabaseOperations;
    }
    // This entry expects a whole procedure definition, which is why Compile puts a procedure
    // header before the body text.
    ParseEntry BodyEntry() override { return &TBVXExprParser::ParseProcedureDefinition; }
};

// The table Items (Name, Qty) with four rows, and a second database
// "Archive" that USE can switch to.
class ProcCursorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        World.AddTable("Items", {"Name VARCHAR(20)", "Qty INTEGER"});
        // Qty equals the row's position, so a fetched 3 means the third row. The names are
        // deliberately not in alphabetical order here: fig is stored last but sorts second.
        World.Insert("Items", {{"apple", 1}, {"pear", 2}, {"plum", 3}, {"fig", 4}});

        TWorldSession& session = World.Session();
        auto entry = std::make_unique<TBVXDatabaseContainer>(session.Config);
        entry->Name = "Archive";
        entry->Path = ArchiveFolder.Path;
        TBVXDatabaseContainer* archive = entry.get();
        // release() gives up the container to the configuration's list. The raw pointer taken just
        // above is what the manager is then built on.
        session.Config->Databases->Add(entry.release());
        Archive = std::make_unique<TRecordingDatabaseManager>(
            archive, false, &session, session.EngineManager->OSFileManager.get());
        // The database is new, so the catalog gets its version and the files are created before
        // the shared open.
        Archive->Catalog->Version = BVX_CATALOG_VERSION;
        Archive->CreateFiles();
        Archive->Open(LOCK_SHARED);
        // The session gets a bare pointer while the fixture keeps ownership, so TearDown must
        // empty this list before it destroys Archive.
        session.OtherDatabases.push_back(Archive.get());
    }

    void TearDown() override {
        // The values of the bodies hold prepared statements and cursors on
        // the databases: they go first.
        TTestEvaluator& evaluator = World.Evaluator();
        // A test may end with Archive still current after a USE. Going home first means the
        // context no longer refers to it when it is destroyed below.
        evaluator.GetContext().ResetCurrentDatabase();
        // The trees go in reverse order of compiling, and in each tree the declared values go
        // before the tree itself.
        for (auto tree = Trees.rbegin(); tree != Trees.rend(); ++tree) {
            // Turns the reverse iterator back into an index. With three trees the first step has
            // Trees.rend() - tree == 3, which gives index 2, the last entry. Trees compiled
            // without Declare are skipped, since no values were made for them here.
            if (DeclaredItems[static_cast<size_t>(Trees.rend() - tree - 1)])
                evaluator.ReleaseBlockItems(ItemAt(BlockOf(*tree), kBlockDeclarations));
            evaluator.ReleaseTree(*tree);
        }
        // Trees holds bare pointers taken from the bodies, so the bodies may go only after the
        // last ReleaseTree.
        Bodies.clear();
        World.Session().OtherDatabases.clear();
        Archive.reset();
    }

    // Compiles Body ("BEGIN ... END") as the body of a new procedure and,
    // with Declare, makes the values of its declarations as a block entry
    // does; they live until the test ends, so that the test reads them.
    TBVXExprToken* Compile(const std::string& Body, bool Declare = true) {
        // The body starts without a catalog and is given the world's before its text is compiled.
        auto body = std::make_unique<TSwitchingBody>(nullptr);
        body->SetCatalog(&World.Catalog());
        // The header stands on the same line as BEGIN, so line numbers in errors are those of Body
        // itself. Columns shift on the first line alone, and the tests that check a place put
        // their statements on later lines.
        body->SetText("PROCEDURE P () " + Body);
        body->Compile();
        // Read before body is moved from. The move hands over the pointer and not the object, so
        // the tree stays valid for as long as Bodies holds its entry.
        TBVXExprToken* tree = body->Tree;
        // The three lists are filled before the tree is prepared, because preparing can throw and
        // TearDown still has to find and release the tree.
        Bodies.push_back(std::move(body));
        Trees.push_back(tree);
        DeclaredItems.push_back(Declare);
        TTestEvaluator& evaluator = World.Evaluator();
        // Errors in what is resolved ahead of running, such as a CALL to a missing procedure,
        // leave Compile here and not RunStatements.
        evaluator.PrepareRoutineTree(tree);
        if (Declare) evaluator.DeclareBlockItems(ItemAt(BlockOf(tree), kBlockDeclarations));
        return tree;
    }

    // Runs the statements of the compiled body one after another; the first
    // failure passes on.
    void RunStatements(TBVXExprToken* Tree) {
        // The block's declarations are a separate item, so index 0 is the first real statement. A
        // block without a statement list counts as zero statements. Nothing is done at the end of
        // the body: a USE stays in force afterwards, unlike with ExecuteRoutine.
        TBVXExprToken* statements = ItemAt(BlockOf(Tree), kBlockStatements);
        for (int32_t i = 0; i < (statements ? statements->Count : 0); ++i)
            World.Evaluator().ExecuteProceduralStatement(statements->Items[static_cast<size_t>(i)]);
    }

    // The returned tree keeps its declared values until TearDown, so the caller can read variables
    // and cursors after the run.
    TBVXExprToken* Run(const std::string& Body) {
        TBVXExprToken* tree = Compile(Body);
        RunStatements(tree);
        return tree;
    }

    // The engine error that running Body raises.
    EBVXException RunFailing(const std::string& Body) {
        // Compiling stays outside the catch, so an error raised there fails the test instead of
        // passing for the expected run-time error.
        TBVXExprToken* tree = Compile(Body);
        return CatchEngineError([&] { RunStatements(tree); });
    }

    static TBVXExprToken* BlockOf(TBVXExprToken* Tree) { return ItemAt(Tree, kRoutineBody); }

    // The declared name Name of the body's block.
    static TBVXExprToken* Declared(TBVXExprToken* Tree, const std::string& Name) {
        // Two levels are searched because one DECLARE can hold several names, as in "DECLARE q,
        // total, i INTEGER". A missing list counts as empty.
        TBVXExprToken* declarations = ItemAt(BlockOf(Tree), kBlockDeclarations);
        for (int32_t d = 0; d < (declarations ? declarations->Count : 0); ++d) {
            TBVXExprToken* names =
                ItemAt(declarations->Items[static_cast<size_t>(d)], kDeclareNames);
            for (int32_t n = 0; n < (names ? names->Count : 0); ++n)
                if (SameTextCI(names->Items[static_cast<size_t>(n)]->Name, Name))
                    return names->Items[static_cast<size_t>(n)];
        }
        // Callers dereference the result at once, so a misspelled name in a test stops here with
        // its text instead of returning a null pointer.
        throw std::invalid_argument("nothing declared as " + Name);
    }

    // The text of the variable Name ("NULL" for NULL).
    static std::string Var(TBVXExprToken* Tree, const std::string& Name) {
        TBVXValue& value = *Declared(Tree, Name)->Value;
        return value.IsNull() ? std::string("NULL") : value.GetAsString();
    }

    // The statement value of the cursor Name.
    static TBVXStatementValue& CursorValue(TBVXExprToken* Tree, const std::string& Name) {
        // The cast is not checked, so Name must be a declared cursor. The value sits on the
        // declared name's statement item and not on the name itself, where Var looks.
        return static_cast<TBVXStatementValue&>(
            *ItemAt(Declared(Tree, Name), kCursorStatement)->Value);
    }

    // The rows come back sorted and not as stored: the expected lists put fig between apple and
    // pear although it was inserted last.
    TTexts Items() { return World.Result("SELECT Name, Qty FROM Items", true); }

    // The message the statement and cursor errors wrap at Line and Column.
    static std::string CursorMessage(int32_t Line, int32_t Column, const std::string& Text) {
        // The cursor's name is fixed in the text, so bodies checked with this message have to call
        // their cursor c.
        return "An error occurred with the cursor c at line " + std::to_string(Line) +
               " and column " + std::to_string(Column) + " (" + Text + ")";
    }

    // Members are destroyed in reverse order of declaration, so the world outlasts everything
    // built on it and the folder outlasts the database whose files it holds.
    TQueryWorld World;
    TNamedTempFolder ArchiveFolder{"bvxarchive"};
    std::unique_ptr<TRecordingDatabaseManager> Archive;
    // Bodies, Trees and DeclaredItems grow together, one entry for each Compile, and the same
    // index means the same body in all three.
    std::vector<std::unique_ptr<TSwitchingBody>> Bodies;
    std::vector<TBVXExprToken*> Trees;
    std::vector<bool> DeclaredItems;  // per tree: its declarations were made here
};

// The body that opens c over Items in row order with Moves after it.
std::string CursorBody(const std::string& Moves) {
    return "BEGIN\n"
           "DECLARE n VARCHAR(20);\n"
           "DECLARE q INTEGER;\n"
           "DECLARE c CURSOR FOR s;\n"
           "PREPARE s FROM 'SELECT Name, Qty FROM Items';\n"
           "OPEN c;\n" +
           Moves + "END";
}

// ---------------------------------------------------------------------------
// FETCH

TEST_F(ProcCursorsTest, FetchMovesByEveryDirection) {
    // The flags tell a step that lands on an end row from one that runs past it. From row 3,
    // RELATIVE -2 lands on row 1 and leaves BOF clear; from row 4, RELATIVE -5 would need row -1,
    // so it stops at apple with BOF set. RELATIVE 10 from the first row likewise stops at fig with
    // EOF set.
    struct Case {
        const char* moves;
        const char* name;
        bool bof;
        bool eof;
    };
    // As a cursor does: FIRST (and OPEN) leave BOF set, LAST leaves EOF set;
    // a step onto the first or last row does not.
    const Case kCases[] = {
        {"FETCH FROM c INTO n;", "apple", true, false},
        {"FETCH NEXT FROM c INTO n;", "pear", false, false},
        {"FETCH NEXT FROM c INTO n; FETCH NEXT FROM c INTO n;", "plum", false, false},
        {"FETCH LAST FROM c INTO n;", "fig", false, true},
        {"FETCH LAST FROM c INTO n; FETCH PRIOR FROM c INTO n;", "plum", false, false},
        {"FETCH LAST FROM c INTO n; FETCH FIRST FROM c INTO n;", "apple", true, false},
        {"FETCH ABSOLUTE 3 FROM c INTO n;", "plum", false, false},
        {"FETCH ABSOLUTE 2 FROM c INTO n; FETCH RELATIVE 2 FROM c INTO n;", "fig", false, false},
        // From the third row two rows back is the first one (the offsets
        // written -2 and -5 are turned negative below).
        {"FETCH ABSOLUTE 3 FROM c INTO n; FETCH RELATIVE -2 FROM c INTO n;", "apple", false, false},
        {"FETCH ABSOLUTE 4 FROM c INTO n; FETCH RELATIVE -5 FROM c INTO n;", "apple", true, false},
        // From the first row the walk back stops at the beginning.
        {"FETCH ABSOLUTE 2 FROM c INTO n; FETCH PRIOR FROM c INTO n;"
         " FETCH RELATIVE -2 FROM c INTO n;",
         "apple", true, false},
        {"FETCH RELATIVE 0 FROM c INTO n;", "apple", true, false},
        // Without a direction the row is read where the cursor stands.
        {"FETCH NEXT FROM c INTO n; FETCH NEXT FROM c INTO n; FETCH FROM c INTO n;", "plum", false,
         false},
        {"FETCH RELATIVE 10 FROM c INTO n;", "fig", false, true},
        {"FETCH LAST FROM c INTO n; FETCH NEXT FROM c INTO n;", "fig", false, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.moves);
        // Each case gets a body and a cursor of its own, so no position carries over from the case
        // before.
        TBVXExprToken* tree = Compile(CursorBody(c.moves));
        RunStatements(tree);
        EXPECT_EQ(Var(tree, "n"), c.name);
        // No case closes the cursor and its value lives until TearDown, so BOF and EOF can be read
        // as the last FETCH left them.
        TBVXCursor& cursor = *CursorValue(tree, "c").Cursor;
        EXPECT_EQ(cursor.GetBOF(), c.bof);
        EXPECT_EQ(cursor.GetEOF(), c.eof);
    }
}

// Without a list the targets follow the SELECT order. With one, the first target takes the first
// name listed: ('Qty', 'Name') INTO q, n gives q the 2 and n the text pear, the reverse of the
// SELECT order.
TEST_F(ProcCursorsTest, FetchIntoTargetsByPositionOrByColumnList) {
    TBVXExprToken* tree = Run(CursorBody("FETCH LAST FROM c INTO n, q;"));
    EXPECT_EQ(Var(tree, "n"), "fig");
    EXPECT_EQ(Var(tree, "q"), "4");

    tree = Run(CursorBody("FETCH ABSOLUTE 2 FROM c ('Qty', 'Name') INTO q, n;"));
    EXPECT_EQ(Var(tree, "n"), "pear");
    EXPECT_EQ(Var(tree, "q"), "2");

    // The list names a column once more: the targets take what it names.
    tree = Run(CursorBody("FETCH FROM c ('Name', 'Name') INTO n, n;"));
    EXPECT_EQ(Var(tree, "n"), "apple");
}

// RunFailing compiles outside its catch, so this also shows that the unknown name passes the
// compiler and is refused when the FETCH runs. The code is left open; the message has to name the
// column.
TEST_F(ProcCursorsTest, FetchOfAnUnknownColumnNameFails) {
    EBVXException error = RunFailing(CursorBody("FETCH FROM c ('Price') INTO q;"));
    EXPECT_NE(error.ErrorCode, 0);
    EXPECT_NE(error.ErrorMsg.find("Price"), std::string::npos) << error.ErrorMsg;
}

// The cursor has two columns and each statement brings three targets or values. The compiler lets
// both pass, and the count is checked at run time against the open cursor.
TEST_F(ProcCursorsTest, MoreTargetsThanColumnsIsAColumnCountError) {
    struct Case {
        const char* statement;
        const char* clause;
    };
    const Case kCases[] = {
        {"FETCH FROM c INTO n, q, q;", "FETCH"},
        {"INSERT INTO c VALUES ('kiwi', 5, 6);", "INSERT"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.statement);
        EBVXException error = RunFailing(CursorBody(c.statement));
        EXPECT_EQ(error.ErrorCode, 1000);
        EXPECT_EQ(error.ErrorMsg,
                  CursorMessage(7, 1,
                                std::string("The number of columns in the cursor does not match "
                                            "the source or target values for the ") +
                                    c.clause));
        EXPECT_EQ(error.ErrorLine, 7);
        EXPECT_EQ(error.ErrorColumn, 1);
    }
    // The refused INSERT wrote nothing, not even its first two values, which would have fitted.
    EXPECT_EQ(Items(), (TTexts{{"apple", "1"}, {"fig", "4"}, {"pear", "2"}, {"plum", "3"}}));
}

TEST_F(ProcCursorsTest, AListedColumnWithoutATargetIsAColumnCountError) {
    // The compiler refuses such a FETCH; a tree that holds one all the same
    // is refused when it runs.
    TBVXExprToken* tree = Compile(CursorBody("FETCH FROM c ('Name', 'Qty') INTO n, q;"));
    // Index 2 is the FETCH, after PREPARE and OPEN.
    TBVXExprToken* fetch = ItemAt(ItemAt(BlockOf(tree), kBlockStatements), 2);
    // Index 1 is the second pair, 'Qty' with its target q.
    TBVXExprToken* pair = ItemAt(ItemAt(fetch, kFetchPairs), 1);
    // The target is taken into an owning pointer before the link is cut, so the detached token
    // still has an owner for the rest of the test.
    TBVXExprTokenPtr target(pair->Right);
    pair->SetRight(nullptr);
    try {
        RunStatements(tree);
        // The checks stand in the catch block, so without this line a FETCH that ran through would
        // pass unnoticed.
        ADD_FAILURE() << "the FETCH ran";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1000);
        EXPECT_EQ(e.ErrorMsg, CursorMessage(7, 1,
                                            "The number of columns in the cursor does not match "
                                            "the source or target values for the FETCH"));
    }
}

// ---------------------------------------------------------------------------
// Closed cursors and missing rows

TEST_F(ProcCursorsTest, EveryCursorStatementNeedsAnOpenCursor) {
    // Both forms of FETCH are here, with and without targets, and CLOSE too: closing a cursor that
    // is not open is an error and not a silent no-op.
    const char* kStatements[] = {
        "FETCH FROM c INTO n;",
        "FETCH NEXT FROM c;",
        "INSERT INTO c VALUES ('kiwi', 5);",
        "UPDATE c SET 'Qty' = 5;",
        "DELETE FROM c;",
        "REFRESH c;",
        "CLOSE c;",
    };
    for (const char* statement : kStatements) {
        SCOPED_TRACE(statement);
        // Never opened.
        EBVXException error = RunFailing(
            "BEGIN\nDECLARE n VARCHAR(20);\nDECLARE c CURSOR FOR s;\n"
            "PREPARE s FROM 'SELECT Name, Qty FROM Items';\n  " +
            std::string(statement) + "\nEND");
        // The statement s is prepared in this body, so what fails is the cursor that was not
        // opened and not a missing statement.
        EXPECT_EQ(error.ErrorCode, 1000);
        EXPECT_EQ(error.ErrorMsg,
                  CursorMessage(5, 3, "An attempt was made to access a closed cursor"));
        EXPECT_EQ(error.ErrorLine, 5);
        EXPECT_EQ(error.ErrorColumn, 3);
        // Opened and closed again.
        error = RunFailing(CursorBody("CLOSE c;\n" + std::string(statement) + "\n"));
        EXPECT_EQ(error.ErrorCode, 1000);
        EXPECT_EQ(error.ErrorMsg,
                  CursorMessage(8, 1, "An attempt was made to access a closed cursor"));
    }
    // None of the failing runs touched the table: no kiwi came in and no row was deleted.
    EXPECT_EQ(Items().size(), 4u);
}

// OPEN is run a second time without a new PREPARE. n held fig from the first round and then reads
// apple, so the reopened cursor starts at the first row again, while q keeps the 4 fetched before
// the close.
TEST_F(ProcCursorsTest, CloseKeepsTheDeclarationForAnotherOpen) {
    TBVXExprToken* tree =
        Run(CursorBody("FETCH LAST FROM c INTO n, q; CLOSE c; OPEN c; FETCH FROM c INTO n;"));
    EXPECT_EQ(Var(tree, "q"), "4");
    EXPECT_EQ(Var(tree, "n"), "apple");
    EXPECT_NE(CursorValue(tree, "c").Cursor, nullptr);
}

// The largest Qty is 4, so the condition Qty > 100 opens a cursor without rows. It is open, hence
// a different message from the one for a closed cursor.
TEST_F(ProcCursorsTest, UpdateAndDeleteNeedAnActiveRow) {
    const char* kStatements[] = {"UPDATE c SET 'Qty' = 5;", "DELETE FROM c;"};
    for (const char* statement : kStatements) {
        SCOPED_TRACE(statement);
        EBVXException error = RunFailing(
            "BEGIN\nDECLARE c CURSOR FOR s;\n"
            "PREPARE s FROM 'SELECT Name, Qty FROM Items WHERE Qty > 100';\nOPEN c;\n" +
            std::string(statement) + "\nEND");
        EXPECT_EQ(error.ErrorCode, 1000);
        EXPECT_EQ(error.ErrorMsg, CursorMessage(5, 1, "The cursor has no active row"));
    }
    EXPECT_EQ(Items().size(), 4u);
}

// ---------------------------------------------------------------------------
// INSERT, UPDATE and DELETE through a cursor

TEST_F(ProcCursorsTest, CursorInsertAddsRowsByPositionAndByColumnList) {
    // The second INSERT lists its columns in the reverse of the SELECT order, so 6 has to reach
    // Qty and lime has to reach Name by name and not by position.
    TBVXExprToken* tree =
        Run(CursorBody("INSERT INTO c VALUES ('kiwi', 5);\n"
                       "INSERT INTO c ('Qty', 'Name') VALUES (6, 'lime');\n"
                       "FETCH FROM c INTO n, q;\n"));
    // The row inserted last is the cursor's current row.
    EXPECT_EQ(Var(tree, "n"), "lime");
    EXPECT_EQ(Var(tree, "q"), "6");
    EXPECT_EQ(Items(), (TTexts{{"apple", "1"},
                               {"fig", "4"},
                               {"kiwi", "5"},
                               {"lime", "6"},
                               {"pear", "2"},
                               {"plum", "3"}}));
}

// One UPDATE sets both columns, one of them from the variable n fetched before: pear || 's' gives
// pears. The last FETCH has no direction, so it reads the row where the cursor stands and shows
// that the change did not move it off row 2.
TEST_F(ProcCursorsTest, CursorUpdateChangesTheCurrentRow) {
    TBVXExprToken* tree =
        Run(CursorBody("FETCH ABSOLUTE 2 FROM c INTO n;\n"
                       "UPDATE c SET 'Qty' = 20, 'Name' = n || 's';\n"
                       "FETCH FROM c INTO n, q;\n"));
    EXPECT_EQ(Var(tree, "n"), "pears");
    EXPECT_EQ(Var(tree, "q"), "20");
    EXPECT_EQ(Items(), (TTexts{{"apple", "1"}, {"fig", "4"}, {"pears", "20"}, {"plum", "3"}}));
}

TEST_F(ProcCursorsTest, FailedCursorUpdateChangesNothingAndTheCursorGoesOn) {
    TBVXExprToken* tree = Compile(
        CursorBody("FETCH ABSOLUTE 3 FROM c INTO n;\n"
                   "UPDATE c SET 'Qty' = 7, 'Name' = 'a name far too long for the column';\n"
                   "UPDATE c SET 'Qty' = 8;\n"));
    TBVXExprToken* statements = ItemAt(BlockOf(tree), kBlockStatements);
    TTestEvaluator& evaluator = World.Evaluator();
    // Runs PREPARE, OPEN and FETCH ABSOLUTE 3, which leaves the cursor on plum.
    for (int32_t i = 0; i < 3; ++i)
        evaluator.ExecuteProceduralStatement(statements->Items[static_cast<size_t>(i)]);
    // Qty = 7 is valid and stands before the name, which has 34 characters for a column of 20. The
    // statement as a whole has to fail.
    EXPECT_THROW(evaluator.ExecuteProceduralStatement(statements->Items[3]), EBVXException);
    // plum still has 3 and not 7, so the valid half was not written on its own.
    EXPECT_EQ(Items(), (TTexts{{"apple", "1"}, {"fig", "4"}, {"pear", "2"}, {"plum", "3"}}));
    // The buffer holds no half-made change: the next UPDATE writes only its own.
    evaluator.ExecuteProceduralStatement(statements->Items[4]);
    EXPECT_EQ(Items(), (TTexts{{"apple", "1"}, {"fig", "4"}, {"pear", "2"}, {"plum", "8"}}));
}

// Removing row 2, pear, leaves the cursor on the row that followed it, so a FETCH without a
// direction reads plum.
TEST_F(ProcCursorsTest, CursorDeleteRemovesTheRowAndReadsTheNextCurrentOne) {
    TBVXExprToken* tree =
        Run(CursorBody("FETCH ABSOLUTE 2 FROM c INTO n;\n"
                       "DELETE FROM c;\n"
                       "FETCH FROM c INTO n;\n"));
    EXPECT_EQ(Var(tree, "n"), "plum");
    EXPECT_EQ(Items(), (TTexts{{"apple", "1"}, {"fig", "4"}, {"plum", "3"}}));
    // The statement value keeps a Row of its own beside the cursor. After the delete, its number
    // has to agree with the cursor's current row.
    TBVXStatementValue& cursor = CursorValue(tree, "c");
    ASSERT_NE(cursor.Row, nullptr);
    EXPECT_EQ(cursor.Row->RowNumber, cursor.Cursor->GetCurrentRowNumber());
}

TEST_F(ProcCursorsTest, RefreshSeesRowsWrittenBesideTheCursor) {
    TBVXExprToken* tree =
        Compile(CursorBody("REFRESH c;\n"
                           "FETCH LAST FROM c INTO n;\n"));
    TBVXExprToken* statements = ItemAt(BlockOf(tree), kBlockStatements);
    TTestEvaluator& evaluator = World.Evaluator();
    // PREPARE and OPEN run first. The statements are stepped by hand because the new row has to
    // arrive between OPEN and REFRESH.
    for (int32_t i = 0; i < 2; ++i)
        evaluator.ExecuteProceduralStatement(statements->Items[static_cast<size_t>(i)]);
    World.Insert("Items", {{"quince", 9}});
    for (int32_t i = 2; i < 4; ++i)
        evaluator.ExecuteProceduralStatement(statements->Items[static_cast<size_t>(i)]);
    // quince was inserted after fig, so it is the last row once the cursor has been refreshed.
    EXPECT_EQ(Var(tree, "n"), "quince");
}

// ---------------------------------------------------------------------------
// PREPARE, EXECUTE, EXECUTE IMMEDIATE, UNPREPARE

TEST_F(ProcCursorsTest, ExecuteRunsThePreparedStatementWithItsArguments) {
    // One PREPARE serves two runs with different arguments, which fill the question marks by
    // position: 7 goes to Qty and 'fig' to the name compared.
    Run("BEGIN\n"
        "DECLARE s STATEMENT;\n"
        "PREPARE s FROM 'UPDATE Items SET Qty = ? WHERE Name = ?';\n"
        "EXECUTE s USING 7, 'fig';\n"
        "EXECUTE s USING 8, 'apple';\n"
        "END");
    EXPECT_EQ(Items(), (TTexts{{"apple", "8"}, {"fig", "7"}, {"pear", "2"}, {"plum", "3"}}));
}

TEST_F(ProcCursorsTest, ExecuteImmediateRunsAndFreesItsStatement) {
    // Taken before the body runs, as the value the use count has to return to once both statements
    // are done.
    const int32_t uses = World.DatabaseManager().UseCount;
    Run("BEGIN\n"
        "DECLARE n VARCHAR(20) ;\n"
        "EXECUTE IMMEDIATE 'INSERT INTO Items VALUES (?, ?)' USING 'kiwi', 9;\n"
        "EXECUTE IMMEDIATE 'DELETE FROM Items WHERE Qty < 3';\n"
        "END");
    // kiwi came in with 9, then apple with 1 and pear with 2 fell under Qty < 3.
    EXPECT_EQ(Items(), (TTexts{{"fig", "4"}, {"kiwi", "9"}, {"plum", "3"}}));
    EXPECT_EQ(World.DatabaseManager().UseCount, uses);
    // No statement stays registered.
    int32_t handle = 0;
    // The search starts from handle 0 and has to find nothing at all.
    TBVXHandleObject* statement = nullptr;
    EXPECT_FALSE(World.DatabaseManager().Statements->FindNext(handle, statement));
}

// The first question mark stands after INTO, so its argument is written and not read: q receives
// plum's 3 and r pear's 2. The second one is an ordinary input. EXECUTE and EXECUTE IMMEDIATE have
// to handle both kinds alike.
TEST_F(ProcCursorsTest, OutputParametersComeBackToTheArguments) {
    TBVXExprToken* tree =
        Run("BEGIN\n"
            "DECLARE q INTEGER;\n"
            "DECLARE r INTEGER;\n"
            "DECLARE s STATEMENT;\n"
            "PREPARE s FROM 'SELECT Qty INTO ? FROM Items WHERE Name = ?';\n"
            "EXECUTE s USING q, 'plum';\n"
            "EXECUTE IMMEDIATE 'SELECT Qty INTO ? FROM Items WHERE Name = ?' USING r, 'pear';\n"
            "END");
    EXPECT_EQ(Var(tree, "q"), "3");
    EXPECT_EQ(Var(tree, "r"), "2");
}

// With 3 as the argument the condition keeps plum with 3 and fig with 4, hence two rows, the first
// of them plum.
TEST_F(ProcCursorsTest, OpenPassesItsArgumentsToTheCursorStatement) {
    TBVXExprToken* tree =
        Run("BEGIN\n"
            "DECLARE n VARCHAR(20);\n"
            "DECLARE c CURSOR FOR s;\n"
            "PREPARE s FROM 'SELECT Name FROM Items WHERE Qty >= ?';\n"
            "OPEN c USING 3;\n"
            "FETCH FIRST FROM c INTO n;\n"
            "END");
    EXPECT_EQ(Var(tree, "n"), "plum");
    EXPECT_EQ(CursorValue(tree, "c").Cursor->GetRowCount(), 2);
}

TEST_F(ProcCursorsTest, ExecutingAnUnpreparedStatementRaises900) {
    const char* kBodies[] = {
        "BEGIN\nDECLARE s STATEMENT;\n  EXECUTE s;\nEND",
        "BEGIN\nDECLARE s STATEMENT;\nPREPARE s FROM 'DELETE FROM Items';\nUNPREPARE s;\n"
        "  EXECUTE s;\nEND",
    };
    for (const char* body : kBodies) {
        SCOPED_TRACE(body);
        EBVXException error = RunFailing(body);
        const int32_t line = error.ErrorLine;
        EXPECT_EQ(error.ErrorCode, 900);
        EXPECT_EQ(error.ErrorMsg,
                  "An error occurred with the statement at line " + std::to_string(line) +
                      " and column 3 (An attempt was made to execute the unprepared statement s)");
        EXPECT_GE(line, 3);
    }
    // The DELETE in the second body was prepared but not executed, so all four rows remain.
    EXPECT_EQ(Items().size(), 4u);
}

TEST_F(ProcCursorsTest, UnprepareReleasesTheDatabase) {
    TBVXExprToken* tree = Compile(
        "BEGIN\nDECLARE s STATEMENT;\nPREPARE s FROM 'DELETE FROM Items';\nUNPREPARE s;\nEND");
    // Taken after Compile, so that the difference measured below comes from running PREPARE and
    // UNPREPARE alone.
    const int32_t uses = World.DatabaseManager().UseCount;
    TBVXExprToken* statements = ItemAt(BlockOf(tree), kBlockStatements);
    World.Evaluator().ExecuteProceduralStatement(statements->Items[0]);
    // A prepared statement holds a use of its database; UNPREPARE has to give it back, which the
    // next check confirms.
    EXPECT_GT(World.DatabaseManager().UseCount, uses);
    World.Evaluator().ExecuteProceduralStatement(statements->Items[1]);
    EXPECT_EQ(World.DatabaseManager().UseCount, uses);
    EXPECT_EQ(Items().size(), 4u);
}

TEST_F(ProcCursorsTest, CompileErrorsAreReportedAtTheStatementText) {
    // PREPARE: at the text expression's first token.
    EBVXException error = RunFailing(
        "BEGIN\nDECLARE s STATEMENT;\nPREPARE s FROM\n    'SELEC Name ' || 'FROM Items';\nEND");
    EXPECT_EQ(error.ErrorCode, 700);
    EXPECT_EQ(error.ErrorLine, 4);
    EXPECT_EQ(error.ErrorColumn, 5);

    // EXECUTE IMMEDIATE: the same place, the error wrapped with its code kept.
    error = RunFailing("BEGIN\nEXECUTE IMMEDIATE\n  'SELECT Name FROM Nowhere';\nEND");
    // This text is well formed and fails on a missing table, with the same code as the syntax
    // error above.
    EXPECT_EQ(error.ErrorCode, 700);
    EXPECT_EQ(error.ErrorLine, 3);
    EXPECT_EQ(error.ErrorColumn, 3);
    // rfind with position 0 can match at the start alone, so this checks that the message begins
    // with the wrapping text.
    EXPECT_EQ(
        error.ErrorMsg.rfind("An error occurred with the statement at line 3 and column 3 (", 0),
        0u)
        << error.ErrorMsg;
    EXPECT_NE(error.ErrorMsg.find("Nowhere"), std::string::npos) << error.ErrorMsg;
}

// ---------------------------------------------------------------------------
// Transactions and USE

TEST_F(ProcCursorsTest, TransactionStatementsActOnTheCurrentDatabase) {
    struct Case {
        const char* statement;
        const char* call;
    };
    // A START without options arrives with no tables and a timeout of -1. COMMIT asks for a flush
    // unless NO FLUSH is given, and WORK makes no difference.
    const Case kCases[] = {
        {"START TRANSACTION;", "start timeout -1"},
        {"START TRANSACTION ON TABLES 'Orders', 'Lines' TIMEOUT 250;",
         "start Orders Lines timeout 250"},
        {"COMMIT;", "commit flush"},
        {"COMMIT WORK;", "commit flush"},
        {"COMMIT NO FLUSH;", "commit no flush"},
        {"ROLLBACK WORK;", "rollback"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.statement);
        Archive->Calls.clear();
        try {
            Run("BEGIN\nUSE Archive;\n" + std::string(c.statement) + "\nEND");
        } catch (const EBVXException&) {
            // A commit or rollback without a transaction may refuse; the call
            // was made all the same.
        }
        // The whole list is compared, so an extra or repeated call on Archive fails as well.
        EXPECT_EQ(Archive->Calls, std::vector<std::string>{c.call});
        // The statements are run one by one without a routine end, so Archive would stay current
        // into the next case.
        World.Evaluator().GetContext().ResetCurrentDatabase();
    }
}

TEST_F(ProcCursorsTest, RollbackUndoesAndCommitKeepsTheTransactionsWrites) {
    TBVXDatabaseContainer& sales = *World.DatabaseManager().Database;
    // Two kinds of write fall into one transaction: the DELETE removes plum and fig, and the
    // cursor then sets apple to 10. The rollback has to undo both.
    Run("BEGIN\nDECLARE c CURSOR FOR s;\n"
        "START TRANSACTION;\n"
        "EXECUTE IMMEDIATE 'DELETE FROM Items WHERE Qty > 2';\n"
        "PREPARE s FROM 'SELECT Name, Qty FROM Items';\n"
        "OPEN c;\n"
        "UPDATE c SET 'Qty' = 10;\n"
        "CLOSE c;\n"
        "ROLLBACK WORK;\n"
        "END");
    EXPECT_EQ(Items(), (TTexts{{"apple", "1"}, {"fig", "4"}, {"pear", "2"}, {"plum", "3"}}));
    // The state bit has to be cleared as well, or the START TRANSACTION of the next body would
    // meet one still open.
    EXPECT_EQ(sales.ObjectState & BVX_STATE_IN_TRANSACTION, 0);

    Run("BEGIN\n"
        "START TRANSACTION ON TABLES 'Items' TIMEOUT 1000;\n"
        "EXECUTE IMMEDIATE 'DELETE FROM Items WHERE Qty > 2';\n"
        "COMMIT NO FLUSH;\n"
        "END");
    // The same DELETE is now committed, so apple and pear are what remains. NO FLUSH does not
    // change what a later query sees.
    EXPECT_EQ(Items(), (TTexts{{"apple", "1"}, {"pear", "2"}}));
    EXPECT_EQ(sales.ObjectState & BVX_STATE_IN_TRANSACTION, 0);

    // Without a transaction the database refuses, and the statement says so.
    EBVXException error = RunFailing("BEGIN\nCOMMIT;\nEND");
    // This body starts none of its own, so the refusal also shows that the COMMIT before it ended
    // its transaction.
    EXPECT_EQ(error.ErrorCode, 404);
    EXPECT_NE(error.ErrorMsg.find("without an active transaction"), std::string::npos)
        << error.ErrorMsg;
}

TEST_F(ProcCursorsTest, UseSwitchesTheCurrentDatabaseOnly) {
    TBVXEvaluatorContext& context = World.Evaluator().GetContext();
    TBVXLocalDatabaseManager* home = &World.DatabaseManager();
    // The uses Archive has before any USE, the base for the counts checked after each step.
    const int32_t uses = Archive->UseCount;

    TBVXExprToken* tree = Compile("BEGIN\nUSE Archive;\nUSE ARCHIVE;\nUSE Sales;\nUSE;\nEND");
    TBVXExprToken* statements = ItemAt(BlockOf(tree), kBlockStatements);
    // The steps are 0 for USE Archive, 1 for USE ARCHIVE, 2 for USE Sales and 3 for USE without a
    // name.
    auto step = [&](int32_t I) {
        World.Evaluator().ExecuteProceduralStatement(statements->Items[static_cast<size_t>(I)]);
    };
    step(0);
    EXPECT_EQ(context.CurrentDatabase, Archive.get());
    EXPECT_EQ(context.HomeDatabase, home);
    // Being the current database costs Archive exactly one use.
    EXPECT_EQ(Archive->UseCount, uses + 1);
    // Switching again releases the database switched to before.
    step(1);
    EXPECT_EQ(context.CurrentDatabase, Archive.get());
    // The count is still one above the start and not two. The name in capitals finds the same
    // database.
    EXPECT_EQ(Archive->UseCount, uses + 1);
    // The home database's name only goes back home.
    const int32_t homeUses = home->UseCount;
    // Going home must not add a use to the home database, so its count is taken just before the
    // step.
    step(2);
    EXPECT_EQ(context.CurrentDatabase, home);
    EXPECT_EQ(Archive->UseCount, uses);
    EXPECT_EQ(home->UseCount, homeUses);
    // Switches away again, so that the USE without a name has something to come back from.
    step(0);
    step(3);
    EXPECT_EQ(context.CurrentDatabase, home);
    EXPECT_EQ(Archive->UseCount, uses);
}

// Archive is created without tables, so a SELECT from Items can be prepared at home but not there.
// The failure shows that PREPARE resolves names in the current database.
TEST_F(ProcCursorsTest, StatementsAfterUsePrepareInTheNewDatabase) {
    EBVXException error = RunFailing(
        "BEGIN\nDECLARE s STATEMENT;\nUSE Archive;\nPREPARE s FROM 'SELECT Name FROM Items';\nEND");
    EXPECT_EQ(error.ErrorCode, 700);
    EXPECT_NE(error.ErrorMsg.find("Items"), std::string::npos) << error.ErrorMsg;
    // The failed body left Archive current, and the next body has to start at home.
    World.Evaluator().GetContext().ResetCurrentDatabase();
    // At home the same text prepares.
    Run("BEGIN\nDECLARE s STATEMENT;\nPREPARE s FROM 'SELECT Name FROM Items';\nEND");
}

TEST_F(ProcCursorsTest, PreparingABodyFollowsItsUseStatementsAndEndsAtHome) {
    // Added to the world's own catalog, so a call can be resolved at home and not in Archive.
    World.AddRoutine("PROCEDURE Tally () BEGIN END");
    TBVXEvaluatorContext& context = World.Evaluator().GetContext();
    TBVXLocalDatabaseManager* home = &World.DatabaseManager();
    const int32_t uses = Archive->UseCount;
    // The call after USE prepares its procedure in Archive, which has none.
    try {
        // No statement is run here: the error has to come out of Compile itself, which must follow
        // the USE to know where Tally is looked up.
        Compile("BEGIN\nUSE Archive;\nCALL Tally();\nEND", false);
        ADD_FAILURE() << "the call prepared against the home database";
    } catch (const EBVXException& error) {
        // Reported at the call's place in the body.
        EXPECT_EQ(error.ErrorCode, 700) << error.ErrorMsg;
        EXPECT_NE(error.ErrorMsg.find("The procedure Tally does not exist"), std::string::npos)
            << error.ErrorMsg;
    }
    // Even when preparing fails halfway, the home database is current again and the use taken on
    // Archive is given back.
    EXPECT_EQ(context.CurrentDatabase, home);
    EXPECT_EQ(Archive->UseCount, uses);
    // Back home before it, the call prepares; the body starts at home.
    Compile("BEGIN\nUSE Archive;\nUSE Sales;\nCALL Tally();\nEND", false);
    // This body prepares without an error, and the switch made on the way leaves no trace in the
    // context or in the use count.
    EXPECT_EQ(context.CurrentDatabase, home);
    EXPECT_EQ(Archive->UseCount, uses);
}

// ---------------------------------------------------------------------------
// Whole bodies

TEST_F(ProcCursorsTest, ABodyWalksACursorWritesThroughStatementsAndComesBackHome) {
    World.AddTable("Totals", {"Name VARCHAR(20)", "Total INTEGER"});
    // Declare is off because ExecuteRoutine enters the block and makes the declared values itself.
    // In the loop the first FETCH reads the current row and the FETCH NEXT without targets just
    // moves on; after the fourth row it stays at the end, and i ends the loop.
    TBVXExprToken* tree = Compile(
        "BEGIN\n"
        "DECLARE n VARCHAR(20);\n"
        "DECLARE q, total, i INTEGER DEFAULT 0;\n"
        "DECLARE c CURSOR FOR s;\n"
        "DECLARE w STATEMENT;\n"
        "PREPARE s FROM 'SELECT Name, Qty FROM Items';\n"
        "PREPARE w FROM 'INSERT INTO Totals VALUES (?, ?)';\n"
        "OPEN c;\n"
        "WHILE i < 4 DO\n"
        "  FETCH FROM c INTO n, q;\n"
        "  SET total = total + q;\n"
        "  EXECUTE w USING n, total;\n"
        "  FETCH NEXT FROM c;\n"
        "  SET i = i + 1;\n"
        "END WHILE;\n"
        "CLOSE c;\n"
        "UNPREPARE w;\n"
        "USE Archive;\n"
        "END",
        false);
    TTestEvaluator& evaluator = World.Evaluator();
    evaluator.RunBodies = true;
    // Both counts are taken after Compile and before the run, so they measure what the run itself
    // leaves behind.
    const int32_t archiveUses = Archive->UseCount;
    const int32_t homeUses = World.DatabaseManager().UseCount;
    evaluator.ExecuteRoutine(tree);
    // The totals add up in row order: 1, then 1 + 2 = 3, 3 + 3 = 6 and 6 + 4 = 10. In sorted order
    // fig with 10 therefore stands second.
    EXPECT_EQ(World.Result("SELECT Name, Total FROM Totals", true),
              (TTexts{{"apple", "1"}, {"fig", "10"}, {"pear", "3"}, {"plum", "6"}}));
    // The database USE switched to is released when the routine ends.
    TBVXEvaluatorContext& context = evaluator.GetContext();
    // The body ends on USE Archive and the test does not reset the context, so it is the end of
    // the routine that goes back home.
    EXPECT_EQ(context.CurrentDatabase, &World.DatabaseManager());
    EXPECT_EQ(Archive->UseCount, archiveUses);
    // w is released by UNPREPARE but s is not, so its use of the home database has to be given
    // back by the routine's end too.
    EXPECT_EQ(World.DatabaseManager().UseCount, homeUses);
}

// The cursor is open and stands on a row, so neither the closed-cursor nor the missing-row error
// applies: the refusal comes from the cursor being read-only. It has the same code 1000, so the
// message is what tells them apart.
TEST_F(ProcCursorsTest, AnInsensitiveCursorRefusesChanges) {
    EBVXException error = RunFailing(
        "BEGIN\nDECLARE c INSENSITIVE CURSOR FOR s;\n"
        "PREPARE s FROM 'SELECT Name, Qty FROM Items';\nOPEN c;\n"
        "UPDATE c SET 'Qty' = 5;\nEND");
    EXPECT_EQ(error.ErrorCode, 1000);
    EXPECT_NE(error.ErrorMsg.find("read-only"), std::string::npos) << error.ErrorMsg;
    EXPECT_EQ(Items(), (TTexts{{"apple", "1"}, {"fig", "4"}, {"pear", "2"}, {"plum", "3"}}));
}

}  // namespace
}  // namespace proccursors_test
}  // namespace dbengine::testing
