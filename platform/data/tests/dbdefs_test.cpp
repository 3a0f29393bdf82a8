// Field and index definitions: adding, finding by name, the index for a field
// list, copies, and the update and change call-backs their dataset uses.
#include "platform/data/dbdefs.h"

#include <gtest/gtest.h>

#include "platform/data/dberrors.h"
#include "platform/data/tests/database_error_of.h"

namespace platform {
namespace dbdefs_test {
namespace {

using database_error_of::ErrorOf;

// The definitions a table with a primary key, a descending case-insensitive
// title index and a two-field index gives.
void FillIndexes(TIndexDefs& defs) {
    // The order of these calls matters. Tests reach the primary key as item 0 and the title index
    // as item 1, and ByParentOrder has to come before ByParent so that a search for "Parent" meets
    // the longer index first.
    defs.Add("PK", "ID", {TIndexOption::ixPrimary, TIndexOption::ixUnique});
    TIndexDef* title = defs.Add("ByTitle", "Title", {});
    title->SetDescFields("Title");
    title->SetCaseInsFields("Title");
    defs.Add("ByParentOrder", "Parent;Order", {});
    defs.Add("ByParent", "Parent", {});
}

TEST(FieldDefs, AddNumbersFieldsAndFindsThemIgnoringCase) {
    TFieldDefs defs;
    TFieldDef* id = defs.Add("ID", TFieldType::ftAutoInc);
    TFieldDef* title = defs.Add("Title", TFieldType::ftString, 60, true);
    // Field numbers start at 1 while IndexOf counts from 0, so Title is field 2 at index 1. The
    // required flag can be read both directly and as an attribute.
    EXPECT_EQ(id->FieldNo(), 1);
    EXPECT_EQ(title->FieldNo(), 2);
    EXPECT_EQ(title->Size(), 60);
    EXPECT_TRUE(title->Required());
    EXPECT_TRUE(title->Attributes().Contains(TFieldAttribute::faRequired));
    EXPECT_EQ(defs.Find("title"), title);
    EXPECT_EQ(defs.IndexOf("TITLE"), 1);
    EXPECT_EQ(defs.Find("Missing"), nullptr);
    EXPECT_EQ(ErrorOf([&] { defs.ByName("Missing"); }), "Field 'Missing' not found");
    EXPECT_EQ(defs.GetItemNames(), (std::vector<std::string>{"ID", "Title"}));

    title->SetRequired(false);
    EXPECT_FALSE(title->Required());
}

TEST(IndexDefs, IndexForFieldsPrefersTheExactListThenAStartingOne) {
    TIndexDefs defs;
    FillIndexes(defs);
    struct Case {
        const char* fields;
        bool caseInsensitive;
        const char* index;  // nullptr: none
    };
    // Names match regardless of case and surrounding blanks. "Order" finds nothing because it is
    // only the second field of its index, and the list of three has more fields than any index. A
    // case-insensitive search accepts ByTitle, whose CaseInsFields name the field, but not the
    // primary key, which has none.
    const Case cases[] = {
        {"ID", false, "PK"},
        {"id", false, "PK"},
        // The exact list wins over the earlier index that starts with it.
        {"Parent", false, "ByParent"},
        {" Parent ; Order ", false, "ByParentOrder"},
        {"Order", false, nullptr},
        {"Parent;Order;ID", false, nullptr},
        {"", false, nullptr},
        {"Title", true, "ByTitle"},
        {"ID", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        TIndexDef* found = defs.GetIndexForFields(c.fields, c.caseInsensitive);
        if (!c.index) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->Name(), c.index);
        }
    }
    // FindIndexForFields raises an error where GetIndexForFields returns null, so its result can
    // be used without a check.
    EXPECT_EQ(defs.FindIndexForFields("parent")->Name(), "ByParent");
    EXPECT_EQ(ErrorOf([&] { defs.FindIndexForFields("Order"); }), "No index for fields 'Order'");
    EXPECT_EQ(ErrorOf([&] { defs.ByName("Nope"); }), "Index 'Nope' not found");
}

TEST(IndexDefs, ADefinitionCopiesWhole) {
    TIndexDefs defs;
    FillIndexes(defs);
    TIndexDefs copy;
    copy.Assign(&defs);
    ASSERT_EQ(copy.Count(), 4);
    const TIndexDef* title = copy.Find("bytitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Fields(), "Title");
    EXPECT_EQ(title->DescFields(), "Title");
    EXPECT_EQ(title->CaseInsFields(), "Title");
    EXPECT_TRUE(copy.Items(0)->Options().Contains(TIndexOption::ixPrimary));
    EXPECT_TRUE(copy.Items(0)->Options().Contains(TIndexOption::ixUnique));
    EXPECT_TRUE(title->Options().Empty());
}

TEST(DefCollections, UpdateRefillsOnceAndChangesAreReported) {
    TIndexDefs defs;
    int refills = 0;
    int changes = 0;
    // The handler clears the list before filling it; without that the second refill would add four
    // more definitions to the four already there. The cast holds because the handler is only set
    // on a TIndexDefs.
    defs.OnUpdate = [&](TDefCollection* sender) {
        ++refills;
        auto* list = static_cast<TIndexDefs*>(sender);
        list->Clear();
        FillIndexes(*list);
    };
    defs.OnChange = [&](TDefCollection*) { ++changes; };

    // The first call refills and marks the list as updated, so the second finds nothing to do and
    // the handler runs once.
    defs.Update();
    defs.Update();
    EXPECT_EQ(refills, 1);
    EXPECT_TRUE(defs.Updated());
    EXPECT_EQ(defs.Count(), 4);
    // The number of changes a refill reports is not fixed here; it only serves as the base for the
    // exact counts below.
    const int afterFill = changes;
    EXPECT_GT(afterFill, 0);

    // An unchanged value reports nothing; a changed one reports once.
    defs.Items(1)->SetFields("Title");
    EXPECT_EQ(changes, afterFill);
    defs.Items(1)->SetFields("Title;ID");
    EXPECT_EQ(changes, afterFill + 1);

    // Clearing the flag makes the next Update refill, which throws away the edit to "Title;ID" and
    // brings "Title" back.
    defs.SetUpdated(false);
    defs.Update();
    EXPECT_EQ(refills, 2);
    EXPECT_EQ(defs.Items(1)->Fields(), "Title");
}

TEST(DefCollections, SplitFieldNamesTrimsAndDropsEmptyNames) {
    // The pieces between the semicolons are " A ", "B", an empty one, "C" and a blank; trimming
    // leaves the blank one empty, so three names remain.
    EXPECT_EQ(SplitFieldNames(" A ;B;;C; "), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(SplitFieldNames("").empty());
    EXPECT_TRUE(SplitFieldNames(";;").empty());
}

}  // namespace
}  // namespace dbdefs_test
}  // namespace platform
