// The paragraph format dialog: indents, spacing, line spacing, alignment
// and outline level of the selected paragraphs, with a live preview, and
// the page break, section and keep rules of the caret's paragraph.
#pragma once

#include <cstdint>

#include "platform/system/set.h"
#include "richtext/ui/localize.h"

namespace platform {
class TBevel;
class TButton;
class TCheckBox;
class TComboBox;
class TLabel;
class TPageControl;
class TTabSheet;
}  // namespace platform

namespace richtext {

class TLXOValueEdit;
class TLXORichText;
class TParagraph;

enum class TLXOParagraphPropDlgOption : uint8_t {
    lxoShowParControl = 0,
    lxoShowSectionProps = 1,
    lxoShowKeepControl = 2,
    lxoShowNoProof = 3,
    lxoShowNoWordWrap = 4,
};
using TLXOParagraphPropDlgOptions = platform::TSet<TLXOParagraphPropDlgOption, 8>;

// The form "Paragraph Format" (key LRXDlg/LXOParagraphProp). Built in code
// with the controls' names as the widgets' object names. Made and freed by
// TLXOParagraphPropDlg::Execute; it edits Editor (not owned) and owns its
// preview editor. The user-interface thread only.
class TLXOParagraphProp : public TLXOShadedForm {
  public:
    explicit TLXOParagraphProp(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOParagraphProp"; }

    // Writes the dialog's values to the editor (the selected paragraphs, or
    // the writing attributes) and to the caret's paragraph, as one undo
    // step; then repaints the editor.
    void Apply();
    // The preview paragraph takes the dialog's values; the preview repaints.
    void UpdatePreview();
    // Whether Apply changed the document while the form ran.
    bool Applied() const { return FApplied; }
    // Fills the preview editor with its three paragraphs.
    void PreparePreview();

    platform::TButton* ButOK = nullptr;
    platform::TButton* ButCancel = nullptr;
    platform::TButton* ButUpdate = nullptr;
    platform::TButton* ButOpenTabs = nullptr;
    platform::TPageControl* PageControl1 = nullptr;
    platform::TTabSheet* Indents = nullptr;
    platform::TTabSheet* ParControl = nullptr;
    TLXOValueEdit* FirstIndent = nullptr;
    TLXOValueEdit* LeftIndent = nullptr;
    TLXOValueEdit* RightIndent = nullptr;
    TLXOValueEdit* SpacingBefore = nullptr;
    TLXOValueEdit* SpacingAfter = nullptr;
    TLXOValueEdit* SpacingBetween = nullptr;
    platform::TComboBox* SpacingType = nullptr;
    platform::TComboBox* cbxAlignment = nullptr;
    platform::TComboBox* cbxOutlineLevel = nullptr;
    platform::TBevel* RichBevel = nullptr;
    platform::TCheckBox* chkKeep = nullptr;
    platform::TCheckBox* chkKeepN = nullptr;
    platform::TCheckBox* chkNoProof = nullptr;
    platform::TCheckBox* chkPageBreak = nullptr;
    platform::TCheckBox* chkNewSection = nullptr;
    platform::TCheckBox* chkNoWordwrap = nullptr;
    platform::TButton* btnSectionProps = nullptr;

    // The editor the dialog works on (not owned), its preview editor
    // (owned by the form) and the preview's middle paragraph.
    TLXOCustomRtfEdit* Editor = nullptr;
    TLXORichText* Preview = nullptr;
    TParagraph* PreviewPar = nullptr;
    TLXOParagraphPropDlgOptions Options;
    platform::TNotifyEvent OnEditTabs;

  protected:
    void DoShow() override;

  private:
    TLXOValueEdit* ValueEdit(int32_t index) const;
    void ReadValues();
    void ReadControlPage();
    void ValueChanged(platform::TObject* sender);
    void UnitChanged(platform::TObject* sender);
    void SpacingTypeChanged();
    void PageBreakClicked();
    bool FBusy = false;
    bool FPageBreakWas = false;
    bool FApplied = false;
};

// The dialog component: Execute runs the form on EditBox, or on the
// focused editor without one. AutoUpdate hides "Apply"; OnEditTabsClick
// shows "Tab Stops..."; OnSectionPropsClick shows "Section Properties".
class TLXOParagraphPropDlg : public TLXOCustomAttrDlg {
  public:
    explicit TLXOParagraphPropDlg(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOParagraphPropDlg"; }
    // True when the form was closed with OK (its values then applied).
    bool Execute() override;

    bool AutoUpdate = false;
    TLXOParagraphPropDlgOptions Options;
    platform::TNotifyEvent OnSectionPropsClick;
    platform::TNotifyEvent OnEditTabsClick;
};

}  // namespace richtext
