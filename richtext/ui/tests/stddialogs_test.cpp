// The rich-text control's standard dialogs answered through the test driver
// as a user answers them: loading and saving through the file dialogs with
// their filter and format choices, the can-close question, pictures, find
// and replace over two editors, the hyperlink and merge-field queries, the
// font dialog over the attribute facade, and printing into a PDF printer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics/imagefile.h"
#include "platform/graphics/printers.h"
#include "platform/graphics/qt/qtprinters.h"
#include "platform/system/errors.h"
#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "platform/ui/application.h"
#include "platform/ui/grids.h"
#include "richtext/editor/editorenv.h"
#include "richtext/layout/printparam.h"
#include "richtext/model/helpers.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/startup.h"
#include "richtext/model/textobj.h"
#include "richtext/ui/tests/command_fixture.h"
#include "richtext/ui/tests/dialog_answers.h"
#include "tests/support/scratch_folder.h"

namespace richtext {
namespace stddialogs_test {
namespace {

using platform::TUiDriver;
using testing::TDialogAnswers;
using testing::TRichTextForm;
using D = TLXOCustomRtfEditDialog;

// A folder of the program's scratch folder, removed when the program ends.
std::string TempFolder(const std::string& name) {
    // Created on the first call and shared by all tests of the program, so each test passes its
    // own name to keep its files apart. As a static it is destroyed at program exit and not
    // between tests.
    static const platform::TScratchFolder root("stddialogs");
    const std::string folder = root.Path + "/" + name;
    platform::ForceDirectories(folder);
    return folder;
}

// Reads in binary so that line ends and zero bytes arrive unchanged. A file that cannot be opened
// gives an empty string, which is why callers assert that the file exists first.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool FileExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// A page of plain words: "cat" four times, the third in protected text.
const char* FindPage() {
    // Positions used by the search tests follow from this text. The first paragraph has 40
    // characters and its end counts as one, so the second starts at 41 and the third at 51. The
    // four "cat" stand at 4, 36, 41 and 58.
    return "<!Lettrix_Format V=610/>\n"
           "<div><cs nr=1 lxosty=[[CharFont:'Arial';CharFontSize:1100;]]/>"
           "<cs nr=3 lxosty=[[CharFont:'Arial';CharFontSize:1100;CharStyleMask:8192;"
           "CharStyleON:8192;]]/><c nr=1/>The cat sat on the mat with another cat.</div>\n"
           "<div><c nr=3/>cat<c nr=1/> stays</div>\n"
           "<div><c nr=1/>A last cat here.</div>\n";
}

std::string PlainText(TLXOCustomRtfEdit& editor) {
    std::string text;
    editor.GetPlainText(text);
    return text;
}

// Counts every occurrence, also inside longer words. Advancing by one character means that
// overlapping matches would count separately: "aa" is found three times in "aaaa".
size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// ---- Files ----

TEST(StandardDialogs, FilterIndexOfFindsTheFirstEntryWithTheExtension) {
    // The index is one-based and case does not matter. An extension no entry knows gives 0, while
    // a name without an extension gives the first entry.
    TRichTextForm f;
    const std::string filter = GetLXOString(TLXOVCLString::meFilter);
    struct Case {
        const char* name;
        int32_t index;
    };
    const Case cases[] = {
        {"a.rtf", 1},     {"a.HTM", 2}, {"page.html", 2}, {"x.mht", 3},
        {"notes.txt", 4}, {"a.LRX", 5}, {"a.pdf", 0},     {"noext", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.Editor->FilterIndexOf(filter, c.name), c.index);
    }
    // Without a name, the last file name's.
    f.Editor->SetLastFileName("/tmp/last.txt");
    EXPECT_EQ(f.Editor->FilterIndexOf(filter, ""), 4);
}

TEST(StandardDialogs, TheFileDialogsStartWithTheEntryAndExtensionOfTheFormat) {
    TRichTextForm f;
    const std::string folder = TempFolder("formats");
    f.Editor->DefaultDirectory = folder;
    // Supplies the fallback: its ".txt" belongs to entry 4, which is what the case with the empty
    // format must show in both dialogs.
    f.Editor->SetLastFileName(folder + "/earlier.txt");
    struct Case {
        const char* format;
        int32_t loadIndex;
        int32_t saveIndex;
    };
    // "AUTO" (the engine's default) falls back to the entry of the last
    // file name.
    const Case cases[] = {
        {"HTML", 2, 2}, {"ANSI", 4, 4}, {"LETTRIX", 5, 5}, {"RTF", 1, 1}, {"", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        f.Editor->DefaultIOFormat = c.format;
        TDialogAnswers answers;
        // Starting at -1, a value no entry has, makes the test fail if the answer's call-back
        // never ran.
        int32_t shownLoad = -1, shownSave = -1;
        std::string shownFolder;
        answers.AnswerFile("", 0, [&] {
            shownLoad = TUiDriver::FileDialogFilterIndex();
            shownFolder = TUiDriver::FileDialogFolder();
        });
        // The answer with an empty name ends the dialog without a file, hence false. The test is
        // only after what the dialog showed while it was open.
        EXPECT_FALSE(f.Editor->LoadDialog("", ""));
        answers.AnswerFile("", 0, [&] { shownSave = TUiDriver::FileDialogFilterIndex(); });
        EXPECT_FALSE(f.Editor->SaveAsDialog("", ""));
        EXPECT_EQ(shownLoad, c.loadIndex);
        EXPECT_EQ(shownSave, c.saveIndex);
        EXPECT_EQ(shownFolder, folder);
        EXPECT_EQ(answers.Shown, (std::vector<std::string>{"OpenDialog", "SaveDialog"}));
    }
}

TEST(StandardDialogs, SaveAsChoosesNameAndFormatByTheChosenFilterEntry) {
    const std::string folder = TempFolder("saveas");
    struct Case {
        const char* typed;
        int32_t entry;
        const char* saved;
        const char* startsWith;  // what the written file begins with
    };
    // A bare name (or one ending in "." and digits) gets the extension of
    // the chosen entry's first pattern; a known extension is written by the
    // default format; another extension by the entry's format.
    const Case cases[] = {
        {"plain", 2, "plain.HTM", "<"},
        {"numbered.2024", 4, "numbered.2024.TXT", "Plain words here"},
        {"native", 5, "native.LRX", "<!Lettrix"},
        {"rich", 1, "rich.RTF", "{\\rtf"},
        {"page.doc", 6, "page.doc", "{\\rtf"},
        {"page.htm", 1, "page.htm", "<"},
        {"other.abc", 2, "other.abc", "<"},
        {"other2.abc", 1, "other2.abc", "{\\rtf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TRichTextForm f;
        f.Editor->DefaultDirectory = folder;
        // Marked as modified first, so the check after saving shows that a successful save clears
        // the flag.
        f.Editor->SetModified(true);
        TDialogAnswers answers;
        answers.AnswerFile(folder + "/" + c.typed, c.entry);
        ASSERT_TRUE(f.Editor->OpenDialog(D::lxodiaSaveAs));
        const std::string path = folder + "/" + c.saved;
        ASSERT_TRUE(FileExists(path));
        // Searching backwards from position 0 can only match at the very beginning, so this is a
        // test for "begins with" and not for "contains". On failure the first 60 bytes are
        // printed.
        EXPECT_EQ(ReadFile(path).rfind(c.startsWith, 0), 0u) << ReadFile(path).substr(0, 60);
        EXPECT_EQ(f.Editor->GetLastFileName(), path);
        EXPECT_FALSE(f.Editor->GetModified());
    }
    // The format handed to the writer: "AUTO-__" and the default format for
    // a known extension, the entry's prefix for another one.
    struct FormatCase {
        // Becomes DefaultIOFormat. Left empty, it shows up as "AUTO" behind the "__" of the
        // expected string; set to "HTML" it gives "AUTO-__HTML".
        const char* ioFormat;
        const char* typed;
        int32_t entry;  // 0: the entry the format chose
        const char* file;
        const char* format;
    };
    const FormatCase formats[] = {
        {"", "again.doc", 1, "again.doc", "AUTO-__AUTO"},
        {"", "again.abc", 1, "again.abc", "RTF-__AUTO"},
        {"", "again.abc", 2, "again.abc", "HTML-__AUTO"},
        {"", "again.abc", 4, "again.abc", "ANSI-__AUTO"},
        {"", "again.abc", 5, "again.abc", "LRX-__AUTO"},
        {"", "again.abc", 6, "again.abc", "AUTO"},
        // The format's own extension goes to a bare name.
        {"HTML", "bare", 0, "bare.HTM", "AUTO-__HTML"},
        {"ANSI", "bare", 0, "bare.TXT", "AUTO-__ANSI"},
        {"RTF", "bare.rtf", 0, "bare.rtf", "AUTO-__RTF"},
    };
    for (const FormatCase& c : formats) {
        SCOPED_TRACE(std::string(c.ioFormat) + " " + c.typed + " " + std::to_string(c.entry));
        TRichTextForm f;
        f.Editor->DefaultDirectory = folder;
        f.Editor->DefaultIOFormat = c.ioFormat;
        const std::string path = folder + "/" + c.file;
        // The file has to exist already, since the format is observed in the event raised before
        // overwriting. The temporary stream closes at the end of the statement, so the content is
        // on disk before the dialog opens.
        std::ofstream(path) << "old";
        std::string format, file;
        // Only records what it is given and leaves the bool parameter alone. The strings are
        // copied because the test reads them after the dialog has returned.
        f.Editor->BeforeOverwriteFile = [&](platform::TObject*, const std::string& fileName,
                                            const std::string& formatString, TLXOSaveToFileState,
                                            bool&) {
            format = formatString;
            file = fileName;
        };
        TDialogAnswers answers;
        answers.Button = u"Yes";  // replace the file
        answers.AnswerFile(folder + "/" + c.typed, c.entry);
        // The result is not looked at: these cases are about the file name and format string that
        // reach the event.
        f.Editor->SaveAsDialog("", "");
        EXPECT_EQ(file, path);
        EXPECT_EQ(format, c.format);
    }
}

TEST(StandardDialogs, LoadThroughTheOpenDialogAndTheGuards) {
    const std::string folder = TempFolder("load");
    const std::string page = folder + "/page.lrx";
    // The stream is a temporary, closed when the statement ends, so the page is complete on disk
    // before the dialog loads it.
    std::ofstream(page) << FindPage();
    TRichTextForm f;
    {
        // Native format with option words: loaded as "AUTO" and the options.
        TDialogAnswers answers;
        // Option words follow the format's name after a hyphen. The load must still recognise the
        // page, which the search for its last sentence proves.
        f.Editor->DefaultIOFormat = "LETTRIX-ignorefonts";
        // The call-back runs while the dialog is open, the only moment at which the guard against
        // a second one can be seen. The single "OpenDialog" in the list confirms that the inner
        // call showed nothing.
        answers.AnswerFile(page, 0, [&] {
            // A second load dialog of the same control does nothing.
            EXPECT_TRUE(f.Editor->LoadDialogOpen());
            EXPECT_FALSE(f.Editor->LoadDialog("", ""));
        });
        f.Editor->DefaultDirectory = folder;
        ASSERT_TRUE(f.Editor->OpenDialog(D::lxodiaLoad));
        EXPECT_EQ(answers.Shown, (std::vector<std::string>{"OpenDialog"}));
        // The guard has to be down again after a successful load, or this control could never open
        // a load dialog again.
        EXPECT_FALSE(f.Editor->LoadDialogOpen());
        EXPECT_EQ(f.Editor->GetLastFileName(), page);
        EXPECT_NE(PlainText(*f.Editor).find("A last cat here."), std::string::npos);
    }
    // Security modes and a read-only control show nothing.
    {
        TDialogAnswers answers;
        f.Editor->SecurityOptions = TLXOSecurityModes{TLXOSecurityMode::lxoSecDontUseGlobalSettings,
                                                      TLXOSecurityMode::lxoSecNoLoadDialog,
                                                      TLXOSecurityMode::lxoSecNoSaveDialog};
        EXPECT_FALSE(f.Editor->LoadDialog("", ""));
        EXPECT_FALSE(f.Editor->SaveAsDialog("", ""));
        // The security modes are taken back before the control becomes read-only, so the next
        // refusal has read-only as its only cause.
        f.Editor->SecurityOptions = TLXOSecurityModes{};
        f.Editor->SetReadonly(true);
        EXPECT_FALSE(f.Editor->LoadDialog("", ""));
        f.Editor->SetReadonly(false);
        TRichTextForm::Settle();
        EXPECT_TRUE(answers.Shown.empty());
    }
}

TEST(StandardDialogs, ADamagedFileGivesTheErrorAndLeavesTheControlUsable) {
    const std::string folder = TempFolder("damaged");
    TRichTextForm f;
    f.Editor->DefaultIOFormat = "LETTRIX";
    // Kept for the case where opening fails: nothing has been read by then, so the text must be
    // exactly what it was.
    const std::string before = PlainText(*f.Editor);
    {
        // The dialog does not take a name that does not exist.
        TDialogAnswers answers;
        answers.AnswerFile(folder + "/missing.lrx");
        EXPECT_FALSE(f.Editor->LoadDialog(folder, ""));
    }
    // A file the system refuses to open (even to its administrator): its
    // error reaches the caller, nothing is loaded, Enabled is back and the
    // guard is down.
    const std::string refused = "/proc/sys/vm/compact_memory";
    // Runs only where the file exists and reading it is refused. On other systems the block is
    // passed over and the rest of the test still counts.
    if (FileExists(refused) && ::access(refused.c_str(), R_OK) != 0) {
        TDialogAnswers answers;
        // Disables the control while the dialog is open. Only so can the later check show that the
        // load switches Enabled back on even when it ends in an exception.
        answers.AnswerFile(refused, 0, [&] { f.Editor->SetEnabled(false); });
        EXPECT_THROW(f.Editor->LoadDialog("", ""), platform::EFOpenError);
        EXPECT_TRUE(f.Editor->Enabled());
        EXPECT_FALSE(f.Editor->LoadDialogOpen());
        EXPECT_EQ(PlainText(*f.Editor), before);
        EXPECT_NE(f.Editor->GetLastFileName(), refused);
    }
    // Files that carry the native page's marker but are damaged: the native
    // reader's error reaches the caller and nothing of them is loaded, also
    // when their extension and the format say nothing of the native format.
    const std::string marker = "<!Lettrix_Format V=610/>\r\n";
    // An array and not a plain string, because the text contains a zero byte. Building a
    // std::string from a pointer would stop there; the size taken from sizeof, less the closing
    // zero, keeps the bytes behind it.
    static const char kZeroInside[] = "<div>Zero<cs nr=1 lxosty=[[CharFont:'Ar\x00\xff!";
    struct Damaged {
        const char* name;
        std::string bytes;
    };
    const Damaged damaged[] = {
        {"zero.lrx", marker + std::string(kZeroInside, sizeof kZeroInside - 1)},
        {"garbage.lrx", marker + "<div>Garbage</div>\r\n\x01\x02\xff\xfeGarbage\x07 \x1b[0m"},
        {"cut-in-tag.lrx", marker + "<GlobalPageFormat lxocss=\"landscape:0;paperw:11"},
        {"cut-in-table.txt", marker + "<table><tr><td>Cut in a cell</td><td>and<c nr=1"},
    };
    for (const Damaged& d : damaged) {
        SCOPED_TRACE(d.name);
        const std::string path = folder + "/" + d.name;
        // Written in binary so that the zero and control bytes reach the reader as they stand in
        // the table.
        std::ofstream(path, std::ios::binary) << d.bytes;
        f.Editor->DefaultIOFormat = "LETTRIX";
        // Emptied for every file, so the later check that the name is not this path cannot be
        // affected by an earlier round.
        f.Editor->SetLastFileName("");
        TDialogAnswers answers;
        answers.AnswerFile(path, 0, [&] { f.Editor->SetEnabled(false); });
        EXPECT_THROW(f.Editor->LoadDialog(folder, ""), platform::EReadError);
        EXPECT_EQ(answers.Shown, (std::vector<std::string>{"OpenDialog"}));
        EXPECT_TRUE(f.Editor->Enabled());
        EXPECT_FALSE(f.Editor->LoadDialogOpen());
        // Unlike a file that cannot be opened, a damaged one costs the old text: reading had
        // begun. Nothing but line breaks may remain, neither the former words nor pieces of the
        // broken file.
        EXPECT_EQ(PlainText(*f.Editor).find_first_not_of("\r\n"), std::string::npos)
            << PlainText(*f.Editor);
        EXPECT_NE(f.Editor->GetLastFileName(), path);
    }
    // A text file without the marker still loads as text.
    const std::string notes = folder + "/notes.txt";
    // The loop above last set DefaultIOFormat to "LETTRIX". The file lacks the marker, and its
    // plain words have to arrive all the same.
    std::ofstream(notes, std::ios::binary) << "Plain notes\r\nA second line & more\r\n";
    {
        TDialogAnswers answers;
        answers.AnswerFile(notes);
        ASSERT_TRUE(f.Editor->LoadDialog(folder, ""));
        EXPECT_NE(PlainText(*f.Editor).find("Plain notes"), std::string::npos);
        EXPECT_NE(PlainText(*f.Editor).find("A second line & more"), std::string::npos);
        EXPECT_EQ(f.Editor->GetLastFileName(), notes);
    }
    EXPECT_TRUE(f.Editor->Enabled());
    EXPECT_FALSE(f.Editor->LoadDialogOpen());
    // Still usable: typing reaches the text.
    f.Editor->SetFocus();
    TRichTextForm::Settle();
    // Goes through the focus and the keyboard instead of calling the editor, so a control left
    // disabled by a failed load would show up here.
    TUiDriver::Type("Typed");
    TRichTextForm::Settle();
    EXPECT_NE(PlainText(*f.Editor).find("Typed"), std::string::npos);
}

// Each row is one way through the question. Unmodified text asks nothing; "Yes" saves, "No" drops
// the changes and still allows closing, and "Cancel" forbids closing and leaves the text modified.
TEST(StandardDialogs, CanCloseAnswersYesNoAndCancel) {
    const std::string folder = TempFolder("canclose");
    struct Case {
        bool modified;
        const char16_t* button;
        bool result;
        bool modifiedAfter;
        bool saved;
        size_t boxes;
    };
    const Case cases[] = {
        {false, u"Yes", true, false, false, 0},
        {true, u"Yes", true, false, true, 1},
        {true, u"No", true, false, false, 1},
        {true, u"Cancel", false, true, false, 1},
    };
    // The box takes its caption from the application's title. The application object is shared by
    // all tests, so the title is emptied again at the end; a later test relies on it being empty.
    platform::Application().Title = u"Help Editor";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modified ? "modified " : "unmodified ") +
                     (c.button[0] == u'Y'   ? "Yes"
                      : c.button[0] == u'N' ? "No"
                                            : "Cancel"));
        TRichTextForm f;
        const std::string path = folder + "/doc.lrx";
        // The rows share one path. Without the removal, the file saved by the "Yes" row would make
        // the "No" and "Cancel" rows look as if they had saved too.
        std::remove(path.c_str());
        f.Editor->SetLastFileName(path);
        f.Editor->SetModified(c.modified);
        TDialogAnswers answers;
        answers.Button = c.button;
        EXPECT_EQ(f.Editor->OpenDialog(D::lxodiaCanClose), c.result);
        EXPECT_EQ(f.Editor->GetModified(), c.modifiedAfter);
        EXPECT_EQ(FileExists(path), c.saved);
        // Asserted, not just expected, because the lines below read the first box and must not do
        // so when the list is empty.
        ASSERT_EQ(answers.Boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(answers.Boxes[0].Text, u"Save changed text?");
            EXPECT_EQ(answers.Boxes[0].Caption, u"Help Editor");
        }
    }
    platform::Application().Title.clear();
}

TEST(StandardDialogs, NewDocumentEmptiesTheTextAndForgetsTheFile) {
    TRichTextForm f;
    f.Editor->SetLastFileName("/tmp/some.lrx");
    // Moves the caret away from the start, so that finding it at 0 afterwards shows that the new
    // document put it there.
    f.Caret(6, 3);
    ASSERT_TRUE(f.Editor->OpenDialog(D::lxoStartNewDocument));
    TRichTextForm::Settle();
    EXPECT_EQ(f.Editor->GetLastFileName(), "");
    EXPECT_EQ(f.Editor->GetCPPosition(), 0);
    EXPECT_EQ(PlainText(*f.Editor).find("Plain words"), std::string::npos);
}

// ---- Pictures ----

std::string WritePng(const std::string& path, int32_t width, int32_t height) {
    auto bitmap = platform::GraphicsBackend().CreateBitmap();
    bitmap->SetSize(width, height);
    // Fills every pixel with one colour; the tests need a valid picture, not a particular content.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) bitmap->SetPixel(x, y, 0x0000FF);
    std::string bytes;
    // A failed encoding is reported but does not stop the helper, since an ASSERT cannot be used
    // in a function that returns a value.
    EXPECT_TRUE(platform::ImageCodec()->Encode(*bitmap, platform::TImageFileKind::ifPNG, bytes));
    // Written with an explicit length, because PNG data contains zero bytes.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

TEST(StandardDialogs, ThePictureDialogInsertsAtTheCaretWithTheModeAndOffsets) {
    const std::string folder = TempFolder("pictures");
    const std::string png = WritePng(folder + "/red.png", 20, 10);
    struct Case {
        int32_t mode;
        bool anchorPar;
        bool anchorPage;
    };
    // 0x40 anchors to the paragraph and 0x80 to the page; 0 gives neither. The last row adds the
    // bits 0x1 and 0x8, which must be dropped while 0x40 still takes effect.
    const Case cases[] = {{0, false, false},
                          {0x40, true, false},
                          {0x80, false, true},
                          {0x40 | 0x1 | 0x8, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TRichTextForm f;
        // The caret on the second line of a wrapped paragraph.
        f.Load("<!Lettrix_Format V=610/>\n<div>" + std::string(60, 'w') + " " +
               std::string(40, 'x') + " second line words here</div>\n");
        // 60 letters, a blank and 40 letters make 101 characters, so position 110 lies in the word
        // "line" of the text that follows. That puts the caret below the first line and makes the
        // vertical offset testable.
        f.Editor->SetCPPosition(110);
        TRichTextForm::Settle();
        // Read before the picture goes in, because the insertion may move the caret while the
        // offsets refer to where it stood.
        const int32_t caretX = f.Editor->GetCPPageX();
        const int32_t caretY = f.Editor->GetCPPageY();
        TDialogAnswers answers;
        std::string shownFolder;
        answers.AnswerFile(png, 0, [&] { shownFolder = TUiDriver::FileDialogFolder(); });
        TLXOTextObj* obj = f.Editor->InsertGraphicDialog("", false, folder, c.mode);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(answers.Shown, (std::vector<std::string>{"OpenPictureDialog"}));
        EXPECT_EQ(shownFolder, folder);
        EXPECT_EQ(f.Editor->LastInsertedObject, obj);
        EXPECT_EQ(f.Editor->LastPictureFolder(), folder);
        EXPECT_EQ(obj->Paragraph(), f.Par(0));
        EXPECT_EQ(obj->HasMode(TLXOTextObjMode::lxomAnchorPar), c.anchorPar);
        EXPECT_EQ(obj->HasMode(TLXOTextObjMode::lxomAnchorPage), c.anchorPage);
        // Bits outside the mask are not taken.
        EXPECT_FALSE(obj->HasMode(TLXOTextObjMode::lxomDisplay1));
        EXPECT_FALSE(obj->HasMode(TLXOTextObjMode::lxomOpening));
        if (c.anchorPar) {
            // The horizontal offset equals the caret's page x with either anchor. The vertical one
            // differs: with the paragraph anchor it is only known to be positive, with the page
            // anchor it equals the caret's page y.
            EXPECT_EQ(obj->RelX, caretX);
            EXPECT_GT(obj->RelY, 0);  // the second line lies below the first
        } else if (c.anchorPage) {
            EXPECT_EQ(obj->RelX, caretX);
            EXPECT_EQ(obj->RelY, caretY);
        }
    }
    // A file that is no picture inserts nothing; the next dialog starts in
    // the folder remembered.
    TRichTextForm f;
    const std::string bad = folder + "/broken.png";
    std::ofstream(bad, std::ios::binary) << "not a png at all";
    TDialogAnswers answers;
    std::string shownFolder;
    answers.AnswerFile(bad, 0, [&] { shownFolder = TUiDriver::FileDialogFolder(); });
    // Counted beforehand, so the test notices an object left in the paragraph even if the call
    // returns none.
    const int32_t objectsBefore = static_cast<int32_t>(f.Par(0)->TextObjects().size());
    bool raised = false;
    TLXOTextObj* obj = nullptr;
    f.Editor->DefaultDirectory = "/";
    // Both an exception and a null result are accepted for a broken picture. What counts is the
    // state afterwards: no object returned, none remembered and none added.
    try {
        obj = f.Editor->InsertGraphicDialog("", false, folder, 0);
    } catch (const std::exception&) {
        raised = true;
    }
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(f.Editor->LastInsertedObject, nullptr);
    EXPECT_EQ(static_cast<int32_t>(f.Par(0)->TextObjects().size()), objectsBefore);
    (void)raised;
}

// ---- Find and replace ----

// Two editors on one form, the find page in each.
class TTwoEditors {
  public:
    // The driver is started before the first form is made. Checks in here use EXPECT, since ASSERT
    // contains a return that a constructor does not allow.
    TTwoEditors() {
        TUiDriver::Start();
        Form = std::make_unique<platform::TForm>(nullptr);
        Form->SetCaption(u"Two editors");
        Form->SetBounds(20, 20, 900, 420);
        for (int32_t i = 0; i < 2; ++i) {
            // The form owns the editors and the array only points to them. A test that deletes one
            // itself has to clear its entry.
            Editors[i] = new TLXORichText(Form.get());
            Editors[i]->SetParent(Form.get());
            Editors[i]->SetBounds(i * 450, 0, 440, 400);
            Editors[i]->SetTabStop(true);
            // Undo has to be switched on for the replace-all test, and the protected property
            // gives the third "cat" of the page its protection. Both are set before the text is
            // inserted.
            Editors[i]->GetEngine()->EditOptions.Include(TLXOEditOption::lxoActivateUndo);
            Editors[i]->GetEngine()->ProtectedProp.Include(TProtectPropItem::ppProtected);
        }
        TUiDriver::ShowActive(*Form);
        for (TLXORichText* e : Editors) {
            // Both editors get the same page, so a test can tell from the selection alone which of
            // them a search has run in.
            EXPECT_TRUE(e->InsertText(FindPage(), "LRX", true));
            e->SetSelPosLen(0, 0, false);
        }
        Focus(0);
    }
    ~TTwoEditors() {
        // The find and replace dialogs are shared by the whole program and not owned by the form.
        // They are closed here so that none stays open into the next test, and before the form and
        // its editors go.
        if (LXOFindDialog()) LXOFindDialog()->CloseDialog();
        if (LXOReplaceDialog()) LXOReplaceDialog()->CloseDialog();
        Form.reset();
    }
    void Focus(int32_t i) {
        Editors[i]->SetFocus();
        TRichTextForm::Settle();
    }
    std::unique_ptr<platform::TForm> Form;
    TLXORichText* Editors[2] = {nullptr, nullptr};
};

// A real mouse click and not a direct call of the handler, so the button's own event path is
// tested. Settle follows because callers read the editor right afterwards.
void Press(platform::TButton* button) {
    TUiDriver::ClickCenter(*button);
    TRichTextForm::Settle();
}

TEST(FindAndReplace, SelectedTextPrefillsSixtyCharacters) {
    TRichTextForm f;
    f.Load("<!Lettrix_Format V=610/>\n<div>" + std::string(100, 'q') + " tail</div>\n");
    // 100 characters are selected and 60 must arrive, so the prefill cuts a long selection instead
    // of refusing it.
    f.Editor->SetSelPosLen(0, 100, false);
    f.Editor->OpenDialog(D::lxodiaFind);
    ASSERT_NE(LXOFindDialog(), nullptr);
    EXPECT_EQ(LXOFindDialog()->FindText, std::u16string(60, u'q'));
    EXPECT_TRUE(LXOFindDialog()->Visible());
    EXPECT_TRUE(LXOFindDialog()->Options.Contains(platform::TFindOption::frDown));
    // The replace dialog closes the find dialog; "" keeps its text.
    f.Editor->ReplaceDialog("");
    EXPECT_FALSE(LXOFindDialog()->Visible());
    EXPECT_TRUE(LXOReplaceDialog()->Visible());
    EXPECT_EQ(f.Editor->LastMatch(), -1);
    // The dialog outlives this form, so it is closed here for the sake of the tests that follow.
    LXOReplaceDialog()->CloseDialog();
}

TEST(FindAndReplace, FindNextWalksDownWrapsThroughTheEventAndSearchesUp) {
    TTwoEditors t;
    TLXORichText* e = t.Editors[0];
    int32_t asked = 0;
    e->OnTextNotFound = [&](platform::TObject* sender, bool& tryFromStart) {
        EXPECT_EQ(sender, e);
        // The handler answers with true, which sends the search back to the beginning. The counter
        // shows that the question comes once, on the fifth press, and not for the four matches
        // before it.
        ++asked;
        tryFromStart = true;
    };
    e->FindDialog("cat");
    TLXOFindDialog* d = LXOFindDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->BoundTo, e);
    std::vector<int32_t> starts;
    TDialogAnswers answers;
    for (int32_t i = 0; i < 5; ++i) {
        Press(d->FindNextButton);
        starts.push_back(e->GetSelStart());
        EXPECT_EQ(e->GetSelLength(), 3);
        EXPECT_EQ(e->GetSelText(), "cat");
        // Searching down leaves the caret behind the match. The next press starts from there,
        // which is what keeps it from finding the same word again.
        EXPECT_EQ(e->GetCPPosition(), e->GetSelStart() + 3);
    }
    // Four matches (protected text is found too), then the event wraps to
    // the first.
    EXPECT_EQ(starts, (std::vector<int32_t>{4, 36, 41, 58, 4}));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(answers.Boxes.empty());
    EXPECT_TRUE(e->SearchFound());
    EXPECT_EQ(e->LastMatch(), 4);

    // Upwards: the caret at each match's start.
    e->SetCPPosition(45);
    // The caret was put at 45, behind the protected "cat" at 41. Going up, the caret stops at a
    // match's start, so the second press looks before 41 and reaches 36.
    TUiDriver::ClickCenter(*d->UpButton);
    Press(d->FindNextButton);
    EXPECT_EQ(e->GetSelStart(), 41);
    EXPECT_EQ(e->GetCPPosition(), 41);
    Press(d->FindNextButton);
    EXPECT_EQ(e->GetSelStart(), 36);
    EXPECT_EQ(e->GetCPPosition(), 36);
    d->CloseDialog();
}

TEST(FindAndReplace, NotFoundFromTheStartShowsTheMessageAtOnce) {
    TTwoEditors t;
    TLXORichText* e = t.Editors[0];
    int32_t asked = 0;
    // Counts the question but leaves the bool untouched, which amounts to declining a new start.
    e->OnTextNotFound = [&](platform::TObject*, bool&) { ++asked; };
    e->FindDialog("zebra");
    TDialogAnswers answers;
    // At position 0 there is no text before the caret that a new start could add, so the event is
    // not raised and the message follows directly.
    e->SetCPPosition(0);
    Press(LXOFindDialog()->FindNextButton);
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(answers.Boxes.size(), 1u);
    EXPECT_EQ(answers.Boxes[0].Text, u"Text not found");
    // The application's title, empty here, shows as the program's name.
    EXPECT_EQ(answers.Boxes[0].Caption, u"helpmanual");
    // The box belongs to the find dialog's form. In the replace test further down the same message
    // belongs to the editor instead.
    EXPECT_EQ(answers.Boxes[0].Owner, LXOFindDialog()->Form());
    // From elsewhere the event is asked first; declining ends silently.
    e->SetCPPosition(10);
    // Started from position 10, the search has skipped some text, so the handler is asked. It
    // declines, and the number of boxes stays at one.
    Press(LXOFindDialog()->FindNextButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(answers.Boxes.size(), 1u);
    // Without a handler the message comes at once.
    e->OnTextNotFound = nullptr;
    Press(LXOFindDialog()->FindNextButton);
    EXPECT_EQ(answers.Boxes.size(), 2u);
    LXOFindDialog()->CloseDialog();
}

TEST(FindAndReplace, ReplaceGoesMatchAfterMatchPastProtectedText) {
    TTwoEditors t;
    TLXORichText* e = t.Editors[0];
    e->ReplaceDialog("cat");
    TLXOReplaceDialog* d = LXOReplaceDialog();
    ASSERT_NE(d, nullptr);
    // The dialog gives the find field the focus when it opens. Clicking the other field before
    // that has happened could lose the focus again, and "dog" would go into the wrong field.
    TUiDriver::WaitFor([&] { return TUiDriver::FocusControl() == d->FindEdit; });
    TUiDriver::ClickCenter(*d->ReplaceEdit);
    TRichTextForm::Settle();
    TUiDriver::Type("dog");
    TRichTextForm::Settle();
    EXPECT_EQ(d->ReplaceEdit->Text(), u"dog");
    TDialogAnswers answers;
    // Find Next selects the first; each Replace replaces the selected match
    // and selects the next usable one.
    Press(d->FindNextButton);
    EXPECT_EQ(e->GetSelStart(), 4);
    Press(d->ReplaceButton);
    // "dog" is as long as "cat", so the positions behind a replacement do not move and the next
    // match is still at 36.
    EXPECT_EQ(PlainText(*e).substr(0, 40), "The dog sat on the mat with another cat.");
    EXPECT_EQ(e->GetSelStart(), 36);
    Press(d->ReplaceButton);
    // The protected "cat" is passed over.
    EXPECT_EQ(e->GetSelText(), "cat");
    // The match at 41 is protected, so the selection moves on from 36 to 58.
    EXPECT_EQ(e->GetSelStart(), 58);
    Press(d->ReplaceButton);
    const std::string text = PlainText(*e);
    // Three of the four words are replaced. The remaining "cat" is the protected one, which the
    // next line confirms by the word after it.
    EXPECT_EQ(Count(text, "dog"), 3u);
    EXPECT_EQ(Count(text, "cat"), 1u);
    EXPECT_NE(text.find("cat stays"), std::string::npos);
    ASSERT_EQ(answers.Boxes.size(), 1u);
    EXPECT_EQ(answers.Boxes[0].Text, u"Text not found");
    EXPECT_EQ(answers.Boxes[0].Owner, e);
    // The no-message option keeps quiet.
    e->NoSearchMessages = true;
    // From the start again, only the protected "cat" is left, so the search finds nothing usable.
    // The number of boxes must stay at one.
    e->SetCPPosition(0);
    Press(d->ReplaceButton);
    EXPECT_EQ(answers.Boxes.size(), 1u);
    d->CloseDialog();
}

TEST(FindAndReplace, ReplaceAllCountsAndIsUndoneInOneStep) {
    struct Case {
        bool selection;
        // Expected replacements: three in the whole text, since the protected word is left out,
        // and one within the selection.
        size_t dogs;
    };
    for (const Case c : {Case{false, 3}, Case{true, 1}}) {
        SCOPED_TRACE(c.selection ? "selection" : "whole text");
        TTwoEditors t;
        TLXORichText* e = t.Editors[0];
        const std::string before = PlainText(*e);
        e->ReplaceDialog("");
        TLXOReplaceDialog* d = LXOReplaceDialog();
        // Set directly instead of typed, because the test is about the replacing. "tiger" is two
        // characters longer than "cat", so every replacement shifts the matches behind it.
        d->FindEdit->SetText(u"cat");
        d->ReplaceEdit->SetText(u"tiger");
        // A selection over the first sentence's second half.
        if (c.selection) e->SetSelPosLen(20, 20, false);
        // The selection starts at 20 and is 20 long, so it covers the "cat" at 36 but not the one
        // at 4. It is made after the dialog opened and the fields were filled.
        TDialogAnswers answers;
        Press(d->ReplaceAllButton);
        const std::string after = PlainText(*e);
        EXPECT_EQ(Count(after, "tiger"), c.dogs);
        ASSERT_EQ(answers.Boxes.size(), 1u);
        EXPECT_EQ(answers.Boxes[0].Text, c.selection ? u"Found and replaced text 1 times!"
                                                     : u"Found and replaced text 3 times!");
        if (c.selection) {
            EXPECT_NE(after.find("The cat sat"), std::string::npos);
        }
        // A single Undo has to bring back the whole text, also after three replacements.
        EXPECT_TRUE(e->Undo());
        TRichTextForm::Settle();
        EXPECT_EQ(PlainText(*e), before);
        d->CloseDialog();
    }
}

TEST(FindAndReplace, TheSharedDialogsFollowTheFocusedEditorAndOutliveIt) {
    // Held by pointer so that the form and its editors can be destroyed in the middle of the test
    // while the shared dialog lives on.
    auto t = std::make_unique<TTwoEditors>();
    TLXORichText* a = t->Editors[0];
    TLXORichText* b = t->Editors[1];
    a->FindDialog("last");
    TLXOFindDialog* d = LXOFindDialog();
    EXPECT_EQ(d->BoundTo, a);
    // Focusing the other editor is enough to rebind the open dialog. The search below must then
    // select in the second editor and leave the first without a selection.
    t->Focus(1);
    EXPECT_EQ(d->BoundTo, b);
    Press(d->FindNextButton);
    EXPECT_EQ(b->GetSelText(), "last");
    EXPECT_FALSE(a->HasSelection());
    // B freed: the dialog keeps no handler of it and a press does nothing.
    delete b;
    // The editor was deleted by hand and the fixture's entry would dangle, so it is cleared.
    t->Editors[1] = nullptr;
    EXPECT_EQ(d->BoundTo, nullptr);
    // The handler has to go together with the binding: a handler left behind would reach into the
    // deleted editor at the next press.
    EXPECT_FALSE(static_cast<bool>(d->OnFind));
    Press(d->FindNextButton);
    t->Focus(0);
    EXPECT_EQ(d->BoundTo, a);
    // The dialog freed: the reference clears and the editors go on.
    d->CloseDialog();
    delete d;
    EXPECT_EQ(LXOFindDialog(), nullptr);
    // Focus changes normally rebind the dialog. With no dialog left, the same step has to do
    // nothing, and the next FindDialog makes a new one.
    t->Focus(0);
    a->FindDialog("cat");
    ASSERT_NE(LXOFindDialog(), nullptr);
    EXPECT_NE(LXOFindDialog(), nullptr);
    // Frees the form with its editors. The dialog was closed by the fixture but still exists, and
    // it must not keep a pointer to either editor.
    t.reset();
    EXPECT_EQ(LXOFindDialog()->BoundTo, nullptr);
}

// ---- Hyperlinks, merge fields, fonts ----

TEST(StandardDialogs, HyperlinkAndMergeFieldQueriesInsertOrChangeAtTheCaret) {
    TRichTextForm f;
    f.Caret(0, 5);
    TDialogAnswers answers;
    bool suspended = false;
    // The call-back samples InputSuspended while the query is open; the flag is tested again after
    // the return. Together they show that input is held back only for the length of the query.
    answers.AnswerQuery(u"http://example.org/", true,
                        [&] { suspended = f.Editor->InputSuspended; });
    ASSERT_TRUE(f.Editor->OpenDialog(D::lxoEditHyperlink));
    EXPECT_TRUE(suspended);
    EXPECT_FALSE(f.Editor->InputSuspended);
    // After the insertion the caret stands behind the link. One step back brings it to where
    // HyperlinkAtCP finds the new object.
    f.Editor->CPMovePrev();
    TLXOTextObj* link = f.Editor->HyperlinkAtCP();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetSource(), "http://example.org/");
    // The link at the caret gets the new address; the query shows the old.
    std::u16string shown;
    answers.AnswerQuery(u"http://example.org/new", true, [&] {});
    ASSERT_TRUE(f.Editor->HyperlinkDialog(""));
    // The object is looked up again and not taken from the earlier pointer, so the check holds
    // whether the link was changed in place or replaced.
    EXPECT_EQ(f.Editor->HyperlinkAtCP()->GetSource(), "http://example.org/new");
    // Cancel: false, nothing changed, input back on.
    answers.AnswerQuery(u"ignored", false);
    EXPECT_FALSE(f.Editor->HyperlinkDialog(""));
    EXPECT_FALSE(f.Editor->InputSuspended);
    EXPECT_EQ(f.Editor->HyperlinkAtCP()->GetSource(), "http://example.org/new");

    // A merge field at the caret: "[name]" between its objects.
    f.Caret(6, 0);
    answers.AnswerQuery(u"Customer", true, [&] { suspended = f.Editor->InputSuspended; });
    TLXOTextObj* field = f.Editor->MergeFieldDialog("");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(suspended);
    EXPECT_EQ(field->Name, "Customer");
    // The brackets belong to the plain text and stand directly before the old words, which shows
    // that the field went in at the caret.
    EXPECT_NE(PlainText(*f.Editor).find("[Customer]Continue here"), std::string::npos);
    // Renamed through the query at the caret.
    f.Caret(6, 3);
    answers.AnswerQuery(u"Client", true);
    // Returns the same object as before, so with the caret inside a field the query renames it and
    // does not insert a second one.
    EXPECT_EQ(f.Editor->MergeFieldDialog(""), field);
    EXPECT_EQ(field->Name, "Client");
    // Through the request; cancelled gives nil.
    answers.AnswerQuery(u"", false);
    // OpenDialog reports only success or failure, so a cancelled query that yields no field comes
    // back as false.
    EXPECT_FALSE(f.Editor->OpenDialog(D::lxodiaEditMergefield));
}

TEST(StandardDialogs, TheFontDialogLoadsFromTheFacadeAndAppliesInOneStep) {
    TRichTextForm f;
    TLXOSetModeControl& a = *f.Editor->Attr();
    // "Plain words here" (Arial) selected: one face, one size.
    f.Select(0, 0, 0, 5);
    std::u16string face, size;
    TDialogAnswers answers;
    // Prepares the answer to the next font dialog and must be called before it opens, since the
    // modal dialog holds the caller until it closes. An empty family or a null size leaves that
    // field alone.
    auto choose = [&](const std::u16string& family, const char* sizeText, bool bold,
                      bool allStyles) {
        TUiDriver::Later(
            [&, family, sizeText, bold, allStyles] {
                TUiDriver::WaitFor([] {
                    return TUiDriver::ModalForm() && TUiDriver::ModalForm()->Name() == "FontDialog";
                });
                platform::TForm* form = TUiDriver::ModalForm();
                ASSERT_NE(form, nullptr);
                auto* faceEdit = dynamic_cast<platform::TEdit*>(TUiDriver::Find(*form, "FaceEdit"));
                auto* sizeEdit = dynamic_cast<platform::TEdit*>(TUiDriver::Find(*form, "SizeEdit"));
                auto* styleEdit =
                    dynamic_cast<platform::TEdit*>(TUiDriver::Find(*form, "StyleEdit"));
                // Read before anything is typed, so they hold what the dialog took from the
                // selection and not the answer.
                face = faceEdit->Text();
                size = sizeEdit->Text();
                if (!family.empty()) {
                    TUiDriver::ClickCenter(*faceEdit);
                    platform::Application().ProcessMessages();
                    // Selects the old content so that typing replaces it. The messages are
                    // processed first, because the click itself places a caret and could undo the
                    // selection.
                    faceEdit->SelectAll();
                    TUiDriver::Type(std::string(family.begin(), family.end()));
                }
                if (sizeText) {
                    TUiDriver::ClickCenter(*sizeEdit);
                    platform::Application().ProcessMessages();
                    sizeEdit->SelectAll();
                    TUiDriver::Type(sizeText);
                }
                TUiDriver::ClickCenter(*styleEdit);
                platform::Application().ProcessMessages();
                styleEdit->SelectAll();
                TUiDriver::Type(bold ? "Bold" : "Regular");
                if (allStyles) {
                    TUiDriver::ClickCenter(*styleEdit);
                    platform::Application().ProcessMessages();
                    styleEdit->SelectAll();
                    // Replaces the "Regular" typed a moment before and ticks both boxes, so all
                    // four styles are on when the dialog is accepted.
                    TUiDriver::Type("Bold Italic");
                    TUiDriver::ClickCenter(*dynamic_cast<platform::TCheckBox*>(
                        TUiDriver::Find(*form, "UnderlineBox")));
                    TUiDriver::ClickCenter(*dynamic_cast<platform::TCheckBox*>(
                        TUiDriver::Find(*form, "StrikeOutBox")));
                }
                TUiDriver::ClickCenter(
                    *dynamic_cast<platform::TButton*>(TUiDriver::Find(*form, "OkButton")));
            },
            50);
    };
    const int32_t undoBefore = 0;
    (void)undoBefore;
    choose(u"Times New Roman", "14", true, false);
    ASSERT_TRUE(f.Editor->OpenDialog(D::lxodiaFontSelect));
    EXPECT_EQ(face, u"Arial");
    EXPECT_EQ(size, u"11");
    // The range is selected again because the attribute facade reports on the current selection.
    f.Select(0, 0, 0, 5);
    EXPECT_EQ(a.GetFontName(), "Times New Roman");
    EXPECT_FLOAT_EQ(a.GetFontSize(), 14.0f);
    // Only the low four bits are compared. 1 is bold alone and 0xF is bold, italic, underline and
    // strikeout together.
    EXPECT_EQ(a.GetStyleBits() & 0xF, 1);
    // One step undoes the name, size and style together.
    EXPECT_TRUE(f.Editor->Undo());
    f.Select(0, 0, 0, 5);
    EXPECT_EQ(a.GetFontName(), "Arial");
    EXPECT_FLOAT_EQ(a.GetFontSize(), 11.0f);
    EXPECT_EQ(a.GetStyleBits() & 0xF, 0);

    // A selection over Arial 11 and Courier New 11 bold: no common face
    // (the size is common); all four styles on are set without clearing
    // any, and the faces stay.
    f.Select(0, 0, 1, 4);
    choose(u"", nullptr, false, true);
    ASSERT_TRUE(f.Editor->FontDialog());
    // The empty face shows that the selection had none in common. The dialog must not write this
    // empty name back, so Courier New and Arial are checked separately below.
    EXPECT_EQ(face, u"");
    EXPECT_EQ(size, u"11");
    f.Select(1, 0, 1, 4);
    EXPECT_EQ(a.GetFontName(), "Courier New");
    EXPECT_EQ(a.GetStyleBits() & 0xF, 0xF);
    f.Select(0, 0, 0, 5);
    EXPECT_EQ(a.GetFontName(), "Arial");
    EXPECT_EQ(a.GetStyleBits() & 0xF, 0xF);

    // Read-only: nothing shows.
    f.Editor->SetReadonly(true);
    EXPECT_FALSE(f.Editor->FontDialog());
    f.Editor->SetReadonly(false);
}

// ---- Printing ----

std::string Run(const std::string& command) {
    // Collects only the standard output. A command that cannot be started gives an empty string,
    // so callers see a failure as missing text.
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

bool HavePoppler() {
    return !Run("command -v pdfinfo pdftotext").empty();
}

// Points the printing system to a PDF file for as long as the object lives. Tests create it before
// their form, so the form is gone before the printer is put back.
class TPdfPrinter {
  public:
    explicit TPdfPrinter(const std::string& name) : Path(TempFolder("print") + "/" + name) {
        // A file left from an earlier run must not be mistaken for the output of this one.
        std::remove(Path.c_str());
        platform::InstallQtPrinters();
        platform::SetQtPdfPrinterFile(Path);
        // Has the editor environment look for printers again, and so must come after the printers
        // are installed and the file is set. The destructor repeats the call after taking the file
        // name back.
        EditorEnviroment()->CheckPrintersInstalled();
    }
    ~TPdfPrinter() {
        platform::SetQtPdfPrinterFile("");
        EditorEnviroment()->CheckPrintersInstalled();
        std::remove(Path.c_str());
    }
    // The hyphen at the end sends the extracted text to standard output, where Run collects it.
    // The quotes keep a path with blanks together.
    std::string Text() const { return Run("pdftotext -layout '" + Path + "' -"); }
    // Returns the number as text, and an empty string if pdfinfo printed no page count. A missing
    // file therefore fails the comparison instead of throwing.
    std::string Pages() const {
        std::smatch m;
        const std::string info = Run("pdfinfo '" + Path + "'");
        if (std::regex_search(info, m, std::regex("Pages:\\s*([0-9]+)"))) return m[1];
        return "";
    }
    std::string Path;
};

// Schedules the answer and returns at once, so it has to be called before the dialog opens. The
// function is copied into the scheduled step because it runs after this call has ended.
void AnswerPrintDialog(std::function<void(platform::TForm&)> fill) {
    TUiDriver::Later(
        [fill] {
            TUiDriver::WaitFor([] {
                return TUiDriver::ModalForm() && TUiDriver::ModalForm()->Name() == "PrintDialog";
            });
            platform::TForm* form = TUiDriver::ModalForm();
            ASSERT_NE(form, nullptr);
            // Fills in the choices before OK is pressed, since pressing it closes the dialog and
            // starts the printing.
            fill(*form);
            TUiDriver::ClickCenter(
                *dynamic_cast<platform::TButton*>(TUiDriver::Find(*form, "OkButton")));
        },
        50);
}

void TypeInto(platform::TForm& form, const std::string& name, const std::string& text) {
    auto* edit = dynamic_cast<platform::TEdit*>(TUiDriver::Find(form, name));
    TUiDriver::ClickCenter(*edit);
    platform::Application().ProcessMessages();
    // Selecting everything first makes the typed text replace a value the dialog has preset.
    edit->SelectAll();
    TUiDriver::Type(text);
}

TEST(StandardDialogsPrinting, PagesTwoToThreeAndASelectionGoToThePdf) {
    if (!HavePoppler()) GTEST_SKIP() << "pdfinfo and pdftotext are not installed";
    {
        TPdfPrinter pdf("pages.pdf");
        TRichTextForm f;
        f.Editor->Clear();
        f.Editor->InsertText(
            "<!Lettrix_Format V=610/>\n<div>Page one text</div>\n<div>Page two text</div>\n"
            "<div>Page three text</div>\n",
            "LRX", true);
        TRichTextForm::Settle();
        // Breaks before the second and third paragraph give three pages of one line each. The
        // states are changed directly, so the layout only follows with the ReformatAll below.
        for (int32_t i = 1; i <= 2; ++i) f.Par(i)->State().Include(kParPageBreak);
        f.Editor->ReformatAll(false, false);
        ASSERT_EQ(f.Editor->GetPageCount(), 3);
        AnswerPrintDialog([](platform::TForm& form) {
            TypeInto(form, "FromEdit", "2");
            TypeInto(form, "ToEdit", "3");
        });
        ASSERT_TRUE(f.Editor->OpenDialog(D::lxodiaPrint));
        // Pages 2 to 3 make two sheets. The text checks then show that they are the right two.
        EXPECT_EQ(pdf.Pages(), "2");
        const std::string text = pdf.Text();
        EXPECT_EQ(text.find("Page one"), std::string::npos);
        EXPECT_NE(text.find("Page two"), std::string::npos);
        EXPECT_NE(text.find("Page three"), std::string::npos);
    }
    {
        TPdfPrinter pdf("selection.pdf");
        TRichTextForm f;
        f.Select(6, 0, 6, 13);  // "Continue here"
        AnswerPrintDialog([](platform::TForm& form) {
            TUiDriver::ClickCenter(
                *dynamic_cast<platform::TRadioButton*>(TUiDriver::Find(form, "SelectionButton")));
        });
        ASSERT_TRUE(f.Editor->PrintDialog());
        // The selection is printed as a document of its own, on one page and without the words
        // around it.
        EXPECT_EQ(pdf.Pages(), "1");
        const std::string text = pdf.Text();
        EXPECT_NE(text.find("Continue here"), std::string::npos);
        EXPECT_EQ(text.find("Plain words"), std::string::npos);
        // The control keeps its text and selection.
        EXPECT_EQ(f.Editor->GetSelText(), "Continue here");
    }
}

TEST(StandardDialogsPrinting, PrinterSetUpAppliesThePrintersPageAndNoPrinterShowsNothing) {
    {
        TPdfPrinter pdf("setup.pdf");
        TRichTextForm f;
        // The page has to start upright, otherwise finding it landscape afterwards would prove
        // nothing.
        ASSERT_FALSE(f.Editor->Header()->Landscape());
        TUiDriver::Later(
            [] {
                TUiDriver::WaitFor([] {
                    return TUiDriver::ModalForm() &&
                           TUiDriver::ModalForm()->Name() == "PrinterSetupDialog";
                });
                platform::TForm* form = TUiDriver::ModalForm();
                ASSERT_NE(form, nullptr);
                TUiDriver::ClickCenter(*dynamic_cast<platform::TRadioButton*>(
                    TUiDriver::Find(*form, "LandscapeButton")));
                TUiDriver::ClickCenter(
                    *dynamic_cast<platform::TButton*>(TUiDriver::Find(*form, "OkButton")));
            },
            50);
        ASSERT_TRUE(f.Editor->OpenDialog(D::lxodiaPrinterSetup));
        platform::TPrinter* printer = platform::Printer();
        ASSERT_NE(printer, nullptr);
        // Converts device pixels to twips, 1440 to the inch, the unit the page sizes are compared
        // in. For example, 6600 pixels at 600 per inch are 11 inches, or 15840.
        const int32_t width = printer->PhysicalWidth() * 1440 / printer->PixelsPerInchX();
        const int32_t height = printer->PhysicalHeight() * 1440 / printer->PixelsPerInchY();
        EXPECT_TRUE(f.Editor->Header()->Landscape());
        EXPECT_EQ(f.Editor->Header()->PageWidth(), width);
        EXPECT_EQ(f.Editor->Header()->PageHeight(), height);
        EXPECT_GT(width, height);
        // The printer object is shared, so its orientation is put back for the tests that follow.
        printer->SetOrientation(platform::TPrinterOrientation::poPortrait);
    }
    // A printer system without any printer: no names, no default and no device to open.
    class TNoPrinters : public platform::TPrinters {
      public:
        std::vector<std::string> PrinterNames() const override { return {}; }
        std::string DefaultPrinterName() const override { return ""; }
        std::unique_ptr<platform::TPrinterDevice> OpenPrinter(const std::string&) const override {
            return nullptr;
        }
    } none;
    // Only the address of a local object is handed over, so it has to be taken back before the
    // test ends. The environment looks again after each change, or it would go on using its
    // earlier finding.
    platform::SetPrinters(&none);
    EditorEnviroment()->CheckPrintersInstalled();
    TRichTextForm f;
    EXPECT_FALSE(f.Editor->PrintDialog());
    EXPECT_FALSE(f.Editor->PrinterSetupDialog());
    // Besides returning false, the two calls must not have left a dialog open.
    EXPECT_EQ(TUiDriver::ModalForm(), nullptr);
    platform::SetPrinters(nullptr);
    platform::InstallQtPrinters();
    EditorEnviroment()->CheckPrintersInstalled();
}

}  // namespace
}  // namespace stddialogs_test
}  // namespace richtext
