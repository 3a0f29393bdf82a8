// Engine files: one shared file object per open name in the process, the
// streams handed out on it, in-process byte-range locks, the file manager with
// its file errors (code 600), and the engine's path helpers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/threads.h"
#include "dbengine/foundation/types.h"
#include "platform/system/classref.h"
#include "platform/system/object.h"

namespace dbengine {

class TBVXEnvironment;
class TBVXFile;
class TBVXFileManager;
class TBVXFileStream;
class TBVXStringsList;

// One locked byte range of a file: Offset .. LastByte, Length bytes. An
// entry of Each stands for Length one-byte locks side by side (a run taken
// by LockEach), each of which is given back on its own.
class TBVXFileLock : public platform::TObject {
  public:
    TBVXFileLock() = default;

    int64_t Offset = 0;
    int64_t LastByte = 0;  // Offset + Length - 1
    int64_t Length = 0;
    bool Each = false;
};

// Locks sorted by Offset, never overlapping. A double-ended queue: locks
// are mostly taken in rising order and given back from the lowest, which
// costs nothing at either end. The locks are held in it, not each allocated
// on its own, and a run of one-byte locks taken in one step is one entry
// until its locks go back: a transaction that updates many rows holds a
// lock per row.
using TBVXFileLocks = std::deque<TBVXFileLock>;
// File objects sorted by Name ignoring case.
using TBVXFiles = std::vector<std::unique_ptr<TBVXFile>>;

// TBVXFile: the shared object behind every stream on one file name. The base
// class keeps the bookkeeping only (size, positions, open count, range locks)
// and moves no data; disk and memory files (diskfiles.h) store the bytes.
//
// Ownership: the manager's table owns file objects; a transient object made
// for a rename or delete of a name that is not open belongs to that call.
// Threading: Section guards every field and (for disk files) the shared file
// pointer; every operation but the constructor, DeleteFromStore and
// FlushBuffers of the base takes it for its duration. A caller that seeks and
// then reads or writes brackets the pair with Enter/Leave (or the stream's
// EnterFile/LeaveFile). Lock order: the manager's section before a file's.
// Failures: reads and writes report failure as -1 and raise nothing, except a
// negative Count or a byte range outside the caller's array, which raise a
// plain platform::Exception (a programming fault). A refused range lock is
// false.
class TBVXFile : public platform::TObject {
  public:
    // Class descriptor: the virtual constructor Create (Manager).
    using ClassRef = platform::TClassRef<TBVXFile, TBVXFileManager*>;
    static const ClassRef& ClassType();

    // Create: Section, room for 2048 locks, Created and Modified := now.
    explicit TBVXFile(TBVXFileManager* Manager);
    TBVXFile(const TBVXFile&) = delete;
    TBVXFile& operator=(const TBVXFile&) = delete;
    ~TBVXFile() override;

    // ---- virtual operations, in slot order ----
    virtual int64_t GetSize();
    // Stores the size; a negative size raises a plain exception.
    virtual void SetSize(int64_t Size);
    // Engine timestamp values (milliseconds, see calendar.h).
    virtual int64_t GetCreated();
    virtual int64_t GetModified();
    // Creates or truncates: a new stream (not read-only, Exclusive as the
    // file's), size 0, OpenCount + 1.
    virtual std::unique_ptr<TBVXFileStream> CreateStream();
    // A new stream, Exclusive as the file's, read-only when OpenedReadOnly or
    // when asked; OpenCount + 1.
    virtual std::unique_ptr<TBVXFileStream> OpenStream(bool ReadOnly);
    virtual void CloseStream();
    virtual void RenameTo(const std::string& NewName);
    virtual void DeleteFromStore();
    virtual void FlushBuffers();
    // Reads Count bytes at the stream's position into Bytes from index
    // Offset; returns the count read (the position moves by it), -1 on failure.
    virtual int32_t ReadBytesAt(TBVXFileStream& Stream, TBVXBytes& Bytes, int32_t Count,
                                int32_t Offset);
    virtual int32_t ReadAt(TBVXFileStream& Stream, void* Buffer, int32_t Count);
    // Writes Count bytes of Bytes from index Offset at the stream's position;
    // returns the count written, -1 on failure.
    virtual int32_t WriteBytesAt(TBVXFileStream& Stream, const TBVXBytes& Bytes, int32_t Count,
                                 int32_t Offset);
    virtual int32_t WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count);
    // Origin 0 start, 1 current, 2 end; returns the new position, -1 (nothing
    // moved) for another origin or a position that does not fit 64 bits.
    virtual int64_t SeekStream(TBVXFileStream& Stream, int32_t Origin, int64_t Offset);
    // In-process range lock of Length bytes at Offset: false when it overlaps
    // a lock of this file (whichever stream took it), when a lock starts at
    // the same Offset, or for a negative Offset or a Length below 1.
    virtual bool LockRange(int64_t Offset, int64_t Length);
    // Removes the lock that starts at Offset (Length is not compared); false
    // when there is none.
    virtual bool UnlockRange(int64_t Offset, int64_t Length);
    // Removes the locks that fill Offset .. Offset + Length - 1 side by side
    // (a run taken one by one, as a transaction's row locks): as many
    // UnlockRange calls, one for each, in one step. False, with nothing
    // removed, when they leave a gap or pass the run's ends.
    virtual bool UnlockRun(int64_t Offset, int64_t Length);
    // Takes Count one-byte locks side by side from Offset (rows locked ahead
    // of a walk) in one step: the locks Count LockRange (..., 1) calls would
    // take, each given back on its own or by UnlockRun later. All or none:
    // false, with nothing taken, when one of them would be refused.
    virtual bool LockEach(int64_t Offset, int32_t Count);
    // True when Name still names this file in its store. The base and memory
    // files live only in the table, so true; a disk file compares the file
    // that its name now names on disk with the one its descriptor holds
    // (another process may have deleted, renamed or replaced it).
    virtual bool StillNamed();
    // The lock that starts at Offset (one of a run taken by LockEach among
    // them) into Lock; false when there is none.
    bool FindLock(int64_t Offset, TBVXFileLock& Lock);

    // ---- non-virtual ----
    void Enter();
    void Leave();
    // How many times locks of this file were given back in this process; read
    // before an attempt, it is the Seen of the WaitForRelease that follows.
    uint64_t ReleaseCount() const;
    // Waits until a lock of this file is given back in this process after
    // ReleaseCount answered Seen, or until Deadline: true when one was. A lock
    // wait ends with it early when the holder is another session of this
    // process (a release by another process wakes nobody). Takes no section.
    bool WaitForRelease(uint64_t Seen, std::chrono::steady_clock::time_point Deadline);
    // Raises a plain exception whose message is the system's text of errno.
    [[noreturn]] void RaiseLastOSError();
    // The manager's file errors for this file.
    [[noreturn]] void RaiseCannotCreate(const std::string& OSError);
    [[noreturn]] void RaiseCannotOpen(const std::string& OSError);
    [[noreturn]] void RaiseAccessDenied();
    [[noreturn]] void RaiseCannotRename(const std::string& NewName, const std::string& OSError);
    [[noreturn]] void RaiseCannotDelete(const std::string& OSError);

    // ---- fields ----
    TBVXFileManager* Manager = nullptr;  // not owned
    std::unique_ptr<TBVXCriticalSection> Section;
    bool Exclusive = false;       // held exclusively
    bool ReadOnly = false;        // disk files: the handle reads only
    bool OpenedReadOnly = false;  // disk files: streams on it are read-only
    bool Temporary = false;       // deleted when its last stream closes
    bool Hidden = false;
    std::string Name;   // the full file name, key of the table
    int64_t FSize = 0;  // base and memory files; disk files ask the system
    int64_t FCreated = 0;
    int64_t FModified = 0;
    int32_t OpenCount = 0;
    // Streams of OpenCount that their owners keep open between uses (see
    // TBVXFileManager::ParkStream); Detached once the file left the table
    // while every stream on it was parked.
    int32_t ParkedCount = 0;
    bool Detached = false;
    int32_t RangeLockCount = 0;
    int32_t RangeLockCapacity = 0;  // a multiple of 1024
    TBVXFileLocks Locks;            // RangeLockCount locks, a run of Each as one entry
    // Lock releases and the threads waiting for one (WaitForRelease); the
    // mutex guards only the hand-over of a release to its waiters.
    std::atomic<uint64_t> Releases{0};
    std::atomic<int32_t> ReleaseWaiters{0};
    std::mutex ReleaseMutex;
    std::condition_variable ReleaseSignal;

  protected:
    // The bookkeeping of the base reads and writes, shared with the storage
    // kinds: the count a read or write of Count bytes transfers at the
    // stream's position, moving the position (and growing FSize on writes).
    int32_t ReadBookkeeping(TBVXFileStream& Stream, int32_t Count);
    int32_t WriteBookkeeping(TBVXFileStream& Stream, int32_t Count);
    // The count of locks from the one at Offset on that fill Offset ..
    // Offset + Length - 1 side by side; 0 when they leave a gap, pass the
    // end or none starts at Offset. The caller holds the section.
    int32_t LocksFilling(int64_t Offset, int64_t Length);
    // Removes the locks that fill Offset .. Offset + Length - 1 (those
    // LocksFilling counted, or a run AddEachLock added), cutting a run of
    // Each where it passes the range's ends.
    void RemoveLocks(int64_t Offset, int64_t Length);
    // The in-process part of LockEach (the caller holds the section).
    bool AddEachLock(int64_t Offset, int32_t Count);
};

// TBVXFileStream: one user's stream on a shared file. Every operation forwards
// to the file with the stream itself as the first argument; the CRC, integer
// and copy operations are TBVXStream's generic ones.
//
// Ownership: the user owns the stream; freeing it gives the file back to the
// manager (CloseFile), which may free the file. Every stream must be freed
// before its manager.
// Threading: the file's section guards each call; see TBVXFile.
// Failures: as the file's operations; the destructor swallows what closing
// raises.
class TBVXFileStream : public TBVXStream {
  public:
    // Class descriptor: the virtual constructor Create (File).
    using ClassRef = platform::TClassRef<TBVXFileStream, TBVXFile*>;
    static const ClassRef& ClassType();

    // Create: on File (not owned), at position 0.
    explicit TBVXFileStream(TBVXFile* File);
    ~TBVXFileStream() override;

    // ---- TBVXStream ----
    int64_t GetPosition() override;
    void SetPosition(int64_t Position) override;
    int64_t GetSize() override;
    // The file's SetSize; a position beyond the new size is pulled back to it.
    void SetSize(int64_t Size) override;
    int64_t Seek(int64_t Offset, int32_t Origin) override;
    int32_t ReadBytes(TBVXBytes& Bytes, int32_t Offset, int32_t Count) override;
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t WriteBytes(const TBVXBytes& Bytes, int32_t Offset, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;

    // ---- non-virtual ----
    std::string GetFileName() const;
    // The file's OpenedReadOnly: owners then mark themselves read-only.
    bool GetReadOnly() const;
    int64_t GetCreated();
    int64_t GetModified();
    // LockRange when Lock, else UnlockRange.
    bool SetLock(bool Lock, int64_t Offset, int64_t Length);
    // The file's UnlockRun.
    bool UnlockRun(int64_t Offset, int64_t Length);
    // The file's LockEach.
    bool LockEach(int64_t Offset, int32_t Count);
    // The file's ReleaseCount and WaitForRelease.
    uint64_t ReleaseCount() const;
    bool WaitForRelease(uint64_t Seen, std::chrono::steady_clock::time_point Deadline);
    // The file's FlushBuffers.
    void Flush();
    // The file's section, around a seek and the read or write that follows.
    void EnterFile();
    void LeaveFile();

    // ---- fields ----
    TBVXFile* File = nullptr;  // shared, not owned
    int64_t FPosition = 0;     // base and memory files; disk files share the file pointer
    bool Exclusive = false;    // copied from the file
    bool FReadOnly = false;    // set by the file's CreateStream/OpenStream
    bool Parked = false;       // kept open by its owner between uses (ParkStream)
};

// TBVXFileManager: the table of open files of the process and the file errors.
// The base manager keeps its files only in the table (an in-memory manager);
// TBVXOSFileManager and TBVXMemoryFileManager (diskfiles.h) are the storage
// kinds.
//
// Ownership: the manager owns every file object of its table. Environment is
// borrowed (may be nullptr).
// Threading: Section guards the table and every open, create, close, rename
// and delete step; any thread may call.
// Failures: EBVXException 600 "File manager error (...)" through the raisers;
// an open file that is asked for exclusive use, renamed or deleted gives
// "Access denied to the file %s"; an unknown name of an in-memory manager
// "File %s not found".
class TBVXFileManager : public platform::TObject {
  public:
    // Class descriptor: the virtual constructor Create (Environment).
    using ClassRef = platform::TClassRef<TBVXFileManager, TBVXEnvironment*>;
    static const ClassRef& ClassType();

    // Create: an empty table with room for 512 files.
    explicit TBVXFileManager(TBVXEnvironment* Environment);
    TBVXFileManager(const TBVXFileManager&) = delete;
    TBVXFileManager& operator=(const TBVXFileManager&) = delete;
    // Frees every file object of the table, then Section.
    ~TBVXFileManager() override;

    // ---- virtual operations, in slot order ----
    virtual bool GetExclusiveAccess();    // false
    virtual bool GetInMemory();           // true: files exist only in the table
    virtual bool GetIgnoreCase();         // true: patterns match ignoring case
    virtual int64_t GetMaxRowFileSize();  // 2,000,000,000
    virtual int64_t GetMaxFileSize();     // 2,000,000,000
    virtual std::unique_ptr<TBVXFile> CreateFileObject();
    virtual std::unique_ptr<TBVXFileStream> CreateFileStream(TBVXFile& File);
    // Raises EBVXException 600 "File manager error (Message)".
    [[noreturn]] virtual void RaiseFileManagerError(const std::string& Message);
    [[noreturn]] virtual void RaiseCannotCreate(const std::string& Name,
                                                const std::string& OSError);
    [[noreturn]] virtual void RaiseCannotOpen(const std::string& Name, const std::string& OSError);
    [[noreturn]] virtual void RaiseAccessDenied(const std::string& Name);
    [[noreturn]] virtual void RaiseNotFound(const std::string& Name);
    [[noreturn]] virtual void RaiseCannotRename(const std::string& OldName,
                                                const std::string& NewName,
                                                const std::string& OSError);
    [[noreturn]] virtual void RaiseCannotDelete(const std::string& Name,
                                                const std::string& OSError);
    // Adds the file-name part of every table name matching Pattern ('*' the
    // only wildcard; case ignored when GetIgnoreCase), without its extension
    // unless WithExtensions.
    virtual void FindFiles(const std::string& Pattern, bool WithExtensions, TBVXStringsList& List);
    virtual bool FileExists(const std::string& Name);
    // The file's timestamps; 0 when the name is not in the table.
    virtual int64_t GetFileCreated(const std::string& Name);
    virtual int64_t GetFileModified(const std::string& Name);
    virtual bool DirectoryExists(const std::string& Name);  // true
    virtual bool CreateDirectory(const std::string& Name);  // true
    virtual bool RemoveDirectory(const std::string& Name);  // true
    // Makes the names made, renamed or deleted in the folder of FileName (a
    // file's name, or a folder's with its trailing separator) durable; files
    // only in the table have no folder to sync, so nothing here.
    virtual void SyncFolder(const std::string& FileName);
    // Makes the bytes of the file Name durable, whether or not it is open
    // in the process; nothing for a name that is not there.
    void SyncFile(const std::string& Name);

    // ---- main operations ----
    // Creates or truncates Name and returns a stream on it; access denied
    // when Name is open in the process.
    std::unique_ptr<TBVXFileStream> CreateFile(const std::string& Name, bool Exclusive,
                                               bool Temporary, bool Hidden);
    // Opens Name and returns a stream on it; a name open in the process is
    // shared unless either side asks for exclusive use.
    std::unique_ptr<TBVXFileStream> OpenFile(const std::string& Name, bool Exclusive, bool ReadOnly,
                                             bool Hidden);
    // Gives back one stream's use of File (the stream's destructor calls it);
    // File becomes nullptr. A file whose last stream closes is deleted when
    // Temporary, and leaves the table unless the manager is in-memory or has
    // exclusive access.
    void CloseFile(TBVXFile*& File);
    void RenameFile(const std::string& OldName, const std::string& NewName);
    void DeleteFile(const std::string& Name);
    // Parking: an owner that keeps a stream open between uses (a table's
    // files between statements) marks it parked. A create, delete, rename
    // over or exclusive open of a name whose every stream is parked does not
    // meet "Access denied": the file object leaves the table (Detached) and
    // the call goes on as if the name were not open; a rename of such a file
    // renames it. ParkStream answers false, marking nothing, once
    // kMaxParkedStreams streams are parked in the manager.
    static constexpr int32_t kMaxParkedStreams = 512;
    bool ParkStream(TBVXFileStream& Stream);
    // Takes a parked stream back into use: true when its file is still the
    // one Name names (not detached, not renamed, StillNamed); on false the
    // owner closes the stream and opens Name again.
    bool ResumeStream(TBVXFileStream& Stream, const std::string& Name);

    // ---- fields ----
    TBVXEnvironment* Environment = nullptr;  // borrowed
    int32_t FileCount = 0;
    int32_t FileCapacity = 0;  // 512 after construction, grown in steps of 128
    TBVXFiles Files;           // FileCount entries
    // Files taken out of the table while parked streams still hold them;
    // each goes when its last stream closes.
    TBVXFiles DetachedFiles;
    int32_t ParkedStreams = 0;
    std::unique_ptr<TBVXCriticalSection> Section;

  protected:
    // true when Name matches Mask: '*' stands for any run of characters and,
    // with SingleWildcard, '?' for one; characters compare with SameTextCI
    // when IgnoreCase, else exactly. Serves the operating system's file
    // searches, whose masks know '?'; the table's own search uses MatchMask.
    static bool MatchFileMask(std::string_view Name, std::string_view Mask, bool IgnoreCase,
                              bool SingleWildcard);
    // The table entry named Name ignoring case, or nullptr (under Section).
    TBVXFile* FindFileObject(const std::string& Name);
    // The file at index I of the table leaves it for DetachedFiles when it
    // is open and every stream on it is parked: true when it left (under
    // Section).
    bool DetachParked(int32_t I);
};

// Path helpers over 8-bit text. Both '/' and '\' separate folders on input;
// a separator that is added is '/'. Trimming removes codes 0..32 at both ends.

// true when Path neither starts with a separator nor holds a drive (":\" or ":/").
bool IsRelativePath(const std::string& Path);
// The part before the last separator (Path itself when there is none).
void PathDirectoryPart(const std::string& Path, std::string& Result);
// The part after the last separator (Path itself when there is none).
void PathFileNamePart(const std::string& Path, std::string& Result);
// The file name's extension, from its last '.' (dot included) when that dot
// lies after the last separator; empty otherwise.
void FileExtensionPart(const std::string& Name, std::string& Result);
// Name without its extension; when Ext is not empty, only when the extension
// equals Ext ignoring case.
void RemoveFileExtension(const std::string& Name, const std::string& Ext, std::string& Result);
// Name with its extension replaced by NewExt; unchanged when it has none.
void ChangeFileExtension(const std::string& Name, const std::string& NewExt, std::string& Result);
// The trimmed Name with its extension changed to NewExt when that extension
// equals OldExt (not empty) ignoring case; otherwise with NewExt appended.
void ReplaceFileExtension(const std::string& Name, const std::string& OldExt,
                          const std::string& NewExt, std::string& Result);
// The trimmed Path ending with a separator ('/' added when needed); a blank
// Path gives "".
void IncludeTrailingBackslash(const std::string& Path, std::string& Result);
// The trimmed Path without its final separator.
void ExcludeTrailingBackslash(const std::string& Path, std::string& Result);

}  // namespace dbengine
