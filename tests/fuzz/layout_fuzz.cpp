// Fuzzing page layout with what stored pages may hold: any page size and
// margins, paragraphs of any indents, spacing, line spacing, alignment,
// paddings, characters per line, tab stops and numbering, any characters
// (tabs, line feeds, signs, optional hyphens), objects of any kind, anchor
// and size, and any layout options. A complete pass and a partial pass end
// without a crash, an overflow or endless pages; every laid-out paragraph
// has lines, and every line record lies on its page's list. Every page is
// then painted onto a recording canvas, on the desktop and for the printer.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/object.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pages.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/fuzz/fuzz_reader.h"
#include "tests/fuzz/layout_checks.h"

namespace {

using fuzzing::Check;
using fuzzing::TReader;

// Characters worth breaking lines at, and some others.
constexpr char16_t kAlphabet[] = u"xM \t\n-+.,1250iW\x00a0";

// Paragraph codes the layout reads.
constexpr uint8_t kCodes[] = {17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 91, 125, 159, 162};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace richtext;
    TReader in{Data, Size};
    fuzzing::TLayoutDoc d(false);
    TLXORTFDataBlock* body = d.Body;
    TLXORTFDataCollection* doc = d.Doc;
    TLXORTFProps* props = d.Props;

    // Page set-up: small pages make many pages; sizes stay below a metre.
    d.PageSetUp(in, 30000, 20000, 2000, true);
    TTextHeader* header = doc->Header();
    header->SetDefaultTabstop(in.Word() % 5000 - 100);
    header->DecimalTabChar = in.Byte();
    doc->FormatOptions = TLXOFormatOptions::FromMask(static_cast<uint32_t>(in.Int()));
    doc->FormatOptionsEx = TLXOFormatOptionsEx::FromMask(in.Byte() & 0x7F);
    doc->SetCharLimit(in.Byte() % 40);
    if (in.Byte() & 1) {
        doc->OnHyphenate = [&in](TLXORTFDataBlock*, TParagraph*, int32_t, int32_t, uint8_t* offsets,
                                 int32_t& count) {
            count = in.Int();
            for (int i = 0; i < 16; ++i) offsets[i] = in.Byte();
        };
    }

    // Two looks: 12 points and any size.
    const uint32_t words[2] = {d.Look(1200), d.Look(in.Word() % 20000)};
    const int32_t list = props->NumberStyles()->FindOrAddNumberStyle(
        TLXONumberStyle::lxo_1, "", ".", "", 0, 0, false, in.Word() % 2000, 0);

    const int32_t paragraphs = 1 + in.Byte() % 12;
    for (int32_t n = 0; n < paragraphs && in.More(); ++n) {
        TParagraph* p = n == 0 ? body->GetFirstPar() : body->AppendParagraph(nullptr, nullptr);
        std::u16string text;
        std::vector<uint32_t> charWords;
        const int32_t count = in.Byte() % 48;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t b = in.Byte();
            text.push_back(kAlphabet[b % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)]);
            charWords.push_back(words[(b >> 5) & 1] | ((b & 0x80) ? kAttrWordOptionalHyphen : 0));
        }
        p->SetText(text, words[0]);
        for (size_t i = 0; i < charWords.size(); ++i)
            p->SetWordAt(static_cast<int32_t>(i), charWords[i]);
        p->SetParEndWord(words[in.Byte() & 1]);
        const uint16_t codes = in.Word();
        for (size_t k = 0; k < sizeof kCodes; ++k)
            if (codes & (1u << k)) p->SetAttr(kCodes[k], in.Int() % 100000);
        if (codes & 0x8000) p->SetAttr(AttrCode::NumberStyle, list);
        const int32_t tabs = in.Byte() % 4;
        for (int32_t t = 0; t < tabs; ++t)
            p->TabAdd(in.Word(), static_cast<TTabKind>(in.Byte() % 5), 0, 0);
        const uint8_t state = in.Byte();
        if (state & 1) p->State().Include(kParCell);
        if (state & 2) p->State().Include(kParHidden);
        if (state & 4) p->State().Include(22);
        if (state & 8) p->State().Include(9);
        const int32_t objects = in.Byte() % 3;
        for (int32_t k = 0; k < objects; ++k) {
            const auto kind = static_cast<TLXOTextObjType>(in.Byte() % 14);
            TLXOTextObj* obj =
                p->InsertNewObject(in.Byte() % (p->Count() + 1), kind, words[0], false, false);
            if (!obj) continue;
            obj->Width = in.Int() % 200000;
            obj->Height = in.Int() % 200000;
            obj->RelX = in.Int() % 200000;
            obj->RelY = in.Int() % 200000;
            obj->Wrap = in.Byte() % 8;
            const uint8_t mode = in.Byte();
            if (mode & 1) obj->Mode.Include(TLXOTextObjMode::lxomAnchorPar);
            if (mode & 2) obj->Mode.Include(TLXOTextObjMode::lxomAnchorPage);
            if (mode & 4) obj->Mode.Include(TLXOTextObjMode::lxomAlignRight);
            if (mode & 8) obj->Mode.Include(TLXOTextObjMode::lxomAlignCenter);
            if (mode & 16) obj->Mode.Include(TLXOTextObjMode::lxomInMargin);
        }
        p->State().Include(kParChanged);
    }

    auto pass = [&](int32_t from, int32_t to) { fuzzing::FormatAndCheckPages(body, from, to); };
    pass(0, -1);
    pass(in.Byte() % 4, in.Byte() % 6);
    fuzzing::PaintEveryPage(d.Engine, in);
    return 0;
}
