// The editor actions: actions of the platform bound to one rich-text control
// that each run one command of its command set, the fixed table of the 89
// action styles (command and English caption of each), the localisation of
// the table's texts through the language object, and the concrete action
// classes an application puts into its action list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "richtext/ui/richtext.h"

namespace platform {
class TCustomImageList;
}

namespace richtext {

// The action styles in their fixed order; the ordinal is also a new
// action's image index. The member names are the localisation keys.
enum class TLettrixActionStyle : uint8_t {
    lxoaZoomOut,
    lxoaZoomIn,
    lxoaBBottom,
    lxoaBInner,
    lxoaBLeft,
    lxoaBAllOff,
    lxoaBAllOn,
    lxoaBOuter,
    lxoaBRight,
    lxoaBTop,
    lxoaBullets,
    lxoaCancel,
    lxoaCenter,
    lxoaClose,
    lxoaCopy,
    lxoaCreateTable,
    lxoaCut,
    lxoaDecIndent,
    lxoaDelete,
    lxoaCombineCell,
    lxoaAdd,
    lxoaDelRow,
    lxoaEdit,
    lxoaExit,
    lxoaSearch,
    lxoaFitHeight,
    lxoaFitWidth,
    lxoaSellAll,
    lxoaHidden,
    lxoaIncIndent,
    lxoaSplitCells,
    lxoaInsRow,
    lxoaItalic,
    lxoaBold,
    lxoaJustified,
    lxoaLeft,
    lxoaProtected,
    lxoaNew,
    lxoaNext,
    lxoaNorm,
    lxoaNumbers,
    lxoaOpen,
    lxoaPaste,
    lxoaOK,
    lxoaUndo,
    lxoaToEnd,
    lxoaToStart,
    lxoaBack,
    lxoaPrint,
    lxoaPriorPage,
    lxoaPrinterSetup,
    lxoaNextPage,
    lxoaReplace,
    lxoaRight,
    lxoaRTFCode,
    lxoaSave,
    lxoaHideSelection,
    lxoaSelectColumn,
    lxoaSelectRow,
    lxoaFindNext,
    lxoaSpellcheck,
    lxoaUnderline,
    lxoaStrikeout,
    lxoaSubscript,
    lxoaSuperscript,
    lxoaUppercase,
    lxoaSmallCaps,
    lxoaInsCol,
    lxoaDelCol,
    lxoaPrintDialog,
    lxoaDeleteText,
    lxoaRedo,
    lxoaInsertNumber,
    laxoInsertField,
    lxoaIsOutline,
    lxoaOutlineUp,
    lxoaOutlineDown,
    lxoaEditHyperlink,
    lxoaHyperlinkStyle,
    lxoaSpellAsYouGo,
    lxoaStartThesaurus,
    lxoaFontSelection,
    lxoaFontSizeSelection,
    lxoaFontColorSelection,
    lxoaFontBKColorSelection,
    lxoaParColorSelection,
    lxoaParStyleSelection,
    lxoaParProtect,
    lxoaParKeep,
};
constexpr int32_t kActionStyleCount = 89;

// ---- the style table ----
// Group and number are fixed; caption and hint start as the English caption
// and follow the language object (LocalizeActionTexts). The user-interface
// thread only.

// The command of Style.
void GetActionStyleCommand(TLettrixActionStyle style, int32_t& group, int32_t& number);
// The current caption and hint of Style.
void GetActionStyleTexts(TLettrixActionStyle style, std::u16string& caption, std::u16string& hint);
// The member name of Style ("lxoaBold"), its localisation key.
const char* ActionStyleName(TLettrixActionStyle style);
// The texts of the first style (in ordinal order) whose command is (Group,
// Number); false with both texts empty when none is.
bool FindCommandTexts(int32_t group, int32_t number, std::u16string& caption, std::u16string& hint);

// ---- the glyphs ----
// The transparent colour of the actions' glyphs.
constexpr platform::TColor kActionGlyphMask = 0xFF00FF;
// Enters the glyphs among the named images, under their styles' member
// names (once; later calls do nothing).
void RegisterActionGlyphs();
// Whether Style has a glyph of its own: the formatting actions (bold to
// superscript, the alignments, bullets, numbers and the indent levels) have
// 16 x 16 ones, the three colour selections 16 x 12 ones, found by the
// style's member name among the named images.
bool ActionGlyphExists(TLettrixActionStyle style);
// Adds the 89 actions' images to Images in ordinal order, so that image N
// is the glyph of the style of ordinal N (an action's default ImageIndex);
// a style without a glyph gets an empty image.
void AddActionImages(platform::TCustomImageList& images);

// With a language object: each style's caption and hint from the entries
// "C" and "H" under "LXOAction/" + its member name, when that key exists
// (a missing entry gives an empty text). Then the language-change chain
// runs. Registered as a language procedure by the start-up.
void LocalizeActionTexts();

// ---- the language-change chain ----
// A step of the process-wide chain run after a language change. Each unit
// that takes part installs its step at its start-up and calls the step it
// replaced at the end of its own, so the chain runs from the last
// installed step backwards.
using TLanguageChangeStep = void (*)();
// Makes Step the chain's last step; answers the step installed before it
// (nullptr: none). A unit restores that answer when it shuts down.
TLanguageChangeStep InstallLanguageChangeStep(TLanguageChangeStep step);
// Runs the chain (nothing when no step is installed).
void RunLanguageChange();

// Starts and ends the action unit (counted like the other start-ups): the
// table's English texts with the hints equal to the captions,
// LocalizeActionTexts registered and the unit's chain step installed; the
// shut-down unregisters it, empties the texts and restores the chain.
void StartupRichTextActions();
void ShutdownRichTextActions();

class TLettrixCustomAction;
using TLettrixCustomActionEvent = std::function<void(TLettrixCustomAction* sender, bool& ignore)>;

// An action of one action style, bound to at most one rich-text control
// (Control): the focused editor binds the actions of its action list to
// itself, AssignControl binds one for good. Executing runs the style's
// command on Control. Every live action is listed for the language change.
// Owned as a component; the user-interface thread only.
class TLettrixCustomAction : public TLettrixBasicCustomAction {
  public:
    TLettrixCustomAction(platform::TComponent* owner, TLettrixActionStyle style);
    ~TLettrixCustomAction() override;
    std::string ClassName() const override { return "TLettrixCustomAction"; }

    TLettrixActionStyle Style() const { return FStyle; }
    // Stores Style; the image index becomes its ordinal (unless
    // UseOwnImageIndex), the command its command; then UpdateCaption.
    void SetStyle(TLettrixActionStyle style);
    // Caption and hint stay what the form set.
    bool UseOwnCaption() const { return FUseOwnCaption; }
    void SetUseOwnCaption(bool value) { FUseOwnCaption = value; }
    // The image index stays what the form set.
    bool UseOwnImageIndex() const { return FUseOwnImageIndex; }
    void SetUseOwnImageIndex(bool value) { FUseOwnImageIndex = value; }
    // Binds the action to Control (nullptr: none) with a free
    // notification: the action lets go when that control is freed.
    void AssignControl(TLXOCustomRichText* control);

    // May veto a run by setting Ignore.
    TLettrixCustomActionEvent BeforeExecute;
    // After a run that raised nothing.
    platform::TNotifyEvent AfterExecute;

    // True when Target has the focus and is the bound control, or no
    // control is bound and Target is a rich-text control.
    bool HandlesTarget(platform::TObject* target) override;
    // Nothing: the state comes from the bound control (Update).
    void UpdateTarget(platform::TObject* target) override;
    // Stores the control; no free notification.
    void SetControl(TLXOCustomRichText* control) override;
    // Unless UseOwnCaption: caption and hint from the style's texts.
    void UpdateCaption() override;
    // ---- Virtual operations added here ----
    // Target as a rich-text control; raises EInvalidCast for another
    // object (nullptr stays nullptr).
    virtual TLXOCustomRichText* TargetOf(platform::TObject* target);
    // The text the command takes (an insert command's field); empty here.
    virtual std::string GetCommandText();
    // BeforeExecute, then the command on the bound control (switched off
    // when the action is checked). False when vetoed, unbound, or when the
    // command raised a platform exception (shown in a message box);
    // AfterExecute follows a run that raised nothing. Other exceptions
    // pass on.
    bool Execute() override;

  protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

  private:
    TLettrixActionStyle FStyle = TLettrixActionStyle::lxoaZoomOut;
    bool FUseOwnCaption = false;
    bool FUseOwnImageIndex = false;
    // The control AssignControl keeps a free notification on.
    TLXOCustomRichText* FAssigned = nullptr;
};

// The fields an insert-number action inserts.
enum class TLXOTextFieldType : uint8_t {
    lxooPageNumber,
    lxooNextPage,
    lxooPriorPage,
    lxooNumPages,
    lxooDate,
    lxooTime,
    lxooSectionNumPages,
};

// The action classes of an application's action list: each runs its style.
#define LXOA_ACTION_CLASS(Name, StyleMember)                                   \
    class Name : public TLettrixCustomAction {                                 \
      public:                                                                  \
        explicit Name(platform::TComponent* owner)                             \
            : TLettrixCustomAction(owner, TLettrixActionStyle::StyleMember) {} \
        std::string ClassName() const override { return #Name; }               \
    };
LXOA_ACTION_CLASS(TLXOABBottom, lxoaBBottom)
LXOA_ACTION_CLASS(TLXOABLeft, lxoaBLeft)
LXOA_ACTION_CLASS(TLXOABRight, lxoaBRight)
LXOA_ACTION_CLASS(TLXOABTop, lxoaBTop)
LXOA_ACTION_CLASS(TLXOABullets, lxoaBullets)
LXOA_ACTION_CLASS(TLXOACenter, lxoaCenter)
LXOA_ACTION_CLASS(TLXOACopy, lxoaCopy)
LXOA_ACTION_CLASS(TLXOACreateTable, lxoaCreateTable)
LXOA_ACTION_CLASS(TLXOACut, lxoaCut)
LXOA_ACTION_CLASS(TLXOADecIndent, lxoaDecIndent)
LXOA_ACTION_CLASS(TLXOACombineCell, lxoaCombineCell)
LXOA_ACTION_CLASS(TLXOADelRow, lxoaDelRow)
LXOA_ACTION_CLASS(TLXOASearch, lxoaSearch)
LXOA_ACTION_CLASS(TLXOASellAll, lxoaSellAll)
LXOA_ACTION_CLASS(TLXOAIncIndent, lxoaIncIndent)
LXOA_ACTION_CLASS(TLXOASplitCells, lxoaSplitCells)
LXOA_ACTION_CLASS(TLXOAInsRow, lxoaInsRow)
LXOA_ACTION_CLASS(TLXOAItalic, lxoaItalic)
LXOA_ACTION_CLASS(TLXOABold, lxoaBold)
LXOA_ACTION_CLASS(TLXOAJustified, lxoaJustified)
LXOA_ACTION_CLASS(TLXOALeft, lxoaLeft)
LXOA_ACTION_CLASS(TLXOAEditHyperlink, lxoaEditHyperlink)
LXOA_ACTION_CLASS(TLXOANew, lxoaNew)
LXOA_ACTION_CLASS(TLXOANumbers, lxoaNumbers)
LXOA_ACTION_CLASS(TLXOAOpen, lxoaOpen)
LXOA_ACTION_CLASS(TLXOAPaste, lxoaPaste)
LXOA_ACTION_CLASS(TLXOAUndo, lxoaUndo)
LXOA_ACTION_CLASS(TLXOAReplace, lxoaReplace)
LXOA_ACTION_CLASS(TLXOARight, lxoaRight)
LXOA_ACTION_CLASS(TLXOASave, lxoaSave)
LXOA_ACTION_CLASS(TLXOAHideSelection, lxoaHideSelection)
LXOA_ACTION_CLASS(TLXOASpellcheck, lxoaSpellcheck)
LXOA_ACTION_CLASS(TLXOASpellAsYouGo, lxoaSpellAsYouGo)
LXOA_ACTION_CLASS(TLXOAStartThesaurus, lxoaStartThesaurus)
LXOA_ACTION_CLASS(TLXOAUnderline, lxoaUnderline)
LXOA_ACTION_CLASS(TLXOAStrikeout, lxoaStrikeout)
LXOA_ACTION_CLASS(TLXOASubscript, lxoaSubscript)
LXOA_ACTION_CLASS(TLXOASuperscript, lxoaSuperscript)
LXOA_ACTION_CLASS(TLXOAInsCol, lxoaInsCol)
LXOA_ACTION_CLASS(TLXOADelCol, lxoaDelCol)
LXOA_ACTION_CLASS(TLXOADeleteText, lxoaDeleteText)
LXOA_ACTION_CLASS(TLXOARedo, lxoaRedo)
#undef LXOA_ACTION_CLASS

// Inserts the field of FieldType (a page number by default).
class TLXOAInsertNumber : public TLettrixCustomAction {
  public:
    explicit TLXOAInsertNumber(platform::TComponent* owner)
        : TLettrixCustomAction(owner, TLettrixActionStyle::lxoaInsertNumber) {}
    std::string ClassName() const override { return "TLXOAInsertNumber"; }
    TLXOTextFieldType FieldType = TLXOTextFieldType::lxooPageNumber;
    // "PAGE", "NEXTPAGE", "PRIORPAGE", "NUMPAGES", "DATE", "TIME" or
    // "SECTIONPAGES".
    std::string GetCommandText() override;
};

// Inserts the field named FieldName.
class TLXOAInsertField : public TLettrixCustomAction {
  public:
    explicit TLXOAInsertField(platform::TComponent* owner)
        : TLettrixCustomAction(owner, TLettrixActionStyle::laxoInsertField) {}
    std::string ClassName() const override { return "TLXOAInsertField"; }
    std::string FieldName;
    std::string GetCommandText() override { return FieldName; }
};

}  // namespace richtext
