// Fuzzing the native page format: any input loads through the document
// into a valid document (every paragraph in its block, every object
// attached where its paragraph says), which saves and loads again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/environment.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_test_objects.h"
#include "tests/support/richtext_undo_document.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// Every paragraph of every block lies in its block, its children name it as
// their parent, and every object sits at its own place.
void CheckDocument(richtext::TLXORTFDataCollection& Doc) {
    for (int32_t B = 0; B < Doc.Count(); ++B) {
        richtext::TLXORTFDataBlock* Block = Doc.Blocks(B);
        for (richtext::TParagraph* P = Block->FirstPar; P; P = P->NextPar()) {
            Check(P->Block() == Block);
            for (richtext::TParagraph* C = P->FirstChild(); C; C = C->Next())
                Check(C->Parent() == P);
            for (int32_t I = 0; I < P->Count(); ++I) {
                if (richtext::TLXOTextObj* Obj = P->ObjectAt(I)) {
                    Check(Obj->Paragraph() == P);
                    Check(Obj->GetCharPos() >= 0);
                    Check(P->ObjectAt(Obj->GetCharPos()) == Obj);
                }
            }
        }
    }
}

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

std::string Save(richtext::TLXORTFDataCollection& Doc) {
    platform::TMemoryStream S;
    richtext::TLXORTFDataBlock* Body = nullptr;
    for (int32_t B = 0; B < Doc.Count() && !Body; ++B)
        if (Doc.Blocks(B)->Kind() == richtext::TLXOPagePropertyKind::lxoIsBody)
            Body = Doc.Blocks(B);
    Check(Doc.SaveToStream(Body, S, 0, 0, "", "LRX"));
    return std::string(reinterpret_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static richtext::testing::TUndoBodySetup* Keeper = [] {
        auto* Setup = new richtext::testing::TUndoBodySetup();
        richtext::StartupRichTextFormats();
        richtext::GlobalEnviroment()->RegisterObjectClasses(
            {&richtext::testing::TTestObject::Class()});
        return Setup;
    }();
    (void)Keeper;
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    std::string Saved;
    {
        auto Setup = std::make_unique<richtext::testing::TUndoBodySetup>();
        Load(Setup->doc, Text);
        CheckDocument(Setup->doc);
        Saved = Save(Setup->doc);
    }
    // What was saved loads again into a valid document.
    auto Again = std::make_unique<richtext::testing::TUndoBodySetup>();
    Load(Again->doc, Saved);
    CheckDocument(Again->doc);
    return 0;
}
