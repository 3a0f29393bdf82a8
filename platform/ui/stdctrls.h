// The standard controls: the edit and the memo, the push button and the
// check box, the label, the group box and the combo box. Each paints itself
// through the graphics canvas and takes real key and mouse input from the
// message queue; component names carry over to their windows.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/strings.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

namespace platform {

class TUpDown;

enum class TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// ---- edits ----

// A box of editable text with a caret and a selection (positions count
// characters from 0). Single-line unless made multi-line (the memo); a
// multi-line edit breaks lines at "\r\n" and, with WordWrap, at blanks
// before the right edge. Keys: the arrows, Home, End (with Ctrl: the whole
// text) and Page keys move the caret (Shift selects), Backspace and Delete
// delete, Ctrl+A selects all, Ctrl+C / Ctrl+Insert copy, Ctrl+X /
// Shift+Delete cut, Ctrl+V / Shift+Insert paste; typed characters replace
// the selection. A read-only edit changes by none of them; MaxLength (0: no
// limit) bounds what typing and pasting bring, not Text set by code; with a
// PasswordChar every character shows as it and nothing can be copied or cut.
class TCustomEdit : public TCustomControl {
  public:
    explicit TCustomEdit(TComponent* owner);
    std::string ClassName() const override { return "TCustomEdit"; }

    const std::u16string& Text() const { return FText; }
    // Replaces the text, the caret at its start; OnChange when it differs.
    void SetText(const std::u16string& text);
    int32_t MaxLength() const { return FMaxLength; }
    void SetMaxLength(int32_t value) { FMaxLength = value < 0 ? 0 : value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    // Selects all when the edit gets the focus from the keyboard.
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool value) { FAutoSelect = value; }
    // Keeps a single-line edit as high as its font needs (set, and at each
    // font change through SetBounds).
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    // bsSingle: a frame, sunken (2 pixels) with Ctl3D, else one pixel in
    // the window-frame colour. (Hides the window's own border.)
    TBorderStyle BorderStyle() const { return FEditBorder; }
    void SetBorderStyle(TBorderStyle style);
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool value);
    char16_t PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(char16_t value);
    // The text colour (the font's colour; clWindowText by default).
    // Whether the text was changed by the user since it was last set.
    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }

    int32_t SelStart() const { return std::min(FSelAnchor, FCaretPos); }
    int32_t SelLength() const { return std::abs(FCaretPos - FSelAnchor); }
    // The caret at Start with nothing selected (clamped to the text).
    void SetSelStart(int32_t start);
    // Selects Length characters from SelStart (the caret at the end).
    void SetSelLength(int32_t length);
    std::u16string SelText() const;
    // Replaces the selection (as typing does, but without the limits).
    void SetSelText(const std::u16string& text);
    void SelectAll();
    void ClearSelection();
    void Clear();
    void CopyToClipboard();
    // Virtual, so that an edit that checks what it holds (a value edit)
    // takes the keys' and messages' cuts and pastes too.
    virtual void CutToClipboard();
    virtual void PasteFromClipboard();
    // The caret's position (between characters).
    int32_t CaretPos() const { return FCaretPos; }

    // Where the text goes inside the client area; by default the client
    // area less the frame and a margin. A control placed inside the edit
    // (a spin button) narrows it.
    TRect EditRect() const;
    void SetEditRect(const TRect& rect);

    TNotifyEvent OnChange;

    void WndProc(TMessage& message) override;

  protected:
    // Fires OnChange.
    virtual void Change();
    void Paint() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char16_t& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void DblClick() override;
    void DoEnter() override;
    void DoExit() override;
    void Resize() override;

    // Multi-line behaviour (the memo): Return types a line break, Up and
    // Down move between lines.
    bool FMultiLine = false;
    bool FWordWrap = false;
    // Where the rows begin after the vertical scroll (multi-line).
    int32_t FTopRow = 0;

    // The rows of text as shown: start in Text and length (without the line
    // break).
    struct TRow {
        int32_t Start;
        int32_t Length;
    };
    const std::vector<TRow>& Rows();
    int32_t RowHeight();
    int32_t VisibleRows();
    // Keeps the caret's row in view (multi-line) and the scroll bar set.
    virtual void ScrollToCaret();
    // Where the caret stands before the character at Pos (client pixels,
    // the top of its row).
    TPoint CaretPoint(int32_t pos);

  private:
    friend class TUpDown;
    void Edit(const std::u16string& text, bool limit);
    void MoveCaret(int32_t pos, bool extend);
    int32_t RowOf(int32_t pos);
    int32_t PosAt(int32_t x, int32_t y);
    int32_t BorderWidth() const;
    std::u16string Shown(int32_t start, int32_t length) const;
    void PrepareCanvas();
    TCanvas& MeasureCanvas();
    void PlaceCaret();
    void TextChanged();
    void AdjustHeight();

    std::u16string FText;
    int32_t FMaxLength = 0;
    bool FReadOnly = false;
    bool FAutoSelect = true;
    bool FAutoSize = true;
    TBorderStyle FEditBorder = TBorderStyle::bsSingle;
    bool FCtl3D = true;
    char16_t FPasswordChar = 0;
    bool FModified = false;
    int32_t FCaretPos = 0;
    int32_t FSelAnchor = 0;
    int32_t FScrollX = 0;
    bool FSelecting = false;
    bool FHasEditRect = false;
    TRect FEditRect;
    bool FRowsValid = false;
    int32_t FRowsWidth = -1;
    std::vector<TRow> FRows;
    // The up-down associated with the edit: it takes the Up and Down keys.
    TUpDown* FUpDown = nullptr;
};

class TEdit : public TCustomEdit {
  public:
    explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}
    std::string ClassName() const override { return "TEdit"; }
};

// A multi-line edit: its lines, word wrap and scroll bars. Return types a
// line break unless WantReturns is off; Tab moves the focus unless
// WantTabs.
class TCustomMemo : public TCustomEdit {
  public:
    explicit TCustomMemo(TComponent* owner);
    std::string ClassName() const override { return "TCustomMemo"; }
    // The text's lines (8-bit, in the system code page), kept in step with
    // Text: changing them changes the text.
    TStrings& Lines() { return *FLines; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool value) { FWantReturns = value; }
    // The first shown row (after scrolling).
    int32_t TopRow() const { return FTopRow; }
    // The rows as shown (lines broken by word wrap).
    int32_t RowCount() { return static_cast<int32_t>(Rows().size()); }

    void WndProc(TMessage& message) override;

  protected:
    void Change() override;
    void ScrollToCaret() override;
    void CreateWnd() override;
    void KeyPress(char16_t& key) override;

  private:
    void LinesChanged();
    void ScrollTo(int32_t row);
    std::unique_ptr<TStringList> FLines;
    bool FWantReturns = true;
    bool FSyncing = false;
};

class TMemo : public TCustomMemo {
  public:
    explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
    std::string ClassName() const override { return "TMemo"; }
};

// ---- buttons ----

// A push button. A click (mouse, Space, or Return while focused) fires
// OnClick and, with a ModalResult, sets its form's. Default: Return presses
// it anywhere on its form unless the focused control wants Return (another
// focused button takes it itself); Cancel: Escape presses it.
class TButton : public TCustomControl, public TDialogKeyTarget, public TAccelTarget {
  public:
    explicit TButton(TComponent* owner);
    std::string ClassName() const override { return "TButton"; }
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption);
    bool Default() const { return FDefault; }
    void SetDefault(bool value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool value) { FCancel = value; }
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult value) { FModalResult = value; }
    // Clicks the button as a user would.
    void Click() override;

    bool TakesDialogKey(uint16_t key, const TWinControl* focus) const override;
    void PressByDialogKey() override { Click(); }
    // Its caption's accelerator clicks it.
    bool PressAccel(char16_t key) override;
    void WndProc(TMessage& message) override;

  protected:
    void Paint() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyUp(uint16_t& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void DoEnter() override;
    void DoExit() override;

  private:
    std::u16string FCaption;
    bool FDefault = false;
    bool FCancel = false;
    TModalResult FModalResult = mrNone;
    bool FPressed = false;
    bool FMouseDown = false;
    bool FSpaceDown = false;
};

enum class TCheckBoxState : uint8_t { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

// A check box: a click or Space toggles it (through grey when AllowGrayed)
// and fires OnClick once.
class TCheckBox : public TCustomControl, public TAccelTarget {
  public:
    explicit TCheckBox(TComponent* owner);
    std::string ClassName() const override { return "TCheckBox"; }
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption);
    bool Checked() const { return FState == TCheckBoxState::cbChecked; }
    // Setting by code fires OnClick when the state changes.
    void SetChecked(bool value);
    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState value);
    bool AllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool value) { FAllowGrayed = value; }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    // Its caption's accelerator focuses and toggles it.
    bool PressAccel(char16_t key) override;

  protected:
    void Paint() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyUp(uint16_t& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void Click() override;
    void DoEnter() override;
    void DoExit() override;

  private:
    void Toggle();
    std::u16string FCaption;
    TCheckBoxState FState = TCheckBoxState::cbUnchecked;
    bool FAllowGrayed = false;
    TAlignment FAlignment = TAlignment::taRightJustify;
    bool FSpaceDown = false;
    bool FToggledByMouse = false;
};

// A round choice among its siblings: a click or Space checks it and
// unchecks the other radio buttons of its parent; OnClick fires when it
// becomes checked.
class TRadioButton : public TCustomControl, public TAccelTarget {
  public:
    explicit TRadioButton(TComponent* owner);
    std::string ClassName() const override { return "TRadioButton"; }
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption);
    bool Checked() const { return FChecked; }
    // Checking by code unchecks the siblings and fires OnClick.
    void SetChecked(bool value);
    // Its caption's accelerator focuses and checks it.
    bool PressAccel(char16_t key) override;

  protected:
    void Paint() override;
    void KeyUp(uint16_t& key, TShiftState shift) override;
    void Click() override;
    void DoEnter() override;
    void DoExit() override;

  private:
    std::u16string FCaption;
    bool FChecked = false;
};

// ---- static text and frames ----

enum class TTextLayout : uint8_t { tlTop = 0, tlCenter = 1, tlBottom = 2 };

// A label: windowless text, aligned in its bounds; AutoSize fits the bounds
// to the text (on one line, or wrapped in the width with WordWrap).
class TLabel : public TGraphicControl, public TAccelTarget {
  public:
    explicit TLabel(TComponent* owner);
    std::string ClassName() const override { return "TLabel"; }
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);
    // Transparent: the parent shows through; else filled with Color.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value);
    // The control that the label's accelerator focuses (forgotten when it
    // is freed).
    TWinControl* FocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* control);
    // ShowAccelChar: "&" in the caption marks the accelerator (drawn
    // underlined); else the caption is drawn as it is and has none.
    bool ShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool value);
    bool PressAccel(char16_t key) override;
    // Fits the bounds to the text now (AutoSize does at each change).
    void AdjustBounds();

  protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;

  private:
    std::vector<std::u16string> WrappedLines(TCanvas& canvas, int32_t width) const;
    std::u16string FCaption;
    TAlignment FAlignment = TAlignment::taLeftJustify;
    TTextLayout FLayout = TTextLayout::tlTop;
    bool FAutoSize = true;
    bool FWordWrap = false;
    bool FTransparent = false;
    bool FShowAccelChar = true;
    TWinControl* FFocusControl = nullptr;
};

// A group box: an etched frame with the caption in its top edge; its
// controls sit inside.
class TGroupBox : public TCustomControl, public TAccelTarget {
  public:
    explicit TGroupBox(TComponent* owner);
    std::string ClassName() const override { return "TGroupBox"; }
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& caption);
    // Its caption's accelerator focuses its first control that takes the
    // focus.
    bool PressAccel(char16_t key) override;

  protected:
    void Paint() override;

  private:
    std::u16string FCaption;
};

// ---- combo boxes ----

enum class TComboBoxStyle : uint8_t {
    csDropDown = 0,
    csSimple = 1,
    csDropDownList = 2,
    csOwnerDrawFixed = 3,
    csOwnerDrawVariable = 4,
};

enum class TOwnerDrawStateItem : uint8_t {
    odSelected = 0,
    odGrayed = 1,
    odDisabled = 2,
    odChecked = 3,
    odFocused = 4,
    odDefault = 5,
    odComboBoxEdit = 12,
};
using TOwnerDrawState = TSet<TOwnerDrawStateItem, 16>;

// A list that drops down under a control: a border-less top-level window
// that holds the input while it shows (a press on it or on its partner
// window does not cancel it). Items have their own heights and are painted
// by OnDrawItem; the arrows, Page keys, Home and End browse, the mouse
// browses where it moves; Return, F4, Alt+Up or Alt+Down and a click on an
// item choose (OnChoose with the item browsed to, -1 for none); Escape and
// a press elsewhere cancel (OnCancel; closed when unassigned). The wheel
// and the scroll bar scroll it.
class TPopupList : public TCustomControl, public TInputGrab {
  public:
    explicit TPopupList(TWinControl* partner = nullptr);
    ~TPopupList() override;
    std::string ClassName() const override { return "TPopupList"; }
    // Shows the list under Anchor (over it when the work area has no room
    // below), as wide as Anchor: Heights one per item, PageCount shown
    // before it scrolls, Hot the item browsed to (an empty list is one
    // EmptyHeight high).
    void Open(TWinControl& anchor, std::vector<int32_t> heights, int32_t pageCount, int32_t hot,
              int32_t emptyHeight);
    void Close();
    int32_t Hot() const { return FHot; }
    int32_t Count() const { return static_cast<int32_t>(FHeights.size()); }
    // The item at a client height; -1 for none.
    int32_t ItemAt(int32_t y) const;

    std::function<void(int32_t index)> OnChoose;
    TNotifyEvent OnCancel;
    std::function<void(TCanvas& canvas, int32_t index, const TRect& rect, bool hot)> OnDrawItem;

    void GrabKey(const TMsg& message) override;
    bool Contains(const TWinControl* window) const override;
    void CancelGrab() override;
    void WndProc(TMessage& message) override;

  protected:
    void Paint() override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void CreateWnd() override;

  private:
    void Choose(int32_t index);
    int32_t VisibleCount() const;
    void SetHot(int32_t index);
    void EnsureVisible(int32_t index);
    void ScrollTo(int32_t top);
    void UpdateBar();

    TWinControl* FPartner;
    std::vector<int32_t> FHeights;
    int32_t FPage = 8;
    int32_t FHot = -1;
    int32_t FTop = 0;
};

class TCustomComboBox;
using TDrawItemEvent = std::function<void(TWinControl* control, int32_t index, const TRect& rect,
                                          TOwnerDrawState state)>;
using TMeasureItemEvent = std::function<void(TWinControl* control, int32_t index, int32_t& height)>;

// A combo box: a field and a list that drops down under it. csDropDown
// has an editable field; csDropDownList and the owner-draw styles show the
// chosen item (owner-draw ones through OnDrawItem, or DrawItem, on Canvas,
// for the field and each list item, with its state). The list opens by a
// click on the field or its button, F4 or Alt+Down; while open, the arrows
// browse it, Return or a click on an item chooses, Escape or a click
// elsewhere cancels. Closed, the arrows, Home and End choose directly (not
// in csDropDown). Each choice that changes ItemIndex fires OnChange and
// OnClick once. The notifications go to the box itself as CN_COMMAND with
// the code in the high word (a descendant's WndProc may watch them):
// CBN_DROPDOWN at opening, CBN_SELCHANGE for each change of ItemIndex,
// CBN_SELENDOK at a choice or CBN_SELENDCANCEL at a cancel, then
// CBN_CLOSEUP; CBN_EDITCHANGE for typing in the field.
class TCustomComboBox : public TCustomControl {
  public:
    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;
    std::string ClassName() const override { return "TCustomComboBox"; }

    TComboBoxStyle Style() const { return FStyle; }
    // Switching at run time keeps the items and the chosen item.
    void SetStyle(TComboBoxStyle value);
    // The items (8-bit text in the system code page) with their objects.
    TStrings& Items() { return *FItems; }
    bool Sorted() const { return FItems->Sorted(); }
    void SetSorted(bool value) { FItems->SetSorted(value); }
    int32_t ItemIndex() const { return FItemIndex; }
    // Chooses an item by code (-1: none); fires no event.
    void SetItemIndex(int32_t index);
    // The field's text: the chosen item's, or what was typed (csDropDown).
    std::u16string Text() const;
    void SetText(const std::u16string& text);
    // The most items the open list shows before it scrolls (default 8).
    int32_t DropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int32_t value) { FDropDownCount = std::max(value, 1); }
    // The height of a list item (owner-draw fixed: the one OnMeasureItem
    // gave for item -1; else by the font).
    int32_t ItemHeight();
    void SetItemHeight(int32_t value);
    int32_t MaxLength() const;
    void SetMaxLength(int32_t value);
    bool DroppedDown() const;
    void SetDroppedDown(bool value);
    // The canvas that OnDrawItem paints on (the field's or the list's).
    TCanvas& Canvas();
    // The open list's window (for tests); nullptr before the first opening.
    TWinControl* ListWindow() const;
    // The field (csDropDown); nullptr in the other styles.
    TCustomEdit* EditField() const { return FEdit; }
    // The editable styles focus their field.
    void SetFocus() override;

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TNotifyEvent OnSelect;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;

    void WndProc(TMessage& message) override;

  protected:
    // Notification handlers: DropDown fires OnDropDown, CloseUp OnCloseUp,
    // Change OnChange, Select OnSelect, Click OnClick.
    virtual void DropDown();
    virtual void CloseUp();
    virtual void Change();
    virtual void Select();
    // Paints an item: OnDrawItem when assigned (owner-draw styles), else the
    // text on the state's colours.
    virtual void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state);
    virtual void MeasureItem(int32_t index, int32_t& height);
    void Paint() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void DoEnter() override;
    void DoExit() override;
    void Resize() override;
    void CreateWnd() override;

  private:
    void Notify(uint16_t code);
    bool OwnerDraw() const;
    void Choose(int32_t index);
    void CloseList(bool chosen);
    void ChangeIndexByUser(int32_t index);
    void LayoutEdit();
    void ItemsChanged();
    std::u16string ItemText(int32_t index) const;
    TCanvas* FDrawCanvas = nullptr;

    TComboBoxStyle FStyle = TComboBoxStyle::csDropDown;
    std::unique_ptr<TStringList> FItems;
    int32_t FItemIndex = -1;
    int32_t FDropDownCount = 8;
    int32_t FItemHeight = 0;
    std::u16string FText;
    TCustomEdit* FEdit = nullptr;
    std::unique_ptr<TPopupList> FList;
    int32_t FIndexAtDrop = -1;
    bool FSettingText = false;
};

class TComboBox : public TCustomComboBox {
  public:
    explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
    std::string ClassName() const override { return "TComboBox"; }
};

}  // namespace platform
