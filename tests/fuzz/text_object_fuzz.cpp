// Fuzzing the text form of text objects from stored pages: any bytes read
// onto a loose object and onto one in a paragraph keep the kind and frame in
// range, and what is written back settles after one reading.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system/sysutils.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textobj.h"
#include "tests/support/richtext_undo_document.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

void CheckFields(const richtext::TLXOTextObj& Obj) {
    Check(static_cast<uint8_t>(Obj.Type) <=
          static_cast<uint8_t>(richtext::TLXOTextObjType::lxoobjHorizontalLine));
    Check(Obj.Frame <= 15);
}

// Reads Text onto a new object of Par (a loose one without Par); the text
// written from it reads back to the same text after one more round.
void CheckRounds(richtext::TParagraph* Par, const std::string& Text) {
    auto Fresh = [&]() -> richtext::TLXOTextObj* {
        if (!Par) return new richtext::TLXOTextObj();
        return Par->InsertNewObject(0, richtext::TLXOTextObjType::lxoobjCustom, 0, false, false);
    };
    auto Drop = [&](richtext::TLXOTextObj* Obj) {
        if (!Par) delete Obj;
    };
    richtext::TLXOTextObj* First = Fresh();
    if (!First) return;
    try {
        First->ReadText(Text);
    } catch (const platform::Exception&) {
        // A style without paragraph is refused; what was read before stays.
        Check(!Par);
    }
    CheckFields(*First);
    const std::string Once = First->WriteText(false);
    Drop(First);
    richtext::TLXOTextObj* Second = Fresh();
    Second->ReadText(Once);
    CheckFields(*Second);
    const std::string Twice = Second->WriteText(false);
    Drop(Second);
    richtext::TLXOTextObj* Third = Fresh();
    Third->ReadText(Twice);
    Check(Third->WriteText(false) == Twice);
    Drop(Third);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static richtext::testing::TUndoBodySetup* Setup = [] {
        auto* setup = new richtext::testing::TUndoBodySetup();
        // Nothing here is undone: records would only pile up.
        setup->doc.DisableUndo();
        return setup;
    }();
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    CheckRounds(nullptr, Text);
    richtext::TParagraph* Par = Setup->body->AppendParagraph(nullptr);
    CheckRounds(Par, Text);
    Par->DeletePar();
    return 0;
}
