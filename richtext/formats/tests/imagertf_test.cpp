// The RTF forms of pictures: the picture groups a picture writes (golden
// texts for each kind, in line, positioned and linked, hexadecimal and
// binary), and the picture records it loads from, over the size rules and
// hostile values.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/imagefile.h"
#include "platform/system/streams.h"
#include "richtext/formats/image.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/readpict.h"
#include "richtext/model/tests/doc_doubles.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_image_files.h"

// After our own headers: Qt's keyword macros would rewrite them.
#include "platform/graphics/qt/qtimage.h"

namespace richtext {
namespace imagertf_test {
namespace {

using platform::TImageFileKind;
using testing::MakeEmf;
using testing::MakeWmf;
using testing::PatternFile;
using testing::PutU16;
using testing::PutU32;
using testing::WmfRecords;

// The string is built from pointer and size, not as a C string, so zero bytes inside pictures
// survive the copy.
std::string Bytes(const platform::TMemoryStream& s) {
    auto& stream = const_cast<platform::TMemoryStream&>(s);  // Size is not const
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<size_t>(stream.Size()));
}

// Two lower-case digits per byte, high half first: 0xAB gives "ab". The golden texts compare
// exactly, so the case matters. Looping with unsigned char keeps bytes from 0x80 up from becoming
// negative indexes into kDigits.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// The writer RTF output will be: here it writes one picture of a text
// object into a memory stream.
class TPictWriter : public TLXOCustomTextWriter {
  public:
    using TLXOCustomTextWriter::TLXOCustomTextWriter;
    // Binds the writer to a stream local to this call, has the object write itself, and returns
    // the text. Flush has to come before Bytes, or text still held by the writer would be absent
    // from the result. The stream is gone on return, so each call binds a new one.
    std::string Picture(TLXOTextObj* t, bool binary, const std::string& fileName = "") {
        platform::TMemoryStream out;
        Write(out, nullptr);
        Written = t->GetObject()->WriteRTF(this, t, binary, fileName);
        Flush();
        return Bytes(out);
    }
    // The result of WriteRTF in the last Picture call. A writer starts with false, which is why
    // the tests that look at it make a fresh one.
    bool Written = false;
};

// Reads the first picture group of RTF text into Pict the way the RTF reader
// fills it: the words, then the data decoded (hexadecimal) or taken as is
// ("\bin").
void ReadPict(const std::string& rtf, TLXOReadPictData& pict) {
    // The tests reuse one record, so values of the picture before must go first.
    pict.Clear();
    size_t at = rtf.find("\\pict");
    // A failed ASSERT leaves only this function, which must return void for it; the calling test
    // goes on with a cleared record.
    ASSERT_NE(at, std::string::npos);
    // Five characters: the backslash and "pict".
    at += 5;
    std::string hex;
    // The first closing brace ends the group, so nested groups are not followed. A brace among
    // binary bytes does no harm, since "\bin" jumps over its data.
    while (at < rtf.size() && rtf[at] != '}') {
        const char c = rtf[at];
        if (c != '\\') {
            // Line breaks and blanks between the digits are dropped; other characters are
            // collected as hexadecimal digits.
            if (c > ' ') hex += c;
            ++at;
            continue;
        }
        // Steps over the backslash; the letters from there to end are the word, and an optional
        // minus sign and digits after it are its number. "\picw120" splits into "picw" and 120.
        size_t end = ++at;
        while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
        const std::string word = rtf.substr(at, end - at);
        size_t digits = end;
        if (digits < rtf.size() && rtf[digits] == '-') ++digits;
        while (digits < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[digits])))
            ++digits;
        // A word without a number, such as "\pngblip", counts as 0.
        const int64_t value = digits > end ? std::stoll(rtf.substr(end, digits - end)) : 0;
        at = digits;
        if (word == "bin") {
            // Exactly one character parts the number from the data. Skipping more would eat
            // picture bytes that happen to be blanks.
            ++at;  // the space
            pict.Binary = true;
            pict.Data().WriteBuffer(rtf.data() + at, static_cast<int32_t>(value));
            // Raw bytes may contain '}' or a backslash, which the loop would take for the end of
            // the group or for a word.
            at += static_cast<size_t>(value);
            continue;
        }
        // A single space after a word ends the word and is no content.
        if (at < rtf.size() && rtf[at] == ' ') ++at;
        const int32_t v = static_cast<int32_t>(value);
        // Whole words are compared, so "\picwgoal" does not set Width as well. Words not listed
        // here are passed over without effect.
        if (word == "pngblip") pict.Kind = 4;
        if (word == "jpegblip") pict.Kind = 5;
        if (word == "emfblip") pict.Kind = 3;
        if (word == "wmetafile") {
            pict.Kind = 7;
            pict.MetafileMode = v;
        }
        if (word == "dibitmap") pict.Kind = 9;
        if (word == "wbitmap") pict.Kind = 10;
        if (word == "wbmbitspixel") pict.BitsPerPixel = v;
        if (word == "wbmplanes") pict.Planes = v;
        if (word == "wbmwidthbytes") pict.RowBytes = v;
        // One of the two words is enough to mark the size as given.
        if (word == "picw" || word == "pich") pict.SizeGiven = true;
        if (word == "picw") pict.Width = v;
        if (word == "pich") pict.Height = v;
        if (word == "picwgoal") pict.GoalWidth = v;
        if (word == "pichgoal") pict.GoalHeight = v;
        if (word == "shprotation") pict.Rotation = v;
    }
    if (!pict.Binary) {
        std::string bytes;
        // Digits are taken in pairs; an odd one at the end is dropped, so "abc" gives the single
        // byte 0xAB.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        if (!bytes.empty())
            pict.Data().WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    // Writing left the position at the end of the data.
    pict.Data().SetPosition(0);
}

// A document with the image codec installed and the picture classes registered. The codec is
// process-wide state that the destructor resets to null, so two of these must not be alive at the
// same time.
struct TRtfDoc : testing::TEditFixture {
    TRtfDoc() {
        platform::SetImageCodec(&codec);
        env.RegisterObjectClasses({&TLXOOImage::Class(), &TLXOOShape::Class()});
    }
    // The body of a destructor runs before the members are destroyed, so the global pointer is
    // cleared while codec still exists.
    ~TRtfDoc() { platform::SetImageCodec(nullptr); }
    // Puts a picture with the given file bytes into a new paragraph and returns its text object.
    // Width and height are the displayed size in twips and independent of the pixels: the tests
    // show 8 x 6 pixels at 1440 x 1080. Empty data gives an object that has no picture bytes.
    TLXOTextObj* Picture(const std::string& extension, const std::string& data, int32_t width,
                         int32_t height) {
        auto* image = new TLXOOImage(&doc);
        image->FileExtension = extension;
        platform::TMemoryStream s;
        s.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
        // WriteBuffer leaves the position behind the data, and the load has to start at the first
        // byte.
        s.SetPosition(0);
        image->LoadFromStream(&s);
        TParagraph* p = Add(u"x");
        TLXOTextObj* t = p->InsertNewObject(0, TLXOTextObjType::lxoobjImage, 0, false, false);
        t->SetObject(image);
        t->Width = width;
        t->Height = height;
        return t;
    }
    // A new picture object loaded from Pict as the RTF reader makes it.
    std::unique_ptr<TLXOOImage> Read(TLXOReadPictData& pict, const std::string& extension,
                                     bool* loaded = nullptr) {
        // The object is returned even when loading fails, so that a test can check what a refused
        // picture leaves behind; the outcome itself goes to loaded if the caller wants it.
        auto image = std::make_unique<TLXOOImage>(&doc);
        image->FileExtension = extension;
        image->CreatedForName = extension;
        const bool ok = image->LoadFromRTFPicture(nullptr, pict);
        if (loaded) *loaded = ok;
        return image;
    }
    platform::TQtImageCodec codec;
    TLXOReadPictData pict{&props};
};

// The small size matters to the expected numbers: at 15 twips a pixel (96 per inch), 8 x 6 pixels
// are 120 x 90 twips, the values found in "\picw" and "\pich".
std::string Png() {
    return PatternFile(TImageFileKind::ifPNG, 8, 6);
}

TEST(PictureRtfOutput, GoldenGroupsOfEachKind) {
    TRtfDoc fx;
    const std::string png = Png();
    const std::string jpeg = PatternFile(TImageFileKind::ifJPEG, 16, 8);
    const std::string bmp = PatternFile(TImageFileKind::ifBMP, 4, 4);
    const std::string records = WmfRecords(0, 0, 100, 50);
    const std::string emf = MakeEmf(2540, 1270, true);
    // The bit depth stands at offset 28 of a BMP file: 14 bytes of file header, then 14 into the
    // info header. It is read from the file made here, so the golden text does not depend on the
    // depth the pattern uses.
    const std::string bmpBits = std::to_string(static_cast<uint8_t>(bmp[28]));
    struct Case {
        const char* name;
        TLXOTextObj* object;
        bool binary;
        std::string golden;
    };
    // Made ahead of the table because it must be turned before it is written. The angle is written
    // as a positive one: -90 becomes 270.
    TLXOTextObj* rotated = fx.Picture("PNG", png, 1440, 1080);
    rotated->GetObject()->SetRotation(-90);
    // "\picw" has a different unit for each kind. PNG and JPEG give the pixels in twips, 16 * 15 =
    // 240 for the JPEG; metafiles give hundredths of a millimetre, 1440 twips being 2540; the
    // bitmap gives plain pixels. The goals are the displayed size in twips throughout. The
    // placeable header of the WMF and the 14-byte file header of the BMP are left out of the data.
    const Case cases[] = {
        {"png, hexadecimal", fx.Picture("PNG", png, 1440, 1080), false,
         "{\\pict\\pngblip\\picw120\\pich90\\picwgoal1440\\pichgoal1080\r\n" + Hex(png) + "}"},
        {"png, binary", fx.Picture("PNG", png, 1440, 1080), true,
         "{\\pict\\pngblip\\picw120\\pich90\\picwgoal1440\\pichgoal1080\r\n\\bin" +
             std::to_string(png.size()) + " " + png + "}"},
        {"png turned", rotated, false,
         "{\\pict\\shprotation270\\pngblip\\picw120\\pich90\\picwgoal1440\\pichgoal1080\r\n" +
             Hex(png) + "}"},
        {"jpeg", fx.Picture("JPG", jpeg, 2400, 1200), false,
         "{\\pict\\jpegblip\\picw240\\pich120\\picwgoal2400\\pichgoal1200\r\n" + Hex(jpeg) + "}"},
        {"windows metafile", fx.Picture("WMF", MakeWmf(records, true, 1440, 720), 1440, 720), false,
         "{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal1440\\pichgoal720\r\n" +
             Hex(MakeWmf(records, false)) + "}"},
        {"enhanced metafile", fx.Picture("EMF", emf, 1440, 720), true,
         "{\\pict\\emfblip\\picw2540\\pich1270\\picwgoal1440\\pichgoal720\r\n\\bin" +
             std::to_string(emf.size()) + " " + emf + "}"},
        {"bitmap", fx.Picture("BMP", bmp, 60, 60), false,
         "{\\pict\\dibitmap0\\wbmbitspixel" + bmpBits + "\\wbmplanes1\\wbmwidthbytes" +
             std::to_string((4 * std::stoi(bmpBits) + 7) / 8) +
             "\\picw4\\pich4\\picwgoal60\\pichgoal60\r\n" + Hex(bmp.substr(14)) + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new writer for each case, so Written cannot keep the true of the case before.
        TPictWriter w(&fx.doc);
        EXPECT_EQ(w.Picture(c.object, c.binary), c.golden);
        EXPECT_TRUE(w.Written);
    }
}

TEST(PictureRtfOutput, PositionedShapesWithTheirWrapWords) {
    TRtfDoc fx;
    const std::string png = Png();
    struct Case {
        // Position mode 1 measures the height from the paragraph, mode 2 from the page. The wrap
        // number picks the "\shpwr" and "\shpwrk" pair, the placement adds "\lxoshppos" 1 to 3,
        // and a frame leaves out the shapeType property.
        int32_t positionMode;
        uint8_t wrap;
        TLXOTextObjMode placement;
        uint8_t frame;
        const char* words;
    };
    const Case cases[] = {
        {1, 0, TLXOTextObjMode::lxomScratch, 0,
         "\\shpbypara\\shpbxpage{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv{"
         "\\shpwr2\\shpwrk3"},
        {2, 1, TLXOTextObjMode::lxomInMargin, 0,
         "\\shpbxpage\\shpbypage{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv{"
         "\\shpwr2\\shpwrk1\\lxoshppos1"},
        {1, 2, TLXOTextObjMode::lxomAlignCenter, 1,
         "\\shpbypara\\shpbxpage{\\sp{\\sn pib}{\\sv{\\shpwr2\\shpwrk2\\lxoshppos2"},
        {1, 3, TLXOTextObjMode::lxomAlignRight, 0,
         "\\shpbypara\\shpbxpage{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv{"
         "\\shpwr3\\lxoshppos3"},
        {1, 4, TLXOTextObjMode::lxomScratch, 0,
         "\\shpbypara\\shpbxpage{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv{"
         "\\shpwr2\\shpwrk0"},
        {1, 6, TLXOTextObjMode::lxomScratch, 0,
         "\\shpbypara\\shpbxpage{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv{\\shpwr1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // A fresh object for each row, since the placements are included in a set and would add up
        // on a shared one.
        TLXOTextObj* t = fx.Picture("PNG", png, 1440, 1080);
        t->SetPositionMode(c.positionMode);
        t->Wrap = c.wrap;
        t->Frame = c.frame;
        t->RelX = 100;
        t->RelY = -50;
        // lxomScratch stands for "no placement" in this table and is never put into the set.
        if (c.placement != TLXOTextObjMode::lxomScratch) t->Mode.Include(c.placement);
        TPictWriter w(&fx.doc);
        // Right and bottom are offset plus size: 100 + 1440 = 1540 and -50 + 1080 = 1030. The wrap
        // words stand inside the picture's own brace, ahead of "\pict". The five closing braces
        // end the picture, sv, sp, shpinst and shp groups.
        EXPECT_EQ(w.Picture(t, false),
                  std::string("{\\shp{\\*\\shpinst\\shpleft100\\shptop-50\\shpright1540"
                              "\\shpbottom1030") +
                      c.words + "\\pict\\pngblip\\picw120\\pich90\\picwgoal1440\\pichgoal1080\r\n" +
                      Hex(png) + "}}}}}");
    }
}

TEST(PictureRtfOutput, LinksNoCompressionAndPicturesWithoutBytes) {
    TRtfDoc fx;
    const std::string png = Png();
    TLXOTextObj* linked = fx.Picture("PNG", png, 1440, 1080);
    linked->Source = "C:\\pics\\a.png";
    TPictWriter w(&fx.doc);
    // Each backslash of the path comes out as four: doubled for the field instruction, then
    // doubled again for RTF. The switches have two, which RTF reads as one.
    EXPECT_EQ(w.Picture(linked, false),
              "\r{\\field{\\*\\fldinst{INCLUDEPICTURE \"C:\\\\\\\\pics\\\\\\\\a.png\" MERGEFORMAT "
              "\\\\d \\\\w1440 \\\\h1080}}}");
    // A positioned link adds its mode, offsets and wrap as the switches pm, px, py and pw instead
    // of shape groups. The file name passed to the call takes the place of Source.
    linked->SetPositionMode(2);
    linked->RelX = 10;
    linked->RelY = 20;
    linked->Wrap = 4;
    EXPECT_EQ(TPictWriter(&fx.doc).Picture(linked, false, "b.png"),
              "\r{\\field{\\*\\fldinst{INCLUDEPICTURE \"b.png\" MERGEFORMAT \\\\d \\\\w1440 "
              "\\\\h1080 \\\\pm2 \\\\px10 \\\\py20 \\\\pw4}}}");
    // Save-flag bit 6 keeps the data of a source; "-alwaysembed" too.
    linked->SetPositionMode(0);
    TPictWriter bit6(&fx.doc);
    bit6.OptionWord = 1u << 6;
    // The first 14 characters are exactly "{\pict\pngblip". With the position mode back at 0 no
    // shape group comes before them.
    EXPECT_EQ(bit6.Picture(linked, false).substr(0, 14), "{\\pict\\pngblip");
    TPictWriter embed(&fx.doc);
    embed.SetOptions("RTF-alwaysembed,");
    // The option wins over a file name passed to the call as well as over Source.
    EXPECT_EQ(embed.Picture(linked, false, "b.png").substr(0, 14), "{\\pict\\pngblip");
    // Without compression the PNG goes out as a bitmap.
    TPictWriter plain(&fx.doc);
    plain.SetOptions("RTF-nocompression,");
    const std::string bitmap = plain.Picture(fx.Picture("PNG", png, 1440, 1080), false);
    // rfind with position 0 tests whether the text starts with this.
    EXPECT_EQ(bitmap.rfind("{\\pict\\dibitmap0\\wbmbitspixel", 0), 0u);
    // As a bitmap the same picture gives its size in pixels, 8 x 6, where the PNG group had 120 x
    // 90; the goals do not change.
    EXPECT_NE(bitmap.find("\\picw8\\pich6\\picwgoal1440\\pichgoal1080\r\n"), std::string::npos);
    // Nothing to write: no group at all, so no brace is left open.
    TLXOTextObj* empty = fx.Picture("PNG", "", 100, 100);
    TPictWriter none(&fx.doc);
    EXPECT_EQ(none.Picture(empty, false), "");
    EXPECT_FALSE(none.Written);
    // A recorded drawing is a graphic without file bytes. With position mode 1 the shape groups
    // would come first, so the empty result shows that they are not opened either.
    auto* recorded = new TLXOOImage(&fx.doc);
    platform::TMetafile drawing;
    drawing.SetSize(10, 10);
    recorded->AssignGraphic(&drawing);
    TLXOTextObj* t = fx.Picture("PNG", "", 100, 100);
    t->SetObject(recorded);
    t->SetPositionMode(1);
    EXPECT_EQ(TPictWriter(&fx.doc).Picture(t, false), "");
}

// Writes each kind, reads the text back through ReadPict and compares size and bytes, then writes
// the loaded object again. The second text must equal the first, so a value lost or changed on
// loading shows up even if the bytes agree.
TEST(PictureRtfRoundTrip, EachKindComesBackFromItsRecord) {
    TRtfDoc fx;
    const std::string png = Png();
    const std::string jpeg = PatternFile(TImageFileKind::ifJPEG, 16, 8);
    const std::string bmp = PatternFile(TImageFileKind::ifBMP, 4, 4);
    const std::string wmf = MakeWmf(WmfRecords(0, 0, 100, 50), true, 1440, 720);
    const std::string emf = MakeEmf(2540, 1270, true);
    struct Case {
        const char* name;
        std::string extension;
        std::string data;
        bool binary;
        std::string readAs;  // the extension the reader gives the new object
    };
    const Case cases[] = {
        {"png hex", "PNG", png, false, "PNG"}, {"png binary", "PNG", png, true, "PNG"},
        {"jpeg", "JPG", jpeg, true, "JPG"},    {"wmf", "WMF", wmf, false, "WMF"},
        {"emf", "EMF", emf, false, "EMF"},     {"bmp", "BMP", bmp, false, "BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLXOTextObj* t = fx.Picture(c.extension, c.data, 1440, 720);
        const std::string rtf = TPictWriter(&fx.doc).Picture(t, c.binary);
        ReadPict(rtf, fx.pict);
        bool loaded = false;
        auto back = fx.Read(fx.pict, c.readAs, &loaded);
        ASSERT_TRUE(loaded);
        // The size comes from the goal words, not from the pixels, which would give 120 x 90 for
        // the PNG.
        EXPECT_EQ(back->WidthTW, 1440);
        EXPECT_EQ(back->HeightTW, 720);
        platform::TMemoryStream saved;
        ASSERT_EQ(back->SaveData(&saved), 1);
        // The placeable header is 22 bytes long; comparing starts behind it.
        if (c.extension == "WMF") {
            // The records as they were; the placeable header is made anew
            // from the size words (the goals, which \picw took over).
            EXPECT_EQ(Bytes(saved).substr(22), c.data.substr(22));
        } else if (c.extension == "BMP") {
            // The file header is made anew; the bitmap's pixels are the same.
            int32_t w = 0, h = 0;
            // Checks that the new file header makes a readable file, since the comparison below
            // leaves those 14 bytes out.
            ASSERT_TRUE(platform::ReadImageFileSize(TImageFileKind::ifBMP, Bytes(saved), w, h));
            EXPECT_EQ(Bytes(saved).substr(14), c.data.substr(14));
        } else {
            EXPECT_EQ(Bytes(saved), c.data);
        }
        // Written again, the group is the same text.
        TLXOTextObj* again = fx.Picture(c.extension, "", 1440, 720);
        // release gives the object up without deleting it, and the text object takes it in place
        // of its empty picture.
        again->SetObject(back.release());
        EXPECT_EQ(TPictWriter(&fx.doc).Picture(again, c.binary), rtf);
    }
}

// A device-independent bitmap of W x H at 24 bits with SizeField as its
// image size (rows of blue pixels).
std::string Dib(int32_t w, int32_t h, uint32_t sizeField) {
    std::string d;
    // The 40-byte info header, little-endian: width at offset 4, height at 8, planes at 12, bits
    // at 14, compression at 16, image size at 20. The test of hostile sizes overwrites bytes by
    // these offsets.
    PutU32(d, 40);
    PutU32(d, static_cast<uint32_t>(w));
    PutU32(d, static_cast<uint32_t>(h));
    PutU16(d, 1);
    PutU16(d, 24);
    PutU32(d, 0);
    PutU32(d, sizeField);
    for (int i = 0; i < 4; ++i) PutU32(d, 0);
    // Rows are padded to a multiple of four bytes: 3 pixels are 9 bytes and take 12, 2 pixels are
    // 6 and take 8.
    const int32_t stride = (w * 3 + 3) / 4 * 4;
    for (int32_t y = 0; y < h; ++y) {
        std::string row;
        // The bytes of a pixel are stored blue first. The length is passed because the text holds
        // zero bytes.
        for (int32_t x = 0; x < w; ++x) row += std::string("\xFF\x00\x00", 3);
        row.resize(static_cast<size_t>(stride), '\0');
        d += row;
    }
    return d;
}

TEST(PictureRtfInput, SizesGoalsScalesAndCrops) {
    TRtfDoc fx;
    const std::string png = Png();  // 8 x 6 pixels
    struct Case {
        const char* name;
        int32_t picw, pich, goalw, goalh, scalex, scaley, cropl, cropr, cropt, cropb;
        bool sizeGiven;
        int32_t width, height;
    };
    // Crops are subtracted from the goals: 1440 - 100 - 40 = 1300. Scales are percentages, 1440 at
    // 50 giving 720, and 0 means unscaled. Without goals the sizes serve, and without these the
    // pixels: 8 * 15 = 120, halved to 60. Negative or overflowing values fall back to 120 x 90
    // instead of failing; the last row shows that this comes from the pixels, as its given sizes
    // are INT32_MAX.
    const Case cases[] = {
        {"goals", 120, 90, 1440, 1080, 0, 0, 0, 0, 0, 0, true, 1440, 1080},
        {"goals less crops", 120, 90, 1440, 1080, 0, 0, 100, 40, 10, 20, true, 1300, 1050},
        {"scaled goals", 120, 90, 1440, 1080, 50, 200, 0, 0, 0, 0, true, 720, 2160},
        {"sizes become goals", 120, 90, 0, 0, 0, 0, 0, 0, 0, 0, true, 120, 90},
        {"scaled sizes", 120, 90, 0, 0, 50, 50, 0, 0, 0, 0, true, 60, 45},
        {"only scales: the pixels", 0, 0, 0, 0, 50, 50, 0, 0, 0, 0, false, 60, 45},
        {"negative goals: the content", 120, 90, -1440, -1080, 0, 0, 0, 0, 0, 0, true, 120, 90},
        {"extreme goals and scales", 120, 90, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0, 0, 0,
         0, true, 120, 90},
        {"extreme crops", 120, 90, 1440, 1080, 0, 0, INT32_MAX, INT32_MAX, INT32_MIN, 0, true, 120,
         90},
        {"sizes scaled beyond 32 bits", INT32_MAX, INT32_MAX, 0, 0, INT32_MAX, INT32_MAX, 0, 0, 0,
         0, true, 120, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx.pict.Clear();
        fx.pict.Kind = 4;
        fx.pict.Data().WriteBuffer(png.data(), static_cast<int32_t>(png.size()));
        fx.pict.Width = c.picw;
        fx.pict.Height = c.pich;
        fx.pict.SizeGiven = c.sizeGiven;
        fx.pict.GoalWidth = c.goalw;
        fx.pict.GoalHeight = c.goalh;
        fx.pict.ScaleX = c.scalex;
        fx.pict.ScaleY = c.scaley;
        fx.pict.CropLeft = c.cropl;
        fx.pict.CropRight = c.cropr;
        fx.pict.CropTop = c.cropt;
        fx.pict.CropBottom = c.cropb;
        // Set in each row to show that a quarter turn is kept and does not swap width and height.
        fx.pict.Rotation = 90;
        bool loaded = false;
        auto image = fx.Read(fx.pict, "PNG", &loaded);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(image->WidthTW, c.width);
        EXPECT_EQ(image->HeightTW, c.height);
        EXPECT_EQ(image->Rotation(), 90);
    }
}

TEST(PictureRtfInput, MetafileModesBitmapsAndLinks) {
    TRtfDoc fx;
    // Bare records without the placeable header, as RTF carries them.
    const std::string records = MakeWmf(WmfRecords(0, 0, 100, 50), false);
    // Mapping modes: 6 twips, 7 and 8 hundredths of a millimetre, others
    // pixels at 96 per inch; each gives a frame of one inch by half an inch.
    const std::pair<int32_t, std::pair<int32_t, int32_t>> modes[] = {
        {6, {1440, 720}}, {7, {2540, 1270}}, {8, {2540, 1270}}, {1, {96, 48}}};
    for (const auto& [mode, size] : modes) {
        SCOPED_TRACE(mode);
        fx.pict.Clear();
        fx.pict.Kind = 7;
        fx.pict.MetafileMode = mode;
        fx.pict.Width = size.first;
        fx.pict.Height = size.second;
        fx.pict.Data().WriteBuffer(records.data(), static_cast<int32_t>(records.size()));
        bool loaded = false;
        auto image = fx.Read(fx.pict, "WMF", &loaded);
        ASSERT_TRUE(loaded);
        auto* file = dynamic_cast<platform::TImageFile*>(image->GetGraphic());
        ASSERT_NE(file, nullptr);
        // The frame is in hundredths of a millimetre whatever the mode: 1440 twips * 2540 / 1440
        // and 96 pixels * 2540 / 96 both give 2540.
        EXPECT_EQ(file->Frame(), (platform::TSize{2540, 1270}));
        // The loader puts a 22-byte placeable header in front and leaves the records alone.
        EXPECT_EQ(file->Bytes().substr(22), records);
    }
    // A bitmap without file header gets its image size filled in.
    for (uint32_t sizeField : {0u, 12345u, 0xFFFFFFFFu}) {
        // A missing, a wrong and a huge image size must all load alike; the real one is 2 rows of
        // 12 bytes.
        SCOPED_TRACE(sizeField);
        fx.pict.Clear();
        fx.pict.Kind = 9;
        const std::string dib = Dib(3, 2, sizeField);
        fx.pict.Data().WriteBuffer(dib.data(), static_cast<int32_t>(dib.size()));
        bool loaded = false;
        auto image = fx.Read(fx.pict, "BMP", &loaded);
        ASSERT_TRUE(loaded);
        ASSERT_NE(image->GetGraphic(), nullptr);
        EXPECT_EQ(image->GetGraphic()->Width(), 3);
        // No size words were set, so the width comes from the pixels: 3 * 15 = 45 twips.
        EXPECT_EQ(image->WidthTW, 45);
        auto* file = dynamic_cast<platform::TImageFile*>(image->GetGraphic());
        // The mask drops the top byte. Blue stands in the highest of the three colour bytes, so a
        // blue pixel reads as 0xFF0000.
        EXPECT_EQ(file->Bitmap()->Pixel(1, 1) & 0xFFFFFF, 0xFF0000);
    }
    // A device-dependent bitmap: rows of the given width in bytes.
    fx.pict.Clear();
    fx.pict.Kind = 10;
    fx.pict.Width = 12;
    fx.pict.Height = 2;
    fx.pict.SizeGiven = true;
    // 12 pixels of one bit need 12 bits, and rows are filled up to 16, hence 2 bytes each.
    fx.pict.RowBytes = 2;
    // The explicit length keeps the zero byte in the data.
    fx.pict.Data().WriteBuffer("\xF0\x0F\x00\xFF", 4);
    bool loaded = false;
    auto ddb = fx.Read(fx.pict, "BMP", &loaded);
    ASSERT_TRUE(loaded);
    auto* file = dynamic_cast<platform::TImageFile*>(ddb->GetGraphic());
    ASSERT_NE(file, nullptr);
    // Rows run from the top and the highest bit is the leftmost pixel; a set bit is white. Row 0
    // is F0 0F: pixel 0 is set and pixel 4 is clear. Row 1 is 00 FF: pixel 11 lies in the second
    // byte and is set.
    EXPECT_EQ(file->Bitmap()->Pixel(0, 0) & 0xFFFFFF, 0xFFFFFF);
    EXPECT_EQ(file->Bitmap()->Pixel(4, 0) & 0xFFFFFF, 0x000000);
    EXPECT_EQ(file->Bitmap()->Pixel(11, 1) & 0xFFFFFF, 0xFFFFFF);
    // A linked picture keeps its name and sizes and loads nothing.
    fx.pict.Clear();
    fx.pict.Kind = 4;
    // The name makes it a link. The bytes written below are no PNG, so an attempt to decode them
    // could not succeed, yet loading reports true.
    fx.pict.Name = "pic.png";
    fx.pict.Width = 300;
    fx.pict.Height = 200;
    fx.pict.Data().WriteBuffer("data", 4);
    auto link = fx.Read(fx.pict, "PNG", &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(link->StreamName, "pic.png");
    EXPECT_EQ(link->WidthTW, 300);
    EXPECT_EQ(link->GetGraphic(), nullptr);
    // Empty data: nothing.
    fx.pict.Clear();
    fx.pict.Kind = 4;
    // Read always returns an object, so the result rests on loaded; && makes sure that it is
    // looked at after the call.
    EXPECT_FALSE(fx.Read(fx.pict, "PNG", &loaded) && loaded);
}

TEST(PictureRtfInput, HostileSizesAreRefusedWithoutHugeAllocations) {
    TRtfDoc fx;
    struct Case {
        const char* name;
        uint8_t kind;
        int32_t picw, pich, bits, rowBytes;
        std::string data;
        // Rows that leave this out get 0, which means unscaled.
        int32_t scale = 0;
    };
    const std::string dibHuge = [] {
        std::string d = Dib(2, 2, 0);
        d[4] = d[5] = d[6] = 0;
        // The highest byte of the little-endian width; with the three below cleared it reads
        // 0x40000000.
        d[7] = 0x40;  // width 2^30
        return d;
    }();
    const std::string dibWide = [] {
        std::string d = Dib(2, 2, 0);
        // Width and height both become 0x7F7F7F7F. Their product is about 4.6e18, and at three
        // bytes a pixel the size no longer fits in a signed 64-bit number either.
        for (int i = 4; i < 12; ++i) d[static_cast<size_t>(i)] = '\x7F';
        return d;
    }();
    const std::string png = Png();
    // Each row breaks one rule. The first claims 25000 rows of 5000 bytes, 125 million, against 64
    // present; "rows beyond the data" needs 64 * 64 = 4096 and has 100. "planes" has just the 16
    // bytes that its 8 rows need, leaving the plane count as the reason to refuse it. The PNG row
    // replaces bytes 16 to 23, where the header keeps width and height.
    const Case cases[] = {
        {"a billion pixels of \\wbitmap", 10, 40000, 25000, 1, 5000, std::string(64, '\0')},
        {"\\wbitmap scaled beyond 64 bits", 10, INT32_MAX, INT32_MAX, 1, 2, std::string(64, '\0'),
         INT32_MAX},
        {"rows beyond the data", 10, 64, 64, 8, 64, std::string(100, '\0')},
        {"planes", 10, 8, 8, 1, 2, std::string(16, '\0')},
        {"\\dibitmap of 2^30 columns", 9, 0, 0, 1, 0, dibHuge},
        {"\\dibitmap beyond 32 bits", 9, 0, 0, 1, 0, dibWide},
        {"\\dibitmap header cut short", 9, 0, 0, 1, 0, Dib(2, 2, 0).substr(0, 30)},
        {"truncated png", 4, 10, 10, 1, 0, png.substr(0, png.size() / 2)},
        {"truncated jpeg", 5, 10, 10, 1, 0,
         PatternFile(TImageFileKind::ifJPEG, 16, 16).substr(0, 40)},
        {"png header announcing 2^31 pixels", 4, 10, 10, 1, 0,
         png.substr(0, 16) + std::string("\x7F\xFF\xFF\xFF\x7F\xFF\xFF\xFF", 8) + png.substr(24)},
        {"truncated metafile", 7, 100, 100, 1, 0, std::string("\x01\x00\x09", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx.pict.Clear();
        fx.pict.Kind = c.kind;
        fx.pict.Width = c.picw;
        fx.pict.Height = c.pich;
        fx.pict.SizeGiven = true;
        fx.pict.BitsPerPixel = c.bits;
        fx.pict.RowBytes = c.rowBytes;
        fx.pict.ScaleX = fx.pict.ScaleY = c.scale;
        // The plane count hangs on the name of the row, so renaming that row would quietly turn it
        // into an ordinary bitmap.
        fx.pict.Planes = std::string(c.name) == "planes" ? 4 : 1;
        fx.pict.Data().WriteBuffer(c.data.data(), static_cast<int32_t>(c.data.size()));
        // Starts as true so that the refusal has to be reported by Read and cannot be a leftover
        // false.
        bool loaded = true;
        auto image = fx.Read(fx.pict, c.kind == 7 ? "WMF" : c.kind == 5 ? "JPG" : "PNG", &loaded);
        if (c.kind == 7) {
            // Metafile bytes are kept as they are and never decoded.
            EXPECT_TRUE(loaded);
        } else {
            EXPECT_FALSE(loaded);
            // A refused picture may leave no graphic or an empty one, but none with a width.
            EXPECT_EQ(image->GetGraphic() ? image->GetGraphic()->Width() : 0, 0);
        }
    }
}

}  // namespace
}  // namespace imagertf_test
}  // namespace richtext
