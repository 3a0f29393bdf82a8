// What the engine's image fuzz targets share: the check that stops a run, a
// memory stream filled with the input, its bytes, and a configuration root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dbengine/catalog/config.h"
#include "dbengine/foundation/exceptions.h"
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

// Runs Step; true when the engine refused it with an error a damaged file
// may give (100, 407 or 601); any other engine error stops the run.
template <class Step>
bool Refused(Step step) {
    try {
        step();
        return false;
    } catch (const dbengine::EBVXException& E) {
        Check(E.ErrorCode == 100 || E.ErrorCode == 407 || E.ErrorCode == 601);
        return true;
    }
}

// The configuration root, which only a subclass can make.
class TFuzzConfig : public dbengine::TBVXConfig {
  public:
    TFuzzConfig() = default;
};

}  // namespace fuzzing
