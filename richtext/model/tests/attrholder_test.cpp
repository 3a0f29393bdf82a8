// Attribute holder: packed entries, inheritance through styles and base-style
// events, bits, colours and strings, tabs, borders, bulk changes, character
// attributes and attribute commands.
#include "richtext/model/attrholder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "richtext/model/helpers.h"
#include "richtext/model/tests/attr_doubles.h"

namespace richtext {
namespace attrholder_test {
namespace {

using testing::TTestDocument;
using testing::TTestParagraph;
using testing::TTestProps;
using testing::TTestStyleSheet;

// The codes of a holder's list, in order.
std::vector<int32_t> Codes(const TLXOTextStyle& h) {
    // Entries are packed, so the code is taken out of each one and the value is dropped. The list
    // order is kept because many tests below check where an entry stands as well as whether it
    // exists.
    std::vector<int32_t> codes;
    for (uint32_t e : h.Attrs()) codes.push_back(AttrEntryCode(e));
    return codes;
}

// Properties with a style sheet and numbering styles, and a document with a
// paragraph-like holder in a block.
struct World {
    // Members are built in the order they are declared, so doc must come before section and block,
    // which are initialised from it. The properties hold raw pointers to the sheet and numbering
    // of the same object, so a copied World would still point into the original.
    TTestProps props;
    TTestStyleSheet sheet;
    testing::TTestNumbering numbering;
    TTestDocument doc;
    // A section with a page and margins of its own (a copy of the document's).
    TLXORTFSectionProps* section = doc.GetSectionProps(1);
    TLXORTFDataBlock block{&doc};
    World() {
        props.Sheet = &sheet;
        props.Numbering = &numbering;
        section->SetSelect(kSelectPageSize | kSelectMargins);
    }
    // Kept apart from the constructor because the link changes behaviour: without it a paragraph's
    // changes record no undo and a style holder finds no document.
    void Link() { doc.SetProps(&props); }
};

// Plain values are held in 24 bits as signed numbers, so the range is -8388608 to 8388607 and
// anything outside stops at the nearer end. 0x800000 is 8388608, one too many, and reads back as
// 8388607. Bit sets are treated differently: 0x1000005 loses the bit above the 24 and reads back
// as 5, since clamping would turn it into unrelated bits.
TEST(AttrHolder, ValuesBeyondTwentyFourBitsAreClampedNeverWrapped) {
    struct Case {
        uint8_t code;
        int32_t value;
        int32_t readBack;
    };
    const Case kCases[] = {
        {AttrCode::IndentLeft, -360, -360},         {AttrCode::IndentLeft, 8388607, 8388607},
        {AttrCode::IndentLeft, -8388608, -8388608}, {AttrCode::IndentLeft, 0x800000, 8388607},
        {AttrCode::IndentLeft, 0x1000000, 8388607}, {AttrCode::IndentLeft, INT32_MIN, -8388608},
        {AttrCode::ColWidth, 9000000, 8388607},     {AttrCode::ColWidth, -9000000, -8388608},
        {AttrCode::CharStyleMask, 0x1000005, 5},    {AttrCode::CharStyleMask, 0x400001, 0x400001},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.value));
        TLXOTextStyle h(nullptr);
        h.SetAttr(c.code, c.value);
        // Starts at a value that no case expects, so a FindAttr that returned true without writing
        // its result would be noticed. The default 99 below serves the same purpose for GetAttr.
        int32_t v = 1;
        EXPECT_TRUE(h.FindAttr(c.code, v));
        EXPECT_EQ(v, c.readBack);
        EXPECT_EQ(h.GetAttr(c.code, 99), c.readBack);
        // Setting a clamped value again is no change.
        if (c.value >= 0 && c.code != AttrCode::CharStyleMask) {
            // The answer 0 means no change, so the comparison with the stored entry must use the
            // clamped value. For 0x1000000 the second call compares 8388607 with 8388607, not the
            // raw argument.
            EXPECT_EQ(h.SetAttr(c.code, c.value), 0);
        }
    }
}

// The answer is the old value only when an existing entry really changed. Both appending and
// storing the same value answer 0, so a caller cannot tell these two apart, nor from a change
// whose old value was 0.
TEST(AttrHolder, SetAttrAnswersThePreviousStoredBits) {
    TLXOTextStyle h(nullptr);
    EXPECT_EQ(h.SetAttr(AttrCode::IndentLeft, 720), 0);  // appended
    EXPECT_EQ(h.SetAttr(AttrCode::IndentLeft, 720), 0);  // unchanged
    EXPECT_EQ(h.SetAttr(AttrCode::IndentLeft, 1440), 720);
    EXPECT_EQ(h.SetAttr(AttrCode::IndentLeft, -1), 1440);
    // A negative value never equals the stored 24 bits: always a change.
    EXPECT_EQ(h.SetAttr(AttrCode::IndentLeft, -1), 0xFFFFFF);
    // Five calls with one code leave one entry: SetAttr replaces in place and never adds a second
    // entry for a code that is present.
    EXPECT_EQ(h.Attrs().size(), 1u);
    EXPECT_EQ(h.GetAttr(AttrCode::Alignment, 7), 7);
}

TEST(AttrHolder, DeletingKeepsTheOrderOfTheOthers) {
    TLXOTextStyle h(nullptr);
    for (uint8_t code :
         {AttrCode::IndentLeft, AttrCode::IndentRight, AttrCode::IndentFirst, AttrCode::Alignment})
        h.SetAttr(code, 1);
    // Changing a value must not move its entry. IndentRight stays second in the list although it
    // was written last.
    h.SetAttr(AttrCode::IndentRight, 2);
    EXPECT_EQ(Codes(h), (std::vector<int32_t>{AttrCode::IndentLeft, AttrCode::IndentRight,
                                              AttrCode::IndentFirst, AttrCode::Alignment}));
    h.DeleteAttr(AttrCode::IndentRight);
    h.DeleteAttr(AttrCode::CharFontSize);  // missing: nothing
    EXPECT_EQ(Codes(h), (std::vector<int32_t>{AttrCode::IndentLeft, AttrCode::IndentFirst,
                                              AttrCode::Alignment}));
    TLXOTextStyle single(nullptr);
    single.SetAttr(AttrCode::IndentLeft, 5);
    single.DeleteAttr(AttrCode::IndentLeft);
    EXPECT_TRUE(single.Attrs().empty());
}

// The inherited lookup asks the holder first, then its style, and falls back to the caller's
// default. IndentLeft gives the own 720 over the style's 360, IndentRight gives the style's 200,
// and IndentFirst, set in neither, gives -5.
TEST(AttrHolder, InheritsThroughStylesAndBaseStyleEvents) {
    World w;
    TLXOTextStyle& style = *w.sheet.Add(101, &w.props).TextStyle();
    style.SetAttr(AttrCode::IndentLeft, 360);
    style.SetAttr(AttrCode::IndentRight, 200);
    TLXOTextStyle h(&w.props);
    h.SetStyleID(101);
    h.SetAttr(AttrCode::IndentLeft, 720);
    EXPECT_EQ(h.GetAttrInherited(AttrCode::IndentLeft, 0), 720);
    EXPECT_EQ(h.GetAttrInherited(AttrCode::IndentRight, 0), 200);
    EXPECT_EQ(h.GetAttrInherited(AttrCode::IndentFirst, -5), -5);

    // A base holder named by the event wins over the own list.
    TLXOTextStyle base(nullptr);
    base.SetAttr(AttrCode::IndentLeft, 100);
    // The handler captures base by reference and hands out its address, so base must outlive every
    // lookup on h. With it in place even the plain FindAttr answers 100 instead of the own 720.
    h.OnGetBaseStyle = [&base](const TLXOTextStyle*, uint8_t, const TLXOTextStyle*& b) {
        b = &base;
    };
    int32_t v = 0;
    EXPECT_TRUE(h.FindAttr(AttrCode::IndentLeft, v));
    EXPECT_EQ(v, 100);
    EXPECT_TRUE(h.FindAttr(AttrCode::Alignment, v) == false);

    // Events that lead back to a holder already asked end the search.
    TLXOTextStyle a(nullptr);
    TLXOTextStyle b(nullptr);
    // The two handlers point at each other. A lookup on a still finds the value 3 held by b, and a
    // code that neither holds must come back as false instead of running forever.
    a.OnGetBaseStyle = [&b](const TLXOTextStyle*, uint8_t, const TLXOTextStyle*& r) { r = &b; };
    b.OnGetBaseStyle = [&a](const TLXOTextStyle*, uint8_t, const TLXOTextStyle*& r) { r = &a; };
    b.SetAttr(AttrCode::Alignment, 3);
    EXPECT_TRUE(a.FindAttr(AttrCode::Alignment, v));
    EXPECT_EQ(v, 3);
    EXPECT_FALSE(a.FindAttr(AttrCode::CharFontSize, v));
}

// The holder itself does not count towards the ten. Starting from style 101, the tenth style is
// 110, so its IndentRight is found, while Alignment in 112, the twelfth, is out of reach.
TEST(AttrHolder, StyleChainsAreSearchedAtMostTenDeep) {
    World w;
    // Styles 101..112, each based on the next; only the last defines the code.
    for (int32_t id = 101; id <= 112; ++id) {
        TLXOTextStyle* s = w.sheet.Add(id, &w.props).TextStyle();
        if (id < 112) s->SetStyleID(id + 1);
    }
    w.sheet.Style(112)->SetAttr(AttrCode::Alignment, 2);
    w.sheet.Style(110)->SetAttr(AttrCode::IndentRight, 9);
    TLXOTextStyle h(&w.props);
    h.SetStyleID(101);
    int32_t v = 0;
    EXPECT_FALSE(h.FindAttrInherited(AttrCode::Alignment, v));
    EXPECT_TRUE(h.FindAttrInherited(AttrCode::IndentRight, v));
    EXPECT_EQ(v, 9);

    // A circle read from text ends every walk.
    w.sheet.Style(112)->SetStyleID(101);
    // Style 112 now leads back to 101, a ring of twelve. Each kind of walk is tried in turn, for
    // values, bits, tab stops and character attributes, because each has to end when nothing in
    // the ring answers.
    EXPECT_FALSE(h.FindAttrInherited(AttrCode::CharFontSize, v));
    EXPECT_EQ(h.TestAttrBitsInherited(AttrCode::CharFontSize, 1), 0);
    TTabKind kind;
    int32_t pos = 0;
    EXPECT_EQ(h.TabFindNext(0, INT32_MAX, 720, kind, pos), TLXOTextStyle::kDefaultTabIndex);
    TLXOCharAttrEntry e;
    h.GetCharAttrs(e, true, true);
    // Walking has a lasting effect: the reference that closed the ring is reset to 0 in the style
    // itself. Later lookups therefore see an ordinary chain from 101 to 112.
    EXPECT_EQ(w.sheet.Style(112)->StyleID(), 0);  // the circle is broken where it closed
}

TEST(AttrHolder, SelfReferenceIsDropped) {
    World w;
    TLXOTextStyle* s = w.sheet.Add(101, &w.props).TextStyle();
    s->SetStyleID(101);
    // The lookup comes before the check of the number, so the test covers both what the caller
    // gets, no style, and what remains stored afterwards, 0.
    EXPECT_EQ(s->GetNamedStyle(), nullptr);
    EXPECT_EQ(s->StyleID(), 0);
}

// TestAttrBits has three answers: 0 when the code is missing, 1 when the bits are set, and 2 when
// the entry exists without them. Code that treats the answer as a plain truth value would take 2
// for set.
TEST(AttrHolder, BitsOfAttributes) {
    World w;
    w.sheet.Add(101, &w.props).TextStyle()->SetAttr(AttrCode::Alignment, 0x10);
    TLXOTextStyle h(&w.props);
    EXPECT_EQ(h.TestAttrBits(AttrCode::Alignment, 1), 0);
    h.SetAttrBits(AttrCode::Alignment, 0x3);
    EXPECT_EQ(h.GetAttr(AttrCode::Alignment, 0), 3);
    h.ClearAttrBits(AttrCode::Alignment, 0x1);
    h.ClearAttrBits(AttrCode::CharFontSize, 0x1);  // missing: nothing
    EXPECT_EQ(Codes(h), (std::vector<int32_t>{29}));
    EXPECT_EQ(h.TestAttrBits(AttrCode::Alignment, 2), 1);
    EXPECT_EQ(h.TestAttrBits(AttrCode::Alignment, 1), 2);
    // The last argument selects the action: 1 sets the bits, 2 clears them and 0 leaves them
    // alone. Starting from 2, setting 0x8 gives 0xA, clearing 0x2 gives 8, and the third call
    // changes nothing.
    h.ChangeAttrBits(AttrCode::Alignment, 0x8, 1);
    h.ChangeAttrBits(AttrCode::Alignment, 0x2, 2);
    h.ChangeAttrBits(AttrCode::Alignment, 0x1, 0);
    EXPECT_EQ(h.GetAttr(AttrCode::Alignment, 0), 8);

    h.SetStyleID(101);
    int32_t v = 0;
    // Bits are gathered over the chain instead of stopping at the first entry: the own 0x8 and the
    // style's 0x10 give 0x18. TestAttrBitsInherited below works the other way and lets the nearest
    // entry decide alone.
    EXPECT_TRUE(h.FindAttrBitsInherited(AttrCode::Alignment, v));
    EXPECT_EQ(v, 0x18);
    EXPECT_EQ(h.TestAttrBitsInherited(AttrCode::Alignment, 0x10), 2);  // own entry answers first
    TLXOTextStyle bare(&w.props);
    bare.SetStyleID(101);
    EXPECT_EQ(bare.TestAttrBitsInherited(AttrCode::Alignment, 0x10), 1);
    // v still holds 0x18 from the call above. Getting 0x10 shows that the result is replaced and
    // not merged into what the caller passed in.
    EXPECT_TRUE(bare.FindAttrBitsInherited(AttrCode::Alignment, v));
    EXPECT_EQ(v, 0x10);
}

// Two codes work together: CharStyleMask tells which style bits are decided, and CharStyleON tells
// which of those are on. A bit in the mask but not in ON is switched off explicitly, which differs
// from a bit that nobody has decided.
TEST(AttrHolder, CharacterStyleModes) {
    struct Case {
        int32_t mode;
        int32_t decided;
        int32_t on;
    };
    // Each case starts with bit 0x4 decided and on, then applies 0x3. Mode 0 changes nothing, mode
    // 1 decides the bits as on (0x4 | 0x3 = 0x7 in both codes), and mode 2 decides them as off, so
    // the mask grows to 0x7 while ON stays 0x4.
    const Case kCases[] = {{0, 0x4, 0x4}, {1, 0x7, 0x7}, {2, 0x7, 0x4}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.mode);
        TLXOTextStyle h(nullptr);
        h.SetAttr(AttrCode::CharStyleMask, 0x4);
        h.SetAttr(AttrCode::CharStyleON, 0x4);
        h.SetCharStyleMode(c.mode, 0x3);
        EXPECT_EQ(h.GetAttr(AttrCode::CharStyleMask, 0), c.decided);
        EXPECT_EQ(h.GetAttr(AttrCode::CharStyleON, 0), c.on);
    }
    TLXOTextStyle h(nullptr);
    h.SetCharStylesTo(false, 0x1);
    EXPECT_EQ(h.GetAttr(AttrCode::CharStyleMask, 0), 1);
    EXPECT_EQ(h.GetAttr(AttrCode::CharStyleON, -1),
              -1);  // clearing bits of a missing code adds nothing
    h.SetCharStyles(0x2);
    EXPECT_EQ(h.GetAttr(AttrCode::CharStyleON, 0), 2);
    // Clearing a style keeps it decided. The mask stays 3, from 0x1 and 0x2, while ON drops to 0
    // and its entry remains in the list.
    h.ClearCharStyles(0x2);
    EXPECT_EQ(h.GetAttr(AttrCode::CharStyleMask, 0), 3);
    EXPECT_EQ(h.GetAttr(AttrCode::CharStyleON, 0), 0);
}

TEST(AttrHolder, GetStyleBits) {
    TLXOTextStyle h(nullptr);
    uint16_t on = 0;
    uint16_t decided = 0;
    EXPECT_FALSE(h.GetStyleBits(on, decided));
    // Without a mask entry, the bits that are on count as the decided ones, so 0x5 comes back in
    // both results.
    h.SetAttr(AttrCode::CharStyleON, 0x5);
    EXPECT_TRUE(h.GetStyleBits(on, decided));
    EXPECT_EQ(on, 0x5);
    EXPECT_EQ(decided, 0x5);
    // With a mask only undecided bits within it are taken.
    h.SetAttr(AttrCode::CharStyleMask, 0x3);
    // The results are also inputs, which is how a caller collects bits over several holders,
    // nearest first. Here bit 0 is already decided, so only 0x3 without 0x1, that is 0x2, may be
    // taken. ON is 0x5 and lacks that bit, so on stays 0 while decided becomes 0x3.
    on = 0;
    decided = 0x1;
    EXPECT_TRUE(h.GetStyleBits(on, decided));
    EXPECT_EQ(on, 0x0);  // bit 0 decided already, bit 2 outside the mask
    EXPECT_EQ(decided, 0x3);
}

TEST(AttrHolder, ColoursFontsAndStrings) {
    TTestProps props;
    TLXOTextStyle h(&props);
    h.SetAttrColor(AttrCode::CharColor, 0);
    // A colour is stored as a palette index, not as its value. Black has index 15 here and
    // 0x0000FF has index 1, while 0x405060 is not in the palette yet and is added as 16. Reading
    // back has to go through GetAttrColor.
    EXPECT_EQ(h.GetAttr(AttrCode::CharColor, -1), 15);
    h.SetAttrColor(AttrCode::CharColor, 0x0000FF);
    EXPECT_EQ(h.GetAttr(AttrCode::CharColor, -1), 1);
    h.SetAttrColor(AttrCode::CharColor, 0x405060);
    EXPECT_EQ(h.GetAttr(AttrCode::CharColor, -1), 16);
    EXPECT_EQ(h.GetAttrColor(AttrCode::CharColor), 0x405060);
    // Setting "no colour" removes the entry instead of storing an index, so the list is empty
    // afterwards and the code can be inherited again.
    h.SetAttrColor(AttrCode::CharColor, kLXONoColor);
    EXPECT_EQ(h.GetAttrColor(AttrCode::CharColor), kLXONoColor);
    EXPECT_TRUE(h.Attrs().empty());
    // The web notation puts red first, whereas the colour value keeps red in its lowest byte.
    // "#FF0000" therefore reads back as 0x0000FF.
    h.SetAttrColorName(AttrCode::CharColor, "#FF0000");
    EXPECT_EQ(h.GetAttrColor(AttrCode::CharColor), 0x0000FF);
    h.SetAttrColorName(AttrCode::CharColor, "");
    EXPECT_TRUE(h.Attrs().empty());

    // The count is taken before the name is set, because a font that is not in the list yet is
    // appended and gets the old count as its index. The string test below uses the same approach
    // with StringCount.
    const int32_t courier = props.FontCount();  // the next new font
    h.SetFontName("Courier New");
    EXPECT_EQ(h.GetAttr(AttrCode::CharFont, -1), courier);
    EXPECT_EQ(h.GetFontName(), "Courier New");
    h.SetFontName("   ");  // blank: refused by the font list, unchanged
    EXPECT_EQ(h.GetAttr(AttrCode::CharFont, -1), courier);
    h.SetFontName("");
    EXPECT_EQ(h.GetFontName(), "");

    const int32_t next = props.StringCount();  // the next new string
    h.SetAttrString(AttrCode::NumberTEXT, u"\x0001.");
    std::u16string text;
    EXPECT_TRUE(h.GetAttrString(AttrCode::NumberTEXT, text));
    EXPECT_EQ(text, u"\x0001.");
    EXPECT_EQ(h.GetAttr(AttrCode::NumberTEXT, 0), next);
    h.SetAttrString(200, u"above the table");
    EXPECT_TRUE(h.GetAttrString(200, text));
    EXPECT_EQ(text, u"above the table");
    EXPECT_FALSE(h.GetAttrString(AttrCode::NumberTEXTA, text));
    EXPECT_EQ(h.StringToIndex(u""), 0);
    EXPECT_EQ(h.IndexToString(0), u"");
    // Written as try and catch because the text of the message is checked too, and callers may see
    // it as it stands. The number in it is the offending code, 3 for CharFontSize. ADD_FAILURE
    // catches the case where nothing is thrown at all.
    try {
        h.SetAttrString(AttrCode::CharFontSize, u"x");
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "3 is is not a string property number!");
    }
    EXPECT_THROW(h.GetAttrString(AttrCode::CharColor, text), platform::Exception);
}

// A holder may live without properties. Its numeric entries still work, but indexes such as colour
// 3 or font 2 cannot be resolved, so the lookups give neutral answers. INT32_MAX as the text area
// width means that there is no limit.
TEST(AttrHolder, WithoutPropertiesAnswersDefaults) {
    TLXOTextStyle h(nullptr);
    h.SetAttr(AttrCode::CharColor, 3);
    h.SetAttr(AttrCode::CharFont, 2);
    EXPECT_EQ(h.GetAttrColor(AttrCode::CharColor), kLXONoColor);
    EXPECT_EQ(h.GetFontName(), "");
    EXPECT_EQ(h.StringToIndex(u"text"), 0);
    EXPECT_EQ(h.IndexToString(4), u"");
    EXPECT_EQ(h.GetTextAreaWidth(), INT32_MAX);
    EXPECT_EQ(h.GetStyleName(), "");
    EXPECT_EQ(h.GetCharAttrIndex(), 0);
    h.SetAttrColor(AttrCode::CharColor, 0x123456);  // no palette: unchanged
    EXPECT_EQ(h.GetAttr(AttrCode::CharColor, 0), 3);
}

TEST(AttrHolder, NameLock) {
    TLXOTextStyle h(nullptr);
    EXPECT_EQ(h.StateFlags(), TLXOTextStyle::kBorderHashOutdated);
    h.SetName("Heading 1");
    // The flag is added with "or" because the same field also carries the mark for an outdated
    // border hash, which a plain assignment would wipe out.
    h.SetStateFlags(h.StateFlags() | TLXOTextStyle::kNameLocked);
    try {
        h.SetName("Other");
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Name cannot be modified");
    }
    EXPECT_EQ(h.GetName(), "Heading 1");
}

// TabAdd answers true for a new position and false when it replaced the stop that was already
// there. A position can occur only once, so the second stop at 720 overwrites kind, colour and
// fill of the first.
TEST(AttrHolderTabs, StoreReplaceAndDecode) {
    TLXOTextStyle h(nullptr);
    EXPECT_TRUE(h.TabAdd(-14400, TTabKind::tkRight, 3, 1));
    // The position sits in the bits from 14 upwards, and -14400 gives 0 there. Negative positions
    // are thus held relative to that lowest value and not as signed numbers. The sorted list below
    // shows that it still decodes to -14400.
    EXPECT_EQ(h.Tabs()[0] >> 14, 0u);
    EXPECT_TRUE(h.TabAdd(720, TTabKind::tkLeft, 0, 0));
    EXPECT_FALSE(h.TabAdd(720, TTabKind::tkDecimal, 9, 2));  // replaced
    EXPECT_EQ(h.TabCount(), 2);
    int32_t pos = 1;
    uint8_t color = 1;
    uint8_t fill = 1;
    TTabKind kind = TTabKind::tkRight;
    h.TabGet(1, pos, color, fill, kind);
    EXPECT_EQ(pos, 720);
    EXPECT_EQ(color, 9);
    EXPECT_EQ(fill, 2);
    EXPECT_EQ(kind, TTabKind::tkDecimal);
    // An index past the end does not fail. It resets each result, here from the 720, 9, 2 and
    // tkDecimal left by the call above, so no old values reach the caller.
    h.TabGet(5, pos, color, fill, kind);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(color, 0);
    EXPECT_EQ(fill, 0);
    EXPECT_EQ(kind, TTabKind::tkLeft);

    h.TabMove(720, 300);
    EXPECT_EQ(h.TabFind(720), -1);
    EXPECT_EQ(h.TabFind(300), 1);  // moved to the end of the list
    h.TabGet(h.TabFind(300), pos, color, fill, kind);
    EXPECT_EQ(kind, TTabKind::tkDecimal);
    // The list is now -14400, 300, 100 in order of insertion. TabSort puts it in ascending order
    // and answers the number of stops. Indexes obtained from TabFind before the sort no longer fit
    // afterwards.
    h.TabAdd(100, TTabKind::tkCenter, 0, 0);
    EXPECT_EQ(h.TabSort(), 3);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < h.TabCount(); ++i) {
        h.TabGet(i, pos, color, fill, kind);
        order.push_back(pos);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{-14400, 100, 300}));
    EXPECT_TRUE(h.TabDelete(100));
    EXPECT_FALSE(h.TabDelete(100));
    TLXOTextStyle other(nullptr);
    EXPECT_FALSE(h.TabsEqual(&other));
    other.AssignTabs(&h);
    EXPECT_TRUE(h.TabsEqual(&other));
    h.TabClear();
    // A missing holder counts as one without tab stops, so it equals h only after TabClear.
    EXPECT_TRUE(h.TabsEqual(nullptr));
}

TEST(AttrHolderTabs, FindNext) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, TTabKind>> stops;
        int32_t x, limit, defaultTab;
        int32_t index, position;
        TTabKind kind;
    };
    // An index of 10000 marks a default stop, and other indexes refer to the unsorted list, so the
    // stop at 1000 has index 1. From 0 the default stop is 720, but from 719 it is 1440, as a stop
    // only one unit ahead is passed over. A right stop at 9000 with a limit of 5000 is moved to
    // 5000.
    const Case kCases[] = {
        {"default stop", {}, 0, INT32_MAX, 720, 10000, 720, TTabKind::tkLeft},
        {"default stop after 719", {}, 719, INT32_MAX, 720, 10000, 1440, TTabKind::tkLeft},
        {"nearest stop after x",
         {{2000, TTabKind::tkCenter}, {1000, TTabKind::tkDecimal}},
         500,
         INT32_MAX,
         720,
         1,
         1000,
         TTabKind::tkDecimal},
        {"bar stops are skipped",
         {{1000, TTabKind::tkBarTab}},
         500,
         INT32_MAX,
         720,
         10000,
         720,
         TTabKind::tkLeft},
        {"right stop beyond the limit answers the limit",
         {{9000, TTabKind::tkRight}},
         500,
         5000,
         0,
         0,
         5000,
         TTabKind::tkRight},
        {"nothing without a default",
         {{100, TTabKind::tkLeft}},
         500,
         INT32_MAX,
         0,
         -1,
         -7,
         TTabKind::tkCenter},
        {"default stop at or beyond the limit", {}, 719, 1000, 720, 0, 1440, TTabKind::tkCenter},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TLXOTextStyle h(nullptr);
        for (const auto& [p, k] : c.stops) h.TabAdd(p, k, 0, 0);
        // Both results start with marker values to show what the search leaves alone. When nothing
        // is found, -7 and tkCenter survive. When a default stop lies beyond the limit, the
        // position becomes 1440, the index is 0 and the kind is still untouched.
        int32_t position = -7;
        TTabKind kind = TTabKind::tkCenter;
        EXPECT_EQ(h.TabFindNext(c.x, c.limit, c.defaultTab, kind, position), c.index);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(kind, c.kind);
    }
}

// A holder without stops takes those of its style, and the index 0 then counts within the style's
// list, not the holder's. Using it with TabGet on h would find no such stop there.
TEST(AttrHolderTabs, FindNextUsesTheStyleWhenTheHolderHasNoStops) {
    World w;
    w.sheet.Add(101, &w.props).TextStyle()->TabAdd(900, TTabKind::tkRight, 0, 0);
    TLXOTextStyle h(&w.props);
    h.SetStyleID(101);
    int32_t position = 0;
    TTabKind kind = TTabKind::tkLeft;
    EXPECT_EQ(h.TabFindNext(0, INT32_MAX, 720, kind, position), 0);
    EXPECT_EQ(position, 900);
    EXPECT_EQ(kind, TTabKind::tkRight);
    EXPECT_EQ(h.FirstTabPos(), 900);
    TLXOTextStyle none(nullptr);
    EXPECT_EQ(none.FirstTabPos(), 0);
}

TEST(AttrHolderTabs, FindPrev) {
    struct Case {
        const char* name;
        std::vector<int32_t> stops;
        int32_t x, defaultTab;
        int32_t index, position;
    };
    // Only positions strictly below x count, and a default stop at 0 is no stop, so 720 finds
    // nothing. Of a stop and a default stop the nearer one wins: 1000 beats 720 for x = 1100, but
    // 1440 beats 300 for x = 1500. When the holder has stops and none lies before x, the default
    // stops are not tried.
    const Case kCases[] = {
        {"default stop below x", {}, 1500, 720, 10000, 1440},
        {"no default stop at 0", {}, 720, 720, -1, 0},
        {"stop before x", {300, 1000, 2000}, 1100, 720, 1, 1000},
        {"default stop nearer than the stop", {300}, 1500, 720, 10000, 1440},
        {"stops but none before x", {2000}, 1500, 720, -1, 0},
        {"no default: the stop or nothing", {300}, 1500, 0, 0, 300},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TLXOTextStyle h(nullptr);
        for (int32_t p : c.stops) h.TabAdd(p, TTabKind::tkLeft, 0, 0);
        // Unlike TabFindNext, a search without a result writes the position, as 0. The marker -1
        // must not survive in any of these cases.
        int32_t position = -1;
        TTabKind kind = TTabKind::tkRight;
        EXPECT_EQ(h.TabFindPrev(c.x, position, c.defaultTab, kind), c.index);
        EXPECT_EQ(position, c.position);
    }
}

TEST(AttrHolderBorders, SingleBordersFallBackToAllSides) {
    TTestProps props;
    TLXOTextStyle h(&props);
    // Without border flags no side is enabled, and -1 says so. This differs from 0, which means an
    // enabled border with no visible width.
    EXPECT_EQ(h.GetBorderWidth(0), -1);
    h.SetAttr(AttrCode::BorderFlags, 0x1 | 0x8);  // left and bottom
    h.SetAttr(AttrCode::BorderWidth, 10);         // BorderWidth, all sides
    EXPECT_EQ(h.GetBorderWidth(0), 0);            // 10 twips or less read as 0
    h.SetAttr(AttrCode::BorderWidth, 15);
    EXPECT_EQ(h.GetBorderWidth(0), 15);
    EXPECT_EQ(h.GetBorderWidth(1), -1);     // top is not enabled
    // A value for one side goes before the value for all sides: the bottom now has 40 while the
    // left keeps the general 15. Types follow the same rule below, with 5 for the left and the
    // general 2 for the bottom.
    h.SetAttr(AttrCode::BorderWidthB, 40);  // BorderWidthB
    EXPECT_EQ(h.GetBorderWidth(3), 40);
    EXPECT_EQ(h.GetBorderType(0), 0);
    h.SetAttr(AttrCode::BorderType, 2);
    h.SetAttr(AttrCode::BorderTypeL, 5);
    EXPECT_EQ(h.GetBorderType(0), 5);
    EXPECT_EQ(h.GetBorderType(3), 2);
    EXPECT_EQ(h.GetBorderColor(0), 0);  // index 0
    h.SetAttr(AttrCode::BorderColor, 1);
    EXPECT_EQ(h.GetBorderColor(0), 0x0000FF);
    EXPECT_EQ(h.GetBorderColor(1), kLXONoColor);
    EXPECT_EQ(h.GetBorderType(9), -1);
    // Number 11 answers the general type even though the flags 0x9 do not hold such a bit, while 9
    // gives -1 like a side that is not enabled.
    EXPECT_EQ(h.GetBorderType(11), 2);

    TLXOBorderInfo info;
    EXPECT_TRUE(h.GetBorders(info, false, true));
    // Bits 0 and 3 come from the flags 0x9. Bit 9 is not in them and appears together with
    // AllSides, because general values were found. Those then fill each slot, so the left type 5
    // and the bottom width 40 do not show up in this result.
    EXPECT_EQ(info.Enabled, (1u << 0) | (1u << 3) | (1u << 9));
    EXPECT_EQ(info.AllSides, 1);
    EXPECT_EQ(info.AllType, 2);
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(info.Types[i], 2);  // all sides win for every slot
    EXPECT_EQ(info.Widths[3], 15);

    TLXOTextStyle own(&props);
    own.SetAttr(AttrCode::BorderFlags, 0x2);
    own.SetAttr(AttrCode::BorderTypeT, 4);  // BorderTypeT
    own.SetAttr(AttrCode::BorderTypeL, 7);  // BorderTypeL, not enabled
    TLXOBorderInfo mixed;
    mixed.Types[1] = 9;
    EXPECT_TRUE(own.GetBorders(mixed, false, false));
    // The second argument decides about slots that are already filled. With false the 9 stays,
    // with true it becomes the 4 of the top side. The left type 7 is not copied in either call, as
    // its side is not enabled in the flags 0x2.
    EXPECT_EQ(mixed.Types[1], 9);  // only an empty slot is filled
    EXPECT_TRUE(own.GetBorders(mixed, true, false));
    EXPECT_EQ(mixed.Types[1], 4);
    EXPECT_EQ(mixed.Types[0], 0);
    EXPECT_EQ(mixed.AllSides, 0);
}

TEST(AttrHolderBorders, HashCoversFlagsAndIndents) {
    TLXOTextStyle h(nullptr);
    h.SetAttr(AttrCode::IndentLeft, 720);
    EXPECT_EQ(h.GetBorderHash(), 0);  // no border flags
    // The hash is computed on demand and then kept. Asking for it clears the outdated mark, even
    // when the answer is 0, and a later change of a border attribute sets the mark again.
    EXPECT_EQ(h.StateFlags() & TLXOTextStyle::kBorderHashOutdated, 0);
    h.SetAttr(AttrCode::BorderFlags, 0x80);  // no low seven bits
    EXPECT_NE(h.StateFlags() & TLXOTextStyle::kBorderHashOutdated, 0);
    EXPECT_EQ(h.GetBorderHash(), 0);
    h.SetAttr(AttrCode::BorderFlags, 0x1);
    const uint16_t first = h.GetBorderHash();
    EXPECT_NE(first, 0);
    // A changed indent must also make the kept hash outdated, or the old number would be returned
    // here. Going back to 720 restores the first hash, so it depends on the current values and not
    // on their history.
    h.SetAttr(AttrCode::IndentLeft, 1440);
    EXPECT_NE(h.GetBorderHash(), first);
    h.SetAttr(AttrCode::IndentLeft, 720);
    EXPECT_EQ(h.GetBorderHash(), first);
    // The attributes are set in a different order than in h, flags before indent, and still give
    // the same hash. Two holders with equal borders and indents can therefore be matched by it.
    TLXOTextStyle same(nullptr);
    same.SetAttr(AttrCode::BorderFlags, 0x1);
    same.SetAttr(AttrCode::IndentLeft, 720);
    same.SetAttr(AttrCode::Alignment, 3);  // not part of the hash
    EXPECT_EQ(same.GetBorderHash(), first);
}

TEST(AttrHolderBulk, DeleteRangesAndGroups) {
    struct Case {
        const char* name;
        bool par, chars, borders;
        std::vector<int32_t> left;
    };
    // Border codes belong to the paragraph group as well, so deleting paragraph codes removes them
    // too, while the border group leaves IndentLeft alone. BoxMarginLeft belongs to none of the
    // three groups and survives each case.
    const Case kCases[] = {
        {"paragraph codes", true, false, false, {AttrCode::CharFontSize, AttrCode::BoxMarginLeft}},
        {"character codes",
         false,
         true,
         false,
         {AttrCode::IndentLeft, AttrCode::BorderTypeL, AttrCode::BorderFlags,
          AttrCode::BoxMarginLeft}},
        {"border codes",
         false,
         false,
         true,
         {AttrCode::CharFontSize, AttrCode::IndentLeft, AttrCode::BoxMarginLeft}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TLXOTextStyle h(nullptr);
        for (uint8_t code : {AttrCode::CharFontSize, AttrCode::IndentLeft, AttrCode::BorderTypeL,
                             AttrCode::BorderFlags, AttrCode::BoxMarginLeft})
            h.SetAttr(code, 1);
        h.DeleteGroups(c.par, c.chars, c.borders);
        EXPECT_EQ(Codes(h), c.left);
    }
    TLXOTextStyle h(nullptr);
    for (uint8_t code : {AttrCode::CharFont, AttrCode::CharStyleSheet, AttrCode::IndentLeft,
                         kAttrLastParCode, AttrCode::BorderTypeL})
        h.SetAttr(code, 1);
    h.ClearCharAttrs(false);
    EXPECT_EQ(Codes(h), (std::vector<int32_t>{AttrCode::IndentLeft, kAttrLastParCode,
                                              AttrCode::BorderTypeL}));
    // With true the paragraph codes go as well, up to and including kAttrLastParCode. BorderTypeL,
    // code 60, lies beyond that end and stays, in contrast to DeleteGroups above, which counts it
    // as a paragraph code.
    h.ClearCharAttrs(true);
    EXPECT_EQ(Codes(h), (std::vector<int32_t>{60}));
    h.DeleteAttrs({AttrCode::BorderTypeL, AttrCode::BorderTypeT});
    EXPECT_TRUE(h.Attrs().empty());
}

TEST(AttrHolderBulk, AssignAndCompare) {
    TLXOTextStyle a(nullptr);
    a.SetAttr(AttrCode::IndentLeft, 1);
    a.SetAttr(AttrCode::IndentRight, 2);
    a.SetAttr(AttrCode::CharFontSize, 1000);
    a.TabAdd(720, TTabKind::tkLeft, 0, 0);
    TLXOTextStyle b(nullptr);
    b.SetAttr(AttrCode::CharFontSize, 1000);
    b.SetAttr(AttrCode::IndentRight, 2);
    b.SetAttr(AttrCode::IndentLeft, 1);
    // Only the attribute entries are compared. The two holders are equal here although a has a tab
    // stop and b has none, so a full comparison needs TabsEqual as well.
    EXPECT_TRUE(a.AttrsEqual(&b));  // order ignored
    b.SetAttr(AttrCode::IndentLeft, 5);
    EXPECT_FALSE(a.AttrsEqual(&b));
    EXPECT_FALSE(a.AttrsEqual(nullptr));

    TLXOTextStyle locked(nullptr);
    locked.SetLayoutFlags(TLXOTextStyle::kTabsLocked);
    locked.TabAdd(100, TTabKind::tkLeft, 0, 0);
    // The lock does not stop TabAdd, which worked above. It keeps the stops out of bulk changes:
    // AssignAttrs does not bring in the stop at 720, and ClearAttrs does not remove the one at
    // 100. An unlocked holder follows in both.
    locked.AssignAttrs(&a);
    EXPECT_TRUE(locked.AttrsEqual(&a));
    EXPECT_EQ(locked.TabFind(100), 0);  // tabs locked
    locked.ClearAttrs();
    EXPECT_TRUE(locked.Attrs().empty());
    EXPECT_EQ(locked.TabCount(), 1);
    TLXOTextStyle open(nullptr);
    open.AssignAttrs(&a);
    EXPECT_TRUE(open.TabsEqual(&a));
    open.ClearAttrs();
    EXPECT_EQ(open.TabCount(), 0);

    TLXOTextStyle range(nullptr);
    range.SetAttr(AttrCode::Alignment, 1);
    // The range, whose end is included, limits what is copied and not what is removed. Alignment
    // lies outside it and is lost anyway, because the holder's own list is replaced. Copied
    // entries keep the order of the source.
    range.AssignAttrRange(&a, 0, AttrCode::IndentLeft);
    EXPECT_EQ(Codes(range), (std::vector<int32_t>{AttrCode::IndentLeft, AttrCode::CharFontSize}));
}

TEST(AttrHolderBulk, MergeAttrRange) {
    TLXOTextStyle other(nullptr);
    other.SetAttr(AttrCode::CharStyleMask, 0x3);
    other.SetAttr(AttrCode::CharStyleON, 0x3);
    other.SetAttr(AttrCode::IndentLeft, 720);
    other.SetAttr(AttrCode::Alignment, 2);
    other.TabAdd(500, TTabKind::tkLeft, 0, 0);

    TLXOTextStyle own(nullptr);
    own.SetAttr(AttrCode::IndentLeft, 100);
    own.SetAttr(AttrCode::CharStyleMask, 0x1);  // bold decided (off)
    own.SetAttr(AttrCode::CharStyleON, 0x0);
    // Without override an own value stays, but the two style codes are merged bit by bit. Bit 0x1
    // is decided here as off, so only 0x3 without 0x1, that is 0x2, is taken into ON, and the mask
    // becomes 0x1 | 0x3 = 0x3. ON must be worked out against the old mask, or bold would be lost
    // or switched on wrongly.
    own.MergeAttrs(&other, false);
    EXPECT_EQ(own.GetAttr(AttrCode::IndentLeft, 0), 100);   // kept
    EXPECT_EQ(own.GetAttr(AttrCode::CharStyleMask, 0), 3);  // all bits of the other
    EXPECT_EQ(own.GetAttr(AttrCode::CharStyleON, 0), 2);    // only undecided bits
    EXPECT_EQ(own.GetAttr(AttrCode::Alignment, 0), 2);      // appended
    EXPECT_EQ(Codes(own), (std::vector<int32_t>{AttrCode::IndentLeft, AttrCode::CharStyleMask,
                                                AttrCode::CharStyleON, AttrCode::Alignment}));
    EXPECT_EQ(own.TabCount(), 0);

    TLXOTextStyle over(nullptr);
    over.SetAttr(AttrCode::IndentLeft, 100);
    // Both ends of the range are included, so 17 to 17 covers exactly IndentLeft. With override
    // its 100 gives way to 720, and none of the other entries are added.
    over.MergeAttrRange(&other, true, 17, 17);
    EXPECT_EQ(Codes(over), (std::vector<int32_t>{17}));
    EXPECT_EQ(over.GetAttr(AttrCode::IndentLeft, 0), 720);

    TLXOTextStyle empty(nullptr);
    empty.MergeAttrs(&other, false);  // an empty holder takes everything, tabs included
    EXPECT_TRUE(empty.AttrsEqual(&other));
    EXPECT_EQ(empty.TabCount(), 1);
}

TEST(AttrHolderBulk, CodeSetsOfOtherHolders) {
    TLXOTextStyle other(nullptr);
    other.SetAttr(AttrCode::IndentLeft, 720);
    other.SetAttr(AttrCode::IndentRight, 5);
    other.SetAttr(AttrCode::Alignment, 1);

    TLXOTextStyle missing(nullptr);
    missing.SetAttr(AttrCode::IndentRight, 9);
    // Only the codes are taken over, not the values: IndentLeft is added with 0 and not with 720.
    // IndentRight is already there, and Alignment lies outside the range, so neither is added.
    missing.AddMissingCodes(&other, AttrCode::IndentLeft, AttrCode::SpaceBefore);
    EXPECT_EQ(Codes(missing), (std::vector<int32_t>{AttrCode::IndentRight, AttrCode::IndentLeft}));
    EXPECT_EQ(missing.GetAttr(AttrCode::IndentLeft, -1), 0);

    TLXOTextStyle common(nullptr);
    common.SetAttr(AttrCode::IndentLeft, 720);
    common.SetAttr(AttrCode::IndentRight, 6);
    common.SetAttr(AttrCode::CharFontSize, 1);
    // An entry stays only if the other holder has the same code with the same value. IndentRight
    // goes because 6 differs from 5, and CharFontSize goes because the other holder lacks it. A
    // null holder means nothing to compare with and leaves the list as it is.
    common.KeepCommonAttrs(&other);
    EXPECT_EQ(Codes(common), (std::vector<int32_t>{17}));
    common.KeepCommonAttrs(nullptr);
    EXPECT_EQ(common.Attrs().size(), 1u);

    TLXOTextStyle ofStyle(nullptr);
    ofStyle.SetAttr(AttrCode::IndentLeft, 720);
    ofStyle.SetAttr(AttrCode::IndentRight, 6);
    // The opposite of KeepCommonAttrs: entries that repeat the style's value are dropped as
    // redundant, and IndentRight stays because 6 differs from the style's 5.
    ofStyle.RemoveAttrsOfStyle(&other);
    EXPECT_EQ(Codes(ofStyle), (std::vector<int32_t>{18}));

    TLXOTextStyle ofCodes(nullptr);
    ofCodes.SetAttr(AttrCode::IndentLeft, 1);
    ofCodes.SetAttr(AttrCode::IndentRight, 6);
    ofCodes.SetAttr(AttrCode::CharFontSize, 1);
    // Here the code alone decides. Both indents are removed although their values, 1 and 6, differ
    // from the other holder's 720 and 5.
    ofCodes.DeleteAttrsOfCodes(&other);
    EXPECT_EQ(Codes(ofCodes), (std::vector<int32_t>{3}));
}

// Undo is recorded only when the properties are linked to a document, even though this paragraph
// already reaches one through its block. Setting and deleting each record one step with the
// changed holder as the element, while the bulk ClearAttrs records none, so its caller has to take
// care of undo.
TEST(AttrHolderUndo, ChangesRecordAttributeUndoWhenLinked) {
    World w;
    TTestParagraph par(&w.props, &w.block);
    par.SetAttr(AttrCode::IndentLeft, 1);
    EXPECT_TRUE(w.doc.UndoCalls.empty());  // properties not linked to a document
    w.Link();
    par.SetAttr(AttrCode::IndentLeft, 2);
    par.DeleteAttr(AttrCode::IndentLeft);
    par.ClearAttrs();  // no undo
    ASSERT_EQ(w.doc.UndoCalls.size(), 2u);
    EXPECT_EQ(w.doc.UndoCalls[0].Element, &par);
    EXPECT_EQ(w.doc.UndoCalls[0].Kind, 5);
    // A style holder asks the properties' document.
    TLXOTextStyle style(&w.props);
    style.SetAttrBits(AttrCode::Alignment, 1);
    ASSERT_EQ(w.doc.UndoCalls.size(), 3u);
    EXPECT_EQ(w.doc.UndoCalls[2].Element, &style);
}

// Names are matched without regard to case, and only the number of the style is stored.
// GetStyleName therefore gives the sheet's spelling "Note" after "note" was set. An unknown name
// sets the number to 0 instead of keeping the former style.
TEST(AttrHolderStyles, ReferencesByNameAndNumber) {
    World w;
    TLXOTextStyle& body = *w.sheet.Add(101, &w.props, "Body").TextStyle();
    TLXOTextStyle& note = *w.sheet.Add(102, &w.props, "Note").TextStyle();
    w.sheet.Add(103, &w.props, "p.aside");
    note.SetStyleID(101);
    TTestParagraph par(&w.props, &w.block);
    par.SetStyleName("note");
    EXPECT_EQ(par.StyleID(), 102);
    // A paragraph looks names up under its element.
    par.SetStyleName("aside");
    EXPECT_EQ(par.StyleID(), 103);
    par.SetStyleName("note");
    EXPECT_EQ(par.GetStyleName(), "Note");
    EXPECT_EQ(par.GetStyleElement()->ID(), 102);
    par.SetStyleName("missing");
    EXPECT_EQ(par.StyleID(), 0);
    TLXOTextStyle plain(&w.props);
    plain.SetStyleName("aside");  // a plain holder has no element
    EXPECT_EQ(plain.StyleID(), 0);
    plain.SetStyleName("Body");
    EXPECT_EQ(plain.StyleID(), 101);
    plain.SetNamedStyle(&note);
    EXPECT_EQ(plain.StyleID(), 102);
    // Body based on Note would close a circle: the reference becomes 0.
    body.SetNamedStyle(&note);
    EXPECT_EQ(body.StyleID(), 0);
    // The circle check also applies when the style is given by name, not just by holder. Note is
    // based on 101, which is Body itself.
    body.SetStyleName("Note");
    EXPECT_EQ(body.StyleID(), 0);
}

TEST(AttrHolderStyles, ApplyStyleDropsTheCodesTheStyleDefines) {
    struct Case {
        const char* name;
        bool par, chars;
        std::vector<int32_t> left;
    };
    // Only codes that the style defines can be dropped, so Alignment stays in each case.
    // CharStyleSheet goes with the paragraph codes here and not with the character codes, although
    // ClearCharAttrs removes it together with the latter.
    const Case kCases[] = {
        {"neither",
         false,
         false,
         {AttrCode::CharFontSize, AttrCode::CharStyleSheet, AttrCode::IndentLeft,
          AttrCode::Alignment}},
        {"paragraph codes", true, false, {AttrCode::CharFontSize, AttrCode::Alignment}},
        {"character codes",
         false,
         true,
         {AttrCode::CharStyleSheet, AttrCode::IndentLeft, AttrCode::Alignment}},
        {"both", true, true, {AttrCode::Alignment}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        World w;
        TLXOTextStyle& style = *w.sheet.Add(101, &w.props, "Body").TextStyle();
        // The style uses 9 and the holder 1, so the values differ on purpose: an own entry is
        // dropped because the style defines its code, not because the two agree.
        for (uint8_t code :
             {AttrCode::CharFontSize, AttrCode::CharStyleSheet, AttrCode::IndentLeft})
            style.SetAttr(code, 9);
        TLXOTextStyle h(&w.props);
        for (uint8_t code : {AttrCode::CharFontSize, AttrCode::CharStyleSheet, AttrCode::IndentLeft,
                             AttrCode::Alignment})
            h.SetAttr(code, 1);
        h.ApplyStyleID(101, c.par, c.chars);
        EXPECT_EQ(h.StyleID(), 101);
        EXPECT_EQ(Codes(h), c.left);
    }
    World w;
    w.sheet.Add(101, &w.props, "Body");
    TLXOTextStyle h(&w.props);
    h.ApplyStyleName("body", true, true);
    EXPECT_EQ(h.StyleID(), 101);
    // An unknown name still counts as a change and takes the holder off the style it had, 101.
    h.ApplyStyleName("nothing", true, true);
    EXPECT_EQ(h.StyleID(), 0);
}

TEST(AttrHolderChars, EntriesFromHoldersAndBack) {
    World w;
    TLXOTextStyle h(&w.props);
    h.SetAttr(AttrCode::CharFontSize, 1200);
    h.SetAttr(AttrCode::CharFont, 0x12345);  // low 16 bits in the entry
    h.SetCharStyles(0x1);
    h.SetAttr(AttrCode::IndentLeft, 720);  // not a character code
    // The character attributes are looked up in the shared cache as one entry, and equal sets
    // share an index. The second holder lists them in another order and has no indent, yet gets 1
    // as well, since 0x12345 cut to 16 bits is 0x2345.
    const int32_t index = h.GetCharAttrIndex();
    EXPECT_EQ(index, 1);
    TLXOTextStyle same(&w.props);
    same.SetCharStyles(0x1);
    same.SetAttr(AttrCode::CharFont, 0x2345);
    same.SetAttr(AttrCode::CharFontSize, 1200);
    EXPECT_EQ(same.GetCharAttrIndex(), index);
    TLXOCharAttrEntry e;
    ASSERT_TRUE(w.props.AttrCache().GetEntry(static_cast<uint32_t>(index), e));
    EXPECT_EQ(e.Slot(AttrCode::CharFont), 0x2345);
    EXPECT_EQ(e.Slot(AttrCode::CharStyleMask), 1);
    EXPECT_EQ(e.Slot(AttrCode::CharStyleON), 1);

    TLXOTextStyle back(&w.props);
    back.SetAttr(AttrCode::CharColor, 4);
    back.SetAttr(AttrCode::IndentRight, 1);
    // The index may carry flag bits such as the one for misspelled words, and these must be
    // removed before the cache is asked. Character codes are replaced as a whole, so the colour
    // that the entry lacks disappears, while IndentRight is left alone.
    back.SetCharAttrIndex(static_cast<uint32_t>(index) | kAttrWordMisspelled);
    EXPECT_EQ(back.GetAttr(AttrCode::CharFontSize, 0), 1200);
    EXPECT_EQ(back.GetAttr(AttrCode::CharFont, 0), 0x2345);
    EXPECT_EQ(back.GetAttr(AttrCode::CharColor, -1), -1);
    EXPECT_EQ(back.GetAttr(AttrCode::IndentRight, 0), 1);
    // Index 0 stands for no character attributes. It clears them all and leaves just code 18,
    // IndentRight.
    back.SetCharAttrIndex(0);
    EXPECT_EQ(Codes(back), (std::vector<int32_t>{18}));
    TLXOTextStyle empty(&w.props);
    EXPECT_EQ(empty.GetCharAttrIndex(), 0);
}

TEST(AttrHolderChars, EffectiveAttributesThroughTheStyleChain) {
    World w;
    TLXOTextStyle& outer = *w.sheet.Add(101, &w.props).TextStyle();
    TLXOTextStyle& inner = *w.sheet.Add(102, &w.props).TextStyle();
    inner.SetStyleID(101);
    outer.SetAttr(AttrCode::CharFontSize, 1000);
    outer.SetAttr(AttrCode::CharFont, 2);
    outer.SetCharStyles(0x1);  // bold
    inner.SetAttr(AttrCode::CharFontSize, 1200);
    TLXOTextStyle h(&w.props);
    h.SetStyleID(102);
    h.SetAttr(AttrCode::CharColor, 3);
    h.SetCharStyles(0x2);  // italic

    TLXOCharAttrEntry e;
    // Filled in advance to show that GetCharAttrs starts from an empty entry: a slot that neither
    // the holder nor its styles set must not survive. MergeCharAttrs further down builds on the
    // entry it is given.
    e.SetSlot(AttrCode::CharHighlight, 5);
    // The nearest holder wins for plain values: size 1200 comes from style 102 and not 1000 from
    // 101, while font 2 is found only in 101. Style bits add up over the chain, so italic 0x2 and
    // bold 0x1 give 3.
    EXPECT_TRUE(h.GetCharAttrs(e, true, true));
    EXPECT_FALSE(e.Has(AttrCode::CharHighlight));
    EXPECT_EQ(e.Slot(AttrCode::CharFontSize), 1200);
    EXPECT_EQ(e.Slot(AttrCode::CharFont), 2);
    EXPECT_EQ(e.Slot(AttrCode::CharColor), 3);
    EXPECT_EQ(e.Slot(AttrCode::CharStyleMask), 3);
    EXPECT_EQ(e.Slot(AttrCode::CharStyleON), 3);

    TLXOCharAttrEntry own;
    EXPECT_TRUE(h.GetCharAttrs(own, false, true));
    EXPECT_FALSE(own.Has(AttrCode::CharFontSize));

    // Merging without override keeps what the entry already holds.
    TLXOCharAttrEntry pre;
    pre.SetSlot(AttrCode::CharFontSize, 800);
    pre.SetSlot(AttrCode::CharStyleMask, 0x2);
    pre.SetSlot(AttrCode::CharStyleON, 0x0);  // italic decided off
    // The entry has size 800 and italic decided as off, and both stay. From the chain it takes the
    // font and bold, whose bit is still undecided, so the mask becomes 0x2 | 0x1 = 3 and ON
    // becomes 1.
    EXPECT_TRUE(h.MergeCharAttrs(pre, true, false));
    EXPECT_EQ(pre.Slot(AttrCode::CharFontSize), 800);
    EXPECT_EQ(pre.Slot(AttrCode::CharFont), 2);
    EXPECT_EQ(pre.Slot(AttrCode::CharStyleMask), 3);
    EXPECT_EQ(pre.Slot(AttrCode::CharStyleON), 1);  // bold from the style, italic stays off
    TLXOCharAttrEntry plain;
    TLXOTextStyle nothing(&w.props);
    EXPECT_FALSE(nothing.MergeCharAttrs(plain, true, true));
}

TEST(AttrHolderChars, BlockStyleEndsAParagraphChain) {
    World w;
    w.sheet.Add(150, &w.props).TextStyle()->SetAttr(AttrCode::CharFontSize, 900);
    w.block.StyleNumber = 150;
    TTestParagraph par(&w.props, &w.block);
    par.SetAttr(AttrCode::CharFont, 1);
    TLXOCharAttrEntry e;
    // The paragraph has no style of its own, so size 900 can only come from style 150, which the
    // block names.
    EXPECT_TRUE(par.GetCharAttrs(e, true, true));
    EXPECT_EQ(e.Slot(AttrCode::CharFontSize), 900);
    EXPECT_EQ(e.Slot(AttrCode::CharFont), 1);
}

// The fields change their meaning with the opcode. SetAttr reads the attribute from Code, but
// IncAttr reads it from Value2 and takes Code as the lower limit, and TabMove takes Code as the
// new position. The order of arguments here is Value, Value2, Code.
TLXOAttrCommand Cmd(TLXOAttrOpcode op, int32_t value, int32_t value2 = 0, int32_t code = 0) {
    TLXOAttrCommand c;
    c.Opcode = static_cast<uint8_t>(op);
    c.Value = value;
    c.Value2 = value2;
    c.Code = code;
    return c;
}

TEST(AttrHolderCommands, HolderOpcodes) {
    World w;
    w.sheet.Add(101, &w.props).TextStyle()->SetAttr(AttrCode::Alignment, 1);
    TLXOTextStyle h(&w.props);
    h.SetAttr(AttrCode::CharFontSize, 1000);
    h.SetAttr(AttrCode::Alignment, 3);
    // The records run in order and build on each other. Setting bits 0x6 and clearing 0x2 leaves
    // 4. The increment by -2000 from a missing IndentFirst stops at the limit -100.
    // DeleteStyleCodes must follow SetStyleID, since it drops Alignment only because style 101
    // defines it.
    const TLXOAttrCommand cmds[] = {
        Cmd(TLXOAttrOpcode::SetAttr, 720, 0, AttrCode::IndentLeft),
        Cmd(TLXOAttrOpcode::SetAttrBits, 0, 0x6, AttrCode::IndentRight),
        Cmd(TLXOAttrOpcode::ClearAttrBits, 0, 0x2, AttrCode::IndentRight),
        Cmd(TLXOAttrOpcode::IncAttr, -2000, AttrCode::IndentFirst, -100),
        Cmd(TLXOAttrOpcode::CharSetSlot, 1400, 0,
            AttrCode::CharFontSize),  // character command: ignored here
        Cmd(TLXOAttrOpcode::TabSet, 1000, static_cast<int32_t>(TTabKind::tkRight)),
        Cmd(TLXOAttrOpcode::TabSet, 2000, 0),
        Cmd(TLXOAttrOpcode::TabMove, 2000, 0, 3000),
        Cmd(TLXOAttrOpcode::TabDelete, 1000),
        Cmd(TLXOAttrOpcode::SetStyleID, 101),
        Cmd(TLXOAttrOpcode::DeleteStyleCodes, 0),
        Cmd(TLXOAttrOpcode::DeleteAttr, 0, 0, 500),  // not a code: skipped
    };
    // The second argument is the index of the last record, not their number: 11 for twelve
    // records. A count of -1 runs them all.
    h.ApplyCommands(cmds, 11, -1);
    EXPECT_EQ(h.GetAttr(AttrCode::IndentLeft, 0), 720);
    EXPECT_EQ(h.GetAttr(AttrCode::IndentRight, 0), 4);
    EXPECT_EQ(h.GetAttr(AttrCode::IndentFirst, 0), -100);
    EXPECT_EQ(h.GetAttr(AttrCode::CharFontSize, 0), 1000);
    EXPECT_EQ(h.TabCount(), 1);
    EXPECT_EQ(h.TabFind(3000), 0);
    EXPECT_EQ(h.StyleID(), 101);
    EXPECT_EQ(h.GetAttr(AttrCode::Alignment, -1), -1);

    const TLXOAttrCommand more[] = {
        Cmd(TLXOAttrOpcode::DeleteCharCodes, 0),
        Cmd(TLXOAttrOpcode::TabClear, 0),
        Cmd(TLXOAttrOpcode::DeleteParCodes, 0),
    };
    // A count beyond the records is limited to them.
    h.ApplyCommands(more, 2, 10);
    EXPECT_TRUE(h.Attrs().empty());
    EXPECT_EQ(h.TabCount(), 0);
    h.SetAttr(AttrCode::Alignment, 1);
    const TLXOAttrCommand clear[] = {Cmd(TLXOAttrOpcode::ClearAttrs, 0),
                                     Cmd(TLXOAttrOpcode::SetAttr, 1, 0, AttrCode::CharFontSize)};
    h.ApplyCommands(clear, 1, 1);  // only the first
    EXPECT_TRUE(h.Attrs().empty());
}

TEST(AttrHolderCommands, IndentSteps) {
    World w;
    w.doc.Header()->SetDefaultTabstop(720);
    TTestParagraph par(&w.props, &w.block);
    const TLXOAttrCommand increase = Cmd(TLXOAttrOpcode::IndentStep, 1);
    const TLXOAttrCommand decrease = Cmd(TLXOAttrOpcode::IndentStep, -1);
    par.ApplyCommands(&increase, 0, 1);
    EXPECT_EQ(par.GetAttr(AttrCode::IndentLeft, -1), 720);
    par.ApplyCommands(&increase, 0, 1);
    EXPECT_EQ(par.GetAttr(AttrCode::IndentLeft, -1), 1440);
    par.ApplyCommands(&decrease, 0, 1);
    par.ApplyCommands(&decrease, 0, 1);
    // Going back to the left edge stores an explicit 0 instead of deleting the entry. The
    // difference matters, as a missing entry would let the indent of a style show through again.
    int32_t v = -1;
    EXPECT_TRUE(par.FindAttr(AttrCode::IndentLeft, v));
    EXPECT_EQ(v, 0);

    // The text area limits the increase: 1000 wide, minus 360.
    w.section->SetPageWidth(1000 + 1880 + 1880);
    TTestParagraph narrow(&w.props, &w.block);
    narrow.ApplyCommands(&increase, 0, 1);
    narrow.ApplyCommands(&increase, 0, 1);
    // The first step would reach 720 but stops at 1000 - 360 = 640, and the second step cannot go
    // any further.
    EXPECT_EQ(narrow.GetAttr(AttrCode::IndentLeft, -1), 640);

    // A hanging indent follows the left indent.
    TTestParagraph hanging(&w.props, &w.block);
    hanging.SetAttr(AttrCode::IndentFirst, -360);
    // The step down by 720 would give a negative left indent. It ends at 360 because the first
    // line starts 360 to the left of it, and 360 - 360 = 0 is as far left as that line may go.
    hanging.ApplyCommands(&decrease, 0, 1);
    EXPECT_EQ(hanging.GetAttr(AttrCode::IndentLeft, -1), 360);
    EXPECT_EQ(hanging.GetAttr(AttrCode::IndentFirst, 0), -360);

    // A holder outside a document steps by 360.
    TLXOTextStyle style(&w.props);
    style.ApplyCommands(&increase, 0, 1);
    EXPECT_EQ(style.GetAttr(AttrCode::IndentLeft, -1), 360);
}

TEST(AttrHolderCommands, HangingIndentStep) {
    World w;
    TTestParagraph par(&w.props, &w.block);
    par.SetAttr(AttrCode::IndentLeft, 0);
    const TLXOAttrCommand step = Cmd(TLXOAttrOpcode::HangingIndentStep, 0);
    // A value of 0 means that the default tab distance is used: the left indent moves to 720, and
    // the first line is pulled back by the same amount, so it still starts at 0.
    par.ApplyCommands(&step, 0, 1);
    EXPECT_EQ(par.GetAttr(AttrCode::IndentLeft, -1), 720);
    EXPECT_EQ(par.GetAttr(AttrCode::IndentFirst, 0), -720);
    const TLXOAttrCommand sized = Cmd(TLXOAttrOpcode::HangingIndentStep, 500);
    par.ApplyCommands(&sized, 0, 1);
    EXPECT_EQ(par.GetAttr(AttrCode::IndentLeft, -1), 720);  // a stop before it: left stays
    EXPECT_EQ(par.GetAttr(AttrCode::IndentFirst, 0), 220);
}

TEST(AttrHolderCommands, NumberingStyleRules) {
    World w;
    TLXORTFNumberingStyle& outline = w.numbering.Add(7, &w.props);
    outline.Group = 1;
    outline.LevelInGroup = 9;
    outline.TextStyle()->SetAttr(AttrCode::IndentLeft, 1080);
    outline.TextStyle()->SetAttr(AttrCode::IndentFirst, -360);
    TTestParagraph par(&w.props, &w.block);
    par.SetAttr(AttrCode::NumberStyle, 7);
    par.SetAttr(AttrCode::NumberLevel, 9);
    const TLXOAttrCommand deeper = Cmd(TLXOAttrOpcode::IncAttr, 1, AttrCode::NumberLevel, 0);
    // The paragraph is already on level 9 of a numbering style that belongs to a group, so one
    // more step has no effect.
    par.ApplyCommands(&deeper, 0, 1);
    EXPECT_EQ(par.GetAttr(AttrCode::NumberLevel, 0), 9);  // clamped within the outline
    const TLXOAttrCommand indent = Cmd(TLXOAttrOpcode::IndentStep, 1);
    par.ApplyCommands(&indent, 0, 1);
    // While the numbering rules apply, a step takes both indents from the numbering style, 1080
    // and -360, and not the distance of a tab stop.
    EXPECT_EQ(par.GetAttr(AttrCode::IndentLeft, 0), 1080);
    EXPECT_EQ(par.GetAttr(AttrCode::IndentFirst, 0), -360);

    // With the engine's numbering option the rules are off.
    w.doc.IgnoreNumbering = true;
    par.ApplyCommands(&deeper, 0, 1);
    EXPECT_EQ(par.GetAttr(AttrCode::NumberLevel, 0), 10);
    // A style holder never clamps.
    TLXOTextStyle style(&w.props);
    style.SetAttr(AttrCode::NumberStyle, 7);
    const TLXOAttrCommand up = Cmd(TLXOAttrOpcode::IncAttr, 12, AttrCode::NumberLevel, 0);
    // The level is missing and counts as 0, so adding 12 gives 12, well past the 9 that held the
    // paragraph back.
    style.ApplyCommands(&up, 0, 1);
    EXPECT_EQ(style.GetAttr(AttrCode::NumberLevel, 0), 12);
}

TEST(AttrHolderNumbering, FindNumberStyle) {
    World w;
    TLXORTFNumberingStyle& simple = w.numbering.Add(3, &w.props);
    TTestParagraph par(&w.props, &w.block);
    par.SetAttr(AttrCode::NumberStyle, 3);
    par.SetAttr(AttrCode::NumberLevel, 2);
    int32_t level = -1;
    // The results start with the opposite of what is expected, so each of them must really be
    // written by the call.
    bool noNumber = true;
    TLXORTFNumberingStyle* ns = nullptr;
    EXPECT_EQ(par.FindNumberStyle(level, noNumber, ns), simple.TextStyle());
    EXPECT_EQ(ns, &simple);
    EXPECT_EQ(level, 2);
    EXPECT_FALSE(noNumber);

    // Outline mode: the first holder of the chain with its own NumberMode.
    w.doc.SetOutlineMode(true);
    TLXOTextStyle& heading = *w.sheet.Add(101, &w.props, "Heading").TextStyle();
    heading.SetAttr(AttrCode::NumberMode, 1);
    heading.SetAttr(AttrCode::NumberLevel, 4);
    par.SetStyleID(101);
    // In outline mode the paragraph's own NumberStyle 3 and level 2 are passed over. The heading
    // is the result, the level 4 is its own, and there is no numbering style to hand out.
    EXPECT_EQ(par.FindNumberStyle(level, noNumber, ns), &heading);
    EXPECT_EQ(ns, nullptr);
    EXPECT_EQ(level, 4);
    EXPECT_FALSE(noNumber);
    // Without the style no holder in the chain has a NumberMode. The search then reports nothing
    // and resets the results, and it does not go back to the paragraph's NumberStyle, which is
    // still set.
    par.SetStyleID(0);
    EXPECT_EQ(par.FindNumberStyle(level, noNumber, ns), nullptr);
    EXPECT_EQ(level, 0);
    EXPECT_TRUE(noNumber);
}

TEST(AttrHolder, KeepAndTextAreaWidth) {
    World w;
    w.sheet.Add(101, &w.props).TextStyle()->SetAttr(AttrCode::ParKeepN, 1);
    TTestParagraph par(&w.props, &w.block);
    par.SetStyleID(101);
    // Neither flag is set on the paragraph itself, so the answer comes from its style. The
    // argument chooses between two separate attributes, and ParKeepN answers only for true.
    EXPECT_TRUE(par.GetKeep(true));
    EXPECT_FALSE(par.GetKeep(false));
    // The page width less both margins gives 12240 - 3760 = 8480. Once the section's properties
    // are gone there is nothing to measure, and the answer becomes INT32_MAX, no limit.
    EXPECT_EQ(par.GetTextAreaWidth(), 12240 - 1880 - 1880);
    w.doc.RemoveSectionProps(1);
    EXPECT_EQ(par.GetTextAreaWidth(), INT32_MAX);
    TLXOTextStyle style(&w.props);  // no document linked
    EXPECT_EQ(style.GetTextAreaWidth(), INT32_MAX);
}

}  // namespace
}  // namespace attrholder_test
}  // namespace richtext
