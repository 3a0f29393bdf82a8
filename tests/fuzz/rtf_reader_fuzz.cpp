// Fuzzing the RTF reader through the document: the first byte chooses the
// option words (code page, clipboard operation, fonts ignored) and load
// flags (reading on after the last group, font names ignored, the style sheet and numbering
// flags), the rest is read as RTF. Any input
// gives a valid document or the system's error, with tables as paragraph trees no deeper than the
// native reader allows; what was read writes in the native format and reads back into a valid
// document. Seeds: the RTF fixtures (richtext/formats/tests/rtf, pictures, shapes, headers and
// sections among them) with rtf_reader.dict, for example
//   rtf_reader_fuzz -dict=tests/fuzz/rtf_reader.dict corpus richtext/formats/tests/rtf
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/layout/environment.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "tests/fuzz/fuzz_document.h"
#include "tests/support/richtext_undo_document.h"

namespace {

using fuzzing::BodyOf;
using fuzzing::Check;
using fuzzing::CheckDocument;

const char* const kFormats[] = {
    "RTF",
    "RTF-codepage1251",
    "RTF-codepage932",
    "RTF-codepage936",
    "RTF-codepage949",
    "RTF-codepage950",
    "RTF-codepage1250",
    "RTF-codepage99999",
    "RTF-clipboardoperation,",
    "RTF-ignorerowmerge,-ignoretablesetags,-ignorerowheight,",
    "RTF-dontfixattr,-ignorefontstyles,-ignorefontsize,-ignorekeepn,",
    "RTF-lettrix3,-noimages,-ignoresections,",
    "RTF-lettrix5,-onlybody,-novariables,-nopageinfo,",
    "RTF-ignorefonts,-ignoreunkownfonts,",
    "RTF-onlyusedstyles,-dontoverwritestyles,-nomergefields,",
    "RTF-nonumstyles,-nobookmarks,-dontuseparstyles,",
    "DOC",
    "AUTO",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzing::StartRichTextFormats(false);
    if (Size == 0) return 0;
    const uint8_t Choice = Data[0];
    const std::string Format = kFormats[(Choice & 0x0F) % std::size(kFormats)];
    // The style sheet, list and numbering load flags (12 to 18, 20).
    constexpr uint32_t kStyleFlags[] = {0, (1u << 12) | (1u << 13), 1u << 14,
                                        (1u << 15) | (1u << 18),
                                        (1u << 16) | (1u << 17) | (1u << 20)};
    const uint32_t Flags = ((Choice & 0x10) ? richtext::kLoadReadPastLastGroup : 0) |
                           ((Choice & 0x20) ? richtext::kLoadIgnoreFontNames : 0) |
                           kStyleFlags[(Choice >> 6) % std::size(kStyleFlags)];
    const std::string Text(reinterpret_cast<const char*>(Data + 1), Size - 1);
    std::string Saved;
    {
        auto Setup = std::make_unique<richtext::testing::TUndoBodySetup>();
        try {
            fuzzing::LoadDocument(Setup->doc, Text, Format, Flags, 0);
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
