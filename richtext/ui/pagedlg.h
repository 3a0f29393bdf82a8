// The page layout dialog: paper size from the paper list, orientation,
// margins and the header and footer distances of a document's or a
// section's page setup, with a scaled page preview and the printer set-up.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system/set.h"
#include "richtext/ui/localize.h"

namespace platform {
class TButton;
class TComboBox;
class TGroupBox;
class TLabel;
class TPaintBox;
class TPanel;
class TPrinterSetupDialog;
class TRadioGroup;
}  // namespace platform

namespace richtext {

class TLXOValueEdit;
class TLXORTFSectionProps;

enum class TLXOPagePropOption : uint8_t {
    ppoNoPagePreview = 0,
    ppoGetPrinterPaperList = 1,
    ppoHeaderFooterMargins = 2,
    ppoNoMimimumMargins = 3,
};
using TLXOPagePropOptions = platform::TSet<TLXOPagePropOption, 8>;

// The form "Page Layout" (key LRXDlg/LXOPageProp), built in code with the
// controls' names as the widgets' object names. Made and freed by
// TLXOPagePropDlg::Execute. Editor and PageSetup are not owned; the form
// owns its controls and the printer set-up dialog. The user-interface
// thread only.
class TLXOPageProp : public TLXOShadedForm {
  public:
    explicit TLXOPageProp(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOPageProp"; }

    // Fills cbxPaperSize for a page of W x H twips: "Custom Size", then the
    // editor's papers; the paper of that size selected, else "Custom Size"
    // (also when W or H is not above 0).
    void BuildPaperList(int32_t W, int32_t H);
    // Writes the fields to the page setup inside one update and closes with
    // OK; an editor that refuses the change (CanEdit) leaves the page setup
    // as it was and the form closes with Cancel.
    void ApplyAndClose();
    // The printer step of "&Printer...": the page size to the printer, the
    // printer set-up dialog, then the paper, orientation and (unless
    // NoMinimumMargins) minimum margins the printer gives. Nothing without
    // a Sender.
    void PrinterStep(platform::TObject* Sender);
    // The page size of the fields to the printer (SetupPrinter), upright in
    // portrait, exchanged in landscape. Nothing without a printer.
    void SizeToPrinter();
    // The four margins raised to their minimum, then cut back so that two
    // opposite ones fit on the page, in the order left, top, right, bottom.
    void ClampMargins();
    // The page in twips as the preview draws it: PW x PH, exchanged in
    // landscape.
    int32_t PageExtentX();
    int32_t PageExtentY();
    // Where the preview draws the page (paint box pixels).
    platform::TRect PreviewPageRect();

    platform::TPanel* Panel2 = nullptr;
    platform::TPaintBox* PaintBox1 = nullptr;
    platform::TGroupBox* GroupBox1 = nullptr;
    platform::TGroupBox* GroupBox2 = nullptr;
    platform::TComboBox* cbxPaperSize = nullptr;
    TLXOValueEdit* PW = nullptr;
    TLXOValueEdit* PH = nullptr;
    platform::TRadioGroup* Orientation = nullptr;
    TLXOValueEdit* MT = nullptr;
    TLXOValueEdit* MB = nullptr;
    TLXOValueEdit* ML = nullptr;
    TLXOValueEdit* MR = nullptr;
    TLXOValueEdit* MH = nullptr;
    TLXOValueEdit* MF = nullptr;
    platform::TLabel* lblHeader = nullptr;
    platform::TLabel* lblFooter = nullptr;
    platform::TButton* btnOK = nullptr;
    platform::TButton* btnCancel = nullptr;
    platform::TButton* btnPrinter = nullptr;
    platform::TPanel* PreviewPanel = nullptr;
    platform::TPaintBox* PagePreview = nullptr;
    // Owned by the form.
    platform::TPrinterSetupDialog* PSD = nullptr;

    TLXOCustomRtfEdit* Editor = nullptr;
    TLXORTFSectionProps* PageSetup = nullptr;
    TLXOPagePropOptions Options;
    bool SectionMode = false;
    bool NoMinimumMargins = false;
    // The smallest left, top, right and bottom margins (twips).
    int32_t MinLeft = 0;
    int32_t MinTop = 0;
    int32_t MinRight = 0;
    int32_t MinBottom = 0;

  protected:
    void DoShow() override;

  private:
    TLXOValueEdit* ValueEdit(int32_t index) const;
    void PaperSizeChanged();
    void PaperChosen();
    void UpdateSizeFields();
    void MarginChanged(platform::TObject* sender);
    void UnitChanged(platform::TObject* sender);
    void PaintPreview();
    void PaintBackground();

    bool FBusy = false;
    // The paper width and height the size reaction last saw (-1: none yet).
    int32_t FSeenWidth = -1;
    int32_t FSeenHeight = -1;
    // The margins as last drawn: left, top, right, bottom.
    int32_t FDrawn[4] = {0, 0, 0, 0};
    // The paper ids of the list's entries after "Custom Size".
    std::vector<int32_t> FPaperIds;
};

// The dialog component: Execute edits the page setup of EditBox (or of the
// focused editor without one): the one given in PageSetup, else the
// section the editor marked for the dialog, else the editor's Header. True
// when closed with OK and the change was made. With UpdatePrinter, after
// OK outside section mode the new page size goes to the printer.
class TLXOPagePropDlg : public TLXOCustomAttrDlg {
  public:
    explicit TLXOPagePropDlg(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOPagePropDlg"; }
    bool Execute() override;

    bool UpdatePrinter = false;
    TLXOPagePropOptions Options{TLXOPagePropOption::ppoGetPrinterPaperList,
                                TLXOPagePropOption::ppoHeaderFooterMargins};
    // The section page setup to edit in the next Execute (not owned);
    // while Execute runs, the page setup it edits; forgotten when Execute
    // ends.
    TLXORTFSectionProps* PageSetup = nullptr;
};

}  // namespace richtext
