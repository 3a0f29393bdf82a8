// What the help benchmarks share: the user interface, the rich-text engine
// and the database components started once, and a help window set up on a
// new help folder (removed at exit) holding the repository's help database
// with no entries yet.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "dbengine/access/engine.h"
#include "help/startup.h"
#include "help/viewerform.h"
#include "platform/ui/qt/qtui.h"
#include "tests/support/help_manual.h"

namespace help_bench {

// A help window at edit level 1 on a new folder under /tmp named after
// Prefix; Folder is set to it. The folder goes when the program ends.
inline std::unique_ptr<help::TzuvYORVForm> NewHelpWindow(const std::string& Prefix,
                                                         std::string& Folder) {
    platform::InstallQtUi();
    help::StartupHelpSystem();
    dbengine::Engine()->SetUseLocalSessionEngineSettings(true);
    std::string Pattern = "/tmp/" + Prefix + "XXXXXX";
    if (!mkdtemp(Pattern.data())) throw std::runtime_error("no temporary folder");
    Folder = Pattern + "/";
    static const std::string Made = Folder;
    std::atexit([] {
        std::error_code Ignored;
        std::filesystem::remove_all(Made, Ignored);
    });
    auto Viewer = std::make_unique<help::TzuvYORVForm>(nullptr);
    Viewer->SetupViewer(Folder, "", "YYY", 1);
    help::testing::RunManualScript(*Viewer->Data.yorSession, HM_MANUAL_SQL);
    return Viewer;
}

}  // namespace help_bench
