// The page layout dialog: its form built in code, the paper list, the
// margins cut back to the page, the page preview, the printer step and the
// page setup written back.
#include "richtext/ui/pagedlg.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/graphics/printers.h"
#include "platform/system/sysutils.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/formbuild.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/borders.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/ui/valueedit.h"

namespace richtext {

namespace {

using Opt = TLXOPagePropOption;

// The preview's colours and the distance of its text lines (twips).
constexpr platform::TColor kBandColor = 0x008000;
// Used when no header and footer bands are drawn: the text area then gets the dotted frame of its
// own.
constexpr platform::TColor kTextFrameColor = 0x808080;
constexpr platform::TColor kTextLineColor = 0xA0A0A0;
// 288 twips are a fifth of an inch, so an unscaled page would show five lines to the inch.
constexpr int32_t kLineDistance = 288;
// The depth of the dialog background's grey ramp.
constexpr int32_t kShadeDepth = 64;
// The printer's paper code of a size of its own.
constexpr int32_t kUserPaper = 256;

// A field's label: on the group's face, level with the field's text.
platform::TLabel* AddLabel(platform::TComponent* owner, platform::TWinControl* parent,
                           const char* name, const char16_t* caption, int32_t x, int32_t y) {
    // Callers pass the y of the edit beside the label; an edit at 22 gets its label at 26, which
    // brings the two texts level.
    auto* label =
        platform::MakeCaptioned<platform::TLabel>(owner, parent, name, caption, x, y + 4, 70, 18);
    label->SetTransparent(true);
    return label;
}

// Only the top changes. Execute uses this to push controls down once something above them has
// grown.
void MoveBy(platform::TWinControl* control, int32_t dy) {
    control->SetBounds(control->Left(), control->Top() + dy, control->Width(), control->Height());
}

// The top edge stays where it is, so whatever lies below has to be moved separately with MoveBy.
void GrowBy(platform::TWinControl* control, int32_t dy) {
    control->SetBounds(control->Left(), control->Top(), control->Width(), control->Height() + dy);
}

// Rounds to the nearest pixel, halves away from zero. At a scale of 180 / 15840 a margin of 1440
// twips gives 16.36, so 16 pixels.
int32_t Scaled(int32_t twips, double scale) {
    return static_cast<int32_t>(std::lround(twips * scale));
}

}  // namespace

// ---- The form ----

TLXOPageProp::TLXOPageProp(platform::TComponent* owner) : TLXOShadedForm(owner) {
    BeginLoad();
    SetName("LXOPageProp");
    SetCaption(u"Page Layout");
    SetBounds(120, 80, 452, 418);

    Panel2 = platform::MakeControl<platform::TPanel>(this, this, "Panel2", 0, 0, 452, 218);
    Panel2->SetBevelOuter(platform::TPanelBevel::bvNone);
    PaintBox1 = new platform::TPaintBox(this);
    PaintBox1->SetName("PaintBox1");
    PaintBox1->SetParent(Panel2);
    PaintBox1->SetBounds(0, 0, Panel2->Width(), Panel2->Height());

    // Paper size.
    GroupBox1 =
        platform::MakeControl<platform::TGroupBox>(this, Panel2, "GroupBox1", 8, 6, 250, 116);
    GroupBox1->SetCaption(u" Paper Size ");
    cbxPaperSize = platform::MakeControl<platform::TComboBox>(this, GroupBox1, "cbxPaperSize", 10,
                                                              22, 230, 24);
    cbxPaperSize->SetStyle(platform::TComboBoxStyle::csDropDownList);
    AddLabel(this, GroupBox1, "lblWidth", u"Width:", 10, 52);
    PW = platform::MakeControl<TLXOValueEdit>(this, GroupBox1, "PW", 90, 52, 120, 24);
    AddLabel(this, GroupBox1, "lblHeight", u"Height:", 10, 82);
    PH = platform::MakeControl<TLXOValueEdit>(this, GroupBox1, "PH", 90, 82, 120, 24);

    // Orientation.
    Orientation =
        platform::MakeControl<platform::TRadioGroup>(this, Panel2, "Orientation", 8, 128, 250, 82);
    Orientation->SetCaption(u" Orientation ");
    Orientation->Items().Add("P&ortrait");
    Orientation->Items().Add("L&andscape");

    // Margins; the header and footer distances are shown on demand.
    GroupBox2 =
        platform::MakeControl<platform::TGroupBox>(this, Panel2, "GroupBox2", 266, 6, 178, 142);
    GroupBox2->SetCaption(u" Margins ");
    struct Field {
        TLXOValueEdit** edit;
        const char* name;
        const char* label;
        const char16_t* caption;
    };
    // The table's order is the order on screen, 28 pixels apart from y 22. Header and footer come
    // last, at 134 and 162, because the group box is only 142 high and has no room for them until
    // Execute enlarges it.
    const Field fields[] = {
        {&MT, "MT", "lblTop", u"Top:"},      {&MB, "MB", "lblBottom", u"Bottom:"},
        {&ML, "ML", "lblLeft", u"Left:"},    {&MR, "MR", "lblRight", u"Right:"},
        {&MH, "MH", "lblHeader", u"Header"}, {&MF, "MF", "lblFooter", u"Footer"},
    };
    int32_t y = 22;
    for (const Field& f : fields) {
        platform::TLabel* label = AddLabel(this, GroupBox2, f.label, f.caption, 10, y);
        *f.edit = platform::MakeControl<TLXOValueEdit>(this, GroupBox2, f.name, 70, y, 98, 24);
        // These two labels are kept because they are shown and hidden together with their fields;
        // the other four are never touched again.
        if (*f.edit == MH) lblHeader = label;
        if (*f.edit == MF) lblFooter = label;
        y += 28;
    }
    // The visibility of MH is also what PaintPreview asks to decide whether the header and footer
    // bands are drawn.
    for (TLXOValueEdit* edit : {MH, MF}) {
        edit->SetPrecision(3);
        edit->SetVisible(false);
    }
    lblHeader->SetVisible(false);
    lblFooter->SetVisible(false);

    // This button gets no modal result here, unlike Cancel: ApplyAndClose sets it, since the
    // outcome depends on whether the editor accepts changes.
    btnOK =
        platform::MakeCaptioned<platform::TButton>(this, Panel2, "btnOK", u"OK", 266, 154, 86, 26);
    btnOK->SetDefault(true);
    btnCancel = platform::MakeCaptioned<platform::TButton>(this, Panel2, "btnCancel", u"Cancel",
                                                           358, 154, 86, 26);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(platform::mrCancel);
    btnPrinter = platform::MakeCaptioned<platform::TButton>(this, Panel2, "btnPrinter",
                                                            u"&Printer...", 266, 186, 178, 26);

    // The preview below.
    PreviewPanel =
        platform::MakeControl<platform::TPanel>(this, this, "PreviewPanel", 0, 218, 452, 200);
    PreviewPanel->SetBevelOuter(platform::TPanelBevel::bvNone);
    PagePreview = new platform::TPaintBox(this);
    PagePreview->SetName("PagePreview");
    PagePreview->SetParent(PreviewPanel);
    PagePreview->SetBounds(0, 0, PreviewPanel->Width(), PreviewPanel->Height());

    PSD = new platform::TPrinterSetupDialog(this);
    PSD->SetName("PSD");
    EndLoad();

    // Handlers are attached only now, when all the controls exist, because they reach across the
    // form: a changed width, for example, touches the paper list, both size fields and the
    // preview.
    for (int32_t i = 0; i < 8; ++i) {
        TLXOValueEdit* edit = ValueEdit(i);
        edit->OnUnitChange = [this](platform::TObject* sender) { UnitChanged(sender); };
    }
    // The value edit reports no change for typed keys; the reactions follow
    // them when each key is released.
    for (TLXOValueEdit* edit : {PW, PH}) {
        // A key that changes the value may be reported here and again on its release;
        // PaperSizeChanged compares with the size it last saw, so the second report does nothing.
        edit->OnChange = [this](platform::TObject*) { PaperSizeChanged(); };
        edit->OnKeyUp = [this](platform::TObject*, uint16_t&, platform::TShiftState) {
            PaperSizeChanged();
        };
    }
    for (TLXOValueEdit* edit : {MT, MB, ML, MR, MH, MF}) {
        edit->OnChange = [this](platform::TObject* sender) { MarginChanged(sender); };
        edit->OnKeyUp = [this](platform::TObject* sender, uint16_t&, platform::TShiftState) {
            MarginChanged(sender);
        };
        // The limits are applied on leaving a field and not at each key, since a half-typed number
        // would otherwise be replaced under the user's hands.
        edit->OnExit = [this](platform::TObject*) { ClampMargins(); };
    }
    cbxPaperSize->OnChange = [this](platform::TObject*) { PaperChosen(); };
    // Turning the page only needs a repaint: PW and PH keep the upright size, and PageExtentX and
    // PageExtentY swap them when asked.
    Orientation->OnClick = [this](platform::TObject*) { PagePreview->Invalidate(); };
    PagePreview->OnPaint = [this](platform::TObject*) { PaintPreview(); };
    PaintBox1->OnPaint = [this](platform::TObject*) { PaintBackground(); };
    btnOK->OnClick = [this](platform::TObject*) { ApplyAndClose(); };
    btnPrinter->OnClick = [this](platform::TObject* sender) { PrinterStep(sender); };
}

// The index must be 0 to 7 and is not checked. The loops over all fields count to 8, so a new
// field means changing the array and those loops together.
TLXOValueEdit* TLXOPageProp::ValueEdit(int32_t index) const {
    TLXOValueEdit* const edits[8] = {PW, PH, MT, MB, ML, MR, MH, MF};
    return edits[index];
}

// Runs after Execute has filled in the paper size and the paper list. It takes the margins and the
// orientation from the page setup, then makes one forced pass through PaperSizeChanged to bring
// list and fields into line.
void TLXOPageProp::DoShow() {
    // While this is set, UnitChanged returns at once, so giving the eight fields their unit does
    // not write the display unit back.
    FBusy = true;
    btnPrinter->SetEnabled(!NoPrinterInstalled());
    const TLXOEditUnit unit = EditUnitOfDisplay();
    for (int32_t i = 0; i < 8; ++i) ValueEdit(i)->SetUnitType(unit);
    if (PageSetup) {
        MT->SetValue(PageSetup->TopMargin());
        MB->SetValue(PageSetup->BottomMargin());
        ML->SetValue(PageSetup->LeftMargin());
        MR->SetValue(PageSetup->RightMargin());
        // Both are filled even when their fields are hidden, because ApplyAndClose writes them
        // back in either case.
        MH->SetValue(PageSetup->MarginHeader());
        MF->SetValue(PageSetup->MarginFooter());
        Orientation->SetItemIndex(PageSetup->Landscape() ? 1 : 0);
    }
    // The order is left, top, right, bottom, and must match the array in MarginChanged, or a field
    // would be compared with another field's value.
    FDrawn[0] = ML->Value();
    FDrawn[1] = MT->Value();
    FDrawn[2] = MR->Value();
    FDrawn[3] = MB->Value();
    FBusy = false;
    // No real page has this size, so the next call cannot take the early return. FBusy has to be
    // off by then, or the call would stop before updating the list and the fields.
    FSeenWidth = FSeenHeight = -1;
    PaperSizeChanged();
    TLXOShadedForm::DoShow();
}

// ---- The paper list ----

void TLXOPageProp::BuildPaperList(int32_t W, int32_t H) {
    // Item 0 is the custom size and item i + 1 is paper i of the collection, whose ID is kept in
    // FPaperIds[i]. Without an editor the list holds the custom entry alone.
    platform::TStrings& items = cbxPaperSize->Items();
    items.Clear();
    FPaperIds.clear();
    items.Add(GetLXOString(TLXOVCLString::mePaperCustom));
    TLXOPaperDefinitionCollection* papers = Editor ? Editor->PaperDefinitions() : nullptr;
    if (papers) {
        for (int32_t i = 0; i < papers->Count(); ++i) {
            const TLXOPaperDefinition* paper = papers->GetItem(i);
            items.Add(paper->DisplayName.empty() ? paper->Name : paper->DisplayName);
            FPaperIds.push_back(paper->ID());
        }
    }
    int32_t selected = 0;
    // A paper found at index 3 selects item 4; a result of -1 becomes 0, the custom entry.
    if (W > 0 && H > 0 && papers) selected = papers->FindSize(W, H) + 1;
    cbxPaperSize->SetItemIndex(selected);
}

void TLXOPageProp::PaperSizeChanged() {
    // Keys that leave the value as it was (a unit erased, a trailing zero)
    // change nothing.
    const int32_t width = PW->Value();
    const int32_t height = PH->Value();
    if (width == FSeenWidth && height == FSeenHeight) return;
    // Recorded before the busy test, so that a size set by the code itself counts as seen and a
    // later key release does not react to it.
    FSeenWidth = width;
    FSeenHeight = height;
    PagePreview->Invalidate();
    // Code that sets FBusy fills the size fields itself and brings the list and the field states
    // up to date afterwards.
    if (FBusy) return;
    TLXOPaperDefinitionCollection* papers = Editor ? Editor->PaperDefinitions() : nullptr;
    if (papers) {
        const int32_t found = papers->FindSize(width, height);
        // A match selects that paper, and UpdateSizeFields then locks both fields until the custom
        // entry is chosen again. Without a match the selection stays as it is.
        if (found >= 0) cbxPaperSize->SetItemIndex(found + 1);
    }
    UpdateSizeFields();
}

// Choosing a paper copies its size into the fields. Choosing the custom entry keeps the present
// numbers and merely unlocks the fields for typing.
void TLXOPageProp::PaperChosen() {
    const int32_t index = cbxPaperSize->ItemIndex();
    TLXOPaperDefinitionCollection* papers = Editor ? Editor->PaperDefinitions() : nullptr;
    // Index 0 is the custom entry and -1 means no selection; the upper bound keeps index - 1
    // inside FPaperIds.
    if (index > 0 && !FBusy && papers && index <= static_cast<int32_t>(FPaperIds.size())) {
        auto* paper = dynamic_cast<TLXOPaperDefinition*>(
            papers->FindItemID(FPaperIds[static_cast<size_t>(index - 1)]));
        if (paper) {
            // Width and height belong together: a change reported between the two calls would pair
            // the new width with the old height and could select a different paper.
            FBusy = true;
            PW->SetValue(paper->Width);
            PH->SetValue(paper->Height);
            FBusy = false;
        }
    }
    UpdateSizeFields();
}

void TLXOPageProp::UpdateSizeFields() {
    // No selection at all (-1) counts as custom too, so the fields stay open for typing.
    const bool custom = cbxPaperSize->ItemIndex() <= 0;
    for (TLXOValueEdit* edit : {PW, PH}) {
        edit->SetEnabled(custom);
        edit->SetColor(custom ? platform::clWindow : platform::clBtnFace);
    }
    PagePreview->Invalidate();
}

// ---- Margins and units ----

void TLXOPageProp::MarginChanged(platform::TObject* sender) {
    // Header and footer distances have no remembered value, so every report repaints the preview.
    if (sender == MH || sender == MF) {
        PagePreview->Invalidate();
        return;
    }
    TLXOValueEdit* const edits[4] = {ML, MT, MR, MB};
    for (int32_t i = 0; i < 4; ++i) {
        if (edits[i] != sender) continue;
        const int32_t value = edits[i]->Value();
        // Repaints only when the number differs from the one last recorded; keys that leave the
        // value alone cause no flicker.
        if (value != FDrawn[i]) {
            FDrawn[i] = value;
            PagePreview->Invalidate();
        }
    }
}

void TLXOPageProp::ClampMargins() {
    const int32_t width = PageExtentX();
    const int32_t height = PageExtentY();
    struct Side {
        TLXOValueEdit* edit;
        TLXOValueEdit* opposite;
        int32_t minimum;
        int32_t extent;
    };
    // Works on the page as it lies, so the extents are already swapped for landscape. The sides
    // are taken in turn and read the opposite field afresh, so a later side sees what an earlier
    // one was cut to. On a 12240 wide page with left 10000 and right 5000, left becomes 7240 and
    // right then fits unchanged.
    const Side sides[4] = {{ML, MR, MinLeft, width},
                           {MT, MB, MinTop, height},
                           {MR, ML, MinRight, width},
                           {MB, MT, MinBottom, height}};
    for (const Side& side : sides) {
        const int32_t old = side.edit->Value();
        int32_t value = std::max(old, side.minimum);
        value = std::min(value, side.extent - side.opposite->Value());
        // Writing only on a real difference leaves a valid entry as the user typed it.
        if (value != old) side.edit->SetValue(value);
    }
}

// One field's new unit becomes the display unit and is passed to all eight fields, so the dialog
// never mixes units.
void TLXOPageProp::UnitChanged(platform::TObject* sender) {
    if (FBusy) return;
    auto* changed = dynamic_cast<TLXOValueEdit*>(sender);
    if (!changed) return;
    const TLXOEditUnit unit = changed->UnitType();
    SetDisplayUnit(unit);
    // Keeps the fields' own unit reports, raised by the loop below, from entering this handler
    // again.
    FBusy = true;
    for (int32_t i = 0; i < 8; ++i) ValueEdit(i)->SetUnitType(unit);
    FBusy = false;
}

// ---- OK ----

void TLXOPageProp::ApplyAndClose() {
    // An editor that refuses changes keeps its page setup: the dialog ends
    // as cancelled.
    if (!Editor || !PageSetup || !Editor->CanEdit()) {
        SetModalResult(platform::mrCancel);
        return;
    }
    const bool landscape = Orientation->ItemIndex() == 1;
    const int32_t width = PW->Value();
    const int32_t height = PH->Value();
    // The setters run as one update. Each way out below calls EndUpdate exactly once, which keeps
    // the pair balanced.
    PageSetup->BeginUpdate();
    try {
        PageSetup->SetLandscape(landscape);
        // The page setup takes the page as it lies.
        PageSetup->SetPageWidth(landscape ? height : width);
        // A 12240 by 15840 paper in landscape is stored as width 15840 and height 12240. Execute
        // does the reverse swap when it fills the fields.
        PageSetup->SetPageHeight(landscape ? width : height);
        PageSetup->SetTopMargin(MT->Value());
        PageSetup->SetBottomMargin(MB->Value());
        PageSetup->SetLeftMargin(ML->Value());
        PageSetup->SetRightMargin(MR->Value());
        PageSetup->SetMarginHeader(MH->Value());
        PageSetup->SetMarginFooter(MF->Value());
    } catch (...) {
        // Some setters may already have taken effect when one throws, so the editor is told of a
        // change here as well before the exception goes on.
        PageSetup->EndUpdate();
        Editor->DoChange();
        throw;
    }
    PageSetup->EndUpdate();
    Editor->DoChange();
    // Set last, so that an exception from the steps above does not report success.
    SetModalResult(platform::mrOk);
}

// ---- The printer ----

void TLXOPageProp::SizeToPrinter() {
    // Passes the fields' paper size, as the page lies, to the printer. PrinterStep calls it before
    // the printer dialog opens, and Execute after OK when the printer is to follow.
    platform::TPrinter* printer = platform::Printer();
    if (!printer || !Editor) return;
    const bool landscape = Orientation->ItemIndex() == 1;
    const int32_t width = PW->Value();
    const int32_t height = PH->Value();
    Editor->SetupPrinter(printer, 0, landscape ? height : width, landscape ? width : height);
}

void TLXOPageProp::PrinterStep(platform::TObject* Sender) {
    if (!Sender || !Editor) return;
    SizeToPrinter();
    // Taken before the dialog runs, since the dialog can change the current printer and the
    // comparison below needs the earlier name.
    const std::string before = platform::Printers().CurrentPrinterName();
    if (!PSD->Execute()) return;
    platform::TPrinter* printer = platform::Printer();
    if (!printer) return;
    TLXOPaperDefinitionCollection* papers = Editor->PaperDefinitions();
    // The list must be read from the printer if another one was chosen, or if Execute filled it
    // without the printer's papers. With the option set and the same printer it is already right.
    if (platform::Printers().CurrentPrinterName() != before ||
        !Options.Contains(Opt::ppoGetPrinterPaperList))
        papers->Fill(true);
    // The resolutions are divisors below, so a reported 0 is raised to 1. At 600 pixels per inch,
    // 5100 pixels become 5100 * 1440 / 600 = 12240 twips.
    const int32_t ppiX = std::max(1, printer->PixelsPerInchX());
    const int32_t ppiY = std::max(1, printer->PixelsPerInchY());
    const bool landscape = printer->Orientation() == platform::TPrinterOrientation::poLandscape;
    // The paper upright: the printer gives it as it lies.
    int32_t width = platform::MulDiv(printer->PhysicalWidth(), 1440, ppiX);
    int32_t height = platform::MulDiv(printer->PhysicalHeight(), 1440, ppiY);
    if (landscape) std::swap(width, height);
    FBusy = true;
    // Rebuilt in any case, as Fill may have changed the papers behind the items and their IDs. It
    // preselects by the measured size; the printer's paper code can then override that.
    BuildPaperList(width, height);
    const platform::TDevMode mode = printer->DevMode();
    if (mode.PaperSize == kUserPaper) {
        // The device mode gives tenths of a millimetre, so dividing by 100 yields centimetres:
        // 2100 becomes 21.0.
        width = CmToTwips(mode.PaperWidth / 100.0);
        height = CmToTwips(mode.PaperLength / 100.0);
        cbxPaperSize->SetItemIndex(0);
    } else {
        // A known code gives the exact size from the list in place of the one computed from
        // pixels. An unknown code keeps the measured size and the entry chosen by BuildPaperList.
        const int32_t index = papers->IndexOfCode(mode.PaperSize);
        if (index >= 0) {
            width = papers->GetItem(index)->Width;
            height = papers->GetItem(index)->Height;
            cbxPaperSize->SetItemIndex(index + 1);
        }
    }
    Orientation->SetItemIndex(landscape ? 1 : 0);
    // The printer's unprintable edge becomes the smallest margin, the same for opposite sides: 100
    // pixels at 600 per inch make 240 twips. ClampMargins applies it when a margin field is next
    // left.
    if (!NoMinimumMargins) {
        MinTop = MinBottom =
            static_cast<int32_t>(std::lround(printer->PhysicalOffsetY() * 1440.0 / ppiY));
        MinLeft = MinRight =
            static_cast<int32_t>(std::lround(printer->PhysicalOffsetX() * 1440.0 / ppiX));
    }
    PW->SetValue(width);
    PH->SetValue(height);
    FBusy = false;
    UpdateSizeFields();
}

// ---- The preview ----

int32_t TLXOPageProp::PageExtentX() {
    // PW and PH hold the paper upright, so in landscape the height is what runs across.
    return Orientation->ItemIndex() == 1 ? PH->Value() : PW->Value();
}

int32_t TLXOPageProp::PageExtentY() {
    return Orientation->ItemIndex() == 1 ? PW->Value() : PH->Value();
}

// The longer side takes the paint box's height less 20, which leaves 10 pixels above and below. In
// a 452 by 200 box, a 12240 by 15840 page becomes 139 by 180 pixels at left 156, top 10.
platform::TRect TLXOPageProp::PreviewPageRect() {
    const int32_t w = PageExtentX();
    const int32_t h = PageExtentY();
    const int32_t larger = std::max(w, h);
    const double scale =
        larger > 0 ? static_cast<double>(PagePreview->Height() - 20) / larger : 1.0;
    const int32_t pw = Scaled(w, scale);
    // Keeps a very flat page, or one with no height, at least one pixel high.
    const int32_t ph = std::max(1, Scaled(h, scale));
    const int32_t left = (PagePreview->Width() - pw) / 2;
    const int32_t top = (PagePreview->Height() - ph) / 2;
    return platform::TRect{left, top, left + pw, top + ph};
}

void TLXOPageProp::PaintBackground() {
    const TLXODialogLook& look = DialogLook();
    if (!look.Background) return;
    DrawShadedBackground(PaintBox1->Canvas(), PaintBox1->ClientRect(), kShadeDepth, false, Color(),
                         look.BackgroundTile, look.Background.get(), look.ShadeMirror != 0,
                         look.ShadeHorizontal != 0);
}

void TLXOPageProp::PaintPreview() {
    platform::TCanvas& canvas = PagePreview->Canvas();
    const TLXODialogLook& look = DialogLook();
    if (look.Background)
        DrawShadedBackground(canvas, PagePreview->ClientRect(), kShadeDepth, false, Color(),
                             look.BackgroundTile, look.Background.get(), look.ShadeMirror != 0,
                             look.ShadeHorizontal != 0);
    const int32_t larger = std::max(PageExtentX(), PageExtentY());
    // Must stay the same formula as in PreviewPageRect, or the margins would be drawn at another
    // scale than the page.
    const double scale =
        larger > 0 ? static_cast<double>(PagePreview->Height() - 20) / larger : 1.0;
    const platform::TRect page = PreviewPageRect();
    // The shadow, then the page.
    canvas.Pen().Style = platform::TPenStyle::psSolid;
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
    // FrameRect draws with the brush and not the pen, so the brush colour is switched for each
    // frame.
    canvas.Brush().Color = platform::clBlack;
    // Offset by one pixel; the page painted next covers all of it but the right and bottom edges.
    canvas.FrameRect(platform::TRect{page.Left + 1, page.Top + 1, page.Right + 1, page.Bottom + 1});
    canvas.Brush().Color = platform::clWhite;
    canvas.FillRect(page);
    canvas.Brush().Color = platform::clBlack;
    canvas.FrameRect(page);
    // The text area.
    const platform::TRect text{
        page.Left + Scaled(ML->Value(), scale), page.Top + Scaled(MT->Value(), scale),
        page.Right - Scaled(MR->Value(), scale), page.Bottom - Scaled(MB->Value(), scale)};
    // With a clear brush, Rectangle draws only the outline and leaves the white page visible.
    canvas.Brush().Style = platform::TBrushStyle::bsClear;
    canvas.Pen().Width = 1;
    const bool bands = MH->Visible();
    if (bands) {
        canvas.Pen().Style = platform::TPenStyle::psDot;
        canvas.Pen().Color = kBandColor;
        // The band runs from the header distance down to one pixel above the text. If the distance
        // reaches the top margin nothing is left between them, and the test below drops the band.
        const platform::TRect header{text.Left, page.Top + Scaled(MH->Value(), scale), text.Right,
                                     text.Top - 1};
        const platform::TRect footer{text.Left, text.Bottom + 1, text.Right,
                                     page.Bottom - Scaled(MF->Value(), scale) - 1};
        for (const platform::TRect& band : {header, footer})
            if (band.Right > band.Left && band.Bottom > band.Top) canvas.Rectangle(band);
    }
    // Text lines: three full ones, one shortened by a quarter, one empty.
    canvas.Pen().Style = platform::TPenStyle::psSolid;
    canvas.Pen().Color = kTextLineColor;
    // At a scale of 180 / 15840 the step is 3 pixels. For a huge page it would round to 0 and the
    // loop below would never end, hence the least step of 1.
    const int32_t step = std::max(1, Scaled(kLineDistance, scale));
    const int32_t quarter = (text.Right - text.Left) / 4;
    int32_t line = 0;
    // The counter runs 0 to 4 and starts over: 0 to 2 are full lines, 3 is the short one and 4 the
    // gap.
    for (int32_t y = text.Top + 1; y <= text.Bottom; y += step, line = (line + 1) % 5) {
        if (line == 4) continue;
        const int32_t right = line == 3 ? text.Right - 1 - quarter : text.Right - 1;
        if (right <= text.Left + 1) continue;
        canvas.MoveTo(text.Left + 1, y);
        canvas.LineTo(right, y);
    }
    if (!bands) {
        canvas.Pen().Style = platform::TPenStyle::psDot;
        canvas.Pen().Color = kTextFrameColor;
        if (text.Right > text.Left && text.Bottom > text.Top) canvas.Rectangle(text);
    }
    canvas.Pen().Style = platform::TPenStyle::psSolid;
    canvas.Brush().Style = platform::TBrushStyle::bsSolid;
}

// ---- The dialog component ----

TLXOPagePropDlg::TLXOPagePropDlg(platform::TComponent* owner) : TLXOCustomAttrDlg(owner) {}

bool TLXOPagePropDlg::Execute() {
    // The page setup given is edited once: the component holds the one it
    // edits while it runs and forgets it after.
    TLXORTFSectionProps* const given = PageSetup;
    // The destructor clears the component's page setup on every way out, exceptions included. It
    // is declared before the scope and the form, so it runs after both are gone.
    struct TForget {
        TLXORTFSectionProps*& held;
        ~TForget() { held = nullptr; }
    } forget{PageSetup};
    // Without an editor of its own the dialog works on the focused one for
    // this run.
    TLXODialogEditorScope scope(*this);
    TLXOCustomRtfEdit* const editor = scope.Editor();
    if (!editor) return false;

    auto form = std::make_unique<TLXOPageProp>(this);
    form->Editor = editor;
    form->Options = Options;
    form->NoMinimumMargins = Options.Contains(Opt::ppoNoMimimumMargins);
    // The page setup given comes first, then the editor's section, then the editor's header. The
    // first two set section mode, which hides the preview, leaves out the header and footer fields
    // and skips the printer update.
    if (given) {
        form->PageSetup = given;
        form->SectionMode = true;
    } else if (editor->SectionForDialog()) {
        form->PageSetup = editor->SectionForDialog();
        form->SectionMode = true;
    } else {
        form->PageSetup = editor->Header();
    }
    TLXORTFSectionProps* const setup = form->PageSetup;
    if (!setup) return false;
    PageSetup = setup;

    if (Options.Contains(Opt::ppoNoPagePreview) || form->SectionMode) {
        form->PreviewPanel->SetVisible(false);
        // Without the preview, the form ends where the upper panel does.
        form->SetBounds(form->Left(), form->Top(), form->Width(), form->Panel2->Height());
    }
    TLXOPrintParameter* print = editor->PrintParameter();
    if (Options.Contains(Opt::ppoHeaderFooterMargins) && !form->SectionMode && print &&
        print->PrintHeaderFooter != TLXOPrintHeaderFooter::lxorNever) {
        for (platform::TWinControl* c : {static_cast<platform::TWinControl*>(form->MH),
                                         static_cast<platform::TWinControl*>(form->MF)})
            c->SetVisible(true);
        form->lblHeader->SetVisible(true);
        form->lblFooter->SetVisible(true);
        // From the bottom of the footer field plus 6 pixels of space: 162 + 24 - 142 + 6 = 50. All
        // the shifts below use this one amount, so the layout keeps its alignment.
        const int32_t grow = form->MF->Top() + form->MF->Height() - form->GroupBox2->Height() + 6;
        GrowBy(form->GroupBox2, grow);
        GrowBy(form->Orientation, grow);
        for (platform::TButton* b : {form->btnOK, form->btnCancel, form->btnPrinter})
            MoveBy(b, grow);
        GrowBy(form->Panel2, grow);
        // The paint box draws the panel's background, so it has to cover the enlarged panel.
        form->PaintBox1->SetBounds(0, 0, form->Panel2->Width(), form->Panel2->Height());
        MoveBy(form->PreviewPanel, grow);
        form->SetBounds(form->Left(), form->Top(), form->Width(), form->Height() + grow);
    }
    // Must come before BuildPaperList, which copies the collection into the list and looks up the
    // present size in it.
    editor->PaperDefinitions()->Fill(Options.Contains(Opt::ppoGetPrinterPaperList));
    // The paper as it stands upright.
    const bool landscape = setup->Landscape();
    const int32_t width = landscape ? setup->PageHeight() : setup->PageWidth();
    const int32_t height = landscape ? setup->PageWidth() : setup->PageHeight();
    form->PW->SetValue(width);
    form->PH->SetValue(height);
    form->MH->SetValue(setup->MarginHeader());
    form->MF->SetValue(setup->MarginFooter());
    form->BuildPaperList(width, height);
    PlaceForm(form.get());

    bool ok = false;
    if (CanExecute()) ok = form->ShowModal() == platform::mrOk;
    // Runs only after OK, and while the form still exists, because the size is read from its
    // fields.
    if (ok && UpdatePrinter && !form->SectionMode) form->SizeToPrinter();
    return ok;
}

}  // namespace richtext
