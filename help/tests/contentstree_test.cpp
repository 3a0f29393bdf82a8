// The contents tree's shapes read from the help database: the walk up to
// the book, which ends on links that loop, and the full tree of the
// filtered manual, built from its rows whatever the ids.
#include "help/contentstree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/helpdatabase.h"
#include "help/tests/manual_world.h"

namespace help {
namespace contentstree_test {
namespace {

using manual_world::ManualWorld;

// A tree as "(title id sort dev image children...)" items.
std::string Dump(const std::vector<TTreeEntry>& Items) {
    std::string Text;
    for (const TTreeEntry& I : Items) {
        // Children are written inside their parent's brackets by recursion. An empty sort text
        // leaves two blanks in a row, as in "(b 1  N 0)".
        Text += "(" + I.Title + " " + std::to_string(I.ID) + " " + I.SortText + " " +
                I.DeveloperText + " " + std::to_string(I.ImageIndex);
        if (!I.Children.empty()) Text += " " + Dump(I.Children);
        Text += ")";
    }
    return Text;
}

// TmpID and TmpLink are not worked out from ID, so each case must itself keep to ID minus Min: ID
// 6 with Min 5 is TmpID 1.
TFullTreeRow Row(const char* Title, int32_t ID, const char* Sort, int32_t Image, int64_t TmpID,
                 int64_t TmpLink) {
    TFullTreeRow R;
    R.Entry.Title = Title;
    R.Entry.ID = ID;
    R.Entry.SortText = Sort;
    R.Entry.DeveloperText = "N";
    R.Entry.ImageIndex = Image;
    R.TmpID = TmpID;
    R.TmpLink = TmpLink;
    return R;
}

TEST(FullTree, ShapesFromRows) {
    struct Case {
        const char* Name;
        std::vector<TFullTreeRow> Rows;
        // 64 bits wide, because max - min + 10 comes to 2147483656 for the huge id, beyond a
        // 32-bit integer.
        int64_t Min, Max;
        const char* Tree;
    };
    // With min 1 and max 2 the last slot is 11: link 11 points to that empty slot and drops the
    // entry, link 12 lies beyond it and leaves the entry on top. Image 4 turns to 7 once a page
    // has children, while 0 and 2 stay. Sort 9 comes before 10, which text order would reverse. In
    // the loop, a moves under b first, so b can no longer go under a.
    const Case kCases[] = {
        {"children under their parents, sorted by the sort column as integers",
         {Row("b", 1, "", 0, 0, -1), Row("p", 2, "10", 4, 1, 0), Row("q", 3, "9", 4, 2, 0),
          Row("r", 4, "x", 4, 3, 2)},
         1,
         4,
         "(b 1  N 0 (q 3 9 N 7 (r 4 x N 4))(p 2 10 N 4))"},
        {"a parent filtered out drops the entry with its own children",
         {Row("b", 1, "", 0, 0, -1), Row("lost", 3, "", 2, 2, 1),
          Row("under lost", 4, "", 4, 3, 2)},
         1,
         4,
         "(b 1  N 0)"},
        {"a link below the range stays at the top level",
         {Row("b", 5, "2", 0, 0, -5), Row("c", 6, "1", 2, 1, -4)},
         5,
         6,
         "(c 6 1 N 2)(b 5 2 N 0)"},
        {"a link beyond the last slot stays at the top level",
         {Row("b", 1, "", 0, 0, -1), Row("far", 2, "", 4, 1, 12)},
         1,
         2,
         "(b 1  N 0)(far 2  N 4)"},
        {"the last slot (max - min + 10) is empty: an entry under it goes",
         {Row("b", 1, "", 0, 0, -1), Row("near", 2, "", 4, 1, 11)},
         1,
         2,
         "(b 1  N 0)"},
        {"an empty title drops the entry and what hangs below it",
         {Row("", 1, "", 0, 0, -1), Row("p", 2, "", 4, 1, 0), Row("q", 3, "", 4, 2, -1)},
         1,
         3,
         "(q 3  N 4)"},
        {"one huge id costs only its own slot",
         {Row("b", 1, "", 0, 0, -1), Row("huge", 2147483647, "", 4, 2147483646, 0)},
         1,
         2147483647,
         "(b 1  N 0 (huge 2147483647  N 4))"},
        {"links that loop: the move under a descendant is not made",
         {Row("a", 1, "", 2, 0, 1), Row("b", 2, "", 2, 1, 0)},
         1,
         2,
         "(b 2  N 2 (a 1  N 2))"},
        {"a link to itself", {Row("a", 1, "", 2, 0, 0)}, 1, 1, "(a 1  N 2)"},
        {"rows outside the range are left out",
         {Row("b", 1, "", 0, 0, -1), Row("late", 30, "", 4, 29, 0)},
         1,
         2,
         "(b 1  N 0)"},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Name);
        // EXPECT rather than ASSERT, so that the remaining cases still run after a failure.
        EXPECT_EQ(Dump(BuildFullTree(C.Rows, C.Min, C.Max)), C.Tree);
    }
}

class ContentsTree : public ManualWorld {};

TEST_F(ContentsTree, TheFullTreeOfTheFixtureManual) {
    EXPECT_EQ(Dump(ReadFullTree(*Data, BookFilter(""))),
              "(Other window 5 2 N 2)(Company notes 6 2 N 0 (Company main 7  N 2 (Company OK 8 1 "
              "N 4)))")
        << "the chapter of a developer book stays at the top level: its link lies below the "
           "range; the chapter of the hidden book goes with its parent's empty slot";
    // Naming APP brings in that developer book, so "Other window" now finds its parent 1 inside
    // the range and hangs under it instead of staying on top.
    EXPECT_EQ(Dump(ReadFullTree(*Data, BookFilter("APP"))),
              "(Application 1 1 Y 0 (Main window 2 1 Y 2 (Name field 4 1 Y 4)(OK button 3 2 Y "
              "4))(Other window 5 2 N 2))(Company notes 6 2 N 0 (Company main 7  N 2 (Company OK "
              "8 1 N 4)))");
}

TEST_F(ContentsTree, AHugeIdAndAnEmptyManual) {
    // Sort 0 puts this page ahead of "Company OK" with 1, although its id is far larger.
    Data->yorDB->Execute(
        testing::InsertEntrySQL({2147483000, "CO", "frmMain", "far", 7, "Far page", "0", false}));
    EXPECT_EQ(Dump(ReadFullTree(*Data, BookFilter(""))),
              "(Other window 5 2 N 2)(Company notes 6 2 N 0 (Company main 7  N 2 (Far page "
              "2147483000 0 N 4)(Company OK 8 1 N 4)))");
    // Without rows there is no smallest or largest id, and the result must still be an empty tree.
    Data->yorDB->Execute("DELETE FROM Contents");
    EXPECT_EQ(Dump(ReadFullTree(*Data, BookFilter(""))), "");
}

TEST_F(ContentsTree, TheWalkUpEndsAtTheBookAMissingParentOrALoop) {
    // 20 and 21 link to each other, 22 to itself and 23 to an entry that does not exist.
    const testing::TEntryRow kLoop[] = {
        {20, "L", "a", "", 21, "Loop a", "0", false},
        {21, "L", "b", "", 20, "Loop b", "0", false},
        {22, "L", "c", "", 22, "Loop c", "0", false},
        {23, "L", "d", "x", 99, "Lost page", "0", false},
    };
    for (const testing::TEntryRow& R : kLoop) Data->yorDB->Execute(testing::InsertEntrySQL(R));
    struct Case {
        int32_t ID, Link;
        const char* Parents;
    };
    // Parents are listed flat, nearest first, without the starting entry and with image 3 whatever
    // their level. From 20 the walk takes 21, whose link leads back to 20, and stops there.
    const Case kCases[] = {
        {3, 2, "(Main window 2 1 Y 3)(Application 1 1 Y 3)"},
        {1, 0, ""},
        {20, 21, "(Loop b 21 0 N 3)"},
        {22, 22, ""},
        {23, 99, ""},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.ID);
        EXPECT_EQ(Dump(WalkUp(*Data->Contents, C.ID, C.Link)), C.Parents);
    }
}

}  // namespace
}  // namespace contentstree_test
}  // namespace help
