// The dataset over a table cursor in a database on disk: fetching by the
// cursor's flags, edits that reach the cursor and read back through SQL,
// every engine type through its field, read-only columns, bookmarks under
// the primary key and another index, filters compiled by the cursor,
// searches, and fetch failures that reach the caller.
#include "dbengine/access/cursordataset.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/tests/component_world.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "platform/data/fields.h"
#include "tests/support/dbengine_filter_walk.h"

namespace dbengine {
namespace cursordataset_test {
namespace {

using component_world::ComponentWorld;
using component_world::ErrorOf;
using component_world::kSessionKinds;
using component_world::OverEachSession;
using component_world::SessionKindName;
using component_world::TSqlRows;
using component_world::TTableDataSet;
using platform::TDataSetState;
using platform::Variant;

// Tables are filled here through SQL and then read and edited through a TTableDataSet on the same
// database, so the tests can check one path against the other. The contents follow from the row
// number alone, which lets a test work out its expected IDs and counts by arithmetic. The two walk
// helpers reposition the dataset they are given, so a caller's current record is lost.
class CursorDataSetWorld : public ComponentWorld {
  protected:
    using ComponentWorld::ComponentWorld;

    // Pages with IDs 1..Count: Title "Page <n>", Weight n % 7, Price n.25.
    void MakePages(int32_t Count, const std::string& Table = "Pages") {
        // ID is the primary key and so the default order of the walks. The expected lists rely on
        // it being both unique and ascending.
        Run("CREATE TABLE " + Table +
            " (ID INTEGER PRIMARY KEY, Title VARCHAR(40), Weight INTEGER, Price DECIMAL(10,2))");
        // The index name is the same for every table made here. One test makes three tables in a
        // single database, so the name has to be unique only within its table.
        Run("CREATE INDEX ByWeight ON " + Table + " (Weight)");
        // One transaction holds all the inserts, so 300 rows cost one commit. With a Count of 0
        // nothing is inserted and no transaction is started or committed.
        if (Count > 0) Database->StartTransaction(std::vector<std::string>(), -1);
        for (int32_t n = 1; n <= Count; ++n)
            Run("INSERT INTO " + Table + " VALUES (" + std::to_string(n) + ", 'Page " +
                std::to_string(n) + "', " + std::to_string(n % 7) + ", " + std::to_string(n) +
                ".25)");
        if (Count > 0) Database->Commit(false);
    }
    // Walks from the first record until Eof and has no limit on its steps, so it suits only walks
    // known to end. DataSetWalk is the bounded counterpart.
    static std::vector<int32_t> Forward(platform::TDataSet& D) {
        std::vector<int32_t> Ids;
        for (D.First(); !D.Eof(); D.Next()) Ids.push_back(D.FieldByName("ID")->AsInteger());
        return Ids;
    }
    static std::vector<int32_t> Backward(platform::TDataSet& D) {
        std::vector<int32_t> Ids;
        // The loop ends on Bof, which is set only when Prior fails to move. The first record is
        // therefore collected before the walk stops.
        for (D.Last(); !D.Bof(); D.Prior()) Ids.push_back(D.FieldByName("ID")->AsInteger());
        return Ids;
    }
};

// Every case runs over a local session and over a remote one with fetch
// sizes 1 and 10.
using CursorDataSet = OverEachSession<CursorDataSetWorld>;
// GoogleTest runs a TEST_P body only for an instantiated suite, so this line is what makes the
// cases below run, once for each entry of kSessionKinds.
INSTANTIATE_TEST_SUITE_P(Sessions, CursorDataSet, ::testing::ValuesIn(kSessionKinds),
                         SessionKindName);

TEST_P(CursorDataSet, FetchesEmptyOneRowAndSeveralRowResults) {
    struct Case {
        int32_t rows;
        std::vector<int32_t> forward;
    };
    // The empty table is the case where Bof and Eof are both true right after opening. With one
    // row the first record is also the last, and three rows add an inner record.
    const Case kCases[] = {{0, {}}, {1, {1}}, {3, {1, 2, 3}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rows);
        const std::string Table = "Pages" + std::to_string(c.rows);
        MakePages(c.rows, Table);
        TTableDataSet* Pages = NewTable(Table);
        Pages->Open();
        EXPECT_EQ(Pages->IsEmpty(), c.rows == 0);
        EXPECT_EQ(Pages->Bof(), true);
        EXPECT_EQ(Pages->Eof(), c.rows == 0);
        EXPECT_EQ(Pages->RecordCount(), c.rows);
        // RecNo stays 0 whatever the position, because no sequence field has been set.
        // ASequenceFieldMustBeAnInteger shows the other case.
        EXPECT_EQ(Pages->RecNo(), 0);
        EXPECT_EQ(Forward(*Pages), c.forward);
        std::vector<int32_t> Back(c.forward.rbegin(), c.forward.rend());
        EXPECT_EQ(Backward(*Pages), Back);
        // Moving past either end stays there.
        Pages->First();
        // Prior on the first record must raise Bof without leaving the record, and Next on the
        // last must do the same for Eof. On the empty table both calls must simply leave the flags
        // true.
        Pages->Prior();
        EXPECT_TRUE(Pages->Bof());
        Pages->Last();
        Pages->Next();
        EXPECT_TRUE(Pages->Eof());
        if (c.rows > 0) {
            // IDs run from 1 to rows, so the last ID equals the row count and shows that the
            // failed Next left the last record current.
            EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), c.rows);
        }
        // One cursor row per record buffer and two private ones.
        EXPECT_EQ(Pages->LiveCursorRows(), Pages->BufferCount() + 1 + 2);
        // The capacity is a multiple of 16 even when far fewer rows are live, so it must not be
        // compared with LiveCursorRows directly.
        EXPECT_EQ(Pages->CursorRowCapacity() % 16, 0);
        delete Pages;
    }
}

TEST_P(CursorDataSet, AForwardWalkReadsBlocksOfTheFetchSize) {
    if (!Kind.Remote) GTEST_SKIP() << "a local cursor sends no requests";
    MakePages(25);
    int32_t NextRequests = 0;
    Session->SetRemoteTrace(true);
    Session->OnRemoteTrace = [&](platform::TObject*, TBVXRemoteTrace& Trace) {
        // A trace event is counted only when its ReplyCode is -1 and its request is for the next
        // row. Without the ReplyCode test, events carrying a reply could be counted as well.
        if (Trace.ReplyCode == -1 && Trace.RequestCode == fcNextRow) ++NextRequests;
    };
    TTableDataSet* Pages = NewTable("Pages");
    Pages->Open();  // its first block is read before the fetch size is set
    Pages->First();
    // Opening and First may have sent requests of their own. Clearing the counter here leaves only
    // those caused by the nine Next calls.
    NextRequests = 0;
    // Ten rows from the first: a block of ten holds them all; blocks of one
    // take a request for each row after the first.
    for (int32_t i = 1; i < 10; ++i) Pages->Next();
    EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), 10);
    // Moving from ID 1 to ID 10 takes nine steps. With a fetch size of 10 the rows are already
    // held, giving 0 requests, and with a fetch size of 1 each step asks once, giving 9.
    EXPECT_EQ(NextRequests, Kind.FetchSize == 10 ? 0 : 9);
}

TEST_P(CursorDataSet, EditsReachTheCursorAndReadBackThroughSql) {
    MakePages(3);
    TTableDataSet* Pages = NewTable("Pages");
    Pages->Open();
    // Edit and post.
    Pages->Next();
    Pages->Edit();
    EXPECT_EQ(Pages->State(), TDataSetState::dsEdit);
    Pages->FieldByName("Title")->SetAsString("Second");
    // OldValue gives the value from before the edit while the edit is pending, so "Page 2" is
    // still readable after "Second" has been set.
    EXPECT_EQ(Pages->FieldByName("Title")->OldValue().AsString(), "Page 2");
    Pages->Post();
    EXPECT_EQ(Pages->FieldByName("Title")->AsString(), "Second");
    // Edit and cancel.
    Pages->Edit();
    Pages->FieldByName("Title")->SetAsString("Never");
    Pages->Cancel();
    EXPECT_EQ(Pages->FieldByName("Title")->AsString(), "Second");
    // Insert.
    Pages->Insert();
    // Fields start as NULL on an insert. Weight is never set below, and the row is still accepted
    // because the column allows NULL.
    EXPECT_TRUE(Pages->FieldByName("ID")->IsNull());
    Pages->FieldByName("ID")->SetAsInteger(10);
    Pages->FieldByName("Title")->SetAsString("Tenth");
    Pages->FieldByName("Price")->SetAsFloat(1.5);
    Pages->Post();
    // After the post the dataset stands on the new row, not on the record that was current before
    // Insert.
    EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), 10);
    // Delete the first.
    Pages->First();
    Pages->Delete();
    // Deleting the current record brings the following one into its place, so ID 2 is current
    // without a call to Next.
    EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(Forward(*Pages), (std::vector<int32_t>{2, 3, 10}));
    // SQL reads the table without the dataset's buffers, which shows that the posts and the delete
    // reached the table and that the cancelled "Never" did not. Price 1.5 comes back without a
    // trailing zero.
    EXPECT_EQ(Query("SELECT ID, Title, Price FROM Pages ORDER BY ID"),
              (TSqlRows{{"2", "Second", "2.25"}, {"3", "Page 3", "3.25"}, {"10", "Tenth", "1.5"}}));
    // Writing outside the edit states is refused.
    EXPECT_EQ(ErrorOf([&] { Pages->FieldByName("Title")->SetAsString("x"); }),
              "Table is not in edit or insert mode");
}

TEST_P(CursorDataSet, ACopiedRecordStartsAnAppendWithCopyOnAppend) {
    MakePages(2);
    TTableDataSet* Pages = NewTable("Pages");
    Pages->SetCopyOnAppend(true);
    Pages->Open();
    Pages->Last();
    Pages->Append();
    EXPECT_EQ(Pages->FieldByName("Title")->AsString(), "Page 2");
    // The copy fills the old values too, so a copied field does not look changed at the start of
    // the append. With the option off, both the value and the old value are NULL.
    EXPECT_EQ(Pages->FieldByName("Title")->OldValue().AsString(), "Page 2");
    // The copied record also carries ID 2, which is taken. The key has to be replaced before the
    // post or it would break the primary key.
    Pages->FieldByName("ID")->SetAsInteger(3);
    Pages->Post();
    EXPECT_EQ(Query("SELECT Title FROM Pages WHERE ID = 3"), (TSqlRows{{"Page 2"}}));
    Pages->SetCopyOnAppend(false);
    Pages->Append();
    EXPECT_TRUE(Pages->FieldByName("Title")->IsNull());
    EXPECT_TRUE(Pages->FieldByName("Title")->OldValue().IsNull());
    Pages->Cancel();
}

// Builds a date and time with zero milliseconds. A part out of range marks the test as failed
// through EXPECT_TRUE but does not stop it, so the caller still receives a value.
platform::TDateTime At(int32_t Y, int32_t M, int32_t D, int32_t h, int32_t m, int32_t s) {
    platform::TDateTime T = 0;
    EXPECT_TRUE(platform::TryEncodeDateTime(Y, M, D, h, m, s, 0, T));
    return T;
}

// All the types share one table and one row. The columns are created from the case list, written
// through their fields in one insert, then each is read back both by SQL and by its field, because
// the two texts can differ for the same value.
TEST_P(CursorDataSet, EveryEngineTypeGoesThroughItsField) {
    // sqlText is what a SELECT returns and fieldText is what AsString returns. For an INTERVAL
    // YEAR TO MONTH of 14 months the first is "1-02" and the second is "14".
    struct Case {
        const char* column;
        const char* type;
        const char* fieldClass;
        platform::TFieldType fieldType;
        int32_t size;
        std::function<void(platform::TField&)> write;  // none: left as it is
        const char* sqlText;
        const char* fieldText;
    };
    // Currency counts ten-thousandths, so 123456 is 12.3456 and DECIMAL(10,2) keeps 12.35. The day
    // interval counts milliseconds: 90061000 is 86400000 for one day plus 3661000, which is
    // 1:01:01. CHAR(5) pads "ab" with three blanks. The TIME value uses 1899-12-30 because that is
    // day zero of a TDateTime, leaving only the time of day. The identity column is not written
    // and the engine gives it 1.
    const Case kCases[] = {
        {"VC", "VARCHAR(20)", "TStringField", platform::TFieldType::ftString, 20,
         [](platform::TField& F) { F.SetAsString("page"); }, "page", "page"},
        {"FC", "CHAR(5)", "TStringField", platform::TFieldType::ftFixedChar, 5,
         [](platform::TField& F) { F.SetAsString("ab"); }, "ab   ", "ab   "},
        {"GD", "GUID", "TGuidField", platform::TFieldType::ftGuid, 38,
         [](platform::TField& F) { F.SetAsString("{12345678-1234-1234-1234-123456789ABC}"); },
         "{12345678-1234-1234-1234-123456789ABC}", "{12345678-1234-1234-1234-123456789ABC}"},
        {"VB", "VARBYTE(4)", "TVarBytesField", platform::TFieldType::ftVarBytes, 4,
         [](platform::TField& F) {
             // SetAsBytes is reached through TBytesField, so the field of a VARBYTE column has to
             // derive from that class. Three bytes go into a column of four and three come back,
             // as the length is kept and nothing is padded.
             static_cast<platform::TBytesField&>(F).SetAsBytes({0x01, 0x02, 0x03});
         },
         "010203", "\x01\x02\x03"},
        {"FB", "BYTE(2)", "TBytesField", platform::TFieldType::ftBytes, 2,
         [](platform::TField& F) {
             // Two bytes fill BYTE(2) exactly. SQL shows them as hexadecimal digits, while
             // AsString returns the raw bytes.
             static_cast<platform::TBytesField&>(F).SetAsBytes({0xAB, 0xCD});
         },
         "ABCD", "\xAB\xCD"},
        {"BL", "BLOB", "TBlobField", platform::TFieldType::ftBlob, 0, nullptr, "NULL", ""},
        {"CL", "CLOB", "TMemoField", platform::TFieldType::ftMemo, 0, nullptr, "NULL", ""},
        {"BO", "BOOLEAN", "TBooleanField", platform::TFieldType::ftBoolean, 0,
         [](platform::TField& F) { F.SetAsBoolean(true); }, "TRUE", "True"},
        {"SI", "SMALLINT", "TSmallintField", platform::TFieldType::ftSmallint, 0,
         [](platform::TField& F) { F.SetAsInteger(-12); }, "-12", "-12"},
        {"IT", "INTEGER", "TIntegerField", platform::TFieldType::ftInteger, 0,
         [](platform::TField& F) { F.SetAsInteger(123456); }, "123456", "123456"},
        {"BI", "BIGINT", "TLargeintField", platform::TFieldType::ftLargeint, 0,
         [](platform::TField& F) { F.SetAsLargeInt(1234567890123); }, "1234567890123",
         "1234567890123"},
        {"FL", "FLOAT", "TFloatField", platform::TFieldType::ftFloat, 0,
         [](platform::TField& F) { F.SetAsFloat(2.5); }, "2.5", "2.5"},
        {"DC", "DECIMAL(10,2)", "TBCDField", platform::TFieldType::ftBCD, 2,
         [](platform::TField& F) { F.SetAsCurrency(123456); }, "12.35", "12.35"},
        {"DT", "DATE", "TDateField", platform::TFieldType::ftDate, 0,
         [](platform::TField& F) { F.SetAsDateTime(At(2024, 3, 5, 0, 0, 0)); }, "2024-03-05",
         "2024-03-05"},
        {"TM", "TIME", "TTimeField", platform::TFieldType::ftTime, 0,
         [](platform::TField& F) { F.SetAsDateTime(At(1899, 12, 30, 13, 45, 10)); }, "13:45:10",
         "13:45:10"},
        {"TS", "TIMESTAMP", "TDateTimeField", platform::TFieldType::ftDateTime, 0,
         [](platform::TField& F) { F.SetAsDateTime(At(2024, 3, 5, 13, 45, 10)); },
         "2024-03-05 13:45:10", "2024-03-05 13:45:10"},
        {"YM", "INTERVAL YEAR TO MONTH", "TIntegerField", platform::TFieldType::ftInteger, 0,
         [](platform::TField& F) { F.SetAsInteger(14); }, "1-02", "14"},
        {"DS", "INTERVAL DAY TO SECOND", "TLargeintField", platform::TFieldType::ftLargeint, 0,
         [](platform::TField& F) { F.SetAsLargeInt(90061000); }, "1 1:01:01", "90061000"},
        {"AI", "INTEGER GENERATED ALWAYS AS IDENTITY", "TAutoIncField",
         platform::TFieldType::ftAutoInc, 0, nullptr, "1", "1"},
    };
    std::string Create = "CREATE TABLE Types (ID INTEGER PRIMARY KEY";
    // Each case adds its own column, so a new type needs only a new entry in the list, with a
    // column name not yet used.
    for (const Case& c : kCases) Create += std::string(", ") + c.column + " " + c.type;
    Run(Create + ")");
    TTableDataSet* Types = NewTable("Types");
    Types->Open();
    Types->Insert();
    Types->FieldByName("ID")->SetAsInteger(1);
    for (const Case& c : kCases)
        if (c.write) c.write(*Types->FieldByName(c.column));
    Types->Post();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.column);
        platform::TField* F = Types->FieldByName(c.column);
        EXPECT_EQ(F->ClassName(), c.fieldClass);
        EXPECT_EQ(F->DataType(), c.fieldType);
        EXPECT_EQ(F->Size(), c.size);
        EXPECT_EQ(Query(std::string("SELECT ") + c.column + " FROM Types"),
                  (TSqlRows{{c.sqlText}}));
        // A blob field's text is not compared. For those two columns the check is the NULL that
        // SQL returns, which shows that an unwritten blob is stored as NULL and not as an empty
        // value.
        if (!F->IsBlob()) {
            EXPECT_EQ(F->AsString(), c.fieldText);
        }
    }
}

TEST_P(CursorDataSet, AReadOnlyColumnIsWrittenOnlyInTheKeyAndFilterStates) {
    Run("CREATE TABLE Twice (ID INTEGER PRIMARY KEY, N INTEGER, D INTEGER GENERATED ALWAYS AS "
        "(N * 2))");
    Run("INSERT INTO Twice (ID, N) VALUES (1, 4)");
    TTableDataSet* Twice = NewTable("Twice");
    bool WroteInFilter = false;
    Twice->SetOnFilterRecordValue([&](platform::TDataSet* D, bool& Accept) {
        D->FieldByName("D")->SetAsInteger(99);  // allowed in the filter state
        WroteInFilter = true;
        Accept = true;
    });
    // The filter is switched on before Open, so the handler already runs while the first records
    // are fetched. That is why WroteInFilter can be checked straight after opening.
    Twice->SetFilteredValue(true);
    Twice->Open();
    EXPECT_TRUE(WroteInFilter);
    platform::TField* D = Twice->FieldByName("D");
    EXPECT_TRUE(D->ReadOnly());
    // 8 is 4 * 2 from the stored row. The 99 written by the handler would show here if the filter
    // used the same record as the current one.
    EXPECT_EQ(D->AsInteger(), 8);
    Twice->Edit();
    EXPECT_EQ(ErrorOf([&] { D->SetAsInteger(5); }), "Field 'D' cannot be modified");
    Twice->FieldByName("N")->SetAsInteger(5);
    Twice->Post();
    // What the filter handler wrote stayed in the filter's record; the
    // generated column follows the column it reads.
    EXPECT_EQ(Query("SELECT N, D FROM Twice"), (TSqlRows{{"5", "10"}}));
    // Old values cannot be written, whatever the column.
    Twice->Edit();
    EXPECT_EQ(ErrorOf([&] {
                  // N is an ordinary column and the dataset is in edit mode, so the refusal comes
                  // from the dsOldValue state alone.
                  Twice->SetStateFieldValue(TDataSetState::dsOldValue, Twice->FieldByName("N"),
                                            Variant(int32_t{1}));
              }),
              "Field 'N' cannot be modified");
    Twice->Cancel();
}

TEST_P(CursorDataSet, BookmarksUnderThePrimaryKeyAndUnderAnotherIndex) {
    MakePages(300);
    TTableDataSet* ByKey = NewTable("Pages");
    ByKey->Open();
    // One null byte and four integer bytes make 5. The primary key is unique, so the key alone
    // identifies the row.
    EXPECT_EQ(ByKey->BookmarkSize(), 5);  // the null byte and the integer, no row ID
    ASSERT_TRUE(ByKey->Locate("ID", Variant(int32_t{150}), {}));
    const platform::TBookmark At150 = ByKey->GetBookmark();
    ByKey->Last();
    const platform::TBookmark At300 = ByKey->GetBookmark();
    ByKey->GotoBookmark(At150);
    EXPECT_EQ(ByKey->FieldByName("ID")->AsInteger(), 150);
    EXPECT_TRUE(ByKey->BookmarkValid(At300));
    EXPECT_EQ(ByKey->CompareBookmarks(At150, At300), -1);
    EXPECT_EQ(ByKey->CompareBookmarks(At300, At150), 1);
    EXPECT_EQ(ByKey->CompareBookmarks(At150, At150), 0);
    // An empty bookmark ranks after one that has content, so comparing with it gives -1 from the
    // left and 1 from the right. Two empty ones are equal.
    EXPECT_EQ(ByKey->CompareBookmarks(At150, {}), -1);
    EXPECT_EQ(ByKey->CompareBookmarks({}, At150), 1);
    EXPECT_EQ(ByKey->CompareBookmarks({}, {}), 0);
    Run("DELETE FROM Pages WHERE ID = 300");
    // The row is deleted by SQL, outside the dataset. Refresh comes first so that the bookmark is
    // checked against the current data.
    ByKey->Refresh();
    EXPECT_FALSE(ByKey->BookmarkValid(At300));
    // Two bytes cannot be a key of this order, whose bookmarks take five. A bookmark of the wrong
    // length is reported as invalid and raises no error.
    EXPECT_FALSE(ByKey->BookmarkValid({1, 2}));

    // Under ByWeight many rows share a key; the row ID tells them apart.
    TTableDataSet* ByWeight = NewTable("Pages", "ByWeight");
    ByWeight->Open();
    // The 5 bytes of the Weight key are followed by a 4-byte row ID.
    EXPECT_EQ(ByWeight->BookmarkSize(), 5 + 4);
    ByWeight->First();
    const platform::TBookmark A = ByWeight->GetBookmark();
    const int32_t FirstId = ByWeight->FieldByName("ID")->AsInteger();
    ByWeight->Next();
    const platform::TBookmark B = ByWeight->GetBookmark();
    // Weights start at 0 for IDs such as 7 and 14, and 42 of the 300 rows have that weight. The
    // first two rows in this order therefore share a key, and A and B can differ only in the row
    // ID.
    EXPECT_EQ(ByWeight->FieldByName("Weight")->AsInteger(), 0);
    EXPECT_NE(A, B);
    EXPECT_NE(ByWeight->CompareBookmarks(A, B), 0);
    // Which of the two rows sorts first is left open. Only the rule that swapping the arguments
    // flips the sign is checked.
    EXPECT_EQ(ByWeight->CompareBookmarks(A, B), -ByWeight->CompareBookmarks(B, A));
    ByWeight->Last();
    ByWeight->GotoBookmark(A);
    // Returning to the same ID, and not merely to some row of weight 0, shows that the row ID
    // takes part in the search.
    EXPECT_EQ(ByWeight->FieldByName("ID")->AsInteger(), FirstId);
    EXPECT_TRUE(ByWeight->BookmarkValid(B));
}

TEST_P(CursorDataSet, FilterTextsAreCompiledByTheCursorWithTheirOptions) {
    MakePages(300);
    TTableDataSet* Pages = NewTable("Pages");
    Pages->SetFilter("Weight = 3");
    Pages->SetFilteredValue(true);
    Pages->Open();
    int32_t Count = 0;
    for (Pages->First(); !Pages->Eof(); Pages->Next()) {
        EXPECT_EQ(Pages->FieldByName("Weight")->AsInteger(), 3);
        ++Count;
    }
    // IDs 3, 10, 17 and so on up to 297 leave 3 when divided by 7, which makes (297 - 3) / 7 + 1 =
    // 43.
    EXPECT_EQ(Count, 43);
    struct Case {
        const char* text;
        platform::TFilterOptions options;
        int32_t rows;
    };
    // A trailing star matches any ending: 'Page 12*' takes Page 12 and Pages 120 to 129, 11 rows
    // in all. With foNoPartialCompare the star is an ordinary character and no title contains one.
    // Case counts unless foCaseInsensitive is given.
    const Case kCases[] = {
        {"Title = 'Page 12*'", {}, 11},
        {"Title = 'page 12*'", {}, 0},
        {"Title = 'page 12*'", {platform::TFilterOption::foCaseInsensitive}, 11},
        {"Title = 'Page 12*'", {platform::TFilterOption::foNoPartialCompare}, 0},
        {"Title = 'Page 12'", {platform::TFilterOption::foNoPartialCompare}, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // The options are set before the text, so the new text is compiled under the options of
        // its own case. The dataset stays open and filtered throughout, and the change shows in
        // the next walk.
        Pages->SetFilterOptionsValue(c.options);
        Pages->SetFilter(c.text);
        int32_t Rows = 0;
        for (Pages->First(); !Pages->Eof(); Pages->Next()) ++Rows;
        EXPECT_EQ(Rows, c.rows);
    }
    // A text the engine cannot compile raises its error; the dataset stays open.
    try {
        Pages->SetFilter("Weight >> 3");
        FAIL() << "no error";
    } catch (const EBVXError& E) {
        EXPECT_NE(E.ErrorCode, EBVXError::kOtherFailure);
    }
    EXPECT_TRUE(Pages->Active());
    // Turning the filter off after the failed text must bring back all 300 rows, so the error
    // leaves no half-set filter on the cursor.
    Pages->SetFilteredValue(false);
    EXPECT_EQ(Pages->RecordCount(), 300);
}

TEST_P(CursorDataSet, OnFilterRecordAndFindWithFiltersForcedOn) {
    MakePages(300);
    TTableDataSet* Pages = NewTable("Pages");
    Pages->SetOnFilterRecordValue([](platform::TDataSet* D, bool& Accept) {
        Accept = D->FieldByName("ID")->AsInteger() % 100 == 0;
    });
    Pages->Open();
    EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), 1);  // not filtered
    // Filtered is still off, so a plain move sees every row. The Find calls apply the handler only
    // for their own search, which is how they step from 100 to 200 to 300.
    ASSERT_TRUE(Pages->FindFirst());
    EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), 100);
    ASSERT_TRUE(Pages->FindNext());
    EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), 200);
    ASSERT_TRUE(Pages->FindLast());
    EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), 300);
    // A search that finds nothing leaves the record where it was. The moves below depend on this,
    // as Prior goes from 300 to 299, a row the handler would reject.
    EXPECT_FALSE(Pages->FindNext());
    // The forced filters are off again.
    Pages->Next();
    EXPECT_TRUE(Pages->Eof());
    Pages->Prior();
    EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), 299);
    // A text filter and the handler together.
    Pages->SetFilter("Weight = 4");
    Pages->SetFilteredValue(true);
    // A row must pass both filters. Of 100, 200 and 300 the remainders by 7 are 2, 4 and 6, so
    // only 200 has weight 4.
    EXPECT_EQ(Forward(*Pages), (std::vector<int32_t>{200}));
    Pages->SetOnFilterRecordValue(nullptr);
    // The text filter stays in force when the handler is removed. IDs 4, 11 and so on up to 298
    // give 43 rows.
    EXPECT_EQ(Forward(*Pages).size(), 43u);
}

// The IDs a walk of the cursor meets from one end to the other under its
// row filter; a walk that has not ended after Bound steps stops there.
std::vector<int32_t> CursorWalk(TBVXCursor& C, bool Forwards, size_t Bound) {
    // The ID is read from the row by its source column's position, not by name. The cursor's first
    // column must therefore be the ID, as it is in each table and query walked here.
    const int32_t IdAt = C.CursorColumns->GetItem(0)->GetSourceColumn()->Position;
    return testing::FilterWalk(C, IdAt, Forwards, Bound);
}

// The same walk through the dataset.
std::vector<int32_t> DataSetWalk(platform::TDataSet& D, bool Forwards, size_t Bound) {
    std::vector<int32_t> Ids;
    if (Forwards)
        D.First();
    else
        D.Last();
    // The size check ends a walk that never reports its end. The list then holds Bound entries and
    // fails the comparison, where an unbounded loop would hang the test run.
    while (!(Forwards ? D.Eof() : D.Bof()) && Ids.size() < Bound) {
        Ids.push_back(D.FieldByName("ID")->AsInteger());
        if (Forwards)
            D.Next();
        else
            D.Prior();
    }
    return Ids;
}

TEST_P(CursorDataSet, FilterWalksEndAtBothEndsWhateverTheFilterRejects) {
    // The row filter rejecting the first or last row turns a walk back from
    // that end onto the nearest accepted row: the cursor reports the end
    // there, so that a walk to it stops, over the cursor and the dataset, of
    // a table with a key and of one without.
    MakePages(6);
    Run("CREATE TABLE Heap (ID INTEGER, Title VARCHAR(40))");
    for (int32_t Id = 1; Id <= 6; ++Id)
        Run("INSERT INTO Heap VALUES (" + std::to_string(Id) + ", 'Heap " + std::to_string(Id) +
            "')");
    struct Case {
        const char* name;
        std::function<bool(int32_t)> accept;
        std::vector<int32_t> forward;
    };
    const Case kCases[] = {
        {"rejects the first", [](int32_t Id) { return Id != 1; }, {2, 3, 4, 5, 6}},
        {"rejects the last", [](int32_t Id) { return Id != 6; }, {1, 2, 3, 4, 5}},
        {"rejects both ends", [](int32_t Id) { return Id != 1 && Id != 6; }, {2, 3, 4, 5}},
        {"rejects all", [](int32_t) { return false; }, {}},
        {"rejects none", [](int32_t) { return true; }, {1, 2, 3, 4, 5, 6}},
        {"keeps the odd rows", [](int32_t Id) { return Id % 2 == 1; }, {1, 3, 5}},
        {"keeps the even rows", [](int32_t Id) { return Id % 2 == 0; }, {2, 4, 6}},
        {"keeps one inner row", [](int32_t Id) { return Id == 3; }, {3}},
    };
    // Each table has six rows, so a correct walk never reaches 20.
    const size_t Bound = 20;
    for (const char* Table : {"Pages", "Heap"})
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(Table) + ": " + c.name);
            TTableDataSet* Pages = NewTable(Table);
            // The handler keeps a reference to c. That is sound because kCases outlives the
            // dataset, which is deleted at the end of each pass.
            Pages->SetOnFilterRecordValue([&c](platform::TDataSet* D, bool& Accept) {
                Accept = c.accept(D->FieldByName("ID")->AsInteger());
            });
            Pages->SetFilteredValue(true);
            Pages->Open();
            const std::vector<int32_t> Back(c.forward.rbegin(), c.forward.rend());
            EXPECT_EQ(DataSetWalk(*Pages, true, Bound), c.forward);
            EXPECT_EQ(DataSetWalk(*Pages, false, Bound), Back);
            // The forward walk is repeated after the backward one, so an end flag or position left
            // over from the walk back would show up here. The cursor gets the same three walks.
            EXPECT_EQ(DataSetWalk(*Pages, true, Bound), c.forward);
            EXPECT_EQ(CursorWalk(*Pages->Cursor(), true, Bound), c.forward);
            EXPECT_EQ(CursorWalk(*Pages->Cursor(), false, Bound), Back);
            EXPECT_EQ(CursorWalk(*Pages->Cursor(), true, Bound), c.forward);
            // Moving on past an end stays at it, on the nearest accepted row.
            if (!c.forward.empty()) {
                // With every row rejected there is no record to read, so that case is left out.
                // When only row 3 is kept, it is the nearest accepted row at both ends.
                Pages->Last();
                Pages->Next();
                EXPECT_TRUE(Pages->Eof());
                EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), c.forward.back());
                Pages->First();
                Pages->Prior();
                EXPECT_TRUE(Pages->Bof());
                EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), c.forward.front());
            }
            delete Pages;
        }
    // A query's result, walked by the cursor alone under its row filter.
    Database->Open();
    // The statement is prepared once and executed anew for each case. It is declared outside the
    // loop so that it outlives each result cursor.
    std::unique_ptr<TBVXStatementManager> Select(Database->DatabaseManager()->PrepareStatement(
        "SELECT ID, Title FROM Pages WHERE Weight >= 0"));
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("result: ") + c.name);
        std::unique_ptr<TBVXCursor> Result = Select->Execute();
        ASSERT_NE(Result, nullptr);
        TBVXCursor& R = *Result;
        const int32_t IdAt = R.CursorColumns->GetItem(0)->GetSourceColumn()->Position;
        // The filter is set on the result cursor itself and reads the ID from the row under test.
        // The reference to R cannot outlive the cursor, since the cursor holds the handler.
        R.OnRowFilter = [&R, &c, IdAt](bool& Accept) {
            Accept = c.accept(R.CurrentRow->RowValues->RowValue(IdAt)->GetAsInteger());
        };
        const std::vector<int32_t> Back(c.forward.rbegin(), c.forward.rend());
        EXPECT_EQ(CursorWalk(R, true, Bound), c.forward);
        EXPECT_EQ(CursorWalk(R, false, Bound), Back);
        EXPECT_EQ(CursorWalk(R, true, Bound), c.forward);
    }
}

TEST_P(CursorDataSet, AFailingFilterHandlerIsReportedOrReachesTheCaller) {
    MakePages(5);
    TTableDataSet* Pages = NewTable("Pages");
    Pages->SetOnFilterRecordValue([](platform::TDataSet* D, bool& Accept) {
        const int32_t Id = D->FieldByName("ID")->AsInteger();
        Accept = Id != 2;
        // Accept is set before the throw, which is what gives row 4 a verdict to keep. It is true
        // for 4, so the reported failure still leaves 4 in the walk and only 2 is missing.
        if (Id == 4) throw platform::EDatabaseError("unreadable page");
    });
    Pages->SetFilteredValue(true);
    // With the application's handler the failure is reported and the row
    // keeps its verdict.
    std::vector<std::string> Reported;
    // The previous handler is kept because the setting belongs to the whole application and not to
    // this dataset. It is put back at the end of the test.
    platform::TApplicationExceptionHandler Before =
        platform::SetApplicationExceptionHandler([&](platform::TObject*, std::exception_ptr E) {
            try {
                std::rethrow_exception(E);
            } catch (const std::exception& X) {
                Reported.push_back(X.what());
            }
        });
    Pages->Open();
    EXPECT_EQ(Forward(*Pages), (std::vector<int32_t>{1, 3, 4, 5}));
    EXPECT_FALSE(Reported.empty());
    Pages->Close();
    // Without one the failure reaches the caller: the data does not just end.
    platform::SetApplicationExceptionHandler(nullptr);
    Pages->Open();
    // The handler throws a platform::EDatabaseError, but what the caller catches is an EBVXError:
    // the failure passes through the engine's own error type.
    EXPECT_THROW(
        {
            for (Pages->First(); !Pages->Eof(); Pages->Next()) {
            }
        },
        EBVXError);
    Pages->Close();
    // The engine's abort ends the data quietly.
    Pages->SetOnFilterRecordValue([](platform::TDataSet* D, bool& Accept) {
        Accept = true;
        // Row 4 is accepted before the abort is raised and still does not appear, and row 5 is
        // never reached. No application handler is set at this point, so the silence comes from
        // the kind of exception.
        if (D->FieldByName("ID")->AsInteger() == 4) throw EBVXAbortException("stop");
    });
    Pages->Open();
    std::vector<int32_t> Seen;
    EXPECT_NO_THROW({
        for (Pages->First(); !Pages->Eof(); Pages->Next())
            Seen.push_back(Pages->FieldByName("ID")->AsInteger());
    });
    EXPECT_EQ(Seen, (std::vector<int32_t>{1, 2, 3}));
    platform::SetApplicationExceptionHandler(Before);
}

TEST_P(CursorDataSet, LocateAndLookup) {
    MakePages(300);
    TTableDataSet* Pages = NewTable("Pages");
    Pages->Open();
    struct Case {
        const char* fields;
        Variant values;
        platform::TLocateOptions options;
        int32_t id;  // 0: not found
    };
    // A search returns the first match in its order, so Weight 6 finds ID 6 and not 13. Weight 5
    // with "Page 12" matches because 12 % 7 is 5. A missing Title value is NULL, which no row has.
    // Without loPartialKey "Page 2" must match the whole title, so Page 20 and the like are no
    // candidates.
    const Case kCases[] = {
        {"ID", Variant(int32_t{42}), {}, 42},
        {"ID", Variant(int32_t{301}), {}, 0},
        {"Weight", Variant(int32_t{6}), {}, 6},
        // More values than fields: the extra ones are not used.
        {"ID", platform::VarArrayOf({Variant(int32_t{7}), Variant("ignored")}), {}, 7},
        // Fewer values than fields: the missing ones are NULL.
        {"Weight;Title", platform::VarArrayOf({Variant(int32_t{5})}), {}, 0},
        {"Weight;Title", platform::VarArrayOf({Variant(int32_t{5}), Variant("Page 12")}), {}, 12},
        {"Title", Variant("Page 29"), {platform::TLocateOption::loPartialKey}, 29},
        {"Title", Variant("Page 29"), {}, 29},
        {"Title", Variant("Page 2"), {}, 2},
        {"Title", Variant("page 29"), {}, 0},
        {"Title", Variant("page 29"), {platform::TLocateOption::loCaseInsensitive}, 29},
        {"Title",
         Variant("PAGE 13"),
         {platform::TLocateOption::loCaseInsensitive, platform::TLocateOption::loPartialKey},
         13},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(&c - kCases));
        // Starting each case on ID 1 makes a failed search visible: the record must still be 1
        // afterwards, as Locate moves only when it finds something.
        Pages->First();
        EXPECT_EQ(Pages->Locate(c.fields, c.values, c.options), c.id != 0);
        EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), c.id != 0 ? c.id : 1);
    }
    // A partial key on "Page 29" finds a row starting with it, the first in
    // the order of the search.
    Pages->Locate("Title", Variant("Page 29"), {platform::TLocateOption::loPartialKey});
    EXPECT_EQ(Pages->FieldByName("Title")->AsString().rfind("Page 29", 0), 0u);
    // A field list of blanks counts as empty and raises an error. It is not treated as a search
    // that every row satisfies.
    EXPECT_EQ(ErrorOf([&] { Pages->Locate("  ", Variant(int32_t{1}), {}); }),
              "No fields specified for locate");

    // Lookup answers without moving the record.
    Pages->Locate("ID", Variant(int32_t{10}), {});
    EXPECT_EQ(Pages->Lookup("ID", Variant(int32_t{77}), "Title").AsString(), "Page 77");
    // One result field gives a plain value, while several give an array in the order they are
    // named. A key that is not found gives NULL in place of an error.
    const Variant Both = Pages->Lookup("ID", Variant(int32_t{78}), "Title;Weight");
    ASSERT_TRUE(Both.IsArray());
    EXPECT_EQ(Both.GetElement(0).AsString(), "Page 78");
    EXPECT_EQ(Both.GetElement(1).AsInteger(), 78 % 7);
    EXPECT_TRUE(Pages->Lookup("ID", Variant(int32_t{999}), "Title").IsNull());
    EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), 10);
    EXPECT_EQ(Pages->RecNo(), 0);
    // Reading ID 10 shows only that the current record is unchanged. Moving on to 11 shows that
    // the cursor below it was also left, or put back, at the same place.
    Pages->Next();
    EXPECT_EQ(Pages->FieldByName("ID")->AsInteger(), 11);
}

TEST_P(CursorDataSet, ASequenceFieldMustBeAnInteger) {
    MakePages(3);
    TTableDataSet* Pages = NewTable("Pages");
    Pages->Open();
    // The refused field raises an error but leaves the dataset open and usable, as the steps below
    // go on with it.
    EXPECT_EQ(ErrorOf([&] { Pages->SetSequenceField("Title"); }),
              "A sequence field must have an Integer field type");
    Pages->Next();
    Pages->SetSequenceField("ID");
    // With a sequence field set, RecNo is the value of that field in the current record. Here it
    // is ID 2, where it would be 0 without one.
    EXPECT_EQ(Pages->RecNo(), 2);
    int32_t Asked = 0;
    Pages->OnSetSequenceNumber = [&](platform::TObject*, int32_t N) { Asked = N; };
    // Setting the record number hands the requested number to OnSetSequenceNumber. The test checks
    // that the handler is asked for 3.
    Pages->SetRecNo(3);
    EXPECT_EQ(Asked, 3);
}

}  // namespace
}  // namespace cursordataset_test
}  // namespace dbengine
