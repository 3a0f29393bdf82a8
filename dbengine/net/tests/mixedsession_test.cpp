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
    std::unique_ptr<TBVXEngineSessionManager> Made = Class.Create(Engine.get(), false);
    ASSERT_NE(dynamic_cast<TBVXMixedSessionManager*>(Made.get()), nullptr);
    std::unique_ptr<TBVXLocalSessionManager> Session(
        static_cast<TBVXLocalSessionManager*>(Made.release()));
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

// The session family's descriptors: the engine session at the root, made
// by none; the local and the mixed session each made by their own
// descriptor with the engine manager and the lock flag, and each naming its
// parent.
TEST(MixedSession, TheSessionFamilysDescriptorsChainToTheEngineSession) {
    const TBVXEngineSessionManager::ClassRef& Root = TBVXEngineSessionManager::ClassType();
    const TBVXEngineSessionManager::ClassRef& Local = TBVXLocalSessionManager::ClassType();
    const TBVXEngineSessionManager::ClassRef& Mixed = TBVXMixedSessionManager::ClassType();
    EXPECT_EQ(Root.ClassName(), "TBVXEngineSessionManager");
    EXPECT_EQ(Root.ClassParent(), nullptr);
    EXPECT_TRUE(Root.IsAbstract());
    EXPECT_EQ(Local.ClassName(), "TBVXLocalSessionManager");
    EXPECT_EQ(Local.ClassParent(), &Root);
    EXPECT_EQ(Mixed.ClassParent(), &Local);
    EXPECT_TRUE(Mixed.InheritsFrom(&Root));
    EXPECT_TRUE(Mixed.InheritsFrom(&Local));
    EXPECT_FALSE(Local.InheritsFrom(&Mixed));

    std::unique_ptr<TBVXEngineManager> Engine = TBVXEngineManager::ClassType().Create();
    EXPECT_EQ(Root.Create(Engine.get(), false), nullptr);
    const auto Registered = [&](int32_t ID) {
        TBVXEngineSessionManager* Found = nullptr;
        return Engine->FindSession(ID, Found, false, 0, 0, false, "", "", 0) ? Found : nullptr;
    };
    int32_t LocalID = 0;
    int32_t MixedID = 0;
    {
        std::unique_ptr<TBVXEngineSessionManager> L = Local.Create(Engine.get(), false);
        auto* AsLocal = dynamic_cast<TBVXLocalSessionManager*>(L.get());
        ASSERT_NE(AsLocal, nullptr);
        EXPECT_EQ(dynamic_cast<TBVXMixedSessionManager*>(L.get()), nullptr);
        EXPECT_TRUE(AsLocal->WithSystemTables);
        EXPECT_EQ(L->EngineManager, Engine.get());
        std::unique_ptr<TBVXEngineSessionManager> M = Mixed.Create(Engine.get(), false);
        EXPECT_NE(dynamic_cast<TBVXMixedSessionManager*>(M.get()), nullptr);
        LocalID = L->Handle;
        MixedID = M->Handle;
        EXPECT_NE(LocalID, MixedID);
        EXPECT_EQ(Registered(LocalID), L.get());
        EXPECT_EQ(Registered(MixedID), M.get());
    }
    // Freed through the root's type, each left the engine's registry.
    EXPECT_EQ(Registered(LocalID), nullptr);
    EXPECT_EQ(Registered(MixedID), nullptr);
}

}  // namespace
}  // namespace mixedsession_test
}  // namespace dbengine
