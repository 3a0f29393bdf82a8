// The symbol dialogs: their forms built in code, the character grids, the
// subsets found from a font's Unicode ranges, inserting at the caret in
// the chosen font (an 8-bit symbol font in the symbol character set), the
// recent symbols and taking an insertion back.
#include "richtext/ui/symboldlg.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/graphics/fontfiles.h"
#include "platform/system/casemap.h"
#include "platform/system/codepage.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/formbuild.h"
#include "platform/ui/grids.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/docprops.h"
#include "richtext/ui/richtext.h"

namespace richtext {

namespace {

// The character set of symbol fonts, and of the others.
constexpr int32_t kSymbolCharset = 2;
// The extended form's cells.
constexpr int32_t kCellSize = 36;
// The codes shown for a font without Unicode ranges: 0 to 1024.
constexpr int32_t kPlainCodes = 1025;

// Takes the bytes as text in the system code page, so the same bytes can give different characters
// on machines with different code pages.
std::u16string Wide(const std::string& text) {
    return platform::MultiByteToWide(platform::CP_ACP, text);
}

// Only digits and a minus sign pass through Wide here, so the system code page has no influence on
// the result.
std::u16string Decimal(int32_t value) {
    return Wide(std::to_string(value));
}

// The font families offered, sorted.
void FillFontList(platform::TComboBox& list) {
    // A copy of the names is sorted.
    std::vector<std::string> names = platform::FontTableNames();
    // Compares upper-cased copies so that case does not split the list: "arial" comes before
    // "Batang", where a plain byte comparison would put it after every capital.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return platform::AnsiUpperCase(a) < platform::AnsiUpperCase(b);
    });
    for (const std::string& name : names) list.Items().Add(name);
}

// Selects Name in the list, ignoring case (no item when it is not there).
void SelectFont(platform::TComboBox& list, const std::string& name) {
    // Upper-cased once before the loop; each list entry is then upper-cased for the comparison,
    // and the first match wins.
    const std::string wanted = platform::AnsiUpperCase(name);
    for (int32_t i = 0; i < list.Items().Count(); ++i)
        if (platform::AnsiUpperCase(list.Items().Strings(i)) == wanted) {
            list.SetItemIndex(i);
            return;
        }
    // Clearing the selection matters when the wanted font is not installed: the list then shows
    // nothing instead of a font that is not in use, and ChosenFont returns an empty string.
    list.SetItemIndex(-1);
}

// An empty string stands for "nothing selected". Both forms' font handlers test for it and then
// keep the font they have.
std::string ChosenFont(platform::TComboBox& list) {
    const int32_t i = list.ItemIndex();
    return i >= 0 && i < list.Items().Count() ? list.Items().Strings(i) : std::string();
}

// The font of the editor's selection, else the font at its caret.
std::string EditorFont(TLXOCustomRtfEdit& editor) {
    if (editor.HasSelection()) {
        TLXOSelectedTextAttrInterface* selected = editor.GetSelectedTextAttr();
        if (selected) {
            // The attributes are read from the selection before the name is asked for, so that the
            // name belongs to the text selected now.
            selected->ReadAttrs(false);
            return selected->GetFontName();
        }
    }
    TLXOCursorCharAttrInterface* caret = editor.GetCPCharAttrInterface();
    // The result may be empty. Both Execute methods then fall back to a fixed font name.
    return caret ? caret->GetFontName() : std::string();
}

// An 8-bit character as the grid shows it: a symbol font's byte as its
// code, any other through the system code page.
std::u16string ShownChar(uint8_t c, bool symbol) {
    // Codes below 0x80 are the same in the code page and in Unicode, so they need no conversion.
    // Above that the two cases differ: with code page 1252, byte 0x80 becomes U+20AC for a text
    // font but stays U+0080 for a symbol font.
    if (symbol || c < 0x80) return std::u16string(1, static_cast<char16_t>(c));
    return Wide(std::string(1, static_cast<char>(c)));
}

// Expects the caller to have set the canvas font and painted the cell's background already; it
// only places the glyph.
void DrawCentred(platform::TCanvas& canvas, const platform::TRect& rect, char16_t code) {
    const std::u16string text(1, code);
    // Uses the character's own width: a glyph 20 pixels wide in a cell 36 wide starts (36 - 20) /
    // 2 = 8 pixels in.
    const int32_t x = rect.Left + (rect.Width() - canvas.TextWidth(text)) / 2;
    // The height comes from a fixed sample and not from the character, so all cells of one size
    // and font share a baseline and the glyphs do not jump up and down along a row.
    const int32_t y = rect.Top + (rect.Height() - canvas.TextHeight(u"Ag")) / 2;
    // With a clear brush the text output leaves the cell's fill, for example the highlight,
    // visible behind the glyph.
    canvas.Brush().Style = platform::TBrushStyle::bsClear;
    canvas.TextOut(x, y, text);
}

void FillCell(platform::TCanvas& canvas, const platform::TRect& rect, platform::TColor color) {
    // DrawCentred leaves the same canvas with a clear brush, so the solid style has to be set
    // again for each cell, or the next fill would not cover it.
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = color;
    canvas.FillRect(rect);
}

// A recent entry "Font=$XXXX" split; false when it is not of that shape.
bool SplitRecent(const std::string& entry, std::string& font, uint16_t& code) {
    // The search runs from the end, so a font name that itself holds "=$" still splits at the
    // right place. The length test asks for the two signs and exactly four digits: "Symbol=$0041"
    // has 12 characters with the sign at 6, and 12 - 6 = 6.
    const size_t eq = entry.rfind("=$");
    if (eq == std::string::npos || entry.size() - eq != 6) return false;
    unsigned value = 0;
    for (size_t i = eq + 2; i < entry.size(); ++i) {
        const char c = entry[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    // Both outputs are written only after all four digits have passed, so a rejected entry leaves
    // the caller's variables as they were. Four hex digits reach at most FFFF, so the cast loses
    // nothing.
    font = entry.substr(0, eq);
    code = static_cast<uint16_t>(value);
    return true;
}

// The counterpart of SplitRecent. The code is padded to four digits because SplitRecent accepts no
// other length: 0x41 in Symbol gives "Symbol=$0041". Equal font and code give equal text, which is
// what the duplicate test in InsertSymbol compares.
std::string RecentEntry(const std::string& font, uint16_t code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(code));
    return font + "=$" + hex;
}

// Controls on a panel are owned by the form, so that its texts are found
// and localised with the form's.
platform::TLabel* CaptionLabel(platform::TForm* form, platform::TWinControl* parent,
                               const char* name, const char16_t* caption, int32_t left,
                               int32_t top) {
    // The width of 60 is a starting value. Where the real width matters, as for the labels in
    // front of the lists, LayOut has the label measure its caption.
    auto* label = platform::MakeControl<platform::TLabel>(form, parent, name, left, top, 60, 18);
    label->SetCaption(caption);
    label->SetTransparent(true);
    return label;
}

// The height is the same for all dialog buttons; what a click does is left to the caller, which
// sets a modal result or a handler.
platform::TButton* DialogButton(platform::TForm* form, platform::TWinControl* parent,
                                const char* name, const char16_t* caption, int32_t left,
                                int32_t top, int32_t width) {
    auto* button =
        platform::MakeControl<platform::TButton>(form, parent, name, left, top, width, 26);
    button->SetCaption(caption);
    return button;
}

// The editor takes the focus for an insertion unless a modal dialog runs
// over it (focusing it would activate its disabled window).
void FocusEditor(TLXOCustomRtfEdit& editor, const platform::TForm& dialog) {
    if (!dialog.Modal()) editor.SetFocus();
}

}  // namespace

// ---- The subset table ----

const std::vector<std::string>& WinSubsetTable() {
    // Built on the first call and shared from then on. Each entry must keep the fixed layout that
    // ParseWinSubset reads by position: four hex digits, a dash, four hex digits, a blank, then
    // the name. An entry that breaks it is silently left out of the extended form. Where several
    // subsets hold the same font range, the order here is their order in the list.
    static const std::vector<std::string> table = {
        "0000-007F Basic Latin",
        "0080-00FF Latin-1 Supplement",
        "0100-017F Latin Extended-A",
        "0180-024F Latin Extended-B",
        "0250-02AF IPA Extensions",
        "1D00-1D7F Phonetic Extensions",
        "1D80-1DBF Phonetic Extensions Supplement",
        "02B0-02FF Spacing Modifier Letters",
        "A700-A71F Modifier Tone Letters",
        "0300-036F Diacritical Marks",
        "1DC0-1DFF Diacritical Marks Supplement",
        "0370-03FF Greek and Coptic",
        "2C80-2CFF Coptic",
        "0400-04FF Cyrillic",
        "0500-052F Cyrillic Supplementary",
        "0530-058F Armenian",
        "0590-05FF Basic Hebrew",
        "0600-06FF Basic Arabic",
        "0750-077F Arabic Supplement",
        "07C0-07FF N Ko",
        "0900-097F Devanagari",
        "0980-09FF Bengali",
        "0A00-0A7F Gurmukhi",
        "0A80-0AFF Gujarati",
        "0B00-0B7F Oriya",
        "0B80-0BFF Tamil",
        "0C00-0C7F Telugu",
        "0C80-0CFF Kannada",
        "0D00-0D7F Malayalam",
        "0E00-0E7F Thai",
        "0E80-0EFF Lao",
        "10A0-10FF Georgian",
        "2D00-2D2F Georgian Supplement",
        "1B00-1B7F Balinese",
        "1100-11FF Hangul Jamo",
        "1E00-1EFF Latin Extended Additional",
        "2C60-2C7F Latin Extended-C",
        "1F00-1FFF Greek Extended",
        "2000-206F General Punctuation",
        "2E00-2E7F Supplemental Punctuation",
        "2070-209F Subscripts and Superscripts",
        "20A0-20CF Currency Symbols",
        "20D0-20FF Combining Diacritical Marks for Symbols",
        "2100-214F Letter-like Symbols",
        "2150-218F Number Forms",
        "2190-21FF Arrows",
        "27F0-27FF Supplemental Arrows-A",
        "2900-297F Supplemental Arrows-B",
        "2B00-2BFF Miscellaneous Symbols and Arrows",
        "2200-22FF Mathematical Operators",
        "27C0-27EF Miscellaneous Mathematical Symbols-A",
        "2980-29FF Miscellaneous Mathematical Symbols-B",
        "2A00-2AFF Supplemental Mathematical Operators",
        "2300-23FF Miscellaneous Technical",
        "2400-243F Control Pictures",
        "2440-245F Optical Character Recognition",
        "2460-24FF Enclosed Alphanumerics",
        "2500-257F Box Drawing",
        "2580-259F Block Elements",
        "25A0-25FF Geometric Shapes",
        "2600-26FF Miscellaneous Symbols",
        "2700-27BF Dingbats",
        "3000-303F Chinese, Japanese, and Korean (CJK) Symbols and Punctuation",
        "3040-309F Hiragana",
        "30A0-30FF Katakana",
        "31F0-31FF Katakana Phonetic Extensions",
        "3100-312F Bopomofo",
        "31A0-31Bf Extended Bopomofo",
        "3130-318F Hangul Compatibility Jamo",
        "A840-A87F Phags-pa",
        "3200-32FF Enclosed CJK Letters and Months",
        "3300-33FF CJK Compatibility",
        "AC00-D7A3 Hangul",
        "D800-DFFF Hangul Surrogates",
        "2E80-2EFF CJK Radicals Supplement",
        "2F00-2FDF Kangxi Radicals",
        "2FF0-2FFF Ideographic Description Characters",
        "3190-319F Kanbun",
        "3400-4DBF CJK Unified Ideographs Extension A",
        "4E00-9FFF CJK Unified Ideographs",
        "E000-F8FF Private Use (Plane 0)",
        "31C0-31EF CJK Base Strokes",
        "F900-FAFF CJK Compatibility Ideographs",
        "FB00-FB4F Alphabetical Presentation Forms",
        "FB50-FDFF Arabic Presentation Forms-A",
        "FE20-FE2F Combining Half Marks",
        "FE10-FE1F Vertical Forms",
        "FE30-FE4F CJK Compatibility Forms",
        "FE50-FE6F Small Form Variants",
        "FE70-FEFE Arabic Presentation Forms-B",
        "FF00-FFEF Halfwidth and Fullwidth Forms",
        "FFF0-FFFF Specials",
        "0F00-0FFF Tibetan",
        "0700-074F Syriac",
        "0780-07BF Thaana",
        "0D80-0DFF Sinhala",
        "1000-109F Myanmar",
        "1200-137F Ethiopic",
        "1380-139F Ethiopic Supplement",
        "2D80-2DDF Ethiopic Extended",
        "13A0-13FF Cherokee",
        "1400-167F Canadian Aboriginal Syllabics",
        "1680-169F Ogham",
        "16A0-16FF Runic",
        "1780-17FF Khmer",
        "19E0-19FF Khmer Symbols",
        "1800-18AF Mongolian",
        "2800-28FF Braille",
        "A000-A48F Yi",
        "A490-A4CF Yi Radicals",
        "1700-171F Tagalog",
        "1720-173F Hanunoo",
        "1740-175F Buhid",
        "1760-177F Tagbanwa",
        "FE00-FE0F Variation Selectors",
        "1900-194F Limbu",
        "1950-197F Tai Le",
        "1980-19DF New Tai Lue",
        "1A00-1A1F Buginese",
        "2C00-2C5F Glagolitic",
        "2D40-2D7F Tifinagh",
        "4DC0-4DFF Yijing Hexagram Symbols",
        "A800-A82F Syloti Nagri",
    };
    return table;
}

// Reads by fixed position: "0370-03FF Greek and Coptic" gives First 0x0370, Last 0x03FF and the
// name from position 10 on. The subset is changed only when the whole entry is valid.
bool ParseWinSubset(const std::string& entry, TWinSubset& subset) {
    // Reads four characters from the given position without checking the length, so the size test
    // must have passed before it is called.
    auto hex = [&entry](size_t at, uint16_t& value) {
        unsigned v = 0;
        for (size_t i = at; i < at + 4; ++i) {
            const char c = entry[i];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            // Lower-case digits have to be accepted too: the table holds "31A0-31Bf".
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (digit < 0) return false;
            v = v * 16 + static_cast<unsigned>(digit);
        }
        value = static_cast<uint16_t>(v);
        return true;
    };
    uint16_t first = 0, last = 0;
    // The order of the tests matters: the length comes first, and the short-circuit keeps the
    // indexing and both hex calls from running on an entry that is too short. Eleven characters
    // are the ten of the fixed part and at least one of the name.
    if (entry.size() < 11 || entry[4] != '-' || (entry[9] != ' ' && entry[9] != '\t') ||
        !hex(0, first) || !hex(5, last))
        return false;
    subset.First = first;
    subset.Last = last;
    subset.Name = entry.substr(10);
    // Only a starting value; ChooseFont stores the real position each time it lists the subset for
    // a font.
    subset.Index = 0;
    return true;
}

// One size for the whole program run, shared by all instances of the simple form: DoHide writes it
// and the next form's DoShow reads it, although the form itself is destroyed after each Execute.
TLXOSymbolFormSize& SymbolDialogSize() {
    static TLXOSymbolFormSize size;
    return size;
}

// Kept apart from the simple form's size, so that each kind of dialog reopens with its own.
TLXOSymbolFormSize& SymbolDialogExSize() {
    static TLXOSymbolFormSize size;
    return size;
}

// ---- The simple form ----

TLXOSymbolDialog::TLXOSymbolDialog(platform::TComponent* owner) : TLXOShadedForm(owner) {
    using namespace platform;
    // The controls are built and the font list is filled before any handler is attached further
    // down, so nothing done while building can run FillGrid or ShowPreview.
    BeginLoad();
    SetName("LXOSymbolDialog");
    SetCaption(u"Symbol");
    SetBounds(100, 100, 600, 300);
    cbxFontList = MakeControl<TComboBox>(this, "cbxFontList", 8, 8, 220, 24);
    cbxFontList->SetStyle(TComboBoxStyle::csDropDownList);
    cbxFontList->SetDropDownCount(20);
    CharacterGrid = MakeControl<TStringGrid>(this, "CharacterGrid", 8, 40, 490, 220);
    CharacterGrid->SetFixedCols(0);
    CharacterGrid->SetFixedRows(0);
    // 32 columns by 7 rows are 224 cells, one for each code from 32 to 255. FillGrid and
    // ShowPreview use the same two numbers as constants, so all three places have to change
    // together.
    CharacterGrid->SetColCount(32);
    CharacterGrid->SetRowCount(7);
    CharacterGrid->SetOptions(TGridOptions{TGridOption::goVertLine, TGridOption::goHorzLine,
                                           TGridOption::goDrawFocusSelected});
    Panel1 = MakeControl<TPanel>(this, "Panel1", 506, 0, 90, 270);
    Panel1->SetCaption(u"");
    Panel1->SetBevelOuter(TPanelBevel::bvNone);
    Panel1->SetColor(clWhite);
    PaintBox1 = new TPaintBox(this);
    PaintBox1->SetName("PaintBox1");
    PaintBox1->SetParent(Panel1);
    PaintBox1->SetBounds(6, 8, 78, 78);
    // Hidden until ShowPreview has a character to paint.
    PaintBox1->SetVisible(false);
    CharCode = CaptionLabel(this, Panel1, "CharCode", u"", 6, 92);
    OKButton = DialogButton(this, Panel1, "OKButton", u"OK", 6, 150, 78);
    OKButton->SetDefault(true);
    btnCancel = DialogButton(this, Panel1, "btnCancel", u"Cancel", 6, 184, 78);
    btnCancel->SetCancel(true);
    // Cancel needs no handler, its modal result ends the dialog. OK has no modal result here
    // because OkClicked must insert first and then set it.
    btnCancel->SetModalResult(mrCancel);
    FillFontList(*cbxFontList);
    EndLoad();

    cbxFontList->OnChange = [this](TObject*) {
        const std::string font = ChosenFont(*cbxFontList);
        if (font.empty()) return;
        // FontName and not the list is what the grid, the preview and the insertion read, so it is
        // set before the grid is refilled.
        FontName = font;
        FillGrid();
        cbxFontList->SetFocus();
    };
    // The release that ends a double click is no click of its own.
    CharacterGrid->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState shift, int32_t,
                                        int32_t) {
        if (button == TMouseButton::mbLeft)
            FDoublePress = shift.Contains(TShiftStateItem::ssDouble);
    };
    CharacterGrid->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int32_t x,
                                      int32_t y) {
        // A double click comes as press, release, press with ssDouble, release. The first release
        // runs CellClicked; the second is dropped here, since it would reset DblClickInserted and,
        // without OK, insert again.
        if (button != TMouseButton::mbLeft || FDoublePress) return;
        // The cell is kept in FCol and FRow because CellDoubleClicked gets no coordinates and
        // works on the cell of the last click.
        CharacterGrid->MouseToCell(x, y, FCol, FRow);
        if (FCol >= 0 && FRow >= 0) CellClicked();
    };
    CharacterGrid->OnDblClick = [this](TObject*) { CellDoubleClicked(); };
    // Keeps Character in step with the grid's selected cell, since that is what OK inserts. The
    // bool parameter is left alone, so the grid's own decision to select the cell stands.
    CharacterGrid->OnSelectCell = [this](TObject*, int32_t col, int32_t row, bool&) {
        ShowPreview(col, row);
    };
    // Without "OK" the cell under the mouse previews; off the grid the
    // preview hides.
    CharacterGrid->OnMouseMove = [this](TObject*, TShiftState, int32_t x, int32_t y) {
        // With OK visible the pointer must not change the preview: ShowPreview also sets
        // Character, and moving the mouse towards the button would change what OK inserts.
        if (OKButton->Visible()) return;
        int32_t col = -1, row = -1;
        CharacterGrid->MouseToCell(x, y, col, row);
        if (col >= 0 && row >= 0) ShowPreview(col, row);
    };
    OnMouseMove = [this](TObject*, TShiftState, int32_t, int32_t) {
        if (!OKButton->Visible()) PaintBox1->SetVisible(false);
    };
    PaintBox1->OnPaint = [this](TObject*) { PaintPreview(); };
    OKButton->OnClick = [this](TObject*) { OkClicked(); };
}

TLXOSymbolDialog::~TLXOSymbolDialog() = default;

void TLXOSymbolDialog::DoShow() {
    const TLXOSymbolFormSize& size = SymbolDialogSize();
    // Only the size is taken over, the position stays where PlaceForm put it. The test skips a
    // size that was not recorded yet or is too small to use.
    if (size.Width > 50 && size.Height > 50) SetBounds(Left(), Top(), size.Width, size.Height);
    if (FontName.empty()) FontName = Font().Name();
    // A font that is not in the list leaves the list without a selection, yet FontName keeps it,
    // and the grid and the insertion still use it.
    SelectFont(*cbxFontList, FontName);
    FillGrid();
    Resize();
    TLXOShadedForm::DoShow();
}

// Runs however the dialog ends, so the size is remembered after Cancel as well.
void TLXOSymbolDialog::DoHide() {
    SymbolDialogSize() = {Width(), Height()};
    TLXOShadedForm::DoHide();
}

void TLXOSymbolDialog::Resize() {
    TLXOShadedForm::Resize();
    // A resize can arrive before the panel and the grid exist; there is nothing to lay out then.
    if (!Panel1 || !CharacterGrid) return;
    const platform::TRect client = ClientRect();
    Panel1->SetBounds(client.Width() - Panel1->Width(), 0, Panel1->Width(), client.Height());
    // For a client area of 600 by 300 with the panel 90 wide and the grid at 8, 40, the grid
    // becomes 600 - 90 - 4 - 8 = 498 wide and 300 - 4 - 40 = 256 high. The lower limits keep the
    // size positive in a very small window.
    const int32_t width =
        std::max(client.Width() - Panel1->Width() - 4 - CharacterGrid->Left(), 40);
    const int32_t height = std::max(client.Height() - 4 - CharacterGrid->Top(), 30);
    CharacterGrid->SetBounds(CharacterGrid->Left(), CharacterGrid->Top(), width, height);
    // The grid lines take their pixels from the cells.
    const int32_t cols = CharacterGrid->ColCount(), rows = CharacterGrid->RowCount();
    // Dividing by one more than the number of columns leaves about a cell's width spare. With 498
    // pixels and lines of one pixel, (498 - 32) / 33 gives 14; for the rows, (256 - 7) / 8 gives
    // 31.
    const int32_t colWidth =
        std::max((width - cols * CharacterGrid->ColLineWidth()) / (cols + 1), 4);
    const int32_t rowHeight =
        std::max((height - rows * CharacterGrid->RowLineWidth()) / (rows + 1), 4);
    CharacterGrid->SetDefaultColWidth(colWidth);
    CharacterGrid->SetDefaultRowHeight(rowHeight);
    // A negative height sets the size of the characters themselves, without the leading above
    // them. The smaller side of the cell counts, so 14 by 31 gives -12 and the glyphs fit both
    // ways.
    CharacterGrid->Font().SetHeight(-(std::min(colWidth, rowHeight) - 2));
}

void TLXOSymbolDialog::FillGrid() {
    // The grid has to be filled again for each font even though the codes stay the same, because
    // ShownChar maps bytes from 0x80 up differently for symbol fonts.
    const bool symbol = TLXORTFProps::IsSymbolFontName(FontName);
    CharacterGrid->Font().SetName(FontName);
    CharacterGrid->Font().SetCharset(platform::DEFAULT_CHARSET);
    // The cell at column c and row r shows code r * 32 + c + 32, skipping the 32 control codes:
    // column 1, row 1 is 65, "A", and the last cell is 6 * 32 + 31 + 32 = 255.
    for (int32_t r = 0; r < 7; ++r)
        for (int32_t c = 0; c < 32; ++c)
            CharacterGrid->SetCells(c, r, ShownChar(static_cast<uint8_t>(r * 32 + c + 32), symbol));
    CharacterGrid->Invalidate();
}

// Does more than paint: it sets Character, the byte that InsertSymbol sends and that a detached
// Execute returns. Cells outside the grid are ignored, which keeps the previous choice.
void TLXOSymbolDialog::ShowPreview(int32_t col, int32_t row) {
    if (col < 0 || col >= 32 || row < 0 || row >= 7) return;
    const int32_t code = row * 32 + col + 32;
    // The code is at most 255, so it fits one byte. It may become negative where char is signed,
    // which is why readers cast it to uint8_t before using it as a code.
    Character = std::string(1, static_cast<char>(code));
    CharCode->SetCaption(Decimal(code));
    PaintBox1->SetVisible(true);
    PaintBox1->Invalidate();
}

void TLXOSymbolDialog::PaintPreview() {
    if (Character.empty()) return;
    platform::TCanvas& canvas = PaintBox1->Canvas();
    FillCell(canvas, PaintBox1->ClientRect(), platform::clWhite);
    canvas.Font().SetName(FontName);
    // A positive height counts the whole line with its leading, so the text fits the box from its
    // top edge: 76 for a box 78 high.
    canvas.Font().SetHeight(PaintBox1->Height() - 2);
    canvas.Font().SetColor(platform::clWindowText);
    canvas.Brush().Style = platform::TBrushStyle::bsClear;
    canvas.TextOut(
        0, 0,
        ShownChar(static_cast<uint8_t>(Character[0]), TLXORTFProps::IsSymbolFontName(FontName)));
}

// With OK visible a click only chooses the character. Without it the click is the whole dialog: it
// inserts and closes.
void TLXOSymbolDialog::CellClicked() {
    DblClickInserted = false;
    ShowPreview(FCol, FRow);
    if (!OKButton->Visible()) {
        InsertSymbol();
        SetModalResult(platform::mrOk);
    }
}

void TLXOSymbolDialog::CellDoubleClicked() {
    if (FCol < 0 || FRow < 0) return;
    // Without "OK" the first click inserted and closed already.
    if (ModalResult() == platform::mrOk) return;
    // With OK visible the form stays open after this, so several symbols can be inserted by
    // further double clicks.
    InsertSymbol();
    DblClickInserted = true;
    if (!OKButton->Visible()) SetModalResult(platform::mrOk);
}

void TLXOSymbolDialog::OkClicked() {
    if (!(DblClickInserted && !OKButton->Visible())) InsertSymbol();
    SetModalResult(platform::mrOk);
}

// Sets the font in the writing attributes and then feeds the byte in as typed text. The font name
// is not put back here; Execute does that by popping the attributes it pushed before showing the
// form.
void TLXOSymbolDialog::InsertSymbol() {
    // When the dialog runs without an editor, Editor is not set and nothing is inserted. The
    // choice then goes back to the caller through Character and FontName.
    if (!Editor || Character.empty()) return;
    FocusEditor(*Editor, *this);
    TLXOCurrentWritingmodeAttrInterface* writing = Editor->GetWritingAttr();
    if (!writing) return;
    writing->SetFontName(FontName);
    const bool symbol = TLXORTFProps::IsSymbolFontName(FontName);
    int32_t charset = -1;
    // Read before the symbol character set overwrites it. The result also tells whether there was
    // a value at all, which decides below between restoring and deleting.
    const bool hadCharset = writing->GetAttr(AttrCode::CharCharset, charset);
    // Must be set before InputString, since the typed byte takes the writing attributes in force
    // at that moment.
    if (symbol) writing->SetAttr(AttrCode::CharCharset, kSymbolCharset);
    Editor->InputString(Character);
    // Undone straight after the input, so that later text does not carry the symbol character set.
    // Without an earlier value the attribute is deleted, because writing -1 would leave a value
    // where there was none.
    if (symbol) {
        if (hadCharset)
            writing->SetAttr(AttrCode::CharCharset, charset);
        else
            writing->DeleteAttr(AttrCode::CharCharset);
    }
    // Execute reads this after the dialog closes: it decides whether Cancel has something to undo
    // and whether the modified flag is put back.
    Inserted = true;
    Editor->DoChange();
    Editor->RepaintAll();
}

// ---- The simple dialog component ----

TLXOSymbolDlg::TLXOSymbolDlg(platform::TComponent* owner) : TLXOCustomAttrDlg(owner) {}

bool TLXOSymbolDlg::Execute() {
    TLXOCustomRtfEdit* const own = EditBox();
    TLXOCustomRtfEdit* editor = nullptr;
    // Without an editor of its own the dialog works on the focused one for
    // this run.
    struct Restore {
        // A destructor does the reset so that every return below is covered, including the one
        // after BeforeChanges refuses. It is declared before the form and so runs after the form
        // is destroyed.
        TLXOSymbolDlg* dlg;
        bool reset = false;
        ~Restore() {
            if (reset) dlg->SetEditBox(nullptr);
        }
    } restore{this};
    if (!NotAttachedToEditBox) {
        editor = EditorOrFocused(own);
        if (!editor) return false;
        if (!own) {
            SetEditBox(editor);
            restore.reset = true;
        }
        if (!BeforeChanges()) return false;
    }
    auto form = std::make_unique<TLXOSymbolDialog>(this);
    // Without an editor a click has nothing to insert, so OK is always offered there to confirm
    // the choice. Otherwise UseOKButton decides between choosing first and inserting at the first
    // click.
    form->OKButton->SetVisible(NotAttachedToEditBox || UseOKButton);
    if (NotAttachedToEditBox) {
        // The members carry the choice both ways: they preset the form and are written back only
        // after OK, so Cancel leaves the caller's values unchanged.
        form->Character = Character;
        form->FontName = FontName;
        PlaceForm(form.get());
        if (form->ShowModal() != platform::mrOk) return false;
        Character = form->Character;
        FontName = form->FontName;
        return true;
    }
    // InsertSymbol changes the font of the writing attributes; the pop at the end brings the old
    // ones back. There is no return between the two, and a new one would have to pop first.
    editor->PushWritingAttr();
    std::string font = EditorFont(*editor);
    // Reached when neither the selection nor the caret yields a font name.
    if (font.empty()) font = "Wingdings";
    // Setting the editor is what lets InsertSymbol work; the detached branch above leaves it out.
    form->Editor = editor;
    form->FontName = font;
    PlaceForm(form.get());
    bool result = false;
    // When CanExecute refuses, the form is not shown and the result is false, but the steps below
    // still run to restore the modified flag and the attributes.
    if (CanExecute()) {
        result = true;
        if (form->ShowModal() != platform::mrOk && form->Inserted) {
            editor->Undo();
            // Cleared so that the test below treats the run as one without an insertion and puts
            // the modified flag back too.
            form->Inserted = false;
        }
    }
    // Nothing inserted: the editor's modified flag as it was.
    if (!form->Inserted) editor->SetModified(ModifiedBefore());
    editor->PopWritingAttr();
    return result;
}

// ---- The extended form ----

TLXOSymbolDialogEx::TLXOSymbolDialogEx(platform::TComponent* owner) : TLXOShadedForm(owner) {
    using namespace platform;
    // As in the simple form, the handlers are attached after the controls are built and the font
    // list is filled.
    BeginLoad();
    SetName("LXOSymbolDialogEx");
    SetCaption(u"Insert Symbol");
    SetBounds(100, 100, 640, 460);
    Panel1 = MakeControl<TPanel>(this, "Panel1", 4, 4, 536, 448);
    Panel1->SetCaption(u"");
    Panel1->SetBevelOuter(TPanelBevel::bvNone);
    Panel1->SetColor(clWhite);
    FontLabel = CaptionLabel(this, Panel1, "FontLabel", u"Font:", 4, 8);
    cbxFontList = MakeControl<TComboBox>(this, Panel1, "cbxFontList", 44, 4, 200, 24);
    cbxFontList->SetStyle(TComboBoxStyle::csDropDownList);
    cbxFontList->SetDropDownCount(20);
    SubsetLabel = CaptionLabel(this, Panel1, "SubsetLabel", u"Subset:", 252, 8);
    cmSubsets = MakeControl<TComboBox>(this, Panel1, "cmSubsets", 304, 4, 228, 24);
    cmSubsets->SetStyle(TComboBoxStyle::csDropDownList);
    cmSubsets->SetDropDownCount(16);
    CharacterGrid = MakeControl<TDrawGrid>(this, Panel1, "CharacterGrid", 4, 34, 528, 340);
    LastCharGrid = MakeControl<TDrawGrid>(this, Panel1, "LastCharGrid", 4, 380, 528, 42);
    // Both grids get the same cells, so a recent symbol appears at the same size as in the main
    // grid.
    for (TDrawGrid* grid : {CharacterGrid, LastCharGrid}) {
        grid->SetFixedCols(0);
        grid->SetFixedRows(0);
        grid->SetDefaultColWidth(kCellSize);
        grid->SetDefaultRowHeight(kCellSize);
        // No grid lines: the cells frame themselves, so that the columns
        // fill the grid's width exactly.
        grid->SetOptions(TGridOptions{TGridOption::goDrawFocusSelected});
    }
    LastCharGrid->SetRowCount(1);
    CharCode = CaptionLabel(this, this, "CharCode", u"", 548, 10);
    OKButton = DialogButton(this, this, "OKButton", u"OK", 548, 40, 84);
    OKButton->SetDefault(true);
    // No modal result on this button: the form can also float, where a modal result would not
    // close it. CloseWith deals with both cases.
    btnCancel = DialogButton(this, this, "btnCancel", u"Cancel", 548, 74, 84);
    btnCancel->SetCancel(true);
    BackSpace = DialogButton(this, this, "BackSpace", u"<<", 548, 120, 84);
    FillFontList(*cbxFontList);
    EndLoad();

    // Subsets is filled once here and must not grow or be reordered later, because Listed holds
    // pointers to its elements.
    for (const std::string& entry : WinSubsetTable()) {
        TWinSubset subset;
        if (ParseWinSubset(entry, subset)) Subsets.push_back(subset);
    }
    cbxFontList->OnChange = [this](TObject*) {
        const std::string font = ChosenFont(*cbxFontList);
        if (!font.empty()) ChooseFont(font);
    };
    cmSubsets->OnChange = [this](TObject*) { ChooseSubset(cmSubsets->ItemIndex()); };
    // The grids store no text. Each cell is painted on demand from CodeTable or the recent list,
    // which keeps a font with tens of thousands of codes cheap to show.
    CharacterGrid->OnDrawCell = [this](TObject*, int32_t col, int32_t row, const TRect& rect,
                                       TGridDrawState) { DrawCell(col, row, rect); };
    LastCharGrid->OnDrawCell = [this](TObject*, int32_t col, int32_t, const TRect& rect,
                                      TGridDrawState) { DrawRecent(col, rect); };
    CharacterGrid->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int32_t x,
                                      int32_t y) {
        if (button != TMouseButton::mbLeft) return;
        int32_t col = -1, row = -1;
        CharacterGrid->MouseToCell(x, y, col, row);
        if (col < 0 || row < 0) return;
        // The cell is picked before the insertion, since InsertSymbol sends whatever CharCodeValue
        // holds.
        PickCell(col, row);
        if (!OKButton->Visible()) {
            InsertSymbol();
            CloseWith(mrOk);
        }
    };
    CharacterGrid->OnDblClick = [this](TObject*) {
        if (!OKButton->Visible()) return;  // the click inserted and closed
        // Takes the grid's current cell, picks it again and inserts it. The form stays open for
        // more.
        PickCell(CharacterGrid->Col(), CharacterGrid->Row());
        InsertSymbol();
    };
    LastCharGrid->OnDblClick = [this](TObject*) {
        const std::vector<std::string> shown = ShownRecent();
        // A column of -1 turns into a very large unsigned number and fails the comparison below,
        // so one test covers both ends.
        const size_t col = static_cast<size_t>(LastCharGrid->Col());
        if (col < shown.size()) InsertRecent(shown[col]);
    };
    OKButton->OnClick = [this](TObject*) {
        // The insertion comes first: closing ends ShowModal, and Execute then looks at what was
        // inserted.
        InsertSymbol();
        CloseWith(mrOk);
    };
    btnCancel->OnClick = [this](TObject*) { CloseWith(mrCancel); };
    BackSpace->OnClick = [this](TObject*) { TakeBack(); };
}

// Never below 1, because ChooseFont and ChooseSubset divide by it.
int32_t TLXOSymbolDialogEx::Columns() const {
    return std::max(CharacterGrid->ColCount(), 1);
}

void TLXOSymbolDialogEx::DoShow() {
    const TLXOSymbolFormSize& size = SymbolDialogExSize();
    if (size.Width > 50 && size.Height > 50) SetBounds(Left(), Top(), size.Width, size.Height);
    // The grid needs its final width before the number of columns is worked out from it.
    LayOut();
    // Ten pixels are kept free. A client width of 528 gives (528 - 10) / 36 = 14 columns.
    const int32_t columns = std::max((CharacterGrid->ClientWidth() - 10) / kCellSize, 1);
    CharacterGrid->SetColCount(columns);
    // Enough rows for all 16-bit codes: 65535 / 14 + 1 = 4682 rows of 14. ChooseFont below
    // replaces this with the number the font needs.
    CharacterGrid->SetRowCount(65535 / columns + 1);
    // A floating form is kept and shown again, so the state of the last showing has to be cleared
    // here. Otherwise the << button could delete text that was not inserted in this showing.
    InsertCount = 0;
    BackSpace->SetEnabled(false);
    ClosedWithOk = false;
    Inserted = false;
    if (FontName.empty()) FontName = Font().Name();
    SelectFont(*cbxFontList, FontName);
    // Called after the column count is set, because the number of rows is computed from it.
    ChooseFont(FontName);
    TLXOShadedForm::DoShow();
}

void TLXOSymbolDialogEx::DoHide() {
    SymbolDialogExSize() = {Width(), Height()};
    TLXOShadedForm::DoHide();
}

// Moves and sizes the controls only. The main grid keeps the column count from DoShow, so the
// positions of its codes do not shift while the form is resized.
void TLXOSymbolDialogEx::Resize() {
    TLXOShadedForm::Resize();
    LayOut();
}

// The group fills the form left of the buttons; the lists stand behind
// their labels, the subset list reaching the grid's right edge; the recent
// row has as many cells as fit.
void TLXOSymbolDialogEx::LayOut() {
    // BackSpace is the last control the constructor makes, so once it exists all the others used
    // here do too.
    if (!Panel1 || !BackSpace) return;
    const platform::TRect client = ClientRect();
    const int32_t buttons = 92;
    // For a client area of 640 by 460 the panel becomes 540 by 452. The main grid is then 532 by
    // 452 - 34 - 36 - 14 = 368 and ends at 402; the recent row starts at 452 - 36 - 8 = 408.
    const int32_t width = std::max(client.Width() - buttons - 8, 200);
    const int32_t height = std::max(client.Height() - 8, 140);
    Panel1->SetBounds(4, 4, width, height);
    // The buttons only follow the right edge; their heights, widths and vertical places stay as
    // built.
    for (platform::TButton* b : {OKButton, btnCancel, BackSpace})
        b->SetBounds(client.Width() - buttons + 4, b->Top(), b->Width(), b->Height());
    CharCode->SetBounds(client.Width() - buttons + 4, CharCode->Top(), CharCode->Width(),
                        CharCode->Height());
    const int32_t gridWidth = width - 8;
    CharacterGrid->SetBounds(4, 34, gridWidth, height - 34 - kCellSize - 14);
    LastCharGrid->SetBounds(4, height - kCellSize - 8, gridWidth, kCellSize + 6);
    // At a grid width of 532 this gives (532 - 6) / 37 = 14 cells. The count also limits how many
    // recent entries are shown and how far the list is trimmed.
    LastCharGrid->SetColCount(std::max((gridWidth - 6) / (kCellSize + 1), 1));
    // Has the label take the width of its caption, which changes with the language. It must come
    // before the list is placed, since the list's left edge is computed from that width, and the
    // second label and list follow in the same chain.
    FontLabel->AdjustBounds();
    cbxFontList->SetBounds(FontLabel->Left() + FontLabel->Width() + 4, 4, 200, 24);
    SubsetLabel->AdjustBounds();
    SubsetLabel->SetBounds(cbxFontList->Left() + cbxFontList->Width() + 8, 8, SubsetLabel->Width(),
                           SubsetLabel->Height());
    const int32_t subsetLeft = SubsetLabel->Left() + SubsetLabel->Width() + 4;
    cmSubsets->SetBounds(subsetLeft, 4,
                         std::max(CharacterGrid->Left() + CharacterGrid->Width() - subsetLeft, 40),
                         24);
}

// Builds CodeTable, the flat list of the font's codes in cell order, together with the subsets
// that lead into it. CharCodeValue is left alone, so the chosen code stays chosen and is
// highlighted again if the new font has it.
void TLXOSymbolDialogEx::ChooseFont(const std::string& name) {
    FontName = name;
    for (platform::TDrawGrid* grid : {CharacterGrid, LastCharGrid}) {
        grid->Font().SetName(name);
        grid->Font().SetCharset(platform::DEFAULT_CHARSET);
    }
    // These three are cleared together because they depend on each other: item i of the subset
    // list is Listed[i], and its Index is a position in CodeTable.
    cmSubsets->Items().Clear();
    Listed.clear();
    CodeTable.clear();
    const int32_t columns = Columns();
    const std::vector<platform::TFontUnicodeRange> ranges = platform::FontUnicodeRanges(name);
    if (ranges.empty()) {
        for (int32_t code = 0; code < kPlainCodes; ++code)
            CodeTable.push_back(static_cast<uint16_t>(code));
        cmSubsets->SetVisible(false);
        SubsetLabel->SetVisible(false);
        // Rounds 1025 codes up to full rows: with 14 columns, (14 + 1024) / 14 = 74.
        CharacterGrid->SetRowCount((columns + 1024) / columns);
    } else {
        cmSubsets->SetVisible(true);
        SubsetLabel->SetVisible(true);
        for (const platform::TFontUnicodeRange& range : ranges) {
            // The last code is inclusive, hence the minus one: First 0x20 with Count 95 ends at
            // 0x7E.
            const int32_t last = range.First + range.Count - 1;
            for (TWinSubset& subset : Subsets) {
                // A subset is listed only when it holds the whole range: 0020-007E lies in
                // 0000-007F and lists Basic Latin. A range that crosses a subset's border does not
                // list that subset, but its codes still go into the grid.
                if (subset.First > range.First || subset.Last < last) continue;
                // Several ranges of a font can lie in one subset. It is listed once and keeps the
                // position of the first of them.
                if (std::find(Listed.begin(), Listed.end(), &subset) != Listed.end()) continue;
                // The table's size before this range's codes are added is the position of its
                // first code, so the subsets must be handled before the loop below fills them in.
                subset.Index = static_cast<int32_t>(CodeTable.size());
                Listed.push_back(&subset);
                cmSubsets->Items().Add(subset.Name);
            }
            // The counter is wider than 16 bits, so a range that ends at 0xFFFF still ends the
            // loop instead of wrapping round to 0.
            for (int32_t code = range.First; code <= last; ++code)
                CodeTable.push_back(static_cast<uint16_t>(code));
        }
        const int32_t size = static_cast<int32_t>(CodeTable.size());
        // Rounded up so that a part-filled last row is kept: 229 codes in 14 columns need (229 +
        // 13) / 14 = 17 rows.
        CharacterGrid->SetRowCount(std::max((size + columns - 1) / columns, 1));
    }
    CharacterGrid->SetTopRow(0);
    CharacterGrid->Invalidate();
    LastCharGrid->Invalidate();
}

void TLXOSymbolDialogEx::ChooseSubset(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(Listed.size())) return;
    // Scrolls to the row that holds the subset's first code: position 229 with 14 columns is row
    // 16. Codes of the subset before it may stand to its left in that row.
    CharacterGrid->SetTopRow(Listed[static_cast<size_t>(index)]->Index / Columns());
}

// Returns 0 for a cell without a character, and the callers treat 0 that way: it is drawn blank
// and not inserted. Code 0 itself, which the plain table starts with, therefore counts as empty
// too.
uint16_t TLXOSymbolDialogEx::CodeAt(int32_t col, int32_t row) const {
    if (col < 0 || row < 0) return 0;
    // Computed in 64 bits so that a large row times the columns cannot overflow before it is
    // compared with the table's size.
    const int64_t index = int64_t(col) + int64_t(row) * Columns();
    return index < static_cast<int64_t>(CodeTable.size()) ? CodeTable[static_cast<size_t>(index)]
                                                          : 0;
}

void TLXOSymbolDialogEx::PickCell(int32_t col, int32_t row) {
    // A click behind the last code sets 0, which makes InsertSymbol do nothing until another cell
    // is picked.
    CharCodeValue = CodeAt(col, row);
    CharCode->SetCaption(Decimal(CharCodeValue));
    // Stays -1 when no listed subset holds the code, which clears the subset list's selection.
    // Should several hold it, the last one listed is shown.
    int32_t found = -1;
    for (size_t i = 0; i < Listed.size(); ++i)
        if (Listed[i]->Contains(CharCodeValue)) found = static_cast<int32_t>(i);
    cmSubsets->SetItemIndex(found);
}

void TLXOSymbolDialogEx::DrawCell(int32_t col, int32_t row, const platform::TRect& rect) {
    platform::TCanvas& canvas = CharacterGrid->Canvas();
    const uint16_t code = CodeAt(col, row);
    if (code == 0) {
        FillCell(canvas, rect, platform::clBtnFace);
        return;
    }
    // Compares codes and not cell positions, so the highlight follows the character when another
    // font moves it to a different cell.
    const bool current = code == CharCodeValue;
    FillCell(canvas, rect, current ? platform::clHighlight : platform::clWhite);
    // FrameRect draws with the brush, so the frame's colour is set there and not on a pen.
    canvas.Brush().Color = platform::clBtnFace;
    canvas.FrameRect(rect);
    // Copied for each cell because the height and the colour are then changed on the canvas and
    // would otherwise carry over to the next one.
    canvas.Font().Assign(&CharacterGrid->Font());
    // Two thirds of the cell's height: 24 for a cell of 36.
    canvas.Font().SetHeight(-(rect.Height() * 2 / 3));
    canvas.Font().SetColor(current ? platform::clHighlightText : platform::clWindowText);
    DrawCentred(canvas, rect, static_cast<char16_t>(code));
}

// The newest entries stand at the end, so the tail of the list is what fits: of 20 entries with 14
// columns, the first 6 are skipped. The result is a copy, so an entry taken from it stays valid
// while InsertSymbol changes the owner's list.
std::vector<std::string> TLXOSymbolDialogEx::ShownRecent() const {
    const std::vector<std::string>& recent = Owner ? Owner->Recent : std::vector<std::string>();
    const size_t columns = static_cast<size_t>(std::max(LastCharGrid->ColCount(), 1));
    const size_t start = recent.size() > columns ? recent.size() - columns : 0;
    return std::vector<std::string>(recent.begin() + static_cast<std::ptrdiff_t>(start),
                                    recent.end());
}

void TLXOSymbolDialogEx::DrawRecent(int32_t col, const platform::TRect& rect) {
    platform::TCanvas& canvas = LastCharGrid->Canvas();
    const std::vector<std::string> shown = ShownRecent();
    std::string font;
    uint16_t code = 0;
    // An entry that cannot be split is drawn as an empty cell, just like a column beyond the list.
    if (col < 0 || static_cast<size_t>(col) >= shown.size() ||
        !SplitRecent(shown[static_cast<size_t>(col)], font, code) || code == 0) {
        FillCell(canvas, rect, platform::clBtnFace);
        return;
    }
    FillCell(canvas, rect, platform::clWhite);
    canvas.Brush().Color = platform::clBtnFace;
    canvas.FrameRect(rect);
    // Each recent cell uses the font stored in its entry, not the one chosen in the form, since
    // the same code may look quite different in another font.
    canvas.Font().SetName(font);
    canvas.Font().SetCharset(platform::DEFAULT_CHARSET);
    canvas.Font().SetHeight(-(rect.Height() * 2 / 3));
    canvas.Font().SetColor(platform::clWindowText);
    DrawCentred(canvas, rect, static_cast<char16_t>(code));
}

// Also serves InsertRecent, which sets FontName and CharCodeValue for the call. Besides inserting,
// it keeps the recent list and the counters that TakeBack and Execute rely on.
void TLXOSymbolDialogEx::InsertSymbol() {
    if (!Editor || CharCodeValue == 0) return;
    FocusEditor(*Editor, *this);
    // With a selection the font is set on the selected text, otherwise on the writing attributes.
    // Either way this comes before the input.
    if (Editor->HasSelection()) {
        if (TLXOSelectedTextAttrInterface* selected = Editor->GetSelectedTextAttr())
            selected->SetFontName(FontName);
    } else if (TLXOCurrentWritingmodeAttrInterface* writing = Editor->GetWritingAttr()) {
        writing->SetFontName(FontName);
    }
    // The code goes in as one UTF-16 unit, while the simple form sends a single byte.
    Editor->InputWideString(std::u16string(1, static_cast<char16_t>(CharCodeValue)));
    Editor->DoChange();
    Editor->RepaintAll();
    if (Owner) {
        std::vector<std::string>& recent = Owner->Recent;
        // The list is trimmed before the new entry is added, so it can hold one more than the row
        // shows; ShownRecent then leaves the oldest out.
        const size_t columns = static_cast<size_t>(std::max(LastCharGrid->ColCount(), 1));
        while (recent.size() > columns) recent.erase(recent.begin());
        const std::string entry = RecentEntry(FontName, CharCodeValue);
        // A symbol already in the list keeps its place and is not moved to the end.
        if (std::find(recent.begin(), recent.end(), entry) == recent.end()) recent.push_back(entry);
    }
    LastCharGrid->Invalidate();
    ++InsertCount;
    Inserted = true;
    BackSpace->SetEnabled(true);
}

void TLXOSymbolDialogEx::InsertRecent(const std::string& entry) {
    std::string font;
    uint16_t code = 0;
    if (!SplitRecent(entry, font, code)) return;
    // The form's own choice is put back after the insertion, so using a recent symbol changes
    // neither the font shown in the grid nor the cell that OK inserts.
    const std::string keptFont = FontName;
    const uint16_t keptCode = CharCodeValue;
    FontName = font;
    CharCodeValue = code;
    InsertSymbol();
    FontName = keptFont;
    CharCodeValue = keptCode;
}

void TLXOSymbolDialogEx::TakeBack() {
    // The count limits this to the insertions made since the form was shown, so text that was
    // there before is not deleted by it.
    if (InsertCount <= 0 || !Editor) return;
    FocusEditor(*Editor, *this);
    // A backspace typed at the caret removes the character before it.
    Editor->InputWideString(u"\b");
    Editor->DoChange();
    Editor->RepaintAll();
    --InsertCount;
    if (InsertCount == 0) {
        BackSpace->SetEnabled(false);
        // The button just disabled had the focus, and a disabled control cannot keep it, so it
        // passes to Cancel.
        btnCancel->SetFocus();
    }
}

void TLXOSymbolDialogEx::CloseWith(platform::TModalResult result) {
    // Recorded in both cases, because Hide leaves no modal result behind. Execute accepts either
    // sign of OK.
    ClosedWithOk = result == platform::mrOk;
    if (Modal())
        SetModalResult(result);
    else
        Hide();
}

// ---- The extended dialog component ----

TLXOSymbolDlgEx::TLXOSymbolDlgEx(platform::TComponent* owner) : TLXOCustomAttrDlg(owner) {}

TLXOSymbolDlgEx::~TLXOSymbolDlgEx() {
    // Emptied before the form goes, so that its removal finds no form.
    FForm.reset();
}

void TLXOSymbolDlgEx::Notification(platform::TComponent* component,
                                   platform::TOperation operation) {
    TLXOCustomAttrDlg::Notification(component, operation);
    // A floating form can outlive the editor it inserts into. With the pointer cleared,
    // InsertSymbol and TakeBack return at once instead of using a destroyed editor. The form is
    // tested first because a removal can be announced when none exists.
    if (operation == platform::TOperation::opRemove && FForm && component == FForm->Editor)
        FForm->Editor = nullptr;
}

bool TLXOSymbolDlgEx::Execute() {
    TLXOCustomRtfEdit* editor = nullptr;
    if (!NotAttachedToEditBox) {
        // Without an editor of its own the dialog works on the focused one,
        // which it keeps while its floating form may insert.
        editor = EditorOrFocused(EditBox());
        if (!editor) return false;
        // Unlike the simple dialog, this one does not reset the edit box when Execute returns.
        if (!EditBox()) SetEditBox(editor);
        if (!BeforeChanges()) return false;
    }
    // Made on the first call and used again while the dialog is not modal, so calling Execute
    // again works on the same floating form.
    if (!FForm) FForm = std::make_unique<TLXOSymbolDialogEx>(this);
    TLXOSymbolDialogEx& form = *FForm;
    // Gives the form access to the recent symbols, which are kept in the component and therefore
    // outlast the form.
    form.Owner = this;
    form.OKButton->SetVisible(NotAttachedToEditBox || UseOKButton);
    bool result = false;
    if (NotAttachedToEditBox) {
        // Cleared because a form that is used again may still point to the editor of an earlier
        // run.
        form.Editor = nullptr;
        form.FontName = FontName;
        // Presets the code, so the caller's character is highlighted if the font has it. Both
        // values are copied back only after OK.
        form.CharCodeValue = CharCode;
        PlaceForm(&form);
        const bool ok = form.ShowModal() == platform::mrOk || form.ClosedWithOk;
        if (ok) {
            FontName = form.FontName;
            CharCode = form.CharCodeValue;
        }
        result = ok;
    } else {
        // Paired with the pop below; every path between them has to reach it.
        editor->PushWritingAttr();
        std::string font = EditorFont(*editor);
        if (font.empty()) font = "Wingdings";
        form.Editor = editor;
        form.FontName = font;
        PlaceForm(&form);
        if (CanExecute()) {
            result = true;
            if (Modal) {
                const bool ok = form.ShowModal() == platform::mrOk || form.ClosedWithOk;
                if (!ok && form.Inserted) {
                    editor->Undo();
                    form.Inserted = false;
                }
            } else {
                // Show returns at once, so the rest of this method runs while the form is still
                // open. Later insertions go through the form's own Editor pointer.
                form.Show();
            }
        }
        // Nothing inserted (yet): the editor's modified flag as it was.
        if (!form.Inserted) editor->SetModified(ModifiedBefore());
        editor->PopWritingAttr();
    }
    // A modal form is finished here and freed; its size lives on in SymbolDialogExSize. A floating
    // one must stay, since the user is still working with it.
    if (Modal) FForm.reset();
    return result;
}

}  // namespace richtext
