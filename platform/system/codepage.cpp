// Code-page conversion over ICU: per-process tables for single-byte code
// pages, per-thread cached converters for double-byte code pages and UTF-8.
#include "platform/system/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Converts text between numbered code pages and UTF-16 and answers questions about those pages. A
// number is resolved from its pseudo values, looked up in a sorted list, and the index found there
// selects everything else. Single-byte pages use lookup tables that are built on first use and
// shared by the whole process; the other pages use ICU converters cached per thread, with
// callbacks that put in replacement characters. An unknown page or a failed conversion yields
// empty text, not an exception.
enum class TCodePageKind : uint8_t { ckSingleByte = 0, ckDoubleByte = 1, ckUtf8 = 2 };

struct TCodePageEntry {
    uint32_t CodePage;
    const char* ConverterName;  // canonical ICU names, so that no alias is ambiguous
    TCodePageKind Kind;
};

// Also sizes the once flags, the table cache and each thread's converter array, which are all
// indexed like the list. Raise it together with adding a row: a count larger than the rows would
// append entries numbered 0 at the end and break the sorted order.
constexpr size_t kCodePageCount = 33;

// Sorted by code page number.
const std::array<TCodePageEntry, kCodePageCount>& CodePages() {
    static constexpr std::array<TCodePageEntry, kCodePageCount> kTable{{
        {437, "ibm-437_P100-1995", TCodePageKind::ckSingleByte},
        {850, "ibm-850_P100-1995", TCodePageKind::ckSingleByte},
        {874, "windows-874-2000", TCodePageKind::ckSingleByte},
        {932, "ibm-943_P15A-2003", TCodePageKind::ckDoubleByte},
        {936, "windows-936-2000", TCodePageKind::ckDoubleByte},
        {949, "windows-949-2000", TCodePageKind::ckDoubleByte},
        {950, "windows-950-2000", TCodePageKind::ckDoubleByte},
        {1250, "ibm-5346_P100-1998", TCodePageKind::ckSingleByte},
        {1251, "ibm-5347_P100-1998", TCodePageKind::ckSingleByte},
        {1252, "ibm-5348_P100-1997", TCodePageKind::ckSingleByte},
        {1253, "ibm-5349_P100-1998", TCodePageKind::ckSingleByte},
        {1254, "ibm-5350_P100-1998", TCodePageKind::ckSingleByte},
        {1255, "ibm-9447_P100-2002", TCodePageKind::ckSingleByte},
        {1256, "ibm-9448_X100-2005", TCodePageKind::ckSingleByte},
        {1257, "ibm-9449_P100-2002", TCodePageKind::ckSingleByte},
        {1258, "ibm-5354_P100-1998", TCodePageKind::ckSingleByte},
        {10000, "macos-0_2-10.2", TCodePageKind::ckSingleByte},
        {20127, "US-ASCII", TCodePageKind::ckSingleByte},
        {28591, "ISO-8859-1", TCodePageKind::ckSingleByte},
        {28592, "ibm-912_P100-1995", TCodePageKind::ckSingleByte},
        {28593, "ibm-913_P100-2000", TCodePageKind::ckSingleByte},
        {28594, "ibm-914_P100-1995", TCodePageKind::ckSingleByte},
        {28595, "ibm-915_P100-1995", TCodePageKind::ckSingleByte},
        {28596, "ibm-1089_P100-1995", TCodePageKind::ckSingleByte},
        {28597, "ibm-9005_X110-2007", TCodePageKind::ckSingleByte},
        {28598, "ibm-5012_P100-1999", TCodePageKind::ckSingleByte},
        {28599, "ibm-920_P100-1995", TCodePageKind::ckSingleByte},
        {28600, "iso-8859_10-1998", TCodePageKind::ckSingleByte},
        {28601, "iso-8859_11-2001", TCodePageKind::ckSingleByte},
        {28603, "ibm-921_P100-1995", TCodePageKind::ckSingleByte},
        {28604, "iso-8859_14-1998", TCodePageKind::ckSingleByte},
        {28605, "ibm-923_P100-1998", TCodePageKind::ckSingleByte},
        {65001, "UTF-8", TCodePageKind::ckUtf8},
    }};
    return kTable;
}

// Index of the code page's entry, or -1 when it is unknown.
int32_t FindCodePage(uint32_t codePage) {
    const auto& table = CodePages();
    auto it =
        std::lower_bound(table.begin(), table.end(), codePage,
                         [](const TCodePageEntry& e, uint32_t cp) { return e.CodePage < cp; });
    if (it == table.end() || it->CodePage != codePage) return -1;
    return static_cast<int32_t>(it - table.begin());
}

// Stands for bytes with no character on both the table and the converter path, and the case
// mapping looks for it to leave such bytes alone.
constexpr char16_t kReplacementChar = 0xFFFD;

// ---- Single-byte code pages: one table per code page, built once ----

struct TSingleByteTable {
    // Stays false when ICU cannot supply the converter; ToWide then holds only zeros, so readers
    // must test this first.
    bool Valid = false;
    // Indexed by byte value; filled completely when Valid is true, with U+FFFD for undefined
    // bytes.
    std::array<char16_t, 256> ToWide{};
    // Exact round trips of the bytes 0x80..0xFF, sorted by character.
    std::vector<std::pair<char16_t, uint8_t>> FromWide;
};

// Opens a converter that translates exact mappings only.
UConverter* OpenExactConverter(const char* name) {
    // The caller owns the result and must close it; nullptr means that ICU could not open the
    // name. With fallbacks left on, a character could be written as a mere near match instead of
    // reaching the callback for characters the page cannot hold.
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &error);
    if (U_FAILURE(error)) return nullptr;
    ucnv_setFallback(converter, false);
    return converter;
}

// Closes the converter on every way out of BuildSingleByteTable, including the early returns.
struct TConverterCloser {
    void operator()(UConverter* c) const noexcept { ucnv_close(c); }
};
using TConverterPtr = std::unique_ptr<UConverter, TConverterCloser>;

// The result is never null; a failure is told by Valid staying false, so SingleByteTable can
// dereference it without a test.
std::unique_ptr<TSingleByteTable> BuildSingleByteTable(const char* name) {
    auto table = std::make_unique<TSingleByteTable>();
    TConverterPtr converter(OpenExactConverter(name));
    if (!converter) return table;
    UErrorCode error = U_ZERO_ERROR;
    // The stop callbacks turn an unmapped byte or character into an error code. ICU's default
    // callbacks would substitute one instead, and the loop below could not tell it from a real
    // mapping.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &error);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &error);
    if (U_FAILURE(error)) return table;
    // Windows' single-byte code pages are ASCII below 0x80; some IBM tables
    // rotate a few control characters there, which is not wanted.
    for (uint32_t b = 0; b < 0x80; ++b) table->ToWide[b] = static_cast<char16_t>(b);
    for (uint32_t b = 0x80; b < 0x100; ++b) {
        const char byte = static_cast<char>(b);
        UChar wide[4];
        error = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter.get());
        const int32_t n = ucnv_toUChars(converter.get(), wide, 4, &byte, 1, &error);
        // Accepts only bytes that give a single unit outside ASCII. WideToMultiByte writes
        // characters below 0x80 as themselves, so a high byte mapped to one of them could not be
        // written back.
        if (U_FAILURE(error) || n != 1 || wide[0] < 0x80 || U16_IS_SURROGATE(wide[0])) {
            table->ToWide[b] = kReplacementChar;
            continue;
        }
        table->ToWide[b] = wide[0];
        // Only a mapping that converts back to the same byte is used for
        // writing; one-way mappings are read-only.
        char back[4];
        error = U_ZERO_ERROR;
        ucnv_resetFromUnicode(converter.get());
        const int32_t m = ucnv_fromUChars(converter.get(), back, 4, wide, 1, &error);
        // In 1252 the byte 0x80 gives U+20AC, which converts back to 0x80, so the pair (0x20AC,
        // 0x80) is stored.
        if (U_SUCCESS(error) && m == 1 && static_cast<uint8_t>(back[0]) == b)
            table->FromWide.emplace_back(wide[0], static_cast<uint8_t>(b));
    }
    // WideToMultiByte finds characters by binary search and depends on this order.
    std::sort(table->FromWide.begin(), table->FromWide.end());
    table->Valid = true;
    return table;
}

// index must come from FindCodePage and be 0 or more. Each entry has its own flag, so building one
// page does not hold up users of another, and after the build the table is only read, which lets
// threads share it without a lock. A table that failed to build is kept as well and is not tried
// again.
const TSingleByteTable& SingleByteTable(int32_t index) {
    static std::array<std::once_flag, kCodePageCount> once;
    static std::array<std::unique_ptr<TSingleByteTable>, kCodePageCount> tables;
    std::call_once(once[index], [index] {
        tables[index] = BuildSingleByteTable(CodePages()[index].ConverterName);
    });
    return *tables[index];
}

// ---- Double-byte code pages and UTF-8: one converter per thread ----

// What the substitution callback of a conversion to bytes needs.
struct TFromWideContext {
    char DefaultChar = '?';
    // Set by the callback and not cleared there, so one replaced character is enough;
    // ConverterToBytes clears it before each conversion.
    bool UsedDefault = false;
};

// Bytes the code page does not define become U+FFFD.
void U_CALLCONV ToWideSubstitute(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                 UConverterCallbackReason reason, UErrorCode* error) {
    // Higher reasons announce a reset, close or clone of the converter, not a bad sequence, so
    // there is nothing to replace.
    if (reason > UCNV_IRREGULAR) return;
    *error = U_ZERO_ERROR;
    const UChar replacement = kReplacementChar;
    // Clearing the error above lets ICU go on with the text. error is passed on here because this
    // write may itself run out of room, which the loop in ConverterToWide handles.
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// Characters the code page cannot hold become the default character.
void U_CALLCONV FromWideSubstitute(const void* context, UConverterFromUnicodeArgs* args,
                                   const UChar*, int32_t, UChar32, UConverterCallbackReason reason,
                                   UErrorCode* error) {
    // As in ToWideSubstitute, reset, close and clone calls must not count as a replaced character.
    if (reason > UCNV_IRREGULAR) return;
    // ICU hands the context over as const, but it was registered from the thread's own FContext,
    // which is not const, so writing to it is allowed.
    auto* fromWide = static_cast<TFromWideContext*>(const_cast<void*>(context));
    fromWide->UsedDefault = true;
    *error = U_ZERO_ERROR;
    // Writes exactly one byte in any code page, so the default character has to be a single-byte
    // one there.
    ucnv_cbFromUWriteBytes(args, &fromWide->DefaultChar, 1, 0, error);
}

// Holds one thread's converters, opened on demand, with the single context their callbacks share.
// Sharing works because a thread runs one conversion at a time and each conversion to bytes sets
// the context first.
class TThreadConverters {
  public:
    TThreadConverters() = default;
    // A copy would close the same converters twice, and their callbacks would still point at the
    // first object's FContext.
    TThreadConverters(const TThreadConverters&) = delete;
    TThreadConverters& operator=(const TThreadConverters&) = delete;
    ~TThreadConverters() {
        for (UConverter* converter : FConverters)
            if (converter != nullptr) ucnv_close(converter);
    }

    // The thread's converter of the code page entry; nullptr when ICU has none.
    UConverter* Get(int32_t index) {
        // A reference to the slot, so the steps below fill the cache directly. On failure the slot
        // is null again, and the next call makes a new attempt.
        UConverter*& converter = FConverters[index];
        if (converter == nullptr) {
            converter = OpenExactConverter(CodePages()[index].ConverterName);
            if (converter == nullptr) return nullptr;
            UErrorCode error = U_ZERO_ERROR;
            ucnv_setToUCallBack(converter, ToWideSubstitute, nullptr, nullptr, nullptr, &error);
            ucnv_setFromUCallBack(converter, FromWideSubstitute, &FContext, nullptr, nullptr,
                                  &error);
            // A converter without these callbacks would replace characters by ICU's own rules and
            // leave UsedDefault unset, so it is not kept.
            if (U_FAILURE(error)) {
                ucnv_close(converter);
                converter = nullptr;
            }
        }
        return converter;
    }

    TFromWideContext& Context() { return FContext; }

  private:
    // The braces set the slots to null, which Get and the destructor take as "not opened".
    std::array<UConverter*, kCodePageCount> FConverters{};
    TFromWideContext FContext;
};

TThreadConverters& ThreadConverters() {
    // An ICU converter carries state from call to call and must not be used by two threads at
    // once. Each thread gets its own set, closed when the thread ends.
    thread_local TThreadConverters converters;
    return converters;
}

std::u16string ConverterToWide(UConverter* converter, std::string_view text) {
    // Drops what an earlier conversion may have left in the cached converter.
    ucnv_resetToUnicode(converter);
    // Guesses one unit per byte; the extra one keeps the size above zero, so doubling it always
    // makes room.
    std::u16string result(text.size() + 1, u'\0');
    const char* source = text.data();
    const char* sourceEnd = source + text.size();
    size_t written = 0;
    for (;;) {
        UErrorCode error = U_ZERO_ERROR;
        // Worked out again on each pass because resize may move the buffer. source needs no such
        // care: ICU advances it, so the next pass goes on where the last one stopped.
        UChar* target = result.data() + written;
        ucnv_toUnicode(converter, &target, result.data() + result.size(), &source, sourceEnd,
                       nullptr, true, &error);
        written = static_cast<size_t>(target - result.data());
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            result.resize(result.size() * 2);
            continue;
        }
        // Undefined bytes do not end here, as the callback has replaced them. The caller cannot
        // tell this empty result from that of an unknown code page.
        if (U_FAILURE(error)) return std::u16string();
        break;
    }
    // Cuts off the unused room: the three UTF-8 bytes 0xE2 0x82 0xAC start with a buffer of 4
    // units and end with 1.
    result.resize(written);
    return result;
}

// context must be the one registered with this converter, that is, from the same
// TThreadConverters; otherwise the callback would neither see defaultChar nor report its use here.
std::string ConverterToBytes(UConverter* converter, TFromWideContext& context,
                             std::u16string_view text, char defaultChar, bool& usedDefault) {
    ucnv_resetFromUnicode(converter);
    context.DefaultChar = defaultChar;
    context.UsedDefault = false;
    // Room for the longest form of each unit: 10 units in a page of at most 2 bytes per character
    // give 21 bytes.
    std::string result(text.size() * static_cast<size_t>(ucnv_getMaxCharSize(converter)) + 1, '\0');
    const UChar* source = text.data();
    const UChar* sourceEnd = source + text.size();
    size_t written = 0;
    for (;;) {
        UErrorCode error = U_ZERO_ERROR;
        char* target = result.data() + written;
        ucnv_fromUnicode(converter, &target, result.data() + result.size(), &source, sourceEnd,
                         nullptr, true, &error);
        written = static_cast<size_t>(target - result.data());
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            result.resize(result.size() * 2);
            continue;
        }
        if (U_FAILURE(error)) {
            // The output is thrown away, so a default character written into it no longer counts.
            usedDefault = false;
            return std::string();
        }
        break;
    }
    result.resize(written);
    usedDefault = context.UsedDefault;
    return result;
}

}  // namespace

// Fixed, whatever the host's settings are. The byte tables of the case mapping rely on this being
// a single-byte page that does not change while the process runs.
uint32_t GetACP() {
    return 1252;
}

// Numbers without a special meaning come back unchanged, known or not, so resolving twice does no
// harm and the lookup is left to reject unknown ones.
uint32_t ResolveCodePage(uint32_t codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_THREAD_ACP:
            return GetACP();
        case CP_OEMCP:
            return 437;
        case CP_MACCP:
            return 10000;
        default:
            return codePage;
    }
}

// Being listed is not enough, since ICU must also have the converter's data. The check builds the
// table or opens the converter, and a later conversion then finds it ready.
bool IsValidCodePage(uint32_t codePage) {
    const int32_t index = FindCodePage(ResolveCodePage(codePage));
    if (index < 0) return false;
    if (CodePages()[index].Kind == TCodePageKind::ckSingleByte) return SingleByteTable(index).Valid;
    return ThreadConverters().Get(index) != nullptr;
}

bool IsDBCSLeadByteEx(uint32_t codePage, uint8_t byte) {
    switch (ResolveCodePage(codePage)) {
        case 932:
            // Two ranges, because 932 has single-byte half-width katakana between them: 0xB1 is a
            // whole character, 0x83 starts a pair.
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case 936:
        case 949:
        case 950:
            return byte >= 0x81 && byte <= 0xFE;
        // UTF-8 ends up here too, so callers that step through text must handle its sequences
        // themselves, as CharLength does.
        default:
            return false;
    }
}

std::u16string MultiByteToWide(uint32_t codePage, std::string_view text) {
    const int32_t index = FindCodePage(ResolveCodePage(codePage));
    if (index < 0 || text.empty()) return std::u16string();
    if (CodePages()[index].Kind == TCodePageKind::ckSingleByte) {
        const TSingleByteTable& table = SingleByteTable(index);
        if (!table.Valid) return std::u16string();
        // One unit per byte, so on this path positions in the text and in the result agree.
        std::u16string result(text.size(), u'\0');
        for (size_t i = 0; i < text.size(); ++i)
            result[i] = table.ToWide[static_cast<uint8_t>(text[i])];
        return result;
    }
    UConverter* converter = ThreadConverters().Get(index);
    if (converter == nullptr) return std::u16string();
    return ConverterToWide(converter, text);
}

std::string WideToMultiByte(uint32_t codePage, std::u16string_view text, char defaultChar,
                            bool* usedDefault) {
    // Starts false and is stored at the end on every path, so the caller's flag is also set for
    // empty text or an unknown code page.
    bool used = false;
    std::string result;
    const int32_t index = FindCodePage(ResolveCodePage(codePage));
    if (index >= 0 && !text.empty()) {
        if (CodePages()[index].Kind == TCodePageKind::ckSingleByte) {
            const TSingleByteTable& table = SingleByteTable(index);
            if (table.Valid) {
                result.reserve(text.size());
                for (size_t i = 0; i < text.size(); ++i) {
                    const char16_t c = text[i];
                    // Has to be handled here, as FromWide holds only the bytes from 0x80 up.
                    if (c < 0x80) {
                        result.push_back(static_cast<char>(c));
                        continue;
                    }
                    auto it = std::lower_bound(table.FromWide.begin(), table.FromWide.end(), c,
                                               [](const std::pair<char16_t, uint8_t>& e,
                                                  char16_t w) { return e.first < w; });
                    // For U+20AC in 1252 the search stops at (0x20AC, 0x80) and writes 0x80. A
                    // character that is missing stops at the next higher one or at the end, so
                    // both are tested.
                    if (it != table.FromWide.end() && it->first == c) {
                        result.push_back(static_cast<char>(it->second));
                        continue;
                    }
                    // A surrogate pair is one character: one default character.
                    if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) ++i;
                    result.push_back(defaultChar);
                    used = true;
                }
            }
        } else {
            TThreadConverters& converters = ThreadConverters();
            // Converter and context are taken from the same object, as ConverterToBytes requires.
            // Without a converter the result stays empty and used stays false.
            if (UConverter* converter = converters.Get(index))
                result = ConverterToBytes(converter, converters.Context(), text, defaultChar, used);
        }
    }
    if (usedDefault != nullptr) *usedDefault = used;
    return result;
}

}  // namespace platform
