// An UPDATE in a transaction keeps the key changes of its plain indexes of
// whole numbers for the end of its walk and applies them in key order. The
// table is the same as row-by-row changes leave it: every row read back by
// key and through the index both ways inside the transaction, after a
// rollback (the files byte for byte as before), after a commit in a fresh
// session, and VERIFY finds nothing; a statement that fails midway keeps the
// keys of the rows it changed before the failure, and a statement whose
// values read the table itself sees each row's change as it is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/dbengine_spill_floor.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace updatekeyorder_test {
namespace {

// Rows enough for many index pages at the smallest cache.
constexpr int32_t kRows = 1500;

// Size by ID: the keys lie over the index in no order of the rows.
int64_t SizeOf(int32_t Id) {
    return (int64_t{Id} * 7919) % 100003;
}

struct TRow {
    std::optional<int64_t> Size;
    int64_t Code = 0;
};
using TModel = std::map<int32_t, TRow>;

std::string Text(const std::optional<int64_t>& Value) {
    return Value ? std::to_string(*Value) : std::string("NULL");
}

// The rows of a size in the order of Size (through the index), as
// InSizeOrder lists them from a model.
constexpr const char* kInSizeOrder =
    "SELECT Size, ID FROM Bulk WHERE Size IS NOT NULL ORDER BY Size, ID";
TSqlRows InSizeOrder(const TModel& Model) {
    std::vector<std::pair<int64_t, int32_t>> Sized;
    for (const auto& [Id, Row] : Model)
        if (Row.Size) Sized.emplace_back(*Row.Size, Id);
    std::sort(Sized.begin(), Sized.end());
    TSqlRows Rows;
    for (const auto& [Size, Id] : Sized) Rows.push_back({std::to_string(Size), std::to_string(Id)});
    return Rows;
}

class UpdateKeyOrder : public ::testing::Test {
  protected:
    // The caches are at their floors: index pages move to the scratch file.
    const TSpillFloor NoFloor;
    void SetUp() override {
        ASSERT_FALSE(Folder.Path.empty());
        Mine = std::make_unique<TSqlSession>(Folder.Path);
        Mine->CreateDatabase("Shop", Folder.Path + "Shop");
        Mine->Use("Shop");
    }
    // Bulk with Rows rows, committed; Code (unique, above zero) is 2 x ID
    // but for the row OddCode, whose code is one above its follower's less two.
    TModel Fill(int32_t OddCode = 0) {
        if (Made) Mine->Run("DROP TABLE Bulk");
        Made = true;
        Mine->Run(
            "CREATE TABLE Bulk (ID INTEGER PRIMARY KEY, Size INTEGER, Code INTEGER UNIQUE, "
            "Title VARCHAR(20), CONSTRAINT CodeAboveZero CHECK (Code > 0)) MAX ROW BUFFER SIZE 1 "
            "MAX INDEX BUFFER SIZE 1");
        Mine->Run("CREATE INDEX BySize ON Bulk (Size)");
        Mine->Run("CREATE INDEX BySizeDown ON Bulk (Size DESC, Code)");
        TModel Model;
        Mine->Start();
        for (int32_t Id = 1; Id <= kRows; ++Id) {
            TRow& Row = Model[Id];
            Row.Size = SizeOf(Id);
            Row.Code = Id == OddCode ? 2 * (Id + 1) - 1 : 2 * Id;
            Mine->Run("INSERT INTO Bulk VALUES (?, ?, ?, 'T')",
                      {Id, static_cast<int32_t>(*Row.Size), static_cast<int32_t>(Row.Code)});
        }
        Mine->Commit();
        return Model;
    }
    // Every row by ID; the rows in the order of Size both ways (through the
    // indexes); rows found by their size and by a range of sizes.
    void ExpectRows(const TModel& Model, const std::string& When) {
        SCOPED_TRACE(When);
        TSqlRows ById;
        std::vector<std::pair<int64_t, int32_t>> Sized;
        int32_t Nulls = 0;
        for (const auto& [Id, Row] : Model) {
            ById.push_back({std::to_string(Id), Text(Row.Size), std::to_string(Row.Code)});
            if (Row.Size)
                Sized.emplace_back(*Row.Size, Id);
            else
                ++Nulls;
        }
        ASSERT_EQ(Mine->Query("SELECT ID, Size, Code FROM Bulk ORDER BY ID"), ById);
        std::sort(Sized.begin(), Sized.end());
        const TSqlRows Up = InSizeOrder(Model);
        TSqlRows Down;
        Down.assign(Up.rbegin(), Up.rend());
        EXPECT_EQ(Mine->Query(kInSizeOrder), Up);
        EXPECT_EQ(Mine->Query("SELECT Size, ID FROM Bulk WHERE Size IS NOT NULL ORDER BY Size "
                              "DESC, ID DESC"),
                  Down);
        EXPECT_EQ(Mine->Number("SELECT COUNT(*) FROM Bulk WHERE Size IS NULL"), Nulls);
        for (size_t I = 0; I < Sized.size(); I += 97) {
            const auto [Size, Id] = Sized[I];
            int32_t Same = 0;
            for (const auto& [Other, Row] : Model) Same += Row.Size == Size ? 1 : 0;
            EXPECT_EQ(Mine->Number("SELECT COUNT(*) FROM Bulk WHERE Size = ?",
                                   {static_cast<int32_t>(Size)}),
                      Same)
                << "size " << Size;
            const int64_t Low = Size, High = Size + 500;
            int32_t InRange = 0;
            for (const auto& [S, Other] : Sized) InRange += S >= Low && S < High ? 1 : 0;
            EXPECT_EQ(Mine->Number("SELECT COUNT(*) FROM Bulk WHERE Size >= ? AND Size < ?",
                                   {static_cast<int32_t>(Low), static_cast<int32_t>(High)}),
                      InRange);
        }
    }
    void Verify() {
        for (const auto& Row : Mine->Query("VERIFY TABLE Bulk"))
            for (const std::string& Field : Row)
                EXPECT_EQ(Field.find("corrupt"), std::string::npos);
    }
    void Reopen() {
        Mine.reset();
        Mine = std::make_unique<TSqlSession>(Folder.Path);
        Mine->Use("Shop");
    }
    std::map<std::string, std::vector<uint8_t>> TableBytes() const {
        std::map<std::string, std::vector<uint8_t>> Files;
        for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path + "Shop")) {
            const std::string Name = Entry.path().filename().string();
            if (Name.find("Bulk") == std::string::npos) continue;
            std::ifstream In(Entry.path(), std::ios::binary);
            Files[Name] = std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
        }
        return Files;
    }

    TNamedTempFolder Folder{"bvxkeyorder"};
    std::unique_ptr<TSqlSession> Mine;
    bool Made = false;
};

TEST_F(UpdateKeyOrder, EveryRowsKeyChangedReadsBackRollsBackAndCommits) {
    using TNewSize = std::function<std::optional<int64_t>(int32_t, std::optional<int64_t>)>;
    struct Case {
        const char* Text;
        // The row's new size, or the old one kept.
        TNewSize NewSize;
        // A change committed before the transaction, and its sizes.
        const char* Before = nullptr;
        TNewSize BeforeSize = nullptr;
    };
    const Case Cases[] = {
        // Every key crosses the index: leaves give all and take all.
        {"UPDATE Bulk SET Size = 100003 - Size", [](int32_t, auto S) { return 100003 - *S; }},
        // A third of the keys many leaves up, a third many leaves down.
        {"UPDATE Bulk SET Size = Size + 3000 WHERE ID MOD 3 = 0",
         [](int32_t Id, auto S) { return Id % 3 == 0 ? *S + 3000 : *S; }},
        {"UPDATE Bulk SET Size = Size - 3000 WHERE ID MOD 3 = 1",
         [](int32_t Id, auto S) { return Id % 3 == 1 ? *S - 3000 : *S; }},
        // Half the rows into a narrow band: one leaf takes more keys than
        // pages hold, in several runs with splits between them.
        {"UPDATE Bulk SET Size = 50000 + ID MOD 16 WHERE ID MOD 2 = 0",
         [](int32_t Id, auto S) { return Id % 2 == 0 ? 50000 + Id % 16 : *S; }},
        // Out of long groups of one key into keys of their own, and from
        // groups into other groups.
        {"UPDATE Bulk SET Size = ID * 3", [](int32_t Id, auto) { return int64_t{Id} * 3; },
         "UPDATE Bulk SET Size = Size MOD 7", [](int32_t, auto S) { return *S % 7; }},
        {"UPDATE Bulk SET Size = (Size + 1) MOD 4", [](int32_t, auto S) { return (*S + 1) % 4; },
         "UPDATE Bulk SET Size = Size MOD 7", [](int32_t, auto S) { return *S % 7; }},
        {"UPDATE Bulk SET Size = Size + 1", [](int32_t, auto S) { return *S + 1; }},
        {"UPDATE Bulk SET Size = ID", [](int32_t Id, auto) { return int64_t{Id}; }},
        {"UPDATE Bulk SET Size = 0 - ID", [](int32_t Id, auto) { return -int64_t{Id}; }},
        // Long groups of one key, split over many leaves.
        {"UPDATE Bulk SET Size = Size MOD 5", [](int32_t, auto S) { return *S % 5; }},
        {"UPDATE Bulk SET Size = NULL WHERE ID MOD 2 = 0",
         [](int32_t Id, auto S) { return Id % 2 == 0 ? std::nullopt : S; }},
        {"UPDATE Bulk SET Size = Size + 100003 WHERE ID > 300 AND ID < 900",
         [](int32_t Id, auto S) { return Id > 300 && Id < 900 ? *S + 100003 : *S; }},
    };
    for (const Case& C : Cases) {
        for (const bool Commit : {false, true}) {
            SCOPED_TRACE(std::string(C.Text) + (Commit ? ", committed" : ", rolled back"));
            TModel Model = Fill();
            if (C.Before) {
                Mine->Run(C.Before);
                for (auto& [Id, Row] : Model) Row.Size = C.BeforeSize(Id, Row.Size);
            }
            const auto Before = TableBytes();
            TModel Changed = Model;
            for (auto& [Id, Row] : Changed) Row.Size = C.NewSize(Id, Row.Size);
            Mine->Start();
            Mine->Run(C.Text);
            ExpectRows(Changed, "inside the transaction");
            {
                TSqlSession Other(Folder.Path);
                Other.Use("Shop");
                EXPECT_EQ(Other.Query(kInSizeOrder), InSizeOrder(Model))
                    << "another session sees what was committed";
            }
            if (!Commit) {
                Mine->Rollback();
                EXPECT_TRUE(TableBytes() == Before) << "the files as before the transaction";
                ExpectRows(Model, "after the rollback");
                continue;
            }
            Mine->Commit();
            Reopen();
            ExpectRows(Changed, "after the commit, in a fresh session");
            Verify();
        }
    }
}

// A duplicate of a unique key at row 700: the rows before it keep their
// change and their keys, the rows from it on are as they were; a commit
// writes exactly that.
TEST_F(UpdateKeyOrder, AFailureMidwayKeepsTheKeysOfTheRowsChangedBeforeIt) {
    constexpr int32_t kFailing = 700;
    const TModel Model = Fill(kFailing);
    Mine->Start();
    const TSqlError Error =
        SqlErrorOf([&] { Mine->Run("UPDATE Bulk SET Size = Size + 7, Code = Code + 1"); });
    EXPECT_NE(Error.Code, 0) << "the unique key of row " << kFailing + 1 << " is met";
    TModel Changed = Model;
    for (auto& [Id, Row] : Changed) {
        if (Id >= kFailing) break;
        Row.Size = *Row.Size + 7;
        Row.Code += 1;
    }
    ExpectRows(Changed, "after the failure, inside the transaction");
    Mine->Run("UPDATE Bulk SET Size = Size - 7 WHERE ID < 100");
    for (auto& [Id, Row] : Changed)
        if (Id < 100) Row.Size = *Row.Size - 7;
    ExpectRows(Changed, "after a second update");
    Mine->Commit();
    Reopen();
    ExpectRows(Changed, "after the commit, in a fresh session");
    Verify();
}

// A statement whose condition reads the table itself (a sub-query over the
// rows before the row, through the index of Size) sees each row's change
// as it is made: inside a transaction it changes the rows it changes
// outside one, where every key change is made at once.
TEST_F(UpdateKeyOrder, AStatementThatReadsItsTableSeesEachChangeAsItIsMade) {
    const std::string Update =
        "UPDATE Bulk SET Size = Size + 200000 WHERE ID <= 40 AND (SELECT COUNT(*) FROM Bulk B "
        "WHERE B.Size >= 200000 + Bulk.ID - Bulk.ID) < 5";
    const std::string All = "SELECT ID, Size FROM Bulk ORDER BY ID";
    Fill();
    const int32_t Outside = Mine->Run(Update);
    const TSqlRows Expected = Mine->Query(All);
    EXPECT_EQ(Outside, 5) << "the sixth row sees five rows changed";
    Fill();
    Mine->Start();
    EXPECT_EQ(Mine->Run(Update), Outside);
    EXPECT_EQ(Mine->Query(All), Expected);
    EXPECT_EQ(Mine->Query("SELECT ID FROM Bulk WHERE Size >= 200000 ORDER BY Size"),
              Mine->Query("SELECT ID FROM Bulk WHERE Size + 0 >= 200000 ORDER BY Size"));
    Mine->Commit();
    Verify();
}

// The scratch file cannot be made (its folder is missing) when the gathered
// key changes of an UPDATE in a transaction first move index pages out:
// rows and keys are left apart, so row writes and the commit are refused
// until the rollback, which puts the table back as it was. (The rows file
// keeps its changed rows in its cache here, so the failure meets the
// application of the keys and not the rows' walk.)
TEST_F(UpdateKeyOrder, AFailureWhileKeysAreAppliedRefusesTheCommitUntilTheRollback) {
    const TModel Model = Fill();
    const TNamedTempFolder Scratch("bvxkeyscratch");
    std::unique_ptr<TBVXEngineManager> Engine(TBVXEngineManager::ClassType().Create());
    Engine->Settings->SetTempTablesPath(Scratch.Path + "missing/");
    Mine = std::make_unique<TSqlSession>(Folder.Path, std::move(Engine));
    Mine->Use("Shop");
    Mine->Start();
    const TSqlError Failed = SqlErrorOf([&] { Mine->Run("UPDATE Bulk SET Size = Size + 1"); });
    EXPECT_EQ(Failed.Code, 600) << Failed.Message;
    const TSqlError Commit = SqlErrorOf([&] { Mine->Commit(); });
    EXPECT_EQ(Commit.Code, 101) << Commit.Message;
    EXPECT_EQ(SqlErrorOf([&] { Mine->Run("UPDATE Bulk SET Title = 'U' WHERE ID = 1"); }).Code, 101);
    Mine->Rollback();
    ExpectRows(Model, "after the rollback");
    Verify();
}

}  // namespace
}  // namespace updatekeyorder_test
}  // namespace dbengine::testing
