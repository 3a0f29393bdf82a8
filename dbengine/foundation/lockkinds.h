// The lock kinds of the engine's lock files, shared by the lock manager and
// the lockable objects that lay out their regions by kind.
#pragma once

#include <cstdint>

namespace dbengine {

// Lock kinds, shared by the whole engine; their words ("shared", ...) appear
// in the lock errors 300 and 301.
constexpr uint8_t LOCK_NONE = 0;
constexpr uint8_t LOCK_SHARED = 1;       // one byte per session
constexpr uint8_t LOCK_EXCLUSIVE = 2;    // the whole region
constexpr uint8_t LOCK_READ = 3;         // one byte per session
constexpr uint8_t LOCK_WRITE = 4;        // the whole region
constexpr uint8_t LOCK_TRANSACTION = 5;  // the whole region (usually one byte)

}  // namespace dbengine
