// The picture object base: recognising, holding and saving image data,
// JPEG conversion, numbered picture files and painting.
#include "richtext/formats/customimage.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/imagefile.h"
#include "platform/system/paths.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/image.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/startup.h"

namespace richtext {

namespace {

// Serialises the numbering of picture files and every picture's export
// cache, process-wide.
std::mutex& ExportLock() {
    // Built on first use, so it is ready even for code that runs during static initialisation. The
    // mutex is not recursive: a method that takes it must not be called by one that already holds
    // it.
    static std::mutex lock;
    return lock;
}

// Changes ASCII letters only, whatever the locale, so other bytes of a UTF-8 text pass through
// untouched.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

std::string StreamRest(platform::TStream& stream) {
    // Counts from the current position, not from the start of the stream; a position at or past
    // the end gives an empty string.
    const int64_t rest = stream.Size() - stream.Position();
    if (rest <= 0) return std::string();
    std::string bytes(static_cast<size_t>(rest), '\0');
    stream.ReadBuffer(bytes.data(), static_cast<int32_t>(rest));
    return bytes;
}

void PutBytes(platform::TStream& stream, const std::string& bytes) {
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The pixels of a raster graphic (nil for metafiles and others).
const platform::TBitmap* PixelsOf(const platform::TGraphic* graphic) {
    // The result is borrowed from the graphic and must not outlive it.
    if (auto* bitmap = dynamic_cast<const platform::TBitmap*>(graphic)) return bitmap;
    if (auto* file = dynamic_cast<const platform::TImageFile*>(graphic)) return file->Bitmap();
    return nullptr;
}

// A new bitmap of Width x Height with Graphic stretched into it.
std::unique_ptr<platform::TBitmap> DrawnBitmap(platform::TGraphic& graphic, int32_t width,
                                               int32_t height) {
    std::unique_ptr<platform::TBitmap> bitmap = platform::GraphicsBackend().CreateBitmap();
    bitmap->SetPixelFormat(platform::TPixelFormat::pf24bit);
    // A width or height of 0 or less becomes 1, so a graphic without a size still gives a bitmap
    // that can be drawn on.
    bitmap->SetSize(std::max(width, 1), std::max(height, 1));
    bitmap->Canvas().StretchDraw(platform::TRect{0, 0, bitmap->Width(), bitmap->Height()}, graphic);
    return bitmap;
}

// Whether the graphic shows anything when drawn (a metafile file is not
// played back by this system).
bool PlaysBack(const platform::TGraphic& graphic) {
    // Only a file-based graphic can answer no; bitmaps and recorded drawings count as drawable.
    const auto* file = dynamic_cast<const platform::TImageFile*>(&graphic);
    return !file || file->PlaysBack();
}

// Enhanced-metafile records that draw lines, curves, polygons, shapes or
// text.
bool IsVectorRecord(uint32_t type) {
    return (type >= 2 && type <= 8) || (type >= 41 && type <= 47) || (type >= 83 && type <= 92) ||
           type == 96 || type == 97 || type == 108;
}

// The JPEG numbers handed to PDF canvases, process-wide.
std::atomic<int32_t> gPdfJpegNumber{0};

// Comment numbers under which PaintContent sends a JPEG to a PDF canvas: this one carries the
// image itself, the next one a rectangle and the name of an image sent before.
constexpr uint32_t kCommentJpegData = 3001;
constexpr uint32_t kCommentJpegName = 2001;
constexpr int32_t kLargePicture = 1200;

// Writes the lowest byte first, whatever the byte order of the machine: 300 becomes 2C 01 00 00.
// The unsigned copy keeps the shifts free of sign extension.
void PutInt32(std::vector<uint8_t>& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

}  // namespace

// While the caller holds this guard it must not call ForgetExport, GetDisplayText, ConvertToJpeg,
// AssignGraphic, LoadFromStream or SaveAsFile on the same thread: they take the same lock and
// would block for ever.
std::unique_lock<std::mutex> LockImageExport() {
    return std::unique_lock<std::mutex>(ExportLock());
}

// The class is asked first and the file kind second, so a bitmap object and a BMP file give the
// same answer. Callers that need the file bytes must still cast to TImageFile themselves.
TLXOGraphicKind GraphicKindOf(const platform::TGraphic* graphic) {
    if (!graphic) return TLXOGraphicKind::gkNone;
    if (dynamic_cast<const platform::TBitmap*>(graphic)) return TLXOGraphicKind::gkBitmap;
    if (dynamic_cast<const platform::TMetafile*>(graphic)) return TLXOGraphicKind::gkMetafile;
    if (const auto* file = dynamic_cast<const platform::TImageFile*>(graphic)) {
        switch (file->Kind()) {
            case platform::TImageFileKind::ifBMP:
                return TLXOGraphicKind::gkBitmap;
            case platform::TImageFileKind::ifPNG:
                return TLXOGraphicKind::gkPNG;
            case platform::TImageFileKind::ifGIF:
                return TLXOGraphicKind::gkGIF;
            case platform::TImageFileKind::ifJPEG:
                return TLXOGraphicKind::gkJPEG;
            case platform::TImageFileKind::ifWMF:
            case platform::TImageFileKind::ifEMF:
                return TLXOGraphicKind::gkMetafile;
            // A file object that holds no recognised image falls through to gkOther, not gkNone,
            // which is kept for a null pointer.
            case platform::TImageFileKind::ifNone:
                break;
        }
    }
    return TLXOGraphicKind::gkOther;
}

TLXOImageSwitches& ImageSwitches() {
    static TLXOImageSwitches switches;
    return switches;
}

const TLXOObjectClass& TLXOOCustomImage::Class() {
    static const TLXOObjectClass kClass(
        "TLXOOCustomImage", &TLXOObject::Class(),
        platform::MakeFactory<TLXOOCustomImage, TLXOObject, TLXORTFDataCollection*>());
    return kClass;
}

TLXOOCustomImage::TLXOOCustomImage(TLXORTFDataCollection* document) : TLXOObject(document) {}

TLXOOCustomImage::~TLXOOCustomImage() {
    // An exception leaving a destructor would end the program, so whatever DetachThread raises is
    // dropped here.
    try {
        DetachThread();
    } catch (...) {
    }
}

void TLXOOCustomImage::SetKeptData(const std::string& bytes) {
    FKeptData.Clear();
    PutBytes(FKeptData, bytes);
    // Rewound so that a later reader starts at the first byte. Setting an empty string has the
    // same effect as DropKeptData, because kept data is recognised by its size alone.
    FKeptData.SetPosition(0);
}

void TLXOOCustomImage::DropKeptData() {
    FKeptData.Clear();
}

void TLXOOCustomImage::ForgetExport() {
    std::lock_guard<std::mutex> guard(ExportLock());
    // Clearing the path is enough: SaveAsFile reuses an export only when this is not empty, so the
    // remembered folder and name may stay.
    FLastPath.clear();
}

// The answer follows the form SaveData can produce for the graphic. A PNG whose original bytes are
// gone is re-encoded from its pixels as a bitmap, hence "BMP".
std::string TLXOOCustomImage::GetDefaultExtension() const {
    const platform::TGraphic* graphic = GetGraphic();
    switch (GraphicKindOf(graphic)) {
        case TLXOGraphicKind::gkPNG:
            return HasKeptData() ? "PNG" : "BMP";
        case TLXOGraphicKind::gkJPEG:
            return "JPG";
        case TLXOGraphicKind::gkBitmap:
        case TLXOGraphicKind::gkGIF:
            return "BMP";
        case TLXOGraphicKind::gkMetafile: {
            const auto* file = dynamic_cast<const platform::TImageFile*>(graphic);
            return file && file->Kind() == platform::TImageFileKind::ifWMF ? "WMF" : "EMF";
        }
        default:
            return FileExtension;
    }
}

bool TLXOOCustomImage::HasPixelGraphic() const {
    switch (GraphicKindOf(GetGraphic())) {
        case TLXOGraphicKind::gkBitmap:
        case TLXOGraphicKind::gkPNG:
        case TLXOGraphicKind::gkGIF:
        case TLXOGraphicKind::gkJPEG:
            return true;
        default:
            return false;
    }
}

std::string TLXOOCustomImage::GetDisplayText() const {
    // SaveAsFile rewrites the path under this lock, so reading it without the lock could meet a
    // half-changed string.
    std::lock_guard<std::mutex> guard(ExportLock());
    return " [" + FLastPath + "] ";
}

void TLXOOCustomImage::PrepareData() {
    platform::TMemoryStream jpeg;
    // When the conversion is refused, as for a picture already in a compressed form, the kept data
    // stays as it was.
    if (ConvertToJpeg(Upper(FileExtension), jpeg))
        SetKeptData(std::string(reinterpret_cast<const char*>(jpeg.Memory()),
                                static_cast<size_t>(jpeg.Size())));
}

int32_t TLXOOCustomImage::LoadFromStream(platform::TStream* stream) {
    // Cleared before anything is checked, so that no early return leaves bytes or an export path
    // of the former picture behind.
    DropKeptData();
    ForgetExport();
    if (!stream) return 0;
    const int64_t start = stream->Position();
    // ".png" becomes "png"; a lone "." is left alone.
    if (FileExtension.size() > 1 && FileExtension[0] == '.') FileExtension.erase(0, 1);
    const int64_t available = stream->Size() - start;
    if (available <= 4) return 0;
    // Zero-filled because the read may deliver fewer than 10 bytes; the JFIF comparison below
    // looks at bytes 6 to 9 without asking how many arrived.
    char head[10] = {};
    const int32_t got = stream->Read(head, 10);
    // The header was only peeked at; the decoder needs the data from its first byte.
    stream->SetPosition(start);
    const std::string ext = Upper(FileExtension);
    // Bytes beyond those read count as 0, so a short stream cannot match a signature by accident.
    const auto at = [&](int32_t i) { return i < got ? static_cast<uint8_t>(head[i]) : 0; };
    const bool pngSignature = at(0) == 0x89 && at(1) == 'P' && at(2) == 'N' && at(3) == 'G';
    using K = platform::TImageFileKind;
    K kind = K::ifNone;
    // The order of these tests matters. A stored "BMP" is believed without looking at the data,
    // while the BM signature counts only when no extension is stored.
    if (ext == "BMP" || (ext.empty() && at(0) == 'B' && at(1) == 'M')) {
        kind = K::ifBMP;
        FileExtension = "BMP";
    } else if ((ext == "WMF" || ext == "EMF") && !(at(1) == 'P' && at(2) == 'N' && at(3) == 'G')) {
        // Data with PNG in bytes 1 to 3 does not get here despite a WMF or EMF extension; it goes
        // on to the tests below, where the full signature makes it a PNG.
        kind = ext == "WMF" ? K::ifWMF : K::ifEMF;
    } else if (ext == "JPG" || ext == "JPEG" || std::memcmp(head + 6, "JFIF", 4) == 0) {
        kind = K::ifJPEG;
        // Stored as "JPG" even when it came as "JPEG", since EncodeJpeg uses "JPEG" to mark a
        // picture whose converted bytes are kept beside the graphic.
        FileExtension = "JPG";
    } else if (ext == "PNG" || pngSignature) {
        kind = K::ifPNG;
        FileExtension = "PNG";
    } else if (ext == "GIF") {
        // GIF is taken by its extension alone; GIF data under an unknown extension goes to the
        // base class.
        kind = K::ifGIF;
    } else {
        stream->SetPosition(start);
        return TLXOObject::LoadFromStream(stream);
    }
    try {
        const std::string bytes = StreamRest(*stream);
        auto file = std::make_unique<platform::TImageFile>();
        // The picture is touched only after decoding has succeeded, so data that fails here leaves
        // the present graphic in place.
        if (!file->LoadFromBytes(bytes, kind)) return 0;
        // Other kinds need no copy: the file object holds their bytes, and SaveData fetches them
        // from there.
        if (kind == K::ifPNG) SetKeptData(bytes);
        GetPicture()->TakeGraphic(std::move(file));
        // A new graphic gets a fresh chance to paint after an earlier one had failed.
        FPaintFailed = false;
        return 1;
    } catch (const std::exception&) {
        // The kept bytes may already be set when handing over the graphic throws; without this
        // they would stay beside a graphic they do not belong to.
        DropKeptData();
        return 0;
    }
}

// The stored extension is both input and output: it helps to decide whether the kept bytes are
// written, and after the graphic itself is written it names the form used.
int32_t TLXOOCustomImage::SaveData(platform::TStream* stream) {
    FileExtension = Upper(FileExtension);
    if (!stream) return 0;
    // A reference, not a copy: it changes along with FileExtension further down, so the
    // comparisons must come before those assignments.
    const std::string& ext = FileExtension;
    platform::TGraphic* graphic = GetGraphic();
    const bool kept = FKeptData.Size() > 0;
    const auto writeKept = [&] {
        stream->WriteBuffer(FKeptData.Memory(), static_cast<int32_t>(FKeptData.Size()));
        return 1;
    };
    // Without a graphic the kept bytes are all there is, and they are written only when an
    // extension tells what they are.
    if (!graphic) return kept && !ext.empty() ? writeKept() : 0;
    const TLXOGraphicKind kind = GraphicKindOf(graphic);
    const bool bitmap = kind == TLXOGraphicKind::gkBitmap;
    // "JPEG" is the mark left by EncodeJpeg, so the converted bytes win over a graphic of any
    // kind. "JPG" and "PNG" mean kept bytes only beside a plain bitmap. Example: a bitmap
    // converted by PrepareData has the extension "JPEG" and is saved as its JPEG bytes, not as
    // BMP.
    if (kept && ((bitmap && ext == "JPG") || ext == "JPEG" || (bitmap && ext == "PNG")))
        return writeKept();
    if (kind == TLXOGraphicKind::gkPNG && ext == "PNG" && kept) return writeKept();
    // Null for bitmap objects and recorded drawings. The JPEG case below may use it unchecked
    // because GraphicKindOf gives gkJPEG for file objects only.
    auto* file = dynamic_cast<platform::TImageFile*>(graphic);
    switch (kind) {
        case TLXOGraphicKind::gkJPEG:
            PutBytes(*stream, file->Bytes());
            FileExtension = "JPG";
            return 1;
        case TLXOGraphicKind::gkMetafile:
            if (!file) return 0;  // a recorded drawing has no file form
            PutBytes(*stream, file->Bytes());
            FileExtension = file->Kind() == platform::TImageFileKind::ifWMF ? "WMF" : "EMF";
            return 1;
        case TLXOGraphicKind::gkBitmap:
        case TLXOGraphicKind::gkPNG:
        case TLXOGraphicKind::gkGIF: {
            std::string bytes;
            // A BMP file is written back byte for byte; every other raster graphic goes through
            // the codec, and nothing is written if that fails.
            if (file && file->Kind() == platform::TImageFileKind::ifBMP) {
                bytes = file->Bytes();
            } else {
                const platform::TBitmap* pixels = PixelsOf(graphic);
                platform::TImageCodec* codec = platform::ImageCodec();
                if (!pixels || !codec ||
                    !codec->Encode(*pixels, platform::TImageFileKind::ifBMP, bytes))
                    return 0;
            }
            PutBytes(*stream, bytes);
            FileExtension = "BMP";
            return 1;
        }
        default:
            return 0;
    }
}

bool TLXOOCustomImage::IsRasterOnlyMetafile() const {
    const auto* file = dynamic_cast<const platform::TImageFile*>(GetGraphic());
    if (!file || file->Kind() != platform::TImageFileKind::ifEMF) {
        // A recorded drawing tells its records by kind; a Windows metafile's
        // records are not typed by the enumeration: it counts as vector.
        const auto* recorded = dynamic_cast<const platform::TMetafile*>(GetGraphic());
        // Windows metafiles and graphics that are no metafile at all leave here with false.
        if (!recorded) return false;
        // Only images and comments may occur; a single record of another kind decides against. An
        // empty recording counts as raster.
        for (const platform::TCanvasRecord& r : recorded->Records())
            if (r.Kind != platform::TCanvasRecordKind::rkImage &&
                r.Kind != platform::TCanvasRecordKind::rkComment)
                return false;
        return true;
    }
    bool raster = true;
    if (!platform::EnumerateEmfRecords(file->Bytes(), [&](uint32_t type) {
            if (IsVectorRecord(type)) raster = false;
            return raster;
        }))
        return true;
    return raster;
}

bool TLXOOCustomImage::ConvertToJpeg(const std::string& extension,
                                     platform::TMemoryStream& target) {
    if (!EncodeJpeg(extension, target)) return false;
    // Done after success only, since a refused conversion leaves the picture, and so its exported
    // file, valid. This takes the export lock, so callers must not hold it.
    ForgetExport();
    return true;
}

bool TLXOOCustomImage::EncodeJpeg(const std::string& extension, platform::TMemoryStream& target) {
    const std::string ext = Upper(extension);
    // The extension passed in decides, not the graphic. As success sets the extension to "JPEG",
    // converting the same picture again with its stored extension stops here.
    if (ext == "JPG" || ext == "PNG" || ext == "GIF" || ext == "JPEG") return false;
    platform::TGraphic* graphic = GetGraphic();
    if (!graphic || graphic->Empty()) return false;
    // Declared outside the branches because pixels may point into it until Encode has run.
    std::unique_ptr<platform::TBitmap> drawn;
    const platform::TBitmap* pixels = PixelsOf(graphic);
    if (GraphicKindOf(graphic) == TLXOGraphicKind::gkMetafile) {
        // Lines and text would suffer from JPEG compression, so only metafiles made of images go
        // on; one that cannot be played back would give an empty picture.
        if (!IsRasterOnlyMetafile() || !PlaysBack(*graphic)) return false;
        // Its size in hundredths of a millimetre at 200 dots per inch.
        const auto* file = dynamic_cast<const platform::TImageFile*>(graphic);
        // A recorded drawing knows only pixels, taken at 96 per inch: 96 pixels become 2540, which
        // is one inch.
        platform::TSize frame =
            file ? file->Frame()
                 : platform::TSize{graphic->Width() * 2540 / 96, graphic->Height() * 2540 / 96};
        // A frame of 5080 (two inches) gives 5080 * 200 / 2540 = 400 pixels. The 64-bit arithmetic
        // keeps the product, and the area tested next, from overflowing.
        const int64_t w = int64_t{frame.cx} * 200 / 2540;
        const int64_t h = int64_t{frame.cy} * 200 / 2540;
        if (w <= 0 || h <= 0 || w * h > platform::kMaxImagePixels) return false;
        drawn = DrawnBitmap(*graphic, static_cast<int32_t>(w), static_cast<int32_t>(h));
        pixels = drawn.get();
    } else if (!pixels) {
        // Reached by a graphic that is no metafile and offers no pixels of its own; it is drawn at
        // its own size.
        drawn = DrawnBitmap(*graphic, graphic->Width(), graphic->Height());
        pixels = drawn.get();
    }
    platform::TImageCodec* codec = platform::ImageCodec();
    std::string bytes;
    if (!codec || !codec->Encode(*pixels, platform::TImageFileKind::ifJPEG, bytes)) return false;
    // Cleared only now, so a failed encoding leaves both the target and the stored extension
    // unchanged.
    target.Clear();
    PutBytes(target, bytes);
    target.SetPosition(0);
    // From here on SaveData expects the JPEG bytes as kept data. Storing them is up to the caller,
    // as PrepareData and SaveAsFile do.
    FileExtension = "JPEG";
    return true;
}

void TLXOOCustomImage::AssignGraphic(platform::TPersistent* source) {
    DropKeptData();
    ForgetExport();
    FPaintFailed = false;
    // A source that is no graphic is handled like null: both clear the picture.
    auto* graphic = dynamic_cast<platform::TGraphic*>(source);
    if (!graphic) {
        if (GetGraphic()) GetPicture()->SetGraphic(nullptr);
        return;
    }
    const TLXOGraphicKind kind = GraphicKindOf(graphic);
    if (kind == TLXOGraphicKind::gkBitmap || kind == TLXOGraphicKind::gkMetafile) {
        GetPicture()->SetGraphic(graphic);
    } else {
        // The new bitmap is handed over to the picture. The compressed original is not carried
        // along, so such a picture is saved as BMP from now on.
        GetPicture()->TakeGraphic(DrawnBitmap(*graphic, graphic->Width(), graphic->Height()));
    }
    // Must follow the change of graphic and the dropping of kept data, as the answer depends on
    // both.
    FileExtension = GetDefaultExtension();
    if (WidthTW == 0 || HeightTW == 0) {
        const int32_t ppi = ScreenResolution() > 0 ? ScreenResolution() : 96;
        // At 96 pixels per inch, 200 pixels give 200 * 1440 / 96 = 3000 twips.
        WidthTW = static_cast<int32_t>(int64_t{graphic->Width()} * 1440 / ppi);
        HeightTW = static_cast<int32_t>(int64_t{graphic->Height()} * 1440 / ppi);
    }
}

// ---- Picture files ----

std::string FormatNameTemplate(const std::string& nameTemplate, int32_t n) {
    std::string out;
    for (size_t i = 0; i < nameTemplate.size(); ++i) {
        // A "%" as the last character has nothing to introduce and is copied as text.
        if (nameTemplate[i] != '%' || i + 1 >= nameTemplate.size()) {
            out += nameTemplate[i];
            continue;
        }
        if (nameTemplate[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int32_t width = 0;
        if (nameTemplate[j] == '.') {
            ++j;
            // The digits stop counting once the width reaches 100. "%.100d" still works, but in
            // "%.1000d" the last 0 is left over where the "d" is expected, so the whole piece is
            // copied as text.
            while (j < nameTemplate.size() && nameTemplate[j] >= '0' && nameTemplate[j] <= '9' &&
                   width < 100)
                width = width * 10 + (nameTemplate[j++] - '0');
        }
        if (j < nameTemplate.size() && nameTemplate[j] == 'd') {
            // Widened before negating, since the smallest 32-bit number has no positive
            // counterpart. The sign is put in front after padding: -5 with "%.4d" gives "-0005".
            std::string digits = platform::IntToStr(n < 0 ? -static_cast<int64_t>(n) : n);
            while (static_cast<int32_t>(digits.size()) < width) digits.insert(0, "0");
            out += (n < 0 ? "-" : "") + digits;
            i = j;
        } else {
            // Only the "%" is copied and the index stays, so the characters after it follow as
            // ordinary text: "%x" remains "%x".
            out += '%';
        }
    }
    return out;
}

std::string TLXOOCustomImage::MakeExportFileName(const std::string& folder, const std::string& name,
                                                 const std::string& nameTemplate) {
    // The folder is joined to the name as it stands, so it must end in a separator; SaveAsFile
    // adds one before calling.
    if (!folder.empty()) platform::ForceDirectories(folder);
    const std::string extension = "." + GetFileExtension();
    if (nameTemplate.empty()) return folder + name + extension;
    std::string previous;
    std::string path;
    for (int32_t n = 1; n < INT32_MAX; ++n) {
        const std::string suffix = FormatNameTemplate(nameTemplate, n);
        path = folder + name + suffix + extension;
        // With "_%.4d" and "_0001" already present, the second round gives "_0002". A template
        // without a number yields the same suffix twice, which ends the search with that path even
        // though the file exists.
        if (suffix == previous || !platform::FileExists(path)) break;
        previous = suffix;
    }
    return path;
}

bool TLXOOCustomImage::SaveAsFile(const std::string& folder, const std::string& name,
                                  const std::string& nameTemplate, bool convert,
                                  platform::TStream* target, std::string& path) {
    // Held to the end, so that no other export in the process can pick the same free number
    // between the search for a name and the creation of the file.
    std::lock_guard<std::mutex> guard(ExportLock());
    // The arguments are compared as they were passed, before the separator is added and the
    // extension cut off; a file deleted meanwhile is exported anew.
    if (folder == FLastFolder && name == FLastName && !FLastPath.empty() &&
        platform::FileExists(FLastPath)) {
        path = FLastPath;
        return true;
    }
    FLastFolder = folder;
    FLastName = name;
    // Emptied first, so that a failure below leaves no stale path and the next call tries again.
    FLastPath.clear();
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    std::string base = name;
    // "photo.png" becomes "photo" and "a.b.c" becomes "a.b"; the real extension is added with the
    // number.
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    try {
        const std::string ext = Upper(FileExtension);
        if (convert && ext != "JPG" && ext != "PNG" && ext != "GIF" && ext != "JPEG") {
            platform::TMemoryStream jpeg;
            // ConvertToJpeg would take the export lock a second time and block. If the encoding
            // fails, the picture is exported in its own form instead.
            if (EncodeJpeg(ext, jpeg))
                SetKeptData(std::string(reinterpret_cast<const char*>(jpeg.Memory()),
                                        static_cast<size_t>(jpeg.Size())));
        }
        platform::TMemoryStream data;
        if (FKeptData.Size() > 0)
            data.WriteBuffer(FKeptData.Memory(), static_cast<int32_t>(FKeptData.Size()));
        else if (SaveData(&data) == 0 || data.Size() == 0) {
            // Nothing to write (no graphic, or no codec for its file form):
            // no file is made, and the export fails.
            path.clear();
            return false;
        }
        // Comes after SaveData because that may change the stored extension.
        path = MakeExportFileName(dir, base, nameTemplate);
        // With a target the bytes go there and no file is created; the path is still made up and
        // remembered.
        if (target) {
            data.SetPosition(0);
            target->CopyFrom(data, data.Size());
        } else {
            platform::TFileStream file(path, platform::fmCreate);
            if (data.Size() > 0) file.WriteBuffer(data.Memory(), static_cast<int32_t>(data.Size()));
        }
    } catch (const std::exception&) {
        path.clear();
    }
    FLastPath = path;
    return !path.empty();
}

// ---- Painting ----

void TLXOOCustomImage::Paint(platform::TCanvas* canvas, const platform::TRect& rect, int32_t modes,
                             int32_t extra) {
    // After one failure the picture stays blank until a new graphic is loaded or assigned, or
    // ClearPaintFailed is called, so a broken picture does not raise again on every repaint.
    if (FPaintFailed) return;
    if (!canvas) {
        TLXOObject::Paint(canvas, rect, modes, extra);
        return;
    }
    const int32_t level = canvas->SaveState();
    try {
        platform::TRect r = rect;
        if (Rotation() != 0) {
            const platform::TPoint centre{(rect.Left + rect.Right) / 2,
                                          (rect.Top + rect.Bottom) / 2};
            if (Rotation() == 90 || Rotation() == 270) {
                // The content fitted into the swapped extents, turned back
                // into the rectangle by the rotation.
                int32_t w = GetContentWidth();
                int32_t h = GetContentHeight();
                if (w > 0 && h > 0) {
                    // For a rectangle 100 wide and 200 high the content is fitted into 200 by 100,
                    // which the quarter turn brings back to 100 by 200.
                    ScaleToFit(w, h, rect.Height(), rect.Width());
                    // The right edge is the left edge plus w, not the centre plus w / 2, which
                    // would lose a pixel for odd sizes: centre 50 and w 133 give -16 to 117,
                    // exactly 133 wide.
                    r = platform::TRect{centre.X - w / 2, centre.Y - h / 2, centre.X - w / 2 + w,
                                        centre.Y - h / 2 + h};
                }
            }
            canvas->SetRotation(Rotation(), centre);
        }
        PaintContent(*canvas, r, modes, extra);
    } catch (...) {
        FPaintFailed = true;
    }
    // Runs after success and failure alike, so the rotation does not carry over to whatever is
    // painted next.
    canvas->RestoreState(level);
}

// The first matching case wins: editor or no graphic, metafile, bitmap, JPEG on PDF, large
// picture, and the base class for the rest. Errors that escape are caught by Paint, which then
// blanks the picture.
void TLXOOCustomImage::PaintContent(platform::TCanvas& canvas, const platform::TRect& rect,
                                    int32_t modes, int32_t extra) {
    platform::TGraphic* graphic = GetGraphic();
    const TLXOGraphicKind kind = GraphicKindOf(graphic);
    const bool editor = (modes & kImagePaintInEditor) != 0;
    const bool pdf = (modes & kImagePaintDestIsPDF) != 0;
    const bool metaAsBitmap = (modes & kImagePaintMetaAsBitmap) != 0;
    // Halftone stretching of device-independent bits.
    const auto stretchDIB = [&](platform::TGraphic& g, const platform::TRect& r) {
        canvas.SetStretchMode(platform::TStretchMode::smSmooth);
        canvas.StretchDraw(r, g);
    };
    // A metafile that cannot be played back is outlined in red.
    const auto outline = [&] {
        canvas.Pen().Color = 0x0000FF;
        canvas.Pen().Width = 0;
        canvas.Pen().Style = platform::TPenStyle::psSolid;
        canvas.Brush().Style = platform::TBrushStyle::bsClear;
        canvas.Rectangle(rect);
    };
    const auto metafile = [&](const platform::TRect& r) {
        // Thrown inside the try block below, so it ends in the red outline instead of reaching
        // Paint, which would stop the picture from painting again.
        if (!PlaysBack(*graphic)) throw platform::Exception("The metafile cannot be played back");
        canvas.StretchDraw(r, *graphic);
    };
    if (!graphic || editor) {
        if (kind == TLXOGraphicKind::gkPNG) {
            canvas.StretchDraw(rect, *graphic);
        } else if (kind == TLXOGraphicKind::gkMetafile && !PlaysBack(*graphic)) {
            outline();
        } else {
            TLXOObject::Paint(&canvas, rect, modes, extra);
        }
        return;
    }
    if (kind == TLXOGraphicKind::gkMetafile) {
        const bool small = graphic->Height() <= 16 && graphic->Width() < 20;
        // The metafile-as-bitmap mode is enough by itself. For PDF one more reason is needed: the
        // process switch, the picture's own flag, or a size of at most 19 by 16.
        if ((pdf || metaAsBitmap) && (ImageSwitches().PaintMetafilesAsBitmap ||
                                      (pdf && MetafileAsBitmap) || metaAsBitmap || small)) {
            if (!PlaysBack(*graphic)) {
                outline();
                return;
            }
            // 300 dots per inch: 1440 twips give 300 pixels, 720 give 150. When a side comes to 0
            // or the area exceeds the limit, nothing is drawn.
            const int64_t w = int64_t{WidthTW} * 300 / 1440;
            const int64_t h = int64_t{HeightTW} * 300 / 1440;
            if (w > 0 && h > 0 && w * h <= platform::kMaxImagePixels) {
                std::unique_ptr<platform::TBitmap> bitmap =
                    DrawnBitmap(*graphic, static_cast<int32_t>(w), static_cast<int32_t>(h));
                stretchDIB(*bitmap, rect);
            }
            return;
        }
        // A rectangle of 6 by 6 or less paints nothing; one longer side is enough to draw.
        if (rect.Width() > 6 || rect.Height() > 6) {
            try {
                metafile(rect);
            } catch (const std::exception&) {
                outline();
            }
        }
        return;
    }
    if (kind == TLXOGraphicKind::gkBitmap) {
        if (pdf)
            canvas.StretchDraw(rect, *graphic);
        else
            stretchDIB(*graphic, rect);
        return;
    }
    if (kind == TLXOGraphicKind::gkJPEG && pdf) {
        // The JPEG bytes once per PDF canvas, then the reference by name;
        // no exporter here reads them, so the picture also paints itself.
        auto* file = static_cast<platform::TImageFile*>(graphic);
        std::vector<uint8_t> data;
        // The canvas address is only compared, never followed. Just the latest canvas is
        // remembered, so going back to an earlier one sends the bytes again under a new number.
        if (FPdfCanvas != &canvas) {
            FPdfCanvas = &canvas;
            FPdfNumber = ++gPdfJpegNumber;
            const platform::TBitmap* pixels = file->Bitmap();
            bool grey = pixels != nullptr;
            // Looks at every seventh pixel in both directions and stops at the first with unequal
            // colour parts. Without decoded pixels the picture counts as coloured.
            for (int32_t y = 0; grey && pixels && y < pixels->Height(); y += 7)
                for (int32_t x = 0; grey && x < pixels->Width(); x += 7) {
                    const uint32_t p = static_cast<uint32_t>(pixels->Pixel(x, y));
                    grey = (p & 0xFF) == ((p >> 8) & 0xFF) && (p & 0xFF) == ((p >> 16) & 0xFF);
                }
            // Layout: four 32-bit values (number, colour mark, width, height), so the JPEG bytes
            // begin at offset 16.
            PutInt32(data, FPdfNumber);
            PutInt32(data, grey ? 7 : 2);
            PutInt32(data, graphic->Width());
            PutInt32(data, graphic->Height());
            data.insert(data.end(), file->Bytes().begin(), file->Bytes().end());
            canvas.Comment(kCommentJpegData, data);
            data.clear();
        }
        // Sent on each paint, also when the bytes went out earlier: 16 bytes of rectangle, then
        // the name without a terminator.
        for (int32_t v : {rect.Left, rect.Top, rect.Right, rect.Bottom}) PutInt32(data, v);
        const std::string name = "LettrixJIF_" + std::to_string(FPdfNumber);
        data.insert(data.end(), name.begin(), name.end());
        canvas.Comment(kCommentJpegName, data);
        canvas.StretchDraw(rect, *graphic);
        return;
    }
    if (graphic->Width() > kLargePicture || graphic->Height() > kLargePicture) {
        const int32_t res = ImageSwitches().PrintResolution;
        int32_t w = graphic->Width();
        int32_t h = graphic->Height();
        // A picture 5760 twips wide at 300 dots per inch needs 5760 * 300 / 1440 = 1200 pixels.
        // The minimum with the real size below keeps pictures from being enlarged, and with an
        // unset size in twips no scaling takes place.
        const int64_t maxW = int64_t{WidthTW} * res / 1440;
        const int64_t maxH = int64_t{HeightTW} * res / 1440;
        if (maxW > 0 && maxH > 0)
            ScaleToFit(w, h, static_cast<int32_t>(std::min<int64_t>(maxW, w)),
                       static_cast<int32_t>(std::min<int64_t>(maxH, h)));
        std::unique_ptr<platform::TBitmap> reduced = DrawnBitmap(*graphic, w, h);
        stretchDIB(*reduced, rect);
        return;
    }
    TLXOObject::Paint(&canvas, rect, modes, extra);
}

void TLXOOCustomImage::PaintEx(platform::TCanvas* canvas, const platform::TRect& rect,
                               TLXORTFEngineBasis* engine, int32_t resY, int32_t resX,
                               int32_t modes, int32_t extra) {
    if (!canvas) {
        TLXOObject::PaintEx(canvas, rect, engine, resY, resX, modes, extra);
        return;
    }
    const int32_t level = canvas->SaveState();
    try {
        canvas->IntersectClipRect(rect);
        // Anything but a metafile starts again from 1, dropping earlier bits, while a metafile
        // keeps what it has. Both assignments must precede the base call.
        if (GraphicKindOf(GetGraphic()) != TLXOGraphicKind::gkMetafile) PaintOptions = 1;
        if (!Transparent) PaintOptions |= 2;
        TLXOObject::PaintEx(canvas, rect, engine, resY, resX, modes, extra);
    } catch (...) {
        // The clipping is undone before the error goes on to the caller, so the canvas is left as
        // it was found.
        canvas->RestoreState(level);
        throw;
    }
    canvas->RestoreState(level);
}

}  // namespace richtext
