// The Qt widgets behind a control's window: painting from the control's
// bitmap, the caret, scroll bars, and input turned into queued messages.
#include "platform/ui/qt/qtwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include "platform/ui/controls.h"
#include "platform/ui/dragdrop.h"
#include "platform/ui/imm.h"
#include "platform/ui/qt/qtkeys.h"

namespace platform {

namespace {

// Gives a control its place on the screen through a frame widget that holds a client widget and
// two scroll bars. Mouse and key events are queued as input messages, while focus, scrolling,
// drops and painting are performed at once. The control draws on a surface bitmap; PaintInvalid
// has it redraw the invalid area there, and Show copies the bitmap to the screen with the caret on
// top. Size changes from Qt or from the control meet in Layout, which places the children and
// resizes the surface. Rectangles cross over here from Qt's inclusive right and bottom to
// exclusive ones.
TRect ToRect(const QRect& r) {
    return TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

}  // namespace

Qt::CursorShape QtCursorShape(TCursor cursor) {
    switch (cursor) {
        case crCross:
            return Qt::CrossCursor;
        case crIBeam:
            return Qt::IBeamCursor;
        case crSizeNESW:
            return Qt::SizeBDiagCursor;
        case crSizeNS:
            return Qt::SizeVerCursor;
        case crSizeNWSE:
            return Qt::SizeFDiagCursor;
        case crSizeWE:
            return Qt::SizeHorCursor;
        case crUpArrow:
            return Qt::UpArrowCursor;
        case crHourGlass:
            return Qt::WaitCursor;
        case crDrag:
            return Qt::DragCopyCursor;
        case crNoDrop:
            return Qt::ForbiddenCursor;
        case crHSplit:
            return Qt::SplitHCursor;
        case crVSplit:
            return Qt::SplitVCursor;
        case crMultiDrag:
            return Qt::DragMoveCursor;
        case crHandPoint:
            return Qt::PointingHandCursor;
        case crSizeAll:
            return Qt::SizeAllCursor;
        // Takes in crDefault and cursors without a Qt shape.
        default:
            return Qt::ArrowCursor;
    }
}

namespace {

// Builds the key flags of a mouse message from the state after the event: Qt leaves a button out
// of buttons() once it is released, so a button-up message does not list its own button.
uintptr_t MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    uintptr_t keys = 0;
    if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

// The modifier keys as the event says they are.
void NoteModifiers(Qt::KeyboardModifiers modifiers) {
    // Set from each event, not tracked by key presses, so a Shift released while another program
    // had the focus is put right by the next key or mouse event.
    NoteKeyState(VK_SHIFT, modifiers & Qt::ShiftModifier);
    NoteKeyState(VK_CONTROL, modifiers & Qt::ControlModifier);
    NoteKeyState(VK_MENU, modifiers & Qt::AltModifier);
}

uint16_t ButtonKey(Qt::MouseButton button) {
    switch (button) {
        case Qt::RightButton:
            return VK_RBUTTON;
        case Qt::MiddleButton:
            return VK_MBUTTON;
        // Buttons other than right and middle count as the left one, as in ButtonMessage.
        default:
            return VK_LBUTTON;
    }
}

// WM_LBUTTONDOWN and its kin: 0 down, 1 up, 2 double click.
uint32_t ButtonMessage(Qt::MouseButton button, int kind) {
    uint32_t base = WM_LBUTTONDOWN;
    if (button == Qt::RightButton) base = WM_RBUTTONDOWN;
    if (button == Qt::MiddleButton) base = WM_MBUTTONDOWN;
    // Relies on down, up and double click being consecutive for each button: WM_RBUTTONDOWN + 1 is
    // WM_RBUTTONUP.
    return base + static_cast<uint32_t>(kind);
}

// Queues the messages for one key event: WM_KEYDOWN followed by a WM_CHAR for each character, or
// WM_KEYUP. The key state is noted first.
void QueueKey(TWinControl& control, QKeyEvent* key, bool press) {
    NoteModifiers(key->modifiers());
    uint16_t vk = VirtualKeyOf(key->key(), key->modifiers());
    if (vk == 0) {
        // A key without a virtual key still types its characters.
        if (press)
            for (char16_t c : CharactersOf(0, key->modifiers(), key->text().toStdU16String()))
                Application().PostInput(&control, WM_CHAR, c, 1);
        return;
    }
    if (press) {
        NoteKeyState(vk, true);
        // The low bits are a repeat count of 1; bit 30 says that the key was already down, which
        // holds for auto-repeat.
        intptr_t flags = 1 | (key->isAutoRepeat() ? (1 << 30) : 0);
        Application().PostInput(&control, WM_KEYDOWN, vk, flags);
        for (char16_t c : CharactersOf(vk, key->modifiers(), key->text().toStdU16String()))
            Application().PostInput(&control, WM_CHAR, c, 1);
    } else {
        // Qt sends release and press pairs while a key is held. Dropping those releases gives the
        // control a run of WM_KEYDOWN and a single WM_KEYUP at the end.
        if (key->isAutoRepeat()) return;
        NoteKeyState(vk, false);
        Application().PostInput(&control, WM_KEYUP, vk, 1 | (3 << 30));
    }
}

}  // namespace

// ---- client ----

TQtClientWidget::TQtClientWidget(TQtWindow& window, QWidget* parent)
    : QWidget(parent), FWindow(window) {
    // The client paints its whole area from the surface, so Qt need not fill the background first,
    // which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking Qt reports moves only while a button is down, and hovering would give
    // neither WM_MOUSEMOVE nor the sizing cursors.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Drops are offered to every window; only those registered for dropped
    // files take local files (DragAcceptFiles).
    setAcceptDrops(true);
}

namespace {

// The local files a drag carries, whole paths; empty when it carries none.
std::vector<std::string> DroppedFiles(const QMimeData* data) {
    std::vector<std::string> files;
    if (!data || !data->hasUrls()) return files;
    // Links that are not local files are passed over, so a drag of web addresses alone gives an
    // empty list and is refused.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    return files;
}

}  // namespace

QVariant TQtClientWidget::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The control says through its composition window where text is being entered; the input
    // method places its own window by this one-pixel rectangle.
    const TCompositionForm form = ImmGetCompositionWindow(FWindow.Control());
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            return QRect(form.CurrentPos.X, form.CurrentPos.Y, 1, 1);
        case Qt::ImAnchorRectangle:
            return QRect(form.CurrentPos.X, form.CurrentPos.Y, 1, 1);
        default:
            return QWidget::inputMethodQuery(query);
    }
}

bool TQtClientWidget::event(QEvent* event) {
    TWinControl& control = FWindow.Control();
    // A disabled window takes no input, nor does its parent in its place.
    if (!isEnabled() && (event->isInputEvent() || event->type() == QEvent::Enter ||
                         event->type() == QEvent::Leave)) {
        event->accept();
        return true;
    }
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // Returning here, before QWidget::event sees the key, keeps Tab from moving Qt's own
            // focus, so it reaches the control like other keys.
            QueueKey(control, static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
            event->accept();
            return true;
        case QEvent::ShortcutOverride:
            // Every key goes to the control: no shortcut takes it first.
            event->accept();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The window's sizing edges come first: what MouseOnFrame uses must not reach the
            // control as client input.
            if (FWindow.MouseOnFrame(mouse, this)) return true;
            NoteModifiers(mouse->modifiers());
            QPoint p = mouse->position().toPoint();
            intptr_t where = MakeLParam(p.x(), p.y());
            uintptr_t keys = MouseKeys(mouse->buttons(), mouse->modifiers());
            uint32_t message = WM_MOUSEMOVE;
            if (event->type() == QEvent::MouseButtonPress) {
                NoteKeyState(ButtonKey(mouse->button()), true);
                message = ButtonMessage(mouse->button(), 0);
                // The focus moves before the press is queued, so the control has it by the time it
                // handles the message. The focus policy is NoFocus for forms and for controls that
                // take no focus by click.
                if (focusPolicy() != Qt::NoFocus && control.CanFocus() && !control.Focused() &&
                    PressMayFocus(control))
                    control.SetFocus();
            } else if (event->type() == QEvent::MouseButtonDblClick) {
                NoteKeyState(ButtonKey(mouse->button()), true);
                message = ButtonMessage(mouse->button(), 2);
            } else if (event->type() == QEvent::MouseButtonRelease) {
                NoteKeyState(ButtonKey(mouse->button()), false);
                message = ButtonMessage(mouse->button(), 1);
            }
            Application().PostInput(&control, message, keys, where);
            event->accept();
            return true;
        }
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            NoteModifiers(wheel->modifiers());
            QPoint p = wheel->position().toPoint();
            int32_t delta = wheel->angleDelta().y();
            // A purely horizontal turn has no vertical part and gives no message.
            if (delta == 0) return true;
            // The turn sits in the high word as a signed 16-bit value: -120 becomes 0xFF88. The
            // low word holds the buttons and modifiers.
            uintptr_t wParam = MouseKeys(wheel->buttons(), wheel->modifiers()) |
                               (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16);
            Application().PostInput(&control, WM_MOUSEWHEEL, wParam, MakeLParam(p.x(), p.y()));
            event->accept();
            return true;
        }
        case QEvent::InputMethod: {
            auto* method = static_cast<QInputMethodEvent*>(event);
            // Passes on both the text still being composed and the text now final; either may be
            // empty.
            ImmCompose(control, method->preeditString().toStdU16String(),
                       method->commitString().toStdU16String());
            event->accept();
            return true;
        }
        case QEvent::Enter:
            Application().PostInput(&control, CM_MOUSEENTER, 0, 0);
            return true;
        case QEvent::Leave:
            Application().PostInput(&control, CM_MOUSELEAVE, 0, 0);
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The enter and move events derive from QDropEvent, so one cast serves both.
            auto* drag = static_cast<QDropEvent*>(event);
            if (AcceptsDroppedFiles(control) && !DroppedFiles(drag->mimeData()).empty())
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Lives on the stack and is passed by address, so the control has to read or copy the
            // files before Perform returns.
            TDropFiles files;
            files.Files = DroppedFiles(drop->mimeData());
            if (!AcceptsDroppedFiles(control) || files.Files.empty()) {
                drop->ignore();
                return true;
            }
            const QPoint p = drop->position().toPoint();
            files.Point = TPoint{p.x(), p.y()};
            drop->acceptProposedAction();
            // The drop is finished for the dragging program whatever the
            // window made of it; an error never unwinds through Qt.
            try {
                control.Perform(WM_DROPFILES, reinterpret_cast<uintptr_t>(&files), 0);
            } catch (...) {
            }
            return true;
        }
        case QEvent::FocusIn:
            control.Perform(WM_SETFOCUS, 0, 0);
            return true;
        case QEvent::FocusOut:
            control.Perform(WM_KILLFOCUS, 0, 0);
            return true;
        default:
            return QWidget::event(event);
    }
}

void TQtClientWidget::paintEvent(QPaintEvent* event) {
    // Brings the surface up to date before it is copied. This is where the areas gathered by
    // Invalidate are drawn, unless Update did so earlier.
    FWindow.PaintInvalid();
    QPainter painter(this);
    FWindow.Show(painter, event->rect());
}

void TQtClientWidget::resizeEvent(QResizeEvent*) {
    FWindow.ClientResized();
}

// ---- scroll bars ----

TQtScrollBar::TQtScrollBar(TQtWindow& window, TScrollBarKind kind, QWidget* parent)
    : QScrollBar(kind == TScrollBarKind::sbHorizontal ? Qt::Horizontal : Qt::Vertical, parent),
      FWindow(window),
      FKind(kind) {
    // A click on a scroll bar must leave the focus with the control.
    setFocusPolicy(Qt::NoFocus);
    // Qt emits this for actions of the user, not for setValue, and at a moment when sliderPosition
    // is already the new one but value is not. The control scrolls in response and sets the
    // position through SetScrollBar.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd:
                Send(SB_LINEDOWN, 0);
                break;
            case QAbstractSlider::SliderSingleStepSub:
                Send(SB_LINEUP, 0);
                break;
            case QAbstractSlider::SliderPageStepAdd:
                Send(SB_PAGEDOWN, 0);
                break;
            case QAbstractSlider::SliderPageStepSub:
                Send(SB_PAGEUP, 0);
                break;
            case QAbstractSlider::SliderToMinimum:
                Send(SB_TOP, 0);
                break;
            case QAbstractSlider::SliderToMaximum:
                Send(SB_BOTTOM, 0);
                break;
            case QAbstractSlider::SliderMove: {
                // The message has room for just 16 bits of the position: 70000 would arrive as
                // 4464. TrackPos carries it whole and must be set before the message is sent.
                FWindow.Control().ScrollInfo(FKind).TrackPos = sliderPosition();
                Send(SB_THUMBTRACK, sliderPosition());
                break;
            }
            default:
                break;
        }
    });
}

void TQtScrollBar::mouseReleaseEvent(QMouseEvent* event) {
    // Read first, because the base class ends the drag and clears the flag.
    bool dragging = isSliderDown();
    QScrollBar::mouseReleaseEvent(event);
    if (dragging) Send(SB_THUMBPOSITION, sliderPosition());
    // Sent for a release after arrow and page clicks too, as the end of the whole scroll.
    Send(SB_ENDSCROLL, 0);
}

void TQtScrollBar::Send(uint16_t code, int32_t position) {
    uint32_t message = FKind == TScrollBarKind::sbHorizontal ? WM_HSCROLL : WM_VSCROLL;
    uintptr_t wParam = code | (static_cast<uintptr_t>(static_cast<uint16_t>(position)) << 16);
    FWindow.Control().Perform(message, wParam, 0);
}

// ---- frame ----

TQtFrameWidget::TQtFrameWidget(TQtWindow& window, QWidget* parent)
    : QWidget(parent), FWindow(window) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool TQtFrameWidget::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            // Qt also tells child widgets that their window was activated; just the top-level
            // frame may pass this on. Deactivation sends no CM_DEACTIVATE here: that is posted
            // when the whole application stops being active.
            if (isWindow()) {
                const bool active = event->type() == QEvent::WindowActivate;
                FWindow.Control().Perform(WM_NCACTIVATE, active ? 1 : 0, 0);
                if (active) FWindow.Control().Perform(CM_ACTIVATE, 0, 0);
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            // Covers the strip of the frame outside the client, such as the border, where a sizing
            // edge may lie as well.
            if (FWindow.MouseOnFrame(static_cast<QMouseEvent*>(event), this)) return true;
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

void TQtFrameWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills what the children leave open, such as the corner between two visible scroll bars.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // Layout moves the client off (0, 0) exactly when the window has a border.
    if (FWindow.Client() && FWindow.Client()->geometry().topLeft() != QPoint(0, 0)) {
        painter.setPen(Qt::black);
        // A one-pixel pen draws on the right and bottom edge of the rectangle too, so a frame 100
        // wide needs 99 here to stay inside.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void TQtFrameWidget::resizeEvent(QResizeEvent*) {
    // Layout first, so the client already has its new size when the control hears of the new
    // bounds.
    FWindow.Layout();
    FWindow.FrameGeometryChanged();
}

void TQtFrameWidget::moveEvent(QMoveEvent*) {
    FWindow.FrameGeometryChanged();
}

void TQtFrameWidget::closeEvent(QCloseEvent* event) {
    // Closing a form's window hides the form.
    event->ignore();
    FWindow.Control().Hide();
}

// ---- window ----

TQtWindow::TQtWindow(TWinControl& control, TQtWindow* parent) : FControl(control) {
    // A child's frame lies inside the parent's client, so its coordinates are the parent's client
    // coordinates; without a parent the frame is a window of its own.
    FFrame = new TQtFrameWidget(*this, parent ? parent->Client() : nullptr);
    FClient = new TQtClientWidget(*this, FFrame);
    // The component's name finds the window (tests, accessibility).
    FFrame->setObjectName(QString::fromStdString(control.Name()));
    // A click on a form's own area (or on a disabled control, or one that
    // takes no focus by click) leaves the focus where it is; SetFocus still
    // focuses it.
    if (!parent || !control.ClickFocus()) FClient->setFocusPolicy(Qt::NoFocus);
    for (auto kind : {TScrollBarKind::sbHorizontal, TScrollBarKind::sbVertical}) {
        auto* bar = new TQtScrollBar(*this, kind, FFrame);
        bar->hide();
        // Indexed by the kind. Layout takes slot 0 as the horizontal bar and slot 1 as the
        // vertical one, so the enumeration must keep these values.
        FBars[static_cast<int>(kind)] = bar;
    }
    Layout();
}

TQtWindow::~TQtWindow() {
    QWidget* frame = FFrame;
    // Cleared before the deletion, so that events Qt sends meanwhile find null in Layout,
    // FrameGeometryChanged and MouseOnFrame and stop there. Deleting the frame deletes the client
    // and the bars with it. The frames of child windows are in that tree as well, so child windows
    // have to be destroyed before their parent.
    FFrame = nullptr;
    FClient = nullptr;
    delete frame;
}

void TQtWindow::SetBounds(const TRect& bounds) {
    FFrame->setGeometry(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    // Needed beside the resize event, which Qt holds back while a widget is hidden: the client
    // size must be right as soon as this returns.
    Layout();
}

void TQtWindow::SetVisible(bool visible) {
    FFrame->setVisible(visible);
}

void TQtWindow::BringToFront() {
    FFrame->raise();
    FFrame->activateWindow();
}

void TQtWindow::SetEnabled(bool enabled) {
    FFrame->setEnabled(enabled);
}

void TQtWindow::SetBorder(bool single) {
    FBorder = single;
    Layout();
    FFrame->update();
}

void TQtWindow::SetCaption(const std::u16string& caption) {
    FFrame->setWindowTitle(QString::fromStdU16String(caption));
}

void TQtWindow::SetCursor(TCursor cursor) {
    if (cursor == crDefault)
        FClient->unsetCursor();
    else
        FClient->setCursor(QtCursorShape(cursor));
}

TSize TQtWindow::ClientSize() const {
    return TSize{FClient->width(), FClient->height()};
}

TCanvas& TQtWindow::Canvas() {
    // Drawing outside a paint message shows at the next flush.
    if (!FPainting) FClient->update();
    return FSurface.Canvas();
}

void TQtWindow::Invalidate(const TRect* rect) {
    QRect r = rect ? QRect(rect->Left, rect->Top, rect->Width(), rect->Height())
                   : QRect(0, 0, FClient->width(), FClient->height());
    // Clipped to the client; an area wholly outside it asks for no repaint.
    r &= QRect(0, 0, FClient->width(), FClient->height());
    if (r.isEmpty()) return;
    // FInvalid is what the control must redraw on the surface; the update on the next line only
    // has Qt copy the surface to the screen.
    FInvalid += r;
    FClient->update(r);
}

void TQtWindow::Update() {
    // The control draws on the surface before this returns; the screen follows when Qt handles the
    // update.
    PaintInvalid();
    FClient->update();
}

void TQtWindow::PaintInvalid() {
    // The second test stops a control that calls Update from within its own painting from starting
    // over.
    if (FInvalid.isEmpty() || FPainting) return;
    // One rectangle around all invalid parts: two 10 by 10 areas at (0, 0) and (90, 90) make the
    // control paint 100 by 100.
    QRect box = FInvalid.boundingRect();
    // Emptied before the control paints, so areas it invalidates while painting are kept for the
    // next round.
    FInvalid = QRegion();
    FPainting = true;
    TCanvas& canvas = FSurface.Canvas();
    int32_t level = canvas.SaveState();
    try {
        canvas.IntersectClipRect(ToRect(box));
        // The control decides whether the background is erased (a control
        // that paints all of itself answers 1 without erasing).
        FControl.Perform(WM_ERASEBKGND, 0, 0);
        // Undoes whatever the erasing did to the canvas; WM_PAINT then starts from the same state,
        // with the clip set anew.
        canvas.RestoreState(level);
        level = canvas.SaveState();
        canvas.IntersectClipRect(ToRect(box));
        FControl.Perform(WM_PAINT, 0, 0);
    } catch (...) {
        // The canvas and the flag are put back before the error goes on; with FPainting left set
        // the window would not paint again.
        canvas.RestoreState(level);
        FPainting = false;
        throw;
    }
    canvas.RestoreState(level);
    FPainting = false;
}

void TQtWindow::Show(QPainter& painter, const QRect& rect) {
    const QImage& image = FSurface.Image();
    painter.drawImage(rect.topLeft(), image, rect);
    // The caret is not part of the surface. It is a copy of the pixels below it, inverted, so
    // hiding it takes no more than showing the surface again.
    if (FCaretShown) {
        QRect caret = FCaret & image.rect();
        if (!caret.isEmpty()) {
            QImage block = image.copy(caret);
            block.invertPixels();
            painter.drawImage(caret.topLeft(), block);
        }
    }
}

void TQtWindow::ClientResized() {
    int32_t oldWidth = FSurface.Width(), oldHeight = FSurface.Height();
    int32_t width = FClient->width(), height = FClient->height();
    // Layout calls this directly and the client's resize event calls it again; the second call
    // ends here.
    if (width == oldWidth && height == oldHeight) return;
    // A deep copy, taken before SetSize replaces the image, so that the old pixels can be put back
    // at the top left.
    QImage kept = FSurface.Image().copy();
    FSurface.SetSize(width, height);
    // A window of no width or height has no surface to keep pixels on.
    if (!kept.isNull() && !FSurface.Image().isNull()) {
        QPainter painter(&FSurface.Image());
        painter.drawImage(0, 0, kept);
    }
    // Just the newly uncovered part needs painting: from 100 by 50 to 120 by 50 that is the strip
    // of 20 by 50 at x = 100. The last step drops invalid areas that a smaller client no longer
    // has.
    QRegion fresh(0, 0, width, height);
    fresh -= QRegion(0, 0, oldWidth, oldHeight);
    FInvalid += fresh;
    FInvalid &= QRegion(0, 0, width, height);
    FClient->update();
}

void TQtWindow::FrameGeometryChanged() {
    if (!FFrame) return;
    QRect g = FFrame->geometry();
    FControl.BoundsChangedByWindow(TRect{g.left(), g.top(), g.right() + 1, g.bottom() + 1});
}

void TQtWindow::SetFocus() {
    QWidget* top = FFrame->window();
    // A widget gets key input only while its top-level window is the active one.
    if (!top->isActiveWindow()) top->activateWindow();
    FClient->setFocus(Qt::OtherFocusReason);
}

bool TQtWindow::Focused() const {
    return FClient->hasFocus();
}

void TQtWindow::SetCapture(bool capture) {
    if (capture)
        FClient->grabMouse();
    else if (QWidget::mouseGrabber() == FClient)
        FClient->releaseMouse();
}

void TQtWindow::SetCaret(const TRect& rect, bool shown) {
    QRect caret(rect.Left, rect.Top, rect.Width(), rect.Height());
    if (caret == FCaret && shown == FCaretShown) return;
    // The old place is repainted without the caret, then the new place with it. The surface itself
    // is not touched.
    if (FCaretShown) FClient->update(FCaret);
    FCaret = caret;
    FCaretShown = shown;
    if (FCaretShown) FClient->update(FCaret);
}

void TQtWindow::SetScrollBar(TScrollBarKind kind, const TScrollInfo& info, bool shown) {
    TQtScrollBar* bar = ScrollBar(kind);
    int32_t page = std::max(info.Page, 1);
    // Keeps the bar silent while the control's own numbers are copied into it.
    bar->blockSignals(true);
    // Qt's maximum is the last position, not the last line: Min 0, Max 99 and Page 10 give 90. A
    // page larger than the range leaves Min as the sole position.
    bar->setRange(info.Min, std::max(info.Min, info.Max - page + 1));
    bar->setPageStep(page);
    bar->setSingleStep(1);
    bar->setValue(info.Pos);
    bar->blockSignals(false);
    int index = static_cast<int>(kind);
    if (FBarShown[index] != shown) {
        FBarShown[index] = shown;
        Layout();
    }
}

// Divides the frame among border, client and bars. With a border and a vertical bar 16 wide, a
// frame of 200 by 100 gives a client of 182 by 98 at (1, 1) and the bar at x = 183. Sizes do not
// go below 0. It ends by fitting the surface to the client.
void TQtWindow::Layout() {
    if (!FFrame) return;
    int b = FBorder ? 1 : 0;
    int width = FFrame->width() - 2 * b, height = FFrame->height() - 2 * b;
    bool h = FBarShown[0], v = FBarShown[1];
    int vw = v ? FBars[1]->sizeHint().width() : 0;
    int hh = h ? FBars[0]->sizeHint().height() : 0;
    int cw = std::max(width - vw, 0), ch = std::max(height - hh, 0);
    FClient->setGeometry(b, b, cw, ch);
    FBars[1]->setGeometry(b + cw, b, vw, ch);
    FBars[0]->setGeometry(b, b + ch, cw, hh);
    FBars[1]->setVisible(v);
    FBars[0]->setVisible(h);
    ClientResized();
}

void TQtWindow::SetPopup(bool popup) {
    // A window is made as an ordinary one; only a change is applied.
    if (FFrame->parentWidget() || popup == FPopup) return;
    FPopup = popup;
    ApplyPopupFlags();
}

void TQtWindow::SetPopupStyle(bool activates, bool dropShadow) {
    // The style is stored even while the window is no pop-up; SetPopup applies it later.
    if (activates == FPopupActivates && dropShadow == FPopupShadow) return;
    FPopupActivates = activates;
    FPopupShadow = dropShadow;
    if (FPopup && !FFrame->parentWidget()) ApplyPopupFlags();
}

void TQtWindow::ApplyPopupFlags() {
    // A pop-up that keeps the activation elsewhere is a tool tip's kind of
    // window: above the others and never activated (the offscreen platform
    // activates every other window it shows). One that takes it is a
    // frameless window above the others.
    const bool quiet = FPopup && !FPopupActivates;
    Qt::WindowFlags flags = Qt::Window;
    if (quiet)
        flags = Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                Qt::WindowDoesNotAcceptFocus;
    else if (FPopup)
        flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (FPopup && !FPopupShadow) flags |= Qt::NoDropShadowWindowHint;
    // Changing the flags hides a window in Qt, so one that was visible has to be shown again. The
    // attribute is set before that, or a quiet pop-up would take the activation on being shown.
    bool visible = FFrame->isVisible();
    FFrame->setWindowFlags(flags);
    FFrame->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    if (visible) FFrame->show();
}

namespace {

Qt::CursorShape SizingCursor(intptr_t hit) {
    switch (hit) {
        case HTLEFT:
        case HTRIGHT:
            return Qt::SizeHorCursor;
        case HTTOP:
        case HTBOTTOM:
            return Qt::SizeVerCursor;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT:
            return Qt::SizeFDiagCursor;
        // Called after IsSizingHit, so what is left are the top right and bottom left corners.
        default:
            return Qt::SizeBDiagCursor;
    }
}

}  // namespace

// Handles the sizing edges of a top-level window for both the frame and the client, and returns
// true when the event is used up. While hovering it asks the control what lies under the mouse and
// sets the cursor. A press on an edge is queued to the control; once BeginSizing has been called,
// moves change the geometry until a button is released.
bool TQtWindow::MouseOnFrame(QMouseEvent* event, QWidget* widget) {
    if (!FFrame || FFrame->parentWidget()) return false;
    const QPoint global = event->globalPosition().toPoint();
    if (FSizingHit != 0) {
        // Resizing: the moved edges follow the mouse.
        if (event->type() == QEvent::MouseButtonRelease) {
            // The client's own handling of the release is skipped, so the key state is noted here,
            // and the mouse grabbed by BeginSizing is given back.
            NoteKeyState(VK_LBUTTON, false);
            FSizingHit = 0;
            FClient->releaseMouse();
            return true;
        }
        if (event->type() != QEvent::MouseMove) return true;
        // Measured from the press and applied to the geometry of that moment, so rounding and
        // limits do not add up from move to move.
        const QPoint d = global - FSizingFrom;
        QRect r = FSizingStart;
        // A corner moves two edges, so it appears in two of these tests. The limit of 8 leaves at
        // least 9 pixels: with left 100 and right 299, dragging the left edge by 250 stops at 291.
        if (FSizingHit == HTLEFT || FSizingHit == HTTOPLEFT || FSizingHit == HTBOTTOMLEFT)
            r.setLeft(std::min(r.left() + d.x(), r.right() - 8));
        if (FSizingHit == HTRIGHT || FSizingHit == HTTOPRIGHT || FSizingHit == HTBOTTOMRIGHT)
            r.setRight(std::max(r.right() + d.x(), r.left() + 8));
        if (FSizingHit == HTTOP || FSizingHit == HTTOPLEFT || FSizingHit == HTTOPRIGHT)
            r.setTop(std::min(r.top() + d.y(), r.bottom() - 8));
        if (FSizingHit == HTBOTTOM || FSizingHit == HTBOTTOMLEFT || FSizingHit == HTBOTTOMRIGHT)
            r.setBottom(std::max(r.bottom() + d.y(), r.top() + 8));
        FFrame->setGeometry(r);
        return true;
    }
    if (event->buttons() & ~Qt::MouseButtons(Qt::LeftButton)) return false;
    // Outside of sizing, releases go on to the control, which may be waiting for the end of a
    // press.
    if (event->type() == QEvent::MouseButtonRelease) return false;
    const intptr_t hit = FControl.Perform(WM_NCHITTEST, 0, MakeLParam(global.x(), global.y()));
    if (!IsSizingHit(hit)) {
        // Takes back a sizing cursor left by an earlier move: the client returns to the control's
        // own cursor, the frame to the inherited one.
        if (widget == FClient)
            SetCursor(FControl.Cursor());
        else
            widget->unsetCursor();
        return false;
    }
    widget->setCursor(SizingCursor(hit));
    if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton) {
        NoteKeyState(VK_LBUTTON, true);
        // Kept at the press and not in BeginSizing: the message is queued, and the mouse may have
        // moved on by the time it is handled.
        FSizingFrom = global;
        FSizingStart = FFrame->geometry();
        Application().PostInput(&FControl, WM_NCLBUTTONDOWN, static_cast<uintptr_t>(hit),
                                MakeLParam(global.x(), global.y()));
    }
    return true;
}

void TQtWindow::BeginSizing(intptr_t hit) {
    // Only while the button that pressed the grip is still held.
    if (!(QApplication::mouseButtons() & Qt::LeftButton) || !IsSizingHit(hit)) return;
    FSizingHit = hit;
    // The moves then arrive at the client even when the mouse is outside the window.
    FClient->grabMouse();
}

TPoint TQtWindow::ClientToScreen(TPoint point) const {
    QPoint p = FClient->mapToGlobal(QPoint(point.X, point.Y));
    return TPoint{p.x(), p.y()};
}

void TQtWindow::Grab(TBitmap& bitmap) {
    // Renders the client through its paintEvent, so invalid areas are painted first and the result
    // includes a shown caret and the child windows.
    QImage image = FClient->grab().toImage().convertToFormat(QImage::Format_RGB32);
    bitmap.SetSize(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = line[x];
            bitmap.SetPixel(x, y,
                            static_cast<TColor>(qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16)));
        }
    }
}

}  // namespace platform
