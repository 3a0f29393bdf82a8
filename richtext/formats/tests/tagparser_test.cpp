// The tag parser: kinds, names, attributes and what is read again as text,
// comments in pieces, and the decoding of attribute values.
#include "richtext/formats/tagparser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/tests/doc_doubles.h"

namespace richtext {
namespace tagparser_test {
namespace {

using testing::TEditFixture;

// Takes over the base constructors and changes nothing else, so what the tests see is the base
// class's own reading and push-back.
class TTagReader : public TLXOCustomTextReader {
  public:
    using TLXOCustomTextReader::TLXOCustomTextReader;
};

class TagParserTest : public ::testing::Test, public TEditFixture {
  protected:
    // "kind:name{attr=value,...}|rest" for the text after a "<", the same
    // from a memory stream and through the buffer.
    std::string Parse(const std::string& text) {
        std::string results[2];
        platform::TMemoryStream mem;
        mem.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
        // Writing leaves the position at the end of the data. Without this step Parse would begin
        // there and the memory pass would find no input.
        mem.SetPosition(0);
        platform::TStringStream str(text);
        platform::TStream* streams[2] = {&mem, &str};
        for (int i = 0; i < 2; ++i) {
            TTagReader r(&doc);
            r.Parse(*streams[i]);
            std::unique_ptr<TLXOCustomHTMLTag> tag = TLXOCustomHTMLTag::CreateFromReader(r);
            std::string out = std::to_string(tag->Kind) + ":" + tag->Name() + "{";
            for (int32_t a = 0; a < tag->AttrCount(); ++a)
                out += (a ? "," : "") + tag->AttrName(a) + "=" + tag->AttrValue(a);
            out += "}|";
            // Bytes the tag parser did not consume, or put back, are still in the reader and come
            // out here. A negative value marks the end of the input.
            for (int32_t c = r.ReadChar(); c >= 0; c = r.ReadChar()) out += static_cast<char>(c);
            results[i] = out;
        }
        EXPECT_EQ(results[0], results[1]) << "memory and buffered reads differ";
        return results[0];
    }
};

TEST_F(TagParserTest, KindsNamesAttributesAndWhatIsReadAgain) {
    const std::string name49(49, 'n');
    // A name may have 49 bytes at most. At 50 the tag gets kind 0 and the whole input can be read
    // again, including the slash of an end tag.
    const std::string name50(50, 'n');
    struct Case {
        std::string text;
        std::string dump;
    };
    // The digit before the colon is Kind: 2 start tag, 3 end tag, 1 closed by a slash, 5 after a
    // question mark, 6 comment or marked section, 8 and 9 the two fragment markers, 0 no tag at
    // all, with the input given back. In "br/x>" the tag ends at the slash, takes the x with it
    // and leaves ">", while in "a / b>" the slash is passed over and b becomes an attribute.
    // Doubled square brackets may nest, and only the outer pair is removed from a value.
    const Case kCases[] = {
        {"p>x", "2:p{}|x"},
        {"/P>x", "3:P{}|x"},
        {"br/>x", "1:br{}|x"},
        {"br/x>", "1:br{}|>"},
        {"?xml version=\"1.0\"?>x", "5:xml{version=\"1.0\"}|x"},
        {"!DOCTYPE html>x", "2:DOCTYPE{html=}|x"},
        {"![CDATA[a<b]]>y", "6:{=[CDATA[a<b]]}|y"},
        {"!-- note -->x", "6:{= note }|x"},
        {"!--a->b-->x", "6:{=a->b}|x"},
        {"!---->x", "6:{}|x"},
        {"!--StartFragment-->", "8:{=StartFragment}|"},
        {"!--endfragment-->", "9:{=endfragment}|"},
        {"!-- open", "6:{= open}|"},
        {" p>", "0:{}| p>"},
        {"/ p>", "0:{}| p>"},
        {name49 + ">", "2:" + name49 + "{}|"},
        {name50 + ">", "0:{}|" + name50 + ">"},
        {"/" + name50 + ">", "0:{}|/" + name50 + ">"},
        {"a\\b>", "2:a{}|b>"},
        {"a!b>", "2:a{}|b>"},
        {"p", "2:p{}|"},
        {"A HRef=\"x y\" b='' c=d e>z", "2:A{href=\"x y\",b='',c=d,e=}|z"},
        {"a data-x=1>", "2:a{data=,x=1}|"},
        {"a h1x=2>", "2:a{h=,x=2}|"},
        {"a v=/x/y>", "2:a{v=/x/y}|"},
        {"a v=x/>q", "1:a{v=x}|q"},
        {"a v=x?>q", "2:a{v=x}|q"},
        {"a v= >", "2:a{v=}|"},
        {"a v= />", "1:a{v=}|"},
        {"a / b>", "2:a{b=}|"},
        {"a v=[[a]]]>q", "2:a{v=a]}|q"},
        {"a v=[[a[[b]]c]] w=1>", "2:a{v=a[[b]]c,w=1}|"},
        {"a [[free]] w=1>", "2:a{w=1}|"},
        {"a v=\"open", "2:a{v=\"open}|"},
        {"a v=[[open", "2:a{v=open}|"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Parse(c.text), c.dump);
    }
}

TEST_F(TagParserTest, LongCommentsAreKeptInPieces) {
    // A piece holds at most 999 bytes, so 2500 gives 999 + 999 + 502. The pieces are separate
    // attributes, and code that wants the whole comment has to join them in index order.
    const std::string text(2500, 'c');
    TTagReader r(&doc);
    platform::TStringStream in("!--" + text + "-->");
    r.Parse(in);
    std::unique_ptr<TLXOCustomHTMLTag> tag = TLXOCustomHTMLTag::CreateFromReader(r);
    ASSERT_EQ(tag->AttrCount(), 3);
    EXPECT_EQ(tag->AttrValue(0).size(), 999u);
    EXPECT_EQ(tag->AttrValue(1).size(), 999u);
    EXPECT_EQ(tag->AttrValue(2).size(), 502u);
    EXPECT_EQ(tag->AttrValue(0) + tag->AttrValue(1) + tag->AttrValue(2), text);
}

TEST_F(TagParserTest, ValuesWithoutQuotesAsTextAndNumbers) {
    TLXOCustomHTMLTag tag("Img", kTagStart);
    EXPECT_TRUE(tag.NameIs("img"));
    // The value keeps its quotes while stored, and GetAttr strips them on reading. Names come back
    // in lower case and are found whatever the case of the request.
    tag.AddAttr("Width", "\"120\"");
    tag.AddAttr("alt", "'a b'");
    // A second "width" is kept, not merged. Lookup by name finds the first one, 120, and the 7 can
    // be reached only through its index, 2.
    tag.AddAttr("width", "7");
    tag.AddAttr("bad", "12px");
    EXPECT_EQ(tag.AttrName(0), "width");
    EXPECT_TRUE(tag.HasAttr("WIDTH"));
    EXPECT_EQ(tag.GetAttr("width", "none"), "120");
    EXPECT_EQ(tag.GetAttr("alt", "none"), "a b");
    EXPECT_EQ(tag.GetAttr("src", "none"), "none");
    EXPECT_EQ(tag.GetAttrInt("width", -1), 120);
    EXPECT_EQ(tag.GetAttrIntAt(2, -1), 7);
    // A value must be a number as a whole: "12px" yields the default, not 12. A missing name and
    // an index past the end give the default too.
    EXPECT_EQ(tag.GetAttrInt("bad", -1), -1);
    EXPECT_EQ(tag.GetAttrInt("src", -1), -1);
    EXPECT_EQ(tag.GetAttrIntAt(9, -1), -1);
    EXPECT_TRUE(tag.AttrEquals("ALT", "A B"));
}

TEST(AttrDecoding, EntitiesAndEscapes) {
    struct Case {
        const char* value;
        int32_t codePage;
        std::string decoded;
    };
    // An entity that is not known stays as written. A number between "&" and ";" is decoded even
    // without "#", so "&8364;" becomes the euro byte. In "%41%%xy" the first escape gives A and
    // the doubled percent gives one percent sign; a percent sign before other text, as in "%zz12",
    // is dropped, and "%41" at the very end of a value stays undecoded.
    const Case kCases[] = {
        {"a&amp;b &lt;&gt;&quot;", 1252, "a&b <>\""},
        {"&AMP;", 1252, "&"},
        {"&#65;&#0;x", 1252, std::string("A\0x", 3)},
        {"&unknown;x", 1252, "&unknown;x"},
        {"a & b", 1252, "a & b"},
        {"&trade;&8364;&eacute;", 1252, "\x99\x80\xE9"},
        // Characters beyond one byte are written in the reader's code page.
        {"&euro;", 1252, "\x80"},
        {"&lsquo;&bdquo;", 1252, "\x91\x84"},
        {"&euro;", 1251, "\x88"},
        {"&euro;", 28591, "?"},
        {"&Scaron;", 1250, "\x8A"},
        {"&permil;", 932, "\x81\xF1"},
        {"&#70000;", 1252, "?"},
        {"%41%%xy", 1252, "A%xy"},
        {"%zz12", 1252, "zz12"},
        {"%41", 1252, "%41"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        // The expected value is a std::string because "&#0;" puts a zero byte inside the result,
        // where a comparison of C strings would stop.
        EXPECT_EQ(DecodeAttrValue(c.value, c.codePage), c.decoded);
    }
    TLXOCustomHTMLTag tag("a", kTagStart);
    tag.AddAttr("title", "\"Fish &amp; Chips\"");
    // Quotes are removed before the entities are decoded into the result, and a missing attribute
    // returns the given default.
    EXPECT_EQ(tag.GetAttrDecoded("title", ""), "Fish & Chips");
    EXPECT_EQ(tag.GetAttrDecoded("none", "d"), "d");
}

}  // namespace
}  // namespace tagparser_test
}  // namespace richtext
