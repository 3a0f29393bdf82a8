// A host program's world for the context-help tests: the fixture manual in
// a help folder, and a host form "frmMain" with named controls (a button,
// an edit, a panel made without a name, a named panel holding a windowless
// speed button) carrying a context-help component that has loaded with it.
// F1 is pressed as a user does: the mouse moved over a control (a real
// move event and the screen's pointer position), then the key.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "help/invoker.h"
#include "help/tests/viewer_world.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/formbuild.h"
#include "platform/ui/stdctrls.h"

namespace help::host_world {

using viewer_world::kKeyF1;
using viewer_world::Narrow;
using viewer_world::PageText;

// The context the host's handler saw last.
struct TSeenContext {
    std::string Book, Chapter, Page, User;
    const platform::TForm* Form = nullptr;
    const platform::TWinControl* Control = nullptr;
    int32_t Calls = 0;
};

// Runs Statements on the manual in Folder (made first by the repository's
// script when Create) through a session of its own, which is gone (and the
// engine's files closed) when this returns.
inline void RunOnManual(const std::string& Folder, const std::vector<std::string>& Statements,
                        bool Create = false) {
    dbengine::Engine()->SetActive(false);
    dbengine::Engine()->SetUseLocalSessionEngineSettings(true);
    {
        platform::TComponent Owner(nullptr);
        TViewerData Data(&Owner);
        Data.SetFolder(Folder);
        if (Create) testing::RunManualScript(*Data.yorSession, HM_MANUAL_SQL);
        for (const std::string& SQL : Statements) Data.yorDB->Execute(SQL);
    }
    dbengine::Engine()->SetActive(false);
}

// The fixture manual in Folder.
inline void MakeManual(const std::string& Folder) {
    std::vector<std::string> Rows;
    for (const testing::TEntryRow& Row : manual_world::FixtureEntries())
        Rows.push_back(testing::InsertEntrySQL(Row));
    for (const viewer_world::TDocumentRow& D : viewer_world::FixtureDocuments())
        Rows.push_back(testing::InsertDocumentSQL(D.ID, D.User, PageText(D.Text)));
    RunOnManual(Folder, Rows, true);
}

class HostWorld : public ::testing::Test {
  protected:
    HostWorld() {
        using namespace platform;
        TUiDriver::Start();
        MakeManual(Folder.Path);
        Host = std::make_unique<TForm>(nullptr);
        Host->SetName("frmMain");
        Host->SetCaption(u"Host program");
        Host->SetBounds(10, 10, 300, 220);
        btnOK = MakeButton(Host.get(), "btnOK", u"OK", 20, 20);
        edName = MakeControl<TEdit>(Host.get(), "edName", 20, 60, 150, 24);
        edName->SetTabStop(true);
        edName->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
            KeysSeen.push_back(Key);
        };
        Unnamed = MakeControl<TPanel>(Host.get(), "", 190, 20, 90, 60);
        Unnamed->SetCaption(u"no name");
        pnlTools = MakeControl<TPanel>(Host.get(), "pnlTools", 20, 120, 260, 50);
        sbTool = new TSpeedButton(Host.get());
        sbTool->SetName("sbTool");
        sbTool->SetParent(pnlTools);
        sbTool->SetBounds(10, 10, 80, 30);
        sbTool->SetCaption(u"Tool");

        Invoker = new TyorInvoker(Host.get());
        Invoker->SetName("yorInvoker");
        Invoker->Book = "APP";
        Invoker->OLMDir = Folder.Path;
        Invoker->Enabled = true;
        Invoker->EditLevel = 1;
        Invoker->User = "bob";
        Invoker->SpecialProcessing = [this](TObject*, const TForm* Form, const TWinControl* Control,
                                            std::string& Book, std::string& Chapter,
                                            std::string& Page, std::string& User) {
            Seen = {Book, Chapter, Page, User, Form, Control, Seen.Calls + 1};
        };
        // The host form's loading ends: the component takes the hooks.
        Invoker->BeginLoad();
        Invoker->EndLoad();
        TUiDriver::ShowActive(*Host);
        edName->SetFocus();
        Settle();
    }
    ~HostWorld() override {
        Host.reset();
        dbengine::Engine()->SetActive(false);
        dbengine::Engine()->SetUseLocalSessionEngineSettings(false);
    }

    static void Settle() { viewer_world::SettleUi(); }
    // The mouse moved to a client point of Window, then F1 pressed and
    // released at the focus.
    void F1Over(platform::TWinControl& Window, int32_t X, int32_t Y) {
        platform::TUiDriver::PointerTo(Window, X, Y);
        Settle();
        PressF1();
    }
    void F1Over(platform::TGraphicControl& Control) {
        F1Over(*Control.Parent(), Control.Left() + Control.Width() / 2,
               Control.Top() + Control.Height() / 2);
    }
    void PressF1() {
        platform::TUiDriver::KeyClick(kKeyF1, 0, u"");
        Settle();
    }
    TzuvYORVForm* Viewer() const { return Invoker->Viewer(); }
    bool ViewerShown() const { return Viewer() && Viewer()->Visible(); }
    std::string SelectedTitle() const {
        if (!Viewer() || !Viewer()->ToC->Selected()) return "";
        return Narrow(Viewer()->ToC->Selected()->Text());
    }
    // Brings the host back in front with the focus in its edit.
    void BackToHost() {
        platform::TUiDriver::ShowActive(*Host);
        edName->SetFocus();
        Settle();
    }

    dbengine::testing::TNamedTempFolder Folder{"helphost"};
    std::unique_ptr<platform::TForm> Host;
    platform::TButton* btnOK = nullptr;
    platform::TEdit* edName = nullptr;
    platform::TPanel* Unnamed = nullptr;
    platform::TPanel* pnlTools = nullptr;
    platform::TSpeedButton* sbTool = nullptr;
    TyorInvoker* Invoker = nullptr;
    TSeenContext Seen;
    std::vector<uint16_t> KeysSeen;
};

}  // namespace help::host_world
