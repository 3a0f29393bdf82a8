// Fuzzing typed input with what keyboards and pasted text may bring: any
// bytes (Backspace, Delete, Enter, page breaks and line feeds among them) in
// runs of any length, at caret places, in insert and overwrite mode, with
// selections, centred and numbered paragraphs, page breaks, protection
// options and protected characters, tables and report bands, the table
// options of Enter, and undo between inputs. Every input ends without a
// crash; the caret stays inside its paragraph, the block keeps a paragraph,
// and the laid-out lines lie inside their paragraphs' text after a full
// pass.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system/object.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "tests/fuzz/fuzz_reader.h"
#include "tests/fuzz/layout_checks.h"

namespace {

using fuzzing::Check;
using fuzzing::TReader;

constexpr char16_t kAlphabet[] = u"ab \t\n.,Wi";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace richtext;
    TReader in{Data, Size};
    fuzzing::TLayoutDoc d(false);
    TLXORTFEnginePaint& e = d.Engine;
    TLXORTFDataBlock* body = d.Body;
    const uint32_t plain = d.Look(1000);
    TLXOCharAttrEntry prot;
    prot.SetSlot(AttrCode::CharFontSize, 1000);
    const uint16_t bit = static_cast<uint16_t>(1u << static_cast<int>(TOneWrtStyle::afsProtected));
    prot.SetSlot(AttrCode::CharStyleMask, bit);
    prot.SetSlot(AttrCode::CharStyleON, bit);
    const uint32_t protectedWord = static_cast<uint32_t>(d.Props->AttrCache().AddEntry(prot));

    // A few paragraphs of any text, alignment, numbering and page breaks.
    const int32_t pars = in.Byte() % 6 + 1;
    for (int32_t i = 0; i < pars; ++i) {
        TParagraph* p = i == 0 ? body->GetFirstPar() : body->AppendPar(true);
        const int32_t n = in.Byte() % 60;
        std::u16string text;
        for (int32_t k = 0; k < n; ++k)
            text += kAlphabet[in.Byte() % (sizeof(kAlphabet) / sizeof(kAlphabet[0]) - 1)];
        p->SetText(text, plain);
        const uint8_t flags = in.Byte();
        if (flags & 1) p->SetAttr(AttrCode::Alignment, 1 + (flags >> 1) % 3);
        if (flags & 8) p->SetAttr(AttrCode::NumberStyle, 1);
        if (flags & 16) p->SetPageBreak(true);
        if (flags & 32) p->State().Include(3);
        if ((flags & 64) && p->Count() > 0) p->SetWordAt(in.Byte() % p->Count(), protectedWord);
        if (flags & 128) {
            // A report band, or a table of up to three by three cells after
            // the paragraph, some of them empty.
            const uint8_t shape = in.Byte();
            if (shape & 1) {
                p->SetParType(static_cast<uint8_t>(kParTypeReportGroup + (shape >> 1) % 4));
            } else {
                TParagraph* table = TParagraph::CreateTable(p);
                for (int32_t r = 0; r < (shape >> 1) % 3 + 1; ++r) {
                    TLXOTableRowStyle* row = table->BeginRow(nullptr, true);
                    for (int32_t c = 0; c < (shape >> 3) % 3 + 1; ++c)
                        row->AddCell()->SetText((shape >> 5) & (1 << (c % 3)) ? u"ab" : u"", plain);
                    TParagraph::EndRow(row);
                }
            }
        }
    }
    e.ProtectedProp = TProtectProp::FromMask(in.Int() & 0x00FFFDFF);
    const uint8_t options = in.Byte();
    if (options & 1) e.EditOptions.Include(TLXOEditOption::lxoBreakTableOnReturnInRow);
    if (options & 2) e.EditOptions.Include(TLXOEditOption::lxoNoEditOutsideTable);
    if (options & 4) e.EditOptions.Include(TLXOEditOption::lxoActivateUndo);
    e.SetDisplayedBlock(body);
    e.SetCursorBlock(body);
    TLXORTFDataCursor* cursor = d.Doc->Cursor();
    cursor->SetEngine(&e);
    fuzzing::FormatAndCheckPages(body, 0, -1);
    e.CollectPages();

    // Inputs until the data runs out.
    for (int32_t step = 0; step < 40 && in.More(); ++step) {
        const uint8_t op = in.Byte();
        TParagraph* p = cursor->CaretPar ? cursor->CaretPar : body->GetFirstPar();
        if (!p) break;
        if (op & 64) {
            // Any paragraph of the block takes the caret: tables, rows and
            // cells too.
            int32_t k = in.Byte();
            for (TParagraph* q = body->GetFirstPar(); q && k >= 0; q = q->NextPar(), --k) p = q;
        }
        cursor->CaretPar = p;
        cursor->CaretPos = std::clamp<int32_t>(in.Byte(), 0, p->Count());
        cursor->InsertMode = (op & 1) == 0;
        if (op & 2) {
            cursor->SetSelecting(true);
            cursor->MoveRight(in.Byte() % 8, false);
            cursor->SetSelecting(false);
        }
        std::string text;
        const int32_t n = in.Byte() % 12 + 1;
        for (int32_t k = 0; k < n; ++k) text += static_cast<char>(in.Byte());
        try {
            if (op & 128)
                d.Doc->Undo();
            else if (op & 4)
                e.InputString(text, (op & 8) != 0, (op & 16) ? 1252 : 0);
            else if (op & 32)
                e.DeleteCharBefore();
            else
                e.InsertText(std::u16string(text.begin(), text.end()), (op & 8) != 0);
        } catch (const platform::Exception&) {
        }
        Check(body->GetFirstPar() != nullptr);
        if (cursor->CaretPar)
            Check(cursor->CaretPos >= 0 && cursor->CaretPos <= cursor->CaretPar->Count());
        if (TParagraph* typed = e.LastTypedPar()) Check(d.Doc->HasParagraph(typed));
    }
    fuzzing::FormatAndCheckPages(body, 0, -1);
    return 0;
}
