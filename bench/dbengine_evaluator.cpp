// Speed of evaluating a compiled WHERE condition over a million in-memory
// rows; also reports the heap allocations per row, which must stay 0 when
// the row holds fixed-width kinds only.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/allocations.h"
#include "tests/support/dbengine_eval_fixture.h"

namespace {

using namespace dbengine;

constexpr int32_t kRows = 1000000;

struct Row {
    int32_t A;
    int64_t C;  // ten-thousandths
    int16_t I;
    bool HNull;
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> r(kRows);
        uint32_t seed = 12345;
        for (int32_t n = 0; n < kRows; ++n) {
            seed = seed * 1103515245u + 12345u;
            r[static_cast<size_t>(n)] = {static_cast<int32_t>(seed % 1000),
                                         static_cast<int64_t>(seed % 10000000),
                                         static_cast<int16_t>(seed % 300), (seed & 16) != 0};
        }
        return r;
    }();
    return rows;
}

void BM_WhereConditionOverRows(benchmark::State& State) {
    const std::vector<Row>& rows = Rows();
    EvalFixture f(true);
    if (f.Compile("(a > 10 AND c < 500.5) OR a BETWEEN 100 AND 200 OR i IN (1, 2, 3) "
                  "AND h IS NULL") != "ok") {
        State.SkipWithError("the condition does not compile");
        return;
    }
    TBVXContainedValue& a = f.Evaluator.Column("T", "a");
    TBVXContainedValue& c = f.Evaluator.Column("T", "c");
    TBVXContainedValue& i = f.Evaluator.Column("T", "i");
    TBVXContainedValue& h = f.Evaluator.Column("T", "h");
    int64_t matches = 0;
    int64_t allocations = 0;
    for (auto _ : State) {
        const int64_t before = bench::AllocationCount();
        for (const Row& r : rows) {
            a.SetAsInteger(r.A);
            c.SetAsDecimal(r.C);
            i.SetAsSmallInt(r.I);
            if (r.HNull)
                h.SetNull(true);
            else
                h.SetAsBoolean(false);
            f.Evaluator.Evaluate(f.Expr.Tree);
            TBVXValue& v = *f.Expr.Tree->Value;
            if (!v.IsNull() && v.GetBoolean()) ++matches;
        }
        allocations += bench::AllocationCount() - before;
    }
    benchmark::DoNotOptimize(matches);
    State.SetItemsProcessed(State.iterations() * kRows);
    State.counters["allocs_per_row"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(State.iterations() * kRows));
}
BENCHMARK(BM_WhereConditionOverRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
