// One character typed as a real key event into a shown editor holding a
// document of about 50 pages, at its start, in its middle and at its end,
// and into documents of 5, 50 and 200 pages in their middle, until the
// delayed updates have run and the window has repainted; beside Qt's
// QTextEdit (offscreen, setHtml of the same paragraphs) taking the same key
// and repainting; the same with a table after every tenth paragraph. Prints the time of each and
// their ratio, and ours up to the key's own repaint before the forced one (key_ms).
// How many keys the engine showed in place, by a partial pass and by a
// complete one is printed too. The keys must reach the editor: a run whose text did not grow by
// them is an error.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/editor_bench.h"
#include "bench/qt_compare.h"
#include "platform/system/streams.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"

namespace {

using bench_qt::Clock;
using bench_qt::Seconds;

using bench_editor::Settle;

// Types into Doc at Where (0 start, 1 middle, 2 end).
void TypeInto(benchmark::State& state, const bench_editor::TLongDocument& doc, int64_t where) {
    bench_editor::StartEngines();
    platform::TForm form(nullptr);
    form.SetBounds(20, 20, 900, 700);
    auto* editor = new richtext::TLXOCustomRtfEdit(&form);
    editor->SetParent(&form);
    editor->SetAlign(platform::TAlign::alClient);
    platform::TUiDriver::ShowActive(form);
    if (doc.Text.empty()) {
        platform::TMemoryStream html;
        html.WriteBuffer(doc.Html.data(), static_cast<int32_t>(doc.Html.size()));
        html.SetPosition(0);
        if (!editor->LoadFromStream(html, "HTML", true)) state.SkipWithError("no HTML read");
    } else {
        editor->SetAsString(doc.Text);
    }
    editor->SetFocus();
    Settle();
    editor->SelectAll();
    const int32_t length = editor->GetSelLength();
    const int32_t at = where == 0 ? 0 : where == 1 ? length / 2 : length - 1;

    QTextEdit qt;
    qt.resize(900, 700);
    qt.setHtml(QString::fromUtf8(doc.Html.data(), static_cast<int>(doc.Html.size())));
    qt.show();
    QApplication::processEvents();
    // Qt's window took the activation when shown: the keys go to the
    // focused control of the active window, which must be our editor.
    platform::TUiDriver::ShowActive(form);
    editor->SetFocus();
    Settle();
    QTextCursor qtCursor(qt.document());
    const int32_t qtLength = qt.document()->characterCount() - 1;
    qtCursor.setPosition(where == 0 ? 0 : where == 1 ? qtLength / 2 : qtLength);

    double ours = 0;
    double theirs = 0;
    double keyPart = 0;
    int64_t keys = 0;
    int64_t shownBy[3] = {0, 0, 0};
    for (auto _ : state) {
        editor->SetSelPosLen(at, 0, false);
        Settle();
        Clock::time_point t0 = Clock::now();
        platform::TUiDriver::KeyClick('X', 0, u"x");
        Settle();
        Clock::time_point tk = Clock::now();
        // The forced repaint, and the window's pixels handed to the screen
        // as Qt's are below.
        editor->Repaint();
        QApplication::processEvents();
        Clock::time_point t1 = Clock::now();
        ++keys;
        // How the engine showed the key: 1 in place, 2 partial, 3 complete.
        const int32_t shown = editor->GetPaintEngine()->LastInputReformat();
        if (shown >= 1 && shown <= 3) ++shownBy[shown - 1];
        qt.setTextCursor(qtCursor);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&qt, &press);
        QApplication::sendEvent(&qt, &release);
        QApplication::processEvents();
        qt.viewport()->repaint();
        Clock::time_point t2 = Clock::now();
        ours += Seconds(t0, t1);
        keyPart += Seconds(t0, tk);
        theirs += Seconds(t1, t2);
    }
    editor->SelectAll();
    if (editor->GetSelLength() != length + keys) state.SkipWithError("the keys missed the editor");
    bench_qt::Report(state, ours, theirs);
    state.counters["key_ms"] = keyPart * 1000.0 / static_cast<double>(state.iterations());
    state.counters["pages"] = editor->GetPageCount();
    state.counters["in_place"] = static_cast<double>(shownBy[0]);
    state.counters["partial"] = static_cast<double>(shownBy[1]);
    state.counters["complete"] = static_cast<double>(shownBy[2]);
}

// Arg: 0 start, 1 middle, 2 end of about 50 pages.
void BM_KeyStroke(benchmark::State& state) {
    TypeInto(state, bench_editor::LongDocument(), state.range(0));
}
BENCHMARK(BM_KeyStroke)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Arg: pages (50 paragraphs each); the key goes to the middle.
void BM_KeyStrokeByPages(benchmark::State& state) {
    const bench_editor::TLongDocument doc =
        bench_editor::MakeLongDocument(static_cast<int32_t>(state.range(0)) * 50);
    TypeInto(state, doc, 1);
}
BENCHMARK(BM_KeyStrokeByPages)->Arg(5)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

// Arg: tens of paragraphs, each ten followed by a table of four rows of
// three cells (about 5, 50 and 200 pages); the key goes to the middle.
void BM_KeyStrokeInTables(benchmark::State& state) {
    const bench_editor::TLongDocument doc =
        bench_editor::MakeTableDocument(static_cast<int32_t>(state.range(0)) * 10);
    TypeInto(state, doc, 1);
}
BENCHMARK(BM_KeyStrokeInTables)->Arg(15)->Arg(150)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
