// Case mapping over ICU's simple case mappings; 8-bit text is mapped through
// its code page's conversion, with ready tables for the system code page.
#include "platform/system/casemap.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <array>
#include <cstddef>

#include "platform/system/codepage.h"

namespace platform {
namespace {

// Changes the case of 16-bit text through ICU, and of 8-bit text by converting it to 16-bit text
// and back. The 8-bit routines resolve the code page first and then take one of two paths: ready
// byte tables for the system code page, or a walk that cuts the text into characters and maps each
// one. A character whose mapped form would not fit in its old place stays as it was, as here with
// a mapping beyond 0xFFFF, so results can be written in place.
char16_t MapUnit(char16_t c, bool upper) {
    if (U16_IS_SURROGATE(c)) return c;
    const UChar32 mapped = upper ? u_toupper(c) : u_tolower(c);
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

// A pair is replaced only when its mapping needs a pair too; otherwise both units stay. A lone
// surrogate falls through to MapUnit, which returns it unchanged.
std::u16string MapWide(std::u16string_view text, bool upper) {
    std::u16string result(text);
    for (size_t i = 0; i < result.size(); ++i) {
        const char16_t c = result[i];
        if (U16_IS_LEAD(c) && i + 1 < result.size() && U16_IS_TRAIL(result[i + 1])) {
            const UChar32 cp = U16_GET_SUPPLEMENTARY(c, result[i + 1]);
            const UChar32 mapped = upper ? u_toupper(cp) : u_tolower(cp);
            if (mapped > 0xFFFF) {
                result[i] = U16_LEAD(mapped);
                result[i + 1] = U16_TRAIL(mapped);
            }
            ++i;
            continue;
        }
        result[i] = MapUnit(c, upper);
    }
    return result;
}

// Maps one character of a code page (one to four bytes); false when it stays
// as it is.
bool MapCodePageChar(std::string_view bytes, uint32_t codePage, bool upper, std::string& mapped) {
    const std::u16string wide = MultiByteToWide(codePage, bytes);
    // An unknown code page gives empty text and undefined bytes give U+FFFD; neither could be
    // turned back into the bytes it came from.
    if (wide.empty() || wide.find(u'\uFFFD') != std::u16string::npos) return false;
    const std::u16string mappedWide = MapWide(wide, upper);
    if (mappedWide == wide) return false;
    bool usedDefault = false;
    mapped = WideToMultiByte(codePage, mappedWide, '?', &usedDefault);
    // Both tests keep the length fixed. In 1252 the micro sign 0xB5 maps to U+039C, which the page
    // lacks, so the default is used and the byte stays; in UTF-8 the two-byte U+0131 maps to the
    // one-byte "I" and fails on size. mapped may be overwritten even when the answer is false.
    return !usedDefault && mapped.size() == bytes.size();
}

// ASCII letters shift by 32 (97 to 65) without a conversion, so they are mapped even when the code
// page is unknown. For higher bytes the equal-size test in MapCodePageChar guarantees that
// mapped[0] exists.
uint8_t MapByte(uint8_t c, uint32_t codePage, bool upper) {
    if (c < 0x80) {
        if (upper) return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
        return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
    }
    const char byte = static_cast<char>(c);
    std::string mapped;
    if (!MapCodePageChar(std::string_view(&byte, 1), codePage, upper, mapped)) return c;
    return static_cast<uint8_t>(mapped[0]);
}

// Upper- and lower-case tables of the system ANSI code page, built once.
struct TByteCaseTables {
    std::array<uint8_t, 256> Upper;
    std::array<uint8_t, 256> Lower;
};

// Filled through MapByte, because MapAnsiChar reads these tables and would re-enter their
// initialisation.
const TByteCaseTables& SystemCaseTables() {
    static const TByteCaseTables tables = [] {
        TByteCaseTables t;
        for (uint32_t b = 0; b < 256; ++b) {
            t.Upper[b] = MapByte(static_cast<uint8_t>(b), GetACP(), true);
            t.Lower[b] = MapByte(static_cast<uint8_t>(b), GetACP(), false);
        }
        return t;
    }();
    return tables;
}

uint8_t MapAnsiChar(uint8_t c, uint32_t codePage, bool upper) {
    const uint32_t resolved = ResolveCodePage(codePage);
    if (resolved == GetACP())
        return upper ? SystemCaseTables().Upper[c] : SystemCaseTables().Lower[c];
    return MapByte(c, resolved, upper);
}

// Number of bytes of the character starting at text[i] (at least 1, never
// past the end of the text).
size_t CharLength(std::string_view text, size_t i, uint32_t codePage) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    if (codePage == CP_UTF8) {
        // The lead byte and the continuation bytes that follow it.
        const size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        size_t length = 1;
        // A cut-off sequence is taken short: 0xE2 0x82 at the end of the text has length 2,
        // converts to U+FFFD and so stays.
        while (length < expected && i + length < text.size() &&
               (static_cast<uint8_t>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        return length;
    }
    return IsDBCSLeadByteEx(codePage, lead) && i + 1 < text.size() ? 2 : 1;
}

std::string MapAnsi(std::string_view text, uint32_t codePage, bool upper) {
    const uint32_t resolved = ResolveCodePage(codePage);
    std::string result(text);
    // Mapping byte by byte relies on GetACP() naming a single-byte page; with a double-byte page
    // it would change trail bytes.
    if (resolved == GetACP()) {
        const auto& table = upper ? SystemCaseTables().Upper : SystemCaseTables().Lower;
        for (char& c : result) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
        return result;
    }
    std::string mapped;
    for (size_t i = 0; i < result.size();) {
        const size_t length = CharLength(result, i, resolved);
        if (length == 1) {
            result[i] =
                static_cast<char>(MapByte(static_cast<uint8_t>(result[i]), resolved, upper));
        } else if (MapCodePageChar(std::string_view(result).substr(i, length), resolved, upper,
                                   mapped)) {
            // mapped has exactly length bytes, so nothing after it shifts and i stays on a
            // character boundary.
            result.replace(i, length, mapped);
        }
        i += length;
    }
    return result;
}

}  // namespace

char16_t WideCharUpper(char16_t c) {
    return MapUnit(c, true);
}
char16_t WideCharLower(char16_t c) {
    return MapUnit(c, false);
}
std::u16string WideUpperCase(std::u16string_view text) {
    return MapWide(text, true);
}
std::u16string WideLowerCase(std::u16string_view text) {
    return MapWide(text, false);
}

uint8_t AnsiCharUpper(uint8_t c, uint32_t codePage) {
    return MapAnsiChar(c, codePage, true);
}
uint8_t AnsiCharLower(uint8_t c, uint32_t codePage) {
    return MapAnsiChar(c, codePage, false);
}
std::string AnsiUpperCase(std::string_view text, uint32_t codePage) {
    return MapAnsi(text, codePage, true);
}
std::string AnsiLowerCase(std::string_view text, uint32_t codePage) {
    return MapAnsi(text, codePage, false);
}

}  // namespace platform
