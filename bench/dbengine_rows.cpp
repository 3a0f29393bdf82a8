// Speed of the row values: reading and writing columns in place over many row
// images, rebinding to another row, comparing a row against a key, and the
// row stream image saved and loaded. Each run reports the heap allocations
// per iteration, which must stay 0 for in-place reads and writes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/allocations.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/valuelists.h"
#include "tests/support/dbengine_row_doubles.h"

namespace {

using bench::AllocationCounter;
using namespace dbengine;
using dbengine::testing::TTestColumns;
using dbengine::testing::TTestRowValues;

// Each benchmark builds its own TRowTable, then keeps one row object and moves it over the table's
// images with SetRowStream, so the timed work is the rebinding plus one operation on the bound
// image. The images are filled through that same row object in the constructor. The allocation
// counter is created after the setup and just before the loop, which keeps the table's own
// allocations out of the count. A running number picks the image and wraps at kRows.
constexpr int32_t kRows = 1024;

// A table of ID Integer, Name VarChar(40), Price Decimal, Stamp Timestamp and
// Code Char(8), with kRows row images filled.
struct TRowTable {
    // Row is built over the address of Cols.List and stays bound to an element of Images, so it is
    // declared last and destroyed first.
    TTestColumns Cols;
    // Sized once in the constructor and not resized later: the row object is given the addresses
    // of its elements, which a reallocation would move.
    std::vector<TBVXMemoryStream> Images;
    std::unique_ptr<TTestRowValues> Row;

    TRowTable() : Images(kRows) {
        Cols.Add("ID", DATATYPE_INTEGER);
        Cols.Add("Name", DATATYPE_CHAR, 40);
        Cols.Add("Price", DATATYPE_DECIMAL);
        Cols.Add("Stamp", DATATYPE_TIMESTAMP);
        Cols.Add("Code", DATATYPE_CHAR, 8, SUBTYPE_FIXED);
        Cols.Layout();
        Row = std::make_unique<TTestRowValues>(&Cols.List);
        for (int32_t i = 0; i < kRows; ++i) {
            Images[static_cast<size_t>(i)].SetSize(Cols.List.RowLength);
            Row->SetRowStream(&Images[static_cast<size_t>(i)]);
            Row->SetAllNull();
            Row->Values[0]->SetAsInteger(i);
            Row->Values[1]->SetAsString("Customer number " + std::to_string(i));
            Row->Values[2]->SetAsDecimal(int64_t{i} * 12345);
            // The widening comes before the multiplication because the product leaves 32 bits from
            // i = 25 on (2,160,000,000).
            Row->Values[3]->SetAsBigInt(int64_t{i} * 86400000);
            Row->Values[4]->SetAsString("C" + std::to_string(i % 100));
        }
    }
    // Wraps the running number, so 1024 gives image 0 again. N must not be negative: a negative
    // remainder would turn into a huge index.
    TBVXMemoryStream& Image(int64_t N) { return Images[static_cast<size_t>(N % kRows)]; }
};

void BM_ReadIntegerInPlace(benchmark::State& state) {
    TRowTable t;
    AllocationCounter count(state);
    int64_t n = 0;
    for (auto _ : state) {
        t.Row->SetRowStream(&t.Image(n++));
        benchmark::DoNotOptimize(t.Row->Values[0]->GetInteger());
    }
}
BENCHMARK(BM_ReadIntegerInPlace);

void BM_ReadVarCharBufferInPlace(benchmark::State& state) {
    TRowTable t;
    AllocationCounter count(state);
    int64_t n = 0;
    for (auto _ : state) {
        t.Row->SetRowStream(&t.Image(n++));
        int32_t length = 0;
        benchmark::DoNotOptimize(t.Row->Values[1]->GetStringBuffer(length));
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_ReadVarCharBufferInPlace);

void BM_WriteIntegerAndDecimalInPlace(benchmark::State& state) {
    TRowTable t;
    AllocationCounter count(state);
    int64_t n = 0;
    for (auto _ : state) {
        // n is raised only at the end of the pass because the image and both values come from the
        // same n: pass 1024 writes 1024 and 3072 into image 0.
        t.Row->SetRowStream(&t.Image(n));
        t.Row->Values[0]->SetInteger(static_cast<int32_t>(n));
        t.Row->Values[2]->SetDecimal(n * 3);
        ++n;
    }
}
BENCHMARK(BM_WriteIntegerAndDecimalInPlace);

void BM_WriteVarChar(benchmark::State& state) {
    TRowTable t;
    // Made before the counter starts, so building the string is not charged to the writes.
    const std::string text = "A customer renamed";
    AllocationCounter count(state);
    int64_t n = 0;
    for (auto _ : state) {
        t.Row->SetRowStream(&t.Image(n++));
        t.Row->Values[1]->SetString(text);
    }
}
BENCHMARK(BM_WriteVarChar);

// The rebinding alone, which the other loops also contain; their figures can be read against this
// one.
void BM_Rebind(benchmark::State& state) {
    TRowTable t;
    AllocationCounter count(state);
    int64_t n = 0;
    for (auto _ : state) t.Row->SetRowStream(&t.Image(n++));
}
BENCHMARK(BM_Rebind);

void BM_CompareRowWithKey(benchmark::State& state) {
    TRowTable t;
    TBVXValues key;
    auto* id = new TBVXContainedValue();
    id->SetDataType(DATATYPE_INTEGER);
    // The key equals the row of image 500 in both columns, so one pass in 1024 meets an equal row
    // and the others differ already in the ID.
    id->SetAsInteger(500);
    key.Add(id);
    auto* name = new TBVXContainedValue();
    name->SetDataType(DATATYPE_CHAR);
    name->SetLength(40);
    name->SetAsString("Customer number 500");
    key.Add(name);
    TBVXSelectedColumns columns(nullptr);
    // The columns are added in the order of the key's values: ID, then Name.
    columns.Add(t.Cols.List.GetItem(0));
    columns.Add(t.Cols.List.GetItem(1));
    AllocationCounter count(state);
    int64_t n = 0;
    for (auto _ : state) {
        t.Row->SetRowStream(&t.Image(n++));
        benchmark::DoNotOptimize(t.Row->CompareColumns(key, 0, false, columns));
    }
}
BENCHMARK(BM_CompareRowWithKey);

void BM_SaveAndLoadRowStream(benchmark::State& state) {
    TRowTable t;
    TBVXMemoryStream image;
    TBVXMemoryStream target;
    target.SetSize(t.Cols.List.RowLength);
    TTestRowValues other(&t.Cols.List);
    other.SetRowStream(&target);
    AllocationCounter count(state);
    int64_t n = 0;
    for (auto _ : state) {
        t.Row->SetRowStream(&t.Image(n++));
        // Back to the start before the save, so each pass overwrites the same image instead of
        // appending to it, and again before the load, which has to begin where the save began.
        image.SetPosition(0);
        t.Row->SaveRowToStream(image, true);
        image.SetPosition(0);
        other.LoadRowFromStream(image, true);
    }
}
BENCHMARK(BM_SaveAndLoadRowStream);

}  // namespace
