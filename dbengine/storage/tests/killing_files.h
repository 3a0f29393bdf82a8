// Operating-system files that end their process just before a chosen write
// to a table file: the crash tests kill their writer with them at a point of
// its writes that they pick.
#pragma once

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "dbengine/foundation/diskfiles.h"

namespace dbengine::testing {

// Operating-system files whose process dies just before its KillAt-th write
// to a table file (counted from Arm; 0: never). Writes to the lock and
// catalog files are not counted.
class TKillingFileManager : public TBVXOSFileManager {
  public:
    TKillingFileManager() : TBVXOSFileManager(nullptr) {}
    std::unique_ptr<TBVXFile> CreateFileObject() override;

    void Arm(int32_t AKillAt) {
        KillAt = AKillAt;
        Writes = 0;
    }
    void BeforeWrite(const std::string& Name) {
        if (KillAt == 0 || Name.find(".BVXLck") != std::string::npos ||
            Name.find(".BVXCat") != std::string::npos)
            return;
        if (++Writes == KillAt) raise(SIGKILL);
    }

    int32_t KillAt = 0;
    int32_t Writes = 0;
};

class TKillingFile : public TBVXOSFile {
  public:
    explicit TKillingFile(TKillingFileManager* AManager) : TBVXOSFile(AManager), Killer(AManager) {}
    int32_t WriteAt(TBVXFileStream& Stream, const void* Buffer, int32_t Count) override {
        Killer->BeforeWrite(Name);
        return TBVXOSFile::WriteAt(Stream, Buffer, Count);
    }
    int32_t WriteBytesAt(TBVXFileStream& Stream, const TBVXBytes& Bytes, int32_t Count,
                         int32_t Offset) override {
        Killer->BeforeWrite(Name);
        return TBVXOSFile::WriteBytesAt(Stream, Bytes, Count, Offset);
    }

    TKillingFileManager* Killer;
};

inline std::unique_ptr<TBVXFile> TKillingFileManager::CreateFileObject() {
    return std::make_unique<TKillingFile>(this);
}

// The rounds of a crash test: Chosen, or more when BVX_TABLE_CRASH_ROUNDS
// asks for more.
inline int32_t CrashRounds(int32_t Chosen) {
    const char* Asked = std::getenv("BVX_TABLE_CRASH_ROUNDS");
    const int32_t N = Asked ? std::atoi(Asked) : 0;
    return N > Chosen ? N : Chosen;
}

}  // namespace dbengine::testing
