// The commit journal of a table file: what a write overwrites (neighbouring
// blocks in one image) and the file's size go into it, and rolling it back
// after the write leaves the file as it was, byte for byte.
#include "dbengine/storage/commitjournal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/files.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tests/storage_fixture.h"

namespace dbengine {
namespace commitjournal_test {
namespace {

using testing::StorageTest;
using testing::TBytes;
using testing::TTestBlockFile;

struct TWriteCase {
    const char* Name;
    int32_t BlockSize;
    int32_t Blocks;                // in the file before the write
    std::vector<int32_t> Changed;  // blocks the write changes
    int32_t Appended;              // blocks the write adds
};

class CommitJournal : public StorageTest {};

TEST_F(CommitJournal, RollingBackAWriteLeavesTheFileAsItWas) {
    const TWriteCase Cases[] = {
        {"scattered and neighbouring blocks", 64, 12, {9, 3, 4, 5, 1}, 2},
        {"every block", 64, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0},
        // Neighbours beyond one image piece (1 MiB) take two images.
        {"a run longer than an image piece",
         65536,
         20,
         {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         1},
        {"only appended blocks", 64, 3, {}, 5},
    };
    for (const TWriteCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Files.clear();
        TTestBlockFile& File = NewFile(64, Case.BlockSize);
        // Each case starts from a file of its own.
        std::filesystem::remove(File.GetFileName());
        File.Open();
        AppendBlocks(File, Case.Blocks, 1);
        const std::string Name = File.GetFileName();
        const TBytes Before = DiskBytes(Name);
        ASSERT_FALSE(Before.empty());

        for (int32_t N : Case.Changed) {
            TBVXTableFileBuffer* Block = File.GetBlock(N, false, 0, 0);
            TTestBlockFile::SetValue(*Block, 1000 + N);
            File.ReleaseBlock(Block);
        }
        for (int32_t I = 0; I < Case.Appended; ++I) {
            TBVXTableFileBuffer* Block = File.AllocateBlock();
            TTestBlockFile::SetValue(*Block, 5000 + I);
            File.ReleaseBlock(Block);
        }
        TBVXCommitJournal Journal(*Engine->OSFileManager, nullptr, Folder.Path + "Sales.BVXLck",
                                  "Sales");
        Journal.AddFile(File);
        Journal.Write(false);
        ASSERT_TRUE(Journal.IsWritten());
        File.WriteHeader(false);
        const TBytes Written = DiskBytes(Name);
        EXPECT_NE(Written, Before);
        EXPECT_EQ(Written.size(),
                  Before.size() + static_cast<size_t>(Case.Appended * Case.BlockSize));

        Journal.RollBack();
        EXPECT_EQ(DiskBytes(Name), Before);
        EXPECT_FALSE(Engine->OSFileManager->FileExists(
            TBVXCommitJournal::JournalFileName(Folder.Path + "Sales.BVXLck")));
        File.Close();
    }
}

}  // namespace
}  // namespace commitjournal_test
}  // namespace dbengine
