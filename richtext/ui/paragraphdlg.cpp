// The paragraph format dialog: its form built in code, the values read
// from the editor, the live preview and the values written back.
#include "richtext/ui/paragraphdlg.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/comctrls.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/formbuild.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/ui/richtext.h"
#include "richtext/ui/valueedit.h"

namespace richtext {

namespace {

using Opt = TLXOParagraphPropDlgOption;

// The five plain value edits in their order, with their attribute codes;
// SpacingBetween is the sixth edit.
constexpr uint8_t kValueCodes[5] = {AttrCode::IndentFirst, AttrCode::IndentLeft,
                                    AttrCode::IndentRight, AttrCode::SpaceBefore,
                                    AttrCode::SpaceAfter};

// Bit value 4 of ParFlags: no spell check.
constexpr int32_t kParFlagNoProof = 4;
// The preview's middle paragraph is shaded with this colour.
constexpr platform::TColor kPreviewShade = 0xE5E0E0;

// The paragraph that carries the page-break and new-section state of Par:
// its row inside a table, else the paragraph itself.
TParagraph* BreakHolder(TParagraph* par) {
    // A null paragraph falls through and comes back as null, so a caller tests par before it uses
    // the result.
    if (par && par->Table() && par->Row()) return par->Row();
    return par;
}

platform::TLabel* AddLabel(platform::TComponent* owner, platform::TWinControl* parent,
                           const char* name, const char16_t* caption, int32_t x, int32_t y) {
    // The label sits 4 pixels below the y of its field, so that its 18 pixel height lines up with
    // the text of the 24 pixel control beside it when both are given the same y.
    auto* label =
        platform::MakeCaptioned<platform::TLabel>(owner, parent, name, caption, x, y + 4, 100, 18);
    label->SetTransparent(true);
    return label;
}

platform::TButton* AddButton(platform::TComponent* owner, platform::TWinControl* parent,
                             const char* name, const char16_t* caption, int32_t x, int32_t y,
                             int32_t width) {
    return platform::MakeCaptioned<platform::TButton>(owner, parent, name, caption, x, y, width,
                                                      26);
}

platform::TComboBox* AddList(platform::TComponent* owner, platform::TWinControl* parent,
                             const char* name, int32_t x, int32_t y) {
    auto* list = platform::MakeControl<platform::TComboBox>(owner, parent, name, x, y, 120, 24);
    // As a pure drop-down list it takes no typed text, so the form can treat ItemIndex as the
    // list's whole value, with -1 for nothing chosen.
    list->SetStyle(platform::TComboBoxStyle::csDropDownList);
    return list;
}

platform::TCheckBox* AddCheck(platform::TComponent* owner, platform::TWinControl* parent,
                              const char* name, const char16_t* caption, int32_t y) {
    auto* box = platform::MakeControl<platform::TCheckBox>(owner, parent, name, 12, y, 240, 22);
    box->SetCaption(caption);
    return box;
}

void MoveBy(platform::TWinControl* control, int32_t dy) {
    control->SetBounds(control->Left(), control->Top() + dy, control->Width(), control->Height());
}

// Fills a list with an empty item and the engine messages given.
void FillList(platform::TComboBox* list, std::initializer_list<TLXOVCLString> messages) {
    // Clearing first lets a list be filled twice, as happens when the constructor and then Execute
    // do it, without doubled items. The empty item takes index 0, so the messages start at 1 and
    // their order is part of the meaning: the reading and writing code works with these fixed
    // indexes.
    list->Items().Clear();
    list->Items().Add("");
    for (TLXOVCLString m : messages) list->Items().Add(GetLXOString(m));
}

}  // namespace

// ---- The form ----

TLXOParagraphProp::TLXOParagraphProp(platform::TComponent* owner) : TLXOShadedForm(owner) {
    BeginLoad();
    SetName("LXOParagraphProp");
    SetCaption(u"Paragraph Format");
    SetBounds(100, 80, 600, 392);

    PageControl1 = new platform::TPageControl(this);
    PageControl1->SetName("PageControl1");
    PageControl1->SetParent(this);
    PageControl1->SetBounds(8, 8, 576, 300);
    Indents = new platform::TTabSheet(this);
    Indents->SetName("Indents");
    Indents->SetCaption(u"Indents/Spacing");
    Indents->SetPageControl(PageControl1);
    ParControl = new platform::TTabSheet(this);
    ParControl->SetName("ParControl");
    ParControl->SetCaption(u"Control");
    ParControl->SetPageControl(PageControl1);

    // The indents page: one column of fields, the preview beside it.
    struct Field {
        // The address of the form's member, so that the loop below can store the new edit in it.
        TLXOValueEdit** edit;
        const char* name;
        const char* label;
        const char16_t* caption;
    };
    // This is the order on the screen, left indent first. ValueEdit and kValueCodes use another
    // one, with the first-line indent at index 0, so a row may move here without touching them.
    const Field fields[] = {
        {&LeftIndent, "LeftIndent", "lblLeftIndent", u"Left:"},
        {&RightIndent, "RightIndent", "lblRightIndent", u"Right:"},
        {&FirstIndent, "FirstIndent", "lblFirstIndent", u"First line:"},
        {&SpacingBefore, "SpacingBefore", "lblSpacingBefore", u"Before:"},
        {&SpacingAfter, "SpacingAfter", "lblSpacingAfter", u"After:"},
    };
    int32_t y = 10;
    for (const Field& f : fields) {
        AddLabel(this, Indents, f.label, f.caption, 10, y);
        auto* edit = new TLXOValueEdit(this);
        edit->SetName(f.name);
        edit->SetParent(Indents);
        edit->SetBounds(110, y, 120, 24);
        *f.edit = edit;
        // Rows are 30 pixels apart: the five fields stand at 10, 40, 70, 100 and 130, which leaves
        // y at 160 for the line spacing list.
        y += 30;
    }
    AddLabel(this, Indents, "lblSpacingType", u"Line spacing:", 10, y);
    SpacingType = AddList(this, Indents, "SpacingType", 110, y);
    y += 30;
    AddLabel(this, Indents, "lblSpacingBetween", u"At:", 10, y);
    SpacingBetween = new TLXOValueEdit(this);
    SpacingBetween->SetName("SpacingBetween");
    SpacingBetween->SetParent(Indents);
    SpacingBetween->SetBounds(110, y, 120, 24);
    y += 30;
    AddLabel(this, Indents, "lblAlignment", u"Alignment:", 10, y);
    cbxAlignment = AddList(this, Indents, "cbxAlignment", 110, y);
    y += 30;
    AddLabel(this, Indents, "lblOutlineLevel", u"Outline level:", 10, y);
    cbxOutlineLevel = AddList(this, Indents, "cbxOutlineLevel", 110, y);
    // This list has no empty item, so the item index is the outline level itself: "Body" is 0 and
    // "3" is 3. ReadValues and WriteParValues rely on that and use no offset, unlike for the
    // alignment.
    for (const char* item : {"Body", "1", "2", "3", "4", "5", "6", "7", "8", "9"})
        cbxOutlineLevel->Items().Add(item);
    // Index 1 is multiple, 2 is at least and 3 is exact. SpacingTypeChanged, ReadValues and
    // WriteParValues switch on these numbers, so a new kind of spacing has to be added in all of
    // them.
    FillList(SpacingType, {TLXOVCLString::meSpacingMultiple, TLXOVCLString::meSpacingAtLeast,
                           TLXOVCLString::meSpacingExact});
    // Each item stands one above the attribute value it means, because of the empty item at 0:
    // value 0 is shown as item 1, value 3 as item 4.
    FillList(cbxAlignment, {TLXOVCLString::meDiaAlLeft, TLXOVCLString::meDiaAlCenter,
                            TLXOVCLString::meDiaAlRight, TLXOVCLString::meDiaAlJustified});

    RichBevel = new platform::TBevel(this);
    RichBevel->SetName("RichBevel");
    RichBevel->SetParent(Indents);
    RichBevel->SetBounds(246, 10, 316, 250);

    // The control page.
    chkPageBreak = AddCheck(this, ParControl, "chkPageBreak", u"Pagebreak", 10);
    chkNewSection = AddCheck(this, ParControl, "chkNewSection", u"New Section", 36);
    btnSectionProps =
        AddButton(this, ParControl, "btnSectionProps", u"Section Properties", 270, 34, 150);
    chkKeep = AddCheck(this, ParControl, "chkKeep", u"Don't break Paragraph", 70);
    chkKeepN = AddCheck(this, ParControl, "chkKeepN", u"Keep Paragraph with next", 96);
    chkNoProof = AddCheck(this, ParControl, "chkNoProof", u"No Spellcheck", 122);
    chkNoWordwrap = AddCheck(this, ParControl, "chkNoWordwrap", u"No Wordwrap", 148);

    ButOpenTabs = AddButton(this, this, "ButOpenTabs", u"Tab Stops...", 8, 318, 110);
    ButUpdate = AddButton(this, this, "ButUpdate", u"Apply", 126, 318, 90);
    // OK gets no modal result here, since its click handler must write the values before the form
    // closes. Cancel needs no handler and closes through its modal result; it does not take back
    // what an earlier "Apply" wrote.
    ButOK = AddButton(this, this, "ButOK", u"OK", 404, 318, 86);
    ButOK->SetDefault(true);
    ButCancel = AddButton(this, this, "ButCancel", u"Cancel", 498, 318, 86);
    ButCancel->SetCancel(true);
    ButCancel->SetModalResult(platform::mrCancel);

    // The preview editor sits on the place holder.
    Preview = new TLXORichText(this);
    Preview->SetName("Preview");
    Preview->SetParent(Indents);
    // Two pixels inside the bevel on each side: from 246, 10 with 316 x 250 this gives 248, 12
    // with 312 x 246, so the frame stays visible around the preview.
    Preview->SetBounds(RichBevel->Left() + 2, RichBevel->Top() + 2, RichBevel->Width() - 4,
                       RichBevel->Height() - 4);
    Preview->SetTabStop(false);
    Preview->SetReadonly(true);
    Preview->SetScrollBars(platform::TScrollStyle::ssNone);
    EndLoad();

    // The handlers are attached after the controls are built and filled, so the set-up above
    // cannot run them while parts of the form are still null.
    for (int32_t i = 0; i < 6; ++i) {
        TLXOValueEdit* edit = ValueEdit(i);
        edit->OnChange = [this](platform::TObject* sender) { ValueChanged(sender); };
        edit->OnUnitChange = [this](platform::TObject* sender) { UnitChanged(sender); };
        // The value edit reports no change for typed keys; the preview
        // follows them when each key is released.
        edit->OnKeyUp = [this](platform::TObject* sender, uint16_t&, platform::TShiftState) {
            ValueChanged(sender);
        };
    }
    // The spacing type has its own handler because a change of type must first adjust the unit and
    // value of SpacingBetween; it then updates the preview itself.
    SpacingType->OnChange = [this](platform::TObject*) { SpacingTypeChanged(); };
    cbxAlignment->OnChange = [this](platform::TObject* sender) { ValueChanged(sender); };
    cbxOutlineLevel->OnChange = [this](platform::TObject* sender) { ValueChanged(sender); };
    chkPageBreak->OnClick = [this](platform::TObject*) { PageBreakClicked(); };
    ButUpdate->OnClick = [this](platform::TObject*) { Apply(); };
    ButOK->OnClick = [this](platform::TObject*) {
        // The values are written before the modal result is set, so the document is already
        // changed when ShowModal returns to Execute.
        Apply();
        SetModalResult(platform::mrOk);
    };
    ButOpenTabs->OnClick = [this](platform::TObject*) {
        // The handler is optional. Afterwards the focus is brought back to this form.
        if (OnEditTabs) OnEditTabs(this);
        SetFocus();
    };
}

// Maps an index from 0 to 5 to its edit. The first five follow kValueCodes, so that one loop can
// pair edit and attribute code; index 5 is the line spacing, which needs its own treatment.
// UpdatePreview and Apply build the same order for WriteParValues, so all these lists must change
// together.
TLXOValueEdit* TLXOParagraphProp::ValueEdit(int32_t index) const {
    TLXOValueEdit* const edits[6] = {FirstIndent,   LeftIndent,   RightIndent,
                                     SpacingBefore, SpacingAfter, SpacingBetween};
    return edits[index];
}

// Builds three paragraphs of sample text, a short one, a long one and a short one, and keeps the
// middle one as PreviewPar. Execute calls this before the form is shown, because DoShow ends by
// writing the values read to that paragraph.
void TLXOParagraphProp::PreparePreview() {
    Preview->Clear();
    Preview->SetLayoutMode(TLXOLayoutMode::lxolayNormal);
    const std::string fill =
        "aaa bbb ccc ddd eee aaa bbb ccc ddd eee aaa bbb ccc ddd eee aaa bbb ccc ddd eee ";
    std::string middle = "Aaaa bbb ccc ddd eee ";
    for (int i = 0; i < 4; ++i) middle += fill;
    middle += "aaa bbb ccc ddd eee aaa bbb ccc ddd.";
    const std::string page =
        "<!Lettrix_Format V=610/>\n<div><cs nr=1 lxosty=[[CharFontSize:650;]]/>"
        "<c nr=1/>Aaa bbb ccc ddd eee aaa bbb ccc ddd.</div>\n<div><c nr=1/>" +
        middle + "</div>\n<div><c nr=1/>Eee aaa bbb ccc ddd eee aaa bbb ccc.</div>\n";
    Preview->InsertText(page, "LRX", true);
    // The page is set on the preview's document once the text is in: reading
    // the text into the empty document gives it the default page, and the
    // preview, made here rather than read with the form, does not pass its
    // own page on to its document.
    TLXORTFDataCollection* document = Preview->GetRTFData();
    TTextHeader* header = document ? document->Header() : Preview->Header();
    // With both side margins at 0 the full page width of 4500 is left for the sample text, so the
    // indents alone decide how far the lines stand in.
    header->SetLeftMargin(0);
    header->SetRightMargin(0);
    header->SetPageWidth(4500);
    TLXORTFDataBlock* body = Preview->GetBodyBlock();
    // The second paragraph is the one the dialog formats. Should the body or its first paragraph
    // be missing, PreviewPar is null and UpdatePreview does nothing.
    PreviewPar = body && body->GetFirstPar() ? body->GetFirstPar()->Next() : nullptr;
    if (PreviewPar) PreviewPar->SetAttrColor(AttrCode::BGColor, kPreviewShade);
}

// Prepares the form each time it is shown: layout, units, then values. FBusy is held meanwhile so
// that the handlers ignore the changes made by code. It must be cleared before UpdatePreview,
// which returns at once while it is set; the preview is then updated once from the finished
// fields.
void TLXOParagraphProp::DoShow() {
    FBusy = true;
    // Without the control page there is nothing to switch between, so both tabs are hidden and the
    // room for them is given up: page control and form lose 16 pixels of height, and the buttons
    // move up by the same amount, from 318 to 302.
    if (!Options.Contains(Opt::lxoShowParControl)) {
        Indents->SetTabVisible(false);
        ParControl->SetTabVisible(false);
        PageControl1->SetActivePage(Indents);
        PageControl1->SetBounds(PageControl1->Left(), PageControl1->Top(), PageControl1->Width(),
                                PageControl1->Height() - 16);
        for (platform::TButton* b : {ButOK, ButCancel, ButUpdate, ButOpenTabs}) MoveBy(b, -16);
        SetBounds(Left(), Top(), Width(), Height() - 16);
    }
    // The units are set before the values are read, because ReadValues may then switch
    // SpacingBetween to multiples; in the other order that choice would be overwritten.
    const TLXOEditUnit unit = EditUnitOfDisplay();
    for (int32_t i = 0; i < 6; ++i) {
        ValueEdit(i)->SetUnitType(unit);
        ValueEdit(i)->SetAllowUndefined(true);
    }
    // The first line may start left of the rest of the paragraph, as in a hanging indent, so its
    // field accepts values below 0.
    FirstIndent->SetAllowNegative(true);
    if (Editor) {
        ReadValues();
        ReadControlPage();
    }
    FBusy = false;
    UpdatePreview();
    Preview->SetSelPosLen(0, 0, false);
    Preview->ReformatAll(true, true);
    TLXOShadedForm::DoShow();
}

// Fills the indents page from one of two sources: the attributes of the selected text, or without
// a selection the writing attributes. In the second case a missing value is looked up from the
// caret paragraph by inheritance and shown as undefined, so that WriteParValues does not turn an
// inherited value into one of the paragraph's own.
void TLXOParagraphProp::ReadValues() {
    const bool selection = Editor->HasSelection();
    TLXORTFDataCursor* cursor = Editor->GetCursor();
    TParagraph* caretPar = cursor ? cursor->CaretPar : nullptr;
    auto find = [&](uint8_t code, int32_t& value) {
        return selection ? Editor->GetSelectedTextAttr()->GetParAttr(code, value)
                         : Editor->GetWritingAttr()->GetParAttr(code, value);
    };
    auto inherited = [&](uint8_t code, int32_t& value) {
        return caretPar && caretPar->FindAttrInherited(code, value);
    };
    for (int32_t i = 0; i < 5; ++i) {
        TLXOValueEdit* edit = ValueEdit(i);
        int32_t value = 0;
        if (find(kValueCodes[i], value)) {
            edit->SetIntValue(0);
            edit->SetValue(value);
        } else if (!selection) {
            if (!inherited(kValueCodes[i], value)) value = 0;
            edit->SetUndefinedValue(value);
        } else {
            // The selection gives no value for this code. The field stays undefined, and unless
            // the user changes it, Apply leaves the attribute as it is.
            edit->SetUndefinedValue(0);
        }
    }
    // Line spacing.
    int32_t value = 0;
    auto showSpacing = [&](bool isMultiple, int32_t v, bool defined) {
        // LineHeight is a percentage, while the edit counts a multiple in 240ths of a line: 150
        // becomes 150 * 240 / 100 = 360. WriteParValues turns it back with 360 * 100 / 240 = 150.
        if (isMultiple) {
            SpacingType->SetItemIndex(1);
            SpacingBetween->SetUnitType(TLXOEditUnit::euMultiple);
            v = v * 240 / 100;
        } else {
            // The sign of SpaceBetween carries the type: -300 is shown as "exact" with 300, and
            // 300 as "at least" with 300. The unit stays the one DoShow has set.
            SpacingType->SetItemIndex(v < 0 ? 3 : 2);
            v = std::abs(v);
        }
        if (defined)
            SpacingBetween->SetValue(v);
        else
            SpacingBetween->SetUndefinedValue(v);
    };
    // LineHeight is asked first and so wins over SpaceBetween if both are present. With neither
    // found nor inherited, 100 percent is shown as an undefined value.
    if (find(AttrCode::LineHeight, value)) {
        showSpacing(true, value, true);
    } else if (find(AttrCode::SpaceBetween, value)) {
        showSpacing(false, value, true);
    } else if (!selection) {
        if (inherited(AttrCode::LineHeight, value))
            showSpacing(true, value, false);
        else if (inherited(AttrCode::SpaceBetween, value))
            showSpacing(false, value, false);
        else
            showSpacing(true, 100, false);
    } else {
        // No item is chosen, which is not the same as the empty item 0: on Apply, -1 with an
        // untouched field changes nothing, while 0 deletes both line spacing codes.
        SpacingType->SetItemIndex(-1);
        SpacingBetween->SetUndefinedValue(0);
    }
    // Alignment and outline level.
    if (find(AttrCode::Alignment, value))
        cbxAlignment->SetItemIndex(value + 1);
    else if (!selection && caretPar)
        cbxAlignment->SetItemIndex(caretPar->GetAttrInherited(AttrCode::Alignment, 0) + 1);
    else
        cbxAlignment->SetItemIndex(-1);
    // A level outside 0 to 9 has no item and is shown as no choice, which WriteParValues leaves
    // alone.
    if (find(AttrCode::NumberLevel, value) && value >= 0 && value <= 9)
        cbxOutlineLevel->SetItemIndex(value);
    else
        cbxOutlineLevel->SetItemIndex(-1);
}

// Reads the control page from the caret paragraph, even when there is a selection; Apply writes
// these settings back to the caret paragraph too.
void TLXOParagraphProp::ReadControlPage() {
    TLXORTFDataCursor* cursor = Editor->GetCursor();
    TParagraph* par = cursor ? cursor->CaretPar : nullptr;
    const bool shown =
        ParControl->TabVisible() && par && Editor->GetActiveBlock() == Editor->GetBodyBlock();
    if (!shown) {
        // Hiding the tab does more than tidy the form: Apply tests TabVisible and skips the
        // control page, so check boxes that were never filled cannot reach the paragraph.
        ParControl->SetTabVisible(false);
        PageControl1->SetActivePage(Indents);
        return;
    }
    // The first paragraph has nothing before it to break from, so its check box is disabled.
    chkPageBreak->SetEnabled(par->Prev() != nullptr);
    FPageBreakWas = par->GetPageBreak();
    chkPageBreak->SetChecked(FPageBreakWas);
    const bool sections = Options.Contains(Opt::lxoShowSectionProps);
    chkNewSection->SetVisible(sections);
    TParagraph* holder = BreakHolder(par);
    // A section start counts only together with a page break, and its flag is kept on the row for
    // a paragraph in a table.
    chkNewSection->SetChecked(FPageBreakWas && holder->HasState(kParSectionStart));
    chkNewSection->SetEnabled(FPageBreakWas);
    btnSectionProps->SetEnabled(FPageBreakWas);
    const bool keep = Options.Contains(Opt::lxoShowKeepControl);
    chkKeep->SetVisible(keep);
    chkKeepN->SetVisible(keep);
    chkKeep->SetChecked(par->GetAttr(AttrCode::ParKeep, 0) != 0);
    chkKeepN->SetChecked(par->GetAttr(AttrCode::ParKeepN, 0) != 0);
    chkNoProof->SetVisible(Options.Contains(Opt::lxoShowNoProof));
    // ParFlags holds several flags in one number, so just the bit with value 4 is tested; a value
    // of 6 ticks the box, a value of 2 does not.
    chkNoProof->SetChecked((par->GetAttr(AttrCode::ParFlags, 0) & kParFlagNoProof) != 0);
    chkNoWordwrap->SetVisible(Options.Contains(Opt::lxoShowNoWordWrap));
    chkNoWordwrap->SetChecked(par->GetAttr(AttrCode::NoWrap, 0) != 0);
}

// Keeps the section controls usable only while a page break is ticked. The tick in chkNewSection
// itself stays, since Apply looks at it only when the page break is on.
void TLXOParagraphProp::PageBreakClicked() {
    if (FBusy) return;
    const bool on = chkPageBreak->Checked();
    chkNewSection->SetEnabled(on);
    btnSectionProps->SetEnabled(on);
}

void TLXOParagraphProp::ValueChanged(platform::TObject*) {
    if (!FBusy) UpdatePreview();
}

// Carries a unit chosen in one field over to the other length fields and makes it the display
// unit. FBusy stops the SetUnitType calls from starting this handler again for each field. A
// sender that is no value edit, or one switched to multiples, is ignored.
void TLXOParagraphProp::UnitChanged(platform::TObject* sender) {
    if (FBusy) return;
    auto* changed = dynamic_cast<TLXOValueEdit*>(sender);
    if (!changed || changed->UnitType() == TLXOEditUnit::euMultiple) return;
    const TLXOEditUnit unit = changed->UnitType();
    SetDisplayUnit(unit);
    FBusy = true;
    // A line spacing in multiples keeps its unit: lines have no length.
    for (int32_t i = 0; i < 6; ++i)
        if (ValueEdit(i)->UnitType() != TLXOEditUnit::euMultiple) ValueEdit(i)->SetUnitType(unit);
    FBusy = false;
}

void TLXOParagraphProp::SpacingTypeChanged() {
    if (FBusy) return;
    FBusy = true;
    switch (SpacingType->ItemIndex()) {
        case 0:
            // With type 0 and an undefined value, WriteParValues removes both line spacing codes.
            SpacingBetween->SetUndefined(true);
            break;
        case 1:
            SpacingBetween->SetUnitType(TLXOEditUnit::euMultiple);
            // 240 is one line, written back as a LineHeight of 100 percent.
            SpacingBetween->SetValue(240);
            break;
        case 2:
        case 3:
            // Coming from multiples, the old number is no length, so the field takes the unit of
            // SpacingBefore and starts at 0. Between "at least" and "exact" the value is kept,
            // because the two differ just by the sign given when writing.
            if (SpacingBetween->UnitType() == TLXOEditUnit::euMultiple) {
                SpacingBetween->SetUnitType(SpacingBefore->UnitType());
                SpacingBetween->SetValue(0);
            }
            break;
        default:
            break;
    }
    FBusy = false;
    UpdatePreview();
}

namespace {

// Where the dialog's values go: the editor (selection or writing
// attributes) or the preview paragraph.
struct TParTarget {
    // One of the two pointers is set. The editor goes first if it is there; without it par must
    // not be null.
    TLXOCustomRtfEdit* editor = nullptr;
    TParagraph* par = nullptr;
    void Set(uint8_t code, int32_t value) const {
        if (editor)
            editor->SetParAttr(code, value);
        else
            par->SetAttr(code, value);
    }
    void Delete(uint8_t code) const {
        if (editor)
            editor->DeleteParAttr(code);
        else
            par->DeleteAttr(code);
    }
};

// Writes the indents, spacing, alignment and outline level of Form to
// Target. For the preview (Preview true) a cleared line spacing removes
// both line-spacing codes.
void WriteParValues(TLXOParagraphProp& form, const TParTarget& target,
                    TLXOValueEdit* const edits[6], bool preview) {
    // Each field has three outcomes: a defined value is set, a value the user cleared is deleted,
    // and a field that was undefined from the start is left alone. The last one keeps differing
    // values in a selection from being made equal.
    for (int32_t i = 0; i < 5; ++i) {
        TLXOValueEdit* edit = edits[i];
        if (!edit->Undefined())
            target.Set(kValueCodes[i], edit->Value());
        else if (edit->ChangeToUndefined())
            target.Delete(kValueCodes[i]);
    }
    TLXOValueEdit* between = edits[5];
    const int32_t type = form.SpacingType->ItemIndex();
    if (between->Undefined()) {
        // For the preview, type -1 with an undefined field also clears the spacing; for the editor
        // that case must leave the selection's own spacing in place.
        if (between->ChangeToUndefined() || type == 0 || (preview && type <= 0)) {
            target.Delete(AttrCode::LineHeight);
            target.Delete(AttrCode::SpaceBetween);
        }
    } else {
        // LineHeight and SpaceBetween exclude each other, so each case deletes the other code
        // before setting its own. Otherwise an old LineHeight would still win when ReadValues next
        // looks.
        switch (type) {
            case 1:
                target.Delete(AttrCode::SpaceBetween);
                target.Set(AttrCode::LineHeight, between->Value() * 100 / 240);
                break;
            case 2:
                target.Delete(AttrCode::LineHeight);
                target.Set(AttrCode::SpaceBetween, between->Value());
                break;
            case 3:
                target.Delete(AttrCode::LineHeight);
                // The minus sign marks the spacing as exact: 300 in the field is stored as -300,
                // which ReadValues shows as item 3 again.
                target.Set(AttrCode::SpaceBetween, -between->Value());
                break;
            default:
                // A value without a spacing type cannot be stored, so both codes are removed.
                target.Delete(AttrCode::LineHeight);
                target.Delete(AttrCode::SpaceBetween);
                break;
        }
    }
    const int32_t alignment = form.cbxAlignment->ItemIndex();
    // The empty item removes the attribute, so inheritance applies again; item 2 is stored as
    // value 1, and -1 changes nothing.
    if (alignment == 0)
        target.Delete(AttrCode::Alignment);
    else if (alignment > 0)
        target.Set(AttrCode::Alignment, alignment - 1);
    const int32_t level = form.cbxOutlineLevel->ItemIndex();
    // "Body" is stored by deleting the code rather than as a level of 0.
    if (level == 0)
        target.Delete(AttrCode::NumberLevel);
    else if (level > 0)
        target.Set(AttrCode::NumberLevel, level);
}

}  // namespace

// Uses the same writer as Apply, so the sample paragraph follows the rules the document will get.
// The attributes are set on the paragraph directly, which is why the reformat is asked for here.
void TLXOParagraphProp::UpdatePreview() {
    if (!PreviewPar || FBusy) return;
    TLXOValueEdit* const edits[6] = {FirstIndent,   LeftIndent,   RightIndent,
                                     SpacingBefore, SpacingAfter, SpacingBetween};
    TParTarget target;
    target.par = PreviewPar;
    WriteParValues(*this, target, edits, true);
    Preview->ReformatAll(true, true);
}

// Writes the form to the document as one undo group; it may run several times, by "Apply" and then
// by OK. The indents page goes to the selection or the writing attributes through the editor, the
// control page to the caret paragraph alone.
void TLXOParagraphProp::Apply() {
    if (!Editor) return;
    TLXOValueEdit* const edits[6] = {FirstIndent,   LeftIndent,   RightIndent,
                                     SpacingBefore, SpacingAfter, SpacingBetween};
    Editor->BeginUndoGroup();
    TParTarget target;
    target.editor = Editor;
    WriteParValues(*this, target, edits, false);
    TLXORTFDataCursor* cursor = Editor->GetCursor();
    TParagraph* par = cursor ? cursor->CaretPar : nullptr;
    if (par && ParControl->TabVisible()) {
        // The edits below go straight to the paragraph and not through the editor's attribute
        // calls, so Changing and DoChange have to enclose them.
        Editor->Changing();
        const bool pageBreak = chkPageBreak->Checked();
        if (pageBreak != par->GetPageBreak()) {
            par->SetPageBreak(pageBreak);
            Editor->ShowCursor();
        }
        TParagraph* holder = BreakHolder(par);
        if (pageBreak && chkNewSection->Checked() != holder->HasState(kParSectionStart)) {
            if (!chkNewSection->Checked()) {
                // Only the section flag is removed; SectionID is not touched here, which lets the
                // next branch bring the same section back later.
                holder->State().Exclude(kParSectionStart);
                holder->State().Include(kParChanged);
            } else if (holder->SectionID != 0) {
                // A section ID other than 0 means the paragraph already has a section, so setting
                // the flag is enough and no new section is started.
                holder->State().Include(kParSectionStart);
                holder->State().Include(kParChanged);
            } else {
                par->StartNewSection();
            }
        }
        // A box hidden by Options was not offered to the user, so its attribute is left as it is.
        // The same test guards the two settings below.
        if (chkKeep->Visible()) {
            for (auto [box, code] :
                 {std::pair{chkKeep, AttrCode::ParKeep}, std::pair{chkKeepN, AttrCode::ParKeepN}}) {
                if (box->Checked())
                    par->SetAttr(code, 1);
                else
                    par->DeleteAttr(code);
            }
        }
        if (chkNoProof->Visible()) {
            // Changing the single bit keeps the other flags stored in ParFlags.
            if (chkNoProof->Checked())
                par->SetAttrBits(AttrCode::ParFlags, kParFlagNoProof);
            else
                par->ClearAttrBits(AttrCode::ParFlags, kParFlagNoProof);
        }
        if (chkNoWordwrap->Visible()) {
            if (chkNoWordwrap->Checked())
                par->SetAttr(AttrCode::NoWrap, 1);
            else
                par->DeleteAttr(AttrCode::NoWrap);
        }
        Editor->DoChange();
    }
    Editor->EndUndoGroup();
    // Tells Execute that the document was really changed, so that a later Cancel does not reset
    // the modified flag.
    FApplied = true;
    Editor->RepaintAll();
}

// ---- The dialog component ----

TLXOParagraphPropDlg::TLXOParagraphPropDlg(platform::TComponent* owner)
    : TLXOCustomAttrDlg(owner) {}

bool TLXOParagraphPropDlg::Execute() {
    // Without an editor of its own the dialog works on the focused one for
    // this run.
    TLXODialogEditorScope scope(*this);
    TLXOCustomRtfEdit* const editor = scope.Editor();
    if (!editor) return false;
    // A refusal ends the run before a form is made.
    if (!BeforeChanges()) return false;

    // The form is declared after the editor scope and is therefore destroyed before it, so it
    // never outlives the editor set for this run.
    auto form = std::make_unique<TLXOParagraphProp>(this);
    form->SetBounds(form->Left(), form->Top(), form->Width(), form->Height() - 16);
    form->Editor = editor;
    form->Options = Options;
    if (OnEditTabsClick) {
        form->OnEditTabs = OnEditTabsClick;
    } else {
        // Without a tab stop handler the "Tab Stops..." button is hidden and "Apply" moves to its
        // place at the left, keeping its own size.
        form->ButUpdate->SetBounds(form->ButOpenTabs->Left(), form->ButOpenTabs->Top(),
                                   form->ButUpdate->Width(), form->ButUpdate->Height());
        form->ButOpenTabs->SetVisible(false);
    }
    form->btnSectionProps->SetVisible(static_cast<bool>(OnSectionPropsClick));
    if (OnSectionPropsClick) form->btnSectionProps->OnClick = OnSectionPropsClick;
    FillList(form->SpacingType, {TLXOVCLString::meSpacingMultiple, TLXOVCLString::meSpacingAtLeast,
                                 TLXOVCLString::meSpacingExact});
    FillList(form->cbxAlignment, {TLXOVCLString::meDiaAlLeft, TLXOVCLString::meDiaAlCenter,
                                  TLXOVCLString::meDiaAlRight, TLXOVCLString::meDiaAlJustified});
    if (AutoUpdate) form->ButUpdate->SetVisible(false);
    form->PreparePreview();
    PlaceForm(form.get());

    bool ok = false;
    // When CanExecute refuses, the form is never shown, ok stays false and the run ends like a
    // cancelled dialog.
    if (CanExecute()) ok = form->ShowModal() == platform::mrOk;
    // A dialog left without OK gives the editor its modified flag back,
    // unless "Apply" changed the document meanwhile.
    if (!ok && !form->Applied()) editor->SetModified(ModifiedBefore());
    return ok;
}

}  // namespace richtext
