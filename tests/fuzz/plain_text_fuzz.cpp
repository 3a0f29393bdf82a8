// Fuzzing the plain-text readers through the document: the first byte
// chooses 8-bit text in one of several code pages, 16-bit text in either
// byte order (with or without form feeds as page breaks) or the choice by
// content, and whether the text is inserted at the caret. The result is a
// valid document whose text writes as 8-bit and 16-bit text and reads back
// with as many paragraphs; by content a page the native reader refuses
// leaves a valid document too.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/formats/plaintext.h"
#include "richtext/layout/environment.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "tests/support/richtext_undo_document.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// Every paragraph lies in its block and its children name it as parent;
// a plain-text reader makes no tree (by content, HTML or RTF may be read,
// whose tables are trees).
int32_t CheckDocument(richtext::TLXORTFDataCollection& Doc, richtext::TLXORTFDataBlock* Body,
                      bool PlainText = true) {
    int32_t Count = 0;
    for (int32_t B = 0; B < Doc.Count(); ++B) {
        richtext::TLXORTFDataBlock* Block = Doc.Blocks(B);
        for (richtext::TParagraph* P = Block->FirstPar; P; P = P->NextPar()) {
            Check(P->Block() == Block);
            Check(P->Count() >= 0);
            for (richtext::TParagraph* C = P->FirstChild(); C; C = C->Next())
                Check(C->Parent() == P);
            if (Block == Body) {
                Check(!PlainText || !P->FirstChild());
                ++Count;
            }
        }
    }
    return Count;
}

richtext::TLXORTFDataBlock* BodyOf(richtext::TLXORTFDataCollection& Doc) {
    for (int32_t B = 0; B < Doc.Count(); ++B)
        if (Doc.Blocks(B)->Kind() == richtext::TLXOPagePropertyKind::lxoIsBody)
            return Doc.Blocks(B);
    return nullptr;
}

bool Load(richtext::TLXORTFDataCollection& Doc, const std::string& Text, const std::string& Format,
          uint32_t Flags, bool Insert) {
    platform::TMemoryStream S;
    if (!Text.empty()) S.WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    S.SetPosition(0);
    richtext::TLXOLoadParams Params;
    Params.Stream = &S;
    Params.Format = Format;
    Params.ReaderOptions = Flags;
    Params.InsertMode = Insert;
    // A damaged native page raises the reader's error and loads nothing.
    try {
        return Doc.LoadFromStream(Params);
    } catch (const platform::EReadError&) {
        return false;
    }
}

std::string Save(richtext::TLXORTFDataCollection& Doc, const std::string& Format) {
    platform::TMemoryStream S;
    Check(Doc.SaveToStream(BodyOf(Doc), S, 0, 0, "", Format));
    return std::string(reinterpret_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

// Whether 16-bit text (little-endian) holds a carriage return without a
// line feed after it or a line feed without a carriage return before it.
bool HasLoneLineEnd(const std::string& Uni) {
    const size_t Units = Uni.size() / 2;
    const auto At = [&](size_t I) {
        return static_cast<uint16_t>(static_cast<uint8_t>(Uni[2 * I]) |
                                     (static_cast<uint8_t>(Uni[2 * I + 1]) << 8));
    };
    for (size_t I = 0; I < Units; ++I) {
        if (At(I) == 13 && (I + 1 >= Units || At(I + 1) != 10)) return true;
        if (At(I) == 10 && (I == 0 || At(I - 1) != 13)) return true;
    }
    return false;
}

const char* const kFormats[] = {
    "ANSI",
    "ANSI-codepage1251",
    "ANSI-codepage932",
    "ANSI-codepage936",
    "ANSI-codepage949",
    "ANSI-codepage950",
    "ANSI-codepage1250",
    "ANSI-codepage:",
    "ANSI-codepage65001",
    "UNICODE",
    "UNICODE-bigendian,",
    "AUTO",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static richtext::testing::TUndoBodySetup* Keeper = [] {
        auto* Setup = new richtext::testing::TUndoBodySetup();
        richtext::StartupRichTextFormats();
        return Setup;
    }();
    (void)Keeper;
    if (Size == 0) return 0;
    const uint8_t Choice = Data[0];
    const std::string Format = kFormats[(Choice & 0x0F) % std::size(kFormats)];
    const uint32_t Flags = (Choice & 0x10) ? richtext::kLoadUnicodePageBreaks : 0;
    const bool Insert = (Choice & 0x20) != 0;
    const std::string Text(reinterpret_cast<const char*>(Data + 1), Size - 1);
    std::string Ansi, Uni;
    {
        auto Setup = std::make_unique<richtext::testing::TUndoBodySetup>();
        Setup->body->GetFirstPar()->SetText(u"caret", 0);
        Setup->cursor.CaretPar = Setup->body->FirstPar;
        Setup->cursor.CaretPos = 2;
        // By content a damaged native page goes to the native reader,
        // which refuses it: a refused load leaves a valid document.
        const bool Loaded = Load(Setup->doc, Text, Format, Flags, Insert);
        Check(Loaded || Format == "AUTO");
        CheckDocument(Setup->doc, BodyOf(Setup->doc), Format != "AUTO");
        if (!Loaded) return 0;
        Ansi = Save(Setup->doc, "ANSI-codepage1252");
        Uni = Save(Setup->doc, "UNICODE");
    }
    // 16-bit text keeps every character: it reads back into a document
    // that writes the same bytes. A line break inside a paragraph (read by
    // content from HTML or RTF) is written as a lone carriage return or
    // line feed, which reads back as a line end: then the text is the same
    // from the first reading on. 8-bit text reads back into as many
    // paragraphs.
    auto Again = std::make_unique<richtext::testing::TUndoBodySetup>();
    Check(Load(Again->doc, Uni, "UNICODE", 0, false));
    const int32_t Lines = CheckDocument(Again->doc, BodyOf(Again->doc));
    const std::string Uni2 = Save(Again->doc, "UNICODE");
    if (Uni2 != Uni) {
        Check(HasLoneLineEnd(Uni));
        auto Fourth = std::make_unique<richtext::testing::TUndoBodySetup>();
        Check(Load(Fourth->doc, Uni2, "UNICODE", 0, false));
        Check(Save(Fourth->doc, "UNICODE") == Uni2);
    }
    auto Third = std::make_unique<richtext::testing::TUndoBodySetup>();
    Check(Load(Third->doc, Ansi, "ANSI", 0, false));
    Check(CheckDocument(Third->doc, BodyOf(Third->doc)) == Lines);
    return 0;
}
