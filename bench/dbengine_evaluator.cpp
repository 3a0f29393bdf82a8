// Speed of evaluating compiled WHERE conditions over a million in-memory rows,
// beside SQLite counting the same rows of an in-memory table with the same
// conditions; also reports the evaluator's heap allocations per row, which
// must stay 0 when the row holds fixed-width kinds only.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/allocations.h"
#include "bench/sqlite_compare.h"
#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/patterns.h"
#include "tests/support/dbengine_eval_fixture.h"

namespace {

using namespace dbengine;

// One generated row set feeds both engines: the evaluator gets it value by value inside the timed
// loop, SQLite as a table loaded beforehand. main registers a pair of benchmarks per entry of
// kConditions, and the entry's name ties together the benchmark names, the stored match counts and
// the closing report. The row set, the SQLite table and the counts are built at first use and kept
// for the process. The long-pattern benchmark stands apart, calling the matcher directly with no
// SQLite counterpart.
constexpr int32_t kRows = 1000000;
constexpr size_t kTextLength = 100;

// One row of the table in the evaluator's terms. Column h has no value of its own here: it is NULL
// when HNull is set and false otherwise, never true.
struct Row {
    int32_t A;
    int64_t C;  // ten-thousandths
    int16_t I;
    bool HNull;
    int32_t D;  // day number
    std::string B;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> r(kRows);
        // The fixed seed makes the same rows in every run, so match counts can be compared between
        // runs.
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after very few steps, so the lowest eight
            // are dropped.
            return seed >> 8;
        };
        int32_t first = 0, last = 0;
        (void)EncodeDayNumber(1990, 1, 1, false, first);  // valid dates
        (void)EncodeDayNumber(2029, 12, 31, false, last);
        for (int32_t n = 0; n < kRows; ++n) {
            Row& row = r[static_cast<size_t>(n)];
            const uint32_t s = next();
            row.A = static_cast<int32_t>(s % 1000);
            row.C = static_cast<int64_t>(s % 100000) * 100;  // two decimals, as c keeps
            row.I = static_cast<int16_t>(s % 300);
            row.HNull = (s & 16) != 0;
            // The span counts both end days, 14610 in all, so an offset of 0 to 14609 reaches
            // 1990-01-01 as well as 2029-12-31.
            row.D = first + static_cast<int32_t>(next() % static_cast<uint32_t>(last - first + 1));
            row.B.resize(kTextLength);
            // Letters a..h: about one text in four holds "abc".
            for (char& ch : row.B) ch = static_cast<char>('a' + next() % 8);
        }
        return r;
    }();
    return rows;
}

// One condition in both dialects.
struct Condition {
    // Also chooses the columns that BM_Evaluator fills, so a new name needs a look there.
    const char* Name;
    const char* Engine;
    const char* SQLite;
};

// AND binds tighter than OR, so h IS NULL restricts just the IN list in Mixed. The generated texts
// are all lower case, so SQLite's case-blind LIKE makes no difference. DateRange leaves June of
// 2001 to 2009, as its last part shuts out June 2000: 270 of 14610 days, or roughly 18,500 rows.
const Condition kConditions[] = {
    {"Mixed", "(a > 10 AND c < 500.5) OR a BETWEEN 100 AND 200 OR i IN (1, 2, 3) AND h IS NULL",
     "(a > 10 AND c < 500.5) OR a BETWEEN 100 AND 200 OR i IN (1, 2, 3) AND h IS NULL"},
    {"Like", "b LIKE '%abc%'", "b LIKE '%abc%'"},
    {"DateRange",
     "EXTRACT(YEAR FROM d) BETWEEN 2000 AND 2009 AND EXTRACT(MONTH FROM d) = 6 AND "
     "d >= DATE '2001-01-01'",
     "CAST(strftime('%Y', d) AS INTEGER) BETWEEN 2000 AND 2009 AND "
     "CAST(strftime('%m', d) AS INTEGER) = 6 AND d >= '2001-01-01'"},
};

// Matches per condition and engine, so that the closing report can check
// that both count the same rows.
std::map<std::string, int64_t>& Matches() {
    // Entries are overwritten when the library calls a benchmark function again with another
    // iteration count.
    static std::map<std::string, int64_t> matches;
    return matches;
}

void BM_Evaluator(benchmark::State& State, const Condition* Cond) {
    // Fetched before the timed loop, so generating the rows is not measured.
    const std::vector<Row>& rows = Rows();
    EvalFixture f(true);
    if (f.Compile(Cond->Engine) != "ok") {
        State.SkipWithError("the condition does not compile");
        return;
    }
    // References to the values the compiled condition reads; setting them is all it takes to
    // present the next row.
    TBVXContainedValue& a = f.Evaluator.Column("T", "a");
    TBVXContainedValue& c = f.Evaluator.Column("T", "c");
    TBVXContainedValue& i = f.Evaluator.Column("T", "i");
    TBVXContainedValue& h = f.Evaluator.Column("T", "h");
    TBVXContainedValue& b = f.Evaluator.Column("T", "b");
    TBVXContainedValue& d = f.Evaluator.Column("T", "d");
    const std::string name = Cond->Name;
    // Just the columns the condition uses are filled. Any name other than these two gets a, c, i
    // and h, so a new condition on b or d would need its own case here.
    const bool text = name == "Like";
    const bool date = name == "DateRange";
    int64_t matches = 0;
    int64_t allocations = 0;
    for (auto _ : State) {
        // Starts over in each pass, so the final number is that of one pass over the rows.
        matches = 0;
        const int64_t before = bench::AllocationCount();
        for (const Row& r : rows) {
            if (text) {
                b.SetAsString(r.B);
            } else if (date) {
                d.SetAsDate(r.D);
            } else {
                a.SetAsInteger(r.A);
                c.SetAsDecimal(r.C);
                i.SetAsSmallInt(r.I);
                // Both branches must set h, because the value object still holds what the previous
                // row left in it.
                if (r.HNull)
                    h.SetNull(true);
                else
                    h.SetAsBoolean(false);
            }
            f.Evaluator.Evaluate(f.Expr.Tree);
            TBVXValue& v = *f.Expr.Tree->Value;
            // As in a WHERE clause, a NULL result does not select the row, so it is tested before
            // the boolean is read.
            if (!v.IsNull() && v.GetBoolean()) ++matches;
        }
        // The count covers filling the columns as well as evaluating, and is later averaged over
        // all passes.
        allocations += bench::AllocationCount() - before;
    }
    Matches()["Evaluator/" + name] = matches;
    State.SetItemsProcessed(State.iterations() * kRows);
    State.counters["matches"] = static_cast<double>(matches);
    State.counters["allocs_per_row"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(State.iterations() * kRows));
}

// The in-memory SQLite table t with the same rows, loaded once.
sqlite3* SQLiteTable() {
    // A failed open is kept as null and not tried again; BM_SQLite tests for it.
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        if (sqlite3_open(":memory:", &handle) != SQLITE_OK) return static_cast<sqlite3*>(nullptr);
        sqlite3_exec(handle,
                     "CREATE TABLE t (a INTEGER, c REAL, i INTEGER, h INTEGER, b TEXT, d TEXT);"
                     "BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle, "INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        for (const Row& r : Rows()) {
            sqlite3_bind_int(insert, 1, r.A);
            // Back from ten-thousandths: 2345600 becomes 234.56.
            sqlite3_bind_double(insert, 2, static_cast<double>(r.C) / 10000.0);
            sqlite3_bind_int(insert, 3, r.I);
            if (r.HNull)
                sqlite3_bind_null(insert, 4);
            else
                sqlite3_bind_int(insert, 4, 0);
            // No copy is needed, as the text belongs to the static row set, which outlives the
            // load and does not change.
            sqlite3_bind_text(insert, 5, r.B.data(), static_cast<int>(r.B.size()), SQLITE_STATIC);
            const std::string day = DayNumberText(r.D);
            // Copied by SQLite, because day ends with this pass of the loop. The conditions rely
            // on year-month-day text, which strftime reads and which sorts by date.
            sqlite3_bind_text(insert, 6, day.data(), static_cast<int>(day.size()),
                              SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        return handle;
    }();
    return db;
}

void BM_SQLite(benchmark::State& State, const Condition* Cond) {
    sqlite3* db = SQLiteTable();
    sqlite3_stmt* query = nullptr;
    const std::string text = std::string("SELECT count(*) FROM t WHERE ") + Cond->SQLite;
    if (!db || sqlite3_prepare_v2(db, text.c_str(), -1, &query, nullptr) != SQLITE_OK) {
        State.SkipWithError("SQLite refuses the query");
        return;
    }
    int64_t matches = 0;
    for (auto _ : State) {
        // A single step scans the whole table and yields the one row with the count; the reset
        // makes the next iteration count afresh.
        if (sqlite3_step(query) == SQLITE_ROW) matches = sqlite3_column_int64(query, 0);
        sqlite3_reset(query);
    }
    sqlite3_finalize(query);
    Matches()["SQLite/" + std::string(Cond->Name)] = matches;
    State.SetItemsProcessed(State.iterations() * kRows);
    State.counters["matches"] = static_cast<double>(matches);
}

// LIKE's hardest pattern: '%', then Range(1) '_' and a 'b', against
// Range(0) 'a's; the answer is no match.
void BM_LikeLongPattern(benchmark::State& State) {
    const std::string text(static_cast<size_t>(State.range(0)), 'a');
    // A matcher that retries from each position walks all the '_' before it fails on the 'b':
    // about 5,000 starts times 5,000 characters for the first argument pair. The second pair is
    // ten times as long, so such a matcher would take a hundred times as long and a linear one ten
    // times.
    const std::string pattern = "%" + std::string(static_cast<size_t>(State.range(1)), '_') + "b";
    for (auto _ : State) benchmark::DoNotOptimize(MatchPattern(0, text, pattern, 0, '_', '%'));
}
BENCHMARK(BM_LikeLongPattern)
    ->Args({10000, 5000})
    ->Args({100000, 50000})
    ->Unit(benchmark::kMicrosecond);

// Per condition the rows per second of both and how many times SQLite's time
// the evaluator takes, with the rows each counted.
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%-10s %18s %18s %12s %s\n", "condition", "evaluator rows/s", "SQLite rows/s",
                "time ratio", "matches");
    for (const Condition& c : kConditions) {
        const std::string name = c.Name;
        const double ours = Reporter.Rate("BM_Evaluator/" + name);
        const double theirs = Reporter.Rate("BM_SQLite/" + name);
        // Skips a condition that lacks a rate on either side and protects the division below.
        if (ours <= 0 || theirs <= 0) continue;
        const int64_t m1 = Matches()["Evaluator/" + name];
        const int64_t m2 = Matches()["SQLite/" + name];
        // The rates are swapped to give a ratio of times: 5 million rows per second against
        // SQLite's 10 million prints 2.00x. A difference in matches adds a note to the line and
        // leaves the exit code alone.
        std::printf("%-10s %18.0f %18.0f %11.2fx %lld%s\n", c.Name, ours, theirs, theirs / ours,
                    static_cast<long long>(m1),
                    m1 == m2 ? "" : " (SQLite counts a different number!)");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // By reference, because the address is kept until the benchmarks run and must point into
    // kConditions, not at a loop copy.
    for (const Condition& c : kConditions) {
        benchmark::RegisterBenchmark((std::string("BM_Evaluator/") + c.Name).c_str(), BM_Evaluator,
                                     &c)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_SQLite/") + c.Name).c_str(), BM_SQLite, &c)
            ->Unit(benchmark::kMillisecond);
    }
    bench_sqlite::RatioReporter reporter("items_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, reporter);
}
