// Store file entries and lists in their stream image, and the store manager's
// own state.
#include "dbengine/foundation/storefiles.h"

#include <algorithm>

#include "dbengine/foundation/exceptions.h"

namespace dbengine {

namespace {

// Turns store file entries into a flat image in a memory stream and back. The kind is read first
// and picks the fields that follow, so saving and loading must keep the same field order. Entry
// loads go through checked readers that raise a corrupt-object error, because the stream's own
// reads answer missing bytes with zero or a shortened text. The list writes its count ahead of its
// entries and holds them in owned slots that are reused after clearing. The manager base does no
// more than keep the active flag and create an empty list.
constexpr int32_t kCapacityStep = 64;
// The smallest entry image: the kind and an empty name.
constexpr int64_t kSmallestEntry = 8;

[[noreturn]] void RaiseCorruptEntry(const std::string& Name, const std::string& Reason) {
    RaiseError(TBVXErrorMessage::ObjectCorrupt, {"store file", Name, Reason});
}

// A string of the image whose length the stream must hold.
void ReadChecked(TBVXMemoryStream& Stream, std::string& S, const std::string& Name) {
    // ReadInteger gives 0 without moving when fewer than 4 bytes remain, so an unchanged position
    // is what tells a missing length from the length 0 of an empty text.
    const int32_t at = Stream.Position();
    const int32_t length = Stream.ReadInteger();
    // With 10 bytes left and a length of 7, 6 bytes remain after the prefix and this raises;
    // ReadString alone would quietly shorten the text to 6.
    if (Stream.Position() == at || length < 0 || length > Stream.Remaining())
        RaiseCorruptEntry(Name, "A text is longer than the image");
    // Back to the prefix, since ReadString reads the length itself.
    Stream.SetPosition(at);
    Stream.ReadString(S);
}

// An int64 the stream must hold.
int64_t ReadInt64Checked(TBVXMemoryStream& Stream, const std::string& Name) {
    // Without this check a cut-off image would load as zeros, as ReadInt64 returns 0 when bytes
    // are missing.
    if (Stream.Remaining() < 8) RaiseCorruptEntry(Name, "The image is incomplete");
    return Stream.ReadInt64();
}

int32_t ReadInt32Checked(TBVXMemoryStream& Stream, const std::string& Name) {
    if (Stream.Remaining() < 4) RaiseCorruptEntry(Name, "The image is incomplete");
    return Stream.ReadInteger();
}

}  // namespace

void TBVXStoreFile::SetTableCount(int32_t N) {
    if (N < 0) N = 0;
    // Names below N are kept, surplus ones are dropped; a negative N counts as 0.
    if (static_cast<size_t>(N) != Tables.size()) Tables.resize(static_cast<size_t>(N));
}

void TBVXStoreFile::Assign(const TBVXStoreFile& Other) {
    if (&Other == this) return;
    FileKind = Other.FileKind;
    Name = Other.Name;
    // Description is copied here although the stream image leaves it out.
    Description = Other.Description;
    DatabaseName = Other.DatabaseName;
    DatabasePath = Other.DatabasePath;
    CreatedOn = Other.CreatedOn;
    CreatedBy = Other.CreatedBy;
    CompressionLevel = Other.CompressionLevel;
    Size = Other.Size;
    ModifiedOn = Other.ModifiedOn;
    IncludesCatalog = Other.IncludesCatalog;
    CatalogVersion = Other.CatalogVersion;
    Tables = Other.Tables;
}

void TBVXStoreFile::SaveToStream(TBVXMemoryStream& Stream) const {
    Stream.WriteInteger(FileKind);
    Stream.WriteString(Name);
    switch (FileKind) {
        // A plain entry named "a" takes 33 bytes: 4 for the kind, 4 + 1 for the name and 3 * 8 for
        // the numbers.
        case BVX_STORE_FILE_PLAIN:
            Stream.WriteInt64(CreatedOn);
            Stream.WriteInt64(Size);
            Stream.WriteInt64(ModifiedOn);
            return;
        case BVX_STORE_FILE_BACKUP:
        case BVX_STORE_FILE_UPDATE:
            Stream.WriteString(DatabaseName);
            Stream.WriteString(DatabasePath);
            Stream.WriteInt64(CreatedOn);
            Stream.WriteString(CreatedBy);
            Stream.WriteInteger(CompressionLevel);
            Stream.WriteInt64(Size);
            Stream.WriteInt64(ModifiedOn);
            if (FileKind == BVX_STORE_FILE_BACKUP) {
                Stream.WriteBoolean(IncludesCatalog);
                Stream.WriteCurrency(CatalogVersion);
            }
            Stream.WriteInteger(static_cast<int32_t>(Tables.size()));
            for (const std::string& table : Tables) Stream.WriteString(table);
            return;
        default:
            // An unknown kind ends after its name, and loading stops at the same point, so the
            // next entry of a list still lines up.
            return;
    }
}

void TBVXStoreFile::LoadFromStream(TBVXMemoryStream& Stream) {
    FileKind = ReadInt32Checked(Stream, Name);
    // Until this succeeds, errors carry the name the object had before the load; for a new entry
    // that is empty.
    ReadChecked(Stream, Name, Name);
    // Description is not in the image and the other three texts belong to two kinds only, so they
    // are emptied lest they survive from an earlier load.
    Description.clear();
    DatabaseName.clear();
    DatabasePath.clear();
    CreatedBy.clear();
    switch (FileKind) {
        case BVX_STORE_FILE_PLAIN:
            CreatedOn = ReadInt64Checked(Stream, Name);
            Size = ReadInt64Checked(Stream, Name);
            ModifiedOn = ReadInt64Checked(Stream, Name);
            return;
        case BVX_STORE_FILE_BACKUP:
        case BVX_STORE_FILE_UPDATE: {
            ReadChecked(Stream, DatabaseName, Name);
            ReadChecked(Stream, DatabasePath, Name);
            CreatedOn = ReadInt64Checked(Stream, Name);
            ReadChecked(Stream, CreatedBy, Name);
            CompressionLevel = ReadInt32Checked(Stream, Name);
            Size = ReadInt64Checked(Stream, Name);
            ModifiedOn = ReadInt64Checked(Stream, Name);
            if (FileKind == BVX_STORE_FILE_BACKUP) {
                if (Stream.Remaining() < 1) RaiseCorruptEntry(Name, "The image is incomplete");
                IncludesCatalog = Stream.ReadBoolean();
                // WriteCurrency and WriteInt64 encode alike, so the checked 8-byte reader serves
                // here too.
                CatalogVersion = ReadInt64Checked(Stream, Name);
            }
            // The count is checked before SetTableCount, so that a corrupt number cannot cause a
            // huge allocation. With 40 bytes left, at most 10 tables pass.
            const int32_t tables = ReadInt32Checked(Stream, Name);
            // Every table text takes at least its 4-byte length.
            if (tables < 0 || static_cast<int64_t>(tables) * 4 > Stream.Remaining())
                RaiseCorruptEntry(
                    Name, "The number of tables is not valid (" + std::to_string(tables) + ")");
            SetTableCount(tables);
            for (std::string& table : Tables) ReadChecked(Stream, table, Name);
            return;
        }
        default:
            return;
    }
}

TBVXStoreFilesList::~TBVXStoreFilesList() {
    // Clearing here fixes the order of freeing, which the vector's own destruction would not.
    Clear();
}

void TBVXStoreFilesList::Clear() {
    // Items keeps its length, so Capacity stays true and later adds reuse the emptied slots.
    for (int32_t i = Count - 1; i >= 0; --i) Items[static_cast<size_t>(i)].reset();
    Count = 0;
}

void TBVXStoreFilesList::SetCapacity(int32_t N) {
    // Rounds up in 64 bits: 65 gives 128 / 64 * 64 = 128, 64 stays 64 and 0 stays 0.
    const int64_t wanted =
        (static_cast<int64_t>(std::max(N, 0)) + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
    if (Capacity >= wanted) return;
    // Resizing comes first: if it throws, Capacity still matches Items.
    Items.resize(static_cast<size_t>(wanted));
    Capacity = static_cast<int32_t>(wanted);
}

void TBVXStoreFilesList::Add(TBVXStoreFile* Entry) {
    // Ownership is taken before growing, so Entry is freed if SetCapacity throws.
    std::unique_ptr<TBVXStoreFile> owned(Entry);
    SetCapacity(Count + 1);
    Items[static_cast<size_t>(Count)] = std::move(owned);
    ++Count;
}

void TBVXStoreFilesList::Assign(const TBVXStoreFilesList& Other) {
    if (&Other == this) return;
    Clear();
    for (int32_t i = 0; i < Other.Count; ++i) {
        auto* entry = new TBVXStoreFile();
        // The list owns the entry before it is filled, so a failing copy leaks nothing. The raw
        // pointer stays good when Items grows, as only the owning pointers move.
        Add(entry);
        entry->Assign(*Other.GetItem(i));
    }
}

void TBVXStoreFilesList::LoadFromStream(TBVXMemoryStream& Stream) {
    Clear();
    const int32_t n = Stream.ReadInteger();
    // With 80 bytes left at most 10 entries pass. Fewer than 4 bytes at the start read as a count
    // of 0 and give an empty list.
    if (n < 0 || static_cast<int64_t>(n) * kSmallestEntry > Stream.Remaining())
        RaiseError(
            TBVXErrorMessage::ObjectCorrupt,
            {"store", "file list", "The number of files is not valid (" + std::to_string(n) + ")"});
    for (int32_t i = 0; i < n; ++i) {
        auto* entry = new TBVXStoreFile();
        Add(entry);
        entry->LoadFromStream(Stream);
    }
}

void TBVXStoreFilesList::SaveToStream(TBVXMemoryStream& Stream) const {
    Stream.WriteInteger(Count);
    for (int32_t i = 0; i < Count; ++i) GetItem(i)->SaveToStream(Stream);
}

TBVXStoreManager::TBVXStoreManager() : FilesList(std::make_unique<TBVXStoreFilesList>()) {}

void TBVXStoreManager::Open(uint8_t /*LockKind*/) {
    // The base ignores the lock kind and takes no lock.
    Active = true;
}

void TBVXStoreManager::Close(bool /*Force*/) {
    Active = false;
}

}  // namespace dbengine
