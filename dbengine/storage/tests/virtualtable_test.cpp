// The virtual table manager: read-only and privilege tests before any lock or
// trigger, row locks and row-state tests of updates and deletes, the firing
// order of the trigger lists, UPDATE OF, WHEN, the row variables, the System
// user while triggers fire, RETRY and ABORT of ERROR, BEFORE and AFTER
// triggers, and nested trigger states.
#include "dbengine/storage/virtualtable.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/catalog/triggers.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/sessionmanager.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/validator.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "tests/support/dbengine_database_doubles.h"
#include "tests/support/dbengine_rows_table.h"
#include "tests/support/dbengine_test_evaluator.h"

namespace dbengine::testing {
namespace virtualtable_test {
namespace {

using TEvents = std::vector<std::string>;

// A table manager whose rows live in memory, by row number, and whose every
// storage step, row lock and row-state test is written to Events. Fail, when
// set, is asked at each write ("insert", "update 1", ...) and may raise.
class TMemoryTableManager : public TBVXVirtualTableManager {
  public:
    // AEvents is held by reference, so the vector has to outlive the manager. RowsFile takes its
    // row size from the table here, so the table's columns must be laid out and RowSize set before
    // a manager is made.
    TMemoryTableManager(TBVXLocalDatabaseManager* ADatabaseManager, TBVXBaseTable* ATable,
                        TEvents& AEvents)
        : TBVXVirtualTableManager(ADatabaseManager, ATable),
          RowsFile(ATable->RowSize),
          Events(AEvents) {}

    // The stack of suspended trigger states lives from DoOpen to DoClose, so the tests may read
    // TriggerStates->Count while the manager is open and not after ForceClose.
    void DoOpen() override { TriggerStates = std::make_unique<TBVXObjectStack>(); }
    // Triggers are prepared on activation, which is why the tests add theirs to Orders before they
    // call Open.
    void Activate() override { PrepareTriggers(); }
    void Deactivate() override { UnprepareTriggers(); }
    void DoClose() override { TriggerStates.reset(); }

    // Rows are laid out by the in-memory RowsFile. The null index, blob and published-update
    // managers below keep the tests to rows and triggers alone.
    TBVXRowsetManager* GetRowsetManager() override { return &RowsFile; }
    TBVXIndexManager* GetIndexManager() override { return nullptr; }
    TBVXBlobManager* GetBlobManager() override { return nullptr; }
    TBVXPublishedUpdatesManager* GetPublishedUpdatesManager() override { return nullptr; }
    int32_t GetRowCount() override { return static_cast<int32_t>(Stored.size()); }
    // The highest row number given out so far, not the number of rows. After two inserts and one
    // delete this is 2 while GetRowCount is 1.
    int32_t GetRowBlockCount() override { return LastRow; }
    int32_t GetRowBlockSize() override { return RowsFile.RowSize; }
    int32_t GetChangeCount() override { return Changes; }
    int32_t GetRowBufferCount() override { return 0; }
    bool IsEncrypted() override { return false; }
    TBVXColumns* GetColumns() override { return Table->Columns.get(); }
    TBVXIndexes* GetIndexes() override { return Table->Indexes.get(); }

    // Row numbers count up from 1 and are not given out again after a delete. The ID and version
    // derive from the number: the first row gets number 1, ID 100 and version 1. The fixture's
    // UpdateB and Delete rely on this to address a row by its number alone.
    void InsertRowValues(TBVXRowValues& Values, int32_t& RowNumber, bool /*KeepRowID*/,
                         int32_t /*ReadAheadHint*/, int32_t& RowVersion) override {
        // Step comes before anything changes, so a write that Fail refuses uses up no row number
        // and leaves Stored as it was.
        Step("insert");
        std::unique_ptr<TBVXRowsetRow> row = CreateRow();
        TBVXRowsetRowValues stored(&RowsFile, Table->Columns.get());
        stored.SetRow(row.get());
        stored.SetAllNull();
        RowNumber = ++LastRow;
        // Starts at 1 because column 0 is the row ID, which is set below from the row number. NULL
        // values can be skipped, as SetAllNull has already made the stored ones NULL.
        for (int32_t i = 1; i < Values.Count(); ++i)
            if (!Values.RowValue(i)->IsNull()) stored.RowValue(i)->Assign(*Values.RowValue(i));
        stored.RowValue(0)->SetAsInteger(RowNumber * 100);
        RowVersion = RowNumber;
        row->SetRowVersion(RowVersion);
        // The number and version handed back to the caller are set before this move. The row
        // object itself stays where it is, since moving the unique_ptr passes on just the pointer.
        Stored[RowNumber] = std::move(row);
        Written(Values);
    }
    // Copies the marked values and leaves the others as stored, so a buffer that is NULL and
    // unmarked in a column does not wipe it. The row version is not raised, so the same ID and
    // version still match the row after any number of updates.
    void UpdateRowValues(TBVXRowValues& Values, int32_t RowNumber, int32_t) override {
        Step("update " + std::to_string(RowNumber));
        TBVXRowsetRowValues stored(&RowsFile, Table->Columns.get());
        stored.SetRow(Stored.at(RowNumber).get());
        for (int32_t i = 1; i < Values.Count(); ++i)
            if (Values.RowValue(i)->Modified) stored.RowValue(i)->Assign(*Values.RowValue(i));
        // The marks are cleared after the copy loop, which reads them. From here on the caller's
        // buffer no longer tells which columns were assigned.
        Written(Values);
    }
    // The row object is destroyed here, before the AFTER triggers fire. What they see as the old
    // row must therefore come from a copy taken earlier.
    void DeleteRowValues(TBVXRowValues& Values, int32_t RowNumber, int32_t) override {
        Step("delete " + std::to_string(RowNumber));
        Stored.erase(RowNumber);
        Written(Values);
    }
    bool CheckForChanges(bool) override { return false; }
    void StartTableTransaction() override {}
    void FlushTableTransaction() override {}
    void CommitTableTransaction() override {}
    void RollbackTableTransaction() override {}
    void FlushHeaders() override {}

    // The row state of a stored row against the cached ID and version.
    void CheckRowState(int32_t RowNumber, int32_t RowID, int32_t RowVersion) override {
        // Written to the log before the test, so a check that raises still leaves its event. The
        // version is compared here whatever the session's settings are.
        Events.push_back("check " + std::to_string(RowNumber));
        TestRow(RowNumber, RowID, RowVersion, true);
    }
    // Rows in OtherSession are locked by someone else.
    bool LockRow(TBVXHandleObject* Owner, int32_t RowNumber, bool Keep, bool CompareVersion,
                 bool SkipVersion, int32_t RowVersion, int32_t RowID) override {
        // The flags are spelled out in the event, as in "lock 1 keep compare", so a test can tell
        // which kind of lock was asked for. Keep and SkipVersion have no other effect in this
        // double.
        Events.push_back("lock " + std::to_string(RowNumber) + (Keep ? " keep" : "") +
                         (CompareVersion ? " compare" : "") + (SkipVersion ? " skip" : ""));
        // The conflict test comes first: a row in OtherSession, or held by another owner, raises
        // 1005 before its ID or version is looked at. For OtherSession the presence of the key
        // decides, not the bool stored under it.
        auto held = Held.find(RowNumber);
        if (OtherSession.count(RowNumber) || (held != Held.end() && held->second != Owner))
            RaiseRowLockError();
        // The same owner asking again gets false and no new row-state test. False tells the caller
        // that this call took no lock, so it has none to give back.
        if (held != Held.end()) return false;
        // The lock is entered before the row is tested and taken out again if the test raises, so
        // a refused lock leaves nothing in Held.
        Held[RowNumber] = Owner;
        try {
            // The version counts when the caller asks for it or the session detects record
            // changes. The row ID is compared in either case.
            TestRow(RowNumber, RowID, RowVersion,
                    CompareVersion || GetSession().GetEngineSession().RecordChangeDetection);
        } catch (...) {
            Held.erase(RowNumber);
            throw;
        }
        return true;
    }
    // A row that has moved loses its hold under the old number before the error is raised. Erasing
    // a number that is not held does nothing, so the call also works without a lock.
    void CheckRowPosition(int32_t RowNumber, int32_t NewRowNumber) override {
        if (RowNumber == NewRowNumber) return;
        Held.erase(RowNumber);
        RaiseRowNotVisibleError();
    }
    // Unlocking a row that is not held raises 1006, so a manager that gave back a lock twice, or
    // one it had not taken, would fail the test instead of passing unnoticed.
    void UnlockRow(int32_t RowNumber) override {
        Events.push_back("unlock " + std::to_string(RowNumber));
        if (Held.erase(RowNumber) == 0) RaiseRowUnlockError();
    }
    void UnlockAllRows() override { Held.clear(); }
    std::unique_ptr<TBVXRowsetRow> CreateRow() override {
        return std::make_unique<TBVXRowsetRow>(&RowsFile);
    }
    // Counts a pin for each row handed out; ReleaseRow takes one off without looking at which row
    // it is given. Pinned is back at 0 when every successful GetRow has been matched. A missing
    // row returns null and adds no pin.
    TBVXRowsetRow* GetRow(int32_t RowNumber, bool ForWrite) override {
        // The operations under test should fetch stored rows for reading only, since their writes
        // go through InsertRowValues, UpdateRowValues and DeleteRowValues. The expectation reports
        // a breach but lets the call go on.
        EXPECT_FALSE(ForWrite);
        auto found = Stored.find(RowNumber);
        if (found == Stored.end()) return nullptr;
        ++Pinned;
        return found->second.get();
    }
    void ReleaseRow(TBVXRowsetRow*) override { --Pinned; }
    bool AddIndex(int32_t, bool) override { return false; }
    void DropIndex(int32_t) override {}
    bool RebuildIndex(int32_t) override { return false; }
    void CancelIndexChange() override {}
    bool RemoveIndex(int32_t, bool) override { return false; }
    void ReadBlob(int32_t, int32_t, TBVXMemoryStream&, bool) override {}
    void WriteBlob(int32_t, int32_t&, TBVXMemoryStream&, int32_t, int32_t&) override {}
    void ReadPublishedUpdate(int32_t&, TBVXMemoryStream&, bool) override {}
    void WritePublishedUpdate(TBVXMemoryStream&, int32_t) override {}

    // The stored value of column Column of row RowNumber as text.
    std::string StoredText(int32_t RowNumber, int32_t Column) {
        TBVXRowsetRowValues stored(&RowsFile, Table->Columns.get());
        stored.SetRow(Stored.at(RowNumber).get());
        TBVXValue* value = stored.RowValue(Column);
        return value->IsNull() ? "NULL" : value->GetAsString();
    }

    TBufferRowsFile RowsFile;
    TEvents& Events;
    // Owns the rows by number. GetRow hands out plain pointers into it, which a delete of that row
    // makes invalid.
    std::map<int32_t, std::unique_ptr<TBVXRowsetRow>> Stored;
    // Row number to the owner holding its lock. Owners are compared by address and not used in any
    // other way.
    std::map<int32_t, TBVXHandleObject*> Held;
    std::map<int32_t, bool> OtherSession;
    // Called after the step has been logged and before the write changes anything. An empty
    // function lets every write through.
    std::function<void(const std::string& Step)> Fail;
    int32_t LastRow = 0;
    int32_t Changes = 0;
    int32_t Pinned = 0;

  private:
    // The event is pushed before Fail is asked, so a write that raises still shows in the log. The
    // RETRY tests depend on this to see "insert" once for each attempt.
    void Step(const std::string& Name) {
        Events.push_back(Name);
        if (Fail) Fail(Name);
    }
    // As the table manager's write, which leaves every value unmarked (the
    // marks before that are the previous marks).
    void Written(TBVXRowValues& Values) {
        Values.SetModified(false);
        ++Changes;
    }
    // A missing row and a row with another ID both count as deleted (1007); the version matters
    // only once the ID fits (1008). For row 1, with ID 100 and version 1, a cached ID of 999 gives
    // 1007, and ID 100 with version 8 gives 1008.
    void TestRow(int32_t RowNumber, int32_t RowID, int32_t RowVersion, bool CompareVersion) {
        auto found = Stored.find(RowNumber);
        if (found == Stored.end() || found->second->GetRowID() != RowID) RaiseRowDeletedError();
        if (CompareVersion && found->second->RowVersion() != RowVersion) RaiseRowModifiedError();
    }
};

// A handle object standing for a cursor that edits rows.
class TOwner : public TBVXHandleObject {};

// One session's database "Books" with the table Orders (a Integer, b
// VarChar(10)), the test evaluator as the session's evaluator, and an open
// memory table manager over Orders. Events gathers the manager's steps and
// the trigger bodies run ("fire <trigger>").
class VirtualTableTest : public ::testing::Test {
  protected:
    // The parser, validator and builder are put into Config before the session is opened, and the
    // evaluator is made after that because it is built on the open session.
    VirtualTableTest() : Validator(false) {
        Config.Parser = &Parser;
        Config.Validator = &Validator;
        Config.Builder = &Builder;
        Database.Name = "Books";
        Owner.Open();
        Evaluator = std::make_unique<TTestEvaluator>(&Session());
        Session().Evaluator = Evaluator.get();
        // Runs for each trigger body. The firing is logged before the action is looked up, so an
        // action that raises leaves its event behind. Actions is read at the time of firing, so a
        // test can change what a trigger does between cases; a trigger without an entry is just
        // logged.
        Evaluator->Body = [this](const TTestEvaluator::TRun& Run, TBVXEvaluatorContext& Context) {
            Events.push_back("fire " + Run.Name);
            auto action = Actions.find(Run.Name);
            if (action != Actions.end()) action->second(Context);
        };
        Books = std::make_unique<TTestDatabaseManager>(&Database, false, &Session(), &Files);
        Books->Catalog->Version = BVX_CATALOG_VERSION;
        Orders = AddTable("Orders");
    }
    // The manager goes first, while Books, the Orders table and the Events vector it refers to
    // still exist. Left to member order, Events would be destroyed before Manager, as it is
    // declared after it.
    ~VirtualTableTest() override {
        if (Manager) Manager->ForceClose();
        Manager.reset();
        Books.reset();
    }

    TTestLocalSession& Session() { return Owner.Session; }

    // Builds a table in the default schema of Books with the columns a and b. The row ID column
    // has to be added first, because the tests and the memory manager address columns by position:
    // 0 is the ID, 1 is a, 2 is b.
    TBVXBaseTable* AddTable(const std::string& Name) {
        TBVXSchema& schema = *Books->Catalog->DefaultSchema;
        auto table =
            std::make_unique<TBVXBaseTable>(Books->Catalog->Root, Books->Catalog.get(), nullptr);
        table->Name = Name;
        table->AddRowIDColumn();
        AddColumn(*table, "a", static_cast<int32_t>(DATATYPE_INTEGER), 0);
        AddColumn(*table, "b", static_cast<int32_t>(DATATYPE_CHAR), 10);
        // The layout can be computed only once all columns are in, and RowSize follows from it,
        // rounded up to a multiple of 8: a row length of 41 would give 48.
        table->Columns->ComputeLayout();
        table->RowSize = RoundUpToMultiple(table->Columns->RowLength, 8);
        table->SetLockNumber(Books->Catalog->GetFreeTableNumber());
        schema.BaseTables->Add(table.get());
        table->GrantDefaultPrivileges();
        // The schema's list was given the plain pointer by Add. Without release the table would be
        // deleted here and the list would be left pointing at freed memory.
        return table.release();
    }
    static void AddColumn(TBVXBaseTable& Table, const std::string& Name, int32_t Type,
                          int32_t Length) {
        std::unique_ptr<TBVXConfigObject> made = Table.Columns->NewItem();
        auto* column = static_cast<TBVXColumn*>(made.get());
        column->Name = Name;
        column->SetDataType(Type);
        // A length of 0 stands for a type without a declared length, as for the Integer column a.
        if (Length) column->SetLength(Length);
        // made still owns the column while Add runs, so an Add that raises does not leak it;
        // release follows once the list has the pointer.
        Table.Columns->Add(column);
        made.release();
    }

    // A trigger whose body reads the given columns of the old and new rows
    // that its type lets it see; UPDATE OF the named columns.
    TBVXTrigger* AddTrigger(const std::string& Name, int32_t Time, int32_t Type,
                            const std::string& When = "",
                            const std::vector<std::string>& UpdateOf = {}) {
        // Call this before Open, since the manager prepares the table's triggers when it is
        // activated.
        std::unique_ptr<TBVXConfigObject> made = Orders->Triggers->NewItem();
        auto* trigger = static_cast<TBVXTrigger*>(made.get());
        trigger->Name = Name;
        trigger->SetActionTime(Time);
        trigger->SetActionType(Type);
        // The columns named in the body decide what the old row carries. An INSERT trigger reads
        // just NewRow.a and a DELETE trigger just OldRow.a, while the other types read both. As b
        // is not read from the old row, the tests expect it to show as NULL there.
        std::string reads;
        if (Type != ttInsert) reads += " SET v = OldRow.a;";
        if (Type != ttDelete) reads += " SET v = NewRow.a;";
        trigger->Body->SetText("TRIGGER " + Name + " BEGIN DECLARE v INTEGER;" + reads + " END");
        trigger->WhenExpr->SetText(When);
        // With an empty list no column links are added, and the trigger then fires for an update
        // of any column.
        for (const std::string& column : UpdateOf) {
            std::unique_ptr<TBVXConfigObject> link = trigger->Columns->NewItem();
            static_cast<TBVXTriggerColumn*>(link.get())
                ->SetColumn(static_cast<TBVXColumn*>(Orders->Columns->FindByName(column, true)));
            trigger->Columns->Add(link.get());
            link.release();
        }
        Orders->Triggers->Add(trigger);
        made.release();
        return trigger;
    }

    // The manager of Orders, opened (its triggers prepared).
    TMemoryTableManager& Open() {
        Manager = std::make_unique<TMemoryTableManager>(Books.get(), Orders, Events);
        Manager->Open(false);
        return *Manager;
    }

    // A row buffer over Orders, all NULL and unmarked.
    std::unique_ptr<TBVXRowsetRowValues> NewValues() {
        // The value object is given a plain pointer to its row, so Buffers keeps the row alive
        // after this method returns.
        Buffers.push_back(Manager->CreateRow());
        auto values =
            std::make_unique<TBVXRowsetRowValues>(&Manager->RowsFile, Orders->Columns.get());
        values->SetRow(Buffers.back().get());
        values->SetAllNull();
        return values;
    }

    // Inserts (a, b) without triggers firing into the log; its row number.
    int32_t Seed(int32_t A, const std::string& B) {
        std::unique_ptr<TBVXRowsetRowValues> values = NewValues();
        values->RowValue(1)->SetAsInteger(A);
        values->RowValue(2)->SetAsString(B);
        int32_t row = 0;
        int32_t version = 0;
        Manager->InsertRowValues(*values, row, false, 0, version);
        Events.clear();
        return row;
    }

    // Updates b of a stored row through the manager (a too when given).
    bool UpdateB(int32_t Row, const std::string& B, const int32_t* A = nullptr) {
        std::unique_ptr<TBVXRowsetRowValues> values = NewValues();
        values->RowValue(2)->SetAsString(B);
        if (A) values->RowValue(1)->SetAsInteger(*A);
        return Manager->UpdateRow(&Cursor, *values, Row, Row * 100, Row);
    }

    // Returns what InsertRow reports, whether the row was written. The row number and version are
    // dropped, so tests that need a known row use Seed.
    bool Insert(int32_t A, const std::string& B) {
        std::unique_ptr<TBVXRowsetRowValues> values = NewValues();
        values->RowValue(1)->SetAsInteger(A);
        values->RowValue(2)->SetAsString(B);
        int32_t row = 0;
        int32_t version = 0;
        return Manager->InsertRow(*values, row, false, 0, version);
    }

    // The buffer is passed empty, since the row is found by its number, ID and version.
    bool Delete(int32_t Row) {
        std::unique_ptr<TBVXRowsetRowValues> values = NewValues();
        return Manager->DeleteRow(&Cursor, *values, Row, Row * 100, Row);
    }

    std::string CurrentUserName() {
        TBVXUser* user = Session().GetCurrentUser();
        return user ? user->Name : "nobody";
    }

    // Order matters from here on: members are built from top to bottom and destroyed in reverse,
    // and Database and Owner are constructed from Engine, Files and Config above them.
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager Files{nullptr};
    TBVXExprParser Parser;
    TBVXExprValidater Validator;
    TBVXExprBuilder Builder;
    TDatabaseTestConfig Config;
    TBVXDatabaseContainer Database{&Config};
    TDatabaseSession Owner{Engine.get(), Config, &Files};
    std::unique_ptr<TTestEvaluator> Evaluator;
    std::unique_ptr<TTestDatabaseManager> Books;
    TBVXBaseTable* Orders = nullptr;
    std::unique_ptr<TMemoryTableManager> Manager;
    // Rows behind the buffers of NewValues, kept until the fixture is destroyed.
    std::vector<std::unique_ptr<TBVXRowsetRow>> Buffers;
    TEvents Events;
    // What a trigger body does, by trigger name.
    std::map<std::string, std::function<void(TBVXEvaluatorContext&)>> Actions;
    // The owner under which UpdateB and Delete lock rows. A test that needs a competing cursor
    // makes a second TOwner.
    TOwner Cursor;
};

// The names A to H follow the order in which the triggers are added, and the expected events keep
// it: an update fires B (all operations) before E (update only) instead of grouping them by type.
// G is for loading and H for errors, so neither may appear.
TEST_F(VirtualTableTest, ListsFireInTableOrderWithAllTriggersInEveryOperation) {
    AddTrigger("A", ttBefore, ttInsert);
    AddTrigger("B", ttBefore, ttAll);
    AddTrigger("C", ttAfter, ttInsert);
    AddTrigger("D", ttAfter, ttAll);
    AddTrigger("E", ttBefore, ttUpdate);
    AddTrigger("F", ttAfter, ttDelete);
    AddTrigger("G", ttBefore, ttLoad);
    AddTrigger("H", ttError, ttAll);
    Open();
    const int32_t row = Seed(1, "x");
    struct Case {
        const char* operation;
        std::function<bool()> run;
        TEvents events;
        uint8_t code;
    };
    // The cases share row 1 and build on one another, with the delete last. The insert tests and
    // locks no row, as there is none yet. The update's plain check and the delete's lock without
    // compare are what the pessimistic protocol gives.
    const Case kCases[] = {
        {"insert",
         [&] { return Insert(2, "y"); },
         {"fire A", "fire B", "insert", "fire C", "fire D"},
         BVX_OPERATION_INSERT},
        {"update",
         [&] { return UpdateB(row, "z"); },
         {"check 1", "fire B", "fire E", "update 1", "fire D"},
         BVX_OPERATION_UPDATE},
        {"delete",
         [&] { return Delete(row); },
         {"lock 1 keep", "fire B", "delete 1", "fire D", "fire F", "unlock 1"},
         BVX_OPERATION_DELETE},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.operation);
        Events.clear();
        Evaluator->Runs.clear();
        EXPECT_TRUE(c.run());
        EXPECT_EQ(Events, c.events);
        // While a body runs, the current user must be System and the operation code that of the
        // call which fired it, also for triggers registered for all operations.
        for (const TTestEvaluator::TRun& run : Evaluator->Runs) {
            EXPECT_EQ(run.Operation, c.code) << run.Name;
            EXPECT_EQ(run.CurrentUserName, "System") << run.Name;
            EXPECT_FALSE(run.LoadingUpdates);
        }
        // After each operation nothing of the firing may be left: the user is restored, no trigger
        // state is current or suspended, and fetched rows have been released.
        EXPECT_EQ(CurrentUserName(), "Administrator");
        EXPECT_TRUE(Session().SavedUsers.empty());
        EXPECT_EQ(Manager->TriggerState, nullptr);
        EXPECT_EQ(Manager->TriggerStates->Count, 0);
        EXPECT_EQ(Manager->Pinned, 0);
    }
}

// The BEFORE and the AFTER trigger are held to the same expectations, which shows that the old row
// they see is not touched by the write that happens between them.
TEST_F(VirtualTableTest, TheRowVariablesHoldTheNewRowAndTheUsedColumnsOfTheOldOne) {
    AddTrigger("Before", ttBefore, ttAll);
    AddTrigger("After", ttAfter, ttAll);
    Open();
    const int32_t row = Seed(4, "old");
    struct Case {
        const char* operation;
        std::function<bool()> run;
        bool hasOld;
        std::vector<std::string> oldRow;
        bool hasNew;
        std::vector<std::string> newRow;
    };
    const int32_t five = 5;
    // The cases depend on their order: the delete sees 5 as the old a because the update before it
    // changed 4 to 5. The row ID reads as NULL in the new row, since the caller's buffer does not
    // carry it.
    const Case kCases[] = {
        // The new row is the caller's buffer; the old row holds only the
        // columns the triggers read (a), the others read as NULL.
        {"insert", [&] { return Insert(7, "new"); }, false, {}, true, {"NULL", "7", "new"}},
        {"update",
         [&] { return UpdateB(row, "changed", &five); },
         true,
         {"NULL", "4", "NULL"},
         true,
         {"NULL", "5", "changed"}},
        {"delete", [&] { return Delete(row); }, true, {"NULL", "5", "NULL"}, false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.operation);
        Evaluator->Runs.clear();
        EXPECT_TRUE(c.run());
        // One run for the BEFORE and one for the AFTER trigger; the test stops here on any other
        // count.
        ASSERT_EQ(Evaluator->Runs.size(), 2u);
        for (const TTestEvaluator::TRun& run : Evaluator->Runs) {
            SCOPED_TRACE(run.Name);
            EXPECT_EQ(run.HasOldRow, c.hasOld);
            EXPECT_EQ(run.OldRow, c.oldRow);
            EXPECT_EQ(run.HasNewRow, c.hasNew);
            EXPECT_EQ(run.NewRow, c.newRow);
        }
    }
}

// UPDATE OF goes by a real change of value and not by the mark an assignment sets. AfterAny has no
// column list and fires for every update that is carried out.
TEST_F(VirtualTableTest, UpdateOfFiresOnlyWhenAListedColumnChanged) {
    AddTrigger("BeforeB", ttBefore, ttUpdate, "", {"b"});
    AddTrigger("AfterB", ttAfter, ttUpdate, "", {"b"});
    AddTrigger("AfterAny", ttAfter, ttUpdate);
    Open();
    const int32_t row = Seed(1, "same");
    struct Case {
        const char* change;
        std::string b;
        bool setA;
        std::vector<std::string> fired;
    };
    // The stored b passes through "same", "same", "other" and "same", so each case is compared
    // with what the one before it left.
    const Case kCases[] = {
        // Assigning b its stored value marks it but changes nothing.
        {"b assigned its own value", "same", false, {"AfterAny"}},
        {"b changed", "other", false, {"BeforeB", "AfterB", "AfterAny"}},
        {"b changed back", "same", false, {"BeforeB", "AfterB", "AfterAny"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.change);
        Evaluator->Runs.clear();
        EXPECT_TRUE(UpdateB(row, c.b));
        EXPECT_EQ(Evaluator->RunNames(), c.fired);
    }
    // Only a, which UPDATE OF b does not list, changed.
    Evaluator->Runs.clear();
    // Here b is NULL in the buffer but unmarked. That must not count as a change from the stored
    // "same", or the two UPDATE OF b triggers would fire.
    std::unique_ptr<TBVXRowsetRowValues> values = NewValues();
    values->RowValue(1)->SetAsInteger(9);
    EXPECT_TRUE(Manager->UpdateRow(&Cursor, *values, row, row * 100, row));
    EXPECT_EQ(Evaluator->RunNames(), (std::vector<std::string>{"AfterAny"}));
    EXPECT_EQ(Manager->StoredText(row, 1), "9");
}

// A trigger fires only when its condition is true; false and unknown both hold it back.
TEST_F(VirtualTableTest, WhenConditionDecidesOverTheRows) {
    AddTrigger("Big", ttBefore, ttInsert, "NewRow.a > 5");
    AddTrigger("Grew", ttAfter, ttUpdate, "NewRow.a > OldRow.a");
    AddTrigger("Unknown", ttAfter, ttInsert, "NewRow.a > 5 AND NewRow.b = 'x'");
    Open();
    struct Case {
        int32_t a;
        std::vector<std::string> fired;
    };
    // With b NULL, a = 9 makes the third condition TRUE AND unknown, which is unknown, so only Big
    // fires. With a = 3 both conditions are false, and a = 5 tests the edge, as 5 > 5 is false.
    const Case kCases[] = {{3, {}}, {9, {"Big"}}, {5, {}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.a);
        Evaluator->Runs.clear();
        std::unique_ptr<TBVXRowsetRowValues> values = NewValues();
        values->RowValue(1)->SetAsInteger(c.a);  // b stays NULL: the third is unknown
        int32_t row = 0;
        int32_t version = 0;
        EXPECT_TRUE(Manager->InsertRow(*values, row, false, 0, version));
        EXPECT_EQ(Evaluator->RunNames(), c.fired);
    }
    const int32_t row = Seed(10, "x");
    const int32_t smaller = 4;
    const int32_t larger = 40;
    // Going from 10 to 4 does not satisfy Grew but does store the 4, so the next update compares
    // 40 with 4 and fires it.
    Evaluator->Runs.clear();
    EXPECT_TRUE(UpdateB(row, "y", &smaller));
    EXPECT_TRUE(Evaluator->Runs.empty());
    EXPECT_TRUE(UpdateB(row, "y", &larger));
    EXPECT_EQ(Evaluator->RunNames(), (std::vector<std::string>{"Grew"}));
}

// The disabled trigger is a BEFORE trigger and the enabled one an AFTER trigger of the same
// operation, so the expected run of On alone shows that disabling works for one trigger and not
// for the whole operation.
TEST_F(VirtualTableTest, DisabledTriggersAndWorkingCopiesFireNothing) {
    AddTrigger("Off", ttBefore, ttInsert)->Enabled = false;
    AddTrigger("On", ttAfter, ttInsert);
    Open();
    EXPECT_TRUE(Insert(1, "a"));
    EXPECT_EQ(Evaluator->RunNames(), (std::vector<std::string>{"On"}));

    // The open manager is closed before the flag is set and a new one is opened afterwards, so the
    // triggers are prepared anew for the working copy. The insert itself still goes through.
    Manager->ForceClose();
    Orders->WorkingCopy = true;
    Open();
    Evaluator->Runs.clear();
    Events.clear();
    EXPECT_TRUE(Insert(2, "b"));
    EXPECT_EQ(Events, (TEvents{"insert"}));
    EXPECT_TRUE(Evaluator->Runs.empty());
}

// The trigger would fire for any of the three operations, and both locks and triggers log to
// Events, so an empty log proves that the refusal came first.
TEST_F(VirtualTableTest, ReadOnlyAndPrivilegeErrorsComeBeforeAnyLockOrTrigger) {
    AddTrigger("Every", ttBefore, ttAll);
    Open();
    const int32_t row = Seed(1, "x");
    TBVXUser* bob = CreateUser(Config, "Bob");
    Orders->RevokeAll(*Config.PublicRole);  // Bob holds nothing on Orders
    struct Case {
        const char* operation;
        std::function<bool()> run;
        const char* readOnly;
        const char* privilege;
    };
    const Case kCases[] = {
        {"insert", [&] { return Insert(2, "y"); },
         "The table Orders is read-only and this operation cannot be performed (INSERT)",
         "The current user does not have the proper privileges to perform this operation "
         "(INSERT)"},
        {"update", [&] { return UpdateB(row, "y"); },
         "The table Orders is read-only and this operation cannot be performed (UPDATE)",
         "The current user does not have the proper privileges to perform this operation "
         "(UPDATE)"},
        {"delete", [&] { return Delete(row); },
         "The table Orders is read-only and this operation cannot be performed (DELETE)",
         "The current user does not have the proper privileges to perform this operation "
         "(DELETE)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.operation);
        Events.clear();
        Orders->ReadOnly = true;
        // Each run is made twice, once for the message and once for the code. That is harmless
        // because a refused operation changes nothing.
        EXPECT_EQ(RaisedBy([&] { c.run(); }).Message, c.readOnly);
        EXPECT_EQ(RaisedBy([&] { c.run(); }).Code, 403);
        // Read-only is taken off before Bob tries, so that the missing privilege is the one reason
        // left to refuse him. The administrator is put back afterwards for the next case.
        Orders->ReadOnly = false;
        Session().CurrentUser = bob;
        EXPECT_EQ(RaisedBy([&] { c.run(); }), (TRaised{503, c.privilege}));
        Session().CurrentUser = Config.AdministratorUser;
        // Events.front() is evaluated only when the expectation fails, and then the list has at
        // least one entry.
        EXPECT_TRUE(Events.empty()) << Events.front();
    }
    // A built-in table is never read-only to these operations.
    Orders->ReadOnly = true;
    // Both flags are on at once here, so the insert succeeds because System overrides ReadOnly.
    Orders->System = true;
    EXPECT_TRUE(Insert(3, "z"));
}

TEST_F(VirtualTableTest, AnUpdateWithoutModifiedValuesWritesNothing) {
    AddTrigger("Every", ttBefore, ttAll);
    Open();
    const int32_t row = Seed(1, "x");
    // The optimistic protocol would lock the row for an update, so the empty log shows that the
    // call returns before the lock and not just before the write.
    Session().RecordLockProtocol = lpOptimistic;
    std::unique_ptr<TBVXRowsetRowValues> values = NewValues();
    values->RowValue(2)->SetAsString("y");
    // The buffer still holds "y" for b, but the marks decide what is written, so the stored "x"
    // must stay.
    values->ClearModified();
    EXPECT_FALSE(Manager->UpdateRow(&Cursor, *values, row, row * 100, row));
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Manager->StoredText(row, 2), "x");
}

// Which row lock or row-state test each protocol runs, and that a lock this
// call took is given back also when the write fails.
TEST_F(VirtualTableTest, RowLocksByProtocol) {
    Open();
    const int32_t row = Seed(1, "x");
    struct Case {
        const char* name;
        uint8_t protocol;
        bool changeDetection;
        bool update;
        bool failWrite;
        TEvents events;
    };
    // Both deletes are made to fail in their write, which raises before the row is erased, so row
    // 1 is still there for the cases that follow.
    const Case kCases[] = {
        {"optimistic update",
         lpOptimistic,
         false,
         true,
         false,
         {"lock 1 keep compare", "update 1", "unlock 1"}},
        {"pessimistic update", lpPessimistic, false, true, false, {"check 1", "update 1"}},
        {"failing optimistic update",
         lpOptimistic,
         false,
         true,
         true,
         {"lock 1 keep compare", "update 1", "unlock 1"}},
        {"pessimistic delete",
         lpPessimistic,
         false,
         false,
         true,
         {"lock 1 keep", "delete 1", "unlock 1"}},
        {"delete with change detection",
         lpOptimistic,
         true,
         false,
         true,
         {"lock 1 keep compare", "delete 1", "unlock 1"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Events.clear();
        Session().RecordLockProtocol = c.protocol;
        Session().RecordChangeDetection = c.changeDetection;
        // The function refers to the loop's current case, so it is set anew in each round and
        // taken away after the loop.
        Manager->Fail = [&](const std::string&) {
            if (c.failWrite) RaiseError(TBVXErrorMessage::RowLockError, {"table", "Orders"});
        };
        const TRaised raised = RaisedBy([&] { c.update ? UpdateB(row, "y") : Delete(row); });
        // RaisedBy gives code 0 when nothing was raised; 1005 is the code of the error that Fail
        // raises.
        EXPECT_EQ(raised.Code, c.failWrite ? 1005 : 0);
        EXPECT_EQ(Events, c.events);
        EXPECT_TRUE(Manager->Held.empty());
    }
    Manager->Fail = nullptr;
}

// A row state a cursor's lock has just proved stands for the pessimistic
// update's own test for one UpdateRow only, whether that call writes, writes
// nothing or fails before it reaches the row; the optimistic protocol locks
// the row as always.
TEST_F(VirtualTableTest, AProvedRowStateSkipsOneTestOnly) {
    Open();
    const int32_t row = Seed(1, "x");
    struct Case {
        const char* name;
        uint8_t protocol;
        std::function<bool()> first;  // the call the proof is given to
        TEvents events;               // of the first call and a plain UpdateB after it
    };
    // The events cover both calls. In the first case the proved update logs just "update 1", and
    // the plain one after it logs "check 1" again. The last two cases stop before the row, so what
    // remains is the log of the second call.
    const Case kCases[] = {
        {"proved pessimistic update",
         lpPessimistic,
         [&] { return UpdateB(row, "y"); },
         {"update 1", "check 1", "update 1"}},
        {"optimistic update locks as always",
         lpOptimistic,
         [&] { return UpdateB(row, "y"); },
         {"lock 1 keep compare", "update 1", "unlock 1", "lock 1 keep compare", "update 1",
          "unlock 1"}},
        {"an update without modified values",
         lpPessimistic,
         [&] {
             std::unique_ptr<TBVXRowsetRowValues> values = NewValues();
             values->ClearModified();
             return Manager->UpdateRow(&Cursor, *values, row, row * 100, row);
         },
         {"check 1", "update 1"}},
        {"an update refused as read-only",
         lpPessimistic,
         [&] {
             // The flag is reset inside the case because the second update must go through.
             // RaisedBy catches the refusal, so the case can go on.
             Orders->ReadOnly = true;
             const bool written = RaisedBy([&] { UpdateB(row, "y"); }).Code == 0;
             Orders->ReadOnly = false;
             return written;
         },
         {"check 1", "update 1"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Events.clear();
        Session().RecordLockProtocol = c.protocol;
        Manager->RowStateProven = true;
        c.first();
        // Asserted before the second update, so a proof left over from the first call is reported
        // here and not hidden by the call that would use it up.
        EXPECT_FALSE(Manager->RowStateProven);
        EXPECT_TRUE(UpdateB(row, "z"));
        EXPECT_EQ(Events, c.events);
        EXPECT_EQ(Manager->StoredText(row, 2), "z");
        EXPECT_TRUE(Manager->Held.empty());
    }
}

// The optimistic protocol is needed for the lock conflicts, because a pessimistic update would
// just test the row state and not notice another holder.
TEST_F(VirtualTableTest, RowStateErrorsStopTheOperationBeforeItsTriggers) {
    AddTrigger("Every", ttBefore, ttAll);
    Open();
    const int32_t row = Seed(1, "x");
    const int32_t other = Seed(2, "y");
    Manager->OtherSession[other] = true;
    Session().RecordLockProtocol = lpOptimistic;
    struct Case {
        const char* name;
        std::function<void()> run;
        TRaised raised;
    };
    TOwner second;
    // The last case plants a lock of the second cursor on row 1 and leaves it there, so it has to
    // stay last: later cases on that row would fail with 1005 whatever they meant to test.
    const Case kCases[] = {
        {"locked by another session",
         [&] { UpdateB(other, "z"); },
         {1005, "Cannot lock the row in the table Orders"}},
        {"stale version",
         [&] {
             std::unique_ptr<TBVXRowsetRowValues> values = NewValues();
             values->RowValue(2)->SetAsString("z");
             // The arguments after the buffer are the cached version, the row ID and the row
             // number. For row 1 this passes version 8 with the right ID, which gives 1008 and not
             // 1007.
             Manager->UpdateRow(&Cursor, *values, row + 7, row * 100, row);
         },
         {1008, "The row has been modified since last cached for the table Orders"}},
        {"row reused by another row ID",
         [&] {
             std::unique_ptr<TBVXRowsetRowValues> values = NewValues();
             // ID 999 against the stored 100 stands for a row number that now belongs to another
             // row, which is reported as deleted.
             Manager->DeleteRow(&Cursor, *values, row, 999, row);
         },
         {1007, "The row has been deleted since last cached for the table Orders"}},
        {"held by another cursor of the session",
         [&] {
             // The lock is entered straight into Held, as if the second cursor had taken it. The
             // owner's address differs from Cursor, so LockRow raises instead of returning false.
             Manager->Held[row] = &second;
             UpdateB(row, "z");
         },
         {1005, "Cannot lock the row in the table Orders"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Evaluator->Runs.clear();
        EXPECT_EQ(RaisedBy(c.run), c.raised);
        EXPECT_TRUE(Evaluator->Runs.empty());
        EXPECT_EQ(Manager->TriggerState, nullptr);
    }
    EXPECT_EQ(Manager->Held.size(), 1u) << "only the other cursor's lock is left";
}

TEST_F(VirtualTableTest, ErrorOperationsNameTheObject) {
    Open();
    struct Case {
        std::function<void()> raise;
        TRaised raised;
    };
    // The messages name the table, and the read-only error puts the operation it is given into the
    // parentheses. CheckRowPosition is called with nothing locked and must raise all the same.
    const Case kCases[] = {
        {[&] { Manager->RaiseRowLockError(); }, {1005, "Cannot lock the row in the table Orders"}},
        {[&] { Manager->RaiseRowUnlockError(); },
         {1006, "Cannot unlock the row in the table Orders"}},
        {[&] { Manager->RaiseRowDeletedError(); },
         {1007, "The row has been deleted since last cached for the table Orders"}},
        {[&] { Manager->RaiseRowModifiedError(); },
         {1008, "The row has been modified since last cached for the table Orders"}},
        {[&] { Manager->RaiseRowNotVisibleError(); },
         {1010, "The row is no longer visible in the table Orders"}},
        {[&] { Manager->RaiseReadOnlyError("IMPORT"); },
         {403, "The table Orders is read-only and this operation cannot be performed (IMPORT)"}},
        {[&] { Manager->CheckRowPosition(3, 4); },
         {1010, "The row is no longer visible in the table Orders"}},
    };
    for (const Case& c : kCases) EXPECT_EQ(RaisedBy(c.raise), c.raised);
    // An unchanged position is no error, so the code is 0.
    EXPECT_EQ(RaisedBy([&] { Manager->CheckRowPosition(3, 3); }).Code, 0);
    EXPECT_TRUE(Manager->Empty(false));
}

// RETRY and ABORT of ERROR triggers, ABORT of BEFORE and AFTER triggers, and
// errors that no trigger takes.
TEST_F(VirtualTableTest, RetryAndAbortOfTheTriggers) {
    AddTrigger("Before", ttBefore, ttInsert);
    AddTrigger("After", ttAfter, ttInsert);
    AddTrigger("Error", ttError, ttInsert);
    Open();
    auto abort = [](TBVXEvaluatorContext& Context) { Context.Aborted = true; };
    auto retry = [](TBVXEvaluatorContext& Context) { Context.Retry = true; };
    // Raises 1008 where the failing write raises 1005, so the code an ERROR trigger sees tells
    // which of the two failed.
    auto fail = [](TBVXEvaluatorContext&) {
        RaiseError(TBVXErrorMessage::RowModified, {"table", "Orders"});
    };
    struct Case {
        const char* name;
        std::map<std::string, std::function<void(TBVXEvaluatorContext&)>> actions;
        int32_t failingWrites;  // inserts that raise before the write goes through
        bool written;
        int32_t raised;
        TEvents events;
    };
    // Retry runs the operation from its start, so the BEFORE trigger fires again. An error that an
    // ERROR trigger has taken is not passed on; the result then says whether the row had been
    // written, which is false after a failed insert and true when just the AFTER trigger failed.
    const Case kCases[] = {
        {"retry after a failed write",
         {{"Error", retry}},
         1,
         true,
         0,
         {"fire Before", "insert", "fire Error", "fire Before", "insert", "fire After"}},
        {"abort after a failed write",
         {{"Error", abort}},
         1,
         false,
         0,
         {"fire Before", "insert", "fire Error"}},
        {"an error trigger that neither retries nor aborts lets the operation end",
         {},
         1,
         false,
         0,
         {"fire Before", "insert", "fire Error"}},
        {"abort before the write", {{"Before", abort}}, 0, false, 0, {"fire Before"}},
        {"abort after the write keeps the row",
         {{"After", abort}},
         0,
         true,
         0,
         {"fire Before", "insert", "fire After"}},
        {"an after trigger's error aborted by the error trigger keeps the row",
         {{"After", fail}, {"Error", abort}},
         0,
         true,
         0,
         {"fire Before", "insert", "fire After", "fire Error"}},
        {"an error trigger's own failure passes on",
         {{"Error", fail}},
         1,
         false,
         1008,
         {"fire Before", "insert", "fire Error"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Events.clear();
        Evaluator->Runs.clear();
        Actions = c.actions;
        int32_t failing = c.failingWrites;
        Manager->Fail = [&](const std::string&) {
            // Counts down once per failed write: with 1, the first insert raises and the retried
            // one goes through. With 0 the test stops at the first operand and the count stays at
            // 0.
            if (failing > 0 && failing--)
                RaiseError(TBVXErrorMessage::RowLockError, {"table", "Orders"});
        };
        // Rows written by earlier cases stay in the table, so the row count is judged by its
        // growth.
        const size_t before = Manager->Stored.size();
        bool result = false;
        EXPECT_EQ(RaisedBy([&] { result = Insert(1, "a"); }).Code, c.raised);
        EXPECT_EQ(result, c.written);
        EXPECT_EQ(Manager->Stored.size(), before + (c.written ? 1 : 0));
        EXPECT_EQ(Events, c.events);
        for (const TTestEvaluator::TRun& run : Evaluator->Runs) {
            // The ERROR trigger must see the error that stopped the operation: 1005 from the write
            // when one was made to fail, otherwise 1008 from the AFTER trigger.
            if (run.Name == "Error") {
                EXPECT_EQ(run.ErrorCode, c.failingWrites ? 1005 : 1008);
            }
        }
        EXPECT_EQ(CurrentUserName(), "Administrator");
    }
    Manager->Fail = nullptr;
}

TEST_F(VirtualTableTest, ErrorsNoTriggerTakesPassOn) {
    // UpdateB leaves NewRow.a NULL, so this condition cannot become true, and the error has to
    // pass on as if the trigger were not there.
    AddTrigger("Error", ttError, ttUpdate, "NewRow.a = 99");
    AddTrigger("Off", ttError, ttUpdate)->Enabled = false;
    Open();
    const int32_t row = Seed(1, "x");
    struct Case {
        const char* name;
        bool engineError;
        int32_t raised;
        TEvents events;
    };
    const Case kCases[] = {
        // The condition is false and the other is disabled: none fired.
        {"engine error", true, 1008, {"check 1", "update 1"}},
        // Other exceptions never reach the error triggers.
        {"plain exception", false, 0, {"check 1", "update 1"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Events.clear();
        // Both kinds of failure come from the same place, the write, so the cases differ only in
        // the type of exception. The plain one is not an EBVXException and must arrive with its
        // own type.
        Manager->Fail = [&](const std::string&) {
            if (c.engineError) RaiseError(TBVXErrorMessage::RowModified, {"table", "Orders"});
            throw std::runtime_error("disk gone");
        };
        bool plain = false;
        try {
            UpdateB(row, "y");
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, c.raised);
        } catch (const std::runtime_error&) {
            plain = true;
        }
        EXPECT_EQ(plain, !c.engineError);
        EXPECT_EQ(Events, c.events);
        EXPECT_TRUE(Evaluator->Runs.empty());
        // Whichever exception leaves UpdateRow, the trigger state it had made current must be
        // gone.
        EXPECT_EQ(Manager->TriggerState, nullptr);
    }
    // No ERROR triggers at all: the error passes as it is.
    Manager->Fail = [](const std::string&) {
        RaiseError(TBVXErrorMessage::RowModified, {"table", "Orders"});
    };
    // Both ERROR triggers are registered for UPDATE, so an insert finds none to ask.
    EXPECT_EQ(RaisedBy([&] { Insert(1, "a"); }).Code, 1008);
}

// A failing body: its error is logged with "Execute Trigger" and passes on;
// the current user and the evaluator's context are back however it failed.
TEST_F(VirtualTableTest, FailingTriggersAreLoggedAndRestoreUserAndContext) {
    AddTrigger("Audit", ttAfter, ttAll);
    Open();
    const int32_t row = Seed(1, "x");
    // A context of the test's own is made current, so the check below can tell that the manager
    // put back the very context it found. It is declared before the swap that refers to it, and so
    // outlives it.
    TBVXEvaluatorContext outer;
    TBVXContextSwap swap(*Evaluator, &outer);
    struct Case {
        const char* name;
        std::function<void(TBVXEvaluatorContext&)> body;
        std::function<void()> run;
        std::string logged;
    };
    // One engine error and one plain exception, raised in different operations. Both must be
    // logged with their own text and then reach the caller.
    const Case kCases[] = {
        {"engine error in an insert",
         [](TBVXEvaluatorContext&) {
             RaiseError(TBVXErrorMessage::RowNotVisible, {"table", "Orders"});
         },
         [&] { Insert(2, "y"); }, "The row is no longer visible in the table Orders"},
        {"plain exception in an update",
         [](TBVXEvaluatorContext&) { throw std::runtime_error("out of memory"); },
         [&] { UpdateB(row, "z"); }, "out of memory"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that exactly one entry must appear for one failing body.
        Session().LogEntries.clear();
        Actions["Audit"] = c.body;
        EXPECT_ANY_THROW(c.run());
        EXPECT_EQ(CurrentUserName(), "Administrator");
        EXPECT_TRUE(Session().SavedUsers.empty());
        EXPECT_EQ(&Evaluator->GetContext(), &outer);
        ASSERT_EQ(Session().LogEntries.size(), 1u);
        EXPECT_EQ(Session().LogEntries[0].Category, 2);
        EXPECT_EQ(Session().LogEntries[0].FunctionCode, 153);
        EXPECT_EQ(Session().LogEntries[0].Text, c.logged);
        EXPECT_EQ(Manager->TriggerState, nullptr);
        EXPECT_EQ(Manager->Pinned, 0);
    }
    // The context of the manager carries the firing's operation only while
    // it fires.
    EXPECT_EQ(Manager->Context->Operation, BVX_OPERATION_INSERT);
    EXPECT_EQ(Manager->Context->CurrentException, nullptr);
}

// A trigger body that updates another row of its own table pushes a trigger
// state of its own; the outer operation's old row and row variables are back
// when it returns.
TEST_F(VirtualTableTest, NestedTriggerStatesKeepTheOuterOldRow) {
    AddTrigger("Cascade", ttAfter, ttUpdate, "OldRow.a < 100");
    AddTrigger("Audit", ttAfter, ttUpdate);
    Open();
    const int32_t outer = Seed(1, "outer");
    const int32_t inner = Seed(200, "inner");
    int32_t depth = 0;
    std::vector<int32_t> statesDuringInner;
    Actions["Cascade"] = [&](TBVXEvaluatorContext&) {
        ++depth;
        // Runs a complete update on the same manager while the outer AFTER triggers are still
        // being fired. The stack is counted after it returns, to show that the inner state has
        // been popped.
        EXPECT_TRUE(UpdateB(inner, "touched"));
        statesDuringInner.push_back(Manager->TriggerStates->Count);
        --depth;
    };
    Actions["Audit"] = [&](TBVXEvaluatorContext&) {
        statesDuringInner.push_back(Manager->TriggerStates->Count);
    };
    EXPECT_TRUE(UpdateB(outer, "done"));
    // Inner Audit saw two suspended states (none, outer); the outer Cascade
    // and Audit one.
    EXPECT_EQ(statesDuringInner, (std::vector<int32_t>{2, 1, 1}));
    // The first Audit belongs to the inner update and the second to the outer one, which goes on
    // with its list after Cascade returns.
    EXPECT_EQ(Evaluator->RunNames(), (std::vector<std::string>{"Cascade", "Audit", "Audit"}));
    ASSERT_EQ(Evaluator->Runs.size(), 3u);
    EXPECT_EQ(Evaluator->Runs[1].OldRow, (std::vector<std::string>{"NULL", "200", "NULL"}));
    // The outer old row again shows a = 1 after the inner update had 200 there. In the new row a
    // is NULL, because UpdateB did not set it in the caller's buffer.
    EXPECT_EQ(Evaluator->Runs[2].OldRow, (std::vector<std::string>{"NULL", "1", "NULL"}));
    EXPECT_EQ(Evaluator->Runs[2].NewRow, (std::vector<std::string>{"NULL", "NULL", "done"}));
    EXPECT_EQ(Manager->StoredText(inner, 2), "touched");
    EXPECT_EQ(Manager->TriggerState, nullptr);
    EXPECT_EQ(Manager->TriggerStates->Count, 0);
}

// A stored row that cannot be copied into the trigger state: the block goes
// back, no state is left behind and the row lock of the call is released.
TEST_F(VirtualTableTest, AFailedOldRowCopyLeavesNoStateOrLock) {
    AddTrigger("Watch", ttBefore, ttUpdate, "", {"b"});
    Open();
    const int32_t row = Seed(1, "x");
    // b's stored length beyond its declared 10 characters.
    TBVXMemoryStream& image = *Manager->Stored.at(row)->DataStream;
    const int32_t offset = static_cast<TBVXColumn*>(Orders->Columns->FindByName("b", true))->Offset;
    image.Memory[offset + BVX_ROW_SLOT_DATUM] = 200;
    Session().RecordLockProtocol = lpOptimistic;
    EXPECT_EQ(RaisedBy([&] { UpdateB(row, "y"); }).Code, 601);
    // The lock passes, since the row's ID and version are untouched. The copy then fails with 601
    // before any trigger or write, and the lock is still given back.
    EXPECT_EQ(Events, (TEvents{"lock 1 keep compare", "unlock 1"}));
    EXPECT_EQ(Manager->Pinned, 0);
    EXPECT_EQ(Manager->TriggerState, nullptr);
    EXPECT_EQ(Manager->TriggerStates->Count, 0);
    EXPECT_TRUE(Manager->Held.empty());
    EXPECT_TRUE(Evaluator->Runs.empty());
}

// An ABORT inside a nested operation ends that operation only.
TEST_F(VirtualTableTest, AnAbortInsideANestedOperationStaysThere) {
    AddTrigger("Cascade", ttAfter, ttUpdate, "OldRow.a < 100");
    AddTrigger("Guard", ttBefore, ttUpdate, "OldRow.a >= 100");
    AddTrigger("Audit", ttAfter, ttUpdate);
    Open();
    const int32_t outer = Seed(1, "outer");
    const int32_t inner = Seed(200, "inner");
    std::vector<bool> innerResults;
    Actions["Cascade"] = [&](TBVXEvaluatorContext&) {
        // The nested update returns false and raises nothing, so the body of Cascade ends
        // normally.
        innerResults.push_back(UpdateB(inner, "x"));
    };
    Actions["Guard"] = [](TBVXEvaluatorContext& Context) { Context.Aborted = true; };
    EXPECT_TRUE(UpdateB(outer, "done"));
    EXPECT_EQ(innerResults, (std::vector<bool>{false}));
    // Audit appears once, for the outer update. The inner one was aborted before its write and did
    // not get as far as its AFTER triggers.
    EXPECT_EQ(Evaluator->RunNames(), (std::vector<std::string>{"Cascade", "Guard", "Audit"}));
    EXPECT_EQ(Manager->StoredText(inner, 2), "inner");
    EXPECT_EQ(Manager->StoredText(outer, 2), "done");
}

// Calls the firing methods directly with the lists for loading, since the ordinary insert, update
// and delete do not use them.
TEST_F(VirtualTableTest, LoadingUpdatesAndTheErrorReachTheBody) {
    AddTrigger("Load", ttBefore, ttLoad);
    AddTrigger("Error", ttError, ttLoad);
    Open();
    std::unique_ptr<TBVXRowsetRowValues> values = NewValues();
    // This flag is what the bodies see as LoadingUpdates. The operation code is passed separately,
    // so an update being loaded still reports UPDATE.
    Manager->ApplyingUpdates = true;
    // False means that no trigger asked to abort, so the operation could go on.
    EXPECT_FALSE(Manager->FireBeforeTriggers(Manager->GetTriggerList(ttBefore, toLoad),
                                             BVX_OPERATION_UPDATE, values.get(), nullptr));
    EBVXException error(1008, "stale");
    bool abort = false;
    bool retry = false;
    Actions["Error"] = [](TBVXEvaluatorContext& Context) { Context.Retry = true; };
    // The null pointer is the new row and the buffer the old one, as fits a delete. True tells
    // that a trigger fired and so took the error; its wishes come back through abort and retry.
    EXPECT_TRUE(Manager->FireErrorTriggers(Manager->GetTriggerList(ttError, toLoad),
                                           BVX_OPERATION_DELETE, error, nullptr, values.get(),
                                           abort, retry));
    EXPECT_FALSE(abort);
    EXPECT_TRUE(retry);
    ASSERT_EQ(Evaluator->Runs.size(), 2u);
    EXPECT_TRUE(Evaluator->Runs[0].LoadingUpdates);
    EXPECT_EQ(Evaluator->Runs[0].Operation, BVX_OPERATION_UPDATE);
    EXPECT_EQ(Evaluator->Runs[1].ErrorCode, 1008);
    EXPECT_EQ(Evaluator->Runs[1].Operation, BVX_OPERATION_DELETE);
    EXPECT_FALSE(Evaluator->Runs[1].HasNewRow);
    EXPECT_TRUE(Evaluator->Runs[1].HasOldRow);
}

}  // namespace
}  // namespace virtualtable_test
}  // namespace dbengine::testing
