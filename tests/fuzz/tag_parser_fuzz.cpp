// Fuzzing the text reader and its tag parser on any input: a tagged text
// parses to the same tags and text from memory and through the read
// buffer, positions never pass the end, and bytes put back are read again
// exactly once, across buffer edges and at the end of the input alike.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/formats/tagparser.h"
#include "richtext/model/startup.h"
#include "tests/support/richtext_undo_document.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

class TFuzzReader : public richtext::TLXOCustomTextReader {
  public:
    using TLXOCustomTextReader::TLXOCustomTextReader;
};

richtext::testing::TUndoBodySetup& Setup() {
    static richtext::testing::TUndoBodySetup* setup = new richtext::testing::TUndoBodySetup();
    return *setup;
}

// Reads Stream as a tagged text: each tag as a dump of its kind, name and
// attributes (with a decoded value), each other byte as itself.
std::string ParseTagged(platform::TStream& Stream, int32_t CodePage) {
    richtext::TLXORTFDataCollection& Doc = Setup().doc;
    TFuzzReader R(&Doc);
    R.CodePage = CodePage;
    richtext::TLXORTFDataBlock* Block = R.Parse(Stream);
    const int64_t Size = Stream.Size();
    std::string Out;
    int64_t Last = R.ReadPosition();
    for (int32_t C = R.ReadChar(); C >= 0; C = R.ReadChar()) {
        if (C == '<') {
            std::unique_ptr<richtext::TLXOCustomHTMLTag> Tag =
                richtext::TLXOCustomHTMLTag::CreateFromReader(R);
            Out += "<" + std::to_string(Tag->Kind) + Tag->Name();
            for (int32_t A = 0; A < Tag->AttrCount(); ++A) {
                Out += " " + Tag->AttrName(A) + "=" + Tag->AttrValue(A);
                Check(Tag->AttrValue(A).size() <= static_cast<size_t>(Size));
            }
            if (Tag->AttrCount() > 0)
                Out += "|" + Tag->GetAttrDecoded(Tag->AttrName(0), std::string());
            Out += ">";
        } else {
            Out += static_cast<char>(C);
        }
        const int64_t Position = R.ReadPosition();
        Check(Position <= Size);
        Check(Position > Last);  // every step moves on: the "<" at least
        Last = Position;
    }
    Check(R.ReadPosition() == Size);
    R.SyncStream();
    Doc.DeleteBlock(Block);
    return Out;
}

// Reads and puts back by the script in Ops, comparing every byte with a
// model of the input: a put-back byte comes again exactly once.
void PutBackScript(platform::TStream& Stream, const std::string& Data, int64_t Start,
                   const std::string& Ops) {
    richtext::TLXORTFDataCollection& Doc = Setup().doc;
    TFuzzReader R(&Doc);
    richtext::TLXORTFDataBlock* Block = R.Parse(Stream);
    const int64_t Size = static_cast<int64_t>(Data.size());
    int64_t Pos = Start;
    int32_t Ends = 0;
    for (char Op : Ops) {
        const uint8_t B = static_cast<uint8_t>(Op);
        // Large steps now and then, so that reads cross the buffer's edges.
        const int32_t Count = (B & 0x40) ? (B & 0x3F) * 211 + 1 : (B & 0x3F) + 1;
        if (B & 0x80) {
            R.Unread(Count);
            const int32_t E = std::min(Count, Ends);
            Ends -= E;
            Pos = std::max(Start, Pos - (Count - E));
        } else {
            for (int32_t I = 0; I < Count; ++I) {
                const int32_t C = R.ReadChar();
                if (Ends > 0 || Pos >= Size) {
                    Check(C == -1);
                    ++Ends;
                } else {
                    Check(C == static_cast<uint8_t>(Data[static_cast<size_t>(Pos)]));
                    ++Pos;
                }
            }
        }
        Check(R.ReadPosition() == Pos);
    }
    R.SyncStream();
    if (!dynamic_cast<platform::TMemoryStream*>(&Stream)) Check(Stream.Position() == Pos);
    Doc.DeleteBlock(Block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool kStarted = [] {
        Setup();
        return true;
    }();
    (void)kStarted;
    if (Size < 2) return 0;
    static const int32_t kCodePages[] = {1252, 1250, 932, 936, 949, 950, 28591, 0};
    const int32_t CodePage = kCodePages[Data[0] & 7];
    const size_t Split = std::min<size_t>(Data[1], Size - 2);
    const std::string Ops(reinterpret_cast<const char*>(Data) + 2, Split);
    const std::string Text(reinterpret_cast<const char*>(Data) + 2 + Split, Size - 2 - Split);

    // The tagged text, from memory and through the buffer.
    platform::TMemoryStream Memory;
    if (!Text.empty()) Memory.WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    Memory.SetPosition(0);
    platform::TStringStream Buffered(Text);
    Check(ParseTagged(Memory, CodePage) == ParseTagged(Buffered, CodePage));

    // Reads and put-backs over an input long enough for several buffers,
    // from a start inside it.
    std::string Long = Text;
    while (!Long.empty() && Long.size() < 20000) Long += Text;
    const int64_t Start =
        Long.empty() ? 0 : (Data[0] >> 3) * 97 % static_cast<int64_t>(Long.size());
    platform::TMemoryStream LongMemory;
    if (!Long.empty()) LongMemory.WriteBuffer(Long.data(), static_cast<int32_t>(Long.size()));
    LongMemory.SetPosition(Start);
    PutBackScript(LongMemory, Long, Start, Ops);
    platform::TStringStream LongBuffered(Long);
    LongBuffered.SetPosition(Start);
    PutBackScript(LongBuffered, Long, Start, Ops);
    return 0;
}
