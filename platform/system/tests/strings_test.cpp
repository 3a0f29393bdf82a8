// String lists: comma and delimited text, name=value lines, sorting and
// duplicates, change events.
#include "platform/system/strings.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/system/streams.h"

using namespace platform;

namespace strings_test {
namespace {

// Checks string lists by filling them in one way and comparing the whole content, which Items
// copies into a vector so that one check covers count, order and text. The comma cases serve both
// directions: items are written to text, and the same text must read back as the same items. The
// name=value and sorted tests each keep one list from start to end, so their later indexes depend
// on the earlier changes.
std::vector<std::string> Items(const TStrings& list) {
    std::vector<std::string> r;
    for (int32_t i = 0; i < list.Count(); ++i) r.push_back(list.Strings(i));
    return r;
}

struct CommaCase {
    std::vector<std::string> items;
    const char* text;
};

// A single empty string is written as a pair of quotes, since empty text already means an empty
// list. Beside another item no quotes are needed, because the comma shows that it is there.
// Blanks, commas and quotes inside an item force quoting, and inner quotes are doubled.
const CommaCase kCommaCases[] = {
    {{"a", "b", "c"}, "a,b,c"},
    {{"two words", "x"}, "\"two words\",x"},
    {{"say \"hi\"", "y"}, "\"say \"\"hi\"\"\",y"},
    {{"a,b"}, "\"a,b\""},
    {{""}, "\"\""},
    {{"", "z"}, ",z"},
    {{}, ""},
};

}  // namespace

TEST(StringListCommaText, WritesAndReadsBack) {
    for (const CommaCase& c : kCommaCases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        for (const auto& s : c.items) list.Add(s);
        EXPECT_EQ(list.CommaText(), c.text);
        TStringList back;
        back.SetCommaText(c.text);
        EXPECT_EQ(Items(back), c.items);
    }
}

TEST(StringListCommaText, ReadingSplitsOnBlanksOutsideQuotesAndKeepsTrailingEmpty) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    // Blanks around a comma add no items, but two commas in a row enclose an empty one. An
    // unclosed quote runs to the end of the text, and whatever follows a closing quote starts a
    // new item, as z does.
    const Case cases[] = {
        {"  a b,c  ", {"a", "b", "c"}},
        {"a, \"b c\" ,d", {"a", "b c", "d"}},
        {"a,", {"a", ""}},
        {"a,,b", {"a", "", "b"}},
        {"\"open", {"open"}},
        {"\"x\"\"y\"z", {"x\"y", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        // This item must be gone afterwards, because setting the text replaces the content.
        list.Add("old");
        list.SetCommaText(c.text);
        EXPECT_EQ(Items(list), c.items);
    }
}

TEST(StringListDelimitedText, StrictDelimiterKeepsBlanks) {
    TStringList list;
    list.SetDelimiter(';');
    // In strict mode only the semicolon splits, so the blanks stay in the items and are written
    // back without quotes.
    list.SetStrictDelimiter(true);
    list.SetDelimitedText(" a b;c ");
    EXPECT_EQ(Items(list), (std::vector<std::string>{" a b", "c "}));
    EXPECT_EQ(list.DelimitedText(), " a b;c ");
    // Comma text ignores the list's own delimiter settings.
    EXPECT_EQ(list.CommaText(), "\" a b\",\"c \"");
}

TEST(StringListNameValue, NamesValuesAndSetting) {
    TStringList list;
    // Each of the three line endings closes a line, and the last line counts without one, which
    // makes four.
    list.SetText("Color=red\r\nSize=12\nplain\rEmpty=");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Names(0), "Color");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(1), "12");
    EXPECT_EQ(list.Values("SIZE"), "12");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.IndexOfName("empty"), 3);
    // The name is looked up without regard to case, but the line is rewritten with the name as
    // given here. An unknown name adds a line, and an empty value removes its line.
    list.SetValues("size", "14");
    EXPECT_EQ(list.Strings(1), "size=14");
    list.SetValues("New", "1");
    EXPECT_EQ(list.Strings(4), "New=1");
    list.SetValues("Color", "");
    EXPECT_EQ(list.IndexOfName("Color"), -1);
    EXPECT_EQ(list.Text(), "size=14\r\nplain\r\nEmpty=\r\nNew=1\r\n");
}

TEST(StringListSorted, AddsInOrderAndHandlesDuplicates) {
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"pear", "Apple", "fig", "apple"}) list.Add(s);
    EXPECT_EQ(Items(list),
              (std::vector<std::string>{"Apple", "fig", "pear"}));  // dupIgnore, case-insensitive
    int32_t index = -1;
    EXPECT_TRUE(list.Find("FIG", index));
    EXPECT_EQ(index, 1);
    // A failed search still sets the index, to the place where the string would go: "grape"
    // belongs after "fig" at 1, so 2.
    EXPECT_FALSE(list.Find("grape", index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.IndexOf("PEAR"), 2);
    // A sorted list chooses the places itself and refuses an insert at a given index.
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    list.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(list.Add("apple"), EStringListError);
    list.SetDuplicates(TDuplicates::dupAccept);
    list.Add("apple");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_TRUE(list.Find("apple", index));
    EXPECT_EQ(index, 0);  // the first of the equal strings
    // From here "Apple" and "apple" are different strings, and "APPLE" matches neither.
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.Strings(0), "Apple");
    EXPECT_EQ(list.IndexOf("APPLE"), -1);
}

TEST(StringListObjects, KeptWithTheirStrings) {
    TObject a, b;
    TStringList list;
    list.AddObject("b", &b);
    list.AddObject("a", &a);
    // Sorting has to move each object along with its string, so a comes first although it was
    // added second.
    list.SetSorted(true);
    EXPECT_EQ(list.Objects(0), &a);
    EXPECT_EQ(list.IndexOfObject(&b), 1);
    TStringList copy;
    copy.Assign(&list);
    EXPECT_EQ(copy.Objects(1), &b);
    EXPECT_TRUE(copy.Equals(list));
}

TEST(StringListErrors, IndexOutOfBounds) {
    TStringList list;
    list.Add("x");
    try {
        list.Get(3);
        FAIL();
    } catch (const EStringListError& e) {
        // The message carries the index that was asked for.
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    EXPECT_THROW(list.Delete(-1), EStringListError);
    EXPECT_THROW(list.Insert(2, "y"), EStringListError);
}

TEST(StringListEvents, ChangeEventsAreHeldDuringUpdates) {
    TStringList list;
    int changing = 0, changed = 0;
    list.OnChanging = [&](TObject*) { ++changing; };
    list.OnChange = [&](TObject*) { ++changed; };
    list.Add("a");
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    list.BeginUpdate();
    list.Add("b");
    list.Add("c");
    list.EndUpdate();
    // The two additions inside the update count as one change, so both counters rise only from 1
    // to 2.
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 2);
    list.SetCommaText("x,y,z");
    EXPECT_EQ(changed, 3);
}

TEST(StringListStreams, TextRoundTrip) {
    TStringList list;
    list.SetCommaText("one,two");
    TMemoryStream stream;
    list.SaveToStream(stream);
    // Each word has three letters and a two-character line ending, so 2 * 5 = 10.
    EXPECT_EQ(stream.Size(), 10);
    // Saving has moved the position to the end, so it goes back to the first byte before loading.
    stream.SetPosition(0);
    TStringList back;
    back.LoadFromStream(stream);
    EXPECT_TRUE(back.Equals(list));
}

}  // namespace strings_test
