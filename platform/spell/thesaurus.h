// The thesaurus service: the meanings of a word with their synonyms, from
// one thesaurus of one language. Words arrive as 8-bit text in a code page
// and are converted to the thesaurus' own encoding by the backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/object.h"

namespace platform {

// One meaning of a looked-up word: its description (the part of speech
// and its first synonym, as the thesaurus writes it) and the words that
// can stand for the word in it, without the thesaurus' notes in brackets.
struct TThesaurusMeaning {
    std::string Definition;
    std::vector<std::string> Synonyms;
};

// A thesaurus that could not be loaded stays usable: Ready is false,
// Message says why, and every look-up finds nothing. Not thread-safe.
class TThesaurusData : public TObject {
  public:
    virtual bool Ready() const = 0;
    virtual const std::string& Message() const = 0;
    // The meanings of Word (8-bit text in the code page), looked up as
    // written and, when that finds nothing, in lower case. Never raises.
    virtual std::vector<TThesaurusMeaning> Lookup(const std::string& word) = 0;
};

// The MyThes backend (platform/spell/mythes): the index IdxPath and the
// data DatPath; words in CodePage (0: the system ANSI code page).
std::unique_ptr<TThesaurusData> CreateThesaurus(const std::string& idxPath,
                                                const std::string& datPath, uint32_t codePage = 0);
// The installed thesaurus of Language ("en_US"): th_<Language>_v2.idx and
// .dat in the system's thesaurus folder.
std::unique_ptr<TThesaurusData> CreateThesaurusForLanguage(const std::string& language,
                                                           uint32_t codePage = 0);

}  // namespace platform
