// Replace All through the rich-text control's replace handler: a word that
// occurs 10,000 times in a document of 100 pages (5,000 paragraphs, two
// occurrences each) replaced by a longer one in one undo step, the way the
// replace dialog's "Replace All" runs it; beside Qt's QTextDocument doing
// the same with find and QTextCursor::insertText inside one edit block.
// Prints the time of each and their ratio.
#include <benchmark/benchmark.h>

#include <QTextCursor>
#include <QTextDocument>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "bench/editor_bench.h"
#include "bench/qt_compare.h"
#include "platform/ui/form.h"
#include "richtext/ui/richtext.h"

namespace {

using bench_qt::Clock;
using bench_qt::Seconds;

// Times the same bulk replacement in the editor control and in a QTextDocument, on equal
// paragraphs built by one line function. Each round reloads both texts, because the round before
// has used up every match, then runs the two replacements back to back between three clock
// readings. The results are checked outside those readings, and the summed seconds of both sides
// go to the report.
constexpr int32_t kParagraphs = 100 * 50;

// The check in the benchmark relies on this sentence holding "needle" exactly twice and "thread"
// not at all.
std::string Line(int32_t i) {
    return "Paragraph " + std::to_string(i) + " holds a needle in the hay and another needle too.";
}

std::string OurText() {
    std::string text;
    for (int32_t i = 0; i < kParagraphs; ++i) text += Line(i) + "\r";
    return text;
}

QString QtText() {
    QString text;
    for (int32_t i = 0; i < kParagraphs; ++i) {
        // The break goes between lines only: setPlainText would turn a trailing one into an extra
        // empty block.
        if (i) text += QChar(u'\n');
        text += QString::fromStdString(Line(i));
    }
    return text;
}

void BM_ReplaceAll(benchmark::State& state) {
    bench_editor::StartEngines();
    const std::string ours = OurText();
    const QString theirs = QtText();
    platform::TForm form(nullptr);
    form.SetBounds(20, 20, 900, 700);
    auto* editor = new richtext::TLXORichText(&form);
    editor->SetParent(&form);
    editor->SetAlign(platform::TAlign::alClient);
    editor->GetEngine()->EditOptions.Include(richtext::TLXOEditOption::lxoActivateUndo);
    editor->NoSearchMessages = true;
    platform::TUiDriver::ShowActive(form);
    editor->ReplaceDialog("");
    richtext::TLXOReplaceDialog* dialog = richtext::LXOReplaceDialog();
    // The dialog object stays in use after closing: each round fills its fields and hands it to
    // DoReplaceText.
    dialog->CloseDialog();
    double oursSeconds = 0, qtSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor->SetAsString(ours);
        editor->SetSelPosLen(0, 0, false);
        bench_editor::Settle();
        dialog->FindText = u"needle";
        dialog->ReplaceText = u"thread";
        dialog->Options = platform::TFindOptions{platform::TFindOption::frReplaceAll,
                                                 platform::TFindOption::frDown};
        QTextDocument doc;
        doc.setPlainText(theirs);
        state.ResumeTiming();

        const Clock::time_point a = Clock::now();
        editor->DoReplaceText(dialog);
        const Clock::time_point b = Clock::now();
        QTextCursor cursor(&doc);
        // An edit block belongs to the document, not the cursor, so the edits made through found
        // fall into it and form one undo step.
        cursor.beginEditBlock();
        int32_t replaced = 0;
        QTextCursor found = doc.find(QStringLiteral("needle"));
        while (!found.isNull()) {
            found.insertText(QStringLiteral("thread"));
            ++replaced;
            // The search resumes at the cursor, which insertText leaves behind the new word, so
            // replaced text is not scanned again.
            found = doc.find(QStringLiteral("needle"), found);
        }
        cursor.endEditBlock();
        const Clock::time_point c = Clock::now();
        oursSeconds += Seconds(a, b);
        qtSeconds += Seconds(b, c);

        state.PauseTiming();
        std::string text;
        editor->GetPlainText(text);
        int32_t threads = 0;
        for (size_t at = text.find("thread"); at != std::string::npos;
             at = text.find("thread", at + 1))
            ++threads;
        // replaced counts Qt's side and threads the editor's; both must reach 2 * 5000 = 10000, or
        // the run throws instead of reporting a time.
        if (replaced != 2 * kParagraphs || threads != 2 * kParagraphs ||
            text.find("needle") != std::string::npos)
            throw std::runtime_error("not every needle was replaced");
        bench_editor::Settle();
        state.ResumeTiming();
    }
    bench_qt::Report(state, oursSeconds, qtSeconds);
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
