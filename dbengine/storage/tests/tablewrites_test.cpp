// Row writes of the table manager: the values it fills in, the NOT NULL,
// key, foreign-key and CHECK tests, the index keys it keeps, large objects,
// emptying, a failed write taking itself back, and the Information tables
// filled through their table managers. Results are read back from the files
// after the table is opened again.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/validator.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/resultwrites.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "dbengine/storage/tests/lock_probe.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "dbengine/storage/tests/table_fixture.h"
#include "tests/support/dbengine_index_doubles.h"
#include "tests/support/dbengine_test_evaluator.h"

namespace dbengine::testing {
namespace tablewrites_test {
namespace {

// A local database manager whose table managers are TDiskTableManager and
// whose Information tables are filled through them.
class TShopDatabaseManager : public TBareDatabaseManager {
  public:
    using TBareDatabaseManager::TBareDatabaseManager;
    ~TShopDatabaseManager() override {
        try {
            Close(true);
        } catch (...) {
        }
        RoutineManagers.reset();
        ViewManagers.reset();
        TableManagers.reset();
    }

    std::unique_ptr<TBVXSchemaObjectManager> CreateTableManager(
        TBVXPrivilegedSchemaObject& Object) override {
        return std::make_unique<TDiskTableManager>(this, static_cast<TBVXBaseTable*>(&Object),
                                                   GetSchemaFileManager(SchemaOf(Object)));
    }
    std::unique_ptr<TBVXSchemaObjectManager> CreateViewManager(
        TBVXPrivilegedSchemaObject& Object) override {
        return std::make_unique<TTestSchemaManager>(this, &Object);
    }
    std::unique_ptr<TBVXSchemaObjectManager> CreateRoutineManager(
        TBVXPrivilegedSchemaObject& Object) override {
        return std::make_unique<TTestSchemaManager>(this, &Object);
    }

  private:
    std::string SchemaOf(TBVXPrivilegedSchemaObject& Object) {
        return Catalog->InformationSchema &&
                       Object.Parent == Catalog->InformationSchema->BaseTables.get()
                   ? "Information"
                   : "";
    }
};

// An index navigator that, when told, raises after it changed its index:
// the failure of a row write that has begun to change blocks.
class TFailingIndexNavigator : public TBVXIndexNavigator {
  public:
    using TBVXIndexNavigator::TBVXIndexNavigator;
    void AddKey(TBVXContainedIndexKeyValues& Key, int32_t RowNumber) override {
        TBVXIndexNavigator::AddKey(Key, RowNumber);
        if (Fail) RaiseError(TBVXErrorMessage::ObjectCorrupt, {"table", "Orders", "read failed"});
    }
    void RemoveKey(TBVXContainedIndexKeyValues& Key) override {
        TBVXIndexNavigator::RemoveKey(Key);
        if (Fail) RaiseError(TBVXErrorMessage::ObjectCorrupt, {"table", "Orders", "read failed"});
    }
    bool Fail = false;
};

// The same, counting the failed writes that took a page from the index
// file's end or its free list (a split) and those that gave one to the free
// list (a merge or an emptied page) before failing: Watch notes the file as
// a write begins.
class TCountingFailingNavigator : public TFailingIndexNavigator {
  public:
    using TFailingIndexNavigator::TFailingIndexNavigator;
    void Watch() {
        Next = IndexFile->NextBlockNumber;
        FreeHead = IndexFile->FreeListHead;
        FreeCount = CountFree();
    }
    void AddKey(TBVXContainedIndexKeyValues& Key, int32_t RowNumber) override {
        Count([&] { TFailingIndexNavigator::AddKey(Key, RowNumber); });
    }
    void RemoveKey(TBVXContainedIndexKeyValues& Key) override {
        Count([&] { TFailingIndexNavigator::RemoveKey(Key); });
    }
    int32_t Splits = 0;
    int32_t Frees = 0;

  private:
    int32_t CountFree() {
        int32_t count = 0;
        for (int32_t page = IndexFile->FreeListHead; page != 0 && count < 100000; ++count) {
            TBVXIndexPage* block = IndexFile->GetBlock(page);
            page = block->Link;
            IndexFile->ReleaseBlock(block);
        }
        return count;
    }
    template <class F>
    void Count(F Change) {
        try {
            Change();
        } catch (...) {
            if (Fail &&
                (IndexFile->NextBlockNumber != Next || IndexFile->FreeListHead != FreeHead)) {
                const int32_t free = CountFree();
                if (IndexFile->NextBlockNumber != Next || free < FreeCount) ++Splits;
                if (free > FreeCount) ++Frees;
            }
            throw;
        }
    }
    int32_t Next = 0;
    int32_t FreeHead = 0;
    int32_t FreeCount = 0;
};

// Whether another process would find the row lock of RowNumber taken.
bool LockedOnDisk(const std::string& RowsFile, int32_t RowNumber) {
    return LockedFromOutside(RowsFile, BVX_ROW_LOCK_BASE + RowNumber);
}

// Foreign is a foreign key of its table referring to Key of Target.
void Refer(TBVXConstraint& Foreign, TBVXBaseTable& Target, TBVXConstraint& Key) {
    Foreign.SetTargetTable(&Target);
    Foreign.SetTargetConstraint(&Key);
    std::unique_ptr<TBVXConfigObject> source = Key.SourceConstraints->NewItem();
    auto* entry = static_cast<TBVXSourceConstraint*>(source.get());
    entry->SetTable(Foreign.GetTable());
    entry->SetConstraint(&Foreign);
    Key.SourceConstraints->Add(source.release());
}

// A row buffer of a table manager: values over a rows-file buffer, all NULL
// and unmarked.
struct TRow {
    explicit TRow(TBVXTableManager& M)
        : Buffer(M.CreateRow()), Values(M.RowsetManager.get(), M.Table->Columns.get()) {
        Values.SetRow(Buffer.get());
        Values.SetAllNull();
    }
    std::unique_ptr<TBVXRowsetRow> Buffer;
    TBVXRowsetRowValues Values;
};

// The value of column Column as text, "NULL" for a NULL.
std::string Text(TBVXRowValues& Values, int32_t Column) {
    TBVXValue& value = *Values.RowValue(Column);
    return value.IsNull() ? "NULL" : value.GetAsString();
}

// The database "Shop" in a temporary folder: Customers (Id primary key, Name
// unique, Rating NOT NULL) and Orders (No primary key, Customer a foreign key
// to Customers, Parent a foreign key to Orders itself, Amount with a CHECK
// (Amount >= 0) and a plain index, Seq an identity column from 100 by 5,
// Notes a CLOB, Kind NOT NULL with its own error and the default 'new').
class RowWrites : public ::testing::Test {
  protected:
    RowWrites() : Folder("bvxwrites"), Owner(Engine.get(), Config, &ConfigFiles), Validator(false) {
        Config.Parser = &Parser;
        Config.Validator = &Validator;
        Config.Builder = &Builder;
        Owner.Session.Settings->SetConfigMemory(true);
        Owner.Open();
        Session().RecordLockRetryCount = 2;
        Session().RecordLockWaitTime = 1;
        Evaluator = std::make_unique<TTestEvaluator>(&Session());
        Session().Evaluator = Evaluator.get();
        Database.Name = "Shop";
        Database.Path = Folder.Path;
        Shop = std::make_unique<TShopDatabaseManager>(&Database, true, &Session(),
                                                      Engine->OSFileManager.get());
        Shop->CreateFiles();
        Shop->Open(LOCK_SHARED);
        Customers = NewTable("Customers", 1);
        AddTableColumn(*Customers, {"Id", DATATYPE_INTEGER});
        AddTableColumn(*Customers, {"Name", DATATYPE_CHAR, 20});
        AddTableColumn(*Customers, {"Rating", DATATYPE_INTEGER})->NotNull = true;
        LayOutTable(*Customers);
        CustomersKey = AddKey(*Customers, "PK_Customers", ctPrimaryKey, {"Id"});
        AddKey(*Customers, "UQ_Name", ctUnique, {"Name"});

        Orders = NewTable("Orders", 2);
        AddTableColumn(*Orders, {"No", DATATYPE_INTEGER});
        AddTableColumn(*Orders, {"Customer", DATATYPE_INTEGER});
        AddTableColumn(*Orders, {"Parent", DATATYPE_INTEGER});
        AddTableColumn(*Orders, {"Amount", DATATYPE_INTEGER});
        AddTableColumn(*Orders, {"Seq", DATATYPE_INTEGER, 0, 0, true, 100, 5});
        AddTableColumn(*Orders, {"Notes", DATATYPE_LOB, 0, SUBTYPE_CLOB});
        TBVXColumn* kind = AddTableColumn(*Orders, {"Kind", DATATYPE_CHAR, 8});
        kind->NotNull = true;
        kind->SetHasDefault(true);
        kind->DefaultExpr->SetText("'new'");
        LayOutTable(*Orders);
        TBVXConstraint* ordersKey = AddKey(*Orders, "PK_Orders", ctPrimaryKey, {"No"});
        Refer(*AddKey(*Orders, "FK_Customer", ctForeignKey, {"Customer"}), *Customers,
              *CustomersKey);
        Refer(*AddKey(*Orders, "FK_Parent", ctForeignKey, {"Parent"}), *Orders, *ordersKey);
        AddTableIndex(*Orders, "ByAmount", itIndex, {"Amount"});
        TBVXConstraint* check = AddKey(*Orders, "CK_Amount", ctCheck, {});
        check->CheckExpr->SetText("Amount >= 0");
    }
    ~RowWrites() override {
        Shop.reset();
        Evaluator.reset();
    }

    TTestLocalSession& Session() { return Owner.Session; }

    TQuickBaseTable* NewTable(const std::string& Name, int32_t Number) {
        auto table =
            std::make_unique<TQuickBaseTable>(Shop->Catalog->Root, Shop->Catalog.get(), nullptr);
        table->Name = Name;
        table->StoredName = Name;
        table->ID = Number * 1000;
        table->StructureID = 70 + Number;
        table->SetLockNumber(Number);
        table->AddRowIDColumn();
        table->Columns->GetItem(0)->ID = 1;
        Shop->Catalog->DefaultSchema->BaseTables->Add(table.get());
        return table.release();
    }

    // The table's manager, opened shared (or exclusive); Close gives it back.
    TBVXTableManager& Open(TBVXBaseTable& Table, bool Exclusive = false) {
        // The tables' columns are added after NewTable: their files are
        // made at the first open, as CREATE TABLE makes them (a table opens
        // the tables its keys refer to with it).
        TBVXBaseTables& Tables = *Shop->Catalog->DefaultSchema->BaseTables;
        for (int32_t I = 0; I < Tables.Count; ++I)
            MakeTableFiles(*Shop->TableManagers, *Tables.GetItem(I));
        return static_cast<TBVXTableManager&>(
            *Shop->TableManagers->OpenManager(Table, Exclusive ? LOCK_EXCLUSIVE : LOCK_SHARED));
    }
    void Close(TBVXTableManager& M) { M.Close(false, true); }
    // Both tables closed and their managers freed: the next open reads the files.
    void Reopen() {
        Shop->TableManagers->FreeManager(*Orders);
        Shop->TableManagers->FreeManager(*Customers);
    }

    // A customer; Id 0 and an empty Name stay NULL, and so does Rating
    // unless Rated.
    int32_t AddCustomer(TBVXTableManager& M, int32_t Id, const std::string& Name,
                        bool Rated = true) {
        TRow row(M);
        if (Id) row.Values.RowValue(1)->SetAsInteger(Id);
        if (!Name.empty()) row.Values.RowValue(2)->SetAsString(Name);
        if (Rated) row.Values.RowValue(3)->SetAsInteger(3);
        int32_t number = 0;
        int32_t version = 0;
        M.InsertRowValues(row.Values, number, false, 0, version);
        return number;
    }
    // An order; Customer or Parent 0 stay NULL.
    int32_t AddOrder(TBVXTableManager& M, int32_t No, int32_t Customer, int32_t Amount,
                     int32_t Parent = 0) {
        TRow row(M);
        row.Values.RowValue(1)->SetAsInteger(No);
        if (Customer) row.Values.RowValue(2)->SetAsInteger(Customer);
        if (Parent) row.Values.RowValue(3)->SetAsInteger(Parent);
        row.Values.RowValue(4)->SetAsInteger(Amount);
        int32_t number = 0;
        int32_t version = 0;
        M.InsertRowValues(row.Values, number, false, 0, version);
        return number;
    }
    // Updates the stored row Number through the manager: Set changes the
    // values of a copy of the row.
    void Change(TBVXTableManager& M, int32_t Number,
                const std::function<void(TBVXRowValues&)>& Set) {
        TRow row(M);
        TBVXRowsetRow* stored = M.GetRow(Number, false);
        TBVXRowsetRowValues old(M.RowsetManager.get(), M.Table->Columns.get());
        old.SetRow(stored);
        row.Values.Assign(old);
        M.ReleaseRow(stored);
        row.Values.SetModified(false);
        Set(row.Values);
        M.UpdateRowValues(row.Values, Number, 0);
    }
    // Sets Column of the stored row Number to Value.
    void Change(TBVXTableManager& M, int32_t Number, int32_t Column, int32_t Value) {
        Change(M, Number, [&](TBVXRowValues& Row) { Row.RowValue(Column)->SetAsInteger(Value); });
    }
    void Remove(TBVXTableManager& M, int32_t Number) {
        TRow row(M);
        M.DeleteRowValues(row.Values, Number, 0);
    }

    // Every stored row: row number -> the texts of its values after __RowID.
    static std::map<int32_t, std::vector<std::string>> Rows(TBVXTableManager& M) {
        std::map<int32_t, std::vector<std::string>> rows;
        const bool held = M.Table->HoldsLock(LOCK_READ);
        M.CheckForChanges(false);
        for (int32_t n = 1; n <= M.GetRowBlockCount(); ++n) {
            TBVXRowsetRow* stored = M.GetRow(n, false);
            if (!stored) continue;
            if (stored->Status() == BVX_ROW_STATUS_USED) {
                TBVXRowsetRowValues values(M.RowsetManager.get(), M.Table->Columns.get());
                values.SetRow(stored);
                for (int32_t c = 1; c < values.Count(); ++c)
                    if (values.RowValue(c)->DataType != DATATYPE_LOB)
                        rows[n].push_back(Text(values, c));
            }
            M.ReleaseRow(stored);
        }
        if (!held) M.UnlockObject(LOCK_READ);
        return rows;
    }
    // The first value of every row, in row order.
    static std::vector<std::string> Firsts(TBVXTableManager& M) {
        std::vector<std::string> firsts;
        for (auto& [n, texts] : Rows(M)) firsts.push_back(texts[0]);
        return firsts;
    }

    // Every index of M holds exactly the keys of its rows: each row's key
    // (with its row ID) points at the row, and the index has no other keys.
    static void ExpectIndexesAgree(TBVXTableManager& M) {
        const bool held = M.Table->HoldsLock(LOCK_READ);
        M.CheckForChanges(false);
        int32_t rowCount = 0;
        for (int32_t n = 1; n <= M.GetRowBlockCount(); ++n) {
            TBVXRowsetRow* stored = M.GetRow(n, false);
            if (!stored) continue;
            if (stored->Status() == BVX_ROW_STATUS_USED) {
                ++rowCount;
                TBVXRowsetRowValues values(M.RowsetManager.get(), M.Table->Columns.get());
                values.SetRow(stored);
                for (size_t i = 0; i < M.IndexNavigators.size(); ++i) {
                    M.BuildKey(static_cast<int32_t>(i), values, true);
                    EXPECT_TRUE(M.IndexNavigators[i]->KeyExists(*M.KeyValues[i], n))
                        << M.Table->Indexes->GetItem(static_cast<int32_t>(i))->Name << " row " << n;
                }
            }
            M.ReleaseRow(stored);
        }
        EXPECT_EQ(M.GetRowCount(), rowCount);
        for (size_t i = 0; i < M.IndexNavigators.size(); ++i) {
            TBVXIndexNavigator& nav = *M.IndexNavigators[i];
            int32_t keys = 0;
            bool restart = false;
            if (nav.First(restart)) {
                while (!nav.FEOF && !restart) {
                    ++keys;
                    nav.Next(restart);
                }
            }
            EXPECT_EQ(keys, rowCount) << M.Table->Indexes->GetItem(static_cast<int32_t>(i))->Name;
        }
        if (!held) M.UnlockObject(LOCK_READ);
    }

    TNamedTempFolder Folder;
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager ConfigFiles{nullptr};
    TDatabaseTestConfig Config;
    TDatabaseSession Owner;
    TBVXExprParser Parser;
    TBVXExprValidater Validator;
    TBVXExprBuilder Builder;
    std::unique_ptr<TTestEvaluator> Evaluator;
    TBVXDatabaseContainer Database{&Config};
    std::unique_ptr<TShopDatabaseManager> Shop;
    TQuickBaseTable* Customers = nullptr;
    TQuickBaseTable* Orders = nullptr;
    TBVXConstraint* CustomersKey = nullptr;
};

TEST_F(RowWrites, RowsAndTheirKeysSurviveReopening) {
    {
        TBVXTableManager& C = Open(*Customers);
        TBVXTableManager& O = Open(*Orders);
        AddCustomer(C, 1, "Ann");
        AddCustomer(C, 2, "Bob");
        const int32_t first = AddOrder(O, 10, 1, 5);
        AddOrder(O, 11, 2, 7);
        const int32_t third = AddOrder(O, 12, 1, 9);
        // A new key, a new amount and a delete.
        Change(O, first, 1, 20);
        Change(O, third, 4, 1);
        Remove(O, 2);
        Close(O);
        Close(C);
    }
    Reopen();
    TBVXTableManager& O = Open(*Orders);
    // No, Customer, Parent, Amount, Seq (identity from 100 by 5), Kind (default).
    EXPECT_EQ(Rows(O), (std::map<int32_t, std::vector<std::string>>{
                           {1, {"20", "1", "NULL", "5", "100", "new"}},
                           {3, {"12", "1", "NULL", "1", "110", "new"}}}));
    ExpectIndexesAgree(O);
    TBVXTableManager& C = Open(*Customers);
    ExpectIndexesAgree(C);
    Close(C);
    Close(O);
}

TEST_F(RowWrites, ViolationsRaiseTheExactErrors) {
    TBVXTableManager& C = Open(*Customers);
    TBVXTableManager& O = Open(*Orders);
    AddCustomer(C, 1, "Ann");
    AddOrder(O, 10, 1, 5);
    struct Case {
        const char* What;
        std::function<void()> Write;
        TRaised Expected;
    };
    const std::vector<Case> cases = {
        {"NOT NULL",
         [&] { AddCustomer(C, 2, "Bob", false); },
         {1004, "The column Rating in the table Customers cannot be NULL"}},
        {"primary key NULL",
         [&] { AddCustomer(C, 0, "Cy"); },
         {1004,
          "The constraint PK_Customers for the table Customers has been violated (NULL "
          "values are not allowed in a primary key)"}},
        {"duplicate primary key",
         [&] { AddCustomer(C, 1, "Dee"); },
         {1004,
          "The constraint PK_Customers for the table Customers has been violated "
          "(Duplicate key 1 found)"}},
        {"duplicate unique key",
         [&] { AddCustomer(C, 5, "Ann"); },
         {1004,
          "The constraint UQ_Name for the table Customers has been violated (Duplicate "
          "key Ann found)"}},
        {"unique key all NULL, twice",
         [&] {
             AddCustomer(C, 6, "");
             AddCustomer(C, 7, "");
         },
         {0, "(no error)"}},
        {"foreign key without parent",
         [&] { AddOrder(O, 11, 9, 5); },
         {1004,
          "The constraint FK_Customer for the table Orders has been violated (The foreign "
          "key 9 does not match any existing primary or unique key in the table "
          "Customers)"}},
        {"foreign key NULL", [&] { AddOrder(O, 12, 0, 5); }, {0, "(no error)"}},
        {"CHECK false",
         [&] { AddOrder(O, 13, 1, -1); },
         {1004,
          "The constraint CK_Amount for the table Orders has been violated (Check "
          "expression evaluated to False)"}},
        {"self-referencing row", [&] { AddOrder(O, 14, 1, 0, 14); }, {0, "(no error)"}},
        {"parent order missing",
         [&] { AddOrder(O, 15, 1, 0, 99); },
         {1004,
          "The constraint FK_Parent for the table Orders has been violated (The foreign "
          "key 99 does not match any existing primary or unique key in the table "
          "Orders)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(RaisedBy(c.Write), c.Expected);
    }
    // The column's and the constraint's own code and message win.
    TBVXColumn& rating = *static_cast<TBVXColumn*>(Customers->Columns->FindByName("Rating", true));
    rating.ErrorCode = 9001;
    rating.ErrorMessage = "A customer needs a rating";
    EXPECT_EQ(RaisedBy([&] { AddCustomer(C, 8, "Eve", false); }),
              (TRaised{9001, "A customer needs a rating"}));
    TBVXConstraint& key = *CustomersKey;
    key.ErrorCode = 9002;
    key.ErrorMessage = "Customer numbers are unique";
    EXPECT_EQ(RaisedBy([&] { AddCustomer(C, 1, "Fay"); }),
              (TRaised{9002, "Customer numbers are unique"}));
    // A failed insert stored nothing.
    EXPECT_EQ(Firsts(C), (std::vector<std::string>{"1", "6", "7"}));
    EXPECT_EQ(Firsts(O), (std::vector<std::string>{"10", "12", "14"}));
    ExpectIndexesAgree(C);
    ExpectIndexesAgree(O);
    Close(O);
    Close(C);
}

TEST_F(RowWrites, ReferencedRowsCannotBeDeletedOrRekeyed) {
    TBVXTableManager& C = Open(*Customers);
    TBVXTableManager& O = Open(*Orders);
    const int32_t ann = AddCustomer(C, 1, "Ann");
    const int32_t bob = AddCustomer(C, 2, "Bob");
    AddOrder(O, 10, 1, 5);
    const int32_t self = AddOrder(O, 20, 2, 5, 20);
    const int32_t parent = AddOrder(O, 30, 2, 5);
    const int32_t child = AddOrder(O, 31, 2, 5, 30);
    const std::string referred =
        "The constraint FK_Customer for the table Orders has been violated (Foreign keys exist "
        "which refer to the primary or unique key ";
    EXPECT_EQ(RaisedBy([&] { Remove(C, ann); }),
              (TRaised{1004, referred + "1 in the table Customers)"}));
    EXPECT_EQ(RaisedBy([&] { Change(C, bob, 1, 3); }),
              (TRaised{1004, referred + "2 in the table Customers)"}));
    const std::string parentReferred =
        "The constraint FK_Parent for the table Orders has been violated (Foreign keys exist "
        "which refer to the primary or unique key ";
    // A row that refers to itself, and a row another row refers to.
    EXPECT_EQ(RaisedBy([&] { Remove(O, self); }),
              (TRaised{1004, parentReferred + "20 in the table Orders)"}));
    EXPECT_EQ(RaisedBy([&] { Change(O, self, 1, 21); }),
              (TRaised{1004, parentReferred + "20 in the table Orders)"}));
    EXPECT_EQ(RaisedBy([&] { Remove(O, parent); }),
              (TRaised{1004, parentReferred + "30 in the table Orders)"}));
    // A non-key change of a referenced row, and the delete of the child
    // and then of its parent, pass.
    EXPECT_EQ(RaisedBy([&] { Change(C, ann, 3, 4); }), (TRaised{0, "(no error)"}));
    EXPECT_EQ(RaisedBy([&] { Remove(O, child); }), (TRaised{0, "(no error)"}));
    EXPECT_EQ(RaisedBy([&] { Remove(O, parent); }), (TRaised{0, "(no error)"}));
    Close(O);
    Close(C);
    Reopen();
    TBVXTableManager& again = Open(*Orders);
    EXPECT_EQ(Firsts(again), (std::vector<std::string>{"10", "20"}));
    ExpectIndexesAgree(again);
    Close(again);
}

TEST_F(RowWrites, AnIndexChangesOnlyWhenItsKeyDid) {
    TBVXTableManager& C = Open(*Customers);
    TBVXTableManager& O = Open(*Orders);
    AddCustomer(C, 1, "Ann");
    const int32_t row = AddOrder(O, 10, 1, 5);
    AddOrder(O, 11, 1, 6);
    const std::string indexFile = Folder.Path + "Orders.BVXIdx";
    const std::vector<uint8_t> before = FileBytes(indexFile);
    const int32_t counter = O.IndexManager->ChangeCounter;
    // Only the Kind: the rows file changes, the index file not at all.
    Change(O, row, [](TBVXRowValues& Row) { Row.RowValue(7)->SetAsString("rush"); });
    EXPECT_EQ(FileBytes(indexFile), before);
    EXPECT_EQ(O.IndexManager->ChangeCounter, counter);
    // The same amount set again is no change of its key either.
    Change(O, row, 4, 5);
    EXPECT_EQ(FileBytes(indexFile), before);
    Change(O, row, 4, 8);
    EXPECT_NE(FileBytes(indexFile), before);
    EXPECT_EQ(Rows(O).at(row)[5], "rush");
    ExpectIndexesAgree(O);
    Close(O);
    Close(C);
}

TEST_F(RowWrites, TheParentRowStaysLockedUntilTheChildIsWritten) {
    TBVXTableManager& C = Open(*Customers);
    TBVXTableManager& O = Open(*Orders);
    const int32_t ann = AddCustomer(C, 1, "Ann");
    const std::string rowsFile = C.RowsetManager->GetFileName();
    bool keptDuringWrite = false;
    bool lockedOnDisk = false;
    // Just before the child's header write (kind 4): its parent row is
    // locked, for this session and for every other process.
    Orders->LockHookKind = LOCK_WRITE;
    Orders->OnLock = [&] {
        keptDuringWrite = C.KeyRowLocks->IsLocked(ann);
        lockedOnDisk = LockedOnDisk(rowsFile, ann);
    };
    AddOrder(O, 10, 1, 5);
    EXPECT_TRUE(keptDuringWrite);
    EXPECT_TRUE(lockedOnDisk);
    // Written: the lock is given back.
    EXPECT_FALSE(C.KeyRowLocks->IsLocked(ann));
    EXPECT_FALSE(C.IsRowLocked(ann));
    EXPECT_FALSE(LockedOnDisk(rowsFile, ann));
    Close(O);
    Close(C);
}

TEST_F(RowWrites, GeneratedValuesFollowTheColumnsTheyReadAndKeptRowIDsStay) {
    TQuickBaseTable* lines = NewTable("Lines", 3);
    AddTableColumn(*lines, {"Qty", DATATYPE_INTEGER});
    AddTableColumn(*lines, {"Price", DATATYPE_INTEGER});
    AddTableColumn(*lines, {"Note", DATATYPE_CHAR, 8});
    TBVXColumn* total = AddTableColumn(*lines, {"Total", DATATYPE_INTEGER});
    total->SetGenerated(true);
    total->GenerateExpr->SetText("Qty * Price");
    LayOutTable(*lines);
    TBVXTableManager& M = Open(*lines);
    // The open compiled the expression; a change of a column it reads marks
    // the total through the column's dependents.
    lines->Columns->BuildDependentColumns();
    TRow row(M);
    row.Values.RowValue(1)->SetAsInteger(2);
    row.Values.RowValue(2)->SetAsInteger(3);
    int32_t number = 0;
    int32_t version = 0;
    M.InsertRowValues(row.Values, number, false, 0, version);
    EXPECT_EQ(Rows(M).at(number), (std::vector<std::string>{"2", "3", "NULL", "6"}));
    // A change of a column the expression does not read leaves the total as
    // the row gives it; a change of Qty computes it again.
    Change(M, number, [](TBVXRowValues& Row) {
        Row.RowValue(3)->SetAsString("gift");
        Row.RowValue(4)->SetAsInteger(99);
        Row.RowValue(4)->Modified = false;
    });
    EXPECT_EQ(Rows(M).at(number), (std::vector<std::string>{"2", "3", "gift", "99"}));
    Change(M, number, 1, 4);
    EXPECT_EQ(Rows(M).at(number), (std::vector<std::string>{"4", "3", "gift", "12"}));
    // A row inserted with its own row ID keeps it; the next row follows it.
    TRow kept(M);
    kept.Values.RowValue(0)->SetAsInteger(500);
    kept.Values.RowValue(1)->SetAsInteger(1);
    int32_t keptNumber = 0;
    M.InsertRowValues(kept.Values, keptNumber, true, 0, version);
    TRow next(M);
    next.Values.RowValue(1)->SetAsInteger(1);
    int32_t nextNumber = 0;
    M.InsertRowValues(next.Values, nextNumber, false, 0, version);
    for (auto [n, id] : {std::pair{keptNumber, 500}, std::pair{nextNumber, 501}}) {
        TBVXRowsetRow* stored = M.GetRow(n, false);
        EXPECT_EQ(stored->GetRowID(), id);
        M.ReleaseRow(stored);
    }
    ExpectIndexesAgree(M);
    Close(M);
}

TEST_F(RowWrites, ALockedParentRowRefusesTheChild) {
    TBVXTableManager& C = Open(*Customers);
    TBVXTableManager& O = Open(*Orders);
    const int32_t ann = AddCustomer(C, 1, "Ann");
    {
        TOutsideLock other(C.RowsetManager->GetFileName(), BVX_ROW_LOCK_BASE + ann);
        ASSERT_TRUE(other.Held());
        EXPECT_EQ(RaisedBy([&] { AddOrder(O, 10, 1, 5); }),
                  (TRaised{1004,
                           "The constraint FK_Customer for the table Orders has been "
                           "violated (Cannot lock the matching primary or unique key 1 in "
                           "the table Customers)"}));
    }
    AddOrder(O, 10, 1, 5);
    EXPECT_EQ(Firsts(O), (std::vector<std::string>{"10"}));
    Close(O);
    Close(C);
}

// The whole-table check (after a copy, before emptying) keeps no parent row
// locked: neither in another table nor in the table itself.
TEST_F(RowWrites, TheWholeTableCheckGivesTheParentRowsBack) {
    TBVXTableManager& C = Open(*Customers);
    TBVXTableManager& O = Open(*Orders);
    const int32_t ann = AddCustomer(C, 1, "Ann");
    const int32_t first = AddOrder(O, 10, 1, 5);
    const int32_t second = AddOrder(O, 11, 1, 7, 10);
    EXPECT_TRUE(O.CheckAllRows(BVX_CHECK_INSERT, "Checking constraints",
                               "The alteration could not complete due to an error with the row "
                               "%s (%s)"));
    O.UnlockObject(LOCK_READ);
    EXPECT_FALSE(C.KeyRowLocks->IsLocked(ann));
    EXPECT_FALSE(C.IsRowLocked(ann));
    EXPECT_FALSE(LockedOnDisk(C.RowsetManager->GetFileName(), ann));
    EXPECT_FALSE(O.KeyRowLocks->IsLocked(first));
    EXPECT_FALSE(O.IsRowLocked(first));
    EXPECT_FALSE(LockedOnDisk(O.RowsetManager->GetFileName(), first));
    // The parent can be deleted once its children are gone.
    Remove(O, second);
    Remove(O, first);
    Remove(C, ann);
    EXPECT_TRUE(Rows(C).empty());
    Close(O);
    Close(C);
}

TEST_F(RowWrites, ForeignKeysIntoAWorkingCopyAreCheckedOverTheStoredRowsLater) {
    TBVXTableManager& C = Open(*Customers);
    TBVXTableManager& O = Open(*Orders);
    AddCustomer(C, 1, "Ann");
    // While Customers is being rebuilt, an order refers to a missing customer.
    Customers->WorkingCopy = true;
    AddOrder(O, 10, 1, 5);
    AddOrder(O, 11, 9, 5);
    Customers->WorkingCopy = false;
    EXPECT_TRUE(Orders->DeferredForeignKeyCheck);
    const std::string format =
        "The alteration could not complete due to an error with the row %s (%s)";
    EXPECT_EQ(RaisedBy([&] { O.CheckAllRows(BVX_CHECK_INSERT, "Checking constraints", format); }),
              (TRaised{1004,
                       "The constraint FK_Customer for the table Orders has been violated "
                       "(The foreign key 9 does not match any existing primary or unique "
                       "key in the table Customers)"}));
    O.UnlockObject(LOCK_READ);
    ASSERT_FALSE(Session().LogMessages.empty());
    EXPECT_EQ(Session().LogMessages.back(),
              "The alteration could not complete due to an error with the row 11 (The constraint "
              "FK_Customer for the table Orders has been violated (The foreign key 9 does not "
              "match any existing primary or unique key in the table Customers))");
    // The stored-row check of an update or delete tests NOT NULL only.
    EXPECT_TRUE(O.CheckAllRows(BVX_CHECK_UPDATE, "Checking constraints", format));
    O.UnlockObject(LOCK_READ);
    Close(O);
    Close(C);
}

// ---- large objects ----

TEST_F(RowWrites, LargeObjectsOfAnySizeComeBackThroughTheirChains) {
    struct Value {
        int32_t Size;
        int32_t Level;
        int32_t First = 0;
        int32_t Stored = 0;
    };
    std::vector<Value> values;
    for (int32_t size : {1, 100, 511, 512, 513, 5000, 300000})
        for (int32_t level : {0, 6}) values.push_back({size, level});
    auto Content = [](int32_t Size, int32_t Seed) {
        std::string s;
        for (int32_t i = 0; i < Size; ++i)
            s.push_back(static_cast<char>('a' + (i * 7 + Seed) % 23));
        return s;
    };
    {
        TBVXTableManager& O = Open(*Orders);
        WriteRows(O, [&] {
            for (size_t i = 0; i < values.size(); ++i) {
                Value& v = values[i];
                const std::string text = Content(v.Size, static_cast<int32_t>(i));
                TBVXMemoryStream stream;
                stream.Write(text.data(), v.Size);
                O.WriteBlob(static_cast<int32_t>(i + 1), v.First, stream, v.Level, v.Stored);
                EXPECT_GT(v.First, 0);
                if (v.Level == 0) {
                    EXPECT_EQ(v.Stored, v.Size);
                }
            }
        });
        // Compressed text takes less room than the text.
        EXPECT_LT(values.back().Stored, values.back().Size);
        // An empty value writes nothing.
        TBVXMemoryStream empty;
        int32_t first = 0;
        int32_t stored = 7;
        O.WriteBlob(99, first, empty, 6, stored);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(stored, 0);
        Close(O);
    }
    Reopen();
    TBVXTableManager& O = Open(*Orders);
    for (size_t i = 0; i < values.size(); ++i) {
        const Value& v = values[i];
        SCOPED_TRACE(std::to_string(v.Size) + " level " + std::to_string(v.Level));
        TBVXMemoryStream stream;
        O.CheckForChanges(false);
        O.ReadBlob(static_cast<int32_t>(i + 1), v.First, stream, v.Level > 0);
        EXPECT_FALSE(Orders->HoldsLock(LOCK_READ));
        ASSERT_EQ(stream.Size(), v.Size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory), v.Size),
                  Content(v.Size, static_cast<int32_t>(i)));
        // Read for another row version, the chain gives nothing.
        TBVXMemoryStream other;
        O.ReadBlob(static_cast<int32_t>(i + 1000), v.First, other, v.Level > 0);
        EXPECT_EQ(other.Size(), 0);
    }
    Close(O);
}

// The Notes of the stored row Number, read back through the row's own
// BLOB chain; "NULL" for a NULL.
std::string NotesOf(TBVXTableManager& M, int32_t Number) {
    M.CheckForChanges(false);
    TBVXRowsetRow* stored = M.GetRow(Number, false);
    if (M.Table->HoldsLock(LOCK_READ)) M.UnlockObject(LOCK_READ);
    if (!stored) return "no row";
    TBVXRowsetRowValues values(M.RowsetManager.get(), M.Table->Columns.get());
    values.SetRow(stored);
    std::string text;
    try {
        text = Text(values, 6);
    } catch (...) {
        values.SetRow(nullptr);
        M.ReleaseRow(stored);
        throw;
    }
    values.SetRow(nullptr);
    M.ReleaseRow(stored);
    return text;
}

// A CLOB given with a row is stored with it: inserts and updates write its
// chain under the row's version, whatever its size, and a row that takes a
// freed block writes over the chain it inherits.
TEST_F(RowWrites, LargeObjectsGivenWithARowAreStoredWithIt) {
    const std::string longText(5000, 'q');
    struct TNote {
        int32_t No;
        const char* Text;  // nullptr: NULL
    };
    const TNote kInserted[] = {
        {10, "short note"}, {11, nullptr}, {12, ""}, {13, "line one\nline two"}};
    std::map<int32_t, int32_t> numbers;
    {
        TBVXTableManager& O = Open(*Orders);
        for (const TNote& n : kInserted) {
            TRow row(O);
            row.Values.RowValue(1)->SetAsInteger(n.No);
            row.Values.RowValue(4)->SetAsInteger(1);
            if (n.Text) row.Values.RowValue(6)->SetAsString(n.Text);
            int32_t version = 0;
            O.InsertRowValues(row.Values, numbers[n.No], false, 0, version);
        }
        TRow big(O);
        big.Values.RowValue(1)->SetAsInteger(14);
        big.Values.RowValue(4)->SetAsInteger(1);
        big.Values.RowValue(6)->SetAsString(longText);
        int32_t version = 0;
        O.InsertRowValues(big.Values, numbers[14], false, 0, version);
        Close(O);
    }
    Reopen();
    {
        TBVXTableManager& O = Open(*Orders);
        for (const TNote& n : kInserted) {
            SCOPED_TRACE(n.No);
            EXPECT_EQ(NotesOf(O, numbers[n.No]), n.Text ? n.Text : "NULL");
        }
        EXPECT_EQ(NotesOf(O, numbers[14]), longText);
        // Updates: a longer and a shorter value, NULL, and a row whose notes
        // are not touched keeps them.
        Change(O, numbers[10],
               [&](TBVXRowValues& R) { R.RowValue(6)->SetAsString(longText + "!"); });
        Change(O, numbers[14], [&](TBVXRowValues& R) { R.RowValue(6)->SetAsString("tiny"); });
        Change(O, numbers[13], [&](TBVXRowValues& R) { R.RowValue(6)->SetNull(true); });
        Change(O, numbers[12], 4, 9);
        // The block of a deleted row, chain and all, goes to the next insert.
        Remove(O, numbers[11]);
        Remove(O, numbers[14]);
        TRow row(O);
        row.Values.RowValue(1)->SetAsInteger(15);
        row.Values.RowValue(4)->SetAsInteger(1);
        row.Values.RowValue(6)->SetAsString("reused");
        int32_t version = 0;
        O.InsertRowValues(row.Values, numbers[15], false, 0, version);
        EXPECT_EQ(numbers[15], numbers[14]);
        Close(O);
    }
    Reopen();
    TBVXTableManager& O = Open(*Orders);
    EXPECT_EQ(NotesOf(O, numbers[10]), longText + "!");
    EXPECT_EQ(NotesOf(O, numbers[12]), "");
    EXPECT_EQ(NotesOf(O, numbers[13]), "NULL");
    EXPECT_EQ(NotesOf(O, numbers[15]), "reused");
    Close(O);
}

// ---- a failed write leaves no trace ----

enum class TMode { Immediate, Exclusive, Transaction };

class FailedWrites : public RowWrites, public ::testing::WithParamInterface<TMode> {
  protected:
    // The customer Ann stored, then Orders opened as the mode wants it.
    TBVXTableManager& OpenOrdersAfterAnn() {
        TBVXTableManager& C = Open(*Customers);
        AddCustomer(C, 1, "Ann");
        Close(C);
        return Open(*Orders, GetParam() == TMode::Exclusive);
    }
    // The plain index's navigator of O replaced by one that fails on request
    // after it changed its index.
    template <class TNavigator>
    TNavigator& FailingByAmount(TBVXTableManager& O) {
        const int32_t position =
            O.Table->Indexes->IndexOf(O.Table->Indexes->FindByName("ByAmount", true));
        EXPECT_GE(position, 0);
        auto failing = std::make_unique<TNavigator>(O.IndexManager.get(), position);
        TNavigator& nav = *failing;
        O.IndexNavigators[static_cast<size_t>(position)] = std::move(failing);
        return nav;
    }
};

TEST_P(FailedWrites, LeaveNoTraceAndKeepTheRowsBefore) {
    const TMode mode = GetParam();
    TBVXTableManager& O = OpenOrdersAfterAnn();
    TBVXTableManager& C = Open(*Customers);
    TFailingIndexNavigator& nav = FailingByAmount<TFailingIndexNavigator>(O);
    if (mode == TMode::Transaction) O.StartTableTransaction();
    const int32_t kept = AddOrder(O, 10, 1, 5);
    AddOrder(O, 11, 1, 6);
    nav.Fail = true;
    // An insert, an update of the failing index's key and a delete fail
    // after changing blocks of the rows file and of the indexes.
    EXPECT_EQ(RaisedBy([&] { AddOrder(O, 12, 1, 7); }).Code, 601);
    EXPECT_EQ(RaisedBy([&] { Change(O, kept, 4, 50); }).Code, 601);
    EXPECT_EQ(RaisedBy([&] { Remove(O, kept); }).Code, 601);
    nav.Fail = false;
    EXPECT_EQ(Firsts(O), (std::vector<std::string>{"10", "11"}));
    ExpectIndexesAgree(O);
    // The writes after it go on where the rows before it ended.
    AddOrder(O, 13, 1, 8);
    Change(O, kept, 4, 9);
    if (mode == TMode::Transaction) O.CommitTableTransaction();
    Close(O);
    Close(C);
    Reopen();
    TBVXTableManager& again = Open(*Orders);
    EXPECT_EQ(Rows(again), (std::map<int32_t, std::vector<std::string>>{
                               {1, {"10", "1", "NULL", "9", "100", "new"}},
                               {2, {"11", "1", "NULL", "6", "105", "new"}},
                               {3, {"13", "1", "NULL", "8", "110", "new"}}}));
    ExpectIndexesAgree(again);
    Close(again);
}

// A failed insert puts back every header field of every file as the write
// found it, after rows before it in the same transaction changed them: the
// common fields, the rows file's counts, last row ID and version, identity
// values and write time, and each index's root, page and key counts.
TEST_P(FailedWrites, AFailedInsertPutsBackEveryHeaderField) {
    const TMode mode = GetParam();
    TBVXTableManager& O = OpenOrdersAfterAnn();
    TBVXTableManager& C = Open(*Customers);
    TFailingIndexNavigator& nav = FailingByAmount<TFailingIndexNavigator>(O);
    auto headers = [&] {
        std::vector<std::vector<int64_t>> fields;
        for (TBVXTableFileManager* file : O.GetFiles()) {
            if (!file || !file->IsOpen()) continue;
            std::vector<int64_t> f{file->StructureID,    file->CharacterSet, file->Encrypted,
                                   file->ChangeCounter,  file->FreeListHead, file->NextBlockNumber,
                                   file->WriteInProgress};
            if (auto* rows = dynamic_cast<TBVXRowsetManager*>(file)) {
                f.insert(f.end(), {rows->RowCount(), rows->LastRowID(), rows->LastRowVersion(),
                                   rows->ReservedByte, rows->LastWriteTimestamp});
                f.insert(f.end(), rows->LastIdentityValues.begin(), rows->LastIdentityValues.end());
            }
            if (auto* index = dynamic_cast<TBVXIndexManager*>(file))
                for (const TBVXIndexHeaderEntry& e : index->Entries)
                    f.insert(f.end(), {e.RootPage, e.InternalPageCount, e.InternalKeyCount,
                                       e.ExternalPageCount, e.ExternalKeyCount});
            fields.push_back(std::move(f));
        }
        return fields;
    };
    if (mode == TMode::Transaction) O.StartTableTransaction();
    for (int32_t i = 1; i <= 40; ++i) {
        AddOrder(O, i, 1, i % 7);
        const auto before = headers();
        nav.Fail = true;
        EXPECT_EQ(RaisedBy([&] { AddOrder(O, 100 + i, 1, 3); }).Code, 601);
        nav.Fail = false;
        EXPECT_EQ(headers(), before) << "after row " << i;
    }
    EXPECT_EQ(O.GetRowCount(), 40);
    ExpectIndexesAgree(O);
    if (mode == TMode::Transaction) O.CommitTableTransaction();
    Close(O);
    Close(C);
    Reopen();
    TBVXTableManager& again = Open(*Orders);
    EXPECT_EQ(again.GetRowCount(), 40);
    ExpectIndexesAgree(again);
    Close(again);
}

// The row writes of an UPDATE walk in a database transaction keep their
// index key changes for the walk's end and one undo image of the header
// fields for the walk's rows while only the change counter steps: a row
// write that fails (its CHECK) puts every header field back as it was before
// it, the counter too, and the rows before it keep their values and keys.
TEST_F(RowWrites, AFailedRowWriteOfAnUpdateWalkPutsTheHeaderFieldsBack) {
    TBVXTableManager& C = Open(*Customers);
    AddCustomer(C, 1, "Ann");
    Close(C);
    TBVXTableManager& O = Open(*Orders);
    std::vector<int32_t> numbers;
    for (int32_t i = 1; i <= 8; ++i) numbers.push_back(AddOrder(O, i, 1, i * 10));
    O.LockObject(LOCK_TRANSACTION);
    Orders->ObjectState |= BVX_STATE_IN_TRANSACTION;
    O.JoinTransaction(true);
    ASSERT_TRUE(O.DeferIndexKeyChanges());
    // Each file's header fields: change counter, next block, free list head.
    auto headers = [&] {
        std::vector<std::vector<int32_t>> fields;
        for (TBVXTableFileManager* file : O.GetFiles())
            if (file)
                fields.push_back({file->ChangeCounter, file->NextBlockNumber, file->FreeListHead});
        return fields;
    };
    for (int32_t i = 0; i < 8; ++i) {
        // Every other row fails after the rows before it stepped the counter.
        if (i % 2 == 1) {
            const auto before = headers();
            EXPECT_EQ(RaisedBy([&] { Change(O, numbers[static_cast<size_t>(i)], 4, -1); }).Code,
                      1004);
            EXPECT_EQ(headers(), before) << "row " << i + 1;
        }
        Change(O, numbers[static_cast<size_t>(i)], 4, 200 - i);
    }
    O.ApplyDeferredKeyChanges();
    ExpectIndexesAgree(O);
    ASSERT_TRUE(O.LockObject(LOCK_WRITE));
    O.CommitJoinedTransaction(true);
    O.UnlockObject(LOCK_WRITE);
    Orders->ObjectState &= ~BVX_STATE_IN_TRANSACTION;
    O.UnlockObject(LOCK_TRANSACTION);
    Close(O);
    Reopen();
    TBVXTableManager& again = Open(*Orders);
    std::vector<std::string> amounts;
    for (auto& [n, texts] : Rows(again)) amounts.push_back(texts[3]);
    EXPECT_EQ(amounts,
              (std::vector<std::string>{"200", "199", "198", "197", "196", "195", "194", "193"}));
    ExpectIndexesAgree(again);
    Close(again);
}

// Every row and every index in key order: row number -> values, and per
// index its entries as key text and row number.
struct TTableImage {
    std::map<int32_t, std::vector<std::string>> Rows;
    std::vector<std::vector<std::pair<std::string, int32_t>>> Indexes;
    bool operator==(const TTableImage&) const = default;
};

// Failed writes whose index changes split and free pages of small index
// pages: each leaves the rows and every index exactly as before it, in key
// order, and the table takes writes afterwards.
TEST_P(FailedWrites, SplitsAndMergesOfAFailedWriteAreTakenBackExactly) {
    const TMode mode = GetParam();
    Orders->IndexPageSize = 512;
    TBVXTableManager& O = OpenOrdersAfterAnn();
    TBVXTableManager& C = Open(*Customers);
    TCountingFailingNavigator& nav = FailingByAmount<TCountingFailingNavigator>(O);
    auto image = [&] {
        TTableImage taken;
        taken.Rows = Rows(O);
        const bool held = O.Table->HoldsLock(LOCK_READ);
        O.CheckForChanges(false);
        for (auto& navigator : O.IndexNavigators) {
            taken.Indexes.emplace_back();
            bool restart = false;
            if (!navigator->First(restart)) continue;
            while (!navigator->FEOF && !restart) {
                navigator->PositionKey->ReadValues();
                taken.Indexes.back().emplace_back(
                    TBVXIndexKey::KeyValuesText(*navigator->PositionKey), navigator->GetRowID());
                navigator->Next(restart);
            }
        }
        if (!held) O.UnlockObject(LOCK_READ);
        return taken;
    };
    // Each write fails first and leaves everything as it was; then it goes
    // in. The index pages fill and split, and thin out and merge, so that
    // some failed writes split or free pages before they fail.
    auto failThenWrite = [&](const std::function<void()>& Write) {
        const TTableImage was = image();
        nav.Watch();
        nav.Fail = true;
        EXPECT_EQ(RaisedBy(Write).Code, 601);
        nav.Fail = false;
        EXPECT_TRUE(image() == was);
        Write();
    };
    if (mode == TMode::Transaction) O.StartTableTransaction();
    // Appended to the primary key, anywhere in the plain index.
    std::vector<int32_t> numbers;
    for (int32_t i = 1; i <= 300; ++i)
        failThenWrite([&] { numbers.push_back(AddOrder(O, i, 1, (i * 37) % 101)); });
    for (size_t i = 0; i < numbers.size(); i += 7) {
        // Row i + 1 has the amount (i + 1) * 37 % 101: the new one differs.
        const int32_t amount = static_cast<int32_t>(((i + 1) * 37 % 101 + 50) % 101);
        failThenWrite([&] { Change(O, numbers[i], 4, amount); });
    }
    for (size_t i = 0; i + 10 < numbers.size(); ++i) failThenWrite([&] { Remove(O, numbers[i]); });
    nav.Fail = false;
    EXPECT_GT(nav.Splits, 0);
    EXPECT_GT(nav.Frees, 0);
    ExpectIndexesAgree(O);
    AddOrder(O, 2000, 1, 50);
    if (mode == TMode::Transaction) O.CommitTableTransaction();
    TTableImage after = image();
    Close(O);
    Close(C);
    Reopen();
    TBVXTableManager& again = Open(*Orders);
    EXPECT_EQ(Rows(again), after.Rows);
    EXPECT_EQ(after.Rows.size(), 11u);
    ExpectIndexesAgree(again);
    Close(again);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, FailedWrites,
                         ::testing::Values(TMode::Immediate, TMode::Exclusive, TMode::Transaction),
                         [](const ::testing::TestParamInfo<TMode>& Info) {
                             switch (Info.param) {
                                 case TMode::Immediate:
                                     return std::string("Immediate");
                                 case TMode::Exclusive:
                                     return std::string("HeldExclusively");
                                 case TMode::Transaction:
                                     return std::string("InATransaction");
                             }
                             return std::string();
                         });

// A query's result being generated keeps no images: a failed write drops the
// rows not written yet, and the files still agree and take further rows.
// Once the generation is over the table's writes keep their images again.
TEST_F(RowWrites, AResultsGenerationDropsItsUnwrittenRowsWithAFailedWrite) {
    {
        TBVXTableManager& C = Open(*Customers);
        AddCustomer(C, 1, "Ann");
        Close(C);
    }
    TBVXTableManager& O = Open(*Orders, true);
    TBVXTableManager& C = Open(*Customers);
    const int32_t position =
        O.Table->Indexes->IndexOf(O.Table->Indexes->FindByName("ByAmount", true));
    ASSERT_GE(position, 0);
    auto failing = std::make_unique<TFailingIndexNavigator>(O.IndexManager.get(), position);
    TFailingIndexNavigator& nav = *failing;
    O.IndexNavigators[static_cast<size_t>(position)] = std::move(failing);
    {
        TBVXPrivateResultWrites generation(&O);
        EXPECT_TRUE(TBVXPrivateResultWrites::Holds(O));
        EXPECT_FALSE(TBVXPrivateResultWrites::Holds(C));
        AddOrder(O, 10, 1, 5);
        AddOrder(O, 11, 1, 6);
        nav.Fail = true;
        EXPECT_EQ(RaisedBy([&] { AddOrder(O, 12, 1, 7); }).Code, 601);
        nav.Fail = false;
        EXPECT_EQ(Firsts(O), std::vector<std::string>{});
        ExpectIndexesAgree(O);
        AddOrder(O, 13, 1, 8);
    }
    EXPECT_FALSE(TBVXPrivateResultWrites::Holds(O));
    AddOrder(O, 14, 1, 9);
    nav.Fail = true;
    EXPECT_EQ(RaisedBy([&] { AddOrder(O, 15, 1, 7); }).Code, 601);
    nav.Fail = false;
    EXPECT_EQ(Firsts(O), (std::vector<std::string>{"13", "14"}));
    ExpectIndexesAgree(O);
    Close(O);
    Close(C);
}

// ---- emptying ----

TEST_F(RowWrites, EmptyingRefusesRowsThatAnotherTableRefersTo) {
    TBVXTableManager& C = Open(*Customers);
    TBVXTableManager& O = Open(*Orders);
    AddCustomer(C, 1, "Ann");
    AddCustomer(C, 2, "Bob");
    const int32_t order = AddOrder(O, 10, 2, 5);
    AddOrder(O, 11, 0, 5, 10);
    EXPECT_EQ(RaisedBy([&] { C.Empty(false); }),
              (TRaised{1004,
                       "The constraint FK_Customer for the table Orders has been violated (Foreign "
                       "keys exist which refer to the primary or unique key 2 in the table "
                       "Customers)"}));
    EXPECT_FALSE(Customers->HoldsLock(LOCK_READ));
    EXPECT_EQ(Firsts(C), (std::vector<std::string>{"1", "2"}));
    ASSERT_FALSE(Session().LogMessages.empty());
    EXPECT_EQ(Session().LogMessages.back(),
              "The empty could not complete due to an error with the row 2 (The constraint "
              "FK_Customer for the table Orders has been violated (Foreign keys exist which refer "
              "to the primary or unique key 2 in the table Customers))");
    // Rows of the table itself that refer to its rows go with them.
    EXPECT_TRUE(O.Empty(false));
    EXPECT_TRUE(Firsts(O).empty());
    (void)order;
    EXPECT_TRUE(C.Empty(false));
    EXPECT_TRUE(Firsts(C).empty());
    // Skipping the check empties at once.
    AddCustomer(C, 3, "Cy");
    AddOrder(O, 12, 3, 5);
    EXPECT_TRUE(C.Empty(true));
    Close(O);
    Close(C);
    Reopen();
    TBVXTableManager& again = Open(*Customers);
    EXPECT_TRUE(Firsts(again).empty());
    ExpectIndexesAgree(again);
    Close(again);
}

// ---- Information tables ----

TEST_F(RowWrites, InformationTablesAreFilledThroughTheirTableManagers) {
    TBVXSchema& information = *Shop->Catalog->InformationSchema;
    auto* tables = static_cast<TBVXBaseTable*>(information.BaseTables->FindByName("Tables", true));
    ASSERT_NE(tables, nullptr);
    TBVXTableManager& M = Open(*tables);
    Shop->RefreshInformationTable(M, false);
    // One row per table of the Default schema, read through the table.
    std::set<std::string> names;
    for (auto& [n, texts] : Rows(M))
        for (const std::string& text : texts)
            if (text == "Customers" || text == "Orders") names.insert(text);
    EXPECT_EQ(names, (std::set<std::string>{"Customers", "Orders"}));
    EXPECT_EQ(M.GetRowCount(), 2);
    EXPECT_TRUE(tables->RowsFilled);
    // Filled again: emptied first, still the same rows.
    tables->RowsFilled = false;
    Shop->RefreshInformationTable(M, false);
    EXPECT_EQ(M.GetRowCount(), 2);
    ExpectIndexesAgree(M);
    Close(M);
}

}  // namespace
}  // namespace tablewrites_test
}  // namespace dbengine::testing
