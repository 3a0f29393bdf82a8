// Clipboard format names and the installed backend's clipboard.
#include "platform/ui/clipboard.h"

#include <map>

#include "platform/ui/application.h"

namespace platform {

namespace {

// Keeps a process-wide two-way table between clipboard format names and numbers, and moves 16-bit
// text to and from the backend's clipboard. Registering fills both maps together: the upper-cased
// name finds the number, and the number finds the spelling registered first. The text functions
// convert between UTF-16 characters and little-endian byte pairs ended by a zero pair.
struct TFormatNames {
    std::map<std::string, uint32_t> ByName;  // upper-cased name
    std::map<uint32_t, std::string> ByNumber;
};
TFormatNames& FormatNames() {
    static TFormatNames names;
    return names;
}

std::string UpperAscii(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

}  // namespace

uint32_t RegisterClipboardFormat(const std::string& name) {
    TFormatNames& names = FormatNames();
    std::string key = UpperAscii(name);
    auto it = names.ByName.find(key);
    if (it != names.ByName.end()) return it->second;
    // Nothing is ever removed from the maps, so their size gives an unused number: the first name
    // gets 0xC000, the second 0xC001.
    uint32_t format = 0xC000 + static_cast<uint32_t>(names.ByName.size());
    names.ByName[key] = format;
    names.ByNumber[format] = name;
    return format;
}

std::string ClipboardFormatName(uint32_t format) {
    auto it = FormatNames().ByNumber.find(format);
    return it == FormatNames().ByNumber.end() ? std::string() : it->second;
}

TClipboard& Clipboard() {
    return UiBackend().Clipboard();
}

std::u16string ClipboardText() {
    TClipboard& clipboard = Clipboard();
    if (!clipboard.HasFormat(CF_UNICODETEXT)) return {};
    std::vector<uint8_t> block = clipboard.GetAsBlock(CF_UNICODETEXT);
    std::u16string text;
    // A lone last byte is ignored, and text without a terminating zero ends with the block.
    for (size_t i = 0; i + 1 < block.size(); i += 2) {
        char16_t c = static_cast<char16_t>(block[i] | (block[i + 1] << 8));
        if (c == 0) break;
        text += c;
    }
    return text;
}

void SetClipboardText(const std::u16string& text) {
    std::vector<uint8_t> block;
    for (char16_t c : text) {
        block.push_back(static_cast<uint8_t>(c & 0xFF));
        block.push_back(static_cast<uint8_t>(c >> 8));
    }
    block.push_back(0);
    block.push_back(0);
    Clipboard().SetAsBlock(CF_UNICODETEXT, block);
}

}  // namespace platform
