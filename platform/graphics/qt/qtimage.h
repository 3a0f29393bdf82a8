// Image files of the Qt backend: PNG, JPEG, GIF and BMP decoded and PNG,
// JPEG and BMP encoded through Qt's image readers and writers.
#pragma once

#include <QImage>
#include <memory>

#include "platform/graphics/imagefile.h"

namespace platform {

// The codec the Qt backend installs. Decoding refuses a file whose header
// (as Qt's reader sees it) announces more than kMaxImagePixels before
// reading its pixels; transparent pixels are laid over white. Needs no Qt
// application. Thread-safe (it keeps no state).
class TQtImageCodec : public TImageCodec {
  public:
    std::unique_ptr<TBitmap> Decode(TImageFileKind kind, std::string_view bytes) override;
    [[nodiscard]] bool Encode(const TBitmap& bitmap, TImageFileKind kind,
                              std::string& bytes) override;
};

// A bitmap's pixels as an opaque image (QImage::Format_RGB32).
QImage BitmapToImage(const TBitmap& bitmap);
// An image as a new bitmap of the current backend (pf24bit), transparent
// pixels laid over white.
std::unique_ptr<TBitmap> ImageToBitmap(const QImage& image);

}  // namespace platform
