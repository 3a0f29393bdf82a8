// Writing RTF: the 1 MB file of the RTF reading benchmark read into a
// document and written back as RTF, beside LibreOffice converting the same
// file to RTF (`soffice --headless --convert-to rtf`) as a child process,
// timed by its CPU time less that for a tiny file; without LibreOffice
// (scripts/install-deps --peers) that is reported and skipped. Prints both
// times and the ratio. A second benchmark times the writing alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/richtext_rtffile.h"
#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_undo_document.h"

namespace {

using bench_rtf::ChildCPU;
using bench_rtf::Clock;
using bench_rtf::Seconds;

bool LoadRTF(richtext::testing::TUndoBodySetup& s, const std::string& rtf) {
    s.doc.DisableUndo();
    platform::TMemoryStream in;
    in.WriteBuffer(rtf.data(), static_cast<int32_t>(rtf.size()));
    in.SetPosition(0);
    richtext::TLXOLoadParams params;
    params.Stream = &in;
    params.Format = "RTF";
    return s.doc.LoadFromStream(params);
}

richtext::TLXORTFDataBlock* BodyOf(richtext::testing::TUndoBodySetup& s) {
    for (int32_t b = 0; b < s.doc.Count(); ++b)
        if (s.doc.Blocks(b)->Kind() == richtext::TLXOPagePropertyKind::lxoIsBody)
            return s.doc.Blocks(b);
    return nullptr;
}

// LibreOffice's CPU time converting File to RTF, less that for Tiny;
// negative when it is not installed or failed.
double LibreOfficeSeconds(const std::string& file, const std::string& tiny) {
    const std::string work = std::filesystem::temp_directory_path() / "bench_rtfwrite_lo";
    std::filesystem::create_directories(work);
    const std::vector<std::string> base = {
        "soffice",    "-env:UserInstallation=file://" + work + "/profile",
        "--headless", "--convert-to",
        "rtf",        "--outdir",
        work};
    double best = -1, baseline = -1;
    for (int32_t run = 0; run < 3; ++run) {
        std::vector<std::string> args = base;
        args.push_back(tiny);
        const double t0 = ChildCPU(args);
        args.back() = file;
        const double t1 = ChildCPU(args);
        if (t0 < 0 || t1 < 0) continue;
        if (baseline < 0 || t0 < baseline) baseline = t0;
        if (best < 0 || t1 < best) best = t1;
    }
    std::filesystem::remove_all(work);
    if (best < 0) return -1;
    return best > baseline ? best - baseline : 0.0;
}

// Read and write per iteration, then LibreOffice on the same file.
void BM_ReadAndWriteOneMegabyteRTF(benchmark::State& state) {
    richtext::testing::TUndoBodySetup keeper;
    richtext::StartupRichTextFormats();
    const std::string rtf = bench_rtf::GenerateRTF(bench_rtf::kTargetBytes);
    double ours = 0;
    int64_t iterations = 0;
    int64_t written = 0;
    for (auto _ : state) {
        richtext::testing::TUndoBodySetup s;
        const auto start = Clock::now();
        if (!LoadRTF(s, rtf)) state.SkipWithError("the RTF file did not load");
        platform::TMemoryStream out;
        if (!s.doc.SaveToStream(BodyOf(s), out, 0, 48, "", "RTF"))
            state.SkipWithError("the document did not save as RTF");
        const auto end = Clock::now();
        written = out.Size();
        ours += Seconds(start, end);
        ++iterations;
        state.SetIterationTime(Seconds(start, end));
    }
    richtext::ShutdownRichTextFormats();
    ours /= static_cast<double>(iterations > 0 ? iterations : 1);
    state.counters["file_bytes"] = static_cast<double>(rtf.size());
    state.counters["written_bytes"] = static_cast<double>(written);
    state.counters["ours_ms"] = ours * 1000;
    std::printf("\nreading and writing %zu bytes of RTF: ours %.2f ms (%lld bytes written)\n",
                rtf.size(), ours * 1000, static_cast<long long>(written));
    if (!bench_rtf::OnPath("soffice")) {
        std::printf("soffice: not installed (scripts/install-deps --peers), skipped\n");
        return;
    }
    const std::string big = bench_rtf::TempFile("bench_richtext_rtfwrite.rtf", rtf);
    const std::string tiny =
        bench_rtf::TempFile("bench_richtext_rtfwrite_tiny.rtf", "{\\rtf1\\ansi x\\par}");
    const double theirs = LibreOfficeSeconds(big, tiny);
    std::remove(big.c_str());
    std::remove(tiny.c_str());
    if (theirs < 0) {
        std::printf("soffice: failed to convert the file, skipped\n");
        return;
    }
    state.counters["soffice_ms"] = theirs * 1000;
    if (ours > 0) state.counters["soffice_over_ours"] = theirs / ours;
    std::printf("soffice --convert-to rtf: %.2f ms CPU; %.2f times ours\n", theirs * 1000,
                ours > 0 ? theirs / ours : 0.0);
}
BENCHMARK(BM_ReadAndWriteOneMegabyteRTF)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The writing alone, of the document read once.
void BM_WriteOneMegabyteRTF(benchmark::State& state) {
    richtext::testing::TUndoBodySetup keeper;
    richtext::StartupRichTextFormats();
    {
        richtext::testing::TUndoBodySetup s;
        if (!LoadRTF(s, bench_rtf::GenerateRTF(bench_rtf::kTargetBytes)))
            state.SkipWithError("the RTF file did not load");
        int64_t written = 0;
        for (auto _ : state) {
            platform::TMemoryStream out;
            const auto start = Clock::now();
            if (!s.doc.SaveToStream(BodyOf(s), out, 0, 48, "", "RTF"))
                state.SkipWithError("the document did not save as RTF");
            state.SetIterationTime(Seconds(start, Clock::now()));
            written = out.Size();
        }
        state.counters["written_bytes"] = static_cast<double>(written);
    }
    richtext::ShutdownRichTextFormats();
}
BENCHMARK(BM_WriteOneMegabyteRTF)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
