// Fuzzing the page texts a stored page carries: a section page setup's
// key:value text and a label definition's hexadecimal text. Any bytes leave
// every value inside its field, and what is written back reads the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "richtext/model/labeldef.h"
#include "richtext/model/pagesetup.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

void CheckSectionText(const std::string& Text) {
    richtext::TLXORTFSectionProps Section(nullptr, nullptr);
    Section.SetPropsText(Text);
    const richtext::TLXOPageLayout& L = Section.Layout();
    for (int32_t V : {L.paperw, L.paperh, L.margl, L.margr, L.margt, L.margb, L.deftabstop,
                      L.marg_header, L.marg_footer})
        Check(V >= -richtext::kMaxPageLength && V <= richtext::kMaxPageLength);
    Check(L.landscape <= 1 && L.marginmirror <= 1);
    Check(L.titlepage == 0 && L.facingpages == 0);
    const std::string Written = Section.GetPropsText();
    richtext::TLXORTFSectionProps Copy(nullptr, nullptr);
    Copy.SetPropsText(Written);
    Check(Copy.GetPropsText() == Written);
    Check(Copy.Select() == 0xFF);
}

void CheckLabelText(const std::u16string& Text) {
    richtext::TLXOLabelDef Def(nullptr);
    Def.SetDefinitionText(Text);
    const richtext::TLXOLabelRecord& R = Def.Definition();
    Check(R.Unit == 0);  // a new definition measures in centimetres and keeps its unit
    for (float V : {R.LeftMargin, R.RightMargin, R.TopMargin, R.BottomMargin, R.HorizontalGap,
                    R.VerticalGap, R.SheetWidth, R.SheetHeight, R.Padding})
        Check(std::isfinite(V));
    const std::u16string Written = Def.GetDefinitionText();
    Check(Written.size() == Def.LabelName().size() + 81);
    richtext::TLXOLabelDef Copy(nullptr);
    Copy.SetDefinitionText(Written);
    Check(Copy.GetDefinitionText() == Written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    CheckSectionText(Text);
    // Label texts as 8-bit characters and as pairs of bytes.
    std::u16string Narrow;
    for (uint8_t C : Text) Narrow += static_cast<char16_t>(C);
    CheckLabelText(Narrow);
    std::u16string Wide;
    for (size_t I = 0; I + 1 < Size; I += 2)
        Wide += static_cast<char16_t>(Data[I] | (Data[I + 1] << 8));
    CheckLabelText(Wide);
    return 0;
}
