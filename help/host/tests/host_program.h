// The demonstration host's tests share this: the manual driver run on the
// repository's demonstration manual, and a program folder in which the
// host's form is made as at program start and shown in front, with F1
// pressed as a person does (the mouse moved over a control, then the key).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/engine.h"
#include "help/host/unit1.h"
#include "help/tests/viewer_world.h"
#include "platform/ui/qt/uidriver.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace help::host_program {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Runs the manual driver on Demo into Target; its exit status.
inline int RunDriver(const std::string& Target, const std::string& Demo = HM_DEMO_MANUAL) {
    const std::string Command = std::string("'") + HM_MAKE_MANUAL + "' '" + HM_MANUAL_SQL + "' '" +
                                Demo + "' '" + Target + "' >/dev/null 2>&1";
    const int Status = std::system(Command.c_str());
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// The page files of the demonstration manual.
inline std::vector<fs::path> PageFiles() {
    std::vector<fs::path> Files;
    for (const fs::directory_entry& E : fs::directory_iterator(fs::path(HM_DEMO_MANUAL) / "pages"))
        Files.push_back(E.path());
    return Files;
}

// The program folder of a host: the program's path in it and, when the
// test runs the driver, the "manual" folder beside it.
class HostProgram : public ::testing::Test {
  protected:
    HostProgram() {
        platform::TUiDriver::Start();
        dbengine::Engine()->SetActive(false);
    }
    ~HostProgram() override {
        Form.reset();
        Settle();
        dbengine::Engine()->SetActive(false);
        dbengine::Engine()->SetUseLocalSessionEngineSettings(false);
    }

    std::string ManualPath() const { return Folder.Path + "manual"; }
    // The form made as at program start, shown in front.
    void StartHost() {
        Form = std::make_unique<help::host::TForm1>(nullptr, Folder.Path + "help_host");
        Form->Helper->SpecialProcessing =
            [this](platform::TObject*, const platform::TForm*, const platform::TWinControl*,
                   std::string& Book, std::string& Chapter, std::string& Page, std::string&) {
                Seen = {Book, Chapter, Page};
            };
        platform::TUiDriver::ShowActive(*Form);
        Form->ActiveControl()->SetFocus();
        Settle();
    }
    static void Settle() { help::viewer_world::SettleUi(); }
    // The mouse moved over the middle of Window (or of a windowless Control
    // on its parent), then F1 pressed.
    void F1Over(platform::TWinControl& Window) {
        platform::TUiDriver::PointerTo(Window, Window.Width() / 2, Window.Height() / 2);
        PressF1();
    }
    void F1Over(platform::TGraphicControl& Control) {
        platform::TUiDriver::PointerTo(*Control.Parent(), Control.Left() + Control.Width() / 2,
                                       Control.Top() + Control.Height() / 2);
        PressF1();
    }
    static void PressF1() {
        Settle();
        platform::TUiDriver::KeyClick(help::viewer_world::kKeyF1, 0, u"");
        Settle();
    }
    help::TzuvYORVForm* Viewer() const { return Form->Helper->Viewer(); }
    bool ViewerShown() const { return Viewer() && Viewer()->Visible(); }
    std::string SelectedTitle() const {
        if (!Viewer() || !Viewer()->ToC->Selected()) return "";
        return help::viewer_world::Narrow(Viewer()->ToC->Selected()->Text());
    }
    // The text the page shows, its paragraphs joined.
    std::string ShownText() const {
        std::string Text;
        for (richtext::TParagraph* P = Viewer()->ViewPage->GetBodyBlock()->GetFirstPar(); P;
             P = P->NextPar())
            Text += help::viewer_world::Narrow(P->GetPlainText());
        return Text;
    }
    // The host in front again, after the help window was closed.
    void BackToHost() {
        platform::TUiDriver::ShowActive(*Form);
        Settle();
    }

    dbengine::testing::TNamedTempFolder Folder{"helphostprogram"};
    std::unique_ptr<help::host::TForm1> Form;
    struct {
        std::string Book, Chapter, Page;
    } Seen;
};

}  // namespace help::host_program
