// Fuzzing the font classifier's reading of font files: any bytes read as a
// TrueType or OpenType file or collection give an embedding type only from
// inside the data, and never read past its end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "richtext/ui/combos.h"
#include "tests/fuzz/fuzz_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly Size bytes, so that the sanitizer sees any read
    // past the end.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view view(bytes);
    uint16_t fsType = 0xFFFF;
    const bool found = richtext::ReadFontEmbeddingType(view, fsType);
    // Finding an embedding type needs an outline font's header.
    fuzzing::Check(!found || richtext::IsOutlineFontData(view));
    fuzzing::Check(found || fsType == 0xFFFF);
    return 0;
}
