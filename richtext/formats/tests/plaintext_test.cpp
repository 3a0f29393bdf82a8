// Plain 8-bit and 16-bit text: reading line ends, form feeds and code pages
// through the document, insertion at the cursor, the bytes the writers give
// and round trips.
#include "richtext/formats/plaintext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_test_objects.h"

namespace richtext {
namespace plaintext_test {
namespace {

using testing::TEditFixture;

// A document with the plain-text formats registered.
struct TTextDoc : TEditFixture {
    TTextDoc() {
        env.RegisterReaders({&TLXOTextReader::Class(), &TLXOUNITextReader::Class()});
        env.RegisterWriters({&TLXOTextWriter::Class(), &TLXOUNITextWriter::Class()});
    }
    TLXORTFDataBlock* Body() {
        for (int32_t i = 0; i < doc.Count(); ++i)
            if (doc.Blocks(i)->Kind() == TLXOPagePropertyKind::lxoIsBody) return doc.Blocks(i);
        return nullptr;
    }
    bool Load(const std::string& bytes, const std::string& format, uint32_t flags = 0,
              bool insert = false) {
        platform::TMemoryStream s;
        if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        s.SetPosition(0);
        TLXOLoadParams params;
        params.Stream = &s;
        params.Format = format;
        params.ReaderOptions = flags;
        params.InsertMode = insert;
        return doc.LoadFromStream(params);
    }
    std::string Save(const std::string& format) {
        platform::TMemoryStream s;
        EXPECT_TRUE(doc.SaveToStream(Body(), s, 0, 0, "", format));
        return std::string(reinterpret_cast<const char*>(s.Memory()),
                           static_cast<size_t>(s.Size()));
    }
};

// The body's paragraphs in document order: "[text]", "^" before the text
// for a page break before; characters outside printable ASCII as \uXXXX.
std::string Dump(TLXORTFDataBlock* body) {
    std::string out;
    for (TParagraph* p = body ? body->FirstPar : nullptr; p; p = p->NextPar()) {
        out += p->HasState(kParPageBreak) ? "[^" : "[";
        for (int32_t i = 0; i < p->Count(); ++i) {
            const char16_t c = p->Text()[i];
            if (c >= 32 && c < 127) {
                out += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
                out += hex;
            }
        }
        out += "]";
    }
    return out;
}

std::string Bytes(const char* text, size_t size) {
    return std::string(text, size);
}

struct ReadCase {
    std::string input;
    const char* format;
    uint32_t flags;
    const char* paragraphs;
};

TEST(PlainTextReading, LineEndsFormFeedsAndCodePagesBecomeParagraphsAndCharacters) {
    const ReadCase kCases[] = {
        // Line ends: a run of line feeds after a carriage return counts once.
        {"A\r\n\nB", "ANSI", 0, "[A][B]"},
        {"A\n\nB", "ANSI", 0, "[A][][B]"},
        {"A\rB\rC", "ANSI", 0, "[A][B][C]"},
        {"A\r\nB\r\n", "ANSI", 0, "[A][B][]"},
        {"A\r\r\nB", "ANSI", 0, "[A][][B]"},
        // Form feeds: a page break before the next text.
        {"A\fB", "ANSI", 0, "[A][^B]"},
        {"\fA", "ANSI", 0, "[^A]"},
        {"A\r\n\fB", "ANSI", 0, "[A][^B]"},
        // Tabs pass, zero bytes are dropped, a backslash is a character.
        {Bytes("a\tb\0c\\d", 7), "ANSI", 0, "[a\\u0009bc\\d]"},
        // Windows-1252: 0x80 is the euro sign, 0x93 stays 0x93.
        {"\x80\x93\xE9", "ANSI", 0, "[\\u20AC\\u0093\\u00E9]"},
        {"\x80", "ANSI-codepage1252", 0, "[\\u20AC]"},
        // Another code page maps 0x80 like every other byte.
        {"\x80\xCF\xF0\xE8", "ANSI-codepage1251", 0, "[\\u0402\\u041F\\u0440\\u0438]"},
        // Code page 932: lead and trail bytes stay together, also when the
        // trail byte is 0x80 or a backslash.
        {"\x93\xFA\x96\x7B", "ANSI-codepage932", 0, "[\\u65E5\\u672C]"},
        {"\x81\x80", "ANSI-codepage932", 0, "[\\u00F7]"},
        {"\x95\x5C", "ANSI-codepage932", 0, "[\\u8868]"},
        {"A\xB1", "ANSI-codepage932", 0, "[A\\uFF71]"},
        // A lead byte at the end, or before a line end, is dropped.
        {"A\x82", "ANSI-codepage932", 0, "[A]"},
        {"\x82\rA", "ANSI-codepage932", 0, "[][A]"},
        {"\x82\tA", "ANSI-codepage932", 0, "[\\u0009A]"},
        // 16-bit text, low byte first.
        {Bytes("A\0\r\0\n\0B\0", 8), "UNICODE", 0, "[A][B]"},
        {Bytes("A\0\r\0B\0", 6), "UNICODE", 0, "[A][B]"},
        // A line feed that does not follow a carriage return ends a line.
        {Bytes("A\0\n\0B\0", 6), "UNICODE", 0, "[A][B]"},
        {Bytes("A\0\n\0\n\0B\0", 8), "UNICODE", 0, "[A][][B]"},
        {Bytes("A\0\r\0\n\0\n\0B\0", 10), "UNICODE", 0, "[A][][B]"},
        // High byte first.
        {Bytes("\0A\0\r\0\n\0B", 8), "UNICODE-bigendian,", 0, "[A][B]"},
        {Bytes("\x04\x1F\0\n", 4), "UNICODE-BigEndian", 0, "[\\u041F][]"},
        // A last single byte is dropped in both byte orders.
        {Bytes("A\0B", 3), "UNICODE", 0, "[A]"},
        {Bytes("\0AB", 3), "UNICODE-bigendian,", 0, "[A]"},
        // Form feeds only with load-flag bit 21.
        {Bytes("A\0\f\0B\0", 6), "UNICODE", 0, "[AB]"},
        {Bytes("A\0\f\0B\0", 6), "UNICODE", kLoadUnicodePageBreaks, "[A][^B]"},
        // Surrogates pass as they are, paired or not.
        {Bytes("\x3D\xD8\x00\xDE", 4), "UNICODE", 0, "[\\uD83D\\uDE00]"},
        {Bytes("\x00\xD8"
               "A\0",
               4),
         "UNICODE", 0, "[\\uD800A]"},
        // FF FE: "AUTO" reads it as 16-bit text without the mark; named, the
        // mark is a character.
        {Bytes("\xFF\xFE"
               "A\0\n\0B\0",
               8),
         "AUTO", 0, "[A][B]"},
        {Bytes("\xFF\xFE"
               "A\0",
               4),
         "UNICODE", 0, "[\\uFEFFA]"},
        {Bytes("\xFF\xFE\x1F\x04\x40\x04", 6), "AUTO", 0, "[\\u041F\\u0440]"},
        // Without a format that reads it by content, text is 8-bit text.
        {"plain\r\ntext", "AUTO", 0, "[plain][text]"},
    };
    for (const ReadCase& c : kCases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.paragraphs);
        TTextDoc d;
        ASSERT_TRUE(d.Load(c.input, c.format, c.flags));
        EXPECT_EQ(Dump(d.Body()), c.paragraphs);
    }
}

// Inserted at the cursor, every line started by a line end takes over
// attributes 1 to 94 of the insertion paragraph; a line started by a form
// feed does not.
TEST(PlainTextReading, InsertedLinesTakeOverTheInsertionParagraphsAttributes) {
    const struct {
        std::string input;
        const char* format;
        const char* paragraphs;
        const char* indented;  // "y" per paragraph with the insertion's indent
    } kCases[] = {
        {"A\r\nB\fC", "ANSI", "[A][B][^C]", "yyn"},
        {"A\nB", "ANSI", "[A][B]", "yy"},
        {Bytes("A\0\n\0B\0\f\0C\0", 10), "UNICODE", "[A][B][^C]", "yyn"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.paragraphs);
        TTextDoc d;
        TParagraph* par = d.Add(u"XY");
        d.doc.SuspendParUndo();
        par->SetAttr(AttrCode::IndentLeft, 720);
        par->SetAttr(AttrCode::SpaceAfter, 120);
        par->SetAttr(AttrCode::UserPropA, 7);
        d.doc.ResumeParUndo();
        TLXOTextReader ansi(&d.doc);
        TLXOUNITextReader uni(&d.doc);
        TLXOCustomTextReader& reader =
            std::string(c.format) == "ANSI" ? static_cast<TLXOCustomTextReader&>(ansi) : uni;
        reader.SetOptions(c.format);
        reader.ContinuePar = par;
        reader.ReaderOptions = kLoadUnicodePageBreaks;
        platform::TMemoryStream s;
        s.WriteBuffer(c.input.data(), static_cast<int32_t>(c.input.size()));
        s.SetPosition(0);
        d.doc.ReadBlock(s, reader, true);
        TLXORTFDataBlock* loaded = reader.DefaultBlock();
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(Dump(loaded), c.paragraphs);
        std::string indented;
        for (TParagraph* p = loaded->FirstPar; p; p = p->Next()) {
            const bool taken = p->GetAttr(AttrCode::IndentLeft, 0) == 720 &&
                               p->GetAttr(AttrCode::SpaceAfter, 0) == 120;
            indented += taken ? "y" : "n";
            // Codes beyond 94 stay behind.
            EXPECT_EQ(p->GetAttr(AttrCode::UserPropA, 0), 0);
        }
        EXPECT_EQ(indented, c.indented);
    }
}

TEST(PlainTextReading, InsertionThroughTheDocumentKeepsTheCaretParagraphsIndent) {
    TTextDoc d;
    TParagraph* par = d.Add(u"XY");
    d.doc.SuspendParUndo();
    par->SetAttr(AttrCode::IndentLeft, 720);
    d.doc.ResumeParUndo();
    d.Caret(par, 1);
    ASSERT_TRUE(d.Load("a\r\nb", "ANSI", 0, true));
    EXPECT_EQ(Dump(d.Body()), "[Xa][bY]");
    for (TParagraph* p = d.Body()->FirstPar; p; p = p->Next())
        EXPECT_EQ(p->GetAttr(AttrCode::IndentLeft, 0), 720);
}

// A document with paragraphs, attributes, a hyperlink, a soft hyphen, a
// two-row table, an outline group and a last paragraph.
void BuildWritingFixture(TTextDoc& d) {
    TParagraph* one = d.Add(u"One");
    TLXOCharAttrEntry bold;
    bold.SetSlot(AttrCode::CharStyleMask, 1);
    bold.SetSlot(AttrCode::CharStyleON, 1);
    const uint32_t boldWord = static_cast<uint32_t>(d.props.AttrCache().AddEntry(bold));
    d.doc.SuspendParUndo();
    TParagraph* two = d.Add(u"Tw\u00E9\u20AC");
    two->SetText(u"Tw\u00E9\u20AC", boldWord);
    two->SetWordAt(1, two->WordAt(1) | kAttrWordOptionalHyphen);
    two->SetAttr(AttrCode::IndentLeft, 360);
    TLXOTextObj* open = one->InsertNewObject(1, TLXOTextObjType::lxoobjHyperlink, 0, false, true);
    TLXOTextObj* close = one->InsertNewObject(3, TLXOTextObjType::lxoobjHyperlink, 0, true, true);
    open->SetSource("http://example.com");
    close->SetSource("http://example.com");
    TParagraph* table = TParagraph::CreateTable(two);
    for (const char16_t* row : {u"AB", u"CD"}) {
        TLXOTableRowStyle* r = table->BeginRow(nullptr, true);
        r->AddCell()->SetText(std::u16string(1, row[0]), 0);
        r->AddCell()->SetText(std::u16string(1, row[1]), 0);
        TParagraph::EndRow(r);
    }
    TParagraph* group = d.Add(u"Group");
    group->SetParType(kParTypeLevelA);
    auto child = std::make_unique<TParagraph>(d.body);
    child->SetText(u"G1", 0);
    group->AppendChild(child.release());
    d.Add(u"Last");
    d.doc.ResumeParUndo();
}

// 16-bit units as bytes, low byte first unless HighFirst.
std::string Utf16(const std::u16string& text, bool highFirst) {
    std::string out;
    for (char16_t c : text) {
        const char low = static_cast<char>(c & 0xFF), high = static_cast<char>(c >> 8);
        out += highFirst ? high : low;
        out += highFirst ? low : high;
    }
    return out;
}

constexpr char16_t kFixtureText[] = u"One\r\nTw\u00E9\u20AC\r\nA\tB\r\nC\tD\r\nGroup\r\nG1\r\nLast";

TEST(PlainTextWriting, WritersGiveTheirBytes) {
    const struct {
        const char* format;
        std::string bytes;
    } kCases[] = {
        {"ANSI", "One\r\nTw\xE9\x80\r\nA\tB\r\nC\tD\r\nGroup\r\nG1\r\nLast"},
        {"TXT", "One\r\nTw\xE9\x80\r\nA\tB\r\nC\tD\r\nGroup\r\nG1\r\nLast"},
        {"ANSI-nolinefeed,", "One\rTw\xE9\x80\rA\tB\r\nC\tD\r\nGroup\rG1\rLast"},
        // What the code page cannot map becomes "?".
        {"ANSI-codepage1251", "One\r\nTw?\x88\r\nA\tB\r\nC\tD\r\nGroup\r\nG1\r\nLast"},
        {"UNICODE", Utf16(kFixtureText, false)},
        // "-littleendian," writes the high byte first.
        {"UNI-littleendian,", Utf16(kFixtureText, true)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        TTextDoc d;
        BuildWritingFixture(d);
        EXPECT_EQ(d.Save(c.format), c.bytes);
    }
}

TEST(PlainTextWriting, TableAloneEndsItsRowsAndNothingTrails) {
    TTextDoc d;
    TParagraph* first = d.Add(u"");
    d.doc.SuspendParUndo();
    TParagraph* table = TParagraph::CreateTable(first);
    TLXOTableRowStyle* r = table->BeginRow(nullptr, true);
    r->AddCell()->SetText(u"A", 0);
    r->AddCell()->SetText(u"B", 0);
    TParagraph::EndRow(r);
    first->DeletePar();
    d.doc.ResumeParUndo();
    EXPECT_EQ(d.Save("ANSI"), "A\tB\r\n");
    EXPECT_EQ(d.Save("UNICODE"), Bytes("A\0\t\0B\0\r\0\n\0", 10));
}

// A cell's own text ends its line before the paragraphs and the table
// inside the cell, so that their words do not run together.
TEST(PlainTextWriting, ParagraphsAndTablesInCellsStartTheirOwnLines) {
    TTextDoc d;
    TParagraph* first = d.Add(u"");
    d.doc.SuspendParUndo();
    auto inside = [&](TParagraph* cell, const char16_t* text) {
        auto child = std::make_unique<TParagraph>(d.body);
        child->SetText(text, 0);
        TParagraph* p = child.get();
        cell->AppendChild(child.release());
        return p;
    };
    TParagraph* table = TParagraph::CreateTable(first);
    TLXOTableRowStyle* r = table->BeginRow(nullptr, true);
    TParagraph* withText = r->AddCell();
    withText->SetText(u"F", 0);
    inside(withText, u"G");
    inside(withText, u"H");
    TParagraph* onlyParagraphs = r->AddCell();
    inside(onlyParagraphs, u"I");
    inside(onlyParagraphs, u"J");
    TParagraph::EndRow(r);
    r = table->BeginRow(nullptr, true);
    TParagraph* holder = r->AddCell();
    holder->SetText(u"x", 0);
    TParagraph* place = inside(holder, u"");
    TParagraph* nested = TParagraph::CreateTable(place);
    place->DeletePar();
    TLXOTableRowStyle* n = nested->BeginRow(nullptr, true);
    n->AddCell()->SetText(u"in", 0);
    n->AddCell()->SetText(u"side", 0);
    TParagraph::EndRow(n);
    r->AddCell()->SetText(u"y", 0);
    TParagraph::EndRow(r);
    first->DeletePar();
    d.doc.ResumeParUndo();
    const std::u16string text = u"F\r\nG\r\nH\tI\r\nJ\r\nx\r\nin\tside\r\n\ty\r\n";
    EXPECT_EQ(d.Save("ANSI"), std::string(text.begin(), text.end()));
    EXPECT_EQ(d.Save("UNICODE"), Utf16(text, false));
}

TEST(PlainTextWriting, GroupAtTheEndLeavesNoTrailingBreak) {
    for (const char* format : {"ANSI", "UNICODE"}) {
        SCOPED_TRACE(format);
        TTextDoc d;
        d.Add(u"A");
        d.doc.SuspendParUndo();
        d.Add(u"G")->SetParType(kParTypeReportGroup);
        d.doc.ResumeParUndo();
        const std::string expected =
            std::string(format) == "ANSI" ? std::string("A\r\nG") : Bytes("A\0\r\0\n\0G\0", 8);
        EXPECT_EQ(d.Save(format), expected);
    }
}

// Every character the reading maps back survives. The 8-bit reader takes
// the bytes 0x81-0x9F of code page 1252 as the characters of those values,
// so typographic quotes and dashes come back only through 16-bit text.
TEST(PlainTextWriting, PlainParagraphsComeBackUnchanged) {
    const std::u16string kLatin[] = {u"First line", u"",     u"\u00C4rger \u20AC 5 \u00E9\u00FF",
                                     u"tab\there",  u"a\\b", u"Last"};
    const std::u16string kWide[] = {u"\u2013 \u201Cq\u201D \u65E5\u672C", u"", u"\U0001F600 \u0416",
                                    u"x"};
    const std::u16string kCyrillic[] = {u"\u041F\u0440\u0438\u0432\u0435\u0442", u"\u0402\u20AC",
                                        u""};
    const std::u16string kJapanese[] = {u"\u65E5\u672C\u8868 \u00F7 \uFF71", u"a\\b"};
    const struct {
        const char* write;
        const char* read;
        const std::u16string* lines;
        size_t count;
    } kCases[] = {
        {"ANSI", "ANSI", kLatin, std::size(kLatin)},
        {"ANSI-nolinefeed,", "ANSI", kLatin, std::size(kLatin)},
        {"UNICODE", "UNICODE", kLatin, std::size(kLatin)},
        {"UNICODE", "UNICODE", kWide, std::size(kWide)},
        {"UNICODE-littleendian,", "UNICODE-bigendian,", kWide, std::size(kWide)},
        {"ANSI-codepage1251", "ANSI-codepage1251", kCyrillic, std::size(kCyrillic)},
        {"ANSI-codepage932", "ANSI-codepage932", kJapanese, std::size(kJapanese)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.write);
        TTextDoc d;
        for (size_t i = 0; i < c.count; ++i) d.Add(c.lines[i]);
        const std::string before = Dump(d.Body());
        const std::string bytes = d.Save(c.write);
        TTextDoc again;
        ASSERT_TRUE(again.Load(bytes, c.read));
        EXPECT_EQ(Dump(again.Body()), before);
    }
}

TEST(PlainTextWriting, TableComesBackAsTabSeparatedLines) {
    TTextDoc d;
    BuildWritingFixture(d);
    const std::string bytes = d.Save("UNICODE");
    TTextDoc again;
    ASSERT_TRUE(again.Load(bytes, "UNICODE"));
    EXPECT_EQ(Dump(again.Body()), "[One][Tw\\u00E9\\u20AC][A\\u0009B][C\\u0009D][Group][G1][Last]");
}

// The native page fixture becomes plain text: its paragraphs as lines, its
// table as tab-separated lines.
TEST(PlainTextWriting, NativePagesBecomePlainText) {
    std::string native;
    for (const std::string& path :
         {std::string(__FILE__).substr(0, std::string(__FILE__).find_last_of('/') + 1) +
              "golden/fixture.lrx",
          std::string("richtext/formats/tests/golden/fixture.lrx")}) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        native = text.str();
        break;
    }
    ASSERT_FALSE(native.empty());
    TTextDoc d;
    d.env.RegisterReaders({&TLETTRIXReader::Class()});
    d.env.RegisterObjectClasses({&TLXOObject::Class(), &testing::TTestObject::Class()});
    ASSERT_TRUE(d.Load(native, "AUTO"));
    const std::string text = d.Save("ANSI");
    std::vector<std::string> lines;
    for (size_t from = 0;;) {
        const size_t end = text.find("\r\n", from);
        lines.push_back(text.substr(from, end == std::string::npos ? end : end - from));
        if (end == std::string::npos) break;
        from = end + 2;
    }
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("Title"));
    EXPECT_TRUE(has("Hyphen"));
    EXPECT_TRUE(
        has("a\tb'c\x80\xA0"
            "d<&>"));
    EXPECT_TRUE(has("H0\tH1"));
    EXPECT_TRUE(has("merged\t"));
    EXPECT_TRUE(has("xlinky"));
    // No markup of the native format is left.
    EXPECT_EQ(text.find("Lettrix"), std::string::npos) << text;
    EXPECT_EQ(text.find("<p"), std::string::npos) << text;
}

TEST(PlainTextFormats, NamesTheFormatsAnswerTo) {
    EXPECT_TRUE(TLXOTextReader::Class().SupportsFormat("ansi"));
    EXPECT_FALSE(TLXOTextReader::Class().SupportsFormat("TXT"));
    EXPECT_TRUE(TLXOTextWriter::Class().SupportsFormat("txt"));
    EXPECT_TRUE(TLXOUNITextReader::Class().SupportsFormat("Unicode"));
    EXPECT_FALSE(TLXOUNITextReader::Class().SupportsFormat("UNI"));
    EXPECT_TRUE(TLXOUNITextWriter::Class().SupportsFormat("UNI"));
    EXPECT_TRUE(TLXOUNITextWriter::Class().SupportsFormat("TLXOUNITextWriter"));
    // Neither reader claims anything by content.
    const std::string sample(500, 'a');
    EXPECT_FALSE(TLXOTextReader::Class().CanRead(sample));
    EXPECT_FALSE(TLXOUNITextReader::Class().CanRead(std::string("\xFF\xFE") + sample));
}

}  // namespace
}  // namespace plaintext_test
}  // namespace richtext
