// Fuzzing a whole database folder: the catalog, rows and index files of a
// sound database (the keyed table over 150 rows with holes) are damaged
// together, each in its own way (bytes patched, the file cut short, a 4 KB
// block zeroed, the file deleted or given another file's bytes, bytes
// appended), and the database is opened, its rows read, every index walked,
// the table optimised, repaired and then read, walked, verified, optimised
// and verified again. Damage gives
// the errors of a damaged table file or catalog image only; no walk goes on for ever (the run's
// time-out catches one); a repair that completes leaves every index agreeing with the rows it kept
// and nothing for VERIFY to find, before and after an optimisation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/privileges.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_keyed_table.h"

namespace {

using namespace dbengine;
using namespace dbengine::testing;
using fuzzing::Check;

// Runs Step; true when the engine refused it with an error a damaged table
// file (100, 407, 601) or a damaged catalog image (200, 400, 401, 405, 406)
// may give; any other engine error stops the run.
template <class Step>
bool Refused(Step step) {
    try {
        step();
        return false;
    } catch (const EBVXException& E) {
        for (const int32_t Code : {100, 200, 400, 401, 405, 406, 407, 601})
            if (E.ErrorCode == Code) return true;
        std::fprintf(stderr, "unexpected error %d: %s\n", E.ErrorCode, E.what());
        Check(false);
        return true;
    }
}

using TBytes = std::vector<uint8_t>;

TBytes ReadFile(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& Name, const TBytes& Bytes) {
    std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
}

// The sound folder, made once: file name -> bytes.
struct TWorld {
    TNamedTempFolder Folder{"folderfuzz"};
    std::map<std::string, TBytes> Files;

    TWorld() {
        {
            TKeyedSession S(Folder.Path);
            TBVXTableManager& M = S.Open(true);
            FillScatteredKeyed(M, 150, 7, 6);
            M.Close(false, true);
            S.SaveCatalog();
        }
        for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path)) {
            const std::string Name = Entry.path().filename().string();
            // The lock file holds no data.
            if (Name.find(".BVXLck") != std::string::npos) continue;
            Files[Name] = ReadFile(Entry.path().string());
        }
    }
};

// The input, read a byte at a time (0 once it is used up).
struct TInput {
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    size_t Word() { return Byte() | (static_cast<size_t>(Byte()) << 8); }
};

// Damages File as the input says; false when the file is to be deleted.
bool Damage(TBytes& File, const TBytes& Other, TInput& In) {
    switch (In.Byte() % 8) {
        case 0:
            return true;
        case 1:  // runs of (offset, length 1-8, bytes)
            for (uint8_t Runs = In.Byte() % 8; Runs > 0 && !File.empty(); --Runs) {
                size_t Offset = In.Word() % File.size();
                for (size_t Length = 1 + In.Byte() % 8; Length > 0 && Offset < File.size();
                     --Length)
                    File[Offset++] = In.Byte();
            }
            return true;
        case 2:  // cut short
            File.resize(File.size() * In.Byte() / 256);
            return true;
        case 3: {  // a 4 KB block zeroed
            if (File.empty()) return true;
            const size_t Start = (In.Word() * 4096) % File.size();
            std::fill(
                File.begin() + static_cast<std::ptrdiff_t>(Start),
                File.begin() + static_cast<std::ptrdiff_t>(std::min(File.size(), Start + 4096)), 0);
            return true;
        }
        case 4:
            return false;
        case 5:  // another file's bytes
            File = Other;
            return true;
        case 6:  // one bit of the first 512 bytes flipped
            if (!File.empty())
                File[In.Word() % std::min<size_t>(512, File.size())] ^= 1 << (In.Byte() % 8);
            return true;
        default:  // bytes appended
            for (uint8_t Count = In.Byte(); Count > 0; --Count) File.push_back(In.Byte());
            return true;
    }
}

// Reads every row and walks every index of the open table.
void ReadAndWalk(TBVXTableManager& M) {
    Refused([&] { ReadKeyed(M); });
    for (int32_t P = 0; P < M.Table->Indexes->Count; ++P) Refused([&] { KeyedIndexEntries(M, P); });
}

void Exercise(TWorld& W, const uint8_t* Data, size_t Size) {
    TInput In{Data, Size};
    std::vector<std::string> Names;
    for (const auto& [Name, Bytes] : W.Files) Names.push_back(Name);
    for (const auto& Entry : std::filesystem::directory_iterator(W.Folder.Path))
        std::filesystem::remove_all(Entry.path());
    for (size_t I = 0; I < Names.size(); ++I) {
        TBytes File = W.Files[Names[I]];
        if (Damage(File, W.Files[Names[(I + 1) % Names.size()]], In))
            WriteFile(W.Folder.Path + Names[I], File);
    }

    std::unique_ptr<TKeyedSession> S;
    if (Refused([&] { S = std::make_unique<TKeyedSession>(W.Folder.Path); })) return;
    S->Session().SetProgressTimeInterval(0);
    TBVXUser* Administrator = S->Config.AdministratorUser;
    S->Database.Grant(Administrator, *Administrator, piMaintain);
    TBVXTableManager* M = nullptr;
    if (!Refused([&] { M = &S->Open(); })) {
        ReadAndWalk(*M);
        Refused([&] { M->Close(false, true); });
    }
    // The damaged rows copied into fresh files, or refused (with the damage's
    // error, or with a constraint's that a damaged value breaks, as an insert
    // would) and the table's files left as they were for the repair.
    try {
        S->Manager->OptimizeTable("Orders", "");
    } catch (const EBVXException&) {
    }
    if (Refused([&] { S->Manager->RepairTable("Orders", false); })) return;
    if (Refused([&] { M = &S->Open(); })) return;
    ReadAndWalk(*M);
    // What one repair leaves holds together.
    std::string Faults;
    if (!Refused([&] { Faults = KeyedTableFaults(*M); })) Check(Faults.empty());
    Refused([&] { M->Close(false, true); });
    S->Session().LogMessages.clear();
    if (Refused([&] { S->Manager->VerifyTable("Orders", false); })) return;
    for (const std::string& Message : S->Session().LogMessages)
        Check(Message.find("Verification error") == std::string::npos);
    // A repaired table optimises into files that verify clean too.
    if (Refused([&] { S->Manager->OptimizeTable("Orders", ""); })) return;
    S->Session().LogMessages.clear();
    if (Refused([&] { S->Manager->VerifyTable("Orders", false); })) return;
    for (const std::string& Message : S->Session().LogMessages)
        Check(Message.find("Verification error") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 4096) return 0;
    static TWorld* World = new TWorld();  // lives for the whole run
    Exercise(*World, Data, Size);
    return 0;
}
