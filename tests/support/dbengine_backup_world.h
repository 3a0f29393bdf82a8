// A database on disk for the backup and restore tests, the crash test, the
// fuzz target and the benchmark: an engine and a local session of their own
// on a configuration folder, logged in as the administrator, SQL through the
// database manager; the database "Sales" with a keyed and indexed table, a
// table of long texts kept as BLOBs and a published table with its log, a
// second empty database "Copy" and a local store "Backups".
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/values.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_query_world.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {

inline std::string FileBytes(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& Name, const std::string& Bytes) {
    std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
    Out << Bytes;
}

// Every file of a folder with its bytes.
inline std::map<std::string, std::string> FolderImage(const std::string& Folder) {
    std::map<std::string, std::string> Files;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        if (Entry.is_regular_file())
            Files[Entry.path().filename().string()] = FileBytes(Entry.path().string());
    return Files;
}

// The table files of a database folder with their bytes (no catalog, lock or
// old-copy files), each header's change counter left out: moving a table's
// files aside and back tells other sessions through it that they changed.
inline std::map<std::string, std::string> TableFilesOf(const std::string& Folder) {
    constexpr size_t kChangeCounter = 41;
    constexpr size_t kLastWrite = 67;
    std::map<std::string, std::string> Files;
    for (auto& [Name, Bytes] : FolderImage(Folder)) {
        if (Name.find(".Old") != std::string::npos) continue;
        for (const char* Extension : {".BVXTbl", ".BVXIdx", ".BVXBlb", ".BVXPbl"})
            if (Name.size() > 7 && Name.compare(Name.size() - 7, 7, Extension) == 0) {
                Files[Name] = Bytes;
                if (Bytes.size() >= kChangeCounter + 4)
                    Files[Name].replace(kChangeCounter, 4, std::string(4, '\0'));
                // So does the rows file's time of its last write.
                if (std::string(Extension) == ".BVXTbl" && Bytes.size() >= kLastWrite + 8)
                    Files[Name].replace(kLastWrite, 8, std::string(8, '\0'));
            }
    }
    return Files;
}

// A text long enough to take several BLOB blocks.
inline std::string LongText(int32_t Seed) {
    std::string Text;
    for (int32_t i = 0; i < 400; ++i) Text += "w" + std::to_string((Seed * 31 + i) % 997) + " ";
    return Text;
}

class TBackupWorld {
  public:
    explicit TBackupWorld(int32_t OrderCount = 300)
        : Root("bvxbackup"),
          SalesFolder(Root.Path + "sales/"),
          CopyFolder(Root.Path + "copy/"),
          StoreFolder(Root.Path + "store/") {
        std::filesystem::create_directories(SalesFolder);
        std::filesystem::create_directories(CopyFolder);
        std::filesystem::create_directories(StoreFolder);
        S = std::make_unique<TSqlSession>(Root.Path);
        S->Session->SetProgressTimeInterval(0);
        S->CreateDatabase("Sales", SalesFolder);
        S->CreateDatabase("Copy", CopyFolder);
        S->AddStore("Backups", StoreFolder);
        S->Use("Sales");
        S->Run(
            "CREATE TABLE Orders (ID INTEGER PRIMARY KEY, Customer VARCHAR(20), Amount INTEGER)");
        S->Run("CREATE INDEX ByCustomer ON Orders (Customer)");
        S->Run("CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Body CLOB)");
        S->Run("CREATE TABLE Ledger (ID INTEGER PRIMARY KEY, Entry VARCHAR(30))");
        for (int32_t i = 1; i <= OrderCount; ++i)
            S->Run("INSERT INTO Orders VALUES (?, 'c" + std::to_string(i % 7) + "', ?)",
                   {i, i * 3});
        for (int32_t i = 1; i <= 12; ++i)
            S->Run("INSERT INTO Notes VALUES (?, '" + LongText(i) + "')", {i});
        Publish("Ledger");
        for (int32_t i = 1; i <= 20; ++i)
            S->Run("INSERT INTO Ledger VALUES (?, 'entry " + std::to_string(i) + "')", {i});
        S->Run("UPDATE Ledger SET Entry = 'changed' WHERE ID < 5");
    }

    TBVXLocalDatabaseManager& Sales() { return Manager("Sales"); }
    // The session's manager of a database, opened or not.
    TBVXLocalDatabaseManager& Manager(const std::string& Name) {
        auto* Entry = static_cast<TBVXDatabaseContainer*>(
            S->Session->Config->Databases->FindByName(Name, true));
        return *S->Session->GetDatabaseManager(*Entry);
    }
    // RESTORE DATABASE into Database: it needs the database exclusively, so
    // the database the statements run on is closed for it and opened again.
    bool Restore(const std::string& Database, const std::string& Backup,
                 const std::vector<std::string>& Tables = {}, bool Catalog = false,
                 bool CatalogOnly = false, bool ResetPublished = false) {
        const std::string Current =
            S->Database ? static_cast<TBVXLocalDatabaseManager*>(S->Database)->Database->Name : "";
        S->Release();
        bool Completed = false;
        try {
            Completed = Manager(Database).RestoreDatabase(Backup, "Backups", Tables, Catalog,
                                                          CatalogOnly, ResetPublished);
        } catch (...) {
            if (!Current.empty()) S->Use(Current);
            throw;
        }
        if (!Current.empty()) S->Use(Current);
        return Completed;
    }

    // The rows of every table of the database the statements run on, in key
    // order, and what the index on Customer finds.
    std::map<std::string, TSqlRows> Rows() {
        std::map<std::string, TSqlRows> All;
        for (const char* Table : {"Orders", "Notes", "Ledger"})
            All[Table] = S->Query(std::string("SELECT * FROM ") + Table + " ORDER BY ID");
        All["ByCustomer"] = S->Query("SELECT ID FROM Orders WHERE Customer = 'c3' ORDER BY ID");
        return All;
    }

    std::string BackupFile(const std::string& Name) { return StoreFolder + Name + ".BVXBkp"; }

    // The table becomes published and stays so in the catalog.
    void Publish(const std::string& Name) {
        TBVXLocalDatabaseManager& D = Sales();
        auto* Table = static_cast<TBVXBaseTable*>(
            D.Catalog->FindBaseTable(D.Catalog->DefaultSchema, Name, false, true, nullptr));
        D.TableManagers->CloseIdleManagers();
        D.CatalogManager->BeginUpdate();
        auto& M = static_cast<TBVXTableManager&>(*D.TableManagers->GetManager(*Table));
        M.PublishTable(0);
        Table->Changed(true);
        D.CatalogManager->EndUpdate();
    }

    TNamedTempFolder Root;
    std::string SalesFolder;
    std::string CopyFolder;
    std::string StoreFolder;
    std::unique_ptr<TSqlSession> S;
};

}  // namespace dbengine::testing
