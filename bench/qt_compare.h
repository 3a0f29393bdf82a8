// Shared pieces of the benchmarks that run Qt side by side: the headless
// application Qt's documents need, a Qt document of repeated lines,
// wall-clock seconds and the report of our time, Qt's time and their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QString>
#include <QTextDocument>
#include <chrono>
#include <cstdint>

namespace bench_qt {

using Clock = std::chrono::steady_clock;

// Made once, on first use; the offscreen platform keeps it headless. Never
// destroyed: Qt's own globals are gone by the time static objects would free
// it at exit. A program that already has an application keeps it.
inline void EnsureQtApplication() {
    static QGuiApplication* app = nullptr;
    if (app || QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_richtext";
    static char* argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
}

// Doc's text made Count paragraphs of Line.
inline void FillQtLines(QTextDocument& doc, const char16_t* line, int32_t count) {
    QString text;
    const QString one = QString::fromUtf16(line);
    for (int32_t i = 0; i < count; ++i) {
        if (i) text += QChar(u'\n');
        text += one;
    }
    doc.setPlainText(text);
}

inline double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Per iteration: ours_ms, qt_ms and ratio (ours / Qt's).
inline void Report(benchmark::State& state, double ours, double qt) {
    const int64_t n = state.iterations() > 0 ? state.iterations() : 1;
    state.counters["ours_ms"] = ours * 1000.0 / static_cast<double>(n);
    state.counters["qt_ms"] = qt * 1000.0 / static_cast<double>(n);
    state.counters["ratio"] = qt > 0 ? ours / qt : 0.0;
}

}  // namespace bench_qt
