// Typed value conversion speed: reading and storing numbers across kinds,
// text forms, converted assignment, variants and record buffers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "dbengine/foundation/values.h"
#include "platform/system/variant.h"

namespace {

using dbengine::TBVXContainedValue;

// Gives a value its type and scale before anything is stored in it. The scale matters to the
// decimal cases; the others leave it at 0.
void Typed(TBVXContainedValue& v, uint32_t type, uint32_t scale = 0) {
    v.SetDataType(type);
    v.SetScale(scale);
}

void BM_IntegerReadAsBigIntAndFloat(benchmark::State& state) {
    TBVXContainedValue v;
    Typed(v, dbengine::DATATYPE_INTEGER);
    // Stored once, so the loop times just the two reads that widen an integer to other kinds.
    v.SetAsInteger(123456);
    for (auto _ : state) {
        benchmark::DoNotOptimize(v.GetAsBigInt());
        benchmark::DoNotOptimize(v.GetAsFloat());
    }
}
BENCHMARK(BM_IntegerReadAsBigIntAndFloat);

void BM_FloatStoredIntoDecimal(benchmark::State& state) {
    TBVXContainedValue v;
    Typed(v, dbengine::DATATYPE_DECIMAL, 2);
    double x = 0.0;
    for (auto _ : state) {
        v.SetAsFloat(x);
        // Moves on by 0.37 each pass, so the conversion meets changing fractions and not one
        // constant.
        x += 0.37;
        benchmark::DoNotOptimize(v.GetDecimal());
    }
}
BENCHMARK(BM_FloatStoredIntoDecimal);

void BM_TextStoredIntoInteger(benchmark::State& state) {
    TBVXContainedValue v;
    Typed(v, dbengine::DATATYPE_INTEGER);
    // The minus sign and seven digits make each pass parse a sign as well as a number.
    const std::string text = "-1234567";
    for (auto _ : state) {
        v.SetAsString(text);
        benchmark::DoNotOptimize(v.GetInteger());
    }
}
BENCHMARK(BM_TextStoredIntoInteger);

void BM_TimestampAsText(benchmark::State& state) {
    TBVXContainedValue v;
    Typed(v, dbengine::DATATYPE_TIMESTAMP);
    // The text is parsed once here; the loop times only the way back, from the stored timestamp to
    // text.
    v.SetAsString("2024-02-29 13:45:10.0123");
    for (auto _ : state) benchmark::DoNotOptimize(v.GetAsString());
}
BENCHMARK(BM_TimestampAsText);

void BM_ConvertedAssignSmallIntToFloat(benchmark::State& state) {
    TBVXContainedValue source, target;
    Typed(source, dbengine::DATATYPE_SMALLINT);
    Typed(target, dbengine::DATATYPE_FLOAT);
    source.SetAsSmallInt(1234);
    for (auto _ : state) {
        // Source and target have different types, so this assignment has to convert and cannot be
        // a plain copy of the contents.
        target.Assign(source);
        benchmark::DoNotOptimize(target.GetFloat());
    }
}
BENCHMARK(BM_ConvertedAssignSmallIntToFloat);

void BM_VariantRoundTrip(benchmark::State& state) {
    TBVXContainedValue v;
    Typed(v, dbengine::DATATYPE_DECIMAL, 4);
    v.SetAsDecimal(123456789);
    for (auto _ : state) {
        const platform::Variant var = v.GetAsVariant();
        // Writes the variant back into the value it came from, so each pass starts from the result
        // of the one before.
        v.SetAsVariant(var);
        benchmark::DoNotOptimize(v.GetDecimal());
    }
}
BENCHMARK(BM_VariantRoundTrip);

void BM_RecordBufferNativeDecimal(benchmark::State& state) {
    TBVXContainedValue v;
    Typed(v, dbengine::DATATYPE_DECIMAL, 2);
    v.SetAsDecimal(-98765400);
    alignas(8) uint8_t buffer[40];
    for (auto _ : state) {
        // The read has to come first: it fills the buffer, which starts uninitialised, and the
        // store then takes the same bytes back. Both calls pass the same flag, so they agree on
        // the buffer's form.
        v.GetFieldData(buffer, true);
        v.SetFieldData(buffer, true);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_RecordBufferNativeDecimal);

}  // namespace
