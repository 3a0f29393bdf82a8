// The session's statements on databases over a real configuration folder:
// CREATE, ALTER, DROP, RENAME and OPEN DATABASE, their status messages, what
// other sessions and processes see after a commit, and failures that leave
// the configuration file as it was and memory equal to it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/strutils.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_rows_table.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace sessiondatabases_test {
namespace {

using testing::CatchEngineError;
using testing::TNamedTempFolder;

// The real session, recording its status messages and the failures it logs.
class TOpsSession : public TBVXLocalSessionManager {
  public:
    // The status call-back captures this, so the object must stay where it was built. The tests
    // hold it through a unique_ptr or as a plain local and never move it.
    explicit TOpsSession(TBVXEngineManager* Engine) : TBVXLocalSessionManager(Engine, false) {
        UnlockOnFree = false;
        OnStatusMessage = [this](const std::string& Text) { Messages.push_back(Text); };
    }
    void LogError(const std::exception& Error, int32_t FunctionCode) override {
        const auto* Engine = dynamic_cast<const EBVXException*>(&Error);
        // 9999 marks an error that is not an engine exception, so a foreign exception cannot pass
        // for one of the engine codes the tests expect.
        Logged.push_back({FunctionCode, Engine ? Engine->ErrorCode : 9999});
        // The base class still does its own logging; the pair is recorded first, so it is kept
        // whatever the base does.
        TBVXLocalSessionManager::LogError(Error, FunctionCode);
    }
    std::vector<std::string> Messages;
    std::vector<std::pair<int32_t, int32_t>> Logged;  // function code, error code
};

// A file that cannot be opened reads as no bytes at all, the same as an empty one. A test that
// needs a real file has to check that the result is not empty.
std::string FileBytes(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The bytes of every file in Folder, by name; empty for a missing folder.
std::map<std::string, std::string> FolderBytes(const std::string& Folder) {
    // The map is sorted by file name, so two snapshots compare equal whatever order the directory
    // is listed in.
    std::map<std::string, std::string> Files;
    // directory_iterator throws for a missing folder, so that case is answered before the loop.
    if (!std::filesystem::is_directory(Folder)) return Files;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        Files[Entry.path().filename().string()] = FileBytes(Entry.path().string());
    return Files;
}

// The image of the session's configuration in memory.
std::string MemoryImage(TBVXLocalSessionManager& Session) {
    TBVXMemoryStream Stream;
    Session.Config->SaveToStream(Stream, false);
    // The length is passed explicitly because the image is binary and may hold zero bytes, which
    // would end a plain C string.
    return std::string(reinterpret_cast<const char*>(Stream.Memory),
                       static_cast<size_t>(Stream.Size()));
}

class SessionDatabases : public ::testing::Test {
  protected:
    // The configuration path has to be set before Open, and the login comes last. A test that
    // wants a session that is open but not logged in passes no user, and Login is skipped.
    std::unique_ptr<TOpsSession> NewSession(
        const std::string& User = "Administrator",
        const std::string& Password = BVX_ADMINISTRATOR_PASSWORD) {
        auto Session = std::make_unique<TOpsSession>(Engine.get());
        Session->Settings->SetConfigPath(Folder.Path);
        Session->Open("host:1", "Ops", "");
        if (!User.empty()) Session->Login(User, Password);
        return Session;
    }
    // Neither this helper nor the next adds a separator, so both rely on Folder.Path ending in
    // one.
    std::string ConfigFile() const { return Folder.Path + "BVXConfig.BVXCfg"; }
    std::string DatabasePath(const std::string& Name) const { return Folder.Path + Name; }

    // CREATE DATABASE as the statement runner does it.
    static void Create(TBVXLocalSessionManager& Session, const std::string& Name,
                       const std::string& Path) {
        // Begin stands outside the try block: if it throws, there is no entry and nothing to
        // cancel. Once it has succeeded, exactly one way out is taken, End on success or Cancel
        // after an error.
        std::unique_ptr<TBVXDatabaseContainer> Entry = Session.BeginCreateDatabase(Name);
        try {
            Entry->SetPath(Path);
            // Entry is passed as the unique_ptr itself, so End can take it over, and the handler
            // can still hand whatever is left to Cancel.
            Session.EndCreateDatabase(Entry);
        } catch (...) {
            Session.CancelCreateDatabase(Entry);
            // The caller gets the first error, after Cancel has closed the update bracket.
            throw;
        }
    }
    // ALTER DATABASE as the runner does it: Change is applied to an internal
    // copy owned by the current user.
    static void Alter(TBVXLocalSessionManager& Session, const std::string& Name,
                      const std::function<void(TBVXDatabaseContainer&)>& Change) {
        // Begin returns a plain pointer: the entry stays with the configuration, and the changes
        // are collected in a separate copy until End.
        TBVXDatabaseContainer* Entry = Session.BeginAlterDatabase(Name);
        // Declared outside the try block so that Cancel can receive it. It is still null if making
        // the item fails.
        std::unique_ptr<TBVXDatabaseContainer> Copy;
        try {
            std::unique_ptr<TBVXPrivilegedConfigObject> Item =
                Session.Config->Databases->NewItemFor(Session.CurrentUser);
            // The factory returns the base type, so ownership is released from one pointer and
            // taken by the other in the same statement.
            Copy.reset(static_cast<TBVXDatabaseContainer*>(Item.release()));
            // The copy starts with all that Assign takes from the entry, so attributes that Change
            // does not touch keep their values when End takes them over.
            Copy->Assign(*Entry);
            Copy->SetInternal(true);
            // An empty Change would throw std::bad_function_call here. Some failure cases pass
            // nullptr because Begin must refuse them before this line is reached.
            Change(*Copy);
            Session.EndAlterDatabase(Entry, Copy);
        } catch (...) {
            Session.CancelAlterDatabase(Entry, Copy);
            throw;
        }
    }
    // A user without administrator rights, of the role Public, written to
    // the file.
    static void AddClerk(TBVXLocalSessionManager& Session) {
        // Everything up to EndUpdate is one change of the configuration. EndUpdate writes it, and
        // other sessions find the user on their next read.
        Session.ConfigManager->BeginUpdate();
        std::unique_ptr<TBVXConfigObject> Made = Session.Config->Users->NewItem();
        auto* Clerk = static_cast<TBVXUser*>(Made.get());
        Clerk->SetName("Clerk");
        Clerk->SetPassword("counter");
        // Asked for inside the update, so the index is worked out from the configuration this
        // session is about to write.
        Clerk->SetLockIndex(Session.Config->NextUserLockIndex());
        Clerk->GrantRole(Session.Config->SystemUser, *Session.Config->PublicRole);
        // Add takes a plain pointer and becomes the owner. Made is released only afterwards, so
        // the user is still freed if Add throws.
        Session.Config->Users->Add(Clerk);
        Made.release();
        Session.ConfigManager->EndUpdate();
    }
    // The read bracket makes the session take in what others have committed before it looks. With
    // false as the second argument a missing name gives null and no error. The result belongs to
    // the session's configuration, not to the caller.
    static TBVXDatabaseContainer* Find(TBVXLocalSessionManager& Session, const std::string& Name) {
        Session.ConfigManager->BeginRead();
        TBVXDatabaseContainer* Found = Session.Config->Databases->FindDatabase(Name, false);
        Session.ConfigManager->EndRead();
        return Found;
    }

    // Declared before Engine and so destroyed after it. The sessions are locals of the tests and
    // are gone before both.
    TNamedTempFolder Folder{"bvxdbops"};
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
};

TEST_F(SessionDatabases, ACreatedDatabaseIsSeenByOtherSessionsAndProcesses) {
    auto Mine = NewSession();
    // Opened before the CREATE on purpose, so that finding the database later proves a fresh read
    // and not a first one.
    auto Other = NewSession();
    Create(*Mine, "Sales", DatabasePath("Sales"));
    EXPECT_EQ(Mine->Messages,
              (std::vector<std::string>{"Creating the database Sales...",
                                        "The database Sales was created successfully"}));
    TBVXDatabaseContainer* Entry = Find(*Mine, "Sales");
    ASSERT_NE(Entry, nullptr);
    EXPECT_EQ(Entry->GetOwner().Name, "Administrator");
    EXPECT_TRUE(Entry->HasPrivilege(*Mine->CurrentUser, 5)) << "the owner may alter it";
    EXPECT_TRUE(Entry->IsVisibleToUser(*Mine->Config->SystemUser));
    EXPECT_TRUE(std::filesystem::is_directory(DatabasePath("Sales")))
        << "CREATE DATABASE makes the folder (and its empty catalog), so the first open finds it";

    // A session that was open already reads the change on its next read.
    TBVXDatabaseContainer* Seen = Find(*Other, "sales");
    ASSERT_NE(Seen, nullptr);
    // The lookup above used "sales" for a database created as "Sales", so it ignores case, and the
    // path came over with the entry.
    EXPECT_EQ(Seen->Path, DatabasePath("Sales"));

    // So does another process with its own engine.
    const pid_t Pid = fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0) {
        // The exit code tells the parent what happened: 0 for success, 2 for an exception, 3 if
        // the open gave null or the folder is not there.
        int Code = 1;
        try {
            // After fork the child also holds a copy of the parent's engine. It builds its own
            // instead, so what it finds must come from the files on disk.
            std::unique_ptr<TBVXEngineManager> ChildEngine(TBVXEngineManager::ClassType().Create());
            TOpsSession Child(ChildEngine.get());
            Child.Settings->SetConfigPath(Folder.Path);
            Child.Open("host:2", "Child", "");
            Child.Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
            TBVXDatabaseManager* Opened = Child.OpenDatabase("Sales", LOCK_SHARED);
            Code =
                Opened != nullptr && std::filesystem::is_directory(DatabasePath("Sales")) ? 0 : 3;
            Child.CloseDatabase(Opened);
            Child.Close();
        } catch (...) {
            Code = 2;
        }
        // _exit ends the child without running destructors or the test framework. A normal return
        // would remove the folder the parent still uses and go on with the remaining tests.
        _exit(Code);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    // The exit code has a meaning only if the child ended by itself; one killed by a signal stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);
}

TEST_F(SessionDatabases, AFailureLeavesTheFileAsItWasAndMemoryEqualToIt) {
    auto Mine = NewSession();
    Create(*Mine, "Sales", DatabasePath("Sales"));
    Create(*Mine, "Stock", DatabasePath("Stock"));
    // All setup changes are done before the next two sessions open. Each session in the table
    // therefore starts with memory equal to the file, and a reread during a failed statement
    // brings in nothing new.
    AddClerk(*Mine);
    auto Clerk = NewSession("Clerk", "counter");
    auto Nobody = NewSession("");
    // 41 characters, enough to be refused with 406 both when creating and when renaming.
    const std::string TooLong(41, 'N');
    struct Case {
        const char* Name;
        TBVXLocalSessionManager* Session;
        std::function<void(TBVXLocalSessionManager&)> Run;
        int32_t Code;
        // Sent only when the statement got past its first checks. A missing database (401),
        // missing rights (502) or a missing login (500) ends it earlier, and such rows must not
        // report a failure.
        std::string Failure;  // the failure status message, if one is sent
        const char* Detail;   // a text the error message holds
    };
    // The rows run in order on one configuration, and since none of them may change anything, each
    // still finds "Sales" and "Stock". Where a name clashes only by case, the status message
    // repeats the name as typed, "STOCK", while the error text holds the stored one, "Stock".
    const Case kCases[] = {
        {"create a name in use", Mine.get(),
         [&](auto& S) { Create(S, "Sales", DatabasePath("Again")); }, 400,
         "The creation of the database Sales did not complete", "Sales"},
        {"create a name in use in another case", Mine.get(),
         [&](auto& S) { Create(S, "STOCK", DatabasePath("Again")); }, 400,
         "The creation of the database STOCK did not complete", "Stock"},
        {"create an invalid name", Mine.get(), [&](auto& S) { Create(S, TooLong, ""); }, 406,
         "The creation of the database " + TooLong + " did not complete", ""},
        // The folder is made at CREATE: one that cannot be made is the
        // file error there, not a missing path at the first open.
        {"create under a file", Mine.get(), [&](auto& S) { Create(S, "Lost", "/dev/null/Lost"); },
         600, "The creation of the database Lost did not complete",
         "Cannot create file /dev/null/Lost (OS Error: Not a directory)"},
        {"alter a missing database", Mine.get(), [&](auto& S) { Alter(S, "Nowhere", nullptr); },
         401, "", "Nowhere"},
        {"alter a system database", Mine.get(),
         [&](auto& S) { Alter(S, "Configuration", [](auto& C) { C.SetPath("/tmp"); }); }, 200,
         "The alteration of the database Configuration did not complete", "Configuration"},
        {"drop a missing database", Mine.get(), [&](auto& S) { S.DropDatabase("Nowhere", false); },
         401, "", "Nowhere"},
        {"drop a system database", Mine.get(),
         [&](auto& S) { S.DropDatabase("Configuration", false); }, 200,
         "The drop of the database Configuration did not complete", "Configuration"},
        {"rename to a name in use", Mine.get(),
         [&](auto& S) { S.RenameDatabase("Sales", "stock"); }, 400,
         "The rename of the database Sales did not complete", "Stock"},
        {"rename to an invalid name", Mine.get(),
         [&](auto& S) { S.RenameDatabase("Sales", TooLong); }, 406,
         "The rename of the database Sales did not complete", ""},
        {"rename a system database", Mine.get(),
         [&](auto& S) { S.RenameDatabase("__Cursor__Cache", "Cache"); }, 200,
         "The rename of the database __Cursor__Cache did not complete", "__Cursor__Cache"},
        {"create without administrator rights", Clerk.get(),
         [&](auto& S) { Create(S, "Mine", ""); }, 502, "", "(CREATE DATABASE Mine)"},
        {"drop without administrator rights", Clerk.get(),
         [&](auto& S) { S.DropDatabase("Sales", false); }, 502, "", "(DROP DATABASE Sales)"},
        {"rename without administrator rights", Clerk.get(),
         [&](auto& S) { S.RenameDatabase("Sales", "Shop"); }, 502, "",
         "(RENAME DATABASE Sales TO Shop)"},
        {"alter without a login", Nobody.get(), [&](auto& S) { Alter(S, "Sales", nullptr); }, 500,
         "", "(ALTER DATABASE Sales)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        // The cast holds because each session in the table was made by NewSession, which returns a
        // TOpsSession. A row with another kind of session would break it.
        TOpsSession& S = *static_cast<TOpsSession*>(c.Session);
        // File and memory are compared separately: a rollback could restore the one and forget the
        // other.
        const std::string FileBefore = FileBytes(ConfigFile());
        const std::string MemoryBefore = MemoryImage(S);
        // Emptied for each row, so that the last message looked at below belongs to this
        // statement.
        S.Messages.clear();
        const EBVXException Error = CatchEngineError([&] { c.Run(S); });
        EXPECT_EQ(Error.ErrorCode, c.Code);
        EXPECT_NE(Error.ErrorMsg.find(c.Detail), std::string::npos) << Error.ErrorMsg;
        EXPECT_EQ(FileBytes(ConfigFile()), FileBefore);
        EXPECT_EQ(MemoryImage(S), MemoryBefore);
        EXPECT_FALSE(S.ConfigManager->Updating) << "the update bracket is closed";
        if (!c.Failure.empty()) {
            // back() on an empty vector is undefined, so the test stops here if nothing was sent.
            ASSERT_FALSE(S.Messages.empty());
            EXPECT_EQ(S.Messages.back(), c.Failure);
        } else {
            for (const std::string& Text : S.Messages)
                EXPECT_EQ(Text.find("did not complete"), std::string::npos) << Text;
        }
    }

    // A read-only configuration refuses every change with 403.
    Mine->Config->ReadOnly = true;
    const EBVXException ReadOnly = CatchEngineError([&] { Mine->DropDatabase("Sales", false); });
    EXPECT_EQ(ReadOnly.ErrorCode, 403);
    EXPECT_NE(ReadOnly.ErrorMsg.find("(DROP DATABASE Sales)"), std::string::npos);
    // The flag sits on this session's configuration in memory and is put back so that the last
    // check runs on a normal one.
    Mine->Config->ReadOnly = false;

    // Nothing is left locked: another session changes the configuration.
    auto Later = NewSession();
    Create(*Later, "Archive", "");
    // Finding the new entry through Mine also shows that the refused statements have not left it
    // holding an old configuration.
    EXPECT_NE(Find(*Mine, "Archive"), nullptr);
}

TEST_F(SessionDatabases, AlterTakesTheCopysAttributesAndRewritesTheCatalog) {
    auto Mine = NewSession();
    Create(*Mine, "Sales", DatabasePath("Sales"));

    // Without a folder only the entry changes.
    Mine->Messages.clear();
    Alter(*Mine, "Sales", [](TBVXDatabaseContainer& C) { C.SetDescription("Orders"); });
    EXPECT_EQ(Mine->Messages,
              (std::vector<std::string>{"Altering the database Sales...",
                                        "The database Sales was altered successfully"}));
    // The unnamed session lives until the end of the whole statement, so the entry it owns is
    // still valid while its description is compared.
    EXPECT_EQ(Find(*NewSession(), "Sales")->Description, "Orders");

    // With a folder: the catalog encryption alone rewrites the catalog in place.
    TBVXDatabaseManager* Opened = Mine->OpenDatabase("Sales", LOCK_SHARED);
    // Closed at once, because a database that is still open anywhere refuses the next ALTER with
    // 300.
    Mine->CloseDatabase(Opened);
    const std::string Catalog = DatabasePath("Sales") + "/BVXDatabase.BVXCat";
    const std::string Plain = FileBytes(Catalog);
    // A missing file would read as empty and make the comparison after the ALTER pass for the
    // wrong reason.
    ASSERT_FALSE(Plain.empty());
    Alter(*Mine, "Sales", [](TBVXDatabaseContainer& C) { C.SetEncryptedCatalog(true); });
    EXPECT_NE(FileBytes(Catalog), Plain);
    // A second session reads the result, so neither the flag nor the catalog can come from what
    // Mine holds in memory.
    auto Reader = NewSession();
    EXPECT_TRUE(Find(*Reader, "Sales")->EncryptedCatalog);
    TBVXDatabaseManager* Read = Reader->OpenDatabase("Sales", LOCK_SHARED);
    EXPECT_NE(Read, nullptr) << "the catalog reads with its new encryption";
    Reader->CloseDatabase(Read);

    // A new folder gets the catalog; the old files stay where they are.
    const std::map<std::string, std::string> OldFiles = FolderBytes(DatabasePath("Sales"));
    Alter(*Mine, "Sales", [&](TBVXDatabaseContainer& C) { C.SetPath(DatabasePath("Moved")); });
    EXPECT_EQ(FolderBytes(DatabasePath("Sales")), OldFiles);
    EXPECT_TRUE(std::filesystem::exists(DatabasePath("Moved") + "/BVXDatabase.BVXCat"));
    // Reader was open before the move and learns the new path by reading the configuration again.
    EXPECT_EQ(Find(*Reader, "Sales")->Path, DatabasePath("Moved"));
    Read = Reader->OpenDatabase("Sales", LOCK_SHARED);
    EXPECT_NE(Read, nullptr);
    Reader->CloseDatabase(Read);
}

TEST_F(SessionDatabases, ADatabaseOpenAnywhereIsNeitherAlteredNorDropped) {
    auto Mine = NewSession();
    Create(*Mine, "Sales", DatabasePath("Sales"));
    // Held open through both passes of the loop; it is the cause of each refusal below.
    TBVXDatabaseManager* Opened = Mine->OpenDatabase("Sales", LOCK_SHARED);
    const std::map<std::string, std::string> Files = FolderBytes(DatabasePath("Sales"));
    auto Other = NewSession();
    // The session holding the database is refused just like a stranger, with the same code 300 for
    // ALTER and DROP.
    for (TOpsSession* Session : {Other.get(), Mine.get()}) {
        SCOPED_TRACE(Session == Mine.get() ? "open in this session" : "open in another session");
        const std::string FileBefore = FileBytes(ConfigFile());
        Session->Messages.clear();
        const EBVXException Altered = CatchEngineError([&] {
            Alter(*Session, "Sales", [](TBVXDatabaseContainer& C) { C.SetEncryptedCatalog(true); });
        });
        EXPECT_EQ(Altered.ErrorCode, 300);
        EXPECT_EQ(Session->Messages.back(),
                  "The alteration of the database Sales did not complete");
        // The flag was set only on the copy, so after the cancelled ALTER the entry must still
        // show its old value.
        EXPECT_FALSE(Find(*Session, "Sales")->EncryptedCatalog);
        const EBVXException Dropped =
            CatchEngineError([&] { Session->DropDatabase("Sales", false); });
        EXPECT_EQ(Dropped.ErrorCode, 300);
        EXPECT_EQ(Session->Messages.back(), "The drop of the database Sales did not complete");
        EXPECT_NE(Find(*Session, "Sales"), nullptr);
        EXPECT_EQ(FileBytes(ConfigFile()), FileBefore);
        // Compares names and bytes, so neither a half-written catalog nor a partly emptied folder
        // goes unnoticed.
        EXPECT_EQ(FolderBytes(DatabasePath("Sales")), Files);
    }
    // The session's own manager is still whole and in use.
    EXPECT_EQ(Mine->OpenDatabase("Sales", LOCK_SHARED), Opened);
    Mine->CloseDatabase(Opened);
    TBVXDatabaseManager* Again = Opened;
    Mine->CloseDatabase(Again);
}

TEST_F(SessionDatabases, DropRemovesTheFilesUnlessTheyAreKept) {
    auto Mine = NewSession();
    Create(*Mine, "Sales", DatabasePath("Sales"));
    Create(*Mine, "Stock", DatabasePath("Stock"));
    for (const char* Name : {"Sales", "Stock"}) {
        // Each is closed again straight away, since a database in use cannot be dropped.
        TBVXDatabaseManager* Opened = Mine->OpenDatabase(Name, LOCK_SHARED);
        Mine->CloseDatabase(Opened);
    }
    const std::map<std::string, std::string> StockFiles = FolderBytes(DatabasePath("Stock"));
    // FolderBytes gives an empty map for a missing folder. Without this check two empty maps would
    // compare equal after the drop and prove nothing.
    ASSERT_FALSE(StockFiles.empty());
    auto Other = NewSession();

    Mine->Messages.clear();
    // Typed as "sales", but the status messages use the stored spelling "Sales".
    Mine->DropDatabase("sales", false);
    EXPECT_EQ(Mine->Messages,
              (std::vector<std::string>{"Dropping the database Sales...",
                                        "The database Sales was dropped successfully"}));
    EXPECT_FALSE(std::filesystem::exists(DatabasePath("Sales")));
    Mine->DropDatabase("Stock", true);
    EXPECT_EQ(FolderBytes(DatabasePath("Stock")), StockFiles) << "KEEP CONTENTS";
    EXPECT_EQ(Find(*Other, "Sales"), nullptr);
    EXPECT_EQ(Find(*Other, "Stock"), nullptr);
    // The files of "Stock" are still on disk, yet opening it gives 401: the entry in the
    // configuration decides, not the folder.
    EXPECT_EQ(CatchEngineError([&] { Other->OpenDatabase("Stock", LOCK_SHARED); }).ErrorCode, 401);
}

TEST_F(SessionDatabases, RenameChangesTheNameButNotTheFolder) {
    auto Mine = NewSession();
    Create(*Mine, "Sales", DatabasePath("Sales"));
    Mine->Messages.clear();
    // The first status message names the database by its old stored name, the last one by its new
    // name.
    Mine->RenameDatabase("SALES", "Shop");
    EXPECT_EQ(Mine->Messages,
              (std::vector<std::string>{"Renaming the database Sales...",
                                        "The database Shop was renamed successfully"}));
    auto Other = NewSession();
    EXPECT_EQ(Find(*Other, "Sales"), nullptr);
    TBVXDatabaseContainer* Shop = Find(*Other, "Shop");
    ASSERT_NE(Shop, nullptr);
    EXPECT_EQ(Shop->StoredName, "Shop");
    // The path still ends in "Sales": a rename touches the entry alone, so folder and database
    // name may differ from then on.
    EXPECT_EQ(Shop->Path, DatabasePath("Sales"));
    // Renaming to its own name in another case is no clash.
    Mine->RenameDatabase("Shop", "SHOP");
    // The lookup ignores case and would find the entry under either spelling, so only the exact
    // comparison of Name shows that the rename took effect.
    EXPECT_EQ(Find(*Other, "shop")->Name, "SHOP");
}

TEST_F(SessionDatabases, OpenGivesTheSameManagerAndHidesWhatTheUserMayNotSee) {
    auto Mine = NewSession();
    Create(*Mine, "Sales", DatabasePath("Sales"));
    Create(*Mine, "Secret", DatabasePath("Secret"));
    AddClerk(*Mine);
    // Nobody but the owner and the administrators sees "Secret".
    Mine->ConfigManager->BeginUpdate();
    // Done inside the update bracket so that it reaches the file; the clerk's session opens
    // afterwards and reads it from there.
    Find(*Mine, "Secret")->Revoke(*Mine->Config->PublicRole, 0);
    Mine->ConfigManager->EndUpdate();

    Mine->Messages.clear();
    TBVXDatabaseManager* First = Mine->OpenDatabase("Sales", LOCK_SHARED);
    TBVXDatabaseManager* Second = Mine->OpenDatabase("sales", LOCK_SHARED);
    EXPECT_EQ(First, Second);
    // A second pointer to the same manager is needed because CloseDatabase sets the one it is
    // given to null.
    auto* Local = static_cast<TBVXLocalDatabaseManager*>(First);
    EXPECT_EQ(Local->UseCount, 2);
    // Each open counts one use and each close gives one back, here from 2 to 1, so the manager
    // stays active for First.
    Mine->CloseDatabase(Second);
    EXPECT_EQ(Second, nullptr);
    EXPECT_EQ(Local->UseCount, 1);
    Mine->CloseDatabase(First);
    // Read after the last close, so the manager must still exist then: closing makes it inactive
    // but does not delete it.
    EXPECT_FALSE(Local->Active);
    EXPECT_TRUE(Mine->Messages.empty()) << "OPEN sends no status message";

    auto Clerk = NewSession("Clerk", "counter");
    TBVXDatabaseManager* Visible = Clerk->OpenDatabase("Sales", LOCK_SHARED);
    EXPECT_NE(Visible, nullptr) << "the role Public may select from it";
    Clerk->CloseDatabase(Visible);
    const EBVXException Hidden =
        CatchEngineError([&] { Clerk->OpenDatabase("Secret", LOCK_SHARED); });
    const EBVXException Missing =
        CatchEngineError([&] { Clerk->OpenDatabase("Nowhere", LOCK_SHARED); });
    // A database the user may not see is reported just like one that does not exist, with the same
    // code and the same wording, so the error does not give away that "Secret" is there.
    EXPECT_EQ(Hidden.ErrorCode, 401);
    EXPECT_EQ(Missing.ErrorCode, 401);
    EXPECT_EQ(Hidden.ErrorMsg, "The database Secret does not exist");
    // Both failures are logged under the function code of the open, and the log does not tell the
    // two cases apart either.
    EXPECT_EQ(Clerk->Logged, (std::vector<std::pair<int32_t, int32_t>>{{fcOpenDatabase, 401},
                                                                       {fcOpenDatabase, 401}}));

    auto Nobody = NewSession("");
    const EBVXException NotLoggedIn =
        CatchEngineError([&] { Nobody->OpenDatabase("Sales", LOCK_SHARED); });
    // A missing login is told apart from a missing database: it gives 500 before the name matters,
    // and the message repeats the statement.
    EXPECT_EQ(NotLoggedIn.ErrorCode, 500);
    EXPECT_NE(NotLoggedIn.ErrorMsg.find("(OPEN DATABASE Sales)"), std::string::npos);
    EXPECT_EQ(Nobody->Logged, (std::vector<std::pair<int32_t, int32_t>>{{fcOpenDatabase, 500}}));
}

// The files the engine keeps in memory for configurations and the
// "Configuration" databases.
int32_t MemoryFiles(TBVXEngineManager& Engine) {
    // Counts what the engine's memory file manager holds for all its sessions, so a caller has to
    // know which sessions are open.
    TBVXStringsList Names;
    Engine.ConfigMemoryFileManager->FindFiles("*", true, Names);
    return Names.Count;
}

// GRANT and REVOKE on a table find a user that another session added to the
// configuration after this one read it.
TEST_F(SessionDatabases, GrantAndRevokeFindUsersAddedElsewhere) {
    auto Mine = NewSession();
    Create(*Mine, "Sales", DatabasePath("Sales"));
    TBVXDatabaseManager* Opened = Mine->OpenDatabase("Sales", LOCK_SHARED);
    auto* Sales = static_cast<TBVXLocalDatabaseManager*>(Opened);
    std::unique_ptr<TBVXStatementManager> Statement(
        Sales->PrepareStatement("CREATE TABLE Parts (N INTEGER)"));
    Statement->Execute();
    // The statement is given up before its database is closed at the end of the test.
    Statement.reset();
    auto Other = NewSession();
    // The user is added through the other session, so the configuration Mine holds does not
    // contain it yet.
    AddClerk(*Other);
    // Before the configuration is read again the user is not known (401).
    EXPECT_NO_THROW(Sales->GrantPrivilege("Clerk", "Parts", 0, piInsert));
    // Looks straight into Mine's memory without a read bracket, so the user can be there only
    // because the GRANT read the configuration again.
    EXPECT_NE(Mine->Config->Users->FindUser("Clerk", false), nullptr);
    EXPECT_NO_THROW(Sales->RevokePrivilege("Clerk", "Parts", 0, piInsert));
    Mine->CloseDatabase(Opened);
}

TEST_F(SessionDatabases, AStoppingSessionPurgesItsConfigurationDatabase) {
    // Each test has an engine of its own, so the count starts at 0 and whatever appears later
    // comes from the one session opened here.
    ASSERT_EQ(MemoryFiles(*Engine), 0);
    auto Mine = NewSession();
    ASSERT_GT(MemoryFiles(*Engine), 0) << "the catalog and lock files of \"Configuration\"";
    // A table of the "Configuration" database, with its files in memory.
    TBVXLocalDatabaseManager& Configuration = *Mine->ConfigurationDatabase;
    // The table is put together by hand, with no statement run, so names, IDs and lock number have
    // to be set here before it is opened.
    auto Made = std::make_unique<TBVXBaseTable>(Configuration.Catalog->Root,
                                                Configuration.Catalog.get(), nullptr);
    Made->Name = "Notes";
    Made->StoredName = "Notes";
    Made->StructureID = 71;
    Made->SetLockNumber(1);
    Made->AddRowIDColumn();
    Made->Columns->GetItem(0)->ID = 1;
    testing::AddTableColumn(*Made, {"N", DATATYPE_INTEGER});
    // Comes after the last column is added, because the layout has to cover all of them.
    testing::LayOutTable(*Made);
    // Add becomes the owner through the plain pointer. Made is released only after that, and the
    // reference taken from it stays valid for as long as the catalog keeps the table.
    Configuration.Catalog->DefaultSchema->BaseTables->Add(Made.get());
    TBVXBaseTable& Notes = *Made.release();
    // Counted after the table is in the catalog but before it is opened, so any growth comes from
    // the table's own files.
    const int32_t Before = MemoryFiles(*Engine);
    // Opening makes the files, and they outlive the manager's close. That leaves something behind
    // for the session to clear away.
    Configuration.TableManagers->OpenManager(Notes, LOCK_SHARED)->Close(false, true);
    ASSERT_GT(MemoryFiles(*Engine), Before) << "the table's files";

    // Closed explicitly instead of being destroyed, so the purge is shown to be part of Close. The
    // engine is still there to be counted.
    Mine->Close();
    EXPECT_EQ(MemoryFiles(*Engine), 0) << "nothing of the session stays in memory";
}

}  // namespace
}  // namespace sessiondatabases_test
}  // namespace dbengine
