// Fuzzing received messages: any bytes arriving on a connection are read as
// a message (header, chunks, deciphering, cutting, inflating) by a comms
// manager over a real socket. Never a crash or a read past the message; the
// message holds no more than what arrived and the chunk under way; every
// failure is a lost connection with one of the receiving texts, or error 1201
// for a payload that does not inflate within the limit.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/net/commsmanager.h"
#include "dbengine/net/socketwrappers.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzzing::Check;

struct TLost {};

class TFuzzCommsManager : public dbengine::TBVXCommsManager {
  public:
    using dbengine::TBVXCommsManager::TBVXCommsManager;
    void HandleTimeout(bool& StayConnected) override { StayConnected = false; }
    void SendProgress(int32_t, int32_t) override {}
    void ReceiveProgress(int32_t, int32_t) override {}
    void ConnectionLost(const std::string& Text) override {
        using namespace dbengine;
        Check(Text == BVX_SIGNATURE_MISSING_TEXT || Text == BVX_SIGNATURE_INVALID_TEXT ||
              Text == BVX_SIZE_INVALID_TEXT || Text == BVX_RECEIVE_ERROR_TEXT);
        throw TLost();
    }
};

struct TWorld {
    dbengine::TBVXEnvironment Environment;
    dbengine::TBVXCompressionManager Compressor;
    dbengine::TBVXEngineManagerSettings Settings{nullptr};
    TWorld() { Settings.SetEncryptionPassword("fuzz"); }
};

}  // namespace

// The first byte chooses the receiver's state: bit 0 encrypted connection,
// bit 1 no encryption, bit 2 follows compression, bit 3 the login limit of
// 64 KiB (else 1 MiB). The rest arrives on the connection, which then closes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > 200000) return 0;
    static TWorld* world = new TWorld();  // lives for the whole run
    const uint8_t flags = Data[0];
    const uint8_t* wire = Data + 1;
    const size_t wireSize = Size - 1;

    int ends[2];
    Check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
    int buffer = 512 * 1024;
    setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    size_t written = 0;
    while (written < wireSize) {
        const ssize_t n = send(ends[0], wire + written, wireSize - written, MSG_NOSIGNAL);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    close(ends[0]);

    dbengine::TBVXClientSocketWrapper socket(ends[1]);
    TFuzzCommsManager comms(world->Environment, world->Compressor, world->Settings);
    comms.Encrypted = (flags & 1) != 0;
    comms.NoEncryption = (flags & 2) != 0;
    comms.FollowCompression = (flags & 4) != 0;
    comms.SetReceiveLimit((flags & 8) != 0 ? dbengine::BVX_LOGIN_MESSAGE_LIMIT : 1 << 20);
    comms.Attach(&socket);
    comms.Timeout = 0;
    try {
        bool stay = false;
        comms.ReceiveMessage(stay);
        dbengine::TBVXCommsMemoryStream& message = *comms.ReceiveMsg;
        // What the message holds arrived: never the size a header claims.
        Check(message.Capacity() <= 8192 + static_cast<int32_t>(written) + 65536);
        if (!stay) return 0;
        Check(message.Size() == message.TotalSize);
        dbengine::TBVXCommsMemoryStream& opened = comms.OpenReceivedMessage();
        Check(opened.Position() == 32);
        Check(opened.Size() <= comms.ReceiveLimit());
        Check(comms.Compression >= 0 && comms.Compression <= 9);
        // Reading the payload's values stays inside it.
        std::string text;
        while (opened.Remaining() > 0) {
            const int32_t before = opened.Position();
            opened.ReadString(text);
            if (opened.Position() == before) break;
        }
    } catch (const TLost&) {
    } catch (const dbengine::EBVXException& e) {
        Check(e.ErrorCode == 1201);
    }
    return 0;
}
