// Login and logout of a local session: the password checks with the login
// call-back, the shared lock on the user's region of the configuration's lock
// file while the user is logged in, and their log records.
#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/lockkinds.h"

namespace dbengine {

namespace {

// At most this many password checks in one login.
constexpr int32_t kLoginAttempts = 3;

}  // namespace

// The given pair is checked first when both texts are given; after a failed
// check (or without a pair) the login call-back is asked for another. The
// user becomes current only once its region is share-locked, so that a lock
// that cannot be had leaves nobody logged in.
void TBVXLocalSessionManager::Login(const std::string& UserName, const std::string& Password) {
    bool Reading = false;
    try {
        if (!SetUp || !Active) RaiseLoginError("The session is not open");
        ConfigManager->BeginRead();
        Reading = true;
        std::string Name = UserName;
        std::string Text = Password;
        bool Have = !Name.empty() && !Text.empty();
        bool Continue = true;
        int32_t Failures = 0;
        while (!CurrentUser) {
            if (!Have) Have = DoLogin(Name, Text, Continue);
            if (!Have) RaiseLoginError("The user name or password is incorrect");
            if (!Continue) RaiseLoginError("Login aborted");
            TBVXUser* User = Config->Users->FindUser(Name, false);
            if (User && User->CheckPassword(Text)) {
                ConfigLockManager->LockObject(*User, LOCK_SHARED, -1);
                CurrentUser = User;
                CurrentUserID = User->ID;
                LogEvent(static_cast<int32_t>(TBVXLogCategory::lcInformation), fcLoginToSession, 0,
                         std::string());
                break;
            }
            CurrentUserID = 0;
            Name.clear();
            Text.clear();
            if (++Failures >= kLoginAttempts)
                RaiseLoginError("The maximum number of login attempts has been exceeded");
            Have = false;
        }
        Reading = false;
        ConfigManager->EndRead();
    } catch (const std::exception& E) {
        if (Reading) {
            try {
                ConfigManager->EndRead();
            } catch (...) {
                // The login's own failure is the one reported.
            }
        }
        LogError(E, fcLoginToSession);
        throw;
    }
}

void TBVXLocalSessionManager::Logout() {
    if (!CurrentUser) return;
    try {
        ConfigLockManager->UnlockObject(*CurrentUser, LOCK_SHARED);
        // The record names the user; once the region is released the user is
        // gone also when the record cannot be written.
        try {
            LogEvent(static_cast<int32_t>(TBVXLogCategory::lcInformation), fcLogoutFromSession, 0,
                     std::string());
        } catch (...) {
            CurrentUser = nullptr;
            throw;
        }
        CurrentUser = nullptr;
    } catch (const std::exception& E) {
        LogError(E, fcLogoutFromSession);
        throw;
    }
}

}  // namespace dbengine
