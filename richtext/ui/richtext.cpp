// The rich-text control's command set: the dispatcher with every group's
// commands, the refresh of the disabled and down bits, the tool values,
// the links, and the toolbar, gutter and action contracts.
#include "richtext/ui/richtext.h"

#include <cmath>

#include "platform/graphics/printers.h"
#include "platform/system/errors.h"
#include "platform/ui/application.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/undo.h"
#include "richtext/ui/ruler.h"
#include "richtext/ui/tableselect.h"

namespace richtext {

namespace {

// The enumerator's ordinal is its bit number, so ordinal 3 gives 0x0008. The cast to 16 bits drops
// the bit of an ordinal above 15, so the style set must stay within sixteen members to be usable
// here.
constexpr uint16_t Style(TOneWrtStyle style) {
    return static_cast<uint16_t>(1u << static_cast<uint32_t>(style));
}
constexpr uint16_t kBold = Style(TOneWrtStyle::afsBold);
constexpr uint16_t kItalic = Style(TOneWrtStyle::afsItalic);
constexpr uint16_t kUnderline = Style(TOneWrtStyle::afsUnderline);
constexpr uint16_t kStrikeOut = Style(TOneWrtStyle::afsStrikeOut);
constexpr uint16_t kSuper = Style(TOneWrtStyle::afsSuper);
constexpr uint16_t kSub = Style(TOneWrtStyle::afsSub);
constexpr uint16_t kHidden = Style(TOneWrtStyle::afsHidden);
constexpr uint16_t kUppercase = Style(TOneWrtStyle::afsUppercaseStyle);
constexpr uint16_t kSmallCaps = Style(TOneWrtStyle::afsSmallCaps);
constexpr uint16_t kProtected = Style(TOneWrtStyle::afsProtected);
// What Normal clears: every style bit from afsBold to afsDoubleStrikeOut but
// afsHidden; and the bits whose absence makes Normal down.
constexpr uint16_t kNormalClears = 0x0FBF;
// 0x207F covers bits 0 to 6 and bit 13. It differs from kNormalClears: bit 6 (afsHidden) is tested
// here although Normal leaves it alone, so Normal stays up on hidden text, while bits 7 to 11 are
// cleared by Normal but do not keep its button up.
constexpr uint16_t kNormalDownMask = 0x207F;

// The masks' index and bit of a command; false outside the masks.
bool MaskPlace(int32_t group, int32_t number, size_t& index, uint32_t& bit) {
    // Groups are spaced 256 apart, so the quotient is the word of the mask: group 512 with number
    // 3 gives index 2 and bit 4. The sign needs its own test because integer division turns -1 /
    // 256 into 0. On false, index and bit keep the caller's values.
    const int32_t g = group / 256;
    if (group < 0 || g > 15 || number < 1 || number > 32) return false;
    index = static_cast<size_t>(g);
    bit = 1u << static_cast<uint32_t>(number - 1);
    return true;
}

// The numbering that applies to Par (nil: none, or a paragraph that asks
// for no number).
TLXORTFNumberingStyle* NumberingOf(TLXORTFDataCollection* doc, TParagraph* par) {
    TLXORTFNumberStyleCollection* styles =
        doc && doc->DocumentProps() ? doc->DocumentProps()->NumberStyles() : nullptr;
    // Both a missing document and a missing paragraph end here as "no numbering", so callers may
    // pass the result of PrevPar() without checking it first.
    if (!styles || !par) return nullptr;
    int32_t level = 0;
    bool noNumber = false;
    // The lookup reports a paragraph that suppresses its number through noNumber, possibly beside
    // a style; callers here want such a paragraph treated as unnumbered. The level is required by
    // the call and is not used.
    TLXORTFNumberingStyle* style = styles->NumberStyleOf(par, level, noNumber);
    return noNumber ? nullptr : style;
}

// Circles count as bullets here, for the button state and for the restart search in Numbers().
// Bullets() is stricter and continues a list above only when its kind is lxo_bullet.
bool IsBulletKind(TLXONumberStyle kind) {
    return kind == TLXONumberStyle::lxo_bullet || kind == TLXONumberStyle::lxo_circle;
}

// Whether the row holds a protected cell or protected text.
bool RowIsProtected(TParagraph* row) {
    if (!row) return false;
    // The walk follows NextPar() and ends at the first paragraph that no longer has the row as
    // ancestor. Protection is read with inheritance, so the attribute set on a cell also counts
    // for the paragraphs inside it. The first hit ends the search; otherwise each character is
    // looked at.
    for (TParagraph* par = row->FirstChild(); par && par->HasAncestor(row); par = par->NextPar()) {
        if (par->GetAttrInherited(AttrCode::ParProtected, 0) != 0) return true;
        for (int32_t pos = 0; pos < par->Count(); ++pos)
            if (par->CharHasStyle(pos, kProtected)) return true;
    }
    return false;
}

bool CtrlHeld() {
    // The high bit of the key state says the key is down now; the low bit is the toggle state and
    // must not be mixed in.
    return (platform::GetKeyState(platform::VK_CONTROL) & 0x8000) != 0;
}

}  // namespace

// ---- Contracts ----

TLXOCustomToolCtrl::~TLXOCustomToolCtrl() {
    // The editor holds this control in its notification list, so the entry has to go before the
    // control does, or the editor would later notify a destroyed object.
    if (EditBox) EditBox->RemoveFreeNotification(this);
}

// Moves the free notification from the old editor to the new one and then raises the event. The
// event also fires when the editor is unchanged, which happens at each focus change because
// TLXOCustomRichText::FocusChanged calls this again; handlers must cope with repeated calls.
void TLXOCustomToolCtrl::DoRTFEditChanged(TLXOCustomRichText* newRTFEdit) {
    if (EditBox != newRTFEdit) {
        if (EditBox) EditBox->RemoveFreeNotification(this);
        EditBox = newRTFEdit;
        if (EditBox) EditBox->FreeNotification(this);
    }
    if (RTFEditChanged) RTFEditChanged(this, newRTFEdit);
}

void TLXOCustomToolCtrl::Notification(platform::TComponent* component,
                                      platform::TOperation operation) {
    TCustomControl::Notification(component, operation);
    if (operation == platform::TOperation::opRemove && EditBox && component == EditBox) {
        // EditBox is cleared before the call so that DoRTFEditChanged(nullptr) sees no difference
        // and does not call back into the component being removed. What remains of the call is the
        // event that tells listeners there is no editor.
        EditBox = nullptr;
        DoRTFEditChanged(nullptr);
    }
}

TLettrixBasicCustomAction::~TLettrixBasicCustomAction() {
    if (Control) Control->RemoveFreeNotification(this);
}

bool TLettrixBasicCustomAction::Update() {
    // False means the action was left as it is: there is no editor to ask, or the form is being
    // designed and the designer's settings must survive.
    if (!Control || ComponentState().Contains(platform::TComponentStateItem::csDesigning))
        return false;
    // Copy, Cut, Paste and Select All get extra care: they are enabled only while the editor has
    // the focus, and they give up their shortcut otherwise. Other commands follow the editor's
    // mask alone.
    const bool clipboard = Group == CommandGroup::Edit && Nr >= 1 && Nr <= 4;
    if (!clipboard && (Group >= 4096 || Group < 0 || Nr >= 32 || Nr < 1)) return false;
    bool enabled = Control->IsCommandEnabled(Group, Nr);
    if (clipboard) {
        enabled = enabled && Control->Focused();
        if (enabled) {
            // The designed shortcut comes back once the command is available. When it was 0 at
            // loading nothing is restored, and a shortcut assigned later at run time is replaced
            // by the saved one as soon as the two differ.
            if (SavedShortCut != 0 && ShortCut() != SavedShortCut) SetShortCut(SavedShortCut);
        } else {
            // A disabled clipboard action must not keep claiming its keys, since the same keys may
            // be meant for another control that has the focus.
            SetShortCut(0);
        }
    }
    SetEnabled(enabled);
    SetChecked(Control->IsCommandDown(Group, Nr));
    return true;
}

void TLettrixBasicCustomAction::Loaded() {
    TCustomAction::Loaded();
    // The shortcut is remembered after the base class has finished loading, when the stored
    // property has its value. Update() sets the live shortcut to 0 at times, so this copy is what
    // it restores from.
    SavedShortCut = ShortCut();
}

void TLettrixBasicCustomAction::Notification(platform::TComponent* component,
                                             platform::TOperation operation) {
    TCustomAction::Notification(component, operation);
    // The pointer is dropped when the editor goes, after which Update() returns false at its first
    // test.
    if (operation == platform::TOperation::opRemove && component == Control) Control = nullptr;
}

TLXOCustomRtfEdit* EditorOrFocused(TLXOCustomRtfEdit* editor) {
    // An explicit editor wins; otherwise the current editor is taken, which can be null.
    // HasEditorOrFocused is the matching test for callers that need one.
    return editor ? editor : TLXOCustomRtfEdit::CurrentEditor();
}

bool HasEditorOrFocused(TLXOCustomRtfEdit* editor) {
    return EditorOrFocused(editor) != nullptr;
}

// ---- The control ----

TLXOCustomRichText::TLXOCustomRichText(platform::TComponent* owner)
    : TLXOCustomRtfEdit(owner), FAttr(std::make_unique<TLXOSetModeControl>(this)) {
    SetBounds(Left(), Top(), 100, 100);
}

TLXOCustomRichText::~TLXOCustomRichText() {
    // The links are undone through their setters while the members are still alive, so tool bar,
    // rulers, gutter and action list lose their notifications and back references. Exceptions are
    // swallowed because one leaving a destructor would end the program.
    try {
        SetLXOToolBar(nullptr);
        SetLXORuler(nullptr);
        SetActionList(nullptr);
        SetVRuler(nullptr);
        SetLXOGutter(nullptr);
    } catch (...) {
    }
    // The attribute object was built with a pointer to this control, so it is freed here, before
    // the base class destructor takes down what lies beneath it.
    FAttr.reset();
    ReleaseFindDialogs();
}

bool TLXOCustomRichText::IsCommandEnabled(int32_t group, int32_t number) const {
    size_t index = 0;
    uint32_t bit = 0;
    // The mask stores disabled bits, so a clear bit means enabled. A command outside the masks
    // counts as disabled.
    return MaskPlace(group, number, index, bit) && (CommandDisabled[index] & bit) == 0;
}

bool TLXOCustomRichText::IsCommandDown(int32_t group, int32_t number) const {
    size_t index = 0;
    uint32_t bit = 0;
    return MaskPlace(group, number, index, bit) && (CommandDown[index] & bit) != 0;
}

// Changes one command for a number from 1 to 32, or the whole group for a number of 0 or less. The
// tool bar is told the number as given, so it must understand the group form too.
void TLXOCustomRichText::SetCommandEnabled(int32_t group, int32_t number, bool enabled) {
    const int32_t g = group / 256;
    if (group < 0 || g > 15) return;
    uint32_t& mask = CommandDisabled[static_cast<size_t>(g)];
    if (number > 0) {
        if (number > 32) return;
        const uint32_t bit = 1u << static_cast<uint32_t>(number - 1);
        mask = enabled ? mask & ~bit : mask | bit;
    } else {
        // The group form overwrites the word: enabling clears it, and disabling sets the bits of
        // numbers 1 to 28. Earlier settings of single commands are lost either way.
        mask = enabled ? 0u : 0x0FFFFFFFu;
    }
    if (FToolBar) FToolBar->SetButtonEnabled(0, group, number, enabled);
}

// The tool bar is told even for a place outside the masks; the stored bit changes only for a valid
// one. The return value is simply the requested state, not the previous one.
bool TLXOCustomRichText::SetCommandDown(int32_t group, int32_t number, bool down) {
    if (FToolBar) {
        if (down)
            FToolBar->SetButtonDown(0, group, number);
        else
            FToolBar->SetButtonUp(0, group, number);
    }
    size_t index = 0;
    uint32_t bit = 0;
    if (MaskPlace(group, number, index, bit))
        CommandDown[index] = down ? CommandDown[index] | bit : CommandDown[index] & ~bit;
    return down;
}

// ---- The dispatcher ----

void TLXOCustomRichText::ExecuteCommand(platform::TObject* sender, uint8_t& state, int32_t reserved,
                                        int32_t number, int32_t group, const std::string& text) {
    (void)reserved;
    // The text is kept in the member while the command runs so that code called from it can read
    // it. The final steps empty it on every path, so it must not be relied on after the call.
    CommandText = text;
    bool popUp = false;
    // After every command, also a failed one: the pop-up's mirrored down bit
    // cleared, the attributes told, the command's text emptied. Raise says
    // whether an exception of these steps reaches the caller.
    auto finalSteps = [&](bool raise) {
        try {
            // A pop-up command had its bit flipped when the click was mirrored; this releases the
            // button. It precedes DoCharAttrChanged, which then pushes the recomputed masks to the
            // tool bar and the actions.
            if (popUp) SetCommandDown(group, number, false);
            DoCharAttrChanged();
        } catch (...) {
            CommandText.clear();
            if (raise) throw;
            return;
        }
        CommandText.clear();
    };
    try {
        // With State 0 no command runs and the call is merely a refresh through the final steps.
        if (state != 0) {
            size_t index = 0;
            uint32_t bit = 0;
            if (group >= 0 && group / 256 <= 15) {
                // A group inside the masks demands a number from 1 to 32; anything else raises
                // before a command runs, and the final steps still follow. A group beyond the
                // masks passes and ends in the default branch.
                if (!MaskPlace(group, number, index, bit)) throw platform::ERangeError();
                // The caller's click is mirrored at once.
                CommandDown[index] ^= bit;
            }
            // For table commands the direction moves into border, 1 for on and 2 for off, and
            // State becomes "select". Releasing a border button thus still reaches TableCommand,
            // which needs to act in order to take the line away.
            int32_t border = 2;
            if (group == CommandGroup::Table) {
                border = state == lxoCmdSelect ? 1 : 2;
                state = lxoCmdSelect;
            }
            // State can hold values other than select and deselect, so the two flags are kept
            // apart: off is not the same as not on, and the Paragraph group relies on that.
            const bool on = state == lxoCmdSelect;
            const bool off = state == lxoCmdDeselect;
            switch (group) {
                case CommandGroup::CharStyle:
                    CharStyleCommand(state, number, on);
                    break;
                case CommandGroup::Alignment:
                    if (on && CanEdit()) {
                        // Maps the command number to the alignment value; entry 0 is a filler.
                        // Command 4 gives value 1, and DoParAttrChanged holds the reverse mapping,
                        // putting button 4 down for alignment 1. Both must change together.
                        static constexpr int32_t kAlignments[] = {-1, 0, 2, 3, 1};
                        if (number >= 1 && number <= 4) Attr()->SetAlignment(kAlignments[number]);
                        DoParAttrChanged();
                        DoChange();
                    }
                    break;
                case CommandGroup::Edit:
                    EditCommand(state, number, on, popUp);
                    break;
                case CommandGroup::File:
                    if (!on) break;
                    // Numbers 2 to 5 are momentary: their button is released afterwards and State
                    // goes back as 0. Other numbers in this group do nothing.
                    popUp = number >= 2 && number <= 5;
                    using D = TLXOCustomRtfEditDialog;
                    switch (number) {
                        case 2:
                            // The result of the first dialog request is a gate: the new document
                            // is started only when closing the present one was agreed to.
                            if (OpenDialog(D::lxodiaCanClose)) OpenDialog(D::lxoStartNewDocument);
                            break;
                        case 3:
                            OpenDialog(D::lxodiaLoad);
                            break;
                        case 4:
                            OpenDialog(D::lxodiaSaveAs);
                            break;
                        case 5:
                            // Three steps, each depending on the one before: closing allowed, save
                            // done, then the new document. A false result at any point leaves the
                            // document as it is.
                            if (OpenDialog(D::lxodiaCanClose) && OpenDialog(D::lxoStartSave))
                                OpenDialog(D::lxoStartNewDocument);
                            break;
                        default:
                            break;
                    }
                    if (popUp) state = 0;
                    break;
                case CommandGroup::View:
                    ViewCommand(state, number, on, popUp);
                    break;
                case CommandGroup::Paragraph:
                    // Unlike most groups, this one acts in both directions: on sets the
                    // paragraph's protection or keep attribute and off clears it. Any other State
                    // leaves the paragraph alone and raises no change.
                    if (CanEdit() && (on || off) && (number == 1 || number == 2)) {
                        if (number == 1)
                            Attr()->SetParProtected(on);
                        else
                            Attr()->SetParKeep(on);
                        DoChange();
                    }
                    break;
                case CommandGroup::Table:
                    if (CanEdit()) {
                        // Create Table: the size picker, placed at the
                        // calling control.
                        if (number == 1)
                            ShowTableSelect(
                                Parent(), sender, this,
                                GetEngine()->EditOptions.Contains(lxoAllowCreateTableInTable));
                        // TableCommand also runs for number 1, where it repaints the view and
                        // marks the command as a pop-up after the size picker was requested above.
                        TableCommand(number, border, popUp);
                        state = 0;
                        DoChange();
                    }
                    break;
                case CommandGroup::Lists:
                    if (CanEdit()) ListCommand(number, on, popUp);
                    break;
                case CommandGroup::Insert:
                    // The insert commands act on select only, and the button pops up again. Text
                    // and merge field take the command's text; the hyperlink goes through its
                    // dialog instead.
                    if (on && CanEdit() && number >= 1 && number <= 3) {
                        popUp = true;
                        if (number == 1)
                            InsertTextObject(text, "");
                        else if (number == 2)
                            InsertMergeField(text, text, "", 0, 0);
                        else
                            OpenDialog(TLXOCustomRtfEditDialog::lxoEditHyperlink);
                        state = 0;
                    }
                    break;
                default:
                    // Data navigation and the selection lists do nothing here.
                    break;
            }
        }
        (void)sender;
    } catch (...) {
        // The command's own exception is the one the caller gets.
        finalSteps(false);
        // The final steps were run with raise false, so a second failure in them was dropped and
        // this rethrow still passes on the command's own exception.
        throw;
    }
    finalSteps(true);
}

// Turns a character style button into changes of style bits on the current attributes. Most
// numbers are plain lookups in the table below; Normal, Hyperlink Style, superscript, subscript,
// hidden and RTF-Code are handled separately.
void TLXOCustomRichText::CharStyleCommand(uint8_t& state, int32_t number, bool on) {
    struct TStyleCommand {
        uint16_t Set;    // switched on
        uint16_t Clear;  // cleared before Set on; switched off
    };
    // The command number is the index, with entry 0 as filler, so the order of rows is part of the
    // command numbering. A new row also needs the range check below raised.
    static constexpr TStyleCommand kCommands[] = {
        {0, 0},
        {0, kNormalClears},        // 1 Normal (switch on clears)
        {kBold, kBold},            // 2
        {kItalic, kItalic},        // 3
        {kUnderline, kUnderline},  // 4
        {0, 0},                    // 5 Hyperlink Style
        {kStrikeOut, kStrikeOut},  // 6
        {kSuper, kSuper},          // 7
        {kSub, kSub},              // 8
        {kHidden, kHidden},        // 9
        {0, 0},                    // 10 RTF-Code
        {kProtected, kProtected},  // 11
        {kUppercase, kUppercase},  // 12
        {kSmallCaps, kSmallCaps},  // 13
    };
    if (number < 1 || number > 13) return;
    // State is zeroed for each known number, even when the editor refuses the edit. The button's
    // real position comes from DoCharAttrChanged, which the dispatcher runs afterwards.
    state = 0;
    if (number == 5) {
        if (on) OpenDialog(TLXOCustomRtfEditDialog::lxoEditHyperlink);
        return;
    }
    if (number == 10) {
        if (on && CanEdit()) {
            OpenDialog(TLXOCustomRtfEditDialog::lxodiaInsertCode);
            DoChange();
        }
        return;
    }
    if (!CanEdit()) return;
    TLXOSetModeControl& a = *Attr();
    if (number == 1) {
        // Normal has no opposite: releasing it would not tell which styles to bring back, so it
        // does nothing.
        if (!on) return;
        a.ClearStyleBits(kNormalClears);
    } else if (!on) {
        a.ClearStyleBits(kCommands[number].Clear);
    } else if (number == 7) {
        // Superscript and subscript exclude each other. The other bit is cleared before this one
        // is set; otherwise text that was subscript would carry both.
        a.ClearStyleBits(kSub);
        a.SetStyleBits(kSuper);
    } else if (number == 8) {
        a.ClearStyleBits(kSuper);
        a.SetStyleBits(kSub);
    } else if (number == 9) {
        // A select command on Hidden toggles by itself, using HiddenToggle as the present state.
        // DoCharAttrChanged sets that flag again from the style bits, so it follows the caret and
        // not just the last click.
        if (HiddenToggle)
            a.ClearStyleBits(kHidden);
        else
            a.SetStyleBits(kHidden);
        HiddenToggle = !HiddenToggle;
    } else {
        a.SetStyleBits(kCommands[number].Set);
    }
    DoChange();
}

void TLXOCustomRichText::EditCommand(uint8_t& state, int32_t number, bool on, bool& popUp) {
    using D = TLXOCustomRtfEditDialog;
    // Releasing a button has a meaning for three commands only. Select All and Hide Selection both
    // drop the selection, and Spell-As-You-Go sends code 3, the counterpart of the code 2 sent
    // when it is switched on.
    if (!on) {
        if (number == 4 || number == 5) {
            SetSelPosLen(0, 0, false);
            state = 0;
        } else if (number == 13) {
            SpellCheckCommand(3);
            state = 0;
        }
        return;
    }
    // Every command pops up but Select All, Hide Selection and
    // Spell-As-You-Go (which stays down); the clipboard and selection
    // commands end with State 0.
    popUp = number >= 1 && number <= 15 && number != 4 && number != 5 && number != 13;
    if (number >= 1 && number <= 5) state = 0;
    switch (number) {
        case 1:
            CopyToClipboard();
            break;
        case 2:
            if (CanEdit()) {
                CutToClipboard();
                DoChange();
            }
            break;
        case 3:
            if (CanEdit()) {
                Paste();
                DoChange();
            }
            break;
        case 4:
            SelectAll();
            break;
        case 5:
            SetSelPosLen(0, 0, false);
            break;
        case 6:
            OpenDialog(D::lxodiaFind);
            break;
        case 7:
            // Replace would alter the text, so it is refused in a read-only editor, whereas Find
            // is always offered.
            if (!GetReadonly()) OpenDialog(D::lxodiaReplace);
            break;
        case 8:
            SpellCheckCommand(0);
            break;
        case 9:
            Undo();
            break;
        case 10:
            OpenDialog(D::lxoStartFindNext);
            break;
        case 11:
            if (HasSelection()) ClearSelection(false);
            break;
        case 12:
            Redo();
            break;
        case 13:
        case 14:
        case 15: {
            // Start checking as you type, the thesaurus, and the code the
            // spell handler takes without doing anything.
            static constexpr int32_t kSpellCodes[] = {2, 1, 4};
            // The table starts at number 13, so 13 sends code 2, 14 sends code 1 and 15 sends code
            // 4.
            SpellCheckCommand(kSpellCodes[number - 13]);
            break;
        }
        default:
            break;
    }
}

void TLXOCustomRichText::ViewCommand(uint8_t& state, int32_t number, bool on, bool& popUp) {
    using D = TLXOCustomRtfEditDialog;
    if (!on) {
        // Releasing either fit-to-window zoom returns to a fixed 100 percent. DoParAttrChanged is
        // needed because that is where the two buttons take their state from AutoZoom().
        if (number == 3 || number == 4) {
            SetAutoZoom(TLXOAutoZoom::lxoAutoZoomOff);
            SetZooming(100);
            DoParAttrChanged();
        }
        return;
    }
    switch (number) {
        case 1:
        case 2:
        case 9:
            // The security mode is checked here as well as in DoCharAttrChanged, which disables
            // these three commands, so a call that bypasses the buttons still opens no printer
            // dialog.
            if (HasSecurityMode(SecurityOptions, TLXOSecurityMode::lxoSecNoPrintDialog)) break;
            state = 0;
            popUp = true;
            OpenDialog(number == 1   ? D::lxoStartPrint
                       : number == 9 ? D::lxodiaPrint
                                     : D::lxodiaPrinterSetup);
            break;
        case 3:
        case 4: {
            const TLXOAutoZoom zoom =
                number == 3 ? TLXOAutoZoom::lxoAutoZoomWidth : TLXOAutoZoom::lxoAutoZoomFullPage;
            // Choosing the active fit mode again turns it off, but leaves the zoom figure where it
            // was. Only the deselect path above resets it to 100.
            SetAutoZoom(AutoZoom() == zoom ? TLXOAutoZoom::lxoAutoZoomOff : zoom);
            state = 0;
            DoParAttrChanged();
            break;
        }
        case 5:
        case 6: {
            popUp = true;
            SetAutoZoom(TLXOAutoZoom::lxoAutoZoomOff);
            const int32_t zoom = Zooming();
            // The step grows with the zoom: 10 below 100, 20 from 100 to 200, 50 above. Results
            // snap to multiples of it: at 105, zooming in gives 126 / 20 * 20 = 120 and zooming
            // out gives 85 / 20 * 20 = 80. The extra 1 when zooming in takes 119 to 140 instead of
            // the barely different 120.
            const int32_t step = zoom > 200 ? 50 : zoom >= 100 ? 20 : 10;
            int32_t next = 0;
            if (number == 5)
                next = zoom >= 999 ? 1000 : (zoom + step + 1) / step * step;
            else
                next = zoom <= 10 ? 10 : (zoom - step) / step * step;
            // Automatic zoom was switched off first so that it does not compete with the value set
            // here. The caret is placed again afterwards, as its position on screen depends on the
            // zoom.
            SetZooming(next);
            state = 0;
            DoParAttrChanged();
            GetEngine()->PlaceCaret();
            break;
        }
        case 7:
        case 8: {
            popUp = true;
            const int32_t delta = number == 7 ? 1 : -1;
            // Without a caret the view itself is moved, and the page index is kept from falling
            // below 0. With a caret, the caret goes to the neighbouring page by way of GotoPage.
            if (IsCaretDisabled())
                SetCurrentPage(std::max(0, GetCurrentPage() + delta));
            else
                GotoPage(GetCPPageNumber() + delta);
            state = 0;
            break;
        }
        default:
            break;
    }
}

void TLXOCustomRichText::TableCommand(int32_t number, int32_t border, bool& popUp) {
    TLXOSetModeControl& a = *Attr();
    // The border switches of one side and the inner and outer lines stay
    // down; every other command pops up.
    popUp = number == 1 || number == 2 || (number >= 7 && number <= 15);
    switch (number) {
        case 1:
            // The table-size picker is a component of its own; the control
            // repaints its view.
            Invalidate();
            break;
        case 2:
        case 15: {
            // Every line off, or every line on.
            const int32_t all = number == 2 ? 2 : 1;
            a.SetBorders(all, all, all, all, all);
            break;
        }
        case 3:
        case 4:
        case 5:
        case 6: {
            // Left, top, bottom or right: that side gets the border value.
            static constexpr size_t kSide[] = {0, 1, 3, 2};
            int32_t sides[4] = {0, 0, 0, 0};  // left, top, right, bottom
            sides[kSide[number - 3]] = border;
            a.SetBorders(sides[0], sides[1], sides[2], sides[3], 0);
            break;
        }
        case 7:
            SelectRow();
            break;
        case 8:
            // One command serves both directions: the Ctrl key held at this moment puts the row
            // above instead of below.
            if (CtrlHeld())
                InsertRowAbove();
            else
                InsertRowBelow();
            GetEngine()->PlaceCaret();
            break;
        case 9: {
            TParagraph* cell = GetActiveCell();
            // A row with protected cells or text is silently kept. When there is no active cell
            // the protection test is skipped and DeleteRow is left to deal with it.
            if (!cell || !RowIsProtected(cell->Row())) {
                DeleteRow();
                GetEngine()->PlaceCaret();
            }
            break;
        }
        case 10:
            DeleteColumn();
            break;
        case 11:
            InsertColumnAtSelection(false);
            break;
        case 12:
            if (TLXORTFDataCursor* cursor = GetCursor()) {
                cursor->SelectColumn(false);
                // The cursor only changes the selection, so the control has to ask for the repaint
                // that shows it.
                Invalidate();
            }
            break;
        case 13:
            InsertColumn(false);
            break;
        case 14:
            CombineSelectedCells();
            break;
        case 16:
            SetInnerBorders(border == 1, -1, 0);
            break;
        case 17:
            SetOuterBorders(border == 1, -1, 0);
            break;
        default:
            break;
    }
}

void TLXOCustomRichText::ListCommand(int32_t number, bool on, bool& popUp) {
    TLXOSetModeControl& a = *Attr();
    switch (number) {
        case 1:
        case 2:
            if (on) {
                if (number == 1)
                    Bullets();
                else
                    Numbers();
            } else {
                // The changes are bracketed so that they are handled as one update. The handler
                // below closes the bracket before rethrowing, because an unmatched BeginUpdate
                // would leave the attributes locked.
                a.BeginUpdate();
                try {
                    const int32_t first = a.GetIndentFirst();
                    // A negative first indent is the hanging space for the number. Folding it into
                    // the left indent keeps the first line where it was: left 720 and first -360
                    // become left 360 and first 0. A first indent of 0 or more is left alone.
                    if (first < 0) {
                        a.SetIndentLeft(a.GetIndentLeft() + first);
                        a.SetIndentFirst(0);
                    }
                    a.DeleteAttr(AttrCode::NumberStyle);
                    a.DeleteAttr(AttrCode::NumberLevel);
                } catch (...) {
                    a.EndUpdate();
                    throw;
                }
                a.EndUpdate();
            }
            DoChange();
            break;
        case 3:
        case 4:
            popUp = true;
            // In a list, indenting also moves the numbering level; outside one only the indent
            // changes. The level is changed first, then the indent, for stepping in and out alike.
            if (a.GetNumberStyleNr() > 0) {
                if (number == 3)
                    a.IncNumberLevel();
                else
                    a.DecNumberLevel();
            }
            if (number == 3)
                a.IndentStepIn();
            else
                a.IndentStepOut();
            DoChange();
            break;
        case 5:
            a.SetParIsOutline(on);
            DoChange();
            break;
        default:
            break;
    }
}

// Gives the selected paragraphs, or the caret's, a bullet. A bullet list directly above is
// continued by using its style number, so both parts share one style; otherwise the numbering kind
// is set anew.
void TLXOCustomRichText::Bullets() {
    TLXORTFDataCursor* cursor = GetCursor();
    TLXORTFDataCollection* doc = GetRTFData();
    if (!cursor || !CheckHasBody()) return;
    // Style, level and indent changes are gathered in one group so that a single Undo takes back
    // the whole command. Each exit, including the exception path, must close the group.
    doc->BeginUndoGroup();
    try {
        int32_t pos = 0;
        // With a selection the search starts from its first paragraph, not from the caret, which
        // may stand at the other end. pos is only there to receive the offset.
        TParagraph* first =
            cursor->HasSelection(false) ? cursor->GetSelStart(pos) : cursor->CaretPar;
        // The paragraph above, blank paragraphs without numbering skipped.
        TParagraph* above = first ? first->PrevPar() : nullptr;
        while (above && above->IsBlank() && !NumberingOf(doc, above)) above = above->PrevPar();
        TLXORTFNumberingStyle* style = NumberingOf(doc, above);
        int32_t number = 0;
        // The style test comes first for a reason: NumberingOf returns null for a null paragraph,
        // so above is known to exist when it is used here.
        if (style && style->Style() == TLXONumberStyle::lxo_bullet &&
            above->FindAttrInherited(AttrCode::NumberStyle, number)) {
            TLXOAbstractCharParAttrInterface* target = cursor->GetAttrInterface();
            // The level is removed because the style number alone is copied; a level left from an
            // earlier list would otherwise remain on the new bullets.
            target->DeleteAttr(AttrCode::NumberLevel);
            target->SetAttr(AttrCode::NumberStyle, number);
        } else {
            Attr()->SetNumberingKind(TLXONumberStyle::lxo_bullet);
        }
        Attr()->SetIndentStep(NumberingIndent);
    } catch (...) {
        doc->EndUndoGroup();
        throw;
    }
    doc->EndUndoGroup();
}

// Toggles numbering on the selection or the caret's paragraph. When switching on, it first assigns
// a style, then looks upwards for the list to continue and decides whether counting goes on or
// starts again at 1.
void TLXOCustomRichText::Numbers() {
    TLXORTFDataCursor* cursor = GetCursor();
    TLXORTFDataCollection* doc = GetRTFData();
    if (!cursor || !CheckHasBody()) return;
    TLXOSetModeControl& a = *Attr();
    doc->BeginUndoGroup();
    try {
        int32_t pos = 0;
        const bool selected = cursor->HasSelection(false);
        TParagraph* first = selected ? cursor->GetSelStart(pos) : cursor->CaretPar;
        TParagraph* start = first ? first->PrevPar() : nullptr;
        // A selection that begins in the document's first paragraph has nothing above it, so the
        // search starts at that paragraph itself. Without a selection start stays null, and the
        // search loop below is not entered.
        if (selected && !start) start = first;
        // Kinds from lxo_circle onwards are taken as already numbered, so a second call removes
        // the numbering. The indent step at the end is applied in this case as well.
        if (a.GetNumberingKind() >= TLXONumberStyle::lxo_circle) {
            a.SetNumberingKind(TLXONumberStyle::lxo_none);
        } else {
            int32_t number = 0;
            // The neighbour's style is reused only when the attribute is its own, not inherited,
            // and its level is 0. A deeper or unnumbered neighbour leads to the plain lxo_1 kind.
            if (start && start->FindAttr(AttrCode::NumberStyle, number) &&
                start->GetAttr(AttrCode::NumberLevel, 0) == 0)
                a.SetNumberStyleNr(number);
            else
                a.SetNumberingKind(TLXONumberStyle::lxo_1);
            // The list above: bullets at level 0 in between make the
            // numbers start anew.
            bool restart = false;
            TParagraph* q = start;
            // Moves up over blank paragraphs and level 0 bullets. It stops at a numbered
            // paragraph, at a deeper level, or at plain text. For the lines "1.", "2.", a bullet
            // and the new paragraph, it passes the bullet, sets restart and stops at "2.".
            // Reaching the top leaves q null, and the style chosen above stands.
            while (q) {
                TLXORTFNumberingStyle* style = NumberingOf(doc, q);
                if (style) {
                    if (q->GetAttr(AttrCode::NumberLevel, 0) > 0 || !IsBulletKind(style->Style()))
                        break;
                    restart = true;
                } else if (!q->IsBlank()) {
                    break;
                }
                q = q->PrevPar();
            }
            if (q) {
                // An old start value on these paragraphs would override the decision made below,
                // so it is removed before a new one may be set.
                cursor->GetAttrInterface()->DeleteAttr(AttrCode::NumberStart);
                a.BeginUpdate();
                try {
                    // Ctrl reverses the choice between going on and starting anew, provided the
                    // search stopped at a paragraph with content.
                    if (!q->IsBlank() && CtrlHeld()) restart = !restart;
                    TParagraph* target = selected ? first : cursor->CaretPar;
                    int32_t style = 0;
                    if (q->FindAttr(AttrCode::NumberStyle, style)) {
                        a.SetAttr(AttrCode::NumberStyle, style);
                        // The start value goes on the first paragraph alone. Put on each selected
                        // paragraph, it would make every one of them begin at 1.
                        if (restart && target) target->SetAttr(AttrCode::NumberStart, 1);
                        int32_t level = 0;
                        // The level must match the list being joined. When that paragraph has
                        // none, a level left on the target is deleted rather than kept.
                        if (q->FindAttr(AttrCode::NumberLevel, level))
                            a.SetAttr(AttrCode::NumberLevel, level);
                        else
                            a.DeleteAttr(AttrCode::NumberLevel);
                    } else if (!restart && target) {
                        target->SetAttr(AttrCode::NumberStart, 1);
                    }
                } catch (...) {
                    a.EndUpdate();
                    throw;
                }
                a.EndUpdate();
            }
        }
        a.SetIndentStep(NumberingIndent);
    } catch (...) {
        doc->EndUndoGroup();
        throw;
    }
    doc->EndUndoGroup();
}

// ---- Refreshing the masks ----

void TLXOCustomRichText::DoEditStateChanged(bool selectionMarked, bool clipboardNotEmpty,
                                            int32_t contents) {
    TLXOCustomRtfEdit::DoEditStateChanged(selectionMarked, clipboardNotEmpty, contents);
    // With neither a tool bar nor an action list attached, the edit commands' bits are not
    // refreshed here and keep their earlier values.
    if (!FToolBar && !FActionList) return;
    try {
        const int32_t g = CommandGroup::Edit;
        SetCommandEnabled(g, 3, clipboardNotEmpty);
        SetCommandEnabled(g, 2, selectionMarked);
        SetCommandEnabled(g, 11, selectionMarked);
        SetCommandEnabled(g, 5, selectionMarked);
        SetCommandEnabled(g, 1, selectionMarked);
        SetCommandDown(g, 4, (contents & 0x20) != 0);
    } catch (...) {
    }
}

void TLXOCustomRichText::DoUndoStateChanged() {
    TLXOCustomRtfEdit::DoUndoStateChanged();
    TLXORTFDataCollection* doc = GetRTFData();
    TLXOUndoStack* stack = doc ? doc->GetUndoStack() : nullptr;
    // Without a document there is no undo stack, and both commands are disabled rather than left
    // at their last state.
    SetCommandEnabled(CommandGroup::Edit, 9, stack && stack->CanUndo());
    SetCommandEnabled(CommandGroup::Edit, 12, stack && stack->CanRedo());
}

void TLXOCustomRichText::DoParAttrChanged() {
    TLXOCustomRtfEdit::DoParAttrChanged();
    SetCommandDown(CommandGroup::View, 3, AutoZoom() == TLXOAutoZoom::lxoAutoZoomWidth);
    SetCommandDown(CommandGroup::View, 4, AutoZoom() == TLXOAutoZoom::lxoAutoZoomFullPage);

    TLXORTFDataCursor* cursor = GetCursor();
    TParagraph* par = cursor ? cursor->CaretPar : nullptr;
    TParagraph* cell = par ? par->Cell() : nullptr;
    const bool readOnly = GetReadonly();
    // A paragraph without a cell or a read-only editor makes this false, which disables the row,
    // column and cell commands together. When it is true, cell is known to be non-null, and the
    // split test below depends on that.
    const bool inTable = !readOnly && cell;
    const bool selected = cursor && cursor->HasSelection(false);
    const int32_t contents = cursor ? cursor->GetSelectionContents() : 0;
    const int32_t t = CommandGroup::Table;
    SetCommandEnabled(
        t, 1,
        !readOnly && (GetEngine()->EditOptions.Contains(lxoAllowCreateTableInTable) || !cell));
    for (int32_t n : {7, 8, 9, 10, 11, 12, 15, 16}) SetCommandEnabled(t, n, inTable);
    bool split = inTable;
    // With this option only merged cells may be split. A selection is judged by its content bits;
    // otherwise the caret's cell qualifies when the next cell in the row is marked as the
    // continuation of a horizontal merge.
    if (split && GetEngine()->EditOptionsEx.Contains(lxoAllowSplitOfCombinedCellsOnly)) {
        if (selected) {
            split = (contents & 0xC0) != 0;
        } else {
            TParagraph* next = cell->NextCellInRow();
            split = next && next->HasState(kParHMergeCont);
        }
    }
    SetCommandEnabled(t, 13, split);
    SetCommandEnabled(t, 14, inTable && (contents & 4) != 0);
    // Inside a table the border buttons show the cell's lines, elsewhere those of the paragraph.
    // With neither available the flags are 0 and the buttons go up.
    TParagraph* borderPar = cell ? cell : par;
    const int32_t flags = borderPar ? borderPar->GetAttrInherited(AttrCode::BorderFlags, 0) : 0;
    SetCommandDown(t, 3, (flags & kBorderFlagLeft) != 0);
    SetCommandDown(t, 4, (flags & kBorderFlagTop) != 0);
    SetCommandDown(t, 5, (flags & kBorderFlagBottom) != 0);
    SetCommandDown(t, 6, (flags & kBorderFlagRight) != 0);
    // The inner and outer buttons have no flag of their own. They are derived from the right and
    // the left line, and only without a selection, since one cell's flags cannot speak for
    // several.
    SetCommandDown(t, 16, !selected && (flags & kBorderFlagRight) != 0);
    SetCommandDown(t, 17, !selected && (flags & kBorderFlagLeft) != 0);

    TLXOSetModeControl& a = *Attr();
    const int32_t l = CommandGroup::Lists;
    SetCommandDown(l, 5, a.GetParIsOutline());
    TLXORTFNumberingStyle* numbering = a.GetNumberingStyle();
    const TLXONumberStyle kind = numbering ? numbering->Style() : TLXONumberStyle::lxo_none;
    SetCommandDown(l, 1, IsBulletKind(kind));
    SetCommandDown(l, 2, kind >= TLXONumberStyle::lxo_1);

    const int32_t alignment = a.GetAlignment();
    SetCommandDown(CommandGroup::Alignment, 1, alignment == 0);
    SetCommandDown(CommandGroup::Alignment, 2, alignment == 2);
    SetCommandDown(CommandGroup::Alignment, 4, alignment == 1);
    SetCommandDown(CommandGroup::Alignment, 3, alignment == 3);

    if (FToolBar && par) {
        int32_t fg = 0;
        int32_t bg = 0;
        par->FindShadingColors(fg, bg);
        // The shading tool can show a single colour, so the foreground number is preferred and the
        // background number is used when the foreground is 0.
        FToolBar->SetToolValue(10, "", fg != 0 ? fg : bg);
    }
}

void TLXOCustomRichText::DoCharAttrChanged() {
    TLXOCustomRtfEdit::DoCharAttrChanged();
    // Paragraph state is refreshed from here too, so this one call brings all the attribute
    // buttons up to date. The dispatcher and FocusChanged count on that.
    DoParAttrChanged();
    TLXOSetModeControl& a = *Attr();
    // The selection is read afresh: it may have changed without the caret
    // attributes being read.
    if (TLXORTFDataCursor* c = GetCursor(); c && c->HasSelection(false))
        c->SelectedTextAttrs()->MarkReadNeeded();
    const uint16_t bits = a.GetStyleBits();
    const int32_t c = CommandGroup::CharStyle;
    const int32_t underlineMode = a.GetUnderlineMode();
    SetCommandDown(c, 2, (bits & kBold) != 0);
    SetCommandDown(c, 3, (bits & kItalic) != 0);
    // An underline can also come from the underline mode without the style bit, so modes 1 to 199
    // put the button down as well.
    SetCommandDown(c, 4, (bits & kUnderline) != 0 || (underlineMode >= 1 && underlineMode <= 199));
    // Hyperlink Style and RTF-Code only open a dialog and describe no state of the text, so their
    // buttons are forced up here, as is done for number 10 below.
    SetCommandDown(c, 5, false);
    SetCommandDown(c, 6, (bits & kStrikeOut) != 0);
    SetCommandDown(c, 7, (bits & kSuper) != 0);
    SetCommandDown(c, 8, (bits & kSub) != 0);
    SetCommandDown(c, 9, (bits & kHidden) != 0);
    SetCommandDown(c, 10, false);
    SetCommandDown(c, 11, (bits & kProtected) != 0);
    SetCommandDown(c, 12, (bits & kUppercase) != 0);
    SetCommandDown(c, 13, (bits & kSmallCaps) != 0);

    const bool noPrint = !platform::Printers().AnyPrinterInstalled() ||
                         HasSecurityMode(SecurityOptions, TLXOSecurityMode::lxoSecNoPrintDialog);
    for (int32_t n : {1, 9, 2}) SetCommandEnabled(CommandGroup::View, n, !noPrint);
    // Brings the toggle used by CharStyleCommand in line with the text now at the caret. Without
    // this the Hidden command would act on the state of the previous place.
    HiddenToggle = (bits & kHidden) != 0;
    TLXORTFDataCursor* cursor = GetCursor();
    const bool selected = cursor && cursor->HasSelection(false);
    SetCommandDown(c, 1, !selected && (bits & kNormalDownMask) == 0);

    if (FToolBar && cursor) {
        TLXOAbstractCharParAttrInterface* target = cursor->GetAttrInterface();
        std::string font = a.GetFontName();
        if (selected) {
            font = target->GetFontName();
            // An empty name from the selection is replaced by the no-change name, so the font box
            // does not show the caret's font as if it held for the whole selection.
            if (font.empty()) font = TLXOSetModeControl::kNoChangeFontName;
        }
        FToolBar->SetToolValue(1, font, 0);
        const std::string style = GetCurrentStyleName();
        FToolBar->SetToolValue(5, style, 0);
        FToolBar->SetToolValue(12, style, 0);
        FToolBar->ToolsUpdated();
        float size = target->GetFontSize();
        // The selection or caret interface may report no size; the size from Attr() then stands
        // in. The tool takes whole numbers, so 10.5 is shown as 11.
        if (size <= 0.0f) size = a.GetFontSize();
        FToolBar->SetToolValue(2, "", static_cast<int32_t>(std::lround(size)));
        FToolBar->SetToolValue(3, "", a.GetColorNr());
        FToolBar->SetToolValue(4, "", a.GetBKColorNr());
    }
    // The actions read the command masks in their Update(), so they come after all the mask
    // changes above, and the event comes last, when buttons and actions already agree.
    UpdateActions();
    if (OnCharacterAttrChange) OnCharacterAttrChange(this, FAttr.get());
}

void TLXOCustomRichText::UpdateActions() {
    if (!FActionList ||
        FActionList->ComponentState().Contains(platform::TComponentStateItem::csDestroying))
        return;
    for (int32_t i = 0; i < FActionList->ActionCount(); ++i) {
        if (auto* action = dynamic_cast<TLettrixBasicCustomAction*>(FActionList->Actions(i))) {
            // Each editor action in the list is pointed at this control before it is updated, so a
            // list shared by several editors follows the one that refreshed last. Actions of other
            // classes are skipped by the cast.
            action->SetControl(this);
            action->Update();
        }
    }
}

void TLXOCustomRichText::RefreshEditState() {
    try {
        TLXORTFDataCursor* cursor = GetCursor();
        // Gathers the current selection, clipboard and content state and passes it through the
        // normal event path. Standard exceptions are dropped, so a failed clipboard query leaves
        // the buttons as they were.
        DoEditStateChanged(cursor && cursor->HasSelection(true), CanPaste(),
                           cursor ? cursor->GetSelectionContents() : 0);
    } catch (const std::exception&) {
    }
}

// ---- Tool values ----

void TLXOCustomRichText::ApplyToolValue(platform::TObject* sender, uint8_t& kind, int32_t value,
                                        const std::string& text) {
    TLXOCustomRtfEdit::ApplyToolValue(sender, kind, value, text);
    // The base class sees the value first and gets Kind by a changeable argument; a Kind of 0
    // after that leaves nothing to do here. An editor that may not be changed returns with Kind as
    // it stands.
    if (kind == 0 || !CanEdit() || GetReadonly()) return;
    TLXOSetModeControl& a = *Attr();
    using D = TLXOCustomRtfEditDialog;
    switch (kind) {
        case 1:
            a.SetFontName(text);
            break;
        case 2:
            a.SetFontSize(static_cast<float>(value));
            break;
        case 3:
            a.SetColorNr(value);
            break;
        case 4:
            a.SetBKColorNr(value);
            break;
        case 5:
        case 12:
            // The style box mixes style names with three fixed entries in the user's language. The
            // fixed texts are compared first, so a style with the same name as one of them cannot
            // be picked here.
            if (text.empty() || text == GetLXOString(TLXOVCLString::meUndefinedStyle))
                ApplyParStyle("");
            else if (text == GetLXOString(TLXOVCLString::meEditCurrStyle))
                OpenDialog(D::lxodiaEditCurrentStyle);
            else if (text == GetLXOString(TLXOVCLString::meCreateNewStyle))
                OpenDialog(D::lxodiaCreateNewStyle);
            else
                ApplyParStyle(text);
            break;
        case 10: {
            TLXORTFDataCursor* cursor = GetCursor();
            if (!cursor) break;
            if (!cursor->HasSelection(false)) {
                TParagraph* par = CheckHasBody() ? cursor->CaretPar : nullptr;
                if (!par) break;
                // A positive number is a colour to set; 0 or less removes all four shading
                // attributes. Both colours get the same value, and an intensity of 100 is added
                // only where none is set, so an existing one is preserved.
                if (value > 0) {
                    par->SetAttr(AttrCode::ShadingType, 0);
                    if (par->GetAttr(AttrCode::ShadingValue, 0) == 0)
                        par->SetAttr(AttrCode::ShadingValue, 100);
                    par->SetAttr(AttrCode::FGColor, value);
                    par->SetAttr(AttrCode::BGColor, value);
                } else {
                    par->DeleteAttr(AttrCode::ShadingValue);
                    par->DeleteAttr(AttrCode::ShadingType);
                    par->DeleteAttr(AttrCode::BGColor);
                    par->DeleteAttr(AttrCode::FGColor);
                }
                // The attributes were written straight to the paragraph here, without an update
                // bracket, so the repaint has to be requested.
                RepaintAll();
            } else {
                TLXOSelectedTextAttrInterface* sel = cursor->SelectedTextAttrs();
                // The same change as for a single paragraph, spread over the selection. The
                // bracket turns up to four attribute changes into one update and is closed before
                // an exception is passed on.
                sel->BeginUpdate();
                try {
                    if (value > 0) {
                        int32_t shading = 0;
                        sel->SetParAttr(AttrCode::ShadingType, 0);
                        if (!sel->GetParAttr(AttrCode::ShadingValue, shading) || shading == 0)
                            sel->SetParAttr(AttrCode::ShadingValue, 100);
                        sel->SetParAttr(AttrCode::FGColor, value);
                        sel->SetParAttr(AttrCode::BGColor, value);
                    } else {
                        sel->DeleteParAttr(AttrCode::ShadingValue);
                        sel->DeleteParAttr(AttrCode::ShadingType);
                        sel->DeleteParAttr(AttrCode::BGColor);
                        sel->DeleteParAttr(AttrCode::FGColor);
                    }
                } catch (...) {
                    sel->EndUpdate();
                    throw;
                }
                sel->EndUpdate();
            }
            break;
        }
        case 11:
            // The value is the alignment itself, 0 to 3, not a command number as in
            // ExecuteCommand, so no mapping table is used. Values outside the range are ignored.
            if (value >= 0 && value <= 3) a.SetAlignment(value);
            break;
        default:
            break;
    }
    // Kind goes back as 0 for each value that got this far, including unknown kinds and those that
    // found no paragraph, and the change and refresh calls follow in these cases too.
    kind = 0;
    DoChange();
    DoCharAttrChanged();
}

// ---- Rulers, focus, updates ----

void TLXOCustomRichText::UpdateRuler() {
    // Without an active block or a laid-out page there is no page rectangle to take the rulers'
    // origin from, so rulers and gutter keep what they show.
    if (!GetActiveBlock() || GetPaintEngine()->GetPageCount() < 1) return;
    if (FGutter &&
        !FGutter->ComponentState().Contains(platform::TComponentStateItem::csDestroying)) {
        FGutter->EditBox = this;
        FGutter->Invalidate();
        FGutter->Repaint();
    }
    if (!FRuler && !FVRuler) return;
    TLXORTFDataCollection* document = GetRTFData();
    TParagraph* caret = GetCursor() ? GetCursor()->GetActivePar() : nullptr;
    // With no active paragraph the rulers still receive the document, but no editor, and zoom and
    // origin are left unchanged.
    if (!caret) {
        if (FRuler) FRuler->SetDocument(document, nullptr, nullptr);
        if (FVRuler) FVRuler->SetDocument(document, nullptr, nullptr);
        return;
    }
    TLXORTFEnginePaint* engine = GetPaintEngine();
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    engine->GetPageRect(caret, GetCursor()->CaretPos, left, top, right, bottom, -1);
    const double zoom = static_cast<double>(engine->ZoomFactor);
    const auto mode = static_cast<int32_t>(LayoutMode());
    if (FRuler) {
        FRuler->SetZoom(zoom);
        // The horizontal origin adds the control's own Left() to the page edge; the vertical ruler
        // takes the page's top without such an offset.
        FRuler->SetOrigin(left + Left());
        // The layout mode is compared by ordinal, with different limits for the two rulers: mode 4
        // gives margin mode 3 on the horizontal ruler and 0 on the vertical one. Reordering that
        // enumeration would silently change this.
        FRuler->SetMarginMode(mode > 3 ? 3 : 0);
        FRuler->SetDocument(document, this, nullptr);
    }
    if (FVRuler) {
        FVRuler->SetZoom(zoom);
        FVRuler->SetOrigin(top);
        FVRuler->SetMarginMode(mode > 5 ? 3 : 0);
        FVRuler->SetDocument(document, this, nullptr);
    }
}

void TLXOCustomRichText::SetLXORuler(TLXORuler* ruler) {
    if (FRuler == ruler) return;
    // The registration must follow the pointer: released for the old ruler, taken for the new one,
    // so that Notification can clear the link when the ruler is freed first. SetVRuler does the
    // same for the vertical ruler.
    if (FRuler) RemoveFreeNotification(FRuler);
    FRuler = ruler;
    if (ruler) FreeNotification(ruler);
}

void TLXOCustomRichText::SetVRuler(TLXOVertRuler* ruler) {
    if (FVRuler == ruler) return;
    if (FVRuler) RemoveFreeNotification(FVRuler);
    FVRuler = ruler;
    if (ruler) FreeNotification(ruler);
}

void TLXOCustomRichText::FocusChanged(bool always) {
    TLXOCustomRtfEdit::FocusChanged(always);
    // Focus also changes while the control is being torn down, and the steps below would then
    // reach links that are going away.
    if (Destroying()) return;
    if (FActionList &&
        !FActionList->ComponentState().Contains(platform::TComponentStateItem::csDestroying)) {
        for (int32_t i = 0; i < FActionList->ActionCount(); ++i)
            if (auto* action = dynamic_cast<TLettrixBasicCustomAction*>(FActionList->Actions(i)))
                action->SetControl(this);
    }
    // Links are settled first and states last: actions, rulers, tool bar and find dialogs are
    // bound to this editor, and then the two refreshes fill them. In the reverse order a newly
    // bound tool bar would miss the button states and tool values.
    UpdateRuler();
    if (FToolBar &&
        !FToolBar->ComponentState().Contains(platform::TComponentStateItem::csDestroying))
        FToolBar->DoRTFEditChanged(this);
    BindFindDialogs();
    DoCharAttrChanged();
    RefreshEditState();
}

void TLXOCustomRichText::ProcessUpdate(int32_t code, intptr_t param) {
    // The base class handles the update first, so the rulers read the position that results from
    // it. While UpdateLock is above 0 they are left alone.
    TLXOCustomRtfEdit::ProcessUpdate(code, param);
    // The caret's attributes changing is also when a vertical caret move
    // reached another paragraph: the rulers follow it then too.
    if ((code == UpdateCode::ScrollRange || code == UpdateCode::Notify1028 ||
         (code == UpdateCode::AttrChanged && (FRuler || FVRuler))) &&
        UpdateLock <= 0)
        UpdateRuler();
}

void TLXOCustomRichText::ResetEngine() {
    // The attribute object keeps a cursor pointer, which must be forgotten before the reset so
    // that it is not used afterwards.
    FAttr->ForgetCursor();
    TLXOCustomRtfEdit::ResetEngine();
}

void TLXOCustomRichText::SetRTFData(TLXORTFDataCollection* document) {
    // Here the order is the other way round from ResetEngine: the cursor belonging to the new
    // document can be fetched only after the base class has taken that document over.
    TLXOCustomRtfEdit::SetRTFData(document);
    FAttr->SetCachedCursor(GetCursor());
}

// ---- Links ----

void TLXOCustomRichText::SetLXOToolBar(TLXOCustomToolCtrl* toolBar) {
    if (FToolBar == toolBar) return;
    if (FToolBar) RemoveFreeNotification(FToolBar);
    FToolBar = toolBar;
    if (toolBar) {
        FreeNotification(toolBar);
        // Makes the link mutual: the tool bar learns its editor and registers with it, so
        // whichever of the two is freed first, the other is told.
        toolBar->DoRTFEditChanged(this);
    }
}

void TLXOCustomRichText::SetLXOGutter(TLXOCustomGutter* gutter) {
    if (FGutter == gutter) return;
    if (FGutter) {
        // The gutter may meanwhile have been given to another editor, since UpdateRuler reassigns
        // it, so the back reference is cleared only if it still names this control.
        if (FGutter->EditBox == this) FGutter->EditBox = nullptr;
        RemoveFreeNotification(FGutter);
    }
    FGutter = gutter;
    if (gutter) {
        FreeNotification(gutter);
        gutter->EditBox = this;
        gutter->Invalidate();
    }
}

void TLXOCustomRichText::SetActionList(platform::TCustomActionList* list) {
    if (FActionList == list) return;
    if (FActionList) {
        // Only actions that still point here are released; others may serve another editor by now.
        // A failure in this loop is dropped so that the notification is removed and the new list
        // is linked regardless.
        try {
            for (int32_t i = 0; i < FActionList->ActionCount(); ++i)
                if (auto* action =
                        dynamic_cast<TLettrixBasicCustomAction*>(FActionList->Actions(i)))
                    if (action->Control == this) action->SetControl(nullptr);
        } catch (...) {
        }
        RemoveFreeNotification(FActionList);
    }
    FActionList = list;
    if (list) {
        FreeNotification(list);
        // New actions get their captions here but not yet their editor; UpdateActions and
        // FocusChanged assign that.
        for (int32_t i = 0; i < list->ActionCount(); ++i)
            if (auto* action = dynamic_cast<TLettrixBasicCustomAction*>(list->Actions(i)))
                action->UpdateCaption();
    }
}

void TLXOCustomRichText::Notification(platform::TComponent* component,
                                      platform::TOperation operation) {
    TLXOCustomRtfEdit::Notification(component, operation);
    if (operation != platform::TOperation::opRemove) return;
    // For tool bar, gutter and action list the pointer is simply cleared. Their setters would
    // reach into the component being removed, for example by walking the actions of a dying list,
    // whereas the ruler setters do no more than drop the registration.
    if (component == FToolBar) {
        FToolBar = nullptr;
    } else if (component == FGutter) {
        FGutter = nullptr;
    } else if (component == FActionList) {
        FActionList = nullptr;
    } else if (component == FRuler) {
        SetLXORuler(nullptr);
    } else if (component == FVRuler) {
        SetVRuler(nullptr);
    }
}

}  // namespace richtext
