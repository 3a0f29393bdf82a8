// Collations: the ANSI collation and case map, locale collations over ICU
// collators, collation names and the locale list.
#include "dbengine/foundation/collations.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "dbengine/foundation/charsets.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/locales.h"
#include "dbengine/foundation/strutils.h"
#include "platform/system/casemap.h"
#include "platform/system/codepage.h"

namespace dbengine {

// ---- Bits and ids ----

bool IsBitSet(uint32_t Value, int32_t Bit) {
    // Bit must lie in 0..31, since a shift by the full width of the value or more is undefined;
    // SetBit and ClearBit need the same.
    return ((Value >> Bit) & 1u) != 0;
}
void SetBit(uint32_t& Value, int32_t Bit) {
    Value |= 1u << Bit;
}
void ClearBit(uint32_t& Value, int32_t Bit) {
    Value &= ~(1u << Bit);
}
// Drops bits 20..23 in one step and keeps the rest: 0x00300407 (case and accent flags on locale
// 0x407) becomes 0x00000407.
void StripCollationFlags(uint32_t& Value) {
    Value &= ~(0xFu << COLLATION_CASE_INSENSITIVE_BIT);
}
// SortID is not masked here. A value above 15 would run into the flag bits from 20 up, so callers
// keep it within four bits.
uint32_t MakeLocaleID(uint16_t LanguageID, uint16_t SortID) {
    return (static_cast<uint32_t>(SortID) << 16) | LanguageID;
}
// The sub-language starts at bit 10, so primary 7 with sub 1 gives 1024 + 7 = 1031.
// PrimaryLanguageOf and SubLanguageOf take the two apart again.
uint16_t MakeLanguageID(uint8_t Primary, uint8_t Sub) {
    return static_cast<uint16_t>((Sub << 10) | Primary);
}
uint16_t PrimaryLanguageOf(uint16_t LanguageID) {
    return LanguageID & 0x3FF;
}
uint16_t SubLanguageOf(uint16_t LanguageID) {
    return static_cast<uint16_t>(LanguageID >> 10);
}

// ---- The ANSI case map ----

uint8_t UpperCaseCharANSI(uint8_t C) {
    // Letters of the set lie 32 apart from their capitals. The cases below are the pairs with
    // another distance: 154 and 138 are 16 apart, and 255 goes to 159 because 255 - 32 = 223 is a
    // different character.
    if (LowerCaseLetters().Contains(C)) return static_cast<uint8_t>(C - 32);
    switch (C) {
        case 154:
            return 138;
        case 156:
            return 140;
        case 158:
            return 142;
        case 255:
            return 159;
        default:
            return C;
    }
}

// Mirrors UpperCaseCharANSI, with the same four exceptional pairs turned round; a pair added to
// one switch belongs in the other too.
uint8_t LowerCaseCharANSI(uint8_t C) {
    if (UpperCaseLetters().Contains(C)) return static_cast<uint8_t>(C + 32);
    switch (C) {
        case 138:
            return 154;
        case 140:
            return 156;
        case 142:
            return 158;
        case 159:
            return 255;
        default:
            return C;
    }
}

// Maps byte for byte, so the result has the input's length and offsets into it hold for the
// original text. ParseCollationName depends on this.
std::string UpperCaseTextANSI(std::string_view Text) {
    std::string result(Text);
    for (char& c : result) c = static_cast<char>(UpperCaseCharANSI(static_cast<uint8_t>(c)));
    return result;
}

std::string LowerCaseTextANSI(std::string_view Text) {
    std::string result(Text);
    for (char& c : result) c = static_cast<char>(LowerCaseCharANSI(static_cast<uint8_t>(c)));
    return result;
}

std::string UpperCaseText(std::string_view Text) {
    return UpperCaseCollated(0, Text);
}

// ---- The ANSI compare ----

namespace {

// UpperCaseCharANSI of every byte, made once.
const std::array<uint8_t, 256>& UpperCaseMapANSI() {
    // A function-local static is initialised once even when several threads arrive together, so
    // readers need no lock afterwards.
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> map{};
        for (int32_t c = 0; c < 256; ++c)
            map[static_cast<size_t>(c)] = UpperCaseCharANSI(static_cast<uint8_t>(c));
        return map;
    }();
    return table;
}

}  // namespace

// Skips bytes that are equal, directly or under the case map, and lets the first real difference
// decide; when there is none, the lengths do. The pointers need no terminating zero, as only the
// given lengths bound the reads.
int32_t CompareANSIChars(const char* P1, int32_t Len1, const char* P2, int32_t Len2,
                         int32_t PartialLength, bool IgnoreCase) {
    int32_t l1 = Len1, l2 = Len2, n;
    if (PartialLength <= 0) {
        while (l1 > 0 && P1[l1 - 1] == ' ') --l1;
        while (l2 > 0 && P2[l2 - 1] == ' ') --l2;
        n = std::min(l1, l2);
    } else {
        // A partial compare leaves trailing blanks in place, so they count as characters: "ab "
        // against "ab" with PartialLength 5 gives 1, while a whole compare gives 0.
        n = std::min({l1, l2, PartialLength});
    }
    // Index keys are compared here many times a row: the case map is read
    // from a table made once, and equal bytes need none.
    const std::array<uint8_t, 256>& upper = UpperCaseMapANSI();
    for (int32_t i = 0; i < n; ++i) {
        // Plain char may be signed; without the cast, bytes from 128 up could sort before the
        // ASCII letters and index the case map with a negative number.
        uint8_t c1 = static_cast<uint8_t>(P1[i]);
        uint8_t c2 = static_cast<uint8_t>(P2[i]);
        if (c1 == c2) continue;
        if (IgnoreCase) {
            c1 = upper[c1];
            c2 = upper[c2];
            if (c1 == c2) continue;
        }
        // With IgnoreCase both bytes are already in upper case here, so the order is that of the
        // capitals: '_' (95) sorts after 'a', which counts as 65.
        return c1 > c2 ? 1 : -1;
    }
    // When the limit is reached without a difference, what follows it must not count: "abc" and
    // "abd" with PartialLength 2 are equal. When a text ends before the limit, the shorter one
    // sorts first: "ab" against "abc" with PartialLength 5 gives -1.
    if (PartialLength > 0 && n == PartialLength) return 0;
    return l1 > l2 ? 1 : (l1 < l2 ? -1 : 0);
}

int32_t CompareANSIText(std::string_view S1, std::string_view S2, int32_t PartialLength,
                        bool IgnoreCase) {
    return CompareANSIChars(S1.data(), static_cast<int32_t>(S1.size()), S2.data(),
                            static_cast<int32_t>(S2.size()), PartialLength, IgnoreCase);
}

int32_t CompareCollated(uint32_t LocaleValue, std::string_view S1, std::string_view S2,
                        int32_t PartialLength, bool IgnoreCase) {
    return CompareCollatedChars(LocaleValue, S1.data(), static_cast<int32_t>(S1.size()), S2.data(),
                                static_cast<int32_t>(S2.size()), PartialLength, IgnoreCase);
}

// ---- Locale collations over ICU ----

namespace {

constexpr uint32_t kCollationFlagMask = 0xFu << COLLATION_CASE_INSENSITIVE_BIT;
constexpr uint32_t kCodePage = 1252;

// What an ICU collator can tell apart: case, accents, and the remaining
// tertiary differences (kana type and width) together.
struct CollatorKind {
    icu::Collator::ECollationStrength Strength;
    bool CaseLevel;  // case told apart on its own level below the strength
};

// Case and accent insensitivity map to ICU strengths. ICU keeps kana type and
// width on one level with case, so ignoring either ignores both, and ignoring
// case ignores them as well.
CollatorKind KindOf(bool ignoreCase, bool ignoreAccents, bool ignoreKanaOrWidth) {
    // The order of the tests matters, as the first one that holds settles the strength. Ignoring
    // accents needs PRIMARY, which drops case too, so the case level brings case back when it is
    // still wanted. The third test does the same for kana and width at SECONDARY.
    if (ignoreAccents) return {icu::Collator::PRIMARY, !ignoreCase};
    if (ignoreCase) return {icu::Collator::SECONDARY, false};
    if (ignoreKanaOrWidth) return {icu::Collator::SECONDARY, true};
    return {icu::Collator::TERTIARY, false};
}

// One collator per locale id and kind, created on first use and kept for the
// life of the process. ICU collators compare concurrently through their const
// interface, so only the cache itself needs the lock.
class CollatorCache {
  public:
    const icu::Collator* Get(const TBVXLocaleInfo& locale, CollatorKind kind) {
        // The low 8 bits hold the kind: case level in bit 0, strength above it. ICU's highest
        // strength value is 15, which shifted by one is 30, so it cannot reach the locale id.
        // Locale 1031 at SECONDARY (1) with a case level gives 1031 * 256 + 2 + 1 = 263939.
        const uint64_t key = (static_cast<uint64_t>(locale.ID) << 8) |
                             (static_cast<uint64_t>(kind.Strength) << 1) |
                             (kind.CaseLevel ? 1u : 0u);
        // Held through creation as well, so two threads asking for the same new key cannot both
        // build a collator. The attributes are set before the pointer leaves this method;
        // afterwards it is handed out as const.
        std::lock_guard<std::mutex> guard(FLock);
        auto it = FCollators.find(key);
        if (it != FCollators.end()) return it->second.get();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(
            icu::Collator::createInstance(icu::Locale::createFromName(locale.ICULocale), status));
        // Falling back to a parent or root locale is only a warning in ICU and passes this test;
        // just real errors drop the collator.
        if (U_FAILURE(status)) {
            collator.reset();
        } else {
            collator->setStrength(kind.Strength);
            // Set explicitly in both directions, because a locale's own rules may bring a
            // different default.
            collator->setAttribute(UCOL_CASE_LEVEL, kind.CaseLevel ? UCOL_ON : UCOL_OFF, status);
            // Punctuation and symbols count like any other character.
            collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
            collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
            if (U_FAILURE(status)) collator.reset();
        }
        const icu::Collator* result = collator.get();
        // A failure is stored too, as a null entry, so later calls find it at once and go to the
        // ANSI fallback without asking ICU again. Entries are not erased, which keeps the returned
        // pointers valid.
        FCollators.emplace(key, std::move(collator));
        return result;
    }

  private:
    std::mutex FLock;
    std::map<uint64_t, std::unique_ptr<icu::Collator>> FCollators;
};

CollatorCache& Collators() {
    static CollatorCache cache;
    return cache;
}

std::u16string ToWide(const char* p, int32_t len) {
    return platform::MultiByteToWide(kCodePage, std::string_view(p, static_cast<size_t>(len)));
}

// The ICU locale of a locale id, or nullptr when the table has no row for it.
const TBVXLocaleInfo* LocaleOf(uint32_t localeValue) {
    // The parameter is a copy, so the caller's value keeps its flags.
    StripCollationFlags(localeValue);
    return localeValue == 0 ? nullptr : FindLocaleInfo(localeValue);
}

}  // namespace

int32_t CompareCollatedChars(uint32_t LocaleValue, const char* P1, int32_t Len1, const char* P2,
                             int32_t Len2, int32_t PartialLength, bool IgnoreCase) {
    bool ignoreAccents = false, ignoreKanaOrWidth = false;
    if (LocaleValue != 0) {
        // The flag can only switch case-insensitivity on; when it is clear, the caller's
        // IgnoreCase stands. Locale 0 without flags skips these tests.
        if (IsBitSet(LocaleValue, COLLATION_CASE_INSENSITIVE_BIT)) IgnoreCase = true;
        ignoreAccents = IsBitSet(LocaleValue, COLLATION_ACCENT_INSENSITIVE_BIT);
        ignoreKanaOrWidth = IsBitSet(LocaleValue, COLLATION_KANA_INSENSITIVE_BIT) ||
                            IsBitSet(LocaleValue, COLLATION_WIDTH_INSENSITIVE_BIT);
    }
    // The table is searched by the bare id, since flag bits left in would make it a different
    // number.
    const uint32_t localeID = LocaleValue & ~kCollationFlagMask;
    const TBVXLocaleInfo* locale = localeID == 0 ? nullptr : FindLocaleInfo(localeID);
    const icu::Collator* collator =
        locale ? Collators().Get(*locale, KindOf(IgnoreCase, ignoreAccents, ignoreKanaOrWidth))
               : nullptr;
    // The ANSI collation, and the fallback for a locale no collator serves.
    if (!collator) return CompareANSIChars(P1, Len1, P2, Len2, PartialLength, IgnoreCase);

    if (PartialLength > 0) {
        // Lengths are cut in bytes before the conversion. Code page 1252 has one byte per
        // character, so the cut cannot split one.
        Len1 = std::min(Len1, PartialLength);
        Len2 = std::min(Len2, PartialLength);
    } else {
        Len1 = BufferLengthNoTrailingBlanks(P1, Len1);
        Len2 = BufferLengthNoTrailingBlanks(P2, Len2);
    }
    const std::u16string w1 = ToWide(P1, Len1);
    const std::u16string w2 = ToWide(P2, Len2);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        collator->compare(w1.data(), static_cast<int32_t>(w1.size()), w2.data(),
                          static_cast<int32_t>(w2.size()), status);
    // The lengths may already be cut or trimmed here. The ANSI compare repeats the same step, and
    // doing it twice changes nothing.
    if (U_FAILURE(status)) return CompareANSIChars(P1, Len1, P2, Len2, PartialLength, IgnoreCase);
    // UCollationResult is turned into the -1, 0, 1 that the ANSI compare also returns, so callers
    // need not know which path answered.
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// Upper case without regard to language, one character for one.
std::string UpperCaseCollated(uint32_t LocaleValue, std::string_view Text) {
    // Flags are masked out first, so an ANSI value with "_CI" set still takes the engine's own
    // map.
    if ((LocaleValue & ~kCollationFlagMask) == 0) return UpperCaseTextANSI(Text);
    return platform::AnsiUpperCase(Text, kCodePage);
}

// Lower case under the locale's own rules (Turkish and Azeri dotted and
// dotless i among them); a character whose lower case is not one character
// of code page 1252 stays as it is.
std::string LowerCaseCollated(uint32_t LocaleValue, std::string_view Text) {
    if ((LocaleValue & ~kCollationFlagMask) == 0) return LowerCaseTextANSI(Text);
    const TBVXLocaleInfo* locale = LocaleOf(LocaleValue);
    if (!locale) return platform::AnsiLowerCase(Text, kCodePage);
    std::string result(Text);
    // Each byte is mapped by itself and replaced only by a single byte, which keeps the length of
    // the result equal to that of Text.
    for (char& c : result) {
        const std::u16string wide = ToWide(&c, 1);
        if (wide.size() != 1) continue;
        UChar lower[4];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = u_strToLower(lower, 4, reinterpret_cast<const UChar*>(wide.data()), 1,
                                       locale->ICULocale, &status);
        // A lower case of several UTF-16 units does not fit in one byte. It shows as n above 1, or
        // as an overflow error when it exceeds the buffer, and the character is left alone.
        if (U_FAILURE(status) || n != 1) continue;
        bool usedDefault = false;
        const std::string back = platform::WideToMultiByte(
            kCodePage, std::u16string(1, static_cast<char16_t>(lower[0])), '?', &usedDefault);
        // usedDefault tells a real '?' from the substitute for a character the code page lacks;
        // without it such letters would turn into question marks.
        if (back.size() == 1 && !usedDefault) c = back[0];
    }
    return result;
}

// PartialLength 0 means trailing blanks do not count: "Name" and "NAME  " are the same.
bool SameTextCI(std::string_view S1, std::string_view S2) {
    return CompareANSIText(S1, S2, 0, true) == 0;
}
bool SameWordCI(std::string_view S1, std::string_view S2) {
    // Without trailing blanks, texts of one length are the same exactly when
    // each pair of bytes is alike under the case map, as the comparison
    // finds them; the first difference answers.
    if (S1.empty() || S2.empty() || S1.back() == ' ' || S2.back() == ' ') return SameTextCI(S1, S2);
    // Valid only after the blank test above: "ab" and "ab " differ in length yet are equal, and
    // such pairs have already gone to SameTextCI.
    if (S1.size() != S2.size()) return false;
    const std::array<uint8_t, 256>& upper = UpperCaseMapANSI();
    for (size_t i = 0; i < S1.size(); ++i) {
        const auto a = static_cast<uint8_t>(S1[i]);
        const auto b = static_cast<uint8_t>(S2[i]);
        if (a != b && upper[a] != upper[b]) return false;
    }
    return true;
}
bool SameTextCS(std::string_view S1, std::string_view S2) {
    return CompareANSIText(S1, S2, 0, false) == 0;
}
int32_t CompareTextCI(std::string_view S1, std::string_view S2) {
    return CompareANSIText(S1, S2, 0, true);
}
int32_t CompareTextCS(std::string_view S1, std::string_view S2) {
    return CompareANSIText(S1, S2, 0, false);
}

// Enters each word by linear probing from its hash. FWords is a span and copies nothing, so the
// list and its characters must outlive this object. One unfit word ends the build with FHolding
// false, and Find then ignores the partly filled table.
TBVXWordHash::TBVXWordHash(std::span<const std::string_view> Words) : FWords(Words) {
    FHolding = Words.size() <= kMostWords;
    for (size_t i = 0; FHolding && i < Words.size(); ++i) {
        const std::string_view w = Words[i];
        FHolding = !w.empty() && w.size() <= kLongest && w.back() != ' ';
        if (!FHolding) break;
        FShortest = std::min(FShortest, w.size());
        FLongest = std::max(FLongest, w.size());
        uint32_t hash = kHashBasis;
        for (const char c : w) hash = MixHash(hash, static_cast<uint8_t>(c));
        // The mask replaces a modulo and needs kSlots to be a power of two. At most 255 of the 512
        // slots are filled, so the probing here and in Find meets an empty slot and ends.
        size_t slot = hash & (kSlots - 1);
        while (FSlots[slot] != 0) slot = (slot + 1) & (kSlots - 1);
        // Stored as i + 1 because 0 marks an empty slot. Of two equal words the later lands
        // further along the probe path, so Find returns the first.
        FSlots[slot] = static_cast<int16_t>(i + 1);
    }
}

int32_t TBVXWordHash::Find(std::string_view Word, bool IgnoreCase) const {
    size_t n = Word.size();
    while (n > 0 && Word[n - 1] == ' ') --n;
    // The upper bound also protects the buffer below: FLongest is at most kLongest, so n fits in
    // mapped. For an empty list FShortest stays 32 and FLongest 0, which turns away every length.
    if (!FHolding || n < FShortest || n > FLongest) return -1;
    const std::array<uint8_t, 256>& upper = UpperCaseMapANSI();
    std::array<char, kLongest> mapped{};
    uint32_t hash = kHashBasis;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<uint8_t>(Word[i]);
        // Only the sought word is mapped, not the entries; "select" is hashed and compared as
        // "SELECT" and can match only an entry written that way.
        const uint8_t m = IgnoreCase ? upper[c] : c;
        mapped[i] = static_cast<char>(m);
        hash = MixHash(hash, m);
    }
    const std::string_view key(mapped.data(), n);
    for (size_t slot = hash & (kSlots - 1); FSlots[slot] != 0; slot = (slot + 1) & (kSlots - 1)) {
        const int32_t i = FSlots[slot] - 1;
        // The hash picks only where to start, so the words themselves are compared; different
        // words may share a slot or a probe path.
        if (FWords[static_cast<size_t>(i)] == key) return i;
    }
    return -1;
}

// ---- Collation names ----

namespace {

// The name suffix of each flag bit, in the order names carry them.
struct CollationSuffix {
    int32_t Bit;
    const char* Text;
};
constexpr CollationSuffix kCollationSuffixes[] = {
    {COLLATION_CASE_INSENSITIVE_BIT, "_CI"},
    {COLLATION_ACCENT_INSENSITIVE_BIT, "_AI"},
    {COLLATION_KANA_INSENSITIVE_BIT, "_KI"},
    {COLLATION_WIDTH_INSENSITIVE_BIT, "_WI"},
};

}  // namespace

void ParseCollationName(const std::string& Name, std::string& BaseName, bool& CI, bool& AI,
                        bool& KI, bool& WI) {
    BaseName = Name;
    // Same order as kCollationSuffixes; the two are paired by index and must change together.
    bool* flags[] = {&CI, &AI, &KI, &WI};
    for (int i = 0; i < 4; ++i) {
        const char* suffix = kCollationSuffixes[i].Text;
        // Made anew each round because the previous one may have shortened BaseName. Positions
        // found in the upper-case copy are used on BaseName, which keeps its own case.
        std::string upper = UpperCaseTextANSI(BaseName);
        *flags[i] = upper.find(suffix) != std::string::npos;
        if (!*flags[i]) continue;
        std::string kept;
        size_t from = 0;
        for (size_t p = upper.find(suffix); p != std::string::npos; p = upper.find(suffix, from)) {
            kept.append(BaseName, from, p - from);
            // Each suffix is three characters long. "Latin1_ci_AI" has "_CI" at 6, so "Latin1" is
            // kept and copying resumes at 9, giving "Latin1_AI"; the next round leaves "Latin1"
            // with CI and AI set.
            from = p + 3;
        }
        kept.append(BaseName, from, std::string::npos);
        BaseName = kept;
    }
}

std::string CollationNameSuffixes(uint32_t LocaleValue) {
    std::string suffixes;
    for (const CollationSuffix& s : kCollationSuffixes)
        if (IsBitSet(LocaleValue, s.Bit)) suffixes += s.Text;
    return suffixes;
}

// ---- The locale list ----

std::string GetLocaleText(uint32_t ID, TBVXLocaleTextKind Kind) {
    const TBVXLocaleInfo* locale = FindLocaleInfo(ID);
    // An empty code from here makes AddLocale leave the locale out of the list.
    if (!locale) return std::string();
    return Kind == TBVXLocaleTextKind::AbbrevLangName ? locale->Code : locale->Name;
}

namespace {

// The list under construction; one build at a time holds the lock.
struct LocaleListScratch {
    std::mutex Lock;
    TBVXLocales Items;
    int32_t Capacity = 0;
};

LocaleListScratch& Scratch() {
    static LocaleListScratch scratch;
    return scratch;
}

// Reserves in steps of 64: a first entry asks for 1 and gets 64, the 65th gets 128. Like the
// helpers below, it takes no lock itself and counts on BuildLocaleList holding it.
void SetLocaleListCapacity(int32_t N) {
    LocaleListScratch& scratch = Scratch();
    if (N <= scratch.Capacity) return;
    scratch.Capacity = RoundUpToMultiple(N, 64);
    scratch.Items.reserve(static_cast<size_t>(scratch.Capacity));
}

void AppendLocale(int32_t ID, const std::string& Code, const std::string& Name) {
    LocaleListScratch& scratch = Scratch();
    SetLocaleListCapacity(static_cast<int32_t>(scratch.Items.size()) + 1);
    // The constructor takes the name before the code, the reverse of this function's parameters;
    // both are strings, so a swap would compile.
    scratch.Items.push_back(std::make_unique<TBVXLocale>(ID, Name, Code));
}

void AddLocale(int32_t ID, const std::string& Code, const std::string& Name) {
    if (Code.empty()) return;
    AppendLocale(ID, LocaleCollationCode(static_cast<uint32_t>(ID), Code), Name);
    const auto languageID = static_cast<uint16_t>(ID & 0xFFFF);
    // Matches id 1031 only: primary 7, sub-language 1, sort 0. The extra entry has sort id 1, thus
    // 65536 + 1031 = 66567, and is appended at once to stand right behind its parent.
    if (PrimaryLanguageOf(languageID) == 7 && SubLanguageOf(languageID) == 1 && (ID >> 16) == 0)
        AppendLocale(static_cast<int32_t>(MakeLocaleID(MakeLanguageID(7, 1), 1)), "DEP",
                     "German (German Phone Book)");
}

// Takes the locale id from characters 5..8 of its eight hexadecimal digits.
bool EnumLocaleCallback(const std::string& LocaleText) {
    if (LocaleText.size() < 8) return true;
    // Only the low 16 bits are read, so a sort id in the upper digits is dropped: "00000407" gives
    // "0407", which is 1031.
    const std::string digits = LocaleText.substr(4, 4);
    char* end = nullptr;
    const unsigned long id = std::strtoul(digits.c_str(), &end, 16);
    // A character that is not a hexadecimal digit stops the parse early; the entry is then
    // skipped, and true lets the enumeration go on.
    if (end != digits.c_str() + digits.size()) return true;
    const auto localeID = static_cast<uint32_t>(id);
    AddLocale(static_cast<int32_t>(localeID),
              GetLocaleText(localeID, TBVXLocaleTextKind::AbbrevLangName),
              GetLocaleText(localeID, TBVXLocaleTextKind::Language));
    return true;
}

}  // namespace

std::string LocaleCollationCode(uint32_t ID, const std::string& Code) {
    // 1068 and 2092 share primary language 44, and 1091 and 2115 share 67; they differ only in
    // sub-language 1 or 2, so the letter keeps their collation names apart.
    switch (ID) {
        case 1068:
        case 1091:
            return Code + "L";
        case 2092:
        case 2115:
            return Code + "C";
        default:
            return Code;
    }
}

TBVXLocales BuildLocaleList() {
    LocaleListScratch& scratch = Scratch();
    std::lock_guard<std::mutex> guard(scratch.Lock);
    // Starts from empty even when an earlier build was cut short by an exception and left entries
    // behind.
    scratch.Items.clear();
    scratch.Capacity = 0;
    AppendLocale(0, "ANSI", "ANSI (Binary)");
    for (const TBVXLocaleInfo& row : LocaleTable()) {
        if (!row.Listed) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(row.ID));
        if (!EnumLocaleCallback(text)) break;
    }
    TBVXLocales result = std::move(scratch.Items);
    // The move hands the buffer to the result, so Capacity must fall back to 0 with it; a stale
    // value would make SetLocaleListCapacity skip its reserve.
    scratch.Items = TBVXLocales();
    scratch.Capacity = 0;
    return result;
}

}  // namespace dbengine
