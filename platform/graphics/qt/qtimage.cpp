// Qt's image readers and writers behind the platform's image codec.
#include "platform/graphics/qt/qtimage.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include "platform/graphics/qt/qtcanvas.h"
#include "platform/graphics/scanline.h"

namespace platform {

namespace {

// A kind without a Qt name here answers null, which Decode and Encode both take as a refusal.
const char* QtFormat(TImageFileKind kind) {
    switch (kind) {
        case TImageFileKind::ifBMP:
            return "bmp";
        case TImageFileKind::ifPNG:
            return "png";
        case TImageFileKind::ifJPEG:
            return "jpeg";
        case TImageFileKind::ifGIF:
            return "gif";
        default:
            return nullptr;
    }
}

// An opaque scan-line pixel from Qt's 0xAARRGGBB, laid over white by its
// alpha.
uint32_t OverWhite(QRgb p) {
    const uint32_t a = qAlpha(p);
    // Adding 127 before dividing by 255 rounds to the nearest value. At alpha 255 the channel
    // comes out unchanged and at alpha 0 it is 255; black at alpha 128 gives (0 + 255 * 127 + 127)
    // / 255 = 127.
    auto over = [a](uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(static_cast<int>(over(qRed(p))), static_cast<int>(over(qGreen(p))),
                static_cast<int>(over(qBlue(p))));
}

}  // namespace

QImage BitmapToImage(const TBitmap& bitmap) {
    // A Qt bitmap's image is already in the format.
    if (auto* qt = dynamic_cast<const TQtBitmap*>(&bitmap)) return qt->OpaqueImage();
    // A bitmap of another backend is read pixel by pixel through the public interface.
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    for (int32_t y = 0; y < bitmap.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < bitmap.Width(); ++x) {
            // A platform colour keeps red in its low byte, a QRgb keeps blue there, so the
            // channels are picked apart: 0x336699 becomes 0xFF996633.
            const uint32_t v = static_cast<uint32_t>(bitmap.Pixel(x, y));
            row[x] = qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
        }
    }
    return image;
}

std::unique_ptr<TBitmap> ImageToBitmap(const QImage& image) {
    // Qt's 32-bit pixels are scan-line pixels; an image without alpha is
    // copied as it is.
    const bool alpha = image.hasAlphaChannel();
    // Converting first leaves the loop two pixel layouts to handle, whatever depth or palette the
    // reader delivered.
    const QImage argb = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::unique_ptr<TBitmap> bitmap = GraphicsBackend().CreateBitmap();
    bitmap->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap->SetSize(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uint32_t* to = bitmap->ScanLine(y);
        if (alpha)
            for (int x = 0; x < argb.width(); ++x) to[x] = OverWhite(from[x]);
        else
            std::copy_n(from, argb.width(), to);
    }
    return bitmap;
}

std::unique_ptr<TBitmap> TQtImageCodec::Decode(TImageFileKind kind, std::string_view bytes) {
    const char* format = QtFormat(kind);
    if (!format || bytes.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
    // The array borrows the caller's bytes without copying them; that holds because reading is
    // over before Decode returns.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) return nullptr;
    QImageReader reader(&buffer, format);
    // With detection off, a file whose content does not match the given kind fails instead of
    // being read as another format.
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    // A size the reader cannot tell is refused as well. The product is taken in 64 bits, since
    // 65536 * 65536 would overflow an int.
    if (!size.isValid() || size.isEmpty() ||
        int64_t{size.width()} * size.height() > kMaxImagePixels)
        return nullptr;
    QImage image;
    if (!reader.read(&image) || image.isNull()) return nullptr;
    // The decoded image is measured again, as the first test knew just the announced size.
    if (int64_t{image.width()} * image.height() > kMaxImagePixels) return nullptr;
    return ImageToBitmap(image);
}

bool TQtImageCodec::Encode(const TBitmap& bitmap, TImageFileKind kind, std::string& bytes) {
    // The result is cleared first and filled after a successful write, so a false answer leaves it
    // empty.
    bytes.clear();
    if (kind == TImageFileKind::ifGIF || bitmap.Empty()) return false;  // Qt writes no GIF
    const char* format = QtFormat(kind);
    if (!format) return false;
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&buffer, format);
    if (kind == TImageFileKind::ifJPEG) writer.setQuality(kJpegQuality);
    if (!writer.write(BitmapToImage(bitmap))) return false;
    bytes.assign(data.constData(), static_cast<size_t>(data.size()));
    return true;
}

}  // namespace platform
