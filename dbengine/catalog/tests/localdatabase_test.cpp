// Tests of the local database manager: what its construction makes, the
// database folder, where its catalog and lock files lie, the session slot it
// shares with the configuration's lock file, its errors and checks, and its
// catalog file.
#include "dbengine/catalog/localdatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tests/configfiles_bytes.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_database_doubles.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace localdatabase_test {
namespace {

// Gives each test one engine, one in-memory file store and a database container named Books.
// Sessions and managers are made inside the tests as locals, so they are destroyed before the
// engine, files and container they point to.
class LocalDatabaseTest : public ::testing::Test {
  protected:
    LocalDatabaseTest() {
        Database.Name = "Books";
        Database.Path = "Books";
    }

    // DatabaseFiles is where the database's own files go and may differ from the session's files;
    // several tests pass another store to tell the two apart. The manager is made but not opened.
    std::unique_ptr<TTestDatabaseManager> MakeManager(TDatabaseSession& Owner,
                                                      TBVXFileManager* DatabaseFiles,
                                                      bool HasInformation = true) {
        return std::make_unique<TTestDatabaseManager>(&Database, HasInformation, &Owner.Session,
                                                      DatabaseFiles);
    }

    // Members are destroyed in reverse order, so the engine, declared first, goes last.
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager Files{nullptr};
    TDatabaseTestConfig Config;
    // Takes the address of Config, which therefore has to be declared before it.
    TBVXDatabaseContainer Database{&Config};
};

TEST_F(LocalDatabaseTest, CreateMakesTheCatalogItsFilesAndTheManagerLists) {
    // Both flags are set before the manager is made, because the catalog it creates is expected to
    // carry them.
    Database.SetSystem(true);
    Database.SetInternal(true);
    TDatabaseSession Owner(Engine.get(), Config, &Files);
    Owner.Open();
    auto Manager = MakeManager(Owner, &Files, false);

    EXPECT_EQ(Manager->SessionManager, &Owner.Session);
    EXPECT_EQ(Manager->Database, &Database);
    EXPECT_EQ(Manager->FileManager, &Files);
    ASSERT_NE(Manager->Catalog, nullptr);
    // The manager owns the catalog; the container holds only a plain pointer to it.
    EXPECT_EQ(Database.Catalog, Manager->Catalog.get());
    EXPECT_EQ(Manager->Catalog->Name, "Books");
    EXPECT_EQ(Manager->Catalog->Parent, &Database);
    EXPECT_TRUE(Manager->Catalog->System);
    EXPECT_TRUE(Manager->Catalog->Internal);
    // Making a manager does not open the database, so no use is counted yet.
    EXPECT_EQ(Manager->UseCount, 0);
    EXPECT_FALSE(Manager->HasInformationSchema);
    EXPECT_FALSE(Manager->InformationDefined);

    ASSERT_NE(Manager->LockManager, nullptr);
    EXPECT_EQ(Manager->LockManager->Owner, &Database);
    EXPECT_EQ(Manager->LockManager->LockFileName, "BVXDatabase.BVXLck");
    ASSERT_NE(Manager->CatalogManager, nullptr);
    EXPECT_EQ(Manager->CatalogManager->Root, Manager->Catalog.get());
    // The catalog manager works with the very lock manager of the database manager, not with one
    // of its own, so both go by the same lock file.
    EXPECT_EQ(Manager->CatalogManager->LockManager, Manager->LockManager.get());
    EXPECT_EQ(Manager->CatalogManager->FileName, "BVXDatabase.BVXCat");
    // The backup name is the full catalog file name, extension included, with ".Old" added.
    EXPECT_EQ(Manager->CatalogManager->BackupFileName, "BVXDatabase.BVXCat.Old");
    EXPECT_FALSE(Manager->CatalogManager->Encrypted);

    ASSERT_NE(Manager->TableManagers, nullptr);
    ASSERT_NE(Manager->ViewManagers, nullptr);
    ASSERT_NE(Manager->RoutineManagers, nullptr);
    EXPECT_EQ(Manager->TableManagers->Handles->Capacity(), 4096);
    EXPECT_EQ(Manager->ViewManagers->GetCapacity(), 4096);
    EXPECT_EQ(Manager->RoutineManagers->GetCapacity(), 4096);
    EXPECT_EQ(Manager->TableManagers->DatabaseManager, Manager.get());

    // The container outlives the manager here. Its pointer to the catalog would dangle if freeing
    // the manager did not clear it.
    Manager.reset();
    EXPECT_EQ(Database.Catalog, nullptr) << "the container forgets the freed catalog";
}

TEST_F(LocalDatabaseTest, CatalogFileNamesFollowTheSessionsSettings) {
    TDatabaseSession Owner(Engine.get(), Config, &Files);
    // The settings are changed before the manager is made, which takes its names from them.
    // "Shelf" with ".Cat" gives the catalog file, and the lock file has no name of its own: it is
    // the catalog name with the lock extension, "Shelf.Lck".
    Owner.Session.Settings->SetCatalogName("Shelf");
    Owner.Session.Settings->SetCatalogExtension(".Cat");
    Owner.Session.Settings->SetLockExtension(".Lck");
    Owner.Open();
    auto Manager = MakeManager(Owner, &Files);
    EXPECT_EQ(Manager->CatalogManager->FileName, "Shelf.Cat");
    EXPECT_EQ(Manager->CatalogManager->BackupFileName, "Shelf.Cat.Old");
    EXPECT_EQ(Manager->LockManager->LockFileName, "Shelf.Lck");
}

// One configuration folder and one database path, with the folder the manager should work out from
// the two.
struct TPathCase {
    const char* ConfigPath;
    const char* Path;
    const char* Expected;
};

TEST_F(LocalDatabaseTest, DatabasePathIsTheEntrysPathOrBelowTheConfigurationFolder) {
    // A path that begins with a slash, a backslash or a drive letter is used as it stands; others
    // go below the configuration folder. A separator is added only if the folder does not end in
    // one, so "/srv/help" and "/srv/help/" both give "/srv/help/Books". Backslashes inside a path
    // are not converted. Without a configuration folder the path stands alone, and an empty path
    // gives the folder with its separator.
    const TPathCase kCases[] = {
        {"/srv/help", "Books", "/srv/help/Books"},
        {"/srv/help/", "Books", "/srv/help/Books"},
        {"/srv/help", "shelves/Books", "/srv/help/shelves/Books"},
        {"/srv/help", "shelves\\Books", "/srv/help/shelves\\Books"},
        {"/srv/help", "/data/Books", "/data/Books"},
        {"/srv/help", "\\data\\Books", "\\data\\Books"},
        {"/srv/help", "C:\\Books", "C:\\Books"},
        {"/srv/help", "C:/Books", "C:/Books"},
        {"C:\\cfg\\", "Books", "C:\\cfg\\Books"},
        {"C:\\cfg", "Books", "C:\\cfg/Books"},
        {"", "Books", "Books"},
        {"/srv/help", "", "/srv/help/"},
    };
    for (const TPathCase& Case : kCases) {
        SCOPED_TRACE(std::string(Case.ConfigPath) + " | " + Case.Path);
        // Each case has a session and manager of its own. The session is never opened, so the path
        // depends only on the settings and the container's entry.
        TDatabaseSession Owner(Engine.get(), Config, &Files);
        Owner.Session.Settings->SetConfigPath(Case.ConfigPath);
        Database.Path = Case.Path;
        auto Manager = MakeManager(Owner, &Files);
        EXPECT_EQ(Manager->GetDatabasePath(), Case.Expected);
    }
}

TEST_F(LocalDatabaseTest, CatalogAndLockFilesLieInTheDatabasesFolder) {
    // Declared before the loop so that it outlives each manager that is given it.
    TBVXOSFileManager Disk(nullptr);
    struct TCase {
        const char* Name;
        bool InMemory;
        bool SessionPrivate;
        const char* Folder;  // the session number stands where "#" is
    };
    // The kind of file manager decides the form of the folder. On disk it lies below the
    // configuration path, and the session-private flag makes no difference. In memory it begins
    // with "host:7/", and the flag puts the session number and another level in front of the
    // database's folder.
    const TCase kCases[] = {
        {"OnDisk", false, false, "/cfg/Books/"},
        {"SessionPrivateFlagIgnoredOnDisk", false, true, "/cfg/Books/"},
        {"InMemory", true, false, "host:7/Books/"},
        {"InMemorySessionPrivate", true, true, "host:7/#/Reports/Books/"},
    };
    for (const TCase& Case : kCases) {
        SCOPED_TRACE(Case.Name);
        TDatabaseSession Owner(Engine.get(), Config, &Files);
        Owner.Open();
        // Set before the manager is made, and in each case, since the container is shared by all
        // of them.
        Database.SessionPrivate = Case.SessionPrivate;
        // The casts give both branches the common base type that the conditional expression needs.
        auto Manager = MakeManager(Owner, Case.InMemory ? static_cast<TBVXFileManager*>(&Files)
                                                        : static_cast<TBVXFileManager*>(&Disk));
        std::string Folder = Case.Folder;
        // The session number is known only at run time, so it is filled in here. For session
        // number 5 the last case would expect "host:7/5/Reports/Books/".
        const size_t Mark = Folder.find('#');
        if (Mark != std::string::npos)
            Folder.replace(Mark, 1, std::to_string(Owner.Session.GetSessionNumber()));
        EXPECT_EQ(DatabaseFilesFolder(*Manager), Folder);
        EXPECT_EQ(Manager->CatalogManager->GetFileName(), Folder + "BVXDatabase.BVXCat");
        EXPECT_EQ(Manager->CatalogManager->GetBackupFileName(), Folder + "BVXDatabase.BVXCat.Old");
        EXPECT_EQ(Manager->LockManager->GetLockFileName(), Folder + "BVXDatabase.BVXLck");
    }
}

TEST_F(LocalDatabaseTest, InMemoryCatalogIsCreatedUnderItsName) {
    TDatabaseSession Owner(Engine.get(), Config, &Files);
    Owner.Open();
    auto Manager = MakeManager(Owner, &Files);
    // The lock file is activated before the catalog is opened, the order kept wherever these tests
    // open the catalog directly.
    Manager->LockManager->Activate();
    Manager->CatalogManager->Open();
    // Opening the catalog in an empty store creates it, and the finished file must stand under its
    // real name, with nothing left under the backup name.
    EXPECT_TRUE(Files.FileExists("host:7/Books/BVXDatabase.BVXCat"));
    EXPECT_FALSE(Files.FileExists("host:7/Books/BVXDatabase.BVXCat.Old"));
    // A newly created catalog starts with a change counter of 1.
    EXPECT_EQ(Manager->CatalogManager->ChangeCounter, 1);
}

TEST_F(LocalDatabaseTest, OneSessionHasTheSameSlotInBothLockFiles) {
    // Another session takes the first slot of the configuration's lock file
    // and opens no database, so the lowest free slot of the database's lock
    // file is not the session's own.
    TDatabaseSession First(Engine.get(), Config, &Files);
    // The order of the two opens decides the slots: First gets 1 and Second gets 2. The assertions
    // below hold that fast, since the test shows nothing if Second has slot 1.
    First.Open();
    TDatabaseSession Second(Engine.get(), Config, &Files);
    Second.Open();
    ASSERT_EQ(First.ConfigLocks->SessionID, 1);
    ASSERT_EQ(Second.ConfigLocks->SessionID, 2);

    auto Manager = MakeManager(Second, &Files);
    // The slot is already set before the lock file is activated.
    EXPECT_EQ(Manager->LockManager->SessionID, 2) << "taken at creation";
    Manager->LockManager->Activate();
    // Slot 1 is free in the database's lock file, yet activating must keep 2. Taking the lowest
    // free slot would give the session two different numbers.
    EXPECT_EQ(Manager->LockManager->SessionID, 2);
    EXPECT_EQ(Manager->LockManager->GetSessionID(), Second.ConfigLocks->GetSessionID());
}

TEST_F(LocalDatabaseTest, SharedInMemoryConfigurationLeavesTheSlotToTheDatabasesLockFile) {
    TDatabaseSession First(Engine.get(), Config, &Files);
    // Set before the session opens, because it decides how the configuration is held.
    First.Session.Settings->SetConfigMemory(true);
    First.Open();
    TDatabaseSession Second(Engine.get(), Config, &Files);
    Second.Session.Settings->SetConfigMemory(true);
    Second.Open();
    // Slot 2 in the configuration makes the outcome visible: a shared slot would give 2 below, an
    // independent one gives 1.
    ASSERT_EQ(Second.ConfigLocks->SessionID, 2);

    auto Manager = MakeManager(Second, &Files);
    // Here 0 means that no slot has been taken yet; one is chosen only when the lock file is
    // activated.
    EXPECT_EQ(Manager->LockManager->SessionID, 0);
    Manager->LockManager->Activate();
    EXPECT_EQ(Manager->LockManager->SessionID, 1) << "the lowest free slot of its own file";

    // A private in-memory configuration shares its slot again.
    TDatabaseSession Third(Engine.get(), Config, &Files);
    Third.Session.Settings->SetConfigMemory(true);
    Third.Session.Settings->SetPrivateConfig(true);
    Third.Open();
    // A second container is needed because Manager is still alive and Database points to its
    // catalog.
    TBVXDatabaseContainer Other(&Config);
    Other.Name = "Letters";
    TTestDatabaseManager Private(&Other, true, &Third.Session, &Files);
    // The slot is compared straight after construction, without activating, as with the on-disk
    // configuration.
    EXPECT_EQ(Private.LockManager->SessionID, Third.ConfigLocks->SessionID);
}

// Raise gets the manager as an argument, so the cases need not capture anything and the table can
// be built apart from the manager.
struct TErrorCase {
    const char* Name;
    std::function<void(TBVXLocalDatabaseManager&)> Raise;
    int32_t Code;
    const char* Message;
};

TEST_F(LocalDatabaseTest, ErrorsNameTheDatabase) {
    TDatabaseSession Owner(Engine.get(), Config, &Files);
    Owner.Open();
    auto Manager = MakeManager(Owner, &Files);
    const TErrorCase kCases[] = {
        {"NotOpen", [](TBVXLocalDatabaseManager& M) { M.RaiseNotOpen("CREATE TABLE Loans"); }, 402,
         "The database Books must be open in order to perform this operation (CREATE TABLE "
         "Loans)"},
        {"ReadOnly", [](TBVXLocalDatabaseManager& M) { M.RaiseReadOnly("DROP TABLE Loans"); }, 403,
         "The database Books is read-only and this operation cannot be performed (DROP TABLE "
         "Loans)"},
        {"PathNotFound", [](TBVXLocalDatabaseManager& M) { M.RaisePathNotFound("/srv/Books"); },
         401, "The path specified for the database Books does not exist (/srv/Books)"},
        {"TransactionError",
         [](TBVXLocalDatabaseManager& M) { M.RaiseTransactionError("The log is full"); }, 404,
         "Transaction error: The log is full"},
        {"ActiveTransaction",
         [](TBVXLocalDatabaseManager& M) { M.RaiseActiveTransaction("BACKUP DATABASE"); }, 404,
         "Transaction error: This operation cannot be performed while the database Books has an "
         "active transaction (BACKUP DATABASE)"},
        {"NoTransaction", [](TBVXLocalDatabaseManager& M) { M.RaiseNoTransaction("COMMIT"); }, 404,
         "Transaction error: This operation cannot be performed without an active transaction on "
         "the database Books (COMMIT)"},
    };
    // Three of the cases share code 404, so only the full message tells them apart. The text
    // handed in ends up in parentheses after the sentence, except for the plain transaction error,
    // where it follows the prefix directly.
    for (const TErrorCase& Case : kCases) {
        SCOPED_TRACE(Case.Name);
        try {
            Case.Raise(*Manager);
            // Unlike ADD_FAILURE, this leaves the test at once, so the cases after it are not
            // tried.
            FAIL() << "nothing raised";
        } catch (const EBVXException& Error) {
            EXPECT_EQ(Error.ErrorCode, Case.Code);
            EXPECT_EQ(Error.ErrorMsg, Case.Message);
        }
    }
}

TEST_F(LocalDatabaseTest, ChecksRaiseOnlyWhenTheirConditionFails) {
    TDatabaseSession Owner(Engine.get(), Config, &Files);
    Owner.Open();
    auto Manager = MakeManager(Owner, &Files);
    // Turns a check into a number: the code of the error it raised, or 0 if it raised none. The
    // lambda has no declared return type, so both return statements must give the same type.
    const auto CodeOf = [](const std::function<void()>& Check) {
        try {
            Check();
        } catch (const EBVXException& Error) {
            return Error.ErrorCode;
        }
        return 0;
    };
    // The checks are wrapped once and called repeatedly, so each call sees the state of the
    // manager and container at that moment.
    const auto Open = [&] { Manager->CheckOpen("SELECT"); };
    const auto Writable = [&] { Manager->CheckWritable("INSERT"); };
    const auto NoTransaction = [&] { Manager->CheckNoTransaction("BACKUP"); };
    const auto Transaction = [&] { Manager->CheckTransaction("COMMIT"); };

    // The same check is made before and after the open, going from 402 to 0, so only the open can
    // have changed the answer.
    EXPECT_EQ(CodeOf(Open), 402);
    Manager->Open(LOCK_SHARED);
    EXPECT_EQ(CodeOf(Open), 0);

    EXPECT_EQ(CodeOf(Writable), 0);
    // The flag is changed on the container while the database is open and takes effect at the next
    // check, without a reopen.
    Database.ReadOnly = true;
    EXPECT_EQ(CodeOf(Writable), 403);

    EXPECT_EQ(CodeOf(NoTransaction), 0);
    EXPECT_EQ(CodeOf(Transaction), 404);
    // Sets the state bit directly instead of starting a transaction, so only the checks are under
    // test. Their answers swap: 0 and 404 before become 404 and 0 after.
    Database.ObjectState |= BVX_STATE_IN_TRANSACTION;
    EXPECT_EQ(CodeOf(NoTransaction), 404);
    EXPECT_EQ(CodeOf(Transaction), 0);
}

TEST_F(LocalDatabaseTest, SchemaFileManagers) {
    TDatabaseSession Owner(Engine.get(), Config, &Files);
    Owner.Open();
    // A store apart from the session's Files, so that finding it below shows the manager answers
    // with the database's files and not the session's.
    TBVXMemoryFileManager DatabaseFiles(nullptr);
    auto Manager = MakeManager(Owner, &DatabaseFiles);
    // An empty name means the default schema, and the name is matched without regard to case.
    EXPECT_EQ(Manager->GetSchemaFileManager(""), &DatabaseFiles);
    EXPECT_EQ(Manager->GetSchemaFileManager("Default"), &DatabaseFiles);
    EXPECT_EQ(Manager->GetSchemaFileManager("default"), &DatabaseFiles);
    // The Information schema does not use the database's files: its file manager belongs to the
    // engine.
    EXPECT_EQ(Manager->GetSchemaFileManager("Information"), Engine->ConfigMemoryFileManager.get());
    // An unknown schema gives null here, whereas FindSchema raises an error, so a caller has to
    // check the result.
    EXPECT_EQ(Manager->GetSchemaFileManager("Archive"), nullptr);
}

TEST_F(LocalDatabaseTest, CatalogFileCarriesTheEnginesVersionAndTheDatabasesCipher) {
    for (const bool Encrypted : {false, true}) {
        SCOPED_TRACE(Encrypted ? "enciphered" : "plain");
        // A new store for each pass, so the enciphered pass cannot find the plain catalog of the
        // pass before.
        TBVXMemoryFileManager DatabaseFiles(nullptr);
        // Set before either manager is made; the writer and the reader below share this container
        // and so the same setting.
        Database.EncryptedCatalog = Encrypted;
        TDatabaseSession Writer(Engine.get(), Config, &Files);
        Writer.Session.Settings->SetEncryptionPassword("tidewater");
        Writer.Open();
        auto Written = MakeManager(Writer, &DatabaseFiles);
        Written->LockManager->Activate();
        Written->CatalogManager->Open();
        Written->CatalogManager->BeginUpdate();
        // Moves LastID on, which gives the reader a value to compare that comes from this update.
        Written->Catalog->NextID();
        // The version is spoiled on purpose. Finding the engine's version after EndUpdate then
        // shows that the update puts it in, not that it was left from creation.
        Written->Catalog->Version = 0;
        Written->CatalogManager->EndUpdate();
        EXPECT_EQ(Written->Catalog->Version, BVX_ENGINE_VERSION);
        const int32_t LastID = Written->Catalog->LastID;

        const std::vector<uint8_t> Bytes =
            FileBytes(DatabaseFiles, "host:7/Books/BVXDatabase.BVXCat");
        // Checked first because the next steps decipher 56 bytes and read the byte at index 20.
        ASSERT_GE(Bytes.size(), 56u);
        // Only the first 56 bytes are deciphered, which is enough for the check; the plain image
        // is used as it is.
        const std::vector<uint8_t> Header =
            Encrypted ? Deciphered(Bytes, 0, 56, "tidewater") : Bytes;
        // The byte at index 20 records whether the catalog is enciphered: 1 if so, 0 if not.
        EXPECT_EQ(Header[20], Encrypted ? 1 : 0);
        // The writer's manager goes before the reader's is made, so the container is free for the
        // next catalog and the values compared below can only come from the stored image.
        Written.reset();

        // Another session's manager of the same database reads the image.
        TDatabaseSession Reader(Engine.get(), Config, &Files);
        // The reader needs the same password as the writer, or the enciphered pass could not read
        // the image.
        Reader.Session.Settings->SetEncryptionPassword("tidewater");
        Reader.Open();
        auto Read = MakeManager(Reader, &DatabaseFiles);
        Read->LockManager->Activate();
        Read->CatalogManager->Open();
        // LastID has to match the value noted after the update, which shows that the reader loaded
        // the written catalog and did not create a new one.
        EXPECT_EQ(Read->Catalog->LastID, LastID);
        EXPECT_EQ(Read->Catalog->Version, BVX_ENGINE_VERSION);
    }
}

}  // namespace
}  // namespace localdatabase_test
}  // namespace dbengine::testing
