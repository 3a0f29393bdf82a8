// Shape objects: a rectangle, square, rounded rectangle or square, ellipse,
// circle or open bracket with an optional caption, drawn into the rectangle
// of its text object.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/graphics.h"
#include "richtext/model/object.h"

namespace richtext {

enum class TShapeType : uint8_t {
    stRectangle = 0,
    stSquare = 1,
    stRoundRect = 2,
    stRoundSquare = 3,
    stEllipse = 4,
    stCircle = 5,
    stParenteseLeft = 6,
    stParenteseRight = 7,
};

// The shape base: owns a pen and a brush and paints the figure. It saves no
// data (its data block carries "???" and no bytes); its properties are all
// it stores.
//
// Ownership: as every embedded object; it owns its pen and brush.
// Threading: the user-interface thread.
// Failures: painting passes on what the canvas raises.
class TLXOOCustomShape : public TLXOObject {
  public:
    explicit TLXOOCustomShape(TLXORTFDataCollection* document);
    std::string ClassName() const override { return "TLXOOCustomShape"; }
    static const TLXOObjectClass& Class();
    const TLXOObjectClass& ObjectClass() const override { return Class(); }

    // Fills Rect with Color (unless Transparent), then draws the figure
    // with the pen and brush and the caption centred in it. The modes and
    // the extra value are not used.
    void Paint(platform::TCanvas* canvas, const platform::TRect& rect, int32_t modes,
               int32_t extra) override;

    platform::TColor Color = 0xFFFFFF;
    std::string Caption;

  protected:
    platform::TPen FPen;
    platform::TBrush FBrush;
    TShapeType FShape = TShapeType::stRectangle;
};

// A shape with Color, Brush, Pen, Caption and Shape published (the pen and
// brush by their parts: "Pen.Color", "Pen.Style", "Pen.Width",
// "Brush.Color", "Brush.Style"). Setting the pen, brush or shape asks for no
// repaint.
class TLXOOShape : public TLXOOCustomShape {
  public:
    using TLXOOCustomShape::TLXOOCustomShape;
    std::string ClassName() const override { return "TLXOOShape"; }
    static const TLXOObjectClass& Class();
    const TLXOObjectClass& ObjectClass() const override { return Class(); }
    const platform::TPropList& PublishedProperties() const override;

    platform::TBrush& GetBrush() { return FBrush; }
    // Copies the values of Value into the shape's own brush (pen).
    void SetBrush(const platform::TBrush& value) { FBrush.Assign(&value); }
    platform::TPen& GetPen() { return FPen; }
    void SetPen(const platform::TPen& value) { FPen.Assign(&value); }
    TShapeType GetShape() const { return FShape; }
    void SetShape(TShapeType value) {
        if (value != FShape) FShape = value;
    }
};

}  // namespace richtext
