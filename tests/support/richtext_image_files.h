// Image files made for tests and fixtures: raster files of a small pattern
// encoded by an installed codec (PNG, JPEG, BMP), a GIF written with an
// uncompressed code stream, and Windows and enhanced metafiles written by
// hand from their record layouts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/imagefile.h"

namespace richtext::testing {

inline void PutU16(std::string& b, uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutU32(std::string& b, uint32_t v) {
    PutU16(b, v & 0xFFFF);
    PutU16(b, v >> 16);
}

// The colour of the test pattern at (X, Y): four quarters red, green, blue
// and yellow (0x00BBGGRR).
inline platform::TColor PatternColor(int32_t x, int32_t y, int32_t w, int32_t h) {
    const bool right = x >= w / 2;
    const bool bottom = y >= h / 2;
    if (!right && !bottom) return 0x0000FF;
    if (right && !bottom) return 0x00FF00;
    if (!right && bottom) return 0xFF0000;
    return 0x00FFFF;
}

// A bitmap of the current backend with the pattern.
inline std::unique_ptr<platform::TBitmap> PatternBitmap(int32_t w, int32_t h) {
    std::unique_ptr<platform::TBitmap> bitmap = platform::GraphicsBackend().CreateBitmap();
    bitmap->SetPixelFormat(platform::TPixelFormat::pf24bit);
    bitmap->SetSize(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) bitmap->SetPixel(x, y, PatternColor(x, y, w, h));
    return bitmap;
}

// The pattern encoded by the installed codec as BMP, PNG or JPEG; empty
// without codec.
inline std::string PatternFile(platform::TImageFileKind kind, int32_t w, int32_t h) {
    platform::TImageCodec* codec = platform::ImageCodec();
    std::string bytes;
    if (!codec || !codec->Encode(*PatternBitmap(w, h), kind, bytes)) bytes.clear();
    return bytes;
}

// A GIF of the pattern: a 256-colour table (entries 0-3 the pattern's
// colours), 9-bit codes with a clear code before every 250 pixels, so the
// code table never grows past 9 bits.
inline std::string PatternGif(int32_t w, int32_t h) {
    std::string b = "GIF89a";
    PutU16(b, static_cast<uint32_t>(w));
    PutU16(b, static_cast<uint32_t>(h));
    b += static_cast<char>(0xF7);  // global table of 256 entries
    b += '\0';
    b += '\0';
    const uint32_t colours[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = i < 4 ? colours[i] : 0xFFFFFF;
        b += static_cast<char>(c & 0xFF);  // red
        b += static_cast<char>((c >> 8) & 0xFF);
        b += static_cast<char>((c >> 16) & 0xFF);
    }
    b += ',';
    PutU16(b, 0);
    PutU16(b, 0);
    PutU16(b, static_cast<uint32_t>(w));
    PutU16(b, static_cast<uint32_t>(h));
    b += '\0';
    b += static_cast<char>(8);  // minimum code size
    std::vector<uint32_t> codes;
    int32_t run = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (run % 250 == 0) codes.push_back(256);
            ++run;
            const platform::TColor c = PatternColor(x, y, w, h);
            codes.push_back(c == 0x0000FF ? 0 : c == 0x00FF00 ? 1 : c == 0xFF0000 ? 2 : 3);
        }
    codes.push_back(257);
    std::string data;
    uint32_t acc = 0;
    int bits = 0;
    for (uint32_t code : codes) {
        acc |= code << bits;
        bits += 9;
        while (bits >= 8) {
            data += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) data += static_cast<char>(acc & 0xFF);
    for (size_t at = 0; at < data.size(); at += 255) {
        const std::string block = data.substr(at, 255);
        b += static_cast<char>(block.size());
        b += block;
    }
    b += '\0';
    b += ';';
    return b;
}

// The records of a Windows metafile (without header): a rectangle from
// (Left, Top) to (Right, Bottom) and the end record.
inline std::string WmfRecords(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    std::string r;
    PutU32(r, 7);  // META_RECTANGLE: size in words, function, bottom, right, top, left
    PutU16(r, 0x041B);
    PutU16(r, static_cast<uint16_t>(bottom));
    PutU16(r, static_cast<uint16_t>(right));
    PutU16(r, static_cast<uint16_t>(top));
    PutU16(r, static_cast<uint16_t>(left));
    PutU32(r, 3);  // META_EOF
    PutU16(r, 0);
    return r;
}

// A Windows metafile: the 18-byte header and Records; with Placeable the
// 22-byte placeable header (bounding box 0, 0, Width, Height at Inch units
// per inch) in front.
inline std::string MakeWmf(const std::string& records, bool placeable, int16_t width = 0,
                           int16_t height = 0, uint16_t inch = 1440) {
    std::string h;
    PutU16(h, 1);  // in memory
    PutU16(h, 9);  // header words
    PutU16(h, 0x0300);
    PutU32(h, static_cast<uint32_t>((18 + records.size()) / 2));
    PutU16(h, 0);  // objects
    PutU32(h, 7);  // largest record
    PutU16(h, 0);  // parameters
    std::string file = h + records;
    if (!placeable) return file;
    std::string p;
    PutU32(p, 0x9AC6CDD7);
    PutU16(p, 0);
    PutU16(p, 0);
    PutU16(p, 0);
    PutU16(p, static_cast<uint16_t>(width));
    PutU16(p, static_cast<uint16_t>(height));
    PutU16(p, inch);
    PutU32(p, 0);
    uint32_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= static_cast<uint8_t>(p[i]) | static_cast<uint32_t>(static_cast<uint8_t>(p[i + 1]))
                                                << 8;
    PutU16(p, sum);
    return p + file;
}

// An enhanced metafile of a frame of Width x Height hundredths of a
// millimetre: the header record, with Vector a rectangle record
// (EMR_RECTANGLE), and the end record.
inline std::string MakeEmf(int32_t width, int32_t height, bool vector) {
    std::string records;
    if (vector) {
        PutU32(records, 43);
        PutU32(records, 24);
        for (int32_t v : {2, 2, 30, 20}) PutU32(records, static_cast<uint32_t>(v));
    }
    std::string eof;
    PutU32(eof, 14);
    PutU32(eof, 20);
    PutU32(eof, 0);
    PutU32(eof, 16);
    PutU32(eof, 20);
    const uint32_t total = 88 + static_cast<uint32_t>(records.size() + eof.size());
    std::string h;
    PutU32(h, 1);
    PutU32(h, 88);
    for (int32_t v : {0, 0, 31, 21}) PutU32(h, static_cast<uint32_t>(v));  // bounds, pixels
    for (int32_t v : {0, 0, width - 1, height - 1}) PutU32(h, static_cast<uint32_t>(v));
    PutU32(h, 0x464D4520);
    PutU32(h, 0x10000);
    PutU32(h, total);
    PutU32(h, vector ? 3 : 2);
    PutU16(h, 1);  // handles
    PutU16(h, 0);
    PutU32(h, 0);  // description
    PutU32(h, 0);
    PutU32(h, 0);  // palette entries
    for (int32_t v : {1024, 768, 320, 240}) PutU32(h, static_cast<uint32_t>(v));
    return h + records + eof;
}

}  // namespace richtext::testing
