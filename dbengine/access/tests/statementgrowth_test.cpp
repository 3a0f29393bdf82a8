// A statement run thousands of times in one session leaves the session as it
// found it: once the first runs have filled what is kept on purpose (spare
// result tables, kept filter builds, parked cursors, each with its bound),
// the session's and the database's handle tables, the open table managers,
// the kept builds, the process's open files and the heap in use stay where
// they were, run after run, for statements prepared once and prepared anew,
// word searches through a text index, result tables, correlated look-ups and
// statements that fail.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/localdatabase.h"
#include "dbengine/exec/filters.h"
#include "dbengine/foundation/handles.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_sql_session.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BVX_GROWTH_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BVX_GROWTH_ASAN 1
#endif
#ifdef BVX_GROWTH_ASAN
// The sanitizer's count of the bytes the program holds (its allocator
// interface; not every toolchain ships the header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace dbengine::testing {
namespace statementgrowth_test {
namespace {

constexpr int32_t kDocs = 240;
constexpr int32_t kWordsPerDoc = 12;
// More words than any kept list holds, so that searches cycle past them.
constexpr int32_t kVocabulary = 60;

std::string WordOf(int32_t I) {
    static const char* const kHeads[] = {"bra", "cle", "dro", "fli", "gru", "kva"};
    static const char* const kTails[] = {"dax", "fen", "gil", "hot", "jum",
                                         "kel", "lap", "mir", "nox", "pud"};
    return std::string(kHeads[(I / 10) % 6]) + kTails[I % 10];
}
std::vector<int32_t> WordsOfDoc(int32_t Id) {
    std::vector<int32_t> Words;
    uint32_t State = static_cast<uint32_t>(Id) * 2654435761u + 12345u;
    for (int32_t W = 0; W < kWordsPerDoc; ++W) {
        State = State * 1103515245u + 12345u;
        Words.push_back(static_cast<int32_t>((State >> 8) % kVocabulary));
    }
    return Words;
}
std::string DocOf(int32_t Id) {
    std::string Body;
    for (int32_t Word : WordsOfDoc(Id)) Body += (Body.empty() ? "" : " ") + WordOf(Word);
    return Body;
}
// The documents holding word Word, counted from the data.
int32_t HitsOf(int32_t Word) {
    int32_t Hits = 0;
    for (int32_t Id = 1; Id <= kDocs; ++Id) {
        const std::vector<int32_t> Words = WordsOfDoc(Id);
        Hits += std::find(Words.begin(), Words.end(), Word) != Words.end() ? 1 : 0;
    }
    return Hits;
}

int32_t InUse(const TBVXHandleObjects& Handles) {
    int32_t Count = 0;
    int32_t Handle = 0;
    TBVXHandleObject* Object = nullptr;
    while (Handles.FindNext(Handle, Object)) ++Count;
    return Count;
}
int32_t OpenFiles() {
    int32_t Count = 0;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)Entry;
        ++Count;
    }
    return Count;
}
size_t HeapInUse() {
#ifdef BVX_GROWTH_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// What a session holds that a statement could leave behind.
struct TFootprint {
    int32_t SessionCursors = 0;
    int32_t SessionStatements = 0;
    int32_t DatabaseCursors = 0;
    int32_t DatabaseStatements = 0;
    int32_t TableManagers = 0;
    int32_t KeptBuilds = 0;
    int32_t SpareResultTables = 0;
    int32_t OpenFiles = 0;
    size_t Heap = 0;
};

// The database Docs with a table Docs (ID primary key, Grp, Body with a
// text index) of kDocs documents, opened in one session.
class TDocsWorld {
  public:
    TDocsWorld() : Mine(std::make_unique<TSqlSession>(Folder.Path)) {
        Mine->CreateDatabase("Docs", Folder.Path + "Docs");
        Mine->Use("Docs");
        Mine->Run("CREATE TABLE Docs (ID INTEGER PRIMARY KEY, Grp INTEGER, Body VARCHAR(200))");
        Mine->Run("CREATE TEXT INDEX Words ON Docs (Body)");
        Mine->Start();
        for (int32_t Id = 1; Id <= kDocs; ++Id)
            Mine->Run("INSERT INTO Docs VALUES (?, ?, '" + DocOf(Id) + "')", {Id, Id % 7});
        Mine->Commit();
    }
    TFootprint Footprint() {
        auto* Database = static_cast<TBVXLocalDatabaseManager*>(Mine->Database);
        TFootprint Print;
        Print.SessionCursors = InUse(*Mine->Session->Cursors);
        Print.SessionStatements = InUse(*Mine->Session->Statements);
        Print.DatabaseCursors = InUse(*Database->Cursors);
        Print.DatabaseStatements = InUse(*Database->Statements);
        int32_t Position = 0;
        TBVXSchemaObjectManager* Manager = nullptr;
        while (Database->TableManagers->GetNextManager(Position, Manager)) {
            ++Print.TableManagers;
            if (TBVXVirtualTableManager* Table = Manager->AsVirtualTable())
                Print.KeptBuilds += KeptFilterBuildCount(*Table);
        }
        Print.SpareResultTables = static_cast<int32_t>(Database->SpareResultTables.size());
        Print.OpenFiles = OpenFiles();
        Print.Heap = HeapInUse();
        return Print;
    }

    TNamedTempFolder Folder{"bvxstmtgrowth"};
    std::unique_ptr<TSqlSession> Mine;
    // The statement a case prepares once, freed before the session.
    std::unique_ptr<TBVXStatementManager> Search;
};

// One statement's runs: Run(World, I) runs the I-th and checks its answer.
struct TGrowthCase {
    const char* Name;
    std::function<void(TDocsWorld&, int32_t)> Run;
};

int32_t Count(TBVXCursor& Cursor) {
    int32_t Rows = 0;
    for (Cursor.First(); !Cursor.GetEOF(); Cursor.Next()) ++Rows;
    return Rows;
}

// A search prepared once, its word bound at each run, as the word search
// benchmark runs it.
void SearchPreparedOnce(TDocsWorld& World, int32_t I) {
    if (!World.Search)
        World.Search.reset(
            World.Mine->Database->PrepareStatement("SELECT ID FROM Docs WHERE Body CONTAINS ?"));
    const int32_t Word = I % kVocabulary;
    World.Search->Params->Values[0]->SetAsString(WordOf(Word));
    std::unique_ptr<TBVXCursor> Cursor = World.Search->Execute();
    ASSERT_NE(Cursor, nullptr);
    EXPECT_EQ(Count(*Cursor), HitsOf(Word)) << WordOf(Word);
}

const std::vector<TGrowthCase>& GrowthCases() {
    static const std::vector<TGrowthCase> kCases = {
        {"search prepared once, a new word bound each run", SearchPreparedOnce},
        {"search prepared anew with its word, ordered through a result table whose column "
         "is named after the run",
         [](TDocsWorld& World, int32_t I) {
             const int32_t Word = I % kVocabulary;
             const TSqlRows Rows = World.Mine->Query("SELECT ID, Body AS Run" + std::to_string(I) +
                                                     " FROM Docs WHERE Body CONTAINS '" +
                                                     WordOf(Word) + "' ORDER BY Body DESC");
             EXPECT_EQ(static_cast<int32_t>(Rows.size()), HitsOf(Word)) << WordOf(Word);
         }},
        {"search with a correlated look-up per row, prepared anew",
         [](TDocsWorld& World, int32_t I) {
             const int32_t Word = I % kVocabulary;
             const TSqlRows Rows = World.Mine->Query(
                 "SELECT D.ID, (SELECT X.Grp FROM Docs X WHERE X.ID = D.Grp + 1) FROM Docs D "
                 "WHERE D.Body CONTAINS '" +
                 WordOf(Word) + "' ORDER BY D.ID");
             ASSERT_EQ(static_cast<int32_t>(Rows.size()), HitsOf(Word)) << WordOf(Word);
             for (const auto& Row : Rows)
                 EXPECT_EQ(Row[1], std::to_string((std::stoi(Row[0]) % 7 + 1) % 7)) << Row[0];
         }},
        {"look-up by key, prepared anew",
         [](TDocsWorld& World, int32_t I) {
             const int32_t Id = 1 + I % kDocs;
             const TSqlRows Rows = World.Mine->Query("SELECT Body FROM Docs WHERE ID = ?", {Id});
             ASSERT_EQ(Rows.size(), 1u);
             EXPECT_EQ(Rows[0][0], DocOf(Id));
         }},
        {"insert refused for its duplicate key",
         [](TDocsWorld& World, int32_t I) {
             const int32_t Id = 1 + I % kDocs;
             const EBVXException Error = CatchEngineError(
                 [&] { World.Mine->Run("INSERT INTO Docs VALUES (?, 0, 'dup')", {Id}); });
             EXPECT_NE(Error.ErrorCode, 0) << Id << ": " << Error.what();
         }},
    };
    return kCases;
}

class StatementGrowth : public ::testing::TestWithParam<size_t> {};

// The first runs fill what is kept on purpose; the many runs after them
// leave every count where it was and the heap within a small margin (the
// allocator's own lists move a little).
TEST_P(StatementGrowth, ManyRunsLeaveTheSessionAsTheFirstRunsLeftIt) {
    const TGrowthCase& Case = GrowthCases()[GetParam()];
    SCOPED_TRACE(Case.Name);
    TDocsWorld World;
    constexpr int32_t kWarmRuns = 200;
    constexpr int32_t kRuns = 2000;
    for (int32_t I = 0; I < kWarmRuns; ++I) Case.Run(World, I);
    const TFootprint Before = World.Footprint();
    for (int32_t I = kWarmRuns; I < kRuns && !HasFailure(); ++I) Case.Run(World, I);
    const TFootprint After = World.Footprint();
    EXPECT_EQ(After.SessionCursors, Before.SessionCursors);
    EXPECT_EQ(After.SessionStatements, Before.SessionStatements);
    EXPECT_EQ(After.DatabaseCursors, Before.DatabaseCursors);
    EXPECT_EQ(After.DatabaseStatements, Before.DatabaseStatements);
    EXPECT_EQ(After.TableManagers, Before.TableManagers);
    EXPECT_LE(After.KeptBuilds, Before.KeptBuilds + 8);
    EXPECT_EQ(After.SpareResultTables, Before.SpareResultTables);
    EXPECT_EQ(After.OpenFiles, Before.OpenFiles);
    EXPECT_LE(After.Heap, Before.Heap + 64 * 1024)
        << "heap in use grew from " << Before.Heap << " to " << After.Heap << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Statements, StatementGrowth,
                         ::testing::Range<size_t>(0, GrowthCases().size()));

}  // namespace
}  // namespace statementgrowth_test
}  // namespace dbengine::testing
