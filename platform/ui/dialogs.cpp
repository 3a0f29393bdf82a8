// The common dialogs: the file dialogs, message boxes and input query
// through the backend, and the font, print, printer set-up, find and
// replace dialogs as forms of the standard controls.
#include "platform/ui/dialogs.h"

#include <algorithm>
#include <cstdlib>

#include "platform/graphics/fontfiles.h"
#include "platform/graphics/printers.h"
#include "platform/system/casemap.h"
#include "platform/system/codepage.h"
#include "platform/system/errors.h"
#include "platform/ui/application.h"
#include "platform/ui/drawing.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/formbuild.h"
#include "platform/ui/grids.h"

namespace platform {

namespace {

// Raw pointer that is not owned: nothing here deletes it. It stays null until SetDialogBackend is
// called, and DialogBackend() is the one place that checks it, so other code should go through
// that function.
TDialogBackend* gDialogBackend = nullptr;

std::u16string Wide(const std::string& text) {
    return MultiByteToWide(CP_ACP, text);
}

// Converts through the ANSI code page, so characters that page lacks do not survive. RowOf and
// TFontForm::Take both pass their text through here.
std::string Ansi(const std::u16string& text) {
    return WideToMultiByte(CP_ACP, text);
}

std::u16string NumberText(int32_t value) {
    return Wide(std::to_string(value));
}

// A whole number in Text (blanks around it allowed); Fallback when none.
int32_t NumberOf(const std::u16string& text, int32_t fallback) {
    std::string s = Ansi(text);
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    // Text that is empty or all spaces has no first non-space, so the fallback is answered before
    // substr is called with an npos start.
    if (b == std::string::npos) return fallback;
    s = s.substr(b, e - b + 1);
    // At most nine digits pass, so the largest value is 999999999, which fits an int32_t and keeps
    // atoi from overflowing. Signs, decimal points and inner blanks also give the fallback: " 12 "
    // answers 12, while "-5" and "1 2" do not parse.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    return std::atoi(s.c_str());
}

void SetUpForm(TForm& form, const std::string& name, const std::u16string& caption, int32_t width,
               int32_t height) {
    form.SetName(name);
    form.SetCaption(caption);
    form.SetBorderStyle(TFormBorderStyle::bsDialog);
    form.SetBounds(120, 100, width, height);
}

// OK and Cancel at the form's right edge.
void AddOkCancel(TForm& form, int32_t left, int32_t top) {
    TButton* ok = MakeButton(&form, "OkButton", u"OK", left, top);
    ok->SetDefault(true);
    // ShowModal's result is compared with mrOk by the Execute methods, so this value is what lets
    // a dialog write its results back.
    ok->SetModalResult(mrOk);
    TButton* cancel = MakeButton(&form, "CancelButton", u"Cancel", left, top + 32);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
}

// A one-column list of texts.
TStringGrid* MakeList(TWinControl* parent, const std::string& name, int32_t left, int32_t top,
                      int32_t width, int32_t height, const std::vector<std::u16string>& items) {
    auto* grid = MakeControl<TStringGrid>(parent, name, left, top, width, height);
    grid->SetColCount(1);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    grid->SetDefaultColWidth(width - 22);
    grid->SetDefaultRowHeight(18);
    grid->SetOptions(TGridOptions{TGridOption::goRowSelect});
    // The grid keeps at least one row, so an empty item list shows a single row to which no text
    // is written.
    grid->SetRowCount(std::max<int32_t>(1, static_cast<int32_t>(items.size())));
    for (size_t i = 0; i < items.size(); ++i) grid->SetCells(0, static_cast<int32_t>(i), items[i]);
    return grid;
}

// The row of List whose text is Text (ignoring case); -1 when none.
int32_t RowOf(TStringGrid& list, const std::u16string& text) {
    // The whole text must match, not a prefix: in the size list "1" finds nothing although "10"
    // and "11" are there. The first matching row wins.
    const std::string wanted = AnsiUpperCase(Ansi(text));
    for (int32_t r = 0; r < list.RowCount(); ++r)
        if (AnsiUpperCase(Ansi(list.Cells(0, r))) == wanted) return r;
    return -1;
}

// Runs Form modally with Current pointing at it meanwhile.
TModalResult ShowTracked(TForm& form, TForm*& current) {
    // Current is a reference to the dialog's own FForm member, while the form lives on the
    // caller's stack. It has to be reset on the normal way out and on an exception alike, or the
    // member would point at a destroyed form.
    current = &form;
    try {
        const TModalResult result = form.ShowModal();
        current = nullptr;
        return result;
    } catch (...) {
        current = nullptr;
        throw;
    }
}

bool HasPrinter() {
    // The name list is tested first, so Printer() is not called when no printer is installed.
    return !Printers().PrinterNames().empty() && Printer() != nullptr;
}

// Without a printer the user is told so, under the dialog's caption.
bool HasPrinterOrSaySo(const std::u16string& caption) {
    if (HasPrinter()) return true;
    MessageBox(nullptr, u"No printers are installed.", caption, MB_OK | MB_ICONWARNING);
    return false;
}

// The printer choice of the print dialogs: the installed printers, the
// current one chosen.
TComboBox* MakePrinterBox(TForm& form, int32_t top) {
    MakeLabel(&form, u"Printer:", 12, top + 4);
    auto* box = MakeControl<TComboBox>(&form, "PrinterBox", 80, top, 260, 24);
    box->SetStyle(TComboBoxStyle::csDropDownList);
    const std::vector<std::string> names = Printers().PrinterNames();
    // When no installed name equals the current one, no item is selected here, and TakePrinter
    // then leaves the current printer alone unless the user picks one.
    const std::string current = Printers().CurrentPrinterName();
    for (size_t i = 0; i < names.size(); ++i) {
        box->Items().Add(names[i]);
        if (names[i] == current) box->SetItemIndex(static_cast<int32_t>(i));
    }
    return box;
}

// Makes the box's choice the current printer of the shared Printers() object, so it takes effect
// outside the dialog at once. An index of -1 (nothing chosen) changes nothing.
void TakePrinter(TComboBox& box) {
    const int32_t i = box.ItemIndex();
    if (i >= 0 && i < box.Items().Count()) Printers().SetCurrentPrinter(box.Items().Strings(i));
}

}  // namespace

// ---- backend dialogs ----

void SetDialogBackend(TDialogBackend* backend) {
    // Passing nullptr uninstalls the backend; later dialog calls then throw from DialogBackend().
    // The caller keeps ownership and must keep the backend alive while it is installed.
    gDialogBackend = backend;
}

TDialogBackend& DialogBackend() {
    if (!gDialogBackend) throw Exception("No user interface is installed");
    return *gDialogBackend;
}

int32_t MessageBox(TWinControl* owner, const std::u16string& text, const std::u16string& caption,
                   uint32_t flags) {
    return DialogBackend().MessageBox(owner, text, caption, flags);
}

bool InputQuery(const std::u16string& caption, const std::u16string& prompt,
                std::u16string& value) {
    return DialogBackend().InputQuery(caption, prompt, value);
}

bool TOpenDialog::Execute() {
    return DialogBackend().ExecuteFileDialog(*this, Kind());
}

// Splits at each bar, then pairs the parts as description and patterns. "PDF files (*.pdf)|*.pdf"
// gives one entry with the single pattern "*.pdf". An empty filter yields one empty part and
// therefore no entries.
std::vector<TFilterEntry> ParseFilter(const std::string& filter) {
    std::vector<TFilterEntry> entries;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = filter.find('|', start);
        // For the last part bar is npos, which as a substr count means "to the end of the string".
        parts.push_back(filter.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // Testing i + 1 drops a last description that has no patterns part, such as the empty one
    // after a trailing bar in "A|*.a|".
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        TFilterEntry entry;
        entry.Description = parts[i];
        const std::string& patterns = parts[i + 1];
        size_t from = 0;
        for (;;) {
            const size_t semi = patterns.find(';', from);
            std::string one = patterns.substr(from, semi == std::string::npos ? semi : semi - from);
            // Empty pieces are skipped, so "*.a;;*.b" gives two patterns. Blanks are not trimmed,
            // and an entry left with no patterns is still added.
            if (!one.empty()) entry.Patterns.push_back(one);
            if (semi == std::string::npos) break;
            from = semi + 1;
        }
        entries.push_back(entry);
    }
    return entries;
}

// ---- the font dialog ----

namespace {

struct TNamedColor {
    const char16_t* Name;
    TColor Color;
};

// The position in this table is also the item index in ColorBox: the constructor adds the names in
// this order and the OnChange handler looks the colour up by ItemIndex. The values keep red in the
// low byte, so Red is 0x0000FF.
const std::vector<TNamedColor>& FontColors() {
    static const std::vector<TNamedColor> colors = {
        {u"Black", 0x000000},  {u"Maroon", 0x000080},  {u"Green", 0x008000}, {u"Olive", 0x008080},
        {u"Navy", 0x800000},   {u"Purple", 0x800080},  {u"Teal", 0x808000},  {u"Gray", 0x808080},
        {u"Silver", 0xC0C0C0}, {u"Red", 0x0000FF},     {u"Lime", 0x00FF00},  {u"Yellow", 0x00FFFF},
        {u"Blue", 0xFF0000},   {u"Fuchsia", 0xFF00FF}, {u"Aqua", 0xFFFF00},  {u"White", 0xFFFFFF},
    };
    return colors;
}

// The order is a code: index 1 is italic, 2 is bold and 3 is both. The TFontForm constructor
// computes this index and Styles() decodes the row, so reordering the names would break both.
const std::vector<std::u16string>& StyleNames() {
    static const std::vector<std::u16string> names = {u"Regular", u"Italic", u"Bold",
                                                      u"Bold Italic"};
    return names;
}

// These are suggestions, not limits: a size typed in the edit, such as 13, is accepted when
// SizeChosen() allows it.
const std::vector<std::u16string>& SizeTexts() {
    static const std::vector<std::u16string> sizes = {u"8",  u"9",  u"10", u"11", u"12", u"14",
                                                      u"16", u"18", u"20", u"22", u"24", u"26",
                                                      u"28", u"36", u"48", u"72"};
    return sizes;
}

// The font dialog's form: each list writes its edit, each edit selects in
// its list, and the sample follows.
class TFontForm : public TForm {
  public:
    // The controls are filled from the font before Follow and the other handlers are attached, so
    // the filling does not run them. FColor starts as the font's colour and keeps it until a named
    // colour is picked.
    TFontForm(TFont& font, const TFontDialogOptions& options)
        : TForm(nullptr), FColor(font.Color()) {
        SetUpForm(*this, "FontDialog", u"Font", 440, 330);
        std::vector<std::u16string> families;
        for (const std::string& name : FontTableNames()) families.push_back(Wide(name));
        MakeLabel(this, u"Font:", 12, 8);
        FaceEdit = MakeControl<TEdit>(this, "FaceEdit", 12, 26, 160, 24);
        FaceList = MakeList(this, "FaceList", 12, 52, 160, 130, families);
        MakeLabel(this, u"Font style:", 182, 8);
        StyleEdit = MakeControl<TEdit>(this, "StyleEdit", 182, 26, 110, 24);
        StyleList = MakeList(this, "StyleList", 182, 52, 110, 130, StyleNames());
        MakeLabel(this, u"Size:", 302, 8);
        SizeEdit = MakeControl<TEdit>(this, "SizeEdit", 302, 26, 50, 24);
        SizeList = MakeList(this, "SizeList", 302, 52, 50, 130, SizeTexts());
        AddOkCancel(*this, 360, 26);
        auto* effects = MakeControl<TGroupBox>(this, "Effects", 12, 192, 160, 120);
        effects->SetCaption(u"Effects");
        StrikeOutBox = MakeCheck(effects, "StrikeOutBox", u"Strikeout", 10, 20, 140);
        UnderlineBox = MakeCheck(effects, "UnderlineBox", u"Underline", 10, 44, 140);
        MakeLabel(effects, u"Color:", 10, 70);
        ColorBox = MakeControl<TComboBox>(effects, "ColorBox", 10, 88, 140, 24);
        ColorBox->SetStyle(TComboBoxStyle::csDropDownList);
        for (const TNamedColor& c : FontColors()) ColorBox->Items().Add(Ansi(c.Name));
        auto* sample = MakeControl<TGroupBox>(this, "SampleGroup", 182, 192, 246, 120);
        sample->SetCaption(u"Sample");
        Sample = new TPaintBox(sample);
        Sample->SetParent(sample);
        Sample->SetBounds(8, 18, 230, 94);
        Sample->OnPaint = [this](TObject*) { PaintSample(); };
        // Hiding the group does not clear its controls. They are still loaded from the font below,
        // so Take gives back the same strikeout, underline and colour.
        if (!options.Contains(TFontDialogOption::fdEffects)) effects->SetVisible(false);

        // The font as given.
        if (!options.Contains(TFontDialogOption::fdNoFaceSel)) {
            // A name found in the list is shown in the list's spelling; any other name is shown as
            // it is. With fdNoFaceSel the edit stays empty, so FaceChosen() is false and Take
            // leaves the name alone unless the user enters one.
            const int32_t row = RowOf(*FaceList, Wide(font.Name()));
            FaceEdit->SetText(row >= 0 ? FaceList->Cells(0, row) : Wide(font.Name()));
        }
        const TFontStyles style = font.Style();
        // Bold counts 2 and italic 1, so a bold italic font gives 2 + 1 = 3, the index of "Bold
        // Italic" in StyleNames().
        const int32_t styleIndex = (style.Contains(TFontStyle::fsBold) ? 2 : 0) +
                                   (style.Contains(TFontStyle::fsItalic) ? 1 : 0);
        StyleEdit->SetText(StyleNames()[static_cast<size_t>(styleIndex)]);
        // Without a positive size the edit stays empty, which SizeChosen() reports as no size
        // chosen.
        if (!options.Contains(TFontDialogOption::fdNoSizeSel) && font.Size() > 0)
            SizeEdit->SetText(NumberText(font.Size()));
        StrikeOutBox->SetChecked(style.Contains(TFontStyle::fsStrikeOut));
        UnderlineBox->SetChecked(style.Contains(TFontStyle::fsUnderline));
        // A colour outside the table selects no item, but FColor still holds it, so OK returns it
        // unchanged.
        for (size_t i = 0; i < FontColors().size(); ++i)
            if (FontColors()[i].Color == FColor) ColorBox->SetItemIndex(static_cast<int32_t>(i));
        // Needs the edits' texts already set, because Follow starts by selecting the matching row
        // for each of them.
        Follow(*FaceList, *FaceEdit);
        Follow(*StyleList, *StyleEdit);
        Follow(*SizeList, *SizeEdit);
        ColorBox->OnChange = [this](TObject*) {
            const int32_t i = ColorBox->ItemIndex();
            if (i >= 0 && i < static_cast<int32_t>(FontColors().size()))
                FColor = FontColors()[static_cast<size_t>(i)].Color;
            Sample->Invalidate();
        };
        StrikeOutBox->OnClick = [this](TObject*) { Sample->Invalidate(); };
        UnderlineBox->OnClick = [this](TObject*) { Sample->Invalidate(); };
        SetActiveControl(FaceEdit);
    }

    // The chosen font into Font (a face or size not chosen leaves Font's).
    void Take(TFont& font) const {
        // A typed name that matches a list row takes the list's spelling, so "arial" becomes
        // "Arial" if the list has it so. A name not in the list is used as typed.
        const int32_t row = RowOf(*FaceList, FaceEdit->Text());
        if (FaceChosen())
            font.SetName(row >= 0 ? Ansi(FaceList->Cells(0, row)) : Ansi(FaceEdit->Text()));
        if (SizeChosen()) font.SetSize(NumberOf(SizeEdit->Text(), 0));
        // Style and colour are written unconditionally, unlike face and size, because the form
        // holds a value for them from the start.
        font.SetStyle(Styles());
        font.SetColor(FColor);
    }
    bool FaceChosen() const { return !FaceEdit->Text().empty(); }
    // Sizes from 1 to 1638 points (what a font's height holds).
    bool SizeChosen() const {
        // The fallback 0 makes empty or non-numeric text fail the range test in the same way as a
        // typed 0.
        const int32_t size = NumberOf(SizeEdit->Text(), 0);
        return size >= 1 && size <= 1638;
    }

    TEdit* FaceEdit;
    TStringGrid* FaceList;
    TEdit* StyleEdit;
    TStringGrid* StyleList;
    TEdit* SizeEdit;
    TStringGrid* SizeList;
    TCheckBox* StrikeOutBox;
    TCheckBox* UnderlineBox;
    TComboBox* ColorBox;
    TPaintBox* Sample;

  private:
    TFontStyles Styles() const {
        TFontStyles styles;
        // Text that is no style name gives row -1, which sets neither bold nor italic. The match
        // ignores case, so "bold" works as well as "Bold".
        const int32_t row = RowOf(*StyleList, StyleEdit->Text());
        if (row == 1 || row == 3) styles.Include(TFontStyle::fsItalic);
        if (row == 2 || row == 3) styles.Include(TFontStyle::fsBold);
        if (StrikeOutBox->Checked()) styles.Include(TFontStyle::fsStrikeOut);
        if (UnderlineBox->Checked()) styles.Include(TFontStyle::fsUnderline);
        return styles;
    }

    // List picks write Edit; Edit's text selects its row in List.
    void Follow(TStringGrid& list, TEdit& edit) {
        // The first selection is made before OnSelectCell is assigned, so it cannot write back to
        // the edit. Text that is not in the list leaves the list's row where it is.
        const int32_t row = RowOf(list, edit.Text());
        if (row >= 0) list.SetRow(row);
        // FSyncing breaks the circle of a row pick setting the text, whose change would select a
        // row again. The lambdas hold references to the list and the edit, which must therefore
        // live as long as the handlers are attached.
        list.OnSelectCell = [this, &list, &edit](TObject*, int32_t, int32_t r, bool&) {
            if (FSyncing) return;
            FSyncing = true;
            edit.SetText(list.Cells(0, r));
            FSyncing = false;
            Sample->Invalidate();
        };
        edit.OnChange = [this, &list, &edit](TObject*) {
            if (!FSyncing) {
                const int32_t r = RowOf(list, edit.Text());
                // Without the guard, selecting the row would run OnSelectCell and replace the text
                // being typed with the list's spelling, for example "arial" by "Arial" in the
                // middle of typing.
                FSyncing = true;
                if (r >= 0) list.SetRow(r);
                FSyncing = false;
            }
            // Runs even while FSyncing is set, since the text has changed in that case too and the
            // sample depends on it.
            Sample->Invalidate();
        };
    }

    void PaintSample() {
        TCanvas& canvas = Sample->Canvas();
        const TRect r = Sample->ClientRect();
        canvas.Brush().Color = clBtnFace;
        canvas.FillRect(r);
        TFont font;
        // Arial at 10 points is the starting point for the sample, so something can be drawn while
        // no face or a bad size is entered; Take then replaces what has been chosen.
        font.SetName("Arial");
        font.SetSize(10);
        Take(font);
        // The sample stays inside its box.
        if (font.Size() > 48) font.SetSize(48);
        // Changes just the local sample font. FColor keeps the original value, which is what
        // Execute returns.
        if (font.Color() == static_cast<TColor>(0x1FFFFFFF)) font.SetColor(clWindowText);
        canvas.Font().Assign(&font);
        const std::u16string text = u"AaBbYyZz";
        // Centres the text: in a box 230 wide, text 60 wide starts at (230 - 60) / 2 = 85. Text
        // wider than the box gives a negative start and is cut equally on both sides.
        canvas.TextOut((r.Width() - canvas.TextWidth(text)) / 2,
                       (r.Height() - canvas.TextHeight(text)) / 2, text);
    }

    // Held apart from ColorBox because the colour need not be one of the table's sixteen.
    TColor FColor;
    // Shared by the three list and edit pairs; set while one side of a pair is writing to the
    // other.
    bool FSyncing = false;
};

}  // namespace

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner) {}

bool TFontDialog::Execute() {
    // FFont is read when the form is built and written only after OK. On Cancel it stays as it
    // was, and so do the FFaceChosen and FSizeChosen flags from an earlier run.
    TFontForm form(FFont, Options);
    if (!Title.empty()) form.SetCaption(Title);
    if (ShowTracked(form, FForm) != mrOk) return false;
    FFaceChosen = form.FaceChosen();
    FSizeChosen = form.SizeChosen();
    form.Take(FFont);
    return true;
}

// ---- the colour dialog ----

namespace {

// The basic colours, row by row (as RGB; TColor keeps blue in the high byte).
constexpr uint32_t kBasicRgb[48] = {
    0xFF8080, 0xFFFF80, 0x80FF80, 0x00FF80, 0x80FFFF, 0x0080FF, 0xFF80C0, 0xFF80FF,
    0xFF0000, 0xFFFF00, 0x80FF00, 0x00FF40, 0x00FFFF, 0x0080C0, 0x8080C0, 0xFF00FF,
    0x804040, 0xFF8040, 0x00FF00, 0x008080, 0x004080, 0x8080FF, 0x800040, 0xFF0080,
    0x800000, 0xFF8000, 0x008000, 0x008040, 0x0000FF, 0x0000A0, 0x800080, 0x8000FF,
    0x400000, 0x804000, 0x004000, 0x004040, 0x000080, 0x000040, 0x400040, 0x400080,
    0x000000, 0x808000, 0x808040, 0x808080, 0x408080, 0xC0C0C0, 0x400040, 0xFFFFFF,
};
// Columns times rows must equal the 48 entries of kBasicRgb, because BasicColor indexes the table
// without a range check.
constexpr int32_t kBasicCols = 8;
constexpr int32_t kBasicRows = 6;

// Swaps the red and blue bytes. Column 1, row 2 is entry 2 * 8 + 1 = 17, 0xFF8040, which becomes
// 0x4080FF as a TColor.
TColor BasicColor(int32_t col, int32_t row) {
    const uint32_t rgb = kBasicRgb[row * kBasicCols + col];
    return static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// The colour dialog's form: the grid and the edits follow each other, the
// sample shows the colour.
class TColorForm : public TForm {
  public:
    // ColorToRGB resolves system colours, and the mask leaves 24 bits, so FColor can be compared
    // directly with BasicColor's results.
    explicit TColorForm(TColor color) : TForm(nullptr), FColor(ColorToRGB(color) & 0xFFFFFF) {
        SetUpForm(*this, "ColorDialog", u"Color", 440, 204);
        MakeLabel(this, u"Basic colors:", 12, 8);
        // Each of the 8 columns is given 27 pixels, one more than its width of 26, and each of the
        // 6 rows 25 for a height of 24, with 4 left over for the edges: 220 by 154.
        BasicColors = MakeControl<TDrawGrid>(this, "BasicColors", 12, 26, 8 * 27 + 4, 6 * 25 + 4);
        BasicColors->SetColCount(kBasicCols);
        BasicColors->SetRowCount(kBasicRows);
        BasicColors->SetFixedCols(0);
        BasicColors->SetFixedRows(0);
        BasicColors->SetDefaultColWidth(26);
        BasicColors->SetDefaultRowHeight(24);
        BasicColors->SetColor(clBtnFace);
        ColorSample = MakeControl<TPanel>(this, "ColorSample", 244, 26, 80, 66);
        ColorSample->SetCaption(u"");
        ColorSample->SetBevelOuter(TPanelBevel::bvLowered);
        const char* names[3] = {"RedEdit", "GreenEdit", "BlueEdit"};
        const char16_t* captions[3] = {u"Red:", u"Green:", u"Blue:"};
        for (int i = 0; i < 3; ++i) {
            MakeLabel(this, captions[i], 244, 106 + 30 * i + 4, 50);
            Parts[i] = MakeControl<TEdit>(this, names[i], 294, 106 + 30 * i, 40, 24);
            Parts[i]->SetMaxLength(3);
        }
        AddOkCancel(*this, 342, 26);
        ShowParts();
        // Runs before OnSelectCell is assigned, so moving to the cell does not touch FColor. When
        // a colour occurs twice, the later cell is focused last: 0x400040 is in column 6 of both
        // row 4 and row 5, and row 5 is where it ends.
        for (int32_t r = 0; r < kBasicRows; ++r)
            for (int32_t c = 0; c < kBasicCols; ++c)
                if (BasicColor(c, r) == FColor) BasicColors->FocusCell(c, r);
        BasicColors->OnDrawCell = [this](TObject*, int32_t col, int32_t row, const TRect& rect,
                                         TGridDrawState) { DrawBasic(col, row, rect); };
        // The whole grid is repainted because the black frame has to leave the old colour's cell
        // as well as appear on the new one.
        BasicColors->OnSelectCell = [this](TObject*, int32_t col, int32_t row, bool&) {
            FColor = BasicColor(col, row);
            ShowParts();
            BasicColors->Invalidate();
        };
        // A click on the current cell moves nothing but takes its colour too.
        BasicColors->OnClick = [this](TObject*) {
            FColor = BasicColor(BasicColors->Col(), BasicColors->Row());
            ShowParts();
            BasicColors->Invalidate();
        };
        for (TEdit* part : Parts)
            part->OnChange = [this](TObject*) {
                // ShowParts writes the edits one after another. Without this test the first write
                // would run TakeParts, which would mix the new red with the old green and blue and
                // overwrite FColor before the other two are written.
                if (FSyncing) return;
                TakeParts();
                BasicColors->Invalidate();
            };
        SetActiveControl(BasicColors);
    }

    TColor ChosenColor() const { return FColor; }

    TDrawGrid* BasicColors;
    TPanel* ColorSample;
    // Index i stands for byte i of a TColor: red, green, then blue. ShowParts and TakeParts both
    // shift by 8 * i on that basis.
    TEdit* Parts[3];

  private:
    // The colour into the edits and the sample.
    void ShowParts() {
        FSyncing = true;
        for (int i = 0; i < 3; ++i)
            Parts[i]->SetText(NumberText(static_cast<int32_t>((FColor >> (8 * i)) & 0xFF)));
        FSyncing = false;
        ColorSample->SetColor(FColor);
        ColorSample->Invalidate();
    }
    // The edits' numbers (0 to 255; what is not a number counts 0) as the colour.
    void TakeParts() {
        // Parts of 255, 128 and 64 give 0x4080FF. The edits are not rewritten, so a typed 300
        // stays visible while it counts as 255.
        uint32_t color = 0;
        for (int i = 0; i < 3; ++i)
            color |= static_cast<uint32_t>(std::clamp(NumberOf(Parts[i]->Text(), 0), 0, 255))
                     << (8 * i);
        FColor = static_cast<TColor>(color);
        ColorSample->SetColor(FColor);
        ColorSample->Invalidate();
    }
    void DrawBasic(int32_t col, int32_t row, const TRect& rect) {
        TCanvas& canvas = BasicColors->Canvas();
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().Color = clBtnFace;
        canvas.FillRect(rect);
        // The coloured square sits 3 pixels inside the cell. The chosen colour's frame goes round
        // the whole cell, the grey one round the square itself. Colours are compared, not
        // positions, so a colour that occurs twice is framed in both places.
        const TColor color = BasicColor(col, row);
        const TRect swatch{rect.Left + 3, rect.Top + 3, rect.Right - 3, rect.Bottom - 3};
        canvas.Brush().Color = color;
        canvas.FillRect(swatch);
        // The colour shown now is framed black, the others grey.
        canvas.Brush().Color = color == FColor ? clBlack : clGray;
        canvas.FrameRect(color == FColor ? rect : swatch);
    }

    TColor FColor;
    bool FSyncing = false;
};

}  // namespace

bool TColorDialog::Execute() {
    // Color is replaced only after OK; on Cancel it keeps its old value.
    TColorForm form(Color);
    if (!Title.empty()) form.SetCaption(Title);
    if (ShowTracked(form, FForm) != mrOk) return false;
    Color = form.ChosenColor();
    return true;
}

// ---- the print dialogs ----

bool ChooseFileToPrint() {
    // Answers whether printing may go on: true at once for a printer that does not ask for a file,
    // false when the save dialog is cancelled. It works on the current printer, so the user's
    // choice must be made current first.
    const std::string name = Printers().CurrentPrinterName();
    if (!Printers().AsksForFile(name)) return true;
    TSaveDialog save(nullptr);
    save.Title = u"Print to File";
    save.Filter = "PDF files (*.pdf)|*.pdf";
    save.DefaultExt = "pdf";
    save.Options.Include(TOpenOption::ofOverwritePrompt);
    if (!save.Execute()) return false;
    Printers().SetFileToPrint(name, save.FileName);
    return true;
}

bool TPrintDialog::Execute() {
    const std::u16string caption = Title.empty() ? u"Print" : Title;
    if (!HasPrinterOrSaySo(caption)) return false;
    TForm form(nullptr);
    SetUpForm(form, "PrintDialog", caption, 460, 250);
    TComboBox* printerBox = MakePrinterBox(form, 12);
    auto* range = MakeControl<TGroupBox>(&form, "RangeGroup", 12, 48, 250, 120);
    range->SetCaption(u"Print range");
    TRadioButton* all = MakeRadio(range, "AllButton", u"All", 10, 20, 200);
    TRadioButton* pages = MakeRadio(range, "PagesButton", u"Pages", 10, 46, 70);
    MakeLabel(range, u"from:", 84, 48);
    TEdit* fromEdit = MakeControl<TEdit>(range, "FromEdit", 122, 44, 40, 24);
    MakeLabel(range, u"to:", 170, 48);
    TEdit* toEdit = MakeControl<TEdit>(range, "ToEdit", 194, 44, 40, 24);
    TRadioButton* selection = MakeRadio(range, "SelectionButton", u"Selection", 10, 76, 200);
    // The options decide whether page and selection printing are offered. The two page edits
    // follow the Pages button, so they cannot be typed in when it is disabled.
    pages->SetEnabled(Options.Contains(TPrintDialogOption::poPageNums));
    fromEdit->SetEnabled(pages->Enabled());
    toEdit->SetEnabled(pages->Enabled());
    selection->SetEnabled(Options.Contains(TPrintDialogOption::poSelection));
    // Filled before the OnChange handlers are attached; afterwards, setting these texts would
    // switch the choice to Pages.
    fromEdit->SetText(NumberText(FromPage));
    toEdit->SetText(NumberText(ToPage));
    // The stored range is used only if its button is enabled. prSelection without poSelection, for
    // example, falls back to All.
    if (PrintRange == TPrintRange::prSelection && selection->Enabled())
        selection->SetChecked(true);
    else if (PrintRange == TPrintRange::prPageNums && pages->Enabled())
        pages->SetChecked(true);
    else
        all->SetChecked(true);
    // Typing a page number chooses the page range.
    fromEdit->OnChange = [pages](TObject*) { pages->SetChecked(true); };
    toEdit->OnChange = [pages](TObject*) { pages->SetChecked(true); };
    auto* copiesGroup = MakeControl<TGroupBox>(&form, "CopiesGroup", 272, 48, 176, 120);
    copiesGroup->SetCaption(u"Copies");
    MakeLabel(copiesGroup, u"Number of copies:", 10, 24);
    TEdit* copiesEdit = MakeControl<TEdit>(copiesGroup, "CopiesEdit", 120, 20, 46, 24);
    copiesEdit->SetText(NumberText(std::max(1, Copies)));
    TCheckBox* collate = MakeCheck(copiesGroup, "CollateBox", u"Collate", 10, 56, 150);
    collate->SetChecked(Collate);
    AddOkCancel(form, 260, 180);
    form.SetActiveControl(printerBox);
    if (ShowTracked(form, FForm) != mrOk) return false;
    // Must come before ChooseFileToPrint, which asks about the current printer. The range, copies
    // and collate properties are written after both, so cancelling the file choice leaves them
    // alone.
    TakePrinter(*printerBox);
    if (!ChooseFileToPrint()) return false;
    PrintRange = selection->Checked() ? TPrintRange::prSelection
                 : pages->Checked()   ? TPrintRange::prPageNums
                                      : TPrintRange::prAllPages;
    if (PrintRange == TPrintRange::prPageNums) {
        // Page numbers outside MinPage..MaxPage are brought inside.
        const int32_t lo = std::max(1, MinPage), hi = std::max(lo, MaxPage);
        // The upper bound is raised to at least the lower one, as std::clamp requires. With pages
        // 1 to 10, entries of "7" and "3" give FromPage 7 and ToPage 7, because ToPage is clamped
        // from FromPage upwards. Empty or non-numeric edits take the first and last page.
        FromPage = std::clamp(NumberOf(fromEdit->Text(), lo), lo, hi);
        ToPage = std::clamp(NumberOf(toEdit->Text(), hi), FromPage, hi);
    }
    // Empty or non-numeric text and 0 all give one copy; larger numbers stop at 9999.
    Copies = std::clamp(NumberOf(copiesEdit->Text(), 1), 1, 9999);
    Collate = collate->Checked();
    return true;
}

bool TPrinterSetupDialog::Execute() {
    const std::u16string caption = Title.empty() ? u"Print Setup" : Title;
    if (!HasPrinterOrSaySo(caption)) return false;
    TForm form(nullptr);
    SetUpForm(form, "PrinterSetupDialog", caption, 460, 210);
    TComboBox* printerBox = MakePrinterBox(form, 12);
    MakeLabel(&form, u"Paper:", 12, 52);
    auto* paperBox = MakeControl<TComboBox>(&form, "PaperBox", 80, 48, 260, 24);
    paperBox->SetStyle(TComboBoxStyle::csDropDownList);
    auto* orientation = MakeControl<TGroupBox>(&form, "OrientationGroup", 12, 84, 200, 80);
    orientation->SetCaption(u"Orientation");
    TRadioButton* portrait = MakeRadio(orientation, "PortraitButton", u"Portrait", 10, 22, 150);
    TRadioButton* landscape = MakeRadio(orientation, "LandscapeButton", u"Landscape", 10, 48, 150);
    // Runs parallel to paperBox's items: the box's index is used to look up the paper after OK, so
    // the two must be refilled together.
    std::vector<TPrinterPaper> papers;
    // The papers and orientation of the printer chosen in the box.
    auto showPrinter = [&] {
        // Making the choice current first is what lets Printer() answer for the printer in the
        // box. The current printer therefore changes while the dialog is still open.
        TakePrinter(*printerBox);
        TPrinter* printer = Printer();
        paperBox->Items().Clear();
        papers = printer ? printer->Papers() : std::vector<TPrinterPaper>{};
        const TDevMode mode = printer ? printer->DevMode() : TDevMode{};
        for (size_t i = 0; i < papers.size(); ++i) {
            paperBox->Items().Add(papers[i].Name);
            // Papers with code 0 are not matched, so they are not preselected. If nothing matches,
            // the box has no choice made here, and OK without one leaves the printer's paper as it
            // is.
            if (papers[i].Code != 0 && papers[i].Code == mode.PaperSize)
                paperBox->SetItemIndex(static_cast<int32_t>(i));
        }
        const bool land = printer && printer->Orientation() == TPrinterOrientation::poLandscape;
        (land ? landscape : portrait)->SetChecked(true);
    };
    // Remembered before the box can change the current printer, so that Cancel can put it back.
    const std::string before = Printers().CurrentPrinterName();
    showPrinter();
    // Captures locals by reference, which works because the modal run ends before this function
    // returns.
    printerBox->OnChange = [&](TObject*) { showPrinter(); };
    AddOkCancel(form, 260, 100);
    form.SetActiveControl(printerBox);
    if (ShowTracked(form, FForm) != mrOk) {
        Printers().SetCurrentPrinter(before);
        return false;
    }
    TakePrinter(*printerBox);
    TPrinter* printer = Printer();
    if (!printer) return false;
    const int32_t paper = paperBox->ItemIndex();
    if (paper >= 0 && paper < static_cast<int32_t>(papers.size())) {
        TDevMode mode = printer->DevMode();
        const TPrinterPaper& chosen = papers[static_cast<size_t>(paper)];
        // The flags tell which members of the mode are to be used; adding them with |= keeps those
        // already set. A paper without a code is passed as DMPAPER_USER and described by its width
        // and length.
        mode.Fields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
        mode.PaperSize = static_cast<int16_t>(chosen.Code != 0 ? chosen.Code : DMPAPER_USER);
        mode.PaperWidth = static_cast<int16_t>(chosen.Width);
        mode.PaperLength = static_cast<int16_t>(chosen.Height);
        printer->SetDevMode(mode);
    }
    // Applied after the mode is written, so the orientation chosen here has the last word. It is
    // set even when no paper was selected.
    printer->SetOrientation(landscape->Checked() ? TPrinterOrientation::poLandscape
                                                 : TPrinterOrientation::poPortrait);
    return true;
}

// ---- find and replace ----

TFindDialog::TFindDialog(TComponent* owner) : TCommonDialog(owner) {}

// The form is made without an owner, so it is deleted here. OnHide is cleared first, or hiding
// during the deletion could call OnClose for a dialog that is being destroyed.
TFindDialog::~TFindDialog() {
    if (FForm) {
        FForm->OnHide = nullptr;
        delete FForm;
        FForm = nullptr;
    }
}

// Runs once, from the first Execute, with FForm already created. Title is read here only, so
// changing it later does not change the caption of a form already built.
void TFindDialog::BuildForm() {
    SetUpForm(*FForm, "FindDialog", Title.empty() ? u"Find" : Title, 380, 130);
    MakeLabel(FForm, u"Find what:", 10, 14);
    FindEdit = MakeControl<TEdit>(FForm, "FindEdit", 90, 10, 180, 24);
    WholeWordBox = MakeCheck(FForm, "WholeWordBox", u"Match whole word only", 10, 50, 160);
    MatchCaseBox = MakeCheck(FForm, "MatchCaseBox", u"Match case", 10, 76, 160);
    auto* direction = MakeControl<TGroupBox>(FForm, "DirectionGroup", 176, 42, 94, 60);
    direction->SetCaption(u"Direction");
    UpButton = MakeRadio(direction, "UpButton", u"Up", 8, 18, 80);
    DownButton = MakeRadio(direction, "DownButton", u"Down", 8, 36, 80);
    FindNextButton = MakeButton(FForm, "FindNextButton", u"Find Next", 280, 10);
    CancelButton = MakeButton(FForm, "CancelButton", u"Cancel", 280, 42);
}

// Does not call the base version, so it has to make every control that TFindDialog uses without a
// test: the find edit, both check boxes, Find Next and Cancel. It makes no direction buttons,
// which is why the shared code tests UpButton.
void TReplaceDialog::BuildForm() {
    SetUpForm(*FForm, "ReplaceDialog", Title.empty() ? u"Replace" : Title, 380, 160);
    MakeLabel(FForm, u"Find what:", 10, 14);
    FindEdit = MakeControl<TEdit>(FForm, "FindEdit", 94, 10, 176, 24);
    MakeLabel(FForm, u"Replace with:", 10, 44);
    ReplaceEdit = MakeControl<TEdit>(FForm, "ReplaceEdit", 94, 40, 176, 24);
    WholeWordBox = MakeCheck(FForm, "WholeWordBox", u"Match whole word only", 10, 100, 170);
    MatchCaseBox = MakeCheck(FForm, "MatchCaseBox", u"Match case", 10, 126, 170);
    FindNextButton = MakeButton(FForm, "FindNextButton", u"Find Next", 280, 10);
    ReplaceButton = MakeButton(FForm, "ReplaceButton", u"Replace", 280, 42);
    ReplaceAllButton = MakeButton(FForm, "ReplaceAllButton", u"Replace All", 280, 74);
    CancelButton = MakeButton(FForm, "CancelButton", u"Cancel", 280, 106);
    // Connected here because TFindDialog::Execute connects only Find Next and Cancel.
    ReplaceButton->OnClick = [this](TObject*) { Pressed(TFindOption::frReplace); };
    ReplaceAllButton->OnClick = [this](TObject*) { Pressed(TFindOption::frReplaceAll); };
}

// Not modal: it answers true once the form is shown, and results arrive later through OnFind,
// OnReplace and OnClose. The form is built on the first call and reused, and a call while it is
// visible reloads the controls and brings back the focus.
bool TFindDialog::Execute() {
    if (!FForm) {
        FForm = new TForm(nullptr);
        BuildForm();
        FindNextButton->SetDefault(true);
        CancelButton->SetCancel(true);
        FindNextButton->OnClick = [this](TObject*) { Pressed(TFindOption::frFindNext); };
        CancelButton->OnClick = [this](TObject*) { CloseDialog(); };
        FindEdit->OnChange = [this](TObject*) { UpdateButtons(); };
        // Hooked to hiding rather than to the Cancel button, so OnClose is reported whichever way
        // the form is hidden.
        FForm->OnHide = [this](TObject*) {
            if (OnClose) OnClose(this);
        };
    }
    ShowOptions();
    FForm->SetActiveControl(FindEdit);
    if (!FForm->Visible()) {
        FForm->Show();
        // Fires only when a hidden form becomes visible, not when Execute is called again on an
        // open dialog.
        if (OnShow) OnShow(this);
    }
    if (FindEdit->CanFocus()) FindEdit->SetFocus();
    FindEdit->SelectAll();
    return true;
}

void TFindDialog::ShowOptions() {
    FindEdit->SetText(FindText);
    WholeWordBox->SetChecked(Options.Contains(TFindOption::frWholeWord));
    MatchCaseBox->SetChecked(Options.Contains(TFindOption::frMatchCase));
    WholeWordBox->SetVisible(!Options.Contains(TFindOption::frHideWholeWord));
    MatchCaseBox->SetVisible(!Options.Contains(TFindOption::frHideMatchCase));
    WholeWordBox->SetEnabled(!Options.Contains(TFindOption::frDisableWholeWord));
    MatchCaseBox->SetEnabled(!Options.Contains(TFindOption::frDisableMatchCase));
    // Null for the replace dialog, which has no direction group. Without frDown, Up is checked.
    if (UpButton) {
        (Options.Contains(TFindOption::frDown) ? DownButton : UpButton)->SetChecked(true);
        const bool upDown = !Options.Contains(TFindOption::frDisableUpDown);
        UpButton->SetEnabled(upDown);
        DownButton->SetEnabled(upDown);
        UpButton->Parent()->SetVisible(!Options.Contains(TFindOption::frHideUpDown));
    }
    // Called directly so that the buttons fit the text even if setting it reported no change.
    UpdateButtons();
}

void TReplaceDialog::ShowOptions() {
    TFindDialog::ShowOptions();
    ReplaceEdit->SetText(ReplaceText);
}

namespace {

// A button shows its new state at once (greyed or not).
void EnableButton(TButton& button, bool enabled) {
    // Skips the repaint when nothing changes, since this runs on each edit of the search text.
    if (button.Enabled() == enabled) return;
    button.SetEnabled(enabled);
    button.Invalidate();
}

}  // namespace

void TFindDialog::UpdateButtons() {
    EnableButton(*FindNextButton, !FindEdit->Text().empty());
}

void TReplaceDialog::UpdateButtons() {
    TFindDialog::UpdateButtons();
    EnableButton(*ReplaceButton, !FindEdit->Text().empty());
    EnableButton(*ReplaceAllButton, !FindEdit->Text().empty());
}

void TFindDialog::TakeOptions() {
    FindText = FindEdit->Text();
    // ReplaceText exists only in the descendant, so the cast picks it up while both dialogs share
    // this method.
    if (auto* replace = dynamic_cast<TReplaceDialog*>(this))
        replace->ReplaceText = replace->ReplaceEdit->Text();
    auto take = [this](TFindOption option, bool on) {
        if (on)
            Options.Include(option);
        else
            Options.Exclude(option);
    };
    // Disabled or hidden boxes are read too; ShowOptions loaded them from Options, so those
    // settings come back as they were.
    take(TFindOption::frWholeWord, WholeWordBox->Checked());
    take(TFindOption::frMatchCase, MatchCaseBox->Checked());
    // The replace dialog has no direction: it searches downwards.
    take(TFindOption::frDown, !UpButton || DownButton->Checked());
}

// Brings the properties up to date before any handler runs, so the handler can read FindText,
// ReplaceText and Options from the dialog.
void TFindDialog::Pressed(TFindOption set) {
    if (FindEdit->Text().empty()) return;
    TakeOptions();
    // All three action flags are cleared first so that just the pressed one is set. OnReplace
    // serves both Replace and Replace All, and the handler tells them apart by this flag.
    Options.Exclude(TFindOption::frFindNext);
    Options.Exclude(TFindOption::frReplace);
    Options.Exclude(TFindOption::frReplaceAll);
    Options.Include(set);
    if (set == TFindOption::frFindNext) {
        if (OnFind) OnFind(this);
    } else if (auto* replace = dynamic_cast<TReplaceDialog*>(this)) {
        if (replace->OnReplace) replace->OnReplace(this);
    }
}

// Hides the form but keeps it and its controls for the next Execute. Hiding leads to OnClose
// through OnHide; a form that is already hidden is left alone.
void TFindDialog::CloseDialog() {
    if (FForm && FForm->Visible()) FForm->Hide();
}

bool TFindDialog::Visible() const {
    // False before the first Execute, when there is no form yet.
    return FForm && FForm->Visible();
}

}  // namespace platform
