// The lock manager: session slots and object locks by kind in a lock file,
// with bounded retries and the read-only fallback of an unwritable folder.
#include "dbengine/foundation/lockfile.h"

#include <chrono>

#include "dbengine/catalog/configobjects.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"

namespace dbengine {

namespace {

// Coordinates sessions that share a lock file by locking byte ranges in it, so the ranges and not
// the file's contents carry the state. Activate opens the file and claims a session number, which
// then selects the byte this session uses in object locks; Deactivate gives both back. LockObject
// and UnlockObject decide by kind whether a lock is needed, go through the byte or range helpers,
// and record the outcome on the object. Acquisition ends in LockWithRetries, which bounds the
// waiting. Read-only and internal owners skip the file, and the helpers then report success.
constexpr int32_t kMaxSessions = 4096;

}  // namespace

// Only stores the two pointers, which the destructor does not free; no file is touched until
// Activate.
TBVXLockManager::TBVXLockManager(TBVXLockableConfigObject* AOwner, TBVXFileManager* AFileManager)
    : Owner(AOwner), FileManager(AFileManager) {}

TBVXLockManager::~TBVXLockManager() {
    // The slot number lives in the subclass, which deactivates in its own
    // destructor; here only a stream still open is given back.
    try {
        Stream.reset();
    } catch (...) {
    }
    Active = false;
}

std::string TBVXLockManager::GetLockFileName() {
    return LockFileName;
}

void TBVXLockManager::RaiseMaxSessionsError(int32_t MaxSessions) {
    RaiseError(TBVXErrorMessage::MaximumSessions, {std::to_string(MaxSessions)});
}

// With this bound, slots 1 to 4096 occupy bytes 0 to 4095 of the lock file.
int32_t TBVXLockManager::GetMaxSessions() {
    return kMaxSessions;
}

void TBVXLockManager::OpenLockFile() {
    if (Owner->Internal) return;
    const std::string name = GetLockFileName();
    if (FileManager->FileExists(name)) {
        Stream = FileManager->OpenFile(name, false, false, true);
        // An owner that is already read-only stays so even when its lock file opens writable.
        if (!Owner->ReadOnly) Owner->SetReadOnly(Stream->GetReadOnly());
        return;
    }
    try {
        Stream = FileManager->CreateFile(name, false, false, true);
    } catch (const std::exception&) {
        // A folder where nothing can be created: the owner is used read-only
        // and every later lock takes the bypass.
        Stream.reset();
        Owner->SetReadOnly(true);
    }
}

void TBVXLockManager::CloseLockFile() {
    Stream.reset();
}

// Takes the lowest free slot by trying each in turn without waiting. Under the owner bypass the
// first try succeeds, so the session gets number 1 with nothing locked.
void TBVXLockManager::AllocateSessionSlot() {
    const int32_t maxSessions = GetMaxSessions();
    for (int32_t n = 1; n <= maxSessions; ++n) {
        if (LockSessionSlot(n)) {
            SetSessionID(n);
            return;
        }
    }
    RaiseMaxSessionsError(maxSessions);
}

void TBVXLockManager::ReleaseSessionSlot() {
    UnlockSessionSlot(GetSessionID());
}

bool TBVXLockManager::LockSessionSlot(int32_t SessionID) {
    if (OwnerBypass()) return true;
    if (!Stream || SessionID < 1) return false;
    // Session numbers start at 1 and file offsets at 0, so session 3 locks byte 2.
    return Stream->SetLock(true, int64_t{SessionID} - 1, 1);
}

bool TBVXLockManager::UnlockSessionSlot(int32_t SessionID) {
    if (OwnerBypass()) return true;
    if (!Stream || SessionID < 1) return false;
    return Stream->SetLock(false, int64_t{SessionID} - 1, 1);
}

// Locks one byte for this session within the kind's region, so sessions with different numbers do
// not collide with each other. With an offset of 5000 and session 3, the byte is 5002.
bool TBVXLockManager::LockObjectByte(TBVXLockableConfigObject& Object, uint8_t Kind,
                                     int32_t Timeout) {
    if (ObjectBypass(Object)) return true;
    return LockWithRetries(Object, Kind, Timeout,
                           Object.LockOffset(Kind) + int64_t{GetSessionID()} - 1, 1);
}

bool TBVXLockManager::UnlockObjectByte(TBVXLockableConfigObject& Object, uint8_t Kind) {
    if (ObjectBypass(Object)) return true;
    if (!Stream) return false;
    return Stream->SetLock(false, Object.LockOffset(Kind) + int64_t{GetSessionID()} - 1, 1);
}

// Locks the kind's whole region, which fails while another session holds a byte inside it.
bool TBVXLockManager::LockObjectRange(TBVXLockableConfigObject& Object, uint8_t Kind,
                                      int32_t Timeout) {
    if (ObjectBypass(Object)) return true;
    return LockWithRetries(Object, Kind, Timeout, Object.LockOffset(Kind), Object.LockLength(Kind));
}

bool TBVXLockManager::UnlockObjectRange(TBVXLockableConfigObject& Object, uint8_t Kind) {
    if (ObjectBypass(Object)) return true;
    if (!Stream) return false;
    return Stream->SetLock(false, Object.LockOffset(Kind), Object.LockLength(Kind));
}

// Opening comes first because it can turn the owner read-only, which decides whether the slot is
// really locked. A session that already has a number asks for that same slot again. On failure the
// file is closed and Active stays false, so a later call starts afresh.
void TBVXLockManager::Activate() {
    if (Active) return;
    try {
        OpenLockFile();
        const int32_t held = GetSessionID();
        if (held != 0)
            LockSessionSlot(held);
        else
            AllocateSessionSlot();
    } catch (...) {
        CloseLockFile();
        throw;
    }
    Active = true;
}

void TBVXLockManager::Deactivate() {
    if (!Active) return;
    // The slot must be released before the stream goes, since unlocking needs the open file.
    ReleaseSessionSlot();
    CloseLockFile();
    Active = false;
}

void TBVXLockManager::DeleteLockFile() {
    if (Owner->Internal) return;
    try {
        // Our own handle has to be closed before the file is deleted.
        Deactivate();
        FileManager->DeleteFile(GetLockFileName());
    } catch (const std::exception&) {
        // A file still in use elsewhere stays; nothing depends on its removal.
    }
}

void TBVXLockManager::SetLockFileName(const std::string& Name) {
    // While active, the open stream belongs to the old name, so a new name is ignored.
    if (Active) return;
    LockFileName = Name;
}

// Returns true only when this call newly took the lock, false when none was needed, and raises
// when it could not be had. Under a bypass the state is still recorded although no byte was
// locked.
bool TBVXLockManager::LockObject(TBVXLockableConfigObject& Object, uint8_t Kind, int32_t Timeout) {
    switch (Kind) {
        case LOCK_SHARED:
            if (Object.HoldsLock(LOCK_SHARED)) return false;
            // Shared and exclusive are not converted into each other: asking for one while holding
            // the other raises.
            if (Object.HoldsLock(LOCK_EXCLUSIVE)) Object.RaiseCannotLock(Kind);
            if (!LockObjectByte(Object, Kind, Timeout)) Object.RaiseCannotLock(Kind);
            break;
        case LOCK_EXCLUSIVE:
            if (Object.HoldsLock(LOCK_EXCLUSIVE) || Object.HoldsLock(LOCK_SHARED))
                Object.RaiseCannotLock(Kind);
            if (!LockObjectRange(Object, Kind, Timeout)) Object.RaiseCannotLock(Kind);
            break;
        case LOCK_READ:
            if (Object.ReadCovered()) return false;
            if (!LockObjectByte(Object, Kind, Timeout)) Object.RaiseCannotLock(Kind);
            break;
        case LOCK_WRITE:
            // A write lock is taken only at transaction depth 1; outside a transaction or in a
            // nested one the answer is false.
            if (Object.ReadOnly || Object.HoldsLock(LOCK_EXCLUSIVE) || Object.LockCount != 1 ||
                Object.HoldsLock(LOCK_WRITE))
                return false;
            if (!LockObjectRange(Object, Kind, Timeout)) Object.RaiseCannotLock(Kind);
            break;
        case LOCK_TRANSACTION:
            if (Object.ReadOnly || Object.HoldsLock(LOCK_EXCLUSIVE)) return false;
            // The count rises even when the lock is already held, so nested transactions share one
            // range lock. Two calls give counts 1 and 2, and only the first locks.
            Object.IncLockCount();
            if (Object.HoldsLock(LOCK_TRANSACTION)) return false;
            if (!LockObjectRange(Object, Kind, Timeout)) {
                // Takes back the increment above, so that a failed attempt leaves the depth
                // unchanged.
                Object.DecLockCount();
                Object.RaiseCannotLock(Kind);
            }
            break;
        default:
            return false;
    }
    Object.SetLockState(Kind);
    return true;
}

void TBVXLockManager::UnlockObject(TBVXLockableConfigObject& Object, uint8_t Kind) {
    const auto release = [&](bool Done) {
        // Raising before the state is cleared keeps the object marked as locked when the unlock
        // failed.
        if (!Done) Object.RaiseCannotUnlock(Kind);
        Object.ClearLockState(Kind);
    };
    const bool writable = !Object.ReadOnly && !Object.HoldsLock(LOCK_EXCLUSIVE);
    switch (Kind) {
        case LOCK_SHARED:
            if (Object.HoldsLock(LOCK_SHARED)) release(UnlockObjectByte(Object, Kind));
            break;
        case LOCK_EXCLUSIVE:
            if (Object.HoldsLock(LOCK_EXCLUSIVE)) release(UnlockObjectRange(Object, Kind));
            break;
        case LOCK_READ:
            if (writable && Object.HoldsLock(LOCK_READ)) release(UnlockObjectByte(Object, Kind));
            break;
        case LOCK_WRITE:
            if (writable && Object.HoldsLock(LOCK_WRITE)) release(UnlockObjectRange(Object, Kind));
            break;
        case LOCK_TRANSACTION:
            // Mirrors LockObject, which does not count transactions on read-only or exclusively
            // locked objects.
            if (!writable) break;
            // Tested before the decrement: at count 2 only the count falls, at count 1 the range
            // is released as well.
            if (Object.HoldsLock(LOCK_TRANSACTION) && Object.LockCount == 1)
                release(UnlockObjectRange(Object, Kind));
            Object.DecLockCount();
            break;
        default:
            break;
    }
}

bool TBVXLockManager::OwnerBypass() const {
    return Owner->ReadOnly || Owner->Internal;
}

bool TBVXLockManager::ObjectBypass(const TBVXLockableConfigObject& Object) const {
    return OwnerBypass() || Object.Internal || Object.Temporary;
}

namespace {

// Kept per thread, so that one thread's flag does not end another thread's waits.
const std::atomic<bool>*& LockWaitAbandonFlag() {
    thread_local const std::atomic<bool>* Flag = nullptr;
    return Flag;
}

std::atomic<int64_t>& RetryWaitsRunOut() {
    static std::atomic<int64_t> Count{0};
    return Count;
}

}  // namespace

// Applies to the calling thread only. The flag is read through this pointer during later waits, so
// it must outlive them or be replaced with nullptr.
void AbandonLockWaitsWhen(const std::atomic<bool>* Flag) {
    LockWaitAbandonFlag() = Flag;
}

int64_t LockRetryWaitsRunOut() {
    return RetryWaitsRunOut().load();
}

// Allows one try plus count full waits, each followed by another try. With count 3 and wait 100,
// tries fall at about 0, 100, 200 and 300 ms before it gives up.
bool TBVXLockManager::LockWithRetries(TBVXLockableConfigObject& Object, uint8_t Kind,
                                      int32_t Timeout, int64_t Offset, int64_t Length) {
    // Without an open file nothing can be locked; waiting would not change that.
    if (!Stream) return false;
    const int32_t count = Object.LockRetryCount(Kind);
    const int32_t wait = Object.LockRetryWait(Kind);
    int64_t attempts = 0;
    int64_t waited = 0;
    for (;;) {
        // Read before the try, so that a release arriving between a failed try and the wait is
        // still noticed.
        uint64_t seen = Stream->ReleaseCount();
        if (Stream->SetLock(true, Offset, Length)) return true;
        ++attempts;
        if (attempts > count) return false;
        // A timeout of -1 sets no time limit, and 0 gives up after the first failed try. The check
        // runs only between waits: with timeout 150 and wait 100, it stops after 200 ms.
        if (Timeout != -1 && waited >= Timeout) return false;
        const std::atomic<bool>* Abandon = LockWaitAbandonFlag();
        // Looked at only after a failed try, so a free lock is still taken and a wait in progress
        // runs to its end first.
        if (Abandon && Abandon->load()) return false;
        // A holder that is another session of this process gives the lock
        // back within microseconds: every release of this file's locks in
        // the process ends the wait with another try. Only a wait that runs
        // its whole length counts towards the retries and the timeout, so
        // the bounds stay those of plain sleeps, and a holder in another
        // process is waited for as before.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(wait < 0 ? 0 : wait);
        // The deadline is fixed before this loop, so repeated early wake-ups do not lengthen the
        // wait.
        while (Stream->WaitForRelease(seen, deadline)) {
            seen = Stream->ReleaseCount();
            if (Stream->SetLock(true, Offset, Length)) return true;
        }
        RetryWaitsRunOut().fetch_add(1);
        waited += wait;
    }
}

}  // namespace dbengine
