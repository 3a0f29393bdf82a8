// Comms managers over a real TCP connection on 127.0.0.1: chunked transfers,
// time-outs, lost connections, progress, encryption and compression.
#include "dbengine/net/commsmanager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/net/tests/net_test_support.h"

namespace dbengine {
namespace commsmanager_test {
namespace {

using net_test::MakeSettings;
using net_test::TConnectionLostSignal;
using net_test::TLoopbackPair;
using net_test::TProgressReport;
using net_test::TRecordingCommsManager;
using Bytes = std::vector<uint8_t>;

Bytes Pattern(int32_t Count, uint32_t Seed) {
    Bytes bytes(static_cast<size_t>(Count));
    uint32_t x = Seed;
    for (size_t i = 0; i < bytes.size(); ++i) {
        x = x * 1103515245u + 12345u;
        // Runs of repeated values, so that compression has work to do.
        bytes[i] = static_cast<uint8_t>((i / 13) % 5 == 0 ? x >> 24 : i / 97);
    }
    return bytes;
}

void BuildMessage(TBVXCommsManager& Comms, int32_t Code, const Bytes& Payload) {
    Comms.BeginMessage(Code);
    Comms.CurrentMessage().Write(Payload.data(), static_cast<int32_t>(Payload.size()));
    Comms.FinishMessage();
}

Bytes Payload(TBVXCommsMemoryStream& Message) {
    return Bytes(Message.Memory + Message.Position(), Message.Memory + Message.Size());
}

// Writes raw bytes to a wrapper.
void SendRaw(TBVXSocketWrapper& Socket, const Bytes& Wire) {
    TBVXMemoryStream stream;
    stream.Write(Wire.data(), static_cast<int32_t>(Wire.size()));
    stream.SetPosition(0);
    while (stream.Position() < stream.Size())
        ASSERT_GT(Socket.Send(stream, stream.Size() - stream.Position()), 0);
}

// Reads exactly Count raw bytes from a wrapper.
Bytes ReceiveRaw(TBVXSocketWrapper& Socket, int32_t Count) {
    TBVXMemoryStream stream;
    stream.SetSize(Count);
    stream.SetPosition(0);
    while (stream.Position() < Count)
        if (Socket.Receive(stream, Count - stream.Position()) <= 0) break;
    return Bytes(stream.Memory, stream.Memory + stream.Position());
}

// Two recording comms managers over one loopback connection: the sender on
// the client's end, the receiver on the server's, both waiting 10 seconds.
struct Connected {
    std::unique_ptr<TBVXEngineManagerSettings> Settings;
    TLoopbackPair Pair;
    TRecordingCommsManager Sender;
    TRecordingCommsManager Receiver;
    explicit Connected(std::unique_ptr<TBVXEngineManagerSettings> ASettings = MakeSettings())
        : Settings(std::move(ASettings)), Sender(*Settings), Receiver(*Settings) {
        Sender.Attach(Pair.Client.get());
        Receiver.Attach(Pair.Server.get());
        Sender.Timeout = Receiver.Timeout = 10;
    }
};

TEST(CommsManager, AMessageCrossesInChunksOf65536BytesWithProgress) {
    Connected link;
    TRecordingCommsManager& sender = link.Sender;
    TRecordingCommsManager& receiver = link.Receiver;
    sender.SendProgressObj->MinReportInterval = 0;
    receiver.ReceiveProgressObj->MinReportInterval = 0;

    // 32 header bytes and 99,968 of payload: 100,000 bytes on the wire.
    const Bytes payload = Pattern(99968, 1);
    BuildMessage(sender, 251, payload);
    ASSERT_EQ(sender.SendMsg->TotalSize, 100000);
    bool stay = false;
    std::thread reading([&] { receiver.ReceiveMessage(stay); });
    sender.SendMessage();
    reading.join();

    const std::vector<TProgressReport> sent = {{0, 0}, {65536, 66}, {100000, 100}, {100000, 100}};
    EXPECT_EQ(sender.SendReports, sent);
    ASSERT_TRUE(stay);
    // The receiver asks for at most 65,536 bytes at a time (after the 32 of
    // the header) and reports each piece, from the start to the end.
    const auto& got = receiver.ReceiveReports;
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got.front(), (TProgressReport{0, 0}));
    EXPECT_EQ(got.back(), (TProgressReport{100000, 100}));
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_GE(got[i].Bytes, got[i - 1].Bytes);
        EXPECT_LE(got[i].Bytes - got[i - 1].Bytes, i == 1 ? 65536 + 32 : 65536);
    }
    EXPECT_EQ(Payload(receiver.OpenReceivedMessage()), payload);
    EXPECT_EQ(receiver.ReceiveMsg->Code, 251);
    EXPECT_TRUE(receiver.LostTexts.empty());
}

TEST(CommsManager, ProgressReportsOnlyAtStartAndEndWithinTheInterval) {
    Connected link;
    TRecordingCommsManager& sender = link.Sender;
    TRecordingCommsManager& receiver = link.Receiver;
    BuildMessage(sender, 251, Pattern(20000, 2));
    sender.SendMessage();
    bool stay = false;
    receiver.ReceiveMessage(stay);
    ASSERT_TRUE(stay);
    EXPECT_EQ(sender.SendReports,
              (std::vector<TProgressReport>{{0, 0}, {sender.SendMsg->Size(), 100}}));
    EXPECT_EQ(receiver.ReceiveReports,
              (std::vector<TProgressReport>{{0, 0}, {receiver.ReceiveMsg->TotalSize, 100}}));
}

TEST(CommsManager, SilenceAsksHandleTimeoutOncePerPeriod) {
    Connected link;
    TLoopbackPair& pair = link.Pair;
    TRecordingCommsManager& sender = link.Sender;
    TRecordingCommsManager& receiver = link.Receiver;
    receiver.Timeout = 1;
    receiver.GiveUpAtTimeout = 3;
    bool stay = true;
    receiver.ReceiveMessage(stay);
    EXPECT_FALSE(stay);
    ASSERT_EQ(receiver.TimeoutTicks.size(), 3u);
    for (size_t i = 1; i < receiver.TimeoutTicks.size(); ++i)
        EXPECT_GE(receiver.TimeoutTicks[i] - receiver.TimeoutTicks[i - 1], 900u);
    EXPECT_TRUE(receiver.LostTexts.empty());

    // A time-out in the middle of a message is asked too; giving up
    // abandons the message without a lost connection.
    BuildMessage(sender, 251, Pattern(100, 3));
    SendRaw(*pair.Client,
            Bytes(sender.SendMsg->Memory, sender.SendMsg->Memory + sender.SendMsg->Size() - 8));
    receiver.TimeoutTicks.clear();
    receiver.GiveUpAtTimeout = 1;
    receiver.ReceiveMessage(stay);
    EXPECT_FALSE(stay);
    EXPECT_EQ(receiver.TimeoutTicks.size(), 1u);
    EXPECT_TRUE(receiver.LostTexts.empty());
}

TEST(CommsManager, AMessageDeliveredInPiecesIsReadWhole) {
    // Where the sender pauses: inside the header, between header and body,
    // inside the body, or not at all (0 stands for the message's end).
    const std::vector<std::vector<size_t>> kPieces = {
        {5, 20, 31, 0}, {32, 0}, {32, 50, 51, 0}, {40, 0}, {0},
    };
    for (const std::vector<size_t>& ends : kPieces) {
        SCOPED_TRACE(::testing::PrintToString(ends));
        Connected link;
        TRecordingCommsManager& sender = link.Sender;
        TRecordingCommsManager& receiver = link.Receiver;
        TLoopbackPair& pair = link.Pair;
        const Bytes payload = Pattern(40, 4);
        BuildMessage(sender, 33, payload);
        const Bytes wire(sender.SendMsg->Memory, sender.SendMsg->Memory + sender.SendMsg->Size());
        std::thread writing([&] {
            size_t at = 0;
            for (size_t end : ends) {
                if (end == 0) end = wire.size();
                SendRaw(*pair.Client, Bytes(wire.begin() + at, wire.begin() + end));
                at = end;
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
        });
        bool stay = false;
        receiver.ReceiveMessage(stay);
        writing.join();
        ASSERT_TRUE(stay);
        EXPECT_TRUE(receiver.LostTexts.empty());
        EXPECT_EQ(Payload(receiver.OpenReceivedMessage()), payload);
    }
}

// What a peer sends before it closes, and what the receiver then reports.
struct LostCase {
    const char* name;
    int32_t sendCount;  // bytes of a valid 200-byte message; -1: a foreign signature
    int32_t limit;      // 0: the default
    const char* text;
};
const LostCase kLostCases[] = {
    {"20 bytes", 20, 0, BVX_SIGNATURE_MISSING_TEXT},
    {"nothing", 0, 0, BVX_SIGNATURE_MISSING_TEXT},
    {"mid-message", 100, 0, BVX_RECEIVE_ERROR_TEXT},
    {"foreign signature", -1, 0, BVX_SIGNATURE_INVALID_TEXT},
    {"above the limit", 200, 64, BVX_SIZE_INVALID_TEXT},
};

// The case's bytes arrive at Receiver, whose peer then closes; Receiver
// waits for a message.
void ReceiveFromClosingPeer(TBVXCommsManager& Receiver, const LostCase& c, bool& Stay) {
    auto signed_ = MakeSettings(c.sendCount < 0 ? "foreign" : "");
    TRecordingCommsManager sender(*signed_);
    BuildMessage(sender, 33, Pattern(168, 5));
    Bytes wire(sender.SendMsg->Memory, sender.SendMsg->Memory + sender.SendMsg->Size());
    if (c.sendCount >= 0) wire.resize(static_cast<size_t>(c.sendCount));
    TLoopbackPair pair;
    Receiver.Attach(pair.Server.get());
    Receiver.Timeout = 10;
    if (c.limit != 0) Receiver.SetReceiveLimit(c.limit);
    SendRaw(*pair.Client, wire);
    pair.Client->Close(pair.Client->Handle);
    Stay = true;
    try {
        Receiver.ReceiveMessage(Stay);
    } catch (...) {
        Receiver.Detach();
        throw;
    }
    Receiver.Detach();
}

TEST(CommsManager, APeerThatClosesEarlyIsAConnectionLostWithItsText) {
    auto settings = MakeSettings();
    for (const LostCase& c : kLostCases) {
        SCOPED_TRACE(c.name);
        TRecordingCommsManager receiver(*settings);
        bool stay = true;
        EXPECT_THROW(ReceiveFromClosingPeer(receiver, c, stay), TConnectionLostSignal);
        EXPECT_EQ(receiver.LostTexts, std::vector<std::string>{c.text});

        // A handler that does not raise ends the receive all the same.
        TRecordingCommsManager lenient(*settings);
        lenient.RaiseOnLost = false;
        ReceiveFromClosingPeer(lenient, c, stay);
        EXPECT_FALSE(stay);
        EXPECT_EQ(lenient.LostTexts, std::vector<std::string>{c.text});
    }
}

TEST(CommsManager, OnTheServerALostConnectionIsError1102AndSilenceGivesUp) {
    auto settings = MakeSettings();
    TBVXCompressionManager compressor;
    for (const LostCase& c : kLostCases) {
        SCOPED_TRACE(c.name);
        TBVXServerCommsManager server(TRecordingCommsManager::SharedEnvironment(), compressor,
                                      *settings);
        bool stay = true;
        try {
            ReceiveFromClosingPeer(server, c, stay);
            ADD_FAILURE() << "received";
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, 1102);
            EXPECT_EQ(e.ErrorMsg,
                      std::string("The client connection has been lost ('") + c.text + "')");
        }
    }

    // Before the login a server takes no message above 64 KiB.
    TLoopbackPair pair;
    TBVXServerCommsManager server(TRecordingCommsManager::SharedEnvironment(), compressor,
                                  *settings);
    EXPECT_EQ(server.ReceiveLimit(), BVX_LOGIN_MESSAGE_LIMIT);
    EXPECT_EQ(compressor.UncompressLimit(), BVX_LOGIN_MESSAGE_LIMIT - 32);
    EXPECT_TRUE(server.FollowCompression);
    server.Attach(pair.Server.get());
    server.Timeout = 10;
    TRecordingCommsManager client(*settings);
    client.Attach(pair.Client.get());
    BuildMessage(client, 33, Bytes(BVX_LOGIN_MESSAGE_LIMIT, 1));
    std::thread sending([&] {
        try {
            client.SendMessage();
        } catch (const TConnectionLostSignal&) {
            // The server may drop the connection before all is sent.
        }
    });
    bool stay = true;
    try {
        server.ReceiveMessage(stay);
        ADD_FAILURE() << "received";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 1102);
        EXPECT_NE(e.ErrorMsg.find(BVX_SIZE_INVALID_TEXT), std::string::npos);
    }
    pair.Server->Close(pair.Server->Handle);
    sending.join();

    // Silence: the server gives the connection up at the first time-out.
    TLoopbackPair silent;
    TBVXServerCommsManager waiting(TRecordingCommsManager::SharedEnvironment(), compressor,
                                   *settings);
    waiting.Attach(silent.Server.get());
    waiting.Timeout = 1;
    stay = true;
    waiting.ReceiveMessage(stay);
    EXPECT_FALSE(stay);
}

TEST(CommsManager, HandshakesInClearLoginEncipheredAndEverythingOnEncryptedConnections) {
    struct Case {
        const char* name;
        int32_t code;
        bool noEncryption;
        bool encrypted;
        bool enciphered;
    };
    const Case cases[] = {
        {"connect handshake", 2, true, false, false},
        {"login", 3, false, false, true},
        {"login prompt", 9000, false, false, true},
        {"prompt answer", 9998, false, false, true},
        {"login reply", 0, false, false, false},
        {"request", 33, false, false, false},
        {"request, encrypted", 33, false, true, true},
        {"reply, encrypted", 0, false, true, true},
        {"reconnect handshake, encrypted", 5, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connected link(MakeSettings("", "the password"));
        TLoopbackPair& pair = link.Pair;
        TRecordingCommsManager& sender = link.Sender;
        TRecordingCommsManager& receiver = link.Receiver;
        sender.NoEncryption = receiver.NoEncryption = c.noEncryption;
        sender.Encrypted = receiver.Encrypted = c.encrypted;
        const Bytes payload = Pattern(40, 6);
        BuildMessage(sender, c.code, payload);
        sender.SendMessage();
        // What went over the wire.
        const Bytes wire = ReceiveRaw(*pair.Server, sender.SendMsg->Size());
        ASSERT_EQ(wire.size(), 72u);
        const bool clear = std::equal(payload.begin(), payload.end(), wire.begin() + 32);
        EXPECT_EQ(clear, !c.enciphered);
        // The same bytes as received by a comms manager of the same state.
        SendRaw(*pair.Client, wire);
        bool stay = false;
        receiver.ReceiveMessage(stay);
        ASSERT_TRUE(stay);
        EXPECT_EQ(Payload(receiver.OpenReceivedMessage()), payload);
    }
}

TEST(CommsManager, PayloadsArriveIdenticalAtEveryLevelEncipheredOrNot) {
    Connected link(MakeSettings("both ends", "key"));
    TRecordingCommsManager& client = link.Sender;
    TRecordingCommsManager& server = link.Receiver;
    server.FollowCompression = true;
    for (int32_t level : {0, 1, 6}) {
        for (bool encrypted : {false, true}) {
            for (int32_t size : {0, 10, 17, 500, 5000, 300000}) {
                SCOPED_TRACE(::testing::Message() << level << " " << encrypted << " " << size);
                client.Compression = level;
                client.Encrypted = server.Encrypted = encrypted;
                const Bytes payload = Pattern(size, static_cast<uint32_t>(size + level));
                BuildMessage(client, 33, payload);
                std::thread sending([&] { client.SendMessage(); });
                bool stay = false;
                server.ReceiveMessage(stay);
                sending.join();
                ASSERT_TRUE(stay);
                EXPECT_EQ(Payload(server.OpenReceivedMessage()), payload);
                // The server follows the level the client asked for and
                // answers with it.
                EXPECT_EQ(server.Compression, level);
                BuildMessage(server, 0, payload);
                EXPECT_EQ(RequestedCompressionLevel(server.SendMsg->CompressionWord), level);
                std::thread answering([&] { server.SendMessage(); });
                client.ReceiveMessage(stay);
                answering.join();
                ASSERT_TRUE(stay);
                EXPECT_EQ(Payload(client.OpenReceivedMessage()), payload);
            }
        }
    }
}

TEST(CommsManager, SendingToAPeerThatWentAwayIsAConnectionLostNotASignal) {
    Connected link;
    TLoopbackPair& pair = link.Pair;
    TRecordingCommsManager& sender = link.Sender;
    pair.Server->Close(pair.Server->Handle);
    BuildMessage(sender, 33, Pattern(1 << 20, 7));
    // The first bytes may still be taken before the system sees the peer's
    // end; the send fails by the time the megabyte is through.
    EXPECT_THROW(sender.SendMessage(), TConnectionLostSignal);
    ASSERT_EQ(sender.LostTexts.size(), 1u);
    EXPECT_EQ(sender.LostTexts[0].rfind("Socket error: ", 0), 0u) << sender.LostTexts[0];
    EXPECT_NE(sender.LostTexts[0].find("on API 'send'"), std::string::npos);
    EXPECT_FALSE(pair.Client->Open);
    // Sending again on the closed socket moves nothing.
    sender.LostTexts.clear();
    EXPECT_THROW(sender.SendMessage(), TConnectionLostSignal);
    EXPECT_EQ(sender.LostTexts, std::vector<std::string>{BVX_SEND_ERROR_TEXT});
}

}  // namespace
}  // namespace commsmanager_test
}  // namespace dbengine
