// BLOB values written and read through a table's BLOB file, beside SQLite
// writing and reading the same values in a BLOB column of a file database.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/sqlite_compare.h"
#include "dbengine/storage/blobfile.h"
#include "tests/support/dbengine_blob_table.h"

namespace {

using dbengine::TBVXBlobManager;
using dbengine::TBVXMemoryStream;

const int64_t kSizes[] = {1024, 65536, 1048576};

// The value of Size bytes, in a stream ready to be written; values of
// another Variant differ from it in every byte.
void FillValue(TBVXMemoryStream& Stream, int64_t Size, int Variant = 0) {
    std::string S(static_cast<size_t>(Size), '\0');
    for (size_t i = 0; i < S.size(); ++i)
        S[i] = static_cast<char>(i * 131 + (i >> 9) + static_cast<size_t>(Variant));
    Stream.SetSize(0);
    Stream.Write(S.data(), static_cast<int32_t>(S.size()));
}

// The two values of Size bytes a write benchmark writes by turns.
void FillValues(TBVXMemoryStream (&Values)[2], int64_t Size) {
    FillValue(Values[0], Size, 0);
    FillValue(Values[1], Size, 1);
}

// A table with a BLOB file in a temporary folder (default block size and
// cache), and a SQLite database file beside it.
struct TWorld : dbengine::testing::TBlobTable {
    TWorld() : TBlobTable("blobbench") {
        File = NewFile();
        File->Open();
        sqlite3_open((Folder.Path + "bench.db").c_str(), &SQLite);
        sqlite3_exec(SQLite,
                     "PRAGMA synchronous=OFF; CREATE TABLE t (id INTEGER PRIMARY KEY, b BLOB);"
                     "INSERT INTO t VALUES (1, NULL);",
                     nullptr, nullptr, nullptr);
    }
    ~TWorld() {
        sqlite3_close(SQLite);
        File.reset();
    }

    std::unique_ptr<TBVXBlobManager> File;
    std::map<int64_t, int32_t> Chains;  // first block of the value of each size
    sqlite3* SQLite = nullptr;
};

TWorld& World() {
    static TWorld W;
    return W;
}

// Rewrites the value of the row whose chain starts at First (reused) and
// writes the file's header and blocks, as a table does after each change.
void EngineStore(TWorld& W, int32_t& First, TBVXMemoryStream& Value) {
    W.File->WriteBlob(1, First, Value);
    W.File->WriteHeader(false);
}

// Runs the prepared UPDATE of row 1 with Value.
bool SQLiteStore(sqlite3_stmt* Update, TBVXMemoryStream& Value) {
    sqlite3_bind_blob(Update, 1, Value.Memory, Value.Size(), SQLITE_STATIC);
    const bool Done = sqlite3_step(Update) == SQLITE_DONE;
    sqlite3_reset(Update);
    return Done;
}

sqlite3_stmt* Prepare(TWorld& W, const char* Text) {
    sqlite3_stmt* Statement = nullptr;
    sqlite3_prepare_v2(W.SQLite, Text, -1, &Statement, nullptr);
    return Statement;
}

// Both sides write two values by turns that differ in every byte (Turns 2),
// or one value over itself (Turns 1): SQLite leaves the pages of an
// unchanged value unwritten, and so does the engine with its blocks.
void EngineWrites(benchmark::State& State, size_t Turns) {
    TWorld& W = World();
    TBVXMemoryStream Values[2];
    FillValues(Values, State.range(0));
    int32_t& First = W.Chains[State.range(0)];
    size_t Turn = 0;
    for (auto _ : State) EngineStore(W, First, Values[Turn++ % Turns]);
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

void BM_EngineWrite(benchmark::State& State) {
    EngineWrites(State, 2);
}

void BM_EngineRewrite(benchmark::State& State) {
    EngineWrites(State, 1);
}

void BM_EngineRead(benchmark::State& State) {
    TWorld& W = World();
    int32_t& First = W.Chains[State.range(0)];
    TBVXMemoryStream Stream;
    if (First == 0) {
        FillValue(Stream, State.range(0));
        EngineStore(W, First, Stream);
    }
    for (auto _ : State) {
        W.File->ReadBlob(1, First, Stream);
        benchmark::DoNotOptimize(Stream.Memory);
    }
    if (Stream.Size() != State.range(0)) State.SkipWithError("the value read back differs");
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

void SQLiteWrites(benchmark::State& State, size_t Turns) {
    TWorld& W = World();
    TBVXMemoryStream Values[2];
    FillValues(Values, State.range(0));
    sqlite3_stmt* Update = Prepare(W, "UPDATE t SET b = ? WHERE id = 1");
    size_t Turn = 0;
    for (auto _ : State)
        if (!SQLiteStore(Update, Values[Turn++ % Turns])) State.SkipWithError("update failed");
    sqlite3_finalize(Update);
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

void BM_SQLiteWrite(benchmark::State& State) {
    SQLiteWrites(State, 2);
}

void BM_SQLiteRewrite(benchmark::State& State) {
    SQLiteWrites(State, 1);
}

void BM_SQLiteRead(benchmark::State& State) {
    TWorld& W = World();
    TBVXMemoryStream Stream;  // the bytes land in a stream, as the engine's do
    FillValue(Stream, State.range(0));
    sqlite3_stmt* Statement = Prepare(W, "UPDATE t SET b = ? WHERE id = 1");
    SQLiteStore(Statement, Stream);
    sqlite3_finalize(Statement);
    Statement = Prepare(W, "SELECT b FROM t WHERE id = 1");
    for (auto _ : State) {
        if (sqlite3_step(Statement) == SQLITE_ROW) {
            const int Size = sqlite3_column_bytes(Statement, 0);
            Stream.SetSize(Size);
            Stream.SetPosition(0);
            Stream.Write(sqlite3_column_blob(Statement, 0), Size);
        }
        sqlite3_reset(Statement);
        benchmark::DoNotOptimize(Stream.Memory);
    }
    sqlite3_finalize(Statement);
    if (Stream.Size() != State.range(0)) State.SkipWithError("the value read back differs");
    State.SetBytesProcessed(State.iterations() * State.range(0));
}

// Per operation and size the bytes per second of both and how many times
// SQLite's time the engine takes, in CPU time and in wall-clock time (which
// counts the waits for the files as well).
void PrintRatios(const bench_sqlite::RatioReporter& Reporter) {
    std::printf("\n%-7s %9s %16s %16s %11s %11s\n", "op", "size", "engine MB/s", "SQLite MB/s",
                "time ratio", "wall ratio");
    for (const char* Op : {"Write", "Rewrite", "Read"}) {
        for (int64_t Size : kSizes) {
            const std::string Suffix = std::string(Op) + "/" + std::to_string(Size);
            const double Ours = Reporter.Rate("BM_Engine" + Suffix);
            const double Theirs = Reporter.Rate("BM_SQLite" + Suffix);
            if (Ours <= 0 || Theirs <= 0) continue;
            const double OurWall = Reporter.WallTime("BM_Engine" + Suffix);
            const double TheirWall = Reporter.WallTime("BM_SQLite" + Suffix);
            std::printf("%-7s %9lld %16.1f %16.1f %10.2fx %10.2fx\n", Op,
                        static_cast<long long>(Size), Ours / 1e6, Theirs / 1e6, Theirs / Ours,
                        TheirWall > 0 ? OurWall / TheirWall : 0.0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (auto* Bench : {benchmark::RegisterBenchmark("BM_EngineWrite", BM_EngineWrite),
                        benchmark::RegisterBenchmark("BM_SQLiteWrite", BM_SQLiteWrite),
                        benchmark::RegisterBenchmark("BM_EngineRewrite", BM_EngineRewrite),
                        benchmark::RegisterBenchmark("BM_SQLiteRewrite", BM_SQLiteRewrite),
                        benchmark::RegisterBenchmark("BM_EngineRead", BM_EngineRead),
                        benchmark::RegisterBenchmark("BM_SQLiteRead", BM_SQLiteRead)}) {
        for (int64_t Size : kSizes) Bench->Arg(Size);
        Bench->Unit(benchmark::kMicrosecond);
    }
    bench_sqlite::RatioReporter Reporter("bytes_per_second", PrintRatios);
    return bench_sqlite::RunWithRatios(argc, argv, Reporter);
}
