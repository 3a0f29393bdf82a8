// The database framework's errors and the user interface's process-wide hooks.
#include "platform/data/dberrors.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

// The hooks are installed once by a user interface, and by tests; a mutex
// keeps an install on one thread from tearing a call on another.
struct THooks {
    std::mutex Lock;
    TApplicationExceptionHandler ExceptionHandler;
    TRemoteLoginDialog LoginDialog;
};

THooks& Hooks() {
    static THooks hooks;
    return hooks;
}

}  // namespace

void DatabaseError(const std::string& message) {
    throw EDatabaseError(message);
}

TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler handler) {
    std::lock_guard<std::mutex> guard(Hooks().Lock);
    return std::exchange(Hooks().ExceptionHandler, std::move(handler));
}

bool ApplicationExceptionHandlerInstalled() {
    std::lock_guard<std::mutex> guard(Hooks().Lock);
    return static_cast<bool>(Hooks().ExceptionHandler);
}

void HandleApplicationException(TObject* sender) {
    std::exception_ptr e = std::current_exception();
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const EAbort&) {
        return;
    } catch (...) {
    }
    TApplicationExceptionHandler handler;
    {
        std::lock_guard<std::mutex> guard(Hooks().Lock);
        handler = Hooks().ExceptionHandler;
    }
    if (!handler) std::rethrow_exception(e);
    handler(sender, e);
}

TRemoteLoginDialog SetRemoteLoginDialog(TRemoteLoginDialog dialog) {
    std::lock_guard<std::mutex> guard(Hooks().Lock);
    return std::exchange(Hooks().LoginDialog, std::move(dialog));
}

bool RemoteLoginDialogInstalled() {
    std::lock_guard<std::mutex> guard(Hooks().Lock);
    return static_cast<bool>(Hooks().LoginDialog);
}

bool RemoteLoginDialog(std::string& userName, std::string& password) {
    TRemoteLoginDialog dialog;
    {
        std::lock_guard<std::mutex> guard(Hooks().Lock);
        dialog = Hooks().LoginDialog;
    }
    if (!dialog) return false;
    // The dialog edits copies, so that a cancel leaves the caller's texts.
    std::string user = userName;
    std::string pass = password;
    if (!dialog(user, pass)) return false;
    userName = std::move(user);
    password = std::move(pass);
    return true;
}

}  // namespace platform
