// CLOB and BLOB columns and texts with line breaks through SQL on disk: a
// real local session on a configuration folder, statements prepared and run
// through the database manager, and the rows read back through live and
// generated results, in this session and in a new one.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/foundation/params.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {
namespace largeobjects_sql_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// A value as text: NULL written out, the bytes of a byte string or BLOB in
// hexadecimal.
std::string Shown(TBVXValue& Value) {
    if (Value.IsNull()) return "NULL";
    if (!Value.IsBytesKind()) return Value.GetAsString();
    static const char kDigits[] = "0123456789ABCDEF";
    std::string Text = "x";
    for (uint8_t Byte : Value.GetAsBytes()) {
        Text.push_back(kDigits[Byte >> 4]);
        Text.push_back(kDigits[Byte & 15]);
    }
    return Text;
}

// Every row a result cursor shows, its visible columns in order.
TRows RowsOf(TBVXCursor& Cursor) {
    std::vector<int32_t> Visible;
    for (int32_t C = 0; C < Cursor.CursorColumns->Count; ++C)
        Visible.push_back(Cursor.CursorColumns->GetItem(C)->GetSourceColumn()->Position);
    TRows Rows;
    std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
    Cursor.First();
    while (!Cursor.GetEOF()) {
        Cursor.GetCurrentRow(*Row, false);
        std::vector<std::string> Texts;
        for (int32_t At : Visible) Texts.push_back(Shown(*Row->RowValues->RowValue(At)));
        Rows.push_back(std::move(Texts));
        Cursor.Next();
    }
    return Rows;
}

// One session logged in as the administrator with the database "Sales" of
// the folder open.
class TSalesSession {
  public:
    TSalesSession(TBVXEngineManager* Engine, const std::string& Folder, bool Create)
        : Session(Engine, false) {
        Session.Settings->SetConfigPath(Folder);
        Session.Open("host:1", "LargeObjects", "");
        Session.Login("Administrator", BVX_ADMINISTRATOR_PASSWORD);
        if (Create) {
            std::unique_ptr<TBVXDatabaseContainer> Entry = Session.BeginCreateDatabase("Sales");
            try {
                Entry->SetPath(Folder + "Sales");
                Session.EndCreateDatabase(Entry);
            } catch (...) {
                Session.CancelCreateDatabase(Entry);
                throw;
            }
        }
        Database = Session.OpenDatabase("Sales", LOCK_SHARED);
    }
    ~TSalesSession() {
        try {
            if (Database) Session.CloseDatabase(Database);
            Session.Close();
        } catch (...) {
        }
    }
    TSalesSession(const TSalesSession&) = delete;
    TSalesSession& operator=(const TSalesSession&) = delete;

    // Runs a statement that gives no rows; Bind sets its parameters first.
    // Answers the rows affected.
    int32_t Run(const std::string& Text,
                const std::function<void(TBVXParamValues&)>& Bind = nullptr) {
        std::unique_ptr<TBVXStatementManager> Statement(Database->PrepareStatement(Text));
        if (Bind) Bind(*Statement->Params);
        Statement->Execute();
        return Statement->GetRowsAffected();
    }
    // The rows of a query, through a live cursor when Sensitive and a
    // generated result otherwise.
    TRows Query(const std::string& Text, bool Sensitive) {
        std::unique_ptr<TBVXStatementManager> Statement(Database->PrepareStatement(Text));
        Statement->RequestSensitive = Sensitive;
        std::unique_ptr<TBVXCursor> Cursor = Statement->Execute();
        if (!Cursor) throw std::runtime_error("the query gave no cursor");
        EXPECT_EQ(Statement->GetSensitive(), Sensitive) << Text;
        TRows Rows = RowsOf(*Cursor);
        Cursor.reset();
        return Rows;
    }

    TBVXLocalSessionManager Session;
    TBVXDatabaseManager* Database = nullptr;
};

class LargeObjectsThroughSql : public ::testing::Test {
  protected:
    LargeObjectsThroughSql() {
        Sales = std::make_unique<TSalesSession>(Engine.get(), Folder.Path, true);
        Sales->Run(
            "CREATE TABLE Docs (Id INTEGER NOT NULL, Title VARCHAR(40), Body CLOB, "
            "Photo BLOB, CONSTRAINT DocsKey PRIMARY KEY (Id))");
    }
    ~LargeObjectsThroughSql() override { Sales.reset(); }

    // Every document as both kinds of result give it, in the key's order.
    void ExpectDocs(TSalesSession& S, const TRows& Expected) {
        const std::string Text = "SELECT Id, Title, Body, Photo FROM Docs ORDER BY Id";
        EXPECT_EQ(S.Query(Text, true), Expected) << "live";
        EXPECT_EQ(S.Query(Text, false), Expected) << "generated";
    }

    TNamedTempFolder Folder{"bvxlobsql"};
    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    std::unique_ptr<TSalesSession> Sales;
};

TEST_F(LargeObjectsThroughSql, InsertedAndUpdatedValuesComeBackInEveryResult) {
    const std::string Long(3000, 'w');
    EXPECT_EQ(Sales->Run("INSERT INTO Docs VALUES (1, 'short', 'a body', X'00FF10')"), 1);
    EXPECT_EQ(Sales->Run("INSERT INTO Docs VALUES (2, 'two\nlines', 'first\nsecond\r\nthird', "
                         "NULL)"),
              1);
    EXPECT_EQ(Sales->Run("INSERT INTO Docs (Id, Title, Body) VALUES (3, NULL, '')"), 1);
    EXPECT_EQ(Sales->Run("INSERT INTO Docs VALUES (?, ?, ?, ?)",
                         [&](TBVXParamValues& P) {
                             P.Values[0]->SetAsInteger(4);
                             P.Values[1]->SetAsString("long");
                             P.Values[2]->SetAsString(Long);
                             P.Values[3]->SetAsBytes(TBVXBytes(600, 0xAB));
                         }),
              1);
    const std::string LongPhoto = "x" + [] {
        std::string Hex;
        for (int32_t I = 0; I < 600; ++I) Hex += "AB";
        return Hex;
    }();
    ExpectDocs(*Sales, {{"1", "short", "a body", "x00FF10"},
                        {"2", "two\nlines", "first\nsecond\r\nthird", "NULL"},
                        {"3", "NULL", "", "NULL"},
                        {"4", "long", Long, LongPhoto}});

    // Updates: a value grown and shrunk, one computed from itself, one set
    // NULL, and a row whose large objects are not touched keeps them.
    EXPECT_EQ(Sales->Run("UPDATE Docs SET Body = Body || '\nmore' WHERE Id = 1"), 1);
    EXPECT_EQ(Sales->Run("UPDATE Docs SET Body = 'tiny', Photo = X'01' WHERE Id = 4"), 1);
    EXPECT_EQ(Sales->Run("UPDATE Docs SET Body = NULL WHERE Id = 2"), 1);
    EXPECT_EQ(Sales->Run("UPDATE Docs SET Title = 'three' WHERE Id = 3"), 1);
    EXPECT_EQ(Sales->Run("UPDATE Docs SET Photo = ? WHERE Id = 2",
                         [](TBVXParamValues& P) {
                             P.Values[0]->SetAsBytes({1, 2, 3});
                         }),
              1);
    const TRows After = {{"1", "short", "a body\nmore", "x00FF10"},
                         {"2", "two\nlines", "NULL", "x010203"},
                         {"3", "three", "", "NULL"},
                         {"4", "long", "tiny", "x01"}};
    ExpectDocs(*Sales, After);

    // A new session reads what the files hold.
    Sales.reset();
    TSalesSession Again(Engine.get(), Folder.Path, false);
    ExpectDocs(Again, After);
    // Rows copied by INSERT ... SELECT take their large objects along.
    EXPECT_EQ(Again.Run("INSERT INTO Docs SELECT Id + 10, Title, Body, Photo FROM Docs "
                        "WHERE Id IN (1, 2)"),
              2);
    EXPECT_EQ(Again.Query("SELECT Id, Body, Photo FROM Docs WHERE Id > 10 ORDER BY Id", false),
              (TRows{{"11", "a body\nmore", "x00FF10"}, {"12", "NULL", "x010203"}}));
    // Deleted rows give their blocks to new rows; the new values are theirs.
    EXPECT_EQ(Again.Run("DELETE FROM Docs WHERE Id IN (11, 12)"), 2);
    EXPECT_EQ(Again.Run("INSERT INTO Docs VALUES (20, 'new', 'fresh', X'EE')"), 1);
    EXPECT_EQ(Again.Query("SELECT Body, Photo FROM Docs WHERE Id = 20", true),
              (TRows{{"fresh", "xEE"}}));
}

// Conditions on large objects select the same rows in a live result, a
// generated one and a correlated sub-query: the rows a filter tests read
// their large objects as stored.
TEST_F(LargeObjectsThroughSql, ConditionsOnLargeObjectsSelectTheirRows) {
    const std::string Long(2500, 'q');
    Sales->Run("INSERT INTO Docs VALUES (1, 'one', 'abc', X'0102')");
    Sales->Run("INSERT INTO Docs VALUES (2, 'two', 'xyz', X'0304')");
    Sales->Run("INSERT INTO Docs VALUES (3, 'three', NULL, NULL)");
    Sales->Run("INSERT INTO Docs VALUES (?, 'four', ?, NULL)", [&](TBVXParamValues& P) {
        P.Values[0]->SetAsInteger(4);
        P.Values[1]->SetAsString(Long + "abc");
    });
    // An update leaves the old chain's version behind it.
    Sales->Run("UPDATE Docs SET Body = 'abc' WHERE Id = 2");
    Sales->Run("UPDATE Docs SET Body = 'zzz' WHERE Id = 2");
    struct TCase {
        const char* Where;
        TRows Rows;
        bool Live = true;  // a sub-query's result is generated only
    };
    const TCase kCases[] = {
        {"Body = 'abc'", {{"1"}}},
        {"Body LIKE '%abc'", {{"1"}, {"4"}}},
        {"Body = 'zzz' OR Photo IS NULL", {{"2"}, {"3"}, {"4"}}},
        {"Id > 0 AND CAST(Body AS VARCHAR(10)) = 'abc'", {{"1"}}},
        {"Photo = X'0304'", {{"2"}}},
        {"EXISTS (SELECT * FROM Docs D2 WHERE D2.Id = Docs.Id AND D2.Body = 'zzz')",
         {{"2"}},
         false},
    };
    for (const TCase& Case : kCases) {
        const std::string Text =
            std::string("SELECT Id FROM Docs WHERE ") + Case.Where + " ORDER BY Id";
        if (Case.Live) {
            EXPECT_EQ(Sales->Query(Text, true), Case.Rows) << "live: " << Case.Where;
        }
        EXPECT_EQ(Sales->Query(Text, false), Case.Rows) << "generated: " << Case.Where;
    }
}

}  // namespace
}  // namespace largeobjects_sql_test
}  // namespace dbengine::testing
