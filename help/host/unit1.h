// The demonstration host's main form "Form1": the database engine component,
// the context-help component and a dashboard of controls without behaviour
// (a stopwatch of three digits displays in a lowered panel, counter buttons,
// grids, a pager whose "Notices" page holds a notice board, a diary tree,
// striped grids and a start-date edit). F1 anywhere opens the help window on
// the book "project1", chapter "Form1" and the control under the pointer.
#pragma once

#include <string>
#include <vector>

#include "controls/buttons.h"
#include "controls/digits.h"
#include "controls/luedit.h"
#include "controls/stripedgrid.h"
#include "dbengine/access/engine.h"
#include "help/invoker.h"
#include "platform/ui/advgrid.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/eltree.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/form.h"
#include "platform/ui/stdctrls.h"
#include "richtext/ui/richtext.h"

namespace help::host {

// The help component's settings on the host form.
constexpr const char* HOST_BOOK = "project1";
constexpr const char* HOST_USER = "demo";
constexpr const char* HOST_CHECK = "4711";
constexpr int32_t HOST_EDIT_LEVEL = 2;
// The folder beside the program that holds the help database.
constexpr const char* MANUAL_FOLDER = "manual";

// TForm1: built in code as its form resource describes it; when the build
// ends the help component has loaded (and taken the application's hooks)
// and FormCreate has run.
//
// Ownership: owns every component on it; the engine instance is shared with
// every other engine component.
// Threading: the user-interface thread.
// Failures: the engine's setters raise when the engine has been started.
class TForm1 : public platform::TForm {
  public:
    // ProgramFile: the path of the running program, whose folder holds the
    // "manual" folder.
    TForm1(platform::TComponent* Owner, const std::string& ProgramFile);
    std::string ClassName() const override { return "TForm1"; }

    // The engine's temporary tables go to the system's temporary folder;
    // the help folder is "manual" beside the program.
    void FormCreate(platform::TObject* Sender);

    dbengine::TBVXEngine* BVXEngine1 = nullptr;
    TyorInvoker* Helper = nullptr;

    platform::TPanel* pnlTop = nullptr;
    platform::TAdvStringGrid* sgOrders = nullptr;
    platform::TAdvStringGrid* sgStock = nullptr;
    platform::TPanel* pnlStatus = nullptr;
    // The stopwatch: a lowered panel holding three windowless displays.
    platform::TPanel* pnlStopwatch = nullptr;
    controls::TglDigits* glHours = nullptr;
    controls::TglDigits* glMinutes = nullptr;
    controls::TglDigits* glSeconds = nullptr;
    controls::TzuvButton* btnCounter1 = nullptr;
    controls::TzuvButton* btnCounter2 = nullptr;
    controls::TzuvButton* btnCounter3 = nullptr;
    controls::TzuvButton* btnCounter4 = nullptr;
    // The thirty-day statistics: a plain panel in place of a chart.
    platform::TPanel* pnlStatistics = nullptr;
    platform::TPageControl* pgMain = nullptr;
    platform::TTabSheet* tsNotices = nullptr;
    platform::TTabSheet* tsDiary = nullptr;
    platform::TTabSheet* tsReports = nullptr;
    richtext::TLXORichText* lxoNotices = nullptr;
    platform::TElTree* elDiary = nullptr;
    controls::TzuvDBGrid* grdCalls = nullptr;
    controls::TzuvDBGrid* grdTasks = nullptr;
    // The call statistics: a plain panel with its start date and options.
    platform::TPanel* pnlCallChart = nullptr;
    controls::TluDateTime* edStartDate = nullptr;
    platform::TCheckBox* cbLegend = nullptr;
    platform::TCheckBox* cb3D = nullptr;

  private:
    void SetupEngine();
    void BuildDashboard();
    void BuildPager();
    void SetupHelper();
    controls::TglDigits* MakeDigits(const std::string& Name, int32_t Left);
    controls::TzuvButton* MakeCounter(const std::string& Name, int32_t Left);
    controls::TzuvDBGrid* MakeStripedGrid(platform::TWinControl* Parent, const std::string& Name,
                                          int32_t Left, int32_t Top,
                                          const std::vector<const char*>& Titles);

    std::string FProgramFile;
};

}  // namespace help::host
