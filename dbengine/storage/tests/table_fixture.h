// The world of the table manager tests: sessions of one engine, each with
// its own configuration and a local database manager over the database
// "Sales" in a temporary folder, whose table "Orders" (__RowID, Amount,
// Notes) is managed by a table manager on the operating system's files; rows
// are written through the rows file as the row writes do.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_database_doubles.h"
#include "tests/support/dbengine_row_doubles.h"
#include "tests/support/dbengine_rows_table.h"

namespace dbengine::testing {

// A base table whose object locks give up after a few quick tries; OnLock
// runs (once) just before the first attempt at a lock of kind LockHookKind.
class TQuickBaseTable : public TBVXBaseTable {
  public:
    using TBVXBaseTable::TBVXBaseTable;
    int32_t LockRetryCount(uint8_t Kind) const override {
        if (OnLock && Kind == LockHookKind) {
            std::function<void()> Hook = std::move(OnLock);
            OnLock = nullptr;
            Hook();
        }
        return 3;
    }
    int32_t LockRetryWait(uint8_t) const override { return 1; }

    mutable std::function<void()> OnLock;
    uint8_t LockHookKind = LOCK_TRANSACTION;
};

// The table manager of the tests: its row writes are the table manager's
// own; the index upkeep and published updates of later stages raise.
class TDiskTableManager : public TStorageSlotsTableManager {
  public:
    using TStorageSlotsTableManager::TStorageSlotsTableManager;
};

// A local database manager whose table managers are TDiskTableManager.
class TTableDatabaseManager : public TTestDatabaseManager {
  public:
    using TTestDatabaseManager::TTestDatabaseManager;
    std::unique_ptr<TBVXSchemaObjectManager> CreateTableManager(
        TBVXPrivilegedSchemaObject& Object) override {
        return std::make_unique<TDiskTableManager>(this, static_cast<TBVXBaseTable*>(&Object),
                                                   FileManager);
    }
};

// One session with the database "Sales" at Path open (shared) and its own
// table object "Orders" in the database's catalog.
class TTableSession {
  public:
    // The database's files go through Files (the engine's operating-system
    // files when nullptr).
    TTableSession(TBVXEngineManager* Engine, TBVXFileManager* ConfigFiles, const std::string& Path,
                  TBVXFileManager* Files = nullptr)
        : Owner(Engine, Config, ConfigFiles) {
        Owner.Session.Settings->SetConfigMemory(true);
        Owner.Open();
        Session().RecordLockRetryCount = 2;
        Session().RecordLockWaitTime = 1;
        Database.Name = "Sales";
        Database.Path = Path;
        Manager = std::make_unique<TTableDatabaseManager>(
            &Database, false, &Owner.Session, Files ? Files : Engine->OSFileManager.get());
        // The first session makes the database as CREATE DATABASE makes it.
        Manager->CreateFiles();
        Manager->Open(LOCK_SHARED);
        auto Table = std::make_unique<TQuickBaseTable>(Manager->Catalog->Root,
                                                       Manager->Catalog.get(), nullptr);
        Table->Name = "Orders";
        Table->StoredName = "Orders";
        Table->StructureID = 77;
        Table->SetLockNumber(1);
        Table->AddRowIDColumn();
        Table->Columns->GetItem(0)->ID = 1;
        AddTableColumn(*Table, {"Amount", DATATYPE_INTEGER});
        AddTableColumn(*Table, {"Notes", DATATYPE_LOB, 0, SUBTYPE_CLOB});
        LayOutTable(*Table);
        Manager->Catalog->DefaultSchema->BaseTables->Add(Table.get());
        Orders = Table.release();
    }
    ~TTableSession() { Manager.reset(); }
    TTableSession(const TTableSession&) = delete;
    TTableSession& operator=(const TTableSession&) = delete;

    TTestLocalSession& Session() { return Owner.Session; }

    // Opens the manager of Orders with the shared (or exclusive) lock.
    // At the first open a table without files gets them, as CREATE TABLE
    // makes them (the tests change its definition before).
    TDiskTableManager& Open(bool Exclusive = false) {
        if (!FilesMade) MakeTableFiles(*Manager->TableManagers, *Orders);
        FilesMade = true;
        return static_cast<TDiskTableManager&>(*Manager->TableManagers->OpenManager(
            *Orders, Exclusive ? LOCK_EXCLUSIVE : LOCK_SHARED));
    }
    TDiskTableManager& Table() {
        return static_cast<TDiskTableManager&>(*Manager->TableManagers->GetManager(*Orders));
    }

    TDatabaseTestConfig Config;
    TBVXDatabaseContainer Database{&Config};
    TDatabaseSession Owner;
    std::unique_ptr<TTableDatabaseManager> Manager;
    TQuickBaseTable* Orders = nullptr;
    bool FilesMade = false;
};

// A row write as the row writes make it: kind 5, the files' change check,
// Change on the rows file, then kind 4 and the table's header write.
inline void WriteRows(TBVXTableManager& M, const std::function<void()>& Change,
                      bool FlushToDisk = false) {
    // Kind 5 nests inside a transaction: it is always given back.
    M.LockObject(LOCK_TRANSACTION);
    try {
        M.BeginFileAccess();
        Change();
        const bool Writing = M.LockObject(LOCK_WRITE);
        try {
            M.WriteHeaders(FlushToDisk);
        } catch (...) {
            if (Writing) M.UnlockObject(LOCK_WRITE);
            throw;
        }
        if (Writing) M.UnlockObject(LOCK_WRITE);
    } catch (...) {
        M.UnlockObject(LOCK_TRANSACTION);
        throw;
    }
    M.UnlockObject(LOCK_TRANSACTION);
}

// Inserts a row with Amount through the rows file; answers its number.
inline int32_t InsertOrder(TBVXTableManager& M, int32_t Amount) {
    int32_t Number = 0;
    WriteRows(M, [&] {
        TTestRowValues Row(M.Table->Columns.get());
        TBVXMemoryStream Image;
        Image.SetSize(M.Table->RowSize);
        Row.SetRowStream(&Image);
        Row.SetAllNull();
        Row.RowValue(0)->SetAsInteger(M.RowsetManager->NextRowID());
        Row.RowValue(1)->SetAsInteger(Amount);
        int32_t Counter = 0;
        M.RowsetNavigator->InsertRow(M.RowsetManager->NextRowVersion(), Row, Counter, Number);
    });
    return Number;
}

// The session's change check, its read lock given back.
inline void ReadOrdersStep(TBVXTableManager& M) {
    const bool Held = M.Table->HoldsLock(LOCK_READ);
    M.CheckForChanges(false);
    if (!Held) M.UnlockObject(LOCK_READ);
}

// Changes the Amount of row Number through the rows file (SetAmount inside
// a row write of the caller's).
inline void SetAmount(TBVXTableManager& M, int32_t Number, int32_t Amount) {
    TBVXRowsetRow* Stored = M.GetRow(Number, false);
    TTestRowValues Row(M.Table->Columns.get());
    TBVXMemoryStream Image;
    Image.SetSize(M.Table->RowSize);
    Row.SetRowStream(&Image);
    TBVXRowsetRowValues Old(M.RowsetManager.get(), M.Table->Columns.get());
    Old.SetRow(Stored);
    Row.Assign(Old);
    M.ReleaseRow(Stored);
    Row.RowValue(1)->SetAsInteger(Amount);
    int32_t Counter = 0;
    M.RowsetNavigator->UpdateRow(Row, Number, Counter);
    // A changed row takes a new version, as the row writes give it.
    TBVXRowsetRow* Written = M.GetRow(Number, true);
    Written->SetRowVersion(M.RowsetManager->NextRowVersion());
    M.ReleaseRow(Written);
}
inline void UpdateOrder(TBVXTableManager& M, int32_t Number, int32_t Amount) {
    WriteRows(M, [&] { SetAmount(M, Number, Amount); });
}

// The row ID and version of the stored row Number, as a cursor caches them.
struct TCachedRow {
    int32_t RowID = 0;
    int32_t RowVersion = 0;
};
inline TCachedRow CacheRow(TBVXTableManager& M, int32_t Number) {
    ReadOrdersStep(M);
    TBVXRowsetRow* Stored = M.GetRow(Number, false);
    TCachedRow Cached{Stored->GetRowID(), Stored->RowVersion()};
    M.ReleaseRow(Stored);
    return Cached;
}

inline void DeleteOrder(TBVXTableManager& M, int32_t Number) {
    WriteRows(M, [&] {
        int32_t Counter = 0;
        M.RowsetNavigator->DeleteRow(Number, Counter);
    });
}

// Row number -> Amount of every row in use, as the session sees the table
// after its change check (the read lock given back).
inline std::map<int32_t, int32_t> ReadOrders(TBVXTableManager& M) {
    const bool Held = M.Table->HoldsLock(LOCK_READ);
    M.CheckForChanges(false);
    std::map<int32_t, int32_t> Rows;
    for (int32_t N = 1; N <= M.GetRowBlockCount(); ++N) {
        TBVXRowsetRow* Stored = M.GetRow(N, false);
        if (!Stored) continue;
        if (Stored->Status() == BVX_ROW_STATUS_USED) {
            TBVXRowsetRowValues Values(M.RowsetManager.get(), M.Table->Columns.get());
            Values.SetRow(Stored);
            Rows[N] = Values.RowValue(1)->GetAsInteger();
        }
        M.ReleaseRow(Stored);
    }
    if (!Held) M.UnlockObject(LOCK_READ);
    return Rows;
}

// The bytes of a file on disk.
inline std::vector<uint8_t> FileBytes(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

// Runs Work in a forked child process and answers its exit code (Work's
// answer; 99 when it raised, -1 when the child did not end normally).
inline int RunInChild(const std::function<int()>& Work) {
    const pid_t Child = fork();
    if (Child < 0) return -1;
    if (Child == 0) {
        int Code = 99;
        try {
            Code = Work();
        } catch (...) {
        }
        _exit(Code);
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// Another process's session on the database at Path: a fresh engine, its
// own configuration files and session.
class TOtherProcess {
  public:
    explicit TOtherProcess(const std::string& Path, TBVXFileManager* Files = nullptr)
        : Session(std::make_unique<TTableSession>(Engine.get(), &ConfigFiles, Path, Files)) {}
    ~TOtherProcess() { Session.reset(); }

    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager ConfigFiles{nullptr};
    std::unique_ptr<TTableSession> Session;
};

// Another process inserts a row of Amount 2 and sets row 1's Amount to 7,
// each write committed; answers its exit code (0 when both were made).
inline int InsertAndUpdateInOtherProcess(const std::string& Path) {
    return RunInChild([Path] {
        TOtherProcess Process(Path);
        TDiskTableManager& O = Process.Session->Open();
        InsertOrder(O, 2);
        UpdateOrder(O, 1, 7);
        O.Close(false, true);
        return 0;
    });
}

// Two sessions of one engine on the database in a fresh temporary folder.
class TableManagerTest : public ::testing::Test {
  protected:
    TableManagerTest() : Folder("bvxtable") {
        Mine = std::make_unique<TTableSession>(Engine.get(), &ConfigFiles, Folder.Path);
        Other = std::make_unique<TTableSession>(Engine.get(), &ConfigFiles, Folder.Path);
    }
    ~TableManagerTest() override {
        Other.reset();
        Mine.reset();
    }

    // The names of the table's files on disk, rows, index and BLOB.
    std::vector<std::string> FileNames() const {
        return {Folder.Path + "Orders.BVXTbl", Folder.Path + "Orders.BVXIdx",
                Folder.Path + "Orders.BVXBlb"};
    }
    std::vector<std::vector<uint8_t>> AllBytes() const {
        std::vector<std::vector<uint8_t>> Bytes;
        for (const std::string& Name : FileNames()) Bytes.push_back(FileBytes(Name));
        return Bytes;
    }

    TNamedTempFolder Folder;
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager ConfigFiles{nullptr};
    std::unique_ptr<TTableSession> Mine;
    std::unique_ptr<TTableSession> Other;
};

}  // namespace dbengine::testing
