// Fuzzing the component stream as stored pages carry it: any bytes read into
// a root component and into one made from its registered class are refused
// with the platform's errors, and what was read writes back to a stream that
// reads to the same properties.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/filer.h"
#include "tests/support/platform_sample_component.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// Reads Bytes into a fresh root; true when it was accepted. The position
// never passes the end of the data.
bool ReadInto(platform::TSampleComponent& Root, const std::string& Bytes) {
    platform::TStringStream S(Bytes);
    bool Accepted = true;
    try {
        platform::TReader(S).ReadRootComponent(&Root);
    } catch (const platform::Exception&) {
        Accepted = false;
    }
    Check(S.Position() <= static_cast<int64_t>(Bytes.size()));
    return Accepted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool kRegistered = [] {
        platform::RegisterClass(platform::TSampleComponent::Class());
        return true;
    }();
    (void)kRegistered;
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    platform::TSampleComponent Root(nullptr);
    if (!ReadInto(Root, Bytes)) return 0;
    // What was accepted writes back to a stream that reads to the same
    // properties and writes the same bytes again.
    std::string First = platform::WriteComponentBytes(Root);
    platform::TSampleComponent Again(nullptr);
    Check(ReadInto(Again, First));
    Check(platform::WriteComponentBytes(Again) == First);
    // The registered class is made for a root that is not given.
    platform::TStringStream S(Bytes);
    try {
        std::unique_ptr<platform::TComponent> Made(platform::TReader(S).ReadRootComponent(nullptr));
        Check(Made->ClassName() == "TSampleComponent");
    } catch (const platform::EClassNotFound&) {
    }
    return 0;
}
