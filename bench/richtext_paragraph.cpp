// Typing into one paragraph: character by character at the end until it
// holds 100,000 characters, and into the middle of a paragraph of that size.
#include <benchmark/benchmark.h>

#include <string>

#include "richtext/model/paragraph.h"
#include "tests/support/richtext_style_doubles.h"

namespace {

using richtext::TParagraph;

void BM_TypeParagraphOf100000(benchmark::State& state) {
    richtext::testing::TTestProps props;
    const std::u16string key(1, u'x');
    for (auto _ : state) {
        TParagraph par(&props, nullptr);
        for (int32_t i = 0; i < 100000; ++i) par.InsertText(par.Count(), key, 1);
        benchmark::DoNotOptimize(par.Count());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_TypeParagraphOf100000)->Unit(benchmark::kMillisecond);

void BM_TypeIntoMiddleOf100000(benchmark::State& state) {
    richtext::testing::TTestProps props;
    TParagraph par(&props, nullptr);
    par.SetText(std::u16string(100000, u'a'), 1);
    const std::u16string key(1, u'x');
    for (auto _ : state) {
        par.InsertText(50000, key, 2);
        benchmark::DoNotOptimize(par.Count());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TypeIntoMiddleOf100000);

}  // namespace
