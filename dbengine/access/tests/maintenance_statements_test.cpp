// The maintenance statements end to end: BACKUP, RESTORE, PUBLISH, SAVE
// UPDATES, LOAD UPDATES and UNPUBLISH run as SQL through a real local session,
// its statement handlers, the session's operations and the database
// manager's, on databases and a store in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/stores.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace maintenance_statements_test {
namespace {

class MaintenanceStatements : public ::testing::Test {
  protected:
    void SetUp() override {
        Sql = std::make_unique<TSqlSession>(Folder.Path);
        Sql->Session->OnStatusMessage = [this](const std::string& Text) {
            Messages.push_back(Text);
        };
        Sql->CreateDatabase("Shop", Folder.Path + "Shop");
        Sql->CreateDatabase("Copy", Folder.Path + "Copy");
        Sql->AddStore("Backups", Folder.Path + "Backups");
        Sql->Use("Shop");
        Sql->Run(
            "CREATE TABLE Items (Id INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(20), "
            "Notes CLOB, Qty INTEGER)");
        Sql->Run("CREATE INDEX ItemsByName ON Items (Name)");
        Sql->Run(
            "CREATE TABLE Moves (No INTEGER NOT NULL PRIMARY KEY, ItemId INTEGER NOT NULL "
            "REFERENCES Items (Id), Delta INTEGER)");
        // Long notes go to the BLOB file.
        const std::string Notes(1500, 'n');
        for (int32_t i = 1; i <= 40; ++i)
            Sql->Run(
                "INSERT INTO Items VALUES (?, 'item" + std::to_string(i) + "', '" + Notes + "', ?)",
                {i, i * 3});
        for (int32_t i = 1; i <= 20; ++i)
            Sql->Run("INSERT INTO Moves VALUES (?, ?, ?)", {i, i, -i});
    }

    // The rows of both tables of the database now in use, in key order.
    TSqlRows Contents() {
        TSqlRows Rows = Sql->Query("SELECT Id, Name, Notes, Qty FROM Items ORDER BY Id");
        const TSqlRows Moves = Sql->Query("SELECT No, ItemId, Delta FROM Moves ORDER BY No");
        Rows.insert(Rows.end(), Moves.begin(), Moves.end());
        return Rows;
    }

    bool Said(const std::string& Text) const {
        for (const std::string& Message : Messages)
            if (Message == Text) return true;
        return false;
    }

    TNamedTempFolder Folder{"bvxmaint"};
    std::unique_ptr<TSqlSession> Sql;
    std::vector<std::string> Messages;
};

TEST_F(MaintenanceStatements, ABackupRestoredWithItsCatalogGivesTheSameDatabase) {
    const TSqlRows Before = Contents();
    Sql->Run(
        "BACKUP DATABASE Shop AS Nightly TO STORE Backups DESCRIPTION 'every night' INCLUDE "
        "CATALOG");
    EXPECT_TRUE(std::filesystem::exists(Folder.Path + "Backups/Nightly.BVXBkp"));
    EXPECT_TRUE(Said("The database Shop was backed up successfully"));

    Sql->Run("RESTORE DATABASE Copy FROM Nightly IN STORE Backups INCLUDE CATALOG");
    EXPECT_TRUE(Said("The database Copy was restored successfully"));
    Sql->Use("Copy");
    EXPECT_EQ(Contents(), Before);
    // The index came along: a look-up through it finds the row.
    EXPECT_EQ(Sql->Query("SELECT Id FROM Items WHERE Name = 'item7'"), (TSqlRows{{"7"}}));
}

TEST_F(MaintenanceStatements, ARestoreOfOneTablePutsBackItsRowsAndLeavesTheOthers) {
    Sql->Run("BACKUP DATABASE Shop AS Before TO STORE Backups COMPRESSION 0");
    const TSqlRows Saved = Contents();
    Sql->Run("DELETE FROM Moves WHERE No > 10");
    Sql->Run("UPDATE Items SET Qty = 0");
    const TSqlRows ItemsChanged = Sql->Query("SELECT Id, Name, Notes, Qty FROM Items ORDER BY Id");

    // The database is restored while no session has it open.
    Sql->Use("Copy");
    Sql->Run("RESTORE DATABASE Shop FROM Before IN STORE Backups TABLES Moves");
    Sql->Use("Shop");
    EXPECT_EQ(Sql->Query("SELECT Id, Name, Notes, Qty FROM Items ORDER BY Id"), ItemsChanged);
    EXPECT_EQ(Sql->Query("SELECT No, ItemId, Delta FROM Moves ORDER BY No"),
              TSqlRows(Saved.begin() + 40, Saved.end()));
}

TEST_F(MaintenanceStatements, PublishedChangesSavedAndLoadedBringTheCopyLevel) {
    Sql->Run("PUBLISH DATABASE Shop");
    Sql->Run("BACKUP DATABASE Shop AS Start TO STORE Backups INCLUDE CATALOG");
    Sql->Run(
        "RESTORE DATABASE Copy FROM Start IN STORE Backups INCLUDE CATALOG RESET PUBLISHED "
        "TABLES");

    Sql->Run("UPDATE Items SET Qty = Qty + 1 WHERE Id <= 5");
    Sql->Run("DELETE FROM Moves WHERE No = 3");
    Sql->Run("INSERT INTO Items VALUES (41, 'new', 'fresh', 1)");
    Sql->Run("INSERT INTO Moves VALUES (21, 41, 1)");
    const TSqlRows Source = Contents();

    Sql->Run("SAVE UPDATES FOR DATABASE Shop AS Changes TO STORE Backups");
    EXPECT_TRUE(std::filesystem::exists(Folder.Path + "Backups/Changes.BVXUpd"));
    Sql->Run("LOAD UPDATES FOR DATABASE Copy FROM Changes IN STORE Backups");
    Sql->Use("Copy");
    EXPECT_EQ(Contents(), Source);

    // The logs were emptied by the save: a second save IF NOT EMPTY writes
    // no file.
    Sql->Use("Shop");
    Sql->Run("SAVE UPDATES FOR DATABASE Shop AS Again TO STORE Backups IF NOT EMPTY");
    EXPECT_FALSE(std::filesystem::exists(Folder.Path + "Backups/Again.BVXUpd"));
    Sql->Run("UNPUBLISH DATABASE Shop");
    EXPECT_TRUE(Said("The database Shop was unpublished successfully"));
}

TEST_F(MaintenanceStatements, RefusalsComeWithTheirCodes) {
    // The configuration database is a system database.
    EXPECT_EQ(
        SqlErrorOf([&] { Sql->Run("BACKUP DATABASE Configuration AS C TO STORE Backups"); }).Code,
        200);
    EXPECT_EQ(SqlErrorOf([&] { Sql->Run("BACKUP DATABASE Nowhere AS N TO STORE Backups"); }).Code,
              401);
    EXPECT_EQ(SqlErrorOf([&] { Sql->Run("BACKUP DATABASE Shop AS N TO STORE Nowhere"); }).Code,
              401);
    const TSqlError Missing =
        SqlErrorOf([&] { Sql->Run("RESTORE DATABASE Copy FROM Missing IN STORE Backups"); });
    // The store's own failure to open the file passes on.
    EXPECT_EQ(Missing.Code, 600) << Missing.Message;
    EXPECT_NE(Missing.Message.find("Missing.BVXBkp"), std::string::npos) << Missing.Message;
    // A table changed since the backup is refused and left alone.
    Sql->Run("BACKUP DATABASE Shop AS Old TO STORE Backups");
    Sql->Run("ALTER TABLE Moves ADD COLUMN Memo VARCHAR(10)");
    Sql->Use("Copy");
    EXPECT_EQ(SqlErrorOf([&] {
                  Sql->Run("RESTORE DATABASE Shop FROM Old IN STORE Backups TABLES Moves");
              }).Code,
              1301);
    Sql->Use("Shop");
    EXPECT_EQ(Sql->Numbers("SELECT COUNT(*) FROM Moves")[0], 20);
}

}  // namespace
}  // namespace maintenance_statements_test
}  // namespace dbengine::testing
