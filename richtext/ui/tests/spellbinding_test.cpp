// Checking as you type through the binding and the Hunspell service: marks
// in the attribute words, the wave painted under a misspelled word, the two
// restarts, and the word-check call-back put back on detaching.
#include "richtext/ui/spellbinding.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/recording.h"
#include "platform/spell/addict.h"
#include "platform/spell/spell.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/paragraph.h"
#include "richtext/ui/tests/spell_marks.h"
#include "tests/support/platform_spell_dictionary.h"
#include "tests/support/richtext_test_editor.h"

using namespace richtext;
using namespace richtext::testing;

namespace spellbinding_test {
namespace {

using E = TLXORTFEnginePaint;

using richtext::testing::Marks;

// The test editor with two paragraphs laid out in a window, and a binding.
struct TBindingFixture {
    // Stops short of attaching the binding, so a test can still set the engine's strategy or
    // call-back before Start. Checker is borrowed: every test creates it before the fixture, and
    // it outlives the fixture.
    explicit TBindingFixture(platform::TSpellChecker* checker) : Checker(checker) {
        Spell.SetSpellChecker(checker);
        // The mark strings in the tests follow from these two texts. "hosue" takes positions 4 to
        // 8 of 16, "grene" takes 2 to 6 of 12, and changing a word means changing every expected
        // string.
        First = Editor.Add(u"the hosue is red");
        Second = Editor.Add(u"a grene tree");
        Editor.Resize(800, 600);
        Editor.Layout();
    }
    // A null Checker is handed on as a null pack checker, not as a Spell wrapped around nothing,
    // so the binding also meets the case of having no checker.
    void Start() {
        Binding.AttachEditor(&Editor);
        Binding.SetChecker(Checker ? &Spell : nullptr);
    }
    // The red waves a direct desktop paint draws, as window x ranges. The
    // canvas stays: the engine repaints on the canvas of its last paint.
    std::vector<std::pair<int32_t, int32_t>> Waves() {
        // Without this, waves of an earlier paint would be counted again, and the tests that
        // expect no waves could not tell old records from new ones.
        Canvas.ClearRecords();
        Editor.Engine->PaintDesktop(&Canvas, 800, 600, E::kPaintDirect);
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& r : Canvas.Records()) {
            if (r.Kind != platform::TCanvasRecordKind::rkPolyline || r.Pen.Color != 255) continue;
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            // Reduces a zigzag to its horizontal extent. The height is dropped, because callers
            // only compare the range with the x of a word's ends.
            for (const auto& p : r.Points[0]) {
                lo = std::min(lo, p.X);
                hi = std::max(hi, p.X);
            }
            out.push_back({lo, hi});
        }
        return out;
    }
    // The window x of a position of First.
    int32_t XOf(TParagraph* par, int32_t pos) {
        // A position that cannot be mapped is reported without ending the test. The y is asked for
        // only because the call returns both.
        int32_t entry = 0, x = 0, y = 0;
        EXPECT_TRUE(Editor.Engine->PositionToWindow(Editor.Body(), par, pos, entry, x, y,
                                                    E::kPosWindowRelative));
        return x;
    }

    platform::TSpellChecker* Checker;
    // The pack's checker over Checker.
    platform::TAddictSpell Spell{nullptr};
    platform::TRecordingCanvas Canvas{96, 96};
    TTestEditor Editor;
    // Declared after Editor and Spell, so it is destroyed before them and lets go of the editor
    // while both still exist.
    TLRXAddictInstance Binding;
    TParagraph* First = nullptr;
    TParagraph* Second = nullptr;
};

// Expects the state after a full check with "hosue" and "grene" unknown and the other words known.
// Blanks carry no mark, which gives the dots in "ccc.mmmmm.cc.ccc".
void ExpectMarksAndWaves(TBindingFixture& f) {
    EXPECT_EQ(Marks(f.First), "ccc.mmmmm.cc.ccc");
    EXPECT_EQ(Marks(f.Second), "c.mmmmm.cccc");
    const auto waves = f.Waves();
    // An ASSERT in a helper leaves only the helper; the calling test goes on with its next step.
    ASSERT_FALSE(waves.empty());
    // Every wave lies under "hosue" or "grene".
    const int32_t hosue0 = f.XOf(f.First, 4), hosue1 = f.XOf(f.First, 9);
    // The two positions are the edges before and after the word: "grene" starts at 2 and has five
    // letters, so its right edge is position 7.
    const int32_t grene0 = f.XOf(f.Second, 2), grene1 = f.XOf(f.Second, 7);
    bool underHosue = false, underGrene = false;
    for (const auto& [lo, hi] : waves) {
        // One unit of slack on both sides allows for rounding at the word's edges. A word may be
        // underlined by several polylines, so each has to fit within the range but need not fill
        // it.
        const bool h = lo >= hosue0 - 1 && hi <= hosue1 + 1;
        const bool g = lo >= grene0 - 1 && hi <= grene1 + 1;
        EXPECT_TRUE(h || g) << lo << ".." << hi;
        underHosue = underHosue || h;
        underGrene = underGrene || g;
    }
    EXPECT_TRUE(underHosue);
    EXPECT_TRUE(underGrene);
}

// The dictionary holds every word of the two paragraphs except "hosue" and "grene", so exactly
// these two must come out misspelled.
TEST(SpellBinding, SmallDictionaryMarksAndPaintsMisspelledWords) {
    platform::testing::TSpellDictionary dict({"the", "is", "red", "a", "tree"}, "UTF-8");
    auto checker = platform::CreateSpellChecker(dict.AffPath, dict.DicPath);
    ASSERT_TRUE(checker->Ready());
    TBindingFixture f(checker.get());
    // Painted before Start, the same text must show no waves. This proves that the waves expected
    // later come from the binding.
    EXPECT_TRUE(f.Waves().empty());
    f.Start();
    ExpectMarksAndWaves(f);

    // ClearMarks takes every mark away; RecheckAll brings them back.
    f.Binding.ClearMarks();
    EXPECT_EQ(Marks(f.First), std::string(16, '.'));
    EXPECT_EQ(Marks(f.Second), std::string(12, '.'));
    EXPECT_TRUE(f.Waves().empty());
    f.Binding.RecheckAll();
    ExpectMarksAndWaves(f);
    // Checking off clears the marks; on again judges every word.
    f.Binding.SetActive(false);
    EXPECT_EQ(Marks(f.First), std::string(16, '.'));
    f.Binding.SetActive(true);
    ExpectMarksAndWaves(f);
}

TEST(SpellBinding, PaintTimeCheckingMarksThePaintedLines) {
    platform::testing::TSpellDictionary dict({"the", "is", "red", "a", "tree"}, "UTF-8");
    auto checker = platform::CreateSpellChecker(dict.AffPath, dict.DicPath);
    TBindingFixture f(checker.get());
    // Set before Start, so that the strategy is already in force when the binding and its checker
    // arrive.
    f.Editor.Engine->SpellCheckStrategie = TLXOSpellCheckStrategie::lxospCheckInPaint;
    f.Start();
    // Gives a blank starting point whatever Start has marked, so the marks at the end can only
    // come from the paint.
    f.Binding.ClearMarks();
    // Asked to check again, the paragraphs wait for their paint, and the
    // paint that checks them draws the waves at once.
    f.Editor.Engine->ReformatAll(false, true);
    EXPECT_TRUE(f.First->HasState(kParSpellPending));
    EXPECT_EQ(Marks(f.First), std::string(16, '.'));
    // Waves() paints, and that paint is what does the checking. The pending state therefore has to
    // be tested before this call, and its absence after it.
    EXPECT_FALSE(f.Waves().empty());
    EXPECT_FALSE(f.First->HasState(kParSpellPending));
    ExpectMarksAndWaves(f);
}

TEST(SpellBinding, ArrowKeysCheckTheWordTheCaretLeaves) {
    using K = TTestEditor::TKey;
    const struct {
        K key;
        bool checks;
    } cases[] = {
        {K::Left, true}, {K::Right, true}, {K::Up, true},
        {K::Down, true}, {K::Home, false}, {K::End, false},
    };
    platform::testing::TSpellDictionary dict({"the", "is", "red", "a", "tree"}, "UTF-8");
    auto checker = platform::CreateSpellChecker(dict.AffPath, dict.DicPath);
    // Each key gets a fresh fixture, because a key that checks the word uses up the pending state
    // the next case needs.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        TBindingFixture f(checker.get());
        f.Start();
        // "gren" typed at the end of the first paragraph: measuring after
        // the last letter, with the caret still on it, puts the word off.
        TLXORTFEnginePaint& e = *f.Editor.Engine;
        // The paragraph has 16 characters, so the blank lands at 16 and "gren" at 17 to 20. That
        // is why the marks are read from 17 on.
        f.First->InsertText(16, u" gren", f.Editor.Word);
        f.Editor.PlaceCaretAt(f.First, 20);
        e.SetLastTypedPar(f.First);
        e.SpellCheckParagraph(f.First, false);
        // The precondition of the whole case: were the word not put off here, the key press would
        // have nothing left to decide.
        ASSERT_TRUE(e.SpellPending);
        EXPECT_EQ(Marks(f.First).substr(17), "....");
        // Moves the caret behind the last letter, where typing would have left it. The word must
        // still be waiting when the key arrives.
        f.Editor.PlaceCaretAt(f.First, 21);
        f.Editor.KeyDown(c.key);
        // Left, Right, Up and Down have the waiting word judged; Home and End leave it unmarked
        // with SpellPending still set.
        EXPECT_EQ(Marks(f.First).substr(17), c.checks ? "mmmm" : "....");
        EXPECT_EQ(e.SpellPending, !c.checks);
    }
}

// Shows that the way of input matters. Letters typed one call at a time leave the word pending
// until a blank or an arrow key follows, while a word arriving whole is judged at once.
TEST(SpellBinding, TypedWordIsCheckedWhenTheCaretLeavesIt) {
    struct Case {
        const char* name;
        std::vector<std::string> inputs;  // one input call each
        bool checkedAfterInputs;
        std::function<void(TTestEditor&)> then;  // nothing: no further step
    };
    const Case cases[] = {
        {"letter by letter, then a blank",
         {" ", "g", "r", "e", "n"},
         false,
         [](TTestEditor& e) { e.Type(" "); }},
        {"letter by letter, then an arrow key",
         {" ", "g", "r", "e", "n"},
         false,
         [](TTestEditor& e) { e.KeyDown(TTestEditor::TKey::Left); }},
        {"the word in one input call", {" gren"}, true, nullptr},
    };
    platform::testing::TSpellDictionary dict({"the", "is", "red", "a", "tree"}, "UTF-8");
    auto checker = platform::CreateSpellChecker(dict.AffPath, dict.DicPath);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBindingFixture f(checker.get());
        f.Start();
        f.Editor.PlaceCaretAt(f.First, 16);
        for (const std::string& in : c.inputs) ASSERT_TRUE(f.Editor.Type(in));
        // Limited to four characters because a blank typed later adds a position behind the word,
        // whose "." would otherwise spoil the comparison with "mmmm".
        EXPECT_EQ(Marks(f.First).substr(17, 4), c.checkedAfterInputs ? "mmmm" : "....");
        EXPECT_EQ(f.Editor.Engine->SpellPending, !c.checkedAfterInputs);
        if (!c.then) continue;
        c.then(f.Editor);
        EXPECT_EQ(Marks(f.First).substr(17, 4), "mmmm");
        EXPECT_FALSE(f.Editor.Engine->SpellPending);
    }
}

TEST(SpellBinding, DebianEnglishDictionary) {
    // Needs an en_US dictionary on the machine; the assertion below prints the checker's own
    // message when it is not ready.
    auto checker = platform::CreateSpellCheckerForLanguage("en_US");
    ASSERT_TRUE(checker->Ready()) << checker->Message();
    TBindingFixture f(checker.get());
    f.Start();
    ExpectMarksAndWaves(f);
}

TEST(SpellBinding, RecheckAllJudgesWordsAgainstANewChecker) {
    platform::testing::TSpellDictionary small({"the", "is", "red", "a", "tree"}, "UTF-8");
    platform::testing::TSpellDictionary larger({"the", "is", "red", "a", "tree", "hosue", "grene"},
                                               "UTF-8");
    auto first = platform::CreateSpellChecker(small.AffPath, small.DicPath);
    auto second = platform::CreateSpellChecker(larger.AffPath, larger.DicPath);
    TBindingFixture f(first.get());
    f.Start();
    EXPECT_EQ(Marks(f.First), "ccc.mmmmm.cc.ccc");
    platform::TAddictSpell secondSpell(nullptr);
    secondSpell.SetSpellChecker(second.get());
    // Handing over the new checker is enough to have the words judged again. "hosue" turns from
    // "mmmmm" to "ccccc" without a further call.
    f.Binding.SetChecker(&secondSpell);
    EXPECT_EQ(Marks(f.First), "ccc.ccccc.cc.ccc");
    EXPECT_EQ(Marks(f.Second), "c.ccccc.cccc");
    EXPECT_TRUE(f.Waves().empty());
}

TEST(SpellBinding, WithoutAReadyCheckerNothingIsMarkedMisspelled) {
    auto missing = platform::CreateSpellChecker("/nonexistent/x.aff", "/nonexistent/x.dic");
    ASSERT_FALSE(missing->Ready());
    // Covers both ways of having no usable checker: one that is not ready and none at all. The
    // cast gives both list elements the same pointer type, which the braced list needs.
    for (platform::TSpellChecker* checker :
         {missing.get(), static_cast<platform::TSpellChecker*>(nullptr)}) {
        TBindingFixture f(checker);
        f.Start();
        f.Binding.RecheckAll();
        // Only 'm' is ruled out. Whether words count as checked in this state is left open.
        EXPECT_EQ(Marks(f.First).find('m'), std::string::npos);
        EXPECT_TRUE(f.Waves().empty());
    }
}

TEST(SpellBinding, TheEarlierCallbackRunsAfterTheBindingAndComesBackOnDetaching) {
    platform::testing::TSpellDictionary dict({"the", "is", "red", "a", "tree"}, "UTF-8");
    auto checker = platform::CreateSpellChecker(dict.AffPath, dict.DicPath);
    TBindingFixture f(checker.get());
    // The earlier call-back sees the binding's answer and may add to it.
    std::vector<std::string> seen;
    // Installed before Start, so the binding finds it in place when it attaches and can pass its
    // result on. Each entry reads word@start=result, so "hosue@4=2" is a word at 4 already judged
    // misspelled.
    f.Editor.Engine->OnSpellCheckWord = [&seen](E*, std::u16string& word, uint8_t& result,
                                                E::TLXOHyphenTable&, TParagraph*, int32_t start) {
        seen.push_back(std::string(word.begin(), word.end()) + "@" + std::to_string(start) + "=" +
                       std::to_string(result));
        // Runs after the entry is recorded. The list therefore shows "red@13=0" while the marks of
        // "red" become "mmm", which proves that the engine uses the changed result.
        if (word == u"red") result |= E::kSpellMisspelled;
    };
    f.Start();
    EXPECT_EQ(seen, (std::vector<std::string>{"the@0=0", "hosue@4=2", "is@10=0", "red@13=0",
                                              "a@0=0", "grene@2=2", "tree@8=0"}));
    EXPECT_EQ(Marks(f.First), "ccc.mmmmm.cc.mmm");
    // Detached, the earlier call-back is the engine's again, alone.
    f.Binding.AttachEditor(nullptr);
    seen.clear();
    f.Binding.ClearMarks();  // nothing without an editor
    EXPECT_EQ(Marks(f.First), "ccc.mmmmm.cc.mmm");
    f.First->SetText(u"hosue", f.Editor.Word);
    // With the binding gone nobody judges the word: the call-back sees result 0 for "hosue", and
    // the engine marks it as checked only.
    f.Editor.Engine->SpellCheckParagraph(f.First, false);
    EXPECT_EQ(seen, std::vector<std::string>{"hosue@0=0"});
    EXPECT_EQ(Marks(f.First), "ccccc");

    // Freeing an attached binding puts the call-back back as well.
    {
        // Goes out of scope still attached, so only its destructor can restore the call-back. The
        // entry "grene@0=0" further down shows that no verdict of the binding is left in the
        // result.
        TLRXAddictInstance other;
        other.AttachEditor(&f.Editor);
        other.SetChecker(&f.Spell);
    }
    seen.clear();
    f.Second->SetText(u"grene", f.Editor.Word);
    f.Editor.Engine->SpellCheckParagraph(f.Second, false);
    EXPECT_EQ(seen, std::vector<std::string>{"grene@0=0"});
}

// The first word has six letters and a blank, so the long word starts at 7. Its first mark stands
// for the whole, and the last five marks belong to "house", showing that checking went on behind
// it.
TEST(SpellBinding, WordsOutsideTheCodePageOrVeryLongAreJudgedWithoutHarm) {
    auto checker = platform::CreateSpellCheckerForLanguage("en_US");
    ASSERT_TRUE(checker->Ready());
    TBindingFixture f(checker.get());
    f.First->SetText(
        u"\u043F\u0440\u0438\u0432\u0435\u0442 " + std::u16string(10000, u'x') + u" house",
        f.Editor.Word);
    f.Start();
    const std::string marks = Marks(f.First);
    EXPECT_EQ(marks.substr(0, 7), "mmmmmm.");
    EXPECT_EQ(marks[7], 'm');
    EXPECT_EQ(marks.substr(marks.size() - 5), "ccccc");
}

}  // namespace
}  // namespace spellbinding_test
