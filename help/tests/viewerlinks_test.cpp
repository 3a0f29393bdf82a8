// The help window's history, jump links and rollover hints on a fixture
// manual under Qt's offscreen platform, with real keys and clicks: back
// and forward through the contexts shown, "Clear History", links and
// hints inserted through their dialogs, followed, shown, altered and
// cleared through the object menu, the hint memo and its timer, and links
// and hints of stored pages that are damaged. The window with a hint shown
// is kept as a golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "help/jumpdlg.h"
#include "help/smalldialogs.h"
#include "help/tests/dialog_shots.h"
#include "help/tests/entries_world.h"
#include "help/tests/viewer_world.h"
#include "platform/ui/messages.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "richtext/ui/tests/dialog_run.h"

namespace viewerlinks_test {
namespace {

using help::entries_world::Box;
using help::entries_world::Form;
using help::entries_world::TPerson;
using help::viewer_world::ChooseFromMenu;
using help::viewer_world::ClickMenuItem;
using help::viewer_world::Narrow;
using help::viewer_world::PageText;
using help::viewer_world::ViewerWorld;
using platform::TUiDriver;
using richtext::TLXOTextObj;
using richtext::TLXOTextObjType;
using Strings = std::vector<std::string>;

constexpr int32_t kCtrl = 0x04000000;
constexpr int32_t kShift = 0x02000000;
constexpr int32_t kKeyE = 0x45;
constexpr int32_t kKeyHome = 0x01000010;
constexpr int32_t kKeyEnd = 0x01000011;

// The fixture's entries used here.
constexpr int32_t kOtherWindow = 5;  // no texts yet

std::string Context(const std::string& Book, const std::string& Chapter, const std::string& Page) {
    return Book + "\xBB" + Chapter + "\xBB" + Page;
}

// A page in the native format: Before, then Marked inside a pair of Type
// with Source, then After; made by an editor as the window's would.
std::string PageWithPair(const std::string& Before, const std::string& Marked,
                         const std::string& After, TLXOTextObjType Type,
                         const std::string& Source) {
    platform::TForm Form(nullptr);
    auto* Editor = new richtext::TLXORichText(&Form);
    Editor->SetParent(&Form);
    Editor->SetBounds(0, 0, 600, 400);
    EXPECT_TRUE(Editor->InsertText(PageText(Before + Marked + After), "AUTO", true));
    Editor->SetSelPosLen(static_cast<int32_t>(Before.size()), static_cast<int32_t>(Marked.size()),
                         false);
    if (Type == TLXOTextObjType::lxoobjHyperlink)
        Editor->SetHyperlink(Source);
    else
        Editor->InsertObjectPair(Type, "", 5, Source);
    std::string Text;
    EXPECT_TRUE(Editor->SaveToString("LRX", false, Text, false));
    return Text;
}

class ViewerLinks : public ViewerWorld {
  protected:
    void Show(const std::string& Book, const std::string& Chapter, const std::string& Page) {
        Viewer->ShowContext(Book, Chapter, Page);
        Settle();
    }
    void Press(int32_t Key, int32_t Modifiers = 0, const std::u16string& Text = u"") {
        TUiDriver::KeyClick(Key, Modifiers, Text);
        Settle();
    }
    void ClickButton(controls::TzuvButton& Button) {
        TUiDriver::ClickCenter(Button);
        Settle();
    }
    int32_t SelectedEntry() {
        platform::TElTreeItem* Item = Viewer->ToC->Selected();
        return Item ? static_cast<int32_t>(Item->Tag()) : 0;
    }
    Strings History() {
        Strings Out;
        const platform::TStringList* List = Viewer->History();
        for (int32_t i = 0; List && i < List->Count(); ++i) Out.push_back(List->Strings(i));
        return Out;
    }
    // The first line of the page focused by a click, then edit mode and
    // the whole first line selected with the keys.
    void EditAndSelectFirstLine() {
        TUiDriver::Click(*Viewer->ViewPage, 200, 120);
        Settle();
        Press(kKeyE, kCtrl);
        ASSERT_TRUE(Viewer->EditMode());
        Press(kKeyHome, kCtrl);
        Press(kKeyEnd, kShift);
    }
    // The page focused by a click beside its text's end (not on a link).
    void FocusPageAwayFromText() {
        TUiDriver::Click(*Viewer->ViewPage, Viewer->ViewPage->Width() - 60, 300);
        Settle();
    }
    // The window point of the character at Pos of the page's first
    // paragraph (the middle of its line).
    platform::TPoint PointOfChar(int32_t Pos) {
        richtext::TLXOCustomRtfEdit& Page = *Viewer->ViewPage;
        richtext::TParagraph* Par = Page.GetBodyBlock()->GetFirstPar();
        int32_t Entry = 0, X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
        const int32_t Flags = richtext::TLXORTFEnginePaint::kPosWindowRelative;
        EXPECT_TRUE(Page.GetEngine()->PositionToWindow(Page.GetBodyBlock(), Par, Pos, Entry, X0, Y0,
                                                       Flags));
        EXPECT_TRUE(Page.GetEngine()->PositionToWindow(Page.GetBodyBlock(), Par, Pos + 1, Entry, X1,
                                                       Y1, Flags));
        return platform::TPoint{(X0 + X1) / 2, Y0 + 4};
    }
    // The text objects of the page's first paragraph as "type:source"
    // (opening ends) and "/type" (closing ends).
    Strings ObjectsOnPage() {
        Strings Out;
        richtext::TParagraph* Par = Viewer->ViewPage->GetBodyBlock()->GetFirstPar();
        for (; Par; Par = Par->NextPar())
            for (int32_t i = 0; i < Par->Count(); ++i)
                if (TLXOTextObj* Obj = Par->ObjectAt(i)) {
                    const std::string Type = std::to_string(static_cast<int>(Obj->Type));
                    Out.push_back(Obj->HasMode(richtext::TLXOTextObjMode::lxomClosing)
                                      ? "/" + Type
                                      : Type + ":" + Obj->Source);
                }
        return Out;
    }
    void StoreDeveloperPage(int32_t Entry, const std::string& Text) {
        Execute(help::testing::InsertDocumentSQL(Entry, "!", Text));
    }
};

// ---- history ----

// A, B, C shown, back twice (A shown, forward on), then D chosen in the
// tree: the history is A, B, C, D on D with forward off; back and forward
// walk it again.
TEST_F(ViewerLinks, BackTwiceThenANewPageAppendsIt) {
    ShowNavigator();
    EXPECT_FALSE(Viewer->hBack->Enabled());
    Show("APP", "frmMain", "btnOK");
    EXPECT_FALSE(Viewer->hBack->Enabled());
    Show("APP", "frmMain", "edName");
    Show("CO", "frmMain", "btnOK");
    const std::string A = Context("APP", "frmMain", "btnOK");
    const std::string B = Context("APP", "frmMain", "edName");
    const std::string C = Context("CO", "frmMain", "btnOK");
    EXPECT_EQ(History(), (Strings{A, B, C}));
    EXPECT_TRUE(Viewer->hBack->Enabled());
    EXPECT_FALSE(Viewer->hForward->Enabled());

    ClickButton(*Viewer->hBack);
    EXPECT_EQ(PageShown(), "Developer text of the name field");
    ClickButton(*Viewer->hBack);
    EXPECT_EQ(PageShown(), "Developer text of the OK button");
    EXPECT_EQ(Viewer->HistoryIndex(), 0);
    EXPECT_FALSE(Viewer->hBack->Enabled());
    EXPECT_TRUE(Viewer->hForward->Enabled());
    EXPECT_EQ(History(), (Strings{A, B, C}));

    ClickButton(*Viewer->hForward);
    EXPECT_EQ(PageShown(), "Developer text of the name field");
    EXPECT_EQ(Viewer->HistoryIndex(), 1);
    EXPECT_TRUE(Viewer->hBack->Enabled());
    EXPECT_TRUE(Viewer->hForward->Enabled());

    // D: the chapter above, clicked in the tree.
    platform::TElTreeItem* Chapter = Viewer->ItemOfEntry(2);
    ASSERT_NE(Chapter, nullptr);
    ClickItem(Chapter);
    EXPECT_EQ(History(), (Strings{A, B, C, Context("APP", "frmMain", "")}));
    EXPECT_EQ(Viewer->HistoryIndex(), 3);
    EXPECT_TRUE(Viewer->hBack->Enabled());
    EXPECT_FALSE(Viewer->hForward->Enabled());
}

// "Clear History" (the actions menu's second item) while B is shown keeps
// B alone, both buttons off; the next page is recorded after it.
TEST_F(ViewerLinks, ClearHistoryKeepsTheShownContextAlone) {
    Show("APP", "frmMain", "btnOK");
    Show("APP", "frmMain", "edName");
    Show("CO", "frmMain", "btnOK");
    ClickButton(*Viewer->hBack);
    TUiDriver::PointerTo(*Viewer->DoActions, 10, 10);
    TUiDriver::ClickCenter(*Viewer->DoActions);
    ClickMenuItem(*Viewer->ActionsPopup, 1);
    EXPECT_EQ(History(), (Strings{Context("APP", "frmMain", "edName")}));
    EXPECT_EQ(Viewer->HistoryIndex(), 0);
    EXPECT_FALSE(Viewer->hBack->Enabled());
    EXPECT_FALSE(Viewer->hForward->Enabled());
    Show("APP", "frmMain", "btnOK");
    EXPECT_EQ(History(),
              (Strings{Context("APP", "frmMain", "edName"), Context("APP", "frmMain", "btnOK")}));
    EXPECT_TRUE(Viewer->hBack->Enabled());
}

// ---- jump links ----

// "Jump (hyperlink)" and "Rollover hint" without selected text give their
// warnings and insert nothing.
TEST_F(ViewerLinks, ALinkOrHintWithoutSelectedTextGivesItsWarning) {
    Show("APP", "frmMain", "edName");
    TUiDriver::Click(*Viewer->ViewPage, 200, 120);
    Settle();
    Press(kKeyE, kCtrl);
    ASSERT_TRUE(Viewer->EditMode());
    TPerson Person({Box(u"OK"), Box(u"OK")});
    ChooseFromMenu(*Viewer->mbDocument, {3, 1});
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return Person.Seen.size() == 1; }));
    FocusPageAwayFromText();
    ChooseFromMenu(*Viewer->mbDocument, {3, 2});
    EXPECT_TRUE(TUiDriver::WaitFor([&] { return Person.AllDone(); }));
    Settle();
    EXPECT_EQ(Person.Seen,
              (Strings{"You must select text to be displayed for the link.",
                       "You must select some text for which the rollover hint is to be "
                       "displayed."}));
    EXPECT_TRUE(ObjectsOnPage().empty());
}

// A link to a book alone, made through the jump dialog and posted: a click
// on it outside edit mode shows that book, and Back returns.
TEST_F(ViewerLinks, ALinkToABookAloneShowsTheBook) {
    Show("APP", "frmMain", "edName");
    EditAndSelectFirstLine();
    TPerson Person({Form<help::TyorJumpForm>("yorJumpForm", [](help::TyorJumpForm& F) {
        EXPECT_EQ(F.jlText->Caption(), u"Developer text of the name field");
        richtext::testing::ChooseItem(*F.bkLookup, F.bkLookup->Items().IndexOf("Company notes"));
        EXPECT_EQ(F.Target(), "CO");
        TUiDriver::ClickCenter(*F.InsertLink);
    })});
    ChooseFromMenu(*Viewer->mbDocument, {3, 1});
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return Person.AllDone(); }));
    Settle();
    EXPECT_EQ(ObjectsOnPage(), (Strings{"2:CO", "/2"}));
    TUiDriver::ClickCenter(*Viewer->PostEdits);
    Settle();
    ASSERT_FALSE(Viewer->EditMode());
    EXPECT_EQ(ObjectsOnPage(), (Strings{"2:CO", "/2"})) << "the link is stored";

    const platform::TPoint At = PointOfChar(6);
    TUiDriver::Click(*Viewer->ViewPage, At.X, At.Y);
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return History().back() == Context("CO", "", ""); }));
    Settle();
    EXPECT_EQ(SelectedEntry(), 6) << "the book CO";
    ClickButton(*Viewer->hBack);
    EXPECT_EQ(PageShown(), "Developer text of the name field");
}

// A link that wraps over several lines: the pointer past the end of its
// first line or in the margin before its second is not on the link (the
// editor reports such a point at the nearest character, inside the link):
// a click there follows nothing, resting there shows no hint, and in edit
// mode a left or right click there opens no object menu. A click on the
// link's text follows it.
TEST_F(ViewerLinks, ThePointerBesideALinksLinesIsNotOnTheLink) {
    std::string Marked;
    while (Marked.size() < 400) Marked += "the OK button of the main window, ";
    StoreDeveloperPage(kOtherWindow,
                       PageWithPair("See ", Marked, "now.", TLXOTextObjType::lxoobjHyperlink,
                                    Context("APP", "frmMain", "btnOK")));
    // The page shown afresh (in edit mode with Edit): the end of the first
    // line and the start of the second.
    struct TLines {
        platform::TPoint LineOneEnd, LineTwo;
    };
    auto ShowPage = [&](bool Edit) {
        Show("APP", "frmOther", "");
        if (Edit) {
            FocusPageAwayFromText();
            Press(kKeyE, kCtrl);
        }
        EXPECT_EQ(Viewer->EditMode(), Edit);
        const int32_t Top = PointOfChar(5).Y;
        int32_t Second = 6;
        while (Second < 300 && PointOfChar(Second).Y == Top) ++Second;
        EXPECT_LT(Second, 300) << "the link wraps";
        return TLines{PointOfChar(Second - 2), PointOfChar(Second)};
    };
    enum class TGesture { Click, Rest, EditClick, EditRightClick };
    struct TCase {
        const char* Name;
        TGesture Gesture;
        bool PastTheEnd;  // else in the margin before the second line
    };
    const TCase kCases[] = {
        {"click past the first line's end", TGesture::Click, true},
        {"click in the margin", TGesture::Click, false},
        {"rest past the first line's end", TGesture::Rest, true},
        {"rest in the margin", TGesture::Rest, false},
        {"edit mode click past the first line's end", TGesture::EditClick, true},
        {"edit mode right click in the margin", TGesture::EditRightClick, false},
    };
    for (const TCase& Case : kCases) {
        SCOPED_TRACE(Case.Name);
        TUiDriver::PointerTo(*Viewer->ViewPage, 5, 5);
        const bool Edit =
            Case.Gesture == TGesture::EditClick || Case.Gesture == TGesture::EditRightClick;
        const TLines Lines = ShowPage(Edit);
        const platform::TPoint At =
            Case.PastTheEnd ? platform::TPoint{std::min(Lines.LineOneEnd.X + 60,
                                                        Viewer->ViewPage->ClientWidth() - 4),
                                               Lines.LineOneEnd.Y}
                            : platform::TPoint{std::max(Lines.LineTwo.X - 10, 1), Lines.LineTwo.Y};
        const Strings Before = History();
        if (Case.Gesture == TGesture::Rest)
            TUiDriver::PointerTo(*Viewer->ViewPage, At.X, At.Y);
        else if (Case.Gesture == TGesture::EditRightClick)
            TUiDriver::RightClick(*Viewer->ViewPage, At.X, At.Y);
        else
            TUiDriver::Click(*Viewer->ViewPage, At.X, At.Y);
        Settle();
        TUiDriver::WaitFor([] { return false; }, 400);
        Settle();
        EXPECT_EQ(SelectedEntry(), kOtherWindow);
        EXPECT_EQ(History(), Before);
        EXPECT_FALSE(Viewer->rohViewer->Visible());
        EXPECT_FALSE(Viewer->gtoOps->Showing());
        EXPECT_EQ(Viewer->CurrentTextObject(), nullptr);
        if (Edit) {
            TUiDriver::ClickCenter(*Viewer->CancelEdits);
            Settle();
        }
    }
    // On the link's text the hint shows and a click follows it.
    const platform::TPoint On = ShowPage(false).LineTwo;
    TUiDriver::PointerTo(*Viewer->ViewPage, On.X, On.Y);
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return Viewer->rohViewer->Visible(); }));
    TUiDriver::Click(*Viewer->ViewPage, On.X, On.Y);
    ASSERT_TRUE(
        TUiDriver::WaitFor([&] { return History().back() == Context("APP", "frmMain", "btnOK"); }));
    Settle();
    EXPECT_EQ(SelectedEntry(), 3) << "the OK button's page";
}

// A reader rests on a link, its memo shows, and the click or double click
// that follows reaches the link: the target's page shows and the memo goes.
// Should the pointer move onto the memo, the memo goes and the page takes
// the mouse again.
TEST_F(ViewerLinks, ALinkRestedOnIsFollowedByTheMouse) {
    const std::string Target = Context("APP", "frmMain", "btnOK");
    StoreDeveloperPage(kOtherWindow, PageWithPair("See ", "the OK button", " now.",
                                                  TLXOTextObjType::lxoobjHyperlink, Target));
    enum class TGesture { Click, DoubleClick, OntoTheMemoThenClick };
    struct TCase {
        const char* Name;
        TGesture Gesture;
    };
    const TCase kCases[] = {
        {"click", TGesture::Click},
        {"double click", TGesture::DoubleClick},
        {"pointer onto the memo, back, then a click", TGesture::OntoTheMemoThenClick},
    };
    for (const TCase& Case : kCases) {
        SCOPED_TRACE(Case.Name);
        TUiDriver::PointerTo(*Viewer->ViewPage, 5, 5);
        Show("APP", "frmOther", "");
        ASSERT_EQ(SelectedEntry(), kOtherWindow);
        const platform::TPoint At = PointOfChar(8);
        TUiDriver::PointerTo(*Viewer->ViewPage, At.X, At.Y);
        ASSERT_TRUE(TUiDriver::WaitFor([&] { return Viewer->rohViewer->Visible(); }));
        Settle();
        EXPECT_EQ(Narrow(Viewer->rohViewer->Text()), Target);
        EXPECT_EQ(TUiDriver::WindowAt(*Viewer->ViewPage, At.X, At.Y), Viewer->ViewPage)
            << "the memo is not under the pointer";
        if (Case.Gesture == TGesture::OntoTheMemoThenClick) {
            TUiDriver::PointerTo(*Viewer->rohViewer, 3, 3);
            Settle();
            EXPECT_FALSE(Viewer->rohViewer->Visible());
            TUiDriver::PointerTo(*Viewer->ViewPage, At.X, At.Y);
            ASSERT_TRUE(TUiDriver::WaitFor([&] { return Viewer->rohViewer->Visible(); }));
            Settle();
        }
        if (Case.Gesture == TGesture::DoubleClick)
            TUiDriver::DoubleClick(*Viewer->ViewPage, At.X, At.Y);
        else
            TUiDriver::Click(*Viewer->ViewPage, At.X, At.Y);
        ASSERT_TRUE(TUiDriver::WaitFor([&] { return History().back() == Target; }));
        Settle();
        EXPECT_EQ(SelectedEntry(), 3) << "the OK button's page";
        EXPECT_FALSE(Viewer->rohViewer->Visible()) << "the memo goes with the page";
        EXPECT_FALSE(Viewer->RohTimerRunning());
    }
}

// "Show details" on a stored link names its target and the target's title;
// the link's "[a]" code shows the target.
TEST_F(ViewerLinks, ShowDetailsAndTheLinkCodeDisplay) {
    const std::string Target = Context("APP", "frmMain", "btnOK");
    StoreDeveloperPage(kOtherWindow, PageWithPair("See ", "the OK button", " here.",
                                                  TLXOTextObjType::lxoobjHyperlink, Target));
    Show("APP", "frmOther", "");
    EXPECT_EQ(ObjectsOnPage(), (Strings{"2:" + Target, "/2"}));
    FocusPageAwayFromText();
    Press(kKeyE, kCtrl);
    ASSERT_TRUE(Viewer->EditMode());
    TPerson Person({Box(u"OK")});
    const platform::TPoint At = PointOfChar(8);
    TUiDriver::RightClick(*Viewer->ViewPage, At.X, At.Y);
    ClickMenuItem(*Viewer->gtoOps, 0);
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return Person.AllDone(); }));
    EXPECT_EQ(Person.Seen, (Strings{"Jump link to: [" + Target + "] OK button"}));

    TLXOTextObj* Link = Viewer->CurrentTextObject();
    ASSERT_NE(Link, nullptr);
    const auto Shown = [&](TLXOTextObj* Obj, const std::u16string& Asked) {
        std::u16string Text = Asked;
        int32_t W = -1, H = -1;
        TLXOTextObj* Paint = Obj;
        Viewer->ViewPage->GetEngine()->OnTextObjGetTextEx(nullptr, Obj, Text, W, H, Paint, 96, 96);
        return Narrow(Text);
    };
    EXPECT_EQ(Shown(Link, u"[a]"), "[a " + Target + "]");
    EXPECT_EQ(Shown(Link, u"[A]"), "[a " + Target + "]");
    EXPECT_EQ(Shown(Link, u"[/a]"), "[/a]");
}

// A right click on a plain word in edit mode opens no menu.
TEST_F(ViewerLinks, ARightClickOnAPlainWordOpensNoMenu) {
    StoreDeveloperPage(kOtherWindow, PageWithPair("Plain words ", "linked", " more plain words.",
                                                  TLXOTextObjType::lxoobjHyperlink, "APP"));
    Show("APP", "frmOther", "");
    FocusPageAwayFromText();
    Press(kKeyE, kCtrl);
    ASSERT_TRUE(Viewer->EditMode());
    const platform::TPoint At = PointOfChar(3);
    TUiDriver::RightClick(*Viewer->ViewPage, At.X, At.Y);
    Settle();
    EXPECT_FALSE(Viewer->gtoOps->Showing());
    EXPECT_EQ(Viewer->CurrentTextObject(), nullptr);
}

// ---- rollover hints ----

const std::string kHint =
    "A rollover hint long enough to need several lines at two hundred and fifty "
    "pixels, written as a person would write one.";

// A hint made through the hint dialog: the hinted text underlined in mode 2
// and colour 0xFF0000; posted and read, the pointer on it shows the memo
// wrapped at 250 pixels until the timer's tick hides it, though the
// pointer stays.
TEST_F(ViewerLinks, AHintIsUnderlinedAndItsMemoWrapsAndGoes) {
    Show("APP", "frmMain", "edName");
    EditAndSelectFirstLine();
    TPerson Person({Form<help::TyorROHEditForm>("yorROHEditForm", [](help::TyorROHEditForm& F) {
        EXPECT_EQ(F.rohDisp->Caption(), u"Developer text of the name field");
        TUiDriver::Type(kHint);
        TUiDriver::ClickCenter(*F.CreateRolloverHint);
    })});
    ChooseFromMenu(*Viewer->mbDocument, {3, 2});
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return Person.AllDone(); }));
    Settle();
    EXPECT_EQ(ObjectsOnPage(), (Strings{"0:" + kHint, "/0"}));
    EXPECT_FALSE(Viewer->ViewPage->GetCursor()->HasSelection(true));
    // The caret inside the hinted text reads its look.
    Press(kKeyHome, kCtrl);
    for (int i = 0; i < 6; ++i) Press(0x01000014);  // Right
    richtext::TLXOCursorCharAttrInterface* Attr = Viewer->ViewPage->GetCPCharAttrInterface();
    ASSERT_NE(Attr, nullptr);
    Attr->ReadAttrs(true);
    int32_t Mode = 0;
    EXPECT_TRUE(Attr->GetAttr(richtext::AttrCode::UnderlineMode, Mode));
    EXPECT_EQ(Mode, 2);
    EXPECT_EQ(Attr->GetUnderlineColor(), platform::TColor(0xFF0000));
    bool Underlined = false;
    EXPECT_TRUE(
        Attr->HasStyle(static_cast<int32_t>(richtext::TOneWrtStyle::afsUnderline), Underlined));
    EXPECT_TRUE(Underlined);

    TUiDriver::ClickCenter(*Viewer->PostEdits);
    Settle();
    ASSERT_FALSE(Viewer->EditMode());
    EXPECT_FALSE(Viewer->rohViewer->Visible());
    const platform::TPoint At = PointOfChar(10);
    TUiDriver::PointerTo(*Viewer->ViewPage, At.X, At.Y);
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return Viewer->rohViewer->Visible(); }));
    Settle();
    EXPECT_EQ(Narrow(Viewer->rohViewer->Text()), kHint);
    EXPECT_LE(Viewer->rohViewer->Width(), help::TzuvYORVForm::ROH_WRAP_WIDTH + 6);
    EXPECT_GT(Viewer->rohViewer->Width(), help::TzuvYORVForm::ROH_WRAP_WIDTH / 2);
    EXPECT_GT(Viewer->rohViewer->Height(), 2 * Viewer->rohViewer->Font().Size());
    // Below and right of the pointer, which stays on the page.
    EXPECT_GT(Viewer->rohViewer->Left(), Viewer->ViewPage->Left() + At.X);
    EXPECT_GT(Viewer->rohViewer->Top(), Viewer->ViewPage->Top() + At.Y);
    EXPECT_EQ(TUiDriver::WindowAt(*Viewer->ViewPage, At.X, At.Y), Viewer->ViewPage);
    EXPECT_TRUE(Viewer->RohTimerRunning());
    help::dialog_shots::CompareFormWithGolden(*Viewer, "viewer_hint.png", 60);

    // Five seconds on: the timer's tick hides the memo and stops the timer.
    Viewer->Perform(platform::WM_TIMER, help::TzuvYORVForm::ROH_TIMER, 0);
    EXPECT_FALSE(Viewer->rohViewer->Visible());
    EXPECT_FALSE(Viewer->RohTimerRunning());
    // Away from the hint the memo is emptied.
    const platform::TPoint Below{At.X, At.Y + 200};
    TUiDriver::PointerTo(*Viewer->ViewPage, Below.X, Below.Y);
    Settle();
    EXPECT_FALSE(Viewer->rohViewer->Visible());
    EXPECT_EQ(Viewer->rohViewer->Text(), u"");
}

// "Alter" gives the hint a new text; "Clear" takes both of its ends out of
// the page, and the stored page holds neither.
TEST_F(ViewerLinks, AlterAndClearAHint) {
    StoreDeveloperPage(kOtherWindow, PageWithPair("Some ", "hinted words", " and more.",
                                                  TLXOTextObjType::lxoobjCustom, "old hint"));
    Show("APP", "frmOther", "");
    FocusPageAwayFromText();
    Press(kKeyE, kCtrl);
    ASSERT_TRUE(Viewer->EditMode());
    const platform::TPoint At = PointOfChar(9);
    {
        TPerson Person({Form<help::TyorROHEditForm>("yorROHEditForm", [](help::TyorROHEditForm& F) {
            EXPECT_EQ(F.rohDisp->Caption(), u"hinted words");
            EXPECT_EQ(F.rohText->Text(), u"old hint");
            help::entries_world::Retype(*F.rohText, "new hint");
            TUiDriver::ClickCenter(*F.CreateRolloverHint);
        })});
        TUiDriver::RightClick(*Viewer->ViewPage, At.X, At.Y);
        ClickMenuItem(*Viewer->gtoOps, 1);
        ASSERT_TRUE(TUiDriver::WaitFor([&] { return Person.AllDone(); }));
        Settle();
    }
    EXPECT_EQ(ObjectsOnPage(), (Strings{"0:new hint", "/0"}));
    EXPECT_EQ(PageShown(), "Some hinted words and more.");

    TUiDriver::RightClick(*Viewer->ViewPage, At.X, At.Y);
    ClickMenuItem(*Viewer->gtoOps, 2);
    EXPECT_TRUE(ObjectsOnPage().empty());
    EXPECT_EQ(Viewer->CurrentTextObject(), nullptr);
    EXPECT_EQ(PageShown(), "Some hinted words and more.");
    TUiDriver::ClickCenter(*Viewer->PostEdits);
    Settle();
    ASSERT_FALSE(Viewer->EditMode());
    const Strings Stored = ReadBack("SELECT _Document FROM Documents WHERE _fkContents = " +
                                    std::to_string(kOtherWindow));
    ASSERT_EQ(Stored.size(), 1u);
    EXPECT_EQ(Stored[0].find("old hint"), std::string::npos);
    EXPECT_EQ(Stored[0].find("new hint"), std::string::npos);
    EXPECT_TRUE(ObjectsOnPage().empty()) << "no end of the pair comes back";
}

// "Alter" on a link sets the target chosen in the jump dialog (opened on
// the link's text and target); "Clear" takes both of its ends out.
TEST_F(ViewerLinks, AlterAndClearALink) {
    StoreDeveloperPage(kOtherWindow, PageWithPair("Go to ", "the OK button", " now.",
                                                  TLXOTextObjType::lxoobjHyperlink,
                                                  Context("APP", "frmMain", "btnOK")));
    Show("APP", "frmOther", "");
    FocusPageAwayFromText();
    Press(kKeyE, kCtrl);
    ASSERT_TRUE(Viewer->EditMode());
    const platform::TPoint At = PointOfChar(9);
    {
        TPerson Person({Form<help::TyorJumpForm>("yorJumpForm", [](help::TyorJumpForm& F) {
            EXPECT_EQ(F.jlText->Caption(), u"the OK button");
            // The window's book filter leaves the developer's books out,
            // but the link's own book is there, its target chosen.
            EXPECT_EQ(F.bkLookup->Text(), u"Application");
            EXPECT_EQ(F.chLookup->Text(), u"Main window");
            EXPECT_EQ(F.pgLookup->Text(), u"OK button");
            EXPECT_EQ(F.Target(), Context("APP", "frmMain", "btnOK"));
            richtext::testing::ChooseItem(*F.bkLookup,
                                          F.bkLookup->Items().IndexOf("Company notes"));
            TUiDriver::ClickCenter(*F.InsertLink);
        })});
        TUiDriver::RightClick(*Viewer->ViewPage, At.X, At.Y);
        ClickMenuItem(*Viewer->gtoOps, 1);
        ASSERT_TRUE(TUiDriver::WaitFor([&] { return Person.AllDone(); }));
        Settle();
    }
    EXPECT_EQ(ObjectsOnPage(), (Strings{"2:CO", "/2"}));
    EXPECT_EQ(PageShown(), "Go to the OK button now.");
    TUiDriver::RightClick(*Viewer->ViewPage, At.X, At.Y);
    ClickMenuItem(*Viewer->gtoOps, 2);
    EXPECT_TRUE(ObjectsOnPage().empty());
    EXPECT_EQ(PageShown(), "Go to the OK button now.");
}

// Links and hints of stored pages as they may be found: a target without
// "»", one with more fields than three, a 10,000-character hint. Each
// shows, is hovered and clicked without harm.
TEST_F(ViewerLinks, DamagedLinksAndHintsOfStoredPagesShowOrAreIgnored) {
    struct TCase {
        const char* Name;
        TLXOTextObjType Type;
        std::string Source;
        int32_t EntryAfterClick;
    };
    const std::vector<TCase> Cases = {
        {"no separator", TLXOTextObjType::lxoobjHyperlink, "APP", 1},
        {"extra fields", TLXOTextObjType::lxoobjHyperlink,
         Context("APP", "frmMain", "btnOK") + "\xBBmore\xBB" + "fields", 3},
        {"unknown book", TLXOTextObjType::lxoobjHyperlink, "NOBOOK\xBBx", kOtherWindow},
        {"long hint", TLXOTextObjType::lxoobjCustom, std::string(10000, 'h'), kOtherWindow},
        {"long hint with blanks", TLXOTextObjType::lxoobjCustom,
         [] {
             std::string Text;
             while (Text.size() < 10000) Text += "word ";
             return Text;
         }(),
         kOtherWindow},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Execute("DELETE FROM Documents WHERE _fkContents = " + std::to_string(kOtherWindow));
        StoreDeveloperPage(kOtherWindow,
                           PageWithPair("Before ", "marked", " after.", C.Type, C.Source));
        TUiDriver::PointerTo(*Viewer->ViewPage, 5, 5);
        Show("APP", "frmOther", "");
        ASSERT_EQ(PageShown(), "Before marked after.");
        const platform::TPoint At = PointOfChar(9);
        TUiDriver::PointerTo(*Viewer->ViewPage, At.X, At.Y);
        ASSERT_TRUE(TUiDriver::WaitFor([&] { return Viewer->rohViewer->Visible(); }));
        EXPECT_TRUE(Narrow(Viewer->rohViewer->Text()) == C.Source) << "the memo shows the source";
        if (C.Type == TLXOTextObjType::lxoobjCustom && C.Source.find(' ') != std::string::npos) {
            EXPECT_LE(Viewer->rohViewer->Width(), help::TzuvYORVForm::ROH_WRAP_WIDTH + 6);
        }
        Viewer->Perform(platform::WM_TIMER, help::TzuvYORVForm::ROH_TIMER, 0);
        EXPECT_FALSE(Viewer->rohViewer->Visible());
        TUiDriver::Click(*Viewer->ViewPage, At.X, At.Y);
        Settle();
        TUiDriver::WaitFor([] { return false; }, 400);
        EXPECT_EQ(SelectedEntry(), C.EntryAfterClick);
        Viewer->Perform(platform::WM_TIMER, help::TzuvYORVForm::ROH_TIMER, 0);
    }
}

}  // namespace
}  // namespace viewerlinks_test
