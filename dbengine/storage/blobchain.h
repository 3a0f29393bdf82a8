// BLOB values as chains of blocks: the block header layout, and reading,
// writing and verifying a chain over any source of pinned cached blocks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/sparse_bitmap.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

// Block types: the first block of a chain carries the row version and the
// value's total size; continuation blocks carry only their used count.
constexpr uint8_t BLOB_FIRST_BLOCK = 1;
constexpr uint8_t BLOB_NEXT_BLOCK = 0;
// Header lengths on disk: link, type, [row version, total size,] used.
constexpr int32_t BLOB_FIRST_HEADER_LENGTH = 17;
constexpr int32_t BLOB_NEXT_HEADER_LENGTH = 9;

// The header length of a block of type BlockType.
constexpr int32_t BlobHeaderLength(uint8_t BlockType) {
    return BlockType == BLOB_FIRST_BLOCK ? BLOB_FIRST_HEADER_LENGTH : BLOB_NEXT_HEADER_LENGTH;
}

// The most a read sizes a value to before its blocks have been read.
constexpr int32_t BLOB_READ_RESERVE = 1048576;

// Texts of the chain walks (the "%s" is the block noun, number or value).
inline constexpr const char* BLOB_TYPE_ERROR = "Invalid BLOB block type found";
inline constexpr const char* BLOB_MISSING_BLOCK = "Cannot find %s during retrieval from cache";
inline constexpr const char* BLOB_INVALID_NUMBER =
    "Invalid %s number specified for retrieval from cache";
inline constexpr const char* BLOB_VERIFY_STATUS = "Verifying BLOBs (structure-only)";
inline constexpr const char* BLOB_INVALID_LINK = "Invalid next %s pointer (%s)";
inline constexpr const char* BLOB_INVALID_TYPE = "Invalid %s %s type (%s)";
inline constexpr const char* BLOB_INVALID_SIZE = "Invalid %s %s size (%s)";
inline constexpr const char* BLOB_RECURSIVE_LINK = "Recursive next %s pointer (%s)";
inline constexpr const char* BLOB_INVALID_FREE_LIST = "Invalid free %s list pointer (%s)";
inline constexpr const char* RECORD_INVALID_TOTAL = "Invalid %s %s total size (%s)";

// The chain operations below are templates over a block source S, which
// hands out pinned blocks of the BLOB file and mediates what belongs to the
// file's cache rather than to the block class:
//   S::Block                 the block class: BlockType, RowVersion, TotalSize
//                            and Used with their setters (each marks the
//                            block modified when the value changes) and
//                            GetHeaderLength;
//   GetChainBlock(N, Count, Retry)  block N pinned, read forward with a
//                            read-ahead of Count blocks (1: none); nullptr
//                            with Retry true when the file changed under the
//                            reader;
//   AllocateChainBlock()     a pinned block for new content (reset: type 1);
//   ReleaseChainBlock(B)     unpins B (written later when modified);
//   NumberOf(B), LinkOf(B), SetLinkOf(B, Link), PayloadOf(B),
//   PayloadChanged(B)        the cache's part of a block;
//   BlockCount(), BlockSize(), ReadAheadCount(), Noun();
//   Corrupt(Detail)          raises the file's 601 error ([[noreturn]]);
//   VerifyError(Detail, Repair), VerifyStart(Status), VerifyStep(Percent)
//                            (false: the session asks to stop), VerifyFinish().
// Other files of chained records use the same walks; their source may give
//   HeaderLength(Type), TypeError(), VerifyStatus()  in place of the BLOB
//                            file's header lengths and texts;
//   TotalSizeChecked         (a static constant, true) to have a verify
//                            compare each chain of more than one block with
//                            its first block's total size.
// A block class without RowVersion belongs to no row: every chain reads.
//
// Damaged chains (a loop, a link beyond the file, a used count beyond its
// block, a total size the chain does not hold) raise the 601 error through
// Corrupt: a read never loops, never reads outside a block, and sizes the
// value no more than BLOB_READ_RESERVE ahead of the blocks it has read; a
// write never writes over a block of the value it is writing.

namespace blobchain_detail {

// Holds one pinned block and releases it on the way out of a failure; the
// normal path releases explicitly (a release may raise there).
template <class Source>
class TPinned {
  public:
    using Block = typename Source::Block;
    TPinned(Source& S, Block* B) : FSource(S), FBlock(B) {}
    TPinned(const TPinned&) = delete;
    TPinned& operator=(const TPinned&) = delete;
    ~TPinned() {
        if (FBlock == nullptr) return;
        try {
            FSource.ReleaseChainBlock(FBlock);
        } catch (...) {
            // Already failing: the first failure is the one reported.
        }
    }
    Block* Get() const { return FBlock; }
    // Releases the block held and holds Next instead.
    void Replace(Block* Next) {
        Block* Old = FBlock;
        FBlock = Next;
        if (Old != nullptr) FSource.ReleaseChainBlock(Old);
    }
    void Release() { Replace(nullptr); }

  private:
    Source& FSource;
    Block* FBlock;
};

// The blocks of one chain seen so far. Chains grow by appended blocks, so
// their numbers nearly always ascend: then they are kept in order and a
// look-up is a comparison with the last (or a binary search); the first
// block out of order moves them into a sparse bitmap.
class TChainBlocks {
  public:
    bool Contains(int32_t N) const {
        if (FSparse) return FSparse->IsSet(N);
        if (FBlocks.empty() || N > FBlocks.back()) return false;
        return std::binary_search(FBlocks.begin(), FBlocks.end(), N);
    }
    void Add(int32_t N) {
        if (!FSparse) {
            if (FBlocks.empty() || N > FBlocks.back()) {
                FBlocks.push_back(N);
                return;
            }
            FSparse = std::make_unique<TBVXSparseBitmap>(true, true, 0);
            FSparse->Size = FBlocks.back();
            for (int32_t B : FBlocks) FSparse->SetBit(B);
            FBlocks.clear();
        }
        FSparse->Size = std::max(FSparse->Size, N);
        FSparse->SetBit(N);
    }

  private:
    std::vector<int32_t> FBlocks;  // ascending while FSparse is nullptr
    std::unique_ptr<TBVXSparseBitmap> FSparse;
};

template <class Source>
[[noreturn]] void RaiseDetail(Source& S, const char* Format, const std::string& Value) {
    S.Corrupt(FormatText(Format, {Value}));
}

template <class Source>
[[noreturn]] void RaiseNumbered(Source& S, const char* Format, int32_t Number, int32_t Value) {
    S.Corrupt(FormatText(Format, {S.Noun(), std::to_string(Number), std::to_string(Value)}));
}

// The header length of a block of this type in the source's file.
template <class Source>
int32_t HeaderLengthIn(Source& S, uint8_t BlockType) {
    if constexpr (requires { S.HeaderLength(BlockType); })
        return S.HeaderLength(BlockType);
    else
        return BlobHeaderLength(BlockType);
}

template <class Source>
const char* TypeErrorOf(Source& S) {
    if constexpr (requires { S.TypeError(); })
        return S.TypeError();
    else
        return BLOB_TYPE_ERROR;
}

template <class Source>
const char* VerifyStatusOf(Source& S) {
    if constexpr (requires { S.VerifyStatus(); })
        return S.VerifyStatus();
    else
        return BLOB_VERIFY_STATUS;
}

template <class Source>
constexpr bool ChecksTotalSize() {
    if constexpr (requires { Source::TotalSizeChecked; })
        return Source::TotalSizeChecked;
    else
        return false;
}

// Whether the chain of first block B was written by a row of RowVersion.
template <class Block>
bool WrittenBy(Block* B, int32_t RowVersion) {
    if constexpr (requires { B->RowVersion(); })
        return B->RowVersion() == RowVersion;
    else
        return true;
}

template <class Block>
void SetWriter(Block* B, int32_t RowVersion) {
    if constexpr (requires { B->SetRowVersion(RowVersion); }) B->SetRowVersion(RowVersion);
}

// Payload bytes a block of this type can hold.
template <class Source>
int32_t PayloadCapacity(Source& S, uint8_t BlockType) {
    return S.BlockSize() - HeaderLengthIn(S, BlockType);
}

// The read-ahead for the rest of a value: one block per payload still
// missing, within the file's read-ahead count. Made once a walk's first
// block is pinned (the file's cache is sized by then), it keeps the file's
// sizes for the walk instead of asking the file for them at every block.
template <class Source>
class TReadAhead {
  public:
    explicit TReadAhead(Source& S)
        : FBlockSize(S.BlockSize()), FMost(std::max(1, S.ReadAheadCount())) {}
    int32_t BlockSize() const { return FBlockSize; }
    int32_t For(int64_t Remaining, int32_t HeaderLength) const {
        const int32_t PerBlock = FBlockSize - HeaderLength;
        if (PerBlock <= 0) return 1;
        if (Remaining >= static_cast<int64_t>(FMost) * PerBlock) return FMost;
        return static_cast<int32_t>(std::max<int64_t>(1, Remaining / PerBlock));
    }

  private:
    int32_t FBlockSize;
    int32_t FMost;
};

// Reads the chain once; false when a block read answered Retry. LastRead
// returns the number of the chain's last block read (FirstBlock when none).
template <class Source>
[[nodiscard]] bool TryReadChain(Source& S, int32_t RowVersion, int32_t FirstBlock,
                                TBVXMemoryStream& Stream, int32_t& LastRead) {
    LastRead = FirstBlock;
    const int32_t Count = S.BlockCount();
    if (FirstBlock > Count) {
        Stream.SetSize(0);
        return true;
    }
    if (FirstBlock < 1) RaiseDetail(S, BLOB_INVALID_NUMBER, S.Noun());
    bool Retry = false;
    TPinned<Source> Block(S, S.GetChainBlock(FirstBlock, 1, Retry));
    if (Retry) return false;
    if (Block.Get()->BlockType() != BLOB_FIRST_BLOCK) S.Corrupt(TypeErrorOf(S));
    if (!WrittenBy(Block.Get(), RowVersion)) {
        Block.Release();
        Stream.SetSize(0);
        return true;
    }
    // No value is larger than the payload of every block of the file.
    const int64_t Total = Block.Get()->TotalSize();
    const int64_t Limit = static_cast<int64_t>(Count) * PayloadCapacity(S, BLOB_NEXT_BLOCK);
    if (Total < 0 || Total > Limit) RaiseDetail(S, BLOB_MISSING_BLOCK, S.Noun());
    // The value is sized up front only as far as BLOB_READ_RESERVE (or the
    // buffer Stream already has) and beyond that grows geometrically with the
    // blocks read: a header count or total size beyond the blocks that really
    // exist costs no more memory than the chain that is there.
    Stream.SetSize(
        std::min<int64_t>(Total, std::max<int64_t>(Stream.Capacity(), BLOB_READ_RESERVE)));
    Stream.SetPosition(0);
    TChainBlocks Visited;
    Visited.Add(FirstBlock);
    const TReadAhead<Source> Ahead(S);
    while (Stream.Position() < Total) {
        auto* B = Block.Get();
        const int32_t Used = B->Used();
        if (Used < 0 || Used > Ahead.BlockSize() - B->GetHeaderLength())
            RaiseNumbered(S, BLOB_INVALID_SIZE, S.NumberOf(B), Used);
        const int32_t Take =
            static_cast<int32_t>(std::min<int64_t>(Used, Total - Stream.Position()));
        const int64_t Need = Stream.Position() + Take;
        if (Need > Stream.Size())
            Stream.SetSize(std::min(Total, std::max<int64_t>(Need, 2 * int64_t{Stream.Size()})));
        // The stream holds Need bytes by now: the payload is copied in place.
        if (Take > 0) {
            std::memcpy(Stream.Memory + Stream.Position(), S.PayloadOf(B),
                        static_cast<size_t>(Take));
            Stream.SetPosition(Need);
        }
        if (Stream.Position() >= Total) break;
        const int32_t Link = S.LinkOf(B);
        if (Link < 1) break;
        if (Link > Count || Visited.Contains(Link)) RaiseDetail(S, BLOB_MISSING_BLOCK, S.Noun());
        Visited.Add(Link);
        auto* Next = S.GetChainBlock(
            Link, Ahead.For(Total - Stream.Position(), B->GetHeaderLength()), Retry);
        if (Retry) {
            Block.Release();
            return false;
        }
        Block.Replace(Next);
        LastRead = Link;
        if (Next->BlockType() != BLOB_NEXT_BLOCK) S.Corrupt(TypeErrorOf(S));
    }
    Block.Release();
    if (Stream.Position() < Total) RaiseDetail(S, BLOB_MISSING_BLOCK, S.Noun());
    Stream.SetPosition(0);
    return true;
}

// Moves the next Used bytes of Stream into B's payload. A value written
// over itself leaves its blocks unmodified, so that they are not written
// again (a row update rewrites its BLOBs whether they changed or not); a
// Fresh block is marked modified always.
template <class Source>
void StorePayload(Source& S, typename Source::Block* B, TBVXMemoryStream& Stream, int32_t Used,
                  bool Fresh) {
    uint8_t* To = S.PayloadOf(B);
    const uint8_t* From = Stream.Memory + Stream.Position();
    if (Fresh || std::memcmp(To, From, static_cast<size_t>(Used)) != 0) {
        std::memmove(To, From, static_cast<size_t>(Used));
        S.PayloadChanged(B);
    }
    Stream.SetPosition(Stream.Position() + Used);
}

// Writes the chain once; false when a block read answered Retry.
template <class Source>
[[nodiscard]] bool TryWriteChain(Source& S, int32_t RowVersion, int32_t& FirstBlock,
                                 TBVXMemoryStream& Stream) {
    if (PayloadCapacity(S, BLOB_FIRST_BLOCK) < 1)
        RaiseNumbered(S, BLOB_INVALID_SIZE, FirstBlock, S.BlockSize());
    bool Retry = false;
    const int32_t Count = S.BlockCount();
    // A reference beyond the file (the file was cut back by a repair) starts
    // a new chain, as no reference does.
    const bool Reuse = FirstBlock >= 1 && FirstBlock <= Count;
    TPinned<Source> Block(S,
                          Reuse ? S.GetChainBlock(FirstBlock, 1, Retry) : S.AllocateChainBlock());
    if (Retry) return false;
    auto* B = Block.Get();
    if (Reuse && B->BlockType() != BLOB_FIRST_BLOCK) S.Corrupt(TypeErrorOf(S));
    const int32_t Total = Stream.Size();
    B->SetBlockType(BLOB_FIRST_BLOCK);
    SetWriter(B, RowVersion);
    B->SetTotalSize(Total);
    if (Total == 0) B->SetUsed(0);
    // A block new to the chain is written whatever it holds; a reused one
    // only when its header or payload changes.
    bool Fresh = !Reuse;
    if (Fresh) S.PayloadChanged(B);
    FirstBlock = S.NumberOf(B);
    Stream.SetPosition(0);
    // Blocks of this value: an old chain that leads back into them is cut
    // there rather than written over.
    TChainBlocks Written;
    Written.Add(FirstBlock);
    const TReadAhead<Source> Ahead(S);
    while (Stream.Remaining() > 0) {
        B = Block.Get();
        const int32_t Used = std::min(Ahead.BlockSize() - B->GetHeaderLength(), Stream.Remaining());
        StorePayload(S, B, Stream, Used, Fresh);
        B->SetUsed(Used);
        if (Stream.Remaining() == 0) break;
        const int32_t Link = S.LinkOf(B);
        typename Source::Block* Next = nullptr;
        if (Link >= 1 && Link <= Count && !Written.Contains(Link)) {
            Next =
                S.GetChainBlock(Link, Ahead.For(Stream.Remaining(), B->GetHeaderLength()), Retry);
            if (Retry) {
                Block.Release();
                return false;
            }
            Block.Replace(Next);
            if (Next->BlockType() != BLOB_NEXT_BLOCK) S.Corrupt(TypeErrorOf(S));
            Fresh = false;
        } else {
            Next = S.AllocateChainBlock();
            Fresh = true;
            const int32_t Number = S.NumberOf(Next);
            S.SetLinkOf(B, Number);
            Block.Replace(Next);
            // Nothing frees BLOB blocks: a free list that hands out a block
            // of this very value is damaged.
            if (Written.Contains(Number))
                S.Corrupt(FormatText(BLOB_INVALID_FREE_LIST, {S.Noun(), std::to_string(Number)}));
            Next->SetBlockType(BLOB_NEXT_BLOCK);
        }
        const int32_t NextNumber = S.NumberOf(Next);
        Written.Add(NextNumber);
    }
    Block.Release();
    return true;
}

// Examines one block of a chain in the role it has there (first or
// continuation) and answers the link to follow, 0 when the chain ends.
template <class Source>
int32_t VerifyChainBlock(Source& S, typename Source::Block* B, uint8_t Role,
                         TBVXSparseBitmap& Visited, bool& Repaired, bool Repair) {
    const std::string Number = std::to_string(S.NumberOf(B));
    auto Report = [&](const char* Format, std::vector<std::string> Args) {
        S.VerifyError(FormatText(Format, Args), Repair);
        Repaired = true;
    };
    if (B->BlockType() != Role) {
        Report(BLOB_INVALID_TYPE, {S.Noun(), Number, std::to_string(B->BlockType())});
        if (Repair) B->SetBlockType(Role);
    }
    const int32_t Capacity = PayloadCapacity(S, Role);
    if (B->Used() < 0 || B->Used() > Capacity) {
        Report(BLOB_INVALID_SIZE, {S.Noun(), Number, std::to_string(B->Used())});
        if (Repair) B->SetUsed(B->Used() < 0 ? 0 : Capacity);
    }
    const int32_t Link = S.LinkOf(B);
    if (Link == 0) return 0;
    if (Link < 0 || Link > S.BlockCount()) {
        Report(BLOB_INVALID_LINK, {S.Noun(), std::to_string(Link)});
        if (Repair) S.SetLinkOf(B, 0);
        return 0;
    }
    if (Visited.IsSet(Link)) {
        Report(BLOB_RECURSIVE_LINK, {S.Noun(), std::to_string(Link)});
        if (Repair) S.SetLinkOf(B, 0);
        return 0;
    }
    return Link;
}

// Block N pinned, asking again while the file changes under the reader.
template <class Source>
typename Source::Block* GetVerifiedBlock(Source& S, int32_t N) {
    for (;;) {
        bool Retry = false;
        auto* B = S.GetChainBlock(N, std::max(1, S.ReadAheadCount()), Retry);
        if (!Retry) return B;
    }
}

}  // namespace blobchain_detail

// Fills Stream with the value whose chain starts at FirstBlock, as written
// by a row of version RowVersion; Stream is left at position 0. A reference
// beyond the file, or a chain written by a row of another version, gives an
// empty Stream. The read starts over from FirstBlock whenever a block read
// answers Retry.
template <class Source>
void ReadBlobChain(Source& S, int32_t RowVersion, int32_t FirstBlock, TBVXMemoryStream& Stream) {
    int32_t LastRead = FirstBlock;
    while (!blobchain_detail::TryReadChain(S, RowVersion, FirstBlock, Stream, LastRead)) {
    }
}

// Fills Stream with the record whose chain starts at BlockNumber, of a
// file whose records lie one after another; BlockNumber returns the block
// after the record's last block (after its first block when a damaged link
// led backwards, so that a walk of the records always moves on). A number
// beyond the file gives an empty Stream: the end of the records. Starts over
// on Retry as ReadBlobChain.
template <class Source>
void ReadRecordChain(Source& S, int32_t& BlockNumber, TBVXMemoryStream& Stream) {
    int32_t LastRead = BlockNumber;
    while (!blobchain_detail::TryReadChain(S, 0, BlockNumber, Stream, LastRead)) {
    }
    if (BlockNumber <= S.BlockCount()) BlockNumber = std::max(BlockNumber, LastRead) + 1;
}

// Stores Stream's whole content as the value of a row of version
// RowVersion, reusing the chain that starts at FirstBlock (a new chain when
// FirstBlock is below 1 or beyond the file) and growing it from the file
// where needed; FirstBlock returns the chain's first block. Blocks of the
// old chain beyond the new value stay linked behind its last block.
template <class Source>
void WriteBlobChain(Source& S, int32_t RowVersion, int32_t& FirstBlock, TBVXMemoryStream& Stream) {
    const int32_t Given = FirstBlock;
    while (!blobchain_detail::TryWriteChain(S, RowVersion, FirstBlock, Stream)) FirstBlock = Given;
}

// Walks every chain of the file from its lowest unvisited block, reporting
// each finding (Repaired true) and fixing it when Repair. Returns false when
// the session stopped the walk.
template <class Source>
bool VerifyBlobChains(Source& S, bool& Repaired, bool Repair) {
    using namespace blobchain_detail;
    Repaired = false;
    S.VerifyStart(VerifyStatusOf(S));
    const int32_t Count = S.BlockCount();
    TBVXSparseBitmap Visited(true, true, 0);
    Visited.Size = Count;
    bool Completed = true;
    try {
        int32_t First = 0;
        while (Visited.FindNextClear(First) && First <= Count) {
            Visited.SetBit(First);
            TPinned<Source> Block(S, GetVerifiedBlock(S, First));
            int32_t Link =
                VerifyChainBlock(S, Block.Get(), BLOB_FIRST_BLOCK, Visited, Repaired, Repair);
            const int64_t Total = Block.Get()->TotalSize();
            int64_t UsedSum = Block.Get()->Used();
            int32_t Blocks = 1;
            while (Link > 0) {
                Visited.SetBit(Link);
                Block.Replace(GetVerifiedBlock(S, Link));
                Link = VerifyChainBlock(S, Block.Get(), BLOB_NEXT_BLOCK, Visited, Repaired, Repair);
                UsedSum += Block.Get()->Used();
                ++Blocks;
            }
            Block.Release();
            if constexpr (ChecksTotalSize<Source>()) {
                if (Blocks > 1 && UsedSum != Total) {
                    S.VerifyError(FormatText(RECORD_INVALID_TOTAL, {S.Noun(), std::to_string(First),
                                                                    std::to_string(Total)}),
                                  Repair);
                    Repaired = true;
                    if (Repair && UsedSum <= INT32_MAX) {
                        TPinned<Source> Head(S, GetVerifiedBlock(S, First));
                        Head.Get()->SetTotalSize(static_cast<int32_t>(UsedSum));
                        Head.Release();
                    }
                }
            }
            const auto Percent = static_cast<int32_t>(static_cast<int64_t>(First) * 100 / Count);
            if (!S.VerifyStep(Percent)) {
                Completed = false;
                break;
            }
        }
    } catch (...) {
        S.VerifyFinish();
        throw;
    }
    S.VerifyFinish();
    return Completed;
}

}  // namespace dbengine
