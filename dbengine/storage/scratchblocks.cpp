// The scratch file of a transaction's changed blocks, and the table file's
// use of it: blocks leave a full cache for it, come back on a look-up, and
// reach the table file at commit through the same header write as the
// blocks still cached.
#include "dbengine/storage/scratchblocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/storage/filesection.h"
#include "dbengine/storage/tablefiles.h"
#include "dbengine/storage/tablemanager.h"

namespace dbengine {

// ---- the scratch file ----

TBVXScratchBlocks::~TBVXScratchBlocks() {
    if (Fd >= 0) close(Fd);
}

int OpenScratchFile(const std::string& Folder, int& Fd) {
    const std::string Path = Folder.empty() ? std::string(".") : Folder;
#ifdef O_TMPFILE
    Fd = open(Path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (Fd >= 0) return 0;
    // A file system without nameless files: a named one, unlinked at once.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#endif
    std::string Name = Path;
    if (Name.back() != '/') Name += '/';
    Name += "BVXSpill-XXXXXX";
    Fd = mkostemp(Name.data(), O_CLOEXEC);
    if (Fd < 0) return errno;
    if (unlink(Name.c_str()) != 0) {
        const int Error = errno;
        close(Fd);
        Fd = -1;
        return Error;
    }
    return 0;
}

int TBVXScratchBlocks::Open(const std::string& Folder) {
    return OpenScratchFile(Folder, Fd);
}

int WriteScratch(int Fd, const uint8_t* Bytes, size_t Length, int64_t Offset) {
    while (Length > 0) {
        const ssize_t Done = pwrite(Fd, Bytes, Length, static_cast<off_t>(Offset));
        if (Done < 0 && errno == EINTR) continue;
        if (Done < 0) return errno;
        if (Done == 0) return ENOSPC;
        Bytes += Done;
        Length -= static_cast<size_t>(Done);
        Offset += Done;
    }
    return 0;
}

int ReadScratch(int Fd, uint8_t* Into, size_t Length, int64_t Offset) {
    while (Length > 0) {
        const ssize_t Done = pread(Fd, Into, Length, static_cast<off_t>(Offset));
        if (Done < 0 && errno == EINTR) continue;
        if (Done < 0) return errno;
        if (Done == 0) return EIO;  // the file is shorter than asked
        Into += Done;
        Length -= static_cast<size_t>(Done);
        Offset += Done;
    }
    return 0;
}

int32_t TBVXScratchBlocks::SlotOf(int32_t Block) const {
    const auto At = Chunks.find(Block / kChunk);
    if (At == Chunks.end()) return -1;
    const TChunk& Chunk = At->second;
    const int32_t Offset = Block % kChunk;
    return Chunk.Slots ? Chunk.Slots[static_cast<size_t>(Offset)] : Chunk.FirstSlot + Offset;
}

void TBVXScratchBlocks::Add(int32_t Block, int32_t Slot) {
    TChunk& Chunk = Chunks[Block / kChunk];
    if (!Chunk.Slots) {
        Chunk.Slots = std::make_unique<int32_t[]>(kChunk);
        std::fill_n(Chunk.Slots.get(), kChunk, -1);
    }
    Chunk.Slots[static_cast<size_t>(Block % kChunk)] = Slot;
    if (++Chunk.Held < kChunk) return;
    // Full: in neighbouring slots (blocks moved out in ascending order) the
    // first slot stands for them all.
    const int32_t First = Chunk.Slots[0];
    for (int32_t I = 1; I < kChunk; ++I)
        if (Chunk.Slots[static_cast<size_t>(I)] != First + I) return;
    Chunk.FirstSlot = First;
    Chunk.Slots.reset();
}

size_t TBVXScratchBlocks::GetTableBytes() const {
    size_t Bytes = 0;
    for (const auto& Entry : Chunks)
        if (Entry.second.Slots) Bytes += sizeof(int32_t) * kChunk;
    return Bytes;
}

int TBVXScratchBlocks::Write(const std::vector<int32_t>& Numbers, const uint8_t* Bytes) {
    if (Fd < 0) return EBADF;
    // Free slots, lowest first, when they can take the whole batch; new ones
    // at the end of the file otherwise. A transaction that appends and reads
    // a block back now and then so keeps its batches in neighbouring slots,
    // which the table of held blocks keeps in a few bytes.
    std::vector<int32_t> Slots;
    Slots.reserve(Numbers.size());
    const bool FromFree = !Numbers.empty() && FreeSlots.size() >= Numbers.size();
    const int32_t SlotsBefore = SlotCount;
    if (FromFree) std::sort(FreeSlots.begin(), FreeSlots.end(), std::greater<>());
    for (size_t I = 0; I < Numbers.size(); ++I) {
        if (FromFree) {
            Slots.push_back(FreeSlots.back());
            FreeSlots.pop_back();
        } else {
            Slots.push_back(SlotCount++);
        }
    }
    // Neighbouring slots take one write.
    for (size_t I = 0; I < Slots.size();) {
        size_t J = I + 1;
        while (J < Slots.size() && Slots[J] == Slots[J - 1] + 1) ++J;
        const int Error = WriteScratch(Fd, Bytes + I * static_cast<size_t>(BlockSize),
                                       (J - I) * static_cast<size_t>(BlockSize),
                                       static_cast<off_t>(Slots[I]) * BlockSize);
        if (Error != 0) {
            // Nothing is held that was not before: the slots go back.
            if (FromFree)
                for (size_t K = Slots.size(); K > 0; --K) FreeSlots.push_back(Slots[K - 1]);
            SlotCount = SlotsBefore;
            return Error;
        }
        I = J;
    }
    for (size_t I = 0; I < Numbers.size(); ++I) {
        Add(Numbers[I], Slots[I]);
        ++Count;
    }
    return 0;
}

int TBVXScratchBlocks::ReadSlots(int32_t First, int32_t N, uint8_t* Into) const {
    if (Fd < 0) return EBADF;
    return ReadScratch(Fd, Into, static_cast<size_t>(N) * BlockSize,
                       static_cast<off_t>(First) * BlockSize);
}

void TBVXScratchBlocks::Forget(int32_t Block) {
    const auto At = Chunks.find(Block / kChunk);
    if (At == Chunks.end()) return;
    TChunk& Chunk = At->second;
    const auto Offset = static_cast<size_t>(Block % kChunk);
    if (!Chunk.Slots) {
        // A full chunk in neighbouring slots gets a slot per block again.
        Chunk.Slots = std::make_unique<int32_t[]>(kChunk);
        for (int32_t I = 0; I < kChunk; ++I)
            Chunk.Slots[static_cast<size_t>(I)] = Chunk.FirstSlot + I;
        Chunk.FirstSlot = -1;
    }
    if (Chunk.Slots[Offset] < 0) return;
    FreeSlots.push_back(Chunk.Slots[Offset]);
    Chunk.Slots[Offset] = -1;
    --Count;
    if (--Chunk.Held == 0) Chunks.erase(At);
}

void TBVXScratchBlocks::ForgetFrom(int32_t From) {
    for (int32_t Block = NextHeld(From - 1); Block != 0; Block = NextHeld(Block)) Forget(Block);
}

int32_t TBVXScratchBlocks::NextHeld(int32_t After) const {
    if (After == std::numeric_limits<int32_t>::max()) return 0;
    const int32_t Next = std::max(After + 1, 0);
    for (auto At = Chunks.lower_bound(Next / kChunk); At != Chunks.end(); ++At) {
        const TChunk& Chunk = At->second;
        const int32_t Base = At->first * kChunk;
        const int32_t From = Next > Base ? Next - Base : 0;
        if (!Chunk.Slots) return Base + From;
        for (int32_t I = From; I < kChunk; ++I)
            if (Chunk.Slots[static_cast<size_t>(I)] >= 0) return Base + I;
    }
    return 0;
}

std::vector<int32_t> TBVXScratchBlocks::GetNumbers(int32_t Last) const {
    std::vector<int32_t> Numbers;
    for (int32_t Block = NextHeld(0); Block != 0 && Block <= Last; Block = NextHeld(Block))
        Numbers.push_back(Block);
    return Numbers;
}

// ---- the table file's changed blocks beyond its cache ----

void TBVXTableFileManager::RaiseSpillError(const char* Action, int Error) {
    std::string Text = TrimBlanks(SystemErrorText(Error));
    if (Text.empty()) Text = "System error " + std::to_string(Error);
    RaiseError(TBVXErrorMessage::FileManagerError,
               {FormatText("Cannot %s the transaction's scratch file of %s in %s (OS Error: %s)",
                           {Action, GetFileName(),
                            GetSessionManager().GetSettings().TempTablesPath(), Text})});
}

bool TBVXTableFileManager::HasSpilledBlocks() const {
    return Spill && Spill->GetCount() > 0;
}

bool TBVXTableFileManager::IsSpilled(int32_t Block) const {
    return Spill && Spill->Holds(Block);
}

bool TBVXTableFileManager::SpillForSpace() {
    if (AccessMode != BVX_ACCESS_TRANSACTION || BufferCount < BucketCount ||
        static_cast<int64_t>(BufferCount) * GetBlockSize() < GetSpillFloor())
        return false;
    TBVXBaseTable& Table = *Owner->Table;
    // Temporary and internal tables keep their own files and flush them as
    // they go; an in-memory folder has no disk to spare memory with.
    if (Table.Internal || Table.Temporary || !Owner->FileManager ||
        Owner->FileManager->GetInMemory())
        return false;
    // The oldest changed blocks not in use, a quarter of those cached at a time.
    const size_t Most = static_cast<size_t>(std::max(BufferCount / 4, 1));
    std::vector<TBVXTableFileBuffer*> Batch;
    for (TBVXTableFileBuffer* B = LeastRecent; B && Batch.size() < Most; B = B->Newer)
        if (B->Modified && B->PinCount == 0) Batch.push_back(B);
    if (Batch.empty()) return false;
    if (!Spill) {
        auto Made = std::make_unique<TBVXScratchBlocks>(GetBlockSize());
        const int Error = Made->Open(GetSessionManager().GetSettings().TempTablesPath());
        if (Error != 0) RaiseSpillError("create", Error);
        Spill = std::move(Made);
    }
    // The blocks as the table file would get them: header fields composed,
    // enciphered when the table is.
    const int32_t BlockSize = GetBlockSize();
    std::vector<int32_t> Numbers;
    std::vector<bool> WasPending;
    Numbers.reserve(Batch.size());
    WasPending.reserve(Batch.size());
    WriteStream->SetSize(static_cast<int64_t>(Batch.size()) * BlockSize);
    WriteStream->SetPosition(0);
    for (TBVXTableFileBuffer* B : Batch) {
        Numbers.push_back(B->BlockNumber);
        WasPending.push_back(B->Pending);
        B->SaveToRun(*WriteStream);
    }
    if (Table.Encrypted)
        for (size_t I = 0; I < Batch.size(); ++I) {
            WriteStream->SetPosition(static_cast<int64_t>(I) * BlockSize);
            WriteStream->Encrypt(BlockSize);
        }
    const int Error = Spill->Write(Numbers, WriteStream->Memory);
    WriteStream->SetPosition(0);
    if (Error != 0) {
        // The blocks stay cached and changed: the transaction is as it was.
        for (size_t I = 0; I < Batch.size(); ++I) {
            Batch[I]->Modified = true;
            Batch[I]->Pending = WasPending[I];
        }
        RaiseSpillError("write", Error);
    }
    // The blocks leave the queue of blocks to write (SaveToRun cleared their
    // Pending, which every other queued block keeps) and the cache.
    int32_t Kept = 0;
    for (int32_t I = 0; I < PendingCount; ++I)
        if (PendingList[I]->Pending) PendingList[Kept++] = PendingList[I];
    PendingCount = Kept;
    RemoveFromBuckets(Batch, SpareBuffers, "Cannot find %s during ejection from cache");
    for (TBVXTableFileBuffer* B : Batch) {
        Unlink(B);
        --BufferCount;
    }
    return true;
}

std::unique_ptr<TBVXTableFileBuffer> TBVXTableFileManager::TakeSpareBuffer(bool Filled) {
    while (!SpareBuffers.empty()) {
        // The spares taken next are fetched while this one is made ready:
        // a spare's object some turns ahead, then its stream (through the
        // object fetched before).
        const size_t Count = SpareBuffers.size();
        if (Count > 16) __builtin_prefetch(SpareBuffers[Count - 17].get(), 1);
        if (Count > 8) __builtin_prefetch(SpareBuffers[Count - 9]->DataStream.get(), 1);
        std::unique_ptr<TBVXTableFileBuffer> Buffer = std::move(SpareBuffers.back());
        SpareBuffers.pop_back();
        TBVXMemoryStream& Data = *Buffer->DataStream;
        if (Data.Size() != GetBufferSize()) continue;
        // A block read into it covers the block's bytes, not those beyond.
        if (!Filled || Data.Size() > GetBlockSize())
            std::memset(Data.Memory, 0, static_cast<size_t>(Data.Size()));
        Data.SetPosition(0);
        // A spare left the cache without its links undone.
        Buffer->Bucket = nullptr;
        Buffer->Newer = nullptr;
        Buffer->Older = nullptr;
        Buffer->PinCount = 0;
        return Buffer;
    }
    return nullptr;
}

TBVXTableFileBuffer* TBVXTableFileManager::ReadSpilledBlock(int32_t Block) {
    ++Misses;
    TBVXTableFileBuffer* Buffer = AddToBucket(GetBuffer(Block, true));
    try {
        const int32_t BlockSize = GetBlockSize();
        TBVXMemoryStream& Data = *Buffer->DataStream;
        if (!Owner->Table->Encrypted && Data.Size() >= BlockSize) {
            // Plain bytes go straight into the buffer.
            const int Error = Spill->ReadSlots(Spill->GetSlot(Block), 1, Data.Memory);
            if (Error != 0) RaiseSpillError("read", Error);
        } else {
            ReadStream->SetSize(BlockSize);
            const int Error = Spill->ReadSlots(Spill->GetSlot(Block), 1, ReadStream->Memory);
            if (Error != 0) RaiseSpillError("read", Error);
            if (Owner->Table->Encrypted) {
                ReadStream->SetPosition(0);
                ReadStream->Decrypt(BlockSize);
            }
            ReadStream->SetPosition(0);
            Buffer->ReadBlock(*ReadStream);
        }
        Data.SetPosition(0);
        Buffer->HeaderParsed = false;
        Buffer->EnsureHeaderRead();
    } catch (...) {
        // The scratch file keeps the block: the cache drops what it read.
        Unlink(Buffer);
        --BufferCount;
        RemoveFromBucket(Buffer, "Cannot find %s during retrieval from cache");
        throw;
    }
    // Changed since the table file has it: it goes back into the queue when
    // its user releases it.
    Buffer->Modified = true;
    Spill->Forget(Block);
    return Buffer;
}

void TBVXTableFileManager::WriteSpilledBlocks() {
    if (!Spill) return;
    if (Spill->GetCount() == 0) {
        Spill.reset();
        SpareBuffers.clear();
        return;
    }
    TBVXFileSection Section(FileStream.get());
    if (TruncatePending) {
        FileStream->SetSize(GetDataStart());
        TruncatePending = false;
    }
    // In runs of neighbouring blocks as the cache writes its own, each read
    // from runs of neighbouring slots (the bytes are enciphered already).
    const int32_t BlockSize = GetBlockSize();
    int32_t Block = Spill->NextHeld(0);
    while (Block != 0) {
        const int32_t First = Block;
        int32_t Count = 1;
        int64_t Bytes = BlockSize;
        Block = Spill->NextHeld(Block);
        while (Block == First + Count && Bytes <= BVX_MAX_WRITE_RUN) {
            Bytes += BlockSize;
            ++Count;
            Block = Spill->NextHeld(Block);
        }
        WriteStream->SetSize(Bytes);
        for (int32_t I = 0; I < Count;) {
            int32_t J = I + 1;
            while (J < Count && Spill->GetSlot(First + J) == Spill->GetSlot(First + J - 1) + 1) ++J;
            const int Error =
                Spill->ReadSlots(Spill->GetSlot(First + I), J - I,
                                 WriteStream->Memory + static_cast<size_t>(I) * BlockSize);
            if (Error != 0) RaiseSpillError("read", Error);
            I = J;
        }
        const int64_t Offset =
            static_cast<int64_t>(GetDataStart()) + static_cast<int64_t>(First - 1) * BlockSize;
        FileStream->Seek(Offset, 0);
        if (FileStream->Write(WriteStream->Memory, static_cast<int32_t>(Bytes)) !=
            static_cast<int32_t>(Bytes))
            RaiseCorruptWithNoun("Error flushing %ss from cache to disk");
        ++Writes;
        BytesWritten += Bytes;
    }
    WriteStream->SetPosition(0);
    // Every block is in the table file: the scratch file goes.
    Spill.reset();
    SpareBuffers.clear();
}

}  // namespace dbengine
