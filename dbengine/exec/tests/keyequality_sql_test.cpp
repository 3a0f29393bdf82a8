// A prepared look-up by a key equality run again with new keys: on the primary
// key, a unique index and a plain index its rows are those of the same
// statement over a copy of the table without indexes (every row tested), for
// missing keys, keys with trailing blanks or of another case, NULL keys,
// keys of another type than the column, repeated keys, and keys of rows
// deleted or changed between the runs.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dbengine/catalog/indexes.h"
#include "dbengine/exec/statementmanager.h"
#include "dbengine/foundation/params.h"
#include "dbengine/foundation/values.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace keyequality_sql_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Enough rows that one row is a small selection (a key range of the index).
constexpr int32_t kRows = 300;

// Topics keyed by Context, unique on Code (NULL for every tenth row), plain
// on Layer (three rows each); Loose holds the same rows with no index.
class KeyEqualityTest : public ::testing::Test {
  protected:
    KeyEqualityTest() {
        const std::vector<std::string> columns = {"Context VARCHAR(20) NOT NULL", "Code INTEGER",
                                                  "Layer INTEGER", "Title VARCHAR(40)"};
        World.AddTable("Topics", columns, {"Context"},
                       {{"TopicsByCode", {"Code"}, itUnique}, {"TopicsByLayer", {"Layer"}}});
        World.AddTable("Loose", columns);
        for (const char* table : {"Topics", "Loose"})
            World.InsertGenerated(table, kRows, [](int32_t I, TWorldRow& Row) {
                Row = {"ctx" + std::to_string(I), I % 10 == 0 ? TWorldValue(nullptr) : I,
                       I % (kRows / 3), "Topic " + std::to_string(I)};
            });
    }

    // Runs the look-up Where over both tables with the parameter set by
    // Bind; the rows of Topics.
    TRows Compare(const std::string& Where, const std::function<void(TBVXParamValue&)>& Bind,
                  const char* What) {
        SCOPED_TRACE(std::string(What) + ": " + Where);
        TRows results[2];
        for (int32_t t = 0; t < 2; ++t) {
            TBVXLocalStatementManager*& statement = Statements[Where][t];
            if (!statement)
                statement = &World.Prepare(std::string("SELECT Context, Code, Layer FROM ") +
                                           (t == 0 ? "Topics" : "Loose") + " WHERE " + Where +
                                           " ORDER BY Context");
            Bind(*static_cast<TBVXParamValue*>(statement->Params->Values[0]));
            TBVXCursor* cursor = World.ExecuteStatement(*statement);
            if (!cursor) {
                ADD_FAILURE() << "no result cursor";
                return {};
            }
            results[t] = TQueryWorld::Rows(*cursor);
        }
        EXPECT_EQ(results[0], results[1]);
        return results[0];
    }

    void Run(const std::string& Statement) {
        for (const char* table : {"Topics", "Loose"}) {
            std::string text = Statement;
            text.replace(text.find("$"), 1, table);
            World.ExecuteStatement(World.Prepare(text));
        }
    }

    TQueryWorld World;
    std::map<std::string, std::array<TBVXLocalStatementManager*, 2>> Statements;
};

const auto Text = [](const char* Value) {
    return [Value](TBVXParamValue& P) {
        P.SetDataType(DATATYPE_CHAR);
        P.SetAsString(Value);
    };
};
const auto Integer = [](int32_t Value) {
    return [Value](TBVXParamValue& P) {
        P.SetDataType(DATATYPE_INTEGER);
        P.SetAsInteger(Value);
    };
};
const auto Float = [](double Value) {
    return [Value](TBVXParamValue& P) {
        P.SetDataType(DATATYPE_FLOAT);
        P.SetAsFloat(Value);
    };
};
const auto Null = [](int32_t Type) {
    return [Type](TBVXParamValue& P) {
        P.SetDataType(static_cast<uint32_t>(Type));
        P.SetNull(true);
    };
};

TEST_F(KeyEqualityTest, NewKeysEachRunFindTheRowsEveryRowTestFinds) {
    struct Case {
        const char* Where;
        std::function<void(TBVXParamValue&)> Bind;
        const char* What;
        int32_t Rows = -1;  // -1: as Loose answers
    };
    const std::vector<Case> cases = {
        {"Context = ?", Text("ctx7"), "a present key", 1},
        {"Context = ?", Text("ctx8"), "the next key"},
        {"Context = ?", Text("nope"), "a missing key"},
        {"Context = ?", Text("ctx7  "), "trailing blanks"},
        {"Context = ?", Text("CTX7"), "another case"},
        {"Context = ?", Text(""), "an empty key"},
        {"Context = ?", Null(DATATYPE_CHAR), "a NULL key"},
        {"Context = ?", Integer(7), "an integer for a text column"},
        {"Context = ?", Text("ctx299"), "the last key", 1},
        {"Code = ?", Integer(7), "a unique key", 1},
        {"Code = ?", Text("7"), "a text for an integer column"},
        {"Code = ?", Float(7.0), "a whole float"},
        {"Code = ?", Float(7.5), "a fraction"},
        {"Code = ?", Null(DATATYPE_INTEGER), "a NULL unique key"},
        {"Code = ?", Integer(10), "a unique key no row holds"},
        {"Layer = ?", Integer(7), "a repeated key", 3},
        {"Layer = ?", Integer(100), "a plain key past the last"},
        {"Context = ? AND Layer = 7", Text("ctx7"), "with a second condition"},
        {"Context = ? AND Layer = 8", Text("ctx7"), "a second condition failing"},
    };
    // Twice: the second run of each statement meets kept builds.
    for (int32_t round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            const TRows rows = Compare(c.Where, c.Bind, c.What);
            if (c.Rows >= 0) {
                EXPECT_EQ(static_cast<int32_t>(rows.size()), c.Rows) << c.What;
            }
        }
}

TEST_F(KeyEqualityTest, KeysOfRowsDeletedOrChangedBetweenRunsFindWhatTheRowsHold) {
    const std::vector<const char*> keys = {"ctx7", "ctx8", "ctx9", "ctx7b", "ctx8x"};
    const auto all = [&](const char* What) {
        for (const char* key : keys) Compare("Context = ?", Text(key), What);
        for (int32_t code : {7, 8, 9, 77}) Compare("Code = ?", Integer(code), What);
    };
    all("before");
    Run("DELETE FROM $ WHERE Context = 'ctx9'");
    all("a row deleted");
    Run("UPDATE $ SET Context = 'ctx7b', Code = 77 WHERE Context = 'ctx7'");
    all("a key changed");
    Run("UPDATE $ SET Context = 'ctx8x' WHERE Code = 8");
    all("a key changed through another index");
    Run("INSERT INTO $ (Context, Code, Layer) VALUES ('ctx7', 7, 1)");
    all("the old key back");
}

}  // namespace
}  // namespace keyequality_sql_test
}  // namespace dbengine::testing
