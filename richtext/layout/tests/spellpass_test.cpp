// The spell pass with a test word-check call-back: which words reach the
// call-back, the marks they get, pairs that are not checked, hidden text,
// the word under the typing caret, replacements and hyphen points.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "richtext/layout/tests/paint_engine.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/textobj.h"

using namespace richtext;
using namespace richtext::testing;

namespace spellpass_test {
namespace {

using E = TLXORTFEnginePaint;
constexpr int32_t k12pt = 1200;

// One character per position: '.' unmarked, 'c' checked, 'm' checked and
// misspelled, 'M' misspelled only.
std::string Marks(const TParagraph* par) {
    std::string out;
    for (int32_t i = 0; i < par->Count(); ++i) {
        const uint32_t w = par->WordAt(i);
        const bool c = w & kAttrWordSpellChecked, m = w & kAttrWordMisspelled;
        out += m ? (c ? 'm' : 'M') : (c ? 'c' : '.');
    }
    return out;
}
// '-' where a character carries the optional hyphen before it, else '.'.
std::string Hyphens(const TParagraph* par) {
    std::string out;
    for (int32_t i = 0; i < par->Count(); ++i)
        out += (par->WordAt(i) & kAttrWordOptionalHyphen) ? '-' : '.';
    return out;
}

std::string Narrow(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// A real painting engine with its own document; the call-back records every
// word with its start, marks the words in Bad misspelled, answers the
// replacements in Replace (with flag 8) and what Answer adds.
struct TSpellFixture {
    TSpellFixture() {
        body = engine.GetBodyBlock();
        doc = engine.GetRTFData();
        par = body->GetFirstPar();
        plain = Word(Entry({{AttrCode::CharFontSize, k12pt}}));
        hidden = Word(
            Entry({{AttrCode::CharFontSize, k12pt}}, {static_cast<int>(TOneWrtStyle::afsHidden)}));
        engine.OnSpellCheckWord = [this](E* sender, std::u16string& word, uint8_t& result,
                                         E::TLXOHyphenTable& table, TParagraph* p, int32_t start) {
            EXPECT_EQ(sender, &engine);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(p, par);
            Calls.push_back(Narrow(word) + "@" + std::to_string(start));
            TablesSeen.push_back(table);
            if (Bad.count(Narrow(word))) result |= E::kSpellMisspelled;
            auto r = Replace.find(Narrow(word));
            if (r != Replace.end()) {
                word = std::u16string(r->second.begin(), r->second.end());
                result |= E::kSpellReplace;
            }
            if (Answer) Answer(word, result, table);
        };
    }
    uint32_t Word(const TLXOCharAttrEntry& entry) {
        return static_cast<uint32_t>(doc->DocumentProps()->AttrCache().AddEntry(entry));
    }
    void Text(const std::u16string& text) { par->SetText(text, plain); }
    bool Pass(bool noReplace = false) { return engine.SpellCheckParagraph(par, noReplace); }
    void SetBits(int32_t from, int32_t to, uint32_t bits) {
        for (int32_t i = from; i < to; ++i) par->SetWordAt(i, par->WordAt(i) | bits);
    }
    TLXORTFDataCursor* Cursor() { return engine.GetCursor(); }
    void CaretAt(int32_t pos) {
        Cursor()->SetActivePar(par);
        Cursor()->CaretPos = pos;
    }

    E engine{nullptr};
    TLXORTFDataBlock* body = nullptr;
    TLXORTFDataCollection* doc = nullptr;
    TParagraph* par = nullptr;
    uint32_t plain = 0;
    uint32_t hidden = 0;
    std::vector<std::string> Calls;
    std::vector<E::TLXOHyphenTable> TablesSeen;
    std::set<std::string> Bad;
    std::map<std::string, std::string> Replace;
    std::function<void(std::u16string&, uint8_t&, E::TLXOHyphenTable&)> Answer;
};

TEST(SpellPass, WordsReachTheCallbackOnceAndAreMarked) {
    TSpellFixture f;
    f.Text(u"Teh house, is bigg.");
    f.Bad = {"Teh", "bigg"};
    f.par->State().Include(kParSpellPending);
    EXPECT_FALSE(f.Pass());
    EXPECT_EQ(f.Calls, (std::vector<std::string>{"Teh@0", "house@4", "is@11", "bigg@14"}));
    EXPECT_EQ(Marks(f.par), "mmm.ccccc..cc.mmmm.");
    EXPECT_FALSE(f.par->HasState(kParSpellPending));
    // Checked words are not handed over again; a word with one character
    // that lost its mark is.
    f.Calls.clear();
    f.Pass();
    EXPECT_TRUE(f.Calls.empty());
    f.par->SetWordAt(6, f.plain);
    f.Bad = {"house"};
    f.Pass();
    EXPECT_EQ(f.Calls, std::vector<std::string>{"house@4"});
    EXPECT_EQ(Marks(f.par), "mmm.mmmmm..cc.mmmm.");
}

TEST(SpellPass, NothingHappensWhereTheParagraphIsNotChecked) {
    struct Case {
        const char* name;
        std::function<void(TSpellFixture&)> setup;
    };
    const Case cases[] = {
        {"no call-back", [](TSpellFixture& f) { f.engine.OnSpellCheckWord = nullptr; }},
        {"an empty paragraph", [](TSpellFixture& f) { f.Text(u""); }},
        {"painting suspended", [](TSpellFixture& f) { f.engine.PaintSuspended = true; }},
        {"kParFlagNoSpellCheck",
         [](TSpellFixture& f) { f.par->SetAttr(AttrCode::ParFlags, kParFlagNoSpellCheck); }},
        {"kParFlagNoSpellCheck among others",
         [](TSpellFixture& f) {
             f.par->SetAttr(AttrCode::ParFlags,
                            kParFlagBreakAfter | kParFlagBreakBefore | kParFlagNoSpellCheck);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSpellFixture f;
        f.Text(u"teh word");
        f.Bad = {"teh"};
        c.setup(f);
        f.par->State().Include(kParSpellPending);
        const std::string before = Marks(f.par);
        EXPECT_FALSE(f.engine.SpellCheckParagraph(f.par, false));
        EXPECT_TRUE(f.Calls.empty());
        EXPECT_EQ(Marks(f.par), before);
        EXPECT_TRUE(f.par->HasState(kParSpellPending));
    }
    TSpellFixture f;
    EXPECT_FALSE(f.engine.SpellCheckParagraph(nullptr, false));
    // Other ParFlags bits do not keep the paragraph out.
    f.Text(u"teh");
    f.par->SetAttr(AttrCode::ParFlags, kParFlagBreakAfter);
    f.Pass();
    EXPECT_EQ(f.Calls, std::vector<std::string>{"teh@0"});
}

// "see " <link> "hosue" </link> " nott": positions 4 and 10 hold the
// objects.
struct TLinkFixture : TSpellFixture {
    explicit TLinkFixture(TLXOTextObjType kind = TLXOTextObjType::lxoobjHyperlink) {
        Text(u"see hosue nott");
        open = par->InsertNewObject(4, kind, plain, false, true);
        close = par->InsertNewObject(10, kind, plain, true, true);
    }
    TLXOTextObj* open = nullptr;
    TLXOTextObj* close = nullptr;
};

TEST(SpellPass, WordsOfIgnoredPairsAreNotCheckedAndLoseTheirErrorMark) {
    struct Case {
        TLXOTextObjType kind;
        bool ignored;
    };
    const Case cases[] = {
        {TLXOTextObjType::lxoobjHyperlink, true},
        {TLXOTextObjType::lxoobjMergeField, true},
        {TLXOTextObjType::lxoobjBookmark, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        TLinkFixture f(c.kind);
        ASSERT_NE(f.open, nullptr);
        ASSERT_EQ(Narrow(std::u16string(f.par->Text(), 16)), "see \x01hosue\x01 nott");
        f.Bad = {"hosue", "nott"};
        // An earlier pass marked the link's word misspelled.
        f.SetBits(5, 10, kAttrWordMisspelled | kAttrWordSpellChecked);
        f.par->SetWordAt(6, f.plain | kAttrWordMisspelled);
        f.Pass();
        if (c.ignored) {
            // Bit 25 of the link's characters is left as it was.
            EXPECT_EQ(Marks(f.par), "ccc..c.ccc..mmmm");
            EXPECT_EQ(f.Calls, (std::vector<std::string>{"see@0", "nott@12"}));
        } else {
            EXPECT_EQ(Marks(f.par), "ccc..mmmmm..mmmm");
            EXPECT_EQ(f.Calls, (std::vector<std::string>{"see@0", "hosue@5", "nott@12"}));
        }
    }
}

TEST(SpellPass, WordsAfterAPairThatEndsAtAWordAreChecked) {
    // The closing object stands right behind the link's word; the word
    // after the link is checked all the same.
    TLinkFixture f;
    f.Bad = {"nott"};
    f.Pass();
    EXPECT_EQ(f.Calls, (std::vector<std::string>{"see@0", "nott@12"}));
    EXPECT_EQ(Marks(f.par).substr(12), "mmmm");
    // The pair is balanced: a second pass hands nothing over.
    f.Calls.clear();
    f.Pass();
    EXPECT_TRUE(f.Calls.empty());
}

TEST(SpellPass, UnbalancedClosingObjectTurnsPairTrackingOff) {
    // The link began in an earlier paragraph: "hosue" </link> " nott" "xx".
    TSpellFixture f;
    f.Text(u"hosue nott");
    f.par->InsertNewObject(5, TLXOTextObjType::lxoobjHyperlink, f.plain, true, true);
    f.Bad = {"nott"};
    f.Pass();
    EXPECT_EQ(f.Calls, (std::vector<std::string>{"hosue@0", "nott@7"}));
    // Every word after the closing object goes to the call-back on every
    // pass, checked or not; words before it are not handed over again.
    f.Calls.clear();
    f.Pass();
    EXPECT_EQ(f.Calls, std::vector<std::string>{"nott@7"});
    EXPECT_EQ(Marks(f.par), "ccccc..mmmm");
}

TEST(SpellPass, HiddenCharactersSplitWordsAndAreNeverMarked) {
    TSpellFixture f;
    f.Text(u"houXse ok");
    f.par->SetWordAt(3, f.hidden);
    f.Bad = {"se"};
    f.Pass();
    EXPECT_EQ(f.Calls, (std::vector<std::string>{"hou@0", "se@4", "ok@7"}));
    EXPECT_EQ(Marks(f.par), "ccc.mm.cc");
    // Hidden text at the start of a word and between words.
    TSpellFixture g;
    g.Text(u" XXab");
    g.par->SetWordAt(1, g.hidden);
    g.par->SetWordAt(2, g.hidden);
    g.Pass();
    EXPECT_EQ(g.Calls, std::vector<std::string>{"ab@3"});
    EXPECT_EQ(Marks(g.par), "...cc");
}

TEST(SpellPass, TheWordUnderTheTypingCaretWaitsUntilTheCaretLeaves) {
    TSpellFixture f;
    f.Text(u"teh hosu");
    f.Bad = {"teh", "hosu"};
    // Typed input measures before the caret passes the typed 'u' at 7.
    f.engine.SetLastTypedPar(f.par);
    f.CaretAt(7);
    f.Pass();
    EXPECT_EQ(f.Calls, std::vector<std::string>{"teh@0"});
    EXPECT_TRUE(f.engine.SpellPending);
    EXPECT_EQ(Marks(f.par), "mmm.....");
    // An arrow key: the caret leaves the word, which is checked now.
    f.engine.SpellCheckEditedPar();
    EXPECT_EQ(f.Calls, (std::vector<std::string>{"teh@0", "hosu@4"}));
    EXPECT_FALSE(f.engine.SpellPending);
    EXPECT_EQ(f.engine.LastTypedPar(), nullptr);
    EXPECT_EQ(Marks(f.par), "mmm.mmmm");
    // Nothing was put off: leaving the word checks nothing.
    f.Calls.clear();
    f.engine.SpellCheckEditedPar();
    EXPECT_TRUE(f.Calls.empty());
}

TEST(SpellPass, TheTypedWordIsCheckedAtOnceWhereTheCaretRuleDoesNotHold) {
    struct Case {
        const char* name;
        int32_t caret;
        bool lastTyped;
        bool markedFirst;  // the word's first character carries bit 26
        bool pending;
    };
    const Case cases[] = {
        {"typing at the word's end", 7, true, false, true},
        {"a word already marked misspelled", 7, true, true, false},
        {"another paragraph typed in", 7, false, false, false},
        // A blank typed behind the word, measured with the caret on it.
        {"a blank typed behind the word", 8, true, false, false},
        // "su" given in one input call: the caret still stands before both.
        {"two characters typed in one call", 6, true, false, false},
        {"the caret inside the word", 5, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSpellFixture f;
        f.Text(u"teh hosu ");
        if (c.markedFirst) f.SetBits(4, 5, kAttrWordMisspelled);
        if (c.lastTyped) f.engine.SetLastTypedPar(f.par);
        f.CaretAt(c.caret);
        f.Pass();
        EXPECT_EQ(f.engine.SpellPending, c.pending);
        EXPECT_EQ(f.Calls.size(), c.pending ? 1u : 2u);
    }
}

TEST(SpellPass, NoReplacementWhilePainting) {
    TSpellFixture f;
    f.Text(u"teh cat");
    f.Replace = {{"teh", "the"}};
    f.Bad = {"teh"};
    EXPECT_FALSE(f.Pass(true));
    EXPECT_EQ(Narrow(f.par->GetPlainText()), "teh cat");
    EXPECT_EQ(Marks(f.par), "mmm.ccc");
}

TEST(SpellPass, ReplacementKeepsTheFirstAttributeAndShiftsTheCaret) {
    struct Case {
        const char* name;
        const char* with;
        int32_t caret;
        int32_t caretAfter;
    };
    const Case cases[] = {
        {"longer, caret behind", "abcde", 9, 10},
        {"shorter, caret behind", "ab", 9, 7},
        {"longer, caret before the word", "abcde", 1, 2},
        {"shorter, caret would go below 0", "a", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSpellFixture f;
        f.Text(u"x abcz cat");
        const uint32_t bold = f.Word(Entry({{AttrCode::CharFontSize, k12pt}}, {0}));
        f.par->SetWordAt(2, bold);
        f.Replace = {{"abcz", c.with}};
        f.CaretAt(c.caret);
        EXPECT_TRUE(f.Pass());
        EXPECT_EQ(Narrow(f.par->GetPlainText()), "x " + std::string(c.with) + " cat");
        EXPECT_EQ(f.Cursor()->CaretPos, c.caretAfter);
        for (size_t i = 0; i < std::string(c.with).size(); ++i)
            EXPECT_EQ(f.par->WordAt(2 + static_cast<int32_t>(i)) & kAttrWordIndexMask, bold);
        // The new word is marked; the pass goes on behind it.
        EXPECT_EQ(f.par->WordAt(2) & kAttrWordSpellChecked, kAttrWordSpellChecked);
        EXPECT_EQ(f.Calls.back(), "cat@" + std::to_string(3 + std::string(c.with).size()));
    }
    // The caret in another paragraph stays where it is.
    TSpellFixture f;
    f.Text(u"abcz");
    TParagraph* other = f.body->AppendPar(true);
    other->SetText(u"text", f.plain);
    f.Cursor()->SetActivePar(other);
    f.Cursor()->CaretPos = 3;
    f.Replace = {{"abcz", "a"}};
    EXPECT_TRUE(f.Pass());
    EXPECT_EQ(f.Cursor()->CaretPos, 3);
}

TEST(SpellPass, KeepMarksLeavesTheWordAsItWas) {
    TSpellFixture f;
    f.Text(u"abc def");
    f.SetBits(0, 1, kAttrWordMisspelled);
    f.Answer = [](std::u16string& word, uint8_t& result, E::TLXOHyphenTable&) {
        if (word == u"abc") result = E::kSpellKeepMarks | E::kSpellMisspelled;
    };
    f.Pass();
    EXPECT_EQ(Marks(f.par), "M...ccc");
}

TEST(SpellPass, HyphenPointsFromTheTable) {
    struct Case {
        const char* name;
        std::vector<uint8_t> table;
        uint8_t flags;
        const char* before;  // bit 24 before the pass over "abcdefghijklmnopqrst"
        const char* after;
    };
    const std::string none(20, '.'), all(20, '-');
    const Case cases[] = {
        {"two points", {3, 6}, E::kSpellHyphens, none.c_str(), "..-..-.............."},
        {"earlier points cleared", {3}, E::kSpellHyphens, all.c_str(), "..-................."},
        {"not ascending stops matching",
         {4, 2, 9},
         E::kSpellHyphens,
         none.c_str(),
         "...-................"},
        {"sixteen entries, the rest kept",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         E::kSpellHyphens,
         all.c_str(),
         "--------------------"},
        {"without flag 4 bit 24 is left alone", {3}, 0, all.c_str(), "--------------------"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSpellFixture f;
        f.Text(u"abcdefghijklmnopqrst");
        for (int32_t i = 0; i < 20; ++i)
            if (c.before[i] == '-') f.SetBits(i, i + 1, kAttrWordOptionalHyphen);
        f.Answer = [&c](std::u16string&, uint8_t& result, E::TLXOHyphenTable& table) {
            for (size_t i = 0; i < c.table.size(); ++i) table[i] = c.table[i];
            result |= c.flags;
        };
        f.Pass();
        EXPECT_EQ(Hyphens(f.par), c.after);
    }
    // The table starts empty and is emptied after a word with flag 4 only.
    TSpellFixture f;
    f.Text(u"one two three");
    int32_t n = 0;
    f.Answer = [&n](std::u16string&, uint8_t& result, E::TLXOHyphenTable& table) {
        table[0] = 2;
        if (n++ == 0) result |= E::kSpellHyphens;
    };
    f.Pass();
    ASSERT_EQ(f.TablesSeen.size(), 3u);
    EXPECT_EQ(f.TablesSeen[0][0], 0);
    EXPECT_EQ(f.TablesSeen[1][0], 0);
    EXPECT_EQ(f.TablesSeen[2][0], 2);
}

TEST(SpellPass, MeasuringChecksByStrategy) {
    using S = TLXOSpellCheckStrategie;
    struct Case {
        S strategy;
        bool typed;
        bool checkedNow;
    };
    const Case cases[] = {
        {S::lxospCheckInInit, false, true},
        {S::lxospCheckInPaint, true, false},
        {S::lxospCheckInInitAndPaint, false, false},
        {S::lxospCheckInInitAndPaint, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.strategy));
        TSpellFixture f;
        f.Text(u"teh cat");
        f.engine.SpellCheckStrategie = c.strategy;
        f.doc->TypedSinceLoad = c.typed;
        f.Replace = {{"teh", "the"}};
        f.engine.MeasureParagraph(f.body, f.par, 5, 6);
        EXPECT_EQ(f.Calls.size(), c.checkedNow ? 2u : 0u);
        EXPECT_EQ(f.par->HasState(kParSpellPending), !c.checkedNow);
        EXPECT_EQ(Narrow(f.par->GetPlainText()), c.checkedNow ? "the cat" : "teh cat");
        // A replacement measures the whole paragraph.
        if (c.checkedNow) {
            EXPECT_GT(f.par->Metrics()[0].Width, 0);
        }
    }
}

}  // namespace
}  // namespace spellpass_test
