// Engine exceptions: the coded exception every engine failure is reported
// with, the silent abort, and the one table of error codes and messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/classref.h"
#include "platform/system/object.h"

namespace dbengine {

// A failure the engine reports to its caller. The shown message is built once
// by the constructor: for codes 1..9999 it is "Brevantix Error #<code> "
// followed by the message; for any other code the message alone. Changing a
// field later does not rebuild it.
//
// A catcher that wraps an engine error into a new one passes the caught
// ErrorMsg (never what()) as the detail, so the prefix occurs once.
class EBVXException : public platform::Exception {
  public:
    // Class descriptor: constructs this class or a subclass from
    // (Code, Msg, Line, Column).
    using ClassRef =
        platform::TClassRef<EBVXException, int32_t, const std::string&, int32_t, int32_t>;
    static const ClassRef& ClassType();

    // Create: ErrorLine and ErrorColumn stay 0.
    EBVXException(int32_t Code, const std::string& Msg);
    // CreateWithPosition: the line and column of a fault in SQL text.
    EBVXException(int32_t Code, const std::string& Msg, int32_t Line, int32_t Column);

    int32_t ErrorCode = 0;
    std::string ErrorMsg;
    int32_t ErrorLine = 0;
    int32_t ErrorColumn = 0;
};

// Ends an operation silently; its message is shown unprefixed, if at all.
class EBVXAbortException : public platform::Exception {
  public:
    using platform::Exception::Exception;
};

// Raises an EBVXAbortException with the message Msg.
[[noreturn]] void RaiseAbort(const std::string& Msg);

// The message text of an exception built with Code and Msg (the prefix rule).
std::string BVXErrorMessageText(int32_t Code, const std::string& Msg);

// The engine's error messages. Each names its code and its template; the
// templates take "%s" placeholders filled in order by FormatText.
enum class TBVXErrorMessage : int32_t {
    MetadataError = 0,            // 100
    MetadataErrorIn = 1,          // 100
    UpdateError = 2,              // 101
    SystemObject = 3,             // 200
    SystemObjectIn = 4,           // 200
    StillReferenced = 5,          // 201
    StillReferencedIn = 6,        // 201
    StillReferencedObjectIn = 7,  // 201
    StillReferencedBothIn = 8,    // 201
    ModuleError = 9,              // 202
    LockError = 10,               // 300
    LockErrorIn = 11,             // 300
    UnlockError = 12,             // 301
    UnlockErrorIn = 13,           // 301
    ObjectExists = 14,            // 400
    ObjectExistsIn = 15,          // 400
    ObjectNotFound = 16,          // 401
    ObjectNotFoundIn = 17,        // 401
    PathNotFound = 18,            // 401
    ObjectNotOpen = 19,           // 402
    ObjectReadOnly = 20,          // 403
    TransactionError = 21,        // 404
    MaximumReached = 22,          // 405
    MaximumReachedIn = 23,        // 405
    InvalidIdentifier = 24,       // 406
    InvalidIdentifierIn = 25,     // 406
    ObjectFull = 26,              // 407
    ObjectOpen = 27,              // 408
    ConfigurationError = 28,      // 409, raised with its plain text
    LoginRequired = 29,           // 500
    LoginFailed = 30,             // 501
    AdministratorRequired = 31,   // 502
    PrivilegeRequired = 32,       // 503
    MaximumSessions = 33,         // 504
    CannotStart = 34,             // 505
    CannotStop = 35,              // 505
    SessionManagerLock = 36,      // 506
    FileManagerError = 37,        // 600
    ObjectCorrupt = 38,           // 601
    CompileError = 39,            // 700
    DebuggerError = 40,           // 701
    StatementError = 41,          // 900
    RoutineError = 42,            // 901
    ViewError = 43,               // 902
    ImportError = 44,             // 904
    ExportError = 45,             // 905
    CursorError = 46,             // 1000
    CursorErrorAt = 47,           // 1000
    FilterError = 48,             // 1001
    LocateError = 49,             // 1002
    CursorStreamError = 50,       // 1003
    NotNullViolation = 51,        // 1004
    ConstraintViolation = 52,     // 1004
    RowLockError = 53,            // 1005
    RowUnlockError = 54,          // 1006
    RowDeleted = 55,              // 1007
    RowModified = 56,             // 1008
    CursorConstraint = 57,        // 1009
    RowNotVisible = 58,           // 1010
    ValueError = 59,              // 1011
    ConnectFailed = 60,           // 1100
    ConnectionLost = 61,          // 1101
    ClientConnectionLost = 62,    // 1102
    InvalidRequest = 63,          // 1103
    AddressBlocked = 64,          // 1104
    EncryptionRequired = 65,      // 1105
    SessionNotPresent = 66,       // 1107
    SessionNotRemovable = 67,     // 1108
    CompressError = 68,           // 1200
    UncompressError = 69,         // 1201
    BackupError = 70,             // 1300
    RestoreError = 71,            // 1301
    PublishError = 72,            // 1302
    UnpublishError = 73,          // 1303
    SaveUpdatesError = 74,        // 1304
    LoadUpdatesError = 75,        // 1305
    StoreError = 76,              // 1306
    CacheUpdatesError = 77,       // 1307
    FormatStringError = 78,       // 1400
};

struct TBVXErrorMessageInfo {
    TBVXErrorMessage Message;
    int32_t Code;
    const char* Template;
};

// The row of the message table for M.
const TBVXErrorMessageInfo& ErrorMessageInfo(TBVXErrorMessage M);
// Every row of the message table, in the order of the enumeration.
const std::vector<TBVXErrorMessageInfo>& ErrorMessageTable();
// The code M is raised with (its row's Code): a catcher compares a caught
// error's ErrorCode with it.
int32_t ErrorCodeOf(TBVXErrorMessage M);

// The message M filled with Args (FormatText), without the prefix.
std::string FormatErrorMessage(TBVXErrorMessage M, const std::vector<std::string>& Args);
// Raises EBVXException with M's code and its filled template.
[[noreturn]] void RaiseError(TBVXErrorMessage M, const std::vector<std::string>& Args);
// The same with the line and column of a fault in SQL text.
[[noreturn]] void RaiseErrorWithPosition(TBVXErrorMessage M, int32_t Line, int32_t Column,
                                         const std::vector<std::string>& Args);

}  // namespace dbengine
