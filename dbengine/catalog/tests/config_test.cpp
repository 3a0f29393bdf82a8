// The configuration root: built-in objects, IDs and lock slots, validation,
// and its image: written and read back, merged on re-reading, older images of
// 1.02, 1.07 and 2.03 from bytes laid out by hand, newer and damaged ones
// refused.
#include "dbengine/catalog/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tests/config_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/catalog/users.h"

namespace dbengine {
namespace config_test {
namespace {

using testing::CatchEngineError;
using testing::CreateDatabase;
using testing::CreateUser;
using testing::DropObject;

// Little-endian image bytes, written field by field from the layouts.
struct Image {
    std::vector<uint8_t> B;
    // Shifts the unsigned value out from the lowest byte up, so the layout doesn't depend on the
    // host's byte order and negative values are well defined. Int(4096) appends 00 10 00 00.
    Image& Int(int32_t V) {
        for (int i = 0; i < 4; ++i)
            B.push_back(static_cast<uint8_t>(static_cast<uint32_t>(V) >> (8 * i)));
        return *this;
    }
    Image& Int64(int64_t V) {
        for (int i = 0; i < 8; ++i)
            B.push_back(static_cast<uint8_t>(static_cast<uint64_t>(V) >> (8 * i)));
        return *this;
    }
    Image& Bool(bool V) {
        B.push_back(V ? 1 : 0);
        return *this;
    }
    // A string is its byte count as an Int followed by the bare bytes, with no terminator: "Sales"
    // takes 9 bytes, 05 00 00 00 and then the letters. An empty string is four zero bytes.
    Image& Str(const std::string& S) {
        Int(static_cast<int32_t>(S.size()));
        B.insert(B.end(), S.begin(), S.end());
        return *this;
    }
    // ID, Name, Description, Hidden, ReadOnly.
    Image& Named(int32_t ID, const std::string& Name, const std::string& Description) {
        return Int(ID).Str(Name).Str(Description).Bool(false).Bool(false);
    }
    // ID, Hidden, ReadOnly.
    Image& Nameless(int32_t ID) { return Int(ID).Bool(false).Bool(false); }
};

// Copies from the start of the stream's memory up to its size, so the current position doesn't
// matter and a just written stream needs no rewinding.
std::vector<uint8_t> Bytes(const TBVXMemoryStream& S) {
    return std::vector<uint8_t>(S.Memory, S.Memory + S.Size());
}

// Loads an image into Config and then requires that nothing is left over, so a field laid out with
// the wrong width fails here even when the values happen to agree. When LoadFromStream throws, the
// position check is skipped and the exception reaches the caller, which the tests for refused
// images rely on.
void Read(TBVXConfig& Config, const std::vector<uint8_t>& B) {
    TBVXMemoryStream stream;
    stream.Write(B.data(), static_cast<int32_t>(B.size()));
    stream.SetPosition(0);
    Config.LoadFromStream(stream);
    EXPECT_EQ(stream.GetPosition(), stream.Size()) << "the whole image is read";
}

using testing::Names;

TEST(ConfigRoot, BuiltInObjectsInTheirOrder) {
    TBVXConfig config;
    EXPECT_EQ(config.ID, 1);
    EXPECT_EQ(config.Version, 0);
    EXPECT_FALSE(config.Modified);
    EXPECT_FALSE(config.HasName());
    EXPECT_EQ(config.GetTypeName(), "configuration");
    EXPECT_EQ(Names(*config.WordGenerators), (std::vector<std::string>{"Default"}));
    EXPECT_EQ(config.DefaultWordGenerator->Description, "Default Word Generator");
    EXPECT_EQ(Names(*config.Databases),
              (std::vector<std::string>{"Configuration", "__Cursor__Cache"}));
    EXPECT_EQ(config.CursorCacheDatabase->Description, "Cached Cursors Database");
    EXPECT_TRUE(config.CursorCacheDatabase->System);
    EXPECT_FALSE(config.CursorCacheDatabase->ReadOnly);
    // IDs in the order of creation, each list assigning its item's ID.
    EXPECT_LT(config.DefaultWordGenerator->ID, config.SystemUser->ID);
    EXPECT_LT(config.SystemUser->ID, config.AdministratorsRole->ID);
    EXPECT_LT(config.AdministratorsRole->ID, config.PublicRole->ID);
    EXPECT_LT(config.PublicRole->ID, config.AdministratorUser->ID);
    EXPECT_LT(config.AdministratorUser->ID, config.ConfigurationDatabase->ID);
    EXPECT_LT(config.ConfigurationDatabase->ID, config.CursorCacheDatabase->ID);
    // The chain above compares with "less than" because other objects draw on the same IDs in
    // between, such as the Administrator's own role entry. Only the first is fixed here; the
    // hand-made older images depend on several more of them.
    EXPECT_EQ(config.DefaultWordGenerator->ID, 3);
    EXPECT_EQ(config.Users->MaxCount(), 4096);
    EXPECT_EQ(config.Databases->MaxCount(), 4096);
    EXPECT_EQ(config.Jobs->MaxCount(), 4096);
    EXPECT_EQ(config.Stores->MaxCount(), 4096);
    EXPECT_EQ(config.Modules->MaxCount(), 1024);
    // The largest 32-bit signed value, so roles have in effect no limit, unlike the lists above.
    EXPECT_EQ(config.Roles->MaxCount(), 2147483647);
}

TEST(ConfigRoot, ListClassesNameTheirSystemTables) {
    struct Case {
        const TBVXConfigObjectsClassRef& list;
        const char* className;
        const char* table;
    };
    const Case kCases[] = {
        {TBVXUsers::ClassType(), "TBVXUsers", "Users"},
        {TBVXRoles::ClassType(), "TBVXRoles", "Roles"},
        {TBVXUserRoles::ClassType(), "TBVXUserRoles", "UserRoles"},
        {TBVXAuthorizations::ClassType(), "TBVXAuthorizations", "Authorizations"},
        {TBVXDatabaseContainers::ClassType(), "TBVXDatabaseContainers", "Databases"},
        {TBVXDatabasePrivileges::ClassType(), "TBVXDatabasePrivileges", "DatabasePrivileges"},
        {TBVXStores::ClassType(), "TBVXStores", "Stores"},
        {TBVXStorePrivileges::ClassType(), "TBVXStorePrivileges", "StorePrivileges"},
        {TBVXStoreFiles::ClassType(), "TBVXStoreFiles", "Files"},
        {TBVXJobs::ClassType(), "TBVXJobs", "Jobs"},
        {TBVXModules::ClassType(), "TBVXModules", "Modules"},
        {TBVXTextFilters::ClassType(), "TBVXTextFilters", "TextFilters"},
        {TBVXWordGenerators::ClassType(), "TBVXWordGenerators", "WordGenerators"},
        {TBVXMigrators::ClassType(), "TBVXMigrators", "Migrators"},
        {TBVXMigratorParams::ClassType(), "TBVXMigratorParams", "MigratorParams"},
        {TBVXMigratorTables::ClassType(), "TBVXMigratorTables", "MigratorTables"},
        {TBVXMigratorViews::ClassType(), "TBVXMigratorViews", "MigratorViews"},
        {TBVXMigratorFunctions::ClassType(), "TBVXMigratorFunctions", "MigratorFunctions"},
        {TBVXMigratorProcedures::ClassType(), "TBVXMigratorProcedures", "MigratorProcedures"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(c.list.ClassName(), c.className);
        EXPECT_EQ(c.list.GetSystemTableName(), c.table);
        EXPECT_TRUE(c.list.InheritsFrom(&TBVXConfigObjects::ClassType()));
        // Each class reference must be able to make its list without an owner, and the cast proves
        // that what comes back is a list of configuration objects and not merely a configuration
        // object.
        std::unique_ptr<TBVXConfigObject> made = c.list.Create(nullptr);
        EXPECT_NE(dynamic_cast<TBVXConfigObjects*>(made.get()), nullptr);
    }
    // Authorizations lists the same users and roles that the Users and Roles lists hold, so it
    // must not own them, or they would be freed twice.
    EXPECT_FALSE(TBVXAuthorizations(nullptr).OwnsObjects());
}

// Compares a saved image byte by byte with one laid out by hand, then reads it into a second
// configuration. Built-in objects other than the Administrator are left out: the word generator,
// role and database counts are 0 although the configuration has such objects, and the user count
// is 1 although System is there too.
TEST(ConfigRoot, ANewConfigurationImageHoldsOnlyTheAdministrator) {
    TBVXConfig config;
    config.Version = 20500;
    TBVXMemoryStream stream;
    // Set by hand so that the check after saving shows SaveToStream clearing the flag; a new
    // configuration already starts with it false.
    config.Modified = true;
    config.SaveToStream(stream, false);
    EXPECT_FALSE(config.Modified);
    const TBVXUser& admin = *config.AdministratorUser;
    Image want;
    want.Int64(20500).Int(config.LastID);
    want.Int(0).Int(0).Int(0);  // text filters, word generators, migrators
    want.Int(1).Named(admin.ID, "Administrator", "Administrator User").Str("");
    want.Str("Kwplantern").Int64(admin.PasswordLastChanged).Bool(false).Int(2).Int(4096);
    // The one role entry of the Administrator: its own ID, the role by ID, and "System" by name.
    // The role itself isn't in the image, so its ID has to resolve to the built-in role of whoever
    // reads it.
    want.Int(1).Nameless(admin.Roles->Item(0)->ID).Int(config.AdministratorsRole->ID).Str("System");
    want.Int(0).Int(0).Int(0).Int(0).Int(0);  // roles, databases, jobs, stores, modules
    EXPECT_EQ(Bytes(stream), want.B);

    TBVXConfig other;
    const int32_t lastID = config.LastID;
    // Both configurations are built alike and would hold the same LastID anyway. Lowering it first
    // makes the later comparison prove that the value came from the image.
    other.LastID = 2;
    Read(other, want.B);
    EXPECT_FALSE(other.Modified);
    EXPECT_EQ(other.LastID, lastID);
    EXPECT_EQ(other.Version, 20500);
    EXPECT_EQ(Names(*other.Users), (std::vector<std::string>{"System", "Administrator"}));
    EXPECT_EQ(other.AdministratorUser->ID, admin.ID);
    // The Public role and the configuration database aren't in the image. Their IDs agree because
    // each configuration creates its built-in objects in the same order.
    EXPECT_EQ(other.PublicRole->ID, config.PublicRole->ID);
    EXPECT_EQ(other.ConfigurationDatabase->ID, config.ConfigurationDatabase->ID);
    EXPECT_TRUE(other.AdministratorUser->HasRole(*other.AdministratorsRole));
    // IDs continue from the stored LastID.
    TBVXUser* bob = CreateUser(other, "Bob");
    EXPECT_EQ(bob->ID, lastID + 1);
}

// Reading an image into a configuration that already has objects merges the two: objects found in
// both are updated in place, and those absent from the image are removed and reported through
// ObjectRemoved.
TEST(ConfigRoot, ReReadingKeepsObjectsAndDropsVanishedOnes) {
    TBVXConfig config;
    testing::TCatalogsOnDemand catalogs(config);
    config.Version = 20500;
    TBVXUser* ann = CreateUser(config, "Ann");
    // The image is taken between the two users, so it knows Ann but not Bob. Reading it back must
    // therefore keep the one and remove the other.
    TBVXMemoryStream first;
    config.SaveToStream(first, false);
    CreateUser(config, "Bob");
    std::vector<std::string> removed;
    config.ObjectRemoved = [&](TBVXConfigObject* O) { removed.push_back(O->GetName()); };
    ann->Description = "changed in memory";
    first.SetPosition(0);
    config.LoadFromStream(first);
    EXPECT_EQ(Names(*config.Users), (std::vector<std::string>{"System", "Administrator", "Ann"}));
    // Compares pointers, not names: code that holds a user across a re-read must still have the
    // live object, with its fields overwritten from the image, as the reset Description shows.
    EXPECT_EQ(config.Users->FindUser("Ann", true), ann) << "the object keeps its identity";
    EXPECT_EQ(ann->Description, "");
    EXPECT_EQ(removed, (std::vector<std::string>{"Bob"}));
    // The combined list follows the merge as well: Bob has left it, and the users stand before the
    // roles.
    EXPECT_EQ(
        Names(*config.Authorizations),
        (std::vector<std::string>{"System", "Administrator", "Ann", "Administrators", "Public"}));

    // The stored Administrator dropped elsewhere: the reference goes with it.
    DropObject(*config.Users, config.AdministratorUser);
    // DropObject deletes the user, so a pointer kept here would dangle. After this the
    // configuration has no Administrator, and CreateUser without a Grantor would pass a null one.
    EXPECT_EQ(config.AdministratorUser, nullptr);
}

// The built-in users leave 3 as the first free index, so A, B and C get 3, 4 and 5. With A and B
// dropped, D takes 3 and E takes 4; C still holds 5, so F gets 6.
TEST(ConfigRoot, LockIndexesReuseTheSmallestFreeOne) {
    TBVXConfig config;
    testing::TCatalogsOnDemand catalogs(config);
    TBVXUser* a = CreateUser(config, "A");
    TBVXUser* b = CreateUser(config, "B");
    CreateUser(config, "C");
    EXPECT_EQ(a->LockIndex, 3);
    EXPECT_EQ(b->LockIndex, 4);
    DropObject(*config.Users, b);
    DropObject(*config.Users, a);
    EXPECT_EQ(CreateUser(config, "D")->LockIndex, 3);
    EXPECT_EQ(CreateUser(config, "E")->LockIndex, 4);
    EXPECT_EQ(CreateUser(config, "F")->LockIndex, 6);
    // Jobs, stores and modules are numbered apart from the users: their lists are empty, so each
    // starts at 1 however many users there are.
    EXPECT_EQ(config.NextJobLockIndex(), 1);
    EXPECT_EQ(config.NextStoreLockIndex(), 1);
    EXPECT_EQ(config.NextModuleLockIndex(), 1);
}

TEST(ConfigRoot, NewerImagesAreRefused) {
    TBVXConfig config;
    Image image;
    // One above the 20500 that the other tests write and read. The image stops after its 12-byte
    // header, so the refusal has to come from the version and not from the contents.
    image.Int64(20501).Int(99);
    const EBVXException e = CatchEngineError([&] { Read(config, image.B); });
    EXPECT_EQ(e.ErrorCode, 100);
    // The two blanks before the bracket are expected: the configuration has no name, and the
    // message leaves its place empty.
    EXPECT_EQ(e.ErrorMsg,
              "There is an error in the metadata for the configuration  (The object has been "
              "updated by a newer version of the engine)");
    // The refused version must not be stored; the configuration still reports the 0 it was built
    // with.
    EXPECT_EQ(config.Version, 0);
}

TEST(ConfigRoot, ValidateCoversTheListsOfTheConfiguration) {
    TBVXConfig config;
    EXPECT_NO_THROW(config.Validate());
    std::unique_ptr<TBVXConfigObject> made = config.Jobs->NewItem();
    auto* job = static_cast<TBVXJob*>(made.get());
    job->Name = "Monthly";
    config.Jobs->Add(job);
    // Released only after Add, so that the job is still freed if Add throws. From here on the list
    // holds it.
    made.release();
    // Changed once the job is in the list, so the error can come only from Validate descending
    // from the configuration into its jobs.
    job->ScheduleType = stMonthly;
    const EBVXException e = CatchEngineError([&] { config.Validate(); });
    EXPECT_EQ(e.ErrorCode, 100);
    EXPECT_EQ(e.ErrorMsg,
              "There is an error in the metadata for the job Monthly (Day number for month must "
              "be between 1 and 31)");
}

// Older images: Bob, a database Sales owned by Bob with one grant, a job, a
// migrator (after 1.02), a store (2.00 on). IDs as an older engine gave them.
struct OldImage {
    int64_t version;
    std::vector<uint8_t> bytes;
};

// Lays out one configuration as the given version stored it. The three versions tested fall on
// different sides of the limits: 10200 has neither migrators nor the encryption flag, 10700 has
// both but stores the database's owner by ID, and 20300 stores the owner by name and adds stores.
// Migrators begin after 10200, while owner names begin at 20000 itself.
OldImage OldConfiguration(int64_t Version) {
    const bool migrators = Version > 10200;
    const bool encrypted = Version > 10600;
    const bool owners = Version >= 20000;
    Image i;
    i.Int64(Version).Int(500);
    i.Int(0).Int(0);  // text filters, word generators
    if (migrators) i.Int(1).Named(60, "FromLegacy", "").Str("Legacy");
    // users: Administrator (ID 7 as built), Bob
    i.Int(2);
    i.Named(7, "Administrator", "Administrator User").Str("admin").Bool(false).Int(2).Int(4096);
    // Role IDs 5 and 6 are the built-in Administrators and Public, which the image doesn't carry
    // (its role count is 0). They must match what a new configuration assigns, so a change in the
    // order of creation breaks these images.
    i.Int(1).Nameless(8).Int(5).Str("System");
    i.Named(50, "Bob", "").Str("pw").Bool(false).Int(3).Int(4096);
    i.Int(1).Nameless(51).Int(6).Str("Administrator");
    i.Int(0);  // roles
    i.Int(1).Named(52, "Sales", "Sales data");
    if (owners)
        i.Str("Bob");
    else
        i.Int(50);
    i.Int(1).Nameless(53).Int(0).Str("Bob").Str("System");
    i.Str("/srv/sales").Bool(false);
    // The flag is missing altogether in older images, not written as false. One byte too many
    // would shift every field after it.
    if (encrypted) i.Bool(true);
    i.Int(4096);
    i.Int(1).Named(54, "Nightly", "");  // jobs
    i.Str("Bob").Str("Night").Int(1).Int(10).Int(20).Int(30).Int(40).Int(0);
    // One flag for each weekday, starting with Monday: only the first is set, and GetDaysText is
    // later expected to return "Mon".
    for (int d = 0; d < 7; ++d) i.Bool(d == 0);
    i.Int(0).Int(0).Int(0);
    for (int m = 0; m < 12; ++m) i.Bool(true);
    i.Str("BEGIN END").Int64(0).Int(1);
    if (Version >= 20000) {
        i.Int(1).Named(55, "Backups", "");
        i.Str("Bob").Int(0);  // owner, no grants
        i.Int(1).Str("/srv/backups").Bool(false).Str("127.0.0.1").Str("").Int(12010).Str("");
        i.Str("").Bool(false).Str("mossyharbor").Int(6).Int(180).Bool(true).Int(60);
        i.Str("").Str("").Str("").Int(1);
    }
    // No module count follows the stores, whereas an image of 20500 ends with one. The reader has
    // to decide by version, and the modules come out empty.
    return {Version, i.B};
}

TEST(ConfigRoot, ImagesOfOlderVersionsRead) {
    for (int64_t version : {10200, 10700, 20300}) {
        SCOPED_TRACE(version);
        TBVXConfig config;
        Read(config, OldConfiguration(version).bytes);
        EXPECT_EQ(config.Version, version);
        EXPECT_EQ(config.LastID, 500);
        EXPECT_EQ(config.AdministratorUser->Password, "admin");
        TBVXUser* bob = config.Users->FindUser("Bob", true);
        // These images have no time of the password change, so the reader leaves 0. The default
        // collation below is absent in the same way.
        EXPECT_EQ(bob->PasswordLastChanged, 0);
        EXPECT_TRUE(bob->HasRole(*config.PublicRole));
        TBVXDatabaseContainer* sales = config.Databases->FindDatabase("Sales", true);
        EXPECT_EQ(sales->OwnerName, "Bob") << "read from the owner's ID before 2.00";
        EXPECT_EQ(sales->Path, "/srv/sales");
        EXPECT_EQ(sales->EncryptedCatalog, version > 10600);
        EXPECT_EQ(sales->DefaultCollation, 0);
        EXPECT_TRUE(sales->HasPrivilege(*bob, piSelect));
        TBVXJob* job = config.Jobs->FindJob("Nightly", true);
        EXPECT_EQ(job->Version, 10000);
        EXPECT_EQ(job->ConfigVersion, 0);
        EXPECT_EQ(job->GetDaysText(), "Mon");
        EXPECT_EQ(job->Definition->Text, "BEGIN END");
        // The job stores its user by name, and the lookup must end at the very object read from
        // the user list.
        EXPECT_EQ(job->GetRunAsUser(), bob);
        EXPECT_EQ(config.Migrators->Count, version > 10200 ? 1 : 0);
        EXPECT_EQ(config.Stores->Count, version >= 20000 ? 1 : 0);
        if (version >= 20000) {
            TBVXStore* store = config.Stores->FindStore("Backups", true);
            EXPECT_EQ(store->GetStoreTypeName(), "Local");
            EXPECT_EQ(store->Path, "/srv/backups");
            EXPECT_EQ(store->OwnerName, "Bob");
        }
        EXPECT_EQ(config.Modules->Count, 0);
        EXPECT_FALSE(config.Modified);
    }
}

TEST(ConfigRoot, AnOwnerIDThatIsNotAUserIsRefused) {
    // A version before 2.00, since only those store the database's owner as an ID that can fail to
    // resolve.
    OldImage old = OldConfiguration(10700);
    // The database's owner ID (Bob, 50) follows its name and description.
    const std::vector<uint8_t> sales = {5, 0, 0, 0, 'S', 'a', 'l', 'e', 's'};
    // Searching with the length in front finds the name and not the description: "Sales data"
    // starts with the same letters but has the length 10.
    auto at = std::search(old.bytes.begin(), old.bytes.end(), sales.begin(), sales.end());
    ASSERT_NE(at, old.bytes.end());
    // Skips the name with its length (9), the description's length (4), its text (10) and the
    // Hidden and ReadOnly flags (2): 25 bytes from the match to the owner ID. Its lowest byte is
    // the whole value, so changing 50 to 77 there is enough.
    const size_t owner = static_cast<size_t>(at - old.bytes.begin()) + 9 + 4 + 10 + 2;
    ASSERT_EQ(old.bytes[owner], 50);
    old.bytes[owner] = 77;
    TBVXConfig config;
    const EBVXException e = CatchEngineError([&] { Read(config, old.bytes); });
    EXPECT_EQ(e.ErrorCode, 401);
    EXPECT_EQ(e.ErrorMsg, "The user 77 does not exist");
}

TEST(ConfigRoot, DamagedImagesRaiseEngineErrors) {
    const std::vector<uint8_t> good = OldConfiguration(20300).bytes;
    for (size_t cut :
         {size_t{0}, size_t{4}, size_t{12}, size_t{40}, good.size() / 2, good.size() - 1}) {
        SCOPED_TRACE(cut);
        TBVXConfig config;
        TBVXMemoryStream stream;
        stream.Write(good.data(), static_cast<int32_t>(cut));
        stream.SetPosition(0);
        try {
            // A cut that loads without an exception is accepted. What the test demands is that
            // anything thrown is an engine error with one of the listed codes; another exception
            // type would escape the handler and fail the test.
            config.LoadFromStream(stream);
        } catch (const EBVXException& e) {
            EXPECT_TRUE(e.ErrorCode == 100 || e.ErrorCode == 401 || e.ErrorCode == 400 ||
                        e.ErrorCode == 406)
                << e.ErrorCode << " " << e.ErrorMsg;
        }
    }
    Image huge;
    // A user count far above the list's limit of 4096, with no users behind it. It must be refused
    // as a number, before the reader tries to take in that many entries.
    huge.Int64(20500).Int(10).Int(0).Int(0).Int(0).Int(1000000);
    TBVXConfig config;
    const EBVXException e = CatchEngineError([&] { Read(config, huge.B); });
    EXPECT_EQ(e.ErrorCode, 100);
    EXPECT_EQ(e.ErrorMsg,
              "There is an error in the metadata for the user  (The number of users in the "
              "image is not valid (1000000))");
}

TEST(DatabaseEntries, ImageCopyAndLockRegions) {
    TBVXConfig config;
    config.Version = 20500;
    TBVXUser* bob = CreateUser(config, "Bob");
    TBVXDatabaseContainer* sales = CreateDatabase(config, "Sales", bob, "/srv/sales");
    sales->SetEncryptedCatalog(true);
    sales->SetDefaultCollation(1033);
    sales->Setting32 = 7;
    sales->SetAttributes("a=b");
    TBVXMemoryStream image;
    sales->SaveToStream(image, false);
    image.SetPosition(0);
    // Stands outside the Databases list, so it can carry the same name as the original without
    // clashing, and it lives on the stack with no list to free it.
    TBVXDatabaseContainer copy(&config);
    copy.LoadFromStream(image);
    EXPECT_EQ(image.GetPosition(), image.Size());
    EXPECT_TRUE(copy.Equals(*sales));
    EXPECT_EQ(copy.OwnerName, "Bob");
    EXPECT_EQ(copy.Path, "/srv/sales");
    EXPECT_TRUE(copy.EncryptedCatalog);
    EXPECT_EQ(copy.DefaultCollation, 1033);
    EXPECT_EQ(copy.Setting32, 7);
    EXPECT_EQ(copy.Attributes, "a=b");
    EXPECT_EQ(copy.Privileges->Count, sales->Privileges->Count);
    TBVXDatabaseContainer assigned(&config);
    assigned.Assign(*sales);
    EXPECT_TRUE(assigned.Equals(*sales));
    EXPECT_EQ(assigned.DefaultCollation, 1033);

    struct Case {
        uint8_t kind;
        int64_t offset;
        int64_t length;
    };
    // Kinds 1 and 2 share one region, as do 3 and 4. The region of kind 5 ends where theirs
    // begins: 16789505 + 4096 = 16793601. Kind 6 has no region and gives zeros.
    const Case kCases[] = {{1, 4096, 4096},         {2, 4096, 4096},     {3, 16793601, 16777216},
                           {4, 16793601, 16777216}, {5, 16789505, 4096}, {6, 0, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(sales->LockOffset(c.kind), c.offset);
        EXPECT_EQ(sales->LockLength(c.kind), c.length);
    }
    const EBVXException e = CatchEngineError([&] { sales->RaiseCatalogNotRead(); });
    EXPECT_EQ(e.ErrorMsg,
              "There is an error in the metadata for the database Sales (The catalog was not "
              "read properly)");
}

}  // namespace
}  // namespace config_test
}  // namespace dbengine
