// Attribute text forms: the holder's attribute strings and CSS declarations,
// and the item scanner and value texts they share with the interfaces.
#include "richtext/model/attrtext.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/system/sysutils.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/docprops.h"
#include "richtext/model/helpers.h"
#include "richtext/model/numbering.h"
#include "richtext/model/stylesheet.h"

namespace richtext {

namespace {

// Turns the attributes of a text style into "name:value;" strings or CSS declarations, and reads
// such strings back into a style or a character-attribute interface. On the way in,
// ForEachAttrItem cuts the text into items, and the callbacks of ReadAttrStringEx and
// SetCharAttrText decide by form and name what is stored. On the way out, named items replace
// font, string and colour indexes by names or colour text, while raw items keep the bare index.
// Writer and reader must agree on quoting, on the forms of a colour and on the running tab fill.
constexpr uint32_t kAnyUser = 0xFFFFFFFFu;
// Palette indices fit the eight bits a tab word keeps for its fill colour.
constexpr int32_t kMaxTabFillColor = 255;

// The cast matters where char is signed: an accented letter of code page 1252 would be negative
// there and would count as blank.
bool IsBlank(char c) {
    return static_cast<uint8_t>(c) <= 32;
}

// A whole signed 32-bit decimal: optional "-", at least one digit, nothing
// else, no overflow.
bool ParseWholeInt32(std::string_view text, int32_t& value) {
    if (text.empty() || text[0] == '+') return false;
    const char* end = text.data() + text.size();
    // from_chars stops at the first character that is no digit, so the end must be compared too:
    // "12x" stores 12 in value and still returns false. Callers must not use value after a
    // failure.
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Two decimals and "." whatever the locale.
std::string Fixed2(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

// A twip is 1/1440 inch, so 720 gives "0.50". Two decimals mean that 7 twips or fewer come out as
// "0.00".
std::string Inches(int32_t twips) {
    return Fixed2(twips / 1440.0);
}

std::string ToAttrText(const std::u16string& text) {
    return WideToAnsi(kAttrTextCodePage, text);
}

std::u16string FromAttrText(std::string_view text) {
    return AnsiToWide(kAttrTextCodePage, text);
}

// Index 0 means no colour, whatever the palette holds there.
platform::TColor PaletteColor(const TLXORTFProps* props, int32_t index) {
    // Without a property object an index cannot be resolved, so it is treated like index 0.
    return props && index > 0 ? props->GetColor(index) : kLXONoColor;
}

// The palette index of a colour as the holder stores it: none for no colour,
// 15 for black (index 0 means no colour), else the palette's index.
int32_t PaletteIndex(TLXORTFProps* props, platform::TColor color) {
    if (color == kLXONoColor || !props) return 0;
    if (color == 0) return 15;
    return props->GetColorNr(color);
}

const char* TabKindName(TTabKind kind) {
    switch (kind) {
        case TTabKind::tkRight:
            return "TabR";
        case TTabKind::tkCenter:
            return "TabC";
        case TTabKind::tkDecimal:
            return "TabD";
        case TTabKind::tkBarTab:
            return "TabBar";
        // Left tabs and any kind without a name of its own are written as "TabL" and so read back
        // as left tabs.
        default:
            return "TabL";
    }
}

// The match is exact and case-sensitive. On failure kind keeps the value the caller gave it.
bool TabKindOfName(std::string_view name, TTabKind& kind) {
    static const struct {
        const char* Name;
        TTabKind Kind;
    } kKinds[] = {{"TabL", TTabKind::tkLeft},
                  {"TabR", TTabKind::tkRight},
                  {"TabC", TTabKind::tkCenter},
                  {"TabD", TTabKind::tkDecimal},
                  {"TabBar", TTabKind::tkBarTab}};
    for (const auto& k : kKinds)
        if (name == k.Name) {
            kind = k.Kind;
            return true;
        }
    return false;
}

// The style-element items of a style's attribute string (positive values
// only); other names are ignored.
void ReadElementItem(TLXORTFStyleElement& element, std::string_view name, int32_t value) {
    using Lock = TLXORTFStyleElementLockOption;
    if (name == "LevelInGroup") {
        // The level exists on numbering styles only; for another element the item is dropped
        // without an error.
        if (auto* numbering = dynamic_cast<TLXORTFNumberingStyle*>(&element))
            numbering->LevelInGroup = value;
    } else if (name == "Default") {
        // The number itself is not used: "Default:5;" has the same effect as "Default:1;".
        element.SetIsDefault(true);
    } else if (name == "NoClear") {
        // The option is added to the locks the element already has, so reading a string can set a
        // lock but not remove one.
        element.SetLocked(element.Locked() + TLXORTFStyleElementLock{Lock::lxoClearDoesNotDelete});
    } else if (name == "NoOverride") {
        element.SetLocked(element.Locked() + TLXORTFStyleElementLock{Lock::lxoLoadDoesNotOverride});
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared pieces

void ForEachAttrItem(std::string_view text, const std::function<void(const TAttrTextItem&)>& item) {
    const size_t n = text.size();
    size_t i = 0;
    while (true) {
        while (i < n && IsBlank(text[i])) ++i;
        // Each round moves past one colon, so the loop ends. At the end of the text the search
        // starts at n, finds nothing and returns.
        const size_t colon = text.find(':', i);
        if (colon == std::string_view::npos) return;
        // Name and Text are views into the caller's text and are valid only as long as that text
        // lives; a callback that keeps them must copy.
        TAttrTextItem it;
        it.Name = text.substr(i, colon - i);
        i = colon + 1;
        while (i < n && IsBlank(text[i])) ++i;
        bool take = true;
        const char first = i < n ? text[i] : '\0';
        if (first == '"' || first == '\'') {
            const size_t close = text.find(first, i + 1);
            // Without a closing quote the value takes the rest of the text. A quote as the very
            // last character gives an empty value, since i + 1 may equal n in substr.
            const size_t end = close == std::string_view::npos ? n : close;
            it.Text = text.substr(i + 1, end - i - 1);
            it.Form = TAttrItemForm::Quoted;
            i = close == std::string_view::npos ? n : close + 1;
        } else {
            // A semicolon ends an unquoted value but not a quoted one, which is why texts such as
            // font names are written in quotes.
            const size_t semi = text.find(';', i);
            const size_t end = semi == std::string_view::npos ? n : semi;
            it.Text = text.substr(i, end - i);
            i = end;
            // The first character alone picks the form. "$000000FF" starts with "$" and stays
            // Plain, so it reaches the colour readers, while "-" on its own counts as a number and
            // is then dropped.
            if ((first >= '0' && first <= '9') || first == '-') {
                it.Form = TAttrItemForm::Number;
                take = ParseWholeInt32(it.Text, it.Number);
            }
        }
        while (i < n && IsBlank(text[i])) ++i;
        // One semicolon is consumed. A second one in a row would become the first character of the
        // next name, which then matches nothing.
        if (i < n && text[i] == ';') ++i;
        // A bad number is left out only here, after the position has moved past it, so the items
        // behind it are still read.
        if (take) item(it);
    }
}

int32_t RawAttrCode(std::string_view name) {
    // The digit test keeps ordinary names that start with "P" out of the raw form: they give -1
    // and go on to the name lookup.
    if (name.size() < 2 || name[0] != 'P' || name[1] < '1' || name[1] > '9') return -1;
    int32_t code = 0;
    // "P12" gives 12, while "P300", "P1x" and a number too long for 32 bits give 0. Callers treat
    // 0 as recognised but unusable and do not try the name lookup for it.
    if (!ParseWholeInt32(name.substr(1), code) || code > 255) return 0;
    return code;
}

std::string AttrColorText(platform::TColor color) {
    std::string ident;
    // Only the basic colours and no colour have identifiers here; a system
    // colour value is written as its number.
    if (color >= 0 && color <= platform::clNone && platform::ColorToIdent(color, ident))
        return ident;
    char text[16];
    // The value 255 becomes "$000000FF". Through the unsigned cast a negative colour is written as
    // its 32-bit pattern, and the ten bytes with the terminator fit the buffer.
    std::snprintf(text, sizeof text, "$%.8X", static_cast<uint32_t>(color));
    return text;
}

void AddQuotedAttrText(TLXOStringBuilder& builder, const std::string& text, bool dropSingleQuotes) {
    const bool single = text.find('\'') != std::string::npos;
    const bool dbl = text.find('"') != std::string::npos;
    // O'Neil is written as "O'Neil" in double quotes, because the scanner ends a value at the next
    // quote of the kind that opened it. A text without any quote takes the single-quote path
    // below.
    if (single && !dbl) {
        builder.AddChar('"');
        builder.AddString(text);
        builder.AddChar('"');
        return;
    }
    builder.AddChar('\'');
    if (dropSingleQuotes)
        builder.AddStringNoQuotes(text);
    else
        builder.AddString(text);
    builder.AddChar('\'');
}

// ---------------------------------------------------------------------------
// Attribute strings of a holder

std::string TLXOTextStyle::WriteAttrString(bool nameLines, bool charCodesByName, bool shortNames,
                                           bool raw, bool tabs) const {
    TLXOStringBuilder sb(kAttrTextCapacity, kAttrTextCodePage);
    if (nameLines) {
        auto nameLine = [&sb](const char* item, const std::string& name) {
            sb.AddString(item);
            sb.AddChar(':');
            AddQuotedAttrText(sb, name, true);
            sb.AddChar(';');
        };
        // Name, Style and Next come before the attributes. ReadAttrStringEx takes these three as
        // such only when it is not merging.
        if (!FName.empty()) nameLine("Name", FName);
        // A style whose style ID leads back to itself gets no Style line, so it is not written as
        // its own parent.
        const TLXOTextStyle* style = StyleTextStyle(FStyleID);
        if (style && style != this) nameLine("Style", GetStyleName());
        int32_t next = 0;
        if (FindAttr(AttrCode::NextStyle, next)) nameLine("Next", ToAttrText(IndexToString(next)));
    }
    for (uint32_t e : FAttrs) {
        const int32_t code = AttrEntryCode(e);
        const int32_t value = AttrEntryValue(e);
        // Entries with code 0 carry no attribute. The next style has its own "Next" line above, so
        // writing it here as well would give it twice.
        if (code == 0 || code == AttrCode::NextStyle || code == AttrCode::UnresolvedStyle) continue;
        const TAttrCodeInfo* info = AttrCodeInfo(code);
        // A short name that another code also uses would read back as that
        // code: such a code goes raw.
        const bool named = !raw && info && (code > kAttrLastCharCode || charCodesByName) &&
                           (!shortNames || ShortNameReadsBack(code));
        // Codes without table information end up here too, so info is not null below this branch.
        // The reader takes such items through RawAttrCode, whatever kind of names it is told to
        // expect.
        if (!named) {
            sb.AddNameValue("P" + std::to_string(code), value);
            continue;
        }
        // This code has a fixed item name in both the long and the short form, and the reader
        // compares with that same name.
        if (code == AttrCode::NumberTEXT) {
            sb.AddString("NumberTextW:");
            AddQuotedAttrText(sb, ToAttrText(IndexToString(value)), true);
            sb.AddChar(';');
            continue;
        }
        sb.AddString(shortNames ? info->ShortName : info->LongName);
        sb.AddChar(':');
        // The value is an index into the font table of this document. The name is written instead,
        // so that a reader with another table can find its own index through GetFontNr.
        if (code == AttrCode::CharFont) {
            AddQuotedAttrText(sb, FProps ? FProps->GetFontName(value) : std::string(), false);
        } else if (info->Kind == TAttrValueKind::StringIndex) {
            AddQuotedAttrText(sb, ToAttrText(IndexToString(value)), false);
        } else if (info->Kind == TAttrValueKind::ColorIndex) {
            // Index 0 goes out as the text for no colour. ReadAttrStringEx recognises it and
            // stores 0 again, so a colour set to automatic stays set.
            sb.AddString(AttrColorText(PaletteColor(FProps, value)));
        } else {
            sb.AddInteger(value);
        }
        sb.AddChar(';');
    }
    if (tabs) {
        // Fill and fill colour are running values, written just before the first tab that differs
        // from the previous one. Fills 0, 2, 2, 0 give "TabFill:2;" before the second tab and
        // "TabFill:0;" before the fourth. The reader starts from 0 as well, so these start values
        // must stay equal on both sides.
        uint8_t lastFill = 0;
        uint8_t lastColor = 0;
        for (uint32_t t : FTabs) {
            if (raw) {
                // The whole tab word is written as a signed number, so a word with its top bit set
                // appears negative; the reader casts it back to the same 32 bits.
                sb.AddNameValue("Tab", static_cast<int32_t>(t));
                continue;
            }
            if (TabStopFill(t) != lastFill) {
                lastFill = TabStopFill(t);
                sb.AddNameValue("TabFill", lastFill);
            }
            if (TabStopFillColor(t) != lastColor) {
                lastColor = TabStopFillColor(t);
                sb.AddString("TabFillColor:");
                sb.AddString(AttrColorText(PaletteColor(FProps, lastColor)));
                sb.AddChar(';');
            }
            sb.AddNameValue(TabKindName(TabStopKind(t)), TabStopPos(t));
        }
    }
    return sb.GetString();
}

std::string TLXOTextStyle::GetAttrText() const {
    // This is the form with long names and tabs, without the Name, Style and Next lines.
    return WriteAttrString(false, true, false, false, true);
}

void TLXOTextStyle::ReadAttrString(const std::string& text, bool merge, bool shortNames) {
    // With no style element, items such as "Default" or "LevelInGroup" have nowhere to go and are
    // ignored.
    ReadAttrStringEx(nullptr, text, merge, shortNames);
}

void TLXOTextStyle::ReadAttrStringEx(TLXORTFStyleElement* element, const std::string& text,
                                     bool merge, bool shortNames) {
    if (!merge) ClearAttrs();
    // Both values hold for the tabs that follow them in the text, so "TabFill" and "TabFillColor"
    // must stand before the tabs they apply to.
    uint8_t fill = 0;
    uint8_t fillColor = 0;
    auto quoted = [&](std::string_view name, std::string_view value) {
        // When merging, this test and those for Style and Next fail, so the text cannot rename the
        // holder or change its style through them.
        if (!merge && platform::SameText(name, "name")) {
            // A locked name stays: the reader never raises.
            if ((FStateFlags & kNameLocked) == 0) FName = std::string(value);
        } else if (!merge && name == "Style") {
            TLXORTFStyleCollection* sheet = FProps ? FProps->StyleSheet() : nullptr;
            TLXORTFStyleElement* style =
                sheet ? sheet->FindStyle(std::string(value), std::string(), kAnyUser) : nullptr;
            // A style name that the sheet does not know is kept as a text attribute, so the
            // reference is not lost when the style is missing at this moment.
            if (style)
                SetStyleID(style->ID());
            else
                SetAttr(AttrCode::UnresolvedStyle, StringToIndex(FromAttrText(value)));
        } else if (!merge && name == "Next") {
            SetAttr(AttrCode::NextStyle, StringToIndex(FromAttrText(value)));
        } else if (name == "CharFont" || name == "cF") {
            // The font is accepted under both its long and its short name, whatever shortNames
            // says. If no index is found, the font attribute is left as it was.
            const int32_t font = FProps ? FProps->GetFontNr(std::string(value)) : -1;
            if (font >= 0) SetAttr(AttrCode::CharFont, font);
        } else if (name == "NumberTextW") {
            SetAttr(AttrCode::NumberTEXT, StringToIndex(FromAttrText(value)));
        } else if (const int32_t code = FindAttrCode(name, shortNames)) {
            SetAttr(static_cast<uint8_t>(code), StringToIndex(FromAttrText(value)));
        }
    };
    auto number = [&](std::string_view name, int32_t value) {
        TTabKind kind = TTabKind::tkLeft;
        // The raw form is tested first, because its code needs no table. For code 0 the item ends
        // here without storing anything.
        if (const int32_t raw = RawAttrCode(name); raw >= 0) {
            if (raw > 0) SetAttr(static_cast<uint8_t>(raw), value);
        } else if (name == "TabFill") {
            // Only the low eight bits are kept, so 256 acts as 0.
            fill = static_cast<uint8_t>(value & 0xFF);
        } else if (name == "Tab") {
            const uint32_t word = static_cast<uint32_t>(value);
            // The upper 18 bits of a tab word hold the position counted from kTabPosMin. A word of
            // 81920, which is 5 times 16384, therefore stands for position kTabPosMin + 5.
            TabSet(static_cast<int32_t>(word >> 14) + kTabPosMin, word);
        } else if (TabKindOfName(name, kind)) {
            TabAdd(value, kind, fillColor, fill);
        } else if (const int32_t code = FindAttrCode(name, shortNames)) {
            SetAttr(static_cast<uint8_t>(code), value);
        } else if (element && value > 0) {
            // Element items come last, so an attribute code of the same name would win.
            ReadElementItem(*element, name, value);
        }
    };
    auto plain = [&](std::string_view name, std::string_view value) {
        if (name == "TabFillColor") {
            // Text that cannot be read as a colour falls back to no colour, which PaletteIndex
            // turns into 0.
            const int32_t index = PaletteIndex(FProps, ParseColor(std::string(value), kLXONoColor));
            // A palette index beyond the tab word's eight bits cannot be kept.
            fillColor = static_cast<uint8_t>(index <= kMaxTabFillColor ? index : 0);
        } else if (const int32_t code = FindAttrCode(name, shortNames)) {
            // "clNone" is how a colour set to palette index 0 (the automatic
            // colour) is written: it is read back as that index, not as
            // the colour's absence.
            if (platform::SameText(std::string(value), "clNone"))
                SetAttr(static_cast<uint8_t>(code), 0);
            else
                SetAttrColorName(static_cast<uint8_t>(code), std::string(value));
        }
    };
    // The form decides as much as the name does: "CharColor:5;" stores palette index 5 directly,
    // while "CharColor:clRed;" goes through the colour name.
    ForEachAttrItem(text, [&](const TAttrTextItem& item) {
        switch (item.Form) {
            case TAttrItemForm::Quoted:
                quoted(item.Name, item.Text);
                break;
            case TAttrItemForm::Number:
                number(item.Name, item.Number);
                break;
            case TAttrItemForm::Plain:
                plain(item.Name, item.Text);
                break;
        }
    });
}

// ---------------------------------------------------------------------------
// CSS declarations of a holder

std::string TLXOTextStyle::WriteCSS(bool charAttrs, bool lineEnd, bool borders,
                                    bool withoutIndents) const {
    TLXOStringBuilder sb(kAttrTextCapacity, kAttrTextCodePage);
    auto declaration = [&sb](const std::string& name, const std::string& value) {
        sb.AddString(name);
        sb.AddChar(':');
        sb.AddString(value);
        sb.AddChar(';');
    };
    bool backgroundWritten = false;
    int32_t background = 0;
    // The background colour wins; the foreground colour is looked up only when there is none.
    if (FindAttr(AttrCode::BGColor, background) || FindAttr(AttrCode::FGColor, background)) {
        const platform::TColor color = PaletteColor(FProps, background);
        // Shading is a percentage. A missing value counts as 100 and others are forced into 0 to
        // 100 before the colour is tinted.
        const int32_t shading = std::clamp(GetAttr(AttrCode::ShadingValue, 100), 0, 100);
        declaration("background-color",
                    CSSColorText(color == kLXONoColor ? color : TintColor(color, shading)));
        backgroundWritten = true;
    }
    // Margins and paddings by side: left, right, top, bottom.
    int32_t margins[4] = {};
    bool marginSet[4] = {};
    int32_t paddings[4] = {};
    bool paddingSet[4] = {};
    int32_t borderFlags = 0;
    bool lastWrote = false;
    for (uint32_t e : FAttrs) {
        const int32_t code = AttrEntryCode(e);
        const int32_t value = AttrEntryValue(e);
        // The length before the entry shows afterwards whether the entry wrote anything.
        const int32_t before = sb.Count;
        const bool withProps = charAttrs && FProps;
        switch (code) {
            case AttrCode::CharFont:
                if (withProps) {
                    sb.AddString("font-family:");
                    AddQuotedAttrText(sb, FProps->GetFontName(value), false);
                    sb.AddChar(';');
                }
                break;
            case AttrCode::CharFontSize:
                // Font sizes are stored in hundredths of a point: 1100 gives "11.00pt".
                if (charAttrs) declaration("font-size", Fixed2(value / 100.0) + "pt");
                break;
            case AttrCode::CharStyleON:
                if (charAttrs) {
                    static const struct {
                        int32_t Bit;
                        const char* Text;
                    } kStyles[] = {
                        {0, "font-weight:bold;"},          {1, "font-style:italic;"},
                        {2, "text-decoration:underline;"}, {3, "text-decoration: line-through;"},
                        {8, "font-variant: small-caps;"},  {7, "text-transform: uppercase;"},
                        {4, "vertical-align: super;"}};
                    for (const auto& s : kStyles)
                        if ((value >> s.Bit) & 1) sb.AddString(s.Text);
                    // Superscript (bit 4) wins over subscript (bit 5). A value of 0x21 gives bold
                    // and subscript, while 0x30 gives superscript alone.
                    if (((value >> 4) & 1) == 0 && ((value >> 5) & 1) != 0)
                        sb.AddString("vertical-align: sub;");
                }
                break;
            case AttrCode::CharColor:
                if (withProps) declaration("color", CSSColorText(PaletteColor(FProps, value)));
                break;
            case AttrCode::CharBGColor:
                // A background already written for the whole holder must not be replaced by the
                // character background, as a later declaration of the same property wins in CSS.
                if (withProps && !backgroundWritten)
                    declaration("background-color", CSSColorText(PaletteColor(FProps, value)));
                break;
            case AttrCode::IndentLeft:
            case AttrCode::IndentRight:
            case AttrCode::SpaceBefore:
            case AttrCode::SpaceAfter: {
                // The spaces before and after become the top and bottom margins.
                const int32_t side = code == AttrCode::IndentLeft    ? 0
                                     : code == AttrCode::IndentRight ? 1
                                     : code == AttrCode::SpaceBefore ? 2
                                                                     : 3;
                margins[side] = value;
                marginSet[side] = true;
                break;
            }
            case AttrCode::IndentFirst:
                if (!withoutIndents) declaration("text-indent", Inches(value) + "in");
                break;
            case AttrCode::LineHeight:
                if (value != 0) declaration("line-height", std::to_string(value) + "%");
                break;
            case AttrCode::SpaceBetween:
                // The sign is dropped, so both 240 and -240 give "0.17in".
                if (value != 0) declaration("line-height", Inches(std::abs(value)) + "in");
                break;
            case AttrCode::Alignment: {
                static const char* const kAlign[] = {"left", "center", "right", "justify"};
                // A value outside the table writes nothing and is not used as an index.
                if (value >= 0 && value <= 3) declaration("text-align", kAlign[value]);
                break;
            }
            case AttrCode::VertAlignment: {
                static const char* const kVAlign[] = {"top", "middle", "bottom"};
                if (value >= 0 && value <= 2) declaration("vertical-align", kVAlign[value]);
                break;
            }
            case AttrCode::BorderFlags:
                borderFlags = value;
                break;
            case AttrCode::NextStyle:
            case AttrCode::UnresolvedStyle:
                sb.AddString(code == AttrCode::NextStyle ? "mso-style-next:" : "mso-style-parent:");
                AddQuotedAttrText(sb, ToAttrText(IndexToString(value)), false);
                sb.AddChar(';');
                break;
            default:
                // The subtraction below relies on the four padding codes being consecutive and in
                // the side order of the arrays.
                if (code >= AttrCode::PaddingLeft && code <= AttrCode::PaddingBottom) {
                    // PaddingLeft, PaddingRight, PaddingTop, PaddingBottom.
                    paddings[code - AttrCode::PaddingLeft] = value;
                    paddingSet[code - AttrCode::PaddingLeft] = true;
                }
                break;
        }
        // This reflects the latest entry alone; an entry that is merely collected, such as a
        // margin, sets it to false again.
        lastWrote = sb.Count != before;
    }
    if (lineEnd && lastWrote) sb.AddString("\r\n");
    // The four sides as one, two or four values when all are given, else
    // each given side on its own.
    auto box = [&](const char* name, const int32_t(&v)[4], const bool(&set)[4]) {
        const std::string prefix(name);
        if (set[0] && set[1] && set[2] && set[3]) {
            // With 720 at top and bottom and 1440 at left and right the result is "0.50in 1.00in";
            // with 720 on every side it is "0.50in". Otherwise the values follow the CSS order
            // top, right, bottom, left, which differs from the array order.
            const int32_t left = v[0], right = v[1], top = v[2], bottom = v[3];
            if (left == right && top == bottom) {
                if (left == top)
                    declaration(prefix, Inches(top) + "in");
                else
                    declaration(prefix, Inches(top) + "in " + Inches(left) + "in");
            } else {
                declaration(prefix, Inches(top) + "in " + Inches(right) + "in " + Inches(bottom) +
                                        "in " + Inches(left) + "in");
            }
            return;
        }
        static const char* const kSides[] = {"-left", "-right", "-top", "-bottom"};
        for (int32_t side = 0; side < 4; ++side)
            if (set[side]) declaration(prefix + kSides[side], Inches(v[side]) + "in");
    };
    // Leaving out the indents also leaves out the space before and after, since they share the
    // margin box.
    if (!withoutIndents) box("margin", margins, marginSet);
    box("padding", paddings, paddingSet);
    if (borders && borderFlags != 0) {
        // One common "border" declaration is possible only if all four sides are switched on and
        // agree in colour and width.
        bool allSame = (borderFlags & 0xF) == 0xF;
        const int32_t color = GetAttr(AttrCode::BorderColor, 0);
        const int32_t width = GetAttr(AttrCode::BorderWidth, 0);
        for (int32_t index = 0; index < 4 && allSame; ++index) {
            const TBorderCodes* b = BorderCodes(index);
            // A side without a value of its own falls back to the general one and so counts as
            // equal. With flags 0xF and just a general width of 20, the four sides are the same.
            allSame =
                GetAttr(b->ColorCode, color) == color && GetAttr(b->WidthCode, width) == width;
        }
        if (allSame) {
            // Any index would do here, as the sides have just been found equal.
            sb.AddString(WriteBorderCSS(std::string(), 1));
        } else {
            // The flag bits run left, top, right, bottom, unlike the margin arrays, so the two
            // side tables must not be swapped.
            static const char* const kSides[] = {"-left", "-top", "-right", "-bottom"};
            for (int32_t index = 0; index < 4; ++index)
                if ((borderFlags >> index) & 1) sb.AddString(WriteBorderCSS(kSides[index], index));
        }
    }
    return sb.GetString();
}

std::string TLXOTextStyle::WriteBorderCSS(const std::string& side, int32_t index) const {
    const std::string border = "border" + side;
    std::string css = border + "-style:solid;";
    const int32_t width = GetBorderWidth(index);
    // Width 15 is the smallest that is written in inches, as "0.01in". Anything thinner, including
    // 0, becomes one pixel so that the border stays visible.
    if (width > 14)
        css += border + "-width:" + Inches(width) + "in;";
    else
        css += border + "-width:1px;";
    css += border + "-color:" + CSSColorText(GetBorderColor(index)) + ";";
    return css;
}

// ---------------------------------------------------------------------------
// Character-attribute text of an attribute interface

namespace {

std::string WriteCharAttrText(TLXOAbstractCharAttrInterface& attrs, bool raw, bool shortNames,
                              int32_t lastCode) {
    // The interface is refreshed first, so the loop below reads its current attributes.
    attrs.ReadAttrs(false);
    TLXORTFProps* props = attrs.GetRTFProps();
    TLXOStringBuilder sb(kAttrTextCapacity, kAttrTextCodePage);
    for (int32_t code = 1; code <= lastCode; ++code) {
        int32_t value = 0;
        if (!attrs.GetAttr(code, value)) continue;
        // The named form uses info without a null test, so each code up to lastCode must have an
        // entry in the code table.
        const TAttrCodeInfo* info = AttrCodeInfo(code);
        if (raw) {
            sb.AddNameValue("P" + std::to_string(code), value);
            continue;
        }
        sb.AddString(shortNames ? info->ShortName : info->LongName);
        sb.AddChar(':');
        if (code == AttrCode::CharFont) {
            AddQuotedAttrText(sb, props ? props->GetFontName(value) : std::string(), false);
        } else if (std::string_view(info->LongName).find("Color") != std::string_view::npos) {
            sb.AddString(AttrColorText(attrs.GetColorOf(code)));
        } else {
            sb.AddInteger(value);
        }
        sb.AddChar(';');
    }
    return sb.GetString();
}

// Codes the character-attribute text looks names up among.
constexpr int32_t kCharTextHighestCode = 127;
constexpr int32_t kDefaultFontSize = 1100;  // 11 points

}  // namespace

std::string GetCharAttrText(TLXOAbstractCharAttrInterface& attrs, bool raw, bool shortNames) {
    return WriteCharAttrText(attrs, raw, shortNames, 16);
}

std::string GetCharAttrTextShort(TLXOAbstractCharAttrInterface& attrs, bool shortNames) {
    return WriteCharAttrText(attrs, false, shortNames, 15);
}

void SetCharAttrText(TLXOAbstractCharAttrInterface& attrs, const std::string& text,
                     bool mergeStyleBits, bool shortNames) {
    attrs.BeginUpdate();
    try {
        if (!mergeStyleBits) attrs.Clear();
        // Mask and on bits may come in either order, so they are gathered here and settled after
        // the last item.
        bool maskRead = false;
        bool onRead = false;
        int32_t mask = 0;
        int32_t on = 0;
        TLXORTFProps* props = attrs.GetRTFProps();
        ForEachAttrItem(text, [&](const TAttrTextItem& item) {
            const std::string_view name = item.Name;
            if (item.Form == TAttrItemForm::Quoted) {
                if (name == "CharFont" || name == "cF") {
                    const int32_t font = props ? props->GetFontNr(std::string(item.Text)) : -1;
                    if (font >= 0) attrs.SetAttr(AttrCode::CharFont, font);
                } else if (name == "CharFontSize" || name == "cS") {
                    // A quoted size that is not a whole number still sets a size, namely the
                    // default of 11 points.
                    int32_t size = 0;
                    if (!ParseWholeInt32(item.Text, size)) size = kDefaultFontSize;
                    attrs.SetAttr(AttrCode::CharFontSize, size);
                } else if (name == "CharColor" || name == "cC") {
                    attrs.SetAttrColorName(AttrCode::CharColor, std::string(item.Text));
                } else if (name == "CharBGColor" || name == "cBC") {
                    attrs.SetAttrColorName(AttrCode::CharBGColor, std::string(item.Text));
                }
                return;
            }
            const int32_t raw = RawAttrCode(name);
            const int32_t code =
                raw >= 0 ? raw : FindAttrCode(name, shortNames, kCharTextHighestCode);
            // Both an unusable raw code and an unknown name give 0.
            if (code == 0) return;
            if (item.Form == TAttrItemForm::Plain) {
                attrs.SetAttrColorName(code, std::string(item.Text));
                return;
            }
            // "CharStyleON:0;" is skipped here too, so onRead stays false; the mask rule after the
            // loop makes up for it.
            if (item.Number == 0) return;
            if (code == AttrCode::CharStyleMask) {
                mask = item.Number;
                maskRead = true;
                if (!mergeStyleBits) attrs.SetAttr(code, item.Number);
            } else if (code == AttrCode::CharStyleON) {
                on = item.Number;
                onRead = true;
                if (!mergeStyleBits) attrs.SetAttr(code, item.Number);
            } else {
                attrs.SetAttr(code, item.Number);
            }
        });
        const uint16_t onBits = static_cast<uint16_t>(on);
        if (!mergeStyleBits) {
            // On bits without a mask decide just themselves, so the mask takes the same bits.
            if (!maskRead && onRead) attrs.SetAttr(AttrCode::CharStyleMask, on);
            // A mask alone means that its bits are off. "CharStyleMask:1;CharStyleON:0;" ends with
            // mask 1 and on 0, which is an explicit "not bold".
            if (maskRead) attrs.SetAttr(AttrCode::CharStyleON, on);
        } else if (!maskRead) {
            // Nothing read leaves the style bits alone.
            if (onRead) attrs.SetStyleBits(onBits, onBits);
        } else if (mask != 0) {
            // A mask of 3 with on bits 1 switches bold on and italic off and leaves the other
            // style bits as they were.
            attrs.SetStyleBits(static_cast<uint16_t>(mask), onBits);
        }
    } catch (...) {
        // The update opened above must be closed on this path as well, before the exception goes
        // on to the caller.
        attrs.EndUpdate();
        throw;
    }
    attrs.EndUpdate();
}

}  // namespace richtext
