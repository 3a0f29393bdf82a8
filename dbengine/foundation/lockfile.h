// The lock file of a configuration or a database and the lock manager through
// which one session holds its slot in it and locks objects by kind.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "dbengine/foundation/lockkinds.h"
#include "platform/system/object.h"

namespace dbengine {

class TBVXFileManager;
class TBVXFileStream;
class TBVXLockableConfigObject;

// TBVXLockManager: one session's use of one lock file. Nothing is ever
// written into a lock file; only the byte-range locks on it carry meaning.
// Bytes 0..4095 are the session slots (slot n holds byte n - 1); every
// lockable object has its regions beyond them (its LockOffset/LockLength).
// A shared or read lock takes the session's own byte of the object's region,
// an exclusive, write or transaction lock the whole region.
//
// The session slot number lives in the subclass (GetSessionID/SetSessionID),
// which also puts the owner's folder in front of the file name.
//
// Ownership: Owner and FileManager are borrowed and outlive the manager; the
// manager owns Stream while active. A subclass's destructor calls Deactivate
// (the slot number it keeps is gone by the time the base is destroyed; the
// base's destructor then only closes a stream still open).
// Threading: one session, one thread at a time; no lock of its own. Managers
// of one process share the file through the file manager, whose range locks
// decide between them exactly as between processes. Waits last the object's
// retry wait, bounded by its retry count and the caller's timeout; a wait
// ends early with another try whenever a session of this process gives back
// a lock of the file, and only waits that run their whole length count.
// Failures: error 504 when every slot is taken; the object's errors 300 and
// 301 for a refused lock or unlock; file errors while opening an existing
// lock file pass to the caller of Activate. A lock file that cannot be made,
// or only opened read-only, makes the owner read-only instead.
//
// The virtual operations are declared in their slot order.
class TBVXLockManager : public platform::TObject {
  public:
    TBVXLockManager(const TBVXLockManager&) = delete;
    TBVXLockManager& operator=(const TBVXLockManager&) = delete;
    // Closes the stream when still active; raises nothing.
    ~TBVXLockManager() override;

    // ---- fields, in order ----
    TBVXLockableConfigObject* Owner = nullptr;  // the configuration or the database
    TBVXFileManager* FileManager = nullptr;
    std::string LockFileName = "bvx.lock";
    std::unique_ptr<TBVXFileStream> Stream;  // while active (nullptr for an Internal owner)
    bool Active = false;

    // ---- virtual operations, in slot order ----
    // The full file name; LockFileName here.
    virtual std::string GetLockFileName();
    // The session slot number, 0 while none is held.
    virtual int32_t GetSessionID() = 0;
    virtual void SetSessionID(int32_t Value) = 0;
    // Error 504 naming the maximum.
    [[noreturn]] virtual void RaiseMaxSessionsError(int32_t MaxSessions);
    virtual int32_t GetMaxSessions();  // 4096
    // Opens the file, or creates it; see the class comment for read-only owners.
    virtual void OpenLockFile();
    virtual void CloseLockFile();
    // The lowest free slot, stored with SetSessionID; error 504 when none.
    virtual void AllocateSessionSlot();
    virtual void ReleaseSessionSlot();
    // Byte SessionID - 1, one attempt; true without the file when the owner
    // is ReadOnly or Internal.
    virtual bool LockSessionSlot(int32_t SessionID);
    virtual bool UnlockSessionSlot(int32_t SessionID);
    // The session's byte of the object's region for Kind, tried up to the
    // object's retry count + 1 times, its retry wait apart, and no longer
    // than Timeout milliseconds (-1: no limit; 0: one attempt). true without
    // the file when the owner is ReadOnly or Internal or the object Internal
    // or Temporary.
    virtual bool LockObjectByte(TBVXLockableConfigObject& Object, uint8_t Kind, int32_t Timeout);
    virtual bool UnlockObjectByte(TBVXLockableConfigObject& Object, uint8_t Kind);
    // The object's whole region for Kind, with the same retries.
    virtual bool LockObjectRange(TBVXLockableConfigObject& Object, uint8_t Kind, int32_t Timeout);
    virtual bool UnlockObjectRange(TBVXLockableConfigObject& Object, uint8_t Kind);
    // Create(Owner, FileManager) is the constructor below.
    // Opens the file and takes a slot: the number set before (a database
    // takes the session's number of the configuration), else the lowest free
    // one. Closes the file again when that raises.
    virtual void Activate();
    // Releases the slot and closes the file; the slot number stays stored.
    virtual void Deactivate();
    // Unless the owner is Internal: Deactivate, then deletes the file; every
    // error is swallowed.
    virtual void DeleteLockFile();

    // ---- non-virtual operations ----
    // Ignored while active.
    void SetLockFileName(const std::string& Name);
    // Takes a lock of Kind on Object for this session. true when this call
    // took a new lock (the caller owes one UnlockObject), false when none was
    // needed; the object's error 300 when the lock cannot be had (its state
    // unchanged). Transaction locks nest through the object's LockCount and
    // only the outermost touches the file; a write lock is taken only inside
    // a transaction lock of nesting depth 1.
    bool LockObject(TBVXLockableConfigObject& Object, uint8_t Kind, int32_t Timeout);
    // Releases the session's lock of Kind on Object if it holds one; error
    // 301 (the state bit stays set) when the file refuses.
    void UnlockObject(TBVXLockableConfigObject& Object, uint8_t Kind);

  protected:
    // Create: LockFileName "bvx.lock", inactive, no stream.
    TBVXLockManager(TBVXLockableConfigObject* AOwner, TBVXFileManager* AFileManager);

  private:
    // The owner takes the bypass (no file is touched).
    bool OwnerBypass() const;
    bool ObjectBypass(const TBVXLockableConfigObject& Object) const;
    // The retry loop of the byte and range forms.
    bool LockWithRetries(TBVXLockableConfigObject& Object, uint8_t Kind, int32_t Timeout,
                         int64_t Offset, int64_t Length);
};

// Ends this thread's lock waits early: once *Flag is set, a lock that cannot
// be had at once is refused as a wait that ran out is, instead of waited
// for. A server's connection thread passes its Terminated flag, so that a
// stopping server does not wait out its clients' requests. nullptr: waits
// run their whole course.
void AbandonLockWaitsWhen(const std::atomic<bool>* Flag);

// How many lock retry waits of this process have run their whole length
// (the holder kept the lock through all of it): a measure of waiting on
// holders that do not let go soon, or that live in another process.
int64_t LockRetryWaitsRunOut();

}  // namespace dbengine
