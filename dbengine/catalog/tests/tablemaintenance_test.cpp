// REPAIR and VERIFY TABLE through the database manager, on the
// keyed table on disk: the checks and their codes, the status messages, a
// table whose write did not complete or whose files a swap left moved aside,
// and what VERIFY leaves alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/tests/config_steps.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_keyed_table.h"

namespace dbengine::testing {
namespace {

std::string FileBytes(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void PatchByte(const std::string& Name, int64_t Offset, char Value) {
    std::fstream File(Name, std::ios::binary | std::ios::in | std::ios::out);
    File.seekp(Offset);
    File.put(Value);
}

struct TRaisedError {
    int32_t Code = 0;
    std::string Message;
};

template <class F>
TRaisedError Raised(F Step) {
    try {
        Step();
    } catch (const EBVXException& Error) {
        return {Error.ErrorCode, Error.ErrorMsg};
    }
    return {};
}

class TableMaintenanceStatements : public ::testing::Test {
  protected:
    TableMaintenanceStatements() : Folder("bvxmaintstmt") {
        Session = std::make_unique<TKeyedSession>(Folder.Path);
        TBVXTableManager& M = Session->Open();
        for (int32_t Code = 1; Code <= 150; ++Code)
            InsertKeyed(M, {Code, Code % 5, KeyedNotes(Code)});
        M.Close(false, true);
        // The administrator maintains the database.
        TBVXUser* Administrator = Session->Config.AdministratorUser;
        Session->Database.Grant(Administrator, *Administrator, piMaintain);
    }

    TBVXLocalDatabaseManager& Database() { return *Session->Manager; }
    std::string File(const std::string& Extension) { return Folder.Path + "Orders" + Extension; }
    int32_t Logged(const std::string& Text) {
        const auto& Messages = Session->Session().LogMessages;
        return static_cast<int32_t>(std::count_if(Messages.begin(), Messages.end(), [&](auto& M) {
            return M.find(Text) != std::string::npos;
        }));
    }
    bool Shown(const std::string& Text) {
        const auto& Status = Session->Session().StatusMessages;
        return std::find(Status.begin(), Status.end(), Text) != Status.end();
    }

    TTempFolder Folder;
    std::unique_ptr<TKeyedSession> Session;
};

TEST_F(TableMaintenanceStatements, ChecksComeFirstWithTheirCodes) {
    struct Case {
        const char* What;
        std::function<void(TBVXLocalDatabaseManager&)> Run;
        int32_t Code;
        const char* Text;
    };
    const Case kCases[] = {
        {"missing table", [](auto& D) { D.VerifyTable("Nothing", false); }, 401,
         "The table Nothing does not exist"},
        {"read-only database",
         [](auto& D) {
             D.Database->ReadOnly = true;
             D.VerifyTable("Orders", false);
         },
         403, "VERIFY TABLE Orders"},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.What);
        Database().Database->ReadOnly = false;
        const std::string Before = FileBytes(File(".BVXTbl"));
        const TRaisedError Error = Raised([&] { C.Run(Database()); });
        EXPECT_EQ(Error.Code, C.Code) << Error.Message;
        EXPECT_NE(Error.Message.find(C.Text), std::string::npos) << Error.Message;
        EXPECT_TRUE(FileBytes(File(".BVXTbl")) == Before);
    }
    Database().Database->ReadOnly = false;
}

TEST_F(TableMaintenanceStatements, AUserWithoutTheMaintainPrivilegeIsRefused) {
    TBVXConfig& Config = Session->Config;
    TBVXUser* Clerk = CreateUser(Config, "Clerk");
    Session->Session().CurrentUser = Clerk;
    // Clerk may see the table but not maintain the database.
    Session->Orders->Grant(Config.AdministratorUser, *Clerk, piSelect);
    const TRaisedError Error = Raised([&] { Database().VerifyTable("Orders", false); });
    EXPECT_EQ(Error.Code, 503) << Error.Message;
    EXPECT_NE(Error.Message.find("VERIFY TABLE Orders"), std::string::npos) << Error.Message;
    EXPECT_FALSE(Database().TableManagers->GetManager(*Session->Orders)->Opened);
    Session->Session().CurrentUser = Config.AdministratorUser;
}

TEST_F(TableMaintenanceStatements, VerifyReportsAndChangesNothing) {
    PatchByte(File(".BVXTbl"), 53, 1);
    const std::string Rows = FileBytes(File(".BVXTbl"));
    const std::string Index = FileBytes(File(".BVXIdx"));
    // VERIFY opens the table shared: a write that did not complete refuses it.
    const TRaisedError Refusal = Raised([&] { Database().VerifyTable("Orders", false); });
    EXPECT_EQ(Refusal.Code, 100) << Refusal.Message;
    EXPECT_TRUE(FileBytes(File(".BVXTbl")) == Rows);
    EXPECT_TRUE(FileBytes(File(".BVXIdx")) == Index);
}

TEST_F(TableMaintenanceStatements, RepairOpensATableWhoseWriteDidNotCompleteAndClearsTheMark) {
    PatchByte(File(".BVXTbl"), 53, 1);
    EXPECT_EQ(Raised([&] { Session->Open(); }).Code, 100);
    Database().RepairTable("Orders", false);
    EXPECT_TRUE(Shown("Verifying the table Orders..."));
    EXPECT_TRUE(Shown("The table Orders was verified successfully"));
    EXPECT_EQ(Logged("(Write interrupted) - Fixed"), 1);
    EXPECT_EQ(Session->Orders->ObjectState & BVX_STATE_REPAIRING, 0);
    TBVXTableManager& M = Session->Open();
    EXPECT_EQ(KeyedTableFaults(M), "");
    EXPECT_EQ(ReadKeyed(M).size(), 150u);
    M.Close(false, true);

    // A sound table verifies without a finding.
    Session->Session().LogMessages.clear();
    Database().VerifyTable("Orders", false);
    EXPECT_EQ(Logged("Verification error"), 0);
    EXPECT_EQ(Logged("Verification of the table Orders started at "), 1);
}

TEST_F(TableMaintenanceStatements, RepairPutsBackFilesThatASwapLeftMovedAside) {
    TBVXTableManager& Idle = Session->Table();
    Idle.SaveOldCopies(true, BVX_FILE_ROWS | BVX_FILE_INDEX);
    EXPECT_EQ(Raised([&] { Session->Open(); }).Code, 100);
    EXPECT_FALSE(std::filesystem::exists(File(".BVXTbl")));
    Database().RepairTable("Orders", false);
    TBVXTableManager& M = Session->Open();
    EXPECT_EQ(ReadKeyed(M).size(), 150u);
    EXPECT_EQ(KeyedTableFaults(M), "");
    M.Close(false, true);
}

}  // namespace
}  // namespace dbengine::testing
