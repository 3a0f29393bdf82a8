// Fuzzing LOAD UPDATES over whole update files: the input is the file in the
// store, loaded into a copy of the database that the source's changes were
// saved from. A refusal is error 1305 and leaves the copy's rows exactly as
// they were; no crash, no endless loop, no
// allocation of what a length claims. A load that applies rows is undone
// before the next input, so every input meets the same rows.
//
// BVX_UPDATE_FUZZ_SEEDS=<folder> writes update files saved from real
// changes into that folder, as a first corpus.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/tests/update_world.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace {

using namespace dbengine;
using namespace dbengine::testing;
using fuzzing::Check;

// The two copies, the source published and changed, its changes saved as
// seed files; the copy's rows as they start.
struct TWorld {
    TNamedTempFolder Folder{"bvxupdfilefuzz"};
    std::unique_ptr<TUpdateWorld> W;
    TSqlRows Baseline;

    TWorld() {
        W = std::make_unique<TUpdateWorld>(Folder.Path);
        W->Build();
        W->On("Source").PublishDatabase({}, 0);
        W->Run("Source", "INSERT INTO Parts VALUES (6, 'new', 60)");
        W->Run("Source", "UPDATE Parts SET Stock = 25 WHERE ID = 2");
        W->Run("Source", "INSERT INTO Orders VALUES (4, 6, 400)");
        W->Run("Source", "DELETE FROM Orders WHERE ID = 3");
        W->On("Source").SaveUpdates("stored", "Transfer", {}, "", 0, false);
        W->Run("Source", "UPDATE Orders SET Amount = 150 WHERE ID = 1");
        W->Run("Source", "DELETE FROM Parts WHERE ID = 3");
        W->On("Source").SaveUpdates("deflated", "Transfer", {}, "seed", 6, false);
        W->On("Source").SaveUpdates("empty", "Transfer", {}, "", 6, false);
        if (const char* Seeds = std::getenv("BVX_UPDATE_FUZZ_SEEDS")) {
            std::filesystem::create_directories(Seeds);
            for (const char* Name : {"stored", "deflated", "empty"})
                std::filesystem::copy_file(W->UpdatePath(Name), std::string(Seeds) + "/" + Name,
                                           std::filesystem::copy_options::overwrite_existing);
        }
        Baseline = W->Contents("Copy");
    }

    // The copy's rows back as they started.
    void Reset() {
        W->Run("Copy", "DELETE FROM Orders");
        W->Run("Copy", "DELETE FROM Parts");
        for (int32_t Id = 1; Id <= 5; ++Id)
            W->Run("Copy", "INSERT INTO Parts VALUES (?, 'part', ?)", {Id, Id * 10});
        for (int32_t Id = 1; Id <= 3; ++Id)
            W->Run("Copy", "INSERT INTO Orders VALUES (?, ?, ?)", {Id, Id, Id * 100});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > 65536) return 0;
    static TWorld* World = new TWorld();  // lives for the whole run
    TUpdateWorld& W = *World->W;
    W.WriteUpdate("fuzz", std::string(reinterpret_cast<const char*>(Data), Size));
    const bool IgnoreMissing = (Data[Size - 1] & 1) != 0;
    bool Loaded = false;
    try {
        Loaded = W.On("Copy").LoadUpdates("fuzz", "Transfer", {}, IgnoreMissing);
    } catch (const EBVXException& E) {
        // Every failure of a load is the update file's error.
        Check(E.ErrorCode == 1305);
        // Nothing of a refused file stays.
        Check(W.Contents("Copy") == World->Baseline);
        return 0;
    }
    Check(Loaded);
    if (W.Contents("Copy") != World->Baseline) World->Reset();
    Check(W.Contents("Copy") == World->Baseline);
    return 0;
}
