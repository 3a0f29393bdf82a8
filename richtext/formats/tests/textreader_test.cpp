// The text reader base: reading with push-back from memory and through the
// buffer alike, code pages, and the paragraphs and text objects it builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/formats/tagparser.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_text_format.h"

namespace richtext {
namespace textreader_test {
namespace {

using testing::TEditFixture;
using K = TLXOPagePropertyKind;
using R = TLXOPagePropertyRange;

// Records the paragraphs passed to FirstParagraphCreated, so a test can check both which paragraph
// the hook received and how often it ran. The list holds plain pointers and owns nothing.
class TProbeReader : public TLXOCustomTextReader {
  public:
    using TLXOCustomTextReader::TLXOCustomTextReader;
    void FirstParagraphCreated(TParagraph* par) override { First.push_back(par); }
    std::vector<TParagraph*> First;
};

// The same bytes as a memory stream (read through its memory) and as a
// string stream (read through the buffer).
struct TBothStreams {
    // Both streams are put at the same start offset, because Parse takes its input from the
    // current position. Writing has left the memory stream at its end, so it needs the call even
    // when start is 0.
    explicit TBothStreams(const std::string& text, int64_t start = 0) : str(text) {
        mem.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
        mem.SetPosition(start);
        str.SetPosition(start);
    }
    platform::TMemoryStream mem;
    platform::TStringStream str;
};

class TextReaderTest : public ::testing::Test, public TEditFixture {
  protected:
    // Runs Script on a reader over each stream kind and expects the same
    // trace from both.
    template <class Script>
    std::string OnBoth(const std::string& input, Script script, int64_t start = 0) {
        TBothStreams s(input, start);
        std::string traces[2];
        platform::TStream* streams[2] = {&s.mem, &s.str};
        for (int i = 0; i < 2; ++i) {
            // Each stream gets a reader of its own, so no push-back or buffer state passes from
            // the first run to the second. The script therefore runs twice, and it must collect
            // its output in a local variable; anything gathered outside would appear double.
            TProbeReader r(&doc);
            r.Parse(*streams[i]);
            traces[i] = script(r);
        }
        EXPECT_EQ(traces[0], traces[1]) << "memory and buffered reads differ";
        return traces[0];
    }
    // Turns n reads into text, with a dollar sign for each read at the end of the input. Reads
    // past the end thus stay visible and can be counted, provided the test input has no dollar
    // sign itself.
    static std::string Reads(TLXOCustomTextReader& r, int32_t n) {
        std::string out;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t c = r.ReadChar();
            out += c < 0 ? std::string("$") : std::string(1, static_cast<char>(c));
        }
        return out;
    }
};

TEST_F(TextReaderTest, PutBackBytesAreReadAgainExactlyOnce) {
    struct Case {
        const char* title;
        std::vector<int32_t> steps;  // > 0: read that many, < 0: put back that many
        const char* trace;
    };
    // A read at the end counts as a step for Unread. With "abcd", five reads give "abcd$"; putting
    // one back undoes only the end read, so the next read is the end again. After six reads, two
    // of them at the end, putting back six returns to the first byte. Asking for more than was
    // read stops at the start, so two reads and five back give "ab" again.
    const Case kCases[] = {
        {"back within the input", {3, -2, 3}, "abcbcd"},
        {"the end read counts once and puts back nothing", {5, -1, 1}, "abcd$$"},
        {"all reads of a look past the end", {6, -6, 2}, "abcd$$ab"},
        {"more than was read stops at the start", {2, -5, 2}, "abab"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        const std::string trace = OnBoth("abcd", [&](TLXOCustomTextReader& r) {
            std::string out;
            for (int32_t step : c.steps)
                if (step > 0)
                    out += Reads(r, step);
                else
                    r.Unread(-step);
            return out;
        });
        EXPECT_EQ(trace, c.trace);
    }
}

TEST_F(TextReaderTest, PutBackAcrossTheBufferEdge) {
    std::string input(9000, 'x');
    // The letters repeat every 26 bytes, so a position that is off by a few bytes after a refill
    // shows up as different letters.
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>('a' + i % 26);
    const std::string trace = OnBoth(input, [&](TLXOCustomTextReader& r) {
        std::string out;
        // After 8195 reads, ten put back lead to offset 8185. The next twelve reads cover 8185 to
        // 8196, and 802 more bring the reader to 8999, the last byte of the input.
        for (int i = 0; i < 8195; ++i) r.ReadChar();
        r.Unread(10);  // reaches back before the second buffer
        out += Reads(r, 12);
        for (int i = 0; i < 802; ++i) r.ReadChar();
        out += Reads(r, 2);  // the last byte and the end
        // One of these three steps is the end read, so the reader goes back to offset 8998 and
        // delivers two bytes and the end.
        r.Unread(3);
        out += Reads(r, 3);
        return out;
    });
    EXPECT_EQ(trace,
              input.substr(8185, 12) + input.substr(8999, 1) + "$" + input.substr(8998, 2) + "$");
}

TEST_F(TextReaderTest, NumbersWordsLinesAndLookAhead) {
    struct Case {
        const char* input;
        const char* trace;
    };
    // The character read after the number shows where ReadInteger stopped, which the number alone
    // would not tell.
    const auto script = [](TLXOCustomTextReader& r) {
        const int32_t n = r.ReadInteger();
        const int32_t next = r.ReadChar();
        return std::to_string(n) + "/" +
               (next < 0 ? std::string("$") : std::string(1, static_cast<char>(next)));
    };
    // Each minus sign flips the sign, so "--7" is 7, but a minus after a digit ends the number and
    // stays unread. Only nine digits count: 1234567890123 becomes 123456789, and the surplus
    // digits are consumed, as the following z shows. Without digits the result is 0; a lone minus
    // is used up, while a letter is left for the next read.
    const Case kCases[] = {
        {"123x", "123/x"}, {"--7;", "7/;"}, {"-7-", "-7/-"}, {"1234567890123z", "123456789/z"},
        {"-", "0/$"},      {"x", "0/x"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(OnBoth(c.input, script), c.trace);
    }
    const auto until = [](TLXOCustomTextReader& r) {
        // The delimiter is consumed but not returned. When a line break or the end of the input
        // comes first, the result is empty and the reader goes back to where it began, so the
        // following reads start with the same text.
        const std::string text = r.ReadUntil(':');
        return text + "|" + Reads(r, 4);
    };
    EXPECT_EQ(OnBoth("name:rest", until), "name|rest");
    EXPECT_EQ(OnBoth("na\nme:x", until), "|na\nm");
    EXPECT_EQ(OnBoth("name", until), "|name");
    const auto look = [](TLXOCustomTextReader& r) {
        // The case of letters does not matter, and the second argument bounds the search: "html"
        // starts one byte after the "<", which a bound of 4 reaches and a bound of 3 does not.
        // Found or not, the position stays, so the next read is the "<".
        std::string out = r.LookAhead("html", 4) ? "yes" : "no";
        out += r.LookAhead("html", 3) ? "yes" : "no";
        return out + Reads(r, 2);
    };
    EXPECT_EQ(OnBoth("<hTml>", look), "yesno<h");
    // A look-ahead past the end leaves the position where it began.
    EXPECT_EQ(OnBoth("ab",
                     [](TLXOCustomTextReader& r) {
                         std::string out = r.LookAhead("Z", 10) ? "yes" : "no";
                         return out + Reads(r, 3);
                     }),
              "noab$");
    EXPECT_EQ(OnBoth("\x34\x12\x12",
                     [](TLXOCustomTextReader& r) {
                         // Low byte first, 0x34 and 0x12 make 0x1234, which is 4660. The second
                         // word finds only one byte, 0x12, as its high byte and counts the missing
                         // low byte as 0, giving 0x1200 or 4608. With no byte left at all the
                         // result is -1.
                         const int32_t le = r.ReadWordLE();
                         const int32_t be = r.ReadWordBE();
                         const int32_t none = r.ReadWordLE();
                         return std::to_string(le) + "," + std::to_string(be) + "," +
                                std::to_string(none);
                     }),
              "4660,4608,-1");
    EXPECT_EQ(OnBoth("aFg1",
                     [](TLXOCustomTextReader& r) {
                         uint8_t v = 0;
                         // The digits a and F give 0xAF, or 175. The second call meets g, which is
                         // no hexadecimal digit, and returns false without consuming it, so "g1"
                         // can still be read.
                         std::string out = r.ReadHexByte(v) ? std::to_string(v) : "no";
                         out += r.ReadHexByte(v) ? std::to_string(v) : "no";
                         out += Reads(r, 2);
                         return out;
                     }),
              "175nog1");
}

TEST_F(TextReaderTest, SyncLeavesABufferedStreamAfterTheConsumedInput) {
    TBothStreams s("0123456789", 2);
    TProbeReader buffered(&doc);
    buffered.Parse(s.str);
    EXPECT_EQ(Reads(buffered, 4), "2345");
    buffered.Unread(1);
    // The reader has fetched ahead into its buffer, so the stream itself stands further on than
    // the text consumed. From offset 2, four reads and one put back make three bytes, and the
    // stream is set to 2 + 3 = 5. Reading can go on afterwards without a new Parse.
    buffered.SyncStream();
    EXPECT_EQ(s.str.Position(), 5);
    EXPECT_EQ(Reads(buffered, 2), "56");
    TProbeReader memory(&doc);
    memory.Parse(s.mem);
    EXPECT_EQ(Reads(memory, 20), "23456789$$$$$$$$$$$$");
    memory.SyncStream();
    EXPECT_EQ(s.mem.Position(), 2);  // a memory stream is never moved
    // CopyBytes takes what is there.
    platform::TMemoryStream copy;
    TProbeReader r(&doc);
    platform::TStringStream in("abcdef");
    r.Parse(in);
    r.ReadChar();
    // Copying begins at the reader's position, after the "a" already read, not at the start of the
    // stream. The result is the number of bytes copied: of the ten asked for next, only "ef" is
    // left, so it is 2.
    EXPECT_EQ(r.CopyBytes(copy, 3), 3);
    EXPECT_EQ(r.CopyBytes(copy, 10), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Memory()), 5), "bcdef");
}

TEST_F(TextReaderTest, BytesBecomeCharactersThroughTheCodePage) {
    struct Case {
        const char* title;
        int32_t codePage;
        std::string bytes;
        std::u16string text;
    };
    // For code page 1252, and for 0, a byte becomes the character of the same value, so 0x80 stays
    // 0x80 and is not turned into the euro sign U+20AC. Other pages convert to Unicode. In 932 the
    // byte 0x82 waits for its partner 0xA0 and both make one character, while 0xB1 is complete
    // alone.
    const Case kCases[] = {
        {"1252 bytes are characters", 1252, "a\x80\x9F\xE9", u"a\x80\x9F\xE9"},
        {"code page 0 likewise", 0, "\x80", u"\x80"},
        {"a single-byte page", 1250, "\x8A\xE8", u"\u0160\u010D"},
        {"932 with a lead byte", 932, "a\x82\xA0z", u"a\u3042z"},
        {"932 half-width katakana alone", 932, "\xB1", u"\uFF71"},
        {"936", 936, "\xC4\xE3", u"\u4F60"},
        {"949", 949, "\xB0\xA1", u"\uAC00"},
        {"950", 950, "\xA4\x40", u"\u4E00"},
        {"a lead byte at the end appends nothing", 932, "a\x82", u"a"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        TProbeReader r(&doc);
        // The input is empty because the characters are handed in directly below; Parse is called
        // to give the reader its block.
        platform::TStringStream in("");
        TLXORTFDataBlock* block = r.Parse(in);
        r.SelectBlock(K::lxoIsBody, R::lxoraIgnored, "");
        r.NewParagraph(100);
        // One byte per call, so a lead byte has to be remembered by the reader between calls. The
        // cast keeps bytes from 0x80 up from arriving as negative values where char is signed.
        for (char b : c.bytes) r.AppendCodePageChar(static_cast<uint8_t>(b), c.codePage);
        EXPECT_EQ(
            std::u16string(block->FirstPar->Text(), static_cast<size_t>(block->FirstPar->Count())),
            c.text);
    }
}

TEST_F(TextReaderTest, ParagraphsCharactersAndObjects) {
    TParagraph* cursorPar = Add(u"caret");
    // This indent is not used until the end of the test, where a new paragraph has to inherit it.
    cursorPar->SetAttr(AttrCode::IndentLeft, 5);
    TProbeReader r(&doc);
    platform::TStringStream in("");
    TLXORTFDataBlock* block = r.Parse(in);
    EXPECT_EQ(block->Kind(), K::lxoIsLoadedBody);
    EXPECT_EQ(block->Range, R::lxoraIgnored);
    // Without a selected block nothing is made.
    EXPECT_EQ(r.NewParagraph(100), nullptr);
    // Without a block there is no paragraph to take the character, and it is dropped; the first
    // paragraph later starts with "a", not "x".
    r.AppendChar(u'x');
    EXPECT_TRUE(r.SelectBlock(K::lxoIsBody, R::lxoraIgnored, ""));
    r.PendingPageBreak = true;
    // No paragraph exists yet, so this call creates one. It takes the pending page break with it
    // and triggers FirstParagraphCreated.
    TParagraph* first = r.CurrentParagraph();
    EXPECT_TRUE(first->HasState(kParPageBreak));
    EXPECT_EQ(r.First, std::vector<TParagraph*>{first});
    r.AppendChar(u'a');
    // The flag waits for the next character and is stored as bit 0x1000000 in that character's
    // word. Only "b" at index 1 carries it, "a" before it does not.
    r.PendingSoftHyphen = true;
    r.AppendChar(u'b');
    // A zero character adds nothing to the text.
    r.AppendChar(0);
    r.CollapseWhitespace = true;
    // While whitespace collapses, the space and the tab after it leave a single space between "b"
    // and "c".
    r.AppendChar(u' ');
    r.AppendChar(u'\t');
    r.AppendChar(u'c');
    r.CollapseWhitespace = false;
    EXPECT_EQ(testing::Narrow(first->GetSubText(0, first->Count())), "ab c");
    EXPECT_EQ(first->WordAt(1) & 0x1000000u, 0x1000000u);
    EXPECT_EQ(first->WordAt(0) & 0x1000000u, 0u);
    // Children and back.
    TParagraph* child = r.NewChildParagraph(10);
    EXPECT_EQ(child->Parent(), first);
    EXPECT_EQ(r.Depth(), 1);
    EXPECT_TRUE(r.ToParent());
    EXPECT_EQ(r.Depth(), 0);
    // At the top level there is no parent to return to, so the call reports false and the reader
    // stays where it is.
    EXPECT_FALSE(r.ToParent());
    TParagraph* second = r.NewParagraph(100);
    EXPECT_EQ(first->Next(), second);
    // The first paragraph used up the pending page break, so it does not carry over to this one.
    // The hook did not run again either, as the unchanged list shows.
    EXPECT_FALSE(second->HasState(kParPageBreak));
    EXPECT_EQ(r.First.size(), 1u);
    // Text objects: a merge field name loses its quotes; pairs take 2 and 3.
    TLXOTextObj* field =
        r.InsertTextObject(TLXOTextObjType::lxoobjMergeField, "\"Name\"", "src", false, false);
    // The last two arguments are paired and closing. The opening and closing objects take one text
    // position each, so the paragraph holds the field at 0, the opening at 1, "k" at 2 and the
    // closing at 3.
    TLXOTextObj* open = r.InsertTextObject(TLXOTextObjType::lxoobjHyperlink, "L", "", true, false);
    r.AppendChar(u'k');
    TLXOTextObj* close = r.InsertTextObject(TLXOTextObjType::lxoobjHyperlink, "L", "", true, true);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Name, "Name");
    EXPECT_EQ(field->Source, "src");
    EXPECT_EQ(second->GetSubText(0, 4), std::u16string(u"\x01\x02k\x03"));
    EXPECT_EQ(second->ObjectAt(1), open);
    EXPECT_EQ(second->ObjectAt(3), close);
    EXPECT_TRUE(open->HasMode(TLXOTextObjMode::lxomOpening));
    EXPECT_TRUE(close->HasMode(TLXOTextObjMode::lxomClosing));
    EXPECT_TRUE(close->HasMode(TLXOTextObjMode::lxomPaired));
    // With "-inheritparattr," new paragraphs copy the insertion point's
    // attributes; without an insertion point they start without.
    r.Options.InheritParAttr = true;
    r.ContinuePar = cursorPar;
    int32_t value = 0;
    EXPECT_TRUE(r.NewParagraph(100)->FindAttr(AttrCode::IndentLeft, value));
    EXPECT_EQ(value, 5);
    r.ContinuePar = nullptr;
    EXPECT_FALSE(r.NewParagraph(100)->FindAttr(AttrCode::IndentLeft, value));
}

TEST_F(TextReaderTest, QueuedCharactersKeepTheirOwnAttributes) {
    TProbeReader r(&doc);
    platform::TStringStream in("");
    TLXORTFDataBlock* block = r.Parse(in);
    r.SelectBlock(K::lxoIsBody, R::lxoraIgnored, "");
    r.NewParagraph(100);
    r.CharAttrs()->SetAttr(AttrCode::CharFontSize, 2000);
    // The index is taken while size 2000 is set, so it can be compared with the word of the queued
    // character afterwards.
    const uint32_t big = r.CharAttrs()->GetCharAttrIndex();
    r.QueueChar(u'q');
    r.CharAttrs()->SetAttr(AttrCode::CharFontSize, 1000);
    const uint32_t small = r.CharAttrs()->GetCharAttrIndex();
    ASSERT_NE(big, small);
    // Appending writes the queued "q" first and then "n". The "q" keeps the attributes that were
    // current when it was queued, although the size has changed in between.
    r.AppendChar(u'n');
    TParagraph* p = block->FirstPar;
    EXPECT_EQ(testing::Narrow(p->GetSubText(0, 2)), "qn");
    EXPECT_EQ(p->WordAt(0), big);
    EXPECT_EQ(p->WordAt(1), small);
    // Writing the queued character must not leave its older attributes behind as the current ones,
    // or the text that follows would come out in the wrong size.
    EXPECT_EQ(r.CharAttrs()->GetCharAttrIndex(), small);
}

TEST_F(TextReaderTest, BlocksForElementsAndInsertMode) {
    TProbeReader r(&doc);
    platform::TStringStream in("");
    TLXORTFDataBlock* loaded = r.Parse(in);
    TLXOCustomHTMLTag tag("element", kTagStart);
    tag.AddAttr("range", "\"onfirstpage\"");
    // The name passes through entity decoding, so the block is called "A&B". The quotes around the
    // range value above are removed before it is compared with the known names.
    tag.AddAttr("name", "A&amp;B");
    tag.AddAttr("readonly", "1");
    EXPECT_TRUE(r.SelectBlockForElement(tag, K::lxoIsHeader, 0, ""));
    TLXORTFDataBlock* header = r.SelectedBlock();
    ASSERT_NE(header, nullptr);
    EXPECT_NE(header, loaded);
    EXPECT_EQ(header->Range, R::lxoraOnFirstPage);
    EXPECT_EQ(header->Name, "A&B");
    EXPECT_TRUE(header->Readonly);
    TLXOCustomHTMLTag unknown("element", kTagStart);
    unknown.AddAttr("range", "sometimes");
    // The range "sometimes" is not known. Without a name the call returns false and a block with
    // the ignored range is selected; with a name given, as in the next call, the range becomes a
    // named one and the call succeeds.
    EXPECT_FALSE(r.SelectBlockForElement(unknown, K::lxoIsFooter, 0, ""));
    EXPECT_EQ(r.SelectedBlock()->Range, R::lxoraIgnored);
    EXPECT_TRUE(r.SelectBlockForElement(unknown, K::lxoIsFooter, 0, "given"));
    EXPECT_EQ(r.SelectedBlock()->Range, R::lxoraNamed);
    EXPECT_EQ(r.SelectedBlock()->Name, "given");
    // A section number adds a block of its own each time.
    const int32_t before = doc.Count();
    r.SelectBlockForElement(tag, K::lxoIsHeader, 3, "");
    r.SelectBlockForElement(tag, K::lxoIsHeader, 3, "");
    // Both calls pass the same tag and the same section number, 3, and still add two blocks: with
    // a section number no existing block is used again.
    EXPECT_EQ(doc.Count(), before + 2);
    // Inserting, only the default block is selected.
    r.CreateNewBlock = true;
    // A refused block also clears the selection, so header text is not added to the block that was
    // selected before.
    EXPECT_FALSE(r.SelectBlock(K::lxoIsHeader, R::lxoraOnAllPages, ""));
    EXPECT_EQ(r.SelectedBlock(), nullptr);
    EXPECT_TRUE(r.SelectBlock(K::lxoIsBody, R::lxoraIgnored, ""));
    EXPECT_EQ(r.SelectedBlock(), loaded);
}

TEST_F(TextReaderTest, OptionsOfReaders) {
    TProbeReader r(&doc);
    // The options follow a format name and are each closed by a comma. One call sets members of
    // the reader itself as well as a member of its Options.
    r.SetOptions("HTML-WaitForFragment,-ignoreunkownfonts,-onlybody,");
    EXPECT_TRUE(r.WaitForFragment);
    EXPECT_TRUE(r.IgnoreUnknownFonts);
    EXPECT_TRUE(r.Options.OnlyBody);
    r.PresetLoadFlags(kLoadNoHeaderFooter);
    r.PresetHTMLOptions(512);
    // The flag beside each value tells that it was preset, which the value alone could not show if
    // it were equal to the default.
    EXPECT_TRUE(r.ReaderOptionsSet);
    EXPECT_EQ(r.ReaderOptions, kLoadNoHeaderFooter);
    EXPECT_TRUE(r.ReaderSettingSet);
    EXPECT_EQ(r.ReaderSetting, 512);
}

}  // namespace
}  // namespace textreader_test
}  // namespace richtext
