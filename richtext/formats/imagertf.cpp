// The RTF forms of a picture: the picture group it writes (in line, in a
// positioned shape, or as a linked INCLUDEPICTURE field) and the picture
// record of the RTF reader it loads from.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/graphics/imagefile.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/customimage.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/readpict.h"
#include "richtext/model/startup.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using M = TLXOTextObjMode;

// Changes ASCII letters only, whatever the locale, so "jpg" and "Jpg" both compare equal to "JPG".
// Other bytes pass through.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

std::string Str(int64_t v) {
    return std::to_string(v);
}

// The casts to uint8_t stop a byte of 0x80 or more from being sign-extended into the upper bits.
// Nothing checks the range: the caller must know that b[i + 1] exists, and for Le32 b[i + 3].
uint32_t Le16(const std::string& b, size_t i) {
    return static_cast<uint8_t>(b[i]) | static_cast<uint32_t>(static_cast<uint8_t>(b[i + 1])) << 8;
}
uint32_t Le32(const std::string& b, size_t i) {
    return Le16(b, i) | Le16(b, i + 2) << 16;
}
// Appends the low 16 bits, low byte first, and drops the rest: 0x0128 goes out as 28 01.
void PutLe16(std::string& b, uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void PutLe32(std::string& b, uint32_t v) {
    PutLe16(b, v & 0xFFFF);
    PutLe16(b, v >> 16);
}
// Overwrites four bytes in place and never grows the string, so at + 4 must not exceed its size.
void SetLe32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// Key 4, handle 2, four edges 8, units per inch 2, reserved 4 and checksum 2 make 22 bytes, just
// what LoadMetafileBits puts in front of the records.
constexpr size_t kPlaceableSize = 22;
// The "BM" mark and the three 32-bit values that WithFileHeader writes: 2 + 3 * 4 = 14.
constexpr size_t kBmpFileHeader = 14;
// The largest size kept in twips: 65535 inches.
constexpr int64_t kMaxTwips = int64_t{65535} * 1440;

// The picture kinds of the reader's picture record.
constexpr uint8_t kPictBitmapFile = 2;
constexpr uint8_t kPictEmf = 3;
constexpr uint8_t kPictPng = 4;
constexpr uint8_t kPictJpeg = 5;
constexpr uint8_t kPictWmf = 7;
constexpr uint8_t kPictOs2Metafile = 8;
constexpr uint8_t kPictDib = 9;
constexpr uint8_t kPictDdb = 10;

// Saturates instead of wrapping, so an oversized value stays large and keeps its sign, and the
// range test at the end of LoadFromRTFPicture can catch it.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The fallback also keeps the result above zero, since it is used as a divisor.
int32_t ScreenPpi() {
    return ScreenResolution() > 0 ? ScreenResolution() : 96;
}

// Bytes of a BMP file: the file header in front of a device-independent
// bitmap (header, colour table, rows).
std::string WithFileHeader(const std::string& dib, uint32_t bitsOffset) {
    std::string file = "BM";
    PutLe32(file, static_cast<uint32_t>(std::min<size_t>(dib.size() + kBmpFileHeader, UINT32_MAX)));
    // The two reserved words of the BMP header; the offset after them counts from the start of the
    // file, not of the bitmap.
    PutLe32(file, 0);
    PutLe32(file, bitsOffset);
    return file + dib;
}

// The colours of a device-dependent bitmap without colour table: black and
// white, the sixteen standard colours, or a grey ramp.
void PutDefaultColours(std::string& dib, int32_t bits) {
    // Values are written as 0xRRGGBB, and PutLe32 turns them into the order BMP files want:
    // 0x800000 becomes 00 00 80 00, a dark red.
    static const uint32_t kSixteen[16] = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    // 24-bit pixels carry their own colours, so the count is 0 and no table is appended.
    const int32_t count = bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t rgb = 0;
        if (bits == 1)
            rgb = i ? 0xFFFFFF : 0;
        else if (bits == 4)
            rgb = kSixteen[i];
        else
            rgb = static_cast<uint32_t>(i) * 0x010101;
        PutLe32(dib, rgb);  // blue, green, red, 0
    }
}

}  // namespace

// ---- Output ----

void TLXOOCustomImage::BeforePict(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                                  bool binaryAllowed) {
    (void)writer;
    (void)textObject;
    (void)binaryAllowed;
}

// Does nothing here. WriteRTF calls it after the picture data and before the closing braces, even
// when the data could not be written, so anything written at this point lands inside the open
// group.
void TLXOOCustomImage::AfterPict(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                                 bool binaryAllowed) {
    (void)writer;
    (void)textObject;
    (void)binaryAllowed;
}

bool TLXOOCustomImage::WritePictData(TLXOCustomTextWriter* writer, const std::string& bytes,
                                     bool binary) {
    // Raw bytes may contain braces and backslashes, so a reader can find their end only by the
    // count after \bin. The single space ends that number and is not part of the data.
    if (binary)
        return writer->WriteString("\\bin" + Str(static_cast<int64_t>(bytes.size())) + " ") &&
               writer->WriteString(bytes);
    platform::TMemoryStream data;
    if (!bytes.empty()) data.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    return writer->WriteHex(data, 0);
}

// When no compressed form applies it answers false before writing anything, so WriteRTF can let
// FallbackPict continue after the same \pict word.
bool TLXOOCustomImage::WriteCompressedPict(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                                           bool binaryAllowed) {
    const std::string ext = Upper(FileExtension);
    platform::TGraphic* graphic = GetGraphic();
    const TLXOGraphicKind kind = GraphicKindOf(graphic);
    const bool kept = FKeptData.Size() > 0;
    const char* word = nullptr;
    if ((ext == "JPG" || ext == "JPEG") && (kind == TLXOGraphicKind::gkJPEG || kept))
        word = "\\jpegblip";
    else if ((ext == "PNG" || ext == "GIF") && kept)
        word = "\\pngblip";
    if (!word) return false;
    if (writer->Options.NoCompression) {
        // The pixels go out as a bitmap instead (FallbackPict).
        if (graphic && !graphic->Empty()) {
            // FallbackPict prefers this bitmap to the graphic, which is how a JPEG or PNG ends up
            // as plain 24-bit pixels when compression is off.
            FRTFBitmap = platform::GraphicsBackend().CreateBitmap();
            FRTFBitmap->SetPixelFormat(platform::TPixelFormat::pf24bit);
            FRTFBitmap->SetSize(graphic->Width(), graphic->Height());
            FRTFBitmap->Canvas().StretchDraw(
                platform::TRect{0, 0, graphic->Width(), graphic->Height()}, *graphic);
        }
        return false;
    }
    // The kept bytes win over the graphic's own file bytes, so the data goes out unchanged and is
    // not encoded again.
    std::string bytes;
    if (kept)
        bytes.assign(reinterpret_cast<const char*>(FKeptData.Memory()),
                     static_cast<size_t>(FKeptData.Size()));
    else if (auto* file = dynamic_cast<platform::TImageFile*>(graphic))
        bytes = file->Bytes();
    if (bytes.empty()) return false;
    // Sizes in pixels become twips at 96 per inch, 15 twips a pixel: 200 pixels give \picw3000.
    // The goals carry the size in the text, which may differ from it.
    const int64_t pixW = graphic ? graphic->Width() : 0;
    const int64_t pixH = graphic ? graphic->Height() : 0;
    const int32_t w = textObject ? textObject->Width : WidthTW;
    const int32_t h = textObject ? textObject->Height : HeightTW;
    return writer->WriteString(std::string(word) + "\\picw" + Str(pixW * 1440 / 96) + "\\pich" +
                               Str(pixH * 1440 / 96) + "\\picwgoal" + Str(w) + "\\pichgoal" +
                               Str(h) + "\r\n") &&
           WritePictData(writer, bytes, binaryAllowed);
}

bool TLXOOCustomImage::FallbackPict(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                                    bool binaryAllowed) {
    const int32_t w = textObject ? textObject->Width : WidthTW;
    const int32_t h = textObject ? textObject->Height : HeightTW;
    const std::string rotation = Rotation() != 0 ? "\\shprotation" + Str(Rotation()) : "";
    // The bitmap left by WriteCompressedPict comes first; without one the picture's own graphic is
    // used.
    platform::TGraphic* graphic = FRTFBitmap ? FRTFBitmap.get() : GetGraphic();
    const TLXOGraphicKind kind = GraphicKindOf(graphic);
    std::string bytes;
    if (kind == TLXOGraphicKind::gkMetafile) {
        auto* file = dynamic_cast<platform::TImageFile*>(graphic);
        if (!file) return false;  // a recorded drawing has no file form
        bytes = file->Bytes();
        // Twips to hundredths of a millimetre, 2540 to 1440 an inch: a width of 1440 gives
        // \picw2540. The product is formed in 64 bits.
        const std::string sizes = "\\picw" + Str(int64_t{w} * 254 / 144) + "\\pich" +
                                  Str(int64_t{h} * 254 / 144) + "\\picwgoal" + Str(w) +
                                  "\\pichgoal" + Str(h) + "\r\n";
        if (file->Kind() == platform::TImageFileKind::ifWMF) {
            // The records without the placeable header.
            if (bytes.size() >= kPlaceableSize && Le32(bytes, 0) == kPlaceableKey)
                bytes.erase(0, kPlaceableSize);
            // A file that held nothing but the placeable header has no records to write.
            if (bytes.empty()) return false;
            return writer->WriteString("\\wmetafile8" + sizes + rotation) &&
                   WritePictData(writer, bytes, binaryAllowed);
        }
        if (bytes.empty()) return false;
        return writer->WriteString("\\emfblip" + sizes) &&
               WritePictData(writer, bytes, binaryAllowed);
    }
    if (kind == TLXOGraphicKind::gkNone || kind == TLXOGraphicKind::gkOther) return false;
    // Any raster picture as a BMP file without its file header.
    auto* file = dynamic_cast<platform::TImageFile*>(graphic);
    // A BMP file supplies its own bytes. Other rasters are encoded from their pixels, and a
    // failure there leaves the bytes empty, which the size check below turns into false.
    if (file && file->Kind() == platform::TImageFileKind::ifBMP) {
        bytes = file->Bytes();
    } else {
        const platform::TBitmap* pixels = dynamic_cast<platform::TBitmap*>(graphic);
        if (!pixels && file) pixels = file->Bitmap();
        platform::TImageCodec* codec = platform::ImageCodec();
        if (!pixels || !codec || !codec->Encode(*pixels, platform::TImageFileKind::ifBMP, bytes))
            bytes.clear();
    }
    // Read before the reset below, because graphic may point at the very bitmap that FRTFBitmap
    // owns.
    const int64_t pixW = graphic->Width();
    const int64_t pixH = graphic->Height();
    FRTFBitmap.reset();
    // Planes and bit count sit at offsets 12 and 14 of the bitmap header, so the reads reach byte
    // 29 of the file; 30 bytes or fewer hold no pixels anyway.
    if (bytes.size() <= kBmpFileHeader + 16) return false;
    const uint32_t planes = Le16(bytes, kBmpFileHeader + 12);
    const uint32_t bits = Le16(bytes, kBmpFileHeader + 14);
    bytes.erase(0, kBmpFileHeader);
    // Here \picw and \pich are pixels, unlike in the compressed form. The row width leaves out the
    // padding: 10 pixels of 24 bits give (240 + 7) / 8 = 30 bytes, though the stored row takes 32.
    return writer->WriteString("\\dibitmap0\\wbmbitspixel" + Str(bits) + "\\wbmplanes" +
                               Str(planes) + "\\wbmwidthbytes" + Str((pixW * bits + 7) / 8) +
                               "\\picw" + Str(pixW) + "\\pich" + Str(pixH) + "\\picwgoal" + Str(w) +
                               "\\pichgoal" + Str(h) + "\r\n" + rotation) &&
           WritePictData(writer, bytes, binaryAllowed);
}

// Writes either a field that names the picture or a group that holds its data. Answers false
// without output when there is neither a link to write nor data to embed.
bool TLXOOCustomImage::WriteRTF(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                                bool binaryAllowed, const std::string& fileName) {
    if (!writer) return false;
    const int32_t w = textObject ? textObject->Width : WidthTW;
    const int32_t h = textObject ? textObject->Height : HeightTW;
    const int32_t positionMode = textObject ? textObject->GetPositionMode() : 0;
    // 1: a linked picture as an INCLUDEPICTURE field.
    std::string link = fileName;
    if (link.empty() && textObject) link = textObject->GetSource();
    if (link.empty()) link = StreamName;
    if (writer->Options.AlwaysEmbed) link.clear();
    // A name passed by the caller is linked whatever bit 6 says. One found in the text object or
    // in StreamName is linked only while that bit is clear, and AlwaysEmbed has emptied both kinds
    // by now.
    if (!link.empty() && (!fileName.empty() || (writer->OptionWord & (1u << 6)) == 0)) {
        std::string name;
        // Backslashes doubled twice (the field's own escaping, then RTF's);
        // braces escaped, so that a name cannot end the group.
        for (char c : link)
            name += c == '\\'              ? std::string("\\\\\\\\")
                    : c == '{' || c == '}' ? std::string("\\") + c
                                           : std::string(1, c);
        std::string field = "\r{\\field{\\*\\fldinst{INCLUDEPICTURE \"" + name +
                            "\" MERGEFORMAT \\\\d \\\\w" + Str(w) + " \\\\h" + Str(h);
        // A position mode other than 0 can only come from a text object, so textObject is not null
        // here or in the shape branch below.
        if (positionMode != 0)
            field += " \\\\pm" + Str(positionMode) + " \\\\px" + Str(textObject->RelX) + " \\\\py" +
                     Str(textObject->RelY) + " \\\\pw" + Str(textObject->Wrap);
        // Closes the instruction text, the \fldinst group and the \field group.
        return writer->WriteString(field + "}}}");
    }
    // The data first: a picture that gives no bytes writes nothing at all,
    // so no group is left open.
    const bool compressedOnly = !writer->Options.NoCompression;
    bool any = false;
    {
        const std::string ext = Upper(FileExtension);
        const TLXOGraphicKind kind = GraphicKindOf(GetGraphic());
        const bool kept = FKeptData.Size() > 0;
        // The same choice as in WriteCompressedPict, made before any output; a change to one
        // condition has to be made in the other too.
        const bool compressed =
            ((ext == "JPG" || ext == "JPEG") && (kind == TLXOGraphicKind::gkJPEG || kept)) ||
            ((ext == "PNG" || ext == "GIF") && kept);
        if (compressed && compressedOnly) {
            any = kept || kind == TLXOGraphicKind::gkJPEG;
        } else {
            // Mirrors the early exits of FallbackPict: no graphic, an unknown kind, or a metafile
            // that is only a recorded drawing.
            any = kind != TLXOGraphicKind::gkNone && kind != TLXOGraphicKind::gkOther &&
                  !(kind == TLXOGraphicKind::gkMetafile &&
                    !dynamic_cast<platform::TImageFile*>(GetGraphic()));
        }
    }
    if (!any) return false;
    // 2: the group, in line or positioned in a shape.
    std::string open;
    if (positionMode != 0) {
        // The right and bottom edges are the position plus the size, added in 64 bits: RelX 720
        // and width 2880 give \shpright3600. Position mode 1 measures the height from the
        // paragraph, other modes from the page.
        open = "{\\shp{\\*\\shpinst\\shpleft" + Str(textObject->RelX) + "\\shptop" +
               Str(textObject->RelY) + "\\shpright" + Str(int64_t{w} + textObject->RelX) +
               "\\shpbottom" + Str(int64_t{h} + textObject->RelY) +
               (positionMode == 1 ? "\\shpbypara\\shpbxpage" : "\\shpbxpage\\shpbypage");
        if (textObject->Frame == 0) open += "{\\sp{\\sn shapeType}{\\sv 75}}";
        // Five groups are open from here on: \shp, \shpinst, \sp, \sv and the one that will hold
        // \pict. The closing string at the end must match.
        open += "{\\sp{\\sn pib}{\\sv{";
        // Values outside the listed ones, 5 among them, write no wrap word and leave the choice to
        // the reader's default.
        switch (textObject->Wrap) {
            case 0:
                open += "\\shpwr2\\shpwrk3";
                break;
            case 1:
                open += "\\shpwr2\\shpwrk1";
                break;
            case 2:
                open += "\\shpwr2\\shpwrk2";
                break;
            case 3:
                open += "\\shpwr3";
                break;
            case 4:
                open += "\\shpwr2\\shpwrk0";
                break;
            case 6:
                open += "\\shpwr1";
                break;
            default:
                break;
        }
        // The first mode that is set wins, so a picture in the margin is not also marked as
        // centred or right-aligned.
        if (textObject->HasMode(M::lxomInMargin))
            open += "\\lxoshppos1";
        else if (textObject->HasMode(M::lxomAlignCenter))
            open += "\\lxoshppos2";
        else if (textObject->HasMode(M::lxomAlignRight))
            open += "\\lxoshppos3";
    } else {
        open = "{";
    }
    if (!writer->WriteString(open)) return false;
    // 3.
    BeforePict(writer, textObject, binaryAllowed);
    std::string pict = "\\pict";
    if (Rotation() != 0) pict += "\\shprotation" + Str(Rotation());
    bool ok = writer->WriteString(pict);
    // 4 and 5.
    if (ok && !WriteCompressedPict(writer, textObject, binaryAllowed))
        ok = FallbackPict(writer, textObject, binaryAllowed);
    // FallbackPict can return before its own reset, so the temporary bitmap is dropped here for
    // every path; otherwise the next write would use it in place of the graphic.
    FRTFBitmap.reset();
    // 6.
    AfterPict(writer, textObject, binaryAllowed);
    // Written even after a failure, so that the braces stay balanced for whatever follows: five
    // for a shape, one in line.
    const bool closed = writer->WriteString(positionMode != 0 ? "}}}}}" : "}");
    return ok && closed;
}

// ---- Input ----

void TLXOOCustomImage::LoadMetafileBits(const std::string& data, int32_t width, int32_t height,
                                        int32_t mode) {
    // Units per inch of the sizes: twips, hundredths of a millimetre, or
    // pixels at 96 per inch.
    int64_t inch = mode == 6 ? 1440 : (mode == 7 || mode == 8) ? 2540 : 96;
    int64_t w = std::max(width, 0);
    int64_t h = std::max(height, 0);
    // The placeable header holds 16-bit sizes: larger ones are scaled down
    // with the units per inch.
    while (w > 32767 || h > 32767) {
        // Halving all three keeps the physical size: 40000 units at 2540 per inch become 20000 at
        // 1270, both about 15.7 inches.
        w /= 2;
        h /= 2;
        inch = std::max<int64_t>(inch / 2, 1);
    }
    std::string header;
    PutLe32(header, kPlaceableKey);
    PutLe16(header, 0);  // handle
    PutLe16(header, 0);  // left, top, right, bottom
    PutLe16(header, 0);
    // With left and top at 0, the right and bottom edges are simply the width and height.
    PutLe16(header, static_cast<uint32_t>(w));
    PutLe16(header, static_cast<uint32_t>(h));
    PutLe16(header, static_cast<uint32_t>(inch));
    PutLe32(header, 0);  // reserved
    // The checksum is the exclusive-or of the ten 16-bit words written so far, bytes 0 to 19;
    // appended, it completes the 22 bytes.
    uint32_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= Le16(header, i);
    PutLe16(header, sum);
    auto file = std::make_unique<platform::TImageFile>();
    // Bytes that do not load leave the picture and its extension as they were.
    if (!file->LoadFromBytes(header + data, platform::TImageFileKind::ifWMF)) return;
    GetPicture()->TakeGraphic(std::move(file));
    FileExtension = "WMF";
}

// Empty data is refused before anything changes. After that the size and rotation are set even
// when the picture cannot be decoded, and the answer tells only whether it was linked or loaded.
bool TLXOOCustomImage::LoadFromRTFPicture(TLXOCustomTextReader* reader, TLXOReadPictData& pict) {
    (void)reader;
    platform::TMemoryStream& stream = pict.Data();
    if (stream.Size() <= 0) return false;
    const std::string data(reinterpret_cast<const char*>(stream.Memory()),
                           static_cast<size_t>(stream.Size()));
    // Both belong to the previous picture; kept bytes in particular would be written out by
    // WriteCompressedPict in place of the new data.
    DropKeptData();
    ForgetExport();
    MetafileAsBitmap = pict.IsBitmap;
    // 2: goals and scales, in 64 bits.
    int64_t picW = pict.Width, picH = pict.Height;
    int64_t goalW = pict.GoalWidth, goalH = pict.GoalHeight;
    int64_t scaleX = pict.ScaleX, scaleY = pict.ScaleY;
    const auto scale = [&](int64_t& pic, int64_t& goal, int64_t& sc) {
        // A goal with a scale is simply scaled: 2880 at 50 percent becomes 1440, and the picture
        // size stays.
        if (sc != 0 && goal > 0) {
            goal = goal * sc / 100;
        } else if (pict.SizeGiven) {
            // Without a usable goal a given size takes its part: size 200 at 50 percent makes goal
            // and size 100. The scale is then set to 0 so that the last step does not apply it
            // again.
            goal = sc != 0 ? pic * sc / 100 : (goal == 0 ? pic : goal);
            pic = goal;
            sc = 0;
        }
    };
    scale(picW, goalW, scaleX);
    scale(picH, goalH, scaleY);
    const int32_t ppi = ScreenPpi();
    // Pixels in twips; sizes scaled up beyond 32 bits are cut first, so the
    // product stays within 64 bits.
    const auto twipsOf = [ppi](int64_t pixels) {
        // At 96 pixels per inch 200 pixels give 200 * 1440 / 96 = 3000 twips.
        return Clamp32(std::clamp<int64_t>(pixels, INT32_MIN, INT32_MAX) * 1440 / ppi);
    };
    bool loaded = false;
    if (!pict.Name.empty()) {
        // 3: linked.
        StreamName = pict.Name;
        // A linked picture takes its sizes as they stand, without the pixel conversion, and its
        // data is not decoded.
        WidthTW = Clamp32(picW);
        HeightTW = Clamp32(picH);
        loaded = true;
    } else {
        // 4: by kind.
        try {
            switch (pict.Kind) {
                case kPictDdb: {
                    const int64_t bits = pict.BitsPerPixel;
                    // Each side is checked against the limit before the two are multiplied, so the
                    // product cannot overflow. Other depths and several planes leave the picture
                    // unloaded.
                    if (pict.Planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24) ||
                        picW <= 0 || picH <= 0 || picW > platform::kMaxImagePixels ||
                        picH > platform::kMaxImagePixels || picW * picH > platform::kMaxImagePixels)
                        break;
                    // Device-dependent rows end on 2 bytes, BMP rows on 4. For 13 pixels of 8
                    // bits, given is 14, need is 13 and the stride below is 16.
                    const int64_t given =
                        pict.RowBytes > 0 ? pict.RowBytes : (picW * bits + 15) / 16 * 2;
                    const int64_t need = (picW * bits + 7) / 8;
                    // Ensures that every row taken by substr below lies inside the data.
                    if (given < need || given * picH > static_cast<int64_t>(data.size())) break;
                    const int64_t stride = (need + 3) / 4 * 4;
                    std::string dib;
                    // A 40-byte bitmap header: size, width, height, one plane, bit count, no
                    // compression, image size and four zero fields. The positive height means that
                    // the bottom row comes first.
                    PutLe32(dib, 40);
                    PutLe32(dib, static_cast<uint32_t>(picW));
                    PutLe32(dib, static_cast<uint32_t>(picH));
                    PutLe16(dib, 1);
                    PutLe16(dib, static_cast<uint32_t>(bits));
                    PutLe32(dib, 0);
                    PutLe32(dib, static_cast<uint32_t>(stride * picH));
                    for (int i = 0; i < 4; ++i) PutLe32(dib, 0);
                    PutDefaultColours(dib, static_cast<int32_t>(bits));
                    // For 1-bit pixels this is 14 + 40 + 2 * 4 = 62.
                    const uint32_t offset = static_cast<uint32_t>(kBmpFileHeader + dib.size());
                    // Rows from the bottom, as BMP files keep them.
                    for (int64_t y = picH - 1; y >= 0; --y) {
                        std::string row =
                            data.substr(static_cast<size_t>(y * given), static_cast<size_t>(need));
                        // Pads the row with zeros to the stride; the filler bytes of the source
                        // row were already left out.
                        row.resize(static_cast<size_t>(stride), '\0');
                        dib += row;
                    }
                    auto file = std::make_unique<platform::TImageFile>();
                    if (file->LoadFromBytes(WithFileHeader(dib, offset),
                                            platform::TImageFileKind::ifBMP)) {
                        GetPicture()->TakeGraphic(std::move(file));
                        FileExtension = "BMP";
                        loaded = true;
                    }
                    break;
                }
                case kPictDib: {
                    if (data.size() < 40) break;
                    std::string dib = data;
                    const uint32_t headerSize = Le32(dib, 0);
                    // The stated header size is checked before it is used in the offset; anything
                    // shorter than 40 lacks the fields read below.
                    if (headerSize < 40 || headerSize > dib.size()) break;
                    const int64_t dibW = static_cast<int32_t>(Le32(dib, 4));
                    const int64_t dibH = static_cast<int32_t>(Le32(dib, 8));
                    const int64_t bits = Le16(dib, 14);
                    // A negative height marks rows stored from the top. It is negated in 64 bits,
                    // so even the smallest 32-bit value has a positive counterpart.
                    const int64_t absH = dibH < 0 ? -dibH : dibH;
                    if (dibW <= 0 || absH <= 0 || bits == 0 || bits > 32 ||
                        dibW * absH > platform::kMaxImagePixels)
                        break;
                    const int64_t image = (dibW * bits + 31) / 32 * 4 * absH;
                    if (image > UINT32_MAX) break;
                    // The image size in the record is replaced by the computed one, with rows
                    // rounded up to 4 bytes: 13 pixels of 8 bits take 16 bytes a row.
                    SetLe32(dib, 20, static_cast<uint32_t>(image));
                    int64_t colours = Le32(dib, 32);
                    // A count of 0 stands for the full table, for example 256 colours at 8 bits.
                    if (colours == 0 && bits <= 8) colours = int64_t{1} << bits;
                    if (bits > 8 && Le32(dib, 16) == 3 && headerSize == 40) colours = 3;  // masks
                    // The pixels start after both headers and the table: 14 + 40 + 256 * 4 = 1078
                    // for a full 8-bit table. With compression 3 and a 40-byte header, three
                    // colour masks take the table's place.
                    const int64_t offset = int64_t{kBmpFileHeader} + headerSize + colours * 4;
                    if (colours > 256 || offset > static_cast<int64_t>(dib.size() + kBmpFileHeader))
                        break;
                    auto file = std::make_unique<platform::TImageFile>();
                    if (file->LoadFromBytes(WithFileHeader(dib, static_cast<uint32_t>(offset)),
                                            platform::TImageFileKind::ifBMP)) {
                        // The size is read first, because the next step moves the file away.
                        WidthTW = twipsOf(file->Width());
                        HeightTW = twipsOf(file->Height());
                        GetPicture()->TakeGraphic(std::move(file));
                        FileExtension = "BMP";
                        loaded = true;
                    }
                    break;
                }
                case kPictWmf:
                case kPictOs2Metafile:
                    LoadMetafileBits(data, Clamp32(picW), Clamp32(picH), pict.MetafileMode);
                    loaded = GetGraphic() != nullptr;
                    break;
                case kPictBitmapFile:
                    FileExtension = "BMP";
                    loaded = LoadFromStream(&stream) > 0;
                    WidthTW = twipsOf(picW);
                    HeightTW = twipsOf(picH);
                    break;
                case kPictEmf:
                case kPictPng:
                case kPictJpeg: {
                    // An extension that is already set is kept, and the record's kind only fills
                    // an empty one.
                    if (FileExtension.empty())
                        FileExtension = pict.Kind == kPictEmf   ? "EMF"
                                        : pict.Kind == kPictPng ? "PNG"
                                                                : "JPG";
                    stream.SetPosition(0);
                    loaded = LoadFromStream(&stream) > 0;
                    // A failed load also takes this branch, so GetGraphic is asked for a size only
                    // after a successful one.
                    if ((picW > 0 && picH > 0) || pict.SizeGiven || !loaded) {
                        WidthTW = twipsOf(picW);
                        HeightTW = twipsOf(picH);
                    } else {
                        WidthTW = twipsOf(GetGraphic()->Width());
                        HeightTW = twipsOf(GetGraphic()->Height());
                    }
                    break;
                }
                // An unknown kind loads nothing, but the size steps below still run.
                default:
                    break;
            }
        } catch (const std::exception&) {
            WidthTW = Clamp32(picW);
            HeightTW = Clamp32(picH);
        }
    }
    // 5: the goals less the crops, else the scales.
    if (goalW != 0 && goalH != 0) {
        // Crops are taken off the goal: 2880 less 100 and 200 gives 2580, and a negative crop
        // widens the picture. Both goals must be set, otherwise the scales below apply.
        WidthTW = Clamp32(goalW - pict.CropLeft - pict.CropRight);
        HeightTW = Clamp32(goalH - pict.CropTop - pict.CropBottom);
    } else {
        if (scaleX != 0) WidthTW = Clamp32(int64_t{WidthTW} * scaleX / 100);
        if (scaleY != 0) HeightTW = Clamp32(int64_t{HeightTW} * scaleY / 100);
    }
    // 6.
    SetRotation(pict.Rotation);
    // Crops larger than the goal give a negative size, and a huge scale one above 94370400 twips;
    // both are replaced by the content's own size.
    if (WidthTW < 0 || WidthTW > kMaxTwips || HeightTW < 0 || HeightTW > kMaxTwips) {
        int32_t cw = 0, ch = 0;
        GetContentSize(cw, ch);
        WidthTW = cw;
        HeightTW = ch;
    }
    if (!loaded) return false;
    // Cleared only after a successful load, so a picture that failed keeps its earlier state.
    FPaintFailed = false;
    return true;
}

}  // namespace richtext
