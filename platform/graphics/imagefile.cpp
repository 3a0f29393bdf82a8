// Image files: signatures, header sizes read without decoding, the graphic
// that keeps a file's bytes with its pixels, and the installed codec.
#include "platform/graphics/imagefile.h"

#include <cstring>

namespace platform {

namespace {

// The slot is a function-local static returned by reference, so ImageCodec reads and SetImageCodec
// overwrites the same pointer. It starts null and owns nothing.
TImageCodec*& InstalledCodec() {
    static TImageCodec* codec = nullptr;
    return codec;
}

// Goes through uint8_t because char may be signed: a byte 0xFF widened directly would become
// 0xFFFFFFFF and spoil the shifts and comparisons of the readers below. None of these readers
// checks bounds; the caller tests the size first.
uint32_t Byte(std::string_view b, size_t i) {
    return static_cast<uint8_t>(b[i]);
}
uint32_t Le16(std::string_view b, size_t i) {
    return Byte(b, i) | Byte(b, i + 1) << 8;
}
uint32_t Be16(std::string_view b, size_t i) {
    return Byte(b, i) << 8 | Byte(b, i + 1);
}
// The low half comes first: the bytes D7 CD C6 9A give 0xCDD7 | 0x9AC6 << 16 = 0x9AC6CDD7.
uint32_t Le32(std::string_view b, size_t i) {
    return Le16(b, i) | Le16(b, i + 2) << 16;
}
uint32_t Be32(std::string_view b, size_t i) {
    return Be16(b, i) << 16 | Be16(b, i + 2);
}
int32_t Signed32(uint32_t v) {
    return static_cast<int32_t>(v);
}
// Narrows to 16 bits before taking the sign, so 0xFFF6 becomes -10 and not 65526.
int32_t Signed16(uint32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"

// The 44 bytes demanded reach to the end of the signature at offset 40. They also cover the frame
// at offsets 24 to 39, which ReadMetafileFrame reads relying on this test alone.
bool IsEmf(std::string_view b) {
    return b.size() >= 44 && Le32(b, 0) == 1 && Le32(b, 40) == kEmfSignature;
}
bool IsWmf(std::string_view b) {
    if (b.size() >= 22 && Le32(b, 0) == kPlaceableKey) return true;
    // The plain header: type 1 (memory) or 2 (disk), 9 words, version 1.0 or 3.0.
    return b.size() >= 18 && (Le16(b, 0) == 1 || Le16(b, 0) == 2) && Le16(b, 2) == 9 &&
           (Le16(b, 4) == 0x100 || Le16(b, 4) == 0x300);
}

// The frame of a JPEG's first start-of-frame marker.
bool JpegSize(std::string_view b, int32_t& width, int32_t& height) {
    if (b.size() < 4 || Byte(b, 0) != 0xFF || Byte(b, 1) != 0xD8) return false;
    // Each turn of the loop expects 0xFF, skips its repeats, takes the marker code and then jumps
    // over the segment. Once the code is taken, i stands on the segment's length field, and the
    // offsets below count from there.
    size_t i = 2;
    while (i + 1 < b.size()) {
        if (Byte(b, i) != 0xFF) return false;
        while (i < b.size() && Byte(b, i) == 0xFF) ++i;  // fill bytes
        if (i >= b.size()) return false;
        const uint32_t marker = Byte(b, i++);
        // These markers stand alone. Reading a length after one would take the bytes of the next
        // marker for it.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        // 0xD9 ends the image, so no frame can follow. The second test ensures both bytes of the
        // length are there.
        if (marker == 0xD9 || i + 2 > b.size()) return false;
        const uint32_t length = Be16(b, i);
        // The length counts its own two bytes, so a smaller value is damaged.
        if (length < 2) return false;
        // Start-of-frame markers run from C0 to CF, except C4 (Huffman tables), C8 (reserved) and
        // CC (arithmetic coding conditioning), whose segments hold no image size.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Seven bytes are needed from the length field on: length (2), sample precision (1),
            // height (2) and width (2). Height comes before width.
            if (length < 7 || i + 7 > b.size()) return false;
            height = static_cast<int32_t>(Be16(b, i + 3));
            width = static_cast<int32_t>(Be16(b, i + 5));
            return true;
        }
        // The length is counted from its own field: a field at offset 4 holding 16 leads to the
        // next marker at 20. A length beyond the data ends the loop, and the answer is false.
        i += length;
    }
    return false;
}

bool BmpSize(std::string_view b, int32_t& width, int32_t& height) {
    if (b.size() < 26 || b[0] != 'B' || b[1] != 'M') return false;
    // The size of the info header tells its layout: 12 is the old core header with unsigned 16-bit
    // sides, 40 or more has signed 32-bit sides. The 26 bytes checked above cover the sides in
    // both.
    const uint32_t header = Le32(b, 14);
    if (header == 12) {
        width = static_cast<int32_t>(Le16(b, 18));
        height = static_cast<int32_t>(Le16(b, 20));
        return true;
    }
    if (header < 40 || b.size() < 26) return false;
    width = Signed32(Le32(b, 18));
    const int32_t h = Signed32(Le32(b, 22));  // negative: rows top-down
    // INT32_MIN has no positive counterpart, so negating it below would overflow. A negative width
    // is not caught here but by ReadImageFileSize.
    if (h == INT32_MIN) return false;
    height = h < 0 ? -h : h;
    return true;
}

}  // namespace

// Each test checks the length before it reads, so empty or short data falls through to ifNone.
TImageFileKind ImageKindOfData(std::string_view b) {
    if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1A\n", 8) == 0)
        return TImageFileKind::ifPNG;
    if (b.size() >= 3 && Byte(b, 0) == 0xFF && Byte(b, 1) == 0xD8 && Byte(b, 2) == 0xFF)
        return TImageFileKind::ifJPEG;
    if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
        return TImageFileKind::ifGIF;
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return TImageFileKind::ifBMP;
    if (IsEmf(b)) return TImageFileKind::ifEMF;
    if (IsWmf(b)) return TImageFileKind::ifWMF;
    return TImageFileKind::ifNone;
}

TImageFileKind ImageKindOfExtension(std::string_view extension) {
    // Only one dot goes: ".png" matches, "..png" keeps a dot and gives ifNone.
    if (!extension.empty() && extension[0] == '.') extension.remove_prefix(1);
    std::string upper(extension);
    // Only ASCII letters are folded, so the result does not depend on the locale.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (upper == "BMP" || upper == "DIB") return TImageFileKind::ifBMP;
    if (upper == "PNG") return TImageFileKind::ifPNG;
    if (upper == "JPG" || upper == "JPEG" || upper == "JPE" || upper == "JFIF")
        return TImageFileKind::ifJPEG;
    if (upper == "GIF") return TImageFileKind::ifGIF;
    if (upper == "WMF") return TImageFileKind::ifWMF;
    if (upper == "EMF") return TImageFileKind::ifEMF;
    return TImageFileKind::ifNone;
}

const char* ImageKindExtension(TImageFileKind kind) {
    switch (kind) {
        case TImageFileKind::ifBMP:
            return "BMP";
        case TImageFileKind::ifPNG:
            return "PNG";
        case TImageFileKind::ifJPEG:
            return "JPG";
        case TImageFileKind::ifGIF:
            return "GIF";
        case TImageFileKind::ifWMF:
            return "WMF";
        case TImageFileKind::ifEMF:
            return "EMF";
        case TImageFileKind::ifNone:
            break;
    }
    return "";
}

// ifNone answers false here like the raster kinds, so LoadFromBytes tests for it separately.
bool IsMetafileKind(TImageFileKind kind) {
    return kind == TImageFileKind::ifWMF || kind == TImageFileKind::ifEMF;
}

bool ReadImageFileSize(TImageFileKind kind, std::string_view b, int32_t& width, int32_t& height) {
    // The sides are read into locals, so that the caller's width and height change only when the
    // answer is true.
    int32_t w = 0, h = 0;
    bool read = false;
    switch (kind) {
        case TImageFileKind::ifPNG:
            // The first chunk follows the 8-byte signature: its length at 8, its type at 12, then
            // width at 16 and height at 20, which makes 24 bytes.
            read = b.size() >= 24 && ImageKindOfData(b) == TImageFileKind::ifPNG &&
                   b.substr(12, 4) == "IHDR";
            if (read) {
                // A side of 2^31 or more turns negative here and is refused by the check at the
                // end.
                w = Signed32(Be32(b, 16));
                h = Signed32(Be32(b, 20));
            }
            break;
        case TImageFileKind::ifJPEG:
            read = JpegSize(b, w, h);
            break;
        case TImageFileKind::ifGIF:
            read = b.size() >= 10 && ImageKindOfData(b) == TImageFileKind::ifGIF;
            if (read) {
                w = static_cast<int32_t>(Le16(b, 6));
                h = static_cast<int32_t>(Le16(b, 8));
            }
            break;
        case TImageFileKind::ifBMP:
            read = BmpSize(b, w, h);
            break;
        default:
            break;
    }
    if (!read || w <= 0 || h <= 0) return false;
    width = w;
    height = h;
    return true;
}

bool ReadMetafileFrame(TImageFileKind kind, std::string_view b, TSize& frame) {
    // 64 bits hold the difference of any two 32-bit edges, and the products with 2540, without
    // overflow.
    int64_t w = 0, h = 0;
    if (kind == TImageFileKind::ifEMF && IsEmf(b)) {
        // The frame rectangle, inclusive, in hundredths of a millimetre.
        w = int64_t{Signed32(Le32(b, 32))} - Signed32(Le32(b, 24)) + 1;
        // The + 1 counts the inclusive last edge: top 0 and bottom 2099 give 2100, which is 21 mm.
        h = int64_t{Signed32(Le32(b, 36))} - Signed32(Le32(b, 28)) + 1;
    } else if (kind == TImageFileKind::ifWMF && b.size() >= 22 && Le32(b, 0) == kPlaceableKey) {
        const int64_t inch = Le16(b, 14);
        if (inch == 0) return false;
        // An inch is 2540 hundredths of a millimetre: a box from 0 to 2880 at 1440 units per inch
        // gives 2880 * 2540 / 1440 = 5080, two inches.
        w = (int64_t{Signed16(Le16(b, 10))} - Signed16(Le16(b, 6))) * 2540 / inch;
        h = (int64_t{Signed16(Le16(b, 12))} - Signed16(Le16(b, 8))) * 2540 / inch;
    } else {
        return false;
    }
    // Reversed or empty boxes end here, with the caller's frame untouched.
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
    frame = {static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return true;
}

bool EnumerateEmfRecords(std::string_view b, const std::function<bool(uint32_t type)>& visit) {
    if (!IsEmf(b)) return false;
    size_t at = 0;
    while (at + 8 <= b.size()) {
        const uint32_t type = Le32(b, at);
        const uint32_t size = Le32(b, at + 4);
        // A size of at least 8 makes every step advance. Comparing with the bytes left keeps at
        // within the data, so the subtraction cannot wrap.
        if (size < 8 || size % 4 != 0 || size > b.size() - at) return false;
        // The visit comes before the type test, so the end-of-file record is visited too. True may
        // therefore also mean that visit stopped the walk early.
        if (!visit(type) || type == 14) return true;
        at += size;
    }
    // The records ran out before the end-of-file record.
    return false;
}

TImageCodec* ImageCodec() {
    return InstalledCodec();
}

// The former codec is not deleted; it stays with whoever installed it.
void SetImageCodec(TImageCodec* codec) {
    InstalledCodec() = codec;
}

// ---- TImageFile ----

TImageFile::TImageFile(const TImageFile& other)
    : TGraphic(other),
      FKind(other.FKind),
      FBytes(other.FBytes),
      FBitmap(other.FBitmap ? GraphicsBackend().CreateBitmap() : nullptr),
      FFrame(other.FFrame) {
    // The pixels go into a bitmap of this object's own, so later changes to one file's bitmap do
    // not reach the other. A metafile has no bitmap, and neither has its copy.
    if (FBitmap) FBitmap->Assign(other.FBitmap.get());
}

TImageFile& TImageFile::operator=(const TImageFile& other) {
    if (this == &other) return *this;
    // The copy is completed before any member changes, so an exception while copying leaves the
    // kind, bytes, pixels and frame as they were.
    TImageFile copy(other);
    FKind = copy.FKind;
    FBytes = std::move(copy.FBytes);
    FBitmap = std::move(copy.FBitmap);
    FFrame = copy.FFrame;
    return *this;
}

void TImageFile::Clear() {
    FKind = TImageFileKind::ifNone;
    FBytes.clear();
    FBitmap.reset();
    FFrame = {};
}

bool TImageFile::LoadFromBytes(std::string_view bytes, TImageFileKind kind) {
    // Clearing first is what leaves the file empty on every false return below; the members are
    // set only once nothing can be refused any more.
    Clear();
    const TImageFileKind content = ImageKindOfData(bytes);
    if (kind == TImageFileKind::ifNone) kind = content;
    if (kind == TImageFileKind::ifNone) return false;
    // A raster signature outweighs a metafile kind: PNG data stored as ifWMF takes the decoding
    // path and keeps ifWMF as its kind. Data without a known signature stays with the metafile
    // kind it was given.
    const bool rasterContent = content != TImageFileKind::ifNone && !IsMetafileKind(content);
    if (IsMetafileKind(kind) && !rasterContent) {
        if (bytes.empty()) return false;
        // The frame from the header the data has, else from the one it is said to have.
        TSize frame;
        if (ReadMetafileFrame(content != TImageFileKind::ifNone ? content : kind, bytes, frame))
            FFrame = frame;
        FKind = kind;
        FBytes = bytes;
        return true;
    }
    int32_t width = 0, height = 0;
    // The size is read by the signature, not by the stored kind. Content that is unknown or a
    // metafile, such as WMF data stored as ifPNG, has no raster size and fails here.
    if (!ReadImageFileSize(content, bytes, width, height)) return false;
    // The product needs 64 bits: 65535 * 65535 = 4294836225 does not fit into 32 signed ones. The
    // test stands before Decode so that an oversized image never reaches the codec.
    if (int64_t{width} * height > kMaxImagePixels) return false;
    TImageCodec* codec = ImageCodec();
    if (!codec) return false;
    std::unique_ptr<TBitmap> bitmap = codec->Decode(content, bytes);
    if (!bitmap || bitmap->Empty()) return false;
    FKind = kind;
    FBytes = bytes;
    FBitmap = std::move(bitmap);
    return true;
}

bool TImageFile::LoadFromBitmap(const TBitmap& bitmap, TImageFileKind kind) {
    Clear();
    TImageCodec* codec = ImageCodec();
    std::string bytes;
    // Encodes into a local string, so a failed attempt leaves nothing in FBytes.
    if (!codec || bitmap.Empty() || !codec->Encode(bitmap, kind, bytes)) return false;
    FBitmap = GraphicsBackend().CreateBitmap();
    FBitmap->Assign(&bitmap);
    FKind = kind;
    FBytes = std::move(bytes);
    return true;
}

int32_t TImageFile::Width() const {
    if (FBitmap) return FBitmap->Width();
    // The frame may be as large as INT32_MAX, hence the 64-bit product. At 96 pixels per inch a
    // frame of 2540 gives 96 pixels; fractions are dropped, and an empty file gives 0.
    return static_cast<int32_t>(int64_t{FFrame.cx} * ScreenPixelsPerInch() / 2540);
}

int32_t TImageFile::Height() const {
    if (FBitmap) return FBitmap->Height();
    return static_cast<int32_t>(int64_t{FFrame.cy} * ScreenPixelsPerInch() / 2540);
}

std::unique_ptr<TGraphic> TImageFile::Clone() const {
    return std::make_unique<TImageFile>(*this);
}

void TImageFile::Draw(TCanvas& canvas, const TRect& rect) {
    if (FBitmap) FBitmap->Draw(canvas, rect);
}

void TImageFile::Assign(const TPersistent* source) {
    if (auto* f = dynamic_cast<const TImageFile*>(source)) {
        *this = *f;
        return;
    }
    TGraphic::Assign(source);
}

// ---- pictures ----

bool LoadPictureFromBytes(TPicture& picture, std::string_view bytes, TImageFileKind kind) {
    // The file is loaded aside and handed over only when it is complete. A failure still removes
    // the graphic the picture held before.
    auto file = std::make_unique<TImageFile>();
    if (!file->LoadFromBytes(bytes, kind)) {
        picture.TakeGraphic(nullptr);
        return false;
    }
    picture.TakeGraphic(std::move(file));
    return true;
}

bool SavePictureToBytes(const TPicture& picture, TImageFileKind bitmapKind, std::string& bytes,
                        TImageFileKind& kind) {
    bytes.clear();
    kind = TImageFileKind::ifNone;
    // An image file needs no codec here, and bitmapKind plays no part: its stored bytes and kind
    // go out as they are.
    if (auto* file = dynamic_cast<const TImageFile*>(picture.Graphic())) {
        if (file->Kind() == TImageFileKind::ifNone) return false;
        bytes = file->Bytes();
        kind = file->Kind();
        return true;
    }
    TBitmap* bitmap = picture.Bitmap();
    TImageCodec* codec = ImageCodec();
    // Encode may have written part of its output before failing, so bytes is cleared again. The
    // kind is still ifNone at this point.
    if (!bitmap || bitmap->Empty() || !codec || !codec->Encode(*bitmap, bitmapKind, bytes)) {
        bytes.clear();
        return false;
    }
    kind = bitmapKind;
    return true;
}

}  // namespace platform
