// The borders and shading dialog: border lines, their type, width and
// colour, and the background shading of paragraphs and of table cells,
// columns, rows or whole tables, with a clickable preview and buttons that
// carry the same change from cell to cell.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/stdctrls.h"
#include "richtext/layout/engine.h"
#include "richtext/ui/localize.h"

namespace platform {
class TButton;
class TComboBox;
class TCustomImageList;
class TGroupBox;
class TLabel;
class TMenuItem;
class TPaintBox;
class TPanel;
class TPopupMenu;
class TSpeedButton;
class TToolBar;
class TToolButton;
}  // namespace platform

namespace richtext {

class TLXOComboBox;
class TLXOTextStyle;
class TLXOValueEdit;

// The form "Borders and Shading" (key LRXDlg/LXOParagraphBord2), built in
// code with the controls' names as the widgets' object names. Made and
// freed by TLXOParagraphBorderDlg::Execute; Prepare binds it to an editor
// (not owned), whose ViewOptionsEx it changes while it runs and puts back
// when it goes. The four attribute holders are the form's own. The
// user-interface thread only.
class TLXOParagraphBord2 : public TLXOShadedForm {
  public:
    // Where a change goes: the item tags of the scope menu, equal to the
    // target modes of the editor's ApplyBorders.
    enum : int32_t {
        kScopeSelection = 0,
        kScopeParagraph = 1,
        kScopeCell = 2,
        kScopeColumn = 3,
        kScopeRow = 4,
        kScopeTable = 5,
        kScopeFirstRow = 6,
        kScopeLastRow = 7,
        kScopeOddRows = 8,
        kScopeEvenRows = 9,
    };
    // The lines of the preview: the four outer lines (as their BorderFlags
    // bits) and the inner vertical and horizontal lines.
    enum : int32_t {
        kLineLeft = 1,
        kLineTop = 2,
        kLineRight = 4,
        kLineBottom = 8,
        kLineInnerV = 16,
        kLineInnerH = 32,
    };
    // Bits of the change word (the flags ApplyBorders takes).
    enum : int32_t {
        kChangedLines = 1,
        kChangedType = 2,
        kChangedWidth = 4,
        kChangedColor = 8,
        kChangedSpace = 16,
        kChangedShadingColor = 32,
        kChangedShadingValue = 64,
    };

    explicit TLXOParagraphBord2(platform::TComponent* owner);
    ~TLXOParagraphBord2() override;
    std::string ClassName() const override { return "TLXOParagraphBord2"; }

    // Binds the form to Editor and reads what the caret stands in: the
    // scope, the items shown, the current values.
    void Prepare(TLXOCustomRtfEdit* editor);
    // Applies the collected changes to the scope ("Apply"; OK applies and
    // closes).
    void Apply();
    // Reads the current values of the scope from the document into the
    // base holders, then shows them.
    void ReadCurrentValues();
    void ShowCurrentValues();
    // Brings the buttons, the scope's highlight, "Apply", the bold labels
    // and the inner line markers up to date.
    void RefreshControls();
    void SetScope(int32_t scope);
    // A click on a line marker (Draw and DontDraw as the draw buttons give
    // them: set or clear the line instead of switching it).
    void LineClicked(int32_t line, bool draw, bool dontDraw);
    // The draw buttons: switch the lines of the active tool on or off.
    void DrawLines(bool draw);
    // A move of the caret by the button Sender (btnUp, btnDown, btnPrev,
    // btnNext).
    void MoveCaret(platform::TObject* sender);

    int32_t Scope() const { return FScope; }
    int32_t Changed() const { return FChanged; }
    int32_t LastChanged() const { return FLastChanged; }
    int32_t ChosenLine() const { return FLine; }
    int32_t DefaultType() const { return FDefType; }
    int32_t DefaultWidth() const { return FDefWidth; }
    int32_t DefaultColor() const { return FDefColor; }
    int32_t BoldMarks() const { return FBold; }
    bool InTable() const { return FInTable; }
    TLXOTextStyle& Outer() { return *FOuter; }
    TLXOTextStyle& Inner() { return *FInner; }
    TLXOTextStyle& OuterBase() { return *FOuterBase; }
    TLXOTextStyle& InnerBase() { return *FInnerBase; }
    TLXOCustomRtfEdit* Editor() const { return FEditor; }

    platform::TButton* ButUpdate = nullptr;
    platform::TButton* ButOK = nullptr;
    platform::TButton* ButCancel = nullptr;
    platform::TGroupBox* gbBorders = nullptr;
    platform::TGroupBox* gbBackground = nullptr;
    platform::TLabel* labBrdLines = nullptr;
    platform::TLabel* labBrdType = nullptr;
    platform::TLabel* labWidth = nullptr;
    platform::TLabel* labColor = nullptr;
    platform::TLabel* labSpace = nullptr;
    platform::TLabel* labDescription = nullptr;
    platform::TLabel* labDescription2 = nullptr;
    platform::TToolBar* tbTools = nullptr;
    platform::TToolButton* AllSelected = nullptr;
    platform::TToolButton* InnerSelected = nullptr;
    platform::TToolButton* OneSelected = nullptr;
    platform::TSpeedButton* DrawLineButton = nullptr;
    platform::TSpeedButton* DontDrawLineButton = nullptr;
    platform::TComboBox* WidthCombo = nullptr;
    platform::TComboBox* BorderType = nullptr;
    TLXOValueEdit* vePenWidth = nullptr;
    TLXOComboBox* ColorComboBox = nullptr;
    TLXOValueEdit* veSpace = nullptr;
    platform::TPanel* PaintBorderParent = nullptr;
    platform::TPaintBox* PaintBox1 = nullptr;
    platform::TPaintBox* bTop = nullptr;
    platform::TPaintBox* bBottom = nullptr;
    platform::TPaintBox* bLeft = nullptr;
    platform::TPaintBox* bRight = nullptr;
    platform::TPaintBox* PaintV = nullptr;
    platform::TPaintBox* PaintH = nullptr;
    platform::TLabel* labShadColor = nullptr;
    platform::TLabel* labShadValue = nullptr;
    TLXOValueEdit* cpxShadingValue = nullptr;
    TLXOComboBox* cbxShading = nullptr;
    platform::TSpeedButton* btnSelectMode = nullptr;
    platform::TSpeedButton* btnPrev = nullptr;
    platform::TSpeedButton* btnNext = nullptr;
    platform::TSpeedButton* btnUp = nullptr;
    platform::TSpeedButton* btnDown = nullptr;
    platform::TPopupMenu* ApplyWhereMenue = nullptr;
    platform::TMenuItem* menSelection = nullptr;
    platform::TMenuItem* menParagraph = nullptr;
    platform::TMenuItem* menCell = nullptr;
    platform::TMenuItem* menColumn = nullptr;
    platform::TMenuItem* menRow = nullptr;
    platform::TMenuItem* menTable = nullptr;
    platform::TMenuItem* memRowFirst = nullptr;
    platform::TMenuItem* memRowLast = nullptr;
    platform::TMenuItem* memRowOdd = nullptr;
    platform::TMenuItem* memRowEven = nullptr;

  private:
    // The menu item of a scope.
    platform::TMenuItem* ScopeItem(int32_t scope) const;
    // The type, width or colour chosen: written to the lines of the active
    // tool, or kept as the default for new lines. Kind is a change bit.
    void ValueChosen(int32_t kind, int32_t value);
    void TypeChosen();
    void WidthItemChosen();
    void PenWidthChanged();
    void ColorChosen();
    void ShadingColorChosen();
    void ShadingValueChanged();
    void SpaceChanged();
    void LabelClicked(platform::TObject* sender);
    void ToolClicked(platform::TToolButton* tool);
    // Writes the chosen defaults to a line that was switched on.
    void WriteDefaults(int32_t line);
    void PaintPreview();
    void PaintMarker(platform::TPaintBox* marker);
    // Whether a line marker shows its line as part of the active tool.
    bool MarkerActive(int32_t line) const;
    void DrawTypeItem(int32_t index, const platform::TRect& rect, platform::TOwnerDrawState state);
    void DrawWidthItem(int32_t index, const platform::TRect& rect, platform::TOwnerDrawState state);
    void ShowScopeMenu();

    TLXOCustomRtfEdit* FEditor = nullptr;
    TLXOViewOptionsEx FViewOptionsEx;
    bool FViewOptionsSaved = false;
    std::unique_ptr<TLXOTextStyle> FOuter;
    std::unique_ptr<TLXOTextStyle> FInner;
    std::unique_ptr<TLXOTextStyle> FOuterBase;
    std::unique_ptr<TLXOTextStyle> FInnerBase;
    platform::TCustomImageList* FToolImages = nullptr;
    std::u16string FApplyCaption;
    bool FLookUps = true;
    bool FBusy = false;
    bool FInTable = false;
    int32_t FScope = kScopeParagraph;
    int32_t FLine = 0;
    int32_t FDefType = -1;
    int32_t FDefWidth = -1;
    int32_t FDefColor = -1;
    int32_t FChanged = 0;
    int32_t FLastChanged = 0;
    int32_t FBold = 0;
};

// The dialog component: Execute runs the form on EditBox. True when the
// form was closed with OK (its changes then applied).
class TLXOParagraphBorderDlg : public TLXOCustomAttrDlg {
  public:
    explicit TLXOParagraphBorderDlg(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOParagraphBorderDlg"; }
    bool Execute() override;

    // Published for the applications that set it; this dialog applies on
    // "Apply" and OK either way.
    bool AutoUpdate = false;
};

}  // namespace richtext
