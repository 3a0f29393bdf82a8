// Class descriptors: the class references and virtual constructors of the
// engines. A descriptor names a class, knows its parent's descriptor and
// creates instances through a factory with the constructor's arguments.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

// Descriptor of a class derived from Base whose virtual constructor takes
// Args. Descriptors are function-local statics of the class they describe
// and live for the whole process.
template <class Base, class... Args>
class TClassRef {
  public:
    using Factory = std::function<std::unique_ptr<Base>(Args...)>;

    TClassRef(std::string name, const TClassRef* parent, Factory factory)
        : FName(std::move(name)), FParent(parent), FFactory(std::move(factory)) {}

    const std::string& ClassName() const { return FName; }
    const TClassRef* ClassParent() const { return FParent; }

    // The virtual constructor; nullptr for an abstract class.
    std::unique_ptr<Base> Create(Args... args) const {
        return FFactory ? FFactory(std::forward<Args>(args)...) : nullptr;
    }
    bool IsAbstract() const { return !FFactory; }

    // true when this class is other or derives from it.
    bool InheritsFrom(const TClassRef* other) const {
        for (const TClassRef* c = this; c; c = c->FParent)
            if (c == other) return true;
        return false;
    }

  private:
    std::string FName;
    const TClassRef* FParent;
    Factory FFactory;
};

// Makes the factory for a concrete class Derived constructed from Args.
template <class Derived, class Base, class... Args>
typename TClassRef<Base, Args...>::Factory MakeFactory() {
    return [](Args... args) -> std::unique_ptr<Base> {
        return std::make_unique<Derived>(std::forward<Args>(args)...);
    };
}

}  // namespace platform
