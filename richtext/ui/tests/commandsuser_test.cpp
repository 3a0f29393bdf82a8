// The command states as a user meets them: a toolbar and actions linked to
// the control, the caret moved by real key presses and text selected with
// the mouse through bold, centred, bulleted, outlined, numbered and table
// text, the masks, the toolbar's calls and the actions' states compared
// with the page after every move; the clipboard actions giving up their
// shortcut while another control has the focus; and a new user's run
// through typing, selecting, Bold, Center, Bullets, Zoom In and Insert Row,
// with screenshots kept as goldens, the page saved in the native format and
// Undo taking the edits back one by one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/imagefile.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/stdctrls.h"
#include "richtext/editor/tests/printer_double.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/document.h"
#include "richtext/ui/tests/command_fixture.h"

namespace commandsuser_test {
namespace {

using namespace richtext;
using platform::TMouseButton;
using platform::TUiDriver;
using richtext::testing::TRichTextForm;
using richtext::testing::TTestAction;
using richtext::testing::TTestToolBar;
using TMouse = TUiDriver::TMouseAction;

// Key codes and modifier bits in Qt's numbering. Modifiers can be combined with |, as the word
// selection further down does.
constexpr int32_t kHome = 0x01000010;
constexpr int32_t kRight = 0x01000014;
constexpr int32_t kDown = 0x01000015;
constexpr int32_t kShift = 0x02000000;
constexpr int32_t kCtrl = 0x04000000;

// The window point in the middle of the line at (Par, Pos), just right of
// the position's left edge.
platform::TPoint PointAt(TRichTextForm& f, TParagraph* par, int32_t pos) {
    int32_t entry = 0, x = 0, y = 0, xb = 0, yb = 0;
    const int32_t flags = TLXORTFEnginePaint::kPosWindowRelative;
    TLXORTFEnginePaint& e = *f.Editor->GetEngine();
    // Asks twice for the same position, once for the line's top and once for its bottom, and aims
    // halfway between. With a top of 40 and a bottom of 58 the point lies at 49, well inside the
    // line whatever its font size.
    EXPECT_TRUE(e.PositionToWindow(par->Block(), par, pos, entry, x, y, flags));
    EXPECT_TRUE(e.PositionToWindow(par->Block(), par, pos, entry, xb, yb,
                                   flags | TLXORTFEnginePaint::kPosLineBottom));
    return {x + 1, (y + yb) / 2};
}

// Selects as a hand would: press, a stop halfway, the end point, release. Equal end points make it
// a plain click that only places the caret. The messages are processed before it returns, so the
// states can be read at once.
void Drag(TRichTextForm& f, platform::TPoint from, platform::TPoint to) {
    TUiDriver::Mouse(*f.Editor, TMouse::maPress, TMouseButton::mbLeft, from.X, from.Y);
    TUiDriver::Mouse(*f.Editor, TMouse::maMove, TMouseButton::mbLeft, (from.X + to.X) / 2,
                     (from.Y + to.Y) / 2);
    TUiDriver::Mouse(*f.Editor, TMouse::maMove, TMouseButton::mbLeft, to.X, to.Y);
    TUiDriver::Mouse(*f.Editor, TMouse::maRelease, TMouseButton::mbLeft, to.X, to.Y);
    TRichTextForm::Settle();
}

// The reverse of TRichTextForm::Par: the paragraph's place in document order, with tables, rows
// and cells counted. Gives -1 for null or for a paragraph that is not on the page.
int32_t IndexOf(TRichTextForm& f, TParagraph* par) {
    int32_t i = 0;
    for (TParagraph* p = f.Par(0); p; p = p->NextPar(), ++i)
        if (p == par) return i;
    return -1;
}

// What the page shows at the caret of each paragraph.
struct TParStates {
    // Plain bool members, so that a TLinked entry can name the one that decides its command
    // through a pointer to member.
    bool Bold, Center, Bullets, Numbers, Outline, Table, Protected;
    const char* Font;
};
// Keyed by the paragraph's index on the fixture's page. 11, 12 and 15 have no entry because they
// are the table and its rows, where the caret never belongs; a caret found there fails the lookup
// in the key test.
const std::map<int32_t, TParStates>& PageStates() {
    static const std::map<int32_t, TParStates> states = {
        {0, {false, false, false, false, false, false, false, "Arial"}},
        {1, {true, false, false, false, false, false, false, "Courier New"}},
        {2, {false, true, false, false, false, false, false, "Arial"}},
        {3, {false, false, true, false, false, false, false, "Arial"}},
        {4, {false, false, true, false, false, false, false, "Arial"}},
        {5, {false, false, false, false, false, false, false, "Arial"}},
        {6, {false, false, false, false, false, false, false, "Arial"}},
        {7, {false, false, false, false, true, false, false, "Arial"}},
        {8, {false, false, false, true, false, false, false, "Arial"}},
        {9, {false, false, false, false, false, false, false, "Arial"}},
        {10, {false, false, false, false, false, false, false, "Arial"}},
        {13, {false, false, false, false, false, true, false, "Arial"}},
        {14, {false, false, false, false, false, true, false, "Arial"}},
        {16, {false, false, false, false, false, true, true, "Arial"}},
        {17, {false, false, false, false, false, true, false, "Arial"}},
        {18, {false, false, false, false, false, false, false, "Arial"}},
    };
    return states;
}

// The commands the test actions and the table follow, with the state that
// decides them.
struct TLinked {
    // Ties one command to the page state that decides it. In the key test a null Down expects the
    // command to be up in every paragraph, and a null Enabled expects it to be enabled in every
    // paragraph.
    int32_t Group, Number;
    bool TParStates::*Down;  // nullptr: the down bit is not checked
    bool TParStates::*Enabled;
};
// For example 256/2 must show down only where Bold is set, which is paragraph 1, and 2048/8 must
// be enabled only in the cells 13, 14, 16 and 17.
const TLinked kLinked[] = {
    {256, 2, &TParStates::Bold, nullptr},     {512, 4, &TParStates::Center, nullptr},
    {2304, 1, &TParStates::Bullets, nullptr}, {2304, 2, &TParStates::Numbers, nullptr},
    {2304, 5, &TParStates::Outline, nullptr}, {256, 11, &TParStates::Protected, nullptr},
    {2048, 8, nullptr, &TParStates::Table},   {2048, 9, nullptr, &TParStates::Table},
    {2048, 12, nullptr, &TParStates::Table},
};

// The fixture's form with a recording toolbar and one action per watched command. The base
// constructor has already loaded the page, so the toolbar and the actions join an editor that is
// in use and must be brought up to date afterwards.
struct TLinkedForm : TRichTextForm {
    TLinkedForm() {
        Bar = new TTestToolBar(Form.get());
        Bar->SetParent(Form.get());
        Bar->SetBounds(0, 0, 10, 10);
        List = new platform::TCustomActionList(Form.get());
        // The actions go into the list before the editor gets it, so it meets a complete list. The
        // 768 commands cover the clipboard, the selection and undo; 1280/1 is printing.
        for (const TLinked& l : kLinked) Add(l.Group, l.Number);
        for (int32_t n : {1, 2, 3, 5, 9, 11, 12}) Add(768, n);
        Add(1280, 1);
        Editor->SetLXOToolBar(Bar);
        Editor->SetActionList(List);
        // What the editor gaining the focus does.
        Editor->FocusChanged(true);
        Settle();
    }
    // The form is the action's owner; the map only keeps a pointer for finding it again by group
    // and number.
    TTestAction* Add(int32_t group, int32_t number) {
        auto* action = new TTestAction(Form.get(), group, number);
        action->SetActionList(List);
        Actions[{group, number}] = action;
        return action;
    }
    // Throws std::out_of_range for a command without an action, which is why ExpectShown looks
    // with count first.
    TTestAction* Action(int32_t group, int32_t number) { return Actions.at({group, number}); }
    // The masks, the toolbar's last calls and the actions agree on Command.
    void ExpectShown(int32_t group, int32_t number, bool down, bool enabled) {
        SCOPED_TRACE(std::to_string(group) + "/" + std::to_string(number));
        EXPECT_EQ(Editor->IsCommandDown(group, number), down);
        EXPECT_EQ(Editor->IsCommandEnabled(group, number), enabled);
        // A command the toolbar was never told about counts as up, and below as enabled, because
        // the control may leave out calls that change nothing.
        auto d = Bar->Down.find({group, number});
        EXPECT_EQ(d != Bar->Down.end() && d->second, down);
        auto e = Bar->Enabled.find({group, number});
        EXPECT_EQ(e == Bar->Enabled.end() || e->second, enabled);
        // Some commands, such as 512/1 and 256/1, have no action here and are checked by the masks
        // and the toolbar alone.
        if (Actions.count({group, number})) {
            TTestAction* a = Action(group, number);
            EXPECT_EQ(a->Checked(), down);
            EXPECT_EQ(a->Enabled(), enabled);
            EXPECT_EQ(a->Control, Editor);
        }
    }
    TTestToolBar* Bar = nullptr;
    platform::TCustomActionList* List = nullptr;
    std::map<std::pair<int32_t, int32_t>, TTestAction*> Actions;
};

// Walks the caret down the page with real key presses and, at each stop, compares the masks, the
// toolbar and the actions with the table of expected states.
TEST(CommandStatesAsAUser, TheCaretMovedByKeysCarriesEveryStateAlong) {
    richtext::testing::TPrinterDouble printers;
    // One printer has to exist, or the print command would be disabled and the check of 1280/1
    // below would fail.
    printers.Add("Office", {});
    TLinkedForm f;
    EXPECT_EQ(f.Bar->EditBox, f.Editor);
    EXPECT_EQ(f.Action(256, 2)->Caption(), u"256/2");
    TUiDriver::KeyClick(kHome, kCtrl, u"");
    TRichTextForm::Settle();
    // The actions' idle update, as after the focus came.
    f.List->UpdateActions();
    std::set<int32_t> visited;
    // A caret that got stuck must not loop for ever, hence the limit. The page has 16 paragraphs
    // that can hold the caret, so 20 steps are enough to reach "End", where the loop breaks off.
    for (int32_t step = 0; step < 20; ++step) {
        const int32_t at = IndexOf(f, f.Editor->GetCursor()->CaretPar);
        SCOPED_TRACE("paragraph " + std::to_string(at));
        auto it = PageStates().find(at);
        // Without a table entry there is nothing to compare with. A caret outside the listed
        // paragraphs, or an index of -1, ends the test here before the iterator is used.
        ASSERT_NE(it, PageStates().end());
        visited.insert(at);
        const TParStates& s = it->second;
        for (const TLinked& l : kLinked)
            f.ExpectShown(l.Group, l.Number, l.Down ? s.*(l.Down) : false,
                          l.Enabled ? s.*(l.Enabled) : true);
        // These two stand for the absence of the others: 512/1 is down wherever the text is not
        // centred, and 256/1 wherever it is neither bold nor protected.
        f.ExpectShown(512, 1, !s.Center, true);
        f.ExpectShown(256, 1, !s.Bold && !s.Protected, true);
        f.ExpectShown(1280, 1, false, true);
        // Nothing selected: the selection commands are off.
        for (int32_t n : {1, 2, 5, 11}) f.ExpectShown(768, n, false, false);
        // Values are kept per tool kind: 1 carries the font name as text and 2 the size as a
        // number. The page's 1100 hundredths arrive as 11.
        EXPECT_EQ(f.Bar->Values.at(1).first, s.Font);
        EXPECT_EQ(f.Bar->Values.at(2).second, 11);
        // No colours, shading or paragraph style on the page.
        for (int32_t kind : {3, 4, 10}) EXPECT_EQ(f.Bar->Values.at(kind).second, 0) << kind;
        EXPECT_EQ(f.Bar->Values.at(5).first, "");
        EXPECT_EQ(f.Bar->Values.at(12).first, "");
        if (at == 18) break;
        TUiDriver::KeyClick(kDown, 0, u"");
        TRichTextForm::Settle();
    }
    // The loop only checks paragraphs it comes to, so a caret that jumped over some would go
    // unnoticed without this list.
    for (int32_t must : {1, 2, 3, 7, 8, 18}) EXPECT_TRUE(visited.count(must)) << must;
    // Moving down passes through one cell of each row, and which column that is depends on the
    // caret's horizontal position.
    EXPECT_TRUE(visited.count(13) || visited.count(14));
    EXPECT_TRUE(visited.count(16) || visited.count(17));
    EXPECT_GT(f.Bar->ToolsUpdatedCount, 0);
}

TEST(CommandStatesAsAUser, SelectingWithTheMouseEnablesTheSelectionCommands) {
    // No printer at all (the window system's list always has the PDF file
    // printer).
    richtext::testing::TPrinterDouble none;
    TLinkedForm f;
    // What other programs or tests left on the clipboard could enable Paste, so it is emptied
    // before the first check of 768/3.
    platform::Clipboard().Clear();
    f.Caret(0, 0);
    f.Editor->SetFocus();
    TRichTextForm::Settle();
    // Covers the four letters of "Bold", all in one font and one style, so the font and the Bold
    // state are the same for the whole selection.
    Drag(f, PointAt(f, f.Par(1), 0), PointAt(f, f.Par(1), 4));
    ASSERT_TRUE(f.Editor->HasSelection());
    for (int32_t n : {1, 2, 5, 11}) f.ExpectShown(768, n, false, true);
    f.ExpectShown(256, 2, true, true);
    f.ExpectShown(256, 1, false, true);
    EXPECT_EQ(f.Bar->Values.at(1).first, "Courier New");
    f.ExpectShown(768, 3, false, false);

    // Across two paragraphs of different fonts: no common font.
    Drag(f, PointAt(f, f.Par(0), 2), PointAt(f, f.Par(1), 3));
    ASSERT_TRUE(f.Editor->HasSelection());
    // Two blanks stand for a selection without a common font; an empty text is not the same thing.
    // Bold shows up here because only the second part of the selection has it.
    EXPECT_EQ(f.Bar->Values.at(1).first, "  ");
    f.ExpectShown(256, 2, false, true);

    // Copy by its shortcut: Paste follows the clipboard.
    f.Action(768, 1)->LoadShortCut(platform::scCtrl | 'C');
    f.List->UpdateActions();
    // The text "\x03" is the control character a real Ctrl+C brings along. The shortcut has to
    // catch the key, or the clipboard stays empty and Paste disabled.
    TUiDriver::KeyClick('C', kCtrl, u"\x03");
    TRichTextForm::Settle();
    f.ExpectShown(768, 3, false, true);

    // Undo and Redo follow the undo stack.
    f.Editor->GetRTFData()->ClearUndo();
    f.Caret(0, 5);
    f.Editor->DoUndoStateChanged();
    f.List->UpdateActions();
    f.ExpectShown(768, 9, false, false);
    TUiDriver::Type("x");
    TRichTextForm::Settle();
    // The actions follow at their next update.
    f.List->UpdateActions();
    f.ExpectShown(768, 9, false, true);
    f.ExpectShown(768, 12, false, false);
    // Undone through the action and not the editor, so the way from an action to the command is
    // covered too. The step then moves over to Redo, and the text must be what it was before the
    // letter.
    EXPECT_TRUE(f.Action(768, 9)->Execute());
    TRichTextForm::Settle();
    f.List->UpdateActions();
    f.ExpectShown(768, 12, false, true);
    EXPECT_EQ(f.Par(0)->GetPlainText(), u"Plain words here");
    // The print command without a printer.
    f.ExpectShown(1280, 1, false, false);
}

// While a second control has the focus, a Ctrl+C bound to the editor's Copy would take the key
// away from it. So the action must drop its shortcut on losing the focus and get it back later.
TEST(CommandStatesAsAUser, ClipboardActionsGiveUpTheirShortcutWhileUnfocused) {
    TLinkedForm f;
    auto* edit = new platform::TEdit(f.Form.get());
    edit->SetParent(f.Form.get());
    edit->SetAlign(platform::TAlign::alNone);
    edit->SetBounds(0, 0, 120, 24);
    edit->SetTabStop(true);
    TTestAction* copy = f.Action(768, 1);
    copy->LoadShortCut(platform::scCtrl | 'C');
    f.Select(0, 0, 0, 5);
    f.List->UpdateActions();
    EXPECT_TRUE(copy->Enabled());
    EXPECT_EQ(copy->ShortCut(), platform::scCtrl | 'C');

    // The actions are not updated by the focus change alone in this test, so UpdateActions follows
    // each move of the focus.
    edit->SetFocus();
    TRichTextForm::Settle();
    ASSERT_FALSE(f.Editor->Focused());
    f.List->UpdateActions();
    EXPECT_FALSE(copy->Enabled());
    EXPECT_EQ(copy->ShortCut(), 0);
    // Ctrl+C now reaches the edit.
    std::vector<uint16_t> keys;
    edit->OnKeyDown = [&](platform::TObject*, uint16_t& key, platform::TShiftState) {
        keys.push_back(key);
    };
    TUiDriver::KeyClick('C', kCtrl, u"\x03");
    TRichTextForm::Settle();
    // Exactly one key press with C: none would mean the action still took it, two that it was
    // delivered twice.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 'C'), 1);
    // Other commands keep their shortcut and state.
    EXPECT_TRUE(f.Action(768, 11)->Enabled());

    f.Editor->SetFocus();
    TRichTextForm::Settle();
    f.List->UpdateActions();
    // Copy needs a selection, so its being enabled again also shows that the five selected letters
    // outlived the change of focus.
    EXPECT_TRUE(copy->Enabled());
    EXPECT_EQ(copy->ShortCut(), platform::scCtrl | 'C');
}

// Sends each kind of tool value straight to ApplyToolValue, as a combo box does, and reads the
// result back from the text. Kind is passed by reference and tells whether the value was taken: it
// comes back as 0 then and unchanged otherwise.
TEST(CommandStatesAsAUser, ToolValuesApplyToTheSelectionOrTheWritingAttributes) {
    TRichTextForm f;
    TLXOSetModeControl& a = *f.Editor->Attr();
    std::vector<TLXOCustomRtfEditDialog> dialogs;
    f.Editor->OnOpenDialog = [&](platform::TObject*, TLXOCustomRtfEditDialog d, bool&) {
        dialogs.push_back(d);
    };
    // Kind is a copy of the caller's number, so ApplyToolValue can write to it, and returning it
    // lets a test see what was written.
    auto apply = [&](uint8_t kind, int32_t value, const std::string& text) {
        f.Editor->ApplyToolValue(nullptr, kind, value, text);
        TRichTextForm::Settle();
        return kind;
    };
    f.Select(0, 0, 0, 5);
    EXPECT_EQ(apply(1, 0, "Courier New"), 0);
    EXPECT_EQ(apply(2, 18, "18"), 0);
    EXPECT_EQ(apply(3, 2, ""), 0);
    EXPECT_EQ(apply(4, 5, ""), 0);
    // Selects the same letters again so that the attributes read below come from the text itself
    // and not from values kept since the calls.
    f.Select(0, 0, 0, 5);
    EXPECT_EQ(a.GetFontName(), "Courier New");
    EXPECT_FLOAT_EQ(a.GetFontSize(), 18.0f);
    EXPECT_EQ(a.GetColorNr(), 2);
    EXPECT_EQ(a.GetBKColorNr(), 5);
    // Colour 0 means no background colour, so applying it takes the earlier 5 away.
    apply(4, 0, "");
    f.Select(0, 0, 0, 5);
    EXPECT_EQ(a.GetBKColorNr(), 0);

    // Paragraph styles by name and the three entries of the list.
    f.Caret(6, 1);
    apply(12, 0, "Quote");
    EXPECT_EQ(f.Editor->GetCurrentStyleName(), "Quote");
    // Kind 5 accepts a style name as kind 12 does. "<default>" is no style but removes the
    // paragraph's style, so the current name becomes empty.
    apply(5, 0, "<default>");
    EXPECT_EQ(f.Editor->GetCurrentStyleName(), "");
    // The two edit entries change nothing in the text; they ask for a dialog through OnOpenDialog.
    // The order of the calls is checked as well.
    apply(12, 0, "<Edit Style...>");
    apply(12, 0, "<New Style...>");
    EXPECT_EQ(dialogs, (std::vector<TLXOCustomRtfEditDialog>{
                           TLXOCustomRtfEditDialog::lxodiaEditCurrentStyle,
                           TLXOCustomRtfEditDialog::lxodiaCreateNewStyle}));

    // The paragraph colour: the caret paragraph, then a selection.
    apply(10, 3, "");
    EXPECT_EQ(f.ParAttr(6, AttrCode::FGColor), 3);
    EXPECT_EQ(f.ParAttr(6, AttrCode::BGColor), 3);
    // A paragraph colour is stored as full shading: both colours get the same index and the
    // shading value is 100, so the area is filled evenly.
    EXPECT_EQ(f.ParAttr(6, AttrCode::ShadingValue), 100);
    EXPECT_EQ(f.ParAttr(6, AttrCode::ShadingType), 0);
    // Removing the colour must delete the attributes, not set them to 0. -999 is the default
    // ParAttr returns for an attribute that is not there, so it tells the two cases apart.
    apply(10, 0, "");
    for (uint8_t code :
         {AttrCode::FGColor, AttrCode::BGColor, AttrCode::ShadingValue, AttrCode::ShadingType})
        EXPECT_EQ(f.ParAttr(6, code, -999), -999) << int(code);
    // The selection ends after three letters of paragraph 7, yet the colour belongs to whole
    // paragraphs, so both 6 and 7 must have it completely.
    f.Select(6, 0, 7, 3);
    apply(10, 4, "");
    for (int32_t par : {6, 7}) {
        EXPECT_EQ(f.ParAttr(par, AttrCode::FGColor), 4);
        EXPECT_EQ(f.ParAttr(par, AttrCode::ShadingValue), 100);
    }
    f.Select(6, 0, 7, 3);
    apply(10, 0, "");
    EXPECT_EQ(f.ParAttr(7, AttrCode::FGColor, -999), -999);
    // Alignment; a value outside 0-3 is ignored.
    f.Caret(0, 1);
    apply(11, 2, "");
    EXPECT_EQ(f.ParAttr(0, AttrCode::Alignment), 2);
    // 7 is no alignment, so the 2 set just before has to remain.
    apply(11, 7, "");
    EXPECT_EQ(f.ParAttr(0, AttrCode::Alignment), 2);

    // Nothing on a read-only control; Kind stays.
    f.Editor->SetReadonly(true);
    f.Caret(0, 1);
    // The control refuses the value when it is read-only, and the kind coming back as 11 instead
    // of 0 tells the caller so.
    EXPECT_EQ(apply(11, 3, ""), 11);
    EXPECT_EQ(f.ParAttr(0, AttrCode::Alignment), 2);
    f.Select(0, 0, 0, 5);
    apply(1, 0, "Arial");
    f.Select(0, 0, 0, 5);
    // Still the font applied at the start of the test, so the attempt with Arial had no effect on
    // the selection either.
    EXPECT_EQ(a.GetFontName(), "Courier New");
}

// ---- A new user's run ----

std::string TempPath(const std::string& name) {
    // Uses the directory named by TMPDIR and falls back to /tmp when the variable is not set.
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/commandsuser_" +
           name;
}

std::string GoldenPath(const std::string& name) {
    // The goldens lie in a folder next to this source file. If the path has no slash, npos + 1
    // wraps to 0 and the folder is taken relative to the current directory.
    const std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/') + 1) + "golden/" + name;
}

// Gives null when the file can't be opened or no image codec is registered, so the caller must
// check the result before using it.
std::unique_ptr<platform::TBitmap> ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!platform::ImageCodec()) return nullptr;
    return platform::ImageCodec()->Decode(platform::TImageFileKind::ifPNG, bytes.str());
}

// Saves the form's grab under /tmp and compares it with the golden of that
// name: the caret may blink, nothing else may differ.
void CompareWithGolden(TRichTextForm& f, const std::string& name) {
    auto grab = platform::GraphicsBackend().CreateBitmap();
    f.Form->GrabWindow(*grab);
    std::string bytes;
    ASSERT_TRUE(platform::ImageCodec()->Encode(*grab, platform::TImageFileKind::ifPNG, bytes));
    const std::string shot = TempPath(name);
    // Written before the golden is looked up, so the grab is there to look at even when the golden
    // is missing or has another size. The temporary stream closes the file at the end of the
    // statement.
    std::ofstream(shot, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
    std::unique_ptr<platform::TBitmap> golden = ReadPng(GoldenPath(name));
    if (!golden) {
        ADD_FAILURE() << "no golden " << GoldenPath(name) << "; the grab is " << shot;
        return;
    }
    // The sizes must agree first, because the loop reads both bitmaps with the grab's coordinates.
    ASSERT_EQ(golden->Width(), grab->Width());
    ASSERT_EQ(golden->Height(), grab->Height());
    int32_t differing = 0;
    // Adds 1 for each pixel whose 24 colour bits differ; the top byte is masked off. The limit of
    // 60 leaves room for a caret that is drawn in one picture and not in the other.
    for (int32_t y = 0; y < grab->Height(); ++y)
        for (int32_t x = 0; x < grab->Width(); ++x)
            differing += (grab->Pixel(x, y) & 0xFFFFFF) != (golden->Pixel(x, y) & 0xFFFFFF);
    EXPECT_LE(differing, 60) << "the grab is " << shot;
}

// Runs a command as a toolbar button does: switched off when it shows down.
void Click(TRichTextForm& f, int32_t group, int32_t number) {
    // Reads the state at the moment of the click, so clicking the same command twice switches it
    // on and off again.
    uint8_t state = f.Editor->IsCommandDown(group, number) ? lxoCmdDeselect : lxoCmdSelect;
    f.Editor->ExecuteCommand(f.Editor, state, 0, number, group, "");
    TRichTextForm::Settle();
}

TEST(CommandsAsANewUser, TypingFormattingAndATableRowAreSavedAndUndoneOneByOne) {
    const std::string page = TempPath("page.lrx");
    // The page goes through a real file here, so loading from disk is part of the run, unlike in
    // the fixture's own Load.
    std::ofstream(page, std::ios::binary | std::ios::trunc) << richtext::testing::CommandPage();
    TRichTextForm f(640, 480);
    f.Editor->ClearEx(false, false, true);
    ASSERT_TRUE(f.Editor->LoadFromFile(page, true, ""));
    // Loading must not count as an edit, or the undo steps at the end would not match the user's
    // actions.
    f.Editor->GetRTFData()->ClearUndo();
    f.Caret(0, 0);
    f.Editor->SetFocus();
    TRichTextForm::Settle();
    CompareWithGolden(f, "newuser_before.png");

    TUiDriver::KeyClick(kHome, kCtrl, u"");
    TUiDriver::Type("New ");
    TUiDriver::KeyClick(kHome, kCtrl, u"");
    // Extends the selection by one word to the right, the blank after it included, which is why
    // the selected text is "New " with four characters.
    TUiDriver::KeyClick(kRight, kShift | kCtrl, u"");
    TRichTextForm::Settle();
    ASSERT_EQ(f.Editor->GetSelText(), "New ");
    Click(f, 256, 2);
    Click(f, 512, 4);
    // Start and end are the same point, so this is a click: it places the caret in "Continue here"
    // and drops the selection, and the bullet then applies to that paragraph only.
    Drag(f, PointAt(f, f.Par(6), 2), PointAt(f, f.Par(6), 2));
    Click(f, 2304, 1);
    Click(f, 1280, 5);
    // The point is worked out only now because zooming in has moved the lines; one taken before it
    // would miss the cell.
    TUiDriver::Mouse(*f.Editor, TMouse::maPress, TMouseButton::mbLeft, PointAt(f, f.Par(13), 2).X,
                     PointAt(f, f.Par(13), 2).Y);
    TUiDriver::Mouse(*f.Editor, TMouse::maRelease, TMouseButton::mbLeft, PointAt(f, f.Par(13), 2).X,
                     PointAt(f, f.Par(13), 2).Y);
    TRichTextForm::Settle();
    ASSERT_EQ(f.Editor->GetCursor()->CaretPar, f.Par(13));
    Click(f, 2048, 8);
    EXPECT_EQ(f.Editor->Zooming(), 120);
    // Brings the caret back to the start and clears the selection, so that the picture does not
    // depend on where the last click was.
    f.Caret(0, 0);
    f.Editor->SetSelPosLen(0, 0, false);
    TRichTextForm::Settle();
    CompareWithGolden(f, "newuser_after.png");

    // The saved page holds every change.
    std::string saved;
    ASSERT_TRUE(f.Editor->SaveToString("LRX", false, saved, false));
    {
        // Loads the saved text into a second control, so the checks see only what the format kept
        // and nothing that lives in the first editor.
        TRichTextForm check;
        check.Load(saved);
        EXPECT_EQ(check.Par(0)->GetPlainText(), u"New Plain words here");
        EXPECT_EQ(check.ParAttr(0, AttrCode::Alignment), 1);
        check.Select(0, 0, 0, 3);
        // Style bit 1 is bold, the same bit the page sets in its bold character style. "New" must
        // have it and "Plain" must not, which shows that bold ended where the selection did.
        EXPECT_EQ(check.Editor->Attr()->GetStyleBits() & 1, 1);
        check.Select(0, 4, 0, 9);
        EXPECT_EQ(check.Editor->Attr()->GetStyleBits() & 1, 0);
        check.Caret(6, 1);
        EXPECT_EQ(check.Editor->Attr()->GetNumberingKind(), TLXONumberStyle::lxo_bullet);
        EXPECT_EQ(check.Par(11)->RowCount(), 3);
    }

    // Undo: the row, the bullet, the centring, the bold, the typing.
    auto undo = [&] {
        // Each call takes back one step. The zoom never appears among them although it was made
        // between the bullet and the row, so it is not an undoable edit.
        ASSERT_TRUE(f.Editor->Undo());
        TRichTextForm::Settle();
    };
    undo();
    EXPECT_EQ(f.Par(11)->RowCount(), 2);
    // The row is gone but the bullet remains, with the same number style as the page's own bullets
    // in paragraph 4.
    EXPECT_EQ(f.ParAttr(6, AttrCode::NumberStyle), f.ParAttr(4, AttrCode::NumberStyle));
    undo();
    // Unset and not 0: undo has to take the attribute away. The centring, an earlier step, must
    // still be there.
    EXPECT_EQ(f.ParAttr(6, AttrCode::NumberStyle, -999), -999);
    EXPECT_EQ(f.ParAttr(0, AttrCode::Alignment), 1);
    undo();
    EXPECT_EQ(f.ParAttr(0, AttrCode::Alignment, -999), -999);
    f.Select(0, 0, 0, 3);
    EXPECT_EQ(f.Editor->Attr()->GetStyleBits() & 1, 1);
    undo();
    f.Select(0, 0, 0, 3);
    EXPECT_EQ(f.Editor->Attr()->GetStyleBits() & 1, 0);
    EXPECT_EQ(f.Par(0)->GetPlainText(), u"New Plain words here");
    // "New " may have been recorded as one step or as one per letter, so up to four undos are
    // allowed, and the loop stops once the old text is back.
    for (int32_t i = 0; i < 4 && f.Par(0)->GetPlainText() != u"Plain words here"; ++i) undo();
    EXPECT_EQ(f.Par(0)->GetPlainText(), u"Plain words here");
}

}  // namespace
}  // namespace commandsuser_test
