// Fuzzing the page layout of tables as stored pages may hold them: tables
// of any shape nested to any depth, rows without cells, children that are
// no rows, merge and header/footer bits anywhere, widths and heights of any
// size and sign, page breaks and section starts of rows, floating objects,
// and any table and keep options. Passes end without a
// crash, an overflow or endless pages, and a pass over the repaired
// document gives the records of the pass before it. Every page is then
// painted onto a recording canvas, on the desktop and for the printer.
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
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/fuzz/fuzz_reader.h"
#include "tests/fuzz/layout_checks.h"

namespace {

using fuzzing::Check;
using fuzzing::TReader;
using richtext::TParagraph;

constexpr char16_t kAlphabet[] = u"xM \t\n-1i";
// Codes of tables, rows and cells the layout reads.
constexpr uint8_t kCodes[] = {24,  25,  26,  27,  30,  91,  93,  94,  104, 106, 107,
                              108, 109, 118, 119, 120, 121, 127, 174, 175, 176};
// State bits of tables, rows and cells.
constexpr int32_t kBits[] = {0, 1, 2, 9, 10, 12, 13, 14, 16, 17, 19, 20, 25, 27};

struct TBuilder {
    TReader& in;
    TParagraph* body;
    uint32_t word;
    std::vector<TParagraph*> all;

    void Fill(TParagraph* p) {
        std::u16string text;
        const int32_t n = in.Byte() % 24;
        for (int32_t i = 0; i < n; ++i)
            text.push_back(kAlphabet[in.Byte() % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)]);
        p->SetText(text, word);
        p->SetParEndWord(word);
        // A floating object the text and the tables after it flow around.
        const uint8_t object = in.Byte();
        if (object & 1) {
            if (richtext::TLXOTextObj* obj = p->InsertNewObject(
                    0, richtext::TLXOTextObjType::lxoobjImage, word, false, false)) {
                obj->Width = in.Word();
                obj->Height = in.Word();
                obj->RelX = in.Word();
                obj->RelY = in.Word();
                obj->Wrap = (object >> 1) % 8;
                obj->SetPositionMode((object >> 4) % 3);
            }
        }
        p->State().Include(richtext::kParChanged);
        all.push_back(p);
    }
    void Damage(TParagraph* p) {
        const uint32_t codes = static_cast<uint32_t>(in.Int());
        for (size_t k = 0; k < sizeof kCodes; ++k)
            if (codes & (1u << k)) p->SetAttr(kCodes[k], in.Int() % 40000);
        const uint16_t bits = in.Word();
        for (size_t k = 0; k < sizeof kBits / sizeof kBits[0]; ++k)
            if (bits & (1u << k)) p->State().Include(kBits[k]);
        // Section ids that may name no section, and the mark that fits a
        // table's width to the text area.
        if (bits & 0x4000) p->SectionID = in.Byte() % 4;
        if (bits & 0x8000) p->SetLayoutFlags(static_cast<uint16_t>(1u << 14));
    }
    // A table after (or, in a cell, inside) Anchor.
    TParagraph* Table(TParagraph* anchor) {
        TParagraph* table = TParagraph::CreateTable(anchor);
        if (!table) return nullptr;
        all.push_back(table);
        if (in.Byte() & 1) Damage(table);
        const int32_t rows = in.Byte() % 6;
        for (int32_t r = 0; r < rows; ++r) {
            richtext::TLXOTableRowStyle* b = table->BeginRow(nullptr, true);
            const int32_t cells = in.Byte() % 5;
            for (int32_t c = 0; c < cells; ++c) {
                TParagraph* cell = b->AddCell();
                Fill(cell);
                if (in.Byte() & 1) Damage(cell);
            }
            TParagraph* row = TParagraph::EndRow(b);
            all.push_back(row);
            if (in.Byte() & 1) Damage(row);
        }
        // Children that are no rows.
        const uint8_t odd = in.Byte();
        if (odd & 1) {
            auto* p = table->AppendChild(nullptr);
            Fill(p);
            if (odd & 2) p->State().Include(richtext::kParCell);
        }
        if (odd & 4) {
            auto* wrapper = table->AppendChild(nullptr);
            auto* row = wrapper->AppendChild(nullptr);
            row->SetParType(richtext::kParTypeRow);
            Fill(row->AppendChild(nullptr));
        }
        if (odd & 8) table->AppendChild(nullptr)->SetParType(richtext::kParTypeRow);
        return table;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace richtext;
    TReader in{Data, Size};
    fuzzing::TLayoutDoc d(true);
    TLXORTFDataBlock* body = d.Body;
    TLXORTFDataCollection* doc = d.Doc;
    d.PageSetUp(in, 20000, 4000, 0, true);
    for (int32_t i = in.Byte() % 3; i > 0; --i) {
        uint32_t id = 0;
        doc->NewSection(id)->SetSelect(in.Byte());
    }
    doc->FormatOptions = TLXOFormatOptions::FromMask(static_cast<uint32_t>(in.Int()));
    doc->FormatOptionsEx = TLXOFormatOptionsEx::FromMask(static_cast<uint32_t>(in.Int()));

    TBuilder b{in, body->GetFirstPar(), d.Look(200 + in.Word() % 4000), {}};
    b.Fill(body->GetFirstPar());

    // Where new content goes: the body (nil) or a cell.
    TParagraph* container = nullptr;
    TParagraph* lastTable = nullptr;
    const int32_t steps = in.Byte() % 24;
    for (int32_t s = 0; s < steps && in.More(); ++s) {
        const uint8_t op = in.Byte() % 6;
        TParagraph* anchor = container ? container : body->GetFirstPar()->LastSibling();
        if (op == 0) {
            TParagraph* p = container ? container->AppendChild(nullptr)
                                      : body->AppendParagraph(nullptr, nullptr);
            b.Fill(p);
        } else if (op == 1 || op == 2) {
            if (TParagraph* t = b.Table(anchor)) lastTable = t;
        } else if (op == 3 && lastTable && lastTable->FirstChild()) {
            // Into a cell of the last table.
            TParagraph* row = lastTable->FirstChild();
            if (row->FirstChild()) container = row->FirstChild();
        } else if (op == 4) {
            container = nullptr;
        } else if (op == 5) {
            // A chain of tables nested in their first cells.
            const int32_t depth = in.Word() % 3000;
            TParagraph* cell = anchor;
            for (int32_t d = 0; d < depth; ++d) {
                richtext::TLXOTableRowStyle* rb = nullptr;
                try {
                    TParagraph* t = TParagraph::CreateTable(cell);
                    if (!t) break;
                    rb = t->BeginRow(nullptr, true);
                    cell = rb->AddCell();
                } catch (const platform::Exception&) {
                    // The paragraph tree takes no deeper nesting.
                    if (rb) TParagraph::EndRow(rb);
                    break;
                }
                b.Fill(cell);
                TParagraph::EndRow(rb);
            }
        }
    }

    auto records = [&]() {
        std::string out;
        for (int32_t i = 0; i < body->GetPageCount(); ++i) {
            TLXOVirtPage* page = body->Pages->GetPage(i);
            for (int32_t k = 0; k < page->LineCount(); ++k) {
                const TLXOPageLine* l = page->LineAt(k);
                out += std::to_string(l->Flags) + ":" + std::to_string(l->Y) + ":" +
                       std::to_string(l->X) + ":" + std::to_string(l->Width) + ":" +
                       std::to_string(l->Height) + ";";
            }
            out += "\n";
        }
        return out;
    };
    auto pass = [&](int32_t from, int32_t to) {
        for (TParagraph* p = body->FirstPar; p; p = p->NextPar()) p->State().Include(kParChanged);
        try {
            body->FormatPages(from, to);
        } catch (const platform::Exception&) {
            return false;
        }
        // Pages with no room still take a line each: a page a paragraph at
        // most beyond the runaway limit.
        int32_t paragraphs = 0;
        for (TParagraph* p = body->FirstPar; p; p = p->NextPar()) ++paragraphs;
        Check(body->GetPageCount() <= 5100 + paragraphs);
        return true;
    };
    // The first pass repairs what it must; the next two agree.
    pass(0, -1);
    if (pass(0, -1)) {
        const std::string second = records();
        if (pass(0, -1)) Check(records() == second);
    }
    pass(in.Byte() % 4, in.Byte() % 6);
    fuzzing::PaintEveryPage(d.Engine, in);
    return 0;
}
