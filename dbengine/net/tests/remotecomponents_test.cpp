// The access components over a remote session: a session component of type
// remote on a server engine on 127.0.0.1, its database component, table and
// query components browsing, editing, searching and filtering with fetch
// sizes 1 and 10, large objects through their streams, the statement's
// messages reaching the query's events, and cached updates of a remote
// cursor applied and cancelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbengine/access/cachedupdates.h"
#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/engine.h"
#include "dbengine/access/querycomponent.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/access/tablecomponent.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/managers.h"
#include "dbengine/net/remotecursor.h"
#include "dbengine/net/remotesession.h"
#include "dbengine/net/tests/server_test_client.h"
#include "platform/data/fields.h"

namespace dbengine {
namespace remotecomponents_test {
namespace {

using platform::Variant;
using server_test::TServerWorld;

// A server world; the components' start-up with a client engine on a folder
// of its own, a remote session component "Remote" logged in to the server,
// and a database component "yor" over the server's "Db".
class RemoteComponents : public ::testing::Test {
  protected:
    // Order matters here: the engine gets its own folder first, the session gets its address and
    // login next, and the database component comes last, because the first Run opens it and so
    // uses all of these settings.
    void SetUp() override {
        StartupBVXComponents();
        Engine()->SetConfigPath(ClientFolder.Path);
        Form = std::make_unique<platform::TComponent>(nullptr);
        // Form owns the session and the session owns the database component. Both are held here as
        // plain pointers that nobody deletes by hand.
        Session = new TBVXSession(Form.get());
        Session->SetSessionName("Remote");
        Session->SetSessionType(TBVXSessionType::stRemote);
        Session->SetRemotePort(World.Port);
        // With pings off, the request counts that the tests compare come from the tests' own
        // calls.
        Session->SetRemotePing(false);
        Session->SetLoginUser("Administrator");
        Session->SetLoginPassword(BVX_ADMINISTRATOR_PASSWORD);
        Session->SetRemoteTrace(true);
        Session->OnRemoteTrace = [this](platform::TObject*, TBVXRemoteTrace& Trace) {
            // Only traces with reply code -1 are counted, by their request code, so a trace that
            // carries a reply does not add to the count.
            if (Trace.ReplyCode == -1) ++Requests[Trace.RequestCode];
        };
        Database = new TBVXDatabase(Session);
        Database->SetDatabaseName("yor");
        Database->SetDatabase("Db");
        // This is the first call that opens the database component, so every setting above must be
        // made before it.
        Run("CREATE TABLE Stock (ID INTEGER PRIMARY KEY, Name VARCHAR(20), Qty INTEGER, "
            "Notes BLOB)");
        Run("CREATE INDEX ByQty ON Stock (Qty)");
        // Qty is ID modulo 4, which the expected lists below rely on: Qty 1 has seven rows (1, 5,
        // ... 25), while Qty 0, 2 and 3 have six each. Notes is left out and stays NULL.
        for (int32_t Id = 1; Id <= 25; ++Id)
            Run("INSERT INTO Stock (ID, Name, Qty) VALUES (" + std::to_string(Id) + ", 's" +
                std::to_string(Id) + "', " + std::to_string(Id % 4) + ")");
    }
    void TearDown() override {
        // Freeing the form takes down the session, the database component and whatever tables or
        // queries a test left behind, while the engine is still up. Session and Database dangle
        // from here on.
        Form.reset();
        Engine()->SetActive(false);
        ShutdownBVXComponents();
    }

    // Runs Text through the database component's (remote) database manager;
    // the rows affected.
    int32_t Run(const std::string& Text) {
        // Opening here lets a test call Run or Column without having connected anything itself.
        Database->Open();
        std::unique_ptr<TBVXStatementManager> S(
            Database->DatabaseManager()->PrepareStatement(Text));
        // The cursor is not read, only kept until the count is taken. Being declared after the
        // statement, it is destroyed before it.
        std::unique_ptr<TBVXCursor> C = S->Execute();
        return S->GetRowsAffected();
    }
    // The first column of each row of a query, as text.
    std::vector<std::string> Column(const std::string& Text) {
        Database->Open();
        std::unique_ptr<TBVXStatementManager> S(
            Database->DatabaseManager()->PrepareStatement(Text));
        std::unique_ptr<TBVXCursor> C = S->Execute();
        std::vector<std::string> Values;
        // A statement without a cursor gives an empty list, the same answer as a query that finds
        // no rows.
        if (!C) return Values;
        std::unique_ptr<TBVXCursorRow> Row = C->CreateRow();
        for (C->First(); !C->GetEOF(); C->Next()) {
            C->ReadCurrentRow(*Row);
            // The row's values are addressed by the position of the source column, which need not
            // be the column's place in the result, so item 0 is first mapped to its source column.
            TBVXValue& V = *Row->RowValues->RowValue(
                C->CursorColumns->GetItem(0)->GetSourceColumn()->Position);
            // NULL comes back as the text "NULL", so a stored string with those four letters would
            // look the same.
            Values.push_back(V.IsNull() ? "NULL" : V.GetAsString());
        }
        return Values;
    }
    // Open, with its fetch size.
    TBVXTable* NewStock(int32_t FetchSize) {
        // Form owns the table, but most tests delete it at the end of each round so that the next
        // fetch size starts with a new one.
        auto* T = new TBVXTable(Form.get());
        T->SetSessionName("Remote");
        T->SetDatabaseName("yor");
        T->SetTableName("Stock");
        T->Open();
        // The fetch size is set on the table once it is open; the browsing test checks that it
        // arrives at the remote cursor as RowBlockSize.
        T->SetBlockReadSize(FetchSize);
        return T;
    }
    TBVXQuery* NewQuery(const std::string& Text) {
        auto* Q = new TBVXQuery(Form.get());
        Q->SetSessionName("Remote");
        Q->SetDatabaseName("yor");
        Q->SetSQLText(Text);
        return Q;
    }
    // Moves the dataset: it is left at Eof afterwards, so a caller that needs a certain row must
    // position again. Backward likewise leaves it at Bof.
    static std::vector<int32_t> Forward(platform::TDataSet& D) {
        std::vector<int32_t> Ids;
        for (D.First(); !D.Eof(); D.Next()) Ids.push_back(D.FieldByName("ID")->AsInteger());
        return Ids;
    }
    static std::vector<int32_t> Backward(platform::TDataSet& D) {
        std::vector<int32_t> Ids;
        for (D.Last(); !D.Bof(); D.Prior()) Ids.push_back(D.FieldByName("ID")->AsInteger());
        return Ids;
    }
    // Both ends are included, so Range(5, 8) gives 5, 6, 7, 8; a From above To gives an empty
    // list.
    static std::vector<int32_t> Range(int32_t From, int32_t To) {
        std::vector<int32_t> Ids;
        for (int32_t i = From; i <= To; ++i) Ids.push_back(i);
        return Ids;
    }

    // Members are destroyed in reverse order, so the server world and the client folder outlive
    // the form and the components in it.
    TServerWorld World;
    testing::TNamedTempFolder ClientFolder{"bvxclient"};
    std::unique_ptr<platform::TComponent> Form;
    TBVXSession* Session = nullptr;
    TBVXDatabase* Database = nullptr;
    // Requests sent, by request code. Reading a code with [] adds a zero entry for it, so a check
    // that the map is empty needs a clear() before it and no such read in between.
    std::map<int32_t, int32_t> Requests;
};

TEST_F(RemoteComponents, TheSessionComponentMakesARemoteSession) {
    // Connects the session directly, without going through the database component; the session
    // manager is looked at only after that.
    Session->SetConnected(true);
    auto* M = dynamic_cast<TBVXRemoteSessionManager*>(Session->GetSessionManager());
    ASSERT_NE(M, nullptr);
    EXPECT_TRUE(M->LoggedIn);
    ASSERT_NE(M->CachedUpdates, nullptr);
    EXPECT_TRUE(M->CachedUpdates->Started);
    // A live setting reaches the open remote session.
    Session->SetRemoteCompression(6);
    EXPECT_EQ(M->RemoteCompression, 6);
    Session->SetRemoteTimeout(75);
    EXPECT_EQ(M->RemoteTimeout, 75);
}

TEST_F(RemoteComponents, ATableBrowsesWithOneRequestPerBlock) {
    struct FetchCase {
        int32_t FetchSize;
        int32_t NextRequests;  // for the first ten rows
    };
    // One row per block: a request for every row (and one more, as the
    // dataset looks one row ahead from the first); ten: none.
    for (const FetchCase& c : {FetchCase{1, 10}, FetchCase{10, 0}}) {
        SCOPED_TRACE(c.FetchSize);
        TBVXTable* T = NewStock(c.FetchSize);
        auto* Cursor = dynamic_cast<TBVXRemoteCursor*>(T->Cursor());
        ASSERT_NE(Cursor, nullptr);
        EXPECT_EQ(Cursor->RowBlockSize, c.FetchSize);
        // Drops what opening the table has sent, so that only the browsing below is counted.
        Requests.clear();
        T->First();
        // Nine moves lead from row 1 to row 10. With the one row looked ahead for, that makes the
        // ten requests expected at fetch size 1.
        for (int32_t i = 1; i < 10; ++i) T->Next();
        EXPECT_EQ(T->FieldByName("ID")->AsInteger(), 10);
        EXPECT_EQ(Requests[fcNextRow], c.NextRequests);
        // The full passes come after the request count is checked, so what they send does not
        // disturb it.
        EXPECT_EQ(Forward(*T), Range(1, 25));
        EXPECT_EQ(T->RecordCount(), 25);
        std::vector<int32_t> Back = Range(1, 25);
        std::reverse(Back.begin(), Back.end());
        EXPECT_EQ(Backward(*T), Back);
        delete T;
    }
}

TEST_F(RemoteComponents, ATableEditsPostsCancelsInsertsAndDeletes) {
    for (const int32_t FetchSize : {1, 10}) {
        SCOPED_TRACE(FetchSize);
        // 100 or 1000: a key outside 1 to 25 and different in each round. The row is deleted again
        // below, so both rounds start from 25 rows.
        const int32_t Base = FetchSize * 100;
        TBVXTable* T = NewStock(FetchSize);
        // Edit and post.
        ASSERT_TRUE(T->Locate("ID", Variant(int32_t{5}), {}));
        T->Edit();
        // The name differs per round ("five1", "five10"), so the second round cannot succeed on
        // what the first one left in the table.
        T->FieldByName("Name")->SetAsString("five" + std::to_string(FetchSize));
        T->Post();
        // Reads through a statement of its own instead of the table component, so it sees what
        // reached the server and not the component's record buffer.
        EXPECT_EQ(Column("SELECT Name FROM Stock WHERE ID = 5"),
                  std::vector<std::string>{"five" + std::to_string(FetchSize)});
        // Edit and cancel.
        T->Edit();
        T->FieldByName("Name")->SetAsString("never");
        T->Cancel();
        EXPECT_EQ(T->FieldByName("Name")->AsString(), "five" + std::to_string(FetchSize));
        // Insert, with a large object written through its stream.
        const std::string Bytes(70000, static_cast<char>('a' + FetchSize % 26));
        T->Append();
        T->FieldByName("ID")->SetAsInteger(Base);
        T->FieldByName("Name")->SetAsString("new");
        T->FieldByName("Qty")->SetAsInteger(9);
        {
            // The block ends the stream's life before Post, so the whole object has been handed to
            // the record by the time it is posted.
            std::unique_ptr<platform::TStream> Blob =
                T->CreateBlobStream(T->FieldByName("Notes"), platform::TBlobStreamMode::bmWrite);
            ASSERT_NE(Blob, nullptr);
            Blob->Write(Bytes.data(), static_cast<int32_t>(Bytes.size()));
        }
        T->Post();
        // After Post the table stands on the inserted row, although it was appended.
        EXPECT_EQ(T->FieldByName("ID")->AsInteger(), Base);
        EXPECT_EQ(Column("SELECT Name FROM Stock WHERE ID = " + std::to_string(Base)),
                  std::vector<std::string>{"new"});
        // Read back through another table.
        TBVXTable* Other = NewStock(FetchSize);
        ASSERT_TRUE(Other->FindKey({Variant(Base)}));
        {
            std::unique_ptr<platform::TStream> Blob = Other->CreateBlobStream(
                Other->FieldByName("Notes"), platform::TBlobStreamMode::bmRead);
            ASSERT_NE(Blob, nullptr);
            // Ten bytes more than expected are asked for, so a value that is too long shows up in
            // the count read: it must be exactly 70000.
            std::string Back(Bytes.size() + 10, '\0');
            EXPECT_EQ(Blob->Read(Back.data(), static_cast<int32_t>(Back.size())),
                      static_cast<int32_t>(Bytes.size()));
            Back.resize(Bytes.size());
            EXPECT_EQ(Back, Bytes);
        }
        // Delete.
        ASSERT_TRUE(T->Locate("ID", Variant(Base), {}));
        T->Delete();
        EXPECT_TRUE(Column("SELECT Name FROM Stock WHERE ID = " + std::to_string(Base)).empty());
        // One row was added and one deleted, so the count is back at 25.
        EXPECT_EQ(T->RecordCount(), 25);
        delete Other;
        delete T;
    }
}

TEST_F(RemoteComponents, ATableSearchesBookmarksRangesAndFilters) {
    for (const int32_t FetchSize : {1, 10}) {
        SCOPED_TRACE(FetchSize);
        TBVXTable* T = NewStock(FetchSize);
        // Key search, locate and bookmarks.
        EXPECT_TRUE(T->FindKey({Variant(int32_t{17})}));
        EXPECT_EQ(T->FieldByName("ID")->AsInteger(), 17);
        // A key that is not found must leave the table where it was, on row 17.
        EXPECT_FALSE(T->FindKey({Variant(int32_t{99})}));
        EXPECT_EQ(T->FieldByName("ID")->AsInteger(), 17);
        // The stored name is "s12", so the capital S matches only through the case-insensitive
        // option.
        EXPECT_TRUE(T->Locate("Name", Variant(std::string("S12")),
                              {platform::TLocateOption::loCaseInsensitive}));
        EXPECT_EQ(T->FieldByName("ID")->AsInteger(), 12);
        const platform::TBookmark Mark = T->GetBookmark();
        // Moves away first, so that going to the bookmark has a distance to cover.
        T->Last();
        T->GotoBookmark(Mark);
        EXPECT_EQ(T->FieldByName("ID")->AsInteger(), 12);
        // A range on the primary key.
        T->SetRangeStart();
        // Between SetRangeStart and ApplyRange, assigned field values are bounds of the range and
        // do not edit a record.
        T->FieldByName("ID")->SetAsInteger(5);
        T->SetRangeEnd();
        T->FieldByName("ID")->SetAsInteger(8);
        T->ApplyRange();
        EXPECT_EQ(Forward(*T), Range(5, 8));
        T->CancelRange();
        EXPECT_EQ(Forward(*T).size(), 25u);
        // Another index, and a range on it.
        T->SetIndexName("ByQty");
        T->SetRangeStart();
        T->FieldByName("Qty")->SetAsInteger(3);
        T->SetRangeEnd();
        T->FieldByName("Qty")->SetAsInteger(3);
        T->ApplyRange();
        // Both bounds are 3, so only rows with ID modulo 4 equal to 3 remain; rows with equal Qty
        // are expected in ID order.
        EXPECT_EQ(Forward(*T), (std::vector<int32_t>{3, 7, 11, 15, 19, 23}));
        T->CancelRange();
        T->SetIndexName("");
        // A filter text, then a record filter that rejects both ends.
        T->SetFilter("Qty = 2");
        T->SetFilteredValue(true);
        EXPECT_EQ(Forward(*T), (std::vector<int32_t>{2, 6, 10, 14, 18, 22}));
        EXPECT_EQ(Backward(*T), (std::vector<int32_t>{22, 18, 14, 10, 6, 2}));
        T->SetFilteredValue(false);
        T->SetFilter("");
        T->SetOnFilterRecordValue([](platform::TDataSet* D, bool& Accept) {
            const int32_t Id = D->FieldByName("ID")->AsInteger();
            // Accepts 3, 8, 13, 18 and 23. Rows 1 and 2 and rows 24 and 25 are refused, so both
            // First and Last have to step over rows before they find one to stand on.
            Accept = Id % 5 == 3;
        });
        T->SetFilteredValue(true);
        EXPECT_EQ(Forward(*T), (std::vector<int32_t>{3, 8, 13, 18, 23}));
        EXPECT_EQ(Backward(*T), (std::vector<int32_t>{23, 18, 13, 8, 3}));
        delete T;
    }
}

TEST_F(RemoteComponents, AQuerysResultsParametersAndMessages) {
    TBVXQuery* Select = NewQuery("SELECT ID, Name FROM Stock WHERE Qty = :Q ORDER BY ID DESC");
    Select->ParamByName("Q")->SetAsInteger(1);
    Select->Open();
    EXPECT_EQ(Forward(*Select), (std::vector<int32_t>{25, 21, 17, 13, 9, 5, 1}));
    // The query is closed before its parameter changes; the next Open runs it again with the new
    // value.
    Select->Close();
    Select->ParamByName("Q")->SetAsInteger(0);
    Select->Open();
    EXPECT_EQ(Forward(*Select), (std::vector<int32_t>{24, 20, 16, 12, 8, 4}));
    Select->Close();

    std::vector<std::string> Status;
    int32_t Reports = 0;
    TBVXQuery* Update = NewQuery("UPDATE Stock SET Qty = Qty + 10 WHERE ID <= :Top");
    Update->ParamByName("Top")->SetAsInteger(20);
    // Both handlers refer to locals of this test, while the query lives until the form is freed in
    // TearDown, so it must not run a statement once the test body has ended.
    Update->OnStatusMessage = [&](platform::TObject* Sender, const std::string& Text) {
        EXPECT_EQ(Sender, Update);
        Status.push_back(Text);
    };
    Update->OnProgress = [&](platform::TObject*, int32_t, bool&) { ++Reports; };
    Update->ExecSQL();
    EXPECT_EQ(Update->RowsAffected(), 20);
    EXPECT_FALSE(Status.empty());
    EXPECT_GT(Reports, 0);
    // The first 20 rows had Qty 0 to 3 and now have 10 to 13; the other five stay at 3 or below,
    // so the count is exactly the rows updated.
    EXPECT_EQ(Column("SELECT COUNT(*) FROM Stock WHERE Qty >= 10"), std::vector<std::string>{"20"});
    // A failing statement reaches the caller.
    Update->SetSQLText("UPDATE Missing SET Qty = 1");
    EXPECT_ANY_THROW(Update->ExecSQL());
}

// A large object the query's live result computes reads whole through the
// field and the BLOB stream, record after record; NULL stays NULL. The
// generated result, which stores them, reads the same.
TEST_F(RemoteComponents, AQuerysComputedLargeObjectsReadWholeThroughTheBlobStream) {
    Run("CREATE TABLE Texts (ID INTEGER, C CLOB, B BLOB)");
    Run("INSERT INTO Texts VALUES (1, REPEAT('q', 2500), X'0A0B')");
    Run("INSERT INTO Texts VALUES (2, NULL, NULL)");
    Run("INSERT INTO Texts VALUES (3, REPEAT('r', 40), X'0C')");
    // An empty entry stands for NULL: concatenating to a NULL column gives NULL, so row 2 has no
    // "!" either.
    const std::vector<std::string> Texts = {std::string(2500, 'q') + "!", "",
                                            std::string(40, 'r') + "!"};
    const std::vector<std::string> Bytes = {std::string("\x0A\x0B\xFF", 3), "",
                                            std::string("\x0C\xFF", 2)};
    // The live result is read with fetch sizes 1 and 10, the generated one with 1 only.
    for (const auto& [Live, FetchSize] :
         {std::pair{true, 1}, std::pair{true, 10}, std::pair{false, 1}}) {
        SCOPED_TRACE(std::to_string(Live) + " " + std::to_string(FetchSize));
        TBVXQuery* Select = NewQuery(
            "SELECT ID, C || '!' AS E, B || X'FF' AS G, REPEAT('s', 1800) AS R FROM Texts");
        Select->SetRequestSensitive(Live);
        Select->Open();
        Select->SetBlockReadSize(FetchSize);
        size_t At = 0;
        for (Select->First(); !Select->Eof(); Select->Next(), ++At) {
            // Stops at a surplus row before the lists are indexed past their end; the check after
            // the loop catches missing rows.
            ASSERT_LT(At, Texts.size());
            EXPECT_EQ(Select->FieldByName("ID")->AsInteger(), static_cast<int32_t>(At + 1));
            EXPECT_EQ(Select->FieldByName("E")->IsNull(), Texts[At].empty());
            EXPECT_EQ(Select->FieldByName("E")->AsString(), Texts[At]);
            // R does not depend on the table's columns, so it is full length in row 2 as well,
            // beside the two NULL values.
            EXPECT_EQ(Select->FieldByName("R")->AsString(), std::string(1800, 's'));
            for (const auto& [Name, Expected] :
                 {std::pair{"E", Texts[At]}, std::pair{"G", Bytes[At]}}) {
                std::unique_ptr<platform::TStream> Blob = Select->CreateBlobStream(
                    Select->FieldByName(Name), platform::TBlobStreamMode::bmRead);
                // A stream is expected for NULL too; reading it gives 0 bytes. For row 1, E gives
                // 2501 bytes and G gives 3.
                ASSERT_NE(Blob, nullptr);
                std::string Back(Expected.size() + 10, '\0');
                EXPECT_EQ(Blob->Read(Back.data(), static_cast<int32_t>(Back.size())),
                          static_cast<int32_t>(Expected.size()))
                    << Name;
                Back.resize(Expected.size());
                EXPECT_EQ(Back, Expected) << Name;
            }
        }
        EXPECT_EQ(At, Texts.size());
        delete Select;
    }
}

// Cached updates of a remote cursor: edits on the cache reach the table
// only when applied; a cancel drops them; a failed apply keeps them.
class RemoteCachedUpdates : public RemoteComponents {
  protected:
    // The reference points into Row, so it is good only as long as that row object lives.
    TBVXValue& Value(TBVXCursor& Cursor, TBVXCursorRow& Row, const std::string& Name) {
        return *Row.RowValues->RowValue(Cursor.Columns->FindByName(Name, true)->Position);
    }
    // Walks from the first row and compares IDs. The match is read a second time with true, and
    // this is the reading that Edit changes or deletes. Without a match the cursor is left at its
    // end.
    bool Find(TBVXCursor& Cursor, TBVXCursorRow& Row, int32_t Id) {
        for (Cursor.First(); !Cursor.GetEOF(); Cursor.Next()) {
            Cursor.GetCurrentRow(Row, false);
            if (Value(Cursor, Row, "ID").GetAsInteger() != Id) continue;
            Cursor.GetCurrentRow(Row, true);
            return true;
        }
        return false;
    }
    // Row 2 renamed, row 3 deleted, row 90 added.
    void Edit(TBVXCursor& Cache) {
        std::unique_ptr<TBVXCursorRow> Row = Cache.CreateRow();
        // A failed ASSERT here leaves only Edit; the calling test runs on with the edits made so
        // far.
        ASSERT_TRUE(Find(Cache, *Row, 2));
        Value(Cache, *Row, "Name").SetAsString("two again");
        Cache.UpdateRow(*Row);
        ASSERT_TRUE(Find(Cache, *Row, 3));
        Cache.DeleteRow(*Row);
        // The same row object still holds row 3, so it is initialized before the new values go in.
        Cache.InitializeRow(*Row);
        Value(Cache, *Row, "ID").SetAsInteger(90);
        Value(Cache, *Row, "Name").SetAsString("ninety");
        Cache.InsertRow(*Row);
    }
    // Selects every row that Edit touches, plus row 1 as one that must not change. Unchanged and
    // Edited both have three entries, so the values tell them apart, not the count.
    std::vector<std::string> Names() {
        return Column("SELECT Name FROM Stock WHERE ID <= 3 OR ID = 90 ORDER BY ID");
    }

    const std::vector<std::string> Unchanged{"s1", "s2", "s3"};
    const std::vector<std::string> Edited{"s1", "two again", "ninety"};
};

TEST_F(RemoteCachedUpdates, ApplyWritesTheEditsAndCancelDropsThem) {
    Database->Open();
    std::unique_ptr<TBVXCursor> Source =
        Database->DatabaseManager()->OpenTable("", "Stock", false, false);
    ASSERT_NE(dynamic_cast<TBVXRemoteCursor*>(Source.get()), nullptr);
    TBVXCursor* Cache = Source->StartCachedUpdates();
    ASSERT_NE(Cache, nullptr);
    EXPECT_EQ(Cache->GetRowCount(), 25);
    // Starting the cache and counting its rows may have sent requests; from here on only those of
    // Edit would show.
    Requests.clear();
    Edit(*Cache);
    // Editing the cache sends nothing.
    EXPECT_TRUE(Requests.empty());
    // Has to follow the check for no requests, because Names itself queries the server.
    EXPECT_EQ(Names(), Unchanged);
    Source->CancelCachedUpdates();
    // Applying after the cancel must find nothing to write.
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Names(), Unchanged);

    // The same cache cursor comes back, so the pointer stays usable, and Edit finds rows 2 and 3
    // in it again because the first edits are gone.
    EXPECT_EQ(Source->StartCachedUpdates(), Cache);
    Edit(*Cache);
    Requests.clear();
    Source->ApplyCachedUpdates(false);
    // An update, a delete and an insert travel together in a single request.
    EXPECT_EQ(Requests[fcApplyCachedUpdates], 1);
    EXPECT_EQ(Names(), Edited);
    // What was applied is not applied again.
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Names(), Edited);
    // One row was deleted and one inserted, so the total is still 25.
    EXPECT_EQ(Column("SELECT COUNT(*) FROM Stock"), std::vector<std::string>{"25"});
}

TEST_F(RemoteCachedUpdates, AFailedApplyKeepsTheEdits) {
    Database->Open();
    std::unique_ptr<TBVXCursor> Source =
        Database->DatabaseManager()->OpenTable("", "Stock", false, false);
    TBVXCursor* Cache = Source->StartCachedUpdates();
    Edit(*Cache);
    // Another writer takes the key the cache inserts.
    Run("INSERT INTO Stock (ID, Name) VALUES (90, 'taken')");
    EXPECT_THROW(Source->ApplyCachedUpdates(false), EBVXException);
    // The rename of row 2 and the deletion of row 3 are absent too, although only the insert
    // collides: the apply takes effect as a whole or not at all.
    EXPECT_EQ(Names(), (std::vector<std::string>{"s1", "s2", "s3", "taken"}));
    Run("DELETE FROM Stock WHERE ID = 90");
    // Edit is not called again, so all three changes come from what the cache kept after the
    // failure.
    Source->ApplyCachedUpdates(false);
    EXPECT_EQ(Names(), Edited);
}

}  // namespace
}  // namespace remotecomponents_test
}  // namespace dbengine
