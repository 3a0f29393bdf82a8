// The changed blocks of a table file's transaction that its block cache has
// no room for. Other processes read the table files directly, so a block
// that is not committed never goes there: it waits in a scratch file of the
// session's own until the commit writes it to the table file, and a rollback
// drops it with the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dbengine {

// A scratch file made in Folder without a name (or unlinked at once where the
// folder's file system cannot), so that nothing of it outlives the process,
// a crash included: 0 and its descriptor in Fd, or the system's error number.
int OpenScratchFile(const std::string& Folder, int& Fd);
// Length bytes at Offset of Fd written whole or read whole: 0, or the error
// (ENOSPC for a write the system cut short without one, EIO for a read
// beyond the file's end).
int WriteScratch(int Fd, const uint8_t* Bytes, size_t Length, int64_t Offset);
int ReadScratch(int Fd, uint8_t* Into, size_t Length, int64_t Offset);

// TBVXScratchBlocks: blocks of one size by block number, each in a slot of a
// scratch file. The file is made in the session's temporary folder without a
// name (or unlinked at once where the folder's file system cannot), so that
// nothing of it outlives its owner, a crash included.
//
// Ownership: owns its file descriptor. Threading: the owning table file's.
// Failures: the operations answer 0 or the system's error number (errno) and
// raise nothing; the table file reports the error. A failed write leaves the
// blocks held as they were.
class TBVXScratchBlocks {
  public:
    explicit TBVXScratchBlocks(int32_t ABlockSize) : BlockSize(ABlockSize) {}
    ~TBVXScratchBlocks();
    TBVXScratchBlocks(const TBVXScratchBlocks&) = delete;
    TBVXScratchBlocks& operator=(const TBVXScratchBlocks&) = delete;

    // Makes the scratch file in Folder.
    int Open(const std::string& Folder);
    bool Holds(int32_t Block) const { return SlotOf(Block) >= 0; }
    int32_t GetCount() const { return Count; }
    // The slot of a held block.
    int32_t GetSlot(int32_t Block) const { return SlotOf(Block); }
    // The bytes the table of held blocks takes beyond its chunks' entries: a
    // transaction that appends keeps almost nothing however many blocks it
    // moves out, one that changes blocks all over four bytes a block at most.
    size_t GetTableBytes() const;
    // Writes the blocks Numbers (none held yet) from Bytes, one block after
    // another in the order of Numbers, each to a free slot.
    int Write(const std::vector<int32_t>& Numbers, const uint8_t* Bytes);
    // Reads Count slots from First on into Into.
    int ReadSlots(int32_t First, int32_t Count, uint8_t* Into) const;
    // The block is no longer held; its slot is free for another.
    void Forget(int32_t Block);
    // Forgets every block numbered From and beyond.
    void ForgetFrom(int32_t From);
    // The first held block numbered beyond After; 0 when none is.
    int32_t NextHeld(int32_t After) const;
    // The held block numbers up to Last, ascending.
    std::vector<int32_t> GetNumbers(int32_t Last) const;

  private:
    // kChunk neighbouring block numbers, from a multiple of kChunk on. A
    // chunk whose blocks are all held in neighbouring slots keeps only the
    // first slot (Slots empty); any other keeps a slot per block, -1 where
    // none is held.
    static constexpr int32_t kChunk = 1024;
    struct TChunk {
        int32_t Held = 0;
        int32_t FirstSlot = -1;
        std::unique_ptr<int32_t[]> Slots;
    };
    // The slot of Block, -1 when it is not held.
    int32_t SlotOf(int32_t Block) const;
    // Block held in Slot.
    void Add(int32_t Block, int32_t Slot);

    int Fd = -1;
    int32_t BlockSize = 0;
    std::map<int32_t, TChunk> Chunks;  // by block number / kChunk
    std::vector<int32_t> FreeSlots;
    int32_t SlotCount = 0;  // slots the file has
    int32_t Count = 0;      // blocks held
};

}  // namespace dbengine
