// The owner-drawn push buttons of the help windows: rounded rectangles
// filled with a solid colour, a gradient or the parent's background, with a
// style per state (normal, hover, pressed, disabled), a glyph from a
// picture, an image list or the built-in set, an optional right-hand
// section (a drop-down arrow or a check box), a toggle state and a modal
// result.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controls/buttonstyles.h"
#include "platform/graphics/graphics.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/imglist.h"
#include "platform/ui/menus.h"

namespace controls {

// The right-hand section: none, a split drop-down (arrow; the menu on
// clicks in it), the whole button a drop-down, or a toggle with a check box
// always, only while down, only while up, or without a box. The four
// check-box kinds make the button a toggle.
enum class TSectionTypes : uint8_t {
    stStandard = 0,
    stDDSplit = 1,
    stDDButton = 2,
    stCBBoth = 3,
    stCBChecked = 4,
    stCBUnchecked = 5,
    stCBNone = 6,
};

enum class TGlyphPosition : uint8_t { gpLeft = 0, gpRight = 1, gpTop = 2, gpBottom = 3 };

class TzuvBaseButton;

// The section of a button; owned by its button, every change repaints it.
class TFeatures : public platform::TPersistent {
  public:
    explicit TFeatures(TzuvBaseButton& Button) : FButton(Button) {}
    std::string ClassName() const override { return "TFeatures"; }

    TSectionTypes SectionType() const { return FSectionType; }
    // A SectionWidth of 0 or less becomes 15.
    void SetSectionType(TSectionTypes Value);
    // Not owned; cleared when the menu is freed. No menu sets SectionWidth
    // 0, a menu with SectionWidth 0 sets 15.
    platform::TPopupMenu* DropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(platform::TPopupMenu* Value);
    // Above 30 becomes 30, 1-14 becomes 15, below 0 becomes 0.
    int32_t SectionWidth() const { return FSectionWidth; }
    void SetSectionWidth(int32_t Value);
    bool FlatCheckBox() const { return FFlatCheckBox; }
    void SetFlatCheckBox(bool Value);

  private:
    friend class TzuvBaseButton;
    void Changed();
    TzuvBaseButton& FButton;
    TSectionTypes FSectionType = TSectionTypes::stStandard;
    platform::TPopupMenu* FDropDownMenu = nullptr;
    int32_t FSectionWidth = 0;
    bool FFlatCheckBox = true;
};

// The button that does the work; its descendants say which styles it has.
// It paints only after Loaded (a form built in code finishes its
// components' loading as reading a form resource would) or while designed.
// Owned as a component; not thread-safe.
class TzuvBaseButton : public platform::TCustomControl {
  public:
    explicit TzuvBaseButton(platform::TComponent* owner);
    ~TzuvBaseButton() override;
    std::string ClassName() const override { return "TzuvBaseButton"; }

    // 0-10; other values are ignored.
    int32_t CornerRounding() const { return FCornerRounding; }
    void SetCornerRounding(int32_t Value);
    TGlyphPosition Layout() const { return FLayout; }
    void SetLayout(TGlyphPosition Value);
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& Value);

    platform::TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(platform::TModalResult Value) { FModalResult = Value; }
    TFeatures& Features() { return *FFeatures; }
    bool Down() const { return FDown; }
    // Stores, puts the state's style in effect and repaints.
    void SetDown(bool Value);
    // Not owned; cleared when the list is freed.
    platform::TCustomImageList* Images() const { return FImages; }
    void SetImages(platform::TCustomImageList* Value);
    int32_t ImageIndex() const { return FImageIndex; }
    platform::TPicture& Glyph() { return *FGlyph; }

    // The styles, in slot order.
    virtual TzuvBaseButtonStyle& GetStyleOver() = 0;
    virtual TzuvBaseButtonStyle& GetStyleDown() = 0;
    virtual TzuvBaseButtonStyle& GetStyleUp() = 0;
    // The style of the disabled state (grey gradient after Loaded).
    TzuvBaseButtonStyle& DisabledStyle() { return *FDisabledStyle; }
    // The style the button paints with now.
    const TzuvBaseButtonStyle& StyleInEffect() const { return *FStyle; }
    // Whether the mouse is over the button.
    bool Hot() const { return FHot; }
    // The corner diameter of the last paint.
    int32_t CornerDiameter() const { return FCornerDiameter; }

    // Sets the parent form's modal result after the click events.
    void Click() override;
    void WndProc(platform::TMessage& message) override;

  protected:
    void Loaded() override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                   int32_t y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int32_t x,
                 int32_t y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;
    // The disabled, pressed, hover or normal style by the state.
    void UpdateStyle();
    void SetImageIndexValue(int32_t Value);
    // Paints the whole face (descendants' Paint).
    void PaintButton();

  private:
    bool IsToggle() const;
    bool HasBoxOrArrow() const;
    // Clips the canvas to the rounded face, intersected with Rect.
    void ClipToFace(platform::TCanvas& canvas, const platform::TRect& Rect);
    // Fills Rect with the style (parent's background, gradient or solid).
    void FillWithStyle(platform::TCanvas& canvas, const platform::TRect& Rect);
    void PaintSection(platform::TCanvas& canvas);
    void PaintSplitArrow(platform::TCanvas& canvas);
    void PaintSectionCheckBox(platform::TCanvas& canvas);
    void LayoutGlyphAndCaption(platform::TCanvas& canvas, platform::TSize GlyphSize,
                               platform::TPoint& GlyphPos, platform::TPoint& CaptionPos);
    void TouchUpCorners(platform::TCanvas& canvas);

    int32_t FCornerRounding = 5;
    TGlyphPosition FLayout = TGlyphPosition::gpLeft;
    std::u16string FCaption;
    platform::TModalResult FModalResult = platform::mrNone;
    std::unique_ptr<TFeatures> FFeatures;
    bool FDown = false;
    platform::TCustomImageList* FImages = nullptr;
    int32_t FImageIndex = -1;
    std::unique_ptr<platform::TPicture> FGlyph;
    std::unique_ptr<TzuvBaseButtonStyle> FDisabledStyle;
    TzuvBaseButtonStyle* FStyle;
    bool FHot = false;
    bool FLoaded = false;
    int32_t FBorderWidth = 0;
    int32_t FCornerDiameter = 0;
};

// A button with free glyphs and images.
class TzuvButton : public TzuvBaseButton {
  public:
    explicit TzuvButton(platform::TComponent* owner);
    std::string ClassName() const override { return "TzuvButton"; }

    TzuvBaseButtonStyle& GetStyleOver() override { return *FStyleOver; }
    TzuvBaseButtonStyle& GetStyleDown() override { return *FStyleDown; }
    TzuvBaseButtonStyle& GetStyleUp() override { return *FStyleUp; }
    TzuvButtonStyle& StyleOver() { return *FStyleOver; }
    TzuvButtonStyle& StyleDown() { return *FStyleDown; }
    TzuvButtonStyle& StyleUp() { return *FStyleUp; }
    // Copies Value's graphic into the glyph and repaints.
    void SetGlyph(const platform::TPicture& Value);
    void SetImageIndex(int32_t Value) { SetImageIndexValue(Value); }

  protected:
    void Paint() override { PaintButton(); }

  private:
    std::unique_ptr<TzuvButtonStyle> FStyleOver;
    std::unique_ptr<TzuvButtonStyle> FStyleDown;
    std::unique_ptr<TzuvButtonStyle> FStyleUp;
};

// The built-in glyphs.
enum class TzuvPGBtnKind : uint8_t {
    pgTick = 0,
    pgCross = 1,
    pgBack = 2,
    pgTickPlus = 3,
    pgPlus = 4,
    pgMinus = 5,
};

// A button with one of the built-in glyphs.
class TzuvPGButton : public TzuvBaseButton {
  public:
    explicit TzuvPGButton(platform::TComponent* owner);
    std::string ClassName() const override { return "TzuvPGButton"; }

    TzuvBaseButtonStyle& GetStyleOver() override { return *FStyleOver; }
    TzuvBaseButtonStyle& GetStyleDown() override { return *FStyleDown; }
    TzuvBaseButtonStyle& GetStyleUp() override { return *FStyleUp; }
    TzuvPGButtonStyle& StyleOver() { return *FStyleOver; }
    TzuvPGButtonStyle& StyleDown() { return *FStyleDown; }
    TzuvPGButtonStyle& StyleUp() { return *FStyleUp; }
    TzuvPGBtnKind PredefinedGlyph() const { return FPredefinedGlyph; }
    // Stores, loads the glyph and repaints.
    void SetPredefinedGlyph(TzuvPGBtnKind Value);

  protected:
    void Paint() override { PaintButton(); }
    // Loads the named image of the kind into the glyph.
    void LoadPredefinedGlyph();

  private:
    std::unique_ptr<TzuvPGButtonStyle> FStyleOver;
    std::unique_ptr<TzuvPGButtonStyle> FStyleDown;
    std::unique_ptr<TzuvPGButtonStyle> FStyleUp;
    TzuvPGBtnKind FPredefinedGlyph = TzuvPGBtnKind::pgTick;
};

// The name of a built-in glyph's image ("DBBPOST" for pgTick ...).
const char* PredefinedGlyphName(TzuvPGBtnKind Kind);
// Enters the built-in glyphs into the table of named images (once; later
// calls do nothing). The buttons call it themselves.
void RegisterButtonGlyphs();

}  // namespace controls
