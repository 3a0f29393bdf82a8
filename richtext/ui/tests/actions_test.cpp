// The editor actions: the style table read back group by group, the
// command texts found by command, the classes' styles, image indexes and
// captions, the insert actions' field texts; Execute bound and unbound,
// vetoed, switching a checked command off, a command's platform exception
// shown in a message box and others passed on; the focused target and the
// type check; a bound editor freed; and a language object replacing the
// texts, the chain of language-change steps running on behind the actions'.
#include "richtext/ui/actions.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/errors.h"
#include "platform/ui/stdctrls.h"
#include "richtext/model/language.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/dialog_answers.h"
#include "richtext/ui/tests/test_language.h"

namespace actions_test {
namespace {

using namespace richtext;
using S = TLettrixActionStyle;
using richtext::testing::TRichTextForm;

// The styles by command group as the table lists them: number, member
// name, caption.
struct TGroupRow {
    // Groups are multiples of 256, from 256 to 2816, and a command is identified by group and
    // number together. Number 1 alone means nothing: it is Normal in group 256 and Left in group
    // 512.
    int32_t Group;
    // Numbers restart at 1 in each group and need not be contiguous: group 2816 runs 1 to 4, then
    // 10, then 86.
    int32_t Number;
    // Compared letter for letter with ActionStyleName, so the spelling matters. The same names
    // form the language keys, which is why laxoInsertField must stay as it is.
    const char* Name;
    const char16_t* Caption;
};
// The 89 rows are in group order, not in the order of the enumeration, so a row's position says
// nothing about its style's ordinal. A style added to the enumeration needs a row here, or the
// count check in the first test fails.
const TGroupRow kGroupRows[] = {
    {256, 1, "lxoaNorm", u"Normal"},
    {256, 2, "lxoaBold", u"Bold"},
    {256, 3, "lxoaItalic", u"Italic"},
    {256, 4, "lxoaUnderline", u"Underlined"},
    {256, 5, "lxoaHyperlinkStyle", u"Hyperlink Style"},
    {256, 6, "lxoaStrikeout", u"Strike Out"},
    {256, 7, "lxoaSuperscript", u"Superscript"},
    {256, 8, "lxoaSubscript", u"Subscript"},
    {256, 9, "lxoaHidden", u"Hidden"},
    {256, 10, "lxoaRTFCode", u"RTF-Code"},
    {256, 11, "lxoaProtected", u"Protected"},
    {256, 12, "lxoaUppercase", u"Uppercase"},
    {256, 13, "lxoaSmallCaps", u"Smallcaps"},
    {512, 1, "lxoaLeft", u"Left"},
    {512, 2, "lxoaRight", u"Right"},
    {512, 3, "lxoaJustified", u"Justified"},
    {512, 4, "lxoaCenter", u"Center"},
    {768, 1, "lxoaCopy", u"Copy"},
    {768, 2, "lxoaCut", u"Cut"},
    {768, 3, "lxoaPaste", u"Paste"},
    {768, 4, "lxoaSellAll", u"Select All"},
    {768, 5, "lxoaHideSelection", u"Hide Selection"},
    {768, 6, "lxoaSearch", u"Find"},
    {768, 7, "lxoaReplace", u"Replace"},
    {768, 8, "lxoaSpellcheck", u"Spellcheck"},
    {768, 9, "lxoaUndo", u"Undo"},
    {768, 10, "lxoaFindNext", u"Find Next"},
    {768, 11, "lxoaDeleteText", u"Delete Text"},
    {768, 12, "lxoaRedo", u"Redo"},
    {768, 13, "lxoaSpellAsYouGo", u"Spell-As-You-Go"},
    {768, 14, "lxoaStartThesaurus", u"Thesaurus"},
    {1024, 1, "lxoaExit", u"Exit"},
    {1024, 2, "lxoaNew", u"New"},
    {1024, 3, "lxoaOpen", u"Open"},
    {1024, 4, "lxoaSave", u"Save"},
    {1024, 5, "lxoaClose", u"Close"},
    {1280, 1, "lxoaPrint", u"Print"},
    {1280, 2, "lxoaPrinterSetup", u"Printer Setup"},
    {1280, 3, "lxoaFitWidth", u"Fit to Pagewidth"},
    {1280, 4, "lxoaFitHeight", u"Fit to Pageheight"},
    {1280, 5, "lxoaZoomIn", u"Zoom In"},
    {1280, 6, "lxoaZoomOut", u"Zoom Out"},
    {1280, 7, "lxoaNextPage", u"Next Page"},
    {1280, 8, "lxoaPriorPage", u"Prior Page"},
    {1280, 9, "lxoaPrintDialog", u"Print Dialog"},
    {1536, 1, "lxoaNext", u"Next"},
    {1536, 2, "lxoaBack", u"Previous"},
    {1536, 3, "lxoaAdd", u"Add"},
    {1536, 4, "lxoaDelete", u"Del"},
    {1536, 5, "lxoaEdit", u"Edit"},
    {1536, 6, "lxoaCancel", u"Cancel"},
    {1536, 7, "lxoaToStart", u"To Start"},
    {1536, 8, "lxoaToEnd", u"To End"},
    {1536, 9, "lxoaOK", u"Post"},
    {1792, 1, "lxoaParProtect", u"Protect Paragraph"},
    {1792, 2, "lxoaParKeep", u"Keep Paragraph together"},
    {2048, 1, "lxoaCreateTable", u"Create Table"},
    {2048, 2, "lxoaBAllOff", u"Switch Borders Off"},
    {2048, 3, "lxoaBLeft", u"Left Borders"},
    {2048, 4, "lxoaBTop", u"Top Borders"},
    {2048, 5, "lxoaBBottom", u"Bottom Borders"},
    {2048, 6, "lxoaBRight", u"Right Borders"},
    {2048, 7, "lxoaSelectRow", u"Select Row"},
    {2048, 8, "lxoaInsRow", u"Insert Row"},
    {2048, 9, "lxoaDelRow", u"Delete Row"},
    {2048, 10, "lxoaDelCol", u"Delete Column"},
    {2048, 11, "lxoaInsCol", u"Insert Column"},
    {2048, 12, "lxoaSelectColumn", u"Select Column"},
    {2048, 13, "lxoaSplitCells", u"Split Cell"},
    {2048, 14, "lxoaCombineCell", u"Combine Cells"},
    {2048, 15, "lxoaBAllOn", u"Switch Borders On"},
    {2048, 16, "lxoaBInner", u"Inner Borders"},
    {2048, 17, "lxoaBOuter", u"Outer Borders"},
    {2304, 1, "lxoaBullets", u"Bullets"},
    {2304, 2, "lxoaNumbers", u"Numbers"},
    {2304, 3, "lxoaIncIndent", u"Next Level"},
    {2304, 4, "lxoaDecIndent", u"Prior Level"},
    {2304, 5, "lxoaIsOutline", u"Include in Outline"},
    {2304, 6, "lxoaOutlineUp", u"Outline Level Up"},
    {2304, 7, "lxoaOutlineDown", u"Outline Level Down"},
    {2560, 1, "lxoaInsertNumber", u"Insert Number"},
    {2560, 2, "laxoInsertField", u"Insert Field"},
    {2560, 3, "lxoaEditHyperlink", u"Edit Hyperlink"},
    {2816, 1, "lxoaFontSelection", u"Font Name"},
    {2816, 2, "lxoaFontSizeSelection", u"Font Size"},
    {2816, 3, "lxoaFontColorSelection", u"Font Color"},
    {2816, 4, "lxoaFontBKColorSelection", u"Character Background"},
    {2816, 10, "lxoaParColorSelection", u"Paragraph Background"},
    {2816, 86, "lxoaParStyleSelection", u"Paragraph Style"},
};

// The style of a member name; fails the test when there is none.
S StyleNamed(const std::string& name) {
    // Walks the ordinals from 0 and compares names, so the table can refer to styles by text
    // without relying on their order.
    for (int32_t i = 0; i < kActionStyleCount; ++i)
        if (ActionStyleName(static_cast<S>(i)) == name) return static_cast<S>(i);
    // ADD_FAILURE marks the test failed but does not return, so the function still has to hand
    // back some valid style. It returns ordinal 0, and the caller's next checks may then fail as
    // well.
    ADD_FAILURE() << "no style " << name;
    return S::lxoaZoomOut;
}

// Checks the table in both directions: each row must lead to a style with its command and texts,
// and then the whole set of ordinals must give exactly the names in the rows.
TEST(ActionStyles, EveryStyleHasItsGroupNumberAndCaptionAndHintsEqualCaptions) {
    std::set<std::string> names;
    for (const TGroupRow& row : kGroupRows) {
        SCOPED_TRACE(row.Name);
        names.insert(row.Name);
        const S style = StyleNamed(row.Name);
        // Starting from -1, which no row uses, makes an output that was left unset show up as a
        // mismatch.
        int32_t group = -1, number = -1;
        GetActionStyleCommand(style, group, number);
        EXPECT_EQ(group, row.Group);
        EXPECT_EQ(number, row.Number);
        std::u16string caption, hint;
        GetActionStyleTexts(style, caption, hint);
        EXPECT_EQ(caption, row.Caption);
        EXPECT_EQ(hint, row.Caption) << "without a language object hints are the captions";
    }
    // Every ordinal has one of the listed names, and no name twice.
    EXPECT_EQ(names.size(), static_cast<size_t>(kActionStyleCount));
    // A set drops repeated names. Since it is filled by exactly kActionStyleCount calls and must
    // equal a set of that same size, two ordinals sharing a name would leave it one short and fail
    // the comparison.
    std::set<std::string> ordinals;
    for (int32_t i = 0; i < kActionStyleCount; ++i)
        ordinals.insert(ActionStyleName(static_cast<S>(i)));
    EXPECT_EQ(ordinals, names);
    // The order of the enumeration at its ends and where image indexes
    // are known.
    const std::map<S, std::pair<int32_t, std::string>> ordinalsOf = {
        {S::lxoaZoomOut, {0, "lxoaZoomOut"}},
        {S::lxoaBold, {33, "lxoaBold"}},
        {S::laxoInsertField, {73, "laxoInsertField"}},
        {S::lxoaEditHyperlink, {77, "lxoaEditHyperlink"}},
        {S::lxoaParKeep, {88, "lxoaParKeep"}},
    };
    // These ordinals matter beyond this test, because an action's default image index is its
    // style's ordinal: inserting a style before lxoaBold would move its picture away from 33.
    for (const auto& [style, expected] : ordinalsOf) {
        EXPECT_EQ(static_cast<int32_t>(style), expected.first);
        EXPECT_EQ(ActionStyleName(style), expected.second);
    }
    // A style outside the enumeration is refused.
    int32_t group = 0, number = 0;
    // With 89 styles the last valid ordinal is 88, lxoaParKeep, so 89 is the first value past the
    // end and tests the upper bound exactly.
    EXPECT_THROW(GetActionStyleCommand(static_cast<S>(89), group, number), platform::ERangeError);
}

// Looks texts up by group and number instead of by style, covering both hits and the different
// ways to miss.
TEST(ActionStyles, CommandTextsAreFoundByCommand) {
    struct TCase {
        int32_t Group, Number;
        bool Found;
        std::u16string Caption;
    };
    // The misses differ in kind: 2816/5 falls in the gap between 4 and 10, 256/0 lies just below
    // the first number, and 4096 is a group that no style has.
    const TCase cases[] = {
        {2816, 86, true, u"Paragraph Style"}, {2816, 5, false, u""}, {768, 1, true, u"Copy"},
        {2048, 17, true, u"Outer Borders"},   {256, 0, false, u""},  {4096, 1, false, u""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Group) + "/" + std::to_string(c.Number));
        // Filled beforehand so that a miss is seen to empty both strings; if the lookup left them
        // alone, "old" would remain and the comparison with the empty caption would fail.
        std::u16string caption = u"old", hint = u"old";
        EXPECT_EQ(FindCommandTexts(c.Group, c.Number, caption, hint), c.Found);
        EXPECT_EQ(caption, c.Caption);
        EXPECT_EQ(hint, c.Caption);
    }
}

// The 44 classes: a maker, the class name and the style.
struct TClassRow {
    // Takes the owner for the new action and returns it as the common base class, so one loop can
    // treat all the classes alike.
    std::function<TLettrixCustomAction*(platform::TComponent*)> Make;
    const char* ClassName;
    S Style;
};
// Each instantiation is an ordinary function with the signature that TClassRow::Make stores. The
// caller gets a plain pointer and passes the owner in; the test using it does not delete the
// result itself.
template <class T>
TLettrixCustomAction* Make(platform::TComponent* owner) {
    return new T(owner);
}
const std::vector<TClassRow>& ClassRows() {
    // A local static is built on the first call and then shared, so the rows do not depend on the
    // initialization order of other globals.
    static const std::vector<TClassRow> rows = {
        {Make<TLXOABBottom>, "TLXOABBottom", S::lxoaBBottom},
        {Make<TLXOABLeft>, "TLXOABLeft", S::lxoaBLeft},
        {Make<TLXOABRight>, "TLXOABRight", S::lxoaBRight},
        {Make<TLXOABTop>, "TLXOABTop", S::lxoaBTop},
        {Make<TLXOABullets>, "TLXOABullets", S::lxoaBullets},
        {Make<TLXOACenter>, "TLXOACenter", S::lxoaCenter},
        {Make<TLXOACopy>, "TLXOACopy", S::lxoaCopy},
        {Make<TLXOACreateTable>, "TLXOACreateTable", S::lxoaCreateTable},
        {Make<TLXOACut>, "TLXOACut", S::lxoaCut},
        {Make<TLXOADecIndent>, "TLXOADecIndent", S::lxoaDecIndent},
        {Make<TLXOACombineCell>, "TLXOACombineCell", S::lxoaCombineCell},
        {Make<TLXOADelRow>, "TLXOADelRow", S::lxoaDelRow},
        {Make<TLXOASearch>, "TLXOASearch", S::lxoaSearch},
        {Make<TLXOASellAll>, "TLXOASellAll", S::lxoaSellAll},
        {Make<TLXOAIncIndent>, "TLXOAIncIndent", S::lxoaIncIndent},
        {Make<TLXOASplitCells>, "TLXOASplitCells", S::lxoaSplitCells},
        {Make<TLXOAInsRow>, "TLXOAInsRow", S::lxoaInsRow},
        {Make<TLXOAItalic>, "TLXOAItalic", S::lxoaItalic},
        {Make<TLXOABold>, "TLXOABold", S::lxoaBold},
        {Make<TLXOAJustified>, "TLXOAJustified", S::lxoaJustified},
        {Make<TLXOALeft>, "TLXOALeft", S::lxoaLeft},
        {Make<TLXOAEditHyperlink>, "TLXOAEditHyperlink", S::lxoaEditHyperlink},
        {Make<TLXOANew>, "TLXOANew", S::lxoaNew},
        {Make<TLXOANumbers>, "TLXOANumbers", S::lxoaNumbers},
        {Make<TLXOAOpen>, "TLXOAOpen", S::lxoaOpen},
        {Make<TLXOAPaste>, "TLXOAPaste", S::lxoaPaste},
        {Make<TLXOAUndo>, "TLXOAUndo", S::lxoaUndo},
        {Make<TLXOAReplace>, "TLXOAReplace", S::lxoaReplace},
        {Make<TLXOARight>, "TLXOARight", S::lxoaRight},
        {Make<TLXOASave>, "TLXOASave", S::lxoaSave},
        {Make<TLXOAHideSelection>, "TLXOAHideSelection", S::lxoaHideSelection},
        {Make<TLXOASpellcheck>, "TLXOASpellcheck", S::lxoaSpellcheck},
        {Make<TLXOASpellAsYouGo>, "TLXOASpellAsYouGo", S::lxoaSpellAsYouGo},
        {Make<TLXOAStartThesaurus>, "TLXOAStartThesaurus", S::lxoaStartThesaurus},
        {Make<TLXOAUnderline>, "TLXOAUnderline", S::lxoaUnderline},
        {Make<TLXOAStrikeout>, "TLXOAStrikeout", S::lxoaStrikeout},
        {Make<TLXOASubscript>, "TLXOASubscript", S::lxoaSubscript},
        {Make<TLXOASuperscript>, "TLXOASuperscript", S::lxoaSuperscript},
        {Make<TLXOAInsCol>, "TLXOAInsCol", S::lxoaInsCol},
        {Make<TLXOADelCol>, "TLXOADelCol", S::lxoaDelCol},
        {Make<TLXOADeleteText>, "TLXOADeleteText", S::lxoaDeleteText},
        {Make<TLXOARedo>, "TLXOARedo", S::lxoaRedo},
        {Make<TLXOAInsertNumber>, "TLXOAInsertNumber", S::lxoaInsertNumber},
        {Make<TLXOAInsertField>, "TLXOAInsertField", S::laxoInsertField},
    };
    return rows;
}

// Builds one action of each class and compares it with what the style table says, then uses a
// single Bold action to show which properties survive a change of style.
TEST(ActionClasses, EachTakesItsStylesCommandImageAndTexts) {
    platform::TComponent owner(nullptr);
    for (const TClassRow& row : ClassRows()) {
        SCOPED_TRACE(row.ClassName);
        TLettrixCustomAction* action = row.Make(&owner);
        EXPECT_EQ(action->ClassName(), row.ClassName);
        EXPECT_EQ(action->Style(), row.Style);
        // Without an own image index the picture number is the style's ordinal, for example 33 for
        // lxoaBold.
        EXPECT_EQ(action->ImageIndex(), static_cast<int32_t>(row.Style));
        int32_t group = 0, number = 0;
        GetActionStyleCommand(row.Style, group, number);
        EXPECT_EQ(action->Group, group);
        EXPECT_EQ(action->Nr, number);
        std::u16string caption, hint;
        GetActionStyleTexts(row.Style, caption, hint);
        EXPECT_EQ(action->Caption(), caption);
        EXPECT_EQ(action->Hint(), hint);
        // A new action is bound to no control, even though it was given an owner.
        EXPECT_EQ(action->Control, nullptr);
    }
    // Own image index and own caption stay through a change of style.
    TLXOABold bold(nullptr);
    EXPECT_EQ(bold.ImageIndex(), 33);
    // The two flags are independent: this one protects the image index, while SetUseOwnCaption
    // below protects both the caption and the hint.
    bold.SetUseOwnImageIndex(true);
    bold.SetImageIndex(5);
    bold.SetUseOwnCaption(true);
    bold.SetCaption(u"Mine");
    bold.SetHint(u"My hint");
    // From here the style is Italic, so everything not marked as own must follow it: Nr goes from
    // 2 to 3, while the index 5 and the two texts stay.
    bold.SetStyle(S::lxoaItalic);
    EXPECT_EQ(bold.ImageIndex(), 5);
    EXPECT_EQ(bold.Caption(), u"Mine");
    EXPECT_EQ(bold.Hint(), u"My hint");
    EXPECT_EQ(bold.Nr, 3) << "the command follows the style";
    bold.SetUseOwnCaption(false);
    // With the flag cleared, UpdateCaption takes the caption from the current style. It gives
    // "Italic" and not "Bold", because the style was changed above.
    bold.UpdateCaption();
    EXPECT_EQ(bold.Caption(), u"Italic");
}

// The command text is what an action passes to the control along with its group and number. For
// the insert actions it names the field to insert.
TEST(ActionClasses, InsertActionsGiveTheirFieldAsCommandText) {
    const std::pair<TLXOTextFieldType, const char*> fields[] = {
        {TLXOTextFieldType::lxooPageNumber, "PAGE"},
        {TLXOTextFieldType::lxooNextPage, "NEXTPAGE"},
        {TLXOTextFieldType::lxooPriorPage, "PRIORPAGE"},
        {TLXOTextFieldType::lxooNumPages, "NUMPAGES"},
        {TLXOTextFieldType::lxooDate, "DATE"},
        {TLXOTextFieldType::lxooTime, "TIME"},
        {TLXOTextFieldType::lxooSectionNumPages, "SECTIONPAGES"},
    };
    TLXOAInsertNumber number(nullptr);
    // Read before FieldType is set, so this pins the default: a new number action inserts the page
    // number.
    EXPECT_EQ(number.GetCommandText(), "PAGE");
    for (const auto& [type, name] : fields) {
        number.FieldType = type;
        EXPECT_EQ(number.GetCommandText(), name);
    }
    TLXOAInsertField field(nullptr);
    // The free field action has no default name; its command text is simply FieldName, empty until
    // someone sets it.
    EXPECT_EQ(field.GetCommandText(), "");
    field.FieldName = "AUTHOR";
    EXPECT_EQ(field.GetCommandText(), "AUTHOR");
    TLXOACopy copy(nullptr);
    // An action that needs no argument gives an empty command text.
    EXPECT_EQ(copy.GetCommandText(), "");
}

// An editor that records the commands it is asked to run, and may raise
// what Raise throws instead of running them.
class TRecordingRichText : public TLXORichText {
  public:
    using TLXORichText::TLXORichText;
    // State is stored by value because the control receives it by reference and may change it
    // while running; the record keeps what the action asked for.
    struct TCall {
        platform::TObject* Sender;
        uint8_t State;
        int32_t Number, Group;
        std::string Text;
    };
    void ExecuteCommand(platform::TObject* sender, uint8_t& state, int32_t reserved, int32_t number,
                        int32_t group, const std::string& text) override {
        // Recorded before anything can throw, so Calls also holds the commands that went on to
        // fail.
        Calls.push_back({sender, state, number, group, text});
        // An empty std::function tests as false, which makes the recorder behave like the plain
        // editor until a test sets Raise. A Raise that returns normally does not stop the command.
        if (Raise) Raise();
        TLXORichText::ExecuteCommand(sender, state, reserved, number, group, text);
    }
    std::vector<TCall> Calls;
    std::function<void()> Raise;
};

// Adds a second rich-text control to the fixture's form. The fixture's own Editor has the focus at
// the start, so tests can tell the bound control from the focused one.
struct TExecuteForm : TRichTextForm {
    TExecuteForm() {
        Recorder = new TRecordingRichText(Form.get());
        Recorder->SetParent(Form.get());
        Recorder->SetBounds(0, 0, 10, 10);
    }
    TRecordingRichText* Recorder = nullptr;
};

// Follows one Bold action through its states, with the after counter showing which attempts really
// ran, and then looks at the exact arguments a control receives.
TEST(ActionExecute, UnboundVetoedAndCheckedRunsAndTheCommandText) {
    TExecuteForm f;
    // Without this the unbound check below would prove little, as nothing would run either if no
    // editor had the focus.
    ASSERT_TRUE(f.Editor->Focused());
    TLXOABold bold(f.Form.get());
    int32_t after = 0;
    bold.AfterExecute = [&](platform::TObject* sender) {
        EXPECT_EQ(sender, &bold);
        ++after;
    };
    // Unbound: nothing runs, though a rich-text control has the focus.
    f.Select(0, 0, 0, 5);
    // Execute reports through its result whether the command ran; here it must be false, with the
    // text unchanged and AfterExecute not called.
    EXPECT_FALSE(bold.Execute());
    EXPECT_FALSE(f.Editor->IsCommandDown(256, 2));
    EXPECT_EQ(after, 0);
    // Bound: the selection turns bold and AfterExecute follows.
    bold.AssignControl(f.Editor);
    EXPECT_TRUE(bold.Execute());
    TRichTextForm::Settle();
    EXPECT_TRUE(f.Editor->IsCommandDown(256, 2));
    EXPECT_EQ(after, 1);
    // Checked, the action switches the command off.
    bold.Update();
    ASSERT_TRUE(bold.Checked());
    EXPECT_TRUE(bold.Execute());
    TRichTextForm::Settle();
    EXPECT_FALSE(f.Editor->IsCommandDown(256, 2));
    EXPECT_EQ(after, 2);
    // A veto runs nothing.
    bool asked = false;
    bold.BeforeExecute = [&](TLettrixCustomAction* sender, bool& ignore) {
        EXPECT_EQ(sender, &bold);
        asked = true;
        // Setting ignore cancels the run before the control is asked, so Execute returns false and
        // after stays at 2.
        ignore = true;
    };
    EXPECT_FALSE(bold.Execute());
    EXPECT_TRUE(asked);
    EXPECT_FALSE(f.Editor->IsCommandDown(256, 2));
    EXPECT_EQ(after, 2);

    // What the control is given: the action as sender, Select or Deselect,
    // the command and the action's text.
    TLXOAInsertNumber date(f.Form.get());
    date.FieldType = TLXOTextFieldType::lxooDate;
    date.AssignControl(f.Recorder);
    // Checked is set by hand here instead of through Update, so both directions can be tried
    // without the editor's state playing a part: unchecked sends lxoCmdSelect, checked sends
    // lxoCmdDeselect.
    date.SetChecked(false);
    EXPECT_TRUE(date.Execute());
    date.SetChecked(true);
    EXPECT_TRUE(date.Execute());
    // An ASSERT and not an EXPECT, because the lines below index Calls and would read past its end
    // if a call were missing.
    ASSERT_EQ(f.Recorder->Calls.size(), 2u);
    EXPECT_EQ(f.Recorder->Calls[0].Sender, &date);
    EXPECT_EQ(f.Recorder->Calls[0].State, lxoCmdSelect);
    EXPECT_EQ(f.Recorder->Calls[1].State, lxoCmdDeselect);
    for (const auto& call : f.Recorder->Calls) {
        EXPECT_EQ(call.Group, 2560);
        EXPECT_EQ(call.Number, 1);
        EXPECT_EQ(call.Text, "DATE");
    }
}

// Tries the three outcomes of a failing or working command: a platform::Exception becomes a
// message box and a false result, another exception leaves Execute, and a clean run returns true.
// AfterExecute fires for the last alone.
TEST(ActionExecute, APlatformExceptionIsShownAndOthersPassOn) {
    TExecuteForm f;
    TLXOABold bold(f.Form.get());
    bold.AssignControl(f.Recorder);
    int32_t after = 0;
    bold.AfterExecute = [&](platform::TObject*) { ++after; };
    richtext::testing::TDialogAnswers answers;
    // A command number the control refuses: its range error in a box.
    bold.Nr = 40;
    EXPECT_FALSE(bold.Execute());
    ASSERT_EQ(answers.Boxes.size(), 1u);
    // The box text is the action's caption, a colon, a line break and the exception's message.
    EXPECT_EQ(answers.Boxes[0].Text, u"Bold:\nRange check error");
    EXPECT_EQ(after, 0);
    // Without a caption only the message shows.
    bold.Nr = 2;
    bold.SetUseOwnCaption(true);
    // With an empty caption the colon and line break are dropped too, leaving just the message.
    bold.SetCaption(u"");
    f.Recorder->Raise = [] { throw platform::Exception("The page is locked"); };
    EXPECT_FALSE(bold.Execute());
    ASSERT_EQ(answers.Boxes.size(), 2u);
    EXPECT_EQ(answers.Boxes[1].Text, u"The page is locked");
    EXPECT_EQ(after, 0);
    // Another exception passes on, without a box.
    f.Recorder->Raise = [] { throw std::runtime_error("not ours"); };
    EXPECT_THROW(bold.Execute(), std::runtime_error);
    EXPECT_EQ(answers.Boxes.size(), 2u);
    EXPECT_EQ(after, 0);
    // Raising nothing, it runs and reports.
    f.Recorder->Raise = nullptr;
    EXPECT_TRUE(bold.Execute());
    EXPECT_EQ(after, 1);
    EXPECT_EQ(answers.Boxes.size(), 2u);
}

// Covers how an action accepts a target, first unbound and then bound, and what becomes of the
// binding when the control is destroyed.
TEST(ActionTargets, TheFocusedBoundControlIsHandledAndAFreedOneForgotten) {
    TExecuteForm f;
    // A control that is not a rich-text editor, needed for the refused cast below.
    auto* edit = new platform::TEdit(f.Form.get());
    edit->SetParent(f.Form.get());
    edit->SetBounds(0, 0, 50, 20);
    TLXOACenter center(f.Form.get());
    ASSERT_TRUE(f.Editor->Focused());
    // Unbound: any focused rich-text control.
    EXPECT_TRUE(center.HandlesTarget(f.Editor));
    EXPECT_FALSE(center.HandlesTarget(f.Recorder)) << "not focused";
    EXPECT_FALSE(center.HandlesTarget(edit));
    // Bound: only that control.
    center.AssignControl(f.Recorder);
    // Editor still has the focus at this point, yet it is refused: once an action is bound, the
    // binding decides and not the focus alone.
    EXPECT_FALSE(center.HandlesTarget(f.Editor));
    f.Recorder->SetFocus();
    TRichTextForm::Settle();
    EXPECT_TRUE(center.HandlesTarget(f.Recorder));
    // The type check of the target.
    EXPECT_EQ(center.TargetOf(f.Editor), f.Editor);
    EXPECT_EQ(center.TargetOf(nullptr), nullptr);
    EXPECT_THROW(center.TargetOf(edit), platform::EInvalidCast);
    // A control bound by AssignControl that is freed is let go.
    delete f.Recorder;
    // Clears the fixture's own pointer, which would otherwise dangle; the action's Control has to
    // be cleared by the action's side, as the next line checks.
    f.Recorder = nullptr;
    EXPECT_EQ(center.Control, nullptr);
    // After losing its control the action behaves like one that was never bound: Execute does
    // nothing and returns false.
    EXPECT_FALSE(center.Execute());
}

// The test's step of the language-change chain: records that it ran and
// what the actions showed then, and runs the step before it.
std::vector<std::u16string>& StepSaw() {
    static std::vector<std::u16string> saw;
    return saw;
}
TLanguageChangeStep& StepBeforeTest() {
    static TLanguageChangeStep before = nullptr;
    return before;
}
// Returns a reference to the pointer so that the test can set it and clear it again; the step has
// to cope with null.
TLXOABold*& WatchedAction() {
    static TLXOABold* action = nullptr;
    return action;
}
void TestLanguageStep() {
    // Adds one entry per run, so the size of the list counts the runs and each entry shows the
    // caption at that moment. With no watched action the entry is empty.
    StepSaw().push_back(WatchedAction() ? WatchedAction()->Caption() : u"");
    // Each step is responsible for running the one installed before it. Without this call the
    // steps further down the chain would miss the language change.
    if (StepBeforeTest()) StepBeforeTest()();
}

// Checks which texts a language object replaces, in what order the steps run, and that shutting
// the actions down and starting them again restores the English texts. The order of the install
// calls at the top is what makes the later checks meaningful.
TEST(ActionTexts, ALanguageObjectReplacesTheTextsAndTheChainRunsOn) {
    // The test's step goes in before the action unit's.
    ShutdownRichTextActions();
    // Installing returns the step that was current until now. It is kept both for chaining and for
    // putting it back at the end.
    StepBeforeTest() = InstallLanguageChangeStep(&TestLanguageStep);
    StartupRichTextActions();
    StepSaw().clear();

    platform::TComponent owner(nullptr);
    auto* bold = new TLXOABold(&owner);
    auto* italic = new TLXOAItalic(&owner);
    italic->SetUseOwnCaption(true);
    italic->SetCaption(u"Mine");
    italic->SetHint(u"My hint");
    WatchedAction() = bold;
    // Keys are "LXOAction/", the style name, then /C for the caption or /H for the hint. The
    // entries cover different cases: Bold has both, Copy a caption without a hint, Italic a
    // caption that its action must first ignore, and Cut nothing at all.
    auto language = std::make_shared<richtext::testing::TTestLanguage>(
        std::map<std::string, std::string>{{"LXOAction/lxoaBold/C", "C"},
                                           {"LXOAction/lxoaBold/H", "H"},
                                           {"LXOAction/lxoaItalic/C", "Kursiv"},
                                           {"LXOAction/lxoaCopy/C", "Kopieren"}});
    // Setting the language runs the change chain at once, so existing actions must show the new
    // texts without any further call.
    SetLXOLanguage(language);
    EXPECT_EQ(bold->Caption(), u"C");
    EXPECT_EQ(bold->Hint(), u"H");
    EXPECT_EQ(italic->Caption(), u"Mine") << "own caption";
    EXPECT_EQ(italic->Hint(), u"My hint");
    std::u16string caption, hint;
    GetActionStyleTexts(S::lxoaCopy, caption, hint);
    EXPECT_EQ(caption, u"Kopieren");
    EXPECT_EQ(hint, u"") << "an entry missing from the key";
    GetActionStyleTexts(S::lxoaCut, caption, hint);
    EXPECT_EQ(caption, u"Cut") << "a key missing keeps the texts";
    // Command 256/2 is Bold: the lookup by command reads the same replaced texts as the lookup by
    // style.
    EXPECT_TRUE(FindCommandTexts(256, 2, caption, hint));
    EXPECT_EQ(caption, u"C");
    // The keys asked, in ordinal order.
    std::vector<std::string> actionKeys;
    // Other parts may ask the same language object for their own keys, so the list is narrowed
    // first. rfind with position 0 matches the prefix at the very start of the key and nowhere
    // else.
    for (const std::string& key : language->Asked)
        if (key.rfind("LXOAction/", 0) == 0) actionKeys.push_back(key);
    // One question per style, not one each for caption and hint: 89 keys in all. It is an ASSERT
    // because front and index 73 are read next.
    ASSERT_EQ(actionKeys.size(), static_cast<size_t>(kActionStyleCount));
    EXPECT_EQ(actionKeys.front(), "LXOAction/lxoaZoomOut");
    EXPECT_EQ(actionKeys[73], "LXOAction/laxoInsertField");
    // The step before the actions' ran after it: the caption was new.
    EXPECT_EQ(StepSaw(), std::vector<std::u16string>{u"C"});
    // An action made now takes the new texts; own-caption actions keep
    // theirs when they give it up only at the next change.
    TLXOABold later(&owner);
    EXPECT_EQ(later.Caption(), u"C");
    // Clearing the flag lets the next language change overwrite the caption. The same language
    // object is still set, so running the change once more brings in "Kursiv", which was held back
    // the first time.
    italic->SetUseOwnCaption(false);
    RunLanguageChange();
    EXPECT_EQ(italic->Caption(), u"Kursiv");
    EXPECT_EQ(StepSaw().size(), 2u);
    // Freed actions are out of the list.
    delete italic;
    RunLanguageChange();
    EXPECT_EQ(StepSaw().size(), 3u);

    // Shut down: the texts are emptied and the chain ends at the test's
    // step again; started anew, English.
    SetLXOLanguage(nullptr);
    ShutdownRichTextActions();
    GetActionStyleTexts(S::lxoaBold, caption, hint);
    EXPECT_EQ(caption, u"");
    // Does two jobs: it puts back the step that was there before the test, and the returned
    // pointer shows that the test's step was on top, meaning that the shutdown had taken the
    // actions' own step out.
    EXPECT_EQ(InstallLanguageChangeStep(StepBeforeTest()), &TestLanguageStep);
    // The watched action dies with owner at the end of the test, so the static must not keep its
    // address.
    WatchedAction() = nullptr;
    // Starts the actions again so that tests running later in the same process find the English
    // texts and the installed step.
    StartupRichTextActions();
    GetActionStyleTexts(S::lxoaBold, caption, hint);
    EXPECT_EQ(caption, u"Bold");
    EXPECT_EQ(hint, u"Bold");
    // The existing action still has to fetch its caption from the restored table; UpdateCaption
    // does that for this one action.
    bold->UpdateCaption();
    EXPECT_EQ(bold->Caption(), u"Bold");
}

}  // namespace
}  // namespace actions_test
