// Shape objects: painting the figure and its caption, and the published
// properties.
#include "richtext/formats/shape.h"

#include <algorithm>
#include <string>

#include "platform/system/codepage.h"
#include "platform/system/filer.h"

namespace richtext {

// Registers the two shape classes, paints a shape and publishes its properties for reading and
// writing by name. Each Class() asks its parent's Class() first, so the descriptor chain is built
// from TLXOObject downwards on first use. The setters in PublishedProperties() only change fields
// of the object, and Paint() reads those fields afresh on each call, so a new value shows at the
// next paint.
const TLXOObjectClass& TLXOOCustomShape::Class() {
    static const TLXOObjectClass kClass(
        "TLXOOCustomShape", &TLXOObject::Class(),
        platform::MakeFactory<TLXOOCustomShape, TLXOObject, TLXORTFDataCollection*>());
    return kClass;
}

const TLXOObjectClass& TLXOOShape::Class() {
    static const TLXOObjectClass kClass(
        "TLXOOShape", &TLXOOCustomShape::Class(),
        platform::MakeFactory<TLXOOShape, TLXOObject, TLXORTFDataCollection*>());
    return kClass;
}

TLXOOCustomShape::TLXOOCustomShape(TLXORTFDataCollection* document) : TLXOObject(document) {}

void TLXOOCustomShape::Paint(platform::TCanvas* canvas, const platform::TRect& rect, int32_t modes,
                             int32_t extra) {
    (void)modes;
    (void)extra;
    if (!canvas) return;
    using S = TShapeType;
    // 1.
    if (!Transparent) {
        canvas->Brush().Color = Color;
        canvas->Brush().Style = platform::TBrushStyle::bsSolid;
        canvas->FillRect(rect);
    }
    // 2.
    canvas->Pen().Assign(&FPen);
    canvas->Brush().Assign(&FBrush);
    // 3.
    const int32_t p = canvas->Pen().Width;
    // The box is inset by half the pen width so that the outline stays inside rect. With rect 0,0
    // to 100,50 and a pen of 3, x and y become 1, w becomes 98 and h 48, giving a box from 1,1 to
    // 99,49.
    int32_t x = rect.Left + p / 2;
    int32_t y = rect.Top + p / 2;
    int32_t w = rect.Width() - p;
    int32_t h = rect.Height() - p;
    if (p != 0) {
        ++w;
        ++h;
    }
    const int32_t s = std::min(w, h);
    // 4.
    if (FShape == S::stSquare || FShape == S::stRoundSquare || FShape == S::stCircle) {
        // Centring needs the old w and h, so it comes before they are cut to s. A 100 by 50 area
        // gives s = 50 and moves x by 25.
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = s;
        h = s;
    }
    // 5.
    const platform::TRect box{x, y, x + w, y + h};
    switch (FShape) {
        case S::stRectangle:
        case S::stSquare:
            canvas->Rectangle(box);
            break;
        case S::stRoundRect:
        case S::stRoundSquare:
            canvas->RoundRect(box, s / 4, s / 4);
            break;
        case S::stEllipse:
        case S::stCircle:
            canvas->Ellipse(box);
            break;
        case S::stParenteseLeft: {
            // An open polyline with its upright on the right and its open side on the left; the
            // brush plays no part. The -1 and -p keep the ends on the last column and row for a
            // pen of 1.
            const platform::TPoint points[] = {
                {x, y}, {x + w - 1, y}, {x + w - 1, y + h - p}, {x, y + h - p}};
            canvas->Polyline(points);
            break;
        }
        case S::stParenteseRight: {
            const platform::TPoint points[] = {
                {x + w - 1, y}, {x, y}, {x, y + h - p}, {x + w - 1, y + h - p}};
            canvas->Polyline(points);
            break;
        }
    }
    // 6.
    if (Caption.empty()) return;
    // Clears only the canvas brush, so the text does not paint a background over the figure;
    // FBrush keeps its style for the next paint.
    canvas->Brush().Style = platform::TBrushStyle::bsClear;
    // Half the width of an "A" is kept free at each side, so a longer caption is cut with an
    // ellipsis before it touches the outline.
    const int32_t a = canvas->TextWidth(u"A");
    using O = platform::TTextRectOption;
    canvas->TextRect(platform::TRect{x + a / 2, y, x + w - a / 2, y + h},
                     platform::MultiByteToWide(1252, Caption),
                     {O::trCenter, O::trVerticalCenter, O::trEndEllipsis});
}

const platform::TPropList& TLXOOShape::PublishedProperties() const {
    using platform::MakeProp;
    using platform::TPropKind;
    using platform::TPropValue;
    using O = TLXOOShape;
    // Builds a colour property from one accessor that serves both directions. The accessor takes a
    // non-const object, hence the const_cast in the getter, which only reads. It is captured by
    // value because the property outlives this call.
    const auto colour = [](const char* name, auto field) {
        return MakeProp<O>(
            name, TPropKind::pkInteger,
            [field](const O& o) {
                return TPropValue(static_cast<int64_t>(field(const_cast<O&>(o))));
            },
            [field](O& o, const TPropValue& v) {
                field(o) = static_cast<platform::TColor>(std::get<int64_t>(v));
            });
    };
    // Built once, on the first call, and shared by all objects; the accessors get the object as an
    // argument and must not capture this.
    static const platform::TPropList kProps = [&] {
        // The qualified name avoids virtual dispatch, which would re-enter this function while
        // kProps is still being initialised.
        platform::TPropList list = TLXOObject::PublishedProperties();
        list.push_back(colour("Color", [](O& o) -> platform::TColor& { return o.Color; }));
        list.push_back(
            colour("Brush.Color", [](O& o) -> platform::TColor& { return o.FBrush.Color; }));
        platform::TPropInfo brushStyle = MakeProp<O>(
            "Brush.Style", TPropKind::pkEnumeration,
            [](const O& o) { return TPropValue(static_cast<int64_t>(o.FBrush.Style)); },
            [](O& o, const TPropValue& v) {
                const int64_t n = std::get<int64_t>(v);
                // A number outside the enumeration is ignored and the old style stays. The bound
                // must move along with EnumNames.
                if (n >= 0 && n <= 7) o.FBrush.Style = static_cast<platform::TBrushStyle>(n);
            },
            TPropValue(int64_t{0}));
        // The position of a name is its enumeration value, so the order here must match
        // platform::TBrushStyle.
        brushStyle.EnumNames = {"bsSolid",     "bsClear",     "bsHorizontal", "bsVertical",
                                "bsFDiagonal", "bsBDiagonal", "bsCross",      "bsDiagCross"};
        list.push_back(std::move(brushStyle));
        list.push_back(colour("Pen.Color", [](O& o) -> platform::TColor& { return o.FPen.Color; }));
        platform::TPropInfo penStyle = MakeProp<O>(
            "Pen.Style", TPropKind::pkEnumeration,
            [](const O& o) { return TPropValue(static_cast<int64_t>(o.FPen.Style)); },
            [](O& o, const TPropValue& v) {
                const int64_t n = std::get<int64_t>(v);
                if (n >= 0 && n <= 6) o.FPen.Style = static_cast<platform::TPenStyle>(n);
            },
            TPropValue(int64_t{0}));
        penStyle.EnumNames = {"psSolid",      "psDash",  "psDot",        "psDashDot",
                              "psDashDotDot", "psClear", "psInsideFrame"};
        list.push_back(std::move(penStyle));
        list.push_back(MakeProp<O>(
            "Pen.Width", TPropKind::pkInteger,
            [](const O& o) { return TPropValue(static_cast<int64_t>(o.FPen.Width)); },
            [](O& o, const TPropValue& v) {
                // Clamped as 64 bits before narrowing, so a huge value cannot wrap: -3 becomes 0
                // and 70000 becomes 65536.
                o.FPen.Width =
                    static_cast<int32_t>(std::clamp<int64_t>(std::get<int64_t>(v), 0, 65536));
            },
            TPropValue(int64_t{1})));
        list.push_back(MakeProp<O>(
            "Caption", TPropKind::pkString, [](const O& o) { return TPropValue(o.Caption); },
            [](O& o, const TPropValue& v) { o.Caption = std::get<std::string>(v); },
            TPropValue(std::string())));
        platform::TPropInfo shape = MakeProp<O>(
            "Shape", TPropKind::pkEnumeration,
            [](const O& o) { return TPropValue(static_cast<int64_t>(o.FShape)); },
            [](O& o, const TPropValue& v) {
                const int64_t n = std::get<int64_t>(v);
                // Checked before the cast, since the switch in Paint() has no default and would
                // draw no figure for an unknown value.
                if (n >= 0 && n <= 7) o.SetShape(static_cast<TShapeType>(n));
            },
            TPropValue(int64_t{0}));
        // Same order as TShapeType: index 5, "stCircle", is the value 5.
        shape.EnumNames = {"stRectangle", "stSquare", "stRoundRect",     "stRoundSquare",
                           "stEllipse",   "stCircle", "stParenteseLeft", "stParenteseRight"};
        list.push_back(std::move(shape));
        return list;
    }();
    return kProps;
}

}  // namespace richtext
