// What the BLOB tests share: test values, and a BLOB block source held in
// memory for the chain walks (blocks as plain records, pins counted, Retry
// answered on demand, findings and progress recorded).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/blobchain.h"

namespace dbengine::testing {

// The block size of the BLOB tests: a first block holds 47 payload bytes, a
// continuation 55.
constexpr int32_t kBlockSize = 64;
constexpr int32_t kFirst = kBlockSize - BLOB_FIRST_HEADER_LENGTH;
constexpr int32_t kNext = kBlockSize - BLOB_NEXT_HEADER_LENGTH;

// A value of Size bytes that differs with Seed and along its length.
inline std::string Value(int32_t Size, char Seed = 'a') {
    std::string S(Size, '\0');
    for (int32_t i = 0; i < Size; ++i) S[i] = static_cast<char>(Seed + i % 23);
    return S;
}

class TMemoryBlobBlock {
  public:
    explicit TMemoryBlobBlock(int32_t BlockSize) : Data(BlockSize, 0) {}
    uint8_t BlockType() const { return FBlockType; }
    int32_t RowVersion() const { return FRowVersion; }
    int32_t TotalSize() const { return FTotalSize; }
    int32_t Used() const { return FUsed; }
    void SetBlockType(uint8_t Value) { FBlockType = Value; }
    void SetRowVersion(int32_t Value) { FRowVersion = Value; }
    void SetTotalSize(int32_t Value) { FTotalSize = Value; }
    void SetUsed(int32_t Value) { FUsed = Value; }
    int32_t GetHeaderLength() const { return BlobHeaderLength(FBlockType); }

    int32_t Number = 0;
    int32_t Link = 0;
    int32_t Pins = 0;
    std::vector<uint8_t> Data;  // the whole block; the payload follows the header
    uint8_t FBlockType = BLOB_FIRST_BLOCK;
    int32_t FRowVersion = 0;
    int32_t FTotalSize = 0;
    int32_t FUsed = 0;
};

class TMemoryBlobSource {
  public:
    using Block = TMemoryBlobBlock;

    explicit TMemoryBlobSource(int32_t BlockSize) : FBlockSize(BlockSize) {}

    Block* GetChainBlock(int32_t N, int32_t Count, bool& Retry) {
        Reads.push_back({N, Count});
        Retry = false;
        if (RetryAtRead > 0 && static_cast<int32_t>(Reads.size()) == RetryAtRead) {
            Retry = true;
            return nullptr;
        }
        if (N < 1 || N > BlockCount()) Corrupt("no such block " + std::to_string(N));
        Block* B = Blocks[N - 1].get();
        ++B->Pins;
        return B;
    }
    Block* AllocateChainBlock() {
        if (!FreeList.empty()) {
            const int32_t N = FreeList.back();
            FreeList.pop_back();
            Block* B = Blocks[N - 1].get();
            const int32_t Pins = B->Pins;  // a reset block keeps its users
            *B = Block(FBlockSize);
            B->Number = N;
            B->Pins = Pins + 1;
            return B;
        }
        Blocks.push_back(std::make_unique<Block>(FBlockSize));
        Block* B = Blocks.back().get();
        B->Number = BlockCount();
        ++B->Pins;
        return B;
    }
    void ReleaseChainBlock(Block* B) { --B->Pins; }
    int32_t NumberOf(Block* B) const { return B->Number; }
    int32_t LinkOf(Block* B) const { return B->Link; }
    void SetLinkOf(Block* B, int32_t Link) { B->Link = Link; }
    uint8_t* PayloadOf(Block* B) const { return B->Data.data() + B->GetHeaderLength(); }
    void PayloadChanged(Block*) {}
    int32_t BlockCount() const { return static_cast<int32_t>(Blocks.size()); }
    int32_t BlockSize() const { return FBlockSize; }
    int32_t ReadAheadCount() const { return 32; }
    std::string Noun() const { return "BLOB block"; }
    [[noreturn]] void Corrupt(const std::string& Detail) {
        RaiseError(TBVXErrorMessage::ObjectCorrupt, {"table", "Docs", Detail});
    }
    void VerifyError(const std::string& Detail, bool Repair) {
        Findings.push_back(Detail + (Repair ? " - Fixed" : " - Not Fixed"));
    }
    void VerifyStart(const std::string& Status) { Statuses.push_back(Status); }
    bool VerifyStep(int32_t Percent) {
        Steps.push_back(Percent);
        return StopAtStep == 0 || static_cast<int32_t>(Steps.size()) < StopAtStep;
    }
    void VerifyFinish() { ++Finished; }

    // Pins still held by the callers: 0 after every operation.
    int32_t PinnedBlocks() const {
        int32_t N = 0;
        for (const auto& B : Blocks) N += B->Pins;
        return N;
    }
    Block& At(int32_t N) { return *Blocks[N - 1]; }

    struct TRead {
        int32_t Block;
        int32_t Count;
        bool operator==(const TRead&) const = default;
    };
    std::vector<std::unique_ptr<Block>> Blocks;
    std::vector<TRead> Reads;
    std::vector<int32_t> FreeList;  // blocks AllocateChainBlock hands out first, from the back
    int32_t RetryAtRead = 0;        // the read (counted from 1) that answers Retry once
    std::vector<std::string> Findings;
    std::vector<std::string> Statuses;
    std::vector<int32_t> Steps;
    int32_t StopAtStep = 0;  // the progress step (from 1) at which the session says stop
    int32_t Finished = 0;

  private:
    int32_t FBlockSize;
};

}  // namespace dbengine::testing
