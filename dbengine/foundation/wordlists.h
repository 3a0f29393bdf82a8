// Text-index words: the word generator that cuts a text into index words (or
// CONTAINS search words), the stop-word test, and the sorted word list.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/object.h"

namespace dbengine {

// One word as it stood in the text (case unchanged).
class TBVXWord : public platform::TObject {
  public:
    // Stores S; Wildcard becomes true when S holds a '*'.
    void SetText(const std::string& S);

    std::string Text;
    bool Wildcard = false;
};

using TBVXWordsArray = std::vector<std::unique_ptr<TBVXWord>>;

// The words of one text, ascending under Collation and free of duplicates
// under it. The list owns its words; Words has Capacity slots of which the
// first Count are in use. Capacity only grows, always to a multiple of 64.
// Not thread-safe: a list belongs to the thread that builds it.
class TBVXWordList : public platform::TObject {
  public:
    explicit TBVXWordList(uint32_t ACollation);
    TBVXWordList(const TBVXWordList&) = delete;
    TBVXWordList& operator=(const TBVXWordList&) = delete;
    ~TBVXWordList() override;

    // Frees the words, last first; Capacity stays.
    void Clear();
    // Bisection under Collation (PartialLength > 0 compares only that many
    // leading characters). Returns the last compare result of a stored word
    // against Word, 0 meaning found; Index is then the found position (from
    // 0), otherwise the position at which Word would be inserted.
    int32_t FindWord(const std::string& Word, int32_t PartialLength, int32_t& Index) const;
    // Inserts Word at its sorted place unless an equal word is present.
    void AddWord(const std::string& Word);
    bool ContainsWord(const std::string& Word, int32_t PartialLength) const;
    bool HasWildcards() const;
    // A new list with this list's Collation holding, in order, every word of
    // this list that Other does not find under its own collation. The caller
    // owns the result.
    std::unique_ptr<TBVXWordList> Difference(const TBVXWordList& Other) const;
    // Rounds N up to a multiple of 64 and grows only when that exceeds Capacity.
    void SetCapacity(int32_t N);
    // Count grows by one; the words from Index move one slot up; Word (owned
    // from now on) is stored at Index (0..Count).
    void InsertWord(int32_t Index, std::unique_ptr<TBVXWord> Word);

    uint32_t Collation = 0;
    int32_t Count = 0;
    int32_t Capacity = 0;
    TBVXWordsArray Words;
};

// The next word of Text from the 1-based Position, or the empty text when no
// word is left; Position moves past what was read. Words are runs of word
// letters cut at word separators; digits are skipped without cutting. Words
// of fewer than 3 or more than 30 letters and stop words are dropped. In
// SearchMode (the search text of CONTAINS) '*' joins the word as a wildcard,
// and a word holding one is returned without the length and stop-word tests.
std::string ExtractNextWord(uint32_t Collation, std::string_view Text, int32_t& Position,
                            bool SearchMode);

// The 144 stop words, upper case and ascending: the table IsStopWord searches
// by bisection. It lives for the whole process.
std::span<const std::string_view> StopWords();

// The collation under which a text index extracts and compares its words:
// the column's Collation with its case-insensitive flag set, so that the
// index and the row test of CONTAINS find the same words.
uint32_t TextIndexCollation(uint32_t Collation);

// true when Word equals one of the 144 upper-case stop words under Collation.
bool IsStopWord(uint32_t Collation, std::string_view Word);

// Words that the index words of every text LIKE Pattern matches hold: the
// runs of plain word letters that the pattern holds between two plain word
// separators, of an indexed word's length and no stop word. A text matched
// holds each such run between separators, and ExtractNextWord gives it as a
// word equal under IndexCollation (the text index's). Only the engine's ANSI
// collation is read this way (one text character per pattern character, the
// case map alone deciding equality); under another locale, with a
// case-insensitive LikeCollation over a case-sensitive IndexCollation, or
// with '%' or '_' as the escape, the list is empty.
std::vector<std::string> LikePatternWords(std::string_view Pattern, char EscapeChar,
                                          uint32_t LikeCollation, uint32_t IndexCollation);

}  // namespace dbengine
