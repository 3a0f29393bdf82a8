// Case mapping: Unicode simple case mapping of 16-bit characters, and case
// mapping of 8-bit text in a code page through it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Every routine here may be called from any thread.

// Simple (one character to one character) Unicode case mapping, without
// regard to language. Surrogate code units map to themselves.
char16_t WideCharUpper(char16_t c);
char16_t WideCharLower(char16_t c);
// The same over a text; a surrogate pair is mapped as one character (to
// another pair), so the length never changes.
std::u16string WideUpperCase(std::u16string_view text);
std::u16string WideLowerCase(std::u16string_view text);

// 8-bit text in a code page (0 = the system ANSI code page): each character is
// case-mapped through Unicode and kept as it was when its mapped form does not
// exist in the code page with the same number of bytes. Two-byte characters of
// double-byte code pages and sequences of UTF-8 are mapped as one character
// (their trail bytes are never case-mapped on their own). The length never
// changes. AnsiCharUpper/Lower map one byte; a lead byte alone stays.
uint8_t AnsiCharUpper(uint8_t c, uint32_t codePage = 0);
uint8_t AnsiCharLower(uint8_t c, uint32_t codePage = 0);
std::string AnsiUpperCase(std::string_view text, uint32_t codePage = 0);
std::string AnsiLowerCase(std::string_view text, uint32_t codePage = 0);

}  // namespace platform
