// Test program of the commands, dialogs and the spell-checker bridge: the Qt
// user interface headless, then the model, the layout, the formats, the
// editor unit, the bridge, the dialog unit and the action unit started once around all tests.
#include <gtest/gtest.h>

#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/editorenv.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"
#include "richtext/ui/actions.h"
#include "richtext/ui/localize.h"
#include "richtext/ui/lrxaddict.h"

namespace {

class BridgeEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        platform::TUiDriver::Start();
        richtext::StartupRichTextModel();
        richtext::StartupRichTextLayout();
        richtext::StartupRichTextFormats();
        richtext::StartupRichTextEditor();
        richtext::StartupRichTextAddict();
        richtext::StartupRichTextDialogs();
        richtext::StartupRichTextActions();
    }
    void TearDown() override {
        richtext::ShutdownRichTextActions();
        richtext::ShutdownRichTextDialogs();
        richtext::ShutdownRichTextAddict();
        richtext::ShutdownRichTextEditor();
        richtext::ShutdownRichTextFormats();
        richtext::ShutdownRichTextLayout();
        richtext::ShutdownRichTextModel();
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new BridgeEnvironment);
    return RUN_ALL_TESTS();
}
