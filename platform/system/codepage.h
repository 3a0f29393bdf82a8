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

// The system ANSI code page: always 1252.
uint32_t GetACP();

// The concrete code page behind a special number (0, 1, 2, 3); others as given.
uint32_t ResolveCodePage(uint32_t codePage);

// True when text in this code page can be converted.
bool IsValidCodePage(uint32_t codePage);

// True when the byte begins a two-byte character in a double-byte code page
// (932, 936, 949, 950); false for every single-byte code page.
bool IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte);

// 8-bit text to 16-bit text. Bytes the code page does not define become the
// character of the same value in code page 1252's gaps (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) and U+FFFD elsewhere. An unknown code page gives "".
std::u16string MultiByteToWide(uint32_t codePage, std::string_view text);

// 16-bit text to 8-bit text. Characters the code page cannot hold become
// DefaultChar; UsedDefault (when given) tells whether that happened. An
// unknown code page gives "".
std::string WideToMultiByte(uint32_t codePage, std::u16string_view text, char defaultChar = '?',
                            bool* usedDefault = nullptr);

}  // namespace platform
