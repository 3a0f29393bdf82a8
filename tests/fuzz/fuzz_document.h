// What the fuzz targets that read documents share: the check of a read
// document's paragraph tree, its body, and a load through the document.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/streams.h"
#include "richtext/formats/lettrix.h"
#include "richtext/layout/environment.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"
#include "tests/fuzz/fuzz_reader.h"
#include "tests/support/richtext_test_objects.h"
#include "tests/support/richtext_undo_document.h"

namespace fuzzing {

// Starts the model, the layout's environment and the formats once for the
// whole run (the set-up is kept to the end), with the test object class
// registered when TestObjects.
inline void StartRichTextFormats(bool TestObjects) {
    static richtext::testing::TUndoBodySetup* Keeper = [TestObjects] {
        auto* Setup = new richtext::testing::TUndoBodySetup();
        richtext::StartupRichTextFormats();
        if (TestObjects)
            richtext::GlobalEnviroment()->RegisterObjectClasses(
                {&richtext::testing::TTestObject::Class()});
        return Setup;
    }();
    (void)Keeper;
}

// Every paragraph lies in its block, its children name it as parent (a
// table's children are rows), no paragraph is deeper than the native
// reader allows, and every object character names an object of its
// paragraph.
inline void CheckDocument(richtext::TLXORTFDataCollection& Doc) {
    for (int32_t B = 0; B < Doc.Count(); ++B) {
        richtext::TLXORTFDataBlock* Block = Doc.Blocks(B);
        for (richtext::TParagraph* P = Block->FirstPar; P; P = P->NextPar()) {
            Check(P->Block() == Block);
            Check(P->Count() >= 0);
            int32_t Depth = 0;
            for (richtext::TParagraph* A = P->Parent(); A; A = A->Parent()) ++Depth;
            Check(Depth <= richtext::kMaxParDepth);
            for (richtext::TParagraph* C = P->FirstChild(); C; C = C->Next()) {
                Check(C->Parent() == P);
                if (P->ParType() == richtext::kParTypeTable)
                    Check(C->ParType() == richtext::kParTypeRow);
            }
            for (int32_t I = 0; I < P->Count(); ++I)
                if (richtext::TLXOTextObj* Obj = P->ObjectAt(I)) Check(Obj->Paragraph() == P);
        }
    }
}

inline richtext::TLXORTFDataBlock* BodyOf(richtext::TLXORTFDataCollection& Doc) {
    for (int32_t B = 0; B < Doc.Count(); ++B)
        if (Doc.Blocks(B)->Kind() == richtext::TLXOPagePropertyKind::lxoIsBody)
            return Doc.Blocks(B);
    return nullptr;
}

// Text read through the document in Format, with the load flags and the
// HTML reading options.
inline bool LoadDocument(richtext::TLXORTFDataCollection& Doc, const std::string& Text,
                         const std::string& Format, uint32_t Flags, uint16_t Setting) {
    platform::TMemoryStream S;
    if (!Text.empty()) S.WriteBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    S.SetPosition(0);
    richtext::TLXOLoadParams Params;
    Params.Stream = &S;
    Params.Format = Format;
    Params.ReaderOptions = Flags;
    Params.ReaderSetting = Setting;
    // A damaged native page raises the reader's error and loads nothing.
    try {
        return Doc.LoadFromStream(Params);
    } catch (const platform::EReadError&) {
        return false;
    }
}

}  // namespace fuzzing
