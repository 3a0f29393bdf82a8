// Selection and deletion through the editing cursor, side by side with Qt's
// QTextDocument (QTextCursor, undo on), over 10,000 paragraphs: a selection
// extended paragraph by paragraph as a mouse drag does, and deleting half
// the block followed by its undo. Each benchmark reports our time, Qt's time
// and their ratio (ours / Qt's).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/qt_compare.h"
#include "richtext/layout/engine.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/undo.h"
#include "tests/support/richtext_undo_document.h"

namespace {

using bench_qt::Clock;
using richtext::TParagraph;

// The drag benchmark only selects, so it keeps one document on each side and clears our selection
// after every iteration. The deletion benchmark changes its text, so it builds both documents anew
// each time. In both, the results are checked after the clock has stopped, and the library is
// given our span as the iteration's time while Qt's goes into the report alone.
constexpr int32_t kParagraphs = 10000;
// The offsets used below, 2, 3, 5 and 7, must lie inside this line, which has 43 characters.
const char16_t kLine[] = u"The quick brown fox jumps over the lazy dog";

// A document of 10,000 body paragraphs with a view whose undo is on.
struct TCursorSetup : richtext::testing::TUndoBodySetup {
    TCursorSetup() {
        doc.SuspendParUndo();
        for (int32_t i = 0; i < kParagraphs; ++i) {
            TParagraph* p = i == 0 ? body->GetFirstPar() : body->AppendParagraph(nullptr);
            p->SetText(kLine, 0);
            // Gives the benchmarks a paragraph by its index without walking the list inside the
            // timed spans.
            pars.push_back(p);
        }
        doc.ResumeParUndo();
        // The cursor gets a paragraph to stand in before the first MoveTo.
        cursor.CaretPar = pars[0];
    }
    std::vector<TParagraph*> pars;
};

using bench_qt::EnsureQtApplication;
using bench_qt::FillQtLines;
using bench_qt::Report;
using bench_qt::Seconds;

void BM_DragSelection10000(benchmark::State& state) {
    EnsureQtApplication();
    TCursorSetup s;
    QTextDocument doc;
    FillQtLines(doc, kLine, kParagraphs);
    double ours = 0, qt = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        s.cursor.MoveTo(s.pars[0], 2, false, false);
        s.cursor.BeginSelectionAt(s.pars[0], 2);
        // The anchor stays at offset 2 of the first paragraph while the end moves 9,999 times, at
        // last to offset 7 of paragraph 9,999.
        for (int32_t i = 1; i < kParagraphs; ++i) s.cursor.SelectTo(s.pars[i], 7, true);
        auto end = Clock::now();
        int32_t endPos = 0;
        // The end alone wouldn't show that the paragraphs between were marked, so the one in the
        // middle, 5,000, is tested as well.
        if (s.cursor.GetSelEnd(endPos) != s.pars[kParagraphs - 1] ||
            !s.pars[kParagraphs / 2]->State().Has(richtext::kParSelected))
            state.SkipWithError("the drag did not select");
        // Must follow the check, which reads the selection; the next drag then starts without one.
        s.cursor.HideSelection();
        ours += Seconds(start, end);
        state.SetIterationTime(Seconds(start, end));

        QTextCursor cursor(&doc);
        start = Clock::now();
        cursor.setPosition(2);
        // Qt's positions count through the whole document: the second block starts at 44, after 43
        // characters and a separator, so the first step goes to 51.
        for (QTextBlock b = doc.firstBlock().next(); b.isValid(); b = b.next())
            cursor.setPosition(b.position() + 7, QTextCursor::KeepAnchor);
        end = Clock::now();
        if (!cursor.hasSelection()) state.SkipWithError("Qt's drag did not select");
        qt += Seconds(start, end);
    }
    Report(state, ours, qt);
}
BENCHMARK(BM_DragSelection10000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DeleteHalfAndUndo10000(benchmark::State& state) {
    EnsureQtApplication();
    double ours = 0, qt = 0;
    for (auto _ : state) {
        {
            TCursorSetup s;
            const auto start = Clock::now();
            s.cursor.MoveTo(s.pars[0], 3, false, false);
            s.cursor.BeginSelectionAt(s.pars[0], 3);
            s.cursor.SelectTo(s.pars[kParagraphs / 2], 5, false);
            // The result is kept because the count can't tell a deletion that was undone from one
            // that never happened: both leave 10,000 paragraphs.
            const bool deleted = s.cursor.DeleteSelection(false, true);
            s.doc.Undo();
            const auto end = Clock::now();
            int32_t count = 0;
            // Counts the body's own list, since pars keeps its 10,000 pointers whatever happens to
            // the document.
            for (TParagraph* p = s.body->FirstPar; p; p = p->Next()) ++count;
            if (!deleted || count != kParagraphs) state.SkipWithError("delete and undo failed");
            ours += Seconds(start, end);
            state.SetIterationTime(Seconds(start, end));
        }
        {
            QTextDocument doc;
            FillQtLines(doc, kLine, kParagraphs);
            doc.setUndoRedoEnabled(true);
            // With the history empty, the one undo below can only take back the deletion.
            doc.clearUndoRedoStacks();
            QTextCursor cursor(&doc);
            const auto start = Clock::now();
            cursor.setPosition(3);
            const QTextBlock last = doc.findBlockByNumber(kParagraphs / 2);
            cursor.setPosition(last.position() + 5, QTextCursor::KeepAnchor);
            // Joins the start of block 0 to the rest of block 5,000, which leaves 5,000 blocks
            // until the undo brings back 10,000.
            cursor.removeSelectedText();
            doc.undo(&cursor);
            const auto end = Clock::now();
            if (doc.blockCount() != kParagraphs) state.SkipWithError("Qt's delete and undo failed");
            qt += Seconds(start, end);
        }
    }
    Report(state, ours, qt);
}
// Building the documents is outside the manual time, so the fixed count is what limits how often
// it is repeated.
BENCHMARK(BM_DeleteHalfAndUndo10000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
