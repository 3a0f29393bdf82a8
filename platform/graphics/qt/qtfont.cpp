// Qt raw fonts over the files of the font table, with the metrics a Windows
// device reports for them.
#include "platform/graphics/qt/qtfont.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/graphics/fontfiles.h"
#include "platform/graphics/qt/qtapp.h"

namespace platform {

namespace {

int32_t Round(double v) {
    return static_cast<int32_t>(std::lround(v));
}

int32_t TableU16(const QByteArray& t, int offset) {
    if (offset + 2 > t.size()) return 0;
    return static_cast<uint8_t>(t[offset]) << 8 | static_cast<uint8_t>(t[offset + 1]);
}

int32_t TableS16(const QByteArray& t, int offset) {
    return static_cast<int16_t>(static_cast<uint16_t>(TableU16(t, offset)));
}

// The design values of a face the metrics are made from, in font units.
struct TDesign {
    double UnitsPerEm = 2048;
    double WinAscent = 0, WinDescent = 0;
    double HheaAscent = 0, HheaDescent = 0, LineGap = 0;
    double AvgWidth = 0, MaxAdvance = 0;
    // Tops of the lines above the baseline (negative: below) and their sizes.
    double UnderlineTop = 0, UnderlineSize = 0, StrikeTop = 0, StrikeSize = 0;
};

TDesign DesignOf(const QRawFont& raw) {
    TDesign d;
    d.UnitsPerEm = raw.unitsPerEm() > 0 ? raw.unitsPerEm() : 2048;
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray hhea = raw.fontTable("hhea");
    if (hhea.size() >= 12) {
        d.HheaAscent = TableS16(hhea, 4);
        d.HheaDescent = -TableS16(hhea, 6);
        d.LineGap = TableS16(hhea, 8);
        d.MaxAdvance = TableU16(hhea, 10);
    }
    const QByteArray post = raw.fontTable("post");
    if (post.size() >= 12) {
        d.UnderlineTop = TableS16(post, 8);
        d.UnderlineSize = TableS16(post, 10);
    }
    if (os2.size() >= 78) {
        d.StrikeSize = TableS16(os2, 26);
        d.StrikeTop = TableS16(os2, 28);
        d.AvgWidth = TableS16(os2, 2);
        d.WinAscent = TableU16(os2, 74);
        d.WinDescent = TableU16(os2, 76);
    }
    if (d.WinAscent + d.WinDescent <= 0) {
        // No Windows metrics: the face's own ascent and descent.
        const double scale = d.UnitsPerEm / raw.pixelSize();
        d.WinAscent = d.HheaAscent > 0 ? d.HheaAscent : raw.ascent() * scale;
        d.WinDescent = d.HheaDescent > 0 ? d.HheaDescent : raw.descent() * scale;
    }
    if (d.UnderlineSize <= 0) {
        d.UnderlineTop = -d.WinDescent / 4;
        d.UnderlineSize = d.UnitsPerEm / 20;
    }
    if (d.StrikeSize <= 0) {
        d.StrikeTop = d.WinAscent / 3;
        d.StrikeSize = d.UnderlineSize;
    }
    if (d.HheaAscent + d.HheaDescent <= 0) {
        d.HheaAscent = d.WinAscent;
        d.HheaDescent = d.WinDescent;
    }
    return d;
}

// The glyph of Code in a format-4 cmap subtable at Offset; 0 when none.
quint32 Format4Glyph(const QByteArray& cmap, int offset, uint32_t code) {
    if (offset + 14 > cmap.size() || TableU16(cmap, offset) != 4) return 0;
    const int segments = TableU16(cmap, offset + 6) / 2;
    const int ends = offset + 14, starts = ends + 2 * segments + 2;
    const int deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
    if (ranges + 2 * segments > cmap.size()) return 0;
    for (int i = 0; i < segments; ++i) {
        const uint32_t end = static_cast<uint32_t>(TableU16(cmap, ends + 2 * i));
        const uint32_t start = static_cast<uint32_t>(TableU16(cmap, starts + 2 * i));
        if (code > end) continue;
        if (code < start) return 0;
        const int32_t delta = TableU16(cmap, deltas + 2 * i);
        const int32_t range = TableU16(cmap, ranges + 2 * i);
        if (range == 0) return static_cast<quint32>((code + static_cast<uint32_t>(delta)) & 0xFFFF);
        const int at = ranges + 2 * i + range + 2 * static_cast<int>(code - start);
        const int32_t glyph = TableU16(cmap, at);
        return glyph == 0 ? 0 : static_cast<quint32>((glyph + delta) & 0xFFFF);
    }
    return 0;
}

// The glyphs of the codes 0-255 of a symbol face, read from its cmap table:
// the Windows symbol subtable at 0xF000 + code, else the Macintosh byte
// subtable (Qt's own lookup finds neither for a face that also has a
// Unicode subtable).
std::vector<quint32> SymbolGlyphs(const QRawFont& raw) {
    std::vector<quint32> glyphs(256, 0);
    const QByteArray cmap = raw.fontTable("cmap");
    const int tables = TableU16(cmap, 2);
    int windows = -1, mac = -1;
    for (int i = 0; i < tables && 4 + 8 * i + 8 <= cmap.size(); ++i) {
        const int platform = TableU16(cmap, 4 + 8 * i), encoding = TableU16(cmap, 6 + 8 * i);
        const int offset = TableU16(cmap, 8 + 8 * i) << 16 | TableU16(cmap, 10 + 8 * i);
        if (platform == 3 && encoding == 0) windows = offset;
        if (platform == 1 && encoding == 0) mac = offset;
    }
    for (uint32_t c = 0; c < 256; ++c) {
        if (windows >= 0) glyphs[c] = Format4Glyph(cmap, windows, 0xF000 + c);
        if (glyphs[c] == 0 && mac >= 0 && TableU16(cmap, mac) == 0 && mac + 6 + 256 <= cmap.size())
            glyphs[c] = static_cast<uint8_t>(cmap[mac + 6 + static_cast<int>(c)]);
    }
    return glyphs;
}

// A face file loaded once at a reference size; sizes are made from it.
struct TLoadedFace {
    QRawFont Raw;
    TDesign Design;
    std::vector<quint32> SymbolGlyphs;  // symbol faces only
};

// File, em × 64, style bits (bold, italic, underline, strike-out).
using TFontKey = std::tuple<std::string, int64_t, uint8_t>;

std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}

// The caches outlive the Qt application (they are never destroyed), so that
// no font is freed after Qt has shut down.
std::map<std::string, TLoadedFace>& Faces() {
    static auto* faces = new std::map<std::string, TLoadedFace>;
    return *faces;
}

std::map<TFontKey, std::shared_ptr<const TQtFont>>& Realised() {
    static auto* fonts = new std::map<TFontKey, std::shared_ptr<const TQtFont>>;
    return *fonts;
}

// Realised fonts kept before the cache starts afresh.
constexpr size_t kMaxRealisedFonts = 512;

const TLoadedFace& LoadFace(const std::string& file, bool symbol) {
    auto it = Faces().find(file);
    if (it != Faces().end()) return it->second;
    TLoadedFace face;
    face.Raw = QRawFont(QString::fromStdString(file), 64, QFont::PreferNoHinting);
    if (!face.Raw.isValid())
        face.Raw =
            QRawFont(QString::fromStdString(FontFilePath(FontFaceFor("Arial"), false, false)), 64,
                     QFont::PreferNoHinting);
    face.Design = DesignOf(face.Raw);
    if (symbol) face.SymbolGlyphs = SymbolGlyphs(face.Raw);
    return Faces().emplace(file, std::move(face)).first->second;
}

}  // namespace

uint32_t CharsetCodePage(TFontCharset charset) {
    switch (charset) {
        case SYMBOL_CHARSET:
            return 0;
        case MAC_CHARSET:
            return 10000;
        case 128:
            return 932;
        case 129:
            return 949;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 255:
            return 437;
        default:
            return 1252;
    }
}

std::shared_ptr<const TQtFont> TQtFont::Realise(const TFontData& data, int32_t pixelsPerInch) {
    EnsureQtApplication();
    const bool bold = data.Style.Contains(TFontStyle::fsBold);
    const bool italic = data.Style.Contains(TFontStyle::fsItalic);
    const TFontFace& face = FontFaceFor(data.Name);
    const std::string file = FontFilePath(face, bold, italic);
    std::lock_guard<std::mutex> guard(CacheLock());
    const TLoadedFace& loaded = LoadFace(file, face.Symbol);
    const TDesign& d = loaded.Design;
    double em;
    if (data.Height < 0)
        em = -static_cast<double>(data.Height);
    else if (data.Height > 0)
        em = data.Height * d.UnitsPerEm / (d.WinAscent + d.WinDescent);
    else
        em = 12.0 * (pixelsPerInch > 0 ? pixelsPerInch : 96) / 72.0;
    em = std::min(em, 32767.0);
    const bool underline = data.Style.Contains(TFontStyle::fsUnderline);
    const bool strikeOut = data.Style.Contains(TFontStyle::fsStrikeOut);
    const TFontKey key{file, std::llround(em * 64),
                       static_cast<uint8_t>(bold | italic << 1 | underline << 2 | strikeOut << 3)};
    auto found = Realised().find(key);
    if (found != Realised().end()) return found->second;
    if (Realised().size() >= kMaxRealisedFonts) Realised().clear();

    std::shared_ptr<TQtFont> font(new TQtFont);
    font->FRaw = loaded.Raw;
    font->FRaw.setPixelSize(em > 0 ? em : 1);
    font->FEm = em;
    font->FUnderline = underline;
    font->FStrikeOut = strikeOut;
    // A style the face has no file for is made up: bold thickens every glyph
    // by em / 32 pixels (at least 1), which its advance grows by; italic
    // slants the glyphs and keeps the advances.
    bool fileBold = false, fileItalic = false;
    FontFileStyle(face, bold, italic, fileBold, fileItalic);
    if (bold && !fileBold) font->FBoldStrength = std::max(1, Round(em / 32));
    font->FSlanted = italic && !fileItalic;
    font->FSymbolGlyphs = loaded.SymbolGlyphs;
    const double scale = em / d.UnitsPerEm;
    TTextMetric& m = font->FMetrics;
    m.Ascent = Round(d.WinAscent * scale);
    m.Descent = Round(d.WinDescent * scale);
    m.Height = m.Ascent + m.Descent;
    m.InternalLeading = std::max(0, m.Height - Round(em));
    const double extra =
        d.LineGap - ((d.WinAscent + d.WinDescent) - (d.HheaAscent + d.HheaDescent));
    m.ExternalLeading = std::max(0, Round(extra * scale));
    m.AveCharWidth = Round(d.AvgWidth * scale) + font->FBoldStrength;
    m.MaxCharWidth = Round(d.MaxAdvance * scale) + font->FBoldStrength;
    m.Charset = face.Symbol ? SYMBOL_CHARSET : ANSI_CHARSET;
    font->FUnderlineRows = {-Round(d.UnderlineTop * scale),
                            std::max(1, Round(d.UnderlineSize * scale))};
    font->FStrikeOutRows = {-Round(d.StrikeTop * scale), std::max(1, Round(d.StrikeSize * scale))};
    std::u16string latin(256, u'\0');
    for (int c = 0; c < 256; ++c) latin[c] = static_cast<char16_t>(c);
    const std::vector<quint32> glyphs = font->Glyphs(latin);
    const std::vector<double> advances = font->Advances(glyphs, false);
    for (int c = 0; c < 256; ++c) font->FLatinWidths[c] = Round(advances[c]);
    std::copy(glyphs.begin(), glyphs.end(), font->FLatinGlyphs);
    font->FLatinGlyphsKnown = true;
    if (m.AveCharWidth <= 0) m.AveCharWidth = font->FLatinWidths[static_cast<uint8_t>('x')];
    Realised().emplace(key, font);
    return font;
}

std::vector<quint32> TQtFont::Glyphs(std::u16string_view text) const {
    std::vector<quint32> glyphs(text.size(), 0);
    // Text of the codes below 256 alone (most text drawn) takes its glyphs
    // from the table made with the font: the same answers as the face's
    // character map.
    if (FLatinGlyphsKnown &&
        std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x100; })) {
        for (size_t i = 0; i < text.size(); ++i) glyphs[i] = FLatinGlyphs[text[i]];
        return glyphs;
    }
    const int n = static_cast<int>(text.size());
    std::vector<quint32> found(text.size() + 1, 0);
    int count = n;
    FRaw.glyphIndexesForChars(reinterpret_cast<const QChar*>(text.data()), n, found.data(), &count);
    // One glyph per code point: spread them back over the units.
    int g = 0;
    for (int i = 0; i < n && g < count; ++i, ++g) {
        glyphs[i] = found[g];
        if (QChar::isHighSurrogate(text[i]) && i + 1 < n && QChar::isLowSurrogate(text[i + 1])) ++i;
    }
    if (!FSymbolGlyphs.empty()) {
        // A symbol face shows the codes below 256 as its symbols, and the
        // private-use characters 0xF000 + code as the same.
        for (int i = 0; i < n; ++i) {
            const char16_t c = text[i];
            if (c < 0x100) glyphs[i] = FSymbolGlyphs[c];
            if (c >= 0xF000 && c < 0xF100 && glyphs[i] == 0) glyphs[i] = FSymbolGlyphs[c & 0xFF];
        }
    }
    return glyphs;
}

std::vector<double> TQtFont::Advances(const std::vector<quint32>& glyphs, bool kerning) const {
    std::vector<QPointF> points(glyphs.size());
    std::vector<double> advances(glyphs.size(), 0.0);
    if (glyphs.empty()) return advances;
    QRawFont::LayoutFlags flags = QRawFont::UseDesignMetrics;
    if (kerning) flags |= QRawFont::KernedAdvances;
    if (!FRaw.advancesForGlyphIndexes(glyphs.data(), points.data(), static_cast<int>(glyphs.size()),
                                      flags))
        return advances;
    for (size_t i = 0; i < glyphs.size(); ++i) advances[i] = points[i].x() + FBoldStrength;
    return advances;
}

double TQtFont::Advance(char16_t c) const {
    std::vector<double> a = Advances(Glyphs(std::u16string_view(&c, 1)), false);
    return a[0];
}

int32_t TQtFont::CharWidth(char16_t c) const {
    if (c < 256) return FLatinWidths[c];
    return Round(Advance(c));
}

void TQtFont::RunEnds(std::u16string_view text, bool kerning, std::vector<int32_t>& ends) const {
    ends.assign(text.size(), 0);
    if (text.empty()) return;
    const std::vector<quint32> glyphs = Glyphs(text);
    const std::vector<double> advances = Advances(glyphs, kerning);
    double sum = 0;
    int64_t whole = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && QChar::isLowSurrogate(text[i]) && QChar::isHighSurrogate(text[i - 1])) {
            ends[i] = ends[i - 1];  // the second half of a character already measured
        } else if (kerning) {
            sum += advances[i];
            ends[i] = Round(sum);
        } else {
            whole += text[i] < 256 ? FLatinWidths[text[i]] : Round(advances[i]);
            ends[i] = static_cast<int32_t>(std::min<int64_t>(whole, INT32_MAX));
        }
    }
}

}  // namespace platform
