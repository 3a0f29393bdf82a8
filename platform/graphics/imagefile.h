// Image files: their kinds and signatures, their pixel size read from the
// header alone, the graphic that keeps a file's original bytes beside its
// decoded pixels, and the codec a backend installs to decode and encode them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/graphics/graphics.h"

namespace platform {

enum class TImageFileKind : uint8_t {
    ifNone = 0,
    ifBMP = 1,
    ifPNG = 2,
    ifJPEG = 3,
    ifGIF = 4,
    ifWMF = 5,  // a Windows metafile, with or without its placeable header
    ifEMF = 6,  // an enhanced metafile
};

// The largest image decoded, in pixels (width × height): 8192 × 8192. A
// file whose header announces more is refused before anything is allocated.
constexpr int64_t kMaxImagePixels = int64_t{8192} * 8192;
// The quality JPEG files are encoded with (0-100).
constexpr int32_t kJpegQuality = 90;

// The kind of a file from its first bytes; ifNone when no signature matches.
TImageFileKind ImageKindOfData(std::string_view bytes);
// The kind an extension names ("png", ".JPG", "jpeg", "Emf", ...; ignoring
// case and one leading dot); ifNone for others.
TImageFileKind ImageKindOfExtension(std::string_view extension);
// The extension of a kind in upper case: "BMP", "PNG", "JPG", "GIF", "WMF",
// "EMF"; "" for ifNone.
const char* ImageKindExtension(TImageFileKind kind);
bool IsMetafileKind(TImageFileKind kind);

// The pixel size a raster file's header announces (PNG, JPEG, GIF, BMP),
// read without decoding; false when the header is incomplete or damaged or
// announces a side of 0 or less.
[[nodiscard]] bool ReadImageFileSize(TImageFileKind kind, std::string_view bytes, int32_t& width,
                                     int32_t& height);
// The frame of a metafile in hundredths of a millimetre: the frame of an
// enhanced metafile's header, the bounding box of a placeable Windows
// metafile over its units per inch; false when the header gives none.
[[nodiscard]] bool ReadMetafileFrame(TImageFileKind kind, std::string_view bytes, TSize& frame);
// Visits the record types of an enhanced metafile in order, from its header
// record on, until Visit answers false or the end-of-file record (type 14)
// has been visited. False when the data is no enhanced metafile or a record
// is damaged (a size below 8, not a multiple of 4, or beyond the data).
[[nodiscard]] bool EnumerateEmfRecords(std::string_view bytes,
                                       const std::function<bool(uint32_t type)>& visit);

// Decodes and encodes raster files for the current backend. Decode is called
// only for data whose signature matches Kind and whose header announces at
// most kMaxImagePixels; it answers a bitmap of the current backend
// (pf24bit, transparent pixels laid over white), or nullptr when the data is
// damaged. Encode writes BMP, PNG or JPEG (kJpegQuality); false for other
// kinds or when writing fails.
class TImageCodec {
  public:
    virtual ~TImageCodec() = default;
    virtual std::unique_ptr<TBitmap> Decode(TImageFileKind kind, std::string_view bytes) = 0;
    [[nodiscard]] virtual bool Encode(const TBitmap& bitmap, TImageFileKind kind,
                                      std::string& bytes) = 0;
};

// The installed codec; nullptr when none is (then no file is decoded).
// Install at start-up, before any image is loaded; not thread-safe.
TImageCodec* ImageCodec();
// Installs a codec the caller keeps alive; nullptr removes it.
void SetImageCodec(TImageCodec* codec);

// A graphic made from an image file, keeping the file's original bytes so
// that it is written back unchanged. A raster file (PNG, JPEG, GIF, BMP)
// also holds its decoded pixels, which it draws; a metafile is kept as its
// bytes with its frame and is not played back (it draws nothing). Not
// thread-safe.
class TImageFile : public TGraphic {
  public:
    TImageFile() = default;
    TImageFile(const TImageFile& other);
    TImageFile& operator=(const TImageFile& other);
    std::string ClassName() const override { return "TImageFile"; }

    // Takes the bytes of a file stored as Kind (ifNone: the kind its
    // signature shows). Raster data decodes by its signature whatever Kind
    // says (Kind is kept as the file's kind); a metafile kind keeps any
    // bytes, with the frame its header gives (0 × 0 without one). False,
    // and the image file left empty, when the kind is unknown, the header is
    // damaged, the image is larger than kMaxImagePixels, no codec is
    // installed, or decoding fails.
    [[nodiscard]] bool LoadFromBytes(std::string_view bytes,
                                     TImageFileKind kind = TImageFileKind::ifNone);
    // Encodes Bitmap as a file of Kind (BMP, PNG or JPEG) through the codec
    // and holds it with a copy of the pixels; false (left empty) otherwise.
    [[nodiscard]] bool LoadFromBitmap(const TBitmap& bitmap, TImageFileKind kind);
    void Clear();

    TImageFileKind Kind() const { return FKind; }
    const std::string& Bytes() const { return FBytes; }
    // The decoded pixels of a raster file; nullptr for a metafile or when
    // empty.
    TBitmap* Bitmap() const { return FBitmap.get(); }
    // A metafile's frame in hundredths of a millimetre; 0 × 0 for others.
    TSize Frame() const { return FFrame; }
    // Whether Draw shows the content: a raster file's pixels do, a metafile
    // is not played back.
    bool PlaysBack() const { return FBitmap != nullptr; }

    // Pixels: a raster file's own size, a metafile's frame at the screen
    // resolution.
    int32_t Width() const override;
    int32_t Height() const override;
    std::unique_ptr<TGraphic> Clone() const override;
    void Draw(TCanvas& canvas, const TRect& rect) override;
    void Assign(const TPersistent* source) override;

  private:
    TImageFileKind FKind = TImageFileKind::ifNone;
    std::string FBytes;
    std::unique_ptr<TBitmap> FBitmap;
    TSize FFrame;
};

// Loads Picture from a file's bytes (see TImageFile::LoadFromBytes); the
// picture then holds the image file. False leaves the picture empty.
[[nodiscard]] bool LoadPictureFromBytes(TPicture& picture, std::string_view bytes,
                                        TImageFileKind kind = TImageFileKind::ifNone);
// The picture as a file: an image file's own bytes unchanged with its kind;
// a bitmap encoded as BitmapKind (BMP, PNG or JPEG). False (Bytes empty,
// Kind ifNone) for an empty picture, another graphic, or a failed encoding.
[[nodiscard]] bool SavePictureToBytes(const TPicture& picture, TImageFileKind bitmapKind,
                                      std::string& bytes, TImageFileKind& kind);

}  // namespace platform
