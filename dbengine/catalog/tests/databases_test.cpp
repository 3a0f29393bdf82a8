// Database entries of the configuration: kind word, path and in-memory flag
// with their change reports.
#include "dbengine/catalog/databases.h"

#include <gtest/gtest.h>

#include <string>

#include "dbengine/catalog/tests/config_doubles.h"

namespace dbengine {
namespace {

using testing::TTestConfig;

TEST(DatabaseContainer, IsAnOnDiskDatabaseWithoutAPathWhenMade) {
    TBVXDatabaseContainer database(nullptr);
    EXPECT_EQ(database.GetTypeName(), "database");
    EXPECT_EQ(database.Path, "");
    EXPECT_FALSE(database.InMemory);
    const auto& ref = TBVXDatabaseContainer::ClassType();
    EXPECT_EQ(ref.ClassName(), "TBVXDatabaseContainer");
    EXPECT_TRUE(ref.InheritsFrom(&TBVXLockableConfigObject::ClassType()));
    std::unique_ptr<TBVXConfigObject> made = ref.Create(nullptr);
    EXPECT_NE(dynamic_cast<TBVXDatabaseContainer*>(made.get()), nullptr);
}

TEST(DatabaseContainer, ReportsAChangeOnlyWhenAValueDiffers) {
    struct Case {
        const char* step;
        std::string path;
        bool inMemory;
        std::string storedPath;
        bool changed;
    };
    const Case kCases[] = {
        {"first path", "/srv/Sales", false, "/srv/Sales", true},
        {"path differing in case", "/SRV/sales", false, "/srv/Sales", false},
        {"another path", "/srv/Orders", false, "/srv/Orders", true},
        {"into memory", "", true, "", true},
        {"nothing new", "", true, "", false},
    };
    TTestConfig config;
    TBVXDatabaseContainer database(&config);
    database.Parent = &config;  // changes of listed objects reach the root
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.step);
        config.Modified = false;
        database.SetPath(c.path);
        database.SetInMemory(c.inMemory);
        EXPECT_EQ(database.Path, c.storedPath);
        EXPECT_EQ(database.InMemory, c.inMemory);
        EXPECT_EQ(config.Modified, c.changed);
    }
}

}  // namespace
}  // namespace dbengine
