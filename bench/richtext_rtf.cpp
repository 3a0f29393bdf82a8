// Reading a 1 MB RTF file, written here as word processors write one
// (font and colour tables, character and paragraph words in many groups,
// "\u" characters, tables, list paragraphs, fields and a hex picture), into
// a document, and a variant of it with several megabytes of hexadecimal
// picture data in a few large pictures; beside each `unrtf --text` and `pandoc -f rtf -t plain`
// read the same file as child processes, timed by their CPU time less that for a tiny file. A peer
// that is not installed (scripts/install-deps --peers) is reported and skipped. Prints our time,
// each peer's and the ratios. Font tables of 1,000, 10,000 and 30,000 entries, each a font of
// its own, print the time per entry too, so that growth beyond linear shows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/richtext_rtffile.h"
#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_undo_document.h"

namespace {

using bench_rtf::ChildCPU;
using bench_rtf::Clock;
using bench_rtf::GenerateRTF;
using bench_rtf::kTargetBytes;
using bench_rtf::OnPath;
using bench_rtf::Seconds;
using bench_rtf::TempFile;

// The file of GenerateRTF with Count pictures of Bytes bytes each, written
// in hexadecimal lines of 128 digits as word processors write them, before
// its closing brace.
std::string GeneratePictureRTF(size_t target, int32_t count, size_t bytes) {
    std::string rtf = GenerateRTF(target);
    rtf.resize(rtf.size() - 3);  // "}\r\n"
    static const char kHex[] = "0123456789abcdef";
    uint32_t seed = 12345;
    for (int32_t p = 0; p < count; ++p) {
        rtf +=
            "\\pard{\\*\\shppict{\\pict{\\*\\picprop}\\pngblip\\picw800\\pich600"
            "\\picwgoal12000\\pichgoal9000\r\n";
        for (size_t b = 0; b < bytes; ++b) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t v = (seed >> 16) & 0xFF;
            rtf += kHex[v >> 4];
            rtf += kHex[v & 15];
            if (b % 64 == 63) rtf += "\r\n";
        }
        rtf += "}}\\par\r\n";
    }
    rtf += "}\r\n";
    return rtf;
}

// A short text after a font table of Count entries, each a name of its own.
std::string GenerateFontTableRTF(int32_t count) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl";
    for (int32_t i = 0; i < count; ++i)
        rtf += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 Font Number " + std::to_string(i) +
               ";}\r\n";
    rtf += "}\\f0 Text after the font table.\\par}\r\n";
    return rtf;
}

struct TPeer {
    const char* Name;
    std::vector<std::string> Args;  // the file name is appended
};

// Reads RTF into a document per iteration, then times the peers on it.
// With Entries, times per entry are printed as well.
void ReadWithPeers(benchmark::State& state, const std::string& rtf, int64_t entries = 0) {
    richtext::testing::TUndoBodySetup keeper;
    richtext::StartupRichTextFormats();
    double ours = 0;
    int64_t paragraphs = 0;
    int64_t iterations = 0;
    for (auto _ : state) {
        richtext::testing::TUndoBodySetup s;
        s.doc.DisableUndo();
        platform::TMemoryStream in;
        in.WriteBuffer(rtf.data(), static_cast<int32_t>(rtf.size()));
        in.SetPosition(0);
        const auto start = Clock::now();
        richtext::TLXOLoadParams params;
        params.Stream = &in;
        params.Format = "RTF";
        if (!s.doc.LoadFromStream(params)) state.SkipWithError("the RTF file did not load");
        const auto end = Clock::now();
        ours += Seconds(start, end);
        ++iterations;
        state.SetIterationTime(Seconds(start, end));
        paragraphs = 0;
        for (int32_t b = 0; b < s.doc.Count(); ++b)
            if (s.doc.Blocks(b)->Kind() == richtext::TLXOPagePropertyKind::lxoIsBody)
                for (richtext::TParagraph* p = s.doc.Blocks(b)->FirstPar; p; p = p->NextPar())
                    ++paragraphs;
    }
    richtext::ShutdownRichTextFormats();
    ours /= static_cast<double>(iterations > 0 ? iterations : 1);
    state.counters["file_bytes"] = static_cast<double>(rtf.size());
    state.counters["paragraphs"] = static_cast<double>(paragraphs);
    state.counters["ours_ms"] = ours * 1000;
    std::printf("\nreading %zu bytes of RTF: ours %.2f ms (%lld paragraphs)\n", rtf.size(),
                ours * 1000, static_cast<long long>(paragraphs));
    if (entries > 0) {
        state.counters["ours_us_per_entry"] = ours * 1e6 / static_cast<double>(entries);
        std::printf("%lld entries: ours %.3f us per entry\n", static_cast<long long>(entries),
                    ours * 1e6 / static_cast<double>(entries));
    }

    const std::string big = TempFile("bench_richtext_rtf.rtf", rtf);
    const std::string tiny = TempFile("bench_richtext_rtf_tiny.rtf", "{\\rtf1\\ansi x\\par}");
    const TPeer peers[] = {
        {"unrtf", {"unrtf", "--text"}},
        {"pandoc", {"pandoc", "-f", "rtf", "-t", "plain"}},
    };
    for (const TPeer& peer : peers) {
        if (!OnPath(peer.Name)) {
            std::printf("%s: not installed (scripts/install-deps --peers), skipped\n", peer.Name);
            continue;
        }
        double best = -1;
        double base = -1;
        for (int32_t run = 0; run < 3; ++run) {
            std::vector<std::string> args = peer.Args;
            args.push_back(tiny);
            const double t0 = ChildCPU(args);
            args.back() = big;
            const double t1 = ChildCPU(args);
            if (t0 < 0 || t1 < 0) continue;
            if (base < 0 || t0 < base) base = t0;
            if (best < 0 || t1 < best) best = t1;
        }
        if (best < 0) {
            std::printf("%s: failed to read the file, skipped\n", peer.Name);
            continue;
        }
        const double theirs = best > base ? best - base : 0.0;
        state.counters[std::string(peer.Name) + "_ms"] = theirs * 1000;
        if (ours > 0) state.counters[std::string(peer.Name) + "_over_ours"] = theirs / ours;
        std::printf("%s: %.2f ms CPU (less %.2f ms for a tiny file); %.2f times ours\n", peer.Name,
                    theirs * 1000, base * 1000, ours > 0 ? theirs / ours : 0.0);
        if (entries > 0)
            std::printf("%s: %.3f us per entry\n", peer.Name,
                        theirs * 1e6 / static_cast<double>(entries));
    }
    std::remove(big.c_str());
    std::remove(tiny.c_str());
}

void BM_ReadOneMegabyteRTF(benchmark::State& state) {
    ReadWithPeers(state, GenerateRTF(kTargetBytes));
}
BENCHMARK(BM_ReadOneMegabyteRTF)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same text with four pictures of a megabyte each (eight megabytes of
// hexadecimal digits).
void BM_ReadRTFWithLargePictures(benchmark::State& state) {
    ReadWithPeers(state, GeneratePictureRTF(kTargetBytes, 4, 1024 * 1024));
}
BENCHMARK(BM_ReadRTFWithLargePictures)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Font tables: every entry is looked up in the document's font list.
void BM_ReadFontTable(benchmark::State& state) {
    ReadWithPeers(state, GenerateFontTableRTF(static_cast<int32_t>(state.range(0))),
                  state.range(0));
}
BENCHMARK(BM_ReadFontTable)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
