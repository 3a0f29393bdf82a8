// Test program of the help system: the Qt user interface headless, the
// rich-text engine's units (model, layout, formats, editor, spell bridge,
// dialogs) and the database access components started once around all
// tests.
#include <gtest/gtest.h>

#include "help/startup.h"
#include "platform/ui/qt/uidriver.h"

namespace {

class HelpEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        platform::TUiDriver::Start();
        help::StartupHelpSystem();
    }
    void TearDown() override { help::ShutdownHelpSystem(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new HelpEnvironment);
    return RUN_ALL_TESTS();
}
