// Fuzzing the index file and its navigators: a sound index file of three
// indexes whose header entries and pages are patched with arbitrary bytes (or
// whose pages are arbitrary bytes) is opened, walked both ways, searched,
// positioned, verified, changed and emptied. Damage gives errors 100, 407 or
// 601 only: nothing is read outside a page, no descent or deletion loops,
// verification never raises, and no page stays pinned after an operation.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/storage/indexnav.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_index_doubles.h"
#include "tests/support/dbengine_rows_table.h"

namespace {

using namespace dbengine;
using fuzzing::Check;
using fuzzing::Refused;

constexpr int32_t kPageSize = 128;
constexpr int32_t kIndexes = 3;
// Steps a walk may take before the harness gives up on a looping leaf chain.
constexpr int32_t kMaxSteps = 4000;

// The table T (__RowID, an Integer code, a Char(8) name) with an index with
// duplicates on code, a descending one on name and the primary key on the
// row ID, and the bytes of its index file holding 90 rows, made once.
struct TWorld : dbengine::testing::TTestRowsTable {
    std::vector<uint8_t> Sound;
    std::string FileName;

    TWorld()
        : TTestRowsTable("indexfuzz", "T",
                         {{"code", DATATYPE_INTEGER}, {"name", DATATYPE_CHAR, 8}}) {
        Session->SetProgressTimeInterval(0);
        Table.IndexPageSize = kPageSize;
        Table.MaxIndexBufferSize = 8192;  // the fewest pages: evictions happen
        dbengine::testing::AddTableIndex(Table, "ByCode", itIndex, {"code"});
        dbengine::testing::AddTableIndex(Table, "ByName", itIndex, {"-name"});
        dbengine::testing::AddTableIndex(Table, "PK", itPrimaryKey, {"__RowID"});
        auto file = Open();
        FileName = file->GetFileName();
        for (int32_t row = 1; row <= 90; ++row)
            for (int32_t n = 0; n < kIndexes; ++n) {
                TBVXIndexNavigator nav(file.get(), n);
                nav.AddKey(*Key(n, row % 7, row), row);
            }
        file->WriteHeader(false);
        file->Close();
        std::ifstream in(FileName, std::ios::binary);
        Sound.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<TBVXIndexManager> Open() {
        auto file = std::make_unique<TBVXIndexManager>(Manager.get());
        file->InitHeader();
        file->Open();
        return file;
    }
    // The key of index N for a row of Code and RowID.
    std::unique_ptr<TBVXContainedIndexKeyValues> Key(int32_t N, int32_t Code, int32_t RowID) {
        auto key = std::make_unique<TBVXContainedIndexKeyValues>(Table.Indexes->GetItem(N));
        if (N == 1)
            key->Values[0]->SetAsString("n" + std::to_string(Code));
        else
            key->Values[0]->SetAsInteger(N == 2 ? RowID : Code);
        key->SetRowID(RowID);
        return key;
    }
};

// No cached page is pinned between operations.
void CheckUnpinned(TBVXIndexManager& File) {
    for (auto& bucket : File.Buckets) {
        if (!bucket) continue;
        for (int32_t i = 0; i < bucket->Count; ++i)
            Check(bucket->Buffers[static_cast<size_t>(i)]->PinCount == 0);
    }
}

void Walk(TBVXIndexNavigator& Nav) {
    bool retry = false;
    int32_t steps = 0;
    for (Nav.First(retry); !Nav.FEOF && steps < kMaxSteps; ++steps) Nav.Next(retry);
    steps = 0;
    for (Nav.Last(retry); !Nav.FBOF && steps < kMaxSteps; ++steps) Nav.Prior(retry);
}

void Exercise(TWorld& W, const uint8_t* Data, size_t Size) {
    // Byte 0: bit 0 replaces the header entries with the next 60 bytes; bit
    // 1 makes the rest the pages, else the rest patches the sound pages as
    // (2-byte offset, length 0-8, bytes) runs.
    std::vector<uint8_t> file = W.Sound;
    size_t at = 0;
    const uint8_t flags = Size > 0 ? Data[at++] : 0;
    const size_t start = BVX_INDEX_DATA_START;
    if (flags & 1)
        for (size_t i = 54; i < 54 + 20 * kIndexes && at < Size; ++i) file[i] = Data[at++];
    if (flags & 2) {
        file.resize(start);
        file.insert(file.end(), Data + at, Data + Size);
    } else {
        const size_t area = file.size() - start;
        while (at + 3 <= Size) {
            size_t offset = start + (Data[at] | (Data[at + 1] << 8)) % area;
            size_t length = Data[at + 2] % 9;
            at += 3;
            for (; length > 0 && at < Size && offset < file.size(); --length)
                file[offset++] = Data[at++];
        }
    }
    {
        std::ofstream out(W.FileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }

    std::unique_ptr<TBVXIndexManager> index;
    if (Refused([&] { index = W.Open(); })) return;
    TBVXIndexManager& f = *index;
    const auto code = static_cast<int32_t>(flags >> 2);
    for (int32_t n = 0; n < kIndexes; ++n) {
        std::unique_ptr<TBVXIndexNavigator> nav;
        if (Refused([&] { nav = std::make_unique<TBVXIndexNavigator>(&f, n); })) continue;
        bool retry = false;
        Refused([&] { Walk(*nav); });
        CheckUnpinned(f);
        Refused([&] { nav->FindKey(*W.Key(n, code % 7, code), retry); });
        Refused([&] { nav->FindRow(*W.Key(n, code % 7, code), n == 1 ? 2 : 0, retry, false); });
        Refused([&] { nav->KeyExists(*W.Key(n, code % 7, code), code); });
        Refused([&] { nav->SetToPosition(code, retry); });
        Refused([&] { nav->GetFirstPosition(*W.Key(n, code % 7, code), 0, retry, false); });
        Refused([&] { nav->GetLastPosition(*W.Key(n, code % 7, code), 0, retry, false); });
        Refused([&] { nav->GetReadAheadCount(0, BVX_NAVIGATE_FORWARD, 8); });
        CheckUnpinned(f);
    }
    // Verification reports; it never raises.
    bool repaired = false;
    Check(!Refused([&] { f.Verify(repaired, false); }));
    CheckUnpinned(f);
    for (int32_t n = 0; n < kIndexes; ++n) {
        std::unique_ptr<TBVXIndexNavigator> nav;
        if (Refused([&] { nav = std::make_unique<TBVXIndexNavigator>(&f, n); })) continue;
        for (int32_t row = 1; row <= 12; ++row) {
            Refused([&] { nav->AddKey(*W.Key(n, row + code, 200 + row), 200 + row); });
            Refused([&] { nav->RemoveKey(*W.Key(n, row % 7, row * 5)); });
            CheckUnpinned(f);
        }
        Refused([&] { Walk(*nav); });
        CheckUnpinned(f);
    }
    Refused([&] { f.WriteHeader(false); });
    Refused([&] { f.EmptyIndex(flags % kIndexes); });
    Refused([&] { f.DropIndex(0); });
    CheckUnpinned(f);
    Refused([&] { f.Close(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    return fuzzing::RunInWorld<TWorld>(Data, Size, Exercise);
}
