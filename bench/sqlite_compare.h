// Shared piece of the benchmarks that run SQLite side by side: a count read
// from the environment, running a statement on SQLite's side, and a console
// reporter that keeps one rate counter and the wall-clock time of every run
// and, after the usual report, prints the comparison table each benchmark
// composes from them.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace bench_sqlite {

// The positive count the environment variable Name gives, else Default.
inline int32_t EnvCount(const char* Name, int32_t Default) {
    const char* text = std::getenv(Name);
    const long asked = text ? std::strtol(text, nullptr, 10) : 0;
    return asked > 0 ? static_cast<int32_t>(asked) : Default;
}

// Runs Sql on SQLite's side; its error text is raised.
inline void Exec(sqlite3* Db, const char* Sql) {
    char* error = nullptr;
    if (sqlite3_exec(Db, Sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    using PrintTable = std::function<void(const RatioReporter&)>;

    // Counter: the rate kept of each run ("items_per_second",
    // "bytes_per_second"); Print writes the table after the report.
    RatioReporter(std::string Counter, PrintTable Print)
        : FCounter(std::move(Counter)), FPrint(std::move(Print)) {}

    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& run : Runs) {
            auto it = run.counters.find(FCounter);
            if (it != run.counters.end()) FRates[run.benchmark_name()] = it->second;
            if (run.iterations > 0)
                FWallTimes[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
        }
        ConsoleReporter::ReportRuns(Runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        FPrint(*this);
    }

    // The rate of the run of that name, else of the first whose name starts
    // with it; 0 when there is none.
    double Rate(const std::string& Name) const {
        if (auto it = FRates.find(Name); it != FRates.end()) return it->second;
        for (const auto& [name, rate] : FRates)
            if (name.rfind(Name, 0) == 0) return rate;
        return 0;
    }

    // The wall-clock seconds of one iteration of the run of that name (the
    // time a caller waits, files and other processes included), else of the
    // first whose name starts with it; 0 when there is none.
    double WallTime(const std::string& Name) const {
        if (auto it = FWallTimes.find(Name); it != FWallTimes.end()) return it->second;
        for (const auto& [name, seconds] : FWallTimes)
            if (name.rfind(Name, 0) == 0) return seconds;
        return 0;
    }

  private:
    std::string FCounter;
    PrintTable FPrint;
    std::map<std::string, double> FRates;
    std::map<std::string, double> FWallTimes;
};

// Runs the registered benchmarks through Reporter; the program's exit code.
inline int RunWithRatios(int argc, char** argv, RatioReporter& Reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_sqlite
