// One character typed as a real key event into a shown editor holding a
// document of about 50 pages, at its start, in its middle and at its end,
// until the delayed updates have run and the window has repainted; beside
// Qt's QTextEdit (offscreen, setHtml of the same paragraphs) taking the
// same key and repainting. Prints the time of each and their ratio.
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
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"

namespace {

using bench_qt::Clock;
using bench_qt::Seconds;

using bench_editor::Settle;

// Arg: 0 start, 1 middle, 2 end.
void BM_KeyStroke(benchmark::State& state) {
    bench_editor::StartEngines();
    const bench_editor::TLongDocument& doc = bench_editor::LongDocument();
    platform::TForm form(nullptr);
    form.SetBounds(20, 20, 900, 700);
    auto* editor = new richtext::TLXOCustomRtfEdit(&form);
    editor->SetParent(&form);
    editor->SetAlign(platform::TAlign::alClient);
    platform::TUiDriver::ShowActive(form);
    editor->SetAsString(doc.Text);
    editor->SetFocus();
    Settle();
    const int32_t length = static_cast<int32_t>(doc.Text.size());
    const int32_t at = state.range(0) == 0 ? 0 : state.range(0) == 1 ? length / 2 : length - 1;

    QTextEdit qt;
    qt.resize(900, 700);
    qt.setHtml(QString::fromUtf8(doc.Html.data(), static_cast<int>(doc.Html.size())));
    qt.show();
    QApplication::processEvents();
    QTextCursor qtCursor(qt.document());
    const int32_t qtLength = qt.document()->characterCount() - 1;
    qtCursor.setPosition(state.range(0) == 0 ? 0 : state.range(0) == 1 ? qtLength / 2 : qtLength);

    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        editor->SetSelPosLen(at, 0, false);
        Settle();
        Clock::time_point t0 = Clock::now();
        platform::TUiDriver::KeyClick('X', 0, u"x");
        Settle();
        editor->Repaint();
        Clock::time_point t1 = Clock::now();
        qt.setTextCursor(qtCursor);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(&qt, &press);
        QApplication::sendEvent(&qt, &release);
        QApplication::processEvents();
        qt.viewport()->repaint();
        Clock::time_point t2 = Clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
    }
    bench_qt::Report(state, ours, theirs);
    state.counters["pages"] = editor->GetPageCount();
}
BENCHMARK(BM_KeyStroke)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
