// The check routine's walk, the suggestion menu's entries and answers, and
// the thesaurus' look-up, shown through the windows the user interface
// provides.
#include <algorithm>
#include <utility>

#include "platform/spell/addict.h"
#include "platform/system/casemap.h"
#include "platform/system/codepage.h"

namespace platform {

namespace {

TAddictWindows* GWindows = nullptr;

// Words the check routine passes over by its settings: numbers always,
// words with digits and words in capitals when asked.
bool PassedOver(const TAddictSpellBase& checker, const std::string& word) {
    // One pass over the word gathers three facts, and the tests below combine them with the
    // checker's settings.
    bool digit = false, letter = false, lower = false;
    for (char ch : word) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '\'') {
            // The walk yields only letters, digits and apostrophes, so whatever is left here is a
            // letter. It is lower case when upper-casing changes it.
            letter = true;
            if (AnsiCharUpper(c) != c) lower = true;
        }
    }
    // Without a letter the word is a number, such as "1990", and is passed over whatever the
    // settings are.
    if (!letter) return true;
    if (digit && checker.IgnoreWithNumbers) return true;
    // "NATO" is passed over, but a single capital such as "I" still goes to the dictionary.
    return checker.IgnoreUpperCase && !lower && word.size() > 1;
}

}  // namespace

void SetAddictWindows(TAddictWindows* windows) {
    GWindows = windows;
}

TAddictWindows* AddictWindows() {
    return GWindows;
}

// ---- The check routine's walk ----

TSpellCheckRun::TSpellCheckRun(TAddictSpellBase& checker, TControlParser2& parser, int32_t mode)
    : FChecker(checker), FParser(parser), FWalk(parser, checker.IgnoreRules()), FMode(mode) {
    int32_t y = 0;
    if (FMode == TAddictSpellBase::kCheckSelection) {
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        FParser.SelectionRange(x1, y1, x2, y2);
        // The selection was read beforehand because moving the caret may change it. The caret goes
        // to its start and the end limit to its end, and FEndOffset keeps a copy of that limit for
        // NextWord.
        FParser.PlaceCaret(x1, 0, TControlParser2::kPlaceCaret);
        FParser.PlaceCaret(x2, 0, TControlParser2::kPlaceEndLimit);
        FEndOffset = x2;
    } else {
        // The starting caret is remembered for mode 2, whose second pass ends there. FEndOffset
        // stays -1, so the first pass runs to the end of the text.
        FParser.CaretPosition(FStartOffset, y);
    }
}

bool TSpellCheckRun::NextWord(std::string& word, int32_t& start) {
    for (;;) {
        // A word that starts at the end limit lies outside the checked text.
        if (FWalk.NextWord(word, start) && (FEndOffset < 0 || start < FEndOffset)) return true;
        // With the caret at 40, mode 2 checks from 40 to the end and then from 0 to 40. A start at
        // 0 needs no second pass, and FSecondPass keeps it from being repeated.
        if (FMode == TAddictSpellBase::kCheckAll && !FSecondPass && FStartOffset > 0) {
            FSecondPass = true;
            FParser.PlaceCaret(0, 0, TControlParser2::kPlaceCaret);
            FParser.PlaceCaret(FStartOffset, 0, TControlParser2::kPlaceEndLimit);
            FEndOffset = FStartOffset;
            // Without the restart the walk would still count as ended, and it would also push the
            // caret behind the last word of the first pass instead of beginning at 0.
            FWalk.Restart();
            continue;
        }
        return false;
    }
}

bool TSpellCheckRun::FindNext() {
    std::string word;
    int32_t start = 0;
    while (NextWord(word, start)) {
        // The settings come first, so a word passed over here is neither replaced by "Change All"
        // nor looked up in the dictionary.
        if (PassedOver(FChecker, word)) continue;
        // The match is exact: a change recorded for "teh" does not replace "Teh", which is shown
        // on its own.
        const auto change = FChangeAll.find(word);
        if (change != FChangeAll.end()) {
            // Replace works on the parser's selection, so the word must be selected first. The
            // loop then goes on without showing anything.
            FWalk.SelectWord();
            Replace(change->second);
            continue;
        }
        if (FChecker.IsWordAcceptable(word)) continue;
        FWalk.SelectWord();
        FWord = word;
        FParser.CaretLineText(FLine);
        FSuggestions = FChecker.Suggestions(word);
        return true;
    }
    // An empty FWord marks the end of the walk; Change and Skip test it and then do nothing.
    FWord.clear();
    FLine.clear();
    FSuggestions.clear();
    return false;
}

TRect TSpellCheckRun::WordScreenRect() {
    TRect r = {};
    FParser.SelectionScreenRect(r);
    return r;
}

void TSpellCheckRun::Replace(const std::string& text) {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The old length must be measured before the replacement, which does away with the selection.
    // Putting "their" for "teh" moves an end at 50 to 52; an end of -1 means no limit and stays.
    FParser.SelectionRange(x1, y1, x2, y2);
    FParser.ReplaceSelectedWord(text);
    // The parser moves its end limit by the change of length; so does the
    // run's own copy of it.
    if (FEndOffset >= 0) FEndOffset += static_cast<int32_t>(text.size()) - (x2 - x1);
}

bool TSpellCheckRun::Change(const std::string& to, bool all) {
    if (FWord.empty()) return false;
    // The change is recorded before FindNext walks on, so that it already applies to the very next
    // occurrence.
    if (all) FChangeAll[FWord] = to;
    // The argument may refer to an entry of WordSuggestions, which FindNext overwrites, so it has
    // to be used before walking on.
    Replace(to);
    return FindNext();
}

bool TSpellCheckRun::Skip(int32_t kind) {
    if (FWord.empty()) return false;
    // The word is stored before FindNext runs, so later occurrences pass IsWordAcceptable and are
    // not shown again. With kSkipOnce nothing is stored and the next occurrence stops the walk
    // again.
    if (kind == TControlParser2::kSkipAll) FChecker.IgnoreWord(FWord);
    if (kind == TControlParser2::kSkipAdded) FChecker.AddWord(FWord);
    FParser.SkipSelectedWord(kind);
    return FindNext();
}

// ---- The checker ----

void TAddictSpell::CheckParser(TControlParser2& parser, int32_t mode) {
    // Those who want rules add them anew for each check.
    ClearIgnoreRules();
    // This must come before the run is built, because its constructor takes the list of rules
    // once; rules added later would not be seen by that run.
    IgnoreRulesWanted().Notify();
    TAddictWindows* windows = AddictWindows();
    try {
        TSpellCheckRun run(*this, parser, mode);
        // The dialog opens only if a first word was found. From there its calls to Change and Skip
        // drive the walk, so the run has to outlive the modal dialog.
        if (windows && run.FindNext()) windows->ShowSpellDialog(run);
    } catch (...) {
        // The parser is told that the changes are done on failure too, since words may already
        // have been replaced; the exception then goes on to the caller.
        parser.ChangesDone();
        throw;
    }
    parser.ChangesDone();
}

int32_t TAddictSpell::ShowPopupMenu(TObject* editor, uint8_t options, std::string& word,
                                    TPoint at) {
    (void)editor;
    TAddictWindows* windows = AddictWindows();
    if (!windows) return kActionNone;
    std::vector<TAddictMenuEntry> entries;
    // What each entry answers: its action and the word it puts in place.
    std::vector<std::pair<int32_t, std::string>> answers;
    bool groupDone = false;
    auto add = [&](const std::u16string& caption, int32_t code, const std::string& replacement,
                   bool enabled) {
        // Entries and answers always grow together, so the index that the menu returns fits both
        // lists.
        entries.push_back({caption, enabled});
        answers.emplace_back(code, replacement);
        groupDone = true;
    };
    // A separator between two groups of entries.
    auto line = [&]() {
        // A line is added only when entries came since the last one, so none stands at the top and
        // no two follow each other. The flag is cleared afterwards because adding the line has
        // just set it.
        if ((options & kPopupLines) && groupDone) add(u"-", kActionNone, "", true);
        groupDone = false;
    };
    // Only the caption is converted. The answers keep the 8-bit text, so a chosen word goes back
    // to the caller unconverted.
    auto wide = [](const std::string& text) { return MultiByteToWide(CP_ACP, text); };
    std::vector<std::string> suggestions;
    // The auto-correct entry needs the first suggestion even when the suggestions themselves are
    // not listed. When neither entry is wanted, the dictionary is not asked.
    if (options & (kPopupSuggestions | kPopupAutoCorrect)) suggestions = Suggestions(word);
    if (suggestions.size() > 10) suggestions.resize(10);
    if (options & kPopupShowWord) add(wide(word), kActionNone, "", false);
    line();
    if (options & kPopupSuggestions) {
        for (const std::string& s : suggestions) add(wide(s), kActionReplaced, s, true);
        // This entry is disabled, so it informs the user but cannot be answered.
        if (suggestions.empty()) add(u"(no suggestions)", kActionNone, "", false);
    }
    line();
    if (options & kPopupIgnore) add(u"Ignore", kActionIgnore, "", true);
    if (options & kPopupIgnoreAll) add(u"Ignore All", kActionIgnoreAll, "", true);
    if (options & kPopupAdd) add(u"Add to Dictionary", kActionAdded, "", true);
    line();
    if ((options & kPopupAutoCorrect) && !suggestions.empty())
        add(u"AutoCorrect to " + wide(suggestions.front()), kActionAutoCorrected,
            suggestions.front(), true);
    line();
    if (options & kPopupSpellDialog) add(u"Spelling...", kActionSpellDialog, "", true);
    if (entries.empty()) return kActionNone;

    const int32_t chosen = windows->ShowSuggestionMenu(entries, at);
    // A disabled entry or a line answers nothing, whatever the windows say.
    if (chosen < 0 || chosen >= static_cast<int32_t>(entries.size()) ||
        !entries[static_cast<size_t>(chosen)].Enabled)
        return kActionNone;
    // A separator is an enabled entry, but its stored action is kActionNone, so choosing one
    // changes nothing.
    const auto& [action, replacement] = answers[static_cast<size_t>(chosen)];
    switch (action) {
        case kActionReplaced:
            word = replacement;
            break;
        case kActionIgnoreAll:
            IgnoreWord(word);
            break;
        case kActionAdded:
            AddWord(word);
            break;
        case kActionAutoCorrected:
            // The table entry needs the mistyped word as its key, so it is added before the word
            // is overwritten.
            AddictAutoCorrect().Add(word, replacement);
            word = replacement;
            break;
        // Ignore and Spelling change nothing here; the returned action leaves them to the caller.
        default:
            break;
    }
    return action;
}

// ---- The thesaurus ----

void TAddictThesaurus::LookupParser(TControlParser2& parser) {
    auto isWordChar = [&parser]() {
        return TParserWordWalk::IsWordChar(static_cast<uint8_t>(parser.CurrentChar()));
    };
    // Behind a word the word before is meant; then back to its start.
    if (!isWordChar() && parser.StepBack() && !isWordChar()) parser.StepForward();
    // The start of a word is found by stepping one too far and then forward again: from 6 in "a
    // thesaurus" the caret goes back to 1, the space, and on to 2. At the start of the text
    // StepBack fails and the caret is already right.
    while (isWordChar()) {
        if (!parser.StepBack()) break;
        if (!isWordChar()) {
            parser.StepForward();
            break;
        }
    }
    // The walk gets no ignore rules, so a word that the checker would skip can still be looked up.
    // It reads from the caret, which now stands at the word's start.
    TParserWordWalk walk(parser, {});
    std::string word;
    int32_t start = 0;
    TAddictWindows* windows = AddictWindows();
    try {
        std::string replacement;
        // The order of the tests matters: the thesaurus is loaded only once there are windows and
        // a word. Cancelling, an empty answer or the same word leaves the text as it is.
        if (windows && walk.NextWord(word, start) &&
            windows->ShowThesaurusDialog(ThesaurusData(), word, replacement) &&
            !replacement.empty() && replacement != word) {
            // The word is selected only after the dialog was confirmed, so cancelling does not
            // alter the selection.
            walk.SelectWord();
            parser.ReplaceSelectedWord(replacement);
        }
    } catch (...) {
        parser.ChangesDone();
        throw;
    }
    parser.ChangesDone();
}

}  // namespace platform
