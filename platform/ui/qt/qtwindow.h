// The Qt widgets behind a control's window (backend-internal).
#pragma once

#include <QRegion>
#include <QScrollBar>
#include <QWidget>
#include <memory>

#include "platform/graphics/qt/qtcanvas.h"
#include "platform/ui/application.h"
#include "platform/ui/cursors.h"
#include "platform/ui/scrollbars.h"

namespace platform {

class TWinControl;
class TQtWindow;

// Qt's shape for a cursor (crDefault: the arrow).
Qt::CursorShape QtCursorShape(TCursor cursor);

// The client area: paints the control's bitmap and the caret, and turns
// input into messages.
class TQtClientWidget : public QWidget {
  public:
    TQtClientWidget(TQtWindow& window, QWidget* parent);
    TQtWindow& Window() { return FWindow; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Where the input method shows its composition: the control's
    // composition form (ImmSetCompositionWindow).
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  private:
    TQtWindow& FWindow;
};

// A scroll bar of a window: its use becomes WM_HSCROLL or WM_VSCROLL.
class TQtScrollBar : public QScrollBar {
  public:
    TQtScrollBar(TQtWindow& window, TScrollBarKind kind, QWidget* parent);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void Send(uint16_t code, int32_t position);
    TQtWindow& FWindow;
    TScrollBarKind FKind;
};

// The frame: border, client area and scroll bars; a top-level window for a
// control without parent.
class TQtFrameWidget : public QWidget {
  public:
    TQtFrameWidget(TQtWindow& window, QWidget* parent);
    TQtWindow& Window() { return FWindow; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    TQtWindow& FWindow;
};

class TQtWindow : public TNativeWindow {
  public:
    TQtWindow(TWinControl& control, TQtWindow* parent);
    ~TQtWindow() override;

    void SetBounds(const TRect& bounds) override;
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void SetBorder(bool single) override;
    void SetCaption(const std::u16string& caption) override;
    void SetCursor(TCursor cursor) override;
    TSize ClientSize() const override;
    TCanvas& Canvas() override;
    void Invalidate(const TRect* rect) override;
    void Update() override;
    void SetFocus() override;
    bool Focused() const override;
    void SetCapture(bool capture) override;
    void SetCaret(const TRect& rect, bool shown) override;
    void SetScrollBar(TScrollBarKind kind, const TScrollInfo& info, bool shown) override;
    void Grab(TBitmap& bitmap) override;
    void SetPopup(bool popup) override;
    void SetPopupStyle(bool activates, bool dropShadow) override;
    TPoint ClientToScreen(TPoint point) const override;
    void BeginSizing(intptr_t hit) override;
    void BringToFront() override;

    TWinControl& Control() { return FControl; }
    TQtClientWidget* Client() { return FClient; }
    TQtFrameWidget* Frame() { return FFrame; }
    TQtScrollBar* ScrollBar(TScrollBarKind kind) { return FBars[static_cast<int>(kind)]; }
    // Lays out client and bars inside the frame.
    void Layout();
    // Sends the paint messages for what is invalid (canvas clipped to it).
    void PaintInvalid();
    // Draws the bitmap and the caret onto the client widget.
    void Show(QPainter& painter, const QRect& rect);
    // The surface follows the client's size (kept content, new area invalid).
    void ClientResized();
    void FrameGeometryChanged();
    // The mouse at a screen point over the window's own area (client or
    // frame) of a top-level window: the sizing grips the control's
    // WM_NCHITTEST names take it (their cursor, a press that posts
    // WM_NCLBUTTONDOWN, and the resizing itself). True when it was taken.
    bool MouseOnFrame(QMouseEvent* event, QWidget* widget);

  private:
    void ApplyPopupFlags();
    TWinControl& FControl;
    TQtFrameWidget* FFrame = nullptr;  // owned: deleted in the destructor
    TQtClientWidget* FClient = nullptr;
    TQtScrollBar* FBars[2] = {nullptr, nullptr};
    bool FBarShown[2] = {false, false};
    bool FBorder = false;
    TQtBitmap FSurface;
    QRegion FInvalid;
    bool FPainting = false;
    QRect FCaret;
    bool FCaretShown = false;
    bool FPopup = false;
    bool FPopupActivates = false;
    bool FPopupShadow = false;
    // Resizing by a grip: its hit code (0: none), where the mouse and the
    // frame were when it began.
    intptr_t FSizingHit = 0;
    QPoint FSizingFrom;
    QRect FSizingStart;
};

}  // namespace platform
