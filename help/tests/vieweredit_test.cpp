// Editing pages in the help window on a fixture manual under Qt's offscreen
// platform, with real keys and clicks: edit mode by Ctrl+E, typing and
// formatting, posting as the pressed layer's text (read back through a
// second session), cancelling, the document, format and view commands of
// the editing toolbars, a failed post, and two processes posting one page
// and layer. The window in edit mode is kept as a golden picture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "help/tests/dialog_shots.h"
#include "help/tests/viewer_world.h"
#include "platform/graphics/imagefile.h"
#include "platform/spell/addict.h"
#include "platform/ui/dialogs.h"
#include "richtext/model/pagesetup.h"
#include "richtext/ui/actions.h"
#include "richtext/ui/setmode.h"
#include "richtext/ui/tests/grab_golden.h"

namespace vieweredit_test {
namespace {

using help::viewer_world::ChooseFromMenu;
using help::viewer_world::Narrow;
using help::viewer_world::PageText;
using help::viewer_world::TRows;
using help::viewer_world::ViewerWorld;
using platform::TUiDriver;

constexpr int32_t kCtrl = 0x04000000;
constexpr int32_t kShift = 0x02000000;
constexpr int32_t kKeyA = 0x41;
constexpr int32_t kKeyB = 0x42;
constexpr int32_t kKeyE = 0x45;
constexpr int32_t kKeyEnd = 0x01000011;
constexpr int32_t kKeyDown = 0x01000015;
constexpr int32_t kKeyReturn = 0x01000004;
constexpr int32_t kKeyEscape = 0x01000000;

// The entries of the fixture manual used here.
constexpr int32_t kOkButton = 3;   // developer, company and personal texts
constexpr int32_t kNameField = 4;  // the developer's text only

std::string DocumentsOf(int32_t Entry) {
    return "SELECT _fkUser, _Document FROM Documents WHERE _fkContents = " + std::to_string(Entry) +
           " ORDER BY _fkUser";
}

// A page of Pages pages of text (about 50 lines each) in the native format.
std::string LongPage(const std::string& Word, int32_t Pages) {
    std::string Text = help::PAGE_FORMAT_HEADER;
    for (int32_t Line = 0; Line < Pages * 50; ++Line)
        Text += "<div>" + Word + " line " + std::to_string(Line) +
                " of a long help page about printing reports.</div>";
    return Text;
}

// Runs Step every 30 ms while it lives (from the message loop, so also
// inside a modal loop).
class TPoller {
  public:
    explicit TPoller(std::function<void()> Step)
        : FStep(std::move(Step)), FAlive(std::make_shared<bool>(true)) {
        Poll();
    }
    ~TPoller() { *FAlive = false; }
    TPoller(const TPoller&) = delete;
    TPoller& operator=(const TPoller&) = delete;

  private:
    void Poll() {
        std::shared_ptr<bool> Alive = FAlive;
        TUiDriver::Later(
            [this, Alive] {
                if (!*Alive) return;
                FStep();
                Poll();
            },
            30);
    }
    std::function<void()> FStep;
    std::shared_ptr<bool> FAlive;
};

// Answers every message box that shows by clicking its OK button, noting
// the box's text.
struct TOkAnswers {
    std::vector<std::string> Texts;
    TPoller Poller{[this] {
        if (TUiDriver::ShownCommonDialog() != "MessageBox") return;
        const std::string Text = Narrow(TUiDriver::MessageBoxText());
        if (TUiDriver::AnswerMessageBox(u"OK")) Texts.push_back(Text);
    }};
};

// Closes every modal form that shows, noting its class.
struct TModalCloser {
    std::vector<std::string> Classes;
    TPoller Poller{[this] {
        if (platform::TForm* Form = TUiDriver::ModalForm()) {
            Classes.push_back(Form->ClassName());
            Form->SetModalResult(platform::mrCancel);
        }
    }};
};

class ViewerEdit : public ViewerWorld {
  protected:
    // Shows the page of Entry's context with layer Layer's button pressed.
    void ShowEntry(const char* Page, int32_t Layer) {
        Viewer->ShowContext("APP", "frmMain", Page);
        Settle();
        TUiDriver::ClickCenter(*Viewer->LayerButton(Layer));
        Settle();
    }
    void Press(int32_t Key, int32_t Modifiers = 0, const std::u16string& Text = u"") {
        TUiDriver::KeyClick(Key, Modifiers, Text);
        Settle();
    }
    // The page focused by a click and the caret at the end of its text.
    void CaretToEnd() {
        TUiDriver::Click(*Viewer->ViewPage, 200, 120);
        Settle();
        Press(kKeyEnd, kCtrl);
    }
    // The page saved in the native format.
    std::string PageSaved() {
        std::string Text;
        EXPECT_TRUE(Viewer->ViewPage->SaveToString("LRX", false, Text, false));
        return Text;
    }
    // The stored text of Entry's layer Code, read by the second session.
    std::string Stored(int32_t Entry, const std::string& Code) {
        for (const std::string& Row : ReadBack(DocumentsOf(Entry)))
            if (Row.substr(0, Code.size() + 1) == Code + "|") return Row.substr(Code.size() + 1);
        return "<none>";
    }
    // Text loaded into a new editor and saved again in the native format.
    static std::string Reloaded(const std::string& Text, std::string* Plain = nullptr) {
        platform::TForm Form(nullptr);
        auto* Editor = new richtext::TLXORichText(&Form);
        Editor->SetParent(&Form);
        Editor->SetBounds(0, 0, 600, 400);
        EXPECT_TRUE(Editor->InsertText(Text, "AUTO", true));
        std::string Saved;
        EXPECT_TRUE(Editor->SaveToString("LRX", false, Saved, false));
        if (Plain) Editor->GetPlainText(*Plain);
        return Saved;
    }
    bool StillEditing() {
        return Viewer->EditMode() && !Viewer->ViewPage->GetReadonly() &&
               Viewer->EditPage->Checked() && !Viewer->Ctrl->Visible();
    }
};

// With "Company" down on a page that has only the developer's text: Ctrl+E,
// Ctrl+B, typing and Post make the company row, whose text a second session
// reads and loads into a document equal to the edited one; the developer's
// row stays as it was and "Company" loses its strike-out.
TEST_F(ViewerEdit, PostWithCompanyDownCreatesTheCompanyRow) {
    ShowEntry("edName", help::LAYER_COMPANY);
    EXPECT_EQ(PageShown(), "Developer text of the name field");
    EXPECT_EQ(Layers(), "-D- -ss");
    ASSERT_TRUE(Viewer->Advanced->Visible());

    CaretToEnd();
    Press(kKeyE, kCtrl);
    ASSERT_TRUE(StillEditing());
    EXPECT_FALSE(Viewer->NavPanel->Visible());
    Press(kKeyB, kCtrl);
    TUiDriver::Type(" Bold words");
    Settle();
    EXPECT_EQ(PageShown(), "Developer text of the name field Bold words");
    EXPECT_TRUE(Viewer->BoldAction->Checked());
    const std::string Edited = PageSaved();

    TUiDriver::ClickCenter(*Viewer->PostEdits);
    Settle();
    EXPECT_FALSE(Viewer->EditMode());
    EXPECT_TRUE(Viewer->ViewPage->GetReadonly());
    EXPECT_TRUE(Viewer->Ctrl->Visible());
    EXPECT_EQ(Layers(), "-D- --s");
    EXPECT_EQ(PageShown(), "Developer text of the name field Bold words");
    EXPECT_EQ(Viewer->Data.Documents->State(), platform::TDataSetState::dsBrowse);

    const std::string Company = Stored(kNameField, "&");
    std::string Plain;
    EXPECT_EQ(Reloaded(Company, &Plain), Reloaded(Edited));
    EXPECT_NE(Plain.find("Developer text of the name field Bold words"), std::string::npos);
    EXPECT_NE(Company.find("CharStyleON:1"), std::string::npos) << "the typed words are bold";
    EXPECT_EQ(Stored(kNameField, "!"), PageText("Developer text of the name field"));
}

// A posted page is stored with the page view's page set-up: A4 paper with
// the window's side margins, whatever the page showed before.
TEST_F(ViewerEdit, APostedPageIsStoredWithThePageViewsA4SetUp) {
    ShowEntry("edName", help::LAYER_COMPANY);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    ASSERT_TRUE(StillEditing());
    TUiDriver::Type(" more");
    Settle();
    TUiDriver::ClickCenter(*Viewer->PostEdits);
    Settle();
    const std::string Company = Stored(kNameField, "&");
    for (const char* Setting : {"paperw:11906;", "paperh:16838;", "margl:1882;", "margr:1882;"})
        EXPECT_NE(Company.find(Setting), std::string::npos) << Setting << " in " << Company;
    richtext::TTextHeader* Header = Viewer->ViewPage->Header();
    ASSERT_NE(Header, nullptr);
    EXPECT_EQ(Header->PageWidth(), 11906);
    EXPECT_EQ(Header->PageHeight(), 16838);
}

// The first text line of the page view's picture: the first row with a
// few dark pixels (not a frame line) between the margins; -1 when none.
int32_t FirstTextRow(platform::TBitmap& Shot) {
    const int32_t From = Shot.Width() / 6, To = Shot.Width() * 3 / 5;
    for (int32_t y = 0; y < Shot.Height(); ++y) {
        int32_t Dark = 0;
        for (int32_t x = From; x < To; ++x) {
            const platform::TColor C = Shot.Pixel(x, y) & 0xFFFFFF;
            Dark += (C & 0xFF) < 0x60 && ((C >> 8) & 0xFF) < 0x60 && ((C >> 16) & 0xFF) < 0x60;
        }
        if (Dark > 0 && Dark < (To - From) * 2 / 5) return y;
    }
    return -1;
}

// A page is drawn at the same place whatever another layer showed before
// it: a page of another paper and margins (a posted Letter page with wide
// margins), a long page scrolled down by the wheel, a long page scrolled to
// its end by Ctrl+End, or no text at all (the layers fall back); and after
// another page.
TEST_F(ViewerEdit, ThePageIsDrawnAtTheSamePlaceAfterAnotherLayer) {
    const std::string kLetter =
        "<!Lettrix_Format V=610/>\n<GlobalPageFormat lxocss=\"landscape:0;paperw:12240;"
        "paperh:15840;margr:1880;margl:1880;margt:2880;margb:1440;marg_header:720;"
        "marg_footer:720;deftabstop:720;marginmirror:0;\"/><StandardFont "
        "lxocss=\"CharFont:'Arial';CharFontSize:1100;\"/>\n<div>Company text</div>";
    struct Case {
        const char* Name;
        std::string Company;  // empty: no company text
        std::function<void()> Act;
    };
    const auto Wheel = [&] {
        for (int32_t i = 0; i < 5; ++i) TUiDriver::Wheel(*Viewer->ViewPage, 200, 120, -120);
    };
    const auto ToEnd = [&] {
        TUiDriver::Click(*Viewer->ViewPage, 200, 120);
        Settle();
        Press(kKeyEnd, kCtrl);
    };
    const Case kCases[] = {
        {"letter", kLetter, [] {}},
        {"long_wheel", LongPage("Company", 3), Wheel},
        {"long_end", LongPage("Company", 3), ToEnd},
        {"none", "", [] {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        Execute("DELETE FROM Documents WHERE _fkContents = 4 AND _fkUser = '&'");
        if (!c.Company.empty())
            Execute(help::testing::InsertDocumentSQL(kNameField, "&", c.Company));
        std::vector<int32_t> Rows;
        std::vector<std::unique_ptr<platform::TBitmap>> Shots;
        const auto Shoot = [&](const std::string& Name) {
            Settle();
            Shots.push_back(richtext::testing::GrabControl(*Viewer, *Viewer->ViewPage));
            std::string Png;
            ASSERT_TRUE(platform::ImageCodec()->Encode(*Shots.back(),
                                                       platform::TImageFileKind::ifPNG, Png));
            std::ofstream(richtext::testing::GrabTempPath("same_place_" + std::string(c.Name) +
                                                          "_" + Name + ".png"),
                          std::ios::binary)
                .write(Png.data(), std::streamsize(Png.size()));
            Rows.push_back(FirstTextRow(*Shots.back()));
        };
        ShowEntry("edName", help::LAYER_DEVELOPER);
        Shoot("developer");
        TUiDriver::ClickCenter(*Viewer->LayerButton(help::LAYER_COMPANY));
        Settle();
        c.Act();
        Shoot("company");
        TUiDriver::ClickCenter(*Viewer->LayerButton(help::LAYER_DEVELOPER));
        Shoot("developer_again");
        // Another page, then the page again.
        Viewer->ShowContext("APP", "frmMain", "btnOK");
        Viewer->ShowContext("APP", "frmMain", "edName");
        Shoot("developer_after_another_page");
        ASSERT_EQ(Rows.size(), 4u);
        EXPECT_GT(Rows[0], 0);
        EXPECT_EQ(Rows[2], Rows[0]);
        EXPECT_EQ(Rows[3], Rows[0]);
        // The whole view alike, pixel for pixel.
        for (size_t Again : {2u, 3u}) {
            ASSERT_EQ(Shots[Again]->Width(), Shots[0]->Width());
            ASSERT_EQ(Shots[Again]->Height(), Shots[0]->Height());
            int32_t Differing = 0;
            for (int32_t y = 0; y < Shots[0]->Height(); ++y)
                for (int32_t x = 0; x < Shots[0]->Width(); ++x)
                    Differing += (Shots[0]->Pixel(x, y) & 0xFFFFFF) !=
                                 (Shots[Again]->Pixel(x, y) & 0xFFFFFF);
            EXPECT_EQ(Differing, 0) << Again;
        }
    }
}

// With "Personal" down the developer's text becomes the user's personal
// layer; a user id with a quote is stored as it is.
TEST_F(ViewerEdit, PostWithPersonalDownCreatesTheUsersRow) {
    Viewer->SetUser("o'neil");
    AtLevel(help::EDIT_LEVEL_PERSONAL);
    ShowEntry("edName", help::LAYER_PERSONAL);
    EXPECT_EQ(Layers(), "--D -ss");
    CaretToEnd();
    Press(kKeyE, kCtrl);
    ASSERT_TRUE(StillEditing());
    TUiDriver::Type(" mine");
    Settle();
    const std::string Edited = PageSaved();
    TUiDriver::ClickCenter(*Viewer->PostEdits);
    Settle();
    EXPECT_EQ(Layers(), "--D -s-");
    EXPECT_EQ(Reloaded(Stored(kNameField, "o'neil")), Reloaded(Edited));
    EXPECT_EQ(ReadBack(DocumentsOf(kNameField)).size(), 2u);
}

// Another entry selected while editing shows its page in the writable
// editor, its layer marks following it.
TEST_F(ViewerEdit, AnotherEntryWhileEditingStaysWritable) {
    ShowEntry("edName", help::LAYER_DEVELOPER);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    ASSERT_TRUE(StillEditing());
    Viewer->ShowContext("APP", "frmMain", "btnOK");
    Settle();
    EXPECT_EQ(PageShown(), "Developer text of the OK button");
    EXPECT_EQ(Layers(), "D-- ---");
    EXPECT_TRUE(StillEditing());
    CaretToEnd();
    TUiDriver::Type(" more");
    Settle();
    EXPECT_EQ(PageShown(), "Developer text of the OK button more");
}

// Cancel brings back the text of the current document row (the developer's
// text shown in place of the missing company text) and writes nothing.
TEST_F(ViewerEdit, CancelRestoresTheCurrentRowsText) {
    ShowEntry("edName", help::LAYER_COMPANY);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    ASSERT_TRUE(StillEditing());
    TUiDriver::Type(" typed and dropped");
    Settle();
    EXPECT_EQ(PageShown(), "Developer text of the name field typed and dropped");
    TUiDriver::ClickCenter(*Viewer->CancelEdits);
    Settle();
    EXPECT_FALSE(Viewer->EditMode());
    EXPECT_EQ(PageShown(), "Developer text of the name field");
    EXPECT_EQ(Viewer->ViewPage->GetSelStart(), 0);
    EXPECT_EQ(ReadBack(DocumentsOf(kNameField)).size(), 1u);
}

// Ctrl+E enters edit mode only while "Advanced" shows, and only once.
TEST_F(ViewerEdit, CtrlEWorksOnlyWhileAdvancedShows) {
    struct Case {
        int32_t Level;
        int32_t Layer;
        bool Edits;
    };
    const Case kCases[] = {
        {help::EDIT_LEVEL_DEVELOPER, help::LAYER_DEVELOPER, true},
        {help::EDIT_LEVEL_COMPANY, help::LAYER_DEVELOPER, false},
        {help::EDIT_LEVEL_COMPANY, help::LAYER_COMPANY, true},
        {help::EDIT_LEVEL_PERSONAL, help::LAYER_COMPANY, false},
        {help::EDIT_LEVEL_PERSONAL, help::LAYER_PERSONAL, true},
        {0, help::LAYER_PERSONAL, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.Level) + "/" + std::to_string(c.Layer));
        AtLevel(c.Level);
        ShowEntry("btnOK", c.Layer);
        EXPECT_EQ(Viewer->Advanced->Visible(), c.Edits);
        CaretToEnd();
        Press(kKeyE, kCtrl);
        EXPECT_EQ(Viewer->EditMode(), c.Edits);
        if (!c.Edits) {
            EXPECT_TRUE(Viewer->ViewPage->GetReadonly());
            continue;
        }
        // A second Ctrl+E changes nothing; the key reaches the page no more.
        Press(kKeyE, kCtrl);
        EXPECT_TRUE(StillEditing());
        TUiDriver::ClickCenter(*Viewer->CancelEdits);
        Settle();
        EXPECT_FALSE(Viewer->EditMode());
    }
}

// Ctrl+T opens the title dialog while "Advanced" shows, and the key still
// reaches the focused page; without "Advanced" it only reaches the page.
TEST_F(ViewerEdit, CtrlTOpensTheTitleDialogAndStillReachesThePage) {
    for (const bool Advanced : {true, false}) {
        SCOPED_TRACE(Advanced);
        AtLevel(Advanced ? help::EDIT_LEVEL_DEVELOPER : 0);
        ShowEntry("btnOK", help::LAYER_DEVELOPER);
        EXPECT_EQ(Viewer->Advanced->Visible(), Advanced);
        CaretToEnd();
        // The page's own key handler, watched.
        const platform::TKeyEvent PageKeys = Viewer->ViewPage->OnKeyDown;
        int32_t PageSawT = 0;
        Viewer->ViewPage->OnKeyDown = [&](platform::TObject* S, uint16_t& K,
                                          platform::TShiftState Sh) {
            if (K == 'T') ++PageSawT;
            PageKeys(S, K, Sh);
        };
        {
            TModalCloser Closer;
            Press(0x54, kCtrl);
            ASSERT_TRUE(TUiDriver::WaitFor([] { return TUiDriver::ModalForm() == nullptr; }));
            EXPECT_EQ(Closer.Classes, Advanced ? std::vector<std::string>{"TyorDocTitleForm"}
                                               : std::vector<std::string>{});
        }
        EXPECT_EQ(PageSawT, 1);
        Viewer->ViewPage->OnKeyDown = PageKeys;
        // Cancelled: the title is as it was.
        EXPECT_EQ(Narrow(Viewer->ToC->Selected()->Text()), "OK button");
    }
}

// "Word Count" from the document menu: the words the checker's walk finds
// and the characters of the page's plain text.
TEST_F(ViewerEdit, WordCountShowsWordsAndCharacters) {
    ShowEntry("btnOK", help::LAYER_DEVELOPER);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    TUiDriver::Type(" and it's 2 more");
    Settle();
    std::string Plain;
    Viewer->ViewPage->GetPlainText(Plain);
    // The box is titled with the program's name and wide enough for the
    // window system to show that title whole in a bold face beside four
    // title-bar boxes of 24 pixels.
    std::u16string Caption;
    int32_t Width = 0;
    TPoller Measure([&] {
        if (TUiDriver::ShownCommonDialog() != "MessageBox" || Width > 0) return;
        Caption = TUiDriver::CommonDialogCaption();
        Width = TUiDriver::CommonDialogWidth();
    });
    TOkAnswers Answers;
    ChooseFromMenu(*Viewer->mbDocument, {0});
    ASSERT_TRUE(TUiDriver::WaitFor([&] { return !Answers.Texts.empty(); }));
    EXPECT_EQ(Answers.Texts[0], "10 words\n" + std::to_string(Plain.size()) + " characters");
    EXPECT_EQ(Narrow(Caption), "helpmanual");
    std::unique_ptr<platform::TBitmap> Measuring = platform::GraphicsBackend().CreateBitmap();
    Measuring->SetSize(1, 1);
    platform::TCanvas& Canvas = Measuring->Canvas();
    Canvas.Font().SetName("Tahoma");
    Canvas.Font().SetSize(9);
    platform::TFontStyles Bold;
    Bold.Include(platform::TFontStyle::fsBold);
    Canvas.Font().SetStyle(Bold);
    EXPECT_GE(Width, Canvas.TextWidth(Caption) + 4 * 24);
    EXPECT_EQ(Plain.substr(0, 47), "Developer text of the OK button and it's 2 more");
}

// "Uppercase" and "Lowercase" over a selection with accented letters; the
// sharp s has no one-letter capital and stays.
TEST_F(ViewerEdit, CaseConversionMapsAccentedLetters) {
    ShowEntry("edName", help::LAYER_DEVELOPER);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    for (char16_t C : std::u16string(u" \u00e9t\u00e9 \u00e0 la fa\u00e7on stra\u00dfe \u0161"))
        Press(C == u' ' ? 0x20 : 0, 0, std::u16string(1, C));
    const std::string Typed = PageShown();
    ASSERT_EQ(Typed,
              "Developer text of the name field \xE9t\xE9 \xE0 la fa\xE7on stra\xDF"
              "e \x9A");
    // The typed words selected back to the field's name.
    for (int i = 0; i < 23; ++i) Press(0x01000012, kShift);
    ChooseFromMenu(*Viewer->mbFormat, {3, 1});
    EXPECT_EQ(PageShown(),
              "Developer text of the name field \xC9T\xC9 \xC0 LA FA\xC7ON STRA\xDF"
              "E \x8A");
    EXPECT_TRUE(Viewer->ViewPage->GetModified());
    ChooseFromMenu(*Viewer->mbFormat, {3, 0});
    EXPECT_EQ(PageShown(), Typed);
}

// "Show links" toggles its check mark and the hyperlink codes; leaving
// edit mode takes both away.
TEST_F(ViewerEdit, ShowLinksShowsTheHyperlinkCodes) {
    using richtext::TLXOFormatOption;
    ShowEntry("btnOK", help::LAYER_DEVELOPER);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    const auto Codes = [&] {
        return Viewer->ViewPage->FormatOptions().Contains(TLXOFormatOption::lxoShowHyperlinkCodes);
    };
    EXPECT_FALSE(Codes());
    ChooseFromMenu(*Viewer->mbDocument, {2});
    EXPECT_TRUE(Viewer->ShowLinks->Checked());
    EXPECT_TRUE(Codes());
    ChooseFromMenu(*Viewer->mbDocument, {2});
    EXPECT_FALSE(Viewer->ShowLinks->Checked());
    EXPECT_FALSE(Codes());
    // The view options drop the formatting marks and grid lines; the
    // check mark of "Dont Break Table Rows" (which nothing sets) is
    // honoured.
    richtext::TLXOViewOptions View = Viewer->ViewPage->ViewOptions();
    View.Include(richtext::TLXOViewOption::lxoShowCR);
    View.Include(richtext::TLXOViewOption::lxoShowGridlines);
    Viewer->ViewPage->SetViewOptions(View);
    Viewer->DontBreakTableRows->SetChecked(true);
    const auto DontBreakRows = [&] {
        return Viewer->ViewPage->FormatOptionsEx().Contains(
            richtext::TLXOFormatOptionEx::lxofDontBreakTableRows);
    };
    ChooseFromMenu(*Viewer->mbDocument, {2});
    EXPECT_TRUE(Codes());
    EXPECT_TRUE(DontBreakRows());
    EXPECT_FALSE(Viewer->ViewPage->ViewOptions().Contains(richtext::TLXOViewOption::lxoShowCR));
    EXPECT_FALSE(
        Viewer->ViewPage->ViewOptions().Contains(richtext::TLXOViewOption::lxoShowGridlines));
    TUiDriver::ClickCenter(*Viewer->CancelEdits);
    Settle();
    EXPECT_FALSE(Viewer->ShowLinks->Checked());
    EXPECT_FALSE(Viewer->DontBreakTableRows->Checked());
    EXPECT_FALSE(Codes());
    EXPECT_FALSE(DontBreakRows());
}

// The toolbar's selectors follow the caret and set the font, size and
// colours of the writing attributes.
TEST_F(ViewerEdit, SelectorsFollowTheCaretAndFormatTheText) {
    ShowEntry("btnOK", help::LAYER_DEVELOPER);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    EXPECT_FALSE(Viewer->mbFonts->SelectedFontName().empty());
    const int32_t Courier = Viewer->mbFonts->Items().IndexOf("Courier New");
    ASSERT_GE(Courier, 0);
    Viewer->mbFonts->SetItemIndex(Courier - 1);
    TUiDriver::ClickCenter(*Viewer->mbFonts);
    Press(kKeyDown);
    Press(kKeyReturn);
    EXPECT_EQ(Viewer->ViewPage->Attr()->GetFontName(), "Courier New");
    // "14" from the size box, red from the font colour.
    Viewer->mbSize->SetItemIndex(2);
    TUiDriver::ClickCenter(*Viewer->mbSize);
    Press(kKeyDown);
    Press(kKeyReturn);
    EXPECT_EQ(Viewer->ViewPage->Attr()->GetFontSize(), 14.0f);
    const int32_t Red = Viewer->mbFontColour->Items().IndexOf("Red");
    Viewer->mbFontColour->SetItemIndex(Red - 1);
    TUiDriver::ClickCenter(*Viewer->mbFontColour);
    Press(kKeyDown);
    Press(kKeyReturn);
    TUiDriver::Type("Red");
    Settle();
    richtext::TLXOSetModeControl& Attr = *Viewer->ViewPage->Attr();
    EXPECT_EQ(Attr.NrToColor(Attr.GetColorNr()), 0x0000FFu);
    EXPECT_EQ(Viewer->mbFontColour->SelectedColor(), 0x0000FFu);
    EXPECT_EQ(Narrow(Viewer->mbSize->Text()), "14");
}

// A post that fails leaves no row in edit or insert state: the row is
// cancelled, the page stays in edit mode with the typed text, and the
// engine's message shows. The next post goes through.
TEST_F(ViewerEdit, AFailedPostKeepsEditModeAndTheText) {
    ReadBack(DocumentsOf(kNameField));  // the second session
    ShowEntry("edName", help::LAYER_COMPANY);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    TUiDriver::Type(" kept");
    Settle();
    const std::string Edited = PageSaved();
    // Between the look-up and the write, another session writes the same
    // key: the insert fails on the primary key.
    bool Raced = false;
    Viewer->Data.Documents->BeforePost = [&](platform::TDataSet*) {
        if (Raced) return;
        Raced = true;
        Reader->Close();
        Reader->SetSQLText(
            "INSERT INTO Documents (_fkContents, _fkUser, _Document) VALUES (4, "
            "'&', '<!Lettrix_Format V=610/><div>Other</div>')");
        Reader->ExecSQL();
    };
    {
        TOkAnswers Answers;
        TUiDriver::ClickCenter(*Viewer->PostEdits);
        ASSERT_TRUE(TUiDriver::WaitFor([&] { return !Answers.Texts.empty(); }));
        Settle();
        EXPECT_NE(Answers.Texts[0].find("key"), std::string::npos) << Answers.Texts[0];
    }
    EXPECT_EQ(Viewer->Data.Documents->State(), platform::TDataSetState::dsBrowse);
    EXPECT_TRUE(StillEditing());
    EXPECT_EQ(PageSaved(), Edited);
    EXPECT_EQ(Stored(kNameField, "&"), "<!Lettrix_Format V=610/><div>Other</div>");
    // The row is there now: the next post edits it.
    Viewer->Data.Documents->BeforePost = nullptr;
    TUiDriver::ClickCenter(*Viewer->PostEdits);
    Settle();
    EXPECT_FALSE(Viewer->EditMode());
    EXPECT_EQ(Reloaded(Stored(kNameField, "&")), Reloaded(Edited));
}

// The window's keys: Ctrl+F finds at any time, Ctrl+R replaces only in
// edit mode (Ctrl+R reaching the page runs the same), Esc hides the window.
TEST_F(ViewerEdit, WindowKeysFindReplaceAndClose) {
    ShowEntry("btnOK", help::LAYER_DEVELOPER);
    TUiDriver::Click(*Viewer->ViewPage, 200, 120);
    Settle();
    const auto Shown = [](bool Replace) {
        platform::TFindDialog* Dialog =
            Replace ? static_cast<platform::TFindDialog*>(richtext::LXOReplaceDialog())
                    : richtext::LXOFindDialog();
        return Dialog && Dialog->Visible();
    };
    Press(0x52, kCtrl);  // R outside edit mode: no replace dialog
    EXPECT_FALSE(Shown(true));
    Press(0x46, kCtrl);  // F
    EXPECT_TRUE(Shown(false));
    richtext::LXOFindDialog()->CloseDialog();
    Settle();
    TUiDriver::Click(*Viewer->ViewPage, 200, 120);
    Settle();
    Press(kKeyE, kCtrl);
    Press(0x52, kCtrl);
    EXPECT_TRUE(Shown(true));
    richtext::LXOReplaceDialog()->CloseDialog();
    Settle();
    TUiDriver::Click(*Viewer->ViewPage, 200, 120);
    Settle();
    Press(kKeyEscape);
    EXPECT_FALSE(Viewer->Visible());
    // Closed in edit mode: "Edit Page" loses its mark, the toolbars stay.
    EXPECT_FALSE(Viewer->EditPage->Checked());
    EXPECT_TRUE(Viewer->EditMode());
}

// The format menu opens the paragraph and numbering dialogs on the page,
// the document menu the symbol dialog; "Horizontal line" puts a line
// object at the caret and "Clear" empties the page.
TEST_F(ViewerEdit, MenusOpenTheDialogsAndChangeThePage) {
    ShowEntry("btnOK", help::LAYER_DEVELOPER);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    {
        TModalCloser Closer;
        // Each closed dialog leaves no focus: a click into the page gives
        // the keys a place again.
        ChooseFromMenu(*Viewer->mbFormat, {1});
        CaretToEnd();
        ChooseFromMenu(*Viewer->mbFormat, {2});
        CaretToEnd();
        ChooseFromMenu(*Viewer->mbDocument, {3, 3});
        CaretToEnd();
        ASSERT_EQ(Closer.Classes.size(), 3u);
        EXPECT_NE(Closer.Classes[0].find("Paragraph"), std::string::npos) << Closer.Classes[0];
        EXPECT_NE(Closer.Classes[1].find("Bullet"), std::string::npos) << Closer.Classes[1];
        EXPECT_NE(Closer.Classes[2].find("Symbol"), std::string::npos) << Closer.Classes[2];
    }
    // A horizontal line is a text object of type 13.
    const char* kLineObject = "<txtobj lxosty=[[Type:13;";
    EXPECT_EQ(PageSaved().find(kLineObject), std::string::npos);
    ChooseFromMenu(*Viewer->mbDocument, {3, 4});
    const std::string WithLine = PageSaved();
    EXPECT_NE(WithLine.find(kLineObject), std::string::npos) << WithLine;
    EXPECT_TRUE(Viewer->ViewPage->GetModified());
    ChooseFromMenu(*Viewer->mbDocument, {4});
    EXPECT_EQ(PageShown(), "");
    EXPECT_TRUE(StillEditing());
}

// Spell-as-you-go runs on the page in edit mode only; "Spell Check" shows
// the spell dialog on a misspelled word.
TEST_F(ViewerEdit, SpellCheckingInEditMode) {
    platform::TAddictSpell Speller(nullptr);
    Viewer->SetSpeller(&Speller);
    AtLevel(help::EDIT_LEVEL_DEVELOPER);
    ShowEntry("btnOK", help::LAYER_DEVELOPER);
    EXPECT_LT(Viewer->LRXAddict->IndexOfEditor(Viewer->ViewPage), 0);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    EXPECT_GE(Viewer->LRXAddict->IndexOfEditor(Viewer->ViewPage), 0);
    TUiDriver::Type(" wrongg");
    Settle();
    // The check runs from the caret.
    Press(0x01000010, kCtrl);
    {
        TModalCloser Closer;
        ChooseFromMenu(*Viewer->mbDocument, {1});
        ASSERT_EQ(Closer.Classes.size(), 1u);
        EXPECT_EQ(Closer.Classes[0], "TSpellDialog");
    }
    CaretToEnd();
    TUiDriver::ClickCenter(*Viewer->CancelEdits);
    Settle();
    EXPECT_LT(Viewer->LRXAddict->IndexOfEditor(Viewer->ViewPage), 0);
    Viewer->SetSpeller(nullptr);
    AtLevel(help::EDIT_LEVEL_DEVELOPER);
}

// "Graphic" inserts the picture chosen in the picture dialog, embedded.
TEST_F(ViewerEdit, GraphicInsertsThePictureChosen) {
    auto Bitmap = platform::GraphicsBackend().CreateBitmap();
    Bitmap->SetSize(24, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24; ++x) Bitmap->SetPixel(x, y, x < 12 ? 0x2060C0 : 0x40A040);
    std::string Png;
    ASSERT_TRUE(platform::ImageCodec()->Encode(*Bitmap, platform::TImageFileKind::ifPNG, Png));
    const std::string Path = Folder.Path + "/picture.png";
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Png;
    ShowEntry("btnOK", help::LAYER_DEVELOPER);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    std::string Dialog;
    {
        TPoller Answer([&] {
            const std::string Shown = TUiDriver::ShownCommonDialog();
            if (Shown.find("Open") == std::string::npos || !Dialog.empty()) return;
            Dialog = Shown;
            TUiDriver::AnswerFileDialog(Path);
        });
        ChooseFromMenu(*Viewer->mbDocument, {3, 0});
    }
    EXPECT_FALSE(Dialog.empty());
    ASSERT_NE(Viewer->ViewPage->LastInsertedObject, nullptr);
    // The picture travels inside the page's text.
    const std::string Saved = PageSaved();
    EXPECT_NE(Saved.find("data=\"lxovcl-binary\" type=\"TLXOOImage\""), std::string::npos)
        << Saved.substr(0, 600);
}

// Without a selected entry a post writes nothing and keeps edit mode.
TEST_F(ViewerEdit, APostWithoutASelectedEntryWritesNothing) {
    ShowEntry("btnOK", help::LAYER_COMPANY);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    Viewer->ToC->Items().Clear();
    ASSERT_EQ(Viewer->ToC->Selected(), nullptr);
    TUiDriver::Type(" nowhere");
    Settle();
    {
        TOkAnswers Answers;
        TUiDriver::ClickCenter(*Viewer->PostEdits);
        ASSERT_TRUE(TUiDriver::WaitFor([&] { return !Answers.Texts.empty(); }));
        EXPECT_EQ(Answers.Texts[0], "No help entry is selected for the page");
    }
    EXPECT_TRUE(StillEditing());
    EXPECT_EQ(ReadBack("SELECT _fkUser FROM Documents WHERE _fkContents = 0"), TRows{});
}

// Where image Index of Images shows in Shot inside Area: every pixel the
// image draws has its colour there; {-1, -1} when nowhere.
platform::TPoint FindImage(platform::TBitmap& Shot, const platform::TRect& Area,
                           platform::TCustomImageList& Images, int32_t Index) {
    auto Image = platform::GraphicsBackend().CreateBitmap();
    Images.GetBitmap(Index, *Image);
    for (int32_t Top = Area.Top; Top + Images.Height() <= Area.Bottom; ++Top)
        for (int32_t Left = Area.Left; Left + Images.Width() <= Area.Right; ++Left) {
            bool Same = true;
            for (int32_t y = 0; y < Images.Height() && Same; ++y)
                for (int32_t x = 0; x < Images.Width() && Same; ++x)
                    Same = Images.Transparent(Index, x, y) ||
                           (Shot.Pixel(Left + x, Top + y) & 0xFFFFFF) ==
                               (Image->Pixel(x, y) & 0xFFFFFF);
            if (Same) return {Left, Top};
        }
    return {-1, -1};
}

// The formatting toolbar in edit mode draws each toggle button's glyph and,
// once colours are chosen through the selectors, each selector's glyph
// above a bar of its colour. The toolbar's picture is kept as
// <temp>/viewer_toolbar.png.
TEST_F(ViewerEdit, ToolbarShowsGlyphsAndChosenColours) {
    ShowEntry("btnOK", help::LAYER_DEVELOPER);
    CaretToEnd();
    Press(kKeyE, kCtrl);
    ASSERT_TRUE(StillEditing());
    // Red text on a yellow background, each chosen from its selector.
    const auto Choose = [this](platform::TAdvOfficeColorSelector& Box, const char* Colour) {
        Box.SetItemIndex(Box.Items().IndexOf(Colour) - 1);
        TUiDriver::ClickCenter(Box);
        Press(kKeyDown);
        Press(kKeyReturn);
    };
    Choose(*Viewer->mbFontColour, "Red");
    Choose(*Viewer->mbBackgroundColour, "Yellow");
    TUiDriver::Type(" coloured");
    Settle();
    ASSERT_EQ(Viewer->mbFontColour->SelectedColor(), 0x0000FFu);
    ASSERT_EQ(Viewer->mbBackgroundColour->SelectedColor(), 0x00FFFFu);
    TUiDriver::PointerTo(*Viewer->ViewPage, 300, 300);
    Settle();

    platform::TWinControl& Bar = *Viewer->FormatCommands;
    std::unique_ptr<platform::TBitmap> Shot = richtext::testing::GrabControl(*Viewer, Bar);
    std::string Png;
    ASSERT_TRUE(platform::ImageCodec()->Encode(*Shot, platform::TImageFileKind::ifPNG, Png));
    std::ofstream(richtext::testing::GrabTempPath("viewer_toolbar.png"), std::ios::binary)
        .write(Png.data(), std::streamsize(Png.size()));

    platform::TImageList Images(nullptr);
    richtext::AddActionImages(Images);
    platform::TToolBar& Buttons = *Viewer->FormatButtons;
    ASSERT_EQ(Buttons.ButtonCount(), 14);
    for (int32_t i = 0; i < Buttons.ButtonCount(); ++i) {
        platform::TToolButton& Button = *Buttons.Buttons(i);
        const int32_t Index = Button.ImageIndex();
        SCOPED_TRACE(richtext::ActionStyleName(static_cast<richtext::TLettrixActionStyle>(Index)));
        ASSERT_TRUE(richtext::ActionGlyphExists(static_cast<richtext::TLettrixActionStyle>(Index)));
        const platform::TPoint At =
            Bar.ScreenToClient(Buttons.ClientToScreen({Button.Left(), Button.Top()}));
        const platform::TRect Area{At.X, At.Y, At.X + Button.Width(), At.Y + Button.Height()};
        EXPECT_NE(FindImage(*Shot, Area, Images, Index).X, -1);
    }

    struct TSelector {
        platform::TAdvOfficeColorSelector* Box;
        richtext::TLettrixActionStyle Glyph;
        platform::TColor Colour;  // clNone: an outline only
    };
    const TSelector kSelectors[] = {
        {Viewer->mbFontColour, richtext::TLettrixActionStyle::lxoaFontColorSelection, 0x0000FF},
        {Viewer->mbBackgroundColour, richtext::TLettrixActionStyle::lxoaFontBKColorSelection,
         0x00FFFF},
        {Viewer->mbParagraphColour, richtext::TLettrixActionStyle::lxoaParColorSelection,
         platform::clNone},
    };
    for (const TSelector& S : kSelectors) {
        SCOPED_TRACE(S.Box->Name());
        const platform::TPoint At = Bar.ScreenToClient(S.Box->ClientToScreen({0, 0}));
        const platform::TRect Area{At.X, At.Y, At.X + S.Box->Width(), At.Y + S.Box->Height()};
        const platform::TPoint Glyph =
            FindImage(*Shot, Area, Images, static_cast<int32_t>(S.Glyph));
        ASSERT_NE(Glyph.X, -1) << "the selector's glyph";
        // The bar beneath the glyph's 12 rows, as wide as the glyph; its
        // ends may carry the focused field's dotted frame.
        int32_t Coloured = 0;
        for (int32_t x = 1; x < 15; ++x)
            Coloured += (Shot->Pixel(Glyph.X + x, Glyph.Y + 12) & 0xFFFFFF) ==
                        (S.Colour == platform::clNone ? 0xFFFFFFu : S.Colour);
        if (S.Colour != platform::clNone)
            EXPECT_EQ(Coloured, 14) << "a bar of the chosen colour";
        else
            EXPECT_EQ(Coloured, 0) << "no colour: an outline";
    }
}

// The window in edit mode with its toolbars.
TEST_F(ViewerEdit, EditModeGolden) {
    Viewer->SetBounds(0, 0, help::VIEWER_CLIENT_WIDTH, help::VIEWER_CLIENT_HEIGHT);
    ShowEntry("btnOK", help::LAYER_DEVELOPER);
    TUiDriver::Click(*Viewer->ViewPage, 10, 10);
    Settle();
    Press(kKeyE, kCtrl);
    Settle();
    TUiDriver::WaitFor([] { return false; }, 150);
    help::dialog_shots::CompareFormWithGolden(*Viewer, "viewer_edit.png", 60);
}

// ---- two processes ----

// What the child process does, by its environment: post a text to a page's
// layer through its own session; with a lock file, hold the row in edit
// first and post only when the parent says so.
struct TChildOrder {
    std::string Folder;
    int32_t Entry = 0;
    std::string Layer;
    std::string TextFile;
    int ToParent = -1;
    int FromParent = -1;
};

bool ChildOrder(TChildOrder& Order) {
    const char* Folder = std::getenv("HM_EDIT_CHILD_FOLDER");
    if (!Folder) return false;
    Order.Folder = Folder;
    Order.Entry = std::atoi(std::getenv("HM_EDIT_CHILD_ENTRY"));
    Order.Layer = std::getenv("HM_EDIT_CHILD_LAYER");
    Order.TextFile = std::getenv("HM_EDIT_CHILD_TEXT");
    if (const char* Fd = std::getenv("HM_EDIT_CHILD_TO_PARENT")) Order.ToParent = std::atoi(Fd);
    if (const char* Fd = std::getenv("HM_EDIT_CHILD_FROM_PARENT")) Order.FromParent = std::atoi(Fd);
    return true;
}

// The child's part: the viewer's own data components on its own engine.
TEST(ViewerEditChild, PostsThroughItsOwnSession) {
    TChildOrder Order;
    if (!ChildOrder(Order)) GTEST_SKIP() << "run by the two-process tests only";
    dbengine::Engine()->SetUseLocalSessionEngineSettings(true);
    platform::TComponent Owner(nullptr);
    help::TViewerData Data(&Owner);
    Data.SetFolder(Order.Folder);
    std::ifstream In(Order.TextFile, std::ios::binary);
    std::stringstream Text;
    Text << In.rdbuf();
    controls::TzuvTable& Documents = *Data.Documents;
    Documents.SetIndexName("");
    Documents.Open();
    if (Documents.FindKey({platform::Variant(Order.Entry), platform::Variant(Order.Layer)})) {
        Documents.Edit();
    } else {
        Documents.Insert();
        Documents.FieldByName("_fkContents")->SetAsInteger(Order.Entry);
        Documents.FieldByName("_fkUser")->SetAsString(Order.Layer);
    }
    if (Order.ToParent >= 0) {
        // The row is held: the parent may try now; post when it says so.
        char Step = 'L';
        ASSERT_EQ(write(Order.ToParent, &Step, 1), 1);
        ASSERT_EQ(read(Order.FromParent, &Step, 1), 1);
    }
    Documents.FieldByName("_Document")->SetAsString(Text.str());
    Documents.Post();
    Documents.Close();
    dbengine::Engine()->SetActive(false);
}

class ViewerEditProcesses : public ViewerEdit {
  protected:
    ~ViewerEditProcesses() override {
        if (FChild > 0) {
            kill(FChild, SIGKILL);
            waitpid(FChild, nullptr, 0);
        }
    }
    // Starts this program again as the child that posts Text to Entry's
    // layer Layer; with Hold it keeps the row in edit until Release.
    void StartChild(int32_t Entry, const std::string& Layer, const std::string& Text, bool Hold) {
        const std::string TextFile = Folder.Path + "/child_text.lrx";
        std::ofstream(TextFile, std::ios::binary | std::ios::trunc) << Text;
        int ToParent[2] = {-1, -1}, FromParent[2] = {-1, -1};
        if (Hold) {
            ASSERT_EQ(pipe(ToParent), 0);
            ASSERT_EQ(pipe(FromParent), 0);
        }
        FChild = fork();
        ASSERT_GE(FChild, 0);
        if (FChild == 0) {
            setenv("HM_EDIT_CHILD_FOLDER", Folder.Path.c_str(), 1);
            setenv("HM_EDIT_CHILD_ENTRY", std::to_string(Entry).c_str(), 1);
            setenv("HM_EDIT_CHILD_LAYER", Layer.c_str(), 1);
            setenv("HM_EDIT_CHILD_TEXT", TextFile.c_str(), 1);
            if (Hold) {
                setenv("HM_EDIT_CHILD_TO_PARENT", std::to_string(ToParent[1]).c_str(), 1);
                setenv("HM_EDIT_CHILD_FROM_PARENT", std::to_string(FromParent[0]).c_str(), 1);
            }
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            // The child runs its one test whatever shard the parent is.
            unsetenv("GTEST_TOTAL_SHARDS");
            unsetenv("GTEST_SHARD_INDEX");
            unsetenv("GTEST_OUTPUT");
            char Filter[] = "--gtest_filter=ViewerEditChild.PostsThroughItsOwnSession";
            char Self[] = "/proc/self/exe";
            char* Args[] = {Self, Filter, nullptr};
            execv(Self, Args);
            _exit(127);
        }
        if (Hold) {
            close(ToParent[1]);
            close(FromParent[0]);
            FToParent = ToParent[0];
            FFromParent = FromParent[1];
            char Step = 0;
            ASSERT_EQ(read(FToParent, &Step, 1), 1) << "the child holds the row";
            ASSERT_EQ(Step, 'L');
        }
    }
    // Lets a holding child post; true when the child ended well.
    bool EndChild() {
        if (FFromParent >= 0) {
            const char Step = 'G';
            EXPECT_EQ(write(FFromParent, &Step, 1), 1);
            close(FFromParent);
            close(FToParent);
            FFromParent = FToParent = -1;
        }
        int Status = 0;
        const bool Waited = waitpid(FChild, &Status, 0) == FChild;
        FChild = -1;
        return Waited && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    }
    // The page in edit mode with Text typed at its end; the saved page.
    std::string EditAndType(const std::string& Text) {
        CaretToEnd();
        Press(kKeyE, kCtrl);
        TUiDriver::Type(Text);
        Settle();
        return PageSaved();
    }

    pid_t FChild = -1;
    int FToParent = -1;
    int FFromParent = -1;
};

// Two processes post the company text of one page: whichever posts later
// is stored whole.
TEST_F(ViewerEditProcesses, TheLaterPostIsStoredWhole) {
    ShowEntry("btnOK", help::LAYER_COMPANY);
    const std::string Edited = EditAndType(" from the window");
    // The child first, twenty pages; then the window.
    StartChild(kOkButton, "&", LongPage("Child", 20), false);
    ASSERT_TRUE(EndChild());
    EXPECT_EQ(Stored(kOkButton, "&"), LongPage("Child", 20));
    TUiDriver::ClickCenter(*Viewer->PostEdits);
    Settle();
    EXPECT_FALSE(Viewer->EditMode());
    EXPECT_EQ(Reloaded(Stored(kOkButton, "&")), Reloaded(Edited));
    // The window first, the child later.
    StartChild(kOkButton, "&", LongPage("Later", 20), false);
    ASSERT_TRUE(EndChild());
    EXPECT_EQ(Stored(kOkButton, "&"), LongPage("Later", 20));
    EXPECT_EQ(Stored(kOkButton, "!"), PageText("Developer text of the OK button"));
}

// A post meeting the other process's row lock shows the engine's lock
// message and keeps the text in the editor; once the other posted, the
// window's post is stored whole.
TEST_F(ViewerEditProcesses, APostMeetingTheRowLockKeepsTheText) {
    ShowEntry("btnOK", help::LAYER_COMPANY);
    const std::string Edited = EditAndType(" after the lock");
    StartChild(kOkButton, "&", PageText("Held by the other"), true);
    {
        TOkAnswers Answers;
        TUiDriver::ClickCenter(*Viewer->PostEdits);
        ASSERT_TRUE(TUiDriver::WaitFor([&] { return !Answers.Texts.empty(); }, 20000));
        Settle();
        EXPECT_NE(Answers.Texts[0].find("lock"), std::string::npos) << Answers.Texts[0];
    }
    EXPECT_TRUE(StillEditing());
    EXPECT_EQ(PageSaved(), Edited);
    EXPECT_EQ(Viewer->Data.Documents->State(), platform::TDataSetState::dsBrowse);
    ASSERT_TRUE(EndChild());
    EXPECT_EQ(Stored(kOkButton, "&"), PageText("Held by the other"));
    TUiDriver::ClickCenter(*Viewer->PostEdits);
    Settle();
    EXPECT_FALSE(Viewer->EditMode());
    EXPECT_EQ(Reloaded(Stored(kOkButton, "&")), Reloaded(Edited));
}

}  // namespace
}  // namespace vieweredit_test
