// The sessions of the database tests that work on real files: sessions of
// one engine over the database "Sales" in a temporary folder, each with its
// own configuration and its own objects of the tables "A", "B" and "C",
// rows written through the table managers, and checks run in a forked
// process.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_database_doubles.h"
#include "tests/support/dbengine_publish_table.h"
#include "tests/support/dbengine_rows_table.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {

// A base table whose locks give up after a few quick tries.
class TQuickTable : public TBVXBaseTable {
  public:
    using TBVXBaseTable::TBVXBaseTable;
    int32_t LockRetryCount(uint8_t) const override { return 3; }
    int32_t LockRetryWait(uint8_t) const override { return 1; }
};

// A database entry whose own locks give up after a few quick tries.
class TQuickDatabase : public TBVXDatabaseContainer {
  public:
    using TBVXDatabaseContainer::TBVXDatabaseContainer;
    int32_t LockRetryCount(uint8_t) const override { return 3; }
    int32_t LockRetryWait(uint8_t) const override { return 1; }
};

// One session of the engine with the database "Sales" at Path open
// (shared) and the tables "A", "B" and "C" (lock numbers 1, 2, 3; one
// INTEGER column "N") in its catalog. Every session makes its own
// configuration and table objects over the same files.
class TSalesSession {
  public:
    // The tables' files go through TableFiles, the engine's disk files when
    // nullptr.
    TSalesSession(TBVXEngineManager* Engine, TBVXFileManager* ConfigFiles, const std::string& Path,
                  TBVXFileManager* TableFiles = nullptr)
        : Owner(Engine, Config, ConfigFiles) {
        Owner.Session.Settings->SetConfigMemory(true);
        Owner.Open();
        Database.Name = "Sales";
        Database.Path = Path;
        Manager = std::make_unique<TPublishDatabaseManager>(
            &Database, false, &Owner.Session,
            TableFiles ? TableFiles : Engine->OSFileManager.get());
        // The first session makes the database as CREATE DATABASE makes it.
        Manager->CreateFiles();
        Manager->Open(LOCK_SHARED);
        int32_t LockNumber = 0;
        for (const char* Name : {"A", "B", "C"}) AddTable(Name, ++LockNumber);
    }
    ~TSalesSession() { Manager.reset(); }
    TSalesSession(const TSalesSession&) = delete;
    TSalesSession& operator=(const TSalesSession&) = delete;

    TTestLocalSession& Session() { return Owner.Session; }
    TBVXBaseTable& Table(const std::string& Name) {
        return *static_cast<TBVXBaseTable*>(
            Manager->Catalog->DefaultSchema->BaseTables->FindByName(Name, true));
    }
    TBVXTableManager& Open(const std::string& Name) {
        return static_cast<TBVXTableManager&>(
            *Manager->TableManagers->OpenManager(Table(Name), LOCK_SHARED));
    }
    // Appends one row per value to the table, through its manager.
    void Insert(const std::string& Name, const std::vector<int32_t>& Values) {
        TBVXTableManager& M = Open(Name);
        std::unique_ptr<TBVXRowsetRow> Image = M.CreateRow();
        TBVXRowsetRowValues Row(M.RowsetManager.get(), Table(Name).Columns.get());
        Row.SetRow(Image.get());
        for (int32_t Value : Values) {
            Row.SetAllNull();
            Row.RowValue(1)->SetAsInteger(Value);
            int32_t Number = 0, Version = 0;
            M.InsertRow(Row, Number, false, 0, Version);
        }
        M.Close(false, true);
    }
    int32_t RowCount(const std::string& Name) {
        TBVXTableManager& M = Open(Name);
        const int32_t Count = M.GetRowCount();
        M.Close(false, true);
        return Count;
    }
    std::vector<std::string> TransactionTables() {
        std::vector<std::string> Names;
        TBVXReferencedTables& List = *Manager->Catalog->DefaultSchema->TransactionTables;
        for (int32_t i = 0; i < List.Count; ++i)
            Names.push_back(List.Items[static_cast<size_t>(i)]->Name);
        return Names;
    }
    bool InTransaction() const { return (Database.ObjectState & BVX_STATE_IN_TRANSACTION) != 0; }

    TDatabaseTestConfig Config;
    TQuickDatabase Database{&Config};
    TDatabaseSession Owner;
    std::unique_ptr<TPublishDatabaseManager> Manager;

  private:
    void AddTable(const std::string& Name, int32_t LockNumber) {
        auto Made =
            std::make_unique<TQuickTable>(Manager->Catalog->Root, Manager->Catalog.get(), nullptr);
        Made->Name = Name;
        Made->StoredName = Name;
        Made->StructureID = 70 + static_cast<uint32_t>(LockNumber);
        Made->SetLockNumber(LockNumber);
        Made->AddRowIDColumn();
        Made->Columns->GetItem(0)->ID = 1;
        AddTableColumn(*Made, {"N", DATATYPE_INTEGER});
        LayOutTable(*Made);
        Manager->Catalog->DefaultSchema->BaseTables->Add(Made.get());
        Made->GrantDefaultPrivileges();
        MakeTableFiles(*Manager->TableManagers, *Made.release());
    }
};

// The bytes of every file in Folder, by name.
inline std::map<std::string, std::string> FolderBytes(const std::string& Folder) {
    std::map<std::string, std::string> Files;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
        std::ifstream In(Entry.path(), std::ios::binary);
        Files[Entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    return Files;
}

// Runs Check in a forked process with its own engine and session over the
// database at Path; answers what Check answered (-1 when it raised or the
// child did not end normally).
inline int32_t InChild(const std::string& Path,
                       const std::function<int32_t(TSalesSession&)>& Check) {
    const pid_t Pid = fork();
    if (Pid == 0) {
        int Code = 255;
        try {
            std::unique_ptr<TBVXEngineManager> Engine(TBVXEngineManager::ClassType().Create());
            TBVXMemoryFileManager Files(nullptr);
            TSalesSession Other(Engine.get(), &Files, Path);
            Code = Check(Other);
        } catch (...) {
            Code = 255;
        }
        _exit(Code);
    }
    int Status = 0;
    if (Pid < 0 || waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status)) return -1;
    const int Code = WEXITSTATUS(Status);
    return Code == 255 ? -1 : Code;
}

// A fresh temporary folder with the database's folder "Sales" (not made
// yet) in it, and the engine the sessions share.
class TSalesFolderTest : public ::testing::Test {
  protected:
    std::unique_ptr<TSalesSession> NewSession(TBVXFileManager* TableFiles = nullptr) {
        return std::make_unique<TSalesSession>(Engine.get(), &ConfigFiles, Path, TableFiles);
    }

    TNamedTempFolder Folder{"bvxsales"};
    std::string Path = Folder.Path + "Sales";
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager ConfigFiles{nullptr};
};

}  // namespace dbengine::testing
