// BLOB chains over blocks held in memory: round trips, chain reuse, row
// versions, read-ahead, retries, damaged chains and verification.
#include "dbengine/storage/blobchain.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dbengine/storage/tests/blob_memory_source.h"
#include "dbengine/storage/tests/storage_fixture.h"

namespace dbengine {
namespace blobchain_test {
namespace {

using testing::kBlockSize;
using testing::kFirst;
using testing::kNext;
using testing::RaisedBy;
using testing::TMemoryBlobSource;
using testing::TRaised;
using testing::Value;

// Drives WriteBlobChain, ReadBlobChain and VerifyBlobChains over small in-memory blocks, with 47
// payload bytes in a first block and 55 in a continuation. The helpers turn strings into streams
// and back, and list a chain's blocks. Tests start from a fresh source, so blocks are numbered
// from 1 in the order of allocation and expectations can name them literally. Damage is done
// straight on the blocks through At, after a normal write. The checks then compare the value, the
// raised error or the findings, and that no pin is left behind.
int32_t Write(TMemoryBlobSource& S, int32_t RowVersion, int32_t FirstBlock, const std::string& V) {
    TBVXMemoryStream Stream;
    Stream.Write(V.data(), static_cast<int32_t>(V.size()));
    // FirstBlock is this helper's own copy; a new chain's number is written into it, so 0 goes in
    // and 1 comes out for an empty source.
    WriteBlobChain(S, RowVersion, FirstBlock, Stream);
    return FirstBlock;
}

std::string Read(TMemoryBlobSource& S, int32_t RowVersion, int32_t FirstBlock) {
    TBVXMemoryStream Stream;
    // Old content shows whether a read replaces the stream: a value that reads as empty must leave
    // none of these five bytes.
    Stream.Write("stale", 5);
    ReadBlobChain(S, RowVersion, FirstBlock, Stream);
    EXPECT_EQ(Stream.Position(), 0);
    return std::string(reinterpret_cast<const char*>(Stream.Memory), Stream.Size());
}

// The chain from First as (block, link, type, used) rows.
std::vector<std::vector<int32_t>> Chain(TMemoryBlobSource& S, int32_t First) {
    std::vector<std::vector<int32_t>> Rows;
    // The limit of 64 rows ends the listing when a damaged chain loops.
    for (int32_t N = First; N > 0 && Rows.size() < 64; N = S.At(N).Link)
        Rows.push_back({N, S.At(N).Link, S.At(N).BlockType(), S.At(N).Used()});
    return Rows;
}

TEST(BlobChains, ValuesRoundTripAtSizesAroundTheBlockSize) {
    struct Case {
        int32_t Size;
        int32_t Blocks;
    };
    // The sizes sit on both sides of each block boundary: 47 bytes fit one block, 48 need two, 102
    // still fit two and 103 need three. An empty value takes a block too. In the last row 5000 -
    // 47 = 4953 bytes round up to 91 continuations, so 92 blocks.
    const Case kCases[] = {
        {0, 1},
        {1, 1},
        {kFirst - 1, 1},
        {kFirst, 1},
        {kFirst + 1, 2},
        {kFirst + kNext, 2},
        {kFirst + kNext + 1, 3},
        {kFirst + 5 * kNext, 6},
        {5000, 1 + (5000 - kFirst + kNext - 1) / kNext},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Size);
        TMemoryBlobSource S(kBlockSize);
        const std::string V = Value(c.Size);
        const int32_t First = Write(S, 7, 0, V);
        EXPECT_EQ(First, 1);
        EXPECT_EQ(S.BlockCount(), c.Blocks);
        EXPECT_EQ(S.At(1).BlockType(), BLOB_FIRST_BLOCK);
        EXPECT_EQ(S.At(1).RowVersion(), 7);
        EXPECT_EQ(S.At(1).TotalSize(), c.Size);
        // Link 0 ends a chain, so the last block must carry it.
        EXPECT_EQ(S.At(c.Blocks).Link, 0);
        EXPECT_EQ(Read(S, 7, First), V);
        EXPECT_EQ(S.PinnedBlocks(), 0);
    }
}

TEST(BlobChains, ValueExactlyFillingItsFirstBlockHasOneBlock) {
    TMemoryBlobSource S(kBlockSize);
    Write(S, 1, 0, Value(kFirst));
    // No empty continuation may follow a full first block, hence link 0 with all 47 bytes used.
    EXPECT_EQ(Chain(S, 1), (std::vector<std::vector<int32_t>>{{1, 0, 1, kFirst}}));
}

TEST(BlobChains, ValueReadThroughRowOfAnotherVersionIsEmpty) {
    TMemoryBlobSource S(kBlockSize);
    const int32_t First = Write(S, 3, 0, Value(200));
    // A row version other than the one in the first block means "no value", not damage. The read
    // that follows with version 3 shows that the value itself is still there.
    EXPECT_EQ(Read(S, 4, First), "");
    EXPECT_EQ(Read(S, 3, First), Value(200));
    EXPECT_EQ(S.PinnedBlocks(), 0);
}

TEST(BlobChains, ReferenceBeyondTheFileReadsEmpty) {
    TMemoryBlobSource S(kBlockSize);
    Write(S, 3, 0, Value(10));
    EXPECT_EQ(Read(S, 3, 2), "");
    // The file has one block, so reference 2 is turned away before any block is fetched. The list
    // was not cleared after the write, so this also shows that writing a new chain fetches none
    // through GetChainBlock.
    EXPECT_TRUE(S.Reads.empty());
}

TEST(BlobChains, ShrinkingKeepsTheChainAndGrowingReusesItBeforeAppending) {
    TMemoryBlobSource S(kBlockSize);
    // Another value behind the first one, so that growth must link around it.
    const int32_t A = Write(S, 1, 0, Value(kFirst + 2 * kNext));
    const int32_t B = Write(S, 1, 0, Value(5, 'x'));
    ASSERT_EQ(A, 1);
    ASSERT_EQ(B, 4);

    // The 157 byte value shrinks to 10. Blocks 2 and 3 stay linked with their old used counts of
    // 55, and the total size in block 1 is what keeps a read from running into them.
    EXPECT_EQ(Write(S, 2, A, Value(10, 'k')), A);
    EXPECT_EQ(S.BlockCount(), 4);
    EXPECT_EQ(Chain(S, A), (std::vector<std::vector<int32_t>>{
                               {1, 2, 1, 10}, {2, 3, 0, kNext}, {3, 0, 0, kNext}}));
    EXPECT_EQ(Read(S, 2, A), Value(10, 'k'));

    // 212 bytes need four blocks: 1, 2 and 3 are taken over and one is appended. Block 4 belongs
    // to the other value, so the new one is 5 and block 3 must link to it.
    EXPECT_EQ(Write(S, 2, A, Value(kFirst + 3 * kNext, 'm')), A);
    EXPECT_EQ(S.BlockCount(), 5);
    EXPECT_EQ(Chain(S, A),
              (std::vector<std::vector<int32_t>>{
                  {1, 2, 1, kFirst}, {2, 3, 0, kNext}, {3, 5, 0, kNext}, {5, 0, 0, kNext}}));
    EXPECT_EQ(Read(S, 2, A), Value(kFirst + 3 * kNext, 'm'));
    EXPECT_EQ(Read(S, 1, B), Value(5, 'x'));
    EXPECT_EQ(S.PinnedBlocks(), 0);
}

TEST(BlobChains, ReadsAheadOneBlockPerMissingPayloadWithinTheFileCount) {
    TMemoryBlobSource S(kBlockSize);
    Write(S, 1, 0, Value(kFirst + 40 * kNext));
    S.Reads.clear();
    Read(S, 1, 1);
    ASSERT_EQ(S.Reads.size(), 41u);
    // After the first block 40 continuation payloads are missing; the first
    // block's header is the longer one.
    EXPECT_EQ(S.Reads[0], (TMemoryBlobSource::TRead{1, 1}));
    // The second number is the read-ahead: 40 missing blocks are held to the source's limit of 32.
    // At block 21, 19 continuations have been read, so 21 remain, and the last block asks for
    // itself alone. The first read asks for one because the total size is not known before it.
    EXPECT_EQ(S.Reads[1], (TMemoryBlobSource::TRead{2, 32}));
    EXPECT_EQ(S.Reads[20], (TMemoryBlobSource::TRead{21, 21}));
    EXPECT_EQ(S.Reads[40], (TMemoryBlobSource::TRead{41, 1}));
}

TEST(BlobChains, ReadAndWriteStartOverFromTheFirstBlockOnRetry) {
    TMemoryBlobSource S(kBlockSize);
    Write(S, 1, 0, Value(kFirst + 2 * kNext));
    S.Reads.clear();
    // The third fetch returns no block and asks for a retry. The walk begins again at block 1, and
    // its next fetch of block 3 is the sixth read, which no longer matches.
    S.RetryAtRead = 3;
    EXPECT_EQ(Read(S, 1, 1), Value(kFirst + 2 * kNext));
    std::vector<int32_t> Order;
    for (const auto& R : S.Reads) Order.push_back(R.Block);
    EXPECT_EQ(Order, (std::vector<int32_t>{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(S.PinnedBlocks(), 0);

    // RetryAtRead is compared with the length of this list, so clearing it restarts the count for
    // the write.
    S.Reads.clear();
    S.RetryAtRead = 2;
    EXPECT_EQ(Write(S, 2, 1, Value(kFirst + 2 * kNext, 'q')), 1);
    // The restarted write must take over the same three blocks and append nothing.
    EXPECT_EQ(S.BlockCount(), 3);
    EXPECT_EQ(Read(S, 2, 1), Value(kFirst + 2 * kNext, 'q'));
    EXPECT_EQ(S.PinnedBlocks(), 0);
}

// The source raises its error with the fixed arguments "table" and "Docs", so only the detail
// differs between cases.
TRaised Corrupt(const std::string& Detail) {
    return {601, "The table Docs is corrupt (" + Detail + ")"};
}

TEST(BlobChains, DamagedChainsRaiseCorruptWithoutLoopingOrHugeAllocations) {
    struct Case {
        const char* Name;
        std::function<void(TMemoryBlobSource&)> Damage;
        int32_t FirstBlock;
        std::string Detail;
    };
    // One message covers loops, links that lead nowhere and total sizes that the chain cannot
    // supply.
    const std::string Missing = "Cannot find BLOB block during retrieval from cache";
    // Each case damages a value of 157 bytes in blocks 1, 2 and 3. The used counts 48 and 56 are
    // the first ones past the limits of 47 and 55. Reference 0 raises here, while a reference past
    // the end of the file reads as empty.
    const Case kCases[] = {
        {"chain looping back to its first block",
         [](auto& S) {
             // Within what three blocks can hold, beyond what the chain holds.
             S.At(3).Link = 1;
             // 160 bytes are 3 more than the blocks hold, so the read still wants data after block
             // 3 and follows the link back.
             S.At(1).SetTotalSize(kFirst + 2 * kNext + 3);
         },
         1, Missing},
        {"continuation linking to itself with nothing used",
         [](auto& S) {
             // With nothing used the loop adds no bytes, so a walk that only waits for the total
             // to be reached would never end.
             S.At(2).Link = 2;
             S.At(2).SetUsed(0);
         },
         1, Missing},
        {"used count beyond its first block", [](auto& S) { S.At(1).SetUsed(kFirst + 1); }, 1,
         "Invalid BLOB block 1 size (48)"},
        {"used count beyond a continuation block", [](auto& S) { S.At(2).SetUsed(kNext + 1); }, 1,
         "Invalid BLOB block 2 size (56)"},
        {"negative used count", [](auto& S) { S.At(2).SetUsed(-4); }, 1,
         "Invalid BLOB block 2 size (-4)"},
        {"total size the chain does not hold",
         [](auto& S) { S.At(1).SetTotalSize(kFirst + 3 * kNext); }, 1, Missing},
        {"total size beyond what the file holds", [](auto& S) { S.At(1).SetTotalSize(2000000000); },
         1, Missing},
        {"negative total size", [](auto& S) { S.At(1).SetTotalSize(-1); }, 1, Missing},
        {"link beyond the file", [](auto& S) { S.At(2).Link = 9; }, 1, Missing},
        {"first block of a continuation type", [](auto& S) { S.At(1).SetBlockType(0); }, 1,
         "Invalid BLOB block type found"},
        {"continuation of a first-block type", [](auto& S) { S.At(3).SetBlockType(1); }, 1,
         "Invalid BLOB block type found"},
        {"reference to block 0", [](auto&) {}, 0,
         "Invalid BLOB block number specified for retrieval from cache"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        TMemoryBlobSource S(kBlockSize);
        Write(S, 1, 0, Value(kFirst + 2 * kNext));
        c.Damage(S);
        TBVXMemoryStream Stream;
        EXPECT_EQ(RaisedBy([&] { ReadBlobChain(S, 1, c.FirstBlock, Stream); }), Corrupt(c.Detail));
        // A damaged total such as 2000000000 must not size the buffer; the bound here is 47 + 165
        // + 8 = 220 bytes.
        EXPECT_LE(Stream.Capacity(), kFirst + 3 * kNext + 8);
        // The pins have to be given back on the raising path too.
        EXPECT_EQ(S.PinnedBlocks(), 0);
    }
}

TEST(BlobChains, ChainsWhoseBlocksDescendReadBackAndTheirLoopsAreCaught) {
    // Blocks 4 -> 2 -> 3 -> 1 hold one value; block 5 stands alone.
    TMemoryBlobSource S(kBlockSize);
    // The chain is built by hand because writing to an empty source would number its blocks
    // upwards. Allocation pins each block, so the next line releases them to let the later pin
    // check start from 0.
    for (int32_t i = 0; i < 5; ++i) S.AllocateChainBlock();
    for (int32_t N = 1; N <= 5; ++N) S.ReleaseChainBlock(&S.At(N));
    const std::string V = Value(kFirst + 3 * kNext);
    const int32_t Order[] = {4, 2, 3, 1};
    int32_t Offset = 0;
    for (int32_t i = 0; i < 4; ++i) {
        auto& B = S.At(Order[i]);
        // The type has to be set before the payload is copied, since PayloadOf finds its start
        // from the header length of that type.
        B.SetBlockType(i == 0 ? BLOB_FIRST_BLOCK : BLOB_NEXT_BLOCK);
        B.SetRowVersion(i == 0 ? 6 : 0);
        B.SetTotalSize(i == 0 ? static_cast<int32_t>(V.size()) : 0);
        B.SetUsed(i == 0 ? kFirst : kNext);
        B.Link = i < 3 ? Order[i + 1] : 0;
        std::copy(V.begin() + Offset, V.begin() + Offset + B.Used(), S.PayloadOf(&B));
        Offset += B.Used();
    }
    EXPECT_EQ(Read(S, 6, 4), V);

    // The last block now links back to block 2. The total size must grow as well, from 212 to 215,
    // because a read that has all its bytes would not need the link.
    S.At(1).Link = 2;
    S.At(4).SetTotalSize(static_cast<int32_t>(V.size()) + 3);
    TBVXMemoryStream Stream;
    EXPECT_EQ(RaisedBy([&] { ReadBlobChain(S, 6, 4, Stream); }),
              Corrupt("Cannot find BLOB block during retrieval from cache"));
    EXPECT_EQ(S.PinnedBlocks(), 0);

    // A rewrite follows the same blocks and cuts the loop instead of writing
    // over block 2 again.
    const std::string W = Value(kFirst + 4 * kNext, 'w');
    EXPECT_EQ(Write(S, 7, 4, W), 4);
    // 267 bytes need five blocks. The four of the old chain are used in their linked order, and
    // the fifth is the new block 6, as block 5 is not part of this chain.
    EXPECT_EQ(Chain(S, 4), (std::vector<std::vector<int32_t>>{{4, 2, 1, kFirst},
                                                              {2, 3, 0, kNext},
                                                              {3, 1, 0, kNext},
                                                              {1, 6, 0, kNext},
                                                              {6, 0, 0, kNext}}));
    EXPECT_EQ(Read(S, 7, 4), W);
}

TEST(BlobChains, WritingOverDamagedChainsNeverOverwritesItsOwnBlocks) {
    struct Case {
        const char* Name;
        std::function<void(TMemoryBlobSource&)> Damage;
        int32_t Appended;
    };
    // The new value needs four blocks. Where block 2 has the bad link, only 1 and 2 can be taken
    // over and two are appended; where block 3 has it, all three are reused and one is appended.
    const Case kCases[] = {
        {"old chain looping back to its first block", [](auto& S) { S.At(2).Link = 1; }, 2},
        {"old chain looping within itself", [](auto& S) { S.At(3).Link = 2; }, 1},
        {"old chain linking beyond the file", [](auto& S) { S.At(2).Link = 40; }, 2},
        {"old chain with a negative link", [](auto& S) { S.At(2).Link = -3; }, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        TMemoryBlobSource S(kBlockSize);
        Write(S, 1, 0, Value(kFirst + 2 * kNext));
        c.Damage(S);
        const std::string V = Value(kFirst + 3 * kNext, 'n');
        EXPECT_EQ(Write(S, 2, 1, V), 1);
        EXPECT_EQ(S.BlockCount(), 3 + c.Appended);
        // A block written twice would have lost its earlier part of the value, which this
        // comparison would show.
        EXPECT_EQ(Read(S, 2, 1), V);
        EXPECT_EQ(S.PinnedBlocks(), 0);
    }
}

TEST(BlobChains, WriteRefusesFreeListHandingOutABlockOfTheSameValue) {
    TMemoryBlobSource S(kBlockSize);
    Write(S, 1, 0, Value(kFirst + kNext));
    // The free list offers block 2, which the value already uses. 157 bytes need a third block, so
    // the write is handed block 2 and must refuse it.
    S.FreeList = {2};
    S.At(2).Link = 0;
    TBVXMemoryStream Stream;
    const std::string V = Value(kFirst + 2 * kNext);
    Stream.Write(V.data(), static_cast<int32_t>(V.size()));
    int32_t First = 1;
    EXPECT_EQ(RaisedBy([&] { WriteBlobChain(S, 1, First, Stream); }),
              Corrupt("Invalid free BLOB block list pointer (2)"));
    EXPECT_EQ(S.PinnedBlocks(), 0);
}

TEST(BlobChains, WriteStartsNewChainForReferencesOutsideTheFile) {
    // The file holds block 1 only, so each of these references lies outside it. Writing then
    // starts a chain at block 2 instead of raising, and the value in block 1 stays as it was.
    for (int32_t Given : {0, -5, 3}) {
        SCOPED_TRACE(Given);
        TMemoryBlobSource S(kBlockSize);
        Write(S, 1, 0, Value(3));
        EXPECT_EQ(Write(S, 4, Given, Value(3, 'z')), 2);
        EXPECT_EQ(Read(S, 4, 2), Value(3, 'z'));
        EXPECT_EQ(Read(S, 1, 1), Value(3));
    }
}

TEST(BlobChains, WriteOverContinuationBlockRaisesTypeError) {
    TMemoryBlobSource S(kBlockSize);
    Write(S, 1, 0, Value(kFirst + 1));
    TBVXMemoryStream Stream;
    Stream.Write("abc", 3);
    // The 48 byte value spans two blocks, so 2 names a continuation, which cannot start a value.
    int32_t First = 2;
    EXPECT_EQ(RaisedBy([&] { WriteBlobChain(S, 1, First, Stream); }),
              Corrupt("Invalid BLOB block type found"));
    // A refused write leaves the caller's reference unchanged.
    EXPECT_EQ(First, 2);
    EXPECT_EQ(S.PinnedBlocks(), 0);
}

// Three values: 1-2-3, 4, 5-6.
void ThreeValues(TMemoryBlobSource& S) {
    // The order of these writes fixes the block numbers that the verification cases address.
    Write(S, 1, 0, Value(kFirst + 2 * kNext));
    Write(S, 1, 0, Value(9));
    Write(S, 1, 0, Value(kFirst + 1));
}

TEST(BlobVerification, ReportsEachFindingAndRepairsIt) {
    struct Case {
        const char* Name;
        std::function<void(TMemoryBlobSource&)> Damage;
        std::vector<std::string> Findings;
    };
    // Findings are expected in the order of the walk. A broken link can cause more than one: block
    // 3, cut off from block 2, is judged as a first block, where type 0 is wrong and 55 used bytes
    // exceed 47.
    const Case kCases[] = {
        {"sound file", [](auto&) {}, {}},
        {"chain whose last link points back into it",
         [](auto& S) { S.At(3).Link = 2; },
         {"Recursive next BLOB block pointer (2)"}},
        {"link beyond the file",
         [](auto& S) { S.At(2).Link = 7; },
         // The unreached block 3 then starts a chain of its own.
         {"Invalid next BLOB block pointer (7)", "Invalid BLOB block 3 type (0)",
          "Invalid BLOB block 3 size (55)"}},
        {"negative link",
         [](auto& S) { S.At(4).Link = -1; },
         {"Invalid next BLOB block pointer (-1)"}},
        {"first block of the wrong type",
         [](auto& S) { S.At(4).SetBlockType(5); },
         {"Invalid BLOB block 4 type (5)"}},
        {"continuation of the wrong type",
         [](auto& S) { S.At(6).SetBlockType(1); },
         {"Invalid BLOB block 6 type (1)"}},
        {"used count beyond its block",
         [](auto& S) { S.At(2).SetUsed(kNext + 9); },
         {"Invalid BLOB block 2 size (64)"}},
        {"negative used count",
         [](auto& S) { S.At(5).SetUsed(-2); },
         {"Invalid BLOB block 5 size (-2)"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Name);
        for (bool Repair : {false, true}) {
            TMemoryBlobSource S(kBlockSize);
            ThreeValues(S);
            c.Damage(S);
            bool Repaired = false;
            // True means that the walk ran to its end, not that the file is sound; damage shows in
            // the findings.
            EXPECT_TRUE(VerifyBlobChains(S, Repaired, Repair));
            std::vector<std::string> Expected;
            for (const auto& F : c.Findings)
                Expected.push_back(F + (Repair ? " - Fixed" : " - Not Fixed"));
            EXPECT_EQ(S.Findings, Expected);
            // The flag is set when there are findings in either mode, so without Repair it does
            // not mean that a block was changed.
            EXPECT_EQ(Repaired, !c.Findings.empty());
            EXPECT_EQ(S.Statuses, std::vector<std::string>{"Verifying BLOBs (structure-only)"});
            EXPECT_EQ(S.Finished, 1);
            EXPECT_EQ(S.PinnedBlocks(), 0);
            // A second walk finds nothing after a repair and the same without.
            S.Findings.clear();
            EXPECT_TRUE(VerifyBlobChains(S, Repaired, false));
            // The second walk runs without repair, so whatever the first one left unmended is
            // reported again.
            EXPECT_EQ(S.Findings.empty(), Repair || c.Findings.empty());
        }
    }
}

TEST(BlobVerification, RepairedChainsReadBackWithinTheirBlocks) {
    TMemoryBlobSource S(kBlockSize);
    ThreeValues(S);
    S.At(3).Link = 1;
    S.At(2).SetUsed(500);
    bool Repaired = false;
    EXPECT_TRUE(VerifyBlobChains(S, Repaired, true));
    EXPECT_TRUE(Repaired);
    EXPECT_EQ(S.At(3).Link, 0);
    // The count of 500 is cut to the most a continuation can hold. Block 2 was full before the
    // damage, so the whole value reads back below.
    EXPECT_EQ(S.At(2).Used(), kNext);
    EXPECT_EQ(Read(S, 1, 1), Value(kFirst + 2 * kNext));
}

TEST(BlobVerification, ReportsProgressPerChainAndStopsWhenTheSessionAsks) {
    TMemoryBlobSource S(kBlockSize);
    ThreeValues(S);
    // Starts as true to show that a walk without findings clears it.
    bool Repaired = true;
    EXPECT_TRUE(VerifyBlobChains(S, Repaired, false));
    EXPECT_FALSE(Repaired);
    // One step is reported per chain, from its first block: blocks 1, 4 and 5 of 6 give 100 / 6 =
    // 16, 400 / 6 = 66 and 500 / 6 = 83, rounded down.
    EXPECT_EQ(S.Steps, (std::vector<int32_t>{16, 66, 83}));

    TMemoryBlobSource Stopped(kBlockSize);
    ThreeValues(Stopped);
    Stopped.At(5).SetBlockType(0);
    // The source answers stop at the second step, the chain at block 4. The damage in block 5 lies
    // behind it and so must not be reported.
    Stopped.StopAtStep = 2;
    EXPECT_FALSE(VerifyBlobChains(Stopped, Repaired, false));
    EXPECT_EQ(Stopped.Steps, (std::vector<int32_t>{16, 66}));
    EXPECT_TRUE(Stopped.Findings.empty());
    // The finish call is made once even when the walk is stopped early.
    EXPECT_EQ(Stopped.Finished, 1);
}

TEST(BlobVerification, EmptyFileHasNothingToReport) {
    TMemoryBlobSource S(kBlockSize);
    // The flag must be cleared although there is no chain to walk; no block is fetched and no
    // progress is reported.
    bool Repaired = true;
    EXPECT_TRUE(VerifyBlobChains(S, Repaired, true));
    EXPECT_FALSE(Repaired);
    EXPECT_TRUE(S.Steps.empty());
    EXPECT_TRUE(S.Reads.empty());
}

}  // namespace
}  // namespace blobchain_test
}  // namespace dbengine
