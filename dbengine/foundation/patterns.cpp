// Pattern matching: LIKE and CONTAINS word patterns under a collation, '*'
// masks, and prefix patterns.
#include "dbengine/foundation/patterns.h"

#include <algorithm>
#include <array>

#include "dbengine/foundation/collations.h"

namespace dbengine {

namespace {

// The four insensitivity flags of a locale value; the rest is the locale id.
constexpr uint32_t kCollationFlagMask = 0xFu << COLLATION_CASE_INSENSITIVE_BIT;

// A wildcard or escape given as code 0 is absent.
bool IsMarker(char C, char Marker) {
    return Marker != 0 && C == Marker;
}

// A pattern character that is neither a wildcard nor the escape.
bool IsLiteral(char C, char EscapeChar, char SingleWildcard, char MultiWildcard) {
    return !IsMarker(C, EscapeChar) && !IsMarker(C, SingleWildcard) && !IsMarker(C, MultiWildcard);
}

// The first place from From where the Count characters of Run stand in
// Text (of length N), one text character per run character; N when there is
// none.
template <typename EqualFn>
size_t FindRun(const char* Text, size_t N, size_t From, const char* Run, size_t Count,
               EqualFn& Equal) {
    for (size_t t = From; t + Count <= N; ++t) {
        if (!Equal(Text + t, 1, Run, 1)) continue;
        size_t i = 1;
        while (i < Count && Equal(Text + t + i, 1, Run + i, 1)) ++i;
        if (i == Count) return t;
    }
    return N;
}

// The pieces of a pattern after its last multi-character wildcard, for
// matchers where every piece takes one text character.
struct TPatternTail {
    bool Known = false;   // false: the shortcut does not apply
    size_t Wildcard = 0;  // index of the last unescaped multi-character wildcard
    size_t Pieces = 0;    // pieces after it (an escaped character is one piece)
};

// Reads the pattern as the matcher does. The shortcut is left out when a
// marker doubles as another, where the order of the matcher's tests decides.
TPatternTail FindPatternTail(std::string_view Pattern, char EscapeChar, char SingleWildcard,
                             char MultiWildcard) {
    TPatternTail tail;
    if (MultiWildcard == 0 || IsMarker(MultiWildcard, EscapeChar) ||
        IsMarker(MultiWildcard, SingleWildcard) || IsMarker(SingleWildcard, EscapeChar))
        return tail;
    const size_t m = Pattern.size();
    for (size_t p = 0; p < m;) {
        if (IsMarker(Pattern[p], EscapeChar) && p + 1 < m) {
            p += 2;
            ++tail.Pieces;
        } else if (Pattern[p] == MultiWildcard) {
            tail.Known = true;
            tail.Wildcard = p;
            tail.Pieces = 0;
            p += 1;
        } else {
            p += 1;
            ++tail.Pieces;
        }
    }
    return tail;
}

// Whether the Count pattern bytes at Pattern (no multi-character wildcard
// among them) match the text at Text piece by piece, one character each.
template <typename EqualFn>
bool TailMatches(const char* Text, const char* Pattern, size_t Count, char EscapeChar,
                 char SingleWildcard, EqualFn& Equal) {
    for (size_t p = 0; p < Count; ++Text) {
        if (IsMarker(Pattern[p], EscapeChar) && p + 1 < Count) {
            if (!Equal(Text, 1, Pattern + p + 1, 1)) return false;
            p += 2;
        } else {
            if (!IsMarker(Pattern[p], SingleWildcard) && !Equal(Text, 1, Pattern + p, 1))
                return false;
            p += 1;
        }
    }
    return true;
}

// The matcher shared by patterns and masks. Equal(textPiece, textLength,
// patternPiece, patternLength) decides piece equality; with Pairs a pattern
// character may also equal two text characters and two pattern characters
// one text character.
//
// Each attempt runs from its start until it matches or fails; a failed
// attempt restarts from the backtrack point that the latest multi-character
// wildcard set during it, that wildcard then swallowing one more text
// character. Restarts at one wildcard move forward through the text and a
// later wildcard replaces the point for good, so the work stays proportional
// to (text length + 1) x (pattern length), whatever the pattern.
//
// Where a character never equals a pair, every piece takes exactly one text
// character. Then the retries at the last multi-character wildcard can only
// succeed where the pieces after it end with the text, so that one place is
// tested at once; and at any multi-character wildcard the retries are skipped
// up to the first place where the plain characters after it stand in the
// text, since every earlier one fails on them.
template <typename EqualFn>
bool RunMatch(std::string_view Text, std::string_view Pattern, char EscapeChar, char SingleWildcard,
              char MultiWildcard, bool Pairs, EqualFn Equal) {
    const size_t n = Text.size();
    const size_t m = Pattern.size();
    const char* text = Text.data();
    const char* pattern = Pattern.data();
    const TPatternTail tail =
        Pairs ? TPatternTail{}
              : FindPatternTail(Pattern, EscapeChar, SingleWildcard, MultiWildcard);
    size_t startT = 0;
    size_t startP = 0;
    for (;;) {
        size_t t = startT;
        size_t p = startP;
        bool backtrack = false;
        size_t backT = 0;
        size_t backP = 0;
        bool ended = false;  // the attempt ended before its pattern was used up
        bool matched = false;
        while (p < m) {
            const char c = pattern[p];
            if (IsMarker(c, MultiWildcard) && p == m - 1) return true;
            if (IsMarker(c, SingleWildcard) && p == m - 1) {
                ended = true;
                matched = t + 1 == n;
                break;
            }
            if (t >= n) {
                ended = true;
                matched = std::all_of(pattern + p, pattern + m,
                                      [&](char x) { return IsMarker(x, MultiWildcard); });
                break;
            }
            if (IsMarker(c, EscapeChar) && p + 1 < m) {
                if (Equal(text + t, 1, pattern + p + 1, 1)) {
                    t += 1;
                    p += 2;
                } else if (Pairs && p + 2 < m && Equal(text + t, 1, pattern + p + 1, 2)) {
                    t += 1;
                    p += 3;
                } else if (Pairs && t + 1 < n && Equal(text + t, 2, pattern + p + 1, 1)) {
                    t += 2;
                    p += 2;
                } else {
                    ended = true;
                    break;
                }
                continue;
            }
            if (IsMarker(c, MultiWildcard)) {
                if (tail.Known && p == tail.Wildcard)
                    return n - t >= tail.Pieces &&
                           TailMatches(text + (n - tail.Pieces), pattern + p + 1, m - p - 1,
                                       EscapeChar, SingleWildcard, Equal);
                if (!Pairs) {
                    // The retries at this wildcard fail wherever the plain
                    // characters that follow it differ from the text's: go
                    // straight to the first place where they all are equal.
                    size_t k = 0;
                    while (p + 1 + k < m &&
                           IsLiteral(pattern[p + 1 + k], EscapeChar, SingleWildcard, MultiWildcard))
                        ++k;
                    if (k > 0) {
                        t = FindRun(text, n, t, pattern + p + 1, k, Equal);
                        if (t >= n) return false;
                    }
                }
                // First try to match nothing; a retry swallows one more character.
                backtrack = true;
                backT = t + 1;
                backP = p;
                p += 1;
                continue;
            }
            if (IsMarker(c, SingleWildcard)) {
                t += 1;
                p += 1;
                continue;
            }
            if (Equal(text + t, 1, pattern + p, 1)) {
                t += 1;
                p += 1;
            } else if (Pairs && p + 1 < m && Equal(text + t, 1, pattern + p, 2)) {
                t += 1;
                p += 2;
            } else if (Pairs && t + 1 < n && Equal(text + t, 2, pattern + p, 1)) {
                t += 2;
                p += 1;
            } else {
                ended = true;
                break;
            }
        }
        if (!ended) matched = t >= n;
        if (matched) return true;
        if (!backtrack) return false;
        startT = backT;
        startP = backP;
    }
}

// The key under which the ANSI collation compares one character: the
// character itself, or its upper case when case is ignored.
const std::array<uint8_t, 256>& ANSIMatchKeys(bool IgnoreCase) {
    static const std::array<std::array<uint8_t, 256>, 2> keys = [] {
        std::array<std::array<uint8_t, 256>, 2> k{};
        for (int32_t c = 0; c < 256; ++c) {
            k[0][static_cast<size_t>(c)] = static_cast<uint8_t>(c);
            k[1][static_cast<size_t>(c)] = UpperCaseCharANSI(static_cast<uint8_t>(c));
        }
        return k;
    }();
    return keys[IgnoreCase ? 1 : 0];
}

}  // namespace

bool MatchPattern(uint32_t Collation, std::string_view Text, std::string_view Pattern,
                  char EscapeChar, char SingleWildcard, char MultiWildcard) {
    // Under the ANSI collation a character never equals a pair, so only
    // linguistic collations try the two-character pieces.
    const bool pairs = (Collation & ~kCollationFlagMask) != 0;
    if (!pairs) {
        // The ANSI collation compares single characters through the case
        // map alone (case-insensitive with bit 20), so a table of their
        // comparison keys decides equality without calling the compare.
        const std::array<uint8_t, 256>& keys =
            ANSIMatchKeys(IsBitSet(Collation, COLLATION_CASE_INSENSITIVE_BIT));
        auto equal = [&keys](const char* A, int32_t, const char* B, int32_t) {
            return keys[static_cast<uint8_t>(*A)] == keys[static_cast<uint8_t>(*B)];
        };
        return RunMatch(Text, Pattern, EscapeChar, SingleWildcard, MultiWildcard, false, equal);
    }
    auto equal = [Collation](const char* A, int32_t LenA, const char* B, int32_t LenB) {
        if (LenA == 1 && LenB == 1 && *A == *B) return true;
        const int32_t partial = LenA == 1 && LenB == 1 ? 1 : 2;
        return CompareCollatedChars(Collation, A, LenA, B, LenB, partial, false) == 0;
    };
    return RunMatch(Text, Pattern, EscapeChar, SingleWildcard, MultiWildcard, pairs, equal);
}

bool MatchMask(std::string_view Text, std::string_view Mask, char EscapeChar, bool CaseSensitive) {
    auto equal = [CaseSensitive](const char* A, int32_t LenA, const char* B, int32_t LenB) {
        if (*A == *B) return true;
        const std::string_view a(A, static_cast<size_t>(LenA));
        const std::string_view b(B, static_cast<size_t>(LenB));
        return CaseSensitive ? SameTextCS(a, b) : SameTextCI(a, b);
    };
    return RunMatch(Text, Mask, EscapeChar, 0, '*', false, equal);
}

bool IsPrefixPattern(std::string_view Pattern, char Wildcard, char EscapeChar) {
    if (Pattern.empty() || Pattern.back() != Wildcard) return false;
    for (size_t i = Pattern.size() - 1; i-- > 0;) {
        const char c = Pattern[i];
        if (IsMarker(c, EscapeChar)) return false;  // a wildcard of the tail is escaped
        if (c == Wildcard) continue;
        return Pattern.substr(0, i + 1).find(Wildcard) == std::string_view::npos;
    }
    return true;  // wildcards only
}

int32_t StripPrefixPattern(std::string& Pattern, char Wildcard, char EscapeChar) {
    if (Pattern.empty() || Pattern.back() != Wildcard) return 0;
    // Walk from the end, collecting what stays in reverse order.
    std::string kept;
    int64_t i = static_cast<int64_t>(Pattern.size()) - 1;
    auto escaped = [&](int64_t At) {
        return At > 0 && IsMarker(Pattern[static_cast<size_t>(At - 1)], EscapeChar);
    };
    while (i >= 0 && Pattern[static_cast<size_t>(i)] == Wildcard) {
        if (escaped(i)) {
            kept += Wildcard;  // an escaped wildcard stays as a literal
            i -= 2;
        } else {
            i -= 1;
        }
    }
    while (i >= 0) {
        kept += Pattern[static_cast<size_t>(i)];
        i -= escaped(i) ? 2 : 1;
    }
    std::reverse(kept.begin(), kept.end());
    Pattern = kept;
    return static_cast<int32_t>(Pattern.size());
}

}  // namespace dbengine
