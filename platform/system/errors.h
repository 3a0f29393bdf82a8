// The platform's range error and invalid-cast error.
#pragma once

#include "platform/system/object.h"

namespace platform {

// A value outside the range an operation accepts (an index, a number).
class ERangeError : public Exception {
  public:
    ERangeError() : Exception("Range check error") {}
    using Exception::Exception;
};

// An object of another class than the one an operation takes.
class EInvalidCast : public Exception {
  public:
    EInvalidCast() : Exception("Invalid class typecast") {}
    using Exception::Exception;
};

}  // namespace platform
