// The component stream: published properties of a component and its owned
// components written as typed values, read back into the same classes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/streams.h"

namespace platform {

// Byte layout (little-endian), fixed once:
//
//   stream     := signature component
//   signature  := the four bytes "HMC1"
//   component  := name(class, 1..255 bytes) name(component, 0..255 bytes)
//                 property* 0x00 child* 0x00
//   child      := 0x01 component
//   property   := name(1..255 bytes) value
//   name       := length byte L, L bytes none of them 0, a 0 byte
//   value      := tag payload, with the tags of TValueType:
//                 vaInt8 1 byte, vaInt16 2, vaInt32 4, vaInt64 8 (signed);
//                 vaFalse, vaTrue nothing; vaString and vaBinary a 32-bit
//                 length and that many bytes; vaIdent a name; vaDouble the
//                 8 bytes of an IEEE double.
//
// A property whose value is at its default is left out. A property end
// marker is the single byte 0 where a property name's length would stand.
enum class TValueType : uint8_t {
    vaNull = 0,
    vaInt8 = 1,
    vaInt16 = 2,
    vaInt32 = 3,
    vaInt64 = 4,
    vaFalse = 5,
    vaTrue = 6,
    vaString = 7,
    vaIdent = 8,
    vaDouble = 9,
    vaBinary = 10,
};

// The four bytes that open every component stream.
constexpr char kComponentStreamSignature[4] = {'H', 'M', 'C', '1'};
// Owned components nest at most this deep in a stream; deeper is refused.
constexpr int32_t kMaxComponentDepth = 32;

class EFilerError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
// "Class <name> not found": a stream names a class that is not registered.
class EClassNotFound : public EFilerError {
  public:
    using EFilerError::EFilerError;
};

// Kinds of published properties.
enum class TPropKind : uint8_t {
    pkInteger = 0,      // int32_t, written as the smallest integer tag
    pkInt64 = 1,        // int64_t
    pkBoolean = 2,      // bool
    pkString = 3,       // 8-bit text
    pkEnumeration = 4,  // ordinal, written by the name EnumNames gives it
    pkDouble = 5,       // double
};

// A property value: integers, enumeration ordinals, Booleans, doubles and
// strings (binary data is a string of bytes).
using TPropValue = std::variant<int64_t, bool, double, std::string>;

// One published property of a class: its name, kind, how to get and set it
// on an instance, and when it is stored. Without a Stored test the property
// is stored when it differs from Default, always when there is no Default.
struct TPropInfo {
    std::string Name;
    TPropKind Kind = TPropKind::pkInteger;
    std::function<TPropValue(const TPersistent&)> Get;
    std::function<void(TPersistent&, const TPropValue&)> Set;
    std::optional<TPropValue> Default;
    std::function<bool(const TPersistent&)> Stored;
    std::vector<std::string> EnumNames;  // pkEnumeration: the name of each ordinal

    bool IsStored(const TPersistent& instance) const;
};

// Makes a property of class C from typed accessors. Get and Set take C; the
// value type is the variant's alternative for Kind (int64_t for integers and
// enumerations).
template <class C, class GetFn, class SetFn>
TPropInfo MakeProp(std::string name, TPropKind kind, GetFn get, SetFn set,
                   std::optional<TPropValue> defaultValue = std::nullopt) {
    TPropInfo info;
    info.Name = std::move(name);
    info.Kind = kind;
    info.Get = [get](const TPersistent& p) -> TPropValue { return get(static_cast<const C&>(p)); };
    info.Set = [set](TPersistent& p, const TPropValue& v) { set(static_cast<C&>(p), v); };
    info.Default = std::move(defaultValue);
    return info;
}

// The names of further (not published) properties a class writes and reads
// itself, such as binary data (TPersistent::DefineProperties).
class TFiler {
  public:
    virtual ~TFiler() = default;
    // Binary data under Name: on writing, Write is called when HasData; on
    // reading, Read is called with the stored bytes.
    virtual void DefineBinaryProperty(const std::string& name,
                                      const std::function<void(TStream&)>& read,
                                      const std::function<void(TStream&)>& write, bool hasData) = 0;
};

// Virtual constructor of components (made with an owner).
using TComponentClass = TClassRef<TComponent, TComponent*>;

// The process-wide register of component classes the reader may make.
// Names are compared ignoring case; a later registration of a name replaces
// the earlier. Thread-safe.
void RegisterClass(const TComponentClass& componentClass);
void UnRegisterClass(const TComponentClass& componentClass);
// The registered class of that name; nullptr when none.
const TComponentClass* GetClass(const std::string& name);
// As GetClass, raising EClassNotFound "Class <name> not found" when none.
const TComponentClass& FindClass(const std::string& name);

// Writes a component with its published and defined properties and its
// owned components into a stream. Not thread-safe; the component tree must
// not change while it is written.
class TWriter : public TFiler {
  public:
    explicit TWriter(TStream& stream) : FStream(stream) {}
    // The signature, then Root and (recursively) its owned components.
    void WriteRootComponent(const TComponent& root);

    void DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& read,
                              const std::function<void(TStream&)>& write, bool hasData) override;

  private:
    void WriteComponent(const TComponent& component);
    void WriteName(const std::string& name, bool allowEmpty);
    void WriteValue(const TPropInfo& info, const TPropValue& value);
    TStream& FStream;
};

// Reads a component stream. Unknown properties and values that do not fit
// their property are skipped; owned components are made only from
// registered classes (EClassNotFound otherwise). A stream that is truncated
// or malformed raises EReadError "Invalid component stream: <what>" without
// reading beyond the stream's end. Not thread-safe.
class TReader : public TFiler {
  public:
    explicit TReader(TStream& stream) : FStream(stream) {}
    // Reads the signature and the root component into Root (whatever class
    // the stream names); with Root nullptr the root is made from its
    // registered class and handed out. Root takes the stream's component
    // name. Root is between BeginLoad and EndLoad while it is read, and so
    // are the components made for it. When reading fails, the components
    // made so far stay with their owners (a made root is freed).
    TComponent* ReadRootComponent(TComponent* root);

    void DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& read,
                              const std::function<void(TStream&)>& write, bool hasData) override;

  private:
    void ReadProperties(TComponent& component);
    void ReadChildren(TComponent& parent, int32_t depth);
    void SkipValue(TValueType type);
    TValueType ReadValueType();
    std::string ReadName(bool allowEmpty);
    // The rest of a name whose length byte was read.
    std::string ReadNameOf(uint8_t length, bool allowEmpty);
    uint8_t ReadByte();
    void ReadExact(void* buffer, int64_t count);
    int64_t ReadInteger(TValueType type);
    std::string ReadCounted();
    [[noreturn]] void Invalid(const std::string& what) const;

    TStream& FStream;
    // The name and value of the defined property being looked for.
    const std::string* FPendingName = nullptr;
    const std::string* FPendingData = nullptr;
    bool FPendingTaken = false;
};

}  // namespace platform
