// Fuzzing the component stream as stored pages carry it: any bytes read into
// a root component and into one made from its registered class are refused
// with the platform's errors, and what was read writes back to a stream that
// reads to the same properties.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system/filer.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

// A component with a property of every kind, binary data and owned
// components of its own class.
class TFuzzPart : public platform::TComponent {
  public:
    explicit TFuzzPart(platform::TComponent* Owner) : TComponent(Owner) {}
    std::string ClassName() const override { return "TFuzzPart"; }

    static const platform::TComponentClass& Class() {
        static const platform::TComponentClass kClass(
            "TFuzzPart", nullptr,
            platform::MakeFactory<TFuzzPart, platform::TComponent, platform::TComponent*>());
        return kClass;
    }

    const platform::TPropList& PublishedProperties() const override {
        using platform::TPropKind;
        using platform::TPropValue;
        static const platform::TPropList kList = [] {
            platform::TPropList List = TComponent(nullptr).PublishedProperties();
            List.push_back(platform::MakeProp<TFuzzPart>(
                "Width", TPropKind::pkInteger, [](const TFuzzPart& P) { return int64_t{P.Width}; },
                [](TFuzzPart& P, const TPropValue& V) {
                    P.Width = static_cast<int32_t>(std::get<int64_t>(V));
                }));
            List.push_back(platform::MakeProp<TFuzzPart>(
                "Big", TPropKind::pkInt64, [](const TFuzzPart& P) { return P.Big; },
                [](TFuzzPart& P, const TPropValue& V) { P.Big = std::get<int64_t>(V); },
                TPropValue(int64_t{0})));
            List.push_back(platform::MakeProp<TFuzzPart>(
                "On", TPropKind::pkBoolean, [](const TFuzzPart& P) { return P.On; },
                [](TFuzzPart& P, const TPropValue& V) { P.On = std::get<bool>(V); },
                TPropValue(false)));
            List.push_back(platform::MakeProp<TFuzzPart>(
                "Text", TPropKind::pkString, [](const TFuzzPart& P) { return P.Text; },
                [](TFuzzPart& P, const TPropValue& V) { P.Text = std::get<std::string>(V); },
                TPropValue(std::string())));
            platform::TPropInfo Kind = platform::MakeProp<TFuzzPart>(
                "Kind", TPropKind::pkEnumeration, [](const TFuzzPart& P) { return P.Kind; },
                [](TFuzzPart& P, const TPropValue& V) { P.Kind = std::get<int64_t>(V); },
                TPropValue(int64_t{0}));
            Kind.EnumNames = {"kNone", "kOne", "kTwo"};
            List.push_back(Kind);
            List.push_back(platform::MakeProp<TFuzzPart>(
                "Scale", TPropKind::pkDouble, [](const TFuzzPart& P) { return P.Scale; },
                [](TFuzzPart& P, const TPropValue& V) { P.Scale = std::get<double>(V); }));
            return List;
        }();
        return kList;
    }

    int32_t Width = 0;
    int64_t Big = 0;
    bool On = false;
    std::string Text;
    int64_t Kind = 0;
    double Scale = 0;
    std::string Data;

  protected:
    void DefineProperties(platform::TFiler& Filer) override {
        Filer.DefineBinaryProperty(
            "Data",
            [this](platform::TStream& S) {
                Data.assign(static_cast<size_t>(S.Size()), '\0');
                S.ReadBuffer(Data.data(), static_cast<int32_t>(Data.size()));
            },
            [this](platform::TStream& S) {
                S.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size()));
            },
            !Data.empty());
    }
};

std::string Write(const platform::TComponent& C) {
    platform::TStringStream S;
    platform::TWriter(S).WriteRootComponent(C);
    return S.DataString();
}

// Reads Bytes into a fresh root; true when it was accepted. The position
// never passes the end of the data.
bool ReadInto(TFuzzPart& Root, const std::string& Bytes) {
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
        platform::RegisterClass(TFuzzPart::Class());
        return true;
    }();
    (void)kRegistered;
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    TFuzzPart Root(nullptr);
    if (!ReadInto(Root, Bytes)) return 0;
    // What was accepted writes back to a stream that reads to the same
    // properties and writes the same bytes again.
    std::string First = Write(Root);
    TFuzzPart Again(nullptr);
    Check(ReadInto(Again, First));
    Check(Write(Again) == First);
    // The registered class is made for a root that is not given.
    platform::TStringStream S(Bytes);
    try {
        std::unique_ptr<platform::TComponent> Made(platform::TReader(S).ReadRootComponent(nullptr));
        Check(Made->ClassName() == "TFuzzPart");
    } catch (const platform::EClassNotFound&) {
    }
    return 0;
}
