// The forms of the spell-check pack: the spell dialog, which walks a text
// through a parser and stops at each word that is not acceptable, and the
// thesaurus dialog.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/spell/addict.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"
#include "platform/ui/stdctrls.h"

namespace platform {

// The spell dialog of one check. Made, shown modally and freed by the
// checker's check routine; owns its controls.
class TSpellDialog : public TForm {
  public:
    TSpellDialog(TAddictSpellBase& checker, TControlParser2& parser, int32_t mode);
    std::string ClassName() const override { return "TSpellDialog"; }

    // Walks on to the next word that is not acceptable, replacing the words
    // of "Change All" on the way, and shows it; false at the end of the
    // walk (a running dialog then closes with mrOk).
    bool FindNext();
    // The word shown now.
    const std::string& Word() const { return FWord; }
    // Whether the dialog moves itself off the word it shows.
    bool MoveAwayFromWord = true;

    TEdit* NotInDictionary;  // the line of the word, the word selected
    TEdit* ChangeTo;
    TStringGrid* Suggestions;
    TButton* BtnIgnore;
    TButton* BtnIgnoreAll;
    TButton* BtnAdd;
    TButton* BtnChange;
    TButton* BtnChangeAll;
    TButton* BtnCancel;

  private:
    bool NextWord(std::string& word, int32_t& start);
    void Show(const std::string& word);
    void Replace(const std::string& text);
    void Change(bool all);
    void Skip(int32_t kind);

    TAddictSpellBase& FChecker;
    TControlParser2& FParser;
    TParserWordWalk FWalk;
    int32_t FMode;
    // Mode 2 walks again from the start, up to where it began.
    int32_t FStartOffset = 0;
    bool FSecondPass = false;
    // Where the checked text ends (-1: at the end of the text).
    int32_t FEndOffset = -1;
    std::vector<std::string> FSuggestions;
    std::string FWord;
    std::map<std::string, std::string> FChangeAll;
};

// The thesaurus dialog of one look-up: made, shown modally and freed by the
// thesaurus' look-up.
class TThesaurusDialog : public TForm {
  public:
    TThesaurusDialog(TThesaurusData* data, const std::string& word);
    std::string ClassName() const override { return "TThesaurusDialog"; }
    // Shows the meanings of Word (and the synonyms of its first).
    void LookUp(const std::string& word);
    // The text of "Replace with".
    std::string Replacement() const;

    TEdit* LookedUp;
    TStringGrid* Meanings;
    TStringGrid* Synonyms;
    TEdit* ReplaceWith;
    TButton* BtnReplace;
    TButton* BtnLookUp;
    TButton* BtnCancel;

  private:
    void ShowMeaning(int32_t index);

    TThesaurusData* FData;
    std::vector<TThesaurusMeaning> FMeanings;
};

}  // namespace platform
