// The reader and writer framework as the document model uses it: readers
// parse a stream into a new text block, writers write a block to a stream.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/streams.h"
#include "richtext/layout/environment.h"

namespace richtext {

class TLXORTFDataBlock;
class TLXORTFDataCollection;

// A reader or writer made for one document (through its class descriptor,
// TLettrixReaderWriterClass) and freed by whoever made it.
class TLettrixReaderWriter : public platform::TObject {
  public:
    explicit TLettrixReaderWriter(TLXORTFDataCollection* document) : Document(document) {}
    // Parses the option words of a format string ("NAME-option,option").
    virtual void SetOptions(const std::string& optionString) = 0;

    TLXORTFDataCollection* Document;
};

// Builds a new block of the document from a stream.
class TLXOCustomTextReader : public TLettrixReaderWriter {
  public:
    using TLettrixReaderWriter::TLettrixReaderWriter;
    // Builds a new block (kind lxoIsLoadedBody) and fills it; nil when the
    // stream held nothing the reader could use.
    virtual TLXORTFDataBlock* Parse(platform::TStream& stream) = 0;

    // Where the text starts in the stream.
    int64_t StreamStart = 0;
    // Make a new block rather than fill the document's body.
    bool CreateNewBlock = false;
};

// Writes a block, or the part between two places of it, to a stream.
class TLXOCustomTextWriter : public TLettrixReaderWriter {
  public:
    using TLettrixReaderWriter::TLettrixReaderWriter;
    virtual bool Write(platform::TStream& stream, TLXORTFDataBlock* block) = 0;

    TLXORTFDataBlock* Block = nullptr;
    // Write only Block, not the whole document.
    bool OnlyThisBlock = false;
};

}  // namespace richtext
