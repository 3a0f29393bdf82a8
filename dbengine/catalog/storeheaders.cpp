// Backup and update file headers: their byte layout written and read, and
// the listing's reading of a header into a store file entry.
#include "dbengine/catalog/storeheaders.h"

#include <memory>
#include <string>

#include "dbengine/foundation/storefiles.h"

namespace dbengine {

namespace {

// Reads the fields of a header from a memory stream and answers false as
// soon as one would reach past its end or holds an impossible value, so a
// damaged header never makes the caller read beyond the bytes it has.
class THeaderReader {
  public:
    explicit THeaderReader(TBVXMemoryStream& AStream) : Stream(AStream) {}

    bool Digest(TBVXDigest& Value) {
        return Stream.Remaining() >= 16 && Value.ReadFromStream(Stream) == 16;
    }
    bool Int32(int32_t& Value) {
        if (Stream.Remaining() < 4) return false;
        Value = Stream.ReadInteger();
        return true;
    }
    bool UInt32(uint32_t& Value) {
        if (Stream.Remaining() < 4) return false;
        Value = Stream.ReadCardinal();
        return true;
    }
    bool Int64(int64_t& Value) {
        if (Stream.Remaining() < 8) return false;
        Value = Stream.ReadInt64();
        return true;
    }
    bool Boolean(bool& Value) {
        if (Stream.Remaining() < 1) return false;
        const uint8_t Byte = Stream.ReadByte();
        Value = Byte == 1;
        return Byte <= 1;
    }
    bool String(std::string& Value) {
        int32_t Length = 0;
        if (!Int32(Length) || Length < 0 || Length > Stream.Remaining()) return false;
        Stream.ReadFixedString(Value, Length);
        return true;
    }
    bool Bytes(TBVXBytes& Value, int32_t Length) {
        if (Length < 0 || Length > Stream.Remaining()) return false;
        Stream.ReadFixedLengthBytes(Value, Length);
        return true;
    }
    // A count of entries each at least MinSize bytes long that the rest of
    // the stream can hold.
    bool Count(int32_t& Value, int32_t MinSize) {
        return Int32(Value) && Value >= 0 && Value <= Stream.Remaining() / MinSize;
    }

  private:
    TBVXMemoryStream& Stream;
};

// The bytes an entry takes at least: an empty name's length and the numbers.
constexpr int32_t kBackupEntryMinSize = 4 + 4 + 8 + 8;
constexpr int32_t kUpdateEntryMinSize = 4 + 8 + 8;

// The length and the header composed by Save, at File's position.
template <class Save>
bool WriteHeader(TBVXStream& File, Save save) {
    TBVXMemoryStream Header;
    save(Header);
    TBVXMemoryStream Whole;
    Whole.WriteInteger(Header.Size());
    Whole.Write(Header.Memory, Header.Size());
    return Whole.SaveToStream(File, Whole.Size()) == Whole.Size();
}

// Reads the length and that many bytes from File's position into Header;
// false when the length cannot be right or the bytes are not all there.
bool ReadHeaderBytes(TBVXStream& File, TBVXMemoryStream& Header) {
    int32_t Length = 0;
    if (File.ReadInt32(Length) != 4 || Length < 0) return false;
    if (Length > File.GetSize() - File.GetPosition()) return false;
    if (Length == 0) return true;
    if (Header.LoadFromStream(File, Length) != Length) return false;
    Header.SetPosition(0);
    return true;
}

// "<name><TAB><size>", the listing's form of a table entry.
std::string TableText(const std::string& Name, int64_t Size) {
    return Name + "\t" + std::to_string(Size);
}

// The fields that backup and update headers give a listed entry alike.
template <class THeader>
void FillEntry(const THeader& Header, int32_t Kind, int64_t CreatedOn, TBVXStoreFile& Entry) {
    Entry.FileKind = Kind;
    Entry.Description = Header.Description;
    Entry.DatabaseName = Header.DatabaseName;
    Entry.DatabasePath = Header.DatabasePath;
    Entry.CreatedOn = CreatedOn;
    Entry.CreatedBy = Header.UserName;
    Entry.CompressionLevel = Header.Compression;
    Entry.Tables.clear();
    for (const auto& Table : Header.Tables)
        Entry.Tables.push_back(TableText(Table.Name, Table.DataSize));
}

// The fields both headers begin with: signature, description, database
// name and path, a time (Created or LastUpdate), user and compression.
template <class THeader>
void WriteFront(const THeader& Header, int64_t Time, TBVXMemoryStream& Stream) {
    Header.SignatureDigest.WriteToStream(Stream);
    Stream.WriteString(Header.Description);
    Stream.WriteString(Header.DatabaseName);
    Stream.WriteString(Header.DatabasePath);
    Stream.WriteInt64(Time);
    Stream.WriteString(Header.UserName);
    Stream.WriteInteger(Header.Compression);
}

template <class THeader>
bool ReadFront(THeader& Header, int64_t& Time, THeaderReader& Read) {
    return Read.Digest(Header.SignatureDigest) && Read.String(Header.Description) &&
           Read.String(Header.DatabaseName) && Read.String(Header.DatabasePath) &&
           Read.Int64(Time) && Read.String(Header.UserName) && Read.Int32(Header.Compression);
}

}  // namespace

// ---- TBVXBackupHeader ----

void TBVXBackupHeader::SaveToStream(TBVXMemoryStream& Stream) const {
    WriteFront(*this, Created, Stream);
    Stream.WriteBoolean(IncludesCatalog);
    Stream.WriteInteger(CatalogLength);
    if (!Catalog.empty()) Stream.Write(Catalog.data(), static_cast<int32_t>(Catalog.size()));
    Stream.WriteInteger(static_cast<int32_t>(Tables.size()));
    for (const TBVXBackupTableEntry& Table : Tables) {
        Stream.WriteString(Table.Name);
        Stream.WriteCardinal(Table.StructureID);
        Stream.WriteInt64(Table.DataOffset);
        Stream.WriteInt64(Table.DataSize);
    }
}

bool TBVXBackupHeader::LoadFromStream(TBVXMemoryStream& Stream) {
    THeaderReader Read(Stream);
    int32_t Count = 0;
    if (!ReadFront(*this, Created, Read) || !Read.Boolean(IncludesCatalog) ||
        !Read.Int32(CatalogLength) || !Read.Bytes(Catalog, CatalogLength) ||
        !Read.Count(Count, kBackupEntryMinSize))
        return false;
    Tables.assign(static_cast<size_t>(Count), {});
    for (TBVXBackupTableEntry& Table : Tables)
        if (!Read.String(Table.Name) || !Read.UInt32(Table.StructureID) ||
            !Read.Int64(Table.DataOffset) || !Read.Int64(Table.DataSize))
            return false;
    return true;
}

bool TBVXBackupHeader::WriteToFile(TBVXStream& File) const {
    return WriteHeader(File, [this](TBVXMemoryStream& Header) { SaveToStream(Header); });
}

bool TBVXBackupHeader::ReadFromFile(TBVXStream& File) {
    TBVXMemoryStream Header;
    return ReadHeaderBytes(File, Header) && LoadFromStream(Header);
}

int64_t TBVXBackupHeader::CatalogVersion() const {
    if (Catalog.size() < 8) return 0;
    TBVXMemoryStream Image;
    Image.Write(Catalog.data(), 8);
    Image.SetPosition(0);
    return Image.ReadCurrency();
}

// ---- TBVXUpdateHeader ----

void TBVXUpdateHeader::SaveToStream(TBVXMemoryStream& Stream) const {
    WriteFront(*this, LastUpdate, Stream);
    Stream.WriteInteger(static_cast<int32_t>(Tables.size()));
    for (const TBVXUpdateTableEntry& Table : Tables) {
        Stream.WriteString(Table.Name);
        Stream.WriteInt64(Table.DataOffset);
        Stream.WriteInt64(Table.DataSize);
    }
}

bool TBVXUpdateHeader::LoadFromStream(TBVXMemoryStream& Stream) {
    THeaderReader Read(Stream);
    int32_t Count = 0;
    if (!ReadFront(*this, LastUpdate, Read) || !Read.Count(Count, kUpdateEntryMinSize))
        return false;
    Tables.assign(static_cast<size_t>(Count), {});
    for (TBVXUpdateTableEntry& Table : Tables)
        if (!Read.String(Table.Name) || !Read.Int64(Table.DataOffset) ||
            !Read.Int64(Table.DataSize))
            return false;
    return true;
}

bool TBVXUpdateHeader::WriteToFile(TBVXStream& File) const {
    return WriteHeader(File, [this](TBVXMemoryStream& Header) { SaveToStream(Header); });
}

bool TBVXUpdateHeader::ReadFromFile(TBVXStream& File) {
    TBVXMemoryStream Header;
    return ReadHeaderBytes(File, Header) && LoadFromStream(Header);
}

// ---- the listing ----

bool ReadStoreFileHeader(TBVXStream& File, int32_t Kind, const TBVXDigest& Signature,
                         TBVXStoreFile& Entry) {
    if (Kind == BVX_STORE_FILE_BACKUP) {
        auto Header = std::make_unique<TBVXBackupHeader>();
        if (!Header->ReadFromFile(File) || !Header->SignatureDigest.SameDigest(Signature))
            return false;
        // A catalog announced by the flag must hold at least its version.
        const bool HasCatalog = Header->IncludesCatalog && Header->CatalogLength > 0;
        if (HasCatalog && Header->CatalogLength < 8) return false;
        FillEntry(*Header, Kind, Header->Created, Entry);
        Entry.IncludesCatalog = Header->IncludesCatalog;
        Entry.CatalogVersion = HasCatalog ? Header->CatalogVersion() : 0;
        return true;
    }
    if (Kind == BVX_STORE_FILE_UPDATE) {
        auto Header = std::make_unique<TBVXUpdateHeader>();
        if (!Header->ReadFromFile(File) || !Header->SignatureDigest.SameDigest(Signature))
            return false;
        FillEntry(*Header, Kind, Header->LastUpdate, Entry);
        Entry.IncludesCatalog = false;
        Entry.CatalogVersion = 0;
        return true;
    }
    return false;
}

}  // namespace dbengine
