// A database whose folder or catalog file is gone, or whose catalog is cut
// to nothing, is refused when it is opened, with the error that names what
// is missing; it never opens as an empty database that the next CREATE TABLE
// would fill anew. A database just created opens with nothing in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace missingdatabasefiles_test {
namespace {

// A damage done to the files of the database at Folder (with its trailing
// '/') and the error that opening it raises then; %F stands for Folder.
struct Case {
    const char* What;
    void (*Damage)(const std::string& Folder);
    int32_t Code;
    const char* Message;
};

const Case kCases[] = {
    {"the folder is gone", [](const std::string& F) { std::filesystem::remove_all(F); }, 401,
     "The path specified for the database Shop does not exist (%F)"},
    {"the catalog file is gone",
     [](const std::string& F) { std::filesystem::remove(F + "BVXDatabase.BVXCat"); }, 100,
     "There is an error in the metadata for the database Shop (The file %FBVXDatabase.BVXCat is "
     "missing)"},
    {"the catalog file is cut to 0 bytes",
     [](const std::string& F) { std::filesystem::resize_file(F + "BVXDatabase.BVXCat", 0); }, 100,
     "There is an error in the metadata for the database Shop (The file %FBVXDatabase.BVXCat is "
     "empty)"},
};

std::string WithFolder(std::string Text, const std::string& Folder) {
    for (size_t At = Text.find("%F"); At != std::string::npos; At = Text.find("%F"))
        Text.replace(At, 2, Folder);
    return Text;
}

TEST(MissingDatabaseFiles, OpeningRefusesWithTheErrorThatNamesWhatIsMissing) {
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.What);
        TNamedTempFolder Config("bvxmissingdb");
        const std::string Folder = Config.Path + "Shop/";
        {
            TSqlSession Sql(Config.Path);
            Sql.CreateDatabase("Shop", Folder);
            Sql.Use("Shop");
            Sql.Run("CREATE TABLE Items (Id INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(20))");
            Sql.Run("INSERT INTO Items VALUES (1, 'one')");
        }
        C.Damage(Folder);
        const bool HadFolder = std::filesystem::exists(Folder);
        TSqlSession Sql(Config.Path);
        const TSqlError Opening = SqlErrorOf([&] { Sql.Use("Shop"); });
        EXPECT_EQ(Opening.Code, C.Code);
        EXPECT_EQ(Opening.Message, WithFolder(C.Message, Folder));
        // Nothing was made in place of what is missing.
        EXPECT_EQ(std::filesystem::exists(Folder), HadFolder);
        EXPECT_EQ(SqlErrorOf([&] { Sql.Use("Shop"); }).Code, C.Code);
    }
}

// CREATE DATABASE makes the folder and an empty catalog: the database opens
// in the session that made it and in the next one, and a path that holds a
// database already keeps its tables.
TEST(MissingDatabaseFiles, ADatabaseJustCreatedOpensEmpty) {
    TNamedTempFolder Config("bvxnewdb");
    const std::string Folder = Config.Path + "Fresh/";
    {
        TSqlSession Sql(Config.Path);
        Sql.CreateDatabase("Fresh", Folder);
        EXPECT_TRUE(std::filesystem::exists(Folder + "BVXDatabase.BVXCat"));
    }
    {
        TSqlSession Sql(Config.Path);
        Sql.Use("Fresh");
        Sql.Run("CREATE TABLE Items (Id INTEGER NOT NULL PRIMARY KEY)");
        EXPECT_EQ(Sql.Number("SELECT COUNT(*) FROM Items"), 0);
        Sql.Run("INSERT INTO Items VALUES (7)");
        Sql.Release();
        // A second entry over the same folder takes the database as it is.
        Sql.CreateDatabase("Again", Folder);
        Sql.Use("Again");
        EXPECT_EQ(Sql.Number("SELECT Id FROM Items"), 7);
    }
}

}  // namespace
}  // namespace missingdatabasefiles_test
}  // namespace dbengine::testing
