// The application's message queue, one-shot window timers, key state and
// screen.
#include "platform/ui/application.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <utility>

#include "platform/data/dberrors.h"
#include "platform/system/codepage.h"
#include "platform/system/object.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"

namespace platform {

namespace {

TUiBackend*& BackendSlot() {
    static TUiBackend* backend = nullptr;
    return backend;
}

std::deque<TMsg>& Queue() {
    static std::deque<TMsg> queue;
    return queue;
}

// The running timers: window and id, by the backend's key.
struct TTimerEntry {
    TWinControl* Window;
    uint32_t Id;
};
std::map<uint64_t, TTimerEntry>& Timers() {
    static std::map<uint64_t, TTimerEntry> timers;
    return timers;
}
uint64_t& NextTimerKey() {
    static uint64_t key = 0;
    return key;
}

// Per virtual key: down (bit 0), toggled (bit 1), pressed since the last
// asynchronous poll (bit 2). The asynchronous table follows input as it
// arrives; the synchronous one as its messages are dispatched.
using TKeyTable = std::array<uint8_t, 256>;
TKeyTable& AsyncKeys() {
    static TKeyTable table{};
    return table;
}
TKeyTable& SyncKeys() {
    static TKeyTable table{};
    return table;
}
constexpr uint8_t kDown = 1, kToggled = 2, kPressedSincePoll = 4;

void SetKey(TKeyTable& table, uint16_t virtualKey, bool down) {
    uint8_t& s = table[virtualKey & 0xFF];
    if (down) {
        if (!(s & kDown)) s ^= kToggled;
        s |= kDown | kPressedSincePoll;
    } else {
        s &= static_cast<uint8_t>(~kDown);
    }
}

// The modifiers and buttons held as the input that arrived last left them.
TShiftState AsyncShiftState() {
    TShiftState shift;
    auto down = [](uint16_t vk) { return (AsyncKeys()[vk] & kDown) != 0; };
    if (down(VK_SHIFT)) shift.Include(TShiftStateItem::ssShift);
    if (down(VK_MENU)) shift.Include(TShiftStateItem::ssAlt);
    if (down(VK_CONTROL)) shift.Include(TShiftStateItem::ssCtrl);
    if (down(VK_LBUTTON)) shift.Include(TShiftStateItem::ssLeft);
    if (down(VK_RBUTTON)) shift.Include(TShiftStateItem::ssRight);
    if (down(VK_MBUTTON)) shift.Include(TShiftStateItem::ssMiddle);
    return shift;
}

// The synchronous key state as an input message leaves it: the modifiers and
// buttons held when it arrived, and its own key or button.
void ApplyInputState(const TMsg& m) {
    TKeyTable& keys = SyncKeys();
    SetKey(keys, VK_SHIFT, m.Shift.Contains(TShiftStateItem::ssShift));
    SetKey(keys, VK_MENU, m.Shift.Contains(TShiftStateItem::ssAlt));
    SetKey(keys, VK_CONTROL, m.Shift.Contains(TShiftStateItem::ssCtrl));
    SetKey(keys, VK_LBUTTON, m.Shift.Contains(TShiftStateItem::ssLeft));
    SetKey(keys, VK_RBUTTON, m.Shift.Contains(TShiftStateItem::ssRight));
    SetKey(keys, VK_MBUTTON, m.Shift.Contains(TShiftStateItem::ssMiddle));
    if (m.Message == WM_KEYDOWN || m.Message == WM_KEYUP)
        SetKey(keys, static_cast<uint16_t>(m.WParam), m.Message == WM_KEYDOWN);
}

bool Matches(const TMsg& m, TWinControl* window, uint32_t first, uint32_t last) {
    if (window && m.Window != window) return false;
    if (first == 0 && last == 0) return true;
    return m.Message >= first && m.Message <= last;
}

void WakeIfWaiting() {
    if (!Queue().empty() && BackendSlot()) BackendSlot()->WakeUp();
}

bool IsKeyMessage(uint32_t message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

// The platform's keyboard navigation: Tab that the focused control does not
// want moves the focus to the next (Shift: the previous) tab stop of its
// form. Answers true when the key was used so.
bool TabNavigation(const TMsg& m) {
    if (m.Message != WM_KEYDOWN || m.WParam != VK_TAB) return false;
    TShiftState shift = KeyboardShiftState();
    if (shift.Contains(TShiftStateItem::ssCtrl) || shift.Contains(TShiftStateItem::ssAlt))
        return false;
    if (m.Window->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB) return false;
    TWinControl* root = m.Window;
    while (root->Parent()) root = root->Parent();
    std::vector<TWinControl*> stops;
    std::function<void(TWinControl*)> collect = [&](TWinControl* c) {
        for (int32_t i = 0; i < c->ControlCount(); ++i) {
            TWinControl* child = c->Controls(i);
            if (!child->Showing() || !child->Enabled()) continue;
            if (child->TabStop() || child == m.Window) stops.push_back(child);
            collect(child);
        }
    };
    collect(root);
    if (stops.size() > 1) {
        auto at = std::find(stops.begin(), stops.end(), m.Window);
        size_t index = at == stops.end() ? 0 : static_cast<size_t>(at - stops.begin());
        size_t n = stops.size();
        size_t next =
            shift.Contains(TShiftStateItem::ssShift) ? (index + n - 1) % n : (index + 1) % n;
        stops[next]->SetFocus();
    }
    // The character the Tab gave goes with it.
    auto& q = Queue();
    for (auto it = q.begin(); it != q.end(); ++it)
        if (it->Window == m.Window && it->Message == WM_CHAR && it->WParam == u'\t') {
            q.erase(it);
            break;
        }
    return true;
}

TMessageFilter*& FilterSlot() {
    static TMessageFilter* filter = nullptr;
    return filter;
}

TInputGrab*& GrabSlot() {
    static TInputGrab* grab = nullptr;
    return grab;
}

// The pop-up that holds the input takes the keys and ends at a press outside.
bool GrabbedInput(const TMsg& m) {
    TInputGrab* grab = GrabSlot();
    if (!grab || !m.Input) return false;
    if (IsKeyMessage(m.Message)) {
        grab->GrabKey(m);
        return true;
    }
    if (IsButtonDownMessage(m.Message) && !grab->Contains(m.Window)) {
        grab->CancelGrab();
        return true;
    }
    return false;
}

// An exception that reached the application's top level: the installed
// exception handler's, else an error box with its message (the silent abort
// shows nothing). Called inside a catch block.
void ShowApplicationException(TWinControl* window) {
    if (ApplicationExceptionHandlerInstalled()) {
        HandleApplicationException(window);
        return;
    }
    try {
        throw;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        MessageBox(nullptr, MultiByteToWide(1252, e.what()), Application().Title,
                   MB_OK | MB_ICONERROR);
    } catch (...) {
        MessageBox(nullptr, u"Unknown error", Application().Title, MB_OK | MB_ICONERROR);
    }
}

void Dispatch(const TMsg& m) {
    if (m.Input) ApplyInputState(m);
    TMsg message = m;
    // The application's hook sees the message first and may use it up. What
    // it raises reaches the application's exception handling; the message
    // goes on as usual then.
    if (Application().OnMessage) {
        bool handled = false;
        const TMessageEvent hook = Application().OnMessage;
        try {
            hook(message, handled);
        } catch (...) {
            ShowApplicationException(message.Window);
        }
        if (handled) return;
    }
    if (GrabbedInput(message)) return;
    // The form sees its controls' keys first (key preview).
    if (m.Input && IsKeyMessage(m.Message) && PreviewFormKey(message)) return;
    if (IsKeyMessage(message.Message) && TabNavigation(message)) return;
    // Return and Escape that the focused control does not want press the
    // form's default and cancel buttons.
    if (message.Input && message.Message == WM_KEYDOWN && FormDialogKey(message)) {
        auto& q = Queue();
        for (auto it = q.begin(); it != q.end(); ++it)
            if (it->Window == m.Window && it->Message == WM_CHAR &&
                (it->WParam == u'\r' || it->WParam == 0x1B)) {
                q.erase(it);
                break;
            }
        return;
    }
    // Alt+letter, or a letter the focused control does not take, clicks
    // the control whose caption's accelerator it is.
    if (message.Input && FormAccelKey(message)) return;
    message.Window->Perform(message.Message, message.WParam, message.LParam);
}

}  // namespace

TApplication& Application() {
    static TApplication application;
    return application;
}

void SetUiBackend(TUiBackend* backend) {
    BackendSlot() = backend;
    if (backend) SetScreenPixelsPerInch(backend->ScreenPixelsPerInch());
}

TUiBackend& UiBackend() {
    if (!BackendSlot()) throw Exception("No user interface is installed");
    return *BackendSlot();
}

void TApplication::ProcessMessages() {
    // The backend's events first (their input joins the queue), then what
    // waits in the queue, once.
    GatherInput();
    DispatchWaiting();
}

void TApplication::HandleMessage() {
    UiBackend().ProcessEvents(Queue().empty());
    DispatchWaiting();
}

void TApplication::Run(TForm& mainForm) {
    FTerminated = false;
    mainForm.Show();
    while (!FTerminated && mainForm.Visible()) {
        // An error that a handler raised and nothing caught ends the action,
        // not the program: it is shown as the application shows errors and
        // the loop goes on with what waits.
        try {
            UiBackend().ProcessEvents(Queue().empty());
            DispatchWaiting();
        } catch (...) {
            ShowApplicationException(nullptr);
        }
    }
}

namespace {
int32_t& BeepCounter() {
    static int32_t count = 0;
    return count;
}
}  // namespace

void MessageBeep() {
    ++BeepCounter();
    if (BackendSlot()) BackendSlot()->Beep();
}

int32_t MessageBeepCount() {
    return BeepCounter();
}

int32_t TApplication::DoubleClickTime() const {
    return UiBackend().DoubleClickTime();
}

void TApplication::DispatchWaiting() {
    if (FGathering) return;
    // Only what waits now: messages posted by the handlers wait for the next
    // round, so this returns even when a handler posts again.
    size_t count = Queue().size();
    while (count > 0 && !Queue().empty()) {
        TMsg m = Queue().front();
        Queue().pop_front();
        --count;
        if (FilterSlot() && FilterSlot()->FilterMessage(m)) continue;
        Dispatch(m);
    }
    WakeIfWaiting();
}

void TApplication::PostInput(TWinControl* window, uint32_t message, uintptr_t wParam,
                             intptr_t lParam) {
    bool wasEmpty = Queue().empty();
    TMsg m;
    m.Window = window;
    m.Message = message;
    m.WParam = wParam;
    m.LParam = lParam;
    m.Input = true;
    m.Shift = AsyncShiftState();
    Queue().push_back(m);
    if (wasEmpty && BackendSlot() && !FGathering) BackendSlot()->WakeUp();
}

void TApplication::PostMessageTo(TWinControl* window, uint32_t message, uintptr_t wParam,
                                 intptr_t lParam) {
    bool wasEmpty = Queue().empty();
    TMsg m;
    m.Window = window;
    m.Message = message;
    m.WParam = wParam;
    m.LParam = lParam;
    Queue().push_back(m);
    if (wasEmpty && BackendSlot() && !FGathering) BackendSlot()->WakeUp();
}

void TApplication::WindowDestroyed(TWinControl& window) {
    RemoveMessages(&window, 0, 0);
    auto& timers = Timers();
    for (auto it = timers.begin(); it != timers.end();) {
        if (it->second.Window == &window) {
            if (BackendSlot()) BackendSlot()->StopTimer(it->first);
            it = timers.erase(it);
        } else {
            ++it;
        }
    }
}

void TApplication::GatherInput() {
    if (FGathering) return;
    FGathering = true;
    try {
        UiBackend().ProcessEvents(false);
    } catch (...) {
        FGathering = false;
        throw;
    }
    FGathering = false;
    WakeIfWaiting();
}

bool PostMessage(TWinControl* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!window || !window->HandleAllocated()) return false;
    Application().PostMessageTo(window, message, wParam, lParam);
    return true;
}

bool PeekMessage(TMsg& message, TWinControl* window, uint32_t first, uint32_t last, bool remove) {
    Application().GatherInput();
    auto& q = Queue();
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!Matches(*it, window, first, last)) continue;
        message = *it;
        if (remove) q.erase(it);
        return true;
    }
    return false;
}

int32_t RemoveMessages(TWinControl* window, uint32_t first, uint32_t last) {
    auto& q = Queue();
    size_t before = q.size();
    std::erase_if(q, [&](const TMsg& m) { return Matches(m, window, first, last); });
    return static_cast<int32_t>(before - q.size());
}

uint32_t SetTimer(TWinControl& window, uint32_t id, uint32_t milliseconds) {
    if (!window.HandleAllocated()) return 0;
    KillTimer(window, id);
    uint64_t key = ++NextTimerKey();
    Timers()[key] = TTimerEntry{&window, id};
    UiBackend().StartTimer(key, milliseconds, [key] {
        auto it = Timers().find(key);
        if (it == Timers().end()) return;
        TTimerEntry entry = it->second;
        Timers().erase(it);
        PostMessage(entry.Window, WM_TIMER, entry.Id, 0);
    });
    return id;
}

bool KillTimer(TWinControl& window, uint32_t id) {
    bool found = false;
    auto& timers = Timers();
    for (auto it = timers.begin(); it != timers.end();) {
        if (it->second.Window == &window && it->second.Id == id) {
            UiBackend().StopTimer(it->first);
            it = timers.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    auto& q = Queue();
    size_t before = q.size();
    std::erase_if(q, [&](const TMsg& m) {
        return m.Window == &window && m.Message == WM_TIMER && m.WParam == id;
    });
    return found || q.size() != before;
}

int16_t GetKeyState(uint16_t virtualKey) {
    uint8_t s = SyncKeys()[virtualKey & 0xFF];
    return static_cast<int16_t>(((s & kDown) ? 0x8000 : 0) | ((s & kToggled) ? 1 : 0));
}

int16_t GetAsyncKeyState(uint16_t virtualKey) {
    uint8_t& s = AsyncKeys()[virtualKey & 0xFF];
    int16_t result =
        static_cast<int16_t>(((s & kDown) ? 0x8000 : 0) | ((s & kPressedSincePoll) ? 1 : 0));
    s &= static_cast<uint8_t>(~kPressedSincePoll);
    return result;
}

TShiftState KeyboardShiftState() {
    TShiftState shift;
    auto down = [](uint16_t vk) { return (SyncKeys()[vk] & kDown) != 0; };
    if (down(VK_SHIFT)) shift.Include(TShiftStateItem::ssShift);
    if (down(VK_MENU)) shift.Include(TShiftStateItem::ssAlt);
    if (down(VK_CONTROL)) shift.Include(TShiftStateItem::ssCtrl);
    if (down(VK_LBUTTON)) shift.Include(TShiftStateItem::ssLeft);
    if (down(VK_RBUTTON)) shift.Include(TShiftStateItem::ssRight);
    if (down(VK_MBUTTON)) shift.Include(TShiftStateItem::ssMiddle);
    return shift;
}

void NoteKeyState(uint16_t virtualKey, bool down) {
    SetKey(AsyncKeys(), virtualKey, down);
}

int32_t TScreen::PixelsPerInch() const {
    return ScreenPixelsPerInch();
}

void TScreen::SetCursor(TCursor cursor) {
    if (cursor == FCursor) return;
    FCursor = cursor;
    UiBackend().SetScreenCursor(cursor);
}

int32_t TScreen::Width() const {
    return UiBackend().ScreenRect().Width();
}

int32_t TScreen::Height() const {
    return UiBackend().ScreenRect().Height();
}

TRect TScreen::WorkAreaRect() const {
    return UiBackend().WorkArea();
}

void SetInputGrab(TInputGrab* grab) {
    GrabSlot() = grab;
}

TInputGrab* InputGrab() {
    return GrabSlot();
}

TMessageFilter* SetMessageFilter(TMessageFilter* filter) {
    TMessageFilter* previous = FilterSlot();
    FilterSlot() = filter;
    return previous;
}

TMessageFilter* MessageFilter() {
    return FilterSlot();
}

bool PressMayFocus(const TWinControl& window) {
    return !FilterSlot() || FilterSlot()->PressMayFocus(window);
}

TWinControl* WindowFromPoint(TPoint screenPoint) {
    return UiBackend().WindowAt(screenPoint);
}

TPoint GetCursorPos() {
    return UiBackend().CursorPos();
}

TComponent* ControlAtPos(const TWinControl& parent, TPoint point, bool allowDisabled,
                         bool allowWinControls, bool allLevels) {
    const auto inside = [&](const TRect& r) {
        return point.X >= r.Left && point.X < r.Right && point.Y >= r.Top && point.Y < r.Bottom;
    };
    // Windowless children paint over their parent's surface but under its
    // windowed children, so those are looked at first, the last made on top.
    if (allowWinControls) {
        for (int32_t i = parent.ControlCount() - 1; i >= 0; --i) {
            TWinControl* child = parent.Controls(i);
            if (!child->Visible() || (!child->Enabled() && !allowDisabled) ||
                !inside(child->BoundsRect()))
                continue;
            if (allLevels) {
                const TPoint inner{point.X - child->Left(), point.Y - child->Top()};
                if (TComponent* deeper = ControlAtPos(*child, inner, allowDisabled, true, true))
                    return deeper;
            }
            return child;
        }
    }
    for (int32_t i = parent.GraphicControlCount() - 1; i >= 0; --i) {
        TGraphicControl* child = parent.GraphicControls(i);
        if (child->Visible() && (child->Enabled() || allowDisabled) && inside(child->BoundsRect()))
            return child;
    }
    return nullptr;
}

bool TApplication::HelpCommand(uint16_t command, intptr_t data) {
    if (!OnHelp) return false;
    bool callHelp = true;
    const THelpEvent handler = OnHelp;
    return handler(command, data, callHelp);
}

TForm* TScreen::ActiveForm() const {
    for (int32_t i = 0; i < FormCount(); ++i) {
        TForm* form = Forms(i);
        if (form->Visible() && form->ActiveCaption()) return form;
    }
    return nullptr;
}

TWinControl* TScreen::ActiveControl() const {
    std::function<TWinControl*(TWinControl*)> focused = [&](TWinControl* c) -> TWinControl* {
        if (c->Focused()) return c;
        for (int32_t i = 0; i < c->ControlCount(); ++i)
            if (TWinControl* f = focused(c->Controls(i))) return f;
        return nullptr;
    };
    for (int32_t i = 0; i < FormCount(); ++i) {
        TForm* form = Forms(i);
        if (!form->Visible()) continue;
        if (TWinControl* f = focused(form)) return f;
    }
    return nullptr;
}

TScreen& Screen() {
    static TScreen screen;
    return screen;
}

}  // namespace platform
