// Engine errors caught as values, so that a test compares their code,
// message and position.
#pragma once

#include <functional>
#include <stdexcept>

#include "dbengine/foundation/exceptions.h"

namespace dbengine::testing {

// The engine error that Fn raises. When Fn raises none, std::logic_error
// goes out in its place and fails the running test; any other failure of Fn
// passes on as it is.
inline EBVXException CatchEngineError(const std::function<void()>& Fn) {
    try {
        Fn();
    } catch (const EBVXException& e) {
        return e;
    }
    throw std::logic_error("no engine error was raised");
}

}  // namespace dbengine::testing
