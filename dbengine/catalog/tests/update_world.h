// Two copies of one small database in one configuration folder, "Source"
// and "Copy", with the same tables and starting rows, and a local store
// "Transfer" for update files: the world of the publishing and update-file
// tests. Database and store folders are relative, so a copy of the whole
// configuration folder is a world of its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/foundation/enginemanager.h"
#include "tests/support/dbengine_sql_session.h"

namespace dbengine::testing {

// The tables both copies start with: parts with their stock, orders that
// refer to a part.
inline const char* const kUpdateWorldTables[] = {
    "CREATE TABLE Parts (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Stock INTEGER)",
    "CREATE TABLE Orders (ID INTEGER PRIMARY KEY, Part INTEGER, Amount INTEGER, "
    "CONSTRAINT OfPart FOREIGN KEY (Part) REFERENCES Parts (ID))",
};

class TUpdateWorld {
  public:
    // A session on the configuration in Folder (which ends with '/').
    explicit TUpdateWorld(const std::string& AFolder)
        : Folder(AFolder), S(std::make_unique<TSqlSession>(AFolder)) {}
    // The same over an engine of the caller's (its files, say).
    TUpdateWorld(const std::string& AFolder, std::unique_ptr<TBVXEngineManager> Engine)
        : Folder(AFolder), S(std::make_unique<TSqlSession>(AFolder, std::move(Engine))) {}

    // The two databases with their tables and rows, and the store.
    void Build() {
        for (const char* Name : {"Source", "Copy"}) {
            S->CreateDatabase(Name, Name);
            Use(Name);
            for (const char* Text : kUpdateWorldTables) S->Run(Text);
            for (int32_t Id = 1; Id <= 5; ++Id)
                S->Run("INSERT INTO Parts VALUES (?, 'part', ?)", {Id, Id * 10});
            for (int32_t Id = 1; Id <= 3; ++Id)
                S->Run("INSERT INTO Orders VALUES (?, ?, ?)", {Id, Id, Id * 100});
        }
        // The store as CREATE STORE leaves it, written to the configuration.
        TBVXLocalSessionManager& Session = *S->Session;
        Session.ConfigManager->BeginUpdate();
        try {
            std::unique_ptr<TBVXPrivilegedConfigObject> Made =
                Session.Config->Stores->NewItemFor(Session.CurrentUser);
            auto* Store = static_cast<TBVXStore*>(Made.get());
            Store->SetName("Transfer");
            Store->SetStoreType(BVX_STORE_LOCAL);
            Store->SetPath("Store");
            Store->SetLockIndex(Session.Config->NextStoreLockIndex());
            Store->GrantDefaultPrivileges();
            Session.Config->Stores->Add(Store);
            Made.release();
        } catch (...) {
            Session.ConfigManager->CancelUpdate();
            throw;
        }
        Session.ConfigManager->EndUpdate();
    }

    // Makes Name the session's open database; the one open stays open when
    // it is Name already.
    void Use(const std::string& Name) {
        if (S->Database && Name == Current) return;
        S->Use(Name);
        Current = Name;
    }

    // The manager of the database Name, open in the session.
    TBVXLocalDatabaseManager& On(const std::string& Name) {
        Use(Name);
        auto* Manager = dynamic_cast<TBVXLocalDatabaseManager*>(S->Database);
        if (!Manager) throw std::logic_error("not a local database");
        return *Manager;
    }
    // Runs Text on the database Name.
    void Run(const std::string& Name, const std::string& Text,
             const std::vector<int32_t>& Params = {}) {
        Use(Name);
        S->Run(Text, Params);
    }
    // The rows of the query Text on the database Name.
    TSqlRows Query(const std::string& Name, const std::string& Text) {
        Use(Name);
        return S->Query(Text);
    }
    // Every row of the database Name's tables, in key order, each row
    // prefixed by its table.
    TSqlRows Contents(const std::string& Name) {
        Use(Name);
        TSqlRows All;
        for (const char* Table : {"Parts", "Orders"}) {
            for (std::vector<std::string>& Row :
                 S->Query(std::string("SELECT * FROM ") + Table + " ORDER BY ID")) {
                Row.insert(Row.begin(), Table);
                All.push_back(std::move(Row));
            }
        }
        return All;
    }

    // The update file UpdateName of the store on disk.
    std::string UpdatePath(const std::string& UpdateName) const {
        return Folder + "Store/" + UpdateName + ".BVXUpd";
    }
    std::string ReadUpdate(const std::string& UpdateName) const {
        std::ifstream In(UpdatePath(UpdateName), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    void WriteUpdate(const std::string& UpdateName, const std::string& Bytes) const {
        std::filesystem::create_directories(Folder + "Store");
        std::ofstream Out(UpdatePath(UpdateName), std::ios::binary | std::ios::trunc);
        Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    }
    bool HasUpdate(const std::string& UpdateName) const {
        return std::filesystem::exists(UpdatePath(UpdateName));
    }

    std::string Folder;
    std::unique_ptr<TSqlSession> S;
    std::string Current;  // the database S has open
};

}  // namespace dbengine::testing
