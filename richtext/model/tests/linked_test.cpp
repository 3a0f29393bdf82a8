// Linked resources: full paths, linked texts and pictures through the
// handlers, attachments and files in a temporary folder, picture saving
// and the built-in tag styles.
#include "richtext/model/linked.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_line_formats.h"
#include "tests/support/richtext_test_objects.h"

namespace richtext {
namespace linked_test {
namespace {

using testing::TEditFixture;

// A reader with an explicit file and attachments.
class TAttachedReader : public testing::TLineReader, public TLXOLinkedSource {
  public:
    using TLineReader::TLineReader;
    // Explicit starts empty, which leaves the path in charge. Once a test sets it, LoadLinkedData
    // reads that file instead of the path it was given.
    std::string ExplicitFileName() const override { return Explicit; }
    // Linear search with an exact, case-sensitive comparison; the first of two equal names would
    // win. The pointer goes into the Attachments vector, so it holds only until that vector is
    // changed. Null means there is no such attachment, and the lookup can go on to handlers and
    // files.
    const TLXOAttachment* FindAttachment(const std::string& name) const override {
        for (const TLXOAttachment& a : Attachments)
            if (a.Name == name) return &a;
        return nullptr;
    }
    std::string Explicit;
    std::vector<TLXOAttachment> Attachments;
};

struct LinkedTest : ::testing::Test, TEditFixture {
    LinkedTest() {
        // The picture test expects pic.png to become a TTestPicture, so the class has to be
        // registered before anything is loaded.
        env.RegisterObjectClasses({&testing::TTestPicture::Class()});
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer with a
        // terminating zero; that is why the string is copied into a vector and a zero is pushed.
        const std::string tmp = platform::GetTempDirectory() + "h50linkedXXXXXX";
        std::vector<char> name(tmp.begin(), tmp.end());
        name.push_back('\0');
        Folder = std::string(mkdtemp(name.data())) + "/";
        mkdir((Folder + "sub").c_str(), 0700);
        Write("sub/page.css", "body{}");
        Write("pic.png", "PNGDATA");
        doc.BasePath = Folder;
        char here[4096];
        // Remembered so that tests can check that loading leaves the process's working directory
        // alone. A getcwd failure is stored as an empty string.
        Cwd = getcwd(here, sizeof here) ? here : "";
    }
    // rmdir removes only empty folders, so the files go first, then sub, then Folder. locked.txt
    // exists in one test only; elsewhere its removal fails and the result is ignored. A test that
    // creates another file must delete it itself, or the folder stays behind.
    ~LinkedTest() override {
        for (const char* f : {"sub/page.css", "pic.png", "locked.txt"})
            std::remove((Folder + f).c_str());
        rmdir((Folder + "sub").c_str());
        rmdir(Folder.c_str());
    }
    void Write(const std::string& name, const std::string& bytes) {
        platform::TFileStream out(Folder + name, platform::fmCreate);
        // An empty string still creates the file, only without a write, so data() of an empty
        // string is never passed on.
        if (!bytes.empty()) out.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    std::string CurrentFolder() {
        char here[4096];
        return getcwd(here, sizeof here) ? here : "";
    }
    // Every call adds a paragraph of its own and puts an image object in front of its "x", so
    // several pictures in one test don't disturb each other. The object has no content yet:
    // GetObject() stays null until a load succeeds. Undo is off only around the insertion.
    TLXOTextObj* Picture() {
        TParagraph* p = Add(u"x");
        doc.DisableUndo();
        TLXOTextObj* obj = p->InsertNewObject(0, TLXOTextObjType::lxoobjImage, 0, false, false);
        doc.EnableUndo();
        return obj;
    }

    std::string Folder;
    std::string Cwd;
    TAttachedReader reader{&doc};
};

// A leading slash in the path doesn't mean the root of the host: "/img/a.png" is appended to the
// base, and exactly one slash remains whether both, one or neither side brings it. A path with its
// own scheme, in any letter case, comes back unchanged.
TEST_F(LinkedTest, MakeFullPathJoinsWithOneSlash) {
    struct Case {
        const char* path;
        const char* base;
        const char* expected;
    };
    const Case kCases[] = {
        {"/img/a.png", "http://host/dir/", "http://host/dir/img/a.png"},
        {"img/a.png", "http://host/dir/", "http://host/dir/img/a.png"},
        {"/img/a.png", "http://host/dir", "http://host/dir/img/a.png"},
        {"HTTP://other/x.png", "http://host/", "HTTP://other/x.png"},
        {"a.png", "", "/docs/a.png"},
    };
    // Replaces the fixture's folder. Only the last case, with an empty base, falls back on it:
    // "a.png" becomes "/docs/a.png".
    doc.BasePath = "/docs/";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        std::string full;
        doc.MakeFullPath(c.path, c.base, full);
        EXPECT_EQ(full, c.expected);
    }
}

TEST_F(LinkedTest, ResolvesFileNamesWithoutRewritingSlashes) {
    struct Case {
        const char* path;
        const char* base;
        const char* expected;
    };
    const Case kCases[] = {
        {"sub/a.css", "/base/", "/base/sub/a.css"},
        {"sub\\a.css", "/base/", "/base/sub/a.css"},
        {"FILE://sub/a.css", "/base", "/base/sub/a.css"},
        {"file:///tmp/a.css", "/base/", "/tmp/a.css"},
        {"file:////tmp/a.css", "/base/", "/tmp/a.css"},
        {"\\tmp\\a.css", "/base/", "/tmp/a.css"},
        {"a.css", "", "a.css"},
        {"", "/base/", ""},
        {"file:///", "/base/", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ResolveLinkedFile(c.path, c.base), c.expected);
    }
}

TEST_F(LinkedTest, LinkedTextFromFilesAgainstTheBasePath) {
    struct Case {
        std::string path;
        bool ok;
    };
    const Case kCases[] = {
        {"sub/page.css", true},
        {"sub\\page.css", true},
        {"file://sub/page.css", true},
        {"file:///" + Folder.substr(1) + "sub/page.css", true},
        {Folder + "sub/page.css", true},
        {"sub/missing.css", false},
        {"sub", false},
        {"", false},
        {"http://host/page.css", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        // Starting with old content shows that a failed load empties the string and doesn't leave
        // the caller with the previous text.
        std::string data = "stale";
        // The base argument is empty, so the relative paths are resolved against doc.BasePath.
        EXPECT_EQ(doc.LoadLinkedData(&reader, "", data, c.path), c.ok);
        EXPECT_EQ(data, c.ok ? "body{}" : "");
        EXPECT_EQ(CurrentFolder(), Cwd);
    }
    // The reader's explicit file wins over the path.
    reader.Explicit = "pic.png";
    std::string data;
    // Here the base is passed in, and "pic.png" from the reader is found in it, although
    // sub/page.css exists too and would have loaded.
    EXPECT_TRUE(doc.LoadLinkedData(&reader, Folder, data, "sub/page.css"));
    EXPECT_EQ(data, "PNGDATA");
}

TEST_F(LinkedTest, UnreadableFilesAnswerFalse) {
    // A link to nowhere.
    ASSERT_EQ(symlink((Folder + "nowhere").c_str(), (Folder + "dangling.png").c_str()), 0);
    // The link itself is a directory entry, but opening it fails because its target doesn't exist.
    // Both loaders must report this by returning false and not by an exception.
    std::string data;
    EXPECT_FALSE(doc.LoadLinkedData(nullptr, "", data, "dangling.png"));
    EXPECT_FALSE(doc.LoadLinkedPicture(nullptr, "", Picture(), "dangling.png"));
    // The destructor doesn't know this name, and its rmdir would fail if the link were still in
    // the folder.
    std::remove((Folder + "dangling.png").c_str());
    if (geteuid() == 0) return;  // the superuser reads every file
    Write("locked.txt", "secret");
    // Mode 0 takes away all access to the content. The destructor can still delete the file, since
    // deleting depends on the rights of the folder and not on those of the file.
    chmod((Folder + "locked.txt").c_str(), 0);
    EXPECT_FALSE(doc.LoadLinkedData(nullptr, "", data, "locked.txt"));
    EXPECT_EQ(data, "");
    TLXOTextObj* obj = Picture();
    EXPECT_FALSE(doc.LoadLinkedPicture(nullptr, "", obj, "locked.txt"));
}

// Both handlers log what they are asked, so the final comparison proves the order: first handler,
// second handler, then the file. A handler declines by leaving ok as it was.
TEST_F(LinkedTest, HandlersAreAskedFirst) {
    std::vector<std::string> asked;
    doc.OnRequestHTTPString = [&](TLXORTFDataCollection*, TLXOCustomTextReader*,
                                  const std::string& base, const std::string& url,
                                  std::string& loaded, bool& ok) {
        asked.push_back("1:" + base + "|" + url);
        if (url == "one") {
            loaded = "from one";
            ok = true;
        }
    };
    doc.OnRequestHTTPString2 = [&](TLXORTFDataCollection*, TLXOCustomTextReader*,
                                   const std::string&, const std::string& url, std::string& loaded,
                                   bool& ok) {
        asked.push_back("2:" + url);
        if (url == "http://host/two") {
            loaded = "from two";
            ok = true;
        }
    };
    std::string data;
    // The first handler answers, so the second one isn't asked and the log gains a single entry.
    // The base arrives as it was passed, "/b/".
    EXPECT_TRUE(doc.LoadLinkedData(nullptr, "/b/", data, "one"));
    EXPECT_EQ(data, "from one");
    // With an empty base the first handler is given doc.BasePath, which is why Folder appears in
    // the log. It declines, and the second handler supplies the text.
    EXPECT_TRUE(doc.LoadLinkedData(nullptr, "", data, "http://host/two"));
    EXPECT_EQ(data, "from two");
    // Both handlers decline, and only then is the file read from the base path.
    EXPECT_TRUE(doc.LoadLinkedData(nullptr, "", data, "sub/page.css"));
    EXPECT_EQ(data, "body{}");
    EXPECT_EQ(asked, (std::vector<std::string>{"1:/b/|one", "1:" + Folder + "|http://host/two",
                                               "2:http://host/two", "1:" + Folder + "|sub/page.css",
                                               "2:sub/page.css"}));
}

TEST_F(LinkedTest, PicturesFromAttachmentsHandlersAndFiles) {
    reader.Attachments = {{"logo.png", "LOGO"}, {"empty.png", ""}};
    TLXOTextObj* a = Picture();
    // The "cid:" prefix is removed before the lookup, so the attachment is found under "logo.png",
    // and its bytes end up in a newly created object.
    EXPECT_TRUE(doc.LoadLinkedPicture(&reader, "", a, "cid:logo.png"));
    ASSERT_NE(a->GetObject(), nullptr);
    EXPECT_EQ(static_cast<testing::TTestObject*>(a->GetObject())->Data, "LOGO");
    TLXOTextObj* b = Picture();
    // The url(...) wrapper and the quotes are stripped, leaving pic.png. No attachment has that
    // name, so the file is used.
    EXPECT_TRUE(doc.LoadLinkedPicture(&reader, "", b, "url(\"pic.png\")"));
    ASSERT_NE(b->GetObject(), nullptr);
    EXPECT_EQ(b->GetObject()->ClassName(), "TTestPicture");
    // The extension is kept without its dot, while the name used to create the object has it:
    // "png" and ".png".
    EXPECT_EQ(b->GetObject()->FileExtension, "png");
    EXPECT_EQ(b->GetObject()->CreatedForName, ".png");
    EXPECT_EQ(b->GetObject()->OwnerList(), doc.Objects());
    // An object the text object has already loads the file itself.
    TLXOObject* before = b->GetObject();
    EXPECT_TRUE(doc.LoadLinkedPicture(nullptr, "", b, "file:///" + Folder.substr(1) + "pic.png"));
    EXPECT_EQ(b->GetObject(), before);
    // Nothing to load: empty attachments, missing files, folders, empty
    // names and web addresses without a handler.
    for (const std::string path : {"cid:empty.png", "missing.png", "sub", "", "url(", "url()",
                                   "url('')", "\x01\x02", "http://host/a.png"}) {
        SCOPED_TRACE(path);
        // A fresh picture for each path, so that a null GetObject() shows that the failed load
        // left no half-made object behind.
        TLXOTextObj* c = Picture();
        EXPECT_FALSE(doc.LoadLinkedPicture(&reader, "", c, path));
        EXPECT_EQ(c->GetObject(), nullptr);
    }
    // Without a text object to receive the picture the call returns false, even though pic.png
    // exists.
    EXPECT_FALSE(doc.LoadLinkedPicture(&reader, "", nullptr, "pic.png"));
    // The handlers come after the attachments and before the files.
    int calls = 0;
    doc.OnRequestHTTPImage2 = [&](TLXORTFDataCollection*, TLXOCustomTextReader*, const std::string&,
                                  const std::string& url, TLXOTextObj* obj, bool& ok) {
        ++calls;
        ok = url == "http://host/a.png" && obj;
    };
    EXPECT_TRUE(doc.LoadLinkedPicture(&reader, "", Picture(), "http://host/a.png"));
    EXPECT_TRUE(doc.LoadLinkedPicture(&reader, "", Picture(), "cid:logo.png"));
    // Two loads, one call: "cid:logo.png" was served from the attachments before the handler's
    // turn.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(CurrentFolder(), Cwd);
}

// The second handler is asked only while dontSave is still false after the first. With a picture
// the first sets it, which logs 1; with a null object it stays false, which logs 1 and then 2.
// Together that gives {1, 1, 2}.
TEST_F(LinkedTest, PrepareImageForSavingAsksTheSecondHandlerOnlyWhenNeeded) {
    std::vector<int> asked;
    doc.OnPrepareImageforSaving = [&](TLXORTFDataCollection*, TLXOCustomTextWriter*,
                                      TLXOTextObj* obj, bool& dontSave) {
        asked.push_back(1);
        dontSave = obj != nullptr;
    };
    doc.OnPrepareImageforSaving2 = [&](TLXORTFDataCollection*, TLXOCustomTextWriter*, TLXOTextObj*,
                                       bool&) { asked.push_back(2); };
    bool dontSave = false;
    doc.PrepareImageForSaving(nullptr, Picture(), dontSave);
    EXPECT_TRUE(dontSave);
    dontSave = false;
    doc.PrepareImageForSaving(nullptr, nullptr, dontSave);
    EXPECT_FALSE(dontSave);
    EXPECT_EQ(asked, (std::vector<int>{1, 1, 2}));
}

// Each case lists only the attributes it checks. Tags match in any letter case, and h2 and h3
// share the same values, as do h5 and h6.
TEST_F(LinkedTest, DefaultTagStylesInAnyLetterCase) {
    struct Case {
        const char* tag;
        std::vector<std::pair<uint8_t, int32_t>> attrs;
        bool bold;
    };
    using A = std::vector<std::pair<uint8_t, int32_t>>;
    const Case kCases[] = {
        {"p",
         A{{AttrCode::SpaceBefore, 0},
           {AttrCode::IndentLeft, 0},
           {AttrCode::IndentRight, 0},
           {AttrCode::SpaceAfter, 150},
           {AttrCode::CharFontSize, 900}},
         false},
        {"H1",
         A{{AttrCode::SpaceBefore, 75},
           {AttrCode::IndentLeft, 0},
           {AttrCode::IndentRight, 0},
           {AttrCode::SpaceAfter, 0},
           {AttrCode::CharFontSize, 2400}},
         true},
        {"h2",
         A{{AttrCode::SpaceBefore, 75}, {AttrCode::SpaceAfter, 75}, {AttrCode::CharFontSize, 1800}},
         true},
        {"H3",
         A{{AttrCode::SpaceBefore, 75}, {AttrCode::SpaceAfter, 75}, {AttrCode::CharFontSize, 1800}},
         true},
        {"h4",
         A{{AttrCode::SpaceBefore, 75}, {AttrCode::SpaceAfter, 0}, {AttrCode::CharFontSize, 1200}},
         true},
        {"h5", A{{AttrCode::SpaceBefore, 75}, {AttrCode::CharFontSize, 1000}}, true},
        {"h6", A{{AttrCode::SpaceBefore, 75}, {AttrCode::CharFontSize, 1000}}, true},
        {"UL", A{{AttrCode::IndentLeft, 495}, {AttrCode::NumberMode, 24}}, false},
        {"ol", A{{AttrCode::IndentLeft, 495}, {AttrCode::NumberMode, 1}}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.tag);
        std::unique_ptr<TLXOTextStyle> style = doc.DefaultTagStyle(c.tag, 0);
        // The fallback of -1 tells an attribute that isn't set from one set to 0, such as the left
        // indent of "p".
        for (const auto& [code, value] : c.attrs) EXPECT_EQ(style->GetAttr(code, -1), value);
        uint16_t on = 0, decided = 0;
        style->GetStyleBits(on, decided);
        // Bit 0 of the style bits is bold.
        EXPECT_EQ((on & 1) != 0, c.bold);
    }
    // Tags without a built-in style still give a style object, never null, but one with neither
    // spacing nor font size.
    for (const char* tag : {"li", "div", ""}) {
        std::unique_ptr<TLXOTextStyle> style = doc.DefaultTagStyle(tag, 0);
        EXPECT_EQ(style->GetAttr(AttrCode::SpaceAfter, -1), -1);
        EXPECT_EQ(style->GetAttr(AttrCode::CharFontSize, -1), -1);
    }
    // OnRequestStyle sees the built-in style and may replace it.
    doc.OnRequestStyle = [this](platform::TObject* sender, TLXORTFProps* rtfProps,
                                const std::string& name, int32_t level, TLXOTextStyle*& style) {
        EXPECT_EQ(sender, &doc);
        EXPECT_EQ(rtfProps, &props);
        EXPECT_EQ(style->GetAttr(AttrCode::CharFontSize, -1), 2400);
        if (name == "H1" && level == 2) {
            delete style;
            style = new TLXOTextStyle(rtfProps);
            style->SetAttr(AttrCode::SpaceAfter, 11);
        }
    };
    // The handler sees the tag as the caller wrote it. "H1" at level 2 matches and is replaced,
    // giving 11; "h1" at level 1 doesn't, so the built-in 0 remains.
    EXPECT_EQ(doc.DefaultTagStyle("H1", 2)->GetAttr(AttrCode::SpaceAfter, -1), 11);
    EXPECT_EQ(doc.DefaultTagStyle("h1", 1)->GetAttr(AttrCode::SpaceAfter, -1), 0);
}

}  // namespace
}  // namespace linked_test
}  // namespace richtext
