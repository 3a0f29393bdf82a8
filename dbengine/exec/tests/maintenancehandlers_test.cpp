// REPAIR, VERIFY, OPTIMIZE and EMPTY TABLE run as SQL through the statement
// manager on a table on disk: what each leaves of the rows, the messages
// they send, and the function code a failure is logged with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/exec/tests/definition_fixture.h"
#include "dbengine/foundation/exceptions.h"

namespace dbengine::testing {
namespace maintenancehandlers_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Parts (Code key, Label) with an index on Label, rows in an order that
// differs from both keys.
class Maintenance : public DefinitionWorld {
  protected:
    Maintenance() {
        World.AddTable("Parts", {"Code INTEGER NOT NULL", "Label VARCHAR(10)"}, {"Code"},
                       {{"ByLabel", {"Label"}}});
        World.Insert("Parts", {{3, "gear"}, {1, "nut"}, {2, "bolt"}});
    }
    // The row identifiers with their codes, in code order.
    TRows RowIDs() {
        return World.Result("SELECT \"__RowID\" AS Row, Code FROM Parts ORDER BY Code");
    }
};

TEST_F(Maintenance, VerifyRepairAndOptimizeKeepRowsAndRowIDs) {
    const TRows before = RowIDs();
    for (const char* text : {"VERIFY TABLE Parts", "VERIFY TABLE Parts STRUCTURE ONLY",
                             "REPAIR TABLE Parts", "REPAIR TABLE Parts STATISTICS",
                             "OPTIMIZE TABLE Parts", "OPTIMIZE TABLE Parts USING ByLabel"}) {
        SCOPED_TRACE(text);
        Exec(text);
        EXPECT_EQ(RowIDs(), before);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Maintenance, VerifyAnnouncesAndReportsSuccess) {
    World.Session().StatusMessages.clear();
    Exec("VERIFY TABLE Parts");
    const auto& messages = World.Session().StatusMessages;
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.front().rfind("Verifying the table Parts", 0), 0u);
    EXPECT_EQ(messages.back(), "The table Parts was verified successfully");
}

TEST_F(Maintenance, EmptyTableLeavesNoRows) {
    Exec("EMPTY TABLE Parts");
    EXPECT_TRUE(RowIDs().empty());
    Exec("INSERT INTO Parts VALUES (5, 'cog')");
    EXPECT_EQ(World.Result("SELECT Code, Label FROM Parts"), (TRows{{"5", "cog"}}));
}

TEST_F(Maintenance, FailuresAreLoggedWithTheStatementsCode) {
    struct Case {
        const char* text;
        int32_t code;
        int32_t functionCode;
    };
    const Case kCases[] = {
        {"VERIFY TABLE Nosuch", 401, 119},
        {"REPAIR TABLE Nosuch", 401, 124},
        {"OPTIMIZE TABLE Parts USING Nosuch", 401, 125},
        {"EMPTY TABLE Nosuch", 401, 129},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        World.Session().LogEntries.clear();
        EXPECT_EQ(ErrorOf(c.text), c.code);
        EXPECT_TRUE(LoggedWith(c.functionCode));
    }
    EXPECT_EQ(RowIDs().size(), 3u);
}

TEST_F(Maintenance, EmptyIgnoringConstraintsNeedsAnAdministrator) {
    AddClerk();
    Exec("GRANT SELECT, DELETE ON TABLE Parts TO Clerk");
    World.Session().CurrentUser = Clerk();
    std::string message;
    EXPECT_EQ(ErrorOf("EMPTY TABLE Parts IGNORE CONSTRAINTS", &message), 502);
    EXPECT_NE(message.find("EMPTY TABLE Parts"), std::string::npos) << message;
    World.Session().CurrentUser = World.Session().Config->AdministratorUser;
    EXPECT_EQ(RowIDs().size(), 3u);
}

// The BLOB file cut short by one byte, inside the last block of the last
// value's chain: VERIFY reports it without failing, REPAIR gives up the value
// that reading could not finish and says so, and after one repair every row
// reads and VERIFY finds nothing.
TEST_F(Maintenance, AnUnreadableBlobChainIsFoundAndGivenUpByOneRepair) {
    World.AddTable("Docs", {"Code INTEGER NOT NULL", "Body CLOB"}, {"Code"}, {});
    auto body = [](int32_t Code) { return std::string(10000, static_cast<char>('a' + Code)); };
    for (int32_t code = 1; code <= 4; ++code)
        Exec("INSERT INTO Docs (Code, Body) VALUES (" + std::to_string(code) + ", '" + body(code) +
             "')");
    const std::filesystem::path blobs =
        std::filesystem::path(World.DatabaseManager().GetDatabasePath()) / "Docs.BVXBlb";
    std::filesystem::resize_file(blobs, std::filesystem::file_size(blobs) - 1);
    auto findings = [&](const std::string& Statement) {
        std::vector<std::string> found;
        World.Session().LogMessages.clear();
        Exec(Statement);
        for (const std::string& message : World.Session().LogMessages)
            if (message.find("Verification error") != std::string::npos) found.push_back(message);
        return found;
    };
    // VERIFY reports the file cut short and changes nothing.
    const std::vector<std::string> verified = findings("VERIFY TABLE Docs");
    ASSERT_FALSE(verified.empty());
    for (const std::string& finding : verified)
        EXPECT_NE(finding.find("- Not Fixed"), std::string::npos) << finding;
    // REPAIR gives up the value whose chain reached into the cut.
    const std::vector<std::string> repaired = findings("REPAIR TABLE Docs");
    EXPECT_TRUE(std::any_of(repaired.begin(), repaired.end(), [](const std::string& Finding) {
        return Finding.find("Invalid BLOB block number in the row 4 ") != std::string::npos &&
               Finding.find("- Fixed") != std::string::npos;
    })) << ::testing::PrintToString(repaired);
    EXPECT_EQ(findings("VERIFY TABLE Docs"), std::vector<std::string>{});
    EXPECT_EQ(findings("REPAIR TABLE Docs"), std::vector<std::string>{});
    const TRows rows = World.Result("SELECT Code, Body FROM Docs ORDER BY Code");
    ASSERT_EQ(rows.size(), 4u);
    for (int32_t code = 1; code <= 3; ++code)
        EXPECT_EQ(rows[static_cast<size_t>(code - 1)][1], body(code)) << code;
    EXPECT_NE(rows[3][1], body(4));
}

}  // namespace
}  // namespace maintenancehandlers_test
}  // namespace dbengine::testing
