// The block cache of a table file: cached blocks in hashed buckets sorted by
// block number, one least-recently-used list, pins, read-ahead runs read with
// one file read, and pending blocks written sorted in runs.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exactclass.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/blockmemory.h"
#include "dbengine/storage/filesection.h"
#include "dbengine/storage/scratchblocks.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

// ---- a cached block ----

const TBVXTableFileBuffer::ClassRef& TBVXTableFileBuffer::ClassType() {
    static const ClassRef Ref(
        "TBVXTableFileBuffer", nullptr,
        platform::MakeFactory<TBVXTableFileBuffer, TBVXTableFileBuffer, TBVXTableFileManager*>());
    return Ref;
}

void TBVXTableFileBuffer::TStreamRelease::operator()(TBVXMemoryStream* Stream) const noexcept {
    Stream->~TBVXMemoryStream();
    GiveBackBlockMemory(Stream, Bytes);
}

namespace {

// The stream's object rounded up to the grain of block memory: the block's
// data follows it in the same slot.
constexpr size_t kStreamHead = (sizeof(TBVXMemoryStream) + 15) / 16 * 16;

}  // namespace

TBVXTableFileBuffer::TBVXTableFileBuffer(TBVXTableFileManager* AFileManager)
    : FileManager(AFileManager) {
    const int32_t Size = FileManager->GetBufferSize();
    const int32_t Slot = Size <= 0
                             ? 0
                             : Size + static_cast<int32_t>(static_cast<int64_t>(Size) *
                                                           FileManager->BufferRoomPercent / 100);
    // The stream and its data in one slot: one take from block memory, and a
    // read of the block finds the stream's fields beside its bytes.
    const size_t Bytes = kStreamHead + static_cast<size_t>(Slot);
    void* Memory = TakeBlockMemory(Bytes);
    TBVXMemoryStream* Stream = nullptr;
    try {
        Stream = new (Memory) TBVXMemoryStream();
    } catch (...) {
        GiveBackBlockMemory(Memory, Bytes);
        throw;
    }
    DataStream = std::unique_ptr<TBVXMemoryStream, TStreamRelease>(Stream, TStreamRelease{Bytes});
    DataStream->Granularity = std::max(Size, 8);
    if (Size <= 0) return;
    auto* Data = static_cast<uint8_t*>(Memory) + kStreamHead;
    std::memset(Data, 0, static_cast<size_t>(Size));
    DataStream->AttachMemory(Data, Slot, Size);
    SlotBytes = Slot;
}

TBVXTableFileBuffer::~TBVXTableFileBuffer() = default;

void* TBVXTableFileBuffer::operator new(size_t Size) {
    return TakeBlockMemory(Size);
}

void TBVXTableFileBuffer::operator delete(void* Memory, size_t Size) noexcept {
    GiveBackBlockMemory(Memory, Size);
}

void TBVXTableFileBuffer::GrowData(int32_t Size) {
    if (Size <= DataStream->Size()) return;
    if (SlotBytes == 0) {
        DataStream->SetSize(Size);
        return;
    }
    uint8_t* Slot = DataStream->Memory;
    const int32_t Held = DataStream->Size();
    const int64_t Position = DataStream->Position();
    if (Size <= SlotBytes) {
        // Room in the slot: the stream is lent more of it, the new bytes zero.
        std::memset(Slot + Held, 0, static_cast<size_t>(Size - Held));
        DataStream->AttachMemory(Slot, SlotBytes, Size);
        DataStream->SetPosition(Position);
        return;
    }
    // The slot cannot grow: the data moves into memory of the stream's own
    // (the slot goes back with the stream).
    DataStream->DetachMemory();
    DataStream->SetSize(Size);
    std::memcpy(DataStream->Memory, Slot, static_cast<size_t>(Held));
    DataStream->SetPosition(Position);
    SlotBytes = 0;
}

int32_t TBVXTableFileBuffer::GetHeaderLength() {
    return 4;
}

void TBVXTableFileBuffer::ReadBlock(TBVXMemoryStream& Stream) {
    const int32_t Size = FileManager->GetBlockSize();
    const int32_t Read = Stream.Read(DataStream->Memory, Size);
    if (Read < Size)
        std::memset(DataStream->Memory + std::max(Read, 0), 0, Size - std::max(Read, 0));
}

void TBVXTableFileBuffer::WriteBlock(TBVXMemoryStream& Stream) {
    Stream.Write(DataStream->Memory, FileManager->GetBlockSize());
}

void TBVXTableFileBuffer::Assign(const TBVXTableFileBuffer& Source) {
    Modified = Source.Modified;
    BlockNumber = Source.BlockNumber;
    Link = Source.Link;
    const int32_t Count = std::min(DataStream->Size(), Source.DataStream->Size());
    if (Count > 0) std::memcpy(DataStream->Memory, Source.DataStream->Memory, Count);
}

bool TBVXTableFileBuffer::SameHeader(const TBVXTableFileBuffer& Other) const {
    return BlockNumber == Other.BlockNumber && Link == Other.Link;
}

void TBVXTableFileBuffer::LoadFromRun(TBVXMemoryStream& Run) {
    if (PinCount > 0 || Modified || Protected) {
        Run.Seek(FileManager->GetBlockSize(), 1);
        Protected = false;
        return;
    }
    ReadBlock(Run);
    DataStream->SetPosition(0);
    HeaderParsed = false;
}

void TBVXTableFileBuffer::SaveToRun(TBVXMemoryStream& Run) {
    DataStream->SetPosition(0);
    WriteHeader(*DataStream);
    WriteBlock(Run);
    Pending = false;
}

void TBVXTableFileBuffer::WriteHeader(TBVXMemoryStream& Stream) {
    Stream.WriteInteger(Link);
    Modified = false;
}

void TBVXTableFileBuffer::ReadHeader(TBVXMemoryStream& Stream) {
    Link = Stream.ReadInteger();
    Modified = false;
}

void TBVXTableFileBuffer::Reset() {
    Link = 0;
    Protected = false;
    Pending = false;
    HeaderParsed = true;
    Modified = false;
}

void TBVXTableFileBuffer::EnsureHeaderRead() {
    if (HeaderParsed) return;
    DataStream->SetPosition(0);
    ReadHeader(*DataStream);
    HeaderParsed = true;
}

void TBVXTableFileBuffer::SetBlockNumber(int32_t Value) {
    BlockNumber = Value;
}

void TBVXTableFileBuffer::SetLink(int32_t Value) {
    if (Value == Link) return;
    Link = Value;
    Modified = true;
}

void TBVXTableFileBuffer::Pin() {
    ++PinCount;
}

void TBVXTableFileBuffer::Unpin() {
    if (PinCount > 0) --PinCount;
}

// ---- a bucket ----

TBVXTableFileBufferBucket::TBVXTableFileBufferBucket(TBVXTableFileManager* AFileManager)
    : FileManager(AFileManager) {}

TBVXTableFileBufferBucket::~TBVXTableFileBufferBucket() = default;

void* TBVXTableFileBufferBucket::operator new(size_t Size) {
    return TakeBlockMemory(Size);
}

void TBVXTableFileBufferBucket::operator delete(void* Memory, size_t Size) noexcept {
    GiveBackBlockMemory(Memory, Size);
}

bool TBVXTableFileBufferBucket::Find(int32_t BlockNumber, int32_t& Index) const {
    int32_t Low = 0;
    int32_t High = Count - 1;
    while (Low <= High) {
        const int32_t Middle = Low + (High - Low) / 2;
        const int32_t Found = Numbers[Middle];
        if (Found == BlockNumber) {
            Index = Middle;
            return true;
        }
        if (Found < BlockNumber)
            Low = Middle + 1;
        else
            High = Middle - 1;
    }
    Index = Low;
    return false;
}

TBVXTableFileBuffer* TBVXTableFileBufferBucket::Insert(
    int32_t Index, std::unique_ptr<TBVXTableFileBuffer> Buffer) {
    if (Count + 1 > Capacity) {
        Capacity = RoundUpToMultiple(Count + 1, 8);
        Buffers.resize(Capacity);
        Numbers.resize(Capacity);
    }
    for (int32_t I = Count; I > Index; --I) {
        Buffers[I] = std::move(Buffers[I - 1]);
        Numbers[I] = Numbers[I - 1];
    }
    Buffer->Bucket = this;
    Numbers[Index] = Buffer->BlockNumber;
    Buffers[Index] = std::move(Buffer);
    ++Count;
    if (FileManager) FileManager->NoteBuffer(Numbers[Index], Buffers[Index].get());
    return Buffers[Index].get();
}

void TBVXTableFileBufferBucket::LetGo(int32_t BlockNumber, TBVXTableFileBuffer& Buffer) {
    if (FileManager) {
        FileManager->ForgetBuffer(BlockNumber, &Buffer);
        if (FileManager->LastFound == &Buffer) FileManager->LastFound = nullptr;
    }
    Buffer.Bucket = nullptr;
}

std::unique_ptr<TBVXTableFileBuffer> TBVXTableFileBufferBucket::Delete(int32_t Index) {
    std::unique_ptr<TBVXTableFileBuffer> Taken = std::move(Buffers[Index]);
    LetGo(Numbers[Index], *Taken);
    for (int32_t I = Index; I < Count - 1; ++I) {
        Buffers[I] = std::move(Buffers[I + 1]);
        Numbers[I] = Numbers[I + 1];
    }
    --Count;
    Buffers[Count].reset();
    return Taken;
}

int32_t TBVXTableFileBufferBucket::DeleteLeaving(
    std::vector<std::unique_ptr<TBVXTableFileBuffer>>& Into) {
    int32_t Kept = 0;
    for (int32_t I = 0; I < Count; ++I) {
        TBVXTableFileBuffer* Buffer = Buffers[I].get();
        if (!Buffer->Leaving) {
            if (Kept != I) {
                Buffers[Kept] = std::move(Buffers[I]);
                Numbers[Kept] = Numbers[I];
            }
            ++Kept;
            continue;
        }
        LetGo(Numbers[I], *Buffer);
        Buffer->Leaving = false;
        Into.push_back(std::move(Buffers[I]));
    }
    const int32_t Taken = Count - Kept;
    for (int32_t I = Kept; I < Count; ++I) Buffers[I].reset();
    Count = Kept;
    return Taken;
}

void TBVXTableFileBufferBucket::Clear(bool ModifiedOnly) {
    for (int32_t I = Count - 1; I >= 0; --I) {
        if (ModifiedOnly && !Buffers[I]->Modified) continue;
        if (ModifiedOnly) {
            // The held count follows every buffer that goes, so that the cache
            // never counts buffers it no longer has.
            FileManager->Unlink(Buffers[I].get());
            --FileManager->BufferCount;
        }
        Delete(I);
    }
}

// ---- the cache of a file ----

void TBVXTableFileManager::SizeCache() {
    const int32_t Wanted = RoundUpToMultiple(std::max(GetBufferCount(), 1), 2);
    if (Wanted <= BucketCount) return;
    Rebucket(Wanted);
}

void TBVXTableFileManager::BeginScan(int64_t Bytes) {
    if (Scanning) return;
    SizeCache();
    // At most 16 million blocks: the bucket table stays a few megabytes.
    const int64_t Blocks = std::min<int64_t>(Bytes / std::max(GetBlockSize(), 1), 1 << 24);
    const int32_t Wanted = RoundUpToMultiple(static_cast<int32_t>(Blocks), 2);
    Scanning = true;
    if (Wanted > BucketCount) Rebucket(Wanted);
}

void TBVXTableFileManager::EndScan() {
    if (!Scanning) return;
    Scanning = false;
    const int32_t Own = RoundUpToMultiple(std::max(GetBufferCount(), 1), 2);
    if (Own >= BucketCount) return;
    const int32_t Wide = BucketCount;
    BucketCount = Own;
    TrimCache(false);
    BucketCount = Wide;
    Rebucket(Own);
}

bool TBVXTableFileManager::ReadWholeFile() {
    const int32_t Count = GetBlockCount();
    const int32_t Run = std::max(GetReadAheadCount(), 1);
    if (Count > BucketCount) return false;
    for (int32_t Block = 1; Block <= Count;) {
        if (FindBuffer(Block)) {
            ++Block;
            continue;
        }
        // A run stops before the next block the cache holds already.
        int32_t N = 1;
        while (N < Run && Block + N <= Count && !FindBuffer(Block + N)) ++N;
        ReadBlocks(Block, N, BVX_READ_FORWARD);
        Block += N;
    }
    return true;
}

void TBVXTableFileManager::Rebucket(int32_t Count) {
    // Cached blocks move to the bucket of their number under the new count.
    std::vector<std::unique_ptr<TBVXTableFileBuffer>> Held;
    Held.reserve(static_cast<size_t>(std::max(BufferCount, 0)));
    // Every buffer is placed again: the look-up table is refilled as they go in.
    ForgetAllBuffers();
    for (auto& Bucket : Buckets) {
        if (!Bucket) continue;
        while (Bucket->Count > 0) Held.push_back(Bucket->Delete(Bucket->Count - 1));
    }
    Buckets.clear();
    BucketCount = Count;
    Buckets.resize(BucketCount);
    for (auto& Buffer : Held) AddToBucket(std::move(Buffer));
}

uint32_t TBVXTableFileManager::BucketIndex(int32_t Block) {
    const auto Count = static_cast<uint32_t>(BucketCount);
    if (Count != BucketDivisor) {
        // The remainder by multiplication (exact for 32-bit operands): the
        // reciprocal rounded up to 64 bits; a count of 1 makes it 0.
        BucketDivisor = Count;
        BucketReciprocal = ~uint64_t{0} / Count + 1;
    }
    const uint64_t Low = BucketReciprocal * HashLongWord(static_cast<uint32_t>(Block));
    return static_cast<uint32_t>((static_cast<unsigned __int128>(Low) * Count) >> 64);
}

TBVXTableFileBufferBucket& TBVXTableFileManager::BucketOf(int32_t Block) {
    if (BucketCount == 0) SizeCache();
    const uint32_t Index = BucketIndex(Block);
    if (!Buckets[Index]) Buckets[Index] = std::make_unique<TBVXTableFileBufferBucket>(this);
    return *Buckets[Index];
}

namespace {

// The first slot of Block in a table of Mask + 1 slots.
uint32_t FirstSlot(int32_t Block, uint32_t Mask) {
    return (static_cast<uint32_t>(Block) * 2654435761u) & Mask;
}

}  // namespace

void TBVXTableFileManager::NoteBuffer(int32_t BlockNumber, TBVXTableFileBuffer* Buffer) {
    if (BlockNumber <= 0) return;
    HighestNoted = std::max(HighestNoted, BlockNumber);
    if (static_cast<size_t>(SlotsUsed + 1) * 2 > BufferSlots.size()) {
        // Doubled (64 slots at least) and every buffer placed again.
        std::vector<TBufferSlot> Old;
        Old.swap(BufferSlots);
        BufferSlots.assign(std::max<size_t>(64, Old.size() * 2), TBufferSlot{});
        SlotsUsed = 0;
        for (const TBufferSlot& Slot : Old)
            if (Slot.BlockNumber != 0) NoteBuffer(Slot.BlockNumber, Slot.Buffer);
    }
    const uint32_t Mask = static_cast<uint32_t>(BufferSlots.size() - 1);
    for (uint32_t I = FirstSlot(BlockNumber, Mask);; I = (I + 1) & Mask) {
        TBufferSlot& Slot = BufferSlots[I];
        if (Slot.BlockNumber == BlockNumber) {
            Slot.Buffer = Buffer;
            return;
        }
        if (Slot.BlockNumber == 0) {
            Slot.BlockNumber = BlockNumber;
            Slot.Buffer = Buffer;
            ++SlotsUsed;
            return;
        }
    }
}

void TBVXTableFileManager::ForgetAllBuffers() {
    if (SlotsUsed > 0) std::fill(BufferSlots.begin(), BufferSlots.end(), TBufferSlot{});
    SlotsUsed = 0;
    HighestNoted = 0;
    LastFound = nullptr;
}

void TBVXTableFileManager::ForgetBuffer(int32_t BlockNumber, const TBVXTableFileBuffer* Buffer) {
    if (BlockNumber <= 0 || SlotsUsed == 0) return;
    const uint32_t Mask = static_cast<uint32_t>(BufferSlots.size() - 1);
    uint32_t Hole = FirstSlot(BlockNumber, Mask);
    while (BufferSlots[Hole].BlockNumber != BlockNumber) {
        if (BufferSlots[Hole].BlockNumber == 0) return;
        Hole = (Hole + 1) & Mask;
    }
    if (BufferSlots[Hole].Buffer != Buffer) return;
    // Backward shift: the slots after the hole move up while their first
    // slot does not lie between the hole and them.
    for (uint32_t I = (Hole + 1) & Mask; BufferSlots[I].BlockNumber != 0; I = (I + 1) & Mask) {
        const uint32_t Home = FirstSlot(BufferSlots[I].BlockNumber, Mask);
        const bool Stays = Hole <= I ? (Hole < Home && Home <= I) : (Hole < Home || Home <= I);
        if (Stays) continue;
        BufferSlots[Hole] = BufferSlots[I];
        Hole = I;
    }
    BufferSlots[Hole] = TBufferSlot{};
    --SlotsUsed;
}

TBVXTableFileBuffer* TBVXTableFileManager::FindBuffer(int32_t Block) {
    if (LastFound && LastFound->BlockNumber == Block) return LastFound;
    if (Block <= 0) {
        // No block has such a number; the buckets answer as they always did.
        if (BucketCount == 0) return nullptr;
        TBVXTableFileBufferBucket* Bucket =
            Buckets[HashLongWord(static_cast<uint32_t>(Block)) % static_cast<uint32_t>(BucketCount)]
                .get();
        int32_t Position = 0;
        if (!Bucket || !Bucket->Find(Block, Position)) return nullptr;
        LastFound = Bucket->Buffers[Position].get();
        return LastFound;
    }
    if (SlotsUsed == 0) return nullptr;
    const uint32_t Mask = static_cast<uint32_t>(BufferSlots.size() - 1);
    for (uint32_t I = FirstSlot(Block, Mask);; I = (I + 1) & Mask) {
        const TBufferSlot& Slot = BufferSlots[I];
        if (Slot.BlockNumber == Block) {
            LastFound = Slot.Buffer;
            return LastFound;
        }
        if (Slot.BlockNumber == 0) return nullptr;
    }
}

TBVXTableFileBuffer* TBVXTableFileManager::AddToBucket(
    std::unique_ptr<TBVXTableFileBuffer> Buffer) {
    TBVXTableFileBufferBucket& Bucket = BucketOf(Buffer->BlockNumber);
    int32_t Index = 0;
    Bucket.Find(Buffer->BlockNumber, Index);
    return Bucket.Insert(Index, std::move(Buffer));
}

std::unique_ptr<TBVXTableFileBuffer> TBVXTableFileManager::RemoveFromBucket(
    TBVXTableFileBuffer* Buffer, const char* Failure) {
    TBVXTableFileBufferBucket* Bucket = Buffer->Bucket;
    int32_t Index = 0;
    if (!Bucket || !Bucket->Find(Buffer->BlockNumber, Index) ||
        Bucket->Buffers[Index].get() != Buffer)
        RaiseCorruptWithNoun(Failure);
    return Bucket->Delete(Index);
}

void TBVXTableFileManager::RemoveFromBuckets(
    const std::vector<TBVXTableFileBuffer*>& Buffers,
    std::vector<std::unique_ptr<TBVXTableFileBuffer>>& Into, const char* Failure) {
    for (const TBVXTableFileBuffer* Buffer : Buffers)
        if (!Buffer->Bucket) RaiseCorruptWithNoun(Failure);
    // Each bucket is passed once: the first of its buffers finds it marked.
    for (TBVXTableFileBuffer* Buffer : Buffers) Buffer->Leaving = true;
    size_t Taken = 0;
    for (TBVXTableFileBuffer* Buffer : Buffers)
        if (Buffer->Leaving) Taken += static_cast<size_t>(Buffer->Bucket->DeleteLeaving(Into));
    if (Taken == Buffers.size()) return;
    for (TBVXTableFileBuffer* Buffer : Buffers) Buffer->Leaving = false;
    RaiseCorruptWithNoun(Failure);
}

void TBVXTableFileManager::AddAtMRU(TBVXTableFileBuffer* Buffer) {
    Buffer->Newer = nullptr;
    Buffer->Older = MostRecent;
    if (MostRecent) MostRecent->Newer = Buffer;
    MostRecent = Buffer;
    if (!LeastRecent) LeastRecent = Buffer;
}

void TBVXTableFileManager::Unlink(TBVXTableFileBuffer* Buffer) {
    if (Buffer->Newer)
        Buffer->Newer->Older = Buffer->Older;
    else if (MostRecent == Buffer)
        MostRecent = Buffer->Older;
    if (Buffer->Older)
        Buffer->Older->Newer = Buffer->Newer;
    else if (LeastRecent == Buffer)
        LeastRecent = Buffer->Newer;
    Buffer->Newer = nullptr;
    Buffer->Older = nullptr;
}

void TBVXTableFileManager::MoveToMRU(TBVXTableFileBuffer* Buffer) {
    if (MostRecent == Buffer) return;
    Unlink(Buffer);
    AddAtMRU(Buffer);
}

std::unique_ptr<TBVXTableFileBuffer> TBVXTableFileManager::NewBuffer(int32_t Block, bool Filled) {
    std::unique_ptr<TBVXTableFileBuffer> Buffer = TakeSpareBuffer(Filled);
    if (!Buffer) Buffer = CreateBuffer();
    Buffer->Reset();
    Buffer->SetBlockNumber(Block);
    AddAtMRU(Buffer.get());
    ++BufferCount;
    return Buffer;
}

TBVXTableFileBuffer* TBVXTableFileManager::FindVictim() {
    for (TBVXTableFileBuffer* B = LeastRecent; B; B = B->Newer)
        if (!B->Modified && B->PinCount == 0) return B;
    return nullptr;
}

std::unique_ptr<TBVXTableFileBuffer> TBVXTableFileManager::RecycleBuffer(int32_t Block,
                                                                         bool Filled) {
    TBVXTableFileBuffer* Victim = nullptr;
    if (AccessMode == BVX_ACCESS_BUFFERED) {
        Victim = FindVictim();
        if (!Victim) {
            FlushForSpace();
            Victim = FindVictim();
        }
    } else if (static_cast<int64_t>(GetReadAheadCount()) + PendingCount < BufferCount) {
        Victim = FindVictim();
    }
    // A transaction's full cache moves its oldest changed blocks out first.
    if (!Victim && AccessMode == BVX_ACCESS_TRANSACTION) SpillForSpace();
    if (!Victim) return NewBuffer(Block, Filled);
    std::unique_ptr<TBVXTableFileBuffer> Taken =
        RemoveFromBucket(Victim, "Cannot find %s during ejection from cache");
    MoveToMRU(Victim);
    Victim->Reset();
    Victim->SetBlockNumber(Block);
    return Taken;
}

std::unique_ptr<TBVXTableFileBuffer> TBVXTableFileManager::GetBuffer(int32_t Block, bool Filled) {
    if (BufferCount < BucketCount) return NewBuffer(Block, Filled);
    return RecycleBuffer(Block, Filled);
}

TBVXTableFileBuffer* TBVXTableFileManager::RetrieveBlock(int32_t BlockNumber, bool ReadAhead,
                                                         bool& Retry, int32_t Count,
                                                         int32_t Direction) {
    // Block 0 and numbers beyond the next block name no block of the file.
    if (BlockNumber <= 0 || BlockNumber > NextBlockNumber)
        RaiseCorruptWithNoun("Invalid %s number specified for retrieval from cache");
    Retry = false;
    TBVXTableFileBuffer* Buffer = nullptr;
    if (BlockNumber == NextBlockNumber) {
        CheckFull();
        // A clean leftover can only be numbered up to the highest number the
        // cache noted. Beyond it the look-up is skipped, and the slot the new
        // buffer will take in the look-up table is fetched while it is made
        // (in a large cache that slot is far in memory).
        if (BlockNumber <= HighestNoted) {
            Buffer = FindBuffer(BlockNumber);
        } else if (!BufferSlots.empty()) {
            const auto Mask = static_cast<uint32_t>(BufferSlots.size() - 1);
            __builtin_prefetch(&BufferSlots[FirstSlot(BlockNumber, Mask)], 1);
        }
        bool Zeroed = false;
        if (Buffer) {
            // A clean leftover of a block the file no longer has.
            MoveToMRU(Buffer);
            Buffer->Reset();
        } else {
            const int32_t Held = BufferCount;
            Buffer = AddToBucket(GetBuffer(BlockNumber));
            // A buffer made now (the count grew) comes zeroed.
            Zeroed = BufferCount > Held;
        }
        // A new block starts empty, never with the bytes of a recycled one.
        if (!Zeroed) std::memset(Buffer->DataStream->Memory, 0, Buffer->DataStream->Size());
        Buffer->Pin();
        AddBlock();
        ++Hits;
        if (OnBlockRetrieved) OnBlockRetrieved(*Buffer);
        return Buffer;
    }
    Buffer = FindBuffer(BlockNumber);
    if (Buffer) {
        MoveToMRU(Buffer);
        ++Hits;
    } else if (IsSpilled(BlockNumber)) {
        Buffer = ReadSpilledBlock(BlockNumber);
    } else {
        if (Owner->CheckForChanges(false)) {
            Retry = true;
            return nullptr;
        }
        int32_t N = 1;
        if (ReadAhead && Direction == BVX_READ_FORWARD)
            N = std::min(Count, NextBlockNumber - BlockNumber);
        else if (ReadAhead && Direction == BVX_READ_BACKWARD)
            N = std::min(Count, BlockNumber);
        if (N < 1) N = 1;
        Buffer = ReadBlocks(BlockNumber, N, ReadAhead ? Direction : BVX_READ_NONE);
    }
    if (!Buffer || Buffer->BlockNumber != BlockNumber)
        RaiseCorruptWithNoun("Cannot find %s during retrieval from cache");
    PinWithHeader(*Buffer);
    if (OnBlockRetrieved) OnBlockRetrieved(*Buffer);
    return Buffer;
}

void TBVXTableFileManager::PinWithHeader(TBVXTableFileBuffer& Buffer) {
    Buffer.Pin();
    try {
        Buffer.EnsureHeaderRead();
    } catch (...) {
        Buffer.Unpin();
        throw;
    }
}

TBVXTableFileBuffer* TBVXTableFileManager::GetCachedBlock(int32_t Block) {
    // The next block number is a block RetrieveBlock makes, not one it finds.
    if (Block <= 0 || Block >= NextBlockNumber || OnBlockRetrieved) return nullptr;
    TBVXTableFileBuffer* Buffer = FindBuffer(Block);
    if (!Buffer) return nullptr;
    MoveToMRU(Buffer);
    ++Hits;
    PinWithHeader(*Buffer);
    return Buffer;
}

int32_t TBVXTableFileManager::ReadFromFile(int32_t RunFirst, int32_t Count, TBVXMemoryStream& Run) {
    const int32_t BlockSize = GetBlockSize();
    const int32_t Requested = Count * BlockSize;
    Run.SetSize(Requested);
    const int64_t Offset =
        static_cast<int64_t>(GetDataStart()) + static_cast<int64_t>(RunFirst - 1) * BlockSize;
    int32_t Read = 0;
    {
        TBVXFileSection Section(FileStream.get());
        FileStream->Seek(Offset, 0);
        Read = FileStream->Read(Run.Memory, Requested);
        if (Read < 0) Read = 0;
    }
    TBVXBaseTable& Table = *Owner->Table;
    const bool Locked = Table.HoldsLock(LOCK_EXCLUSIVE) || Table.HoldsLock(LOCK_TRANSACTION);
    if (Locked ? Read == 0 : Read < Requested) {
        // The file's size is asked for the report only: one call less per read.
        int64_t FileSize = 0;
        {
            TBVXFileSection Section(FileStream.get());
            FileSize = FileStream->GetSize();
        }
        std::string Noun;
        GetBlockNoun(Noun);
        RaiseCorrupt(FormatText(
            "Error reading %ss into cache - Size: %s Offset: %s Requested: %s Actual: %s",
            {Noun, std::to_string(FileSize), std::to_string(Offset), std::to_string(Requested),
             std::to_string(Read)}));
    }
    ++Reads;
    BytesRead += Read;
    const int32_t Blocks = Read / BlockSize;
    if (Table.Encrypted)
        for (int32_t I = 0; I < Blocks; ++I) {
            Run.SetPosition(static_cast<int64_t>(I) * BlockSize);
            Run.Decrypt(BlockSize);
        }
    return Blocks;
}

int32_t TBVXTableFileManager::ReadUncachedRun(int32_t First, int32_t Count, TBVXMemoryStream& Run,
                                              bool& Retry) {
    Retry = false;
    if (First <= 0 || First >= NextBlockNumber)
        RaiseCorruptWithNoun("Invalid %s number specified for retrieval from cache");
    // A miss of the cache: the file is checked for another writer's change
    // first, as RetrieveBlock does before it reads.
    if (Owner->CheckForChanges(false)) {
        Retry = true;
        return 0;
    }
    ++Misses;
    if (Owner->Table->Encrypted && !Run.Cipher) Run.SetEncryptionKey(PasswordDigest);
    const int32_t BlockSize = std::max(GetBlockSize(), 1);
    Count =
        static_cast<int32_t>(std::min<int64_t>({std::max(Count, 1), NextBlockNumber - First,
                                                std::numeric_limits<int32_t>::max() / BlockSize}));
    const int32_t Blocks = ReadFromFile(First, Count, Run);
    if (Blocks < 1) RaiseCorruptWithNoun("Cannot find %s during retrieval from cache");
    return Blocks;
}

TBVXTableFileBuffer* TBVXTableFileManager::ReadBlocks(int32_t First, int32_t Count,
                                                      int32_t Direction) {
    const int32_t Block = First;
    ++Misses;
    const int32_t BlockSize = GetBlockSize();
    // A run never needs more than one memory stream can hold.
    Count = static_cast<int32_t>(
        std::min<int64_t>(Count, std::numeric_limits<int32_t>::max() / BlockSize));
    const int32_t RunFirst = Direction == BVX_READ_BACKWARD ? Block - Count + 1 : Block;
    // The range is cleared also on failure; the staging stream keeps its
    // memory for the next run (one allocation less per miss).
    struct TRunGuard {
        TBVXTableFileManager* Manager;
        ~TRunGuard() {
            Manager->ReadFirst = 0;
            Manager->ReadLast = 0;
        }
    } Guard{this};
    ReadFirst = RunFirst;
    ReadLast = RunFirst + Count - 1;
    const int32_t Blocks = ReadFromFile(RunFirst, Count, *ReadStream);
    // Block comes last, so that nothing after it can take its buffer: the
    // caller gets it (and the next look-up of it) without another search.
    TBVXTableFileBuffer* Wanted = nullptr;
    auto Distribute = [&](int32_t Number) {
        // The bucket the next block goes to, and the buffer the next eviction
        // most likely takes (its bucket and the stream its bytes go into), are
        // fetched while this block is placed (a run of one block has no next).
        if (Blocks > 1 && BucketCount > 0) {
            const int32_t Next = Direction == BVX_READ_BACKWARD ? Number + 1 : Number - 1;
            if (const auto& Bucket = Buckets[BucketIndex(Next)]) __builtin_prefetch(Bucket.get());
            if (LeastRecent && LeastRecent->Newer) {
                const TBVXTableFileBuffer* Later = LeastRecent->Newer;
                if (Later->Bucket) __builtin_prefetch(Later->Bucket);
                __builtin_prefetch(Later->DataStream.get(), 1);
                if (Later->Newer) __builtin_prefetch(Later->Newer);
            }
        }
        ReadStream->SetPosition(static_cast<int64_t>(Number - RunFirst) * BlockSize);
        TBVXTableFileBuffer* Buffer = FindBuffer(Number);
        // A changed block moved out of the cache is newer than the file's.
        if (!Buffer && IsSpilled(Number)) return;
        if (!Buffer) {
            Buffer = AddToBucket(GetBuffer(Number));
        } else {
            MoveToMRU(Buffer);
        }
        Buffer->LoadFromRun(*ReadStream);
        if (Number == Block) Wanted = Buffer;
    };
    if (Direction == BVX_READ_BACKWARD) {
        for (int32_t Number = RunFirst; Number <= Block && Number < RunFirst + Blocks; ++Number)
            Distribute(Number);
    } else {
        for (int32_t Number = Block + Blocks - 1; Number >= Block; --Number) Distribute(Number);
    }
    if (!Wanted) return FindBuffer(Block);
    LastFound = Wanted;
    return Wanted;
}

void TBVXTableFileManager::ReleaseBuffer(TBVXTableFileBuffer* Buffer) {
    if (!Buffer) return;
    Buffer->Unpin();
    if (!Buffer->Modified || Buffer->Pending) return;
    Buffer->Pending = true;
    if (AccessMode == BVX_ACCESS_BUFFERED)
        ++PendingCount;
    else
        AddPending(Buffer);
}

void TBVXTableFileManager::AddPending(TBVXTableFileBuffer* Buffer) {
    if (PendingCount == PendingCapacity) {
        PendingCapacity += 128;
        PendingList.resize(PendingCapacity);
    }
    PendingList[PendingCount++] = Buffer;
}

void TBVXTableFileManager::SortPending() {
    const auto ByNumber = [](const TBVXTableFileBuffer* A, const TBVXTableFileBuffer* B) {
        return A->BlockNumber < B->BlockNumber;
    };
    const auto End = PendingList.begin() + PendingCount;
    // Blocks appended one after another (a query result's rows) come queued
    // in order already: one pass finds that instead of a sort.
    if (std::is_sorted(PendingList.begin(), End, ByNumber)) return;
    std::sort(PendingList.begin(), End, ByNumber);
}

namespace {

// The first Bytes of File's staging stream written to the file from block
// First's place, the file cut first when an emptying waits for it; false
// when not all were written. A write counts in the statistics.
bool WriteStagedRun(TBVXTableFileManager& File, int32_t First, int64_t Bytes) {
    const int64_t Offset = static_cast<int64_t>(File.GetDataStart()) +
                           static_cast<int64_t>(First - 1) * File.GetBlockSize();
    TBVXFileStream& Stream = *File.FileStream;
    {
        TBVXFileSection Section(&Stream);
        if (File.TruncatePending) {
            Stream.SetSize(File.GetDataStart());
            File.TruncatePending = false;
        }
        Stream.Seek(Offset, 0);
        if (Stream.Write(File.WriteStream->Memory, static_cast<int32_t>(Bytes)) !=
            static_cast<int32_t>(Bytes))
            return false;
    }
    ++File.Writes;
    ++File.ContentChanges;
    File.BytesWritten += Bytes;
    return true;
}

}  // namespace

void TBVXTableFileManager::FlushBlocks() {
    // Pending blocks still pinned in buffered mode wait for a later flush and
    // stay counted, so that the header write at close still sees them.
    int32_t LeftPinned = 0;
    if (AccessMode == BVX_ACCESS_BUFFERED && PendingCount > 0) {
        PendingCount = 0;
        for (auto& Bucket : Buckets) {
            if (!Bucket) continue;
            for (int32_t I = 0; I < Bucket->Count; ++I) {
                TBVXTableFileBuffer* Buffer = Bucket->Buffers[I].get();
                if (!Buffer->Pending) continue;
                if (Buffer->PinCount > 0)
                    ++LeftPinned;
                else
                    AddPending(Buffer);
            }
        }
    }
    if (PendingCount > 0) {
        PendingHighWater = std::max(PendingHighWater, PendingCount);
        SortPending();
        const int32_t BlockSize = GetBlockSize();
        int32_t Next = 0;
        try {
            while (Next < PendingCount) {
                const int32_t Start = Next;
                int64_t Bytes = BlockSize;
                ++Next;
                while (Next < PendingCount &&
                       PendingList[Next]->BlockNumber == PendingList[Next - 1]->BlockNumber + 1 &&
                       Bytes <= BVX_MAX_WRITE_RUN) {
                    Bytes += BlockSize;
                    ++Next;
                }
                for (int32_t I = Start; I < Next; ++I)
                    if (PendingList[I]->PinCount > 0)
                        RaiseCorruptWithNoun(
                            "Attempted to flush a %s from the cache while it is in use");
                WriteStream->SetSize(Bytes);
                WriteStream->SetPosition(0);
                for (int32_t I = Start; I < Next; ++I) {
                    TBVXTableFileBuffer* Buffer = PendingList[I];
                    Buffer->SaveToRun(*WriteStream);
                    if (ReadFirst > 0 && Buffer->BlockNumber >= ReadFirst &&
                        Buffer->BlockNumber <= ReadLast)
                        Buffer->Protected = true;
                }
                if (Owner->Table->Encrypted)
                    for (int32_t I = 0; I < Next - Start; ++I) {
                        WriteStream->SetPosition(static_cast<int64_t>(I) * BlockSize);
                        WriteStream->Encrypt(BlockSize);
                    }
                if (!WriteStagedRun(*this, PendingList[Start]->BlockNumber, Bytes)) {
                    // This run is not on the disk: its blocks count as changed
                    // again, so that a reload drops them instead of serving them.
                    for (int32_t I = Start; I < Next; ++I) PendingList[I]->Modified = true;
                    RaiseCorruptWithNoun("Error flushing %ss from cache to disk");
                }
            }
        } catch (...) {
            PendingCount = 0;
            WriteStream->SetPosition(0);
            throw;
        }
        // The staging stream keeps its memory for the next flush: freeing it
        // here made every flush allocate and zero-fill its run again.
        PendingCount = 0;
        WriteStream->SetPosition(0);
    } else if (TruncatePending) {
        TBVXFileSection Section(FileStream.get());
        FileStream->SetSize(GetDataStart());
        TruncatePending = false;
        ++Writes;
        ++ContentChanges;
    }
    if (AccessMode == BVX_ACCESS_BUFFERED) PendingCount = LeftPinned;
}

bool TBVXTableFileManager::WriteHeldRow(int32_t BlockNumber, int32_t BlockSize) {
    // A query result's file held in memory takes the row straight into its
    // pages; the counts are those of WriteStagedRun.
    if (TruncatePending || !FileStream || !IsExactly<TBVXSpillFile>(*FileStream->File))
        return false;
    auto& File = static_cast<TBVXSpillFile&>(*FileStream->File);
    const int64_t Offset =
        static_cast<int64_t>(GetDataStart()) + static_cast<int64_t>(BlockNumber - 1) * BlockSize;
    if (!File.WriteHeld(*FileStream, Offset, WriteStream->Memory, BlockSize)) return false;
    ++Writes;
    ++ContentChanges;
    BytesWritten += BlockSize;
    return true;
}

void TBVXTableFileManager::AppendBesideCache(TBVXTableFileBuffer& Block) {
    if (Block.BlockNumber != NextBlockNumber || GetNextFreeBlock() != NextBlockNumber)
        RaiseCorruptWithNoun("Invalid %s number specified for retrieval from cache");
    const int32_t BlockSize = GetBlockSize();
    WriteStream->SetSize(BlockSize);
    WriteStream->SetPosition(0);
    Block.SaveToRun(*WriteStream);
    if (Owner->Table->Encrypted) {
        WriteStream->SetPosition(0);
        WriteStream->Encrypt(BlockSize);
    }
    const bool Written = WriteHeldRow(Block.BlockNumber, BlockSize) ||
                         WriteStagedRun(*this, Block.BlockNumber, BlockSize);
    WriteStream->SetPosition(0);
    if (!Written) RaiseCorruptWithNoun("Error flushing %ss from cache to disk");
    ++Hits;
    AddBlock();
}

void TBVXTableFileManager::TrimCache(bool ToHighWater) {
    const int32_t Limit = ToHighWater ? PendingHighWater : BucketCount;
    // A trim to a quarter or less of the buffers held (a long transaction's
    // blocks after its commit) drops the look-up table at once and notes the
    // buffers that stay in one of their size afterwards, instead of taking
    // every freed buffer out of it: in a large table their slots lie far
    // apart in memory, and so would those of the blocks read next.
    const bool Wholesale = BufferCount > 4 * std::max(Limit, 1) && SlotsUsed > 0;
    if (Wholesale) {
        BufferSlots.clear();
        BufferSlots.shrink_to_fit();
        ForgetAllBuffers();
    }
    TBVXTableFileBuffer* Buffer = LeastRecent;
    while (Buffer && BufferCount > Limit) {
        TBVXTableFileBuffer* Newer = Buffer->Newer;
        if (!Buffer->Modified && Buffer->PinCount == 0) {
            Unlink(Buffer);
            RemoveFromBucket(Buffer, "Cannot find %s during ejection from cache");
            --BufferCount;
        }
        Buffer = Newer;
    }
    if (Wholesale)
        for (TBVXTableFileBuffer* Kept = LeastRecent; Kept; Kept = Kept->Newer)
            if (Kept->Bucket) NoteBuffer(Kept->BlockNumber, Kept);
}

void TBVXTableFileManager::DropBuffers(bool ModifiedOnly) {
    ++ContentChanges;
    // The changed blocks moved out of the cache go with those in it.
    Spill.reset();
    SpareBuffers.clear();
    // Every buffer goes: the look-up table is emptied at once instead of
    // losing its slots one by one, each with the shift of its neighbours.
    if (!ModifiedOnly) ForgetAllBuffers();
    if (!ModifiedOnly && BufferCount < BucketCount / 4) {
        // Few buffers in a wide bucket table (a query result's files at the
        // end of their statement): each leaves its bucket by the recency
        // list, which holds every cached buffer, instead of a walk of every
        // bucket.
        for (TBVXTableFileBuffer* Buffer = LeastRecent; Buffer;) {
            TBVXTableFileBuffer* Newer = Buffer->Newer;
            int32_t Index = 0;
            TBVXTableFileBufferBucket* Bucket = Buffer->Bucket;
            if (Bucket && Bucket->Find(Buffer->BlockNumber, Index) &&
                Bucket->Buffers[Index].get() == Buffer)
                Bucket->Delete(Index);
            Buffer = Newer;
        }
    } else {
        for (auto& Bucket : Buckets) {
            if (!Bucket) continue;
            Bucket->Clear(ModifiedOnly);
            if (Bucket->Count == 0) Bucket.reset();
        }
    }
    PendingCount = 0;
    if (!ModifiedOnly) {
        BufferCount = 0;
        MostRecent = nullptr;
        LeastRecent = nullptr;
    }
}

void TBVXTableFileManager::DropBlocksKeepingBuffers() {
    ++ContentChanges;
    Spill.reset();
    SpareBuffers.clear();
    // Every buffer stays in its bucket and in the look-up table, clean and
    // unqueued: a leftover of a block the file no longer has. The file's
    // next blocks are numbered from 1 up again, and the block that reaches
    // a leftover's number takes it, reset and zeroed (RetrieveBlock), with
    // no buffer made or placed; none is read before that.
    for (TBVXTableFileBuffer* Buffer = LeastRecent; Buffer; Buffer = Buffer->Newer) {
        Buffer->Modified = false;
        Buffer->Pending = false;
        Buffer->Protected = false;
        Buffer->PinCount = 0;
    }
    PendingCount = 0;
    // At most as many as the cache holds stay.
    if (BufferCount > BucketCount) TrimCache(false);
}

void TBVXTableFileManager::DropBlocksFrom(int32_t From) {
    if (Spill) Spill->ForgetFrom(From);
    if (AccessMode != BVX_ACCESS_BUFFERED) {
        int32_t Kept = 0;
        for (int32_t I = 0; I < PendingCount; ++I)
            if (PendingList[I]->BlockNumber < From) PendingList[Kept++] = PendingList[I];
        PendingCount = Kept;
    }
    for (auto& Bucket : Buckets) {
        if (!Bucket) continue;
        for (int32_t I = Bucket->Count - 1; I >= 0; --I) {
            TBVXTableFileBuffer* Buffer = Bucket->Buffers[I].get();
            if (Buffer->BlockNumber < From) continue;
            // Buffered mode counts its pending blocks without a queue.
            if (AccessMode == BVX_ACCESS_BUFFERED && Buffer->Pending && PendingCount > 0)
                --PendingCount;
            Unlink(Buffer);
            --BufferCount;
            Bucket->Delete(I);
        }
        if (Bucket->Count == 0) Bucket.reset();
    }
}

void TBVXTableFileManager::ClearStatistics() {
    Hits = 0;
    Misses = 0;
    Reads = 0;
    BytesRead = 0;
    Writes = 0;
    BytesWritten = 0;
}

// ---- blocks as the file kinds hand them out ----

std::unique_ptr<TBVXTableFileBuffer> TBVXTableFileManager::CreateBlock() {
    return CreateBuffer();
}

TBVXTableFileBuffer* TBVXTableFileManager::GetBlock(int32_t BlockNumber, bool ReadAhead,
                                                    int32_t Count, int32_t Direction) {
    bool Retry = false;
    return GetBlockEx(BlockNumber, ReadAhead, Retry, Count, Direction);
}

TBVXTableFileBuffer* TBVXTableFileManager::GetBlockEx(int32_t BlockNumber, bool ReadAhead,
                                                      bool& Retry, int32_t Count,
                                                      int32_t Direction) {
    return RetrieveBlock(BlockNumber, ReadAhead, Retry, Count, Direction);
}

TBVXTableFileBuffer* TBVXTableFileManager::AllocateBlock() {
    bool Retry = false;
    TBVXTableFileBuffer* Block = GetBlockEx(GetNextFreeBlock(), false, Retry, 0, BVX_READ_NONE);
    // Another session changed the file meanwhile: its header is read again.
    if (!Block && Retry) Block = GetBlockEx(GetNextFreeBlock(), false, Retry, 0, BVX_READ_NONE);
    if (!Block) RaiseCorruptWithNoun("Cannot find %s during retrieval from cache");
    SetFreeListHead(Block->Link);
    Block->Reset();
    return Block;
}

void TBVXTableFileManager::FreeBlock(TBVXTableFileBuffer* Block) {
    Block->SetLink(FreeListHead);
    SetFreeListHead(Block->BlockNumber);
}

void TBVXTableFileManager::ReleaseBlock(TBVXTableFileBuffer* Block) {
    ReleaseBuffer(Block);
}

}  // namespace dbengine
