// Test program entry of every rich-text folder: the model and the layout
// are started once around all tests.
#include <gtest/gtest.h>

#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"

namespace {

class ModelEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        richtext::StartupRichTextModel();
        richtext::StartupRichTextLayout();
    }
    void TearDown() override {
        richtext::ShutdownRichTextLayout();
        richtext::ShutdownRichTextModel();
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ModelEnvironment);
    return RUN_ALL_TESTS();
}
