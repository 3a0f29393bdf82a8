// Engine exceptions: the prefix rule of coded exceptions and the table of the
// engine's error codes and message templates.
#include "dbengine/foundation/exceptions.h"

#include <memory>

#include "dbengine/foundation/strutils.h"

namespace dbengine {

// Turns an engine error into a thrown exception. A raiser looks up the message's row in the one
// table, fills its template with the arguments, and hands code and text to the exception's
// constructor, which puts the numbered prefix in front for the shown text and keeps the plain text
// beside it. The table is built on first use and indexed by the enumeration's value, so its rows
// must stand in the enumeration's order; the lookup checks this each time.
std::string BVXErrorMessageText(int32_t Code, const std::string& Msg) {
    // Code 601 gives the prefix with "#601 " before Msg, while 0, -1 and 10000 give Msg alone. Msg
    // is joined on after the formatting instead of being passed through FormatText, so a '%' in a
    // file name or a system text stays as it is.
    if (Code >= 1 && Code <= 9999)
        return FormatText("Brevantix Error #%s ", {std::to_string(Code)}) + Msg;
    return Msg;
}

// The base class gets the prefixed text and ErrorMsg the plain one. Both are made from the same
// Msg, so a handler can wrap ErrorMsg into a new error without a second prefix.
EBVXException::EBVXException(int32_t Code, const std::string& Msg)
    : platform::Exception(BVXErrorMessageText(Code, Msg)), ErrorCode(Code), ErrorMsg(Msg) {}

// The position goes into the two fields only. It is not added to the text, so a message that
// should show it needs it among its template arguments as well.
EBVXException::EBVXException(int32_t Code, const std::string& Msg, int32_t Line, int32_t Column)
    : platform::Exception(BVXErrorMessageText(Code, Msg)),
      ErrorCode(Code),
      ErrorMsg(Msg),
      ErrorLine(Line),
      ErrorColumn(Column) {}

// The factory takes all four constructor arguments, so an exception made through the class
// reference uses the constructor with a position; a caller without one has to pass numbers for the
// line and column itself.
const EBVXException::ClassRef& EBVXException::ClassType() {
    static const ClassRef ref("EBVXException", nullptr,
                              platform::MakeFactory<EBVXException, EBVXException, int32_t,
                                                    const std::string&, int32_t, int32_t>());
    return ref;
}

// The thrown class derives from platform::Exception and not from EBVXException, so a handler for
// coded errors does not catch it, and it has no ErrorCode to compare.
void RaiseAbort(const std::string& Msg) {
    throw EBVXAbortException(Msg);
}

// Row n must be the message whose enumeration value is n, because ErrorMessageInfo uses the value
// as the index. A new message therefore needs its row at the same place as its enumerator. Codes
// may repeat: rows 51 and 52 both carry 1004, so a code alone does not tell which message was
// raised.
const std::vector<TBVXErrorMessageInfo>& ErrorMessageTable() {
    using M = TBVXErrorMessage;
    // A function-local static is built at the first call, once even when several threads arrive
    // together. It is thus ready for code that raises an error while other static objects are
    // still being set up, and the references handed out stay valid while the program runs.
    static const std::vector<TBVXErrorMessageInfo> table = {
        {M::MetadataError, 100, "There is an error in the metadata for the %s %s (%s)"},
        {M::MetadataErrorIn, 100,
         "There is an error in the metadata for the %s %s in the %s %s (%s)"},
        {M::UpdateError, 101, "There was an error updating the %s %s (%s)"},
        {M::SystemObject, 200,
         "This operation cannot be performed on the system %s %s or any privileges granted to it"},
        {M::SystemObjectIn, 200,
         "This operation cannot be performed on the system %s %s in the %s %s or any privileges "
         "granted to it"},
        {M::StillReferenced, 201,
         "The %s %s cannot be %s because it is still referenced by the %s %s"},
        {M::StillReferencedIn, 201,
         "The %s %s cannot be %s because it is still referenced by the %s %s in the %s %s"},
        {M::StillReferencedObjectIn, 201,
         "The %s %s in the %s %s cannot be %s because it is still referenced by the %s %s"},
        {M::StillReferencedBothIn, 201,
         "The %s %s in the %s %s cannot be %s because it is still referenced by the %s %s in the "
         "%s %s"},
        {M::ModuleError, 202, "An error occurred with the %s %s (%s)"},
        {M::LockError, 300, "Cannot lock the %s %s for %s access"},
        {M::LockErrorIn, 300, "Cannot lock the %s %s in the %s %s for %s access"},
        {M::UnlockError, 301, "Cannot unlock the %s %s for %s access"},
        {M::UnlockErrorIn, 301, "Cannot unlock the %s %s in the %s %s for %s access"},
        {M::ObjectExists, 400, "The %s %s already exists"},
        {M::ObjectExistsIn, 400, "The %s %s already exists in the %s %s"},
        {M::ObjectNotFound, 401, "The %s %s does not exist"},
        {M::ObjectNotFoundIn, 401, "The %s %s does not exist in the %s %s"},
        {M::PathNotFound, 401, "The path specified for the %s %s does not exist (%s)"},
        {M::ObjectNotOpen, 402, "The %s %s must be open in order to perform this operation (%s)"},
        {M::ObjectReadOnly, 403,
         "The %s %s is read-only and this operation cannot be performed (%s)"},
        {M::TransactionError, 404, "Transaction error: %s"},
        {M::MaximumReached, 405, "The maximum number of %ss has been reached (%s)"},
        {M::MaximumReachedIn, 405, "The maximum number of %ss in the %s %s has been reached (%s)"},
        {M::InvalidIdentifier, 406, "Invalid %s identifier '%s'"},
        {M::InvalidIdentifierIn, 406, "Invalid %s identifier '%s' in the %s %s"},
        {M::ObjectFull, 407, "The %s %s is full (%s)"},
        {M::ObjectOpen, 408, "The %s %s cannot be open when performing this operation (%s)"},
        {M::ConfigurationError, 409, "%s"},
        {M::LoginRequired, 500, "A user must be logged in in order to perform this operation (%s)"},
        {M::LoginFailed, 501, "Login failed (%s)"},
        {M::AdministratorRequired, 502,
         "Administrator privileges are required to perform this operation (%s)"},
        {M::PrivilegeRequired, 503,
         "The current user does not have the proper privileges to perform this operation (%s)"},
        {M::MaximumSessions, 504,
         "The maximum number of concurrent sessions (%s) has been reached"},
        {M::CannotStart, 505, "The %s %s cannot be started (%s)"},
        {M::CannotStop, 505, "The %s %s cannot be stopped (%s)"},
        {M::SessionManagerLock, 506, "Cannot lock the session manager (ID: %s)"},
        {M::FileManagerError, 600, "File manager error (%s)"},
        {M::ObjectCorrupt, 601, "The %s %s is corrupt (%s)"},
        {M::CompileError, 700, "An error was found in the %s at line %s and column %s (%s)"},
        {M::DebuggerError, 701, "Debugger error (%s)"},
        {M::StatementError, 900,
         "An error occurred with the statement at line %s and column %s (%s)"},
        {M::RoutineError, 901,
         "An error occurred with the %s routine at line %s and column %s (%s)"},
        {M::ViewError, 902, "An error occurred with the view %s (%s)"},
        {M::ImportError, 904,
         "Error importing the file %s into the %s %s at line %s and column %s (%s)"},
        {M::ExportError, 905, "Error exporting the %s %s to the file %s (%s)"},
        {M::CursorError, 1000, "An error occurred with the cursor %s (%s)"},
        {M::CursorErrorAt, 1000,
         "An error occurred with the cursor %s at line %s and column %s (%s)"},
        {M::FilterError, 1001, "A filter error occurred (%s)"},
        {M::LocateError, 1002, "A locate error occurred (%s)"},
        {M::CursorStreamError, 1003, "An error occurred in the cursor stream (%s)"},
        {M::NotNullViolation, 1004, "The %s %s in the %s %s cannot be NULL"},
        {M::ConstraintViolation, 1004, "The %s %s for the %s %s has been violated (%s)"},
        {M::RowLockError, 1005, "Cannot lock the row in the %s %s"},
        {M::RowUnlockError, 1006, "Cannot unlock the row in the %s %s"},
        {M::RowDeleted, 1007, "The row has been deleted since last cached for the %s %s"},
        {M::RowModified, 1008, "The row has been modified since last cached for the %s %s"},
        {M::CursorConstraint, 1009,
         "The cursor is constrained and this row violates the current cursor constraint "
         "condition(s)"},
        {M::RowNotVisible, 1010, "The row is no longer visible in the %s %s"},
        {M::ValueError, 1011, "An error occurred with the %s %s (%s)"},
        {M::ConnectFailed, 1100, "A connection to the server at '%s' cannot be established ('%s')"},
        {M::ConnectionLost, 1101, "The connection to the server at '%s' has been lost ('%s')"},
        {M::ClientConnectionLost, 1102, "The client connection has been lost ('%s')"},
        {M::InvalidRequest, 1103, "An invalid or unknown request was sent to the server"},
        {M::AddressBlocked, 1104, "The IP address %s is blocked"},
        {M::EncryptionRequired, 1105, "An encrypted connection is required"},
        {M::SessionNotPresent, 1107, "The session ID %s is no longer present on the server"},
        {M::SessionNotRemovable, 1108,
         "The current session ID %s cannot be disconnected or removed"},
        {M::CompressError, 1200, "An error occurred while compressing data (%s)"},
        {M::UncompressError, 1201, "An error occurred while uncompressing data (%s)"},
        {M::BackupError, 1300, "Error backing up the %s %s (%s)"},
        {M::RestoreError, 1301, "Error restoring the %s %s (%s)"},
        {M::PublishError, 1302, "Error publishing the %s %s (%s)"},
        {M::UnpublishError, 1303, "Error unpublishing the %s %s (%s)"},
        {M::SaveUpdatesError, 1304, "Error saving updates for the %s %s (%s)"},
        {M::LoadUpdatesError, 1305, "Error loading the updates for the %s %s (%s)"},
        {M::StoreError, 1306, "Error with the %s %s (%s)"},
        {M::CacheUpdatesError, 1307, "Error caching updates for the cursor %s (%s)"},
        {M::FormatStringError, 1400, "Error in the format string %s (%s)"},
    };
    return table;
}

// FileManagerError has the value 37, so row 37 is read and its Message compared with M before the
// row, with code 600, is returned.
const TBVXErrorMessageInfo& ErrorMessageInfo(TBVXErrorMessage M) {
    const std::vector<TBVXErrorMessageInfo>& table = ErrorMessageTable();
    // A negative value turns into a very large index here, so the size test below catches it as
    // well.
    const auto index = static_cast<size_t>(M);
    // The size test must come first, since it keeps the second test from reading past the table.
    // The second finds a row out of order, which would otherwise raise the wrong code and text.
    // The exception is a plain one without an engine code, because the table that would supply the
    // code is what failed.
    if (index >= table.size() || table[index].Message != M)
        throw platform::Exception("Unknown engine error message " +
                                  std::to_string(static_cast<int32_t>(M)));
    return table[index];
}

// Several messages can give the same answer: ObjectNotFound and PathNotFound both give 401, so a
// handler that compares codes treats them alike.
int32_t ErrorCodeOf(TBVXErrorMessage M) {
    return ErrorMessageInfo(M).Code;
}

// The arguments must come in the order of the template's placeholders. For LockError they are the
// kind of object, its name and the access wanted.
std::string FormatErrorMessage(TBVXErrorMessage M, const std::vector<std::string>& Args) {
    return FormatText(ErrorMessageInfo(M).Template, Args);
}

// With FileManagerError and the argument "File x not found", ErrorCode is 600 and ErrorMsg is
// "File manager error (File x not found)"; the constructor then adds the prefix for the shown
// text. An M without a proper row makes the lookup throw its own plain exception instead.
void RaiseError(TBVXErrorMessage M, const std::vector<std::string>& Args) {
    throw EBVXException(ErrorMessageInfo(M).Code, FormatErrorMessage(M, Args));
}

// CompileError has placeholders for the line and column, so its caller gives them twice: as Line
// and Column for the fields, and as texts in Args for the message.
void RaiseErrorWithPosition(TBVXErrorMessage M, int32_t Line, int32_t Column,
                            const std::vector<std::string>& Args) {
    throw EBVXException(ErrorMessageInfo(M).Code, FormatErrorMessage(M, Args), Line, Column);
}

}  // namespace dbengine
