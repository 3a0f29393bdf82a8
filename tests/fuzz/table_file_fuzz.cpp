// Fuzzing a table block file made of arbitrary bytes: opening (header parsing
// and its checks), reading every block and following the free list, and
// verification with repair neither crash, loop nor allocate hugely; damage is
// refused with 601, 100 or 407.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace {

using namespace dbengine;
using dbengine::testing::TTestBlockFile;
using dbengine::testing::TTestLocalSession;
using dbengine::testing::TTestTableManager;
using fuzzing::Check;

// One engine, session, database and table for the whole run; every input
// is a new memory file under the table's name.
struct TWorld {
    std::unique_ptr<TBVXEngineManager> Engine = TBVXEngineManager::ClassType().Create();
    std::unique_ptr<TTestLocalSession> Session = std::make_unique<TTestLocalSession>(Engine.get());
    TBVXDatabaseContainer Database{nullptr};
    TBVXBaseTable Table{nullptr, nullptr, nullptr};
    std::unique_ptr<TTestTableManager> Manager;

    TWorld() {
        Database.Name = "Fuzz";
        Table.Name = Table.StoredName = "Blocks";
        Table.StructureID = 77;
        Session->Open("fuzz:1", "Fuzz", "");
        Manager = std::make_unique<TTestTableManager>(*Session, Database, Table,
                                                      Engine->MemoryFileManager.get(), "");
    }
};

bool IsFileError(const EBVXException& e) {
    return e.ErrorCode == 100 || e.ErrorCode == 601 || e.ErrorCode == 407;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TWorld* World = new TWorld();
    if (Size < 1) return 0;
    // The first byte chooses the table's settings; the rest is the file.
    const uint8_t Choice = Data[0];
    World->Table.Encrypted = (Choice & 1) != 0;
    World->Table.ObjectState = (Choice & 2) ? BVX_STATE_REPAIRING : 0;
    World->Session->LogMessages.clear();
    TTestBlockFile File(World->Manager.get(), 256, 32 + 8 * ((Choice >> 2) & 7), 8);
    File.InitHeader();
    {
        std::unique_ptr<TBVXFileStream> Stream =
            World->Engine->MemoryFileManager->CreateFile(File.GetFileName(), false, false, false);
        if (Size > 1) Stream->Write(Data + 1, static_cast<int32_t>(Size - 1));
    }
    try {
        File.Open();
        // Every block the header claims, within what a run may read.
        const int32_t Count = std::min(File.GetBlockCount(), 256);
        for (int32_t N = 1; N <= Count; ++N) {
            try {
                TBVXTableFileBuffer* Block = File.GetBlock(N, (Choice & 4) != 0, 8, 1 + (N & 1));
                Check(Block && Block->BlockNumber == N && Block->PinCount == 1);
                File.ReleaseBlock(Block);
            } catch (const EBVXException& e) {
                Check(IsFileError(e));
            }
        }
        // The free list, as far as it goes without a loop.
        int32_t Next = File.FreeListHead;
        for (int32_t Steps = 0; Next != 0 && Steps < 4096; ++Steps) {
            TBVXTableFileBuffer* Block = File.GetBlock(Next, false, 0, 0);
            Next = Block->Link;
            File.ReleaseBlock(Block);
        }
    } catch (const EBVXException& e) {
        Check(IsFileError(e));
    }
    // Verification with repair always runs to its end, and what it leaves
    // verifies clean.
    if (File.IsOpen() || (World->Table.ObjectState & BVX_STATE_REPAIRING)) {
        try {
            if (!File.IsOpen()) File.Open();
            bool Repaired = false;
            Check(File.Verify(Repaired, true));
            File.WriteHeader(false);
            World->Session->LogMessages.clear();
            Check(File.Verify(Repaired, false));
            Check(!Repaired && World->Session->LogMessages.empty());
        } catch (const EBVXException& e) {
            Check(IsFileError(e));
        }
    }
    try {
        File.Close();
    } catch (const EBVXException& e) {
        Check(IsFileError(e));
    }
    World->Engine->MemoryFileManager->DeleteFile(File.GetFileName());
    return 0;
}
