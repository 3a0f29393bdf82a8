// RTF pictures, shapes and embedded objects through the document: the kinds
// of picture data and the objects they give, hexadecimal and binary data,
// the "\shppict" and "\nonshppict" pair, shapes and their placement, the
// position words, the engine's object data and the standard picture it
// carries beside it, linked INCLUDEPICTURE fields, and hostile input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/imagefile.h"
#include "platform/system/streams.h"
#include "richtext/formats/customimage.h"
#include "richtext/formats/image.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/formats/tests/formats_dump.h"
#include "richtext/model/document.h"
#include "richtext/model/docvariables.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_image_files.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtimage.h"

namespace richtext {
namespace rtfpictures_test {
namespace {

using platform::TImageFileKind;
using M = TLXOTextObjMode;

// Gives two lowercase digits per byte, the high half first: 7F becomes "7f". The loop variable has
// to be unsigned, because a negative char would give an index outside the digit table.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Copies the whole content with an explicit length, so zero bytes in picture data survive. The
// cast is there for calling the stream's accessors through a constant reference; nothing is
// written.
std::string Bytes(const platform::TMemoryStream& s) {
    auto& stream = const_cast<platform::TMemoryStream&>(s);
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.Size()));
}

// Adds pictures to the plain document double: an image class for the environment and an image
// codec. The codec is registered through one global pointer, so of several live objects that set
// it the latest wins, and the first to be destroyed clears it for the others.
struct TPictDoc : formats_dump::TRTFDocument {
    TPictDoc() {
        platform::SetImageCodec(&codec);
        env.RegisterObjectClasses({&TLXOOImage::Class()});
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while the codec it names still exists.
    ~TPictDoc() { platform::SetImageCodec(nullptr); }
    // The text objects of the body in order.
    std::vector<TLXOTextObj*> Objects() {
        std::vector<TLXOTextObj*> out;
        for (TParagraph* p = Body() ? Body()->FirstPar : nullptr; p; p = p->NextPar())
            for (int32_t i = 0; i < p->Count(); ++i)
                if (TLXOTextObj* o = p->ObjectAt(i)) out.push_back(o);
        return out;
    }
    // The body's text with "@" for each object.
    std::string Text() {
        std::string out;
        for (TParagraph* p = Body() ? Body()->FirstPar : nullptr; p; p = p->NextPar()) {
            // The bar goes in when some text came before, so empty paragraphs at the start leave
            // no trace in the result. Characters are cut down to one byte, which suits the plain
            // ASCII texts used here.
            if (!out.empty()) out += "|";
            for (int32_t i = 0; i < p->Count(); ++i)
                out += p->ObjectAt(i) ? '@' : static_cast<char>(p->Text()[i]);
        }
        return out;
    }
    platform::TQtImageCodec codec;
};

// The PNG, JPEG, BMP and metafile files of the test pattern.
struct TFiles {
    // Encodes the bitmap files up front and keeps them as strings, so they outlive the codec
    // registration. Tests create this object before any TPictDoc: each document installs its own
    // codec and clears the pointer when it goes, and a TFiles made later would take the codec away
    // from a living document.
    TFiles() {
        platform::SetImageCodec(&codec);
        png = testing::PatternFile(TImageFileKind::ifPNG, 12, 8);
        jpeg = testing::PatternFile(TImageFileKind::ifJPEG, 16, 8);
        bmp = testing::PatternFile(TImageFileKind::ifBMP, 4, 4);
    }
    ~TFiles() { platform::SetImageCodec(nullptr); }
    platform::TQtImageCodec codec;
    std::string png, jpeg, bmp;
    // Default member initialisers run before the constructor body, so both metafiles are built
    // before this object's codec is registered.
    std::string wmf = testing::MakeWmf(testing::WmfRecords(0, 0, 100, 50), false);
    std::string emf = testing::MakeEmf(40, 20, true);
};

// The goal size is in twips at 15 per pixel: 12 x 8 pixels give 180 x 120. Extra control words go
// before the single space, which ends the last of them and keeps its number apart from the
// hexadecimal digits that follow.
std::string PngPict(const std::string& png, const std::string& words = "") {
    return "{\\pict\\pngblip\\picw12\\pich8\\picwgoal180\\pichgoal120" + words + " " + Hex(png) +
           "}";
}

// Each kind of data is placed between two letters, so the text "a@b" proves that one object was
// made, that it sits at the right place and that no data digits leaked into the text.
TEST(RtfPictures, EachKindGivesItsPictureInLine) {
    TFiles f;
    ASSERT_FALSE(f.png.empty());
    ASSERT_FALSE(f.jpeg.empty());
    ASSERT_FALSE(f.bmp.empty());
    // A 2 x 2 device-dependent bitmap of 24 bits: two rows of six bytes.
    const std::string ddb(12, '\x7f');
    struct Case {
        const char* name;
        std::string group;
        const char* extension;
        std::string kept;  // the bytes the picture keeps, when it keeps them
    };
    // The device-independent case drops the first 14 bytes of the BMP file, its file header,
    // because RTF carries the bitmap from the info header on. An empty last field means that the
    // kept bytes are not compared for that kind.
    const Case cases[] = {
        {"png", PngPict(f.png), "PNG", f.png},
        {"jpeg", "{\\pict\\jpegblip\\picw16\\pich8\\picwgoal240\\pichgoal120 " + Hex(f.jpeg) + "}",
         "JPG", ""},
        {"emf", "{\\pict\\emfblip\\picw40\\pich20 " + Hex(f.emf) + "}", "EMF", ""},
        {"wmf",
         "{\\pict\\wmetafile8\\picw100\\pich50\\picwgoal1500\\pichgoal750 " + Hex(f.wmf) + "}",
         "WMF", ""},
        {"dib",
         "{\\pict\\dibitmap0\\wbmbitspixel24\\picw4\\pich4\\picwgoal60\\pichgoal60 " +
             Hex(f.bmp.substr(14)) + "}",
         "BMP", ""},
        {"ddb",
         "{\\pict\\wbitmap0\\wbmbitspixel24\\wbmplanes1\\wbmwidthbytes6\\picw2\\pich2 " + Hex(ddb) +
             "}",
         "BMP", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPictDoc d;
        ASSERT_TRUE(d.Load("a" + c.group + "b"));
        EXPECT_EQ(d.Text(), "a@b");
        const std::vector<TLXOTextObj*> objects = d.Objects();
        ASSERT_EQ(objects.size(), 1u);
        TLXOTextObj* t = objects[0];
        EXPECT_EQ(t->Type, TLXOTextObjType::lxoobjImage);
        // Mode 0 is in line; 1 and 2 stand for a position relative to the paragraph and to the
        // page.
        EXPECT_EQ(t->GetPositionMode(), 0);
        ASSERT_NE(t->GetObject(), nullptr);
        EXPECT_EQ(t->GetObject()->CreatedForName, c.extension);
        EXPECT_GT(t->GetWidth(), 0);
        EXPECT_GT(t->GetHeight(), 0);
        EXPECT_EQ(d.reader.ObjectCount(), 1);
        if (!c.kept.empty()) {
            // The kept bytes are reached through the custom image class, so the cast also checks
            // which kind of object the reader created.
            auto* image = dynamic_cast<TLXOOCustomImage*>(t->GetObject());
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(Bytes(image->KeptData()), c.kept);
        }
    }
}

TEST(RtfPictures, BinaryAndHexadecimalData) {
    TFiles f;
    // The head ends without a space on purpose: each case supplies what ends "\pich8", be it a
    // line break, "\bin" or the closing brace.
    const std::string head = "{\\pict\\pngblip\\picw12\\pich8";
    struct Case {
        const char* name;
        std::string group;
        bool made;
    };
    // Binary data may contain braces and backslashes, so the announced count alone tells where it
    // ends. In the case cut short the count matches the bytes present, which means the RTF is well
    // formed and it is the PNG that lacks its last 30 bytes. No object is made then, and the
    // letters around it close up to "xy".
    const Case cases[] = {
        {"hex with line breaks",
         head + "\r\n" + Hex(f.png.substr(0, 20)) + "\r\n" + Hex(f.png.substr(20)) + "}", true},
        {"binary", head + "\\bin" + std::to_string(f.png.size()) + " " + f.png + "}", true},
        // Hexadecimal characters after binary data are dropped.
        {"hex after binary",
         head + "\\bin" + std::to_string(f.png.size()) + " " + f.png + "41424344}", true},
        {"binary cut short",
         head + "\\bin" + std::to_string(f.png.size() - 30) + " " +
             f.png.substr(0, f.png.size() - 30) + "}",
         false},
        {"no data", head + "}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPictDoc d;
        ASSERT_TRUE(d.Load("x" + c.group + "y"));
        EXPECT_EQ(d.Text(), c.made ? "x@y" : "xy");
        // Cases without a picture have an empty object list, so the lookup of its first element
        // must not be reached.
        if (!c.made) continue;
        auto* image = dynamic_cast<TLXOOCustomImage*>(d.Objects().at(0)->GetObject());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(Bytes(image->KeptData()), f.png);
    }
}

// The main picture is a PNG and the alternative a JPEG, so the extension tells which of the two
// was read. An alternative is skipped after any picture that loaded, with or without "\shppict"
// around it, and is read when the one before it failed, as with five bytes that are no PNG.
TEST(RtfPictures, ShapePictureAndItsAlternative) {
    TFiles f;
    const std::string jpeg = "{\\pict\\jpegblip\\picw16\\pich8 " + Hex(f.jpeg) + "}";
    const std::string broken = "{\\pict\\pngblip\\picw12\\pich8 0011223344}";
    struct Case {
        const char* name;
        std::string body;
        std::vector<const char*> made;
    };
    const Case cases[] = {
        {"loaded: the alternative is skipped",
         "{\\*\\shppict" + PngPict(f.png) + "}{\\nonshppict" + jpeg + "}",
         {"PNG"}},
        {"failed: the alternative is read",
         "{\\*\\shppict" + broken + "}{\\nonshppict" + jpeg + "}",
         {"JPG"}},
        {"alternative alone after a good picture",
         PngPict(f.png) + "{\\nonshppict" + jpeg + "}",
         {"PNG"}},
        {"shape result never read",
         "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright100\\shpbottom100}{\\shprslt" +
             PngPict(f.png) + "}}",
         {}},
        {"picture inside a picture", "{\\pict\\jpegblip " + PngPict(f.png) + "}", {"PNG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPictDoc d;
        ASSERT_TRUE(d.Load(c.body));
        const std::vector<TLXOTextObj*> objects = d.Objects();
        ASSERT_EQ(objects.size(), c.made.size());
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(objects[i]->GetObject()->CreatedForName, c.made[i]);
    }
}

// The rectangle gives the place of the picture and not its size: one running from 100 to 1540 is
// 1440 wide, yet the picture stays 180.
TEST(RtfPictures, ShapesPlaceTheirPicture) {
    TFiles f;
    struct Case {
        const char* name;
        std::string words;     // inside "\shpinst" before the picture
        std::string doc;       // document words before the shape
        // A column anchor counts from the left margin, 1800 unless the document sets one: 100 +
        // 1800 = 1900, or 100 + 1000 = 1100 with "\margl1000". Paragraph and page anchors add
        // nothing. Swapped edges are put in order first, so left 900 and right 300 give 300.
        int32_t relX, relY;    // expected
        int32_t positionMode;  // 0 in line, 1 paragraph, 2 page
        // The value combines "\shpwr" with the side from "\shpwrk": 2 with side 0 gives 4, and 2
        // with side 1 gives 1. Type 3 gives 3, which is also the result without any wrap word, and
        // type 1 gives 6.
        uint8_t wrap;
        std::vector<M> modes;
    };
    const Case cases[] = {
        {"paragraph anchor, column: the margin is added",
         "\\shpleft100\\shptop200\\shpright1540\\shpbottom1640\\shpbypara\\shpwr3",
         "",
         1900,
         200,
         1,
         3,
         {}},
        {"own left margin",
         "\\shpleft100\\shptop200\\shpright1540\\shpbottom1640\\shpbypara",
         "\\margl1000",
         1100,
         200,
         1,
         3,
         {}},
        {"page anchors, right and left swapped",
         "\\shpleft900\\shptop50\\shpright300\\shpbottom10\\shpbxpage\\shpbypage\\shpwr2\\shpwrk1",
         "",
         300,
         10,
         2,
         1,
         {}},
        {"tight wrap, largest side, behind text, centred, no automatic size",
         "\\shpbxpara\\shpwr4\\shpwrk3\\shpfblwtxt1\\lxoshppos2\\lxoshpflg1",
         "",
         0,
         0,
         1,
         0,
         {M::lxomBehindText, M::lxomAlignCenter, M::lxomNoAutoSize}},
        {"through: wrap 6, placed right",
         "\\shpwr1\\lxoshppos3",
         "",
         1800,
         0,
         1,
         6,
         {M::lxomAlignRight}},
        {"in the margin", "\\shpwr2\\shpwrk0\\lxoshppos1", "", 1800, 0, 1, 4, {M::lxomInMargin}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPictDoc d;
        // Document words have to come before the text. The "x" ends the number in "\margl1000" and
        // also gives the paragraph a character ahead of the shape.
        ASSERT_TRUE(d.Load(c.doc + "x{\\shp{\\*\\shpinst" + c.words + PngPict(f.png) + "}}"));
        const std::vector<TLXOTextObj*> objects = d.Objects();
        ASSERT_EQ(objects.size(), 1u);
        TLXOTextObj* t = objects[0];
        EXPECT_EQ(t->RelX, c.relX);
        EXPECT_EQ(t->RelY, c.relY);
        EXPECT_EQ(t->GetPositionMode(), c.positionMode);
        EXPECT_EQ(t->Wrap, c.wrap);
        for (M m : c.modes) EXPECT_TRUE(t->HasMode(m)) << static_cast<int>(m);
        // The picture keeps its own size.
        EXPECT_EQ(t->GetWidth(), 180);
        EXPECT_EQ(t->GetHeight(), 120);
    }
}

// "\shppict" alone does not make a picture float. The second one does, because a page anchor
// stands among its own words, inside the "\pict" group.
TEST(RtfPictures, ShapePictureWithoutAnchorStaysInLine) {
    TFiles f;
    TPictDoc d;
    ASSERT_TRUE(d.Load("{\\*\\shppict" + PngPict(f.png) + "}" +
                       "{\\*\\shppict{\\pict\\shpbypage\\pngblip " + Hex(f.png) + "}}"));
    const std::vector<TLXOTextObj*> objects = d.Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->GetPositionMode(), 0);
    EXPECT_EQ(objects[1]->GetPositionMode(), 2);
}

// "\relx" depends on the producer's release: with none given or with release 4 the default margin
// is added, 500 + 1800 = 2300, and from release 5 on the word has no effect. "\lxorelx" is taken
// as it stands, 500. Wrap 2 is accepted, while 5 leaves the wrap at 0.
TEST(RtfPictures, PositionWordsAndProducerVersion) {
    TFiles f;
    struct Case {
        const char* name;
        std::string words;
        std::string options;
        int32_t relX, relY, positionMode;
        uint8_t wrap, frame;
        std::vector<M> modes;
    };
    // The packed numbers are bit masks. 8 is bit 3, the paragraph anchor, and it displaces the
    // page anchor set by "\ppag" just before; 65536 is bit 16, behind the text.
    const Case cases[] = {
        {"relx from the margin without a version",
         "\\ppar\\relx500\\rely70\\picwrap2",
         "",
         2300,
         70,
         1,
         2,
         0,
         {}},
        {"relx from the margin for release 4",
         "\\ppar\\relx500",
         "-lettrix4,",
         2300,
         0,
         1,
         0,
         0,
         {}},
        {"relx ignored from release 5", "\\ppar\\relx500", "-lettrix5,", 0, 0, 1, 0, 0, {}},
        {"lxorelx as it is", "\\ppag\\lxorelx500\\picwrap5", "-lettrix5,", 500, 0, 2, 0, 0, {}},
        {"packed mode replaces the position bits",
         "\\ppag\\lxoomode8",
         "",
         0,
         0,
         1,
         0,
         0,
         {M::lxomAnchorPar}},
        {"packed frame and mode",
         "\\lxooframe5\\lxoomode65536",
         "",
         0,
         0,
         0,
         0,
         5,
         {M::lxomBehindText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPictDoc d;
        ASSERT_TRUE(d.Load(PngPict(f.png, c.words), c.options));
        ASSERT_EQ(d.Objects().size(), 1u);
        TLXOTextObj* t = d.Objects()[0];
        EXPECT_EQ(t->RelX, c.relX);
        EXPECT_EQ(t->RelY, c.relY);
        EXPECT_EQ(t->GetPositionMode(), c.positionMode);
        EXPECT_EQ(t->Wrap, c.wrap);
        EXPECT_EQ(t->Frame, c.frame);
        for (M m : c.modes) EXPECT_TRUE(t->HasMode(m)) << static_cast<int>(m);
    }
}

// Mode 2048 is bit 11, the automatic name, which makes the image's own name start with "_AUTO_"
// while the text object keeps "Logo". The second name group stands after the picture has closed
// and must not rename it.
TEST(RtfPictures, NamesSourcesAndAutomaticNames) {
    TFiles f;
    TPictDoc d;
    ASSERT_TRUE(d.Load(PngPict(f.png,
                               "\\lxoomode2048{\\*\\lxopicname Logo}{\\*\\lxopicsource "
                               "logo.png}{\\*\\lxoextradata 0102}") +
                       "{\\*\\lxopicname Not}"));
    ASSERT_EQ(d.Objects().size(), 1u);
    TLXOTextObj* t = d.Objects()[0];
    EXPECT_EQ(t->Name, "Logo");
    EXPECT_EQ(t->Source, "logo.png");
    EXPECT_TRUE(t->HasMode(M::lxomAutoName));
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // the prefix.
    EXPECT_EQ(t->GetObject()->ObjName.rfind("_AUTO_", 0), 0u) << t->GetObject()->ObjName;
}

// The switch exists both as an option in the format name and as a load flag. Either way the plain
// picture and the one in "\shppict" both vanish, and none of their hexadecimal digits may turn up
// as text.
TEST(RtfPictures, OptionsAndLoadFlagsDropPictures) {
    TFiles f;
    struct Case {
        const char* name;
        std::string options;
        uint32_t flags;
    };
    const Case cases[] = {
        {"-noimages,", "-noimages,", 0},
        {"load flag 24", "", kLoadNoPictures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPictDoc d;
        ASSERT_TRUE(d.Load("a" + PngPict(f.png) + "b{\\*\\shppict" + PngPict(f.png) + "}c",
                           c.options, c.flags));
        EXPECT_EQ(d.Text(), "abc");
        EXPECT_EQ(d.reader.ObjectCount(), 0);
    }
}

// The engine's data form of an image holding the PNG.
std::string EngineObject(TPictDoc& d, const std::string& png) {
    // The image is a local helper that borrows the document and is gone before the caller loads
    // anything. What remains is its serialised form, returned as bytes.
    TLXOOImage image(&d.doc);
    image.FileExtension = "PNG";
    platform::TMemoryStream data;
    data.WriteBuffer(png.data(), static_cast<int32_t>(png.size()));
    data.SetPosition(0);
    image.LoadFromStream(&data);
    // The size differs from the 180 x 120 of the standard picture, so a width of 300 later proves
    // that the engine's object was used and not its copy.
    image.WidthTW = 300;
    image.HeightTW = 200;
    image.ObjName = "Chart";
    platform::TMemoryStream out;
    image.SaveWithHeader(&out);
    return Bytes(out);
}

TEST(RtfPictures, EngineObjectAndTheStandardPictureBesideIt) {
    TFiles f;
    struct Case {
        const char* name;
        std::string after;  // what follows the engine object
        uint32_t flags;
        size_t objects;
    };
    // The counts include the engine object. Two pictures after it give 2, since the first is taken
    // as its copy and the second stands for itself. With the flag the object is ignored, so the
    // picture after it is no longer a copy and is read: 1.
    const Case cases[] = {
        {"its standard picture is skipped", PngPict(f.png), 0, 1},
        {"its INCLUDEPICTURE is skipped", "{\\field{\\*\\fldinst INCLUDEPICTURE \"missing.png\"}}",
         0, 1},
        // Only the picture right after the object is its copy: text or a
        // paragraph between them ends that.
        {"text between", "x" + PngPict(f.png), 0, 2},
        {"a paragraph between", "\\par " + PngPict(f.png), 0, 2},
        {"a second picture further on", PngPict(f.png) + PngPict(f.png), 0, 2},
        {"load flag 25 skips the object", PngPict(f.png), kLoadNoEngineObjects, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPictDoc d;
        const std::string object = EngineObject(d, f.png);
        ASSERT_TRUE(d.Load("{\\*\\lettrix " + Hex(object) + "}" + c.after, "", c.flags));
        const std::vector<TLXOTextObj*> objects = d.Objects();
        ASSERT_EQ(objects.size(), c.objects);
        // With the object skipped, the one entry left is the standard picture, which has neither
        // the name nor the size checked here.
        if (!(c.flags & kLoadNoEngineObjects)) {
            EXPECT_EQ(objects[0]->GetObject()->ObjName, "Chart");
            EXPECT_EQ(objects[0]->GetWidth(), 300);
            EXPECT_EQ(objects[0]->Source, "Chart");
        }
    }
}

// Five bytes that form no engine object count as a failed picture, so the alternative after them
// is read, just as it is after a broken "\shppict".
TEST(RtfPictures, BrokenEngineObjectLetsTheAlternativeIn) {
    TFiles f;
    TPictDoc d;
    ASSERT_TRUE(d.Load("{\\*\\lettrix 1122334455}{\\nonshppict" + PngPict(f.png) + "}"));
    ASSERT_EQ(d.Objects().size(), 1u);
    EXPECT_EQ(d.Objects()[0]->GetObject()->CreatedForName, "PNG");
}

// A folder of its own under /tmp with a PNG file in it, removed at the end.
struct TTempFolder {
    TTempFolder() {
        // mkdtemp writes the unique name over the six X characters, so the pattern has to be an
        // array that can be changed and not a pointer to a literal.
        char pattern[] = "/tmp/rtfpictXXXXXX";
        path = mkdtemp(pattern);
    }
    ~TTempFolder() {
        // rmdir removes empty folders only, so the files go first. The list holds the names passed
        // to Write; a file put there by other means would keep the folder alive.
        for (const std::string& name : files) std::remove((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
    void Write(const std::string& name, const std::string& bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before a test starts loading.
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
        files.push_back(name);
    }
    std::string path;
    std::vector<std::string> files;
};

TEST(RtfPictures, IncludePictureLoadsTheFileBesideTheText) {
    TFiles f;
    TTempFolder folder;
    folder.Write("pic.png", f.png);
    struct Case {
        const char* name;
        std::string field;
        int32_t width, height, relX, relY, positionMode;
        uint8_t wrap;
    };
    // Backslashes are escaped twice, once for C++ and once for RTF, so the field itself sees
    // "\w500". A width or height of 0 stands for no switch given. "\pw9" is no wrap the reader
    // takes over, and the expected wrap stays 0.
    const Case cases[] = {
        {"own size from the content",
         "{\\field{\\*\\fldinst {INCLUDEPICTURE \"pic.png\" \\\\* MERGEFORMAT \\\\d}}}", 0, 0, 0, 0,
         0, 0},
        {"switches",
         "{\\field{\\*\\fldinst {INCLUDEPICTURE \"pic.png\" \\\\d \\\\w500 \\\\h400 \\\\pm1 "
         "\\\\px20 \\\\py30 \\\\pw2}}}",
         500, 400, 20, 30, 1, 2},
        {"with a result",
         "{\\field{\\*\\fldinst {INCLUDEPICTURE \"pic.png\" \\\\w700 \\\\pm2 \\\\px5 \\\\pw9}}"
         "{\\fldrslt old}}",
         700, 0, 5, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPictDoc d;
        // The field names the file without a folder, so the base path must be set before loading
        // and must end with the slash.
        d.doc.BasePath = folder.path + "/";
        ASSERT_TRUE(d.Load("a" + c.field + "b"));
        const std::vector<TLXOTextObj*> objects = d.Objects();
        ASSERT_EQ(objects.size(), 1u);
        TLXOTextObj* t = objects[0];
        EXPECT_EQ(t->Type, TLXOTextObjType::lxoobjImage);
        EXPECT_EQ(t->Source, "pic.png");
        ASSERT_NE(t->GetObject(), nullptr);
        EXPECT_EQ(t->GetObject()->StreamName, "pic.png");
        if (c.width) {
            EXPECT_EQ(t->GetWidth(), c.width);
        } else {
            EXPECT_EQ(t->GetWidth(), t->GetObject()->GetContentWidth());
            EXPECT_GT(t->GetWidth(), 0);
        }
        if (c.height) {
            EXPECT_EQ(t->GetHeight(), c.height);
        } else {
            EXPECT_GT(t->GetHeight(), 0);
        }
        EXPECT_EQ(t->GetPositionMode(), c.positionMode);
        EXPECT_EQ(t->RelX, c.relX);
        EXPECT_EQ(t->RelY, c.relY);
        EXPECT_EQ(t->Wrap, c.wrap);
    }
}

// Calls the reader's link step directly on a fresh object, with no file behind the name, so the
// object stays without an image while source and switches are still applied.
TEST(RtfPictures, LinkPictureCollapsesBackslashesAndReadsSwitches) {
    TPictDoc d;
    ASSERT_TRUE(d.Load("x"));
    TParagraph* p = d.Body()->FirstPar;
    TLXOTextObj* t = p->InsertNewObject(0, TLXOTextObjType::lxoobjImage, 0, false, false);
    // After C++ unescaping the path holds four backslashes and then two; each run shrinks to one.
    // "\h12x" reads digits up to the "x" and gives 12.
    d.reader.LinkPicture(t, "dir\\\\\\\\sub\\\\pic.png", "\\w\\h12x \\pm3 \\px9");
    EXPECT_EQ(t->Source, "dir\\sub\\pic.png");
    EXPECT_EQ(t->GetObject(), nullptr);
    // A switch without digits counts with 0; a position mode of 3 sets
    // nothing.
    EXPECT_EQ(t->GetWidth(), 0);
    EXPECT_EQ(t->GetHeight(), 12);
    EXPECT_EQ(t->GetPositionMode(), 0);
    // "\px9" has no effect here, because "\pm3" left the object in line and there is no position
    // for the offset to apply to.
    EXPECT_EQ(t->RelX, 0);
    // Starting from -1 shows that a switch that is not found still writes 0 to the output. A
    // number too large for 32 bits stops at the highest value and does not wrap around.
    int32_t v = -1;
    EXPECT_FALSE(TLXORTFReader::FindSwitchValue("\\q", v, "\\w1"));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(TLXORTFReader::FindSwitchValue("\\w", v, "a \\w99999999999"));
    EXPECT_EQ(v, INT32_MAX);
}

// The parameter is a sum of flags, 129 = 128 + 1, and gives behind-text and link-is-text. These
// are not the bits of "\lxoomode", where 1 and 128 mean paired and editable, so the two must not
// share a decoder.
TEST(RtfPictures, FieldObjectFlagsReachTheFieldObject) {
    TPictDoc d;
    ASSERT_TRUE(d.Load("{\\field\\lxoframeparam3\\lxomodeparam129{\\*\\fldinst MYFIELD}}"));
    ASSERT_EQ(d.Objects().size(), 1u);
    TLXOTextObj* t = d.Objects()[0];
    EXPECT_EQ(t->Frame, 3);
    EXPECT_TRUE(t->HasMode(M::lxomBehindText));
    EXPECT_TRUE(t->HasMode(M::lxomLinkIsText));
    EXPECT_FALSE(t->HasMode(M::lxomAlignRight));
}

// Each text has to load to the end without a read error and without leaving an object behind, even
// when groups are never closed. The complete RTF is passed here, since the broken structure is
// part of the input.
TEST(RtfPictures, HostileInputStaysInBounds) {
    TFiles f;
    // Three million digits are 1.5 million bytes of data; adding the "b" in a later case makes the
    // number of digits odd, so the last byte has just one half.
    const std::string longHex(3 * 1000 * 1000, 'a');
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"a billion bytes announced", "{\\rtf1 x{\\pict\\pngblip\\bin1000000000 abc}}"},
        {"a billion bytes outside a picture", "{\\rtf1 x\\bin1000000000 abc}"},
        {"a negative length", "{\\rtf1 x{\\pict\\pngblip\\bin-5 abc}y}"},
        {"hexadecimal data without end", "{\\rtf1 x{\\pict\\pngblip " + longHex},
        {"odd hexadecimal data", "{\\rtf1 x{\\pict\\pngblip " + longHex + "b}y}"},
        {"pictures never closed", "{\\rtf1 x{\\pict{\\pict{\\pict\\jpegblip 0102"},
        {"pictures nested", "{\\rtf1 x{\\pict\\pngblip{\\pict\\jpegblip{\\pict 0102}}}y}"},
        {"engine object garbage", "{\\rtf1 {\\*\\lettrix 110e0500ffffffff}{\\*\\lettrix zz}y}"},
        {"shape words everywhere",
         "{\\rtf1 \\shpleft-2147483648\\shpright2147483647\\shp"
         "{\\*\\shpinst\\shpinst{\\pict\\pngblip 00}}y}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPictDoc d;
        EXPECT_TRUE(d.LoadBytes(c.text));
        EXPECT_FALSE(d.reader.ReadError);
        EXPECT_EQ(d.Objects().size(), 0u);
    }
}

TEST(RtfPictures, FixtureWithPicturesAndAShape) {
    TPictDoc d;
    ASSERT_TRUE(d.LoadBytes(formats_dump::FixtureFile("pictures.rtf")));
    const std::vector<TLXOTextObj*> objects = d.Objects();
    // Fixes the number of objects first, as the loop and the checks below use indices up to 3.
    ASSERT_EQ(objects.size(), 4u);
    const char* kinds[] = {"PNG", "JPG", "WMF", "PNG"};
    for (size_t i = 0; i < objects.size(); ++i) {
        ASSERT_NE(objects[i]->GetObject(), nullptr) << i;
        EXPECT_EQ(objects[i]->GetObject()->CreatedForName, kinds[i]) << i;
    }
    EXPECT_EQ(objects[0]->GetWidth(), 1920);
    EXPECT_EQ(objects[0]->GetHeight(), 960);
    EXPECT_EQ(objects[0]->GetPositionMode(), 0);
    // The shape: beside its paragraph, from the column's left edge (the
    // margin of 1440), square wrap on both sides.
    TLXOTextObj* floating = objects[3];
    EXPECT_EQ(floating->GetPositionMode(), 1);
    // The shape's own left edge of 5760 plus the margin gives 7200.
    EXPECT_EQ(floating->RelX, 5760 + 1440);
    EXPECT_EQ(floating->RelY, 0);
    EXPECT_EQ(floating->Wrap, 4);
    EXPECT_EQ(floating->GetWidth(), 2880);
    EXPECT_EQ(d.doc.RTFVariables()->GetText("Company"), "Example Ltd");
}

TEST(TextObjectPackedForms, ModeAndFrameFromTheirPackedBits) {
    // The place in this list is the bit number in the packed form, so the order belongs to the
    // stored format: "\lxoomode8" reaches entry 3 and "\lxoomode65536" entry 16. A new mode has to
    // go at the end, and the loop's 19 has to follow.
    const M kBits[] = {M::lxomPaired,     M::lxomOpening,    M::lxomClosing,     M::lxomAnchorPar,
                       M::lxomAnchorPage, M::lxomDisplay1,   M::lxomDisplay2,    M::lxomEditable,
                       M::lxomProtected,  M::lxomAlignRight, M::lxomAlignCenter, M::lxomAutoName,
                       M::lxomInMargin,   M::lxomFixedPos,   M::lxomNoSizing,    M::lxomKeepAspect,
                       M::lxomBehindText, M::lxomNoAutoSize, M::lxomMailMerge};
    for (int32_t bit = 0; bit < 19; ++bit) {
        SCOPED_TRACE(bit);
        TLXOTextObj t;
        // Two modes are set beforehand to show what the call replaces. The announced mode has no
        // packed bit and survives, while the page anchor has one and is cleared, unless bit 4 sets
        // it again.
        t.Mode.Include(M::lxomAnnounced);
        t.Mode.Include(M::lxomAnchorPage);
        t.SetPackedMode(1 << bit);
        TLXOTextObjModes expected{M::lxomAnnounced, kBits[bit]};
        // Comparing whole sets catches extra modes too, which a check with HasMode would miss.
        EXPECT_EQ(t.Mode, expected);
    }
    TLXOTextObj t;
    // The frame keeps the low four bits: 1A is 16 + 10, and the 16 is dropped, which leaves 0A.
    t.SetPackedFrame(0x1A);
    EXPECT_EQ(t.Frame, 0x0A);
}

}  // namespace
}  // namespace rtfpictures_test
}  // namespace richtext
