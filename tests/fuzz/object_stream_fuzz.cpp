// Fuzzing the object data stream of embedded objects from stored pages: any
// bytes are refused or give an object whose stream reads back the same, and
// RTF object data blocks never reach outside the data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/streams.h"
#include "richtext/layout/environment.h"
#include "richtext/layout/startup.h"
#include "richtext/model/object.h"
#include "richtext/model/startup.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

std::string Bytes(platform::TMemoryStream& S) {
    return std::string(reinterpret_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

// The stream Obj writes; reading it gives an object that writes the same.
void CheckRoundTrip(richtext::TLXOObject& Obj) {
    platform::TMemoryStream Once;
    Obj.SaveWithHeader(&Once);
    int32_t Tag = 0, Height = 0, Width = 0;
    std::string Name;
    std::unique_ptr<richtext::TLXOObject> Again =
        richtext::TLXOObject::LoadFromObjectStream(nullptr, &Once, Tag, Height, Width, Name);
    Check(Again != nullptr);
    Check(Tag == Obj.ObjTag && Height == Obj.HeightTW && Width == Obj.WidthTW &&
          Name == Obj.ObjName);
    platform::TMemoryStream Twice;
    Again->SaveWithHeader(&Twice);
    Check(Bytes(Twice) == Bytes(Once));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool Started = [] {
        richtext::StartupRichTextModel();
        richtext::StartupRichTextLayout();
        richtext::GlobalEnviroment()->RegisterObjectClasses({&richtext::TLXOObject::Class()});
        return true;
    }();
    (void)Started;
    const std::string Input(reinterpret_cast<const char*>(Data), Size);
    platform::TStringStream Stream(Input);
    int32_t Tag = 0, Height = 0, Width = 0;
    std::string Name;
    std::unique_ptr<richtext::TLXOObject> Obj =
        richtext::TLXOObject::LoadFromObjectStream(nullptr, &Stream, Tag, Height, Width, Name);
    if (Obj) CheckRoundTrip(*Obj);

    richtext::TLXOObject Loose(nullptr);
    Loose.LoadData(&Stream, false);
    Stream.SetPosition(0);
    if (Loose.ReadOLEData(&Stream)) {
        int64_t Total = 0;
        for (int32_t I = 0; I < Loose.DataBlockCount(); ++I)
            Total += Loose.DataBlock(I)->Size() + 24 +
                     static_cast<int64_t>(Loose.DataBlockName(I).size()) + 1;
        Check(Total <= static_cast<int64_t>(Size));
    }
    return 0;
}
