// The font name table: common faces of documents mapped onto the
// metric-compatible Liberation faces and the stand-ins of DejaVu and Wine.
#include "platform/graphics/fontfiles.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>

namespace platform {

namespace {

// Paths are relative to kTrueTypeFontFolder, or to kWineFontFolder after
// "wine:". The first entry is the default face.
const TFontFace* Faces(size_t& count) {
    // The order of the rows matters: FontFaceFor hands out the first row for unknown names, and
    // FontTableNames lists the rows as they stand. A null style file sends ChosenFile to another
    // file of the same row, so Bold, Italic and BoldItalic may be null, but Regular must be set
    // because it is the last resort.
    static const TFontFace faces[] = {
        {"Arial", "liberation2/LiberationSans-Regular.ttf", "liberation2/LiberationSans-Bold.ttf",
         "liberation2/LiberationSans-Italic.ttf", "liberation2/LiberationSans-BoldItalic.ttf",
         false},
        {"Times New Roman", "liberation2/LiberationSerif-Regular.ttf",
         "liberation2/LiberationSerif-Bold.ttf", "liberation2/LiberationSerif-Italic.ttf",
         "liberation2/LiberationSerif-BoldItalic.ttf", false},
        {"Courier New", "liberation2/LiberationMono-Regular.ttf",
         "liberation2/LiberationMono-Bold.ttf", "liberation2/LiberationMono-Italic.ttf",
         "liberation2/LiberationMono-BoldItalic.ttf", false},
        {"Arial Narrow", "liberation/LiberationSansNarrow-Regular.ttf",
         "liberation/LiberationSansNarrow-Bold.ttf", "liberation/LiberationSansNarrow-Italic.ttf",
         "liberation/LiberationSansNarrow-BoldItalic.ttf", false},
        {"Tahoma", "wine:tahoma.ttf", "wine:tahomabd.ttf", nullptr, nullptr, false},
        // Wine's own MS Sans Serif carries bitmap strikes that Qt's raw fonts
        // do not scale; the face is drawn as Arial, as documents expect anyway.
        {"MS Sans Serif", "liberation2/LiberationSans-Regular.ttf",
         "liberation2/LiberationSans-Bold.ttf", "liberation2/LiberationSans-Italic.ttf",
         "liberation2/LiberationSans-BoldItalic.ttf", false},
        {"Symbol", "wine:symbol.ttf", nullptr, nullptr, nullptr, true},
        {"Wingdings", "wine:wingding.ttf", nullptr, nullptr, nullptr, true},
        {"Webdings", "wine:webdings.ttf", nullptr, nullptr, nullptr, true},
        {"Courier", "liberation2/LiberationMono-Regular.ttf", "liberation2/LiberationMono-Bold.ttf",
         "liberation2/LiberationMono-Italic.ttf", "liberation2/LiberationMono-BoldItalic.ttf",
         false},
        // Stand-ins of similar width for faces without a compatible file.
        {"Helvetica", "liberation2/LiberationSans-Regular.ttf",
         "liberation2/LiberationSans-Bold.ttf", "liberation2/LiberationSans-Italic.ttf",
         "liberation2/LiberationSans-BoldItalic.ttf", false},
        {"Times", "liberation2/LiberationSerif-Regular.ttf", "liberation2/LiberationSerif-Bold.ttf",
         "liberation2/LiberationSerif-Italic.ttf", "liberation2/LiberationSerif-BoldItalic.ttf",
         false},
        {"Verdana", "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", nullptr, nullptr, false},
        {"DejaVu Sans", "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", nullptr, nullptr,
         false},
        {"DejaVu Serif", "dejavu/DejaVuSerif.ttf", "dejavu/DejaVuSerif-Bold.ttf", nullptr, nullptr,
         false},
        {"DejaVu Sans Mono", "dejavu/DejaVuSansMono.ttf", "dejavu/DejaVuSansMono-Bold.ttf", nullptr,
         nullptr, false},
    };
    count = std::size(faces);
    return faces;
}

// Strips blanks and control characters from both ends by moving the view, so nothing is copied and
// the result lives as long as the caller's text. The cast to unsigned matters: where char is
// signed, a byte from 0x80 up would be negative, count as below the blank and be cut from a name.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && static_cast<uint8_t>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<uint8_t>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Folds only the ASCII capitals, so the result does not depend on the locale; bytes outside A-Z
// must match exactly. "ARIAL" equals "arial" because 65 + 32 is 97.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        uint8_t x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<uint8_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The pointer returned leads into the static table, so it stays valid and callers may keep it. An
// empty or blank name matches no row and gives null.
const TFontFace* Find(std::string_view name) {
    name = Trimmed(name);
    size_t count = 0;
    const TFontFace* faces = Faces(count);
    for (size_t i = 0; i < count; ++i)
        if (SameName(faces[i].Name, name)) return &faces[i];
    return nullptr;
}

const char* StyleFile(const TFontFace& face, bool bold, bool italic) {
    if (bold && italic) return face.BoldItalic;
    if (bold) return face.Bold;
    if (italic) return face.Italic;
    return face.Regular;
}

// Big-endian reads of a font file; callers check that the bytes are there.
uint32_t Be32(std::string_view d, size_t at) {
    // Each byte goes through uint8_t before it is widened; a signed char of 0x80 or more would
    // otherwise spread its sign over the higher bytes.
    return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) |
           (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
}
uint16_t Be16(std::string_view d, size_t at) {
    return static_cast<uint16_t>((uint32_t(uint8_t(d[at])) << 8) | uint8_t(d[at + 1]));
}
constexpr uint32_t Tag(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
           (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}
// Whether Count bytes from At lie inside the data.
bool Holds(std::string_view d, size_t at, size_t count) {
    // The subtraction comes after the check of At, so neither side can wrap, as At + Count could
    // with offsets taken from a file. With 100 bytes, At 98 and Count 4, the 2 bytes left are too
    // few and the answer is false.
    return at <= d.size() && d.size() - at >= count;
}

// The offset of a table of the first face (of a collection, too).
bool FindTable(std::string_view data, uint32_t tag, size_t& offset) {
    // Walks the table directory to the first record with the tag. Offset is only meaningful when
    // the result is true, and it is checked only to start inside the data; callers still have to
    // check the length they read.
    if (!Holds(data, 0, 12)) return false;
    size_t base = 0;
    if (Be32(data, 0) == Tag("ttcf")) {
        if (!Holds(data, 0, 16) || Be32(data, 8) == 0) return false;
        // A collection begins with a list of face offsets, and the first one is at byte 12. Table
        // offsets in the records count from the start of the file, not from this base, which is
        // why base is not added to the offset returned.
        base = Be32(data, 12);
        if (!Holds(data, base, 12)) return false;
    }
    const uint32_t version = Be32(data, base);
    if (version != 0x00010000u && version != Tag("OTTO") && version != Tag("true")) return false;
    const uint32_t tables = Be16(data, base + 4);
    const size_t records = base + 12;
    if (!Holds(data, records, 16 * size_t(tables))) return false;
    for (uint32_t i = 0; i < tables; ++i) {
        const size_t record = records + 16 * size_t(i);
        if (Be32(data, record) != tag) continue;
        offset = Be32(data, record + 8);
        return offset < data.size();
    }
    return false;
}

// Which codes of 0-$FFFF have a glyph other than the missing one.
using TCodeMap = std::vector<bool>;

// A format 0 map is a six-byte header followed by one glyph byte for each of the codes 0 to 255,
// hence the 262 bytes asked for at once.
bool ReadFormat0(std::string_view d, size_t at, TCodeMap& map) {
    if (!Holds(d, at, 6 + 256)) return false;
    for (size_t c = 0; c < 256; ++c)
        if (uint8_t(d[at + 6 + c]) != 0) map[c] = true;
    return true;
}

bool ReadFormat4(std::string_view d, size_t at, TCodeMap& map) {
    if (!Holds(d, at, 14)) return false;
    // The header stores twice the segment count. Four arrays of 16-bit values follow it, with one
    // padding word after the ends, which makes 8 bytes per segment plus 2; the single check below
    // covers all four.
    const size_t segments = Be16(d, at + 6) / 2;
    const size_t ends = at + 14, starts = ends + 2 * segments + 2;
    const size_t deltas = starts + 2 * segments, offsets = deltas + 2 * segments;
    if (!Holds(d, ends, 8 * segments + 2)) return false;
    // A code belongs to the first segment whose end is at or above it; the
    // codes below the highest end seen so far are taken already.
    uint32_t next = 0;
    // Starting each segment at next also bounds the work: however many segments overlap, a code is
    // visited at most once, and a segment ending at 0xFFFF ends the loop.
    for (size_t i = 0; i < segments && next <= 0xFFFF; ++i) {
        const uint32_t end = Be16(d, ends + 2 * i), start = Be16(d, starts + 2 * i);
        const uint16_t delta = Be16(d, deltas + 2 * i);
        const size_t rangeAt = offsets + 2 * i;
        const uint16_t rangeOffset = Be16(d, rangeAt);
        for (uint32_t c = std::max(start, next); c <= end; ++c) {
            uint32_t glyph = 0;
            if (rangeOffset == 0) {
                // The delta is added modulo 65536, so it can act as a negative number: code 65
                // with delta 0xFFE3 gives 0x10024, masked to glyph 36.
                glyph = (c + delta) & 0xFFFFu;
            } else {
                // The range offset counts bytes from its own place in the offsets array. With
                // rangeAt 100, rangeOffset 8, start 65 and code 67 the glyph is read at 100 + 8 +
                // 4 = 112. A place outside the data leaves glyph 0, so that code is left unmarked
                // without failing the whole map.
                const size_t g = rangeAt + rangeOffset + 2 * size_t(c - start);
                if (Holds(d, g, 2)) glyph = Be16(d, g);
                // A stored 0 is the missing glyph and must stay 0; adding the delta to it would
                // make the code look covered.
                if (glyph != 0) glyph = (glyph + delta) & 0xFFFFu;
            }
            if (glyph != 0) map[c] = true;
        }
        next = std::max(next, end + 1);
    }
    return true;
}

// Format 6 covers one run of codes from first on, with a 16-bit glyph for each. The loop also
// stops at 0xFFFF, since first + count may pass the end of the map.
bool ReadFormat6(std::string_view d, size_t at, TCodeMap& map) {
    if (!Holds(d, at, 10)) return false;
    const uint32_t first = Be16(d, at + 6), count = Be16(d, at + 8);
    if (!Holds(d, at + 10, 2 * size_t(count))) return false;
    for (uint32_t i = 0; i < count && first + i <= 0xFFFF; ++i)
        if (Be16(d, at + 10 + 2 * size_t(i)) != 0) map[first + i] = true;
    return true;
}

bool ReadFormat12(std::string_view d, size_t at, TCodeMap& map) {
    if (!Holds(d, at, 16)) return false;
    const uint32_t groups = Be32(d, at + 12);
    // Dividing the bytes left by the 12 bytes of a group avoids multiplying a 32-bit count read
    // from the file. The check before it guarantees that the subtraction does not go below zero.
    if ((d.size() - at - 16) / 12 < groups) return false;
    // The groups' codes within 0-$FFFF, sorted, so that every code is
    // marked once however the groups overlap.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t i = 0; i < groups; ++i) {
        const size_t g = at + 16 + 12 * size_t(i);
        uint32_t start = Be32(d, g), end = Be32(d, g + 4);
        // The glyphs of a group rise by one per code, so when the group starts at glyph 0 only its
        // first code lacks a real glyph.
        if (Be32(d, g + 8) == 0) ++start;  // the first code maps to the missing glyph
        end = std::min(end, 0xFFFFu);
        if (start <= end) runs.emplace_back(start, end);
    }
    std::sort(runs.begin(), runs.end());
    uint32_t next = 0;
    for (const auto& [start, end] : runs) {
        for (uint32_t c = std::max(start, next); c <= end; ++c) map[c] = true;
        next = std::max(next, end + 1);
    }
    return true;
}

// Dispatches on the format word at the start of the subtable. False means unreadable or of another
// format, and lets ReadFontUnicodeRanges go on to the next candidate.
bool ReadSubtable(std::string_view d, size_t at, TCodeMap& map) {
    if (!Holds(d, at, 2)) return false;
    switch (Be16(d, at)) {
        case 0:
            return ReadFormat0(d, at, map);
        case 4:
            return ReadFormat4(d, at, map);
        case 6:
            return ReadFormat6(d, at, map);
        case 12:
            return ReadFormat12(d, at, map);
        default:
            return false;
    }
}

// A file that does not open gives an empty string, which FindTable then rejects for being under 12
// bytes, so no separate error path is needed.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<TFontUnicodeRange> ReadFontUnicodeRanges(std::string_view data) {
    size_t cmap = 0;
    if (!FindTable(data, Tag("cmap"), cmap) || !Holds(data, cmap, 4)) return {};
    const uint32_t count = Be16(data, cmap + 2);
    if (!Holds(data, cmap + 4, 8 * size_t(count))) return {};
    // The maps tried, best first: full Unicode, BMP Unicode, the Unicode
    // platform, the symbol map.
    auto rank = [](uint16_t platformId, uint16_t encoding) {
        if (platformId == 3 && encoding == 10) return 0;
        if (platformId == 3 && encoding == 1) return 1;
        if (platformId == 0) return 2;
        if (platformId == 3 && encoding == 0) return 3;
        return -1;
    };
    // The outer loop goes by rank and the inner one by record, so a better map wins wherever it
    // stands in the file. The first map that can be read ends the search, even if it marks no
    // code; one that fails only moves the search on.
    for (int wanted = 0; wanted <= 3; ++wanted) {
        for (uint32_t i = 0; i < count; ++i) {
            const size_t record = cmap + 4 + 8 * size_t(i);
            if (rank(Be16(data, record), Be16(data, record + 2)) != wanted) continue;
            // The map is made anew for each attempt, because a reader may mark codes before a
            // later step decides the outcome.
            TCodeMap map(0x10000, false);
            if (!ReadSubtable(data, cmap + size_t(Be32(data, record + 4)), map)) continue;
            std::vector<TFontUnicodeRange> ranges;
            for (uint32_t c = 0; c <= 0xFFFF; ++c) {
                if (!map[c]) continue;
                // Extends the last run when the code follows it directly, else opens a new one.
                // Codes 65, 66, 67 and 97 give the runs {65, 3} and {97, 1}.
                if (!ranges.empty() && ranges.back().First + uint32_t(ranges.back().Count) == c)
                    ++ranges.back().Count;
                else
                    ranges.push_back({static_cast<uint16_t>(c), 1});
            }
            return ranges;
        }
    }
    return {};
}

std::vector<TFontUnicodeRange> FontUnicodeRanges(std::string_view name) {
    const TFontFace* face = Find(name);
    if (!face) return {};
    // The file's bytes live in a temporary until the end of this statement; that is long enough,
    // since the ranges returned hold numbers and no views into the data.
    return ReadFontUnicodeRanges(ReadWholeFile(FontFilePath(*face, false, false)));
}

const TFontFace& FontFaceFor(std::string_view name) {
    if (const TFontFace* face = Find(name)) return *face;
    size_t count = 0;
    return Faces(count)[0];
}

bool IsMappedFontName(std::string_view name) {
    return Find(name) != nullptr;
}

std::vector<std::string> FontTableNames() {
    size_t count = 0;
    const TFontFace* faces = Faces(count);
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) names.push_back(faces[i].Name);
    return names;
}

// The style file FontFilePath takes: its own, else bold italic falls back
// to bold, then italic; anything else to regular.
const char* ChosenFile(const TFontFace& face, bool bold, bool italic) {
    // Tahoma in bold italic has no file of its own, so its bold file is taken; Symbol in any style
    // ends at its regular file.
    const char* file = StyleFile(face, bold, italic);
    if (!file && bold && italic) file = face.Bold ? face.Bold : face.Italic;
    return file ? file : face.Regular;
}

void FontFileStyle(const TFontFace& face, bool bold, bool italic, bool& fileBold,
                   bool& fileItalic) {
    const char* file = ChosenFile(face, bold, italic);
    // Compares pointers, not text, which works because ChosenFile returns one of the face's own
    // members. Tahoma in bold italic yields its Bold pointer, so fileBold is true and fileItalic
    // false.
    fileBold = file == face.Bold || file == face.BoldItalic;
    fileItalic = file == face.Italic || file == face.BoldItalic;
}

std::string FontFilePath(const TFontFace& face, bool bold, bool italic) {
    // The prefix picks the folder and is cut off: "wine:tahoma.ttf" becomes kWineFontFolder +
    // "/tahoma.ttf", while a name without it is placed under kTrueTypeFontFolder with its
    // subfolder kept.
    std::string_view f = ChosenFile(face, bold, italic);
    constexpr std::string_view wine = "wine:";
    if (f.substr(0, wine.size()) == wine)
        return std::string(kWineFontFolder) + "/" + std::string(f.substr(wine.size()));
    return std::string(kTrueTypeFontFolder) + "/" + std::string(f);
}

}  // namespace platform
