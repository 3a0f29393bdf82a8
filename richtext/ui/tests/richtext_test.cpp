// The dispatcher of the rich-text control as one table of cases (group,
// number, state, fixture and selection; the document and both masks after),
// with the cases that need more than a row: Ctrl held by real key events,
// errors reaching the caller after the final steps, the refresh of State 0
// and whole groups disabled at once.
#include "richtext/ui/richtext.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/errors.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/tests/printer_double.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/document.h"
#include "richtext/ui/tests/command_fixture.h"

namespace richtext_test {
namespace {

using namespace richtext;
using platform::TUiDriver;
using richtext::testing::TRichTextForm;
using richtext::testing::TTestToolBar;

// Passed as the fallback of ParAttr, so that an attribute the paragraph does not hold can be told
// from one stored as 0.
constexpr int32_t kUnset = -999;
constexpr int32_t kCtrlKey = 0x01000021;
constexpr int32_t kCtrlModifier = 0x04000000;
// The state names what the click asks for: kOff is what a button that is already down sends. State
// 0 is neither of the two and has its own test below.
constexpr uint8_t kOn = lxoCmdSelect;
constexpr uint8_t kOff = lxoCmdDeselect;

// Reads the styles that text typed at the caret would get. The value starts at 0, so if GetAttr
// leaves it untouched the result is "no style". In these tests bit 1 goes with command 256/2, 16
// with 256/7 and 32 with 256/8.
uint16_t WritingStyles(TRichTextForm& f) {
    int32_t on = 0;
    f.Editor->GetRTFData()->WritingAttributes()->GetAttr(AttrCode::CharStyleON, on);
    return static_cast<uint16_t>(on);
}

// One command on a fresh form: the caret (or selection) placed, the command
// run, then the document and the masks checked.
struct TCommandCase {
    const char* Name;
    // Runs on the new form before the command. It may run commands itself to build the starting
    // state, and may hold expectations about that state.
    std::function<void(TRichTextForm&)> Fixture;
    // A multiple of 256; divided by 256 it is the index into CommandDown and CommandDisabled, so
    // 256 is entry 1 and 2560 is entry 10.
    int32_t Group;
    // Counts from 1 within the group: number n is bit n - 1 of the group's mask, so number 2 is
    // the value 2.
    int32_t Number;
    uint8_t State;
    // Runs after the command and may move the selection, as the caller looks at nothing but
    // CommandText afterwards.
    std::function<void(TRichTextForm&)> Expect;
};

// The table is built once, on the first call. Its lambdas capture nothing and get the form as an
// argument, so a case cannot carry state into the next one.
const std::vector<TCommandCase>& Cases() {
    static const std::vector<TCommandCase> cases = {
        {"Bold on an unstyled caret", [](TRichTextForm& f) { f.Caret(0, 3); }, 256, 2, kOn,
         [](TRichTextForm& f) {
             EXPECT_EQ(WritingStyles(f) & 1, 1);
             EXPECT_TRUE(f.Editor->IsCommandDown(256, 2));
             // Number 1 is Normal, which is down while no style is set, so Bold going down must
             // lift it.
             EXPECT_FALSE(f.Editor->IsCommandDown(256, 1));
         }},
        {"Bold from a checked button clears it", [](TRichTextForm& f) { f.Caret(1, 3); }, 256, 2,
         kOff,
         [](TRichTextForm& f) {
             // Paragraph 1 starts out bold. With its style gone at the caret, the Normal button
             // comes down again.
             EXPECT_EQ(WritingStyles(f) & 1, 0);
             EXPECT_FALSE(f.Editor->IsCommandDown(256, 2));
             EXPECT_TRUE(f.Editor->IsCommandDown(256, 1));
         }},
        {"Superscript replaces subscript on the selection",
         [](TRichTextForm& f) {
             f.Select(0, 0, 0, 5);
             f.Run(256, 8, kOn);
             // Selected again, so that the second command works on the same five characters
             // whatever the first one did to the selection.
             f.Select(0, 0, 0, 5);
         },
         256, 7, kOn,
         [](TRichTextForm& f) {
             // Both bits are masked together (16 | 32 = 48), so the result 16 proves that
             // superscript was set and that the subscript from the fixture was removed.
             EXPECT_EQ(f.Editor->Attr()->GetStyleBits() & (16 | 32), 16);
             EXPECT_TRUE(f.Editor->IsCommandDown(256, 7));
             EXPECT_FALSE(f.Editor->IsCommandDown(256, 8));
             EXPECT_FALSE(f.Editor->IsCommandDown(256, 1));
         }},
        {"Normal clears every style but hidden", [](TRichTextForm& f) { f.Select(1, 0, 1, 4); },
         256, 1, kOn,
         [](TRichTextForm& f) {
             // The selection is made again so that Attr() describes the same four characters the
             // command worked on.
             f.Select(1, 0, 1, 4);
             EXPECT_EQ(f.Editor->Attr()->GetStyleBits(), 0);
             EXPECT_FALSE(f.Editor->IsCommandDown(256, 2));
         }},
        {"Center on the caret paragraph", [](TRichTextForm& f) { f.Caret(0, 1); }, 512, 4, kOn,
         [](TRichTextForm& f) {
             EXPECT_EQ(f.ParAttr(0, AttrCode::Alignment), 1);
             EXPECT_TRUE(f.Editor->IsCommandDown(512, 4));
             // The alignment buttons are a choice of one: the new button going down takes number 1
             // up.
             EXPECT_FALSE(f.Editor->IsCommandDown(512, 1));
         }},
        {"switching alignment off does nothing", [](TRichTextForm& f) { f.Caret(2, 1); }, 512, 4,
         kOff,
         [](TRichTextForm& f) {
             // Paragraph 2 is centred from the start. Taking a checked alignment button up names
             // no other alignment, so the paragraph stays centred and the mask shows the button
             // down again.
             EXPECT_EQ(f.ParAttr(2, AttrCode::Alignment), 1);
             EXPECT_TRUE(f.Editor->IsCommandDown(512, 4));
         }},
        {"a left border from an unchecked button sets it", [](TRichTextForm& f) { f.Caret(0, 1); },
         2048, 3, kOn,
         [](TRichTextForm& f) {
             EXPECT_EQ(f.ParAttr(0, AttrCode::BorderFlags) & 1, 1);
             EXPECT_TRUE(f.Editor->IsCommandDown(2048, 3));
         }},
        {"a left border from a checked button clears it",
         [](TRichTextForm& f) {
             f.Caret(0, 1);
             f.Run(2048, 3, kOn);
         },
         2048, 3, kOff,
         [](TRichTextForm& f) {
             // The fallback 0 lets the case pass whether the command removes the attribute or
             // keeps it with the bit cleared.
             EXPECT_EQ(f.ParAttr(0, AttrCode::BorderFlags, 0) & 1, 0);
             EXPECT_FALSE(f.Editor->IsCommandDown(2048, 3));
         }},
        {"borders on, then the whole box off",
         [](TRichTextForm& f) {
             f.Caret(0, 1);
             f.Run(2048, 15, kOn);
             // Number 15 sets the four sides, 1 + 2 + 4 + 8 = 15. This is confirmed here so that
             // the 0 expected later is the work of the command and not of borders that were
             // missing from the start.
             EXPECT_EQ(f.ParAttr(0, AttrCode::BorderFlags) & 15, 15);
         },
         2048, 2, kOff,
         [](TRichTextForm& f) {
             EXPECT_EQ(f.ParAttr(0, AttrCode::BorderFlags, 0) & 15, 0);
             EXPECT_FALSE(f.Editor->IsCommandDown(2048, 2));
         }},
        {"Numbers off on a hanging indent",
         [](TRichTextForm& f) {
             f.Caret(8, 1);
             f.Par(8)->SetAttr(AttrCode::IndentLeft, 720);
             f.Par(8)->SetAttr(AttrCode::IndentFirst, -360);
             // The indents were written straight to the paragraph, so the caret is placed once
             // more before the command to let the editor take in the new values.
             f.Caret(8, 1);
         },
         2304, 2, kOff,
         [](TRichTextForm& f) {
             // The text moves to where the number stood: 720 + (-360) = 360 becomes the left
             // indent, and the first line no longer differs from the rest.
             EXPECT_EQ(f.ParAttr(8, AttrCode::IndentLeft), 360);
             EXPECT_EQ(f.ParAttr(8, AttrCode::IndentFirst, 0), 0);
             // The attribute is gone altogether; a stored 0 would not pass here.
             EXPECT_EQ(f.ParAttr(8, AttrCode::NumberStyle, kUnset), kUnset);
             EXPECT_FALSE(f.Editor->IsCommandDown(2304, 2));
         }},
        {"Bullets continue the bullets above across a blank paragraph",
         [](TRichTextForm& f) { f.Caret(6, 2); }, 2304, 1, kOn,
         [](TRichTextForm& f) {
             // Paragraph 4 holds the bullets and 5 is the blank one between. Sharing the
             // NumberStyle of paragraph 4 is what makes paragraph 6 part of the same list.
             EXPECT_EQ(f.ParAttr(6, AttrCode::NumberStyle), f.ParAttr(4, AttrCode::NumberStyle));
             EXPECT_EQ(f.ParAttr(6, AttrCode::NumberLevel, kUnset), kUnset);
             EXPECT_TRUE(f.Editor->IsCommandDown(2304, 1));
             EXPECT_FALSE(f.Editor->IsCommandDown(2304, 2));
         }},
        {"Numbers continue the list above across a blank paragraph",
         [](TRichTextForm& f) { f.Caret(10, 2); }, 2304, 2, kOn,
         [](TRichTextForm& f) {
             EXPECT_EQ(f.ParAttr(10, AttrCode::NumberStyle), f.ParAttr(8, AttrCode::NumberStyle));
             // Without a start value the count runs on from paragraph 8. With Ctrl held the same
             // command stores 1 here, as a later test shows.
             EXPECT_EQ(f.ParAttr(10, AttrCode::NumberStart, kUnset), kUnset);
             EXPECT_TRUE(f.Editor->IsCommandDown(2304, 2));
         }},
        {"Include in Outline on and off", [](TRichTextForm& f) { f.Caret(7, 1); }, 2304, 5, kOff,
         [](TRichTextForm& f) {
             EXPECT_EQ(f.ParAttr(7, AttrCode::ParIsOutline, kUnset), kUnset);
             EXPECT_FALSE(f.Editor->IsCommandDown(2304, 5));
         }},
        {"Next Level steps the indent in", [](TRichTextForm& f) { f.Caret(0, 1); }, 2304, 3, kOn,
         [](TRichTextForm& f) {
             EXPECT_GT(f.ParAttr(0, AttrCode::IndentLeft, 0), 0);
             // Next Level is an action and not a lasting state, so its button comes up again
             // although the command ran with kOn.
             EXPECT_FALSE(f.Editor->IsCommandDown(2304, 3));
         }},
        {"Protect Paragraph", [](TRichTextForm& f) { f.Caret(0, 1); }, 1792, 1, kOn,
         [](TRichTextForm& f) { EXPECT_EQ(f.ParAttr(0, AttrCode::ParProtected), 1); }},
        {"Insert Row below without Ctrl", [](TRichTextForm& f) { f.Caret(13, 1); }, 2048, 8, kOn,
         [](TRichTextForm& f) {
             // The table is paragraph 11 with two rows, and its first row is paragraph 12 with the
             // cells 13 and 14. A row added below the caret's leaves "Cell A" in paragraph 12.
             EXPECT_EQ(f.Par(11)->RowCount(), 3);
             EXPECT_EQ(f.Par(12)->FirstCell()->GetPlainText(), u"Cell A");
             EXPECT_FALSE(f.Editor->IsCommandDown(2048, 8));
         }},
        {"Delete Row refused on protected text", [](TRichTextForm& f) { f.Caret(17, 1); }, 2048, 9,
         kOn, [](TRichTextForm& f) { EXPECT_EQ(f.Par(11)->RowCount(), 2); }},
        {"Delete Row on an unprotected row", [](TRichTextForm& f) { f.Caret(13, 1); }, 2048, 9, kOn,
         [](TRichTextForm& f) {
             EXPECT_EQ(f.Par(11)->RowCount(), 1);
             // Deleting the first row removes three paragraphs (12 to 14), so the cell "Locked"
             // moves from 16 to 13. The protected row itself survives, which the case above relies
             // on too with its caret in 17.
             EXPECT_EQ(f.Par(13)->GetPlainText(), u"Locked");
         }},
        {"Select All is down while the selection reaches the end",
         [](TRichTextForm& f) {
             f.Editor->SetLXOToolBar(new TTestToolBar(f.Form.get()));
             f.Caret(0, 0);
         },
         768, 4, kOn,
         [](TRichTextForm& f) {
             EXPECT_TRUE(f.Editor->HasSelection());
             EXPECT_TRUE(f.Editor->IsCommandDown(768, 4));
             EXPECT_TRUE(f.Editor->IsCommandEnabled(768, 1));
         }},
        {"Hide Selection",
         [](TRichTextForm& f) {
             f.Editor->SetLXOToolBar(new TTestToolBar(f.Form.get()));
             f.Select(0, 0, 0, 5);
             // The command must be enabled before the run; otherwise the disabled state expected
             // afterwards would prove nothing.
             EXPECT_TRUE(f.Editor->IsCommandEnabled(768, 2));
         },
         768, 5, kOn,
         [](TRichTextForm& f) {
             EXPECT_FALSE(f.Editor->HasSelection());
             EXPECT_FALSE(f.Editor->IsCommandEnabled(768, 1));
             EXPECT_FALSE(f.Editor->IsCommandEnabled(768, 2));
         }},
        {"Delete Text removes the selection", [](TRichTextForm& f) { f.Select(0, 0, 0, 6); }, 768,
         11, kOn,
         [](TRichTextForm& f) {
             // The six characters selected are "Plain" and the blank after it.
             EXPECT_EQ(f.Par(0)->GetPlainText(), u"words here");
             EXPECT_TRUE(f.Editor->IsCommandEnabled(768, 9));
             EXPECT_FALSE(f.Editor->IsCommandDown(768, 11));
         }},
        {"Fit to Pagewidth toggles the automatic zoom", [](TRichTextForm&) {}, 1280, 3, kOn,
         [](TRichTextForm& f) {
             EXPECT_EQ(f.Editor->AutoZoom(), TLXOAutoZoom::lxoAutoZoomWidth);
             EXPECT_TRUE(f.Editor->IsCommandDown(1280, 3));
         }},
        {"Fit to Pagewidth switched off zooms to 100",
         [](TRichTextForm& f) {
             f.Run(1280, 3, kOn);
             // Moves the zoom away from 100, so that the 100 found afterwards must come from the
             // command.
             f.Editor->SetZooming(70);
         },
         1280, 3, kOff,
         [](TRichTextForm& f) {
             EXPECT_EQ(f.Editor->AutoZoom(), TLXOAutoZoom::lxoAutoZoomOff);
             EXPECT_EQ(f.Editor->Zooming(), 100);
             EXPECT_FALSE(f.Editor->IsCommandDown(1280, 3));
         }},
        {"Insert Number puts a text object named by the command's text",
         [](TRichTextForm& f) { f.Caret(0, 5); }, 2560, 1, kOn,
         [](TRichTextForm& f) {
             // The caret ends up behind the inserted object, so the object is looked for before
             // the caret position.
             TLXOTextObj* obj = f.Editor->GetCursor()->GetObjectBeforeCP();
             ASSERT_NE(obj, nullptr);
             EXPECT_EQ(obj->Name, "Chapter");
             EXPECT_TRUE(f.Editor->CommandText.empty());
         }},
        {"data navigation does nothing in this control", [](TRichTextForm&) {}, 1536, 1, kOn,
         [](TRichTextForm& f) {
             EXPECT_EQ(f.Par(0)->GetPlainText(), u"Plain words here");
             // The click is still mirrored in the mask although no action follows, and nothing
             // takes the button up again.
             EXPECT_TRUE(f.Editor->IsCommandDown(1536, 1));
         }},
    };
    return cases;
}

TEST(RichTextCommands, EachCommandChangesTheDocumentAndTheMasks) {
    for (const TCommandCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        // A new form for every case keeps the text, the masks and the selection of one command
        // away from the next.
        TRichTextForm f;
        c.Fixture(f);
        // Group 2560 is the one that gets a text, since its case names an object by it; the other
        // groups run with an empty one.
        f.Run(c.Group, c.Number, c.State, c.Group == 2560 ? "Chapter" : "");
        c.Expect(f);
        EXPECT_TRUE(f.Editor->CommandText.empty());
    }
}

TEST(RichTextCommands, ZoomStepsByTheZoomRange) {
    struct TZoom {
        int32_t From;
        int32_t Number;
        int32_t To;
    };
    // Number 5 zooms in and 6 zooms out, with steps that grow with the zoom: 20 up from 200 but 30
    // up from 220, and 10 down from 80 but 50 down from 250. The way back can differ, as 220 goes
    // to 250 but 250 goes to 200. 999 stops at 1000, and 10 goes no lower.
    const TZoom kZooms[] = {{100, 5, 120}, {200, 5, 220},  {220, 5, 250},
                            {90, 5, 100},  {999, 5, 1000}, {100, 6, 80},
                            {250, 6, 200}, {80, 6, 70},    {10, 6, 10}};
    TRichTextForm f;
    for (const TZoom& z : kZooms) {
        SCOPED_TRACE(std::to_string(z.From) + " " + std::to_string(z.Number));
        // Fitting to the width is switched on first and the starting zoom set after it, so that
        // the step begins at z.From; a step by hand must leave the automatic zoom off.
        f.Editor->SetAutoZoom(TLXOAutoZoom::lxoAutoZoomWidth);
        f.Editor->SetZooming(z.From);
        EXPECT_EQ(f.Run(1280, z.Number, kOn), 0);
        EXPECT_EQ(f.Editor->Zooming(), z.To);
        EXPECT_EQ(f.Editor->AutoZoom(), TLXOAutoZoom::lxoAutoZoomOff);
        EXPECT_FALSE(f.Editor->IsCommandDown(1280, z.Number));
    }
}

// Ctrl held as the platform's keyboard state: a real press at the editor.
struct TCtrlHeld {
    TCtrlHeld() {
        TUiDriver::Key(kCtrlKey, kCtrlModifier, u"", true);
        // The key event has to be processed before the keyboard state shows it.
        TRichTextForm::Settle();
        // The high bit of GetKeyState means that the key is down. An ASSERT cannot be used in a
        // constructor, because it returns from the function with a value-less return.
        EXPECT_NE(platform::GetKeyState(platform::VK_CONTROL) & 0x8000, 0);
    }
    // Releasing in the destructor frees the key however the block is left; a key left down would
    // change the commands of later tests.
    ~TCtrlHeld() {
        TUiDriver::Key(kCtrlKey, 0, u"", false);
        TRichTextForm::Settle();
    }
};

TEST(RichTextCommands, CtrlRestartsNumbersAndInsertsRowsAbove) {
    TRichTextForm f;
    f.Caret(10, 2);
    {
        // Lives just as long as the inner block, so Ctrl is up again before the caret is moved and
        // the results are read.
        TCtrlHeld ctrl;
        f.Run(2304, 2, kOn);
    }
    EXPECT_EQ(f.ParAttr(10, AttrCode::NumberStyle), f.ParAttr(8, AttrCode::NumberStyle));
    EXPECT_EQ(f.ParAttr(10, AttrCode::NumberStart), 1);

    f.Caret(13, 1);
    {
        TCtrlHeld ctrl;
        f.Run(2048, 8, kOn);
    }
    EXPECT_EQ(f.Par(11)->RowCount(), 3);
    EXPECT_TRUE(f.Par(12)->FirstCell()->IsBlank());
    // The new blank row takes the paragraphs 12 to 14, a row and its two cells, and pushes the old
    // first row from 12 to 15.
    EXPECT_EQ(f.Par(15)->FirstCell()->GetPlainText(), u"Cell A");
}

TEST(RichTextCommands, SplitCellOnlyForCombinedCellsWhenTheOptionAsks) {
    TRichTextForm f;
    f.Editor->GetEngine()->EditOptionsEx.Include(lxoKeepCellsWhenCombiningCells);
    f.Caret(13, 1);
    EXPECT_TRUE(f.Editor->IsCommandEnabled(2048, 13));
    f.Editor->GetEngine()->EditOptionsEx.Include(lxoAllowSplitOfCombinedCellsOnly);
    // The caret is placed again after the option changed, so that the masks are worked out under
    // the new option.
    f.Caret(13, 1);
    EXPECT_FALSE(f.Editor->IsCommandEnabled(2048, 13));
    EXPECT_FALSE(f.Editor->IsCommandEnabled(2048, 14));
    f.Editor->SelectCell(f.Par(13), false);
    f.Editor->SelectCell(f.Par(14), true);
    f.Settle();
    // The cells were selected directly on the editor, so the refresh of the masks is asked for
    // here.
    f.Editor->DoCharAttrChanged();
    EXPECT_TRUE(f.Editor->IsCommandEnabled(2048, 14));
    // The cell after the caret's continues it as a merged cell.
    f.Par(14)->State().Include(kParHMergeCont);
    f.Caret(13, 1);
    EXPECT_TRUE(f.Editor->IsCommandEnabled(2048, 13));
    // Outside tables neither is enabled.
    f.Caret(0, 1);
    EXPECT_FALSE(f.Editor->IsCommandEnabled(2048, 13));
    EXPECT_FALSE(f.Editor->IsCommandEnabled(2048, 8));
    // Number 1 belongs to the same group but is not tied to a table, so the group as a whole stays
    // usable outside one.
    EXPECT_TRUE(f.Editor->IsCommandEnabled(2048, 1));
}

// The numbers 33 and 0 lie just outside 1 to 32, the bits of a mask. Number 0 stands for the whole
// group in SetCommandEnabled, but it cannot be executed.
TEST(RichTextCommands, ANumberOutsideTheGroupRaisesBeforeAnyChange) {
    TRichTextForm f;
    f.Caret(0, 1);
    std::string before;
    ASSERT_TRUE(f.Editor->SaveToString("LRX", false, before, false));
    const auto disabled = f.Editor->CommandDisabled;
    const auto down = f.Editor->CommandDown;
    uint8_t state = kOn;
    EXPECT_THROW(f.Editor->ExecuteCommand(nullptr, state, 0, 33, 256, "x"), platform::ERangeError);
    EXPECT_THROW(f.Editor->ExecuteCommand(nullptr, state, 0, 0, 2048, "x"), platform::ERangeError);
    std::string after;
    ASSERT_TRUE(f.Editor->SaveToString("LRX", false, after, false));
    // Comparing the saved text of the whole document catches a change anywhere in it, not just at
    // the caret.
    EXPECT_EQ(after, before);
    EXPECT_EQ(f.Editor->CommandDisabled, disabled);
    EXPECT_EQ(f.Editor->CommandDown, down);
    // The text "x" was passed along, so an empty CommandText shows that the refused call left
    // nothing of it behind.
    EXPECT_TRUE(f.Editor->CommandText.empty());
}

TEST(RichTextCommands, AnErrorReachesTheCallerAfterTheFinalSteps) {
    TRichTextForm f;
    TTestToolBar* bar = new TTestToolBar(f.Form.get());
    f.Editor->SetLXOToolBar(bar);
    std::string textDuring;
    f.Editor->OnOpenDialog = [&](platform::TObject*, TLXOCustomRtfEditDialog dialog, bool&) {
        EXPECT_EQ(dialog, TLXOCustomRtfEditDialog::lxodiaFind);
        // The caller's click is mirrored at once.
        EXPECT_TRUE(f.Editor->IsCommandDown(768, 6));
        // Copied while the command runs, because the final steps empty CommandText before the
        // caller gets the error.
        textDuring = f.Editor->CommandText;
        throw std::runtime_error("dialog failed");
    };
    int32_t refreshed = 0;
    f.Editor->OnCharacterAttrChange = [&](platform::TObject* sender, TLXOSetModeControl* attr) {
        EXPECT_EQ(sender, f.Editor);
        EXPECT_EQ(attr, f.Editor->Attr());
        ++refreshed;
    };
    uint8_t state = kOn;
    EXPECT_THROW(f.Editor->ExecuteCommand(nullptr, state, 0, 6, 768, "needle"), std::runtime_error);
    EXPECT_EQ(textDuring, "needle");
    EXPECT_TRUE(f.Editor->CommandText.empty());
    EXPECT_FALSE(f.Editor->IsCommandDown(768, 6));
    // The toolbar must have been told as well: at() fails if the bar has no entry for this
    // command.
    EXPECT_FALSE(bar->Down.at({768, 6}));
    // Exactly one refresh is expected, although the command ended with an exception.
    EXPECT_EQ(refreshed, 1);
}

TEST(RichTextCommands, StateZeroChangesNoMaskButRefreshes) {
    TRichTextForm f;
    f.Caret(1, 2);
    EXPECT_TRUE(f.Editor->IsCommandDown(256, 2));
    // Paragraph 0 has no styles, so from here on the bold button ought to be up.
    f.Caret(0, 2);
    // A stale bit that the refresh corrects.
    f.Editor->CommandDown[1] |= 2;
    int32_t refreshed = 0;
    f.Editor->OnCharacterAttrChange = [&](platform::TObject*, TLXOSetModeControl*) { ++refreshed; };
    EXPECT_EQ(f.Run(256, 3, 0), 0);
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(f.Editor->IsCommandDown(256, 2));
    EXPECT_FALSE(f.Editor->IsCommandDown(256, 3));
    // The command's own style must be missing too: State 0 neither sets nor clears it, it just
    // brings the masks back in line with the document.
    EXPECT_EQ(WritingStyles(f) & 2, 0);
}

TEST(RichTextCommands, AWholeGroupIsEnabledAndDisabledAtOnce) {
    TRichTextForm f;
    TTestToolBar* bar = new TTestToolBar(f.Form.get());
    f.Editor->SetLXOToolBar(bar);
    f.Editor->SetCommandEnabled(2560, 0, false);
    // Entry 10 is 2560 / 256. 0x0FFFFFFF has its 28 low bits set, which covers the numbers 1 to
    // 28, so 29 is untouched by switching the group off.
    EXPECT_EQ(f.Editor->CommandDisabled[10], 0x0FFFFFFFu);
    EXPECT_FALSE(f.Editor->IsCommandEnabled(2560, 28));
    EXPECT_TRUE(f.Editor->IsCommandEnabled(2560, 29));
    // The bar gets the change under number 0, the whole group, and not just number by number.
    EXPECT_FALSE(bar->Enabled.at({2560, 0}));
    f.Editor->SetCommandEnabled(2560, 0, true);
    EXPECT_EQ(f.Editor->CommandDisabled[10], 0u);
    EXPECT_TRUE(bar->Enabled.at({2560, 0}));
    EXPECT_EQ(bar->Reserved, 0);
    EXPECT_TRUE(f.Editor->SetCommandDown(2560, 4, true));
    EXPECT_TRUE(bar->Down.at({2560, 4}));
}

TEST(RichTextCommands, PrintCommandsFollowThePrinterAndTheSecurityModes) {
    int32_t dialogs = 0;
    {
        // No printer at all (the window system's list always has the PDF
        // file printer); then one.
        richtext::testing::TPrinterDouble none;
        TRichTextForm f;
        // Answered by the handler, so that the control's own dialog stays
        // closed.
        f.Editor->OnOpenDialog = [&](platform::TObject*, TLXOCustomRtfEditDialog, bool& result) {
            ++dialogs;
            result = true;
        };
        f.Caret(0, 1);
        for (int32_t n : {1, 2, 9}) EXPECT_FALSE(f.Editor->IsCommandEnabled(1280, n)) << n;
        none.Add("Office", {});
        // Adding a printer is followed by a caret move, so that the masks are worked out with the
        // new list.
        f.Caret(0, 1);
        for (int32_t n : {1, 2, 9}) EXPECT_TRUE(f.Editor->IsCommandEnabled(1280, n)) << n;
        f.Run(1280, 9, kOn);
        EXPECT_EQ(dialogs, 1);
        f.Editor->SecurityOptions.Include(TLXOSecurityMode::lxoSecDontUseGlobalSettings);
        f.Editor->SecurityOptions.Include(TLXOSecurityMode::lxoSecNoPrintDialog);
        f.Caret(0, 1);
        for (int32_t n : {1, 2, 9}) EXPECT_FALSE(f.Editor->IsCommandEnabled(1280, n)) << n;
        f.Run(1280, 9, kOn);
        // The count stays at 1: a disabled command opens no dialog even when it is run directly.
        EXPECT_EQ(dialogs, 1);
    }
}

TEST(RichTextCommands, FileCommandsAskTheDialogsInOrder) {
    TRichTextForm f;
    std::vector<TLXOCustomRtfEditDialog> asked;
    // What the handler reports back: true means that it dealt with the dialog, false leaves the
    // matter to the control.
    bool answer = true;
    f.Editor->OnOpenDialog = [&](platform::TObject*, TLXOCustomRtfEditDialog d, bool& result) {
        asked.push_back(d);
        result = answer;
    };
    using D = TLXOCustomRtfEditDialog;
    f.Run(1024, 5, kOn);
    EXPECT_EQ(asked, (std::vector<D>{D::lxodiaCanClose, D::lxoStartSave, D::lxoStartNewDocument}));
    asked.clear();
    // Unanswered, the control's own question lets an unchanged text go and
    // empties it.
    answer = false;
    // With the text marked as unchanged the control's own question can let it go; the handler no
    // longer answers for it.
    f.Editor->SetModified(false);
    f.Run(1024, 2, kOn);
    EXPECT_EQ(asked, (std::vector<D>{D::lxodiaCanClose, D::lxoStartNewDocument}));
    EXPECT_FALSE(f.Editor->IsCommandDown(1024, 2));
    asked.clear();
    f.Editor->SetReadonly(true);
    f.Run(768, 7, kOn);
    f.Run(256, 2, kOn);
    // In a read-only editor neither command gets as far as asking for a dialog, and the Bold
    // command leaves the writing attributes alone.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(WritingStyles(f) & 1, 0);
}

TEST(EditorOrFocused, TheGivenEditorElseTheFocusedOne) {
    TRichTextForm f;
    f.Editor->SetFocus();
    TRichTextForm::Settle();
    EXPECT_EQ(EditorOrFocused(nullptr), f.Editor);
    // This editor is not the focused one, so getting it back shows that the argument wins over the
    // focus.
    std::unique_ptr<TLXOCustomRtfEdit> other = TLXOCustomRtfEdit::CreateOffscreen();
    EXPECT_EQ(EditorOrFocused(other.get()), other.get());
    EXPECT_TRUE(HasEditorOrFocused(nullptr));
}

}  // namespace
}  // namespace richtext_test
