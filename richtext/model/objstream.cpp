// The object data stream of embedded objects (header, properties, data kind,
// data) and the data blocks of RTF objects.
#include <cstring>
#include <limits>

#include "platform/system/filer.h"
#include "platform/system/sysutils.h"
#include "richtext/model/document.h"
#include "richtext/model/object.h"

namespace richtext {

namespace {

// Reads Count bytes; false when the stream ends first.
bool ReadExact(platform::TStream* stream, void* buffer, int32_t count) {
    return stream->Read(buffer, count) == count;
}

// Builds the value low byte first whatever the host's byte order, so the bytes 01 05 give 0x0501.
// After a short read value keeps what the caller put there.
bool ReadUInt16(platform::TStream* stream, uint16_t& value) {
    uint8_t b[2];
    if (!ReadExact(stream, b, 2)) return false;
    value = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
}

bool ReadUInt32(platform::TStream* stream, uint32_t& value) {
    uint8_t b[4];
    if (!ReadExact(stream, b, 4)) return false;
    // Each byte is widened before the shift; a plain int shifted by 24 would run into the sign bit
    // for a top byte of 0x80 or more.
    value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
            (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

void WriteUInt16(platform::TStream* stream, uint16_t value) {
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    stream->WriteBuffer(b, 2);
}

// The characters of Bytes before the first zero byte, at most Limit.
std::string UpToZero(const char* bytes, size_t limit) {
    size_t n = 0;
    while (n < limit && bytes[n] != 0) ++n;
    return std::string(bytes, n);
}

// The size of the stream's rest, 0 when the position lies beyond its end.
int64_t Remaining(platform::TStream* stream) {
    const int64_t rest = stream->Size() - stream->Position();
    return rest > 0 ? rest : 0;
}

// The fixed part of an RTF object data block: version, format ID, name
// length, two name lengths and the data size, 32 bits each.
constexpr int64_t kOleBlockFixed = 24;
constexpr uint32_t kOleVersion = 1281;

}  // namespace

// The list is built on the first call and shared by later ones, starting with the inherited
// properties. The lambdas hold the member pointer by value, since the list outlives the helpers
// that made them.
const platform::TPropList& TLXOObject::PublishedProperties() const {
    using platform::MakeProp;
    using platform::TPropKind;
    using platform::TPropValue;
    using O = TLXOObject;
    auto text = [](std::string O::*field, const char* name) {
        return MakeProp<O>(
            name, TPropKind::pkString, [field](const O& o) { return TPropValue(o.*field); },
            [field](O& o, const TPropValue& v) { o.*field = std::get<std::string>(v); },
            TPropValue(std::string()));
    };
    auto integer = [](int32_t O::*field, const char* name) {
        return MakeProp<O>(
            name, TPropKind::pkInteger,
            [field](const O& o) { return TPropValue(static_cast<int64_t>(o.*field)); },
            [field](O& o, const TPropValue& v) {
                o.*field = static_cast<int32_t>(std::get<int64_t>(v));
            },
            TPropValue(int64_t{0}));
    };
    static const platform::TPropList kProps = [&] {
        platform::TPropList list = TComponent::PublishedProperties();
        list.push_back(text(&O::CustomHTMLWriteAttribute, "CustomHTMLWriteAttribute"));
        list.push_back(integer(&O::WidthTW, "WidthTW"));
        list.push_back(integer(&O::HeightTW, "HeightTW"));
        platform::TPropInfo mode = MakeProp<O>(
            "WriteRTFMode", TPropKind::pkEnumeration,
            [](const O& o) { return TPropValue(static_cast<int64_t>(o.WriteRTFMode)); },
            [](O& o, const TPropValue& v) {
                const int64_t n = std::get<int64_t>(v);
                // A number outside the four modes is ignored and the present mode stays, so no
                // value without a name reaches the enumeration.
                if (n >= 0 && n <= 3) o.WriteRTFMode = static_cast<TLXOObjectWriteRTFMode>(n);
            },
            TPropValue(int64_t{0}));
        mode.EnumNames = {"lxoWriteAuto", "lxoWriteStandard", "lxoWriteRTF", "lxoWriteBoth"};
        list.push_back(std::move(mode));
        list.push_back(text(&O::StreamName, "StreamName"));
        list.push_back(text(&O::Extra, "Extra"));
        list.push_back(text(&O::ObjName, "ObjName"));
        list.push_back(integer(&O::ObjTag, "ObjTag"));
        list.push_back(MakeProp<O>(
            "UsePageWidth", TPropKind::pkBoolean,
            [](const O& o) { return TPropValue(o.UsePageWidth); },
            [](O& o, const TPropValue& v) { o.UsePageWidth = std::get<bool>(v); },
            TPropValue(false)));
        return list;
    }();
    return kProps;
}

// Returns true even after a fault, so the result does not tell a full read from a partial one;
// LoadData and LoadFromObjectStream ignore it.
bool TLXOObject::ReadFromStream(platform::TStream* stream) {
    try {
        platform::TReader reader(*stream);
        reader.ReadRootComponent(this);
    } catch (...) {
        // What was read before the fault stays; the object is still usable.
    }
    return true;
}

void TLXOObject::WriteToStream(platform::TStream* stream) {
    platform::TWriter writer(*stream);
    writer.WriteRootComponent(*this);
}

// Writes marker, length and name, the length counting the closing zero byte: "TLXOObject" has 10
// characters and is stored with length 11. The name is cut so that ReadStreamHeader accepts the
// length.
void TLXOObject::WriteStreamHeader(const std::string& className, platform::TStream* stream) {
    const std::string name = className.substr(0, kObjectStreamNameMax);
    WriteUInt16(stream, kObjectStreamMarker);
    WriteUInt16(stream, static_cast<uint16_t>(name.size() + 1));
    stream->WriteBuffer(name.c_str(), static_cast<int32_t>(name.size() + 1));
}

// An empty result stands for every failure: wrong marker, bad length or early end. The stream is
// then left wherever reading stopped, which is why LoadData rewinds it.
std::string TLXOObject::ReadStreamHeader(platform::TStream* stream) {
    uint16_t marker = 0;
    uint16_t length = 0;
    if (!ReadUInt16(stream, marker) || marker != kObjectStreamMarker) return std::string();
    // The upper bound equals the size of the buffer below, so this test has to come before the
    // read.
    if (!ReadUInt16(stream, length) || length == 0 || length > kObjectStreamNameMax + 1)
        return std::string();
    char name[kObjectStreamNameMax + 1];
    if (!ReadExact(stream, name, length)) return std::string();
    // A name without its zero byte ends at the length read.
    return UpToZero(name, length);
}

// The order is header, properties, four bytes of data kind, data, and both loading methods rely on
// it. AfterSaveData is reached only when nothing threw.
void TLXOObject::SaveWithHeader(platform::TStream* stream, bool embedLinked) {
    BeforeSaveData();
    WriteStreamHeader(ClassName(), stream);
    WriteToStream(stream);
    // Data is written when the object has no StreamName, or when the caller or the document wants
    // linked data embedded. Otherwise four zero bytes follow, which read back as an empty
    // extension.
    if (StreamName.empty() || embedLinked || (FDocument && FDocument->EmbedLinkedData)) {
        FileExtension = GetDefaultExtension();
        char kind[4] = {0, 0, 0, 0};
        // Three characters at most leave the fourth byte zero as the terminator: "jpeg" would be
        // stored as "jpe" and a zero.
        const std::string ext = GetFileExtension().substr(0, 3);
        std::memcpy(kind, ext.data(), ext.size());
        stream->WriteBuffer(kind, 4);
        // The flag is set only around SaveData; the catch clears it too, so that a failed save
        // does not leave it set.
        SavingData = true;
        try {
            SaveData(stream);
        } catch (...) {
            SavingData = false;
            throw;
        }
        SavingData = false;
    } else {
        const char none[4] = {0, 0, 0, 0};
        stream->WriteBuffer(none, 4);
    }
    AfterSaveData();
}

// Runs after the kind has been read, since the extension picks the case. With an extension,
// LoadFromStream gets the stream at its present position; without one, an object that has no
// StreamName counts as loaded, and a linked one is requested through the document's event.
void TLXOObject::TakeData(platform::TStream* stream) {
    if (!GetFileExtension().empty()) {
        LoadFromStream(stream);
        DataLoaded = true;
    } else if (StreamName.empty() || (FDocument && FDocument->EmbedLinkedData)) {
        DataLoaded = true;
    } else if (!DataLoaded && FDocument && FDocument->OnRequestObjectData && !FRequestingData) {
        // The handler may load the object again, which must not ask anew.
        FRequestingData = true;
        try {
            FDocument->OnRequestObjectData(FDocument, this, StreamName, DataLoaded);
        } catch (...) {
            FRequestingData = false;
            throw;
        }
        FRequestingData = false;
    }
}

// Takes a stream with or without the object header. Without a stream it returns after
// BeforeLoadData, so neither TakeData nor Loaded runs.
void TLXOObject::LoadData(platform::TStream* stream, bool autoName) {
    BeforeLoadData();
    if (!stream) return;
    stream->SetPosition(0);
    const std::string name = ReadStreamHeader(stream);
    if (!name.empty() && platform::SameText(name, ClassName())) {
        ReadFromStream(stream);
        char kind[4] = {0, 0, 0, 0};
        if (ReadExact(stream, kind, 4)) FileExtension = UpToZero(kind, 4);
    } else {
        // No header for this class: the whole stream is taken as bare data, so the bytes read
        // while looking for the header must be given back. FileExtension keeps its earlier value.
        stream->SetPosition(0);
    }
    if (autoName) MakeAutoName();
    TakeData(stream);
    Loaded();
}

// Creates the object from the class name in the header. The result is nullptr for a missing
// header, an unknown class or an exception; the four output values are set before TakeData, so
// they can be filled even when it fails.
std::unique_ptr<TLXOObject> TLXOObject::LoadFromObjectStream(TLXORTFDataCollection* document,
                                                             platform::TStream* stream,
                                                             int32_t& tag, int32_t& height,
                                                             int32_t& width, std::string& name) {
    if (!stream) return nullptr;
    stream->SetPosition(0);
    const std::string className = ReadStreamHeader(stream);
    if (className.empty()) return nullptr;
    std::unique_ptr<TLXOObject> obj;
    try {
        if (platform::SameText(className, "TLXOOHorzLine")) {
            obj = std::make_unique<TLXOODummyObject>(document);
            obj->SetName("TLXOOHorzLine");
        } else {
            obj = CreateForName(document, className);
            // Two image class names fall back to "JPEG", but only when no class is found under the
            // name itself.
            if (!obj && (platform::SameText(className, "TLXOOJpgImage") ||
                         platform::SameText(className, "TLXOOGifImage")))
                obj = CreateForName(document, "JPEG");
        }
        if (!obj) return nullptr;
        obj->SetDocument(document);
        obj->ReadFromStream(stream);
        tag = obj->ObjTag;
        name = obj->ObjName;
        width = obj->WidthTW;
        height = obj->HeightTW;
        char kind[4] = {0, 0, 0, 0};
        if (ReadExact(stream, kind, 4)) obj->FileExtension = UpToZero(kind, 3);
        obj->TakeData(stream);
        obj->Loaded();
    } catch (...) {
        return nullptr;
    }
    return obj;
}

// Splits the data into blocks until one is cut short or malformed. Blocks added before that stay,
// and true means at least one was added. Old blocks are dropped first, even when data is null.
bool TLXOObject::ReadOLEData(platform::TStream* data) {
    ClearDataBlocks();
    if (!data) return false;
    data->SetPosition(0);
    bool any = false;
    for (;;) {
        // Measured at the start of the block, so the checks below compare whole-block lengths with
        // it although the position moves on.
        const int64_t remaining = Remaining(data);
        if (remaining < kOleBlockFixed) break;
        uint32_t version = 0, formatID = 0, nameLength = 0;
        if (!ReadUInt32(data, version) || !ReadUInt32(data, formatID) ||
            !ReadUInt32(data, nameLength))
            break;
        // A zero length must be refused here, since nameLength - 1 would wrap around in the resize
        // below.
        if (version != kOleVersion || nameLength == 0 ||
            nameLength > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
            break;
        // 24 + L must fit before the name is read; the sums stay far below
        // the 64-bit limit because both parts are 32-bit values.
        if (kOleBlockFixed + static_cast<int64_t>(nameLength) > remaining) break;
        std::string name(nameLength, '\0');
        if (!ReadExact(data, name.data(), static_cast<int32_t>(nameLength))) break;
        name.resize(nameLength - 1);
        uint32_t topicLength = 0, itemLength = 0, dataSize = 0;
        if (!ReadUInt32(data, topicLength) || !ReadUInt32(data, itemLength) ||
            !ReadUInt32(data, dataSize))
            break;
        // A name length of 8 and 100 data bytes make 24 + 8 + 100 = 132. The check comes before
        // the copy, so a block is added only when the stream is long enough for all its data.
        const int64_t blockLength =
            kOleBlockFixed + static_cast<int64_t>(nameLength) + static_cast<int64_t>(dataSize);
        if (blockLength > remaining) break;
        auto block = std::make_unique<TLXOObjectDataStream>();
        block->FormatID = formatID;
        block->TopicLength = topicLength;
        block->ItemLength = itemLength;
        if (dataSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) break;
        if (dataSize > 0) block->CopyFrom(*data, static_cast<int64_t>(dataSize));
        block->SetPosition(0);
        AddDataBlock(name, std::move(block));
        any = true;
    }
    return any;
}

}  // namespace richtext
