// Fuzzing the published-updates file: a file of arbitrary bytes (whole, or as
// blocks behind a sound header) is opened, its records are read in order, it
// is verified, repaired and appended to; damage is refused with 100, 407 or
// 601, never a crash, an endless walk or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/publishfile.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_blob_table.h"

namespace {

using dbengine::TBVXMemoryStream;
using dbengine::TBVXPublishedUpdatesManager;
using fuzzing::Check;
using fuzzing::Refused;

// One engine, session and table for the whole run; each input gets a fresh file.
struct TWorld : dbengine::testing::TBlobTable {
    TWorld() : TBlobTable("publishfuzz") {
        Table.System = true;  // blocks from byte 1024
    }
    std::string PublishFileName() const { return Folder.Path + "Docs.BVXPbl"; }
    // A closed published-updates file of the table, its names set.
    std::unique_ptr<TBVXPublishedUpdatesManager> NewPublishFile() {
        auto File = std::make_unique<TBVXPublishedUpdatesManager>(Manager.get());
        File->InitHeader();
        return File;
    }
    // The bytes of a new file of the block size (made once per size: a new
    // file is synced to disk).
    const std::string& FreshImage(int32_t BlockSize) {
        std::string& Image = Fresh[BlockSize];
        if (Image.empty()) {
            std::remove(PublishFileName().c_str());
            {
                auto File = NewPublishFile();
                File->Open();
                File->Close();
            }
            std::ifstream In(PublishFileName(), std::ios::binary);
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

// Reads the records in order from block 1: every read moves forward, holds
// no more than the file's blocks, and the walk ends.
void ReadLog(TBVXPublishedUpdatesManager& File, int32_t BlockSize) {
    int32_t N = 1;
    while (N <= File.GetBlockCount()) {
        const int32_t Before = N;
        TBVXMemoryStream Stream;
        if (Refused([&] { File.ReadRecord(N, Stream); })) return;
        Check(N > Before);
        Check(Stream.Size() <= static_cast<int64_t>(File.GetBlockCount()) * BlockSize);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2 || Size > 65536) return 0;
    TWorld& W = World();
    const uint8_t Mode = Data[0];
    const int32_t BlockSize = 64 << (Mode >> 6);  // 64, 128, 256 or 512
    W.Table.PublishBlockSize = BlockSize;
    std::string Image = W.FreshImage(BlockSize);
    const std::string Input(reinterpret_cast<const char*>(Data + 1), Size - 1);
    if (Mode & 1) {
        Image = Input;  // the whole file, header and all
    } else {
        // A sound header whose counters and timestamp come from the input,
        // then blocks.
        Image.resize(1024, '\0');
        for (size_t i = 0; i < 21 && i < Input.size(); ++i) Image[41 + i] = Input[i];
        if (Input.size() > 21) Image += Input.substr(21);
    }
    {
        std::ofstream Out(W.PublishFileName(), std::ios::binary | std::ios::trunc);
        Out.write(Image.data(), static_cast<std::streamsize>(Image.size()));
    }
    W.Session->LogMessages.clear();
    W.Session->StatusMessages.clear();
    W.Session->LogEntries.clear();
    auto Opened = W.NewPublishFile();
    TBVXPublishedUpdatesManager& File = *Opened;
    if (Refused([&] { File.OpenExisting(); })) return 0;
    ReadLog(File, BlockSize);
    bool Repaired = false;
    Refused([&] { File.Verify(Repaired, false); });
    const bool Repairable = !Refused([&] {
        File.Verify(Repaired, true);
        File.WriteHeader(false);
    });
    ReadLog(File, BlockSize);
    if (Repairable) {
        // After a repair a verify finds nothing more, and a record appended
        // at the end reads back from its first block.
        bool Again = true;
        if (!Refused([&] { File.Verify(Again, false); })) Check(!Again);
        const std::string Value(static_cast<size_t>(Mode) * 7, 'v');
        TBVXMemoryStream Stream;
        Stream.Write(Value.data(), static_cast<int32_t>(Value.size()));
        const int32_t First = File.GetNextFreeBlock();
        if (!Refused([&] { File.AppendRecord(Stream); })) {
            int32_t N = First;
            TBVXMemoryStream Back;
            if (!Refused([&] { File.ReadRecord(N, Back); })) Check(fuzzing::Bytes(Back) == Value);
        }
    }
    Refused([&] { File.Close(); });
    return 0;
}
