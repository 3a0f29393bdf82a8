// Fuzzing the BLOB file: a file of arbitrary bytes (whole, or as blocks
// behind a sound header) is opened, every chain it may hold is read, it is
// verified, repaired and written to; damage is refused with 100, 407 or 601,
// never a crash, an endless walk or a huge allocation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/blobchain.h"
#include "dbengine/storage/blobfile.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_blob_table.h"

namespace {

using dbengine::TBVXBlobManager;
using dbengine::TBVXMemoryStream;
using fuzzing::Check;
using fuzzing::Refused;

// One engine, session and table for the whole run; each input gets a fresh file.
struct TWorld : dbengine::testing::TBlobTable {
    TWorld() : TBlobTable("blobfuzz") {
        Table.System = true;  // blocks from byte 1024
    }
    // The bytes of a new file of the block size (made once per size: a new
    // file is synced to disk).
    const std::string& FreshImage(int32_t BlockSize) {
        std::string& Image = Fresh[BlockSize];
        if (Image.empty()) {
            std::remove(FileName().c_str());
            {
                auto File = NewFile();
                File->Open();
                File->Close();
            }
            std::ifstream In(FileName(), std::ios::binary);
            Image.assign(std::istreambuf_iterator<char>(In), {});
        }
        return Image;
    }

    std::map<int32_t, std::string> Fresh;
};

TWorld& World() {
    static TWorld* W = new TWorld();  // left to the process's end
    return *W;
}

int32_t IntAt(const std::string& S, size_t Offset) {
    if (Offset + 4 > S.size()) return 0;
    uint32_t V = 0;
    for (int i = 3; i >= 0; --i) V = (V << 8) | static_cast<uint8_t>(S[Offset + i]);
    return static_cast<int32_t>(V);
}

// Reads the chains that start in the first blocks, each with the row
// version its first block names.
void ReadChains(TBVXBlobManager& File, const std::string& Image, int32_t BlockSize) {
    const int32_t Count = std::min(File.GetBlockCount(), 48);
    for (int32_t N = 1; N <= Count; ++N) {
        const size_t Offset = 1024 + static_cast<size_t>(N - 1) * BlockSize;
        TBVXMemoryStream Stream;
        if (!Refused([&] { File.ReadBlob(IntAt(Image, Offset + 5), N, Stream); }))
            Check(Stream.Size() <= static_cast<int64_t>(File.GetBlockCount()) * BlockSize);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2 || Size > 65536) return 0;
    TWorld& W = World();
    const uint8_t Mode = Data[0];
    const int32_t BlockSize = 64 << (Mode >> 6);  // 64, 128, 256 or 512
    W.Table.BlobBlockSize = BlockSize;
    std::string Image = W.FreshImage(BlockSize);
    const std::string Input(reinterpret_cast<const char*>(Data + 1), Size - 1);
    if (Mode & 1) {
        Image = Input;  // the whole file, header and all
    } else {
        // A sound header whose counters come from the input, then blocks.
        Image.resize(1024, '\0');
        for (size_t i = 0; i < 13 && i < Input.size(); ++i) Image[41 + i] = Input[i];
        if (Input.size() > 13) Image += Input.substr(13);
    }
    {
        std::ofstream Out(W.FileName(), std::ios::binary | std::ios::trunc);
        Out.write(Image.data(), static_cast<std::streamsize>(Image.size()));
    }
    W.Session->LogMessages.clear();
    W.Session->StatusMessages.clear();
    W.Session->LogEntries.clear();
    auto Opened = W.NewFile();
    TBVXBlobManager& File = *Opened;
    if (Refused([&] { File.OpenExisting(); })) {
        // Only a repair may open a file whose last write did not complete.
        return 0;
    }
    ReadChains(File, Image, BlockSize);
    bool Repaired = false;
    Refused([&] { File.Verify(Repaired, false); });
    const bool Repairable = !Refused([&] {
        File.Verify(Repaired, true);
        File.WriteHeader(false);
    });
    ReadChains(File, Image, BlockSize);
    if (Repairable) {
        // After a repair every walk of the chains ends, and a new value
        // written over chain 1 reads back.
        bool Again = false;
        Refused([&] { File.Verify(Again, false); });
        const std::string Value(static_cast<size_t>(Mode) * 7, 'v');
        TBVXMemoryStream Stream;
        Stream.Write(Value.data(), static_cast<int32_t>(Value.size()));
        int32_t First = 1;
        if (!Refused([&] { File.WriteBlob(77, First, Stream); })) {
            TBVXMemoryStream Back;
            if (!Refused([&] { File.ReadBlob(77, First, Back); }))
                Check(fuzzing::Bytes(Back) == Value);
        }
    }
    Refused([&] { File.Close(); });
    return 0;
}
