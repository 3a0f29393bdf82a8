// The tag parser of tagged texts: kinds, names, attribute values with
// quotes and bracketed values, comments in pieces, and value decoding.
#include "richtext/formats/tagparser.h"

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/codepage.h"
#include "platform/system/sysutils.h"
#include "richtext/formats/readerwriter.h"
#include "richtext/model/helpers.h"

namespace richtext {

namespace {

bool IsLetter(int32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsBlank(int32_t c) {
    return c >= 0 && c <= 32;
}
bool EndsName(int32_t c) {
    return c <= 32 || c == '>' || c == '!' || c == '/' || c == '\\';
}

std::string Unquoted(const std::string& value) {
    std::string v = value;
    if (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.erase(0, 1);
    if (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.pop_back();
    return v;
}

// A decimal integer with an optional sign, nothing else.
bool ParseInt(const std::string& text, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const uint8_t d = static_cast<uint8_t>(text[i]);
        if (d < '0' || d > '9') return false;
        v = v * 10 + (d - '0');
        if (v > static_cast<int64_t>(INT32_MAX) + 1) return false;
    }
    v = negative ? -v : v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Reads a bracketed value after its opening "[[": nested pairs counted, a
// "]]" followed by one more "]" keeps the first "]" as content. Ends at the
// end of input with what was read.
std::string ReadBracketed(TLXOCustomTextReader& r) {
    std::string value;
    int32_t level = 1;
    while (true) {
        const int32_t c = r.ReadChar();
        if (c < 0) return value;
        if (c == '[') {
            if (r.ReadChar() == '[') {
                ++level;
                value += "[[";
                if (r.ReadChar() == '[')
                    value += '[';
                else
                    r.Unread(1);
            } else {
                r.Unread(1);
                value += '[';
            }
            continue;
        }
        if (c != ']') {
            value += static_cast<char>(c);
            continue;
        }
        if (r.ReadChar() != ']') {
            r.Unread(1);
            value += ']';
            continue;
        }
        // "]]" read; one further "]" alone makes the first one content.
        const int32_t c3 = r.ReadChar();
        if (c3 == ']') {
            const int32_t c4 = r.ReadChar();
            if (c4 != ']') {
                value += ']';
                r.Unread(1);
            } else {
                r.Unread(2);
            }
        } else {
            r.Unread(1);
        }
        if (--level == 0) return value;
        value += "]]";
    }
}

}  // namespace

TLXOCustomHTMLTag::TLXOCustomHTMLTag(const std::string& name, uint8_t kind) : Kind(kind) {
    SetName(name);
}

void TLXOCustomHTMLTag::SetName(const std::string& name) {
    FName = name;
    FLowerName = platform::LowerCase(name);
}

std::string TLXOCustomHTMLTag::AttrName(int32_t index) const {
    return index >= 0 && index < AttrCount() ? FNames[static_cast<size_t>(index)] : std::string();
}

std::string TLXOCustomHTMLTag::AttrValue(int32_t index) const {
    return index >= 0 && index < AttrCount() ? FValues[static_cast<size_t>(index)] : std::string();
}

void TLXOCustomHTMLTag::AddAttr(const std::string& name, const std::string& value) {
    FNames.push_back(platform::LowerCase(name));
    FValues.push_back(value);
}

int32_t TLXOCustomHTMLTag::IndexOfAttr(const std::string& name) const {
    const std::string lower = platform::LowerCase(name);
    for (size_t i = 0; i < FNames.size(); ++i)
        if (FNames[i] == lower) return static_cast<int32_t>(i);
    return -1;
}

std::string TLXOCustomHTMLTag::GetAttr(const std::string& name,
                                       const std::string& defaultValue) const {
    const int32_t i = IndexOfAttr(name);
    return i < 0 ? defaultValue : Unquoted(FValues[static_cast<size_t>(i)]);
}

int32_t TLXOCustomHTMLTag::GetAttrInt(const std::string& name, int32_t defaultValue) const {
    return GetAttrIntAt(IndexOfAttr(name), defaultValue);
}

int32_t TLXOCustomHTMLTag::GetAttrIntAt(int32_t index, int32_t defaultValue) const {
    if (index < 0 || index >= AttrCount()) return defaultValue;
    int32_t value = 0;
    return ParseInt(Unquoted(FValues[static_cast<size_t>(index)]), value) ? value : defaultValue;
}

std::string TLXOCustomHTMLTag::GetAttrDecoded(const std::string& name,
                                              const std::string& defaultValue) const {
    const int32_t i = IndexOfAttr(name);
    if (i < 0) return defaultValue;
    return DecodeAttrValue(Unquoted(FValues[static_cast<size_t>(i)]), CodePage);
}

bool TLXOCustomHTMLTag::AttrEquals(const std::string& name, const std::string& text) const {
    return platform::SameText(GetAttr(name, std::string()), text);
}

void TLXOCustomHTMLTag::AddTextPieces(const std::string& text) {
    for (size_t at = 0; at < text.size(); at += kTextPiece)
        AddAttr(std::string(), text.substr(at, kTextPiece));
}

std::unique_ptr<TLXOCustomHTMLTag> TLXOCustomHTMLTag::CreateFromReader(TLXOCustomTextReader& r) {
    auto tag = std::make_unique<TLXOCustomHTMLTag>(std::string(), kTagStart);
    tag->CodePage = r.CodePage;
    int32_t c = r.ReadChar();
    int32_t marks = 0;  // the "/" or "?" that is put back with a too long name
    if (c == '!') {
        const int32_t c1 = r.ReadChar();
        const int32_t c2 = c1 < 0 ? -1 : r.ReadChar();
        if (c1 == '[') {
            tag->Kind = kTagDeclaration;
            std::string text = "[";
            for (int32_t b = c2; b >= 0 && b != '>'; b = r.ReadChar()) text += static_cast<char>(b);
            tag->AddTextPieces(text);
            return tag;
        }
        if (c1 == '-' && c2 == '-') {
            tag->Kind = kTagDeclaration;
            std::string text;
            while (true) {
                const int32_t b = r.ReadChar();
                if (b < 0) break;
                if (b == '>' && text.size() >= 2 && text.compare(text.size() - 2, 2, "--") == 0) {
                    text.resize(text.size() - 2);
                    break;
                }
                text += static_cast<char>(b);
            }
            if (platform::SameText(text, "startfragment")) tag->Kind = kTagStartFragment;
            if (platform::SameText(text, "endfragment")) tag->Kind = kTagEndFragment;
            tag->AddTextPieces(text);
            return tag;
        }
        r.Unread(c1 < 0 ? 1 : 2);
    } else if (c == '/') {
        tag->Kind = kTagEnd;
        marks = 1;
    } else if (c == '?') {
        tag->Kind = kTagProcessing;
        marks = 1;
    } else {
        r.Unread(1);
    }
    std::string name;
    while (true) {
        c = r.ReadChar();
        if (EndsName(c)) break;
        name += static_cast<char>(c);
        if (name.size() > kMaxNameLength) {
            r.Unread(static_cast<int32_t>(name.size()) + marks);
            tag->Kind = kTagInvalid;
            return tag;
        }
    }
    if (name.empty()) {
        r.Unread(1);
        tag->Kind = kTagInvalid;
        return tag;
    }
    tag->SetName(name);
    if (c == '/') {
        tag->Kind = kTagEmptyElement;
        c = r.ReadChar();
    }
    if (!IsBlank(c)) return tag;  // ">" (or another byte) ends the tag; the end of input too
    c = r.ReadChar();
    while (true) {
        while (IsBlank(c)) c = r.ReadChar();
        if (c < 0) return tag;
        std::string attr;
        while (IsLetter(c) && attr.size() < kMaxAttrNameLength) {
            attr += static_cast<char>(c);
            c = r.ReadChar();
        }
        bool equals = false;
        while (IsBlank(c) || c == '=') {
            if (c == '=') equals = true;
            c = r.ReadChar();
        }
        const auto addEmpty = [&] {
            if (!attr.empty()) tag->AddAttr(attr, std::string());
        };
        if (c < 0) {
            addEmpty();
            return tag;
        }
        if (c == '>') {
            addEmpty();
            return tag;
        }
        std::string value;
        if (c == '/' || c == '?') {
            const int32_t next = r.ReadChar();
            if (next == '>') {
                addEmpty();
                if (c == '/') tag->Kind = kTagEmptyElement;
                return tag;
            }
            if (!equals) {
                // Only separates attributes.
                addEmpty();
                c = next;
                continue;
            }
            value += static_cast<char>(c);  // first byte of an unquoted value
            c = next;
        } else if (c == '[') {
            const int32_t next = r.ReadChar();
            if (next == '[') {
                const std::string bracketed = ReadBracketed(r);
                if (!attr.empty()) tag->AddAttr(attr, bracketed);
                c = r.ReadChar();
                continue;
            }
            r.Unread(1);
            if (!equals) {
                addEmpty();
                c = r.ReadChar();  // the "[" is dropped
                continue;
            }
        } else if (!equals) {
            addEmpty();
            if (attr.empty()) c = r.ReadChar();  // a byte that starts nothing is dropped
            continue;
        }
        if (value.empty() && (c == '"' || c == '\'')) {
            const int32_t quote = c;
            value += static_cast<char>(c);
            while (true) {
                c = r.ReadChar();
                if (c < 0) break;
                value += static_cast<char>(c);
                if (c == quote) break;
            }
            if (!attr.empty()) tag->AddAttr(attr, value);
            if (c < 0) return tag;
            c = r.ReadChar();
            continue;
        }
        // Unquoted: to a byte of 32 or below, or ">" (also after "/" or "?").
        bool ends = false;
        while (c > 32) {
            if (c == '>') {
                ends = true;
                break;
            }
            if (c == '/' || c == '?') {
                const int32_t next = r.ReadChar();
                if (next == '>') {
                    if (c == '/') tag->Kind = kTagEmptyElement;
                    ends = true;
                    break;
                }
                value += static_cast<char>(c);
                c = next;
                continue;
            }
            value += static_cast<char>(c);
            c = r.ReadChar();
        }
        if (!attr.empty()) tag->AddAttr(attr, value);
        if (ends || c < 0) return tag;
    }
}

std::string DecodeAttrValue(const std::string& v, int32_t codePage) {
    std::string out;
    const size_t n = v.size();
    size_t i = 0;
    while (i < n) {
        const char ch = v[i];
        if (ch == '&') {
            if (i + 3 < n && v[i + 1] == '#' && v[i + 2] == '0' && v[i + 3] == ';') {
                out += '\0';
                i += 4;
                continue;
            }
            const size_t semi = v.find(';', i + 1);
            if (semi != std::string::npos) {
                const int32_t code = HTMLEntityToChar(v.substr(i + 1, semi - i - 1));
                if (code >= 0) {
                    if (code <= 255) {
                        out += static_cast<char>(code);
                    } else if (code > 0xFFFF) {
                        out += '?';
                    } else {
                        // A character beyond one byte: its byte(s) in the
                        // reader's code page, "?" when the page lacks it.
                        const std::u16string wide(1, static_cast<char16_t>(code));
                        const std::string bytes =
                            platform::WideToMultiByte(static_cast<uint32_t>(codePage), wide, '?');
                        out += bytes.empty() ? std::string("?") : bytes;
                    }
                    i = semi + 1;
                    continue;
                }
            }
            out += '&';
            ++i;
            continue;
        }
        if (ch == '%' && n - i > 3) {
            const uint8_t a = static_cast<uint8_t>(v[i + 1]);
            const uint8_t b = static_cast<uint8_t>(v[i + 2]);
            if (a == '%') {
                out += '%';
                i += 2;
            } else if (IsHexDigit(a) && IsHexDigit(b)) {
                out += static_cast<char>(HexDigitHighValue(a) | HexDigitValue(b));
                i += 3;
            } else {
                out += static_cast<char>(a);
                i += 2;
            }
            continue;
        }
        out += ch;
        ++i;
    }
    return out;
}

}  // namespace richtext
