// ALTER, DROP and RENAME of jobs, stores, modules, text filters, word
// generators and migrators as SQL through a real session: one table says for
// each kind and operation whether a system object is refused, and whether the
// System user is refused too; then what each kind's drop does with the
// objects that name it, the lock of a running job, and a store's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dbengine/access/tests/admin_world.h"
#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/jobs.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/migrators.h"
#include "dbengine/catalog/modules.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/lockkinds.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace sessionfamilies_test {
namespace {

const std::string kJobTail =
    " RUN AS Administrator FROM DATE '2026-01-01' TO DATE '2026-12-31' DAILY BETWEEN TIME "
    "'01:00:00' AND TIME '02:00:00' BEGIN END";

// A configuration with one object of every kind (and the modules behind the
// filter, generator and migrator), logged in as the administrator.
class TFamiliesWorld {
  public:
    TFamiliesWorld() {
        Admin = std::make_unique<TAdminSession>(Folder.Path, "Administrator",
                                                BVX_ADMINISTRATOR_PASSWORD);
        Admin->Run("CREATE MODULE FilterMod PATH '" BVX_TEST_MODULE_FILTER "'");
        Admin->Run("CREATE MODULE GenMod PATH '" BVX_TEST_MODULE_WORDGEN "'");
        Admin->Run("CREATE MODULE MigMod PATH '" BVX_TEST_MODULE_MIGRATOR "'");
        Admin->Run("CREATE MODULE Spare PATH '" BVX_TEST_MODULE_FILTER "'");
        Admin->Run("CREATE TEXT FILTER Flt TYPE 'html' MODULE FilterMod");
        Admin->Run("CREATE WORD GENERATOR Gen MODULE GenMod");
        Admin->Run("CREATE MIGRATOR Mig MODULE MigMod");
        Admin->Run("CREATE JOB Nightly" + kJobTail);
        Admin->Run("CREATE STORE Vault AS LOCAL PATH '" + Folder.Path + "Vault'");
    }

    // Runs Statement as the System user when AsSystem.
    int32_t CodeOf(const std::string& Statement, bool AsSystem) {
        if (AsSystem) {
            Admin->Session->PushCurrentUser();
            Admin->Session->SetCurrentUser(Admin->Config().SystemUser);
        }
        const int32_t Code = Admin->CodeOf(Statement);
        if (AsSystem) Admin->Session->PopCurrentUser();
        return Code;
    }

    std::unique_ptr<TAdminSession> Reader() {
        return std::make_unique<TAdminSession>(Folder.Path, "Administrator",
                                               BVX_ADMINISTRATOR_PASSWORD);
    }

    TNamedTempFolder Folder{"bvxfamily"};
    std::unique_ptr<TAdminSession> Admin;
};

// One kind: its statement word, the object the table works on, the system
// object (a built-in one, or the object flagged as one), and what ALTER says.
struct TKind {
    const char* Word;
    const char* Name;
    const char* SystemName;
    std::string AlterTail;
    TBVXConfigObjects* (*List)(TBVXConfig&);
};

const TKind kKinds[] = {
    {"JOB", "Nightly", "Nightly", kJobTail,
     [](TBVXConfig& C) -> TBVXConfigObjects* { return C.Jobs.get(); }},
    {"STORE", "Vault", "Vault", " AS LOCAL PATH 'Elsewhere'",
     [](TBVXConfig& C) -> TBVXConfigObjects* { return C.Stores.get(); }},
    {"MODULE", "Spare", "Spare", " PATH '" BVX_TEST_MODULE_FILTER "' DESCRIPTION 'again'",
     [](TBVXConfig& C) -> TBVXConfigObjects* { return C.Modules.get(); }},
    {"TEXT FILTER", "Flt", "Flt", " DESCRIPTION 'changed'",
     [](TBVXConfig& C) -> TBVXConfigObjects* { return C.TextFilters.get(); }},
    {"WORD GENERATOR", "Gen", "Default", "",
     [](TBVXConfig& C) -> TBVXConfigObjects* { return C.WordGenerators.get(); }},
    {"MIGRATOR", "Mig", "Mig", " DESCRIPTION 'changed'",
     [](TBVXConfig& C) -> TBVXConfigObjects* { return C.Migrators.get(); }},
};

const TKind& KindOf(const std::string& Word) {
    for (const TKind& Kind : kKinds)
        if (Word == Kind.Word) return Kind;
    throw std::logic_error("no kind " + Word);
}

enum class Op { Alter, Drop, Rename };

struct TRow {
    const char* Kind;
    Op Operation;
    bool SystemObject;
    bool AsSystem;
    int32_t Code;
};

// Jobs and stores spare their system objects for the System user; modules,
// text filters, word generators and migrators refuse them to everybody. No
// kind here checks the system flag on ALTER.
const TRow kRows[] = {
    {"JOB", Op::Alter, false, false, 0},
    {"JOB", Op::Drop, false, false, 0},
    {"JOB", Op::Rename, false, false, 0},
    {"JOB", Op::Alter, true, false, 0},
    {"JOB", Op::Drop, true, false, 200},
    {"JOB", Op::Drop, true, true, 0},
    {"JOB", Op::Rename, true, false, 200},
    {"JOB", Op::Rename, true, true, 0},
    {"STORE", Op::Alter, false, false, 0},
    {"STORE", Op::Drop, false, false, 0},
    {"STORE", Op::Rename, false, false, 0},
    {"STORE", Op::Alter, true, false, 0},
    {"STORE", Op::Drop, true, false, 200},
    {"STORE", Op::Drop, true, true, 0},
    {"STORE", Op::Rename, true, false, 200},
    {"STORE", Op::Rename, true, true, 0},
    {"MODULE", Op::Alter, false, false, 0},
    {"MODULE", Op::Drop, false, false, 0},
    {"MODULE", Op::Rename, false, false, 0},
    {"MODULE", Op::Alter, true, false, 0},
    {"MODULE", Op::Drop, true, true, 200},
    {"MODULE", Op::Rename, true, true, 200},
    {"TEXT FILTER", Op::Alter, false, false, 0},
    {"TEXT FILTER", Op::Drop, false, false, 0},
    {"TEXT FILTER", Op::Rename, false, false, 0},
    {"TEXT FILTER", Op::Alter, true, true, 0},
    {"TEXT FILTER", Op::Drop, true, false, 200},
    {"TEXT FILTER", Op::Drop, true, true, 200},
    {"TEXT FILTER", Op::Rename, true, true, 200},
    {"WORD GENERATOR", Op::Alter, false, false, 0},
    {"WORD GENERATOR", Op::Drop, false, false, 0},
    {"WORD GENERATOR", Op::Rename, false, false, 0},
    {"WORD GENERATOR", Op::Alter, true, false, 0},
    {"WORD GENERATOR", Op::Alter, true, true, 0},
    {"WORD GENERATOR", Op::Drop, true, false, 200},
    {"WORD GENERATOR", Op::Drop, true, true, 200},
    {"WORD GENERATOR", Op::Rename, true, true, 200},
    {"MIGRATOR", Op::Alter, false, false, 0},
    {"MIGRATOR", Op::Drop, false, false, 0},
    {"MIGRATOR", Op::Rename, false, false, 0},
    {"MIGRATOR", Op::Alter, true, true, 0},
    {"MIGRATOR", Op::Drop, true, false, 200},
    {"MIGRATOR", Op::Drop, true, true, 200},
    {"MIGRATOR", Op::Rename, true, true, 200},
};

TEST(SessionFamilies, SystemObjectsAreRefusedAsEachKindSays) {
    for (const TRow& Row : kRows) {
        const TKind& Kind = KindOf(Row.Kind);
        const std::string Name = Row.SystemObject ? Kind.SystemName : Kind.Name;
        std::string Statement;
        switch (Row.Operation) {
            case Op::Alter:
                Statement = std::string("ALTER ") + Kind.Word + " " + Name + Kind.AlterTail;
                break;
            case Op::Drop:
                Statement = std::string("DROP ") + Kind.Word + " " + Name;
                break;
            case Op::Rename:
                Statement = std::string("RENAME ") + Kind.Word + " " + Name + " TO Renamed";
                break;
        }
        SCOPED_TRACE(Statement + (Row.AsSystem ? " as System" : " as Administrator"));
        TFamiliesWorld World;
        TBVXConfigObjects& List = *Kind.List(World.Admin->Config());
        // Objects that are not built in are made system objects in memory.
        if (Row.SystemObject) List.FindByName(Name, true)->System = true;
        const std::string Before = WholeFile(ConfigFileOf(World.Folder.Path));
        EXPECT_EQ(World.CodeOf(Statement, Row.AsSystem), Row.Code);
        if (Row.Code != 0) {
            EXPECT_EQ(WholeFile(ConfigFileOf(World.Folder.Path)), Before);
            EXPECT_NE(List.FindByName(Name, false), nullptr);
            continue;
        }
        if (Row.SystemObject) continue;  // a system object never reaches the file
        auto Reader = World.Reader();
        TBVXConfigObjects& Written = *Kind.List(Reader->Config());
        switch (Row.Operation) {
            case Op::Alter:
                EXPECT_NE(Written.FindByName(Name, false), nullptr);
                break;
            case Op::Drop:
                EXPECT_EQ(Written.FindByName(Name, false), nullptr);
                break;
            case Op::Rename:
                EXPECT_EQ(Written.FindByName(Name, false), nullptr);
                EXPECT_NE(Written.FindByName("Renamed", false), nullptr);
                break;
        }
    }
}

TEST(SessionFamilies, EachKindsDropDealsWithWhatNamesIt) {
    TFamiliesWorld World;
    TAdminSession& Admin = *World.Admin;
    const std::string Before = WholeFile(ConfigFileOf(World.Folder.Path));
    // A module in use by a text filter stays.
    EXPECT_EQ(Admin.CodeOf("DROP MODULE FilterMod"), 201);
    EXPECT_EQ(WholeFile(ConfigFileOf(World.Folder.Path)), Before);
    // A renamed module is renamed in what names it.
    Admin.Run("RENAME MODULE FilterMod TO Filters");
    EXPECT_EQ(Admin.Config().TextFilters->Item(0)->ModuleName, "Filters");

    // A word generator named by a text index goes, and the index lets go.
    Admin.Run("CREATE DATABASE Shop PATH '" + World.Folder.Path + "Shop'");
    {
        TSqlSession Sql(World.Folder.Path);
        Sql.Use("Shop");
        Sql.Run("CREATE TABLE Notes (Id INTEGER NOT NULL PRIMARY KEY, Body VARCHAR(200))");
        Sql.Run("CREATE TEXT INDEX Words ON Notes (Body) WORD GENERATOR Gen");
    }
    Admin.Run("DROP WORD GENERATOR Gen");
    EXPECT_EQ(Admin.Config().WordGenerators->FindByName("Gen", false), nullptr);
    TSqlSession Sql(World.Folder.Path);
    Sql.Use("Shop");
    auto& Shop = static_cast<TBVXLocalDatabaseManager&>(*Sql.Database);
    auto* Notes = static_cast<TBVXBaseTable*>(
        Shop.Catalog->DefaultSchema->BaseTables->FindByName("Notes", true));
    auto* Words = static_cast<TBVXIndex*>(Notes->Indexes->FindByName("Words", true));
    EXPECT_NE(Words->WordGenerator, "Gen");
}

TEST(SessionFamilies, ARunningJobIsNeitherDroppedNorAltered) {
    TFamiliesWorld World;
    // Another session holds the job's exclusive lock, as a run does.
    TSqlSession Runner(World.Folder.Path);
    TBVXJob& Job = *Runner.Session->Config->Jobs->FindJob("Nightly", true);
    ASSERT_TRUE(Runner.Session->ConfigLockManager->LockObject(Job, LOCK_EXCLUSIVE, -1));
    const std::string Before = WholeFile(ConfigFileOf(World.Folder.Path));
    EXPECT_EQ(World.Admin->CodeOf("DROP JOB Nightly"), 300);
    EXPECT_EQ(World.Admin->CodeOf("ALTER JOB Nightly" + kJobTail), 300);
    EXPECT_EQ(World.Admin->CodeOf("RENAME JOB Nightly TO Daily"), 300);
    EXPECT_EQ(WholeFile(ConfigFileOf(World.Folder.Path)), Before);
    Runner.Session->ConfigLockManager->UnlockObject(Job, LOCK_EXCLUSIVE);
    World.Admin->Run("RENAME JOB Nightly TO Daily");
    // The body's text carries the new name.
    TBVXJob& Renamed = *World.Admin->Config().Jobs->FindJob("Daily", true);
    EXPECT_NE(Renamed.Definition->Text.find("Daily"), std::string::npos);
    World.Admin->Run("DROP JOB Daily");
}

TEST(SessionFamilies, DroppingAStoreDeletesItsFolderUnlessItKeepsTheContents) {
    TFamiliesWorld World;
    World.Admin->Run("CREATE STORE Kept AS LOCAL PATH '" + World.Folder.Path + "Kept'");
    for (const char* Store : {"Vault", "Kept"}) {
        std::filesystem::create_directories(World.Folder.Path + Store);
        std::ofstream(World.Folder.Path + Store + "/a.txt") << "contents";
    }
    World.Admin->Run("DROP STORE Vault");
    World.Admin->Run("DROP STORE Kept KEEP CONTENTS");
    EXPECT_FALSE(std::filesystem::exists(World.Folder.Path + "Vault"));
    EXPECT_TRUE(std::filesystem::exists(World.Folder.Path + "Kept/a.txt"));
    auto Reader = World.Reader();
    EXPECT_EQ(Reader->Config().Stores->FindByName("Vault", false), nullptr);
    EXPECT_EQ(Reader->Config().Stores->FindByName("Kept", false), nullptr);
    // A new store is owned by System and seen by everybody.
    World.Admin->Run("CREATE STORE Fresh AS LOCAL PATH '" + World.Folder.Path + "Fresh'");
    TBVXStore& Fresh = *World.Admin->Config().Stores->FindStore("Fresh", true);
    EXPECT_EQ(Fresh.OwnerName, "System");
    EXPECT_TRUE(
        Fresh.IsVisibleToUser(*World.Admin->Config().Users->FindUser("Administrator", true)));
}

}  // namespace
}  // namespace sessionfamilies_test
}  // namespace dbengine::testing
