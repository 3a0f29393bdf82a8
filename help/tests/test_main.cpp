// Test program of the help system: the Qt user interface headless, the
// rich-text engine's units (model, layout, formats, editor, spell bridge,
// dialogs) and the database access components started once around all
// tests.
#include <gtest/gtest.h>

#include "dbengine/access/engine.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/editorenv.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"
#include "richtext/ui/localize.h"
#include "richtext/ui/lrxaddict.h"

namespace {

class HelpEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        platform::TUiDriver::Start();
        richtext::StartupRichTextModel();
        richtext::StartupRichTextLayout();
        richtext::StartupRichTextFormats();
        richtext::StartupRichTextEditor();
        richtext::StartupRichTextAddict();
        richtext::StartupRichTextDialogs();
        dbengine::StartupBVXComponents();
    }
    void TearDown() override {
        dbengine::ShutdownBVXComponents();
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
    ::testing::AddGlobalTestEnvironment(new HelpEnvironment);
    return RUN_ALL_TESTS();
}
