// The bases of the engine's dialogs: the form that loads and saves its
// texts through the language object, the shaded dialog form with the
// dialogs' common font, colour, background and Escape, and the dialog
// component that an application points at an editor and runs with Execute;
// with the process-wide look of the dialogs and the unit's start-up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/classes.h"
#include "platform/ui/form.h"

namespace platform {
class TGraphic;
}  // namespace platform

namespace richtext {

class TLXOCustomRtfEdit;
class TLXOCustomAttrDlg;

// Starts and ends the dialog unit: the plain-dialogs switch on and the
// engine's message procedure registered as a language procedure; the
// shut-down unregisters it and drops the background picture. Counted like
// the other start-ups; the user-interface thread only.
void StartupRichTextDialogs();
void ShutdownRichTextDialogs();

// The process-wide look of the shaded dialogs. FontName (when not empty)
// replaces a dialog's font name when it shows; FontSize (when not 0) is
// applied then, a negative value as the font height in pixels, a positive
// one as points. With a Background picture every dialog fills its client
// area with it (a metafile stretched over the form's colour, a bitmap tiled
// with BackgroundTile, else stretched); without one, PlainDialogs off
// paints a grey ramp, mirrored with ShadeMirror, across with
// ShadeHorizontal. The user-interface thread only.
struct TLXODialogLook {
    std::string FontName = "Tahoma";
    int32_t FontSize = -10;
    std::shared_ptr<platform::TGraphic> Background;
    bool BackgroundTile = false;
    uint8_t ShadeMirror = 0;
    uint8_t ShadeHorizontal = 0;
    bool PlainDialogs = false;
};
TLXODialogLook& DialogLook();

// A form whose texts come from the language object under its key
// (LocalizeParent + "/" + LocalizeName or Name). A descendant builds its
// controls between BeginLoad and EndLoad, as reading its form resource
// would; when loading ends the form loads its texts: through the second
// language holder when it is filled, else, while the load switch is on and
// NoLocalize is off, through the language holder. Freed while the save
// switch is on and NoSaveLocalization is off, it saves them first.
// Ownership and threading as the platform's forms.
class TLXOLocalizeForm : public platform::TForm {
  public:
    explicit TLXOLocalizeForm(platform::TComponent* owner);
    ~TLXOLocalizeForm() override;
    std::string ClassName() const override { return "TLXOLocalizeForm"; }

    // Virtual operations after the platform's, in slot order.
    virtual void LocalizeForm();
    virtual void SaveLocalization();
    virtual void GetLocalizeKey(std::string& Key);

    std::string LocalizeParent;
    std::string LocalizeName;
    bool NoLocalize = false;
    bool NoSaveLocalization = false;

  protected:
    void Loaded() override;
};

// The base of the engine's dialog forms: key "LRXDlg/" + its name, key
// preview, "Tahoma" 10 on white; when shown, the process-wide dialog font
// and the dialog component's DoShowDialog; Escape released cancels and
// closes it; its background as DialogLook says. Made by a dialog component
// (its owner) with a ParentHandle, it is made inside that window.
class TLXOShadedForm : public TLXOLocalizeForm {
  public:
    explicit TLXOShadedForm(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOShadedForm"; }
    // The dialog component that made the form; nullptr otherwise.
    TLXOCustomAttrDlg* Dialog() const { return FDialog; }

  protected:
    void DoShow() override;
    void KeyUp(uint16_t& key, platform::TShiftState shift) override;
    void EraseBackground(platform::TMessage& message) override;
    void PaintWindow() override;

  private:
    TLXOCustomAttrDlg* FDialog = nullptr;
};

// The base of the dialog components: the editor it works on (EditBox,
// cleared when that editor is freed), where its form goes, and the
// environment's say before the dialog runs and shows.
class TLXOCustomAttrDlg : public platform::TComponent {
  public:
    explicit TLXOCustomAttrDlg(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOCustomAttrDlg"; }

    TLXOCustomRtfEdit* EditBox() const { return FEditBox; }

    // Virtual operations after the platform's, in slot order.
    virtual void SetEditBox(TLXOCustomRtfEdit* Editor);
    // Remembers the editor's modified state; answers its CanEdit and, when
    // true, runs its DoChange. Without an editor: modified remembered as
    // true, answer true.
    virtual bool BeforeChanges();
    // The environment's DoBeforeExecuteDialog when the environment (the
    // editor's, or the global one without an editor) is the editor-level
    // one; else true.
    virtual bool CanExecute();
    // The environment's DoBeforeShowDialog, then OnShowDialog(Form).
    virtual void DoShowDialog(platform::TForm* Form);
    // With UseFormPosition: the stored place, and the stored size when both
    // are positive.
    virtual void PlaceForm(platform::TForm* Form);
    // Every dialog component runs its dialog here; false in the base.
    virtual bool Execute() { return false; }

    // The window the dialog form is made inside (nullptr: a window of its
    // own). Not owned.
    platform::TWinControl* ParentHandle = nullptr;
    bool UseFormPosition = false;
    int32_t FormLeft = 0;
    int32_t FormTop = 0;
    int32_t FormWidth = 0;
    int32_t FormHeight = 0;
    // The editor's modified state as BeforeChanges found it.
    bool ModifiedBefore() const { return FModifiedBefore; }

    platform::TNotifyEvent OnShowDialog;

  protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

  private:
    TLXOCustomRtfEdit* FEditBox = nullptr;
    bool FModifiedBefore = false;
};

// One run of a dialog component on its EditBox or, without one, on the
// editor that last had the focus: that editor is the component's EditBox
// while the scope lives, and let go again after.
class TLXODialogEditorScope {
  public:
    explicit TLXODialogEditorScope(TLXOCustomAttrDlg& dialog);
    ~TLXODialogEditorScope();
    TLXODialogEditorScope(const TLXODialogEditorScope&) = delete;
    TLXODialogEditorScope& operator=(const TLXODialogEditorScope&) = delete;
    // The editor of the run; nullptr when there is none.
    TLXOCustomRtfEdit* Editor() const { return FEditor; }

  private:
    TLXOCustomAttrDlg& FDialog;
    TLXOCustomRtfEdit* FEditor;
    bool FBorrowed;
};

}  // namespace richtext
