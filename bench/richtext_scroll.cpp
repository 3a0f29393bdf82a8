// Scrolling a shown editor holding a document of about 50 pages: by one
// page (the scroll bar's page step) and by one wheel notch, each as a real
// event and until the window has repainted, at zoom 100 % and 150 %; beside
// Qt's QTextEdit (offscreen, setHtml of the same paragraphs) scrolled by its
// page step and by a wheel notch and repainted. Prints the time of each and
// their ratio.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>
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

// Arg 0: the zoom in percent; Arg 1: 0 a page step, 1 a wheel notch.
void BM_Scroll(benchmark::State& state) {
    bench_editor::StartEngines();
    // 2500 paragraphs lay out as 50 pages.
    static const bench_editor::TLongDocument doc = bench_editor::MakeLongDocument(2500);
    const int32_t zoom = static_cast<int32_t>(state.range(0));
    const bool wheel = state.range(1) == 1;
    platform::TForm form(nullptr);
    form.SetBounds(20, 20, 900, 700);
    auto* editor = new richtext::TLXOCustomRtfEdit(&form);
    editor->SetParent(&form);
    editor->SetAlign(platform::TAlign::alClient);
    platform::TUiDriver::ShowActive(form);
    editor->SetAsString(doc.Text);
    editor->SetZooming(zoom);
    editor->SetFocus();
    Settle();
    // Steps closer than 10 ms would be dropped: the wheel's clock moves on
    // by a notch's worth each time.
    uint32_t now = 0;
    editor->TickClock = [&now] { return now; };

    QTextEdit qt;
    qt.resize(900, 700);
    qt.setHtml(QString::fromUtf8(doc.Html.data(), static_cast<int>(doc.Html.size())));
    qt.show();
    QApplication::processEvents();
    QScrollBar* qtBar = qt.verticalScrollBar();

    double ours = 0;
    double theirs = 0;
    int32_t direction = -1;
    for (auto _ : state) {
        // Back at the top when the end is reached.
        if (direction < 0 && editor->GetScrollY() + 2 * editor->ClientHeight() >
                                 editor->GetEngine()->DesktopHeight) {
            editor->SetScrollY(0);
            qtBar->setValue(0);
            Settle();
            QApplication::processEvents();
        }
        Clock::time_point t0 = Clock::now();
        now += 50;
        if (wheel)
            platform::TUiDriver::Wheel(*editor, 300, 300, -120);
        else
            platform::TUiDriver::ClickScrollPage(*editor, platform::TScrollBarKind::sbVertical,
                                                 true);
        Settle();
        editor->Repaint();
        Clock::time_point t1 = Clock::now();
        if (wheel) {
            QPointF p(300, 300);
            QWheelEvent event(p, qt.viewport()->mapToGlobal(p), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(qt.viewport(), &event);
        } else {
            qtBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        }
        QApplication::processEvents();
        qt.viewport()->repaint();
        Clock::time_point t2 = Clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
    }
    bench_qt::Report(state, ours, theirs);
    state.counters["pages"] = editor->GetPageCount();
}
BENCHMARK(BM_Scroll)->Args({100, 0})->Args({100, 1})->Args({150, 0})->Args({150, 1})->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
