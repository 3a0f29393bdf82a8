// The headers of backup files and update files: written at the start of the
// file (an Int32 length, then the header) and read back by restores, update
// loads and store listings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/foundation/digest.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/types.h"

namespace dbengine {

class TBVXStoreFile;

// One table of a backup: its name, structure ID, the absolute file position
// of its first file image and the byte count of the files copied.
struct TBVXBackupTableEntry {
    std::string Name;
    uint32_t StructureID = 0;
    int64_t DataOffset = 0;
    int64_t DataSize = 0;
};

// TBVXBackupHeader: the header of a backup file. Little-endian; strings are
// an Int32 byte count and the bytes, Booleans one byte 0 or 1. Fields in
// file order.
//
// CatalogLength is written as it stands and Catalog's bytes after it, so
// that a first pass may announce no catalog while its image already takes
// its place (the header keeps its length between the two passes).
// Failures: the readers answer false, never raise and never read past the
// bytes they were given; a false answer leaves the fields partly read.
class TBVXBackupHeader {
  public:
    TBVXDigest SignatureDigest;
    std::string Description;
    std::string DatabaseName;
    std::string DatabasePath;  // empty for a system database
    int64_t Created = 0;       // engine timestamp value of the backup
    std::string UserName;
    int32_t Compression = 6;  // 0..9
    bool IncludesCatalog = false;
    int32_t CatalogLength = 0;
    TBVXBytes Catalog;  // the catalog's stream image
    std::vector<TBVXBackupTableEntry> Tables;

    // The header's bytes (without the leading length) at Stream's position.
    void SaveToStream(TBVXMemoryStream& Stream) const;
    // Reads the header's fields from Stream's position. False when a field
    // reaches past the stream's end, or a length or count is negative, or a
    // Boolean byte is neither 0 nor 1.
    bool LoadFromStream(TBVXMemoryStream& Stream);
    // The length and the header at File's position; false when File took
    // fewer bytes.
    bool WriteToFile(TBVXStream& File) const;
    // The length and that many bytes from File's position, then
    // LoadFromStream over them. False when the length is negative or larger
    // than what File holds after it, when fewer bytes arrive, or when the
    // header does not read.
    bool ReadFromFile(TBVXStream& File);
    // The version at the start of the catalog image (Currency); 0 without
    // an image.
    int64_t CatalogVersion() const;
};

// One table of an update file: its name, the absolute file position of its
// first entry and the byte length of its entry run.
struct TBVXUpdateTableEntry {
    std::string Name;
    int64_t DataOffset = 0;
    int64_t DataSize = 0;
};

// TBVXUpdateHeader: the header of an update file, laid out and read as the
// backup header; LastUpdate is the timestamp of the last entry written (or
// of the save).
class TBVXUpdateHeader {
  public:
    TBVXDigest SignatureDigest;
    std::string Description;
    std::string DatabaseName;
    std::string DatabasePath;
    int64_t LastUpdate = 0;
    std::string UserName;
    int32_t Compression = 6;
    std::vector<TBVXUpdateTableEntry> Tables;

    void SaveToStream(TBVXMemoryStream& Stream) const;
    bool LoadFromStream(TBVXMemoryStream& Stream);
    bool WriteToFile(TBVXStream& File) const;
    bool ReadFromFile(TBVXStream& File);
};

// Fills Entry from the header of a backup file (Kind 1) or an update file
// (Kind 2) read from File's position: the kind, description, database name
// and path, creation time, user, compression, tables ("name<TAB>size") and,
// for backups, the catalog's presence and version. Entry's Name, Size and
// ModifiedOn are the caller's. False, with Entry unchanged, when the header
// is short or damaged or its signature digest is not Signature.
bool ReadStoreFileHeader(TBVXStream& File, int32_t Kind, const TBVXDigest& Signature,
                         TBVXStoreFile& Entry);

}  // namespace dbengine
