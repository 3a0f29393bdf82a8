// The tidying table on a real table of a local session: what a post writes
// of changed and untouched text fields under each switch, read back through
// a second session, and the automatic open.
#include "controls/tidytable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/access/databasecomponent.h"
#include "dbengine/access/engine.h"
#include "dbengine/access/querycomponent.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/catalog/users.h"
#include "platform/data/dberrors.h"
#include "platform/data/fields.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_table_dataset.h"

namespace controls {
namespace tidytable_test {
namespace {

using dbengine::TBVXDatabase;
using dbengine::TBVXQuery;
using dbengine::TBVXSession;
using platform::Variant;

// A value as the second session reads it: NULL, or the text in brackets so
// that trailing blanks show.
std::string Shown(const platform::TField& Field) {
    // Brackets keep empty text apart from NULL: an empty string shows as "[]", a NULL as "NULL"
    // without brackets.
    return Field.IsNull() ? "NULL" : "[" + Field.AsString() + "]";
}

// Form owns the sessions, the reading query and the note tables, and each session owns its
// databases, so Writer and Reader are borrowed pointers that die with Form. Writer's "yor" and
// Reader's "seen" both lead to the one database "Manual", which lets a test write through one
// session and check through the other.
class TidyTable : public ::testing::Test {
  protected:
    TidyTable() {
        // The engine is shared by the whole test program, so it is stopped before its
        // configuration path moves to this test's own folder.
        dbengine::Engine()->SetActive(false);
        dbengine::Engine()->SetConfigPath(Folder.Path);
        Form = std::make_unique<platform::TComponent>(nullptr);
        Writer = NewSession("Writer");
        dbengine::testing::MakeDatabase(*Writer, "Manual", Folder.Path + "Manual");
        NewDatabase(Writer, "yor")
            ->Execute(
                "CREATE TABLE Notes (ID INTEGER PRIMARY KEY, Code VARCHAR(36), "
                "Title VARCHAR(50), Body CLOB, Rank INTEGER)");
        NewDatabase(NewSession("Reader"), "seen");
        Reader = new TBVXQuery(Form.get());
        Reader->SetSessionName("Reader");
        Reader->SetDatabaseName("seen");
    }
    ~TidyTable() override {
        // The components go first, while the engine they use is still there; then the engine stops
        // and gives up the path. Folder is declared before Form and is destroyed after this body,
        // so the directory outlives everything that works in it.
        Form.reset();
        dbengine::Engine()->SetActive(false);
        dbengine::Engine()->SetConfigPath("");
    }

    TBVXSession* NewSession(const std::string& Name) {
        auto* S = new TBVXSession(Form.get());
        S->SetSessionName(Name);
        S->SetLoginUser("Administrator");
        S->SetLoginPassword(dbengine::BVX_ADMINISTRATOR_PASSWORD);
        return S;
    }
    TBVXDatabase* NewDatabase(TBVXSession* Session, const std::string& Name) {
        auto* D = new TBVXDatabase(Session);
        D->SetDatabaseName(Name);
        D->SetDatabase("Manual");
        return D;
    }
    // A row written past the component, with blanks the component would trim.
    void Seed(int32_t ID, const std::string& Code, const std::string& Title,
              const std::string& Body) {
        Run("INSERT INTO Notes VALUES (" + std::to_string(ID) + ", '" + Code + "', '" + Title +
            "', '" + Body + "', 1)");
    }
    void Run(const std::string& SQL) { Writer->OpenDatabase("yor")->Execute(SQL); }
    TzuvTable* NewNotes() {
        auto* T = new TzuvTable(Form.get());
        T->SetSessionName("Writer");
        T->SetDatabaseName("yor");
        T->SetTableName("Notes");
        return T;
    }
    // Code, Title and Body of row ID as the second session reads them.
    std::vector<std::string> ReadBack(int32_t ID) {
        // Closes what an earlier call may have left open: the return for a missing row below skips
        // the Close at the end.
        Reader->Close();
        Reader->SetSQLText("SELECT Code, Title, Body FROM Notes WHERE ID = " + std::to_string(ID));
        Reader->Open();
        std::vector<std::string> Row;
        // A missing row gives an empty vector, which equals no three-value expectation, so the
        // comparison fails instead of a field being read from no row.
        if (Reader->Eof()) return Row;
        for (int32_t i = 0; i < Reader->FieldCount(); ++i)
            Row.push_back(Shown(*Reader->Fields()[i]));
        Reader->Close();
        return Row;
    }

    dbengine::testing::TNamedTempFolder Folder{"tidytable"};
    std::unique_ptr<platform::TComponent> Form;
    TBVXSession* Writer = nullptr;
    TBVXQuery* Reader = nullptr;
};

// One edit of row 1 (seeded with blanks at the end of every text) under one
// setting of the switches: the fields set, and what the other session reads.
// A memo written empty is NULL in the engine whatever the switches say.
struct EditCase {
    // Goes into the trace of the loop, so a failed check tells which case it belongs to.
    const char* Name;
    // The cases fill these by position, so their order matters: true, false, true means strings
    // trimmed, empty text kept, memos trimmed.
    bool RTrimStrings, NullEmptyStrings, RTrimMemos;
    const char* Code;   // nullptr: not touched
    const char* Title;  // nullptr: not touched
    const char* Body;   // nullptr: not touched
    // In the column order of ReadBack: Code, Title, Body, each in the form Shown gives it.
    std::vector<std::string> Stored;
};

// Two cases show how the switches depend on each other. With both string switches off, the memo
// "text  " keeps its blanks although RTrimMemos is on, because Tidy returns before it looks at any
// field. With trimming on and nulling off, Code "  " ends as "[]", while Body "  " is trimmed to
// empty text and reads back as NULL because of the engine, not the component.
TEST_F(TidyTable, APostTidiesOnlyTheChangedTextFields) {
    const EditCase kCases[] = {
        {"a changed string loses its blanks; untouched fields keep theirs",
         true,
         true,
         false,
         "word  ",
         nullptr,
         nullptr,
         {"[word]", "[kept  ]", "[memo  ]"}},
        {"blanks only become NULL",
         true,
         true,
         false,
         nullptr,
         "   ",
         nullptr,
         {"[c1  ]", "NULL", "[memo  ]"}},
        {"an emptied string becomes NULL",
         true,
         true,
         false,
         "",
         nullptr,
         nullptr,
         {"NULL", "[kept  ]", "[memo  ]"}},
        {"a memo keeps its blanks without RTrimMemos",
         true,
         true,
         false,
         nullptr,
         nullptr,
         "text  ",
         {"[c1  ]", "[kept  ]", "[text  ]"}},
        {"a memo loses them with RTrimMemos",
         true,
         true,
         true,
         nullptr,
         nullptr,
         "text \t ",
         {"[c1  ]", "[kept  ]", "[text]"}},
        {"an emptied memo becomes NULL",
         true,
         true,
         false,
         nullptr,
         nullptr,
         "",
         {"[c1  ]", "[kept  ]", "NULL"}},
        {"nothing is tidied with both switches off",
         false,
         false,
         true,
         "word  ",
         "",
         "text  ",
         {"[word  ]", "[]", "[text  ]"}},
        {"trimmed but kept as empty text",
         true,
         false,
         true,
         "  ",
         "x ",
         "  ",
         {"[]", "[x]", "NULL"}},
        {"nulled but not trimmed", false, true, false, " ", "", "", {"[ ]", "NULL", "NULL"}},
    };
    int32_t ID = 0;
    for (const EditCase& C : kCases) {
        SCOPED_TRACE(C.Name);
        // Rows of earlier cases stay in the table and ID is its primary key, so each case seeds
        // and edits a row of its own.
        ++ID;
        Seed(ID, "c1  ", "kept  ", "memo  ");
        TzuvTable* T = NewNotes();
        T->SetRTrimStrings(C.RTrimStrings);
        T->SetNullEmptyStrings(C.NullEmptyStrings);
        T->SetRTrimMemos(C.RTrimMemos);
        T->Open();
        // The edit below would hit another row if the search failed, so the test stops here.
        ASSERT_TRUE(T->FindKey({Variant(ID)}));
        T->Edit();
        // The pointer is tested, not the text: "" still counts as an edit and sets the field,
        // while nullptr leaves it alone and so leaves its seeded blanks in place.
        if (C.Code) T->FieldByName("Code")->SetAsString(C.Code);
        if (C.Title) T->FieldByName("Title")->SetAsString(C.Title);
        if (C.Body) T->FieldByName("Body")->SetAsString(C.Body);
        // An integer change goes along with every post; DataEvent does not note it, and Tidy must
        // leave it alone.
        T->FieldByName("Rank")->SetAsInteger(7);
        T->Post();
        EXPECT_EQ(ReadBack(ID), C.Stored);
        // Ends this case's table before the next one opens, instead of leaving it to Form at the
        // end of the test.
        delete T;
    }
}

// No switch is set, so the insert runs on the defaults: "Book " is trimmed, the empty Title
// becomes NULL, and the memo keeps its two blanks because RTrimMemos starts off.
TEST_F(TidyTable, AnInsertedRowIsTidiedAndTheDefaultsHold) {
    TzuvTable* T = NewNotes();
    EXPECT_TRUE(T->RTrimStrings());
    EXPECT_TRUE(T->NullEmptyStrings());
    EXPECT_FALSE(T->RTrimMemos());
    EXPECT_FALSE(T->AllowAutoOpen());
    T->Open();
    T->Insert();
    T->FieldByName("ID")->SetAsInteger(40);
    T->FieldByName("Code")->SetAsString("Book ");
    T->FieldByName("Title")->SetAsString("");
    T->FieldByName("Body")->SetAsString("Auto created Book  ");
    T->Post();
    EXPECT_EQ(ReadBack(40), (std::vector<std::string>{"[Book]", "NULL", "[Auto created Book  ]"}));
}

// The seeded blanks of Title and Body are the evidence. If Cancel left their marks standing, the
// post that changes only Code would also trim them, giving "[kept]" and "[memo]". RTrimMemos is on
// so that the memo can show this as well.
TEST_F(TidyTable, ACancelledEditsChangesAreNotTidiedAtTheNextPost) {
    Seed(1, "c1  ", "kept  ", "memo  ");
    TzuvTable* T = NewNotes();
    T->SetRTrimMemos(true);
    T->Open();
    ASSERT_TRUE(T->FindKey({Variant(1)}));
    T->Edit();
    T->FieldByName("Title")->SetAsString("changed");
    T->FieldByName("Body")->SetAsString("changed");
    T->Cancel();
    T->Edit();
    T->FieldByName("Code")->SetAsString("c2  ");
    T->Post();
    EXPECT_EQ(ReadBack(1), (std::vector<std::string>{"[c2]", "[kept  ]", "[memo  ]"}));
    // A post forgets its changes too: the next edit tidies only its own.
    T->Edit();
    // The table still stands on row 1 after the post, so this edits the same row without a new
    // search.
    T->FieldByName("Rank")->SetAsInteger(3);
    T->FieldByName("Body")->SetAsString("next ");
    T->Post();
    EXPECT_EQ(ReadBack(1), (std::vector<std::string>{"[c2]", "[kept  ]", "[next]"}));
}

// The same search runs with the switch off and on. It reaches CheckActive, which either raises for
// the closed table or opens it first.
TEST_F(TidyTable, AKeySearchOnAClosedTableOpensItWithAllowAutoOpen) {
    Seed(5, "five", "Five", "");
    TzuvTable* Closed = NewNotes();
    try {
        Closed->FindKey({Variant(5)});
        // Reached only if the search raised nothing.
        ADD_FAILURE() << "a closed table without AllowAutoOpen must refuse the search";
    } catch (const platform::EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "Cannot perform this operation on a closed dataset");
    }
    // A refused search must not leave the table open.
    EXPECT_FALSE(Closed->Active());

    TzuvTable* T = NewNotes();
    T->SetAllowAutoOpen(true);
    EXPECT_TRUE(T->FindKey({Variant(5)}));
    EXPECT_TRUE(T->Active());
    EXPECT_EQ(T->FieldByName("Title")->AsString(), "Five");
    // Closing does not use up the switch: the next search opens the table again. Key 6 does not
    // exist, so the result is false, yet the table stays open, since opening comes before the
    // search and is not undone by a miss.
    T->Close();
    EXPECT_FALSE(T->FindKey({Variant(6)}));
    EXPECT_TRUE(T->Active());
}

}  // namespace
}  // namespace tidytable_test
}  // namespace controls
