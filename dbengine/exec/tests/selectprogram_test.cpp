// Select items bound once per generation (column references, constants,
// whole-number arithmetic, comparisons, AND, OR, NOT, IF) give the rows and
// the errors that the evaluator gives for the same items: every kind of
// operand, NULLs under both NULL behaviours, sums past the 32-bit range,
// every IF branch, text compared with other case and trailing blanks, and
// the NULL rows of an outer join.
#include "dbengine/exec/selectprogram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine {
namespace selectprogram_test {
namespace {

using testing::TQueryWorld;
using testing::TWorldRow;
using testing::TWorldValue;
using TRows = std::vector<std::vector<std::string>>;

constexpr int32_t kRows = 400;

// The texts of T and C, by row: NULL for nullptr.
const char* TextOf(int32_t I) {
    static const char* const texts[] = {"ab", "AB", "ab  ", "", "cd", nullptr, "b"};
    return texts[I % 7];
}

std::optional<int32_t> WholeOf(int32_t I) {
    if (I % 13 == 0) return std::nullopt;
    // Some values near the 32-bit edge, so that sums and products leave it.
    if (I % 50 == 7) return 2147483000 + I;
    if (I % 50 == 8) return -2147483000 - I;
    return (I * 7919) % 2001 - 1000;
}

class SelectProgramTest : public ::testing::Test {
  protected:
    SelectProgramTest() {
        World.AddTable("K",
                       {"Id INTEGER NOT NULL", "I INTEGER", "S SMALLINT", "X BIGINT",
                        "T VARCHAR(8)", "C CHAR(6)", "B BOOLEAN", "M DECIMAL(10,2)", "F FLOAT"},
                       {"Id"});
        World.InsertGenerated("K", kRows, [](int32_t I, TWorldRow& Row) {
            const std::optional<int32_t> whole = WholeOf(I);
            Row = {I + 1,
                   whole ? TWorldValue(*whole) : TWorldValue(nullptr),
                   I % 17 == 0 ? TWorldValue(nullptr) : TWorldValue(I % 200 - 100),
                   I % 11 == 0 ? TWorldValue(nullptr)
                               : TWorldValue(std::to_string(int64_t{I} * 100000007 - 5)),
                   TextOf(I) ? TWorldValue(TextOf(I)) : TWorldValue(nullptr),
                   TextOf(I / 7) ? TWorldValue(TextOf(I / 7)) : TWorldValue(nullptr),
                   I % 5 == 0 ? TWorldValue(nullptr) : TWorldValue(I % 3 == 0 ? "TRUE" : "FALSE"),
                   I % 9 == 0 ? TWorldValue(nullptr)
                              : TWorldValue(std::to_string(I % 300 - 150) + ".25"),
                   I % 10 == 0 ? TWorldValue(nullptr) : TWorldValue(std::to_string(I) + ".5")};
        });
        World.AddTable("P", {"Id INTEGER NOT NULL", "Code SMALLINT", "Title VARCHAR(10)"}, {"Id"});
        World.InsertGenerated("P", 120, [](int32_t I, TWorldRow& Row) {
            Row = {I - 100, I % 7 == 0 ? TWorldValue(nullptr) : TWorldValue(I % 40 - 20),
                   "Page " + std::to_string(I)};
        });
    }
    ~SelectProgramTest() override {
        BoundSelectItems = true;
        World.Evaluator().StandardNullBehavior = false;
    }

    // The rows of Text, or its error as code and text, with the items
    // bound or through the evaluator alone.
    std::string Answer(const std::string& Text, bool Bound) {
        BoundSelectItems = Bound;
        std::string answer;
        try {
            for (const std::vector<std::string>& row : World.Result(Text)) {
                for (const std::string& value : row) answer += value + "|";
                answer += "\n";
            }
        } catch (const EBVXException& e) {
            answer = "error " + std::to_string(e.ErrorCode) + " " + e.what();
        }
        BoundSelectItems = true;
        return answer;
    }

    // Text's answer bound, checked against the evaluator's, under the NULL
    // behaviour Standard.
    std::string Both(const std::string& Text, bool Standard) {
        SCOPED_TRACE(Text + (Standard ? " (standard NULLs)" : " (engine NULLs)"));
        World.Evaluator().StandardNullBehavior = Standard;
        const std::string general = Answer(Text, false);
        const std::string bound = Answer(Text, true);
        EXPECT_EQ(bound, general);
        return bound;
    }

    TQueryWorld World;
};

TEST_F(SelectProgramTest, BoundItemsGiveTheEvaluatorsRowsUnderBothNullBehaviours) {
    const std::vector<std::string> texts = {
        // Arithmetic over every kind of operand: 32-bit, 16-bit, constants,
        // nested, and kinds the evaluator alone serves (BIGINT, DECIMAL,
        // FLOAT), each beside NULLs.
        "SELECT Id, I - 1, S + 2, S * S, (Id - 1) * 2 + S, 5 - S - Id, X - 1, M + S, F * 2, "
        "I + M, S - X FROM K WHERE Id < 300 OR I BETWEEN -5 AND 5",
        // Comparisons of text of other case and trailing blanks, of fixed
        // CHAR, of whole numbers of two kinds, of booleans, and of NULLs.
        "SELECT Id, T = 'ab', T <> '', T > 'b', T <= 'ab  ', C = 'ab', C < T, I >= S, S <> 3, "
        "B = TRUE, X > I, M < S FROM K",
        // Logic with NULL operands on either side, short-cut or not.
        "SELECT Id, B AND I > 0, B OR T = 'ab', NOT B, NOT (S > 0 AND T <> ''), "
        "(I > 0 OR S < 0) AND NOT (C = '') FROM K",
        // Every IF branch: nested, over columns of other kinds than the
        // item's, over NULL conditions and NULL branches.
        "SELECT Id, IF(T <> '' AND C = '' AND S > 0, 0, IF(C <> '' AND T = '', 2, 4)), "
        "IF(B, I, S), IF(T = 'ab', T, C), IF(I > 0, I - 1, X), IF(S > 10, M, S - 1), "
        "IF(NOT B, 'no', 'yes'), IF(I = S, NULL, 1), IF(B OR S IS NULL, F, I) FROM K",
        // The contents tree's shape of statement.
        "SELECT Id, (Id - 1) AS A, (S - 1) AS L, T, IF(T <> '' AND C = '' AND T = '', 0, "
        "IF(C <> '' AND T = '', 2, 4)) AS Img FROM K WHERE (NOT B)",
        // Joined items, the outer join's NULL rows among them, and an order.
        "SELECT k.Id, p.Title, IF(p.Code = k.S, 1, 0), k.S - p.Code, p.Id + 1, "
        "IF(p.Title = 'Page 101', p.Code, k.I) FROM K k LEFT OUTER JOIN P p ON p.Id = k.S "
        "ORDER BY 1",
        "SELECT k.Id, p.Id - k.S, IF(p.Code > 0 AND k.T <> '', p.Title, k.T) FROM K k, P p "
        "WHERE p.Id = k.S AND k.Id > 20",
        // DISTINCT and ORDER BY over computed items.
        "SELECT DISTINCT IF(S > 20, 'big', IF(S < -20, 'low', 'mid')), S * 0 + 1 FROM K",
        "SELECT Id, S * 2 + 1 AS Twice FROM K ORDER BY Twice DESC, Id",
    };
    for (const bool standard : {false, true}) {
        for (const std::string& text : texts) {
            const std::string answer = Both(text, standard);
            EXPECT_NE(answer.rfind("error", 0), 0u) << text << "\n" << answer;
            EXPECT_GT(answer.size(), 20u) << text;
        }
    }

    // The bound answers are the rows counted here, not only the
    // evaluator's: each IF branch of the contents tree's image column.
    World.Evaluator().StandardNullBehavior = false;
    const TRows rows = World.Result(
        "SELECT Id, IF(T <> '' AND C = '' AND S > 0, 0, IF(C <> '' AND T = '', 2, 4)), S - 1 "
        "FROM K WHERE T IS NOT NULL AND C IS NOT NULL AND S IS NOT NULL");
    int32_t seen[3] = {0, 0, 0};
    for (const std::vector<std::string>& row : rows) {
        const int32_t i = std::stoi(row[0]) - 1;
        ASSERT_TRUE(TextOf(i) && TextOf(i / 7)) << row[0];
        const std::string t = TextOf(i);
        const std::string c = TextOf(i / 7);
        const int32_t s = i % 200 - 100;
        // Trailing blanks do not count in the comparison with ''.
        const bool tBlank = t.find_first_not_of(' ') == std::string::npos;
        const bool cBlank = c.find_first_not_of(' ') == std::string::npos;
        const int32_t image = !tBlank && cBlank && s > 0 ? 0 : !cBlank && tBlank ? 2 : 4;
        EXPECT_EQ(row[1], std::to_string(image)) << row[0];
        EXPECT_EQ(row[2], std::to_string(s - 1)) << row[0];
        ++seen[image / 2];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

TEST_F(SelectProgramTest, SumsPastTheRangeRaiseTheEvaluatorsError) {
    for (const bool standard : {false, true}) {
        for (const char* text :
             {"SELECT Id, I + 1000 FROM K", "SELECT Id, I - 1000 FROM K", "SELECT Id, I * S FROM K",
              "SELECT Id, IF(S > 0, I * 2, 0) FROM K", "SELECT Id, IF(T = 'ab', 1, I + I) FROM K",
              "SELECT k.Id, k.I - p.Code * 100000000 FROM K k INNER JOIN P p ON p.Id = k.S"}) {
            const std::string answer = Both(text, standard);
            EXPECT_EQ(answer.rfind("error 1011 ", 0), 0u) << text << "\n" << answer;
        }
        // Short of the edge the same items give rows.
        const std::string fine = Both(
            "SELECT Id, I + 1000, I * S, IF(S > 0, I * 2, 0) FROM K WHERE I BETWEEN -100000 AND "
            "100000",
            standard);
        EXPECT_EQ(fine.find("error"), std::string::npos) << fine;
    }
}

}  // namespace
}  // namespace selectprogram_test
}  // namespace dbengine
