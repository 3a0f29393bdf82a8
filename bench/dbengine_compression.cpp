// Speed of the compression manager on row-like data: compressing at a few
// levels and decompressing, between memory streams.
#include <benchmark/benchmark.h>

#include <string>

#include "dbengine/foundation/compression.h"
#include "dbengine/foundation/stream.h"

namespace {

using dbengine::TBVXCompressionManager;
using dbengine::TBVXMemoryStream;

// Repetitive text with some noise, like table rows and messages.
void FillRows(TBVXMemoryStream& s, int32_t size) {
    s.Granularity = 65536;
    // Sized first because the loop writes straight into Memory, which must already hold size
    // bytes.
    s.SetSize(size);
    const std::string row = "00042|Contents|Chapter 7: Printing a selection|";
    uint32_t seed = 12345;
    for (int32_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t c = static_cast<uint8_t>(row[static_cast<size_t>(i) % row.size()]);
        // The top four bits are zero for about one value in sixteen, and that byte becomes noise.
        // The fixed seed makes the data the same on each run.
        s.Memory[i] = (seed >> 28) == 0 ? static_cast<uint8_t>(seed >> 16) : c;
    }
}

void BM_CompressStream(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    TBVXCompressionManager m;
    m.SetCompressionLevel(static_cast<int32_t>(state.range(1)));
    TBVXMemoryStream source, dest;
    FillRows(source, size);
    dest.Granularity = 65536;
    for (auto _ : state) {
        source.SetPosition(0);
        // Without the rewind there would be nothing left to read after the first pass, and without
        // clearing, the output would not start afresh.
        dest.Clear();
        m.CompressStream(source, dest);
        benchmark::DoNotOptimize(dest.Memory);
    }
    state.SetBytesProcessed(state.iterations() * size);
    // Plain size over packed size, taken from the last pass: 65536 bytes packed into 16384 would
    // give 4.
    state.counters["ratio"] = static_cast<double>(size) / dest.Size();
}
BENCHMARK(BM_CompressStream)
    ->Args({65536, 1})
    ->Args({65536, 6})
    ->Args({65536, 9})
    ->Args({1 << 20, 6});

void BM_UncompressStream(benchmark::State& state) {
    const int32_t size = static_cast<int32_t>(state.range(0));
    TBVXCompressionManager m;
    TBVXMemoryStream plain, packed, dest;
    FillRows(plain, size);
    // Packed once, outside the timing and with no level set on the manager.
    m.CompressStream(plain, packed);
    dest.Granularity = 65536;
    for (auto _ : state) {
        packed.SetPosition(0);
        dest.Clear();
        m.UncompressStream(packed, dest);
        benchmark::DoNotOptimize(dest.Memory);
    }
    // Counts the unpacked bytes, so the speed compares directly with that of compressing.
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_UncompressStream)->Arg(65536)->Arg(1 << 20);

}  // namespace
