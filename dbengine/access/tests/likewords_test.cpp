// LIKE over a text-indexed column, whose pattern's whole words narrow the
// rows tested to those the text index lists for them: the same rows as the
// same LIKE over a table without a text index, for patterns across
// punctuation and case, words at a text's ends, escapes and stop words, an
// empty and a large result, and after rows are changed, added and deleted by
// the session itself (in and out of a transaction), by a second session and
// by another process.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace likewords_test {
namespace {

using TTexts = std::vector<std::string>;

// The texts of both tables, by ID.
const std::vector<const char*>& Bodies() {
    static const std::vector<const char*> kBodies = {
        "near the blue lagoon.",
        "The Blue Lagoon, at dusk",
        "blue-lagoon",
        "THE BLUE LAGOON",
        "bluelagoon the blue",
        "lagoon blue",
        nullptr,
        "at the end: blue lagoon",
        "blue2 lagoon and a blue lagoon2",
        "caf\xE9 blue caf\xC9 lagoon",
        "<div>the blue <b>lagoon</b></div>",
        "100% blue lagoon",
    };
    return kBodies;
}

// Docs with the text index Words on Body (case-sensitive) and on Folded
// (case-insensitive); Plain with the same columns and rows and no text
// index.
class TLikeWorld {
  public:
    TLikeWorld() : Mine(std::make_unique<TSqlSession>(Folder.Path)) {
        Mine->CreateDatabase("Texts", Folder.Path + "Texts");
        Mine->Use("Texts");
        for (const char* table : {"Docs", "Plain"})
            Mine->Run(
                std::string("CREATE TABLE ") + table +
                " (ID INTEGER PRIMARY KEY, Body VARCHAR(60), Folded VARCHAR(60) COLLATE ANSI_CI)");
        Mine->Run("CREATE TEXT INDEX Words ON Docs (Body)");
        Mine->Run("CREATE TEXT INDEX FoldedWords ON Docs (Folded)");
        for (size_t i = 0; i < Bodies().size(); ++i) {
            const std::string text = Bodies()[i] ? Quoted(Bodies()[i]) : "NULL";
            RunOnBoth("INSERT INTO $ VALUES (" + std::to_string(i + 1) + ", " + text + ", " + text +
                      ")");
        }
    }
    static std::string Quoted(const std::string& Text) {
        std::string quoted = "'";
        for (char c : Text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        return quoted + "'";
    }
    // Text with every "$" made the table's name, run on both tables.
    void RunOnBoth(const std::string& Text) {
        for (const char* table : {"Docs", "Plain"}) Mine->Run(Named(Text, table));
    }
    static std::string Named(const std::string& Text, const std::string& Table) {
        std::string named;
        for (char c : Text) named += c == '$' ? Table : std::string(1, c);
        return named;
    }
    TTexts Ids(const std::string& Table, const std::string& Where) {
        TTexts ids;
        for (const auto& row :
             Mine->Query("SELECT ID FROM " + Table + " WHERE " + Where + " ORDER BY ID"))
            ids.push_back(row[0]);
        return ids;
    }
    // Every condition gives the rows on Docs that it gives on Plain.
    void ExpectSameRows(const std::string& When) {
        static const char* const kConditions[] = {
            "Body LIKE '%the blue lagoon%'",
            "Body LIKE '%THE BLUE LAGOON%'",
            "Body LIKE '% blue lagoon%'",
            "Body LIKE '% blue %'",
            "Body LIKE '%blue-lagoon%'",
            "Body LIKE '%Blue Lagoon,%'",
            "Body LIKE '%, at dusk'",
            "Body LIKE '%: blue lagoon'",
            "Body LIKE 'near the blue%'",
            "Body LIKE '%the blue_lagoon%'",
            "Body LIKE '% blue2 %'",
            "Body LIKE '% blue lagoon2'",
            "Body LIKE '%caf\xE9 blue caf\xC9 %'",
            "Body LIKE '%the blue <b>lagoon<%'",
            "Body LIKE '%! blue %' ESCAPE '!'",
            "Body LIKE '%0!% blue %' ESCAPE '!'",
            "Body LIKE '% the %'",
            "Body LIKE '%zebra zebra zebra%'",
            "Body LIKE '% zebra %'",
            "Body LIKE '%'",
            "Body LIKE '% blue %' AND ID > 3",
            "Body LIKE '% blue %' OR ID = 7",
            "Body LIKE '% blue %' AND Folded LIKE '%lagoon%'",
            "Body LIKE '% blue %' AND Folded <> 'x' AND Body LIKE '%the blue lagoon%'",
            "(Body LIKE '% blue %' OR Folded LIKE '% blue %') AND Body <> 'x'",
            "NOT (Body LIKE '% blue %')",
            "Body NOT LIKE '% blue %'",
            "Folded LIKE '%the blue lagoon%'",
            "Folded LIKE '% BLUE %'",
            "Folded LIKE '%CAF\xC9 blue%'",
        };
        for (const char* condition : kConditions) {
            SCOPED_TRACE(When + ": " + condition);
            EXPECT_EQ(Ids("Docs", condition), Ids("Plain", condition));
        }
    }

    TNamedTempFolder Folder{"bvxlikewords"};
    std::unique_ptr<TSqlSession> Mine;
};

// Changes made the same way to both tables.
const std::vector<TTexts>& Changes() {
    static const std::vector<TTexts> kChanges = {
        {"UPDATE $ SET Body = 'the blue lagoon', Folded = 'THE Blue LAGOON' WHERE ID = 6",
         "UPDATE $ SET Body = 'lagoon', Folded = NULL WHERE ID = 1"},
        {"DELETE FROM $ WHERE ID = 2", "INSERT INTO $ VALUES (40, 'a blue lagoon', 'blue')",
         "DELETE FROM $ WHERE ID = 4"},
    };
    return kChanges;
}

TEST(LikeWords, TheTextIndexNarrowsLikeToTheSameRows) {
    TLikeWorld world;
    world.ExpectSameRows("as made");
    EXPECT_EQ(world.Ids("Docs", "Body LIKE '%the blue lagoon%'"), TTexts{"1"});
    EXPECT_EQ(world.Ids("Docs", "Folded LIKE '%the blue lagoon%'"), (TTexts{"1", "2", "4"}));
    EXPECT_EQ(world.Ids("Docs", "Body LIKE '% zebra %'"), TTexts{});
}

TEST(LikeWords, ManyRowsAndRowsReusedAfterDeletes) {
    TLikeWorld world;
    world.Mine->Start();
    for (int32_t i = 100; i < 400; ++i)
        world.RunOnBoth("INSERT INTO $ VALUES (" + std::to_string(i) + ", '" +
                        (i % 3 == 0 ? "see the blue lagoon" : "a blue sea") + "', 'x')");
    world.Mine->Commit();
    world.ExpectSameRows("many rows");
    EXPECT_EQ(world.Ids("Docs", "Body LIKE '%the blue lagoon%'").size(), 101u);
    world.RunOnBoth("DELETE FROM $ WHERE ID >= 100 AND ID < 300");
    world.RunOnBoth("INSERT INTO $ VALUES (500, 'the blue lagoon', 'blue')");
    world.ExpectSameRows("deleted and reused");
}

TEST(LikeWords, TheSessionsOwnChangesInAndOutOfATransaction) {
    for (const TTexts& change : Changes()) {
        TLikeWorld world;
        world.ExpectSameRows("before");
        world.Mine->Start();
        for (const std::string& text : change) world.RunOnBoth(text);
        world.ExpectSameRows("in the transaction");
        world.Mine->Rollback();
        world.ExpectSameRows("rolled back");
        for (const std::string& text : change) world.RunOnBoth(text);
        world.ExpectSameRows("after");
    }
}

TEST(LikeWords, ChangesOfASecondSessionAndOfAnotherProcess) {
    for (const TTexts& change : Changes()) {
        TLikeWorld world;
        world.ExpectSameRows("before");
        TTexts both;
        for (const std::string& text : change)
            for (const char* table : {"Docs", "Plain"})
                both.push_back(TLikeWorld::Named(text, table));
        world.Mine->RunInSecondSession(world.Folder.Path, "Texts", both);
        world.ExpectSameRows("after the second session");
        int status = -1;
        const TTexts undo = {"DELETE FROM $ WHERE ID = 8",
                             "UPDATE $ SET Body = 'a blue lagoon' WHERE ID = 3"};
        TTexts child;
        for (const std::string& text : undo)
            for (const char* table : {"Docs", "Plain"})
                child.push_back(TLikeWorld::Named(text, table));
        ASSERT_EQ(RunInChildProcess(world.Folder.Path, "Texts", child, status), 1);
        EXPECT_EQ(status, 0);
        world.ExpectSameRows("after the other process");
    }
}

}  // namespace
}  // namespace likewords_test
}  // namespace dbengine::testing
