// What the engine's image fuzz targets share: the check that stops a run, a
// memory stream filled with the input, its bytes, a configuration root, and
// the run of one input against a file world made once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// One input against a World made once for the whole run (a session, whose
// log Exercise may read, and the file Exercise writes): inputs over 64 KiB
// are passed over, the log is cleared first and the file removed after.
template <class World>
int RunInWorld(const uint8_t* Data, size_t Size, void (*Exercise)(World&, const uint8_t*, size_t)) {
    if (Size > 65536) return 0;
    static World* world = new World();  // lives for the whole run
    world->Session->LogMessages.clear();
    Exercise(*world, Data, Size);
    std::remove(world->FileName.c_str());
    return 0;
}

}  // namespace fuzzing
