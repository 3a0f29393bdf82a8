// Operating-system files that end their process just before a chosen write
// to a table file: the crash tests kill their writer with them at a point of
// its writes that they pick.
#pragma once

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "dbengine/foundation/diskfiles.h"
#include "dbengine/storage/tests/storage_fixture.h"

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
    virtual void BeforeWrite(const std::string& Name) {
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

// Table files whose renames and deletes are kill points as well as writes:
// the file swaps of table maintenance die between their steps too.
class TSwapKillingFile : public TKillingFile {
  public:
    using TKillingFile::TKillingFile;
    void RenameTo(const std::string& NewName) override {
        Killer->BeforeWrite(Name);
        TKillingFile::RenameTo(NewName);
    }
    void DeleteFromStore() override {
        Killer->BeforeWrite(Name);
        TKillingFile::DeleteFromStore();
    }
};

class TSwapKillingFiles : public TKillingFileManager {
  public:
    std::unique_ptr<TBVXFile> CreateFileObject() override {
        return std::make_unique<TSwapKillingFile>(this);
    }
};

// Whether a table left by a killed change refuses to open with an error that
// names the problem (an unfinished write, files moved aside, a structure
// that does not match the catalog).
inline bool NamesTheProblem(const TRaised& Raised) {
    if (Raised.Code != 100) return false;
    for (const char* Problem :
         {"A write operation did not complete and a repair is required",
          "The files of the table were moved aside by a change that did not complete",
          "The internal structure does not match the structure in the catalog"})
        if (Raised.Message.find(Problem) != std::string::npos) return true;
    return false;
}

// The rounds of a crash test: Chosen, or more when BVX_TABLE_CRASH_ROUNDS
// asks for more.
inline int32_t CrashRounds(int32_t Chosen) {
    const char* Asked = std::getenv("BVX_TABLE_CRASH_ROUNDS");
    const int32_t N = Asked ? std::atoi(Asked) : 0;
    return N > Chosen ? N : Chosen;
}

// The write before which round Round kills its writer: Chosen(Round) in the
// first ChosenRounds rounds (those of a normal run), afterwards one of the
// first Range writes picked at random (seeded by the round).
inline int32_t KillPoint(int32_t Round, int32_t ChosenRounds,
                         const std::function<int32_t(int32_t)>& Chosen, int32_t Range) {
    if (Round < ChosenRounds) return Chosen(Round);
    std::mt19937 Random(static_cast<uint32_t>(Round));
    return 1 + static_cast<int32_t>(Random() % static_cast<uint32_t>(Range));
}

// How a table left by a killed writer in the middle of its write refuses
// to open until it is repaired.
inline TRaised UnfinishedWriteRefusal() {
    return {100,
            "There is an error in the metadata for the table Orders (A write operation did not "
            "complete and a repair is required)"};
}

}  // namespace dbengine::testing
