// Speed of compiling long conditions (OR chains, AND chains, IN lists of
// 1,000 to 16,000 terms): parse, validate and build, reported per term.
// The time per term should stay about flat as the condition grows.
//
// A flat chain deeper than MaxExprTreeDepth is refused, so the chains are
// written as flat runs of at most 500 terms in parentheses, joined by the
// same operator: the tree stays within the bound while every run is as long
// as a flat chain can be.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/support/dbengine_compile_fixture.h"

namespace {

using namespace dbengine;

constexpr int32_t kRun = 500;

// Count terms made by Term(i), joined by Op in runs of kRun.
template <class TermText>
std::string Chain(int32_t Count, const char* Op, TermText Term) {
    std::string text;
    for (int32_t i = 0; i < Count; ++i) {
        const bool runStart = i % kRun == 0;
        if (i > 0) {
            if (runStart) text += ")";
            text += " ";
            text += Op;
            text += " ";
        }
        if (runStart) text += "(";
        text += Term(i);
    }
    return text + ")";
}

std::string OrChain(int32_t Count) {
    return Chain(Count, "OR", [](int32_t i) { return "a = " + std::to_string(i); });
}

std::string AndChain(int32_t Count) {
    return Chain(Count, "AND", [](int32_t i) { return "a <> " + std::to_string(i); });
}

std::string InList(int32_t Count) {
    std::string text = "a IN (";
    for (int32_t i = 0; i < Count; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(i);
    }
    return text + ")";
}

// Compiles Text as a search condition of a query on T, then builds its text.
void CompileCondition(benchmark::State& State, const std::string& Condition) {
    const std::string text = "SELECT a FROM T WHERE " + Condition;
    for (auto _ : State) {
        TestCompiledExpr e;
        e.Grammar = FixtureGrammar::fgStatement;
        e.Flags = ppQueries | ppSchemaQualifier | ppTableQualifier;
        const std::string outcome = CompileOutcome(e, text);
        if (outcome != "ok") {
            State.SkipWithError(outcome.c_str());
            return;
        }
        std::string built;
        e.BuildText(nullptr, false, false, false, built);
        benchmark::DoNotOptimize(built);
    }
    // Seconds per term, scaled to nanoseconds.
    const auto terms = static_cast<double>(State.range(0));
    State.counters["ns_per_term"] = benchmark::Counter(
        terms * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Compiles the condition Make writes for State.range(0) terms.
void BM_Compile(benchmark::State& State, std::string (*Make)(int32_t)) {
    CompileCondition(State, Make(static_cast<int32_t>(State.range(0))));
}

// 1,000 to 16,000 terms.
void Sizes(benchmark::internal::Benchmark* B) {
    for (int64_t terms : {1000, 2000, 4000, 8000, 16000}) B->Arg(terms);
    B->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Compile, OrChain, &OrChain)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Compile, AndChain, &AndChain)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Compile, InList, &InList)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
