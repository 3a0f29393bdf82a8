// Engine files: the shared file object's bookkeeping and in-process range
// locks, the file stream, the file manager's table and errors, path helpers.
#include "dbengine/foundation/files.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "dbengine/eval/calendar.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/environment.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/patterns.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

// Shares files between the sessions of a process. A manager keeps one object per file in a table
// sorted by name and hands out streams that point to it; each stream has its own position, while
// size, range locks and open count belong to the file. Closing a stream goes back through the
// manager, which decides whether the file object stays. The transfers here only move positions and
// sizes and copy no bytes. The manager's section is entered before a file's section, and both are
// entered again by a thread that already holds them.
constexpr int32_t kInitialLockCapacity = 2048;
// RangeLockCapacity is a plain number that grows in these steps. The lock list is not reserved
// from it and no lock is refused because of it.
constexpr int32_t kLockCapacityStep = 1024;
constexpr int32_t kInitialFileCapacity = 512;
constexpr int32_t kFileCapacityStep = 128;
// Both limit getters of the manager answer with this. It is below 2147483647, so a size up to it
// also fits a signed 32-bit number.
constexpr int64_t kMaxFileSize = 2000000000;

// Throws an exception without an engine code. It serves wrong arguments and broken rules; failures
// of the files themselves go through RaiseFileManagerError and carry code 600.
[[noreturn]] void Fail(const std::string& Message) {
    throw platform::Exception(Message);
}

// After a raiser that an override made return: the failure still stops the caller.
[[noreturn]] void NotRaised() {
    Fail("A file error was not raised by its raiser");
}

// Counts a release of File's locks and wakes the waits for one
// (WaitForRelease), so that waiting sessions of this process try again now
// rather than after their retry wait. Given-back locks only: a refused
// attempt that withdraws the entry it had put into the table releases
// nothing, or its own wait would end at once, again and again. The count goes
// up before the waiters are looked at, and a waiter counts itself before it
// looks at the count, so one of the two always sees the other.
void SignalRelease(TBVXFile& File) {
    // Both atomics use the default sequentially consistent order, which the argument above needs:
    // with a weaker one, this thread and a waiter could each miss the other's change.
    File.Releases.fetch_add(1);
    // A waiter that has just found the count unchanged still holds ReleaseMutex until it is
    // asleep. Taking the mutex for a moment waits for that, so the notification cannot fall
    // between its test and its sleep and be lost.
    if (File.ReleaseWaiters.load() > 0) {
        { std::lock_guard<std::mutex> hand(File.ReleaseMutex); }
        // All waiters are woken, as each may want a different range and only its own new attempt
        // shows whether this release helped.
        File.ReleaseSignal.notify_all();
    }
}

// Zero passes. The range arithmetic in the methods that follow relies on a count that is not
// negative.
void CheckCount(int32_t Count) {
    if (Count < 0) Fail("Negative byte count for a file transfer: " + std::to_string(Count));
}

// Raises unless Offset .. Offset + Count - 1 lies inside an array of Size bytes.
void CheckArrayRange(size_t Size, int32_t Offset, int32_t Count) {
    // The sum is made in 64 bits, since two large 32-bit values could overflow. For a Size of 10,
    // Offset 8 takes a Count of 2 but not 3. A negative Count is not caught here, so callers run
    // CheckCount first.
    if (Offset < 0 || static_cast<int64_t>(Offset) + Count > static_cast<int64_t>(Size))
        Fail("File transfer range lies outside the byte array");
}

bool IsSeparator(char C) {
    return C == '/' || C == '\\';
}

// Both kinds of slash count as separators, whatever the platform.
size_t LastSeparator(const std::string& Path) {
    return Path.find_last_of("/\\");
}

// The index of the dot that starts the file name's extension, or npos.
size_t ExtensionDot(const std::string& Name) {
    const size_t dot = Name.rfind('.');
    if (dot == std::string::npos) return dot;
    const size_t sep = LastSeparator(Name);
    // The last dot may belong to a folder. In "/data.d/table" the dot is at 5 and the last
    // separator at 7, so the file has no extension.
    if (sep != std::string::npos && sep > dot) return std::string::npos;
    return dot;
}

// Compares single bytes, so a character stored in several bytes is compared byte by byte.
bool SameFileChar(char A, char B, bool IgnoreCase) {
    if (A == B) return true;
    return IgnoreCase && SameTextCI(std::string_view(&A, 1), std::string_view(&B, 1));
}

// Binary search of the table by name ignoring case: the index of the entry
// or of the place to insert it.
int32_t SearchFiles(const TBVXFiles& Files, const std::string& Name, bool& Found) {
    // Needs the table sorted by the same comparison, so names that differ only in case share one
    // entry. With "a", "c", "e", a search for "d" steps from 1 to 2 and ends with low at 2, the
    // place before "e". An empty table gives 0.
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(Files.size()) - 1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        const int32_t c = CompareTextCI(Files[static_cast<size_t>(mid)]->Name, Name);
        if (c == 0) {
            Found = true;
            return mid;
        }
        if (c < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    Found = false;
    return low;
}

// Binary search of the lock list by Offset: the index of the lock starting at
// Offset or of the place to insert one.
int32_t SearchLocks(const TBVXFileLocks& Locks, int64_t Offset, bool& Found) {
    // The list is sorted by Offset and its locks do not overlap, so an offset starts at most one
    // entry. With starts 10, 20 and 30, a search for 25 gives 2, not found.
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(Locks.size()) - 1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        const int64_t at = Locks[static_cast<size_t>(mid)].Offset;
        if (at == Offset) {
            Found = true;
            return mid;
        }
        if (at < Offset)
            low = mid + 1;
        else
            high = mid - 1;
    }
    Found = false;
    return low;
}

// The entry of the lock that starts at Offset: one that starts there, or a
// run of Each that holds Offset; -1 when there is none.
int32_t EntryOfLock(const TBVXFileLocks& Locks, int64_t Offset) {
    bool found = false;
    const int32_t i = SearchLocks(Locks, Offset, found);
    if (found) return i;
    // Nothing starts before Offset, so no run can hold it.
    if (i == 0) return -1;
    // Only the entry just before can reach over Offset. A run of Each 100 .. 109 answers for 105,
    // because each of its bytes is a lock of its own; a plain lock 100 .. 109 does not, as it is
    // known by its start alone.
    const TBVXFileLock& before = Locks[static_cast<size_t>(i - 1)];
    return before.Each && before.LastByte >= Offset ? i - 1 : -1;
}

// A run of one-byte locks First .. Last as one entry.
TBVXFileLock EachRun(int64_t First, int64_t Last) {
    TBVXFileLock lock;
    lock.Offset = First;
    lock.LastByte = Last;
    lock.Length = Last - First + 1;
    lock.Each = true;
    return lock;
}

// The place in the lock list for a new lock of Offset .. Last, or -1 when it
// would overlap a lock there or start where one starts.
int32_t FreePlace(const TBVXFileLocks& Locks, int64_t Offset, int64_t Last) {
    // Because the entries are sorted and disjoint, testing the two neighbours is enough. Between
    // locks 10 .. 19 and 30 .. 39, a request for 20 .. 29 gets place 1, while 25 .. 30 is refused
    // since the next lock starts at 30.
    bool found = false;
    const int32_t i = SearchLocks(Locks, Offset, found);
    if (found) return -1;
    if (i > 0 && Locks[static_cast<size_t>(i - 1)].LastByte >= Offset) return -1;
    if (static_cast<size_t>(i) < Locks.size() && Locks[static_cast<size_t>(i)].Offset <= Last)
        return -1;
    return i;
}

}  // namespace

// ---- TBVXFile ---------------------------------------------------------------

const TBVXFile::ClassRef& TBVXFile::ClassType() {
    static const ClassRef ref("TBVXFile", nullptr,
                              platform::MakeFactory<TBVXFile, TBVXFile, TBVXFileManager*>());
    return ref;
}

// The section's rank differs from the manager's, and manager methods enter a file's section while
// they hold their own. Code that holds a file's section must therefore not start on the manager's
// table.
TBVXFile::TBVXFile(TBVXFileManager* Manager)
    : Manager(Manager),
      Section(std::make_unique<TBVXCriticalSection>(TBVXLockRank::lrFile, "a file's section")) {
    RangeLockCapacity = kInitialLockCapacity;
    // The clock is read once, so a new file has equal times.
    FCreated = CurrentTimestampValue();
    FModified = FCreated;
}

TBVXFile::~TBVXFile() = default;

int64_t TBVXFile::GetSize() {
    TBVXSectionGuard guard(*Section);
    return FSize;
}

// Stream positions are left alone and may then lie past the end. TBVXFileStream::SetSize pulls
// back the position of the stream it was called on.
void TBVXFile::SetSize(int64_t Size) {
    TBVXSectionGuard guard(*Section);
    if (Size < 0) Fail("Invalid file size " + std::to_string(Size) + " for " + Name);
    FSize = Size;
}

int64_t TBVXFile::GetCreated() {
    TBVXSectionGuard guard(*Section);
    return FCreated;
}

int64_t TBVXFile::GetModified() {
    TBVXSectionGuard guard(*Section);
    return FModified;
}

// The stream is made before anything in the file changes, so a failure there leaves the size and
// the open count as they were. Creating over an existing file object empties it through the size
// set to 0.
std::unique_ptr<TBVXFileStream> TBVXFile::CreateStream() {
    TBVXSectionGuard guard(*Section);
    std::unique_ptr<TBVXFileStream> stream = Manager->CreateFileStream(*this);
    stream->Exclusive = Exclusive;
    stream->FReadOnly = false;
    FSize = 0;
    ++OpenCount;
    return stream;
}

// A file that was itself opened read-only makes its streams read-only whatever the caller asks;
// otherwise ReadOnly decides for this stream alone.
std::unique_ptr<TBVXFileStream> TBVXFile::OpenStream(bool ReadOnly) {
    TBVXSectionGuard guard(*Section);
    std::unique_ptr<TBVXFileStream> stream = Manager->CreateFileStream(*this);
    stream->Exclusive = Exclusive;
    stream->FReadOnly = OpenedReadOnly || ReadOnly;
    ++OpenCount;
    return stream;
}

// Gives back the count only. What happens to a file without streams is decided in CloseFile, which
// also tests that the count is above zero before calling this.
void TBVXFile::CloseStream() {
    TBVXSectionGuard guard(*Section);
    --OpenCount;
}

// Name is the sort key of the manager's table, so the entry has to be moved as well; RenameFile
// does that right after this call.
void TBVXFile::RenameTo(const std::string& NewName) {
    TBVXSectionGuard guard(*Section);
    Name = NewName;
}

// The base file has nothing outside its own object to delete or flush, so this and FlushBuffers do
// nothing.
void TBVXFile::DeleteFromStore() {}

void TBVXFile::FlushBuffers() {}

// The caller holds the section. A position outside 0 .. FSize reads nothing and stays where it is.
int32_t TBVXFile::ReadBookkeeping(TBVXFileStream& Stream, int32_t Count) {
    CheckCount(Count);
    const int64_t position = Stream.FPosition;
    if (position < 0 || position > FSize) return 0;
    // Compared by subtraction, so a large position plus Count cannot overflow. With a size of 100
    // and a position of 90, a Count of 20 exceeds the remaining 10: the position goes to 100 and
    // 10 is returned.
    if (Count > FSize - position) {
        Stream.FPosition = FSize;
        return static_cast<int32_t>(FSize - position);
    }
    Stream.FPosition = position + Count;
    return Count;
}

// A write may begin past the end: with size 100, position 150 and Count 10 the size becomes 160. A
// negative position, or one whose sum with Count would not fit 64 bits, gives -1 and changes
// nothing.
int32_t TBVXFile::WriteBookkeeping(TBVXFileStream& Stream, int32_t Count) {
    CheckCount(Count);
    const int64_t position = Stream.FPosition;
    if (position < 0 || position > INT64_MAX - Count) return -1;
    Stream.FPosition = position + Count;
    if (Stream.FPosition > FSize) FSize = Stream.FPosition;
    return Count;
}

int32_t TBVXFile::ReadBytesAt(TBVXFileStream& Stream, TBVXBytes& Bytes, int32_t Count,
                              int32_t Offset) {
    TBVXSectionGuard guard(*Section);
    // Must come before the range check, which relies on a Count that is not negative.
    CheckCount(Count);
    CheckArrayRange(Bytes.size(), Offset, Count);
    return ReadBookkeeping(Stream, Count);
}

int32_t TBVXFile::ReadAt(TBVXFileStream& Stream, void* /*Buffer*/, int32_t Count) {
    TBVXSectionGuard guard(*Section);
    return ReadBookkeeping(Stream, Count);
}

int32_t TBVXFile::WriteBytesAt(TBVXFileStream& Stream, const TBVXBytes& Bytes, int32_t Count,
                               int32_t Offset) {
    TBVXSectionGuard guard(*Section);
    CheckCount(Count);
    CheckArrayRange(Bytes.size(), Offset, Count);
    return WriteBookkeeping(Stream, Count);
}

int32_t TBVXFile::WriteAt(TBVXFileStream& Stream, const void* /*Buffer*/, int32_t Count) {
    TBVXSectionGuard guard(*Section);
    return WriteBookkeeping(Stream, Count);
}

// Origin counts from the start (0), the current position (1) or the end (2). An unknown origin or
// an overflowing sum gives -1 and leaves the position. A target before the start or past the end
// is accepted here; the transfers deal with it later.
int64_t TBVXFile::SeekStream(TBVXFileStream& Stream, int32_t Origin, int64_t Offset) {
    TBVXSectionGuard guard(*Section);
    int64_t base = 0;
    switch (Origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = Stream.FPosition;
            break;
        case 2:
            base = FSize;
            break;
        default:
            return -1;
    }
    int64_t position = 0;
    if (__builtin_add_overflow(base, Offset, &position)) return -1;
    Stream.FPosition = position;
    return position;
}

// The overlap test does not ask who holds a lock, so a second request for a locked byte fails even
// for the session that locked it.
bool TBVXFile::LockRange(int64_t Offset, int64_t Length) {
    TBVXSectionGuard guard(*Section);
    // Length is tested before it is used in the subtraction, which then cannot overflow. The last
    // test makes sure that the last byte still fits 64 bits.
    if (Offset < 0 || Length < 1 || Offset > INT64_MAX - Length + 1) return false;
    const int64_t last = Offset + Length - 1;
    const int32_t i = FreePlace(Locks, Offset, last);
    if (i < 0) return false;
    if (RangeLockCount >= RangeLockCapacity) {
        RangeLockCapacity = RoundUpToMultiple(RangeLockCount + 1, kLockCapacityStep);
    }
    TBVXFileLock lock;
    lock.Offset = Offset;
    lock.LastByte = last;
    lock.Length = Length;
    Locks.insert(Locks.begin() + i, lock);
    ++RangeLockCount;
    return true;
}

// The start alone picks the lock and the given length is ignored. Inside a run of Each only the
// one byte at Offset is given back; a plain lock goes whole.
bool TBVXFile::UnlockRange(int64_t Offset, int64_t /*Length*/) {
    TBVXSectionGuard guard(*Section);
    const int32_t i = EntryOfLock(Locks, Offset);
    if (i < 0) return false;
    const TBVXFileLock& lock = Locks[static_cast<size_t>(i)];
    // The length is passed by value, which matters because the reference points into the list that
    // RemoveLocks changes. It must not be used after this call.
    RemoveLocks(Offset, lock.Each ? 1 : lock.Length);
    SignalRelease(*this);
    return true;
}

// Counts the locks that cover the range without a gap, or answers 0; the caller holds the section.
// With a run of Each 100 .. 109 and a plain lock 110 .. 119, the range 105 .. 119 gives 5 for the
// run's bytes and 1 for the plain lock, so 6.
int32_t TBVXFile::LocksFilling(int64_t Offset, int64_t Length) {
    if (Length < 1 || Offset > INT64_MAX - Length + 1) return 0;
    int32_t i = EntryOfLock(Locks, Offset);
    if (i < 0) return 0;
    const int64_t last = Offset + Length - 1;
    int64_t next = Offset;
    int64_t count = 0;
    for (; static_cast<size_t>(i) < Locks.size() && next <= last; ++i) {
        const TBVXFileLock& lock = Locks[static_cast<size_t>(i)];
        // A run of Each may begin before the range (the first entry) and
        // end beyond it; any other lock lies whole within it.
        if (lock.Offset > next) return 0;
        if (!lock.Each && (lock.Offset != next || lock.LastByte > last)) return 0;
        const int64_t end = std::min(lock.LastByte, last);
        count += lock.Each ? end - next + 1 : 1;
        next = end + 1;
    }
    // If the list ended too early, next has not got past the last byte, so the range was not
    // filled.
    return next == last + 1 ? static_cast<int32_t>(count) : 0;
}

// Takes out the locks in the range and keeps what sticks out of runs of Each. Removing 103 .. 104
// from a run 100 .. 109 leaves 100 .. 102 and 105 .. 109: RangeLockCount falls by 2 although the
// list gains an entry. The caller holds the section and has checked that plain locks lie whole
// within the range.
void TBVXFile::RemoveLocks(int64_t Offset, int64_t Length) {
    const int64_t last = Offset + Length - 1;
    const int32_t first = EntryOfLock(Locks, Offset);
    if (first < 0) return;
    int32_t end = first;
    int64_t count = 0;
    // What is left of runs of Each cut by the range's ends.
    TBVXFileLock pieces[2];
    // Two pieces are enough: as entries do not overlap, only the first can begin before the range
    // and only the last can reach past it.
    int32_t kept = 0;
    for (; static_cast<size_t>(end) < Locks.size(); ++end) {
        const TBVXFileLock& lock = Locks[static_cast<size_t>(end)];
        if (lock.Offset > last) break;
        if (!lock.Each) {
            ++count;
            continue;
        }
        if (lock.Offset < Offset) pieces[kept++] = EachRun(lock.Offset, Offset - 1);
        count += std::min(lock.LastByte, last) - std::max(lock.Offset, Offset) + 1;
        if (lock.LastByte > last) pieces[kept++] = EachRun(last + 1, lock.LastByte);
    }
    // The pieces were collected from left to right, so putting them where the removed entries
    // stood keeps the list sorted.
    auto at = Locks.erase(Locks.begin() + first, Locks.begin() + end);
    Locks.insert(at, pieces, pieces + kept);
    RangeLockCount -= static_cast<int32_t>(count);
}

// All or nothing: the range is checked first, so one with a gap, or one that cuts a plain lock,
// leaves every lock in place and wakes no waiter.
bool TBVXFile::UnlockRun(int64_t Offset, int64_t Length) {
    TBVXSectionGuard guard(*Section);
    const int32_t count = LocksFilling(Offset, Length);
    if (count == 0) return false;
    RemoveLocks(Offset, Length);
    SignalRelease(*this);
    return true;
}

// Stores Count neighbouring one-byte locks as one entry but counts them singly in RangeLockCount.
// If one byte is taken, none is locked. It does not enter the section itself; LockEach does so for
// its callers.
bool TBVXFile::AddEachLock(int64_t Offset, int32_t Count) {
    if (Offset < 0 || Count < 1 || Offset > INT64_MAX - Count + 1) return false;
    const int64_t last = Offset + Count - 1;
    const int32_t i = FreePlace(Locks, Offset, last);
    if (i < 0) return false;
    Locks.insert(Locks.begin() + i, EachRun(Offset, last));
    RangeLockCount += Count;
    // The maximum keeps the capacity from shrinking when the count is still far below it.
    RangeLockCapacity =
        std::max(RangeLockCapacity, RoundUpToMultiple(RangeLockCount, kLockCapacityStep));
    return true;
}

bool TBVXFile::LockEach(int64_t Offset, int32_t Count) {
    TBVXSectionGuard guard(*Section);
    return AddEachLock(Offset, Count);
}

// The base file answers yes without a test, so OpenFile does not detach it for a lost name and
// ResumeStream goes by the other conditions.
bool TBVXFile::StillNamed() {
    return true;
}

bool TBVXFile::FindLock(int64_t Offset, TBVXFileLock& Lock) {
    TBVXSectionGuard guard(*Section);
    const int32_t i = EntryOfLock(Locks, Offset);
    if (i < 0) return false;
    Lock = Locks[static_cast<size_t>(i)];
    // A byte in a run is reported as the one-byte lock it stands for, not as the whole run. When
    // no lock is found, the caller's Lock is left untouched.
    if (Lock.Each) Lock = EachRun(Offset, Offset);
    return true;
}

// Lets a caller hold the section over several calls, so that no other thread comes between them.
// Each Enter needs its Leave, on failure paths too.
void TBVXFile::Enter() {
    Section->Enter();
}

void TBVXFile::Leave() {
    Section->Leave();
}

// Read this before trying for a lock and pass it to WaitForRelease as Seen. A release that falls
// between the failed attempt and the wait then ends the wait at once.
uint64_t TBVXFile::ReleaseCount() const {
    return Releases.load();
}

// Returns true once the count differs from Seen and false at the deadline; with Seen 7 and the
// count already at 8 it does not sleep. The caller must not hold the file's section, because other
// threads need it to give a lock back.
bool TBVXFile::WaitForRelease(uint64_t Seen, std::chrono::steady_clock::time_point Deadline) {
    std::unique_lock<std::mutex> hand(ReleaseMutex);
    // Must come before the count is looked at, because SignalRelease skips the notification when
    // it sees no waiters.
    ReleaseWaiters.fetch_add(1);
    const bool released =
        ReleaseSignal.wait_until(hand, Deadline, [&] { return Releases.load() != Seen; });
    ReleaseWaiters.fetch_sub(1);
    return released;
}

void TBVXFile::RaiseLastOSError() {
    // Read first, as later calls may change errno.
    const int32_t code = GetLastSystemError();
    std::string text = TrimBlanks(SystemErrorText(code));
    // A code the system has no text for gives an empty string, and the exception then shows the
    // bare number, such as "System error 9999".
    if (text.empty()) text = "System error " + std::to_string(code);
    throw platform::Exception(text);
}

// This and the raisers below add the file's own name and leave the wording to the manager.
// NotRaised follows in case the manager's raiser returns, so the caller does not go on with a
// failed file.
void TBVXFile::RaiseCannotCreate(const std::string& OSError) {
    Manager->RaiseCannotCreate(Name, OSError);
    NotRaised();
}

void TBVXFile::RaiseCannotOpen(const std::string& OSError) {
    Manager->RaiseCannotOpen(Name, OSError);
    NotRaised();
}

void TBVXFile::RaiseAccessDenied() {
    Manager->RaiseAccessDenied(Name);
    NotRaised();
}

void TBVXFile::RaiseCannotRename(const std::string& NewName, const std::string& OSError) {
    Manager->RaiseCannotRename(Name, NewName, OSError);
    NotRaised();
}

void TBVXFile::RaiseCannotDelete(const std::string& OSError) {
    Manager->RaiseCannotDelete(Name, OSError);
    NotRaised();
}

// ---- TBVXFileStream ---------------------------------------------------------

const TBVXFileStream::ClassRef& TBVXFileStream::ClassType() {
    static const ClassRef ref("TBVXFileStream", nullptr,
                              platform::MakeFactory<TBVXFileStream, TBVXFileStream, TBVXFile*>());
    return ref;
}

// The stream does not own the file. The open count, raised by CreateStream or OpenStream, makes
// the manager keep the object until the stream is closed.
TBVXFileStream::TBVXFileStream(TBVXFile* File) : File(File) {}

TBVXFileStream::~TBVXFileStream() {
    if (File == nullptr) return;
    // An exception leaving a destructor would end the program, so everything that may raise stays
    // inside the try.
    try {
        // CloseFile sets the pointer it is given to null, so it gets a local copy; the stream's
        // own File is still needed by ResumeStream before that.
        TBVXFile* file = File;
        // A parked stream is taken back into use first, so that its file's
        // count of parked streams stays right.
        if (Parked && file->Manager != nullptr) file->Manager->ResumeStream(*this, std::string());
        if (file->Manager != nullptr)
            file->Manager->CloseFile(file);
        else
            file->CloseStream();
    } catch (...) {
        // A failure to close or delete cannot be reported from here.
    }
    File = nullptr;
}

int64_t TBVXFileStream::GetPosition() {
    return File->SeekStream(*this, 1, 0);
}

void TBVXFileStream::SetPosition(int64_t position) {
    File->SeekStream(*this, 0, position);
}

int64_t TBVXFileStream::GetSize() {
    return File->GetSize();
}

void TBVXFileStream::SetSize(int64_t size) {
    // Held over both steps so that no other thread moves the size between them; the calls below
    // enter the same section again. With a new size of 100, a position of 150 goes back to 100.
    TBVXSectionGuard guard(*File->Section);
    File->SetSize(size);
    if (GetPosition() > size) SetPosition(size);
}

int64_t TBVXFileStream::Seek(int64_t offset, int32_t origin) {
    return File->SeekStream(*this, origin, offset);
}

int32_t TBVXFileStream::ReadBytes(TBVXBytes& bytes, int32_t offset, int32_t count) {
    // The file takes the count before the offset, the reverse of this method. Both are 32-bit
    // integers, so the compiler would not notice them swapped.
    return File->ReadBytesAt(*this, bytes, count, offset);
}

int32_t TBVXFileStream::Read(void* buffer, int32_t count) {
    return File->ReadAt(*this, buffer, count);
}

int32_t TBVXFileStream::WriteBytes(const TBVXBytes& bytes, int32_t offset, int32_t count) {
    return File->WriteBytesAt(*this, bytes, count, offset);
}

int32_t TBVXFileStream::Write(const void* buffer, int32_t count) {
    return File->WriteAt(*this, buffer, count);
}

std::string TBVXFileStream::GetFileName() const {
    TBVXSectionGuard guard(*File->Section);
    return File->Name;
}

bool TBVXFileStream::GetReadOnly() const {
    TBVXSectionGuard guard(*File->Section);
    return File->OpenedReadOnly;
}

int64_t TBVXFileStream::GetCreated() {
    return File->GetCreated();
}

int64_t TBVXFileStream::GetModified() {
    return File->GetModified();
}

bool TBVXFileStream::SetLock(bool Lock, int64_t Offset, int64_t Length) {
    return Lock ? File->LockRange(Offset, Length) : File->UnlockRange(Offset, Length);
}

bool TBVXFileStream::UnlockRun(int64_t Offset, int64_t Length) {
    return File->UnlockRun(Offset, Length);
}

bool TBVXFileStream::LockEach(int64_t Offset, int32_t Count) {
    return File->LockEach(Offset, Count);
}

uint64_t TBVXFileStream::ReleaseCount() const {
    return File->ReleaseCount();
}

bool TBVXFileStream::WaitForRelease(uint64_t Seen, std::chrono::steady_clock::time_point Deadline) {
    return File->WaitForRelease(Seen, Deadline);
}

void TBVXFileStream::Flush() {
    File->FlushBuffers();
}

void TBVXFileStream::EnterFile() {
    File->Enter();
}

void TBVXFileStream::LeaveFile() {
    File->Leave();
}

// ---- TBVXFileManager --------------------------------------------------------

const TBVXFileManager::ClassRef& TBVXFileManager::ClassType() {
    static const ClassRef ref(
        "TBVXFileManager", nullptr,
        platform::MakeFactory<TBVXFileManager, TBVXFileManager, TBVXEnvironment*>());
    return ref;
}

// The name table is reserved up front and grows in steps. Its entries are pointers, so a file
// object keeps its address when the table moves, and the streams that point to it stay valid.
TBVXFileManager::TBVXFileManager(TBVXEnvironment* Environment)
    : Environment(Environment),
      Section(std::make_unique<TBVXCriticalSection>(TBVXLockRank::lrFileManager,
                                                    "a file manager's section")) {
    FileCapacity = kInitialFileCapacity;
    Files.reserve(static_cast<size_t>(FileCapacity));
}

TBVXFileManager::~TBVXFileManager() {
    // Frees the file objects, so the streams must be gone before the manager: a stream's
    // destructor still reads its file.
    Files.clear();
    FileCount = 0;
}

bool TBVXFileManager::GetExclusiveAccess() {
    return false;
}

// Other methods branch on this. When true, a missing file is an error in OpenFile, a closed file
// keeps its entry and SyncFile has nothing to do; when false, a name absent from the table may
// still exist in the store.
bool TBVXFileManager::GetInMemory() {
    return true;
}

// Used here for the mask in FindFiles. The table search ignores case whatever this answers.
bool TBVXFileManager::GetIgnoreCase() {
    return true;
}

int64_t TBVXFileManager::GetMaxRowFileSize() {
    return kMaxFileSize;
}

int64_t TBVXFileManager::GetMaxFileSize() {
    return kMaxFileSize;
}

// File objects for new entries and for one-off renames and deletes are made through this method,
// as streams are through CreateFileStream.
std::unique_ptr<TBVXFile> TBVXFileManager::CreateFileObject() {
    return std::make_unique<TBVXFile>(this);
}

std::unique_ptr<TBVXFileStream> TBVXFileManager::CreateFileStream(TBVXFile& File) {
    return std::make_unique<TBVXFileStream>(&File);
}

void TBVXFileManager::RaiseFileManagerError(const std::string& Message) {
    RaiseError(TBVXErrorMessage::FileManagerError, {Message});
}

void TBVXFileManager::RaiseCannotCreate(const std::string& Name, const std::string& OSError) {
    RaiseFileManagerError(FormatText("Cannot create file %s (OS Error: %s)", {Name, OSError}));
    NotRaised();
}

void TBVXFileManager::RaiseCannotOpen(const std::string& Name, const std::string& OSError) {
    RaiseFileManagerError(FormatText("Cannot open file %s (OS Error: %s)", {Name, OSError}));
    NotRaised();
}

void TBVXFileManager::RaiseAccessDenied(const std::string& Name) {
    RaiseFileManagerError(FormatText("Access denied to the file %s", {Name}));
    NotRaised();
}

void TBVXFileManager::RaiseNotFound(const std::string& Name) {
    RaiseFileManagerError(FormatText("File %s not found", {Name}));
    NotRaised();
}

void TBVXFileManager::RaiseCannotRename(const std::string& OldName, const std::string& NewName,
                                        const std::string& OSError) {
    RaiseFileManagerError(
        FormatText("Cannot rename the file %s to %s (OS Error: %s)", {OldName, NewName, OSError}));
    NotRaised();
}

void TBVXFileManager::RaiseCannotDelete(const std::string& Name, const std::string& OSError) {
    RaiseFileManagerError(FormatText("Cannot delete the file %s (OS Error: %s)", {Name, OSError}));
    NotRaised();
}

void TBVXFileManager::FindFiles(const std::string& Pattern, bool WithExtensions,
                                TBVXStringsList& List) {
    TBVXSectionGuard guard(*Section);
    const bool ignoreCase = GetIgnoreCase();
    for (const std::unique_ptr<TBVXFile>& file : Files) {
        // The mask is matched against the whole stored name with its folder, though only the file
        // name part goes into the list.
        if (!MatchMask(file->Name, Pattern, 0, !ignoreCase)) continue;
        std::string name;
        PathFileNamePart(file->Name, name);
        if (!WithExtensions) {
            std::string bare;
            // The empty extension argument means that whatever extension there is goes: "/d/a.txt"
            // is listed as "a".
            RemoveFileExtension(name, std::string(), bare);
            name = bare;
        }
        List.Add(name);
    }
}

bool TBVXFileManager::FileExists(const std::string& Name) {
    TBVXSectionGuard guard(*Section);
    return FindFileObject(Name) != nullptr;
}

int64_t TBVXFileManager::GetFileCreated(const std::string& Name) {
    TBVXSectionGuard guard(*Section);
    TBVXFile* file = FindFileObject(Name);
    return file == nullptr ? 0 : file->GetCreated();
}

int64_t TBVXFileManager::GetFileModified(const std::string& Name) {
    TBVXSectionGuard guard(*Section);
    TBVXFile* file = FindFileObject(Name);
    return file == nullptr ? 0 : file->GetModified();
}

// The table holds whole names and no folders, so the folder operations here have nothing to look
// up or change and report success.
bool TBVXFileManager::DirectoryExists(const std::string& /*Name*/) {
    return true;
}

bool TBVXFileManager::CreateDirectory(const std::string& /*Name*/) {
    return true;
}

bool TBVXFileManager::RemoveDirectory(const std::string& /*Name*/) {
    return true;
}

void TBVXFileManager::SyncFolder(const std::string& /*FileName*/) {}

void TBVXFileManager::SyncFile(const std::string& Name) {
    if (GetInMemory()) return;
    {
        // A file open in the process is flushed through its object, however
        // it was opened.
        TBVXSectionGuard guard(*Section);
        TBVXFile* Open = FindFileObject(Name);
        if (Open && Open->OpenCount > 0) {
            Open->FlushBuffers();
            return;
        }
    }
    // The section was left at the end of the block above. A file that does not exist is passed
    // over without an error; an existing one is opened for the flush and closed when Stream goes
    // out of scope.
    if (!FileExists(Name)) return;
    std::unique_ptr<TBVXFileStream> Stream = OpenFile(Name, false, true, false);
    Stream->Flush();
}

// The pointer is good only while the manager's section is held, since a close or delete by another
// thread may free the object.
TBVXFile* TBVXFileManager::FindFileObject(const std::string& Name) {
    bool found = false;
    const int32_t i = SearchFiles(Files, Name, found);
    return found ? Files[static_cast<size_t>(i)].get() : nullptr;
}

bool TBVXFileManager::MatchFileMask(std::string_view Name, std::string_view Mask, bool IgnoreCase,
                                    bool SingleWildcard) {
    // Greedy scan with one backtrack point: the latest '*' swallows one more
    // character whenever the rest fails to match.
    size_t t = 0;
    size_t p = 0;
    size_t starP = std::string_view::npos;
    size_t starT = 0;
    while (t < Name.size()) {
        // The star is tested first, so a '*' that occurs in the name cannot use up the mask's star
        // as an ordinary character. The star starts out matching nothing.
        if (p < Mask.size() && Mask[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < Mask.size() && ((SingleWildcard && Mask[p] == '?') ||
                                       SameFileChar(Name[t], Mask[p], IgnoreCase))) {
            ++t;
            ++p;
        } else if (starP != std::string_view::npos) {
            // For the name "aab" and the mask "*ab", the second 'a' fails against 'b'. The star
            // then takes the first 'a', the scan starts again at the second, and "ab" matches.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < Mask.size() && Mask[p] == '*') ++p;
    // The name is used up, so the mask matches only if nothing but stars was left: "ab" fits "ab*"
    // but not "abc".
    return p == Mask.size();
}

std::unique_ptr<TBVXFileStream> TBVXFileManager::CreateFile(const std::string& Name, bool Exclusive,
                                                            bool Temporary, bool Hidden) {
    TBVXSectionGuard guard(*Section);
    bool found = false;
    const int32_t i = SearchFiles(Files, Name, found);
    // After a successful detach the old entry is gone from place i, which is then the right place
    // for the new file. Otherwise the entry is used again, provided that no stream is open on it.
    if (found && !DetachParked(i)) {
        TBVXFile* file = Files[static_cast<size_t>(i)].get();
        if (file->OpenCount != 0) RaiseAccessDenied(Name);
        file->Exclusive = Exclusive;
        file->Temporary = Temporary;
        file->Hidden = Hidden;
        return file->CreateStream();
    }
    std::unique_ptr<TBVXFile> file = CreateFileObject();
    file->Name = Name;
    file->Exclusive = Exclusive;
    file->Temporary = Temporary;
    file->Hidden = Hidden;
    // Made before the table is touched, so a failure leaves no entry behind. The stream is
    // declared after the file and is thus destroyed before it if a later step throws.
    std::unique_ptr<TBVXFileStream> stream = file->CreateStream();
    if (FileCount >= FileCapacity) {
        FileCapacity = RoundUpToMultiple(FileCount + 1, kFileCapacityStep);
        Files.reserve(static_cast<size_t>(FileCapacity));
    }
    Files.insert(Files.begin() + i, std::move(file));
    ++FileCount;
    return stream;
}

std::unique_ptr<TBVXFileStream> TBVXFileManager::OpenFile(const std::string& Name, bool Exclusive,
                                                          bool ReadOnly, bool Hidden) {
    TBVXSectionGuard guard(*Section);
    bool found = false;
    const int32_t i = SearchFiles(Files, Name, found);
    // A file held only by parked streams leaves the table for an exclusive
    // open, and when its name names another file by now (another process
    // replaced it); a memory file's bytes live in its object, so it stays.
    if (found) {
        TBVXFile* file = Files[static_cast<size_t>(i)].get();
        // Detaching clears found, and the code below goes on as if the name had no entry; i is
        // still the place to insert it.
        if (file->OpenCount > 0 && file->OpenCount == file->ParkedCount &&
            ((Exclusive && !GetInMemory()) || !file->StillNamed()))
            found = !DetachParked(i);
    }
    if (found) {
        TBVXFile* file = Files[static_cast<size_t>(i)].get();
        // Without open streams the settings of the last use no longer count, so this opener sets
        // whether the file is exclusive and hidden.
        if (file->OpenCount == 0) {
            file->Exclusive = Exclusive;
            file->Hidden = Hidden;
            return file->OpenStream(ReadOnly);
        }
        // Sharing needs both sides to agree: neither the present holders nor the new opener may
        // want the file alone. Parked streams still count as open here.
        if (file->Exclusive || Exclusive) RaiseAccessDenied(Name);
        return file->OpenStream(ReadOnly);
    }
    if (GetInMemory()) RaiseNotFound(Name);
    std::unique_ptr<TBVXFile> file = CreateFileObject();
    file->Name = Name;
    file->Exclusive = Exclusive;
    file->Hidden = Hidden;
    std::unique_ptr<TBVXFileStream> stream = file->OpenStream(ReadOnly);
    if (FileCount >= FileCapacity) {
        FileCapacity = RoundUpToMultiple(FileCount + 1, kFileCapacityStep);
        Files.reserve(static_cast<size_t>(FileCapacity));
    }
    Files.insert(Files.begin() + i, std::move(file));
    ++FileCount;
    return stream;
}

// The caller's pointer is cleared first, so closing through it again does nothing.
void TBVXFileManager::CloseFile(TBVXFile*& File) {
    TBVXFile* file = File;
    File = nullptr;
    if (file == nullptr) return;
    TBVXSectionGuard guard(*Section);
    bool found = false;
    const int32_t i = SearchFiles(Files, file->Name, found);
    // The name alone is not enough: after a detach, another file may stand in the table under the
    // same name, and its count must not be touched.
    if (!found || Files[static_cast<size_t>(i)].get() != file) {
        // Not in the table (a stream given out while its file was being
        // entered, or a detached file): nothing but this stream's count to
        // give back; a detached file goes with its last stream.
        if (file->OpenCount > 0) file->CloseStream();
        if (file->Detached && file->OpenCount == 0) {
            // DetachedFiles owns the object, so this erase frees it; file must not be used
            // afterwards.
            auto at = std::find_if(
                DetachedFiles.begin(), DetachedFiles.end(),
                [file](const std::unique_ptr<TBVXFile>& F) { return F.get() == file; });
            if (at != DetachedFiles.end()) DetachedFiles.erase(at);
        }
        return;
    }
    if (file->OpenCount <= 0) return;
    file->CloseStream();
    if (file->OpenCount != 0) return;
    // The local owner keeps the object alive through DeleteFromStore and frees it on return, or
    // while a failure passes through.
    if (file->Temporary) {
        // Out of the table even when the delete fails, so the name is free.
        std::unique_ptr<TBVXFile> owned = std::move(Files[static_cast<size_t>(i)]);
        Files.erase(Files.begin() + i);
        --FileCount;
        owned->DeleteFromStore();
        return;
    }
    // With an outside store shared with others, the entry goes with its last stream and the next
    // open makes a new object. A memory file, or a manager with exclusive access, keeps it.
    if (!GetInMemory() && !GetExclusiveAccess()) {
        Files.erase(Files.begin() + i);
        --FileCount;
    }
}

void TBVXFileManager::RenameFile(const std::string& OldName, const std::string& NewName) {
    TBVXSectionGuard guard(*Section);
    bool taken = false;
    const int32_t at = SearchFiles(Files, NewName, taken);
    // The new name must be free. A file there that is held only by parked streams gives way, which
    // may shift the table, so the old name is searched for after this.
    if (taken && !DetachParked(at)) RaiseAccessDenied(NewName);
    bool found = false;
    const int32_t i = SearchFiles(Files, OldName, found);
    if (found) {
        // Parked streams follow their file to its new name; their owners
        // see the name change when they take them back.
        TBVXFile* file = Files[static_cast<size_t>(i)].get();
        if (file->OpenCount != file->ParkedCount) RaiseAccessDenied(OldName);
        // Done before the table changes, so a failed rename leaves the entry where it was.
        file->RenameTo(NewName);
        std::unique_ptr<TBVXFile> owned = std::move(Files[static_cast<size_t>(i)]);
        Files.erase(Files.begin() + i);
        bool again = false;
        // Searched again because taking the entry out moved the others. Renaming "a" to "c" among
        // "a", "b", "d" gives place 1 after the removal, where it would have been 2 before.
        const int32_t j = SearchFiles(Files, NewName, again);
        Files.insert(Files.begin() + j, std::move(owned));
        return;
    }
    if (GetInMemory()) RaiseNotFound(OldName);
    // The file is in the store but not open here, so an object outside the table carries the name
    // for this one operation.
    std::unique_ptr<TBVXFile> transient = CreateFileObject();
    transient->Name = OldName;
    transient->RenameTo(NewName);
}

void TBVXFileManager::DeleteFile(const std::string& Name) {
    TBVXSectionGuard guard(*Section);
    bool found = false;
    const int32_t i = SearchFiles(Files, Name, found);
    if (found) {
        TBVXFile* file = Files[static_cast<size_t>(i)].get();
        if (file->OpenCount != file->ParkedCount) RaiseAccessDenied(Name);
        // Before the entry goes, so that a failed delete leaves the table unchanged.
        file->DeleteFromStore();
        // Parked streams still point to the object, so with any of them it moves to the detached
        // list. Without streams the erase frees it.
        if (!DetachParked(i)) {
            Files.erase(Files.begin() + i);
            --FileCount;
        }
        return;
    }
    if (GetInMemory()) RaiseNotFound(Name);
    std::unique_ptr<TBVXFile> transient = CreateFileObject();
    transient->Name = Name;
    transient->DeleteFromStore();
}

bool TBVXFileManager::DetachParked(int32_t I) {
    TBVXFile* file = Files[static_cast<size_t>(I)].get();
    if (file->OpenCount == 0 || file->OpenCount != file->ParkedCount) return false;
    file->Detached = true;
    DetachedFiles.push_back(std::move(Files[static_cast<size_t>(I)]));
    Files.erase(Files.begin() + I);
    --FileCount;
    return true;
}

// Parking leaves OpenCount as it is, so the file object stays. Parking twice counts once; false
// means the limit is reached or the stream has no file, and its owner should close it as usual.
bool TBVXFileManager::ParkStream(TBVXFileStream& Stream) {
    TBVXSectionGuard guard(*Section);
    if (Stream.Parked) return true;
    if (Stream.File == nullptr || ParkedStreams >= kMaxParkedStreams) return false;
    Stream.Parked = true;
    ++Stream.File->ParkedCount;
    ++ParkedStreams;
    return true;
}

bool TBVXFileManager::ResumeStream(TBVXFileStream& Stream, const std::string& Name) {
    TBVXSectionGuard guard(*Section);
    TBVXFile* file = Stream.File;
    if (!Stream.Parked || file == nullptr) return false;
    // The counts are put right whatever the answer turns out to be, so the stream is in use again
    // even when the result is false.
    Stream.Parked = false;
    --file->ParkedCount;
    --ParkedStreams;
    // True only if the stream still stands for Name: its file was not detached, not renamed
    // meanwhile, and the name still leads to it. The comparison is exact, so a change of case
    // alone gives false.
    return !file->Detached && file->Name == Name && file->StillNamed();
}

// ---- paths ------------------------------------------------------------------

bool IsRelativePath(const std::string& Path) {
    // A leading separator or a drive form such as "C:\" or "C:/" makes a path absolute. An empty
    // path counts as relative.
    if (!Path.empty() && IsSeparator(Path[0])) return false;
    return Path.find(":\\") == std::string::npos && Path.find(":/") == std::string::npos;
}

void PathDirectoryPart(const std::string& Path, std::string& Result) {
    const size_t sep = LastSeparator(Path);
    // Without a separator the whole text is returned, as it is by PathFileNamePart. "/a/b.txt"
    // gives "/a", and "/b" gives an empty text.
    Result = sep == std::string::npos ? Path : Path.substr(0, sep);
}

void PathFileNamePart(const std::string& Path, std::string& Result) {
    const size_t sep = LastSeparator(Path);
    Result = sep == std::string::npos ? Path : Path.substr(sep + 1);
}

void FileExtensionPart(const std::string& Name, std::string& Result) {
    const size_t dot = ExtensionDot(Name);
    Result = dot == std::string::npos ? std::string() : Name.substr(dot);
}

// Ext is compared with its dot and ignoring case: ".TXT" takes the end off "a.txt", while ".dat"
// leaves the name whole. An empty Ext removes whatever extension there is.
void RemoveFileExtension(const std::string& Name, const std::string& Ext, std::string& Result) {
    const size_t dot = ExtensionDot(Name);
    if (dot != std::string::npos &&
        (Ext.empty() || SameTextCI(std::string_view(Name).substr(dot), Ext)))
        Result = Name.substr(0, dot);
    else
        Result = Name;
}

void ChangeFileExtension(const std::string& Name, const std::string& NewExt, std::string& Result) {
    const size_t dot = ExtensionDot(Name);
    // A name without an extension is returned unchanged; NewExt is not added to it.
    Result = dot == std::string::npos ? Name : Name.substr(0, dot) + NewExt;
}

void ReplaceFileExtension(const std::string& Name, const std::string& OldExt,
                          const std::string& NewExt, std::string& Result) {
    const std::string trimmed = TrimBlanks(Name);
    std::string ext;
    FileExtensionPart(Name, ext);
    // Replacing ".txt" by ".bak" turns "a.txt" into "a.bak", but "a.dat" into "a.dat.bak", as
    // another extension is taken for part of the name.
    if (!OldExt.empty() && SameTextCI(ext, OldExt))
        ChangeFileExtension(trimmed, NewExt, Result);
    else
        Result = trimmed + NewExt;
}

void IncludeTrailingBackslash(const std::string& Path, std::string& Result) {
    const std::string trimmed = TrimBlanks(Path);
    // An empty path stays empty; a separator added to it would name the root folder.
    if (trimmed.empty())
        Result.clear();
    else if (IsSeparator(trimmed.back()))
        Result = trimmed;
    else
        Result = trimmed + '/';
}

void ExcludeTrailingBackslash(const std::string& Path, std::string& Result) {
    std::string trimmed = TrimBlanks(Path);
    // Takes off one separator at most: "/a//" becomes "/a/", and "/" becomes empty.
    if (!trimmed.empty() && IsSeparator(trimmed.back())) trimmed.pop_back();
    Result = trimmed;
}

}  // namespace dbengine
