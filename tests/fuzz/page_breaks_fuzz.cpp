// Fuzzing where paragraphs go on pages with what stored pages may hold: any
// page size, forced breaks before and after, sections that restart page and
// outline numbering, keep together and keep with next (classic, for headings
// and with look-ahead), widows and orphans, report bands nested in each
// other, label sheets and any of the keep options. A complete pass and a
// partial pass end without a crash, an overflow or endless pages, and every
// line of a paragraph lies within its text. Every page is then painted onto
// a recording canvas, on the desktop and for the printer.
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
#include "richtext/model/labeldef.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "tests/fuzz/fuzz_reader.h"
#include "tests/fuzz/layout_checks.h"

namespace {

using fuzzing::Check;
using fuzzing::TReader;

// The keep options and the options of the spacing at a page top.
constexpr richtext::TLXOFormatOptionEx kOptions[] = {
    richtext::TLXOFormatOptionEx::lxoDontIgnoreSpacebeforeOnTopOfPage,
    richtext::TLXOFormatOptionEx::lxofIgnoreKeep,
    richtext::TLXOFormatOptionEx::lxofIgnoreKeepN,
    richtext::TLXOFormatOptionEx::lxofNewKeepNSupport,
    richtext::TLXOFormatOptionEx::lxofDontIgnoreKeepNInTable,
    richtext::TLXOFormatOptionEx::lxofAvoidWidows,
    richtext::TLXOFormatOptionEx::lxofAvoidOrphans,
    richtext::TLXOFormatOptionEx::lxofKeepOutlineWithNext,
    richtext::TLXOFormatOptionEx::lxofSectionsRestartPageNumbers,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace richtext;
    TReader in{Data, Size};
    fuzzing::TLayoutDoc d(true);
    TLXORTFDataBlock* body = d.Body;
    TLXORTFDataCollection* doc = d.Doc;
    d.PageSetUp(in, 20000, 8000, 500, false);
    const uint16_t options = in.Word();
    for (size_t k = 0; k < sizeof kOptions / sizeof kOptions[0]; ++k)
        if (options & (1u << k)) doc->FormatOptionsEx.Include(kOptions[k]);
    if (options & 0x8000) doc->LabelDef()->SetActive(true);
    doc->OutlineKeepLines = in.Byte() % 6 - 1;
    std::vector<uint32_t> sections;
    for (int32_t i = in.Byte() % 3; i > 0; --i) {
        uint32_t id = 0;
        doc->NewSection(id)->SetSelect(in.Byte());
        sections.push_back(id);
    }

    const uint32_t word = d.Look(200 + in.Word() % 6000);

    // Paragraphs at the top level or as children of the paragraph before
    // (bands hold their children).
    std::vector<TParagraph*> made;
    const int32_t paragraphs = 1 + in.Byte() % 40;
    for (int32_t n = 0; n < paragraphs && in.More(); ++n) {
        const uint8_t how = in.Byte();
        TParagraph* p = nullptr;
        if (n == 0)
            p = body->GetFirstPar();
        else if ((how & 3) == 3 && !made.empty())
            p = made[in.Byte() % made.size()]->AppendChild(new TParagraph(body));
        else
            p = body->AppendParagraph(nullptr, nullptr);
        made.push_back(p);
        std::u16string text(static_cast<size_t>(in.Byte() % 120), u'x');
        for (size_t i = 0; i < text.size(); i += 1 + in.Byte() % 8) text[i] = u' ';
        p->SetText(text, word);
        p->SetParEndWord(word);
        const uint8_t type = in.Byte();
        if (type >= 11 && type <= 14) p->SetParType(type);
        const uint8_t flags = in.Byte();
        if (flags & 1) p->State().Include(kParPageBreak);
        if ((flags & 2) && !sections.empty()) {
            p->State().Include(kParSectionStart);
            p->SectionID = sections[in.Byte() % sections.size()];
        }
        if (flags & 4) p->State().Include(kParRestartPageNumbers);
        if (flags & 8) p->SetAttr(AttrCode::ParKeep, 1);
        if (flags & 16) p->SetAttr(AttrCode::ParKeepN, 1);
        if (flags & 32) p->SetAttr(160, 1);
        if (flags & 64) p->SetAttr(127, in.Word());
        if (flags & 128) p->SetAttr(AttrCode::SpaceBefore, in.Word());
        if (how & 4) p->State().Include(kParHiddenRow);
        p->State().Include(kParChanged);
    }

    auto pass = [&](int32_t from, int32_t to) { fuzzing::FormatAndCheckPages(body, from, to); };
    pass(0, -1);
    pass(in.Byte() % 4, in.Byte() % 6);
    fuzzing::PaintEveryPage(d.Engine, in);
    return 0;
}
