// A text block as a string list, and the paragraph list with a current
// position.
#include "richtext/model/rtfstrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/parlist.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/tests/table_builder.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace rtfstrings_test {
namespace {

using testing::TEditFixture;

// The list belongs to the fixture's text block. TEditFixture is a base, so body exists before this
// reference is bound, and both views work on the same paragraphs.
struct RtfStringsTest : ::testing::Test, TEditFixture {
    TLXORtfStrings& strings = body->Strings();

    // The list's strings joined by ",".
    std::string Listed() {
        std::string out;
        for (int32_t i = 0; i < strings.Count(); ++i) out += (i ? "," : "") + strings.Get(i);
        return out;
    }
    // Paragraphs are added through the fixture, past the string list, so CodePage plays no part.
    // Each char is widened to one char16_t by itself, which suits plain ASCII texts only.
    void Fill(std::initializer_list<const char*> texts) {
        for (const char* t : texts) Add(std::u16string(t, t + std::char_traits<char>::length(t)));
    }
    // A reformat request is an entry 1006 in the test engine's Codes. The entries pile up, so a
    // test clears Codes before the stretch it wants to count.
    int32_t Reformats() const {
        return static_cast<int32_t>(std::count(engine.Codes.begin(), engine.Codes.end(), 1006));
    }
};

TEST_F(RtfStringsTest, InsertPlacesTheNewParagraph) {
    struct Case {
        int32_t index;
        const char* expected;
    };
    // Inserting is lenient: an index equal to the count (3) or beyond it (7) appends. Get, Put and
    // Delete raise for such an index.
    const Case kCases[] = {{1, "A,X,B,C"}, {0, "X,A,B,C"}, {7, "A,B,C,X"}, {3, "A,B,C,X"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.index);
        body->Clear(true);
        Fill({"A", "B", "C"});
        strings.Insert(c.index, "X");
        EXPECT_EQ(Listed(), c.expected);
    }
    body->Clear(false);
    // Clear(false) leaves one empty paragraph. The insertion fills it, whatever the index, so the
    // result is "X" and not ",X".
    strings.Insert(5, "X");
    EXPECT_EQ(Listed(), "X");
}

TEST_F(RtfStringsTest, AddAnswersTheNewIndex) {
    body->Clear(false);
    EXPECT_EQ(strings.Count(), 1);
    // The empty paragraph left by Clear counts as a string, yet the first Add reuses it and
    // answers 0, not 1. Later calls append, so the third text gets index 2.
    EXPECT_EQ(strings.Add("first"), 0);
    EXPECT_EQ(Listed(), "first");
    strings.Add("second");
    EXPECT_EQ(strings.Add("third"), 2);
    EXPECT_EQ(strings.Add("fourth"), 3);
    EXPECT_EQ(Listed(), "first,second,third,fourth");
}

TEST_F(RtfStringsTest, TablesCountAsOneStringAndPutLeavesThemAlone) {
    Fill({"A"});
    testing::BuildNamedTable(body->FirstPar, {2, 2});
    Fill({"B"});
    // The table with its two rows and four cells takes one index, between A and B. It reads as an
    // empty string, and B after it has index 2.
    EXPECT_EQ(strings.Count(), 3);
    EXPECT_EQ(strings.Get(1), "");
    strings.Put(1, "X");
    EXPECT_EQ(strings.ParAt(1)->ParType(), kParTypeTable);
    // The first cell still holds the text given by the table builder, so Put(1, "X") neither
    // replaced the table nor wrote into a cell.
    EXPECT_EQ(strings.ParAt(1)->FirstCell()->GetPlainText(), u"a0");
    strings.Put(2, "Y");
    EXPECT_EQ(Listed(), "A,,Y");
}

TEST_F(RtfStringsTest, WrongIndexForGetPutAndDelete) {
    Fill({"A", "B"});
    // With two strings, 2 is the first index past the end. Each index is tried with all three
    // operations, and ADD_FAILURE is reached only when the call did not raise.
    for (int32_t index : {-1, 2, 9}) {
        SCOPED_TRACE(index);
        for (int op = 0; op < 3; ++op) {
            try {
                if (op == 0) (void)strings.Get(index);
                if (op == 1) strings.Put(index, "x");
                if (op == 2) strings.Delete(index);
                ADD_FAILURE() << "no exception from operation " << op;
            } catch (const platform::EStringListError& e) {
                EXPECT_STREQ(e.what(), "Wrong Index");
            }
        }
    }
    // The failed calls must have changed nothing: A and B are both still there, so deleting index
    // 0 leaves B.
    strings.Delete(0);
    EXPECT_EQ(Listed(), "B");
}

TEST_F(RtfStringsTest, GetLeavesObjectPlaceholdersOutWithoutACodePage) {
    Fill({"see here"});
    TParagraph* p = body->FirstPar;
    // Each object takes one character position. The first insertion makes nine characters of the
    // eight, so position 9 is then the end of the paragraph.
    p->InsertNewObject(4, TLXOTextObjType::lxoobjHyperlink, 0, false, true);
    p->InsertNewObject(9, TLXOTextObjType::lxoobjHyperlink, 0, true, true);
    EXPECT_EQ(strings.Get(0), "see here");
    strings.CodePage = 1252;
    // With a code page the two object positions are no longer left out: eight letters and two
    // placeholders make ten bytes.
    EXPECT_EQ(strings.Get(0).size(), 10u);
}

TEST_F(RtfStringsTest, CodePageConvertsAddInsertAndGetButNotPut) {
    // In code page 1251 the bytes C0, C1 and C2 stand for U+0410, U+0411 and U+0412. Add and
    // Insert convert them on the way in and Get converts them back.
    strings.CodePage = 1251;
    body->Clear(false);
    strings.Add("\xC0\xC1");
    strings.Insert(0, "\xC2");
    EXPECT_EQ(body->FirstPar->GetPlainText(), u"\u0412");
    EXPECT_EQ(body->FirstPar->Next()->GetPlainText(), u"\u0410\u0411");
    EXPECT_EQ(strings.Get(1), "\xC0\xC1");
    strings.Put(1, "\xC0");
    // Put widens the byte without the code page, so C0 becomes U+00C0 and not U+0410.
    EXPECT_EQ(body->FirstPar->Next()->GetPlainText(), u"\u00C0");
    strings.CodePage = 0;
    // The paragraph still holds U+0412. Without a code page that letter has no byte to go to and
    // is read as a question mark.
    EXPECT_EQ(strings.Get(0), "?");
}

TEST_F(RtfStringsTest, NewTextTakesTheWritingAttributes) {
    Fill({"A"});
    doc.WritingAttributes()->IncludeStyle(0);
    const uint32_t word = doc.WritingAttributes()->GetCharAttrIndex();
    // A word of 0 could also match text that took no attributes, and the comparisons below would
    // then prove nothing.
    ASSERT_NE(word, 0u);
    strings.Put(0, "xy");
    strings.Add("z");
    EXPECT_EQ(body->FirstPar->WordAt(1), word);
    EXPECT_EQ(body->FirstPar->Next()->WordAt(0), word);
}

TEST_F(RtfStringsTest, AnUpdateDefersTheReformatRequestToItsEnd) {
    Fill({"A"});
    engine.Codes.clear();
    strings.Add("B");
    strings.Put(0, "C");
    strings.Insert(0, "D");
    // Outside an update each of the three edits asks for its own reformat. The list is D, C, B at
    // this point.
    EXPECT_EQ(Reformats(), 3);
    engine.Codes.clear();
    strings.BeginUpdate();
    // From D, C, B the steps give D,C,B,E, then F,C,B,E, then F,G,C,B,E, and AddStrings appends H
    // and I. The text changes at once; only the request waits for EndUpdate.
    strings.Add("E");
    strings.Put(0, "F");
    strings.Insert(1, "G");
    platform::TStringList more;
    more.Add("H");
    more.Add("I");
    strings.AddStrings(more);
    EXPECT_TRUE(strings.Locked());
    EXPECT_EQ(Reformats(), 0);
    strings.EndUpdate();
    EXPECT_EQ(Reformats(), 1);
    EXPECT_EQ(Listed(), "F,G,C,B,E,H,I");
    engine.Codes.clear();
    strings.AddStrings(more);
    // AddStrings asks once for the whole list, not once per string, even without an update around
    // it.
    EXPECT_EQ(Reformats(), 1);
    // Codes is not cleared from here on, so the count staying at 1 means that neither an empty
    // list nor Delete adds a request.
    strings.AddStrings(platform::TStringList());
    EXPECT_EQ(Reformats(), 1);
    strings.Delete(0);
    EXPECT_EQ(Reformats(), 1);
}

TEST_F(RtfStringsTest, ClearKeepsOneEmptyParagraph) {
    Fill({"A", "B"});
    strings.Clear();
    EXPECT_EQ(strings.Count(), 1);
    EXPECT_EQ(strings.Get(0), "");
}

TEST(ParagraphList, WalksBackwardsFromTheLast) {
    // The paragraphs live on the stack, so the list must not free them. They are declared before
    // the list and therefore outlive it.
    TParagraph a(nullptr, nullptr), b(nullptr, nullptr), c(nullptr, nullptr);
    TLXOParagraphList list;
    for (TParagraph* p : {&a, &b, &c}) list.Add(p);
    std::vector<TParagraph*> seen;
    list.Last();
    for (TParagraph* p = list.GetCurrent(); p; p = list.GetCurrent()) {
        seen.push_back(p);
        list.Prev();
    }
    EXPECT_EQ(seen, (std::vector<TParagraph*>{&c, &b, &a}));
    seen.clear();
    // The backward walk has ended before the first paragraph, where GetCurrent returns null. One
    // Next brings the position back to a.
    list.Next();
    for (TParagraph* p = list.GetCurrent(); p; p = list.GetCurrent()) {
        seen.push_back(p);
        list.Next();
    }
    EXPECT_EQ(seen, (std::vector<TParagraph*>{&a, &b, &c}));
    // The forward walk ends one past the last paragraph, at position 3 of three. A further Next
    // returns false and leaves the position there.
    EXPECT_FALSE(list.Next());
    EXPECT_EQ(list.Current(), 3);
}

}  // namespace
}  // namespace rtfstrings_test
}  // namespace richtext
