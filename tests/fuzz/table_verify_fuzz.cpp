// Fuzzing VERIFY and REPAIR of a table: the rows and index files of a sound
// keyed table (a primary key, an index and a text index over 120 rows) are
// patched with arbitrary bytes, and the table is opened for repair, verified,
// repaired and verified again. Damage gives errors 100, 407 or 601 only;
// verification changes nothing and stops early only with a finding; a repair
// that completes leaves every index agreeing with the rows it kept.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/privileges.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_keyed_table.h"

namespace {

using namespace dbengine;
using namespace dbengine::testing;
using fuzzing::Check;
using fuzzing::Refused;

std::vector<uint8_t> ReadFile(const std::string& Name) {
    std::ifstream In(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& Name, const std::vector<uint8_t>& Bytes) {
    std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
}

// The sound files, made once.
struct TWorld {
    TNamedTempFolder Folder{"verifyfuzz"};
    std::vector<uint8_t> Rows;
    std::vector<uint8_t> Index;

    TWorld() {
        TKeyedSession S(Folder.Path);
        TBVXTableManager& M = S.Open(true);
        for (int32_t Code = 1; Code <= 120; ++Code)
            InsertKeyed(M, {Code, Code % 9, KeyedNotes(Code)});
        M.Close(false, true);
        Rows = ReadFile(Name(".BVXTbl"));
        Index = ReadFile(Name(".BVXIdx"));
    }
    std::string Name(const char* Extension) const { return Folder.Path + "Orders" + Extension; }
};

// Patches File with (2-byte offset, length 0-8, bytes) runs from Data.
void Patch(std::vector<uint8_t>& File, const uint8_t* Data, size_t Size, size_t& At) {
    if (File.empty()) return;
    while (At + 3 <= Size) {
        size_t Offset = (Data[At] | (Data[At + 1] << 8)) % File.size();
        size_t Length = Data[At + 2] % 9;
        At += 3;
        if (Length == 0) return;  // the end of this file's runs
        for (; Length > 0 && At < Size && Offset < File.size(); --Length)
            File[Offset++] = Data[At++];
    }
}

void Exercise(TWorld& W, const uint8_t* Data, size_t Size) {
    size_t At = 0;
    std::vector<uint8_t> Rows = W.Rows;
    std::vector<uint8_t> Index = W.Index;
    // Byte 0: bit 0 cuts the rows file short by the next byte's count of bytes.
    const uint8_t Flags = Size > 0 ? Data[At++] : 0;
    if ((Flags & 1) && At < Size)
        Rows.resize(Rows.size() - std::min<size_t>(Rows.size(), Data[At++]));
    Patch(Rows, Data, Size, At);
    Patch(Index, Data, Size, At);
    WriteFile(W.Name(".BVXTbl"), Rows);
    WriteFile(W.Name(".BVXIdx"), Index);

    TKeyedSession S(W.Folder.Path);
    S.Session().SetProgressTimeInterval(0);
    S.Orders->ObjectState |= BVX_STATE_REPAIRING;
    TBVXTableManager* M = nullptr;
    if (Refused([&] { M = &S.Open(true); })) return;
    M->FlushHeaders();
    const std::vector<uint8_t> Before = ReadFile(W.Name(".BVXTbl"));
    const std::vector<uint8_t> IndexBefore = ReadFile(W.Name(".BVXIdx"));
    bool Completed = false;
    // A verification that leaves blocks unchecked (a file shorter than its
    // header says) has reported why.
    S.Session().LogMessages.clear();
    if (!Refused([&] { Completed = M->VerifyTable(false, false); }))
        Check(Completed || !S.Session().LogMessages.empty());
    Refused([&] { M->FlushHeaders(); });
    // Verification changes nothing.
    Check(ReadFile(W.Name(".BVXTbl")) == Before);
    Check(ReadFile(W.Name(".BVXIdx")) == IndexBefore);
    const bool Repaired = !Refused([&] { Completed = M->VerifyTable(true, false); });
    if (Repaired && Completed) {
        std::string Faults;
        if (!Refused([&] { Faults = KeyedTableFaults(*M); })) Check(Faults.empty());
    }
    Refused([&] { M->Close(false, true); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 4096) return 0;
    static TWorld* World = new TWorld();  // lives for the whole run
    Exercise(*World, Data, Size);
    return 0;
}
