// The gradient buttons: state styles, painting, the section, glyphs and
// the built-in glyph images.
#include "controls/buttons.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/blit.h"
#include "platform/graphics/raster.h"
#include "platform/ui/drawing.h"

using namespace platform;

namespace controls {

namespace {

// The built-in glyphs, drawn for this program; '.' is the transparent
// background at the bottom-left pixel.
constexpr const char* kPalette = ". FF00FF G 008000 R C00000 B 0000C0 K 000000";

// Each picture is one string: the adjacent row literals join without separators, 16 rows of 16
// characters making 256. A row that is too long or too short would therefore shift all the pixels
// after it. The bottom-left character has to stay '.', because PaintButton takes its transparent
// colour from that pixel.
const TNamedImage* ButtonGlyphs(size_t& Count) {
    // Static storage keeps the returned pointer valid after the call.
    static const TNamedImage kGlyphs[] = {
        {"DBBPOST", 16, 16, kPalette,
         "................"
         "................"
         "................"
         ".............GG."
         "............GGG."
         "...........GGG.."
         "..........GGG..."
         ".GG......GGG...."
         ".GGG....GGG....."
         "..GGG..GGG......"
         "...GGGGGG......."
         "....GGGG........"
         ".....GG........."
         "................"
         "................"
         "................"},
        {"DBBCANCEL", 16, 16, kPalette,
         "................"
         "................"
         "..RR........RR.."
         "..RRR......RRR.."
         "...RRR....RRR..."
         "....RRR..RRR...."
         ".....RRRRRR....."
         "......RRRR......"
         "......RRRR......"
         ".....RRRRRR....."
         "....RRR..RRR...."
         "...RRR....RRR..."
         "..RRR......RRR.."
         "..RR........RR.."
         "................"
         "................"},
        {"PGBBACK", 16, 16, kPalette,
         "................"
         "................"
         "......B........."
         ".....BB........."
         "....BBB........."
         "...BBBBBBBBBBB.."
         "..BBBBBBBBBBBB.."
         ".BBBBBBBBBBBBB.."
         "..BBBBBBBBBBBB.."
         "...BBBBBBBBBBB.."
         "....BBB........."
         ".....BB........."
         "......B........."
         "................"
         "................"
         "................"},
        {"PGBTICKPLUS", 16, 16, kPalette,
         "..K............."
         "..K............."
         "KKKKK..........."
         "..K.........GG.."
         "..K........GGG.."
         "..........GGG..."
         ".........GGG...."
         ".GG.....GGG....."
         ".GGG...GGG......"
         "..GGG.GGG......."
         "...GGGGG........"
         "....GGG........."
         ".....G.........."
         "................"
         "................"
         "................"},
        {"DBBINSERT", 16, 16, kPalette,
         "................"
         "................"
         "................"
         ".......KK......."
         ".......KK......."
         ".......KK......."
         ".......KK......."
         "..KKKKKKKKKKKK.."
         "..KKKKKKKKKKKK.."
         ".......KK......."
         ".......KK......."
         ".......KK......."
         ".......KK......."
         "................"
         "................"
         "................"},
        {"DBBDELETE", 16, 16, kPalette,
         "................"
         "................"
         "................"
         "................"
         "................"
         "................"
         "................"
         "..KKKKKKKKKKKK.."
         "..KKKKKKKKKKKK.."
         "................"
         "................"
         "................"
         "................"
         "................"
         "................"
         "................"},
    };
    Count = std::size(kGlyphs);
    return kGlyphs;
}

// The image indices arrive as arguments and count towards equality. Two styles with the same
// colours but different images are therefore different, and PaintButton leaves their gradient
// directions alone.
bool StylesEqual(const TzuvBaseButtonStyle& A, const TzuvBaseButtonStyle& B, int32_t AImage,
                 int32_t BImage) {
    return A.Direction() == B.Direction() && A.ColorFrom() == B.ColorFrom() &&
           A.ColorTo() == B.ColorTo() && A.FontColor() == B.FontColor() &&
           A.SolidColor() == B.SolidColor() && A.BorderColor() == B.BorderColor() &&
           A.BorderStyle() == B.BorderStyle() && A.Transparent() == B.Transparent() &&
           AImage == BImage;
}

// Steps to the enumerator with the next number and has no range check of its own. Both callers in
// PaintButton rule out fdRightToLeft first, and a new caller must do the same.
TSMGradientDirection NextDirection(TSMGradientDirection Direction) {
    return static_cast<TSMGradientDirection>(static_cast<uint8_t>(Direction) + 1);
}

}  // namespace

// pgTick has no case of its own: it and any value outside the enum take the default, so the result
// is never null.
const char* PredefinedGlyphName(TzuvPGBtnKind Kind) {
    switch (Kind) {
        case TzuvPGBtnKind::pgCross:
            return "DBBCANCEL";
        case TzuvPGBtnKind::pgBack:
            return "PGBBACK";
        case TzuvPGBtnKind::pgTickPlus:
            return "PGBTICKPLUS";
        case TzuvPGBtnKind::pgPlus:
            return "DBBINSERT";
        case TzuvPGBtnKind::pgMinus:
            return "DBBDELETE";
        default:
            return "DBBPOST";
    }
}

void RegisterButtonGlyphs() {
    // The initialiser of a function-local static runs once, on the first call, and later calls
    // skip the lambda.
    static const bool kRegistered = [] {
        size_t count = 0;
        const TNamedImage* glyphs = ButtonGlyphs(count);
        // The first name stands for the whole set: if it is already in the table, none of the
        // glyphs are entered.
        if (!NamedImageExists(glyphs[0].Name)) RegisterNamedImages({glyphs, count});
        return true;
    }();
    (void)kRegistered;  // the registration is the point
}

// ---- TFeatures ----

void TFeatures::Changed() {
    FButton.Invalidate();
}

void TFeatures::SetSectionType(TSectionTypes Value) {
    FSectionType = Value;
    // Gives the new section a visible width even when no menu was ever set. A width already chosen
    // is kept.
    if (FSectionWidth <= 0) FSectionWidth = 15;
    Changed();
}

void TFeatures::SetDropDownMenu(TPopupMenu* Value) {
    // Drops the notification for the old menu before the pointer is overwritten, since afterwards
    // nothing here could name that menu. Setting the same menu again removes the notification and
    // then adds it back.
    if (FDropDownMenu) FButton.RemoveFreeNotification(FDropDownMenu);
    FDropDownMenu = Value;
    // This also takes the width from a check-box section, whose box is then not drawn. Code that
    // clears the menu and wants a section should set the section type or width afterwards.
    if (!Value)
        FSectionWidth = 0;
    else {
        // The button registers on behalf of this object, and its Notification clears FDropDownMenu
        // when the menu is freed.
        FButton.FreeNotification(Value);
        if (FSectionWidth == 0) FSectionWidth = 15;
    }
    Changed();
}

// For example 40 is stored as 30, 8 as 15 and -3 as 0, while 0 and 20 stay as they are. As the
// other setters write only 0 or 15, the stored width is 0 or lies in 15-30.
void TFeatures::SetSectionWidth(int32_t Value) {
    if (Value > 30)
        Value = 30;
    else if (Value >= 1 && Value <= 14)
        Value = 15;
    else if (Value < 0)
        Value = 0;
    FSectionWidth = Value;
    Changed();
}

void TFeatures::SetFlatCheckBox(bool Value) {
    FFlatCheckBox = Value;
    Changed();
}

// ---- TzuvBaseButton ----

TzuvBaseButton::TzuvBaseButton(TComponent* owner)
    : TCustomControl(owner),
      FFeatures(std::make_unique<TFeatures>(*this)),
      FGlyph(std::make_unique<TPicture>()),
      FDisabledStyle(std::make_unique<TzuvBaseButtonStyle>(this)),
      FStyle(FDisabledStyle.get()) {
    // The GetStyle methods are pure virtual here and must not be called from this constructor, so
    // FStyle starts at the disabled style, the one style this class owns. The descendants call
    // UpdateStyle once their own styles exist.
    SetTabStop(false);
    Font().OnChange = [this](TObject*) { Invalidate(); };
}

TzuvBaseButton::~TzuvBaseButton() {
    // The handler captures this, and the font belongs to the base class, which is destroyed later.
    // Clearing the handler keeps a late font change from calling into a button that is already
    // partly gone.
    Font().OnChange = nullptr;
}

void TzuvBaseButton::SetCornerRounding(int32_t Value) {
    if (Value < 0 || Value > 10) return;
    FCornerRounding = Value;
    Invalidate();
}

void TzuvBaseButton::SetLayout(TGlyphPosition Value) {
    FLayout = Value;
    Invalidate();
}

void TzuvBaseButton::SetCaption(const std::u16string& Value) {
    FCaption = Value;
    Invalidate();
}

void TzuvBaseButton::SetDown(bool Value) {
    // The flag has to be stored first, because UpdateStyle reads it to choose the style.
    FDown = Value;
    UpdateStyle();
    Repaint();
}

void TzuvBaseButton::SetImages(TCustomImageList* Value) {
    // The same hand-over as for the menu: stop listening to the old list, store the new one, then
    // listen to it unless it is null.
    if (FImages) RemoveFreeNotification(FImages);
    FImages = Value;
    if (Value) FreeNotification(Value);
    Invalidate();
}

// The value is not checked against the list, so it may be set before the images are. PaintButton
// draws no list image for an index below 0 or at or past the list's count.
void TzuvBaseButton::SetImageIndexValue(int32_t Value) {
    FImageIndex = Value;
    Invalidate();
}

// Forgets an image list or menu that is being freed, so that painting and MouseDown don't follow a
// dangling pointer. The menu pointer is cleared directly and not through SetDropDownMenu, so
// SectionWidth keeps its value.
void TzuvBaseButton::Notification(TComponent* component, TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation != TOperation::opRemove) return;
    if (component == FImages) FImages = nullptr;
    if (component == FFeatures->FDropDownMenu) FFeatures->FDropDownMenu = nullptr;
}

void TzuvBaseButton::Loaded() {
    // These calls overwrite colours given to the disabled style earlier. Code that wants others
    // must set them after loading.
    FDisabledStyle->SetColorFrom(0x808080);
    FDisabledStyle->SetColorTo(0xFFFFFF);
    FDisabledStyle->SetFontColor(0x808080);
    FCornerDiameter = FCornerRounding;
    TCustomControl::Loaded();
    // Opens the gate at the top of PaintButton; until then a button that is not being designed
    // draws nothing.
    FLoaded = true;
    Invalidate();
}

// Disabled wins over down, and down wins over hover. FStyle must point at one of the style objects
// themselves and not at a copy, because PaintButton compares its address with those of the hover
// and pressed styles.
void TzuvBaseButton::UpdateStyle() {
    if (!Enabled())
        FStyle = FDisabledStyle.get();
    else if (FDown)
        FStyle = &GetStyleDown();
    else if (FHot)
        FStyle = &GetStyleOver();
    else
        FStyle = &GetStyleUp();
}

// stCBNone counts as well: it toggles like the other check-box kinds but shows no box.
bool TzuvBaseButton::IsToggle() const {
    const TSectionTypes kind = FFeatures->SectionType();
    return kind == TSectionTypes::stCBBoth || kind == TSectionTypes::stCBChecked ||
           kind == TSectionTypes::stCBUnchecked || kind == TSectionTypes::stCBNone;
}

// Tells whether the layout must keep room for the section. stCBChecked and stCBUnchecked count
// even while their box is hidden, so the glyph and caption don't jump when the button toggles.
// stDDButton and stCBNone draw nothing there and reserve nothing.
bool TzuvBaseButton::HasBoxOrArrow() const {
    const TSectionTypes kind = FFeatures->SectionType();
    return kind == TSectionTypes::stDDSplit || kind == TSectionTypes::stCBBoth ||
           kind == TSectionTypes::stCBChecked || kind == TSectionTypes::stCBUnchecked;
}

void TzuvBaseButton::WndProc(TMessage& message) {
    TCustomControl::WndProc(message);
    // UpdateStyle reads Enabled() afresh, so this puts the disabled style in effect or takes it
    // out again.
    if (message.Msg == CM_ENABLEDCHANGED) {
        UpdateStyle();
        Invalidate();
    }
}

void TzuvBaseButton::MouseEnter() {
    TCustomControl::MouseEnter();
    FHot = true;
    // A button that is down keeps its pressed style here, since UpdateStyle tests FDown before
    // FHot.
    UpdateStyle();
    Invalidate();
}

void TzuvBaseButton::MouseLeave() {
    TCustomControl::MouseLeave();
    FHot = false;
    // The press of a button that is no toggle is not recorded in FDown, so leaving it returns it
    // to the normal style.
    UpdateStyle();
    Invalidate();
}

void TzuvBaseButton::Click() {
    TCustomControl::Click();
    // Checked after the inherited Click, so a handler that disables the button or changes its
    // modal result still has its say. With mrNone the form is left alone.
    if (!Enabled() || FModalResult == mrNone) return;
    if (TForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
}

void TzuvBaseButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (!Enabled()) return;
    TCustomControl::MouseDown(button, shift, x, y);
    // A toggle changes state on the press, not on the release.
    if (IsToggle()) SetDown(!FDown);
    // Shows the pressed style for the length of the press, even on a toggle that has just been
    // switched off. MouseUp then picks the lasting style.
    FStyle = &GetStyleDown();
    Repaint();
    const TSectionTypes kind = FFeatures->SectionType();
    TPopupMenu* menu = FFeatures->DropDownMenu();
    // stDDButton opens the menu from anywhere on the button, stDDSplit only from the section. With
    // a width of 100 and a section of 20, a press at x = 81 opens it and one at x = 80 does not.
    if (menu && (kind == TSectionTypes::stDDButton ||
                 (kind == TSectionTypes::stDDSplit && x > Width() - FFeatures->SectionWidth()))) {
        const TPoint at = ClientToScreen(TPoint{x, y});
        menu->SetPopupComponent(this);
        menu->Popup(at.X, at.Y);
    }
}

void TzuvBaseButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    if (!Enabled()) return;
    TCustomControl::MouseUp(button, shift, x, y);
    // Ends the temporary style set by MouseDown: a toggle that is down stays pressed, and
    // otherwise the button returns to hover or normal.
    if (IsToggle() && FDown)
        FStyle = &GetStyleDown();
    else if (FHot)
        FStyle = &GetStyleOver();
    else
        FStyle = &GetStyleUp();
    Repaint();
}

// The clip is only ever narrowed here, so callers must wrap the call in SaveState and RestoreState
// or later drawing would be cut off too. FBorderWidth and FCornerDiameter must already hold the
// values of the current paint.
void TzuvBaseButton::ClipToFace(TCanvas& canvas, const TRect& Rect) {
    // The rounded face inside the border, row by row: the corner pixels
    // outside it are taken out of the clip.
    const TRect client = ClientRect();
    const TRect face{client.Left + FBorderWidth, client.Top + FBorderWidth,
                     client.Right - FBorderWidth, client.Bottom - FBorderWidth};
    canvas.IntersectClipRect(Rect);
    canvas.IntersectClipRect(face);
    const int32_t d = FCornerDiameter;
    if (d <= 0) return;
    const TSize corner{d, d};
    for (int32_t y = face.Top; y < face.Bottom; ++y) {
        // Only the first and last d rows can touch a corner. With a face from 0 to 30 and d = 5,
        // rows 0-4 and 25-29 are examined and rows 5-24 skipped.
        if (y >= face.Top + d && y < face.Bottom - d) continue;
        int32_t left = face.Left;
        while (left < face.Right &&
               RoundRectPixel(left, y, face, corner, 0) == TShapePixel::spOutside)
            ++left;
        int32_t right = face.Right;
        // The bound on left keeps the two scans from crossing on a row that lies wholly outside
        // the shape.
        while (right > left &&
               RoundRectPixel(right - 1, y, face, corner, 0) == TShapePixel::spOutside)
            --right;
        if (left > face.Left) canvas.ExcludeClipRect(TRect{face.Left, y, left, y + 1});
        if (right < face.Right) canvas.ExcludeClipRect(TRect{right, y, face.Right, y + 1});
    }
}

void TzuvBaseButton::FillWithStyle(TCanvas& canvas, const TRect& Rect) {
    const TzuvBaseButtonStyle& style = *FStyle;
    // Transparency is tested first, so a transparent style ignores its gradient and its solid
    // colour.
    if (style.Transparent()) {
        // What the parent shows beneath the button.
        TWinControl* parent = Parent();
        // Without a parent window to copy from, the area is left unfilled.
        if (!parent || !parent->HandleAllocated() || Rect.IsEmpty()) return;
        std::unique_ptr<TBitmap> under = GraphicsBackend().CreateBitmap();
        // Rect is in button coordinates and the parent's canvas in its own, so the button's
        // position is added: with Left() = 40, column 1 of the button is column 41 of the parent.
        CopyFromCanvas(
            parent->Handle().Canvas(),
            TRect{Left() + Rect.Left, Top() + Rect.Top, Left() + Rect.Right, Top() + Rect.Bottom},
            *under);
        canvas.StretchBitmap(Rect, *under, TRect{0, 0, Rect.Width(), Rect.Height()});
    } else if (style.Direction() != TSMGradientDirection::fdNone) {
        FillGradient(canvas, Rect, style.ColorFrom(), style.ColorTo(), style.Direction(), 255);
    } else {
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().Color = style.SolidColor();
        canvas.FillRect(Rect);
    }
}

// Fills the section again by itself, so a gradient runs its full course within it and sets it off
// from the face. The fill starts one pixel right of the dividing line: with a width of 100 and a
// section of 20, the line is at x = 80 and the fill begins at 81.
void TzuvBaseButton::PaintSection(TCanvas& canvas) {
    const TRect client = ClientRect();
    const int32_t width = FFeatures->SectionWidth();
    const TRect section{Width() - width + 1, FBorderWidth, client.Right - FBorderWidth,
                        client.Bottom - FBorderWidth};
    const int32_t level = canvas.SaveState();
    ClipToFace(canvas, section);
    FillWithStyle(canvas, section);
    // Lifts the clip before the dividing line, which runs the full height and so crosses the
    // border.
    canvas.RestoreState(level);
    if (FStyle->BorderStyle() == TBorderStyle::bsSingle) {
        canvas.Pen().Style = TPenStyle::psSolid;
        canvas.Pen().Width = 1;
        canvas.Pen().Color = FStyle->BorderColor();
        canvas.MoveTo(Width() - width, 0);
        canvas.LineTo(Width() - width, Height());
    }
}

void TzuvBaseButton::PaintSplitArrow(TCanvas& canvas) {
    canvas.Pen().Style = TPenStyle::psSolid;
    canvas.Pen().Width = 1;
    canvas.Pen().Color = clBlack;
    const int32_t x = Width() + 2 - FFeatures->SectionWidth(), y = Height() / 2;
    // With a width of 100 and a section of 15, x is 87, so the triangle spans 90 to 94 with its
    // tip at 92. The last stroke runs through the inside to fill it.
    const TPoint arrow[] = {{x + 3, y}, {x + 7, y}, {x + 5, y + 2}, {x + 3, y}, {x + 6, y + 2}};
    canvas.Polyline(arrow);
    canvas.MoveTo(x + 2, y - 1);
    canvas.LineTo(x + 9, y - 1);
}

void TzuvBaseButton::PaintSectionCheckBox(TCanvas& canvas) {
    const TSectionTypes kind = FFeatures->SectionType();
    if (kind == TSectionTypes::stCBNone || (kind == TSectionTypes::stCBChecked && !FDown) ||
        (kind == TSectionTypes::stCBUnchecked && FDown))
        return;
    const int32_t width = FFeatures->SectionWidth();
    // The box is a square that fits both the section and the height, less the border on each side.
    // With a section of 20, a height of 25 and a border of 1, b is 18 and top is 3. A section
    // width of 0 gives no positive size and so no box.
    const int32_t b = std::min(width, Height()) - 2 * FBorderWidth;
    if (b <= 0) return;
    const int32_t top = (Height() - b) / 2, left = Width() - width + FBorderWidth;
    TRect box{left, top, left + b, top + b};
    canvas.Brush().Style = TBrushStyle::bsSolid;
    if (FFeatures->FlatCheckBox()) {
        canvas.Brush().Color = clBtnShadow;
        canvas.FrameRect(box);
        box = InflatedRect(box, -1, -1);
    } else {
        DrawSunkenEdge(canvas, box);
    }
    // The colour has to be set again, because the flat frame was drawn with the same brush.
    canvas.Brush().Color = clWindow;
    canvas.FillRect(box);
    if (FDown) DrawCheckMark(canvas, InflatedRect(box, -1, -1), clWindowText);
}

void TzuvBaseButton::LayoutGlyphAndCaption(TCanvas& canvas, TSize GlyphSize, TPoint& GlyphPos,
                                           TPoint& CaptionPos) {
    // The extra pixel is the dividing line: a width of 100 with a section of 20 leaves 79.
    const int32_t available = HasBoxOrArrow() ? Width() - FFeatures->SectionWidth() - 1 : Width();
    TSize caption;
    // Measures with the canvas font, so PaintButton must assign the button's font before calling
    // this.
    if (!FCaption.empty()) caption = canvas.TextExtent(FCaption);
    // The gap is there only to separate two things; a glyph or caption alone is centred without
    // it.
    const int32_t gap = GlyphSize.cx > 0 && !FCaption.empty() ? 2 : 0;
    const double w = Width(), h = Height();
    // Truncation goes towards zero: height 16 in 25 gives 4.5 and so 4. Content larger than the
    // button gets a negative start and runs over both edges.
    const auto centreY = [&](int32_t height) {
        return static_cast<int32_t>(std::trunc(h / 2 - height / 2.0));
    };
    const auto centreX = [&](int32_t width) {
        return static_cast<int32_t>(std::trunc(w / 2 - width / 2.0));
    };
    if (FLayout == TGlyphPosition::gpLeft || FLayout == TGlyphPosition::gpRight) {
        // Glyph, gap and caption are centred as one block. With 79 available, a glyph of 16 and a
        // caption of 30, x0 is 39.5 - 24 = 15.5, so 15. With gpLeft the glyph starts at 15 and the
        // caption at 33; with gpRight the caption starts at 15 and the glyph at 47.
        const int32_t x0 = static_cast<int32_t>(
            std::trunc(available / 2.0 - (GlyphSize.cx + caption.cx + gap) / 2.0));
        const bool glyphFirst = FLayout == TGlyphPosition::gpLeft;
        GlyphPos = {glyphFirst ? x0 : x0 + caption.cx + gap, centreY(GlyphSize.cy)};
        CaptionPos = {glyphFirst ? x0 + GlyphSize.cx + gap : x0, centreY(caption.cy)};
    } else {
        // The same block, stacked: height 60, glyph 16 and caption 13 give y0 = 14, and with gpTop
        // the caption starts at 32.
        const int32_t y0 =
            static_cast<int32_t>(std::trunc(h / 2 - (GlyphSize.cy + caption.cy + gap) / 2.0));
        const bool glyphFirst = FLayout == TGlyphPosition::gpTop;
        GlyphPos = {centreX(GlyphSize.cx), glyphFirst ? y0 : y0 + caption.cy + gap};
        CaptionPos = {centreX(caption.cx), glyphFirst ? y0 + GlyphSize.cy + gap : y0};
    }
}

// Closes gaps between the rounded border and the fill. The pixel at (0, 0) gives the colour
// outside the face. Each column of a corner is walked from the outer edge inwards; once another
// colour has been met, a pixel of the outside colour counts as a gap and takes the colour two
// columns further in. Columns run inwards too, so the pixel copied has not yet been changed by
// this corner's pass.
void TzuvBaseButton::TouchUpCorners(TCanvas& canvas) {
    const int32_t d = FCornerDiameter, w = Width(), h = Height();
    const TColor a = canvas.Pixel(0, 0);
    for (bool leftSide : {true, false})
        for (bool topSide : {true, false})
            for (int32_t i = 0; i < d; ++i) {
                const int32_t x = leftSide ? i : w - 1 - i;
                bool met = false;
                for (int32_t j = 0; j < d; ++j) {
                    const int32_t y = topSide ? j : h - 1 - j;
                    const TColor c = canvas.Pixel(x, y);
                    if (!met)
                        met = c != a;
                    else if (c == a)
                        canvas.SetPixel(x, y, canvas.Pixel(leftSide ? x + 2 : x - 2, y));
                }
            }
}

// Draws from back to front: border, face, section, glyph, caption. The border and corner sizes are
// worked out on the way and kept in fields, because the helpers read them, so the early steps
// can't be moved behind the later ones.
void TzuvBaseButton::PaintButton() {
    if (!FLoaded && !ComponentState().Contains(TComponentStateItem::csDesigning)) return;
    TCanvas& canvas = Canvas();
    const int32_t w = Width(), h = Height();
    // Caps the rounding at three tenths of the shorter side, so small buttons keep straight edges.
    // A 75 by 25 button with rounding 10 gets 7.
    FCornerDiameter =
        std::min(FCornerRounding, static_cast<int32_t>(std::trunc(0.3 * std::min(w, h))));
    const int32_t d = FCornerDiameter;
    TzuvBaseButtonStyle& up = GetStyleUp();
    TzuvBaseButtonStyle& over = GetStyleOver();
    TzuvBaseButtonStyle& down = GetStyleDown();
    // Identical styles still differ: hovering turns the gradient one step
    // on, pressing one more.
    if (!ComponentState().Contains(TComponentStateItem::csDesigning)) {
        // The new direction is stored in the style object itself. The styles then differ, so the
        // next paint does not turn it again.
        if (FStyle == &over && StylesEqual(over, up, over.FImageIndex, up.FImageIndex) &&
            up.Direction() != TSMGradientDirection::fdRightToLeft)
            over.SetDirectionQuietly(NextDirection(up.Direction()));
        // Compares with the hover style as it is now, including a turn made by an earlier hover
        // paint.
        if (FStyle == &down && StylesEqual(down, over, down.FImageIndex, over.FImageIndex) &&
            over.Direction() != TSMGradientDirection::fdRightToLeft)
            down.SetDirectionQuietly(NextDirection(over.Direction()));
    }
    const TzuvBaseButtonStyle& style = *FStyle;
    // An image index in the style wins; -1 there falls back to the button's own index.
    const int32_t imageIndex = style.FImageIndex != -1 ? style.FImageIndex : FImageIndex;
    const bool gradient = style.Direction() != TSMGradientDirection::fdNone;
    const TRect client = ClientRect();

    canvas.Pen().Style = TPenStyle::psSolid;
    canvas.Pen().Width = 1;
    if (style.BorderStyle() == TBorderStyle::bsSingle && (style.Transparent() || gradient)) {
        // A clear brush makes RoundRect draw the outline only; the face is filled below, inside
        // the border.
        canvas.Brush().Style = TBrushStyle::bsClear;
        canvas.Pen().Color = style.BorderColor();
        canvas.RoundRect(TRect{0, 0, w, h}, d, d);
        FBorderWidth = 1;
    } else {
        FBorderWidth = 0;
    }
    if (style.Transparent() || gradient) {
        // The rounded clip is for the fill alone and must be gone before the glyph and caption are
        // drawn.
        const int32_t level = canvas.SaveState();
        ClipToFace(canvas, client);
        FillWithStyle(canvas, client);
        canvas.RestoreState(level);
    } else {
        // A solid face needs no clip: one RoundRect call draws both fill and outline.
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().Color = style.SolidColor();
        canvas.Pen().Color = style.BorderColor();
        canvas.RoundRect(TRect{FBorderWidth, FBorderWidth, w - FBorderWidth, h - FBorderWidth}, d,
                         d);
    }

    const TSectionTypes kind = FFeatures->SectionType();
    if (kind != TSectionTypes::stStandard) {
        // Only the hover style sets the section off from the face. The arrow or box is drawn in
        // every state, after this fill so that it isn't covered.
        if (FStyle == &over) PaintSection(canvas);
        if (kind == TSectionTypes::stDDSplit)
            PaintSplitArrow(canvas);
        else if (kind != TSectionTypes::stDDButton)
            PaintSectionCheckBox(canvas);
    }

    // Must come before the layout, which measures the caption with this font.
    canvas.Font().Assign(&Font());
    std::unique_ptr<TBitmap> glyph;
    // The button's own picture wins over the image list. Either way the glyph goes into a separate
    // bitmap, so its pixels can be read one by one below.
    if (FGlyph->Graphic() && !FGlyph->Graphic()->Empty()) {
        glyph = GraphicsBackend().CreateBitmap();
        glyph->SetSize(FGlyph->Width(), FGlyph->Height());
        FGlyph->Graphic()->Draw(glyph->Canvas(), TRect{0, 0, FGlyph->Width(), FGlyph->Height()});
    } else if (imageIndex >= 0 && FImages && imageIndex < FImages->Count()) {
        glyph = GraphicsBackend().CreateBitmap();
        FImages->GetBitmap(imageIndex, *glyph);
    }
    TPoint glyphPos, captionPos;
    if (glyph) {
        // Reduces the glyph to two colours, so that a disabled button shows it as a plain grey
        // shape. This has to precede reading the key colour, which must match the converted
        // pixels.
        if (!Enabled()) glyph->SetPixelFormat(TPixelFormat::pf1bit);
        LayoutGlyphAndCaption(canvas, TSize{glyph->Width(), glyph->Height()}, glyphPos, captionPos);
        // The bottom-left pixel decides what is transparent: every pixel of its colour is skipped,
        // including those inside the drawing.
        const TColor key = glyph->Pixel(0, glyph->Height() - 1);
        for (int32_t y = 0; y < glyph->Height(); ++y)
            for (int32_t x = 0; x < glyph->Width(); ++x) {
                const TColor c = glyph->Pixel(x, y);
                if (c != key)
                    canvas.SetPixel(glyphPos.X + x, glyphPos.Y + y, Enabled() ? c : clGray);
            }
    } else {
        LayoutGlyphAndCaption(canvas, TSize{}, glyphPos, captionPos);
    }
    if (!FCaption.empty()) {
        canvas.Font().SetColor(style.FontColor());
        // Keeps the text from painting a box of background colour over the face.
        canvas.Brush().Style = TBrushStyle::bsClear;
        canvas.TextOut(captionPos.X, captionPos.Y, FCaption);
    }
    // Runs last, because it reads back the finished pixels.
    if (gradient) TouchUpCorners(canvas);
}

// ---- TzuvButton ----

TzuvButton::TzuvButton(TComponent* owner)
    : TzuvBaseButton(owner),
      FStyleOver(std::make_unique<TzuvButtonStyle>(this)),
      FStyleDown(std::make_unique<TzuvButtonStyle>(this)),
      FStyleUp(std::make_unique<TzuvButtonStyle>(this)) {
    // From here on the style getters have objects to return, so FStyle can leave the disabled
    // style it was given by the base constructor.
    UpdateStyle();
}

void TzuvButton::SetGlyph(const TPicture& Value) {
    Glyph().Assign(&Value);
    Invalidate();
}

// ---- TzuvPGButton ----

TzuvPGButton::TzuvPGButton(TComponent* owner)
    : TzuvBaseButton(owner),
      FStyleOver(std::make_unique<TzuvPGButtonStyle>(this)),
      FStyleDown(std::make_unique<TzuvPGButtonStyle>(this)),
      FStyleUp(std::make_unique<TzuvPGButtonStyle>(this)) {
    UpdateStyle();
    // Loads the tick, the field's initial value, so the button has a glyph even if
    // SetPredefinedGlyph is never called.
    LoadPredefinedGlyph();
}

void TzuvPGButton::SetPredefinedGlyph(TzuvPGBtnKind Value) {
    // Stored first, because LoadPredefinedGlyph takes the kind from the field.
    FPredefinedGlyph = Value;
    LoadPredefinedGlyph();
    Invalidate();
}

void TzuvPGButton::LoadPredefinedGlyph() {
    // The name must be in the table before it is looked up below. Doing it here spares the program
    // a separate start-up call.
    RegisterButtonGlyphs();
    std::unique_ptr<TBitmap> bitmap = GraphicsBackend().CreateBitmap();
    LoadNamedImage(PredefinedGlyphName(FPredefinedGlyph), *bitmap);
    // Hands the bitmap over to the glyph picture, which PaintButton prefers to any image list.
    Glyph().TakeGraphic(std::move(bitmap));
}

}  // namespace controls
