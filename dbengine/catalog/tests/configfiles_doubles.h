// Test doubles of the configuration and catalog file tests: a file manager of
// a root with the signature, password and encryption chosen by the test, and
// one session's set of root, lock manager and file manager.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/tests/config_doubles.h"
#include "dbengine/catalog/tests/configfiles_bytes.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/tests/lock_doubles.h"
#include "tests/support/dbengine_catalog_doubles.h"

namespace dbengine::testing {

inline constexpr const char* kDefaultSignature = "engine-default-signature";

// The file manager of one root, with the engine settings as fields.
class TTestRootFile : public TBVXConfigObjectManager {
  public:
    TTestRootFile(TBVXLockableConfigObject* ARoot, TBVXFileManager* AFileManager,
                  TBVXLockManager* ALockManager, std::string AFolder, bool AEncrypt)
        : TBVXConfigObjectManager(ARoot, AFileManager, ALockManager),
          Folder(std::move(AFolder)),
          Encrypt(AEncrypt) {}

    std::string Folder;  // with its trailing '/', or empty
    bool Encrypt;
    std::string Signature = "site-signature";
    std::string Password = "site-password";

    std::string GetFileName() override { return Folder + FileName; }
    std::string GetBackupFileName() override { return Folder + BackupFileName; }
    void GetSignatureDigest(TBVXDigest& Digest) override { Digest.DigestText(Signature); }
    bool SignatureMatches(const TBVXDigest& Digest) override {
        TBVXDigest Current;
        TBVXDigest Default;
        Current.DigestText(Signature);
        Default.DigestText(kDefaultSignature);
        return Digest.SameDigest(Current) || Digest.SameDigest(Default);
    }
    bool GetEncrypted() override { return Encrypt; }
    void GetPasswordDigest(TBVXDigest& Digest) override { Digest.DigestText(Password); }

    // A save that stops after the first half of the body, as a crash leaves it.
    void SaveTorn() {
        CreateBackupCopy();
        MarkSaveInProgress();
        const std::vector<uint8_t> Half(static_cast<size_t>(BodyLength / 2 + 8), 0xA5);
        File->Seek(BVX_CONFIG_HEADER_SIZE, 0);
        File->Write(Half.data(), static_cast<int32_t>(Half.size()));
        File->Flush();
    }
};

// A lock manager that takes no file locks: a writer that ignores the readers
// of other sessions, so that a test can move the file under a reader.
class TNoLockManager : public TTestLockManager {
  public:
    using TTestLockManager::TTestLockManager;

    bool LockObjectByte(TBVXLockableConfigObject&, uint8_t, int32_t) override { return true; }
    bool UnlockObjectByte(TBVXLockableConfigObject&, uint8_t) override { return true; }
    bool LockObjectRange(TBVXLockableConfigObject&, uint8_t, int32_t) override { return true; }
    bool UnlockObjectRange(TBVXLockableConfigObject&, uint8_t) override { return true; }
};

// Memory files of which the next write of a given size fails, once.
class TFailOnceFileManager;

class TFailOnceFile : public TBVXMemoryFile {
  public:
    TFailOnceFile(TBVXFileManager* AManager, int32_t& AFailNextWriteOf)
        : TBVXMemoryFile(AManager), FFailNextWriteOf(AFailNextWriteOf) {}

    int32_t WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count) override {
        if (Count == FFailNextWriteOf) {
            FFailNextWriteOf = -1;
            return -1;
        }
        return TBVXMemoryFile::WriteAt(Stream, Buffer, Count);
    }

  private:
    int32_t& FFailNextWriteOf;
};

class TFailOnceFileManager : public TBVXMemoryFileManager {
  public:
    TFailOnceFileManager() : TBVXMemoryFileManager(nullptr) {}

    int32_t FailNextWriteOf = -1;  // -1: every write succeeds

    std::unique_ptr<TBVXFile> CreateFileObject() override {
        return std::make_unique<TFailOnceFile>(this, FailNextWriteOf);
    }
};

// One session's configuration, its lock manager and its file manager; the
// file is "BVXConfig.BVXCfg" in Folder.
template <class TLocks = TTestLockManager>
struct TConfigSession {
    TConfigSession(TBVXFileManager* Files, const std::string& Folder, bool Encrypt = true)
        : Locks(&Config, Files, Folder), Manager(&Config, Files, &Locks, Folder, Encrypt) {
        Config.RetryCount = 200;
        Config.RetryWait = 1;
        Locks.SetLockFileName("BVXConfig.BVXLck");
        Locks.Activate();
        Manager.InitializeHeader();
        Manager.FileName = "BVXConfig.BVXCfg";
        Manager.BackupFileName = "BVXConfig.BVXCfg.Old";
        // As the session does: every image is written in the current layout.
        Manager.OnBeforeSave = [](TBVXLockableConfigObject* Root) {
            static_cast<TBVXConfig*>(Root)->SetVersion(BVX_CONFIG_IMAGE_VERSION);
        };
    }

    TLockTestConfig Config;
    TCatalogsOnDemand Catalogs{Config};
    TLocks Locks;
    TTestRootFile Manager;
};

// One session's catalog of a plain database beside its configuration; the
// file is "BVXDatabase.BVXCat" in Folder.
struct TCatalogSession {
    TCatalogSession(TBVXConfig* Config, TBVXFileManager* Files, const std::string& Folder)
        : Catalog(Config),
          Locks(&Catalog, Files, Folder),
          Manager(&Catalog, Files, &Locks, Folder, false) {
        Catalog.Name = "Books";
        Locks.SetLockFileName("BVXDatabase.BVXLck");
        Locks.Activate();
        Manager.InitializeHeader();
        Manager.FileName = "BVXDatabase.BVXCat";
        Manager.BackupFileName = "BVXDatabase.BVXCat.Old";
        Manager.OnBeforeSave = [](TBVXLockableConfigObject* Root) {
            static_cast<TBVXCatalog*>(Root)->SetVersion(BVX_CONFIG_IMAGE_VERSION);
        };
    }

    TTestCatalog Catalog;
    TTestLockManager Locks;
    TTestRootFile Manager;
};

}  // namespace dbengine::testing
