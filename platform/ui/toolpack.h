// The toolbar pack's docking pieces: a dock panel that holds toolbars, a
// toolbar frame that lines up controls, a menu-bar button that drops a
// pop-up menu down, and the office selectors (font, font size, colour) as
// combo boxes of the standard controls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/comctrls.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"

namespace platform {

// A panel across its parent that holds toolbars where they are placed;
// it paints a soft band with a line at its foot.
class TAdvDockPanel : public TCustomControl {
  public:
    explicit TAdvDockPanel(TComponent* owner);
    std::string ClassName() const override { return "TAdvDockPanel"; }

  protected:
    void Paint() override;
};

// A toolbar frame: the controls added to it stand left to right, Spacing
// pixels apart, each centred in the height; the frame is as wide as they
// need (Arrange). Controls are owned by their owners, not by the frame.
class TAdvToolBar : public TCustomControl {
  public:
    explicit TAdvToolBar(TComponent* owner);
    std::string ClassName() const override { return "TAdvToolBar"; }
    // Control becomes a child placed after the others.
    void AddControl(TWinControl* control);
    // Places the controls again and sizes the frame to them.
    void Arrange();
    int32_t Spacing = 3;

  protected:
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;

  private:
    std::vector<TWinControl*> FControls;
};

// A menu-bar button: a click drops DropDownMenu down below the button
// (the pop-up menu's own window then has the input).
class TAdvToolBarMenuButton : public TToolButton {
  public:
    explicit TAdvToolBarMenuButton(TComponent* owner) : TToolButton(owner) {}
    std::string ClassName() const override { return "TAdvToolBarMenuButton"; }
    // Not owned; nullptr: the click drops nothing down.
    TPopupMenu* DropDownMenu = nullptr;
    void Click() override;
    // The screen point the menu drops down at: the button's lower left.
    TPoint DropPoint() const;
};

// A font selector: the font table's names, each drawn in its own face; a
// choice fires OnSelectFontName with the name.
class TAdvOfficeFontSelector : public TComboBox {
  public:
    explicit TAdvOfficeFontSelector(TComponent* owner);
    std::string ClassName() const override { return "TAdvOfficeFontSelector"; }
    // The name shown ("" when none).
    std::string SelectedFontName() const;
    // Shows Name without firing the event; a name the list lacks is added
    // in order.
    void SetSelectedFontName(const std::string& name);
    std::function<void(TObject* sender, const std::string& name)> OnSelectFontName;

  protected:
    void Select() override;
    void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) override;
};

// A font-size box: its items (sizes as text) with a field that can be
// typed in; choosing an item fires OnItemClick with its index.
class TAdvOfficeFontSizeSelector : public TComboBox {
  public:
    explicit TAdvOfficeFontSizeSelector(TComponent* owner);
    std::string ClassName() const override { return "TAdvOfficeFontSizeSelector"; }
    // Shows Text without firing the event (the item of that text when
    // there is one).
    void SetSelectedText(const std::u16string& text);
    std::function<void(TObject* sender, int32_t index)> OnItemClick;

  protected:
    void Select() override;
};

// A colour selector: a swatch field and a list of the standard colours
// (the first, clNone, shows "Automatic"); a choice fires OnSelectColor.
// With a glyph, a field too narrow for names shows the glyph above a bar of
// the selected colour (an outline alone for clNone).
class TAdvOfficeColorSelector : public TComboBox {
  public:
    explicit TAdvOfficeColorSelector(TComponent* owner);
    ~TAdvOfficeColorSelector() override;
    std::string ClassName() const override { return "TAdvOfficeColorSelector"; }
    // The glyph: the named image Name with its MaskColor pixels
    // transparent; raises EResNotFound for an unknown name.
    void SetGlyphName(const std::string& name, TColor maskColor);
    TColor SelectedColor() const;
    // Shows Color without firing the event; a colour the list lacks is
    // added at its end.
    void SetSelectedColor(TColor color);
    // The colour of item Index.
    TColor ItemColor(int32_t index) const;
    std::function<void(TObject* sender, TColor color)> OnSelectColor;

  protected:
    void Select() override;
    void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) override;

  private:
    std::unique_ptr<TCustomImageList> FGlyph;
};

}  // namespace platform
