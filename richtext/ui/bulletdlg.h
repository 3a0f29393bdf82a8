// The bullets and numbering dialogs: galleries of the document's numbering
// styles on three pages (bullets, numbers, outline) to pick the numbering
// of the selected paragraphs, new bullets and numbers added to the
// document, and a style's look edited.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "richtext/ui/localize.h"

namespace platform {
class TButton;
class TCheckBox;
class TColorDialog;
class TComboBox;
class TEdit;
class TLabel;
class TMenuItem;
class TPageControl;
class TPopupMenu;
class TScrollBox;
class TTabSheet;
}  // namespace platform

namespace richtext {

class TLXORTFNumberingStyle;
class TLXOValueEdit;

// A preview button of the galleries: 60 x 80 pixels, focusable, showing
// three numbered sample lines of its numbering style (a cross for the none
// button, which stands for no numbering). Owned by the dialog form;
// Style and Page are not owned.
class TLXOBulletDialogBtn : public platform::TCustomControl {
  public:
    explicit TLXOBulletDialogBtn(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOBulletDialogBtn"; }

    TLXORTFNumberingStyle* Style = nullptr;
    platform::TTabSheet* Page = nullptr;
    bool Selected() const { return FSelected; }
    void SetSelected(bool value);
    bool HasFocus() const { return FFocused; }

    // A right mouse press (the form opens the edit menu).
    platform::TMouseEvent OnRightPress;

  protected:
    void Paint() override;
    void KeyDown(uint16_t& key, platform::TShiftState shift) override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                   int32_t y) override;
    void DoEnter() override;
    void DoExit() override;

  private:
    bool FSelected = false;
    bool FFocused = false;
};

// The form "Bullets" (key LRXDlg/LXOBulletDialog), built in code with the
// controls' names as the widgets' object names. Made and freed by
// TLXOBulletDlg::Execute; Editor is not owned. The user-interface thread
// only.
class TLXOBulletDialog : public TLXOShadedForm {
  public:
    explicit TLXOBulletDialog(platform::TComponent* owner);
    ~TLXOBulletDialog() override;
    std::string ClassName() const override { return "TLXOBulletDialog"; }

    // Takes every preview button away and places them again from the
    // document's numbering styles.
    void BuildGalleries();
    // Selects the buttons of the style at the caret and shows its page.
    void SelectCurrentStyle();
    // A preview button clicked: selection as the galleries keep it.
    void ButtonClicked(TLXOBulletDialogBtn* button);
    // The selected style on the selected paragraphs (or the writing
    // attributes), and closes with OK.
    void ApplyStyle();
    // "New Bullet", "New Number" and "Edit"; true when the document got or
    // changed a style.
    bool AddBullet();
    bool AddNumber();
    bool EditStyle(TLXOBulletDialogBtn* button);
    // Whether a numbering style was added or edited during this run.
    bool DocumentChanged() const { return FDocumentChanged; }

    platform::TPageControl* PageControl1 = nullptr;
    platform::TTabSheet* TabSheet1 = nullptr;
    platform::TTabSheet* TabSheet2 = nullptr;
    platform::TTabSheet* TabSheet3 = nullptr;
    platform::TScrollBox* ScrollBox1 = nullptr;
    platform::TScrollBox* ScrollBox2 = nullptr;
    platform::TScrollBox* ScrollBox3 = nullptr;
    platform::TLabel* Bullets = nullptr;
    platform::TLabel* Numbers = nullptr;
    platform::TLabel* Outline = nullptr;
    platform::TButton* btnOk = nullptr;
    platform::TButton* btnCancel = nullptr;
    platform::TButton* btnAdd = nullptr;
    platform::TPopupMenu* AddPopup = nullptr;
    platform::TMenuItem* menAddBullet = nullptr;
    platform::TMenuItem* menAddNumber = nullptr;
    platform::TMenuItem* menAddOutline = nullptr;
    platform::TPopupMenu* EditPopup = nullptr;
    platform::TMenuItem* menEdit = nullptr;

    TLXOCustomRtfEdit* Editor = nullptr;
    // The preview buttons, page by page in gallery order.
    std::vector<TLXOBulletDialogBtn*> Buttons;
    // The button last pressed with the right mouse button.
    TLXOBulletDialogBtn* RightClicked = nullptr;
    // Styles of an outline group cannot be edited.
    bool LockOutlineStyles = false;
    // The outline page is not shown.
    bool HideOutlinePage = false;

  protected:
    void DoShow() override;

  private:
    TLXOBulletDialogBtn* AddButton(platform::TScrollBox* box, platform::TTabSheet* page,
                                   TLXORTFNumberingStyle* style, int32_t& x, int32_t& y);
    bool FDocumentChanged = false;
};

// The style editor "Edit NumberStyle" (key LRXDlg/LXOBulletStyleDialog).
// Made and freed by the bullets form for one edit. The user-interface
// thread only.
class TLXOBulletStyleDialog : public TLXOShadedForm {
  public:
    explicit TLXOBulletStyleDialog(platform::TComponent* owner);
    ~TLXOBulletStyleDialog() override;
    std::string ClassName() const override { return "TLXOBulletStyleDialog"; }

    // The values as the style stores them.
    int32_t NumberType() const;  // the TLXONumberStyle value
    void SetNumberType(int32_t value);
    int32_t FontSize() const;  // points; 0 when none is chosen
    void SetFontSize(int32_t points);
    std::string FontName() const;  // "" when none is chosen
    void SetFontName(const std::string& name);
    platform::TColor Color() const;
    void SetColor(platform::TColor color);
    std::string TextB() const;
    void SetTextB(const std::string& text);
    std::string TextA() const;
    void SetTextA(const std::string& text);
    bool LegalMode() const;
    void SetLegalMode(bool on);
    int32_t Indent();
    void SetIndent(int32_t twips);

    // The text fields take the chosen font (the form's without one) and
    // size, in the symbol character set for a symbol font.
    void UpdateTextFont();

    platform::TComboBox* SelectType = nullptr;
    platform::TComboBox* SelectFont = nullptr;
    platform::TEdit* EditTextB = nullptr;
    platform::TEdit* EditTextA = nullptr;
    platform::TCheckBox* CheckUsePrev = nullptr;
    TLXOValueEdit* EditIndent = nullptr;
    platform::TComboBox* cbxFontSize = nullptr;
    platform::TButton* btnSelectFont = nullptr;
    platform::TColorDialog* ColorDialog1 = nullptr;
    platform::TButton* btnSelectSymbol = nullptr;
    platform::TButton* btnOK = nullptr;
    platform::TButton* btnCancel = nullptr;

  protected:
    void DoShow() override;

  private:
    bool SymbolFont() const;
    void ChooseColor();
    void ChooseSymbol();
};

// The dialog component: Execute lets the user pick the numbering of the
// selected paragraphs of EditBox (or of the focused editor). True on OK.
class TLXOBulletDlg : public TLXOCustomAttrDlg {
  public:
    explicit TLXOBulletDlg(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOBulletDlg"; }
    bool Execute() override;

    bool HideOutlinePage = false;
    bool LockOutlineStyles = false;
};

}  // namespace richtext
