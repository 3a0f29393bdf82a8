// Character measuring on the fixed-metric backend at 600 dots per inch: the
// edge cases of widths and heights, hidden and zero-width characters, merge
// field names, web addresses, partial measuring, robustness against stored
// values out of range, and the measuring lock on every path.
#include <gtest/gtest.h>

#include <climits>
#include <numeric>
#include <string>
#include <vector>

#include "platform/graphics/fixed/fixed.h"
#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/tests/paint_engine.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/textobj.h"

using namespace richtext;
using namespace richtext::testing;

namespace measure_test {
using S = TOneWrtStyle;

namespace {

constexpr int32_t k12pt = 1200;  // 100 units at 600 dots per inch
constexpr int S_(S s) {
    return static_cast<int>(s);
}

// One paragraph of one look; widths and heights per character and the
// empty-line height it ends with. Fixed metrics at 100 units: blank and
// narrow letters 30, capitals 60, "m" 80, other letters 50.
struct WidthCase {
    const char* name;
    std::u16string text;
    TLXOCharAttrEntry entry;
    std::vector<int32_t> widths;
    std::vector<int32_t> heights;
    int32_t emptyLine;
};

TEST(Measuring, EdgeCasesOfOneLook) {
    const WidthCase cases[] = {
        {"a tab is as wide as a blank",
         u"a\tb",
         Entry({{AttrCode::CharFontSize, k12pt}}),
         {50, 30, 50},
         {100, 100, 100},
         100},
        {"a lower-case letter in small capitals is its capital at 85 %",
         u"aA",
         // 85 units: a capital is (85 * 6 + 5) / 10.
         Entry({{AttrCode::CharFontSize, k12pt}}, {S_(S::afsSmallCaps)}),
         {51, 60},
         {100, 100},
         100},
        {"upper case",
         u"ab",
         Entry({{AttrCode::CharFontSize, k12pt}}, {S_(S::afsUppercaseStyle)}),
         {60, 60},
         {100, 100},
         100},
        {"lower case",
         u"AB",
         Entry({{AttrCode::CharFontSize, k12pt}}, {S_(S::afsLowercaseStyle)}),
         {50, 50},
         {100, 100},
         100},
        {"superscript at two thirds keeps a full-size empty line",
         u"ab",
         // 1200 * 600 * 2 / 21600 = 66.7: 67 units.
         Entry({{AttrCode::CharFontSize, k12pt}}, {S_(S::afsSuper)}),
         {34, 34},
         {67, 67},
         100},
        {"subscript likewise",
         u"ax",
         Entry({{AttrCode::CharFontSize, k12pt}}, {S_(S::afsSub)}),
         {34, 34},
         {67, 67},
         100},
        {"a one-character paragraph takes its character's height",
         u"a",
         Entry({{AttrCode::CharFontSize, k12pt}}, {S_(S::afsSub)}),
         {34},
         {67},
         67},
        {"bold adds a tenth",
         u"a",
         Entry({{AttrCode::CharFontSize, k12pt}}, {S_(S::afsBold)}),
         {60},
         {100},
         100},
        {"30 twips of letter spacing: 12 or 13 units, 125 over ten characters",
         u"aaaaaaaaaa",
         Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::CharSpacing, 30}}),
         {63, 62, 63, 62, 63, 62, 63, 62, 63, 62},
         std::vector<int32_t>(10, 100),
         100},
        {"negative letter spacing, stored as 32768 - v",
         u"aaaa",
         Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::CharSpacing, 32768 + 30}}),
         {37, 38, 37, 38},
         std::vector<int32_t>(4, 100),
         100},
        {"letter spacing wider than the letter gives a negative width",
         u"a",
         Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::CharSpacing, 32768 + 1440}}),
         {50 - 600},
         {100},
         100},
        {"a line feed takes no width",
         u"a\nb",
         Entry({{AttrCode::CharFontSize, k12pt}}),
         {50, 0, 50},
         {100, 100, 100},
         100},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPaintFixture f;
        ASSERT_EQ(f.props->ResolutionY(), 600);
        f.Text(c.text, c.entry);
        f.Measure();
        EXPECT_EQ(f.Widths(), c.widths);
        EXPECT_EQ(f.Heights(), c.heights);
        EXPECT_EQ(f.par->EmptyLineHeight, c.emptyLine);
    }
}

TEST(Measuring, LetterSpacingAddsExactly125UnitsOverTenCharacters) {
    TPaintFixture f;
    f.Text(u"aaaaaaaaaa", Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::CharSpacing, 30}}));
    f.Measure();
    const std::vector<int32_t> w = f.Widths();
    EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), 10 * 50 + 125);
    // Spacing seen: the next measuring takes the whole paragraph.
    EXPECT_TRUE(f.par->HasState(kParRaisedLowered));
}

TEST(Measuring, ContentWidthsAndEmptyLines) {
    TPaintFixture f;
    // "am a" then a line break and "mm": widest word "mm" (160), widest
    // line "am a" (50 + 80 + 30 + 50). The paragraph's last word counts
    // too: a one-word paragraph is as wide as its word.
    f.Text(u"am a\nmm", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.Measure();
    EXPECT_EQ(f.par->MinWidth(), 160);
    EXPECT_EQ(f.par->NaturalWidth(), 210);
    f.Text(u"mam", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.Measure();
    EXPECT_EQ(f.par->MinWidth(), 210);
    EXPECT_EQ(f.par->NaturalWidth(), 210);

    // No characters: the height of the end-of-paragraph word's font.
    TPaintFixture empty;
    empty.par->SetText(u"", 0);
    empty.par->SetParEndWord(empty.Word(Entry({{AttrCode::CharFontSize, 2400}})));
    empty.Measure();
    EXPECT_EQ(empty.par->EmptyLineHeight, 200);
    EXPECT_EQ(empty.par->EmptyLineAscent, 160);
    // A vertical-merge continuation cell holds no line of its own.
    empty.par->State().Include(kParVMergeCont);
    empty.Measure();
    EXPECT_EQ(empty.par->EmptyLineHeight, 0);

    // Outline levels and report bands have fixed line heights: level B is
    // 200 twips, 83 units.
    TPaintFixture level;
    level.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
    level.par->SetParType(kParTypeLevelB);
    level.Measure();
    EXPECT_EQ(level.Heights(), (std::vector<int32_t>{83, 83}));
    EXPECT_EQ(level.par->EmptyLineHeight, 83);
}

TEST(Measuring, HiddenAndZeroWidthCharactersNeverRaiseALine) {
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "hidden text shown" : "hidden text hidden");
        TPaintFixture f;
        f.doc->HiddenStyles = 1;
        if (shown) f.doc->FormatOptions.Include(TLXOFormatOption::lxoShowInvisibleText);
        const uint32_t plain = f.Word(Entry({{AttrCode::CharFontSize, k12pt}}));
        const uint32_t hidden = f.Word(Entry({{AttrCode::CharFontSize, 4800}}, {S_(S::afsHidden)}));
        f.par->SetText(u"aBc", plain);
        f.par->SetWordAt(1, hidden);
        f.Measure();
        if (shown) {
            EXPECT_EQ(f.Widths(), (std::vector<int32_t>{50, 240, 50}));
            EXPECT_EQ(f.Heights(), (std::vector<int32_t>{100, 400, 100}));
        } else {
            EXPECT_EQ(f.Widths(), (std::vector<int32_t>{50, 0, 50}));
            EXPECT_EQ(f.Heights(), (std::vector<int32_t>{100, 100, 100}));
            EXPECT_EQ(f.At(1).Ascent, 80);
        }
    }
    // An object anchored to the paragraph takes no room and no height.
    TPaintFixture f;
    f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
    TLXOTextObj* obj =
        f.par->InsertNewObject(1, TLXOTextObjType::lxoobjImage, f.par->WordAt(0), false, false);
    obj->Mode.Include(TLXOTextObjMode::lxomAnchorPar);
    obj->Width = obj->Height = 2880;
    f.Measure();
    EXPECT_EQ(f.Widths(), (std::vector<int32_t>{50, 0, 50}));
    EXPECT_EQ(f.Heights(), (std::vector<int32_t>{100, 100, 100}));
}

TEST(Measuring, ObjectsTakeTheirSizeInLayoutUnits) {
    TPaintFixture f;
    f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
    TLXOTextObj* obj =
        f.par->InsertNewObject(1, TLXOTextObjType::lxoobjImage, f.par->WordAt(0), false, false);
    obj->Width = 1440;  // one inch
    obj->Height = 720;
    f.Measure();
    EXPECT_EQ(f.Widths(), (std::vector<int32_t>{50, 600, 50}));
    EXPECT_EQ(f.Heights(), (std::vector<int32_t>{100, 300, 100}));
    EXPECT_EQ(f.engine.ObjectTextCalls, 1);
    // An object 40,000 units wide (which the size check lets through)
    // keeps its width: the width is held signed in 32 bits.
    obj->Width = platform::MulDiv(40000, 1440, 600);
    f.Measure();
    EXPECT_EQ(f.At(1).Width, 40000);
    // Sizes beyond 0..65535 become one inch.
    for (int32_t size : {-5, 70000, INT32_MAX}) {
        SCOPED_TRACE(size);
        f.engine.ObjectWidth = f.engine.ObjectHeight = size;
        f.Measure();
        EXPECT_EQ(f.At(1).Width, 600);
        EXPECT_EQ(f.At(1).Height, 600);
    }
    // A text answer is measured in the character's font.
    f.engine.ObjectWidth = f.engine.ObjectHeight = INT32_MIN;
    f.engine.ObjectText = u"mm";
    f.Measure();
    EXPECT_EQ(f.At(1).Width, 160);
}

TEST(Measuring, MergeFieldNamesShown) {
    TPaintFixture f;
    f.engine.ShowMergeFieldNames = true;
    f.Text(u"xyz", Entry({{AttrCode::CharFontSize, k12pt}}));
    const uint32_t word = f.par->WordAt(0);
    TLXOTextObj* open =
        f.par->InsertNewObject(1, TLXOTextObjType::lxoobjMergeField, word, false, true);
    f.par->InsertNewObject(3, TLXOTextObjType::lxoobjMergeField, word, true, true);
    open->Name = "Customer";
    // "x", the field's name, "y" inside the field, the closing end, "z".
    f.Measure();
    // "Customer": 60 + 50 + 50 + 30 + 50 + 80 + 50 + 30 = 400, plus 1/25
    // inch (24 units); the text inside the field is hidden.
    EXPECT_EQ(f.Widths(), (std::vector<int32_t>{50, 424, 0, 0, 50}));
    EXPECT_EQ(open->Width, platform::MulDiv(424, 1440, 600));
    EXPECT_EQ(f.engine.ObjectTextCalls, 0);
}

// Bit 30 marks per character of the text: 'X' marked, '.' not.
std::string WebMarks(TParagraph* par) {
    std::string marks;
    for (int32_t i = 0; i < par->Count(); ++i)
        marks += (par->WordAt(i) & kAttrWordWebAddress) ? 'X' : '.';
    return marks;
}

TEST(Measuring, WebAddressesAreMarkedToTheNextWordBreak) {
    struct Case {
        std::u16string text;
        const char* marks;
    };
    const Case cases[] = {
        {u"see www.example.com now", "....XXXXXXXXXXXXXXX...."},
        {u"http://www.x.org/a b", "XXXXXXXXXXXXXXXXXX.."},
        {u"a/www.bc.de", "..........."},
        {u"xhttps:", "......."},
        {u"https:x", "XXXXXXX"},
        {u"(www.ab)", ".XXXXXX."},
        {u"www.", "...."},
    };
    for (const Case& c : cases) {
        TPaintFixture f;
        f.Text(c.text, Entry({{AttrCode::CharFontSize, k12pt}}));
        // A stale mark from before is cleared.
        f.par->SetWordAt(0, f.par->WordAt(0) | kAttrWordWebAddress);
        f.engine.SetViewOptionsEx(TLXOViewOptionsEx{TLXOViewOptionEx::lxoUnderlineWebLinks});
        f.Measure();
        EXPECT_EQ(WebMarks(f.par), c.marks) << platform::WideToMultiByte(1252, c.text);
    }
}

TEST(Measuring, PartialCallsMeasureOnlyTheirRange) {
    enum Force { kNone, kKerning, kMergeNames, kSpacingSeen, kSpellReplaced };
    struct Case {
        const char* name;
        Force force;
        bool whole;
    };
    const Case cases[] = {
        {"a range", kNone, false},
        {"kerning", kKerning, true},
        {"merge field names shown", kMergeNames, true},
        {"letter spacing seen last time", kSpacingSeen, true},
        {"a spell-check replacement", kSpellReplaced, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPaintFixture f;
        f.Text(u"abcdef", Entry({{AttrCode::CharFontSize, k12pt}}));
        f.Measure();
        for (int32_t i = 0; i < 6; ++i) f.At(i).Width = 7;
        if (c.force == kKerning)
            f.doc->FormatOptionsEx2.Include(TLXOFormatOptionEx2::lxofUseKerning);
        if (c.force == kMergeNames) f.engine.ShowMergeFieldNames = true;
        if (c.force == kSpacingSeen) f.par->State().Include(kParRaisedLowered);
        if (c.force == kSpellReplaced) f.engine.SpellReplaces = true;
        f.Measure(2, 3);
        const std::vector<int32_t> expected = c.whole ? std::vector<int32_t>{50, 50, 50, 50, 50, 30}
                                                      : std::vector<int32_t>{7, 7, 50, 50, 7, 7};
        EXPECT_EQ(f.Widths(), expected);
    }
}

TEST(Measuring, SpellCheckAtPaintWhileNotTypedIn) {
    TPaintFixture f;
    f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.engine.SpellCheckStrategie = TLXOSpellCheckStrategie::lxospCheckInInitAndPaint;
    f.Measure();
    EXPECT_TRUE(f.par->HasState(kParSpellPending));
    EXPECT_EQ(f.engine.SpellChecks, 0);
    f.par->State().Exclude(kParSpellPending);
    f.doc->TypedSinceLoad = true;
    f.Measure();
    EXPECT_FALSE(f.par->HasState(kParSpellPending));
    EXPECT_EQ(f.engine.SpellChecks, 1);
}

TEST(Measuring, KerningRunsTakeTheBackendsKernedAdvances) {
    TPaintFixture f;
    f.doc->FormatOptionsEx2.Include(TLXOFormatOptionEx2::lxofUseKerning);
    f.Text(u"AVA Wa", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.Measure();
    platform::TFixedCanvas canvas(600, 600);
    canvas.Font().SetHeight(-100);
    for (const std::u16string run : {u"AVA", u"Wa"}) {
        std::vector<int32_t> extents;
        canvas.GetTextExtents(run, true, extents);
        const int32_t start = run == u"AVA" ? 0 : 4;
        for (size_t i = 0; i < run.size(); ++i)
            EXPECT_EQ(f.At(start + static_cast<int32_t>(i)).Width,
                      extents[i] - (i ? extents[i - 1] : 0));
    }
    EXPECT_EQ(f.At(3).Width, 30);  // the blank keeps its own width
    // Hidden text in a run takes no room and does not raise the line.
    TPaintFixture h;
    h.doc->FormatOptionsEx2.Include(TLXOFormatOptionEx2::lxofUseKerning);
    h.doc->HiddenStyles = 1;
    const uint32_t hidden = h.Word(Entry({{AttrCode::CharFontSize, 4800}}, {S_(S::afsHidden)}));
    h.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
    h.par->SetWordAt(1, hidden);
    h.Measure();
    EXPECT_EQ(h.Widths(), (std::vector<int32_t>{50, 0}));
    EXPECT_EQ(h.Heights(), (std::vector<int32_t>{100, 100}));
}

// A fixed-metric backend whose fonts kern the pair "AV" by a tenth of the em
// when a run is measured with kerning, so kerned runs can be told apart.
class TKerningFont : public platform::TFixedFont {
  public:
    using TFixedFont::TFixedFont;
    void RunExtents(std::u16string_view text, bool kerning,
                    std::vector<int32_t>& extents) override {
        TFixedFont::RunExtents(text, kerning, extents);
        if (!kerning) return;
        const int32_t pair = platform::TFixedMetrics::Em(Data()) / 10;
        int32_t shift = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (i && text[i - 1] == u'A' && text[i] == u'V') shift += pair;
            extents[i] -= shift;
        }
    }
};
class TKerningCanvas : public platform::TFixedCanvas {
  public:
    using TFixedCanvas::TFixedCanvas;

  protected:
    std::unique_ptr<platform::TDeviceFont> RealiseFont(const platform::TFontData& data) override {
        return std::make_unique<TKerningFont>(data);
    }
};
class TKerningBackend : public platform::TFixedGraphicsBackend {
  public:
    TKerningBackend() { platform::SetGraphicsBackend(this); }
    ~TKerningBackend() override { platform::SetGraphicsBackend(nullptr); }
    std::unique_ptr<platform::TDeviceFont> CreateFont(const platform::TFontData& data) override {
        return std::make_unique<TKerningFont>(data);
    }
    std::unique_ptr<platform::TCanvas> CreateReferenceCanvas(int32_t x, int32_t y) override {
        return std::make_unique<TKerningCanvas>(x, y);
    }
};

TEST(Measuring, OnlyKerningRunsTakeTheKernedPairs) {
    // Screen mode measures on a canvas of the properties' own, made through
    // the installed backend (the environment's layout reference is shared by
    // the whole process and may predate it).
    TKerningBackend backend;
    std::vector<int32_t> widths[2];
    for (const bool kerning : {false, true}) {
        TPaintFixture f;
        f.props->SetResolutionMode(true);
        if (kerning) f.doc->FormatOptionsEx2.Include(TLXOFormatOptionEx2::lxofUseKerning);
        f.Text(u"AVA Wa", Entry({{AttrCode::CharFontSize, k12pt}}));
        f.Measure();
        widths[kerning] = f.Widths();
    }
    // A, V, A, blank, W, a: the kerned V gives back a tenth of the em, the
    // rest keep their widths.
    std::vector<int32_t> expected = widths[0];
    const int32_t pair = expected[1] * 10 / 6 / 10;  // V is six tenths of the em
    ASSERT_GT(pair, 0);
    expected[1] -= pair;
    EXPECT_EQ(widths[1], expected);
    EXPECT_EQ(widths[0][0], widths[0][1]);
}

// Stored pages may hold anything in their attribute words: measuring gives
// bounded metrics and never divides by zero or overflows.
TEST(Measuring, OutOfRangeStoredValues) {
    struct Case {
        const char* name;
        TLXOCharAttrEntry entry;
        int32_t resizing;
    };
    const Case cases[] = {
        {"font index outside the table",
         Entry({{AttrCode::CharFont, 999}, {AttrCode::CharFontSize, k12pt}}), 100},
        {"size 0", Entry({{AttrCode::CharFontSize, 0}}), 100},
        {"largest size, 30 times scaled", Entry({{AttrCode::CharFontSize, 65535}}), 3000},
        {"largest positive spacing",
         Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::CharSpacing, 32767}}), 100},
        {"largest negative spacing",
         Entry({{AttrCode::CharFontSize, k12pt}, {AttrCode::CharSpacing, 65535}}), 100},
        {"unknown charset",
         Entry({{AttrCode::CharCharset, 65535}, {AttrCode::CharFontSize, 65535}}), 100},
        {"negative scale", Entry({{AttrCode::CharFontSize, k12pt}}), -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPaintFixture f;
        f.doc->Resizing = c.resizing;
        f.Text(u"Am a\xE9\x20AC", c.entry);
        f.Measure();
        for (int32_t i = 0; i < f.par->Count(); ++i) {
            EXPECT_LE(f.At(i).Height, 65535);
            EXPECT_LE(f.At(i).Ascent, f.At(i).Height);
        }
        EXPECT_GE(f.par->NaturalWidth(), 0);
    }
    // Character heights above 65,535 are held at 65,535.
    TPaintFixture huge;
    huge.doc->Resizing = 3000;
    huge.Text(u"a", Entry({{AttrCode::CharFontSize, 65535}}));
    huge.Measure();
    EXPECT_EQ(huge.At(0).Height, 65535);
    EXPECT_EQ(huge.par->EmptyLineHeight, 65535);
}

TEST(MeasureLock, LeftOnEveryPath) {
    TPaintFixture f;
    f.Text(u"ab", Entry({{AttrCode::CharFontSize, k12pt}}));
    f.par->InsertNewObject(1, TLXOTextObjType::lxoobjImage, f.par->WordAt(0), false, false);
    f.Measure();
    EXPECT_GT(f.engine.Enters, 0);
    EXPECT_EQ(f.engine.Depth, 0);
    // An object text that raises.
    f.engine.RaiseInObjectText = true;
    EXPECT_THROW(f.Measure(), std::runtime_error);
    EXPECT_EQ(f.engine.Depth, 0);
    f.engine.RaiseInObjectText = false;
    // A paragraph hook that raises.
    f.engine.OnBeforeInitializePar = [](platform::TComponent*, TLXORTFEngineBasis*, TParagraph*,
                                        TLXORTFDataBlock*) { throw std::runtime_error("hook"); };
    EXPECT_THROW(f.Measure(), std::runtime_error);
    EXPECT_EQ(f.engine.Depth, 0);
    f.engine.OnBeforeInitializePar = nullptr;
    // Inside a page paint the paint holds the lock: measuring takes none.
    const int32_t enters = f.engine.Enters;
    f.engine.PaintDepth = 1;
    f.props->CacheList().Clear();
    f.Measure();
    EXPECT_EQ(f.engine.Enters, enters);
    f.engine.PaintDepth = 0;
    // The lock is re-entrant and free again for the next measuring.
    f.engine.EnterMeasureLock();
    f.Measure();
    f.engine.LeaveMeasureLock();
    EXPECT_EQ(f.engine.Depth, 0);
}

}  // namespace
}  // namespace measure_test
