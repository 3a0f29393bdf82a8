// Fuzzing the spell pass with what stored pages may hold: any letters,
// blanks, punctuation and hidden characters, preset mark bits, pairs of
// ignored and other kinds opening and closing anywhere, the typing caret
// anywhere, and a word-check call-back that answers any flags, hyphen
// tables and replacements. The pass ends, hands over only non-empty words
// and leaves the caret inside its paragraph.
#include <cstddef>
#include <cstdint>
#include <string>

#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/fuzz/fuzz_reader.h"

namespace {

using fuzzing::Check;
using fuzzing::TReader;
using E = richtext::TLXORTFEnginePaint;

const char16_t kAlphabet[] = u"ab  ,'t\u00E9\u2014x";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 4096) return 0;
    TReader in{Data, Size};
    E engine(nullptr);
    richtext::TLXORTFDataBlock* body = engine.GetBodyBlock();
    richtext::TLXORTFDataCollection* doc = engine.GetRTFData();
    richtext::TLXORTFProps* props = doc->DocumentProps();
    richtext::TLXOCharAttrEntry plain, hidden;
    plain.SetSlot(3, 1200);
    hidden.SetSlot(3, 1200);
    const uint16_t hiddenBit = 1u << static_cast<int>(richtext::TOneWrtStyle::afsHidden);
    hidden.SetSlot(6, hiddenBit);
    hidden.SetSlot(7, hiddenBit);
    const uint32_t words[2] = {static_cast<uint32_t>(props->AttrCache().AddEntry(plain)),
                               static_cast<uint32_t>(props->AttrCache().AddEntry(hidden))};
    // The characters, each plain or hidden with preset mark bits 24 to 27.
    richtext::TParagraph* par = body->GetFirstPar();
    std::u16string text;
    const int32_t count = in.Byte() % 80;
    for (int32_t i = 0; i < count; ++i)
        text.push_back(kAlphabet[in.Byte() % (sizeof(kAlphabet) / sizeof(char16_t) - 1)]);
    par->SetText(text, words[0]);
    for (int32_t i = 0; i < par->Count(); ++i) {
        const uint8_t b = in.Byte();
        par->SetWordAt(i, words[b & 1] | (static_cast<uint32_t>(b >> 4) << 24));
    }
    // Pairs and single ends of any kind.
    const int32_t objects = in.Byte() % 8;
    for (int32_t k = 0; k < objects; ++k) {
        const auto kind = static_cast<richtext::TLXOTextObjType>(in.Byte() % 14);
        const uint8_t how = in.Byte();
        par->InsertNewObject(in.Byte() % (par->Count() + 1), kind, words[how & 1], how & 2,
                             how & 4);
    }
    if (in.Byte() & 1) par->SetAttr(127, in.Byte());
    engine.SpellIgnoredForObj = platform::TSet<richtext::TLXOTextObjType, 16>::FromMask(in.Word());
    // The caret and the typed paragraph.
    richtext::TLXORTFDataCursor* cursor = engine.GetCursor();
    cursor->SetActivePar(par);
    cursor->CaretPos = in.Byte() % (par->Count() + 1);
    if (in.Byte() & 1) engine.SetLastTypedPar(par);
    int32_t calls = 0;
    engine.OnSpellCheckWord = [&](E*, std::u16string& word, uint8_t& result,
                                  E::TLXOHyphenTable& table, richtext::TParagraph* p,
                                  int32_t start) {
        Check(!word.empty() && p == par && start >= 0 && start < par->Count());
        Check(++calls < 100000);
        result = in.Byte();
        if (result & E::kSpellHyphens)
            for (uint8_t& h : table) h = in.Byte() % 24;
        if (result & E::kSpellReplace) {
            word.clear();
            const int32_t n = in.Byte() % 12;
            for (int32_t i = 0; i < n; ++i)
                word.push_back(kAlphabet[in.Byte() % (sizeof(kAlphabet) / sizeof(char16_t) - 1)]);
        }
    };
    for (int32_t pass = 0; pass < 3; ++pass) {
        engine.SpellCheckParagraph(par, in.Byte() & 1);
        Check(cursor->CaretPos >= 0 && cursor->CaretPos <= par->Count());
    }
    engine.SpellCheckEditedPar();
    Check(!engine.SpellPending && engine.LastTypedPar() == nullptr);
    Check(cursor->CaretPos >= 0 && cursor->CaretPos <= par->Count());
    return 0;
}
