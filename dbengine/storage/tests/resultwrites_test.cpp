// A query result's new rows written alone while its query generates it:
// stored as the table manager's row inserts store them, and refused where a
// row write needs more than its row block.
#include "dbengine/storage/resultwrites.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/lockkinds.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "dbengine/storage/tests/table_fixture.h"

namespace dbengine {
namespace resultwrites_test {
namespace {

using testing::TableManagerTest;

// A stored row as the row writes leave it: its header fields and values.
struct TStored {
    int32_t Number = 0;
    int32_t RowID = 0;
    int32_t Version = 0;
    int32_t Counter = 0;
    uint8_t Status = 0;
    std::string Amount;
    std::string Notes;
    bool operator==(const TStored&) const = default;
};

class ResultRowWrites : public TableManagerTest {
  protected:
    // A row of Amount (NULL below 0) and Notes; Alone: through the
    // generation's write, which must take it. The row's number.
    int32_t Insert(TBVXTableManager& M, int32_t Amount, const std::string& Notes, bool Alone) {
        std::unique_ptr<TBVXRowsetRow> Buffer = M.CreateRow();
        TBVXRowsetRowValues Values(M.RowsetManager.get(), M.Table->Columns.get());
        Values.SetRow(Buffer.get());
        Values.SetAllNull();
        if (Amount >= 0) Values.RowValue(1)->SetAsInteger(Amount);
        if (!Notes.empty()) Values.RowValue(2)->SetAsString(Notes);
        int32_t Number = 0;
        int32_t Version = 0;
        if (Alone)
            EXPECT_TRUE(TBVXPrivateResultWrites::InsertRow(M, Values, false, Number, Version));
        else
            M.InsertRowValues(Values, Number, false, 0, Version);
        EXPECT_FALSE(Values.RowValue(1)->Modified);
        Values.SetRow(nullptr);
        return Number;
    }
    // Every stored row in block order.
    static std::vector<TStored> Stored(TBVXTableManager& M) {
        std::vector<TStored> Rows;
        M.CheckForChanges(false);
        for (int32_t N = 1; N <= M.GetRowBlockCount(); ++N) {
            TBVXRowsetRow* Row = M.GetRow(N, false);
            TBVXRowsetRowValues Values(M.RowsetManager.get(), M.Table->Columns.get());
            Values.SetRow(Row);
            const auto text = [](TBVXValue& Value) {
                return Value.IsNull() ? std::string("NULL") : Value.GetAsString();
            };
            Rows.push_back({N, Row->GetRowID(), Row->RowVersion(), Row->UpdateCounter(),
                            Row->Status(), text(*Values.RowValue(1)), text(*Values.RowValue(2))});
            Values.SetRow(nullptr);
            M.ReleaseRow(Row);
        }
        if (M.Table->HoldsLock(LOCK_READ)) M.UnlockObject(LOCK_READ);
        return Rows;
    }
    // Rows 1 to 40 (every fifth Amount NULL, every third with Notes long
    // enough for a chain of large-object blocks), through the generation's
    // write where Alone says so for the row, in one table transaction of a
    // generation of the table held exclusively.
    std::vector<TStored> Generate(const std::function<bool(int32_t)>& Alone) {
        TBVXTableManager& M = Mine->Open(true);
        M.StartTableTransaction();
        {
            TBVXPrivateResultWrites Generation(&M);
            for (int32_t I = 1; I <= 40; ++I) {
                SCOPED_TRACE(I);
                const std::string Notes =
                    I % 3 == 0 ? std::string(static_cast<size_t>(I * 70), 'n') : "";
                EXPECT_EQ(Insert(M, I % 5 == 0 ? -1 : I * 3, Notes, Alone(I)), I);
            }
        }
        M.CommitTableTransaction();
        std::vector<TStored> Rows = Stored(M);
        M.Close(false, true);
        return Rows;
    }
};

// Rows written alone, mixed with rows of the table manager's inserts, are
// stored as those inserts alone store them: row IDs, versions, counters,
// values and large objects, committed with the table transaction.
TEST_F(ResultRowWrites, RowsWrittenAloneAreStoredAsTheRowInsertsStoreThem) {
    const std::vector<TStored> Inserted = Generate([](int32_t) { return false; });
    ASSERT_EQ(Inserted.size(), 40u);
    TBVXTableManager& M = Mine->Open(true);
    M.Empty(true);
    M.Close(false, true);
    const std::vector<TStored> Mixed = Generate([](int32_t I) { return I % 2 == 1; });
    ASSERT_EQ(Mixed.size(), 40u);
    for (size_t I = 0; I < Mixed.size(); ++I) {
        SCOPED_TRACE(I);
        // The second generation's versions go on from the first's.
        EXPECT_EQ(Mixed[I].Version - Mixed[0].Version, Inserted[I].Version - Inserted[0].Version);
        TStored Expected = Inserted[I];
        Expected.Version = Mixed[I].Version;
        EXPECT_EQ(Mixed[I], Expected);
    }
    EXPECT_EQ(Mixed[9].Amount, "NULL");
    EXPECT_EQ(Mixed[8].Notes, std::string(630, 'n'));
}

// Nothing is written, and the caller is told to insert, outside a
// generation, outside a table transaction and with the table not held
// exclusively (the query tests' DISTINCT and grouped results keep their
// indexes' keys up a row).
TEST_F(ResultRowWrites, ARowWriteThatNeedsMoreThanItsRowIsRefused) {
    const auto refused = [&](TBVXTableManager& M) {
        const int32_t Before = M.GetRowBlockCount();
        std::unique_ptr<TBVXRowsetRow> Buffer = M.CreateRow();
        TBVXRowsetRowValues Values(M.RowsetManager.get(), M.Table->Columns.get());
        Values.SetRow(Buffer.get());
        Values.SetAllNull();
        Values.RowValue(1)->SetAsInteger(5);
        int32_t Number = 0;
        int32_t Version = 0;
        const bool Taken = TBVXPrivateResultWrites::InsertRow(M, Values, false, Number, Version);
        Values.SetRow(nullptr);
        return !Taken && Number == 0 && M.GetRowBlockCount() == Before;
    };
    {
        TBVXTableManager& M = Mine->Open(true);
        M.StartTableTransaction();
        EXPECT_TRUE(refused(M));  // no generation
        M.CommitTableTransaction();
        {
            TBVXPrivateResultWrites Generation(&M);
            EXPECT_TRUE(refused(M));  // no table transaction
        }
        M.Close(false, true);
    }
    TBVXTableManager& M = Mine->Open(false);
    M.StartTableTransaction();
    {
        TBVXPrivateResultWrites Generation(&M);
        EXPECT_TRUE(refused(M));  // shared
    }
    M.CommitTableTransaction();
    M.Close(false, true);
}

}  // namespace
}  // namespace resultwrites_test
}  // namespace dbengine
