// Answers of scalar and EXISTS sub-queries kept per outer value while a query
// generates its result: every statement gives the rows it gives when every
// evaluation runs its sub-query, whether outer values repeat, are NULL or
// differ only in case or trailing blanks, with nested correlation, IN,
// functions that may not be kept, live results, and changes between runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/exec/querymanager.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace subqueryanswers_test {
namespace {

using TTexts = std::vector<std::vector<std::string>>;

// Puts KeepAnswers back when a test ends.
struct TKeepAnswers {
    explicit TKeepAnswers(bool Keep) { TBVXQueryValue::KeepAnswers = Keep; }
    ~TKeepAnswers() { TBVXQueryValue::KeepAnswers = true; }
};

// Titles (Book, Chapter, Title) without an index, and Entries naming books
// and chapters: runs of one book, a book met again after others, a book
// without a title row, NULL books, books that differ from others only in
// case or trailing blanks.
class SubqueryAnswers : public ::testing::Test {
  protected:
    void SetUp() override {
        World.AddTable("Titles",
                       {"Book VARCHAR(8)", "Chapter VARCHAR(8)", "Title VARCHAR(20)", "N INTEGER"});
        World.Insert("Titles", {{"A", "", "Alpha", 1},
                                {"A", "c", "Alpha c", 2},
                                {"a", "", "small alpha", 3},
                                {"B", "", "Beta", 4},
                                {"C", "", "Gamma", 5},
                                {"C", "d", "Gamma d", 6}});
        World.AddTable("Entries",
                       {"ID INTEGER NOT NULL", "Book VARCHAR(8)", "Chapter VARCHAR(8)",
                        "Amount INTEGER", "Ratio FLOAT"},
                       {"ID"});
        World.Insert("Entries", {{1, "A", "c", 1, "1.0"},
                                 {2, "A", "c", 2, "2.0"},
                                 {3, "A", "", 1, "1.0"},
                                 {4, "B", "", 4, "4.5"},
                                 {5, "A", "c", 2, "2.0"},
                                 {6, "C", "d", 5, "5.0"},
                                 {7, "C", "d", nullptr, nullptr},
                                 {8, "Z", "", 1, "1.0"},
                                 {9, nullptr, "", nullptr, "1.0"},
                                 {10, "B", "", 4, "4.0"},
                                 {11, "a", "", 3, "3.0"},
                                 {12, "A ", "", 1, "1.0"},
                                 {13, nullptr, "c", 2, nullptr},
                                 {14, "a", "", 3, "3.0"}});
        World.AddTable("One", {"X INTEGER"});
        World.Insert("One", {{1}});
    }

    // Text's rows with answers kept and with every sub-query run, which
    // must be the same; Served tells how many evaluations were answered
    // from kept answers.
    TTexts Both(const std::string& Text, int64_t& Served) {
        TTexts kept;
        {
            const int64_t before = TBVXQueryValue::AnswersServed;
            kept = World.Result(Text);
            Served = TBVXQueryValue::AnswersServed - before;
        }
        TTexts run;
        {
            TKeepAnswers off(false);
            const int64_t before = TBVXQueryValue::AnswersServed;
            run = World.Result(Text);
            EXPECT_EQ(TBVXQueryValue::AnswersServed, before);
        }
        EXPECT_EQ(kept, run) << Text;
        return kept;
    }

    TQueryWorld World;
};

TEST_F(SubqueryAnswers, KeptAnswersGiveTheRowsOfEveryRun) {
    struct Case {
        const char* text;
        bool served;  // repeated outer values answered from kept answers
    };
    const Case cases[] = {
        // A scalar look-up of the book's title and of the chapter's.
        {"SELECT E.ID, (SELECT T.Title FROM Titles T WHERE T.Book = E.Book AND T.Chapter = '') "
         "AS BookTitle, (SELECT T.Title FROM Titles T WHERE T.Book = E.Book AND T.Chapter = "
         "E.Chapter) AS Own FROM Entries E ORDER BY Own, ID",
         true},
        // The sub-query gives its outer value back: values that compare
        // equal ('A', 'A ') or differ in case only are kept apart.
        {"SELECT E.ID, (SELECT E.Book || '!' FROM One) AS Echo, (SELECT UPPER(E.Book) || "
         "E.Chapter FROM One WHERE X = 1) AS Up FROM Entries E ORDER BY Echo, ID",
         true},
        // EXISTS and NOT EXISTS over the outer values, in the select list
        // and in WHERE.
        {"SELECT E.ID, EXISTS (SELECT * FROM Titles T WHERE T.Book = E.Book AND T.Chapter = "
         "E.Chapter) AS Has FROM Entries E ORDER BY Has, ID",
         true},
        {"SELECT E.ID FROM Entries E WHERE NOT EXISTS (SELECT * FROM Titles T WHERE T.Book = "
         "E.Book AND T.Chapter <> '') ORDER BY Book, ID",
         true},
        // Outer values of two kinds in one sub-query: an integer and a float
        // that compare equal to it, and NULLs of each.
        {"SELECT E.ID, (SELECT T.Title FROM Titles T WHERE T.N = E.Amount AND T.N = E.Ratio) AS "
         "Both FROM Entries E ORDER BY Both, ID",
         true},
        {"SELECT E.ID, (SELECT T.Title FROM Titles T WHERE T.N = E.Ratio) AS ByRatio FROM "
         "Entries E ORDER BY ByRatio, ID",
         true},
        // Nested correlation: the inner sub-query names the outermost row.
        {"SELECT E.ID, (SELECT T.Title FROM Titles T WHERE T.Book = E.Book AND T.Chapter = '' "
         "AND EXISTS (SELECT * FROM Titles U WHERE U.Book = T.Book AND U.Chapter = E.Chapter)) "
         "AS Nested FROM Entries E ORDER BY Nested, ID",
         true},
        // Outer values from the joined table of an inner and of an outer
        // join (rows without a partner give NULLs).
        {"SELECT E.ID, (SELECT T.Title FROM Titles T WHERE T.Book = F.Book AND T.Chapter = '') "
         "AS Next FROM Entries E JOIN Entries F ON F.ID = E.ID + 1 ORDER BY Next, E.ID",
         true},
        {"SELECT T.Title, (SELECT U.Title FROM Titles U WHERE U.Book = E.Book AND U.Chapter = "
         "'') AS Owner FROM Titles T LEFT OUTER JOIN Entries E ON E.Amount = T.N ORDER BY Owner, "
         "T.Title",
         true},
        // IN looks the left value up in the result: nothing kept.
        {"SELECT E.ID FROM Entries E WHERE E.Chapter IN (SELECT T.Chapter FROM Titles T WHERE "
         "T.Book = E.Book) ORDER BY Book, ID",
         false},
        // The clock and aggregates are not kept.
        {"SELECT E.ID, (SELECT T.Title FROM Titles T WHERE T.Book = E.Book AND T.Chapter = '' "
         "AND CURRENT_TIMESTAMP IS NOT NULL) AS Timed FROM Entries E ORDER BY Timed, ID",
         false},
        {"SELECT E.ID, (SELECT MAX(T.Title) FROM Titles T WHERE T.Book = E.Book) AS Most FROM "
         "Entries E ORDER BY Most, ID",
         false},
        // A sub-query without outer values keeps its one answer.
        {"SELECT E.ID, (SELECT T.Title FROM Titles T WHERE T.N = 4) AS Fixed FROM Entries E "
         "ORDER BY Fixed, Book, ID",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t served = 0;
        EXPECT_FALSE(Both(c.text, served).empty());
        EXPECT_EQ(served > 0, c.served);
    }
}

TEST_F(SubqueryAnswers, TheLookUpGivesEachOuterValueItsOwnAnswer) {
    int64_t served = 0;
    const TTexts rows = Both(
        "SELECT E.ID, (SELECT T.Title FROM Titles T WHERE T.Book = E.Book AND T.Chapter = '') AS "
        "BookTitle FROM Entries E ORDER BY ID DESC",
        served);
    EXPECT_EQ(rows, (TTexts{{"14", "small alpha"},
                            {"13", "NULL"},
                            {"12", "Alpha"},  // 'A ' equals 'A', kept apart all the same
                            {"11", "small alpha"},
                            {"10", "Beta"},
                            {"9", "NULL"},
                            {"8", "NULL"},
                            {"7", "Gamma"},
                            {"6", "Gamma"},
                            {"5", "Alpha"},
                            {"4", "Beta"},
                            {"3", "Alpha"},
                            {"2", "Alpha"},
                            {"1", "Alpha"}}));
    // Seven distinct books (NULL and 'A ' among them) over fourteen rows.
    EXPECT_EQ(served, 14 - 7);
}

TEST_F(SubqueryAnswers, AScalarSubQueryOfTwoRowsFailsAsBefore) {
    // Book A has two title rows: its first outer row raises.
    for (bool keep : {true, false}) {
        TKeepAnswers setting(keep);
        EXPECT_THROW(World.Result("SELECT E.ID, (SELECT T.Title FROM Titles T WHERE T.Book = "
                                  "E.Book) AS Any FROM Entries E ORDER BY ID DESC"),
                     EBVXException);
    }
}

TEST_F(SubqueryAnswers, ARunAfterChangesReadsTheTablesAgain) {
    const std::string text =
        "SELECT E.ID, (SELECT T.Title FROM Titles T WHERE T.Book = E.Book AND T.Chapter = '') AS "
        "BookTitle FROM Entries E ORDER BY BookTitle, ID";
    TWorldQuery run = World.RunQuery(text);
    ASSERT_NE(run.Cursor, nullptr);
    const TTexts first = TQueryWorld::Rows(*run.Cursor);
    World.ExecuteStatement(
        World.Prepare("UPDATE Titles SET Title = 'Alpha 2' WHERE Title = 'Alpha'"));
    World.ExecuteStatement(World.Prepare("DELETE FROM Titles WHERE Title = 'Beta'"));
    World.ExecuteStatement(World.Prepare("INSERT INTO Titles VALUES ('Z', '', 'Zeta', 7)"));
    World.Execute(run);
    ASSERT_NE(run.Cursor, nullptr);
    const TTexts second = TQueryWorld::Rows(*run.Cursor);
    EXPECT_NE(first, second);
    TKeepAnswers off(false);
    EXPECT_EQ(second, World.Result(text));
}

TEST_F(SubqueryAnswers, ALiveResultRunsItsSubQueryForEveryRow) {
    // A live result evaluates its select list as its rows are read, outside
    // any generation: nothing is kept, and a change between two reads of
    // the same cursor shows.
    const int64_t before = TBVXQueryValue::AnswersServed;
    TWorldQuery run = World.RunQuery(
        "SELECT ID, (SELECT T.Title FROM Titles T WHERE T.Book = Entries.Book AND T.Chapter = "
        "'') AS BookTitle FROM Entries",
        true);
    ASSERT_NE(run.Cursor, nullptr);
    const TTexts first = TQueryWorld::Rows(*run.Cursor);
    World.ExecuteStatement(
        World.Prepare("UPDATE Titles SET Title = 'Alpha 2' WHERE Title = 'Alpha'"));
    const TTexts second = TQueryWorld::Rows(*run.Cursor);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(first[0], (std::vector<std::string>{"1", "Alpha"}));
    EXPECT_EQ(second[0], (std::vector<std::string>{"1", "Alpha 2"}));
    EXPECT_EQ(TBVXQueryValue::AnswersServed, before);
}

}  // namespace
}  // namespace subqueryanswers_test
}  // namespace dbengine::testing
