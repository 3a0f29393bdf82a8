// The published font value: alone, on a document's writing attributes, and
// assigned to and from attribute interfaces, other fonts and platform fonts.
#include "richtext/model/font.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/graphics.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/tests/entry_builder.h"

namespace richtext {
namespace font_test {
namespace {

using namespace testing::charcodes;
using testing::CodeList;
using testing::Codes;

constexpr platform::TColor kRed = 0x0000FF;
constexpr platform::TColor kGreen = 0x00FF00;
constexpr platform::TColor kNone = TLXOFont::kNoColor;
const WrtStyle kBoldItalic{TOneWrtStyle::afsBold, TOneWrtStyle::afsItalic};

// Everything a font answers, for whole comparisons.
struct FontView {
    std::string Name;
    float Size;
    unsigned long long Style;
    platform::TColor Color;
    platform::TColor BKColor;
    bool UseBKColor;
    // Sizes are compared exactly. That holds because the sizes compared through a view, such as
    // 14.5, 8.5 and 11, are exact in a float.
    bool operator==(const FontView&) const = default;
};
// The style goes in as its bit mask, so bold with italic shows as 3 and underline as 4. Charset,
// Active and Document are left out and have to be checked on their own.
FontView View(const TLXOFont& f) {
    return {f.Name(), f.Size(), f.Style().ToMask(), f.Color(), f.BKColor(), f.UseBKColor()};
}
std::ostream& operator<<(std::ostream& os, const FontView& v) {
    return os << v.Name << " " << v.Size << " style " << v.Style << " colour " << v.Color
              << " back " << v.BKColor << " use " << v.UseBKColor;
}

TEST(LXOFont, AloneKeepsWhatIsSetButNoStyle) {
    TLXOFont font;
    EXPECT_EQ(View(font), (FontView{"Arial", 11.0f, 0, kNone, kNone, false}));
    EXPECT_EQ(font.Charset, -1);
    EXPECT_FALSE(font.Active());
    EXPECT_EQ(font.Document(), nullptr);

    font.SetName("Courier New");
    font.SetSize(14.5f);
    font.SetColor(kRed);
    font.SetBKColor(kGreen);
    font.SetUseBKColor(true);
    // Style is the one value a font without a document does not hold: after this call the mask
    // below is still 0.
    font.SetStyle(kBoldItalic);
    font.SetActive(true);
    font.Charset = 2;
    EXPECT_EQ(View(font), (FontView{"Courier New", 14.5f, 0, kRed, kGreen, true}));
    EXPECT_TRUE(font.Active());

    font.Reset();
    // Reset brings back the name, size, both colours and the charset, but leaves UseBKColor as it
    // was, hence the last true.
    EXPECT_EQ(View(font), (FontView{"Arial", 11.0f, 0, kNone, kNone, true}));
    EXPECT_EQ(font.Charset, -1);
}

TEST(LXOFont, TheDocumentFontActsOnTheWritingAttributesWhileThereAreProperties) {
    testing::TTestDocument doc;
    TLXOFont* font = doc.Font();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Document(), nullptr);
    testing::TTestProps props;
    doc.SetProps(&props);
    EXPECT_EQ(font->Document(), &doc);
    // Taking the properties away cuts the link again. props is declared after doc and so is
    // destroyed first; by then the document has been detached from it.
    doc.SetProps(nullptr);
    EXPECT_EQ(font->Document(), nullptr);
}

TEST(LXOFont, SettersReachTheWritingAttributesAndGettersAskThemFirst) {
    testing::TEditFixture fx;
    TLXOFont& font = *fx.doc.Font();
    TLXOOwnedCharAttrInterface& writing = *fx.doc.WritingAttributes();
    font.SetName("Courier New");
    font.SetSize(14.5f);
    font.SetColor(kRed);
    font.SetBKColor(kGreen);
    font.SetStyle(kBoldItalic);
    EXPECT_EQ(writing.GetFontName(), "Courier New");
    EXPECT_FLOAT_EQ(writing.GetFontSize(), 14.5f);
    EXPECT_EQ(writing.GetColor(), kRed);
    EXPECT_EQ(writing.GetBGColor(), kGreen);
    uint16_t styles = 0;
    ASSERT_TRUE(writing.GetStyles(styles));
    EXPECT_EQ(styles, kBold | kItalic);
    EXPECT_EQ(View(font), (FontView{"Courier New", 14.5f, 3, kRed, kGreen, false}));

    // What the writing attributes hold wins; what they lack comes from the
    // font's own values.
    writing.SetFontName("Times New Roman");
    writing.SetFontSize(9.0f);
    writing.SetColor(kGreen);
    writing.SetBGColor(kRed);
    writing.SetStyles(kUnderline);
    EXPECT_EQ(View(font), (FontView{"Times New Roman", 9.0f, 4, kGreen, kRed, false}));
    writing.Clear();
    // With the writing attributes empty, the getters fall back on what the earlier setters also
    // stored in the font itself. The style has no such second copy and drops to 0.
    EXPECT_EQ(View(font), (FontView{"Courier New", 14.5f, 0, kRed, kGreen, false}));

    // Reset sets the writing attributes too: Arial 11 and nothing else.
    writing.SetStyles(kBold);
    font.Reset();
    // Sizes are stored in hundredths of a point, so 11 gives 1100. The bold set just before is
    // gone and no colour code is written, since both colours are back at kNone. The font number is
    // asked for because it depends on the font list.
    EXPECT_EQ(Codes(writing), (CodeList{{AttrCode::CharFont, writing.GetFontNr()},
                                        {AttrCode::CharFontSize, 1100}}));
    EXPECT_EQ(writing.GetFontName(), "Arial");
}

TEST(LXOFont, AssignFromAPlatformFontTakesFourStyleBitsOnlyWithADocument) {
    platform::TFont source;
    source.SetName("Courier New");
    source.SetSize(12);
    source.SetColor(kRed);
    source.SetStyle({platform::TFontStyle::fsBold, platform::TFontStyle::fsItalic});

    TLXOFont alone;
    alone.SetBKColor(kGreen);
    alone.SetUseBKColor(true);
    alone.Assign(&source);
    // The background set beforehand is reset as well: its colour returns to kNone and its use to
    // false. The bold and italic of the source are lost for want of a document.
    EXPECT_EQ(View(alone), (FontView{"Courier New", 12.0f, 0, kRed, kNone, false}));

    testing::TEditFixture fx;
    TLXOFont& font = *fx.doc.Font();
    font.Assign(&source);
    uint16_t styles = 0;
    ASSERT_TRUE(fx.doc.WritingAttributes()->GetStyles(styles));
    EXPECT_EQ(styles, 3);
    EXPECT_EQ(View(font), (FontView{"Courier New", 12.0f, 3, kRed, kNone, false}));

    source.SetStyle({platform::TFontStyle::fsUnderline, platform::TFontStyle::fsStrikeOut});
    font.Assign(&source);
    ASSERT_TRUE(fx.doc.WritingAttributes()->GetStyles(styles));
    // The new bits replace the old ones: bold and italic, 3 from the assignment before, are gone
    // and only underline (4) and strike-out (8) remain.
    EXPECT_EQ(styles, 4 | 8);
}

TEST(LXOFont, AssignIgnoresSourcesItDoesNotKnow) {
    TLXOFont font;
    font.SetName("Courier New");
    const FontView before = View(font);
    platform::TStringList list;
    font.Assign(&list);
    font.Assign(nullptr);
    EXPECT_EQ(View(font), before);
    font.AssignToTarget(&list);
    font.AssignToTarget(nullptr);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(LXOFont, AssignToAnAttributeInterfaceClearsItAndSetsWhatTheFontHas) {
    testing::TEditFixture fx;
    TLXOFont& font = *fx.doc.Font();
    font.SetName("Courier New");
    font.SetSize(14.5f);
    font.SetColor(kRed);
    font.SetBKColor(kGreen);
    font.SetStyle(kBoldItalic);

    TLXOStoredCharAttrInterface target(&fx.props);
    // Spacing and underline are put in first so that the comparison below can show that
    // AssignToTarget clears the target instead of adding to it.
    target.SetCharSpacing(20);
    target.SetStyles(kUnderline);
    font.AssignToTarget(&target);
    const int32_t courier = target.GetFontNr();
    EXPECT_EQ(target.GetFontName(), "Courier New");
    EXPECT_EQ(target.GetColor(), kRed);
    // The stored form of the colour is read back from the target, so the list below does not
    // depend on how colours are encoded.
    int32_t red = 0;
    ASSERT_TRUE(target.GetAttr(AttrCode::CharColor, red));
    // 14.5 points become 1450. The style takes two codes, mask and ON, each with 1 | 2 = 3. The
    // green background is missing although it is set, because UseBKColor is still false.
    EXPECT_EQ(Codes(target), (CodeList{{AttrCode::CharFont, courier},
                                       {AttrCode::CharFontSize, 1450},
                                       {AttrCode::CharStyleMask, kBold | kItalic},
                                       {AttrCode::CharStyleON, kBold | kItalic},
                                       {AttrCode::CharColor, red}}));

    // The background colour only when it is used and set.
    font.SetUseBKColor(true);
    font.AssignToTarget(&target);
    EXPECT_EQ(target.GetBGColor(), kGreen);
    font.SetBKColor(kNone);
    font.AssignToTarget(&target);
    // UseBKColor is still true here, so it is the kNone colour alone that keeps the code out. The
    // code from the previous assignment also has to be cleared.
    EXPECT_FALSE(target.HasAttr(AttrCode::CharBGColor));

    // No size, no name and no colour leave their codes out.
    TLXOFont bare;
    bare.SetName("");
    bare.SetSize(0);
    bare.AssignToTarget(&target);
    EXPECT_EQ(Codes(target), CodeList{});

    // The document font put back into its own writing attributes keeps its
    // values although the target is cleared first.
    font.SetBKColor(kGreen);
    font.AssignToTarget(fx.doc.WritingAttributes());
    // The 3 is what proves the order: the font holds no style itself, so reading it after the
    // clear would give 0.
    EXPECT_EQ(View(font), (FontView{"Courier New", 14.5f, 3, kRed, kGreen, true}));
}

TEST(LXOFont, AssignBetweenFontsPassesEverythingTheTargetKeeps) {
    TLXOFont source;
    source.SetName("Courier New");
    source.SetSize(8.5f);
    source.SetColor(kRed);
    source.SetBKColor(kGreen);
    source.SetUseBKColor(true);
    TLXOFont alone;
    alone.Assign(&source);
    EXPECT_EQ(View(alone), View(source));

    testing::TEditFixture fx;
    TLXOFont& font = *fx.doc.Font();
    font.SetStyle(kBoldItalic);
    source.AssignToTarget(&font);
    // The source has no document, hence no style: the target's goes.
    EXPECT_EQ(View(font), (FontView{"Courier New", 8.5f, 0, kRed, kGreen, true}));

    // The other direction: the document font does have bold and italic, but the copy has no
    // document to keep them in, so its mask is 0.
    font.SetStyle(kBoldItalic);
    TLXOFont copy;
    font.AssignToTarget(&copy);
    EXPECT_EQ(View(copy), (FontView{"Courier New", 8.5f, 0, kRed, kGreen, true}));
}

TEST(LXOFont, AssignToAPlatformFontRoundsTheSizeAndKeepsFourStyleBits) {
    testing::TEditFixture fx;
    TLXOFont& font = *fx.doc.Font();
    font.SetName("Courier New");
    font.SetColor(kRed);
    font.SetStyle({TOneWrtStyle::afsBold, TOneWrtStyle::afsStrikeOut, TOneWrtStyle::afsSuper,
                   TOneWrtStyle::afsHidden});
    struct Case {
        float size;
        int32_t points;
    };
    // The platform font takes whole points: 10.6 goes up to 11 and 10.4 down to 10. An exact half
    // is not among the cases.
    const Case cases[] = {{10.6f, 11}, {10.4f, 10}, {72.0f, 72}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        font.SetSize(c.size);
        platform::TFont target;
        font.AssignToTarget(&target);
        EXPECT_EQ(target.Name(), "Courier New");
        EXPECT_EQ(target.Color(), kRed);
        EXPECT_EQ(target.Size(), c.points);
        EXPECT_TRUE(target.Style() == (platform::TFontStyles{platform::TFontStyle::fsBold,
                                                             platform::TFontStyle::fsStrikeOut}));
    }
}

}  // namespace
}  // namespace font_test
}  // namespace richtext
