// The text writer base: the buffered output primitives, the walk over
// blocks, tables, rows, cells and paragraphs, and picture files.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/paths.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/customimage.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// Buffer fill levels at which the primitives flush first.
constexpr int32_t kByteLimit = 8188;
// An escape starts at a fill of at most 8181; the longest one written, &#65535;, is 8 bytes and
// ends at 8189.
constexpr int32_t kEscapeLimit = 8182;
constexpr int32_t kBase64Limit = 8186;
constexpr int32_t kLongString = 4096;
constexpr int32_t kBase64GroupsPerLine = 30;
constexpr int32_t kParCollapsed = 25;
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The Unicode value of a Windows-1252 byte (the five undefined bytes map to
// themselves).
char16_t Windows1252(uint8_t b) {
    if (b < 128) return b;
    const std::u16string wide =
        platform::MultiByteToWide(1252, std::string(1, static_cast<char>(b)));
    return wide.empty() ? static_cast<char16_t>(b) : wide[0];
}

// WalkOne ends the paragraph of these types before it writes their children and calls
// WriteContainerEnd after them.
bool IsContainerType(uint8_t type) {
    return type == 8 || type == 9 || type == 11;
}

}  // namespace

TLXOCustomTextWriter::TLXOCustomTextWriter(TLXORTFDataCollection* document)
    : TLettrixReaderWriter(document), FBuffer(kBufferSize) {}

TLXOCustomTextWriter::~TLXOCustomTextWriter() = default;

// ---- Primitives ----

bool TLXOCustomTextWriter::WriteRaw(const void* data, int32_t count) {
    if (count <= 0) return true;
    // A short write counts as a failure. Failed then stays set until the next Write, which is how
    // errors get past the callers in the walk that ignore results.
    if (!FStream || FStream->Write(data, count) != count) {
        Failed = true;
        return false;
    }
    return true;
}

bool TLXOCustomTextWriter::Flush() {
    const int32_t n = FFill;
    FFill = 0;
    return WriteRaw(FBuffer.data(), n);
}

// Flushes only when the fill has reached limit. The caller may then append, without further tests,
// as many bytes as the limit leaves free at the end of the buffer.
bool TLXOCustomTextWriter::Room(int32_t limit) {
    return FFill < limit || Flush();
}

// Flushes first, because the stream's position does not count bytes still in the buffer.
int64_t TLXOCustomTextWriter::Position() {
    Flush();
    return FStream ? FStream->Position() : 0;
}

// Goes back to a value taken from Position. What is in the buffer was written after that point and
// is discarded; bytes already in the stream stay there until they are overwritten.
void TLXOCustomTextWriter::Rewind(int64_t position) {
    FFill = 0;
    if (FStream) FStream->SetPosition(position);
}

bool TLXOCustomTextWriter::WriteByte(uint8_t b) {
    if (!Room(kByteLimit)) return false;
    Put(b);
    return true;
}

bool TLXOCustomTextWriter::WriteInt(int32_t value) {
    const std::string digits = platform::IntToStr(value);
    const int32_t n = static_cast<int32_t>(digits.size());
    // PutText makes no test of its own, so the room for all digits, up to 11 characters with a
    // minus sign, is secured here.
    if (FFill + n >= kByteLimit && !Flush()) return false;
    return PutText(digits);
}

bool TLXOCustomTextWriter::WriteFloat(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return WriteString(text);
}

bool TLXOCustomTextWriter::WriteStringInt(const std::string& text, int32_t value) {
    const bool ok = WriteString(text) && WriteInt(value);
    DelimiterPending = true;
    return ok;
}

// Copies the text into the buffer and flushes first when it does not fit. A text over 4096 bytes
// that does not fit goes straight to the stream, and it must follow the flush so that the bytes
// keep their order.
bool TLXOCustomTextWriter::WriteString(const std::string& text) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
    if (n == 0) return true;
    if (FFill + static_cast<int64_t>(n) > kBufferSize) {
        if (!Flush()) return false;
        if (n > kLongString) return WriteRaw(text.data(), n);
    }
    std::copy(text.begin(), text.begin() + n, FBuffer.begin() + FFill);
    FFill += n;
    return true;
}

bool TLXOCustomTextWriter::WriteWideString(const std::u16string& text) {
    return WriteString(platform::WideToMultiByte(platform::CP_ACP, text));
}

// Writes one character in the output code page. For 1252 a value below 256 goes out as it is,
// which matches the reader storing such bytes unconverted; other characters are converted, with a
// question mark for what the code page lacks.
bool TLXOCustomTextWriter::WriteChar(char16_t c) {
    if (c < 256 && (CodePage == 1252 || CodePage < 0)) return WriteByte(static_cast<uint8_t>(c));
    const std::string bytes =
        platform::WideToMultiByte(static_cast<uint32_t>(CodePage), std::u16string(1, c), '?');
    return WriteString(bytes.empty() ? std::string("?") : bytes);
}

bool TLXOCustomTextWriter::WriteChar16(char16_t c) {
    if (!Room(kByteLimit)) return false;
    // Values 128 to 255 are taken as Windows-1252 bytes: 0x80 becomes 0x20AC and goes out as AC
    // 20, or as 20 AC with BigEndian set.
    if (c >= 128 && c <= 255) c = Windows1252(static_cast<uint8_t>(c));
    const uint8_t low = static_cast<uint8_t>(c & 0xFF);
    const uint8_t high = static_cast<uint8_t>(c >> 8);
    Put(BigEndian ? high : low);
    Put(BigEndian ? low : high);
    return true;
}

// Appends without testing for space; the caller must have made room first, as WriteInt and the
// escape methods do.
bool TLXOCustomTextWriter::PutText(const std::string& text) {
    for (char ch : text) Put(ch);
    return true;
}

bool TLXOCustomTextWriter::WriteNumericEntity(int32_t code) {
    return PutText("&#" + platform::IntToStr(code) + ";");
}

bool TLXOCustomTextWriter::WriteEscapedChar(char16_t c) {
    if (!Room(kEscapeLimit)) return false;
    const char* named = nullptr;
    switch (c) {
        case '<':
            named = "&lt;";
            break;
        case '>':
            named = "&gt;";
            break;
        case '&':
            named = "&amp;";
            break;
        case 163:
            named = "&pound;";
            break;
        case 160:
            named = "&nbsp;";
            break;
        default:
            break;
    }
    if (named) return PutText(named);
    // Outside 1252 the raw byte could mean another character, so the Unicode value is written:
    // 0x80 gives &#8364;. With 1252 the value goes out as a single byte further down.
    if (CodePage != 1252 && c >= 128 && c <= 255)
        return WriteNumericEntity(Windows1252(static_cast<uint8_t>(c)));
    if (c < 32 || c == '"' || c == '\'' || c > 255) return WriteNumericEntity(c);
    Put(c);
    return true;
}

// Works on single bytes rather than characters, so values from 128 up pass unchanged except 160,
// which becomes &nbsp;.
bool TLXOCustomTextWriter::WriteEscapedByte(uint8_t c) {
    if (!Room(kEscapeLimit)) return false;
    if (c < 32 || c == '"' || c == '\'') return WriteNumericEntity(c);
    const char* named = c == '&'   ? "&amp;"
                        : c == '<' ? "&lt;"
                        : c == '>' ? "&gt;"
                        : c == 160 ? "&nbsp;"
                                   : nullptr;
    if (named) return PutText(named);
    Put(c);
    return true;
}

// Stops at the first failed byte, so part of the text may be out already. A percent sign is
// written as an entity too: 5% gives 5&#37;.
bool TLXOCustomTextWriter::WriteEscapedString(const std::string& text) {
    for (char ch : text) {
        const bool ok =
            ch == '%' ? WriteString("&#37;") : WriteEscapedByte(static_cast<uint8_t>(ch));
        if (!ok) return false;
    }
    return true;
}

// Packs three bytes into 24 bits and writes them as four digits of six bits, highest first: the
// bytes 4D 61 6E give TWFu. A line break follows every 30 groups, which is 120 digits from 90
// bytes.
bool TLXOCustomTextWriter::WriteBase64(platform::TMemoryStream& stream) {
    const uint8_t* data = stream.Memory();
    const int64_t size = stream.Size();
    int32_t groups = 0;
    for (int64_t at = 0; at < size; at += 3) {
        if (!Room(kBase64Limit)) return false;
        const int64_t left = size - at;
        const uint32_t bits = (static_cast<uint32_t>(data[at]) << 16) |
                              (left > 1 ? static_cast<uint32_t>(data[at + 1]) << 8 : 0) |
                              (left > 2 ? static_cast<uint32_t>(data[at + 2]) : 0);
        for (int shift = 18; shift >= 0; shift -= 6) Put(kBase64[(bits >> shift) & 0x3F]);
        if (++groups == kBase64GroupsPerLine) {
            groups = 0;
            Put('\r');
            Put('\n');
        }
    }
    return true;
}

bool TLXOCustomTextWriter::WriteHex(platform::TMemoryStream& stream, int64_t startOffset) {
    const uint8_t* data = stream.Memory();
    const int64_t size = stream.Size();
    for (int64_t at = std::max<int64_t>(startOffset, 0); at < size; ++at) {
        if (!Room(kByteLimit)) return false;
        Put(kHexDigits[data[at] >> 4]);
        Put(kHexDigits[data[at] & 0x0F]);
    }
    return true;
}

// Writes the stream from startOffset to its end through a copy in memory, and moves the source
// stream's position. An offset at or past the end is a success with no output.
bool TLXOCustomTextWriter::WriteStreamData(platform::TStream& stream, bool asHex,
                                           int64_t startOffset) {
    platform::TMemoryStream copy;
    const int64_t size = stream.Size();
    if (startOffset < 0) startOffset = 0;
    if (startOffset >= size) return true;
    stream.SetPosition(startOffset);
    copy.CopyFrom(stream, size - startOffset);
    if (asHex) return WriteHex(copy, 0);
    return WriteString(std::string(reinterpret_cast<const char*>(copy.Memory()),
                                   static_cast<size_t>(copy.Size())));
}

// Closes tags from the last opened back until keep are left: with b and i open, a keep of 1 writes
// only the end of i. The write stands in front of ok, so the remaining tags are still attempted
// and removed after a failure.
bool TLXOCustomTextWriter::CloseOpenTags(int32_t keep) {
    bool ok = true;
    while (static_cast<int32_t>(FOpenTags.size()) > std::max(keep, 0)) {
        ok = WriteString("</" + FOpenTags.back() + ">") && ok;
        FOpenTags.pop_back();
    }
    return ok;
}

// ---- Hooks of the base ----

bool TLXOCustomTextWriter::WriteElementStart(TLXORTFDataBlock* block) {
    (void)block;
    // False means the block is not written: WriteBlock then skips its text and does not note it as
    // written, so it is offered again in the pass after the body.
    return false;
}
bool TLXOCustomTextWriter::WriteElementEnd(TLXORTFDataBlock* block) {
    (void)block;
    return true;
}
bool TLXOCustomTextWriter::WriteHook(int32_t value) {
    (void)value;
    return true;
}
bool TLXOCustomTextWriter::RunBoundaryAt(bool start, int32_t attrIndex) {
    return RunBoundary(start, attrIndex, CurrentPos, CurrentPar);
}
bool TLXOCustomTextWriter::RunBoundary(bool start, int32_t attrIndex, int32_t position,
                                       TParagraph* par) {
    (void)start, (void)attrIndex, (void)position, (void)par;
    return true;
}
bool TLXOCustomTextWriter::SetCharAttr(int32_t attrIndex) {
    (void)attrIndex;
    return true;
}
bool TLXOCustomTextWriter::SetCharAttrAt(int32_t attrIndex, TParagraph* par, int32_t position) {
    (void)par, (void)position;
    return SetCharAttr(attrIndex);
}
bool TLXOCustomTextWriter::WriteParagraphStart(TParagraph* par, uint8_t parType,
                                               TLXOTextStyle* style) {
    (void)par, (void)parType, (void)style;
    return true;
}
bool TLXOCustomTextWriter::WriteParagraphEnd(TParagraph* par, uint8_t parType, bool notLast) {
    (void)par, (void)parType, (void)notLast;
    return true;
}
bool TLXOCustomTextWriter::WriteContainerEnd(TParagraph* par) {
    (void)par;
    return true;
}
bool TLXOCustomTextWriter::WriteSoftHyphen() {
    return true;
}
bool TLXOCustomTextWriter::CloseObject(TLXOTextObj* textObject) {
    (void)textObject;
    return true;
}
bool TLXOCustomTextWriter::WriteTextObject(TLXOTextObj* textObject, TParagraph* par,
                                           int32_t position) {
    (void)textObject, (void)par, (void)position;
    return true;
}
bool TLXOCustomTextWriter::WriteTable(TParagraph* table, TLXOTextStyle* style, bool start) {
    (void)table, (void)style, (void)start;
    return true;
}
bool TLXOCustomTextWriter::WriteRow(TParagraph* row, TLXOTextStyle* style, bool start,
                                    bool withCells) {
    (void)row, (void)style, (void)start, (void)withCells;
    return true;
}
bool TLXOCustomTextWriter::WriteCell(TParagraph* cell, TLXOTextStyle* style, bool start) {
    (void)cell, (void)style, (void)start;
    return true;
}

// ---- Writing ----

void TLXOCustomTextWriter::SetRange(TParagraph* startPar, TParagraph* endPar, int32_t startPos,
                                    int32_t endPos) {
    // Needs Block to be set already. Without a start paragraph the range is the whole block, and a
    // null EndPar lets the walk run until the paragraphs end.
    if (startPar) {
        StartPar = startPar;
        StartPos = startPos;
        EndPar = endPar;
        EndPos = endPos;
    } else {
        StartPar = Block ? Block->FirstPar : nullptr;
        StartPos = 0;
        EndPar = nullptr;
        EndPos = 0;
    }
}

// Runs one complete output: header, other blocks, main block, other blocks again, footer. Range
// and block are set a second time in front of the body because WriteBlock changes both. Errors
// collect in Failed, and the last flush is tried in any case.
bool TLXOCustomTextWriter::Write(platform::TStream& stream, TLXORTFDataBlock* block,
                                 TParagraph* startPar, TParagraph* endPar, int32_t startPos,
                                 int32_t endPos) {
    FStream = &stream;
    FFill = 0;
    Failed = false;
    FOpenTags.clear();
    FOpenObjects.clear();
    ScratchStyle()->ClearAttrs();
    Block = block;
    PrepareWrite();
    // The main block is entered in advance, so WriteBlock does not write it a second time.
    FWritten.assign(1, block);
    BodyWritten = false;
    WritingSelection = startPar != nullptr;
    // A selection inside a block other than the body is written without the other blocks. The
    // writer's own option is changed here, not a copy.
    if (WritingSelection && block && block->Kind() != TLXOPagePropertyKind::lxoIsBody)
        Options.WriteHeaderFooter = false;
    SetRange(startPar, endPar, startPos, endPos);
    const bool otherBlocks = !WritingSelection || Options.WriteHeaderFooter;
    if (!WriteHeader()) {
        Failed = true;
    } else {
        if (otherBlocks) WriteBlock(SectionFilter);
        Block = block;
        SetRange(startPar, endPar, startPos, endPos);
        if (!WriteBody()) Failed = true;
        BodyWritten = true;
        if (otherBlocks) WriteBlock(SectionFilter);
        if (!WriteFooter()) Failed = true;
    }
    if (!Flush()) Failed = true;
    FWritten.clear();
    return !Failed;
}

// Offers the blocks not yet written to WriteElementStart. A sectionFilter of -1 takes all
// sections. It changes Block and the range, which the caller must set again, and returns true even
// after an error, which shows in Failed.
bool TLXOCustomTextWriter::WriteBlock(int32_t sectionFilter) {
    for (int32_t i = 0; i < Document->Count(); ++i) {
        TLXORTFDataBlock* b = Document->Blocks(i);
        if (b->Kind() == TLXOPagePropertyKind::lxoIsDeleted) continue;
        if (sectionFilter != -1 && b->UsedForSectionID != sectionFilter) continue;
        if (std::find(FWritten.begin(), FWritten.end(), b) != FWritten.end()) continue;
        // WriteBody resets the table depth, so the caller's value is kept here and put back.
        const int32_t depth = FTableDepth;
        Block = b;
        SetRange(nullptr, nullptr, 0, 0);
        FTableDepth = 0;
        if (WriteElementStart(b)) {
            FWritten.push_back(b);
            WriteBody();
            if (!WriteElementEnd(b)) Failed = true;
        }
        FTableDepth = depth;
    }
    return true;
}

bool TLXOCustomTextWriter::WriteBody() {
    FTableDepth = 0;
    if (!WriteText()) {
        Failed = true;
        return false;
    }
    // Objects still open at the end of the text are closed last one first, so that they nest
    // properly, and the open tags follow.
    for (auto it = FOpenObjects.rbegin(); it != FOpenObjects.rend(); ++it) CloseObject(*it);
    FOpenObjects.clear();
    CloseOpenTags(0);
    return true;
}

// Writes only the start or end mark of a container, not its text, for ranges that cover just a
// part of it. The table depth rises before the start mark and falls after the end mark, so both
// calls to WriteTable see the same depth.
bool TLXOCustomTextWriter::OpenContainer(TParagraph* par, bool start) {
    const uint8_t type = par->ParType();
    if (type == kParTypeTable && !ContainersAsParagraphs) {
        if (start) ++FTableDepth;
        const bool ok = WriteTable(par, ScratchStyle(), start);
        if (!start) SetTableDepth(FTableDepth - 1);
        return ok;
    }
    if (type == kParTypeRow && !ContainersAsParagraphs)
        return WriteRow(par, ScratchStyle(), start, true);
    if (type > kParTypeTable || ContainersAsParagraphs)
        return start ? WriteParagraphStart(par, type, ScratchStyle())
                     : WriteParagraphEnd(par, type, false);
    return true;
}

// Writes the table around the start cell with only the selected cells, and leaves out rows that
// have none. Without a table there is nothing to write, which is a success.
bool TLXOCustomTextWriter::WriteCellSelection() {
    TParagraph* cell = StartPar ? StartPar->Cell() : nullptr;
    TParagraph* table = cell ? cell->Table() : nullptr;
    if (!table) return true;
    // WalkOne compares against these; null makes it write each selected cell in full.
    FWalkStart = FWalkEnd = nullptr;
    FWalkStartPos = FWalkEndPos = 0;
    FDone = false;
    OpenContainer(table, true);
    for (TParagraph* row = table->FirstChild(); row; row = row->Next()) {
        bool selected = false;
        for (TParagraph* c = row->FirstChild(); c && !selected; c = c->Next())
            selected = c->HasState(kParCellSelected);
        if (!selected) continue;
        OpenContainer(row, true);
        for (TParagraph* c = row->FirstChild(); c; c = c->Next())
            if (c->HasState(kParCellSelected)) WalkParagraph(c, true);
        OpenContainer(row, false);
    }
    OpenContainer(table, false);
    return true;
}

bool TLXOCustomTextWriter::WriteText() {
    // No attribute index equals -1, so the first character with attribute words triggers
    // SetCharAttrAt.
    CurrentAttr = -1;
    if (!StartPar) return true;
    if (CellSelection && WritingSelection) return WriteCellSelection();
    TParagraph* start = StartPar;
    int32_t startPos = StartPos;
    TParagraph* end = EndPar;
    int32_t endPos = EndPos;
    const bool keepRange = (OptionWord & (kSaveCellsAsParagraphs | kSaveKeepCellRange)) != 0;
    if (!keepRange && end && end != start) {
        TParagraph* first = start->Cell();
        TParagraph* last = end->Cell();
        if (first && last && first != last && first->Table() && first->Table() == last->Table()) {
            // A range across cells of one table takes whole rows.
            start = first->Row();
            startPos = 0;
            // The end row needs no position, because WalkOne writes a row in full before it marks
            // the walk as done: a range from a cell in row 1 to another in row 3 gives rows 1 to 3
            // complete.
            end = last->Row();
            endPos = 0;
        }
    }
    std::vector<TParagraph*> opened;
    if (!keepRange && end && end != start) {
        // The ancestors are collected from the inside out and then reversed, so that outer
        // containers are opened before inner ones.
        for (TParagraph* p = start->Parent(); p; p = p->Parent()) opened.push_back(p);
        std::reverse(opened.begin(), opened.end());
        for (TParagraph* p : opened) OpenContainer(p, true);
    }
    FWalkStart = start;
    FWalkStartPos = startPos;
    FWalkEnd = end;
    FWalkEndPos = endPos;
    FDone = false;
    if (TParagraph* cell = start->Cell(); cell && cell != start && cell->Parent() == start)
        WriteCell(cell, ScratchStyle(), true);
    WalkParagraph(start, false);
    // When the siblings end before the end paragraph (a range from inside a
    // table to text after it), the innermost opened ancestor is closed and
    // the walk goes on after it, so that no part of the range is lost.
    while (!FDone && !opened.empty()) {
        TParagraph* ancestor = opened.back();
        opened.pop_back();
        OpenContainer(ancestor, false);
        WalkParagraph(ancestor->Next(), false);
    }
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) OpenContainer(*it, false);
    return true;
}

bool TLXOCustomTextWriter::WalkParagraph(TParagraph* par, bool alone) {
    // FDone, set once the end paragraph is written, stops the walk at every level, since
    // WalkChildren runs through here too. With alone set, siblings are not visited.
    for (TParagraph* p = par; p && !FDone; p = alone ? nullptr : p->Next()) WalkOne(p);
    return true;
}

bool TLXOCustomTextWriter::WalkChildren(TParagraph* par) {
    return WalkParagraph(par->FirstChild(), false);
}

void TLXOCustomTextWriter::WalkOne(TParagraph* p) {
    if (Options.IgnoreCollapsedPar && p->HasState(kParCollapsed)) return;
    const uint8_t type = p->ParType();
    TLXOTextStyle* style = ScratchStyle();
    if (type == kParTypeTable && !ContainersAsParagraphs) {
        ++FTableDepth;
        // If the start is refused the content is left out, but the end call is still made.
        if (WriteTable(p, style, true)) WalkChildren(p);
        WriteTable(p, style, false);
        SetTableDepth(FTableDepth - 1);
        if (p == FWalkEnd) FDone = true;
        return;
    }
    if (type == kParTypeRow && p->HasChildren() && !ContainersAsParagraphs) {
        // A walk that begins at a row may have opened no table, so depth 1 is lent for the row and
        // taken back after it.
        const bool raised = FTableDepth == 0;
        if (raised) FTableDepth = 1;
        if (WriteRow(p, style, true, true)) WalkChildren(p);
        WriteRow(p, style, false, true);
        if (raised) FTableDepth = 0;
        if (p == FWalkEnd) FDone = true;
        return;
    }
    const bool isCell = p->HasState(kParCell) && type == kParTypeDiv && p->Parent() &&
                        p->Parent()->ParType() == kParTypeRow;
    if (isCell && !ContainersAsParagraphs) WriteCell(p, style, true);
    // A cell that holds only a table is marked by WriteCell alone; when
    // containers are written as paragraphs its start and end are its only
    // marks, so they are written and the row keeps the cell.
    const bool skipStart = isCell && !ContainersAsParagraphs && p->Count() == 0 &&
                           p->FirstChild() && p->FirstChild()->ParType() == kParTypeTable;
    if (!skipStart) WriteParagraphStart(p, type, style);
    const bool isEnd = p == FWalkEnd;
    // Both ends are held within the paragraph, and the end cannot lie before the start. In one
    // paragraph of ten characters, a range of 2 to 5 gives from 2 and to 5; with 5 to 2 both
    // become 5 and no text is written.
    const int32_t from = p == FWalkStart ? std::clamp(FWalkStartPos, 0, p->Count()) : 0;
    const int32_t to = isEnd ? std::clamp(FWalkEndPos, from, p->Count()) : p->Count();
    WriteParText(p, from, to);
    if (IsContainerType(type)) {
        WriteParagraphEnd(p, type, true);
        // When the range ends in this paragraph's own text, the children lie after the end and
        // stay out.
        if (!isEnd) WalkChildren(p);
        WriteContainerEnd(p);
    } else {
        // Normally the end mark comes before the children; when containers are written as
        // paragraphs it comes after them, so that parents enclose their children.
        if (!skipStart && WantParagraphEnd && !ContainersAsParagraphs)
            WriteParagraphEnd(p, type, !isEnd);
        const bool beginsInside = p == FWalkStart && FWalkStartPos > 0;
        if (!isEnd && !beginsInside) WalkChildren(p);
        if (!skipStart && ContainersAsParagraphs) WriteParagraphEnd(p, type, !isEnd);
    }
    if (isCell && !ContainersAsParagraphs) WriteCell(p, style, false);
    if (isEnd) FDone = true;
}

// Writes the positions from the first bound up to, but not including, the second. A failed
// character ends the loop, yet the result is still true; a failed stream write shows in Failed
// instead.
bool TLXOCustomTextWriter::WriteParText(TParagraph* par, int32_t from, int32_t to) {
    CurrentPar = par;
    const bool attrs = par->HasCharAttrs();
    for (int32_t pos = from; pos < to; ++pos) {
        CurrentPos = pos;
        const uint32_t word = attrs ? par->WordAt(pos) : 0;
        if (attrs) {
            // Only the low 24 bits of the word count as the attribute index, so a flag above them
            // does not look like a change of format.
            const int32_t index = static_cast<int32_t>(word & 0xFFFFFF);
            if (index != CurrentAttr) {
                CurrentAttr = index;
                SetCharAttrAt(index, par, pos);
            }
        }
        if (TLXOTextObj* obj = par->ObjectAt(pos)) {
            const TLXOTextObjType kind = obj->Type;
            const bool filtered =
                (Options.NoMergeFields && kind == TLXOTextObjType::lxoobjMergeField) ||
                (Options.NoHyperlinks && kind == TLXOTextObjType::lxoobjHyperlink) ||
                (Options.NoBookmarks && kind == TLXOTextObjType::lxoobjBookmark);
            if (!filtered) WriteTextObject(obj, par, pos);
            // The position holds the object's anchor character, which must not go out as text,
            // even when the object is filtered out.
            continue;
        }
        const char16_t c = par->Text()[pos];
        if (c == 0) continue;
        // The reader sets this bit on the character that follows the soft hyphen, so the hyphen
        // goes out first.
        if (word & kSoftHyphenWordBit) WriteSoftHyphen();
        if (!WriteChar(c)) break;
    }
    if (AttrAtParagraphEnd) SetCharAttrAt(0, par, par->Count());
    return true;
}

// ---- Report bands ----

std::u16string RefreshBandText(TParagraph* par) {
    constexpr uint8_t kBandParCode = 133;
    std::u16string stored;
    // The attached object has the last word: the stored attribute is renewed only when it is
    // missing or differs from the object's text. Without the object the stored text is returned,
    // or an empty one if there is none.
    const bool has = par->GetAttrString(kBandParCode, stored);
    TLXOParAttachedObject* band = par->FindAttachedObject(kAttachedMergeData);
    if (!band) return has ? stored : std::u16string();
    std::u16string text = band->Text();
    if (!has || text != stored) par->SetAttr(kBandParCode, par->StringToIndex(text));
    return text;
}

// ---- Picture files ----

bool TLXOCustomTextWriter::PreparePicture(TLXOTextObj* textObject) {
    bool dontSave = false;
    Document->PrepareImageForSaving(this, textObject, dontSave);
    return !dontSave;
}

// Saves the object's picture where the settings ask for it and turns fileName into the name the
// output refers to. False means there is no such name.
bool TLXOCustomTextWriter::SaveObjectFile(TLXOTextObj* textObject, std::string& fileName) {
    if (!textObject) return false;
    Document->AskObjectFileName(this, textObject, fileName);
    // Taken before fileName changes: a name given by the document keeps a collected picture from
    // being written, unless ImagePath is set.
    const bool named = !fileName.empty();
    auto* image = dynamic_cast<TLXOOCustomImage*>(textObject->GetObject());
    const bool picture = image && textObject->Type == TLXOTextObjType::lxoobjImage;
    // The place: beside the document, else beside the output, else the
    // image path.
    std::string folder;
    std::string name;
    const std::string& beside = !Document->FileName.empty() ? Document->FileName : FileName;
    if (!beside.empty()) {
        folder = platform::ExtractFilePath(beside);
        name = platform::ExtractFileName(platform::ChangeFileExt(beside, ""));
    } else {
        folder = platform::ExtractFilePath(ImagePath);
        name = platform::ExtractFileName(ImagePath);
    }
    const bool write =
        image && ((!named && picture && Document->CollectSavedPictures) || !ImagePath.empty());
    if (write) {
        std::string path;
        image->SaveAsFile(folder, name, "_%.4d", false, nullptr, path);
        fileName = path;
    }
    // The name is collected here, before it is made relative below.
    if (!fileName.empty() && Document->CollectSavedPictures)
        Document->SavedPictureNames.Add(fileName);
    if (!folder.empty() && fileName.compare(0, folder.size(), folder) == 0) {
        const size_t separator = folder.find_last_of("/\\");
        // The part from the folder's last separator on is kept: with the folder /out/ the file
        // /out/a.png becomes ./a.png.
        std::string relative = "." + fileName.substr(separator);
        if (relative.size() > 255) relative.resize(255);
        fileName = relative;
    }
    if (Options.ListImages) {
        // An object without a file name is reported under its stream name, or else its own file
        // name. These go only into the copy; fileName is not filled from them and is merely cut
        // down to the bare name without a folder.
        std::string report = fileName;
        if (report.empty() && textObject->GetObject()) report = textObject->GetObject()->StreamName;
        if (report.empty() && textObject->GetObject()) report = textObject->GetObject()->FileName;
        Document->PictureSaved(this, textObject, report);
        fileName = platform::ExtractFileName(fileName);
    }
    return !fileName.empty();
}

}  // namespace richtext
