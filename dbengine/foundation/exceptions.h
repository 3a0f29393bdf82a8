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
    MetadataError = 0,           // 100
    MetadataErrorIn = 1,         // 100
    UpdateError = 2,             // 101
    SystemObject = 3,            // 200
    SystemObjectIn = 4,          // 200
    StillReferenced = 5,         // 201
    StillReferencedIn = 6,       // 201
    ModuleError = 7,             // 202
    LockError = 8,               // 300
    LockErrorIn = 9,             // 300
    UnlockError = 10,            // 301
    UnlockErrorIn = 11,          // 301
    ObjectExists = 12,           // 400
    ObjectExistsIn = 13,         // 400
    ObjectNotFound = 14,         // 401
    ObjectNotFoundIn = 15,       // 401
    PathNotFound = 16,           // 401
    ObjectNotOpen = 17,          // 402
    ObjectReadOnly = 18,         // 403
    TransactionError = 19,       // 404
    MaximumReached = 20,         // 405
    InvalidIdentifier = 21,      // 406
    ObjectFull = 22,             // 407
    ObjectOpen = 23,             // 408
    ConfigurationError = 24,     // 409, raised with its plain text
    LoginRequired = 25,          // 500
    LoginFailed = 26,            // 501
    AdministratorRequired = 27,  // 502
    PrivilegeRequired = 28,      // 503
    MaximumSessions = 29,        // 504
    CannotStart = 30,            // 505
    CannotStop = 31,             // 505
    SessionManagerLock = 32,     // 506
    FileManagerError = 33,       // 600
    ObjectCorrupt = 34,          // 601
    CompileError = 35,           // 700
    DebuggerError = 36,          // 701
    StatementError = 37,         // 900
    RoutineError = 38,           // 901
    ViewError = 39,              // 902
    ImportError = 40,            // 904
    ExportError = 41,            // 905
    CursorError = 42,            // 1000
    CursorErrorAt = 43,          // 1000
    FilterError = 44,            // 1001
    LocateError = 45,            // 1002
    CursorStreamError = 46,      // 1003
    NotNullViolation = 47,       // 1004
    ConstraintViolation = 48,    // 1004
    RowLockError = 49,           // 1005
    RowUnlockError = 50,         // 1006
    RowDeleted = 51,             // 1007
    RowModified = 52,            // 1008
    CursorConstraint = 53,       // 1009
    RowNotVisible = 54,          // 1010
    ValueError = 55,             // 1011
    ConnectFailed = 56,          // 1100
    ConnectionLost = 57,         // 1101
    ClientConnectionLost = 58,   // 1102
    SessionNotPresent = 59,      // 1107
    SessionNotRemovable = 60,    // 1108
    CompressError = 61,          // 1200
    UncompressError = 62,        // 1201
    BackupError = 63,            // 1300
    RestoreError = 64,           // 1301
    PublishError = 65,           // 1302
    UnpublishError = 66,         // 1303
    SaveUpdatesError = 67,       // 1304
    LoadUpdatesError = 68,       // 1305
    StoreError = 69,             // 1306
    CacheUpdatesError = 70,      // 1307
    FormatStringError = 71,      // 1400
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

// The message M filled with Args (FormatText), without the prefix.
std::string FormatErrorMessage(TBVXErrorMessage M, const std::vector<std::string>& Args);
// Raises EBVXException with M's code and its filled template.
[[noreturn]] void RaiseError(TBVXErrorMessage M, const std::vector<std::string>& Args);
// The same with the line and column of a fault in SQL text.
[[noreturn]] void RaiseErrorWithPosition(TBVXErrorMessage M, int32_t Line, int32_t Column,
                                         const std::vector<std::string>& Args);

}  // namespace dbengine
