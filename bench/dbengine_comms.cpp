// Speed of the client/server message layer: messages of 100 bytes, 64 KB and
// 1 MB echoed over loopback through two comms managers at compression 0, 1
// and 6, enciphered and not, beside the same bytes echoed over plain
// sockets. Round trips per second, and the ratio plain / framed (the cost of
// framing, compression and the cipher).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/net/commsmanager.h"
#include "dbengine/net/socketwrappers.h"
#include "tests/support/dbengine_loopback_pair.h"

namespace {

using namespace dbengine;

// Round trips per second of the plain echo, by message size.
std::map<int64_t, double>& PlainRates() {
    static std::map<int64_t, double> rates;
    return rates;
}

using Pair = testing::TLoopbackPair;

// Repetitive row-like bytes with some noise.
std::vector<uint8_t> Rows(int64_t Size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(Size));
    const std::string row = "00042|Contents|Chapter 7: Printing a selection|";
    uint32_t seed = 12345;
    for (size_t i = 0; i < bytes.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = (seed >> 28) == 0 ? static_cast<uint8_t>(seed >> 16)
                                     : static_cast<uint8_t>(row[i % row.size()]);
    }
    return bytes;
}

// Moves Count bytes of Stream from its position, whole.
bool Whole(TBVXSocketWrapper& Socket, TBVXMemoryStream& Stream, int32_t Count, bool Sending) {
    const int32_t end = Stream.Position() + Count;
    while (Stream.Position() < end) {
        const int32_t step = std::min(65536, end - Stream.Position());
        const int32_t moved = Sending ? Socket.Send(Stream, step) : Socket.Receive(Stream, step);
        if (moved <= 0) return false;
    }
    return true;
}

// Echoes raw bytes on the server end of a pair until the client closes.
class PlainEcho {
  public:
    explicit PlainEcho(int64_t Size) : FSize(static_cast<int32_t>(Size)) {
        FThread = std::thread([this] {
            TBVXMemoryStream buffer;
            buffer.SetSize(FSize);
            for (;;) {
                buffer.SetPosition(0);
                if (!Whole(*FPair.Server, buffer, FSize, false)) break;
                buffer.SetPosition(0);
                if (!Whole(*FPair.Server, buffer, FSize, true)) break;
            }
        });
        const std::vector<uint8_t> bytes = Rows(Size);
        FOut.Write(bytes.data(), FSize);
        FIn.SetSize(FSize);
    }
    ~PlainEcho() {
        FPair.Client->Close(FPair.Client->Handle);
        FThread.join();
    }
    void RoundTrip() {
        FOut.SetPosition(0);
        Whole(*FPair.Client, FOut, FSize, true);
        FIn.SetPosition(0);
        Whole(*FPair.Client, FIn, FSize, false);
    }

  private:
    int32_t FSize;
    Pair FPair;
    TBVXMemoryStream FOut, FIn;
    std::thread FThread;
};

// Round trips per second of the plain echo of Size bytes, measured once.
double PlainRate(int64_t Size) {
    std::map<int64_t, double>& rates = PlainRates();
    auto found = rates.find(Size);
    if (found != rates.end()) return found->second;
    PlainEcho echo(Size);
    const int32_t trips = Size <= 1024 ? 5000 : Size <= 65536 ? 500 : 50;
    const auto start = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < trips; ++i) echo.RoundTrip();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return rates[Size] = trips / seconds;
}

void BM_PlainEcho(benchmark::State& state) {
    const int64_t size = state.range(0);
    PlainEcho echo(size);
    for (auto _ : state) echo.RoundTrip();
    state.counters["round_trips/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * size * 2);
}
BENCHMARK(BM_PlainEcho)->Arg(100)->Arg(65536)->Arg(1 << 20)->UseRealTime();

class TBenchComms : public TBVXCommsManager {
  public:
    using TBVXCommsManager::TBVXCommsManager;
    void HandleTimeout(bool& StayConnected) override { StayConnected = false; }
    void SendProgress(int32_t, int32_t) override {}
    void ReceiveProgress(int32_t, int32_t) override {}
    void ConnectionLost(const std::string& Text) override { throw std::runtime_error(Text); }
};

void BM_FramedEcho(benchmark::State& state) {
    const int64_t size = state.range(0);
    const auto level = static_cast<int32_t>(state.range(1));
    const bool enciphered = state.range(2) != 0;
    static TBVXEnvironment environment;
    TBVXEngineManagerSettings settings(nullptr);
    settings.SetEncryptionPassword("bench");
    TBVXCompressionManager clientCompressor, serverCompressor;
    Pair pair;
    TBenchComms client(environment, clientCompressor, settings);
    TBenchComms server(environment, serverCompressor, settings);
    client.Attach(pair.Client.get());
    server.Attach(pair.Server.get());
    client.Timeout = server.Timeout = 60;
    client.Compression = level;
    client.Encrypted = server.Encrypted = enciphered;
    server.FollowCompression = true;
    std::thread echo([&] {
        try {
            for (;;) {
                bool stay = false;
                server.ReceiveMessage(stay);
                if (!stay) break;
                TBVXCommsMemoryStream& request = server.OpenReceivedMessage();
                const int32_t payload = request.Size() - request.Position();
                server.BeginMessage(0);
                server.CurrentMessage().Write(request.Memory + request.Position(), payload);
                server.FinishMessage();
                server.SendMessage();
            }
        } catch (const std::exception&) {
            // The client closed the connection.
        }
    });
    const double plainRate = PlainRate(size);
    const std::vector<uint8_t> bytes = Rows(size);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        client.BeginMessage(33);
        client.CurrentMessage().Write(bytes.data(), static_cast<int32_t>(size));
        client.FinishMessage();
        client.SendMessage();
        bool stay = false;
        client.ReceiveMessage(stay);
        TBVXCommsMemoryStream& reply = client.OpenReceivedMessage();
        if (reply.Size() - 32 != size) state.SkipWithError("the echo differs");
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    pair.Client->Close(pair.Client->Handle);
    echo.join();
    state.counters["round_trips/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // How many plain round trips fit in the time of one framed round trip.
    if (state.iterations() > 0 && seconds > 0)
        state.counters["ratio"] = plainRate / (static_cast<double>(state.iterations()) / seconds);
    state.SetBytesProcessed(state.iterations() * size * 2);
}
// Arguments: message size, compression level, enciphered.
BENCHMARK(BM_FramedEcho)->ArgsProduct({{100, 65536, 1 << 20}, {0, 1, 6}, {0, 1}})->UseRealTime();

}  // namespace
