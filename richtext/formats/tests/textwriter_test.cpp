// The text writer base: buffered output and its flush points, escaping,
// base64 and hexadecimal, 16-bit characters, the walk over a document and
// picture files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "richtext/formats/customimage.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_undo_document.h"

namespace richtext {
namespace textwriter_test {
namespace {

using testing::TEditFixture;

// A memory stream that records the size of each write and, with a limit,
// takes no more than that many bytes in all.
class TRecordingStream : public platform::TMemoryStream {
  public:
    int32_t Write(const void* buffer, int32_t count) override {
        // The size is noted before the limit cuts it, so Writes shows what the writer asked for,
        // not what was stored.
        Writes.push_back(count);
        // What is left is the limit less the bytes already held. With a limit of 10 and nothing
        // stored, a write of 8000 stores 10 and returns 10; later writes return 0. A negative
        // limit switches this off.
        if (Limit >= 0) count = static_cast<int32_t>(std::min<int64_t>(count, Limit - Size()));
        return count > 0 ? platform::TMemoryStream::Write(buffer, count) : 0;
    }
    // Copies the whole content by its size, so zero bytes inside the output are kept and the
    // stream position does not matter.
    std::string Text() {
        return std::string(reinterpret_cast<const char*>(Memory()), static_cast<size_t>(Size()));
    }
    std::vector<int32_t> Writes;
    int64_t Limit = -1;
};

// Writes nothing of its own; the tests drive the primitives.
class TPlainWriter : public TLXOCustomTextWriter {
  public:
    using TLXOCustomTextWriter::TLXOCustomTextWriter;
    // Starts writing to Stream without a block.
    void Start(platform::TStream& stream) { Write(stream, nullptr); }
};

// Logs every hook of the walk.
class TLogWriter : public TLXOCustomTextWriter {
  public:
    using TLXOCustomTextWriter::TLXOCustomTextWriter;
    // This hook and those below report success, because Log returns true, so a walk is not cut
    // short by the logger. The short marks they leave are what the expected strings of the tests
    // are made of.
    bool WriteHeader() override { return Log("H"); }
    bool WriteFooter() override { return Log("F"); }
    bool WriteElementStart(TLXORTFDataBlock* block) override {
        Log("E<" + block->Name);
        return true;
    }
    bool WriteElementEnd(TLXORTFDataBlock*) override { return Log(">E"); }
    // The number after P is the paragraph type. In the expected strings 0 is a text paragraph, 6 a
    // table and 7 a row.
    bool WriteParagraphStart(TParagraph*, uint8_t type, TLXOTextStyle*) override {
        return Log("P" + std::to_string(type));
    }
    bool WriteParagraphEnd(TParagraph*, uint8_t, bool notLast) override {
        return Log(notLast ? "/P" : "/P.");
    }
    // The depth is logged only at the start of a table; the walk has already counted the new
    // table, so an outermost one appears as T1.
    bool WriteTable(TParagraph*, TLXOTextStyle*, bool start) override {
        return Log(start ? "T" + std::to_string(TableDepth()) : "/T");
    }
    bool WriteRow(TParagraph*, TLXOTextStyle*, bool start, bool) override {
        return Log(start ? "R" : "/R");
    }
    bool WriteCell(TParagraph*, TLXOTextStyle*, bool start) override {
        return Log(start ? "C" : "/C");
    }
    bool WriteTextObject(TLXOTextObj* obj, TParagraph*, int32_t) override {
        return Log("O" + std::to_string(static_cast<int>(obj->Type)));
    }
    bool WriteSoftHyphen() override { return Log("-"); }
    bool WriteChar(char16_t c) override {
        // Characters that follow each other are joined in one event, so "ab" is logged as 'ab. Any
        // other event in between, such as a soft hyphen, starts a new one. Looking at the first
        // byte is possible because the hooks log no empty events.
        if (!Events.empty() && Events.back()[0] == '\'') {
            Events.back() += static_cast<char>(c);
            return true;
        }
        return Log(std::string("'") + static_cast<char>(c));
    }
    std::string Joined() const {
        std::string out;
        for (const std::string& e : Events) out += (out.empty() ? "" : " ") + e;
        return out;
    }
    bool Log(const std::string& event) {
        Events.push_back(event);
        return true;
    }
    std::vector<std::string> Events;
};

class TextWriterTest : public ::testing::Test, public TEditFixture {
  protected:
    // What Steps write through a plain writer of that code page.
    template <class Steps>
    std::string WrittenWith(int32_t codePage, Steps steps) {
        TRecordingStream out;
        TPlainWriter w(&doc);
        // Set before Start, so that the whole output, from the first byte on, is made with the
        // same code page.
        w.CodePage = codePage;
        w.Start(out);
        steps(w);
        // Output is held in the writer's buffer, so the stream has the full text only after the
        // flush.
        EXPECT_TRUE(w.Flush());
        return out.Text();
    }
};

TEST_F(TextWriterTest, TheBufferFlushesWhereNeeded) {
    struct Case {
        const char* title;
        int32_t filled;
        int32_t kind;  // 0 string of Length, 1 byte, 2 escaped char, 3 integer 123, 4 base64 group
        int32_t length;
        std::vector<int32_t> writes;  // sizes given to the stream, the final flush included
    };
    // The buffer holds 8192 bytes, and a string may fill it exactly: 4192 + 4000 is one write.
    // Single bytes and short pieces keep below a lower mark. At 8188 a byte causes a flush first,
    // at 8187 it still goes in. The digits of 123 at 8185 would reach 8188 and are written after a
    // flush, while at 8184 they end at 8187. An escaped character is flushed for from 8182 on.
    const Case kCases[] = {
        {"a long string after a flush goes straight out", 8000, 0, 4097, {8000, 4097}},
        {"a string of 4096 goes into the emptied buffer", 8000, 0, 4096, {8000, 4096}},
        {"a long string into an empty buffer is copied", 0, 0, 5000, {5000}},
        {"a string that fits exactly", 4192, 0, 4000, {8192}},
        {"a byte at 8188", 8188, 1, 0, {8188, 1}},
        {"a byte at 8187", 8187, 1, 0, {8188}},
        {"an escaped character at 8182", 8182, 2, 0, {8182, 4}},
        {"an escaped character at 8181", 8181, 2, 0, {8185}},
        {"digits that would reach 8188", 8185, 3, 0, {8185, 3}},
        {"digits that stay below", 8184, 3, 0, {8187}},
        {"a base64 group at 8186", 8186, 4, 0, {8186, 4}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        TRecordingStream out;
        TPlainWriter w(&doc);
        w.Start(out);
        // Forgets what Start may have written, so the sizes compared below come from this case
        // alone.
        out.Writes.clear();
        // One call sets the fill level, because a string that comes to an empty buffer is copied
        // into it even when it is longer than 4096 bytes.
        EXPECT_TRUE(w.WriteString(std::string(static_cast<size_t>(c.filled), 'f')));
        platform::TMemoryStream data;
        // Three bytes make exactly one base64 group of four characters. The stream stays at its
        // end after writing, and WriteBase64 still encodes it from the beginning.
        data.WriteBuffer("abc", 3);
        switch (c.kind) {
            case 0:
                EXPECT_TRUE(w.WriteString(std::string(static_cast<size_t>(c.length), 's')));
                break;
            case 1:
                EXPECT_TRUE(w.WriteByte('b'));
                break;
            case 2:
                EXPECT_TRUE(w.WriteEscapedChar(u'<'));
                break;
            case 3:
                EXPECT_TRUE(w.WriteInt(123));
                break;
            default:
                EXPECT_TRUE(w.WriteBase64(data));
                break;
        }
        // Sends the rest that is still buffered; its size is the last entry of each expected list.
        EXPECT_TRUE(w.Flush());
        EXPECT_EQ(out.Writes, c.writes);
    }
}

TEST_F(TextWriterTest, EscapedTextAndNumbers) {
    struct Case {
        const char* title;
        int32_t codePage;
        std::u16string chars;  // through WriteEscapedChar
        std::string bytes;     // then through WriteEscapedByte
        std::string written;
    };
    // In code page 1252 a character such as 0x80 or 0xE9 goes out as its byte, except those with a
    // name here, 0xA3 and 0xA0. On another page the same byte could mean something else, so
    // numbers are written: 0x80 is taken as the euro sign and becomes 8364. WriteEscapedByte
    // leaves 0xE9 as it is. Control characters turn into numbers either way.
    const Case kCases[] = {
        {"markup characters", 1252, u"<&>\"'", "", "&lt;&amp;&gt;&#34;&#39;"},
        {"1252 characters stay bytes", 1252, u"a\x80\xE9\xA3\xA0\x1F", "",
         "a\x80\xE9&pound;&nbsp;&#31;"},
        {"another page spells 128 to 255 out", 1250, u"\x80\xE9", "", "&#8364;&#233;"},
        {"beyond 255", 1252, u"\x20AC\x4E00", "", "&#8364;&#19968;"},
        {"escaped bytes", 1252, u"", "a<&>\"'\xA0\x05\xE9",
         "a&lt;&amp;&gt;&#34;&#39;&nbsp;&#5;\xE9"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(WrittenWith(c.codePage,
                              [&](TPlainWriter& w) {
                                  for (char16_t ch : c.chars) EXPECT_TRUE(w.WriteEscapedChar(ch));
                                  for (char ch : c.bytes)
                                      EXPECT_TRUE(w.WriteEscapedByte(static_cast<uint8_t>(ch)));
                              }),
                  c.written);
    }
    TRecordingStream out;
    TPlainWriter w(&doc);
    w.Start(out);
    // The string form also escapes the percent sign, as "&#37;".
    EXPECT_TRUE(w.WriteEscapedString("50% <off>"));
    // The smallest 32-bit value is built by subtraction, since 2147483648 is too large for an int
    // literal. Its sign cannot simply be flipped to get the digits, which makes it the edge case
    // for WriteInt.
    EXPECT_TRUE(w.WriteInt(-2147483647 - 1));
    EXPECT_TRUE(w.WriteStringInt(" n", 42));
    // A number after a control word leaves a delimiter pending. WriteFloat does not write one, so
    // "n42" is directly followed by "2.50", always with two decimals here.
    EXPECT_TRUE(w.DelimiterPending);
    EXPECT_TRUE(w.WriteFloat(2.5));
    EXPECT_TRUE(w.Flush());
    EXPECT_EQ(out.Text(), "50&#37; &lt;off&gt;-2147483648 n422.50");
}

TEST_F(TextWriterTest, Base64HexAnd16BitCharacters) {
    struct Case {
        std::string data;
        std::string base64;
    };
    // A last group with fewer than three bytes is filled up with zero bits, shown as "A" and not
    // as "=": one byte "A" gives "QQAA". After 90 bytes, which are 120 characters, a line break
    // follows, even when the data ends there; the three further bytes of the last case start a new
    // line and get no break of their own.
    const Case kCases[] = {
        {"A", "QQAA"},
        {"Ma", "TWEA"},
        {"Man", "TWFu"},
        {"", ""},
        {std::string(90, '\0'), std::string(120, 'A') + "\r\n"},
        {std::string(93, '\0'), std::string(120, 'A') + "\r\nAAAA"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.data.size());
        platform::TMemoryStream data;
        if (!c.data.empty()) data.WriteBuffer(c.data.data(), static_cast<int32_t>(c.data.size()));
        EXPECT_EQ(WrittenWith(1252, [&](TPlainWriter& w) { EXPECT_TRUE(w.WriteBase64(data)); }),
                  c.base64);
    }
    TRecordingStream out;
    TPlainWriter w(&doc);
    w.Start(out);
    platform::TMemoryStream data;
    // The length is given because the data begins with a zero byte, which would end a C string at
    // once.
    data.WriteBuffer("\x00\xAB\x7F", 3);
    // The second argument is the number of bytes to skip, so only AB and 7F are written, as
    // "ab7f". For an empty stream the call below succeeds and writes nothing.
    EXPECT_TRUE(w.WriteHex(data, 1));
    platform::TMemoryStream empty;
    EXPECT_TRUE(w.WriteHex(empty, 0));
    // With true the data goes out in hexadecimal, here from offset 0 as "00ab7f"; with false it
    // goes out as raw bytes, and from offset 2 only 0x7F is left.
    EXPECT_TRUE(w.WriteStreamData(data, true, 0));
    EXPECT_TRUE(w.WriteStreamData(data, false, 2));
    // Two bytes are written per character, the low one first. The character 0x80 is converted to
    // the euro sign 0x20AC beforehand and appears as AC 20, while 0xE9 keeps its value and appears
    // as E9 00.
    for (char16_t c : {u'\xE9', u'\x80', u'\x4E00'}) EXPECT_TRUE(w.WriteChar16(c));
    w.BigEndian = true;
    for (char16_t c : {u'\xE9', u'\x80'}) EXPECT_TRUE(w.WriteChar16(c));
    EXPECT_TRUE(w.Flush());
    // The output contains zero bytes, so the expected length is given: 4 + 6 + 1 bytes from the
    // data calls, 6 for three characters and 4 for the two in the other byte order, 21 together.
    EXPECT_EQ(out.Text(), std::string("ab7f00ab7f\x7F"
                                      "\xE9\x00\xAC\x20\x00\x4E"
                                      "\x00\xE9\x20\xAC",
                                      21));
}

TEST_F(TextWriterTest, CharactersThroughTheCodePage) {
    struct Case {
        int32_t codePage;
        std::u16string text;
        std::string written;
    };
    // A character that the page does not have becomes a question mark, as 0x4E00 does in 1252. One
    // character may also give two bytes: 0x3042 is 82 A0 in page 932. For 1252 both 0x80 and
    // 0x20AC end up as the byte 0x80.
    const Case kCases[] = {
        {1252, u"a\xE9\x80", "a\xE9\x80"},
        {1252, u"\x20AC\x4E00", "\x80?"},
        {1250, u"\x160\xE9", "\x8A\xE9"},
        {932, u"\x3042", "\x82\xA0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(WrittenWith(c.codePage,
                              [&](TPlainWriter& w) {
                                  for (char16_t ch : c.text) EXPECT_TRUE(w.WriteChar(ch));
                              }),
                  c.written);
    }
}

TEST_F(TextWriterTest, AStreamThatTakesFewerBytesFailsTheWrite) {
    Add(std::u16string(100, u'x'));
    TRecordingStream out;
    // The paragraph has 100 characters, so the stream is full before the text is out and the whole
    // Write has to report the failure.
    out.Limit = 50;
    TPlainWriter w(&doc);
    EXPECT_FALSE(w.Write(out, body));
    TRecordingStream more;
    more.Limit = 10;
    TPlainWriter p(&doc);
    p.Start(more);
    // This succeeds although the stream takes only 10 bytes, because 8000 bytes fit into the
    // buffer and nothing is sent yet.
    EXPECT_TRUE(p.WriteString(std::string(8000, 'a')));
    // 500 more do not fit behind the 8000, so the buffer is flushed now. The stream takes 10
    // bytes, and the error appears in this call rather than in the one whose text was lost; Failed
    // keeps it for later checks.
    EXPECT_FALSE(p.WriteString(std::string(500, 'b')));
    EXPECT_TRUE(p.Failed);
}

class TextWalkTest : public TextWriterTest {
  protected:
    // "ab", a table of two rows ("c1" "c2" / "d1" "d2") and "z" with a
    // hyperlink around "k" and a soft hyphen before "z".
    void Build() {
        TParagraph* a = Add(u"ab");
        table = TParagraph::CreateTable(a);
        for (const char16_t* row : {u"c", u"d"}) {
            // BeginRow and EndRow belong together: the cells are added to the builder in between,
            // and the row is complete only after EndRow.
            TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
            for (const char16_t* n : {u"1", u"2"})
                builder->AddCell()->SetText(std::u16string(row) + n, 0);
            TParagraph::EndRow(builder);
        }
        last = body->AppendParagraph(nullptr);
        // Keeps the edits that prepare the paragraph out of the undo record; the matching call at
        // the end must not be left out.
        doc.SuspendParUndo();
        last->SetText(u"kz", 0);
        // The order of the inserts matters. The first puts the opening object before "k" and moves
        // the text by one, so position 2 in the second call lies between "k" and "z". After both,
        // "z" stands at index 3, where the next line sets the soft hyphen bit. The fourth argument
        // marks the closing object.
        last->InsertNewObject(0, TLXOTextObjType::lxoobjHyperlink, 0, false, true);
        last->InsertNewObject(2, TLXOTextObjType::lxoobjHyperlink, 0, true, true);
        last->SetWordAt(3, last->WordAt(3) | 0x1000000u);
        doc.ResumeParUndo();
    }
    TParagraph* table = nullptr;
    TParagraph* last = nullptr;
};

TEST_F(TextWalkTest, TheWalkCallsTheHooksInDocumentOrder) {
    Build();
    struct Case {
        const char* title;
        bool paragraphEnds;
        bool containersAsParagraphs;
        const char* options;
        const char* events;
    };
    // In the first case a cell's paragraph ends before the cell does, and the table closes after
    // its last row. The second drops both hyperlink objects, the O2 events, but keeps "k", and
    // logs no paragraph ends. In the third, table and row come through the paragraph hooks as P6
    // and P7, and each ends only after its children, so three ends follow "d2": the text, the row
    // and the table. Cells do not appear there.
    const Case kCases[] = {
        {"tables, rows and cells through their own hooks", true, false, "",
         "H P0 'ab /P T1 R C P0 'c1 /P /C C P0 'c2 /P /C /R R C P0 'd1 /P /C C P0 'd2 /P /C /R "
         "/T P0 O2 'k O2 - 'z /P F"},
        {"filtered objects go, the text between them stays", false, false, "X-nohyperlinks,",
         "H P0 'ab T1 R C P0 'c1 /C C P0 'c2 /C /R R C P0 'd1 /C C P0 'd2 /C /R /T P0 'k - 'z F"},
        {"containers as paragraphs, ends after the children", false, true, "",
         "H P0 'ab /P P6 P7 P0 'c1 /P P0 'c2 /P /P P7 P0 'd1 /P P0 'd2 /P /P /P P0 O2 'k O2 - "
         "'z /P F"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.title);
        TLogWriter w(&doc);
        w.WantParagraphEnd = c.paragraphEnds;
        w.ContainersAsParagraphs = c.containersAsParagraphs;
        w.SetOptions(c.options);
        platform::TMemoryStream out;
        EXPECT_TRUE(w.Write(out, body));
        EXPECT_EQ(w.Joined(), c.events);
    }
}

TEST_F(TextWalkTest, ARangeAcrossCellsTakesWholeRows) {
    Build();
    TParagraph* c2 = table->FirstChild()->CellAt(1);
    TParagraph* d1 = table->FirstChild()->Next()->CellAt(0);
    TLogWriter w(&doc);
    platform::TMemoryStream out;
    // The range runs from offset 1 in c2 to offset 1 in d1. As it crosses cells it is widened to
    // both rows, so c1 and d2 appear too and the offsets have no effect on the text.
    EXPECT_TRUE(w.Write(out, body, c2, d1, 1, 1));
    EXPECT_EQ(w.Joined(), "H T1 R C P0 'c1 /C C P0 'c2 /C /R R C P0 'd1 /C C P0 'd2 /C /R /T F");
    // Kept as it is with save-flag bit 24: from inside c2 to inside d1.
    TLogWriter kept(&doc);
    kept.OptionWord = kSaveKeepCellRange;
    EXPECT_TRUE(kept.Write(out, body, c2, d1, 1, 1));
    EXPECT_EQ(kept.Joined(), "H C P0 '2 /C F");
    // From inside the table's last cell to text after the table: the walk
    // closes the row and the table and goes on.
    TParagraph* d2 = table->FirstChild()->Next()->CellAt(1);
    TLogWriter beyond(&doc);
    // The end offset is not included: 2 takes the opening object at 0 and "k" at 1 of the last
    // paragraph and leaves out the closing object. The start offset 1 holds inside the cell, so
    // only the "2" of "d2" is written, yet the table, row and cell are opened for it.
    EXPECT_TRUE(beyond.Write(out, body, d2, last, 1, 2));
    EXPECT_EQ(beyond.Joined(), "H T1 R C P0 '2 /C /R /T P0 O2 'k F");
    // A range inside one paragraph.
    TLogWriter part(&doc);
    EXPECT_TRUE(part.Write(out, body, body->FirstPar, body->FirstPar, 1, 2));
    EXPECT_EQ(part.Joined(), "H P0 'b F");
}

TEST_F(TextWalkTest, OtherBlocksAroundTheBody) {
    Add(u"body");
    // The header is added after the body but written before it. It is framed by the element hooks,
    // which do not run for the body, and the block of the deleted kind added next does not appear
    // at all.
    doc.AddBlock(TLXOPagePropertyKind::lxoIsHeader, TLXOPagePropertyRange::lxoraOnAllPages, "head")
        ->GetFirstPar()
        ->SetText(u"h", 0);
    doc.AddBlock(TLXOPagePropertyKind::lxoIsDeleted, TLXOPagePropertyRange::lxoraOnAllPages,
                 "gone");
    TLogWriter w(&doc);
    platform::TMemoryStream out;
    EXPECT_TRUE(w.Write(out, body));
    EXPECT_EQ(w.Joined(), "H E<head P0 'h >E P0 'body F");
    // A selection leaves them out unless "-writeheaderfooter," asks.
    TLogWriter part(&doc);
    EXPECT_TRUE(part.Write(out, body, body->FirstPar, body->FirstPar, 0, 1));
    EXPECT_EQ(part.Joined(), "H P0 'b F");
    TLogWriter asked(&doc);
    asked.SetOptions("X-writeheaderfooter,");
    EXPECT_TRUE(asked.Write(out, body, body->FirstPar, body->FirstPar, 0, 1));
    EXPECT_EQ(asked.Joined(), "H E<head P0 'h >E P0 'b F");
}

// A picture that saves its bytes.
class TTestImage : public TLXOOCustomImage {
  public:
    explicit TTestImage(TLXORTFDataCollection* document) : TLXOOCustomImage(document) {
        FileExtension = "PNG";
    }
    int32_t SaveData(platform::TStream* stream) override {
        stream->WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
        return 1;
    }
    std::string Bytes = "PNGDATA";
};

class PictureFileTest : public TextWriterTest {
  protected:
    // The process id in the name keeps test runs at the same time apart. Only the path is made
    // here; the folder comes into being when SaveObjectFile writes a picture.
    PictureFileTest() {
        folder = platform::IncludeTrailingPathDelimiter(platform::GetTempDirectory()) + "h52pics_" +
                 std::to_string(::getpid()) + "/";
    }
    // rmdir removes only an empty folder, so the files go first. A test that writes a picture
    // under a new name has to add that name to this list. Files that were not written are passed
    // over, as the results are ignored.
    ~PictureFileTest() override {
        for (const char* n : {"page_0001.PNG", "page_0002.PNG", "Img_0001.PNG"})
            std::remove((folder + n).c_str());
        ::rmdir(folder.c_str());
    }
    TLXOTextObj* Picture(const std::string& bytes) {
        TParagraph* p = Add(u"");
        TLXOTextObj* obj = p->InsertNewObject(0, TLXOTextObjType::lxoobjImage, 0, false, false);
        auto* image = new TTestImage(&doc);
        image->Bytes = bytes;
        obj->SetObject(image);
        return obj;
    }
    static std::string FileText(const std::string& path) {
        platform::TFileStream f(path, platform::fmOpenRead);
        // The string gets its full size first, because ReadBuffer fills existing memory and does
        // not make it grow.
        std::string text(static_cast<size_t>(f.Size()), '\0');
        f.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
        return text;
    }
    std::string folder;
};

TEST_F(PictureFileTest, PicturesBecomeNumberedFilesBesideTheDocument) {
    TLXOTextObj* one = Picture("one");
    TLXOTextObj* two = Picture("two");
    // The document's file name decides where the pictures go and what they are called: "page.htm"
    // leads to "page_0001.PNG" in the same folder, with a number that rises for each new picture.
    doc.FileName = folder + "page.htm";
    doc.CollectSavedPictures = true;
    TPlainWriter w(&doc);
    std::string name;
    EXPECT_TRUE(w.SaveObjectFile(one, name));
    // The name handed back is relative to the document, ready for use inside it, whereas
    // SavedPictureNames below holds the full path of the file.
    EXPECT_EQ(name, "./page_0001.PNG");
    std::string second;
    EXPECT_TRUE(w.SaveObjectFile(two, second));
    EXPECT_EQ(second, "./page_0002.PNG");
    EXPECT_EQ(FileText(folder + "page_0001.PNG"), "one");
    EXPECT_EQ(FileText(folder + "page_0002.PNG"), "two");
    ASSERT_EQ(doc.SavedPictureNames.Count(), 2);
    EXPECT_EQ(doc.SavedPictureNames.Strings(0), folder + "page_0001.PNG");
    // The same picture again gives its file again.
    std::string again;
    // The number is not used up by asking again; a second file for the same picture would leave
    // duplicates beside the document.
    EXPECT_TRUE(w.SaveObjectFile(one, again));
    EXPECT_EQ(again, "./page_0001.PNG");
    // With "-listimages," the bare name comes back and the document hears.
    TPlainWriter listing(&doc);
    listing.SetOptions("HTML-listimages,");
    std::string bare;
    EXPECT_TRUE(listing.SaveObjectFile(one, bare));
    EXPECT_EQ(bare, "page_0001.PNG");
}

TEST_F(PictureFileTest, TheEventsNameAPictureAndTheImagePathPlacesIt) {
    TLXOTextObj* one = Picture("one");
    doc.CollectSavedPictures = true;
    std::vector<std::string> asked;
    // Both events run, the first one first. It leaves the name as it is, so the second also sees
    // an empty name and its own choice is the one that counts.
    doc.OnAskObjectFileName = [&](TLXORTFDataCollection*, TLXOCustomTextWriter*, std::string& n,
                                  TLXOTextObj*) { asked.push_back("first:" + n); };
    doc.OnAskObjectFileName2 = [&](TLXORTFDataCollection*, TLXOCustomTextWriter*, std::string& n,
                                   TLXOTextObj*) {
        asked.push_back("second:" + n);
        n = "given.png";
    };
    TPlainWriter w(&doc);
    std::string name;
    EXPECT_TRUE(w.SaveObjectFile(one, name));
    EXPECT_EQ(name, "given.png");
    EXPECT_EQ(asked, (std::vector<std::string>{"first:", "second:"}));
    // A name from an event stands for a file the application takes care of, so the writer saves
    // nothing and the folder is not made.
    EXPECT_FALSE(platform::DirectoryExists(folder));
    // An image path writes the file whatever the events said.
    TPlainWriter placed(&doc);
    // The path in the option is the folder together with the start of the file name: "Img" at its
    // end gives "Img_0001.PNG". The handlers are still set, but "given.png" is not used this time.
    placed.SetOptions("HTML-imgpath:\"" + folder + "Img\"");
    std::string file;
    EXPECT_TRUE(placed.SaveObjectFile(one, file));
    EXPECT_EQ(file, "./Img_0001.PNG");
    EXPECT_EQ(FileText(folder + "Img_0001.PNG"), "one");
    std::remove((folder + "Img_0001.PNG").c_str());
}

// A document that keeps what writers list.
class TListingDocument : public testing::TUndoDocument {
  public:
    // Called by the writer for a listed picture; the names are kept in the order of the calls.
    void PictureSaved(TLXOCustomTextWriter*, TLXOTextObj*, const std::string& fileName) override {
        Listed.push_back(fileName);
    }
    std::vector<std::string> Listed;
};

TEST(PictureListing, ListedPicturesAreReportedToTheDocument) {
    testing::TBareProps props;
    // Declared after props, and so destroyed before it, since the document is given a pointer to
    // props.
    TListingDocument doc;
    doc.SetProps(&props);
    TLXORTFDataBlock* body =
        doc.AddBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraOnAllPages, "");
    TLXOTextObj* obj =
        body->GetFirstPar()->InsertNewObject(0, TLXOTextObjType::lxoobjImage, 0, false, false);
    obj->SetObject(new TTestImage(&doc));
    obj->GetObject()->StreamName = "stream.png";
    doc.OnAskObjectFileName = [](TLXORTFDataCollection*, TLXOCustomTextWriter*, std::string& n,
                                 TLXOTextObj*) { n = "/pictures/given.png"; };
    TPlainWriter w(&doc);
    w.SetOptions("HTML-listimages,");
    std::string name;
    EXPECT_TRUE(w.SaveObjectFile(obj, name));
    // The caller gets the bare name, while the document is told the full one from the event, as
    // the list at the end shows.
    EXPECT_EQ(name, "given.png");
    // Without a file the object's stream name is reported.
    doc.OnAskObjectFileName = nullptr;
    std::string none;
    // No event, file name or image path is left to give a name, so the call fails and the name
    // stays unused, but the document still hears of the picture through its StreamName.
    EXPECT_FALSE(w.SaveObjectFile(obj, none));
    EXPECT_EQ(doc.Listed, (std::vector<std::string>{"/pictures/given.png", "stream.png"}));
    // The content is cleared while the properties are still attached, and only then are they
    // detached.
    doc.Clear(false, false, false);
    doc.SetProps(nullptr);
}

}  // namespace
}  // namespace textwriter_test
}  // namespace richtext
