// Fuzzing update-file entries: the bytes of an update file (length-prefixed
// entries, deflated or not) are read by the entry reader and applied to a
// small published table with a primary key and a text index, and the same
// bytes go through the loader. Every refusal is an engine error; a damaged
// entry (1305) changes nothing; no crash, no endless loop, no allocation of
// what a length claims. Each input runs in a table transaction that is
// rolled back, so every input meets the same two rows.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/stream.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_publish_table.h"

namespace {

using namespace dbengine;
using namespace dbengine::testing;
using fuzzing::Check;

// The database with Docs holding rows 1 and 2, its manager open; made once.
struct TWorld {
    TNamedTempFolder Folder{"bvxupdfuzz"};
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager ConfigFiles{nullptr};
    std::unique_ptr<TPublishDatabase> Database;
    TBVXTableManager* Manager = nullptr;
    std::map<int32_t, TDoc> Baseline;

    TWorld() {
        Database = std::make_unique<TPublishDatabase>(Engine.get(), &ConfigFiles, Folder.Path);
        Database->Publish(0);
        Manager = &Database->Open();
        InsertDoc(*Manager, {1, "one", "", "apple banana", 10});
        InsertDoc(*Manager, {2, "two", "", "cherry", 20});
        Manager->FindPrimaryKeyIndex();
        Baseline = Docs();
    }

    std::map<int32_t, TDoc> Docs() {
        std::map<int32_t, TDoc> docs;
        for (const auto& [id, row] : ReadDocs(*Manager)) docs[id] = row.second;
        return docs;
    }
};

// Runs Step: true when it went through; an engine error is a refusal. A
// step of one entry (Whole) that the update file's error 1305 refuses leaves
// the rows as they were before it.
template <class Step>
bool Run(TWorld& W, bool Whole, Step step) {
    const std::map<int32_t, TDoc> before = Whole ? W.Docs() : std::map<int32_t, TDoc>();
    try {
        step();
        return true;
    } catch (const EBVXException& E) {
        if (Whole && E.ErrorCode == 1305) Check(W.Docs() == before);
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > 65536) return 0;
    static TWorld* world = new TWorld();  // lives for the whole run
    TBVXTableManager& m = *world->Manager;
    // Byte 0: bit 0 deflated entries, bit 1 missing rows ignored.
    const int32_t level = (Data[0] & 1) ? 6 : 0;
    const bool ignore = (Data[0] & 2) != 0;
    TBVXMemoryStream file;
    fuzzing::Fill(file, Data + 1, Size - 1);

    m.StartTableTransaction();
    int64_t done = 0;
    while (file.Position() < file.Size()) {
        const int64_t before = done;
        if (!Run(*world, true, [&] { m.ReadUpdateEntry(file, done, level); })) break;
        // Each entry moves the reader on by its length and the length field.
        Check(done > before && done <= file.Size());
        // Deflated entries inflate at most about a thousandfold.
        Check(m.UpdateEntryBuffer->Size() <= 1100 * static_cast<int64_t>(Size) + 4096);
        Run(*world, true, [&] { m.ApplyUpdateEntry(ignore); });
        Check(!m.ApplyingUpdates);
    }
    m.RollbackTableTransaction();
    Check(world->Docs() == world->Baseline);

    // The loader over the same bytes, as the entries of TotalBytes: the
    // entries before a damaged one stay applied until the rollback.
    m.StartTableTransaction();
    file.SetPosition(0);
    Run(*world, false, [&] { m.LoadUpdates(file, ignore, file.Size()); });
    Check(m.UpdateEntryBuffer->Size() == 0);
    m.RollbackTableTransaction();
    Check(world->Docs() == world->Baseline);
    return 0;
}
