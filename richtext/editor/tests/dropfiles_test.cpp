// Files dropped on the editor's window as a file manager drops them: only
// the first of several, text files inserted at the drop point whatever the
// extension's case, pictures in line, linked, or anchored to the page at the
// drop point, and a refusing event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/ui/qt/uidriver.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/editor/tests/editor_fixture.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {
namespace dropfiles_test {
namespace {

using platform::TUiDriver;
using testing::BodyText;
using testing::TEditorForm;

// Keeps the name as the end of the path, so the extension and its case reach the editor: "one.TXT"
// becomes /tmp/dropfiles_<pid>_one.TXT when TMPDIR is unset. The process id keeps test processes
// running side by side apart; within one process, equal names give the same path.
std::string TempPath(const std::string& name) {
    return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/dropfiles_" +
           std::to_string(::getpid()) + "_" + name;
}

// A file written for a test and removed after it.
class TTempFile {
  public:
    TTempFile(const std::string& name, const std::string& bytes) : Path(TempPath(name)) {
        // Binary mode keeps the bytes as given, with no line end translation. The stream closes
        // when the constructor ends, so the file is complete before a drop reads it.
        std::ofstream out(Path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    ~TTempFile() { std::remove(Path.c_str()); }
    std::string Path;
};

// A PNG file of a small blue picture.
std::unique_ptr<TTempFile> PngFile(const std::string& name) {
    // The empty file comes first so that its owner exists before the picture is saved over it; the
    // path is then removed even if saving fails.
    auto file = std::make_unique<TTempFile>(name, "");
    auto bitmap = platform::GraphicsBackend().CreateBitmap();
    bitmap->SetSize(40, 30);
    bitmap->Canvas().Brush().Color = 0xFF0000;
    bitmap->Canvas().FillRect(platform::TRect{0, 0, 40, 30});
    EXPECT_TRUE(testing::SavePng(*bitmap, file->Path));
    return file;
}

std::vector<TLXOTextObj*> Pictures(TLXOCustomRtfEdit& e) {
    std::vector<TLXOTextObj*> found;
    // Walks the body's paragraphs in order and skips null entries and text objects that hold no
    // object. The pointers still belong to the editor's text, so use them only while the editor
    // lives.
    for (TParagraph* p = e.GetBodyBlock()->GetFirstPar(); p; p = p->NextPar())
        for (TLXOTextObj* obj : p->TextObjects())
            if (obj && obj->GetObject()) found.push_back(obj);
    return found;
}

// An editor that takes dropped files, with two paragraphs of text.
void Prepare(TEditorForm& f) {
    // The \r splits the text into two paragraphs, which BodyText shows joined by "|".
    f.Editor->SetAsString("First line of text\rSecond line");
    f.Editor->SetAcceptFiles(true);
    TEditorForm::Settle();
}

TEST(EditorDroppedFiles, OfThreeFilesOnlyTheFirstIsInsertedAtTheDropPoint) {
    TTempFile first("one.TXT", "dropped");
    TTempFile second("two.txt", "second");
    TTempFile third("three.txt", "third");
    TEditorForm f;
    Prepare(f);
    TParagraph* par = f.Editor->GetBodyBlock()->GetFirstPar();
    // Position 6 lies just after "First ", so the dropped word must land between it and "line".
    const platform::TPoint at = testing::PointAt(f, par, 6);
    std::vector<std::string> names;
    // The handler leaves its bool argument alone, so the insertion goes ahead and only the names
    // are recorded.
    f.Editor->OnDropFile = [&](platform::TObject*, const std::string& name, bool&) {
        names.push_back(name);
    };
    ASSERT_TRUE(TUiDriver::DropFiles(*f.Editor, at.X, at.Y, {first.Path, second.Path, third.Path}));
    TEditorForm::Settle();
    // Comparing the whole list also shows that the event was not raised for the second and third
    // files.
    EXPECT_EQ(names, std::vector<std::string>{first.Path});
    EXPECT_EQ(BodyText(*f.Editor), u"First droppedline of text|Second line");
}

TEST(EditorDroppedFiles, TextFilesOfEveryKindAreInserted) {
    struct Case {
        const char* name;
        std::string bytes;
        const char16_t* inserted;
    };
    const Case cases[] = {
        {"capitals.TXT", "plain words", u"plain words"},
        {"doc.RTF", "{\\rtf1\\ansi rich {\\b words}\\par}", u"rich words"},
        {"page.HTM", "<html><body><p>web words</p></body></html>", u"web words"},
        {"page.html", "<p>more web</p>", u"more web"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTempFile file(c.name, c.bytes);
        // A new editor for each case keeps the text of one file out of the next check.
        TEditorForm f;
        Prepare(f);
        TParagraph* second = f.Editor->GetBodyBlock()->GetFirstPar()->NextPar();
        const platform::TPoint at = testing::PointAt(f, second, 0);
        ASSERT_TRUE(TUiDriver::DropFiles(*f.Editor, at.X, at.Y, {file.Path}));
        TEditorForm::Settle();
        // Searches for the words instead of comparing the whole body, so paragraph ends brought in
        // by a format do not matter.
        EXPECT_NE(BodyText(*f.Editor).find(c.inserted), std::u16string::npos)
            << "in " << std::string(BodyText(*f.Editor).begin(), BodyText(*f.Editor).end());
        // With start 0, rfind can match only at index 0, so this is a prefix test: the first
        // paragraph and its end must be untouched by a drop into the second.
        EXPECT_EQ(BodyText(*f.Editor).rfind(u"First line of text|", 0), 0u);
    }
}

TEST(EditorDroppedFiles, APictureInLineLinkedOrAnchoredToThePage) {
    auto png = PngFile("picture.png");
    struct Case {
        const char* name;
        TLXOAcceptFilesOptions options;
        bool linked;
        bool pageAnchored;
    };
    const Case cases[] = {
        {"in line", {}, false, false},
        {"linked", {TLXOAcceptFilesOption::lxoDropCreatesLinkedImage}, true, false},
        {"page object", {TLXOAcceptFilesOption::lxoDropCreatesMovablePageObject}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEditorForm f;
        Prepare(f);
        // The options must be set before the drop; the empty set is the plain in-line case.
        f.Editor->AcceptFilesOptions = c.options;
        TParagraph* second = f.Editor->GetBodyBlock()->GetFirstPar()->NextPar();
        const platform::TPoint at = testing::PointAt(f, second, 3);
        ASSERT_TRUE(TUiDriver::DropFiles(*f.Editor, at.X, at.Y, {png->Path}));
        TEditorForm::Settle();
        const std::vector<TLXOTextObj*> pictures = Pictures(*f.Editor);
        // Must be an ASSERT, since the lines below index the first element.
        ASSERT_EQ(pictures.size(), 1u);
        TLXOObject* obj = pictures[0]->GetObject();
        EXPECT_EQ(obj->WriteRTFMode, TLXOObjectWriteRTFMode::lxoWriteBoth);
        // Checks both directions: a linked picture carries the file's path, and the other two must
        // not.
        EXPECT_EQ(obj->StreamName == png->Path, c.linked);
        EXPECT_GT(obj->WidthTW, 0);
        if (c.pageAnchored) {
            EXPECT_EQ(pictures[0]->GetPositionMode(), 2);
            // Offsets above zero show that the picture was not simply put at the origin.
            EXPECT_GT(pictures[0]->RelY, 0);
            EXPECT_GT(pictures[0]->RelX, 0);
        } else {
            EXPECT_EQ(pictures[0]->Paragraph(), second);
        }
    }
}

TEST(EditorDroppedFiles, ARefusalAReadOnlyEditorOrAWindowNotTakingFilesInsertNothing) {
    TTempFile file("refused.txt", "never");
    {
        TEditorForm f;
        Prepare(f);
        // Clearing the bool refuses the file from inside the event, before anything is inserted.
        f.Editor->OnDropFile = [](platform::TObject*, const std::string&, bool& proceed) {
            proceed = false;
        };
        TUiDriver::DropFiles(*f.Editor, 50, 50, {file.Path});
        TEditorForm::Settle();
        EXPECT_EQ(BodyText(*f.Editor), u"First line of text|Second line");
    }
    {
        TEditorForm f;
        Prepare(f);
        f.Editor->SetReadonly(true);
        // The result of the drop is left open here; only the unchanged text counts.
        TUiDriver::DropFiles(*f.Editor, 50, 50, {file.Path});
        EXPECT_EQ(BodyText(*f.Editor), u"First line of text|Second line");
    }
    {
        TEditorForm f;
        Prepare(f);
        f.Editor->SetAcceptFiles(false);
        // Unlike the two cases above, the drop itself must be turned down when the window takes no
        // files.
        EXPECT_FALSE(TUiDriver::DropFiles(*f.Editor, 50, 50, {file.Path}));
        EXPECT_EQ(BodyText(*f.Editor), u"First line of text|Second line");
    }
}

TEST(EditorDroppedFiles, FilesOfAnyKindLeaveAUsableEditor) {
    // The length is given because the data holds zero bytes, at which a plain C string would end.
    // The 18 bytes are the 8 of the PNG signature, two zeros, "garbage" and the literal's own
    // closing zero.
    TTempFile broken("broken.png", std::string("\x89PNG\r\n\x1a\n\0\0garbage", 18));
    TTempFile binary("data.bin", std::string(300, '\xff'));
    // Four groups are opened and none closed, and the picture data breaks off after two bytes.
    TTempFile rtf("bad.rtf", "{\\rtf1{{{\\pict\\wmetafile8 0102");
    for (const std::string& path : {broken.Path, binary.Path, rtf.Path}) {
        SCOPED_TRACE(path);
        TEditorForm f;
        Prepare(f);
        // An exception from the drop is accepted; the test asks only that the editor still works
        // afterwards.
        try {
            TUiDriver::DropFiles(*f.Editor, 50, 50, {path});
        } catch (const std::exception&) {
        }
        TEditorForm::Settle();
        // Puts an empty selection at the start, wherever the drop left the caret, so the typed "Z"
        // must come right before "First".
        f.Editor->SetSelPosLen(0, 0, false);
        f.Editor->InputString("Z");
        EXPECT_EQ(BodyText(*f.Editor).rfind(u"ZFirst", 0), 0u);
    }
}

}  // namespace
}  // namespace dropfiles_test
}  // namespace richtext
