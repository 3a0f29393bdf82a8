// Fuzzing character measuring and paint attributes with what stored pages
// may hold: any attribute entries (font indices outside the table, any size,
// charset and letter spacing), any characters, text objects of any kind,
// mode and size, and any font scale and engine options. Measuring and
// SelectCharFont give bounded metrics, take the measuring lock as often as
// they leave it, and never crash or overflow.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/fixed/fixed.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/fuzz/fuzz_reader.h"

namespace {

using fuzzing::Check;
using fuzzing::TReader;

class TCountingEngine : public richtext::TLXORTFEnginePaint {
  public:
    TCountingEngine() : TLXORTFEnginePaint(nullptr) {}
    void EnterMeasureLock() override {
        TLXORTFEnginePaint::EnterMeasureLock();
        ++Depth;
    }
    void LeaveMeasureLock() override {
        --Depth;
        TLXORTFEnginePaint::LeaveMeasureLock();
    }
    int32_t Depth = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TReader in{Data, Size};
    TCountingEngine engine;
    richtext::TLXORTFDataBlock* body = engine.GetBodyBlock();
    richtext::TLXORTFDataCollection* doc = engine.GetRTFData();
    richtext::TLXORTFProps* props = doc->DocumentProps();
    // Options and scale.
    const uint8_t options = in.Byte();
    engine.ShowMergeFieldNames = options & 1;
    if (options & 2) doc->FormatOptionsEx2.Include(richtext::TLXOFormatOptionEx2::lxofUseKerning);
    if (options & 4) engine.SetViewOptionsEx({richtext::TLXOViewOptionEx::lxoUnderlineWebLinks});
    doc->HiddenStyles = in.Word();
    doc->Resizing = in.Int() % 100000;
    // Up to eight entries of any slots.
    std::vector<uint32_t> words{0};
    const int32_t entries = in.Byte() % 9;
    for (int32_t e = 0; e < entries; ++e) {
        richtext::TLXOCharAttrEntry entry;
        const uint16_t mask = in.Word();
        for (int32_t code = 1; code <= 16; ++code)
            if (mask & (1u << (code - 1))) entry.SetSlot(code, in.Word());
        words.push_back(static_cast<uint32_t>(props->AttrCache().AddEntry(entry)));
    }
    // The characters, each with one of the entries and flag bits.
    richtext::TParagraph* par = body->GetFirstPar();
    par->HotMaskAtStart = in.Word();
    std::u16string text;
    std::vector<uint32_t> charWords;
    const int32_t count = in.Byte() % 64;
    for (int32_t i = 0; i < count && in.More(); ++i) {
        text.push_back(static_cast<char16_t>(in.Word()));
        const uint8_t pick = in.Byte();
        charWords.push_back(words[pick % words.size()] | (static_cast<uint32_t>(in.Byte()) << 24));
    }
    par->SetText(text, 0);
    for (size_t i = 0; i < charWords.size(); ++i)
        par->SetWordAt(static_cast<int32_t>(i), charWords[i]);
    par->SetParEndWord(words[in.Byte() % words.size()]);
    // Objects of any kind, mode and size.
    const int32_t objects = in.Byte() % 6;
    for (int32_t k = 0; k < objects; ++k) {
        const auto kind = static_cast<richtext::TLXOTextObjType>(in.Byte() % 14);
        richtext::TLXOTextObj* obj =
            par->InsertNewObject(in.Byte() % (par->Count() + 1), kind,
                                 words[in.Byte() % words.size()], in.Byte() & 1, in.Byte() & 1);
        if (!obj) continue;
        obj->Width = in.Int();
        obj->Height = in.Int();
        if (in.Byte() & 1) obj->Mode.Include(richtext::TLXOTextObjMode::lxomAnchorPar);
        obj->Name = std::string(in.Byte() % 8, static_cast<char>(in.Byte()));
    }
    par->SetParType(in.Byte() % 16);
    const int32_t from = in.Int(), to = in.Int();
    engine.MeasureParagraph(body, par, from, to);
    Check(engine.Depth == 0);
    engine.MeasureParagraph(body, par, 0, INT32_MAX);
    Check(engine.Depth == 0);
    platform::TFixedCanvas canvas(600, 600);
    for (int32_t i = -1; i <= par->Count(); ++i) {
        richtext::TLXOPaintExtraParams params;
        engine.SelectCharFont(par, i, i >= 0 && i < par->Count() ? par->Text()[i] : u' ', true,
                              (i & 1) != 0, nullptr, params, (i & 2) != 0, (i & 4) != 0, canvas);
        Check(engine.Depth == 0);
    }
    return 0;
}
