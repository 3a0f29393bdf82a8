// The word-processor layer of the editor control: a fixed command set
// addressed by group and number, with a disabled and a down bit per command,
// one dispatcher, the refresh of the bits from the caret's attributes after
// every change, and the links that the states are pushed to (a toolbar, an
// action list, the rulers and a gutter panel). Also the toolbar, gutter and action
// contracts, and the look-up of the editor a dialog runs on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/ui/actnlist.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/extctrls.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/ui/setmode.h"

namespace richtext {

// The command state byte of ExecuteCommand: 0 nothing to do, switch on (the
// caller's button or action is up), switch off (it is down).
constexpr uint8_t lxoCmdSelect = 6;
constexpr uint8_t lxoCmdDeselect = 7;

// Command groups (multiples of 256; the masks are indexed by group / 256).
namespace CommandGroup {
constexpr int32_t CharStyle = 256;
constexpr int32_t Alignment = 512;
constexpr int32_t Edit = 768;
constexpr int32_t File = 1024;
constexpr int32_t View = 1280;
constexpr int32_t DataNavigation = 1536;
constexpr int32_t Paragraph = 1792;
constexpr int32_t Table = 2048;
constexpr int32_t Lists = 2304;
constexpr int32_t Insert = 2560;
constexpr int32_t SelectionLists = 2816;
}  // namespace CommandGroup

// The editor's member of EditOptions: Create Table may make a table inside
// a table.
constexpr TLXOEditOption lxoAllowCreateTableInTable = static_cast<TLXOEditOption>(30);
// The editor's members of EditOptionsEx read by the new-document request:
// keep the styles, keep the page size (and the header and footer), reset
// the writing attributes to the defaults.
constexpr TLXOEditOptionEx lxoDontClearStylesInNew = static_cast<TLXOEditOptionEx>(24);
constexpr TLXOEditOptionEx lxoDontResetPagesizeInNew = static_cast<TLXOEditOptionEx>(27);
constexpr TLXOEditOptionEx lxoSetDefaultAttrInNew = static_cast<TLXOEditOptionEx>(28);
// Options without a given number share no bit with the editor's own.
static_assert(lxoDontResetPagesizeInNew != lxoAllowSplitOfCombinedCellsOnly &&
              lxoDontResetPagesizeInNew != lxoKeepCellsWhenCombiningCells &&
              lxoSetDefaultAttrInNew != lxoAllowSplitOfCombinedCellsOnly &&
              lxoSetDefaultAttrInNew != lxoKeepCellsWhenCombiningCells &&
              lxoDontClearStylesInNew != lxoDisableEditOfNonBodyDataBlocks);

class TLXOCustomRichText;
class TLXORuler;
class TLXOVertRuler;

using TNotifyRTFEditChangedEvent =
    std::function<void(platform::TObject* Sender, TLXOCustomRichText* NewRTFEdit)>;
using TLXONotifyAttrEvent =
    std::function<void(platform::TObject* Sender, TLXOSetModeControl* Attribute)>;
using TLXOTextNotFoundEvent = std::function<void(platform::TObject* Sender, bool& TryFromStart)>;

// The process-wide find and replace dialogs of the rich-text controls: the
// platform's dialogs whose destructor clears the process-wide reference.
// BoundTo is the control whose handlers they carry (nullptr: none).
class TLXOFindDialog : public platform::TFindDialog {
  public:
    explicit TLXOFindDialog(platform::TComponent* owner) : TFindDialog(owner) {}
    ~TLXOFindDialog() override;
    std::string ClassName() const override { return "TLXOFindDialog"; }
    TLXOCustomRichText* BoundTo = nullptr;
};
class TLXOReplaceDialog : public platform::TReplaceDialog {
  public:
    explicit TLXOReplaceDialog(platform::TComponent* owner) : TReplaceDialog(owner) {}
    ~TLXOReplaceDialog() override;
    std::string ClassName() const override { return "TLXOReplaceDialog"; }
    TLXOCustomRichText* BoundTo = nullptr;
};
// The shared dialogs (nullptr before the first use and after they were
// freed); made on first use, without owner, and kept.
TLXOFindDialog* LXOFindDialog();
TLXOReplaceDialog* LXOReplaceDialog();

// The toolbar contract: what the rich-text control pushes its states to.
// No concrete toolbar exists here; a host supplies one. Owned as a
// component; EditBox is a reference, cleared (DoRTFEditChanged(nullptr))
// when that control goes.
class TLXOCustomToolCtrl : public platform::TCustomControl {
  public:
    explicit TLXOCustomToolCtrl(platform::TComponent* owner) : TCustomControl(owner) {}
    ~TLXOCustomToolCtrl() override;
    std::string ClassName() const override { return "TLXOCustomToolCtrl"; }

    TLXOCustomRichText* EditBox = nullptr;
    TNotifyRTFEditChangedEvent RTFEditChanged;

    // ---- Virtual operations in slot order (Reserved is always 0) ----
    // Binds NewRTFEdit (nullptr: none) and fires RTFEditChanged.
    virtual void DoRTFEditChanged(TLXOCustomRichText* newRTFEdit);
    virtual void ToolsUpdated() {}
    virtual void SetButtonDown(int32_t reserved, int32_t group, int32_t number) = 0;
    virtual void ReservedOperation1() {}
    virtual void ReservedOperation2() {}
    virtual void SetButtonUp(int32_t reserved, int32_t group, int32_t number) = 0;
    virtual void SetButtonEnabled(int32_t reserved, int32_t group, int32_t number,
                                  bool enabled) = 0;
    // Kinds: 1 font name (Text), 2 font size in points, 3 text colour and 4
    // background palette index, 5 and 12 paragraph style name (Text), 10
    // paragraph shading colour index (Value).
    virtual void SetToolValue(int32_t kind, const std::string& text, int32_t value) = 0;
    virtual void ReservedOperation3() = 0;

  protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;
};

// The gutter panel contract: a panel bound to a rich-text control, with no
// behaviour of its own here.
class TLXOCustomGutter : public platform::TCustomPanel {
  public:
    explicit TLXOCustomGutter(platform::TComponent* owner) : TCustomPanel(owner) {}
    std::string ClassName() const override { return "TLXOCustomGutter"; }
    TLXOCustomRichText* EditBox = nullptr;
    virtual void GutterOperation1() = 0;
    virtual void GutterOperation2() = 0;
};

// The action contract: an action of the platform that runs one command of
// its target (Control) and shows that command's enabled and down bits.
// Owned as a component; Control is a reference, cleared when it goes.
class TLettrixBasicCustomAction : public platform::TCustomAction {
  public:
    explicit TLettrixBasicCustomAction(platform::TComponent* owner) : TCustomAction(owner) {}
    ~TLettrixBasicCustomAction() override;
    std::string ClassName() const override { return "TLettrixBasicCustomAction"; }

    TLXOCustomRichText* Control = nullptr;
    int32_t Group = 0;
    int32_t Nr = 0;
    // The shortcut Loaded saved (what a disabled clipboard action gives
    // back when it is enabled again); 0 when none was saved.
    platform::TShortCut SavedShortCut = 0;

    // False without a target or while designing; else Enabled and Checked
    // from the target's bits (Copy, Cut, Paste and Select All are disabled
    // while the target lacks the focus and give up their shortcut while
    // disabled). False for groups of 4096 and above and numbers of 32 and
    // above.
    bool Update() override;
    // ---- Virtual operations after the platform's ----
    virtual void SetControl(TLXOCustomRichText* control) = 0;
    virtual void UpdateCaption() = 0;

  protected:
    // Saves the streamed ShortCut.
    void Loaded() override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;
};

// The rich-text control.
//
// Ownership: owns its attribute facade and the font of the font dialog; the
// toolbar, gutter and action list are references with free notifications.
// Threading: the user-interface thread only; no lock.
// Failures: ExecuteCommand raises platform::ERangeError for a number
// outside 1-32 of a group below 4096 before anything changed; what a
// command raises reaches the caller after the final steps (pop-up cleared,
// states refreshed, CommandText emptied). Refreshing the edit states
// swallows what it raises.
class TLXOCustomRichText : public TLXOCustomRtfEdit {
  public:
    explicit TLXOCustomRichText(platform::TComponent* owner);
    ~TLXOCustomRichText() override;
    std::string ClassName() const override { return "TLXOCustomRichText"; }

    // ---- Virtual operations added here, in slot order ----
    // Runs command (Group, Number); State: 0 nothing, lxoCmdSelect,
    // lxoCmdDeselect (in and out). Sender places pickers; Reserved is
    // ignored; Text goes with the insert commands.
    virtual void ExecuteCommand(platform::TObject* sender, uint8_t& state, int32_t reserved,
                                int32_t number, int32_t group, const std::string& text);
    // The gutter and the rulers follow the caret's page and paragraph.
    virtual void UpdateRuler();

    // Number <= 0: the whole group (numbers 1-28); then the toolbar hears.
    void SetCommandEnabled(int32_t group, int32_t number, bool enabled);
    // The toolbar hears first; answers Down.
    bool SetCommandDown(int32_t group, int32_t number, bool down);
    bool IsCommandEnabled(int32_t group, int32_t number) const;
    bool IsCommandDown(int32_t group, int32_t number) const;
    // The masks, by group / 256.
    std::array<uint32_t, 16> CommandDisabled{};
    std::array<uint32_t, 16> CommandDown{};
    // The text of the command being executed ("" outside).
    std::string CommandText;
    // What the next Hidden command does: clear (true) or set.
    bool HiddenToggle = false;

    TLXOSetModeControl* Attr() { return FAttr.get(); }
    platform::TFont& DialogFont() { return FDialogFont; }

    // ---- Links ----
    TLXOCustomToolCtrl* LXOToolBar() const { return FToolBar; }
    void SetLXOToolBar(TLXOCustomToolCtrl* toolBar);
    TLXOCustomGutter* LXOGutter() const { return FGutter; }
    void SetLXOGutter(TLXOCustomGutter* gutter);
    platform::TCustomActionList* ActionList() const { return FActionList; }
    void SetActionList(platform::TCustomActionList* list);
    TLXORuler* LXORuler() const { return FRuler; }
    void SetLXORuler(TLXORuler* ruler);
    TLXOVertRuler* VRuler() const { return FVRuler; }
    void SetVRuler(TLXOVertRuler* ruler);

    TLXONotifyAttrEvent OnCharacterAttrChange;

    // ---- Standard dialogs (stddialogs.cpp) ----
    // Unless OnOpenDialog answered, the control's own dialog for the
    // request; then FocusChanged(true) re-binds actions and find dialogs.
    bool OpenDialog(TLXOCustomRtfEditDialog dialog) override;
    // Each creates its dialog for the call and frees it at the end; the
    // file dialogs start in Folder (else DefaultDirectory) with Filter (else
    // the engine's file or picture filter). Loading and saving pass their
    // exceptions on after the dialog was freed and Enabled restored.
    bool FontDialog();
    bool LoadDialog(const std::string& folder, const std::string& filter);
    bool SaveDialog(const std::string& folder, const std::string& filter);
    bool SaveAsDialog(const std::string& folder, const std::string& filter);
    // The inserted picture (also LastInsertedObject), nil when none.
    TLXOTextObj* InsertGraphicDialog(const std::string& filter, bool linkOnly,
                                     const std::string& folder, int32_t objectMode);
    bool PrintDialog();
    bool PrinterSetupDialog();
    // The shared modeless dialogs bound to this control; Text "@SELECTED@"
    // takes the first 60 characters of the selection, "" keeps the text.
    void FindDialog(const std::string& text);
    void ReplaceDialog(const std::string& text);
    bool HyperlinkDialog(const std::string& text);
    // The merge field made or renamed; nil when cancelled.
    TLXOTextObj* MergeFieldDialog(const std::string& text);
    bool CanCloseQuestion();
    bool NewDocument();
    // The first entry (from 1) of Filter whose description and patterns
    // contain "*" and FileName's extension (the last file name's when
    // empty), upper-cased; 0 when none.
    int32_t FilterIndexOf(const std::string& filter, const std::string& fileName);
    // Landscape, width and height of the page setup from the printer.
    void ApplyPrinterPage();
    // The find handler (the find event of either shared dialog) and the
    // replace handler (the replace dialog's replace event).
    void DoFindText(platform::TObject* sender);
    void DoReplaceText(platform::TObject* sender);
    // Initial folder of the file dialogs; the format they load and save.
    std::string DefaultDirectory;
    std::string DefaultIOFormat;
    TLXOTextObj* LastInsertedObject = nullptr;
    // Asked when a search reached the end: TryFromStart wraps it.
    TLXOTextNotFoundEvent OnTextNotFound;
    // The replace handler shows no "Text not found" and no count.
    bool NoSearchMessages = false;
    bool LoadDialogOpen() const { return FLoadDialogOpen; }
    const std::string& LastPictureFolder() const { return FLastPictureFolder; }
    // The search state: a match was found, and where (-1: none).
    bool SearchFound() const { return FFound; }
    int32_t LastMatch() const { return FLastMatch; }

    // ---- Overrides of the editor ----
    void ApplyToolValue(platform::TObject* sender, uint8_t& kind, int32_t value,
                        const std::string& text) override;
    void ResetEngine() override;
    void SetRTFData(TLXORTFDataCollection* document) override;
    void FocusChanged(bool always) override;
    void ProcessUpdate(int32_t code, intptr_t param) override;
    void DoEditStateChanged(bool selectionMarked, bool clipboardNotEmpty,
                            int32_t contents) override;
    void DoUndoStateChanged() override;
    void DoParAttrChanged() override;
    void DoCharAttrChanged() override;

  protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

  private:
    // The groups' commands (switch on with On, else off).
    void CharStyleCommand(uint8_t& state, int32_t number, bool on);
    void EditCommand(uint8_t& state, int32_t number, bool on, bool& popUp);
    void ViewCommand(uint8_t& state, int32_t number, bool on, bool& popUp);
    void TableCommand(int32_t number, int32_t border, bool& popUp);
    void ListCommand(int32_t number, bool on, bool& popUp);
    void Bullets();
    void Numbers();
    // The basic actions of the list, each given Control := this and Update.
    void UpdateActions();
    // The re-evaluated edit state (selection, clipboard) to
    // DoEditStateChanged.
    void RefreshEditState();

    // The shared find and replace dialogs carry this control's handlers;
    // Release takes them off when they are this control's.
    void BindFindDialogs();
    void ReleaseFindDialogs();
    // The next usable match downwards (text not protected at its start);
    // selects and records it when Select.
    bool FindUsable(TLXOTextFinder* finder, const std::string& text, bool select);
    void TextNotFoundBox(platform::TWinControl* owner);

    std::unique_ptr<TLXOSetModeControl> FAttr;
    platform::TFont FDialogFont;
    std::string FLastPictureFolder;
    bool FLoadDialogOpen = false;
    bool FFound = false;
    int32_t FLastMatch = -1;
    TLXOCustomToolCtrl* FToolBar = nullptr;
    TLXOCustomGutter* FGutter = nullptr;
    platform::TCustomActionList* FActionList = nullptr;
    TLXORuler* FRuler = nullptr;
    TLXOVertRuler* FVRuler = nullptr;
};

// The published form of the control.
class TLXORichText : public TLXOCustomRichText {
  public:
    using TLXOCustomRichText::TLXOCustomRichText;
    std::string ClassName() const override { return "TLXORichText"; }
};

// Editor, else the editor that last had the focus; nullptr when neither.
TLXOCustomRtfEdit* EditorOrFocused(TLXOCustomRtfEdit* editor);
bool HasEditorOrFocused(TLXOCustomRtfEdit* editor);

}  // namespace richtext
