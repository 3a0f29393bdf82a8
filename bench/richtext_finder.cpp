// Replacing all occurrences of a frequent word over a 10,000-paragraph block
// with undo on, side by side with Qt's QTextDocument (find and QTextCursor
// insertText in one edit block), reporting our time, Qt's and their ratio;
// and MeasureWidths of a 200-row, 8-column table over the fixed-metric
// engine.
#include <benchmark/benchmark.h>

#include <QTextCursor>
#include <QTextDocument>
#include <cstdint>
#include <string>

#include "bench/qt_compare.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/tablewidths.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textfinder.h"
#include "tests/support/richtext_test_engine.h"
#include "tests/support/richtext_undo_document.h"

namespace {

using bench_qt::Clock;
using bench_qt::EnsureQtApplication;
using bench_qt::Report;
using bench_qt::Seconds;

// The body already has one paragraph, which takes the first line, so the fill loop starts at 1.
// With three matches a line, the expected count is 10000 * 3 = 30000; a new kLine needs a matching
// kPerLine, or the count checks report an error.
constexpr int32_t kParagraphs = 10000;
const char16_t kLine[] = u"the quick brown fox jumps over the lazy dog near the river bank";
// Occurrences of "the" per line.
constexpr int32_t kPerLine = 3;

void BM_ReplaceAllIn10000Paragraphs(benchmark::State& state) {
    EnsureQtApplication();
    double ours = 0, qt = 0;
    for (auto _ : state) {
        {
            richtext::testing::TUndoBodySetup s;
            // Undo is off while the block is filled and on again before the clock starts, so the
            // replacement is timed with undo but the filling is not recorded.
            s.doc.DisableUndo();
            s.body->GetFirstPar()->SetText(kLine, 0);
            for (int32_t i = 1; i < kParagraphs; ++i)
                s.body->AppendParagraph(nullptr)->SetText(kLine, 0);
            s.doc.EnableUndo();
            richtext::TLXOTextFinder& finder = *s.cursor.Finder();
            const auto start = Clock::now();
            // The group is opened and closed inside the timed span, as Qt's edit block is below,
            // so both sides pay for grouping their changes.
            s.doc.BeginUndoGroup();
            finder.Reset();
            const int32_t count = finder.ReplaceAll("the", "a");
            s.doc.EndUndoGroup();
            const auto end = Clock::now();
            if (count != kParagraphs * kPerLine) state.SkipWithError("wrong replacement count");
            ours += Seconds(start, end);
            // Manual time covers our replacement alone; Qt's time reaches the output through the
            // sums handed to Report.
            state.SetIterationTime(Seconds(start, end));
        }
        {
            QTextDocument doc;
            doc.setUndoRedoEnabled(true);
            bench_qt::FillQtLines(doc, kLine, kParagraphs);
            const auto start = Clock::now();
            // This cursor just opens and closes the edit block; the cursors returned by find make
            // the changes, and the block covers them because it belongs to the document.
            QTextCursor edit(&doc);
            edit.beginEditBlock();
            int32_t count = 0;
            QTextCursor found = doc.find(QStringLiteral("the"), 0);
            while (!found.isNull()) {
                // The found cursor has the match selected, so inserting replaces it and leaves the
                // cursor behind the new text, where the next find starts.
                found.insertText(QStringLiteral("a"));
                ++count;
                found = doc.find(QStringLiteral("the"), found);
            }
            edit.endEditBlock();
            const auto end = Clock::now();
            if (count != kParagraphs * kPerLine) state.SkipWithError("Qt's count differs");
            qt += Seconds(start, end);
        }
    }
    Report(state, ours, qt);
}
BENCHMARK(BM_ReplaceAllIn10000Paragraphs)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_MeasureWidthsOf200By8Table(benchmark::State& state) {
    richtext::testing::TUndoBodySetup s;
    richtext::testing::TTestEngine engine;
    // The document holds a plain pointer to a local engine. The engine is declared after s and so
    // destroyed first, which is why the pointer is cleared at the end.
    s.doc.ReferenceEngine = &engine;
    s.doc.DisableUndo();
    richtext::TParagraph* table = richtext::TParagraph::CreateTable(s.body->GetFirstPar());
    for (int32_t r = 0; r < 200; ++r) {
        richtext::TLXOTableRowStyle* row = table->BeginRow(nullptr, true);
        // Columns 0, 3 and 6 get the long text and the other five the short one, so the columns
        // differ in width.
        for (int32_t c = 0; c < 8; ++c)
            row->AddCell()->SetText(c % 3 == 0 ? u"a longer cell with several words" : u"short", 0);
        richtext::TParagraph::EndRow(row);
    }
    for (auto _ : state) {
        int32_t natural = 0, minimum = 0;
        benchmark::DoNotOptimize(richtext::MeasureWidths(table, 4000, true, natural, minimum));
    }
    s.doc.ReferenceEngine = nullptr;
}
BENCHMARK(BM_MeasureWidthsOf200By8Table)->Unit(benchmark::kMillisecond);

}  // namespace
