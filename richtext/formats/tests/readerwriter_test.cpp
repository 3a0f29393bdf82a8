// The reader and writer base: option words of format strings, the number
// map, the writer's ranged write and the document check of the constructor.
#include "richtext/formats/readerwriter.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/system/object.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_test_objects.h"

namespace richtext {
namespace readerwriter_test {
namespace {

using testing::TEditFixture;

// The empty override makes the abstract base usable. These tests drive the base's own members
// directly and do not parse a stream, so the null result stays unused. The inherited constructor
// brings the base's document check with it.
class TPlainReader : public TLXOCustomTextReader {
  public:
    using TLXOCustomTextReader::TLXOCustomTextReader;
    TLXORTFDataBlock* Parse(platform::TStream&) override { return nullptr; }
};

class ReaderWriterTest : public ::testing::Test, public TEditFixture {};

TEST_F(ReaderWriterTest, OptionWordsAreFoundAnywhereInAnyCase) {
    struct Case {
        const char* format;
        bool onlyBody, noNumStyles, noAfsProtected, noImages;
    };
    // Option words count with or without a comma after them, and an unknown word changes nothing.
    // "-usenumstyles" cancels "-nonumstyles" in either order, so both rows that hold the pair
    // expect false.
    const Case kCases[] = {
        {"RTF", false, false, false, false},
        {"RTF-", false, false, false, false},
        {"LRX-OnlyBody,-noimages", true, false, false, true},
        {"HTML-NOAFSPROTECTED-nonumstyles", false, true, true, false},
        {"x-nonumstyles,-usenumstyles,", false, false, false, false},
        {"x-usenumstyles,-nonumstyles,", false, false, false, false},
        {"x-lrxembbin-unknown,", false, false, false, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        TPlainReader r(&doc);
        r.SetOptions(c.format);
        EXPECT_EQ(r.Options.OnlyBody, c.onlyBody);
        EXPECT_EQ(r.Options.NoNumStyles, c.noNumStyles);
        EXPECT_EQ(r.Options.NoAfsProtected, c.noAfsProtected);
        EXPECT_EQ(r.Options.NoImages, c.noImages);
    }
}

TEST_F(ReaderWriterTest, PathsAndCodePage) {
    TPlainReader r(&doc);
    // The paths keep their letter case: file names are case-sensitive.
    r.SetOptions("HTML-imgpath:\"/Data/Pics/-OnlyBody,\"-csspath:\"Style.css\"-NoImages");
    // The quotes bound a path, so the dash and the comma inside belong to it. The search for
    // option words goes on after the closing quote, which is why "-NoImages" still counts.
    EXPECT_EQ(r.ImagePath, "/Data/Pics/-OnlyBody,");
    EXPECT_EQ(r.CSSPath, "Style.css");
    EXPECT_TRUE(r.Options.NoImages);
    EXPECT_FALSE(r.Options.OnlyBody);  // the word stood inside the path
    struct Case {
        const char* format;
        int32_t codePage;
        bool set;
    };
    // The digits must follow the word directly: the colon in the second row leaves 0, yet the code
    // page still counts as set. A number too large for 32 bits stops at 2147483647. Without the
    // word, 1252 applies and CodePageSet stays false, which tells the default from a choice.
    const Case kCases[] = {
        {"ANSI-codepage1250", 1250, true},
        {"ANSI-codepage:1250", 0, true},
        {"ANSI", 1252, false},
        {"ANSI-codepage99999999999", 2147483647, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        TPlainReader p(&doc);
        p.SetOptions(c.format);
        EXPECT_EQ(p.CodePage, c.codePage);
        EXPECT_EQ(p.CodePageSet, c.set);
    }
}

TEST_F(ReaderWriterTest, NumberMapAndDocumentCheck) {
    TPlainReader r(&doc);
    EXPECT_EQ(r.MapNumber(7), 7);
    // A number without an entry maps to itself. The first entry for a number wins, so the second
    // call leaves 7 mapped to 70.
    r.AddNumberMap(7, 70);
    r.AddNumberMap(7, 71);
    EXPECT_EQ(r.MapNumber(7), 70);
    try {
        TPlainReader none(nullptr);
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "We neeed a DataCollection and RTFProperties");
    }
    // A document alone is not enough: this one is not null and the constructor still refuses it.
    testing::TOwnUndoDocument bare;
    EXPECT_THROW(TPlainReader{&bare}, platform::Exception);
}

TEST_F(ReaderWriterTest, ObjectListHoldsEmbeddedObjectsInTheOrderMet) {
    TPlainReader r(&doc);
    TLXOTextObj plain;
    TLXOTextObj picture;
    picture.Document = &doc;  // the document's object list owns the object
    auto* obj = new testing::TTestObject(&doc);
    picture.SetObject(obj);
    // Three calls leave one entry, because a text object without an embedded object and a null
    // pointer are both skipped. An index outside the list gives null.
    r.AddObject(&plain);
    r.AddObject(&picture);
    r.AddObject(nullptr);
    EXPECT_EQ(r.ObjectCount(), 1);
    EXPECT_EQ(r.GetObject(0), obj);
    EXPECT_EQ(r.GetObject(-1), nullptr);
    EXPECT_EQ(r.GetObject(1), nullptr);
}

TEST(ReaderWriterClass, FormatNamesAndContent) {
    const TLettrixReaderWriterClass cls(
        "TLXORTFReader", nullptr, nullptr, {"RTF", "DOC"},
        [](const std::string& data) { return data.rfind("{\\rtf", 0) == 0; });
    // A class answers to its format names and to its own class name, in any letter case.
    for (const char* name : {"RTF", "rtf", "Doc", "tlxortfreader"})
        EXPECT_TRUE(cls.SupportsFormat(name));
    EXPECT_FALSE(cls.SupportsFormat("HTML"));
    EXPECT_TRUE(cls.CanRead("{\\rtf1"));
    EXPECT_FALSE(cls.CanRead("<html>"));
    // Without a content test, CanRead is false for this data.
    const TLettrixReaderWriterClass plain("TPlain", nullptr, nullptr);
    EXPECT_FALSE(plain.CanRead("anything"));
}

}  // namespace
}  // namespace readerwriter_test
}  // namespace richtext
