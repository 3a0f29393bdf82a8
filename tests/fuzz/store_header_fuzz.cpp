// Fuzzing the store listing's reading of backup and update file headers: the
// input is the file's bytes (the first byte picks the kind and whether the
// engine's signature digest is set in place, so that reading goes beyond
// the signature). A header either reads, and then writes back to the very
// bytes it was read from, or is refused; never a crash, a read past the
// data or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dbengine/catalog/storeheaders.h"
#include "dbengine/foundation/storefiles.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using dbengine::TBVXMemoryStream;
using fuzzing::Check;

const dbengine::TBVXDigest& Signature() {
    static dbengine::TBVXDigest* Digest = [] {
        auto* Made = new dbengine::TBVXDigest();
        Made->DigestText("the engine's signature");
        return Made;
    }();
    return *Digest;
}

// The header's own bytes (after the length) as written again equal the
// bytes the reader took.
template <class THeader>
void CheckRoundTrip(const std::string& File) {
    TBVXMemoryStream Stream;
    Stream.Write(File.data(), static_cast<int32_t>(File.size()));
    Stream.SetPosition(0);
    auto Header = std::make_unique<THeader>();
    if (!Header->ReadFromFile(Stream)) return;
    TBVXMemoryStream Again;
    Header->SaveToStream(Again);
    int32_t Length = 0;
    std::memcpy(&Length, File.data(), 4);
    Check(Again.Size() <= Length);
    Check(std::memcmp(Again.Memory, File.data() + 4, static_cast<size_t>(Again.Size())) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > (1u << 20)) return 0;
    const uint8_t Choice = Data[0];
    std::string File(reinterpret_cast<const char*>(Data + 1), Size - 1);
    if ((Choice & 2) != 0 && File.size() >= 20)
        File.replace(4, 16, reinterpret_cast<const char*>(Signature().Digest.data()), 16);
    const int32_t Kind =
        (Choice & 1) != 0 ? dbengine::BVX_STORE_FILE_UPDATE : dbengine::BVX_STORE_FILE_BACKUP;

    TBVXMemoryStream Stream;
    Stream.Write(File.data(), static_cast<int32_t>(File.size()));
    Stream.SetPosition(0);
    dbengine::TBVXStoreFile Entry;
    Entry.Name = "input";
    if (dbengine::ReadStoreFileHeader(Stream, Kind, Signature(), Entry)) {
        Check(Entry.FileKind == Kind);
        // Every table entry came from the bytes: at least 20 of them each.
        Check(Entry.Tables.size() <= File.size() / 20);
    } else {
        Check(Entry.FileKind == dbengine::BVX_STORE_FILE_PLAIN && Entry.Tables.empty());
    }
    Check(Stream.Position() <= Stream.Size());

    if (Kind == dbengine::BVX_STORE_FILE_BACKUP)
        CheckRoundTrip<dbengine::TBVXBackupHeader>(File);
    else
        CheckRoundTrip<dbengine::TBVXUpdateHeader>(File);
    return 0;
}
