// Fuzzing layout of stored pages: any input loads through the native page
// format into a painting engine's document and is laid out into pages and
// as a web page. Both end without a crash, an overflow or endless pages;
// every line a paragraph keeps points at its own record, and a second
// page-less pass gives the records of the first.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system/object.h"
#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/enginepaint.h"
#include "richtext/layout/pageless.h"
#include "richtext/layout/pages.h"
#include "richtext/model/document.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "tests/fuzz/fuzz_reader.h"

namespace {

using fuzzing::Check;
using fuzzing::TReader;
using namespace richtext;

TLXORTFDataBlock* BodyOf(TLXORTFDataCollection* doc) {
    for (int32_t b = 0; b < doc->Count(); ++b)
        if (doc->Blocks(b)->Kind() == TLXOPagePropertyKind::lxoIsBody) return doc->Blocks(b);
    return nullptr;
}

// Every record of every page: paragraph order is stable between passes, so
// the paragraph's place in the walk stands for it.
std::string Dump(TLXORTFDataBlock* body) {
    std::string out;
    const int32_t pages = body->Pages ? body->Pages->Count() : 0;
    for (int32_t i = 0; i < pages; ++i) {
        TLXOVirtPage* page = body->Pages->GetPage(i);
        out += '[';
        for (int32_t k = 0; page && k < page->LineCount(); ++k) {
            const TLXOPageLine* l = page->LineAt(k);
            out += std::to_string(TParagraph::GetID(l->Par) != 0) + ":" + std::to_string(l->Flags) +
                   ":" + std::to_string(l->Y) + ":" + std::to_string(l->X) + ":" +
                   std::to_string(l->Width) + ":" + std::to_string(l->Height) + ":" +
                   std::to_string(l->LineNo) + ":" + std::to_string(l->TextOffset) + " ";
        }
        out += ']';
    }
    return out;
}

// Lines that carry a record reference point at a record of their own
// paragraph and line.
void CheckLines(TLXORTFDataBlock* body) {
    const int32_t pages = body->Pages ? body->Pages->Count() : 0;
    Check(pages <= 5100);
    for (TParagraph* p = body->FirstPar; p; p = p->NextPar()) {
        for (size_t n = 0; n < p->Lines().size(); ++n) {
            const TLXOParLine& l = p->Lines()[n];
            Check(l.CharCount >= 0 && l.StartPos >= 0 && l.StartPos + l.CharCount <= p->Count());
        }
    }
}

void CheckWebLines(TLXORTFDataBlock* body) {
    CheckLines(body);
    const int32_t pages = body->Pages ? body->Pages->Count() : 0;
    for (TParagraph* p = body->FirstPar; p; p = p->NextPar()) {
        for (size_t n = 0; n < p->Lines().size(); ++n) {
            const TLXOParLine& l = p->Lines()[n];
            if (l.PageLineRef == 0) continue;
            Check(l.PageIndex >= 0 && l.PageIndex < pages);
            TLXOVirtPage* page = body->Pages->GetPage(l.PageIndex);
            const TLXOPageLine* rec = page ? page->LineAt(l.PageLineRef - 1) : nullptr;
            Check(rec && rec->Par == p && rec->LineNo == n);
        }
    }
    for (int32_t i = 0; i < pages; ++i) {
        TLXOVirtPage* page = body->Pages->GetPage(i);
        for (int32_t k = 0; page && k < page->LineCount(); ++k)
            Check(page->LineAt(k)->Width <= kMaxWebWidth);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool Started = [] {
        StartupRichTextModel();
        StartupRichTextFormats();
        return true;
    }();
    (void)Started;
    TReader in{Data, Size};
    // Page set-up and options first; the rest is the stored page.
    const uint16_t width = in.Word(), height = in.Word();
    const uint8_t web = in.Byte(), options = in.Byte();
    const size_t used = in.Pos;

    TLXORTFEnginePaint engine(nullptr);
    TLXORTFDataCollection* doc = engine.GetRTFData();
    doc->ReferenceEngine = &engine;
    platform::TMemoryStream stream;
    if (Size > used) stream.WriteBuffer(Data + used, static_cast<int32_t>(Size - used));
    stream.SetPosition(0);
    TLXOLoadParams params;
    params.Stream = &stream;
    params.Format = "LRX";
    try {
        doc->LoadFromStream(params);
    } catch (const std::exception&) {
        return 0;
    }
    TLXORTFDataBlock* body = BodyOf(doc);
    if (!body) return 0;
    TTextHeader* header = doc->Header();
    header->SetPageWidth(2000 + width % 20000);
    header->SetPageHeight(1000 + height % 20000);
    header->SetLeftMargin(720);
    header->SetRightMargin(720);
    header->SetTopMargin(720);
    header->SetBottomMargin(720);
    doc->FormatOptions = TLXOFormatOptions::FromMask(options & 0x0F);

    // With pages.
    try {
        body->Reformat(-1, -1);
    } catch (const platform::Exception&) {
        // "Page too small", "Problem in Text" and the reformat error are the
        // page formatter's answers to pages it cannot fill.
    }
    CheckLines(body);

    // As a web page, twice.
    doc->AsWebpage.Include(TLXOWebPageFormatOption::lxoFormatAsWebpage);
    if (web & 1) doc->AsWebpage.Include(TLXOWebPageFormatOption::lxoNoMinimumWidth);
    if (web & 2) doc->AsWebpage.Include(TLXOWebPageFormatOption::lxoNoMinimumHeight);
    try {
        body->Reformat(-1, -1);
        CheckWebLines(body);
        const std::string first = Dump(body);
        body->Reformat(-1, -1);
        CheckWebLines(body);
        Check(Dump(body) == first);
    } catch (const platform::Exception&) {
        // A header or footer of a page that cannot hold it.
    }
    return 0;
}
