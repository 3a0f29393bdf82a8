// The looks of special text: the document's twelve as created, the change
// kinds of their setters, hidden styles and copies.
#include "richtext/model/specialtext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace specialtext_test {
namespace {

using T3 = TThreeState;
using testing::TEditFixture;

// One line per look: the values that differ between looks.
std::string Dump(const TCharacterAttr& a) {
    // The three-state values are written as their enum numbers and the booleans as 1 or 0. The
    // expected texts depend on this layout, so a value added here must be added to each of them.
    auto t = [](T3 v) { return std::to_string(static_cast<int>(v)); };
    auto b = [](bool v) { return v ? "1" : "0"; };
    return a.ClassName() + " B" + t(a.Bold()) + " I" + t(a.Italic()) + " U" + t(a.Underline()) +
           " S" + t(a.StrikeOut()) + " Sup" + t(a.SuperScript()) + " Sub" + t(a.SubScript()) +
           " H" + b(a.Hidden()) + " uU" + b(a.UseUnderlineColor()) + " uT" + b(a.UseTextColor()) +
           " uB" + b(a.UseBackgroundColor()) + " cU" + std::to_string(a.UnderlineColor()) + " cT" +
           std::to_string(a.TextColor()) + " cB" + std::to_string(a.BackgroundColor()) + " hU" +
           t(a.HotUnderline) + " hUC" + std::to_string(a.HotUnderlineColor()) + " hTC" +
           std::to_string(a.HotTextColor()) + " hot" + b(a.HotStyleIsActive) + " uS" +
           b(a.UseStrikeOutColor) + " cS" + std::to_string(a.StrikeOutColor) + " print" +
           b(a.AlsoUseForPrintout) + " codes[" + a.CodeOpening + "|" + a.CodeClosing + "|" +
           a.CodeSingular + "] " + std::to_string(a.CodeColor());
}

TEST(SpecialTextLooks, TheDocumentCreatesTwelveWithTheirSettings) {
    // The position in this array is the look's style number. Colours are decimal: in the fourth
    // text, the hyperlink look, 16711680 is clBlue and 255 is clRed. The class name tells the
    // looks with tag codes from the plain ones.
    const char* const kLooks[] = {
        "TCharacterAttr B0 I0 U0 S0 Sup0 Sub0 H1 uU0 uT0 uB0 cU0 cT0 cB0 hU0 hUC0 hTC0 hot0 uS0 "
        "cS0 "
        "print1 codes[||] 0",
        "TCharacterAttr B0 I0 U0 S0 Sup1 Sub0 H0 uU0 uT0 uB0 cU0 cT0 cB0 hU0 hUC0 hTC0 hot0 uS0 "
        "cS0 "
        "print1 codes[||] 0",
        "TCharacterAttrTags B0 I0 U0 S0 Sup0 Sub0 H0 uU0 uT1 uB0 cU0 cT255 cB0 hU0 hUC0 hTC0 hot0 "
        "uS0 cS0 print1 codes[\xAB|\xBB|:] 255",
        "TCharacterAttrTags B0 I0 U1 S0 Sup0 Sub0 H0 uU1 uT0 uB0 cU16711680 cT0 cB0 hU1 hUC255 "
        "hTC255 hot1 uS0 cS0 print1 codes[[a]|[/a]|[a/]] 255",
        "TCharacterAttrTags B0 I0 U0 S0 Sup0 Sub0 H0 uU0 uT0 uB0 cU0 cT0 cB0 hU0 hUC0 hTC0 hot0 "
        "uS0 "
        "cS0 print1 codes[[s %Y]|[/s]|[s/]] 8421504",
        "TCharacterAttr B0 I0 U0 S0 Sup0 Sub0 H0 uU0 uT0 uB0 cU0 cT0 cB0 hU0 hUC0 hTC0 hot0 uS0 "
        "cS0 "
        "print1 codes[||] 0",
        "TCharacterAttr B0 I0 U0 S0 Sup0 Sub0 H0 uU0 uT0 uB0 cU0 cT0 cB0 hU0 hUC0 hTC0 hot0 uS0 "
        "cS0 "
        "print1 codes[||] 0",
        "TCharacterAttrTags B0 I0 U0 S0 Sup0 Sub0 H0 uU0 uT0 uB0 cU0 cT0 cB0 hU0 hUC0 hTC0 hot0 "
        "uS0 "
        "cS0 print1 codes[[b:%N]|[/b]|[b:%N/]] 32768",
        "TCharacterAttr B0 I0 U0 S0 Sup0 Sub0 H0 uU0 uT0 uB0 cU0 cT32768 cB0 hU0 hUC0 hTC0 hot0 "
        "uS0 "
        "cS0 print1 codes[||] 0",
        "TCharacterAttr B0 I0 U0 S1 Sup0 Sub0 H0 uU0 uT0 uB0 cU0 cT0 cB0 hU0 hUC0 hTC0 hot0 uS1 "
        "cS255 print1 codes[||] 0",
        "TCharacterAttr B0 I0 U0 S0 Sup0 Sub0 H0 uU0 uT0 uB1 cU0 cT0 cB65535 hU0 hUC0 hTC0 hot0 "
        "uS0 "
        "cS0 print1 codes[||] 0",
        "TCharacterAttr B0 I0 U0 S0 Sup0 Sub0 H0 uU0 uT0 uB0 cU0 cT0 cB0 hU0 hUC0 hTC0 hot0 uS0 "
        "cS0 "
        "print1 codes[||] 0",
    };
    TEditFixture fx;
    // The count must match the number of texts above, since it also indexes them.
    for (int32_t i = 0; i < kSpecialTextAttrCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(fx.doc.SpecialTextAttr(i), nullptr);
        EXPECT_EQ(fx.doc.SpecialTextAttr(i)->StyleNumber(), i);
        EXPECT_EQ(Dump(*fx.doc.SpecialTextAttr(i)), kLooks[i]);
    }
    // A number outside 0 to 11 gives null instead of raising.
    EXPECT_EQ(fx.doc.SpecialTextAttr(12), nullptr);
    EXPECT_EQ(fx.doc.SpecialTextAttr(-1), nullptr);
    // HiddenStyles has one bit per style number. Only look 0 is created hidden, so just bit 0 is
    // set.
    EXPECT_EQ(fx.doc.HiddenStyles, 1);
}

TEST(SpecialTextLooks, SettersFireTheirKindOnlyOnChange) {
    struct Case {
        const char* what;
        std::function<void(TCharacterAttr&)> set;
        std::vector<int32_t> kinds;
    };
    // Bold, italic, the two script positions and hidden report kind 1, while underline, strike out
    // and the ordinary colours report 0. A hot colour reports nothing. Setting tsIgnore is no
    // change for a new look, but tsFALSE is, because the two are different states.
    const Case kCases[] = {
        {"bold", [](TCharacterAttr& a) { a.SetBold(T3::tsTRUE); }, {1}},
        {"italic", [](TCharacterAttr& a) { a.SetItalic(T3::tsFALSE); }, {1}},
        {"subscript", [](TCharacterAttr& a) { a.SetSubScript(T3::tsTRUE); }, {1}},
        {"superscript", [](TCharacterAttr& a) { a.SetSuperScript(T3::tsTRUE); }, {1}},
        {"same bold", [](TCharacterAttr& a) { a.SetBold(T3::tsIgnore); }, {}},
        {"underline", [](TCharacterAttr& a) { a.SetUnderline(T3::tsTRUE); }, {0}},
        {"double underline", [](TCharacterAttr& a) { a.SetDoubleUnderline(true); }, {0, 0}},
        {"strike out", [](TCharacterAttr& a) { a.SetStrikeOut(T3::tsTRUE); }, {0}},
        {"use text colour", [](TCharacterAttr& a) { a.SetUseTextColor(true); }, {0}},
        {"use background", [](TCharacterAttr& a) { a.SetUseBackgroundColor(true); }, {0}},
        {"underline colour", [](TCharacterAttr& a) { a.SetUnderlineColor(5); }, {0}},
        {"text colour", [](TCharacterAttr& a) { a.SetTextColor(5); }, {0}},
        {"background", [](TCharacterAttr& a) { a.SetBackgroundColor(5); }, {0}},
        {"underline colour switch without underline",
         [](TCharacterAttr& a) { a.SetUseUnderlineColor(true); },
         {}},
        {"underline colour switch with underline",
         [](TCharacterAttr& a) {
             // The colour switch reports only when there is an underline to colour. With one there
             // are two reports, the first from the underline itself, the second from the switch.
             a.SetUnderline(T3::tsTRUE);
             a.SetUseUnderlineColor(true);
         },
         {0, 0}},
        {"hot colour", [](TCharacterAttr& a) { a.SetHotTextColor(5); }, {}},
        {"hidden", [](TCharacterAttr& a) { a.SetHidden(true); }, {1}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new look, so one setter's change cannot hide another's. The look
        // is given no document, and SetHidden still reports its change.
        TCharacterAttr look(5);
        std::vector<int32_t> kinds;
        look.OnChange = [&](platform::TObject* sender, uint8_t number, int32_t kind) {
            EXPECT_EQ(sender, &look);
            EXPECT_EQ(number, 5);
            kinds.push_back(kind);
        };
        // The handler is set before this call and collects the kinds in order. Double underline
        // gives two of them, because it also turns the plain underline on.
        c.set(look);
        EXPECT_EQ(kinds, c.kinds);
    }
}

TEST(SpecialTextLooks, DoubleUnderlineUnderlinesTextColourFollowsCodeColour) {
    // For number 4 the text colour and the code colour are separate values: setting either leaves
    // the other alone.
    TCharacterAttr look(4);
    look.SetDoubleUnderline(true);
    EXPECT_EQ(look.Underline(), T3::tsTRUE);
    look.SetTextColor(7);
    EXPECT_EQ(look.CodeColor(), 0);
    look.SetCodeColor(9);
    EXPECT_EQ(look.TextColor(), 7);
    // For these numbers the two colours are tied in both directions, so each setter also changes
    // the other's value.
    for (uint8_t number : {1, 2, 11}) {
        SCOPED_TRACE(number);
        TCharacterAttr coded(number);
        coded.SetTextColor(7);
        EXPECT_EQ(coded.CodeColor(), 7);
        coded.SetCodeColor(9);
        EXPECT_EQ(coded.TextColor(), 9);
    }
}

TEST(SpecialTextLooks, HotValuesSwitchTheHotStyleOn) {
    struct Case {
        TLXOTextEffect effect;
        bool active;
        platform::TColor color;
    };
    // Setting an effect also sets HotEffectColor to the value listed with it. Any effect but
    // lxoeffNone turns the hot style on.
    const Case kCases[] = {
        {TLXOTextEffect::lxoeffNone, false, 0},
        {TLXOTextEffect::lxoeffPopup, true, static_cast<platform::TColor>(0xFF00000F)},
        {TLXOTextEffect::lxoeffOutline, true, 0xFFFF},
        {TLXOTextEffect::lxoeffTextColor, true, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.effect));
        TCharacterAttr look(3);
        look.SetHotEffect(c.effect);
        EXPECT_EQ(look.HotEffect(), c.effect);
        EXPECT_EQ(look.HotStyleIsActive, c.active);
        EXPECT_EQ(look.HotEffectColor, c.color);
    }
    TCharacterAttr under(3), back(3);
    // The hot underline and background colours turn the style on by themselves, without an effect
    // being set.
    under.SetHotUnderlineColor(1);
    back.SetHotBackgroundColor(1);
    EXPECT_TRUE(under.HotStyleIsActive);
    EXPECT_TRUE(back.HotStyleIsActive);
}

TEST(SpecialTextLooks, HiddenLivesInTheDocumentAndRemeasuresObjectParagraphs) {
    TEditFixture fx;
    TParagraph* plain = fx.Add(u"ab");
    TParagraph* withObject = fx.Add(u"cd");
    withObject->InsertNewObject(1, TLXOTextObjType::lxoobjHyperlink, 0, false, true);
    // Adding text and objects may leave the changed state set. It is taken off both paragraphs so
    // that only SetHidden can bring it back.
    plain->State().Exclude(kParChanged);
    withObject->State().Exclude(kParChanged);
    TCharacterAttr* links = fx.doc.SpecialTextAttr(kHyperlinkTextAttr);
    fx.engine.Codes.clear();
    links->SetHidden(true);
    EXPECT_TRUE(links->Hidden());
    // The flag is bit 3 of the document's mask, worth 8, since the hyperlink look has number 3.
    // Bit 0 was set from the start.
    EXPECT_EQ(fx.doc.HiddenStyles, 1 | 8);
    EXPECT_TRUE(withObject->HasState(kParChanged));
    EXPECT_FALSE(plain->HasState(kParChanged));
    // Only the paragraph that holds an object is marked as changed, and one request covers the
    // document.
    EXPECT_EQ(fx.engine.Codes, (std::vector<int32_t>{1006}));
    fx.doc.SpecialTextAttr(kHiddenTextAttr)->SetHidden(false);
    EXPECT_EQ(fx.doc.HiddenStyles, 8);
    // The hidden flag is kept in a document, so a look without one reads as not hidden.
    TCharacterAttr loose(3);
    EXPECT_FALSE(loose.Hidden());
    // Number 16 gets no bit in the mask. Setting it hidden has no effect, and the other looks'
    // bits stay as they are.
    TCharacterAttr high(16);
    high.Document = &fx.doc;
    high.SetHidden(true);
    EXPECT_FALSE(high.Hidden());
    EXPECT_EQ(fx.doc.HiddenStyles, 8);
}

TEST(SpecialTextLooks, AssignCopiesTheLookButNotCodesOrNumber) {
    // Two documents are used, so the hidden flag has to pass from one document's mask to the
    // other's and cannot simply be shared.
    TEditFixture one, two;
    TCharacterAttr* source = one.doc.SpecialTextAttr(kHyperlinkTextAttr);
    source->SetBold(T3::tsTRUE);
    source->SetHidden(true);
    source->AlsoUseForPrintout = false;
    source->UseHotTextColor = true;
    TCharacterAttr* target = two.doc.SpecialTextAttr(kBookmarkTextAttr);
    // Codes is cleared just before Assign, so an entry found afterwards comes from the copy.
    two.engine.Codes.clear();
    target->Assign(source);
    EXPECT_EQ(target->Bold(), T3::tsTRUE);
    EXPECT_TRUE(target->Hidden());
    // The underline and the colours were not set in this test. They come from the hyperlink look
    // as its document created it, so Assign copies the whole look and not just the later changes.
    EXPECT_EQ(target->Underline(), T3::tsTRUE);
    EXPECT_EQ(target->UnderlineColor(), platform::clBlue);
    EXPECT_EQ(target->HotTextColor(), platform::clRed);
    EXPECT_TRUE(target->UseHotTextColor);
    EXPECT_FALSE(target->AlsoUseForPrintout);
    // The codes and the number belong to the place in the document, so the bookmark look keeps its
    // own opening code.
    EXPECT_EQ(target->CodeOpening, "[b:%N]");
    EXPECT_EQ(target->StyleNumber(), kBookmarkTextAttr);
    EXPECT_FALSE(two.engine.Codes.empty());
    // A null source raises an exception and is not taken as a request to reset the look.
    EXPECT_THROW(target->Assign(nullptr), platform::Exception);
}

}  // namespace
}  // namespace specialtext_test
}  // namespace richtext
