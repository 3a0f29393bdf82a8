// The dialog bases: localised forms, shaded dialog forms and the dialog
// component base, with the dialogs' process-wide look and the unit's
// start-up.
#include "richtext/ui/localize.h"

#include "platform/graphics/graphics.h"
#include "richtext/editor/editorenv.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/layout/borders.h"
#include "richtext/model/helpers.h"
#include "richtext/model/language.h"
#include "richtext/model/startup.h"
#include "richtext/ui/richtext.h"

namespace richtext {

namespace {

// Runs the common life of the dialogs. A form loads its texts once its controls are complete and
// may write them back when destroyed; a shaded form also takes on the shared DialogLook when shown
// and paints by it. The dialog component holds the editor, asks the environment before running,
// and is called back by its form through DoShowDialog. TLXODialogEditorScope lends a component an
// editor for one run. The counter on this line pairs start-ups with shut-downs, so only the first
// start and the last shut-down do any work.
int32_t& StartupCount() {
    static int32_t count = 0;
    return count;
}

// The shade of the grey ramp: 64 steps darker from light grey.
constexpr int32_t kShadeRange = 64;

}  // namespace

void StartupRichTextDialogs() {
    if (StartupCount()++ > 0) return;
    DialogLook().PlainDialogs = true;
    RegisterLanguageCallback(&LocalizeLXOStrings, true);
}

void ShutdownRichTextDialogs() {
    // A shut-down without a start returns before the decrement, so the count cannot fall below 0
    // and spoil the next start. After two starts, the first shut-down goes from 2 to 1 and
    // returns; the second reaches 0 and carries on.
    if (StartupCount() == 0 || --StartupCount() > 0) return;
    RegisterLanguageCallback(&LocalizeLXOStrings, false);
    // The look is a static object, so a picture left in it would be held until the process ends.
    DialogLook().Background.reset();
}

TLXODialogLook& DialogLook() {
    static TLXODialogLook look;
    return look;
}

// ---- localised forms ----

TLXOLocalizeForm::TLXOLocalizeForm(platform::TComponent* owner) : platform::TForm(owner) {}

// Within a destructor a virtual call goes no further than this class: overrides of
// SaveLocalization or GetLocalizeKey in a descendant are not reached, as the descendant's part is
// already gone.
TLXOLocalizeForm::~TLXOLocalizeForm() {
    if (!SaveLocalizationOnDestroy() || NoSaveLocalization) return;
    try {
        SaveLocalization();
    } catch (...) {
        // Nothing leaves a destructor; texts that cannot be saved are lost.
    }
}

void TLXOLocalizeForm::Loaded() {
    platform::TForm::Loaded();
    if (LXOFormLanguage().Language || (LocalizeFormsOnCreate() && !NoLocalize)) LocalizeForm();
}

// With the parent "LRXDlg" and the name "Form1" the key is "LRXDlg/Form1"; with an empty parent it
// is "Form1", without a leading slash.
void TLXOLocalizeForm::GetLocalizeKey(std::string& Key) {
    Key.clear();
    if (!LocalizeParent.empty()) Key = LocalizeParent + "/";
    Key += LocalizeName.empty() ? Name() : LocalizeName;
}

void TLXOLocalizeForm::LocalizeForm() {
    // The local pointer shares ownership, so the object outlives LoadForm even if a holder is
    // refilled meanwhile.
    std::shared_ptr<ILettrixCustomLanguage> language = LXOFormLanguage().Language;
    if (!language) language = LXOLanguage().Language;
    if (!language) return;
    std::string key;
    GetLocalizeKey(key);
    language->LoadForm(key, this, true, true, true);
}

// Writes through the main holder only. Texts that LocalizeForm took from the second holder are
// therefore saved into the main language object.
void TLXOLocalizeForm::SaveLocalization() {
    std::shared_ptr<ILettrixCustomLanguage> language = LXOLanguage().Language;
    if (!language) return;
    std::string key;
    GetLocalizeKey(key);
    language->SaveForm(key, this, true, true, true);
}

// ---- shaded forms ----

TLXOShadedForm::TLXOShadedForm(platform::TComponent* owner)
    : TLXOLocalizeForm(owner), FDialog(dynamic_cast<TLXOCustomAttrDlg*>(owner)) {
    LocalizeParent = "LRXDlg";
    SetKeyPreview(true);
    // ParentHandle is read only here, so it must be set before the form is made. FDialog is
    // nullptr when the owner is no dialog component.
    if (FDialog && FDialog->ParentHandle) SetParent(FDialog->ParentHandle);
    Font().SetName("Tahoma");
    Font().SetSize(10);
    SetColor(platform::clWhite);
}

// The look's font comes first and the dialog component second, so an OnShowDialog handler can
// still change the font. The modal result is reset because a form shown again would otherwise
// start with the result of its last run.
void TLXOShadedForm::DoShow() {
    SetModalResult(platform::mrNone);
    const TLXODialogLook& look = DialogLook();
    if (!look.FontName.empty()) Font().SetName(look.FontName);
    // The default of -10 goes in as a height and so replaces the size of 10 set by the
    // constructor; 0 leaves that size.
    if (look.FontSize < 0)
        Font().SetHeight(look.FontSize);
    else if (look.FontSize > 0)
        Font().SetSize(look.FontSize);
    if (FDialog) FDialog->DoShowDialog(this);
    TLXOLocalizeForm::DoShow();
}

void TLXOShadedForm::KeyUp(uint16_t& key, platform::TShiftState shift) {
    TLXOLocalizeForm::KeyUp(key, shift);
    // The key is passed by reference and tested after the inherited call, so a handler that sets
    // it to 0 keeps the form open.
    if (key != platform::VK_ESCAPE) return;
    SetModalResult(platform::mrCancel);
    Close();
}

void TLXOShadedForm::EraseBackground(platform::TMessage& message) {
    const TLXODialogLook& look = DialogLook();
    // This test and the one in PaintWindow must stay exact opposites. If they drift apart, the
    // form is either erased and then painted over, or left with no background at all.
    if (look.Background || !look.PlainDialogs) {
        // The paint covers the whole client area.
        message.Result = 1;
        return;
    }
    TLXOLocalizeForm::EraseBackground(message);
}

void TLXOShadedForm::PaintWindow() {
    const TLXODialogLook& look = DialogLook();
    if (!look.Background && look.PlainDialogs) {
        TLXOLocalizeForm::PaintWindow();
        return;
    }
    platform::TCanvas& canvas = Handle().Canvas();
    DrawShadedBackground(canvas, ClientRect(), kShadeRange, false, Color(), look.BackgroundTile,
                         look.Background.get(), look.ShadeMirror != 0, look.ShadeHorizontal != 0);
}

// ---- dialog components ----

TLXOCustomAttrDlg::TLXOCustomAttrDlg(platform::TComponent* owner) : platform::TComponent(owner) {}

void TLXOCustomAttrDlg::SetEditBox(TLXOCustomRtfEdit* Editor) {
    if (Editor == FEditBox) return;
    if (FEditBox) FEditBox->RemoveFreeNotification(this);
    FEditBox = Editor;
    if (Editor) Editor->FreeNotification(this);
}

void TLXOCustomAttrDlg::Notification(platform::TComponent* component,
                                     platform::TOperation operation) {
    platform::TComponent::Notification(component, operation);
    // The field is cleared directly: SetEditBox would call RemoveFreeNotification on an editor
    // that is already being freed.
    if (operation == platform::TOperation::opRemove && component == FEditBox) FEditBox = nullptr;
}

bool TLXOCustomAttrDlg::BeforeChanges() {
    if (!FEditBox) {
        FModifiedBefore = true;
        return true;
    }
    // Taken before DoChange, so that nothing done there can show up in the remembered state. It is
    // also updated when the editor then refuses the change.
    FModifiedBefore = FEditBox->GetModified();
    const bool allowed = FEditBox->CanEdit();
    if (allowed) FEditBox->DoChange();
    return allowed;
}

namespace {

// The editor-level environment the dialog answers to: the editor's, or the
// global one without an editor; nullptr when it is only the basic one.
TLettrixEnviroment* DialogEnviroment(TLXOCustomRtfEdit* editor) {
    TLettrixBasicEnviroment* env = editor ? editor->GetEnviroment() : GlobalEnviroment();
    return dynamic_cast<TLettrixEnviroment*>(env);
}

}  // namespace

bool TLXOCustomAttrDlg::CanExecute() {
    TLettrixEnviroment* env = DialogEnviroment(FEditBox);
    return env ? env->DoBeforeExecuteDialog(FEditBox, this, nullptr) : true;
}

void TLXOCustomAttrDlg::DoShowDialog(platform::TForm* Form) {
    if (TLettrixEnviroment* env = DialogEnviroment(FEditBox))
        env->DoBeforeShowDialog(FEditBox, this, Form);
    if (OnShowDialog) OnShowDialog(Form);
}

void TLXOCustomAttrDlg::PlaceForm(platform::TForm* Form) {
    if (!UseFormPosition || !Form) return;
    // A width of 400 with a height of 0 moves the form but keeps its present size; one stored
    // measure is never used alone.
    const bool sized = FormWidth > 0 && FormHeight > 0;
    Form->SetBounds(FormLeft, FormTop, sized ? FormWidth : Form->Width(),
                    sized ? FormHeight : Form->Height());
}

// The initialisers run in the order the members are declared: FBorrowed needs FEditor to be set
// and the component's EditBox to be still untouched.
TLXODialogEditorScope::TLXODialogEditorScope(TLXOCustomAttrDlg& dialog)
    : FDialog(dialog),
      FEditor(EditorOrFocused(dialog.EditBox())),
      FBorrowed(!dialog.EditBox() && FEditor) {
    if (FBorrowed) FDialog.SetEditBox(FEditor);
}

TLXODialogEditorScope::~TLXODialogEditorScope() {
    // An editor set by the application stays. If the borrowed one was freed during the run,
    // Notification has already cleared EditBox and SetEditBox finds nothing to change.
    if (FBorrowed) FDialog.SetEditBox(nullptr);
}

}  // namespace richtext
