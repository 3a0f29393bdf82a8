// Speed of the memory stream's CRC-32, its in-place Blowfish encryption and
// the MD5 digest of a text.
#include <benchmark/benchmark.h>

#include <string>

#include "dbengine/foundation/digest.h"
#include "dbengine/foundation/stream.h"

namespace {

using dbengine::TBVXDigest;
using dbengine::TBVXMemoryStream;

// Fills the stream with repeatable pseudo-random bytes from a linear congruential generator with a
// fixed seed, so runs of one size work on the same data. Bits 16 to 23 of the state are kept,
// because the low bits of such a generator modulo 2^32 repeat after short periods.
void FillStream(TBVXMemoryStream& s, int32_t size) {
    s.Granularity = 65536;
    s.SetSize(size);
    uint32_t seed = 12345;
    for (int32_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        s.Memory[i] = static_cast<uint8_t>(seed >> 16);
    }
}

void BM_MemoryStreamCRC32(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    TBVXMemoryStream s;
    FillStream(s, size);
    for (auto _ : state) benchmark::DoNotOptimize(s.ComputeCRC32(0));
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_MemoryStreamCRC32)->Arg(4096)->Arg(1 << 20);

void BM_MemoryStreamEncrypt(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    TBVXMemoryStream s;
    FillStream(s, size);
    // The key digest is made before the loop, so its MD5 is not part of the encryption time.
    TBVXDigest key;
    key.DigestText("mossyharbor");
    s.SetEncryptionKey(key);
    for (auto _ : state) {
        // Encryption is in place, so from the second pass on the input is the previous pass's
        // output, not the filled bytes.
        s.SetPosition(0);
        s.Encrypt(0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_MemoryStreamEncrypt)->Arg(4096)->Arg(65536);

void BM_DigestText(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), 'x');
    TBVXDigest d;
    for (auto _ : state) {
        d.DigestText(text);
        benchmark::DoNotOptimize(d.Digest.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
// In MD5, 11 bytes and their padding fit one 64-byte block, while 4096 bytes take 65.
BENCHMARK(BM_DigestText)->Arg(11)->Arg(4096);

}  // namespace
