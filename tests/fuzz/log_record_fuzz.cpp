// Fuzzing log records and log files: any bytes decode as a record that stays
// in its 512-byte slot, and any file content, however damaged, is read and
// written as a ring: reads return only whole slots, a write never leaves
// never-written slots behind, and the record written reads back as the
// newest. Never a crash, a leak or an error beyond the log's own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/lockfile.h"
#include "dbengine/foundation/logfile.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzzing::Bytes;
using fuzzing::Check;
using fuzzing::Fill;
using fuzzing::TFuzzConfig;

class TFuzzLockManager : public dbengine::TBVXLockManager {
  public:
    TFuzzLockManager(dbengine::TBVXLockableConfigObject* AOwner,
                     dbengine::TBVXFileManager* AFileManager)
        : dbengine::TBVXLockManager(AOwner, AFileManager) {}
    ~TFuzzLockManager() override {
        try {
            Deactivate();
        } catch (...) {
        }
    }
    int32_t GetSessionID() override { return FSessionID; }
    void SetSessionID(int32_t Value) override { FSessionID = Value; }

  private:
    int32_t FSessionID = 0;
};

// One slot's bytes: decoded within the slot, and encoded again the same way
// however often it goes round.
void FuzzRecord(const uint8_t* Data, size_t Size) {
    dbengine::TBVXMemoryStream slot;
    Fill(slot, Data, std::min<size_t>(Size, 600));
    dbengine::TBVXLogEvent event;
    event.LoadFromStream(slot);
    Check(slot.Position() == 512);  // the next slot, whatever the bytes said
    for (const std::string* text :
         {&event.Description, &event.ProductType, &event.User, &event.Process, &event.SessionName,
          &event.SessionDescription, &event.IPAddress})
        Check(text->size() <= 512);
    dbengine::TBVXMemoryStream once;
    event.SaveToStream(once);
    Check(once.Size() == 512);
    once.SetPosition(0);
    dbengine::TBVXLogEvent back;
    back.LoadFromStream(once);
    dbengine::TBVXMemoryStream twice;
    back.SaveToStream(twice);
    Check(Bytes(twice) == Bytes(once));
}

// The SessionIDs of the records from the oldest to the newest.
std::vector<int32_t> ReadAll(dbengine::TBVXLogManager& M) {
    std::vector<int32_t> ids;
    dbengine::TBVXLogEvent e;
    M.BeginRead();
    for (bool more = M.ReadFirstEvent(e); more; more = M.ReadNextEvent(e))
        ids.push_back(e.SessionID);
    M.EndRead();
    return ids;
}

int64_t Slots(int64_t FileSize) {
    return FileSize < 4 ? 0 : (FileSize - 4) / 512;
}

// The bytes as a log file, read, written into and read again.
void FuzzFile(uint8_t Room, const uint8_t* Data, size_t Size) {
    dbengine::TBVXMemoryFileManager files(nullptr);
    {
        auto file = files.CreateFile("fuzz.BVXLog", false, false, false);
        if (Size > 0)
            Check(file->Write(Data, static_cast<int32_t>(Size)) == static_cast<int32_t>(Size));
    }
    TFuzzConfig config;
    dbengine::TBVXLog log(&config);
    log.Name = "EventLog";
    TFuzzLockManager locks(&config, &files);
    locks.SetLockFileName("fuzz.BVXLck");
    locks.Activate();
    dbengine::TBVXLogManager m(&log, &files, &locks);
    m.LogFileName = "fuzz.BVXLog";
    // A ring of 1 to 8 records, or the default size.
    m.MaxLogFileSize = Room % 9 == 0 ? 1048576 : 4 + (Room % 9) * 512;
    m.Open();

    const int64_t before = m.Stream->GetSize();
    const std::vector<int32_t> old = ReadAll(m);
    Check(static_cast<int64_t>(old.size()) <= Slots(before));

    dbengine::TBVXLogEvent mine;
    mine.SessionID = -424242;
    mine.Description = "written by the fuzzer";
    m.WriteEvent(mine);
    const int64_t after = m.Stream->GetSize();
    Check(after <= std::max<int64_t>(before, 4) + 512);
    Check(m.NextRecord >= 2 && m.NextRecord <= Slots(after) + 1);
    const std::vector<int32_t> now = ReadAll(m);
    Check(!now.empty() && now.back() == mine.SessionID);
    Check(static_cast<int64_t>(now.size()) == Slots(after));
}

}  // namespace

// The first byte chooses the ring's size; the rest is a record slot and a
// whole log file at once.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > (1u << 20)) return 0;
    FuzzRecord(Data + 1, Size - 1);
    FuzzFile(Data[0], Data + 1, Size - 1);
    return 0;
}
