// The seven-segment digits display: a windowless control that shows a
// number as lit and unlit segments, optionally on a gradient and inside a
// bevel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controls/bevel.h"
#include "platform/ui/controls.h"
#include "platform/ui/stdctrls.h"

namespace controls {

// Shows Value as seven-segment characters (digits, blanks and the decimal
// point; drawing stops at any other character, so a minus sign and what
// follows it stay dark). Owned as a component; its parent paints it. Not
// thread-safe. Painting swallows every error.
class TglDigits : public platform::TGraphicControl {
  public:
    explicit TglDigits(platform::TComponent* Owner);
    ~TglDigits() override;
    std::string ClassName() const override { return "TglDigits"; }

    double Value() const { return FValue; }
    void SetValue(double Value);
    // The width and height of one digit cell.
    TPointClass& DigitSize() { return *FDigitSize; }
    platform::TColor ActiveColor() const { return FActiveColor; }
    void SetActiveColor(platform::TColor Value);
    platform::TColor PassiveColor() const { return FPassiveColor; }
    void SetPassiveColor(platform::TColor Value);
    platform::TColor BackgrColor() const { return FBackgrColor; }
    void SetBackgrColor(platform::TColor Value);
    // Pads with leading blanks to this many characters (0 off).
    uint16_t Positions() const { return FPositions; }
    void SetPositions(uint16_t Value);
    uint16_t PenWidth() const { return FPenWidth; }
    void SetPenWidth(uint16_t Value);
    // Segment ends stop this far from the cell corners.
    uint16_t Gap() const { return FGap; }
    void SetGap(uint16_t Value);
    // The space after each character.
    uint16_t Interspace() const { return FInterspace; }
    void SetInterspace(uint16_t Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    platform::TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(platform::TAlignment Value);
    uint16_t InteriorOffset() const { return FInteriorOffset; }
    void SetInteriorOffset(uint16_t Value);
    // The character position (from 1) before which the special symbol is
    // drawn; -1 none.
    int32_t InsertSpSymbolAt() const { return FInsertSpSymbolAt; }
    void SetInsertSpSymbolAt(int32_t Value);
    platform::TPenStyle PenStyle() const { return FPenStyle; }
    void SetPenStyle(platform::TPenStyle Value);
    TSpSymbol SpecialSymbol() const { return FSpecialSymbol; }
    void SetSpecialSymbol(TSpSymbol Value);
    // Pads with leading zeros to this many characters (-1 off).
    int32_t DigitCount() const { return FDigitCount; }
    void SetDigitCount(int32_t Value);
    TglExtBevel& Bevel() { return *FBevel; }
    TGradient& Gradient() { return *FGradient; }

    // Draws the control on Canvas with its top-left corner at the canvas's
    // origin, as a paint does.
    void PaintTo(platform::TCanvas& Canvas);

  protected:
    void Paint() override;

  private:
    // Paints at once on the parent's window without erasing first (unless
    // the full-redraw flag is set).
    void PaintNow();
    // The segments again, the background kept.
    void RepaintSegments();
    // Marks the control for a full redraw.
    void Redraw();
    template <class T>
    void StoreRedraw(T& Field, T Value) {
        if (Field == Value) return;
        Field = Value;
        Redraw();
    }
    void DrawCharacter(platform::TCanvas& Canvas, int32_t Code, int32_t Position, int32_t& X,
                       int32_t Y, bool DrawUnlit);

    double FValue = 0;
    std::unique_ptr<TPointClass> FDigitSize;
    platform::TColor FActiveColor = 0xFFFFFF;
    platform::TColor FPassiveColor = 0x202020;
    platform::TColor FBackgrColor = 0;
    uint16_t FPositions = 0;
    uint16_t FPenWidth = 1;
    uint16_t FGap = 1;
    uint16_t FInterspace = 3;
    bool FTransparent = false;
    platform::TAlignment FAlignment = platform::TAlignment::taCenter;
    uint16_t FInteriorOffset = 0;
    int32_t FInsertSpSymbolAt = -1;
    platform::TPenStyle FPenStyle = platform::TPenStyle::psSolid;
    TSpSymbol FSpecialSymbol = TSpSymbol::_none_;
    int32_t FDigitCount = -1;
    std::unique_ptr<TglExtBevel> FBevel;
    std::unique_ptr<TGradient> FGradient;

    bool FFullRedraw = true;
    int32_t FLastLength = 0;
    int32_t FLastDecimalPoint = 0;
    platform::TRect FDrawRect;
};

}  // namespace controls
