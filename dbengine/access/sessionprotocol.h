// The steps every administrative operation of the local session shares: the
// checks and the configuration's update bracket, and the way a failure path
// gives the bracket back without hiding the failure that led there.
#pragma once

#include <exception>
#include <string>

namespace dbengine {

class TBVXLocalSessionManager;

// Error 409 "This session cannot change its configuration (Text)" for a
// session that holds no configuration.
void CheckConfigured(TBVXLocalSessionManager& Session, const std::string& Text);

// CheckConfigured, CheckLoggedIn, CheckAdministrator and CheckConfigWritable
// with Text, in that order, then the configuration's BeginUpdate.
void BeginConfigUpdate(TBVXLocalSessionManager& Session, const std::string& Text);

// Ends the update bracket after a failure: the file is read back, whether or
// not the configuration counts as modified (a failed write has already
// cleared that flag), so memory holds exactly what the file holds. Raises
// nothing: the failure that led here is the one the caller passes on.
void CancelConfigUpdate(TBVXLocalSessionManager& Session) noexcept;

// Runs Step and drops what it raises: the status messages and releases of a
// failure path must not hide the failure.
template <class Step>
void Quietly(Step step) noexcept {
    try {
        step();
    } catch (const std::exception&) {
        // Dropped on purpose.
    }
}

}  // namespace dbengine
