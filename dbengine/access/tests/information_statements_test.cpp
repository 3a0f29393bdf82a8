// The Information tables read through SQL on a real local session: they are
// memory files whatever the client and session are called, so a client name
// that is no folder on disk reads them as well as any other.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace information_statements_test {
namespace {

TEST(InformationStatements, InformationTablesReadThroughSessionsOfAnyClientName) {
    for (const char* Client : {"host", "run_sql:10941", "a/b"}) {
        SCOPED_TRACE(Client);
        TNamedTempFolder Folder("bvxinfo");
        TSqlSession Sql(Folder.Path, nullptr, Client);
        Sql.CreateDatabase("Shop", Folder.Path + "Shop");
        Sql.Use("Shop");
        Sql.Run("CREATE TABLE Items (Id INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(20))");
        Sql.Run("CREATE TABLE Moves (No INTEGER, ItemId INTEGER)");
        EXPECT_EQ(Sql.Query("SELECT Name FROM Information.Tables ORDER BY Name"),
                  (TSqlRows{{"Items"}, {"Moves"}}));
        EXPECT_EQ(Sql.Number("SELECT COUNT(*) FROM Information.TableColumns WHERE TableName = "
                             "'Items'"),
                  2);
        // Nothing of the Information schema lands beside the database's files.
        EXPECT_FALSE(std::filesystem::exists(Folder.Path + "Shop/Information"));
    }
}

}  // namespace
}  // namespace information_statements_test
}  // namespace dbengine::testing
