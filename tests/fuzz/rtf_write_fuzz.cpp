// Fuzzing the RTF writer: any native page input loads through the document
// and is written as RTF with save flags and option words taken from the
// first bytes. The save succeeds, the written braces balance (outside
// "\bin" data, and not counting escaped braces), the groups never close
// below the envelope, and the RTF reads back through the RTF reader into a
// document whose paragraph tree is well formed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/rtfreader.h"
#include "richtext/formats/rtfwrite.h"
#include "richtext/layout/environment.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "tests/fuzz/fuzz_document.h"
#include "tests/support/richtext_test_objects.h"
#include "tests/support/richtext_undo_document.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

bool Load(richtext::TLXORTFDataCollection& Doc, const std::string& Bytes,
          const std::string& Format) {
    platform::TMemoryStream S;
    if (!Bytes.empty()) S.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
    S.SetPosition(0);
    richtext::TLXOLoadParams Params;
    Params.Stream = &S;
    Params.Format = Format;
    // A damaged native page raises the reader's error and loads nothing.
    try {
        return Doc.LoadFromStream(Params);
    } catch (const platform::EReadError&) {
        return false;
    }
}

// The group depth after the RTF text; traps when a group closes that was
// never opened. "\bin N" skips its N bytes; "\\", "\{" and "\}" are no
// group marks.
int32_t GroupDepth(const std::string& Rtf) {
    int32_t Depth = 0;
    for (size_t I = 0; I < Rtf.size(); ++I) {
        const char C = Rtf[I];
        if (C == '{') {
            ++Depth;
        } else if (C == '}') {
            --Depth;
            Check(Depth >= 0);
        } else if (C == '\\' && I + 1 < Rtf.size()) {
            if (Rtf.compare(I + 1, 3, "bin") == 0 && I + 4 < Rtf.size() && Rtf[I + 4] >= '0' &&
                Rtf[I + 4] <= '9') {
                size_t J = I + 4;
                int64_t N = 0;
                while (J < Rtf.size() && Rtf[J] >= '0' && Rtf[J] <= '9' && N < (1 << 30))
                    N = N * 10 + (Rtf[J++] - '0');
                if (J < Rtf.size() && Rtf[J] == ' ') ++J;
                Check(J + static_cast<size_t>(N) <= Rtf.size());
                I = J + static_cast<size_t>(N) - 1;
            } else {
                ++I;  // the escaped character, or the first letter of a word
            }
        }
    }
    return Depth;
}

// Every paragraph's parent link matches the tree it was reached through.
void CheckTree(const richtext::TParagraph* First, const richtext::TParagraph* Parent,
               int32_t Depth) {
    Check(Depth <= richtext::kMaxParDepth + 1);
    for (const richtext::TParagraph* P = First; P; P = P->Next()) {
        Check(P->Parent() == Parent);
        Check(P->Count() >= 0);
        CheckTree(P->FirstChild(), P, Depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 65536) return 0;
    fuzzing::StartRichTextFormats(true);
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    auto Setup = std::make_unique<richtext::testing::TUndoBodySetup>();
    Load(Setup->doc, Text, "LRX");
    richtext::TLXORTFDataBlock* Body = fuzzing::BodyOf(Setup->doc);
    if (!Body) return 0;
    static const char* const kOptions[] = {
        "RTF",
        "RTF-nonumberprops,-writehighlight,",
        "RTF-cellmaxwidth,-onlystandardheadfoot,",
        "RTF-asciimode,-codepage1251",
        "RTF-nostyles,-nobinary,-nospanstyles,",
        "RTF-onlybody,-novariables,-nopageinfo,",
        "RTF-ignoretablesetags,-nocharstyles,",
        "RTF-noimages,-nomergefields,-nohyperlinks,-nobookmarks,"};
    richtext::TLXORTFWriter Writer(&Setup->doc);
    Writer.SetOptions(kOptions[Size > 0 ? Data[0] % 8 : 0]);
    // Save flags from the second and third bytes; the fragment bit (14)
    // stays off, so that the output is a whole document.
    uint32_t Flags = Size > 2 ? static_cast<uint32_t>(Data[1]) | (uint32_t{Data[2]} << 8) : 48;
    if (Size > 3) Flags |= uint32_t{Data[3]} << 15;
    Flags &= ~(1u << 14);
    Writer.OptionWord = Flags;
    platform::TMemoryStream Out;
    Check(Writer.Write(Out, Body));
    const std::string Rtf(reinterpret_cast<const char*>(Out.Memory()),
                          static_cast<size_t>(Out.Size()));
    Check(Rtf.compare(0, 6, "{\\rtf1") == 0);
    Check(GroupDepth(Rtf) == 0);
    auto Back = std::make_unique<richtext::testing::TUndoBodySetup>();
    Check(Load(Back->doc, Rtf, "RTF"));
    for (int32_t B = 0; B < Back->doc.Count(); ++B)
        CheckTree(Back->doc.Blocks(B)->FirstPar, nullptr, 0);
    return 0;
}
