// Test program of the help system: the database components' start-up and
// shut-down run once around all tests.
#include <gtest/gtest.h>

#include "dbengine/access/engine.h"

namespace {

class HelpEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { dbengine::StartupBVXComponents(); }
    void TearDown() override { dbengine::ShutdownBVXComponents(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new HelpEnvironment);
    return RUN_ALL_TESTS();
}
