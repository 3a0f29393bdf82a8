// The standard dialogs tried as a new user would, under Qt's offscreen
// platform: on an editor with a loaded help page, Find opened by its
// command, a word typed and Find Next pressed until the search wraps;
// Replace All; the font dialog setting Times New Roman 14 bold on a
// selection; the page saved through Save As into a temporary folder and
// loaded back through Open. Every dialog's screenshot is written to /tmp;
// those of our own dialogs and of the editor are goldens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/imagefile.h"
#include "platform/system/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/grids.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/dialog_answers.h"
#include "tests/support/scratch_folder.h"

namespace richtext {
namespace stddialogsuser_test {
namespace {

using platform::TUiDriver;
using testing::TDialogAnswers;
using testing::TRichTextForm;

std::string GoldenPath(const std::string& name) {
    const std::string here = __FILE__;
    return here.substr(0, here.find_last_of('/') + 1) + "golden/" + name;
}

std::unique_ptr<platform::TBitmap> ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return platform::ImageCodec()->Decode(platform::TImageFileKind::ifPNG, bytes.str());
}

// Writes the form's grab to /tmp; with Golden, compares it with the golden
// of that name (a blinking caret may differ, nothing else).
void Screenshot(platform::TForm& form, const std::string& name, bool golden) {
    auto grab = platform::GraphicsBackend().CreateBitmap();
    form.GrabWindow(*grab);
    std::string bytes;
    ASSERT_TRUE(platform::ImageCodec()->Encode(*grab, platform::TImageFileKind::ifPNG, bytes));
    const std::string shot = "/tmp/dialogsuser_" + name;
    std::ofstream(shot, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
    std::printf("%s screenshot: %s\n", name.c_str(), shot.c_str());
    if (!golden) return;
    std::unique_ptr<platform::TBitmap> expected = ReadPng(GoldenPath(name));
    if (!expected) {
        ADD_FAILURE() << "no golden " << GoldenPath(name) << "; the grab is " << shot;
        return;
    }
    ASSERT_EQ(expected->Width(), grab->Width());
    ASSERT_EQ(expected->Height(), grab->Height());
    int32_t differing = 0;
    for (int32_t y = 0; y < grab->Height(); ++y)
        for (int32_t x = 0; x < grab->Width(); ++x)
            differing += (grab->Pixel(x, y) & 0xFFFFFF) != (expected->Pixel(x, y) & 0xFFFFFF);
    EXPECT_LE(differing, 60) << "the grab is " << shot;
}

// A help page: a title and paragraphs in which "help" occurs three times.
const char* HelpPage() {
    return "<!Lettrix_Format V=610/>\n"
           "<div><cs nr=1 lxosty=[[CharFont:'Arial';CharFontSize:1100;]]/>"
           "<cs nr=2 lxosty=[[CharFont:'Arial';CharFontSize:1600;CharStyleMask:1;"
           "CharStyleON:1;]]/><c nr=2/>Using the help</div>\n"
           "<div><c nr=1/>Press F1 on any window to open the help for it.</div>\n"
           "<div><c nr=1/>The contents tree lists every book, chapter and page.</div>\n"
           "<div><c nr=1/>Pages you edit are kept as your own help layer.</div>\n";
}

std::string PlainText(TLXOCustomRtfEdit& editor) {
    std::string text;
    editor.GetPlainText(text);
    return text;
}

void Press(platform::TButton* button) {
    TUiDriver::ClickCenter(*button);
    TRichTextForm::Settle();
}

// A click on the list row that shows Text.
void ClickRow(platform::TStringGrid& list, const std::u16string& text) {
    for (int32_t r = 0; r < list.RowCount(); ++r)
        if (list.Cells(0, r) == text) {
            list.SetTopRow(std::max(0, r - 1));
            platform::Application().ProcessMessages();
            const platform::TRect cell = list.CellRect(0, r);
            TUiDriver::Click(list, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
            return;
        }
    ADD_FAILURE() << "no row";
}

TEST(StandardDialogsAsANewUser, FindReplaceFontSaveAsAndOpen) {
    const platform::TScratchFolder scratch("dialogsuser");
    const std::string& folder = scratch.Path;
    const std::string page = folder + "/help.lrx";
    std::ofstream(page, std::ios::binary | std::ios::trunc) << HelpPage();
    TRichTextForm f(640, 360);
    f.Editor->ClearEx(false, false, true);
    ASSERT_TRUE(f.Editor->LoadFromFile(page, true, ""));
    f.Editor->GetRTFData()->ClearUndo();
    f.Editor->SetSelPosLen(0, 0, false);
    f.Editor->DefaultDirectory = folder;
    // The host wraps a search that reached the end.
    int32_t wrapped = 0;
    f.Editor->OnTextNotFound = [&](platform::TObject*, bool& tryFromStart) {
        ++wrapped;
        tryFromStart = true;
    };
    TRichTextForm::Settle();

    // Find, by its command; the word typed; Find Next until it wraps.
    f.Run(768, 6, lxoCmdSelect);
    TLXOFindDialog* find = LXOFindDialog();
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(find->Visible());
    TUiDriver::WaitFor([&] { return TUiDriver::FocusControl() == find->FindEdit; });
    TUiDriver::Type("help");
    TUiDriver::WaitFor([&] { return find->FindNextButton->Enabled(); });
    TRichTextForm::Settle();
    Screenshot(*find->Form(), "find.png", true);
    std::vector<int32_t> starts;
    while (wrapped == 0 && starts.size() < 10) {
        Press(find->FindNextButton);
        starts.push_back(f.Editor->GetSelStart());
    }
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts.front(), starts.back());
    EXPECT_EQ(f.Editor->GetSelText(), "help");
    TUiDriver::ClickCenter(*find->CancelButton);
    TRichTextForm::Settle();
    EXPECT_FALSE(find->Visible());

    // Replace All, by the replace command.
    TDialogAnswers answers;
    f.Editor->SetSelPosLen(0, 0, false);
    f.Run(768, 7, lxoCmdSelect);
    TLXOReplaceDialog* replace = LXOReplaceDialog();
    ASSERT_NE(replace, nullptr);
    replace->FindEdit->SetText(u"");
    replace->ReplaceEdit->SetText(u"");
    TUiDriver::WaitFor([&] { return TUiDriver::FocusControl() == replace->FindEdit; });
    TUiDriver::ClickCenter(*replace->FindEdit);
    TUiDriver::Type("help");
    TUiDriver::ClickCenter(*replace->ReplaceEdit);
    TUiDriver::Type("manual");
    TUiDriver::WaitFor([&] { return replace->ReplaceAllButton->Enabled(); });
    TRichTextForm::Settle();
    Screenshot(*replace->Form(), "replace.png", true);
    Press(replace->ReplaceAllButton);
    ASSERT_EQ(answers.Boxes.size(), 1u);
    EXPECT_EQ(answers.Boxes[0].Text, u"Found and replaced text 3 times!");
    TUiDriver::ClickCenter(*replace->CancelButton);
    TRichTextForm::Settle();
    EXPECT_EQ(PlainText(*f.Editor).find("help"), std::string::npos);

    // The font dialog on the second paragraph's first words ("Press F1",
    // behind "Using the manual" and its paragraph end).
    f.Editor->SetSelPosLen(17, 8, false);
    TRichTextForm::Settle();
    TUiDriver::Later(
        [&] {
            TUiDriver::WaitFor([] {
                return TUiDriver::ModalForm() && TUiDriver::ModalForm()->Name() == "FontDialog";
            });
            platform::TForm* form = TUiDriver::ModalForm();
            ASSERT_NE(form, nullptr);
            ClickRow(*dynamic_cast<platform::TStringGrid*>(TUiDriver::Find(*form, "FaceList")),
                     u"Times New Roman");
            ClickRow(*dynamic_cast<platform::TStringGrid*>(TUiDriver::Find(*form, "StyleList")),
                     u"Bold");
            ClickRow(*dynamic_cast<platform::TStringGrid*>(TUiDriver::Find(*form, "SizeList")),
                     u"14");
            platform::Application().ProcessMessages();
            Screenshot(*form, "font.png", true);
            TUiDriver::ClickCenter(
                *dynamic_cast<platform::TButton*>(TUiDriver::Find(*form, "OkButton")));
        },
        50);
    ASSERT_TRUE(f.Editor->OpenDialog(TLXOCustomRtfEditDialog::lxodiaFontSelect));
    TLXOSetModeControl& a = *f.Editor->Attr();
    f.Editor->SetSelPosLen(17, 8, false);
    EXPECT_EQ(f.Editor->GetSelText(), "Press F1");
    EXPECT_EQ(a.GetFontName(), "Times New Roman");
    EXPECT_FLOAT_EQ(a.GetFontSize(), 14.0f);
    EXPECT_EQ(a.GetStyleBits() & 0xF, 1);
    f.Editor->SetSelPosLen(0, 0, false);
    f.Editor->SetFocus();
    TRichTextForm::Settle();
    Screenshot(*f.Form, "editor.png", true);

    // Save As into the folder, then Open it again.
    const std::string before = PlainText(*f.Editor);
    const std::string saved = folder + "/copy.lrx";
    answers.AnswerFile(saved, 5,
                       [] { TUiDriver::SaveCommonDialogGrab("/tmp/dialogsuser_saveas.png"); });
    f.Run(1024, 4, lxoCmdSelect);
    std::printf("save as screenshot: /tmp/dialogsuser_saveas.png\n");
    std::ifstream written(saved);
    ASSERT_TRUE(written.good());
    EXPECT_EQ(f.Editor->GetLastFileName(), saved);
    EXPECT_FALSE(f.Editor->GetModified());
    f.Editor->ClearEx(false, false, true);
    ASSERT_EQ(PlainText(*f.Editor).find("manual"), std::string::npos);
    answers.AnswerFile(saved, 0,
                       [] { TUiDriver::SaveCommonDialogGrab("/tmp/dialogsuser_open.png"); });
    f.Run(1024, 3, lxoCmdSelect);
    std::printf("open screenshot: /tmp/dialogsuser_open.png\n");
    EXPECT_EQ(PlainText(*f.Editor), before);
    f.Editor->SetSelPosLen(17, 8, false);
    EXPECT_EQ(a.GetFontName(), "Times New Roman");
    EXPECT_EQ(answers.Shown, (std::vector<std::string>{"MessageBox", "SaveDialog", "OpenDialog"}));
}

}  // namespace
}  // namespace stddialogsuser_test
}  // namespace richtext
