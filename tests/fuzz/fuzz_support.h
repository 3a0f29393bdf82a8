// What the engine's image fuzz targets share: the check that stops a run, a
// memory stream filled with the input, its bytes, and a configuration root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dbengine/catalog/config.h"
#include "dbengine/foundation/stream.h"

namespace fuzzing {

// Stops the run where a property does not hold (libFuzzer keeps the input).
inline void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// Size bytes of Data into S from its position, then S rewound.
inline void Fill(dbengine::TBVXMemoryStream& S, const uint8_t* Data, size_t Size) {
    if (Size > 0) S.Write(Data, static_cast<int32_t>(Size));
    S.SetPosition(0);
}

inline std::string Bytes(const dbengine::TBVXMemoryStream& S) {
    return std::string(reinterpret_cast<const char*>(S.Memory), static_cast<size_t>(S.Size()));
}

// The configuration root, which only a subclass can make.
class TFuzzConfig : public dbengine::TBVXConfig {
  public:
    TFuzzConfig() = default;
};

}  // namespace fuzzing
