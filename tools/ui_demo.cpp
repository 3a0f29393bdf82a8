// A small program on the platform's windows: a form with a sample control
// that paints lines of text, puts the caret where it is clicked, echoes
// typed characters and scrolls with its bar and the wheel; with --controls,
// a form holding one of each standard control instead. On a display it
// runs until its window is closed; with --png it writes the window's grab
// as a PNG image and exits (headless when there is no display). --click and
// --type feed real input to the window first, in the order given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/imagefile.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "platform/ui/caret.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/form.h"
#include "platform/ui/grids.h"
#include "platform/ui/imglist.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/qtui.h"
#include "platform/ui/qt/uidriver.h"
#include "platform/ui/stdctrls.h"

namespace {

using namespace platform;

// Lines of text, a caret in them, and a vertical scroll offset in pixels.
class TSampleView : public TCustomControl {
  public:
    // Fills the text with 3 help lines, 40 numbered ones and an empty last one. With 44 lines the
    // caret starts on index 43, the empty line, so typing right away adds to a line of its own. No
    // scroll range is set here; that waits for CreateWnd.
    explicit TSampleView(TComponent* owner) : TCustomControl(owner) {
        SetTabStop(true);
        SetWantTabs(true);
        SetCursor(crIBeam);
        SetScrollBars(TScrollStyle::ssVertical);
        SetBorderStyle(TBorderStyle::bsSingle);
        FLines = {u"Click to place the caret; type to add text.",
                  u"Return starts a line, Backspace takes a character back.",
                  u"The bar and the wheel scroll."};
        for (int i = 1; i <= 40; ++i) FLines.push_back(u"Line " + Number(i));
        FLines.push_back(u"");
        FCaretLine = static_cast<int32_t>(FLines.size()) - 1;
    }

    // The cases that return keep their message from the base class. The focus cases do their part
    // and then break, so that the base still sees the change of focus.
    void WndProc(TMessage& m) override {
        switch (m.Msg) {
            case WM_VSCROLL:
                // The low 16 bits carry the scroll code and the bits above them the thumb
                // position: 0x00780005 gives code 5 and position 120.
                Scroll(static_cast<uint16_t>(m.WParam & 0xFFFF),
                       static_cast<int32_t>(m.WParam >> 16));
                return;
            case WM_GETDLGCODE:
                // Claims arrows, characters and Tab for this control, so that the form does not
                // use them to move the focus.
                m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
                return;
            case WM_ERASEBKGND:
                m.Result = 1;  // Paint covers everything
                return;
            case WM_SETFOCUS:
                // The caret lives while the control has the focus: made here, destroyed on
                // WM_KILLFOCUS. It is placed before it is shown, so that it does not appear at an
                // old spot first.
                CreateCaret(*this, 1, LineHeight());
                PlaceCaret();
                ShowCaret(*this);
                break;
            case WM_KILLFOCUS:
                DestroyCaret(*this);
                break;
            default:
                break;
        }
        TCustomControl::WndProc(m);
    }

  protected:
    void CreateWnd() override {
        // The base call must come first: UpdateBar does nothing until the window handle exists.
        TCustomControl::CreateWnd();
        UpdateBar();
    }
    void Paint() override {
        TCanvas& canvas = Canvas();
        Prepare(canvas);
        canvas.Brush().Color = 0xFFFFFF;
        // WM_ERASEBKGND reports the background as done without drawing, so this fill is what
        // removes the previous text. Without it, scrolled lines would be drawn over old ones.
        canvas.FillRect(ClientRect());
        canvas.SetBkMode(TBkMode::bkTransparent);
        int32_t h = LineHeight();
        for (size_t i = 0; i < FLines.size(); ++i) {
            int32_t y = static_cast<int32_t>(i) * h - FScrollY + kMargin;
            // Leaves out lines wholly above or below the view; a line that is partly visible is
            // still drawn.
            if (y + h < 0 || y > ClientHeight()) continue;
            // The colour goes by position, not by content: whatever stands in the first three
            // lines gets the help colour.
            canvas.SetTextColor(i < 3 ? 0x804000 : 0x000000);
            canvas.TextOut(kMargin, y, FLines[i]);
        }
    }
    void Resize() override {
        TCustomControl::Resize();
        UpdateBar();
    }
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
        TCustomControl::MouseDown(button, shift, x, y);
        if (button != TMouseButton::mbLeft) return;
        // Paint's line position turned round. With h = 20 and an offset of 60, a click at y = 50
        // gives (50 + 60 - 6) / 20 = 5. The clamp below takes clicks under the text to the last
        // line.
        int32_t line = (y + FScrollY - kMargin) / LineHeight();
        FCaretLine = std::clamp(line, 0, static_cast<int32_t>(FLines.size()) - 1);
        // The character boundary nearest to the click.
        const std::u16string& text = FLines[FCaretLine];
        Prepare(Canvas());
        FCaretColumn = 0;
        // Starts with column 0, the boundary at the left margin, as the nearest so far. An empty
        // line skips the loop and keeps it.
        int32_t best = std::abs(x - kMargin);
        for (size_t n = 1; n <= text.size(); ++n) {
            // Measures the whole text up to the boundary instead of adding up single characters,
            // as PlaceCaret does, so the caret lands on the edge that was compared.
            int32_t edge = kMargin + Canvas().TextWidth(std::u16string_view(text).substr(0, n));
            // With edges at 6, 14 and 22, a click at 19 is 13, 5 and 3 away and gives column 2. On
            // a tie the left boundary stays, since the test is strict: x = 10 gives column 0.
            if (std::abs(x - edge) < best) {
                best = std::abs(x - edge);
                FCaretColumn = static_cast<int32_t>(n);
            }
        }
        PlaceCaret();
    }
    void KeyPress(char16_t& key) override {
        TCustomControl::KeyPress(key);
        std::u16string& line = FLines[FCaretLine];
        if (key == u'\r') {
            FLines.insert(FLines.begin() + FCaretLine + 1, line.substr(FCaretColumn));
            line.erase(FCaretColumn);
            ++FCaretLine;
            FCaretColumn = 0;
            UpdateBar();
        } else if (key == u'\b') {
            // Steps the caret back and removes the character it passed: at column 3 of "abcd" the
            // "c" goes and the column becomes 2. At column 0 nothing is removed, and the line is
            // not joined to the one above.
            if (FCaretColumn > 0) line.erase(--FCaretColumn, 1);
        } else if (key >= 0x20) {
            line.insert(line.begin() + FCaretColumn, key);
            ++FCaretColumn;
        } else {
            // Other control characters, such as Tab (9), leave the text alone, so there is nothing
            // to repaint.
            return;
        }
        Invalidate();
        PlaceCaret();
    }
    bool DoMouseWheelDown(TShiftState, TPoint) override {
        // Three lines a notch. ScrollTo limits the target, so no range check is needed here or in
        // DoMouseWheelUp.
        ScrollTo(FScrollY + 3 * LineHeight());
        return true;
    }
    bool DoMouseWheelUp(TShiftState, TPoint) override {
        ScrollTo(FScrollY - 3 * LineHeight());
        return true;
    }

  private:
    static constexpr int32_t kMargin = 6;

    static std::u16string Number(int i) {
        std::string s = std::to_string(i);
        return std::u16string(s.begin(), s.end());
    }
    // Sets the one font used for both measuring and drawing. Call it before any text measurement
    // on the canvas; with another font selected, caret and clicks would no longer match the
    // painted text.
    void Prepare(TCanvas& canvas) {
        canvas.Font().SetName("Arial");
        canvas.Font().SetSize(11);
    }
    // "Xg" has a capital and a descender; 2 pixels are added as space between lines. The height is
    // measured anew on each call, and the call leaves the sample font selected on the canvas.
    int32_t LineHeight() {
        Prepare(Canvas());
        return Canvas().TextHeight(u"Xg") + 2;
    }
    int32_t ContentHeight() {
        // The margin counts twice, above and below: 44 lines of 20 pixels make 880 + 12 = 892.
        return static_cast<int32_t>(FLines.size()) * LineHeight() + 2 * kMargin;
    }
    void UpdateBar() {
        // A resize can arrive before the window exists; CreateWnd calls again once it does.
        if (!HandleAllocated()) return;
        // The range ends at ContentHeight() - 1 because a bar with a page size stops at maximum -
        // page + 1. For a content of 892 and a view of 300 that is 891 - 300 + 1 = 592, the same
        // last offset ScrollTo computes.
        SetScrollInfo(*this, TScrollBarKind::sbVertical,
                      TScrollInfo{0, ContentHeight() - 1, ClientHeight(), FScrollY, FScrollY});
        // Takes back the position the bar really holds, so that text and thumb agree when the bar
        // has limited it, for instance after the view has grown.
        FScrollY = GetScrollInfo(*this, TScrollBarKind::sbVertical).Pos;
    }
    // The way by which wheel and bar move the text: it limits the offset, then brings bar, picture
    // and caret into line with it.
    void ScrollTo(int32_t y) {
        // Text shorter than the view would give a negative limit; 0 keeps it at the top and keeps
        // the clamp's bounds in order.
        int32_t last = std::max(0, ContentHeight() - ClientHeight());
        y = std::clamp(y, 0, last);
        if (y == FScrollY) return;
        // Must be set before UpdateBar, which hands FScrollY to the bar. PlaceCaret comes after
        // it, because UpdateBar may still change the offset.
        FScrollY = y;
        UpdateBar();
        Invalidate();
        PlaceCaret();
    }
    void Scroll(uint16_t code, int32_t position) {
        int32_t h = LineHeight();
        switch (code) {
            case SB_LINEUP:
                ScrollTo(FScrollY - h);
                break;
            case SB_LINEDOWN:
                ScrollTo(FScrollY + h);
                break;
            case SB_PAGEUP:
                ScrollTo(FScrollY - ClientHeight());
                break;
            case SB_PAGEDOWN:
                ScrollTo(FScrollY + ClientHeight());
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                // Acts while the thumb is being dragged as well as on its release, so the text
                // follows the drag.
                ScrollTo(position);
                break;
            case SB_TOP:
                ScrollTo(0);
                break;
            case SB_BOTTOM:
                // Deliberately past the end; ScrollTo cuts it down to the last offset.
                ScrollTo(ContentHeight());
                break;
            default:
                break;
        }
    }
    // Turns caret line and column into client pixels, with the font and formula of Paint. It does
    // not scroll: when the caret's line is out of view, the position lies outside the client area
    // too.
    void PlaceCaret() {
        Prepare(Canvas());
        std::u16string_view text(FLines[FCaretLine]);
        int32_t x = kMargin + Canvas().TextWidth(text.substr(0, FCaretColumn));
        SetCaretPos(*this, x, FCaretLine * LineHeight() - FScrollY + kMargin);
    }

    // Never empty: the constructor fills it and no method takes a line out, so the caret always
    // has a line to stand on.
    std::vector<std::u16string> FLines;
    int32_t FCaretLine = 0;
    // A boundary between UTF-16 units, from 0 (before the first) to the line's length (after the
    // last).
    int32_t FCaretColumn = 0;
    // Pixels of content hidden above the view, not a line number.
    int32_t FScrollY = 0;
};

// The demo's own glyphs: 16 x 16, white is transparent.
const platform::TNamedImage kDemoImages[] = {
    {"DEMO_OPEN", 16, 16, ". FFFFFF k 000000 y E0C040 b 806020",
     "................"
     "................"
     "..kkkkk........."
     ".kyyyyyk........"
     ".kyyyyyykkkkkk.."
     ".kyyyyyyyyyyyk.."
     ".kyykkkkkkkkkkkk"
     ".kyykbbbbbbbbbbk"
     ".kykbbbbbbbbbbk."
     ".kykbbbbbbbbbbk."
     ".kkbbbbbbbbbbk.."
     ".kkbbbbbbbbbbk.."
     ".kkkkkkkkkkkk..."
     "................"
     "................"
     "................"},
    {"DEMO_BOLD", 16, 16, ". FFFFFF k 000000",
     "................"
     "................"
     "...kkkkkkkk....."
     "....kkk..kkk...."
     "....kkk...kkk..."
     "....kkk...kkk..."
     "....kkk..kkk...."
     "....kkkkkkk....."
     "....kkk..kkk...."
     "....kkk...kkk..."
     "....kkk...kkk..."
     "....kkk..kkk...."
     "...kkkkkkkk....."
     "................"
     "................"
     "................"},
    {"DEMO_COLOUR", 16, 16, ". FFFFFF k 000000 r E02020 g 20A020 u 2040E0",
     "................"
     ".kkkkkkkkkkkkkk."
     ".krrrrkggggkuuk."
     ".krrrrkggggkuuk."
     ".krrrrkggggkuuk."
     ".kkkkkkkkkkkkkk."
     ".kuuuukrrrrkggk."
     ".kuuuukrrrrkggk."
     ".kuuuukrrrrkggk."
     ".kkkkkkkkkkkkkk."
     ".kggggkuuuukrrk."
     ".kggggkuuuukrrk."
     ".kggggkuuuukrrk."
     ".kkkkkkkkkkkkkk."
     "................"
     "................"},
};

// Widens byte by byte, which is right for ASCII text such as the grid's labels and numbers; it
// does not decode UTF-8.
std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// A form with one of each standard control, built in code as a form
// resource would be read.
std::unique_ptr<TForm> MakeControlsForm() {
    using namespace platform;
    // The first name stands for the whole set, so a second call does not register the images
    // again.
    if (!NamedImageExists("DEMO_OPEN")) RegisterNamedImages(kDemoImages);
    auto form = std::make_unique<TForm>(nullptr);
    form->SetName("ControlsDemo");
    form->SetCaption(u"Standard controls");
    form->SetBounds(60, 40, 640, 470);
    // Pairs with EndLoad at the end of the function. Components and their properties are set up in
    // between, so additions to this form belong before that call.
    form->BeginLoad();
    auto* images = new TImageList(form.get(), 16, 16);
    images->SetName("Glyphs");
    // The order fixes the image indexes used by the tool bar and the speed buttons: 0 open, 1
    // bold, 2 colour.
    for (const char* name : {"DEMO_OPEN", "DEMO_BOLD", "DEMO_COLOUR"})
        images->AddNamed(name, clWhite);

    auto* label = new TLabel(form.get());
    label->SetCaption(u"Name:");
    label->SetParent(form.get());
    label->SetBounds(10, 13, 45, 16);
    auto* name = new TEdit(form.get());
    name->SetName("NameEdit");
    name->SetParent(form.get());
    name->SetBounds(60, 10, 140, 22);
    name->SetText(u"Brevantix manual");
    auto* password = new TEdit(form.get());
    password->SetName("PasswordEdit");
    password->SetParent(form.get());
    password->SetBounds(210, 10, 110, 22);
    password->SetPasswordChar(u'*');
    password->SetText(u"secret");
    auto* count = new TEdit(form.get());
    count->SetName("CountEdit");
    count->SetParent(form.get());
    count->SetBounds(330, 10, 60, 22);
    auto* spin = new TUpDown(form.get());
    spin->SetName("CountSpin");
    spin->SetParent(form.get());
    // The range goes in before the position, so that 1250 lies inside it when it is set.
    spin->SetMin(-32768);
    spin->SetMax(32767);
    spin->SetPosition(1250);
    spin->SetAssociate(count);

    auto* memo = new TMemo(form.get());
    memo->SetName("NotesMemo");
    memo->SetParent(form.get());
    memo->SetBounds(10, 42, 200, 84);
    memo->SetText(
        u"A memo breaks its lines at the right edge and scrolls when they "
        u"do not fit.\r\nSecond line.\r\nThird line.\r\nFourth line.");

    auto* group = new TGroupBox(form.get());
    group->SetName("OptionsGroup");
    group->SetCaption(u"Options");
    group->SetParent(form.get());
    group->SetBounds(220, 40, 200, 86);
    auto* avoid = new TCheckBox(form.get());
    avoid->SetName("AvoidWeekends");
    avoid->SetCaption(u"Avoid weekends");
    // Owner and parent differ: the form owns the check box, but the group box holds it, so its
    // bounds count from the group's corner.
    avoid->SetParent(group);
    avoid->SetBounds(10, 22, 170, 20);
    avoid->SetChecked(true);
    auto* whole = new TCheckBox(form.get());
    whole->SetName("WholeWords");
    whole->SetCaption(u"Whole words");
    whole->SetParent(group);
    whole->SetBounds(10, 50, 170, 20);

    auto* bevel = new TBevel(form.get());
    bevel->SetParent(form.get());
    bevel->SetShape(TBevelShape::bsFrame);
    bevel->SetBounds(430, 40, 200, 86);
    auto* paint = new TPaintBox(form.get());
    paint->SetName("PreviewBox");
    paint->SetParent(form.get());
    paint->SetBounds(440, 48, 180, 70);
    // The pointer is captured by value, since the local variable is gone when the handler runs.
    // The handler is stored in the paint box it points to.
    paint->OnPaint = [paint](TObject*) {
        TCanvas& c = paint->Canvas();
        c.GradientFill(paint->ClientRect(), 0xF0E0C0, 0x905020, true);
        c.Brush().Color = clWhite;
        c.Pen().Color = clNavy;
        c.Ellipse(TRect{60, 10, 120, 60});
        c.SetBkMode(TBkMode::bkTransparent);
        // With a clear brush and a transparent background, the letters are drawn without a box
        // over the ellipse.
        c.Brush().Style = TBrushStyle::bsClear;
        c.SetTextColor(clNavy);
        c.TextOut(74, 26, u"Aa");
    };

    auto* bar = new TToolBar(form.get());
    bar->SetName("ToolBar1");
    bar->SetParent(form.get());
    bar->SetBounds(10, 134, 300, 30);
    bar->SetImages(images);
    for (int i = 0; i < 4; ++i) {
        auto* b = new TToolButton(form.get());
        if (i == 1) {
            b->SetStyle(TToolButtonStyle::tbsSeparator);
        } else {
            // The separator at i = 1 uses no image, so the buttons after it step back by one: i =
            // 2 shows image 1 and i = 3 shows image 2.
            b->SetImageIndex(i == 0 ? 0 : i - 1);
            b->SetStyle(i == 0 ? TToolButtonStyle::tbsButton : TToolButtonStyle::tbsCheck);
            // Groups the two check buttons, so that pressing one releases the other.
            b->SetGrouped(i > 1);
            b->SetHint(i == 0 ? u"Open" : i == 2 ? u"Bold" : u"Colour");
        }
        b->SetToolBar(bar);
        if (i == 2) b->SetDown(true);
    }
    auto* panel = new TPanel(form.get());
    panel->SetName("ButtonPanel");
    panel->SetParent(form.get());
    panel->SetBounds(320, 134, 310, 34);
    panel->SetBevelInner(TPanelBevel::bvLowered);
    panel->SetCaption(u"Panel");
    panel->SetAlignment(TAlignment::taRightJustify);
    for (int i = 0; i < 3; ++i) {
        auto* sb = new TSpeedButton(form.get());
        sb->SetParent(panel);
        // The buttons start at 6, 32 and 58: 24 wide with a gap of 2. The last ends at 82, clear
        // of the Apply button at 90.
        sb->SetBounds(6 + i * 26, 5, 24, 24);
        sb->SetFlat(i != 0);
        // A speed button stays down only if it has a group, so the third gets group 1 before
        // SetDown below; the others spring back.
        sb->SetGroupIndex(i == 2 ? 1 : 0);
        images->GetBitmap(i, sb->Glyph());
        if (i == 2) sb->SetDown(true);
    }
    auto* speedText = new TSpeedButton(form.get());
    speedText->SetParent(panel);
    speedText->SetCaption(u"Apply");
    speedText->SetBounds(90, 5, 60, 24);

    auto* pages = new TPageControl(form.get());
    pages->SetName("PageControl1");
    pages->SetParent(form.get());
    pages->SetBounds(10, 174, 300, 110);
    const char16_t* captions[] = {u"Indents", u"Tabs", u"Numbers"};
    for (int i = 0; i < 3; ++i) {
        auto* sheet = new TTabSheet(form.get());
        sheet->SetCaption(captions[i]);
        sheet->SetPageControl(pages);
        auto* l = new TLabel(form.get());
        l->SetCaption(std::u16string(u"The page ") + captions[i]);
        // The sheet is the parent, so the label shows and hides with its page.
        l->SetParent(sheet);
        l->SetBounds(10, 10, 200, 16);
    }

    auto* editable = new TComboBox(form.get());
    editable->SetName("FontName");
    editable->SetParent(form.get());
    editable->SetBounds(320, 176, 150, 24);
    for (const char* s : {"Arial", "Courier New", "Times New Roman"}) editable->Items().Add(s);
    editable->SetItemIndex(0);
    auto* list = new TComboBox(form.get());
    list->SetName("Alignment");
    list->SetParent(form.get());
    list->SetStyle(TComboBoxStyle::csDropDownList);
    list->SetBounds(480, 176, 150, 24);
    for (const char* s : {"Left", "Center", "Right", "Justified"}) list->Items().Add(s);
    list->SetItemIndex(1);
    auto* colours = new TComboBox(form.get());
    colours->SetName("TextColour");
    colours->SetParent(form.get());
    colours->SetStyle(TComboBoxStyle::csOwnerDrawFixed);
    colours->SetBounds(320, 206, 150, 24);
    const TColor palette[] = {clBlack, clRed, clGreen, clBlue, clYellow, clFuchsia};
    for (int i = 0; i < 6; ++i) colours->Items().Add(std::to_string(i));
    colours->SetItemIndex(1);
    // The palette array is captured by value: it is a local, and the handler runs long after this
    // function has returned.
    colours->OnDrawItem = [colours, palette](TWinControl*, int32_t index, const TRect& rect,
                                             TOwnerDrawState state) {
        TCanvas& c = colours->Canvas();
        c.Brush().Color = state.Contains(TOwnerDrawStateItem::odSelected) ? clHighlight : clWindow;
        c.FillRect(rect);
        // A negative index means that no item is to be drawn; the background is already filled.
        if (index < 0) return;
        // Inset by 2 at the sides and 1 above and below, so that the highlight of a selected item
        // shows as a rim round the swatch.
        TRect swatch{rect.Left + 2, rect.Top + 1, rect.Right - 2, rect.Bottom - 1};
        c.Brush().Color = palette[index % 6];
        c.FillRect(swatch);
        c.Brush().Color = clBlack;
        c.FrameRect(swatch);
    };

    auto* symbols = new TDrawGrid(form.get());
    symbols->SetName("CharacterGrid");
    symbols->SetParent(form.get());
    symbols->SetFixedCols(0);
    symbols->SetFixedRows(0);
    symbols->SetColCount(32);
    symbols->SetRowCount(7);
    symbols->SetDefaultColWidth(22);
    symbols->SetDefaultRowHeight(22);
    symbols->SetBounds(10, 292, 300, 132);
    symbols->OnDrawCell = [symbols](TObject*, int32_t col, int32_t row, const TRect& rect,
                                    TGridDrawState) {
        // The 32 x 7 cells run through the codes 32 to 255, row by row: row 2, column 1 is 32 + 64
        // + 1 = 97, "a".
        char16_t ch = static_cast<char16_t>(32 + row * 32 + col);
        TCanvas& c = symbols->Canvas();
        c.SetBkMode(TBkMode::bkTransparent);
        c.Brush().Style = TBrushStyle::bsClear;
        c.TextRect(rect, std::u16string(1, ch),
                   TTextRectOptions{TTextRectOption::trCenter, TTextRectOption::trVerticalCenter});
        // The canvas belongs to the grid, so the brush is made solid again for whatever is drawn
        // next.
        c.Brush().Style = TBrushStyle::bsSolid;
    };
    auto* strings = new TStringGrid(form.get());
    strings->SetName("StylesGrid");
    strings->SetParent(form.get());
    strings->SetColCount(3);
    strings->SetRowCount(6);
    strings->SetColWidths(0, 30);
    strings->SetColWidths(1, 130);
    strings->SetColWidths(2, 110);
    strings->SetDefaultRowHeight(20);
    strings->SetBounds(320, 238, 310, 146);
    strings->SetCells(1, 0, u"Style");
    strings->SetCells(2, 0, u"Font");
    const char* rows[][2] = {{"Normal", "Arial 10"},
                             {"Heading 1", "Arial 16 bold"},
                             {"Heading 2", "Arial 13 bold"},
                             {"Code", "Courier New 9"},
                             {"Quote", "Times New Roman 11"}};
    for (int r = 0; r < 5; ++r) {
        // Row 0 holds the headings, so the data starts one row down; column 0 numbers it from 1.
        strings->SetCells(0, r + 1, Wide(std::to_string(r + 1)));
        strings->SetCells(1, r + 1, Wide(rows[r][0]));
        strings->SetCells(2, r + 1, Wide(rows[r][1]));
    }

    auto* ok = new TButton(form.get());
    ok->SetName("OKButton");
    ok->SetCaption(u"OK");
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    ok->SetParent(form.get());
    ok->SetBounds(470, 396, 75, 25);
    auto* cancel = new TButton(form.get());
    cancel->SetName("CancelButton");
    cancel->SetCaption(u"Cancel");
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    cancel->SetParent(form.get());
    cancel->SetBounds(555, 396, 75, 25);

    auto* menu = new TPopupMenu(form.get());
    menu->SetName("FormMenu");
    // The caption "-" makes a separator line, as usual in these menus.
    for (const char16_t* caption : {u"Above", u"Below", u"-", u"As A Child"}) {
        auto* item = new TMenuItem(form.get());
        item->SetCaption(caption);
        menu->Items().Add(item);
    }
    form->SetPopupMenu(menu);
    form->EndLoad();
    return form;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings out errors that buffered data would hide until the file is closed. A
    // file that could not be opened also gives false here, as the stream stays failed.
    return static_cast<bool>(out.flush());
}

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--controls] [--click X,Y] [--type TEXT] ... [--png FILE]\n"
                 "  --controls   shows a form holding one of each standard control\n"
                 "  --click X,Y  clicks the sample control (the controls form) at a client point\n"
                 "  --type TEXT  types TEXT (ASCII) into the focused control\n"
                 "  --png FILE   writes the window as a PNG image and exits\n"
                 "Without --png the window stays until it is closed (a display is needed).\n",
                 program);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    struct TStep {
        // Tells how to read Value: "X,Y" for a click, else the text to type. Both kinds share one
        // list to keep the order of the command line.
        bool Click;
        std::string Value;
    };
    std::vector<TStep> steps;
    std::string png;
    bool controls = false;
    // An option that lacks its value fails the i + 1 < argc test, falls through to the last branch
    // and ends in the usage text, like an unknown one.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--controls") == 0)
            controls = true;
        else if (i + 1 < argc && std::strcmp(argv[i], "--click") == 0)
            steps.push_back({true, argv[++i]});
        else if (i + 1 < argc && std::strcmp(argv[i], "--type") == 0)
            steps.push_back({false, argv[++i]});
        else if (i + 1 < argc && std::strcmp(argv[i], "--png") == 0)
            png = argv[++i];
        else
            return Usage(argv[0]);
    }
    bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    // A QT_QPA_PLATFORM set by the user counts as a choice of display, so the program goes on even
    // without DISPLAY or WAYLAND_DISPLAY.
    if (png.empty() && !display && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "ui_demo: no display; write the window with --png FILE\n");
        return 2;
    }
    // On a display Qt picks its own platform; else the offscreen one.
    if (display && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", std::getenv("WAYLAND_DISPLAY") ? "wayland" : "xcb", 1);

    // Comes after the environment is settled, because Qt reads QT_QPA_PLATFORM when its
    // application is created.
    platform::InstallQtUi();
    std::unique_ptr<platform::TForm> owned;
    platform::TWinControl* view = nullptr;
    if (controls) {
        owned = MakeControlsForm();
        view = owned.get();
    } else {
        owned = std::make_unique<platform::TForm>(nullptr);
        owned->SetCaption(u"Platform windows");
        owned->SetBounds(100, 100, 420, 300);
        auto* sample = new TSampleView(owned.get());
        sample->SetParent(owned.get());
        sample->SetAlign(platform::TAlign::alClient);
        view = sample;
    }
    platform::TForm& form = *owned;
    platform::TUiDriver::ShowActive(form);
    // Gives --type a target without a click before it, and brings up the caret through
    // WM_SETFOCUS.
    if (!controls) view->SetFocus();
    platform::Application().ProcessMessages();

    for (const TStep& step : steps) {
        if (step.Click) {
            int x = 0, y = 0;
            // A malformed point is noticed only when its step is reached, after the window is up
            // and the earlier steps have run.
            if (std::sscanf(step.Value.c_str(), "%d,%d", &x, &y) != 2) return Usage(argv[0]);
            // On the controls form, the window under the point takes the click.
            platform::TWinControl* target = view;
            int tx = x, ty = y;
            if (controls) {
                if (platform::TWinControl* hit = platform::TUiDriver::WindowAt(form, x, y)) {
                    // Goes through screen coordinates, the system both windows share, to get the
                    // point in the hit control's own client area. When no window is hit, the form
                    // itself takes the click at the given point.
                    platform::TPoint at = hit->ScreenToClient(form.ClientToScreen({x, y}));
                    target = hit;
                    tx = at.X;
                    ty = at.Y;
                }
            }
            platform::TUiDriver::Click(*target, tx, ty);
        } else {
            for (char c : step.Value) {
                // The cast to unsigned char keeps a byte above 127 from being sign-extended into a
                // wrong character.
                std::u16string text(1, static_cast<char16_t>(static_cast<unsigned char>(c)));
                // Key codes of letters are those of the capitals: "b" is sent as key 66 together
                // with the text "b".
                int key = c >= 'a' && c <= 'z' ? 'A' + (c - 'a') : static_cast<unsigned char>(c);
                platform::TUiDriver::KeyClick(key, 0, text);
            }
        }
        // Lets each step take full effect before the next; a click, say, may move the focus that
        // the following text relies on.
        platform::Application().ProcessMessages();
    }

    if (png.empty()) {
        platform::Application().Run(form);
        return 0;
    }
    platform::TQtBitmap grab;
    form.GrabWindow(grab);
    std::string bytes;
    // Tested in order, so the codec is known to exist before it encodes and nothing is written
    // unless encoding worked. Each of the three failures gives the same message and exit code 1.
    if (!platform::ImageCodec() ||
        !platform::ImageCodec()->Encode(grab, platform::TImageFileKind::ifPNG, bytes) ||
        !WriteFile(png, bytes)) {
        std::fprintf(stderr, "ui_demo: cannot write %s\n", png.c_str());
        return 1;
    }
    return 0;
}
