// The message of the client/server protocol: golden bytes of its header and
// padding, the compression word, the payload cipher and the checks of a
// received header, built and opened through a comms manager.
#include "dbengine/net/commsstream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/net/tests/net_test_support.h"

namespace dbengine {
namespace commsstream_test {
namespace {

using net_test::MakeSettings;
using net_test::TRecordingCommsManager;
using Bytes = std::vector<uint8_t>;

// MD5 of "abc" (RFC 1321's test suite) and of "secret".
const Bytes kAbcDigest = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                          0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
// The login test compares this with the digest the settings derive from their encryption password,
// the key of the payload cipher there.
const Bytes kSecretDigest = {0x5e, 0xbe, 0x22, 0x94, 0xec, 0xd0, 0xe0, 0xf0,
                             0x8e, 0xab, 0x76, 0x90, 0xd2, 0xa6, 0xee, 0x69};

// The value goes through uint32_t so that the shifts bring in zero bits for a negative number too:
// -8, used below as a bad total, gives F8 FF FF FF.
Bytes Int32LE(int32_t Value) {
    const auto v = static_cast<uint32_t>(Value);
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// Joins the parts in the order given; an empty part adds nothing.
Bytes Concat(std::initializer_list<Bytes> Parts) {
    Bytes result;
    for (const Bytes& part : Parts) result.insert(result.end(), part.begin(), part.end());
    return result;
}

// With a 16-byte digest this makes 32 bytes: the total stands at offset 16, the data size at 20,
// the compression word at 24 and the code at 28. Nothing is checked here, so the tests can build
// headers that must be refused.
Bytes Header(const Bytes& Digest, int32_t Total, int32_t Data, int32_t Word, int32_t Code) {
    return Concat({Digest, Int32LE(Total), Int32LE(Data), Int32LE(Word), Int32LE(Code)});
}

// Copies from offset 0 whatever the stream's position, header included. The result stays valid
// when the manager reuses the buffer for its next message.
Bytes Content(const TBVXMemoryStream& Message) {
    return Bytes(Message.Memory, Message.Memory + Message.Size());
}

// Puts Wire into the manager's received message as if it had arrived, with
// its header taken over.
void Arrive(TBVXCommsManager& Manager, const Bytes& Wire) {
    // The wire must carry an acceptable header, since ReadHeader throws on a bad one and the
    // exception leaves this helper.
    TBVXCommsMemoryStream& message = *Manager.ReceiveMsg;
    message.Reset();
    // The size comes before the copy, so that Memory has room for all of Wire.
    message.SetSize(static_cast<int32_t>(Wire.size()));
    std::memcpy(message.Memory, Wire.data(), Wire.size());
    message.ReadHeader();
    // ReadHeader leaves the position at 32, just behind the header; a message that has arrived
    // whole stands at its end.
    message.SetPosition(message.Size());
}

TEST(CommsMessage, GoldenBytesOfAnEmptyRequestAndOfAOneBytePayload) {
    auto settings = MakeSettings("abc");
    TRecordingCommsManager comms(*settings);
    comms.Compression = 6;

    comms.BeginMessage(2);
    comms.FinishMessage();
    // Total and data size are both 32, the header alone. The word 60 reads as level 6 asked for
    // and level 0 used, because there is no payload to compress.
    EXPECT_EQ(Content(*comms.SendMsg), Header(kAbcDigest, 32, 32, 60, 2));
    EXPECT_EQ(comms.SendMsg->TotalSize, 32);
    EXPECT_EQ(comms.SendMsg->DataSize, 32);

    // A longer message first leaves its bytes in the buffer; the padding of
    // the next one is zero all the same.
    comms.BeginMessage(33);
    // These bytes fill offsets 32 to 131. The next message has its padding at offsets 33 to 39, so
    // padding that was not cleared would show up there as 0xFF.
    for (int i = 0; i < 100; ++i) comms.CurrentMessage().WriteByte(0xFF);
    // Level 0 gives the word 0 and an uncompressed payload, which lets the expected bytes of the
    // next message be written out by hand.
    comms.Compression = 0;
    comms.FinishMessage();
    comms.BeginMessage(33);
    comms.CurrentMessage().WriteByte(0xAB);
    comms.FinishMessage();
    // The data size is 32 + 1 = 33, and the total is that rounded up to the next multiple of 8,
    // which is 40. The seven bytes between them are the padding.
    EXPECT_EQ(Content(*comms.SendMsg),
              Concat({Header(kAbcDigest, 40, 33, 0, 33), {0xAB, 0, 0, 0, 0, 0, 0, 0}}));
    // Once the message is finished, the payload size is the total less the header, 40 - 32 = 8, so
    // it counts the padding.
    EXPECT_EQ(comms.SendMsg->GetPayloadSize(), 8);
}

TEST(CommsMessage, CompressionWordFollowsLevelAndPayloadSize) {
    struct Case {
        int32_t level;
        int32_t payload;
        int32_t word;
    };
    // The sizes sit on both sides of the two thresholds. At level 6, 16 bytes go uncompressed
    // (60), 17 and 1024 bytes use level 1 (61), and 1025 bytes use the full level (6). When the
    // used level equals the requested one, the word is that single digit.
    const Case cases[] = {
        {6, 5000, 6}, {6, 500, 61}, {6, 10, 60}, {6, 17, 61},  {6, 16, 60}, {6, 1024, 61},
        {6, 1025, 6}, {0, 5000, 0}, {0, 10, 0},  {1, 5000, 1}, {9, 20, 91},
    };
    auto settings = MakeSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.level << "/" << c.payload);
        TRecordingCommsManager sender(*settings);
        sender.Compression = c.level;
        sender.BeginMessage(33);
        Bytes payload(static_cast<size_t>(c.payload));
        // The pattern repeats every 7 bytes, so it compresses well, while neighbouring bytes
        // differ and a shifted payload would not compare equal.
        for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i % 7);
        sender.CurrentMessage().Write(payload.data(), c.payload);
        sender.FinishMessage();
        EXPECT_EQ(sender.SendMsg->CompressionWord, c.word);
        // The expected level in use is taken from the word, so one loop body serves both the
        // compressed and the plain cases.
        const int32_t used = UsedCompressionLevel(c.word);
        const Bytes sent = Content(*sender.SendMsg);
        if (used == 0) {
            // The comparison covers the payload's own length from offset 32 and leaves out the
            // padding behind it.
            EXPECT_TRUE(std::equal(payload.begin(), payload.end(), sent.begin() + 32));
        } else {
            // A zlib stream, which the receiver inflates back.
            EXPECT_EQ(sent[32], 0x78);
        }
        // The receiver's compression level is left unset on purpose: the word in the header has to
        // be enough to open the payload.
        TRecordingCommsManager receiver(*settings);
        Arrive(receiver, sent);
        TBVXCommsMemoryStream& opened = receiver.OpenReceivedMessage();
        EXPECT_EQ(opened.Position(), 32);
        // The opened size is 32 plus the original payload. For a payload of 10 bytes the six bytes
        // of padding are gone, and for a compressed one the stream has been replaced by what it
        // inflates to.
        EXPECT_EQ(Bytes(opened.Memory + 32, opened.Memory + opened.Size()), payload);
    }

    struct WordCase {
        int32_t word;
        int32_t used;
        int32_t requested;
    };
    // A word below 10 stands for both levels. In a word of two digits the tens are the requested
    // level and the units the used one, so 91 means 9 requested and 1 used.
    const WordCase words[] = {{0, 0, 0}, {6, 6, 6}, {9, 9, 9}, {60, 0, 6}, {61, 1, 6}, {91, 1, 9}};
    for (const WordCase& w : words) {
        SCOPED_TRACE(w.word);
        EXPECT_EQ(UsedCompressionLevel(w.word), w.used);
        EXPECT_EQ(RequestedCompressionLevel(w.word), w.requested);
    }
}

TEST(CommsMessage, LoginIsEncipheredUnderThePasswordWithItsHeaderInClear) {
    // The first argument is the signature, whose digest opens the header, and the second is the
    // encryption password, whose digest is the cipher key.
    auto settings = MakeSettings("abc", "secret");
    TRecordingCommsManager comms(*settings);
    comms.BeginMessage(BVX_MESSAGE_LOGIN);
    comms.CurrentMessage().WriteString("Administrator");
    comms.CurrentMessage().WriteString("pw");
    comms.FinishMessage();
    // Blowfish CBC, key MD5("secret"), zero IV, over the 23 payload bytes and
    // one zero byte of padding (computed apart from the engine).
    const Bytes enciphered = {0x8a, 0x8c, 0x1e, 0x6d, 0xd8, 0xf9, 0x1a, 0x10,
                              0xbc, 0xb0, 0xa8, 0xb2, 0x0c, 0x7d, 0x5d, 0xba,
                              0xd4, 0x69, 0x14, 0xed, 0x20, 0xdc, 0xea, 0x56};
    // Each string is written as a four-byte length and its characters, so the payload is 4 + 13 +
    // 4 + 2 = 23 bytes. That makes the data size 55 and the total 56. The header has to stay
    // readable because the receiver takes the sizes from it before it deciphers anything.
    EXPECT_EQ(Content(*comms.SendMsg), Concat({Header(kAbcDigest, 56, 55, 0, 3), enciphered}));
    EXPECT_EQ(Bytes(settings->EncryptionPasswordDigest().Digest), kSecretDigest);

    // The receiver shares the settings object, and with it the password digest needed to decipher.
    TRecordingCommsManager receiver(*settings);
    Arrive(receiver, Content(*comms.SendMsg));
    TBVXCommsMemoryStream& opened = receiver.OpenReceivedMessage();
    std::string user, password;
    opened.ReadString(user);
    opened.ReadString(password);
    EXPECT_EQ(user, "Administrator");
    EXPECT_EQ(password, "pw");
    // The size falls back from 56 to the data size of 55, which drops the padding byte that the
    // cipher needed to fill its last 8-byte block.
    EXPECT_EQ(opened.Size(), 55);

    // The same payload under NoEncryption goes out as it is.
    comms.NoEncryption = true;
    comms.BeginMessage(BVX_MESSAGE_LOGIN);
    comms.CurrentMessage().WriteString("Administrator");
    comms.FinishMessage();
    // The characters start at 36, behind the 32 header bytes and the four-byte length, and end
    // before 36 + 13 = 49.
    EXPECT_EQ(Bytes(comms.SendMsg->Memory + 36, comms.SendMsg->Memory + 49),
              Bytes({'A', 'd', 'm', 'i', 'n', 'i', 's', 't', 'r', 'a', 't', 'o', 'r'}));
}

TEST(CommsMessage, WhichMessagesAreEnciphered) {
    struct Case {
        int32_t code;
        bool noEncryption;
        bool encrypted;
        bool enciphered;
    };
    // The no-encryption flag wins over everything, even for the login code 3 with encryption on.
    // Without it, codes 3, 9000 and 9998 are enciphered whether or not the connection is
    // encrypted, while 0, 33, 800 and 9999 follow the connection's flag.
    const Case cases[] = {
        {2, true, false, false},     {3, true, true, false},     {3, false, false, true},
        {9000, false, false, true},  {9998, false, false, true}, {0, false, false, false},
        {9999, false, false, false}, {33, false, false, false},  {33, false, true, true},
        {0, false, true, true},      {800, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.code << " " << c.noEncryption << c.encrypted);
        EXPECT_EQ(IsEncipheredMessage(c.code, c.noEncryption, c.encrypted), c.enciphered);
    }
}

TEST(CommsMessage, ReceivedHeadersAreCheckedBeforeAnythingIsKept) {
    // The receiver is configured with its own signature; the engine's default
    // one is accepted as well.
    auto settings = MakeSettings("receiver");
    TBVXDigest defaultDigest;
    defaultDigest.DigestText(BVX_DEFAULT_SIGNATURE);
    TBVXDigest receiverDigest;
    receiverDigest.DigestText("receiver");
    const Bytes own = receiverDigest.Digest;
    const Bytes engine = defaultDigest.Digest;

    struct Case {
        const char* name;
        Bytes wire;
        const char* failure;  // nullptr: accepted
    };
    // A total must be a multiple of 8 from 32 up to 2147483608, and the data size must lie between
    // 32 and the total. 2147483616 is the next multiple of 8 above the largest one allowed. The
    // short header holds just the 16 digest bytes, and is reported as a missing signature although
    // those bytes are right.
    const Case cases[] = {
        {"own signature", Header(own, 32, 32, 0, 2), nullptr},
        {"default signature", Header(engine, 40, 33, 0, 2), nullptr},
        {"foreign signature", Header(kAbcDigest, 32, 32, 0, 2), BVX_SIGNATURE_INVALID_TEXT},
        {"total 24", Header(own, 24, 24, 0, 2), BVX_SIZE_INVALID_TEXT},
        {"total 2147483616", Header(own, 2147483616, 32, 0, 2), BVX_SIZE_INVALID_TEXT},
        {"total negative", Header(own, -8, 32, 0, 2), BVX_SIZE_INVALID_TEXT},
        {"total not of 8", Header(own, 36, 33, 0, 2), BVX_SIZE_INVALID_TEXT},
        {"data below 32", Header(own, 40, 31, 0, 2), BVX_SIZE_INVALID_TEXT},
        {"data beyond total", Header(own, 40, 41, 0, 2), BVX_SIZE_INVALID_TEXT},
        {"largest total", Header(own, 2147483608, 2147483600, 0, 2), nullptr},
        {"short header", Bytes(own.begin(), own.end()), BVX_SIGNATURE_MISSING_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream for each case keeps the fields and capacity of an earlier header out of the
        // next check.
        TBVXCommsMemoryStream message(*settings);
        message.SetSize(static_cast<int32_t>(c.wire.size()));
        std::memcpy(message.Memory, c.wire.data(), c.wire.size());
        if (c.failure == nullptr) {
            message.ReadHeader();
            EXPECT_EQ(message.Position(), 32);
            // Nothing is allocated for the bytes the header only announces.
            EXPECT_EQ(message.Capacity(), BVX_MESSAGE_GRANULARITY);
        } else {
            try {
                message.ReadHeader();
                ADD_FAILURE() << "accepted";
            } catch (const EBVXException&) {
                // A refused header must surface as a platform exception carrying the bare text. An
                // engine error has a code and a different text, so it counts as a failure here.
                ADD_FAILURE() << "an engine error";
            } catch (const platform::Exception& e) {
                EXPECT_STREQ(e.what(), c.failure);
            }
        }
    }
}

TEST(CommsMessage, OpeningFailsForPayloadsThatDoNotInflateOrInflateBeyondTheLimit) {
    auto settings = MakeSettings();
    TRecordingCommsManager sender(*settings);
    sender.Compression = 9;
    sender.BeginMessage(33);
    // A long run of zeros deflates to a tiny message, which makes the inflated size the thing the
    // limits below act on.
    const Bytes zeros(100000, 0);
    sender.CurrentMessage().Write(zeros.data(), static_cast<int32_t>(zeros.size()));
    sender.FinishMessage();
    const Bytes wire = Content(*sender.SendMsg);
    // The wire has to be far smaller than the limits of 100031 and 100032, otherwise those cases
    // would not show that the inflated size is what is measured.
    ASSERT_LT(wire.size(), 1000u);

    struct Case {
        const char* name;
        int32_t limit;  // 0: the default
        bool damage;
        int32_t code;  // 0: opens
    };
    // The limit counts the header as well: 32 + 100000 = 100032 just fits, and 100031 is one byte
    // too small.
    const Case cases[] = {
        {"whole", 0, false, 0},
        {"damaged", 0, true, 1201},
        {"beyond the login limit", BVX_LOGIN_MESSAGE_LIMIT, false, 1201},
        {"just within", 100032, false, 0},
        {"one byte short", 100031, false, 1201},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingCommsManager receiver(*settings);
        if (c.limit != 0) receiver.SetReceiveLimit(c.limit);
        Bytes bytes = wire;
        // Offsets 40 and 41 lie inside the compressed stream, behind the message header and the
        // two-byte zlib header. Arrive therefore still accepts the message, and the error comes
        // from opening it.
        if (c.damage) {
            bytes[40] ^= 0x5A;
            bytes[41] ^= 0xA5;
        }
        Arrive(receiver, bytes);
        try {
            TBVXCommsMemoryStream& opened = receiver.OpenReceivedMessage();
            // Reaching this line means the message opened, so a case that expects an error fails
            // here; a case that should open fails in the handler below if it throws.
            EXPECT_EQ(c.code, 0);
            EXPECT_EQ(opened.GetPayloadSize(), 100000);
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, c.code) << e.what();
        }
    }
}

TEST(CommsMessage, ReceiverFollowsTheRequestedLevelItKnows) {
    auto settings = MakeSettings();
    struct Case {
        int32_t word;
        int32_t compression;
    };
    // Empty payloads, sent uncompressed. 100 asks for level 10, which no
    // compressor has: the level stays.
    const Case cases[] = {{0, 0}, {60, 6}, {90, 9}, {30, 3}, {100, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        TRecordingCommsManager receiver(*settings);
        receiver.FollowCompression = true;
        receiver.Compression = 2;
        // The digest is taken from the settings so that the header passes the signature check
        // whatever signature they hold.
        Bytes wire = Header(settings->SignatureDigest().Digest, 32, 32, c.word, 0);
        Arrive(receiver, wire);
        receiver.OpenReceivedMessage();
        EXPECT_EQ(receiver.Compression, c.compression);
    }
}

TEST(CommsMessage, SavedMessageComesBackWithItsPositionAndTheBufferShrinksAtReset) {
    auto settings = MakeSettings();
    TRecordingCommsManager comms(*settings);
    comms.BeginMessage(251);
    const Bytes large(200000, 7);
    comms.CurrentMessage().Write(large.data(), static_cast<int32_t>(large.size()));
    // The position is moved away from the end, so that a restore which merely reopened the message
    // at its end or its start would be noticed.
    comms.CurrentMessage().SetPosition(1000);
    // The save has to come before the next BeginMessage, which starts the current message anew.
    comms.SaveCurrentMessage();
    comms.BeginMessage(5);
    // The large buffer is no longer held by the send message: its capacity is back at one granule
    // for the small message.
    EXPECT_EQ(comms.SendMsg->Capacity(), BVX_MESSAGE_GRANULARITY);
    comms.RestoreCurrentMessage();
    TBVXCommsMemoryStream& restored = comms.CurrentMessage();
    EXPECT_EQ(restored.Code, 251);
    // The 200000 payload bytes and the 32 of the header.
    EXPECT_EQ(restored.Size(), 200032);
    EXPECT_EQ(restored.Position(), 1000);
    EXPECT_EQ(restored.Memory[100000], 7);
}

TEST(CommsMessage, ServerErrorsOfTheEngineTable) {
    struct Case {
        TBVXErrorMessage message;
        std::vector<std::string> args;
        const char* shown;
    };
    const Case cases[] = {
        {TBVXErrorMessage::ClientConnectionLost,
         {BVX_RECEIVE_ERROR_TEXT},
         "Brevantix Error #1102 The client connection has been lost ('There was an error while "
         "receiving the stream')"},
        {TBVXErrorMessage::InvalidRequest,
         {},
         "Brevantix Error #1103 An invalid or unknown request was sent to the server"},
        {TBVXErrorMessage::AddressBlocked,
         {"10.0.0.7"},
         "Brevantix Error #1104 The IP address 10.0.0.7 is blocked"},
        {TBVXErrorMessage::EncryptionRequired,
         {},
         "Brevantix Error #1105 An encrypted connection is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        try {
            // The arguments are put into the table's text, and the thrown text adds the engine's
            // prefix and the error number in front. A message without placeholders takes an empty
            // list.
            RaiseError(c.message, c.args);
        } catch (const EBVXException& e) {
            EXPECT_STREQ(e.what(), c.shown);
            EXPECT_EQ(e.ErrorCode, ErrorCodeOf(c.message));
        }
    }
}

}  // namespace
}  // namespace commsstream_test
}  // namespace dbengine
