// Text-index words: the word generator, the stop-word table and the word list
// sorted under a collation.
#include "dbengine/foundation/wordlists.h"

#include <algorithm>
#include <array>

#include "dbengine/foundation/charsets.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/common.h"

namespace dbengine {

namespace {

// Cuts texts into index words, drops stop words and words of unfit length, and keeps word lists in
// collation order. ExtractNextWord classes each byte through a table built on first use and puts a
// finished word to the length and stop-word tests. LikePatternWords puts the literal runs of a
// pattern to the same tests, so that it names only words the generator would also give. In
// TBVXWordList, FindWord bisects the used slots and yields the place where InsertWord must store a
// new word; that order is what later searches rely on.
constexpr int32_t kWordCapacityStep = 64;
// Both bounds are inclusive: 3 and 30 letters are kept, 2 and 31 are dropped. ExtractNextWord and
// LikePatternWords must share them, or a pattern could ask for a word that the index never stored.
constexpr int32_t kMinWordLength = 3;
constexpr int32_t kMaxWordLength = 30;

}  // namespace

std::span<const std::string_view> StopWords() {
    // IsStopWord bisects this table, so a new entry must go in at its sorted place. The array size
    // must grow with it: a size larger than the number of entries would leave empty texts at the
    // end and break the ascending order.
    static constexpr std::array<std::string_view, 144> kWords = {
        "ABOUT",   "ABOVE",     "AFAIK",       "ALL",       "ALONG",   "ALSO",    "ALTHOUGH",
        "AND",     "ARE",       "ARENT",       "BECAUSE",   "BEEN",    "BTW",     "BUT",
        "CAN",     "CANNOT",    "CANT",        "COULD",     "COULDNT", "DID",     "DIDNT",
        "DOES",    "DOESNT",    "DUH",         "EITHER",    "ETC",     "EVEN",    "EVER",
        "FOR",     "FROM",      "FURTHERMORE", "FYI",       "GET",     "GETS",    "GOT",
        "GOTTEN",  "HAD",       "HADNT",       "HARDLY",    "HAS",     "HASNT",   "HAVING",
        "HENCE",   "HER",       "HERE",        "HEREBY",    "HEREIN",  "HEREOF",  "HEREON",
        "HERETO",  "HEREWITH",  "HERS",        "HIM",       "HIS",     "HOW",     "HOWEVER",
        "IMHO",    "IMO",       "INTO",        "ISNT",      "ITS",     "LOL",     "MINE",
        "NOR",     "NOT",       "ONTO",        "OTHER",     "OTOH",    "OUR",     "OURS",
        "OUT",     "OVER",      "REALLY",      "ROTFL",     "SAID",    "SAME",    "SHE",
        "SHOULD",  "SHOULDNT",  "SINCE",       "SOMEWHAT",  "SUCH",    "THAN",    "THAT",
        "THATLL",  "THATS",     "THE",         "THEIR",     "THEIRS",  "THEM",    "THEN",
        "THERE",   "THEREBY",   "THEREFORE",   "THEREFROM", "THEREIN", "THEREOF", "THEREON",
        "THERETO", "THEREWITH", "THESE",       "THEY",      "THEYLL",  "THEYRE",  "THIS",
        "THOSE",   "THROUGH",   "THROUGHOUT",  "THUS",      "TIA",     "TOO",     "UNDER",
        "UNTIL",   "UNTO",      "UPON",        "VERY",      "WAS",     "WASNT",   "WERE",
        "WERENT",  "WHAT",      "WHEN",        "WHERE",     "WHEREBY", "WHEREIN", "WHETHER",
        "WHICH",   "WHILE",     "WHO",         "WHOM",      "WHOS",    "WHOSE",   "WHY",
        "WITH",    "WITHIN",    "WITHOUT",     "WONT",      "WOULD",   "WOULDNT", "YOU",
        "YOULL",   "YOUR",      "YOURE",       "YOURS",
    };
    return kWords;
}

void TBVXWord::SetText(const std::string& S) {
    Text = S;
    // The flag is worked out only here, so assigning Text directly would leave it stale.
    Wildcard = S.find('*') != std::string::npos;
}

TBVXWordList::TBVXWordList(uint32_t ACollation) : Collation(ACollation) {}

TBVXWordList::~TBVXWordList() {
    Clear();
}

void TBVXWordList::Clear() {
    // The slots stay in Words as null pointers, so its size still equals Capacity and later
    // inserts reuse them.
    for (int32_t i = Count - 1; i >= 0; --i) Words[static_cast<size_t>(i)].reset();
    Count = 0;
}

int32_t TBVXWordList::FindWord(const std::string& Word, int32_t PartialLength,
                               int32_t& Index) const {
    Index = 0;
    // In an empty list no probe runs; this start value then reports "not found" with Index 0, the
    // right place for a first word.
    int32_t result = 1;
    int32_t low = 0;
    int32_t high = Count - 1;
    while (low <= high) {
        // With BLUE, GREEN, RED stored and PINK sought, the probes are 1 (GREEN, below) and 2
        // (RED, above), so Index stays 2, where PINK belongs. For TEAL the last probe is RED,
        // which sorts below, and the step after the loop makes Index 3, the end of the list.
        Index = low + (high - low) / 2;
        result = CompareCollated(Collation, Words[static_cast<size_t>(Index)]->Text, Word,
                                 PartialLength, false);
        if (result < 0) {
            low = Index + 1;
        } else if (result > 0) {
            high = Index - 1;
        } else {
            // With a PartialLength several neighbours can be equal; Index is the one the bisection
            // meets first, not necessarily the first of them.
            break;
        }
    }
    // The insertion point follows a probe that sorts below Word.
    if (result < 0) ++Index;
    return result;
}

void TBVXWordList::AddWord(const std::string& Word) {
    int32_t index = 0;
    // On a miss, index is the insertion point, which holds only as long as the list is not changed
    // before InsertWord.
    if (FindWord(Word, 0, index) == 0) return;
    auto word = std::make_unique<TBVXWord>();
    word->SetText(Word);
    InsertWord(index, std::move(word));
}

bool TBVXWordList::ContainsWord(const std::string& Word, int32_t PartialLength) const {
    int32_t index = 0;
    return FindWord(Word, PartialLength, index) == 0;
}

bool TBVXWordList::HasWildcards() const {
    // Only the first Count slots hold words; those above are null and must not be dereferenced.
    for (int32_t i = 0; i < Count; ++i)
        if (Words[static_cast<size_t>(i)]->Wildcard) return true;
    return false;
}

std::unique_ptr<TBVXWordList> TBVXWordList::Difference(const TBVXWordList& Other) const {
    auto result = std::make_unique<TBVXWordList>(Collation);
    for (int32_t i = 0; i < Count; ++i) {
        const TBVXWord& word = *Words[static_cast<size_t>(i)];
        int32_t index = 0;
        if (Other.FindWord(word.Text, 0, index) == 0) continue;
        auto copy = std::make_unique<TBVXWord>();
        copy->SetText(word.Text);
        // Appending without a search keeps the result sorted, because this list is walked in
        // ascending order and the result has the same Collation.
        result->InsertWord(result->Count, std::move(copy));
    }
    return result;
}

void TBVXWordList::SetCapacity(int32_t N) {
    // N = 64 gives 64 slots and N = 65 gives 128.
    const int32_t wanted = RoundUpToMultiple(N, kWordCapacityStep);
    if (wanted <= Capacity) return;
    // Growing may move the slots, so references to slots do not survive it; the words they own
    // stay where they are.
    Words.resize(static_cast<size_t>(wanted));
    Capacity = wanted;
}

void TBVXWordList::InsertWord(int32_t Index, std::unique_ptr<TBVXWord> Word) {
    const int32_t oldCount = Count;
    // Capacity grows before Count does, so a failed allocation leaves the list as it was.
    SetCapacity(oldCount + 1);
    ++Count;
    // The ranges overlap, so the move runs from the end. With 3 words and Index 1, slot 2 goes to
    // 3 and slot 1 to 2, which frees slot 1. Index equal to the old count is a plain append. The
    // order is not checked here: the caller answers for Index.
    if (Index < oldCount)
        std::move_backward(Words.begin() + Index, Words.begin() + oldCount,
                           Words.begin() + oldCount + 1);
    Words[static_cast<size_t>(Index)] = std::move(Word);
}

uint32_t TextIndexCollation(uint32_t Collation) {
    // Collation is a by-value copy, so the caller's own setting is not changed.
    SetBit(Collation, COLLATION_CASE_INSENSITIVE_BIT);
    return Collation;
}

namespace {

// What a text character is to the word generator, by its code: the word
// separators before the letters, as the generator tests them.
enum class TWordCharClass : uint8_t { Other = 0, Separator = 1, Letter = 2 };

const std::array<TWordCharClass, 256>& WordCharClasses() {
    static const std::array<TWordCharClass, 256> kClasses = [] {
        std::array<TWordCharClass, 256> classes{};
        const TBVXCharSet& letters = WordLetterChars();
        const TBVXCharSet& separators = WordSeparatorChars();
        for (int32_t c = 0; c < 256; ++c) {
            const auto code = static_cast<uint8_t>(c);
            // A code found in both sets counts as a separator.
            classes[static_cast<size_t>(c)] = separators.Contains(code) ? TWordCharClass::Separator
                                              : letters.Contains(code)  ? TWordCharClass::Letter
                                                                        : TWordCharClass::Other;
        }
        return classes;
    }();
    return kClasses;
}

}  // namespace

std::string ExtractNextWord(uint32_t Collation, std::string_view Text, int32_t& Position,
                            bool SearchMode) {
    const std::array<TWordCharClass, 256>& classes = WordCharClasses();
    const int32_t length = static_cast<int32_t>(Text.size());
    // Positions count from 1; a smaller one would index before the start of Text.
    if (Position < 1) Position = 1;
    std::string word;
    while (Position <= length) {
        word.clear();
        bool wildcard = false;
        while (Position <= length) {
            const uint8_t c = static_cast<uint8_t>(Text[static_cast<size_t>(Position - 1)]);
            // Moving on before the class test consumes the separator as well, so the next call
            // starts behind it.
            ++Position;
            const TWordCharClass kind = classes[c];
            // Tested before the class table, so that '*' joins the word whatever its class is.
            // Outside SearchMode it is treated by its class like any other character.
            if (SearchMode && c == '*') {
                word += static_cast<char>(c);
                wildcard = true;
            } else if (kind == TWordCharClass::Separator) {
                break;
            } else if (kind == TWordCharClass::Letter) {
                // Letters on both sides of a digit join up: "AB12CD" gives "ABCD".
                word += static_cast<char>(c);
            }
            // Digits neither end a word nor join it.
        }
        if (wildcard) {
            if (!word.empty()) return word;
        } else {
            const int32_t n = static_cast<int32_t>(word.size());
            if (n >= kMinWordLength && n <= kMaxWordLength && !IsStopWord(Collation, word))
                return word;
        }
    }
    // The empty text is a clear end mark, since a word returned above has at least 3 letters or
    // holds a '*'.
    return std::string();
}

namespace {

// The character classes of a LIKE pattern character for LikePatternWords:
// whether every text character that equals it (under the ANSI collation,
// case-insensitive or not) is a word separator, or a word letter.
struct TLikeCharClasses {
    std::array<bool, 256> Separator{};
    std::array<bool, 256> Letter{};
};

const TLikeCharClasses& LikeCharClasses(bool IgnoreCase) {
    static const std::array<TLikeCharClasses, 2> kClasses = [] {
        std::array<TLikeCharClasses, 2> classes{};
        const TBVXCharSet& letters = WordLetterChars();
        const TBVXCharSet& separators = WordSeparatorChars();
        for (int32_t caseless = 0; caseless < 2; ++caseless) {
            for (int32_t p = 0; p < 256; ++p) {
                // Both start true and are narrowed by each equal text character. A pattern
                // character equals at least itself, so neither stays true for want of a
                // comparison.
                bool separator = true;
                bool letter = true;
                for (int32_t t = 0; t < 256; ++t) {
                    const auto tc = static_cast<uint8_t>(t);
                    const auto pc = static_cast<uint8_t>(p);
                    const bool equal =
                        caseless ? UpperCaseCharANSI(tc) == UpperCaseCharANSI(pc) : tc == pc;
                    if (!equal) continue;
                    separator = separator && separators.Contains(tc);
                    letter = letter && letters.Contains(tc);
                }
                classes[static_cast<size_t>(caseless)].Separator[static_cast<size_t>(p)] =
                    separator;
                classes[static_cast<size_t>(caseless)].Letter[static_cast<size_t>(p)] = letter;
            }
        }
        return classes;
    }();
    return kClasses[IgnoreCase ? 1 : 0];
}

}  // namespace

std::vector<std::string> LikePatternWords(std::string_view Pattern, char EscapeChar,
                                          uint32_t LikeCollation, uint32_t IndexCollation) {
    std::vector<std::string> words;
    constexpr uint32_t kFlags = 0xFu << COLLATION_CASE_INSENSITIVE_BIT;
    const bool likeCaseless = IsBitSet(LikeCollation, COLLATION_CASE_INSENSITIVE_BIT);
    const bool indexCaseless = IsBitSet(IndexCollation, COLLATION_CASE_INSENSITIVE_BIT);
    // A caseless LIKE for "red" also matches a text with "RED", which a case-sensitive index holds
    // as a different word; asking the index for "red" would lose that row.
    if ((LikeCollation & ~kFlags) != 0 || (IndexCollation & ~kFlags) != 0 ||
        (likeCaseless && !indexCaseless) || EscapeChar == '%' || EscapeChar == '_')
        return words;
    // The pattern's pieces as the matcher reads them: a plain character (an
    // escaped one among them) or a wildcard (code -1).
    std::vector<int32_t> pieces;
    for (size_t p = 0; p < Pattern.size(); ++p) {
        const char c = Pattern[p];
        // With '!' as the escape, "10!%" becomes the plain characters 1, 0 and %. An escape at the
        // very end has nothing to escape and stands for itself.
        if (EscapeChar != 0 && c == EscapeChar && p + 1 < Pattern.size())
            pieces.push_back(static_cast<uint8_t>(Pattern[++p]));
        else if (c == '%' || c == '_')
            pieces.push_back(-1);
        else
            pieces.push_back(static_cast<uint8_t>(c));
    }
    const TLikeCharClasses& classes = LikeCharClasses(likeCaseless);
    const auto separator = [&](int32_t Piece) {
        return Piece >= 0 && classes.Separator[static_cast<size_t>(Piece)];
    };
    const auto letter = [&](int32_t Piece) {
        return Piece >= 0 && classes.Letter[static_cast<size_t>(Piece)];
    };
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (!separator(pieces[i])) continue;
        size_t j = i + 1;
        while (j < pieces.size() && letter(pieces[j])) ++j;
        // A run that meets a wildcard or the pattern's end is dropped, as the text's word may go
        // on there: "% red%" also matches " redder". The closing separator is not skipped, so it
        // can open the next run.
        if (j >= pieces.size() || !separator(pieces[j])) continue;
        std::string word;
        for (size_t k = i + 1; k < j; ++k) word += static_cast<char>(pieces[k]);
        const auto n = static_cast<int32_t>(word.size());
        if (n >= kMinWordLength && n <= kMaxWordLength && !IsStopWord(IndexCollation, word) &&
            std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(word);
    }
    return words;
}

namespace {

// The stop words by hash, for the engine's ANSI collation: there a word
// equals an entry exactly when, without trailing blanks and with each
// character mapped as the comparison maps it, it is that entry's letters.
// The table is sorted under either form of that comparison, so the
// bisection finds every entry that equals; the hash gives its answer with
// one look-up.
const TBVXWordHash& StopWordHash() {
    static const TBVXWordHash hash(StopWords());
    return hash;
}

}  // namespace

bool IsStopWord(uint32_t Collation, std::string_view Word) {
    // The ANSI collation: only its case flag counts.
    uint32_t locale = Collation;
    // Only the copy is stripped; Collation keeps the case flag that the look-up needs.
    StripCollationFlags(locale);
    if (locale == 0 && StopWordHash().Holding())
        return StopWordHash().Find(Word, IsBitSet(Collation, COLLATION_CASE_INSENSITIVE_BIT)) >= 0;
    const std::span<const std::string_view> words = StopWords();
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(words.size()) - 1;
    while (low <= high) {
        const int32_t probe = low + (high - low) / 2;
        // The entry is the left operand, so a negative result means that Word lies in the upper
        // half.
        const int32_t c =
            CompareCollated(Collation, words[static_cast<size_t>(probe)], Word, 0, false);
        if (c < 0) {
            low = probe + 1;
        } else if (c > 0) {
            high = probe - 1;
        } else {
            return true;
        }
    }
    return false;
}

}  // namespace dbengine
