// The spell-check pack's windows: the spell dialog and its walk, the
// suggestion menu and the thesaurus dialog.
#include "platform/spell/spelldialog.h"

#include <algorithm>

#include "platform/system/casemap.h"
#include "platform/system/codepage.h"
#include "platform/ui/application.h"
#include "platform/ui/menus.h"

namespace platform {

namespace {

// Words, suggestions and parser text are 8-bit in the system ANSI code page, while the controls
// hold UTF-16. Wide and Ansi are the crossing points between the two.
std::u16string Wide(const std::string& text) {
    return MultiByteToWide(CP_ACP, text);
}

std::string Ansi(const std::u16string& text) {
    return WideToMultiByte(CP_ACP, text);
}

template <class T>
T* Make(TWinControl* parent, const std::string& name, int32_t left, int32_t top, int32_t width,
        int32_t height) {
    // The parent is also given to the constructor, and no code here deletes the control; callers
    // keep the pointer just to reach it.
    T* control = new T(parent);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

TLabel* MakeLabel(TWinControl* parent, const std::u16string& caption, int32_t left, int32_t top) {
    auto* label = new TLabel(parent);
    label->SetParent(parent);
    label->SetBounds(left, top, 200, 16);
    label->SetCaption(caption);
    return label;
}

TButton* MakeButton(TWinControl* parent, const std::string& name, const std::u16string& caption,
                    int32_t left, int32_t top) {
    auto* button = Make<TButton>(parent, name, left, top, 100, 26);
    button->SetCaption(caption);
    return button;
}

// A one-column list of texts; "Empty" stands alone when there is none.
void FillList(TStringGrid& grid, const std::vector<std::string>& texts,
              const std::u16string& empty) {
    // At least one row is kept, so an empty list still has a place for its notice. That row has no
    // entry in texts, which is why the selection handlers check the row against their own data.
    grid.SetRowCount(std::max<int32_t>(1, static_cast<int32_t>(texts.size())));
    if (texts.empty()) grid.SetCells(0, 0, empty);
    for (size_t i = 0; i < texts.size(); ++i)
        grid.SetCells(0, static_cast<int32_t>(i), Wide(texts[i]));
    // The selection goes back to the top, as a row chosen in the previous list means nothing in
    // the new one.
    grid.SetRow(0);
}

TStringGrid* MakeList(TWinControl* parent, const std::string& name, int32_t left, int32_t top,
                      int32_t width, int32_t height) {
    auto* grid = Make<TStringGrid>(parent, name, left, top, width, height);
    // One column and no fixed rows make the grid's row number equal to the index in the list of
    // texts; the selection handlers rely on this.
    grid->SetColCount(1);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    grid->SetDefaultColWidth(width - 4);
    grid->SetOptions(TGridOptions{TGridOption::goRowSelect});
    return grid;
}

}  // namespace

// ---- The spell dialog ----

TSpellDialog::TSpellDialog(TAddictSpellBase& checker, TControlParser2& parser, int32_t mode)
    : TForm(nullptr),
      FChecker(checker),
      FParser(parser),
      FWalk(parser, checker.IgnoreRules()),
      FMode(mode) {
    SetName("SpellDialog");
    SetCaption(u"Spelling");
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetBounds(100, 100, 470, 280);
    MakeLabel(this, u"Not in dictionary:", 8, 8);
    NotInDictionary = Make<TEdit>(this, "NotInDictionary", 8, 26, 330, 24);
    NotInDictionary->SetReadOnly(true);
    MakeLabel(this, u"Change to:", 8, 58);
    ChangeTo = Make<TEdit>(this, "ChangeTo", 8, 76, 330, 24);
    MakeLabel(this, u"Suggestions:", 8, 108);
    Suggestions = MakeList(this, "Suggestions", 8, 126, 330, 140);
    BtnIgnore = MakeButton(this, "BtnIgnore", u"Ignore", 354, 26);
    BtnIgnoreAll = MakeButton(this, "BtnIgnoreAll", u"Ignore All", 354, 58);
    BtnAdd = MakeButton(this, "BtnAdd", u"Add", 354, 90);
    BtnChange = MakeButton(this, "BtnChange", u"Change", 354, 130);
    BtnChangeAll = MakeButton(this, "BtnChangeAll", u"Change All", 354, 162);
    BtnCancel = MakeButton(this, "BtnCancel", u"Cancel", 354, 240);
    BtnChange->SetDefault(true);
    BtnCancel->SetCancel(true);
    BtnCancel->SetModalResult(mrCancel);
    SetActiveControl(ChangeTo);

    // The three skipping buttons differ only in the kind they pass on, and the two changing
    // buttons only in whether the change is remembered.
    BtnIgnore->OnClick = [this](TObject*) { Skip(TControlParser2::kSkipOnce); };
    BtnIgnoreAll->OnClick = [this](TObject*) { Skip(TControlParser2::kSkipAll); };
    BtnAdd->OnClick = [this](TObject*) { Skip(TControlParser2::kSkipAdded); };
    BtnChange->OnClick = [this](TObject*) { Change(false); };
    BtnChangeAll->OnClick = [this](TObject*) { Change(true); };
    // The row is checked because "(no suggestions)" fills row 0 while FSuggestions is empty;
    // without the check that notice would be out of range.
    Suggestions->OnSelectCell = [this](TObject*, int32_t, int32_t row, bool&) {
        if (!FSuggestions.empty() && row >= 0 && row < static_cast<int32_t>(FSuggestions.size()))
            ChangeTo->SetText(Wide(FSuggestions[static_cast<size_t>(row)]));
    };
    // Change takes its text from ChangeTo and not from the row, so a double click relies on the
    // selection handler having filled it.
    Suggestions->OnDblClick = [this](TObject*) {
        if (!FSuggestions.empty()) Change(false);
    };

    int32_t y = 0;
    // A check of the selection starts the caret at its beginning and stops at its end. The limit
    // is set twice, in the parser and in FEndOffset, and the two must stay equal.
    if (FMode == TAddictSpellBase::kCheckSelection) {
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        FParser.SelectionRange(x1, y1, x2, y2);
        FParser.PlaceCaret(x1, 0, TControlParser2::kPlaceCaret);
        FParser.PlaceCaret(x2, 0, TControlParser2::kPlaceEndLimit);
        FEndOffset = x2;
    } else {
        // The starting caret is remembered so that a check of the whole text can come back for the
        // part before it.
        FParser.CaretPosition(FStartOffset, y);
    }
}

// Delivers the next word within the limits; a negative FEndOffset means there is none. With the
// caret at 40, a check of everything runs from 40 to the end, then from 0 with the limit at 40. A
// word starting at 40 is refused the second time, as the first pass had it.
bool TSpellDialog::NextWord(std::string& word, int32_t& start) {
    for (;;) {
        // A word that starts at the end limit lies outside the checked text.
        if (FWalk.NextWord(word, start) && (FEndOffset < 0 || start < FEndOffset)) return true;
        // FSecondPass lets the walk wrap just once. A start at 0 needs no second pass, since the
        // first has covered the whole text.
        if (FMode == TAddictSpellBase::kCheckAll && !FSecondPass && FStartOffset > 0) {
            FSecondPass = true;
            FParser.PlaceCaret(0, 0, TControlParser2::kPlaceCaret);
            FParser.PlaceCaret(FStartOffset, 0, TControlParser2::kPlaceEndLimit);
            FEndOffset = FStartOffset;
            // The caret was moved behind the walk's back, so the walk has to begin anew before it
            // is asked again.
            FWalk.Restart();
            continue;
        }
        return false;
    }
}

namespace {

// Words the dialog passes over by its settings: numbers always, words with
// digits and words in capitals when asked.
bool PassedOver(const TAddictSpellBase& checker, const std::string& word) {
    // An apostrophe counts as neither digit nor letter, so "1990" and a lone "'" have no letter
    // and are passed over whatever the settings.
    bool digit = false, letter = false, lower = false;
    for (char ch : word) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '\'') {
            letter = true;
            // A character that changes when raised is a lower-case one, accented letters of the
            // ANSI code page included.
            if (AnsiCharUpper(c) != c) lower = true;
        }
    }
    if (!letter) return true;
    if (digit && checker.IgnoreWithNumbers) return true;
    // "USA" is passed over when capitals are ignored, but "USa" is not. A single capital is still
    // checked, as its case says little about it.
    return checker.IgnoreUpperCase && !lower && word.size() > 1;
}

}  // namespace

// Walks on to the next word that needs the user and shows it, returning true; false means the text
// is finished. Words with a remembered Change All are replaced on the way without a stop, and
// before the dictionary is asked.
bool TSpellDialog::FindNext() {
    std::string word;
    int32_t start = 0;
    while (NextWord(word, start)) {
        if (PassedOver(FChecker, word)) continue;
        const auto change = FChangeAll.find(word);
        if (change != FChangeAll.end()) {
            // Replace works on the parser's selection, so the word has to be selected first.
            FWalk.SelectWord();
            Replace(change->second);
            continue;
        }
        if (FChecker.IsWordAcceptable(word)) continue;
        FWalk.SelectWord();
        Show(word);
        return true;
    }
    // An empty FWord marks that no word is on display, which makes later calls of Change and Skip
    // do nothing.
    FWord.clear();
    // CheckParser makes its first search before the dialog is shown; there is no modal loop to end
    // at that point.
    if (Modal()) SetModalResult(mrOk);
    return false;
}

// Expects the word to be selected already, because the caret's line and the word's place on the
// screen are taken from the parser.
void TSpellDialog::Show(const std::string& word) {
    FWord = word;
    std::string line;
    FParser.CaretLineText(line);
    NotInDictionary->SetText(Wide(line));
    // Both texts are widened before the search, so the position and length count in the units of
    // the text the edit holds.
    const std::u16string wideLine = Wide(line), wideWord = Wide(word);
    const size_t at = wideLine.find(wideWord);
    if (at != std::u16string::npos) {
        NotInDictionary->SetSelStart(static_cast<int32_t>(at));
        NotInDictionary->SetSelLength(static_cast<int32_t>(wideWord.size()));
    }
    FSuggestions = FChecker.Suggestions(word);
    FillList(*Suggestions, FSuggestions, u"(no suggestions)");
    // The best suggestion is preset, so the default button accepts it. Without suggestions the
    // word itself stands there for editing.
    ChangeTo->SetText(Wide(FSuggestions.empty() ? word : FSuggestions.front()));
    if (MoveAwayFromWord) {
        // Below the word, else above it, so that it stays in sight.
        TRect word = {};
        FParser.SelectionScreenRect(word);
        const TRect area = Screen().WorkAreaRect();
        // With a work area ending at 1080, a dialog 280 high and a word from 900 to 920, the place
        // below would be 928 to 1208, so the top becomes 900 - 8 - 280 = 612. The area's top is
        // the least value taken.
        int32_t top = word.Bottom + 8;
        if (top + Height() > area.Bottom) top = std::max(area.Top, word.Top - 8 - Height());
        // The inner max keeps the upper bound from falling below the lower one when the dialog is
        // wider than the work area; std::clamp requires that.
        const int32_t left =
            std::clamp(word.Left, area.Left, std::max(area.Left, area.Right - Width()));
        SetBounds(left, top, Width(), Height());
    }
}

void TSpellDialog::Replace(const std::string& text) {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The old length has to be read before the replacement changes the selection. Replacing "teh"
    // by "them" with a limit of 50 gives 50 + 4 - 3 = 51.
    FParser.SelectionRange(x1, y1, x2, y2);
    FParser.ReplaceSelectedWord(text);
    // The parser moves its end limit by the change of length; so does the
    // dialog's own copy of it.
    if (FEndOffset >= 0) FEndOffset += static_cast<int32_t>(text.size()) - (x2 - x1);
}

void TSpellDialog::Change(bool all) {
    if (FWord.empty()) return;
    const std::string to = Ansi(ChangeTo->Text());
    // Remembered under the word as found, so FindNext can apply it to later occurrences; this one
    // is replaced directly below.
    if (all) FChangeAll[FWord] = to;
    Replace(to);
    FindNext();
}

void TSpellDialog::Skip(int32_t kind) {
    if (FWord.empty()) return;
    // The word is recorded before FindNext goes on, so the very next search already works with it.
    // Skipping once records nothing, but the parser is told the kind in all three cases.
    if (kind == TControlParser2::kSkipAll) FChecker.IgnoreWord(FWord);
    if (kind == TControlParser2::kSkipAdded) FChecker.AddWord(FWord);
    FParser.SkipSelectedWord(kind);
    FindNext();
}

// ---- The checker's windows ----

TAddictSpell::TAddictSpell(TComponent* owner) : TAddictSpellBase(owner) {}

TAddictSpell::~TAddictSpell() = default;

void TAddictSpell::CheckParser(TControlParser2& parser, int32_t mode) {
    // Those who want rules add them anew for each check.
    ClearIgnoreRules();
    // This has to come before the dialog is built, because its constructor hands the rules to the
    // word walk.
    IgnoreRulesWanted().Notify();
    TSpellDialog dialog(*this, parser, mode);
    // The first search runs without a window, so a text with nothing to ask about opens no dialog,
    // though remembered rules and settings still apply.
    if (dialog.FindNext()) {
        // FDialog points at a local object and is valid only while ShowModal runs. Both ways out
        // clear it, since the dialog is gone when this method returns.
        FDialog = &dialog;
        try {
            dialog.ShowModal();
        } catch (...) {
            FDialog = nullptr;
            parser.ChangesDone();
            throw;
        }
        FDialog = nullptr;
    }
    // This runs also when no dialog was needed.
    parser.ChangesDone();
}

// Builds the menu from the option bits, waits for a choice and returns its action code. The editor
// is not touched: for a replacement or an AutoCorrect the new text is returned in word, and
// putting it into the editor is up to the caller.
int32_t TAddictSpell::ShowPopupMenu(TObject* editor, uint8_t options, std::string& word,
                                    TPoint at) {
    (void)editor;
    if (!FMenu) FMenu = new TPopupMenu(this);
    // The menu is kept between calls. The loop below deletes from the end and relies on a deleted
    // entry leaving root's count.
    TMenuItem& root = FMenu->Items();
    // The entries of the last menu go.
    while (root.Count() > 0) delete root.Items(root.Count() - 1);
    int32_t action = kActionNone;
    std::string chosen;
    bool groupDone = false;
    auto add = [&](const std::u16string& caption, int32_t code, const std::string& replacement,
                   bool enabled) {
        auto* item = new TMenuItem(FMenu);
        item->SetCaption(caption);
        item->SetEnabled(enabled);
        // The code and replacement are copied into each handler because they must outlast this
        // call of add. The action and chosen text are references, through which the choice reaches
        // the code after the menu.
        item->OnClick = [&action, &chosen, code, replacement](TObject*) {
            action = code;
            chosen = replacement;
        };
        root.Add(item);
        groupDone = true;
    };
    // A separator between two groups of entries.
    auto line = [&]() {
        // A group that added nothing gets no separator, so options without suggestions do not lead
        // to two lines in a row.
        if ((options & kPopupLines) && groupDone) add(u"-", kActionNone, "", true);
        groupDone = false;
    };
    std::vector<std::string> suggestions;
    // The suggestions are searched for only if an entry will use them, and at most ten are
    // offered.
    if (options & (kPopupSuggestions | kPopupAutoCorrect)) suggestions = Suggestions(word);
    if (suggestions.size() > 10) suggestions.resize(10);
    if (options & kPopupShowWord) add(Wide(word), kActionNone, "", false);
    line();
    if (options & kPopupSuggestions) {
        for (const std::string& s : suggestions) add(Wide(s), kActionReplaced, s, true);
        if (suggestions.empty()) add(u"(no suggestions)", kActionNone, "", false);
    }
    line();
    if (options & kPopupIgnore) add(u"Ignore", kActionIgnore, "", true);
    if (options & kPopupIgnoreAll) add(u"Ignore All", kActionIgnoreAll, "", true);
    if (options & kPopupAdd) add(u"Add to Dictionary", kActionAdded, "", true);
    line();
    // Offers just the first suggestion, and no entry at all when there is none.
    if ((options & kPopupAutoCorrect) && !suggestions.empty())
        add(u"AutoCorrect to " + Wide(suggestions.front()), kActionAutoCorrected,
            suggestions.front(), true);
    line();
    if (options & kPopupSpellDialog) add(u"Spelling...", kActionSpellDialog, "", true);
    if (root.Count() == 0) return kActionNone;

    // The choice arrives through a handler while messages are pumped below; a menu closed without
    // one leaves action at kActionNone.
    FMenu->Popup(at.X, at.Y);
    while (FMenu->Showing()) Application().HandleMessage();
    // The entries' handlers point at this call's locals.
    for (int32_t i = 0; i < root.Count(); ++i) root.Items(i)->OnClick = nullptr;

    // The work is done after the menu has closed. Ignore and Spelling need nothing here; their
    // codes are returned for the caller to carry out.
    switch (action) {
        case kActionReplaced:
            word = chosen;
            break;
        case kActionIgnoreAll:
            IgnoreWord(word);
            break;
        case kActionAdded:
            AddWord(word);
            break;
        case kActionAutoCorrected:
            AddictAutoCorrect().Add(word, chosen);
            word = chosen;
            break;
        default:
            break;
    }
    return action;
}

// ---- The thesaurus ----

TThesaurusDialog::TThesaurusDialog(TThesaurusData* data, const std::string& word)
    : TForm(nullptr), FData(data) {
    SetName("ThesaurusDialog");
    SetCaption(u"Thesaurus");
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetBounds(100, 100, 580, 280);
    MakeLabel(this, u"Looked up:", 8, 8);
    LookedUp = Make<TEdit>(this, "LookedUp", 8, 26, 220, 24);
    LookedUp->SetReadOnly(true);
    MakeLabel(this, u"Replace with:", 236, 8);
    ReplaceWith = Make<TEdit>(this, "ReplaceWith", 236, 26, 220, 24);
    MakeLabel(this, u"Meanings:", 8, 58);
    Meanings = MakeList(this, "Meanings", 8, 76, 220, 190);
    MakeLabel(this, u"Synonyms:", 236, 58);
    Synonyms = MakeList(this, "Synonyms", 236, 76, 220, 190);
    BtnReplace = MakeButton(this, "BtnReplace", u"Replace", 468, 26);
    BtnLookUp = MakeButton(this, "BtnLookUp", u"Look Up", 468, 58);
    BtnCancel = MakeButton(this, "BtnCancel", u"Cancel", 468, 240);
    BtnReplace->SetDefault(true);
    BtnReplace->SetModalResult(mrOk);
    BtnCancel->SetCancel(true);
    BtnCancel->SetModalResult(mrCancel);
    SetActiveControl(ReplaceWith);
    // Looks up what stands in the replacement field, so the user can go on from a synonym or type
    // another word.
    BtnLookUp->OnClick = [this](TObject*) { LookUp(Replacement()); };
    Meanings->OnSelectCell = [this](TObject*, int32_t, int32_t row, bool&) { ShowMeaning(row); };
    Synonyms->OnSelectCell = [this](TObject*, int32_t, int32_t row, bool&) {
        // The synonyms belong to the meaning selected at present. Both rows are checked, since
        // either list may show a placeholder that has no data behind it.
        const int32_t meaning = Meanings->Row();
        if (meaning < 0 || meaning >= static_cast<int32_t>(FMeanings.size())) return;
        const auto& synonyms = FMeanings[static_cast<size_t>(meaning)].Synonyms;
        if (row >= 0 && row < static_cast<int32_t>(synonyms.size()))
            ReplaceWith->SetText(Wide(synonyms[static_cast<size_t>(row)]));
    };
    // Comes last because LookUp fills the controls created above.
    LookUp(word);
}

void TThesaurusDialog::LookUp(const std::string& word) {
    // An empty word leaves the previous results standing.
    if (word.empty()) return;
    LookedUp->SetText(Wide(word));
    // Without thesaurus data the list shows "(no meanings)", the same as for a word that is not
    // found.
    FMeanings = FData ? FData->Lookup(word) : std::vector<TThesaurusMeaning>{};
    std::vector<std::string> definitions;
    for (const auto& m : FMeanings) definitions.push_back(m.Definition);
    FillList(*Meanings, definitions, u"(no meanings)");
    // The first meaning is shown at once, which also replaces the synonyms of the previous word.
    ShowMeaning(0);
}

void TThesaurusDialog::ShowMeaning(int32_t index) {
    std::vector<std::string> synonyms;
    if (index >= 0 && index < static_cast<int32_t>(FMeanings.size()))
        synonyms = FMeanings[static_cast<size_t>(index)].Synonyms;
    FillList(*Synonyms, synonyms, u"");
    // Without a synonym the looked-up word is proposed itself. LookupParser then finds no
    // difference from the word in the text and leaves it alone.
    ReplaceWith->SetText(Wide(synonyms.empty() ? Ansi(LookedUp->Text()) : synonyms.front()));
}

std::string TThesaurusDialog::Replacement() const {
    return Ansi(ReplaceWith->Text());
}

void TAddictThesaurus::LookupParser(TControlParser2& parser) {
    // The cast keeps characters above 127 from becoming negative before they are classified.
    auto isWordChar = [&parser]() {
        return TParserWordWalk::IsWordChar(static_cast<uint8_t>(parser.CurrentChar()));
    };
    // Behind a word the word before is meant; then back to its start.
    if (!isWordChar() && parser.StepBack() && !isWordChar()) parser.StepForward();
    // Goes back to a character outside the word and then one forward, or stops at the start of the
    // text. In "a fast car" with the caret at 6, just behind "fast", the step above leads to 5;
    // the loop reaches the space at 1 and returns to 2.
    while (isWordChar()) {
        if (!parser.StepBack()) break;
        if (!isWordChar()) {
            parser.StepForward();
            break;
        }
    }
    // The walk gets no ignore rules, so those of the spell check do not affect which word is
    // looked up.
    TParserWordWalk walk(parser, {});
    std::string word;
    int32_t start = 0;
    if (walk.NextWord(word, start)) {
        TThesaurusDialog dialog(ThesaurusData(), word);
        FDialog = &dialog;
        TModalResult result = mrCancel;
        try {
            result = dialog.ShowModal();
        } catch (...) {
            FDialog = nullptr;
            throw;
        }
        // The dialog has closed but the object still lives, so its replacement can be read below.
        FDialog = nullptr;
        const std::string replacement = dialog.Replacement();
        // The text is changed only on Replace with a new, non-empty word; accepting the same word
        // causes no edit. The word must be selected first, as the parser replaces its selection.
        if (result == mrOk && !replacement.empty() && replacement != word) {
            walk.SelectWord();
            parser.ReplaceSelectedWord(replacement);
        }
    }
    parser.ChangesDone();
}

}  // namespace platform
