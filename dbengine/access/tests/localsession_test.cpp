// The local session's own settings copy and its verification status texts.
#include "dbengine/access/localsession.h"

#include <gtest/gtest.h>

#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace localsession_test {
namespace {

using testing::TTestLocalSession;

TEST(LocalSessionSettings, CopyTheEngineSettingsAndRefuseChangesWhileOpen) {
    auto Engine = TBVXEngineManager::ClassType().Create();
    // Both values are set before the session is made, because the checks below expect it to start
    // out with them.
    Engine->Settings->SetTableExtension(".Rows");
    Engine->Settings->SetEncryptionPassword("tidewater");
    auto Session = std::make_unique<TTestLocalSession>(Engine.get());
    TBVXLocalSessionEngineManagerSettings& Settings = *Session->Settings;
    EXPECT_EQ(Settings.TableExtension(), ".Rows");
    // The password is compared through its digest, so the check needs no plain text from either
    // side.
    EXPECT_TRUE(Settings.EncryptionPasswordDigest().SameDigest(
        Engine->Settings->EncryptionPasswordDigest()));
    EXPECT_EQ(Settings.SessionManager, Session.get());
    EXPECT_GT(Session->GetSessionNumber(), 0);

    // Closed: the copy changes, the engine's settings do not.
    Settings.SetTempTablesPath("/var/tmp/");
    EXPECT_EQ(Settings.TempTablesPath(), "/var/tmp/");
    EXPECT_NE(Engine->Settings->TempTablesPath(), "/var/tmp/");

    // Open: refused with 408, the value kept; an equal value is no change.
    Session->Open("host:1", "Reports", "");
    // A plain try block is used because the check needs the error's code as well as the fact that
    // something was thrown.
    try {
        Settings.SetTempTablesPath("/srv/");
        FAIL() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 408);
    }
    EXPECT_EQ(Settings.TempTablesPath(), "/var/tmp/");
    // The path differs from the kept one only in case and is accepted while open, so the
    // comparison with the current value ignores case.
    EXPECT_NO_THROW(Settings.SetTempTablesPath("/VAR/TMP/"));
    // The engine itself is not started, so its own settings still change.
    EXPECT_NO_THROW(Engine->Settings->SetTableExtension(".Tbl"));
    Session->Close();
    Session.reset();
}

TEST(LocalSessionStatus, VerifyStatusTexts) {
    auto Engine = TBVXEngineManager::ClassType().Create();
    auto Session = std::make_unique<TTestLocalSession>(Engine.get());
    TBVXBaseTable Table(nullptr, nullptr, nullptr);
    Table.Name = "Orders";
    struct Case {
        int32_t Stage;
        const char* Detail;
        const char* Text;
    };
    // A detail goes between the table's name and the dots: "rows" turns "Orders..." into "Orders -
    // rows...". Only the started stage is tried with one.
    const Case kCases[] = {
        {BVX_STATUS_STARTED, "", "Verifying the table Orders..."},
        {BVX_STATUS_STARTED, "rows", "Verifying the table Orders - rows..."},
        {BVX_STATUS_INCOMPLETE, "", "The verify of the table Orders did not complete"},
        {BVX_STATUS_DONE, "", "The table Orders was verified successfully"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Text);
        // Emptied for each case, so that the comparison below also proves that one call gives
        // exactly one message.
        Session->StatusMessages.clear();
        Session->ReportVerifyStatus(c.Stage, Table, c.Detail);
        EXPECT_EQ(Session->StatusMessages, std::vector<std::string>{c.Text});
    }
    // Table is declared after Session and would otherwise be destroyed first; the reset ends the
    // session while the table and the engine still exist.
    Session.reset();
}

}  // namespace
}  // namespace localsession_test
}  // namespace dbengine
