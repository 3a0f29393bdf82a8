// The component stream: writer, reader, the register of component classes
// and the published properties of the root classes.
#include "platform/system/filer.h"

#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "platform/system/sysutils.h"

namespace platform {

namespace {

// Saves a tree of components as binary data and rebuilds it. For each component the writer puts
// out class name, name, stored properties and a zero byte, then its children, each behind a marker
// byte 1, and a closing zero. The reader follows the same layout, finds classes by name in the
// register and skips published values that are unknown or do not fit. Binary properties pass
// through DefineProperties, which calls back DefineBinaryProperty on the writer or reader. The
// register is shared by the process under its lock and holds bare pointers, so a class must be
// registered before reading and outlive its entry.
struct TClassRegister {
    std::mutex Lock;
    std::vector<const TComponentClass*> Classes;
};

// Built on the first call, so classes can be registered during static initialisation, whatever the
// order of the source files.
TClassRegister& ClassRegister() {
    static TClassRegister reg;
    return reg;
}

// The stream takes a 32-bit signed count, so a larger size is refused before the cast could change
// it.
void WriteBytes(TStream& stream, const void* data, size_t count) {
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EWriteError("Stream write error");
    stream.WriteBuffer(data, static_cast<int32_t>(count));
}

// Writes the lowest byte first on any host, by shifting instead of copying memory. The unsigned
// type keeps the bit pattern of negative numbers: -2 as int16_t becomes FE FF.
template <class T>
void WriteLE(TStream& stream, T value) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(u >> (8 * i));
    WriteBytes(stream, bytes, sizeof(T));
}

void WriteTag(TStream& stream, TValueType type) {
    WriteLE<uint8_t>(stream, static_cast<uint8_t>(type));
}

// The layout is the tag, a four-byte length and the bytes, with no closing zero. The text may
// therefore hold zero bytes; "hi" has the length 02 00 00 00. ReadCounted is the counterpart.
void WriteCountedBytes(TStream& stream, TValueType type, const std::string& bytes) {
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        throw EWriteError("Stream write error");
    WriteTag(stream, type);
    WriteLE<uint32_t>(stream, static_cast<uint32_t>(bytes.size()));
    WriteBytes(stream, bytes.data(), bytes.size());
}

// The result points into the list and is good only while the list lives unchanged. It is null when
// no name matches.
const TPropInfo* FindProp(const TPropList& list, const std::string& name) {
    for (const TPropInfo& p : list)
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

// The owned components that a stream carries, in their owner's order.
std::vector<TComponent*> OwnedComponents(const TComponent& component) {
    std::vector<TComponent*> result;
    for (int32_t i = 0; i < component.ComponentCount(); ++i)
        result.push_back(component.Components(i));
    return result;
}

}  // namespace

// ---- properties ----

bool TPropInfo::IsStored(const TPersistent& instance) const {
    // A Stored function decides alone, even where a default exists. With neither of them the value
    // is written every time. A value equal to its default is left out, and the reader then leaves
    // that property untouched, so the default must match what a newly made object holds.
    if (Stored) return Stored(instance);
    if (!Default) return true;
    return Get(instance) != *Default;
}

// The end of the chain of lists: a derived class starts from its parent's list and appends its own
// entries.
const TPropList& TPersistent::PublishedProperties() const {
    static const TPropList kNone;
    return kNone;
}

void TPersistent::DefineProperties(TFiler&) {}

// Built once, on the first call, and shared by all instances, so references and pointers into it
// stay good. The order of the entries is the order in which the writer puts them out.
const TPropList& TComponent::PublishedProperties() const {
    static const TPropList kList = [] {
        TPropList list = TPersistent().PublishedProperties();
        list.push_back(MakeProp<TComponent>(
            "Name", TPropKind::pkString, [](const TComponent& c) { return c.Name(); },
            [](TComponent& c, const TPropValue& v) { c.SetName(std::get<std::string>(v)); },
            TPropValue(std::string())));
        list.push_back(MakeProp<TComponent>(
            "Tag", TPropKind::pkInteger, [](const TComponent& c) { return int64_t{c.Tag()}; },
            [](TComponent& c, const TPropValue& v) {
                // Integers travel as int64_t in a TPropValue. The reader passes on to a pkInteger
                // property only values within 32 bits, so this cast loses nothing for them.
                c.SetTag(static_cast<int32_t>(std::get<int64_t>(v)));
            },
            TPropValue(int64_t{0})));
        return list;
    }();
    return kList;
}

// ---- class register ----

void RegisterClass(const TComponentClass& componentClass) {
    // A class whose name matches an earlier one, without regard to case, takes its place, so the
    // last registration wins. The address is stored, not a copy.
    TClassRegister& reg = ClassRegister();
    std::lock_guard<std::mutex> guard(reg.Lock);
    for (const TComponentClass*& c : reg.Classes)
        if (SameText(c->ClassName(), componentClass.ClassName())) {
            c = &componentClass;
            return;
        }
    reg.Classes.push_back(&componentClass);
}

void UnRegisterClass(const TComponentClass& componentClass) {
    TClassRegister& reg = ClassRegister();
    std::lock_guard<std::mutex> guard(reg.Lock);
    // Removes by address, not by name: a class already replaced by another of the same name is no
    // longer listed, and the newer one stays.
    std::erase(reg.Classes, &componentClass);
}

// The lock covers the search only. The class behind the returned pointer must be kept alive by
// whoever registered it.
const TComponentClass* GetClass(const std::string& name) {
    TClassRegister& reg = ClassRegister();
    std::lock_guard<std::mutex> guard(reg.Lock);
    for (const TComponentClass* c : reg.Classes)
        if (SameText(c->ClassName(), name)) return c;
    return nullptr;
}

const TComponentClass& FindClass(const std::string& name) {
    const TComponentClass* c = GetClass(name);
    if (!c) throw EClassNotFound("Class " + name + " not found");
    return *c;
}

// ---- TWriter ----

void TWriter::WriteRootComponent(const TComponent& root) {
    // The signature stands once, before the root. Children are written by WriteComponent directly
    // and carry none.
    WriteBytes(FStream, kComponentStreamSignature, sizeof kComponentStreamSignature);
    WriteComponent(root);
}

// The layout is a length byte, the bytes and a zero byte: "Tag" becomes 03 54 61 67 00. One length
// byte limits a name to 255 bytes. An empty property name would read as the end of the property
// list, so only component names may be empty.
void TWriter::WriteName(const std::string& name, bool allowEmpty) {
    if ((name.empty() && !allowEmpty) || name.size() > 255 || name.find('\0') != std::string::npos)
        throw EFilerError("Invalid name in component stream: '" + name + "'");
    WriteLE<uint8_t>(FStream, static_cast<uint8_t>(name.size()));
    WriteBytes(FStream, name.data(), name.size());
    WriteLE<uint8_t>(FStream, 0);
}

// The value must hold the alternative that belongs to info.Kind; otherwise std::get throws
// std::bad_variant_access.
void TWriter::WriteValue(const TPropInfo& info, const TPropValue& value) {
    switch (info.Kind) {
        case TPropKind::pkInteger:
        case TPropKind::pkInt64: {
            int64_t v = std::get<int64_t>(value);
            // Takes the narrowest width that holds the value: 127 fits in one byte, while 200
            // needs two and is written as C8 00. The tag tells the reader the width, which need
            // not match the declared kind.
            if (v >= INT8_MIN && v <= INT8_MAX) {
                WriteTag(FStream, TValueType::vaInt8);
                WriteLE<int8_t>(FStream, static_cast<int8_t>(v));
            } else if (v >= INT16_MIN && v <= INT16_MAX) {
                WriteTag(FStream, TValueType::vaInt16);
                WriteLE<int16_t>(FStream, static_cast<int16_t>(v));
            } else if (v >= INT32_MIN && v <= INT32_MAX) {
                WriteTag(FStream, TValueType::vaInt32);
                WriteLE<int32_t>(FStream, static_cast<int32_t>(v));
            } else {
                WriteTag(FStream, TValueType::vaInt64);
                WriteLE<int64_t>(FStream, v);
            }
            break;
        }
        case TPropKind::pkBoolean:
            // The tag itself is the value; no bytes follow it.
            WriteTag(FStream, std::get<bool>(value) ? TValueType::vaTrue : TValueType::vaFalse);
            break;
        case TPropKind::pkString:
            WriteCountedBytes(FStream, TValueType::vaString, std::get<std::string>(value));
            break;
        case TPropKind::pkEnumeration: {
            // Stored by name, so a stream still reads correctly after the enumeration has been
            // reordered, but not after a name has changed. An ordinal without a name raises.
            int64_t ordinal = std::get<int64_t>(value);
            if (ordinal < 0 || ordinal >= static_cast<int64_t>(info.EnumNames.size()))
                throw EFilerError("Invalid property value for " + info.Name);
            WriteTag(FStream, TValueType::vaIdent);
            WriteName(info.EnumNames[static_cast<size_t>(ordinal)], false);
            break;
        }
        case TPropKind::pkDouble: {
            double d = std::get<double>(value);
            // Copying the bits into an integer sends the double through the same byte order as
            // other numbers and keeps it exact.
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof bits);
            WriteTag(FStream, TValueType::vaDouble);
            WriteLE<uint64_t>(FStream, bits);
            break;
        }
    }
}

void TWriter::WriteComponent(const TComponent& component) {
    WriteName(component.ClassName(), false);
    WriteName(component.Name(), true);
    for (const TPropInfo& info : component.PublishedProperties()) {
        // The component name stands in the component's header.
        if (info.Name == "Name" || !info.IsStored(component)) continue;
        WriteName(info.Name, false);
        WriteValue(info, info.Get(component));
    }
    // DefineProperties serves reading as well and so is not const; during writing an override must
    // leave the component unchanged. Its entries belong to the same property list and have to come
    // before the zero byte that ends it.
    const_cast<TComponent&>(component).DefineProperties(*this);
    // Ends the properties: the reader meets this zero where the next name's length would stand.
    WriteLE<uint8_t>(FStream, 0);
    // Goes through a copy of the child list, so the pointers are borrowed and the owner keeps its
    // components.
    for (TComponent* child : OwnedComponents(component)) {
        WriteLE<uint8_t>(FStream, 1);
        WriteComponent(*child);
    }
    WriteLE<uint8_t>(FStream, 0);
}

// The length stands before the bytes, so the data is gathered in memory first. Without data
// nothing is written at all, and on reading the component's callback is not called for that name.
void TWriter::DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>&,
                                   const std::function<void(TStream&)>& write, bool hasData) {
    if (!hasData || !write) return;
    TStringStream data;
    write(data);
    WriteName(name, false);
    WriteCountedBytes(FStream, TValueType::vaBinary, data.DataString());
}

// ---- TReader ----

void TReader::Invalid(const std::string& what) const {
    // Does not return, which lets callers go on without a further test.
    throw EReadError("Invalid component stream: " + what);
}

// The count is compared with what is left before the read, so a short stream raises at once. A
// count of zero is valid and reads nothing, as for an empty string.
void TReader::ReadExact(void* buffer, int64_t count) {
    if (count < 0 || count > FStream.Size() - FStream.Position()) Invalid("unexpected end");
    if (count > 0 && FStream.Read(buffer, static_cast<int32_t>(count)) != count)
        Invalid("unexpected end");
}

uint8_t TReader::ReadByte() {
    uint8_t b;
    ReadExact(&b, 1);
    return b;
}

// The range test relies on vaBinary being the highest value type; one added above it would be
// refused here.
TValueType TReader::ReadValueType() {
    uint8_t b = ReadByte();
    if (b == 0 || b > static_cast<uint8_t>(TValueType::vaBinary))
        Invalid("unknown value type " + std::to_string(b));
    return static_cast<TValueType>(b);
}

std::string TReader::ReadName(bool allowEmpty) {
    return ReadNameOf(ReadByte(), allowEmpty);
}

// Takes the length as an argument because ReadProperties has already read that byte to look for
// the end marker.
std::string TReader::ReadNameOf(uint8_t length, bool allowEmpty) {
    if (length == 0 && !allowEmpty) Invalid("empty name");
    std::string name(length, '\0');
    ReadExact(name.data(), length);
    if (name.find('\0') != std::string::npos) Invalid("name holds a zero byte");
    if (ReadByte() != 0) Invalid("name without its zero byte");
    return name;
}

// The type must be one of the four integer tags; anything else would be read as eight bytes.
int64_t TReader::ReadInteger(TValueType type) {
    uint8_t bytes[8] = {};
    size_t size = type == TValueType::vaInt8    ? 1
                  : type == TValueType::vaInt16 ? 2
                  : type == TValueType::vaInt32 ? 4
                                                : 8;
    ReadExact(bytes, static_cast<int64_t>(size));
    // For vaInt16 the bytes FE FF give 0xFFFE. Bit 15 is set, so the upper 48 bits are filled with
    // ones and the result is -2.
    uint64_t u = 0;
    for (size_t i = 0; i < size; ++i) u |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    // Sign-extend from the stored width.
    if (size < 8 && (u >> (8 * size - 1)) & 1) u |= ~uint64_t{0} << (8 * size);
    return static_cast<int64_t>(u);
}

std::string TReader::ReadCounted() {
    uint8_t bytes[4];
    ReadExact(bytes, 4);
    uint32_t length = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    // The length is checked against the remaining data before the string is made, so a damaged
    // length cannot cause a huge allocation.
    if (length > FStream.Size() - FStream.Position()) Invalid("length beyond the data");
    if (length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        Invalid("length too large");
    std::string data(length, '\0');
    ReadExact(data.data(), length);
    return data;
}

// Uses up exactly the bytes of the value, so that the next read starts at the next property.
// Boolean tags have no bytes and fall to the default case.
void TReader::SkipValue(TValueType type) {
    switch (type) {
        case TValueType::vaInt8:
        case TValueType::vaInt16:
        case TValueType::vaInt32:
        case TValueType::vaInt64:
            ReadInteger(type);
            break;
        case TValueType::vaString:
        case TValueType::vaBinary:
            ReadCounted();
            break;
        case TValueType::vaIdent:
            ReadName(false);
            break;
        case TValueType::vaDouble: {
            uint8_t bytes[8];
            ReadExact(bytes, 8);
            break;
        }
        default:
            break;
    }
}

void TReader::ReadProperties(TComponent& component) {
    const TPropList& props = component.PublishedProperties();
    for (;;) {
        // The end marker stands where a name's length would.
        uint8_t length = ReadByte();
        if (length == 0) return;
        std::string name = ReadNameOf(length, false);
        TValueType type = ReadValueType();
        // The name comes from the component's header, so a "Name" entry in the list is treated as
        // unknown and does not overwrite it.
        const TPropInfo* info = SameText(name, "Name") ? nullptr : FindProp(props, name);
        if (!info) {
            if (type != TValueType::vaBinary) {
                SkipValue(type);
                continue;
            }
            // A binary property the component may define for itself.
            std::string data = ReadCounted();
            // The pending fields point at local variables, so they are set just for the call to
            // DefineProperties and cleared on both ways out. The data has already left the stream;
            // if the component does not claim it, it is dropped and reading goes on.
            FPendingName = &name;
            FPendingData = &data;
            FPendingTaken = false;
            try {
                component.DefineProperties(*this);
            } catch (...) {
                FPendingName = FPendingData = nullptr;
                throw;
            }
            FPendingName = FPendingData = nullptr;
            continue;
        }
        // Read the value the way its tag says; a value that does not fit the
        // property is skipped.
        std::optional<TPropValue> value;
        switch (type) {
            case TValueType::vaInt8:
            case TValueType::vaInt16:
            case TValueType::vaInt32:
            case TValueType::vaInt64: {
                // The range decides, not the stored width: 5000000000 is skipped for a pkInteger
                // property, accepted for pkInt64 and turned into a double for pkDouble.
                int64_t v = ReadInteger(type);
                if (info->Kind == TPropKind::pkInt64 ||
                    (info->Kind == TPropKind::pkInteger && v >= INT32_MIN && v <= INT32_MAX))
                    value = v;
                else if (info->Kind == TPropKind::pkDouble)
                    value = static_cast<double>(v);
                break;
            }
            case TValueType::vaFalse:
            case TValueType::vaTrue:
                if (info->Kind == TPropKind::pkBoolean) value = type == TValueType::vaTrue;
                break;
            case TValueType::vaString: {
                std::string s = ReadCounted();
                if (info->Kind == TPropKind::pkString) value = std::move(s);
                break;
            }
            case TValueType::vaIdent: {
                // A name the enumeration does not know leaves value empty, so the property keeps
                // what it had.
                std::string ident = ReadName(false);
                if (info->Kind == TPropKind::pkEnumeration)
                    for (size_t i = 0; i < info->EnumNames.size(); ++i)
                        if (SameText(info->EnumNames[i], ident)) value = static_cast<int64_t>(i);
                break;
            }
            case TValueType::vaDouble: {
                uint8_t bytes[8];
                ReadExact(bytes, 8);
                // Puts the bits together lowest byte first, as WriteValue wrote them.
                uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                if (info->Kind == TPropKind::pkDouble) value = d;
                break;
            }
            default:
                SkipValue(type);
                break;
        }
        // Empty when the kinds did not match; the bytes have been read in either case, so the
        // stream stays in step.
        if (value) info->Set(component, *value);
    }
}

void TReader::DefineBinaryProperty(const std::string& name,
                                   const std::function<void(TStream&)>& read,
                                   const std::function<void(TStream&)>&, bool) {
    // A component defines all its binary properties on each call, and only the one whose name is
    // pending gets data. FPendingTaken is set before the callback, so a second definition of the
    // same name is ignored. The callback reads from a stream of its own and cannot move the
    // position of the main one.
    if (!FPendingName || FPendingTaken || !read || !SameText(name, *FPendingName)) return;
    FPendingTaken = true;
    TStringStream data(*FPendingData);
    read(data);
}

// Reads children until the zero marker, each with its whole subtree before the next sibling.
void TReader::ReadChildren(TComponent& parent, int32_t depth) {
    for (;;) {
        uint8_t marker = ReadByte();
        if (marker == 0) return;
        if (marker != 1) Invalid("unknown child marker " + std::to_string(marker));
        // The root's children are read at depth 1, so a tree may have kMaxComponentDepth levels
        // with the root counted. The test runs only when a child follows; a closing zero is
        // accepted at the limit.
        if (depth >= kMaxComponentDepth) Invalid("components nested too deep");
        std::string className = ReadName(false);
        std::string name = ReadName(true);
        const TComponentClass& cls = FindClass(className);
        // Made with its owner, which frees it also when reading fails.
        std::unique_ptr<TComponent> made = cls.Create(&parent);
        if (!made) throw EClassNotFound("Class " + className + " not found");
        TComponent& child = *made.release();
        // The load state spans the name, the properties and all descendants, so EndLoad runs for
        // the children before their parent, and for the root last.
        child.BeginLoad();
        child.SetName(name);
        ReadProperties(child);
        ReadChildren(child, depth + 1);
        child.EndLoad();
    }
}

// With a null root a new component is made from the class name in the stream, without an owner,
// and belongs to the caller. A given root is filled in place, and the class name is read but not
// used.
TComponent* TReader::ReadRootComponent(TComponent* root) {
    char signature[sizeof kComponentStreamSignature];
    ReadExact(signature, sizeof signature);
    if (std::memcmp(signature, kComponentStreamSignature, sizeof signature) != 0)
        Invalid("no signature");
    std::string className = ReadName(false);
    std::string name = ReadName(true);
    std::unique_ptr<TComponent> made;
    if (!root) {
        made = FindClass(className).Create(nullptr);
        if (!made) throw EClassNotFound("Class " + className + " not found");
        root = made.get();
    }
    root->BeginLoad();
    try {
        if (root->Name() != name) root->SetName(name);
        ReadProperties(*root);
        ReadChildren(*root, 1);
    } catch (...) {
        // A given root outlives the failure, so its load state is closed here; it keeps whatever
        // was read before the error. A newly made root is destroyed by its unique_ptr instead.
        if (!made) root->EndLoad();
        throw;
    }
    root->EndLoad();
    // Released only after EndLoad, so a new root is still freed if that call throws.
    made.release();
    return root;
}

}  // namespace platform
