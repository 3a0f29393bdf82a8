// A component with one published property of every kind, binary data of its
// own and a registered class, for the component stream's tests and fuzz target.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/filer.h"

namespace platform {

// Publishes the typed fields of a component by name, so that stream code can read and set them
// without knowing the class. Each list entry pairs a name with lambdas that get and set the field
// as a TPropValue, while the raw bytes go through callbacks handed to the filer. The list and the
// class object are shared by all instances, so the lambdas take the component as an argument and
// capture nothing.
enum class TSampleShade : uint8_t { shNone = 0, shLight = 1, shDark = 2 };

class TSampleComponent : public TComponent {
  public:
    explicit TSampleComponent(TComponent* owner) : TComponent(owner) {}
    std::string ClassName() const override { return "TSampleComponent"; }

    static const TComponentClass& Class() {
        static const TComponentClass kClass(
            "TSampleComponent", nullptr, MakeFactory<TSampleComponent, TComponent, TComponent*>());
        return kClass;
    }

    // Width has no default (always stored); the others are left out at
    // their defaults.
    const TPropList& PublishedProperties() const override {
        using C = TSampleComponent;
        // Built on the first call only. It starts from a copy of the list of a plain TComponent,
        // so the inherited properties come first; the copy is complete before that temporary is
        // destroyed.
        static const TPropList kList = [] {
            TPropList list = TComponent(nullptr).PublishedProperties();
            list.push_back(MakeProp<C>(
                "Width", TPropKind::pkInteger, [](const C& s) { return int64_t{s.Width}; },
                [](C& s, const TPropValue& v) {
                    // Integers travel as int64_t, so a value outside the int32_t range does not
                    // survive this cast.
                    s.Width = static_cast<int32_t>(std::get<int64_t>(v));
                }));
            list.push_back(MakeProp<C>(
                "Big", TPropKind::pkInt64, [](const C& s) { return s.Big; },
                [](C& s, const TPropValue& v) { s.Big = std::get<int64_t>(v); },
                TPropValue(int64_t{0})));
            // The default given here must equal the field's initializer: if they differed, a value
            // left out on writing would come back as the other one.
            list.push_back(MakeProp<C>(
                "Visible", TPropKind::pkBoolean, [](const C& s) { return s.Visible; },
                [](C& s, const TPropValue& v) { s.Visible = std::get<bool>(v); },
                TPropValue(true)));
            list.push_back(MakeProp<C>(
                "Caption", TPropKind::pkString, [](const C& s) { return s.Caption; },
                [](C& s, const TPropValue& v) { s.Caption = std::get<std::string>(v); },
                TPropValue(std::string())));
            TPropInfo shade = MakeProp<C>(
                "Shade", TPropKind::pkEnumeration,
                [](const C& s) { return static_cast<int64_t>(s.Shade); },
                [](C& s, const TPropValue& v) {
                    s.Shade = static_cast<TSampleShade>(std::get<int64_t>(v));
                },
                TPropValue(int64_t{0}));
            // Indexed by ordinal, so the order must follow the enumerators: shDark is 2 and
            // EnumNames[2] is "shDark". Set before push_back, which stores a copy.
            shade.EnumNames = {"shNone", "shLight", "shDark"};
            list.push_back(shade);
            list.push_back(MakeProp<C>(
                "Scale", TPropKind::pkDouble, [](const C& s) { return s.Scale; },
                [](C& s, const TPropValue& v) { s.Scale = std::get<double>(v); }, TPropValue(1.0)));
            return list;
        }();
        return kList;
    }

    int32_t Width = 0;
    int64_t Big = 0;
    bool Visible = true;
    std::string Caption;
    TSampleShade Shade = TSampleShade::shNone;
    double Scale = 1.0;
    // Written as the binary property "Data" when not empty.
    std::string Data;

  protected:
    void DefineProperties(TFiler& filer) override {
        filer.DefineBinaryProperty(
            "Data",
            [this](TStream& s) {
                // Sizes the string first, because ReadBuffer fills existing storage; any earlier
                // content is replaced.
                Data.assign(static_cast<size_t>(s.Size()), '\0');
                s.ReadBuffer(Data.data(), static_cast<int32_t>(Data.size()));
            },
            [this](TStream& s) { s.WriteBuffer(Data.data(), static_cast<int32_t>(Data.size())); },
            !Data.empty());
    }
};

// The bytes of Component written as a root component.
inline std::string WriteComponentBytes(const TComponent& component) {
    TStringStream s;
    // The writer is a temporary that ends with this statement, before the bytes are taken from the
    // stream.
    TWriter(s).WriteRootComponent(component);
    return s.DataString();
}

}  // namespace platform
