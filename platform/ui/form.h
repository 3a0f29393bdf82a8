// A form: a top-level window that hosts controls, with a caption, and the
// grab of what it shows into a bitmap. A form can run modally (ShowModal: a
// nested loop of the platform's queue), see its controls' keys first (key
// preview), press its default and cancel buttons for Return and Escape, and
// show as a border-less pop-up.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/ui/controls.h"

namespace platform {

// What a modal form answers; 0 (mrNone) while it runs.
using TModalResult = int32_t;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

// A form's frame: bsNone is a pop-up without caption or frame; the others
// have the window system's caption.
enum class TFormBorderStyle : uint8_t {
    bsNone = 0,
    bsSingle = 1,
    bsSizeable = 2,
    bsDialog = 3,
    bsToolWindow = 4,
    bsSizeToolWin = 5,
};

// A form is never given a parent. Hiding it hides its window; freeing it
// frees the controls it owns. Not thread-safe.
class TForm : public TWinControl {
  public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    std::string ClassName() const override { return "TForm"; }
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption);
    // The window's pixels as shown (the controls and the caret included),
    // client area only, into Bitmap (resized to it). Paints what is invalid
    // first.
    void GrabWindow(TBitmap& bitmap);

    // The form's frame (this hides the controls' border style): bsNone
    // shows the form as a pop-up at its bounds in screen pixels.
    TFormBorderStyle BorderStyle() const { return FFormBorderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    // How the pop-up shows (TNativeWindow::SetPopupStyle): taking the
    // activation and the keys, with the window system's drop shadow.
    void SetPopupStyle(bool activates, bool dropShadow);
    // Whether the form's frame shows the active window's look, as the last
    // WM_NCACTIVATE set it.
    bool ActiveCaption() const { return FActiveCaption; }

    // ---- running modally ----
    // Shows the form, disables every other shown form, and delivers
    // messages (posted ones and timers included) until ModalResult is set
    // (a button with a ModalResult, or code) or the form is closed or
    // hidden (mrCancel); then hides the form, enables the others again and
    // answers the result. Raises Exception "Cannot make a visible window
    // modal" for a shown form.
    virtual TModalResult ShowModal();
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult value) { FModalResult = value; }
    // Whether ShowModal runs now.
    bool Modal() const { return FModal; }
    // Runs the close notification (DoClose), then: a modal form:
    // ModalResult := mrCancel; else hides the form.
    void Close();

    // With KeyPreview the form's OnKeyDown, OnKeyPress and OnKeyUp see each
    // key of its controls before the control does; setting the key to 0
    // uses it up.
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool value) { FKeyPreview = value; }
    // The control focused when the form shows modally (else the first tab
    // stop).
    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* control) { FActiveControl = control; }

    // Shows (hides) the form's window and fires OnShow (OnHide).
    void Show();
    void Hide();
    // After the form is shown by Show or ShowModal, and after it is hidden
    // by Hide, Close or the end of ShowModal.
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

    // The preview of a key message of a control of this form (key
    // preview); true when it was used up. Called by the message dispatch.
    bool PreviewKey(TMsg& message);
    void WndProc(TMessage& message) override;

  protected:
    void CreateWnd() override;
    virtual void DoShow();
    virtual void DoHide();
    // The close notification, first thing Close does; nothing here.
    virtual void DoClose() {}

  private:
    void FocusFirstControl();

    std::u16string FCaption;
    TFormBorderStyle FFormBorderStyle = TFormBorderStyle::bsSizeable;
    TModalResult FModalResult = mrNone;
    bool FModal = false;
    bool FKeyPreview = false;
    TWinControl* FActiveControl = nullptr;
    bool FActiveCaption = false;
    bool FPopupActivates = false;
    bool FPopupShadow = false;
};

// The form a control sits on (its top-most parent when that is a form),
// else nullptr.
TForm* GetParentForm(const TWinControl* control);

// A control that Return or Escape press on a form (TButton): the form asks
// its controls when the focused control does not want the key.
class TDialogKeyTarget {
  public:
    virtual ~TDialogKeyTarget() = default;
    // Whether Return (VK_RETURN) or Escape (VK_ESCAPE) presses this control
    // while Focus has the focus.
    virtual bool TakesDialogKey(uint16_t key, const TWinControl* focus) const = 0;
    virtual void PressByDialogKey() = 0;
};

// A control with an accelerator in its caption ("&" before a character):
// the form offers it the character typed with Alt, or alone when the
// focused control takes no characters. Answers whether it took the key
// (clicked, toggled, checked or focused what it stands for).
class TAccelTarget {
  public:
    virtual ~TAccelTarget() = default;
    virtual bool PressAccel(char16_t key) = 0;
};

// The message dispatch's part of forms: key preview of Message's form
// (answers true when the key was used up; the key may be changed), and
// Return and Escape pressing a default or cancel button (answers true when
// one was pressed).
bool PreviewFormKey(TMsg& message);
bool FormDialogKey(const TMsg& message);
// Alt with a letter or digit (WM_KEYDOWN), or a character (WM_CHAR) the
// focused control does not take, given to the first visible enabled control
// of the form whose accelerator it is; true when one took it.
bool FormAccelKey(const TMsg& message);

}  // namespace platform
