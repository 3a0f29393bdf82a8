// The symbol dialogs: an 8-bit font's characters 32 to 255 in a grid
// ("Symbol"), and every character a font has in Unicode, grouped into named
// subsets, with a row of recent symbols and a take-back button ("Insert
// Symbol"); each inserts its pick at an editor's caret or hands it back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "richtext/ui/localize.h"

namespace platform {
class TButton;
class TComboBox;
class TDrawGrid;
class TLabel;
class TPaintBox;
class TPanel;
class TStringGrid;
}  // namespace platform

namespace richtext {

class TLXOSymbolDlgEx;

// One named Unicode subset: its first and last code (both inclusive) and
// the code-table index at which the current font's characters of it begin.
class TWinSubset {
  public:
    std::string Name;
    uint16_t First = 0;
    uint16_t Last = 0;
    int32_t Index = 0;
    bool Contains(uint16_t code) const { return code >= First && code <= Last; }
};

// The subset table's entries: "FFFF-LLLL Name" (hexadecimal, a blank or a
// tab before the name), in table order.
const std::vector<std::string>& WinSubsetTable();
// One entry parsed; false (Subset untouched) when it is not of that shape.
bool ParseWinSubset(const std::string& entry, TWinSubset& subset);

// The form "Symbol" (key LRXDlg/LXOSymbolDialog): the font list, the 32 x 7
// character grid, and on the right panel the zoomed preview, the decimal
// code and the buttons. Made and freed by TLXOSymbolDlg::Execute; Editor is
// not owned (nullptr: the pick is only handed back). The user-interface
// thread only.
class TLXOSymbolDialog : public TLXOShadedForm {
  public:
    explicit TLXOSymbolDialog(platform::TComponent* owner);
    ~TLXOSymbolDialog() override;
    std::string ClassName() const override { return "TLXOSymbolDialog"; }

    // Fills the grid with the characters of FontName in that font.
    void FillGrid();
    // The character of a cell becomes current and shows in the preview.
    void ShowPreview(int32_t col, int32_t row);
    // Types the current character at the editor's caret in the chosen font.
    void InsertSymbol();

    platform::TComboBox* cbxFontList = nullptr;
    platform::TStringGrid* CharacterGrid = nullptr;
    platform::TPanel* Panel1 = nullptr;
    platform::TPaintBox* PaintBox1 = nullptr;
    platform::TLabel* CharCode = nullptr;
    platform::TButton* OKButton = nullptr;
    platform::TButton* btnCancel = nullptr;

    TLXOCustomRtfEdit* Editor = nullptr;
    std::string FontName;
    // The current character (one 8-bit character; empty before a pick).
    std::string Character;
    // Something was inserted; a double click inserted.
    bool Inserted = false;
    bool DblClickInserted = false;

  protected:
    void DoShow() override;
    void DoHide() override;
    void Resize() override;

  private:
    void CellClicked();
    void CellDoubleClicked();
    void OkClicked();
    void PaintPreview();
    int32_t FCol = -1;
    int32_t FRow = -1;
    bool FDoublePress = false;
};

// The form "Insert Symbol" (key LRXDlg/LXOSymbolDialogEx). Made by
// TLXOSymbolDlgEx (its owner), which may keep it between runs; Editor is
// not owned. The user-interface thread only.
class TLXOSymbolDialogEx : public TLXOShadedForm {
  public:
    explicit TLXOSymbolDialogEx(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOSymbolDialogEx"; }

    // Takes a font: the grid's fonts, the code table and the subset list
    // from the font's Unicode ranges (codes 0 to 1024 and no subset list
    // when it has none).
    void ChooseFont(const std::string& name);
    // Scrolls the grid to the start of the listed subset of that index.
    void ChooseSubset(int32_t index);
    // The code of a cell (0 beyond the code table).
    uint16_t CodeAt(int32_t col, int32_t row) const;
    // A cell picked: its code becomes current, the subset list follows.
    void PickCell(int32_t col, int32_t row);
    // Types the current symbol at the editor's caret, in the chosen font,
    // and keeps it among the recent symbols.
    void InsertSymbol();
    // Inserts a recent symbol ("Font=$XXXX").
    void InsertRecent(const std::string& entry);
    // Takes back the last insertion ("<<").
    void TakeBack();

    platform::TPanel* Panel1 = nullptr;
    platform::TLabel* FontLabel = nullptr;
    platform::TComboBox* cbxFontList = nullptr;
    platform::TLabel* SubsetLabel = nullptr;
    platform::TComboBox* cmSubsets = nullptr;
    platform::TDrawGrid* CharacterGrid = nullptr;
    platform::TDrawGrid* LastCharGrid = nullptr;
    platform::TLabel* CharCode = nullptr;
    platform::TButton* OKButton = nullptr;
    platform::TButton* btnCancel = nullptr;
    platform::TButton* BackSpace = nullptr;

    TLXOCustomRtfEdit* Editor = nullptr;
    TLXOSymbolDlgEx* Owner = nullptr;
    std::string FontName;
    uint16_t CharCodeValue = 0;
    // Grid cell index to character code.
    std::vector<uint16_t> CodeTable;
    // Insertions "<<" may take back.
    int32_t InsertCount = 0;
    // Every subset of the table, and those listed for the font (pointers
    // into Subsets, in list order).
    std::vector<TWinSubset> Subsets;
    std::vector<TWinSubset*> Listed;
    // Closed with OK (the floating form's own result).
    bool ClosedWithOk = false;
    // Something was inserted during this run.
    bool Inserted = false;

  protected:
    void DoShow() override;
    void DoHide() override;
    void Resize() override;

  private:
    void LayOut();
    void DrawCell(int32_t col, int32_t row, const platform::TRect& rect);
    void DrawRecent(int32_t col, const platform::TRect& rect);
    // The recent entries the row shows, oldest first.
    std::vector<std::string> ShownRecent() const;
    void CloseWith(platform::TModalResult result);
    int32_t Columns() const;
};

// The simple symbol dialog component: Execute inserts a character of an
// 8-bit font at the caret of EditBox (or of the focused editor), or with
// NotAttachedToEditBox hands the pick back in Character and FontName.
class TLXOSymbolDlg : public TLXOCustomAttrDlg {
  public:
    explicit TLXOSymbolDlg(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOSymbolDlg"; }
    bool Execute() override;

    bool UseOKButton = false;
    bool NotAttachedToEditBox = false;
    // The detached pick: font and character (one 8-bit character).
    std::string FontName = "Arial";
    std::string Character;
};

// The Unicode symbol dialog component. Attached and not Modal the form
// stays open as a floating window and Execute returns at once; the form is
// kept between runs (freed after a run with Modal, and with the component).
class TLXOSymbolDlgEx : public TLXOCustomAttrDlg {
  public:
    explicit TLXOSymbolDlgEx(platform::TComponent* owner);
    ~TLXOSymbolDlgEx() override;
    std::string ClassName() const override { return "TLXOSymbolDlgEx"; }
    bool Execute() override;

    bool UseOKButton = true;
    bool Modal = false;
    bool NotAttachedToEditBox = false;
    std::string FontName = "Arial";
    uint16_t CharCode = 0;
    // The recent symbols, oldest first: font name + "=$" + four hex digits.
    std::vector<std::string> Recent;
    // The form while it lives (nullptr before the first run).
    TLXOSymbolDialogEx* Form() const { return FForm.get(); }

  protected:
    // A freed editor is let go by the kept form too.
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

  private:
    std::unique_ptr<TLXOSymbolDialogEx> FForm;
};

// The width and height the symbol forms had when they last closed (0: none
// yet); restored when above 50 pixels.
struct TLXOSymbolFormSize {
    int32_t Width = 0;
    int32_t Height = 0;
};
TLXOSymbolFormSize& SymbolDialogSize();
TLXOSymbolFormSize& SymbolDialogExSize();

}  // namespace richtext
