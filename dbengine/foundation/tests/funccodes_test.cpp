// Function codes: every display name to the character, unassigned codes
// leaving the caller's name untouched, and the table's order.
#include "dbengine/foundation/funccodes.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

namespace dbengine {
namespace funccodes_test {
namespace {

// Checks the lookup of function names by number against a separate listing of codes and names. The
// listing drives the tests in both directions: its codes must give their names, and the numbers
// tried outside it must leave the caller's string alone. It also has to match the engine's table
// row by row, so a code that is added, dropped or renumbered needs the same change in both places.
// A last test ties selected named constants to their numbers and names.
struct Case {
    // In kNames the codes rise from row to row without duplicates. The order matters, because the
    // table test compares rows by position.
    int32_t code;
    // Compared character by character, so case, blanks and signs such as the # in "Set to Row #"
    // count.
    const char* name;
};

// The full numbering as the engine shows it in logs and traces.
const Case kNames[] = {
    {0, "None"},
    {1, "Open Session"},
    {2, "Connect Session"},
    {3, "Login to Session"},
    {4, "Logout from Session"},
    {5, "Reconnect Session"},
    {6, "Disconnect Session"},
    {7, "Close Session"},
    {20, "Create Module"},
    {21, "Alter Module"},
    {22, "Drop Module"},
    {23, "Rename Module"},
    {30, "Create Database"},
    {31, "Alter Database"},
    {32, "Drop Database"},
    {33, "Open Database"},
    {34, "Close Database"},
    {35, "Rename Database"},
    {38, "Open Store"},
    {39, "Close Store"},
    {40, "Start Transaction"},
    {41, "Commit Transaction"},
    {42, "Rollback Transaction"},
    {50, "Set Migrator"},
    {51, "Backup Database"},
    {52, "Set Backups Store"},
    {53, "Restore Database"},
    {54, "Migrate Database"},
    {55, "Publish Database"},
    {56, "Unpublish Database"},
    {57, "Save Database Updates"},
    {58, "Set Updates Store"},
    {59, "Load Database Updates"},
    {60, "Create User"},
    {61, "Alter User"},
    {62, "Drop User"},
    {63, "Rename User"},
    {70, "Create Role"},
    {71, "Alter Role"},
    {72, "Drop Role"},
    {73, "Rename Role"},
    {80, "Grant Privilege(s)"},
    {81, "Revoke Privilege(s)"},
    {82, "Grant Role(s)"},
    {83, "Revoke Role(s)"},
    {90, "Create Job"},
    {91, "Alter Job"},
    {92, "Drop Job"},
    {93, "Prepare Job"},
    {94, "Execute Job"},
    {95, "Rename Job"},
    {100, "Create Text Filter"},
    {101, "Alter Text Filter"},
    {102, "Drop Text Filter"},
    {103, "Rename Text Filter"},
    {110, "Create Word Generator"},
    {111, "Alter Word Generator"},
    {112, "Drop Word Generator"},
    {113, "Rename Word Generator"},
    {114, "Create Migrator"},
    {115, "Alter Migrator"},
    {116, "Drop Migrator"},
    {117, "Rename Migrator"},
    {119, "Verify Table"},
    {120, "Create Table"},
    {121, "Alter Table"},
    {122, "Drop Table"},
    {123, "Open Table"},
    {124, "Repair Table"},
    {125, "Optimize Table"},
    {126, "Import Table from File"},
    {127, "Export Table to File"},
    {128, "Rename Table"},
    {130, "Create View"},
    {131, "Alter View"},
    {132, "Drop View"},
    {133, "Open View"},
    {134, "Rename View"},
    {140, "Create Index"},
    {141, "Alter Index"},
    {142, "Drop Index"},
    {143, "Rename Index"},
    {150, "Create Trigger"},
    {151, "Alter Trigger"},
    {152, "Drop Trigger"},
    {153, "Execute Trigger"},
    {154, "Rename Trigger"},
    {155, "Enable Trigger"},
    {156, "Disable Trigger"},
    {160, "Create Function"},
    {161, "Alter Function"},
    {162, "Drop Function"},
    {163, "Rename Function"},
    {170, "Create Procedure"},
    {171, "Alter Procedure"},
    {172, "Drop Procedure"},
    {173, "Rename Procedure"},
    {180, "Refresh Cursor"},
    {181, "Flush Cursor"},
    {182, "Copy Cursor"},
    {183, "Empty Cursor"},
    {184, "Free Cursor"},
    {190, "Read BLOB"},
    {191, "Write BLOB"},
    {200, "Set Active Index"},
    {210, "First Row"},
    {211, "Last Row"},
    {212, "Next Row"},
    {213, "Prior Row"},
    {214, "Set to Sequence #"},
    {215, "Set to Row #"},
    {216, "Set to Row Values"},
    {217, "Set to Row Bookmark"},
    {218, "Locate Row"},
    {219, "Find Row by Key"},
    {220, "Set Range"},
    {221, "Cancel Range"},
    {222, "Create Filter"},
    {223, "Drop Filter"},
    {224, "Activate Filter"},
    {225, "Deactivate Filter"},
    {226, "Set Sequence Range"},
    {227, "Cancel Sequence Range"},
    {230, "Lock Row"},
    {231, "Unlock Row"},
    {232, "Unlock All Rows"},
    {233, "Initialize Row"},
    {234, "Get Current Row"},
    {235, "Insert Row"},
    {236, "Update Row"},
    {237, "Delete Row"},
    {238, "Cancel Row"},
    {240, "Load From Stream"},
    {241, "Save To Stream"},
    {242, "Start Cached Updates"},
    {243, "Apply Cached Updates"},
    {244, "Cancel Cached Updates"},
    {250, "Prepare Statement"},
    {251, "Execute Statement"},
    {252, "Free Statement"},
    {260, "Prepare Procedure"},
    {261, "Execute Procedure"},
    {262, "Free Procedure"},
    {300, "Get Server Name"},
    {301, "Get Server Description"},
    {303, "Get Server Date/Time"},
    {304, "Get Server UTC Date/Time"},
    {305, "Start Server"},
    {306, "Stop Server"},
    {307, "Check for Dead Server Sessions"},
    {360, "Prepare Script"},
    {361, "Execute Script"},
    {362, "Free Script"},
    {363, "Debug Script"},
    {364, "Get Script Cursor"},
    {365, "Set Script Breakpoint"},
    {366, "Script Breakpoint"},
    {367, "Remove Script Breakpoint"},
    {368, "Pause Script"},
    {369, "Step Over Script"},
    {370, "Step Into Script"},
    {371, "Resume Script"},
    {372, "Stop Script"},
    {373, "Get Script Variable Names"},
    {374, "Get Script Variable Data"},
    {400, "Set Files Store"},
    {401, "List Store Files"},
    {402, "Begin Reading File from Store"},
    {403, "Read File from Store"},
    {404, "Cancel Reading File from Store"},
    {405, "End Reading File from Store"},
    {406, "Begin Writing File to Store"},
    {407, "Write File to Store"},
    {408, "Cancel Writing File to Store"},
    {409, "End Writing File to Store"},
    {410, "Copy File in Store"},
    {411, "Rename File in Store"},
    {412, "Delete File in Store"},
    {413, "Save File in Store to Stream"},
    {414, "Save Stream to File in Store"},
    {420, "Create Store"},
    {421, "Alter Store"},
    {422, "Drop Store"},
    {423, "Rename Store"},
    {800, "Ping Server"},
    {9998, "Login Callback Response"},
    {9999, "General Callback Response"},
};

TEST(FunctionCodes, EveryCodeHasItsExactName) {
    for (const Case& c : kNames) {
        SCOPED_TRACE(c.code);
        // The lookup reports nothing when a code is unknown; it just leaves the string. This start
        // value therefore shows up in the failure message if a listed code is missing from the
        // lookup.
        std::string name = "untouched";
        GetFunctionName(c.code, name);
        EXPECT_EQ(name, c.name);
    }
}

// The name test alone would not notice an extra row in the engine's table. Comparing size and
// position catches added, missing and swapped rows.
TEST(FunctionCodes, TableHoldsExactlyTheAssignedCodesInOrder) {
    const auto table = FunctionCodeTable();
    // This has to stop the test on failure, since the loop below uses the table's size to index
    // kNames and a longer table would run past its end.
    ASSERT_EQ(table.size(), std::size(kNames));
    // Pins the number itself, so adding the same row to the table and to kNames still fails until
    // this count is raised as well.
    EXPECT_EQ(table.size(), 187u);
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].Code, kNames[i].code);
        // Compares the characters; a plain equality check on two C strings would compare their
        // addresses.
        EXPECT_STREQ(table[i].Name, kNames[i].name);
    }
}

TEST(FunctionCodes, UnassignedCodesLeaveTheNameAsPassedIn) {
    std::map<int32_t, std::string> assigned;
    // Collects the listed codes so that the scan below can skip them by key.
    for (const Case& c : kNames) assigned[c.code] = c.name;
    // The scan runs past both ends of the numbering, 0 and 9999. It covers 10041 numbers, of which
    // 187 are assigned, so 9854 are checked as gaps.
    for (int32_t code = -20; code <= 10020; ++code) {
        if (assigned.count(code)) continue;
        std::string name = "kept";
        GetFunctionName(code, name);
        // Stops at the first wrong code, because one fault in the lookup could otherwise print
        // thousands of failures. The code is added to the message since this loop sets no trace.
        ASSERT_EQ(name, "kept") << code;
    }
    // The ends of the int32_t range lie outside the scan and would expose a lookup that indexes or
    // subtracts without a range check. The others sit next to assigned codes: 302 between 301 and
    // 303, 424 after 423, 799 and 801 around 800, and 9997 before 9998.
    for (int32_t code : {INT32_MIN, INT32_MIN + 1, -1, 302, 424, 799, 801, 9997, INT32_MAX}) {
        SCOPED_TRACE(code);
        // An empty string must stay empty, so no default text such as "None" is filled in for an
        // unknown code.
        std::string empty;
        GetFunctionName(code, empty);
        EXPECT_EQ(empty, "");
        // A string that already holds a real function name must survive too. A caller reusing one
        // variable therefore still sees the earlier name after an unknown code.
        std::string other = "Open Session";
        GetFunctionName(code, other);
        EXPECT_EQ(other, "Open Session");
    }
}

TEST(FunctionCodes, NamedConstantsCarryTheirNumbers) {
    // Goes through the constants by name, so a constant that carries the number of another
    // function fails on its text, for example if fcFirstRow were 211 and gave "Last Row".
    const Case kConstants[] = {
        {fcNone, "None"},
        {fcOpenDatabase, "Open Database"},
        {fcSetToSequenceNumber, "Set to Sequence #"},
        {fcSetToRowNumber, "Set to Row #"},
        {fcGrantPrivileges, "Grant Privilege(s)"},
        {fcGetServerDateTime, "Get Server Date/Time"},
        {fcExecuteTrigger, "Execute Trigger"},
        {fcFirstRow, "First Row"},
        {fcExecuteStatement, "Execute Statement"},
        {fcSaveStreamToFileInStore, "Save Stream to File in Store"},
        {fcRenameStore, "Rename Store"},
        {fcPingServer, "Ping Server"},
        {fcLoginCallbackResponse, "Login Callback Response"},
        {fcGeneralCallbackResponse, "General Callback Response"},
    };
    // The numbers are also pinned directly. If a constant and its table row changed together, the
    // name lookup below would still succeed and only these lines would fail.
    EXPECT_EQ(fcOpenDatabase, 33);
    EXPECT_EQ(fcFirstRow, 210);
    EXPECT_EQ(fcExecuteStatement, 251);
    EXPECT_EQ(fcPingServer, 800);
    EXPECT_EQ(fcLoginCallbackResponse, 9998);
    EXPECT_EQ(fcGeneralCallbackResponse, 9999);
    for (const Case& c : kConstants) {
        SCOPED_TRACE(c.name);
        // Starts empty, so a constant whose number is not assigned leaves "" and fails the
        // comparison.
        std::string name;
        GetFunctionName(c.code, name);
        EXPECT_EQ(name, c.name);
    }
}

}  // namespace
}  // namespace funccodes_test
}  // namespace dbengine
