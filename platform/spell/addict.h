// The spell-check pack: the parser interface through which the checker
// reads, selects and replaces the words of a control's text, the rules
// that make it pass over parts of that text, the checker component (word
// test, suggestions, auto-correct table, the check routine's walk and the
// suggestion menu's entries), the thesaurus component, and the interface
// of the windows (spell dialog, suggestion menu, thesaurus dialog) that the
// user interface provides.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/spell/spell.h"
#include "platform/spell/thesaurus.h"
#include "platform/system/classes.h"
#include "platform/system/graphtypes.h"

namespace platform {

// How a control's text is read and changed by the checker. Positions are
// character offsets in the control's text; every Y value is 0.
class TControlParser2 : public TObject {
  public:
    // The kinds of PlaceCaret and SkipSelectedWord.
    static constexpr int32_t kPlaceCaret = 0;
    static constexpr int32_t kPlaceEndLimit = 1;
    static constexpr int32_t kSkipOnce = 10;
    static constexpr int32_t kSkipAll = 11;
    static constexpr int32_t kSkipAdded = 12;

    virtual void BindEditor(TObject* editor) = 0;
    // The 8-bit character at the caret.
    virtual char CurrentChar() = 0;
    virtual void CaretLineText(std::string& text) = 0;
    // One position forward; false when the caret could not move or went
    // beyond the end limit.
    virtual bool StepForward() = 0;
    virtual bool StepBack() = 0;
    // Kind 0 moves the caret to X, kind 1 sets the end limit to X.
    virtual void PlaceCaret(int32_t x, int32_t y, int32_t kind) = 0;
    virtual void CaretPosition(int32_t& x, int32_t& y) = 0;
    // The Length characters before the caret become the selection.
    virtual void SelectBackwards(int32_t length) = 0;
    virtual void ReplaceSelectedWord(const std::string& text) = 0;
    virtual void SkipSelectedWord(int32_t kind) = 0;
    // Told when the checker is done with a run of changes.
    virtual void ChangesDone() = 0;
    virtual void CaretPoint(int32_t& x, int32_t& y) = 0;
    virtual void SelectionRange(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) = 0;
    // Screen rectangles of the control's client area and of the selection.
    virtual void EditorScreenRect(TRect& r) = 0;
    virtual void SelectionScreenRect(TRect& r) = 0;
    // State 1: words the checker passes keep no "checked" mark.
    virtual void SetKeepUnchecked(int32_t state, int32_t reserved) = 0;
    virtual TObject* EditorControl() = 0;
};

// A rule that makes the checker pass over a part of the text.
class TParserIgnoreBase : public TObject {
  public:
    virtual bool IsEnabled() = 0;
    // True when the rule moved the parser's caret past something to skip.
    virtual bool ShouldSkip(TControlParser2& parser) = 0;
};

// Subscribers to one of the checker's notifications, keyed by subscriber.
class TAddictNotifyList {
  public:
    void Add(TObject* subscriber, std::function<void()> handler);
    void Remove(TObject* subscriber);
    bool Contains(TObject* subscriber) const;
    // Calls every handler (a copy of the list: a handler may unsubscribe).
    void Notify();

  private:
    std::vector<std::pair<TObject*, std::function<void()>>> FItems;
};

// The words added to the dictionary and ignored everywhere, for the whole
// process (every checker sees them). User-interface thread only.
class TAddictWordStore {
  public:
    void Add(const std::string& word) { FAdded.insert(word); }
    void Ignore(const std::string& word) { FIgnored.insert(word); }
    bool Added(const std::string& word) const { return FAdded.count(word) != 0; }
    bool Ignored(const std::string& word) const { return FIgnored.count(word) != 0; }
    const std::set<std::string>& AddedWords() const { return FAdded; }

  private:
    std::set<std::string> FAdded;
    std::set<std::string> FIgnored;
};
TAddictWordStore& AddictWords();

// The auto-correct table: typed word -> replacement, compared ignoring the
// case of the first letter, whose case the replacement takes over. Holds
// the common typing slips; entries added by the suggestion menu last for
// the process. User-interface thread only.
class TAddictAutoCorrectTable {
  public:
    TAddictAutoCorrectTable();
    void Add(const std::string& word, const std::string& replacement);
    bool Lookup(const std::string& word, std::string& replacement) const;

  private:
    std::map<std::string, std::string> FEntries;
};
TAddictAutoCorrectTable& AddictAutoCorrect();

// Reads the words of a text through a parser as the check routine does:
// word characters are letters and digits of the code page and apostrophes
// inside a word; the ignore rules are asked before each character outside
// a word. Each word is found with its start offset, the caret behind it.
class TParserWordWalk {
  public:
    TParserWordWalk(TControlParser2& parser, std::vector<TParserIgnoreBase*> rules)
        : FParser(parser), FRules(std::move(rules)) {}
    // The next word; false at the end of the text (or of the end limit).
    bool NextWord(std::string& word, int32_t& start);
    // Selects the word NextWord found last (the caret to its end first).
    void SelectWord();
    // Lets a walk that reached the end go on (after the caret was placed).
    void Restart() {
        FEnded = false;
        FFound = false;
    }
    static bool IsWordChar(uint8_t c);

  private:
    bool Skipped();
    bool Step();

    TControlParser2& FParser;
    std::vector<TParserIgnoreBase*> FRules;
    int32_t FStart = 0;
    int32_t FLength = 0;
    int32_t FLastPos = -1;
    bool FFound = false;
    bool FEnded = false;
};

// The checker component. Its dictionary is the one given (not owned), else
// Debian's English one, loaded on first use. Not thread-safe.
class TAddictSpellBase : public TComponent {
  public:
    explicit TAddictSpellBase(TComponent* owner);
    ~TAddictSpellBase() override;
    std::string ClassName() const override { return "TAddictSpellBase"; }

    // ---- the configuration ----
    static constexpr uint16_t kOptionSpellAsYouGo = 1;
    static constexpr uint16_t kOptionAutoCorrect = 2;
    uint16_t Options() const { return FOptions; }
    // A change notifies ConfigurationChanged.
    void SetOptions(uint16_t value);
    TAddictNotifyList& ConfigurationChanged() { return FConfigurationChanged; }
    // Notified when the check routine starts, after the rules were emptied:
    // subscribers add the rules they want.
    TAddictNotifyList& IgnoreRulesWanted() { return FIgnoreRulesWanted; }
    void AddIgnoreRule(std::unique_ptr<TParserIgnoreBase> rule);
    void ClearIgnoreRules() { FRules.clear(); }
    std::vector<TParserIgnoreBase*> IgnoreRules() const;
    // Whether the checker keeps the parser of a check (TakeParser) instead
    // of its caller freeing it.
    bool KeepParser() const { return FKeepParser; }
    void SetKeepParser(bool value) { FKeepParser = value; }
    void TakeParser(std::unique_ptr<TControlParser2> parser) { FParser = std::move(parser); }
    TControlParser2* KeptParser() const { return FParser.get(); }
    // Dialog settings: words in capitals and words with digits are passed
    // over by the check routine.
    bool IgnoreUpperCase = true;
    bool IgnoreWithNumbers = true;

    // ---- words ----
    void SetSpellChecker(TSpellChecker* checker) { FChecker = checker; }
    TSpellChecker* SpellChecker();
    // Added and ignored words, then the dictionary; an empty word and any
    // word without a loaded dictionary are acceptable.
    virtual bool IsWordAcceptable(const std::string& word);
    virtual std::vector<std::string> Suggestions(const std::string& word);
    // Adds the word for the process (and to the loaded dictionary).
    virtual void AddWord(const std::string& word);
    virtual void IgnoreWord(const std::string& word);
    virtual bool AutoCorrectLookup(const std::string& word, std::string& replacement);

    // ---- the check routine and the suggestion menu ----
    // Modes of the check routine.
    static constexpr int32_t kCheckFromCaret = 0;  // caret to the end
    static constexpr int32_t kCheckSelection = 1;  // the selection only
    static constexpr int32_t kCheckAll = 2;        // caret to the end, then start to caret
    // Walks the text through Parser and shows the spell dialog on each
    // word that is not acceptable (no dialog when there is none).
    virtual void CheckParser(TControlParser2& parser, int32_t mode) = 0;

    // Entries of the suggestion menu (bits of its option byte).
    static constexpr uint8_t kPopupShowWord = 0x01;
    static constexpr uint8_t kPopupSuggestions = 0x02;
    static constexpr uint8_t kPopupIgnore = 0x04;
    static constexpr uint8_t kPopupAutoCorrect = 0x08;
    static constexpr uint8_t kPopupIgnoreAll = 0x10;
    static constexpr uint8_t kPopupAdd = 0x20;
    static constexpr uint8_t kPopupSpellDialog = 0x40;
    static constexpr uint8_t kPopupLines = 0x80;
    // What the menu answers.
    static constexpr int32_t kActionNone = 0;
    static constexpr int32_t kActionSpellDialog = 1;
    static constexpr int32_t kActionReplaced = 2;
    static constexpr int32_t kActionIgnoreAll = 4;
    static constexpr int32_t kActionAdded = 5;
    static constexpr int32_t kActionIgnore = 6;
    static constexpr int32_t kActionAutoCorrected = 7;
    // Shows the suggestion menu for Word at a screen point and waits for
    // the choice; a chosen suggestion becomes Word. Answers the action.
    virtual int32_t ShowPopupMenu(TObject* editor, uint8_t options, std::string& word,
                                  TPoint at) = 0;

  private:
    uint16_t FOptions = kOptionSpellAsYouGo | kOptionAutoCorrect;
    TAddictNotifyList FConfigurationChanged;
    TAddictNotifyList FIgnoreRulesWanted;
    std::vector<std::unique_ptr<TParserIgnoreBase>> FRules;
    bool FKeepParser = false;
    std::unique_ptr<TControlParser2> FParser;
    TSpellChecker* FChecker = nullptr;
    std::unique_ptr<TSpellChecker> FOwnChecker;
};

// One run of the check routine as its dialog sees it: the word shown now
// (one that is not acceptable), its line and suggestions, and the user's
// answers, each of which walks on to the next such word.
class TSpellCheckSite {
  public:
    virtual ~TSpellCheckSite() = default;
    // The word shown now; empty once the walk ended.
    virtual const std::string& Word() const = 0;
    // The text of the line that holds the word.
    virtual const std::string& LineText() const = 0;
    virtual const std::vector<std::string>& WordSuggestions() const = 0;
    // Where the word stands on the screen.
    virtual TRect WordScreenRect() = 0;
    // Passes over the word: once (kSkipOnce), everywhere for the process
    // (kSkipAll) or added to the dictionary (kSkipAdded). False when the
    // walk ended.
    virtual bool Skip(int32_t kind) = 0;
    // Replaces the word by To; with All, every later occurrence of it is
    // replaced without asking. False when the walk ended.
    virtual bool Change(const std::string& to, bool all) = 0;
};

// One entry of the suggestion menu: its caption ("-": a separator line)
// and whether it can be chosen.
struct TAddictMenuEntry {
    std::u16string Caption;
    bool Enabled = true;
};

// The pack's windows, which the user interface provides (platform/ui's
// spell dialogs). Calls on the user-interface thread.
class TAddictWindows {
  public:
    virtual ~TAddictWindows() = default;
    // Shows the spell dialog on the site's word, modally, until the walk
    // ends or the user cancels.
    virtual void ShowSpellDialog(TSpellCheckSite& site) = 0;
    // Shows the entries as a popup menu with its top-left corner at a
    // screen point and waits for the choice: the chosen entry's index, -1
    // when none was chosen.
    virtual int32_t ShowSuggestionMenu(const std::vector<TAddictMenuEntry>& entries, TPoint at) = 0;
    // Shows the thesaurus dialog on Word over Data (nil: no meanings),
    // modally; true, with the text the user chose, when the user replaced.
    virtual bool ShowThesaurusDialog(TThesaurusData* data, const std::string& word,
                                     std::string& replacement) = 0;
};
// The windows the checker and the thesaurus show (not owned; nil: none,
// and then the check routine, the suggestion menu and the look-up show
// nothing and change nothing). User-interface thread only.
void SetAddictWindows(TAddictWindows* windows);
TAddictWindows* AddictWindows();

// One run of the check routine: walks the text through a parser by the
// mode, passing over numbers (and words in capitals and with digits by the
// checker's settings), replacing the words of "Change All" on the way, and
// stops at each word that is not acceptable, selected in the control.
class TSpellCheckRun : public TSpellCheckSite {
  public:
    // Mode 1 walks the parser's selection, modes 0 and 2 from the caret
    // (mode 2 then from the start up to where it began).
    TSpellCheckRun(TAddictSpellBase& checker, TControlParser2& parser, int32_t mode);
    // Walks on to the next word that is not acceptable and selects it;
    // false at the end of the walk (the word is then empty).
    bool FindNext();
    const std::string& Word() const override { return FWord; }
    const std::string& LineText() const override { return FLine; }
    const std::vector<std::string>& WordSuggestions() const override { return FSuggestions; }
    TRect WordScreenRect() override;
    bool Skip(int32_t kind) override;
    bool Change(const std::string& to, bool all) override;

  private:
    bool NextWord(std::string& word, int32_t& start);
    void Replace(const std::string& text);

    TAddictSpellBase& FChecker;
    TControlParser2& FParser;
    TParserWordWalk FWalk;
    int32_t FMode;
    // Mode 2 walks again from the start, up to where it began.
    int32_t FStartOffset = 0;
    bool FSecondPass = false;
    // Where the checked text ends (-1: at the end of the text).
    int32_t FEndOffset = -1;
    std::string FWord;
    std::string FLine;
    std::vector<std::string> FSuggestions;
    std::map<std::string, std::string> FChangeAll;
};

// The checker that shows its windows through AddictWindows: the spell
// dialog (a form "Spelling" with the line of the word, "Change to", the
// suggestions and the buttons Ignore, Ignore All, Add, Change, Change All,
// Cancel) and the suggestion menu.
class TAddictSpell : public TAddictSpellBase {
  public:
    explicit TAddictSpell(TComponent* owner) : TAddictSpellBase(owner) {}
    std::string ClassName() const override { return "TAddictSpell"; }
    void CheckParser(TControlParser2& parser, int32_t mode) override;
    int32_t ShowPopupMenu(TObject* editor, uint8_t options, std::string& word, TPoint at) override;
};

// The thesaurus component. Its data is the one given (not owned), else
// Debian's English thesaurus, loaded on first use.
class TAddictThesaurusBase : public TComponent {
  public:
    explicit TAddictThesaurusBase(TComponent* owner) : TComponent(owner) {}
    std::string ClassName() const override { return "TAddictThesaurusBase"; }
    void SetThesaurusData(TThesaurusData* data) { FData = data; }
    TThesaurusData* ThesaurusData();
    // Looks up the word at the parser's caret and lets the user replace
    // it by a synonym.
    virtual void LookupParser(TControlParser2& parser) = 0;

  private:
    TThesaurusData* FData = nullptr;
    std::unique_ptr<TThesaurusData> FOwnData;
};

// The thesaurus that shows its dialog through AddictWindows: the
// looked-up word, its meanings, the synonyms of the chosen meaning,
// "Replace with", and the buttons Replace, Look Up and Cancel.
class TAddictThesaurus : public TAddictThesaurusBase {
  public:
    explicit TAddictThesaurus(TComponent* owner) : TAddictThesaurusBase(owner) {}
    std::string ClassName() const override { return "TAddictThesaurus"; }
    void LookupParser(TControlParser2& parser) override;
};

}  // namespace platform
