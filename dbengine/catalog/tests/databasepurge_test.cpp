// Purging a database for good, as a stopping session does with its
// "Configuration" database: every object leaves the catalog and every file
// but the folder goes.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbengine/catalog/tests/sales_sessions.h"
#include "tests/support/dbengine_engine_error.h"

namespace dbengine::testing {
namespace databasepurge_test {
namespace {

using DatabasePurgeTest = TSalesFolderTest;

TEST_F(DatabasePurgeTest, EveryObjectAndEveryFileGoesButTheFolder) {
    auto Mine = NewSession();
    Mine->Insert("A", {1, 2});
    Mine->Insert("B", {3});
    Mine->Manager->Close(false);
    ASSERT_GE(FolderBytes(Path).size(), 6u) << "catalog, lock file, rows and index files";
    TBVXSchema& Schema = *Mine->Manager->Catalog->DefaultSchema;
    ASSERT_EQ(Schema.BaseTables->Count, 3);

    Mine->Manager->Purge();
    EXPECT_EQ(Schema.BaseTables->Count, 0);
    EXPECT_EQ(Schema.Views->Count, 0);
    EXPECT_EQ(Schema.Procedures->Count, 0);
    EXPECT_EQ(Schema.Functions->Count, 0);
    EXPECT_TRUE(std::filesystem::is_directory(Path));
    EXPECT_TRUE(FolderBytes(Path).empty());
    int32_t Position = 0;
    TBVXSchemaObjectManager* Manager = nullptr;
    EXPECT_FALSE(Mine->Manager->TableManagers->GetNextManager(Position, Manager))
        << "no table manager is left behind";

    // An empty database purges again without complaint. Its catalog file is
    // gone: it opens only once it is made anew.
    EXPECT_NO_THROW(Mine->Manager->Purge());
    EXPECT_EQ(CatchEngineError([&] { Mine->Manager->Open(LOCK_SHARED); }).ErrorCode, 100);
    Mine->Manager->CreateFiles();
    Mine->Manager->Open(LOCK_SHARED);
    EXPECT_EQ(Schema.BaseTables->Count, 0);
}

}  // namespace
}  // namespace databasepurge_test
}  // namespace dbengine::testing
