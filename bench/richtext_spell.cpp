// Spell checking as you type over a 20-page document through the binding
// and Hunspell's English dictionary: the whole document judged again
// (RecheckAll), in words per second; the same words through the service
// alone; and a spell pass over text whose words are all checked, per page.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/spell/addict.h"
#include "platform/spell/spell.h"
#include "platform/system/codepage.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"
#include "richtext/ui/spellbinding.h"
#include "tests/support/richtext_test_editor.h"

namespace {

using richtext::TLXORTFEnginePaint;
using richtext::TParagraph;

// Sentences of a help page with a misspelled word now and then.
const char16_t kText[] =
    u"The help viewer shows each page as formatted text, with a word search over all "
    u"pages and links between them. Users with edit rights change the text in place; "
    u"the changes are saved when they leave the page. A table of contents on the left "
    u"lists the chapters, and a search box finds every page that mentions a word. "
    u"Pictures, tables and lists are shown as they were written, and the printed page "
    u"looks the same as the one on the screen. Misspeled words are underlined with a "
    u"red wave while you type, and the dictionary can be chosen for each langauge. ";

// The start-up calls sit in the initialiser of a local static, so they run once per process
// although each benchmark builds its own TSpellDoc. The model is started before the layout.
void Prepare() {
    static const bool ready = [] {
        richtext::StartupRichTextModel();
        richtext::StartupRichTextLayout();
        return true;
    }();
    (void)ready;
}

// The test editor with paragraphs of the text laid out on at least 20 A4
// pages; every word the spell pass hands over is counted.
struct TSpellDoc {
    TSpellDoc() {
        Prepare();
        Editor.Resize(800, 600);
        for (int32_t i = 0; i < 165; ++i) Editor.Add(kText);
        Editor.Layout();
        // The page count is taken after Layout has run and is not refreshed later, so text added
        // afterwards would not show in the page counters.
        Pages = static_cast<int32_t>(Editor.Engine->DesktopPages.size());
        // The handler captures this, so a TSpellDoc must stay where it was built; a copy's engine
        // would still count into the old object. It only reads the word and leaves the other
        // arguments alone.
        Editor.Engine->OnSpellCheckWord = [this](TLXORTFEnginePaint*, std::u16string& word,
                                                 uint8_t&, TLXORTFEnginePaint::TLXOHyphenTable&,
                                                 TParagraph*, int32_t) {
            ++Words;
            if (Keep) Kept.push_back(platform::WideToMultiByte(platform::CP_ACP, word));
        };
    }
    richtext::testing::TTestEditor Editor;
    int32_t Pages = 0;
    int64_t Words = 0;
    // Off by default, so that passes which only count words do not pay for converting and storing
    // them.
    bool Keep = false;
    std::vector<std::string> Kept;
};

void BM_RecheckAllWithHunspell(benchmark::State& state) {
    TSpellDoc doc;
    auto checker = platform::CreateSpellCheckerForLanguage("en_US");
    if (!checker->Ready()) {
        state.SkipWithError(checker->Message().c_str());
        return;
    }
    // The checker is handed on as a bare pointer. Being declared before spell and binding, it is
    // destroyed after both.
    platform::TAddictSpell spell(nullptr);
    spell.SetSpellChecker(checker.get());
    richtext::TLRXAddictInstance binding;
    binding.AttachEditor(&doc.Editor);
    binding.SetChecker(&spell);
    // Words counted during layout or while the binding was attached are dropped, so the counters
    // cover the timed passes alone.
    doc.Words = 0;
    for (auto _ : state) binding.RecheckAll();
    state.counters["pages"] = doc.Pages;
    state.counters["words"] =
        static_cast<double>(doc.Words) / static_cast<double>(state.iterations());
    // A rate is divided by the elapsed time of the whole run, so it takes the total over all
    // iterations, unlike the average above.
    state.counters["words_per_s"] =
        benchmark::Counter(static_cast<double>(doc.Words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecheckAllWithHunspell)->Unit(benchmark::kMillisecond);

void BM_HunspellAloneSameWords(benchmark::State& state) {
    TSpellDoc doc;
    // Must be set before the pass below, which fills Kept through the handler outside the timed
    // loop. Repeated words are kept each time they are handed over.
    doc.Keep = true;
    TParagraph* first = doc.Editor.Body()->FirstPar;
    for (TParagraph* p = first; p; p = p->NextPar())
        doc.Editor.Engine->SpellCheckParagraph(p, false);
    auto checker = platform::CreateSpellCheckerForLanguage("en_US");
    if (!checker->Ready()) {
        state.SkipWithError(checker->Message().c_str());
        return;
    }
    int64_t words = 0, good = 0;
    for (auto _ : state) {
        for (const std::string& w : doc.Kept) good += checker->IsWordAcceptable(w) ? 1 : 0;
        words += static_cast<int64_t>(doc.Kept.size());
    }
    // Using the sum keeps the compiler from discarding the look-ups as unused.
    benchmark::DoNotOptimize(good);
    state.counters["words_per_s"] =
        benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HunspellAloneSameWords)->Unit(benchmark::kMillisecond);

void BM_SpellPassOverCheckedText(benchmark::State& state) {
    TSpellDoc doc;
    TLXORTFEnginePaint& engine = *doc.Editor.Engine;
    TParagraph* first = doc.Editor.Body()->FirstPar;
    // This untimed pass checks the text first, so the loop measures passes over text already
    // checked.
    for (TParagraph* p = first; p; p = p->NextPar()) engine.SpellCheckParagraph(p, false);
    doc.Words = 0;
    for (auto _ : state)
        for (TParagraph* p = first; p; p = p->NextPar()) engine.SpellCheckParagraph(p, false);
    state.counters["pages"] = doc.Pages;
    // A total over all iterations, not a figure per pass.
    state.counters["words_handed_over"] = static_cast<double>(doc.Words);
    // The flags multiply the pages by the iterations, divide by the time and invert the result,
    // giving seconds per page: 20 pages in 10 iterations taking 0.4 s are 500 pages a second,
    // shown as 0.002 s.
    state.counters["time_per_page"] = benchmark::Counter(
        static_cast<double>(doc.Pages),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpellPassOverCheckedText)->Unit(benchmark::kMillisecond);

}  // namespace
