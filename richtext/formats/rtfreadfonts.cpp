// The RTF font table and colour table: font numbers mapped to the
// document's fonts with their charsets and code pages, the "\deff" default
// font, "\f" in the text, and colour numbers mapped to palette entries.
#include <cstdint>
#include <string>

#include "platform/graphics/fontfiles.h"
#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/docprops.h"
#include "richtext/model/helpers.h"

namespace richtext {

namespace {

namespace Act {
constexpr int32_t Red = 2, Green = 3, Blue = 4, Font = 11, Charset = 12, Deff = 545;
}  // namespace Act

// Font numbers that are registered: 0 .. 31999.
constexpr int32_t kLastFontNumber = 31999;
constexpr int32_t kLastColourNumber = 1024;
// The palette's black: what a black entry after entry 0 maps to.
constexpr int32_t kPaletteBlack = 15;

// Name without what a "(" or a "$" starts, trimmed; "(CV)" stays.
std::string CleanFontName(std::string name) {
    const size_t paren = name.find('(');
    if (paren != std::string::npos && name.compare(paren, std::string::npos, "(CV)") != 0)
        name = platform::Trim(name.substr(0, paren));
    const size_t dollar = name.find('$');
    if (dollar != std::string::npos) name = platform::Trim(name.substr(0, dollar));
    return name;
}

bool EndsWithCE(const std::string& name) {
    return name.size() >= 4 && name.compare(name.size() - 3, 3, " CE") == 0;
}

// A character set with a page in the charset table; any other (a Mac or
// OEM set, 256 for none) reads its bytes in the document's page.
bool HasPageOfItsOwn(int32_t charset) {
    return charset >= 0 && charset <= 256 && CharsetToCodePage(charset) != CharsetToCodePage(0);
}

// In documents of these pages a font of the Western set still holds
// Windows-1252 bytes, as the word processors writing them mean it.
bool IsDoubleBytePage(int32_t codePage) {
    switch (codePage) {
        case 932:
        case 936:
        case 949:
        case 950:
        case 10001:
            return true;
        default:
            return false;
    }
}

}  // namespace

void TLXORTFReader::ResetFontsAndColours() {
    const size_t count = static_cast<size_t>(kRTFMaxFontNumber) + 1;
    FFontIndex.assign(count, -1);
    FFontCharset.assign(count, -1);
    FFontCodePage.assign(count, 0);
    FFontEntryNumber = -1;
    FFontEntryCharset = 1;
    FFontEntryName.clear();
    FFontEntryPrev = 0;
    FDeff = 0;
    FColourCount = 0;
    FColourTableFull = false;
    FPendingRed = FPendingGreen = 0;
}

int32_t TLXORTFReader::FontCodePage(int32_t codePage) const {
    if (codePage != 0) return codePage;
    return CodePage > 0 ? CodePage : static_cast<int32_t>(platform::GetACP());
}

bool TLXORTFReader::FontColourAction(int32_t code, int32_t value) {
    const uint8_t state = Top()->FState;
    switch (code) {
        case Act::Font:
            if (state == RTFState::FontTable) {
                FFontEntryNumber = value;
                FFontEntryCharset = -1;
            } else {
                SelectFont(value);
            }
            return true;
        case Act::Charset:
            if (state == RTFState::FontTable) FFontEntryCharset = value;
            return true;
        case Act::Deff:
            FDeff = value;
            return true;
        case Act::Red:
            if (state == RTFState::ColorTable) FPendingRed = value;
            return true;
        case Act::Green:
            if (state == RTFState::ColorTable) FPendingGreen = value;
            return true;
        case Act::Blue: {
            if (state != RTFState::ColorTable) return true;
            // Entries after the last number are dropped, not written over it.
            if (FColourCount < 0 || FColourCount > kLastColourNumber || FColourTableFull)
                return true;
            int32_t index = kPaletteBlack;
            if (FColourCount == 0 || FPendingRed != 0 || FPendingGreen != 0 || value != 0) {
                const auto channel = [](int32_t v) {
                    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
                };
                index = RTFProps->GetColorNrRGB(channel(FPendingRed), channel(FPendingGreen),
                                                channel(value));
            }
            ColorMap[static_cast<size_t>(FColourCount)] = index;
            return true;
        }
        default:
            return false;
    }
}

void TLXORTFReader::ColourTableChar(int32_t code) {
    if (code != ';') return;
    if (FColourCount >= kLastColourNumber) {
        FColourTableFull = true;
        return;
    }
    ++FColourCount;
    ColorMap[static_cast<size_t>(FColourCount)] = 0;
    FPendingRed = FPendingGreen = 0;
}

void TLXORTFReader::FontTableChar(int32_t code, bool unicode) {
    if (code == ';' && FFontEntryPrev != '$') {
        FFontEntryPrev = code;
        EndFontEntry();
        return;
    }
    FFontEntryPrev = code;
    if (code == ' ' && FFontEntryName.empty()) return;
    if (!unicode && code < 256) {
        FFontEntryName += static_cast<char>(code);
    } else {
        const char16_t c = static_cast<char16_t>(code);
        FFontEntryName += platform::WideToMultiByte(static_cast<uint32_t>(FontCodePage(0)),
                                                    std::u16string_view(&c, 1));
    }
}

void TLXORTFReader::EndFontEntry() {
    const int32_t number = FFontEntryNumber;
    const std::string name = FFontEntryName;
    int32_t charset = FFontEntryCharset;
    FFontEntryNumber = -1;
    FFontEntryCharset = 1;
    FFontEntryName.clear();
    if (FilterFontName(name, number) != 0) return;
    if (Options.IgnoreFonts || (ReaderOptions & kLoadIgnoreFontNames)) return;
    if (number < 0 || number > kLastFontNumber) return;
    std::string clean = CleanFontName(name);
    int32_t index = -1;
    bool added = false;
    if (IgnoreUnknownFonts && !platform::IsMappedFontName(clean)) {
        if (charset == 2) charset = 0;
        index = RTFProps->FindOrAddFont("Arial", added);
    } else if (EndsWithCE(clean) && !platform::IsMappedFontName(clean)) {
        index = RTFProps->GetFontNr(clean.substr(0, clean.size() - 3));
    } else {
        index = RTFProps->FindOrAddFont(clean, added);
    }
    // A name that gives no font leaves the number unregistered.
    if (index < 0) return;
    const size_t slot = static_cast<size_t>(number);
    FFontIndex[slot] = index;
    if (charset == 0 && RTFProps->IsSymbolFont(index)) charset = 2;
    if (charset != 0 && platform::SameText(clean, "Free 3 of 9 Extended")) charset = 1;
    FFontCharset[slot] = charset;
    int32_t codePage = 0;
    if (charset == 0 && IsDoubleBytePage(CodePage))
        codePage = CharsetToCodePage(0);
    else if (charset == 1 || (charset > 2 && !HasPageOfItsOwn(charset)))
        codePage = CodePage > 0 ? CodePage : CharsetToCodePage(1);
    else if (charset > 1)
        codePage = CharsetToCodePage(charset);
    FFontCodePage[slot] = codePage;
    if (number != FDeff) return;
    // The "\deff" font: the default font, current now and in every group.
    FDefaultFont = index;
    FDefaultRTFFont = number;
    CharAttrs()->SetAttr(AttrCode::CharFont, index);
    if (charset < 1)
        CharAttrs()->DeleteAttr(AttrCode::CharCharset);
    else
        CharAttrs()->SetAttr(AttrCode::CharCharset, charset);
    CurrentCodePage = FontCodePage(codePage);
    for (const auto& group : FStack) group->FCodePage = CurrentCodePage;
}

void TLXORTFReader::SelectFont(int32_t n) {
    if (Options.IgnoreFonts || n < 0 || n > kLastFontNumber) return;
    const size_t slot = static_cast<size_t>(n);
    // A number the font table did not register leaves the font as it is.
    if (FFontIndex[slot] < 0) return;
    if (FDefStyle) {
        FDefStyle->SetAttr(AttrCode::CharFont, FFontIndex[slot]);
        if (FFontCharset[slot] < 1)
            FDefStyle->DeleteAttr(AttrCode::CharCharset);
        else
            FDefStyle->SetAttr(AttrCode::CharCharset, FFontCharset[slot]);
        return;
    }
    CharAttrs()->SetAttr(AttrCode::CharFont, FFontIndex[slot]);
    if (FFontCharset[slot] < 1)
        CharAttrs()->DeleteAttr(AttrCode::CharCharset);
    else
        CharAttrs()->SetAttr(AttrCode::CharCharset, FFontCharset[slot]);
    CurrentCodePage = FontCodePage(FFontCodePage[slot]);
    Top()->FCodePage = CurrentCodePage;
}

}  // namespace richtext
