// String utilities: the message formatter, the character buffer, the string
// list and its comma text, object names and the text routines.
#include "dbengine/foundation/strutils.h"

#include <gtest/gtest.h>

#include "dbengine/foundation/charsets.h"
#include "dbengine/foundation/stream.h"

namespace dbengine {
namespace strutils_test {
namespace {

TEST(FormatText, FillsSpecifiersInOrderAndLeavesOtherPercentSigns) {
    struct Case {
        const char* format;
        std::vector<std::string> args;
        const char* expected;
    };
    // Arguments are used up from left to right. A specifier with no argument left stays in the
    // text ("only %s"), and surplus arguments are dropped. In "%%s" the first '%' is plain text
    // and the second starts a specifier, hence "%x".
    const Case kCases[] = {
        {"Error in the format string %s (%s)",
         {"dd/mm", "Invalid"},
         "Error in the format string dd/mm (Invalid)"},
        {"%S and %s", {"A", "B"}, "A and B"},
        {"%s", {"%s%S"}, "%s%S"},  // inserted text is never scanned again
        {"%d %1 100% %", {"x"}, "%d %1 100% %"},
        {"%%s", {"x"}, "%x"},  // no escape for '%'
        {"%s %s", {"only"}, "only %s"},
        {"", {"x"}, ""},
        {"end%", {}, "end%"},
        {"%s", {""}, ""},
    };
    for (const Case& c : kCases) {
        // The trace names the failing table row, since each row is checked by the same line.
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatText(c.format, c.args), c.expected);
    }
}

TEST(StringBuilder, GrowsByTheCapacityRuleAndReleasesAtZero) {
    TBVXStringBuilder b("abc");
    EXPECT_EQ(b.Length, 3);
    EXPECT_EQ(b.Capacity, 32);
    EXPECT_EQ(b.GetText(), "abc");

    // A new capacity is the requested length rounded up to a multiple of a step. The step is the
    // old length div 32, but at least 32.
    b.SetLength(1000);
    EXPECT_EQ(b.Capacity, 1024);  // 1000 rounded to 32 (3 div 32 is below 32)
    b.SetLength(1025);
    EXPECT_EQ(b.Capacity, 1056);  // steps of 32: 1000 div 32 = 31

    // The step comes from the old length, not the old capacity: 1025 div 32 = 32 gives a capacity
    // of exactly 100000, so one more character must grow the buffer, to 33 * 3125. A step taken
    // from the capacity 1056 would be 33 and give 100023, which already has room for it.
    b.SetLength(100000);
    b.AppendChar('x');
    EXPECT_EQ(b.Length, 100001);
    EXPECT_EQ(b.Capacity, 103125);  // steps of 100000 div 32 = 3125

    b.SetLength(10);
    EXPECT_EQ(b.Capacity, 103125);  // never shrinks
    EXPECT_EQ(b.Chars[10], '\0');   // bytes past Length are zero
    // Length zero is the exception to keeping the capacity: the storage itself is given up, so
    // Chars must not be indexed afterwards.
    b.SetLength(0);
    EXPECT_EQ(b.Capacity, 0);
    EXPECT_EQ(b.Length, 0);
    EXPECT_TRUE(b.Chars.empty());
}

TEST(StringBuilder, InsertDeleteAndCharacters) {
    TBVXStringBuilder b("held");
    b.Insert(0, "we ");
    // Positions count from 0, and a position equal to Length is still valid for Insert, where it
    // appends.
    b.Insert(b.Length, "!");
    b.InsertChar(3, 'h');
    EXPECT_EQ(b.GetText(), "we hheld!");
    b.Delete(3, 1);
    EXPECT_EQ(b.GetText(), "we held!");
    // A zero or negative count and an empty insertion leave the text as it is and raise no error.
    b.Delete(2, 0);
    b.Delete(2, -4);
    b.Insert(1, "");
    EXPECT_EQ(b.GetText(), "we held!");
    b.Delete(2, 100);  // a count past the end stops at the end
    EXPECT_EQ(b.GetText(), "we");
    b.SetChar(0, 'W');
    EXPECT_EQ(b.GetChar(0), 'W');
    // The text is now "We", so index 2 equals Length. Reading there throws although inserting
    // there is allowed; Insert first throws at 3.
    EXPECT_THROW(b.GetChar(2), platform::Exception);
    EXPECT_THROW(b.Insert(3, "x"), platform::Exception);
    TBVXStringBuilder empty("");
    EXPECT_EQ(empty.Capacity, 0);
}

TEST(StringsList, QuoteItem) {
    TBVXStringsList list;
    struct Case {
        const char* item;
        const char* quoted;
    };
    // A comma, a quote, a blank or a tab makes the item quoted, and quotes inside it are doubled.
    // An empty item gets no quotes, so as the last item of a comma text it cannot be told from a
    // trailing comma.
    const Case kCases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a\"b", "\"a\"\"b\""},
        {"two words", "\"two words\""},
        {"", ""},
        {"tab\there", "\"tab\there\""},
    };
    for (const Case& c : kCases) EXPECT_EQ(list.QuoteItem(c.item), c.quoted) << c.item;
}

TEST(StringsList, SetCommaTextSplitsItems) {
    struct Case {
        const char* text;
        std::vector<std::string> items;
    };
    // A comma ends an item, so "a,,b" has an empty middle item, but "a," has nothing after its
    // comma and gives one item. Blanks after a comma belong to the item. A quoted item without a
    // closing quote runs to the end of the text.
    const Case kCases[] = {
        {"\"x,y\",z", {"x,y", "z"}},
        {"a, b", {"a", " b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a"}},
        {"", {}},
        {"\"a\"\"b\",c", {"a\"b", "c"}},
        {"\"a\"\"\"\"b\"", {"a\"\"b"}},
        {"\"unterminated", {"unterminated"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXStringsList list;
        list.SetCommaText(c.text);
        // This stops the test on a wrong count, because the loop below indexes Items by the
        // expected size.
        ASSERT_EQ(list.Count, static_cast<int32_t>(c.items.size()));
        for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(list.Items[i], c.items[i]);
    }
}

// Quotes are collapsed once, while a quoted item is read, and not a second
// time afterwards, so that what QuoteItem wrote reads back unchanged ("a""""b"
// gives a""b, not a"b): items with adjacent quotes would otherwise come back
// with a quote too few.
TEST(StringsList, SetCommaTextCollapsesQuotesOnceToReadBackWhatQuoteItemWrote) {
    // The first item is two quotes, written as six: the outer pair and two doubled ones. Reading
    // drops the outer pair and collapses the other four to two.
    const std::vector<std::string> items = {"\"\"",  "a\"\"b", "\"",      "x,\"y\"",
                                            "plain", " lead",  "q\"\"\"z"};
    TBVXStringsList writer;
    std::string text;
    for (const std::string& item : items) {
        // The comma depends on the text so far, not on the item index, so the first item must not
        // be empty or the comma after it would be missing.
        if (!text.empty()) text += ',';
        text += writer.QuoteItem(item);
    }
    TBVXStringsList list;
    list.SetCommaText(text);
    ASSERT_EQ(list.Count, static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(list.Items[i], items[i]);
}

// Overriding the Changed hook makes the number of notifications visible, which the list's contents
// alone would not show.
class CountingList : public TBVXStringsList {
  public:
    void Changed() override { ++changes; }
    int32_t changes = 0;
};

TEST(StringsList, AddIndexOfAssignAndNotifications) {
    CountingList list;
    for (int i = 0; i < 17; ++i) list.Add("item" + std::to_string(i));
    EXPECT_EQ(list.Count, 17);
    EXPECT_EQ(list.Capacity, 32);
    EXPECT_EQ(list.changes, 17);
    EXPECT_EQ(list.IndexOf("ITEM3"), 3);    // names compare without case
    EXPECT_EQ(list.IndexOf("item3  "), 3);  // nor trailing blanks
    EXPECT_EQ(list.IndexOf("missing"), -1);

    CountingList copy;
    copy.Add("old");
    // Adding "old" has already raised a notification; the reset leaves only those of AssignStrings
    // to count.
    copy.changes = 0;
    copy.AssignStrings(list);
    EXPECT_EQ(copy.Count, 17);
    EXPECT_EQ(copy.Items[16], "item16");
    EXPECT_EQ(copy.changes, 1 + 17 + 1);  // Clear, each Add, then once more

    // ClearItems empties the list silently, so the count stays at 19, while Clear notifies even
    // when the list is already empty and brings it to 20.
    copy.ClearItems();
    EXPECT_EQ(copy.Count, 0);
    EXPECT_EQ(copy.changes, 19);
    copy.Clear();
    EXPECT_EQ(copy.changes, 20);
}

TEST(StringsList, StreamFormRoundTrips) {
    TBVXStringsList list;
    for (const char* item : {"one", "", "three \xE9", "a,\"b\""}) list.Add(item);
    TBVXMemoryStream stream;
    list.SaveToStream(stream);
    // The stream holds a 4-byte item count, then for each item a 4-byte length and its bytes
    // without a terminator. The empty item takes only its length, and the total is 35.
    EXPECT_EQ(stream.GetSize(), 4 + (4 + 3) + 4 + (4 + 7) + (4 + 5));
    // Saving leaves the position at the end, so it must go back to 0 before reading; the same
    // holds before each load below.
    stream.SetPosition(0);
    int32_t count = 0;
    stream.ReadInt32(count);
    EXPECT_EQ(count, 4);
    int32_t firstLength = 0;
    stream.ReadInt32(firstLength);
    EXPECT_EQ(firstLength, 3);

    TBVXStringsList loaded;
    // Twenty old items against four loaded ones show that loading replaces the contents instead of
    // adding to them or leaving a tail behind.
    for (int i = 0; i < 20; ++i) loaded.Add("old");
    stream.SetPosition(0);
    loaded.LoadFromStream(stream);
    ASSERT_EQ(loaded.Count, 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(loaded.Items[i], list.Items[i]);

    TBVXStringsList fresh;  // more items than slots: the slots grow
    stream.SetPosition(0);
    fresh.LoadFromStream(stream);
    ASSERT_EQ(fresh.Count, 4);
    EXPECT_EQ(fresh.Items[2], "three \xE9");
}

TEST(StringsList, LoadFromStreamRefusesImpossibleCounts) {
    // One count is negative, the other far larger than the few bytes that follow could hold, even
    // if each item were only a length.
    for (int32_t bad : {-1, 1000000}) {
        TBVXMemoryStream stream;
        stream.WriteInt32(bad);
        stream.WriteString("x");
        stream.SetPosition(0);
        TBVXStringsList list;
        list.Add("kept");
        EXPECT_THROW(list.LoadFromStream(stream), platform::Exception) << bad;
        // A refused load must change nothing: the count is checked before the old items are
        // dropped, and the stream position returns to where the load began.
        EXPECT_EQ(list.Count, 1);
        EXPECT_EQ(list.Items[0], "kept");
        EXPECT_EQ(stream.GetPosition(), 0);
    }
}

TEST(StringsList, NameAndValueParts) {
    TBVXStringsList list;
    // The split is at the first '=', so a value may contain more of them. Without '=' both parts
    // are empty, which means that an empty value part alone does not tell "NoValue" from "Empty=".
    EXPECT_EQ(list.GetNamePart("Path=C:\\x=y"), "Path");
    EXPECT_EQ(list.GetValuePart("Path=C:\\x=y"), "C:\\x=y");
    EXPECT_EQ(list.GetNamePart("NoValue"), "");
    EXPECT_EQ(list.GetValuePart("NoValue"), "");
    EXPECT_EQ(list.GetValuePart("Empty="), "");
}

TEST(ObjectNames, ValidityAndRepair) {
    struct Case {
        const char* name;
        bool valid;
        const char* repaired;
    };
    // Digits, blanks and hyphens are allowed inside a name but not as its first character. Repair
    // puts one '_' in place of each bad character and so keeps the length: in "2.x" both the digit
    // and the dot are replaced, giving "__x". Accented letters count as letters.
    const Case kCases[] = {
        {"My Table-2", true, "My Table-2"},
        {"2Table", false, "_Table"},
        {"a.b", false, "a_b"},
        {"2.x", false, "__x"},
        {"_x", true, "_x"},
        {" lead", false, "_lead"},
        {"-x", false, "_x"},
        {"\xC9t\xE9", true, "\xC9t\xE9"},
        {"a\xD7"
         "b",
         false, "a_b"},  // the multiplication sign is no letter
        {"", false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidObjectName(c.name), c.valid);
        EXPECT_EQ(MakeValidObjectName(c.name), c.repaired);
        // A repaired name must pass the validity check itself. The empty name is left out because
        // repair returns it unchanged and it stays invalid.
        EXPECT_TRUE(c.repaired[0] == '\0' || IsValidObjectName(MakeValidObjectName(c.name)));
    }
}

TEST(TextRoutines, QuotingDoublingAndTrimming) {
    EXPECT_EQ(QuoteText("it's", '\''), "'it''s'");
    EXPECT_EQ(QuoteText("", '"'), "\"\"");
    EXPECT_EQ(DoubleChar('\'', "a'b''"), "a''b''''");
    struct Undouble {
        const char* in;
        const char* out;
    };
    // Pairs are collapsed from the left and an unpaired character stays: three quotes are one pair
    // and one left over, giving two, and four are two pairs, also giving two.
    for (const Undouble& c : {Undouble{"a''b", "a'b"}, Undouble{"'''", "''"},
                              Undouble{"''''", "''"}, Undouble{"'", "'"}, Undouble{"", ""}})
        EXPECT_EQ(UndoubleChar('\'', c.in), c.out) << c.in;
    EXPECT_EQ(TrimCharLeft("xxaxx", 'x'), "axx");
    EXPECT_EQ(TrimCharRight("xxaxx", 'x'), "xxa");
    EXPECT_EQ(TrimChar("xxaxx", 'x'), "a");
    EXPECT_EQ(TrimChar("xxxx", 'x'), "");
    // The length 9 is passed because the text begins with a zero byte, which would otherwise end
    // the literal at once.
    EXPECT_EQ(TrimBlanks(std::string("\0\t a b \r\n", 9)), "a b");
    EXPECT_EQ(TrimBlanks("\xA0x\xA0"), "\xA0x\xA0");  // only codes 0..32 are blanks
    struct Zeros {
        const char* in;
        const char* out;
    };
    // Only the last character is protected from stripping: "000" keeps one zero, but "00.5" loses
    // both and starts with the point.
    for (const Zeros& c : {Zeros{"", ""}, Zeros{"0", "0"}, Zeros{"000", "0"}, Zeros{"0012", "12"},
                           Zeros{"00.5", ".5"}, Zeros{"100", "100"}})
        EXPECT_EQ(StripLeadingZeros(c.in), c.out) << c.in;
}

TEST(TextRoutines, Padding) {
    EXPECT_EQ(PadLeftToWidth("7", 3, ' '), "  7");
    // Text longer than the width is cut to its first characters here, whereas PadWithZeros below
    // returns longer text whole.
    EXPECT_EQ(PadLeftToWidth("12345", 3, ' '), "123");
    EXPECT_EQ(PadLeftToWidth("abc", 0, ' '), "");
    EXPECT_EQ(PadWithZeros("42", 5), "00042");
    EXPECT_EQ(PadWithZeros("123456", 5), "123456");
    struct Case {
        const char* text;
        int32_t digits;
        const char* expected;
    };
    // Digits are counted after the last separator, so "1.2.3" needs two more zeros to reach three.
    // A missing separator is added first, and surplus decimals are kept, not rounded or cut.
    const Case kCases[] = {
        {"12.5", 4, "12.5000"},  {"12", 2, "12.00"}, {"1.23456", 2, "1.23456"},
        {"1.2.3", 3, "1.2.300"}, {"5.", 1, "5.0"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(PadDecimals(c.text, c.digits, '.'), c.expected) << c.text;
}

TEST(TextRoutines, SearchingAndReplacing) {
    EXPECT_EQ(RightText("abcdef", 2), "ef");
    EXPECT_EQ(RightText("ab", 5), "ab");
    EXPECT_EQ(RightText("ab", 0), "");
    // Positions count from 1, which leaves 0 free to mean not found; an empty search text also
    // gives 0.
    EXPECT_EQ(TextPos("cd", "abcdcd"), 3);
    EXPECT_EQ(TextPos("CD", "abcdcd"), 0);
    EXPECT_EQ(TextPos("", "abc"), 0);
    EXPECT_EQ(LastTextPos("cd", "abcdcd"), 5);
    EXPECT_EQ(LastTextPos("x", "abc"), 0);
    // Matches do not overlap: the search goes on after each match, so five letters hold two pairs
    // and one is left over.
    EXPECT_EQ(CountOccurrences("aa", "aaaaa"), 2);
    EXPECT_EQ(CountOccurrences("", "aaaaa"), 0);
    // The replacement contains the searched text. Searching resumes after the inserted text,
    // otherwise this call would not end.
    EXPECT_EQ(ReplaceText("a-b-c", "-", "+-", false), "a+-b+-c");
    EXPECT_EQ(ReplaceText("Select SELECT", "select", "x", true), "x x");
    EXPECT_EQ(ReplaceText("Select SELECT", "select", "x", false), "Select SELECT");
    // Ignoring case also covers accented letters: \xE9 and \xC9 are the two cases of one letter.
    EXPECT_EQ(ReplaceText("\xE9t\xC9", "\xC9", "e", true), "ete");
    EXPECT_EQ(ReplaceText("abc", "", "x", false), "abc");
    // The second argument only gives the number of characters to replace; its text is not
    // compared, as "xyz" two lines down shows. The position counts from 1, and one past the end
    // leaves the text alone.
    EXPECT_EQ(ReplaceRange("hello world", "world", 7, "there"), "hello there");
    EXPECT_EQ(ReplaceRange("abc", "xyz", 3, "Z"), "abZ");  // cut at the end
    EXPECT_EQ(ReplaceRange("abc", "b", 9, "Z"), "abc");
    EXPECT_EQ(RepeatText("ab", 3), "ababab");
    EXPECT_EQ(RepeatText("ab", 0), "");

    std::string source = "key=value=more", token;
    // The source is changed in place: the token and the separator after it are removed, so
    // repeated calls walk through the parts. With no separator the whole text becomes the token
    // and the source ends up empty.
    ExtractToken(source, "=", token);
    EXPECT_EQ(token, "key");
    EXPECT_EQ(source, "value=more");
    source = "single";
    ExtractToken(source, ", ", token);
    EXPECT_EQ(token, "single");
    EXPECT_EQ(source, "");
}

TEST(TextRoutines, CapitalizeWords) {
    struct Case {
        const char* in;
        const char* out;
    };
    // An apostrophe or a hyphen starts a new word just as a blank does, but a digit does not, so
    // "1st" stays. \xFF has its capital at \x9F, outside the usual offset of 32, and \xDF has no
    // single capital and is kept. The literals are split so that a following hex digit does not
    // join the escape.
    const Case kCases[] = {
        {"hello big world", "Hello Big World"},
        {"o'neil-smith", "O'Neil-Smith"},
        {"1st place", "1st Place"},
        {"\xE9t\xE9 \xFF"
         "ear",
         "\xC9t\xE9 \x9F"
         "ear"},
        {"stra\xDF"
         "e \xDF"
         "x",
         "Stra\xDF"
         "e \xDF"
         "x"},
        {"", ""},
    };
    for (const Case& c : kCases) EXPECT_EQ(CapitalizeWords(c.in), c.out) << c.in;
}

TEST(TextRoutines, JoiningAndMiscellany) {
    TBVXStringBuilder b;
    AppendWithSeparator("a", b, ", ");
    // The separator depends on what the builder already holds, not on the new text, so an empty
    // item still leaves its place between two separators.
    AppendWithSeparator("", b, ", ");
    AppendWithSeparator("c", b, ", ");
    EXPECT_EQ(b.GetText(), "a, , c");
    EXPECT_EQ(JoinLines({"one", "two", "three"}), "one\r\ntwo\r\nthree");
    EXPECT_EQ(JoinLines({}), "");
    EXPECT_EQ(IfThenText(true, "a", "b"), "a");
    EXPECT_EQ(IfThenText(false, "a", "b"), "b");
    // Only the byte order FF FE is recognised, and both bytes must be present.
    EXPECT_TRUE(
        HasUnicodeBOM("\xFF\xFE"
                      "a"));
    EXPECT_FALSE(HasUnicodeBOM("\xFF"));
    EXPECT_FALSE(HasUnicodeBOM("\xFE\xFF"));
    // A zero byte in either half of the pair is enough, but a single byte is too short to judge.
    // The explicit lengths keep the zero bytes in the strings.
    EXPECT_TRUE(LooksLikeUnicode(std::string("a\0", 2)));
    EXPECT_TRUE(LooksLikeUnicode(std::string("\0a", 2)));
    EXPECT_FALSE(LooksLikeUnicode("ab"));
    EXPECT_FALSE(LooksLikeUnicode(std::string("\0", 1)));
    EXPECT_EQ(TextLength("abc"), 3);
    EXPECT_EQ(TextByteLength("\xE9\xE9"), 2);
    // Only spaces count as trailing blanks here: the two at the end go, but the tab stops the
    // scan, leaving 4 of 6 characters. TrimBlanks would remove the tab as well.
    EXPECT_EQ(TextLengthNoTrailingBlanks("ab \t  "), 4);
    EXPECT_EQ(BufferLengthNoTrailingBlanks("   ", 3), 0);
}

TEST(TextRoutines, NewGUIDTextShape) {
    const std::string a = NewGUIDText(), b = NewGUIDText();
    EXPECT_NE(a, b);
    // The size is 32 hex digits, four hyphens and two braces. It is asserted before the loop,
    // which indexes up to 36.
    ASSERT_EQ(a.size(), 38u);
    EXPECT_EQ(a.front(), '{');
    EXPECT_EQ(a.back(), '}');
    for (size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24)
            EXPECT_EQ(a[i], '-');
        else
            EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'A' && a[i] <= 'F')) << a;
    }
}

TEST(TextRoutines, WrapText) {
    struct Case {
        const char* text;
        int32_t maxCol;
        bool force;
        const char* expected;
    };
    // A line with no break character before the limit runs on to the next one, as "efghij kl"
    // does. A forced break comes once the column has passed the limit, so with 3 the pieces have
    // four characters, and text ending right there gets a closing line break too. Line breaks
    // already in the text restart the column.
    const Case kCases[] = {
        {"aaa bbb", 3, false, "aaa\r\nbbb"},  // the break character itself is replaced
        {"aa bbbb", 4, false, "aa\r\nbbbb"},  // the last break before the column
        {"a,b,c,d,e", 4, false, "a,b\r\nc,d\r\ne"},
        {"abcdefgh", 3, false, "abcdefgh"},         // no break character, no forced break
        {"abcdefgh", 3, true, "abcd\r\nefgh\r\n"},  // forced: the break follows the character
        {"ab cd\r\nefghij kl", 4, false, "ab\r\ncd\r\nefghij\r\nkl"},
        {"ab c\r\nefghijk", 4, false,
         "ab c\r\nefghijk"},  // a break on an earlier line is forgotten
        {"", 4, false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WrapText(c.text, "\r\n", " ,", c.maxCol, c.force), c.expected);
    }
}

TEST(QualifiedNames, BuildAndSplit) {
    struct Build {
        const char* db;
        const char* schema;
        const char* object;
        const char* column;
        const char* expected;
    };
    // Without a database, an empty or default schema is left out, compared without case. With a
    // database the schema place must be filled, so an empty one is written as the default;
    // otherwise the object would be read as the schema.
    const Build kBuilds[] = {
        {"", "", "t", "c", "t.c"},
        {"", "Default", "t", "c", "t.c"},
        {"", "DEFAULT", "t", "c", "t.c"},
        {"", "s", "t", "c", "s.t.c"},
        {"db", "", "t", "c", "db.Default.t.c"},
        {"db", "s", "t", "c", "db.s.t.c"},
    };
    for (const Build& c : kBuilds)
        EXPECT_EQ(BuildQualifiedName(c.db, c.schema, c.object, c.column, "Default"), c.expected)
            << c.expected;

    struct Split {
        const char* name;
        const char* db;
        const char* schema;
        const char* object;
        const char* column;
    };
    // Parts are taken from the right: column, object, schema, and whatever remains is the
    // database, dots included. A schema left out when building comes back empty, not as the
    // default.
    const Split kSplits[] = {
        {"c", "", "", "", "c"},
        {"a.b", "", "", "a", "b"},
        {"s.t.c", "", "s", "t", "c"},
        {"db.s.t.c", "db", "s", "t", "c"},
        {"x.db.s.t.c", "x.db", "s", "t", "c"},
        {"", "", "", "", ""},
    };
    for (const Split& c : kSplits) {
        SCOPED_TRACE(c.name);
        // The question marks show that all four outputs are written, even those whose part is
        // absent from the name.
        std::string db = "?", schema = "?", object = "?", column = "?";
        SplitQualifiedName(c.name, db, schema, object, column);
        EXPECT_EQ(db, c.db);
        EXPECT_EQ(schema, c.schema);
        EXPECT_EQ(object, c.object);
        EXPECT_EQ(column, c.column);
    }
}

}  // namespace
}  // namespace strutils_test
}  // namespace dbengine
