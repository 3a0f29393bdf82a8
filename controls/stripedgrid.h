// The striped data grid: alternating row colours, separate colours and
// fonts for the current and the selected rows, a gradient title row with
// sort and filter glyphs, check boxes for boolean columns and for row
// selection, graphic and memo fields, text ellipsis, its own indicator
// images, automatic column widths, bulk row selection from keys and mouse,
// and cell hints.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/buttonstyles.h"
#include "platform/system/set.h"
#include "platform/ui/dbgrids.h"
#include "platform/ui/hints.h"
#include "platform/ui/imglist.h"

namespace controls {

enum class TzuvSortType : uint8_t { stNone = 0, stAscending = 1, stDescending = 2 };
enum class TzuvTextEllipsis : uint8_t { teNone = 0, teEnd = 1, teMiddle = 2 };
enum class TMemoTextDisplay : uint8_t {
    mtdStandard = 0,
    mtdFull = 1,
    mtdCropped = 2,
    mtdLine1 = 3
};
enum class TBulkSelect : uint8_t { bsmAll = 0, bsmNone = 1 };

enum class TExOption : uint8_t {
    eoAutoWidth = 0,
    eoBooleanAsCheckBox = 1,
    eoCheckBoxSelect = 2,
    eoCellHint = 3,
    eoDisableDelete = 4,
    eoDisableInsert = 5,
    eoDrawGraphicField = 6,
    eoENTERlikeTAB = 7,
    eoFixedLikeColumn = 8,
    eoKeepSelection = 9,
    eoRowSizing = 10,
    eoSelectedTitle = 11,
    eoShowGlyphs = 12,
    eoTitleButtons = 13,
    eoTitleLines = 14,
};
using TExOptions = platform::TSet<TExOption, 16>;

// Enters the grid's glyphs into the table of named images (once).
void RegisterGridGlyphs();

class TzuvDBGrid;

// A colour and a font (owned) for a kind of row.
class TRowParams : public platform::TPersistent {
  public:
    explicit TRowParams(TzuvDBGrid* Grid) : FGrid(Grid) {}
    std::string ClassName() const override { return "TRowParams"; }
    platform::TColor Colour() const { return FColour; }
    void SetColour(platform::TColor Value);
    platform::TFont& Font() { return FFont; }

  private:
    TzuvDBGrid* FGrid;
    platform::TColor FColour = platform::clWindow;
    platform::TFont FFont;
};

// The colours and fonts of the current row (Active) and the selected rows.
class TzuvDBGridHighlighting : public platform::TPersistent {
  public:
    explicit TzuvDBGridHighlighting(TzuvDBGrid* Grid);
    std::string ClassName() const override { return "TzuvDBGridHighlighting"; }
    bool UseSelected() const { return FUseSelected; }
    void SetUseSelected(bool Value);
    TRowParams& Selected() { return FSelected; }
    TRowParams& Active() { return FActive; }

  private:
    TzuvDBGrid* FGrid;
    bool FUseSelected = true;
    TRowParams FSelected;
    TRowParams FActive;
};

// The colours and fonts of alternate screen rows.
class TzuvDBGridStripes : public platform::TPersistent {
  public:
    explicit TzuvDBGridStripes(TzuvDBGrid* Grid);
    std::string ClassName() const override { return "TzuvDBGridStripes"; }
    TRowParams& EvenRows() { return FEvenRows; }
    TRowParams& OddRows() { return FOddRows; }

  private:
    TRowParams FEvenRows;
    TRowParams FOddRows;
};

// The grid's look: stripes, title gradient, highlighting, title height.
// Every change repaints the grid.
class TzuvDBGridStyle : public platform::TPersistent {
  public:
    explicit TzuvDBGridStyle(TzuvDBGrid* Grid);
    std::string ClassName() const override { return "TzuvDBGridStyle"; }
    bool UseStripes() const { return FUseStripes; }
    void SetUseStripes(bool Value);
    TzuvGradientDraw& Title() { return FTitle; }
    TzuvDBGridHighlighting& Highlighting() { return FHighlighting; }
    TzuvDBGridStripes& Stripes() { return FStripes; }
    int32_t TitleHeight() const { return FTitleHeight; }
    // Also gives the title row that height.
    void SetTitleHeight(int32_t Value);

  private:
    TzuvDBGrid* FGrid;
    bool FUseStripes = false;
    TzuvGradientDraw FTitle;
    TzuvDBGridHighlighting FHighlighting;
    TzuvDBGridStripes FStripes;
    int32_t FTitleHeight = 20;
};

// A column of the striped grid.
class TzuvDBColumn : public platform::TColumn {
  public:
    explicit TzuvDBColumn(platform::TCustomDBGrid* Grid) : platform::TColumn(Grid) {}
    std::string ClassName() const override { return "TzuvDBColumn"; }

    // Forgets every column's natural width unless the grid is sizing them.
    void SetWidth(int32_t Value) override;
    bool Filtered() const { return FFiltered; }
    // Repaints the title row on a change.
    void SetFiltered(bool Value);
    bool UseImages() const { return FUseImages; }
    void SetUseImages(bool Value) { FUseImages = Value; }
    TzuvSortType SortType() const { return FSortType; }
    // On a change raises the grid's OnSortChanged and repaints the titles.
    void SetSortType(TzuvSortType Value);
    int32_t Tag() const { return FTag; }
    void SetTag(int32_t Value) { FTag = Value; }
    TzuvTextEllipsis TextEllipsis() const { return FTextEllipsis; }
    void SetTextEllipsis(TzuvTextEllipsis Value) { FTextEllipsis = Value; }
    bool FixedWidth() const { return FFixedWidth; }
    void SetFixedWidth(bool Value) { FFixedWidth = Value; }
    TMemoTextDisplay MemoTextDisplay() const { return FMemoTextDisplay; }
    void SetMemoTextDisplay(TMemoTextDisplay Value) { FMemoTextDisplay = Value; }
    bool ForceHint() const { return FForceHint; }
    void SetForceHint(bool Value) { FForceHint = Value; }

    // Copies SortType (through its setter), Tag and TextEllipsis from
    // another TzuvDBColumn.
    void Assign(const platform::TPersistent* Source) override;
    void RestoreDefaults() override;
    // Lets a descendant paint a data cell itself (Handled); nothing here.
    virtual void CustomDrawCell(platform::TCanvas& Canvas, const platform::TRect& Rect,
                                bool& Handled, platform::TGridDrawState State,
                                platform::TColor Background, const platform::Variant& Value);

  private:
    friend class TzuvDBGrid;
    bool FFiltered = false;
    bool FUseImages = false;
    TzuvSortType FSortType = TzuvSortType::stNone;
    int32_t FTag = 0;
    TzuvTextEllipsis FTextEllipsis = TzuvTextEllipsis::teNone;
    bool FFixedWidth = false;
    TMemoTextDisplay FMemoTextDisplay = TMemoTextDisplay::mtdCropped;
    bool FForceHint = false;
    int32_t FNaturalWidth = -1;
};

// The columns of the striped grid (of TzuvDBColumn).
class TzuvDBGridColumns : public platform::TDBGridColumns {
  public:
    using platform::TDBGridColumns::TDBGridColumns;
};

using TzuvGetCellParamsEvent =
    std::function<void(platform::TObject* Sender, platform::TField* Field, platform::TFont& AFont,
                       platform::TColor& Background, bool Highlight)>;
using TzuvGetCellHint =
    std::function<void(platform::TObject* Sender, platform::TColumn* Column,
                       std::u16string& HintStr, platform::THintInfo& HintInfo, bool& ForceDisplay)>;
using TzuvSortChangedEvent =
    std::function<void(platform::TObject* Sender, platform::TColumn* Column)>;
using TzuvStartBulkSelect = std::function<void(platform::TObject* Sender, TBulkSelect SelectType)>;
using TDrawColumnTitleEvent = platform::TDrawColumnCellEvent;

// The striped data grid. Created with Options less dgIndicator,
// dgColumnResize, dgColLines and dgRowLines, plus dgRowSelect and
// dgAlwaysShowSelection; ExOptions eoAutoWidth, eoBooleanAsCheckBox,
// eoCellHint, eoDisableDelete, eoDisableInsert, eoKeepSelection,
// eoTitleLines. Multi-select (dgMultiSelect in Options) is the grid's own:
// the platform grid never sees it.
//
// Ownership: the style, columns, indicator images and row parameters are
// the grid's; Images and the data source are not. Threading: the UI thread.
// Failures: an error while painting a cell's value or a hint is caught;
// others reach the caller (the application's exception handling).
class TzuvDBGrid : public platform::TCustomDBGrid {
  public:
    explicit TzuvDBGrid(platform::TComponent* Owner);
    ~TzuvDBGrid() override;
    std::string ClassName() const override { return "TzuvDBGrid"; }

    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    TzuvDBGridStyle& GridStyle() { return *FGridStyle; }
    TExOptions ExOptions() const { return FExOptions; }
    void SetExOptions(TExOptions Value);
    const std::string& HintField() const { return FHintField; }
    void SetHintField(const std::string& Value) { FHintField = Value; }
    platform::TCustomImageList* Images() const { return FImages; }
    void SetImages(platform::TCustomImageList* Value);
    // Data columns kept in place (the indicator not counted).
    int32_t FixedCols() const;
    void SetFixedCols(int32_t Value);
    int32_t WidthOfIndicator() const { return FWidthOfIndicator; }
    void SetWidthOfIndicator(int32_t Value);
    int32_t DefaultRowHeight() const { return platform::TCustomGrid::DefaultRowHeight(); }
    void SetDefaultRowHeight(int32_t Value);
    // The scroll bars asked for; with eoAutoWidth the horizontal one is
    // never shown.
    platform::TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(platform::TScrollStyle Value);
    platform::TDBGridOptions Options() const override;
    void SetOptions(platform::TDBGridOptions Value) override;
    // The indicator images (arrow, edit, insert, selected dot, selected arrow).
    platform::TCustomImageList& IndicatorImages() { return *FIndicators; }

    // The selection (multi-select, or eoCheckBoxSelect where said).
    bool IsRowSelected();
    void ToggleRowSelection();
    void SelectAllRows();
    void SelectNoRows();
    void InvertRowSelection();
    void ClearKeyboardSelection();

    virtual void AutoSizeColumns();
    // State 0 unchecked, 1 checked, 2 checked grey.
    virtual void DrawCheckBox(const platform::TRect& Rect, int32_t State,
                              platform::TAlignment Alignment);
    virtual void DrawGraphicField(const platform::TRect& Rect, platform::TField* Field);
    // The glyph a BLOB field shows in place of its value (-1 for none).
    int32_t GetBlobGlyphIndex(platform::TField* Field);
    // Writes Text in Rect inset by DX and DY, aligned, with an ellipsis.
    void WriteCellText(platform::TCanvas& ACanvas, const platform::TRect& ARect, int32_t DX,
                       int32_t DY, platform::TAlignment Alignment, TzuvTextEllipsis Ellipsis,
                       bool RightToLeft, const std::u16string& Text);
    // The hint for the client point HintInfo.CursorPos as the hint engine
    // asks for it (CM_HINTSHOW): false hides it.
    bool CellHint(platform::THintInfo& HintInfo);
    // The column whose title shows pressed (-1 for none).
    int32_t PressedTitle() const { return FPressedTitle; }

    TzuvGetCellParamsEvent OnGetCellParams;
    TzuvGetCellHint OnCellHint;
    TzuvSortChangedEvent OnSortChanged;
    TzuvStartBulkSelect OnStartBulkSelect;
    TDrawColumnTitleEvent OnDrawColumnTitle;
    platform::TNotifyEvent OnRightClickTitle;
    platform::TNotifyEvent OnEditChange;
    platform::TNotifyEvent OnTopLeftChanged;
    platform::TNotifyEvent OnChangeSelection;
    platform::TNotifyEvent OnColWidthsChanged;
    platform::TNotifyEvent OnDrawBackground;

    void Loaded() override;
    void LinkActive(bool Value) override;
    void WndProc(platform::TMessage& Message) override;

  protected:
    std::unique_ptr<platform::TDBGridColumns> CreateColumns() override;
    std::unique_ptr<platform::TColumn> CreateColumn() override;
    // The platform's editor in the grid's colour; its changes raise
    // OnEditChange.
    platform::TInplaceEdit* CreateEditor() override;
    // Not for a column without field, read-only, showing a BLOB glyph or a
    // check box, or fixed.
    bool CanEditShow() override;
    // The editor's text changed: OnEditChange.
    virtual void EditChanged();
    void ColWidthsChanged() override;
    void Paint() override;
    void DrawCell(int32_t ACol, int32_t ARow, const platform::TRect& ARect,
                  platform::TGridDrawState AState) override;
    void DrawColumnCell(const platform::TRect& Rect, int32_t DataCol, platform::TColumn* Column,
                        platform::TGridDrawState State) override;
    bool HighlightCell(int32_t DataCol, int32_t DataRow, const std::string& Value,
                       platform::TGridDrawState AState) override;
    void LayoutChanged() override;
    void SetColumnAttributes() override;
    void TopLeftChanged() override;
    void CellClick(platform::TColumn* Column) override;
    void KeyDown(uint16_t& Key, platform::TShiftState Shift) override;
    void MouseDown(platform::TMouseButton Button, platform::TShiftState Shift, int32_t X,
                   int32_t Y) override;
    void MouseUp(platform::TMouseButton Button, platform::TShiftState Shift, int32_t X,
                 int32_t Y) override;
    bool DoMouseWheelDown(platform::TShiftState Shift, platform::TPoint MousePos) override;
    bool DoMouseWheelUp(platform::TShiftState Shift, platform::TPoint MousePos) override;
    void Resize() override;
    // The colours and font of a data cell of the row being painted.
    virtual void ApplyCellParams(int32_t ACol, platform::TField* Field, platform::TFont& AFont,
                                 platform::TColor& Background, bool Highlight);
    void PaintTitleContent(int32_t ACol, int32_t ARow, const platform::TRect& ARect,
                           platform::TGridDrawState AState);
    void PaintDataCell(int32_t ACol, int32_t ARow, platform::TGridDrawState AState,
                       const platform::TRect& ARect);

  private:
    friend class TzuvDBColumn;
    friend class TzuvDBGridStyle;
    bool MultiSelect() const { return FMultiSelect; }
    void ApplyScrollBars();
    void ApplyTitleHeight();
    // The current column moves out of the fixed ones.
    void KeepCurrentColumnFree();
    void PaintGrid();
    void ApplyStripe(platform::TFont& AFont, platform::TColor& Background);
    void RepaintTitles() { Invalidate(); }
    void IndicatorCell(const platform::TRect& ARect, int32_t ARow);
    int32_t CheckBoxCellWidth() const;
    bool IsBooleanCheckBox(platform::TField* Field) const;
    void MoveWithSelection(int32_t Direction, platform::TShiftState Shift);
    void ChangeSelection();
    // Runs Body for every record from the first with the controls disabled,
    // then goes back to where the dataset stood.
    template <class Body>
    void EveryRecord(Body body);
    int32_t PaintedRowPosition() const { return FPaintRow - TitleRowCount(); }
    int32_t TitleRowCount() const;

    bool FFlat = false;
    std::unique_ptr<TzuvDBGridStyle> FGridStyle;
    TExOptions FExOptions;
    std::string FHintField;
    platform::TCustomImageList* FImages = nullptr;
    int32_t FWidthOfIndicator = 11;
    std::unique_ptr<platform::TCustomImageList> FIndicators;
    bool FMultiSelect = false;
    bool FStoredAlwaysShowEditor = false;
    int32_t FStoredFixedCols = 0;
    bool FAutoSizing = true;
    platform::TBookmark FPressBookmark;
    std::string FAnchor;
    bool FShiftSelecting = false;
    int32_t FPressedTitle = -1;
    bool FTitleShownPressed = false;
    // A right press on a title drags its column as a left press would.
    bool FRightDrag = false;
    int32_t FPaintRow = -1;
    platform::TScrollStyle FScrollBars = platform::TScrollStyle::ssBoth;
};

}  // namespace controls
