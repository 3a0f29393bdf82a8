// Reader and writer classes of a small line format on the real reader and
// writer bases, for load and save tests. A text is read line by line:
// "H:text" makes a header block (only when the reader is not inserting),
// "T:a,b" a table row of cells (following rows join the table), "CP" marks
// the text for pasting cell by cell, "TITLE" sets the title page, anything
// else a paragraph; a text starting "FAIL" raises once its block is made.
// Writers write their format name, ":" and the texts of the paragraphs and
// cells written joined by "|", and "(cells)" after a cell selection.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_text_format.h"

namespace richtext::testing {

class TLineReader : public TLXOCustomTextReader {
  public:
    using TLXOCustomTextReader::TLXOCustomTextReader;
    void SetOptions(const std::string& optionString) override {
        Options() = optionString;
        TLXOCustomTextReader::SetOptions(optionString);
    }
    TLXORTFDataBlock* Parse(platform::TStream& stream) override {
        Started() = stream.Position();
        NewBlockSeen() = CreateNewBlock;
        TLXORTFDataBlock* block = TLXOCustomTextReader::Parse(stream);
        std::string data;
        for (int32_t c = ReadChar(); c >= 0; c = ReadChar()) data += static_cast<char>(c);
        SyncStream();
        const size_t marker = data.find("<!Lettrix_Format/>");
        if (marker != std::string::npos) data.erase(0, marker + 18);
        if (!data.empty() && data[0] == '\n') data.erase(0, 1);
        if (data.rfind("FAIL", 0) == 0) throw std::runtime_error("unreadable text");
        SelectBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraIgnored, "");
        TParagraph* table = nullptr;
        size_t start = 0;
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
            if (line.rfind("H:", 0) == 0 && !CreateNewBlock) {
                // Each header line makes a header block of its own.
                SetBlock(Document->AddBlock(TLXOPagePropertyKind::lxoIsHeader,
                                            TLXOPagePropertyRange::lxoraOnAllPages, ""));
                NewParagraph(100);
                AppendCodePageString(line.substr(2));
                SetBlock(block);
                continue;
            }
            if (line.rfind("T:", 0) == 0) {
                if (!table) {
                    // The table goes after a placeholder that leaves at once.
                    Document->SuspendParUndo();
                    TParagraph* anchor = block->AppendParagraph(nullptr);
                    table = TParagraph::CreateTable(anchor);
                    anchor->DeletePar();
                    Document->ResumeParUndo();
                }
                TLXOTableRowStyle* row = table->BeginRow(nullptr, true);
                const std::string cells = line.substr(2);
                size_t from = 0;
                while (true) {
                    const size_t comma = cells.find(',', from);
                    const std::string text = cells.substr(from, comma - from);
                    std::u16string wide;
                    for (char ch : text) wide += static_cast<char16_t>(static_cast<uint8_t>(ch));
                    row->AddCell()->SetText(wide, 0);
                    if (comma == std::string::npos) break;
                    from = comma + 1;
                }
                TParagraph::EndRow(row);
                // Paragraphs after the table follow it.
                SetBlock(block);
                continue;
            }
            table = nullptr;
            NewParagraph(100);
            AppendCodePageString(line);
        }
        return block;
    }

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

// Writes "NAME:" and the texts of the paragraphs and cells of the block or
// of the part, joined by "|".
template <int N>
class TLineWriter : public TLXOCustomTextWriter {
  public:
    using TLXOCustomTextWriter::TLXOCustomTextWriter;
    bool WriteHeader() override {
        FFirst = true;
        return WriteString(Name() + ":");
    }
    bool WriteParagraphStart(TParagraph*, uint8_t, TLXOTextStyle*) override {
        if (FFirst) {
            FFirst = false;
            return true;
        }
        return WriteByte('|');
    }
    bool WriteFooter() override { return !CellSelection || WriteString("(cells)"); }
    static std::string Name() { return N == 1 ? "RTF" : N == 2 ? "HTML" : "LRX"; }

  private:
    bool FFirst = true;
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
