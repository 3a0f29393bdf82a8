// Words of any bytes handed to the spell-check service over dictionaries in
// several encodings: the first byte picks the dictionary, the rest is split
// into words at blanks.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/spell/spell.h"
#include "tests/support/platform_spell_dictionary.h"

namespace {

struct TDictionaries {
    platform::testing::TSpellDictionary Utf8{{"house", "caf\xC3\xA9"}, "UTF-8"};
    platform::testing::TSpellDictionary Latin1{{"house", "caf\xE9"}, "ISO8859-1"};
    platform::testing::TSpellDictionary Cp1251{{"house", "\xE4\xEE\xEC"}, "microsoft-cp1251"};
    std::unique_ptr<platform::TSpellChecker> Checkers[4] = {
        platform::CreateSpellChecker(Utf8.AffPath, Utf8.DicPath),
        platform::CreateSpellChecker(Latin1.AffPath, Latin1.DicPath),
        platform::CreateSpellChecker(Cp1251.AffPath, Cp1251.DicPath),
        // Words in a double-byte code page.
        platform::CreateSpellChecker(Utf8.AffPath, Utf8.DicPath, 932),
    };
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TDictionaries* dicts = new TDictionaries;
    if (size == 0) return 0;
    platform::TSpellChecker& checker = *dicts->Checkers[data[0] % 4];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const bool good = checker.IsWordAcceptable(text.substr(start, end - start));
        if (text.substr(start, end - start) == "house" && !good) __builtin_trap();
        start = end + 1;
    }
    return 0;
}
