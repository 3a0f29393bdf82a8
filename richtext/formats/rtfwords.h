// The RTF vocabulary: one process-wide table of control-word entries (the
// engine's own "lxo" words among them), built once before any document is
// read, and the look-up of a scanned word through first-letter buckets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace richtext {

// What a control word stands for (the entry's ActionKind).
constexpr uint8_t kRTFCharacter = 1;        // one character, its code the action code
constexpr uint8_t kRTFDestination = 2;      // opens a destination in the current group
constexpr uint8_t kRTFProperty = 3;         // a property action
constexpr uint8_t kRTFSectionProperty = 4;  // a property action with the section flag on

// Action codes that the reader core acts on itself.
namespace RTFAction {
constexpr int32_t Skipped = 2;          // the skipped destination (and "\*" with an unknown word)
constexpr int32_t Binary = 1;           // "\bin": so many bytes of binary data follow
constexpr int32_t ParagraphEnd = 318;   // "\par"
constexpr int32_t CharStyle = 501;      // "\cs", acted on after "\*" too
constexpr int32_t CodePage = 542;       // "\ansicpg"
constexpr int32_t CharacterSet = 586;   // "\mac", "\pc", "\pca": their page unless "\ansicpg"
constexpr int32_t UnicodeCount = 543;   // "\uc"
constexpr int32_t Unicode = 544;        // "\u"
constexpr int32_t AnsiAndUnicode = 81;  // "\upr": its text is dropped but for "\ud"
constexpr int32_t UnicodeText = 82;     // "\ud": the Unicode form inside "\upr"
}  // namespace RTFAction

// One control word. Keyword is the word without its backslash (lower-case
// letters, "private1" holds a digit); DefaultParam is passed when the word
// has no numeric parameter, or always when ForceDefault is set (a numeric
// parameter is then read and ignored).
struct TLXORTFTagParams {
    std::string Keyword;
    int32_t DefaultParam = 0;
    bool ForceDefault = false;
    int32_t ActionCode = 0;
    uint8_t ActionKind = 0;
};

// The table with its look-up index: the entries in the fixed order they
// were added, and the same entries sorted by plain byte comparison of their
// keywords with one bucket per first byte.
//
// Ownership: the table owns its entries; it is made once per process and
// lives until the process ends.
// Threading: built on first use under the language's guard for function-
// local statics, read-only afterwards, so any number of readers on any
// threads may look words up at the same time.
// Failures: none.
struct TLXORTFWordTable {
    std::vector<TLXORTFTagParams> Words;  // in the order added
    // The look-up index over Words.
    std::vector<const TLXORTFTagParams*> FWordEntries;
    std::vector<int32_t> FWordLengths;
    int32_t FFirstIndex[256] = {};
    int32_t FFirstCount[256] = {};

    // The entry for Count scanned letters, or nullptr: the first letter's
    // bucket is walked, entries of another length skipped, the rest
    // compared byte by byte.
    const TLXORTFTagParams* Find(const char* letters, int32_t count) const;
};

// The table of the 595 control words; built on the first call.
const TLXORTFWordTable& RTFControlWords();
// Builds the table when it does not exist yet (the formats' start-up calls
// it before registering the RTF reader).
void BuildRTFControlWords();

}  // namespace richtext
