// Reader and writer classes of a small line format for load and save tests.
// A text is read line by line: "H:text" makes a header block (only when the
// reader makes no new block), "N:name:text" a named header, "T:a,b" a table
// row of cells (following rows join the table), "CP" marks the text for
// pasting cell by cell, anything else a paragraph. Writers write their
// format name, ":" and the paragraph texts (or the part) joined by "|".
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tests/text_format.h"
#include "richtext/model/textblock.h"

namespace richtext::testing {

// Gives load and save tests formats made of plain lines, so a test can spell out a document and
// compare the output as a string. Parse turns the rest of a stream into one body block, and
// TLineWriter renders a block or a chosen part back into a short text. Numbered template instances
// make separate C++ types, which the functions further down wrap as class records with format
// names and, for some, a content test. Options, Started and NewBlockSeen are static and shared by
// all the readers, so they keep what the last reader stored until another one overwrites it.
class TLineReader : public TLXOCustomTextReader {
  public:
    using TLXOCustomTextReader::TLXOCustomTextReader;
    void SetOptions(const std::string& optionString) override {
        Options() = optionString;
        TLXOCustomTextReader::SetOptions(optionString);
    }
    TLXORTFDataBlock* Parse(platform::TStream& stream) override {
        // Stored before anything is read, so a test can see where the caller left the stream. The
        // initial -1 means that no Parse has run yet.
        Started() = stream.Position();
        NewBlockSeen() = CreateNewBlock;
        std::string data(static_cast<size_t>(stream.Size() - stream.Position()), '\0');
        if (!data.empty()) stream.ReadBuffer(data.data(), static_cast<int32_t>(data.size()));
        const size_t marker = data.find("<!Lettrix_Format/>");
        // The marker is 18 characters long, so everything up to and including it goes. From
        // "x<!Lettrix_Format/>", a newline and "ab", only "ab" is left once the next step has
        // dropped the newline.
        if (marker != std::string::npos) data.erase(0, marker + 18);
        if (!data.empty() && data[0] == '\n') data.erase(0, 1);
        TLXORTFDataBlock* block = Document->AddBlock(TLXOPagePropertyKind::lxoIsLoadedBody,
                                                     TLXOPagePropertyRange::lxoraIgnored, "");
        // The body block has already been added when this throws, so a failed read leaves a
        // changed document behind.
        if (data.rfind("FAIL", 0) == 0) throw std::runtime_error("unreadable text");
        TParagraph* table = nullptr;
        size_t start = 0;
        // The comparison includes the size, so empty data still gives one empty paragraph and a
        // text ending in a newline gives an extra empty one at the end.
        while (start <= data.size()) {
            size_t end = data.find('\n', start);
            if (end == std::string::npos) end = data.size();
            const std::string line = data.substr(start, end - start);
            start = end + 1;
            if (line == "CP") {
                CellPaste = true;
                continue;
            }
            if (line.rfind("TITLE", 0) == 0) {
                Header->SetTitlePage(true);
                continue;
            }
            // With CreateNewBlock set, an "H:" line falls through and becomes an ordinary
            // paragraph, prefix included.
            if (line.rfind("H:", 0) == 0 && !CreateNewBlock) {
                TLXORTFDataBlock* h = Document->AddBlock(
                    TLXOPagePropertyKind::lxoIsHeader, TLXOPagePropertyRange::lxoraOnAllPages, "");
                h->GetFirstPar()->SetText(Wide(line.substr(2)), 0);
                continue;
            }
            if (line.rfind("T:", 0) == 0) {
                if (!table) {
                    // The table goes after a placeholder that leaves at once.
                    Document->SuspendParUndo();
                    // CreateTable needs an existing paragraph to work from. Undo is suspended
                    // around the whole step so that the short-lived anchor is not recorded.
                    TParagraph* anchor = block->AppendParagraph(nullptr);
                    table = TParagraph::CreateTable(anchor);
                    anchor->DeletePar();
                    Document->ResumeParUndo();
                }
                TLXOTableRowStyle* row = table->BeginRow(nullptr, true);
                std::string cells = line.substr(2);
                size_t from = 0;
                while (true) {
                    const size_t comma = cells.find(',', from);
                    // For the last cell comma is npos, so the length is huge and substr cuts it at
                    // the end of the string. "a,b" gives "a" from 0 and "b" from 2; an empty row
                    // text still gives one empty cell.
                    row->AddCell()->SetText(Wide(cells.substr(from, comma - from)), 0);
                    if (comma == std::string::npos) break;
                    from = comma + 1;
                }
                TParagraph::EndRow(row);
                continue;
            }
            // Only a paragraph ends the table. "CP", "TITLE" and header lines continue the loop
            // earlier, so rows after them still join the same table.
            table = nullptr;
            block->AppendParagraph(nullptr)->SetText(Wide(line), 0);
        }
        return block;
    }

    // Widens byte by byte, which suits ASCII only: a two-byte UTF-8 character would become two
    // units.
    static std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }
    static std::string& Options() {
        static std::string options;
        return options;
    }
    static int64_t& Started() {
        static int64_t started = -1;
        return started;
    }
    static bool& NewBlockSeen() {
        static bool seen = false;
        return seen;
    }
};

template <int N>
class TNamedLineReader : public TLineReader {
  public:
    using TLineReader::TLineReader;
};

// Reader classes: (class name, format names, content test).
inline const TLettrixReaderWriterClass& AnsiReader() {
    // The local static is built on the first call and the same object is returned afterwards, so
    // callers can compare these classes by address.
    static const TLettrixReaderWriterClass kClass(
        "TTestAnsiReader", nullptr,
        platform::MakeFactory<TNamedLineReader<1>, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"ANSI"});
    return kClass;
}
inline const TLettrixReaderWriterClass& RtfReader() {
    static const TLettrixReaderWriterClass kClass(
        "TTestRtfReader", nullptr,
        platform::MakeFactory<TNamedLineReader<2>, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"RTF", "DOC"}, [](const std::string& data) { return data.rfind("{\\rtf", 0) == 0; });
    return kClass;
}
inline const TLettrixReaderWriterClass& HtmlReader() {
    static const TLettrixReaderWriterClass kClass(
        "TTestHTMLReader", nullptr,
        platform::MakeFactory<TNamedLineReader<3>, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"HTML", "HTM"}, [](const std::string& data) {
            // Excluding the marker keeps this test and the one in LrxReader from both accepting
            // the same data, since the marker itself contains a "<".
            return data.find('<') != std::string::npos &&
                   data.find("<!Lettrix_Format") == std::string::npos;
        });
    return kClass;
}
inline const TLettrixReaderWriterClass& UniReader() {
    static const TLettrixReaderWriterClass kClass(
        "TTestUniReader", nullptr,
        platform::MakeFactory<TNamedLineReader<4>, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"UNICODE"});
    return kClass;
}
inline const TLettrixReaderWriterClass& LrxReader() {
    static const TLettrixReaderWriterClass kClass(
        "TTestLrxReader", nullptr,
        platform::MakeFactory<TNamedLineReader<5>, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"LRX", "LETTRIX"},
        [](const std::string& data) { return data.find("<!Lettrix_Format") != std::string::npos; });
    return kClass;
}

// Writes "NAME:" and the texts of the block or of the part.
template <int N>
class TLineWriter : public TLXOCustomTextWriter {
  public:
    using TLXOCustomTextWriter::TLXOCustomTextWriter;
    bool Write(platform::TStream& stream, TLXORTFDataBlock* block) override {
        std::string out = Name() + ":";
        if (!OnlyPart) {
            out += BlockText(block);
        } else {
            for (TParagraph* p = StartPar; p; p = p->NextPar()) {
                // EndPos is exclusive. From position 1 of "abc" to position 2 of a following "def"
                // the part reads "bc|de"; when both ends lie in one paragraph, both limits apply
                // to it.
                const int32_t from = p == StartPar ? StartPos : 0;
                const int32_t to = p == EndPar ? EndPos : p->Count();
                if (p != StartPar) out += '|';
                out += Narrow(p->GetSubText(from, to - from));
                if (p == EndPar) break;
            }
        }
        if (CellSelection) out += "(cells)";
        stream.WriteBuffer(out.data(), static_cast<int32_t>(out.size()));
        return true;
    }
    // The name depends on N alone, so a save requested as "DOC" still starts with "RTF:".
    static std::string Name() { return N == 1 ? "RTF" : N == 2 ? "HTML" : "LRX"; }
};

inline const TLettrixReaderWriterClass& RtfWriter() {
    static const TLettrixReaderWriterClass kClass(
        "TTestRtfWriter", nullptr,
        platform::MakeFactory<TLineWriter<1>, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"RTF", "DOC"});
    return kClass;
}
inline const TLettrixReaderWriterClass& HtmlWriter() {
    static const TLettrixReaderWriterClass kClass(
        "TTestHTMLWriter", nullptr,
        platform::MakeFactory<TLineWriter<2>, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"HTML", "HTM"});
    return kClass;
}
inline const TLettrixReaderWriterClass& LrxWriter() {
    static const TLettrixReaderWriterClass kClass(
        "TTestLrxWriter", nullptr,
        platform::MakeFactory<TLineWriter<3>, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"LETTRIX", "LRX"});
    return kClass;
}

}  // namespace richtext::testing
