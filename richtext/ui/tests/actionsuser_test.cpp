// The editor actions as a new user meets them: a form with a main menu over
// all the action classes, a toolbar of the platform's tool buttons showing
// some of them, and two editors with loaded help pages, worked by clicks
// and keys only. A word selected with the mouse and Bold pressed shows the
// button down, the caret clicked into plain text shows it up; Center from
// the menu, Bullets from the toolbar, Insert Row in a table and Undo; the
// other editor focused and the actions following it; Copy and Paste from
// the menu and by their shortcuts. The form's grab is kept as a golden.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/actnlist.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/ui/actions.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/grab_golden.h"

namespace actionsuser_test {
namespace {

using namespace richtext;
using platform::TMouseButton;
using platform::TUiDriver;
using TMouse = TUiDriver::TMouseAction;

constexpr int32_t kCtrl = 0x04000000;
constexpr int32_t kKeyC = 0x43;
constexpr int32_t kKeyV = 0x56;

void Settle() {
    for (int i = 0; i < 3; ++i) platform::Application().ProcessMessages();
}

// The second help page: a title, a bold line, a source and a target line.
const char* SecondPage() {
    return "<!Lettrix_Format V=610/>\n"
           "<div><cs nr=1 lxosty=[[CharFont:'Arial';CharFontSize:1100;]]/>"
           "<cs nr=2 lxosty=[[CharFont:'Arial';CharFontSize:1100;CharStyleMask:1;"
           "CharStyleON:1;]]/><c nr=1/>Working with pages</div>\n"
           "<div><c nr=2/>Strong words</div>\n"
           "<div><c nr=1/>Copy source text</div>\n"
           "<div><c nr=1/>Target:</div>\n";
}

// The form: menu bar, toolbar, two editors side by side sharing one action
// list of the action classes.
struct TActionsForm {
    TActionsForm() {
        TUiDriver::Start();
        if (TLettrixBasicEnviroment* env = GlobalEnviroment()) env->SharedBitmap().SetSize(0, 0);
        Form = std::make_unique<platform::TForm>(nullptr);
        Form->SetCaption(u"Help pages");
        Form->SetBounds(20, 20, 960, 560);
        List = new platform::TCustomActionList(Form.get());
        Menu = new platform::TMainMenu(Form.get());
        const int32_t barHeight = Menu->MenuBar()->Height();
        Bar = new platform::TToolBar(Form.get());
        Bar->SetParent(Form.get());
        Bar->SetBounds(0, barHeight, 960, 28);
        Bar->SetShowCaptions(true);
        Bar->SetButtonSize(66, 22);
        Left = MakeEditor(0, barHeight + 30);
        Right = MakeEditor(482, barHeight + 30);

        // Every action class, in the menus an application would give them.
        AddMenu(u"&File", {Make<TLXOANew>(), Make<TLXOAOpen>(), Make<TLXOASave>()});
        Undo = Make<TLXOAUndo>();
        Copy = Make<TLXOACopy>(static_cast<platform::TShortCut>(platform::scCtrl | 'C'));
        Paste = Make<TLXOAPaste>(static_cast<platform::TShortCut>(platform::scCtrl | 'V'));
        AddMenu(u"&Edit", {Undo, Make<TLXOARedo>(), Make<TLXOACut>(), Copy, Paste,
                           Make<TLXOASellAll>(), Make<TLXOADeleteText>(), Make<TLXOASearch>(),
                           Make<TLXOAReplace>(), Make<TLXOAHideSelection>()});
        Bold = Make<TLXOABold>();
        Center = Make<TLXOACenter>();
        Bullets = Make<TLXOABullets>();
        AddMenu(u"F&ormat",
                {Bold, Make<TLXOAItalic>(), Make<TLXOAUnderline>(), Make<TLXOAStrikeout>(),
                 Make<TLXOASuperscript>(), Make<TLXOASubscript>(), Make<TLXOALeft>(), Center,
                 Make<TLXOARight>(), Make<TLXOAJustified>(), Bullets, Make<TLXOANumbers>(),
                 Make<TLXOAIncIndent>(), Make<TLXOADecIndent>()});
        InsRow = Make<TLXOAInsRow>();
        AddMenu(u"&Table",
                {Make<TLXOACreateTable>(), InsRow, Make<TLXOADelRow>(), Make<TLXOAInsCol>(),
                 Make<TLXOADelCol>(), Make<TLXOASplitCells>(), Make<TLXOACombineCell>(),
                 Make<TLXOABLeft>(), Make<TLXOABTop>(), Make<TLXOABRight>(), Make<TLXOABBottom>()});
        AddMenu(u"&Insert",
                {Make<TLXOAInsertNumber>(), Make<TLXOAInsertField>(), Make<TLXOAEditHyperlink>()});
        AddMenu(u"T&ools",
                {Make<TLXOASpellcheck>(), Make<TLXOASpellAsYouGo>(), Make<TLXOAStartThesaurus>()});
        for (TLettrixCustomAction* action : std::vector<TLettrixCustomAction*>{
                 Bold, Find<TLXOAItalic>(), Find<TLXOAUnderline>(), Find<TLXOALeft>(), Center,
                 Find<TLXOARight>(), Bullets, Find<TLXOANumbers>(), InsRow, Undo, Copy, Paste}) {
            auto* button = new platform::TToolButton(Form.get());
            button->SetToolBar(Bar);
            button->SetAction(action);
            Buttons[action] = button;
        }
        // The actions' runs, counted.
        for (TLettrixCustomAction* action : Actions)
            action->AfterExecute = [this](platform::TObject* sender) {
                ++Runs[static_cast<TLettrixCustomAction*>(sender)];
            };

        Load(Left, "actionsuser_left.lrx", richtext::testing::CommandPage());
        Load(Right, "actionsuser_right.lrx", SecondPage());
        TUiDriver::ShowActive(*Form);
        Settle();
    }
    ~TActionsForm() { Form.reset(); }

    TLXORichText* MakeEditor(int32_t left, int32_t top) {
        auto* editor = new TLXORichText(Form.get());
        editor->SetParent(Form.get());
        editor->SetTabStop(true);
        editor->SetBounds(left, top, 478, 560 - top - 4);
        editor->GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
        editor->GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateRedo);
        editor->SetActionList(List);
        return editor;
    }
    // A help page written to a file and loaded as the host loads pages.
    void Load(TLXORichText* editor, const std::string& name, const std::string& page) {
        const std::string path = richtext::testing::GrabTempPath(std::to_string(::getpid()) + name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << page;
        editor->ClearEx(false, false, true);
        EXPECT_TRUE(editor->LoadFromFile(path, true, ""));
        editor->GetRTFData()->ClearUndo();
        editor->SetSelPosLen(0, 0, false);
        std::remove(path.c_str());
    }
    // An action of class T in the list; a clipboard action's shortcut is
    // streamed in, as a form's resource gives it.
    template <class T>
    T* Make(platform::TShortCut shortCut = 0) {
        auto* action = new T(Form.get());
        if (shortCut) {
            action->BeginLoad();
            action->SetShortCut(shortCut);
            action->EndLoad();
        }
        action->SetActionList(List);
        Actions.push_back(action);
        return action;
    }
    template <class T>
    T* Find() {
        for (TLettrixCustomAction* action : Actions)
            if (auto* found = dynamic_cast<T*>(action)) return found;
        return nullptr;
    }
    void AddMenu(const std::u16string& caption, std::vector<TLettrixCustomAction*> actions) {
        auto* top = new platform::TMenuItem(Form.get());
        top->SetCaption(caption);
        Menu->Items().Add(top);
        for (TLettrixCustomAction* action : actions) {
            auto* item = new platform::TMenuItem(Form.get());
            item->SetAction(action);
            top->Add(item);
            Items[action] = item;
        }
    }

    // The menu command of Action: its menu dropped down by a click on the
    // bar, then a click on its item.
    void ChooseFromMenu(TLettrixCustomAction* action) {
        platform::TMenuItem* item = Items.at(action);
        const int32_t index = item->Parent()->MenuIndex();
        const platform::TRect caption = Menu->BarItemRect(index);
        TUiDriver::Click(*Menu->MenuBar(), (caption.Left + caption.Right) / 2,
                         (caption.Top + caption.Bottom) / 2);
        Settle();
        ASSERT_EQ(Menu->DroppedIndex(), index);
        const platform::TRect r = Menu->DropDownItemRect(item);
        ASSERT_GT(r.Height(), 0);
        TUiDriver::Click(*Menu->MenuWindow(), 40, (r.Top + r.Bottom) / 2);
        Settle();
        EXPECT_EQ(Menu->DroppedIndex(), -1);
    }
    void Press(TLettrixCustomAction* action) {
        TUiDriver::ClickCenter(*Buttons.at(action));
        Settle();
    }

    TParagraph* Par(TLXORichText* editor, int32_t index) {
        TParagraph* p = editor->GetBodyBlock()->GetFirstPar();
        for (int32_t i = 0; p && i < index; ++i) p = p->NextPar();
        return p;
    }
    // The window point in the middle of the line at (Par, Pos).
    platform::TPoint PointAt(TLXORichText* editor, int32_t par, int32_t pos) {
        TParagraph* p = Par(editor, par);
        int32_t entry = 0, x = 0, y = 0, xb = 0, yb = 0;
        const int32_t flags = TLXORTFEnginePaint::kPosWindowRelative;
        TLXORTFEnginePaint& e = *editor->GetEngine();
        EXPECT_TRUE(e.PositionToWindow(p->Block(), p, pos, entry, x, y, flags));
        EXPECT_TRUE(e.PositionToWindow(p->Block(), p, pos, entry, xb, yb,
                                       flags | TLXORTFEnginePaint::kPosLineBottom));
        return {x + 1, (y + yb) / 2};
    }
    void ClickAt(TLXORichText* editor, int32_t par, int32_t pos) {
        const platform::TPoint at = PointAt(editor, par, pos);
        TUiDriver::Click(*editor, at.X, at.Y);
        Settle();
    }
    void DragOver(TLXORichText* editor, int32_t par, int32_t from, int32_t to) {
        const platform::TPoint a = PointAt(editor, par, from), b = PointAt(editor, par, to);
        TUiDriver::Mouse(*editor, TMouse::maPress, TMouseButton::mbLeft, a.X, a.Y);
        TUiDriver::Mouse(*editor, TMouse::maMove, TMouseButton::mbLeft, (a.X + b.X) / 2, a.Y);
        TUiDriver::Mouse(*editor, TMouse::maMove, TMouseButton::mbLeft, b.X, b.Y);
        TUiDriver::Mouse(*editor, TMouse::maRelease, TMouseButton::mbLeft, b.X, b.Y);
        Settle();
    }
    bool BoldAt(TLXORichText* editor, int32_t par, int32_t pos) {
        TLXORTFDataCursor* cursor = editor->GetCursor();
        cursor->HideSelection();
        cursor->MoveTo(Par(editor, par), pos, false, true);
        cursor->ReadCPAttr();
        return (editor->Attr()->GetStyleBits() & 1) != 0;
    }

    std::unique_ptr<platform::TForm> Form;
    platform::TCustomActionList* List = nullptr;
    platform::TMainMenu* Menu = nullptr;
    platform::TToolBar* Bar = nullptr;
    TLXORichText* Left = nullptr;
    TLXORichText* Right = nullptr;
    std::vector<TLettrixCustomAction*> Actions;
    std::map<TLettrixCustomAction*, platform::TMenuItem*> Items;
    std::map<TLettrixCustomAction*, platform::TToolButton*> Buttons;
    std::map<TLettrixCustomAction*, int32_t> Runs;
    TLettrixCustomAction *Undo = nullptr, *Copy = nullptr, *Paste = nullptr, *Bold = nullptr,
                         *Center = nullptr, *Bullets = nullptr, *InsRow = nullptr;
};

TEST(ActionsAsANewUser, MenusAndToolButtonsFollowTheFocusedEditorAndRunItsCommands) {
    TActionsForm f;
    ASSERT_EQ(f.Actions.size(), 44u);
    // The menu shows the table's captions and the clipboard shortcuts.
    EXPECT_EQ(f.Items.at(f.Bold)->Caption(), u"Bold");
    EXPECT_EQ(f.Items.at(f.Find<TLXOAInsertField>())->Caption(), u"Insert Field");
    EXPECT_EQ(f.Buttons.at(f.Bold)->ImageIndex(), 33);

    // The left editor clicked: the actions bind to it.
    f.ClickAt(f.Left, 0, 0);
    ASSERT_TRUE(f.Left->Focused());
    EXPECT_EQ(f.Bold->Control, f.Left);
    EXPECT_FALSE(f.Buttons.at(f.Bold)->Down());

    // "Plain" selected with the mouse, Bold pressed: the button shows down.
    f.DragOver(f.Left, 0, 0, 5);
    ASSERT_EQ(f.Left->GetSelText(), "Plain");
    f.Press(f.Bold);
    EXPECT_EQ(f.Runs[f.Bold], 1);
    EXPECT_TRUE(f.Left->Focused()) << "the toolbar leaves the focus in the editor";
    EXPECT_TRUE(f.Buttons.at(f.Bold)->Down());
    EXPECT_TRUE(f.Items.at(f.Bold)->Checked());
    // The caret clicked into plain text: up; into the bold line: down.
    f.ClickAt(f.Left, 0, 9);
    EXPECT_FALSE(f.Buttons.at(f.Bold)->Down());
    f.ClickAt(f.Left, 1, 3);
    EXPECT_TRUE(f.Buttons.at(f.Bold)->Down());

    // Center from the menu on the first line.
    f.ClickAt(f.Left, 0, 9);
    EXPECT_FALSE(f.Buttons.at(f.Center)->Down());
    f.ChooseFromMenu(f.Center);
    EXPECT_EQ(f.Runs[f.Center], 1);
    EXPECT_EQ(f.Par(f.Left, 0)->GetAttr(AttrCode::Alignment, -1), 1);
    EXPECT_TRUE(f.Buttons.at(f.Center)->Down());

    // Bullets from the toolbar on "Continue here".
    f.ClickAt(f.Left, 6, 2);
    EXPECT_FALSE(f.Buttons.at(f.Bullets)->Down());
    f.Press(f.Bullets);
    EXPECT_EQ(f.Left->Attr()->GetNumberingKind(), TLXONumberStyle::lxo_bullet);
    EXPECT_TRUE(f.Buttons.at(f.Bullets)->Down());

    // Insert Row is for tables: disabled outside, a row more inside; Undo
    // from the menu takes it back.
    EXPECT_FALSE(f.Buttons.at(f.InsRow)->Enabled());
    f.ClickAt(f.Left, 13, 2);
    ASSERT_EQ(f.Left->GetCursor()->CaretPar, f.Par(f.Left, 13));
    EXPECT_TRUE(f.Buttons.at(f.InsRow)->Enabled());
    f.Press(f.InsRow);
    EXPECT_EQ(f.Runs[f.InsRow], 1);
    EXPECT_EQ(f.Par(f.Left, 11)->RowCount(), 3);
    f.ChooseFromMenu(f.Undo);
    EXPECT_EQ(f.Runs[f.Undo], 1);
    EXPECT_EQ(f.Par(f.Left, 11)->RowCount(), 2);

    // The right editor clicked: the actions follow it.
    f.ClickAt(f.Right, 1, 3);
    ASSERT_TRUE(f.Right->Focused());
    EXPECT_EQ(f.Bold->Control, f.Right);
    EXPECT_EQ(f.InsRow->Control, f.Right);
    EXPECT_TRUE(f.Buttons.at(f.Bold)->Down()) << "Strong words are bold";
    EXPECT_FALSE(f.Buttons.at(f.InsRow)->Enabled()) << "no table here";
    f.ClickAt(f.Right, 2, 2);
    EXPECT_FALSE(f.Buttons.at(f.Bold)->Down());
    EXPECT_FALSE(f.Buttons.at(f.Center)->Down());

    // Copy and Paste from the menu: "Copy" after "Target:".
    f.DragOver(f.Right, 2, 0, 4);
    ASSERT_EQ(f.Right->GetSelText(), "Copy");
    EXPECT_EQ(f.Items.at(f.Copy)->ShortCut(), platform::scCtrl | 'C');
    f.ChooseFromMenu(f.Copy);
    EXPECT_EQ(f.Runs[f.Copy], 1);
    f.ClickAt(f.Right, 3, 7);
    f.ChooseFromMenu(f.Paste);
    EXPECT_EQ(f.Runs[f.Paste], 1);
    EXPECT_EQ(f.Par(f.Right, 3)->GetPlainText(), u"Target:Copy");
    // And by their shortcuts: "source" after it.
    f.DragOver(f.Right, 2, 5, 11);
    ASSERT_EQ(f.Right->GetSelText(), "source");
    TUiDriver::KeyClick(kKeyC, kCtrl, u"");
    Settle();
    EXPECT_EQ(f.Runs[f.Copy], 2);
    f.ClickAt(f.Right, 3, 11);
    TUiDriver::KeyClick(kKeyV, kCtrl, u"");
    Settle();
    EXPECT_EQ(f.Runs[f.Paste], 2);
    EXPECT_EQ(f.Par(f.Right, 3)->GetPlainText(), u"Target:Copysource");
    // The left editor kept its changes.
    EXPECT_TRUE(f.BoldAt(f.Left, 0, 2));
    EXPECT_EQ(f.Par(f.Left, 0)->GetPlainText(), u"Plain words here");

    // What the user sees: the form's grab, kept as a golden.
    f.ClickAt(f.Right, 0, 0);
    auto shot = platform::GraphicsBackend().CreateBitmap();
    f.Form->GrabWindow(*shot);
    richtext::testing::CompareShotWithGolden(*shot, "actions_form.png", 60);
}

}  // namespace
}  // namespace actionsuser_test
