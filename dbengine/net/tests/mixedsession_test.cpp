// The mixed session: a local session on a configuration folder whose
// "Configuration" database has the system tables.
#include "dbengine/net/mixedsession.h"

#include <gtest/gtest.h>

#include <memory>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/enginemanager.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace mixedsession_test {
namespace {

using testing::TNamedTempFolder;

TEST(MixedSession, OpensALocalSessionWithTheSystemTables) {
    TNamedTempFolder Folder("bvxmixed");
    std::unique_ptr<TBVXEngineManager> Engine = TBVXEngineManager::ClassType().Create();
    const TBVXMixedSessionManager::ClassRef& Class = TBVXMixedSessionManager::ClassType();
    EXPECT_EQ(Class.ClassName(), "TBVXMixedSessionManager");
    std::unique_ptr<TBVXLocalSessionManager> Session = Class.Create(Engine.get(), false);
    EXPECT_NE(dynamic_cast<TBVXMixedSessionManager*>(Session.get()), nullptr);
    Session->UnlockOnFree = false;
    EXPECT_TRUE(Session->WithSystemTables);
    EXPECT_GT(Session->GetSessionNumber(), 0);
    Session->Settings->SetConfigPath(Folder.Path);
    Session->Open("host:7", "Mixed", "");
    Session->Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
    TBVXSchema& Schema = *Session->ConfigurationDatabase->Catalog->DefaultSchema;
    for (const char* Table : {"DataTypes", "Users", "Databases", "Stores", "LogEvents"}) {
        SCOPED_TRACE(Table);
        EXPECT_NE(Schema.BaseTables->FindByName(Table, true), nullptr);
    }
    Session->Close();
    Session.reset();
}

}  // namespace
}  // namespace mixedsession_test
}  // namespace dbengine
