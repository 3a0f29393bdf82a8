// Typing with undo and structural edits, side by side with Qt's
// QTextDocument (QTextCursor, undo on): 20,000 characters typed one by one
// into a paragraph and then undone; Enter in the middle of a
// 200,000-character paragraph and joining it back. Each benchmark reports
// our time, Qt's time and their ratio (ours / Qt's).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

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

// A document with one body paragraph and a view with undo on.
struct TUndoSetup : richtext::testing::TUndoBodySetup {
    // The base class is constructed before this member, so body already exists when it is read
    // here.
    TParagraph* par = body->GetFirstPar();
};

using bench_qt::EnsureQtApplication;
using bench_qt::Report;
using bench_qt::Seconds;

constexpr int32_t kTyped = 20000;
constexpr int32_t kLong = 200000;

// Types through InsertText and takes everything back through the undo stack, then does the same
// with a QTextCursor. Each side gets a fresh document in its own block, so no undo history carries
// over between iterations or sides.
void BM_TypeAndUndo20000(benchmark::State& state) {
    EnsureQtApplication();
    double ours = 0, qt = 0;
    for (auto _ : state) {
        {
            TUndoSetup s;
            const auto start = Clock::now();
            for (int32_t i = 0; i < kTyped; ++i) {
                // InsertText gets its position from the caret but the loop moves the caret itself;
                // without the increment below every character would go in at the same place. The
                // letters cycle through a to z, so i = 27 types b.
                s.par->InsertText(s.cursor.CaretPos, std::u16string(1, u'a' + i % 26), 0);
                ++s.cursor.CaretPos;
            }
            while (s.doc.GetUndoStack()->CanUndo()) s.doc.Undo();
            const auto end = Clock::now();
            // Checked after the clock has stopped: a run whose undo did not empty the paragraph is
            // reported as an error instead of as a time.
            if (s.par->Count() != 0) state.SkipWithError("undo left text behind");
            ours += Seconds(start, end);
            // Only our share is handed to the framework as the iteration's time; Qt's share
            // reaches the output through Report alone.
            state.SetIterationTime(Seconds(start, end));
        }
        {
            QTextDocument doc;
            doc.setUndoRedoEnabled(true);
            QTextCursor cursor(&doc);
            const auto start = Clock::now();
            for (int32_t i = 0; i < kTyped; ++i)
                cursor.insertText(QString(QChar(static_cast<char16_t>(u'a' + i % 26))));
            while (doc.isUndoAvailable()) doc.undo(&cursor);
            const auto end = Clock::now();
            if (!doc.isEmpty()) state.SkipWithError("Qt's undo left text behind");
            qt += Seconds(start, end);
        }
    }
    Report(state, ours, qt);
}
BENCHMARK(BM_TypeAndUndo20000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_EnterAndJoinIn200000(benchmark::State& state) {
    EnsureQtApplication();
    TUndoSetup s;
    // Filled once, outside the timing. Every iteration splits and rejoins the paragraph, so the
    // next one starts again from the same 200,000 characters.
    s.par->SetText(std::u16string(kLong, u'a'), 0);
    QTextDocument doc;
    doc.setUndoRedoEnabled(true);
    doc.setPlainText(QString(kLong, QChar(u'a')));
    QTextCursor cursor(&doc);
    double ours = 0, qt = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // Splits at 100,000, so half of the text has to move to the new paragraph and back again.
        TParagraph* tail = s.par->SplitAt(kLong / 2, false);
        const bool joined = s.par->CombineWithNext();
        auto end = Clock::now();
        if (!tail || !joined || s.par->Count() != kLong)
            state.SkipWithError("split or join failed");
        ours += Seconds(start, end);
        state.SetIterationTime(Seconds(start, end));
        // Drops the undo records of this round outside the timed span, so that they do not pile up
        // over the 50 iterations. Qt's stacks are cleared below for the same reason.
        s.doc.ClearUndo();

        start = Clock::now();
        cursor.setPosition(kLong / 2);
        // insertBlock leaves the cursor at the start of the new block, so deletePreviousChar
        // removes the block separator and joins the two halves again.
        cursor.insertBlock();
        cursor.deletePreviousChar();
        end = Clock::now();
        if (doc.blockCount() != 1) state.SkipWithError("Qt's join failed");
        qt += Seconds(start, end);
        doc.clearUndoRedoStacks();
    }
    Report(state, ours, qt);
}
BENCHMARK(BM_EnterAndJoinIn200000)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace
