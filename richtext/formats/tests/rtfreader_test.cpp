// The RTF reader core through the document: the scanner's symbols and
// control words, "\u" with its fallbacks, groups left open and an extra "}",
// skipped destinations, code pages from "-codepage" and "\ansicpg" (single-
// byte pages and lead and trail bytes of 932, 936, 949 and 950), "\bin",
// the choice of format, and an error that ends the parse. Every text is
// read from a memory stream and from a file in which the 8 KB buffer of the
// base reader ends at several places inside it.
#include "richtext/formats/rtfreader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/streams.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"

namespace richtext {
namespace rtfreader_test {
namespace {

using testing::TEditFixture;

// A document with the RTF and plain-text readers registered.
struct TRTFDoc : TEditFixture {
    TRTFDoc() {
        env.RegisterReaders(
            {&TLXOTextReader::Class(), &TLXORTFReader::Class(), &TLXOUNITextReader::Class()});
    }
    TLXORTFDataBlock* Body() {
        for (int32_t i = 0; i < doc.Count(); ++i)
            if (doc.Blocks(i)->Kind() == TLXOPagePropertyKind::lxoIsBody) return doc.Blocks(i);
        return nullptr;
    }
    bool Load(platform::TStream& s, const std::string& format, uint32_t flags = 0,
              TLXOCustomTextReader* reader = nullptr) {
        TLXOLoadParams params;
        params.Stream = &s;
        params.Format = format;
        params.ReaderOptions = flags;
        params.Reader = reader;
        return doc.LoadFromStream(params);
    }
    bool Load(const std::string& bytes, const std::string& format, uint32_t flags = 0) {
        platform::TMemoryStream s;
        if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        s.SetPosition(0);
        return Load(s, format, flags);
    }
};

// The body's paragraphs: "[text]" each, characters outside printable ASCII
// as \uXXXX.
std::string Dump(TLXORTFDataBlock* body) {
    std::string out;
    for (TParagraph* p = body ? body->FirstPar : nullptr; p; p = p->NextPar()) {
        out += "[";
        for (int32_t i = 0; i < p->Count(); ++i) {
            const char16_t c = p->Text()[static_cast<size_t>(i)];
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

std::string ReadMemory(const std::string& rtf, const std::string& format, uint32_t flags) {
    TRTFDoc d;
    EXPECT_TRUE(d.Load(rtf, format, flags));
    return Dump(d.Body());
}

// Padding, a skipped destination, put after "{\rtf1" so that the first
// buffer of 8192 bytes ends Offset bytes after it; "\rtf1" (a word without
// effect) follows it again, so that the text's delimiter stays one.
std::string Padded(const std::string& rtf, int32_t offset) {
    const std::string head = "{\\rtf1";
    const std::string open = "{\\*\\pad ";
    const size_t fill = 8192 - head.size() - open.size() - 1 - static_cast<size_t>(offset);
    return head + open + std::string(fill, 'x') + "}\\rtf1" + rtf.substr(head.size());
}

std::string ReadFile(const std::string& bytes, const std::string& format, uint32_t flags) {
    std::string pattern = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    pattern += "/rtfreader_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    EXPECT_GE(fd, 0);
    if (fd < 0) return "";
    ::close(fd);
    {
        std::ofstream out(name.data(), std::ios::binary);
        out << bytes;
    }
    std::string text;
    {
        TRTFDoc d;
        platform::TFileStream s(name.data(), platform::fmOpenRead);
        EXPECT_TRUE(d.Load(s, format, flags));
        text = Dump(d.Body());
    }
    std::remove(name.data());
    return text;
}

struct TTextCase {
    const char* rtf;
    const char* format;
    uint32_t flags;
    const char* text;
};

// Reads each case from memory and, when it begins "{\rtf1", from files in
// which the buffer ends at the first bytes of the text and further in.
void ExpectTexts(const std::vector<TTextCase>& cases) {
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.rtf);
        const std::string rtf = c.rtf;
        EXPECT_EQ(ReadMemory(rtf, c.format, c.flags), c.text);
        if (rtf.rfind("{\\rtf1", 0) != 0) continue;
        for (int32_t offset : {0, 1, 2, 3, 5, 8, 13}) {
            if (static_cast<size_t>(offset) + 6 > rtf.size()) break;
            SCOPED_TRACE(offset);
            EXPECT_EQ(ReadFile(Padded(rtf, offset), c.format, c.flags), c.text);
        }
    }
}

TEST(RTFReaderScanner, SymbolsControlWordsAndText) {
    const std::string longWord = "{\\rtf1 \\" + std::string(70, 'a') + " x}";
    // Numbers of hundreds of digits: nine count, the rest is consumed.
    const std::string longNumber =
        "{\\rtf1 \\fs" + std::string(300, '9') + " x\\u" + std::string(300, '6') + "?}";
    ExpectTexts({
        {"{\\rtf1 abc}", "RTF", 0, "[abc]"},
        {"{\\rtf1 a\\\\b\\{c\\}d}", "RTF", 0, "[a\\b{c}d]"},
        {"{\\rtf1 a\\_b\\~c}", "RTF", 0, "[a-b\\u00A0c]"},
        {"{\\rtf1 a\\\tb\\\nc}", "RTF", 0, "[a\\u0009b\\u000Ac]"},
        {"{\\rtf1 a\r\nb\tc}", "RTF", 0, "[ab\\u0009c]"},
        // A number, a space or a CR after the backslash is consumed; any
        // other character is read again as text.
        {"{\\rtf1 a\\123b\\ c\\\rd\\#e}", "RTF", 0, "[abcd#e]"},
        // The delimiter: one space is consumed, anything else is read again.
        {"{\\rtf1 \\b bold\\b0  two\\i\\i0;x}", "RTF", 0, "[bold two;x]"},
        {"{\\rtf1 \\b-3x}", "RTF", 0, "[x]"},
        // Words that stand for one character.
        {"{\\rtf1 a\\tab b\\ldblquote\\rdblquote\\lquote\\rquote\\emspace\\enspace\\line}", "RTF",
         0, "[a\\u0009b\"\"''\\u00A0\\u00A0\\u000A]"},
        // Unknown words are consumed with their parameter.
        {"{\\rtf1 \\foo12 x\\lxofoo y}", "RTF", 0, "[xy]"},
        {"{\\rtf1 \\clwWidth3000 x\\B y}", "RTF", 0, "[xy]"},
        // 61 letters are kept, the 62nd character dropped, the rest is text.
        {longWord.c_str(), "RTF", 0, "[aaaaaaaa x]"},
        {longNumber.c_str(), "RTF", 0, "[x\\u86AA]"},
        // Hexadecimal characters in code page 1252.
        {"{\\rtf1 \\'e9\\'80\\'E9\\'81\\'zz\\'4}", "RTF", 0, "[\\u00E9\\u20AC\\u00E9\\u0081'zz'4]"},
        {"{\\rtf1 a\\0b}", "RTF", 0, "[ab]"},
    });
}

TEST(RTFReaderScanner, UnicodeCharactersAndTheirFallbacks) {
    ExpectTexts({
        {"{\\rtf1 \\u8364?x}", "RTF", 0, "[\\u20ACx]"},
        {"{\\rtf1 \\uc2\\u8364??x}", "RTF", 0, "[\\u20ACx]"},
        {"{\\rtf1 \\u8364\\'80x}", "RTF", 0, "[\\u20ACx]"},
        {"{\\rtf1 \\u8364{x}}", "RTF", 0, "[\\u20ACx]"},
        {"{\\rtf1 \\uc1\\u8364\\b x}", "RTF", 0, "[\\u20ACx]"},
        // Control characters do not count as fallback characters.
        {"{\\rtf1 \\u8364\r\n?x}", "RTF", 0, "[\\u20ACx]"},
        {"{\\rtf1 \\uc0\\u1044x}", "RTF", 0, "[\\u0414x]"},
        {"{\\rtf1 \\UC0\\U1044x}", "RTF", 0, "[\\u0414x]"},
        {"{\\rtf1 \\u-4064?}", "RTF", 0, "[\\uF020]"},
        // "\uc" without a parameter skips two.
        {"{\\rtf1 \\uc\\u8364abc}", "RTF", 0, "[\\u20ACc]"},
        // After "\*" a "\u" is a character too.
        {"{\\rtf1 {\\*\\u233?}x}", "RTF", 0, "[\\u00E9x]"},
        // Values 128 to 255 go through the Windows-1252 table in 1252.
        {"{\\rtf1 \\u128?}", "RTF", 0, "[\\u20AC]"},
        // A fallback count of a billion stops at the end of the input.
        {"{\\rtf1 a\\uc1000000000\\u66 xyz", "RTF", 0, "[aB]"},
        // Control characters other than a tab and a line break give no
        // text, however they are written.
        {"{\\rtf1 a\\u12?b\\'0cc\\u13?d\\'0de\\u7?f\\u9?g\\line h}", "RTF", 0,
         "[abcdef\\u0009g\\u000Ah]"},
    });
}

TEST(RTFReaderGroups, GroupsSkippedDestinationsAndTheEnd) {
    ExpectTexts({
        {"{\\rtf1 abc}def", "RTF", 0, "[abc]"},
        {"{\\rtf1 abc}def", "RTF", kLoadReadPastLastGroup, "[abcdef]"},
        {"{\\rtf1 abc{\\b def", "RTF", 0, "[abcdef]"},
        {"{\\rtf1 a}}b", "RTF", 0, "[a]"},
        {"{\\rtf1 a{b}c}", "RTF", 0, "[abc]"},
        {"{\\rtf1 {\\*\\lxofoo abc}d}", "RTF", 0, "[d]"},
        {"{\\rtf1 {\\lxofoo abc}d}", "RTF", 0, "[abcd]"},
        {"{\\rtf1 {\\*\\foo text}y}", "RTF", 0, "[y]"},
        {"{\\rtf1 {\\foo text}}", "RTF", 0, "[text]"},
        {"{\\rtf1 {\\*\\ul text}z}", "RTF", 0, "[z]"},
        {"{\\rtf1 {\\* x}z}", "RTF", 0, "[z]"},
        {"{\\rtf1 {\\*\\'41x}z}", "RTF", 0, "[z]"},
        // A skipped group skips its children, text and all.
        {"{\\rtf1 {\\*\\foo a{b{c}}d}e}", "RTF", 0, "[e]"},
        // The destinations of document parts read later are skipped.
        {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
         "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}"
         "{\\*\\generator Writer 1.0;}{\\header h}{\\footnote f}hello}",
         "RTF", 0, "[hello]"},
        // Shapes and their pictures: only the text outside them remains.
        {"{\\rtf1 {\\shp{\\*\\shpinst{\\sp{\\sn a}{\\sv b}}{\\shptxt t}}{\\shprslt r}}x}", "RTF", 0,
         "[x]"},
        {"{\\rtf1 {\\*\\shppict{\\pict 0102}}{\\nonshppict{\\pict 0304}}x}", "RTF", 0, "[x]"},
        // Binary data is read and dropped, braces and backslashes in it too.
        {"{\\rtf1 a\\bin4 {\\}}b}", "RTF", 0, "[ab]"},
        {"{\\rtf1 a{\\*\\foo\\bin2 }}}b}", "RTF", 0, "[ab]"},
        {"{\\rtf1 a\\bin1000000000 xyz", "RTF", 0, "[a]"},
        {"{\\rtf1 a\\bin-5 b}", "RTF", 0, "[ab]"},
    });
}

// A reader that notes, for each destination that ends, its state and the
// text of the main and secondary buffers.
class TNotingReader : public TLXORTFReader {
  public:
    using TLXORTFReader::TLXORTFReader;
    void EndDestination(uint8_t closingState, uint8_t parentState) override {
        Noted += std::to_string(closingState) + ":" + MainBuffer()->GetString() + "/" +
                 SecondaryBuffer()->GetString() + ";";
        TLXORTFReader::EndDestination(closingState, parentState);
    }
    std::string Noted;
};

TEST(RTFReaderGroups, DestinationsCollectTheirTextInTheBuffers) {
    struct Case {
        const char* rtf;
        const char* noted;
        const char* text;
    };
    const Case kCases[] = {
        {"{\\rtf1 {\\*\\lxoparname Intro}a}", "16:Intro/;", "[a]"},
        {"{\\rtf1 {\\*\\lxotable T1}{\\*\\lxocellname C\\'e9}{\\*\\lxocellcom go}a}",
         "16:T1/;17:C\xE9/;18:go/;", "[a]"},
        {"{\\rtf1 {\\*\\lxopicname p.png}{\\*\\lxopicsource s}{\\*\\lxoparpic bg}a}",
         "9:/p.png;10:/s;11:/bg;", "[a]"},
        // A Unicode character goes in by the buffer's code page.
        {"{\\rtf1 {\\*\\lxoparname x\\u233?y}a}", "16:x\xE9y/;", "[a]"},
        // Skipped destinations and the nested table properties end without
        // collecting.
        {"{\\rtf1 {\\*\\foo bar}{\\*\\nesttableprops q}a}", "1:/;7:/;", "[qa]"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rtf);
        TRTFDoc d;
        TNotingReader reader(&d.doc);
        platform::TMemoryStream s;
        s.WriteBuffer(c.rtf, static_cast<int32_t>(std::strlen(c.rtf)));
        s.SetPosition(0);
        ASSERT_TRUE(d.Load(s, "RTF", 0, &reader));
        EXPECT_EQ(reader.Noted, c.noted);
        EXPECT_EQ(Dump(d.Body()), c.text);
        // The buffers are freed with the parse.
        EXPECT_EQ(reader.MainBuffer(), nullptr);
    }
}

TEST(RTFReaderGroups, NulBytesAreDroppedOrEndAClipboardOperation) {
    const std::string rtf("{\\rtf1 a\0b}", 11);
    EXPECT_EQ(ReadMemory(rtf, "RTF", 0), "[ab]");
    EXPECT_EQ(ReadMemory(rtf, "RTF-clipboardoperation,", 0), "[a]");
}

TEST(RTFReaderCodePages, OptionAnsiCpgAndDoubleByteText) {
    ExpectTexts({
        {"{\\rtf1 \\'c0\\'e1}", "RTF-codepage1251", 0, "[\\u0410\\u0431]"},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'c0\\'80}", "RTF", 0, "[\\u0410\\u0402]"},
        {"{\\rtf1\\ansi\\ANSICPG1251 \\'c0}", "RTF", 0, "[\\u0410]"},
        {"{\\rtf1\\ansicpg1251\\ansicpg \\'c0}", "RTF", 0, "[\\u00C0]"},
        // A group gives back the code page in force when it opened.
        {"{\\rtf1 {\\ansicpg1251 \\'c0}\\'c0}", "RTF", 0, "[\\u0410\\u00C0]"},
        {"{\\rtf1\\ansicpg1251 {\\b \\'c0}\\'c1}", "RTF", 0, "[\\u0410\\u0411]"},
        {"{\\rtf1\\ansicpg1250 \\'8a\\'e8}", "RTF", 0, "[\\u0160\\u010D]"},
        {"{\\rtf1\\ansicpg932 \\'82\\'a0\\'81\\'80x}", "RTF", 0, "[\\u3042\\u00F7x]"},
        {"{\\rtf1\\ansicpg936 \\'c4\\'e3}", "RTF", 0, "[\\u4F60]"},
        {"{\\rtf1\\ansicpg949 \\'c7\\'d1}", "RTF", 0, "[\\uD55C]"},
        {"{\\rtf1\\ansicpg950 \\'a4\\'a4}", "RTF", 0, "[\\u4E2D]"},
        // Lead and trail bytes as text, and a trail byte that is a letter.
        {"{\\rtf1\\ansicpg932 \x82\xa0\\'83A}", "RTF", 0, "[\\u3042\\u30A2]"},
        // A lead byte at the end of the text is dropped.
        {"{\\rtf1\\ansicpg932 a\\'82}", "RTF", 0, "[a]"},
        // "\u" characters are not touched by the code page.
        {"{\\rtf1\\ansicpg932 \\u1044?}", "RTF", 0, "[\\u0414]"},
        // A code page that does not exist: bytes are taken as they are.
        {"{\\rtf1\\ansicpg99999 \\'c0x}", "RTF", 0, "[\\u00C0x]"},
        {"{\\rtf1 \\'c0x}", "RTF-codepage99999", 0, "[\\u00C0x]"},
    });
}

// Files of other word processors read as LibreOffice reads them.
TEST(RTFReaderOtherPrograms, TextAsLibreOfficeReadsIt) {
    ExpectTexts({
        // "\uc" ends with its group.
        {"{\\rtf1\\ansi {\\uc2\\u915??}\\u916?XY\\par}", "RTF", 0, "[\\u0393\\u0394XY]"},
        {"{\\rtf1\\ansi\\uc1 {\\uc0 \\u915}[\\u915 G]\\par}", "RTF", 0, "[\\u0393[\\u0393]]"},
        // "\upr" gives the Unicode form of "\ud" and drops the ANSI one.
        {"{\\rtf1 [{\\upr{G}{\\*\\ud{\\u915 ?}}}]}", "RTF", 0, "[[\\u0393]]"},
        {"{\\rtf1 [{\\upr G{\\*\\ud \\u915 ?}}]}", "RTF", 0, "[[\\u0393]]"},
        {"{\\rtf1 {\\upr{\\b G}{\\*\\ud{\\u915 ?}{\\i x}}}y}", "RTF", 0, "[\\u0393xy]"},
        // "\mac", "\pc" and "\pca" give the document page unless "\ansicpg"
        // does; a character set without a page of its own takes it.
        {"{\\rtf1\\mac{\\fonttbl{\\f0\\fnil Geneva;}}\\f0 \\'80\\'8a\\'a5\\par}", "RTF", 0,
         "[\\u00C4\\u00E4\\u2022]"},
        {"{\\rtf1\\pca \\'81\\'84\\par}", "RTF", 0, "[\\u00FC\\u00E4]"},
        {"{\\rtf1\\pc \\'81\\'b0\\par}", "RTF", 0, "[\\u00FC\\u2591]"},
        {"{\\rtf1\\ansicpg1251\\mac \\'c0\\par}", "RTF", 0, "[\\u0410]"},
        {"{\\rtf1\\mac\\ansicpg10000{\\fonttbl{\\f0\\fcharset256 Geneva;}}\\f0 \\'80\\'8a\\'a5}",
         "RTF", 0, "[\\u00C4\\u00E4\\u2022]"},
        {"{\\rtf1\\ansicpg1251{\\fonttbl{\\f0\\fcharset255 Terminal;}}\\f0 \\'c0}", "RTF", 0,
         "[\\u0410]"},
        // Mac Japanese is read through Shift-JIS.
        {"{\\rtf1\\mac\\ansicpg10001{\\fonttbl{\\f0\\fcharset78 Osaka;}}\\f0 "
         "\\'83\\'56\\'83\\'93\\par}",
         "RTF", 0, "[\\u30B7\\u30F3]"},
        // In a double-byte document a Western font reads Windows-1252, and
        // a lead byte left at a group's edge is dropped.
        {"{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS "
         "Mincho;}{\\f1\\froman\\fcharset0 "
         "Times New Roman;}}\\f0 {\\f1 \\'93}{This is}{\\f1 \\'94}\\par}",
         "RTF", 0, "[\\u201CThis is\\u201D]"},
        {"{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS Mincho;}{\\f1\\fcharset0 "
         "Arial;}}"
         "\\f0\\'82\\'a0{\\f1 \\'e9}\\par}",
         "RTF", 0, "[\\u3042\\u00E9]"},
        {"{\\rtf1\\ansi\\ansicpg932 {\\'93}Test\\par}", "RTF", 0, "[Test]"},
        {"{\\rtf1\\ansi\\ansicpg932 \\'93{Test}\\par}", "RTF", 0, "[Test]"},
        {"{\\rtf1\\ansi\\ansicpg932 {\\b \\'82\\'a0}\\par}", "RTF", 0, "[\\u3042]"},
        // A note of two paragraphs is one object at its mark.
        {"{\\rtf1 {Now off}{\\super\\chftn {\\footnote \\pard\\plain {\\super\\chftn }{ Text at "
         "bottom. \\par Second paragraph.}}}{. On. }\\par}",
         "RTF", 0, "[Now off\\u0001. On. ]"},
        // Groups of control words only drop their characters.
        {"{\\rtf1\\ansi{\\*\\pnseclvl1\\pnh ang\\pnucrm\\pnstart1{\\pntxta .}}Head\\par}", "RTF", 0,
         "[Head]"},
        {"{\\rtf1{\\pn\\pnlvlbody x{\\pntxtb y}}Head\\par}", "RTF", 0, "[Head]"},
        {"{\\rtf1{\\*\\listtable a{\\list b{\\listlevel c{\\leveltext \\'01\\'00;}}\\listid1}}"
         "{\\*\\listoverridetable d{\\listoverride\\listid1\\ls1}}Head\\par}",
         "RTF", 0, "[Head]"},
    });
}

TEST(RTFReaderFormat, ChosenByNameAndByContent) {
    struct Case {
        const char* bytes;
        const char* format;
        const char* text;
    };
    const Case kCases[] = {
        {"{\\rtf1 x}", "AUTO", "[x]"},
        {"{\\rtf1 x}", "rtf", "[x]"},
        {"{\\rtf1 x}", "DOC", "[x]"},
        // Content is told case-sensitively: this is plain text.
        {"{\\RTF1 x}", "AUTO", "[{\\RTF1 x}]"},
        {"{\\RTF1 x}", "RTF", "[x]"},
        {"{\\rtf1 x}", "ANSI", "[{\\rtf1 x}]"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.bytes) + " as " + c.format);
        EXPECT_EQ(ReadMemory(c.bytes, c.format, 0), c.text);
    }
    EXPECT_TRUE(TLXORTFReader::CanRead("{\\rtf1\\ansi"));
    EXPECT_FALSE(TLXORTFReader::CanRead("{\\rt"));
    EXPECT_FALSE(TLXORTFReader::CanRead(" {\\rtf1"));
}

TEST(RTFReaderOptions, OptionWordsSetTheirFlagsAndTheProducerVersion) {
    TRTFDoc d;
    TLXORTFReader r(&d.doc);
    r.SetOptions(
        "RTF-IgnoreRowMerge,-dontfixattr,-ignorerowheight,-onlyusedstyles,"
        "-dontoverwritestyles,-ignoretablewidth,-ignoresections,-ignoretablesetags,"
        "-nocharstyles,-noparstyles,-ignorefontstyles,-dontuseparstyles,-lettrix5,"
        "-lettrix4,");
    EXPECT_TRUE(r.IgnoreRowMerge && r.DontFixAttr && r.IgnoreRowHeight && r.OnlyUsedStyles);
    EXPECT_TRUE(r.DontOverwriteStyles && r.IgnoreTableWidth && r.IgnoreSections);
    EXPECT_TRUE(r.IgnoreTableSetTags && r.NoCharStyles && r.NoParStyles);
    EXPECT_TRUE(r.IgnoreFontStyles && r.DontUseParStyles);
    EXPECT_EQ(r.ProducerVersion, 4);  // "-lettrix4," is tested before "-lettrix5,"
    r.SetOptions("RTF-lettrix3,-codepage1251");
    EXPECT_EQ(r.ProducerVersion, 3);
    EXPECT_EQ(r.CodePage, 1251);
    r.SetOptions("RTF");
    EXPECT_EQ(r.ProducerVersion, 0);
    TLXORTFReader plain(&d.doc);
    plain.SetOptions("RTF-ignorerowmergex");
    EXPECT_FALSE(plain.IgnoreRowMerge);
}

// A fixture of the RTF tests (richtext/formats/tests/rtf); empty after a
// failure when it is missing.
using formats_dump::FixtureFile;

// The envelopes word processors write, each with the text it holds (in
// UTF-8, characters in order: paragraphs come with the paragraph words).
TEST(RTFReaderFixtures, WordProcessorEnvelopesGiveTheirText) {
    for (const char* name :
         {"wordpad-1252", "word-1251", "word-1250", "word-932", "libreoffice-unicode"}) {
        SCOPED_TRACE(name);
        const std::string rtf = FixtureFile(std::string(name) + ".rtf");
        const std::string expected = FixtureFile(std::string(name) + ".txt");
        for (const char* format : {"AUTO", "RTF"}) {
            TRTFDoc d;
            ASSERT_TRUE(d.Load(rtf, format));
            std::u16string text;
            for (TParagraph* p = d.Body()->FirstPar; p; p = p->NextPar())
                text.append(p->Text(), static_cast<size_t>(p->Count()));
            EXPECT_EQ(platform::WideToMultiByte(65001, text), expected);
        }
    }
}

using formats_dump::GoldenFile;
using formats_dump::NormalisedText;

// LibreOffice's text of each fixture (scripts/compare-rtf-libreoffice
// --goldens, with the differences listed beside the script applied),
// paragraph by paragraph.
TEST(RTFReaderFixtures, TextMatchesTheGoldenPlainTexts) {
    for (const char* name :
         {"wordpad-1252", "word-1251", "word-1250", "word-932", "libreoffice-unicode", "letter",
          "tables", "fonts-colours", "styles-lists", "fields", "pictures", "sections",
          "unicode-groups", "mac-pc-pages", "far-east-bytes", "two-paragraph-note",
          "numbering-groups", "local-links"}) {
        SCOPED_TRACE(name);
        const std::string rtf = FixtureFile(std::string(name) + ".rtf");
        TRTFDoc d;
        d.env.RegisterWriters({&TLXOUNITextWriter::Class()});
        ASSERT_TRUE(d.Load(rtf, "RTF"));
        platform::TMemoryStream out;
        ASSERT_TRUE(d.doc.SaveToStream(d.Body(), out, 0, 0, "", "UNICODE"));
        std::u16string text(static_cast<size_t>(out.Size()) / 2, u' ');
        std::memcpy(text.data(), out.Memory(), text.size() * 2);
        EXPECT_EQ(NormalisedText(text), GoldenFile("rtf-" + std::string(name) + ".txt"));
    }
}

TEST(RTFReaderGroups, AMillionGroupsDeepReadAndFreeWithoutRecursion) {
    TRTFDoc d;
    const std::string rtf = "{\\rtf1 " + std::string(1000000, '{') + "deep";
    ASSERT_TRUE(d.Load(rtf, "RTF"));
    EXPECT_EQ(Dump(d.Body()), "[deep]");
}

// A stream over bytes that raises from its second read on.
class TFailingStream : public platform::TStream {
  public:
    explicit TFailingStream(std::string bytes) : FBytes(std::move(bytes)) {}
    int32_t Read(void* buffer, int32_t count) override {
        if (++FReads > 1) throw std::runtime_error("the disk went away");
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(FBytes.size()) - FPos);
        if (n <= 0) return 0;
        std::memcpy(buffer, FBytes.data() + FPos, static_cast<size_t>(n));
        FPos += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, platform::TSeekOrigin origin) override {
        if (origin == platform::TSeekOrigin::soBeginning) FPos = offset;
        if (origin == platform::TSeekOrigin::soCurrent) FPos += offset;
        if (origin == platform::TSeekOrigin::soEnd)
            FPos = static_cast<int64_t>(FBytes.size()) + offset;
        return FPos;
    }

  private:
    std::string FBytes;
    int64_t FPos = 0;
    int32_t FReads = 0;
};

TEST(RTFReaderFailure, AnErrorOfTheInputEndsTheParseAndReachesTheCaller) {
    TRTFDoc d;
    TLXORTFReader reader(&d.doc);
    TFailingStream s("{\\rtf1 {\\b " + std::string(9000, 'a') + "}}");
    EXPECT_THROW(d.Load(s, "RTF", 0, &reader), std::runtime_error);
    EXPECT_TRUE(reader.ReadError);
    EXPECT_EQ(reader.DebugText, "RTF Read error at position 8192");
    // The group stack of the parse is freed.
    EXPECT_EQ(reader.Top(), nullptr);
}

}  // namespace
}  // namespace rtfreader_test
}  // namespace richtext
