// The command states' refresh after every caret move: the caret moved word
// by word with real Ctrl+Right key events through a shown rich-text control
// holding about 20 pages, with 45 actions, a toolbar and a gutter linked
// (every move refreshes the masks and pushes them to all three); beside
// Qt's QTextEdit whose cursor-position signal updates 45 QActions from the
// current character and block format. Prints the time per move of each and
// their ratio.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/editor_bench.h"
#include "bench/qt_compare.h"
#include "platform/ui/actnlist.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/ui/richtext.h"

namespace {

using bench_editor::Settle;
using bench_qt::Clock;
using bench_qt::Seconds;

// Every iteration sends one Ctrl+Right to our editor and one to Qt's, and times each from the key
// event until the pending events are handled. Toolbar, gutter and action list are linked to our
// editor before the form is shown and the text loaded, while on Qt's side a handler on the cursor
// signal does the matching updates. Both windows are shown first, then focus returns to our form,
// and the toolbar's count is zeroed just before the loop.
constexpr int32_t kCtrlRight = 0x01000014;
constexpr int32_t kCtrl = 0x04000000;
// Sizes both sides: the command list is resized to it, and Qt gets as many QActions.
constexpr int32_t kActions = 45;

// Counts the calls and draws nothing, so the time holds the cost of the refresh and not of a real
// toolbar. The count becomes toolbar_calls_per_move.
class TBenchToolBar : public richtext::TLXOCustomToolCtrl {
  public:
    using TLXOCustomToolCtrl::TLXOCustomToolCtrl;
    void SetButtonDown(int32_t, int32_t, int32_t) override { ++Calls; }
    void SetButtonUp(int32_t, int32_t, int32_t) override { ++Calls; }
    void SetButtonEnabled(int32_t, int32_t, int32_t, bool) override { ++Calls; }
    void SetToolValue(int32_t, const std::string&, int32_t) override { ++Calls; }
    void ReservedOperation3() override {}
    int64_t Calls = 0;
};

// Gives the editor a gutter to notify, with empty handlers that add almost no time of their own.
class TBenchGutter : public richtext::TLXOCustomGutter {
  public:
    using TLXOCustomGutter::TLXOCustomGutter;
    void GutterOperation1() override {}
    void GutterOperation2() override {}
};

class TBenchAction : public richtext::TLettrixBasicCustomAction {
  public:
    // The group and number tell which command the action stands for; they are set before the
    // action joins a list.
    TBenchAction(platform::TComponent* owner, int32_t group, int32_t nr)
        : TLettrixBasicCustomAction(owner) {
        Group = group;
        Nr = nr;
    }
    void SetControl(richtext::TLXOCustomRichText* control) override { Control = control; }
    // A constant caption, the same text that Qt's actions carry.
    void UpdateCaption() override { SetCaption(u"Command"); }
};

// 45 commands of the groups the refresh sets.
std::vector<std::pair<int32_t, int32_t>> Commands() {
    std::vector<std::pair<int32_t, int32_t>> commands;
    for (int32_t n = 1; n <= 13; ++n) commands.push_back({256, n});
    for (int32_t n = 1; n <= 4; ++n) commands.push_back({512, n});
    for (int32_t n = 1; n <= 12; ++n) commands.push_back({768, n});
    for (int32_t n = 1; n <= 6; ++n) commands.push_back({1280, n});
    for (int32_t n = 1; n <= 5; ++n) commands.push_back({2304, n});
    // This group's numbers start at 3, so it adds five commands, 3 to 7.
    for (int32_t n = 3; n <= 7; ++n) commands.push_back({2048, n});
    // The groups add up to 13 + 4 + 12 + 6 + 5 + 5 = 45, so this changes nothing now. A larger
    // kActions would pad the list with pairs of zeros, and a smaller one would cut off the last
    // commands.
    commands.resize(kActions);
    return commands;
}

void BM_CaretWordMoves(benchmark::State& state) {
    bench_editor::StartEngines();
    const bench_editor::TLongDocument doc = bench_editor::MakeLongDocument(20 * 50);
    platform::TForm form(nullptr);
    form.SetBounds(20, 20, 900, 700);
    // The controls, the list and the actions are created with the form as owner and are not
    // deleted in this function.
    auto* editor = new richtext::TLXORichText(&form);
    editor->SetParent(&form);
    editor->SetAlign(platform::TAlign::alClient);
    auto* bar = new TBenchToolBar(&form);
    auto* gutter = new TBenchGutter(&form);
    auto* list = new platform::TCustomActionList(&form);
    for (const auto& [group, nr] : Commands())
        (new TBenchAction(&form, group, nr))->SetActionList(list);
    editor->SetLXOToolBar(bar);
    editor->SetLXOGutter(gutter);
    editor->SetActionList(list);
    platform::TUiDriver::ShowActive(form);
    editor->SetAsString(doc.Text);
    editor->SetFocus();
    Settle();

    QTextEdit qt;
    qt.resize(900, 700);
    qt.setHtml(QString::fromUtf8(doc.Html.data(), static_cast<int>(doc.Html.size())));
    std::vector<std::unique_ptr<QAction>> actions;
    for (int32_t i = 0; i < kActions; ++i) {
        actions.push_back(std::make_unique<QAction>(QStringLiteral("Command")));
        actions.back()->setCheckable(true);
    }
    // Runs inside sendEvent whenever a key moves Qt's cursor, so its cost falls into Qt's span. It
    // captures the actions by reference and reads the formats afresh each time.
    QObject::connect(&qt, &QTextEdit::cursorPositionChanged, [&] {
        const QTextCursor cursor = qt.textCursor();
        const QTextCharFormat c = cursor.charFormat();
        const QTextBlockFormat b = cursor.blockFormat();
        const bool selected = cursor.hasSelection();
        const bool checks[] = {c.fontWeight() >= QFont::Bold,
                               c.fontItalic(),
                               c.fontUnderline(),
                               c.fontStrikeOut(),
                               c.verticalAlignment() == QTextCharFormat::AlignSuperScript,
                               c.verticalAlignment() == QTextCharFormat::AlignSubScript,
                               b.alignment() == Qt::AlignLeft,
                               b.alignment() == Qt::AlignRight,
                               b.alignment() == Qt::AlignHCenter,
                               b.alignment() == Qt::AlignJustify,
                               cursor.currentList() != nullptr,
                               cursor.currentTable() != nullptr};
        for (int32_t i = 0; i < kActions; ++i) {
            // Twelve states are spread over 45 actions by the remainder: action 12 shows bold
            // again, as action 0 does. QAction ignores a value it already has, so only real
            // changes cause further work.
            actions[static_cast<size_t>(i)]->setChecked(checks[i % 12]);
            // Actions 0, 3, 6 and so on need a selection. Plain caret moves make none, so 15 of
            // the 45 stay disabled.
            actions[static_cast<size_t>(i)]->setEnabled(i % 3 != 0 || selected);
        }
    });
    qt.show();
    QApplication::processEvents();
    // The control's form takes the focus back: the keys go to it, and it
    // refreshes its states after caret moves only while focused.
    platform::TUiDriver::ShowActive(form);
    editor->SetFocus();
    Settle();
    // Drops the calls made while the editor was loaded and focused, so the average covers the loop
    // only.
    bar->Calls = 0;

    double ours = 0;
    double theirs = 0;
    int64_t moves = 0;
    for (auto _ : state) {
        // On every 400th move both carets go back to the start, so a long run doesn't stall at the
        // end of the text. This happens before t0 and is in neither sum.
        if (++moves % 400 == 0) {
            editor->SetSelPosLen(0, 0, false);
            qt.moveCursor(QTextCursor::Start);
            Settle();
        }
        Clock::time_point t0 = Clock::now();
        // The call names no target, so the editor must hold the focus. Qt's events below are sent
        // straight to its widget and don't depend on it.
        platform::TUiDriver::KeyClick(kCtrlRight, kCtrl, u"");
        // Settling inside the span makes work put off until after the key count too, as
        // processEvents does on Qt's side.
        Settle();
        Clock::time_point t1 = Clock::now();
        // Events on the stack are fine here because sendEvent handles them before it returns and
        // doesn't take ownership; postEvent would need them on the heap.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::ControlModifier);
        QApplication::sendEvent(&qt, &press);
        QApplication::sendEvent(&qt, &release);
        QApplication::processEvents();
        Clock::time_point t2 = Clock::now();
        ours += Seconds(t0, t1);
        theirs += Seconds(t1, t2);
    }
    bench_qt::Report(state, ours, theirs);
    state.counters["pages"] = editor->GetPageCount();
    state.counters["caret_offset"] = editor->GetCPPosition();
    state.counters["toolbar_calls_per_move"] =
        static_cast<double>(bar->Calls) / static_cast<double>(moves > 0 ? moves : 1);
}
// The library picks the iteration count to fill two seconds and may call the function several
// times while looking for it; each call builds both editors anew.
BENCHMARK(BM_CaretWordMoves)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
