// The insert table dialog: its form built in code, the typed limits of its
// fields and the table inserted with its width and place.
#include "richtext/ui/tabledlg.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/system/codepage.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/undo.h"
#include "richtext/ui/richtext.h"
#include "richtext/ui/valueedit.h"

namespace richtext {

namespace {

// AddTable's option bits the dialog sets.
constexpr int32_t kTableBorders = 1;
// Set only when the nesting box is both shown and ticked, which needs a caret inside a table.
constexpr int32_t kTableNested = 8;
// The undo caption of an insertion.
constexpr int32_t kCaptionInsert = 16;
// The alignment list's items in order.
constexpr int32_t kAlignCenter = 0;
constexpr int32_t kAlignRight = 2;

// y is the top of the row shared with the field beside it; the label starts 4 pixels lower so that
// its text sits about level with that of the 24 pixel field.
platform::TLabel* AddLabel(platform::TForm* form, const char* name, const char16_t* caption,
                           int32_t y) {
    auto* label = new platform::TLabel(form);
    label->SetName(name);
    label->SetParent(form);
    label->SetTransparent(true);
    label->SetCaption(caption);
    label->SetBounds(12, y + 4, 150, 18);
    return label;
}

// One available unit means the user cannot switch to another. No limits are set here: the key
// handlers and InsertTable apply them.
TLXOValueEdit* AddNumber(platform::TForm* form, const char* name, TLXOEditUnit unit, int32_t y) {
    auto* edit = new TLXOValueEdit(form);
    edit->SetName(name);
    edit->SetParent(form);
    edit->SetAvailableUnits({unit});
    edit->SetUnitType(unit);
    // Three characters are just enough for 100, the largest width; column and row counts can
    // therefore reach 999.
    edit->SetMaxLength(3);
    edit->SetBounds(170, y, 90, 24);
    return edit;
}

platform::TComboBox* AddList(platform::TForm* form, const char* name, int32_t y) {
    auto* list = new platform::TComboBox(form);
    list->SetName(name);
    list->SetParent(form);
    list->SetStyle(platform::TComboBoxStyle::csOwnerDrawFixed);
    list->SetBounds(170, y, 90, 24);
    return list;
}

// An owner-drawn item: its text on the state's colours; the border list
// shows a framed (or plain) sample box before "Yes" (or "No").
void DrawListItem(platform::TComboBox* list, bool borderSample, int32_t index,
                  const platform::TRect& rect, platform::TOwnerDrawState state) {
    platform::TCanvas& canvas = list->Canvas();
    const bool selected = state.Contains(platform::TOwnerDrawStateItem::odSelected);
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    canvas.Brush().Color = selected ? platform::clHighlight : platform::clWindow;
    canvas.FillRect(rect);
    // The background is already painted here, so a call without a valid item, such as index -1 for
    // no selection, shows an empty field.
    if (index < 0 || index >= list->Items().Count()) return;
    int32_t x = rect.Left + 3;
    if (borderSample) {
        // The box is a square with 4 pixels free above and below: in a row 20 high it is 12 wide,
        // and the text then starts 3 + 12 + 5 = 20 pixels from the left edge.
        const int32_t size = rect.Height() - 8;
        const platform::TRect box{x, rect.Top + 4, x + size, rect.Top + 4 + size};
        canvas.Brush().Color = platform::clWhite;
        canvas.FillRect(box);
        // Item 0 is "Yes" by position, so the sample still fits when Execute puts in translated
        // texts.
        canvas.Brush().Color = index == 0 ? platform::clBlack : platform::clSilver;
        canvas.FrameRect(box);
        x += size + 5;
    }
    const std::u16string text =
        platform::MultiByteToWide(platform::CP_ACP, list->Items().Strings(index));
    // The brush still has the colour of the row or of the sample's frame; a solid one would fill
    // the space behind the letters with it.
    canvas.Brush().Style = platform::TBrushStyle::bsClear;
    canvas.Font().SetColor(selected ? platform::clHighlightText : platform::clWindowText);
    canvas.TextOut(x, rect.Top + (rect.Height() - canvas.TextHeight(text)) / 2, text);
}

}  // namespace

// ---- The form ----

TLXOTableDialog::TLXOTableDialog(platform::TComponent* owner) : TLXOShadedForm(owner) {
    BeginLoad();
    SetName("LXOTableDialog");
    SetCaption(u"Insert Table");
    SetBounds(120, 100, 290, 250);
    AddLabel(this, "Label1", u"Number of Columns:", 12);
    seColumns = AddNumber(this, "seColumns", TLXOEditUnit::euStandard, 12);
    AddLabel(this, "Label2", u"Number of Rows:", 42);
    seRows = AddNumber(this, "seRows", TLXOEditUnit::euStandard, 42);
    AddLabel(this, "Label3", u"Width:", 72);
    seWidth = AddNumber(this, "seWidth", TLXOEditUnit::euPercent, 72);
    AddLabel(this, "Label4", u"Alignment:", 102);
    CmbBxAlignment = AddList(this, "CmbBxAlignment", 102);
    AddLabel(this, "Label5", u"Border:", 132);
    CmbBxBorder = AddList(this, "CmbBxBorder", 132);
    cbNestTable = new platform::TCheckBox(this);
    cbNestTable->SetName("cbNestTable");
    cbNestTable->SetParent(this);
    cbNestTable->SetCaption(u"Create nested Table:");
    cbNestTable->SetAlignment(platform::TAlignment::taLeftJustify);
    cbNestTable->SetBounds(12, 164, 248, 22);
    btnOk = new platform::TButton(this);
    btnOk->SetName("btnOk");
    btnOk->SetParent(this);
    btnOk->SetCaption(u"&Ok");
    btnOk->SetDefault(true);
    btnOk->SetBounds(86, 206, 84, 26);
    btnCancel = new platform::TButton(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetCaption(u"Cancel");
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(platform::mrCancel);
    btnCancel->SetBounds(176, 206, 84, 26);
    ShowBord = new platform::TSpeedButton(this);
    ShowBord->SetName("ShowBord");
    ShowBord->SetParent(this);
    ShowBord->SetBounds(12, 206, 24, 24);
    ShowBord->SetVisible(false);
    // The positions count, not the words: InsertTable reads only the item indexes. Execute
    // replaces these texts and must keep their order.
    for (const char* item : {"Center", "Left", "Right"}) CmbBxAlignment->Items().Add(item);
    for (const char* item : {"Yes", "No"}) CmbBxBorder->Items().Add(item);
    EndLoad();

    // The fields show plain numbers: no unit text.
    for (TLXOValueEdit* edit : {seColumns, seRows, seWidth})
        edit->OnFormatValue = [](platform::TObject*, TLXOEditUnit, int32_t value,
                                 std::u16string& text) {
            const std::string number = std::to_string(value);
            // The number holds only ASCII characters, so each char widens to the same UTF-16 unit.
            text.assign(number.begin(), number.end());
        };
    // Fewer than one column or row becomes one, more than 100 % becomes 100,
    // as the user types.
    const auto atLeastOne = [](platform::TObject* sender, uint16_t&, platform::TShiftState) {
        auto* edit = static_cast<TLXOValueEdit*>(sender);
        // An empty field is left alone so that the user can delete the old number before typing a
        // new one; a typed 0 turns into 1.
        if (!edit->Text().empty() && edit->IntValue() < 1) edit->SetIntValue(1);
    };
    seColumns->OnKeyUp = atLeastOne;
    seRows->OnKeyUp = atLeastOne;
    seWidth->OnKeyUp = [](platform::TObject* sender, uint16_t&, platform::TShiftState) {
        auto* edit = static_cast<TLXOValueEdit*>(sender);
        // Only the upper limit is kept here: a 0 can stand in the field, and InsertTable raises it
        // to 1.
        if (!edit->Text().empty() && edit->IntValue() > 100) edit->SetIntValue(100);
    };
    CmbBxAlignment->OnDrawItem = [this](platform::TWinControl*, int32_t index,
                                        const platform::TRect& rect,
                                        platform::TOwnerDrawState state) {
        DrawListItem(CmbBxAlignment, false, index, rect, state);
    };
    CmbBxBorder->OnDrawItem = [this](platform::TWinControl*, int32_t index,
                                     const platform::TRect& rect, platform::TOwnerDrawState state) {
        DrawListItem(CmbBxBorder, true, index, rect, state);
    };
    // The button has no modal result of its own; InsertTable closes the form once it has done the
    // insertion.
    btnOk->OnClick = [this](platform::TObject*) { InsertTable(); };
}

// Execute refills both lists after the constructor has run, which drops any selection, so the
// defaults are set at showing: 2 by 2, full width, Left, with borders.
void TLXOTableDialog::DoShow() {
    seColumns->SetIntValue(2);
    seRows->SetIntValue(2);
    seWidth->SetIntValue(100);
    CmbBxAlignment->SetItemIndex(1);
    CmbBxBorder->SetItemIndex(0);
    TLXOShadedForm::DoShow();
}

// Width and margin are set as attributes on the table AddTable returns, then a trailing paragraph
// is linked if needed. The change notice and the repaint wait until the undo group is closed.
void TLXOTableDialog::InsertTable() {
    if (!Editor) return;
    // The limits are applied again because the key handlers skip an empty field and do not run for
    // text changed without a key. A width of 0 becomes 1, one of 250 becomes 100.
    const int32_t cols = std::max(1, seColumns->IntValue());
    const int32_t rows = std::max(1, seRows->IntValue());
    const int32_t width = std::min(100, std::max(1, seWidth->IntValue()));
    int32_t flags = 0;
    if (CmbBxBorder->ItemIndex() == 0) flags |= kTableBorders;
    // Execute can tick the box while it is hidden, so the tick counts only when the box is
    // visible.
    if (cbNestTable->Visible() && cbNestTable->Checked()) flags |= kTableNested;
    Editor->BeginUndoGroup();
    TParagraph* table = Editor->AddTable(cols, rows, nullptr, 0, nullptr, flags);
    if (table) {
        Editor->SetActivePar(table);
        // A table of full width leaves no room beside it, so the alignment has no effect and
        // neither attribute is set.
        if (width < 100) {
            // The attribute counts hundredths of a percent: 50 % is stored as 5000.
            table->SetAttr(AttrCode::BoxWidthPercent, width * 100);
            // The margin is the table's distance from the left text edge.
            TTextHeader* header = Editor->Header();
            const int32_t textWidth =
                header->PageWidth() - header->LeftMargin() - header->RightMargin();
            // The product is formed in 64 bits so that it cannot overflow before the division.
            // With a text width of 9000 and 50 % the table is 4500 wide; the margin is then 2250
            // for Center and 4500 for Right, while Left sets none.
            const int32_t tableWidth =
                static_cast<int32_t>(static_cast<int64_t>(textWidth) * width / 100);
            const int32_t alignment = CmbBxAlignment->ItemIndex();
            if (alignment == kAlignCenter)
                table->SetAttr(AttrCode::BoxMarginLeft, (textWidth - tableWidth) / 2);
            else if (alignment == kAlignRight)
                table->SetAttr(AttrCode::BoxMarginLeft, textWidth - tableWidth);
        }
        // The caret must be able to leave the table: an empty paragraph
        // follows a table that ends its text.
        if (!table->Next()) {
            // The paragraph is made in the table's own block and linked right behind it; its undo
            // entry lets the same step remove it again.
            auto* after = new TParagraph(table->Block());
            table->LinkNext(after);
            TLXORTFDataCollection* doc = Editor->GetDataCollection();
            if (doc) doc->AddUndo(after, kUndoKindInserted, kCaptionInsert, nullptr, false);
        }
    }
    Editor->EndUndoGroup();
    Editor->DoChange();
    Editor->RepaintAll();
    SetModalResult(platform::mrOk);
}

// ---- The dialog component ----

TLXOTableDlg::TLXOTableDlg(platform::TComponent* owner) : TLXOCustomAttrDlg(owner) {}

// InsertTable does the insertion while the form is still open, so after ShowModal only the answer
// is left to read. Nothing is shown when there is no editor or when BeforeChanges or CanExecute
// refuses.
bool TLXOTableDlg::Execute() {
    TLXOCustomRtfEdit* editor = EditBox();
    if (!editor || !BeforeChanges()) return false;
    auto form = std::make_unique<TLXOTableDialog>(this);
    form->Editor = editor;
    form->Options = Options;
    const bool inTable = editor->InTable();
    bool nesting = false;
    // This option decides who permits nesting: with it the editor's own edit options, without it
    // lxoAllowTableInTable of this component.
    if (Options.Contains(TLXOTableDlgOption::lxoNestingAsInEditOptions))
        nesting = editor->GetEngine()->EditOptions.Contains(lxoAllowCreateTableInTable);
    else
        nesting = Options.Contains(TLXOTableDlgOption::lxoAllowTableInTable);
    form->cbNestTable->SetVisible(inTable && nesting);
    form->cbNestTable->SetChecked(inTable &&
                                  Options.Contains(TLXOTableDlgOption::lxoDefaultTableInTable));
    form->CmbBxBorder->Items().Clear();
    form->CmbBxBorder->Items().Add(GetLXOString(TLXOVCLString::meDiaYes));
    form->CmbBxBorder->Items().Add(GetLXOString(TLXOVCLString::meDiaNo));
    form->CmbBxAlignment->Items().Clear();
    for (TLXOVCLString m :
         {TLXOVCLString::meDiaAlCenter, TLXOVCLString::meDiaAlLeft, TLXOVCLString::meDiaAlRight})
        form->CmbBxAlignment->Items().Add(GetLXOString(m));
    PlaceForm(form.get());
    bool ok = false;
    if (CanExecute()) ok = form->ShowModal() == platform::mrOk;
    // Without a confirmation the modified flag goes back to its earlier value.
    if (!ok) editor->SetModified(ModifiedBefore());
    return ok;
}

}  // namespace richtext
