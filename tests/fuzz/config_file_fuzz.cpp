// Fuzzing the configuration file reader: any bytes as a configuration file
// (with a valid or a fuzzed header, with or without a backup copy) either
// open or raise an engine error, load nothing when they raise, and never
// crash or allocate without bound. What opens is saved and reads back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dbengine/catalog/configfiles.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockfile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace dbengine;

const char* const kSignature = "fuzz-signature";
const char* const kPassword = "fuzz-password";
const std::string kFile = "BVXConfig.BVXCfg";

class TFuzzLocks : public TBVXLockManager {
  public:
    TFuzzLocks(TBVXLockableConfigObject* AOwner, TBVXFileManager* AFiles)
        : TBVXLockManager(AOwner, AFiles) {}
    ~TFuzzLocks() override {
        try {
            Deactivate();
        } catch (...) {
        }
    }
    int32_t GetSessionID() override { return SessionID; }
    void SetSessionID(int32_t Value) override { SessionID = Value; }
    int32_t SessionID = 0;
};

class TFuzzFile : public TBVXConfigObjectManager {
  public:
    TFuzzFile(TBVXLockableConfigObject* ARoot, TBVXFileManager* AFiles, TBVXLockManager* ALocks,
              bool AEncrypt)
        : TBVXConfigObjectManager(ARoot, AFiles, ALocks), Encrypt(AEncrypt) {}
    bool Encrypt;
    void GetSignatureDigest(TBVXDigest& Digest) override { Digest.DigestText(kSignature); }
    bool SignatureMatches(const TBVXDigest& Digest) override {
        TBVXDigest Expected;
        Expected.DigestText(kSignature);
        return Digest.SameDigest(Expected);
    }
    bool GetEncrypted() override { return Encrypt; }
    void GetPasswordDigest(TBVXDigest& Digest) override { Digest.DigestText(kPassword); }
};

struct TSession {
    TSession(TBVXFileManager* Files, bool Encrypt)
        : Locks(&Config, Files), Manager(&Config, Files, &Locks, Encrypt) {
        Locks.SetLockFileName("BVXConfig.BVXLck");
        Locks.Activate();
        Manager.InitializeHeader();
        Manager.FileName = kFile;
        Manager.BackupFileName = kFile + ".Old";
        Manager.OnBeforeSave = [](TBVXLockableConfigObject* Root) {
            static_cast<TBVXConfig*>(Root)->SetVersion(BVX_CONFIG_IMAGE_VERSION);
        };
    }
    fuzzing::TFuzzConfig Config;
    TFuzzLocks Locks;
    TFuzzFile Manager;
};

bool IsReadError(int32_t Code) {
    return Code == 100 || Code == 400 || Code == 401 || Code == 405 || Code == 406;
}

void WriteFile(TBVXFileManager& Files, const std::string& Name, const std::vector<uint8_t>& Bytes) {
    auto Stream = Files.CreateFile(Name, false, false, false);
    if (!Bytes.empty()) Stream->Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
}

}  // namespace

// The first byte chooses: bit 0 a valid header prefix (digests, mark 0,
// plain), bit 1 the same bytes as a backup copy, bit 2 an enciphered reader.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > (1 << 20)) return 0;
    const uint8_t Mode = Data[0];
    std::vector<uint8_t> Bytes(Data + 1, Data + Size);
    if ((Mode & 1) != 0) {
        if (Bytes.size() < 56) Bytes.resize(56, 0);
        TBVXDigest Digest;
        Digest.DigestText(kSignature);
        std::memcpy(Bytes.data(), Digest.Digest.data(), 16);
        std::memset(Bytes.data() + 16, 0, 5);
        Digest.DigestText(kPassword);
        std::memcpy(Bytes.data() + 21, Digest.Digest.data(), 16);
    }
    TBVXMemoryFileManager Files(nullptr);
    WriteFile(Files, kFile, Bytes);
    if ((Mode & 2) != 0) WriteFile(Files, kFile + ".Old", Bytes);
    const bool Encrypt = (Mode & 4) != 0;

    int32_t LastID = 0;
    {
        TSession Reader(&Files, Encrypt);
        const int32_t Fresh = Reader.Config.LastID;
        try {
            Reader.Manager.Open();
        } catch (const EBVXException& Error) {
            fuzzing::Check(IsReadError(Error.ErrorCode));
            fuzzing::Check(Reader.Config.LastID == Fresh);
            fuzzing::Check(Reader.Manager.BodyStream->Size() == 0);
            return 0;
        }
        // What opened saves, and the saved file reads back.
        try {
            Reader.Manager.BeginUpdate();
            Reader.Config.NextID();
            Reader.Manager.EndUpdate();
        } catch (const EBVXException& Error) {
            // Names the damaged image let in are refused when written again.
            fuzzing::Check(IsReadError(Error.ErrorCode));
            return 0;
        }
        LastID = Reader.Config.LastID;
    }
    TSession Again(&Files, Encrypt);
    try {
        Again.Manager.Open();
    } catch (const EBVXException& Error) {
        fuzzing::Check(IsReadError(Error.ErrorCode));
        return 0;
    }
    fuzzing::Check(Again.Config.LastID == LastID);
    return 0;
}
