// Plain text: 8-bit text in a code page (format "ANSI", written also as
// "TXT") and 16-bit text (format "UNICODE", written also as "UNI"). Only
// text, paragraph breaks, page breaks and table cells pass; attributes,
// styles and objects are dropped on writing and absent on reading.
#pragma once

#include <cstdint>
#include <string>

#include "richtext/formats/readerwriter.h"

namespace richtext {

// Load-flag bit under which the Unicode reader takes a form feed as a page
// break (without it a form feed is dropped).
constexpr uint32_t kLoadUnicodePageBreaks = 1u << 21;

// Reads 8-bit text through the reader's code page ("-codepage"). CR, LF and
// CR LF end a paragraph (a run of line feeds after a carriage return counts
// once); a form feed puts a page break before the next paragraph; a zero
// byte is dropped. The byte 0x80 is the euro sign under code page 1252 and
// goes through the code page like every other byte under any other, so a
// trail byte of a double-byte code page stays with its lead byte. Chosen by
// name only; the document's load falls back to it.
//
// Ownership: as every reader: made for one Parse, the paragraphs belong to
// the document.
// Threading: the user-interface thread.
// Failures: reads any bytes; an exception of the stream sets TextRead and
// passes on.
class TLXOTextReader : public TLXOCustomTextReader {
  public:
    explicit TLXOTextReader(TLXORTFDataCollection* document);
    ~TLXOTextReader() override;
    static const TLettrixReaderWriterClass& Class();

    TLXORTFDataBlock* Parse(platform::TStream& stream) override;
    // Called for every backslash; appends it through code page 1252.
    virtual void HandleBackslash(uint8_t byte);

  private:
    void ReadText();
};

// Reads 16-bit text, low byte first, high byte first with "-bigendian,". CR,
// LF and CR LF end a paragraph; with load-flag bit 21 a form feed puts a
// page break before the next paragraph, else it is dropped; a last single
// byte is dropped. Every other unit is appended as it is (a byte-order mark
// the document's load did not skip too).
//
// Ownership, threading, failures: as TLXOTextReader.
class TLXOUNITextReader : public TLXOCustomTextReader {
  public:
    explicit TLXOUNITextReader(TLXORTFDataCollection* document);
    ~TLXOUNITextReader() override;
    static const TLettrixReaderWriterClass& Class();

    // "-bigendian,", then the base.
    void SetOptions(const std::string& optionString) override;
    TLXORTFDataBlock* Parse(platform::TStream& stream) override;

    bool BigEndianInput = false;

  private:
    // The next 16-bit unit; -1 at the end or before a last single byte.
    int32_t ReadUnit();
    void ReadText();
};

// Writes 8-bit text: CR LF (CR alone with "-nolinefeed,") after every
// paragraph that another follows in the block, a tab between the cells of a
// row and CR LF after its last cell; no byte-order mark, no trailing break.
// A cell's own text ends its line before a paragraph or table inside it.
// Characters go through the code page, "?" for what it cannot map.
//
// Ownership, threading: as every writer.
// Failures: never raises; a failed output makes Write answer false.
class TLXOTextWriter : public TLXOCustomTextWriter {
  public:
    explicit TLXOTextWriter(TLXORTFDataCollection* document);
    ~TLXOTextWriter() override;
    static const TLettrixReaderWriterClass& Class();

    // "-nolinefeed,", then the base.
    void SetOptions(const std::string& optionString) override;
    bool WriteParagraphStart(TParagraph* par, uint8_t parType, TLXOTextStyle* style) override;
    bool WriteParagraphEnd(TParagraph* par, uint8_t parType, bool notLast) override;
    bool WriteTable(TParagraph* table, TLXOTextStyle* style, bool start) override;
    bool WriteCell(TParagraph* cell, TLXOTextStyle* style, bool start) override;

    bool NoLineFeed = false;

  private:
    bool WriteLineEnd();
};

// Writes 16-bit text as the ANSI writer writes 8-bit text, each character
// one unit (0x80-0xFF through the Windows-1252 table). Low byte first; the
// option word "-littleendian," switches to the high byte first (text so
// written reads back with the reader's "-bigendian,").
//
// Ownership, threading, failures: as TLXOTextWriter.
class TLXOUNITextWriter : public TLXOCustomTextWriter {
  public:
    explicit TLXOUNITextWriter(TLXORTFDataCollection* document);
    ~TLXOUNITextWriter() override;
    static const TLettrixReaderWriterClass& Class();

    // "-littleendian,", then the base.
    void SetOptions(const std::string& optionString) override;
    bool WriteHeader() override;
    bool WriteParagraphStart(TParagraph* par, uint8_t parType, TLXOTextStyle* style) override;
    bool WriteParagraphEnd(TParagraph* par, uint8_t parType, bool notLast) override;
    bool WriteTable(TParagraph* table, TLXOTextStyle* style, bool start) override;
    bool WriteCell(TParagraph* cell, TLXOTextStyle* style, bool start) override;
    bool WriteChar(char16_t c) override;

  private:
    bool WriteLineEnd();
};

}  // namespace richtext
