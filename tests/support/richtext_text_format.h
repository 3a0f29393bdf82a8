// A small test format on the real reader and writer bases: "TXT:" then the
// texts of the paragraphs in document order, one line each ("\n" between).
#pragma once

#include <stdexcept>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext::testing {

inline std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += static_cast<char>(c);
    return out;
}

// The paragraph texts of a block in document order, joined by "|".
inline std::string BlockText(const TLXORTFDataBlock* block) {
    std::string out;
    for (const TParagraph* p = block->FirstPar; p; p = p->NextPar()) {
        if (p != block->FirstPar) out += '|';
        out += Narrow(std::u16string(p->Text(), static_cast<size_t>(p->Count())));
    }
    return out;
}

// Writes "TXT:" and a line per paragraph (tables, rows and cells too);
// remembers the options it was given.
class TTestTextWriter : public TLXOCustomTextWriter {
  public:
    explicit TTestTextWriter(TLXORTFDataCollection* document) : TLXOCustomTextWriter(document) {
        ContainersAsParagraphs = true;
    }
    static const TLettrixReaderWriterClass& Class() {
        static const TLettrixReaderWriterClass kClass(
            "TTestTextWriter", nullptr,
            platform::MakeFactory<TTestTextWriter, TLettrixReaderWriter, TLXORTFDataCollection*>());
        return kClass;
    }
    void SetOptions(const std::string& optionString) override {
        LastOptions() = optionString;
        TLXOCustomTextWriter::SetOptions(optionString);
    }
    bool WriteHeader() override {
        FFirstLine = true;
        return WriteString("TXT:");
    }
    bool WriteParagraphStart(TParagraph*, uint8_t, TLXOTextStyle*) override {
        if (FFirstLine) {
            FFirstLine = false;
            return true;
        }
        return WriteByte('\n');
    }
    static std::string& LastOptions() {
        static std::string options;
        return options;
    }

  private:
    bool FFirstLine = true;
};

// Reads "TXT:" text into a new loaded-body block, a paragraph per line;
// answers nil (and leaves no block) for anything else; raises for
// "TXT:FAIL" after it has made its block.
class TTestTextReader : public TLXOCustomTextReader {
  public:
    using TLXOCustomTextReader::TLXOCustomTextReader;
    static const TLettrixReaderWriterClass& Class() {
        static const TLettrixReaderWriterClass kClass(
            "TTestTextReader", nullptr,
            platform::MakeFactory<TTestTextReader, TLettrixReaderWriter, TLXORTFDataCollection*>());
        return kClass;
    }
    TLXORTFDataBlock* Parse(platform::TStream& stream) override {
        TLXORTFDataBlock* block = TLXOCustomTextReader::Parse(stream);
        std::string data;
        for (int32_t c = ReadChar(); c >= 0; c = ReadChar()) data += static_cast<char>(c);
        SyncStream();
        if (data.compare(0, 4, "TXT:") != 0) {
            Document->DeleteBlock(block);
            return nullptr;
        }
        if (data == "TXT:FAIL") throw std::runtime_error("unreadable text");
        SelectBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraIgnored, "");
        NewParagraph(100);
        for (size_t i = 4; i < data.size(); ++i) {
            if (data[i] == '\n')
                NewParagraph(100);
            else
                AppendCodePageChar(static_cast<uint8_t>(data[i]), CodePage);
        }
        return block;
    }
};

}  // namespace richtext::testing
