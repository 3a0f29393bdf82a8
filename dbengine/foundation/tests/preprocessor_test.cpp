// SQL text pre-processor: named parameters become '?', routine texts are
// read word by word, and strings and comments are left alone.
#include "dbengine/foundation/preprocessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dbengine {
namespace preprocessor_test {
namespace {

// A parameter list as the query component would pass it along.
class TestParamList : public platform::TObject {
  public:
    // Gets one entry per handler call, so its order is the order in which the parameters were
    // reported.
    std::vector<std::string> Names;
};

struct RewriteCase {
    const char* sql;
    const char* expected;
    std::vector<std::string> names;
};

TEST(PreprocessSQL, ReplacesNamedParametersAndReportsThemInOrder) {
    // A colon counts only when a name follows directly: "x : y" stays as it is, and in "::n" the
    // first colon is copied while the second starts the parameter. A name ends at the first
    // character that cannot belong to it, so ":a:b" gives two parameters. Doubled quotes do not
    // end a string, which keeps ":q" in 'it''s :q' untouched.
    const RewriteCase kCases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :B2",
         "SELECT * FROM T WHERE A = ? AND B = ?",
         {"A", "B2"}},
        {"WHERE C = ':X' -- :Y\r\nAND D = :Z", "WHERE C = ':X' -- :Y\r\nAND D = ?", {"Z"}},
        {"WHERE C = \":X\" /* :Y\n:W */ AND D=:Z", "WHERE C = \":X\" /* :Y\n:W */ AND D=?", {"Z"}},
        {"x : y", "x : y", {}},
        {"::n", ":?", {"n"}},
        {"a = :\"my name\" + 1", "a = ? + 1", {"my name"}},
        {"a = :\"\"", "a = :\"\"", {}},  // an empty quoted name leaves the quotes as a name
        {":a,:b;:c", "?,?;?", {"a", "b", "c"}},
        {"{:p}", "{?}", {"p"}},
        {"x = :a:b", "x = ??", {"a", "b"}},
        {"'it''s :q' || :r", "'it''s :q' || ?", {"r"}},
        {"\"a\"\":b\" :c", "\"a\"\":b\" ?", {"c"}},
        {"SELECT :a1_b FROM t WHERE :2 = 2", "SELECT ? FROM t WHERE ? = 2", {"a1_b", "2"}},
        {"a = 1:", "a = 1:", {}},
        // Text that ends inside a string, a quoted name or a comment.
        {"x = 'open :a", "x = 'open :a", {}},
        {"x = \"open :a", "x = \"open :a", {}},
        {"x /* open :a", "x /* open :a", {}},
        {"x /* open *", "x /* open *", {}},
        {"x -- :a", "x -- :a", {}},
        {"x = :\"open name", "x = ?", {"open name"}},
        {"", "", {}},
        {"\xE9:\xE9t\xE9", "\xE9?", {"\xE9t\xE9"}},
    };
    for (const RewriteCase& c : kCases) {
        SCOPED_TRACE(c.sql);
        TestParamList params;
        // Positions count from 1 and are updated by the call. One call rewrites the whole text, so
        // the position ends one past the last character: 6 for the five characters of "x : y".
        int32_t position = 1;
        const std::string sql = c.sql;
        const std::string out = PreprocessSQL(
            sql, position, &params, [](const std::string& Name, platform::TObject* Params) {
                // The handler gets back the pointer that was passed in as &params, which is what
                // makes this downcast valid.
                static_cast<TestParamList*>(Params)->Names.push_back(Name);
            });
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(params.Names, c.names);
        EXPECT_EQ(position, static_cast<int32_t>(sql.size()) + 1);
    }
}

// A null handler still lets the parameters become '?'; they are just not reported.
TEST(PreprocessSQL, WorksWithoutHandlerAndFromAnyPosition) {
    int32_t position = 1;
    EXPECT_EQ(PreprocessSQL("a = :x", position, nullptr, nullptr), "a = ?");
    EXPECT_EQ(position, 7);

    // From the middle: only the tail is rewritten.
    const std::string sql = "SELECT :a FROM t WHERE b = :b";
    // Position 10 is the blank after ":a", so that parameter is neither rewritten nor reported,
    // and the output holds only the tail.
    position = 10;
    std::vector<std::string> names;
    EXPECT_EQ(PreprocessSQL(sql, position, nullptr,
                            [&](const std::string& Name, platform::TObject* Params) {
                                // The handler is called even without a parameter object and then
                                // receives null.
                                EXPECT_EQ(Params, nullptr);
                                names.push_back(Name);
                            }),
              " FROM t WHERE b = ?");
    EXPECT_EQ(names, std::vector<std::string>{"b"});
    EXPECT_EQ(position, static_cast<int32_t>(sql.size()) + 1);

    // A position past the end gives nothing and stays past the end.
    position = 40;
    EXPECT_EQ(PreprocessSQL("abc", position, nullptr, nullptr), "");
    EXPECT_EQ(position, 40);
    // A position before the start reads from the start.
    position = 0;
    EXPECT_EQ(PreprocessSQL(":p", position, nullptr, nullptr), "?");
    // Starting from 0 is no different from starting at 1: two characters are read, which leaves
    // the position at 3.
    EXPECT_EQ(position, 3);
}

TEST(PreprocessSQLText, ReadsOneWordPerCall) {
    struct Case {
        const char* sql;
        std::vector<std::string> words;  // until the end of the text
    };
    // Strings and quoted names come back as one word with their quotes, blanks inside included.
    // Brackets, ';' and '=' are words of their own, while comments and blanks give none.
    const Case kCases[] = {
        {"/* stored */ CREATE PROCEDURE \"My Proc\" (IN a INT)",
         {"CREATE", "PROCEDURE", "\"My Proc\"", "(", "IN", "a", "INT", ")"}},
        {"-- note\r\n  create\tfunction f1;", {"create", "function", "f1", ";"}},
        {"x = 'a b''c' {}", {"x", "=", "'a b''c'", "{", "}"}},
        {"a :p b : c", {"a", "b", "c"}},  // parameters are no words
        {"/* open *", {"*"}},             // the lone '*' is left for the next step
        {"/* open", {}},
        {"   ", {}},
        {"", {}},
        {"\"unterminated name", {"\"unterminated name"}},
        {"a\r\nb", {"a", "b"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sql);
        const std::string sql = c.sql;
        int32_t position = 1;
        std::vector<std::string> words;
        // The limit keeps a call that returns words without moving on from looping forever; the
        // longest row has eight words.
        for (int guard = 0; guard < 100; ++guard) {
            const int32_t before = position;
            const std::string word = PreprocessSQLText(sql, position);
            EXPECT_GE(position, before);
            // An empty word means the end of the text. The position check after the loop proves
            // that the reader did not give up earlier.
            if (word.empty()) break;
            words.push_back(word);
        }
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(position, static_cast<int32_t>(sql.size()) + 1);
    }
}

TEST(PreprocessSQLText, LeavesPositionJustPastTheWord) {
    const std::string sql = "/* c */ CREATE  PROCEDURE \"P\" x";
    int32_t position = 1;
    EXPECT_EQ(PreprocessSQLText(sql, position), "CREATE");
    // The comment fills positions 1 to 7 and CREATE 9 to 14, so the position is 15. The two blanks
    // that follow are left for the next call, which reads PROCEDURE at 17 to 25.
    EXPECT_EQ(position, 15);
    EXPECT_EQ(PreprocessSQLText(sql, position), "PROCEDURE");
    EXPECT_EQ(position, 26);
    EXPECT_EQ(PreprocessSQLText(sql, position), "\"P\"");
    EXPECT_EQ(position, 30);
    // The rest of the text, from there, for splicing.
    EXPECT_EQ(sql.substr(static_cast<size_t>(position - 1)), " x");
}

TEST(ScanSQLSteps, CopyCharKeepsCrLfTogetherAndCommentsStopWhereTheyShould) {
    std::string out;
    int32_t position = 1;
    ScanSQLCopyChar("\r\nx", position, out, true);
    EXPECT_EQ(out, "\r\n");
    EXPECT_EQ(position, 3);
    // With the last argument false the character is passed over but not copied, so the position
    // moves to 4 and out keeps its old content.
    ScanSQLCopyChar("\r\nx", position, out, false);
    EXPECT_EQ(out, "\r\n");
    EXPECT_EQ(position, 4);
    ScanSQLCopyChar("\r\nx", position, out, true);  // past the end: nothing
    EXPECT_EQ(position, 4);

    out.clear();
    position = 1;
    // A line comment ends before its line break, which is left for the skipping of blanks. The
    // four characters of "-- a" move the position to 5, and the line feed then to 6.
    EXPECT_TRUE(ScanSQLSkipComments("-- a\nb", position, out, true));
    EXPECT_EQ(out, "-- a");
    EXPECT_EQ(position, 5);
    EXPECT_TRUE(ScanSQLSkipBlanks("-- a\nb", position, out, true));
    EXPECT_EQ(position, 6);
    // The position is at 'b' now. Both functions return false when there is nothing of their kind
    // to skip, so a caller can alternate them until neither moves on.
    EXPECT_FALSE(ScanSQLSkipBlanks("-- a\nb", position, out, true));
    EXPECT_FALSE(ScanSQLSkipComments("-- a\nb", position, out, true));

    out.clear();
    position = 1;
    EXPECT_TRUE(ScanSQLSkipComments("/* a */x", position, out, false));
    EXPECT_EQ(out, "");
    EXPECT_EQ(position, 8);
    position = 1;
    // A single '/' or '-' at the end of the text has no second character and so starts no comment.
    // The position must stay at 1 so that the character can still be read as ordinary text.
    EXPECT_FALSE(ScanSQLSkipComments("/", position, out, true));
    EXPECT_FALSE(ScanSQLSkipComments("-", position, out, true));
    EXPECT_EQ(position, 1);
}

}  // namespace
}  // namespace preprocessor_test
}  // namespace dbengine
