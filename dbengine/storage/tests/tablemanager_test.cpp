// The table manager's metadata errors and the session settings it hands to
// its files.
#include "dbengine/storage/tablemanager.h"

#include <gtest/gtest.h>

#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace {

using testing::TTestLocalSession;
using testing::TTestTableManager;

TEST(TableManagerErrors, MetadataErrorsNameTheTableKindAndName) {
    auto Engine = TBVXEngineManager::ClassType().Create();
    auto Session = std::make_unique<TTestLocalSession>(Engine.get());
    TBVXDatabaseContainer Database(nullptr);
    Database.Name = "Sales";
    TBVXBaseTable Table(nullptr, nullptr, nullptr);
    Table.Name = "Orders";
    TTestTableManager Manager(*Session, Database, Table, Engine->OSFileManager.get(), "/tmp/");
    struct Case {
        bool Temporary;
        bool Incomplete;
        const char* Message;
    };
    const Case kCases[] = {
        {false, false, "There is an error in the metadata for the table Orders (odd)"},
        {true, false, "There is an error in the metadata for the temporary table Orders (odd)"},
        {false, true,
         "There is an error in the metadata for the table Orders (A write operation did not "
         "complete and a repair is required)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Message);
        Table.Temporary = c.Temporary;
        try {
            if (c.Incomplete)
                Manager.RaiseWriteIncompleteError();
            else
                Manager.RaiseMetadataError("odd");
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, 100);
            EXPECT_EQ(e.ErrorMsg, c.Message);
        }
    }
    Session->RecordLockRetryCount = 7;
    Session->RecordLockWaitTime = 25;
    EXPECT_EQ(Manager.GetRecordLockRetryCount(), 7);
    EXPECT_EQ(Manager.GetRecordLockWaitTime(), 25);
    EXPECT_EQ(Manager.GetEngineManager(), Engine.get());
    Session.reset();
}

}  // namespace
}  // namespace dbengine
