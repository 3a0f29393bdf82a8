// The SQL test world of the query, join, generation, data-change,
// temporary-object and statement tests and of the query and statement
// benchmarks: one engine and local session over a fresh temporary folder, the
// session's parser, validator and builder, the test evaluator, and the
// database "Sales" open through a test database manager. Tables, rows, views,
// procedures, functions and triggers are added through helpers; SQL texts
// compile against the catalog with their values prepared, queries run
// through a query manager whose cursor reads back as texts, and statements
// are prepared and executed as an application's are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/catalogexpr.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/catalog/views.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/exec/localevaluator.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/validator.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "dbengine/storage/viewmanager.h"
#include "tests/support/dbengine_database_doubles.h"
#include "tests/support/dbengine_index_doubles.h"
#include "tests/support/dbengine_publish_table.h"
#include "tests/support/dbengine_rows_table.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_test_evaluator.h"

namespace dbengine::testing {

// The table manager of a query's result table: the index upkeep slots are
// not used by the tests and raise; the rest is the result manager's own.
class TWorldResultTableManager : public TBVXQueryResultTableManager {
  public:
    using TBVXQueryResultTableManager::TBVXQueryResultTableManager;

    bool AddIndex(int32_t, bool) override { Unused(); }
    void DropIndex(int32_t) override { Unused(); }
    bool RebuildIndex(int32_t) override { Unused(); }
    void CancelIndexChange() override { Unused(); }
    bool RemoveIndex(int32_t, bool) override { Unused(); }

  private:
    [[noreturn]] static void Unused() {
        throw std::logic_error("this storage slot is not used by the test");
    }
};

// The world's database manager: a result-table manager for a table marked
// QueryResult, the storage-slots table manager for every other table, and
// the engine's view and routine managers.
class TWorldDatabaseManager : public TTestDatabaseManager {
  public:
    using TTestDatabaseManager::TTestDatabaseManager;

    std::unique_ptr<TBVXSchemaObjectManager> CreateTableManager(
        TBVXPrivilegedSchemaObject& Object) override {
        auto& table = static_cast<TBVXBaseTable&>(Object);
        if (table.QueryResult)
            return std::make_unique<TWorldResultTableManager>(this, &table, FileManager);
        return std::make_unique<TStorageSlotsTableManager>(this, &table, FileManager);
    }
    std::unique_ptr<TBVXSchemaObjectManager> CreateViewManager(
        TBVXPrivilegedSchemaObject& Object) override {
        return std::make_unique<TBVXViewManager>(this, static_cast<TBVXView*>(&Object));
    }
    std::unique_ptr<TBVXSchemaObjectManager> CreateRoutineManager(
        TBVXPrivilegedSchemaObject& Object) override {
        return std::make_unique<TBVXRoutineManager>(this, static_cast<TBVXRoutine*>(&Object));
    }
};

// The world's session: OpenDatabase answers the world's database or one of
// OtherDatabases (opened once more with the lock asked for); any other name
// is not found (401).
class TWorldSession : public TTestLocalSession {
  public:
    using TTestLocalSession::TTestLocalSession;

    TBVXDatabaseManager* OpenDatabase(const std::string& Name, uint8_t LockKind) override {
        TBVXLocalDatabaseManager* found = nullptr;
        if (Database && SameTextCI(Name, Database->Database->Name)) found = Database;
        for (TBVXLocalDatabaseManager* other : OtherDatabases)
            if (!found && SameTextCI(Name, other->Database->Name)) found = other;
        if (!found) RaiseError(TBVXErrorMessage::ObjectNotFound, {"database", Name});
        found->Open(LockKind);
        return found;
    }

    TBVXLocalDatabaseManager* Database = nullptr;
    // Further databases a test opens beside the world's (not owned).
    std::vector<TBVXLocalDatabaseManager*> OtherDatabases;
};

// One value of a row to insert: a text in the column's SQL form, an integer,
// or nullptr for NULL.
struct TWorldValue {
    TWorldValue(const char* AText) : Null(AText == nullptr), Text(AText ? AText : "") {}
    TWorldValue(std::string AText) : Text(std::move(AText)) {}
    TWorldValue(int Number) : Text(std::to_string(Number)) {}
    TWorldValue(std::nullptr_t) : Null(true) {}
    bool Null = false;
    std::string Text;
};
using TWorldRow = std::vector<TWorldValue>;

// A secondary index of a table being added: its name, its columns
// (descending where a name starts with '-') and its type.
struct TWorldIndex {
    std::string Name;
    std::vector<std::string> Columns;
    int32_t Type = itIndex;
};

// One query run: its manager and, for a new execution that gave one, its
// result cursor (both kept by the world); Completed false when progress
// stopped the generation.
struct TWorldQuery {
    TBVXQueryManager* Manager = nullptr;
    TBVXLocalCursor* Cursor = nullptr;
    bool Completed = false;
};

class TQueryWorld {
  public:
    TQueryWorld() : Engine(TBVXEngineManager::ClassType().Create()), Folder("bvxquery") {
        Config.Parser = &Parser;
        Config.Validator = &Validator;
        Config.Builder = &Builder;
        WorldSession = std::make_unique<TWorldSession>(Engine.get());
        TWorldSession& session = *WorldSession;
        session.Settings->SetConfigPath("/cfg");
        session.Settings->SetConfigMemory(true);
        session.Open("host:7", "Reports", "");
        session.Config = &Config;
        ConfigLocks = std::make_unique<TBVXConfigLockManager>(&Config, &session, &ConfigFiles);
        ConfigLocks->Activate();
        session.ConfigLockManager = ConfigLocks.get();
        session.CurrentUser = Config.AdministratorUser;
        session.RecordLockRetryCount = 2;
        session.RecordLockWaitTime = 1;
        session.SetProgressTimeInterval(0);
        TestEvaluator = std::make_unique<TTestEvaluator>(&session);
        session.Evaluator = TestEvaluator.get();
        // The database is one of the configuration's, so that a name qualified
        // with "Sales" finds its catalog.
        auto database = std::make_unique<TBVXDatabaseContainer>(&Config);
        database->Name = "Sales";
        database->Path = Folder.Path;
        Database = database.get();
        Config.Databases->Add(database.release());
        Manager = std::make_unique<TWorldDatabaseManager>(Database, false, &session,
                                                          Engine->OSFileManager.get());
        Manager->Catalog->Version = BVX_CATALOG_VERSION;
        // The database made as CREATE DATABASE makes it, unless the folder holds one.
        Manager->CreateFiles();
        Manager->Open(LOCK_SHARED);
        session.Database = Manager.get();
        Context.SetDatabaseManager(Manager.get());
        TestEvaluator->SetContext(&Context);
    }
    // Cursors and query managers first (they close what they opened), then
    // the compiled statements with their values, then the database.
    ~TQueryWorld() {
        StatementCursors.clear();
        StatementManagers.clear();
        ProcedureManagers.clear();
        Cursors.clear();
        QueryManagers.clear();
        for (auto& statement : Statements)
            if (statement->Tree) TestEvaluator->ReleaseTree(statement->Tree);
        Statements.clear();
        WorldSession->Database = nullptr;
        Manager.reset();
        TestEvaluator->SetContext(nullptr);
        WorldSession->Evaluator = nullptr;
        TestEvaluator.reset();
    }
    TQueryWorld(const TQueryWorld&) = delete;
    TQueryWorld& operator=(const TQueryWorld&) = delete;

    // The session; its OnProgress is the progress hook of queries.
    TWorldSession& Session() { return *WorldSession; }
    // Counts the progress reports the session hands its OnProgress from now
    // on in ProgressReports and answers "stop" from the report numbered
    // Calls on (0: never).
    void StopAfter(int32_t Calls) {
        ProgressReports = 0;
        Session().OnProgress = [this, Calls](int32_t, bool& Continue) {
            ++ProgressReports;
            if (Calls > 0 && ProgressReports >= Calls) Continue = false;
        };
    }
    int32_t ProgressReports = 0;
    // Queries run timed, as a statement's are: ExecuteQuery starts and
    // finishes the session's progress itself. Off: the test runs progress.
    bool Timed = false;

    // The database "Sales" as its manager, and its catalog.
    TWorldDatabaseManager& DatabaseManager() { return *Manager; }
    TBVXCatalog& Catalog() { return *Manager->Catalog; }
    // The session's evaluator; the world's context is installed on it.
    TTestEvaluator& Evaluator() { return *TestEvaluator; }

    // Adds the table Name: the hidden "__RowID", then Columns as "Name Type"
    // (INTEGER, SMALLINT, BIGINT, FLOAT, DOUBLE, BOOLEAN, DATE, TIME,
    // TIMESTAMP, VARCHAR(n), CHAR(n), DECIMAL(p,s) whose precision is the
    // type's own, VARBYTE(n), BYTE(n), CLOB, BLOB, INTERVAL YEAR TO MONTH,
    // INTERVAL MINUTE TO SECOND; "NOT NULL" may follow),
    // the primary key over PrimaryKey (named Name + "Key") when given, and
    // Indexes; an Encrypted table's files are made enciphered.
    TBVXBaseTable& AddTable(const std::string& Name, const std::vector<std::string>& Columns,
                            const std::vector<std::string>& PrimaryKey = {},
                            const std::vector<TWorldIndex>& Indexes = {}, bool Encrypted = false) {
        auto made = std::make_unique<TBVXBaseTable>(Manager->Catalog->Root, Manager->Catalog.get(),
                                                    nullptr);
        TBVXBaseTable& table = *made;
        table.Name = Name;
        table.StoredName = Name;
        table.ID = ++Manager->Catalog->LastID;
        table.SetLockNumber(++LastLockNumber);
        table.AddRowIDColumn();
        table.Columns->GetItem(0)->ID = 1;
        for (const std::string& definition : Columns) AddColumn(table, definition);
        LayOutTable(table);
        table.IndexPageSize = 4096;
        table.Encrypted = Encrypted;
        if (!PrimaryKey.empty()) AddPrimaryKey(table, Name + "Key", PrimaryKey);
        for (const TWorldIndex& index : Indexes)
            AddTableIndex(table, index.Name, index.Type, index.Columns);
        table.UpdateStructureID();
        Manager->Catalog->DefaultSchema->BaseTables->Add(made.get());
        table.GrantDefaultPrivileges();
        made.release();
        MakeTableFiles(*Manager->TableManagers, table);
        return table;
    }

    // Inserts Rows into the table Name through its table manager; each row
    // gives the values after "__RowID" in column order (missing ones NULL).
    void Insert(const std::string& Name, const std::vector<TWorldRow>& Rows) {
        InsertGenerated(Name, static_cast<int32_t>(Rows.size()),
                        [&](int32_t I, TWorldRow& Row) { Row = Rows[static_cast<size_t>(I)]; });
    }
    // Inserts Count rows made by Make(I, Row) for I from 0 in one table
    // transaction (none stays when one fails), the table's manager open once
    // for them all (the benchmark's bulk load).
    void InsertGenerated(const std::string& Name, int32_t Count,
                         const std::function<void(int32_t I, TWorldRow& Row)>& Make) {
        auto* table = static_cast<TBVXBaseTable*>(
            Manager->Catalog->DefaultSchema->BaseTables->FindByName(Name, true));
        auto& tableManager = static_cast<TBVXTableManager&>(
            *Manager->TableManagers->OpenManager(*table, LOCK_SHARED));
        tableManager.StartTableTransaction();
        try {
            std::unique_ptr<TBVXRowsetRow> image = tableManager.CreateRow();
            TBVXRowsetRowValues values(tableManager.RowsetManager.get(), table->Columns.get());
            values.SetRow(image.get());
            TWorldRow row;
            for (int32_t i = 0; i < Count; ++i) {
                row.clear();
                Make(i, row);
                values.SetAllNull();
                for (size_t c = 0; c < row.size(); ++c)
                    if (!row[c].Null)
                        values.RowValue(static_cast<int32_t>(c) + 1)->SetAsString(row[c].Text);
                int32_t number = 0, version = 0;
                tableManager.InsertRow(values, number, false, 0, version);
            }
            tableManager.CommitTableTransaction();
        } catch (...) {
            tableManager.RollbackTableTransaction();
            tableManager.Close(false, true);
            throw;
        }
        tableManager.Close(false, true);
    }

    // Adds the view Name of the SELECT Text and compiles it; Updateable false
    // keeps it from serving live results, true requires that it can.
    TBVXView& AddView(const std::string& Name, const std::string& Text, bool Updateable = false) {
        auto made =
            std::make_unique<TBVXView>(Manager->Catalog->Root, Manager->Catalog.get(), nullptr);
        TBVXView& view = *made;
        view.Name = Name;
        view.StoredName = Name;
        view.ID = ++Manager->Catalog->LastID;
        view.SetLockNumber(++LastLockNumber);
        view.Definition->SetText(Text);
        Manager->Catalog->DefaultSchema->Views->Add(made.get());
        made.release();
        view.GrantDefaultPrivileges();
        view.Compile();
        if (Updateable && !view.Updateable)
            throw std::logic_error("the view " + Name + " cannot serve live results");
        view.Updateable = Updateable;
        return view;
    }

    // Adds the procedure or function of Text ("PROCEDURE Name (params) BEGIN
    // ... END" or "FUNCTION Name (params) RETURNS type BEGIN ... END"): its
    // parameters and result come from Text compiled as the CREATE statement,
    // Text becomes its body, which compiles when its routine manager opens.
    TBVXRoutine& AddRoutine(const std::string& Text) {
        auto create = std::make_unique<TBVXCatalogStatement>(nullptr);
        create->SetCatalog(Manager->Catalog.get());
        create->SetText("CREATE " + Text);
        create->Compile();
        const bool function = Text.compare(0, 8, "FUNCTION") == 0;
        TBVXSchemaRoutineList& list =
            function
                ? static_cast<TBVXSchemaRoutineList&>(*Manager->Catalog->DefaultSchema->Functions)
                : static_cast<TBVXSchemaRoutineList&>(*Manager->Catalog->DefaultSchema->Procedures);
        std::unique_ptr<TBVXPrivilegedConfigObject> made =
            list.NewItemFor(Config.AdministratorUser);
        auto& routine = static_cast<TBVXRoutine&>(*made);
        routine.Name = RoutineNameOf(Text);
        routine.ID = ++Manager->Catalog->LastID;
        routine.DefineParams(create->Tree);
        routine.DefineResult(create->Tree);
        routine.Routine->SetText(Text);
        routine.SetLockNumber(Manager->Catalog->GetFreeRoutineNumber());
        list.Add(&routine);
        made.release();
        routine.GrantDefaultPrivileges();
        return routine;
    }

    // Adds the trigger Name on the table or view Table: Time ttBefore,
    // ttAfter or ttError, Type ttInsert, ttUpdate, ttDelete or ttAll, and
    // the body Body ("BEGIN ... END"; the trigger's text is "TRIGGER Name "
    // followed by it).
    TBVXTrigger& AddTrigger(const std::string& Table, const std::string& Name, int32_t Time,
                            int32_t Type, const std::string& Body) {
        auto* object = dynamic_cast<TBVXVirtualTable*>(Manager->Catalog->FindTableOrView(
            Manager->Catalog->DefaultSchema, Table, true, true, nullptr));
        if (!object) throw std::invalid_argument("no table or view " + Table);
        std::unique_ptr<TBVXConfigObject> made = object->Triggers->NewItem();
        auto& trigger = static_cast<TBVXTrigger&>(*made);
        trigger.Name = Name;
        trigger.ID = ++Manager->Catalog->LastID;
        trigger.SetActionTime(Time);
        trigger.SetActionType(Type);
        trigger.Body->SetText("TRIGGER " + Name + " " + Body);
        object->Triggers->Add(&trigger);
        made.release();
        return trigger;
    }

    // Compiles the statement Text (SELECT, INSERT, UPDATE or DELETE) against
    // the catalog and prepares its values with the evaluator; the tree lives
    // as long as the world. Compile errors pass on.
    TBVXExprToken* Compile(const std::string& Text) {
        auto statement = std::make_unique<TBVXCatalogStatement>(nullptr);
        statement->SetCatalog(Manager->Catalog.get());
        statement->SetText(Text);
        statement->Compile();
        TBVXExprToken* tree = statement->Tree;
        Statements.push_back(std::move(statement));
        TestEvaluator->PrepareTree(tree);
        return tree;
    }

    // Compiles the SELECT Text, makes its query manager (with the requests
    // given), prepares it and runs a new execution into the cursor "Result"
    // (indexed, so that it shows the result's order; read-only only where the
    // result is).
    TWorldQuery RunQuery(const std::string& Text, bool RequestSensitive = false,
                         bool RequestPlan = false) {
        TBVXExprToken* tree = Compile(Text);
        auto manager = std::make_unique<TBVXQueryManager>(TestEvaluator.get(), tree);
        TWorldQuery run;
        run.Manager = manager.get();
        QueryManagers.push_back(std::move(manager));
        run.Manager->RequestSensitive = RequestSensitive;
        run.Manager->RequestPlan = RequestPlan;
        run.Manager->Prepare();
        Execute(run);
        return run;
    }

    // Runs Run's query again (a new execution, or an internal one on the
    // cursor it has), timed when Timed is set; a new execution's cursor
    // replaces the former one.
    void Execute(TWorldQuery& Run, bool NewExecution = true) {
        bool executed = false;
        std::unique_ptr<TBVXLocalCursor> cursor;
        Run.Completed =
            Run.Manager->ExecuteQuery(NewExecution, "Result", Timed, executed, cursor, false, true);
        if (!cursor) return;
        ForgetCursor(Run.Cursor);
        Run.Cursor = cursor.get();
        Cursors.push_back(std::move(cursor));
    }

    // Frees Run's cursor, query manager and compiled statement before the
    // world ends (a benchmark runs many).
    void Release(TWorldQuery& Run) {
        ForgetCursor(Run.Cursor);
        Run.Cursor = nullptr;
        TBVXExprToken* tree = Run.Manager ? Run.Manager->Token : nullptr;
        for (auto it = QueryManagers.begin(); it != QueryManagers.end(); ++it)
            if (it->get() == Run.Manager) {
                QueryManagers.erase(it);
                break;
            }
        Run.Manager = nullptr;
        for (auto it = Statements.begin(); tree && it != Statements.end(); ++it)
            if ((*it)->Tree == tree) {
                TestEvaluator->ReleaseTree(tree);
                Statements.erase(it);
                break;
            }
    }

    // The rows Cursor shows from its first row on, each as the texts of its
    // cursor columns, else of its columns not hidden ("NULL" for a NULL value).
    static std::vector<std::vector<std::string>> Rows(TBVXCursor& Cursor) {
        std::vector<int32_t> visible;
        for (int32_t c = 0; c < Cursor.CursorColumns->Count; ++c)
            visible.push_back(Cursor.CursorColumns->GetItem(c)->GetSourceColumn()->Position);
        // A cursor without cursor columns shows its columns that are not hidden.
        for (int32_t i = 0; visible.empty() && i < Cursor.Columns->Count; ++i)
            if (!Cursor.Columns->GetItem(i)->Hidden) visible.push_back(i);
        std::vector<std::vector<std::string>> rows;
        std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
        Cursor.First();
        while (!Cursor.GetEOF()) {
            Cursor.GetCurrentRow(*row, false);
            std::vector<std::string> texts;
            for (int32_t i : visible) {
                TBVXValue& value = *row->RowValues->RowValue(i);
                texts.push_back(value.IsNull() ? std::string("NULL") : value.GetAsString());
            }
            rows.push_back(std::move(texts));
            Cursor.Next();
        }
        return rows;
    }

    // The rows of the SELECT Text run afresh (sensitive when asked and
    // possible) as Rows gives them, sorted when Sorted (for a text that fixes
    // no order); a run that stops or gives no cursor raises.
    std::vector<std::vector<std::string>> Result(const std::string& Text, bool Sorted = false,
                                                 bool RequestSensitive = false) {
        TWorldQuery run = RunQuery(Text, RequestSensitive);
        if (!run.Completed) throw std::runtime_error("the query stopped: " + Text);
        if (!run.Cursor) throw std::runtime_error("the query gave no cursor: " + Text);
        std::vector<std::vector<std::string>> rows = Rows(*run.Cursor);
        Release(run);
        if (Sorted) std::sort(rows.begin(), rows.end());
        return rows;
    }

    // The statement Text prepared on "Sales" as an application prepares it,
    // compile errors reported at Line and Column when given; the world keeps
    // the manager until Free or its own end. Failures pass on.
    TBVXLocalStatementManager& Prepare(const std::string& Text, int32_t Line = 0,
                                       int32_t Column = 0) {
        StatementManagers.emplace_back(Manager->PrepareStatementAt(Text, Line, Column));
        return *StatementManagers.back();
    }
    // Executes Statement; its result cursor (nullptr for none) is kept by
    // the world until Free of the statement or the world's end.
    TBVXCursor* ExecuteStatement(TBVXLocalStatementManager& Statement) {
        std::unique_ptr<TBVXCursor> cursor = Statement.Execute();
        if (!cursor) return nullptr;
        StatementCursors.push_back({&Statement, std::move(cursor)});
        return StatementCursors.back().Cursor.get();
    }
    // The rows of the SELECT Text prepared and executed as a statement (in
    // its cursor's order), the statement freed afterwards.
    std::vector<std::vector<std::string>> StatementRows(const std::string& Text) {
        TBVXLocalStatementManager& statement = Prepare(Text);
        TBVXCursor* cursor = ExecuteStatement(statement);
        if (!cursor) throw std::runtime_error("the statement gave no cursor: " + Text);
        std::vector<std::vector<std::string>> rows = Rows(*cursor);
        Free(statement);
        return rows;
    }
    // Frees Statement and the cursors it gave.
    void Free(TBVXLocalStatementManager& Statement) {
        StatementCursors.erase(std::remove_if(StatementCursors.begin(), StatementCursors.end(),
                                              [&](const TStatementCursor& Held) {
                                                  return Held.Statement == &Statement;
                                              }),
                               StatementCursors.end());
        for (auto it = StatementManagers.begin(); it != StatementManagers.end(); ++it)
            if (it->get() == &Statement) {
                StatementManagers.erase(it);
                return;
            }
    }

    // The procedure Name prepared on "Sales" as an application prepares it;
    // the world keeps the manager until Free or its own end.
    TBVXLocalProcedureManager& PrepareProcedure(const std::string& Name) {
        std::unique_ptr<TBVXProcedureManager> prepared(Manager->PrepareProcedure(Name));
        auto* manager = dynamic_cast<TBVXLocalProcedureManager*>(prepared.get());
        if (!manager) throw std::logic_error("the database prepared no local procedure");
        (void)prepared.release();
        ProcedureManagers.emplace_back(manager);
        return *ProcedureManagers.back();
    }
    // Calls the procedure Name as an application does: prepared, its
    // parameters set from Arguments in order (each a text in the parameter's
    // SQL form, nullptr for NULL; parameters past them keep their values)
    // and executed, the result set (nullptr for none) kept in Cursor. The
    // prepared procedure stays with the world for its output parameters.
    TBVXLocalProcedureManager& Call(const std::string& Name,
                                    const std::vector<TWorldValue>& Arguments,
                                    std::unique_ptr<TBVXCursor>* Cursor = nullptr) {
        TBVXLocalProcedureManager& procedure = PrepareProcedure(Name);
        for (size_t i = 0; i < Arguments.size(); ++i) {
            if (static_cast<int32_t>(i) >= procedure.Params->Count())
                throw std::invalid_argument("more arguments than parameters for " + Name);
            TBVXValue& param = *procedure.Params->Values[i];
            if (Arguments[i].Null)
                param.SetNull(true);
            else
                param.SetAsString(Arguments[i].Text);
        }
        std::unique_ptr<TBVXCursor> result = procedure.Execute();
        if (Cursor) *Cursor = std::move(result);
        return procedure;
    }
    // The texts of Procedure's parameters in order ("NULL" for a NULL value).
    static std::vector<std::string> ParamTexts(TBVXProcedureManager& Procedure) {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < Procedure.Params->Count(); ++i) {
            TBVXValue& param = *Procedure.Params->Values[static_cast<size_t>(i)];
            texts.push_back(param.IsNull() ? std::string("NULL") : param.GetAsString());
        }
        return texts;
    }
    void Free(TBVXLocalProcedureManager& Procedure) {
        for (auto it = ProcedureManagers.begin(); it != ProcedureManagers.end(); ++it)
            if (it->get() == &Procedure) {
                ProcedureManagers.erase(it);
                return;
            }
    }

    // The plan text the manager wrote.
    static std::string Plan(const TBVXExecutionManager& Execution) {
        std::string text;
        Execution.GetPlan(text);
        return text;
    }

  private:
    void ForgetCursor(TBVXLocalCursor* Cursor) {
        for (auto it = Cursors.begin(); it != Cursors.end(); ++it)
            if (it->get() == Cursor) {
                Cursors.erase(it);
                return;
            }
    }

    // The second word of a routine text, without double quotes.
    static std::string RoutineNameOf(const std::string& Text) {
        size_t start = Text.find(' ');
        if (start == std::string::npos) throw std::invalid_argument("no routine name: " + Text);
        while (start < Text.size() && Text[start] == ' ') ++start;
        size_t end = start;
        if (end < Text.size() && Text[end] == '"') {
            end = Text.find('"', start + 1);
            if (end == std::string::npos) throw std::invalid_argument("unclosed name: " + Text);
            return Text.substr(start + 1, end - start - 1);
        }
        while (end < Text.size() && Text[end] != ' ' && Text[end] != '(') ++end;
        return Text.substr(start, end - start);
    }

    // Appends the column of Definition ("Name Type[(n[,s])] [NOT NULL]").
    static void AddColumn(TBVXBaseTable& Table, const std::string& Definition) {
        const size_t space = Definition.find(' ');
        if (space == std::string::npos)
            throw std::invalid_argument("a column needs a type: " + Definition);
        std::string type = UpperCaseTextANSI(Definition.substr(space + 1));
        bool notNull = false;
        if (const size_t at = type.find(" NOT NULL"); at != std::string::npos) {
            notNull = true;
            type.erase(at);
        }
        int32_t length = 0, scale = 0;
        if (const size_t open = type.find('('); open != std::string::npos) {
            const std::string sizes = type.substr(open + 1, type.find(')') - open - 1);
            length = std::stoi(sizes);
            if (const size_t comma = sizes.find(','); comma != std::string::npos)
                scale = std::stoi(sizes.substr(comma + 1));
            type.erase(open);
        }
        struct TTypeName {
            const char* Name;
            uint32_t DataType;
            int32_t SubType;
        };
        static const TTypeName kTypes[] = {
            {"INTEGER", DATATYPE_INTEGER, 0},
            {"SMALLINT", DATATYPE_SMALLINT, 0},
            {"BIGINT", DATATYPE_BIGINT, 0},
            {"FLOAT", DATATYPE_FLOAT, 0},
            {"DOUBLE", DATATYPE_FLOAT, 0},
            {"BOOLEAN", DATATYPE_BOOLEAN, 0},
            {"DATE", DATATYPE_DATE, 0},
            {"TIME", DATATYPE_TIME, 0},
            {"TIMESTAMP", DATATYPE_TIMESTAMP, 0},
            {"VARCHAR", DATATYPE_CHAR, SUBTYPE_VARIABLE},
            {"CHAR", DATATYPE_CHAR, SUBTYPE_FIXED},
            {"DECIMAL", DATATYPE_DECIMAL, 0},
            {"VARBYTE", DATATYPE_BYTE, SUBTYPE_VARIABLE},
            {"BYTE", DATATYPE_BYTE, SUBTYPE_FIXED},
            {"CLOB", DATATYPE_LOB, SUBTYPE_CLOB},
            {"BLOB", DATATYPE_LOB, SUBTYPE_VARIABLE},
            {"INTERVAL YEAR TO MONTH", DATATYPE_YEARMONTH, 6},
            {"INTERVAL MINUTE TO SECOND", DATATYPE_DAYTIME, 48},
        };
        for (const TTypeName& known : kTypes) {
            if (type != known.Name) continue;
            const std::string name = Definition.substr(0, space);
            TBVXColumn* column =
                AddTableColumn(Table, {name.c_str(), known.DataType, length, known.SubType});
            if (known.DataType == DATATYPE_CHAR || known.DataType == DATATYPE_BYTE)
                column->SetSubType(known.SubType);
            if (known.DataType == DATATYPE_DECIMAL) column->SetScale(scale);
            if (notNull) column->SetNotNull(true);
            return;
        }
        throw std::invalid_argument("unknown column type: " + Definition);
    }

    std::unique_ptr<TBVXEngineManager> Engine;
    TNamedTempFolder Folder;
    TBVXMemoryFileManager ConfigFiles{nullptr};
    TBVXExprParser Parser;
    TBVXExprValidater Validator{false};
    TBVXExprBuilder Builder;
    TDatabaseTestConfig Config;
    TBVXDatabaseContainer* Database = nullptr;  // the configuration's
    std::unique_ptr<TWorldSession> WorldSession;
    std::unique_ptr<TBVXConfigLockManager> ConfigLocks;
    std::unique_ptr<TTestEvaluator> TestEvaluator;
    std::unique_ptr<TWorldDatabaseManager> Manager;
    TBVXEvaluatorContext Context;
    int32_t LastLockNumber = 0;
    std::vector<std::unique_ptr<TBVXCatalogStatement>> Statements;
    std::vector<std::unique_ptr<TBVXQueryManager>> QueryManagers;
    std::vector<std::unique_ptr<TBVXLocalCursor>> Cursors;
    struct TStatementCursor {
        TBVXLocalStatementManager* Statement;
        std::unique_ptr<TBVXCursor> Cursor;
    };
    std::vector<std::unique_ptr<TBVXLocalStatementManager>> StatementManagers;
    std::vector<TStatementCursor> StatementCursors;
    std::vector<std::unique_ptr<TBVXLocalProcedureManager>> ProcedureManagers;
};

}  // namespace dbengine::testing
