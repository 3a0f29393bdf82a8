// The one table that maps font names to font files: a backend that draws
// text loads its faces by file from here, never through the machine's own
// font matching, so that measuring gives the same numbers everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The folders the font files are installed in by scripts/install-deps
// (Debian's fonts-liberation2, fonts-liberation, fonts-dejavu-core and
// fonts-wine).
constexpr const char* kTrueTypeFontFolder = "/usr/share/fonts/truetype";
constexpr const char* kWineFontFolder = "/usr/share/wine/fonts";

// A face of the table: the name documents use and its four style files.
// A face without its own bold or italic file uses the regular one (the
// backend then emboldens or slants it itself when it can).
struct TFontFace {
    const char* Name;
    const char* Regular;
    const char* Bold;
    const char* Italic;
    const char* BoldItalic;
    // Glyphs sit at the symbol positions (a symbol character set).
    bool Symbol;
};

// The face a font name maps to (compared without regard to case, blanks at
// either end ignored); names the table does not hold get the default face,
// "Arial" (Liberation Sans).
const TFontFace& FontFaceFor(std::string_view name);
// Whether the table holds the name itself.
bool IsMappedFontName(std::string_view name);
// The names the table holds, in table order (the fonts a program offers).
std::vector<std::string> FontTableNames();
// The full path of the face's file for the style: its own file when it has
// one for that style, else the nearest it has (bold italic falls back to
// bold, then italic, then regular).
std::string FontFilePath(const TFontFace& face, bool bold, bool italic);
// Whether the file FontFilePath gives for the style is itself bold and
// italic; a style asked for that its file lacks is the backend's to make
// up.
void FontFileStyle(const TFontFace& face, bool bold, bool italic, bool& fileBold, bool& fileItalic);

// One run of consecutive 16-bit character codes a face has glyphs for.
struct TFontUnicodeRange {
    uint16_t First;
    int32_t Count;
};

// The runs of codes 0-$FFFF that a font file's character map gives glyphs
// (other than the missing glyph) for, in rising order. The map read is the
// first face's Unicode one (platform 3 encoding 1 or 10, or platform 0),
// else its symbol map (platform 3 encoding 0); formats 0, 4, 6 and 12 are
// understood. Data that is not a font or whose map cannot be read answers
// none; nothing is ever read outside the data.
std::vector<TFontUnicodeRange> ReadFontUnicodeRanges(std::string_view data);
// The ranges of the face the table holds under the name, read from its
// regular file; a name the table does not hold, or a file that cannot be
// read, answers none.
std::vector<TFontUnicodeRange> FontUnicodeRanges(std::string_view name);

}  // namespace platform
