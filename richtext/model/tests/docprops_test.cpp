// Document properties: palette, font list and substitution, string table,
// document registration, Clear and Assign, and the font cache list.
#include "richtext/model/docprops.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "richtext/model/tests/attr_doubles.h"
#include "richtext/model/tests/test_engine.h"

namespace richtext {
namespace docprops_test {
namespace {

using testing::TTestDocument;
using testing::TTestEngine;
using testing::TTestProps;

// Colours hold red in the lowest byte, so 0x0000FF is red and the parts 0x60, 0x50, 0x40 make
// 0x405060. New colours are stored from index 16 on, and asking again returns the same index.
TEST(DocProps, PaletteIndicesOfColours) {
    TTestProps props;
    EXPECT_EQ(props.PaletteSize(), 256);
    EXPECT_EQ(props.GetColorNr(0x0000FF), 1);
    EXPECT_EQ(props.GetColorNr(0), 0);
    EXPECT_EQ(props.GetColorNr(0x405060), 16);
    EXPECT_EQ(props.GetColorNr(0x405060), 16);
    EXPECT_EQ(props.GetColorNrRGB(0x60, 0x50, 0x40), 16);
    EXPECT_EQ(props.GetColor(16), 0x405060);
    EXPECT_EQ(props.GetColor(15), 0);
    EXPECT_EQ(props.GetColor(12), 0xFFFFFF);
    EXPECT_EQ(props.GetColor(400), TLXORTFProps::kNoColor);
    EXPECT_EQ(props.GetColor(-1), TLXORTFProps::kNoColor);
    // Index 17 lies within the 256 entries but has not been handed out, so it counts as no colour,
    // just like an index out of range.
    EXPECT_EQ(props.GetColor(17), TLXORTFProps::kNoColor);
    EXPECT_EQ(props.UsedColorCount(), 17);
    // A colour equal to DefaultColor maps to 0 and takes up no new entry.
    props.DefaultColor = 0x123456;
    EXPECT_EQ(props.GetColorNr(0x123456), 0);
}

TEST(DocProps, PaletteGrowsByAHundred) {
    TTestProps props;
    // Fills the 240 free entries from 16 to 255 with different colours. The palette has to keep
    // its size until the next new colour, which gets 256 and makes it grow to 356.
    for (int32_t i = 16; i <= 255; ++i) ASSERT_EQ(props.GetColorNr(0x010000 + i), i);
    EXPECT_EQ(props.PaletteSize(), 256);
    EXPECT_EQ(props.GetColorNr(0x0A0B0C), 256);
    EXPECT_EQ(props.PaletteSize(), 356);
    EXPECT_EQ(props.GetColorNr(0x0A0B0D), 257);
    EXPECT_EQ(props.GetColor(256), 0x0A0B0C);
    EXPECT_EQ(props.GetColor(300), TLXORTFProps::kNoColor);
    // Clear brings back the 256 built-in entries.
    props.Clear("", false);
    EXPECT_EQ(props.PaletteSize(), 256);
    EXPECT_EQ(props.GetColorNr(0x0A0B0C), 16);
}

// Once there are substitute lines, a name that matches none of them is refused with -1. A single
// bare line is the exception and takes the place of any name. With "Foo, verdana", Foo matches no
// line, so the next name in the list is tried and stored in the spelling of the line, "Verdana".
TEST(DocProps, FontNamesAndSubstitution) {
    struct Case {
        const char* title;
        std::vector<std::string> substitutes;
        const char* name;
        int32_t index;       // expected answer (1: the next new entry)
        const char* stored;  // the name at that index
    };
    const Case kCases[] = {
        {"plain name added", {}, "Courier New", 1, "Courier New"},
        {"existing name ignoring case", {}, "  arial ", 0, "Arial"},
        {"blank name", {}, "   ", -1, ""},
        {"list takes its first name", {}, "Tahoma, Verdana", 1, "Tahoma"},
        {"one bare line replaces any name", {"Times New Roman"}, "Foo, Bar", 1, "Times New Roman"},
        {"alias line replaces its name", {"Helv=Arial"}, "helv", 0, "Arial"},
        {"alias line leaves other names alone", {"Helv=Arial"}, "Courier", -1, ""},
        {"second list entry accepted", {"Helv=Tahoma", "Verdana"}, "Foo, verdana", 1, "Verdana"},
        {"no line matches", {"Helv=Tahoma", "Verdana"}, "Foo", -1, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        TTestProps props;
        ASSERT_EQ(props.GetFontName(0), "Arial");
        // The default numbering styles' fonts follow the default font.
        const int32_t next = props.FontCount();
        // In the table 1 only means "a new entry"; the real index is the current length of the
        // font list, since the default fonts are already in it.
        const int32_t index = c.index == 1 ? next : c.index;
        // Set after the properties have built their default fonts, so the lines act only on the
        // name being tested.
        props.FontSubstitutes = c.substitutes;
        bool added = false;
        EXPECT_EQ(props.GetFontNr(c.name, added), index);
        EXPECT_EQ(props.GetFontName(index), c.stored);
        EXPECT_EQ(added, c.index >= 1);
    }
}

// FindOrAddFont takes its name as one name: a comma is part of it.
TEST(DocProps, FindOrAddFontTakesOneName) {
    struct Case {
        const char* title;
        std::vector<std::string> substitutes;
        const char* name;
        int32_t index;  // expected answer (1: the next new entry)
        const char* stored;
    };
    const Case kCases[] = {
        {"plain name added", {}, " Courier New ", 1, "Courier New"},
        {"existing name ignoring case", {}, "ARIAL", 0, "Arial"},
        {"comma kept in the name", {}, "Tahoma, Verdana", 1, "Tahoma, Verdana"},
        {"blank name", {}, "  ", -1, ""},
        {"alias line replaces its name", {"Helv=Arial"}, "helv", 0, "Arial"},
        {"no line matches", {"Helv=Tahoma", "Verdana"}, "Foo", -1, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        TTestProps props;
        const int32_t index = c.index == 1 ? props.FontCount() : c.index;
        props.FontSubstitutes = c.substitutes;
        // Starts out true, so the cases that add nothing prove that the call itself resets it.
        bool added = true;
        EXPECT_EQ(props.FindOrAddFont(c.name, added), index);
        EXPECT_EQ(props.GetFontName(index), c.stored);
        EXPECT_EQ(added, c.index >= 1);
        // Found the second time, not added again.
        if (index >= 0) {
            // A name that went through an alias line has to lead to the same entry again.
            EXPECT_EQ(props.FindOrAddFont(c.name, added), index);
            EXPECT_FALSE(added);
        }
    }
}

// The look-up beside the list answers as a walk of the list would: the
// first entry of the name, ASCII letters folded; it follows the list when
// the list is cleared or copied.
TEST(DocProps, FontLookUpFollowsTheList) {
    TTestProps props;
    const int32_t first = props.FontCount();
    bool added = false;
    for (int32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(props.FindOrAddFont("Font " + std::to_string(i), added), first + i);
    for (int32_t i = 2999; i >= 0; i -= 7) {
        EXPECT_EQ(props.FindOrAddFont("FONT " + std::to_string(i), added), first + i);
        EXPECT_FALSE(added);
    }
    // Letters beyond ASCII are not folded: another name.
    EXPECT_EQ(props.FindOrAddFont("\xC4rial", added), first + 3000);
    EXPECT_EQ(props.FindOrAddFont("\xE4rial", added), first + 3001);
    EXPECT_TRUE(added);
    TTestProps copy;
    // The copy needs a look-up of its own: it finds entry 17 and goes on counting at 3002, behind
    // all the copied names.
    copy.Assign(&props);
    EXPECT_EQ(copy.FindOrAddFont("font 17", added), first + 17);
    EXPECT_FALSE(added);
    EXPECT_EQ(copy.FindOrAddFont("New", added), first + 3002);
    // Numbering starts again at 0 after this. A look-up that was not emptied with the list would
    // still answer with the old index.
    props.ClearFonts();
    EXPECT_EQ(props.FindOrAddFont("font 17", added), 0);
    EXPECT_TRUE(added);
    EXPECT_EQ(props.FindOrAddFont("Font 18", added), 1);
    EXPECT_EQ(props.FindOrAddFont("FONT 17", added), 0);
}

TEST(DocProps, FontListEntries) {
    TTestProps props;
    auto names = [&props] {
        std::vector<std::string> list;
        for (int32_t i = 0; i < props.FontCount(); ++i) list.push_back(props.Font(i)->Name);
        return list;
    };
    // The default font, then the fonts of the default bullets.
    EXPECT_EQ(names(), (std::vector<std::string>{"Arial", "Wingdings", "Symbol"}));
    EXPECT_EQ(props.GetFontNr("System"), 3);
    // GetFontName is not a plain read of the entry: "System" is stored under its own name but
    // answered as "Arial".
    EXPECT_EQ(props.GetFontName(3), "Arial");
    EXPECT_EQ(props.Font(3)->Name, "System");
    EXPECT_EQ(props.GetFontName(5), "");
    EXPECT_EQ(props.FontCount(), 4);
    // While Locked is set, ClearFonts leaves the list alone and reports nothing.
    props.Locked = true;
    props.ClearFonts();
    EXPECT_EQ(props.FontCount(), 4);
    props.Locked = false;
    props.ClearFonts();
    EXPECT_EQ(props.FontCount(), 0);
    // Clear works on the emptied list too: it puts the given font at index 0 and adds the bullet
    // fonts again.
    props.Clear("Verdana", false);
    EXPECT_EQ(names(), (std::vector<std::string>{"Verdana", "Wingdings", "Symbol"}));
}

// Letter case does not matter, but a suffix is not treated alike for all names: "Wingdings 2"
// counts as a symbol font, while "Webdings 2" and "Symbol Pi" do not.
TEST(DocProps, SymbolFonts) {
    struct Case {
        const char* name;
        bool symbol;
    };
    const Case kCases[] = {{"Symbol", true},     {"symbol", true},           {"Wingdings 2", true},
                           {"WINGDINGS", true},  {"Webdings", true},         {"Webdings 2", false},
                           {"Symbol Pi", false}, {"Textil-Symbole 1", true}, {"Arial", false}};
    TTestProps props;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TLXORTFProps::IsSymbolFontName(c.name), c.symbol);
        EXPECT_EQ(props.IsSymbolFont(props.GetFontNr(c.name)), c.symbol);
    }
    EXPECT_FALSE(props.IsSymbolFont(99));
    const int32_t arial = props.GetFontNr("Arial");
    // The mark on the entry decides from here on, even though the name Arial alone would not make
    // it a symbol font.
    props.SetSymbolFont(arial, true);
    EXPECT_TRUE(props.IsSymbolFont(arial));
}

// The second text holds a zero in its middle and is built with an explicit length, because a plain
// literal would end there. Adding a text twice has to return the first index, and index 0 belongs
// to the empty text.
TEST(DocProps, StringTableKeepsEverySixteenBitValue) {
    TTestProps props;
    const std::u16string kTexts[] = {u"1.", std::u16string(u"\u00FF\u0000\u00FFx", 4), u"\u00FF",
                                     std::u16string(1, u'\0'), u"\u0100\uFFFF\u20AC"};
    std::vector<int32_t> indexes;
    const int32_t first = props.StringCount();  // after the default numbering texts
    for (const std::u16string& t : kTexts) indexes.push_back(props.AddString(t));
    for (size_t i = 0; i < indexes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(indexes[i], first + static_cast<int32_t>(i));
        EXPECT_EQ(props.GetString(indexes[i]), kTexts[i]);
        EXPECT_EQ(props.AddString(kTexts[i]), indexes[i]);
    }
    EXPECT_EQ(props.AddString(u""), 0);
    EXPECT_EQ(props.GetString(0), u"");
    EXPECT_EQ(props.GetString(-3), u"");
    EXPECT_EQ(props.GetString(props.StringCount()), u"");
    // Byte strings are widened one byte to one character, so "1." finds the entry made from the
    // wide text, and 0xE9 becomes U+00E9.
    EXPECT_EQ(props.AddString(std::string("1.")), first);
    EXPECT_EQ(props.GetString(props.AddString(std::string("\xE9"))), u"\u00E9");
    EXPECT_EQ(props.NextStringID(), 1);
    EXPECT_EQ(props.NextStringID(), 2);
}

// Each document gets one bit, and there are 31 to give out, so document i receives 1 << i.
// Attaching a document again returns the bit it already has and does not count it twice.
TEST(DocProps, DocumentsGetBitsOfTheirOwn) {
    TTestProps props;
    std::vector<std::unique_ptr<TTestDocument>> docs;
    for (int32_t i = 0; i < 31; ++i) {
        docs.push_back(std::make_unique<TTestDocument>());
        ASSERT_EQ(props.AttachDocument(docs.back().get()), 1u << i);
    }
    EXPECT_EQ(props.AttachDocument(docs[4].get()), 1u << 4);
    EXPECT_EQ(props.DocumentCount(), 31);
    // The 32nd document is refused, not left without a bit.
    TTestDocument extra;
    EXPECT_THROW(props.AttachDocument(&extra), platform::Exception);
    EXPECT_EQ(props.DocumentCount(), 31);
    // A refused SetProps must leave the document without properties and with bit 0, not half
    // attached.
    EXPECT_THROW(extra.SetProps(&props), platform::Exception);
    EXPECT_EQ(extra.DocumentProps(), nullptr);
    EXPECT_EQ(extra.PropsBit(), 0u);
    // A freed slot goes to the next document.
    props.DetachDocument(docs[2].get());
    EXPECT_EQ(props.DocumentCount(), 30);
    EXPECT_EQ(props.AttachDocument(&extra), 1u << 2);
    // The bit and the place in the list are independent: extra has the freed bit 2 but stands
    // last, at index 30.
    EXPECT_EQ(props.Documents(30), &extra);
    EXPECT_EQ(props.Documents(31), nullptr);
    // The third document was detached before, so it is detached a second time here; the count
    // still has to end at 0.
    for (auto& d : docs) props.DetachDocument(d.get());
    props.DetachDocument(&extra);
    EXPECT_EQ(props.DocumentCount(), 0);
}

TEST(DocProps, NotifyAllDocumentsMarksAndNotifies) {
    TTestProps props;
    TTestDocument a, b;
    TTestEngine engineA, engineB;
    a.SetProps(&props);
    b.SetProps(&props);
    a.AttachEngine(&engineA, true);
    b.AttachEngine(&engineB, true);
    // One call has to reach both documents, mark each for a new layout and send each view exactly
    // one 1006.
    props.NotifyAllDocuments();
    EXPECT_TRUE(a.ReformatNeeded());
    EXPECT_TRUE(b.ReformatNeeded());
    EXPECT_EQ(engineA.Codes, std::vector<int32_t>{1006});
    EXPECT_EQ(engineB.Codes, std::vector<int32_t>{1006});
}

TEST(DocProps, AssignCopiesTablesAndClearsTheAttributeTable) {
    TTestProps from, to;
    const int32_t courier = from.GetFontNr("Courier");
    from.GetColorNr(0x405060);
    const int32_t text = from.AddString(u"x.");
    // Takes the same index in this list as Courier has in the other, since both start with the
    // same default fonts. Finding Courier there afterwards shows that the list was replaced, not
    // merged.
    to.GetFontNr("Tahoma");
    TLXOCharAttrEntry entry;
    entry.SetSlot(AttrCode::CharFont, 1);
    ASSERT_GT(to.AttrCache().AddEntry(entry), 0);
    // Read after the changes made above, so the difference found later comes from Assign.
    const uint32_t version = to.Version();
    to.Assign(&from);
    EXPECT_NE(to.Version(), version);
    EXPECT_EQ(to.FontCount(), from.FontCount());
    EXPECT_EQ(to.GetFontName(courier), "Courier");
    EXPECT_EQ(to.GetColor(16), 0x405060);
    EXPECT_EQ(to.GetString(text), u"x.");
    TLXOCharAttrEntry back;
    EXPECT_FALSE(to.AttrCache().GetEntry(1, back));
    // Anything else goes to the platform's assign, which refuses.
    TTestDocument doc;
    EXPECT_THROW(to.Assign(&doc), platform::EConvertError);
}

// A cache object that serves one font index.
class TKeyObject : public TLXOCacheObject {
  public:
    explicit TKeyObject(int32_t fontIndex) : FFontIndex(fontIndex) {}
    // Only the font index decides; the other fields of the request are ignored.
    bool Matches(const TLXOFontRequest& request) const override {
        return request.FontIndex == FFontIndex;
    }

  private:
    int32_t FFontIndex;
};

TLXOFontRequest RequestFor(int32_t fontIndex) {
    TLXOFontRequest request;
    request.FontIndex = fontIndex;
    return request;
}

// Every Add takes the next stamp, so the counter is at 2 before the first look-up. Finding the
// older object gives it stamp 3, and finding it again changes nothing, because it is already the
// newest.
TEST(DocProps, CacheListStampsObjects) {
    TTestProps props;
    TLXOCacheList& list = props.CacheList();
    list.Add(std::make_unique<TKeyObject>(1));
    list.Add(std::make_unique<TKeyObject>(2));
    EXPECT_EQ(list.UseCounter(), 2u);
    // The list owns the objects, so this pointer is only borrowed and must not be used after
    // Clear.
    TLXOCacheObject* a = list.Find(RequestFor(1));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->LastUse, 3u);
    EXPECT_EQ(list.Find(RequestFor(1)), a);
    EXPECT_EQ(a->LastUse, 3u);  // already the newest stamp
    EXPECT_EQ(list.Find(RequestFor(3)), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace docprops_test
}  // namespace richtext
