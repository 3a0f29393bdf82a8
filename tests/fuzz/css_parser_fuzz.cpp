// Fuzzing the CSS parser: any text parses as a style sheet and as a style
// attribute; every rule, declaration and value gives its text forms, and
// every rule maps onto a fresh text style and a fresh character attribute
// record, as a paragraph rule and as a character rule. Values the
// attributes cannot hold are clamped, never wrapped.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "richtext/formats/css.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/docprops.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_undo_document.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

void TextForms(const richtext::TLXOCSSParserStyle& Rule) {
    for (int32_t D = 0; D < Rule.DeclarationCount(); ++D) {
        const richtext::TLXOCSSParserStyleElement* E = Rule.GetDeclaration(D);
        Check(E != nullptr);
        Check(E->Property >= 0 && E->Property <= richtext::kCSSPropertyCount);
        (void)E->AsText();
        (void)E->AsList(true);
        (void)E->ValueText("");
        (void)E->ValueColor(0);
        for (int32_t A = 0; A < E->AtomCount(); ++A) {
            const richtext::TLXOCSSParserAtom* Atom = E->GetAtom(A);
            Check(Atom->Kind >= richtext::CSSAtom::Unknown && Atom->Kind <= richtext::CSSAtom::URL);
            (void)Atom->AsCSS();
            (void)Atom->AsText();
            const platform::TColor Color = Atom->AsColor();
            Check(Color == richtext::TLXOCSSParserAtom::kNoColor || Color <= 0xFFFFFF);
            for (int32_t Mode = 0; Mode < 2; ++Mode) {
                const int32_t Twips = Atom->ToTwips(Mode);
                Check(Twips >= -(1 << 30) && Twips <= (1 << 30));
            }
            try {
                (void)Atom->AsInteger();
            } catch (const platform::Exception&) {
            }
        }
    }
}

void Mappings(richtext::testing::TUndoBodySetup& Setup, richtext::TLXOCSSParserStyleLXO& Rule) {
    for (bool CharRule : {false, true}) {
        Rule.CharRule = CharRule;
        richtext::TLXOTextStyle Style(&Setup.props);
        richtext::ApplyCSSToStyle(Rule, &Setup.props, &Style, 2);
        for (uint32_t Entry : Style.Attrs()) {
            const int32_t Value = richtext::AttrEntryValue(Entry);
            Check(Value >= richtext::kAttrValueMin && Value <= richtext::kAttrValueMax);
        }
        richtext::ApplyCSSToStyle(Rule, &Setup.props, Setup.body->FirstPar, 0);
        richtext::TLXOCharAttrEntry Record;
        richtext::ApplyCSSToCharAttr(Rule, &Setup.props, Record);
        // What the record holds is kept as a character attribute set.
        if (Record.Mask != 0) Check(Setup.props.AttrCache().AddEntry(Record) > 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    auto Setup = std::make_unique<richtext::testing::TUndoBodySetup>();
    Setup->body->GetFirstPar();
    richtext::TLXOCSSParser Parser(&richtext::MakeCSSRule<richtext::TLXOCSSParserStyleLXO>,
                                   nullptr);
    (void)Parser.Parse(Text);
    for (int32_t R = 0; R < Parser.RuleCount(); ++R) {
        auto* Rule = dynamic_cast<richtext::TLXOCSSParserStyleLXO*>(Parser.GetRule(R));
        Check(Rule != nullptr);
        TextForms(*Rule);
        Mappings(*Setup, *Rule);
    }
    richtext::TLXOCSSParserStyleLXO Attribute(nullptr);
    Attribute.ParseDeclarations(Text);
    TextForms(Attribute);
    Mappings(*Setup, Attribute);
    return 0;
}
