// The borders and shading dialog: its form built in code, the values read
// from the document per scope, the preview and its line markers, the tools
// that choose lines, and the changes handed to the editor's border engine.
#include "richtext/ui/borderdlg.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/formbuild.h"
#include "platform/ui/imglist.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/borders.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/parlist.h"
#include "richtext/ui/combos.h"
#include "richtext/ui/valueedit.h"

namespace richtext {

namespace {

namespace A = AttrCode;
using platform::TColor;
using platform::TPoint;
using platform::TRect;
using Form = TLXOParagraphBord2;

// GetAttr's answer for a code a holder does not have (values are 24 bits).
constexpr int32_t kUnset = INT32_MIN;
// The side bits of BorderFlags.
constexpr int32_t kOuterSides = 15;
// The inner lines' bits in the inner holder's BorderFlags.
constexpr int32_t kInnerV = 1;
// These are the same bits that the outer holder uses for its left and top lines, so a flag value
// means nothing without knowing which holder it came from.
constexpr int32_t kInnerH = 2;
// The preview's frame lies this far inside the paint box.
constexpr int32_t kPreviewInset = 20;
// The marker colours (filled blue for lines of the active tool).
constexpr TColor kMarkerActive = 0xFF0000;
constexpr TColor kMarkerIdle = 0x808080;
// The width of the border type list's sample lines, twips.
constexpr int32_t kSampleWidth = 30;
// Turns twips into pixels as width * dpi / 1440, so 30 twips at 96 dpi give 2 pixels.
constexpr int32_t kTwipsPerInch = 1440;

// The codes of one preview line: the holder it lives in (inner or outer),
// its type, width and colour codes and its bit in that holder's flags.
struct TLineCodes {
    // True when the codes and the flag belong to FInner, false when they belong to FOuter.
    bool Inner;
    uint8_t Type;
    uint8_t Width;
    uint8_t Color;
    int32_t Flag;
};

// The inner lines have no codes of their own: the vertical one borrows the left codes of the inner
// holder and the horizontal one the top codes. The default branch also takes in any unknown
// number, including 0, so callers must rule out "no line" first, as LineClicked and ValueChosen
// do.
TLineCodes LineCodes(int32_t line) {
    switch (line) {
        case Form::kLineLeft:
            return {false, A::BorderTypeL, A::BorderWidthL, A::BorderColorL, 1};
        case Form::kLineTop:
            return {false, A::BorderTypeT, A::BorderWidthT, A::BorderColorT, 2};
        case Form::kLineRight:
            return {false, A::BorderTypeR, A::BorderWidthR, A::BorderColorR, 4};
        case Form::kLineBottom:
            return {false, A::BorderTypeB, A::BorderWidthB, A::BorderColorB, 8};
        case Form::kLineInnerV:
            return {true, A::BorderTypeL, A::BorderWidthL, A::BorderColorL, kInnerV};
        default:
            return {true, A::BorderTypeT, A::BorderWidthT, A::BorderColorT, kInnerH};
    }
}

// PaintPreview relies on two things here: the order matches its array of sides, and the line
// numbers themselves serve as bits of BorderFlags. Renumbering the lines would break its test of
// the flags.
constexpr int32_t kOuterLines[4] = {Form::kLineLeft, Form::kLineTop, Form::kLineRight,
                                    Form::kLineBottom};
constexpr int32_t kInnerLines[2] = {Form::kLineInnerV, Form::kLineInnerH};

// The code of a kind (kChangedType, kChangedWidth, kChangedColor) of a line.
uint8_t KindCode(const TLineCodes& codes, int32_t kind) {
    // The kinds are single bits of FChanged. Anything other than type or width is taken as the
    // colour, so a mask of several kinds must not be passed in.
    return kind == Form::kChangedType ? codes.Type
                                      : (kind == Form::kChangedWidth ? codes.Width : codes.Color);
}
// The all-sides code of a kind.
uint8_t AllSidesCode(int32_t kind) {
    return kind == Form::kChangedType
               ? A::BorderType
               : (kind == Form::kChangedWidth ? A::BorderWidth : A::BorderColor);
}

// Prepare's base hooks call this in the middle of a look-up, so it has to see just the holder's
// own codes. It must not be changed to a call that asks the hook again, or the two would call each
// other.
bool Own(const TLXOTextStyle& holder, uint8_t code) {
    return holder.GetAttr(code, kUnset) != kUnset;
}

// A side's value: its own code, else the all-sides code, else None.
int32_t SideValue(const TLXOTextStyle& holder, uint8_t side, uint8_t all, int32_t none) {
    // The side's code is asked first because it overrides the shared one. With BorderWidth 15 and
    // BorderWidthT 30 the top line gets 30 and the other three get 15.
    int32_t v = 0;
    if (holder.FindAttr(side, v)) return v;
    if (holder.FindAttr(all, v)) return v;
    return none;
}

// The value common to the four outer sides of a kind; false when they
// differ.
bool CommonSideValue(const TLXOTextStyle& holder, int32_t kind, int32_t none, int32_t& value) {
    // When the result is false, value still holds the left side's value, not a neutral one: widths
    // 15, 15, 30, 15 leave 15 behind. Callers have to set their own fallback. A side with no code
    // counts as none, so four missing codes are a common value, while three codes and a gap are
    // usually not.
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t v =
            SideValue(holder, KindCode(LineCodes(kOuterLines[i]), kind), AllSidesCode(kind), none);
        if (i == 0)
            value = v;
        else if (v != value)
            return false;
    }
    return true;
}

// Right and bottom lines of To taken from From: the flag bits 4 and 8 and
// the right and bottom codes, each with From's all-sides value as default.
void TakeRightAndBottom(TLXOTextStyle& to, const TLXOTextStyle& from) {
    // Used to build one frame out of two cells: the left and top lines stay those of the first
    // cell, the right and bottom lines come from the last. With flags 15 in To and 5 in From the
    // result is (15 & 3) | (5 & 12), which is 7: left, top and right.
    const int32_t flags = to.GetAttr(A::BorderFlags, 0);
    const int32_t merged =
        (flags & ~(Form::kLineRight | Form::kLineBottom)) |
        (from.GetAttr(A::BorderFlags, 0) & (Form::kLineRight | Form::kLineBottom));
    // A holder without BorderFlags doesn't gain a zero entry when there is nothing to merge, so
    // "not set" stays distinct from "no lines".
    if (merged != flags || Own(to, A::BorderFlags)) to.SetAttr(A::BorderFlags, merged);
    const std::pair<uint8_t, uint8_t> codes[] = {
        {A::BorderTypeR, A::BorderType},   {A::BorderColorR, A::BorderColor},
        {A::BorderWidthR, A::BorderWidth}, {A::BorderTypeB, A::BorderType},
        {A::BorderColorB, A::BorderColor}, {A::BorderWidthB, A::BorderWidth},
    };
    // Whichever look-up succeeds fills v, the side code before the all-sides code. When From has
    // neither, To's code is dropped, since it describes the first cell's line and not the last
    // one's.
    for (const auto& [code, all] : codes) {
        int32_t v = 0;
        if (from.FindAttr(code, v) || from.FindAttr(all, v))
            to.SetAttr(code, v);
        else
            to.DeleteAttr(code);
    }
}

// The number before "=" of a border type item ("4=DOUBLE" gives 4).
int32_t ItemNumber(const std::string& item) {
    // An item without "=" is read whole, because find then returns npos and substr takes the full
    // string. So "105" in the width list works just as "4=DOUBLE" does in the type list. Spaces
    // are skipped, and any other character makes the item invalid.
    const std::string number = item.substr(0, item.find('='));
    int32_t value = 0;
    bool any = false;
    for (char c : number) {
        if (c == ' ') continue;
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        any = true;
        // Stops long digit strings before the next multiplication by ten could overflow 32 bits.
        if (value > 1000000) return -1;
    }
    // An empty number, as in "=X" or a blank item, gives -1 and not 0, because 0 is a real type,
    // width and colour index.
    return any ? value : -1;
}

// Points with up to two decimals, so that every twips value reads back as
// it was ("1.5 pt" is 30 twips).
std::u16string PointsText(int32_t twips) {
    // A point is 20 twips, so one twip is 0.05 pt and two decimals lose nothing. 30 becomes "1.50"
    // and then "1.5 pt"; 20 becomes "1.00", then "1." and then "1 pt".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", twips / 20.0);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The point is removed after the zeros, and it is also what ends the zero loop: 200 twips give
    // "10.00", then "10.", so the zero of the 10 survives.
    if (!text.empty() && text.back() == '.') text.pop_back();
    // The separator is put in last because the trimming above looks for a plain point.
    for (char& c : text)
        if (c == '.') c = platform::DecimalSeparator();
    text += " pt";
    return std::u16string(text.begin(), text.end());
}

// The edit offers a single unit, so the user can't switch it and the handlers need no conversion
// between units.
TLXOValueEdit* AddValueEdit(platform::TComponent* owner, platform::TWinControl* parent,
                            const char* name, TLXOEditUnit unit, int32_t x, int32_t y, int32_t w) {
    auto* edit = platform::MakeControl<TLXOValueEdit>(owner, parent, name, x, y, w, 24);
    edit->SetAvailableUnits({unit});
    edit->SetUnitType(unit);
    return edit;
}

// The tag is the label's bit number in FBold, which LabelClicked flips and RefreshControls turns
// into bold type. Two labels with the same tag would turn bold together. The 4 pixels added to y
// bring the text level with the 24 pixel high control beside it.
platform::TLabel* AddLabel(platform::TComponent* owner, platform::TWinControl* parent,
                           const char* name, const char16_t* caption, int32_t tag, int32_t x,
                           int32_t y) {
    auto* label = platform::MakeControl<platform::TLabel>(owner, parent, name, x, y + 4, 60, 18);
    label->SetTransparent(true);
    label->SetCaption(caption);
    label->SetTag(tag);
    return label;
}

platform::TSpeedButton* AddSpeedButton(platform::TComponent* owner, platform::TWinControl* parent,
                                       const char* name, int32_t x, int32_t y) {
    auto* button = platform::MakeControl<platform::TSpeedButton>(owner, parent, name, x, y, 24, 24);
    button->SetFlat(false);
    return button;
}

// A 16 x 16 glyph on a white ground (the bottom-left pixel makes white
// transparent), drawn by Paint in black.
template <class Paint>
void DrawGlyph(platform::TBitmap& glyph, Paint paint) {
    // Size, ground, brush and pen are set afresh on each call, because the three tool images are
    // drawn one after another on the same bitmap and the painters change the pen and brush. Paint
    // must leave the bottom-left pixel white.
    glyph.SetSize(16, 16);
    platform::TCanvas& canvas = glyph.Canvas();
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = platform::clWhite;
    canvas.FillRect(TRect{0, 0, 16, 16});
    canvas.Brush().Color = platform::clBlack;
    canvas.Pen().Color = platform::clBlack;
    canvas.Pen().Width = 1;
    canvas.Pen().Style = platform::TPenStyle::psSolid;
    paint(canvas);
}

// A filled triangle with its tip towards Direction (0 right, 1 down, 2
// left, 3 up), centred at (X, Y), Size pixels from base to tip.
void Triangle(platform::TCanvas& canvas, int32_t x, int32_t y, int32_t size, int32_t direction) {
    // The half height h is Size / 2 rounded down, while the base reaches Size to both sides.
    // Direction 0 at (10, 7) with Size 5 gives h = 2 and the corners (8, 2), (12, 7) and (8, 12).
    std::array<TPoint, 3> p;
    const int32_t h = size / 2;
    switch (direction) {
        case 0:
            p = {TPoint{x - h, y - size}, TPoint{x + h, y}, TPoint{x - h, y + size}};
            break;
        case 1:
            p = {TPoint{x - size, y - h}, TPoint{x, y + h}, TPoint{x + size, y - h}};
            break;
        case 2:
            p = {TPoint{x + h, y - size}, TPoint{x - h, y}, TPoint{x + h, y + size}};
            break;
        default:
            p = {TPoint{x - size, y + h}, TPoint{x, y - h}, TPoint{x + size, y + h}};
            break;
    }
    canvas.Polygon(p);
}

// The palette colour of a border colour index; black for the automatic
// colour and for an index outside the palette.
TColor PaletteColor(TLXOCustomRtfEdit* editor, int32_t index) {
    // Works without an editor or document too, so the preview can be painted at any time; the
    // result is then black.
    TLXORTFDataCollection* doc = editor ? editor->GetDataCollection() : nullptr;
    TLXORTFProps* props = doc ? doc->DocumentProps() : nullptr;
    if (!props || index <= 0) return platform::clBlack;
    const TColor c = props->GetColor(index);
    return c == 0x1FFFFFFF ? platform::clBlack : c;
}

}  // namespace

// ---- The form ----

TLXOParagraphBord2::TLXOParagraphBord2(platform::TComponent* owner) : TLXOShadedForm(owner) {
    using platform::MakeControl;
    // The controls are created first, then given their starting values, and their event handlers
    // are connected at the end. Keep that order: the handlers treat a change as the user's and
    // would mark attributes as changed while the form is still being set up.
    BeginLoad();
    SetName("LXOParagraphBord2");
    SetCaption(u"Borders and Shading");
    SetBounds(120, 80, 560, 420);

    // The borders group: tools on the left, the preview on the right.
    gbBorders = MakeControl<platform::TGroupBox>(this, this, "gbBorders", 8, 6, 536, 262);
    gbBorders->SetCaption(u" Borders ");
    labBrdLines = AddLabel(this, gbBorders, "labBrdLines", u"Lines:", 0, 12, 24);
    tbTools = MakeControl<platform::TToolBar>(this, gbBorders, "tbTools", 72, 20, 80, 30);
    tbTools->SetColor(platform::clWhite);
    tbTools->SetButtonSize(24, 24);
    // The image size must match the 16 x 16 glyphs that DrawGlyph makes. The list is still empty
    // here; the images are added further down in the order of the buttons' indexes, 0 to 2.
    FToolImages = new platform::TCustomImageList(this, 16, 16);
    tbTools->SetImages(FToolImages);
    const char* toolNames[3] = {"AllSelected", "InnerSelected", "OneSelected"};
    platform::TToolButton** tools[3] = {&AllSelected, &InnerSelected, &OneSelected};
    for (int32_t i = 0; i < 3; ++i) {
        auto* tool = new platform::TToolButton(this);
        tool->SetName(toolNames[i]);
        // Each tool toggles on its own, since the outer and inner tools may be down together. That
        // OneSelected excludes the other two is enforced in ToolClicked.
        tool->SetStyle(platform::TToolButtonStyle::tbsCheck);
        tool->SetImageIndex(i);
        tool->SetToolBar(tbTools);
        *tools[i] = tool;
    }
    DrawLineButton = AddSpeedButton(this, gbBorders, "DrawLineButton", 160, 22);
    DontDrawLineButton = AddSpeedButton(this, gbBorders, "DontDrawLineButton", 188, 22);
    // This label and the next share one place. RefreshControls shows the first while a tool is
    // down and the second when none is.
    labDescription =
        MakeControl<platform::TLabel>(this, gbBorders, "labDescription", 12, 54, 230, 36);
    labDescription->SetCaption(
        u"Change attributes of selected lines. Activate or deactivate lines.");
    labDescription2 =
        MakeControl<platform::TLabel>(this, gbBorders, "labDescription2", 12, 54, 230, 36);
    labDescription2->SetCaption(u"Click to create new lines using the current attributes. ");
    for (platform::TLabel* label : {labDescription, labDescription2}) {
        label->SetAutoSize(false);
        label->SetWordWrap(true);
        label->SetTransparent(true);
        // A negative tag keeps the label out of the bold marking, as LabelClicked ignores it.
        label->SetTag(-1);
        // Set again once auto-size is off, so that the label has the full room for its wrapped
        // text whatever the caption did to its size.
        label->SetBounds(12, 54, 230, 36);
    }
    labBrdType = AddLabel(this, gbBorders, "labBrdType", u"Type:", 1, 12, 96);
    BorderType = MakeControl<platform::TComboBox>(this, gbBorders, "BorderType", 72, 96, 166, 24);
    labWidth = AddLabel(this, gbBorders, "labWidth", u"Width:", 2, 12, 128);
    WidthCombo = MakeControl<platform::TComboBox>(this, gbBorders, "WidthCombo", 72, 128, 80, 24);
    vePenWidth = AddValueEdit(this, gbBorders, "vePenWidth", TLXOEditUnit::euPt, 158, 128, 80);
    labColor = AddLabel(this, gbBorders, "labColor", u"Color:", 3, 12, 160);
    ColorComboBox = MakeControl<TLXOComboBox>(this, gbBorders, "ColorComboBox", 72, 160, 166, 24);
    labSpace = AddLabel(this, gbBorders, "labSpace", u"Space:", 4, 12, 192);
    veSpace = AddValueEdit(this, gbBorders, "veSpace", TLXOEditUnit::euPt, 72, 192, 80);
    // Both lists paint their own items, so the user sees sample lines and not the strings. The
    // strings are there for ItemNumber to read.
    for (platform::TComboBox* list : {BorderType, WidthCombo}) {
        list->SetStyle(platform::TComboBoxStyle::csOwnerDrawFixed);
        list->SetItemHeight(18);
    }
    // The number before "=" is the border type and differs from the position in places: SINGLE is
    // type 0 at position 1. Position 0 matters as well, because TypeChosen treats it as no type,
    // so NONE has to stay first.
    for (const char* item :
         {"1=NONE", "0=SINGLE", "2=DOUBLEW", "3=SHADOW", "4=DOUBLE", "5=DOTTED", "6=DASHED"})
        BorderType->Items().Add(item);
    // Widths in twips, from a hairline up to 120, which is 6 points.
    for (const char* item : {"0", "1", "15", "30", "45", "60", "75", "90", "105", "120"})
        WidthCombo->Items().Add(item);
    WidthCombo->SetDropDownCount(10);

    PaintBorderParent =
        MakeControl<platform::TPanel>(this, gbBorders, "PaintBorderParent", 250, 20, 274, 230);
    PaintBorderParent->SetBevelOuter(platform::TPanelBevel::bvLowered);
    PaintBorderParent->SetColor(platform::clWhite);
    // Read after the bevel is set, because the bevel takes its share of the panel and the markers
    // are placed relative to what remains.
    const TRect inside = PaintBorderParent->InnerRect();
    PaintBox1 = MakeControl<platform::TPaintBox>(this, PaintBorderParent, "PaintBox1", inside.Left,
                                                 inside.Top, inside.Width(), inside.Height());
    // The markers lie over the preview's lines, 14 pixels across them; their
    // triangles sit in the margin beside the frame. Where an outer and an
    // inner marker cross, the outer one takes the click.
    const int32_t l = inside.Left, t = inside.Top, w = inside.Width(), h = inside.Height();
    const int32_t in = kPreviewInset;
    struct TMarker {
        platform::TPaintBox** box;
        const char* name;
        int32_t tag;
        TRect bounds;
    };
    // The order decides who gets the click: a control created later lies above an earlier one, so
    // the inner markers come first and the outer ones after them. The tag carries the line number
    // that PaintMarker and LineClicked work with. With the inset of 20 the left marker covers x
    // from 13 to 27, centred on the frame's left edge.
    const TMarker markers[] = {
        {&PaintV, "PaintV", kLineInnerV, TRect{l + w / 2 - 7, t, l + w / 2 + 7, t + h}},
        {&PaintH, "PaintH", kLineInnerH, TRect{l, t + h / 2 - 7, l + w, t + h / 2 + 7}},
        {&bTop, "bTop", kLineTop, TRect{l, t + in - 7, l + w, t + in + 7}},
        {&bBottom, "bBottom", kLineBottom, TRect{l, t + h - in - 7, l + w, t + h - in + 7}},
        {&bLeft, "bLeft", kLineLeft, TRect{l + in - 7, t, l + in + 7, t + h}},
        {&bRight, "bRight", kLineRight, TRect{l + w - in - 7, t, l + w - in + 7, t + h}},
    };
    for (const TMarker& m : markers) {
        *m.box =
            MakeControl<platform::TPaintBox>(this, PaintBorderParent, m.name, m.bounds.Left,
                                             m.bounds.Top, m.bounds.Width(), m.bounds.Height());
        (*m.box)->SetTag(m.tag);
    }

    // The background group.
    gbBackground = MakeControl<platform::TGroupBox>(this, this, "gbBackground", 8, 274, 536, 60);
    gbBackground->SetCaption(u" Background ");
    labShadColor = AddLabel(this, gbBackground, "labShadColor", u"Color:", 5, 12, 22);
    cbxShading = MakeControl<TLXOComboBox>(this, gbBackground, "cbxShading", 72, 22, 166, 24);
    labShadValue = AddLabel(this, gbBackground, "labShadValue", u"Shading:", 6, 262, 22);
    cpxShadingValue =
        AddValueEdit(this, gbBackground, "cpxShadingValue", TLXOEditUnit::euPercent, 330, 22, 80);

    // The buttons.
    ButUpdate = platform::MakeButton(this, "ButUpdate", u"Apply", 8, 346, 150);
    ButUpdate->SetHint(u"Applies the highlighted, bold properties.");
    ButUpdate->SetShowHint(true);
    btnSelectMode = AddSpeedButton(this, this, "btnSelectMode", 160, 347);
    btnPrev = AddSpeedButton(this, this, "btnPrev", 194, 347);
    btnNext = AddSpeedButton(this, this, "btnNext", 220, 347);
    btnUp = AddSpeedButton(this, this, "btnUp", 246, 347);
    btnDown = AddSpeedButton(this, this, "btnDown", 272, 347);
    ButOK = platform::MakeButton(this, "ButOK", u"OK", 366, 346, 86);
    ButOK->SetDefault(true);
    ButCancel = platform::MakeButton(this, "ButCancel", u"Cancel", 458, 346, 86);
    ButCancel->SetCancel(true);
    // Cancel drops just what hasn't been applied yet. Changes already written with the Apply
    // button stay in the document.
    ButCancel->SetModalResult(platform::mrCancel);

    // The scope menu.
    ApplyWhereMenue = new platform::TPopupMenu(this);
    ApplyWhereMenue->SetName("ApplyWhereMenue");
    struct TScopeItem {
        platform::TMenuItem** item;
        const char* name;
        const char16_t* caption;
    };
    // The position in this table is the scope number that goes to SetScope and on to the border
    // engine. It must agree with the kScope constants and with the array in ScopeItem, so a new
    // scope has to be added in all three places.
    const TScopeItem scopes[] = {
        {&menSelection, "menSelection", u"Selection"},
        {&menParagraph, "menParagraph", u"Paragraph"},
        {&menCell, "menCell", u"Cell"},
        {&menColumn, "menColumn", u"Column"},
        {&menRow, "menRow", u"Row"},
        {&menTable, "menTable", u"Table"},
        {&memRowFirst, "memRowFirst", u"First Row"},
        {&memRowLast, "memRowLast", u"Last Row"},
        {&memRowOdd, "memRowOdd", u"Odd Rows"},
        {&memRowEven, "memRowEven", u"Even Rows"},
    };
    for (int32_t i = 0; i < 10; ++i) {
        auto* item = new platform::TMenuItem(this);
        item->SetName(scopes[i].name);
        item->SetCaption(scopes[i].caption);
        item->SetTag(i);
        ApplyWhereMenue->Items().Add(item);
        *scopes[i].item = item;
        // With changes pending, a new scope keeps the dialog's values, so the user can set up
        // borders first and then choose where they go. Reading the document here would reset
        // FChanged and lose them.
        item->OnClick = [this, i](platform::TObject*) {
            SetScope(i);
            RefreshControls();
            if (FChanged == 0) ReadCurrentValues();
        };
    }
    EndLoad();

    // The glyphs: the tools' images and the speed buttons' arrows.
    auto images = platform::GraphicsBackend().CreateBitmap();
    DrawGlyph(*images, [](platform::TCanvas& c) {
        c.FrameRect(TRect{1, 1, 15, 15});
        c.FrameRect(TRect{2, 2, 14, 14});
    });
    FToolImages->AddMasked(*images, platform::clWhite);
    DrawGlyph(*images, [](platform::TCanvas& c) {
        c.FillRect(TRect{7, 1, 9, 15});
        c.FillRect(TRect{1, 7, 15, 9});
    });
    FToolImages->AddMasked(*images, platform::clWhite);
    DrawGlyph(*images, [](platform::TCanvas& c) {
        c.Pen().Color = 0x808080;
        c.FrameRect(TRect{1, 1, 15, 15});
        c.FillRect(TRect{12, 1, 15, 15});
    });
    FToolImages->AddMasked(*images, platform::clWhite);
    DrawGlyph(DrawLineButton->Glyph(), [](platform::TCanvas& c) {
        c.FillRect(TRect{2, 7, 14, 10});
    });
    DrawGlyph(DontDrawLineButton->Glyph(), [](platform::TCanvas& c) {
        c.Brush().Color = 0x808080;
        c.FillRect(TRect{2, 7, 14, 10});
        c.Pen().Color = 0x0000C0;
        c.Pen().Width = 2;
        c.MoveTo(3, 3);
        c.LineTo(13, 13);
        c.MoveTo(13, 3);
        c.LineTo(3, 13);
    });
    // The number is the direction Triangle takes: 0 right, 1 down, 2 left, 3 up.
    const std::pair<platform::TSpeedButton*, int32_t> arrows[] = {
        {btnSelectMode, 1}, {btnPrev, 2}, {btnNext, 0}, {btnUp, 3}, {btnDown, 1}};
    for (const auto& arrow : arrows) {
        const int32_t direction = arrow.second;
        DrawGlyph(arrow.first->Glyph(), [direction](platform::TCanvas& c) {
            Triangle(c, 8, 8, direction % 2 == 0 ? 5 : 4, direction);
        });
    }

    // The pen width and the space show points with their fractions.
    for (TLXOValueEdit* edit : {vePenWidth, veSpace}) {
        // The width may be left undefined; PenWidthChanged and DrawWidthItem test for it before
        // they use the value.
        edit->SetAllowUndefined(true);
        // Connected before the first SetIntValue below, so that the starting value already goes
        // through PointsText.
        edit->OnFormatValue = [](platform::TObject*, TLXOEditUnit, int32_t value,
                                 std::u16string& text) { text = PointsText(value); };
        edit->SetIntValue(0);
    }
    cpxShadingValue->SetIntValue(100);
    ColorComboBox->SetComboBoxStyle(TLXOComboBoxStyle::cbsBKColor);
    cbxShading->SetComboBoxStyle(TLXOComboBoxStyle::cbsParColor);
    // All sixteen colours at once.
    ColorComboBox->SetDropDownCount(16);
    cbxShading->SetDropDownCount(16);

    // Events.
    for (platform::TToolButton* tool : {AllSelected, InnerSelected, OneSelected})
        tool->OnClick = [this, tool](platform::TObject*) { ToolClicked(tool); };
    // The marker clicks further down pass neither draw nor don't-draw and so toggle a line, while
    // these two buttons set a definite state.
    DrawLineButton->OnClick = [this](platform::TObject*) { DrawLines(true); };
    DontDrawLineButton->OnClick = [this](platform::TObject*) { DrawLines(false); };
    for (platform::TPaintBox* marker : {bTop, bBottom, bLeft, bRight, PaintV, PaintH}) {
        marker->OnPaint = [this, marker](platform::TObject*) { PaintMarker(marker); };
        marker->OnClick = [this, marker](platform::TObject*) {
            LineClicked(marker->Tag(), false, false);
        };
    }
    PaintBox1->OnPaint = [this](platform::TObject*) { PaintPreview(); };
    BorderType->OnDrawItem = [this](platform::TWinControl*, int32_t index, const TRect& rect,
                                    platform::TOwnerDrawState state) {
        DrawTypeItem(index, rect, state);
    };
    WidthCombo->OnDrawItem = [this](platform::TWinControl*, int32_t index, const TRect& rect,
                                    platform::TOwnerDrawState state) {
        DrawWidthItem(index, rect, state);
    };
    BorderType->OnChange = [this](platform::TObject*) { TypeChosen(); };
    WidthCombo->OnChange = [this](platform::TObject*) { WidthItemChosen(); };
    // What kind of notification the combo sends doesn't matter, as ColorChosen reads the selected
    // item itself.
    ColorComboBox->OnNotify = [this](platform::TObject*, int32_t, intptr_t) { ColorChosen(); };
    cbxShading->OnNotify = [this](platform::TObject*, int32_t, intptr_t) { ShadingColorChosen(); };
    // A value edit reports no change for typed keys: they count when each
    // key is released.
    const std::pair<TLXOValueEdit*, void (Form::*)()> edits[] = {
        {vePenWidth, &Form::PenWidthChanged},
        {veSpace, &Form::SpaceChanged},
        {cpxShadingValue, &Form::ShadingValueChanged},
    };
    for (const auto& entry : edits) {
        TLXOValueEdit* edit = entry.first;
        void (Form::*handler)() = entry.second;
        edit->OnChange = [this, handler](platform::TObject*) { (this->*handler)(); };
        // Tab, Escape and Enter are left out because they move or close rather than edit. The
        // release of a Tab arrives at the control that has just received the focus, so merely
        // tabbing into the space field would otherwise mark the space as changed.
        edit->OnKeyUp = [this, handler](platform::TObject*, uint16_t& key, platform::TShiftState) {
            if (key != platform::VK_TAB && key != platform::VK_ESCAPE && key != platform::VK_RETURN)
                (this->*handler)();
        };
    }
    // One handler serves these labels and tells them apart by the sender. The two description
    // labels are not connected.
    for (platform::TLabel* label :
         {labBrdLines, labBrdType, labWidth, labColor, labSpace, labShadColor, labShadValue})
        label->OnClick = [this](platform::TObject* sender) { LabelClicked(sender); };
    btnSelectMode->OnClick = [this](platform::TObject*) { ShowScopeMenu(); };
    for (platform::TSpeedButton* button : {btnPrev, btnNext, btnUp, btnDown})
        button->OnClick = [this](platform::TObject* sender) { MoveCaret(sender); };
    ButUpdate->OnClick = [this](platform::TObject*) { Apply(); };
    // OK has no modal result of its own: the changes are applied first and the form closes
    // afterwards. If Apply throws, the result is not set and the dialog stays open.
    ButOK->OnClick = [this](platform::TObject*) {
        Apply();
        SetModalResult(platform::mrOk);
    };
}

TLXOParagraphBord2::~TLXOParagraphBord2() {
    // The controls go after the holders: what they report on the way out
    // is not taken.
    FBusy = true;
    // RefreshControls switches highlights in the editor's view options while the dialog is up, so
    // the saved options are put back here, however the dialog ended. Exceptions are swallowed
    // because one leaving a destructor would end the program.
    if (FEditor && FViewOptionsSaved) {
        try {
            FEditor->SetViewOptionsEx(FViewOptionsEx);
        } catch (...) {
        }
    }
}

platform::TMenuItem* TLXOParagraphBord2::ScopeItem(int32_t scope) const {
    // Must list the items in the order of the constructor's scope table. A number outside 0 to 9
    // gives null, which RefreshControls checks before it builds the caption.
    platform::TMenuItem* const items[10] = {menSelection, menParagraph, menCell,     menColumn,
                                            menRow,       menTable,     memRowFirst, memRowLast,
                                            memRowOdd,    memRowEven};
    return scope >= 0 && scope < 10 ? items[scope] : nullptr;
}

// ---- Preparing, reading and showing ----

void TLXOParagraphBord2::Prepare(TLXOCustomRtfEdit* editor) {
    // Has to run between the constructor and ShowModal. Until it has made the holders FOuter is
    // null, and the handlers that would write to them return early.
    FEditor = editor;
    // Taken before anything here calls RefreshControls, which changes these options; a later copy
    // would contain the dialog's own highlight.
    FViewOptionsEx = editor->ViewOptionsEx();
    FViewOptionsSaved = true;
    // RefreshControls builds the caption from this text every time, for instance "Apply->Cell".
    // Starting from the button's present caption would add a new suffix on each refresh.
    FApplyCaption = ButUpdate->Caption();
    TLXORTFProps* props = editor->GetDataCollection()->DocumentProps();
    // FOuter and FInner carry what the dialog shows and the user edits. The two base holders keep
    // what ReadCurrentValues took from the document and serve as the fallback.
    FOuter = std::make_unique<TLXOTextStyle>(props);
    FInner = std::make_unique<TLXOTextStyle>(props);
    FOuterBase = std::make_unique<TLXOTextStyle>(props);
    FInnerBase = std::make_unique<TLXOTextStyle>(props);
    // A code the holder lacks comes from its base while the look-ups are on.
    FOuter->OnGetBaseStyle = [this](const TLXOTextStyle* sender, uint8_t code,
                                    const TLXOTextStyle*& base) {
        // A code the user has removed from the holder can therefore still be found in the base.
        // That is fine for display, but would be wrong when applying, which is why Apply clears
        // FLookUps.
        if (FLookUps && !Own(*sender, code)) base = FOuterBase.get();
    };
    FInner->OnGetBaseStyle = [this](const TLXOTextStyle* sender, uint8_t code,
                                    const TLXOTextStyle*& base) {
        if (FLookUps && !Own(*sender, code)) base = FInnerBase.get();
    };

    TLXORTFDataCursor* cursor = editor->GetCursor();
    TParagraph* caret = cursor ? cursor->CaretPar : nullptr;
    TParagraph* cell = caret ? caret->Cell() : nullptr;
    FInTable = cell != nullptr;
    // The controls are about to be filled by code. FBusy makes the change handlers return at once,
    // so that nothing here counts as the user's choice.
    FBusy = true;
    if (cell) {
        int32_t v = 0;
        // The all-sides code is tried first, then bottom, then top; the first one found wins.
        if (cell->FindAttr(A::BorderColor, v) || cell->FindAttr(A::BorderColorB, v) ||
            cell->FindAttr(A::BorderColorT, v))
            ColorComboBox->SetItemIndex(ColorComboBox->IndexOfTrimmed(std::to_string(v)));
        else
            ColorComboBox->SetItemIndex(-1);
        // v may still hold the colour index from the look-up above, so it is reset explicitly when
        // the cell has no width.
        if (!(cell->FindAttr(A::BorderWidth, v) || cell->FindAttr(A::BorderWidthT, v) ||
              cell->FindAttr(A::BorderWidthB, v)))
            v = 0;
        vePenWidth->SetValue(v);
        // The controls set here are filled again by ReadCurrentValues at the end. FDefWidth is
        // what lasts: WriteDefaults gives it to lines drawn without a tool, so new lines start
        // with the cell's own width.
        FDefWidth = v;
    }
    FOuter->SetAttr(A::BorderFlags, 0);
    FInner->SetAttr(A::BorderFlags, 0);

    const bool selection = editor->HasSelection();
    if (FInTable) {
        // Inside a table the borders belong to cells, so the paragraph scope isn't offered and the
        // cell is the starting scope unless something is selected.
        menParagraph->SetVisible(false);
        menSelection->SetVisible(selection);
        FScope = selection ? kScopeSelection : kScopeCell;
    } else {
        veSpace->SetVisible(false);
        labSpace->SetVisible(false);
        PaintV->SetVisible(false);
        PaintH->SetVisible(false);
        // Hiding the tool is what keeps the inner markers away outside a table, because
        // RefreshControls shows PaintV and PaintH again unless InnerSelected is hidden.
        InnerSelected->SetVisible(false);
        if (selection) {
            // Relies on the table scopes being numbered without gaps from kScopeCell to
            // kScopeEvenRows. Selection and paragraph remain in the menu.
            for (int32_t s = kScopeCell; s <= kScopeEvenRows; ++s) ScopeItem(s)->SetVisible(false);
            FScope = kScopeSelection;
        } else {
            // Outside a table and without a selection the paragraph is the one scope left, so
            // there is nothing to choose.
            btnSelectMode->SetEnabled(false);
            FScope = kScopeParagraph;
        }
        btnPrev->SetVisible(false);
        btnNext->SetVisible(false);
    }
    FBusy = false;
    AllSelected->SetDown(false);
    OneSelected->SetDown(false);
    // Comes after the scope is decided, as the scope tells which paragraphs are read. It also does
    // the first refresh of the controls.
    ReadCurrentValues();
}

// Fills the two base holders from the document according to the scope and then shows them.
// Anything pending is lost, as ShowCurrentValues resets FChanged; callers that want to keep the
// user's changes check FChanged first.
void TLXOParagraphBord2::ReadCurrentValues() {
    if (!FEditor) return;
    TLXORTFDataCursor* cursor = FEditor->GetCursor();
    TParagraph* caret = cursor ? cursor->CaretPar : nullptr;
    TParagraph* cell = caret ? caret->Cell() : nullptr;
    TParagraph* table = cell ? cell->Table() : nullptr;
    if (FScope == kScopeTable && table && table->FirstCell() && table->LastRow()) {
        TParagraph* last = table->LastRow()->LastCell();
        // The table's outer frame is put together from two corners: left and top from the first
        // cell, right and bottom from the last cell of the last row.
        FOuterBase->AssignAttrs(table->FirstCell());
        if (last) {
            TakeRightAndBottom(*FOuterBase, *last);
            // The last cell serves for the inner lines because its left and top edges normally lie
            // inside the table, and those are the codes and bits LineCodes assigns to the inner
            // lines.
            FInnerBase->AssignAttrs(last);
        }
    } else if (FScope == kScopeRow && cell) {
        // The same idea within one row: the first cell gives left and top, the last cell gives
        // right and bottom.
        TParagraph* row = cell->Row();
        FOuterBase->AssignAttrs(row->FirstCell());
        if (TParagraph* last = row->LastCell()) {
            TakeRightAndBottom(*FOuterBase, *last);
            // The inner lines as the row's last cell has them: applying
            // writes the row's inner edges from them.
            FInnerBase->AssignAttrs(last);
        }
    } else if (FScope == kScopeColumn || FScope >= kScopeFirstRow) {
        // Columns and row sets have no one place to read from.
    } else {
        int32_t startPos = 0, endPos = 0;
        TParagraph* start = cursor && cell ? cursor->GetSelStart(startPos) : nullptr;
        TParagraph* end = cursor && cell ? cursor->GetSelEnd(endPos) : nullptr;
        // For a selection of whole cells the first and last cell of the list replace the text
        // positions as the corners.
        if (FScope == kScopeSelection && cursor && cursor->CellSelCount > 0) {
            std::unique_ptr<TLXOParagraphList> cells(cursor->GetSelectedCells(false, false));
            if (cells && cells->Count() > 0) {
                start = cells->Items(0);
                end = cells->Items(cells->Count() - 1);
            }
        }
        TParagraph* startCell = start ? start->Cell() : nullptr;
        TParagraph* endCell = end ? end->Cell() : nullptr;
        if (FScope == kScopeSelection && startCell && endCell) {
            // If the selection starts and ends in cells, they are treated as the corners of a
            // block. A selection outside a table falls through to the caret's paragraph below.
            FOuterBase->AssignAttrs(startCell);
            TakeRightAndBottom(*FOuterBase, *endCell);
            FInnerBase->AssignAttrs(endCell);
        } else if (FScope == kScopeCell && cell) {
            FOuterBase->AssignAttrs(cell);
        } else if (caret) {
            FOuterBase->AssignAttrs(caret);
        }
    }
    // For a column or a set of rows nothing was read, so the bases still hold what was read last
    // and the dialog shows that.
    ShowCurrentValues();
}

void TLXOParagraphBord2::ShowCurrentValues() {
    // Copies the bases into the edited holders and sets the controls from them. FBusy is a plain
    // flag and not a counter: it is cleared at the end here, so this must not be called from
    // inside another busy section.
    FBusy = true;
    FInner->AssignAttrs(FInnerBase.get());
    FOuter->AssignAttrs(FOuterBase.get());
    int32_t v = 0;
    if (FOuter->FindAttr(A::BGColor, v) && v >= 0 && v <= 15)
        cbxShading->SetItemIndex(cbxShading->IndexOfTrimmed(std::to_string(v)));
    if (FOuter->FindAttr(A::ShadingValue, v))
        cpxShadingValue->SetValue(v);
    else
        cpxShadingValue->SetValue(100);
    int32_t type = 0;
    // Four sides without a type count as single. Sides that differ can't be shown by one list
    // entry and appear as no border; this affects the list and not the holder, which keeps the
    // separate values.
    if (!CommonSideValue(*FOuter, kChangedType, kBorderSingle, type)) type = kBorderNone;
    int32_t index = -1;
    // Searches by the number in the item, since position and type differ. A type outside 0 to 6
    // leaves the index at -1 and the list without a selection.
    for (int32_t i = 0; type >= 0 && type <= 6 && i < BorderType->Items().Count(); ++i)
        if (ItemNumber(BorderType->Items().Strings(i)) == type) index = i;
    BorderType->SetItemIndex(index);
    int32_t width = 0;
    if (!CommonSideValue(*FOuter, kChangedWidth, 0, width)) width = 0;
    vePenWidth->SetValue(width);
    // No item is selected on purpose. The closed box is painted from vePenWidth by DrawWidthItem,
    // so it needs the repaint to show the new width.
    WidthCombo->SetItemIndex(-1);
    WidthCombo->Invalidate();
    int32_t color = -1;
    // The default of -1 separates "no colour set" from colour 0. Missing or differing colours both
    // leave the box empty.
    if (CommonSideValue(*FOuter, kChangedColor, -1, color) && color >= 0)
        ColorComboBox->SetItemIndex(ColorComboBox->IndexOfTrimmed(std::to_string(color)));
    else
        ColorComboBox->SetItemIndex(-1);
    // Reset before the refresh, which enables the Apply button by this value.
    FChanged = 0;
    FBusy = false;
    RefreshControls();
}

void TLXOParagraphBord2::SetScope(int32_t scope) {
    // Keeps the scope within the ten menu items, so that ScopeItem finds an entry for it.
    FScope = std::clamp(scope, 0, 9);
}

// ---- Refreshing ----

void TLXOParagraphBord2::RefreshControls() {
    // Up and down make sense for a cell, column, row or table, but left and right just for a cell
    // or a column. The row sets, the selection and the paragraph get no arrows.
    const bool cellMoves = FScope == kScopeCell || FScope == kScopeColumn;
    const bool moves = cellMoves || FScope == kScopeRow || FScope == kScopeTable;
    for (platform::TSpeedButton* b : {btnUp, btnDown, btnPrev, btnNext}) b->SetVisible(moves);
    btnPrev->SetEnabled(cellMoves);
    btnNext->SetEnabled(cellMoves);
    if (!FInTable) {
        btnPrev->SetVisible(false);
        btnNext->SetVisible(false);
    }
    if (FEditor) {
        // Works on a copy: all three highlights are taken out and at most one is put back, so
        // changing the scope can't leave the old highlight on. A column shares the highlight of
        // the cell.
        TLXOViewOptionsEx options = FEditor->ViewOptionsEx();
        const TLXOViewOptionEx highlights[3] = {TLXOViewOptionEx::lxoShowCurrentCellAsSelected,
                                                TLXOViewOptionEx::lxoShowCurrentRowAsSelected,
                                                TLXOViewOptionEx::lxoShowCurrentTableAsSelected};
        for (TLXOViewOptionEx o : highlights) options.Exclude(o);
        if (cellMoves)
            options.Include(highlights[0]);
        else if (FScope == kScopeRow)
            options.Include(highlights[1]);
        else if (FScope == kScopeTable)
            options.Include(highlights[2]);
        // This method runs after many small events, so the editor is given new options just when
        // they really differ.
        if (!(options == FEditor->ViewOptionsEx())) FEditor->SetViewOptionsEx(options);
    }
    if (platform::TMenuItem* item = ScopeItem(FScope)) {
        ButUpdate->SetCaption(FApplyCaption + u"->" + item->Caption());
        for (int32_t s = 0; s < 10; ++s) ScopeItem(s)->SetChecked(s == FScope);
    }
    ButUpdate->SetEnabled(FChanged != 0);
    for (platform::TLabel* label :
         {labBrdLines, labBrdType, labWidth, labColor, labSpace, labShadColor, labShadValue}) {
        platform::TFontStyles style = label->Font().Style();
        if (FBold & (1 << label->Tag()))
            style.Include(platform::TFontStyle::fsBold);
        else
            style.Exclude(platform::TFontStyle::fsBold);
        // The font is touched just when the style changes, which spares the labels a repaint on
        // every refresh.
        if (!(style == label->Font().Style())) {
            label->Font().SetStyle(style);
            label->Invalidate();
        }
    }
    // A single cell has no inner lines, and for the first, last, odd and even rows they are not
    // offered either.
    const bool innerEnabled = FScope == kScopeSelection || FScope == kScopeParagraph ||
                              FScope == kScopeColumn || FScope == kScopeRow ||
                              FScope == kScopeTable;
    InnerSelected->SetEnabled(innerEnabled);
    // Without this the tool would stay down although disabled, and ValueChosen and DrawLines would
    // go on writing to the inner holder.
    if (!innerEnabled) InnerSelected->SetDown(false);
    const bool inner = innerEnabled && InnerSelected->Visible();
    // A column has no line between cells side by side, and a row has none between cells one above
    // the other, so each of these scopes loses one inner marker. PaintPreview follows the markers'
    // visibility.
    PaintV->SetVisible(inner && FScope != kScopeColumn);
    PaintH->SetVisible(inner && FScope != kScopeRow);
    const bool toolDown = AllSelected->Down() || InnerSelected->Down() || OneSelected->Down();
    labDescription->SetVisible(toolDown);
    DrawLineButton->SetVisible(toolDown);
    DontDrawLineButton->SetVisible(toolDown);
    labDescription2->SetVisible(!toolDown);
    // Drawing with the single-line tool needs a chosen line; the other two tools have a fixed set.
    DrawLineButton->SetEnabled(AllSelected->Down() || InnerSelected->Down() ||
                               (OneSelected->Down() && FLine != 0));
    // The preview is painted from the holders and the markers from the tools' state, so the panel
    // is repainted after any change to either.
    PaintBorderParent->Invalidate();
}

// ---- Tools and lines ----

void TLXOParagraphBord2::ToolClicked(platform::TToolButton* tool) {
    // FLine is nonzero just while OneSelected is in use, and 0 stands for no line. MarkerActive
    // and ValueChosen depend on that.
    if (tool == OneSelected) {
        if (OneSelected->Down()) {
            AllSelected->SetDown(false);
            InnerSelected->SetDown(false);
            // Starts with the right line so that the tool has a target before the user clicks one.
            if (FLine == 0) FLine = kLineRight;
        } else {
            FLine = 0;
        }
    } else if (tool->Down() && OneSelected->Down()) {
        // Pressing either of the other tools releases this one and forgets its line. They don't
        // release each other, so the outer and inner lines can be edited at once.
        OneSelected->SetDown(false);
        FLine = 0;
    }
    RefreshControls();
}

// Gives a line the type, width and colour chosen while no tool was down. A negative default means
// nothing was chosen and leaves the line's attribute alone; 0 is a real value for all three and is
// written.
void TLXOParagraphBord2::WriteDefaults(int32_t line) {
    const TLineCodes codes = LineCodes(line);
    TLXOTextStyle& holder = codes.Inner ? *FInner : *FOuter;
    if (FDefWidth >= 0) {
        holder.SetAttr(codes.Width, FDefWidth);
        FChanged |= kChangedWidth;
    }
    if (FDefType >= 0) {
        holder.SetAttr(codes.Type, FDefType);
        FChanged |= kChangedType;
    }
    if (FDefColor >= 0) {
        holder.SetAttr(codes.Color, FDefColor);
        FChanged |= kChangedColor;
    }
}

// draw wins over dontDraw, and with neither the line is toggled. For the top line flags 5 become 7
// and on the next click 5 again.
void TLXOParagraphBord2::LineClicked(int32_t line, bool draw, bool dontDraw) {
    if (!FOuter || line == 0) return;
    const TLineCodes codes = LineCodes(line);
    TLXOTextStyle& holder = codes.Inner ? *FInner : *FOuter;
    int32_t flags = 0;
    holder.FindAttr(A::BorderFlags, flags);
    if (draw)
        flags |= codes.Flag;
    else if (dontDraw)
        flags &= ~codes.Flag;
    else
        flags ^= codes.Flag;
    holder.SetAttr(A::BorderFlags, flags);
    FChanged |= kChangedLines;
    // With the single-line tool a click also selects the line, so the values chosen next go to it.
    if (OneSelected->Down()) FLine = line;
    const bool toolDown = AllSelected->Down() || InnerSelected->Down() || OneSelected->Down();
    // Without a tool a click creates lines with the prepared attributes. With a tool down the line
    // keeps its own, because the user is then editing existing lines.
    if (!toolDown && !dontDraw) WriteDefaults(line);
    RefreshControls();
}

void TLXOParagraphBord2::DrawLines(bool draw) {
    if (!FOuter) return;
    if (OneSelected->Down()) {
        // Passing draw and its opposite means the line is set or cleared and never toggled, so
        // pressing the same button twice changes nothing more.
        if (FLine != 0) LineClicked(FLine, draw, !draw);
        return;
    }
    // Changes the whole group's bits at once: for the outer lines, bits 15, flags 5 become 15 when
    // drawing and 0 when clearing. Newly drawn lines also get the default attributes; cleared ones
    // keep theirs, so their look returns when they are drawn again without defaults.
    const auto lines = [&](TLXOTextStyle& holder, int32_t bits, const int32_t* list, int32_t n) {
        int32_t flags = 0;
        holder.FindAttr(A::BorderFlags, flags);
        holder.SetAttr(A::BorderFlags, draw ? (flags | bits) : (flags & ~bits));
        if (draw)
            for (int32_t i = 0; i < n; ++i) WriteDefaults(list[i]);
    };
    // Both tools may be down, in which case both holders are changed.
    if (AllSelected->Down()) lines(*FOuter, kOuterSides, kOuterLines, 4);
    if (InnerSelected->Down()) lines(*FInner, kInnerV | kInnerH, kInnerLines, 2);
    FChanged |= kChangedLines;
    RefreshControls();
}

// ---- Type, width, colour, space and shading ----

void TLXOParagraphBord2::ValueChosen(int32_t kind, int32_t value) {
    // The one place where a chosen type, width or colour is stored. The tools decide the target:
    // whole groups, the single line FLine, or, with no tool, the defaults for lines still to be
    // drawn.
    if (!FOuter) return;
    const bool all = AllSelected->Down();
    const bool inner = InnerSelected->Down();
    if (all || inner) {
        if (inner) {
            for (int32_t line : kInnerLines)
                FInner->SetAttr(KindCode(LineCodes(line), kind), value);
            // The all-sides code is removed so that no old shared value remains beside the new
            // ones for a side without a code of its own.
            FInner->DeleteAttr(AllSidesCode(kind));
        }
        if (all) {
            for (int32_t line : kOuterLines)
                FOuter->SetAttr(KindCode(LineCodes(line), kind), value);
            FOuter->DeleteAttr(AllSidesCode(kind));
        }
        // The kind is itself a bit of FChanged, so it can be added directly.
        FChanged |= kind;
    } else if (OneSelected->Down() && FLine != 0) {
        const TLineCodes codes = LineCodes(FLine);
        (codes.Inner ? *FInner : *FOuter).SetAttr(KindCode(codes, kind), value);
        FChanged |= kind;
    } else if (kind == kChangedType) {
        // A default changes no existing line, so FChanged stays as it is and Apply isn't enabled
        // by it.
        FDefType = value;
    } else if (kind == kChangedWidth) {
        FDefWidth = value;
    } else {
        FDefColor = value;
    }
    RefreshControls();
}

void TLXOParagraphBord2::TypeChosen() {
    if (FBusy) return;
    const int32_t index = BorderType->ItemIndex();
    // The position is turned into the type number: position 1, "0=SINGLE", gives 0. The first
    // entry and an empty selection give -1, which as a default makes WriteDefaults leave the type
    // out.
    const int32_t type = index <= 0 ? -1 : ItemNumber(BorderType->Items().Strings(index));
    ValueChosen(kChangedType, type);
}

void TLXOParagraphBord2::WidthItemChosen() {
    if (FBusy) return;
    const int32_t index = WidthCombo->ItemIndex();
    if (index < 0) return;
    const int32_t width = ItemNumber(WidthCombo->Items().Strings(index));
    if (width < 0) return;
    // Nothing is stored here. The width goes into vePenWidth, and PenWidthChanged, that edit's
    // change handler, passes it on, so typed and picked widths take the same path.
    vePenWidth->SetValue(width);
}

void TLXOParagraphBord2::PenWidthChanged() {
    if (FBusy) return;
    if (!vePenWidth->Undefined()) ValueChosen(kChangedWidth, vePenWidth->Value());
    // A typed width need not match any list item, so the selection is cleared. FBusy keeps that
    // from coming back through WidthItemChosen. The repaint then shows the edit's width in the
    // closed box.
    FBusy = true;
    WidthCombo->SetItemIndex(-1);
    FBusy = false;
    WidthCombo->Invalidate();
}

void TLXOParagraphBord2::ColorChosen() {
    if (FBusy) return;
    const int32_t index = ColorComboBox->ItemIndex();
    if (index < 0) return;
    const int32_t color = ItemNumber(ColorComboBox->Items().Strings(index));
    // Just the sixteen colours with numbers 0 to 15 are taken. Any other entry of the combo leaves
    // the holders as they are.
    if (color < 0 || color > 15) return;
    ValueChosen(kChangedColor, color);
}

void TLXOParagraphBord2::SpaceChanged() {
    if (FBusy) return;
    FChanged |= kChangedSpace;
    RefreshControls();
}

void TLXOParagraphBord2::ShadingColorChosen() {
    if (FBusy || !FOuter) return;
    const int32_t index = cbxShading->ItemIndex();
    if (index < 0) return;
    const int32_t color = ItemNumber(cbxShading->Items().Strings(index));
    // A real colour is written as both background and foreground. Colour 0, or an entry without a
    // number, removes the shading altogether, including its percentage; Apply notices the missing
    // BGColor and reports the percentage as changed too.
    if (color > 0) {
        FOuter->SetAttr(A::BGColor, color);
        FOuter->SetAttr(A::FGColor, color);
        FOuter->SetAttr(A::ShadingType, 0);
    } else {
        FOuter->DeleteAttrs({A::BGColor, A::FGColor, A::ShadingValue, A::ShadingType});
    }
    FChanged |= kChangedShadingColor;
    RefreshControls();
}

void TLXOParagraphBord2::ShadingValueChanged() {
    // An empty percentage field is no change, so the old shading value stays.
    if (FBusy || !FOuter || cpxShadingValue->Undefined()) return;
    FOuter->SetAttr(A::ShadingValue, cpxShadingValue->Value());
    FOuter->SetAttr(A::ShadingType, 0);
    FChanged |= kChangedShadingValue;
    RefreshControls();
}

void TLXOParagraphBord2::LabelClicked(platform::TObject* sender) {
    auto* label = dynamic_cast<platform::TLabel*>(sender);
    // Rejecting negative tags also keeps the shift below valid.
    if (!label || label->Tag() < 0 || label->Tag() > 8) return;
    FBold ^= 1 << label->Tag();
    // Besides the bold mark, a click runs the handler of the label's control, as if the shown
    // value had just been chosen. Clicking "Width:" with the outer tool down thus gives all four
    // lines the width in the edit. The label for the lines has no value and just changes its mark.
    if (label == labBrdType)
        TypeChosen();
    else if (label == labWidth)
        PenWidthChanged();
    else if (label == labColor)
        ColorChosen();
    else if (label == labSpace)
        SpaceChanged();
    else if (label == labShadColor)
        ShadingColorChosen();
    else if (label == labShadValue)
        ShadingValueChanged();
    RefreshControls();
}

// ---- Apply, moving and the scope menu ----

void TLXOParagraphBord2::Apply() {
    if (!FEditor || !FOuter) return;
    // From here on the holders answer with their own codes alone. Otherwise a code the user
    // removed would be found in the base and written back to the document.
    FLookUps = false;
    struct TLookUpsBack {
        bool& LookUps;
        // Restores the look-ups on every way out, including an exception from the engine.
        ~TLookUpsBack() { LookUps = true; }
    } lookUpsBack{FLookUps};
    // Removing the shading colour deleted the percentage as well, so its flag is added and the
    // engine handles the two together.
    if ((FChanged & kChangedShadingColor) && !Own(*FOuter, A::BGColor))
        FChanged |= kChangedShadingValue;
    if (FChanged != 0) {
        TLXORTFDataCursor* cursor = FEditor->GetCursor();
        TParagraph* cell = cursor && cursor->CaretPar ? cursor->CaretPar->Cell() : nullptr;
        std::vector<TParagraph*> rows;
        if (cell && FScope == kScopeRow) {
            rows.push_back(cell->Row());
        } else if (cell && FScope == kScopeTable && cell->Table()) {
            // The table's children are filtered by type, so that just the rows have their borders
            // cleared.
            for (TParagraph* r = cell->Table()->FirstRow(); r; r = r->Next())
                if (r->ParType() == kParTypeRow) rows.push_back(r);
        }
        // A separate copy, so that the flags added below don't reach FLastChanged, which should
        // repeat just what the user changed.
        int32_t flags = FChanged;
        // Removing the old borders and writing the new ones go into one undo group. It must be
        // closed on the error path too, hence the catch that rethrows.
        FEditor->BeginUndoGroup();
        try {
            for (TParagraph* row : rows) {
                // Removes every code numbered from BorderTypeL to BorderFlags, on the row and on
                // its children. Codes left on single cells would otherwise show through the new
                // borders. The range depends on the numbering of the codes.
                row->DeleteAttrRange(A::BorderTypeL, A::BorderFlags);
                for (TParagraph* c = row->FirstChild(); c; c = c->Next())
                    c->DeleteAttrRange(A::BorderTypeL, A::BorderFlags);
            }
            // What the removal took is written again as the dialog shows
            // it, so that only the lines the user changed look different.
            if (!rows.empty())
                flags |= kChangedLines | kChangedType | kChangedWidth | kChangedColor;
            // The inner holder is passed before the outer one. If this throws, FChanged keeps its
            // value and the user can apply again.
            FEditor->ApplyBorders(FInner.get(), FOuter.get(), flags, FScope);
        } catch (...) {
            FEditor->EndUndoGroup();
            throw;
        }
        FEditor->EndUndoGroup();
    }
    FEditor->ReformatAll(true, true);
    // The flags are remembered for MoveCaret, and the holders keep their values, so the same
    // change can be repeated at another place.
    FLastChanged = FChanged;
    FChanged = 0;
    RefreshControls();
    FEditor->ReformatAll(false, true);
}

void TLXOParagraphBord2::MoveCaret(platform::TObject* sender) {
    if (!FEditor) return;
    using E = TLXORTFEnginePaint;
    // The value for btnNext, the one button not tested below.
    uint8_t kind = E::kMoveNextCell;
    // In the table scope up and down jump from table to table, otherwise from line to line.
    if (sender == btnUp)
        kind = FScope == kScopeTable ? E::kMovePrevTable : E::kMoveLineUp;
    else if (sender == btnDown)
        kind = FScope == kScopeTable ? E::kMoveNextTable : E::kMoveLineDown;
    else if (sender == btnPrev)
        kind = E::kMovePrevCell;
    const bool moved = FEditor->MoveCursor(kind, false);
    if (sender == btnDown) FEditor->ShowCursor();
    const bool control = platform::KeyboardShiftState().Contains(platform::TShiftStateItem::ssCtrl);
    // Lets the user repeat a change: after applying a width to one cell, the next arrow click sets
    // FChanged back to the width flag, and Apply is enabled for the new cell with the same values.
    // Holding Ctrl turns this off, and the values are read at the new place.
    if (moved && FChanged == 0 && FLastChanged != 0 && !control) {
        FChanged = FLastChanged;
        FEditor->ShowCursor();
        RefreshControls();
    }
    // Reads just when nothing is pending; otherwise the move would replace the values waiting to
    // be applied.
    if (FChanged == 0) ReadCurrentValues();
}

void TLXOParagraphBord2::ShowScopeMenu() {
    if (!btnSelectMode->Parent()) return;
    // The button's position is relative to its parent, while the menu is opened at screen
    // coordinates, here at the button's lower left corner.
    const TPoint at = btnSelectMode->Parent()->ClientToScreen(
        TPoint{btnSelectMode->Left(), btnSelectMode->Top() + btnSelectMode->Height()});
    ApplyWhereMenue->Popup(at.X, at.Y);
}

// ---- Painting ----

bool TLXOParagraphBord2::MarkerActive(int32_t line) const {
    // Relies on the outer lines having lower numbers than the inner ones.
    const bool outer = line <= kLineBottom;
    if (AllSelected->Down() && outer) return true;
    if (InnerSelected->Down() && !outer && FInTable) return true;
    // FLine counts just when neither group tool is down. The test against 0 keeps "no line" from
    // matching a marker.
    return !AllSelected->Down() && !InnerSelected->Down() && FLine == line && FLine != 0;
}

void TLXOParagraphBord2::PaintMarker(platform::TPaintBox* marker) {
    platform::TCanvas& canvas = marker->Canvas();
    const int32_t line = marker->Tag();
    const bool active = MarkerActive(line);
    canvas.Pen().Style = platform::TPenStyle::psSolid;
    canvas.Pen().Width = 1;
    canvas.Pen().Color = active ? kMarkerActive : kMarkerIdle;
    canvas.Brush().Style = active ? platform::TBrushStyle::bsSolid : platform::TBrushStyle::bsClear;
    canvas.Brush().Color = kMarkerActive;
    const int32_t w = marker->Width(), h = marker->Height();
    // Half the inset, 10 pixels, puts the triangle in the middle of the margin: with Size 5 it
    // reaches from 8 to 12 and stays clear of the frame at 20.
    const int32_t end = kPreviewInset / 2;
    if (line == kLineTop || line == kLineBottom || line == kLineInnerH) {
        // Beside the frame's left and right edges, pointing at the box.
        Triangle(canvas, end, h / 2, 5, 0);
        Triangle(canvas, w - 1 - end, h / 2, 5, 2);
    } else {
        // The markers of the vertical lines have their triangles above and below the frame,
        // pointing at it.
        Triangle(canvas, w / 2, end, 5, 1);
        Triangle(canvas, w / 2, h - 1 - end, 5, 3);
    }
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
}

void TLXOParagraphBord2::PaintPreview() {
    platform::TCanvas& canvas = PaintBox1->Canvas();
    const TRect all = PaintBox1->ClientRect();
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = platform::clWhite;
    canvas.FillRect(all);
    if (!FOuter) return;
    // The frame is inset by the same amount the constructor used to place the markers, which is
    // why the markers lie over the lines.
    const TRect frame{all.Left + kPreviewInset, all.Top + kPreviewInset, all.Right - kPreviewInset,
                      all.Bottom - kPreviewInset};
    const int32_t res = std::max(1, platform::Screen().PixelsPerInch());
    // One line of a holder along a side of Box.
    const auto line = [&](const TLXOTextStyle& holder, const TLineCodes& codes, int32_t side,
                          const TRect& box) {
        // The defaults match those of ShowCurrentValues for type and width: a line without
        // attributes is single with width 0. Colour 0 is painted black by PaletteColor.
        const int32_t type = SideValue(holder, codes.Type, A::BorderType, kBorderSingle);
        const int32_t width = SideValue(holder, codes.Width, A::BorderWidth, 0);
        const int32_t color = SideValue(holder, codes.Color, A::BorderColor, 0);
        // Note the order of the box: height before width and top before left.
        DrawBorderLine(canvas, false, type, false, false, false, false, false, false, side,
                       box.Height(), box.Width(), box.Top, box.Left, PaletteColor(FEditor, color),
                       res, res, width);
    };
    int32_t flags = 0;
    FOuter->FindAttr(A::BorderFlags, flags);
    const int32_t sides[4] = {kSideLeft, kSideTop, kSideRight, kSideBottom};
    for (int32_t i = 0; i < 4; ++i)
        if (flags & kOuterLines[i]) line(*FOuter, LineCodes(kOuterLines[i]), sides[i], frame);
    // The outer frame is enough for a paragraph; inner lines exist just in a table.
    if (!FInTable) return;
    int32_t inner = 0;
    FInner->FindAttr(A::BorderFlags, inner);
    if (PaintV->Visible() && (inner & kInnerV)) {
        // The vertical inner line is painted as the left side of the frame's right half, so the
        // same helper serves. With a frame from 20 to 250 the line stands at 135.
        const int32_t mid = (frame.Left + frame.Right) / 2;
        line(*FInner, LineCodes(kLineInnerV), kSideLeft,
             TRect{mid, frame.Top, frame.Right, frame.Bottom});
    }
    if (PaintH->Visible() && (inner & kInnerH)) {
        // Likewise the top side of the lower half.
        const int32_t mid = (frame.Top + frame.Bottom) / 2;
        line(*FInner, LineCodes(kLineInnerH), kSideTop,
             TRect{frame.Left, mid, frame.Right, frame.Bottom});
    }
}

void TLXOParagraphBord2::DrawTypeItem(int32_t index, const TRect& rect,
                                      platform::TOwnerDrawState state) {
    platform::TCanvas& canvas = BorderType->Canvas();
    const bool selected = state.Contains(platform::TOwnerDrawStateItem::odSelected);
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = selected ? platform::clHighlight : platform::clWindow;
    // The ground is filled before the index is checked, so an empty selection still gets a clean
    // background.
    canvas.FillRect(rect);
    if (index < 0 || index >= BorderType->Items().Count()) return;
    const int32_t type = ItemNumber(BorderType->Items().Strings(index));
    const int32_t res = std::max(1, platform::Screen().PixelsPerInch());
    // The sample is the bottom side of a box 3 pixels high at the item's top, with 4 pixels left
    // free at either end. It goes through the same routine as the preview, so both show a type
    // alike.
    DrawBorderLine(canvas, false, type, false, false, false, false, false, false, kSideBottom, 3,
                   rect.Width() - 8, rect.Top, rect.Left + 4,
                   selected ? platform::clHighlightText : platform::clWindowText, res, res,
                   kSampleWidth);
}

void TLXOParagraphBord2::DrawWidthItem(int32_t index, const TRect& rect,
                                       platform::TOwnerDrawState state) {
    platform::TCanvas& canvas = WidthCombo->Canvas();
    const bool selected = state.Contains(platform::TOwnerDrawStateItem::odSelected);
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = selected ? platform::clHighlight : platform::clWindow;
    canvas.FillRect(rect);
    int32_t width = 0;
    // The closed box shows the width in the edit, not a list item, because PenWidthChanged clears
    // the selection and a typed width may not be in the list. An undefined width leaves it blank.
    if (state.Contains(platform::TOwnerDrawStateItem::odComboBoxEdit)) {
        if (vePenWidth->Undefined()) return;
        width = vePenWidth->Value();
    } else {
        if (index < 0 || index >= WidthCombo->Items().Count()) return;
        width = ItemNumber(WidthCombo->Items().Strings(index));
    }
    const TColor ink = selected ? platform::clHighlightText : platform::clBlack;
    const int32_t res = std::max(1, platform::Screen().PixelsPerInch());
    // The product is formed in 64 bits so that a large typed width can't overflow. At 96 dpi 120
    // twips give 8 pixels, 15 give 1, and 1 gives 0 and is drawn as a hairline below.
    const int32_t pixels = static_cast<int32_t>(static_cast<int64_t>(width) * res / kTwipsPerInch);
    const int32_t middle = (rect.Top + rect.Bottom) / 2;
    canvas.Brush().Color = ink;
    if (width <= 0 || pixels <= 0) {
        canvas.FillRect(TRect{rect.Left + 4, middle, rect.Right - 4, middle + 1});
        return;
    }
    // Limited to the row's height so that a thick line doesn't run into the neighbouring items.
    const int32_t h = std::min(pixels, rect.Height());
    // Both edges are derived from h, so odd heights keep their full size: with the middle at 9 and
    // h = 3 the bar runs from 8 to 11.
    canvas.FillRect(TRect{rect.Left + 4, middle - h / 2, rect.Right - 4, middle - h / 2 + h});
}

// ---- The dialog component ----

TLXOParagraphBorderDlg::TLXOParagraphBorderDlg(platform::TComponent* owner)
    : TLXOCustomAttrDlg(owner) {}

bool TLXOParagraphBorderDlg::Execute() {
    TLXOCustomRtfEdit* editor = EditBox();
    // Prepare uses the document without checking it, so the dialog isn't opened without an editor
    // and its data.
    if (!editor || !editor->GetDataCollection()) return false;
    // The form lives for one call. When it is destroyed at the end it restores the editor's view
    // options, even if CanExecute refuses and it was never shown.
    auto form = std::make_unique<TLXOParagraphBord2>(this);
    form->Prepare(editor);
    PlaceForm(form.get());
    bool ok = false;
    if (CanExecute()) ok = form->ShowModal() == platform::mrOk;
    return ok;
}

}  // namespace richtext
