// Fuzzing RESTORE DATABASE over any backup file: the input is either the
// whole file, or patches and a cut applied to one of four sound backups of
// the world's database (stored or deflated, with or without the catalog), so
// that runs reach the table data behind the signature. Every refusal is an
// engine error; one with the catalog leaves the table files exactly as they
// were; whatever a restore leaves is read without anything but engine
// errors. Each input starts from the world's database, restored whole with
// its catalog from the sound backup.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "dbengine/foundation/exceptions.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_backup_world.h"

namespace {

using namespace dbengine;
using namespace dbengine::testing;
using fuzzing::Check;

struct TFuzzWorld {
    TBackupWorld World{40};
    std::string Sound[4];

    TFuzzWorld() {
        for (int32_t i = 0; i < 4; ++i) {
            const std::string Name = "sound" + std::to_string(i);
            World.Sales().BackupDatabase(Name, "Backups", {}, "", i % 2 ? 6 : 0, i >= 2, false,
                                         true);
            Sound[i] = FileBytes(World.BackupFile(Name));
        }
    }
};

// Made once and never freed (the engine's own statics may go first at
// exit); its folder is removed when the process ends.
TFuzzWorld& World() {
    static TFuzzWorld* Made = [] {
        auto* World = new TFuzzWorld();
        static const std::string Folder = World->World.Root.Path;
        std::atexit([] {
            std::error_code Ignored;
            std::filesystem::remove_all(Folder, Ignored);
        });
        return World;
    }();
    return *Made;
}

uint32_t Number(const uint8_t* Data, size_t Size, size_t& At, int Bytes) {
    uint32_t Value = 0;
    for (int i = 0; i < Bytes && At < Size; ++i, ++At)
        Value |= static_cast<uint32_t>(Data[At]) << (8 * i);
    return Value;
}

// The backup file the input stands for.
std::string BackupOf(TFuzzWorld& W, const uint8_t* Data, size_t Size) {
    const uint8_t Mode = Data[0];
    if (Mode & 0x80) return std::string(reinterpret_cast<const char*>(Data + 1), Size - 1);
    std::string File = W.Sound[Mode % 4];
    size_t At = 1;
    // A cut first (0: none), then patches: offset, length, bytes.
    const uint32_t Cut = Number(Data, Size, At, 4);
    if (Cut != 0 && Cut < File.size()) File.resize(Cut);
    while (At + 5 <= Size && !File.empty()) {
        const size_t Offset = Number(Data, Size, At, 4) % File.size();
        size_t Length = Data[At++] % 16;
        for (size_t i = 0; i < Length && At < Size && Offset + i < File.size(); ++i)
            File[Offset + i] = static_cast<char>(Data[At++]);
    }
    return File;
}

// Every table is read; damage inside a file's blocks is the engine's to
// report.
void ReadBack(TFuzzWorld& W) {
    try {
        W.World.Rows();
    } catch (const EBVXException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    TFuzzWorld& W = World();
    const bool WithCatalog = (Data[0] & 0x40) != 0;
    WriteBytes(W.World.BackupFile("fuzzed"), BackupOf(W, Data, Size));
    // Every input meets the database as the world made it.
    W.World.Restore("Sales", "sound2", {}, true);
    const std::map<std::string, std::string> Before = TableFilesOf(W.World.SalesFolder);
    bool Restored = false;
    try {
        Restored = W.World.Restore("Sales", "fuzzed", {}, WithCatalog, false, false);
    } catch (const EBVXException&) {
        // With the catalog nothing stays; without it the tables restored
        // before the failure stay restored, and what is there reads.
        if (WithCatalog) Check(TableFilesOf(W.World.SalesFolder) == Before);
        ReadBack(W);
        return 0;
    } catch (const std::exception& Error) {
        // Anything but an engine error is a finding; its text tells which.
        std::fprintf(stderr, "not an engine error: %s\n", Error.what());
        Check(false);
    }
    Check(Restored);
    ReadBack(W);
    return 0;
}
