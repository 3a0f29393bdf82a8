// Word keys of a text index written row after row: a word's key that goes
// into the leaf its last key went to lands where a descent would put it,
// also after a row write taken back, a transaction rolled back, leaves freed
// by deletes and another session's writes in between.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "tests/support/dbengine_keyed_table.h"

namespace dbengine::testing {
namespace textindexwrites_test {
namespace {

class TextIndexWrites : public ::testing::Test {
  protected:
    TextIndexWrites() : Folder("bvxtextwrites") {}

    // The notes of Code: a few words of sixteen, so that each word's keys
    // fill leaves of their own and its next key goes after the last one.
    static TKeyedRow RowOf(int32_t Code) {
        return {Code, Code % 13, KeyedNotes(Code) + " " + KeyedNotes(Code / 3 + 11)};
    }
    static void InsertCodes(TBVXTableManager& M, int32_t From, int32_t To) {
        for (int32_t Code = From; Code <= To; ++Code) InsertKeyed(M, RowOf(Code));
    }
    // The text index's entries walked in order are in ascending order of
    // word (case ignored) and row ID, and every index holds its rows' keys.
    static std::string Faults(TBVXTableManager& M) {
        std::string Found = KeyedTableFaults(M);
        const std::vector<TKeyedEntry> Walked = KeyedIndexEntries(M, kKeyedWords);
        for (size_t I = 1; I < Walked.size(); ++I) {
            const std::string A = UpperCaseTextANSI(std::get<0>(Walked[I - 1]));
            const std::string B = UpperCaseTextANSI(std::get<0>(Walked[I]));
            if (A > B || (A == B && std::get<1>(Walked[I - 1]) >= std::get<1>(Walked[I])))
                Found += "entry " + std::to_string(I) + " (" + B + ") out of order; ";
        }
        return Found;
    }

    TNamedTempFolder Folder;
};

TEST_F(TextIndexWrites, KeysOfManyRowsInOneTransactionGoWhereADescentPutsThem) {
    TKeyedSession S(Folder.Path);
    TBVXTableManager& M = S.Open();
    M.StartTableTransaction();
    InsertCodes(M, 1, 1500);
    M.CommitTableTransaction();
    EXPECT_EQ(Faults(M), "");
    // Rows one by one outside a transaction, and words changed by updates.
    InsertCodes(M, 1501, 1700);
    const std::map<int32_t, TKeyedRow> Rows = ReadKeyed(M);
    int32_t Changed = 0;
    for (const auto& [Number, Row] : Rows)
        if (Row.Code % 7 == 0 && ++Changed <= 60)
            UpdateKeyed(M, Number, Row.Amount, KeyedNotes(Row.Code + 5));
    InsertCodes(M, 1701, 1800);
    EXPECT_EQ(Faults(M), "");
}

TEST_F(TextIndexWrites, ARowTakenBackAndATransactionRolledBackLeaveNoKeyBehind) {
    TKeyedSession S(Folder.Path);
    TBVXTableManager& M = S.Open();
    InsertCodes(M, 1, 600);
    M.StartTableTransaction();
    InsertCodes(M, 601, 900);
    // A code there already: the row write fails after its words' keys may
    // have gone in, and is taken back whole.
    EXPECT_THROW(InsertKeyed(M, RowOf(450)), EBVXException);
    InsertCodes(M, 901, 1000);
    M.CommitTableTransaction();
    EXPECT_EQ(Faults(M), "");
    M.StartTableTransaction();
    InsertCodes(M, 1001, 1400);
    M.RollbackTableTransaction();
    EXPECT_EQ(Faults(M), "");
    InsertCodes(M, 1001, 1300);
    EXPECT_EQ(Faults(M), "");
    EXPECT_EQ(ReadKeyed(M).size(), 1300u);
}

TEST_F(TextIndexWrites, LeavesFreedByDeletesAndAnotherSessionsWritesAreNotWrittenInto) {
    TKeyedSession S(Folder.Path);
    TBVXTableManager& M = S.Open();
    InsertCodes(M, 1, 800);
    // Most rows deleted: leaves merge and go back to the free list, where
    // the next pages split off come from.
    for (const auto& [Number, Row] : ReadKeyed(M))
        if (Row.Code % 10 != 0) DeleteKeyed(M, Number);
    InsertCodes(M, 801, 1200);
    EXPECT_EQ(Faults(M), "");
    {
        // A second session deletes and inserts between this one's rows.
        TKeyedSession Other(Folder.Path);
        TBVXTableManager& O = Other.Open();
        for (const auto& [Number, Row] : ReadKeyed(O))
            if (Row.Code % 3 == 0) DeleteKeyed(O, Number);
        InsertCodes(O, 2001, 2300);
        O.Close(false, true);
    }
    InsertCodes(M, 1201, 1500);
    EXPECT_EQ(Faults(M), "");
}

}  // namespace
}  // namespace textindexwrites_test
}  // namespace dbengine::testing
