// Long documents: appending paragraphs (by the block and by the readers'
// path), the text-area width of every paragraph, building a table row by
// row and the number of every row, each grown to 100,000 elements. The time
// per element (items per second) should stay about flat as the size grows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_bare_document.h"

namespace {

using richtext::TLXORTFDataBlock;
using richtext::TParagraph;
using richtext::testing::TBareDocument;
using richtext::testing::TBareProps;

// A document with one block, made afresh for each measured run.
struct TLongDocument {
    TLongDocument() {
        doc.SetProps(&props);
        block = static_cast<TLXORTFDataBlock*>(doc.Add());
    }
    TBareProps props;
    TBareDocument doc;
    TLXORTFDataBlock* block;
};

void Sizes(benchmark::internal::Benchmark* b) {
    for (int64_t n : {1000, 10000, 100000}) b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

void BM_AppendPar(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        TLongDocument d;
        for (int64_t i = 0; i < n; ++i) d.block->AppendPar(false);
        benchmark::DoNotOptimize(d.block->GetLastPar());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendPar)->Apply(Sizes);

void BM_AppendParagraphAsReaders(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        TLongDocument d;
        for (int64_t i = 0; i < n; ++i) d.block->AppendParagraph(new TParagraph(&d.props, d.block));
        benchmark::DoNotOptimize(d.block->GetLastPar());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AppendParagraphAsReaders)->Apply(Sizes);

void BM_TextAreaWidthOfEveryParagraph(benchmark::State& state) {
    const int64_t n = state.range(0);
    TLongDocument d;
    std::vector<TParagraph*> pars;
    for (int64_t i = 0; i < n; ++i) pars.push_back(d.block->AppendPar(true));
    for (auto _ : state) {
        // As after an edit: nothing remembered from the last pass.
        richtext::NoteParagraphOrderChange();
        int64_t sum = 0;
        for (TParagraph* p : pars) sum += p->GetTextAreaWidth();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TextAreaWidthOfEveryParagraph)->Apply(Sizes);

// A table of N rows of two cells after the block's first paragraph.
TParagraph* BuildTable(TLongDocument& d, int64_t n) {
    TParagraph* table = TParagraph::CreateTable(d.block->GetFirstPar());
    for (int64_t i = 0; i < n; ++i) {
        richtext::TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
        builder->AddCell();
        builder->AddCell();
        TParagraph* row = TParagraph::EndRow(builder);
        if (i < 2) row->State().Include(richtext::kParHeaderRow);
    }
    return table;
}

void BM_TableOfRows(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        TLongDocument d;
        benchmark::DoNotOptimize(BuildTable(d, n));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TableOfRows)->Apply(Sizes);

void BM_RowNumberOfEveryRow(benchmark::State& state) {
    const int64_t n = state.range(0);
    TLongDocument d;
    TParagraph* table = BuildTable(d, n);
    for (auto _ : state) {
        richtext::NoteParagraphOrderChange();
        int64_t sum = 0;
        for (TParagraph* r = table->FirstChild(); r; r = r->Next()) sum += r->RowNumber();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RowNumberOfEveryRow)->Apply(Sizes);

}  // namespace
