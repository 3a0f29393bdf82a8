// The drawing primitives of the control library: a banded two-colour
// gradient fill, a stretched copy of a bitmap that leaves one colour
// transparent, and the small persistent classes that describe a gradient
// and the look of a button in one state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/ui/controls.h"

namespace controls {

enum class TSMGradientDirection : uint8_t {
    fdNone = 0,
    fdTopToBottom = 1,
    fdBottomToTop = 2,
    fdLeftToRight = 3,
    fdRightToLeft = 4,
};

// Fills Rect with Colors bands from StartColor to EndColor (both included)
// in Direction: the bands of the reverse directions start from EndColor.
// The rest of the length that the bands do not divide is filled at the
// bottom or right end with EndColor (StartColor for the reverse
// directions). fdNone or an empty Rect draws nothing; Colors below 2 fills
// with StartColor. The canvas's pen becomes solid.
void FillGradient(platform::TCanvas& Canvas, const platform::TRect& Rect,
                  platform::TColor StartColor, platform::TColor EndColor,
                  TSMGradientDirection Direction, uint8_t Colors);

// Stretches the source area (SourceX, SourceY, SourceWidth, SourceHeight) of
// Bitmap into the destination area of Canvas, leaving the pixels of
// TransparentColor out. A destination size below 1 takes the bitmap's; a
// source size below 1 takes the whole bitmap. TransparentColor clNone copies
// every pixel; clDefault is the bitmap's bottom-left pixel; a monochrome
// bitmap is always transparent where white. A colour bitmap sets the
// canvas's stretch mode to the nearest pixel.
void DrawMaskedBitmap(platform::TCanvas& Canvas, int32_t X, int32_t Y, int32_t Width,
                      int32_t Height, int32_t SourceX, int32_t SourceY, int32_t SourceWidth,
                      int32_t SourceHeight, platform::TBitmap& Bitmap,
                      platform::TColor TransparentColor);
// The whole bitmap at (X, Y), unscaled.
void DrawMaskedBitmapAt(platform::TCanvas& Canvas, int32_t X, int32_t Y, platform::TBitmap& Bitmap,
                        platform::TColor TransparentColor);
// The blit beneath DrawMaskedBitmap: the source area stretched into the
// destination area through a mask of the pixels of TransparentColor (an RGB
// value): the destination stays where the source is transparent.
void BlitMasked(platform::TCanvas& Dest, int32_t DestX, int32_t DestY, int32_t DestWidth,
                int32_t DestHeight, const platform::TBitmap& Source, int32_t SourceX,
                int32_t SourceY, int32_t SourceWidth, int32_t SourceHeight,
                platform::TColor TransparentColor);

// A gradient: its direction and its two colours. The control given at
// creation (may be nullptr) is repainted whenever a property changes to a
// different value; it outlives the gradient.
class TzuvGradientDraw : public platform::TPersistent {
  public:
    explicit TzuvGradientDraw(platform::TWinControl* Control) : FControl(Control) {}
    std::string ClassName() const override { return "TzuvGradientDraw"; }

    TSMGradientDirection Direction() const { return FDirection; }
    void SetDirection(TSMGradientDirection Value);
    platform::TColor ColorFrom() const { return FColorFrom; }
    void SetColorFrom(platform::TColor Value);
    platform::TColor ColorTo() const { return FColorTo; }
    void SetColorTo(platform::TColor Value);

  protected:
    // Repaints the control.
    void Changed();
    // Stores Value in Field and repaints when it differs.
    template <class T>
    void Store(T& Field, T Value) {
        if (Field == Value) return;
        Field = Value;
        Changed();
    }
    // The owner's automatic pressed look changes the direction without a
    // repaint of its own.
    void SetDirectionQuietly(TSMGradientDirection Value) { FDirection = Value; }
    friend class TzuvBaseButton;

  private:
    platform::TWinControl* FControl;
    TSMGradientDirection FDirection = TSMGradientDirection::fdTopToBottom;
    platform::TColor FColorFrom = 0xFFFFFF;
    platform::TColor FColorTo = 0xDDDDDD;
};

// The look of a button in one state. Direction other than fdNone fills with
// the gradient, fdNone with SolidColor; Transparent shows the parent
// through; BorderStyle bsSingle outlines in BorderColor; FontColor is the
// caption's; an image index other than -1 overrides the button's.
class TzuvBaseButtonStyle : public TzuvGradientDraw {
  public:
    explicit TzuvBaseButtonStyle(platform::TWinControl* Button) : TzuvGradientDraw(Button) {}
    std::string ClassName() const override { return "TzuvBaseButtonStyle"; }

    platform::TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(platform::TBorderStyle Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    platform::TColor SolidColor() const { return FSolidColor; }
    void SetSolidColor(platform::TColor Value);
    platform::TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(platform::TColor Value);
    platform::TColor FontColor() const { return FFontColor; }
    void SetFontColor(platform::TColor Value);

  protected:
    int32_t FImageIndex = -1;
    friend class TzuvBaseButton;

  private:
    platform::TBorderStyle FBorderStyle = platform::TBorderStyle::bsSingle;
    bool FTransparent = false;
    platform::TColor FSolidColor = 0x808080;
    platform::TColor FBorderColor = 0x000000;
    platform::TColor FFontColor = 0x000000;
};

// The style of a TzuvButton: publishes the image index.
class TzuvButtonStyle : public TzuvBaseButtonStyle {
  public:
    using TzuvBaseButtonStyle::TzuvBaseButtonStyle;
    std::string ClassName() const override { return "TzuvButtonStyle"; }
    int32_t ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t Value);
};

// The style of a TzuvPGButton.
class TzuvPGButtonStyle : public TzuvBaseButtonStyle {
  public:
    using TzuvBaseButtonStyle::TzuvBaseButtonStyle;
    std::string ClassName() const override { return "TzuvPGButtonStyle"; }
};

}  // namespace controls
