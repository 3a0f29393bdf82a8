// A session that commits transactions larger than its table's caches, and
// runs the maintenance statements on the table between them, keeps no lock
// of the table beyond each statement: after each, the table reads whole
// through every index and verifies clean, another session writes it and
// commits, and this session's next transaction commits too. The same holds
// for large transactions that change and delete their own rows after the
// cache moved them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/lockkinds.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace largecommits_test {
namespace {

// Default caches: 32,768 bytes of rows hold some 250 of these rows.
constexpr const char* kCreateItems =
    "CREATE TABLE Items (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Amount INTEGER, Note "
    "VARCHAR(100))";

struct TItem {
    std::string Name;
    int32_t Amount = 0;
    std::string Note;
};
using TModel = std::map<int32_t, TItem>;

// Names spread over the index in no order of the keys, all different.
TItem ItemOf(int32_t Id) {
    TItem Item;
    Item.Name = "N" + std::to_string(100000 + (Id * 7919) % 100003);
    Item.Amount = Id;
    Item.Note = std::string(60 + Id % 20, static_cast<char>('a' + Id % 26)) + std::to_string(Id);
    return Item;
}

// A table with or without a secondary index, and the session's forced
// buffer flush on or off.
struct TShape {
    const char* Name;
    bool Indexed;
    bool ForceFlush;
};
const TShape kShapes[] = {
    {"primary key only, buffered", false, false},
    {"primary key only, flushed", false, true},
    {"secondary index, buffered", true, false},
    {"secondary index, flushed", true, true},
};

// The transactions of the first session: rows appended, committed or not;
// Reworked: then, in the same transaction, every 7th appended row changed
// and every 13th deleted, so that rows already moved out of the cache are
// read back and written again.
struct TRound {
    int32_t Rows;
    bool Committed;
    bool Reworked;
};
const TRound kRounds[] = {
    {200, true, false}, {1000, true, false}, {1000, false, false}, {5000, true, false}};
const TRound kReworkedRounds[] = {{4000, true, true}, {4000, false, true}, {1000, true, false}};

// The maintenance statements that work on the table through its manager.
const char* const kMaintenance[] = {"VERIFY TABLE Items", "VERIFY TABLE Items STRUCTURE ONLY",
                                    "REPAIR TABLE Items", "OPTIMIZE TABLE Items"};

// No lock of S on the table Items beyond its statements: no read, write or
// transaction lock; After names the work that went before.
void ExpectItemsUnlocked(TSqlSession& S, const std::string& After) {
    auto& Database = dynamic_cast<TBVXLocalDatabaseManager&>(*S.Database);
    auto* Items = dynamic_cast<TBVXBaseTable*>(Database.Catalog->FindTableOrView(
        Database.Catalog->DefaultSchema, "Items", false, true, nullptr));
    if (!Items) throw std::logic_error("no table Items");
    for (const uint8_t Kind : {LOCK_READ, LOCK_WRITE, LOCK_TRANSACTION})
        EXPECT_FALSE(Items->HoldsLock(Kind)) << "lock kind " << int32_t{Kind} << " after " << After;
}

class LargeCommits : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(Folder.Path.empty());
        ASSERT_FALSE(Scratch.Path.empty());
    }

    // A session on the database Shop (made first when Create) whose engine
    // keeps its scratch files in Scratch, with the forced buffer flush as
    // Shape asks; its verification findings go to Findings.
    std::unique_ptr<TSqlSession> NewSession(const TShape& Shape, bool Create = false) {
        std::unique_ptr<TBVXEngineManager> Engine(TBVXEngineManager::ClassType().Create());
        Engine->Settings->SetTempTablesPath(Scratch.Path);
        auto S = std::make_unique<TSqlSession>(Folder.Path, std::move(Engine));
        S->Session->ForceBufferFlush = Shape.ForceFlush;
        S->Session->OnLogMessage = [this](const std::string& Text) {
            if (Text.find("Verification error") != std::string::npos) Findings.push_back(Text);
        };
        if (Create) S->CreateDatabase(Shop, Folder.Path + Shop);
        S->Use(Shop);
        return S;
    }

    // Rows From .. From + Count - 1 inserted through one prepared statement,
    // and into Model.
    static void Append(TSqlSession& S, TModel& Model, int32_t From, int32_t Count) {
        std::unique_ptr<TBVXStatementManager> Insert(
            S.Database->PrepareStatement("INSERT INTO Items VALUES (?, ?, ?, ?)"));
        for (int32_t Id = From; Id < From + Count; ++Id) {
            const TItem Item = ItemOf(Id);
            Insert->Params->Values[0]->SetAsInteger(Id);
            Insert->Params->Values[1]->SetAsString(Item.Name);
            Insert->Params->Values[2]->SetAsInteger(Item.Amount);
            Insert->Params->Values[3]->SetAsString(Item.Note);
            Insert->Execute();
            Model[Id] = Item;
        }
    }

    // Of the rows From .. From + Count - 1: every 7th gets a new name and
    // amount, every 13th is deleted; Model follows.
    static void Rework(TSqlSession& S, TModel& Model, int32_t From, int32_t Count) {
        const int32_t Last = From + Count - 1;
        S.Run(
            "UPDATE Items SET Name = 'R' || Name, Amount = Amount + 500000 "
            "WHERE ID >= ? AND ID <= ? AND ID MOD 7 = 0",
            {From, Last});
        S.Run("DELETE FROM Items WHERE ID >= ? AND ID <= ? AND ID MOD 13 = 0", {From, Last});
        for (int32_t Id = From; Id <= Last; ++Id) {
            if (Id % 13 == 0) {
                Model.erase(Id);
            } else if (Id % 7 == 0) {
                Model[Id].Name = "R" + Model[Id].Name;
                Model[Id].Amount += 500000;
            }
        }
    }

    // The rows of Model in the order of the primary key, or of ByName.
    static std::vector<std::vector<std::string>> Expected(const TModel& Model, bool ByName) {
        std::vector<std::vector<std::string>> Rows;
        for (const auto& [Id, Item] : Model)
            Rows.push_back({std::to_string(Id), Item.Name, std::to_string(Item.Amount), Item.Note});
        if (ByName)
            std::sort(Rows.begin(), Rows.end(),
                      [](const auto& A, const auto& B) { return A[1] < B[1]; });
        return Rows;
    }

    // The row count, every index of the table walked whole, and VERIFY
    // without findings.
    void ExpectTable(TSqlSession& S, const TModel& Model, bool Indexed) {
        EXPECT_EQ(S.Number("SELECT COUNT(*) FROM Items"), static_cast<int64_t>(Model.size()));
        std::unique_ptr<TBVXCursor> Cursor = S.Database->OpenTable("", "Items", false, true);
        ASSERT_EQ(Cursor->Indexes->Count, Indexed ? 2 : 1);
        for (int32_t I = 0; I < Cursor->Indexes->Count; ++I) {
            const std::string Index = Cursor->Indexes->GetItem(I)->Name;
            SCOPED_TRACE("walked through " + Index);
            Cursor->SetActiveIndex(I);
            const auto Rows = TQueryWorld::Rows(*Cursor);
            ASSERT_EQ(Rows.size(), Model.size());
            EXPECT_TRUE(Rows == Expected(Model, Index == "ByName"));
        }
        Cursor.reset();
        Findings.clear();
        const TSqlError Verify = SqlErrorOf([&] { S.Run("VERIFY TABLE Items"); });
        EXPECT_EQ(Verify.Code, 0) << Verify.Message;
        EXPECT_EQ(Findings, std::vector<std::string>{});
    }

    // Another session updates, deletes and inserts rows in a transaction of
    // its own and commits; Model follows.
    void ChangeInAnotherSession(const TShape& Shape, TModel& Model) {
        auto Other = NewSession(Shape);
        const TSqlError Error = SqlErrorOf([&] {
            Other->Start();
            const int32_t Step = ++Changes;
            Other->Run("UPDATE Items SET Amount = Amount + 7 WHERE ID MOD 11 = ?", {Step % 11});
            for (auto& [Id, Item] : Model)
                if (Id % 11 == Step % 11) Item.Amount += 7;
            const int32_t Gone = Model.rbegin()->first - Step;
            Other->Run("DELETE FROM Items WHERE ID = ? OR ID = ?", {Gone, Model.begin()->first});
            Model.erase(Gone);
            Model.erase(Model.begin());
            Append(*Other, Model, NextId, 3);
            NextId += 3;
            Other->Commit();
        });
        ASSERT_EQ(Error.Code, 0) << Error.Message;
    }

    // This session changes a row and adds one in a transaction and commits.
    void CommitAgain(TSqlSession& Mine, TModel& Model) {
        const TSqlError Error = SqlErrorOf([&] {
            Mine.Start();
            const int32_t Id = Model.begin()->first;
            EXPECT_EQ(Mine.Run("UPDATE Items SET Amount = Amount - 1 WHERE ID = ?", {Id}), 1);
            --Model[Id].Amount;
            Append(Mine, Model, NextId++, 1);
            Mine.Commit();
        });
        ASSERT_EQ(Error.Code, 0) << Error.Message;
    }

    TNamedTempFolder Folder{"bvxlargecommits"};
    TNamedTempFolder Scratch{"bvxlargecommitsscratch"};
    std::string Shop;  // a database of its own for each shape
    std::vector<std::string> Findings;
    int32_t NextId = 1;
    int32_t Changes = 0;
};

TEST_F(LargeCommits, MaintenanceAfterALargeTransactionLeavesTheNextCommitsFree) {
    for (const TShape& Shape : kShapes) {
        SCOPED_TRACE(Shape.Name);
        TModel Model;
        Shop = std::string("Shop") + (Shape.Indexed ? "Indexed" : "") +
               (Shape.ForceFlush ? "Flushed" : "");
        NextId = 1;
        auto Mine = NewSession(Shape, true);
        Mine->Run(kCreateItems);
        if (Shape.Indexed) Mine->Run("CREATE INDEX ByName ON Items (Name)");
        for (const TRound& Round : kRounds) {
            SCOPED_TRACE(std::to_string(Round.Rows) +
                         (Round.Committed ? " rows committed" : " rows rolled back"));
            TModel Changed = Model;
            Mine->Start();
            Append(*Mine, Changed, NextId, Round.Rows);
            NextId += Round.Rows;
            if (Round.Committed) {
                Mine->Commit();
                Model = std::move(Changed);
            } else {
                Mine->Rollback();
            }
            ExpectItemsUnlocked(*Mine, Round.Committed ? "the commit" : "the rollback");
            for (const char* Statement : kMaintenance) {
                SCOPED_TRACE(Statement);
                const TSqlError Error = SqlErrorOf([&] { Mine->Run(Statement); });
                ASSERT_EQ(Error.Code, 0) << Error.Message;
                ExpectItemsUnlocked(*Mine, Statement);
                ExpectTable(*Mine, Model, Shape.Indexed);
                ChangeInAnotherSession(Shape, Model);
                CommitAgain(*Mine, Model);
                ExpectItemsUnlocked(*Mine, "the commit");
            }
            ExpectTable(*Mine, Model, Shape.Indexed);
        }
    }
}

// Transactions larger than the caches that change and delete their own
// rows after those rows moved out of the cache: each commits or rolls back
// whole, leaves no lock, and the table reads whole through every index and
// verifies clean; another session's commit and this session's next one go
// through.
TEST_F(LargeCommits, RowsReadBackInsideALargeTransactionCommitOrRollBackWhole) {
    for (const TShape& Shape : kShapes) {
        SCOPED_TRACE(Shape.Name);
        TModel Model;
        Shop = std::string("Rework") + (Shape.Indexed ? "Indexed" : "") +
               (Shape.ForceFlush ? "Flushed" : "");
        NextId = 1;
        auto Mine = NewSession(Shape, true);
        Mine->Run(kCreateItems);
        if (Shape.Indexed) Mine->Run("CREATE INDEX ByName ON Items (Name)");
        for (const TRound& Round : kReworkedRounds) {
            SCOPED_TRACE(std::to_string(Round.Rows) + (Round.Reworked ? " rows reworked and" : "") +
                         (Round.Committed ? " committed" : " rolled back"));
            TModel Changed = Model;
            const TSqlError Error = SqlErrorOf([&] {
                Mine->Start();
                Append(*Mine, Changed, NextId, Round.Rows);
                if (Round.Reworked) Rework(*Mine, Changed, NextId, Round.Rows);
                if (Round.Committed)
                    Mine->Commit();
                else
                    Mine->Rollback();
            });
            ASSERT_EQ(Error.Code, 0) << Error.Message;
            NextId += Round.Rows;
            if (Round.Committed) Model = std::move(Changed);
            ExpectItemsUnlocked(*Mine, Round.Committed ? "the commit" : "the rollback");
            ExpectTable(*Mine, Model, Shape.Indexed);
            ChangeInAnotherSession(Shape, Model);
            CommitAgain(*Mine, Model);
            ExpectTable(*Mine, Model, Shape.Indexed);
        }
    }
}

}  // namespace
}  // namespace largecommits_test
}  // namespace dbengine::testing
