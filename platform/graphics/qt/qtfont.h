// Fonts of the Qt backend: faces loaded by file from the font table through
// Qt's raw fonts, unhinted, with metrics and advances in device pixels.
#pragma once

#include <QRawFont>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/graphics/graphics.h"

namespace platform {

// One font realised at one pixel size: immutable once made, shared by every
// canvas that uses it. Advances are the unhinted design advances; a
// character's width is its advance rounded to the nearest pixel. Threading:
// Realise may be called from any thread; the font's own calls reach Qt's
// font engine and are made by one thread at a time (measuring runs under
// the process-wide measuring lock).
class TQtFont {
  public:
    // The font a font record names at a device's vertical resolution: the
    // face from the font table, the em from Height (negative: the em itself;
    // positive: the cell, ascent plus descent; 0: 12 points). Cached: equal
    // requests answer the same object.
    static std::shared_ptr<const TQtFont> Realise(const TFontData& data, int32_t pixelsPerInch);

    const QRawFont& Raw() const { return FRaw; }
    // The metrics in device pixels, as a Windows device reports them for a
    // TrueType face: ascent and descent from the face's Windows ascent and
    // descent, internal leading what the cell holds above the em, external
    // leading the face's line gap beyond its cell, the average and the widest
    // advance from its header; Charset SYMBOL_CHARSET for a symbol face, else
    // ANSI_CHARSET.
    const TTextMetric& Metrics() const { return FMetrics; }
    double EmPixels() const { return FEm; }
    bool Underline() const { return FUnderline; }
    bool StrikeOut() const { return FStrikeOut; }
    // A style made up for a face without its file: the pixels a bold glyph
    // is thickened by to the right (0: none), and whether glyphs are
    // slanted (kSlant of the height above the baseline to the right).
    int32_t BoldStrength() const { return FBoldStrength; }
    bool Slanted() const { return FSlanted; }
    static constexpr double kSlant = 0.2;
    // The rows of the underline and the strike-out line: the first row from
    // the baseline (negative: above it) and the number of rows, from the
    // face's own positions.
    struct TLineRows {
        int32_t Top = 0;
        int32_t Rows = 1;
    };
    TLineRows UnderlineRows() const { return FUnderlineRows; }
    TLineRows StrikeOutRows() const { return FStrikeOutRows; }

    // The glyphs of Text, one per UTF-16 unit (the low unit of a surrogate
    // pair gets glyph 0, which measuring counts as nothing); a symbol face
    // also finds the codes below 256 at their symbol positions.
    std::vector<quint32> Glyphs(std::u16string_view text) const;
    // The advance of one character in pixels (unrounded).
    double Advance(char16_t c) const;
    int32_t CharWidth(char16_t c) const;
    // Cumulative advances of a run: Ends[i] is where character i ends. Without
    // kerning each character adds its own rounded width (the sum of
    // CharWidth); with kerning the kerned advances are summed and rounded.
    void RunEnds(std::u16string_view text, bool kerning, std::vector<int32_t>& ends) const;
    // The advances of Text's glyphs for drawing (pixels, unrounded).
    std::vector<double> Advances(const std::vector<quint32>& glyphs, bool kerning) const;

  private:
    TQtFont() = default;
    QRawFont FRaw;
    TTextMetric FMetrics;
    double FEm = 0;
    bool FUnderline = false;
    bool FStrikeOut = false;
    int32_t FBoldStrength = 0;
    bool FSlanted = false;
    TLineRows FUnderlineRows;
    TLineRows FStrikeOutRows;
    std::vector<quint32> FSymbolGlyphs;  // codes 0-255 of a symbol face
    // Rounded widths and glyphs of the codes 0-255, filled when the font is
    // made.
    int32_t FLatinWidths[256] = {};
    quint32 FLatinGlyphs[256] = {};
    bool FLatinGlyphsKnown = false;
};

// The code page whose 256 codes a font of the character set covers (1252
// for the ANSI, default and unknown sets; 0 for the symbol set, whose codes
// are the characters themselves).
uint32_t CharsetCodePage(TFontCharset charset);

}  // namespace platform
