// Stores: defaults, the CREATE/ALTER field rules, privileges, the list
// maximum, lock regions and the store image.
#include "dbengine/catalog/stores.h"

#include <gtest/gtest.h>

#include <string>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/tests/config_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/foundation/enginemanager.h"

namespace dbengine {
namespace stores_test {
namespace {

using testing::CatchEngineError;
using testing::CreateUser;

// Checks stores inside a configuration that each test builds for itself. Stores enter the list
// through AddStore, which sets the name and lock index first and releases the pointer only after
// Add has returned, so a store that Add refuses is still freed. DefineStore then applies whole
// definitions, and Settings turns the result into one line, so that a field changed by mistake
// shows up in the comparison. The later tests use the same helpers for privileges, the list's
// limit, the saved image and the lock region.
TBVXStore* AddStore(TBVXConfig& Config, const std::string& Name, const TBVXUser* Owner) {
    std::unique_ptr<TBVXPrivilegedConfigObject> made = Config.Stores->NewItemFor(Owner);
    auto* store = static_cast<TBVXStore*>(made.get());
    store->Name = Name;
    store->LockIndex = Config.NextStoreLockIndex();
    Config.Stores->Add(store);
    made.release();
    return store;
}

// The connection settings of a store as one line.
std::string Settings(const TBVXStore& S) {
    // Name, LockIndex and LocalFlag are not part of the line, so a test that cares about them has
    // to check them separately.
    return std::to_string(S.StoreType) + " path=" + S.Path + " addr=" + S.Address +
           " host=" + S.Host + " port=" + std::to_string(S.Port) + " svc=" + S.Service +
           " sig=" + S.Signature + " enc=" + (S.Encrypted ? "1" : "0") + ":" +
           S.EncryptionPassword + " z=" + std::to_string(S.Compression) +
           " t=" + std::to_string(S.Timeout) + " ping=" + (S.Ping ? "1" : "0") + ":" +
           std::to_string(S.PingInterval) + " user=" + S.UserName + "/" + S.Password +
           " remote=" + S.RemoteStore;
}

TEST(Stores, DefinitionsFollowTheStatementRules) {
    TBVXConfig config;
    TBVXStore* store = AddStore(config, "Backups", nullptr);
    // A new store has type 0, a signature and ping switched on. The first definition below, though
    // it sets no option, turns this into type 2 with an empty signature and ping off.
    EXPECT_EQ(Settings(*store),
              "0 path= addr=127.0.0.1 host= port=12010 svc= sig=BrevantixCore enc=0:mossyharbor "
              "z=6 t=180 ping=1:60 user=/ remote=");
    struct Case {
        const char* step;
        TBVXStoreDefinition definition;
        std::string settings;
    };
    TBVXStoreDefinition remote;
    TBVXStoreDefinition host;
    host.Host = "vault";
    host.Service = "bvx";
    host.Signature = "Sig";
    host.EncryptionPassword = "pw";
    host.Compression = 9;
    host.Timeout = 30;
    host.PingInterval = 15;
    host.UserName = "Ann";
    host.Password = "secret";
    host.RemoteStore = "Far";
    TBVXStoreDefinition address;
    address.Address = "10.0.0.2";
    address.Port = 4000;
    TBVXStoreDefinition local;
    local.Path = "/srv/backups";
    // The expected lines show what is derived: a host empties the address and sets the port to 0,
    // a given encryption password turns enc to 1, and a ping interval of 15 gives ping=1:15.
    const Case kCases[] = {
        {"remote without options", remote,
         "2 path= addr=127.0.0.1 host= port=12010 svc= sig= enc=0:mossyharbor z=6 t=180 "
         "ping=0:60 user=/ remote="},
        {"host and service", host,
         "2 path= addr= host=vault port=0 svc=bvx sig=Sig enc=1:pw z=9 t=30 ping=1:15 "
         "user=Ann/secret remote=Far"},
        {"address and port", address,
         "2 path= addr=10.0.0.2 host= port=4000 svc= sig= enc=0:mossyharbor z=6 t=180 ping=0:60 "
         "user=/ remote="},
        {"then a local path", local,
         "1 path=/srv/backups addr=10.0.0.2 host= port=4000 svc= sig= enc=0:mossyharbor z=6 "
         "t=180 ping=0:60 user=/ remote="},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.step);
        DefineStore(*store, c.definition);
        EXPECT_EQ(Settings(*store), c.settings);
    }
    EXPECT_EQ(store->GetStoreTypeName(), "Local");
    // Cleared by hand, so that only the calls below could set it again.
    config.Modified = false;
    DefineStore(*store, local);
    EXPECT_FALSE(config.Modified) << "the same definition changes nothing";
    store->SetPath("/SRV/BACKUPS");
    EXPECT_FALSE(config.Modified) << "paths compare ignoring case";
}

TEST(Stores, PrivilegesAndOwner) {
    TBVXConfig config;
    TBVXUser* ann = CreateUser(config, "Ann");
    TBVXStore* store = AddStore(config, "Backups", ann);
    store->GrantDefaultPrivileges();
    EXPECT_EQ(store->OwnerName, "Ann");
    // Three groups of four entries fill indexes 0 to 11, which puts the single Select for Public
    // at index 12.
    EXPECT_EQ(store->Privileges->Count, 3 * 4 + 1);
    EXPECT_EQ(store->Privileges->Item(12)->GetName(), "Select");
    EXPECT_EQ(store->Privileges->Item(12)->GranteeName, "Public");
    TBVXUser* bob = CreateUser(config, "Bob");
    // Bob has no grant of his own here; Select for Public is enough to see the store but not to
    // drop it.
    EXPECT_TRUE(store->IsVisibleToUser(*bob));
    EXPECT_FALSE(store->HasPrivilege(*bob, piDrop));
    EXPECT_TRUE(store->HasPrivilege(*ann, piDrop));
    EXPECT_FALSE(store->HasPrivilege(*ann, piBackup)) << "stores know four privileges";
    EXPECT_EQ(TBVXStorePrivileges::GetSystemTableName(), "StorePrivileges");
    EXPECT_NE(dynamic_cast<TBVXStorePrivileges*>(store->Privileges.get()), nullptr);
}

TEST(Stores, TheListHoldsAtMost4096Stores) {
    TBVXConfig config;
    for (int32_t i = 0; i < 4096; ++i) AddStore(config, "S" + std::to_string(i), nullptr);
    // The loop has filled the list with S0 to S4095, so this is store number 4097.
    const EBVXException e = CatchEngineError([&] { AddStore(config, "OneTooMany", nullptr); });
    EXPECT_EQ(e.ErrorCode, 405);
    EXPECT_EQ(e.ErrorMsg, "The maximum number of stores has been reached (4096)");
}

TEST(Stores, ImageCopyAndLockRegion) {
    TBVXConfig config;
    config.Version = 20500;
    TBVXStore* store = AddStore(config, "Backups", nullptr);
    TBVXStoreDefinition host;
    host.Host = "vault";
    host.Service = "bvx";
    host.EncryptionPassword = "pw";
    host.UserName = "Ann";
    DefineStore(*store, host);
    store->LocalFlag = true;
    TBVXMemoryStream image;
    store->SaveToStream(image, false);
    // Saving leaves the position behind the written bytes; loading has to start at the first one.
    image.SetPosition(0);
    TBVXStore copy(&config);
    copy.LoadFromStream(image);
    // Loading must use up exactly what saving wrote, or whatever follows a store in a stream would
    // be read from the wrong place.
    EXPECT_EQ(image.GetPosition(), image.Size());
    EXPECT_EQ(Settings(copy), Settings(*store));
    EXPECT_TRUE(copy.LocalFlag);
    EXPECT_EQ(copy.LockIndex, 1);
    TBVXStore assigned(&config);
    assigned.Assign(*store);
    EXPECT_EQ(Settings(assigned), Settings(*store));
    // The image carries the lock index, Assign does not: the assigned store stays at 0 while the
    // loaded copy has 1.
    EXPECT_EQ(assigned.LockIndex, 0);
    EXPECT_EQ(store->LockOffset(1), 33562626 + 4096);
    EXPECT_EQ(store->LockLength(2), 4096);
    EXPECT_EQ(store->LockOffset(3), 0);
}

}  // namespace
}  // namespace stores_test
}  // namespace dbengine
