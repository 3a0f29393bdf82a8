// Speed of the typed values' hottest paths: comparing, storing and streaming
// values and comparing index keys. Each run also reports the heap
// allocations per iteration, which must stay 0 for fixed-width kinds.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/allocations.h"
#include "dbengine/foundation/valuelists.h"
#include "dbengine/foundation/values.h"

namespace {

using bench::AllocationCounter;
using namespace dbengine;

// Makes a non-null value of the given type, owned by the caller. A length of 0 leaves the type's
// own length alone, which is what the fixed-width kinds here use; the character values pass their
// maximum. The type is set before the length and the null flag.
std::unique_ptr<TBVXContainedValue> MakeValue(uint32_t type, int32_t length = 0) {
    auto v = std::make_unique<TBVXContainedValue>();
    v->SetDataType(type);
    if (length > 0) v->SetLength(length);
    v->SetNull(false);
    return v;
}

void BM_CompareInteger(benchmark::State& state) {
    auto a = MakeValue(DATATYPE_INTEGER);
    auto b = MakeValue(DATATYPE_INTEGER);
    a->SetInteger(41);
    b->SetInteger(42);
    // Created after both operands are built and set, so that their setup allocations stay out of
    // the count; the other benchmarks keep this order too.
    AllocationCounter count(state);
    for (auto _ : state) benchmark::DoNotOptimize(a->Compare(*b, 0, false, 0));
}
BENCHMARK(BM_CompareInteger);

// The operands are of different kinds and differ only in the fraction: 2 against 2.4 would look
// equal if the float were cut to an integer.
void BM_CompareIntegerWithFloat(benchmark::State& state) {
    auto a = MakeValue(DATATYPE_INTEGER);
    auto b = MakeValue(DATATYPE_FLOAT);
    a->SetInteger(2);
    b->SetFloat(2.4);
    AllocationCounter count(state);
    for (auto _ : state) benchmark::DoNotOptimize(a->Compare(*b, 0, false, 0));
}
BENCHMARK(BM_CompareIntegerWithFloat);

void BM_CompareIntegerWithDecimal(benchmark::State& state) {
    auto a = MakeValue(DATATYPE_INTEGER);
    auto b = MakeValue(DATATYPE_DECIMAL);
    a->SetInteger(2);
    b->SetDecimal(15000);
    AllocationCounter count(state);
    for (auto _ : state) benchmark::DoNotOptimize(a->Compare(*b, 0, false, 0));
}
BENCHMARK(BM_CompareIntegerWithDecimal);

// Both texts share their first 24 characters and part at the 25th, 's' against 'e', so a
// comparison from the left has to pass the whole common prefix.
void BM_CompareVarChar(benchmark::State& state) {
    auto a = MakeValue(DATATYPE_CHAR, 40);
    auto b = MakeValue(DATATYPE_CHAR, 40);
    a->SetString("The quick brown fox jumps");
    b->SetString("The quick brown fox jumped");
    AllocationCounter count(state);
    for (auto _ : state) benchmark::DoNotOptimize(a->Compare(*b, 0, false, 0));
}
BENCHMARK(BM_CompareVarChar);

void BM_SetInteger(benchmark::State& state) {
    auto a = MakeValue(DATATYPE_INTEGER);
    int32_t n = 0;
    AllocationCounter count(state);
    for (auto _ : state) {
        // The number changes on each pass, so no pass stores the value already held.
        a->SetInteger(++n);
        benchmark::DoNotOptimize(a->GetInteger());
    }
}
BENCHMARK(BM_SetInteger);

void BM_AssignFloat(benchmark::State& state) {
    auto a = MakeValue(DATATYPE_FLOAT);
    auto b = MakeValue(DATATYPE_FLOAT);
    b->SetFloat(3.25);
    AllocationCounter count(state);
    for (auto _ : state) {
        a->Assign(*b);
        benchmark::DoNotOptimize(a->GetFloat());
    }
}
BENCHMARK(BM_AssignFloat);

void BM_SetVarChar(benchmark::State& state) {
    auto a = MakeValue(DATATYPE_CHAR, 40);
    // Built once outside the loop: making a 25-character string on each pass could add a heap
    // allocation of its own to the count.
    const std::string text = "The quick brown fox jumps";
    AllocationCounter count(state);
    for (auto _ : state) {
        a->SetString(text);
        benchmark::DoNotOptimize(a->Data.Memory);
    }
}
BENCHMARK(BM_SetVarChar);

// The image of a BigInt written and read back through a reused stream.
void BM_StreamBigInt(benchmark::State& state) {
    auto a = MakeValue(DATATYPE_BIGINT);
    auto b = MakeValue(DATATYPE_BIGINT);
    a->SetBigInt(1234567890123LL);
    TBVXMemoryStream s;
    a->SaveToStream(s);  // the stream's buffer exists before the loop
    AllocationCounter count(state);
    for (auto _ : state) {
        // Both rewinds are needed: without this one each pass would write behind the last image
        // and the stream would grow, and without the second the load would start after the image
        // instead of at it.
        s.SetPosition(0);
        a->SaveToStream(s);
        s.SetPosition(0);
        b->LoadFromStream(s);
        benchmark::DoNotOptimize(b->GetBigInt());
    }
}
BENCHMARK(BM_StreamBigInt);

// A key of (Integer, VarChar, Timestamp) against one that differs last.
class Key : public TBVXKeyValues {
  public:
    // Collation 0, ascending order and row ID 0 for both keys leave the column values as the only
    // difference between them.
    uint32_t GetKeyCollation(int32_t) override { return 0; }
    bool IsKeyDescending(int32_t) override { return false; }
    int32_t GetRowID() override { return 0; }
    void SetRowID(int32_t) override {}
};

void BM_CompareKeys(benchmark::State& state) {
    // Slots 0 to 2 hold the first key's columns and 3 to 5 the second's. The integers and texts
    // match; the timestamps end in 0 and 1, so the comparison is decided only at the third column.
    std::unique_ptr<TBVXContainedValue> v[6];
    for (int i = 0; i < 2; ++i) {
        v[i * 3] = MakeValue(DATATYPE_INTEGER);
        v[i * 3]->SetInteger(7);
        v[i * 3 + 1] = MakeValue(DATATYPE_CHAR, 20);
        v[i * 3 + 1]->SetString("Harbor");
        v[i * 3 + 2] = MakeValue(DATATYPE_TIMESTAMP);
        v[i * 3 + 2]->SetBigInt(63000000000000LL + i);
    }
    // The keys are given plain pointers while v keeps ownership. As v is declared first, it is
    // destroyed after both keys.
    Key a, b;
    for (int i = 0; i < 3; ++i) {
        a.Add(v[i].get());
        b.Add(v[i + 3].get());
    }
    AllocationCounter count(state);
    for (auto _ : state) benchmark::DoNotOptimize(a.Compare(b, 0, false));
}
BENCHMARK(BM_CompareKeys);

}  // namespace
