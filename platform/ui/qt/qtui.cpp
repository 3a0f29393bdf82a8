// The Qt widgets backend: the application's event loop and wake-up, one-shot
// timers, the screen, windows and the clipboard.
#include "platform/ui/qt/qtui.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QMetaObject>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <map>
#include <memory>

#include "platform/graphics/qt/qtapp.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "platform/system/codepage.h"
#include "platform/system/threads.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qtdialogs.h"
#include "platform/ui/qt/qtwindow.h"

namespace platform {

namespace {

// Delivers our queue from inside Qt's event loop when woken.
class TWaker : public QObject {
  public:
    // Any number of calls before the event is delivered post just one event. The flag is a plain
    // bool without a lock, so Wake belongs on the user interface thread. Qt owns and deletes the
    // posted event.
    void Wake() {
        if (FPending) return;
        FPending = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

  protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        // Cleared before the queue is dispatched: a handler that calls Wake while DispatchWaiting
        // runs then posts a new event, instead of being taken for one already on its way.
        FPending = false;
        Application().DispatchWaiting();
        return true;
    }

  private:
    bool FPending = false;
};

// The MIME type of a clipboard format; empty for unknown numbers.
QString MimeTypeOf(uint32_t format) {
    // Both text formats share one MIME type, so Qt holds a single text and the conversion to bytes
    // or UTF-16 happens when a block is read or set.
    if (format == CF_TEXT || format == CF_UNICODETEXT) return QStringLiteral("text/plain");
    std::string name = ClipboardFormatName(format);
    if (name.empty()) return QString();
    if (format == RegisterClipboardFormat("HTML Format")) return QStringLiteral("text/html");
    if (format == RegisterClipboardFormat("Rich Text Format")) return QStringLiteral("text/rtf");
    // A format of our own: its name, escaped, in a MIME type of ours.
    return QStringLiteral("application/x-helpmanual-") +
           QString::fromLatin1(QByteArray::fromStdString(name).toPercentEncoding());
}

// The bytes before the first zero, or the whole block when it has none. Clipboard blocks of text
// end in a zero that must not become part of Qt's data.
QByteArray UpToZero(const std::vector<uint8_t>& data) {
    size_t n = 0;
    while (n < data.size() && data[n] != 0) ++n;
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(n));
}

// Gathers what is set between Open and Close into one QMimeData and hands it over at the outermost
// Close, so several formats arrive as one content. A set without Open is published at once. Reads
// go to the system clipboard, so what has been collected is not visible to them until it is
// published.
class TQtClipboard : public TClipboard {
  public:
    void Open() override {
        // Opens nest. Just the outermost one starts a fresh collection; an inner one must keep
        // what the outer one has gathered.
        if (FOpenCount++ == 0) {
            FCollected.reset();
            FEmptied = false;
        }
    }
    void Close() override {
        if (FOpenCount == 0) return;
        if (--FOpenCount > 0) return;
        // setMimeData takes ownership, hence release, and replaces the whole content, so a
        // preceding Clear needs no separate step. FEmptied matters when Clear was called and
        // nothing was set after it.
        if (FCollected)
            QGuiApplication::clipboard()->setMimeData(FCollected.release());
        else if (FEmptied)
            QGuiApplication::clipboard()->clear();
        FEmptied = false;
    }
    void Clear() override {
        // While open, the clearing is put off to Close and drops what was collected so far; sets
        // that follow begin a new collection.
        if (FOpenCount > 0) {
            FCollected.reset();
            FEmptied = true;
        } else {
            QGuiApplication::clipboard()->clear();
        }
    }
    bool HasFormat(uint32_t format) override {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data) return false;
        if (format == CF_BITMAP) return data->hasImage();
        if (format == CF_TEXT || format == CF_UNICODETEXT) return data->hasText();
        QString mime = MimeTypeOf(format);
        return !mime.isEmpty() && data->hasFormat(mime);
    }
    // Returns text as a zero-terminated block in the layout of the Windows formats, and other
    // formats as the raw bytes Qt holds, with no zero added. Throws EClipboardException through
    // Absent when the format is missing, which is why data can be used without a further test.
    std::vector<uint8_t> GetAsBlock(uint32_t format) override {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QString mime = MimeTypeOf(format);
        if (!data || mime.isEmpty() || !data->hasFormat(mime)) Absent(format);
        if (format == CF_TEXT || format == CF_UNICODETEXT) {
            std::u16string text = data->text().toStdU16String();
            std::vector<uint8_t> block;
            if (format == CF_TEXT) {
                std::string bytes = WideToMultiByte(CP_ACP, text);
                block.assign(bytes.begin(), bytes.end());
                block.push_back(0);
            } else {
                // Low byte first, then a two-byte zero: "A" becomes 41 00 00 00.
                for (char16_t c : text) {
                    block.push_back(static_cast<uint8_t>(c & 0xFF));
                    block.push_back(static_cast<uint8_t>(c >> 8));
                }
                block.push_back(0);
                block.push_back(0);
            }
            return block;
        }
        QByteArray bytes = data->data(mime);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    void SetAsBlock(uint32_t format, const std::vector<uint8_t>& data) override {
        QString mime = MimeTypeOf(format);
        // Checked before Target is called, so a refused format leaves no empty collection behind.
        // Bitmaps have their own way in, SetBitmap.
        if (mime.isEmpty() || format == CF_BITMAP)
            throw EClipboardException("Clipboard format " + std::to_string(format) +
                                      " cannot be set");
        QMimeData& target = Target();
        // CF_TEXT and CF_UNICODETEXT both end in setText, so when both are set in one collection
        // the later one stands.
        if (format == CF_TEXT) {
            QByteArray bytes = UpToZero(data);
            target.setText(QString::fromStdU16String(
                MultiByteToWide(CP_ACP, std::string_view(bytes.constData(), bytes.size()))));
        } else if (format == CF_UNICODETEXT) {
            std::u16string text;
            // Reads two bytes at a time, low byte first, up to a zero unit: 41 00 42 00 00 00
            // gives "AB". An odd last byte is left out.
            for (size_t i = 0; i + 1 < data.size(); i += 2) {
                char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
                if (c == 0) break;
                text += c;
            }
            target.setText(QString::fromStdU16String(text));
        } else if (format == RegisterClipboardFormat("HTML Format") ||
                   format == RegisterClipboardFormat("Rich Text Format")) {
            target.setData(mime, UpToZero(data));
        } else {
            // Formats other than text, HTML and rich text may hold zeros anywhere, so the block is
            // kept at its full length.
            target.setData(mime, QByteArray(reinterpret_cast<const char*>(data.data()),
                                            static_cast<qsizetype>(data.size())));
        }
        Publish();
    }
    void GetBitmap(TBitmap& bitmap) override {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasImage()) Absent(CF_BITMAP);
        QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull()) Absent(CF_BITMAP);
        // Makes sure that a scan line really is an array of QRgb, which the cast in the loop
        // relies on.
        image = image.convertToFormat(QImage::Format_RGB32);
        bitmap.SetSize(image.width(), image.height());
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            // TColor has red in the low byte, QRgb has blue there, so the channels are repacked:
            // red 255, green 128, blue 0 becomes 0x0080FF.
            for (int x = 0; x < image.width(); ++x)
                bitmap.SetPixel(x, y,
                                static_cast<TColor>(qRed(line[x]) | (qGreen(line[x]) << 8) |
                                                    (qBlue(line[x]) << 16)));
        }
    }
    void SetBitmap(const TBitmap& bitmap) override {
        QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                TColor c = bitmap.Pixel(x, y);
                line[x] = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            }
        }
        Target().setImageData(image);
        Publish();
    }

  private:
    [[noreturn]] static void Absent(uint32_t format) {
        throw EClipboardException("Clipboard format " + std::to_string(format) +
                                  " is not available");
    }
    // Where a set goes: the collection while open, else a new content.
    QMimeData& Target() {
        // Made on first use; Close and Publish release it, so the next set starts with an empty
        // one.
        if (!FCollected) FCollected = std::make_unique<QMimeData>();
        return *FCollected;
    }
    void Publish() {
        // Does nothing while the clipboard is open, as Close publishes then.
        if (FOpenCount == 0 && FCollected)
            QGuiApplication::clipboard()->setMimeData(FCollected.release());
    }

    int32_t FOpenCount = 0;
    bool FEmptied = false;
    std::unique_ptr<QMimeData> FCollected;
};

// Joins the platform's user interface to Qt: windows, event loop, timers, screen and clipboard.
// Its methods that use the waker, the timers or the clipboard share state without locks, so they
// belong on the thread that runs the application.
class TQtUiBackend : public TUiBackend {
  public:
    std::unique_ptr<TNativeWindow> CreateWindow(TWinControl& control,
                                                TNativeWindow* parent) override {
        return std::make_unique<TQtWindow>(control, static_cast<TQtWindow*>(parent));
    }
    void ProcessEvents(bool wait) override {
        // With wait set this blocks until there is an event to handle. The event that WakeUp posts
        // ends such a wait.
        QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents
                                             : QEventLoop::AllEvents);
    }
    void WakeUp() override { FWaker.Wake(); }
    void StartTimer(uint64_t key, uint32_t milliseconds, std::function<void()> fire) override {
        // A key has at most one timer; starting it again replaces the one that is still running.
        StopTimer(key);
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [this, key, fire = std::move(fire)] {
            auto it = FTimers.find(key);
            if (it == FTimers.end()) return;
            // The timer is emitting its signal right here, so it must not be deleted at once.
            // deleteLater also keeps this lambda, and with it fire, alive until control is back in
            // the event loop.
            it->second.release()->deleteLater();
            // The entry goes before fire is called, so fire may start a timer with the same key
            // without stopping or losing the new one.
            FTimers.erase(it);
            fire();
        });
        timer->start(static_cast<int>(milliseconds));
        FTimers[key] = std::move(timer);
    }
    void StopTimer(uint64_t key) override {
        auto it = FTimers.find(key);
        if (it == FTimers.end()) return;
        it->second->stop();
        // Deleted later, not now, because the call may come from code that the timer itself is
        // running.
        it->second.release()->deleteLater();
        FTimers.erase(it);
    }
    int32_t DoubleClickTime() const override { return QApplication::doubleClickInterval(); }
    int32_t ScreenPixelsPerInch() const override {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Rounds to the nearest whole number, 95.7 to 96. Without a screen 96 is assumed.
        return screen ? static_cast<int32_t>(screen->logicalDotsPerInch() + 0.5) : 96;
    }
    // Qt stacks override cursors. Emptying the stack first leaves at most one on it, so a single
    // crDefault brings back the cursors of the widgets.
    void SetScreenCursor(TCursor cursor) override {
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
        if (cursor != crDefault) QGuiApplication::setOverrideCursor(QCursorOf(cursor));
    }
    TClipboard& Clipboard() override { return FClipboard; }
    TRect ScreenRect() const override {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? RectOf(screen->geometry()) : TRect{};
    }
    TRect WorkArea() const override {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? RectOf(screen->availableGeometry()) : TRect{};
    }
    TWinControl* WindowAt(TPoint screenPoint) const override {
        // Starts at the innermost widget and climbs. A scroll bar is neither client nor frame, so
        // its point goes to the control whose frame holds it. Widgets that belong to no window of
        // ours give null.
        for (QWidget* w = QApplication::widgetAt(screenPoint.X, screenPoint.Y); w;
             w = w->parentWidget()) {
            if (auto* client = dynamic_cast<TQtClientWidget*>(w))
                return &client->Window().Control();
            if (auto* frame = dynamic_cast<TQtFrameWidget*>(w)) return &frame->Window().Control();
        }
        return nullptr;
    }

    void Beep() override { QApplication::beep(); }
    TPoint CursorPos() const override {
        const QPoint p = QCursor::pos();
        return TPoint{p.x(), p.y()};
    }

  private:
    static TRect RectOf(const QRect& r) {
        // QRect::right() is left + width - 1, while TRect's Right lies just past the area: a
        // screen 1920 wide from 0 has right() 1919 and gives 1920.
        return TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    }
    static QCursor QCursorOf(TCursor cursor);

    TWaker FWaker;
    // Holds the timers that are still waiting; a timer leaves the map when it fires or is stopped.
    std::map<uint64_t, std::unique_ptr<QTimer>> FTimers;
    TQtClipboard FClipboard;
};

}  // namespace

QCursor TQtUiBackend::QCursorOf(TCursor cursor) {
    return QCursor(QtCursorShape(cursor));
}

void InstallQtUi() {
    static TQtUiBackend* backend = nullptr;
    // The pointer is set only after the checks below have passed, so a call that threw can be
    // repeated.
    if (backend) return;
    EnsureQtApplication();
    // EnsureQtApplication leaves an existing application in place, which may be one without
    // widgets; creating a QWidget under it would end the program.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw Exception("The Qt application cannot show widgets");
    InstallQtGraphics();
    // Never destroyed, like the application it serves.
    backend = new TQtUiBackend();
    SetUiBackend(backend);
    InstallQtDialogs();
    // The application stops being the active one: the shown forms hear of
    // it through their queue.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged,
                     [](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) return;
                         // Only when no window of ours took the activation meanwhile (the
                         // activation moving between two of them passes through none).
                         QTimer::singleShot(0, qApp, [] {
                             // Asked again one turn of the event loop later, when a move between
                             // two of our windows has settled.
                             if (QGuiApplication::applicationState() == Qt::ApplicationActive)
                                 return;
                             for (int32_t i = 0; i < Screen().FormCount(); ++i) {
                                 TForm* form = Screen().Forms(i);
                                 if (form->Visible()) PostMessage(form, CM_DEACTIVATE, 0, 0);
                             }
                         });
                     });
    // Work handed over by other threads runs inside the event loop.
    SetMainThreadWaker([] {
        // The waker is called on the thread that hands over work. The queued connection carries
        // the call to the application's thread, so CheckSynchronize runs there and not on the
        // caller's.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { CheckSynchronize(); }, Qt::QueuedConnection);
    });
}

}  // namespace platform
