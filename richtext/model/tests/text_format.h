// A small line format for block streaming tests: "TXT:" then the texts of
// the paragraphs in document order, one line each ("\n" between).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/readerwriter.h"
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

// Writes "TXT:" and the block's lines; remembers the options it was given.
class TTestTextWriter : public TLXOCustomTextWriter {
  public:
    using TLXOCustomTextWriter::TLXOCustomTextWriter;
    static const TLettrixReaderWriterClass& Class() {
        static const TLettrixReaderWriterClass kClass(
            "TTestTextWriter", nullptr,
            platform::MakeFactory<TTestTextWriter, TLettrixReaderWriter, TLXORTFDataCollection*>());
        return kClass;
    }
    void SetOptions(const std::string& optionString) override { LastOptions() = optionString; }
    bool Write(platform::TStream& stream, TLXORTFDataBlock* block) override {
        if (!OnlyThisBlock || Block != block) return false;
        const std::string text = "TXT:" + [&] {
            std::string s = BlockText(block);
            for (char& c : s)
                if (c == '|') c = '\n';
            return s;
        }();
        stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
        return true;
    }
    static std::string& LastOptions() {
        static std::string options;
        return options;
    }
};

// Reads "TXT:" text into a new loaded-body block; answers nil for anything
// else; raises for "TXT:FAIL" after it has made its block.
class TTestTextReader : public TLXOCustomTextReader {
  public:
    using TLXOCustomTextReader::TLXOCustomTextReader;
    static const TLettrixReaderWriterClass& Class() {
        static const TLettrixReaderWriterClass kClass(
            "TTestTextReader", nullptr,
            platform::MakeFactory<TTestTextReader, TLettrixReaderWriter, TLXORTFDataCollection*>());
        return kClass;
    }
    void SetOptions(const std::string&) override {}
    TLXORTFDataBlock* Parse(platform::TStream& stream) override {
        std::string data(static_cast<size_t>(stream.Size() - stream.Position()), '\0');
        if (!data.empty()) stream.ReadBuffer(data.data(), static_cast<int32_t>(data.size()));
        if (data.compare(0, 4, "TXT:") != 0) return nullptr;
        TLXORTFDataBlock* block = Document->AddBlock(TLXOPagePropertyKind::lxoIsLoadedBody,
                                                     TLXOPagePropertyRange::lxoraIgnored, "");
        if (data == "TXT:FAIL") throw std::runtime_error("unreadable text");
        size_t start = 4;
        while (true) {
            const size_t end = data.find('\n', start);
            const std::string line =
                data.substr(start, end == std::string::npos ? std::string::npos : end - start);
            TParagraph* p = block->AppendParagraph(nullptr);
            p->SetText(std::u16string(line.begin(), line.end()), 0);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return block;
    }
};

}  // namespace richtext::testing
