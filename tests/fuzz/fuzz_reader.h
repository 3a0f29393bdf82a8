// What the rich-text fuzz targets share: the check that stops a run and a
// reader that takes the input's bytes front to back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Stops the run where a property does not hold (libFuzzer keeps the input).
inline void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// Reads the input front to back; zeros once it is used up.
struct TReader {
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
    uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    int32_t Int() { return static_cast<int32_t>(static_cast<uint32_t>(Word()) | (Word() << 16)); }
    bool More() const { return Pos < Size; }
};

}  // namespace fuzzing
