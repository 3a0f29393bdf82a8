// Test program of the control library: the Qt user interface headless
// around all tests (the buttons and edits are driven through it), and the
// database components' start-up for the tidying table.
#include <gtest/gtest.h>

#include "dbengine/access/engine.h"
#include "platform/ui/qt/uidriver.h"

namespace {

class ControlsEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        platform::TUiDriver::Start();
        dbengine::StartupBVXComponents();
    }
    void TearDown() override { dbengine::ShutdownBVXComponents(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ControlsEnvironment);
    return RUN_ALL_TESTS();
}
