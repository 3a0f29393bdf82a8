// The spell-check pack's windows over the standard controls: the spell
// dialog over one run of the check routine, the thesaurus dialog and the
// suggestion menu, given to the pack as its windows (SetAddictWindows).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/spell/addict.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"
#include "platform/ui/stdctrls.h"

namespace platform {

class TPopupMenu;

// The spell dialog "Spelling" of one check: the line of the word with the
// word selected, "Change to", the suggestions and the buttons Ignore,
// Ignore All, Add, Change, Change All and Cancel. Each answer goes to the
// run, which walks on; at the end of the walk a running dialog closes with
// mrOk. Owns its controls.
class TSpellDialog : public TForm {
  public:
    explicit TSpellDialog(TSpellCheckSite& site);
    std::string ClassName() const override { return "TSpellDialog"; }

    // Shows the run's word (and moves off it when asked).
    void ShowWord();
    // The word shown now.
    const std::string& Word() const { return FSite.Word(); }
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
    // After an answer: the next word, or the end of the dialog.
    void Answered(bool more);
    void Change(bool all);
    void Skip(int32_t kind);

    TSpellCheckSite& FSite;
};

// The thesaurus dialog of one look-up: the looked-up word, its meanings,
// the synonyms of the chosen meaning, "Replace with", and the buttons
// Replace, Look Up and Cancel.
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

// The pack's windows: each dialog is made, shown modally and freed by its
// call; the suggestion menu is made on first use and kept. Needs a
// user-interface backend.
//
// Ownership: owns the menu; a program makes one, hands it to
// SetAddictWindows and frees it after taking it back.
// Threading: the user-interface thread only.
class TSpellWindows : public TAddictWindows {
  public:
    TSpellWindows();
    ~TSpellWindows() override;
    TSpellWindows(const TSpellWindows&) = delete;
    TSpellWindows& operator=(const TSpellWindows&) = delete;

    void ShowSpellDialog(TSpellCheckSite& site) override;
    int32_t ShowSuggestionMenu(const std::vector<TAddictMenuEntry>& entries, TPoint at) override;
    bool ShowThesaurusDialog(TThesaurusData* data, const std::string& word,
                             std::string& replacement) override;

    // The dialogs while their calls show them, else nullptr.
    TSpellDialog* Dialog() const { return FDialog; }
    TThesaurusDialog* ThesaurusDialog() const { return FThesaurusDialog; }
    // The suggestion menu (nullptr before its first use).
    TPopupMenu* SuggestionMenu() const { return FMenu.get(); }

  private:
    TSpellDialog* FDialog = nullptr;
    TThesaurusDialog* FThesaurusDialog = nullptr;
    std::unique_ptr<TPopupMenu> FMenu;
};

}  // namespace platform
