// MD5 digest and Blowfish cipher: the published test vectors, the key
// schedule's cyclic key, chaining and the digest's stream image.
#include "dbengine/foundation/digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/tests/bytes_text.h"
#include "platform/system/object.h"

namespace dbengine {
namespace digest_test {
namespace {

// ---- MD5 ----

TEST(Digest, GivesTheRfc1321TestSuite) {
    struct Case {
        const char* text;
        const char* md5;
    };
    // The 62-character text does not fit into one 64-byte block together with the padding byte and
    // the 8 length bytes (62 + 1 + 8 = 71), so its padding spills into a second block. The
    // 80-character text fills a block before any padding.
    const Case kCases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
        // The engine's default encryption password.
        {"mossyharbor", "AE68C721F5E0D61FD13F8DBC7CECE4B0"},
    };
    // One object serves all cases, so DigestText has to start afresh each time; state left from
    // the previous text would spoil the next digest.
    TBVXDigest d;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        d.DigestText(c.text);
        EXPECT_EQ(Hex(d.Digest), c.md5);
    }
}

TEST(Digest, HashesTextAsHeldAcrossBlockBoundaries) {
    TBVXDigest d;
    // A million bytes are exactly 15625 blocks of 64, so the padding and the length form a block
    // of their own.
    d.DigestText(std::string(1000000, 'a'));
    EXPECT_EQ(Hex(d.Digest), "7707D6AE4E027C70EEA2A935C2296F21");
    // Bytes with the high bit and embedded zeros are hashed as they are.
    d.DigestText(std::string("\x00\xFF\x80", 3));
    TBVXDigest pieces;
    pieces.Reset();
    const TBVXBytes bytes{0x00, 0xFF, 0x80};
    // The count, not the size of the array, decides how much is hashed: one byte is taken from an
    // array of three. The other two follow in the next call, giving the same three bytes in all.
    pieces.Update(bytes, 1);
    const TBVXBytes rest{0xFF, 0x80};
    pieces.Update(rest, 2);
    pieces.Finish();
    EXPECT_EQ(Hex(pieces.Digest), Hex(d.Digest));
}

TEST(Digest, UpdateInPiecesEqualsTheWholeText) {
    std::string text;
    // The step of 7 is odd, so the first 256 bytes run through every byte value once before the
    // pattern repeats.
    for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7 + 3);
    TBVXDigest whole;
    whole.DigestText(text);
    // The splits lie around the points where buffering changes: 64 and 128 end a block, and 56 is
    // where the length no longer fits behind the padding. At 0 and 300 one of the two pieces is
    // empty.
    const int kSplits[] = {0, 1, 55, 56, 63, 64, 65, 127, 128, 200, 300};
    for (int split : kSplits) {
        SCOPED_TRACE(split);
        TBVXDigest d;
        d.Reset();
        TBVXBytes first(text.begin(), text.begin() + split);
        TBVXBytes second(text.begin() + split, text.end());
        d.Update(first, split);
        d.Update(second, static_cast<int32_t>(second.size()));
        d.Finish();
        EXPECT_TRUE(d.SameDigest(whole));
    }
}

TEST(Digest, ResetAndFinishSetTheWorkingFields) {
    TBVXDigest d;
    // A new object is ready for Update without a call to Reset: the digest, count and buffer are
    // zero, and State holds the four MD5 starting words.
    EXPECT_EQ(d.Digest, TBVXBytes(16, 0));
    EXPECT_EQ(d.State, (TBVXLongWords{1732584193u, 4023233417u, 2562383102u, 271733878u}));
    EXPECT_EQ(d.Count, (TBVXLongWords{0, 0}));
    EXPECT_EQ(d.Buffer, TBVXBytes(64, 0));
    // The padding is a single 1 bit followed by zeros, so the first byte is 128 and the other 63
    // are 0.
    TBVXBytes pad(64, 0);
    pad[0] = 128;
    EXPECT_EQ(d.PadBlock, pad);

    d.Update(TBVXBytes{'a', 'b', 'c'}, 3);
    // Three bytes are 24 bits.
    EXPECT_EQ(d.Count, (TBVXLongWords{24, 0}));  // bits, low word first
    d.Finish();
    EXPECT_EQ(Hex(d.Digest), "900150983CD24FB0D6963F7D28E17F72");
    // Finish clears the working fields and keeps only Digest. State is then zero rather than the
    // starting words, so Reset must come before Update is used for another text.
    EXPECT_EQ(d.State, (TBVXLongWords{0, 0, 0, 0}));
    EXPECT_EQ(d.Count, (TBVXLongWords{0, 0}));
    EXPECT_EQ(d.Buffer, TBVXBytes(64, 0));
}

TEST(Digest, UpdateRaisesForACountOutsideTheArray) {
    TBVXDigest d;
    // A count beyond the array's two bytes, or a negative one, raises an exception instead of
    // reading outside the array.
    EXPECT_THROW(d.Update(TBVXBytes{1, 2}, 3), platform::Exception);
    EXPECT_THROW(d.Update(TBVXBytes{1, 2}, -1), platform::Exception);
}

TEST(Digest, DigestTextTwiceGivesIndependentDigests) {
    TBVXDigest d;
    d.DigestText("first text");
    d.DigestText("abc");
    EXPECT_EQ(Hex(d.Digest), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(Digest, SameDigestAndAssign) {
    TBVXDigest a, b, c;
    a.DigestText("signature");
    b.DigestText("signature");
    c.DigestText("other");
    EXPECT_TRUE(a.SameDigest(b));
    EXPECT_FALSE(a.SameDigest(c));
    // Assign replaces the old digest completely: a now equals c and no longer equals b, which it
    // matched before.
    a.Assign(c);
    EXPECT_TRUE(a.SameDigest(c));
    EXPECT_FALSE(a.SameDigest(b));
    EXPECT_EQ(a.Digest, c.Digest);
}

TEST(Digest, TravelsThroughAStreamAsSixteenRawBytes) {
    TBVXDigest d;
    d.DigestText("abc");
    TBVXMemoryStream s;
    // The result is the number of bytes written. No length or other header goes with them, so the
    // stream holds exactly the digest.
    EXPECT_EQ(d.WriteToStream(s), 16);
    EXPECT_EQ(s.Size(), 16);
    EXPECT_EQ(Hex(s.Memory, 16), "900150983CD24FB0D6963F7D28E17F72");

    s.SetPosition(0);
    TBVXDigest back;
    EXPECT_EQ(back.ReadFromStream(s), 16);
    EXPECT_TRUE(back.SameDigest(d));

    // A short read: the bytes not read keep their previous values.
    TBVXMemoryStream shortStream;
    shortStream.WriteFixedLengthBytes(TBVXBytes{0xAA, 0xBB, 0xCC}, 3);
    shortStream.SetPosition(0);
    TBVXDigest partial;
    // The object gets a known digest first, so that the bytes the short stream does not supply can
    // be recognised. Only 90 01 50 at the front is replaced by AA BB CC; the other 13 bytes stay.
    partial.DigestText("abc");
    EXPECT_EQ(partial.ReadFromStream(shortStream), 3);
    EXPECT_EQ(Hex(partial.Digest), "AABBCC983CD24FB0D6963F7D28E17F72");
}

// ---- Blowfish ----

// Schneier's published ECB vectors (Eric Young's set): key, plain, cipher.
struct EcbCase {
    const char* key;
    const char* plain;
    const char* cipher;
};
// Every entry is 16 hex digits, so each key is 8 bytes long and each plain and cipher text is one
// block.
const EcbCase kEcbCases[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

TEST(Blowfish, GivesSchneiersPublishedEcbVectors) {
    for (const EcbCase& c : kEcbCases) {
        SCOPED_TRACE(c.key);
        const TBVXBytes key = FromHex(c.key);
        TBVXBlowfish bf;
        // The null third argument means no initial vector; EncryptBlock and DecryptBlock treat
        // each block by itself and do not chain.
        bf.SetKey(key.data(), static_cast<int32_t>(key.size()), nullptr);
        TBVXBytes block = FromHex(c.plain);
        bf.EncryptBlock(block.data(), 0);
        EXPECT_EQ(Hex(block), c.cipher);
        // Both operations work in place, so decrypting the same buffer has to bring the plain text
        // back.
        bf.DecryptBlock(block.data(), 0);
        EXPECT_EQ(Hex(block), c.plain);
    }
}

TEST(Blowfish, GivesThePublishedVectorsForKeysOfOneToTwentyFourBytes) {
    const TBVXBytes key = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    const char* kCiphers[] = {
        "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
        "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
        "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
        "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
        "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
        "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
    };
    // The key is the first length bytes of the 24, so length 1 uses F0 alone and is checked
    // against entry 0. The plain text stays the same, and only the key length changes the result.
    for (int32_t length = 1; length <= 24; ++length) {
        SCOPED_TRACE(length);
        TBVXBlowfish bf;
        bf.SetKey(key.data(), length, nullptr);
        TBVXBytes block = FromHex("FEDCBA9876543210");
        bf.EncryptBlock(block.data(), 0);
        EXPECT_EQ(Hex(block), kCiphers[length - 1]);
    }
}

TEST(Blowfish, GivesThePublishedCbcVectorWithAnInitialVector) {
    const TBVXBytes key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
    const TBVXBytes iv = FromHex("FEDCBA9876543210");
    TBVXBlowfish bf;
    bf.SetKey(key.data(), 16, iv.data());
    // SetKey keeps the vector and also starts the chain with it. IV stays as it is, so that
    // ResetChain can return to it later.
    EXPECT_EQ(bf.IV, iv);
    EXPECT_EQ(bf.Chain, iv);
    std::string text = "7654321 Now is the time for ";
    TBVXBytes data(text.begin(), text.end());
    // The text has 28 characters, and the block calls work on 8 bytes at a time, so four zeros
    // fill it up to 32 bytes, or four blocks.
    data.resize(32, 0);
    const TBVXBytes plain = data;
    // The blocks must go in ascending order, because each one is combined with the cipher text of
    // the block before it.
    for (int32_t offset = 0; offset < 32; offset += 8) bf.EncryptBlockCBC(data.data(), offset);
    EXPECT_EQ(Hex(data), "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
    // Encryption leaves the chain at the last cipher block. Decryption has to begin from the
    // initial vector again, or the first block would come out wrong.
    bf.ResetChain();
    for (int32_t offset = 0; offset < 32; offset += 8) bf.DecryptBlockCBC(data.data(), offset);
    EXPECT_EQ(data, plain);
}

TEST(Blowfish, ChainsFromZerosWithoutAnInitialVectorAndRestarts) {
    const TBVXBytes key = FromHex("AE68C721F5E0D61FD13F8DBC7CECE4B0");
    TBVXBlowfish bf;
    bf.SetKey(key.data(), 16, nullptr);
    // Without an initial vector the chain starts from eight zero bytes.
    EXPECT_EQ(bf.IV, TBVXBytes(8, 0));
    // Sixteen characters make exactly two blocks, so no filling is needed.
    std::string text = "The engine strea";
    TBVXBytes data(text.begin(), text.end());
    const TBVXBytes plain = data;
    bf.EncryptBlockCBC(data.data(), 0);
    bf.EncryptBlockCBC(data.data(), 8);
    EXPECT_EQ(Hex(data), "0F896E2717CAA41DBC8C8C031909BDE1");
    bf.ResetChain();
    bf.DecryptBlockCBC(data.data(), 0);
    bf.DecryptBlockCBC(data.data(), 8);
    EXPECT_EQ(data, plain);
}

TEST(Blowfish, BlockOperationsReadTheHalvesBigEndian) {
    const TBVXBytes key = FromHex("0123456789ABCDEF");
    TBVXBlowfish bf;
    bf.SetKey(key.data(), 8, nullptr);
    // The same key and block as in the table above, given as two words. The cipher bytes
    // 61F9C3802281B096 come back as 0x61F9C380 and 0x2281B096, so the first byte of each half is
    // its highest.
    uint32_t left = 0x11111111, right = 0x11111111;
    bf.EncipherBlock(left, right);
    EXPECT_EQ(left, 0x61F9C380u);
    EXPECT_EQ(right, 0x2281B096u);
    bf.DecipherBlock(left, right);
    EXPECT_EQ(left, 0x11111111u);
    EXPECT_EQ(right, 0x11111111u);

    // At an offset inside a larger buffer, touching only those 8 bytes.
    TBVXBytes buffer(12, 0x11);
    // Offset 2 covers bytes 2 to 9 of the 12, so two bytes of 11 must survive on each side.
    bf.EncryptBlock(buffer.data(), 2);
    EXPECT_EQ(Hex(buffer), "111161F9C3802281B0961111");
    // Combining the cipher text with itself gives zeros, and only at the 8 bytes from the offset
    // on.
    TBVXBlowfish::XorBlock(buffer.data(), 2, FromHex("61F9C3802281B096").data());
    EXPECT_EQ(Hex(buffer), "111100000000000000001111");
}

TEST(Blowfish, UsesTheKeyCyclically) {
    // P[4] takes key bytes 0-3 again: a 16-byte key and the same key twice over
    // give the same schedule.
    const TBVXBytes key = FromHex("00112233445566778899AABBCCDDEEFF");
    TBVXBytes twice = key;
    twice.insert(twice.end(), key.begin(), key.end());
    TBVXBlowfish a, b;
    a.SetKey(key.data(), 16, nullptr);
    b.SetKey(twice.data(), 32, nullptr);
    // Both tables are compared, since P and S together make up the key schedule.
    EXPECT_EQ(a.P, b.P);
    EXPECT_EQ(a.S, b.S);
    TBVXBlowfish c;
    TBVXBytes other = key;
    // One changed bit in the first key byte, 00 to 01, must already lead to a different P. This
    // guards against a schedule that ignores the key and would pass the checks above.
    other[0] ^= 1;
    c.SetKey(other.data(), 16, nullptr);
    EXPECT_NE(a.P, c.P);
}

TEST(Blowfish, RaisesWhenUnkeyedOrGivenNoKey) {
    TBVXBlowfish bf;
    EXPECT_FALSE(bf.Keyed());
    TBVXBytes block(8, 0);
    // Block calls before SetKey raise an exception, whether they work on a buffer, with chaining
    // or on two words.
    EXPECT_THROW(bf.EncryptBlock(block.data(), 0), platform::Exception);
    EXPECT_THROW(bf.DecryptBlockCBC(block.data(), 0), platform::Exception);
    uint32_t l = 0, r = 0;
    EXPECT_THROW(bf.EncipherBlock(l, r), platform::Exception);
    const uint8_t key[1] = {7};
    // A length of zero is refused even with a valid pointer, and a null key even with a valid
    // length.
    EXPECT_THROW(bf.SetKey(key, 0, nullptr), platform::Exception);
    EXPECT_THROW(bf.SetKey(nullptr, 16, nullptr), platform::Exception);
    bf.ResetChain();  // harmless before SetKey
    // The refused calls do not spoil the object: it still accepts a key, here of the shortest
    // length, one byte.
    bf.SetKey(key, 1, nullptr);
    EXPECT_TRUE(bf.Keyed());
}

}  // namespace
}  // namespace digest_test
}  // namespace dbengine
