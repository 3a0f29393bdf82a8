// The insert table dialog: the size, width, alignment and border of a new
// table, inserted at the caret and, when asked, nested in the caret's table.
#pragma once

#include <cstdint>

#include "platform/system/set.h"
#include "richtext/ui/localize.h"

namespace platform {
class TButton;
class TCheckBox;
class TComboBox;
class TSpeedButton;
}  // namespace platform

namespace richtext {

class TLXOValueEdit;

enum class TLXOTableDlgOption : uint8_t {
    lxoNestingAsInEditOptions = 0,
    lxoAllowTableInTable = 1,
    lxoDefaultTableInTable = 2,
};
using TLXOTableDlgOptions = platform::TSet<TLXOTableDlgOption, 8>;

// The form "Insert Table" (key LRXDlg/LXOTableDialog), built in code with
// the controls' names as the widgets' object names. Made and freed by
// TLXOTableDlg::Execute; Editor is not owned. The user-interface thread
// only.
class TLXOTableDialog : public TLXOShadedForm {
  public:
    explicit TLXOTableDialog(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOTableDialog"; }

    // Inserts the table the fields describe at the editor's caret, as one
    // undo step, and closes with OK.
    void InsertTable();

    TLXOValueEdit* seColumns = nullptr;
    TLXOValueEdit* seRows = nullptr;
    TLXOValueEdit* seWidth = nullptr;
    platform::TComboBox* CmbBxAlignment = nullptr;
    platform::TComboBox* CmbBxBorder = nullptr;
    platform::TCheckBox* cbNestTable = nullptr;
    platform::TButton* btnOk = nullptr;
    platform::TButton* btnCancel = nullptr;
    platform::TSpeedButton* ShowBord = nullptr;

    TLXOCustomRtfEdit* Editor = nullptr;
    TLXOTableDlgOptions Options;

  protected:
    void DoShow() override;
};

// The dialog component: Execute asks for a table and inserts it into
// EditBox. True when a table was inserted.
class TLXOTableDlg : public TLXOCustomAttrDlg {
  public:
    explicit TLXOTableDlg(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOTableDlg"; }
    bool Execute() override;

    TLXOTableDlgOptions Options{TLXOTableDlgOption::lxoNestingAsInEditOptions};
};

}  // namespace richtext
