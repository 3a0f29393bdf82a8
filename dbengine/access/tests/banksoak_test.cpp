// The bank soak, run by hand (scripts/bank-soak): writer processes move
// amounts between two rows of Acc, or between a row of Acc2 and one of Acc3,
// in transactions, half of them flushed; a reader process sums Acc, and Acc2
// with Acc3, over and over; one writer at a time is killed with SIGKILL every
// 0.2 to 1.5 seconds and started again. Every sum must be exact, no
// statement may fail but for lock contention, and VERIFY must find nothing
// at the end. Disabled in a normal run; BVX_BANK_SOAK_SECONDS (default 60)
// and BVX_BANK_SOAK_WRITERS (default 3) shape a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "dbengine/access/tests/account_tables.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace banksoak_test {
namespace {

constexpr int32_t kRows = 100;
constexpr int32_t kOpening = 1000;
constexpr int64_t kTableSum = int64_t{kRows} * kOpening;

int32_t Setting(const char* Name, int32_t Default) {
    const char* Value = std::getenv(Name);
    return Value && std::atoi(Value) > 0 ? std::atoi(Value) : Default;
}

// Lock contention between the processes is expected; anything else is not.
bool IsContention(const EBVXException& Error) {
    return Error.ErrorCode == 300 || Error.ErrorCode == 1005;
}

// A line for the run's report, written whole by one write.
void Note(const std::string& Path, const std::string& Line) {
    std::ofstream Out(Path, std::ios::app);
    Out << Line << "\n";
}

void Writer(const std::string& Config, const std::string& Report) {
    TSqlSession S(Config);
    S.Use("Bank");
    std::mt19937 Random(static_cast<uint32_t>(getpid()));
    for (;;) {
        const bool Within = Random() % 2 == 0;
        const int32_t Amount = 1 + static_cast<int32_t>(Random() % 50);
        const int32_t From = 1 + static_cast<int32_t>(Random() % kRows);
        const int32_t To = 1 + static_cast<int32_t>(Random() % kRows);
        try {
            S.Start();
            S.Run(std::string("UPDATE ") + (Within ? "Acc" : "Acc2") +
                      " SET Bal = Bal - ? WHERE Id = ?",
                  {Amount, From});
            S.Run(std::string("UPDATE ") + (Within ? "Acc" : "Acc3") +
                      " SET Bal = Bal + ? WHERE Id = ?",
                  {Amount, To});
            S.Database->Commit(Random() % 2 == 0, false);
        } catch (const EBVXException& Error) {
            try {
                S.Database->Rollback();
            } catch (...) {
                // No transaction was left open.
            }
            if (!IsContention(Error))
                Note(Report, "writer: " + std::to_string(Error.ErrorCode) + " " + Error.ErrorMsg);
        }
    }
}

void Reader(const std::string& Config, const std::string& Report, int32_t Seconds) {
    TSqlSession S(Config);
    S.Use("Bank");
    int64_t Reads = 0;
    int64_t Wrong = 0;
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    while (std::chrono::steady_clock::now() < End) {
        try {
            const int64_t Acc = S.Number("SELECT SUM(Bal) FROM Acc");
            const TSqlRows Pair =
                S.Query("SELECT SUM(Bal) FROM Acc2 UNION ALL SELECT SUM(Bal) FROM Acc3");
            Reads += 2;
            const int64_t Both =
                Pair.size() == 2 ? std::stoll(Pair[0][0]) + std::stoll(Pair[1][0]) : -1;
            if (Acc != kTableSum || Both != 2 * kTableSum) {
                ++Wrong;
                Note(Report, "reader: Acc " + std::to_string(Acc) + ", Acc2 and Acc3 " +
                                 std::to_string(Both));
            }
        } catch (const EBVXException& Error) {
            if (!IsContention(Error))
                Note(Report, "reader: " + std::to_string(Error.ErrorCode) + " " + Error.ErrorMsg);
        }
    }
    Note(Report, "reads " + std::to_string(Reads) + " wrong " + std::to_string(Wrong));
}

pid_t Start(const std::function<void()>& Body) {
    const pid_t Child = fork();
    if (Child == 0) {
        try {
            Body();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    return Child;
}

TEST(BankSoak, DISABLED_EveryReadIsExactWhileWritersAreKilled) {
    const int32_t Seconds = Setting("BVX_BANK_SOAK_SECONDS", 60);
    const int32_t WriterCount = Setting("BVX_BANK_SOAK_WRITERS", 3);
    TNamedTempFolder Folder{"bvxbanksoak"};
    const std::string Report = Folder.Path + "report.txt";
    {
        TSqlSession S(Folder.Path);
        S.CreateDatabase("Bank", Folder.Path + "Bank");
        S.Use("Bank");
        MakeAccountTables(S, {"Acc", "Acc2", "Acc3"}, kRows, kOpening);
    }
    std::vector<pid_t> Writers;
    for (int32_t I = 0; I < WriterCount; ++I)
        Writers.push_back(Start([&] { Writer(Folder.Path, Report); }));
    const pid_t ReaderProcess = Start([&] { Reader(Folder.Path, Report, Seconds); });
    std::mt19937 Random(20261217u);
    int32_t Kills = 0;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + Random() % 1300));
        int Status = 0;
        if (waitpid(ReaderProcess, &Status, WNOHANG) == ReaderProcess) {
            EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the reader failed";
            break;
        }
        pid_t& Victim = Writers[Random() % Writers.size()];
        kill(Victim, SIGKILL);
        waitpid(Victim, &Status, 0);
        ++Kills;
        Victim = Start([&] { Writer(Folder.Path, Report); });
    }
    for (const pid_t Each : Writers) {
        kill(Each, SIGKILL);
        waitpid(Each, nullptr, 0);
    }
    std::ifstream In(Report);
    std::vector<std::string> Lines;
    for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
    ASSERT_FALSE(Lines.empty());
    std::cout << "bank soak: " << Seconds << " s, " << WriterCount << " writers, " << Kills
              << " kills, " << Lines.back() << "\n";
    EXPECT_EQ(std::vector<std::string>(Lines.begin(), Lines.end() - 1), std::vector<std::string>{})
        << "every read exact, no error but lock contention";
    TSqlSession S(Folder.Path);
    std::vector<std::string> Findings;
    S.Session->OnLogMessage = [&](const std::string& Text) {
        if (Text.find("Verification error") != std::string::npos) Findings.push_back(Text);
    };
    S.Use("Bank");
    EXPECT_EQ(S.Number("SELECT SUM(Bal) FROM Acc"), kTableSum);
    EXPECT_EQ(S.Number("SELECT SUM(Bal) FROM Acc2") + S.Number("SELECT SUM(Bal) FROM Acc3"),
              2 * kTableSum);
    for (const char* Table : {"Acc", "Acc2", "Acc3"}) S.Run(std::string("VERIFY TABLE ") + Table);
    EXPECT_EQ(Findings, std::vector<std::string>{});
}

}  // namespace
}  // namespace banksoak_test
}  // namespace dbengine::testing
