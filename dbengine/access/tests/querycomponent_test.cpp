// The query component: parameter references, preparing and executing with
// the states they leave, live results edited through the query, parameter
// types, master values, the execution's call-backs, and the statements the
// database component and the provider run through a query.
#include "dbengine/access/querycomponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/tablecomponent.h"
#include "dbengine/access/tests/component_world.h"
#include "dbengine/foundation/sessionmanager.h"
#include "platform/data/fields.h"

namespace dbengine {
namespace querycomponent_test {
namespace {

using component_world::ComponentWorld;
using component_world::ErrorOf;
using component_world::kLocalSession;
using component_world::kSessionKinds;
using component_world::OverEachSession;
using component_world::SessionKindName;
using component_world::TSessionKind;
using component_world::TSqlRows;

// Each case gets the same three rows, with prices 3, 5 and 8 for IDs 1 to 3, and the expected rows
// and counts below are worked out from them. Changing a price or adding a row here changes those
// expectations.
class QueryComponentWorld : public ComponentWorld {
  protected:
    explicit QueryComponentWorld(const TSessionKind& Kind = kLocalSession) : ComponentWorld(Kind) {
        Run("CREATE TABLE Items (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Price INTEGER)");
        Run("INSERT INTO Items VALUES (1, 'pen', 3)");
        Run("INSERT INTO Items VALUES (2, 'ink', 5)");
        Run("INSERT INTO Items VALUES (3, 'pad', 8)");
        // The set-up statements open the database. Closing it again lets the cases see how a query
        // takes hold of the database and lets go of it from a closed start.
        Database->Close();
    }
    // The query comes back closed and unprepared, so a case can still set parameters, events or
    // RequestSensitive before the first run. It is created on the form, and no case deletes it.
    TBVXQuery* NewQuery(const std::string& Text) {
        auto* Q = new TBVXQuery(Form.get());
        Q->SetSessionName("Pages");
        Q->SetDatabaseName("yor");
        Q->SetSQLText(Text);
        return Fetching(Q);
    }
    // Every row of an open dataset, walking its fields.
    static TSqlRows Rows(platform::TDataSet& D) {
        TSqlRows All;
        // First rewinds before the walk, so the same open dataset can be read again after its rows
        // have changed, as the master and detail case does. The walk leaves the dataset at its
        // end.
        for (D.First(); !D.Eof(); D.Next()) {
            std::vector<std::string> Row;
            // A NULL is written as the word NULL, so a string column holding that very word would
            // compare as equal to it.
            for (int32_t i = 0; i < D.FieldCount(); ++i)
                Row.push_back(D.Fields()[i]->IsNull() ? "NULL" : D.Fields()[i]->AsString());
            All.push_back(Row);
        }
        return All;
    }
};

// Every case runs over a local session and over a remote one with fetch
// sizes 1 and 10.
using QueryComponent = OverEachSession<QueryComponentWorld>;
INSTANTIATE_TEST_SUITE_P(Sessions, QueryComponent, ::testing::ValuesIn(kSessionKinds),
                         SessionKindName);

TEST_P(QueryComponent, ParameterReferencesBecomeMarkers) {
    // Names lists the parameters in the order of their markers, with repeats, since the check goes
    // by position.
    struct Case {
        const char* Text;
        const char* Processed;
        std::vector<std::string> Names;
    };
    // There is one parameter per marker, not per name: :A, :B, :A gives three. A colon inside a
    // string literal or a comment is no reference, nor is one followed by a blank; a quoted name
    // may contain a blank. The line break \n comes back as \r\n in the processed text.
    const Case kCases[] = {
        {"SELECT * FROM Items WHERE ID = :ID", "SELECT * FROM Items WHERE ID = ?", {"ID"}},
        {"SELECT :A, :B, :A", "SELECT ?, ?, ?", {"A", "B", "A"}},
        {"SELECT ':x' -- :y\nFROM T WHERE N = :\"Odd Name\"",
         "SELECT ':x' -- :y\r\nFROM T WHERE N = ?",
         {"Odd Name"}},
        {"SELECT 1 /* :c */ FROM T WHERE A = : B", "SELECT 1 /* :c */ FROM T WHERE A = : B", {}},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Text);
        TBVXQuery* Q = NewQuery(C.Text);
        // Only as many characters as the expected text has are compared, so whatever follows it,
        // such as a closing line break, does not matter.
        EXPECT_EQ(Q->Text().substr(0, std::string(C.Processed).size()), C.Processed);
        // A wrong count has to end the case here, because the loop below indexes the parameters up
        // to the expected number.
        ASSERT_EQ(Q->ParamCount(), static_cast<int32_t>(C.Names.size()));
        for (size_t i = 0; i < C.Names.size(); ++i)
            EXPECT_EQ(Q->Params().Items(static_cast<int32_t>(i))->Name(), C.Names[i]);
    }
    // A name used twice: ParamByName finds the first; values are kept by
    // name when the text changes.
    TBVXQuery* Q = NewQuery("SELECT * FROM Items WHERE ID = :N OR Price = :N");
    // Both markers are named N, yet only the first takes the 8. The second stays NULL until it is
    // set by its index.
    Q->ParamByName("N")->SetAsInteger(8);
    EXPECT_EQ(Q->Params().Items(0)->AsInteger(), 8);
    EXPECT_TRUE(Q->Params().Items(1)->IsNull());
    Q->SetSQLText("SELECT * FROM Items WHERE ID = :N");
    EXPECT_EQ(Q->ParamByName("N")->AsInteger(), 8);
}

TEST_P(QueryComponent, ExecSqlLeavesTheStatesThePreparingAsked) {
    TBVXQuery* Update = NewQuery("UPDATE Items SET Price = Price + 1 WHERE ID < :Top");
    // Top = 3 matches IDs 1 and 2, so two rows are affected and their prices go from 3 and 5 to 4
    // and 6.
    Update->ParamByName("Top")->SetAsInteger(3);
    Update->ExecSQL();
    EXPECT_EQ(Update->RowsAffected(), 2);
    EXPECT_FALSE(Update->Active());
    EXPECT_FALSE(Update->Prepared());
    // The query was not prepared beforehand, so ExecSQL prepares for itself and undoes that
    // afterwards, letting go of the database as well.
    EXPECT_EQ(Update->Database(), nullptr);
    // Prepared: stays so, and the database stays held.
    Update->Prepare();
    Update->ExecSQL();
    Update->ExecSQL();
    EXPECT_TRUE(Update->Prepared());
    EXPECT_EQ(Update->Database(), Database);
    // After three runs in all, pen has gone from 3 to 6 and ink from 5 to 8. Pad, with ID 3, is
    // outside ID < 3 and keeps its 8.
    EXPECT_EQ(Query("SELECT Price FROM Items ORDER BY ID"), (TSqlRows{{"6"}, {"8"}, {"8"}}));
    // The same text again changes nothing; another text unprepares.
    Update->SetSQLText(Update->SQL().Text());
    EXPECT_TRUE(Update->Prepared());
    // Top keeps its value 3 across the change of text, so this statement will set the price of row
    // 3.
    Update->SetSQLText("UPDATE Items SET Price = 0 WHERE ID = :Top");
    EXPECT_FALSE(Update->Prepared());
    EXPECT_EQ(Update->Database(), nullptr);
    // Opening a statement without rows runs it and then fails.
    EXPECT_EQ(ErrorOf([&] { Update->Open(); }), "Error creating table handle");
    EXPECT_EQ(Update->Database(), nullptr);
    // The 0 in row 3 shows that the UPDATE took effect although Open raised an error. Opening such
    // a statement is therefore not free of side effects.
    EXPECT_EQ(Query("SELECT Price FROM Items WHERE ID = 3"), (TSqlRows{{"0"}}));

    // The prices are now 6, 8 and 0, so Min = 5 selects pen and ink and leaves out pad.
    TBVXQuery* Select = NewQuery("SELECT Name FROM Items WHERE Price > :Min ORDER BY ID");
    Select->ParamByName("Min")->SetAsInteger(5);
    // For a statement that returns rows, ExecSQL leaves the query open on them. A second ExecSQL
    // is refused until Close.
    Select->ExecSQL();
    EXPECT_TRUE(Select->Active());
    EXPECT_EQ(Rows(*Select), (TSqlRows{{"pen"}, {"ink"}}));
    EXPECT_EQ(ErrorOf([&] { Select->ExecSQL(); }),
              "Cannot perform this operation on an open dataset");
    Select->Close();
    EXPECT_EQ(Select->Database(), nullptr);
    EXPECT_EQ(ErrorOf([&] { NewQuery("")->ExecSQL(); }), "No SQL statement specified");
}

TEST_P(QueryComponent, ACompileErrorKeepsItsCodeAndPlace) {
    TBVXQuery* Bad = NewQuery("SELECT * FROM");
    // The exception is caught by hand because its code and column are checked, not just its
    // message.
    try {
        Bad->ExecSQL();
        FAIL() << "no error";
    } catch (const EBVXError& E) {
        EXPECT_EQ(E.ErrorCode, 700);
        EXPECT_GT(E.ErrorColumn, 0);
    }
    // A failed compile must leave nothing behind: the query is neither prepared nor holding the
    // database, so its text can be corrected and run again.
    EXPECT_FALSE(Bad->Prepared());
    EXPECT_EQ(Bad->Database(), nullptr);
}

TEST_P(QueryComponent, ASensitiveResultIsEditedThroughTheQuery) {
    // The condition takes in pen (3) and ink (5). Pad, at 8, lies outside it and must come through
    // the edits below untouched.
    TBVXQuery* Live = NewQuery("SELECT * FROM Items WHERE Price < 8");
    Live->SetRequestSensitive(true);
    Live->Open();
    EXPECT_FALSE(Live->ReadOnly());
    EXPECT_TRUE(Live->CanModify());
    Live->Edit();
    Live->FieldByName("Name")->SetAsString("pencil");
    Live->Post();
    Live->Append();
    Live->FieldByName("ID")->SetAsInteger(4);
    Live->FieldByName("Name")->SetAsString("clip");
    Live->FieldByName("Price")->SetAsInteger(1);
    Live->Post();
    // Delete removes the current row, so the case stops here if ID 2 is not found; otherwise
    // another row would go.
    ASSERT_TRUE(Live->Locate("ID", platform::Variant(2), {}));
    Live->Delete();
    // A separate query reads the table, which shows that the edit, the append and the delete
    // reached Items and not just the open result.
    EXPECT_EQ(Query("SELECT ID, Name FROM Items ORDER BY ID"),
              (TSqlRows{{"1", "pencil"}, {"3", "pad"}, {"4", "clip"}}));
    Live->Close();

    // An insensitive result is a read-only copy: the query turns read-only
    // and stays so until ReadOnly is changed.
    TBVXQuery* Copy = NewQuery("SELECT Name, COUNT(*) AS N FROM Items GROUP BY Name");
    Copy->Open();
    EXPECT_TRUE(Copy->ReadOnly());
    EXPECT_FALSE(Copy->CanModify());
    Copy->Close();
    EXPECT_TRUE(Copy->ReadOnly());
    // Closing did not clear the read-only state, so it has to be reset by hand before the query
    // can be asked for an editable result.
    Copy->SetReadOnly(false);
    EXPECT_FALSE(Copy->ReadOnly());
}

TEST_P(QueryComponent, ParametersOfUnknownTypeTakeTheStatements) {
    TBVXQuery* Q = NewQuery("SELECT * FROM Items WHERE Name = :Name AND Price = :Price");
    // Price is an INTEGER column, but a type set before Prepare is kept. Name has no type set and
    // takes ftString from the VARCHAR column it is compared with.
    Q->ParamByName("Price")->SetDataType(platform::TFieldType::ftFloat);
    Q->Prepare();
    EXPECT_EQ(Q->ParamByName("Name")->DataType(), platform::TFieldType::ftString);
    EXPECT_EQ(Q->ParamByName("Price")->DataType(), platform::TFieldType::ftFloat);
    EXPECT_EQ(Q->ParamByName("Name")->ParamType(), platform::TParamType::ptInput);
    Q->ParamByName("Name")->SetAsString("ink");
    // The float 5 still matches the integer price 5, so ink is found.
    Q->ParamByName("Price")->SetAsFloat(5);
    Q->Open();
    EXPECT_EQ(Rows(*Q), (TSqlRows{{"2", "ink", "5"}}));
}

TEST_P(QueryComponent, MasterValuesFlowThroughTheDataSource) {
    Run("CREATE TABLE Lines (ID INTEGER PRIMARY KEY, Item INTEGER, Qty INTEGER)");
    Run("INSERT INTO Lines VALUES (10, 1, 4)");
    Run("INSERT INTO Lines VALUES (11, 3, 2)");
    Run("INSERT INTO Lines VALUES (12, 3, 7)");
    Database->Close();
    auto* Master = new TBVXTable(Form.get());
    Master->SetSessionName("Pages");
    Master->SetDatabaseName("yor");
    Master->SetTableName("Items");
    auto* Source = new platform::TDataSource(Form.get());
    Source->SetDataSet(Master);
    // The parameter is called ID after the master's field, and that shared name is what links the
    // two. Here it is compared with Item, not with the ID of Lines.
    TBVXQuery* Detail = NewQuery("SELECT Qty FROM Lines WHERE Item = :ID ORDER BY ID");
    Detail->SetDataSource(Source);
    Master->Open();
    Detail->Open();
    EXPECT_EQ(Rows(*Detail), (TSqlRows{{"4"}}));
    Master->Next();
    // Master is now on ID 2, which has no lines. The detail follows without being reopened by the
    // case and stays open on an empty result.
    EXPECT_EQ(Rows(*Detail), TSqlRows{});
    Master->Next();
    EXPECT_EQ(Rows(*Detail), (TSqlRows{{"2"}, {"7"}}));
    std::vector<platform::TField*> MasterFields;
    std::vector<platform::TField*> DetailFields;
    Detail->GetDetailLinkFields(MasterFields, DetailFields);
    ASSERT_EQ(MasterFields.size(), 1u);
    EXPECT_EQ(MasterFields[0]->FieldName(), "ID");
    // The link runs through a parameter, not through a field of the detail, so only the master
    // side is reported.
    EXPECT_TRUE(DetailFields.empty());
    // A source that feeds back into the query is refused.
    auto* Loop = new platform::TDataSource(Form.get());
    Loop->SetDataSet(Detail);
    EXPECT_EQ(ErrorOf([&] { Detail->SetDataSource(Loop); }), "Circular data links are not allowed");
}

TEST_P(QueryComponent, TheExecutionsCallBacksAreHookedOnlyWhileItRuns) {
    Run("CREATE TABLE Many (ID INTEGER PRIMARY KEY, N INTEGER)");
    for (int32_t i = 1; i <= 300; ++i)
        Run("INSERT INTO Many VALUES (" + std::to_string(i) + ", 0)");
    TBVXSessionManager& Engine = *Session->GetSessionManager();
    // With a zero interval, reports do not depend on time passing, so the check on Reports holds
    // however fast the 300 rows are updated.
    Engine.SetProgressTimeInterval(0);

    std::vector<std::string> Status;
    std::vector<std::string> Logs;
    int32_t Reports = 0;
    TBVXQuery* Q = NewQuery("UPDATE Many SET N = N + 1");
    Q->OnStatusMessage = [&](platform::TObject* Sender, const std::string& Text) {
        EXPECT_EQ(Sender, Q);
        Status.push_back(Text);
    };
    Q->OnLogMessage = [&](platform::TObject*, const std::string& Text) { Logs.push_back(Text); };
    Q->OnProgress = [&](platform::TObject*, int32_t, bool&) { ++Reports; };
    Q->ExecSQL();
    EXPECT_EQ(Q->RowsAffected(), 300);
    EXPECT_FALSE(Status.empty());
    EXPECT_GT(Reports, 0);
    // The engine belongs to the session, so a handler left on it would outlast this run and be
    // called for later statements too.
    EXPECT_FALSE(Engine.OnProgress);
    EXPECT_FALSE(Engine.OnStatusMessage);
    EXPECT_FALSE(Engine.OnLogMessage);
    EXPECT_GE(Q->ExecutionTime(), 0.0);
    EXPECT_LT(Q->ExecutionTime(), 60.0);

    // Answering False stops the statement quietly, before it changed every
    // row.
    Q->OnProgress = [&](platform::TObject*, int32_t, bool& Continue) { Continue = false; };
    Q->ExecSQL();
    EXPECT_FALSE(Q->Active());
    EXPECT_FALSE(Engine.OnProgress);
    // The first run set every N to 1, so a complete second run would give 300 rows with N = 2. The
    // exact count is left open, as it depends on where the stop fell.
    EXPECT_NE(Query("SELECT COUNT(*) FROM Many WHERE N = 2"), (TSqlRows{{"300"}}));

    // A failure unhooks too.
    Q->SetSQLText("UPDATE Missing SET N = 1");
    EXPECT_THROW(Q->ExecSQL(), EBVXError);
    EXPECT_FALSE(Engine.OnStatusMessage);
    EXPECT_FALSE(Engine.OnLogMessage);
}

// A SELECT reports its progress through the query as an UPDATE does, and
// answering False stops the making of its result: the query opens, without
// an error, on the rows made before the stop. A live result is not made
// ahead, so it reports only its start and end and has nothing to stop. The
// session component's own events are not among the statement's listeners.
TEST_P(QueryComponent, ASelectReportsProgressAndStopsWhenAsked) {
    Run("CREATE TABLE Many (ID INTEGER PRIMARY KEY, N INTEGER, Tag VARCHAR(10))");
    for (int32_t i = 1; i <= 400; ++i)
        Run("INSERT INTO Many VALUES (" + std::to_string(i) + ", " + std::to_string(i % 7) +
            ", 't" + std::to_string(i % 3) + "')");
    Database->Close();
    int32_t SessionEvents = 0;
    Session->OnProgress = [&](platform::TObject*, int32_t, bool&) { ++SessionEvents; };
    Session->OnStatusMessage = [&](platform::TObject*, const std::string&) { ++SessionEvents; };
    Session->OnLogMessage = [&](platform::TObject*, const std::string&) { ++SessionEvents; };
    // RowsWhenStopped is checked for a local session only, since a stopped remote query has no
    // rows to count.
    struct Case {
        const char* Text;
        bool Sensitive;
        int32_t Rows;
        int32_t RowsWhenStopped;
    };
    // 400 is 57 times 7 plus 1, so the remainder 1 occurs 58 times and each other one 57 times. N
    // > 2 takes the remainders 3 to 6, 4 * 57 = 228 rows, and N = 3 takes 57. Tag has three
    // values, hence three groups.
    const Case kCases[] = {
        {"SELECT * FROM Many", false, 400, 1},
        {"SELECT ID, N FROM Many WHERE N > 2 ORDER BY N DESC, ID", false, 228, 1},
        {"SELECT Tag, COUNT(*) FROM Many GROUP BY Tag", false, 3, 1},
        {"SELECT * FROM Many WHERE N = 3", true, 57, 57},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Text);
        Session->GetSessionManager()->SetProgressTimeInterval(0);
        TBVXQuery* Q = NewQuery(C.Text);
        Q->SetRequestSensitive(C.Sensitive);
        std::vector<int32_t> Percents;
        Q->OnProgress = [&](platform::TObject* Sender, int32_t Percent, bool&) {
            EXPECT_EQ(Sender, Q);
            Percents.push_back(Percent);
        };
        Q->ExecSQL();
        ASSERT_TRUE(Q->Active());
        EXPECT_EQ(Q->RecordCount(), C.Rows);
        // The start, the end, and for a result made ahead one report per
        // row it visited. A remote session reports its own start and end
        // around the server's.
        const bool Between = std::any_of(Percents.begin(), Percents.end(),
                                         [](int32_t P) { return P > 0 && P < 100; });
        EXPECT_EQ(Between, !C.Sensitive);
        // A remote session's own start and end bring even a live result above two reports, so the
        // number of reports says something only for a local one.
        if (!Kind.Remote) {
            EXPECT_EQ(Percents.size() > 2, !C.Sensitive);
        }
        for (int32_t Percent : Percents) {
            EXPECT_GE(Percent, 0);
            EXPECT_LE(Percent, 100);
        }
        EXPECT_EQ(Percents.back(), 100);

        TBVXQuery* Stopped = NewQuery(C.Text);
        Stopped->SetRequestSensitive(C.Sensitive);
        int32_t Asked = 0;
        Stopped->OnProgress = [&](platform::TObject*, int32_t, bool& Continue) {
            ++Asked;
            Continue = false;
        };
        EXPECT_NO_THROW(Stopped->ExecSQL());
        EXPECT_GT(Asked, 0);
        if (Kind.Remote) {
            // The server answers a run its client stopped with a failure and
            // no result, a live one too: the query stays closed, quietly.
            EXPECT_FALSE(Stopped->Active());
        } else {
            ASSERT_TRUE(Stopped->Active());
            // Every report is answered with False, yet a result made ahead keeps one row, while
            // the live one still counts all its 57.
            EXPECT_EQ(Stopped->RecordCount(), C.RowsWhenStopped);
        }
        EXPECT_FALSE(Session->GetSessionManager()->OnProgress);
    }
    EXPECT_EQ(SessionEvents, 0);
}

TEST_P(QueryComponent, WhatAQueryTellsAProvider) {
    struct Case {
        const char* Text;
        const char* Table;
        const char* OrderFields;  // nullptr: no order
        const char* OrderDesc;
    };
    // ORDER BY 2 is resolved to the second selected column, Name. A descending field appears in
    // both lists. A join names no table but keeps its order, and ordering by Price, which is not
    // selected, yields no order at all.
    const Case kCases[] = {
        {"SELECT * FROM Items ORDER BY Price DESC, Name", "Items", "Price;Name", "Price"},
        {"SELECT i.ID, i.Name FROM Default.Items i ORDER BY 2", "Default.Items", "Name", ""},
        {"SELECT * FROM Items", "Items", nullptr, ""},
        {"SELECT a.ID FROM Items a, Items b WHERE a.ID = b.ID ORDER BY a.ID", "", "ID", ""},
        {"SELECT Name FROM Items ORDER BY Price", "Items", nullptr, ""},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.Text);
        TBVXQuery* Q = NewQuery(C.Text);
        // The table name can be asked for before the query is opened; the default order is read
        // after opening.
        EXPECT_EQ(Q->PSGetTableName(), C.Table);
        Q->Open();
        std::unique_ptr<platform::TIndexDef> Order = Q->PSGetDefaultOrder();
        if (!C.OrderFields) {
            EXPECT_EQ(Order, nullptr);
            continue;
        }
        ASSERT_NE(Order, nullptr);
        EXPECT_EQ(Order->Fields(), C.OrderFields);
        EXPECT_EQ(Order->DescFields(), C.OrderDesc);
    }
}

TEST_P(QueryComponent, ThePlanIsFilledWhenAsked) {
    TBVXQuery* Q = NewQuery("SELECT * FROM Items WHERE ID = 2");
    Q->Open();
    EXPECT_EQ(Q->Plan().Count(), 0);
    Q->Close();
    // The request is made while the query is closed and takes effect at the next opening.
    Q->SetRequestPlan(true);
    Q->Open();
    EXPECT_GT(Q->Plan().Count(), 0);
}

TEST_P(QueryComponent, TheDatabaseComponentExecutesThroughAQuery) {
    // Execute returns the rows affected: IDs 2 and 3 here. A statement that touches no rows, such
    // as the CREATE TABLE below, returns 0.
    EXPECT_EQ(Database->Execute("UPDATE Items SET Price = 1 WHERE ID > 1"), 2);
    // A SELECT through a query of its own leaves nothing open.
    Database->Execute("SELECT * FROM Items");
    EXPECT_EQ(Database->ClientCount(), 0);
    EXPECT_EQ(Database->UserCount(), 0);
    EXPECT_EQ(Database->Execute("CREATE TABLE Other (A INTEGER)"), 0);
    // Parameters given replace the query's; a given query stays open on rows.
    platform::TParams Params;
    Params.CreateParam(platform::TFieldType::ftInteger, "ID", platform::TParamType::ptInput)
        ->SetAsInteger(3);
    // No session or database name is set on this query, and no RequestSensitive either. Execute
    // links it to the database and asks for a live result.
    auto* Given = new TBVXQuery(Form.get());
    Database->Execute("SELECT Name FROM Items WHERE ID = :ID", &Params, Given);
    EXPECT_TRUE(Given->Active());
    EXPECT_TRUE(Given->RequestSensitive());
    EXPECT_EQ(Rows(*Given), (TSqlRows{{"pad"}}));
}

TEST_P(QueryComponent, TheProviderRunsStatementsAndNamesUnprepare) {
    auto* Items = new TBVXTable(Form.get());
    Items->SetSessionName("Pages");
    Items->SetDatabaseName("yor");
    Items->SetTableName("Items");
    // The table component is never opened. It takes the database for the length of the statement,
    // and afterwards both its provider flag and its database must be released.
    EXPECT_EQ(Items->PSExecuteStatement("UPDATE Items SET Price = 0", nullptr), 3);
    EXPECT_FALSE(Items->DBFlag(BVX_DBFLAG_PROVIDER));
    EXPECT_EQ(Items->Database(), nullptr);
    std::unique_ptr<TBVXQuery> Result;
    // The rows come back in a query that the caller owns through the unique_ptr.
    Items->PSExecuteStatement("SELECT ID FROM Items ORDER BY ID", nullptr, &Result);
    ASSERT_TRUE(Result);
    EXPECT_EQ(Rows(*Result), (TSqlRows{{"1"}, {"2"}, {"3"}}));
    EXPECT_FALSE(Items->DBFlag(BVX_DBFLAG_PROVIDER));
    // The open result is freed before the user counts are checked below, so that it cannot be
    // counted among them.
    Result.reset();

    // Another database or session name unprepares a prepared query and
    // lets go of its database.
    auto* Other = new TBVXDatabase(Session);
    Other->SetDatabaseName("yor2");
    Other->SetDatabase("Manual");
    TBVXQuery* Q = NewQuery("SELECT * FROM Items");
    Q->Prepare();
    Q->SetDatabaseName("yor2");
    EXPECT_FALSE(Q->Prepared());
    EXPECT_EQ(Database->UserCount(), 0);
    // This second Prepare goes to yor2, so it is Other, not Database, that must have no users left
    // once the session name changes.
    Q->Prepare();
    Q->SetSessionName("Pages2");
    EXPECT_FALSE(Q->Prepared());
    EXPECT_EQ(Other->UserCount(), 0);
}

}  // namespace
}  // namespace querycomponent_test
}  // namespace dbengine
