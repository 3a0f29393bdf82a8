// The growable text buffer of the text forms.
#include "richtext/model/stringbuilder.h"

#include <algorithm>
#include <limits>

#include "platform/system/sysutils.h"
#include "richtext/model/helpers.h"

namespace richtext {

// Collects 8-bit text in a growing buffer and reads it back as numbers, words, arguments or
// name:value properties. The Add methods end in Put, which calls Grow when room runs out. Word
// reading moves ReadPos and property reading moves PropIndex, so the two passes do not disturb
// each other. StartCSSParse must come before the first NextCSSProperty of a pass. Codes up to 32
// count as blanks, and the methods returning wide text convert it with CodePage. A capacity of 0
// or less becomes 255.
TLXOStringBuilder::TLXOStringBuilder(int32_t capacity, int32_t codePage)
    : CodePage(codePage), Capacity(capacity <= 0 ? 255 : capacity) {
    Entries.resize(static_cast<size_t>(Capacity));
}

// Storage and capacity are kept for reuse, and code page 0 keeps the current one. PropIndex is
// left alone; StartCSSParse resets it.
void TLXOStringBuilder::Clear(int32_t codePage) {
    Count = 0;
    ReadPos = 0;
    Modified = false;
    if (codePage != 0) CodePage = codePage;
}

// Makes room for n more bytes and keeps Capacity above Count. With Count 250, Capacity 255 and n
// 10, the sum 260 is too large and Capacity becomes 515. The sum is taken in 64 bits so that the
// comparison cannot overflow.
void TLXOStringBuilder::Grow(int32_t n) {
    if (n < 0) n = 0;
    if (static_cast<int64_t>(Count) + n >= Capacity) {
        Capacity = Count + n + 255;
        // The storage grows at least geometrically beneath the exact capacity.
        if (Entries.size() < static_cast<size_t>(Capacity))
            Entries.resize(std::max(static_cast<size_t>(Capacity), Entries.size() * 2));
    }
    Modified = true;
}

void TLXOStringBuilder::Put(uint8_t c) {
    if (Count + 1 >= Capacity) Grow(1);
    Entries[static_cast<size_t>(Count++)] = c;
}

// Drops zero bytes, so AddString can add fewer bytes than the string holds; AddCharAlways keeps
// them.
void TLXOStringBuilder::AddChar(uint8_t c) {
    if (c != 0) Put(c);
}

void TLXOStringBuilder::AddCharAlways(uint8_t c) {
    Put(c);
}

// Reserves once for the whole string instead of growing inside the loop.
void TLXOStringBuilder::AddString(const std::string& s) {
    Grow(static_cast<int32_t>(s.size()));
    for (char c : s) AddChar(static_cast<uint8_t>(c));
}

// One character can become several bytes in a multi-byte code page.
void TLXOStringBuilder::AddWideChar(char16_t w) {
    AddString(WideToAnsi(CodePage, std::u16string(1, w)));
}

void TLXOStringBuilder::AddStringNoDoubleQuotes(const std::string& s) {
    Grow(static_cast<int32_t>(s.size()));
    for (char c : s)
        if (c != '"') AddChar(static_cast<uint8_t>(c));
}

void TLXOStringBuilder::AddStringNoQuotes(const std::string& s) {
    Grow(static_cast<int32_t>(s.size()));
    for (char c : s)
        if (c != '\'') AddChar(static_cast<uint8_t>(c));
}

// Puts blanks between brackets so that the text cannot form "[[" or "]]", the marks
// NextCSSProperty looks for, either inside or with brackets written around it. "[[a]]" becomes " [
// [a] ] ". At worst the length doubles, which is what Grow reserves.
void TLXOStringBuilder::AddBracketed(const std::string& s) {
    Grow(static_cast<int32_t>(s.size()) * 2);
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if ((c == '[' && (i == 0 || s[i - 1] == '[')) || (c == ']' && i > 0 && s[i - 1] == ']'))
            AddChar(' ');
        AddChar(static_cast<uint8_t>(c));
    }
    if (!s.empty() && s.back() == ']') AddChar(' ');
}

void TLXOStringBuilder::AddInteger(int32_t n) {
    AddString(platform::IntToStr(n));
}

void TLXOStringBuilder::AddNameValue(const std::string& name, int32_t n) {
    AddString(name);
    AddChar(':');
    AddInteger(n);
    AddChar(';');
}

std::string TLXOStringBuilder::GetString() const {
    std::string s(static_cast<size_t>(Count), '\0');
    for (int32_t i = 0; i < Count; ++i) s[static_cast<size_t>(i)] = static_cast<char>(At(i));
    return s;
}

std::string TLXOStringBuilder::Copy(int32_t pos, int32_t n) const {
    if (pos < 0) pos = 0;
    if (n <= 0 || pos >= Count) return std::string();
    // Added in 64 bits, so a very large n simply means up to the end.
    int32_t end = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(pos) + n, Count));
    std::string s;
    for (int32_t i = pos; i < end; ++i) s += static_cast<char>(At(i));
    return s;
}

// Reads leading blanks, an optional '-' and digits, and ignores what follows: " -12px" gives -12.
// Without a digit the answer is false and n is 0.
bool TLXOStringBuilder::GetInteger(int32_t& n) const {
    int32_t i = 0;
    while (i < Count && At(i) <= 32) ++i;
    bool negative = i < Count && At(i) == '-';
    if (negative) ++i;
    int64_t value = 0;
    bool digit = false;
    for (; i < Count && At(i) >= '0' && At(i) <= '9'; ++i) {
        digit = true;
        // Capping at 2147483648 keeps the next multiplication in range however many digits follow.
        // Negated it is exactly the smallest int32_t; positive it is clamped to 2147483647 below.
        value = std::min<int64_t>(value * 10 + (At(i) - '0'), int64_t{1} << 31);
    }
    if (negative) value = -value;
    n = static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
    return digit;
}

// Blanks are trimmed outside the quotes only. A closing quote is removed only if there was an
// opening one, and a missing closing quote is accepted.
std::string TLXOStringBuilder::GetUnquoted() const {
    int32_t start = 0, end = Count;
    while (start < end && At(start) <= 32) ++start;
    while (end > start && At(end - 1) <= 32) --end;
    if (start < end && At(start) == '"') {
        ++start;
        if (end > start && At(end - 1) == '"') --end;
    }
    return Copy(start, end - start);
}

std::u16string TLXOStringBuilder::Wide(int32_t from, int32_t to) const {
    return AnsiToWide(CodePage, Copy(from, to - from));
}

// Starts at 0 whatever ReadPos is, gives quotes no special meaning and leaves ReadPos on the blank
// after the word.
std::u16string TLXOStringBuilder::GetFirstWord() {
    int32_t i = 0;
    while (i < Count && At(i) <= 32) ++i;
    int32_t start = i;
    while (i < Count && At(i) > 32) ++i;
    ReadPos = i;
    return Wide(start, i);
}

// In ab "c d" e, starting at 0, the calls give ab, c d and e, with ReadPos at 3, 8 and 10. The
// blank or closing quote after a word is consumed too. An empty result can mean "" as well as the
// end of the text.
std::u16string TLXOStringBuilder::GetNextWord() {
    int32_t i = std::max(ReadPos, 0);
    while (i < Count && At(i) <= 32) ++i;
    if (i < Count && At(i) == '"') {
        int32_t start = ++i;
        while (i < Count && At(i) != '"') ++i;
        ReadPos = std::min(i + 1, Count);
        return Wide(start, i);
    }
    int32_t start = i;
    while (i < Count && At(i) > 32) ++i;
    ReadPos = std::min(i + 1, Count);
    return Wide(start, i);
}

// Differs from GetNextWord in leaving ReadPos on the blank after an unquoted argument.
std::u16string TLXOStringBuilder::GetNextArgument() {
    int32_t i = std::max(ReadPos, 0);
    while (i < Count && At(i) < 33) ++i;
    // Two quotes in a row are an empty argument.
    const bool quoted = i < Count && At(i) == '"';
    if (quoted) ++i;
    const int32_t start = i;
    if (quoted) {
        while (i < Count && At(i) != '"') ++i;
        ReadPos = std::min(i + 1, Count);
        return Wide(start, i);
    }
    while (i < Count && At(i) > 32) ++i;
    ReadPos = i;
    return Wide(start, i);
}

std::u16string TLXOStringBuilder::GetNextToken() {
    // An argument, and every further quote that closes a quoted one.
    std::u16string token = GetNextArgument();
    while (ReadPos < Count && At(ReadPos) == '"') ++ReadPos;
    // After an unquoted argument ReadPos stands on a blank or at the end, so no quote was skipped.
    return token;
}

// Quotes stay in the result, and ReadPos moves to the end, so a second call gives an empty string.
std::string TLXOStringBuilder::GetRemainder() {
    int32_t i = std::max(ReadPos, 0);
    while (i < Count && At(i) < 33) ++i;
    ReadPos = Count;
    return Copy(i, Count - i);
}

bool TLXOStringBuilder::StartCSSParse() {
    PropIndex = 0;
    return Count > 0;
}

// Returns 1 for a colour, 2 for text, 3 for a number and 0 at the end or when a colon or anything
// after it is missing. For size:12;name:"a;b" the first call gives 3 with PropNumber 12 and stops
// on the semicolon; the second skips it and gives 2 with the text a;b.
int32_t TLXOStringBuilder::NextCSSProperty() {
    PropName.clear();
    PropText.clear();
    PropColor = 0;
    PropNumber = 0;
    int32_t i = std::max(PropIndex, 0);
    if (i < Count && At(i) == ';') ++i;
    while (i < Count && At(i) < 33) ++i;
    int32_t nameStart = i;
    while (i < Count && At(i) != ':') ++i;
    if (i >= Count) {
        PropIndex = Count;
        return 0;
    }
    PropName = Copy(nameStart, i - nameStart);
    ++i;  // the colon
    if (i >= Count) {
        PropIndex = Count;
        return 0;
    }
    while (i < Count && At(i) < 33) ++i;
    uint8_t first = i < Count ? At(i) : 0;
    // Either quote character may open the text, and only the same one closes it, so semicolons and
    // the other quote can stand inside.
    if (first == '"' || first == '\'') {
        int32_t start = ++i;
        while (i < Count && At(i) != first) ++i;
        PropText = Copy(start, i - start);
        PropIndex = std::min(i + 1, Count);
        return 2;
    }
    if (first == '[' && i + 1 < Count && At(i + 1) == '[') {
        i += 2;
        // Counts open "[[" pairs. Inner pairs are copied into the text, so [[a[[b]]c]] gives
        // a[[b]]c; an unclosed value runs to the end of the buffer.
        int32_t depth = 1;
        while (i < Count) {
            uint8_t c = At(i);
            bool pairFollows = i + 1 < Count && At(i + 1) == c;
            if (c == '[' && pairFollows) {
                ++depth;
                PropText += "[[";
                i += 2;
            } else if (c == ']' && pairFollows) {
                // In "]]]" followed by another character the first "]" is text.
                if (i + 3 < Count && At(i + 2) == ']' && At(i + 3) != ']') {
                    // With [[x]]]; this step keeps one bracket and the remaining pair closes the
                    // value, giving x].
                    PropText += ']';
                    ++i;
                    continue;
                }
                i += 2;
                if (--depth == 0) break;
                PropText += "]]";
            } else {
                PropText += static_cast<char>(c);
                ++i;
            }
        }
        PropIndex = i;
        return 2;
    }
    int32_t start = i;
    while (i < Count && At(i) != ';') ++i;
    std::string value = Copy(start, i - start);
    PropIndex = i;
    // Only the first character decides, so a value beginning with a digit or '-' is reported as a
    // number even when StrToIntDef falls back to 0.
    if ((first >= '0' && first <= '9') || first == '-') {
        PropNumber = platform::StrToIntDef(value, 0);
        return 3;
    }
    PropColor = ParseColor(value, kLXONoColor);
    return 1;
}

}  // namespace richtext
