// The changed blocks of a table file's transaction that its block cache has
// no room for. Other processes read the table files directly, so a block
// that is not committed never goes there: it waits in a scratch file of the
// session's own until the commit writes it to the table file, and a rollback
// drops it with the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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
    bool Holds(int32_t Block) const { return RunOf(Block) != Runs.end(); }
    int32_t GetCount() const { return Count; }
    // The slot of a held block.
    int32_t GetSlot(int32_t Block) const {
        const auto At = RunOf(Block);
        return At->second.Slot + (Block - At->first);
    }
    // The runs of neighbouring blocks in neighbouring slots that the table of
    // held blocks keeps (a transaction that appends keeps a handful however
    // many blocks it moves out).
    size_t GetRunCount() const { return Runs.size(); }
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
    // Blocks First .. First + Count - 1 in slots Slot .. Slot + Count - 1.
    struct TRun {
        int32_t Count = 0;
        int32_t Slot = 0;
    };
    using TRuns = std::map<int32_t, TRun>;  // by first block
    // The run holding Block; end() when none does.
    TRuns::const_iterator RunOf(int32_t Block) const;
    // Block held in Slot: joins the run before it and the one after it when
    // they continue each other.
    void Add(int32_t Block, int32_t Slot);

    int Fd = -1;
    int32_t BlockSize = 0;
    // The held blocks as runs rather than a slot per block number, so that a
    // transaction appending many blocks keeps a few runs, not a table as long
    // as the file.
    TRuns Runs;
    std::vector<int32_t> FreeSlots;
    int32_t SlotCount = 0;  // slots the file has
    int32_t Count = 0;      // blocks held
};

}  // namespace dbengine
