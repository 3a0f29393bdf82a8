// Picture and shape objects: recognising image data, the data block and the
// native format, picture files and JPEG conversion, loading from addresses
// at once and on a thread, painting, and the model's picture services.
#include "richtext/formats/image.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/graphics/imagefile.h"
#include "platform/graphics/recording.h"
#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "platform/system/threads.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/shape.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/document.h"
#include "richtext/model/objenv.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/readpict.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_image_files.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtapp.h"
#include "platform/graphics/qt/qtcanvas.h"
#include "platform/graphics/qt/qtimage.h"

namespace richtext {
namespace image_test {
namespace {

using platform::TImageFileKind;
using testing::MakeEmf;
using testing::MakeWmf;
using testing::PatternFile;
using testing::PatternGif;
using testing::TEditFixture;
using testing::WmfRecords;

// Copies straight from the stream's memory instead of reading through its position, so a stream
// that has just been written needs no rewind and its position is not used.
std::string Bytes(const platform::TMemoryStream& s) {
    auto& stream = const_cast<platform::TMemoryStream&>(s);  // Size is not const
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.Size()));
}

// Leaves the stream holding exactly these bytes and rewound to 0. Without the rewind a reader
// would start behind the last byte written. Empty input skips the write and gives an empty stream.
void Fill(platform::TMemoryStream& s, const std::string& bytes) {
    s.Clear();
    if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    s.SetPosition(0);
}

// A document with the native format, the picture classes and Qt's codec.
struct TPictureDoc : TEditFixture {
    // SetImageCodec receives the address of the member codec, which is already built when this
    // body runs. The setting is global: with two fixtures alive, as in the round trips below, the
    // one built last supplies the codec.
    TPictureDoc() {
        platform::SetImageCodec(&codec);
        env.RegisterReaders({&TLETTRIXReader::Class()});
        env.RegisterWriters({&TLETTRIXWriter::Class()});
        env.RegisterObjectClasses({&TLXOOImage::Class(), &TLXOOShape::Class()});
    }
    // Takes the codec back before the member it points to is destroyed. As the setting is shared,
    // the first of several fixtures to go clears it for the others too, so no test should go on
    // painting or saving with an older one.
    ~TPictureDoc() { platform::SetImageCodec(nullptr); }
    // A picture of the document loaded from Data under Extension.
    std::unique_ptr<TLXOOImage> Picture(const std::string& extension, const std::string& data) {
        auto image = std::make_unique<TLXOOImage>(&doc);
        // Has to be set before the load, because the extension takes part in choosing how the data
        // is read. The result of the load is dropped here, so a test that needs a graphic checks
        // GetGraphic itself.
        image->FileExtension = extension;
        platform::TMemoryStream s;
        Fill(s, data);
        image->LoadFromStream(&s);
        return image;
    }
    // An image text object in a new paragraph holding Obj.
    TLXOTextObj* Embed(TLXOObject* obj, int32_t width = 1440, int32_t height = 1440) {
        // Callers pass a released or newly made object and do not free it afterwards. The new text
        // object goes to index 0, before the "x". Passing 0 for both extents leaves the size for a
        // later load to fill in.
        TParagraph* p = Add(u"x");
        TLXOTextObj* t = p->InsertNewObject(0, TLXOTextObjType::lxoobjImage, 0, false, false);
        t->SetObject(obj);
        t->Width = width;
        t->Height = height;
        return t;
    }
    platform::TQtImageCodec codec;
};

// An 8 by 6 picture; the sizes expected further down, such as 8 * 15, rest on these numbers. Tests
// compare the bytes of one call with those of another, so the same arguments must give the same
// file each time.
std::string Png() {
    return PatternFile(TImageFileKind::ifPNG, 8, 6);
}
std::string Jpeg() {
    return PatternFile(TImageFileKind::ifJPEG, 16, 8);
}
std::string Bmp() {
    return PatternFile(TImageFileKind::ifBMP, 4, 4);
}

TEST(PictureRecognition, TheExtensionDecidesBeforeTheSignature) {
    TPictureDoc fx;
    // extensionAfter is what the load leaves in FileExtension, and defaultExtension is what the
    // object itself proposes. kept tells whether the original bytes stay with the picture, and
    // pixels whether its graphic counts as a pixel graphic.
    struct Case {
        const char* name;
        const char* extension;
        std::string data;
        bool loaded;
        TLXOGraphicKind kind;
        const char* extensionAfter;
        const char* defaultExtension;
        bool kept;
        bool pixels;
    };
    // Only pictures recognised as PNG keep their bytes. A PNG named JPG still loads but counts as
    // JPEG and keeps its name, while a PNG named EMF is recognised for what it is and renamed PNG.
    // A GIF needs its extension: the same bytes without a name are refused, and the extension
    // stays empty.
    const Case cases[] = {
        {"png by name", "PNG", Png(), true, TLXOGraphicKind::gkPNG, "PNG", "PNG", true, true},
        {"png by signature", "", Png(), true, TLXOGraphicKind::gkPNG, "PNG", "PNG", true, true},
        {"png with a dot", ".png", Png(), true, TLXOGraphicKind::gkPNG, "PNG", "PNG", true, true},
        {"png data named JPG", "JPG", Png(), true, TLXOGraphicKind::gkJPEG, "JPG", "JPG", false,
         true},
        {"jpeg by JFIF", "", Jpeg(), true, TLXOGraphicKind::gkJPEG, "JPG", "JPG", false, true},
        {"gif by name", "GIF", PatternGif(6, 4), true, TLXOGraphicKind::gkGIF, "GIF", "BMP", false,
         true},
        {"gif unnamed", "", PatternGif(6, 4), false, TLXOGraphicKind::gkNone, "", "", false, false},
        {"bmp by signature", "", Bmp(), true, TLXOGraphicKind::gkBitmap, "BMP", "BMP", false, true},
        {"wmf", "WMF", MakeWmf(WmfRecords(0, 0, 100, 50), true, 1440, 720), true,
         TLXOGraphicKind::gkMetafile, "WMF", "WMF", false, false},
        {"emf", "emf", MakeEmf(2540, 1270, true), true, TLXOGraphicKind::gkMetafile, "emf", "EMF",
         false, false},
        {"png named EMF", "EMF", Png(), true, TLXOGraphicKind::gkPNG, "PNG", "PNG", true, true},
        {"four bytes", "PNG", std::string("\x89PNG", 4), false, TLXOGraphicKind::gkNone, "PNG",
         "PNG", false, false},
        {"text", "", "plain words, no picture", false, TLXOGraphicKind::gkNone, "", "", false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards the table itself: if a helper produced no data, the rows that expect a refusal
        // would pass for the wrong reason.
        ASSERT_FALSE(c.data.empty());
        auto image = std::make_unique<TLXOOImage>(&fx.doc);
        image->FileExtension = c.extension;
        platform::TMemoryStream s;
        Fill(s, c.data);
        EXPECT_EQ(image->LoadFromStream(&s), c.loaded ? 1 : 0);
        EXPECT_EQ(GraphicKindOf(image->GetGraphic()), c.kind);
        EXPECT_EQ(image->FileExtension, c.extensionAfter);
        EXPECT_EQ(image->GetDefaultExtension(), c.defaultExtension);
        // Where nothing is kept, KeptData must be empty and not hold a partial or converted copy,
        // so the comparison is against an empty string.
        EXPECT_EQ(Bytes(image->KeptData()), c.kept ? c.data : std::string());
        EXPECT_EQ(image->HasPixelGraphic(), c.pixels);
    }
}

TEST(PictureRecognition, FileTypesRotationAndGifSavedAsBmp) {
    TPictureDoc fx;
    TLXOOImage image(&fx.doc);
    // Types match in either case, and the class's own name counts as a type as well. The second
    // list shows that an empty type and the name of the sibling class are refused.
    for (const char* type : {"WMF", "emf", "Bmp", "GIF", "png", "JPG", "jpeg", "TLXOOImage"})
        EXPECT_TRUE(image.SupportsFileType(type)) << type;
    for (const char* type : {"TIF", "PICT", "", "TLXOOShape"})
        EXPECT_FALSE(image.SupportsFileType(type)) << type;
    // The lookup works by file type and by class name, over the two classes the fixture
    // registered.
    EXPECT_EQ(FindObjectClassFor(&fx.doc, "jpeg"), &TLXOOImage::Class());
    EXPECT_EQ(FindObjectClassFor(&fx.doc, "TLXOOShape"), &TLXOOShape::Class());
    // Angles are stored within 0 to 359: -90 + 360 = 270, 720 - 2 * 360 = 0, 450 - 360 = 90, and
    // 359 stays as it is.
    const std::pair<int32_t, int32_t> rotations[] = {{-90, 270}, {720, 0}, {450, 90}, {359, 359}};
    for (auto [set, stored] : rotations) {
        image.SetRotation(set);
        EXPECT_EQ(image.Rotation(), stored) << set;
    }
    // Saving a GIF writes a bitmap file and also changes FileExtension on the picture, so the name
    // has to be read after SaveData and not before. The written file still measures 6 by 4.
    auto gif = fx.Picture("GIF", PatternGif(6, 4));
    platform::TMemoryStream out;
    EXPECT_EQ(gif->SaveData(&out), 1);
    EXPECT_EQ(gif->FileExtension, "BMP");
    int32_t w = 0, h = 0;
    ASSERT_TRUE(platform::ReadImageFileSize(TImageFileKind::ifBMP, Bytes(out), w, h));
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
}

// ---- The data block and the native format ----

// The picture's data block read back into a new object.
std::unique_ptr<TLXOObject> ThroughBlock(TLXOObject& obj, TLXORTFDataCollection* doc,
                                         std::string* block = nullptr) {
    // The stream is handed to the reader without a SetPosition(0) in between, so the start of the
    // block has to be found again by one of the two calls. Tag, height, width and name are
    // required outputs that the tests do not use.
    platform::TMemoryStream s;
    obj.SaveWithHeader(&s);
    if (block) *block = Bytes(s);
    int32_t tag = 0, height = 0, width = 0;
    std::string name;
    return TLXOObject::LoadFromObjectStream(doc, &s, tag, height, width, name);
}

TEST(PictureDataBlock, PngAndJpegBytesComeBackUnchanged) {
    TPictureDoc fx;
    for (const auto& [extension, data] :
         {std::pair<std::string, std::string>{"PNG", Png()}, {"JPG", Jpeg()}}) {
        SCOPED_TRACE(extension);
        auto image = fx.Picture(extension, data);
        // Width and rotation are set after the load, so that the values found in the copy can only
        // have come through the block.
        image->WidthTW = 1200;
        image->SetRotation(90);
        std::string block;
        auto back = ThroughBlock(*image, &fx.doc, &block);
        auto* copy = dynamic_cast<TLXOOImage*>(back.get());
        ASSERT_NE(copy, nullptr);
        // The block ends with the three letters of the extension, a zero byte and then the
        // untouched file. For data of N bytes the tag therefore starts N + 4 bytes before the end.
        EXPECT_EQ(block.substr(block.size() - data.size() - 4, 4),
                  extension + std::string(1, '\0'));
        EXPECT_EQ(copy->WidthTW, 1200);
        EXPECT_EQ(copy->Rotation(), 90);
        platform::TMemoryStream saved;
        ASSERT_EQ(copy->SaveData(&saved), 1);
        EXPECT_EQ(Bytes(saved), data);
    }
}

TEST(PictureDataBlock, LinkedNamesLongClassNamesAndShapes) {
    TPictureDoc fx;
    // A linked picture saves an all-zero tag and no bytes, unless embedding
    // is forced.
    auto linked = fx.Picture("PNG", Png());
    // The name alone turns the loaded picture into a linked one. Its graphic and bytes are still
    // there, which is why the forced save below can write them.
    linked->StreamName = "logo.png";
    platform::TMemoryStream s;
    linked->SaveWithHeader(&s);
    const std::string block = Bytes(s);
    EXPECT_EQ(block.substr(block.size() - 4), std::string(4, '\0'));
    platform::TMemoryStream forced;
    linked->SaveWithHeader(&forced, true);
    // The forced block has to end with the complete PNG, so the file is compared with the same
    // number of bytes taken from the end.
    EXPECT_EQ(Bytes(forced).substr(Bytes(forced).size() - Png().size()), Png());

    // A class name of 99 characters (length 100) makes the whole block raw
    // data: its properties are not read; one of 98 is a header.
    for (const auto& [length, read] : {std::pair<int, bool>{99, false}, {98, true}}) {
        SCOPED_TRACE(length);
        TLXOOImage sized(&fx.doc);
        // A value other than the 0 expected below, so that reading these properties by mistake
        // would show up in WidthTW.
        sized.WidthTW = 777;
        platform::TMemoryStream props;
        sized.WriteToStream(&props);
        std::string raw;
        testing::PutU16(raw, kObjectStreamMarker);
        // The length word counts the closing zero byte: a name of 99 characters is written as 100,
        // one of 98 as 99. The ten letters of "TLXOOImage" are filled up with x, 89 or 88 of them,
        // to reach the wanted length.
        testing::PutU16(raw, static_cast<uint32_t>(length + 1));
        raw += "TLXOOImage" + std::string(static_cast<size_t>(length - 10), 'x') + '\0';
        raw += Bytes(props) + std::string("PNG") + '\0' + Png();
        TLXOOImage image(&fx.doc);
        platform::TMemoryStream rs;
        Fill(rs, raw);
        image.LoadData(&rs, false);
        // Neither length yields properties or a graphic, though for different reasons: 100 is not
        // taken as a header at all, and 99 is a header that names another class.
        EXPECT_EQ(image.WidthTW, 0);  // a longer name than "TLXOOImage" is no header of it
        EXPECT_EQ(image.GetGraphic(), nullptr);
        rs.SetPosition(0);
        // This is where the two lengths part: the header read from the start of the block is empty
        // for 99 characters and filled for 98. The rewind before it is needed because LoadData has
        // already read from the stream.
        EXPECT_EQ(TLXOObject::ReadStreamHeader(&rs).empty(), !read);
    }

    // A shape: "???" and no bytes; its properties come back.
    TLXOOShape shape(&fx.doc);
    shape.Color = 0x123456;
    platform::TPen pen;
    pen.Color = 0x0000FF;
    pen.Width = 3;
    pen.Style = platform::TPenStyle::psDot;
    shape.SetPen(pen);
    platform::TBrush brush;
    brush.Color = 0x00FF00;
    brush.Style = platform::TBrushStyle::bsCross;
    shape.SetBrush(brush);
    shape.Caption = "Note";
    shape.SetShape(TShapeType::stRoundSquare);
    std::string shapeBlock;
    auto back = ThroughBlock(shape, &fx.doc, &shapeBlock);
    // Comparing the very end of the block shows two things at once: the tag is there, and nothing
    // follows it.
    EXPECT_EQ(shapeBlock.substr(shapeBlock.size() - 4), std::string("???") + '\0');
    auto* copy = dynamic_cast<TLXOOShape*>(back.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Color, 0x123456);
    EXPECT_EQ(copy->GetPen().Color, 0x0000FF);
    EXPECT_EQ(copy->GetPen().Width, 3);
    EXPECT_EQ(copy->GetPen().Style, platform::TPenStyle::psDot);
    EXPECT_EQ(copy->GetBrush().Color, 0x00FF00);
    EXPECT_EQ(copy->GetBrush().Style, platform::TBrushStyle::bsCross);
    EXPECT_EQ(copy->Caption, "Note");
    EXPECT_EQ(copy->GetShape(), TShapeType::stRoundSquare);
}

// The format is named outright, so loading does not depend on recognising it from the data.
// Reading starts at the stream's current position, so callers hand the stream over rewound.
bool Load(TPictureDoc& into, platform::TMemoryStream& in) {
    TLXOLoadParams params;
    params.Stream = &in;
    params.Format = "LETTRIX";
    return into.doc.LoadFromStream(params);
}

int32_t Count(const std::vector<int32_t>& codes, int32_t code) {
    return static_cast<int32_t>(std::count(codes.begin(), codes.end(), code));
}

// The document saved in the native format and loaded into a new one; the
// embedded object of the first image text object read.
TLXOOCustomImage* ThroughPage(TPictureDoc& from, TPictureDoc& into, std::string* page = nullptr) {
    // Uses EXPECT although later steps depend on the results, because the ASSERT macros contain a
    // plain return and cannot stand in a function that returns a pointer. Callers check the result
    // for null instead.
    platform::TMemoryStream out;
    EXPECT_TRUE(from.doc.SaveToStream(from.body, out, 0, 0, "", "LETTRIX"));
    if (page) *page = Bytes(out);
    out.SetPosition(0);
    EXPECT_TRUE(Load(into, out));
    // Entries of TextObjects may be null, and so may the object inside one, so both are tested.
    // The returned object belongs to the document that was loaded, so the pointer is good only
    // while that fixture lives.
    for (TParagraph* p = into.doc.GetFirstPar(); p; p = p->NextParAllBlocks())
        for (TLXOTextObj* t : p->TextObjects())
            if (t && t->GetObject()) return dynamic_cast<TLXOOCustomImage*>(t->GetObject());
    return nullptr;
}

TEST(PictureNativeFormat, KeptBytesComeBackByteForByte) {
    // Lengths of every remainder by 3: the last base64 group is filled with
    // zero bits, which must not come back as bytes.
    for (int32_t extra = 0; extra < 3; ++extra) {
        SCOPED_TRACE(extra);
        TPictureDoc from, into;
        // The added letters lie behind the end of the PNG. The picture must still decode, and the
        // letters must come back with the kept bytes, since these are stored as they came and not
        // cut to the image.
        const std::string png = Png() + std::string(static_cast<size_t>(extra), 'z');
        from.Embed(from.Picture("PNG", png).release());
        TLXOOCustomImage* back = ThroughPage(from, into);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(Bytes(back->KeptData()), png);
        ASSERT_NE(back->GetGraphic(), nullptr);
    }
    // A picture loaded as JPEG has empty KeptData, as the recognition table shows, so this round
    // trip is compared through SaveData.
    TPictureDoc from, into;
    const std::string jpeg = Jpeg();
    from.Embed(from.Picture("JPG", jpeg).release());
    TLXOOCustomImage* back = ThroughPage(from, into);
    ASSERT_NE(back, nullptr);
    platform::TMemoryStream saved;
    back->SaveData(&saved);
    EXPECT_EQ(Bytes(saved), jpeg);
}

TEST(PictureNativeFormat, PagesWrittenWithFilledGroupsStillLoad) {
    TPictureDoc from, into;
    // A PNG whose data block does not end on a whole group.
    std::string png = Png();
    platform::TMemoryStream block;
    // Lengthens the file until the block leaves a remainder by 3. One more byte turns a remainder
    // of 0 into 1, so the second pass at the latest ends the loop.
    for (;;) {
        block.Clear();
        from.Picture("PNG", png)->SaveWithHeader(&block);
        if (block.Size() % 3 != 0) break;
        png += "z";
    }
    // Either 1 or 2, as the loop has excluded 0. It tells how many bytes of the last base64 group
    // are real.
    const size_t rest = static_cast<size_t>(block.Size() % 3);
    from.Embed(from.Picture("PNG", png).release());
    std::string page;
    ASSERT_NE(ThroughPage(from, into, &page), nullptr);
    // The older writer ended the data with a whole group of four
    // characters, the missing ones zero bits ("A"), and no "=".
    const size_t end = page.find("-->", page.find("lxovcl-binary"));
    ASSERT_NE(end, std::string::npos);
    // A remainder of 1 byte is written as two characters and needs two more for a group of four; a
    // remainder of 2 bytes takes three characters and needs one. Both are 3 - rest.
    page.insert(end, std::string(3 - rest, 'A'));
    TPictureDoc older;
    platform::TMemoryStream in;
    Fill(in, page);
    ASSERT_TRUE(Load(older, in));
    TLXOOCustomImage* back = nullptr;
    for (TParagraph* p = older.doc.GetFirstPar(); p && !back; p = p->NextParAllBlocks())
        for (TLXOTextObj* t : p->TextObjects())
            if (t && t->GetObject()) back = dynamic_cast<TLXOOCustomImage*>(t->GetObject());
    ASSERT_NE(back, nullptr);
    // Each added "A" decodes to one more zero byte. The reader cannot tell these from data, so
    // they stay at the end of the kept bytes: two for a remainder of 1, one for a remainder of 2.
    // The picture decodes all the same.
    EXPECT_EQ(Bytes(back->KeptData()), png + std::string(3 - rest, '\0'));
    EXPECT_NE(back->GetGraphic(), nullptr);
}

// ---- Files and JPEG ----

class PictureFiles : public ::testing::Test {
  protected:
    // The process id keeps test runs going on at the same time out of each other's folder. The
    // folder is only named here, not created: the tests reach it through SaveAsFile first, which
    // has to make it.
    PictureFiles() {
        folder = platform::IncludeTrailingPathDelimiter(platform::GetTempDirectory()) +
                 "pictfiles_" + std::to_string(::getpid()) + "/";
    }
    ~PictureFiles() override {
        // The list may name a file twice, or one a test has already deleted; a failing remove is
        // ignored. rmdir takes away an empty folder only, so a test that creates files has to go
        // through Save for the folder to disappear.
        for (const std::string& f : written) std::remove(f.c_str());
        ::rmdir(folder.c_str());
    }
    static std::string FileText(const std::string& path) {
        platform::TFileStream f(path, platform::fmOpenRead);
        std::string text(static_cast<size_t>(f.Size()), '\0');
        f.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
        return text;
    }
    // "page.htm" supplies the stem and the pattern a four-digit number, which with the picture's
    // extension gives page_0001.PNG. The path is noted for removal even when it comes from the
    // cache.
    std::string Save(TLXOOCustomImage& image, bool convert = false) {
        std::string path;
        EXPECT_TRUE(image.SaveAsFile(folder, "page.htm", "_%.4d", convert, nullptr, path));
        written.push_back(path);
        return path;
    }
    TPictureDoc fx;
    std::string folder;
    std::vector<std::string> written;
};

TEST_F(PictureFiles, NumberedNamesAndTheCacheThatForgetsChangedData) {
    auto one = fx.Picture("PNG", Png());
    auto two = fx.Picture("PNG", Png());
    EXPECT_EQ(Save(*one), folder + "page_0001.PNG");
    // Equal bytes in another object are not shared: the second picture gets a file of its own
    // under the next number.
    EXPECT_EQ(Save(*two), folder + "page_0002.PNG");
    EXPECT_EQ(FileText(folder + "page_0001.PNG"), Png());
    EXPECT_EQ(one->GetDisplayText(), " [" + folder + "page_0001.PNG] ");
    // Unchanged: the cached file again, not written anew.
    std::remove((folder + "page_0002.PNG").c_str());
    // With page_0002.PNG deleted, that number is free again, so a picture written anew would come
    // out under it. Getting 0001 back shows that the cached name was used.
    EXPECT_EQ(Save(*one), folder + "page_0001.PNG");
    // New data: a new file with the new bytes.
    platform::TMemoryStream jpeg;
    Fill(jpeg, Jpeg());
    one->FileExtension = "JPG";
    ASSERT_EQ(one->LoadFromStream(&jpeg), 1);
    const std::string renewed = Save(*one);
    // The number starts at 1 again because page_0001.JPG is not taken; only a file of the same
    // full name pushes the number up.
    EXPECT_EQ(renewed, folder + "page_0001.JPG");
    EXPECT_EQ(FileText(renewed), Jpeg());
    // Converted to JPEG: the file holds the JPEG bytes under "JPEG".
    auto bmp = fx.Picture("BMP", Bmp());
    EXPECT_EQ(Save(*bmp), folder + "page_0001.BMP");
    auto other = fx.Picture("BMP", Bmp());
    EXPECT_EQ(Save(*other), folder + "page_0002.BMP");
    auto bmp2 = fx.Picture("BMP", Bmp());
    const std::string converted = Save(*bmp2, true);
    EXPECT_EQ(converted, folder + "page_0001.JPEG");
    bmp = std::move(bmp2);
    // Conversion works on the picture and not just on the file: the JPEG bytes end up as its kept
    // data, and the file holds the same ones. Hence the comparison after bmp2 has moved into bmp.
    EXPECT_EQ(FileText(converted), Bytes(bmp->KeptData()));
    EXPECT_EQ(platform::ImageKindOfData(FileText(converted)), TImageFileKind::ifJPEG);
}

// A picture with nothing to write (no graphic, or a graphic whose file form
// needs the codec while none is installed) fails to export and leaves no
// file behind, also when asked again.
TEST_F(PictureFiles, APictureWithoutBytesWritesNoFile) {
    auto empty = std::make_unique<TLXOOImage>(&fx.doc);
    empty->FileExtension = "PNG";
    // Loaded while the codec is still installed, so that it has a graphic. Only the saving further
    // down runs without the codec.
    auto gif = fx.Picture("GIF", PatternGif(4, 4));
    ASSERT_NE(gif->GetGraphic(), nullptr);
    platform::SetImageCodec(nullptr);
    for (TLXOOImage* image : {empty.get(), gif.get(), empty.get()}) {
        // Starts with a wrong value to show that a failed export clears the path instead of
        // leaving the caller's old one standing.
        std::string path = "stale";
        EXPECT_FALSE(image->SaveAsFile(folder, "page.htm", "_%.4d", false, nullptr, path));
        EXPECT_EQ(path, "");
        EXPECT_EQ(image->GetDisplayText(), " [] ");
        for (const char* name : {"page_0001.PNG", "page_0001.BMP", "page_0001.GIF"})
            EXPECT_FALSE(platform::FileExists(folder + name)) << name;
    }
    // With the codec the same picture is written as a bitmap file.
    platform::SetImageCodec(&fx.codec);
    // A failure must not be remembered: the same object exports once the codec is back, and it
    // gets number 1 because the failed tries used up none. The extension is BMP because a GIF is
    // saved as a bitmap.
    EXPECT_EQ(Save(*gif), folder + "page_0001.BMP");
    EXPECT_EQ(platform::ImageKindOfData(FileText(folder + "page_0001.BMP")), TImageFileKind::ifBMP);
}

TEST(PictureJpeg, ConvertToJpegTakesRasterPicturesOnly) {
    TPictureDoc fx;
    struct Case {
        const char* name;
        std::string extension;
        std::string data;
        bool converted;
    };
    // Of these only the bitmap is converted. GIF and PNG hold pixels too but are refused, and so
    // are both kinds of metafile, even the one that contains nothing but a raster image.
    const Case cases[] = {
        {"bitmap", "BMP", Bmp(), true},
        {"gif kept as its extension says", "GIF", PatternGif(4, 4), false},
        {"png", "PNG", Png(), false},
        {"vector metafile", "EMF", MakeEmf(2540, 2540, true), false},
        {"raster metafile not played back", "EMF", MakeEmf(2540, 2540, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = fx.Picture(c.extension, c.data);
        ASSERT_NE(image->GetGraphic(), nullptr);
        platform::TMemoryStream out;
        EXPECT_EQ(image->ConvertToJpeg(image->FileExtension, out), c.converted);
        // Checks the output as well as the result: a refusal must not leave JPEG data in the
        // stream.
        EXPECT_EQ(platform::ImageKindOfData(Bytes(out)) == TImageFileKind::ifJPEG, c.converted);
        if (c.converted) {
            EXPECT_EQ(image->FileExtension, "JPEG");
        }
    }
    auto raster = fx.Picture("EMF", MakeEmf(100, 100, false));
    // The last argument of MakeEmf makes the difference here: with false the file counts as raster
    // only, with true it does not.
    EXPECT_TRUE(raster->IsRasterOnlyMetafile());
    auto vector = fx.Picture("EMF", MakeEmf(100, 100, true));
    EXPECT_FALSE(vector->IsRasterOnlyMetafile());
    // PrepareData keeps the JPEG bytes, which the picture then saves.
    auto bmp = fx.Picture("BMP", Bmp());
    // Does the conversion in place: afterwards the extension is JPEG and SaveData hands out the
    // kept bytes instead of encoding a second time.
    bmp->PrepareData();
    EXPECT_EQ(bmp->FileExtension, "JPEG");
    platform::TMemoryStream saved;
    bmp->SaveData(&saved);
    EXPECT_EQ(Bytes(saved), Bytes(bmp->KeptData()));
}

// ---- Loading from addresses ----

// Request hooks over a map of addresses; a request may be held until
// released.
struct TFakeWeb {
    // The hooks sit in one global record and capture this object, so it must outlive every request
    // that uses them. Loads on a thread call them from there, which is why counters, pages and
    // statuses are guarded by the lock.
    TFakeWeb() {
        TLXOUrlRequestHooks& h = UrlRequestHooks();
        // The handle is a string on the heap that Request fills, Read copies from and Close
        // deletes. Each opened handle therefore needs exactly one Close, which the tests check by
        // comparing the counts.
        h.Open = [this](const std::string&, TLXORTFDataCollection*) -> void* {
            std::lock_guard<std::mutex> g(lock);
            ++opened;
            return reinterpret_cast<void*>(new std::string());
        };
        h.Request = [this](void* handle, const std::string& url, int32_t) -> int32_t {
            // A unique_lock, because waiting has to let go of the mutex; otherwise neither Release
            // nor WaitForRequest could get in while a request is held. The notification may come
            // before the count goes up, since the woken thread cannot look at it until the lock is
            // free.
            std::unique_lock<std::mutex> g(lock);
            requested.notify_all();
            ++requests;
            wake.wait(g, [this] { return !hold; });
            *static_cast<std::string*>(handle) = pages[url];
            // An address without a page gets an empty entry through operator[] and so reports a
            // length of 0.
            return static_cast<int32_t>(pages[url].size());
        };
        h.Read = [](void* handle, void* buffer, int32_t length) -> int32_t {
            const std::string& page = *static_cast<std::string*>(handle);
            // Keeps no position: each call copies from the start of the page, at most as much as
            // it holds. That suits a caller who asks for the reported length in one call.
            const int32_t n = std::min<int32_t>(length, static_cast<int32_t>(page.size()));
            std::memcpy(buffer, page.data(), static_cast<size_t>(n));
            return n;
        };
        h.Close = [this](void* handle) {
            std::lock_guard<std::mutex> g(lock);
            ++closed;
            delete static_cast<std::string*>(handle);
        };
        h.Status = [this](int32_t kind, const std::string& url) {
            std::lock_guard<std::mutex> g(lock);
            statuses.push_back(std::to_string(kind) + " " + url);
        };
    }
    // Puts empty hooks back, so that nothing calls into a destroyed object and the test without an
    // Open hook really finds none.
    ~TFakeWeb() { UrlRequestHooks() = TLXOUrlRequestHooks(); }
    void Release() {
        std::lock_guard<std::mutex> g(lock);
        hold = false;
        wake.notify_all();
    }
    void WaitForRequest() {
        std::unique_lock<std::mutex> g(lock);
        // The condition is tested before sleeping, so a request that came in before this call is
        // not missed.
        requested.wait(g, [this] { return requests > 0; });
    }
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable requested;
    std::map<std::string, std::string> pages;
    std::vector<std::string> statuses;
    bool hold = false;
    int32_t opened = 0, closed = 0, requests = 0;
};

// Runs the main thread's hand-over until Done or a few seconds passed.
template <class Done>
bool RunHandOver(Done done) {
    // Has to run on the main thread, where CheckSynchronize carries out the calls queued by load
    // threads. The limit is 500 rounds of 5 ms, at least 2.5 seconds. done is called many times,
    // the last time after the loop, so it must not change anything.
    for (int i = 0; i < 500 && !done(); ++i) {
        platform::CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(PictureUrl, WithoutTheOpenHookNothingLoads) {
    TPictureDoc fx;
    TLXOOImage image(&fx.doc);
    EXPECT_FALSE(image.LoadFromURL(&fx.doc, false, "http://host/a.png"));
    EXPECT_FALSE(image.LoadFromURL(&fx.doc, true, "http://host/a.png"));
    EXPECT_EQ(image.LoadThread(), nullptr);
}

TEST(PictureUrl, AtOnceLoadsPicturesAndRefusesMarkup) {
    TPictureDoc fx;
    TFakeWeb web;
    web.pages["http://host/a.png"] = Png();
    web.pages["http://host/missing.png"] = "<html><body>404 Not Found</body></html>";
    TLXOOImage image(&fx.doc);
    EXPECT_TRUE(image.LoadFromURL(&fx.doc, false, "http://host/a.png"));
    EXPECT_EQ(image.FileName, "http://host/a.png");
    EXPECT_EQ(image.Location, "http://host/a.png");
    EXPECT_EQ(Bytes(image.KeptData()), Png());
    // The natural size is taken over at 15 units per pixel: 8 pixels give 120.
    EXPECT_EQ(image.WidthTW, 8 * 15);
    TLXOOImage error(&fx.doc);
    EXPECT_FALSE(error.LoadFromURL(&fx.doc, false, "http://host/missing.png"));
    EXPECT_EQ(error.GetGraphic(), nullptr);
    // The refused page is opened, reported and closed just like the good one, so a refusal does
    // not leave a handle behind.
    EXPECT_EQ(web.opened, 2);
    EXPECT_EQ(web.closed, 2);
    EXPECT_EQ(web.statuses,
              (std::vector<std::string>{"2 http://host/a.png", "2 http://host/missing.png"}));
}

TEST(PictureUrl, OnItsThreadTheFinishSizesWaitingObjects) {
    TPictureDoc fx;
    TFakeWeb web;
    web.pages["http://host/b.png"] = Png();
    auto* image = new TLXOOImage(&fx.doc);
    image->FileName = "http://host/b.png";
    // Zero extents and the missing-data mode set by hand make this an object that waits for its
    // picture; the finish then has to supply 120 by 90 and clear the mode.
    TLXOTextObj* t = fx.Embed(image, 0, 0);
    t->Mode.Include(TLXOTextObjMode::lxomDataMissing);
    // Counted before the load, because putting the object in may already have sent such codes.
    // Only an increase counts.
    const int32_t notified = Count(fx.engine.Codes, 1006);
    ASSERT_TRUE(image->LoadFromURL(&fx.doc, true, "http://host/b.png"));
    ASSERT_NE(image->LoadThread(), nullptr);
    // The thread pointer goes back to null during the hand-over on the main thread, so it can be
    // tested for non-null just above without racing against a quick load.
    ASSERT_TRUE(RunHandOver([&] { return image->LoadThread() == nullptr; }));
    EXPECT_EQ(Bytes(image->KeptData()), Png());
    EXPECT_EQ(t->Width, 8 * 15);
    EXPECT_EQ(t->Height, 6 * 15);
    EXPECT_FALSE(t->HasMode(TLXOTextObjMode::lxomDataMissing));
    EXPECT_GT(Count(fx.engine.Codes, 1006), notified);
    EXPECT_EQ(ImageLoadCount(), 0);
    EXPECT_EQ(web.closed, 1);
}

TEST(PictureUrl, APictureFreedWhileItsThreadRuns) {
    TPictureDoc fx;
    TFakeWeb web;
    web.pages["http://host/c.png"] = Png();
    // Set before the load starts, so the thread is sure to stop inside its request and the picture
    // can be freed at a known moment.
    web.hold = true;
    auto image = std::make_unique<TLXOOImage>(&fx.doc);
    image->FileName = "http://host/c.png";
    ASSERT_TRUE(image->LoadFromURL(&fx.doc, true, "http://host/c.png"));
    web.WaitForRequest();
    EXPECT_EQ(ImageLoadCount(), 1);
    image.reset();
    // Freeing the picture takes its load off the count at once, although the thread is still held
    // in its request. After the release the thread must finish and close its handle without
    // touching the picture.
    EXPECT_EQ(ImageLoadCount(), 0);
    web.Release();
    ASSERT_TRUE(RunHandOver([&] {
        // closed is written on the load thread, so it is read under the same lock.
        std::lock_guard<std::mutex> g(web.lock);
        return web.closed == 1;
    }));
    EXPECT_EQ(ImageLoadCount(), 0);
    // A second load ends the first thread before it starts its own.
    web.hold = false;
    TLXOOImage again(&fx.doc);
    again.FileName = "http://host/c.png";
    ASSERT_TRUE(again.LoadFromURL(&fx.doc, true, "http://host/c.png"));
    ASSERT_TRUE(again.LoadFromURL(&fx.doc, true, "http://host/c.png"));
    // One handle from the freed picture and one from each of the two loads here make 3. The load
    // that was replaced has to close its handle as well.
    ASSERT_TRUE(RunHandOver([&] { return again.LoadThread() == nullptr && web.closed == 3; }));
    EXPECT_NE(again.GetGraphic(), nullptr);
    EXPECT_EQ(ImageLoadCount(), 0);
}

// ---- Painting ----

// A recording canvas whose images fail.
class TFailingCanvas : public platform::TRecordingCanvas {
  public:
    TFailingCanvas() : TRecordingCanvas(96, 96) {}

  protected:
    // Only images fail; other drawing would still be recorded.
    void DeviceStretchBitmap(const platform::TDeviceImage&) override {
        throw platform::Exception("no room for the picture");
    }
};

TEST(PicturePaint, RecordedImagesRotationsAndFailures) {
    TPictureDoc fx;
    auto png = fx.Picture("PNG", Png());  // 8 x 6 pixels
    png->WidthTW = 8 * 15;
    png->HeightTW = 6 * 15;
    platform::TRecordingCanvas canvas(96, 96);
    png->Paint(&canvas, platform::TRect{10, 10, 50, 40}, 0, 0);
    ASSERT_EQ(canvas.Records().size(), 1u);
    EXPECT_EQ(platform::FormatCanvasRecord(canvas.Records()[0]),
              "Image [10,10,50,40] from [0,0,8,6] of 8x6 nearest");
    // Turned by 90 degrees: the content fitted into the swapped extents
    // (30 x 40: 30 x 22) about the rectangle's centre.
    canvas.ClearRecords();
    // The 40 by 30 rectangle has its centre at (30,25). At the swapped width of 30 the height is
    // 30 * 6 / 8 = 22, rounded down. Placed about the centre this gives left 30 - 15 = 15 and top
    // 25 - 11 = 14, so right 45 and bottom 36.
    png->SetRotation(90);
    png->Paint(&canvas, platform::TRect{10, 10, 50, 40}, 0, 0);
    ASSERT_EQ(canvas.Records().size(), 1u);
    EXPECT_EQ(platform::FormatCanvasRecord(canvas.Records()[0]),
              "Image [15,14,45,36] from [0,0,8,6] of 8x6 nearest turned 90 about (30,25)");
    // Whatever state was saved for the turn has been restored, so later drawing on the canvas is
    // not turned along.
    EXPECT_EQ(canvas.SaveDepth(), 0);
    // A failure marks the picture, which then stays blank.
    TFailingCanvas failing;
    // The exception from the canvas must not leave Paint; it only sets the mark. The empty record
    // list below shows that the mark holds on a working canvas too.
    png->Paint(&failing, platform::TRect{0, 0, 8, 6}, 0, 0);
    EXPECT_TRUE(png->PaintFailed());
    canvas.ClearRecords();
    png->Paint(&canvas, platform::TRect{0, 0, 8, 6}, 0, 0);
    EXPECT_TRUE(canvas.Records().empty());
}

TEST(PicturePaint, MetafilesThatCannotPlayBackAreOutlinedInRed) {
    TPictureDoc fx;
    struct Case {
        const char* name;
        std::string extension;
        std::string data;
        int32_t modes;
        platform::TRect rect;
        const char* trace;
    };
    // Colours are printed with blue first, so #0000FF is red. The outline follows the whole target
    // rectangle and leaves its inside clear; the 5 by 5 target in the last row draws nothing at
    // all.
    const char* outline = "Rectangle [20,20,60,50] pen solid 1 #0000FF cosmetic brush clear\n";
    const Case cases[] = {
        {"wmf",
         "WMF",
         MakeWmf(WmfRecords(0, 0, 100, 50), true, 1440, 720),
         0,
         {20, 20, 60, 50},
         outline},
        {"emf in the editor",
         "EMF",
         MakeEmf(2540, 1270, true),
         kImagePaintInEditor,
         {20, 20, 60, 50},
         outline},
        {"emf for PDF through a bitmap",
         "EMF",
         MakeEmf(2540, 1270, true),
         kImagePaintDestIsPDF | kImagePaintMetaAsBitmap,
         {20, 20, 60, 50},
         outline},
        {"too small to paint", "EMF", MakeEmf(2540, 1270, true), 0, {20, 20, 25, 25}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = fx.Picture(c.extension, c.data);
        platform::TRecordingCanvas canvas(96, 96);
        image->Paint(&canvas, c.rect, c.modes, 0);
        EXPECT_EQ(canvas.Trace(), c.trace);
        // Drawing the outline does not count as a failure, so the picture is not blanked for later
        // paints as it is after an exception.
        EXPECT_FALSE(image->PaintFailed());
    }
}

TEST(PicturePaint, JpegForPdfHandsItsBytesOverOnce) {
    TPictureDoc fx;
    auto jpeg = fx.Picture("JPG", Jpeg());
    platform::TRecordingCanvas canvas(96, 96);
    jpeg->Paint(&canvas, platform::TRect{0, 0, 16, 8}, kImagePaintDestIsPDF, 0);
    jpeg->Paint(&canvas, platform::TRect{0, 10, 16, 18}, kImagePaintDestIsPDF, 0);
    std::vector<uint32_t> tags;
    int32_t images = 0;
    for (const platform::TCanvasRecord& r : canvas.Records()) {
        if (r.Kind == platform::TCanvasRecordKind::rkComment) tags.push_back(r.Tag);
        if (r.Kind == platform::TCanvasRecordKind::rkImage) ++images;
    }
    // Two paints give tag 2001 twice but 3001 only once, and first: the data goes out with the
    // first paint, and the second does without it. Both still draw their image, hence the count of
    // 2.
    EXPECT_EQ(tags, (std::vector<uint32_t>{3001, 2001, 2001}));
    EXPECT_EQ(images, 2);
    const platform::TCanvasRecord& data = canvas.Records()[0];
    // The file follows unchanged after the first 16 bytes of the record, which are skipped here.
    EXPECT_EQ(std::string(data.Data.begin() + 16, data.Data.end()), Jpeg());
}

// The colour of a Qt bitmap's pixel as 0x00BBGGRR.
platform::TColor At(const platform::TBitmap& b, int32_t x, int32_t y) {
    // The top byte is masked off so that the comparison is on the three colour bytes alone.
    return b.Pixel(x, y) & 0xFFFFFF;
}

TEST(PicturePaint, ThroughTheQtBackendStretchedAndTurned) {
    // Needed before the first Qt bitmap is painted on, as Qt's drawing relies on an application
    // object.
    platform::EnsureQtApplication();
    TPictureDoc fx;
    auto png = fx.Picture("PNG", PatternFile(TImageFileKind::ifPNG, 20, 20));
    // 20 pixels at 15 units each. Picture and target are both square, so a quarter turn fills the
    // same area and the sample points can stay where they are.
    png->WidthTW = png->HeightTW = 300;
    struct Case {
        int32_t rotation;
        platform::TColor topLeft, topRight, bottomLeft, bottomRight;
    };
    // Turns run clockwise: the red corner is top left at 0, top right at 90 and bottom left at
    // 270.
    const Case cases[] = {
        {0, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF},
        {90, 0xFF0000, 0x0000FF, 0x00FFFF, 0x00FF00},
        {270, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        platform::TQtBitmap bitmap;
        bitmap.SetSize(60, 60);
        png->SetRotation(c.rotation);
        png->Paint(&bitmap.Canvas(), platform::TRect{10, 10, 50, 50}, 0, 0);
        // The samples lie 5 pixels inside the corners of the 40 by 40 target, well away from the
        // edges where stretching could mix colours. The point (5,5) lies outside it and must stay
        // white.
        EXPECT_EQ(At(bitmap, 15, 15), c.topLeft);
        EXPECT_EQ(At(bitmap, 45, 15), c.topRight);
        EXPECT_EQ(At(bitmap, 15, 45), c.bottomLeft);
        EXPECT_EQ(At(bitmap, 45, 45), c.bottomRight);
        EXPECT_EQ(At(bitmap, 5, 5), 0xFFFFFF);
    }
}

// ---- Shapes ----

TEST(ShapePaint, FiguresOverTheEdgeCases) {
    TPictureDoc fx;
    struct Case {
        TShapeType shape;
        int32_t pen;
        platform::TRect rect;
        const char* figure;  // the record after the background
    };
    // Square and circle use the shorter side and are centred: in 40 by 20 the square starts at (40
    // - 20) / 2 = 10, in 60 by 20 the circle at 20. A wide pen draws the figure in: at width 4 the
    // ellipse starts at 2 and spans 40 - 4 + 1 = 37, so it ends at 39. Pen width 0 still draws, as
    // a cosmetic line.
    const Case cases[] = {
        {TShapeType::stRectangle,
         1,
         {0, 0, 40, 20},
         "Rectangle [0,0,40,20] pen solid 1 #000000 brush solid #00FF00"},
        {TShapeType::stRectangle,
         0,
         {0, 0, 40, 20},
         "Rectangle [0,0,40,20] pen solid 1 #000000 cosmetic brush solid #00FF00"},
        {TShapeType::stSquare,
         1,
         {0, 0, 40, 20},
         "Rectangle [10,0,30,20] pen solid 1 #000000 brush solid #00FF00"},
        {TShapeType::stRoundRect,
         1,
         {0, 0, 40, 20},
         "RoundRect [0,0,40,20] corner 5x5 pen solid 1 #000000 brush solid #00FF00"},
        {TShapeType::stEllipse,
         4,
         {0, 0, 40, 20},
         "Ellipse [2,2,39,19] pen solid 4 #000000 brush solid #00FF00"},
        {TShapeType::stCircle,
         1,
         {0, 0, 60, 20},
         "Ellipse [20,0,40,20] pen solid 1 #000000 brush solid #00FF00"},
        {TShapeType::stParenteseLeft,
         1,
         {0, 0, 10, 20},
         "Polyline (0,0) (9,0) (9,19) (0,19) pen solid 1 #000000"},
        {TShapeType::stParenteseRight,
         2,
         {0, 0, 10, 20},
         "Polyline (9,1) (1,1) (1,18) (9,18) pen solid 2 #000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.figure);
        TLXOOShape shape(&fx.doc);
        shape.Color = 0xFFFFFF;
        shape.SetShape(c.shape);
        // GetPen and GetBrush give access to the shape's own objects, so changes made through them
        // count without a call to SetPen or SetBrush.
        shape.GetPen().Width = c.pen;
        shape.GetBrush().Color = 0x00FF00;
        platform::TRecordingCanvas canvas(96, 96);
        shape.Paint(&canvas, c.rect, 0, 0);
        // Exactly two: the background over the whole rectangle comes first, then the figure. An
        // empty caption adds no record.
        ASSERT_EQ(canvas.Records().size(), 2u);
        EXPECT_EQ(platform::FormatCanvasRecord(canvas.Records()[0]),
                  "FillRect [" + std::to_string(c.rect.Left) + "," + std::to_string(c.rect.Top) +
                      "," + std::to_string(c.rect.Right) + "," + std::to_string(c.rect.Bottom) +
                      "] brush solid #FFFFFF");
        EXPECT_EQ(platform::FormatCanvasRecord(canvas.Records()[1]), c.figure);
    }
}

TEST(ShapePaint, CaptionsTransparencyAndNoRepaint) {
    TPictureDoc fx;
    TLXOOShape shape(&fx.doc);
    shape.Transparent = true;
    platform::TRecordingCanvas canvas(96, 96);
    shape.Paint(&canvas, platform::TRect{0, 0, 40, 20}, 0, 0);
    EXPECT_EQ(canvas.Records().size(), 1u);  // the figure only: no background, no caption
    shape.Caption = "A caption far too long for the figure";
    canvas.ClearRecords();
    shape.Paint(&canvas, platform::TRect{0, 0, 60, 20}, 0, 0);
    ASSERT_EQ(canvas.Records().size(), 2u);
    const std::string text = platform::FormatCanvasRecord(canvas.Records()[1]);
    // rfind with position 0 can match only at the start, so this asks whether the record begins
    // with "Text ".
    EXPECT_EQ(text.rfind("Text ", 0), 0u) << text;
    // The dots directly before the closing quote show that the caption was shortened to fit the
    // figure.
    EXPECT_NE(text.find("...\""), std::string::npos) << text;
    // Changing the pen, brush or shape asks nobody to repaint.
    TLXOTextObj* t = fx.Embed(new TLXOOShape(&fx.doc));
    auto* embedded = static_cast<TLXOOShape*>(t->GetObject());
    // Taken after embedding, which may send codes of its own; the three setters below must add
    // none.
    const size_t before = fx.engine.Codes.size();
    platform::TPen pen;
    pen.Color = 0xFF;
    embedded->SetPen(pen);
    embedded->SetBrush(platform::TBrush());
    embedded->SetShape(TShapeType::stCircle);
    EXPECT_EQ(fx.engine.Codes.size(), before);
    EXPECT_EQ(embedded->GetPen().Color, 0xFF);
}

// ---- The model's picture services ----

TEST(PictureServices, GraphicsBecomeObjectsByTheirKind) {
    TPictureDoc fx;
    TLXOObjectEnv env(&fx.doc);
    struct Case {
        const char* name;
        std::function<platform::TGraphic*()> make;
        const char* className;
        const char* createdFor;
    };
    // A bitmap and a metafile become image objects named after a file type. A TImageFile gets the
    // plain base object with an empty name, even though it holds a PNG.
    const Case cases[] = {
        {"bitmap", [] { return testing::PatternBitmap(30, 15).release(); }, "TLXOOImage", "BMP"},
        {"metafile",
         [] {
             auto* m = new platform::TMetafile();
             m->SetSize(48, 24);
             return m;
         },
         "TLXOOImage", "EMF"},
        {"png file",
         [] {
             auto* f = new platform::TImageFile();
             (void)f->LoadFromBytes(Png());
             return f;
         },
         "TLXOObject", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::TGraphic* graphic = c.make();
        // Read before the call, because the graphic is handed over there: the test does not delete
        // it and afterwards looks only at the object's own graphic.
        const int32_t pixelW = graphic->Width();
        int32_t w = 0, h = 0;
        TLXOObject* obj = nullptr;
        ASSERT_TRUE(env.CreateObjectForGraphic(graphic, w, h, obj));
        std::unique_ptr<TLXOObject> owned(obj);
        EXPECT_EQ(obj->ClassName(), c.className);
        EXPECT_EQ(obj->CreatedForName, c.createdFor);
        // The extents go in as 0 and come back from the pixel size: 30 pixels give 450, 48 give
        // 720.
        EXPECT_EQ(w, pixelW * 15);
        ASSERT_NE(obj->GetGraphic(), nullptr);
        EXPECT_EQ(obj->GetGraphic()->Width(), pixelW);
    }
    // The base object writes and reads no RTF picture.
    TLXOObject plain(&fx.doc);
    EXPECT_FALSE(plain.CanWriteRTF());
    TLXOReadPictData pict(&fx.props);
    // Four bytes are put in so that the refusal below cannot be explained by missing data.
    pict.Data().WriteBuffer("abcd", 4);
    EXPECT_FALSE(plain.LoadFromRTFPicture(nullptr, pict));
    EXPECT_TRUE(TLXOOImage(&fx.doc).CanWriteRTF());
}

TEST(PictureServices, InsertingAndSettingGraphics) {
    TPictureDoc fx;
    TParagraph* p = fx.Add(u"ab");
    fx.Caret(p, 1);
    // Extents of 0 mean the natural size: 20 by 10 pixels become 300 by 150. The object lands at
    // the caret, index 1, between the two letters. The bitmap is released into the call, so the
    // test no longer owns it.
    TLXOTextObj* t =
        fx.doc.ObjectEnv()->InsertGraphic(testing::PatternBitmap(20, 10).release(), 0, 0, "s", "n");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(dynamic_cast<TLXOOImage*>(t->GetObject()), nullptr);
    EXPECT_EQ(t->Width, 300);
    EXPECT_EQ(t->Height, 150);
    EXPECT_EQ(p->ObjectAt(1), t);
    auto metafile = std::make_unique<platform::TImageFile>();
    ASSERT_TRUE(metafile->LoadFromBytes(MakeWmf(WmfRecords(0, 0, 10, 10), true, 1440, 1440),
                                        TImageFileKind::ifWMF));
    TLXOTextObj* other = p->InsertNewObject(0, TLXOTextObjType::lxoobjCustom, 0, false, false);
    // Here the graphic stays with the caller, whose unique_ptr frees it at the end, so the text
    // object must not take it over. The call also turns the custom object into an image object and
    // adds the new picture to the document's list.
    ASSERT_TRUE(other->SetGraphicObject(metafile.get(), nullptr));
    EXPECT_EQ(other->Type, TLXOTextObjType::lxoobjImage);
    ASSERT_NE(other->GetObject(), nullptr);
    EXPECT_EQ(other->GetObject()->CreatedForName, "WMF");
    EXPECT_EQ(other->GetObject()->GetFileExtension(), "WMF");
    EXPECT_EQ(other->Width, 1440);
    EXPECT_GE(fx.doc.Objects()->IndexOf(other->GetObject()), 0);
}

TEST(PictureServices, AParagraphTakesABackgroundPictureByItsSource) {
    TPictureDoc fx;
    const std::string folder = platform::IncludeTrailingPathDelimiter(platform::GetTempDirectory());
    const std::string file = "bgpict_" + std::to_string(::getpid()) + ".png";
    {
        // The inner block closes the file before it is read. Png() is called twice in the write,
        // which works because both calls give the same bytes.
        platform::TFileStream f(folder + file, platform::fmCreate);
        f.WriteBuffer(Png().data(), static_cast<int32_t>(Png().size()));
    }
    TParagraph* p = fx.Add(u"text");
    EXPECT_TRUE(p->SetObjectRef(file, folder));
    auto* picture = dynamic_cast<TLXOOImage*>(p->EmbeddedObject());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Bytes(picture->KeptData()), Png());
    EXPECT_GE(fx.doc.Objects()->IndexOf(picture), 0);
    EXPECT_FALSE(p->SetObjectRef("missing.png", folder));
    TLXOTextStyle loose(&fx.props);
    // The file still exists at this point, so the refusal comes from the style itself, which was
    // made from the properties alone. That is why the file is removed only afterwards.
    EXPECT_FALSE(loose.SetObjectRef(file, folder));
    std::remove((folder + file).c_str());
}

}  // namespace
}  // namespace image_test
}  // namespace richtext
