/*
 * Lets the user pick the size of a new table by pointing at a grid in a borderless pop-up, then
 * inserts that table into the editor. Mouse handlers turn positions into Col and Row through
 * TakePoint, painting shows them, and a click or key sets the modal result. ShowTableSelect places
 * the form, copies the answer, frees the form and hands the size to InsertPicked, which also
 * records the undo step. FButtonHeld and FDontClose carry the state of a drag from one handler to
 * the next.
 */
#include "richtext/ui/tableselect.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/ui/application.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/borders.h"
#include "richtext/layout/engine.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/undo.h"
#include "richtext/ui/localize.h"

namespace richtext {

namespace {

using platform::TObject;

// The strip's buttons are 23 high with 4 pixels free above and below: 4 + 23 + 4.
constexpr int32_t kStatusHeight = 31;
constexpr int32_t kCaptionInsert = 16;
constexpr int32_t kShadeRange = 64;

// The grid-lines glyph of ShowBord: a 3 x 3 grid of cells, drawn as the
// button's picture (its bottom-left pixel's colour is transparent).
void DrawGridGlyph(platform::TBitmap& glyph) {
    glyph.SetSize(16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) glyph.SetPixel(x, y, 0xC0C0C0);
    // Lines run at 1, 5, 9 and 13 in both directions, which leaves cells of 3 by 3 pixels. The
    // bottom-left pixel (0, 15) stays grey, so grey becomes the transparent colour.
    for (int32_t i = 1; i <= 13; ++i)
        for (int32_t line = 1; line <= 13; line += 4) {
            glyph.SetPixel(i, line, 0x000000);
            glyph.SetPixel(line, i, 0x000000);
        }
}

}  // namespace

TLXOTableSelect::TLXOTableSelect(platform::TComponent* owner) : platform::TForm(owner) {
    BeginLoad();
    SetName("LXOTableSelect");
    SetCaption(u"New Table");
    SetBorderStyle(platform::TFormBorderStyle::bsNone);
    // The pop-up takes the keys: Return and Escape answer it.
    SetPopupStyle(true, false);
    SetColor(platform::clBtnFace);
    Font().SetName("MS Sans Serif");
    Font().SetHeight(-14);
    // Without the preview the keys would go only to the focused panel, and Return and Escape would
    // not reach FormKeyPress.
    SetKeyPreview(true);
    SetBounds(0, 0, 210, 143);

    Panel2 = new platform::TPanel(this);
    Panel2->SetName("Panel2");
    Panel2->SetParent(this);
    Panel2->SetBevelOuter(platform::TPanelBevel::bvLowered);
    Panel2->SetColor(platform::clWindow);
    Panel2->Font().Assign(&Font());
    // The grid's panel holds the focus, so that the form sees the keys.
    Panel2->SetTabStop(true);
    SetActiveControl(Panel2);
    PaintBox1 = new platform::TPaintBox(this);
    PaintBox1->SetName("PaintBox1");
    PaintBox1->SetParent(Panel2);
    PaintBox1->Font().Assign(&Font());

    Status = new platform::TPanel(this);
    Status->SetName("Status");
    Status->SetParent(this);
    Status->SetBevelOuter(platform::TPanelBevel::bvNone);
    Status->Font().Assign(&Font());
    PaintBox2 = new platform::TPaintBox(this);
    PaintBox2->SetName("PaintBox2");
    PaintBox2->SetParent(Status);
    ShowBord = new platform::TSpeedButton(this);
    ShowBord->SetName("ShowBord");
    ShowBord->SetParent(Status);
    // A group of its own that may be all up makes the button a toggle. The group is set before
    // SetDown because a speed button outside a group does not stay down.
    ShowBord->SetGroupIndex(1);
    ShowBord->SetAllowAllUp(true);
    ShowBord->SetDown(true);
    ShowBord->SetHint(u"Toggles Grid Lines On/Off");
    DrawGridGlyph(ShowBord->Glyph());
    ShowBord->GlyphChanged();
    Button1 = new platform::TButton(this);
    Button1->SetName("Button1");
    Button1->SetParent(Status);
    Button1->SetCaption(u"X");
    Button1->Font().Assign(&Font());
    Button1->Font().SetStyle(platform::TFontStyles{platform::TFontStyle::fsBold});
    Button1->Font().SetColor(platform::clRed);
    Button1->SetHint(u"Cancel");
    Button1->SetModalResult(platform::mrCancel);
    // The grid keeps the keys: Return confirms the size, not this button.
    Button1->SetTabStop(false);

    OnShow = [this](TObject* sender) { FormResize(sender); };
    OnKeyPress = [this](TObject* sender, char16_t& key) { FormKeyPress(sender, key); };
    OnMouseMove = [this](TObject* sender, platform::TShiftState shift, int32_t x, int32_t y) {
        FormMouseMove(sender, shift, x, y);
    };
    PaintBox1->OnPaint = [this](TObject* sender) { FormPaint(sender); };
    PaintBox1->OnMouseDown = [this](TObject* sender, platform::TMouseButton button,
                                    platform::TShiftState shift, int32_t x,
                                    int32_t y) { PaintBox1MouseDown(sender, button, shift, x, y); };
    PaintBox1->OnMouseMove = [this](TObject* sender, platform::TShiftState shift, int32_t x,
                                    int32_t y) { PaintBox1MouseMove(sender, shift, x, y); };
    PaintBox1->OnMouseUp = [this](TObject* sender, platform::TMouseButton button,
                                  platform::TShiftState shift, int32_t x,
                                  int32_t y) { PaintBox1MouseUp(sender, button, shift, x, y); };
    PaintBox1->OnClick = [this](TObject* sender) { PaintBox1Click(sender); };
    PaintBox1->OnDblClick = [this](TObject* sender) { PaintBox1DblClick(sender); };
    PaintBox2->OnPaint = [this](TObject* sender) { PaintBox2Paint(sender); };
    EndLoad();
    FormCreate(this);
    FormResize(this);
}

// A cell is as wide and high as a line of the grid's font, measured on a one-pixel bitmap so that
// it works outside painting too. The result is at least 1, since TakePoint divides by it and the
// loops in FormPaint step by it.
int32_t TLXOTableSelect::CellSize() {
    auto bitmap = platform::GraphicsBackend().CreateBitmap();
    bitmap->SetSize(1, 1);
    bitmap->Canvas().Font().Assign(&PaintBox1->Font());
    return std::max(1, bitmap->Canvas().TextHeight(u"A"));
}

void TLXOTableSelect::FormCreate(TObject*) {
    ShowBord->SetFlat(true);
}

void TLXOTableSelect::Resize() {
    platform::TForm::Resize();
    if (Panel2) FormResize(this);
}

// With a client area of 210 by 143 the strip starts at y = 112 and the grid's panel ends at (206,
// 108). PaintBox1 fills the panel's inner area, so the grid grows with the form.
void TLXOTableSelect::FormResize(TObject*) {
    const int32_t width = ClientWidth();
    const int32_t height = ClientHeight();
    Status->SetBounds(0, height - kStatusHeight, width, kStatusHeight);
    PaintBox2->SetBounds(0, 0, width, kStatusHeight);
    ShowBord->SetBounds(4, 4, 23, 23);
    Button1->SetBounds(width - 31, 4, 27, 23);
    // The grid's panel: (2, 2) to (width - 4, height - status - 4).
    Panel2->SetBounds(2, 2, width - 4 - 2, height - kStatusHeight - 4 - 2);
    const platform::TRect inner = Panel2->InnerRect();
    PaintBox1->SetBounds(inner.Left, inner.Top, inner.Width(), inner.Height());
}

// The thin window border of the pop-up.
void TLXOTableSelect::PaintWindow() {
    platform::TForm::PaintWindow();
    platform::TCanvas& canvas = Handle().Canvas();
    canvas.Brush().Color = platform::clBtnShadow;
    canvas.FrameRect(platform::TRect{0, 0, ClientWidth(), ClientHeight()});
}

// Painting also settles state: TakePoint can leave 0 near the left or top edge, and it is raised
// to 1 here before text and highlight are drawn. For 3 columns and 2 rows the strip reads "3 X2".
void TLXOTableSelect::FormPaint(TObject*) {
    // Once painted, a confirmation gives one column and one row at least.
    Col = std::max(Col, 1);
    Row = std::max(Row, 1);
    const std::string text = std::to_string(Col) + " X" + std::to_string(Row);
    Status->SetCaption(std::u16string(text.begin(), text.end()));
    if (PaintBox2->Visible()) PaintBox2->Invalidate();
    platform::TCanvas& canvas = PaintBox1->Canvas();
    const int32_t cell = CellSize();
    const int32_t width = PaintBox1->Width();
    const int32_t height = PaintBox1->Height();
    canvas.Brush().Color = platform::clWindow;
    canvas.FillRect(platform::TRect{0, 0, width, height});
    canvas.Brush().Color = platform::clHighlight;
    canvas.FillRect(platform::TRect{0, 0, Col * cell, Row * cell});
    canvas.Pen().Color = platform::clBtnShadow;
    for (int32_t x = cell; x < width; x += cell) {
        canvas.MoveTo(x, 0);
        canvas.LineTo(x, height);
    }
    for (int32_t y = cell; y < height; y += cell) {
        canvas.MoveTo(0, y);
        canvas.LineTo(width, y);
    }
}

void TLXOTableSelect::PaintBox2Paint(TObject*) {
    const TLXODialogLook& look = DialogLook();
    // Without a background picture nothing is drawn here, and the panel's own caption stays in
    // view.
    if (!look.Background) return;
    platform::TCanvas& canvas = PaintBox2->Canvas();
    const platform::TRect area{0, 0, PaintBox2->Width(), PaintBox2->Height()};
    DrawShadedBackground(canvas, area, kShadeRange, false, Color(), look.BackgroundTile,
                         look.Background.get(), look.ShadeMirror != 0, look.ShadeHorizontal != 0);
    // The picture covers the panel: its size text goes over it.
    canvas.Brush().Style = platform::TBrushStyle::bsClear;
    canvas.Font().Assign(&Status->Font());
    const std::u16string& text = Status->Caption();
    canvas.TextOut((area.Width() - canvas.TextWidth(text)) / 2,
                   (area.Height() - canvas.TextHeight(text)) / 2, text);
}

// Rounds a grid position to the nearest line: with cells of 16 pixels, x = 7 gives 0 columns, 8
// gives 1 and 40 gives 3; points left of or above the grid give 0. Returns true only when the size
// differs from the stored one.
bool TLXOTableSelect::TakePoint(int32_t x, int32_t y, bool grow) {
    const int32_t cell = CellSize();
    const int32_t col = std::max(0, (x + cell / 2) / cell);
    const int32_t row = std::max(0, (y + cell / 2) / cell);
    if (col == Col && row == Row) return false;
    Col = col;
    Row = row;
    // When the choice reaches the edge of the grid, the form grows by one cell and 2 pixels in
    // that direction, one step per call. The resize then lays out a larger PaintBox1, so a drag
    // can go on.
    if (grow) {
        int32_t width = Width();
        int32_t height = Height();
        if (Col * cell >= PaintBox1->Width()) width += cell + 2;
        if (Row * cell >= PaintBox1->Height()) height += cell + 2;
        if (width != Width() || height != Height()) SetBounds(Left(), Top(), width, height);
    }
    PaintBox1->Invalidate();
    return true;
}

void TLXOTableSelect::PaintBox1MouseDown(TObject*, platform::TMouseButton, platform::TShiftState,
                                         int32_t x, int32_t y) {
    TakePoint(x, y, true);
    FButtonHeld = true;
}

void TLXOTableSelect::PaintBox1MouseMove(TObject*, platform::TShiftState, int32_t x, int32_t y) {
    // Hovering changes the size but leaves the form as it is. With the button held the form can
    // grow too, and a changed size marks a drag, so that PaintBox1Click keeps the pop-up open.
    if (TakePoint(x, y, FButtonHeld) && FButtonHeld) FDontClose = true;
}

void TLXOTableSelect::PaintBox1MouseUp(TObject*, platform::TMouseButton, platform::TShiftState,
                                       int32_t, int32_t) {
    FButtonHeld = false;
}

// Continues a drag whose moves arrive at the form instead of the grid; hovering there changes
// nothing.
void TLXOTableSelect::FormMouseMove(TObject* sender, platform::TShiftState shift, int32_t x,
                                    int32_t y) {
    if (!FButtonHeld) return;
    // Form pixels to the grid's.
    const platform::TPoint grid = Panel2->ScreenToClient(ClientToScreen(platform::TPoint{x, y}));
    PaintBox1MouseMove(sender, shift, grid.X - PaintBox1->Left(), grid.Y - PaintBox1->Top());
}

// A size without columns answers as a cancel.
void TLXOTableSelect::CloseWithSize() {
    SetModalResult(Col > 0 ? platform::mrOk : platform::mrCancel);
}

// The click that ends a drag leaves the chosen size on show and clears the flag, so the next plain
// click confirms it.
void TLXOTableSelect::PaintBox1Click(TObject*) {
    if (!FDontClose) CloseWithSize();
    FDontClose = false;
}

void TLXOTableSelect::PaintBox1DblClick(TObject*) {
    CloseWithSize();
}

// Setting key to 0 keeps the answered key from being handled further.
void TLXOTableSelect::FormKeyPress(TObject*, char16_t& key) {
    if (key == u'\r') {
        SetModalResult(platform::mrOk);
        key = 0;
    } else if (key == 27) {
        SetModalResult(platform::mrCancel);
        key = 0;
    }
}

// ---- Showing and inserting ----

namespace {

// The screen rectangle of a windowed or windowless control; false for
// anything else.
bool AnchorRect(TObject* anchor, platform::TRect& rect) {
    if (auto* control = dynamic_cast<platform::TWinControl*>(anchor)) {
        const platform::TPoint at = control->ClientToScreen(platform::TPoint{0, 0});
        rect = platform::TRect{at.X, at.Y, at.X + control->Width(), at.Y + control->Height()};
        return true;
    }
    if (auto* graphic = dynamic_cast<platform::TGraphicControl*>(anchor)) {
        // A windowless control has no screen position of its own; it is worked out from the
        // parent, so without a parent there is none.
        if (!graphic->Parent()) return false;
        const platform::TPoint at =
            graphic->Parent()->ClientToScreen(platform::TPoint{graphic->Left(), graphic->Top()});
        rect = platform::TRect{at.X, at.Y, at.X + graphic->Width(), at.Y + graphic->Height()};
        return true;
    }
    return false;
}

// Opens the pop-up under the anchor's lower left corner, or at the last mouse position when the
// anchor is null or no control. It is moved back from the right and lower edges of the work area:
// with the edge at 1920 and a width of 210, x = 1800 becomes 1710.
void PlacePicker(TLXOTableSelect& form, TObject* anchor) {
    platform::TPoint at = platform::LastMousePos();
    platform::TRect rect;
    if (AnchorRect(anchor, rect)) at = platform::TPoint{rect.Left, rect.Bottom};
    const platform::TRect desk = platform::Screen().WorkAreaRect();
    if (at.X + form.Width() > desk.Right) at.X = desk.Right - form.Width();
    if (at.Y + form.Height() > desk.Bottom) at.Y = desk.Bottom - form.Height();
    form.SetBounds(at.X, at.Y, form.Width(), form.Height());
}

// Switches undo recording on again when it was switched off.
class TUndoRestore {
  public:
    explicit TUndoRestore(TLXORTFDataCollection* doc) : FDoc(doc) {}
    ~TUndoRestore() {
        // Only after Off, so recording that was already off before stays off.
        if (FOff) FDoc->EnableUndo();
    }
    TUndoRestore(const TUndoRestore&) = delete;
    TUndoRestore& operator=(const TUndoRestore&) = delete;
    void Off() {
        FDoc->DisableUndo();
        FOff = true;
    }

  private:
    TLXORTFDataCollection* FDoc;
    bool FOff = false;
};

void InsertPicked(TLXOCustomRtfEdit* editor, int32_t cols, int32_t rows, bool borders,
                  bool allowNested) {
    TLXORTFDataCollection* doc = editor->GetDataCollection();
    // Read once, before anything can switch recording off: the later tests must still see how undo
    // stood at the start.
    const bool undo = editor->GetEngine()->UndoActive();
    // Declared outside the try block, so recording comes back both on return and on an exception,
    // in either case after the group is closed.
    TUndoRestore restore(doc);
    // One undo step takes the whole insertion back.
    const bool grouped = undo;
    if (grouped) doc->BeginUndoGroup();
    try {
        if (undo) {
            // The caret entry goes in first, while the caret is still where the insertion began.
            doc->AddUndo(editor->GetCursor()->CaretPar, kUndoKindCaret, kCaptionInsert, nullptr,
                         false);
            // Inside a cell the enclosing table is recorded with its children before the change,
            // and recording is then off for the insertion itself.
            if (TParagraph* cell = editor->GetActiveCell()) {
                if (TParagraph* table = cell->Table())
                    doc->AddUndo(table, kUndoKindParWithChildren, kCaptionInsert, nullptr, false);
                restore.Off();
            }
        }
        // The two values differ only in the bit worth 1, the borders; both contain 8, the nesting
        // flag the insert table dialog passes to the same method.
        TParagraph* made =
            allowNested ? editor->AddTable(cols, rows, nullptr, 0, nullptr, borders ? 25 : 24)
                        : editor->InsertTable(cols, rows, borders);
        // When the returned paragraph names a table through Table(), that one is used, otherwise
        // the paragraph itself. A null result stays null and skips the step below.
        TParagraph* table = made && made->Table() ? made->Table() : made;
        if (table && !table->Next()) {
            // Text can follow the table only in a paragraph after it.
            auto* after = new TParagraph(table->Block());
            // The new paragraph has no text to carry attributes, so its end takes the character
            // attributes currently used for writing.
            after->SetParEndWord(doc->WritingAttributes()->GetCharAttrIndex());
            table->LinkNext(after);
            after->State().Include(kParChanged);
            if (undo) doc->AddUndo(after, kUndoKindInserted, kCaptionInsert, nullptr, false);
            editor->ChangeApplied();
        }
    } catch (...) {
        // The group must be closed on failure too, or later edits would join the same undo step.
        if (grouped) doc->EndUndoGroup();
        throw;
    }
    if (grouped) doc->EndUndoGroup();
}

}  // namespace

void ShowTableSelect(platform::TComponent* ParentWindow, TObject* Anchor, TLXOCustomRtfEdit* Editor,
                     bool AllowNested) {
    if (!Editor) return;
    auto form = std::make_unique<TLXOTableSelect>(ParentWindow);
    PlacePicker(*form, Anchor);
    if (form->ShowModal() != platform::mrOk) return;
    // The answer is copied before reset frees the form, and the insertion then runs with the
    // pop-up gone.
    const int32_t cols = form->Col;
    const int32_t rows = form->Row;
    const bool borders = form->ShowBord->Down();
    form.reset();
    // Return confirms whatever the size is, even before the first painting has raised it to 1 by
    // 1, so an empty size is dropped here.
    if (cols <= 0 || rows <= 0) return;
    InsertPicked(Editor, cols, rows, borders, AllowNested);
}

}  // namespace richtext
