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
#include "platform/system/filer.h"
#include "platform/system/streams.h"

namespace dbengine {
namespace tablecomponent_test {
namespace {

using component_world::ComponentWorld;
using component_world::ErrorOf;
using component_world::kLocalSession;
using component_world::kSessionKinds;
using component_world::OverEachSession;
using component_world::SessionKindName;
using component_world::TSessionKind;
using component_world::TSqlRows;
using platform::Variant;

class TableWorld : public ComponentWorld {
  protected:
    explicit TableWorld(const TSessionKind& Kind = kLocalSession) : ComponentWorld(Kind) {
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
        return Fetching(T);
    }
    static std::vector<int32_t> IDs(TBVXTable& T) {
        std::vector<int32_t> All;
        for (T.First(); !T.Eof(); T.Next()) All.push_back(T.FieldByName("ID")->AsInteger());
        return All;
    }
};

// Every case runs over a local session and over a remote one with fetch
// sizes 1 and 10.
using Table = OverEachSession<TableWorld>;
INSTANTIATE_TEST_SUITE_P(Sessions, Table, ::testing::ValuesIn(kSessionKinds), SessionKindName);

TEST_P(Table, NamesWithAndWithoutASchema) {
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

TEST_P(Table, TheIndexByNameOrByFields) {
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

TEST_P(Table, IndexDefinitionsAreReadOpenOrClosed) {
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

TEST_P(Table, FindKeyOnTheLeadingKeyFields) {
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

TEST_P(Table, KeyFieldMessagesOfATableWithoutAPrimaryKey) {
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

TEST_P(Table, RangesThroughTheSetKeyState) {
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

TEST_P(Table, ADetailTableFollowsItsMaster) {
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

// What the table tells a provider: its indexes by kind, the index that
// orders its rows, and its key fields.
TEST_P(Table, WhatATableTellsAProvider) {
    Run("CREATE TABLE Codes (N INTEGER, Code VARCHAR(5), Label VARCHAR(10), "
        "CONSTRAINT ByCode UNIQUE (Code))");
    Run("CREATE TABLE Plain (N INTEGER)");
    Database->Close();
    using platform::TIndexOption;
    struct KindCase {
        platform::TIndexOptions Types;
        std::vector<std::string> Fields;
    };
    const KindCase kKinds[] = {
        {{}, {"ID", "Book;Rank", "Title"}},
        {{TIndexOption::ixPrimary}, {"ID"}},
        {{TIndexOption::ixUnique}, {}},
        {{TIndexOption::ixPrimary, TIndexOption::ixUnique}, {"ID"}},
    };
    TBVXTable* T = NewEntries();
    for (const KindCase& K : kKinds) {
        SCOPED_TRACE(K.Fields.size());
        std::unique_ptr<platform::TIndexDefs> Defs = T->PSGetIndexDefs(K.Types);
        ASSERT_EQ(Defs->Count(), static_cast<int32_t>(K.Fields.size()));
        for (size_t i = 0; i < K.Fields.size(); ++i)
            EXPECT_EQ(Defs->Items(static_cast<int32_t>(i))->Fields(), K.Fields[i]);
    }
    // The copies are the caller's: the table's own list stays whole.
    EXPECT_EQ(T->IndexDefs().Count(), 3);

    struct OrderCase {
        const char* Table;
        const char* IndexName;
        const char* IndexFields;
        const char* Fields;  // nullptr: no order
        const char* Desc;
    };
    const OrderCase kOrders[] = {
        {"Entries", "ByBook", "", "Book;Rank", "Rank"},
        {"Entries", "", "Title", "Title", ""},
        {"Entries", "", "", "ID", ""},
        {"Codes", "", "", "Code", ""},
        {"Plain", "", "", nullptr, ""},
    };
    for (const OrderCase& O : kOrders) {
        SCOPED_TRACE(std::string(O.Table) + " " + O.IndexName + O.IndexFields);
        TBVXTable* Ordered = NewEntries(O.Table);
        Ordered->SetIndexName(O.IndexName);
        if (*O.IndexFields) Ordered->SetIndexFieldNames(O.IndexFields);
        std::unique_ptr<platform::TIndexDef> Order = Ordered->PSGetDefaultOrder();
        if (!O.Fields) {
            EXPECT_EQ(Order, nullptr);
            continue;
        }
        ASSERT_NE(Order, nullptr);
        EXPECT_EQ(Order->Fields(), O.Fields);
        EXPECT_EQ(Order->DescFields(), O.Desc);
        EXPECT_EQ(Order->Collection(), nullptr);
    }

    // Key fields: the fields marked as key, else the first unique index's;
    // a primary key alone is not a unique index.
    EXPECT_EQ(T->PSGetKeyFields(), "");
    TBVXTable* Codes = NewEntries("Codes");
    EXPECT_EQ(Codes->PSGetKeyFields(), "Code");
    Codes->Open();
    for (const char* Name : {"N", "Label"}) {
        platform::TField* Field = Codes->FieldByName(Name);
        platform::TProviderFlags Flags = Field->ProviderFlags();
        Field->SetProviderFlags(Flags.Include(platform::TProviderFlag::pfInKey));
    }
    EXPECT_EQ(Codes->PSGetKeyFields(), "N;Label");
}

// Recreating the cursor rows makes the key buffers anew: a range set but
// not applied is gone, no row of the pool is lost, and keys work after.
TEST_P(Table, RecreatedCursorRowsStartWithEmptyKeys) {
    TBVXTable* T = NewEntries();
    T->SetIndexFieldNames("Title");
    T->Open();
    T->SetRangeStart();
    T->FieldByName("Title")->SetAsString("b");
    T->Post();
    T->SetRangeEnd();
    T->FieldByName("Title")->SetAsString("n");
    T->Post();
    const int32_t Live = T->LiveCursorRows();
    T->RecreateCursorRows();
    EXPECT_EQ(T->LiveCursorRows(), Live);
    T->ApplyRange();
    EXPECT_EQ(IDs(*T).size(), 5u);
    // The set-key state shows an empty key buffer, and Cancel keeps it so.
    T->SetRangeStart();
    EXPECT_TRUE(T->FieldByName("Title")->IsNull());
    T->Cancel();
    EXPECT_TRUE(T->FindKey({Variant(std::string("Mid"))}));
    EXPECT_EQ(T->FieldByName("ID")->AsInteger(), 3);
    T->SetRangeStart();
    T->FieldByName("Title")->SetAsString("m");
    T->Post();
    T->SetRangeEnd();
    T->FieldByName("Title")->SetAsString("z");
    T->Post();
    T->ApplyRange();
    EXPECT_EQ(IDs(*T), (std::vector<int32_t>{3, 5}));
    // A closed table has no key buffers to make.
    T->Close();
    T->RecreateCursorRows();
    EXPECT_EQ(T->LiveCursorRows(), 0);
}

// The field and index definitions go with the form while StoreDefs is set:
// written with the component stream, read into a fresh holder, there before
// the table opens.
TEST_P(Table, DefinitionsAreStoredWithTheFormUnderStoreDefs) {
    const auto Bytes = [](platform::TMemoryStream& Stream) {
        return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                           static_cast<size_t>(Stream.Size()));
    };
    const auto Named = [](const std::string& Name) {
        return std::string(1, static_cast<char>(Name.size())) + Name;
    };
    platform::TComponent Holder(nullptr);
    Holder.SetName("Holder");
    auto* T = new TBVXTable(&Holder);
    T->SetName("Entries1");
    T->SetSessionName("Pages");
    T->SetDatabaseName("yor");
    T->SetTableName("Entries");
    T->SetIndexName("ByBook");
    // Read from the table itself: the form does not keep them.
    T->FieldDefs().Update();
    T->UpdateIndexDefs();
    EXPECT_FALSE(T->StoreDefs());
    platform::TMemoryStream Quiet;
    platform::TWriter(Quiet).WriteRootComponent(Holder);
    EXPECT_EQ(Bytes(Quiet).find(Named("FieldDefs")), std::string::npos);
    EXPECT_EQ(Bytes(Quiet).find(Named("IndexDefs")), std::string::npos);
    EXPECT_NE(Bytes(Quiet).find(Named("IndexName")), std::string::npos);
    EXPECT_EQ(Bytes(Quiet).find(Named("IndexFieldNames")), std::string::npos);
    // Changed by the application: kept from now on.
    T->FieldDefs().Items(1)->SetRequired(true);
    EXPECT_TRUE(T->StoreDefs());
    platform::TMemoryStream Written;
    platform::TWriter(Written).WriteRootComponent(Holder);
    EXPECT_NE(Bytes(Written).find(Named("FieldDefs")), std::string::npos);
    EXPECT_NE(Bytes(Written).find(Named("IndexDefs")), std::string::npos);

    platform::TComponent Fresh(nullptr);
    Written.Seek(0, platform::TSeekOrigin::soBeginning);
    platform::TReader(Written).ReadRootComponent(&Fresh);
    auto* Read = dynamic_cast<TBVXTable*>(Fresh.FindComponent("Entries1"));
    ASSERT_NE(Read, nullptr);
    EXPECT_TRUE(Read->StoreDefs());
    EXPECT_FALSE(Read->Active());
    ASSERT_EQ(Read->FieldDefs().Count(), T->FieldDefs().Count());
    for (int32_t i = 0; i < T->FieldDefs().Count(); ++i) {
        const platform::TFieldDef& A = *T->FieldDefs().Items(i);
        const platform::TFieldDef& B = *Read->FieldDefs().Items(i);
        SCOPED_TRACE(A.Name());
        EXPECT_EQ(B.Name(), A.Name());
        EXPECT_EQ(B.DataType(), A.DataType());
        EXPECT_EQ(B.Size(), A.Size());
        EXPECT_EQ(B.Precision(), A.Precision());
        EXPECT_EQ(B.Required(), A.Required());
        EXPECT_EQ(B.FieldNo(), i + 1);
    }
    ASSERT_EQ(Read->IndexDefs().Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        const platform::TIndexDef& A = *T->IndexDefs().Items(i);
        const platform::TIndexDef& B = *Read->IndexDefs().Items(i);
        SCOPED_TRACE(A.Fields());
        EXPECT_EQ(B.Name(), A.Name());
        EXPECT_EQ(B.Fields(), A.Fields());
        EXPECT_EQ(B.DescFields(), A.DescFields());
        EXPECT_EQ(B.CaseInsFields(), A.CaseInsFields());
        EXPECT_EQ(B.Options(), A.Options());
    }
    EXPECT_EQ(Read->Database(), nullptr);
    // The table read opens as the written one would.
    Read->Open();
    EXPECT_EQ(IDs(*Read), (std::vector<int32_t>{5, 2, 3, 1, 4}));
    Read->Close();

    // Empty lists are not written even under StoreDefs.
    auto* Bare = new TBVXTable(&Holder);
    Bare->SetName("Bare");
    Bare->SetStoreDefs(true);
    T->SetStoreDefs(false);
    platform::TMemoryStream Empty;
    platform::TWriter(Empty).WriteRootComponent(Holder);
    EXPECT_EQ(Bytes(Empty).find(Named("FieldDefs")), std::string::npos);
    EXPECT_NE(Bytes(Empty).find(Named("StoreDefs")), std::string::npos);

    // A list whose count runs past its data is refused whole: the table read
    // keeps none of it.
    T->SetStoreDefs(true);
    platform::TMemoryStream Good;
    platform::TWriter(Good).WriteRootComponent(Holder);
    const std::string Image = Bytes(Good);
    struct BadCase {
        const char* Name;
        int32_t FieldDefsLeft;
    };
    for (const BadCase& C : {BadCase{"FieldDefs", 0}, BadCase{"IndexDefs", 4}}) {
        SCOPED_TRACE(C.Name);
        const size_t At = Image.find(Named(C.Name));
        ASSERT_NE(At, std::string::npos);
        // The name's zero byte, the binary tag and the 32-bit length stand
        // before the list's own count.
        const size_t Count = At + Named(C.Name).size() + 1 + 1 + 4;
        std::string Bad = Image;
        Bad[Count + 3] = 0x10;
        platform::TStringStream In(Bad);
        platform::TComponent Other(nullptr);
        try {
            platform::TReader(In).ReadRootComponent(&Other);
            ADD_FAILURE() << "read without an error";
        } catch (const platform::EReadError& E) {
            EXPECT_NE(E.Message().find("Invalid component stream"), std::string::npos);
        }
        auto* Target = dynamic_cast<TBVXTable*>(Other.FindComponent("Entries1"));
        ASSERT_NE(Target, nullptr);
        EXPECT_EQ(Target->FieldDefs().Count(), C.FieldDefsLeft);
        EXPECT_EQ(Target->IndexDefs().Count(), 0);
    }
}

}  // namespace
}  // namespace tablecomponent_test
}  // namespace dbengine
