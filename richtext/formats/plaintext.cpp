// Plain 8-bit and 16-bit text: the readers split the input into paragraphs
// at line ends and form feeds; the writers put line ends between paragraphs
// and tabs between table cells.
#include "richtext/formats/plaintext.h"

#include <cstdint>
#include <string>

#include "platform/system/classref.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

constexpr uint8_t kCR = 13, kLF = 10, kFF = 12, kTab = 9, kBackslash = 92;
// The byte 0x80 of Windows-1252.
constexpr uint8_t kEuroByte = 0x80;
constexpr char16_t kEuroSign = 0x20AC;
// The lowest trail byte of every double-byte code page the readers know
// (932, 936, 949, 950); a control byte never continues a lead byte.
constexpr int32_t kLowestTrailByte = 0x40;

// Whether a paragraph of the walk ends its line: a paragraph follows it in
// the block, and it is no table, row, outline level a or b, or group, no
// cell (a cell ends with a tab or a line end of its own) and not the last
// paragraph inside a cell.
bool IsOutlineOrGroup(uint8_t parType) {
    return parType == kParTypeLevelA || parType == kParTypeLevelB || parType == kParTypeReportGroup;
}

bool EndsLine(const TParagraph* par, uint8_t parType) {
    if (parType == kParTypeTable || parType == kParTypeRow || IsOutlineOrGroup(parType))
        return false;
    return par->NextPar() != nullptr && !par->HasState(kParCell) &&
           !(!par->Next() && par->Parent() && par->Parent()->HasState(kParCell));
}

// Whether Par is the first paragraph or table inside a cell that has text
// of its own: that text ends its line first, so that the two do not run
// together.
bool FollowsCellText(const TParagraph* par) {
    const TParagraph* cell = par->Parent();
    return !par->Prev() && cell && cell->HasState(kParCell) && cell->Count() > 0;
}

bool HasOption(const std::string& optionText, const char* word) {
    return optionText.find(word) != std::string::npos;
}

}  // namespace

// ---- 8-bit reader ----

TLXOTextReader::TLXOTextReader(TLXORTFDataCollection* document) : TLXOCustomTextReader(document) {}

TLXOTextReader::~TLXOTextReader() = default;

const TLettrixReaderWriterClass& TLXOTextReader::Class() {
    static const TLettrixReaderWriterClass kClass(
        "TLXOTextReader", nullptr,
        platform::MakeFactory<TLXOTextReader, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"ANSI"});
    return kClass;
}

void TLXOTextReader::HandleBackslash(uint8_t byte) {
    AppendCodePageChar(byte, 1252);
}

TLXORTFDataBlock* TLXOTextReader::Parse(platform::TStream& stream) {
    return ParseAndRead(stream, [this] { ReadText(); });
}

void TLXOTextReader::ReadText() {
    SelectBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraOnAllPages,
                std::string());
    StartLine(true);
    if (!Current()) return;
    const bool euro = CodePage == 1252 || CodePage == 0;
    // The last paragraph break came from a carriage return and no
    // character has been appended since.
    bool afterCR = false;
    for (int32_t c = ReadChar(); c >= 0; c = ReadChar()) {
        if (LeadBytePending()) {
            if (c >= kLowestTrailByte) {
                AppendCodePageChar(static_cast<uint8_t>(c), CodePage);
                afterCR = false;
                continue;
            }
            DropLeadByte();
        }
        switch (c) {
            case kCR:
                StartLine(true);
                afterCR = true;
                break;
            case kLF:
                if (!afterCR) StartLine(true);
                break;
            case kFF:
                if (Current()->Count() > 0) StartLine(false);
                Current()->State().Include(kParPageBreak);
                break;
            case 0:
                break;
            case kBackslash:
                HandleBackslash(kBackslash);
                afterCR = false;
                break;
            default:
                if (c == kEuroByte && euro)
                    AppendChar(kEuroSign);
                else
                    AppendCodePageChar(static_cast<uint8_t>(c), CodePage);
                afterCR = false;
                break;
        }
    }
}

// ---- 16-bit reader ----

TLXOUNITextReader::TLXOUNITextReader(TLXORTFDataCollection* document)
    : TLXOCustomTextReader(document) {}

TLXOUNITextReader::~TLXOUNITextReader() = default;

const TLettrixReaderWriterClass& TLXOUNITextReader::Class() {
    static const TLettrixReaderWriterClass kClass(
        "TLXOUNITextReader", nullptr,
        platform::MakeFactory<TLXOUNITextReader, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"UNICODE"});
    return kClass;
}

void TLXOUNITextReader::SetOptions(const std::string& optionString) {
    if (HasOption(OptionText(optionString), "-bigendian,")) BigEndianInput = true;
    TLXOCustomTextReader::SetOptions(optionString);
}

TLXORTFDataBlock* TLXOUNITextReader::Parse(platform::TStream& stream) {
    return ParseAndRead(stream, [this] { ReadText(); });
}

int32_t TLXOUNITextReader::ReadUnit() {
    if (!BigEndianInput) return ReadWordLE();
    // ReadWordBE fills a missing low byte with 0; a last single byte is
    // dropped here instead.
    const int32_t high = ReadChar();
    const int32_t low = high < 0 ? -1 : ReadChar();
    return low < 0 ? -1 : (high << 8) | low;
}

void TLXOUNITextReader::ReadText() {
    SelectBlock(TLXOPagePropertyKind::lxoIsBody, TLXOPagePropertyRange::lxoraOnAllPages,
                std::string());
    StartLine(true);
    if (!Current()) return;
    const bool pageBreaks = (ReaderOptions & kLoadUnicodePageBreaks) != 0;
    // The unit before was a carriage return: a line feed now ends nothing.
    bool afterCR = false;
    for (int32_t u = ReadUnit(); u >= 0; u = ReadUnit()) {
        const bool wasCR = afterCR;
        afterCR = false;
        switch (u) {
            case kCR:
                StartLine(true);
                afterCR = true;
                break;
            case kLF:
                if (!wasCR) StartLine(true);
                break;
            case kFF:
                if (!pageBreaks) break;
                if (Current()->Count() > 0) StartLine(false);
                Current()->State().Include(kParPageBreak);
                break;
            default:
                AppendChar(static_cast<char16_t>(u));
                break;
        }
    }
}

// ---- 8-bit writer ----

TLXOTextWriter::TLXOTextWriter(TLXORTFDataCollection* document) : TLXOCustomTextWriter(document) {}

TLXOTextWriter::~TLXOTextWriter() = default;

const TLettrixReaderWriterClass& TLXOTextWriter::Class() {
    static const TLettrixReaderWriterClass kClass(
        "TLXOTextWriter", nullptr,
        platform::MakeFactory<TLXOTextWriter, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"ANSI", "TXT"});
    return kClass;
}

void TLXOTextWriter::SetOptions(const std::string& optionString) {
    if (HasOption(OptionText(optionString), "-nolinefeed,")) NoLineFeed = true;
    TLXOCustomTextWriter::SetOptions(optionString);
}

bool TLXOTextWriter::WriteLineEnd() {
    return WriteByte(kCR) && (NoLineFeed || WriteByte(kLF));
}

bool TLXOTextWriter::WriteParagraphStart(TParagraph* par, uint8_t parType, TLXOTextStyle* style) {
    (void)style;
    WantParagraphEnd = EndsLine(par, parType);
    return !FollowsCellText(par) || WriteLineEnd();
}

bool TLXOTextWriter::WriteParagraphEnd(TParagraph* par, uint8_t parType, bool notLast) {
    // The walk asks after every outline level and group; its own text ends
    // a line only when something follows, so that nothing trails.
    if (!notLast || (IsOutlineOrGroup(parType) && !par->NextPar())) return true;
    return WriteLineEnd();
}

bool TLXOTextWriter::WriteTable(TParagraph* table, TLXOTextStyle* style, bool start) {
    (void)style;
    return !start || !FollowsCellText(table) || WriteLineEnd();
}

bool TLXOTextWriter::WriteCell(TParagraph* cell, TLXOTextStyle* style, bool start) {
    (void)style;
    if (start) return true;
    if (cell->Next()) return WriteByte(kTab);
    return WriteByte(kCR) && WriteByte(kLF);
}

// ---- 16-bit writer ----

TLXOUNITextWriter::TLXOUNITextWriter(TLXORTFDataCollection* document)
    : TLXOCustomTextWriter(document) {}

TLXOUNITextWriter::~TLXOUNITextWriter() = default;

const TLettrixReaderWriterClass& TLXOUNITextWriter::Class() {
    static const TLettrixReaderWriterClass kClass(
        "TLXOUNITextWriter", nullptr,
        platform::MakeFactory<TLXOUNITextWriter, TLettrixReaderWriter, TLXORTFDataCollection*>(),
        {"UNICODE", "UNI"});
    return kClass;
}

void TLXOUNITextWriter::SetOptions(const std::string& optionString) {
    // The word says little-endian but switches to the high byte first.
    if (HasOption(OptionText(optionString), "-littleendian,")) BigEndian = true;
    TLXOCustomTextWriter::SetOptions(optionString);
}

bool TLXOUNITextWriter::WriteHeader() {
    WantParagraphEnd = true;
    return true;
}

bool TLXOUNITextWriter::WriteLineEnd() {
    return WriteChar16(kCR) && WriteChar16(kLF);
}

bool TLXOUNITextWriter::WriteParagraphStart(TParagraph* par, uint8_t parType,
                                            TLXOTextStyle* style) {
    (void)parType, (void)style;
    return !FollowsCellText(par) || WriteLineEnd();
}

bool TLXOUNITextWriter::WriteParagraphEnd(TParagraph* par, uint8_t parType, bool notLast) {
    if (!notLast || !par->NextPar()) return true;
    if (!IsOutlineOrGroup(parType) && !EndsLine(par, parType)) return true;
    return WriteLineEnd();
}

bool TLXOUNITextWriter::WriteTable(TParagraph* table, TLXOTextStyle* style, bool start) {
    (void)style;
    return !start || !FollowsCellText(table) || WriteLineEnd();
}

bool TLXOUNITextWriter::WriteCell(TParagraph* cell, TLXOTextStyle* style, bool start) {
    (void)style;
    if (start) return true;
    if (cell->Next()) return WriteChar16(kTab);
    return WriteChar16(kCR) && WriteChar16(kLF);
}

bool TLXOUNITextWriter::WriteChar(char16_t c) {
    return WriteChar16(c);
}

}  // namespace richtext
