// The two storage kinds of engine files: files on disk with operating-system
// byte-range locks and folder services, and files in memory pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/files.h"

namespace dbengine {

// The byte that every open of a disk file locks to carry the exclusive-open
// rule between processes: shared opens hold a read lock on it, exclusive opens
// a write lock. It lies beyond every range the engine locks.
constexpr int64_t kExclusiveOpenByte = int64_t{1} << 62;

// TBVXOSFile: an engine file on disk. One descriptor per file object, shared
// by all its streams together with one file pointer (kept here; transfers are
// pread/pwrite at it). Byte-range locks are open-file-description locks on
// the descriptor behind the in-process lock list of TBVXFile, so that two
// streams of this process conflict exactly as two processes do, and closing
// another descriptor of the same file releases nothing. With a manager that
// has exclusive access the in-process list alone is used.
//
// Names: a file is created with its name as given ('\' read as '/'); opening,
// renaming and deleting look for the exact name first, then for a name that
// differs from it only in case.
// Threading: every operation runs under the file's Section.
// Failures: open, create, rename and delete raise the manager's 600 errors
// with the system's text; size changes, closing and flushing raise a plain
// exception with the system's text; reads and writes return -1; a refused
// byte-range lock is false at once (nothing waits).
class TBVXOSFile : public TBVXFile {
  public:
    using ClassRef = TBVXFile::ClassRef;
    static const ClassRef& ClassType();

    explicit TBVXOSFile(TBVXFileManager* Manager);
    // Closes a descriptor still open, raising nothing.
    ~TBVXOSFile() override;

    // The size of the file on disk (its descriptor's).
    int64_t GetSize() override;
    // Truncates or extends the file; the file pointer moves to the new end.
    void SetSize(int64_t Size) override;
    // Creation time where the file system records it (else the last-write
    // time), and last-write time, as engine timestamps in local time; 0 when
    // they cannot be read.
    int64_t GetCreated() override;
    int64_t GetModified() override;
    std::unique_ptr<TBVXFileStream> CreateStream() override;
    // The first stream opens the descriptor: read-only (and every stream
    // read-only) when the file has no write permission bit; read-write
    // otherwise, falling back to read-only when the system refuses writing,
    // which also makes the streams read-only. Exclusive becomes the manager's
    // GetExclusiveAccess. Later streams share the descriptor.
    std::unique_ptr<TBVXFileStream> OpenStream(bool ReadOnly) override;
    // The last stream closes the descriptor (and so its locks).
    void CloseStream() override;
    // Renames on disk without replacing an existing file, then Name := NewName.
    void RenameTo(const std::string& NewName) override;
    void DeleteFromStore() override;
    // The name on disk still names the file the descriptor holds (same
    // device and inode); false when closed or the name names nothing.
    bool StillNamed() override;
    // fdatasync of the descriptor.
    void FlushBuffers() override;
    int32_t ReadBytesAt(TBVXFileStream& Stream, TBVXBytes& Bytes, int32_t Count,
                        int32_t Offset) override;
    int32_t ReadAt(TBVXFileStream& Stream, void* Buffer, int32_t Count) override;
    int32_t WriteBytesAt(TBVXFileStream& Stream, const TBVXBytes& Bytes, int32_t Count,
                         int32_t Offset) override;
    int32_t WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count) override;
    // Moves the shared file pointer; -1 (nothing moved) for a negative result
    // or an unknown origin.
    int64_t SeekStream(TBVXFileStream& Stream, int32_t Origin, int64_t Offset) override;
    // Ranges must lie below kExclusiveOpenByte. On a read-only descriptor the
    // system grants only shared locks, which exclude writers' locks but not
    // each other.
    bool LockRange(int64_t Offset, int64_t Length) override;
    // Removes the lock starting at Offset (its whole recorded range).
    bool UnlockRange(int64_t Offset, int64_t Length) override;
    // One system unlock for the whole run.
    bool UnlockRun(int64_t Offset, int64_t Length) override;
    // One system lock for the whole run.
    bool LockEach(int64_t Offset, int32_t Count) override;

    // The descriptor; -1 while closed.
    int Handle = -1;

  protected:
    // Opens the descriptor with the file's flags: read-only or read-write;
    // Create makes or truncates the file (after the exclusive-open lock is
    // taken, so a file open elsewhere is never cut); NoBuffering bypasses the
    // system's cache (the engine never asks for it). Raises a plain exception
    // with the system's text on failure.
    void OpenHandle(bool Create, bool NoBuffering);

  private:
    // The disk name for an existing file (exact, else differing in case).
    std::string DiskName() const;
    int32_t ReadInto(void* Buffer, int32_t Count);
    int32_t WriteFrom(const void* Buffer, int32_t Count);

    int64_t FFilePointer = 0;  // shared by every stream of the file
    std::string FDiskName;     // the name the descriptor was opened with
    // The device and inode of the open descriptor, noted at its open: they
    // stay the descriptor's for its life (StillNamed compares the name's).
    uint64_t HeldDevice = 0;
    uint64_t HeldInode = 0;
};

// TBVXOSFileManager: engine files on disk and the folder services.
// Threading and failures as TBVXFileManager; the folder operations return
// false instead of raising.
class TBVXOSFileManager : public TBVXFileManager {
  public:
    using ClassRef = TBVXFileManager::ClassRef;
    static const ClassRef& ClassType();

    explicit TBVXOSFileManager(TBVXEnvironment* Environment);

    bool GetInMemory() override;    // false
    bool GetIgnoreCase() override;  // true
    std::unique_ptr<TBVXFile> CreateFileObject() override;
    // Lists the files (not folders) of Pattern's folder whose names match its
    // last part ('*' any run, '?' one character, "*.*" everything; case
    // ignored), in order ignoring case.
    void FindFiles(const std::string& Pattern, bool WithExtensions, TBVXStringsList& List) override;
    // In the table, or an entry of that name (any case) on disk.
    bool FileExists(const std::string& Name) override;
    // The disk file's times as engine timestamps; 0 when absent or a folder.
    int64_t GetFileCreated(const std::string& Name) override;
    int64_t GetFileModified(const std::string& Name) override;
    bool DirectoryExists(const std::string& Name) override;
    // Creates every missing folder of Path, parents first; true when the
    // folder exists afterwards (an empty Path gives true).
    bool CreateDirectory(const std::string& Path) override;
    // Removes the (empty) folder; true for an empty Path.
    bool RemoveDirectory(const std::string& Path) override;
    // fsync of the folder (the current one for a name without a folder); a
    // folder that cannot be synced raises nothing: its names stand as the
    // system keeps them.
    void SyncFolder(const std::string& FileName) override;
};

// TBVXMemoryFile: an engine file in process memory, in zero-filled pages of
// 16,384 bytes that grow with the file and are freed only when the size
// becomes 0 or the file is truncated by CreateStream. A file that shrinks and
// grows again reads zeros where it grew: the bytes a shrink cut off stay in
// the pages (StaleEnd) until the file grows over them, which zeroes those it
// does not write. At most 2 GB: a write that would end beyond
// kMaxMemoryFileSize returns -1, a larger SetSize raises.
class TBVXMemoryFile : public TBVXFile {
  public:
    using ClassRef = TBVXFile::ClassRef;
    static const ClassRef& ClassType();

    static constexpr int32_t PageSize = 16384;
    static constexpr int64_t kMaxMemoryFileSize = INT32_MAX - (INT32_MAX % PageSize);

    explicit TBVXMemoryFile(TBVXFileManager* Manager);

    void SetSize(int64_t Size) override;
    std::unique_ptr<TBVXFileStream> CreateStream() override;
    int32_t ReadBytesAt(TBVXFileStream& Stream, TBVXBytes& Bytes, int32_t Count,
                        int32_t Offset) override;
    int32_t ReadAt(TBVXFileStream& Stream, void* Buffer, int32_t Count) override;
    int32_t WriteBytesAt(TBVXFileStream& Stream, const TBVXBytes& Bytes, int32_t Count,
                         int32_t Offset) override;
    int32_t WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count) override;

    // Bytes <= 0 frees every page; otherwise appends zero-filled pages until
    // PageBytes covers Bytes rounded up to a page (pages never shrink).
    void SetPageCapacity(int64_t Bytes);

    std::vector<TBVXBytes> Pages;  // each PageSize bytes
    int32_t PageBytes = 0;         // bytes allocated in pages
    // Bytes of the pages from the size up to StaleEnd may still hold what a
    // shrink cut off; those past it (and past the size, when StaleEnd is
    // not beyond it) are zero.
    int64_t StaleEnd = 0;

  protected:
    // Count bytes from the stream's position, the pages grown first; the
    // caller holds the file's section.
    int32_t WritePaged(TBVXFileStream& Stream, const uint8_t* Source, int32_t Count);

  private:
    // Zeroes the bytes cut off by a shrink from From (the size) up to To,
    // before the file grows over them.
    void ZeroStale(int64_t From, int64_t To);
    void CopyOut(int64_t Start, uint8_t* Dest, int32_t N) const;
    void CopyIn(int64_t Start, const uint8_t* Source, int32_t N);
    int32_t ReadPaged(TBVXFileStream& Stream, uint8_t* Dest, int32_t Count);
};

// TBVXMemoryFileManager: an in-memory manager of memory files; its files live
// until they are deleted or the manager is destroyed.
class TBVXMemoryFileManager : public TBVXFileManager {
  public:
    using ClassRef = TBVXFileManager::ClassRef;
    static const ClassRef& ClassType();

    explicit TBVXMemoryFileManager(TBVXEnvironment* Environment);

    std::unique_ptr<TBVXFile> CreateFileObject() override;
};

// TBVXSpillFile: a memory file that moves to disk once it would grow past
// SpillSize bytes. Until then nothing touches the disk (no descriptor, no
// system call); the first write or size change beyond SpillSize creates the
// disk file under the file's Name (as TBVXOSFile::CreateStream does), copies
// the bytes there and frees the pages, and every later transfer goes to the
// disk file. Positions are each stream's own in both states; range locks stay
// in the process (the file is one session's). A file that is not temporary
// moves to disk when its last stream closes, so that it stays as a disk
// file would; a name opened without being made here opens the disk file.
// Made for the result tables of queries, which are mostly small and deleted
// at once.
// Failures: as TBVXMemoryFile before the move; a move that fails leaves the
// bytes in memory and the write that asked for it returns -1; afterwards as
// TBVXOSFile.
class TBVXSpillFile : public TBVXMemoryFile {
  public:
    TBVXSpillFile(TBVXFileManager* Manager, int64_t ASpillSize);
    // Closes the disk file; a temporary one is deleted. Raises nothing.
    ~TBVXSpillFile() override;

    void SetSize(int64_t Size) override;
    // Truncates: the disk file, if any, goes and the bytes live in memory again.
    std::unique_ptr<TBVXFileStream> CreateStream() override;
    // The first stream of a file not made here opens the disk file (and
    // raises as TBVXOSFile does when it cannot).
    std::unique_ptr<TBVXFileStream> OpenStream(bool ReadOnly) override;
    void CloseStream() override;
    // Renaming and deleting reach the disk file when there is one, and so
    // they do for a name the manager only looked up (as TBVXOSFile's).
    void RenameTo(const std::string& NewName) override;
    void DeleteFromStore() override;
    void FlushBuffers() override;
    int32_t ReadBytesAt(TBVXFileStream& Stream, TBVXBytes& Bytes, int32_t Count,
                        int32_t Offset) override;
    int32_t ReadAt(TBVXFileStream& Stream, void* Buffer, int32_t Count) override;
    int32_t WriteBytesAt(TBVXFileStream& Stream, const TBVXBytes& Bytes, int32_t Count,
                         int32_t Offset) override;
    int32_t WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count) override;

    // Whether the bytes have moved to disk.
    bool Spilled() const { return Disk != nullptr; }
    // Count bytes of Buffer written at Offset through Stream as Seek from
    // the start and Write write them (the stream's position ends past
    // them), in one pass through the file's section, while the bytes are in
    // memory and stay there after the write; false, with nothing done, when
    // the write must go through the stream (the bytes are on disk, or the
    // write would move them there).
    bool WriteHeld(TBVXFileStream& Stream, int64_t Offset, const void* Buffer, int32_t Count);

    int64_t SpillSize = 0;

  private:
    // Moves the bytes to a new disk file; false (nothing changed) when the
    // file cannot be made or written.
    bool Spill();
    // Closes and deletes the disk file; raises what the deletion raises.
    void DropDisk();
    int32_t ReadDisk(TBVXFileStream& Stream, void* Buffer, int32_t Count);
    int32_t WriteDisk(TBVXFileStream& Stream, const void* Buffer, int32_t Count);
    // Count bytes of the disk file at Offset, read or written whole; false
    // when the system did less.
    bool ReadDiskAt(int64_t Offset, void* Buffer, int32_t Count);
    bool WriteDiskAt(int64_t Offset, const void* Buffer, int32_t Count);
    // Writes the bytes waiting in the run; false when the disk took less
    // (the run is dropped either way).
    bool FlushRun();
    // Whether the run holds bytes of [Offset, Offset + Count).
    bool RunOverlaps(int64_t Offset, int64_t Count) const;

    std::unique_ptr<TBVXOSFile> Disk;
    std::unique_ptr<TBVXFileStream> DiskStream;
    bool Made = false;  // CreateStream made the bytes here
    // On disk, rows come and go a block at a time: writes that follow one
    // another wait in a run of up to kRunBytes that goes out in one write,
    // and a read that follows the last one (forward or backward) reads a
    // window ahead of it, doubling up to kRunBytes while the walk goes on.
    static constexpr int32_t kRunBytes = 1 << 20;
    std::vector<uint8_t> Run;
    int64_t RunAt = 0;
    std::vector<uint8_t> Ahead;
    int64_t AheadAt = 0;
    int64_t LastReadAt = -1, LastReadEnd = -1;
    int32_t AheadBytes = 0;  // the window of the next read ahead
};

// TBVXSpillFileManager: the files of query results. Names, folders and limits
// are those of the disk manager Disk (borrowed); its files are spill files
// that stay in memory up to SpillSize bytes each.
class TBVXSpillFileManager : public TBVXOSFileManager {
  public:
    // 4 MiB: a result of some tens of thousands of rows stays in memory.
    static constexpr int64_t kDefaultSpillSize = int64_t{4} << 20;

    TBVXSpillFileManager(TBVXEnvironment* Environment, TBVXFileManager* ADisk,
                         int64_t ASpillSize = kDefaultSpillSize);

    bool GetExclusiveAccess() override;
    int64_t GetMaxRowFileSize() override;
    int64_t GetMaxFileSize() override;
    std::unique_ptr<TBVXFile> CreateFileObject() override;

    TBVXFileManager* Disk = nullptr;  // borrowed
    int64_t SpillSize = kDefaultSpillSize;
};

}  // namespace dbengine
