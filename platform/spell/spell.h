// The spell-check service: judges single words against one dictionary for
// the editor's checking as you type. Words arrive as 8-bit text in a code
// page and are converted to the dictionary's own encoding by the backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/object.h"

namespace platform {

// One dictionary of one language. A checker whose dictionary could not be
// loaded stays usable: Ready is false, Message says why, and every word is
// accepted. Not thread-safe: one thread uses a checker at a time.
class TSpellChecker : public TObject {
  public:
    // Whether a dictionary is loaded and words are judged.
    virtual bool Ready() const = 0;
    // Why checking is off (empty while Ready).
    virtual const std::string& Message() const = 0;
    // Whether Word (8-bit text in the checker's code page) is a word of the
    // dictionary. An empty word is accepted; a word holding characters the
    // dictionary's encoding cannot express is not. Never raises.
    virtual bool IsWordAcceptable(const std::string& word) = 0;
    // Words of the dictionary close to Word (8-bit, in the checker's code
    // page), best first, in the checker's code page; none here and without
    // a dictionary. Never raises.
    virtual std::vector<std::string> Suggest(const std::string& word) {
        (void)word;
        return {};
    }
    // Adds Word to the dictionary held in memory, for the checker's life;
    // nothing here and without a dictionary.
    virtual void AddWord(const std::string& word) { (void)word; }
};

// The Hunspell backend (platform/spell/hunspell). A checker over the
// dictionary AffPath / DicPath; words are taken in CodePage (0: the system
// ANSI code page).
std::unique_ptr<TSpellChecker> CreateSpellChecker(const std::string& affPath,
                                                  const std::string& dicPath,
                                                  uint32_t codePage = 0);
// A checker over the installed dictionary of Language ("en_US"), looked for
// as <Language>.aff and .dic in the system's dictionary folders.
std::unique_ptr<TSpellChecker> CreateSpellCheckerForLanguage(const std::string& language,
                                                             uint32_t codePage = 0);

}  // namespace platform
