// The text reader base: byte input with push-back from memory or through a
// buffer, code pages, and the blocks, paragraphs, characters and text
// objects a reader builds.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/formats/tagparser.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

constexpr int32_t kReadBufferSize = 8192;
// Attributes a plain-text line takes over from the insertion paragraph.
constexpr int32_t kFirstInheritedCode = 1;
constexpr int32_t kLastInheritedCode = AttrCode::ParKeepN;

// The range names of block elements, by range number.
const char* const kRangeNames[] = {"OnAllPages",    "OnOddPages", "OnEvenPages",
                                   "OnFirstPage",   "OnLastPage", "NotOnFirstAndLastPages",
                                   "NotOnLastPage", "Named",      "Ignored",
                                   "NotOnFirstPage"};

// Tells whether b opens a two-byte character. In 932 the bytes 0xA0 to 0xDF are single characters,
// so 0x82 is a lead byte and 0xB1 is not. AppendCodePageChar asks only when no lead byte is
// waiting, since a trail byte can fall in the same ranges.
bool IsLeadByte(int32_t codePage, uint8_t b) {
    switch (codePage) {
        case 932:
            return (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
        case 936:
            return b >= 0x80;
        default:
            return platform::IsDBCSLeadByteEx(static_cast<uint32_t>(codePage), b);
    }
}

}  // namespace

TLXOCustomTextReader::TLXOCustomTextReader(TLXORTFDataCollection* document)
    : TLettrixReaderWriter(document) {}

TLXOCustomTextReader::~TLXOCustomTextReader() = default;

void TLXOCustomTextReader::SetOptions(const std::string& optionString) {
    const std::string text = OptionText(optionString);
    // The closing comma belongs to the search, so a longer option that begins the same way does
    // not match. The flags are only switched on here: a later call without the option leaves them
    // set.
    if (text.find("-waitforfragment,") != std::string::npos) WaitForFragment = true;
    if (text.find("-ignoreunkownfonts,") != std::string::npos) IgnoreUnknownFonts = true;
    TLettrixReaderWriter::SetOptions(optionString);
}

// ---- Input ----

TLXORTFDataBlock* TLXOCustomTextReader::Parse(platform::TStream& stream) {
    // Sets up a new read and returns the block for the body; no character is read yet. The reader
    // keeps a pointer to the stream, which must therefore outlive the reading. FBlock stays null
    // until SelectBlock or SetBlock picks a block, and until then StartParagraph creates nothing.
    PendingPageBreak = false;
    TextRead = false;
    Strings().Clear();
    FStream = &stream;
    FStreamSize = stream.Size();
    const int64_t start = stream.Position();
    // The position on entry is the floor for Unread, so push-back cannot reach bytes in front of
    // the part handed to this reader.
    FReadStart = start;
    FMem = nullptr;
    FBufFill = 0;
    FBufPos = 0;
    FBufStart = start;
    FEndReads = 0;
    FHistory[0] = FHistory[1] = FHistory[2] = -1;
    if (auto* memory = dynamic_cast<platform::TMemoryStream*>(&stream)) {
        FMem = memory->Memory();
        FMemPos = start;
        FMemEnd = std::max(start, FStreamSize);
    } else {
        FBuffer.assign(kReadBufferSize, 0);
    }
    if (!OpenSection) OpenSection = Header;
    CharAttrs()->SetEntry(StartAttrs);
    FDefaultBlock = Document->AddBlock(TLXOPagePropertyKind::lxoIsLoadedBody,
                                       TLXOPagePropertyRange::lxoraIgnored, std::string());
    FBlock = nullptr;
    FCurrent = nullptr;
    FFirstPar = nullptr;
    FDepth = 0;
    FLeadByte = -1;
    FQueue.clear();
    PendingSpace = 0;
    PendingSoftHyphen = false;
    return FDefaultBlock;
}

void TLXOCustomTextReader::StartLine(bool lineEnd) {
    TParagraph* par = NewParagraph(100);
    if (par && lineEnd && ContinuePar)
        par->AssignAttrRange(ContinuePar, kFirstInheritedCode, kLastInheritedCode);
}

void TLXOCustomTextReader::NoteHistory(int32_t c) {
    FHistory[0] = FHistory[1];
    FHistory[1] = FHistory[2];
    FHistory[2] = c;
}

int32_t TLXOCustomTextReader::History(int32_t back) const {
    return back >= 0 && back < 3 ? FHistory[2 - back] : -1;
}

// Returns the next byte as 0 to 255, or -1 at the end. Reads at the end of a stream are counted in
// FEndReads, so that a caller can hand back exactly as many reads as it made, whether or not some
// of them hit the end. While that count is above zero the input stays at its end.
int32_t TLXOCustomTextReader::ReadChar() {
    if (FEndReads > 0) {
        ++FEndReads;
        return -1;
    }
    if (FMem) {
        if (FMemPos < FMemEnd) {
            const int32_t c = FMem[FMemPos++];
            NoteHistory(c);
            return c;
        }
        ++FEndReads;
        return -1;
    }
    if (!FStream) return -1;
    if (FBufPos >= FBufFill) {
        // One stream read per buffer, from where the last buffer ended.
        FBufStart += FBufFill;
        FBufPos = 0;
        FBufFill = 0;
        if (FBufStart < FStreamSize) {
            FStream->SetPosition(FBufStart);
            const int32_t got = FStream->Read(FBuffer.data(), kReadBufferSize);
            FBufFill = std::max(got, 0);
        }
        if (FBufFill == 0) {
            ++FEndReads;
            return -1;
        }
    }
    const int32_t c = FBuffer[static_cast<size_t>(FBufPos++)];
    NoteHistory(c);
    return c;
}

// Takes back the last count reads. Reads that hit the end are undone first, as they moved no
// position: after the bytes 1 and 2 and one read at the end, Unread(2) cancels the end read and
// steps back one byte, so 2 is read next.
void TLXOCustomTextReader::Unread(int32_t count) {
    if (count <= 0) return;
    const int32_t ends = std::min(count, FEndReads);
    FEndReads -= ends;
    count -= ends;
    if (count == 0) return;
    if (FMem) {
        FMemPos = std::max(FReadStart, FMemPos - count);
        return;
    }
    if (count <= FBufPos) {
        FBufPos -= count;
        return;
    }
    // Back before the buffer: the next read starts a new buffer there.
    const int64_t missing = count - FBufPos;
    // With FBufStart 8192, FBufPos 1 and count 3, two bytes are missing and the next buffer starts
    // at 8190. The fill must be zeroed too, because ReadChar adds it to FBufStart before it
    // refills.
    FBufStart = std::max(FReadStart, FBufStart - missing);
    FBufPos = 0;
    FBufFill = 0;
}

int32_t TLXOCustomTextReader::ReadWordLE() {
    const int32_t low = ReadChar();
    const int32_t high = ReadChar();
    if (low < 0 || high < 0) return -1;
    return low | (high << 8);
}

// Unlike ReadWordLE, which gives -1 for a lone last byte, this takes a missing low half as zero:
// 0x12 and then the end gives 0x1200. It returns -1 only when no byte is left.
int32_t TLXOCustomTextReader::ReadWordBE() {
    const int32_t high = ReadChar();
    if (high < 0) return -1;
    const int32_t low = ReadChar();
    return (high << 8) | (low < 0 ? 0 : low);
}

// Reads a signed number and leaves the character after it unread. Each minus before the first
// digit flips the sign, so --5 gives 5, and no digits at all give 0.
int32_t TLXOCustomTextReader::ReadInteger() {
    int32_t sign = 1;
    int32_t value = 0;
    int32_t digits = 0;
    while (true) {
        const int32_t c = ReadChar();
        if (c == '-' && digits == 0) {
            sign = -sign;
            continue;
        }
        if (c >= '0' && c <= '9') {
            // Digits past the ninth are consumed but not added, which keeps the value within 32
            // bits: 1234567890 gives 123456789.
            if (digits < 9) value = value * 10 + (c - '0');
            ++digits;
            continue;
        }
        Unread(1);
        break;
    }
    return sign * value;
}

// Returns the text in front of the terminator and consumes the terminator. If a line or the input
// ends first, all reads are taken back and the result is empty. An empty result also comes from a
// terminator that follows at once, and then it has been consumed.
std::string TLXOCustomTextReader::ReadUntil(uint8_t terminator) {
    std::string text;
    int32_t reads = 0;
    while (true) {
        const int32_t c = ReadChar();
        ++reads;
        if (c == terminator) return text;
        if (c < 0 || c == 10 || c == 13) {
            Unread(reads);
            return std::string();
        }
        text += static_cast<char>(c);
    }
}

// Searches for word, without regard to ASCII case, in the next count + 1 bytes and takes back
// every read, including one that hit the end. The word may stand anywhere in that window: with ab
// and a count of 3 it is found in xxAB.
bool TLXOCustomTextReader::LookAhead(const std::string& word, int32_t count) {
    std::string seen;
    int32_t reads = 0;
    for (int32_t i = 0; i <= count; ++i) {
        const int32_t c = ReadChar();
        ++reads;
        if (c < 0) break;
        seen += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    Unread(reads);
    return seen.find(platform::UpperCase(word)) != std::string::npos;
}

bool TLXOCustomTextReader::ReadHexByte(uint8_t& value) {
    const int32_t a = ReadChar();
    if (a < 0 || !IsHexDigit(static_cast<uint8_t>(a))) {
        Unread(1);
        return false;
    }
    const int32_t b = ReadChar();
    if (b < 0 || !IsHexDigit(static_cast<uint8_t>(b))) {
        Unread(2);
        return false;
    }
    value = static_cast<uint8_t>(HexDigitHighValue(static_cast<uint8_t>(a)) |
                                 HexDigitValue(static_cast<uint8_t>(b)));
    return true;
}

int64_t TLXOCustomTextReader::CopyBytes(platform::TStream& stream, int64_t count) {
    int64_t copied = 0;
    uint8_t chunk[4096];
    while (copied < count) {
        int32_t n = 0;
        while (n < static_cast<int32_t>(sizeof chunk) && copied + n < count) {
            const int32_t c = ReadChar();
            if (c < 0) break;
            chunk[n++] = static_cast<uint8_t>(c);
        }
        if (n > 0) stream.WriteBuffer(chunk, n);
        copied += n;
        if (n < static_cast<int32_t>(sizeof chunk)) break;
    }
    return copied;
}

void TLXOCustomTextReader::PresetLoadFlags(uint32_t flags) {
    ReaderOptions = flags;
    ReaderOptionsSet = true;
}

void TLXOCustomTextReader::PresetHTMLOptions(uint16_t options) {
    ReaderSetting = options;
    ReaderSettingSet = true;
}

int64_t TLXOCustomTextReader::ReadPosition() const {
    return FMem ? FMemPos : FBufStart + FBufPos;
}

// Puts the stream itself at the reader's position so that other code can read on from there. The
// buffer is emptied, and the next refill starts at FBufStart, wherever that code left the stream.
// With memory input nothing is moved.
void TLXOCustomTextReader::SyncStream() {
    if (FMem || !FStream) return;
    FBufStart += FBufPos;
    FBufPos = 0;
    FBufFill = 0;
    FStream->SetPosition(FBufStart);
}

// ---- Document ----

bool TLXOCustomTextReader::SelectBlock(TLXOPagePropertyKind kind, TLXOPagePropertyRange range,
                                       const std::string& name) {
    FCurrent = nullptr;
    FDepth = 0;
    if (kind == TLXOPagePropertyKind::lxoIsBody) {
        FBlock = FDefaultBlock;
        return FBlock != nullptr;
    }
    // With no block selected, new paragraphs and characters are dropped until another block is
    // chosen.
    if (CreateNewBlock) {
        FBlock = nullptr;
        return false;
    }
    FBlock = Document->GetOrAddBlock(kind, range, name);
    FBlock->Clear(true);
    return true;
}

void TLXOCustomTextReader::SetBlock(TLXORTFDataBlock* block) {
    FBlock = block;
    FCurrent = nullptr;
    FDepth = 0;
}

bool TLXOCustomTextReader::SelectBlockForElement(TLXOCustomHTMLTag& tag, TLXOPagePropertyKind kind,
                                                 int32_t section, const std::string& name) {
    bool known = true;
    int32_t range = 0;
    std::string blockName = name;
    if (name.empty()) {
        if (tag.HasAttr("range")) {
            const std::string text = tag.GetAttr("range", std::string());
            range = -1;
            for (int32_t i = 0; i < static_cast<int32_t>(std::size(kRangeNames)); ++i)
                if (platform::SameText(text, kRangeNames[i])) {
                    // The index becomes the enum value, so kRangeNames must keep the order of
                    // TLXOPagePropertyRange: OnEvenPages gives 2.
                    range = i;
                    break;
                }
            if (range < 0) {
                range = static_cast<int32_t>(TLXOPagePropertyRange::lxoraIgnored);
                known = false;
            }
        }
        blockName = tag.GetAttrDecoded("name", std::string());
    } else {
        range = static_cast<int32_t>(TLXOPagePropertyRange::lxoraNamed);
    }
    const auto r = static_cast<TLXOPagePropertyRange>(range);
    const int32_t openID = OpenSection ? OpenSection->SectionID() : 0;
    // For a section a new block is added each time, so that sections do not share one; otherwise
    // SelectBlock reuses and clears the block found for the kind, range and name. UsedForSectionID
    // is what the writer's WriteBlock filters on.
    if (openID > 0 || section > 0) {
        SetBlock(Document->AddBlock(kind, r, blockName));
        if (openID > 0) FBlock->UsedForSectionID = openID;
    } else {
        SelectBlock(kind, r, blockName);
    }
    if (FBlock && tag.GetAttrInt("readonly", 0) > 0) FBlock->Readonly = true;
    return known;
}

// Links a new paragraph into the tree and makes it current: as a child of the current one, as its
// next sibling, or at the end of the block when there is no current paragraph. Returns null
// without a block.
TParagraph* TLXOCustomTextReader::StartParagraph(int32_t capacity, bool asChild) {
    if (!FBlock) return nullptr;
    if (FCurrent) FCurrent->TrimCapacity();
    auto par = std::make_unique<TParagraph>(FBlock);
    par->GrowCapacity(std::max(capacity, 0));
    TParagraph* p = par.get();
    if (asChild && FCurrent) {
        FCurrent->AppendChild(par.release());
        ++FDepth;
    } else if (FCurrent) {
        FCurrent->LinkNext(par.release());
    } else {
        FBlock->AppendParagraph(par.release());
    }
    FCurrent = p;
    p->SetParEndWord(CharAttrs()->GetCharAttrIndex());
    if (PendingPageBreak) {
        p->State().Include(kParPageBreak);
        PendingPageBreak = false;
    }
    if (Options.InheritParAttr && ContinuePar) p->CopyFrom(ContinuePar, false, TLXOTextObjTypes());
    // A space, soft hyphen or lead byte left over from the last paragraph is dropped, so it cannot
    // slip into this one. Characters still in FQueue are kept and go to whichever paragraph is
    // current when they are flushed.
    PendingSpace = 0;
    PendingSoftHyphen = false;
    FLeadByte = -1;
    if (!FFirstPar) {
        FFirstPar = p;
        FirstParagraphCreated(p);
    }
    return p;
}

namespace {

constexpr int32_t kBandStartBit = 23;
constexpr int32_t kBandEndBit = 24;

bool IsGroupStart(const TParagraph* p) {
    return p->ParType() == kParTypeReportGroup && p->HasState(kBandStartBit);
}
bool IsGroupEnd(const TParagraph* p) {
    return p->ParType() == kParTypeReportGroup && p->HasState(kBandEndBit) &&
           !p->HasState(kBandStartBit);
}

// The paragraphs after Group up to its end marker become its children.
void FillGroup(TParagraph* group) {
    int32_t depth = 0;
    // AppendChild takes n out of the sibling chain, so Next() gives a new paragraph on every pass.
    // Without an end marker, all siblings that follow become children.
    while (TParagraph* n = group->Next()) {
        const bool start = IsGroupStart(n);
        const bool end = IsGroupEnd(n);
        group->AppendChild(n);
        // Nested markers are only counted here and stay flat among the children. In G, a, S, b, E,
        // c, E, where G and S are starts, the first E brings the depth back to 0 and the second
        // closes G; FixGroups then fills S from the children of G.
        if (start) ++depth;
        if (!end) continue;
        if (depth > 0) {
            --depth;
            continue;
        }
        if (n->IsBlank()) {
            n->DeletePar();
        } else {
            n->SetParType(kParTypeDiv);
            n->State().Exclude(kBandEndBit);
        }
        return;
    }
}

}  // namespace

void TLXOCustomTextReader::FixGroups() {
    if (!FBlock) return;
    // Nested groups are filled from a list rather than by recursion, so
    // that deep nesting needs no stack.
    std::vector<TParagraph*> filled;
    const auto fillChain = [&filled](TParagraph* first) {
        for (TParagraph* p = first; p; p = p->Next())
            if (IsGroupStart(p)) {
                FillGroup(p);
                filled.push_back(p);
            }
    };
    fillChain(FBlock->FirstPar);
    while (!filled.empty()) {
        TParagraph* group = filled.back();
        filled.pop_back();
        fillChain(group->FirstChild());
    }
    // FillGroup may have deleted the current paragraph as a blank end marker, so the pointer is
    // checked against the document before it is used again.
    if (FCurrent && !Document->HasParagraph(FCurrent)) SetCurrent(nullptr);
}

TParagraph* TLXOCustomTextReader::NewParagraph(int32_t capacity) {
    return StartParagraph(capacity, false);
}

TParagraph* TLXOCustomTextReader::NewChildParagraph(int32_t capacity) {
    return StartParagraph(capacity, true);
}

TParagraph* TLXOCustomTextReader::CurrentParagraph() {
    if (!FCurrent) NewParagraph(100);
    return FCurrent;
}

bool TLXOCustomTextReader::ToParent() {
    if (!FCurrent || !FCurrent->Parent()) return false;
    FCurrent = FCurrent->Parent();
    if (FDepth > 0) --FDepth;
    return true;
}

void TLXOCustomTextReader::SetCurrent(TParagraph* par) {
    FCurrent = par;
    FDepth = 0;
    for (TParagraph* p = par ? par->Parent() : nullptr; p; p = p->Parent()) ++FDepth;
}

// Needs a current paragraph. The attribute words are created only when the first non-zero word
// arrives, so plain paragraphs go without them; the writer reads those as word 0.
void TLXOCustomTextReader::AppendWord(char16_t c, uint32_t word) {
    if (word != 0 && !FCurrent->HasCharAttrs()) FCurrent->EnsureCharAttrs();
    FCurrent->AppendChar(c, word);
}

void TLXOCustomTextReader::AppendChar(char16_t c) {
    FlushQueue();
    AppendCharWith(c, CharAttrs()->GetCharAttrIndex());
}

// Stores one character with a given attribute index; without a paragraph it is dropped. With
// CollapseWhitespace a run of blanks only sets PendingSpace, and one space is written before the
// next character, with that character's attributes, so blanks at the end of a paragraph vanish.
void TLXOCustomTextReader::AppendCharWith(char16_t c, uint32_t index) {
    if (!FCurrent) return;
    if (CollapseWhitespace && (c == 9 || c == 10 || c == 13 || c == 32)) {
        PendingSpace = 32;
        return;
    }
    if (PendingSpace != 0) {
        AppendWord(PendingSpace, index);
        PendingSpace = 0;
    }
    uint32_t word = index;
    if (PendingSoftHyphen) {
        word |= kSoftHyphenWordBit;
        PendingSoftHyphen = false;
    }
    if (c == 0) return;
    AppendWord(c, word);
}

// For 0 and 1252 the byte is stored unconverted, so values 128 to 159 stay Windows-1252 codes in
// the paragraph, and the writer maps them to Unicode where it needs to.
void TLXOCustomTextReader::AppendCodePageChar(uint8_t byte, int32_t codePage) {
    if (codePage == 0 || codePage == 1252) {
        AppendChar(byte);
        return;
    }
    std::string bytes;
    const bool dbcs = codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
    // Trail bytes begin at 0x40, so a smaller byte cannot complete the character: the waiting lead
    // byte is dropped and this byte stands alone.
    if (FLeadByte >= 0 && byte < 0x40) FLeadByte = -1;
    if (dbcs && FLeadByte >= 0) {
        bytes += static_cast<char>(FLeadByte);
        FLeadByte = -1;
    } else if (dbcs && IsLeadByte(codePage, byte)) {
        // The lead byte waits for the next call: in 932, 0x82 stores nothing and 0xA0 after it
        // converts both to U+3042.
        FLeadByte = byte;
        return;
    }
    bytes += static_cast<char>(byte);
    const std::u16string wide = platform::MultiByteToWide(static_cast<uint32_t>(codePage), bytes);
    for (char16_t c : wide) AppendChar(c);
}

void TLXOCustomTextReader::AppendCodePageString(const std::string& text) {
    for (char b : text) AppendCodePageChar(static_cast<uint8_t>(b), CodePage);
}

void TLXOCustomTextReader::QueueChar(char16_t c) {
    FQueue.emplace_back(c, CharAttrs()->GetCharAttrIndex());
}

void TLXOCustomTextReader::FlushQueue() {
    if (FQueue.empty()) return;
    std::vector<std::pair<char16_t, uint32_t>> queue;
    queue.swap(FQueue);
    for (const auto& entry : queue) AppendCharWith(entry.first, entry.second);
}

// Puts an object at the end of the current paragraph, behind any queued characters and pending
// space. The anchor character is 1 for a single object, 2 for the opening and 3 for the closing
// one of a pair.
TLXOTextObj* TLXOCustomTextReader::InsertTextObject(TLXOTextObjType kind, const std::string& name,
                                                    const std::string& source, bool paired,
                                                    bool closing) {
    if (!FBlock || !FCurrent) return nullptr;
    std::string objName = name;
    if (kind == TLXOTextObjType::lxoobjMergeField && objName.size() >= 2 &&
        objName.front() == '"' && objName.back() == '"')
        objName = objName.substr(1, objName.size() - 2);
    FlushQueue();
    const uint32_t index = CharAttrs()->GetCharAttrIndex();
    if (PendingSpace != 0) {
        AppendWord(PendingSpace, index);
        PendingSpace = 0;
    }
    auto obj = std::make_unique<TLXOTextObj>();
    obj->SetName(objName);
    obj->SetSource(source);
    obj->SetObjType(kind);
    char16_t anchor = 1;
    if (paired) {
        obj->Mode.Include(TLXOTextObjMode::lxomPaired);
        obj->Mode.Include(closing ? TLXOTextObjMode::lxomClosing : TLXOTextObjMode::lxomOpening);
        anchor = closing ? 3 : 2;
    }
    if (index != 0 && !FCurrent->HasCharAttrs()) FCurrent->EnsureCharAttrs();
    // The unique_ptr keeps the object until the insertion has worked, so a refusal deletes it and
    // returns null.
    if (FCurrent->InsertObject(FCurrent->Count(), obj.get(), anchor, index) < 0) return nullptr;
    return obj.release();
}

}  // namespace richtext
