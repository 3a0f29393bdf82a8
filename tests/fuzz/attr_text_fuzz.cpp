// Fuzzing the attribute texts of stored pages: any bytes read into an
// attribute holder (with and without a style element) or into a character
// attribute interface leave codes, values and tab stops inside their fields,
// and what is written back reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "richtext/model/attrholder.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/attrtext.h"
#include "tests/support/richtext_style_doubles.h"

namespace {

using richtext::TLXOTextStyle;

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// The document's tables: a style sheet with one named style.
struct Tables {
    richtext::testing::TTestProps Props;
    richtext::testing::TTestStyleSheet Sheet;
    Tables() {
        Props.Sheet = &Sheet;
        Sheet.SetProps(&Props);
        Sheet.Add(101, &Props, "Heading 1");
    }
};

// Every stop inside the packed word's range, each position once.
void CheckTabs(const TLXOTextStyle& H) {
    for (int32_t I = 0; I < H.TabCount(); ++I) {
        const uint32_t T = H.Tabs()[static_cast<size_t>(I)];
        Check(richtext::TabStopPos(T) >= richtext::kTabPosMin &&
              richtext::TabStopPos(T) <= richtext::kTabPosMax);
        for (int32_t J = 0; J < I; ++J)
            Check(!richtext::SameTabPos(T, H.Tabs()[static_cast<size_t>(J)]));
    }
}

// The entries a raw text carries: all but the two string codes kept for the
// style sheet.
std::string RawEntries(const TLXOTextStyle& H) {
    TLXOTextStyle Copy(H.Props());
    for (uint32_t E : H.Attrs()) {
        const uint8_t Code = richtext::AttrEntryCode(E);
        if (Code != richtext::AttrCode::NextStyle && Code != richtext::AttrCode::UnresolvedStyle)
            Copy.SetAttr(Code, richtext::AttrEntryValue(E));
    }
    return Copy.WriteAttrString(false, false, false, true, true);
}

void CheckHolder(Tables& T, TLXOTextStyle& H) {
    for (uint32_t E : H.Attrs()) Check(richtext::AttrEntryCode(E) != 0);
    CheckTabs(H);
    // The raw form is exact.
    const std::string Raw = H.WriteAttrString(false, true, false, true, true);
    TLXOTextStyle Back(&T.Props);
    Back.ReadAttrString(Raw, false, false);
    Check(RawEntries(Back) == RawEntries(H));
    Check(Back.TabsEqual(&H));
    // The named forms settle after one reading: names and values that the
    // tables translate read back as they were written.
    for (bool Short : {false, true}) {
        const std::string Once = H.WriteAttrString(true, true, Short, false, true);
        TLXOTextStyle Second(&T.Props);
        Second.ReadAttrString(Once, false, Short);
        CheckTabs(Second);
        const std::string Twice = Second.WriteAttrString(true, true, Short, false, true);
        TLXOTextStyle Third(&T.Props);
        Third.ReadAttrString(Twice, false, Short);
        Check(Third.WriteAttrString(true, true, Short, false, true) == Twice);
    }
    (void)H.WriteCSS(true, true, true, false);
}

// Every slot without its mask bit holds 0.
void CheckEntry(const richtext::TLXOCharAttrEntry& E) {
    for (int32_t Code = 1; Code <= 16; ++Code)
        if (!E.Has(Code)) Check(E.Slot(Code) == 0);
}

void CheckCharText(Tables& T, const std::string& Text) {
    for (bool Merge : {false, true})
        for (bool Short : {false, true}) {
            richtext::TLXOStoredCharAttrInterface Attrs(&T.Props);
            Attrs.SetStyleBits(3, 1);
            richtext::SetCharAttrText(Attrs, Text, Merge, Short);
            CheckEntry(Attrs.Entry());
            for (bool Raw : {false, true}) {
                const std::string Once = richtext::GetCharAttrText(Attrs, Raw, Short);
                richtext::TLXOStoredCharAttrInterface Second(&T.Props);
                richtext::SetCharAttrText(Second, Once, false, Short);
                CheckEntry(Second.Entry());
                const std::string Twice = richtext::GetCharAttrText(Second, Raw, Short);
                richtext::TLXOStoredCharAttrInterface Third(&T.Props);
                richtext::SetCharAttrText(Third, Twice, false, Short);
                Check(richtext::GetCharAttrText(Third, Raw, Short) == Twice);
            }
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    Tables T;
    for (bool Short : {false, true}) {
        TLXOTextStyle H(&T.Props);
        H.ReadAttrString(Text, false, Short);
        CheckHolder(T, H);
        H.ReadAttrString(Text, true, Short);
        CheckHolder(T, H);
    }
    richtext::testing::TTestNumbering Numbering;
    richtext::TLXORTFNumberingStyle& Style = Numbering.Add(102, &T.Props);
    Style.TextStyle()->ReadAttrStringEx(&Style, Text, false, true);
    Check(Style.LevelInGroup >= 0);
    richtext::TLXORTFStyleElement& Body = T.Sheet.Add(103, &T.Props, "Body");
    Body.TextStyle()->ReadAttrStringEx(&Body, Text, false, false);
    CheckHolder(T, *Body.TextStyle());
    CheckHolder(T, *Style.TextStyle());
    CheckCharText(T, Text);
    return 0;
}
