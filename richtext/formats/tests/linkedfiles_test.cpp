// Files a document links to: every reader reads a linked picture or style
// sheet only when it is a regular file inside the folder the document was
// loaded from; the application's handlers may serve any other.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/graphics/imagefile.h"
#include "richtext/formats/htmlread.h"
#include "richtext/formats/image.h"
#include "richtext/formats/plaintext.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/document.h"
#include "richtext/model/linked.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_image_files.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtimage.h"

namespace richtext {
namespace linkedfiles_test {
namespace {

// A document reading RTF and HTML, with pictures decoded.
struct TLinkDoc : testing::TEditFixture {
    TLinkDoc() {
        platform::SetImageCodec(&codec);
        env.RegisterReaders(
            {&TLXOTextReader::Class(), &TLXORTFReader::Class(), &TLXOHTMLReader::Class()});
        env.RegisterObjectClasses({&TLXOOImage::Class()});
    }
    ~TLinkDoc() { platform::SetImageCodec(nullptr); }
    TParagraph* First() {
        TLXORTFDataBlock* body = formats_dump::BodyBlock(doc);
        return body ? body->FirstPar : nullptr;
    }
    // Some text object of the body holds a picture with its content.
    bool HasPicture() {
        for (TParagraph* p = First(); p; p = p->NextPar())
            for (int32_t i = 0; i < p->Count(); ++i)
                if (TLXOTextObj* o = p->ObjectAt(i); o && HasContent(o->GetObject())) return true;
        return false;
    }
    static bool HasContent(TLXOObject* o) { return o && o->GetContentWidth() > 0; }
    platform::TQtImageCodec codec;
};

// How a kind of document names a linked file, and whether it got it.
struct TDocumentKind {
    const char* name;
    const char* format;
    const char* extension;  // of the files it links to
    std::string (*text)(const std::string& path);
    bool (*loaded)(TLinkDoc& d);
};

const TDocumentKind kKinds[] = {
    {"RTF paragraph background picture", "RTF", "png",
     [](const std::string& path) { return "{\\rtf1 {\\*\\lxoparpic " + path + "}Hello\\par}"; },
     [](TLinkDoc& d) { return d.First() && TLinkDoc::HasContent(d.First()->EmbeddedObject()); }},
    {"RTF INCLUDEPICTURE field", "RTF", "png",
     [](const std::string& path) {
         return "{\\rtf1 a{\\field{\\*\\fldinst {INCLUDEPICTURE \"" + path + "\"}}}b\\par}";
     },
     [](TLinkDoc& d) { return d.HasPicture(); }},
    {"HTML img", "HTML", "png",
     [](const std::string& path) { return "<p>a<img src=\"" + path + "\">b</p>"; },
     [](TLinkDoc& d) { return d.HasPicture(); }},
    {"HTML link rel=stylesheet", "HTML", "css",
     [](const std::string& path) {
         return "<html><head><link rel=\"stylesheet\" href=\"" + path +
                "\"></head><body><p class=note>x</p></body></html>";
     },
     // The file's rule is the only style the document gets.
     [](TLinkDoc& d) { return d.props.StyleSheet()->Count() > 0; }},
};

// The document's folder doc/ with a picture and a style sheet, a named pipe
// and a symbolic link out of it; beside it secret/ with the user's files.
struct TFolders {
    TFolders() {
        namespace fs = std::filesystem;
        fs::create_directories(Root.Path + "/doc");
        fs::create_directories(Root.Path + "/secret");
        platform::TQtImageCodec codec;
        platform::SetImageCodec(&codec);
        const std::string png = testing::PatternFile(platform::TImageFileKind::ifPNG, 8, 6);
        platform::SetImageCodec(nullptr);
        const std::string css = "p.note { margin-left: 1in }";
        for (const char* folder : {"/doc/in.", "/secret/key."}) {
            std::ofstream(Root.Path + folder + "png", std::ios::binary) << png;
            std::ofstream(Root.Path + folder + "css", std::ios::binary) << css;
        }
        for (const char* extension : {"png", "css"}) {
            const std::string e = extension;
            mkfifo((Root.Path + "/doc/pipe." + e).c_str(), 0600);
            fs::create_symlink("../secret/key." + e, Root.Path + "/doc/link." + e);
        }
    }
    formats_dump::TTempFolder Root;
};

TEST(LinkedFiles, ADocumentReadsOnlyRegularFilesInsideItsOwnFolder) {
    TFolders f;
    const std::string outside = f.Root.Path + "/secret/key.";
    struct Case {
        const char* what;
        std::string path;  // the extension follows
        bool withBase;     // loaded as a file of doc/
        bool loads;        // by the document itself
        bool trusted;      // with the application serving any local file
    };
    const Case kCases[] = {
        {"inside", "in.", true, true, true},
        {"inside through ./ and ../doc", "./../doc/in.", true, true, true},
        {"'..' out", "../secret/key.", true, false, true},
        {"absolute outside", outside, true, false, true},
        {"file:/// outside", "file://" + outside, true, false, true},
        {"symbolic link out", "link.", true, false, true},
        {"named pipe inside", "pipe.", true, false, false},
        {"no base path", f.Root.Path + "/doc/in.", false, false, true},
    };
    for (const TDocumentKind& kind : kKinds) {
        for (const Case& c : kCases) {
            for (const bool trusted : {false, true}) {
                SCOPED_TRACE(std::string(kind.name) + ", " + c.what + (trusted ? ", trusted" : ""));
                TLinkDoc d;
                if (trusted) ServeLinkedFilesAnywhere(d.doc);
                const std::string file = c.withBase ? f.Root.Path + "/doc/page" : std::string();
                ASSERT_TRUE(formats_dump::LoadBytesAs(d.doc, kind.text(c.path + kind.extension),
                                                      kind.format, file));
                EXPECT_EQ(kind.loaded(d), trusted ? c.trusted : c.loads);
            }
        }
    }
}

// The application's handlers come first, for paths inside the folder too.
TEST(LinkedFiles, TheApplicationsHandlersComeFirst) {
    TFolders f;
    for (const TDocumentKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TLinkDoc d;
        int32_t asked = 0;
        d.doc.OnRequestHTTPString = [&](TLXORTFDataCollection*, TLXOCustomTextReader*,
                                        const std::string&, const std::string&, std::string& loaded,
                                        bool& ok) {
            ++asked;
            loaded.clear();
            ok = true;
        };
        d.doc.OnRequestHTTPImage = [&](TLXORTFDataCollection*, TLXOCustomTextReader*,
                                       const std::string&, const std::string&, TLXOTextObj*,
                                       bool& ok) {
            ++asked;
            ok = true;
        };
        ASSERT_TRUE(formats_dump::LoadBytesAs(d.doc, kind.text(std::string("in.") + kind.extension),
                                              kind.format, f.Root.Path + "/doc/page"));
        EXPECT_EQ(asked, 1);
        // The handler answered without giving a picture or the file's sheet.
        EXPECT_FALSE(kind.loaded(d));
    }
}

}  // namespace
}  // namespace linkedfiles_test
}  // namespace richtext
