// The spell-check pack's parts without windows: notifications, the
// process-wide word store and auto-correct table, the word walk over a
// parser and the checker's word services.
#include "platform/spell/addict.h"

#include <algorithm>

#include "platform/system/casemap.h"

namespace platform {

// ---- Notifications ----

void TAddictNotifyList::Add(TObject* subscriber, std::function<void()> handler) {
    // Removing first keeps at most one entry per subscriber: adding again replaces the old handler
    // and moves the subscriber to the end of the calling order.
    Remove(subscriber);
    FItems.emplace_back(subscriber, std::move(handler));
}

void TAddictNotifyList::Remove(TObject* subscriber) {
    FItems.erase(
        std::remove_if(FItems.begin(), FItems.end(),
                       [subscriber](const auto& item) { return item.first == subscriber; }),
        FItems.end());
}

bool TAddictNotifyList::Contains(TObject* subscriber) const {
    return std::any_of(FItems.begin(), FItems.end(),
                       [subscriber](const auto& item) { return item.first == subscriber; });
}

void TAddictNotifyList::Notify() {
    const auto items = FItems;
    // The live list is asked before each call, so a subscriber removed by an earlier handler in
    // the same round is not called, while one added during the round waits for the next. Calling
    // an empty std::function would throw, hence the second test.
    for (const auto& item : items)
        if (Contains(item.first) && item.second) item.second();
}

// ---- Process-wide words ----

TAddictWordStore& AddictWords() {
    static TAddictWordStore store;
    return store;
}

TAddictAutoCorrectTable::TAddictAutoCorrectTable() {
    // Common slips of typing English.
    static const char* const kEntries[][2] = {
        {"teh", "the"},
        {"hte", "the"},
        {"adn", "and"},
        {"taht", "that"},
        {"wiht", "with"},
        {"thier", "their"},
        {"recieve", "receive"},
        {"becuase", "because"},
        {"seperate", "separate"},
        {"untill", "until"},
        {"wich", "which"},
        {"occured", "occurred"},
        {"definately", "definitely"},
        {"alot", "a lot"},
        {"accomodate", "accommodate"},
        {"beleive", "believe"},
        {"freind", "friend"},
        {"goverment", "government"},
    };
    // These keys go in without FirstLower, so each must begin with a lower-case letter or Lookup
    // could not find it.
    for (const auto& e : kEntries) FEntries[e[0]] = e[1];
}

namespace {

// The word with its first letter in lower case.
std::string FirstLower(std::string word) {
    if (!word.empty()) word[0] = static_cast<char>(AnsiCharLower(static_cast<uint8_t>(word[0])));
    return word;
}

}  // namespace

void TAddictAutoCorrectTable::Add(const std::string& word, const std::string& replacement) {
    // Adding a word again overwrites its entry, a built-in one included. An empty replacement is
    // refused, so a correction cannot delete the word.
    if (!word.empty() && !replacement.empty()) FEntries[FirstLower(word)] = replacement;
}

bool TAddictAutoCorrectTable::Lookup(const std::string& word, std::string& replacement) const {
    if (word.empty()) return false;
    // Only the first letter is folded: "Teh" is looked up as "teh" and found, but "TEH" becomes
    // "tEH" and is not.
    const auto it = FEntries.find(FirstLower(word));
    if (it == FEntries.end()) return false;
    replacement = it->second;
    const auto first = static_cast<uint8_t>(word[0]);
    // A first letter that lower-casing changes is a capital, so "Teh" gives "The". For a
    // lower-case word the replacement stays as stored, with any capital of its own.
    if (AnsiCharLower(first) != first && !replacement.empty())
        replacement[0] = static_cast<char>(AnsiCharUpper(static_cast<uint8_t>(replacement[0])));
    return true;
}

TAddictAutoCorrectTable& AddictAutoCorrect() {
    static TAddictAutoCorrectTable table;
    return table;
}

// ---- The word walk ----

bool TParserWordWalk::IsWordChar(uint8_t c) {
    // The apostrophe is not a word character here; NextWord admits it itself, and only after a
    // word has begun.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // Letters of code page 1252.
    if (c >= 0xC0) return c != 0xD7 && c != 0xF7;
    return c == 0x83 || c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C ||
           c == 0x9E || c == 0x9F;
}

bool TParserWordWalk::Step() {
    // Each successful step must raise FLastPos, the furthest position reached. NextWord's loops
    // rely on this to come to an end.
    if (!FParser.StepForward()) return false;
    int32_t x = 0, y = 0;
    FParser.CaretPosition(x, y);
    // A parser whose caret did not advance ends the walk rather than loop.
    if (x <= FLastPos) return false;
    FLastPos = x;
    return true;
}

bool TParserWordWalk::Skipped() {
    for (TParserIgnoreBase* rule : FRules) {
        // The first enabled rule that reports a skip settles the call. NextWord then asks all the
        // rules again from the new position, since another may apply there.
        if (!rule->IsEnabled() || !rule->ShouldSkip(FParser)) continue;
        int32_t x = 0, y = 0;
        FParser.CaretPosition(x, y);
        // A rule that reports a skip without moving the caret forward counts as no skip; otherwise
        // NextWord would ask it again for ever.
        if (x <= FLastPos) return false;
        FLastPos = x;
        return true;
    }
    return false;
}

bool TParserWordWalk::NextWord(std::string& word, int32_t& start) {
    word.clear();
    // Once the end is reached, each further call answers false until Restart, even if the caret
    // was moved back meanwhile.
    if (FEnded) return false;
    int32_t y = 0;
    // The caret may have been placed since the last word (a replacement);
    // a caret that did not get past the last word's start goes behind that
    // word (stepped on when it cannot be placed there), so that no word is
    // found twice and the walk always ends.
    FParser.CaretPosition(FLastPos, y);
    // For a word found at 4 with length 3, a caret now at 4 or before is sent to 7. Before the
    // first word FFound is false, and the walk starts wherever the caret stands.
    if (FFound && FLastPos <= FStart) {
        FParser.PlaceCaret(FStart + FLength, 0, TControlParser2::kPlaceCaret);
        FParser.CaretPosition(FLastPos, y);
    }
    while (FFound && FLastPos <= FStart) {
        int32_t next = 0;
        // The comma operator reads the new position before it is compared, so a step that succeeds
        // without advancing also ends the walk.
        if (!FParser.StepForward() || (FParser.CaretPosition(next, y), next <= FLastPos)) {
            FEnded = true;
            return false;
        }
        FLastPos = next;
    }
    for (;;) {
        if (Skipped()) continue;
        if (IsWordChar(static_cast<uint8_t>(FParser.CurrentChar()))) break;
        if (!Step()) {
            FEnded = true;
            return false;
        }
    }
    // The start is read from the parser after the rules and steps have moved the caret, so it is
    // the offset of the word's first character.
    FParser.CaretPosition(FStart, y);
    for (;;) {
        const auto c = static_cast<uint8_t>(FParser.CurrentChar());
        // "don't" stays one word, while a leading apostrophe is stepped over as an outside
        // character: "'tis" gives "tis". The rules are not asked in this loop, so they cannot
        // split a word.
        if (!IsWordChar(c) && !(c == '\'' && !word.empty())) break;
        word += static_cast<char>(c);
        // When the text ends right behind a word, that word is still returned; FEnded makes only
        // the next call answer false.
        if (!Step()) {
            FEnded = true;
            break;
        }
        // A word is a run of neighbouring positions: a caret that jumped
        // (over what the parser does not show) ends it.
        if (FLastPos != FStart + static_cast<int32_t>(word.size())) break;
    }
    while (!word.empty() && word.back() == '\'') word.pop_back();
    // The length is taken after trailing apostrophes are dropped: "dogs'" gives 4, although the
    // caret already stands behind the apostrophe.
    FLength = static_cast<int32_t>(word.size());
    FFound = true;
    start = FStart;
    return FLength > 0;
}

void TParserWordWalk::SelectWord() {
    // The caret may be behind dropped apostrophes, and SelectBackwards counts from the caret, so
    // it must first go to the end of the trimmed word. Call this only after NextWord found a word
    // and before the text changes.
    FParser.PlaceCaret(FStart + FLength, 0, TControlParser2::kPlaceCaret);
    FParser.SelectBackwards(FLength);
}

// ---- The checker's word services ----

TAddictSpellBase::TAddictSpellBase(TComponent* owner) : TComponent(owner) {}

TAddictSpellBase::~TAddictSpellBase() = default;

void TAddictSpellBase::SetOptions(uint16_t value) {
    if (value == FOptions) return;
    // The new value is stored before the notification, so handlers that read Options see it.
    // Setting the same value notifies no one.
    FOptions = value;
    FConfigurationChanged.Notify();
}

void TAddictSpellBase::AddIgnoreRule(std::unique_ptr<TParserIgnoreBase> rule) {
    // Null rules are dropped here because TParserWordWalk calls each rule without testing the
    // pointer.
    if (rule) FRules.push_back(std::move(rule));
}

std::vector<TParserIgnoreBase*> TAddictSpellBase::IgnoreRules() const {
    std::vector<TParserIgnoreBase*> out;
    // The checker keeps ownership. The pointers die with ClearIgnoreRules, so a walk that was
    // given them must not be used after it.
    for (const auto& rule : FRules) out.push_back(rule.get());
    return out;
}

TSpellChecker* TAddictSpellBase::SpellChecker() {
    // A given checker takes precedence. Setting it back to null returns to the own one, which is
    // created once and then kept.
    if (FChecker) return FChecker;
    if (!FOwnChecker) FOwnChecker = CreateSpellCheckerForLanguage("en_US");
    return FOwnChecker.get();
}

bool TAddictSpellBase::IsWordAcceptable(const std::string& word) {
    // The shared store is asked first, so an added or ignored word is accepted without creating
    // the dictionary. Words are compared exactly: ignoring "Foo" does not cover "foo".
    if (word.empty() || AddictWords().Added(word) || AddictWords().Ignored(word)) return true;
    TSpellChecker* checker = SpellChecker();
    return !checker->Ready() || checker->IsWordAcceptable(word);
}

std::vector<std::string> TAddictSpellBase::Suggestions(const std::string& word) {
    return SpellChecker()->Suggest(word);
}

void TAddictSpellBase::AddWord(const std::string& word) {
    if (word.empty()) return;
    // The store makes every checker in the process accept the word, whichever dictionary it uses;
    // the next call passes it to this checker's dictionary alone.
    AddictWords().Add(word);
    SpellChecker()->AddWord(word);
}

void TAddictSpellBase::IgnoreWord(const std::string& word) {
    // An ignored word goes only into the shared store, not into the dictionary.
    if (!word.empty()) AddictWords().Ignore(word);
}

bool TAddictSpellBase::AutoCorrectLookup(const std::string& word, std::string& replacement) {
    return AddictAutoCorrect().Lookup(word, replacement);
}

TThesaurusData* TAddictThesaurusBase::ThesaurusData() {
    // The same choice as in SpellChecker: given data first, else an own thesaurus created once and
    // kept.
    if (FData) return FData;
    if (!FOwnData) FOwnData = CreateThesaurusForLanguage("en_US");
    return FOwnData.get();
}

}  // namespace platform
