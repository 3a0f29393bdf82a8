// Compression manager: the level rule, standard zlib streams in both
// directions at every level, positions of both streams, and the 1201 errors
// of damaged, truncated, foreign and hostile input.
#include "dbengine/foundation/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/tests/bytes_text.h"
#include "platform/system/object.h"

namespace dbengine {
namespace compression_test {
namespace {

// Drives the compression manager through memory streams and judges it against the zlib library, so
// a mistake shared by both directions cannot cancel itself out. Load puts bytes into a stream and
// rewinds it, Compress and Uncompress run one direction on fresh streams, and ReferenceInflate and
// ForeignCompress play the other side. ExpectEngineError checks failures: code 1200 for
// compressing, 1201 for uncompressing, with the inner reason in brackets behind one of these
// prefixes. Later tests cover stream positions, size limits and the overridable raisers.
constexpr char kCompressPrefix[] = "An error occurred while compressing data (";
constexpr char kUncompressPrefix[] = "An error occurred while uncompressing data (";

TBVXBytes Text(const std::string& s) {
    return TBVXBytes(s.begin(), s.end());
}

TBVXBytes Repeat(const std::string& s, size_t times) {
    std::string all;
    for (size_t i = 0; i < times; ++i) all += s;
    return Text(all);
}

TBVXBytes Contents(const TBVXMemoryStream& s) {
    // Size is asked first, so an empty stream yields an empty array without touching Memory.
    return s.Size() > 0 ? TBVXBytes(s.Memory, s.Memory + s.Size()) : TBVXBytes();
}

void Load(TBVXMemoryStream& s, const TBVXBytes& bytes) {
    s.WriteBytes(bytes, 0, static_cast<int32_t>(bytes.size()));
    // Both directions read from the current position, so without the rewind the source would look
    // empty.
    s.SetPosition(0);
}

TBVXBytes Compress(TBVXCompressionManager& m, const TBVXBytes& data) {
    TBVXMemoryStream source, dest;
    Load(source, data);
    m.CompressStream(source, dest);
    return Contents(dest);
}

TBVXBytes Uncompress(TBVXCompressionManager& m, const TBVXBytes& data) {
    TBVXMemoryStream source, dest;
    Load(source, data);
    m.UncompressStream(source, dest);
    return Contents(dest);
}

// What a conforming zlib decoder makes of Z (nullopt-like flag on failure).
bool ReferenceInflate(const TBVXBytes& z, TBVXBytes& out, size_t expectedSize) {
    // One spare byte: a stream that holds a byte too many then decodes with a larger length and
    // fails the caller's compare, and data() has a byte to point at when nothing is expected.
    // Still longer output does not fit and makes uncompress fail.
    out.assign(expectedSize + 1, 0);
    uLongf length = static_cast<uLongf>(out.size());
    const int rc = uncompress(out.data(), &length, z.data(), static_cast<uLong>(z.size()));
    out.resize(length);
    return rc == Z_OK;
}

// A zlib stream written by the zlib library itself with the given window.
TBVXBytes ForeignCompress(const TBVXBytes& data, int level, int windowBits, int strategy) {
    z_stream z{};
    // With windowBits from 9 to 15 zlib writes its own header and trailer around the deflate data;
    // the window is 2^windowBits bytes.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 9, strategy), Z_OK);
    // deflateBound gives the worst case for this stream, so the single deflate call with Z_FINISH
    // can end in Z_STREAM_END instead of stopping for lack of room.
    TBVXBytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Runs Action, which must raise EBVXException Code with the inner text Inner.
void ExpectEngineError(const std::function<void()>& action, int32_t code, const char* prefix,
                       const std::string& inner) {
    try {
        action();
        // Reached only when action returns. An exception of an unrelated type is not caught here
        // and fails the calling test.
        ADD_FAILURE() << "no exception; expected " << code << " " << inner;
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, code);
        // ErrorMsg is the bare text; what() puts the error number in front of it.
        EXPECT_EQ(e.ErrorMsg, prefix + inner + ")");
        EXPECT_EQ(std::string(e.what()),
                  "Brevantix Error #" + std::to_string(code) + " " + prefix + inner + ")");
    }
}

struct Sample {
    const char* label;
    TBVXBytes data;
};

// The shapes stress different paths: no data at all, random data that hardly shrinks, long
// repeats, and a run of zeros far longer than the 32,768-byte window. The larger ones exceed the
// 65,535 bytes a stored block can hold, so level 0 needs several blocks for them.
std::vector<Sample> Samples() {
    return {
        {"empty", {}},
        {"one byte", {0x00}},
        {"short text", Text("Brevantix")},
        {"repeated text", Repeat("The contents tree of books, chapters and pages. ", 3000)},
        {"random 200 KB", Pseudorandom(200000, 77)},
        {"zeros 3 MB", TBVXBytes(3 * 1024 * 1024, 0)},
        {"high bytes", Repeat("\xE9\xFF\x80\x01", 1000)},
    };
}

TEST(CompressionManager, LevelRule) {
    TBVXCompressionManager m;
    EXPECT_EQ(m.CompressionLevel(), 6);
    // A refused level leaves the old one in force: 6 here, 3 further down.
    for (int32_t bad : {-1, 10, 100, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(bad);
        ExpectEngineError([&] { m.SetCompressionLevel(bad); }, 1200, kCompressPrefix,
                          "Invalid compression level");
        EXPECT_EQ(m.CompressionLevel(), 6);
    }
    for (int32_t good = 0; good <= 9; ++good) {
        m.SetCompressionLevel(good);
        EXPECT_EQ(m.CompressionLevel(), good);
    }
    m.SetCompressionLevel(3);
    ExpectEngineError([&] { m.SetCompressionLevel(10); }, 1200, kCompressPrefix,
                      "Invalid compression level");
    EXPECT_EQ(m.CompressionLevel(), 3);
}

TEST(CompressionManager, VirtualConstructorMakesAManagerAtLevelSix) {
    const auto& ref = TBVXCompressionManager::ClassType();
    EXPECT_EQ(ref.ClassName(), "TBVXCompressionManager");
    std::unique_ptr<TBVXCompressionManager> m = ref.Create();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->CompressionLevel(), 6);
    EXPECT_EQ(Uncompress(*m, Compress(*m, Text("abc"))), Text("abc"));
}

TEST(CompressionManager, RoundTripAtEveryLevelGivesStandardZlibStreams) {
    TBVXCompressionManager m;
    for (const Sample& s : Samples()) {
        for (int32_t level = 0; level <= 9; ++level) {
            SCOPED_TRACE(::testing::Message() << s.label << ", level " << level);
            m.SetCompressionLevel(level);
            const TBVXBytes z = Compress(m, s.data);
            // The frame alone takes 2 header bytes and 4 of checksum; the indexing below relies on
            // them, hence ASSERT.
            ASSERT_GE(z.size(), 6u);
            // Header: method 8 with a 32,768-byte window, check multiple of
            // 31, no preset dictionary.
            EXPECT_EQ(z[0], 120);
            // Level 0 writes 78 01, that is 120 * 256 + 1 = 30721 = 31 * 991; level 6 writes 78
            // 9C, 30876 = 31 * 996.
            EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0);
            EXPECT_EQ(z[1] & 0x20, 0);
            // Trailer: the Adler-32 of the data, most significant byte first.
            const uLong adler =
                adler32(adler32(0, nullptr, 0), s.data.data(), static_cast<uInt>(s.data.size()));
            const size_t n = z.size();
            // Widened before the shift: a byte of 128 or more, promoted to int, would run into the
            // sign bit at << 24.
            EXPECT_EQ((uLong(z[n - 4]) << 24) | (uLong(z[n - 3]) << 16) | (uLong(z[n - 2]) << 8) |
                          uLong(z[n - 1]),
                      adler);
            TBVXBytes reference;
            ASSERT_TRUE(ReferenceInflate(z, reference, s.data.size()));
            EXPECT_EQ(reference, s.data);
            EXPECT_EQ(Uncompress(m, z), s.data);
        }
    }
}

TEST(CompressionManager, HigherLevelsShrinkRedundantData) {
    TBVXCompressionManager m;
    const TBVXBytes data = Repeat("Grant Privilege(s) Revoke Role(s) ", 2000);
    m.SetCompressionLevel(0);
    const size_t stored = Compress(m, data).size();
    m.SetCompressionLevel(9);
    const size_t best = Compress(m, data).size();
    // The text is 34 * 2000 = 68,000 bytes. Level 0 adds framing and must come out longer; level 9
    // must stay below a twentieth, 3,400 bytes.
    EXPECT_GT(stored, data.size());
    EXPECT_LT(best * 20, data.size());
}

TEST(CompressionManager, LevelZeroWritesStoredBlocks) {
    TBVXCompressionManager m;
    m.SetCompressionLevel(0);
    // Header, one final stored block of 3 bytes (length and its complement),
    // the bytes as they are, the Adler-32.
    EXPECT_EQ(Hex(Compress(m, Text("abc"))), "7801010300FCFF616263024D0127");
}

TEST(CompressionManager, EmptyRemainderIsACompleteStream) {
    TBVXCompressionManager m;
    TBVXMemoryStream source, dest;
    Load(source, Text("already read"));
    source.SetPosition(source.Size());
    m.CompressStream(source, dest);
    // 03 00 is one final block with fixed codes that holds just the end mark: three header bits
    // and seven zero bits. The checksum of no data is 1.
    EXPECT_EQ(Hex(Contents(dest)), "789C030000000001");
    EXPECT_EQ(source.Position(), source.Size());
    EXPECT_TRUE(Uncompress(m, Contents(dest)).empty());

    // A source position beyond the end also leaves nothing to compress.
    TBVXMemoryStream beyond, out;
    Load(beyond, Text("xyz"));
    beyond.Seek(10, 0);
    m.CompressStream(beyond, out);
    EXPECT_EQ(Hex(Contents(out)), "789C030000000001");
}

TEST(CompressionManager, WorksFromAndToTheStreamPositions) {
    // The owner keeps a plain header in front, compresses the rest into a
    // scratch stream and copies it back behind the header.
    TBVXCompressionManager m;
    const TBVXBytes payload = Repeat("row image ", 500);
    TBVXMemoryStream source;
    Load(source, Text("HDR"));
    source.SetPosition(3);
    // The write starts at position 3 and so extends the stream behind the header; the position
    // then goes back to 3 to leave HDR out of the compression.
    source.WriteBytes(payload, 0, static_cast<int32_t>(payload.size()));
    source.SetPosition(3);

    TBVXMemoryStream scratch;
    Load(scratch, Text("XY"));
    scratch.SetPosition(2);
    m.CompressStream(source, scratch);
    EXPECT_EQ(source.Position(), source.Size());
    EXPECT_EQ(scratch.Position(), scratch.Size());
    const TBVXBytes written = Contents(scratch);
    ASSERT_GT(written.size(), 2u);
    EXPECT_EQ(written[0], 'X');
    EXPECT_EQ(written[1], 'Y');
    const TBVXBytes z(written.begin() + 2, written.end());
    TBVXBytes reference;
    ASSERT_TRUE(ReferenceInflate(z, reference, payload.size()));
    EXPECT_EQ(reference, payload);

    // Decompression: from behind a header, into a stream behind its own
    // header; bytes after the zlib stream are left unread.
    TBVXMemoryStream packed;
    Load(packed, Text("HDR"));
    packed.SetPosition(3);
    packed.WriteBytes(z, 0, static_cast<int32_t>(z.size()));
    packed.WriteBytes(Text("tail"), 0, 4);
    packed.SetPosition(3);
    TBVXMemoryStream plain;
    Load(plain, Text("HEAD"));
    plain.SetPosition(4);
    m.UncompressStream(packed, plain);
    // A decoder that reads in chunks may have taken in part of "tail" by now and must then give
    // the surplus back: the position has to be 3 + z.size(), where the owner's next read starts.
    EXPECT_EQ(packed.Position(), 3 + static_cast<int32_t>(z.size()));
    EXPECT_EQ(plain.Position(), plain.Size());
    const TBVXBytes got = Contents(plain);
    ASSERT_EQ(got.size(), 4 + payload.size());
    EXPECT_EQ(TBVXBytes(got.begin(), got.begin() + 4), Text("HEAD"));
    EXPECT_EQ(TBVXBytes(got.begin() + 4, got.end()), payload);
}

TEST(CompressionManager, ReadsStreamsOfOtherConformingEncoders) {
    TBVXCompressionManager m;
    const TBVXBytes data = Repeat("Set to Sequence # Set to Row # ", 4000);
    struct Case {
        int level, windowBits, strategy;
    };
    // Window bits 9 and 12 mean windows of 512 and 4,096 bytes, smaller than the manager's own.
    // The strategies change the coding: no matches for Z_HUFFMAN_ONLY, matches at distance one for
    // Z_RLE, fixed codes for Z_FIXED. At level 0 the 124,000 bytes need more than one stored
    // block.
    const Case kCases[] = {
        {9, 15, Z_DEFAULT_STRATEGY},
        {1, 9, Z_DEFAULT_STRATEGY},
        {6, 12, Z_FILTERED},
        {6, 15, Z_HUFFMAN_ONLY},
        {6, 15, Z_RLE},
        {6, 15, Z_FIXED},
        {0, 15, Z_DEFAULT_STRATEGY},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.level << " window " << c.windowBits
                                          << " strategy " << c.strategy);
        EXPECT_EQ(Uncompress(m, ForeignCompress(data, c.level, c.windowBits, c.strategy)), data);
    }
}

TEST(CompressionManager, DamagedAndForeignInputRaises1201) {
    struct Case {
        const char* label;
        const char* hex;
        const char* inner;
    };
    // Checks run in order, so a header has to be right up to the fault under test. 77 09 is 30473
    // = 31 * 983 and passes the check of 31 before method 7 stops it; 88 1C is 34844 = 31 * 1124,
    // and its high digit 8 asks for a window of 2^16 bytes. The gzip member has a wrong method
    // digit too, yet the header check speaks first: 1F 8B is 8075, 15 over a multiple of 31. In
    // the block type row, 07 is a final block of type 3.
    const Case kCases[] = {
        {"check not a multiple of 31", "780000000000", "Incorrect header check"},
        {"gzip member", "1F8B0800000000000003030000000000000000", "Incorrect header check"},
        {"method 7", "770900000000", "Unknown compression method"},
        {"64 KB window", "881C00000000", "Invalid window size"},
        {"preset dictionary", "78200000000100000000", "Missing dictionary"},
        {"block type 3", "789C070000000000000000", "Invalid block type"},
        {"literal/length code 286", "789C1B030000000000000000", "Invalid literal/length code"},
        {"distance code 30", "789C033E0000000000000000", "Invalid distance code"},
        {"stored length and complement disagree", "789C01FFFFFFFF616263",
         "Invalid stored block lengths"},
        {"Adler-32 of other data", "789C4B4C4A0600024D0128", "Incorrect data check"},
        {"nothing at all", "", "Incomplete or truncated data"},
        {"header alone", "789C", "Incomplete or truncated data"},
        {"stored block claims 65,535 bytes, 3 follow", "789C01FFFF0000616263",
         "Incomplete or truncated data"},
        {"no trailer", "789C4B4C4A0600", "Incomplete or truncated data"},
    };
    TBVXCompressionManager m;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ExpectEngineError([&] { Uncompress(m, FromHex(c.hex)); }, 1201, kUncompressPrefix, c.inner);
    }
    // The manager is sound again after every failure.
    EXPECT_EQ(Uncompress(m, FromHex("789C4B4C4A0600024D0127")), Text("abc"));
}

TEST(CompressionManager, EveryTruncationRaises1201) {
    TBVXCompressionManager m;
    const TBVXBytes data = Pseudorandom(3000, 5);
    for (int32_t level : {0, 1, 6, 9}) {
        m.SetCompressionLevel(level);
        const TBVXBytes z = Compress(m, data);
        // cut stops one short of the full size, so the last round lacks just the final checksum
        // byte and must still fail.
        for (size_t cut = 0; cut < z.size(); ++cut) {
            SCOPED_TRACE(::testing::Message() << "level " << level << ", " << cut << " bytes");
            const TBVXBytes part(z.begin(), z.begin() + static_cast<ptrdiff_t>(cut));
            EXPECT_THROW(
                {
                    try {
                        Uncompress(m, part);
                    } catch (const EBVXException& e) {
                        EXPECT_EQ(e.ErrorCode, 1201);
                        // Rethrown so that EXPECT_THROW sees it; the inner try is there to look at
                        // the code.
                        throw;
                    }
                },
                EBVXException);
        }
    }
}

TEST(CompressionManager, CorruptedStreamsFailCleanlyOrDecodeExactly) {
    // Flipped bytes anywhere in valid streams: each run either raises 1201
    // or gives back the original (a flip the format does not notice would
    // have to keep the Adler-32); never anything else, never a stray write.
    TBVXCompressionManager m;
    const TBVXBytes data = Repeat("Execute Statement; Prepare Script; Read BLOB. ", 300);
    // The fixed seed makes the damage the same from run to run; the unsigned product wraps by
    // definition.
    uint32_t seed = 1;
    for (int32_t level : {0, 1, 6, 9}) {
        m.SetCompressionLevel(level);
        const TBVXBytes z = Compress(m, data);
        for (int run = 0; run < 150; ++run) {
            TBVXBytes bad = z;
            for (int flips = 0; flips < 1 + run % 3; ++flips) {
                seed = seed * 1103515245u + 12345u;
                const size_t at = (seed >> 8) % bad.size();
                // One bit is flipped per step, and one to three steps make a run. Two flips may
                // hit the same bit and cancel out, so decoding to the original can be a correct
                // outcome.
                bad[at] = static_cast<uint8_t>(bad[at] ^ (1u << ((seed >> 4) % 8)));
            }
            SCOPED_TRACE(::testing::Message() << "level " << level << ", run " << run);
            try {
                EXPECT_EQ(Uncompress(m, bad), data);
            } catch (const EBVXException& e) {
                EXPECT_EQ(e.ErrorCode, 1201);
            }
        }
    }
}

TEST(CompressionManager, LentDestinationIsNeverWrittenPastItsBuffer) {
    TBVXCompressionManager m;
    const TBVXBytes data = Pseudorandom(1000, 9);
    const TBVXBytes z = Compress(m, data);

    // Room for everything: the bytes land in the caller's buffer.
    std::vector<uint8_t> room(1000, 0xAA);
    TBVXMemoryStream fits;
    fits.AttachMemory(room.data(), static_cast<int32_t>(room.size()),
                      static_cast<int32_t>(room.size()));
    TBVXMemoryStream source;
    Load(source, z);
    m.UncompressStream(source, fits);
    EXPECT_EQ(room, data);
    fits.DetachMemory();

    // Too little room: the stream refuses to grow a buffer it does not own;
    // the bytes around the lent buffer stay as they were.
    std::vector<uint8_t> block(1200, 0x55);
    // The lent 900 bytes lie between guards: indexes 0 to 99 in front and 1000 to 1199 behind.
    // Writing the full 1,000 bytes would spill into the rear guard.
    uint8_t* lent = block.data() + 100;
    TBVXMemoryStream small;
    small.AttachMemory(lent, 900, 900);
    TBVXMemoryStream again;
    Load(again, z);
    EXPECT_THROW(m.UncompressStream(again, small), platform::Exception);
    small.DetachMemory();
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(block[i], 0x55) << i;
    for (size_t i = 1000; i < block.size(); ++i) ASSERT_EQ(block[i], 0x55) << i;
}

TEST(CompressionManager, SourceAndDestinationMustDiffer) {
    TBVXCompressionManager m;
    TBVXMemoryStream s;
    Load(s, Text("abc"));
    // One stream has one position, so reading and writing through it could overwrite input not yet
    // read; the call is refused instead.
    EXPECT_THROW(m.CompressStream(s, s), platform::Exception);
    EXPECT_THROW(m.UncompressStream(s, s), platform::Exception);
}

TEST(CompressionManager, InflationStopsPastTheExpectedSize) {
    // A stream of a few kilobytes that inflates to 64 MiB, read by callers
    // that expect far less: inflation stops as soon as the output would pass
    // the size, having written no more than it.
    TBVXCompressionManager m;
    m.SetCompressionLevel(9);
    const TBVXBytes bomb = Compress(m, TBVXBytes(64 * 1024 * 1024, 0));
    ASSERT_LT(bomb.size(), 100000u);
    struct Case {
        int32_t expected;
        const char* inner;  // nullptr: the stream is read whole
    };
    // The bound is inclusive: with 67,108,864 expected bytes the stream passes, with one fewer it
    // is refused. A negative size counts as 0.
    const Case kCases[] = {
        {0, "Uncompressed data exceeds 0 bytes"},
        {1000, "Uncompressed data exceeds 1000 bytes"},
        {1000000, "Uncompressed data exceeds 1000000 bytes"},
        {64 * 1024 * 1024 - 1, "Uncompressed data exceeds 67108863 bytes"},
        {64 * 1024 * 1024, nullptr},
        {-7, "Uncompressed data exceeds 0 bytes"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expected);
        TBVXMemoryStream source, dest;
        Load(source, bomb);
        if (c.inner == nullptr) {
            m.UncompressStream(source, dest, c.expected);
            EXPECT_EQ(dest.Size(), 64 * 1024 * 1024);
            EXPECT_EQ(source.Remaining(), 0);
            continue;
        }
        ExpectEngineError([&] { m.UncompressStream(source, dest, c.expected); }, 1201,
                          kUncompressPrefix, c.inner);
        // Output may have been written before the error, though not past the bound, so a caller
        // cannot take dest to be empty after a failure.
        EXPECT_LE(dest.Size(), std::max(c.expected, 0));
        if (c.expected <= 1000000) {
            // Deflate packs at most about 1,032 bytes into one, so a million zeros need a little
            // under 1,000 bytes of input; 2,000 leaves room for reading ahead. The case of
            // 67,108,863 reads nearly the whole stream and is left out.
            EXPECT_LT(source.Position(), 2000);  // stopped early
        }
    }
    // Fewer bytes than expected are the caller's to judge.
    EXPECT_EQ(Uncompress(m, Compress(m, Text("abc"))), Text("abc"));
    TBVXMemoryStream source, dest;
    Load(source, Compress(m, Text("abc")));
    m.UncompressStream(source, dest, 1 << 20);
    EXPECT_EQ(Contents(dest), Text("abc"));
}

TEST(CompressionManager, InflationStopsPastTheLimitTheOwnerSets) {
    TBVXCompressionManager m;
    EXPECT_EQ(m.UncompressLimit(), 256 * 1024 * 1024);
    const TBVXBytes data = Repeat("Read BLOB. ", 100);  // 1,100 bytes
    const TBVXBytes z = Compress(m, data);
    // The data is exactly 1,100 bytes, so 1100 is the smallest limit that lets it through.
    m.SetUncompressLimit(1100);
    EXPECT_EQ(Uncompress(m, z), data);
    m.SetUncompressLimit(1099);
    ExpectEngineError([&] { Uncompress(m, z); }, 1201, kUncompressPrefix,
                      "Uncompressed data exceeds 1099 bytes");
    // An expected size above the owner's limit does not lift it.
    TBVXMemoryStream source, dest;
    Load(source, z);
    // The smaller of the two bounds counts: 1099, not 5000.
    ExpectEngineError([&] { m.UncompressStream(source, dest, 5000); }, 1201, kUncompressPrefix,
                      "Uncompressed data exceeds 1099 bytes");
    // A negative limit is stored as 0, which refuses output of even one byte.
    m.SetUncompressLimit(-1);
    EXPECT_EQ(m.UncompressLimit(), 0);
    ExpectEngineError([&] { Uncompress(m, z); }, 1201, kUncompressPrefix,
                      "Uncompressed data exceeds 0 bytes");
}

TEST(CompressionManager, NothingIsCompressedThatWouldBeRefusedWhenRead) {
    TBVXCompressionManager m;
    m.SetUncompressLimit(1100);
    struct Case {
        int32_t size;
        int32_t start;  // position of Source: only the bytes behind it count
        bool refused;
    };
    // What counts is size - start: 5000 - 3900 = 1100 passes, 5000 - 3899 = 1101 does not.
    const Case kCases[] = {
        {1100, 0, false},    {1101, 0, true},    {1101, 1, false},
        {5000, 3900, false}, {5000, 3899, true}, {0, 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.size << " from " << c.start);
        TBVXMemoryStream source, dest;
        Load(source, TBVXBytes(c.size, 'z'));
        source.SetPosition(c.start);
        if (!c.refused) {
            m.CompressStream(source, dest);
            EXPECT_EQ(Uncompress(m, Contents(dest)).size(), static_cast<size_t>(c.size - c.start));
            continue;
        }
        // The inner text is the one used when reading, but the code is 1200, since compressing is
        // what fails.
        ExpectEngineError([&] { m.CompressStream(source, dest); }, 1200, kCompressPrefix,
                          "Uncompressed data exceeds 1100 bytes");
        EXPECT_EQ(dest.Size(), 0);
        // Capacity 0 shows that the check comes before dest gets memory.
        EXPECT_EQ(dest.Capacity(), 0);
    }
}

TEST(CompressionManager, ProgressEventOnlyThroughDoProgress) {
    TBVXCompressionManager m;
    m.DoProgress(1, 2);  // unassigned: nothing happens
    int32_t calls = 0, done = 0, total = 0;
    m.OnProgress = [&](int32_t d, int32_t t) {
        ++calls;
        done = d;
        total = t;
    };
    m.DoProgress(5, 10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(done, 5);
    EXPECT_EQ(total, 10);
    // Neither direction reports progress.
    Uncompress(m, Compress(m, TBVXBytes(500000, 7)));
    EXPECT_EQ(calls, 1);
}

// A manager whose raising operations record the inner text.
class TRecordingManager : public TBVXCompressionManager {
  public:
    std::string Seen;
    // Switched off, the raisers return to their caller, and the manager must then raise by itself.
    bool RaiseOwn = true;
    void RaiseCompressError(const std::string& Message) override {
        Seen = "compress: " + Message;
        if (RaiseOwn) throw platform::Exception(Seen);
    }
    void RaiseUncompressError(const std::string& Message) override {
        Seen = "uncompress: " + Message;
        if (RaiseOwn) throw platform::Exception(Seen);
    }
};

TEST(CompressionManager, ErrorsGoThroughTheVirtualRaisers) {
    TRecordingManager m;
    try {
        m.SetCompressionLevel(11);
        ADD_FAILURE();
    } catch (const EBVXException&) {
        ADD_FAILURE() << "the override was bypassed";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "compress: Invalid compression level");
    }
    EXPECT_THROW(Uncompress(m, FromHex("780000000000")), platform::Exception);
    EXPECT_EQ(m.Seen, "uncompress: Incorrect header check");

    // An override that forgets to raise does not let the operation go on.
    m.RaiseOwn = false;
    ExpectEngineError([&] { Uncompress(m, FromHex("789C070000")); }, 1201, kUncompressPrefix,
                      "Invalid block type");
    // Seen shows that the override did run, so the engine error came after it had returned.
    EXPECT_EQ(m.Seen, "uncompress: Invalid block type");
    ExpectEngineError([&] { m.SetCompressionLevel(-3); }, 1200, kCompressPrefix,
                      "Invalid compression level");
    // Neither 11 nor -3 was stored; the level is still the initial 6.
    EXPECT_EQ(m.CompressionLevel(), 6);
}

}  // namespace
}  // namespace compression_test
}  // namespace dbengine
