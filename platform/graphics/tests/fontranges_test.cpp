// A face's Unicode ranges: runs of codes read from the character map of a
// font file (built here byte by byte from the file layout, and the faces of
// the font table), and none for data whose map cannot be read.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/graphics/fontfiles.h"

using namespace platform;

namespace fontranges_test {
namespace {

// Two bytes with the high one first, the byte order of font files. Bits above the lowest 16 are
// dropped without notice, so callers pass values that fit.
std::string B16(uint32_t v) {
    return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
std::string B32(uint32_t v) {
    return B16(v >> 16) + B16(v & 0xFFFF);
}

// One entry of the "cmap" table: the platform and encoding numbers by which a reader chooses a
// map, and the bytes of the map itself.
struct Map {
    uint16_t Platform;
    uint16_t Encoding;
    std::string Subtable;
};

// A font file of one table, "cmap", holding the given maps.
std::string FontWith(const std::vector<Map>& maps, uint32_t version = 0x00010000u) {
    std::string cmap = B16(0) + B16(static_cast<uint32_t>(maps.size()));
    std::string body;
    // Offsets count from the start of "cmap": 4 bytes of header and 8 for each record come before
    // the first map. With two maps the first one starts at 4 + 16 = 20, the second after the
    // length of the first.
    const size_t first = 4 + 8 * maps.size();
    for (const Map& m : maps) {
        cmap += B16(m.Platform) + B16(m.Encoding) + B32(static_cast<uint32_t>(first + body.size()));
        body += m.Subtable;
    }
    cmap += body;
    // The file header has 12 bytes and the single table record 16, so the table begins at byte 28.
    // The checksum in the record is left 0, so these files only work with a reader that does not
    // check it.
    const uint32_t offset = 12 + 16;
    return B32(version) + B16(1) + B16(16) + B16(0) + B16(0) + "cmap" + B32(0) + B32(offset) +
           B32(static_cast<uint32_t>(cmap.size())) + cmap;
}

// The codes Start to End, both included. Without Glyphs a code's glyph is code + Delta in 16 bits:
// 0x20 + 0xFFE3 wraps round to 3. Glyph 0 stands for a missing character.
struct Segment {
    uint16_t Start;
    uint16_t End;
    uint16_t Delta;
    // Glyphs through the glyph array instead of the delta (empty: none).
    std::vector<uint16_t> Glyphs;
};

std::string Format4(std::vector<Segment> segments) {
    // The format demands a last segment for 0xFFFF. Its delta of 1 wraps to glyph 0, so it adds no
    // range.
    segments.push_back({0xFFFF, 0xFFFF, 1, {}});
    const size_t n = segments.size();
    std::string ends, starts, deltas, offsets, glyphs;
    for (size_t i = 0; i < n; ++i) {
        ends += B16(segments[i].End);
        starts += B16(segments[i].Start);
        deltas += B16(segments[i].Delta);
    }
    // The offset words come directly before the glyph array, so each distance depends on how many
    // words still follow. For segment 1 of 4 it is 2 * (4 - 1) = 6 bytes to the start of the
    // array, plus the glyphs already written by earlier segments.
    for (size_t i = 0; i < n; ++i) {
        if (segments[i].Glyphs.empty()) {
            offsets += B16(0);
            continue;
        }
        // From this offset word to the segment's first glyph.
        offsets += B16(static_cast<uint32_t>(2 * (n - i) + glyphs.size()));
        for (uint16_t g : segments[i].Glyphs) glyphs += B16(g);
    }
    std::string head =
        B16(4) + B16(0) + B16(0) + B16(static_cast<uint32_t>(2 * n)) + B16(0) + B16(0) + B16(0);
    std::string table = head + ends + B16(0) + starts + deltas + offsets + glyphs;
    // The length field, bytes 2 and 3, can only be filled in once all the arrays are joined.
    table.replace(2, 2, B16(static_cast<uint32_t>(table.size())));
    return table;
}

// Each group is the first code, the last code and the glyph of the first code; the glyphs count up
// from there. The header takes 16 bytes and each group 12.
std::string Format12(const std::vector<std::array<uint32_t, 3>>& groups) {
    std::string table = B16(12) + B16(0) + B32(static_cast<uint32_t>(16 + 12 * groups.size())) +
                        B32(0) + B32(static_cast<uint32_t>(groups.size()));
    for (const auto& g : groups) table += B32(g[0]) + B32(g[1]) + B32(g[2]);
    return table;
}

// Covers consecutive codes from the given first one, one glyph each; a 0 in the list leaves a gap
// in the ranges.
std::string Format6(uint16_t first, const std::vector<uint16_t>& glyphs) {
    std::string table = B16(6) + B16(static_cast<uint32_t>(10 + 2 * glyphs.size())) + B16(0) +
                        B16(first) + B16(static_cast<uint32_t>(glyphs.size()));
    for (uint16_t g : glyphs) table += B16(g);
    return table;
}

// One glyph byte for each of the 256 codes after a 6-byte header, 262 in all. The marked codes get
// a glyph other than 0, which is all that matters here.
std::string Format0(const std::vector<uint8_t>& marked) {
    std::string table = B16(0) + B16(262) + B16(0);
    std::string glyphs(256, '\0');
    for (uint8_t c : marked) glyphs[c] = 7;
    return table + glyphs;
}

using Ranges = std::vector<std::pair<uint32_t, int32_t>>;

// Turns the ranges into plain pairs of first code and count, which the test framework can compare
// and print.
Ranges Read(const std::string& data) {
    Ranges out;
    for (const TFontUnicodeRange& r : ReadFontUnicodeRanges(data))
        out.emplace_back(r.First, r.Count);
    return out;
}

TEST(FontUnicodeRanges, ReadFromEachMapFormat) {
    struct Case {
        const char* what;
        std::string data;
        Ranges expected;
    };
    // In the first case 0x20 to 0x7E are 0x5F codes. Code 0xA1 has glyph 0 in the array, which
    // splits that segment into one code and three. 0x100 + 0xFF00 wraps to glyph 0, so the last
    // range begins at 0x101. Among the groups, 0x30 to 0x39 and 0x35 to 0x45 join to 0x30 to 0x45,
    // 0x16 codes, and the last one is cut after 0xFFFF, leaving 16.
    const Case cases[] = {
        {"segments by delta and one through the glyph array, the missing glyph left out",
         FontWith({{3, 1,
                    Format4({{0x20, 0x7E, 0xFFE3, {}},
                             {0xA0, 0xA4, 0, {5, 0, 6, 7, 8}},
                             {0x100, 0x102, 0xFF00, {}}})}}),
         {{0x20, 0x5F}, {0xA0, 1}, {0xA2, 3}, {0x101, 2}}},
        {"a segment whose end lies below an earlier one adds nothing",
         FontWith({{3, 1, Format4({{0x41, 0x5A, 3, {}}, {0x30, 0x39, 3, {}}})}}),
         {{0x41, 26}}},
        {"groups beyond the 16-bit codes are cut, overlapping ones joined",
         FontWith({{3, 10, Format12({{0x30, 0x39, 10}, {0x35, 0x45, 20}, {0xFFF0, 0x10010, 30}})}}),
         {{0x30, 0x16}, {0xFFF0, 16}}},
        {"a group starting at the missing glyph",
         FontWith({{3, 10, Format12({{0x40, 0x43, 0}})}}),
         {{0x41, 3}}},
        {"a trimmed table",
         FontWith({{0, 3, Format6(0x61, {1, 2, 0, 3})}}),
         {{0x61, 2}, {0x64, 1}}},
        {"a byte table",
         FontWith({{0, 0, Format0({0x41, 0x42, 0x43, 0x61})}}),
         {{0x41, 3}, {0x61, 1}}},
        {"the symbol map when there is no Unicode one",
         FontWith({{1, 0, Format0({0x41})}, {3, 0, Format4({{0xF020, 0xF0FF, 0x1000, {}}})}}),
         {{0xF020, 0xE0}}},
        {"the Unicode map before the symbol one, whatever the order of the records",
         FontWith({{3, 0, Format4({{0xF020, 0xF021, 0x1000, {}}})},
                   {3, 1, Format4({{0x41, 0x41, 3, {}}})}}),
         {{0x41, 1}}},
        {"a map of an unknown format gives way to the next one",
         FontWith({{3, 1, B16(2) + std::string(20, '\0')}, {0, 3, Format6(0x20, {4})}}),
         {{0x20, 1}}},
        {"an OpenType outline file",
         FontWith({{3, 1, Format4({{0x20, 0x21, 1, {}}})}}, 0x4F54544Fu),
         {{0x20, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.data), c.expected);
    }
}

TEST(FontUnicodeRanges, DataWhoseMapCannotBeReadAnswersNone) {
    const std::string good = FontWith({{3, 1, Format4({{0x20, 0x7E, 0xFFE3, {}}})}});
    std::string noCmap = good;
    // The tag of the only table record follows the 12-byte header; renamed, the file has no
    // character map left.
    noCmap.replace(12, 4, "glyf");
    std::string farOffset = good;
    // The record's offset field lies 8 bytes after its tag. The new value points far past the end
    // of the data and close to the 32-bit signed limit, so adding a length to it may overflow.
    farOffset.replace(12 + 8, 4, B32(0x7FFFFFF0u));
    const std::string cases[] = {
        "",
        "not a font at all",
        noCmap,
        farOffset,
        good.substr(0, good.size() - 20),     // the segment arrays cut short
        FontWith({{1, 0, Format0({0x41})}}),  // only a map of another platform
        FontWith({{3, 10, Format12({}).substr(0, 10)}}),
        FontWith({{3, 1, Format4({{0x20, 0x7E, 0xFFE3, {}}})}}, 0x12345678u),
    };
    for (const std::string& data : cases) {
        // The data holds zero and unprintable bytes, so it is escaped for the trace.
        SCOPED_TRACE(testing::PrintToString(data));
        EXPECT_TRUE(ReadFontUnicodeRanges(data).empty());
    }
}

TEST(FontUnicodeRanges, FacesOfTheFontTable) {
    // Arial's characters 32 to 126 form one run; Wingdings answers its
    // symbol positions; a name the table does not hold answers none.
    bool basicLatin = false;
    // The last code of a range is First + Count - 1. A single range has to hold both ends, 0x20
    // and 0x7E; two that only meet the ends separately do not pass.
    for (const TFontUnicodeRange& r : FontUnicodeRanges("arial"))
        if (r.First <= 0x20 && r.First + r.Count - 1 >= 0x7E) basicLatin = true;
    EXPECT_TRUE(basicLatin);
    const std::vector<TFontUnicodeRange> wingdings = FontUnicodeRanges("Wingdings");
    // Stops the test here if the list is empty, because front() below needs an element.
    ASSERT_FALSE(wingdings.empty());
    EXPECT_GE(wingdings.front().First, 0xF000);
    EXPECT_TRUE(FontUnicodeRanges("No Such Face").empty());
}

}  // namespace
}  // namespace fontranges_test
