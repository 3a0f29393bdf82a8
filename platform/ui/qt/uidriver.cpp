// The test driver: real Qt input events through the window system's entry
// points (or posted to Qt's queue), and what Qt shows of our windows.
#include "platform/ui/qt/uidriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <QtGlobal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/imagefile.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "platform/system/casemap.h"
#include "platform/ui/qt/qtdialogs.h"
#include "platform/ui/qt/qtui.h"
#include "platform/ui/qt/qtwindow.h"

// Drives the user interface for tests by feeding Qt input events and reading back the state of
// Qt's widgets. Keys, and mouse input sent through SendMouse or ClickButton, enter at a top-level
// window and Qt finds the receiver; the posting methods, the wheel, the scroll bar, input method
// and drop methods address a widget directly. SendMouse keeps one simulated clock and set of held
// buttons across windows, on which double-click timing depends. WaitFor is the pump that lets Qt
// and the application's own message queue run while a condition is awaited. The dialog methods
// work on the active modal QDialog, so they have to run from inside its event loop, for instance
// through Later.
QT_BEGIN_NAMESPACE
// Qt's own entry points for input as a window system reports it (the ones
// Qt's test library uses).
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                                    const QString& text, bool autorep, ushort count);
// The state argument holds the buttons as they are after the event: SendMouse and ClickButton
// include the button on its press and leave it out on its release.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button,
                                      QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
QT_END_NAMESPACE

namespace platform {

namespace {

// The cast is unchecked, so the control's handle must be one made by the Qt backend.
TQtWindow& WindowOf(TWinControl& control) {
    return static_cast<TQtWindow&>(control.Handle());
}

Qt::MouseButton QtButton(TMouseButton button) {
    switch (button) {
        case TMouseButton::mbRight:
            return Qt::RightButton;
        case TMouseButton::mbMiddle:
            return Qt::MiddleButton;
        // The left button, and also the answer for a value not named above.
        default:
            return Qt::LeftButton;
    }
}

// The driver's clock for mouse events and the buttons it holds down.
struct TMouseState {
    // Milliseconds on a made-up clock, independent of real time. Qt compares the times of presses
    // to tell a double click from two single ones, so the steps added in SendMouse decide which of
    // them it sees.
    int Time = 100000;
    // Kept up to date by SendMouse alone and read by Wheel too; posted events, scroll bar events
    // and ClickButton leave it as it is.
    Qt::MouseButtons Buttons;
};
// One state for every window, because the user has one mouse: a button pressed over one window is
// still held when the next event goes to another.
TMouseState& MouseState() {
    static TMouseState state;
    return state;
}

// The active window stands in when no widget has the focus, so keys still reach a window without a
// focused child. The answer is null when there is neither.
QWindow* FocusWindow() {
    QWidget* focus = QApplication::focusWidget();
    QWidget* top = focus ? focus->window() : QApplication::activeWindow();
    return top ? top->windowHandle() : nullptr;
}

// Sends a mouse event of Type at a client point of Window through the top
// window, Qt routing it.
void SendMouse(TWinControl& window, QEvent::Type type, Qt::MouseButton button, QPoint client,
               Qt::KeyboardModifiers modifiers, int timeStep) {
    // The entry point takes points relative to the top-level window, so the client point is mapped
    // up first. For a client widget at (20, 30) in its top window, client point (5, 7) goes out as
    // (25, 37).
    TQtClientWidget* widget = WindowOf(window).Client();
    QWidget* top = widget->window();
    QPoint local = widget->mapTo(top, client);
    QPoint global = top->mapToGlobal(local);
    TMouseState& state = MouseState();
    // The held buttons change before the event is sent, since the event reports the state that
    // follows it. Left pressed, then right pressed gives left and right; releasing left then
    // leaves right.
    if (type == QEvent::MouseButtonPress) state.Buttons |= button;
    if (type == QEvent::MouseButtonRelease) state.Buttons &= ~Qt::MouseButtons(button);
    state.Time += timeStep;
    // A move names no changing button, whatever the caller passed; the buttons held during a drag
    // travel in the state argument.
    qt_handleMouseEvent(top->windowHandle(), local, global, state.Buttons,
                        type == QEvent::MouseMove ? Qt::NoButton : button, type, modifiers,
                        state.Time);
}

// Asks the bar's style where it draws a part, so the point is right for any style and for the
// thumb's present place. The option is filled by hand from the bar's current values; a part's
// rectangle moves with them, so the point has to be computed anew for each click.
QPoint BarPoint(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = false;
    QRect r = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
    return r.center();
}

// Sends straight to the bar, past the window routing and the shared mouse state. The left button
// counts as held on presses and moves, which QScrollBar needs to go on with a drag, and as up on
// the release.
void SendBarMouse(QScrollBar* bar, QEvent::Type type, QPoint p) {
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, p, bar->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(bar, &event);
}

}  // namespace

void TUiDriver::Start() {
    InstallQtUi();
}

void TUiDriver::ShowActive(TForm& form) {
    form.Show();
    QWidget* top = WindowOf(form).Frame();
    top->activateWindow();
    // The answer is not passed on: after the default 5000 ms the method returns even if the form
    // did not become active.
    WaitFor([top] { return QApplication::activeWindow() == top; });
}

// The condition is tested before the clock, so a timeout of 0 still answers true for a condition
// that already holds, and otherwise returns false without delivering anything. The clock is read
// only between rounds, so a slow handler can stretch the wait past the timeout. The condition may
// be called several times a round and must bear that.
bool TUiDriver::WaitFor(const std::function<bool()>& condition, int32_t timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Qt's event processing does not by itself stand for the application's own waiting
        // messages, so each round hands those out as well.
        Application().DispatchWaiting();
        // Tested again because the dispatch just done may have met the condition; then there is no
        // reason to wait for more events.
        if (!condition()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Goes to the window and not to the focus widget, so Qt treats it as keyboard input from outside.
// It is reported as a single stroke, not an auto-repeat.
void TUiDriver::Key(int32_t qtKey, int32_t qtModifiers, const std::u16string& text, bool press) {
    qt_handleKeyEvent(FocusWindow(), press ? QEvent::KeyPress : QEvent::KeyRelease, qtKey,
                      Qt::KeyboardModifiers(qtModifiers), QString::fromStdU16String(text), false,
                      1);
}

void TUiDriver::KeyClick(int32_t qtKey, int32_t qtModifiers, const std::u16string& text) {
    Key(qtKey, qtModifiers, text, true);
    Key(qtKey, qtModifiers, text, false);
}

// Unlike Key, this picks the receiver now: the events go to the widget focused at the time of
// posting, even if the focus moves before they are delivered. Without a focus widget nothing is
// posted.
void TUiDriver::PostKeyClick(int32_t qtKey, int32_t qtModifiers, const std::u16string& text) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    QString t = QString::fromStdU16String(text);
    auto mods = Qt::KeyboardModifiers(qtModifiers);
    // Posted events must be made with new, because Qt's queue takes ownership and deletes them
    // after delivery.
    QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, qtKey, mods, t));
    QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, qtKey, mods, t));
}

void TUiDriver::Mouse(TWinControl& window, TMouseAction action, TMouseButton button, int32_t x,
                      int32_t y, int32_t qtModifiers) {
    // An action other than a press or a release counts as a move.
    QEvent::Type type = action == TMouseAction::maPress     ? QEvent::MouseButtonPress
                        : action == TMouseAction::maRelease ? QEvent::MouseButtonRelease
                                                            : QEvent::MouseMove;
    // Presses far apart in time, so that no two are taken for a double click.
    int step = type == QEvent::MouseButtonPress ? QApplication::doubleClickInterval() + 1000 : 1;
    // With a double-click interval of 400 ms, a press moves the clock on by 1400 and a release or
    // move by 1, so two Click calls in a row stay two single clicks.
    SendMouse(window, type, QtButton(button), QPoint(x, y), Qt::KeyboardModifiers(qtModifiers),
              step);
}

void TUiDriver::Click(TWinControl& window, int32_t x, int32_t y, int32_t qtModifiers) {
    Mouse(window, TMouseAction::maPress, TMouseButton::mbLeft, x, y, qtModifiers);
    Mouse(window, TMouseAction::maRelease, TMouseButton::mbLeft, x, y, qtModifiers);
}

void TUiDriver::PointerTo(TWinControl& window, int32_t x, int32_t y) {
    const TPoint screen = window.ClientToScreen(TPoint{x, y});
    // The pointer is placed first, so that a handler of the move that asks Qt for the cursor
    // position finds it there. The button given to the move below has no effect.
    QCursor::setPos(screen.X, screen.Y);
    Mouse(window, TMouseAction::maMove, TMouseButton::mbLeft, x, y);
}

void TUiDriver::DoubleClick(TWinControl& window, int32_t x, int32_t y) {
    Click(window, x, y);
    // Calls SendMouse directly, because Mouse would put this press beyond the double-click
    // interval. The clock stands 1 past the first press after Click's release, so this press comes
    // 11 ms after the first, which makes a double click as long as the interval set is longer than
    // that.
    SendMouse(window, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(x, y), Qt::NoModifier, 10);
    SendMouse(window, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(x, y), Qt::NoModifier, 10);
}

void TUiDriver::PostMouse(TWinControl& window, TMouseAction action, TMouseButton button, int32_t x,
                          int32_t y) {
    // The event is addressed to the client widget itself, so Qt's window routing plays no part and
    // the shared mouse state stays untouched.
    TQtClientWidget* widget = WindowOf(window).Client();
    QEvent::Type type = action == TMouseAction::maPress     ? QEvent::MouseButtonPress
                        : action == TMouseAction::maRelease ? QEvent::MouseButtonRelease
                                                            : QEvent::MouseMove;
    Qt::MouseButton b = action == TMouseAction::maMove ? Qt::NoButton : QtButton(button);
    // Describes this event alone: a posted move carries no held button, even after a posted press,
    // and so does not look like a drag.
    Qt::MouseButtons held = action == TMouseAction::maPress ? Qt::MouseButtons(b) : Qt::NoButton;
    QPointF p(x, y);
    // The screen position is fixed here, when posting; it does not follow a window that moves
    // before delivery. The queue owns the event.
    QCoreApplication::postEvent(
        widget, new QMouseEvent(type, p, widget->mapToGlobal(p), b, held, Qt::NoModifier));
}

void TUiDriver::Wheel(TWinControl& window, int32_t x, int32_t y, int32_t angleDelta,
                      int32_t qtModifiers) {
    TQtClientWidget* widget = WindowOf(window).Client();
    QPointF p(x, y);
    // Only the angle is given, with no pixel distance, as from an ordinary wheel. Qt counts it in
    // eighths of a degree, so the common notch of 15 degrees is 120. The buttons come from the
    // shared state, so a wheel turn during a press made with Mouse shows that button held.
    QWheelEvent event(p, widget->mapToGlobal(p), QPoint(), QPoint(0, angleDelta),
                      MouseState().Buttons, Qt::KeyboardModifiers(qtModifiers), Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(widget, &event);
}

void TUiDriver::InputMethod(const std::u16string& composing, const std::u16string& committed) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    // One event carries both texts, so the widget gets the commit and the new composition in the
    // same step. The empty list means the composition has no formatting or cursor attributes.
    QInputMethodEvent event(QString::fromStdU16String(composing), {});
    event.setCommitString(QString::fromStdU16String(committed));
    QApplication::sendEvent(focus, &event);
}

TPoint TUiDriver::InputMethodCursor() {
    QWidget* focus = QApplication::focusWidget();
    // (-1, -1) tells a missing focus widget from a cursor at the widget's origin.
    if (!focus) return TPoint{-1, -1};
    QRect r = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return TPoint{r.x(), r.y()};
}

void TUiDriver::SetDoubleClickTime(int32_t milliseconds) {
    // Mouse reads this interval on each press, so the spacing of single clicks follows a change
    // made here.
    QApplication::setDoubleClickInterval(milliseconds);
}

void TUiDriver::ClickScrollArrow(TWinControl& window, TScrollBarKind kind, bool forward) {
    QScrollBar* bar = WindowOf(window).ScrollBar(kind);
    // The add part is the arrow toward the maximum, the sub part the one toward the minimum.
    QPoint p = BarPoint(bar, forward ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine);
    SendBarMouse(bar, QEvent::MouseButtonPress, p);
    // The release follows at once, so the bar's auto-repeat, which a held arrow starts, is ended
    // after the first step.
    SendBarMouse(bar, QEvent::MouseButtonRelease, p);
}

void TUiDriver::ClickScrollPage(TWinControl& window, TScrollBarKind kind, bool forward) {
    QScrollBar* bar = WindowOf(window).ScrollBar(kind);
    // The page areas lie between the thumb and the arrows and change size as the bar scrolls, so
    // the point is looked up for each click.
    QPoint p = BarPoint(bar, forward ? QStyle::SC_ScrollBarAddPage : QStyle::SC_ScrollBarSubPage);
    SendBarMouse(bar, QEvent::MouseButtonPress, p);
    SendBarMouse(bar, QEvent::MouseButtonRelease, p);
}

void TUiDriver::DragScrollThumb(TWinControl& window, TScrollBarKind kind, int32_t pixels) {
    QScrollBar* bar = WindowOf(window).ScrollBar(kind);
    QPoint p = BarPoint(bar, QStyle::SC_ScrollBarSlider);
    // The distance is in pixels along the bar, not in scroll units, positive to the right or down.
    // On a vertical bar with the thumb's center at (8, 40), 25 pixels lead to (8, 65).
    QPoint to =
        bar->orientation() == Qt::Horizontal ? p + QPoint(pixels, 0) : p + QPoint(0, pixels);
    SendBarMouse(bar, QEvent::MouseButtonPress, p);
    SendBarMouse(bar, QEvent::MouseMove, to);
    SendBarMouse(bar, QEvent::MouseButtonRelease, to);
}

bool TUiDriver::ScrollBarShown(TWinControl& window, TScrollBarKind kind) {
    // Qt's isVisible is also false while a parent of the bar is hidden, so the window itself must
    // be showing for a true answer.
    return WindowOf(window).ScrollBar(kind)->isVisible();
}

TScrollInfo TUiDriver::ScrollBarState(TWinControl& window, TScrollBarKind kind) {
    QScrollBar* bar = WindowOf(window).ScrollBar(kind);
    TScrollInfo info;
    info.Min = bar->minimum();
    info.Max = bar->maximum();
    info.Page = bar->pageStep();
    info.Pos = bar->value();
    // The slider's position can differ from the value while the thumb is dragged with tracking
    // off, hence the two fields.
    info.TrackPos = bar->sliderPosition();
    return info;
}

int32_t TUiDriver::CursorShape(TWinControl& window) {
    // An override cursor is what Qt shows over every window of the program, so it goes before the
    // window's own.
    if (QGuiApplication::overrideCursor()) return QGuiApplication::overrideCursor()->shape();
    return WindowOf(window).Client()->cursor().shape();
}

int32_t TUiDriver::OverrideCursorShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : -1;
}

TWinControl* TUiDriver::FocusControl() {
    // The cast gives null without a focus widget, and also when the focus is in a widget that is
    // not one of our client widgets, such as a line edit of a Qt dialog.
    auto* client = dynamic_cast<TQtClientWidget*>(QApplication::focusWidget());
    return client ? &client->Window().Control() : nullptr;
}

void TUiDriver::SetForeignClipboard(const std::string& mimeType, const std::string& bytes) {
    auto* data = new QMimeData();
    // The length is passed along, so bytes with zeros among them arrive whole.
    data->setData(QString::fromStdString(mimeType),
                  QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // The clipboard takes ownership of the data, which must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

std::u16string TUiDriver::PasteIntoQtPlainTextEdit() {
    // A temporary editor that is never shown; what its document made of the clipboard is read back
    // as plain text, with paragraph breaks as newlines.
    QPlainTextEdit edit;
    edit.paste();
    return edit.toPlainText().toStdU16String();
}

bool TUiDriver::DropFiles(TWinControl& window, int32_t x, int32_t y,
                          const std::vector<std::string>& paths) {
    TQtClientWidget* widget = WindowOf(window).Client();
    // The three drag events only point to this data, so it has to outlive them all; each is sent
    // synchronously, which lets it live on the stack.
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    data.setUrls(urls);
    const QPoint at(x, y);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    // A window that refuses the enter or the move gets no drop, just as a real drag would not end
    // in one there.
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
    return drop.isAccepted();
}

std::string TUiDriver::PlatformName() {
    return QGuiApplication::platformName().toStdString();
}

int32_t TUiDriver::ClipboardPeer(const std::string& folder) {
    Start();
    QClipboard* board = QGuiApplication::clipboard();
    const QString dir = QString::fromStdString(folder) + QLatin1Char('/');
    // Answers true only when the file opened and took every byte. A file left from an earlier run
    // is overwritten.
    auto save = [&dir](const QString& name, const QByteArray& bytes) {
        QFile file(dir + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        return file.write(bytes) == bytes.size();
    };
    // The offered data is read before our own replaces it below. A file that cannot be written
    // ends the run with answer 2, before the clipboard is touched.
    if (const QMimeData* data = board->mimeData()) {
        if (data->hasText() && !save(QStringLiteral("text.txt"), data->text().toUtf8())) return 2;
        const QString html = QStringLiteral("text/html");
        const QString rtf = QStringLiteral("text/rtf");
        if (data->hasFormat(html) && !save(QStringLiteral("html.txt"), data->data(html))) return 2;
        if (data->hasFormat(rtf) && !save(QStringLiteral("rtf.txt"), data->data(rtf))) return 2;
        if (!save(QStringLiteral("formats.txt"), data->formats().join(QLatin1Char('\n')).toUtf8()))
            return 2;
    }
    // The clipboard owns this object once it is set.
    auto* own = new QMimeData();
    own->setText(QString::fromUtf8("The peer's text: Gr\u00FC\u00DFe"));
    own->setHtml(QString::fromUtf8("<p>From the <b>peer</b>: Gr\u00FC\u00DFe</p>"));
    board->setMimeData(own);
    // This is the line a starting process can wait for with StartProgram. It comes after the files
    // are written and the clipboard is taken, so whoever reads it can rely on both.
    std::printf("ready\n");
    // Output to a pipe is buffered; without the flush the line could stay in this process while
    // the loop below runs.
    std::fflush(stdout);
    // Served until another program owns the clipboard, or a file "end"
    // stands in the folder (the display ignores an owner change stamped
    // earlier than ours, so taking the clipboard back may not reach us).
    QEventLoop loop;
    QTimer poll;
    // Stays 1 if the 30 second limit ends the loop; only the poll below sets it to 0.
    int32_t answer = 1;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Goes on serving while we own the clipboard and there is no "end" file. The check runs
        // every 20 ms, so the loop ends shortly after either changes.
        if (board->ownsClipboard() && !QFile::exists(dir + QStringLiteral("end"))) return;
        answer = 0;
        loop.quit();
    });
    poll.start(20);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return answer;
}

namespace {

// Holds the one program started by StartProgram until EndProgram takes it out; null when there is
// none.
std::unique_ptr<QProcess>& Program() {
    static std::unique_ptr<QProcess> program;
    return program;
}

}  // namespace

bool TUiDriver::StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& line, int32_t timeoutMs) {
    // Only one program is kept at a time: with a timeout of 0, an earlier one that still runs is
    // killed at once.
    EndProgram(0);
    auto process = std::make_unique<QProcess>();
    QStringList list;
    for (const std::string& a : arguments) list << QString::fromStdString(a);
    // The program's error output goes to our own, so only its standard output is searched for the
    // line.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QString::fromStdString(program), list);
    // The raw pointer stays good while Program() holds the process, so code run from inside the
    // wait below must not start or end a program.
    QProcess* p = process.get();
    Program() = std::move(process);
    QByteArray out;
    const QByteArray wanted = QByteArray::fromStdString(line);
    bool said = false;
    WaitFor(
        [&] {
            out += p->readAllStandardOutput();
            // Output arrives in pieces, so it is gathered and searched as a whole, and the line
            // has to match exactly. "x\nrea" splits into "x" and "rea" and does not match "ready";
            // once "dy\n" has come, it does.
            said = out.split('\n').contains(wanted);
            // Stops early for a program that ended or could not be started, instead of using up
            // the timeout.
            return said || p->state() == QProcess::NotRunning;
        },
        timeoutMs);
    return said;
}

int32_t TUiDriver::EndProgram(int32_t timeoutMs) {
    // Taken out of the holder first, so the process object is destroyed on every way out and the
    // next StartProgram finds the holder empty.
    std::unique_ptr<QProcess> process = std::move(Program());
    if (!process) return -1;
    QProcess* p = process.get();
    if (!WaitFor([p] { return p->state() == QProcess::NotRunning; }, timeoutMs)) {
        // After the kill, up to 5000 ms are spent waiting for the process to go; this wait does
        // not serve our windows and clipboard.
        p->kill();
        p->waitForFinished(5000);
        return -1;
    }
    // A program that crashed has no exit code of its own to report, so it answers -1 as well.
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
}

void TUiDriver::Later(std::function<void()> action, int32_t milliseconds) {
    // With 0 milliseconds the action still does not run inside this call but when the event loop
    // next gets to it. Tying it to the application object drops it if the application is destroyed
    // first.
    QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(action));
}

TForm* TUiDriver::ModalForm() {
    // Searched from the end of the screen's list, so of several modal forms showing, the one
    // listed last is the answer.
    for (int32_t i = Screen().FormCount() - 1; i >= 0; --i) {
        TForm* form = Screen().Forms(i);
        if (form->Modal() && form->Visible()) return form;
    }
    return nullptr;
}

// Depth first: each component's own name is tested before those it owns, and its whole subtree
// before its next sibling. With A owning X, and X also a later sibling of A, the X inside A is
// found. Root's own name is not tested.
TComponent* TUiDriver::Find(TComponent& root, const std::string& name) {
    std::string wanted = AnsiUpperCase(name);
    for (int32_t i = 0; i < root.ComponentCount(); ++i) {
        TComponent* c = root.Components(i);
        if (AnsiUpperCase(c->Name()) == wanted) return c;
        if (TComponent* found = Find(*c, name)) return found;
    }
    return nullptr;
}

TWinControl* TUiDriver::FindShownWindow(const std::string& name) {
    QString wanted = QString::fromStdString(name);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Only the top-level widget is asked whether it shows; a named widget inside it is
        // accepted even when hidden itself.
        if (!top->isVisible()) continue;
        QList<QWidget*> candidates = top->findChildren<QWidget*>(wanted);
        // findChildren leaves out the widget it is called on, so the top-level widget is added by
        // hand, ahead of its children.
        if (top->objectName() == wanted) candidates.prepend(top);
        // The name belongs to the widget around the client area, so the control is reached through
        // a client widget that is its direct child. A widget of that name without one is passed
        // over.
        for (QWidget* w : candidates)
            for (QObject* child : w->children())
                if (auto* client = dynamic_cast<TQtClientWidget*>(child))
                    return &client->Window().Control();
    }
    return nullptr;
}

void TUiDriver::ClickCenter(TWinControl& control) {
    TRect r = control.ClientRect();
    // Halves are rounded down: a client area 101 wide is clicked at x = 50.
    Click(control, r.Width() / 2, r.Height() / 2);
}

void TUiDriver::ClickCenter(TGraphicControl& control) {
    // A control without a window of its own can only be clicked through its parent; without a
    // parent nothing is sent.
    if (!control.Parent()) return;
    // The point is in the parent's client coordinates: with Left 10 and Width 25, x is 10 + 12 =
    // 22.
    Click(*control.Parent(), control.Left() + control.Width() / 2,
          control.Top() + control.Height() / 2);
}

void TUiDriver::RightClick(TWinControl& window, int32_t x, int32_t y) {
    Mouse(window, TMouseAction::maPress, TMouseButton::mbRight, x, y);
    Mouse(window, TMouseAction::maRelease, TMouseButton::mbRight, x, y);
}

void TUiDriver::Type(const std::string& text) {
    for (char c : text) {
        // Qt's codes for ASCII digits and punctuation equal the characters, and those for letters
        // equal the capitals. So 'c' gives Key_C without a modifier, 'C' gives Key_C with Shift,
        // and the text sent along tells them apart too. Shifted punctuation such as '!' is sent
        // without Shift.
        int key = static_cast<unsigned char>(c);
        int modifiers = 0;
        if (c >= 'a' && c <= 'z') key = Qt::Key_A + (c - 'a');
        if (c >= 'A' && c <= 'Z') modifiers = Qt::ShiftModifier;
        KeyClick(key, modifiers, std::u16string(1, static_cast<char16_t>(c)));
    }
}

TWinControl* TUiDriver::WindowAt(TWinControl& window, int32_t x, int32_t y) {
    TQtClientWidget* client = WindowOf(window).Client();
    QWidget* top = client->window();
    // Only widgets inside this top-level window are looked at, so a separate window lying over the
    // point is not seen. A point outside it gives null.
    QWidget* hit = top->childAt(client->mapTo(top, QPoint(x, y)));
    // The widget hit may be one of Qt's own, such as a scroll bar; walking up the parents finds
    // the nearest client widget around it.
    for (QWidget* w = hit; w; w = w->parentWidget())
        if (auto* c = dynamic_cast<TQtClientWidget*>(w)) return &c->Window().Control();
    return nullptr;
}

bool TUiDriver::ShownAsPopup(TWinControl& window) {
    QWidget* frame = WindowOf(window).Frame();
    return frame->isWindow() && frame->isVisible() &&
           (frame->windowFlags() & Qt::FramelessWindowHint);
}

TRect TUiDriver::ScreenGeometry(TWinControl& window) {
    QWidget* frame = WindowOf(window).Frame();
    QPoint p = frame->mapToGlobal(QPoint(0, 0));
    // Right and bottom are left plus width and top plus height, one past the last pixel: a frame
    // at (10, 20) sized 100 by 50 gives 10, 20, 110, 70. QRect's own right() and bottom() would be
    // one less.
    return TRect{p.x(), p.y(), p.x() + frame->width(), p.y() + frame->height()};
}

TRect TUiDriver::FrameGeometry(TWinControl& window) {
    // The geometry is that of the top-level window the frame is in, so for a child control it is
    // its form's.
    const QRect r = WindowOf(window).Frame()->window()->frameGeometry();
    return TRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

bool TUiDriver::TakesInput(TWinControl& window) {
    // Qt reports a widget as disabled also when one of its parents is.
    return WindowOf(window).Client()->isEnabled();
}

bool TUiDriver::SaveGrab(TWinControl& window, const std::string& path) {
    window.Update();
    TQtBitmap bitmap;
    window.Handle().Grab(bitmap);
    std::string bytes;
    // Encoding comes before the file is opened, so without a codec, or when encoding fails, an
    // existing file at the path is left alone.
    if (!ImageCodec() || !ImageCodec()->Encode(bitmap, TImageFileKind::ifPNG, bytes)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush brings out errors of the buffered write; a file that could not be opened also ends
    // up false here, as the stream stays failed.
    return static_cast<bool>(out.flush());
}

// ---- the backend's common dialogs ----

namespace {

QDialog* ShownDialog() {
    // Null when nothing is modal, and also when the modal widget is not a QDialog. The callers
    // pass that null on to qobject_cast or test for it.
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

// Makes the dialog the active window with Focus focused, so that the
// window system's key input reaches it.
void FocusIn(QDialog& dialog, QWidget& focus) {
    dialog.activateWindow();
    focus.setFocus(Qt::OtherFocusReason);
    // Key picks its window from the focus, so typing must not begin before the focus has arrived.
    // After 2000 ms the caller goes on regardless.
    TUiDriver::WaitFor([&] { return QApplication::focusWidget() == &focus; }, 2000);
}

// Replaces the text of a line edit of the dialog by typing.
void TypeInto(QDialog& dialog, QLineEdit& edit, const std::u16string& text) {
    FocusIn(dialog, edit);
    // Select all, then delete, so the typed text replaces the old instead of being added to it.
    TUiDriver::KeyClick(Qt::Key_A, Qt::ControlModifier, u"");
    TUiDriver::KeyClick(Qt::Key_Delete, 0, u"");
    for (char16_t c : text) {
        // The same mapping of characters to keys as in Type, here for UTF-16 text; other
        // characters use their code as the key.
        int key = c;
        int modifiers = 0;
        if (c >= u'a' && c <= u'z') key = Qt::Key_A + (c - u'a');
        if (c >= u'A' && c <= u'Z') modifiers = Qt::ShiftModifier;
        TUiDriver::KeyClick(key, modifiers, std::u16string(1, c));
    }
}

// A click of the mouse in the middle of a button, through the window
// system's entry point.
void ClickButton(QAbstractButton& button) {
    // The window and both points are worked out before the press, so the release needs nothing
    // more from the button. The button's action runs inside these calls and may close the dialog,
    // so callers return without using it again.
    QWindow* window = button.window()->windowHandle();
    const QPoint local = button.mapTo(button.window(), button.rect().center());
    const QPoint global = button.mapToGlobal(button.rect().center());
    static int time = 100000;
    // A clock of its own, apart from MouseState. Clicks lie 1000 ms apart, more than Qt's usual
    // double-click interval, so two in a row are not joined.
    time += 1000;
    qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton,
                        QEvent::MouseButtonPress, Qt::NoModifier, time);
    qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton,
                        QEvent::MouseButtonRelease, Qt::NoModifier, time + 10);
}

}  // namespace

namespace {

std::vector<std::string>& KeptBackendMessages() {
    static std::vector<std::string> messages;
    return messages;
}

// Null until the installation has returned the handler it replaced; a message arriving before that
// is kept but not passed on.
QtMessageHandler& PriorMessageHandler() {
    static QtMessageHandler prior = nullptr;
    return prior;
}

// Keeps the message, then lets the handler before it print it.
void KeepBackendMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    KeptBackendMessages().push_back(text.toStdString());
    if (QtMessageHandler prior = PriorMessageHandler()) prior(type, context, text);
}

}  // namespace

std::vector<std::string> TUiDriver::TakeBackendMessages() {
    // A static's initializer runs once, so the handler is installed by the first call only; a
    // second installation would make it its own prior handler and recurse without end. Messages
    // from before the first call are not in the answer.
    static const bool kInstalled = [] {
        PriorMessageHandler() = qInstallMessageHandler(KeepBackendMessage);
        return true;
    }();
    (void)kInstalled;  // the handler's installation is the point
    std::vector<std::string> taken;
    // The swap hands over the kept messages and leaves the store empty for the next call.
    taken.swap(KeptBackendMessages());
    return taken;
}

std::string TUiDriver::ShownCommonDialog() {
    QDialog* dialog = ShownDialog();
    if (!dialog) return "";
    // Qt's own questions (a file dialog's before replacing a file) are
    // message boxes too.
    if (qobject_cast<QMessageBox*>(dialog)) return "MessageBox";
    return dialog->objectName().toStdString();
}

TWinControl* TUiDriver::CommonDialogOwner() {
    QDialog* dialog = ShownDialog();
    if (!dialog) return nullptr;
    // The owner is stored on the dialog as a number. A dialog without the property gives 0 and so
    // nullptr. Nothing here checks that the control still exists, so it must outlive the dialog.
    return reinterpret_cast<TWinControl*>(dialog->property(kOwnerProperty).value<quintptr>());
}

std::u16string TUiDriver::CommonDialogCaption() {
    QDialog* dialog = ShownDialog();
    return dialog ? dialog->windowTitle().toStdU16String() : std::u16string();
}

int32_t TUiDriver::CommonDialogWidth() {
    QDialog* dialog = ShownDialog();
    return dialog ? dialog->width() : 0;
}

std::u16string TUiDriver::MessageBoxText() {
    // The cast of a null or of another kind of dialog gives null, so both answer the empty text.
    auto* box = qobject_cast<QMessageBox*>(ShownDialog());
    return box ? box->text().toStdU16String() : std::u16string();
}

std::vector<std::u16string> TUiDriver::FileDialogFilters() {
    std::vector<std::u16string> filters;
    if (auto* dialog = qobject_cast<QFileDialog*>(ShownDialog()))
        for (const QString& f : dialog->nameFilters()) filters.push_back(f.toStdU16String());
    return filters;
}

int32_t TUiDriver::FileDialogFilterIndex() {
    auto* dialog = qobject_cast<QFileDialog*>(ShownDialog());
    if (!dialog) return 0;
    // An entry that is not in the list has index -1 and answers 0, the same as no dialog; the
    // third entry answers 3.
    return static_cast<int32_t>(dialog->nameFilters().indexOf(dialog->selectedNameFilter()) + 1);
}

std::string TUiDriver::FileDialogFolder() {
    auto* dialog = qobject_cast<QFileDialog*>(ShownDialog());
    return dialog ? dialog->directory().absolutePath().toStdString() : std::string();
}

bool TUiDriver::AnswerFileDialog(const std::string& fileName, int32_t filterIndex) {
    auto* dialog = qobject_cast<QFileDialog*>(ShownDialog());
    if (!dialog) return false;
    if (filterIndex > 0) {
        // This name and "fileNameEdit" below are those of the widgets in Qt's own file dialog, so
        // a native dialog of the system cannot be answered this way.
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        if (!types) return false;
        FocusIn(*dialog, *types);
        // Home goes to the first entry whatever was chosen before, then each Down moves one on:
        // entry 3 takes two.
        KeyClick(Qt::Key_Home, 0, u"");
        for (int32_t i = 1; i < filterIndex; ++i) KeyClick(Qt::Key_Down, 0, u"");
    }
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!name) return false;
    // A file of the folder shown is typed by its name alone, as a user
    // does (and the name line's completion has less to look through).
    QString typed = QString::fromStdString(fileName);
    const QFileInfo info(typed);
    // With the dialog showing /tmp/a, "/tmp/a/x.txt" is typed as "x.txt", while "/tmp/b/x.txt" is
    // typed in full.
    if (info.isAbsolute() && info.absolutePath() == dialog->directory().absolutePath())
        typed = info.fileName();
    TypeInto(*dialog, *name, typed.toStdU16String());
    // The dialog acts on Return inside this call. If it asks a question first, that may run its
    // own loop here, so the answer to it should be scheduled with Later beforehand.
    KeyClick(Qt::Key_Return, 0, u"\r");
    return true;
}

bool TUiDriver::AnswerMessageBox(const std::u16string& button) {
    auto* box = qobject_cast<QMessageBox*>(ShownDialog());
    if (!box) return false;
    const QString wanted = QString::fromStdU16String(button);
    // Button texts mark their shortcut letter with "&", so "&Yes" is compared as "Yes". The mark
    // is removed from a copy; the button keeps it.
    for (QAbstractButton* b : box->buttons())
        if (b->text().remove('&') == wanted) {
            box->activateWindow();
            ClickButton(*b);
            return true;
        }
    return false;
}

bool TUiDriver::AnswerInputQuery(const std::u16string& text, bool ok) {
    auto* dialog = qobject_cast<QInputDialog*>(ShownDialog());
    if (!dialog) return false;
    auto* edit = dialog->findChild<QLineEdit*>();
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (!edit || !buttons) return false;
    // The text is typed for Cancel too, so a test can check that a cancelled query leaves its
    // value unchanged.
    TypeInto(*dialog, *edit, text);
    QAbstractButton* button = buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    if (!button) return false;
    ClickButton(*button);
    return true;
}

bool TUiDriver::CancelCommonDialog() {
    QDialog* dialog = ShownDialog();
    if (!dialog) return false;
    dialog->activateWindow();
    // Escape goes to the window with the focus or the active one, so the dialog has to be active
    // first. True afterwards means that the key was sent, not that the dialog has closed.
    WaitFor([&] { return QApplication::activeWindow() == dialog; }, 2000);
    KeyClick(Qt::Key_Escape, 0, u"");
    return true;
}

bool TUiDriver::SaveCommonDialogGrab(const std::string& path) {
    QDialog* dialog = ShownDialog();
    // False when no dialog shows or when the file cannot be written. The grab is drawn by the
    // widget itself, without the window system's frame.
    return dialog && dialog->grab().save(QString::fromStdString(path), "PNG");
}

}  // namespace platform
