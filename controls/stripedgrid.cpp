// The striped data grid: its look (stripes, highlighting, gradient titles,
// glyphs, check boxes, pictures, memo text, ellipses), column widths, keys,
// mouse, row selection and cell hints.
#include "controls/stripedgrid.h"

#include <algorithm>
#include <array>

#include "platform/data/dberrors.h"
#include "platform/data/fields.h"
#include "platform/graphics/imagefile.h"
#include "platform/system/codepage.h"
#include "platform/ui/drawing.h"

using namespace platform;

namespace controls {

namespace {

// The glyph painters pass these two as the colour to leave out, so the cell's fill shows through
// those pixels. Title glyphs and BLOB glyphs use different ones; mixing them up would paint the
// glyph's backdrop as a solid box.
constexpr TColor kTitleGlyphTransparent = 0xC0C0C0;
constexpr TColor kBlobGlyphTransparent = 0x008080;
// Counted in bytes of the 8-bit text, because CellText crops before it widens the text. With code
// page 1252 one byte is one character, so no character can be cut in half.
constexpr int32_t kCroppedMemoLength = 100;

// The values index the name table in Glyph, so both lists must keep the same order and length. A
// new glyph needs an entry here and its name at the same place there.
enum TGlyph : int32_t {
    kBlob = 0,
    kMemo = 1,
    kPict = 2,
    kOle = 3,
    kArrowAsc = 4,
    kArrowDesc = 5,
    kFilter = 6,
    kFilterAsc = 7,
    kFilterDesc = 8,
};

// The glyphs every grid shares, loaded on first use.
TBitmap& Glyph(int32_t Index) {
    // A function-local static is built once, on the first call, and C++ guards that against two
    // threads at once. If loading throws, nothing is kept and the next call tries again. The names
    // are registered first, since LoadNamedImage looks the images up by name.
    static const auto kGlyphs = [] {
        RegisterGridGlyphs();
        static const char* const kNames[] = {"ZUV_BLOB",   "ZUV_MEMO",      "ZUV_PICT",
                                             "ZUV_OLE",    "ZUV_ARROWASC",  "ZUV_ARROWDESC",
                                             "ZUV_FILTER", "ZUV_FILTERASC", "ZUV_FILTERDESC"};
        std::array<std::unique_ptr<TBitmap>, std::size(kNames)> glyphs;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            glyphs[i] = GraphicsBackend().CreateBitmap();
            LoadNamedImage(kNames[i], *glyphs[i]);
        }
        return glyphs;
    }();
    // The index is not checked here. GetBlobGlyphIndex and PaintTitleContent use -1 for "no
    // glyph", and their callers or code must test for it before coming here.
    return *kGlyphs[static_cast<size_t>(Index)];
}

// Field texts, captions and filters are held as 8-bit strings while the canvas measures and draws
// UTF-16, so text passes through here before it is drawn.
std::u16string Wide(const std::string& Text) {
    return MultiByteToWide(1252, Text);
}

// The field types whose bytes DrawColumnCell tries to show as a picture. Memos are left out
// because CellText handles them, and GetBlobGlyphIndex has its own, wider list that also takes
// ftBytes and ftVarBytes.
bool IsBlobType(TFieldType Type) {
    switch (Type) {
        case TFieldType::ftBlob:
        case TFieldType::ftGraphic:
        case TFieldType::ftParadoxOle:
        case TFieldType::ftDBaseOle:
        case TFieldType::ftTypedBinary:
            return true;
        default:
            return false;
    }
}

bool IsMemoType(TFieldType Type) {
    return Type == TFieldType::ftMemo || Type == TFieldType::ftFmtMemo;
}

// The text before the first carriage return (all of it without one).
std::string FirstLine(const std::string& Text) {
    // "ab\r\ncd" gives "ab"; the line feed goes with the rest. A line feed alone does not end the
    // line.
    const size_t at = Text.find('\r');
    return at == std::string::npos ? Text : Text.substr(0, at);
}

// Text cut to Width with "..." at its end.
std::u16string EndEllipsis(TCanvas& Canvas, const std::u16string& Text, int32_t Width) {
    if (Canvas.TextWidth(Text) <= Width) return Text;
    // Drops one character at a time and measures again with the dots, since characters differ in
    // width. With 10-pixel letters, dots 12 pixels wide together and Width 40, "ABCDEF" becomes
    // "AB..." (32 pixels), as "ABC..." would need 42. If not even the dots fit they are returned
    // all the same, and the clipping in WriteCellText cuts them.
    std::u16string cut = Text;
    while (!cut.empty() && Canvas.TextWidth(cut + u"...") > Width) cut.pop_back();
    return cut + u"...";
}

// Text cut in the middle with "...", keeping the part from its last path
// separator on.
std::u16string PathEllipsis(TCanvas& Canvas, const std::u16string& Text, int32_t Width) {
    if (Canvas.TextWidth(Text) <= Width) return Text;
    // "C:\data\report.txt" splits into the head "C:\data" and the tail "\report.txt". The head is
    // shortened from its end, giving for example "C:\da...\report.txt". A text without a separator
    // is treated as plain text.
    const size_t at = Text.find_last_of(u"\\/");
    if (at == std::u16string::npos) return EndEllipsis(Canvas, Text, Width);
    const std::u16string tail = Text.substr(at);
    std::u16string head = Text.substr(0, at);
    while (!head.empty() && Canvas.TextWidth(head + u"..." + tail) > Width) head.pop_back();
    // The head is used up, so the dots and the tail are tried alone. If those are still too wide,
    // the tail loses characters at its end and gets a second set of dots.
    if (head.empty()) return EndEllipsis(Canvas, u"..." + tail, Width);
    return head + u"..." + tail;
}

}  // namespace

// ---- TRowParams and the style classes ----

void TRowParams::SetColour(TColor Value) {
    // Setting the present colour again costs no repaint. The grid pointer may be null, in which
    // case the colour is just stored.
    if (FColour == Value) return;
    FColour = Value;
    if (FGrid) FGrid->Invalidate();
}

// Both styles start from the grid's font, so the grid's base part must be complete before this
// runs. That holds because the grid makes its style object in its own constructor body.
TzuvDBGridHighlighting::TzuvDBGridHighlighting(TzuvDBGrid* Grid)
    : FGrid(Grid), FSelected(Grid), FActive(Grid) {
    FSelected.SetColour(0xFFFF00);
    FSelected.Font().Assign(&Grid->Font());
    FActive.SetColour(0x00FFFF);
    FActive.Font().Assign(&Grid->Font());
    // Bold is added to the styles the font already has, so an italic grid font gives a bold italic
    // active row.
    FActive.Font().SetStyle(FActive.Font().Style() + TFontStyles{TFontStyle::fsBold});
}

void TzuvDBGridHighlighting::SetUseSelected(bool Value) {
    if (FUseSelected == Value) return;
    FUseSelected = Value;
    // In the designer the value is stored without a repaint; at run time the rows must be redrawn
    // because ApplyCellParams and PaintDataCell read this switch while painting.
    if (!FGrid->ComponentState().Contains(TComponentStateItem::csDesigning)) FGrid->Invalidate();
}

TzuvDBGridStripes::TzuvDBGridStripes(TzuvDBGrid* Grid) : FEvenRows(Grid), FOddRows(Grid) {
    FEvenRows.SetColour(0xE5E5E5);
    FEvenRows.Font().Assign(&Grid->Font());
    FOddRows.SetColour(0xA6CAF0);
    FOddRows.Font().Assign(&Grid->Font());
}

// The members receive the grid pointer while the grid is still in its constructor. They may use
// what the base class provides, such as Font and Invalidate, but not the grid's own later members.
TzuvDBGridStyle::TzuvDBGridStyle(TzuvDBGrid* Grid)
    : FGrid(Grid), FTitle(Grid), FHighlighting(Grid), FStripes(Grid) {}

void TzuvDBGridStyle::SetUseStripes(bool Value) {
    if (FUseStripes == Value) return;
    FUseStripes = Value;
    FGrid->Invalidate();
}

void TzuvDBGridStyle::SetTitleHeight(int32_t Value) {
    FTitleHeight = Value;
    // ApplyTitleHeight reads the height back from this object, so the field must be set before the
    // call. It may add the width of a title line, so the row can end up higher than Value.
    FGrid->ApplyTitleHeight();
    FGrid->Invalidate();
}

// ---- TzuvDBColumn ----

void TzuvDBColumn::SetWidth(int32_t Value) {
    auto* grid = dynamic_cast<TzuvDBGrid*>(FGrid);
    // A width set by anyone but AutoSizeColumns makes the remembered natural widths stale, so they
    // are dropped for all columns and the next pass takes the present widths as the new base.
    // During AutoSizeColumns they must stay: otherwise each pass would scale the result of the one
    // before and the proportions would drift.
    if (grid && !grid->FAutoSizing) {
        for (int32_t i = 0; i < grid->Columns().Count(); ++i)
            if (auto* column = dynamic_cast<TzuvDBColumn*>(grid->Columns().Items(i)))
                column->FNaturalWidth = -1;
    }
    TColumn::SetWidth(Value);
}

void TzuvDBColumn::SetFiltered(bool Value) {
    if (FFiltered == Value) return;
    FFiltered = Value;
    if (auto* grid = dynamic_cast<TzuvDBGrid*>(FGrid)) grid->RepaintTitles();
}

void TzuvDBColumn::SetSortType(TzuvSortType Value) {
    if (FSortType == Value) return;
    FSortType = Value;
    if (auto* grid = dynamic_cast<TzuvDBGrid*>(FGrid)) {
        // The new sort type is already stored when the handler runs, so the handler can read it
        // from the column and sort by it. The titles are repainted afterwards and show the arrow
        // that fits the state the handler left.
        if (grid->OnSortChanged) grid->OnSortChanged(grid, this);
        grid->RepaintTitles();
    }
}

void TzuvDBColumn::Assign(const TPersistent* Source) {
    if (const auto* other = dynamic_cast<const TzuvDBColumn*>(Source)) {
        // The sort type goes through its setter, so a differing value also fires OnSortChanged on
        // this column's grid and repaints the titles. The tag and the ellipsis mode are stored
        // directly.
        SetSortType(other->FSortType);
        FTag = other->FTag;
        FTextEllipsis = other->FTextEllipsis;
        return;
    }
    TColumn::Assign(Source);
}

void TzuvDBColumn::RestoreDefaults() {
    TColumn::RestoreDefaults();
    // -1 marks the natural width as unknown; AutoSizeColumns then takes it from the column's
    // width, here the restored default.
    FNaturalWidth = -1;
}

// The default draws nothing and leaves the handled flag alone, so DrawCell goes on with the normal
// painting. An override that sets the flag stops that step for the cell.
void TzuvDBColumn::CustomDrawCell(TCanvas&, const TRect&, bool&, TGridDrawState, TColor,
                                  const Variant&) {}

// ---- TzuvDBGrid: construction and properties ----

TzuvDBGrid::TzuvDBGrid(TComponent* Owner) : TCustomDBGrid(Owner) {
    RegisterGridGlyphs();
    // LayoutChanged and AutoSizeColumns return early while this pointer is null, because base
    // class calls can reach them before this line. From here on they do their full work.
    FGridStyle = std::make_unique<TzuvDBGridStyle>(this);
    InitColumns();
    // Assigned directly and not through SetExOptions: the setter asks for CheckBoxCellWidth, which
    // reads FIndicators, and that list is made further down.
    FExOptions = TExOptions{TExOption::eoAutoWidth,     TExOption::eoBooleanAsCheckBox,
                            TExOption::eoCellHint,      TExOption::eoDisableDelete,
                            TExOption::eoDisableInsert, TExOption::eoKeepSelection,
                            TExOption::eoTitleLines};
    TDBGridOptions options = TCustomDBGrid::Options();
    for (TDBGridOption o : {TDBGridOption::dgIndicator, TDBGridOption::dgColumnResize,
                            TDBGridOption::dgColLines, TDBGridOption::dgRowLines})
        options.Exclude(o);
    options.Include(TDBGridOption::dgRowSelect);
    options.Include(TDBGridOption::dgAlwaysShowSelection);
    // Goes to the base class, since this class's own SetOptions also interprets the multi-select
    // and editor options, and neither is being changed here.
    TCustomDBGrid::SetOptions(options);
    // The indicator images, all of the first one's size.
    auto first = GraphicsBackend().CreateBitmap();
    LoadNamedImage("ZUV_DBGARROW", *first);
    // The list's image size is fixed here from the first image, so the others must have the same
    // size.
    FIndicators = std::make_unique<TImageList>(nullptr, first->Width(), first->Height());
    // IndicatorCell picks images by position: 0 the plain arrow, 1 editing, 2 inserting, 3 a
    // selected row, 4 the current row when it is selected as well. Reordering the names changes
    // what the rows show.
    for (const char* name :
         {"ZUV_DBGARROW", "ZUV_DBGEDIT", "ZUV_DBGINSERT", "ZUV_MSDOT", "ZUV_MSARROW"})
        FIndicators->AddNamed(name, 0xFFFFFF);
    SetTabStop(true);
    ApplyTitleHeight();
    // Needed because eoAutoWidth is among the starting options, and those were set without the
    // setter that would have adjusted the scroll bars.
    ApplyScrollBars();
}

void TzuvDBGrid::SetScrollBars(TScrollStyle Value) {
    // The field keeps what was asked for, while the window may show less. ApplyScrollBars works
    // out the difference.
    FScrollBars = Value;
    ApplyScrollBars();
}

void TzuvDBGrid::ApplyScrollBars() {
    // With eoAutoWidth the columns are fitted to the client width, so the horizontal bar is taken
    // away: ssBoth becomes ssVertical and ssHorizontal becomes ssNone. The change is made on a
    // copy, so switching the option off brings the requested bars back.
    TScrollStyle bars = FScrollBars;
    if (FExOptions.Contains(TExOption::eoAutoWidth)) {
        if (bars == TScrollStyle::ssBoth) bars = TScrollStyle::ssVertical;
        if (bars == TScrollStyle::ssHorizontal) bars = TScrollStyle::ssNone;
    }
    if (TWinControl::ScrollBars() != bars) TWinControl::SetScrollBars(bars);
}

TzuvDBGrid::~TzuvDBGrid() = default;

std::unique_ptr<TDBGridColumns> TzuvDBGrid::CreateColumns() {
    // Together with CreateColumn this makes the grid's columns of this unit's classes. The rest of
    // the code still tests each column with a dynamic_cast and treats another class as a plain
    // column.
    return std::make_unique<TzuvDBGridColumns>(this);
}

std::unique_ptr<TColumn> TzuvDBGrid::CreateColumn() {
    return std::make_unique<TzuvDBColumn>(this);
}

void TzuvDBGrid::SetFlat(bool Value) {
    if (FFlat == Value) return;
    FFlat = Value;
    Invalidate();
}

void TzuvDBGrid::SetImages(TCustomImageList* Value) {
    // Null is allowed: PaintDataCell then leaves the cells of image columns with just their
    // background.
    FImages = Value;
    Invalidate();
}

TDBGridOptions TzuvDBGrid::Options() const {
    TDBGridOptions result = TCustomDBGrid::Options();
    // The multi-select option is kept in FMultiSelect and not in the platform grid's options, so
    // it has to be added back for callers. Code in this class that asks TCustomDBGrid::Options()
    // does not see it.
    if (FMultiSelect) result.Include(TDBGridOption::dgMultiSelect);
    return result;
}

void TzuvDBGrid::SetOptions(TDBGridOptions Value) {
    const bool multi = Value.Contains(TDBGridOption::dgMultiSelect);
    // Turning multi-select off drops the selected rows, as they could otherwise stay marked with
    // no way to change them by mouse or keyboard in that mode.
    if (FMultiSelect && !multi) SelectedRows().Clear();
    FMultiSelect = multi;
    Value.Exclude(TDBGridOption::dgMultiSelect);
    // While the form is loading, the option to keep the editor open is held back, since the fields
    // may not be there yet. Loaded sets it afterwards from the flag.
    if (ComponentState().Contains(TComponentStateItem::csLoading) &&
        Value.Contains(TDBGridOption::dgAlwaysShowEditor)) {
        FStoredAlwaysShowEditor = true;
        Value.Exclude(TDBGridOption::dgAlwaysShowEditor);
    }
    TCustomDBGrid::SetOptions(Value);
}

int32_t TzuvDBGrid::TitleRowCount() const {
    // Besides being a count, this is the grid row of the first data row. Data row numbers are
    // obtained by subtracting it: with titles, grid row 3 is data row 2.
    return TCustomDBGrid::Options().Contains(TDBGridOption::dgTitles) ? 1 : 0;
}

int32_t TzuvDBGrid::CheckBoxCellWidth() const {
    const TDBGridOptions o = TCustomDBGrid::Options();
    const bool lines =
        o.Contains(TDBGridOption::dgColLines) && o.Contains(TDBGridOption::dgRowLines);
    // Matches the layout in IndicatorCell. With both kinds of lines that cell is inset by 1 on
    // each side and keeps a margin of 1 on both sides of the image, 4 in all, so the box gets
    // exactly its own size. Otherwise there is no inset, the margins are 2, and 4 of the 8 pixels
    // are left beside the box.
    return kCheckBoxSize + (lines ? 4 : 8) + FIndicators->Width();
}

void TzuvDBGrid::SetExOptions(TExOptions Value) {
    if (FExOptions == Value) return;
    const TExOptions old = FExOptions;
    FExOptions = Value;
    TGridOptions grid = TCustomGrid::Options();
    // Row sizing is a feature of the base grid, so this extended option is passed on as
    // goRowSizing, and cleared there too when it is switched off.
    if (Value.Contains(TExOption::eoRowSizing))
        grid.Include(TGridOption::goRowSizing);
    else
        grid.Exclude(TGridOption::goRowSizing);
    TCustomGrid::SetOptions(grid);
    const int32_t cb = CheckBoxCellWidth();
    const bool wasBox = old.Contains(TExOption::eoCheckBoxSelect);
    const bool isBox = Value.Contains(TExOption::eoCheckBoxSelect);
    // The width follows the option only if it is the standard one for the old mode: 11 without
    // check boxes, cb with them. A width set to something else, say 60, stays. FExOptions must
    // already hold the new value, because SetWidthOfIndicator takes its minimum from it.
    if (wasBox && !isBox && FWidthOfIndicator == cb) SetWidthOfIndicator(11);
    if (!wasBox && isBox && FWidthOfIndicator == 11) SetWidthOfIndicator(cb);
    ApplyScrollBars();
    if (Value.Contains(TExOption::eoAutoWidth)) AutoSizeColumns();
    // eoTitleLines can add a line width to the title row, so the height is worked out again.
    ApplyTitleHeight();
    Invalidate();
}

void TzuvDBGrid::SetWidthOfIndicator(int32_t Value) {
    // The least width depends on the mode: 20 with eoFixedLikeColumn, which is tested first, the
    // check box width with eoCheckBoxSelect, and 11 otherwise. A Value of 5 in a plain grid
    // therefore ends as 11, and nothing more happens if that is the present width.
    int32_t least = 11;
    if (FExOptions.Contains(TExOption::eoFixedLikeColumn))
        least = 20;
    else if (FExOptions.Contains(TExOption::eoCheckBoxSelect))
        least = std::max(least, CheckBoxCellWidth());
    Value = std::max(Value, least);
    if (Value == FWidthOfIndicator) return;
    FWidthOfIndicator = Value;
    SetColumnAttributes();
}

void TzuvDBGrid::SetColumnAttributes() {
    TCustomDBGrid::SetColumnAttributes();
    // The platform's settings come first, then the indicator gets this grid's width and the fixed
    // columns are applied from the stored number. In the other order the platform's values would
    // have the last word.
    if (TCustomDBGrid::Options().Contains(TDBGridOption::dgIndicator) && Columns().Count() > 0)
        SetColWidths(0, FWidthOfIndicator);
    SetFixedCols(FStoredFixedCols);
}

int32_t TzuvDBGrid::FixedCols() const {
    // Two counts are in use: the base grid's includes the indicator column, this one does not.
    // With an indicator and a base count of 3 the result is 2. Without an active link the stored
    // wish is returned, because the live grid has no real columns to count.
    if (const_cast<TzuvDBGrid*>(this)->DataLink().Active())
        return TCustomGrid::FixedCols() - IndicatorOffset();
    return FStoredFixedCols;
}

void TzuvDBGrid::SetFixedCols(int32_t Value) {
    const int32_t offset = IndicatorOffset();
    const int32_t n = std::max(0, Value) + offset;
    // The number is applied only when the grid is live, not loading, and has at least two columns
    // besides the indicator. Otherwise it is just remembered, and SetColumnAttributes applies it
    // later.
    if (DataLink().Active() && !ComponentState().Contains(TComponentStateItem::csLoading) &&
        ColCount() > offset + 1) {
        // One column must stay free to hold the cursor. With 5 grid columns, an indicator and a
        // Value of 7, n is 8, fixed becomes 4 and 3 is stored.
        const int32_t fixed = std::min(n, ColCount() - 1);
        const int32_t row = Row();
        TCustomGrid::SetFixedCols(fixed);
        // Tab passes the fixed columns by.
        for (int32_t c = 0; c < fixed; ++c) SetTabStops(c, false);
        // Changing the fixed columns can move the grid's cursor; the row is put back so that the
        // current record does not change as a side effect.
        if (Row() != row) SetRow(row);
        FStoredFixedCols = fixed - offset;
    } else {
        FStoredFixedCols = std::max(0, Value);
    }
}

void TzuvDBGrid::SetDefaultRowHeight(int32_t Value) {
    if (Value == DefaultRowHeight()) return;
    // The title row's height is noted before the base call, which gives the rows the new default,
    // and is written back after it.
    const int32_t title = RowCount() > 0 ? RowHeights(0) : 0;
    // 0 means the present default height, so this call passes the early return above and applies
    // that height to the rows again.
    if (Value == 0) Value = DefaultRowHeight();
    TCustomGrid::SetDefaultRowHeight(Value);
    if (TitleRowCount() > 0) SetRowHeights(0, title);
    LayoutChanged();
}

void TzuvDBGrid::ApplyTitleHeight() {
    if (ComponentState().Contains(TComponentStateItem::csDestroying) || TitleRowCount() == 0)
        return;
    // With a title height of 20, a line width of 1, eoTitleLines and no row lines, the row becomes
    // 21 high, which leaves the extra pixel for the line that DrawCell paints at its bottom.
    int32_t height = FGridStyle->TitleHeight();
    // Title lines: without row lines the title row grows by the line width.
    if (!TCustomDBGrid::Options().Contains(TDBGridOption::dgRowLines) &&
        FExOptions.Contains(TExOption::eoTitleLines))
        height += GridLineWidth();
    // Compared first because this runs on each layout change, mostly with nothing to do.
    if (RowHeights(0) != height) SetRowHeights(0, height);
}

void TzuvDBGrid::Loaded() {
    TCustomDBGrid::Loaded();
    if (FStoredAlwaysShowEditor) {
        FStoredAlwaysShowEditor = false;
        TDBGridOptions o = TCustomDBGrid::Options();
        // Set on the base class directly; the loading phase is over and the option no longer needs
        // to be held back.
        o.Include(TDBGridOption::dgAlwaysShowEditor);
        TCustomDBGrid::SetOptions(o);
    }
    // AutoSizeColumns turns back while this flag is set, so it is cleared before LayoutChanged
    // asks for the first real fitting of the columns.
    FAutoSizing = false;
    LayoutChanged();
}

void TzuvDBGrid::LinkActive(bool Value) {
    const int32_t height = DefaultRowHeight();
    TCustomDBGrid::LinkActive(Value);
    // Opening or closing the dataset may reset the row height, so the earlier one is put back. The
    // base setter is used, as this class's own would also rework the title row and the layout.
    if (DefaultRowHeight() != height) TCustomGrid::SetDefaultRowHeight(height);
    // The bookmark belongs to the dataset that has just gone inactive. Kept, it would send a later
    // Shift release in MouseUp to a record that may not exist any more.
    if (!Value) FPressBookmark.clear();
}

void TzuvDBGrid::LayoutChanged() {
    TCustomDBGrid::LayoutChanged();
    if (!FGridStyle) return;  // still being made
    ApplyTitleHeight();
    AutoSizeColumns();
    // Runs last, when the column count and widths are settled, so the cursor is checked against
    // the final layout.
    KeepCurrentColumnFree();
}

void TzuvDBGrid::Resize() {
    TCustomDBGrid::Resize();
    // PaintGrid centres its "no data" text in the client area, so a new size moves the text and a
    // partial repaint would leave pieces of the old one.
    if (!ComponentState().Contains(TComponentStateItem::csLoading)) Invalidate();
}

void TzuvDBGrid::ColWidthsChanged() {
    TCustomDBGrid::ColWidthsChanged();
    // AutoSizeColumns sets widths itself and each of those can come back here. The flag stops it
    // from starting again inside its own pass, while the cursor check and the event below still
    // run for those changes.
    if (!FAutoSizing && !ComponentState().Contains(TComponentStateItem::csDesigning))
        AutoSizeColumns();
    KeepCurrentColumnFree();
    if (OnColWidthsChanged) OnColWidthsChanged(this);
}

void TzuvDBGrid::KeepCurrentColumnFree() {
    if (!DataLink().Active() || FixedCols() <= 0) return;
    // Moves the cursor out of the fixed columns. With 3 fixed columns, indicator included, a
    // cursor on column 1 goes to 3. If the grid has just 3 columns the upper bound wins and it
    // goes to 2.
    const int32_t col = std::min(std::max(TCustomGrid::FixedCols(), Col()), ColCount() - 1);
    if (col != Col()) SetCol(col);
}

void TzuvDBGrid::TopLeftChanged() {
    // The columns or rows have moved under the pointer, so the press no longer belongs to the
    // title below it. It is given up and the mouse released; a later MouseUp then finds no pressed
    // title and makes no click of it.
    if (FPressedTitle >= 0) {
        FPressedTitle = -1;
        FTitleShownPressed = false;
        SetMouseCapture(false);
    }
    Invalidate();
    AutoSizeColumns();
    if (OnTopLeftChanged) OnTopLeftChanged(this);
}

void TzuvDBGrid::AutoSizeColumns() {
    // Besides the option and the column count, this turns back while a pass is running, while
    // updates are collected, and before the style object exists. Loading, reading and designing
    // are excluded next, because the widths stored with the form must not be changed then.
    if (!FExOptions.Contains(TExOption::eoAutoWidth) || Columns().Count() < 1 || FAutoSizing ||
        Updating() || !FGridStyle)
        return;
    const TComponentState state = ComponentState();
    if (state.Contains(TComponentStateItem::csDesigning) ||
        state.Contains(TComponentStateItem::csLoading) ||
        state.Contains(TComponentStateItem::csReading))
        return;
    FAutoSizing = true;
    const int32_t rowHeight = DefaultRowHeight();
    // Run on both ways out. Setting column widths may disturb the default row height, and a flag
    // left set would stop all later passes.
    auto finish = [&] {
        if (DefaultRowHeight() != rowHeight) TCustomGrid::SetDefaultRowHeight(rowHeight);
        FAutoSizing = false;
    };
    try {
        const int32_t count = Columns().Count();
        auto column = [&](int32_t i) { return dynamic_cast<TzuvDBColumn*>(Columns().Items(i)); };
        // The rightmost column without a fixed width takes what the integer division leaves over.
        // If all are fixed this stays on the last one, but then the natural sum is 0 and nothing
        // is resized.
        int32_t last = count - 1;
        for (int32_t i = count - 1; i >= 0; --i)
            if (column(i) && !column(i)->FixedWidth()) {
                last = i;
                break;
            }
        for (int32_t i = 0; i < count; ++i)
            if (column(i) && column(i)->FNaturalWidth == -1)
                column(i)->FNaturalWidth = column(i)->Width();
        const TDBGridOptions o = TCustomDBGrid::Options();
        const int64_t lw = o.Contains(TDBGridOption::dgColLines) ? GridLineWidth() : 0;
        int64_t fixed = 0, total = 0, natural = 0;
        for (int32_t i = 0; i < count; ++i) {
            TzuvDBColumn* c = column(i);
            if (!c) continue;
            // Fixed columns count with their real width, the others with their natural one, so
            // repeated resizing of the window starts from the same proportions. The line width is
            // added once per column.
            const int64_t width = c->FixedWidth() ? c->Width() : c->FNaturalWidth;
            if (c->FixedWidth()) fixed += c->Width() + lw;
            if (!c->FixedWidth()) natural += c->FNaturalWidth;
            total += width + lw;
        }
        // What is left for the columns that may change: the client width less the fixed columns
        // with their lines and less the indicator.
        int64_t avail = ClientWidth() - fixed;
        if (o.Contains(TDBGridOption::dgIndicator)) avail -= FWidthOfIndicator;
        // Columns without natural widths have nothing to share out.
        if (total - fixed != avail && natural > 0 && total - fixed > 0) {
            int64_t s = 0;
            for (int32_t i = 0; i < count; ++i) {
                TzuvDBColumn* c = column(i);
                if (!c || c->FixedWidth() || i == last) continue;
                // Each column gets its share of the space. With 411 pixels of client width, an
                // indicator of 11, no lines and three columns of natural width 100, avail is 400:
                // the first two get 100 * 400 / 300 = 133 and the last one the remaining 134. The
                // 64-bit product cannot overflow with 32-bit widths.
                const int64_t width = c->FNaturalWidth * avail / (total - fixed);
                c->SetWidth(static_cast<int32_t>(width));
                // Adds the width the column really took, read back after the call, so a setter
                // that adjusts the value still leaves the right rest for the last column.
                s += c->Width() + lw;
            }
            if (TzuvDBColumn* c = column(last))
                c->SetWidth(static_cast<int32_t>(std::max<int64_t>(0, avail - s - lw)));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// ---- Painting ----

void TzuvDBGrid::Paint() {
    // An error while painting (a handler, a field's value) goes to the
    // application's exception handling; it never leaves the paint.
    try {
        PaintGrid();
    } catch (...) {
        HandleApplicationException(this);
    }
}

void TzuvDBGrid::PaintGrid() {
    TCustomDBGrid::Paint();
    // The message is for a grid without an active link or dataset. An open dataset with no records
    // leaves the platform's painting as it is.
    if (DataLink().Active() && DataLink().DataSet()) return;
    TCanvas& canvas = Canvas();
    canvas.Font().Assign(&Font());
    // The text is drawn without a background of its own; the brush is set back to solid
    // afterwards, because later fills on the same canvas depend on it.
    canvas.Brush().Style = TBrushStyle::bsClear;
    canvas.SetBkMode(TBkMode::bkTransparent);
    canvas.TextRect(ClientRect(), u"<No data to display>",
                    TTextRectOptions{TTextRectOption::trCenter, TTextRectOption::trVerticalCenter});
    canvas.Brush().Style = TBrushStyle::bsSolid;
}

void TzuvDBGrid::ApplyStripe(TFont& AFont, TColor& Background) {
    if (FGridStyle->UseStripes()) {
        // An odd position takes EvenRows and an even one OddRows: counted from 0, the first row is
        // "odd" and the second "even", as a reader counting from 1 would name them.
        TRowParams& stripe = PaintedRowPosition() % 2 != 0 ? FGridStyle->Stripes().EvenRows()
                                                           : FGridStyle->Stripes().OddRows();
        Background = stripe.Colour();
        AFont.Assign(&stripe.Font());
    } else {
        // Without stripes the grid's own colour and font replace what the caller passed in.
        // PaintDataCell therefore tests UseStripes before calling, so that a column's own colour
        // survives there.
        Background = Color();
        AFont.Assign(&Font());
    }
}

void TzuvDBGrid::ApplyCellParams(int32_t ACol, TField* Field, TFont& AFont, TColor& Background,
                                 bool Highlight) {
    TzuvDBGridHighlighting& h = FGridStyle->Highlighting();
    if (Highlight) {
        // The current row comes first, then other highlighted rows if UseSelected is on, and else
        // the row keeps its stripe. FPaintRow is set by DrawCell, so this depends on DrawCell
        // having started the cell.
        if (FPaintRow == Row()) {
            Background = h.Active().Colour();
            AFont.Assign(&h.Active().Font());
        } else if (h.UseSelected()) {
            Background = h.Selected().Colour();
            AFont.Assign(&h.Selected().Font());
        } else {
            ApplyStripe(AFont, Background);
        }
    } else if (ACol >= TCustomGrid::FixedCols() ||
               FExOptions.Contains(TExOption::eoFixedLikeColumn)) {
        ApplyStripe(AFont, Background);
    }
    // The handler comes last and so has the final say over font and colour. It can run more than
    // once for one cell, because several painting steps ask for the parameters, so it should give
    // the same answer each time.
    if (OnGetCellParams) OnGetCellParams(this, Field, AFont, Background, Highlight);
}

bool TzuvDBGrid::IsBooleanCheckBox(TField* Field) const {
    // Painting, the space key, clicks and CanEditShow all ask this, which keeps them in step: a
    // cell drawn as a check box is toggled and gets no text editor. A null field gives false.
    return Field && FExOptions.Contains(TExOption::eoBooleanAsCheckBox) &&
           Field->DataType() == TFieldType::ftBoolean;
}

void TzuvDBGrid::DrawCell(int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState) {
    // ApplyCellParams has no row argument and compares this with the current row, so it must be
    // set before any painting below.
    FPaintRow = ARow;
    TCanvas& canvas = Canvas();
    const TDBGridOptions options = TCustomDBGrid::Options();
    const int32_t titles = TitleRowCount();
    const bool titleRow = ARow < titles;
    const bool dataRow = ARow >= titles;
    const int32_t dataCol = RawToDataColumn(ACol);
    // plain may be null, for example where no data column belongs to the cell, and column is null
    // as well for a column of another class. Each step tests the one it needs.
    TColumn* plain = Columns().Items(dataCol);
    auto* column = dynamic_cast<TzuvDBColumn*>(plain);
    const bool fixed = AState.Contains(TGridDrawStateItem::gdFixed);
    const bool loading = ComponentState().Contains(TComponentStateItem::csLoading);
    // 1. Image columns paint themselves.
    if (column && column->UseImages() && (dataRow || titles == 0)) {
        PaintDataCell(ACol, ARow, AState, ARect);
        return;
    }
    // 2.-3. The fixed cells' frame and fill.
    canvas.Font().Assign(plain ? &plain->Font() : &Font());
    bool pressed = false;
    if (fixed) {
        canvas.Brush().Style = TBrushStyle::bsSolid;
        if (titleRow && plain) {
            canvas.Brush().Color = plain->Title().Color;
            // With eoSelectedTitle the title of the current column looks pressed in: the two frame
            // colours below change places.
            pressed = FExOptions.Contains(TExOption::eoSelectedTitle) && dataCol == SelectedIndex();
        } else {
            canvas.Brush().Color = FixedColor();
        }
        TRect r = ARect;
        if (!FFlat) {
            TRect edge = r;
            Frame3D(canvas, edge, pressed ? clBtnShadow : clBtnHighlight,
                    pressed ? clBtnHighlight : clBtnShadow, 1);
            // With column lines the fill stays one pixel inside, so it does not paint over the
            // frame just drawn.
            if (options.Contains(TDBGridOption::dgColLines)) r = InflatedRect(r, -1, -1);
        }
        TzuvGradientDraw& title = FGridStyle->Title();
        const bool likeColumn = FExOptions.Contains(TExOption::eoFixedLikeColumn);
        canvas.Brush().Style = TBrushStyle::bsSolid;
        if (title.Direction() == TSMGradientDirection::fdNone && !likeColumn) {
            canvas.FillRect(r);
        } else if (dataRow || (likeColumn && titles == 0)) {
            if (!options.Contains(TDBGridOption::dgColLines)) ++r.Right;
            if (!options.Contains(TDBGridOption::dgRowLines)) ++r.Bottom;
            canvas.Brush().Color = Color();
            canvas.FillRect(r);
        } else {
            FillGradient(canvas, r, title.ColorFrom(), title.ColorTo(), title.Direction(), 255);
        }
    }
    // 4. The content.
    if (DefaultDrawing() && plain) {
        if (titleRow) {
            PaintTitleContent(ACol, ARow, ARect, AState);
        } else {
            TGridDrawState state = AState;
            // Without gdFixed, PaintDataCell takes the column's own font and colour instead of the
            // title's, which is what makes the fixed columns look like the others. Column 0 is
            // excluded.
            if (FExOptions.Contains(TExOption::eoFixedLikeColumn) && ACol > 0 &&
                ACol <= FixedCols())
                state.Exclude(TGridDrawStateItem::gdFixed);
            PaintDataCell(ACol, ARow, state, ARect);
        }
    }
    // 5. Title events or lines.
    if (OnDrawColumnTitle) {
        // The handler takes the place of the title lines. It is called for data cells as well as
        // titles, gets the raw column index, and must be ready for a null column.
        OnDrawColumnTitle(this, ARect, ACol, plain, AState);
    } else if (FExOptions.Contains(TExOption::eoTitleLines)) {
        const int32_t lw = GridLineWidth();
        if (!options.Contains(TDBGridOption::dgColLines) && lw > 0) {
            canvas.Brush().Style = TBrushStyle::bsSolid;
            canvas.Brush().Color = clBtnShadow;
            canvas.FillRect(TRect{ARect.Right - lw, ARect.Top, ARect.Right, ARect.Bottom});
        }
        if (!options.Contains(TDBGridOption::dgRowLines) && titleRow) {
            // A dark bottom and a light left edge make the title look raised. For a pressed title
            // the colours change places, as with the frame above.
            canvas.Pen().Color = pressed ? clBtnHighlight : clBtnShadow;
            canvas.MoveTo(ARect.Left, ARect.Bottom - 1);
            canvas.LineTo(ARect.Right, ARect.Bottom - 1);
            canvas.Pen().Color = pressed ? clBtnShadow : clBtnHighlight;
            canvas.MoveTo(ARect.Left, ARect.Top);
            canvas.LineTo(ARect.Left, ARect.Bottom - 1);
        }
    }
    // 6. A column that paints its cells itself.
    bool handled = false;
    if (DefaultDrawing() && DataLink().Active() && column && column->Field() && dataRow) {
        // Field values are read from the link's active record, so the row being painted is made
        // active and the earlier one is put back afterwards. A negative result means the row has
        // no record, and then there is nothing to restore. The same pattern is used wherever a row
        // other than the current one is read.
        const int32_t previous = ActivateRow(ARow);
        if (previous >= 0) {
            try {
                TColor background;
                const bool fixedColumn = FixedCols() > 0 && ACol <= FixedCols();
                const bool highlight = HighlightCell(dataCol, ARow - titles, std::string(), AState);
                background = fixedColumn ? FixedColor() : highlight ? clHighlight : column->Color();
                ApplyCellParams(ACol, column->Field(), canvas.Font(), background, highlight);
                column->CustomDrawCell(canvas, ARect, handled, AState, background,
                                       column->Field()->AsVariant());
            } catch (...) {
                // A failing painter counts as one that has drawn nothing: the cell is painted in
                // the normal way below, and the error goes no further. The active record is
                // restored either way.
                handled = false;
            }
            DataLink().SetActiveRecord(previous);
        }
    }
    // 7. The platform's painting of the cell.
    if (!handled && dataRow) {
        if (!fixed) {
            // Columns without an ellipsis go through the platform, which comes back to
            // DrawColumnCell for the contents. The others are painted by PaintDataCell, because
            // the text has to be shortened before it is written.
            if (!column || column->TextEllipsis() == TzuvTextEllipsis::teNone)
                TCustomDBGrid::DrawCell(ACol, ARow, ARect, AState);
            else
                PaintDataCell(ACol, ARow, AState, ARect);
        } else if (plain && OnDrawColumnCell) {
            const int32_t previous = ActivateRow(ARow);
            if (previous >= 0) {
                try {
                    OnDrawColumnCell(this, ARect, dataCol, plain, AState);
                } catch (...) {
                    // The record is restored before the error travels on to Paint, which hands it
                    // to the application. Otherwise the grid would go on reading from the wrong
                    // row.
                    DataLink().SetActiveRecord(previous);
                    throw;
                }
                DataLink().SetActiveRecord(previous);
            }
        }
    }
    // 8. The indicator.
    if (options.Contains(TDBGridOption::dgIndicator) && ACol == 0 && dataRow && DataLink().Active())
        IndicatorCell(ARect, ARow);
    // 9. Title buttons.
    if (FExOptions.Contains(TExOption::eoTitleButtons) && titleRow && !loading && plain) {
        // The button is painted over what the earlier steps left in the title cell.
        // PaintTitleContent leaves out the caption when this option is on, so it is written just
        // once, here.
        TRect r = ARect;
        canvas.Pen().Color = clWindowFrame;
        if (!options.Contains(TDBGridOption::dgColLines)) {
            canvas.MoveTo(r.Right - 1, r.Top);
            canvas.LineTo(r.Right - 1, r.Bottom);
            // The line takes the last pixel column and the rectangle shrinks by it, so the
            // button's frame lies inside the line. The bottom line below works in the same way.
            --r.Right;
        }
        if (!options.Contains(TDBGridOption::dgRowLines)) {
            canvas.MoveTo(r.Left, r.Bottom - 1);
            canvas.LineTo(r.Right, r.Bottom - 1);
            --r.Bottom;
        }
        // Both parts are needed: the column must be the one pressed, and the press must still be
        // shown. A pressed button swaps its frame colours and moves its face and caption one pixel
        // right and down.
        const bool down = FPressedTitle == dataCol && FTitleShownPressed;
        Frame3D(canvas, r, down ? clBtnShadow : clBtnHighlight, down ? clBtnHighlight : clBtnShadow,
                1);
        if (down) {
            ++r.Left;
            ++r.Top;
        }
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().Color = plain->Title().Color;
        canvas.Font().Assign(&plain->Title().Font);
        canvas.FillRect(r);
        if (DataLink().Active())
            WriteCellText(canvas, r, 2, 2, plain->Title().Alignment, TzuvTextEllipsis::teNone,
                          false, Wide(plain->TitleCaption()));
    }
}

void TzuvDBGrid::IndicatorCell(const TRect& ARect, int32_t ARow) {
    TCanvas& canvas = Canvas();
    const TDBGridOptions options = TCustomDBGrid::Options();
    TRect r = ARect;
    int32_t margin = 2;
    if (options.Contains(TDBGridOption::dgColLines) &&
        options.Contains(TDBGridOption::dgRowLines)) {
        margin = 1;
        r = InflatedRect(r, -1, -1);
    }
    const int32_t previous = ActivateRow(ARow);
    if (previous < 0) return;
    bool selected = false;
    TDataSetState dsState = TDataSetState::dsBrowse;
    try {
        // Selection is a property of the link's active record, so it is read while the row is
        // active. Both values are kept in locals and the record is restored before the drawing
        // starts.
        selected = IsRowSelected();
        dsState = DataLink().DataSet()->State();
    } catch (...) {
        DataLink().SetActiveRecord(previous);
        throw;
    }
    DataLink().SetActiveRecord(previous);
    const bool current = ARow == Row();
    TzuvDBGridStyle& style = *FGridStyle;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    if (FExOptions.Contains(TExOption::eoFixedLikeColumn)) {
        const bool stripes = style.UseStripes();
        TColor fill = clNone;
        // The same ranking as in ApplyCellParams: current row, selected row, stripe. clNone stays
        // when none of them applies, and then the fill that DrawCell made is left as it is.
        if ((current && options.Contains(TDBGridOption::dgRowSelect)) || selected) {
            if (current)
                fill = style.Highlighting().Active().Colour();
            else if (style.Highlighting().UseSelected())
                fill = style.Highlighting().Selected().Colour();
            else if (stripes)
                fill = ((ARow - TitleRowCount()) % 2 ? style.Stripes().EvenRows()
                                                     : style.Stripes().OddRows())
                           .Colour();
        } else if (stripes) {
            fill = ((ARow - TitleRowCount()) % 2 ? style.Stripes().EvenRows()
                                                 : style.Stripes().OddRows())
                       .Colour();
        }
        if (fill != clNone) {
            canvas.Brush().Color = fill;
            canvas.FillRect(r);
        }
        if (FExOptions.Contains(TExOption::eoCheckBoxSelect))
            DrawCheckBox(r, selected ? 1 : 0, TAlignment::taCenter);
        // In this mode the cell looks like data: at most a centred check box, and no indicator
        // image.
        return;
    }
    if (FExOptions.Contains(TExOption::eoCheckBoxSelect)) {
        TRect box = r;
        // Keeps room on the right for the indicator image and its margins, and the box is then set
        // against the right edge of what is left. CheckBoxCellWidth makes the cell wide enough for
        // both.
        box.Right -= 2 * margin + FIndicators->Width();
        DrawCheckBox(box, selected ? 1 : 0, TAlignment::taRightJustify);
    }
    if (!current && !selected) return;
    int32_t index = 0;
    switch (dsState) {
        case TDataSetState::dsBrowse:
            // A current and selected row gives 4, a selected one 3, and the current one alone 0.
            // Rows that are neither have already left above.
            index = current && selected ? 4 : selected ? 3 : 0;
            break;
        case TDataSetState::dsEdit:
            index = 1;
            break;
        case TDataSetState::dsInsert:
            index = 2;
            break;
        default:
            index = 0;
    }
    const int32_t x = r.Right - FIndicators->Width() - margin;
    const int32_t y = r.Top + (r.Height() - FIndicators->Height()) / 2;
    canvas.Brush().Color = FixedColor();
    // The place of the image is cleared first, so that a transparent image does not lie over the
    // one drawn there before.
    canvas.FillRect(TRect{x, y, x + FIndicators->Width(), y + FIndicators->Height()});
    FIndicators->Draw(canvas, x, y, index);
}

void TzuvDBGrid::PaintTitleContent(int32_t ACol, int32_t, const TRect& ARect, TGridDrawState) {
    TCanvas& canvas = Canvas();
    auto* column = dynamic_cast<TzuvDBColumn*>(Columns().Items(RawToDataColumn(ACol)));
    if (!column) return;
    // The wider of the two arrows sets the square kept for a mark, so captions do not shift when
    // the sort direction changes.
    const int32_t g = std::max(Glyph(kArrowAsc).Width(), Glyph(kArrowDesc).Width());
    const bool marked = column->SortType() != TzuvSortType::stNone || column->Filtered();
    TRect text = ARect;
    // The caption gives up room only if there is a mark to show and the cell is wider than the
    // mark.
    if (ARect.Width() > g && marked) text.Right -= g;
    const std::string caption = column->TitleCaption();
    if (DefaultDrawing() && !caption.empty()) {
        canvas.Brush().Style = TBrushStyle::bsClear;
        canvas.Font().Assign(&column->Title().Font);
        if (!FExOptions.Contains(TExOption::eoTitleButtons))
            WriteCellText(canvas, text, 2, 2, column->Title().Alignment, TzuvTextEllipsis::teNone,
                          false, Wide(caption));
    }
    int32_t glyph = -1;
    // A filter mark goes before a plain arrow, but it has its own images for both sort directions,
    // so a column that is filtered and sorted shows both facts in one glyph.
    if (column->Filtered()) {
        glyph = column->SortType() == TzuvSortType::stAscending    ? kFilterAsc
                : column->SortType() == TzuvSortType::stDescending ? kFilterDesc
                                                                   : kFilter;
    } else if (column->SortType() == TzuvSortType::stAscending) {
        glyph = kArrowAsc;
    } else if (column->SortType() == TzuvSortType::stDescending) {
        glyph = kArrowDesc;
    }
    if (glyph < 0) return;
    // In a title 100 wide and 20 high with g = 12, the caption ends at 88 and the square covers 84
    // to 96 across and 4 to 16 down. Glyphs smaller than the square are centred in it.
    const TRect box{text.Right - 4, ARect.Top + (ARect.Height() - g) / 2, text.Right - 4 + g,
                    ARect.Top + (ARect.Height() - g) / 2 + g};
    canvas.FillRect(box);
    TBitmap& bitmap = Glyph(glyph);
    DrawMaskedBitmapAt(canvas, box.Left + (g - bitmap.Width()) / 2,
                       box.Top + (g - bitmap.Height()) / 2, bitmap, kTitleGlyphTransparent);
}

namespace {

// The text a data cell shows: memo fields by the column's memo display,
// others their display text.
std::u16string CellText(TzuvDBColumn* Column, TField* Field) {
    if (!Field) return {};
    std::string text = Field->DisplayText();
    if (Column && IsMemoType(Field->DataType())) {
        switch (Column->MemoTextDisplay()) {
            case TMemoTextDisplay::mtdStandard:
                if (text == "(Memo)") text.clear();
                break;
            case TMemoTextDisplay::mtdFull:
                break;
            case TMemoTextDisplay::mtdCropped:
                // The first line is taken before the length is cut: a memo with a first line of
                // 250 characters shows 100 of them, one with a first line of 20 shows just those
                // 20.
                text = FirstLine(text).substr(0, kCroppedMemoLength);
                break;
            case TMemoTextDisplay::mtdLine1:
                text = FirstLine(text);
                break;
        }
    }
    return Wide(text);
}

}  // namespace

void TzuvDBGrid::PaintDataCell(int32_t ACol, int32_t ARow, TGridDrawState AState,
                               const TRect& ARect) {
    TCanvas& canvas = Canvas();
    canvas.Brush().Style = TBrushStyle::bsSolid;
    if (ComponentState().Contains(TComponentStateItem::csLoading)) {
        // While the form loads, fields may not be bound yet, so the cell gets the grid's colour
        // and nothing is read.
        canvas.Brush().Color = Color();
        canvas.FillRect(ARect);
        return;
    }
    const int32_t dataCol = RawToDataColumn(ACol);
    TColumn* plain = Columns().Items(dataCol);
    auto* column = dynamic_cast<TzuvDBColumn*>(plain);
    const bool fixed = AState.Contains(TGridDrawStateItem::gdFixed);
    if (plain) {
        canvas.Font().Assign(fixed ? &plain->Title().Font : &plain->Font());
        canvas.Brush().Color = fixed ? plain->Title().Color : plain->Color();
    }
    if (ARow < TitleRowCount()) {
        if (plain)
            WriteCellText(canvas, ARect, 0, 0, plain->Title().Alignment, TzuvTextEllipsis::teNone,
                          false, Wide(plain->TitleCaption()));
        return;
    }
    // An invisible column is treated like one without a field: its cell is filled and no value is
    // read.
    TField* field = plain && plain->Visible() ? plain->Field() : nullptr;
    if (!DataLink().Active() || !field) {
        canvas.FillRect(ARect);
        return;
    }
    const int32_t previous = ActivateRow(ARow);
    if (previous < 0) {
        canvas.FillRect(ARect);
        return;
    }
    try {
        // The text must be fetched while the row is active. This and the selection tests below
        // would otherwise give the values of the current record for each row.
        const std::u16string text = CellText(column, field);
        TzuvDBGridHighlighting& h = FGridStyle->Highlighting();
        TColor background = canvas.Brush().Color;
        TFont& font = canvas.Font();
        if (HighlightCell(dataCol, ARow - TitleRowCount(), std::string(), AState)) {
            // ApplyCellParams is not used for this first choice, because its plain case would
            // replace the column's colour with the grid's. Here the column's colour stays unless a
            // highlight or a stripe applies.
            if (ARow == Row()) {
                background = h.Active().Colour();
                font.Assign(&h.Active().Font());
            } else if (h.UseSelected()) {
                background = h.Selected().Colour();
                font.Assign(&h.Selected().Font());
            } else if (FGridStyle->UseStripes()) {
                ApplyStripe(font, background);
            }
        } else if (FGridStyle->UseStripes()) {
            ApplyStripe(font, background);
        }
        canvas.Brush().Color = background;
        if (column && column->UseImages()) {
            TColor fill = background;
            if (fixed)
                fill = FixedColor();
            else
                ApplyCellParams(ACol, field, font, fill, false);
            canvas.Brush().Color = fill;
            canvas.FillRect(ARect);
            int32_t index = -1;
            try {
                // A null value, or one that cannot be read as an integer, gives -1 and so no
                // picture. The test below also turns away numbers beyond the list.
                index = field->IsNull() ? -1 : field->AsInteger();
            } catch (...) {
                index = -1;
            }
            if (FImages && index >= 0 && index < FImages->Count()) {
                // In a cell from 0 to 100 with images 16 wide, the image starts at 0 for left, 84
                // for right and 42 for centred alignment.
                int32_t x = ARect.Left;
                if (column->Alignment() == TAlignment::taRightJustify)
                    x = ARect.Right - FImages->Width();
                else if (column->Alignment() == TAlignment::taCenter)
                    x = ARect.Left + (ARect.Width() - FImages->Width()) / 2;
                const int32_t y = ARect.Top + (ARect.Height() - FImages->Height()) / 2;
                FImages->Draw(canvas, x, y, index);
            }
        } else {
            if (DefaultDrawing()) {
                // The call is made for its effect on the font, which is the canvas font itself.
                // The colour it picks is dropped here; DrawColumnCell asks again and uses it.
                TColor unused = background;
                ApplyCellParams(
                    ACol, field, font, unused,
                    HighlightCell(dataCol, ARow - TitleRowCount(), std::string(), AState));
                WriteCellText(canvas, ARect, 2, 2, plain->Alignment(),
                              column ? column->TextEllipsis() : TzuvTextEllipsis::teNone, false,
                              text);
            }
            if (Columns().DefaultState()) DrawDataCell(ARect, field, AState);
            DrawColumnCell(ARect, dataCol, plain, AState);
        }
    } catch (...) {
        DataLink().SetActiveRecord(previous);
        throw;
    }
    DataLink().SetActiveRecord(previous);
}

void TzuvDBGrid::DrawColumnCell(const TRect& Rect, int32_t DataCol, TColumn* Column,
                                TGridDrawState State) {
    TCanvas& canvas = Canvas();
    const TDBGridOptions options = TCustomDBGrid::Options();
    auto* column = dynamic_cast<TzuvDBColumn*>(Column);
    TField* field = Column ? Column->Field() : nullptr;
    // The selection counts as shown if the grid has the focus or is told to show it without. Row
    // selection by bookmarks is tested separately and does not depend on the focus.
    const bool shownSelected =
        State.Contains(TGridDrawStateItem::gdSelected) &&
        (options.Contains(TDBGridOption::dgAlwaysShowSelection) || Focused());
    TColor background = canvas.Brush().Color;
    if (State.Contains(TGridDrawStateItem::gdFixed)) {
        background = FixedColor();
    } else if (shownSelected || IsRowSelected()) {
        background = Focused() ? clHighlight : clInactiveCaption;
        canvas.SetTextColor(clHighlightText);
    }
    // ApplyCellParams compares against the raw number of fixed columns, so the data column index
    // is turned back into a raw one. What it returns can replace the system colours chosen above.
    ApplyCellParams(DataToRawColumn(DataCol), field, canvas.Font(), background,
                    shownSelected || IsRowSelected());
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.Brush().Color = background;
    // 1. A BLOB glyph in place of the value.
    const int32_t glyph = GetBlobGlyphIndex(field);
    if (DefaultDrawing() && glyph >= 0) {
        canvas.FillRect(Rect);
        TBitmap& bitmap = Glyph(glyph);
        DrawMaskedBitmapAt(canvas, Rect.Left + (Rect.Width() - bitmap.Width()) / 2,
                           Rect.Top + (Rect.Height() - bitmap.Height()) / 2, bitmap,
                           kBlobGlyphTransparent);
        // The glyph stands for the value, so neither the text nor the platform's drawing follows.
        // Null fields have no glyph and go on below.
        return;
    }
    // 2. The text.
    if (Columns().DefaultState()) {
        DrawDataCell(Rect, field, State);
    } else if (DefaultDrawing() && column && column->TextEllipsis() == TzuvTextEllipsis::teNone) {
        canvas.FillRect(Rect);
        WriteCellText(canvas, Rect, 2, 2, column->Alignment(), TzuvTextEllipsis::teNone, false,
                      CellText(column, field));
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.Brush().Color = background;
    }
    // Called after the text, so a drawing handler can paint over it. Pictures and check boxes come
    // later still and fill the cell again, so for those fields they cover what the handler has
    // drawn.
    TCustomDBGrid::DrawColumnCell(Rect, DataCol, Column, State);
    if (!field) return;
    // 3. A picture.
    if (FExOptions.Contains(TExOption::eoDrawGraphicField) && field->IsBlob() &&
        IsBlobType(field->DataType())) {
        canvas.FillRect(Rect);
        DrawGraphicField(Rect, field);
        return;
    }
    // 4. A check box.
    if (IsBooleanCheckBox(field)) {
        bool checked = false;
        try {
            // Null and unreadable values show as unchecked. CellClick turns a null into true, so
            // the first click on such a cell checks it.
            checked = !field->IsNull() && field->AsBoolean();
        } catch (...) {
            checked = false;
        }
        canvas.FillRect(Rect);
        DrawCheckBox(Rect, checked ? 1 : 0, TAlignment::taCenter);
    }
}

int32_t TzuvDBGrid::GetBlobGlyphIndex(TField* Field) {
    // -1 means that the value itself is shown. CanEditShow relies on this too: a cell that shows a
    // glyph gets no in-place editor, whereas an empty BLOB field has no glyph and is not kept from
    // editing by this test.
    if (!FExOptions.Contains(TExOption::eoShowGlyphs) || !Field) return -1;
    // An editable field whose texts pass through handlers shows its text.
    if (!ReadOnly() && Field->CanModify() && Field->OnGetText && Field->OnSetText) return -1;
    if (Field->IsNull()) return -1;
    switch (Field->DataType()) {
        case TFieldType::ftBytes:
        case TFieldType::ftVarBytes:
        case TFieldType::ftBlob:
        case TFieldType::ftTypedBinary:
            return kBlob;
        case TFieldType::ftMemo:
        case TFieldType::ftFmtMemo:
            return kMemo;
        case TFieldType::ftGraphic:
            return kPict;
        case TFieldType::ftParadoxOle:
        case TFieldType::ftDBaseOle:
            return kOle;
        default:
            return -1;
    }
}

void TzuvDBGrid::DrawCheckBox(const TRect& Rect, int32_t State, TAlignment Alignment) {
    int32_t x = Rect.Left;
    if (Alignment == TAlignment::taRightJustify)
        x = Rect.Right - kCheckBoxSize;
    else if (Alignment == TAlignment::taCenter)
        x = Rect.Left + (Rect.Width() - kCheckBoxSize) / 2;
    // Centred from top to bottom for each alignment. State 0 draws an empty box and 1 a checked
    // one; 2 sets the checked flag and one flag more.
    const int32_t y = Rect.Top + (Rect.Height() - kCheckBoxSize) / 2;
    DrawCheckBoxFrame(Canvas(), TRect{x, y, x + kCheckBoxSize, y + kCheckBoxSize}, State >= 1,
                      State == 2, FFlat);
}

void TzuvDBGrid::DrawGraphicField(const TRect& Rect, TField* Field) {
    if (!Field || Field->IsNull()) return;
    TPicture picture;
    try {
        auto* blob = dynamic_cast<TBlobField*>(Field);
        if (!blob) return;
        const std::vector<uint8_t> bytes = blob->AsBytes();
        // Bytes that hold no known picture, like a failing read, leave the cell with its
        // background, which the caller has already filled.
        if (!LoadPictureFromBytes(
                picture,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
            return;
    } catch (...) {
        return;
    }
    TGraphic* graphic = picture.Graphic();
    // An empty graphic is turned away before the division, as its height could be 0.
    if (!graphic || graphic->Empty()) return;
    const double ratio = static_cast<double>(graphic->Width()) / graphic->Height();
    // Starts from the cell's height and falls back to its width if the picture would be too wide.
    // A 200 by 100 picture in a 60 by 40 cell would need 80 across, so it becomes 60 by 30 and
    // starts 5 pixels down. Small pictures are enlarged in the same way.
    int32_t height = Rect.Height();
    int32_t width = static_cast<int32_t>(height * ratio);
    if (width > Rect.Width()) {
        width = Rect.Width();
        height = static_cast<int32_t>(width / ratio);
    }
    const int32_t x = Rect.Left + (Rect.Width() - width) / 2;
    const int32_t y = Rect.Top + (Rect.Height() - height) / 2;
    // One pixel stays free on each side. In a very small cell nothing is left of the target, and
    // then nothing is drawn.
    const TRect target{x + 1, y + 1, x + width - 1, y + height - 1};
    if (target.IsEmpty()) return;
    Canvas().StretchDraw(target, *graphic);
}

void TzuvDBGrid::WriteCellText(TCanvas& ACanvas, const TRect& ARect, int32_t DX, int32_t DY,
                               TAlignment Alignment, TzuvTextEllipsis Ellipsis, bool RightToLeft,
                               const std::u16string& Text) {
    // Right-to-left text swaps left and right alignment; centred text stays centred.
    if (RightToLeft && Alignment != TAlignment::taCenter)
        Alignment = Alignment == TAlignment::taLeftJustify ? TAlignment::taRightJustify
                                                           : TAlignment::taLeftJustify;
    const TRect inner{ARect.Left + DX, ARect.Top + DY, ARect.Right - DX, ARect.Bottom - DY};
    std::u16string text = Text;
    if (Ellipsis != TzuvTextEllipsis::teNone) {
        // The cell is filled with the brush before an ellipsis text.
        if (ACanvas.Brush().Style != TBrushStyle::bsClear) ACanvas.FillRect(ARect);
        text = Ellipsis == TzuvTextEllipsis::teEnd ? EndEllipsis(ACanvas, text, inner.Width())
                                                   : PathEllipsis(ACanvas, text, inner.Width());
    }
    const int32_t width = ACanvas.TextWidth(text);
    int32_t x = inner.Left;
    if (Alignment == TAlignment::taRightJustify)
        x = inner.Right - width;
    else if (Alignment == TAlignment::taCenter)
        x = inner.Left + (inner.Width() - width) / 2;
    // Without a clear brush the text would paint its own background box over the cell. The
    // caller's style is put back, since the callers go on filling with the same brush.
    const TBrushStyle style = ACanvas.Brush().Style;
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    ACanvas.SetBkMode(TBkMode::bkTransparent);
    // The text is clipped to the whole cell, not to the inner part. A centred text of 80 in an
    // inner width of 50 starts 15 pixels left of the inner edge and loses something at both ends.
    ACanvas.ExtTextOut(x, inner.Top, TTextOutOptions{TTextOutOption::toClipped}, ARect, text);
    ACanvas.Brush().Style = style;
}

bool TzuvDBGrid::HighlightCell(int32_t DataCol, int32_t DataRow, const std::string& Value,
                               TGridDrawState AState) {
    // Selected rows are highlighted in addition to what the platform highlights. The answer is
    // about the active record and not about DataRow, so the caller must have made the row active.
    if (IsRowSelected()) return true;
    return TCustomDBGrid::HighlightCell(DataCol, DataRow, Value, AState);
}

// ---- Selection ----

bool TzuvDBGrid::IsRowSelected() {
    // Selections exist in multi-select mode and with check boxes; in other modes the bookmark list
    // is not asked.
    if (!DataLink().Active() || !(FMultiSelect || FExOptions.Contains(TExOption::eoCheckBoxSelect)))
        return false;
    return SelectedRows().CurrentRowSelected();
}

void TzuvDBGrid::ChangeSelection() {
    Invalidate();
    if (OnChangeSelection) OnChangeSelection(this);
}

template <class Body>
void TzuvDBGrid::EveryRecord(Body body) {
    // The dataset is used unchecked, so callers must have made sure that the link is active.
    // Controls are disabled so that the grid does not follow the walk through the records.
    TDataSet* ds = DataLink().DataSet();
    ds->DisableControls();
    try {
        // The place is noted so that the user stays on the same record. An error in the walk ends
        // it quietly, with the records done so far keeping their new state, and a place that can
        // no longer be found is ignored.
        const TBookmark place = ds->GetBookmark();
        try {
            ds->First();
            while (!ds->Eof()) {
                body();
                ds->Next();
            }
        } catch (...) {
        }
        try {
            if (!place.empty()) ds->GotoBookmark(place);
        } catch (...) {
        }
    } catch (...) {
        ds->EnableControls();
        throw;
    }
    // DisableControls is counted, so each way out must enable once; the handler above does it for
    // the error path.
    ds->EnableControls();
}

void TzuvDBGrid::ToggleRowSelection() {
    if (!DataLink().Active() || !(FMultiSelect || FExOptions.Contains(TExOption::eoCheckBoxSelect)))
        return;
    TBookmarkList& rows = SelectedRows();
    // With A selected and B current, the list is cleared and the toggle selects B. With A selected
    // and current, A is put back first, so the toggle below unselects it and nothing stays
    // selected.
    if (!FMultiSelect) {
        // A single selection: at most the current row stays.
        const bool here = rows.CurrentRowSelected();
        rows.Clear();
        if (here) rows.SetCurrentRowSelected(true);
    }
    rows.SetCurrentRowSelected(!rows.CurrentRowSelected());
    ChangeSelection();
}

void TzuvDBGrid::SelectAllRows() {
    // The handler runs before the tests, so it hears of the request even if there turns out to be
    // nothing to select.
    if (OnStartBulkSelect) OnStartBulkSelect(this, TBulkSelect::bsmAll);
    if (!DataLink().Active() || DataLink().DataSet()->IsEmpty()) return;
    EveryRecord([&] { SelectedRows().SetCurrentRowSelected(true); });
    ChangeSelection();
}

void TzuvDBGrid::SelectNoRows() {
    if (OnStartBulkSelect) OnStartBulkSelect(this, TBulkSelect::bsmNone);
    SelectedRows().Clear();
    // The keyboard anchor goes too, so the next Shift+arrow starts a new range at the current
    // record.
    FShiftSelecting = false;
    FAnchor.clear();
    ChangeSelection();
}

void TzuvDBGrid::InvertRowSelection() {
    if (!DataLink().Active()) return;
    TBookmarkList& rows = SelectedRows();
    // The two simple cases are handed on: with nothing selected the inverse is everything, and
    // with as many rows selected as there are records it is nothing. In between each record is
    // toggled, so 2 selected of 5 become 3.
    if (rows.Count() == 0) {
        SelectAllRows();
        return;
    }
    if (DataLink().DataSet()->RecordCount() == rows.Count()) {
        SelectNoRows();
        return;
    }
    if (OnStartBulkSelect) OnStartBulkSelect(this, TBulkSelect::bsmAll);
    EveryRecord([&] { rows.SetCurrentRowSelected(!rows.CurrentRowSelected()); });
    ChangeSelection();
}

void TzuvDBGrid::ClearKeyboardSelection() {
    // With eoKeepSelection the rows stay and just the anchor is dropped. No event is fired here;
    // KeyDown compares the number of rows at its end and reports a difference.
    if (FMultiSelect && !FExOptions.Contains(TExOption::eoKeepSelection)) SelectedRows().Clear();
    FShiftSelecting = false;
    FAnchor.clear();
}

void TzuvDBGrid::MoveWithSelection(int32_t Direction, TShiftState Shift) {
    TDataSet* ds = DataLink().DataSet();
    // A record being inserted is not left by a distance of 1: the move by 0 is meant for that
    // state. The dataset is used before the link is tested, so callers must pass here with one
    // present, as KeyDown does.
    const int32_t by = ds->State() == TDataSetState::dsInsert ? 0 : Direction;
    if (!FMultiSelect || !DataLink().Active()) {
        ds->MoveBy(by);
        return;
    }
    if (!Shift.Contains(TShiftStateItem::ssShift)) {
        ClearKeyboardSelection();
        ds->MoveBy(by);
        return;
    }
    TBookmarkList& rows = SelectedRows();
    // The first Shift+arrow fixes the anchor at the current record and selects it. The anchor
    // stays until a move without Shift, a mouse press or a cleared selection.
    if (!FShiftSelecting) {
        FShiftSelecting = true;
        const TBookmark here = ds->GetBookmark();
        FAnchor.assign(here.begin(), here.end());
        rows.SetCurrentRowSelected(true);
    }
    const TBookmark anchor(FAnchor.begin(), FAnchor.end());
    const int32_t side = ds->CompareBookmarks(ds->GetBookmark(), anchor);
    // Moving away from the anchor selects the new row, moving back unselects the one being left.
    // From record 5, two steps down select 5, 6 and 7; one step up then unselects 7 and stops on
    // 6. At the anchor itself side is 0, so a further step up from 5 selects 4.
    const bool backTowardsAnchor = (side < 0 && Direction > 0) || (side > 0 && Direction < 0);
    if (backTowardsAnchor) {
        rows.SetCurrentRowSelected(false);
        ds->MoveBy(by);
    } else {
        ds->MoveBy(by);
        rows.SetCurrentRowSelected(true);
    }
}

// ---- Keys ----

void TzuvDBGrid::KeyDown(uint16_t& Key, TShiftState Shift) {
    const int32_t before = SelectedRows().Count();
    // OnKeyDown runs here first; the platform's own call of it is left out.
    TKeyEvent handler = std::move(OnKeyDown);
    // The slot is emptied so that the platform's KeyDown cannot call the handler a second time.
    // The small struct puts it back on each way out, errors included, so a handler assigned while
    // this runs is replaced by the old one.
    OnKeyDown = nullptr;
    struct TRestore {
        TKeyEvent& Slot;
        TKeyEvent& Saved;
        ~TRestore() { Slot = std::move(Saved); }
    } restore{OnKeyDown, handler};
    if (handler) handler(this, Key, Shift);
    TDataSet* ds = DataLink().Active() ? DataLink().DataSet() : nullptr;
    // A handler that sets the key to 0 has used it up. Without an open dataset a remaining key
    // goes straight to the platform.
    if (Key == 0 || !ds) {
        if (Key != 0) TCustomDBGrid::KeyDown(Key, Shift);
        return;
    }
    const TDBGridOptions options = TCustomDBGrid::Options();
    const bool rowSelect = options.Contains(TDBGridOption::dgRowSelect);
    // The raw index of the first column that scrolls: with an indicator and 2 fixed columns it is
    // 3. The keys below send the cursor there instead of into the fixed part.
    const int32_t firstFree = IndicatorOffset() + FixedCols();
    switch (Key) {
        case VK_PRIOR:
        case VK_NEXT:
        case VK_END:
        case VK_HOME:
        case VK_UP:
        case VK_DOWN:
            // These keys can change the current row, whose highlight spans whole rows, so the grid
            // is repainted and not just the cells the cursor touches.
            Invalidate();
            break;
        default:
            break;
    }
    if (Shift.Contains(TShiftStateItem::ssCtrl)) {
        switch (Key) {
            case 'A':
                SelectAllRows();
                Key = 0;
                break;
            case 'U':
                SelectNoRows();
                Key = 0;
                break;
            case 'R':
                InvertRowSelection();
                Key = 0;
                break;
            case VK_PRIOR:
            case VK_NEXT:
            case VK_END:
            case VK_HOME:
            case VK_UP:
            case VK_DOWN:
                // The key itself is left for the platform, which makes the move; here just the
                // selection tied to the old place is dropped.
                ClearKeyboardSelection();
                break;
            case VK_LEFT:
                if (FixedCols() > 0) {
                    SetCol(firstFree);
                    Key = 0;
                }
                break;
            default:
                break;
        }
    } else {
        TColumn* column = Columns().Items(SelectedIndex());
        TField* field = column ? column->Field() : nullptr;
        switch (Key) {
            case VK_SPACE:
                if (IsBooleanCheckBox(field)) {
                    CellClick(column);
                    Key = 0;
                }
                break;
            case VK_HOME:
                if (FixedCols() >= 1 && DataColCount() > 1 && !rowSelect) {
                    SetCol(firstFree);
                    Key = 0;
                }
                break;
            case VK_LEFT:
                // Stops the cursor at the first free column, as a further step left would enter
                // the fixed ones.
                if (FixedCols() > 0 && !rowSelect && Col() <= firstFree) Key = 0;
                break;
            case VK_DOWN: {
                // The move is made here so that Shift can extend the selection. Eof is reported
                // once a move has tried to go past the last record, so the new record is appended
                // on Down from the last row and not on arriving there.
                MoveWithSelection(1, Shift);
                if (ds->Eof()) {
                    if (FExOptions.Contains(TExOption::eoDisableInsert)) {
                        if (ds->State() == TDataSetState::dsInsert) ds->Cancel();
                    } else if (CanModify() && options.Contains(TDBGridOption::dgEditing) &&
                               ds->State() == TDataSetState::dsBrowse) {
                        ds->Append();
                    }
                }
                Key = 0;
                break;
            }
            case VK_INSERT:
                if (FExOptions.Contains(TExOption::eoDisableInsert)) Key = 0;
                break;
            default:
                break;
        }
        // Later keys are handled only while browsing. During an edit or insert, Enter and Up stay
        // with the platform.
        if (Key != 0 && ds->State() == TDataSetState::dsBrowse) {
            if (Key == VK_RETURN && FExOptions.Contains(TExOption::eoENTERlikeTAB)) {
                // Enter walks along the columns. On the last one it appends a record, if that is
                // allowed, and goes back to the first free column.
                if (SelectedIndex() < DataColCount() - 1) {
                    SetSelectedIndex(SelectedIndex() + 1);
                } else {
                    if (!FExOptions.Contains(TExOption::eoDisableInsert) && CanModify())
                        ds->Append();
                    SetCol(firstFree);
                }
                Key = 0;
            } else if (Key == VK_UP) {
                MoveWithSelection(-1, Shift);
                Key = 0;
            }
        }
        // Keys used up above are 0 by now and match nothing here. For the rest the selection is
        // cleared before the platform makes the move, but Left, Right, Home and End count only
        // where they can act on rows and not on columns.
        switch (Key) {
            case VK_LEFT:
            case VK_RIGHT:
                if (rowSelect) ClearKeyboardSelection();
                break;
            case VK_END:
            case VK_HOME:
                if (DataColCount() == 1 || rowSelect) ClearKeyboardSelection();
                break;
            case VK_ESCAPE:
            case VK_PRIOR:
            case VK_NEXT:
                ClearKeyboardSelection();
                break;
            case VK_INSERT:
                if (CanModify() && options.Contains(TDBGridOption::dgEditing))
                    ClearKeyboardSelection();
                break;
            case VK_TAB:
                if (!Shift.Contains(TShiftStateItem::ssAlt)) {
                    // Past the last (first) column with a tab stop: the next
                    // (previous) record. The key is used up both ways: left
                    // to the platform grid, Shift+Tab would go back a second
                    // record.
                    const bool back = Shift.Contains(TShiftStateItem::ssShift);
                    if (NextTabStop(Col(), back) < 0) {
                        ClearKeyboardSelection();
                        ds->MoveBy(back ? -1 : 1);
                        // The search starts just outside the grid's range: going back from past
                        // the last column, going on from just before the first free one. If no
                        // column takes the tab, the last or the first free one is used.
                        const int32_t first =
                            NextTabStop(back ? ColCount() : TCustomGrid::FixedCols() - 1, back);
                        SetCol(first >= 0 ? first : back ? ColCount() - 1 : firstFree);
                        Key = 0;
                    }
                }
                break;
            default:
                break;
        }
    }
    if (Key != 0) TCustomDBGrid::KeyDown(Key, Shift);
    // MoveWithSelection and ClearKeyboardSelection change the rows without an event, so a changed
    // number of rows is reported here.
    if (FMultiSelect && SelectedRows().Count() != before && OnChangeSelection)
        OnChangeSelection(this);
}

// ---- Mouse ----

bool TzuvDBGrid::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    if (TCustomControl::DoMouseWheelDown(Shift, MousePos)) return true;
    if (!CanFocus() || !DataLink().Active()) return false;
    // One record per wheel step. MoveBy returns how far it went, so at the end of the data the
    // result is false and the wheel message counts as not handled.
    return DataLink().DataSet()->MoveBy(1) != 0;
}

bool TzuvDBGrid::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    if (TCustomControl::DoMouseWheelUp(Shift, MousePos)) return true;
    if (!CanFocus() || !DataLink().Active()) return false;
    return DataLink().DataSet()->MoveBy(-1) != 0;
}

void TzuvDBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TDataSet* ds = DataLink().DataSet();
    // With the dataset's controls disabled, rows and records may not match, so a press is ignored.
    if (!ds || ds->ControlsDisabled() || !CanFocus()) return;
    const TGridCoord cell = MouseCoord(X, Y);
    const int32_t titles = TitleRowCount();
    const bool dataRow = cell.Y >= titles && cell.X >= 0;
    const bool active = DataLink().Active();
    // A left double click has run DblClick already (the platform's message
    // handling does, before this press).
    FPressBookmark.clear();
    if (FMultiSelect && active && dataRow) {
        const int32_t previous = ActivateRow(cell.Y);
        if (previous >= 0) {
            // The pressed record is noted before anything below moves the dataset. MouseUp uses it
            // as the start of a Shift selection.
            FPressBookmark = ds->GetBookmark();
            DataLink().SetActiveRecord(previous);
        }
    }
    // On a sizing line the platform sizes.
    if (OnSizingLine(X, Y)) {
        TCustomDBGrid::MouseDown(Button, Shift, X, Y);
        return;
    }
    const TDBGridOptions options = TCustomDBGrid::Options();
    const int32_t dataCol = RawToDataColumn(cell.X);
    // A press outside the cells takes the field's text into the edit buffer.
    if (cell.X < 0 && cell.Y < 0 && !EditorShowing() && active) GetEditText(Col(), Row());
    // A title press: the right button drags the column, the left presses
    // the title.
    if (cell.Y >= 0 && cell.Y < titles && FExOptions.Contains(TExOption::eoTitleButtons) &&
        active && Columns().Items(dataCol) &&
        !ComponentState().Contains(TComponentStateItem::csDesigning)) {
        if (Button == TMouseButton::mbRight && options.Contains(TDBGridOption::dgColumnResize)) {
            // The platform drags columns with the left button, so the press is passed on as one.
            // The flag tells MouseUp to translate the release in the same way; otherwise the drag
            // would not end.
            FRightDrag = true;
            TCustomDBGrid::MouseDown(TMouseButton::mbLeft, Shift, X, Y);
        } else if (Button == TMouseButton::mbLeft) {
            // With the mouse captured, the release arrives even outside the grid, so the title
            // cannot stay pressed.
            SetMouseCapture(true);
            FPressedTitle = dataCol;
            FTitleShownPressed = true;
            InvalidateCell(cell.X, cell.Y);
        }
        return;
    }
    if (cell.Y < 0) return;
    const bool fixedCol = cell.X < TCustomGrid::FixedCols();
    if (!fixedCol || !active) {
        TCustomDBGrid::MouseDown(Button, Shift, X, Y);
    } else if (options.Contains(TDBGridOption::dgIndicator)) {
        // As if on the indicator.
        TCustomDBGrid::MouseDown(Button, Shift, CellRect(0, cell.Y).Left, Y);
    } else if (dataRow && cell.Y != Row()) {
        // Without an indicator the dataset is moved directly: a press on row 6 with row 4 current
        // moves by 2, one on row 2 moves by -2.
        ds->MoveBy(cell.Y - Row());
    }
    if (options.Contains(TDBGridOption::dgColumnResize) && cell.Y < titles) return;
    if (Button == TMouseButton::mbLeft && FMultiSelect && active && dataRow) {
        FShiftSelecting = false;
        FAnchor.clear();
        TBookmarkList& rows = SelectedRows();
        // By now the pressed row is the current one. Ctrl toggles it, a plain press makes it the
        // one selected row, and with eoKeepSelection a plain press changes nothing. The keyboard
        // anchor has been dropped in each case.
        if (Shift.Contains(TShiftStateItem::ssCtrl)) {
            rows.SetCurrentRowSelected(!rows.CurrentRowSelected());
            ChangeSelection();
        } else if (!FExOptions.Contains(TExOption::eoKeepSelection)) {
            rows.Clear();
            rows.SetCurrentRowSelected(true);
            ChangeSelection();
        }
    }
}

void TzuvDBGrid::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    const TGridCoord cell = MouseCoord(X, Y);
    const TDBGridOptions options = TCustomDBGrid::Options();
    const int32_t titles = TitleRowCount();
    const bool active = DataLink().Active();
    TDataSet* ds = active ? DataLink().DataSet() : nullptr;
    // The corner above the indicator works as a switch for the whole selection: if something is
    // selected it is cleared, otherwise all rows are selected.
    if (Button == TMouseButton::mbLeft && cell.X == 0 && cell.Y == 0 && FMultiSelect &&
        options.Contains(TDBGridOption::dgIndicator) && titles > 0) {
        if (SelectedRows().Count() > 0)
            SelectNoRows();
        else
            SelectAllRows();
        return;
    }
    if (ds && FMultiSelect && Shift.Contains(TShiftStateItem::ssShift) && !FPressBookmark.empty() &&
        cell.Y >= titles) {
        const int32_t previous = ActivateRow(cell.Y);
        if (previous >= 0) {
            const TBookmark release = ds->GetBookmark();
            DataLink().SetActiveRecord(previous);
            // The walk goes from the pressed to the released record, forwards or backwards by
            // their order. Pressing on record 3 and releasing on 6 selects 3, 4, 5 and 6.
            const int32_t step = ds->CompareBookmarks(FPressBookmark, release) <= 0 ? 1 : -1;
            ds->DisableControls();
            try {
                ds->GotoBookmark(FPressBookmark);
                while (true) {
                    SelectedRows().SetCurrentRowSelected(true);
                    if (ds->CompareBookmarks(ds->GetBookmark(), release) == 0) break;
                    // Ends the loop at either end of the data if the released record is not met,
                    // for example because it has gone in the meantime.
                    if (ds->MoveBy(step) == 0) break;
                }
                ds->GotoBookmark(release);
            } catch (...) {
                ds->EnableControls();
                throw;
            }
            ds->EnableControls();
            ChangeSelection();
        }
    }
    // The end of a right-button column drag is a left release.
    if (FRightDrag && Button == TMouseButton::mbRight) {
        FRightDrag = false;
        TCustomDBGrid::MouseUp(TMouseButton::mbLeft, Shift, X, Y);
        return;
    }
    if (FPressedTitle >= 0) {
        const int32_t pressed = FPressedTitle;
        // The press is cleared before CellClick, so a handler that shows a dialog or repaints the
        // grid no longer finds a pressed title. A click needs the release over the same title,
        // inside the client area.
        FPressedTitle = -1;
        FTitleShownPressed = false;
        SetMouseCapture(false);
        Invalidate();
        const bool inside = PointInRect(ClientRect(), X, Y);
        TColumn* column = Columns().Items(pressed);
        if (inside && cell.Y >= 0 && cell.Y < titles && RawToDataColumn(cell.X) == pressed &&
            active && column)
            CellClick(column);
        return;
    }
    if (Button == TMouseButton::mbLeft && FExOptions.Contains(TExOption::eoCheckBoxSelect) &&
        options.Contains(TDBGridOption::dgIndicator) && cell.X == 0 && cell.Y >= titles && ds) {
        // The dataset goes to the released row first, because ToggleRowSelection works on the
        // current record.
        if (cell.Y != Row()) ds->MoveBy(cell.Y - Row());
        ToggleRowSelection();
        return;
    }
    const int32_t dataCol = RawToDataColumn(cell.X);
    if (Button == TMouseButton::mbLeft && cell.Y >= titles && dataCol >= 0 &&
        dataCol <= FixedCols() && Columns().Items(dataCol)) {
        CellClick(Columns().Items(dataCol));
        return;
    }
    TCustomDBGrid::MouseUp(Button, Shift, X, Y);
}

void TzuvDBGrid::CellClick(TColumn* Column) {
    TCustomDBGrid::CellClick(Column);
    // The platform's handling, with its click event, runs in each case. In row-select mode nothing
    // further happens, as single cells are not edited there.
    if (TCustomDBGrid::Options().Contains(TDBGridOption::dgRowSelect) || !DataLink().Active() ||
        !Column)
        return;
    TField* field = Column->Field();
    if (!field) return;
    if (IsBooleanCheckBox(field)) {
        if (!CanModify() || Column->ReadOnly() || field->ReadOnly()) return;
        TDataSet* ds = DataLink().DataSet();
        try {
            // An edit is started only from browsing; a record already being edited or inserted is
            // just changed. The record is not posted here.
            if (ds->State() == TDataSetState::dsBrowse) ds->Edit();
            field->SetAsBoolean(field->IsNull() ? true : !field->AsBoolean());
        } catch (...) {
            try {
                // If the value cannot be toggled the field is emptied, and an error from that is
                // dropped as well, so a click raises no error here.
                field->Clear();
            } catch (...) {
            }
        }
        InvalidateCell(Column->Index(), Row());
        return;
    }
    // An editable cell with a pick list opens its editor dropped down (as
    // F2 and Alt+Down would); one with an ellipsis runs the button's click.
    const TDBGridOptions options = TCustomDBGrid::Options();
    if (!options.Contains(TDBGridOption::dgEditing) || ReadOnly() || Column->ReadOnly() ||
        field->ReadOnly())
        return;
    if (Column->ButtonStyle() == TColumnButtonStyle::cbsEllipsis) {
        SetEditorMode(true);
        EditButtonClick();
    } else if (!Column->PickList().empty() &&
               Column->ButtonStyle() != TColumnButtonStyle::cbsNone) {
        uint16_t key = VK_F2;
        // Goes through this class's own KeyDown, so OnKeyDown sees the F2 as if it had been typed.
        // The list is dropped down only if the editor has really opened after that.
        KeyDown(key, TShiftState{});
        if (auto* list = dynamic_cast<TInplaceEditList*>(InplaceEditor()); list && EditorShowing())
            list->DoKey(VK_DOWN, TShiftState{TShiftStateItem::ssAlt});
    }
}

void TzuvDBGrid::WndProc(TMessage& Message) {
    // Cell hints; without them (and without HintField) the plain hint.
    if (Message.Msg == CM_HINTSHOW &&
        (FExOptions.Contains(TExOption::eoCellHint) || !FHintField.empty())) {
        // For this message a result of 0 lets the hint appear and 1 holds it back, hence the
        // turned-round value.
        Message.Result = CellHint(*reinterpret_cast<THintInfo*>(Message.LParam)) ? 0 : 1;
        return;
    }
    // A right release over the titles ends as a release does but opens no
    // menu there.
    if (Message.Msg == WM_RBUTTONUP && TitleRowCount() > 0) {
        const int32_t x = LoWord(Message.LParam);
        const int32_t y = HiWord(Message.LParam);
        const TGridCoord cell = MouseCoord(x, y);
        if (cell.Y >= 0 && cell.Y < TitleRowCount()) {
            TShiftState shift;
            if (Message.WParam & MK_SHIFT) shift.Include(TShiftStateItem::ssShift);
            if (Message.WParam & MK_CONTROL) shift.Include(TShiftStateItem::ssCtrl);
            // The message carries flags for Shift and Ctrl but none for Alt, so Alt is read from
            // the keyboard state, which is negative while the key is down.
            if (GetKeyState(VK_MENU) < 0) shift.Include(TShiftStateItem::ssAlt);
            MouseUp(TMouseButton::mbRight, shift, x, y);
            if (cell.X >= IndicatorOffset() && OnRightClickTitle) OnRightClickTitle(this);
            // Returning here keeps the message from the default handling, which would ask for a
            // context menu. Releases over data rows still get there.
            return;
        }
    }
    TCustomDBGrid::WndProc(Message);
}

// ---- The in-place editor ----

TInplaceEdit* TzuvDBGrid::CreateEditor() {
    TInplaceEdit* editor = TCustomDBGrid::CreateEditor();
    editor->SetColor(Color());
    // The handler holds a plain pointer to the grid, so the editor must not outlive it.
    editor->OnChange = [this](TObject*) { EditChanged(); };
    return editor;
}

void TzuvDBGrid::EditChanged() {
    if (OnEditChange) OnEditChange(this);
}

bool TzuvDBGrid::CanEditShow() {
    if (!TCustomDBGrid::CanEditShow()) return false;
    TColumn* column = Columns().Items(SelectedIndex());
    TField* field = column ? column->Field() : nullptr;
    // No editor opens for read-only columns or fields, for cells shown as a glyph or a check box,
    // or for columns in the fixed part. Column and field are tested first, so the rest can use
    // them.
    return field && !column->ReadOnly() && !field->ReadOnly() && GetBlobGlyphIndex(field) < 0 &&
           !IsBooleanCheckBox(field) && Col() >= TCustomGrid::FixedCols();
}

// ---- Hints ----

bool TzuvDBGrid::CellHint(THintInfo& HintInfo) {
    const int32_t X = HintInfo.CursorPos.X, Y = HintInfo.CursorPos.Y;
    // The grid's own hint is the starting text. The return value, not the text, decides whether
    // something is shown: false holds the hint back.
    HintInfo.HintStr = Hint();
    try {
        if (!DataLink().Active()) return false;
        const TGridCoord cell = MouseCoord(X, Y);
        if (cell.X < 0 || cell.Y < 0) return false;
        // Another hint is asked for when the mouse leaves the cell.
        HintInfo.CursorRect = CellRect(cell.X, cell.Y);
        if (cell.X < IndicatorOffset()) return false;
        TColumn* column = Columns().Items(RawToDataColumn(cell.X));
        if (!column) return false;
        TDataSet* ds = DataLink().DataSet();
        if (cell.Y < TitleRowCount()) {
            HintInfo.HintStr = u"Filter: " + Wide(ds->Filter());
            return true;
        }
        const TRect rect = HintInfo.CursorRect;
        // The hint is placed on the cell's top left corner, in screen coordinates, so the full
        // text appears over the shortened one.
        HintInfo.HintPos = ClientToScreen(TPoint{rect.Left, rect.Top});
        HintInfo.CursorRect = InflatedRect(rect, -1, -1);
        const int32_t previous = ActivateRow(cell.Y);
        if (previous < 0) return false;
        std::u16string text;
        bool force = false;
        try {
            // With FHintField set, the hint shows that field of the row under the pointer,
            // whichever column the pointer is on. A name that is not found gives an empty text.
            TField* field = FHintField.empty() ? column->Field() : ds->FindField(FHintField);
            if (field) text = Wide(field->DisplayText());
            if (auto* zuv = dynamic_cast<TzuvDBColumn*>(column)) force = zuv->ForceHint();
            // The handler can change the text, the hint's data and the decision to show it. It
            // runs while the pointed row is active, so it can read that row's other fields.
            if (OnCellHint) OnCellHint(this, column, text, HintInfo, force);
        } catch (...) {
            DataLink().SetActiveRecord(previous);
            throw;
        }
        DataLink().SetActiveRecord(previous);
        HintInfo.HintStr = text;
        if (force) return true;
        TCanvas& canvas = MeasuringCanvas();
        canvas.Font().Assign(&Font());
        const int32_t w = column->Width();
        const int32_t c = HintInfo.CursorRect.Width();
        // Five extra letters serve as a reserve for margins. With a column 100 wide and its cell
        // fully visible, c is 98: a measured 120 shows the hint, while 60 shows it just for
        // columns that are not left-aligned.
        const int32_t t = canvas.TextWidth(text + u"XXXXX");
        if (w <= c && t < w) return false;
        if (t >= c) return true;
        return column->Alignment() != TAlignment::taLeftJustify;
    } catch (...) {
        // An error while a hint is looked up means no hint; it is not passed on to the message
        // handling.
        return false;
    }
}

}  // namespace controls
