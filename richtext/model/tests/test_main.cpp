// Test program entry of every rich-text folder: the model is started once
// around all tests.
#include <gtest/gtest.h>

#include "richtext/model/startup.h"

namespace {

class ModelEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { richtext::StartupRichTextModel(); }
    void TearDown() override { richtext::ShutdownRichTextModel(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ModelEnvironment);
    return RUN_ALL_TESTS();
}
