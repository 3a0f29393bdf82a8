// Reading a 1 MB RTF file, written here as word processors write one
// (font and colour tables, character and paragraph words in many groups,
// "\u" characters, tables, list paragraphs, fields and a hex picture), into
// a document, and a variant of it with several megabytes of hexadecimal
// picture data in a few large pictures; beside each `unrtf --text` and `pandoc -f rtf -t plain`
// read the same file as child processes, timed by their CPU time less that for a tiny file. A peer
// that is not installed (scripts/install-deps --peers) is reported and skipped. Prints our time,
// each peer's and the ratios.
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

#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_undo_document.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

constexpr size_t kTargetBytes = 1024 * 1024;

const char* const kSentences[] = {
    "The help system stores every page in its own format, ",
    "and this paragraph carries ordinary running text ",
    "with a few words set apart so that runs change now and then, ",
    "as they do in the pages of a real manual. ",
};

// An RTF document of about Target bytes as a word processor writes it.
std::string GenerateRTF(size_t target) {
    std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033"
        "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}"
        "{\\f2\\fmodern\\fcharset0 Courier New;}}\r\n"
        "{\\colortbl ;\\red0\\green0\\blue0;\\red192\\green0\\blue0;\\red0\\green112\\blue192;}\r\n"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1\r\n";
    int32_t n = 0;
    while (rtf.size() < target) {
        const int32_t kind = n % 10;
        const std::string counter = std::to_string(n);
        if (kind < 5) {
            // Formatted running text.
            rtf += "\\pard\\sa200\\sl276\\slmult1\\qj\\li" + std::to_string(360 * (n % 3)) +
                   "\\f0\\fs22\\lang1033 ";
            for (int32_t s = 0; s < 4; ++s) {
                rtf += "{\\b ";
                rtf += kSentences[(n + s) % 4];
                rtf += "}{\\i\\cf2 ";
                rtf += kSentences[(n + s + 1) % 4];
                rtf += "}{\\ul\\cf3 caf\\'e9 }";
                rtf += kSentences[(n + s + 2) % 4];
            }
            rtf +=
                "\\u8364?\\u8220?quoted\\u8221? \\u1044\\'3f\\u1077\\'3f\\u3042\\'3f "
                "{\\strike old}{\\super 2} paragraph " +
                counter + "\\par\r\n";
        } else if (kind == 5) {
            // A table of three rows of four cells with borders and shading.
            for (int32_t r = 0; r < 3; ++r) {
                rtf +=
                    "\\trowd\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw10 "
                    "\\trbrdrl\\brdrs\\brdrw10 \\trbrdrb\\brdrs\\brdrw10 "
                    "\\trbrdrr\\brdrs\\brdrw10 \\trpaddl108\\trpaddr108\\trpaddfl3\\trpaddfr3";
                if (r == 0) rtf += "\\trhdr";
                for (int32_t c = 1; c <= 4; ++c)
                    rtf +=
                        "\\clvertalc\\clbrdrt\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 "
                        "\\clbrdrb\\brdrs\\brdrw10 \\clbrdrr\\brdrs\\brdrw10 \\clcbpat3"
                        "\\clshdng1000\\cellx" +
                        std::to_string(2000 * c);
                rtf += "\r\n\\pard\\intbl\\widctlpar ";
                for (int32_t c = 0; c < 4; ++c)
                    rtf += "{\\b row " + std::to_string(r) + "} cell " + std::to_string(c) +
                           " of table " + counter + "\\cell ";
                rtf += "\\row\r\n";
            }
            rtf += "\\pard\\sa200\\sl276\\slmult1\\par\r\n";
        } else if (kind == 6) {
            // List paragraphs as Word writes them, with their list text.
            for (int32_t i = 0; i < 3; ++i)
                rtf +=
                    "{\\listtext\\f0 \\'b7\\tab}\\pard\\ls1\\fi-360\\li720\\sa200 "
                    "list item " +
                    std::to_string(i) + " of list " + counter + "\\par\r\n";
        } else if (kind == 7) {
            // A hyperlink and a page field.
            rtf += "\\pard\\sa200 See {\\field{\\*\\fldinst{HYPERLINK \"https://example.com/" +
                   counter +
                   "\"}}{\\fldrslt{\\ul\\cf3 the site}}} and page "
                   "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} for more.\\par\r\n";
        } else if (kind == 8) {
            // A small picture in hexadecimal.
            rtf +=
                "\\pard{\\*\\shppict{\\pict{\\*\\picprop}\\pngblip\\picw16\\pich16"
                "\\picwgoal240\\pichgoal240 ";
            for (int32_t line = 0; line < 8; ++line) {
                for (int32_t b = 0; b < 64; ++b) {
                    static const char kHex[] = "0123456789abcdef";
                    const int32_t v = (b * 7 + line * 13 + n) & 0xFF;
                    rtf += kHex[v >> 4];
                    rtf += kHex[v & 15];
                }
                rtf += "\r\n";
            }
            rtf += "}}{\\nonshppict{\\pict\\wmetafile8 0100}}\\par\r\n";
        } else {
            // A heading with keep and borders.
            rtf +=
                "\\pard\\keepn\\sb240\\sa120\\brdrb\\brdrs\\brdrw15\\brsp20 "
                "{\\b\\fs32\\cf1 Chapter " +
                counter + "}\\par\r\n";
        }
        ++n;
    }
    rtf += "}\r\n";
    return rtf;
}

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

std::string TempFile(const std::string& name, const std::string& bytes) {
    std::string path = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    path += "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        const size_t to = dirs.find(':', from);
        const std::string dir = dirs.substr(from, to == std::string::npos ? to : to - from);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return false;
}

// The CPU time (user and system, seconds) of a child process running Args
// with its output dropped; negative when it could not run or failed.
double ChildCPU(const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (::wait4(pid, &status, 0, &usage) < 0) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct TPeer {
    const char* Name;
    std::vector<std::string> Args;  // the file name is appended
};

// Reads RTF into a document per iteration, then times the peers on it.
void ReadWithPeers(benchmark::State& state, const std::string& rtf) {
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

}  // namespace

BENCHMARK_MAIN();
