// Navigator: Resync forward and backward over an array of rows, with its flag
// rules, nested calls and restarts.
#include "dbengine/foundation/navigator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace dbengine {
namespace navigator_test {
namespace {

// A navigator over rows 1..N (row IDs), each accepted or not; Pos 0 is BOF,
// N + 1 EOF.
class TArrayNavigator : public TBVXNavigator {
  public:
    std::vector<bool> Accepted;  // index 0 is row 1
    int32_t Pos = 0;
    int32_t Cleared = 0;
    int32_t RestartAt = -1;  // a move onto this position sets Restart
    std::vector<int32_t> Asked;
    bool NestResync = false;

    explicit TArrayNavigator(std::vector<bool> AAccepted) : Accepted(std::move(AAccepted)) {}

    int32_t Count() const { return static_cast<int32_t>(Accepted.size()); }
    void Place(int32_t P) {
        Pos = P;
        FBOF = P < 1;
        FEOF = P > Count();
    }
    int32_t GetRowCount() override { return Count(); }
    void ClearCurrentRow() override {
        ++Cleared;
        Pos = 0;
    }
    bool IsRowAccepted(int32_t RowID, int32_t Direction, bool& Stop) override {
        Stop = false;
        Asked.push_back(Direction == BVX_NAVIGATE_FORWARD ? RowID : -RowID);
        if (NestResync) {
            bool restart = false;
            Resync(BVX_NAVIGATE_FORWARD, restart);  // nested: does nothing
        }
        return RowID >= 1 && RowID <= Count() && Accepted[static_cast<size_t>(RowID - 1)];
    }
    int32_t GetRowID() override { return Pos >= 1 && Pos <= Count() ? Pos : 0; }
    bool SetToRow(int32_t Row, bool& /*Restart*/) override {
        Place(Row);
        return true;
    }
    void SetToPosition(int32_t N, bool& /*Restart*/) override { Place(N); }
    void Next(bool& Restart) override {
        if (Pos <= Count()) ++Pos;
        FBOF = false;
        FEOF = Pos > Count();
        Restart = Pos == RestartAt;
    }
    void Prior(bool& Restart) override {
        if (Pos >= 1) --Pos;
        FEOF = false;
        FBOF = Pos < 1;
        Restart = Pos == RestartAt;
    }
};

struct ResyncCase {
    const char* Rows;  // '+' accepted, '-' rejected
    int32_t Start;
    int32_t Direction;
    int32_t EndPos;  // 0 with Cleared: no current row
    bool AtBOF, AtEOF;
    bool Cleared;
};

TEST(NavigatorResync, WalksToTheNearestAcceptedRow) {
    const ResyncCase kCases[] = {
        // Accepted where it stands: nothing moves.
        {"+++", 2, 1, 2, false, false, false},
        // Forward to the next accepted row.
        {"+--+", 2, 1, 4, false, false, false},
        {"+--+", 2, 0, 4, false, false, false},
        // Nothing ahead: back from the end, marked at the end.
        {"+---", 2, 1, 1, false, true, false},
        // Backward first, the mirror image.
        {"+--+", 3, 2, 1, false, false, false},
        {"---+", 3, 2, 4, true, false, false},
        {"---+", 3, 7, 4, true, false, false},
        // Nothing at all: no current row, both flags.
        {"---", 2, 1, 0, true, true, true},
        {"---", 2, 2, 0, true, true, true},
        {"", 0, 1, 0, true, true, true},
    };
    for (const ResyncCase& c : kCases) {
        SCOPED_TRACE(std::string(c.Rows) + " from " + std::to_string(c.Start) + " direction " +
                     std::to_string(c.Direction));
        std::vector<bool> rows;
        for (const char* p = c.Rows; *p; ++p) rows.push_back(*p == '+');
        TArrayNavigator nav(rows);
        nav.Place(c.Start);
        bool restart = false;
        nav.Resync(c.Direction, restart);
        EXPECT_FALSE(restart);
        EXPECT_EQ(nav.Pos, c.EndPos);
        EXPECT_EQ(nav.FBOF, c.AtBOF);
        EXPECT_EQ(nav.FEOF, c.AtEOF);
        EXPECT_EQ(nav.Cleared, c.Cleared ? 1 : 0);
        EXPECT_FALSE(nav.Resyncing);
    }
}

TEST(NavigatorResync, AsksInTheDirectionOfEachWalk) {
    TArrayNavigator nav({true, false, false});
    nav.Place(2);
    bool restart = false;
    nav.Resync(BVX_NAVIGATE_FORWARD, restart);
    // 2 and 3 forward; back from EOF (no row there, ID 0): 3, 2, 1 (accepted).
    EXPECT_EQ(nav.Asked, (std::vector<int32_t>{2, 3, 0, -3, -2, -1}));
}

TEST(NavigatorResync, NestedCallsDoNothingAndARestartEndsTheWalk) {
    TArrayNavigator nested({false, true});
    nested.NestResync = true;
    nested.Place(1);
    bool restart = false;
    nested.Resync(BVX_NAVIGATE_FORWARD, restart);
    EXPECT_EQ(nested.Pos, 2);
    EXPECT_EQ(nested.Asked, (std::vector<int32_t>{1, 2}));

    TArrayNavigator changing({false, false, true});
    changing.RestartAt = 2;
    changing.Place(1);
    changing.Resync(BVX_NAVIGATE_FORWARD, restart);
    EXPECT_TRUE(restart);
    EXPECT_EQ(changing.Pos, 2);
    EXPECT_EQ(changing.Cleared, 0);
    EXPECT_FALSE(changing.Resyncing);
}

TEST(NavigatorResync, TheGuardIsClearedWhenAStepFails) {
    class TFailing : public TArrayNavigator {
      public:
        using TArrayNavigator::TArrayNavigator;
        void Next(bool&) override { throw std::runtime_error("row file unreadable"); }
    };
    TFailing nav({false, true});
    nav.Place(1);
    bool restart = false;
    EXPECT_THROW(nav.Resync(BVX_NAVIGATE_FORWARD, restart), std::runtime_error);
    EXPECT_FALSE(nav.Resyncing);
}

}  // namespace
}  // namespace navigator_test
}  // namespace dbengine
