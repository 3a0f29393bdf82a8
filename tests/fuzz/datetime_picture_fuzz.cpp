// Fuzzing date and time pictures, which field instructions of stored pages
// carry: any picture over any date either formats within the result limit or
// is rejected with an empty result, and the raising form agrees.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/system/datetimefmt.h"
#include "platform/system/object.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // The first eight bytes give the date (any double, NaN and infinities
    // included); the rest is the picture.
    double Value = 0;
    if (Size >= sizeof Value) {
        std::memcpy(&Value, Data, sizeof Value);
        Data += sizeof Value;
        Size -= sizeof Value;
    }
    const std::string Picture(reinterpret_cast<const char*>(Data), Size);
    std::string Out;
    const bool Ok = platform::TryFormatDateTime(Picture, Value, Out);
    Check(Out.size() <= 4096);
    if (!Ok) Check(Out.empty());
    try {
        Check(platform::FormatDateTime(Picture, Value) == Out);
        Check(Ok);
    } catch (const platform::EConvertError&) {
        Check(!Ok);
    }
    return 0;
}
