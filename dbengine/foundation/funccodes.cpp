// Function codes: the table of display names and its constant-time lookup
// through a dense index over the low codes.
#include "dbengine/foundation/funccodes.h"

#include <array>

namespace dbengine {

namespace {

// Builds the table of function codes and a position index over it at compile time, then serves
// both from one constant object. A name lookup first decides which side of kDenseLimit the code
// falls on: below it, the index gives the row directly, and from it upwards the last rows are
// scanned backwards. Both routes depend on the table's order, which a compile-time check enforces.
// Nothing is written after compilation, so lookups share no mutable state and need no set-up call.
constexpr size_t kCodeCount = 187;
// Codes below this bound are found through the dense index; the few above it
// (keep-alive and the call-back answers) by a scan of the table's tail.
constexpr int32_t kDenseLimit = 424;

using TFunctionCodeArray = std::array<TBVXFunctionCodeInfo, kCodeCount>;

// The row count must agree with kCodeCount. A surplus row does not compile. With a row too few,
// the array's last element would be filled with code 0 and a null name, and the order check in
// Codes would reject it because 0 cannot follow 9999. A new code therefore needs its constant, its
// row at the right place and a higher kCodeCount.
constexpr TFunctionCodeArray MakeTable() {
    return {{
        {fcNone, "None"},
        {fcOpenSession, "Open Session"},
        {fcConnectSession, "Connect Session"},
        {fcLoginToSession, "Login to Session"},
        {fcLogoutFromSession, "Logout from Session"},
        {fcReconnectSession, "Reconnect Session"},
        {fcDisconnectSession, "Disconnect Session"},
        {fcCloseSession, "Close Session"},
        {fcCreateModule, "Create Module"},
        {fcAlterModule, "Alter Module"},
        {fcDropModule, "Drop Module"},
        {fcRenameModule, "Rename Module"},
        {fcCreateDatabase, "Create Database"},
        {fcAlterDatabase, "Alter Database"},
        {fcDropDatabase, "Drop Database"},
        {fcOpenDatabase, "Open Database"},
        {fcCloseDatabase, "Close Database"},
        {fcRenameDatabase, "Rename Database"},
        {fcOpenStore, "Open Store"},
        {fcCloseStore, "Close Store"},
        {fcStartTransaction, "Start Transaction"},
        {fcCommitTransaction, "Commit Transaction"},
        {fcRollbackTransaction, "Rollback Transaction"},
        {fcSetMigrator, "Set Migrator"},
        {fcBackupDatabase, "Backup Database"},
        {fcSetBackupsStore, "Set Backups Store"},
        {fcRestoreDatabase, "Restore Database"},
        {fcMigrateDatabase, "Migrate Database"},
        {fcPublishDatabase, "Publish Database"},
        {fcUnpublishDatabase, "Unpublish Database"},
        {fcSaveDatabaseUpdates, "Save Database Updates"},
        {fcSetUpdatesStore, "Set Updates Store"},
        {fcLoadDatabaseUpdates, "Load Database Updates"},
        {fcCreateUser, "Create User"},
        {fcAlterUser, "Alter User"},
        {fcDropUser, "Drop User"},
        {fcRenameUser, "Rename User"},
        {fcCreateRole, "Create Role"},
        {fcAlterRole, "Alter Role"},
        {fcDropRole, "Drop Role"},
        {fcRenameRole, "Rename Role"},
        {fcGrantPrivileges, "Grant Privilege(s)"},
        {fcRevokePrivileges, "Revoke Privilege(s)"},
        {fcGrantRoles, "Grant Role(s)"},
        {fcRevokeRoles, "Revoke Role(s)"},
        {fcCreateJob, "Create Job"},
        {fcAlterJob, "Alter Job"},
        {fcDropJob, "Drop Job"},
        {fcPrepareJob, "Prepare Job"},
        {fcExecuteJob, "Execute Job"},
        {fcRenameJob, "Rename Job"},
        {fcCreateTextFilter, "Create Text Filter"},
        {fcAlterTextFilter, "Alter Text Filter"},
        {fcDropTextFilter, "Drop Text Filter"},
        {fcRenameTextFilter, "Rename Text Filter"},
        {fcCreateWordGenerator, "Create Word Generator"},
        {fcAlterWordGenerator, "Alter Word Generator"},
        {fcDropWordGenerator, "Drop Word Generator"},
        {fcRenameWordGenerator, "Rename Word Generator"},
        {fcCreateMigrator, "Create Migrator"},
        {fcAlterMigrator, "Alter Migrator"},
        {fcDropMigrator, "Drop Migrator"},
        {fcRenameMigrator, "Rename Migrator"},
        {fcVerifyTable, "Verify Table"},
        {fcCreateTable, "Create Table"},
        {fcAlterTable, "Alter Table"},
        {fcDropTable, "Drop Table"},
        {fcOpenTable, "Open Table"},
        {fcRepairTable, "Repair Table"},
        {fcOptimizeTable, "Optimize Table"},
        {fcImportTableFromFile, "Import Table from File"},
        {fcExportTableToFile, "Export Table to File"},
        {fcRenameTable, "Rename Table"},
        {fcCreateView, "Create View"},
        {fcAlterView, "Alter View"},
        {fcDropView, "Drop View"},
        {fcOpenView, "Open View"},
        {fcRenameView, "Rename View"},
        {fcCreateIndex, "Create Index"},
        {fcAlterIndex, "Alter Index"},
        {fcDropIndex, "Drop Index"},
        {fcRenameIndex, "Rename Index"},
        {fcCreateTrigger, "Create Trigger"},
        {fcAlterTrigger, "Alter Trigger"},
        {fcDropTrigger, "Drop Trigger"},
        {fcExecuteTrigger, "Execute Trigger"},
        {fcRenameTrigger, "Rename Trigger"},
        {fcEnableTrigger, "Enable Trigger"},
        {fcDisableTrigger, "Disable Trigger"},
        {fcCreateFunction, "Create Function"},
        {fcAlterFunction, "Alter Function"},
        {fcDropFunction, "Drop Function"},
        {fcRenameFunction, "Rename Function"},
        {fcCreateProcedure, "Create Procedure"},
        {fcAlterProcedure, "Alter Procedure"},
        {fcDropProcedure, "Drop Procedure"},
        {fcRenameProcedure, "Rename Procedure"},
        {fcRefreshCursor, "Refresh Cursor"},
        {fcFlushCursor, "Flush Cursor"},
        {fcCopyCursor, "Copy Cursor"},
        {fcEmptyCursor, "Empty Cursor"},
        {fcFreeCursor, "Free Cursor"},
        {fcReadBLOB, "Read BLOB"},
        {fcWriteBLOB, "Write BLOB"},
        {fcSetActiveIndex, "Set Active Index"},
        {fcFirstRow, "First Row"},
        {fcLastRow, "Last Row"},
        {fcNextRow, "Next Row"},
        {fcPriorRow, "Prior Row"},
        {fcSetToSequenceNumber, "Set to Sequence #"},
        {fcSetToRowNumber, "Set to Row #"},
        {fcSetToRowValues, "Set to Row Values"},
        {fcSetToRowBookmark, "Set to Row Bookmark"},
        {fcLocateRow, "Locate Row"},
        {fcFindRowByKey, "Find Row by Key"},
        {fcSetRange, "Set Range"},
        {fcCancelRange, "Cancel Range"},
        {fcCreateFilter, "Create Filter"},
        {fcDropFilter, "Drop Filter"},
        {fcActivateFilter, "Activate Filter"},
        {fcDeactivateFilter, "Deactivate Filter"},
        {fcSetSequenceRange, "Set Sequence Range"},
        {fcCancelSequenceRange, "Cancel Sequence Range"},
        {fcLockRow, "Lock Row"},
        {fcUnlockRow, "Unlock Row"},
        {fcUnlockAllRows, "Unlock All Rows"},
        {fcInitializeRow, "Initialize Row"},
        {fcGetCurrentRow, "Get Current Row"},
        {fcInsertRow, "Insert Row"},
        {fcUpdateRow, "Update Row"},
        {fcDeleteRow, "Delete Row"},
        {fcCancelRow, "Cancel Row"},
        {fcLoadFromStream, "Load From Stream"},
        {fcSaveToStream, "Save To Stream"},
        {fcStartCachedUpdates, "Start Cached Updates"},
        {fcApplyCachedUpdates, "Apply Cached Updates"},
        {fcCancelCachedUpdates, "Cancel Cached Updates"},
        {fcPrepareStatement, "Prepare Statement"},
        {fcExecuteStatement, "Execute Statement"},
        {fcFreeStatement, "Free Statement"},
        {fcPrepareProcedure, "Prepare Procedure"},
        {fcExecuteProcedure, "Execute Procedure"},
        {fcFreeProcedure, "Free Procedure"},
        {fcGetServerName, "Get Server Name"},
        {fcGetServerDescription, "Get Server Description"},
        {fcGetServerDateTime, "Get Server Date/Time"},
        {fcGetServerUTCDateTime, "Get Server UTC Date/Time"},
        {fcStartServer, "Start Server"},
        {fcStopServer, "Stop Server"},
        {fcCheckForDeadServerSessions, "Check for Dead Server Sessions"},
        {fcPrepareScript, "Prepare Script"},
        {fcExecuteScript, "Execute Script"},
        {fcFreeScript, "Free Script"},
        {fcDebugScript, "Debug Script"},
        {fcGetScriptCursor, "Get Script Cursor"},
        {fcSetScriptBreakpoint, "Set Script Breakpoint"},
        {fcScriptBreakpoint, "Script Breakpoint"},
        {fcRemoveScriptBreakpoint, "Remove Script Breakpoint"},
        {fcPauseScript, "Pause Script"},
        {fcStepOverScript, "Step Over Script"},
        {fcStepIntoScript, "Step Into Script"},
        {fcResumeScript, "Resume Script"},
        {fcStopScript, "Stop Script"},
        {fcGetScriptVariableNames, "Get Script Variable Names"},
        {fcGetScriptVariableData, "Get Script Variable Data"},
        {fcSetFilesStore, "Set Files Store"},
        {fcListStoreFiles, "List Store Files"},
        {fcBeginReadingFileFromStore, "Begin Reading File from Store"},
        {fcReadFileFromStore, "Read File from Store"},
        {fcCancelReadingFileFromStore, "Cancel Reading File from Store"},
        {fcEndReadingFileFromStore, "End Reading File from Store"},
        {fcBeginWritingFileToStore, "Begin Writing File to Store"},
        {fcWriteFileToStore, "Write File to Store"},
        {fcCancelWritingFileToStore, "Cancel Writing File to Store"},
        {fcEndWritingFileToStore, "End Writing File to Store"},
        {fcCopyFileInStore, "Copy File in Store"},
        {fcRenameFileInStore, "Rename File in Store"},
        {fcDeleteFileInStore, "Delete File in Store"},
        {fcSaveFileInStoreToStream, "Save File in Store to Stream"},
        {fcSaveStreamToFileInStore, "Save Stream to File in Store"},
        {fcCreateStore, "Create Store"},
        {fcAlterStore, "Alter Store"},
        {fcDropStore, "Drop Store"},
        {fcRenameStore, "Rename Store"},
        {fcPingServer, "Ping Server"},
        {fcLoginCallbackResponse, "Login Callback Response"},
        {fcGeneralCallbackResponse, "General Callback Response"},
    }};
}

// Position of each code below kDenseLimit in the table; -1 for unassigned.
constexpr std::array<int16_t, kDenseLimit> MakeIndex(const TFunctionCodeArray& table) {
    // The values are row positions, not codes, so int16_t is ample for 187 rows. Code 20, for
    // example, is stored in row 8, so slot 20 holds 8.
    std::array<int16_t, kDenseLimit> index{};
    // Zero cannot mark an unassigned code, because 0 is the valid position of the row for fcNone.
    // Without this fill, a gap such as 302 would be reported as "None".
    for (int16_t& slot : index) slot = -1;
    // Codes outside 0..423 are skipped, since they have no slot here; 800, 9998 and 9999 are left
    // to the tail scan. If two rows had the same code the later one would win, but the strict
    // order check rules that out.
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].Code >= 0 && table[i].Code < kDenseLimit)
            index[static_cast<size_t>(table[i].Code)] = static_cast<int16_t>(i);
    return index;
}

// Strictly ascending, so equal neighbours fail as well and each code can occur only once. The tail
// scan in GetFunctionName needs this order: it stops at the first code below kDenseLimit and would
// miss a high code placed before it.
constexpr bool IsAscending(const TFunctionCodeArray& table) {
    // Starts at 1 because each row is compared with the one before it.
    for (size_t i = 1; i < table.size(); ++i)
        if (table[i - 1].Code >= table[i].Code) return false;
    return true;
}

// Keeps the table together with the index computed from it. An index entry is only meaningful for
// the very row order it was built from, so the two must come from the same MakeTable result.
struct TFunctionCodes {
    // The member order matters: Codes initialises this aggregate by position, table first and
    // index second.
    TFunctionCodeArray Table;
    // The slot number is the code itself, and -1 means that no row has that code.
    std::array<int16_t, kDenseLimit> Index;
};

// The single access point to the data. It returns a reference to an object with static storage, so
// references, spans and name pointers taken from it stay valid for the whole run of the program.
const TFunctionCodes& Codes() {
    // MakeTable is evaluated twice, once for the stored table and once as input for the index;
    // being constant expressions, both give the same rows. As constexpr data the object exists
    // before any code runs, so a first call from several threads at once has nothing to
    // initialise.
    static constexpr TFunctionCodes codes{MakeTable(), MakeIndex(MakeTable())};
    // Turns a misplaced, duplicated or missing row into a build error instead of a wrong lookup at
    // run time.
    static_assert(IsAscending(codes.Table), "function codes must ascend");
    return codes;
}

}  // namespace

// The span is a view of the static table and copies nothing. It has 187 rows, from fcNone to
// fcGeneralCallbackResponse.
std::span<const TBVXFunctionCodeInfo> FunctionCodeTable() {
    return Codes().Table;
}

// For example, 423 is found through the index in row 183, 302 has index entry -1 and changes
// nothing, and 9998 is found by the scan on its second step.
void GetFunctionName(int32_t Code, std::string& Name) {
    const TFunctionCodes& codes = Codes();
    // The lower bound keeps a negative code from being cast to a huge array index. Such a code
    // goes on to the scan instead, matches none of the three high rows and leaves Name alone.
    if (Code >= 0 && Code < kDenseLimit) {
        // Holds the row position, or -1 for a gap in the numbering.
        const int16_t at = codes.Index[static_cast<size_t>(Code)];
        if (at >= 0) Name = codes.Table[static_cast<size_t>(at)].Name;
        // Returns for gaps too: a code in the dense range that has no index entry cannot be in the
        // tail either.
        return;
    }
    // Above the dense range only a handful of codes exist, at the table's end.
    for (size_t i = codes.Table.size(); i-- > 0 && codes.Table[i].Code >= kDenseLimit;) {
        // The loop has already decremented i, so the first row tested is 186 and not one past the
        // end. For code 500 it compares 9999, 9998 and 800, then ends at row 183, whose code 423
        // is below the limit.
        if (codes.Table[i].Code == Code) {
            Name = codes.Table[i].Name;
            return;
        }
    }
}

}  // namespace dbengine
