// Test program entry of the access folder: the components' start-up and
// shut-down run once around all tests.
#include <gtest/gtest.h>

#include "dbengine/access/engine.h"

namespace {

class ComponentsEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { dbengine::StartupBVXComponents(); }
    void TearDown() override { dbengine::ShutdownBVXComponents(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ComponentsEnvironment);
    return RUN_ALL_TESTS();
}
