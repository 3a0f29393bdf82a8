// Gradient and bevel drawing of the digits display: the shared
// enumerations, the two drawing routines with their small helpers, and the
// persistent property objects for colours, gradients, points and bevels.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/system/set.h"
#include "platform/ui/extctrls.h"

namespace controls {

enum class TglGradientDir : uint8_t {
    fgdHorizontal = 0,
    fgdVertical = 1,
    fgdLeftBias = 2,
    fgdRightBias = 3,
    fgdRectangle = 4,
    fgdHorzConvergent = 5,
    fgdVertConvergent = 6,
};

// Sides of a bevel; as a set their bits are 1, 2, 4 and 8.
enum class TglSide : uint8_t { fsdLeft = 0, fsdTop = 1, fsdRight = 2, fsdBottom = 3 };
using TglSides = platform::TSet<TglSide, 8>;
// All four sides.
TglSides AllSides();

enum class TSpSymbol : uint8_t { _none_ = 0, _colon_ = 1, _slash_ = 2, _backslash_ = 3 };

// The cut of a bevel: none, lowered, raised or a flat space.
using TglBevelCut = platform::TPanelBevel;

// The smaller of two integers.
int32_t MinInt(int32_t A, int32_t B);
// A text of N blanks (none when N is 0 or negative).
std::string Blanks(int32_t N);

class TGradient;

// Draws the outer cut on Rect and the inner cut on what remains, each side
// of Sides one line (two on the shadow sides with Bold) in the system's 3-D
// shadow, dark shadow and highlight colours, with the canvas pen's style and
// width; the remaining rectangle shrinks by one pixel per line. Rect's Right
// and Bottom are the columns and rows of the right and bottom lines. Unless
// Transparent, the remaining rectangle (one pixel larger to the right and
// bottom) is filled with FillColor. InnerRect answers what remains. The
// canvas's pen and brush are left changed.
void DrawBevel(platform::TCanvas& Canvas, const platform::TRect& Rect, TglSides Sides,
               platform::TRect& InnerRect, bool Transparent, platform::TColor FillColor, bool Bold,
               TglBevelCut Outer, TglBevelCut Inner);

// Fills Rect with the bands of Gradient (nothing when it is not active, its
// Steps is 1 or the canvas has fewer than 16 bits per pixel). The diagonal
// directions draw lines with PenWidth (below 1 taken as 1) and PenStyle.
// With BufferedDraw the bands go to a bitmap first, copied to Rect's place.
void DrawGradient(const TGradient& Gradient, platform::TCanvas& Canvas, const platform::TRect& Rect,
                  int32_t PenWidth, platform::TPenStyle PenStyle);

// Base of the property objects: the owner they belong to (not owned) and
// the notification called after a published value actually changed.
class TglProperty : public platform::TPersistent {
  public:
    explicit TglProperty(platform::TPersistent* Owner = nullptr) : FOwner(Owner) {}
    platform::TPersistent* Owner() const { return FOwner; }
    platform::TNotifyEvent OnChange;

  protected:
    void Changed() {
        if (OnChange) OnChange(this);
    }
    // Stores Value in Field and notifies when it differs.
    template <class T>
    void Store(T& Field, T Value) {
        if (Field == Value) return;
        Field = Value;
        Changed();
    }

  private:
    platform::TPersistent* FOwner;
};

// Two colours, also kept as RGB values (system colours resolved).
class TTwainColors : public TglProperty {
  public:
    using TglProperty::TglProperty;
    std::string ClassName() const override { return "TTwainColors"; }
    void Assign(const platform::TPersistent* Source) override;

    platform::TColor FromColor() const { return FFromColor; }
    void SetFromColor(platform::TColor Value);
    platform::TColor ToColor() const { return FToColor; }
    void SetToColor(platform::TColor Value);
    platform::TColor RGBFromColor() const { return FRGBFromColor; }
    platform::TColor RGBToColor() const { return FRGBToColor; }

  private:
    platform::TColor FFromColor = 0x808080;
    platform::TColor FToColor = 0;
    platform::TColor FRGBFromColor = 0x808080;
    platform::TColor FRGBToColor = 0;
};

// A gradient's look and whether it is drawn.
class TCustomGradient : public TTwainColors {
  public:
    using TTwainColors::TTwainColors;
    std::string ClassName() const override { return "TCustomGradient"; }
    void Assign(const platform::TPersistent* Source) override;

    bool Active() const { return FActive; }
    void SetActive(bool Value) { Store(FActive, Value); }
    bool BufferedDraw() const { return FBufferedDraw; }
    void SetBufferedDraw(bool Value) { Store(FBufferedDraw, Value); }
    TglGradientDir Orientation() const { return FOrientation; }
    // Notifies only while the gradient is active.
    void SetOrientation(TglGradientDir Value);
    // 256 or more becomes 255, 0 or less becomes 1.
    int32_t Steps() const { return FSteps; }
    void SetSteps(int32_t Value);
    // 0 to 100 (outside values are brought to the nearer end).
    uint8_t PercentFilling() const { return FPercentFilling; }
    void SetPercentFilling(int32_t Value);
    // Notifies on every assignment.
    platform::TBrushStyle BrushStyle() const { return FBrushStyle; }
    void SetBrushStyle(platform::TBrushStyle Value);
    // Bands run from the far edge.
    bool Reverse() const { return FReverse; }

  protected:
    bool FReverse = false;

  private:
    bool FActive = false;
    bool FBufferedDraw = false;
    TglGradientDir FOrientation = TglGradientDir::fgdHorizontal;
    int32_t FSteps = 255;
    uint8_t FPercentFilling = 100;
    platform::TBrushStyle FBrushStyle = platform::TBrushStyle::bsSolid;
};

class TGradient : public TCustomGradient {
  public:
    using TCustomGradient::TCustomGradient;
    std::string ClassName() const override { return "TGradient"; }
};

class TPointClass : public TglProperty {
  public:
    using TglProperty::TglProperty;
    std::string ClassName() const override { return "TPointClass"; }
    void Assign(const platform::TPersistent* Source) override;
    int32_t X() const { return FX; }
    void SetX(int32_t Value) { Store(FX, Value); }
    int32_t Y() const { return FY; }
    void SetY(int32_t Value) { Store(FY, Value); }

  private:
    int32_t FX = 0;
    int32_t FY = 0;
};

class TglBevel : public TglProperty {
  public:
    using TglProperty::TglProperty;
    std::string ClassName() const override { return "TglBevel"; }
    void Assign(const platform::TPersistent* Source) override;
    TglBevelCut Inner() const { return FInner; }
    void SetInner(TglBevelCut Value) { Store(FInner, Value); }
    TglBevelCut Outer() const { return FOuter; }
    void SetOuter(TglBevelCut Value) { Store(FOuter, Value); }
    TglSides Sides() const { return FSides; }
    void SetSides(TglSides Value) { Store(FSides, Value); }
    bool Bold() const { return FBold; }
    void SetBold(bool Value) { Store(FBold, Value); }

  private:
    TglBevelCut FInner = TglBevelCut::bvNone;
    TglBevelCut FOuter = TglBevelCut::bvNone;
    TglSides FSides = AllSides();
    bool FBold = false;
};

class TglExtBevel : public TglBevel {
  public:
    using TglBevel::TglBevel;
    std::string ClassName() const override { return "TglExtBevel"; }
    void Assign(const platform::TPersistent* Source) override;
    bool Active() const { return FActive; }
    void SetActive(bool Value) { Store(FActive, Value); }
    platform::TPenStyle BevelPenStyle() const { return FBevelPenStyle; }
    void SetBevelPenStyle(platform::TPenStyle Value) { Store(FBevelPenStyle, Value); }
    uint16_t BevelPenWidth() const { return FBevelPenWidth; }
    void SetBevelPenWidth(uint16_t Value) { Store(FBevelPenWidth, Value); }
    uint16_t InteriorOffset() const { return FInteriorOffset; }
    void SetInteriorOffset(uint16_t Value) { Store(FInteriorOffset, Value); }

  private:
    bool FActive = true;
    platform::TPenStyle FBevelPenStyle = platform::TPenStyle::psSolid;
    uint16_t FBevelPenWidth = 1;
    uint16_t FInteriorOffset = 0;
};

}  // namespace controls
