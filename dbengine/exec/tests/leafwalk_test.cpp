// The forward walk of an indexed cursor that steps within the index
// navigator's private leaf (unfiltered, or filtered onto an entry the step's
// test accepts): walked in lockstep with the same cursor taking the
// navigator's full step, over an index of many leaves, both stand on the
// same row with the same values, row number, BOF and EOF after every move,
// whatever this session, another session or another process changes between
// two moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/exec/cursornav.h"
#include "dbengine/exec/indexedcursor.h"
#include "dbengine/exec/tests/indexedcursor_fixture.h"
#include "tests/support/dbengine_cursor_table.h"

namespace dbengine::testing {
namespace leafwalk_test {
namespace {

constexpr int32_t kRows = 3200;

// Amount of a code: every tenth NULL, so that NULL keys and long groups of
// equal keys run across the leaves of ByAmount.
TCursorTableRow RowOf(int32_t Code) {
    return {Code, Code % 10 != 0, Code % 10, KeyedNotes(Code)};
}

// The row a cursor stands on: its number and values.
std::string RowText(TBVXLocalCursor& Cursor) {
    std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
    Cursor.GetCurrentRow(*row, false);
    std::string text = std::to_string(row->RowNumber) + ":";
    for (int32_t i = 0; i < row->RowValues->Count(); ++i) {
        TBVXValue& value = *row->RowValues->RowValue(i);
        text += (i ? "," : "") + (value.IsNull() ? std::string("NULL") : value.GetAsString());
    }
    return text;
}

// Where an indexed cursor stands: its row number, the row, BOF and EOF.
std::string Place(TBVXIndexedLocalCursor& Cursor) {
    std::string place = std::to_string(Cursor.GetCurrentRowNumber()) + "/" + RowText(Cursor);
    if (Cursor.GetBOF()) place += " BOF";
    if (Cursor.GetEOF()) place += " EOF";
    return place;
}

class LeafWalkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int32_t code = 1; code <= kRows; ++code) Table.Insert(RowOf(code));
    }
    static TBVXCursorIndexNavigator& Navigator(TBVXIndexedLocalCursor& Cursor) {
        return *Cursor.IndexNavigators[static_cast<size_t>(Cursor.GetActiveIndex())];
    }
    // Walks a cursor stepping within the leaf and one taking the full step
    // on Index from First to EOF, Change running before the step numbered
    // by its argument; a step back and forth again every 97th step. Fails
    // at the first place the two differ; answers the steps taken.
    // Statement: the leaf-stepping cursor walks as a statement's source
    // (only this session's changes then show at once).
    // Filter, when given, filters both cursors alike before the walk.
    int32_t Lockstep(int32_t Index, const std::function<void(int32_t)>& Change,
                     bool Statement = false,
                     const std::function<void(TBVXIndexedLocalCursor&)>& Filter = {}) {
        std::unique_ptr<TBVXIndexedLocalCursor> leaf = OpenIndexed(Table, Index);
        std::unique_ptr<TBVXIndexedLocalCursor> full = OpenIndexed(Table, Index);
        full->StepsWithinLeaf = false;
        leaf->StatementSource = Statement;
        if (Filter) {
            Filter(*leaf);
            Filter(*full);
        }
        leaf->First();
        full->First();
        EXPECT_EQ(Place(*leaf), Place(*full));
        int32_t steps = 0;
        const int64_t leafTested = Navigator(*leaf).KeysTested;
        const int64_t fullTested = Navigator(*full).KeysTested;
        while (!full->GetEOF() && steps < 3 * kRows) {
            Change(steps);
            for (TBVXIndexedLocalCursor* cursor : {leaf.get(), full.get()}) {
                cursor->Next();
                if (steps % 97 == 96) {
                    cursor->Prior();
                    cursor->Next();
                }
            }
            ++steps;
            const std::string place = Place(*full);
            EXPECT_EQ(Place(*leaf), place) << "after step " << steps;
            if (Place(*leaf) != place) break;
        }
        EXPECT_TRUE(leaf->GetEOF());
        // Past the end and back: both stay at the end and step back alike.
        for (TBVXIndexedLocalCursor* cursor : {leaf.get(), full.get()}) cursor->Next();
        EXPECT_EQ(Place(*leaf), Place(*full));
        for (TBVXIndexedLocalCursor* cursor : {leaf.get(), full.get()}) cursor->Prior();
        EXPECT_EQ(Place(*leaf), Place(*full));
        if (Filter) {
            // A filtered step within the leaf tests the entry it takes, as
            // the full step's walk does: the same keys are tested, and most
            // steps are such.
            EXPECT_EQ(Navigator(*leaf).KeysTested - leafTested,
                      Navigator(*full).KeysTested - fullTested);
            EXPECT_GT(Navigator(*leaf).StepsOnLeaf, steps / 2);
            EXPECT_EQ(Navigator(*full).StepsOnLeaf, 0);
        } else {
            // The steps within the leaf test no key: most steps are such.
            EXPECT_LT(Navigator(*leaf).KeysTested - leafTested,
                      (Navigator(*full).KeysTested - fullTested) / 4);
        }
        return steps;
    }
    // The row of Code through a cursor of its own, changed by Write.
    void ChangeRow(int32_t Code, const std::function<void(TBVXIndexedLocalCursor&)>& Write) {
        std::unique_ptr<TBVXIndexedLocalCursor> writer = OpenIndexed(Table, kKeyedPrimaryKey);
        ASSERT_TRUE(writer->FindKey(*CodeKey(*writer, Code), false, false)) << Code;
        Write(*writer);
    }
    static void Erase(TBVXIndexedLocalCursor& Cursor) {
        std::unique_ptr<TBVXCursorRow> row = Cursor.CreateRow();
        Cursor.GetCurrentRow(*row, false);
        ASSERT_TRUE(Cursor.DeleteRow(*row));
    }
    // Another session inserts the row of code Code and amount Amount, and
    // gives row Number the amount NewAmount.
    void InsertAndUpdateInAnotherSession(int32_t Code, int32_t Amount, int32_t Number,
                                         int32_t NewAmount) {
        TCursorTable other(Table.Folder.Path);
        other.Insert({Code, true, Amount, "another session"});
        TBVXTableManager& manager = other.Keyed.Open();
        UpdateKeyed(manager, Number, NewAmount, "changed by another session");
        manager.Close(false, true);
    }
    // Another writer's changes: Near and Far given new notes, the row after
    // Near deleted.
    static void ChangeNearAndFar(TCursorTable& Writer, int32_t Near, int32_t Far,
                                 const std::string& Notes) {
        TBVXTableManager& manager = Writer.Keyed.Open();
        UpdateKeyed(manager, Near, 7, Notes);
        UpdateKeyed(manager, Far, 7, Notes);
        DeleteKeyed(manager, Near + 1);
        manager.Close(false, true);
    }
    // The rows a cursor in the rows file's order, as a statement's
    // (Statement) or as a cursor of no statement's, meets from First to EOF,
    // Change running on the step numbered AtStep.
    std::vector<std::string> WalkRowsFileOrder(
        bool Statement, int32_t AtStep, const std::function<void(TBVXLocalCursor&)>& Change) {
        std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, -1);
        cursor->StatementSource = Statement;
        std::vector<std::string> seen;
        cursor->First();
        for (int32_t step = 0; !cursor->GetEOF(); ++step) {
            if (step == AtStep) Change(*cursor);
            seen.push_back(RowText(*cursor));
            cursor->Next();
        }
        return seen;
    }
    // The rows of a walk begun now.
    std::vector<std::string> RowsWalkedNow() {
        std::unique_ptr<TBVXLocalCursor> after = Table.OpenCursor();
        std::vector<std::string> rows;
        for (after->First(); !after->GetEOF(); after->Next()) rows.push_back(RowText(*after));
        return rows;
    }
    // A walk in the rows file's order against a walk begun after another
    // process changed rows between two steps: on the run read (a statement's
    // walk sees those at its next run only) and far ahead.
    void WalkRowsFileOrder(bool Statement) {
        const int32_t near = Statement ? 1400 : 103;
        const std::vector<std::string> seen =
            WalkRowsFileOrder(Statement, 100, [&](TBVXLocalCursor&) {
                ASSERT_TRUE(WriteInChild(Table.Folder.Path, [&](TCursorTable& Other) {
                    ChangeNearAndFar(Other, near, 1500, "changed by another process");
                }));
            });
        const std::vector<std::string> expected = RowsWalkedNow();
        // One row goes at each walk, the statement's second.
        ASSERT_EQ(expected.size(), static_cast<size_t>(kRows - (Statement ? 2 : 1)));
        ASSERT_EQ(seen.size(), expected.size());
        for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], expected[i]) << "row " << i;
    }
    TCursorTable Table;
};

// Both indexes walked alone: the primary key and ByAmount (NULL keys first,
// groups of equal keys across leaf ends).
TEST_F(LeafWalkTest, WalksEveryRowAsTheFullStep) {
    for (const bool statement : {false, true}) {
        for (const int32_t index : {kKeyedPrimaryKey, kKeyedByAmount}) {
            SCOPED_TRACE(::testing::Message() << index << (statement ? " statement" : ""));
            EXPECT_EQ(Lockstep(
                          index, [](int32_t) {}, statement),
                      kRows);
        }
    }
}

// Filtered walks: by a filter on a column outside the index (rows refused
// singly and in runs, and none after the last selected one), by the key
// range of the walked index, by both, and over the index of amounts (groups
// of equal keys), each as a statement's source and as a cursor of none.
TEST_F(LeafWalkTest, FilteredWalksEveryRowAsTheFullStep) {
    const auto filter = [](const std::string& Text) {
        return [Text](TBVXIndexedLocalCursor& Cursor) {
            Cursor.ActivateFilter(Cursor.CreateFilter(Text, false, false, 0));
        };
    };
    const auto range = [](int32_t Low, int32_t High) {
        return [Low, High](TBVXIndexedLocalCursor& Cursor) {
            std::unique_ptr<TBVXContainedCursorKeyValues> low = CodeKey(Cursor, Low);
            std::unique_ptr<TBVXContainedCursorKeyValues> high = CodeKey(Cursor, High);
            Cursor.SetRange(*low, *high);
        };
    };
    struct TWalk {
        const char* Name;
        int32_t Index;
        std::function<void(TBVXIndexedLocalCursor&)> Filter;
        int32_t Rows;
    };
    const TWalk walks[] = {
        {"rows out one by one", kKeyedPrimaryKey, filter("Amount <> 3 AND Amount > 0"),
         kRows - kRows / 5},
        {"a run out, none at the end", kKeyedPrimaryKey,
         filter("(Code < 1000 OR Code > 1400) AND Code < 3000"), 2598},
        {"a key range", kKeyedPrimaryKey, range(700, 2900), 2201},
        {"a key range and a filter", kKeyedPrimaryKey,
         [&](TBVXIndexedLocalCursor& C) {
             range(700, 2900)(C);
             filter("Amount > 1")(C);
         },
         2201 - 2201 / 10 * 2 - 1},
        {"equal keys", kKeyedByAmount, filter("Code > 100 AND Code <> 2000"), kRows - 101},
    };
    for (const bool statement : {false, true}) {
        for (const TWalk& walk : walks) {
            SCOPED_TRACE(::testing::Message() << walk.Name << (statement ? " statement" : ""));
            EXPECT_EQ(Lockstep(
                          walk.Index, [](int32_t) {}, statement, walk.Filter),
                      walk.Rows);
        }
    }
}

// A filtered walk while another cursor of the session, another session and
// another process change rows between two steps, among them rows the walk
// is about to take.
TEST_F(LeafWalkTest, FilteredWalkWithChangesBetweenTwoSteps) {
    for (const int32_t index : {kKeyedPrimaryKey, kKeyedByAmount}) {
        SCOPED_TRACE(index);
        const int32_t base = 300000 + index * 10000;
        int32_t next = 60000 + index * 1000;
        Lockstep(
            index,
            [&](int32_t Step) {
                if (Step > kRows - 400) return;
                const int32_t at = Step + 20 + index * 30;
                if (Step % 300 == 40) {
                    ChangeRow(at + 1, Erase);
                    ChangeRow(at + 2,
                              [&](TBVXIndexedLocalCursor& C) { ASSERT_TRUE(Recode(C, ++next)); });
                }
                if (Step % 300 == 140) InsertAndUpdateInAnotherSession(base + Step, 4, at + 3, 3);
                if (Step % 300 == 240) {
                    ASSERT_TRUE(WriteInChild(Table.Folder.Path, [&](TCursorTable& Other) {
                        TBVXTableManager& manager = Other.Keyed.Open();
                        UpdateKeyed(manager, at + 4, 3, "changed by another process");
                        UpdateKeyed(manager, at + 8, 5, "changed by another process");
                        DeleteKeyed(manager, at + 6);
                        manager.Close(false, true);
                    }));
                }
            },
            index == kKeyedByAmount,
            [](TBVXIndexedLocalCursor& Cursor) {
                Cursor.ActivateFilter(Cursor.CreateFilter("Amount <> 3", false, false, 0));
            });
    }
}

// Rows deleted, moved ahead and behind and given new amounts by another
// cursor of the session between two steps, on the leaf walked and on the
// leaves ahead.
TEST_F(LeafWalkTest, RowsChangedByAnotherCursorBetweenTwoSteps) {
    for (const int32_t walk : {0, 1, 2, 3}) {
        const int32_t index = walk % 2 == 0 ? kKeyedPrimaryKey : kKeyedByAmount;
        SCOPED_TRACE(walk);
        int32_t next = 50000 + walk * 1000;
        Lockstep(
            index,
            [&](int32_t Step) {
                if (Step % 150 != 10 || Step > kRows - 200) return;
                // Each walk changes other rows than the walks before.
                const int32_t code = Step + 5 + walk * 7;
                // The row a few steps ahead goes, one further on moves to the
                // end of the index, one behind moves ahead and one gets a new
                // amount.
                ChangeRow(code, Erase);
                ChangeRow(code + 40,
                          [&](TBVXIndexedLocalCursor& C) { ASSERT_TRUE(Recode(C, ++next)); });
                if (Step > 200)
                    ChangeRow(code - 105, [&](TBVXIndexedLocalCursor& C) {
                        ASSERT_TRUE(Recode(C, code + 400 + kRows));
                    });
                ChangeRow(code + 3, [&](TBVXIndexedLocalCursor& C) {
                    std::unique_ptr<TBVXCursorRow> row = C.CreateRow();
                    C.GetCurrentRow(*row, false);
                    row->RowValues->RowValue(kOrdersAmount)->SetNull(true);
                    ASSERT_TRUE(C.UpdateRow(*row));
                });
            },
            walk >= 2);
    }
}

// Rows written in a transaction of the session between two steps are
// walked where their keys put them, and gone after its rollback.
TEST_F(LeafWalkTest, RowsOfTheSessionsTransactionAndItsRollback) {
    for (const int32_t walk : {0, 1, 2, 3}) {
        const int32_t index = walk % 2 == 0 ? kKeyedPrimaryKey : kKeyedByAmount;
        SCOPED_TRACE(walk);
        std::unique_ptr<TBVXIndexedLocalCursor> writer = OpenIndexed(Table, kKeyedPrimaryKey);
        Lockstep(
            index,
            [&](int32_t Step) {
                if (Step == 300) writer->BeginWrites();
                if (Step >= 300 && Step < 1200 && Step % 90 == 0) {
                    ASSERT_TRUE(TCursorTable::InsertThrough(
                        *writer, {100000 + Step, true, Step % 10, "in the transaction"}));
                    ASSERT_TRUE(writer->FindKey(*CodeKey(*writer, Step + 20), false, false));
                    Erase(*writer);
                }
                if (Step == 1200) writer->RollbackWrites();
            },
            walk >= 2);
        EXPECT_EQ(TCursorTable::Codes(*writer).size(), static_cast<size_t>(kRows));
    }
}

// Another session's and another process's inserts, updates and deletes
// between two steps, among them one between the last entry of a leaf and
// the first of the next.
TEST_F(LeafWalkTest, ChangesOfAnotherSessionAndProcessBetweenTwoSteps) {
    for (const int32_t index : {kKeyedPrimaryKey, kKeyedByAmount}) {
        SCOPED_TRACE(index);
        const int32_t base = 200000 + index * 10000;
        Lockstep(index, [&](int32_t Step) {
            if (Step > kRows - 200) return;
            // Rows by number: the second index's walk changes other ones.
            const int32_t at = Step + index * 50;
            if (Step % 400 == 30) InsertAndUpdateInAnotherSession(base + Step, 3, at + 10, 7);
            if (Step % 400 == 230) {
                ASSERT_TRUE(WriteInChild(Table.Folder.Path, [&](TCursorTable& Other) {
                    Other.Insert({base + Step + 1, false, 0, "another process"});
                    TBVXTableManager& manager = Other.Keyed.Open();
                    UpdateKeyed(manager, at + 12, 1, "changed by another process");
                    DeleteKeyed(manager, at + 15);
                    manager.Close(false, true);
                }));
            }
        });
    }
}

// A statement's walk sees what another session and another process wrote
// at the latest when it reaches the next run of rows or leaf: changes far
// ahead of the walk show as a walk begun after them shows them.
TEST_F(LeafWalkTest, StatementWalkSeesOtherWritersAhead) {
    std::unique_ptr<TBVXIndexedLocalCursor> cursor = OpenIndexed(Table, kKeyedPrimaryKey);
    cursor->StatementSource = true;
    std::vector<std::string> seen;
    cursor->First();
    for (int32_t step = 0; !cursor->GetEOF(); ++step) {
        if (step == 100) {
            ASSERT_TRUE(WriteInChild(Table.Folder.Path, [](TCursorTable& Other) {
                TBVXTableManager& manager = Other.Keyed.Open();
                UpdateKeyed(manager, 2000, 7, "changed by another process");
                DeleteKeyed(manager, 2600);
                manager.Close(false, true);
                Other.Insert({9999, true, 9, "another process"});
            }));
        }
        if (step == 1000) {
            TCursorTable other(Table.Folder.Path);
            TBVXTableManager& manager = other.Keyed.Open();
            UpdateKeyed(manager, 2500, 5, "changed by another session");
            manager.Close(false, true);
        }
        seen.push_back(Place(*cursor));
        cursor->Next();
    }
    std::unique_ptr<TBVXIndexedLocalCursor> after = OpenIndexed(Table, kKeyedPrimaryKey);
    after->StepsWithinLeaf = false;
    std::vector<std::string> expected;
    for (after->First(); !after->GetEOF(); after->Next()) expected.push_back(Place(*after));
    ASSERT_EQ(expected.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(seen, expected);
}

// A walk in the rows file's order (runs read beside the cache) sees what
// another process writes between two steps as a walk begun after them.
TEST_F(LeafWalkTest, RowsFileOrderWalkSeesChangesBetweenTwoSteps) {
    for (const bool statement : {false, true}) {
        SCOPED_TRACE(statement);
        WalkRowsFileOrder(statement);
    }
}

// A walk in the rows file's order that is no statement's sees at its next
// steps what another cursor of the session and another session of the
// process change just ahead of it (the next row, the one after) and far
// ahead, as a walk begun after them.
TEST_F(LeafWalkTest, RowsFileOrderWalkSeesTheProcessesChangesAhead) {
    for (const bool otherSession : {false, true}) {
        for (const int32_t ahead : {1, 2}) {
            SCOPED_TRACE(::testing::Message() << otherSession << " " << ahead);
            const int32_t at = 100 + (otherSession ? 1000 : 0) + ahead * 300;
            const std::vector<std::string> seen =
                WalkRowsFileOrder(false, at, [&](TBVXLocalCursor& Cursor) {
                    // Rows by number: earlier walks' deletions shift the steps.
                    const int32_t near = Cursor.GetCurrentRowNumber() + ahead;
                    const int32_t far = (otherSession ? 2500 : 2900) + ahead;
                    if (otherSession) {
                        TCursorTable other(Table.Folder.Path);
                        ChangeNearAndFar(other, near, far, "changed by another session");
                        return;
                    }
                    ChangeRow(near, [&](TBVXIndexedLocalCursor& C) {
                        ASSERT_TRUE(Recode(C, 90000 + near));
                    });
                    ChangeRow(far, [&](TBVXIndexedLocalCursor& C) {
                        ASSERT_TRUE(Recode(C, 91000 + near));
                    });
                    ChangeRow(near + 1, Erase);
                });
            EXPECT_EQ(seen, RowsWalkedNow());
        }
    }
}

}  // namespace
}  // namespace leafwalk_test
}  // namespace dbengine::testing
