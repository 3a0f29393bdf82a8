// Context help tried as a new user would: a host program with named
// controls over a fixture manual, F1 over each control opens the help
// window at its page (screenshots of the window kept as goldens), and a
// damaged help database gives the system's message at F1 while the host
// keeps running.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "help/tests/dialog_shots.h"
#include "help/tests/host_world.h"
#include "platform/graphics/imagefile.h"
#include "richtext/ui/tests/dialog_answers.h"
#include "richtext/ui/tests/grab_golden.h"

namespace helpuser_test {
namespace {

using help::host_world::HostWorld;
using help::host_world::Narrow;

std::string Base64(const std::string& Bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Out;
    for (size_t i = 0; i < Bytes.size(); i += 3) {
        uint32_t N = static_cast<uint32_t>(static_cast<uint8_t>(Bytes[i])) << 16;
        if (i + 1 < Bytes.size())
            N |= static_cast<uint32_t>(static_cast<uint8_t>(Bytes[i + 1])) << 8;
        if (i + 2 < Bytes.size()) N |= static_cast<uint8_t>(Bytes[i + 2]);
        Out += kAlphabet[(N >> 18) & 63];
        Out += kAlphabet[(N >> 12) & 63];
        Out += i + 1 < Bytes.size() ? kAlphabet[(N >> 6) & 63] : '=';
        Out += i + 2 < Bytes.size() ? kAlphabet[N & 63] : '=';
    }
    return Out;
}

// A small picture: a blue frame round an orange field with a green bar.
std::string PicturePng() {
    auto Bitmap = platform::GraphicsBackend().CreateBitmap();
    Bitmap->SetSize(96, 60);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 96; ++x) {
            const bool Frame = x < 4 || y < 4 || x >= 92 || y >= 56;
            const bool Bar = y >= 26 && y < 34 && x >= 12 && x < 84;
            Bitmap->SetPixel(x, y, Frame ? 0xC06030 : Bar ? 0x30A040 : 0x40A0F0);
        }
    std::string Bytes;
    EXPECT_TRUE(platform::ImageCodec()->Encode(*Bitmap, platform::TImageFileKind::ifPNG, Bytes));
    return Bytes;
}

// A page with a table and a picture in the native format, as the editor
// saves it.
std::string TableAndPicturePage() {
    platform::TForm Form(nullptr);
    auto* Editor = new richtext::TLXORichText(&Form);
    Editor->SetParent(&Form);
    Editor->SetBounds(0, 0, 600, 400);
    const std::string Html =
        "<html><body><p><b>Printing a report</b></p>"
        "<p>Choose the settings below, then press OK.</p>"
        "<table border=1 cellpadding=4><tr><td>Setting</td><td>Value</td></tr>"
        "<tr><td>Copies</td><td>2</td></tr><tr><td>Paper</td><td>A4</td></tr></table>"
        "<p><img src=\"data:image/png;base64," +
        Base64(PicturePng()) + "\" width=96 height=60></p></body></html>";
    EXPECT_TRUE(Editor->InsertText(Html, "HTML", true));
    std::string Text;
    EXPECT_TRUE(Editor->SaveToString("LRX", false, Text, false));
    return Text;
}

// The window's grab saved under the temporary folder and compared with the
// golden picture of the same name.
void CompareWithGolden(help::TzuvYORVForm& Viewer, const std::string& Name) {
    auto Shot = platform::GraphicsBackend().CreateBitmap();
    Viewer.GrabWindow(*Shot);
    help::dialog_shots::CompareShotWithGolden(*Shot, Name, 40);
}

class NewUser : public HostWorld {
  protected:
    NewUser() {
        help::host_world::RunOnManual(
            Folder.Path, {help::testing::InsertEntrySQL(
                              {20, "APP", "frmMain", "btnPrint", 2, "Print button", "3", true}),
                          help::testing::InsertDocumentSQL(20, "!", TableAndPicturePage())});
        btnPrint = platform::MakeButton(Host.get(), "btnPrint", u"Print", 120, 20);
        Settle();
    }
    // Shows the window's current state for a moment, as a user looks at it.
    void LookAt() {
        platform::TUiDriver::WaitFor([] { return false; }, 150);
    }
    // A new component in place of the old one (whose window goes with it),
    // the engine's files closed.
    void RenewInvoker() {
        delete Invoker;
        Invoker = new help::TyorInvoker(Host.get());
        Invoker->Book = "APP";
        Invoker->Enabled = true;
        Invoker->EditLevel = 1;
        Invoker->BeginLoad();
        Invoker->EndLoad();
        dbengine::Engine()->SetActive(false);
    }
    platform::TButton* btnPrint = nullptr;
};

// F1 over each named control opens the window at the control's page; the
// navigator shown through the actions menu; the window kept between F1s.
TEST_F(NewUser, F1OverEachControlShowsItsPage) {
    struct Case {
        const char* Control;
        const char* Title;
        const char* Layers;  // struck out: "s", present: "-"
        const char* Golden;  // empty: no shot
    };
    const Case kCases[] = {
        {"btnOK", "Application \xBB Main window \xBB OK button", "---", "viewer_page.png"},
        {"btnPrint", "Application \xBB Main window \xBB Print button", "-ss",
         "viewer_table_picture.png"},
        {"edName", "Application \xBB Main window \xBB Name field", "-ss", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Control);
        auto* Control = dynamic_cast<platform::TWinControl*>(Host->FindComponent(c.Control));
        ASSERT_NE(Control, nullptr);
        F1Over(*Control, 10, 10);
        ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return ViewerShown(); }));
        help::TzuvYORVForm& V = *Viewer();
        V.SetBounds(0, 0, help::VIEWER_CLIENT_WIDTH, help::VIEWER_CLIENT_HEIGHT);
        Settle();
        EXPECT_EQ(Narrow(V.TitlePath()), c.Title);
        std::string Struck;
        for (int32_t L = 1; L <= 3; ++L)
            Struck += V.LayerButton(L)->Font().Style().Contains(platform::TFontStyle::fsStrikeOut)
                          ? "s"
                          : "-";
        EXPECT_EQ(Struck, c.Layers);
        LookAt();
        if (*c.Golden) CompareWithGolden(V, c.Golden);
        V.Close();
        BackToHost();
    }
}

// The navigator shown from the actions menu, and a page whose only text is
// another layer's: the layers it lacks struck out.
TEST_F(NewUser, NavigatorAndStruckOutLayers) {
    Invoker->Book = "CO";
    F1Over(*btnOK, 10, 10);
    ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return ViewerShown(); }));
    help::TzuvYORVForm& V = *Viewer();
    V.SetBounds(0, 0, help::VIEWER_CLIENT_WIDTH, help::VIEWER_CLIENT_HEIGHT);
    Settle();
    EXPECT_EQ(Narrow(V.TitlePath()), "Company notes \xBB Company main \xBB Company OK");
    LookAt();
    CompareWithGolden(V, "viewer_struck_layers.png");
    // Actions, then the first item: "Show Navigator".
    platform::TUiDriver::PointerTo(*V.DoActions, 10, 10);
    platform::TUiDriver::ClickCenter(*V.DoActions);
    ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return V.ActionsPopup->Showing(); }));
    platform::TUiDriver::Click(*V.ActionsPopup->MenuWindow(), 20, 10);
    ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return V.NavPanel->Visible(); }));
    Settle();
    EXPECT_TRUE(V.ShowNavigator->Checked());
    EXPECT_EQ(help::viewer_world::DumpTree(*V.ToC),
              "(Company notes 1 [(Company main 3 [(Company OK 4)])])");
    LookAt();
    CompareWithGolden(V, "viewer_navigator.png");
    // The splitter under the navigator drags it taller.
    const int32_t Before = V.NavPanel->Height();
    const int32_t Y = V.NavSplitter->Top() + 1;
    platform::TUiDriver::Mouse(V, platform::TUiDriver::TMouseAction::maPress,
                               platform::TMouseButton::mbLeft, 100, Y);
    platform::TUiDriver::Mouse(V, platform::TUiDriver::TMouseAction::maMove,
                               platform::TMouseButton::mbLeft, 100, Y + 60);
    platform::TUiDriver::Mouse(V, platform::TUiDriver::TMouseAction::maRelease,
                               platform::TMouseButton::mbLeft, 100, Y + 60);
    Settle();
    EXPECT_EQ(V.NavPanel->Height(), Before + 60);
    EXPECT_EQ(V.TitlePanel->Top(), V.NavSplitter->Top() + V.NavSplitter->Height());
}

// A damaged help database: the engine's message at F1, the key goes on to
// the host, which keeps running; a repaired folder works again.
TEST_F(NewUser, ADamagedHelpDatabaseGivesTheSystemsMessageAndTheHostRuns) {
    namespace fs = std::filesystem;
    struct Case {
        const char* Name;
        std::function<void(const fs::path&)> Damage;
        const char* Says;  // what the message must hold
    };
    const auto Cut = [](const fs::path& File) { fs::resize_file(File, fs::file_size(File) / 3); };
    const auto Garbage = [](const fs::path& File) {
        std::ofstream(File, std::ios::binary | std::ios::trunc) << std::string(700, '\x5A');
    };
    const Case kCases[] = {
        {"cut table file", [&](const fs::path& Manual) { Cut(Manual / "Contents.BVXTbl"); },
         "#601"},
        {"garbage in the catalog",
         [&](const fs::path& Manual) { Garbage(Manual / "BVXDatabase.BVXCat"); }, "#100"},
        {"a catalog of a newer engine version",
         [&](const fs::path& Manual) {
             help::manual_world::StampNewerCatalog(Manual / "BVXDatabase.BVXCat");
         },
         "updated by a newer version of the engine"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        dbengine::testing::TNamedTempFolder Damaged{"helpdamaged"};
        fs::copy(Folder.Path, Damaged.Path, fs::copy_options::recursive);
        c.Damage(fs::path(Damaged.Path) / "Manual");
        Invoker->OLMDir = Damaged.Path;
        KeysSeen.clear();
        {
            richtext::testing::TDialogAnswers Answers;
            F1Over(*btnOK, 10, 10);
            ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return !Answers.Boxes.empty(); }));
            Settle();
            // The engine's own text of what it met.
            std::cout << c.Name << ": " << Narrow(Answers.Boxes.front().Text) << "\n";
            EXPECT_NE(Narrow(Answers.Boxes.front().Text).find(c.Says), std::string::npos);
        }
        // The host still takes its keys.
        BackToHost();
        platform::TUiDriver::Type("ok");
        Settle();
        EXPECT_NE(Narrow(edName->Text()).find("ok"), std::string::npos);
        // The component and its window are freed with the host's next
        // start; here the folder is set right and the same window works.
        RenewInvoker();
        Invoker->OLMDir = Folder.Path;
        F1Over(*btnOK, 10, 10);
        ASSERT_TRUE(platform::TUiDriver::WaitFor([&] { return ViewerShown(); }));
        EXPECT_EQ(SelectedTitle(), "OK button");
        Viewer()->Close();
        BackToHost();
        RenewInvoker();
    }
}

}  // namespace
}  // namespace helpuser_test
