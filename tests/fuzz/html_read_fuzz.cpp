// Fuzzing the HTML reader through the document: the first byte chooses the
// option words (BBCode, carriage returns, clipboard fragments, UTF-8, SPAN
// handling, code page) and the HTML reading options, the rest is read as
// HTML. Any input gives a valid document whose paragraph tree is no deeper
// than the native reader allows; what was read writes in the native format
// and reads back into a valid document. Seeds: the HTML fixtures of
// richtext/formats/tests/html, for example
//   html_read_fuzz -dict=tests/fuzz/html_read.dict corpus richtext/formats/tests/html
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/environment.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/fuzz/fuzz_document.h"
#include "tests/support/richtext_undo_document.h"

namespace {

using fuzzing::BodyOf;
using fuzzing::Check;
using fuzzing::CheckDocument;

const char* const kFormats[] = {
    "HTML",
    "HTML-usebbcodes,",
    "HTML-usebbcodes,-usecr,",
    "HTML-waitforfragment,-IgnoreSpan,-UTF8,",
    "HTML-utf8,",
    "HTML-nospanobjects,",
    "HTML-ignoreemptyspan,-onlyinbodytag,",
    "HTML-codepage1251",
    "HTML-codepage932",
    "HTML-codepage949",
    "HTML-ignorehtml,",
    "HTML-noimages,",
    "HTML-usebbcodes,-utf8,-codepage936",
    "HTML-waitforfragment,",
    "HTM",
    "AUTO",
};

constexpr uint16_t kSettings[] = {0, 0x0200, 0x0100, 0x0010, 0x0008, 0x0062, 0x00E6, 0x0004};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzing::StartRichTextFormats(false);
    if (Size == 0) return 0;
    const uint8_t Choice = Data[0];
    const std::string Format = kFormats[(Choice & 0x0F) % std::size(kFormats)];
    const uint16_t Setting = kSettings[(Choice >> 4) % std::size(kSettings)];
    const std::string Text(reinterpret_cast<const char*>(Data + 1), Size - 1);
    std::string Saved;
    {
        auto Setup = std::make_unique<richtext::testing::TUndoBodySetup>();
        try {
            fuzzing::LoadDocument(Setup->doc, Text, Format, 0, Setting);
        } catch (const std::exception&) {
            // The system's error: the document stays valid.
        }
        CheckDocument(Setup->doc);
        platform::TMemoryStream S;
        Check(Setup->doc.SaveToStream(BodyOf(Setup->doc), S, 0, 0, "", "LRX"));
        Saved.assign(reinterpret_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
    }
    auto Again = std::make_unique<richtext::testing::TUndoBodySetup>();
    Check(fuzzing::LoadDocument(Again->doc, Saved, "LRX", 0, 0));
    CheckDocument(Again->doc);
    return 0;
}
