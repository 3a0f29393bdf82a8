// Fuzzing the words a LIKE pattern promises: for any pattern and text that
// the pattern matches, every word LikePatternWords gives is among the
// text's index words (ExtractNextWord under the text index's collation,
// compared under it); a word missing aborts. The first byte picks the
// LIKE's case and the escape; a zero byte parts the pattern from the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/patterns.h"
#include "dbengine/foundation/wordlists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace dbengine;
    if (Size < 1 || Size > 600) return 0;
    const uint32_t index = 1u << COLLATION_CASE_INSENSITIVE_BIT;
    const uint32_t like = (Data[0] & 1) != 0 ? index : 0;
    const char escapes[] = {0, '!', '\\', '%'};
    const char escape = escapes[(Data[0] >> 1) & 3];
    const std::string_view rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const size_t cut = rest.find('\0');
    if (cut == std::string_view::npos) return 0;
    const std::string pattern(rest.substr(0, cut));
    const std::string text(rest.substr(cut + 1));
    const std::vector<std::string> words = LikePatternWords(pattern, escape, like, index);
    if (words.empty() || !MatchPattern(like, text, pattern, escape, '_', '%')) return 0;
    std::vector<std::string> held;
    int32_t position = 1;
    for (std::string w = ExtractNextWord(index, text, position, false); !w.empty();
         w = ExtractNextWord(index, text, position, false))
        held.push_back(w);
    for (const std::string& word : words) {
        bool found = false;
        for (const std::string& w : held)
            found = found || CompareCollated(index, w, word, 0, false) == 0;
        if (!found) __builtin_trap();
    }
    return 0;
}
