// The world of the data-definition tests: the query world's database
// "Sales" on disk with a table of customers, helpers that read the catalog
// back from its file, list and snapshot the table files in the database
// folder, make a catalog write fail, and switch to a user who is no
// administrator.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {

class TDefinitionWorld {
  public:
    TDefinitionWorld() {
        // The database grants what a configuration's database entry grants.
        World.DatabaseManager().Database->GrantDefaultPrivileges();
        World.AddTable("Customers", {"ID INTEGER NOT NULL", "Name VARCHAR(20)"}, {"ID"});
        World.Insert("Customers", {{1, "Ann"}, {2, "Bob"}, {3, "Cid"}});
        SaveCatalog();
    }

    // Writes the catalog as memory holds it: what the query world adds
    // directly is then in the file, as if made by earlier statements.
    void SaveCatalog() {
        TBVXCatalogManager& Files = *Database().CatalogManager;
        Files.BeginUpdate();
        World.Catalog().Changed(true);
        Files.EndUpdate();
    }

    TWorldDatabaseManager& Database() { return World.DatabaseManager(); }

    // ALTER TABLE Name as its handler runs it: Change fills the working copy
    // (and its restructure flags).
    void AlterTable(const std::string& Name,
                    const std::function<void(TBVXBaseTable& Copy)>& Change) {
        TBVXBaseTable* Table = Database().BeginAlterTable(Name);
        TBVXBaseTable* Copy = nullptr;
        try {
            Copy = Database().CreateWorkingCopy(Table);
            Change(*Copy);
        } catch (...) {
            Database().CancelAlterTable(Table, Copy);
            throw;
        }
        Database().EndAlterTable(Table, Copy);
    }

    // CREATE TABLE Name (Code INTEGER, Label VARCHAR(10)) as its handler runs
    // it: the hidden row ID with its primary key, then the two columns.
    TBVXBaseTable& CreateCodeLabelTable(const std::string& Name) {
        TBVXBaseTable* Table = Database().BeginCreateTable(Name);
        try {
            Table->AddRowIDColumn();
            AddTableColumn(*Table, {"Code", DATATYPE_INTEGER});
            AddTableColumn(*Table, {"Label", DATATYPE_CHAR, 10, SUBTYPE_VARIABLE});
            Table->AddRowIDPrimaryKey(false);
            LayOutTable(*Table);
        } catch (...) {
            Database().CancelCreateTable(Table);
            throw;
        }
        Database().EndCreateTable(Table);
        return *Table;
    }
    TBVXSchema& Schema() { return *World.Catalog().DefaultSchema; }
    TBVXBaseTable* FindTable(const std::string& Name) {
        return static_cast<TBVXBaseTable*>(Schema().BaseTables->FindByName(Name, false));
    }

    // Reads the catalog back from its file, as a failed update does: the
    // objects in memory become what the file holds.
    void ReadCatalogBack() {
        TBVXCatalogManager& Files = *Database().CatalogManager;
        Files.BeginUpdate();
        World.Catalog().Changed(true);
        Files.CancelUpdate();
    }

    // The next catalog write fails (once).
    void FailNextCatalogWrite() {
        TBVXCatalogManager& Files = *Database().CatalogManager;
        auto Saved = Files.OnBeforeSave;
        Files.OnBeforeSave = [&Files, Saved](TBVXLockableConfigObject*) {
            Files.OnBeforeSave = Saved;
            throw std::runtime_error("the disk is full");
        };
    }

    // The files of the database folder whose names start with Prefix
    // (case-sensitive), each with its size and a hash of its bytes.
    std::map<std::string, std::string> FilesOf(const std::string& Prefix) {
        std::map<std::string, std::string> Found;
        for (const auto& Entry :
             std::filesystem::directory_iterator(Database().GetDatabasePath())) {
            const std::string Name = Entry.path().filename().string();
            if (Name.rfind(Prefix, 0) != 0) continue;
            std::ifstream In(Entry.path(), std::ios::binary);
            const std::string Bytes(std::istreambuf_iterator<char>(In), {});
            Found[Name] = std::to_string(Bytes.size()) + ":" +
                          std::to_string(std::hash<std::string>{}(Bytes));
        }
        return Found;
    }
    // The bytes of the database folder's file Name.
    std::string BytesOf(const std::string& Name) {
        std::ifstream In(Database().GetDatabasePath() + "/" + Name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }

    // Runs the statement Text as an application does, freeing it also when
    // it fails (else its table stays open and locked).
    void Execute(const std::string& Text) {
        TBVXLocalStatementManager& Statement = World.Prepare(Text);
        try {
            World.ExecuteStatement(Statement);
        } catch (...) {
            World.Free(Statement);
            throw;
        }
        World.Free(Statement);
    }
    std::vector<std::string> NamesOf(const std::string& Prefix) {
        std::vector<std::string> Names;
        for (const auto& [Name, Bytes] : FilesOf(Prefix)) Names.push_back(Name);
        return Names;
    }

    // A user "Clerk" (no administrator, no grants beyond Public's) becomes
    // the current user.
    TBVXUser& BecomeClerk() {
        TBVXConfig& Config = *World.Session().Config;
        auto* Clerk = static_cast<TBVXUser*>(Config.Users->FindByName("Clerk", false));
        if (!Clerk) {
            std::unique_ptr<TBVXConfigObject> Made = Config.Users->NewItem();
            Made->Name = "Clerk";
            Clerk = static_cast<TBVXUser*>(Made.get());
            Config.Users->Add(Made.release());
        }
        World.Session().CurrentUser = Clerk;
        return *Clerk;
    }
    void BecomeAdministrator() {
        World.Session().CurrentUser = World.Session().Config->AdministratorUser;
    }

    // The code of the engine error Work raises; 0 when it raises none.
    template <class TWork>
    static int32_t ErrorCodeOf(TWork Work, std::string* Message = nullptr) {
        try {
            Work();
        } catch (const EBVXException& Error) {
            if (Message) *Message = Error.ErrorMsg;
            return Error.ErrorCode;
        }
        return 0;
    }

    TQueryWorld World;
};

}  // namespace dbengine::testing
