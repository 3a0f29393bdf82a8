// The demonstration host as its program starts it, under Qt's offscreen
// platform with real mouse and key events: F1 over its controls on a help
// folder that the manual driver built from the demonstration manual, F1
// without a help folder, the driver's folder read back through a second
// session, the demonstration manual's pages and a screenshot of the host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls/routines.h"
#include "help/host/tests/host_program.h"
#include "help/host/unit1.h"
#include "help/tests/dialog_shots.h"
#include "help/tests/manual_world.h"
#include "help/tests/viewer_world.h"
#include "platform/system/streams.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/ui/tests/dialog_answers.h"

namespace host_test {
namespace {

namespace fs = std::filesystem;
using help::host::TForm1;
using help::host_program::HostProgram;
using help::host_program::PageFiles;
using help::host_program::ReadFile;
using help::host_program::RunDriver;
using help::manual_world::TRows;
using help::viewer_world::Narrow;

// Form creation: the engine's settings, the help component's, and the help
// folder beside the program.
TEST_F(HostProgram, FormCreationSetsTheEngineAndTheHelpComponent) {
    StartHost();
    EXPECT_EQ(Form->Name(), "Form1");
    EXPECT_EQ(Form->Caption(), u"Form1");
    EXPECT_EQ(Form->Helper->OLMDir, Folder.Path + "manual");
    EXPECT_EQ(Form->Helper->Book, "project1");
    EXPECT_EQ(Form->Helper->ShowBooks, "project1");
    EXPECT_EQ(Form->Helper->EditLevel, 2);
    EXPECT_TRUE(Form->Helper->Enabled);
    EXPECT_EQ(Form->Helper->VisibleButtons, "YYY");
    dbengine::TBVXEngine& Engine = *Form->BVXEngine1;
    EXPECT_EQ(Engine.TempTablesPath(), controls::GetTempDir());
    EXPECT_EQ(Engine.EngineType(), dbengine::TBVXEngineType::etClient);
    EXPECT_TRUE(Engine.UseLocalSessionEngineSettings());
    EXPECT_EQ(Engine.EncryptionPassword(), "mossyharbor");
    EXPECT_EQ(Engine.ConfigName(), "BVXConfig");
    EXPECT_EQ(Engine.CatalogName(), "BVXDatabase");
    EXPECT_EQ(Engine.MaxLogFileSize(), 1048576);
    EXPECT_EQ(Engine.ServerName(), "BVXSrvr");
    EXPECT_EQ(Engine.ServerDescription(), "Brevantix Server");
    ASSERT_EQ(Engine.ServerAuthorizedAddresses().Count(), 1);
    EXPECT_EQ(Engine.ServerAuthorizedAddresses().Strings(0), "*");
    // The stopwatch: three windowless displays of two digits in a lowered
    // panel.
    EXPECT_EQ(Form->pnlStopwatch->BevelOuter(), platform::TPanelBevel::bvLowered);
    for (controls::TglDigits* Digits : {Form->glHours, Form->glMinutes, Form->glSeconds}) {
        EXPECT_EQ(Digits->Parent(), Form->pnlStopwatch);
        EXPECT_EQ(Digits->Width(), 20);
        EXPECT_EQ(Digits->Height(), 14);
        EXPECT_EQ(Digits->DigitCount(), 2);
    }
}

// F1 over the host's controls opens the help window on book "project1",
// chapter "Form1" and the control's page; over the stopwatch's windowless
// digits the page is the lowered panel holding them.
TEST_F(HostProgram, F1OverTheHostsControlsOpensTheirPages) {
    ASSERT_EQ(RunDriver(ManualPath()), 0);
    StartHost();
    struct Case {
        platform::TGraphicControl* Digits;
        platform::TWinControl* Window;
        const char* Page;
        const char* Title;
        const char* Shown;
    };
    // The developer's text shows first; the stopwatch's pairs a rollover
    // hint and a jump link with its two paragraphs.
    const char* kStopwatch =
        "The stopwatch shows the hours, minutes and seconds of the current call in three "
        "seven-segment displays.The keys that work in the help window are in the table of keys.";
    const Case kCases[] = {
        {Form->glMinutes, nullptr, "pnlStopwatch", "Stopwatch", kStopwatch},
        {Form->glHours, nullptr, "pnlStopwatch", "Stopwatch", kStopwatch},
        {nullptr, Form->btnCounter2, "btnCounter2", "Second counter",
         "The second counter button: the calls taken today."},
        {nullptr, Form->edStartDate, "edStartDate", "Start date",
         "The first day of the call statistics. Type a date or open the calendar with the button."},
        {nullptr, Form->sgOrders, "sgOrders", "Orders grid",
         "The grid of open orders: order number, customer, due date and amount."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Page);
        if (c.Page == std::string("edStartDate")) {
            Form->pgMain->SetActivePage(Form->tsDiary);
            Settle();
        }
        if (c.Digits)
            F1Over(*c.Digits);
        else
            F1Over(*c.Window);
        ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return Viewer() && Viewer()->Visible(); }));
        EXPECT_EQ(Seen.Book, "project1");
        EXPECT_EQ(Seen.Chapter, "Form1");
        EXPECT_EQ(Seen.Page, c.Page);
        EXPECT_EQ(SelectedTitle(), c.Title);
        EXPECT_EQ(ShownText(), c.Shown);
        Viewer()->Close();
        Settle();
        BackToHost();
    }
}

// The host starts, and opens its help window on F1, without a warning of
// the toolkit beneath the windows (a painter begun on a window of no size
// gave one, twice per start).
// (The offscreen platform's own notes of what it cannot do are left out.)
TEST_F(HostProgram, StartsWithoutToolkitWarnings) {
    const auto Warnings = [] {
        std::vector<std::string> Kept;
        for (const std::string& Message : platform::TUiDriver::TakeBackendMessages())
            if (Message.find("This plugin does not support") == std::string::npos)
                Kept.push_back(Message);
        return Kept;
    };
    ASSERT_EQ(RunDriver(ManualPath()), 0);
    Warnings();
    StartHost();
    EXPECT_EQ(Warnings(), std::vector<std::string>{});
    F1Over(*Form->btnCounter2);
    ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return Viewer() && Viewer()->Visible(); }));
    Settle();
    EXPECT_EQ(Warnings(), std::vector<std::string>{});
}

// Without a help folder beside the program F1 gives the configuration
// message, every time, and nothing else: no window, no folder made.
TEST_F(HostProgram, WithoutAManualFolderF1GivesTheConfigurationMessage) {
    StartHost();
    richtext::testing::TDialogAnswers Answers;
    F1Over(*Form->glSeconds);
    platform::TUiDriver::ShowActive(*Form);
    Settle();
    F1Over(*Form->btnCounter1);
    ASSERT_EQ(Answers.Boxes.size(), 2u);
    for (const auto& Box : Answers.Boxes) {
        EXPECT_EQ(Narrow(Box.Text),
                  "Unable to find the yorvane. Please contact the system administrator.");
        EXPECT_EQ(Box.Caption, u"Error");
    }
    EXPECT_EQ(Viewer(), nullptr);
    EXPECT_FALSE(fs::exists(ManualPath()));
    EXPECT_TRUE(Form->Visible());
}

// The driver's folder, read through a second session: every entry of the
// demonstration rows and every page file as its text.
TEST_F(HostProgram, TheDriverBuildsAFolderWhoseRowsAndDocumentsReadBack) {
    ASSERT_EQ(RunDriver(ManualPath()), 0);
    dbengine::Engine()->SetUseLocalSessionEngineSettings(true);
    platform::TComponent Owner(nullptr);
    dbengine::TBVXQuery* Reader = nullptr;
    const auto Read = [&](const std::string& SQL) {
        return help::manual_world::ReadBackRows(Owner, ManualPath(), Reader, SQL);
    };
    const std::string Rows = ReadFile(fs::path(HM_DEMO_MANUAL) / "rows.sql");
    size_t Inserts = 0;
    for (size_t At = Rows.find("INSERT INTO"); At != std::string::npos;
         At = Rows.find("INSERT INTO", At + 1))
        ++Inserts;
    EXPECT_EQ(Read("SELECT COUNT(*) FROM Contents"), TRows{std::to_string(Inserts)});
    EXPECT_EQ(Read("SELECT _Book, _Chapter, _Page, _Link FROM Contents WHERE _ID = 7"),
              TRows{"project1|Form1|pnlStopwatch|2"});
    const std::vector<fs::path> Files = PageFiles();
    EXPECT_EQ(Read("SELECT COUNT(*) FROM Documents"), TRows{std::to_string(Files.size())});
    for (const fs::path& File : Files) {
        SCOPED_TRACE(File.filename().string());
        const std::string Stem = File.stem().string();
        const std::string Id = Stem.substr(0, Stem.find('-'));
        std::string Layer = Stem.substr(Stem.find('-') + 1);
        if (Layer == "developer") Layer = "!";
        if (Layer == "company") Layer = "&";
        EXPECT_EQ(Read("SELECT _Document FROM Documents WHERE _fkContents = " + Id +
                       " AND _fkUser = " + help::QuotedStr(Layer)),
                  TRows{ReadFile(File)});
    }
}

// The driver never writes over a folder that holds something, and a failed
// build leaves nothing behind.
TEST_F(HostProgram, TheDriverKeepsAnExistingFolderAndCleansUpAFailedBuild) {
    fs::create_directories(ManualPath());
    std::ofstream(ManualPath() + "/edits.txt") << "the user's edits";
    EXPECT_EQ(RunDriver(ManualPath()), 1);
    EXPECT_EQ(ReadFile(ManualPath() + "/edits.txt"), "the user's edits");
    EXPECT_EQ(std::distance(fs::directory_iterator(ManualPath()), fs::directory_iterator()), 1);

    // A demonstration manual with a page file of another name.
    const std::string Demo = Folder.Path + "demo";
    fs::create_directories(Demo + "/pages");
    fs::copy_file(fs::path(HM_DEMO_MANUAL) / "rows.sql", Demo + "/rows.sql");
    std::ofstream(Demo + "/pages/notes.lrx") << "no entry id";
    const std::string Target = Folder.Path + "other";
    EXPECT_EQ(RunDriver(Target, Demo), 1);
    EXPECT_FALSE(fs::exists(Target));
}

// The demonstration manual: a page in chapter "Form1" for each named
// control of the host, a developer text for every entry but the two call
// desk pages (company and personal texts only, for the layers' fallback),
// and among the pages jump links, rollover hints, a table and a picture,
// every page read by the native format's reader.
TEST_F(HostProgram, TheDemonstrationManualCoversTheHostAndReadsAsNativePages) {
    const std::string Rows = ReadFile(fs::path(HM_DEMO_MANUAL) / "rows.sql");
    StartHost();
    for (int32_t i = 0; i < Form->ComponentCount(); ++i) {
        platform::TComponent* Control = Form->Components(i);
        const bool Visual = dynamic_cast<platform::TWinControl*>(Control) ||
                            dynamic_cast<platform::TGraphicControl*>(Control);
        if (!Visual || Control->Name().empty()) continue;
        EXPECT_NE(Rows.find("'project1', 'Form1', '" + Control->Name() + "'"), std::string::npos)
            << Control->Name() << " has no page";
    }
    std::set<std::string> Developer;
    std::string All;
    auto* Page = new richtext::TLXORichText(Form.get());
    Page->SetParent(Form.get());
    for (const fs::path& File : PageFiles()) {
        SCOPED_TRACE(File.filename().string());
        const std::string Text = ReadFile(File);
        All += Text;
        const std::string Stem = File.stem().string();
        if (Stem.ends_with("-developer")) Developer.insert(Stem.substr(0, Stem.find('-')));
        platform::TStringStream Stream(Text);
        EXPECT_TRUE(Page->LoadFromStream(Stream, "LETTRIX", true));
    }
    for (size_t At = Rows.find("VALUES ("); At != std::string::npos;
         At = Rows.find("VALUES (", At + 1)) {
        const std::string Id = Rows.substr(At + 8, Rows.find(',', At) - At - 8);
        const bool CallDesk = Id == "47" || Id == "48";
        EXPECT_EQ(Developer.count(Id), CallDesk ? 0u : 1u) << "entry " << Id;
    }
    EXPECT_NE(All.find("Type:2;"), std::string::npos) << "no jump link";
    EXPECT_NE(All.find("Type:0;"), std::string::npos) << "no rollover hint";
    EXPECT_NE(All.find("<table"), std::string::npos) << "no table";
    EXPECT_NE(All.find("Type:12;"), std::string::npos) << "no picture";
}

// The host as it first shows (golden kept beside the help tests).
TEST_F(HostProgram, TheHostFormLooksAsDesigned) {
    StartHost();
    // The pointer rests on the statistics panel, away from the buttons'
    // hover look that an earlier test's pointer may have left.
    platform::TUiDriver::PointerTo(*Form->pnlStatistics, 20, 20);
    Settle();
    help::dialog_shots::CompareFormWithGolden(*Form, "host-form.png", 50);
}

}  // namespace
}  // namespace host_test
