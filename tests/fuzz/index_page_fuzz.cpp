// Fuzzing index pages: a page of arbitrary bytes (for a primary-key index, an
// index with duplicates over two columns, or a text index; pages of 64 to 256
// bytes) is read, walked, searched, written to, split and merged. Damage gives
// error 601 only: nothing is read or written outside the page's buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dbengine/catalog/indexes.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/indexpage.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/dbengine_catalog_doubles.h"
#include "tests/support/dbengine_index_doubles.h"

namespace {

using namespace dbengine;
using dbengine::testing::TTestCatalog;
using dbengine::testing::TTestIndexFile;
using dbengine::testing::TTestTable;
using fuzzing::Check;

// The table T (id Integer, name VarChar(3)) and its three indexes, made once.
struct TWorld {
    fuzzing::TFuzzConfig Config;
    TTestCatalog Catalog{&Config};
    TBVXIndex* Indexes[3] = {};

    TWorld() {
        TTestTable* t = Catalog.AddTable("T");
        t->AddColumn("id", static_cast<int32_t>(DATATYPE_INTEGER));
        t->AddColumn("name", static_cast<int32_t>(DATATYPE_CHAR), 3);
        Indexes[0] = t->AddIndex("PK", itPrimaryKey, {"id"});
        Indexes[1] = t->AddIndex("ByName", itIndex, {"name", "-id"});
        Indexes[2] = t->AddIndex("Words", itTextIndex, {"name"});
        Indexes[2]->SetIndexedWordLength(5);
    }
};

TWorld& World() {
    static TWorld* world = new TWorld();  // lives for the whole run
    return *world;
}

// A key for Index from two input bytes.
void FillKey(TBVXIndex& Index, TBVXContainedIndexKeyValues& Key, uint8_t A, uint8_t B) {
    if (Index.IndexType == itTextIndex) {
        Key.SetWord(std::string(static_cast<size_t>(A % 8), static_cast<char>('a' + B % 4)));
    } else {
        Key.Values[0]->SetAsInteger(A);
        if (Index.IndexType != itPrimaryKey) {
            Key.Values[0]->SetAsString(std::string(static_cast<size_t>(A % 4), 'x'));
            Key.Values[1]->SetAsInteger(B);
        }
    }
    Key.SetRowID(B);
}

void Exercise(TBVXIndex& Index, TTestIndexFile& File, const uint8_t* Data, size_t Size) {
    TBVXIndexPage page(&File, &Index);
    page.Reset();
    const size_t n = std::min<size_t>(Size, static_cast<size_t>(File.PageSize));
    std::memset(page.DataStream->Memory, 0, static_cast<size_t>(File.PageSize));
    if (n > 0) std::memcpy(page.DataStream->Memory, Data, n);
    page.DataStream->SetPosition(0);
    page.ReadHeader(*page.DataStream);
    Check(page.UsedBytes <= File.PageSize);
    Check(page.PointerCount >= page.KeyCount);

    // Every entry, forward and back.
    TBVXIndexKey pos(&Index, &page);
    int32_t entries = 0;
    if (page.KeyCount > 0) {
        pos.First();
        do {
            pos.ReadValues();
            pos.GetPointer();
            ++entries;
        } while (pos.Next());
        Check(entries == page.PointerCount);
        while (pos.Prior()) --entries;
        Check(entries == 1);
    }

    const uint8_t a = Size > 1 ? Data[Size - 1] : 0;
    const uint8_t b = Size > 2 ? Data[Size - 2] : 0;
    TBVXContainedIndexKeyValues key(&Index);
    FillKey(Index, key, a, b);
    if (page.KeyCount > 0) {
        page.FindFirst(key, a % 3, (b & 1) != 0, pos, (b & 2) != 0);
        page.FindLast(key, 0, (b & 4) != 0, pos, false);
        page.FindRangeEnd(key, pos);
        page.FindEntry(key, pos);
        Check(page.GetEntryNumber(pos) < page.PointerCount);
    }
    page.InsertKey(key, a, pos);
    TBVXIndexPage other(&File, &Index);
    other.Reset();
    if (page.IsOverflowing()) {
        page.SplitInto(other);
        Check(page.KeyCount + other.KeyCount >= 1);
    }
    pos.Page = &page;
    pos.First();
    if (page.KeyCount > 0) page.DeleteKey(pos);
    if (other.KeyCount > 0 && other.CanTakeContentOf(page)) {
        const int32_t pointers = page.PointerCount + other.PointerCount;
        other.AppendToPrior(page, false);
        Check(other.KeyCount == 0);
        Check(page.PointerCount == pointers);
        Check(!page.IsOverflowing());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1) return 0;
    TWorld& world = World();
    TBVXIndex& index = *world.Indexes[Data[0] % 3];
    TTestIndexFile file(64 * (1 + (Data[0] / 3) % 4));
    try {
        Exercise(index, file, Data + 1, Size - 1);
    } catch (const EBVXException& e) {
        Check(e.ErrorCode == 601);
    }
    return 0;
}
