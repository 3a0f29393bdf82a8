// Disk files over POSIX descriptors with open-file-description locks, the disk
// file manager's folder services, and memory files in pages.
#include "dbengine/foundation/diskfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/strutils.h"
#include "platform/system/paths.h"

namespace dbengine {

namespace {

// Every refusal raised directly in this source goes out as a plain platform::Exception. The
// noreturn mark lets callers use it as the last statement of a failing branch without a return
// behind it.
[[noreturn]] void Fail(const std::string& Message) {
    throw platform::Exception(Message);
}

// Zero passes and makes a transfer of nothing. The array transfers call this before
// CheckArrayRange, which relies on Count not being negative.
void CheckCount(int32_t Count) {
    if (Count < 0) Fail("Negative byte count for a file transfer: " + std::to_string(Count));
}

// The sum is formed in 64 bits, so a large Offset plus a large Count cannot wrap around to a small
// number. With a Size of 10, Offset 8 and Count 2 pass, while Offset 8 and Count 3 are refused;
// Offset 10 with Count 0 passes.
void CheckArrayRange(size_t Size, int32_t Offset, int32_t Count) {
    if (Offset < 0 || static_cast<int64_t>(Offset) + Count > static_cast<int64_t>(Size))
        Fail("File transfer range lies outside the byte array");
}

// The system's text for an error code, without the line break behind it.
std::string ErrorText(int32_t Code) {
    std::string text = TrimBlanks(SystemErrorText(Code));
    // A code without a text still gives a message that carries its number, so a caller never
    // raises an error with an empty reason.
    if (text.empty()) text = "System error " + std::to_string(Code);
    return text;
}

// The name handed to the system: '\' read as a folder separator.
std::string NativeName(const std::string& Name) {
    std::string result = Name;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// The name of an existing entry: exact first, then differing only in case;
// the name as given (for the system to refuse) when neither exists.
std::string ExistingName(const std::string& Name) {
    const std::string found = platform::FindFileIgnoringCase(Name);
    // The lookup takes the name as given; only the fallback is converted here. An empty answer
    // from the lookup means that no entry matched.
    return found.empty() ? NativeName(Name) : found;
}

// One byte-range lock operation on an open file description; false when the
// system refuses it (errno tells why).
bool OFDLock(int Handle, int16_t Type, int64_t Offset, int64_t Length) {
    // Value-initialising the structure leaves l_pid at 0, which the F_OFD commands require. These
    // locks belong to the open file description and not to the process, so closing another
    // descriptor of the same file does not drop them.
    struct flock fl {};
    fl.l_type = Type;
    fl.l_whence = SEEK_SET;
    fl.l_start = Offset;
    fl.l_len = Length;
    // F_OFD_SETLK does not wait: a range held elsewhere fails at once with errno set. Only an
    // interruption by a signal is tried again.
    while (::fcntl(Handle, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Whether Length bytes from Offset are bytes a lock may take: below the
// byte of the exclusive-open rule.
bool LockableRange(int64_t Offset, int64_t Length) {
    // The length is compared with the space left and not added to Offset, so huge values cannot
    // overflow. A range starting 4 bytes below kExclusiveOpenByte may be 4 bytes long but not 5,
    // which keeps range locks off the byte that TakeOpenLock uses.
    return Offset >= 0 && Length >= 1 && Offset < kExclusiveOpenByte &&
           Length <= kExclusiveOpenByte - Offset;
}

// The lock that carries the exclusive-open rule between processes. A
// read-only descriptor cannot hold a write lock: an exclusive open through
// one refuses when anybody holds the byte and keeps a read lock on it.
bool TakeOpenLock(int Handle, bool Exclusive, bool ReadOnly) {
    // The probe asks whether a write lock would be granted without taking one. The system answers
    // F_UNLCK when nothing conflicts; any other type describes a lock that is in the way.
    if (Exclusive && ReadOnly) {
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = kExclusiveOpenByte;
        probe.l_len = 1;
        if (::fcntl(Handle, F_OFD_GETLK, &probe) != 0) return false;
        if (probe.l_type != F_UNLCK) {
            errno = EBUSY;
            return false;
        }
    }
    // Shared opens take read locks on the byte and so live side by side. An exclusive open takes
    // the write lock, which conflicts with all of them and makes their later attempts fail while
    // it is held.
    const int16_t type = Exclusive && !ReadOnly ? F_WRLCK : F_RDLCK;
    if (OFDLock(Handle, type, kExclusiveOpenByte, 1)) return true;
    // A lock conflict is turned into EBUSY, so that the text OpenHandle raises speaks of a busy
    // file and not of a resource to try again or of missing permission.
    if (errno == EAGAIN || errno == EACCES) errno = EBUSY;
    return false;
}

// A file time as an engine timestamp in local time; 0 when it does not convert.
int64_t TimestampOf(const struct statx_timestamp& Time) {
    // The tm fields count years from 1900 and months from 0: a tm_year of 124 with a tm_mon of 2
    // is March 2024. Seconds are held at 59 because a leap second may arrive as 60, and
    // nanoseconds are cut to milliseconds, so 123456789 becomes 123.
    const time_t seconds = static_cast<time_t>(Time.tv_sec);
    struct tm local {};
    if (::localtime_r(&seconds, &local) == nullptr) return 0;
    int64_t timestamp = 0;
    if (!EncodeTimestampValue(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, std::min(local.tm_sec, 59),
                              static_cast<int32_t>(Time.tv_nsec / 1000000), false, timestamp))
        return 0;
    return timestamp;
}

// Creation time where the file system has one, else the last-write time.
int64_t CreatedOf(const struct statx& Info) {
    // The birth time is requested on each call, but the system sets its bit in stx_mask only when
    // it really supplied one. Without this test an unset field would be converted as if it were a
    // time.
    if ((Info.stx_mask & STATX_BTIME) != 0) return TimestampOf(Info.stx_btime);
    return TimestampOf(Info.stx_mtime);
}

// Serves both forms of the question: an open descriptor with an empty path and AT_EMPTY_PATH, or
// AT_FDCWD with a path.
bool StatxOf(int Dir, const char* Path, int Flags, struct statx& Info) {
    return ::statx(Dir, Path, Flags, STATX_BASIC_STATS | STATX_BTIME, &Info) == 0;
}

// Renames without replacing an existing entry.
bool RenameNoReplace(const std::string& From, const std::string& To) {
    if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // These codes mean that the flag or the call itself is not supported. Any other code, such as
    // EEXIST, is a real refusal and is left in errno for the caller's message.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    // A file system without the no-replace flag.
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link counts as existing even when its target
    // is gone. EEXIST is set by hand to give the same error the flag would have given.
    if (::lstat(To.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(From.c_str(), To.c_str()) == 0;
}

}  // namespace

// ---- TBVXOSFile -------------------------------------------------------------

const TBVXOSFile::ClassRef& TBVXOSFile::ClassType() {
    // The static is built once, on the first call, and the reference returned stays valid from
    // then on. Asking the parent for its ClassType here makes sure the parent's entry exists
    // first.
    static const ClassRef ref("TBVXOSFile", &TBVXFile::ClassType(),
                              platform::MakeFactory<TBVXOSFile, TBVXFile, TBVXFileManager*>());
    return ref;
}

TBVXOSFile::TBVXOSFile(TBVXFileManager* Manager) : TBVXFile(Manager) {}

TBVXOSFile::~TBVXOSFile() {
    // Covers a file destroyed while still open. The result of the close is dropped because a
    // destructor must not raise; CloseStream is the path that reports it.
    if (Handle >= 0) ::close(Handle);
}

// Searches the disk anew on each call. It serves files that are not open; an open one keeps the
// path it was opened under in FDiskName.
std::string TBVXOSFile::DiskName() const {
    return ExistingName(Name);
}

// Opens the descriptor, takes the open lock, cuts an existing file when creating, and only then
// stores the result in the fields. With Create false, FDiskName must already hold the path, as
// OpenStream arranges. A failure at any step closes the new descriptor and raises the system's
// error.
void TBVXOSFile::OpenHandle(bool Create, bool NoBuffering) {
    const std::string path = Create ? NativeName(Name) : FDiskName;
    // O_TRUNC is left out on purpose of the order below: the file may be cut only after the open
    // lock has been granted, or a refused create would empty a file somebody else is using.
    int flags = (ReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (Create) flags |= O_CREAT;
    if (NoBuffering) flags |= O_DIRECT;
    int fd = -1;
    do {
        // A new file gets mode 0666 less the process's umask. A signal during the open leads to
        // another attempt.
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) RaiseLastOSError();
    // The code is passed in and put back after the close, because close may change errno before
    // RaiseLastOSError reads it.
    auto giveUp = [&](int Code) {
        ::close(fd);
        errno = Code;
        RaiseLastOSError();
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) giveUp(errno);
    // The system refuses to open a folder for writing but allows it for reading, so a read-only
    // open could otherwise end up with a folder as its file.
    if (S_ISDIR(st.st_mode)) giveUp(EISDIR);
    if (!TakeOpenLock(fd, Exclusive, ReadOnly)) giveUp(errno);
    // Only a file that has bytes is cut: a cut to nothing makes the file
    // system write the file's blocks out at its close (and give them back to
    // the disk when it is deleted), which a new temporary file never needs.
    if (Create && st.st_size > 0 && ::ftruncate(fd, 0) != 0) giveUp(errno);
    // Engine files are read and written at scattered places.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    // The fields change only now, when no later step can fail, so a failed open leaves Handle as
    // it was. Device and inode identify the opened file itself, whatever happens to its name;
    // StillNamed compares against them.
    Handle = fd;
    HeldDevice = static_cast<uint64_t>(st.st_dev);
    HeldInode = static_cast<uint64_t>(st.st_ino);
    FFilePointer = 0;
    FDiskName = path;
}

// Asks the system each time, so growth or cuts made by another process through the same file are
// seen.
int64_t TBVXOSFile::GetSize() {
    TBVXSectionGuard guard(*Section);
    struct stat st {};
    if (::fstat(Handle, &st) != 0) RaiseLastOSError();
    return st.st_size;
}

void TBVXOSFile::SetSize(int64_t Size) {
    TBVXSectionGuard guard(*Section);
    if (::ftruncate(Handle, Size) != 0) RaiseLastOSError();
    // The position moves to the new end after growing as well as after cutting. Bytes added by
    // growing read as zeros.
    FFilePointer = Size;
}

int64_t TBVXOSFile::GetCreated() {
    TBVXSectionGuard guard(*Section);
    struct statx info {};
    // A closed file or a failed query gives 0 and raises nothing, the same answer TimestampOf
    // gives for a time that does not convert.
    if (Handle < 0 || !StatxOf(Handle, "", AT_EMPTY_PATH, info)) return 0;
    return CreatedOf(info);
}

int64_t TBVXOSFile::GetModified() {
    TBVXSectionGuard guard(*Section);
    struct statx info {};
    if (Handle < 0 || !StatxOf(Handle, "", AT_EMPTY_PATH, info)) return 0;
    return TimestampOf(info.stx_mtime);
}

std::unique_ptr<TBVXFileStream> TBVXOSFile::CreateStream() {
    TBVXSectionGuard guard(*Section);
    // OpenHandle picks O_RDWR or O_RDONLY from this field, so a value left by an earlier read-only
    // open must be cleared before creating.
    ReadOnly = false;
    OpenedReadOnly = false;
    try {
        OpenHandle(true, false);
    } catch (const platform::Exception& e) {
        RaiseCannotCreate(e.Message());
    }
    return TBVXFile::CreateStream();
}

// Opens the disk file for the first stream and lets later streams share the descriptor. The
// parameter hides the field of the same name, so this->ReadOnly is how the file itself is open,
// while the plain name is the caller's wish for this stream.
std::unique_ptr<TBVXFileStream> TBVXOSFile::OpenStream(bool ReadOnly) {
    TBVXSectionGuard guard(*Section);
    // A file already open needs only the base class's work for one more stream. A second
    // descriptor would be a separate lock owner and would conflict with the first one's range
    // locks.
    if (OpenCount > 0) return TBVXFile::OpenStream(ReadOnly);
    this->ReadOnly = false;
    OpenedReadOnly = false;
    const std::string found = platform::FindFileIgnoringCase(Name);
    struct stat st {};
    if (found.empty() || ::stat(found.c_str(), &st) != 0) RaiseCannotOpen(ErrorText(ENOENT));
    // Must be set before OpenHandle, which opens this exact spelling when it is not creating.
    FDiskName = found;
    // No write permission for anybody is the file's read-only attribute.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        this->ReadOnly = true;
        OpenedReadOnly = true;
    }
    // Read before the open because TakeOpenLock chooses between the shared and the exclusive form
    // by this field.
    Exclusive = Manager->GetExclusiveAccess();
    try {
        OpenHandle(false, false);
    } catch (const platform::Exception& e) {
        // An open that was already read-only has no weaker form left to try, so its error is
        // final.
        if (this->ReadOnly) RaiseCannotOpen(e.Message());
        // The second try serves files and disks that refuse writing. A file held exclusively by
        // another process fails here too, because the read lock on the open byte conflicts with
        // the holder's write lock.
        this->ReadOnly = true;
        try {
            OpenHandle(false, false);
        } catch (const platform::Exception& again) {
            // The field goes back to false so that a failed open does not leave the object marked
            // read-only.
            this->ReadOnly = false;
            RaiseCannotOpen(again.Message());
        }
        // Only the read-only attribute marks the streams read-only: a file
        // that merely refused writing may still be written by another
        // process, so its owners keep taking their locks.
    }
    return TBVXFile::OpenStream(ReadOnly);
}

void TBVXOSFile::CloseStream() {
    TBVXSectionGuard guard(*Section);
    TBVXFile::CloseStream();
    // The count is looked at after the base class has dealt with the stream, and the descriptor is
    // closed only when no stream uses it any more. Closing it also gives up the open lock and any
    // range locks still held through it.
    if (OpenCount == 0 && Handle >= 0) {
        const int fd = Handle;
        // Cleared before the close: Linux releases the descriptor even when close reports an
        // error, and a second close from the destructor could hit a descriptor number already
        // reused by another file.
        Handle = -1;
        if (::close(fd) != 0) RaiseLastOSError();
    }
}

void TBVXOSFile::RenameTo(const std::string& NewName) {
    TBVXSectionGuard guard(*Section);
    const std::string from = Handle >= 0 ? FDiskName : DiskName();
    const std::string to = NativeName(NewName);
    // The rename on disk comes before the base class takes the new name, so a refusal leaves the
    // object under its old one. An existing target is refused, not replaced.
    if (!RenameNoReplace(from, to)) RaiseCannotRename(NewName, ErrorText(errno));
    TBVXFile::RenameTo(NewName);
    // An open file goes on under the new path; StillNamed and a later delete look there.
    FDiskName = to;
}

// Removes the name only. When the file is still open, its descriptor goes on working and the
// system frees the bytes after the last close.
void TBVXOSFile::DeleteFromStore() {
    TBVXSectionGuard guard(*Section);
    const std::string path = Handle >= 0 ? FDiskName : DiskName();
    if (::unlink(path.c_str()) != 0) RaiseCannotDelete(ErrorText(errno));
}

// Tells whether the path still leads to the file held open. If another process has deleted the
// file or put a different one under the same name, the path is missing or shows another device and
// inode pair, and the answer is false.
bool TBVXOSFile::StillNamed() {
    TBVXSectionGuard guard(*Section);
    if (Handle < 0) return false;
    struct stat named {};
    if (::stat(FDiskName.c_str(), &named) != 0) return false;
    return static_cast<uint64_t>(named.st_dev) == HeldDevice &&
           static_cast<uint64_t>(named.st_ino) == HeldInode;
}

void TBVXOSFile::FlushBuffers() {
    TBVXSectionGuard guard(*Section);
    // fdatasync waits for the bytes and for the metadata needed to read them back, such as a new
    // size, but not for plain time changes.
    if (::fdatasync(Handle) != 0) RaiseLastOSError();
}

// Reads at FFilePointer with pread, which leaves the descriptor's own offset unused, and repeats
// until Count is reached or the file ends. With 30 bytes left, a request for 100 returns 30 and
// moves the position by 30. An error returns -1 and leaves the position alone, though part of
// Buffer may be filled. Callers hold Section.
int32_t TBVXOSFile::ReadInto(void* Buffer, int32_t Count) {
    CheckCount(Count);
    uint8_t* dest = static_cast<uint8_t*>(Buffer);
    int32_t done = 0;
    while (done < Count) {
        const ssize_t got =
            ::pread(Handle, dest + done, static_cast<size_t>(Count - done), FFilePointer + done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<int32_t>(got);
    }
    FFilePointer += done;
    return done;
}

// The mirror of ReadInto: partial writes are continued until Count bytes are out. On an error the
// result is -1 and the position stays, but bytes from earlier rounds may already be in the file.
int32_t TBVXOSFile::WriteFrom(const void* Buffer, int32_t Count) {
    CheckCount(Count);
    const uint8_t* source = static_cast<const uint8_t*>(Buffer);
    int32_t done = 0;
    while (done < Count) {
        const ssize_t put =
            ::pwrite(Handle, source + done, static_cast<size_t>(Count - done), FFilePointer + done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<int32_t>(put);
    }
    FFilePointer += done;
    return done;
}

// The stream is not consulted: all streams of a disk file share FFilePointer, so a caller must
// seek first whenever another stream may have moved it. TBVXMemoryFile differs, since it keeps a
// position in each stream.
int32_t TBVXOSFile::ReadBytesAt(TBVXFileStream& /*Stream*/, TBVXBytes& Bytes, int32_t Count,
                                int32_t Offset) {
    TBVXSectionGuard guard(*Section);
    CheckCount(Count);
    CheckArrayRange(Bytes.size(), Offset, Count);
    // With nothing to move, nullptr is passed and no pointer into a possibly empty array is
    // formed; ReadInto never touches it when Count is 0.
    return ReadInto(Count == 0 ? nullptr : Bytes.data() + Offset, Count);
}

int32_t TBVXOSFile::ReadAt(TBVXFileStream& /*Stream*/, void* Buffer, int32_t Count) {
    TBVXSectionGuard guard(*Section);
    return ReadInto(Buffer, Count);
}

int32_t TBVXOSFile::WriteBytesAt(TBVXFileStream& /*Stream*/, const TBVXBytes& Bytes, int32_t Count,
                                 int32_t Offset) {
    TBVXSectionGuard guard(*Section);
    CheckCount(Count);
    CheckArrayRange(Bytes.size(), Offset, Count);
    return WriteFrom(Count == 0 ? nullptr : Bytes.data() + Offset, Count);
}

int32_t TBVXOSFile::WriteAt(TBVXFileStream& /*Stream*/, const void* Buffer, int32_t Count) {
    TBVXSectionGuard guard(*Section);
    return WriteFrom(Buffer, Count);
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. In a file of 100
// bytes, Origin 2 with Offset -10 gives 90, while -101 gives -1. Each failure leaves the position
// unchanged, and a position beyond the end is accepted.
int64_t TBVXOSFile::SeekStream(TBVXFileStream& /*Stream*/, int32_t Origin, int64_t Offset) {
    TBVXSectionGuard guard(*Section);
    int64_t base = 0;
    switch (Origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = FFilePointer;
            break;
        case 2: {
            struct stat st {};
            if (::fstat(Handle, &st) != 0) return -1;
            base = st.st_size;
            break;
        }
        default:
            return -1;
    }
    int64_t position = 0;
    // The overflow test comes before the position is used, so a huge Offset is refused and cannot
    // wrap to a valid place.
    if (__builtin_add_overflow(base, Offset, &position) || position < 0) return -1;
    FFilePointer = position;
    return position;
}

// Takes a range first in this process's table and then with the system, and reports success only
// when both agree.
bool TBVXOSFile::LockRange(int64_t Offset, int64_t Length) {
    TBVXSectionGuard guard(*Section);
    // Under exclusive access the open lock already keeps other processes out, so the table of this
    // process is enough.
    if (Manager->GetExclusiveAccess()) return TBVXFile::LockRange(Offset, Length);
    if (!LockableRange(Offset, Length)) return false;
    // Other streams of this process first: they share the descriptor, whose
    // own locks never conflict with each other.
    if (!TBVXFile::LockRange(Offset, Length)) return false;
    // A read-only descriptor cannot carry a write lock, so it takes a read lock. That still
    // conflicts with writers in other processes, but not with other read locks.
    if (!OFDLock(Handle, ReadOnly ? F_RDLCK : F_WRLCK, Offset, Length)) {
        // Withdrawn, not released: another process holds the range, so
        // nobody waiting here could have it now.
        RemoveLocks(Offset, Length);
        return false;
    }
    return true;
}

// Outside exclusive access the range to release is found by its Offset, and the length recorded in
// the table is used instead of the one passed in.
bool TBVXOSFile::UnlockRange(int64_t Offset, int64_t Length) {
    TBVXSectionGuard guard(*Section);
    if (Manager->GetExclusiveAccess()) return TBVXFile::UnlockRange(Offset, Length);
    TBVXFileLock held;
    if (!FindLock(Offset, held)) return false;
    const int64_t length = held.Length;
    // The system lock goes first. If the system refuses, the table entry stays and the two records
    // still agree.
    if (!OFDLock(Handle, F_UNLCK, Offset, length)) return false;
    return TBVXFile::UnlockRange(Offset, length);
}

// Gives back a run of neighbouring locks with one system call. LocksFilling must find locks for
// the run first; a count of 0 refuses it before the system is asked.
bool TBVXOSFile::UnlockRun(int64_t Offset, int64_t Length) {
    TBVXSectionGuard guard(*Section);
    if (Manager->GetExclusiveAccess()) return TBVXFile::UnlockRun(Offset, Length);
    const int32_t count = LocksFilling(Offset, Length);
    if (count == 0 || !OFDLock(Handle, F_UNLCK, Offset, Length)) return false;
    return TBVXFile::UnlockRun(Offset, Length);
}

// Count is also the length in bytes of the single system lock that covers all the entries made by
// AddEachLock. If the system refuses that lock, the entries are removed again, so the call takes
// the whole range or none of it.
bool TBVXOSFile::LockEach(int64_t Offset, int32_t Count) {
    TBVXSectionGuard guard(*Section);
    if (Manager->GetExclusiveAccess()) return TBVXFile::LockEach(Offset, Count);
    if (!LockableRange(Offset, Count)) return false;
    if (!AddEachLock(Offset, Count)) return false;
    if (!OFDLock(Handle, ReadOnly ? F_RDLCK : F_WRLCK, Offset, Count)) {
        RemoveLocks(Offset, Count);
        return false;
    }
    return true;
}

// ---- TBVXOSFileManager ------------------------------------------------------

const TBVXOSFileManager::ClassRef& TBVXOSFileManager::ClassType() {
    static const ClassRef ref(
        "TBVXOSFileManager", &TBVXFileManager::ClassType(),
        platform::MakeFactory<TBVXOSFileManager, TBVXFileManager, TBVXEnvironment*>());
    return ref;
}

TBVXOSFileManager::TBVXOSFileManager(TBVXEnvironment* Environment) : TBVXFileManager(Environment) {}

bool TBVXOSFileManager::GetInMemory() {
    return false;
}

// Agrees with the lookups here, which accept an existing entry whose name differs only in case.
// FindFiles passes this answer to the mask test.
bool TBVXOSFileManager::GetIgnoreCase() {
    return true;
}

std::unique_ptr<TBVXFile> TBVXOSFileManager::CreateFileObject() {
    return std::make_unique<TBVXOSFile>(this);
}

void TBVXOSFileManager::FindFiles(const std::string& Pattern, bool WithExtensions,
                                  TBVXStringsList& List) {
    std::string folder;
    std::string mask;
    const size_t sep = Pattern.find_last_of("/\\");
    if (sep == std::string::npos) {
        folder = ".";
        mask = Pattern;
    } else {
        folder = sep == 0 ? std::string("/") : ExistingName(Pattern.substr(0, sep));
        mask = Pattern.substr(sep + 1);
    }
    // This mask is taken as every file, including names without a dot, which a literal reading
    // would leave out.
    const bool all = mask == "*.*";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        // Copied at once, since the next readdir may overwrite the entry it came from.
        const std::string name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (!all && !MatchFileMask(name, mask, GetIgnoreCase(), true)) continue;
        struct stat st {};
        const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
        // stat follows symbolic links: a link to a file is listed, a link to a folder or to a
        // missing target is not.
        if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        names.push_back(name);
    }
    ::closedir(dir);
    // readdir gives names in no fixed order. Names that compare equal without case fall back to
    // byte order, so the same folder gives the same list each time.
    std::sort(names.begin(), names.end(), [](const std::string& A, const std::string& B) {
        const int32_t c = CompareTextCI(A, B);
        return c != 0 ? c < 0 : A < B;
    });
    for (const std::string& name : names) {
        if (WithExtensions) {
            List.Add(name);
        } else {
            std::string bare;
            RemoveFileExtension(name, std::string(), bare);
            List.Add(bare);
        }
    }
}

bool TBVXOSFileManager::FileExists(const std::string& Name) {
    // The base class answers first, and the disk is searched only when it says no.
    if (TBVXFileManager::FileExists(Name)) return true;
    return !platform::FindFileIgnoringCase(Name).empty();
}

int64_t TBVXOSFileManager::GetFileCreated(const std::string& Name) {
    const std::string found = platform::FindFileIgnoringCase(Name);
    struct statx info {};
    // A missing entry, a failed query and a folder all give 0, so the result alone does not tell
    // these cases apart.
    if (found.empty() || !StatxOf(AT_FDCWD, found.c_str(), 0, info) || S_ISDIR(info.stx_mode))
        return 0;
    return CreatedOf(info);
}

int64_t TBVXOSFileManager::GetFileModified(const std::string& Name) {
    const std::string found = platform::FindFileIgnoringCase(Name);
    struct statx info {};
    if (found.empty() || !StatxOf(AT_FDCWD, found.c_str(), 0, info) || S_ISDIR(info.stx_mode))
        return 0;
    return TimestampOf(info.stx_mtime);
}

bool TBVXOSFileManager::DirectoryExists(const std::string& Name) {
    return platform::DirectoryExists(Name);
}

// Makes missing parents first by calling itself: for a/b/c it makes a, then a/b, then a/b/c. An
// empty path or an existing folder is success. When a parent cannot be made the call stops there,
// and folders already made stay.
bool TBVXOSFileManager::CreateDirectory(const std::string& Path) {
    if (Path.empty()) return true;
    std::string folder;
    ExcludeTrailingBackslash(Path, folder);
    // The root, or a folder already there.
    if (folder.empty() || DirectoryExists(folder)) return true;
    std::string parent;
    PathDirectoryPart(folder, parent);
    // A path that is its own parent, or has none, ends the recursion.
    if (parent != folder && !parent.empty() && !CreateDirectory(parent)) return false;
    if (::mkdir(NativeName(folder).c_str(), 0777) == 0) return true;
    // Made meanwhile by somebody else.
    return errno == EEXIST && DirectoryExists(folder);
}

bool TBVXOSFileManager::RemoveDirectory(const std::string& Path) {
    if (Path.empty()) return true;
    std::string folder;
    ExcludeTrailingBackslash(Path, folder);
    // rmdir removes only an empty folder; one that still has entries gives false and keeps them.
    return ::rmdir(NativeName(folder).c_str()) == 0;
}

// A file's own flush does not cover its name: on POSIX systems a new, renamed or deleted entry is
// made durable by flushing the folder that holds it. For data/x.dat the folder data is flushed.
// This is done as far as possible, with no report when the folder cannot be opened or flushed.
void TBVXOSFileManager::SyncFolder(const std::string& FileName) {
    const size_t Separator = FileName.find_last_of("/\\");
    const std::string Native = Separator == std::string::npos ? std::string(".")
                               : Separator == 0               ? std::string("/")
                                                : NativeName(FileName.substr(0, Separator));
    const int Handle = ::open(Native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Handle < 0) return;
    (void)::fsync(Handle);
    ::close(Handle);
}

// ---- TBVXMemoryFile ---------------------------------------------------------

const TBVXMemoryFile::ClassRef& TBVXMemoryFile::ClassType() {
    static const ClassRef ref("TBVXMemoryFile", &TBVXFile::ClassType(),
                              platform::MakeFactory<TBVXMemoryFile, TBVXFile, TBVXFileManager*>());
    return ref;
}

TBVXMemoryFile::TBVXMemoryFile(TBVXFileManager* Manager) : TBVXFile(Manager) {}

// Makes sure pages exist for Bytes bytes, or frees all pages when Bytes is 0 or less. Capacity
// only grows otherwise; a smaller request leaves the pages as they are. FSize is not touched here.
void TBVXMemoryFile::SetPageCapacity(int64_t Bytes) {
    if (Bytes <= 0) {
        if (!Pages.empty()) {
            Pages.clear();
            Pages.shrink_to_fit();
            PageBytes = 0;
        }
        StaleEnd = 0;
        return;
    }
    if (Bytes > kMaxMemoryFileSize)
        Fail("Memory file " + Name + " cannot hold " + std::to_string(Bytes) + " bytes");
    // Rounds up to whole pages. If PageSize were 4096, a request for 5000 would become 8192, which
    // is 2 pages, and one for 4096 would stay 4096.
    const int64_t wanted = (Bytes + PageSize - 1) / PageSize * PageSize;
    if (PageBytes >= wanted) return;
    const size_t pages = static_cast<size_t>(wanted / PageSize);
    Pages.reserve(pages);
    while (Pages.size() < pages) Pages.emplace_back(static_cast<size_t>(PageSize), uint8_t{0});
    // Set only after all pages exist. If an allocation throws midway, PageBytes still states the
    // old capacity, and the next call keeps the pages already added and goes on from there.
    PageBytes = static_cast<int32_t>(wanted);
}

// Changes the logical size and keeps StaleEnd, the end of the area that may hold old bytes.
// Cutting 100 bytes to 40 sets StaleEnd to 100; growing to 70 then zeroes bytes 40 to 69, and 70
// to 99 stay stale. Pages added for growth start out as zeros.
void TBVXMemoryFile::SetSize(int64_t Size) {
    TBVXSectionGuard guard(*Section);
    if (Size > kMaxMemoryFileSize)
        Fail("Memory file " + Name + " cannot hold " + std::to_string(Size) + " bytes");
    const int64_t old = FSize;
    TBVXFile::SetSize(Size);
    // Bytes cut off stay as they are (an emptied result file is written over
    // by its next generation); they are zeroed only where the file grows
    // over them without writing them.
    if (Size < old)
        StaleEnd = std::max(StaleEnd, std::min<int64_t>(old, PageBytes));
    else if (Size > old)
        ZeroStale(old, Size);
    SetPageCapacity(Size);
}

// Clears the part of From to To that lies below StaleEnd, page by page. Beyond StaleEnd nothing
// needs clearing, and stopping there also keeps the loop within pages that exist, so it may run
// before new pages are added.
void TBVXMemoryFile::ZeroStale(int64_t From, int64_t To) {
    const int64_t end = std::min(To, StaleEnd);
    for (int64_t at = From; at < end;) {
        const size_t page = static_cast<size_t>(at / PageSize);
        const int32_t offset = static_cast<int32_t>(at % PageSize);
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(PageSize - offset, end - at));
        std::memset(Pages[page].data() + offset, 0, static_cast<size_t>(n));
        at += n;
    }
}

std::unique_ptr<TBVXFileStream> TBVXMemoryFile::CreateStream() {
    TBVXSectionGuard guard(*Section);
    // The old pages go before the base class starts the file anew, so nothing of an earlier
    // content can show through.
    SetPageCapacity(0);
    return TBVXFile::CreateStream();
}

// Copies across page borders in pieces. A copy of 30 bytes starting 10 bytes before the end of a
// page takes 10 from that page and 20 from the next. The whole range must lie within existing
// pages; nothing is checked here.
void TBVXMemoryFile::CopyOut(int64_t Start, uint8_t* Dest, int32_t N) const {
    int64_t at = Start;
    int32_t done = 0;
    while (done < N) {
        const size_t page = static_cast<size_t>(at / PageSize);
        const int32_t offset = static_cast<int32_t>(at % PageSize);
        const int32_t n = std::min(PageSize - offset, N - done);
        std::memcpy(Dest + done, Pages[page].data() + offset, static_cast<size_t>(n));
        done += n;
        at += n;
    }
}

void TBVXMemoryFile::CopyIn(int64_t Start, const uint8_t* Source, int32_t N) {
    int64_t at = Start;
    int32_t done = 0;
    while (done < N) {
        const size_t page = static_cast<size_t>(at / PageSize);
        const int32_t offset = static_cast<int32_t>(at % PageSize);
        const int32_t n = std::min(PageSize - offset, N - done);
        std::memcpy(Pages[page].data() + offset, Source + done, static_cast<size_t>(n));
        done += n;
        at += n;
    }
}

int32_t TBVXMemoryFile::ReadPaged(TBVXFileStream& Stream, uint8_t* Dest, int32_t Count) {
    // The start is kept before the bookkeeping is handed the stream, because the copy must begin
    // where the read was asked for. The count that comes back decides how much is copied.
    const int64_t start = Stream.FPosition;
    const int32_t n = ReadBookkeeping(Stream, Count);
    if (n > 0) CopyOut(start, Dest, n);
    return n;
}

int32_t TBVXMemoryFile::WritePaged(TBVXFileStream& Stream, const uint8_t* Source, int32_t Count) {
    CheckCount(Count);
    const int64_t start = Stream.FPosition;
    // Count is subtracted from the limit and not added to the position, so the test cannot
    // overflow. A write ending exactly at kMaxMemoryFileSize is accepted; one byte more gives -1.
    if (start < 0 || start > kMaxMemoryFileSize - Count) return -1;
    // Pages first, so that a failed allocation leaves size and position alone.
    if (Count > 0 && start + Count > FSize) {
        SetPageCapacity(start + Count);
        // A gap between the end and the write reads as zeros.
        ZeroStale(FSize, start);
    }
    const int32_t n = WriteBookkeeping(Stream, Count);
    if (n > 0) CopyIn(start, Source, n);
    return n;
}

int32_t TBVXMemoryFile::ReadBytesAt(TBVXFileStream& Stream, TBVXBytes& Bytes, int32_t Count,
                                    int32_t Offset) {
    TBVXSectionGuard guard(*Section);
    CheckCount(Count);
    CheckArrayRange(Bytes.size(), Offset, Count);
    return ReadPaged(Stream, Count == 0 ? nullptr : Bytes.data() + Offset, Count);
}

int32_t TBVXMemoryFile::ReadAt(TBVXFileStream& Stream, void* Buffer, int32_t Count) {
    TBVXSectionGuard guard(*Section);
    CheckCount(Count);
    // A nil buffer is accepted only when nothing is to be moved. The test is needed here because a
    // raw pointer carries no size that CheckArrayRange could examine.
    if (Count > 0 && Buffer == nullptr) Fail("File read into a nil buffer");
    return ReadPaged(Stream, static_cast<uint8_t*>(Buffer), Count);
}

int32_t TBVXMemoryFile::WriteBytesAt(TBVXFileStream& Stream, const TBVXBytes& Bytes, int32_t Count,
                                     int32_t Offset) {
    TBVXSectionGuard guard(*Section);
    CheckCount(Count);
    CheckArrayRange(Bytes.size(), Offset, Count);
    return WritePaged(Stream, Count == 0 ? nullptr : Bytes.data() + Offset, Count);
}

int32_t TBVXMemoryFile::WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count) {
    TBVXSectionGuard guard(*Section);
    CheckCount(Count);
    if (Count > 0 && Buffer == nullptr) Fail("File write from a nil buffer");
    return WritePaged(Stream, static_cast<const uint8_t*>(Buffer), Count);
}

// ---- TBVXMemoryFileManager --------------------------------------------------

const TBVXMemoryFileManager::ClassRef& TBVXMemoryFileManager::ClassType() {
    static const ClassRef ref(
        "TBVXMemoryFileManager", &TBVXFileManager::ClassType(),
        platform::MakeFactory<TBVXMemoryFileManager, TBVXFileManager, TBVXEnvironment*>());
    return ref;
}

TBVXMemoryFileManager::TBVXMemoryFileManager(TBVXEnvironment* Environment)
    : TBVXFileManager(Environment) {}

std::unique_ptr<TBVXFile> TBVXMemoryFileManager::CreateFileObject() {
    return std::make_unique<TBVXMemoryFile>(this);
}

// ---- TBVXSpillFile ----------------------------------------------------------

TBVXSpillFile::TBVXSpillFile(TBVXFileManager* Manager, int64_t ASpillSize)
    : TBVXMemoryFile(Manager), SpillSize(ASpillSize) {}

// A temporary file takes its disk file away with it. A lasting one writes out the waiting run and
// detaches the stream, after which the disk object's own destructor closes the descriptor. The
// catch is needed because an exception leaving a destructor ends the program.
TBVXSpillFile::~TBVXSpillFile() {
    try {
        if (Disk && Temporary) {
            DropDisk();
        } else if (DiskStream) {
            FlushRun();
            DiskStream->File = nullptr;
        }
    } catch (...) {
        // A disk file that cannot be deleted stays behind; nothing to report to.
    }
}

// Moves the whole content from memory to a new disk file. The pages are freed only after the last
// byte was written, so a false result leaves the file in memory as it was. The streams of this
// file keep their positions, which lie in the streams and not in the store.
bool TBVXSpillFile::Spill() {
    auto disk = std::make_unique<TBVXOSFile>(Manager);
    // The disk file is this file's own storage, reached only through it (its
    // section always inside this one's): it stands outside the lock order.
    disk->Section->SetRank(TBVXLockRank::lrNone, "");
    disk->Name = Name;
    disk->Exclusive = Exclusive;
    disk->Hidden = Hidden;
    std::unique_ptr<TBVXFileStream> stream;
    try {
        stream = disk->CreateStream();
    } catch (...) {
        return false;
    }
    // The bytes go over in pages; a failed write takes the new file away.
    bool written = true;
    for (int64_t at = 0; at < FSize && written; at += PageSize) {
        // The last piece may be shorter than a page: with pages of 4096, a file of 10000 bytes
        // goes over as 4096, 4096 and 1808.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(PageSize, FSize - at));
        written = disk->WriteAt(*stream, Pages[static_cast<size_t>(at / PageSize)].data(), n) == n;
    }
    if (!written) {
        stream->File = nullptr;
        try {
            disk->CloseStream();
            disk->DeleteFromStore();
        } catch (...) {
            // The write's failure is the one that counts.
        }
        return false;
    }
    // Disk being set is what switches every later read, write and resize to the disk path, so it
    // is set only once the copy is complete.
    Disk = std::move(disk);
    DiskStream = std::move(stream);
    SetPageCapacity(0);
    return true;
}

// Closes and deletes the disk file and forgets everything buffered for it. The waiting run is
// thrown away unwritten, since its file is about to vanish.
void TBVXSpillFile::DropDisk() {
    // Both are moved into locals first, so the object no longer refers to the disk file even when
    // the close or the delete below raises.
    std::unique_ptr<TBVXOSFile> disk = std::move(Disk);
    std::unique_ptr<TBVXFileStream> stream = std::move(DiskStream);
    Run.clear();
    Ahead.clear();
    // With -1 in both fields no later read can look like the continuation of an earlier one,
    // because positions are never negative there.
    LastReadAt = LastReadEnd = -1;
    if (!disk) return;
    // The stream is given back here, not through the manager, whose table
    // knows this file and not the disk file under it.
    if (stream) stream->File = nullptr;
    disk->CloseStream();
    disk->DeleteFromStore();
}

// Seeks before each transfer, because the disk file has one position that reads and writes share.
// Anything short of Count bytes is a failure.
bool TBVXSpillFile::ReadDiskAt(int64_t Offset, void* Buffer, int32_t Count) {
    if (Disk->SeekStream(*DiskStream, 0, Offset) < 0) return false;
    return Disk->ReadAt(*DiskStream, Buffer, Count) == Count;
}

bool TBVXSpillFile::WriteDiskAt(int64_t Offset, const void* Buffer, int32_t Count) {
    if (Disk->SeekStream(*DiskStream, 0, Offset) < 0) return false;
    return Disk->WriteAt(*DiskStream, Buffer, Count) == Count;
}

// Writes the waiting run in one piece; true when nothing waits. The run is emptied whatever the
// outcome, so callers must act on false: there is no second attempt.
bool TBVXSpillFile::FlushRun() {
    if (Run.empty()) return true;
    const bool written = WriteDiskAt(RunAt, Run.data(), static_cast<int32_t>(Run.size()));
    Run.clear();
    return written;
}

// Both ranges leave out their end. For a run of 50 bytes at 100, a range starting at 150 does not
// overlap, and one starting at 149 does.
bool TBVXSpillFile::RunOverlaps(int64_t Offset, int64_t Count) const {
    return !Run.empty() && Offset < RunAt + static_cast<int64_t>(Run.size()) &&
           RunAt < Offset + Count;
}

// Serves a read from the window in Ahead when it lies wholly inside, and otherwise from the disk,
// reading more than asked when the reads run in sequence. Reads stop at FSize; at or beyond it the
// result is 0. A failure gives -1 and leaves the stream's position alone.
int32_t TBVXSpillFile::ReadDisk(TBVXFileStream& Stream, void* Buffer, int32_t Count) {
    const int64_t at = Stream.FPosition;
    if (at < 0 || at >= FSize || Count <= 0) return 0;
    const auto n = static_cast<int32_t>(std::min<int64_t>(Count, FSize - at));
    auto* into = static_cast<uint8_t*>(Buffer);
    const auto aheadSize = static_cast<int64_t>(Ahead.size());
    if (at >= AheadAt && at + n <= AheadAt + aheadSize) {
        std::memcpy(into, Ahead.data() + (at - AheadAt), static_cast<size_t>(n));
    } else {
        // A read that follows the last one reads ahead in its direction;
        // any other reads what it asks.
        const bool forward = at == LastReadEnd;
        const bool backward = !forward && at + n == LastReadAt;
        // The window doubles with each sequential refill, from 65536 up to kRunBytes, and a read
        // elsewhere resets it to 0. For reads of 4096 going forward, the one at 4096 that follows
        // the one at 0 fetches up to 69632, so the next 15 come from memory.
        AheadBytes = forward || backward ? std::min(std::max(AheadBytes * 2, 65536), kRunBytes) : 0;
        int64_t from = at;
        int64_t to = at + n;
        if (forward) to = std::min(FSize, std::max(to, at + AheadBytes));
        // Going backward the window ends where this read ends. If the last read began at 100000
        // and this one takes 4096 bytes at 95904, a window of 65536 starts at 34464.
        if (backward) from = std::max<int64_t>(0, std::min(from, at + n - AheadBytes));
        // Bytes still waiting in the run go to the disk before it is read.
        if (RunOverlaps(from, to - from) && !FlushRun()) return -1;
        // A plain read goes straight to the caller's buffer and leaves the old window in place,
        // which stays usable because WriteDisk keeps it current.
        if (to - from > n) {
            Ahead.resize(static_cast<size_t>(to - from));
            if (!ReadDiskAt(from, Ahead.data(), static_cast<int32_t>(to - from))) {
                // The buffer was already resized and may be partly overwritten, so it must not
                // pass for a valid window. AheadAt is set only after the read has succeeded.
                Ahead.clear();
                return -1;
            }
            AheadAt = from;
            std::memcpy(into, Ahead.data() + (at - from), static_cast<size_t>(n));
        } else if (!ReadDiskAt(at, into, n)) {
            return -1;
        }
    }
    // Recorded for reads served from the window too; otherwise the first read beyond the window
    // would not be seen as part of the sequence.
    LastReadAt = at;
    LastReadEnd = at + n;
    Stream.FPosition += n;
    return n;
}

// Gathers small neighbouring writes in Run so that they reach the disk in one piece. A write
// inside the run changes it in place, one at its end extends it while it fits in kRunBytes, and
// any other sends the run out first. With a run of 100 bytes at 0, a write at 100 extends it and a
// write at 300 starts a new one.
int32_t TBVXSpillFile::WriteDisk(TBVXFileStream& Stream, const void* Buffer, int32_t Count) {
    const int64_t at = Stream.FPosition;
    if (at < 0) return -1;
    if (Count <= 0) return 0;
    const auto* from = static_cast<const uint8_t*>(Buffer);
    // The window read ahead keeps the bytes the file holds now.
    const auto aheadSize = static_cast<int64_t>(Ahead.size());
    if (!Ahead.empty() && at < AheadAt + aheadSize && AheadAt < at + Count) {
        // Only the shared part is copied. For a window over 1000 to 1999 and 500 bytes written at
        // 800, first is 1000 and last is 1300: 300 bytes are taken from offset 200 of the source.
        const int64_t first = std::max(at, AheadAt);
        const int64_t last = std::min(at + Count, AheadAt + aheadSize);
        std::memcpy(Ahead.data() + (first - AheadAt), from + (first - at),
                    static_cast<size_t>(last - first));
    }
    const auto runEnd = RunAt + static_cast<int64_t>(Run.size());
    if (!Run.empty() && at >= RunAt && at + Count <= runEnd) {
        std::memcpy(Run.data() + (at - RunAt), from, static_cast<size_t>(Count));
    } else if (!Run.empty() && at == runEnd &&
               Run.size() + static_cast<size_t>(Count) <= static_cast<size_t>(kRunBytes)) {
        Run.insert(Run.end(), from, from + Count);
    } else {
        // The old run goes out before the new bytes are stored. The two may overlap in part, and
        // writing them in the other order would put older bytes over newer ones.
        if (!FlushRun()) return -1;
        // A write of kRunBytes or more gains nothing from being gathered and goes directly to the
        // disk.
        if (Count < kRunBytes) {
            Run.reserve(static_cast<size_t>(kRunBytes));
            Run.assign(from, from + Count);
            RunAt = at;
        } else if (!WriteDiskAt(at, from, Count)) {
            return -1;
        }
    }
    Stream.FPosition += Count;
    // FSize counts bytes that still wait in the run, so the size reported here can be ahead of the
    // disk file's.
    FSize = std::max(FSize, Stream.FPosition);
    return Count;
}

// Growing beyond SpillSize moves the file to disk first; smaller sizes are left to the memory
// file. Once on disk, the file stays there even when it is cut below SpillSize again, until
// CreateStream starts it anew.
void TBVXSpillFile::SetSize(int64_t Size) {
    TBVXSectionGuard guard(*Section);
    if (!Disk && Size > SpillSize && !Spill())
        Fail("The file " + Name + " cannot move to disk to hold " + std::to_string(Size) +
             " bytes");
    if (!Disk) {
        TBVXMemoryFile::SetSize(Size);
        return;
    }
    if (Size < 0) Fail("Invalid file size " + std::to_string(Size) + " for " + Name);
    // The run must go out before the resize. Written later, it could bring back bytes that the cut
    // had removed.
    if (!FlushRun()) Fail("The file " + Name + " cannot be written to disk");
    // The window may hold bytes beyond the new end, so it is dropped as a whole.
    Ahead.clear();
    Disk->SetSize(Size);
    FSize = Size;
}

std::unique_ptr<TBVXFileStream> TBVXSpillFile::CreateStream() {
    TBVXSectionGuard guard(*Section);
    // A new generation starts in memory again, so the disk file of the last one is deleted first.
    DropDisk();
    std::unique_ptr<TBVXFileStream> stream = TBVXMemoryFile::CreateStream();
    // Marks the content as made by this object. OpenStream, RenameTo and DeleteFromStore then no
    // longer look for an earlier file of this name on disk.
    Made = true;
    return stream;
}

std::unique_ptr<TBVXFileStream> TBVXSpillFile::OpenStream(bool ReadOnly) {
    TBVXSectionGuard guard(*Section);
    // Content that is neither made here nor already attached can only be a file that exists on
    // disk. It is opened once, and later opens reuse it.
    if (!Made && !Disk) {
        auto disk = std::make_unique<TBVXOSFile>(Manager);
        disk->Section->SetRank(TBVXLockRank::lrNone, "");  // as in Spill
        disk->Name = Name;
        disk->Exclusive = Exclusive;
        std::unique_ptr<TBVXFileStream> stream = disk->OpenStream(ReadOnly);
        this->ReadOnly = disk->ReadOnly;
        OpenedReadOnly = disk->OpenedReadOnly;
        // ReadDisk bounds reads by FSize, so the size must be taken over before the first read.
        // The fields Disk and DiskStream are filled last, after everything that may raise.
        FSize = disk->GetSize();
        Disk = std::move(disk);
        DiskStream = std::move(stream);
    }
    return TBVXMemoryFile::OpenStream(ReadOnly);
}

// Each close writes out the waiting run. The last close of a lasting file that still lives in
// memory moves it to disk, because its content would otherwise end with this object; a temporary
// file stays in memory.
void TBVXSpillFile::CloseStream() {
    TBVXSectionGuard guard(*Section);
    TBVXMemoryFile::CloseStream();
    if (Disk && !FlushRun()) Fail("The file " + Name + " cannot be written to disk");
    if (OpenCount == 0 && !Temporary && !Disk && Made && !Spill())
        Fail("The file " + Name + " cannot be written to disk");
}

// Three cases: a file with a disk file renames that one, a file not made here renames the existing
// one on disk, and a file made here and still in memory changes only its name.
void TBVXSpillFile::RenameTo(const std::string& NewName) {
    TBVXSectionGuard guard(*Section);
    if (Disk && !FlushRun()) Fail("The file " + Name + " cannot be written to disk");
    if (Disk) {
        Disk->RenameTo(NewName);
    } else if (!Made) {
        // This helper is never opened, so its RenameTo looks the name up on disk. It exists only
        // for the length of the rename.
        TBVXOSFile disk(Manager);
        disk.Section->SetRank(TBVXLockRank::lrNone, "");  // as in Spill
        disk.Name = Name;
        disk.RenameTo(NewName);
    }
    TBVXMemoryFile::RenameTo(NewName);
}

// Frees the memory and removes whatever lies on disk, with the same three cases as RenameTo. For a
// file living only in memory there is nothing more to delete.
void TBVXSpillFile::DeleteFromStore() {
    TBVXSectionGuard guard(*Section);
    SetPageCapacity(0);
    if (Disk) {
        DropDisk();
    } else if (!Made) {
        TBVXOSFile disk(Manager);
        disk.Section->SetRank(TBVXLockRank::lrNone, "");  // as in Spill
        disk.Name = Name;
        disk.DeleteFromStore();
    }
}

void TBVXSpillFile::FlushBuffers() {
    TBVXSectionGuard guard(*Section);
    // The run must reach the disk file first, or the flush below would leave the latest writes
    // behind. A file still in memory has nothing to flush.
    if (Disk && !FlushRun()) Fail("The file " + Name + " cannot be written to disk");
    if (Disk) Disk->FlushBuffers();
}

int32_t TBVXSpillFile::ReadBytesAt(TBVXFileStream& Stream, TBVXBytes& Bytes, int32_t Count,
                                   int32_t Offset) {
    TBVXSectionGuard guard(*Section);
    // The memory path makes the same checks itself, so they are repeated here only for the disk
    // path.
    if (!Disk) return TBVXMemoryFile::ReadBytesAt(Stream, Bytes, Count, Offset);
    CheckCount(Count);
    CheckArrayRange(Bytes.size(), Offset, Count);
    return ReadDisk(Stream, Count == 0 ? nullptr : Bytes.data() + Offset, Count);
}

int32_t TBVXSpillFile::ReadAt(TBVXFileStream& Stream, void* Buffer, int32_t Count) {
    TBVXSectionGuard guard(*Section);
    if (!Disk) return TBVXMemoryFile::ReadAt(Stream, Buffer, Count);
    CheckCount(Count);
    if (Count > 0 && Buffer == nullptr) Fail("File read into a nil buffer");
    return ReadDisk(Stream, Buffer, Count);
}

int32_t TBVXSpillFile::WriteBytesAt(TBVXFileStream& Stream, const TBVXBytes& Bytes, int32_t Count,
                                    int32_t Offset) {
    TBVXSectionGuard guard(*Section);
    CheckCount(Count);
    CheckArrayRange(Bytes.size(), Offset, Count);
    // Goes through WriteAt so that the decision to spill is made in one place. That call enters
    // Section again, which therefore must allow nested entry by the same thread.
    return WriteAt(Stream, Count == 0 ? nullptr : Bytes.data() + Offset, Count);
}

int32_t TBVXSpillFile::WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count) {
    TBVXSectionGuard guard(*Section);
    CheckCount(Count);
    if (Count > 0 && Buffer == nullptr) Fail("File write from a nil buffer");
    // Decided by where the write would end. With a SpillSize of 1000, 100 bytes at 900 stay in
    // memory, and at 901 the file moves to disk first. Subtracting Count from the limit keeps the
    // test free of overflow. If the move fails, nothing is written and the result is -1.
    if (!Disk && Count > 0 && Stream.FPosition > SpillSize - Count && !Spill()) return -1;
    if (!Disk) return TBVXMemoryFile::WriteAt(Stream, Buffer, Count);
    return WriteDisk(Stream, Buffer, Count);
}

// Writes at Offset only when the bytes can stay in memory, and never causes a spill. A refusal
// comes before the stream's position is touched, so the caller can still take the ordinary path
// from where it was.
bool TBVXSpillFile::WriteHeld(TBVXFileStream& Stream, int64_t Offset, const void* Buffer,
                              int32_t Count) {
    TBVXSectionGuard guard(*Section);
    if (Disk || Count <= 0 || !Buffer || Offset < 0 || Offset > SpillSize - Count ||
        Offset > kMaxMemoryFileSize - Count)
        return false;
    Stream.FPosition = Offset;
    return WritePaged(Stream, static_cast<const uint8_t*>(Buffer), Count) == Count;
}

// ---- TBVXSpillFileManager ---------------------------------------------------

TBVXSpillFileManager::TBVXSpillFileManager(TBVXEnvironment* Environment, TBVXFileManager* ADisk,
                                           int64_t ASpillSize)
    : TBVXOSFileManager(Environment), Disk(ADisk), SpillSize(ASpillSize) {}

// The limits and the access mode come from the disk manager when there is one. This answer also
// reaches the spilled files, since a TBVXOSFile asks its manager for it when it opens and when it
// locks. Without a disk manager access is shared.
bool TBVXSpillFileManager::GetExclusiveAccess() {
    return Disk && Disk->GetExclusiveAccess();
}

// Falls back to the limit of the plain disk manager when no Disk was given.
int64_t TBVXSpillFileManager::GetMaxRowFileSize() {
    return Disk ? Disk->GetMaxRowFileSize() : TBVXOSFileManager::GetMaxRowFileSize();
}

int64_t TBVXSpillFileManager::GetMaxFileSize() {
    return Disk ? Disk->GetMaxFileSize() : TBVXOSFileManager::GetMaxFileSize();
}

// Each file gets this manager, which it passes on to the disk file it may create, and the size up
// to which it stays in memory.
std::unique_ptr<TBVXFile> TBVXSpillFileManager::CreateFileObject() {
    return std::make_unique<TBVXSpillFile>(this, SpillSize);
}

}  // namespace dbengine
