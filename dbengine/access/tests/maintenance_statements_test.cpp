// The maintenance statements end to end: BACKUP, RESTORE, PUBLISH, SAVE
// UPDATES, LOAD UPDATES and UNPUBLISH run as SQL through a real local session,
// its statement handlers, the session's operations and the database
// manager's, on databases and a store in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/foundation/compression.h"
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

    // The size of the only value a query gives; -1 for another shape.
    int64_t ValueSize(const std::string& Text, const std::vector<int32_t>& Params = {}) {
        const TSqlRows Rows = Sql->Query(Text, Params);
        return Rows.size() == 1 && Rows[0].size() == 1 ? static_cast<int64_t>(Rows[0][0].size())
                                                       : -1;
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

// The process's peak resident memory is measured from now on; false where
// the system does not let a process reset it.
bool ResetPeakMemory() {
    std::ofstream ClearRefs("/proc/self/clear_refs");
    ClearRefs << "5";
    ClearRefs.flush();
    return ClearRefs.good();
}

// The process's peak resident memory in bytes since the last reset.
int64_t PeakMemory() {
    std::ifstream Status("/proc/self/status");
    std::string Word;
    while (Status >> Word)
        if (Word == "VmHWM:") {
            int64_t KiB = 0;
            Status >> KiB;
            return KiB * 1024;
        }
    return 0;
}

// A value of 16 MiB of zeros, stored while the session's inflation cap is the
// engine's, deflates to a few kilobytes; read with the cap lowered to 256 KiB,
// each form stops at the cap with its own error, changes nothing and never
// holds much more than the cap in memory.
TEST_F(MaintenanceStatements, InflationStopsAtTheSessionsCap) {
    TBVXCompressionManager& Compressor = Sql->Session->GetCompressionManager();
    ASSERT_EQ(Compressor.UncompressLimit(), BVX_UNCOMPRESS_CAP);
    constexpr int32_t kBomb = 16 * 1024 * 1024;
    constexpr int32_t kCap = 256 * 1024;
    const std::string Big =
        "CREATE TABLE Big (Id INTEGER NOT NULL PRIMARY KEY, Data CLOB COMPRESSION 9) PUBLISH "
        "COMPRESSION 9";
    for (const char* Database : {"Copy", "Shop"}) {
        Sql->Use(Database);
        Sql->Run(Big);
    }
    Sql->Run("PUBLISH DATABASE Shop TABLES Big");
    Sql->Run("INSERT INTO Big VALUES (1, REPEAT('0' FOR " + std::to_string(kBomb) + "))");
    ASSERT_EQ(ValueSize("SELECT Data FROM Big"), kBomb);
    // Saved while the cap is high, the update file holds the entry deflated.
    Sql->Run("SAVE UPDATES FOR DATABASE Shop AS Bomb TO STORE Backups TABLES Big COMPRESSION 9");
    Sql->Run("UPDATE Big SET Data = REPEAT('1' FOR " + std::to_string(kBomb) + ")");
    const std::string Published = "Backups/Published.BVXUpd";

    Compressor.SetUncompressLimit(kCap);
    const bool Measured = ResetPeakMemory();
    struct Case {
        const char* Form;
        std::string Statement;
        int32_t Code;
        std::string Inner;
    };
    const std::string Exceeds = "Uncompressed data exceeds 262144 bytes";
    const Case kCases[] = {
        {"compressed BLOB value", "SELECT Data FROM Big", 1201, Exceeds},
        {"published-update record",
         "SAVE UPDATES FOR DATABASE Shop AS Published TO STORE Backups TABLES Big", 1304, Exceeds},
        {"update-file entry", "LOAD UPDATES FOR DATABASE Copy FROM Bomb IN STORE Backups", 1305,
         "Updates buffer size of 262144 exceeded in the table Big"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Form);
        ResetPeakMemory();
        const int64_t Before = PeakMemory();
        const TSqlError Error = SqlErrorOf([&] {
            // A query's value is read when its rows are.
            if (c.Statement.rfind("SELECT", 0) == 0)
                Sql->Query(c.Statement);
            else
                Sql->Run(c.Statement);
        });
        EXPECT_EQ(Error.Code, c.Code) << Error.Message;
        EXPECT_NE(Error.Message.find(c.Inner), std::string::npos) << Error.Message;
        // No buffer grew much past the cap (a few chunks and the rest of
        // the process besides).
        if (Measured) {
            EXPECT_LT(PeakMemory() - Before, 16 * kCap) << PeakMemory() - Before;
        }
    }
    // Nothing changed: the log still holds both changes, no file was kept,
    // the copy's table is as empty as it was.
    EXPECT_FALSE(std::filesystem::exists(Folder.Path + Published));
    Sql->Use("Copy");
    EXPECT_EQ(Sql->Number("SELECT COUNT(*) FROM Big"), 0);
    // With the cap back, both files load: the log had kept its update.
    Compressor.SetUncompressLimit(BVX_UNCOMPRESS_CAP);
    Sql->Use("Shop");
    Sql->Run("SAVE UPDATES FOR DATABASE Shop AS Published TO STORE Backups TABLES Big");
    Sql->Run("LOAD UPDATES FOR DATABASE Copy FROM Bomb IN STORE Backups");
    Sql->Run("LOAD UPDATES FOR DATABASE Copy FROM Published IN STORE Backups");
    Sql->Use("Copy");
    EXPECT_EQ(ValueSize("SELECT Data FROM Big"), kBomb);
}

// A compressed value of exactly the cap is stored and read back; one byte
// more is refused when written, naming the cap, and nothing is stored.
TEST_F(MaintenanceStatements, NoValueIsCompressedThatTheCapWouldRefuse) {
    TBVXCompressionManager& Compressor = Sql->Session->GetCompressionManager();
    constexpr int32_t kCap = 256 * 1024;
    Compressor.SetUncompressLimit(kCap);
    Sql->Run("CREATE TABLE Kept (Id INTEGER NOT NULL PRIMARY KEY, Data CLOB COMPRESSION 6)");
    struct Case {
        int32_t Id;
        int32_t Size;
        int32_t Code;
    };
    const Case kCases[] = {{1, kCap, 0}, {2, kCap + 1, 1200}, {3, kCap - 1, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Size);
        const TSqlError Error = SqlErrorOf([&] {
            Sql->Run("INSERT INTO Kept VALUES (" + std::to_string(c.Id) + ", REPEAT('b' FOR " +
                     std::to_string(c.Size) + "))");
        });
        EXPECT_EQ(Error.Code, c.Code) << Error.Message;
        if (c.Code != 0) {
            EXPECT_NE(Error.Message.find("Uncompressed data exceeds 262144 bytes"),
                      std::string::npos)
                << Error.Message;
            EXPECT_EQ(Sql->Number("SELECT COUNT(*) FROM Kept WHERE Id = ?", {c.Id}), 0);
            continue;
        }
        EXPECT_EQ(ValueSize("SELECT Data FROM Kept WHERE Id = ?", {c.Id}), c.Size);
    }
}

}  // namespace
}  // namespace maintenance_statements_test
}  // namespace dbengine::testing
