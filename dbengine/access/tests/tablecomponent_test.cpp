// The table component: schema-qualified names, the index chosen by name or
// by fields, index definitions read open and closed, key searches, ranges
// edited in the set-key state, a detail following its master, and the key
// fields' messages.
#include "dbengine/access/tablecomponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/access/tests/component_world.h"
#include "platform/data/fields.h"

namespace dbengine {
namespace tablecomponent_test {
namespace {

using component_world::ComponentWorld;
using component_world::ErrorOf;
using component_world::TSqlRows;
using platform::Variant;

class Table : public ComponentWorld {
  protected:
    Table() {
        Run("CREATE TABLE Entries (ID INTEGER PRIMARY KEY, Book VARCHAR(10), "
            "Title VARCHAR(20) COLLATE ANSI_CI, Rank INTEGER)");
        Run("CREATE INDEX ByBook ON Entries (Book, Rank DESC)");
        Run("CREATE INDEX ByTitle ON Entries (Title)");
        Run("CREATE TEXT INDEX Words ON Entries (Title)");
        const char* kRows[] = {"1, 'b', 'Zeta', 2", "2, 'a', 'alpha', 1", "3, 'b', 'Mid', 5",
                               "4, 'c', 'beta', 3", "5, 'a', 'Omega', 4"};
        for (const char* Row : kRows) Run(std::string("INSERT INTO Entries VALUES (") + Row + ")");
        Database->Close();
    }
    TBVXTable* NewEntries(const std::string& Name = "Entries") {
        auto* T = new TBVXTable(Form.get());
        T->SetSessionName("Pages");
        T->SetDatabaseName("yor");
        T->SetTableName(Name);
        return T;
    }
    static std::vector<int32_t> IDs(TBVXTable& T) {
        std::vector<int32_t> All;
        for (T.First(); !T.Eof(); T.Next()) All.push_back(T.FieldByName("ID")->AsInteger());
        return All;
    }
};

TEST_F(Table, NamesWithAndWithoutASchema) {
    TBVXTable* Plain = NewEntries("Default.Entries");
    Plain->Open();
    EXPECT_EQ(IDs(*Plain), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(Plain->ReadOnly());
    TBVXTable* Info = NewEntries("Information.Tables");
    Info->Open();
    EXPECT_TRUE(Info->ReadOnly());
    EXPECT_FALSE(Info->CanModify());
    EXPECT_EQ(ErrorOf([&] { NewEntries("")->Open(); }), "Missing table name");
    EXPECT_THROW(NewEntries("Nowhere.Entries")->Open(), EBVXError);
    EXPECT_EQ(ErrorOf([&] { Plain->SetTableName("Other"); }),
              "Cannot perform this operation on an open dataset");
}

TEST_F(Table, TheIndexByNameOrByFields) {
    TBVXTable* T = NewEntries();
    T->SetIndexName("ByBook");
    T->Open();
    EXPECT_EQ(IDs(*T), (std::vector<int32_t>{5, 2, 3, 1, 4}));
    T->SetIndexFieldNames("Title");
    EXPECT_EQ(T->IndexName(), "");
    EXPECT_EQ(T->IndexFieldNames(), "Title");
    EXPECT_EQ(IDs(*T), (std::vector<int32_t>{2, 4, 3, 5, 1}));
    EXPECT_TRUE(T->GetIsIndexField(T->FieldByName("Title")));
    EXPECT_FALSE(T->GetIsIndexField(T->FieldByName("ID")));
    // Bookmarks of the new key still find their records.
    T->First();
    T->Next();
    const platform::TBookmark Mark = T->Bookmark();
    T->Last();
    T->GotoBookmark(Mark);
    EXPECT_EQ(T->FieldByName("ID")->AsInteger(), 4);
    // No index starts with Rank: refused while open, only stored while closed.
    EXPECT_THROW(T->SetIndexFieldNames("Rank"), platform::EDatabaseError);
    T->Close();
    T->SetIndexFieldNames("Rank");
    EXPECT_EQ(T->IndexFieldNames(), "Rank");
    T->SetIndexName("");
    T->Open();
    EXPECT_EQ(IDs(*T), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(Table, IndexDefinitionsAreReadOpenOrClosed) {
    TBVXTable* T = NewEntries();
    // Closed: a short-lived cursor reads them and lets the database go.
    T->UpdateIndexDefs();
    EXPECT_EQ(T->Database(), nullptr);
    platform::TIndexDefs& Defs = T->IndexDefs();
    ASSERT_EQ(Defs.Count(), 3);  // the text index is left out
    struct Expected {
        const char* Name;
        const char* Fields;
        const char* Desc;
        const char* CaseIns;
        bool Primary;
    };
    const Expected kDefs[] = {{"", "ID", "", "", true},
                              {"ByBook", "Book;Rank", "Rank", "", false},
                              {"ByTitle", "Title", "", "Title", false}};
    for (const Expected& E : kDefs) {
        SCOPED_TRACE(E.Fields);
        platform::TIndexDef* Def = Defs.GetIndexForFields(E.Fields, false);
        ASSERT_NE(Def, nullptr);
        if (*E.Name) {
            EXPECT_EQ(Def->Name(), E.Name);
        }
        EXPECT_EQ(Def->Fields(), E.Fields);
        EXPECT_EQ(Def->DescFields(), E.Desc);
        EXPECT_EQ(Def->CaseInsFields(), E.CaseIns);
        EXPECT_EQ(Def->Options().Contains(platform::TIndexOption::ixPrimary), E.Primary);
        EXPECT_FALSE(Def->Options().Contains(platform::TIndexOption::ixUnique));
    }
    // Closed field definitions too.
    T->FieldDefs().SetUpdated(false);
    T->FieldDefs().Update();
    EXPECT_EQ(T->FieldDefs().Count(), 4);
    EXPECT_EQ(T->Database(), nullptr);
}

TEST_F(Table, FindKeyOnTheLeadingKeyFields) {
    TBVXTable* T = NewEntries();
    T->SetIndexName("ByBook");
    T->Open();
    EXPECT_TRUE(T->FindKey({Variant(std::string("b")), Variant(2)}));
    EXPECT_EQ(T->FieldByName("ID")->AsInteger(), 1);
    EXPECT_TRUE(T->FindKey({Variant(std::string("c"))}));
    EXPECT_EQ(T->FieldByName("ID")->AsInteger(), 4);
    // Not found: the record stays.
    EXPECT_FALSE(T->FindKey({Variant(std::string("b")), Variant(9)}));
    EXPECT_EQ(T->FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(ErrorOf([&] {
                  T->FindKey({Variant(1), Variant(2), Variant(3)});
              }),
              "Field index out of range");
    EXPECT_EQ(T->KeyFieldCount(), 2);
    EXPECT_EQ(T->KeyField(1)->FieldName(), "Rank");
}

TEST_F(Table, KeyFieldMessagesOfATableWithoutAPrimaryKey) {
    Run("CREATE TABLE Loose (N INTEGER)");
    Run("INSERT INTO Loose VALUES (7)");
    Database->Close();
    TBVXTable* T = NewEntries("Loose");
    T->Open();
    // Without a primary key the table runs in the order of its hidden
    // row-ID index, whose column no field shows; that index is not listed.
    EXPECT_EQ(T->KeyFieldCount(), 1);
    EXPECT_EQ(ErrorOf([&] { T->FindKey({Variant(7)}); }), "Cannot access index field '__RowID'");
    EXPECT_EQ(ErrorOf([&] { T->KeyField(1); }), "Field index out of range");
    T->UpdateIndexDefs();
    EXPECT_EQ(T->IndexDefs().Count(), 0);
}

TEST_F(Table, RangesThroughTheSetKeyState) {
    TBVXTable* T = NewEntries();
    T->SetIndexFieldNames("Title");
    T->Open();
    T->SetRangeStart();
    EXPECT_EQ(T->State(), platform::TDataSetState::dsSetKey);
    T->FieldByName("Title")->SetAsString("b");
    T->Post();
    T->SetRangeEnd();
    T->FieldByName("Title")->SetAsString("n");
    T->Post();
    T->ApplyRange();
    EXPECT_EQ(IDs(*T), (std::vector<int32_t>{4, 3}));
    // Cancel restores the key as it was before the edit, so the same range
    // applies again without moving.
    T->SetRangeEnd();
    T->FieldByName("Title")->SetAsString("c");
    T->Cancel();
    T->SetRangeEnd();
    T->Cancel();
    T->Last();
    T->ApplyRange();
    EXPECT_EQ(T->FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(IDs(*T), (std::vector<int32_t>{4, 3}));
    T->CancelRange();
    EXPECT_EQ(IDs(*T).size(), 5u);
    // A key written in the set-key state reaches only the key buffer.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM Entries WHERE Title = 'c'"), (TSqlRows{{"0"}}));
}

TEST_F(Table, ADetailTableFollowsItsMaster) {
    Run("CREATE TABLE Books (Code VARCHAR(10) PRIMARY KEY, Name VARCHAR(20))");
    Run("INSERT INTO Books VALUES ('a', 'Alpha')");
    Run("INSERT INTO Books VALUES ('b', 'Beta')");
    Run("CREATE INDEX OnBook ON Entries (Book)");
    Database->Close();
    TBVXTable* Books = NewEntries("Books");
    auto* Source = new platform::TDataSource(Form.get());
    Source->SetDataSet(Books);
    TBVXTable* Entries = NewEntries();
    Entries->SetIndexName("OnBook");
    Entries->SetMasterSource(Source);
    Entries->SetMasterFields("Code");
    Books->Open();
    Entries->Open();
    EXPECT_EQ(IDs(*Entries), (std::vector<int32_t>{2, 5}));
    Books->Next();
    EXPECT_EQ(IDs(*Entries), (std::vector<int32_t>{1, 3}));
    // A new row starts with the master's key.
    Entries->Append();
    EXPECT_EQ(Entries->FieldByName("Book")->AsString(), "b");
    Entries->FieldByName("ID")->SetAsInteger(6);
    Entries->Post();
    EXPECT_EQ(Query("SELECT Book FROM Entries WHERE ID = 6"), (TSqlRows{{"b"}}));
    std::vector<platform::TField*> MasterFields;
    std::vector<platform::TField*> DetailFields;
    Entries->GetDetailLinkFields(MasterFields, DetailFields);
    ASSERT_EQ(MasterFields.size(), 1u);
    EXPECT_EQ(DetailFields.at(0)->FieldName(), "Book");
    // Over an index of two columns the master's one field is a partial key.
    TBVXTable* ByBook = NewEntries();
    ByBook->SetIndexName("ByBook");
    ByBook->SetMasterSource(Source);
    ByBook->SetMasterFields("Code");
    ByBook->Open();
    EXPECT_EQ(IDs(*ByBook), (std::vector<int32_t>{3, 1, 6}));
    Books->Prior();
    EXPECT_EQ(IDs(*ByBook), (std::vector<int32_t>{5, 2}));
    auto* Loop = new platform::TDataSource(Form.get());
    Loop->SetDataSet(Entries);
    EXPECT_EQ(ErrorOf([&] { Books->SetMasterSource(Loop); }),
              "Circular data links are not allowed");
}

}  // namespace
}  // namespace tablecomponent_test
}  // namespace dbengine
