// Fuzzing the reading of a font file's character map into a face's Unicode
// ranges: any bytes give runs that rise, never overlap or touch, stay within
// the 16-bit codes, and come only from inside the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/fontfiles.h"
#include "tests/fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly Size bytes, so that the sanitizer sees any read
    // past the end.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<platform::TFontUnicodeRange> ranges = platform::ReadFontUnicodeRanges(bytes);
    uint32_t next = 0;
    for (const platform::TFontUnicodeRange& r : ranges) {
        fuzzing::Check(r.Count > 0);
        // Runs are separated by at least one code without a glyph.
        fuzzing::Check(r.First >= next && (next == 0 || r.First > next));
        next = uint32_t(r.First) + uint32_t(r.Count);
        fuzzing::Check(next <= 0x10000);
    }
    return 0;
}
