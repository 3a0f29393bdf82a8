// The message of the database error an action raises, for the dataset tests.
#pragma once

#include <functional>
#include <string>

#include "platform/data/dberrors.h"

namespace platform {
namespace database_error_of {

// The message of the EDatabaseError Action raises; "(no error)" when it
// raises none (other exceptions pass on).
inline std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return "(no error)";
}

}  // namespace database_error_of
}  // namespace platform
