// Function codes: the one numbering of the engine's operations, used as the
// function of log records, as request codes between client and server, and
// with status, log and error events; each code has an English display name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace dbengine {

// A function code is a signed 32-bit integer. The codes are grouped in
// decades by the kind of object or service; numbers not listed here are
// unassigned. 9998 and 9999 are the answers a client sends back to the
// server's call-backs (the login prompt and every other call-back).

// Sessions
constexpr int32_t fcNone = 0;
constexpr int32_t fcOpenSession = 1;
constexpr int32_t fcConnectSession = 2;
constexpr int32_t fcLoginToSession = 3;
constexpr int32_t fcLogoutFromSession = 4;
constexpr int32_t fcReconnectSession = 5;
constexpr int32_t fcDisconnectSession = 6;
constexpr int32_t fcCloseSession = 7;

// Modules
constexpr int32_t fcCreateModule = 20;
constexpr int32_t fcAlterModule = 21;
constexpr int32_t fcDropModule = 22;
constexpr int32_t fcRenameModule = 23;

// Databases
constexpr int32_t fcCreateDatabase = 30;
constexpr int32_t fcAlterDatabase = 31;
constexpr int32_t fcDropDatabase = 32;
constexpr int32_t fcOpenDatabase = 33;
constexpr int32_t fcCloseDatabase = 34;
constexpr int32_t fcRenameDatabase = 35;

// Stores
constexpr int32_t fcOpenStore = 38;
constexpr int32_t fcCloseStore = 39;

// Transactions
constexpr int32_t fcStartTransaction = 40;
constexpr int32_t fcCommitTransaction = 41;
constexpr int32_t fcRollbackTransaction = 42;

// Database maintenance
constexpr int32_t fcSetMigrator = 50;
constexpr int32_t fcBackupDatabase = 51;
constexpr int32_t fcSetBackupsStore = 52;
constexpr int32_t fcRestoreDatabase = 53;
constexpr int32_t fcMigrateDatabase = 54;
constexpr int32_t fcPublishDatabase = 55;
constexpr int32_t fcUnpublishDatabase = 56;
constexpr int32_t fcSaveDatabaseUpdates = 57;
constexpr int32_t fcSetUpdatesStore = 58;
constexpr int32_t fcLoadDatabaseUpdates = 59;

// Users
constexpr int32_t fcCreateUser = 60;
constexpr int32_t fcAlterUser = 61;
constexpr int32_t fcDropUser = 62;
constexpr int32_t fcRenameUser = 63;

// Roles
constexpr int32_t fcCreateRole = 70;
constexpr int32_t fcAlterRole = 71;
constexpr int32_t fcDropRole = 72;
constexpr int32_t fcRenameRole = 73;

// Privileges
constexpr int32_t fcGrantPrivileges = 80;
constexpr int32_t fcRevokePrivileges = 81;
constexpr int32_t fcGrantRoles = 82;
constexpr int32_t fcRevokeRoles = 83;

// Jobs
constexpr int32_t fcCreateJob = 90;
constexpr int32_t fcAlterJob = 91;
constexpr int32_t fcDropJob = 92;
constexpr int32_t fcPrepareJob = 93;
constexpr int32_t fcExecuteJob = 94;
constexpr int32_t fcRenameJob = 95;

// Text filters
constexpr int32_t fcCreateTextFilter = 100;
constexpr int32_t fcAlterTextFilter = 101;
constexpr int32_t fcDropTextFilter = 102;
constexpr int32_t fcRenameTextFilter = 103;

// Word generators and migrators
constexpr int32_t fcCreateWordGenerator = 110;
constexpr int32_t fcAlterWordGenerator = 111;
constexpr int32_t fcDropWordGenerator = 112;
constexpr int32_t fcRenameWordGenerator = 113;
constexpr int32_t fcCreateMigrator = 114;
constexpr int32_t fcAlterMigrator = 115;
constexpr int32_t fcDropMigrator = 116;
constexpr int32_t fcRenameMigrator = 117;

// Tables
constexpr int32_t fcVerifyTable = 119;
constexpr int32_t fcCreateTable = 120;
constexpr int32_t fcAlterTable = 121;
constexpr int32_t fcDropTable = 122;
constexpr int32_t fcOpenTable = 123;
constexpr int32_t fcRepairTable = 124;
constexpr int32_t fcOptimizeTable = 125;
constexpr int32_t fcImportTableFromFile = 126;
constexpr int32_t fcExportTableToFile = 127;
constexpr int32_t fcRenameTable = 128;

// Views
constexpr int32_t fcCreateView = 130;
constexpr int32_t fcAlterView = 131;
constexpr int32_t fcDropView = 132;
constexpr int32_t fcOpenView = 133;
constexpr int32_t fcRenameView = 134;

// Indexes
constexpr int32_t fcCreateIndex = 140;
constexpr int32_t fcAlterIndex = 141;
constexpr int32_t fcDropIndex = 142;
constexpr int32_t fcRenameIndex = 143;

// Triggers
constexpr int32_t fcCreateTrigger = 150;
constexpr int32_t fcAlterTrigger = 151;
constexpr int32_t fcDropTrigger = 152;
constexpr int32_t fcExecuteTrigger = 153;
constexpr int32_t fcRenameTrigger = 154;
constexpr int32_t fcEnableTrigger = 155;
constexpr int32_t fcDisableTrigger = 156;

// Functions
constexpr int32_t fcCreateFunction = 160;
constexpr int32_t fcAlterFunction = 161;
constexpr int32_t fcDropFunction = 162;
constexpr int32_t fcRenameFunction = 163;

// Procedures
constexpr int32_t fcCreateProcedure = 170;
constexpr int32_t fcAlterProcedure = 171;
constexpr int32_t fcDropProcedure = 172;
constexpr int32_t fcRenameProcedure = 173;

// Cursors
constexpr int32_t fcRefreshCursor = 180;
constexpr int32_t fcFlushCursor = 181;
constexpr int32_t fcCopyCursor = 182;
constexpr int32_t fcEmptyCursor = 183;
constexpr int32_t fcFreeCursor = 184;

// BLOBs
constexpr int32_t fcReadBLOB = 190;
constexpr int32_t fcWriteBLOB = 191;

// Cursor navigation, ranges and filters
constexpr int32_t fcSetActiveIndex = 200;
constexpr int32_t fcFirstRow = 210;
constexpr int32_t fcLastRow = 211;
constexpr int32_t fcNextRow = 212;
constexpr int32_t fcPriorRow = 213;
constexpr int32_t fcSetToSequenceNumber = 214;
constexpr int32_t fcSetToRowNumber = 215;
constexpr int32_t fcSetToRowValues = 216;
constexpr int32_t fcSetToRowBookmark = 217;
constexpr int32_t fcLocateRow = 218;
constexpr int32_t fcFindRowByKey = 219;
constexpr int32_t fcSetRange = 220;
constexpr int32_t fcCancelRange = 221;
constexpr int32_t fcCreateFilter = 222;
constexpr int32_t fcDropFilter = 223;
constexpr int32_t fcActivateFilter = 224;
constexpr int32_t fcDeactivateFilter = 225;
constexpr int32_t fcSetSequenceRange = 226;
constexpr int32_t fcCancelSequenceRange = 227;

// Row edits
constexpr int32_t fcLockRow = 230;
constexpr int32_t fcUnlockRow = 231;
constexpr int32_t fcUnlockAllRows = 232;
constexpr int32_t fcInitializeRow = 233;
constexpr int32_t fcGetCurrentRow = 234;
constexpr int32_t fcInsertRow = 235;
constexpr int32_t fcUpdateRow = 236;
constexpr int32_t fcDeleteRow = 237;
constexpr int32_t fcCancelRow = 238;

// Cursor streams and cached updates
constexpr int32_t fcLoadFromStream = 240;
constexpr int32_t fcSaveToStream = 241;
constexpr int32_t fcStartCachedUpdates = 242;
constexpr int32_t fcApplyCachedUpdates = 243;
constexpr int32_t fcCancelCachedUpdates = 244;

// Statements
constexpr int32_t fcPrepareStatement = 250;
constexpr int32_t fcExecuteStatement = 251;
constexpr int32_t fcFreeStatement = 252;

// Procedure calls
constexpr int32_t fcPrepareProcedure = 260;
constexpr int32_t fcExecuteProcedure = 261;
constexpr int32_t fcFreeProcedure = 262;

// Server
constexpr int32_t fcGetServerName = 300;
constexpr int32_t fcGetServerDescription = 301;
constexpr int32_t fcGetServerDateTime = 303;
constexpr int32_t fcGetServerUTCDateTime = 304;
constexpr int32_t fcStartServer = 305;
constexpr int32_t fcStopServer = 306;
constexpr int32_t fcCheckForDeadServerSessions = 307;

// Scripts
constexpr int32_t fcPrepareScript = 360;
constexpr int32_t fcExecuteScript = 361;
constexpr int32_t fcFreeScript = 362;
constexpr int32_t fcDebugScript = 363;
constexpr int32_t fcGetScriptCursor = 364;
constexpr int32_t fcSetScriptBreakpoint = 365;
constexpr int32_t fcScriptBreakpoint = 366;
constexpr int32_t fcRemoveScriptBreakpoint = 367;
constexpr int32_t fcPauseScript = 368;
constexpr int32_t fcStepOverScript = 369;
constexpr int32_t fcStepIntoScript = 370;
constexpr int32_t fcResumeScript = 371;
constexpr int32_t fcStopScript = 372;
constexpr int32_t fcGetScriptVariableNames = 373;
constexpr int32_t fcGetScriptVariableData = 374;

// Store files
constexpr int32_t fcSetFilesStore = 400;
constexpr int32_t fcListStoreFiles = 401;
constexpr int32_t fcBeginReadingFileFromStore = 402;
constexpr int32_t fcReadFileFromStore = 403;
constexpr int32_t fcCancelReadingFileFromStore = 404;
constexpr int32_t fcEndReadingFileFromStore = 405;
constexpr int32_t fcBeginWritingFileToStore = 406;
constexpr int32_t fcWriteFileToStore = 407;
constexpr int32_t fcCancelWritingFileToStore = 408;
constexpr int32_t fcEndWritingFileToStore = 409;
constexpr int32_t fcCopyFileInStore = 410;
constexpr int32_t fcRenameFileInStore = 411;
constexpr int32_t fcDeleteFileInStore = 412;
constexpr int32_t fcSaveFileInStoreToStream = 413;
constexpr int32_t fcSaveStreamToFileInStore = 414;

// Store definitions
constexpr int32_t fcCreateStore = 420;
constexpr int32_t fcAlterStore = 421;
constexpr int32_t fcDropStore = 422;
constexpr int32_t fcRenameStore = 423;

// Keep-alive
constexpr int32_t fcPingServer = 800;

// Call-back answers
constexpr int32_t fcLoginCallbackResponse = 9998;
constexpr int32_t fcGeneralCallbackResponse = 9999;

// One row of the function-code table.
struct TBVXFunctionCodeInfo {
    int32_t Code;
    const char* Name;  // the display name, exactly as shown in logs and traces
};

// Every assigned code with its display name, in ascending order of code.
std::span<const TBVXFunctionCodeInfo> FunctionCodeTable();

// Assigns the display name of Code to Name. For an unassigned code Name is
// left exactly as passed in, so a caller that wants an empty name for unknown
// codes clears Name first. Constant time; allocates only the name.
void GetFunctionName(int32_t Code, std::string& Name);

}  // namespace dbengine
