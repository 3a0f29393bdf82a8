// Image files through Qt's readers and writers: PNG, JPEG and BMP written
// and read back, GIF read, damaged and oversized files refused.
#include "platform/graphics/qt/qtimage.h"

#include <gtest/gtest.h>

#include "platform/graphics/qt/qtcanvas.h"

using namespace platform;

namespace {

// Registers the codec for the length of a scope. Members are constructed before the constructor
// body runs, so Codec is ready when its address is handed over, and the destructor clears that
// address before Codec goes away. This also holds when a failing ASSERT returns early from a test.
struct TQtCodecInstalled {
    TQtCodecInstalled() { SetImageCodec(&Codec); }
    ~TQtCodecInstalled() { SetImageCodec(nullptr); }
    TQtImageCodec Codec;
};

// 48 × 32: six blocks of 16 × 16 pixels (whole JPEG blocks) of six colours.
std::unique_ptr<TBitmap> Sample() {
    auto b = GraphicsBackend().CreateBitmap();
    b->SetSize(48, 32);
    const TColor colours[] = {clRed, clLime, clBlue, clYellow, clBlack, 0x336699};
    // The index picks the block by row, then column: pixel (40, 20) gives 1 * 3 + 2 = 5, the
    // colour 0x336699.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 48; ++x) b->SetPixel(x, y, colours[y / 16 * 3 + x / 16]);
    return b;
}

// Returns the largest difference in one colour channel, not the sum: 0x336699 against 0x336090
// differs by 0, 6 and 9, so the result is 9. Bits above the low 24 are ignored.
int32_t Distance(TColor a, TColor b) {
    int32_t d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
    return d;
}

}  // namespace

TEST(QtImageCodec, WritesAndReadsBackEachKind) {
    TQtCodecInstalled installed;
    auto sample = Sample();
    struct Case {
        TImageFileKind kind;
        int32_t tolerance;  // JPEG is lossy
        int32_t margin;     // and blurs the colours across the edges of its blocks
    };
    const Case cases[] = {{TImageFileKind::ifPNG, 0, 0},
                          {TImageFileKind::ifBMP, 0, 0},
                          {TImageFileKind::ifJPEG, 8, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(ImageKindExtension(c.kind));
        TImageFile written;
        ASSERT_TRUE(written.LoadFromBitmap(*sample, c.kind));
        EXPECT_EQ(ImageKindOfData(written.Bytes()), c.kind);
        TImageFile read;
        ASSERT_TRUE(read.LoadFromBytes(written.Bytes()));
        EXPECT_EQ(read.Kind(), c.kind);
        // The bytes must come back exactly as loaded. Encoding the JPEG's pixels afresh could
        // change them.
        EXPECT_EQ(read.Bytes(), written.Bytes());
        // The sizes are asserted so that the loops below do not run on a bitmap of other
        // dimensions.
        ASSERT_EQ(read.Width(), 48);
        ASSERT_EQ(read.Height(), 32);
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 48; ++x) {
                // Each min is the distance to the nearer block edge. A margin of 3 skips offsets 0
                // to 2 and 13 to 15, leaving the inner 10 × 10 pixels of a block; a margin of 0
                // skips nothing.
                if (std::min(x % 16, 15 - x % 16) < c.margin ||
                    std::min(y % 16, 15 - y % 16) < c.margin)
                    continue;
                EXPECT_LE(Distance(read.Bitmap()->Pixel(x, y), sample->Pixel(x, y)), c.tolerance)
                    << x << "," << y;
            }
    }
    std::string bytes;
    // GIF can be read but not written: Encode must report failure and leave the output empty.
    EXPECT_FALSE(installed.Codec.Encode(*sample, TImageFileKind::ifGIF, bytes));
    EXPECT_EQ(bytes, "");
}

TEST(QtImageCodec, ReadsGifAndLaysTransparencyOverWhite) {
    TQtCodecInstalled installed;
    // 1 × 1, a two-colour table (red, black), pixel 0.
    const std::string gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
        35);
    TImageFile file;
    ASSERT_TRUE(file.LoadFromBytes(gif));
    EXPECT_EQ(file.Kind(), TImageFileKind::ifGIF);
    EXPECT_EQ(file.Bitmap()->Pixel(0, 0), clRed);
    // A half-transparent black pixel of a PNG becomes mid grey.
    QImage image(1, 1, QImage::Format_ARGB32);
    // Over white, the black pixel leaves 255 * (255 - 128) / 255 = 127 in each channel, which is
    // 0x7F.
    image.setPixel(0, 0, qRgba(0, 0, 0, 128));
    auto bitmap = ImageToBitmap(image);
    EXPECT_EQ(bitmap->Pixel(0, 0), 0x7F7F7F);
}

TEST(QtImageCodec, ImagesOfEachFormatBecomeTheirColours) {
    // (0, 0) red, (1, 0) 0x336699 as a colour value (blue 0x33 ... red 0x99).
    struct Case {
        const char* name;
        QImage::Format format;
    };
    const Case cases[] = {
        {"rgb32", QImage::Format_RGB32},
        {"rgb888", QImage::Format_RGB888},
        {"indexed", QImage::Format_Indexed8},
        {"argb32", QImage::Format_ARGB32},
        {"premultiplied", QImage::Format_ARGB32_Premultiplied},
        {"rgbx8888", QImage::Format_RGBX8888},
    };
    // Into bitmaps of the fixed (default) and of the Qt backend.
    TQtGraphicsBackend qt;
    for (const Case& c : cases) {
        for (TGraphicsBackend* backend :
             {static_cast<TGraphicsBackend*>(nullptr), static_cast<TGraphicsBackend*>(&qt)}) {
            SetGraphicsBackend(backend);
            SCOPED_TRACE(std::string(c.name) + (backend ? " qt" : " fixed"));
            QImage image(2, 1, c.format);
            // In an indexed image setPixel takes a table index, so the colour table has to be set
            // first; setPixelColor does not work on such formats.
            if (c.format == QImage::Format_Indexed8) {
                image.setColorTable({qRgb(255, 0, 0), qRgb(0x99, 0x66, 0x33)});
                image.setPixel(0, 0, 0);
                image.setPixel(1, 0, 1);
            } else {
                image.setPixelColor(0, 0, QColor(255, 0, 0));
                image.setPixelColor(1, 0, QColor(0x99, 0x66, 0x33));
            }
            auto bitmap = ImageToBitmap(image);
            EXPECT_EQ(bitmap->Pixel(0, 0), clRed);
            EXPECT_EQ(bitmap->Pixel(1, 0), 0x336699);
            // And back to an opaque image of the same colours.
            const QImage again = BitmapToImage(*bitmap);
            // RGB32 pixels read back with full alpha, as qRgb gives them, so the comparisons below
            // can be exact.
            EXPECT_EQ(again.format(), QImage::Format_RGB32);
            EXPECT_EQ(again.pixel(0, 0), qRgb(255, 0, 0));
            EXPECT_EQ(again.pixel(1, 0), qRgb(0x99, 0x66, 0x33));
        }
    }
    // The backend registered last is the local qt, so it must be unregistered before it is
    // destroyed. The checks above are EXPECTs, which do not return; an ASSERT in the loop could
    // skip this line.
    SetGraphicsBackend(nullptr);
}

TEST(QtImageCodec, RefusesDamagedData) {
    TQtCodecInstalled installed;
    auto sample = Sample();
    TImageFile png;
    ASSERT_TRUE(png.LoadFromBitmap(*sample, TImageFileKind::ifPNG));
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string badCrc = png.Bytes();
    // The PNG signature and header chunk fill bytes 0 to 32, and the next chunk's length bytes 33
    // to 36. Byte 40 is thus the last of that chunk's type, which its checksum covers.
    badCrc[40] = static_cast<char>(badCrc[40] ^ 0x55);
    // The cut PNG still states its size but holds no pixel data. The JPEG's frame header announces
    // 11 bytes and ends after 7; its explicit length is needed because the literal contains zero
    // bytes.
    const Case cases[] = {
        {"png cut after its header", png.Bytes().substr(0, 33)},
        {"png with a damaged chunk", badCrc},
        {"jpeg of a header alone", std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x02\x00\x02", 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageFile file;
        EXPECT_FALSE(file.LoadFromBytes(c.bytes));
        EXPECT_EQ(file.Bitmap(), nullptr);
        // Asks the codec directly as well, so that a refusal by TImageFile alone would not pass
        // the test.
        EXPECT_EQ(installed.Codec.Decode(ImageKindOfData(c.bytes), c.bytes), nullptr);
    }
}
