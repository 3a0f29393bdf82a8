// Case mapping: Unicode simple case mapping of 16-bit characters, and case
// mapping of 8-bit text in a code page through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Simple (one character to one character) Unicode case mapping.
char16_t WideCharUpper(char16_t c);
char16_t WideCharLower(char16_t c);
std::u16string WideUpperCase(std::u16string_view text);
std::u16string WideLowerCase(std::u16string_view text);

// 8-bit text in a code page (0 = the system ANSI code page): each character is
// case-mapped through Unicode and kept as it was when its mapped form does not
// exist in the code page as one byte. The length never changes.
uint8_t AnsiCharUpper(uint8_t c, uint32_t codePage = 0);
uint8_t AnsiCharLower(uint8_t c, uint32_t codePage = 0);
std::string AnsiUpperCase(std::string_view text, uint32_t codePage = 0);
std::string AnsiLowerCase(std::string_view text, uint32_t codePage = 0);

}  // namespace platform
