// Test doubles of the lock-file and log tests: a configuration root, lockable
// objects with short retries, a user with its lock region, a lock manager and
// a log manager that keep what their session subclasses will, and memory
// files that count lock attempts and can refuse writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockfile.h"
#include "dbengine/foundation/logfile.h"
#include "dbengine/foundation/tests/test_support.h"
#include "platform/system/paths.h"

namespace dbengine::testing {

// A lockable class whose retry count and wait can be lowered, so that a
// refused lock gives up after a few attempts; -1 keeps the class's own.
template <class Base>
class TQuickRetry : public Base {
  public:
    using Base::Base;

    int32_t RetryCount = -1;
    int32_t RetryWait = -1;

    int32_t LockRetryCount(uint8_t Kind) const override {
        return RetryCount >= 0 ? RetryCount : Base::LockRetryCount(Kind);
    }
    int32_t LockRetryWait(uint8_t Kind) const override {
        return RetryWait >= 0 ? RetryWait : Base::LockRetryWait(Kind);
    }
};

// The configuration root made on its own.
class TLockTestConfigBase : public TBVXConfig {
  public:
    TLockTestConfigBase() = default;
};
using TLockTestConfig = TQuickRetry<TLockTestConfigBase>;

using TTestLog = TQuickRetry<TBVXLog>;

// A configuration user with lock number Number: shared and exclusive locks
// on its 4096-byte region at 12290 + (Number - 1) * 4096.
class TTestUserBase : public TBVXLockableConfigObject {
  public:
    TTestUserBase(TBVXConfig* ARoot, const std::string& AName, int32_t ANumber)
        : TBVXLockableConfigObject(ARoot), Number(ANumber) {
        Name = AName;
    }

    int32_t Number;

    std::string GetTypeName() const override { return "user"; }
    int64_t LockOffset(uint8_t Kind) const override {
        return (Kind == LOCK_SHARED || Kind == LOCK_EXCLUSIVE)
                   ? 12290 + (int64_t{Number} - 1) * 4096
                   : 0;
    }
    int64_t LockLength(uint8_t Kind) const override {
        return (Kind == LOCK_SHARED || Kind == LOCK_EXCLUSIVE) ? 4096 : 0;
    }
};
using TTestUser = TQuickRetry<TTestUserBase>;

// The lock manager as a session's subclass has it: the slot number kept
// here, the owner's folder in front of the file name.
class TTestLockManager : public TBVXLockManager {
  public:
    TTestLockManager(TBVXLockableConfigObject* AOwner, TBVXFileManager* AFileManager,
                     std::string AFolder = "")
        : TBVXLockManager(AOwner, AFileManager), Folder(std::move(AFolder)) {}
    ~TTestLockManager() override {
        try {
            Deactivate();
        } catch (...) {
        }
    }

    std::string Folder;  // with its trailing '/', or empty
    int32_t SessionID = 0;

    std::string GetLockFileName() override { return Folder + LockFileName; }
    int32_t GetSessionID() override { return SessionID; }
    void SetSessionID(int32_t Value) override { SessionID = Value; }
};

// The log manager with the configuration folder in front of the file name,
// as the session's local log manager has it.
class TTestLogManager : public TBVXLogManager {
  public:
    TTestLogManager(TBVXLog* ALog, TBVXFileManager* AFileManager, TBVXLockManager* ALockManager,
                    std::string AFolder = "")
        : TBVXLogManager(ALog, AFileManager, ALockManager), Folder(std::move(AFolder)) {}

    std::string Folder;

    std::string GetLogFileName() override { return Folder + LogFileName; }
};

// Memory files that count every range-lock attempt and refuse writes of a
// given size while asked to.
class TCountingFileManager;

class TCountingFile : public TBVXMemoryFile {
  public:
    explicit TCountingFile(TCountingFileManager* AManager);

    bool LockRange(int64_t Offset, int64_t Length) override;
    int32_t WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count) override;

  private:
    TCountingFileManager* FCounting;
};

class TCountingFileManager : public TBVXMemoryFileManager {
  public:
    TCountingFileManager() : TBVXMemoryFileManager(nullptr) {}

    int32_t LockAttempts = 0;
    int32_t RefuseWritesOf = -1;  // a write of exactly this many bytes fails

    std::unique_ptr<TBVXFile> CreateFileObject() override {
        return std::make_unique<TCountingFile>(this);
    }
};

inline TCountingFile::TCountingFile(TCountingFileManager* AManager)
    : TBVXMemoryFile(AManager), FCounting(AManager) {}

inline bool TCountingFile::LockRange(int64_t Offset, int64_t Length) {
    ++FCounting->LockAttempts;
    return TBVXMemoryFile::LockRange(Offset, Length);
}

inline int32_t TCountingFile::WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count) {
    if (Count == FCounting->RefuseWritesOf) return -1;
    return TBVXMemoryFile::WriteAt(Stream, Buffer, Count);
}

}  // namespace dbengine::testing
