// Fuzzing the HTML writer: any native page input loads through the document
// and is written as HTML. The save succeeds, every "<" and "&" of the text
// comes out as "&lt;" and "&amp;", and the output is tags, references and
// text only: no attribute value or text breaks out into markup of its own
// (the document's "HTMLCODE" objects, whose sources are markup by intent,
// are renamed first).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/streams.h"
#include "richtext/formats/htmlwrite.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/environment.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/fuzz/fuzz_document.h"
#include "tests/support/richtext_test_objects.h"
#include "tests/support/richtext_undo_document.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// The HTML writer noting where each "<" and "&" of the text went.
class TNotingWriter : public richtext::TLXOHTMLWriter {
  public:
    explicit TNotingWriter(richtext::TLXORTFDataCollection* Doc) : TLXOHTMLWriter(Doc) {}
    bool WriteChar(char16_t C) override {
        const int64_t At = Out->Size() + BufferedBytes();
        const bool Ok = TLXOHTMLWriter::WriteChar(C);
        if (C == '<' || C == '&') Noted.push_back({At, C});
        return Ok;
    }
    struct TNote {
        int64_t At;
        char16_t C;
    };
    std::vector<TNote> Noted;
    platform::TMemoryStream* Out = nullptr;
};

bool Load(richtext::TLXORTFDataCollection& Doc, const std::string& Text) {
    platform::TMemoryStream S;
    if (!Text.empty()) S.WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    S.SetPosition(0);
    richtext::TLXOLoadParams Params;
    Params.Stream = &S;
    Params.Format = "LRX";
    // A damaged native page raises the reader's error and loads nothing.
    try {
        return Doc.LoadFromStream(Params);
    } catch (const platform::EReadError&) {
        return false;
    }
}

// Renames the "HTMLCODE" objects of every block, so that they are written
// as other text objects.
void DropRawCode(richtext::TLXORTFDataCollection& Doc) {
    for (int32_t B = 0; B < Doc.Count(); ++B)
        for (richtext::TParagraph* P = Doc.Blocks(B)->FirstPar; P; P = P->NextPar())
            for (int32_t I = 0; I < P->Count(); ++I)
                if (richtext::TLXOTextObj* Obj = P->ObjectAt(I))
                    if (Obj->Name == "HTMLCODE") Obj->Name = "CODE";
}

bool NameChar(char C) {
    return std::isalnum(static_cast<unsigned char>(C)) || C == '-' || C == '_' || C == ':';
}

// "&" followed by a name or a decimal number and ";".
size_t Reference(const std::string& H, size_t I) {
    Check(H[I] == '&');
    size_t J = I + 1;
    if (J < H.size() && H[J] == '#') {
        ++J;
        const size_t Digits = J;
        while (J < H.size() && std::isdigit(static_cast<unsigned char>(H[J]))) ++J;
        Check(J > Digits);
    } else {
        const size_t Letters = J;
        while (J < H.size() && std::isalnum(static_cast<unsigned char>(H[J]))) ++J;
        Check(J > Letters);
    }
    Check(J < H.size() && H[J] == ';');
    return J + 1;
}

// One tag from its "<"; answers the index after its ">".
size_t Tag(const std::string& H, size_t I) {
    ++I;
    if (I < H.size() && H[I] == '/') ++I;
    Check(I < H.size() && std::isalpha(static_cast<unsigned char>(H[I])));
    while (I < H.size() && NameChar(H[I])) ++I;
    for (;;) {
        Check(I < H.size());
        if (H[I] == '>') return I + 1;
        if (H[I] == '/' && I + 1 < H.size() && H[I + 1] == '>') return I + 2;
        Check(H[I] == ' ');
        ++I;
        Check(I < H.size() && std::isalpha(static_cast<unsigned char>(H[I])));
        while (I < H.size() && NameChar(H[I])) ++I;
        Check(I < H.size());
        if (H[I] != '=') continue;
        ++I;
        Check(I < H.size());
        if (H[I] == '"') {
            const size_t End = H.find('"', I + 1);
            Check(End != std::string::npos);
            for (size_t K = I + 1; K < End;) {
                Check(H[K] != '<' && H[K] != '>');
                K = H[K] == '&' ? Reference(H, K) : K + 1;
            }
            I = End + 1;
        } else {
            while (I < H.size() && H[I] != ' ' && H[I] != '>' && H[I] != '/') {
                Check(H[I] != '"' && H[I] != '<' && H[I] != '&');
                ++I;
            }
        }
    }
}

void CheckMarkup(const std::string& H) {
    static const std::string kStyleOpen = "<style><!--";
    static const std::string kStyleClose = "--></style>";
    for (size_t I = 0; I < H.size();) {
        if (H.compare(I, kStyleOpen.size(), kStyleOpen) == 0) {
            const size_t End = H.find(kStyleClose, I);
            Check(End != std::string::npos);
            I = End + kStyleClose.size();
        } else if (H[I] == '<') {
            I = Tag(H, I);
        } else if (H[I] == '&') {
            I = Reference(H, I);
        } else {
            Check(H[I] != '>');
            ++I;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 65536) return 0;
    fuzzing::StartRichTextFormats(true);
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    auto Setup = std::make_unique<richtext::testing::TUndoBodySetup>();
    Load(Setup->doc, Text);
    DropRawCode(Setup->doc);
    richtext::TLXORTFDataBlock* Body = fuzzing::BodyOf(Setup->doc);
    if (!Body) return 0;
    // The option words that change the most of the output, by the first byte.
    static const char* const kOptions[] = {"HTML", "HTML-writefont,", "HTML-dontwritestyleparam,",
                                           "HTML-usedefaultfont,-writebasefont,-pageinfo,"};
    TNotingWriter Writer(&Setup->doc);
    Writer.SetOptions(kOptions[Size > 0 ? Data[0] % 4 : 0]);
    Writer.OptionValue = Size > 1 ? Data[1] : 0;
    platform::TMemoryStream Out;
    Writer.Out = &Out;
    Check(Writer.Write(Out, Body));
    const std::string Html(reinterpret_cast<const char*>(Out.Memory()),
                           static_cast<size_t>(Out.Size()));
    for (const TNotingWriter::TNote& N : Writer.Noted)
        Check(Html.compare(static_cast<size_t>(N.At), N.C == '<' ? 4 : 5,
                           N.C == '<' ? "&lt;" : "&amp;") == 0);
    CheckMarkup(Html);
    return 0;
}
