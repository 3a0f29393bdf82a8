// Typed memory stream: the byte layouts of every typed encoding, exact
// capacity growth, bounds of the bulk operations, CRC-32, in-place
// encryption, and the generic TBVXStream bodies over a file-like test stream.
#include "dbengine/foundation/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "dbengine/foundation/common.h"
#include "dbengine/foundation/tests/bytes_text.h"
#include "platform/system/object.h"

namespace dbengine {
namespace stream_test {
namespace {

// Compared in full with the exception text, so rewording the message in the stream breaks the
// ownership tests.
constexpr char kNotOwned[] = "Cannot reallocate memory stream when stream does not own memory";

// An empty stream may have a null Memory, so it is answered without touching the pointer.
// Otherwise the bytes up to Size are copied, without the spare capacity.
TBVXBytes Contents(const TBVXMemoryStream& s) {
    return s.Size() > 0 ? TBVXBytes(s.Memory, s.Memory + s.Size()) : TBVXBytes();
}

// The engine's CRC-32 exactly as specified: the reflected table, the register
// started at all ones, one byte at a time, no final inversion.
uint32_t ReferenceCrc(const uint8_t* p, size_t n) {
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight steps per entry, one for each bit of the index; the polynomial is mixed in
        // whenever a one is shifted out.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (3988292384u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    uint32_t reg = 4294967295u;
    // The low byte of the register picks the entry. For a first byte 'a' (0x61) the index is 0xFF
    // ^ 0x61 = 0x9E. Without any input the result stays at all ones.
    for (size_t i = 0; i < n; ++i) reg = table[(reg ^ p[i]) & 255] ^ (reg >> 8);
    return reg;
}

// Writes at the current position and leaves it behind the last byte, so most tests set the
// position before they read.
TBVXMemoryStream& Fill(TBVXMemoryStream& s, const TBVXBytes& bytes) {
    s.WriteBytes(bytes, 0, static_cast<int32_t>(bytes.size()));
    return s;
}

// A file-like stream over a byte vector: only the nine abstract operations,
// so the generic bodies of TBVXStream run as they do for the file stream.
class TVectorStream : public TBVXStream {
  public:
    TBVXBytes Data;
    // Not clamped by SetPosition or Seek, unlike in the memory stream; Available copes with a
    // position beyond the end.
    int64_t Pos = 0;
    // Counts ReadBytes alone. Read leaves this, LargestRead and FailOnRead out of account.
    int32_t ReadCalls = 0;
    // Holds the largest count asked for, not the bytes delivered, so it shows the piece size a
    // generic body uses.
    int32_t LargestRead = 0;
    int32_t FailOnRead = -1;  // the ReadBytes call (counted from 1) that raises

    int64_t GetPosition() override { return Pos; }
    void SetPosition(int64_t position) override { Pos = position; }
    int64_t GetSize() override { return static_cast<int64_t>(Data.size()); }
    void SetSize(int64_t size) override {
        Data.resize(static_cast<size_t>(size));
        Pos = std::min(Pos, size);
    }
    int64_t Seek(int64_t offset, int32_t origin) override {
        if (origin == 0) Pos = offset;
        if (origin == 1) Pos += offset;
        if (origin == 2) Pos = GetSize() + offset;
        return Pos;
    }
    int32_t ReadBytes(TBVXBytes& bytes, int32_t offset, int32_t count) override {
        ++ReadCalls;
        // Raises before the position moves or a byte is copied. The counter has already been
        // raised, so the first call is 1 and the default of -1 never matches.
        if (ReadCalls == FailOnRead) throw platform::Exception("disk read failed");
        LargestRead = std::max(LargestRead, count);
        const int32_t n = Available(count);
        std::copy_n(Data.begin() + Pos, n, bytes.begin() + offset);
        Pos += n;
        return n;
    }
    int32_t Read(void* buffer, int32_t count) override {
        const int32_t n = Available(count);
        std::copy_n(Data.begin() + Pos, n, static_cast<uint8_t*>(buffer));
        Pos += n;
        return n;
    }
    int32_t WriteBytes(const TBVXBytes& bytes, int32_t offset, int32_t count) override {
        return Write(bytes.data() + offset, count);
    }
    int32_t Write(const void* buffer, int32_t count) override {
        // An empty write leaves the size alone even beyond the end, whereas the memory stream
        // grows to its position there.
        if (count <= 0) return 0;
        // Resizing fills a gap between the old end and the position with zeros. A write inside the
        // data overwrites without growing.
        if (Pos + count > GetSize()) Data.resize(static_cast<size_t>(Pos + count));
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        std::copy(p, p + count, Data.begin() + Pos);
        Pos += count;
        return count;
    }

  private:
    // Cuts a request to what is left: 8 bytes with the position at 5 give 3 for a count of 4. A
    // position beyond the end makes the difference negative, which becomes 0, and so does a
    // negative count.
    int32_t Available(int32_t count) const {
        const int64_t left = static_cast<int64_t>(Data.size()) - Pos;
        return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(count, left)));
    }
};

// A memory stream that counts the virtual SetSize calls made on it.
class TCountingStream : public TBVXMemoryStream {
  public:
    // Tells whether a write went through the virtual SetSize or stayed within the size.
    int32_t SetSizeCalls = 0;
    void SetSize(int64_t size) override {
        ++SetSizeCalls;
        TBVXMemoryStream::SetSize(size);
    }
};

// ---- typed encodings ----

struct EncodingCase {
    const char* name;
    // Appends one value at the stream's position, without assuming that the stream is empty.
    std::function<void(TBVXMemoryStream&)> write;
    TBVXBytes bytes;
    // Starts at the value's first byte and must consume the value exactly, as the test checks the
    // position afterwards.
    std::function<void(TBVXMemoryStream&)> readBack;
};

const std::vector<EncodingCase>& EncodingCases() {
    // Multi-byte values are little-endian: the decimal 1.5 is held as 15000, which is 0x3A98 and
    // starts with 98 3A. A count of 0 for strings and byte arrays means the whole value, while a
    // width of 0 for a fixed string means no bytes at all.
    static const std::vector<EncodingCase> kCases = {
        {"byte",
         [](auto& s) { s.WriteByte(0xAB); },
         {0xAB},
         [](auto& s) { EXPECT_EQ(s.ReadByte(), 0xAB); }},
        {"boolean true",
         [](auto& s) { s.WriteBoolean(true); },
         {1},
         [](auto& s) { EXPECT_TRUE(s.ReadBoolean()); }},
        {"boolean false",
         [](auto& s) { s.WriteBoolean(false); },
         {0},
         [](auto& s) { EXPECT_FALSE(s.ReadBoolean()); }},
        {"small integer",
         [](auto& s) { s.WriteSmallInt(-2); },
         {0xFE, 0xFF},
         [](auto& s) { EXPECT_EQ(s.ReadSmallInt(), -2); }},
        {"word",
         [](auto& s) { s.WriteWord(0x1234); },
         {0x34, 0x12},
         [](auto& s) { EXPECT_EQ(s.ReadWord(), 0x1234); }},
        {"integer",
         [](auto& s) { s.WriteInteger(-123456789); },
         {0xEB, 0x32, 0xA4, 0xF8},
         [](auto& s) { EXPECT_EQ(s.ReadInteger(), -123456789); }},
        {"cardinal",
         [](auto& s) { s.WriteCardinal(0xDEADBEEFu); },
         {0xEF, 0xBE, 0xAD, 0xDE},
         [](auto& s) { EXPECT_EQ(s.ReadCardinal(), 0xDEADBEEFu); }},
        {"big integer",
         [](auto& s) { s.WriteInt64(0x0102030405060708); },
         {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
         [](auto& s) { EXPECT_EQ(s.ReadInt64(), 0x0102030405060708); }},
        {"negative big integer",
         [](auto& s) { s.WriteInt64(-2); },
         {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         [](auto& s) { EXPECT_EQ(s.ReadInt64(), -2); }},
        {"float",
         [](auto& s) { s.WriteFloat(1.5); },
         {0, 0, 0, 0, 0, 0, 0xF8, 0x3F},
         [](auto& s) { EXPECT_EQ(s.ReadFloat(), 1.5); }},
        {"decimal 1.5",
         [](auto& s) { s.WriteCurrency(15000); },
         {0x98, 0x3A, 0, 0, 0, 0, 0, 0},
         [](auto& s) { EXPECT_EQ(s.ReadCurrency(), 15000); }},
        {"string abc, 32-bit prefix",
         [](auto& s) { s.WriteString("abc", 0, false); },
         {3, 0, 0, 0, 97, 98, 99},
         [](auto& s) {
             std::string v;
             s.ReadString(v, false);
             EXPECT_EQ(v, "abc");
         }},
        {"empty string, short prefix",
         [](auto& s) { s.WriteString("", 0, true); },
         {0, 0},
         [](auto& s) {
             // The old content shows that reading an empty string clears the variable instead of
             // leaving it as it was.
             std::string v = "x";
             s.ReadString(v, true);
             EXPECT_EQ(v, "");
         }},
        {"first two of abcdef, short prefix",
         [](auto& s) { s.WriteString("abcdef", 2, true); },
         {2, 0, 97, 98},
         [](auto& s) {
             std::string v;
             s.ReadString(v, true);
             EXPECT_EQ(v, "ab");
         }},
        {"8-bit string as held",
         [](auto& s) { s.WriteString(std::string("\xE9\x00z", 3)); },
         {3, 0, 0, 0, 0xE9, 0, 'z'},
         [](auto& s) {
             // The expected value is built with an explicit length, since it holds a zero byte
             // that would end a plain literal.
             std::string v;
             s.ReadString(v);
             EXPECT_EQ(v, std::string("\xE9\x00z", 3));
         }},
        {"byte array, short prefix",
         [](auto& s) {
             s.WriteByteArray(TBVXBytes{1, 2, 3}, 0, true);
         },
         {3, 0, 1, 2, 3},
         [](auto& s) {
             TBVXBytes v;
             s.ReadByteArray(v, true);
             EXPECT_EQ(v, (TBVXBytes{1, 2, 3}));
         }},
        {"empty byte array, 32-bit prefix",
         [](auto& s) { s.WriteByteArray(TBVXBytes{}, 0, false); },
         {0, 0, 0, 0},
         [](auto& s) {
             // Starts with one byte so that the read has something to clear.
             TBVXBytes v{9};
             s.ReadByteArray(v, false);
             EXPECT_TRUE(v.empty());
         }},
        {"fixed string AB in 5",
         [](auto& s) { s.WriteFixedString("AB", 5); },
         {'A', 'B', ' ', ' ', ' '},
         [](auto& s) {
             // The blanks added on writing come back, because nothing in the image tells them from
             // blanks in the value.
             std::string v;
             s.ReadFixedString(v, 5);
             EXPECT_EQ(v, "AB   ");
         }},
        {"fixed string ABCDEFG in 5",
         [](auto& s) { s.WriteFixedString("ABCDEFG", 5); },
         {'A', 'B', 'C', 'D', 'E'},
         [](auto& s) {
             std::string v;
             s.ReadFixedString(v, 5);
             EXPECT_EQ(v, "ABCDE");
         }},
        {"fixed string in 0",
         [](auto& s) { s.WriteFixedString("AB", 0); },
         {},
         [](auto& s) {
             std::string v = "x";
             s.ReadFixedString(v, 0);
             EXPECT_EQ(v, "");
         }},
        {"fixed bytes padded",
         [](auto& s) {
             s.WriteFixedLengthBytes(TBVXBytes{1, 2}, 4);
         },
         {1, 2, 0, 0},
         [](auto& s) {
             // Fixed bytes are filled up with zeros, where fixed strings take blanks.
             TBVXBytes v;
             s.ReadFixedLengthBytes(v, 4);
             EXPECT_EQ(v, (TBVXBytes{1, 2, 0, 0}));
         }},
        {"fixed bytes cut",
         [](auto& s) {
             s.WriteFixedLengthBytes(TBVXBytes{1, 2, 3}, 2);
         },
         {1, 2},
         [](auto& s) {
             TBVXBytes v;
             s.ReadFixedLengthBytes(v, 2);
             EXPECT_EQ(v, (TBVXBytes{1, 2}));
         }},
    };
    return kCases;
}

TEST(MemoryStreamEncodings, WriteTheDocumentedBytesAndReadThemBack) {
    for (const EncodingCase& c : EncodingCases()) {
        SCOPED_TRACE(c.name);
        // At offset 0 and behind one byte, so that values sit unaligned.
        for (int lead = 0; lead < 2; ++lead) {
            TBVXMemoryStream s;
            if (lead) s.WriteByte(0x5A);
            c.write(s);
            const TBVXBytes all = Contents(s);
            // Has to hold before the next line steps over the lead byte and compares the rest.
            ASSERT_EQ(all.size(), c.bytes.size() + lead);
            EXPECT_EQ(TBVXBytes(all.begin() + lead, all.end()), c.bytes);
            EXPECT_EQ(s.Position(), s.Size());
            s.SetPosition(lead);
            c.readBack(s);
            // Ends at the same place as the write did, so values can be read one after another.
            EXPECT_EQ(s.Position(), s.Size());
        }
    }
}

// Mixes prefixed, fixed and plain values in one stream. Nothing in the bytes marks their types, so
// the reads must follow the order and the prefix widths of the writes.
TEST(MemoryStreamEncodings, RecordOfManyValuesRoundTrips) {
    TBVXMemoryStream s;
    s.WriteInteger(7);
    s.WriteString("name", 0, true);
    s.WriteFloat(-0.25);
    s.WriteBoolean(true);
    s.WriteFixedString("CHAR", 6);
    s.WriteInt64(-9000000000LL);
    s.SetPosition(0);
    std::string name, fixed;
    EXPECT_EQ(s.ReadInteger(), 7);
    s.ReadString(name, true);
    EXPECT_EQ(name, "name");
    EXPECT_EQ(s.ReadFloat(), -0.25);
    EXPECT_TRUE(s.ReadBoolean());
    s.ReadFixedString(fixed, 6);
    EXPECT_EQ(fixed, "CHAR  ");  // the filling blanks stay
    EXPECT_EQ(s.ReadInt64(), -9000000000LL);
    // All 33 bytes are used up: 4 + (2 + 4) + 8 + 1 + 6 + 8.
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(MemoryStreamEncodings, AnyNonZeroByteReadsAsTrue) {
    TBVXMemoryStream s;
    s.WriteByte(2);
    s.SetPosition(0);
    EXPECT_TRUE(s.ReadBoolean());
}

// A value is read whole or not at all: with too few bytes left the result is zero and the position
// stays, so a caller has to look at the position to tell this from a stored zero.
TEST(MemoryStreamEncodings, FixedWidthReadsShortOfBytesGiveZeroAndStay) {
    struct Case {
        const char* name;
        int width;
        std::function<bool(TBVXMemoryStream&)> readsZero;
    };
    const Case kCases[] = {
        {"byte", 1, [](auto& s) { return s.ReadByte() == 0; }},
        {"boolean", 1, [](auto& s) { return !s.ReadBoolean(); }},
        {"small integer", 2, [](auto& s) { return s.ReadSmallInt() == 0; }},
        {"word", 2, [](auto& s) { return s.ReadWord() == 0; }},
        {"integer", 4, [](auto& s) { return s.ReadInteger() == 0; }},
        {"cardinal", 4, [](auto& s) { return s.ReadCardinal() == 0; }},
        {"big integer", 8, [](auto& s) { return s.ReadInt64() == 0; }},
        {"float", 8, [](auto& s) { return s.ReadFloat() == 0.0; }},
        {"decimal", 8, [](auto& s) { return s.ReadCurrency() == 0; }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TBVXMemoryStream s;
        // Leaves one byte too few behind offset 10: an integer finds 3 bytes. They are 0xFF, so a
        // partial read would not come out as zero.
        Fill(s, TBVXBytes(10 + c.width - 1, 0xFF));
        s.SetPosition(10);
        EXPECT_TRUE(c.readsZero(s));
        EXPECT_EQ(s.Position(), 10);
        s.Seek(5, 2);  // beyond the end
        EXPECT_TRUE(c.readsZero(s));
        // Seek went to 5 past the end, and the failed read must not pull the position back.
        EXPECT_EQ(s.Position(), s.Size() + 5);
    }
}

// Two ways to read 32 bits differ on short data: ReadInteger stays put, while ReadInt32 takes the
// bytes that are there and returns their number.
TEST(MemoryStreamEncodings, ReadIntegerStaysWhereGenericReadInt32Consumes) {
    TBVXMemoryStream s;
    Fill(s, TBVXBytes{1, 2, 3});
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.Position(), 0);
    int32_t value = 99;
    EXPECT_EQ(s.ReadInt32(value), 3);  // the generic body the memory stream inherits
    EXPECT_EQ(value, 0);
    EXPECT_EQ(s.Position(), 3);

    s.SetPosition(0);
    // Overwrites the three old bytes and grows the stream; the second value then ends at 8.
    s.WriteInt32(-2);
    s.WriteUInt32(0x01020304u);
    EXPECT_EQ(Contents(s), (TBVXBytes{0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
    s.SetPosition(0);
    uint32_t u = 0;
    EXPECT_EQ(s.ReadInt32(value), 4);
    EXPECT_EQ(value, -2);
    EXPECT_EQ(s.ReadUInt32(u), 4);
    EXPECT_EQ(u, 0x01020304u);
}

// A length prefix is not trusted beyond the data: the read delivers what remains and ends there.
// If the prefix itself is incomplete, the position does not move.
TEST(MemoryStreamEncodings, VariableReadsTakeWhatRemains) {
    struct Case {
        const char* name;
        TBVXBytes image;
        bool isShort;
        std::string expected;
        int32_t endPosition;
    };
    // With a prefix of 100 and 5 bytes left, the result is "hello" and the position 4 + 5 = 9. A
    // negative prefix is consumed and gives nothing. FF FF as a short prefix counts as 65535, not
    // -1, so "ab" still arrives.
    const Case kCases[] = {
        {"prefix 100 with 5 bytes left",
         {100, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'},
         false,
         "hello",
         9},
        {"fewer than 4 bytes for the prefix", {3, 0, 0}, false, "", 0},
        {"fewer than 2 bytes for a short prefix", {3}, true, "", 0},
        {"negative prefix", {0xFF, 0xFF, 0xFF, 0xFF, 'x'}, false, "", 4},
        {"short prefix 65535", {0xFF, 0xFF, 'a', 'b'}, true, "ab", 4},
        {"exact", {2, 0, 'o', 'k', 'z'}, true, "ok", 4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TBVXMemoryStream s;
        Fill(s, c.image);
        s.SetPosition(0);
        // Must be replaced in every case, including those that deliver no bytes.
        std::string v = "previous";
        s.ReadString(v, c.isShort);
        EXPECT_EQ(v, c.expected);
        EXPECT_EQ(s.Position(), c.endPosition);
        s.SetPosition(0);
        TBVXBytes b{1};
        // Byte arrays follow the same prefix rules, so one table serves both readers.
        s.ReadByteArray(b, c.isShort);
        EXPECT_EQ(std::string(b.begin(), b.end()), c.expected);
        EXPECT_EQ(s.Position(), c.endPosition);
    }
}

// The stream holds "AB" and two blanks. From offset 1 a request for 10 gives the three bytes that
// are left, at the end the result is empty, and a negative length reads nothing.
TEST(MemoryStreamEncodings, FixedReadsTakeAtMostWhatRemains) {
    TBVXMemoryStream s;
    s.WriteFixedString("AB", 4);
    s.SetPosition(1);
    std::string v;
    s.ReadFixedString(v, 10);
    EXPECT_EQ(v, "B  ");
    EXPECT_EQ(s.Position(), 4);
    s.ReadFixedString(v, 3);
    EXPECT_EQ(v, "");
    s.SetPosition(0);
    TBVXBytes b;
    s.ReadFixedLengthBytes(b, -3);
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(s.Position(), 0);
}

// The length is checked before the prefix goes out, so a refused write leaves neither a stray
// prefix nor a moved position.
TEST(MemoryStreamEncodings, WritersRejectLengthsTheValueDoesNotHave) {
    TBVXMemoryStream s;
    s.WriteByte(1);
    // A count of 0 means the whole string, but 4 exceeds the three bytes of "abc" and is not
    // padded.
    EXPECT_THROW(s.WriteString("abc", 4), platform::Exception);
    EXPECT_THROW(s.WriteString("abc", -1), platform::Exception);
    EXPECT_THROW(s.WriteByteArray(TBVXBytes{1}, 2), platform::Exception);
    // A short prefix cannot say more than 65,535: such an image would not read back.
    EXPECT_THROW(s.WriteString(std::string(70000, 'x'), 0, true), platform::Exception);
    EXPECT_EQ(s.Size(), 1);
    EXPECT_EQ(s.Position(), 1);
    // The longest text a 16-bit prefix can describe: one lead byte, two prefix bytes and 65,535
    // characters.
    s.WriteString(std::string(65535, 'x'), 0, true);
    EXPECT_EQ(s.Size(), 1 + 2 + 65535);
}

// ---- capacity and size ----

TEST(MemoryStreamCapacity, GrowsExactlyToMultiplesOfGranularityAndZeroFills) {
    TBVXMemoryStream s;
    // A new stream allocates nothing until its first growth.
    EXPECT_EQ(s.Memory, nullptr);
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Granularity, 8);
    EXPECT_TRUE(s.OwnsMemory);
    EXPECT_FALSE(s.ShrinkAllowed);
    Fill(s, TBVXBytes(13, 0xEE));
    EXPECT_EQ(s.Size(), 13);
    // 13 rounds up to 16 with the default granularity of 8. The three spare bytes are zero, though
    // the data written is 0xEE.
    EXPECT_EQ(s.Capacity(), 16);
    for (int i = 13; i < 16; ++i) EXPECT_EQ(s.Memory[i], 0) << i;

    TBVXMemoryStream t;
    for (int32_t i = 1; i <= 100; ++i) {
        t.WriteByte(static_cast<uint8_t>(i));
        // Growth is by rounding only, never by doubling: the 9th byte gives 16 and the 17th gives
        // 24. Code that appends a lot can raise Granularity to reallocate less often.
        ASSERT_EQ(t.Capacity(), RoundUpToMultiple(i, 8)) << i;
    }

    struct Case {
        int32_t granularity;
        int32_t size;
        int32_t capacity;
    };
    // An exact multiple, such as 65536, gets no extra step. 1001 with a granularity of 1000 gives
    // 2000, so the rounding cannot rely on powers of two.
    const Case kCases[] = {
        {8192, 1, 8192}, {8192, 8193, 16384}, {65536, 65536, 65536}, {1000, 1001, 2000}, {1, 5, 5},
    };
    for (const Case& c : kCases) {
        TBVXMemoryStream g;
        g.Granularity = c.granularity;
        g.SetSize(c.size);
        EXPECT_EQ(g.Capacity(), c.capacity) << c.granularity << " " << c.size;
        EXPECT_EQ(g.Size(), c.size);
        // Size set on an empty stream exposes bytes nobody has written, so they have to be zero.
        for (int32_t i = 0; i < c.capacity; ++i) ASSERT_EQ(g.Memory[i], 0);
    }
}

TEST(MemoryStreamCapacity, NeverShrinksUnlessAllowedAndFreesAtZero) {
    TBVXMemoryStream s;
    Fill(s, TBVXBytes(20, 0xFF));
    EXPECT_EQ(s.Capacity(), 24);
    s.SetSize(4);
    // Reducing the size keeps the buffer: 20 bytes took 24, and 24 remain.
    EXPECT_EQ(s.Capacity(), 24);
    EXPECT_EQ(s.Position(), 4);  // pulled back to the new size
    // Growing within the capacity zero-fills nothing: growth zero-fills only
    // from the old capacity.
    s.SetSize(24);
    // Old content shows again after shrinking and growing within the buffer. Code that needs zeros
    // there must write them itself.
    EXPECT_EQ(s.Memory[10], 0xFF);
    // 30 rounds to 32, so bytes 24 to 31 are new and zeroed.
    s.SetSize(30);
    EXPECT_EQ(s.Capacity(), 32);
    for (int i = 24; i < 32; ++i) EXPECT_EQ(s.Memory[i], 0) << i;

    s.Clear();
    // Clear frees the buffer even though ShrinkAllowed is off.
    EXPECT_EQ(s.Memory, nullptr);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.Capacity(), 0);

    TBVXMemoryStream shrinking;
    shrinking.ShrinkAllowed = true;
    Fill(shrinking, TBVXBytes(20, 0xFF));
    shrinking.SetCapacity(5);
    EXPECT_EQ(shrinking.Capacity(), 8);
    // The capacity rounds up to 8 while the size is cut to the 5 requested, not to the rounded
    // value.
    EXPECT_EQ(shrinking.Size(), 5);
    shrinking.SetSize(3);
    EXPECT_EQ(shrinking.Capacity(), 8);  // 3 rounds up to the same 8
    shrinking.SetCapacity(0);
    EXPECT_EQ(shrinking.Memory, nullptr);
    EXPECT_EQ(shrinking.Size(), 0);
    EXPECT_EQ(shrinking.Capacity(), 0);
}

// A refused request leaves size and capacity as they were. Sizes are 64-bit here, but anything
// beyond 2^31 - 1 is turned down, also when only the rounding goes past it.
TEST(MemoryStreamCapacity, RejectsNegativeAndOversizedRequests) {
    TBVXMemoryStream s;
    EXPECT_THROW(s.SetSize(-1), platform::Exception);
    EXPECT_THROW(s.SetSize(int64_t(1) << 31), platform::Exception);
    EXPECT_THROW(s.SetCapacity(-5), platform::Exception);
    EXPECT_THROW(s.SetCapacity(2147483647), platform::Exception);  // rounds past 2^31 - 1
    // There is no multiple of 0 to round up to, so growing raises.
    s.Granularity = 0;
    EXPECT_THROW(s.SetSize(4), platform::Exception);
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Capacity(), 0);
}

// A size raised within the capacity after what changes how SetCapacity
// rounds: the stream ends as SetCapacity with the new size leaves it.
TEST(MemoryStreamCapacity, SizesWithinTheCapacityRoundAsSetCapacityDoes) {
    struct Case {
        const char* name;
        std::function<void(TBVXMemoryStream&)> change;
        int32_t size;      // then SetSize with this (the capacity is 16, the size 1)
        int32_t capacity;  // the capacity after it; -1: SetSize raises
    };
    // With granularity 3, a size of 15 fits the 16 already there, but 16 rounds to 18 and grows.
    // With 6, a size of 14 also rounds to 18. When shrinking is allowed, 5 rounds to 8 and the
    // buffer gets smaller although the size went up.
    const Case kCases[] = {
        {"unchanged", [](auto&) {}, 16, 16},
        {"within", [](auto&) {}, 5, 16},
        {"coarser granularity", [](auto& s) { s.Granularity = 64; }, 5, 64},
        {"finer granularity", [](auto& s) { s.Granularity = 3; }, 15, 16},
        {"finer granularity past the capacity", [](auto& s) { s.Granularity = 3; }, 16, 18},
        {"granularity not dividing the capacity", [](auto& s) { s.Granularity = 6; }, 14, 18},
        {"shrink allowed", [](auto& s) { s.ShrinkAllowed = true; }, 5, 8},
        {"granularity 0", [](auto& s) { s.Granularity = 0; }, 5, -1},
        {"memory not owned", [](auto& s) { s.OwnsMemory = false; }, 5, -1},
        {"after a shrink",
         [](auto& s) {
             // Shrinks to 8 and forbids shrinking again. SetSize(8) must then see the current
             // capacity and not the earlier 16.
             s.ShrinkAllowed = true;
             s.SetCapacity(8);
             s.ShrinkAllowed = false;
         },
         8, 8},
    };
    for (const Case& c : kCases) {
        TBVXMemoryStream s;
        Fill(s, TBVXBytes(16, 0xAB));
        s.SetSize(1);  // a size of 0 would free the buffer
        ASSERT_EQ(s.Capacity(), 16) << c.name;
        c.change(s);
        if (c.capacity < 0) {
            EXPECT_THROW(s.SetSize(c.size), platform::Exception) << c.name;
            // The failed call must not leave a new size behind.
            EXPECT_EQ(s.Size(), 1) << c.name;
            EXPECT_EQ(s.Capacity(), 16) << c.name;
            continue;
        }
        s.SetSize(c.size);
        EXPECT_EQ(s.Size(), c.size) << c.name;
        EXPECT_EQ(s.Capacity(), c.capacity) << c.name;
        // Bytes kept in the buffer stay; the grown part is zero.
        for (int32_t i = 0; i < std::min(c.size, 8); ++i) EXPECT_EQ(s.Memory[i], 0xAB) << c.name;
        // Covers only what lies past the old 16 bytes, so the loop is empty unless the buffer
        // grew.
        for (int32_t i = 16; i < s.Capacity(); ++i) EXPECT_EQ(s.Memory[i], 0) << c.name;
    }
    // A lent buffer is never resized, not even within its capacity.
    uint8_t lent[16] = {};
    TBVXMemoryStream s;
    s.AttachMemory(lent, 16, 0);
    // The four bytes would fit the 16 lent, but the size would change, and that alone is refused.
    EXPECT_THROW(s.WriteInteger(1), platform::Exception);
    EXPECT_EQ(s.Size(), 0);
    // A stream appended in place after being emptied writes what a new one does.
    TBVXMemoryStream reused, fresh;
    Fill(reused, TBVXBytes(40, 0xCD));
    // Keeps the buffer with its 0xCD bytes under a size of 1, so any byte not cleared by later
    // growth would differ from the fresh stream.
    reused.SetSize(1);
    reused.SetPosition(0);
    for (TBVXMemoryStream* t : {&reused, &fresh}) {
        t->WriteInteger(7);
        t->WriteByte(9);
        // Jumps from 5 to 8. The skipped bytes 5 to 7 must become zero when the word is written,
        // also where the reused buffer still has 0xCD.
        t->Seek(3, 1);
        t->WriteWord(5);
    }
    EXPECT_EQ(reused.Size(), fresh.Size());
    EXPECT_EQ(reused.Position(), fresh.Position());
    EXPECT_EQ(TBVXBytes(reused.Memory, reused.Memory + reused.Size()),
              TBVXBytes(fresh.Memory, fresh.Memory + fresh.Size()));
}

// A subclass that overrides SetSize sees each growing write, even one that needs no new memory,
// while writes within the size bypass it.
TEST(MemoryStreamCapacity, OnlyGrowingWritesCallTheVirtualSetSize) {
    TCountingStream s;
    s.Granularity = 64;
    s.WriteInteger(1);
    EXPECT_EQ(s.SetSizeCalls, 1);
    s.SetPosition(0);
    s.WriteInteger(2);  // within the size: no call
    s.WriteByte(1);
    // The integer rewrites bytes 0 to 3; the byte then raises the size from 4 to 5. That is a call
    // although the capacity of 64 has room.
    EXPECT_EQ(s.SetSizeCalls, 2);
    s.SetPosition(0);
    s.WriteWord(1);
    s.WriteZeros(0);
    EXPECT_EQ(s.SetSizeCalls, 2);
}

// ---- position ----

TEST(MemoryStreamPosition, SetPositionClampsAndSeekDoesNot) {
    TBVXMemoryStream s;
    Fill(s, TBVXBytes(10, 1));
    s.SetPosition(-5);
    EXPECT_EQ(s.GetPosition(), 0);
    s.SetPosition(20);
    EXPECT_EQ(s.GetPosition(), 10);
    s.SetPosition(3);
    EXPECT_EQ(s.GetPosition(), 3);

    // Origin 2 counts from the size, so 10 + 10 gives 20, beyond the end.
    EXPECT_EQ(s.Seek(10, 2), 20);
    EXPECT_EQ(s.Position(), 20);
    // Remaining goes negative past the end, so callers should not take it for a byte count without
    // a check.
    EXPECT_EQ(s.Remaining(), -10);
    // Origin 1 counts from the unclamped 20, giving 5.
    EXPECT_EQ(s.Seek(-15, 1), 5);
    EXPECT_EQ(s.Seek(2, 0), 2);
    EXPECT_EQ(s.Seek(100, 9), 2);  // another origin leaves the position
    EXPECT_EQ(s.GetSize(), 10);
}

TEST(MemoryStreamPosition, SeekToANegativePositionRaisesAndStays) {
    TBVXMemoryStream s;
    Fill(s, TBVXBytes(10, 1));
    s.SetPosition(4);
    // Each of the first three targets is -1: directly, as 4 - 5 and as 10 - 11.
    EXPECT_THROW(s.Seek(-1, 0), platform::Exception);
    EXPECT_THROW(s.Seek(-5, 1), platform::Exception);
    EXPECT_THROW(s.Seek(-11, 2), platform::Exception);
    EXPECT_THROW(s.Seek(int64_t(1) << 31, 0), platform::Exception);
    // 4 + INT64_MAX does not fit 64 bits, so the limit has to be checked without relying on the
    // sum.
    EXPECT_THROW(s.Seek(INT64_MAX, 1), platform::Exception);
    EXPECT_EQ(s.Position(), 4);
}

TEST(MemoryStreamPosition, ReadsBeyondTheEndGiveNothing) {
    TBVXMemoryStream s;
    Fill(s, TBVXBytes(10, 1));
    s.Seek(4, 2);
    TBVXBytes b(4, 7);
    EXPECT_EQ(s.ReadBytes(b, 0, 4), 0);
    // Nothing was read, so the caller's array keeps its sevens.
    EXPECT_EQ(b, TBVXBytes(4, 7));
    uint8_t raw[4];
    EXPECT_EQ(s.Read(raw, 4), 0);
    std::string v = "x";
    s.ReadString(v);
    EXPECT_EQ(v, "");
    // None of the reads pulled the position back to the end at 10.
    EXPECT_EQ(s.Position(), 14);
}

TEST(MemoryStreamPosition, AWriteBeyondTheEndGrowsAndZeroFillsTheGap) {
    TBVXMemoryStream s;
    Fill(s, TBVXBytes(16, 0xFF));
    s.SetSize(4);  // bytes 4-15 still hold 0xFF beneath
    s.Seek(10, 0);
    s.WriteByte(7);
    EXPECT_EQ(s.Size(), 11);
    // The gap from 4 to 9 is cleared when the write grows the stream. Without that, old 0xFF bytes
    // would turn up as content.
    EXPECT_EQ(Contents(s), (TBVXBytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 7}));

    s.Seek(100, 0);  // beyond the capacity too
    s.WriteInteger(-1);
    EXPECT_EQ(s.Size(), 104);
    // 100 + 4 is 104, already a multiple of 8, so no spare bytes are added.
    EXPECT_EQ(s.Capacity(), 104);
    for (int i = 11; i < 100; ++i) ASSERT_EQ(s.Memory[i], 0) << i;
    EXPECT_EQ(s.Memory[100], 0xFF);

    TBVXMemoryStream empty;  // an empty write there still grows to its end
    empty.Seek(3, 0);
    EXPECT_EQ(empty.WriteBytes(TBVXBytes{}, 0, 0), 0);
    // Position 3 became the size, although no byte was written.
    EXPECT_EQ(empty.Size(), 3);
    EXPECT_EQ(Contents(empty), TBVXBytes(3, 0));
}

// ---- raw reads and writes ----

TEST(MemoryStreamRaw, ReadBytesAndWriteBytesUseTheirOffsets) {
    TBVXMemoryStream s;
    const TBVXBytes source{1, 2, 3, 4, 5};
    // Offset and count refer to the source array: three bytes from index 1 on are 2, 3 and 4.
    EXPECT_EQ(s.WriteBytes(source, 1, 3), 3);
    EXPECT_EQ(Contents(s), (TBVXBytes{2, 3, 4}));
    // WriteEnd stands where the last write stopped.
    EXPECT_EQ(s.WriteEnd, 3);
    s.SetPosition(1);
    TBVXBytes dest(5, 0);
    // Asked for 10, but two bytes remain from position 1. They land at indexes 2 and 3, and the
    // other elements stay.
    EXPECT_EQ(s.ReadBytes(dest, 2, 10), 2);
    EXPECT_EQ(dest, (TBVXBytes{0, 0, 3, 4, 0}));
    EXPECT_EQ(s.Position(), 3);

    s.SetPosition(0);
    // Counts of zero and below read nothing here, whereas a negative count for a write raises.
    EXPECT_EQ(s.ReadBytes(dest, 0, 0), 0);
    EXPECT_EQ(s.ReadBytes(dest, 0, -2), 0);
    // The range is checked against the whole request: 4 + 2 exceeds the five elements.
    EXPECT_THROW(s.ReadBytes(dest, 4, 2), platform::Exception);  // past the array's end
    EXPECT_THROW(s.ReadBytes(dest, -1, 2), platform::Exception);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_THROW(s.WriteBytes(source, 3, 3), platform::Exception);
    EXPECT_THROW(s.WriteBytes(source, 0, -1), platform::Exception);
    EXPECT_THROW(s.Write(source.data(), -1), platform::Exception);
    EXPECT_THROW(s.Read(nullptr, 2), platform::Exception);
    // None of the refused calls touched content or position.
    EXPECT_EQ(Contents(s), (TBVXBytes{2, 3, 4}));
    EXPECT_EQ(s.Position(), 0);
}

// An empty array or a null pointer as the source stands for "make room": the count is not checked
// against the array, and the new bytes are zero.
TEST(MemoryStreamRaw, AnEmptySourceGrowsWithoutCopying) {
    TBVXMemoryStream s;
    EXPECT_EQ(s.WriteBytes(TBVXBytes{}, 0, 5), 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.Write(nullptr, 3), 3);
    EXPECT_EQ(Contents(s), TBVXBytes(8, 0));
}

TEST(MemoryStreamRaw, WritingFromItsOwnBufferSurvivesGrowth) {
    TBVXMemoryStream s;
    Fill(s, TBVXBytes{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(s.Capacity(), 8);
    // Growing from 8 to 12 may free the memory the source points into, so the stream has to find
    // the source again in the new buffer.
    s.Write(s.Memory + 2, 4);  // the buffer moves while growing
    EXPECT_EQ(Contents(s), (TBVXBytes{1, 2, 3, 4, 5, 6, 7, 8, 3, 4, 5, 6}));
    s.SetPosition(1);
    // Source bytes 0 to 3 go to 1 to 4. A plain forward copy would spread the first byte over all
    // of them.
    s.Write(s.Memory, 4);  // overlapping, within the size
    EXPECT_EQ(Contents(s), (TBVXBytes{1, 1, 2, 3, 4, 6, 7, 8, 3, 4, 5, 6}));
    s.SetPosition(0);
    uint8_t* inside = s.Memory + 14;  // within the capacity, past what it holds
    // Bytes 14 to 17 would run past the capacity of 16, so the source is refused.
    EXPECT_THROW(s.Write(inside, 4), platform::Exception);
}

// ---- memory that the stream does not own ----

TEST(MemoryStreamOwnership, ALentBufferIsUsedInPlaceAndNeverReallocated) {
    uint8_t buffer[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        TBVXMemoryStream s;
        // Lends 16 bytes of which 8 count as content. Reading starts at the front, as the next
        // read shows.
        s.AttachMemory(buffer, 16, 8);
        EXPECT_FALSE(s.OwnsMemory);
        EXPECT_EQ(s.Memory, buffer);
        EXPECT_EQ(s.Size(), 8);
        EXPECT_EQ(s.Capacity(), 16);
        EXPECT_EQ(s.ReadInteger(), 0x04030201);
        s.WriteWord(0xBBAA);
        // The word goes straight into the caller's array, low byte first.
        EXPECT_EQ(buffer[4], 0xAA);
        EXPECT_EQ(buffer[5], 0xBB);
        // Clears from position 6 to the size of 8, which needs no reallocation.
        s.WriteZeros(0);
        EXPECT_EQ(buffer[6], 0);

        struct Case {
            const char* name;
            std::function<void(TBVXMemoryStream&)> call;
        };
        // Ownership decides before capacity does: growing to 10 or 12 is refused although 16 bytes
        // are there, and so are shrinking and clearing. Some of these calls move the position, so
        // only memory, size and capacity are compared afterwards.
        const Case kCases[] = {
            {"SetSize", [](auto& m) { m.SetSize(12); }},
            {"shrinking SetSize", [](auto& m) { m.SetSize(2); }},
            {"Clear", [](auto& m) { m.Clear(); }},
            {"growing write",
             [](auto& m) {
                 m.SetPosition(6);
                 m.WriteInteger(1);
             }},
            {"write beyond the end",
             [](auto& m) {
                 m.Seek(9, 0);
                 m.WriteByte(1);
             }},
            {"SetCapacity", [](auto& m) { m.SetCapacity(64); }},
            {"LoadFromStream",
             [](auto& m) {
                 TBVXMemoryStream source;
                 // Writes 12 zeros, more than the size of 8, so loading them would have to resize
                 // the target.
                 source.WriteFixedLengthBytes(TBVXBytes{}, 12);
                 m.LoadFromStream(source, 0);
             }},
        };
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            try {
                c.call(s);
                ADD_FAILURE() << "no exception";
            } catch (const platform::Exception& e) {
                EXPECT_STREQ(e.what(), kNotOwned);
            }
            EXPECT_EQ(s.Memory, buffer);
            EXPECT_EQ(s.Size(), 8);
            EXPECT_EQ(s.Capacity(), 16);
        }
        // Loading no more than the size needs no reallocation.
        TBVXMemoryStream source;
        source.WriteFixedString("abcd", 4);
        // Four bytes fit the existing size and overwrite the front of the caller's array.
        EXPECT_EQ(s.LoadFromStream(source, 0), 4);
        EXPECT_EQ(buffer[0], 'a');
        // Detaching lets go of the array and makes the stream an empty one that owns its memory,
        // so it can grow again.
        s.DetachMemory();
        EXPECT_TRUE(s.OwnsMemory);
        EXPECT_EQ(s.Memory, nullptr);
        s.WriteByte(1);  // its own buffer again
        EXPECT_NE(s.Memory, buffer);
    }  // the lent buffer is not freed with the stream
    EXPECT_EQ(buffer[1], 'b');
}

TEST(MemoryStreamOwnership, ClearingOwnsMemoryStopsEverySizeChange) {
    TBVXMemoryStream s;
    s.WriteInteger(5);
    // The stream allocated this buffer itself; the flag alone decides, not where the memory came
    // from.
    s.OwnsMemory = false;
    try {
        s.SetSize(64);
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), kNotOwned);
    }
    s.SetPosition(0);
    s.WriteInteger(6);  // within the size
    EXPECT_EQ(s.Size(), 4);
    // Set back so that Clear may release the buffer.
    s.OwnsMemory = true;
    s.Clear();
    EXPECT_EQ(s.Capacity(), 0);
}

TEST(MemoryStreamOwnership, AttachRejectsInconsistentSizes) {
    uint8_t buffer[4] = {};
    TBVXMemoryStream s;
    EXPECT_THROW(s.AttachMemory(buffer, 4, 5), platform::Exception);
    EXPECT_THROW(s.AttachMemory(nullptr, 4, 0), platform::Exception);
    EXPECT_THROW(s.AttachMemory(buffer, -1, 0), platform::Exception);
    // A refused attach leaves the stream owning its memory, as before.
    EXPECT_TRUE(s.OwnsMemory);
}

// ---- bulk operations within the buffer ----

TEST(MemoryStreamBulk, WriteZerosStaysWithinTheBuffer) {
    TBVXMemoryStream s;
    Fill(s, TBVXBytes(10, 0xFF));
    s.SetPosition(2);
    s.WriteZeros(3);
    EXPECT_EQ(s.Position(), 5);
    // A count of 0 clears from the position to the size, here bytes 5 to 9.
    s.WriteZeros(0);  // the rest
    EXPECT_EQ(s.Position(), 10);
    EXPECT_EQ(Contents(s), (TBVXBytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.Size(), 10);
    s.SetPosition(8);
    // 8 + 9 is 17, one more than the capacity. The limit is the capacity and not the size of 10,
    // so the 8 bytes below are accepted.
    EXPECT_THROW(s.WriteZeros(9), platform::Exception);  // past the capacity of 16
    EXPECT_THROW(s.WriteZeros(-1), platform::Exception);
    EXPECT_EQ(s.Position(), 8);
    s.WriteZeros(8);  // to the capacity: allowed, the size stays
    EXPECT_EQ(s.Position(), 16);
    EXPECT_EQ(s.Size(), 10);
    s.WriteZeros(0);  // nothing remains
    EXPECT_EQ(s.Position(), 16);
}

TEST(MemoryStreamBulk, CopyToStreamBufferNeedsRoomOnBothSides) {
    TBVXMemoryStream source;
    Fill(source, TBVXBytes{1, 2, 3, 4, 5, 6});
    source.SetPosition(2);
    TBVXMemoryStream dest;
    dest.SetSize(8);
    dest.SetPosition(1);
    // Copies the four remaining bytes to offset 1. Neither position moves and the target never
    // grows, so the caller must size the target first and advance the positions itself.
    source.CopyToStreamBuffer(dest, 0);
    EXPECT_EQ(Contents(dest), (TBVXBytes{0, 3, 4, 5, 6, 0, 0, 0}));
    EXPECT_EQ(source.Position(), 2);
    EXPECT_EQ(dest.Position(), 1);
    EXPECT_EQ(dest.Size(), 8);

    dest.SetPosition(6);
    EXPECT_THROW(source.CopyToStreamBuffer(dest, 3), platform::Exception);  // dest holds 2 more
    source.SetPosition(0);
    dest.SetPosition(0);
    // The source has 6 bytes of content but is measured by its capacity of 8, so 9 is the first
    // count refused.
    EXPECT_THROW(source.CopyToStreamBuffer(dest, 9), platform::Exception);  // source holds 8
    EXPECT_THROW(source.CopyToStreamBuffer(dest, -1), platform::Exception);
    TBVXMemoryStream empty;
    EXPECT_THROW(source.CopyToStreamBuffer(empty, 0), platform::Exception);  // 6 remain, no room
    source.Seek(0, 2);
    source.CopyToStreamBuffer(empty, 0);  // nothing remains: nothing to check
    EXPECT_EQ(empty.Capacity(), 0);
}

TEST(MemoryStreamBulk, OpenAndCloseGapMoveWithinTheCapacity) {
    TBVXMemoryStream s;
    Fill(s, TBVXBytes{1, 2, 3, 4, 5, 0, 0, 0});
    s.SetPosition(1);
    // Moves bytes 1 to 4 up by two, to 3 to 6. The gap at 1 and 2 is not cleared and still shows 2
    // and 3.
    s.OpenGap(2, 5);
    EXPECT_EQ(Contents(s), (TBVXBytes{1, 2, 3, 2, 3, 4, 5, 0}));
    EXPECT_EQ(s.Position(), 1);
    EXPECT_EQ(s.Size(), 8);
    // The end offset is 7 now, since the gap made the range two bytes longer. Bytes 3 to 6 return
    // to 1 to 4, and the two freed places at 5 and 6 are zeroed.
    s.CloseGap(2, 7);
    EXPECT_EQ(Contents(s), (TBVXBytes{1, 2, 3, 4, 5, 0, 0, 0}));

    s.OpenGap(0, 5);    // nothing
    s.OpenGap(2, 1);    // EndOffset not beyond Position: nothing
    s.CloseGap(-1, 5);  // nothing
    EXPECT_EQ(Contents(s), (TBVXBytes{1, 2, 3, 4, 5, 0, 0, 0}));

    EXPECT_THROW(s.OpenGap(4, 5), platform::Exception);   // 5 + 4 > capacity 8
    EXPECT_THROW(s.CloseGap(2, 9), platform::Exception);  // EndOffset past capacity
    EXPECT_THROW(s.CloseGap(5, 4), platform::Exception);  // Position + Count past EndOffset
    EXPECT_EQ(Contents(s), (TBVXBytes{1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST(MemoryStreamBulk, SaveWriteRemainingReadAndLoadWithOtherStreams) {
    TBVXMemoryStream s;
    Fill(s, TBVXBytes{10, 11, 12, 13, 14});
    s.SetPosition(3);
    TVectorStream file;
    // Saving starts at the first byte whatever the position, and a count of 0 means the whole
    // stream.
    EXPECT_EQ(s.SaveToStream(file, 0), 5);
    EXPECT_EQ(file.Data, (TBVXBytes{10, 11, 12, 13, 14}));
    EXPECT_EQ(s.Position(), 3);
    // Again from the front of the stream, but written at the file's own position, so the two bytes
    // follow the first five.
    EXPECT_EQ(s.SaveToStream(file, 2), 2);
    EXPECT_EQ(file.Data, (TBVXBytes{10, 11, 12, 13, 14, 10, 11}));
    EXPECT_THROW(s.SaveToStream(file, 9), platform::Exception);

    TVectorStream out;
    // Unlike SaveToStream, this starts at the position and advances it. At the end a count of 0
    // writes nothing.
    EXPECT_EQ(s.WriteRemainingTo(out, 0), 2);
    EXPECT_EQ(out.Data, (TBVXBytes{13, 14}));
    EXPECT_EQ(s.Position(), 5);
    EXPECT_EQ(s.WriteRemainingTo(out, 0), 0);
    s.SetPosition(0);
    EXPECT_EQ(s.WriteRemainingTo(out, 1), 1);
    EXPECT_EQ(s.Position(), 1);
    EXPECT_THROW(s.WriteRemainingTo(out, 8), platform::Exception);

    // ReadFromStream fills at the position without growing.
    TBVXMemoryStream target;
    target.SetSize(6);
    target.SetPosition(1);
    file.Pos = 5;
    EXPECT_EQ(target.ReadFromStream(file, 0), 2);  // Source has 2 left, target 5
    EXPECT_EQ(Contents(target), (TBVXBytes{0, 10, 11, 0, 0, 0}));
    EXPECT_EQ(target.Position(), 3);
    // The file is at its end, so nothing is read and the target's position stays at 3.
    EXPECT_EQ(target.ReadFromStream(file, 0), 0);
    file.Pos = 0;
    // Room is counted up to the capacity: 3 + 5 reaches 8, and the size of 6 does not follow.
    EXPECT_EQ(target.ReadFromStream(file, 5), 5);  // to the capacity of 8, past the size
    EXPECT_EQ(target.Position(), 8);
    EXPECT_EQ(target.Size(), 6);
    file.Pos = 0;
    target.SetPosition(0);
    EXPECT_THROW(target.ReadFromStream(file, 9), platform::Exception);
    EXPECT_THROW(target.ReadFromStream(file, -1), platform::Exception);
    // The count is checked before anything is read, so the file's position is untouched.
    EXPECT_EQ(file.Pos, 0);

    // LoadFromStream: Count 0 rewinds Source and takes it whole.
    TBVXMemoryStream loaded;
    loaded.WriteByte(99);
    file.Pos = 4;
    EXPECT_EQ(loaded.LoadFromStream(file, 0), 7);
    EXPECT_EQ(Contents(loaded), file.Data);
    EXPECT_EQ(loaded.Position(), 1);  // unchanged
    file.Pos = 1;
    // Puts 11 and 12 over the first two bytes, ignoring the target's own position; the other five
    // bytes remain.
    EXPECT_EQ(loaded.LoadFromStream(file, 2), 2);  // from Source's position, no shrink
    EXPECT_EQ(loaded.Size(), 7);
    EXPECT_EQ(loaded.Memory[0], 11);
    EXPECT_THROW(loaded.LoadFromStream(file, -2), platform::Exception);
}

// ---- CRC-32 ----

TEST(MemoryStreamCrc, GivesTheEnginesRegisterWithoutFinalInversion) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    // These are the complements of the usual CRC-32 values. The common result for "123456789" is
    // 0xCBF43926 (3421780262), and 4294967295 - 3421780262 = 873187033. Adding the final inversion
    // would change each of them.
    const Case kCases[] = {{"abc", 3403398717u}, {"123456789", 873187033u}, {"", 4294967295u}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        TBVXMemoryStream s;
        // A fixed string has no length prefix, so the checksum covers the text alone.
        s.WriteFixedString(c.text, static_cast<int32_t>(std::string(c.text).size()));
        EXPECT_EQ(s.ComputeCRC32(0), c.crc);
        EXPECT_EQ(s.Position(), s.Size());  // untouched
    }
    TBVXMemoryStream s;
    s.WriteFixedString("abcdef", 6);
    s.SetPosition(4);
    EXPECT_EQ(s.ComputeCRC32(3), 3403398717u);  // the first Count bytes, whatever the position
    EXPECT_EQ(s.Position(), 4);
    EXPECT_THROW(s.ComputeCRC32(-1), platform::Exception);
    EXPECT_THROW(s.ComputeCRC32(9), platform::Exception);  // past the capacity of 8
}

TEST(MemoryStreamCrc, AgreesWithTheTableAlgorithmOnAnyLength) {
    // Short lengths, lengths around 8 and 64, and 65536 with and without 7 more bytes reach both
    // whole blocks and leftovers of an implementation that works on several bytes at a time.
    const size_t kLengths[] = {1, 7, 8, 63, 64, 1000, 65536, 65543, 200001};
    for (size_t n : kLengths) {
        SCOPED_TRACE(n);
        const TBVXBytes data = Pseudorandom(n, static_cast<uint32_t>(n));
        TBVXMemoryStream s;
        Fill(s, data);
        EXPECT_EQ(s.ComputeCRC32(0), ReferenceCrc(data.data(), n));
    }
}

// ---- encryption ----

TBVXDigest PasswordDigest() {
    TBVXDigest d;
    d.DigestText("mossyharbor");
    return d;
}

TEST(MemoryStreamCipher, EnciphersWholeBlocksAndLeavesTheTailPlain) {
    TBVXMemoryStream s;
    s.SetEncryptionKey(PasswordDigest());
    s.WriteFixedString("The engine stream by", 20);
    s.SetPosition(0);
    s.Encrypt(0);
    // The position stops after the last whole block of 8, not at the end: 20 bytes hold two blocks
    // and 4 bytes over. The last group of the expected text, 6D206279, is "m by" unchanged.
    EXPECT_EQ(s.Position(), 16);
    EXPECT_EQ(s.Size(), 20);
    // Blowfish-CBC under MD5("mossyharbor") from a zero vector.
    EXPECT_EQ(Hex(s.Memory, 20),
              "0F896E2717CAA41DBC8C8C031909BDE1"
              "6D206279");
    // Decrypt also starts at the position, so it must be set back to where encrypting began.
    s.SetPosition(0);
    s.Decrypt(0);
    EXPECT_EQ(s.Position(), 16);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Memory), 20), "The engine stream by");
}

// Chaining does not carry over between calls. Data must be decrypted in the same portions in which
// it was encrypted.
TEST(MemoryStreamCipher, EveryCallStartsAFreshChain) {
    TBVXMemoryStream s;
    s.SetEncryptionKey(PasswordDigest());
    s.WriteFixedString("The engine strea", 16);
    s.SetPosition(0);
    s.Encrypt(8);
    s.Encrypt(8);
    // Two calls of 8 encipher each block from the zero vector.
    EXPECT_EQ(Hex(s.Memory, 16), "0F896E2717CAA41DBE80C7DC2375EA3F");
    s.SetPosition(0);
    s.Decrypt(16);  // one chain over both: the second block comes out wrong
    EXPECT_NE(std::string(reinterpret_cast<char*>(s.Memory), 16), "The engine strea");
    // The first block does not depend on the chain and still comes out right.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Memory), 8), "The engi");
}

TEST(MemoryStreamCipher, PartialBlocksAndBadCountsChangeNothing) {
    TBVXMemoryStream s;
    s.WriteFixedString("1234567", 7);
    s.SetPosition(0);
    s.Encrypt(7);  // unkeyed, yet no block to encipher: nothing happens
    EXPECT_EQ(s.Position(), 0);
    // Appends an eighth byte, which completes a block and makes the missing key matter.
    s.Seek(0, 2);
    s.WriteByte('8');
    s.SetPosition(0);
    EXPECT_THROW(s.Encrypt(0), platform::Exception);  // a block, but no key
    EXPECT_EQ(s.Position(), 0);

    s.SetEncryptionKey(PasswordDigest());
    // With a key set, 7 bytes still hold no whole block, although an eighth byte follows in the
    // stream.
    s.Encrypt(7);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Memory), 8), "12345678");
    EXPECT_THROW(s.Encrypt(-8), platform::Exception);
    EXPECT_THROW(s.Decrypt(16), platform::Exception);  // past the capacity of 8
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Memory), 8), "12345678");
    s.Seek(4, 2);
    s.Encrypt(0);  // nothing remains
    // The position was 4 past the size of 8 and is left there.
    EXPECT_EQ(s.Position(), 12);
}

TEST(MemoryStreamCipher, TheKeyOutlivesClear) {
    TBVXMemoryStream s;
    s.SetEncryptionKey(PasswordDigest());
    s.WriteInteger(1);
    s.Clear();
    s.WriteFixedString("The engine strea", 16);
    s.SetPosition(0);
    s.Encrypt(0);
    // The same 16 bytes as for a stream that was never cleared: Clear frees the buffer and keeps
    // the key.
    EXPECT_EQ(Hex(s.Memory, 16), "0F896E2717CAA41DBC8C8C031909BDE1");
}

// ---- generic bodies of TBVXStream ----

TEST(GenericStream, IntegersAreFourLittleEndianBytesThroughReadAndWriteBytes) {
    TVectorStream f;
    EXPECT_EQ(f.WriteInt32(-123456789), 4);
    EXPECT_EQ(f.WriteUInt32(0xDEADBEEFu), 4);
    EXPECT_EQ(f.Data, (TBVXBytes{0xEB, 0x32, 0xA4, 0xF8, 0xEF, 0xBE, 0xAD, 0xDE}));
    f.Pos = 0;
    int32_t i = 0;
    uint32_t u = 0;
    EXPECT_EQ(f.ReadInt32(i), 4);
    EXPECT_EQ(i, -123456789);
    EXPECT_EQ(f.ReadUInt32(u), 4);
    EXPECT_EQ(u, 0xDEADBEEFu);
    // Leaves three of the four bytes a value needs.
    f.Pos = 5;
    EXPECT_EQ(f.ReadUInt32(u), 3);  // short: 0, yet the 3 bytes are consumed
    EXPECT_EQ(u, 0u);
    EXPECT_EQ(f.Pos, 8);
    // At the end nothing is consumed, and the value is set to 0 instead of keeping its old
    // content.
    EXPECT_EQ(f.ReadInt32(i), 0);
    EXPECT_EQ(i, 0);
}

TEST(GenericStream, CopyFromGoesInPiecesAndStopsWhenSourceEnds) {
    TVectorStream source;
    source.Data = Pseudorandom(150000, 7);
    source.Pos = 1000;
    TVectorStream dest;
    // The source stood at 1000, yet all 150000 bytes arrive.
    EXPECT_EQ(dest.CopyFrom(source, 0), 150000);  // Count 0 rewinds Source
    EXPECT_EQ(dest.Data, source.Data);
    // The data needs at least three reads, so a large source never has to be held in memory whole.
    EXPECT_LE(source.LargestRead, 65536);

    source.Pos = 149990;
    TBVXMemoryStream mem;
    mem.WriteByte(0xAA);
    // Asked for 100 with 10 left: the copy ends quietly and returns 10, so callers must compare
    // the result with what they wanted. The bytes follow the 0xAA.
    EXPECT_EQ(mem.CopyFrom(source, 100), 10);  // from both positions, short source
    EXPECT_EQ(mem.Size(), 11);
    EXPECT_EQ(mem.Memory[1], source.Data[149990]);

    source.Pos = 5;
    TVectorStream partial;
    EXPECT_EQ(partial.CopyFrom(source, 3), 3);
    EXPECT_EQ(partial.Data, (TBVXBytes{source.Data[5], source.Data[6], source.Data[7]}));
    EXPECT_EQ(source.Pos, 8);
    EXPECT_THROW(partial.CopyFrom(source, -1), platform::Exception);

    TVectorStream empty;
    // A rewound empty source is no error.
    EXPECT_EQ(partial.CopyFrom(empty, 0), 0);
}

TEST(GenericStream, CrcCoversWholePiecesOfCountAndRestoresThePosition) {
    TVectorStream f;
    f.Data = Pseudorandom(140000, 3);
    struct Case {
        int32_t count;
        size_t covered;  // a Count inside a piece covers it to its end or the stream's
    };
    // The count is rounded up to whole pieces of 65536: 65537 covers 131072 bytes, and 131073
    // would need a third piece but ends with the stream at 140000. Stored checksums depend on this
    // rounding.
    const Case kCases[] = {{1, 65536},       {100, 65536},     {65535, 65536},
                           {65536, 65536},   {65537, 131072},  {131072, 131072},
                           {131073, 140000}, {139999, 140000}, {140000, 140000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.count);
        f.Pos = 777;
        f.LargestRead = 0;
        EXPECT_EQ(f.ComputeCRC32(c.count), ReferenceCrc(f.Data.data(), c.covered));
        // The caller's position comes back, though the checksum reads from the start of the
        // stream.
        EXPECT_EQ(f.Pos, 777);
        EXPECT_LE(f.LargestRead, 65536);
    }
    EXPECT_EQ(f.ComputeCRC32(0), ReferenceCrc(f.Data.data(), f.Data.size()));

    // A stream shorter than a piece: any Count covers all of it.
    TVectorStream small;
    small.Data = Pseudorandom(300, 4);
    EXPECT_EQ(small.ComputeCRC32(3), ReferenceCrc(small.Data.data(), 300));

    // The memory stream's own CRC covers exactly Count bytes; over whole
    // pieces and the whole stream both agree.
    TBVXMemoryStream mem;
    Fill(mem, f.Data);
    EXPECT_EQ(mem.ComputeCRC32(100), ReferenceCrc(f.Data.data(), 100));
    // The qualified name runs the generic body on the memory stream. It rounds 70000 up to 131072,
    // so the stream's own method must be given that number to agree.
    EXPECT_EQ(mem.TBVXStream::ComputeCRC32(70000), mem.ComputeCRC32(131072));
    EXPECT_EQ(mem.TBVXStream::ComputeCRC32(0), mem.ComputeCRC32(0));

    TVectorStream empty;
    EXPECT_EQ(empty.ComputeCRC32(0), 4294967295u);
    // A count above the size is refused outright and not cut to it.
    EXPECT_THROW(f.ComputeCRC32(140001), platform::Exception);
    EXPECT_THROW(f.ComputeCRC32(-1), platform::Exception);
}

TEST(GenericStream, CrcRestoresThePositionWhenAReadFails) {
    TVectorStream f;
    f.Data = Pseudorandom(200000, 5);
    f.Pos = 42;
    // Lets the first piece through, so the position has already moved when the second read raises.
    // The checksum must put it back to 42 on that way out too.
    f.FailOnRead = 2;
    EXPECT_THROW(f.ComputeCRC32(0), platform::Exception);
    EXPECT_EQ(f.Pos, 42);
}

}  // namespace
}  // namespace stream_test
}  // namespace dbengine
