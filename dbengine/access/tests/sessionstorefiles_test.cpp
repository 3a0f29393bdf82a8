// The SET statements and COPY, RENAME and DELETE FILE as SQL through real
// sessions: which names a setting takes, the Configuration tables it marks
// for refilling, copies within a store and between two stores with their
// messages, progress and stop, and the privileges each file statement needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/tests/admin_world.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace sessionstorefiles_test {
namespace {

// Drives the file statements through SQL and checks their effect on disk, since a store here is a
// plain directory below the test folder that holds each file under its own name. SetUp makes two
// visible stores, a hidden one, a migrator and an ordinary user. Tests write source files
// directly, run statements as the administrator or as Bob, and compare files, error codes,
// Messages and Progress. Those two lists carry over from one statement to the next, so a test
// clears them before comparing what a later statement adds.
class SessionStoreFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        Admin = std::make_unique<TAdminSession>(Folder.Path, "Administrator",
                                                BVX_ADMINISTRATOR_PASSWORD);
        for (const char* Store : {"Vault", "Shelf", "Hidden"}) {
            Admin->Run(std::string("CREATE STORE ") + Store + " AS LOCAL PATH '" + Folder.Path +
                       Store + "'");
            // The tests write into these directories themselves, so they have to exist; an
            // existing one is no error here.
            std::filesystem::create_directories(Folder.Path + Store);
        }
        // Public sees every new store; not this one.
        Admin->Run("REVOKE SELECT ON STORE Hidden FROM Public");
        // The path is a string macro joined to the literals around it by the compiler. The module
        // comes first because the migrator names it.
        Admin->Run("CREATE MODULE MigMod PATH '" BVX_TEST_MODULE_MIGRATOR "'");
        Admin->Run("CREATE MIGRATOR Mig MODULE MigMod");
        Admin->Run("CREATE USER Bob PASSWORD 'bobpw'");
        Admin->Messages.clear();
    }

    void WriteFile(const std::string& Store, const std::string& Name, const std::string& Bytes) {
        // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
        // line, so the file is complete before a statement reads it.
        std::ofstream(Folder.Path + Store + "/" + Name, std::ios::binary) << Bytes;
    }
    std::string FileOf(const std::string& Store, const std::string& Name) {
        return WholeFile(Folder.Path + Store + "/" + Name);
    }
    bool Exists(const std::string& Store, const std::string& Name) {
        return std::filesystem::exists(Folder.Path + Store + "/" + Name);
    }
    // The table of the "Configuration" database Name.
    TBVXBaseTable& SystemTable(TAdminSession& Session, const std::string& Name) {
        // Looks in that session's own Configuration database, so the fill mark seen is the one of
        // the session passed in. The cast relies on BaseTables holding TBVXBaseTable objects.
        return *static_cast<TBVXBaseTable*>(
            Session.Session->ConfigurationDatabase->Catalog->DefaultSchema->BaseTables->FindByName(
                Name, true));
    }

    TNamedTempFolder Folder{"bvxfiles"};
    std::unique_ptr<TAdminSession> Admin;
};

TEST_F(SessionStoreFiles, ASettingTakesAVisibleNameClearsWithAnEmptyOneAndMarksItsTables) {
    auto Bob = std::make_unique<TAdminSession>(Folder.Path, "Bob", "bobpw");
    TBVXLocalSessionManager& S = *Bob->Session;
    struct Case {
        const char* Keyword;  // of the statement
        std::string TBVXLocalSessionManager::*Field;
        void (TBVXLocalSessionManager::*Set)(const std::string&);
        const char* Name;
        const char* Setting;  // of the success message
        const char* Table;    // one of the tables marked
    };
    const Case kCases[] = {
        {"BACKUPS STORE", &TBVXLocalSessionManager::BackupsStore,
         &TBVXLocalSessionManager::SetBackupsStore, "Vault", "backups store", "Backups"},
        {"UPDATES STORE", &TBVXLocalSessionManager::UpdatesStore,
         &TBVXLocalSessionManager::SetUpdatesStore, "Shelf", "updates store", "Updates"},
        {"FILES STORE", &TBVXLocalSessionManager::FilesStore,
         &TBVXLocalSessionManager::SetFilesStore, "Vault", "files store", "Files"},
        {"MIGRATOR", &TBVXLocalSessionManager::Migrator, &TBVXLocalSessionManager::SetMigrator,
         "Mig", "migrator", "MigratorTables"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Keyword);
        const std::string Set = std::string("SET ") + c.Keyword + " TO ";
        EXPECT_EQ(Bob->CodeOf(Set + "Nowhere"), 401);
        // Hidden is a store, so it says nothing about a migrator's name.
        if (std::string(c.Keyword) != "MIGRATOR") {
            // A store Bob can't see gives the same code as one that doesn't exist.
            EXPECT_EQ(Bob->CodeOf(Set + "Hidden"), 401);
        }
        EXPECT_TRUE((S.*c.Field).empty());

        // A read fills the table; the setting marks it for the next read.
        Bob->Run(std::string("SELECT * FROM ") + c.Table);
        // The flag must be seen true before the SET for false afterwards to mean anything, which
        // is why the read comes first.
        EXPECT_TRUE(SystemTable(*Bob, c.Table).RowsFilled);
        Bob->Messages.clear();
        Bob->Run(Set + c.Name);
        EXPECT_EQ(S.*c.Field, c.Name);
        EXPECT_FALSE(SystemTable(*Bob, c.Table).RowsFilled);
        EXPECT_EQ(Bob->Messages, (std::vector<std::string>{std::string("The ") + c.Setting +
                                                           " setting was set successfully"}));
        (S.*c.Set)("");
        // Emptied by the setter itself, not by SQL; an empty name is not refused as unknown.
        EXPECT_TRUE((S.*c.Field).empty());
    }
}

TEST_F(SessionStoreFiles, ACopyWithinAStoreIsTheStoresOwn) {
    WriteFile("Vault", "Report", "the report");
    Admin->Run("COPY FILE Report IN STORE Vault TO Duplicate");
    // The second target store is written in lower case and is still the same store, so this stays
    // a copy within it.
    Admin->Run("COPY FILE Report IN STORE Vault TO Second IN STORE vault");
    EXPECT_EQ(FileOf("Vault", "Duplicate"), "the report");
    EXPECT_EQ(FileOf("Vault", "Second"), "the report");
    // The store's copy reports on the file it makes; the session adds no
    // message of its own about the source.
    for (const std::string& Message : Admin->Messages)
        EXPECT_EQ(Message.find("Copying the file Report"), std::string::npos) << Message;
}

TEST_F(SessionStoreFiles, ACopyBetweenStoresGoesInBlocksWithItsMessages) {
    // Two full blocks of 65,536 bytes and a third of 18,928, so a short last block is covered.
    std::string Bytes(150000, '\0');
    // The pattern repeats every 251 bytes, which doesn't divide the block size, so a block lost,
    // repeated or swapped changes the result.
    for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<char>(i * 7 % 251);
    WriteFile("Vault", "Data", Bytes);
    // Progress comes as rounded percentages: 65,536 of 150,000 bytes is 43.7, reported as 44, and
    // 131,072 is 87.4, reported as 87; the third block brings 100 and the end repeats it.
    Admin->Run("COPY FILE Data IN STORE Vault TO Copied IN STORE Shelf");
    EXPECT_EQ(FileOf("Shelf", "Copied"), Bytes);
    // The start, one report per 64 KiB block read (65,536, 131,072 and
    // 150,000 bytes), the end.
    EXPECT_EQ(Admin->Progress, (std::vector<int32_t>{0, 44, 87, 100, 100}));
    EXPECT_EQ(Admin->Messages,
              (std::vector<std::string>{"Copying the file Data in the store Vault...",
                                        "The file Data in the store Vault was copied "
                                        "successfully"}));

    // Asked to stop after the first block: no target file, no error.
    Admin->Messages.clear();
    Admin->StopAfter = 1;
    Admin->Progress.clear();
    Admin->Run("COPY FILE Data IN STORE Vault TO Stopped IN STORE Shelf");
    // No partial file may stay behind, though one block had already been read.
    EXPECT_FALSE(Exists("Shelf", "Stopped"));
    EXPECT_EQ(Admin->Messages,
              (std::vector<std::string>{"Copying the file Data in the store Vault...",
                                        "The copy of the file Data in the store Vault did not "
                                        "complete"}));

    // A missing source: the failure passes on after its message, no target.
    Admin->StopAfter = -1;
    Admin->Messages.clear();
    EXPECT_NE(Admin->CodeOf("COPY FILE Missing IN STORE Vault TO Lost IN STORE Shelf"), 0);
    EXPECT_FALSE(Exists("Shelf", "Lost"));
    ASSERT_FALSE(Admin->Messages.empty());
    // Only the last message is compared, so a start message may or may not come before it.
    EXPECT_EQ(Admin->Messages.back(),
              "The copy of the file Missing in the store Vault did not complete");
}

TEST_F(SessionStoreFiles, FilesAreRenamedAndDeletedWithTheirPrivileges) {
    WriteFile("Vault", "Report", "r");
    auto Bob = std::make_unique<TAdminSession>(Folder.Path, "Bob", "bobpw");
    struct Case {
        const char* Statement;
        // What the refusal quotes, which can be shorter than the statement: the copy leaves out
        // its stores, the deletion its store.
        const char* Named;
    };
    const Case kRefused[] = {
        {"COPY FILE Report IN STORE Vault TO Other", "COPY FILE Report TO Other"},
        {"COPY FILE Report IN STORE Vault TO Other IN STORE Shelf", "COPY FILE Report TO Other"},
        {"RENAME FILE Report IN STORE Vault TO Other",
         "RENAME FILE Report IN STORE Vault TO Other"},
        {"DELETE FILE Report FROM STORE Vault", "DELETE FILE Report"},
    };
    for (const Case& c : kRefused) {
        SCOPED_TRACE(c.Statement);
        const TSqlError Refused = SqlErrorOf([&] { Bob->Run(c.Statement); });
        // Bob sees Vault and Shelf through Public, so he is refused for privilege with 503 and not
        // told 401.
        EXPECT_EQ(Refused.Code, 503);
        EXPECT_NE(Refused.Message.find(std::string("(") + c.Named + ")"), std::string::npos)
            << Refused.Message;
    }
    // For a store he can't see, 401 comes instead of 503.
    EXPECT_EQ(Bob->CodeOf("DELETE FILE Report FROM STORE Hidden"), 401);
    EXPECT_EQ(FileOf("Vault", "Report"), "r");
    EXPECT_FALSE(Exists("Vault", "Other"));

    Admin->Run("GRANT ALTER, DROP ON STORE Vault TO Bob");
    // The grant takes effect in Bob's session although that session was opened before it.
    Bob->Run("RENAME FILE Report IN STORE Vault TO Summary");
    EXPECT_EQ(FileOf("Vault", "Summary"), "r");
    Bob->Messages.clear();
    Bob->Run("DELETE FILE Summary FROM STORE Vault");
    EXPECT_FALSE(Exists("Vault", "Summary"));
    EXPECT_EQ(Bob->Messages,
              (std::vector<std::string>{"Deleting the file Summary in the store Vault...",
                                        "The file Summary in the store Vault was deleted "
                                        "successfully"}));
}

}  // namespace
}  // namespace sessionstorefiles_test
}  // namespace dbengine::testing
