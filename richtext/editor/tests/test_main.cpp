// Test program of the editor: the Qt user interface headless, then the
// model, the layout, the formats and the editor unit started once around
// all tests. With "--clipboard-peer FOLDER" it is the other program of a
// clipboard test instead.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/editorenv.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/startup.h"
#include "richtext/model/startup.h"

namespace {

class EditorEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        platform::TUiDriver::Start();
        richtext::StartupRichTextModel();
        richtext::StartupRichTextLayout();
        richtext::StartupRichTextFormats();
        richtext::StartupRichTextEditor();
    }
    void TearDown() override {
        richtext::ShutdownRichTextEditor();
        richtext::ShutdownRichTextFormats();
        richtext::ShutdownRichTextLayout();
        richtext::ShutdownRichTextModel();
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Started by a clipboard test as the other program on its display.
    if (argc == 3 && std::string(argv[1]) == "--clipboard-peer")
        return platform::TUiDriver::ClipboardPeer(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new EditorEnvironment);
    return RUN_ALL_TESTS();
}
