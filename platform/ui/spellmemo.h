// The spell-check pack's memo: a memo that marks misspelled words. With a
// checker given to it, every word of its text that the checker does not
// accept is underlined with a red zigzag as it is painted.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/spell/spell.h"
#include "platform/ui/stdctrls.h"

namespace platform {

// Words are runs of letters (and apostrophes between letters); they reach
// the checker in the system code page. Answers are kept per word until the
// checker changes. Not thread-safe.
class TAddictSpellMemo : public TCustomMemo {
  public:
    explicit TAddictSpellMemo(TComponent* owner) : TCustomMemo(owner) {}
    std::string ClassName() const override { return "TAddictSpellMemo"; }

    // The checker; not owned, it must outlive its use here (nullptr: no
    // marking).
    TSpellChecker* SpellChecker() const { return FChecker; }
    void SetSpellChecker(TSpellChecker* checker);

    struct TWordRange {
        int32_t Start;   // in Text, from 0
        int32_t Length;  // characters
        bool operator==(const TWordRange&) const = default;
    };
    // The words of the text that the checker does not accept (none without
    // a checker).
    std::vector<TWordRange> MisspelledWords();

  protected:
    // Paints the memo, then the marks under the misspelled words.
    void Paint() override;

  private:
    bool Acceptable(const std::u16string& word);
    TSpellChecker* FChecker = nullptr;
    std::map<std::u16string, bool> FAnswers;
};

}  // namespace platform
