// The test driver of the user interface: real Qt input events, sent
// (delivered at once, as the window system hands them over) or posted
// (waiting in Qt's queue), on the windows of our controls, and what Qt
// shows of them. Tests above the platform use it instead of Qt. Keys and
// modifiers are Qt's numbers (Qt::Key_A, Qt::ControlModifier ...); mouse
// buttons are TMouseButton. Call on the thread that runs the user interface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace platform {

class TUiDriver {
  public:
    // Installs the Qt user interface headless (QT_QPA_PLATFORM=offscreen
    // unless set).
    static void Start();
    // Shows the form and waits until it is the active window.
    static void ShowActive(TForm& form);
    // Delivers events and messages until Condition holds or TimeoutMs
    // passed; answers Condition.
    static bool WaitFor(const std::function<bool()>& condition, int32_t timeoutMs = 5000);

    // A key press or release at the focus window, as the window system
    // reports it; Text is what the key types (may be empty).
    static void Key(int32_t qtKey, int32_t qtModifiers, const std::u16string& text, bool press);
    // Press and release.
    static void KeyClick(int32_t qtKey, int32_t qtModifiers, const std::u16string& text);
    // A press (then release) posted to the focus widget: waits in Qt's queue.
    static void PostKeyClick(int32_t qtKey, int32_t qtModifiers, const std::u16string& text);

    enum class TMouseAction : uint8_t { maPress, maRelease, maMove };
    // Mouse input at a client point of Window (may lie outside it), routed by
    // Qt as the window system's input is (grabs, enter and leave).
    // Presses more than the double-click time apart unless DoubleClick
    // sends the second press of a double click.
    static void Mouse(TWinControl& window, TMouseAction action, TMouseButton button, int32_t x,
                      int32_t y, int32_t qtModifiers = 0);
    static void Click(TWinControl& window, int32_t x, int32_t y, int32_t qtModifiers = 0);
    // Puts the screen's mouse pointer (Qt's cursor position) on a client
    // point of Window and sends the mouse move there, as a user moving the
    // mouse does.
    static void PointerTo(TWinControl& window, int32_t x, int32_t y);
    static void DoubleClick(TWinControl& window, int32_t x, int32_t y);
    // A mouse event posted to Window's client widget: waits in Qt's queue.
    static void PostMouse(TWinControl& window, TMouseAction action, TMouseButton button, int32_t x,
                          int32_t y);
    // A wheel turn at a client point: positive away from the user.
    static void Wheel(TWinControl& window, int32_t x, int32_t y, int32_t angleDelta,
                      int32_t qtModifiers = 0);

    // An input method's event at the focus window: the text being composed
    // and the text it commits (either may be empty).
    static void InputMethod(const std::u16string& composing, const std::u16string& committed);
    // Where the focus window tells the input method to show the
    // composition (client pixels).
    static TPoint InputMethodCursor();
    // The longest time between the presses of a double click, as the window
    // system's setting.
    static void SetDoubleClickTime(int32_t milliseconds);

    // The window's scroll bar: a click on its arrow (Forward: the down or
    // right one) or the page area beside the thumb, and a drag of the thumb
    // by Pixels.
    static void ClickScrollArrow(TWinControl& window, TScrollBarKind kind, bool forward);
    static void ClickScrollPage(TWinControl& window, TScrollBarKind kind, bool forward);
    static void DragScrollThumb(TWinControl& window, TScrollBarKind kind, int32_t pixels);
    static bool ScrollBarShown(TWinControl& window, TScrollBarKind kind);
    // The bar's range as Qt shows it: minimum, maximum, page step, value.
    static TScrollInfo ScrollBarState(TWinControl& window, TScrollBarKind kind);

    // Qt's cursor shape (Qt::CursorShape) over Window, the screen cursor
    // counted in, and the override cursor's (-1 when none).
    static int32_t CursorShape(TWinControl& window);
    static int32_t OverrideCursorShape();
    // The control whose window has Qt's focus; nullptr when none.
    static TWinControl* FocusControl();
    // Puts Bytes on the clipboard as another Qt program offers them, under
    // one MIME type.
    static void SetForeignClipboard(const std::string& mimeType, const std::string& bytes);
    // What Qt's own plain text editor (QPlainTextEdit) shows after pasting
    // the clipboard into it.
    static std::u16string PasteIntoQtPlainTextEdit();
    // Files dragged from a file manager and dropped at a client point of
    // Window (drag enter, move and drop, as the window system delivers
    // them); true when the window took the drop.
    static bool DropFiles(TWinControl& window, int32_t x, int32_t y,
                          const std::vector<std::string>& paths);

    // ---- another program on the same display ----
    // From the first call on, the backend's own messages (Qt's warnings
    // and the like) are also kept; answers those kept since the last call.
    static std::vector<std::string> TakeBackendMessages();
    // The name of the window system Qt runs on ("offscreen", "xcb" ...).
    // The offscreen platform's clipboard lives inside the process; a
    // display server's is shared by every program on it.
    static std::string PlatformName();
    // The other program's side, run in a process of its own: reads the
    // clipboard's text, HTML and RTF into files text.txt, html.txt and
    // rtf.txt of Folder (none for a format that is not there) and the MIME
    // types offered into formats.txt, one a line; then puts its own text
    // and HTML, writes "ready" on its standard output and serves them until
    // another program takes the clipboard or a file "end" stands in Folder
    // (answer 0), or 30 seconds passed (answer 1).
    static int32_t ClipboardPeer(const std::string& folder);
    // Starts Program with Arguments and goes on serving this process's
    // windows and clipboard until the program writes Line on its standard
    // output (true), ends or TimeoutMs passed (false). The program keeps
    // running; EndProgram waits up to TimeoutMs for its end (serving as
    // well), kills it after that and answers its exit code (-1 when killed
    // or none was started).
    static bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& line, int32_t timeoutMs = 20000);
    static int32_t EndProgram(int32_t timeoutMs = 10000);

    // ---- forms and controls by name ----
    // Runs Action once from inside the event loop after Milliseconds (the
    // way to answer a modal form: ShowModal is running by then).
    static void Later(std::function<void()> action, int32_t milliseconds = 0);
    // The innermost form running ShowModal that shows; nullptr when none.
    static TForm* ModalForm();
    // The component named Name (ignoring case) among those Root owns, and
    // theirs in turn; nullptr when none.
    static TComponent* Find(TComponent& root, const std::string& name);
    // The control whose Qt widget carries Name as its object name, among
    // the shown top-level windows; nullptr when none.
    static TWinControl* FindShownWindow(const std::string& name);
    // A left click in the middle of a control (of a windowless one, on its
    // parent's window at its place).
    static void ClickCenter(TWinControl& control);
    static void ClickCenter(TGraphicControl& control);
    // A right click (press and release) at a client point.
    static void RightClick(TWinControl& window, int32_t x, int32_t y);
    // Types ASCII Text at the focus window, one key click per character
    // (letters, digits, blanks and punctuation).
    static void Type(const std::string& text);
    // The control whose window Qt finds at a client point of Window (its
    // own or a child's); nullptr outside our windows.
    static TWinControl* WindowAt(TWinControl& window, int32_t x, int32_t y);
    // Whether Qt shows the control's window as a top-level window without a
    // caption or frame of the window system, and where (screen pixels).
    static bool ShownAsPopup(TWinControl& window);
    static TRect ScreenGeometry(TWinControl& window);
    // Where the window system shows a top-level window on the screen with
    // its caption and borders (screen pixels).
    static TRect FrameGeometry(TWinControl& window);
    // Whether Qt takes input for the window (false while it is disabled,
    // for instance under a modal form).
    static bool TakesInput(TWinControl& window);
    // Writes the window's grab (client area, children included) as a PNG
    // file; false when it cannot be written.
    static bool SaveGrab(TWinControl& window, const std::string& path);

    // ---- the backend's common dialogs (file dialogs, message boxes, input
    // query), answered while they run modally ----
    // The object name of the common dialog shown modally now ("OpenDialog",
    // "SaveDialog", "OpenPictureDialog", "MessageBox" (also for Qt's own
    // questions), "InputQuery"); "" when none shows. Answering a file
    // dialog may show a question before the answer returns.
    static std::string ShownCommonDialog();
    // The control the shown dialog stands over (nullptr: none), its caption
    // and a message box's text.
    static TWinControl* CommonDialogOwner();
    static std::u16string CommonDialogCaption();
    static std::u16string MessageBoxText();
    // The shown common dialog's width in pixels, frame excluded (0: none
    // shows).
    static int32_t CommonDialogWidth();
    // The shown file dialog's filter entries as it lists them, the chosen
    // one (from 1) and the folder it shows.
    static std::vector<std::u16string> FileDialogFilters();
    static int32_t FileDialogFilterIndex();
    static std::string FileDialogFolder();
    // Chooses filter entry FilterIndex (from 1; 0 keeps it) in the shown
    // file dialog's type box by the arrow keys, types FileName into its name
    // line (replacing what it holds) and presses Return. False when no file
    // dialog shows.
    static bool AnswerFileDialog(const std::string& fileName, int32_t filterIndex = 0);
    // Clicks the shown message box's button whose text is Button ("&"
    // ignored); false when there is none.
    static bool AnswerMessageBox(const std::u16string& button);
    // Types Text into the shown input query (replacing its text) and clicks
    // OK, or Cancel when not Ok.
    static bool AnswerInputQuery(const std::u16string& text, bool ok);
    // Escape on the shown common dialog.
    static bool CancelCommonDialog();
    // Writes the shown common dialog's grab as a PNG file.
    static bool SaveCommonDialogGrab(const std::string& path);
};

}  // namespace platform
