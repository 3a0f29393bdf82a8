// The changed blocks of a table file's transaction that its block cache has
// no room for. Other processes read the table files directly, so a block
// that is not committed never goes there: it waits in a scratch file of the
// session's own until the commit writes it to the table file, and a rollback
// drops it with the file.
#pragma once

#include <cstddef>
#include <cstdint>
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
    bool Holds(int32_t Block) const {
        return Block >= Base && static_cast<size_t>(Block - Base) < SlotOf.size() &&
               SlotOf[static_cast<size_t>(Block - Base)] != 0;
    }
    int32_t GetCount() const { return Count; }
    // The slot of a held block.
    int32_t GetSlot(int32_t Block) const { return SlotOf[static_cast<size_t>(Block - Base)] - 1; }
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
    // SlotOf covers the blocks Low .. High.
    void Cover(int32_t Low, int32_t High);

    int Fd = -1;
    int32_t BlockSize = 0;
    // By block number from Base on: the slot + 1, 0 when not held. A
    // transaction that appends to a large file holds only blocks far beyond
    // its first, so the table starts at the lowest block held, not at 1.
    std::vector<int32_t> SlotOf;
    int32_t Base = 1;
    std::vector<int32_t> FreeSlots;
    int32_t SlotCount = 0;  // slots the file has
    int32_t Count = 0;      // blocks held
};

}  // namespace dbengine
