// The database framework's errors (the database error with its raising
// routine, the update error) and the two process-wide hooks that a user
// interface installs: the application's exception handler and the login
// dialog. Until a user interface installs them they are unset; tests set
// their own.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/system/object.h"

namespace platform {

// A failure of a dataset, a connection or the definitions around them.
class EDatabaseError : public Exception {
  public:
    using Exception::Exception;
};

// Raises EDatabaseError with Message as it is.
[[noreturn]] void DatabaseError(const std::string& message);

// A failed update of one record, as a dataset's provider reports it: the
// message, the error code of the failure and that of the failure before it (0
// when there was none).
class EUpdateError : public EDatabaseError {
  public:
    EUpdateError(std::string message, int32_t errorCode, int32_t previousError)
        : EDatabaseError(std::move(message)),
          FErrorCode(errorCode),
          FPreviousError(previousError) {}

    int32_t ErrorCode() const { return FErrorCode; }
    int32_t PreviousError() const { return FPreviousError; }

  private:
    int32_t FErrorCode;
    int32_t FPreviousError;
};

// The application's exception handler: shows (or logs) an exception that
// reached the application's top level, Sender being the object in whose work
// it arose.
using TApplicationExceptionHandler = std::function<void(TObject* sender, std::exception_ptr e)>;

// Installs the handler (an empty function uninstalls it) and returns the one
// it replaces.
TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
bool ApplicationExceptionHandlerInstalled();

// Called inside a catch block: hands the exception being handled to the
// installed handler. The silent abort (EAbort) passes unreported. Without a
// handler the exception is raised again, so that nothing is lost unseen.
void HandleApplicationException(TObject* sender);

// The login dialog: shown with the user name and password for editing; its
// result tells whether the user confirmed (true) or cancelled (false).
using TRemoteLoginDialog = std::function<bool(std::string& userName, std::string& password)>;

// Installs the dialog (an empty function uninstalls it) and returns the one it
// replaces.
TRemoteLoginDialog SetRemoteLoginDialog(TRemoteLoginDialog dialog);
bool RemoteLoginDialogInstalled();
// Shows the installed dialog; false (and the texts unchanged) without one.
bool RemoteLoginDialog(std::string& userName, std::string& password);

}  // namespace platform
