// The common dialogs worked as a user works them, under Qt's offscreen
// platform with real key and mouse events: the file dialogs, message boxes
// and input query of the backend, the font and print dialogs, and the
// modeless find and replace dialogs (whose screenshots are goldens).
#include "platform/ui/dialogs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/fontfiles.h"
#include "platform/graphics/imagefile.h"
#include "platform/graphics/printers.h"
#include "platform/graphics/qt/qtprinters.h"
#include "platform/system/codepage.h"
#include "platform/system/paths.h"
#include "platform/ui/application.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/grids.h"
#include "platform/ui/qt/uidriver.h"
#include "tests/support/scratch_folder.h"

namespace platform {
namespace dialogs_test {
namespace {

// Qt's key numbers the tests press.
constexpr int32_t kReturn = 0x01000004;
// Passed to KeyClick for the dialogs built as our own forms; the backend's dialogs are left
// through CancelCommonDialog instead.
constexpr int32_t kEscape = 0x01000000;

// Runs Steps one after another from inside the dialog's modal loop.
void Chain(std::vector<std::function<void()>> steps, size_t index = 0) {
    // Ends the recursion: past the last step, or with an empty list, nothing more is queued.
    if (index >= steps.size()) return;
    // Chain returns before a step has run, so it can be called ahead of the blocking Execute. The
    // step list is captured by value because the caller's temporary is gone by then. What the
    // steps themselves capture by reference must live until they have run, which holds for a
    // test's locals while Execute is on the stack.
    TUiDriver::Later(
        [steps, index] {
            steps[index]();
            // The next step is queued only when this one has returned: with steps A and B, A is
            // due after a delay of 50 and B 20 after A has finished. A failed ASSERT inside a step
            // leaves just that step, so the following ones still run.
            Chain(steps, index + 1);
        },
        index == 0 ? 50 : 20);
}

std::string ToUTF8(const std::u16string& text) {
    // gtest's traces and messages take bytes, so 16-bit text passes through here before it is
    // printed.
    return WideToMultiByte(CP_UTF8, text);
}

bool WaitForCommonDialog(const std::string& name) {
    // The name must match exactly, so a different dialog standing open counts as not shown. After
    // the time limit the answer is false, which callers turn into a failure with ASSERT_TRUE.
    return TUiDriver::WaitFor([&] { return TUiDriver::ShownCommonDialog() == name; }, 5000);
}

// One folder for the program's files, removed when the program ends.
std::string TempFolder() {
    // Created at the first call and shared by the tests that run in this process, so tests must
    // use different file names or remove what they leave behind.
    static const TScratchFolder folder("dialogs_test");
    return folder.Path;
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before a dialog lists the folder. Binary mode keeps the bytes as given, and an existing file
    // is replaced.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string GoldenPath(const std::string& name) {
    const std::string here = __FILE__;
    // The goldens are found beside the source: "a/tests/dialogs_test.cpp" gives "a/tests/golden/"
    // plus the name. Without a slash, find_last_of returns npos, npos + 1 wraps to 0 and the path
    // becomes "golden/" plus the name, relative to the working directory.
    return here.substr(0, here.find_last_of('/') + 1) + "golden/" + name;
}

std::unique_ptr<TBitmap> ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives nullptr, which CompareWithGolden reports as a missing
    // golden.
    if (!in) return nullptr;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return ImageCodec()->Decode(TImageFileKind::ifPNG, bytes.str());
}

// Saves the form's grab under /tmp and compares it with the golden of that
// name: a blinking caret may differ, nothing else.
void CompareWithGolden(TForm& form, const std::string& name) {
    // ASSERT macros return from this helper alone, so after a failure here the calling step or
    // test carries on and can still close its dialog.
    auto grab = GraphicsBackend().CreateBitmap();
    form.GrabWindow(*grab);
    std::string bytes;
    ASSERT_TRUE(ImageCodec()->Encode(*grab, TImageFileKind::ifPNG, bytes));
    // The grab is written before the golden is looked up, so a missing or differing golden still
    // leaves a picture to inspect, or to adopt as the new golden.
    const std::string shot = "/tmp/dialogs_" + name;
    std::ofstream(shot, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), std::streamsize(bytes.size()));
    std::printf("%s screenshot: %s\n", name.c_str(), shot.c_str());
    std::unique_ptr<TBitmap> golden = ReadPng(GoldenPath(name));
    if (!golden) {
        ADD_FAILURE() << "no golden " << GoldenPath(name) << "; the grab is " << shot;
        return;
    }
    // The sizes must agree before the loop below, because it reads the golden at the grab's
    // coordinates.
    ASSERT_EQ(golden->Width(), grab->Width());
    ASSERT_EQ(golden->Height(), grab->Height());
    // Counts pixels, not the size of their difference: a pixel off by one shade weighs as much as
    // a black one turned white. The mask 0xFFFFFF leaves the top byte out of the comparison.
    int32_t differing = 0;
    for (int32_t y = 0; y < grab->Height(); ++y)
        for (int32_t x = 0; x < grab->Width(); ++x)
            differing += (grab->Pixel(x, y) & 0xFFFFFF) != (golden->Pixel(x, y) & 0xFFFFFF);
    // The allowance covers a caret caught in its other blink state: one 2 pixels wide and 15 high
    // changes 30 pixels and passes, while 41 changed pixels fail.
    EXPECT_LE(differing, 40) << "the grab is " << shot;
}

// Pairs of description and patterns, divided by "|", with ";" between the patterns of one pair.
// The four pairs are numbered from 1 by FilterIndex, so 2 is the HTML entry and 3 the text entry.
const char* kFilter =
    "RTF files (*.rtf)|*.RTF|HTML files (*.htm,*.html)|*.HTM;*.HTML|Text files (*.txt)|*.TXT|"
    "All files (*.*)|*.*";

// Execute blocks until the dialog is left, so the test queues its step first, lets the step copy
// what the dialog shows into locals, and checks those locals after Execute has returned. The other
// modal dialog tests follow the same pattern.
TEST(FileDialogsAsAUser, OpenShowsTheFilterAndAnswersTheTypedNameAndTheChosenEntry) {
    TUiDriver::Start();
    const std::string folder = TempFolder();
    WriteFile(folder + "/notes.txt", "notes");
    WriteFile(folder + "/page.htm", "<p>page</p>");
    TForm owner(nullptr);
    owner.SetBounds(10, 10, 300, 200);
    // The owner is shown and active before the dialog opens, so that the step can check which
    // window the dialog belongs to.
    TUiDriver::ShowActive(owner);
    TOpenDialog dialog(&owner);
    dialog.Filter = kFilter;
    dialog.FilterIndex = 2;
    dialog.InitialDir = folder;
    std::vector<std::u16string> filters;
    // Starts at a value that differs from the expected 2, as the null owner below differs from
    // &owner, so a step that never ran can't pass the checks.
    int32_t shownIndex = 0;
    std::string shownFolder;
    TWinControl* shownOwner = nullptr;
    std::u16string caption;
    Chain({[&] {
        ASSERT_TRUE(WaitForCommonDialog("OpenDialog"));
        filters = TUiDriver::FileDialogFilters();
        shownIndex = TUiDriver::FileDialogFilterIndex();
        shownFolder = TUiDriver::FileDialogFolder();
        shownOwner = TUiDriver::CommonDialogOwner();
        caption = TUiDriver::CommonDialogCaption();
        // The picture has to be taken before the answer, which closes the dialog.
        EXPECT_TRUE(TUiDriver::SaveCommonDialogGrab("/tmp/dialogs_open.png"));
        // The text entry, then the file typed by name.
        EXPECT_TRUE(TUiDriver::AnswerFileDialog("notes.txt", 3));
    }});
    ASSERT_TRUE(dialog.Execute());
    // The shown entries carry the patterns from the second half of each pair, not the
    // description's own brackets: "*.htm,*.html" in the description appears as "*.HTM *.HTML".
    EXPECT_EQ(filters,
              (std::vector<std::u16string>{u"RTF files (*.RTF)", u"HTML files (*.HTM *.HTML)",
                                           u"Text files (*.TXT)", u"All files (*.*)"}));
    EXPECT_EQ(shownIndex, 2);
    EXPECT_EQ(shownFolder, folder);
    EXPECT_EQ(shownOwner, &owner);
    EXPECT_EQ(caption, u"Open");
    // The name was typed without a folder, so the result is completed with the folder the dialog
    // was showing.
    EXPECT_EQ(dialog.FileName, folder + "/notes.txt");
    // The entry chosen in the dialog is written back: the index went in as 2 and comes out as 3.
    EXPECT_EQ(dialog.FilterIndex, 3);
    std::printf("open dialog screenshot: /tmp/dialogs_open.png\n");

    // Escape: nothing chosen, the name unchanged.
    Chain({[&] {
        ASSERT_TRUE(WaitForCommonDialog("OpenDialog"));
        TUiDriver::CancelCommonDialog();
    }});
    // The step is only queued so far and runs inside Execute, so setting the name after Chain is
    // still in time.
    dialog.FileName = "kept";
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "kept");
}

TEST(FileDialogsAsAUser, SaveAppendsTheDefaultExtensionAndAsksBeforeReplacing) {
    TUiDriver::Start();
    const std::string folder = TempFolder();
    WriteFile(folder + "/old.rtf", "{\\rtf1 old}");
    TSaveDialog dialog(nullptr);
    dialog.Filter = kFilter;
    dialog.InitialDir = folder;
    dialog.DefaultExt = "RTF";
    std::string shown;
    Chain({[&] {
        ASSERT_TRUE(WaitForCommonDialog("SaveDialog"));
        shown = ToUTF8(TUiDriver::CommonDialogCaption());
        TUiDriver::AnswerFileDialog("fresh");
    }});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(shown, "Save As");
    // The extension is appended as DefaultExt spells it, capitals included, even though the
    // filter's description writes it in small letters.
    EXPECT_EQ(dialog.FileName, folder + "/fresh.RTF");

    // Replacing a file asks first; No goes back to the dialog, which is then
    // left. The question shows while the typed Return is still being
    // handled, so each answer is set up before the step that shows it.
    dialog.Options.Include(TOpenOption::ofOverwritePrompt);
    std::u16string question;
    // Chain won't do here, because it queues a step only once the previous one has returned, and
    // the step that types the name is still running while the question is open. Named functions
    // let each step queue its successor before it acts.
    std::function<void()> leaveDialog = [&] {
        ASSERT_TRUE(WaitForCommonDialog("SaveDialog"));
        TUiDriver::CancelCommonDialog();
    };
    std::function<void()> answerQuestion = [&] {
        ASSERT_TRUE(WaitForCommonDialog("MessageBox"));
        question = TUiDriver::MessageBoxText();
        // Queued before No is pressed, so the save dialog that comes back finds its cancel already
        // waiting.
        TUiDriver::Later(leaveDialog, 100);
        EXPECT_TRUE(TUiDriver::AnswerMessageBox(u"No"));
    };
    // The whole path: the save dialog appears, answerQuestion is queued, "old.rtf" is typed, the
    // question opens, leaveDialog is queued, No is pressed, and the save dialog returns and is
    // cancelled. Execute therefore answers false.
    TUiDriver::Later(
        [&] {
            ASSERT_TRUE(WaitForCommonDialog("SaveDialog"));
            TUiDriver::Later(answerQuestion, 100);
            TUiDriver::AnswerFileDialog("old.rtf");
        },
        50);
    EXPECT_FALSE(dialog.Execute());
    // The question has to name the file; its exact wording is left open.
    EXPECT_NE(question.find(u"old.rtf"), std::u16string::npos);
}

TEST(MessageBoxesAsAUser, EachButtonGivesItsAnswer) {
    TUiDriver::Start();
    struct Case {
        uint32_t flags;
        const char16_t* button;
        int32_t answer;
    };
    // Each row holds the box's flags, the button to press and the answer expected. The
    // three-button box has a row for each of its buttons, so a mix-up between two answers would
    // show.
    const Case cases[] = {
        {MB_OK, u"OK", IDOK},
        {MB_YESNOCANCEL, u"Yes", IDYES},
        {MB_YESNOCANCEL, u"No", IDNO},
        {MB_YESNOCANCEL, u"Cancel", IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, u"No", IDNO},
        {MB_OKCANCEL, u"Cancel", IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUTF8(c.button));
        // Declared inside the loop so that each round starts empty; text left over from an earlier
        // round could otherwise hide a step that failed.
        std::u16string text, caption;
        Chain({[&] {
            ASSERT_TRUE(WaitForCommonDialog("MessageBox"));
            text = TUiDriver::MessageBoxText();
            caption = TUiDriver::CommonDialogCaption();
            EXPECT_TRUE(TUiDriver::AnswerMessageBox(c.button));
        }});
        // MessageBox blocks until the queued step has pressed the button, so text and caption are
        // filled by the time the next checks read them.
        EXPECT_EQ(MessageBox(nullptr, u"Save changed text?", u"Editor", c.flags), c.answer);
        EXPECT_EQ(text, u"Save changed text?");
        EXPECT_EQ(caption, u"Editor");
    }
    // Escape on an OK box answers OK; on a question, Cancel.
    Chain({[&] {
        ASSERT_TRUE(WaitForCommonDialog("MessageBox"));
        TUiDriver::CancelCommonDialog();
    }});
    EXPECT_EQ(MessageBox(nullptr, u"Text not found", u"", MB_OK), IDOK);
    Chain({[&] {
        ASSERT_TRUE(WaitForCommonDialog("MessageBox"));
        TUiDriver::CancelCommonDialog();
    }});
    EXPECT_EQ(MessageBox(nullptr, u"Save?", u"", MB_YESNOCANCEL), IDCANCEL);
}

TEST(InputQueryAsAUser, OkTakesTheTypedTextAndCancelKeepsTheValue) {
    TUiDriver::Start();
    std::u16string caption;
    Chain({[&] {
        ASSERT_TRUE(WaitForCommonDialog("InputQuery"));
        caption = TUiDriver::CommonDialogCaption();
        EXPECT_TRUE(TUiDriver::SaveCommonDialogGrab("/tmp/dialogs_inputquery.png"));
        // The second argument picks the button: true presses OK, false, as in the second round
        // below, Cancel.
        TUiDriver::AnswerInputQuery(u"http://example.org/a", true);
    }});
    // The value goes both ways: it is offered as the starting text and replaced when OK is
    // pressed.
    std::u16string value = u"old";
    EXPECT_TRUE(InputQuery(u"Insert Hyperlink", u"URL", value));
    EXPECT_EQ(value, u"http://example.org/a");
    EXPECT_EQ(caption, u"Insert Hyperlink");
    std::printf("input query screenshot: /tmp/dialogs_inputquery.png\n");
    Chain({[&] {
        ASSERT_TRUE(WaitForCommonDialog("InputQuery"));
        TUiDriver::AnswerInputQuery(u"typed", false);
    }});
    // Set back because the first round overwrote it; the text typed before Cancel must not reach
    // it.
    value = u"old";
    EXPECT_FALSE(InputQuery(u"Insert Hyperlink", u"URL", value));
    EXPECT_EQ(value, u"old");
}

// ---- Our own dialogs ----

// The modal form of that name once it has the keys.
TForm* WaitForModal(const std::string& name) {
    TForm* form = nullptr;
    // The form is fetched anew at each poll, so after a match the pointer returned is the one that
    // passed the test.
    TUiDriver::WaitFor([&] {
        form = TUiDriver::ModalForm();
        TWinControl* focus = TUiDriver::FocusControl();
        // The name alone isn't enough: until a control inside the form has the focus, a key sent
        // by a step could go to another window.
        return form && form->Name() == name && focus && GetParentForm(focus) == form;
    });
    return form;
}

template <class T>
T* Control(TForm& form, const std::string& name) {
    // Gives nullptr both for an unknown name and for a control of another class. The component
    // names and classes inside the dialogs are thus what these tests depend on: renaming
    // "OkButton" breaks them.
    return dynamic_cast<T*>(TUiDriver::Find(form, name));
}

// A click on the row of a list that shows Text.
void ClickRow(TStringGrid& list, const std::u16string& text) {
    // Looks in column 0 and stops at the first match, so rows with equal text can't be told apart.
    for (int32_t r = 0; r < list.RowCount(); ++r)
        if (list.Cells(0, r) == text) {
            // Scrolls the row into view with one row above it: row 5 makes row 4 the top one, and
            // row 0 stays at 0 instead of going to -1.
            list.SetTopRow(std::max(0, r - 1));
            Application().ProcessMessages();
            // Read after the scroll, because the cell's place in the window depends on the top
            // row.
            const TRect cell = list.CellRect(0, r);
            TUiDriver::Click(list, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
            return;
        }
    // Records a failure without stopping the step, so the dialog can still be confirmed and
    // Execute can return.
    ADD_FAILURE() << "no row " << ToUTF8(text);
}

TEST(FontDialogAsAUser, FamilyStyleSizeAndEffectsChosenWithTheMouseAndKeys) {
    TUiDriver::Start();
    TFontDialog dialog(nullptr);
    dialog.Font().SetName("Arial");
    dialog.Font().SetSize(10);
    // The value that stands for no colour; it is set here so that the end of the round can show
    // that the dialog hands it back unchanged.
    dialog.Font().SetColor(0x1FFFFFFF);
    std::vector<std::u16string> families;
    std::u16string faceShown, sizeShown;
    Chain({[&] {
        TForm* form = WaitForModal("FontDialog");
        ASSERT_NE(form, nullptr);
        auto* faces = Control<TStringGrid>(*form, "FaceList");
        // The families are read before anything is clicked and compared later, outside the step,
        // with the font table.
        for (int32_t r = 0; r < faces->RowCount(); ++r) families.push_back(faces->Cells(0, r));
        faceShown = Control<TEdit>(*form, "FaceEdit")->Text();
        sizeShown = Control<TEdit>(*form, "SizeEdit")->Text();
        ClickRow(*faces, u"Times New Roman");
        ClickRow(*Control<TStringGrid>(*form, "StyleList"), u"Bold");
        TEdit* size = Control<TEdit>(*form, "SizeEdit");
        TUiDriver::ClickCenter(*size);
        Application().ProcessMessages();
        // The click puts the caret in the field, and selecting everything makes the typed digits
        // replace the old size. Without it "14" would be inserted beside the "10" already there.
        size->SelectAll();
        TUiDriver::Type("14");
        TUiDriver::ClickCenter(*Control<TCheckBox>(*form, "UnderlineBox"));
        Application().ProcessMessages();
        EXPECT_TRUE(TUiDriver::SaveGrab(*form, "/tmp/dialogs_font.png"));
        TUiDriver::KeyClick(kReturn, 0, u"\r");
    }});
    ASSERT_TRUE(dialog.Execute());
    // The table's families, in its order, and only those.
    std::vector<std::u16string> table;
    // Widens each name byte by byte, which is exact for ASCII names only; a font name with other
    // characters would need a real conversion.
    for (const std::string& name : FontTableNames()) table.emplace_back(name.begin(), name.end());
    EXPECT_EQ(families, table);
    EXPECT_EQ(faceShown, u"Arial");
    EXPECT_EQ(sizeShown, u"10");
    EXPECT_TRUE(dialog.FaceChosen());
    EXPECT_TRUE(dialog.SizeChosen());
    EXPECT_EQ(dialog.Font().Name(), "Times New Roman");
    EXPECT_EQ(dialog.Font().Size(), 14);
    // Bold came from the style list and underline from its check box; the two have to arrive
    // together in one set.
    EXPECT_EQ(dialog.Font().Style(), (TFontStyles{TFontStyle::fsBold, TFontStyle::fsUnderline}));
    // No colour was chosen: the no-colour value comes back.
    EXPECT_EQ(dialog.Font().Color(), static_cast<TColor>(0x1FFFFFFF));
    std::printf("font dialog screenshot: /tmp/dialogs_font.png\n");

    // A mixed selection: no face and no size shown; OK without choosing
    // leaves both as given.
    dialog.Options.Include(TFontDialogOption::fdNoFaceSel);
    // The same dialog object is used again, so its font is still the Times New Roman chosen in the
    // first round, and these options only keep the face and size from being shown.
    dialog.Options.Include(TFontDialogOption::fdNoSizeSel);
    Chain({[&] {
        TForm* form = WaitForModal("FontDialog");
        ASSERT_NE(form, nullptr);
        faceShown = Control<TEdit>(*form, "FaceEdit")->Text();
        sizeShown = Control<TEdit>(*form, "SizeEdit")->Text();
        TUiDriver::ClickCenter(*Control<TButton>(*form, "OkButton"));
    }});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(faceShown, u"");
    EXPECT_EQ(sizeShown, u"");
    EXPECT_FALSE(dialog.FaceChosen());
    EXPECT_FALSE(dialog.SizeChosen());
    // The empty fields must not be taken as a choice: the name from the first round survives OK.
    EXPECT_EQ(dialog.Font().Name(), "Times New Roman");
    // Escape cancels.
    Chain({[&] {
        ASSERT_NE(WaitForModal("FontDialog"), nullptr);
        TUiDriver::KeyClick(kEscape, 0, u"");
    }});
    EXPECT_FALSE(dialog.Execute());
}

TEST(ColorDialogAsAUser, ABasicColourClickedOrPartsTypedAndCancelKeepsTheColour) {
    TUiDriver::Start();
    TColorDialog dialog(nullptr);
    // A system colour opens as its present value, black here.
    dialog.Color = clWindowText;
    std::u16string shownParts;
    std::u16string afterClick;
    Chain({[&] {
        TForm* form = WaitForModal("ColorDialog");
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Caption(), u"Color");
        auto* red = Control<TEdit>(*form, "RedEdit");
        auto* green = Control<TEdit>(*form, "GreenEdit");
        auto* blue = Control<TEdit>(*form, "BlueEdit");
        // The three parts are joined into one string so that a single comparison covers them,
        // "0,0,0" for black.
        shownParts = red->Text() + u"," + green->Text() + u"," + blue->Text();
        // Black is the first cell of the last row; the grid has it.
        auto* grid = Control<TDrawGrid>(*form, "BasicColors");
        EXPECT_EQ(grid->Col(), 0);
        EXPECT_EQ(grid->Row(), 5);
        // Pure red: the first cell of the second row.
        const TRect cell = grid->CellRect(0, 1);
        // The middle of the cell, well away from its borders: a cell from 20 to 40 is clicked at
        // 30.
        TUiDriver::Click(*grid, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
        Application().ProcessMessages();
        afterClick = red->Text() + u"," + green->Text() + u"," + blue->Text();
        // Red is the lowest byte of a TColor, so parts 255,0,0 make 0x0000FF. The sample has to
        // follow the click before OK is pressed.
        EXPECT_EQ(Control<TPanel>(*form, "ColorSample")->Color(), static_cast<TColor>(0x0000FF));
        CompareWithGolden(*form, "color_dialog.png");
        TUiDriver::ClickCenter(*Control<TButton>(*form, "OkButton"));
    }});
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(shownParts, u"0,0,0");
    EXPECT_EQ(afterClick, u"255,0,0");
    EXPECT_EQ(dialog.Color, static_cast<TColor>(0x0000FF));

    // Parts typed (a part above 255 counts as 255, a part that is no
    // number as 0) make a colour outside the grid; Return confirms it.
    struct Case {
        const char* green;
        const char* blue;
        TColor expected;
    };
    // Red stays at 255 from the starting colour. In the first row 128 is 0x80 and 64 is 0x40,
    // giving 0x4080FF; in the second 999 is cut to 0xFF and the empty blue counts as 0, giving
    // 0x00FFFF.
    const Case cases[] = {
        {"128", "64", static_cast<TColor>(0x4080FF)},
        {"999", "", static_cast<TColor>(0x00FFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.green);
        // Each round starts from pure red, since the round before left its own result in the
        // dialog.
        dialog.Color = static_cast<TColor>(0x0000FF);
        Chain({[&] {
            TForm* form = WaitForModal("ColorDialog");
            ASSERT_NE(form, nullptr);
            for (auto [name, text] :
                 {std::pair{"GreenEdit", c.green}, std::pair{"BlueEdit", c.blue}}) {
                auto* edit = Control<TEdit>(*form, name);
                TUiDriver::ClickCenter(*edit);
                Application().ProcessMessages();
                edit->SelectAll();
                // Empties the field first. Typing alone would not do for the second row: its blue
                // text is empty, so nothing would be typed and the old value would remain.
                TUiDriver::KeyClick(0x01000003, 0, u"\b");
                TUiDriver::Type(text);
            }
            Application().ProcessMessages();
            EXPECT_EQ(Control<TPanel>(*form, "ColorSample")->Color(), c.expected);
            TUiDriver::KeyClick(kReturn, 0, u"\r");
        }});
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.Color, c.expected);
    }
    // Escape after a click leaves the colour as it was.
    Chain({[&] {
        TForm* form = WaitForModal("ColorDialog");
        ASSERT_NE(form, nullptr);
        auto* grid = Control<TDrawGrid>(*form, "BasicColors");
        const TRect cell = grid->CellRect(4, 3);
        // Picks a different cell so that there is a change for Escape to throw away.
        TUiDriver::Click(*grid, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
        TUiDriver::KeyClick(kEscape, 0, u"");
    }});
    EXPECT_FALSE(dialog.Execute());
    // This is the result of the last round above, with green 999 and an empty blue.
    EXPECT_EQ(dialog.Color, static_cast<TColor>(0x00FFFF));
}

// The PDF file printer as the only printer for one test.
class TPdfPrinterInUse {
  public:
    TPdfPrinterInUse() {
        InstallQtPrinters();
        // With a file set here, the printer has no need to ask for one, so the print dialog can be
        // confirmed without a second dialog.
        SetQtPdfPrinterFile(TempFolder() + "/printed.pdf");
    }
    // Clears the file even when an ASSERT leaves the test early. The setting outlasts the test,
    // and a later one relies on the printer having no file.
    ~TPdfPrinterInUse() { SetQtPdfPrinterFile(""); }
};

TEST(PrintDialogsAsAUser, RangeCopiesAndCollationAreTakenAndWithoutAPrinterTheUserIsTold) {
    TUiDriver::Start();
    {
        // Lives only for this block, so the file setting is undone before the part without
        // printers begins.
        TPdfPrinterInUse pdf;
        TPrintDialog dialog(nullptr);
        // Page numbers are the one option given, so the selection button has to be shown disabled.
        dialog.Options = TPrintDialogOptions{TPrintDialogOption::poPageNums};
        dialog.MinPage = 1;
        dialog.MaxPage = 3;
        dialog.FromPage = 1;
        dialog.ToPage = 3;
        dialog.Collate = true;
        // Starts as true, the opposite of what is expected, so that a step that never ran fails
        // the check.
        bool selectionEnabled = true;
        std::u16string printer;
        Chain({[&] {
            TForm* form = WaitForModal("PrintDialog");
            ASSERT_NE(form, nullptr);
            selectionEnabled = Control<TRadioButton>(*form, "SelectionButton")->Enabled();
            printer = Control<TComboBox>(*form, "PrinterBox")->Text();
            TEdit* from = Control<TEdit>(*form, "FromEdit");
            TUiDriver::ClickCenter(*from);
            Application().ProcessMessages();
            from->SelectAll();
            TUiDriver::Type("2");
            TEdit* copies = Control<TEdit>(*form, "CopiesEdit");
            TUiDriver::ClickCenter(*copies);
            Application().ProcessMessages();
            copies->SelectAll();
            TUiDriver::Type("2");
            // Collate was set to true above, so one click turns it off.
            TUiDriver::ClickCenter(*Control<TCheckBox>(*form, "CollateBox"));
            Application().ProcessMessages();
            EXPECT_TRUE(TUiDriver::SaveGrab(*form, "/tmp/dialogs_print.png"));
            TUiDriver::ClickCenter(*Control<TButton>(*form, "OkButton"));
        }});
        ASSERT_TRUE(dialog.Execute());
        EXPECT_FALSE(selectionEnabled);
        EXPECT_EQ(printer, u"PDF file");
        EXPECT_EQ(dialog.PrintRange, TPrintRange::prPageNums);
        // The first page was retyped as 2, while the last page was left alone and keeps its 3.
        EXPECT_EQ(dialog.FromPage, 2);
        EXPECT_EQ(dialog.ToPage, 3);
        EXPECT_EQ(dialog.Copies, 2);
        EXPECT_FALSE(dialog.Collate);
        std::printf("print dialog screenshot: /tmp/dialogs_print.png\n");

        // The selection, chosen by a click.
        dialog.Options.Include(TPrintDialogOption::poSelection);
        Chain({[&] {
            TForm* form = WaitForModal("PrintDialog");
            ASSERT_NE(form, nullptr);
            TUiDriver::ClickCenter(*Control<TRadioButton>(*form, "SelectionButton"));
            TUiDriver::KeyClick(kReturn, 0, u"\r");
        }});
        ASSERT_TRUE(dialog.Execute());
        EXPECT_EQ(dialog.PrintRange, TPrintRange::prSelection);

        // Printer set-up: landscape goes to the printer.
        TPrinterSetupDialog setup(nullptr);
        // Sets a known starting point, so that landscape at the end can only come from the dialog.
        Printer()->SetOrientation(TPrinterOrientation::poPortrait);
        Chain({[&] {
            TForm* form = WaitForModal("PrinterSetupDialog");
            ASSERT_NE(form, nullptr);
            TUiDriver::ClickCenter(*Control<TRadioButton>(*form, "LandscapeButton"));
            Application().ProcessMessages();
            EXPECT_TRUE(TUiDriver::SaveGrab(*form, "/tmp/dialogs_printersetup.png"));
            TUiDriver::ClickCenter(*Control<TButton>(*form, "OkButton"));
        }});
        ASSERT_TRUE(setup.Execute());
        EXPECT_EQ(Printer()->Orientation(), TPrinterOrientation::poLandscape);
        // The printer object is shared with the code that runs later, so the orientation is put
        // back.
        Printer()->SetOrientation(TPrinterOrientation::poPortrait);
        std::printf("printer set-up screenshot: /tmp/dialogs_printersetup.png\n");
    }
    // Without any printer neither dialog shows: the user is told so.
    class TNoPrinters : public TPrinters {
      public:
        // An empty list together with an empty default name is how a system without printers looks
        // to the dialogs.
        std::vector<std::string> PrinterNames() const override { return {}; }
        std::string DefaultPrinterName() const override { return ""; }
        std::unique_ptr<TPrinterDevice> OpenPrinter(const std::string&) const override {
            return nullptr;
        }
    } none;
    // The list is a local object handed over by address, so it must be replaced before this test
    // returns.
    SetPrinters(&none);
    TPrintDialog print(nullptr);
    TPrinterSetupDialog setup(nullptr);
    struct Case {
        TCommonDialog* Dialog;
        const char16_t* Caption;
    };
    // Both dialogs are reached through their common base, so the same checks serve for printing
    // and for set-up; only the caption differs.
    for (const Case& c : {Case{&print, u"Print"}, Case{&setup, u"Print Setup"}}) {
        SCOPED_TRACE(ToUTF8(c.Caption));
        std::u16string text, caption;
        TForm* modal = nullptr;
        Chain({[&] {
            ASSERT_TRUE(WaitForCommonDialog("MessageBox"));
            text = TUiDriver::MessageBoxText();
            caption = TUiDriver::CommonDialogCaption();
            // Taken while the message is showing: nullptr means that no form of ours was opened
            // behind it.
            modal = TUiDriver::ModalForm();
            EXPECT_TRUE(TUiDriver::AnswerMessageBox(u"OK"));
        }});
        EXPECT_FALSE(c.Dialog->Execute());
        EXPECT_EQ(ToUTF8(text), "No printers are installed.");
        EXPECT_EQ(caption, c.Caption);
        EXPECT_EQ(modal, nullptr);
    }
    // Lets go of the local list before it is destroyed, then brings Qt's printers back for the
    // tests that follow.
    SetPrinters(nullptr);
    InstallQtPrinters();
}

// Qt's printers with no file given to the PDF file printer: it is listed
// (the default one where the system has no printer), and the print dialog
// asks for the file to print to; a cancelled question cancels the print.
TEST(PrintDialogsAsAUser, ThePdfFilePrinterAsksForItsFile) {
    TUiDriver::Start();
    InstallQtPrinters();
    SetQtPdfPrinterFile("");
    ASSERT_TRUE(Printers().SetCurrentPrinter("PDF file"));
    const std::string file = TempFolder() + "/named.pdf";
    // Removes a leftover from an earlier run, so that the file found at the end was written by
    // this job and no question about replacing it can come up.
    std::remove(file.c_str());
    TPrintDialog dialog(nullptr);
    // The cancelled round comes first, while no file has been named yet; after the named round the
    // printer would already have one.
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "cancelled");
        std::u16string printer, caption;
        std::vector<std::u16string> filters;
        // Two steps: the first presses OK in the print dialog, and the second is queued after that
        // and waits for the file question to appear.
        Chain({[&] {
                   TForm* form = WaitForModal("PrintDialog");
                   ASSERT_NE(form, nullptr);
                   printer = Control<TComboBox>(*form, "PrinterBox")->Text();
                   TUiDriver::ClickCenter(*Control<TButton>(*form, "OkButton"));
               },
               [&] {
                   ASSERT_TRUE(WaitForCommonDialog("SaveDialog"));
                   caption = TUiDriver::CommonDialogCaption();
                   filters = TUiDriver::FileDialogFilters();
                   if (named)
                       TUiDriver::AnswerFileDialog(file);
                   else
                       TUiDriver::CancelCommonDialog();
               }});
        // Execute is true exactly in the round that named a file, so a cancelled file question
        // also cancels the print dialog.
        EXPECT_EQ(dialog.Execute(), named);
        EXPECT_EQ(printer, u"PDF file");
        EXPECT_EQ(caption, u"Print to File");
        EXPECT_EQ(filters, std::vector<std::u16string>{u"PDF files (*.pdf)"});
    }
    // The next job writes the named file.
    TPrinter* pdf = Printer();
    ASSERT_NE(pdf, nullptr);
    // The document has to be closed with EndDoc before the file is looked for.
    pdf->BeginDoc();
    pdf->Canvas().TextOut(100, 100, u"printed");
    pdf->EndDoc();
    EXPECT_TRUE(FileExists(file));
    std::remove(file.c_str());
    // Takes the file name away from the printer again, as the setting would otherwise carry over
    // to later jobs.
    Printers().SetFileToPrint("PDF file", "");
}

TEST(FindDialogsAsAUser, TypedTextOptionsAndButtonsReachTheEvents) {
    TUiDriver::Start();
    TFindDialog find(nullptr);
    std::vector<std::string> events;
    TFindOptions seen;
    std::u16string seenText;
    // The handler copies the options and the text at the moment of the event, so later clicks in
    // the dialog can't alter what is checked.
    find.OnFind = [&](TObject* sender) {
        EXPECT_EQ(sender, &find);
        events.push_back("find");
        seen = find.Options;
        seenText = find.FindText;
    };
    find.OnClose = [&](TObject*) { events.push_back("close"); };
    find.FindText = u"needle";
    // This dialog is modeless: Execute returns while it is still open, so the test drives it
    // directly, without Chain.
    ASSERT_TRUE(find.Execute());
    TForm* form = find.Form();
    ASSERT_NE(form, nullptr);
    // Typing must wait until the edit has the focus, or the first characters would go elsewhere.
    TUiDriver::WaitFor([&] { return TUiDriver::FocusControl() == find.FindEdit; });
    EXPECT_FALSE(form->Modal());
    // The preset text has to be selected, because the typing below counts on replacing it:
    // "Haystack" must not be joined to "needle".
    EXPECT_EQ(find.FindEdit->SelText(), u"needle");
    CompareWithGolden(*form, "find_dialog.png");
    // Typed over the selected text; Return presses Find Next.
    TUiDriver::Type("Haystack");
    TUiDriver::ClickCenter(*find.MatchCaseBox);
    TUiDriver::ClickCenter(*find.UpButton);
    TUiDriver::ClickCenter(*find.FindNextButton);
    Application().ProcessMessages();
    // Exactly one event: changing the case and direction settings must not start a search by
    // itself.
    ASSERT_EQ(events, (std::vector<std::string>{"find"}));
    EXPECT_EQ(seenText, u"Haystack");
    EXPECT_TRUE(seen.Contains(TFindOption::frFindNext));
    EXPECT_TRUE(seen.Contains(TFindOption::frMatchCase));
    // Choosing Up is reported by the absence of frDown.
    EXPECT_FALSE(seen.Contains(TFindOption::frDown));
    EXPECT_FALSE(seen.Contains(TFindOption::frWholeWord));
    // An empty text presses nothing.
    find.FindEdit->SetText(u"");
    EXPECT_FALSE(find.FindNextButton->Enabled());
    // Escape closes it.
    TUiDriver::ClickCenter(*find.FindEdit);
    TUiDriver::KeyClick(kEscape, 0, u"");
    Application().ProcessMessages();
    EXPECT_FALSE(find.Visible());
    // Closing adds a single "close" and no further "find".
    EXPECT_EQ(events, (std::vector<std::string>{"find", "close"}));

    TReplaceDialog replace(nullptr);
    // Keeps a copy of the options for each event, in the order of the clicks: index 0 for Replace,
    // index 1 for Replace All.
    std::vector<TFindOptions> replaced;
    replace.OnReplace = [&](TObject*) {
        replaced.push_back(replace.Options);
        EXPECT_EQ(replace.ReplaceText, u"pin");
    };
    replace.FindText = u"needle";
    ASSERT_TRUE(replace.Execute());
    TUiDriver::WaitFor([&] { return TUiDriver::FocusControl() == replace.FindEdit; });
    CompareWithGolden(*replace.Form(), "replace_dialog.png");
    TUiDriver::ClickCenter(*replace.ReplaceEdit);
    TUiDriver::Type("pin");
    TUiDriver::ClickCenter(*replace.ReplaceButton);
    TUiDriver::ClickCenter(*replace.ReplaceAllButton);
    Application().ProcessMessages();
    // Has to be an ASSERT, since the checks below index both entries.
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_TRUE(replaced[0].Contains(TFindOption::frReplace));
    // The two flags exclude each other, so a handler can tell from the options which of the
    // buttons was pressed.
    EXPECT_FALSE(replaced[0].Contains(TFindOption::frReplaceAll));
    EXPECT_TRUE(replaced[1].Contains(TFindOption::frReplaceAll));
    EXPECT_FALSE(replaced[1].Contains(TFindOption::frReplace));
    // The replace dialog searches downwards.
    EXPECT_TRUE(replaced[1].Contains(TFindOption::frDown));
    // Nothing else has closed this modeless dialog, so it is closed here, before the locals its
    // handler refers to go out of scope.
    replace.CloseDialog();
}

}  // namespace
}  // namespace dialogs_test
}  // namespace platform
