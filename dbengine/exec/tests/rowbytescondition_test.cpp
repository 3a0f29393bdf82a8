// A scan's condition tested on the stored row's bytes: which forms it takes,
// and that a row scan with it selects the rows the evaluator selects, NULLs
// included, under both NULL behaviours. Texts against outer values, and a
// sensitive query's copy of the row, are checked through SQL by the kept
// filter builds' and kept answers' tests.
#include "dbengine/exec/rowbytescondition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbengine/exec/filternav.h"
#include "dbengine/exec/filters.h"
#include "tests/support/dbengine_filter_table.h"

namespace dbengine::testing {
namespace rowbytescondition_test {
namespace {

struct TCase {
    const char* Where;
    bool Taken;  // the row's bytes answer it
};

// Orders rows 1..60: Code = row number (NOT NULL), Amount = Code mod 7, NULL
// where that is 0; Notes text of one to four words.
const TCase kCases[] = {
    {"Amount < 3", true},
    {"3 > Amount", true},
    {"Amount = 0", true},
    {"Amount <> 3", true},
    {"Amount >= 5", true},
    {"5 <= Amount", true},
    {"Code > 55", true},
    {"Code >= 10 AND Amount <= 4", true},
    {"Code > 20 AND Code <= 40 AND Amount <> 2", true},
    // Texts against text constants, as the evaluator compares them: case,
    // trailing blanks, either side.
    {"Notes >= 'k'", true},
    {"'k' < Notes", true},
    {"Notes <> 'amber'", true},
    {"Notes = 'juniper'", true},
    {"Notes = 'JUNIPER'", true},
    {"Notes = 'juniper   '", true},
    {"Notes <= 'delta ember'", true},
    {"Code > 10 AND Notes < 'f' AND Amount <> 1", true},
    {"Notes = Notes", false},
    {"Amount IS NULL", false},
    {"Amount < 3 OR Code = 5", false},
    {"Amount + 1 < 3", false},
    {"Amount < 2.5", false},
    {"Code > 20 AND Notes IS NULL", false},
};

TEST(RowBytesCondition, ScansSelectTheEvaluatorsRows) {
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "standard NULLs" : "non-standard NULLs");
        TFilterTable world(false, standard);
        for (const TCase& c : kCases) {
            SCOPED_TRACE(c.Where);
            std::unique_ptr<TBVXExprFilter> filter = world.Filter(c.Where);
            TBVXFilterRowsetNavigator& rows = filter->GetRowsetNavigator();
            TBVXRowBytesCondition bytes;
            EXPECT_EQ(bytes.Build(filter->Root(), *rows.ScratchValues, *filter->Evaluator),
                      c.Taken);
            EXPECT_EQ(bytes.Empty(), !c.Taken);
            // The same condition with a function call beside it goes to the
            // evaluator row by row.
            std::unique_ptr<TBVXExprFilter> plain =
                world.Filter(std::string("(") + c.Where + ") AND UPPER('a') = 'A'");
            const std::set<int32_t> expected = world.ScanRows(*plain);
            EXPECT_EQ(world.ScanRows(*filter), expected);
        }
    }
}

// A NULL column leaves the row to the evaluator; a slot beyond the image
// too.
TEST(RowBytesCondition, ANullOrAShortImageIsLeftToTheEvaluator) {
    TFilterTable world(false, true);
    std::unique_ptr<TBVXExprFilter> filter = world.Filter("Code > 2 AND Amount < 3");
    TBVXFilterRowsetNavigator& rows = filter->GetRowsetNavigator();
    TBVXRowBytesCondition bytes;
    ASSERT_TRUE(bytes.Build(filter->Root(), *rows.ScratchValues, *filter->Evaluator));
    const TBVXColumn& code = *rows.ScratchValues->RowValue(1)->Column;
    const TBVXColumn& amount = *rows.ScratchValues->RowValue(2)->Column;
    std::vector<uint8_t> image(static_cast<size_t>(std::max(code.Offset, amount.Offset) + 16), 0);
    const auto set = [&](const TBVXColumn& Column, int32_t Value) {
        image[static_cast<size_t>(Column.Offset)] = 1;
        std::memcpy(&image[static_cast<size_t>(Column.Offset) + 1], &Value, 4);
    };
    set(code, 5);
    set(amount, 1);
    EXPECT_EQ(bytes.Test(image.data(), static_cast<int64_t>(image.size())), 1);
    set(amount, 3);
    EXPECT_EQ(bytes.Test(image.data(), static_cast<int64_t>(image.size())), 0);
    set(code, 1);
    EXPECT_EQ(bytes.Test(image.data(), static_cast<int64_t>(image.size())), 0);
    image[static_cast<size_t>(amount.Offset)] = 0;
    EXPECT_EQ(bytes.Test(image.data(), static_cast<int64_t>(image.size())), -1);
    set(amount, 1);
    EXPECT_EQ(bytes.Test(image.data(), std::min(code.Offset, amount.Offset) + 2), -1);
}

}  // namespace
}  // namespace rowbytescondition_test
}  // namespace dbengine::testing
