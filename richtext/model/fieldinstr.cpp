// Field instructions: splitting into words and switches, and the look-ups
// the field painter makes (character code, switch values, sizes).
#include "richtext/model/fieldinstr.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "platform/system/object.h"
#include "platform/system/sysutils.h"

namespace richtext {

namespace {

// Blanks and control characters end words and are skipped between them.
bool IsBlank(char c) {
    // The cast reads bytes from 0x80 up as 128 to 255; as a signed char they would be negative,
    // count as blanks and break words that hold non-ASCII letters.
    return static_cast<uint8_t>(c) < 33;
}

bool IsDigit(char c) {
    return static_cast<uint8_t>(c) >= '0' && static_cast<uint8_t>(c) <= '9';
}

// The index after a run of characters that Keep accepts, from I on.
template <class Keep>
size_t RunEnd(std::string_view text, size_t i, Keep keep) {
    while (i < text.size() && keep(text[i])) ++i;
    // Equals the start index when the first character is refused and text.size() when the run
    // reaches the end, so callers can hand both ends to substr unchecked.
    return i;
}

// Sign, digits with at most one ".", at least one digit, then an optional
// exponent with at least one digit; nothing else.
bool IsPlainNumber(std::string_view text) {
    // One index moves through sign, digits, point and exponent, and the text passes only if it
    // ends where the grammar does. "-.5" and "5." pass.
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            digits = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    // Refuses "", "+" and ".", which get through the loop without a digit.
    if (!digits) return false;
    if (i == text.size()) return true;
    // A second point also stops the loop, so "1.2.3" fails here.
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t start = i;
    i = RunEnd(text, i, IsDigit);
    return i > start && i == text.size();
}

}  // namespace

// The example SYMBOL 65 \f "Symbol" \s 10 becomes the lines "SYMBOL", "65", "f=Symbol" and "s=10".
// Each pass moves the index on by at least one character, so the loop ends for any bytes.
TLXOWordCommands::TLXOWordCommands(const std::string& instruction) {
    const std::string_view text(instruction);
    size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        std::string name;
        if (text[i] == '\\') {
            const size_t start = i + 1;
            i = RunEnd(text, start, [](char c) { return !IsBlank(c); });
            name.assign(text.substr(start, i - start));
            // Skipping the blanks lets the code below take the next word as this switch's value.
            // At the end of the text there is none, and the bare name is added.
            i = RunEnd(text, i, IsBlank);
        }
        std::string value;
        if (i < text.size() && text[i] == '"') {
            const size_t start = i + 1;
            size_t close = text.find('"', start);
            // A quote that is not closed takes the rest of the text as its value, and the index
            // then stops at the end instead of one past it.
            if (close == std::string_view::npos) close = text.size();
            value.assign(text.substr(start, close - start));
            i = close < text.size() ? close + 1 : close;
        } else if (i < text.size()) {
            const size_t start = i;
            i = RunEnd(text, i, [](char c) { return !IsBlank(c); });
            value.assign(text.substr(start, i - start));
        }
        // A lone "\" or an empty quoted word gives nothing to keep.
        if (!name.empty() && !value.empty())
            Add(name + "=" + value);
        else if (!name.empty())
            Add(name);
        else if (!value.empty())
            Add(value);
    }
}

std::u16string TLXOWordCommands::GetCharCode() const {
    for (int32_t i = 0; i < GetCount(); ++i) {
        const std::string line = Get(i);
        if (line.find('=') != std::string::npos) continue;
        int32_t code = 0;
        // The range is tested before the cast, which would otherwise cut larger numbers to 16
        // bits. A number outside it does not end the search; "65" gives "A".
        if (platform::TryStrToInt(line, code) && code > 0 && code <= 0xFFFF)
            return std::u16string(1, static_cast<char16_t>(code));
    }
    return std::u16string();
}

std::string TLXOWordCommands::GetValue(const std::string& name) const {
    for (int32_t i = 0; i < GetCount(); ++i) {
        const std::string line = Get(i);
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        if (platform::SameText(std::string_view(line).substr(0, equals), name))
            return line.substr(equals + 1);
    }
    return std::string();
}

double TLXOWordCommands::GetFloat(const std::string& name) const {
    const std::string value = GetValue(name);
    // GetValue answers an absent switch with an empty string too, so a missing size reads as 0 and
    // raises nothing.
    if (value.empty()) return 0;
    const std::string text = platform::Trim(value);
    double number = 0;
    // The shape is checked first because from_chars would also accept "inf" and "nan".
    if (IsPlainNumber(text)) {
        const char* first = text.data();
        // from_chars takes a leading "-" but refuses "+", which IsPlainNumber lets through.
        if (*first == '+') ++first;
        const auto [end, ec] = std::from_chars(first, text.data() + text.size(), number);
        // "1e999" has a valid shape but is out of range, so ec is set and the exception below is
        // raised with the untrimmed value.
        if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(number))
            return number;
    }
    throw platform::EConvertError("'" + value + "' is not a valid floating point value");
}

}  // namespace richtext
