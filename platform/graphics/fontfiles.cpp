// The font name table: common faces of documents mapped onto the
// metric-compatible Liberation faces and the stand-ins of DejaVu and Wine.
#include "platform/graphics/fontfiles.h"

#include <cstdint>
#include <iterator>

namespace platform {

namespace {

// Paths are relative to kTrueTypeFontFolder, or to kWineFontFolder after
// "wine:". The first entry is the default face.
const TFontFace* Faces(size_t& count) {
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

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && static_cast<uint8_t>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<uint8_t>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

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

}  // namespace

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
    const char* file = StyleFile(face, bold, italic);
    if (!file && bold && italic) file = face.Bold ? face.Bold : face.Italic;
    return file ? file : face.Regular;
}

void FontFileStyle(const TFontFace& face, bool bold, bool italic, bool& fileBold,
                   bool& fileItalic) {
    const char* file = ChosenFile(face, bold, italic);
    fileBold = file == face.Bold || file == face.BoldItalic;
    fileItalic = file == face.Italic || file == face.BoldItalic;
}

std::string FontFilePath(const TFontFace& face, bool bold, bool italic) {
    std::string_view f = ChosenFile(face, bold, italic);
    constexpr std::string_view wine = "wine:";
    if (f.substr(0, wine.size()) == wine)
        return std::string(kWineFontFolder) + "/" + std::string(f.substr(wine.size()));
    return std::string(kTrueTypeFontFolder) + "/" + std::string(f);
}

}  // namespace platform
