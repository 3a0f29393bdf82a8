// The fuzz targets' entry points as the replay program finds them by name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

struct TReplayTarget {
    const char* Name;
    int (*TestOneInput)(const uint8_t* Data, size_t Size);
};

extern const TReplayTarget kReplayTargets[];
extern const size_t kReplayTargetCount;

}  // namespace fuzzing
