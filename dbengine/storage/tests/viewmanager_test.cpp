// The view and routine managers: every storage operation of a view handed to
// its base table's manager with the same arguments and result, rows written
// through a view firing the view's triggers and not the base table's, the
// base table found through nested views, and routines opened as the System
// user with their SQL body prepared or their module instance open.
#include "dbengine/storage/viewmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/routines.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/catalog/users.h"
#include "dbengine/catalog/views.h"
#include "dbengine/exec/querymanager.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/validator.h"
#include "dbengine/storage/rowset.h"
#include "tests/support/dbengine_database_doubles.h"
#include "tests/support/dbengine_query_world.h"
#include "tests/support/dbengine_row_doubles.h"
#include "tests/support/dbengine_rows_table.h"
#include "tests/support/dbengine_test_evaluator.h"

namespace dbengine::testing {
namespace viewmanager_test {
namespace {

using TLog = std::vector<std::string>;
using TTexts = std::vector<std::vector<std::string>>;

// Distinct addresses that stand for the file managers and rows a base table
// manager hands out; never dereferenced.
template <class T>
T* Mark(int Index) {
    // The array is static inside the template, so each type T has one of its own and the same T
    // and Index give the same address on every call. The forwarding test relies on that when it
    // calls Mark again to compare pointers. Index must stay from 0 to 7.
    static char Marks[8];
    return reinterpret_cast<T*>(&Marks[Index]);
}

// A base table manager that writes every call with its arguments to Log and
// answers values that tell the calls apart.
class TRecordingManager : public TBVXVirtualTableManager {
  public:
    // RowsFile takes its row length from ATable->RowSize here, so the table's layout must be
    // computed before the manager is built. AddTable does that, and the fixture calls it first.
    TRecordingManager(TBVXLocalDatabaseManager* ADatabaseManager, TBVXBaseTable* ATable, TLog& ALog)
        : TBVXVirtualTableManager(ADatabaseManager, ATable), Log(ALog), RowsFile(ATable->RowSize) {
        // The stored row every GetRow hands out: all NULL.
        Stored = std::make_unique<TBVXRowsetRow>(&RowsFile);
        // Values is a short-lived accessor laid over Stored. The NULLs it sets stay in the row
        // after the accessor goes out of scope at the end of the constructor.
        TBVXRowsetRowValues Values(&RowsFile, ATable->Columns.get());
        Values.SetRow(Stored.get());
        Values.SetAllNull();
    }

    // The comma operator runs Note first and then yields the answer, so the call is in the log
    // before the caller gets its result. The one-line overrides below are built the same way.
    TBVXRowsetManager* GetRowsetManager() override { return Note("Rowset"), &RowsFile; }
    TBVXIndexManager* GetIndexManager() override {
        return Note("Index"), Mark<TBVXIndexManager>(1);
    }
    TBVXBlobManager* GetBlobManager() override { return Note("Blob"), Mark<TBVXBlobManager>(2); }
    TBVXPublishedUpdatesManager* GetPublishedUpdatesManager() override {
        return Note("Published"), Mark<TBVXPublishedUpdatesManager>(3);
    }
    // The five counters answer 11 to 15, all different. A view method that forwarded to the wrong
    // counter would show up in its answer as well as in the log.
    int32_t GetRowCount() override { return Note("RowCount"), 11; }
    int32_t GetRowBlockCount() override { return Note("RowBlockCount"), 12; }
    int32_t GetRowBlockSize() override { return Note("RowBlockSize"), 13; }
    int32_t GetChangeCount() override { return Note("ChangeCount"), 14; }
    int32_t GetRowBufferCount() override { return Note("RowBufferCount"), 15; }
    bool IsEncrypted() override { return Note("Encrypted"), true; }
    TBVXColumns* GetColumns() override { return Note("Columns"), Table->Columns.get(); }
    TBVXIndexes* GetIndexes() override { return Note("Indexes"), Table->Indexes.get(); }
    // The call is noted before Fail is looked at, so a refused insert still leaves its log entry.
    // When it throws, RowNumber and RowVersion keep the caller's values; otherwise they come back
    // as 21 and 22, numbers that none of the tests pass in.
    void InsertRowValues(TBVXRowValues& Values, int32_t& RowNumber, bool KeepRowID,
                         int32_t ReadAheadHint, int32_t& RowVersion) override {
        Note("InsertRowValues " + Cell(Values) + " " + Yes(KeepRowID) + " " +
             std::to_string(ReadAheadHint));
        if (Fail) throw EBVXException(1009, "a constraint of the base table");
        RowNumber = 21;
        RowVersion = 22;
    }
    void UpdateRowValues(TBVXRowValues& Values, int32_t RowNumber, int32_t RowVersion) override {
        Note("UpdateRowValues " + Cell(Values) + " " + std::to_string(RowNumber) + " " +
             std::to_string(RowVersion));
    }
    void DeleteRowValues(TBVXRowValues& Values, int32_t RowNumber, int32_t RowVersion) override {
        Note("DeleteRowValues " + Cell(Values) + " " + std::to_string(RowNumber) + " " +
             std::to_string(RowVersion));
    }
    bool CheckForChanges(bool Force) override {
        return Note("CheckForChanges " + Yes(Force)), true;
    }
    void StartTableTransaction() override { Note("Start"); }
    void FlushTableTransaction() override { Note("Flush"); }
    void CommitTableTransaction() override { Note("Commit"); }
    void RollbackTableTransaction() override { Note("Rollback"); }
    void FlushHeaders() override { Note("FlushHeaders"); }
    void CheckRowState(int32_t RowNumber, int32_t RowID, int32_t RowVersion) override {
        Note("CheckRowState " + Numbers({RowNumber, RowID, RowVersion}));
    }
    // The owner is noted as present or absent, since its address differs from run to run. The
    // flags go through Numbers and read as 1 or 0: owner, row 4, true, false, true, version 5 and
    // row ID 6 give "LockRow owner 4 1 0 1 5 6".
    bool LockRow(TBVXHandleObject* Owner, int32_t RowNumber, bool Keep, bool CompareVersion,
                 bool SkipVersion, int32_t RowVersion, int32_t RowID) override {
        Note("LockRow " + std::string(Owner ? "owner " : "none ") +
             Numbers({RowNumber, Keep, CompareVersion, SkipVersion, RowVersion, RowID}));
        return true;
    }
    void CheckRowPosition(int32_t RowNumber, int32_t NewRowNumber) override {
        Note("CheckRowPosition " + Numbers({RowNumber, NewRowNumber}));
    }
    void UnlockRow(int32_t RowNumber) override { Note("UnlockRow " + std::to_string(RowNumber)); }
    void UnlockAllRows() override { Note("UnlockAllRows"); }
    // Makes a new row over the same rows file on each call, and the caller owns it. GetRow
    // differs: its row stays the property of this manager.
    std::unique_ptr<TBVXRowsetRow> CreateRow() override {
        Note("CreateRow");
        return std::make_unique<TBVXRowsetRow>(&RowsFile);
    }
    // Hands out the one Stored row whatever the number asked for, so the row number can be checked
    // in the log but not in the row's contents.
    TBVXRowsetRow* GetRow(int32_t RowNumber, bool ForWrite) override {
        Note("GetRow " + Numbers({RowNumber, ForWrite}));
        return Stored.get();
    }
    // Frees nothing and compares the pointer alone: "same" means that the row GetRow handed out
    // came back, "other" that some different row did.
    void ReleaseRow(TBVXRowsetRow* Row) override {
        Note(std::string("ReleaseRow ") + (Row == Stored.get() ? "same" : "other"));
    }
    bool AddIndex(int32_t IndexPosition, bool EmptyTable) override {
        return Note("AddIndex " + Numbers({IndexPosition, EmptyTable})), true;
    }
    void DropIndex(int32_t IndexPosition) override {
        Note("DropIndex " + Numbers({IndexPosition}));
    }
    // Answers false where AddIndex and RemoveIndex answer true, so a view that returned a constant
    // instead of the base table's result would fail at least one case.
    bool RebuildIndex(int32_t IndexPosition) override {
        return Note("RebuildIndex " + Numbers({IndexPosition})), false;
    }
    void CancelIndexChange() override { Note("CancelIndexChange"); }
    bool RemoveIndex(int32_t IndexPosition, bool KeepOldCopy) override {
        return Note("RemoveIndex " + Numbers({IndexPosition, KeepOldCopy})), true;
    }
    bool Empty(bool SkipCheck) override { return Note("Empty " + Yes(SkipCheck)), false; }
    // The stream is given a length of 5 and no particular contents. Its size is enough to prove
    // that the caller's own stream reached this method.
    void ReadBlob(int32_t RowVersion, int32_t FirstBlock, TBVXMemoryStream& Stream,
                  bool Compressed) override {
        Note("ReadBlob " + Numbers({RowVersion, FirstBlock, Compressed}));
        Stream.SetSize(5);
    }
    // FirstBlock and StoredSize are outputs here, answered as 31 and 32. The log holds the
    // stream's length and not its bytes, so a 9-byte stream with row version 8 and level 6 is
    // noted as "WriteBlob 8 9 6".
    void WriteBlob(int32_t RowVersion, int32_t& FirstBlock, TBVXMemoryStream& Stream,
                   int32_t CompressionLevel, int32_t& StoredSize) override {
        Note("WriteBlob " +
             Numbers({RowVersion, static_cast<int32_t>(Stream.Size()), CompressionLevel}));
        FirstBlock = 31;
        StoredSize = 32;
    }
    // EntryNumber is both input and output. It is noted before it is raised, so a call with 10
    // logs "ReadPublishedUpdate 10 0" and hands 11 back to the caller.
    void ReadPublishedUpdate(int32_t& EntryNumber, TBVXMemoryStream& Stream,
                             bool Compressed) override {
        Note("ReadPublishedUpdate " + Numbers({EntryNumber, Compressed}));
        EntryNumber += 1;
        Stream.SetSize(3);
    }
    void WritePublishedUpdate(TBVXMemoryStream& Stream, int32_t CompressionLevel) override {
        Note("WritePublishedUpdate " +
             Numbers({static_cast<int32_t>(Stream.Size()), CompressionLevel}));
    }

    // A reference to the fixture's log, into which the evaluator's trigger runs are written too.
    // Storage calls and trigger runs therefore form one sequence, and a test can check their order
    // against each other.
    TLog& Log;
    // Set by a test to make InsertRowValues throw error 1009. No other method of this class looks
    // at it.
    bool Fail = false;
    // Must be declared before Stored: the stored row is made over this file, and members are
    // destroyed in reverse order, so the row goes first.
    TBufferRowsFile RowsFile;
    std::unique_ptr<TBVXRowsetRow> Stored;

  private:
    void Note(const std::string& Text) { Log.push_back(Text); }
    static std::string Yes(bool Value) { return Value ? "yes" : "no"; }
    // Joins the numbers with single spaces and no space at either end. Booleans convert to 1 or 0
    // on the way in, so {3, true} becomes "3 1".
    static std::string Numbers(std::initializer_list<int32_t> List) {
        std::string Text;
        for (int32_t N : List) Text += (Text.empty() ? "" : " ") + std::to_string(N);
        return Text;
    }
    // The value of the row's first visible column, as the write saw it.
    static std::string Cell(TBVXRowValues& Values) {
        // Position 0 holds __RowID, so the column a is at position 1.
        TBVXValue* Value = Values.RowValue(1);
        return Value->IsNull() ? "NULL" : Value->GetAsString();
    }
};

// A BEFORE or AFTER trigger of every operation on Object.
void AddTrigger(TBVXVirtualTable& Object, const std::string& Name, int32_t Time) {
    // The trigger is filled in completely before it joins the list. The smart pointer gives it up
    // after Add has returned, so a step that throws before then still frees it.
    std::unique_ptr<TBVXConfigObject> made = Object.Triggers->NewItem();
    auto* trigger = static_cast<TBVXTrigger*>(made.get());
    trigger->Name = Name;
    trigger->SetActionTime(Time);
    trigger->SetActionType(ttAll);
    trigger->Body->SetText("TRIGGER " + Name + " BEGIN DECLARE v INTEGER; END");
    Object.Triggers->Add(trigger);
    made.release();
}

// A handle object standing for a cursor that edits rows.
class TOwner : public TBVXHandleObject {};

// The test evaluator that also notes each token it prepares, with the user
// the session acts as at that moment.
class TUserNotingEvaluator : public TTestEvaluator {
  public:
    using TTestEvaluator::TTestEvaluator;
    // The token and the user are noted before the inherited method runs, so they are recorded even
    // if preparing fails. Both lists grow together: entry i of PreparedAs is the user for entry i
    // of Prepared.
    void PrepareToken(TBVXExprToken* Token) override {
        TBVXUser* User = SessionManager->GetCurrentUser();
        Prepared.push_back(Token);
        PreparedAs.push_back(User ? User->Name : "nobody");
        TTestEvaluator::PrepareToken(Token);
    }
    std::vector<TBVXExprToken*> Prepared;
    std::vector<std::string> PreparedAs;
};

// A database manager whose routine managers are the real ones.
class TRoutineDatabaseManager : public TTestDatabaseManager {
  public:
    using TTestDatabaseManager::TTestDatabaseManager;
    // The cast is unchecked, so Object has to be a routine.
    std::unique_ptr<TBVXSchemaObjectManager> CreateRoutineManager(
        TBVXPrivilegedSchemaObject& Object) override {
        return std::make_unique<TBVXRoutineManager>(this, static_cast<TBVXRoutine*>(&Object));
    }
};

// One session's database "Books" with the table Orders (__RowID, a) behind
// the view Recent, the test evaluator as the session's evaluator (trigger
// runs go to Log as "fire <trigger>"), and the parser, validator and builder
// installed.
class ViewManagerTest : public ::testing::Test {
  protected:
    // The steps depend on each other: the evaluator needs the opened session, Orders needs the
    // catalog that comes with Books, and Base needs the finished layout of Orders. Manager is left
    // without a base table manager, so a test that wants storage calls to go through must set
    // BaseTableManager itself.
    ViewManagerTest() : Validator(false) {
        Config.Parser = &Parser;
        Config.Validator = &Validator;
        Config.Builder = &Builder;
        Database.Name = "Books";
        Owner.Open();
        Evaluator = std::make_unique<TUserNotingEvaluator>(&Owner.Session);
        Owner.Session.Evaluator = Evaluator.get();
        // The user noted is the one the trigger runs as, which may differ from the session's user
        // before the write. With Clerk signed on, an entry still reads "fire ViewBefore as
        // System".
        Evaluator->Body = [this](const TTestEvaluator::TRun& Run, TBVXEvaluatorContext&) {
            Log.push_back("fire " + Run.Name + " as " + Run.CurrentUserName);
        };
        Books = std::make_unique<TRoutineDatabaseManager>(&Database, false, &Owner.Session, &Files);
        Books->Catalog->Version = BVX_CATALOG_VERSION;
        Orders = AddTable("Orders");
        Recent = AddView("Recent", "SELECT a FROM Orders");
        Base = std::make_unique<TRecordingManager>(Books.get(), Orders, Log);
        Manager = std::make_unique<TBVXViewManager>(Books.get(), Recent);
    }
    // Users go before what they use: Manager may point at Base, and Base was built on Books and on
    // a table in its catalog.
    ~ViewManagerTest() override {
        Manager.reset();
        Base.reset();
        Books.reset();
    }

    // The row ID column is added first, which puts it at position 0 and a at position 1; Row and
    // Cell count on that. The layout must be computed before RowSize is taken from it, and RowSize
    // must be set before the table's files are made. The pointer returned does not own the table,
    // which the catalog keeps.
    TBVXBaseTable* AddTable(const std::string& Name) {
        auto table =
            std::make_unique<TBVXBaseTable>(Books->Catalog->Root, Books->Catalog.get(), nullptr);
        table->Name = Name;
        table->AddRowIDColumn();
        std::unique_ptr<TBVXConfigObject> made = table->Columns->NewItem();
        auto* column = static_cast<TBVXColumn*>(made.get());
        column->Name = "a";
        column->SetDataType(DATATYPE_INTEGER);
        table->Columns->Add(column);
        made.release();
        table->Columns->ComputeLayout();
        // Rounds the row length up to a multiple of 8; a length of 13, for example, would give
        // rows of 16 bytes.
        table->RowSize = RoundUpToMultiple(table->Columns->RowLength, 8);
        table->SetLockNumber(Books->Catalog->GetFreeTableNumber());
        Books->Catalog->DefaultSchema->BaseTables->Add(table.get());
        table->GrantDefaultPrivileges();
        MakeTableFiles(*Books->TableManagers, *table);
        return table.release();
    }

    // Stores the query as text and does not compile it, so a test that needs the view's tree must
    // call Compile first. The returned pointer belongs to the schema's list of views.
    TBVXView* AddView(const std::string& Name, const std::string& Query) {
        TBVXViews& views = *Books->Catalog->DefaultSchema->Views;
        std::unique_ptr<TBVXPrivilegedConfigObject> made =
            views.NewItemFor(Config.AdministratorUser);
        auto* view = static_cast<TBVXView*>(made.get());
        view->Name = Name;
        view->Definition->SetText(Query);
        view->SetLockNumber(Books->Catalog->GetFreeTableNumber());
        views.Add(view);
        made.release();
        view->GrantDefaultPrivileges();
        return view;
    }

    // A row over the view's columns (__RowID, a) with a := A.
    std::unique_ptr<TTestRowValues> Row(int32_t A) {
        // The values write into a memory stream the size of one table row. That stream is kept in
        // Images because the returned object works on it and outlives this call. The value's
        // Modified flag is set by hand after the assignment, to mark the column as written.
        Recent->Compile();
        auto values = std::make_unique<TTestRowValues>(Orders->Columns.get());
        Images.emplace_back(std::make_unique<TBVXMemoryStream>());
        Images.back()->SetSize(Orders->RowSize);
        values->SetRowStream(Images.back().get());
        values->SetAllNull();
        values->RowValue(1)->SetAsInteger(A);
        values->RowValue(1)->Modified = true;
        return values;
    }

    // Declaration order matters from here on, since members are built from top to bottom and
    // destroyed in reverse. Owner takes Engine, Config and Files, and Database takes Config, so
    // those have to come first.
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager Files{nullptr};
    TBVXExprParser Parser;
    TBVXExprValidater Validator;
    TBVXExprBuilder Builder;
    TDatabaseTestConfig Config;
    TBVXDatabaseContainer Database{&Config};
    TDatabaseSession Owner{Engine.get(), Config, &Files};
    std::unique_ptr<TUserNotingEvaluator> Evaluator;
    std::unique_ptr<TRoutineDatabaseManager> Books;
    TBVXBaseTable* Orders = nullptr;
    TBVXView* Recent = nullptr;
    TLog Log;
    std::unique_ptr<TRecordingManager> Base;
    std::unique_ptr<TBVXViewManager> Manager;
    // Backing memory for the values made by Row, kept until the fixture ends. The streams are held
    // by pointer, so growing the vector does not move a stream that earlier values still use.
    std::vector<std::unique_ptr<TBVXMemoryStream>> Images;
    // Passed as the owner of row locks. The recording manager checks no more than that an owner
    // was given.
    TOwner Cursor;
};

TEST_F(ViewManagerTest, StorageOperationsGoToTheBaseTableManagerUnchanged) {
    Manager->BaseTableManager = Base.get();
    TBVXViewManager& V = *Manager;
    std::unique_ptr<TTestRowValues> Values = Row(7);
    TBVXMemoryStream Stream;
    Stream.SetSize(9);
    // Works for numbers and booleans alike: std::to_string promotes a bool to int, so true is
    // compared as "1" and false as "0".
    auto Text = [](auto Value) { return std::to_string(Value); };
    auto Same = [](const void* A, const void* B) { return std::string(A == B ? "same" : "other"); };
    // Logged serves twice, as the name shown when a case fails and as the exact log entry
    // expected. Answer is the call's result, with any output arguments, turned into text.
    struct TCase {
        const char* Logged;
        std::function<std::string()> Call;
        std::string Answer;
    };
    // One row for each forwarded call, with arguments that differ from each other where the types
    // allow, so that swapped arguments change the log text. Methods without a result use the comma
    // operator to return an empty string, which lets all the cases share one function type.
    const std::vector<TCase> Cases = {
        {"Rowset", [&] { return Same(V.GetRowsetManager(), &Base->RowsFile); }, "same"},
        {"Index", [&] { return Same(V.GetIndexManager(), Mark<TBVXIndexManager>(1)); }, "same"},
        {"Blob", [&] { return Same(V.GetBlobManager(), Mark<TBVXBlobManager>(2)); }, "same"},
        {"Published",
         [&] { return Same(V.GetPublishedUpdatesManager(), Mark<TBVXPublishedUpdatesManager>(3)); },
         "same"},
        {"RowCount", [&] { return Text(V.GetRowCount()); }, "11"},
        {"RowBlockCount", [&] { return Text(V.GetRowBlockCount()); }, "12"},
        {"RowBlockSize", [&] { return Text(V.GetRowBlockSize()); }, "13"},
        {"ChangeCount", [&] { return Text(V.GetChangeCount()); }, "14"},
        {"RowBufferCount", [&] { return Text(V.GetRowBufferCount()); }, "15"},
        {"Encrypted", [&] { return Text(V.IsEncrypted()); }, "1"},
        {"Columns", [&] { return Same(V.GetColumns(), Orders->Columns.get()); }, "same"},
        {"Indexes", [&] { return Same(V.GetIndexes(), Orders->Indexes.get()); }, "same"},
        {"InsertRowValues 7 yes 3",
         [&] {
             // Both outputs start at 0, so "21 22" can come from nowhere but the base table
             // manager's answer.
             int32_t Number = 0;
             int32_t Version = 0;
             V.InsertRowValues(*Values, Number, true, 3, Version);
             return Text(Number) + " " + Text(Version);
         },
         "21 22"},
        {"UpdateRowValues 7 4 5", [&] { return V.UpdateRowValues(*Values, 4, 5), ""; }, ""},
        {"DeleteRowValues 7 6 8", [&] { return V.DeleteRowValues(*Values, 6, 8), ""; }, ""},
        {"CheckForChanges yes", [&] { return Text(V.CheckForChanges(true)); }, "1"},
        {"Start", [&] { return V.StartTableTransaction(), ""; }, ""},
        {"Flush", [&] { return V.FlushTableTransaction(), ""; }, ""},
        {"Commit", [&] { return V.CommitTableTransaction(), ""; }, ""},
        {"Rollback", [&] { return V.RollbackTableTransaction(), ""; }, ""},
        {"FlushHeaders", [&] { return V.FlushHeaders(), ""; }, ""},
        {"CheckRowState 1 2 3", [&] { return V.CheckRowState(1, 2, 3), ""; }, ""},
        {"LockRow owner 4 1 0 1 5 6",
         [&] { return Text(V.LockRow(&Cursor, 4, true, false, true, 5, 6)); }, "1"},
        {"CheckRowPosition 7 8", [&] { return V.CheckRowPosition(7, 8), ""; }, ""},
        {"UnlockRow 9", [&] { return V.UnlockRow(9), ""; }, ""},
        {"UnlockAllRows", [&] { return V.UnlockAllRows(), ""; }, ""},
        {"CreateRow", [&] { return Same(V.CreateRow()->RowsFile, &Base->RowsFile); }, "same"},
        {"GetRow 3 1", [&] { return Same(V.GetRow(3, true), Base->Stored.get()); }, "same"},
        {"ReleaseRow same", [&] { return V.ReleaseRow(Base->Stored.get()), ""; }, ""},
        {"AddIndex 2 1", [&] { return Text(V.AddIndex(2, true)); }, "1"},
        {"DropIndex 3", [&] { return V.DropIndex(3), ""; }, ""},
        {"RebuildIndex 4", [&] { return Text(V.RebuildIndex(4)); }, "0"},
        {"CancelIndexChange", [&] { return V.CancelIndexChange(), ""; }, ""},
        {"RemoveIndex 5 0", [&] { return Text(V.RemoveIndex(5, false)); }, "1"},
        {"Empty yes", [&] { return Text(V.Empty(true)); }, "0"},
        {"ReadBlob 6 7 1",
         [&] {
             TBVXMemoryStream Read;
             V.ReadBlob(6, 7, Read, true);
             return Text(Read.Size());
         },
         "5"},
        {"WriteBlob 8 9 6",
         [&] {
             int32_t First = 0;
             int32_t Stored = 0;
             V.WriteBlob(8, First, Stream, 6, Stored);
             return Text(First) + " " + Text(Stored);
         },
         "31 32"},
        {"ReadPublishedUpdate 10 0",
         [&] {
             // Entry starts at 10 and has to come back as 11, which shows that the view passes the
             // caller's variable by reference and not a copy of it.
             int32_t Entry = 10;
             TBVXMemoryStream Read;
             V.ReadPublishedUpdate(Entry, Read, false);
             return Text(Entry) + " " + Text(Read.Size());
         },
         "11 3"},
        {"WritePublishedUpdate 9 4", [&] { return V.WritePublishedUpdate(Stream, 4), ""; }, ""},
    };
    // The log is emptied before each case and then compared as a whole. A case thus fails if the
    // view makes an extra call to the base table manager, and not just if the expected call is
    // absent or its arguments differ.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Logged);
        Log.clear();
        EXPECT_EQ(C.Call(), C.Answer);
        EXPECT_EQ(Log, TLog{C.Logged});
    }
}

// BaseTableManager is left as the fixture made it. Base exists all the same, so the empty log at
// the end shows that the error came before any storage call. The message must name the view, so
// that a user can tell which one failed.
TEST_F(ViewManagerTest, WithoutBaseTableManagerStorageOperationsRaise402) {
    try {
        Manager->GetRowCount();
        FAIL() << "no error";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 402);
        EXPECT_NE(Error.ErrorMsg.find("Recent"), std::string::npos) << Error.ErrorMsg;
    }
    EXPECT_TRUE(Log.empty());
}

TEST_F(ViewManagerTest, RowsWrittenThroughTheViewFireOnlyTheViewsTriggers) {
    AddTrigger(*Recent, "ViewBefore", ttBefore);
    AddTrigger(*Recent, "ViewAfter", ttAfter);
    AddTrigger(*Orders, "TableBefore", ttBefore);
    Manager->BaseTableManager = Base.get();
    // The triggers have to be prepared before the first row write, and UnprepareTriggers at the
    // end of the test is the counterpart.
    Manager->PrepareTriggers();
    // With an ordinary user signed on, the "as System" in the expected entries can only come from
    // the switch of user made around a trigger run.
    Owner.Session.CurrentUser = CreateUser(Config, "Clerk");
    // The view's privileges decide: Update is taken from everyone.
    Recent->Revoke(*Config.PublicRole, 2);
    std::unique_ptr<TTestRowValues> Values = Row(7);
    int32_t Number = 0;
    int32_t Version = 0;
    EXPECT_TRUE(Manager->InsertRow(*Values, Number, false, 0, Version));
    EXPECT_EQ(Number, 21);
    EXPECT_EQ(Log, (TLog{"fire ViewBefore as System", "InsertRowValues 7 no 0",
                         "fire ViewAfter as System"}));
    Log.clear();
    // The row number and the row version are both 4 and the row ID is 100, so the delete is logged
    // as "DeleteRowValues 7 4 4", where 7 is the value of column a.
    EXPECT_TRUE(Manager->DeleteRow(&Cursor, *Values, 4, 100, 4));
    // The row lock and the delete go to the base table, between the view's
    // triggers.
    TLog Steps;
    // Keeps trigger runs and entries with "Row" in them, dropping calls such as transaction steps.
    // The lock entry is cut to its first 16 characters, "LockRow owner 4 ", so the flags, version
    // and row ID after the row number are not pinned down here.
    for (const std::string& Step : Log)
        if (Step.rfind("fire", 0) == 0 || Step.find("Row") != std::string::npos)
            Steps.push_back(Step.rfind("LockRow", 0) == 0 ? Step.substr(0, 16) : Step);
    // The trigger state's copy of the stored row comes from the base table.
    EXPECT_EQ(Steps, (TLog{"LockRow owner 4 ", "CreateRow", "Rowset", "Rowset", "GetRow 4 0",
                           "ReleaseRow same", "fire ViewBefore as System", "DeleteRowValues 7 4 4",
                           "fire ViewAfter as System", "UnlockRow 4"}));
    // The base table's constraint failure reaches the writer; the AFTER
    // trigger does not fire.
    Log.clear();
    // The BEFORE trigger has already run when the base table refuses the row, so its entry and the
    // refused insert are both in the log. The missing third entry is what proves that the AFTER
    // trigger was skipped.
    Base->Fail = true;
    EXPECT_THROW(Manager->InsertRow(*Values, Number, false, 0, Version), EBVXException);
    EXPECT_EQ(Log, (TLog{"fire ViewBefore as System", "InsertRowValues 7 no 0"}));
    // Without the view's Update privilege nothing reaches the base table.
    Log.clear();
    // The privilege must be checked before anything else happens: the log has to be empty, without
    // even a row lock or a BEFORE trigger. ADD_FAILURE records a missing error without leaving the
    // test, so the triggers are still unprepared below.
    try {
        Manager->UpdateRow(&Cursor, *Values, 4, 100, 4);
        ADD_FAILURE() << "no error";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 503);
    }
    EXPECT_TRUE(Log.empty());
    Manager->UnprepareTriggers();
}

TEST_F(ViewManagerTest, EmptyRunsTheViewsOwnStepThenTheBaseTables) {
    Manager->BaseTableManager = Base.get();
    // Passing false and expecting "no" in the log shows that the flag is handed on as given. The
    // result is false because the recording manager answers so.
    EXPECT_FALSE(Manager->Empty(false)) << "the base table's answer";
    EXPECT_EQ(Log, TLog{"Empty no"});
}

TEST_F(ViewManagerTest, BaseTableIsFoundThroughNestedViews) {
    // Recent over Older over Orders: the search passes both view managers.
    TBVXView* Older = AddView("Older", "SELECT a FROM Orders");
    // Both views are compiled first because their query managers are built from Definition->Tree.
    // The two query texts each name Orders; the nesting that the search follows is made by hand
    // through the ResultManager links below.
    Older->Compile();
    Recent->Compile();
    TBVXViewManager Inner(Books.get(), Older);
    Inner.ViewQuery =
        std::make_unique<TBVXViewQueryManager>(Evaluator.get(), Older->Definition->Tree, &Inner);
    Inner.ViewQuery->ResultManager = Base.get();
    Manager->ViewQuery = std::make_unique<TBVXViewQueryManager>(
        Evaluator.get(), Recent->Definition->Tree, Manager.get());
    // This completes the chain from Manager over Inner to Base, so the search has to go on past a
    // view manager until it meets one that is not a view.
    Manager->ViewQuery->ResultManager = &Inner;
    Manager->FindBaseTableManager();
    EXPECT_EQ(Manager->BaseTableManager, Base.get());
    // Inner is a local and dies at the end of this test, while Manager lives until the fixture is
    // torn down. Clearing the links keeps Manager's query from pointing at a manager that is gone.
    Manager->ViewQuery->ResultManager = nullptr;
    Inner.ViewQuery->ResultManager = nullptr;
}

// ---- routines ----

class RoutineManagerTest : public ViewManagerTest {
  protected:
    // Runs after the base fixture's constructor, so Books already exists. The session acts as
    // Clerk from here on, so a token noted under System shows that opening a routine switched the
    // user.
    RoutineManagerTest() {
        Books->Open(LOCK_SHARED);
        Owner.Session.CurrentUser = CreateUser(Config, "Clerk");
    }

    // The body is stored as text and not compiled here, so a faulty one raises its error when the
    // routine is opened. Lock numbers for routines come from GetFreeRoutineNumber, not from the
    // numbering used for tables and views.
    TBVXFunction* AddFunction(const std::string& Name, const std::string& Body) {
        TBVXFunctions& list = *Books->Catalog->DefaultSchema->Functions;
        std::unique_ptr<TBVXPrivilegedConfigObject> made =
            list.NewItemFor(Config.AdministratorUser);
        auto* function = static_cast<TBVXFunction*>(made.get());
        function->Name = Name;
        function->Result->SetDataType(DATATYPE_INTEGER);
        function->Routine->SetText(Body);
        function->SetLockNumber(Books->Catalog->GetFreeRoutineNumber());
        list.Add(function);
        made.release();
        function->GrantDefaultPrivileges();
        return function;
    }

    // An external function of the module Ext.
    TBVXFunction* AddExternal(const std::string& Name) {
        // The body is left empty because the code comes from the module. A test has to register a
        // module under the name "Ext" before it opens the function.
        TBVXFunction* function = AddFunction(Name, "");
        function->SetImplementation(riExternal);
        function->SetModuleName("Ext");
        return function;
    }

    TBVXSchemaObjectManager* Open(TBVXRoutine& Routine) {
        return Books->RoutineManagers->OpenManager(Routine, LOCK_SHARED);
    }
};

TEST_F(RoutineManagerTest, SqlRoutineOpensCompiledWithItsBodyPreparedAsTheSystemUser) {
    TBVXFunction* Twice =
        AddFunction("Twice", "FUNCTION \"Twice\" () RETURNS INTEGER BEGIN RETURN 2; END");
    TBVXSchemaObjectManager* Opened = Open(*Twice);
    ASSERT_NE(Twice->Routine->Tree, nullptr) << "compiled";
    // An ASSERT, because the next line calls back(), which must not be done on an empty vector.
    ASSERT_FALSE(Evaluator->Prepared.empty());
    EXPECT_EQ(Evaluator->Prepared.back(), Twice->Routine->Tree) << "the body is prepared";
    for (const std::string& User : Evaluator->PreparedAs) EXPECT_EQ(User, "System");
    EXPECT_EQ(Owner.Session.CurrentUser->Name, "Clerk") << "the user is back";
    // Opened is read again after the close, so the manager object has to outlive its own closing.
    Opened->Close(false, true);
    EXPECT_FALSE(Opened->Opened) << "routines are never kept open";
    EXPECT_FALSE(Twice->Routine->Compiled) << "the close releases the compiled body";
}

// The body's RETURN has no expression, which makes the compile fail with error 700. The checks
// after it cover what an open changes before that point: the manager's handle, the current user
// and the stack of saved users.
TEST_F(RoutineManagerTest, FailedCompileRestoresTheUserAndLeavesNothingOpen) {
    TBVXFunction* Broken =
        AddFunction("Broken", "FUNCTION \"Broken\" () RETURNS INTEGER BEGIN RETURN ; END");
    try {
        Open(*Broken);
        ADD_FAILURE() << "no error";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 700) << Error.ErrorMsg;
    }
    EXPECT_EQ(Broken->ManagerHandle, 0) << "the failed manager is freed";
    EXPECT_EQ(Owner.Session.CurrentUser->Name, "Clerk");
    EXPECT_TRUE(Owner.Session.SavedUsers.empty());
}

TEST_F(RoutineManagerTest, ModuleRoutineHoldsOneInstanceUntilClosed) {
    TBVXModule* Module = AddModule(Config, "Ext", BVX_TEST_MODULE_ROUTINES);
    TBVXFunction* Echo = AddExternal("Echo");
    TBVXSchemaObjectManager* Opened = Open(*Echo);
    EXPECT_NE(Echo->ExternalHandle, nullptr);
    // Opening the routine counts one use of the module and closing it takes that use back, so the
    // count goes from 1 to 0 along with the instance handle.
    EXPECT_EQ(Module->UseCount, 1);
    Opened->Close(false, true);
    EXPECT_EQ(Echo->ExternalHandle, nullptr);
    EXPECT_EQ(Module->UseCount, 0);
}

TEST_F(RoutineManagerTest, ModuleRoutineWhoseInstanceCannotOpenLeavesNoUseCounted) {
    TBVXModule* Module = AddModule(Config, "Ext", BVX_TEST_MODULE_ROUTINES);
    TBVXFunction* Echo = AddExternal("Echo");
    // The test's own use keeps the library loaded; without its instance entry
    // the routine's instance cannot be opened.
    Module->LoadAs(100);
    // The entry is cleared after the load, so the module counts as loaded and the failure comes
    // from the missing entry point, which the error message has to name.
    Module->Entries[static_cast<int32_t>(TBVXModuleEntry::OpenBVXModule)] = nullptr;
    try {
        Open(*Echo);
        ADD_FAILURE() << "no error";
    } catch (const EBVXException& Error) {
        EXPECT_NE(Error.ErrorMsg.find("OpenBVXModule"), std::string::npos) << Error.ErrorMsg;
    }
    // The count is 1 and not 0 because of the test's own LoadAs. A 2 here would mean that the
    // failed open had kept its use; Unload below gives back the last one.
    EXPECT_EQ(Module->UseCount, 1) << "only the test's own use is left";
    EXPECT_EQ(Echo->ExternalHandle, nullptr);
    EXPECT_EQ(Owner.Session.CurrentUser->Name, "Clerk");
    Module->Unload();
    EXPECT_EQ(Module->UseCount, 0);
}

// ---- views over the query world ----

// The world's database with real view managers in place of its recording
// ones, the table Orders (No primary key, Total with a CHECK-like NOT NULL)
// and its rows.
class ViewQueryTest : public ::testing::Test {
  protected:
    // The view list of the world's database made of TBVXViewManager.
    class TViewManagers : public TBVXViewManagers {
      public:
        using TBVXViewManagers::TBVXViewManagers;
        std::unique_ptr<TBVXSchemaObjectManager> CreateManager(
            TBVXLocalDatabaseManager* ADatabaseManager,
            TBVXPrivilegedSchemaObject* ASchemaObject) override {
            return std::make_unique<TBVXViewManager>(ADatabaseManager,
                                                     static_cast<TBVXView*>(ASchemaObject));
        }
    };

    // The list of view managers is replaced before any view is added, so every view of these tests
    // gets a real manager. The two rows, (1, 100) and (2, 250), are the starting data behind the
    // expected results below.
    void SetUp() override {
        TBVXLocalDatabaseManager& Database = World.DatabaseManager();
        Database.ViewManagers = std::make_unique<TViewManagers>(&Database);
        World.AddTable("Orders", {"No INTEGER NOT NULL", "Total INTEGER NOT NULL"}, {"No"});
        World.Insert("Orders", {{1, 100}, {2, 250}});
    }

    // Views V1 .. VCount, V1 over Orders and each further one over the one
    // before, all serving live rows.
    void AddNestedViews(int32_t Count) {
        // V1 is made before the loop because it reads the table and not another view. A Count of 3
        // gives V1 over Orders, V2 over V1 and V3 over V2.
        World.AddView("V1", "SELECT No, Total FROM Orders", true);
        for (int32_t i = 2; i <= Count; ++i)
            World.AddView("V" + std::to_string(i),
                          "SELECT No, Total FROM V" + std::to_string(i - 1), true);
    }

    // A BEFORE and an AFTER trigger of every operation on the table or view
    // Name, named Name + "Before" and Name + "After".
    void AddTriggers(const std::string& Name) {
        // Name must already exist in the default schema, as the object found is used directly.
        auto& Object = *static_cast<TBVXVirtualTable*>(World.Catalog().FindTableOrView(
            World.Catalog().DefaultSchema, Name, false, true, nullptr));
        AddTrigger(Object, Name + "Before", ttBefore);
        AddTrigger(Object, Name + "After", ttAfter);
    }

    // Inserts (No, Total) through the opened manager of the view Name, as a
    // cursor on the view writes its rows.
    void InsertThrough(const std::string& Name, int32_t No, const TWorldValue& Total) {
        auto* Manager = static_cast<TBVXViewManager*>(
            World.DatabaseManager().OpenSchemaObject("", Name, false));
        // The inner block ends the life of the row image and its values before the manager is
        // closed, on success as well as on failure. An error closes the manager too and is then
        // thrown on unchanged, so the caller sees the original error code and the manager's use
        // count still returns to 0.
        try {
            std::unique_ptr<TBVXRowsetRow> Image = Manager->CreateRow();
            TBVXRowsetRowValues Values(Manager->GetRowsetManager(), Manager->GetColumns());
            Values.SetRow(Image.get());
            Values.SetAllNull();
            // Position 0 is the row ID, so No is at 1 and Total at 2. A NULL total is simply not
            // assigned and keeps the NULL set just before.
            Values.RowValue(1)->SetAsInteger(No);
            if (!Total.Null) Values.RowValue(2)->SetAsString(Total.Text);
            int32_t Number = 0;
            int32_t Version = 0;
            Manager->InsertRow(Values, Number, false, 0, Version);
        } catch (...) {
            Manager->Close(false, true);
            throw;
        }
        Manager->Close(false, true);
    }

    TTexts TableRows(const std::string& Name) {
        // The cursor is closed when this method returns, so the call leaves no use of the table or
        // view behind. Name may be either, as the view tests show.
        std::unique_ptr<TBVXCursor> Cursor =
            World.DatabaseManager().OpenTable("", Name, false, true);
        return TQueryWorld::Rows(*Cursor);
    }

    TQueryWorld World;
};

TEST_F(ViewQueryTest, InsertThroughAViewOverAViewLandsInTheTableFiringOnlyTheOuterTriggers) {
    AddNestedViews(2);
    AddTriggers("V2");
    AddTriggers("V1");
    AddTriggers("Orders");
    InsertThrough("V2", 3, 75);
    // V1 and Orders have triggers of their own, so their absence from this list shows that rows
    // passed down the chain fire the outermost view's triggers alone.
    EXPECT_EQ(World.Evaluator().RunNames(), (std::vector<std::string>{"V2Before", "V2After"}));
    EXPECT_EQ(TableRows("Orders"), (TTexts{{"1", "100"}, {"2", "250"}, {"3", "75"}}));
    // The table's own key and NOT NULL rule hold for rows written through
    // the views.
    struct TCase {
        const char* Name;
        int32_t No;
        TWorldValue Total;
        int32_t Code;
    };
    // Key 2 is taken by one of the starting rows, and 4 is free, so the second case can fail on
    // the NULL alone. Both report error 1004.
    const TCase Cases[] = {
        {"duplicate key", 2, 80, 1004},
        {"NULL total", 4, nullptr, 1004},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Runs is emptied for each case, since the run names are compared as a whole. A refused
        // row leaves V2Before without V2After, and the table keeps its 3 rows: the two starting
        // ones and the row inserted above.
        World.Evaluator().Runs.clear();
        try {
            InsertThrough("V2", C.No, C.Total);
            ADD_FAILURE() << "no error";
        } catch (const EBVXException& Error) {
            EXPECT_EQ(Error.ErrorCode, C.Code) << Error.ErrorMsg;
        }
        EXPECT_EQ(World.Evaluator().RunNames(), (std::vector<std::string>{"V2Before"}));
        EXPECT_EQ(TableRows("Orders").size(), 3u);
    }
    // Every view manager is closed again.
    int32_t Position = 0;
    TBVXSchemaObjectManager* Open = nullptr;
    while (World.DatabaseManager().ViewManagers->GetNextManager(Position, Open))
        EXPECT_EQ(Open->RefCount, 0) << Open->SchemaObject->Name;
}

TEST_F(ViewQueryTest, CursorOnAViewReadsTheTablesRowsAndGivesTheViewBack) {
    AddNestedViews(2);
    {
        // The cursor lives in a block of its own so that it is gone, and its use of the view given
        // back, before the counts are checked below.
        std::unique_ptr<TBVXCursor> Cursor =
            World.DatabaseManager().OpenTable("", "V2", false, true);
        EXPECT_EQ(TQueryWorld::Rows(*Cursor), (TTexts{{"1", "100"}, {"2", "250"}}));
        TBVXSchemaObjectManager* Manager = World.DatabaseManager().ViewManagers->GetManager(
            *static_cast<TBVXPrivilegedSchemaObject*>(World.Catalog().FindTableOrView(
                World.Catalog().DefaultSchema, "V2", false, true, nullptr)));
        EXPECT_EQ(Manager->RefCount, 1) << "the cursor's one use";
    }
    int32_t Position = 0;
    TBVXSchemaObjectManager* Open = nullptr;
    while (World.DatabaseManager().ViewManagers->GetNextManager(Position, Open))
        EXPECT_EQ(Open->RefCount, 0) << Open->SchemaObject->Name;
}

TEST_F(ViewQueryTest, ViewWithoutLiveRowsReadsItsResultTableAndSeesLaterChanges) {
    // Without the third argument the view does not serve live rows. DISTINCT makes the difference
    // visible: a total shared by two orders must appear once.
    World.AddView("Totals", "SELECT DISTINCT Total FROM Orders");
    EXPECT_EQ(TableRows("Totals"), (TTexts{{"100"}, {"250"}}));
    World.Insert("Orders", {{3, 100}, {4, 75}});
    // Generated afresh: the new total once, the repeated one not again.
    TTexts Rows = TableRows("Totals");
    // The order of the regenerated rows is not part of the test, so they are sorted first. They
    // are compared as text, which puts "75" after "250".
    std::sort(Rows.begin(), Rows.end());
    EXPECT_EQ(Rows, (TTexts{{"100"}, {"250"}, {"75"}}));
    int32_t Position = 0;
    TBVXSchemaObjectManager* Open = nullptr;
    while (World.DatabaseManager().ViewManagers->GetNextManager(Position, Open))
        EXPECT_EQ(Open->RefCount, 0) << Open->SchemaObject->Name;
}

TEST_F(ViewQueryTest, SixNestedViewsOpenAndASeventhRaises902) {
    // All seven views are created without an error, so the limit applies when a view is opened and
    // not when it is defined.
    AddNestedViews(7);
    // The result stays open while V7 is tried below. Six levels, V6 down to V1, are the deepest
    // nesting allowed, and the rows still come from Orders.
    TWorldQuery Six = World.RunQuery("SELECT No, Total FROM V6", true);
    ASSERT_NE(Six.Cursor, nullptr);
    EXPECT_EQ(TQueryWorld::Rows(*Six.Cursor), (TTexts{{"1", "100"}, {"2", "250"}}));
    try {
        World.RunQuery("SELECT No, Total FROM V7", true);
        ADD_FAILURE() << "no error";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 902);
        EXPECT_NE(Error.ErrorMsg.find("Views cannot be nested more than 6 levels deep"),
                  std::string::npos)
            << Error.ErrorMsg;
    }
}

}  // namespace
}  // namespace viewmanager_test
}  // namespace dbengine::testing
