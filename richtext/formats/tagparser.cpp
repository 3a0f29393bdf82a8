// The tag parser of tagged texts: kinds, names, attribute values with
// quotes and bracketed values, comments in pieces, and value decoding.
#include "richtext/formats/tagparser.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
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
    // The lower bound keeps -1, the end of input, from counting as a blank. The loops in
    // CreateFromReader that skip blanks rely on this to stop when the text runs out inside a tag.
    return c >= 0 && c <= 32;
}
bool EndsName(int32_t c) {
    // Here the test has no lower bound, so -1 ends a name as well and the name loop needs no check
    // of its own for the end of input. A backslash or "!" also ends a name.
    return c <= 32 || c == '>' || c == '!' || c == '/' || c == '\\';
}

std::string Unquoted(const std::string& value) {
    std::string v = value;
    // Each end is looked at on its own, so the two quotes need not match and a missing closing
    // quote does no harm: "a' and "a both give a. At most one quote goes from each end. The second
    // emptiness test matters for a value that is a single quote, which the first step has already
    // emptied.
    if (!v.empty() && (v.front() == '"' || v.front() == '\'')) v.erase(0, 1);
    if (!v.empty() && (v.back() == '"' || v.back() == '\'')) v.pop_back();
    return v;
}

// A decimal integer with an optional sign, nothing else.
bool ParseInt(const std::string& text, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    // The index moves past a sign of either kind, but only "-" sets the flag. A sign with no digit
    // after it is refused by the next check, and value keeps its old content on each failing
    // return.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const uint8_t d = static_cast<uint8_t>(text[i]);
        if (d < '0' || d > '9') return false;
        v = v * 10 + (d - '0');
        // The magnitude may reach 2147483648 here, one more than INT32_MAX, because "-2147483648"
        // is a valid number. The same digits without the minus are refused by the range check
        // after the sign is applied. Stopping inside the loop also keeps a long run of digits from
        // overflowing the 64-bit sum.
        if (v > static_cast<int64_t>(INT32_MAX) + 1) return false;
    }
    v = negative ? -v : v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Bytes of a string read as the tag parser reads its input.
class TStringChars {
  public:
    // Only a reference is kept, so the string must outlive this reader.
    explicit TStringChars(const std::string& text) : FText(text) {}
    int32_t ReadChar() {
        const int32_t c = FAt < FText.size() ? static_cast<uint8_t>(FText[FAt]) : -1;
        // The position moves on even when -1 is returned, so Unread(1) after a read at the end
        // restores exactly the place before that read. ReadBracketed puts back its look-ahead
        // without asking whether it was a real byte.
        ++FAt;
        return c;
    }
    void Unread(int32_t n) { FAt -= static_cast<size_t>(n); }
    bool AtEnd() const { return FAt >= FText.size(); }

  private:
    const std::string& FText;
    size_t FAt = 0;
};

// Reads a bracketed value after its opening "[[": nested pairs counted, a
// "]]" followed by one more "]" keeps the first "]" as content. Ends at the
// end of input with what was read.
template <typename Reader>
std::string ReadBracketed(Reader& r) {
    std::string value;
    // Counts the pairs still open, starting at 1 for the "[[" the caller has read. Inner pairs
    // stay in the value with their brackets while the outermost closing pair does not: x[[y]]z]]
    // gives x[[y]]z.
    int32_t level = 1;
    while (true) {
        const int32_t c = r.ReadChar();
        if (c < 0) return value;
        if (c == '[') {
            if (r.ReadChar() == '[') {
                ++level;
                value += "[[";
                // A third "[" directly after a nested "[[" is taken as content at once. Left in
                // the input, it could pair up with a following "[" and open one more level.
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
        // The number of "]" decides what closes. With three, as in a]]]>, the first is content and
        // the value is a]. With four, two are put back, so this pair closes one level and the next
        // pair can close the level around it. With just two, the byte after them is put back for
        // the caller.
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
        // The level drops before the brackets are added, so the pair that ends the whole value
        // returns without being stored and only inner pairs are written back into the value.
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
    // Both spellings are set together because NameIs compares with the lower-case copy alone.
    // Changing FName elsewhere would leave the two out of step.
    FLowerName = platform::LowerCase(name);
}

std::string TLXOCustomHTMLTag::AttrName(int32_t index) const {
    return index >= 0 && index < AttrCount() ? FNames[static_cast<size_t>(index)] : std::string();
}

std::string TLXOCustomHTMLTag::AttrValue(int32_t index) const {
    return index >= 0 && index < AttrCount() ? FValues[static_cast<size_t>(index)] : std::string();
}

void TLXOCustomHTMLTag::AddAttr(const std::string& name, const std::string& value) {
    // Names and values are parallel lists: AttrCount takes its size from FValues and AttrName uses
    // it to index FNames, so both must grow together. Duplicates are kept in reading order, and
    // lookups by name find the first one.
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
    // The whole unquoted value has to be a number: "12" in quotes gives 12, while 12px or 50%
    // gives the default. An index of -1 from IndexOfAttr has already returned the default above,
    // which is how GetAttrInt handles a missing name.
    return ParseInt(Unquoted(FValues[static_cast<size_t>(index)]), value) ? value : defaultValue;
}

std::string TLXOCustomHTMLTag::GetAttrDecoded(const std::string& name,
                                              const std::string& defaultValue) const {
    const int32_t i = IndexOfAttr(name);
    if (i < 0) return defaultValue;
    // Quotes come off before decoding, so a quote written as an entity survives: "&quot;a&quot;"
    // with its outer quotes gives a between two real quotes. In the other order those decoded
    // quotes could be stripped. The default is returned as it was passed, not decoded.
    return DecodeAttrValue(Unquoted(FValues[static_cast<size_t>(i)]), CodePage);
}

bool TLXOCustomHTMLTag::AttrEquals(const std::string& name, const std::string& text) const {
    // An absent attribute reads as an empty string here, so comparing with an empty text is true
    // both for an absent attribute and for an empty one. HasAttr tells them apart.
    return platform::SameText(GetAttr(name, std::string()), text);
}

void TLXOCustomHTMLTag::AddTextPieces(const std::string& text) {
    // A text of 2000 bytes becomes pieces of 999, 999 and 2, in order, so joining the values gives
    // the text back. An empty text adds no value at all.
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
        // The second byte is read only if the first exists, so the number of bytes to put back
        // further down is known: one after the end of input, otherwise two.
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
                // The "--" has already been added to the text when the ">" arrives, so the end is
                // found by looking back and the two dashes are then cut off. A ">" without them is
                // ordinary comment text. At the end of input everything read so far is kept.
                if (b == '>' && text.size() >= 2 && text.compare(text.size() - 2, 2, "--") == 0) {
                    text.resize(text.size() - 2);
                    break;
                }
                text += static_cast<char>(b);
            }
            // The whole comment text is compared, ignoring case but not trimming, so blanks around
            // the word leave the tag a plain declaration. The text is stored as values in either
            // case.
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
            // The 50th byte makes the name too long. All 50 go back, plus one for a leading "/" or
            // "?", so 51 bytes for an end tag, and the caller can read them again as text.
            r.Unread(static_cast<int32_t>(name.size()) + marks);
            tag->Kind = kTagInvalid;
            return tag;
        }
    }
    if (name.empty()) {
        // A "<" followed by a blank, as in a < b, ends here: the blank goes back to the input and
        // the kind tells the caller that this was no tag.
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
    // At the top of each round c holds a byte that has been read but not yet used. Each path that
    // continues must keep to that, either by reading on or by leaving c at the byte that starts
    // the next attribute.
    while (true) {
        while (IsBlank(c)) c = r.ReadChar();
        if (c < 0) return tag;
        std::string attr;
        // Only letters make up a name, so data-x=1 is read as data without a value, a dropped "-",
        // and x with the value 1. A run longer than 50 letters is split, and the rest starts
        // another attribute.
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
                // The value is stored without its outer brackets and is accepted even when no "="
                // came before it. It is read to its end also when there is no name to store it
                // under, so its content is not mistaken for attributes.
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
            // With no name and no "=" nothing has been used up in this round, so a byte must be
            // read here or the loop would never move on. If there was a name, c may start the next
            // attribute and is kept.
            if (attr.empty()) c = r.ReadChar();  // a byte that starts nothing is dropped
            continue;
        }
        // A quote opens a quoted value only as the first byte. After a leading "/" or "?" the
        // value is no longer empty and the quote is plain content. Within quotes a ">" or a blank
        // does not end the value, and both quotes are stored.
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
            // One byte of look-ahead separates a slash in the value from the end of the tag: in
            // href=a/b> the slash is content, while in href=a/> it closes the tag as an empty
            // element and is not stored.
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

bool BracketedValueReadsBack(const std::string& value) {
    // What follows the closing "]]" in a page is never a "]".
    const std::string written = value + "]]>";
    TStringChars r(written);
    // Examples: a] is written as a]]]> and reads back whole, so it passes. a]]b ends early as a,
    // and a[[b leaves a pair open and swallows the closing brackets, so both fail.
    if (ReadBracketed(r) != value) return false;
    return r.ReadChar() == '>' && r.AtEnd();
}

int32_t HTMLEntityCode(const std::string& name) {
    const int32_t code = HTMLEntityToChar(name);
    // Numeric forms that the engine's function refuses are not looked up by name. The test for an
    // empty name has to come before the look at its first byte.
    if (code >= 0 || name.empty() || name[0] == '#') return code;
    struct Entity {
        const char* Name;
        int32_t Code;
    };
    // The character entities of HTML 4, sorted by name (exact case).
    static const Entity kHTML4[] = {
        {"AElig", 198},   {"Aacute", 193},  {"Acirc", 194},   {"Agrave", 192},  {"Alpha", 913},
        {"Aring", 197},   {"Atilde", 195},  {"Auml", 196},    {"Beta", 914},    {"Ccedil", 199},
        {"Chi", 935},     {"Dagger", 8225}, {"Delta", 916},   {"ETH", 208},     {"Eacute", 201},
        {"Ecirc", 202},   {"Egrave", 200},  {"Epsilon", 917}, {"Eta", 919},     {"Euml", 203},
        {"Gamma", 915},   {"Iacute", 205},  {"Icirc", 206},   {"Igrave", 204},  {"Iota", 921},
        {"Iuml", 207},    {"Kappa", 922},   {"Lambda", 923},  {"Mu", 924},      {"Ntilde", 209},
        {"Nu", 925},      {"OElig", 338},   {"Oacute", 211},  {"Ocirc", 212},   {"Ograve", 210},
        {"Omega", 937},   {"Omicron", 927}, {"Oslash", 216},  {"Otilde", 213},  {"Ouml", 214},
        {"Phi", 934},     {"Pi", 928},      {"Prime", 8243},  {"Psi", 936},     {"Rho", 929},
        {"Scaron", 352},  {"Sigma", 931},   {"THORN", 222},   {"Tau", 932},     {"Theta", 920},
        {"Uacute", 218},  {"Ucirc", 219},   {"Ugrave", 217},  {"Upsilon", 933}, {"Uuml", 220},
        {"Xi", 926},      {"Yacute", 221},  {"Yuml", 376},    {"Zeta", 918},    {"aacute", 225},
        {"acirc", 226},   {"acute", 180},   {"aelig", 230},   {"agrave", 224},  {"alefsym", 8501},
        {"alpha", 945},   {"amp", 38},      {"and", 8743},    {"ang", 8736},    {"aring", 229},
        {"asymp", 8776},  {"atilde", 227},  {"auml", 228},    {"bdquo", 8222},  {"beta", 946},
        {"brvbar", 166},  {"bull", 8226},   {"cap", 8745},    {"ccedil", 231},  {"cedil", 184},
        {"cent", 162},    {"chi", 967},     {"circ", 710},    {"clubs", 9827},  {"cong", 8773},
        {"copy", 169},    {"crarr", 8629},  {"cup", 8746},    {"curren", 164},  {"dArr", 8659},
        {"dagger", 8224}, {"darr", 8595},   {"deg", 176},     {"delta", 948},   {"diams", 9830},
        {"divide", 247},  {"eacute", 233},  {"ecirc", 234},   {"egrave", 232},  {"empty", 8709},
        {"emsp", 8195},   {"ensp", 8194},   {"epsilon", 949}, {"equiv", 8801},  {"eta", 951},
        {"eth", 240},     {"euml", 235},    {"euro", 8364},   {"exist", 8707},  {"fnof", 402},
        {"forall", 8704}, {"frac12", 189},  {"frac14", 188},  {"frac34", 190},  {"frasl", 8260},
        {"gamma", 947},   {"ge", 8805},     {"gt", 62},       {"hArr", 8660},   {"harr", 8596},
        {"hearts", 9829}, {"hellip", 8230}, {"iacute", 237},  {"icirc", 238},   {"iexcl", 161},
        {"igrave", 236},  {"image", 8465},  {"infin", 8734},  {"int", 8747},    {"iota", 953},
        {"iquest", 191},  {"isin", 8712},   {"iuml", 239},    {"kappa", 954},   {"lArr", 8656},
        {"lambda", 955},  {"lang", 9001},   {"laquo", 171},   {"larr", 8592},   {"lceil", 8968},
        {"ldquo", 8220},  {"le", 8804},     {"lfloor", 8970}, {"lowast", 8727}, {"loz", 9674},
        {"lrm", 8206},    {"lsaquo", 8249}, {"lsquo", 8216},  {"lt", 60},       {"macr", 175},
        {"mdash", 8212},  {"micro", 181},   {"middot", 183},  {"minus", 8722},  {"mu", 956},
        {"nabla", 8711},  {"nbsp", 160},    {"ndash", 8211},  {"ne", 8800},     {"ni", 8715},
        {"not", 172},     {"notin", 8713},  {"nsub", 8836},   {"ntilde", 241},  {"nu", 957},
        {"oacute", 243},  {"ocirc", 244},   {"oelig", 339},   {"ograve", 242},  {"oline", 8254},
        {"omega", 969},   {"omicron", 959}, {"oplus", 8853},  {"or", 8744},     {"ordf", 170},
        {"ordm", 186},    {"oslash", 248},  {"otilde", 245},  {"otimes", 8855}, {"ouml", 246},
        {"para", 182},    {"part", 8706},   {"permil", 8240}, {"perp", 8869},   {"phi", 966},
        {"pi", 960},      {"piv", 982},     {"plusmn", 177},  {"pound", 163},   {"prime", 8242},
        {"prod", 8719},   {"prop", 8733},   {"psi", 968},     {"quot", 34},     {"rArr", 8658},
        {"radic", 8730},  {"rang", 9002},   {"raquo", 187},   {"rarr", 8594},   {"rceil", 8969},
        {"rdquo", 8221},  {"real", 8476},   {"reg", 174},     {"rfloor", 8971}, {"rho", 961},
        {"rlm", 8207},    {"rsaquo", 8250}, {"rsquo", 8217},  {"sbquo", 8218},  {"scaron", 353},
        {"sdot", 8901},   {"sect", 167},    {"shy", 173},     {"sigma", 963},   {"sigmaf", 962},
        {"sim", 8764},    {"spades", 9824}, {"sub", 8834},    {"sube", 8838},   {"sum", 8721},
        {"sup", 8835},    {"sup1", 185},    {"sup2", 178},    {"sup3", 179},    {"supe", 8839},
        {"szlig", 223},   {"tau", 964},     {"there4", 8756}, {"theta", 952},   {"thetasym", 977},
        {"thinsp", 8201}, {"thorn", 254},   {"tilde", 732},   {"times", 215},   {"trade", 8482},
        {"uArr", 8657},   {"uacute", 250},  {"uarr", 8593},   {"ucirc", 251},   {"ugrave", 249},
        {"uml", 168},     {"upsih", 978},   {"upsilon", 965}, {"uuml", 252},    {"weierp", 8472},
        {"xi", 958},      {"yacute", 253},  {"yen", 165},     {"yuml", 255},    {"zeta", 950},
        {"zwj", 8205},    {"zwnj", 8204},
    };
    // Update this count together with the table. The search below also needs the entries in byte
    // order, where capitals come before small letters, so a misplaced entry could no longer be
    // found.
    static_assert(std::size(kHTML4) == 252);
    const auto it = std::lower_bound(
        std::begin(kHTML4), std::end(kHTML4), name,
        [](const Entity& e, const std::string& n) { return n.compare(e.Name) > 0; });
    // The search gives the first entry not below the name, which need not be equal: "foo" lands on
    // "forall". Hence the comparison before its code is used.
    return it != std::end(kHTML4) && name == it->Name ? it->Code : -1;
}

size_t HTMLEntityCodeMaxLength() {
    // The 8 is the length of "thetasym", the longest name in the table above. A longer entry there
    // would need a larger number here.
    return std::max<size_t>(HTMLEntityMaxLength(), 8);
}

std::string DecodeAttrValue(const std::string& v, int32_t codePage) {
    std::string out;
    const size_t n = v.size();
    size_t i = 0;
    while (i < n) {
        const char ch = v[i];
        if (ch == '&') {
            if (i + 3 < n && v[i + 1] == '#' && v[i + 2] == '0' && v[i + 3] == ';') {
                // This writes a real zero byte, so the result has to be handled by its size and
                // not as a C string.
                out += '\0';
                i += 4;
                continue;
            }
            const size_t semi = v.find(';', i + 1);
            if (semi != std::string::npos) {
                // The name reaches to the next ";" however far away it is. If that is no known
                // entity, only the "&" is copied and reading goes on right behind it, so in "&x
                // &lt;" the second entity is still decoded and the result is "&x <".
                const int32_t code = HTMLEntityCode(v.substr(i + 1, semi - i - 1));
                if (code >= 0) {
                    // Codes up to 255 are stored as that byte without a look at the code page.
                    // Larger ones go through it: the euro sign, 8364, becomes the single byte 0x80
                    // in code page 1252. Codes above 0xFFFF do not fit the one char16_t used for
                    // the conversion and become "?".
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
            // A doubled "%" stands for one, and two hexadecimal digits form a byte: in %41x the
            // digits 4 and 1 give 0x41, so the result is Ax. The length test above makes both
            // look-ahead reads valid.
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
