// Code pages: conversion of 8-bit text in a Windows code page to and from
// 16-bit text, over ICU's converters. The system ANSI code page is 1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Code page numbers with a special meaning.
constexpr uint32_t CP_ACP = 0;         // the system ANSI code page (1252)
constexpr uint32_t CP_OEMCP = 1;       // the system OEM code page (437)
constexpr uint32_t CP_MACCP = 2;       // the system Macintosh code page (Mac Roman, 10000)
constexpr uint32_t CP_THREAD_ACP = 3;  // the thread's ANSI code page (1252)
constexpr uint32_t CP_UTF8 = 65001;

// The code pages known here: 437, 850, 874, 932, 936, 949, 950, 1250 .. 1258,
// 10000 (Mac Roman), 20127 (US-ASCII), the ISO-8859 family 28591 .. 28605
// (without 28602, which does not exist) and 65001 (UTF-8), plus the special
// numbers above. In every single-byte code page bytes 0x00 .. 0x7F are ASCII.
// Conversions translate exact round-trip mappings only (no best fit).
//
// Threading: every routine may be called from any thread. Single-byte code
// pages convert through tables built once per process on first use;
// double-byte code pages and UTF-8 use one ICU converter per code page per
// thread, opened on first use and closed when the thread ends.

// The system ANSI code page: always 1252.
uint32_t GetACP();

// The concrete code page behind a special number (0, 1, 2, 3); others as given.
uint32_t ResolveCodePage(uint32_t codePage);

// true when text in this code page can be converted.
bool IsValidCodePage(uint32_t codePage);

// true when the byte begins a two-byte character in a double-byte code page
// (932: 0x81..0x9F and 0xE0..0xFC; 936, 949, 950: 0x81..0xFE); false for
// every single-byte code page and for unknown code pages.
bool IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte);

// 8-bit text to 16-bit text. Bytes the code page does not define become
// U+FFFD (code page 1252 defines all 256 bytes: its gaps 0x81, 0x8D, 0x8F,
// 0x90, 0x9D are the characters of the same value, so 1252 converts both ways
// without loss). A lead byte without its trail byte at the end of the text
// becomes U+FFFD. An unknown code page gives "".
std::u16string MultiByteToWide(uint32_t codePage, std::string_view text);

// 16-bit text to 8-bit text. Each character the code page cannot hold (a
// surrogate pair counts as one character, an unpaired surrogate as one)
// becomes defaultChar; usedDefault (when given) tells whether that happened.
// An unknown code page gives "" with usedDefault false.
std::string WideToMultiByte(uint32_t codePage, std::u16string_view text, char defaultChar = '?',
                            bool* usedDefault = nullptr);

}  // namespace platform
