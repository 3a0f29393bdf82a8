// Fuzzing the style-sheet texts of stored pages: any bytes read into a
// paragraph style sheet (replacing and merging) and into numbering styles
// raise nothing but the numbering name rule, leave every base style
// resolved and free of circles, and settle after one writing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/system/object.h"
#include "richtext/model/numbering.h"
#include "richtext/model/stylesheet.h"
#include "tests/support/richtext_style_doubles.h"

namespace {

using richtext::TLXORTFStyleCollection;

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// Base styles name existing styles without a circle; no name is pending.
void CheckStyles(TLXORTFStyleCollection& Styles, TLXORTFStyleCollection& Sheet) {
    int32_t Defaults = 0;
    for (int32_t I = 0; I < Styles.Count(); ++I) {
        richtext::TLXORTFStyleElement* Style = Styles.ElementAt(I);
        const richtext::TLXOTextStyle* Holder = Style->TextStyle();
        std::u16string Pending;
        Check(!Holder->GetAttrString(richtext::AttrCode::UnresolvedStyle, Pending));
        if (Holder->StyleID() != 0) {
            Check(Sheet.FindByID(Holder->StyleID()) != nullptr);
            Check(Sheet.CheckStyleChain(Holder, Holder->StyleID()) == 0);
        }
        if (Style->IsDefault()) ++Defaults;
        Check(Style->LevelInGroup >= 0);
        (void)Style->GetDisplayName();
    }
    // Paragraph styles have numbers of their own; numbering styles may share.
    if (&Styles == &Sheet) Check(Defaults <= 1);
}

// Reading what was written and writing it again gives the same text once
// the first reading has settled names that cannot be written back.
void CheckSettles(TLXORTFStyleCollection& Styles, bool Numbering) {
    const std::string Once = Styles.GetStyleSheetText();
    richtext::testing::TTestProps Props;
    TLXORTFStyleCollection* Other =
        Numbering ? static_cast<TLXORTFStyleCollection*>(Props.NumberStyles()) : Props.StyleSheet();
    Other->Clear();
    Other->SetStyleSheetText(Once, false, 0xFFFFFFFFu);
    const std::string Twice = Other->GetStyleSheetText();
    Other->SetStyleSheetText(Twice, false, 0xFFFFFFFFu);
    Check(Other->GetStyleSheetText() == Twice);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    richtext::testing::TTestProps Props;
    TLXORTFStyleCollection& Sheet = *Props.StyleSheet();
    Sheet.AddStyle("Heading 1", 1);
    Sheet.AddStyle("Body", 2)->SetIsDefault(true);
    for (bool Merge : {false, true}) {
        Sheet.SetStyleSheetText(Text, Merge, Merge ? 4u : 1u);
        CheckStyles(Sheet, Sheet);
    }
    CheckSettles(Sheet, false);

    richtext::TLXORTFNumberStyleCollection& Numbering = *Props.NumberStyles();
    for (bool Merge : {false, true}) {
        try {
            Numbering.SetStyleSheetText(Text, Merge, 0xFFFFFFFFu);
        } catch (const platform::Exception& E) {
            Check(std::strcmp(E.what(), "Numberstyle name does not start with NumSty_") == 0);
        }
        CheckStyles(Numbering, Sheet);
    }
    try {
        CheckSettles(Numbering, true);
    } catch (const platform::Exception&) {
        __builtin_trap();  // what was written must read
    }
    (void)Numbering.CollectOutlineGroup(1);
    return 0;
}
