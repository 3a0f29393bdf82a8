// Collations: the 32-bit locale value, the engine's own ANSI collation and
// case map, locale collations over ICU, collation names, and the locale list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/object.h"

namespace dbengine {

// Locale value: language id in bits 0..15 (primary language 0..9, sub-language
// 10..15), sort id in bits 16..19, and the insensitivity flags below. With the
// flags cleared it is the locale id; locale id 0 is the ANSI collation, on
// which only the case-insensitive flag has an effect.
constexpr int32_t COLLATION_CASE_INSENSITIVE_BIT = 20;    // "_CI"
constexpr int32_t COLLATION_ACCENT_INSENSITIVE_BIT = 21;  // "_AI"
constexpr int32_t COLLATION_KANA_INSENSITIVE_BIT = 22;    // "_KI"
constexpr int32_t COLLATION_WIDTH_INSENSITIVE_BIT = 23;   // "_WI"

bool IsBitSet(uint32_t Value, int32_t Bit);
void SetBit(uint32_t& Value, int32_t Bit);
void ClearBit(uint32_t& Value, int32_t Bit);
// Clears bits 20..23.
void StripCollationFlags(uint32_t& Value);
uint32_t MakeLocaleID(uint16_t LanguageID, uint16_t SortID);
uint16_t MakeLanguageID(uint8_t Primary, uint8_t Sub);
uint16_t PrimaryLanguageOf(uint16_t LanguageID);
uint16_t SubLanguageOf(uint16_t LanguageID);

// The engine's case map over Windows-1252.
uint8_t UpperCaseCharANSI(uint8_t C);
uint8_t LowerCaseCharANSI(uint8_t C);
std::string UpperCaseTextANSI(std::string_view Text);
std::string LowerCaseTextANSI(std::string_view Text);
// Case mapping under a collation: locale id 0 uses the engine's case map, any
// other the locale's own rules (code page 1252 text). The flags are ignored
// and the result has the input's length.
std::string UpperCaseCollated(uint32_t LocaleValue, std::string_view Text);
std::string LowerCaseCollated(uint32_t LocaleValue, std::string_view Text);
std::string UpperCaseText(std::string_view Text);

// Comparisons return -1, 0 or 1. PartialLength 0 compares whole texts without
// their trailing blanks (code 32 only); PartialLength > 0 compares at most
// that many leading characters.
int32_t CompareANSIText(std::string_view S1, std::string_view S2, int32_t PartialLength,
                        bool IgnoreCase);
int32_t CompareANSIChars(const char* P1, int32_t Len1, const char* P2, int32_t Len2,
                         int32_t PartialLength, bool IgnoreCase);
// The general compare under a locale value. Locale collations run through an
// ICU collator of the locale, cached per locale and strength and safe to use
// from any thread. A locale id that no collator serves compares under the ANSI
// collation with the case flag honoured.
int32_t CompareCollated(uint32_t LocaleValue, std::string_view S1, std::string_view S2,
                        int32_t PartialLength, bool IgnoreCase);
int32_t CompareCollatedChars(uint32_t LocaleValue, const char* P1, int32_t Len1, const char* P2,
                             int32_t Len2, int32_t PartialLength, bool IgnoreCase);

// The engine's comparison of names, keywords and option words.
bool SameTextCI(std::string_view S1, std::string_view S2);
// SameTextCI that answers no at once for texts of other lengths (neither
// ending in a blank) or other first or last letters: for names and keywords
// tested one after another, most of which differ there.
bool SameWordCI(std::string_view S1, std::string_view S2);
bool SameTextCS(std::string_view S1, std::string_view S2);
int32_t CompareTextCI(std::string_view S1, std::string_view S2);
int32_t CompareTextCS(std::string_view S1, std::string_view S2);

// FNV-1a over bytes: the hash of the engine's small open-addressed tables of
// words and key values. Mix one byte into Hash, starting from kHashBasis.
constexpr uint32_t kHashBasis = 2166136261u;
constexpr uint32_t MixHash(uint32_t Hash, uint8_t Byte) {
    return (Hash ^ Byte) * 16777619u;
}

// A fixed list of words looked up under the ANSI comparison
// (CompareTextCS, or CompareTextCI when the case is ignored) through a hash
// made once: Find gives the place of the entry a word equals, or -1.
// Entries are stored as given, so each must be its own case-mapped form
// for a look-up that ignores case; entries longer than kLongest, empty or
// ending in a blank, and lists of more than kMostWords, are not held
// (Holding() is false: the caller searches the list itself).
class TBVXWordHash {
  public:
    static constexpr size_t kLongest = 32;
    static constexpr size_t kMostWords = 255;
    explicit TBVXWordHash(std::span<const std::string_view> Words);
    bool Holding() const { return FHolding; }
    int32_t Find(std::string_view Word, bool IgnoreCase) const;

  private:
    static constexpr size_t kSlots = 512;  // at least twice the entries
    std::span<const std::string_view> FWords;
    std::array<int16_t, kSlots> FSlots{};  // entry + 1; 0: empty
    size_t FShortest = kLongest;
    size_t FLongest = 0;
    bool FHolding = false;
};

// Splits a collation name into its base name and the four insensitivity
// suffixes ("_CI", "_AI", "_KI", "_WI"), found anywhere and in any case.
void ParseCollationName(const std::string& Name, std::string& BaseName, bool& CI, bool& AI,
                        bool& KI, bool& WI);
// The suffixes of a collation name for the flag bits of LocaleValue that are
// set: "_CI", "_AI", "_KI", "_WI" in this order (the base name goes before).
std::string CollationNameSuffixes(uint32_t LocaleValue);

// One entry of the locale list.
class TBVXLocale : public platform::TObject {
  public:
    TBVXLocale(int32_t AID, std::string AName, std::string ACode)
        : ID(AID), Name(std::move(AName)), Code(std::move(ACode)) {}

    int32_t ID = 0;
    std::string Name;
    std::string Code;  // the base of collation names
};

using TBVXLocales = std::vector<std::unique_ptr<TBVXLocale>>;

// Builds the list of locales that collations can be built on: entry 0 is
// ANSI, then every listed locale of the locale table in its order, each with
// the code its collation names are built on (the Latin and Cyrillic forms of
// Azeri and Uzbek get "L" and "C"; German (Germany) is followed by its phone
// book sort, "DEP"). Builds run one at a time (module scratch under a lock);
// the caller owns the result.
TBVXLocales BuildLocaleList();

// The code collation names carry for a locale whose table code is Code.
std::string LocaleCollationCode(uint32_t ID, const std::string& Code);

// What the locale table says of a locale id; empty for an id it lacks.
enum class TBVXLocaleTextKind : int32_t { Language = 2, AbbrevLangName = 3 };
std::string GetLocaleText(uint32_t ID, TBVXLocaleTextKind Kind);

}  // namespace dbengine
