// Image files: kinds by signature and extension, sizes and frames read from
// headers, the limit checked before decoding, and pictures that keep the
// bytes of their file.
#include "platform/graphics/imagefile.h"

#include <gtest/gtest.h>

#include "platform/graphics/fontfiles.h"

using namespace platform;

namespace imagefile_test {
namespace {

// Builds PNG, JPEG, GIF, BMP, EMF and WMF headers byte by byte and feeds them to the image code,
// so the tests need no sample files. The byte-order helpers serve the header builders, and these
// serve the tests of kinds, sizes, metafile frames, TImageFile and pictures. Tests that decode
// raster images put a TCountingCodec in place through TInstalledCodec, since the codec is a global
// setting that must not outlive the test. The last test turns font names into file paths and
// shares nothing with the others.
std::string Le16(uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
// The low half goes first and each half is itself written low byte first, so 54 becomes the bytes
// 36 00 00 00 in hex.
std::string Le32(uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}
std::string Be16(uint32_t v) {
    return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
std::string Be32(uint32_t v) {
    return Be16(v >> 16) + Be16(v & 0xFFFF);
}

// Width starts at offset 16 and height at 20, after 8 bytes of signature and 8 of chunk length and
// name, so the size is complete at byte 24; the cut cases count on these offsets. The explicit
// lengths of the string literals keep their NUL bytes, which a plain C string would end at.
std::string PngHeader(uint32_t w, uint32_t h) {
    return std::string("\x89PNG\r\n\x1A\n", 8) + Be32(13) + "IHDR" + Be32(w) + Be32(h) +
           std::string("\x08\x02\x00\x00\x00", 5);
}
// Height is written before width, the reverse of the other builders. Each segment length counts
// its own two bytes: 2 + 5 + 9 = 16 for the first, 2 + 1 + 2 + 2 + 4 = 11 for the frame. The
// frame's marker ends at byte 23, after one extra FF that a reader has to skip.
std::string JpegHeader(uint32_t w, uint32_t h) {
    // SOI, an APP0 segment of 16 bytes, fill bytes, then a baseline frame.
    return std::string("\xFF\xD8\xFF\xE0", 4) + Be16(16) + std::string("JFIF\0", 5) +
           std::string(9, '\0') + std::string("\xFF\xFF\xC0", 3) + Be16(11) + "\x08" + Be16(h) +
           Be16(w) + std::string("\x01\x01\x11\x00", 4);
}
std::string GifHeader(uint32_t w, uint32_t h) {
    return "GIF89a" + Le16(w) + Le16(h) + std::string("\x00\x00\x00", 3);
}
// Sizes are signed here: the cast keeps the two's complement bits, so a height of -7 is stored as
// FFFFFFF9 in hex. The whole header is 54 bytes long, the same number it gives as the offset of
// the pixels.
std::string BmpHeader(int32_t w, int32_t h) {
    return "BM" + Le32(0) + Le32(0) + Le32(54) + Le32(40) + Le32(static_cast<uint32_t>(w)) +
           Le32(static_cast<uint32_t>(h)) + Le16(1) + Le16(24) + std::string(24, '\0');
}
// The four edges start at offset 24, after two 4-byte fields and 16 zero bytes, and the total of
// 108 bytes matches the size written in the second field.
std::string EmfHeader(int32_t l, int32_t t, int32_t r, int32_t b) {
    std::string s = Le32(1) + Le32(108) + std::string(16, '\0');
    for (int32_t v : {l, t, r, b}) s += Le32(static_cast<uint32_t>(v));
    return s + Le32(0x464D4520) + std::string(64, '\0');
}
// The rectangle starts at (0, 0), so w and h are both its far corner and its size, measured in
// units of which inch make up one inch.
std::string PlaceableWmf(int16_t w, int16_t h, uint16_t inch) {
    return Le32(0x9AC6CDD7) + Le16(0) + Le16(0) + Le16(0) + Le16(static_cast<uint16_t>(w)) +
           Le16(static_cast<uint16_t>(h)) + Le16(inch) + Le32(0) + Le16(0) + Le16(1) + Le16(9) +
           Le16(0x300) + std::string(12, '\0');
}

// A codec that decodes any file into a 2 × 1 bitmap and counts its calls.
class TCountingCodec : public TImageCodec {
  public:
    // The bytes are ignored, so a header without any pixel data still loads. The result stays 2 x
    // 1 whatever size the header gives.
    std::unique_ptr<TBitmap> Decode(TImageFileKind kind, std::string_view) override {
        ++Decodes;
        LastKind = kind;
        auto b = GraphicsBackend().CreateBitmap();
        b->SetSize(2, 1);
        b->SetPixel(0, 0, clRed);
        return b;
    }
    // Only the header is written, no pixels, so a test can compare the result with BmpHeader of
    // the same size. For other kinds bytes is left untouched, which means that clearing it is up
    // to the caller.
    bool Encode(const TBitmap& bitmap, TImageFileKind kind, std::string& bytes) override {
        if (kind != TImageFileKind::ifBMP) return false;
        bytes = BmpHeader(bitmap.Width(), bitmap.Height());
        return true;
    }
    // Grows over the whole life of the codec, so a test with several loads compares it before and
    // after each one.
    int Decodes = 0;
    // The kind the loader asked for, which may differ from the kind the file is stored as.
    TImageFileKind LastKind = TImageFileKind::ifNone;
};

// Declare it after the codec it installs: locals are destroyed in reverse order, so the global
// pointer is cleared before the codec goes away. It resets to no codec and does not bring back an
// earlier one.
struct TInstalledCodec {
    explicit TInstalledCodec(TImageCodec* c) { SetImageCodec(c); }
    ~TInstalledCodec() { SetImageCodec(nullptr); }
};

}  // namespace

TEST(ImageFileKinds, BySignatureAndByExtension) {
    struct Case {
        std::string bytes;
        TImageFileKind kind;
    };
    // The bare GIF87a shows that six bytes are enough to tell a GIF, while GIF88a shows that the
    // version digits count too. A WMF is known both with the placeable header and without it.
    const Case cases[] = {
        {PngHeader(1, 1), TImageFileKind::ifPNG},
        {JpegHeader(1, 1), TImageFileKind::ifJPEG},
        {GifHeader(1, 1), TImageFileKind::ifGIF},
        {"GIF87a", TImageFileKind::ifGIF},
        {BmpHeader(1, 1), TImageFileKind::ifBMP},
        {EmfHeader(0, 0, 9, 9), TImageFileKind::ifEMF},
        {PlaceableWmf(1, 1, 1), TImageFileKind::ifWMF},
        {Le16(1) + Le16(9) + Le16(0x300) + std::string(12, '\0'), TImageFileKind::ifWMF},
        {"GIF88a", TImageFileKind::ifNone},
        {"<html>", TImageFileKind::ifNone},
        {"", TImageFileKind::ifNone},
    };
    for (const Case& c : cases) {
        // Taking substr(0, 6) of the empty case is valid, because position 0 equals its size; a
        // greater position would throw.
        SCOPED_TRACE(c.bytes.substr(0, 6));
        EXPECT_EQ(ImageKindOfData(c.bytes), c.kind);
    }
    // Case is ignored and one leading dot is dropped, but only one: "..png" is no known extension.
    // The way back gives a single spelling, so "jpeg" returns as "JPG".
    EXPECT_EQ(ImageKindOfExtension(".jpeg"), TImageFileKind::ifJPEG);
    EXPECT_EQ(ImageKindOfExtension("Png"), TImageFileKind::ifPNG);
    EXPECT_EQ(ImageKindOfExtension("EMF"), TImageFileKind::ifEMF);
    EXPECT_EQ(ImageKindOfExtension("..png"), TImageFileKind::ifNone);
    EXPECT_EQ(ImageKindOfExtension("tif"), TImageFileKind::ifNone);
    EXPECT_STREQ(ImageKindExtension(TImageFileKind::ifJPEG), "JPG");
}

TEST(ImageFileSizes, ReadFromTheHeaderAlone) {
    struct Case {
        const char* name;
        TImageFileKind kind;
        std::string bytes;
        bool read;
        int32_t width, height;
    };
    // The PNG cut at 23 bytes lacks the last byte of its height, and the JPEG cut at 24 ends
    // inside the frame's length field. A width of 2^31 does not fit int32_t. A negative BMP height
    // means rows stored top-down and is read as 7 for -7, but INT32_MIN has no positive
    // counterpart in int32_t and is refused.
    const Case cases[] = {
        {"png", TImageFileKind::ifPNG, PngHeader(640, 480), true, 640, 480},
        {"png cut", TImageFileKind::ifPNG, PngHeader(640, 480).substr(0, 23), false, 0, 0},
        {"png width 2^31", TImageFileKind::ifPNG, PngHeader(0x80000000u, 1), false, 0, 0},
        {"jpeg", TImageFileKind::ifJPEG, JpegHeader(33, 17), true, 33, 17},
        {"jpeg without frame", TImageFileKind::ifJPEG, JpegHeader(33, 17).substr(0, 24), false, 0,
         0},
        {"jpeg height 0", TImageFileKind::ifJPEG, JpegHeader(33, 0), false, 0, 0},
        {"gif", TImageFileKind::ifGIF, GifHeader(65535, 2), true, 65535, 2},
        {"bmp", TImageFileKind::ifBMP, BmpHeader(5, 7), true, 5, 7},
        {"bmp top-down", TImageFileKind::ifBMP, BmpHeader(5, -7), true, 5, 7},
        {"bmp negative width", TImageFileKind::ifBMP, BmpHeader(-5, 7), false, 0, 0},
        {"bmp lowest height", TImageFileKind::ifBMP, BmpHeader(5, INT32_MIN), false, 0, 0},
        {"png said, gif given", TImageFileKind::ifPNG, GifHeader(3, 3), false, 0, 0},
        {"metafile", TImageFileKind::ifEMF, EmfHeader(0, 0, 9, 9), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start at 0, the value expected after a refusal, so a failed read must not leave
        // half a result behind, such as a width without a height.
        int32_t w = 0, h = 0;
        EXPECT_EQ(ReadImageFileSize(c.kind, c.bytes, w, h), c.read);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(ImageFileSizes, MetafileFramesInHundredthsOfAMillimetre) {
    TSize frame;
    // The edges of an EMF frame are inclusive: 2539 - 0 + 1 = 2540 hundredths of a millimetre,
    // which is one inch.
    ASSERT_TRUE(ReadMetafileFrame(TImageFileKind::ifEMF, EmfHeader(0, 0, 2539, 1269), frame));
    EXPECT_EQ(frame, (TSize{2540, 1270}));
    // 1440 units at 1440 to the inch are one inch, so 1440 * 2540 / 1440 = 2540, and 720 units
    // give 1270.
    ASSERT_TRUE(ReadMetafileFrame(TImageFileKind::ifWMF, PlaceableWmf(1440, 720, 1440), frame));
    EXPECT_EQ(frame, (TSize{2540, 1270}));
    // With 0 units to the inch there is nothing to divide by. The next two cases are an EMF whose
    // right and bottom lie before its left and top, and EMF bytes read as a WMF.
    EXPECT_FALSE(ReadMetafileFrame(TImageFileKind::ifWMF, PlaceableWmf(1440, 720, 0), frame));
    EXPECT_FALSE(ReadMetafileFrame(TImageFileKind::ifEMF, EmfHeader(9, 9, 0, 0), frame));
    EXPECT_FALSE(ReadMetafileFrame(TImageFileKind::ifWMF, EmfHeader(0, 0, 9, 9), frame));
}

TEST(ImageFiles, RefuseImagesPastTheLimitBeforeDecoding) {
    TCountingCodec codec;
    TInstalledCodec installed(&codec);
    struct Case {
        const char* name;
        std::string bytes;
        bool loaded;
    };
    // The product of the sides decides, not a side alone: 8192 * 8192 = 67,108,864 and 65535 *
    // 1024 = 67,107,840 pass, while 8193 * 8192 = 67,117,056 and 65535 * 1025 = 67,173,375 do not.
    // The GIF's product exceeds int32_t and the BMP's needs 64 bits, so a narrower multiplication
    // could wrap round to a small number and let them through.
    const Case cases[] = {
        {"8192 x 8192", PngHeader(8192, 8192), true},
        {"8193 x 8192", PngHeader(8193, 8192), false},
        {"65535 x 65535 gif", GifHeader(65535, 65535), false},
        {"2^31-1 x 2^31-1 bmp", BmpHeader(INT32_MAX, INT32_MAX), false},
        {"jpeg 65535 x 1025", JpegHeader(65535, 1025), false},
        {"jpeg 65535 x 1024", JpegHeader(65535, 1024), true},
        {"damaged header", PngHeader(1, 1).substr(0, 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = codec.Decodes;
        TImageFile file;
        EXPECT_EQ(file.LoadFromBytes(c.bytes), c.loaded);
        // A refused file must not reach the codec at all, as decoding is the step that would
        // allocate the pixels.
        EXPECT_EQ(codec.Decodes - before, c.loaded ? 1 : 0);
        EXPECT_EQ(file.Kind(), c.loaded ? ImageKindOfData(c.bytes) : TImageFileKind::ifNone);
        EXPECT_EQ(file.Bytes(), c.loaded ? c.bytes : "");
    }
}

TEST(ImageFiles, KeepTheKindTheyAreStoredAsAndDecodeByContent) {
    TCountingCodec codec;
    TInstalledCodec installed(&codec);
    TImageFile file;
    const std::string png = PngHeader(2, 1);
    // The second argument only sets the kind the file is stored as. The codec is given the kind
    // found in the bytes, so a mislabelled file still decodes.
    ASSERT_TRUE(file.LoadFromBytes(png, TImageFileKind::ifJPEG));
    EXPECT_EQ(codec.LastKind, TImageFileKind::ifPNG);
    EXPECT_EQ(file.Kind(), TImageFileKind::ifJPEG);
    EXPECT_EQ(file.Width(), 2);
    EXPECT_EQ(file.Bitmap()->Pixel(0, 0), clRed);
    // Bytes of no known kind are refused whatever they are said to be.
    EXPECT_FALSE(file.LoadFromBytes("not an image", TImageFileKind::ifPNG));
    // The failed load also drops the PNG loaded before, so a TImageFile never shows an old image
    // after a refusal.
    EXPECT_EQ(file.Kind(), TImageFileKind::ifNone);
    EXPECT_EQ(file.Bitmap(), nullptr);
    // Without a codec nothing is decoded.
    SetImageCodec(nullptr);
    // These same bytes loaded above, so the missing codec is the only reason left for the failure.
    EXPECT_FALSE(file.LoadFromBytes(png));
}

TEST(ImageFiles, MetafilesAreKeptAsBytesWithTheirFrame) {
    TImageFile file;
    const std::string emf = EmfHeader(0, 0, 2539, 1269);
    // No codec is installed in this test: a metafile is not decoded on loading, which is also why
    // Bitmap() stays null.
    ASSERT_TRUE(file.LoadFromBytes(emf));
    EXPECT_EQ(file.Kind(), TImageFileKind::ifEMF);
    EXPECT_EQ(file.Frame(), (TSize{2540, 1270}));
    // The frame of 2540 x 1270 hundredths of a millimetre is 1 x 0.5 inch, turned into pixels at
    // the screen's resolution.
    EXPECT_EQ(file.Width(), ScreenPixelsPerInch());
    EXPECT_EQ(file.Height(), ScreenPixelsPerInch() / 2);
    EXPECT_EQ(file.Bitmap(), nullptr);
    // Bytes said to be a metafile are kept whatever they hold, without a frame.
    ASSERT_TRUE(file.LoadFromBytes("\x01\x02\x03\x04\x05", TImageFileKind::ifWMF));
    EXPECT_EQ(file.Frame(), (TSize{0, 0}));
    // Empty() is true although the load succeeded, so it cannot be used to tell whether loading
    // failed.
    EXPECT_TRUE(file.Empty());
    // A stated metafile kind lets unknown bytes through, but not an empty string.
    EXPECT_FALSE(file.LoadFromBytes("", TImageFileKind::ifWMF));
}

TEST(Pictures, WriteTheirFileBackUnchanged) {
    TCountingCodec codec;
    TInstalledCodec installed(&codec);
    // The tail is no valid GIF data; it has to come back byte for byte, which re-encoding could
    // not achieve.
    const std::string gif = GifHeader(2, 1) + "rest of the file, kept as it came";
    TPicture picture;
    ASSERT_TRUE(LoadPictureFromBytes(picture, gif, TImageFileKind::ifGIF));
    EXPECT_EQ(picture.Width(), 2);
    TPicture copy;
    copy.Assign(&picture);
    std::string bytes;
    TImageFileKind kind;
    // The asked kind gives way to the file the picture holds: BMP is asked for, yet the GIF bytes
    // and the GIF kind come back, even through a copy made by Assign.
    ASSERT_TRUE(SavePictureToBytes(copy, TImageFileKind::ifBMP, bytes, kind));
    EXPECT_EQ(bytes, gif);
    EXPECT_EQ(kind, TImageFileKind::ifGIF);
    // A bitmap is encoded as asked.
    auto bitmap = GraphicsBackend().CreateBitmap();
    bitmap->SetSize(3, 4);
    // Replacing the graphic drops the GIF's bytes as well, so from here on saving has to go
    // through the codec.
    picture.SetGraphic(bitmap.get());
    ASSERT_TRUE(SavePictureToBytes(picture, TImageFileKind::ifBMP, bytes, kind));
    EXPECT_EQ(bytes, BmpHeader(3, 4));
    EXPECT_EQ(kind, TImageFileKind::ifBMP);
    // The codec refuses GIF without touching its output, and bytes and kind still hold the BMP
    // from the call before; both must be reset on failure.
    EXPECT_FALSE(SavePictureToBytes(picture, TImageFileKind::ifGIF, bytes, kind));
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(kind, TImageFileKind::ifNone);
    // A failed load empties the picture.
    EXPECT_FALSE(LoadPictureFromBytes(picture, "<html>"));
    EXPECT_EQ(picture.Graphic(), nullptr);
    EXPECT_FALSE(SavePictureToBytes(picture, TImageFileKind::ifBMP, bytes, kind));
}

TEST(FontTable, MapsNamesToFilesNeverToTheMachinesChoice) {
    struct Case {
        const char* name;
        bool bold, italic;
        const char* path;
    };
    // Names match without regard to case or surrounding spaces, and an unknown name gets the same
    // file as Arial. Where a face has no file for a style, the nearest one it has is used: Tahoma
    // bold italic takes the bold file, Tahoma italic the regular one, and Symbol has one file for
    // all styles.
    const Case cases[] = {
        {"Arial", false, false, "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
        {" arial ", true, true,
         "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf"},
        {"Times New Roman", false, true,
         "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf"},
        {"Courier New", true, false,
         "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf"},
        {"Arial Narrow", false, false,
         "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf"},
        {"Tahoma", true, true, "/usr/share/wine/fonts/tahomabd.ttf"},
        {"Tahoma", false, true, "/usr/share/wine/fonts/tahoma.ttf"},
        {"MS Sans Serif", false, false,
         "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
        {"Symbol", true, false, "/usr/share/wine/fonts/symbol.ttf"},
        {"WINGDINGS", false, false, "/usr/share/wine/fonts/wingding.ttf"},
        {"No Such Face", false, false,
         "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FontFilePath(FontFaceFor(c.name), c.bold, c.italic), c.path);
    }
    EXPECT_TRUE(IsMappedFontName("times new roman"));
    // The fallback still yields a usable path, so this is the call that tells a known name from an
    // unknown one.
    EXPECT_FALSE(IsMappedFontName("No Such Face"));
    EXPECT_TRUE(FontFaceFor("Symbol").Symbol);
    struct StyleCase {
        const char* name;
        bool bold, italic, fileBold, fileItalic;
    };
    // The results describe the file, not the request: Tahoma italic gives false for italic because
    // its file is upright, which lets a caller see which style is still lacking.
    const StyleCase styles[] = {
        {"Tahoma", false, true, false, false}, {"Tahoma", true, true, true, false},
        {"Arial", true, true, true, true},     {"Symbol", true, false, false, false},
        {"Verdana", true, false, true, false}, {"Courier New", false, true, false, true},
    };
    for (const StyleCase& c : styles) {
        SCOPED_TRACE(std::string(c.name) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
        // Each flag starts as the opposite of what is expected, so the check fails if
        // FontFileStyle leaves one unset.
        bool fileBold = !c.fileBold, fileItalic = !c.fileItalic;
        FontFileStyle(FontFaceFor(c.name), c.bold, c.italic, fileBold, fileItalic);
        EXPECT_EQ(fileBold, c.fileBold);
        EXPECT_EQ(fileItalic, c.fileItalic);
    }
}

}  // namespace imagefile_test
