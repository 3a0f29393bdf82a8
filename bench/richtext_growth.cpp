// How the readers' time grows with inputs of one repeated shape: each shape
// (a font, colour or style table, deeply nested groups, long runs of one
// control word, many small tables, deep nesting of blocks and lists, many
// entities, one long line) is read at N and at 4N repetitions, best of three
// each. "growth" is the time per repetition at 4N over that at N: about 1
// for a reader linear in its input, 4 where it is quadratic. A shape whose
// growth stays above 2 is reported as an error, so that a reader gone
// quadratic shows in the run's summary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/model/document.h"
#include "richtext/model/startup.h"
#include "tests/support/richtext_undo_document.h"

namespace {

using Clock = std::chrono::steady_clock;

// The duration in double keeps fractions of a second, which the short reads need.
double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// One input shape. Make must accept any count, since it is called with N and with 4N, and must put
// that many repetitions into the input, or the growth figure means nothing.
struct TShape {
    const char* Name;
    const char* Format;
    int32_t N;  // the smaller count of repetitions
    std::function<std::string(int32_t)> Make;
};

// Joins head, n copies of unit and tail. The reserve covers the whole length, so the loop appends
// without moving the text.
std::string Repeat(const std::string& head, const std::string& unit, int32_t n,
                   const std::string& tail) {
    std::string out = head;
    out.reserve(head.size() + unit.size() * static_cast<size_t>(n) + tail.size());
    for (int32_t i = 0; i < n; ++i) out += unit;
    return out + tail;
}

// Like Repeat, but with the index 0 to n - 1 between before and after, for shapes whose units must
// differ. With before "\cellx" and after "0" the units are \cellx00, \cellx10, \cellx20, so the
// cell edges rise.
std::string Numbered(const std::string& head, const std::string& before, const std::string& after,
                     int32_t n, const std::string& tail) {
    std::string out = head;
    for (int32_t i = 0; i < n; ++i) out += before + std::to_string(i) + after;
    return out + tail;
}

const std::vector<TShape>& Shapes() {
    // Built on the first call and kept, so the list is ready when the registration below asks for
    // its size before main. A shape's place in it is its benchmark argument, so inserting one
    // shifts the arguments after it.
    static const std::vector<TShape> kShapes = {
        {"rtf_font_table", "RTF", 2000,
         [](int32_t n) {
             std::string rtf = "{\\rtf1\\ansi{\\fonttbl";
             for (int32_t i = 0; i < n; ++i)
                 rtf += "{\\f" + std::to_string(i) + "\\fnil Font " + std::to_string(i) + ";}";
             return rtf + "}\\f0 text\\par}";
         }},
        {"rtf_colour_table", "RTF", 5000,
         [](int32_t n) {
             std::string rtf = "{\\rtf1\\ansi{\\colortbl;";
             // Red counts through 0 to 255 and green steps up after each full round, so colours
             // stay distinct up to 65536 entries. The last of the 20000 at 4N, i = 19999, gives
             // red 31 and green 78.
             for (int32_t i = 0; i < n; ++i)
                 rtf += "\\red" + std::to_string(i % 256) + "\\green" +
                        std::to_string(i / 256 % 256) + "\\blue0;";
             return rtf + "}\\cf1 text\\par}";
         }},
        {"rtf_style_sheet", "RTF", 1000,
         [](int32_t n) {
             // The numbers differ while the style name stays the same. The text uses \s1, so n
             // must be at least 2 for that style to be defined.
             return Numbered("{\\rtf1\\ansi{\\stylesheet", "{\\s", " Style;}", n,
                             "}\\s1 text\\par}");
         }},
        {"rtf_nested_groups", "RTF", 20000,
         [](int32_t n) {
             // All n groups are open at once around a single character, so the depth reaches 80000
             // at 4N.
             return "{\\rtf1 " + std::string(static_cast<size_t>(n), '{') + "x" +
                    std::string(static_cast<size_t>(n), '}') + "}";
         }},
        {"rtf_nested_bold_groups", "RTF", 10000,
         [](int32_t n) { return Repeat("{\\rtf1 ", "{\\b x", n, std::string(n, '}') + "}"); }},
        {"rtf_run_of_par", "RTF", 5000,
         [](int32_t n) { return Repeat("{\\rtf1 ", "\\par ", n, "}"); }},
        {"rtf_run_of_bold", "RTF", 50000,
         [](int32_t n) { return Repeat("{\\rtf1 x", "\\b\\b0 ", n, "}"); }},
        {"rtf_run_of_tab", "RTF", 20000,
         [](int32_t n) { return Repeat("{\\rtf1 ", "\\tab ", n, "}"); }},
        {"rtf_run_of_cell", "RTF", 2000,
         [](int32_t n) {
             // The row definition comes once, with a single cell edge, while the cells that follow
             // it number n.
             return Repeat("{\\rtf1 \\trowd\\cellx1000\\intbl ", "x\\cell ", n, "\\row}");
         }},
        {"rtf_run_of_cellx", "RTF", 1000,
         [](int32_t n) {
             return Numbered("{\\rtf1 \\trowd", "\\cellx", "0", n, "\\intbl x\\cell\\row}");
         }},
        {"rtf_run_of_trowd", "RTF", 2000,
         [](int32_t n) {
             return Repeat("{\\rtf1 ", "\\trowd\\cellx1000\\intbl x\\cell\\row ", n, "}");
         }},
        {"rtf_run_of_pard", "RTF", 20000,
         [](int32_t n) { return Repeat("{\\rtf1 ", "\\pard\\li100\\ri100 x", n, "\\par}"); }},
        {"rtf_run_of_unicode", "RTF", 50000,
         [](int32_t n) { return Repeat("{\\rtf1 ", "\\u8364?", n, "\\par}"); }},
        {"rtf_fields", "RTF", 2000,
         [](int32_t n) {
             return Repeat("{\\rtf1 ", "{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}", n, "\\par}");
         }},
        {"rtf_list_paragraphs", "RTF", 2000,
         [](int32_t n) {
             return Repeat("{\\rtf1 ", "{\\listtext 1.\\tab}\\pard\\ls1\\ilvl0 item\\par ", n, "}");
         }},
        {"html_small_tables", "HTML", 500,
         [](int32_t n) {
             // These tables are closed one by one, so n counts neighbours; in html_nested_tables
             // the tags stay open and n is the depth.
             return Repeat("<html><body>", "<table><tr><td>x</td></tr></table>", n,
                           "</body></html>");
         }},
        {"html_nested_divs", "HTML", 2000,
         [](int32_t n) { return Repeat("<html><body>", "<div>x", n, "</body></html>"); }},
        {"html_nested_lists", "HTML", 500,
         [](int32_t n) { return Repeat("<html><body>", "<ul><li>x", n, "</body></html>"); }},
        {"html_nested_tables", "HTML", 50,
         [](int32_t n) { return Repeat("<html><body>", "<table><tr><td>x", n, "</body></html>"); }},
        {"html_unclosed_bold", "HTML", 5000,
         [](int32_t n) { return Repeat("<html><body><p>", "<b>x", n, "</p></body></html>"); }},
        {"html_paragraphs_with_style", "HTML", 5000,
         [](int32_t n) {
             return Repeat("<html><body>", "<p style=\"color:red;margin-left:10px\">x</p>", n,
                           "</body></html>");
         }},
        {"html_entities", "HTML", 50000,
         [](int32_t n) {
             return Repeat("<html><body><p>", "&amp;&#233;", n, "</p></body></html>");
         }},
        {"html_attributes", "HTML", 5000,
         [](int32_t n) {
             return Numbered("<html><body><p", " a", "=\"v\"", n, ">x</p></body></html>");
         }},
        {"html_style_rules", "HTML", 1000,
         [](int32_t n) {
             // The rules run from .c0 to .c(n-1) and the one paragraph uses .c1, so the input
             // grows in rules to parse and look through, not in text.
             return Numbered("<html><head><style>", ".c", " { color: red }\n", n,
                             "</style></head><body><p class=\"c1\">x</p></body></html>");
         }},
        {"text_one_long_line", "ANSI", 200000,
         [](int32_t n) { return std::string(static_cast<size_t>(n), 'x'); }},
        {"text_many_lines", "ANSI", 20000, [](int32_t n) { return Repeat("", "line\r\n", n, ""); }},
    };
    return kShapes;
}

// Seconds to read the bytes in the format into a fresh document, best of
// three.
double ReadSeconds(const std::string& bytes, const char* format) {
    // Larger than any real reading time, so the first run replaces it. The minimum is kept because
    // interruptions by other work can only lengthen a run.
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        // A new document for each run keeps one reading from adding to the content of the last;
        // building it and filling the stream stay outside the timed span.
        richtext::testing::TUndoBodySetup s;
        s.doc.DisableUndo();
        platform::TMemoryStream in;
        in.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        // Writing leaves the position at the end of the stream, so it is set back for the reader
        // to start at the first byte.
        in.SetPosition(0);
        richtext::TLXOLoadParams params;
        params.Stream = &in;
        params.Format = format;
        const auto start = Clock::now();
        s.doc.LoadFromStream(params);
        best = std::min(best, Seconds(start, Clock::now()));
    }
    return best;
}

void BM_ReaderGrowth(benchmark::State& state) {
    // The environment that the formats register with comes with the model, so this setup is made
    // before the startup call. It lives to the end of the function, past the matching shutdown.
    richtext::testing::TUndoBodySetup keeper;
    richtext::StartupRichTextFormats();
    const TShape& shape = Shapes()[static_cast<size_t>(state.range(0))];
    // Both inputs are built once, before the loop, so generating the text is in none of the times.
    const std::string small = shape.Make(shape.N);
    const std::string large = shape.Make(shape.N * 4);
    double smallSeconds = 0, largeSeconds = 0;
    for (auto _ : state) {
        smallSeconds = ReadSeconds(small, shape.Format);
        largeSeconds = ReadSeconds(large, shape.Format);
        // The time shown for the benchmark is that of the large input; the small one appears in
        // the counters.
        state.SetIterationTime(largeSeconds);
    }
    // Four times the repetitions should take four times as long, hence the division by 4. From 10
    // ms, a rise to 40 ms gives 1 and a rise to 160 ms gives 4. The lower bound keeps a zero time
    // from being a divisor.
    const double growth = largeSeconds / std::max(smallSeconds, 1e-9) / 4.0;
    state.SetLabel(shape.Name);
    state.counters["n"] = shape.N;
    state.counters["small_ms"] = smallSeconds * 1e3;
    state.counters["large_ms"] = largeSeconds * 1e3;
    // Microseconds per repetition in the large input: 40 ms at N = 2000 is 40000 / 8000 = 5.
    state.counters["us_per_unit_at_4n"] = largeSeconds * 1e6 / (shape.N * 4.0);
    state.counters["growth"] = growth;
    // Short runs are noise: only a large input that takes a while counts.
    if (growth > 2.0 && largeSeconds > 0.02)
        state.SkipWithError((std::string(shape.Name) + " grows faster than its input").c_str());
    richtext::ShutdownRichTextFormats();
}
// DenseRange includes its upper end, hence the - 1, and registers one run per shape, so new shapes
// are picked up without a change here. One iteration is enough because ReadSeconds repeats each
// reading itself.
BENCHMARK(BM_ReaderGrowth)
    ->DenseRange(0, static_cast<int64_t>(Shapes().size()) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
