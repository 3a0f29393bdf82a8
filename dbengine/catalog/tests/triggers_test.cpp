// Triggers: the firing lists in table order, OldRow and NewRow by action
// type, body parse flags by version and action time, validation, renames of
// the row columns they read, and trigger images of every version.
#include "dbengine/catalog/triggers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"

namespace dbengine {
namespace triggers_test {
namespace {

using testing::CatalogFixture;
using testing::CatchEngineError;
using testing::ImageBytes;
using testing::kInteger;
using testing::TTestTable;

// Checks triggers on a table T with two integer columns, x and y. Triggers are made with
// AddTrigger, or by hand where they must be invalid, unlisted or loaded from a stream; the tests
// then read firing lists, error texts, parse flags, rewritten text or stored bytes. Names returns
// the names in list order, so one comparison covers both content and order. Extract takes a
// trigger out of its list without freeing it, which is why the tests delete it themselves.
std::vector<std::string> Names(const TBVXConfigObjects& List) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < List.Count; ++i) names.push_back(List.Items[i]->Name);
    return names;
}

class Triggers : public CatalogFixture {
  protected:
    TTestTable* T = nullptr;
    void SetUp() override {
        // The version comes first because triggers take theirs from the catalog when they are
        // added or changed. Tests of older versions overwrite it before they make a trigger.
        Catalog.Version = BVX_CATALOG_VERSION;
        T = Catalog.AddTable("T");
        // Columns are later fetched by index, 0 for x and 1 for y, so this order must stay.
        T->AddColumn("x", kInteger);
        T->AddColumn("y", kInteger);
    }
    // A body that reads no row, for tests where only the other properties count.
    static constexpr const char* kEmpty = "TRIGGER tr BEGIN END";
};

TEST_F(Triggers, FiringListsFollowTheTableOrder) {
    T->AddTrigger("A", ttAfter, ttInsert, kEmpty);
    // B fires on every action type and stands between A and C, so a list that grouped triggers by
    // type instead of keeping the table order would show.
    T->AddTrigger("B", ttAfter, ttAll, kEmpty);
    T->AddTrigger("C", ttAfter, ttInsert, kEmpty);
    T->AddTrigger("D", ttBefore, ttLoad, kEmpty);
    T->AddTrigger("E", ttError, ttDelete, kEmpty);
    T->AddTrigger("F", ttBefore, ttUpdate, kEmpty);
    struct Case {
        int32_t time;
        int32_t operation;
        std::vector<std::string> fired;
    };
    // A trigger is listed when its action time matches and its type is the operation or ttAll. For
    // an insert with ttAfter that gives A, B and C; B is missing from the ttBefore and ttError
    // rows because ttAll widens the type and not the time.
    const Case kCases[] = {
        {ttAfter, toInsert, {"A", "B", "C"}},
        {ttAfter, toUpdate, {"B"}},
        {ttAfter, toDelete, {"B"}},
        {ttAfter, toLoad, {"B"}},
        {ttBefore, toLoad, {"D"}},
        {ttBefore, toInsert, {}},
        {ttBefore, toUpdate, {"F"}},
        {ttError, toDelete, {"E"}},
        {ttError, toInsert, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.time) + "/" + std::to_string(c.operation));
        EXPECT_EQ(Names(T->Triggers->GetFiringList(c.time, c.operation)), c.fired);
    }
    // The twelve lists stand in the order Before, After, Error of each
    // operation.
    EXPECT_EQ(T->Triggers->FiringLists[1].get(), &T->Triggers->GetFiringList(ttAfter, toInsert));
    // With three lists to an operation, the index is three times the operation's place plus the
    // time's place, both from zero: After of insert is 0 * 3 + 1 = 1, Before of load is 3 * 3 + 0
    // = 9.
    EXPECT_EQ(T->Triggers->FiringLists[9].get(), &T->Triggers->GetFiringList(ttBefore, toLoad));

    // A removed trigger leaves every list.
    TBVXConfigObject* b = T->Triggers->FindByName("B", true);
    // Extract also removes B from the firing lists, so none of them points to the trigger once it
    // is deleted.
    T->Triggers->Extract(b);
    delete b;
    EXPECT_EQ(Names(T->Triggers->GetFiringList(ttAfter, toInsert)),
              (std::vector<std::string>{"A", "C"}));
    // B was the only entry here; the list stays and is merely empty.
    EXPECT_EQ(T->Triggers->GetFiringList(ttAfter, toUpdate).Count, 0);
}

TEST_F(Triggers, ValidationTexts) {
    struct Case {
        int32_t time;
        int32_t type;
        const char* message;
    };
    // The values lie just outside the valid ones: 0 and 4 around the three action times, 0 and 6
    // around the five action types. Each case has one bad field, so the text cannot come from the
    // other check.
    const Case kCases[] = {
        {0, ttInsert,
         "Brevantix Error #100 There is an error in the metadata for the trigger tr in the "
         "table T (The trigger action time is invalid)"},
        {4, ttInsert,
         "Brevantix Error #100 There is an error in the metadata for the trigger tr in the "
         "table T (The trigger action time is invalid)"},
        {ttAfter, 0,
         "Brevantix Error #100 There is an error in the metadata for the trigger tr in the "
         "table T (The trigger action type is invalid)"},
        {ttAfter, 6,
         "Brevantix Error #100 There is an error in the metadata for the trigger tr in the "
         "table T (The trigger action type is invalid)"},
    };
    for (const Case& c : kCases) {
        // NewItem ties the trigger to T, whose name the message needs, but does not add it to the
        // list. The invalid trigger is freed at the end of each pass.
        std::unique_ptr<TBVXConfigObject> made = T->Triggers->NewItem();
        auto* trigger = static_cast<TBVXTrigger*>(made.get());
        trigger->Name = "tr";
        trigger->ActionTime = c.time;
        trigger->ActionType = c.type;
        EXPECT_EQ(std::string(CatchEngineError([&] { trigger->Validate(); }).what()), c.message);
    }
}

// Which rows the body and the condition see, by action type: the outcome of
// compiling, and the columns read through each row.
TEST_F(Triggers, OldRowAndNewRowLinkByActionType) {
    struct Case {
        int32_t type;
        const char* reference;
        const char* outcome;
        std::vector<std::string> oldColumns;
        std::vector<std::string> newColumns;
    };
    // A delete has only OldRow and an insert only NewRow, while ttUpdate and ttAll have both. The
    // errors point to column 45 because the text before the reference, from TRIGGER to the space
    // after the equals sign, is 44 characters long.
    const Case kCases[] = {
        {ttDelete, "OldRow.x", "ok", {"x"}, {}},
        {ttDelete,
         "NewRow.x",
         "error 700 at 1:45: Brevantix Error #700 An error was found in the trigger at line 1 "
         "and column 45 (Invalid expression \"NewRow\".\"x\" found, the column reference "
         "must be prefaced with a row identifier)",
         {},
         {}},
        {ttInsert, "NewRow.y", "ok", {}, {"y"}},
        {ttInsert,
         "OldRow.y",
         "error 700 at 1:45: Brevantix Error #700 An error was found in the trigger at line 1 "
         "and column 45 (Invalid expression \"OldRow\".\"y\" found, the column reference "
         "must be prefaced with a row identifier)",
         {},
         {}},
        {ttUpdate, "OldRow.x + NewRow.y", "ok", {"x"}, {"y"}},
        {ttAll, "NewRow.x + OldRow.x", "ok", {"x"}, {"x"}},
        {ttLoad, "OldRow.y", "ok", {"y"}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.reference);
        TBVXTrigger* trigger = T->AddTrigger(
            "tr", ttAfter, c.type,
            std::string("TRIGGER tr BEGIN DECLARE v INTEGER; SET v = ") + c.reference + "; END");
        // Compiling fills the two column lists, so the outcome must be taken before they are read.
        EXPECT_EQ(Outcome(*trigger->Body), c.outcome);
        EXPECT_EQ(Names(*trigger->OldRowColumns), c.oldColumns);
        EXPECT_EQ(Names(*trigger->NewRowColumns), c.newColumns);
        TBVXConfigObject* added = T->Triggers->FindByName("tr", true);
        // The next case adds a trigger with the same name, so this one has to leave the table
        // first.
        T->Triggers->Extract(added);
        delete added;
    }
}

TEST_F(Triggers, TheConditionIsABooleanOverTheBodysRows) {
    TBVXTrigger* trigger =
        T->AddTrigger("tr", ttBefore, ttDelete, kEmpty, "OldRow.x > 0 AND y < 3");
    // The body is empty, so the x found below comes from the condition. The y there has no row
    // name in front and is not entered in the list.
    trigger->Compile();
    EXPECT_EQ(Names(*trigger->OldRowColumns), (std::vector<std::string>{"x"}));
    // A string is a valid expression but not one of the accepted types, so the condition fails on
    // its type and not on its syntax.
    trigger->WhenExpr->SetText("'text'");
    EXPECT_EQ(Outcome(*trigger->WhenExpr),
              "error 700 at 1:1: Brevantix Error #700 An error was found in the check constraint "
              "expression at line 1 and column 1 (Expected NULL, Boolean, SmallInt, Integer, or "
              "BigInt expression but instead found 'text')");
    // The trigger fires on delete, so NewRow is refused here just as it is in a body.
    trigger->WhenExpr->SetText("NewRow.x > 1");
    EXPECT_EQ(Outcome(*trigger->WhenExpr),
              "error 700 at 1:1: Brevantix Error #700 An error was found in the check constraint "
              "expression at line 1 and column 1 (Invalid expression \"NewRow\".\"x\" found, "
              "the column reference must be prefaced with a row identifier)");
}

TEST_F(Triggers, BodyParseFlagsByVersionAndActionTime) {
    struct Case {
        int64_t version;
        int32_t time;
        ParsePermissions flags;
    };
    // Two independent parts add up: versions up to 20300 in this table add 0x80000000, and ttError
    // adds 0x02000100. Version 20300 with ttError gives 0x01000C10 + 0x80000000 + 0x02000100 =
    // 0x83000D10. ttBefore and ttAfter give the same flags.
    const Case kCases[] = {
        {20500, ttAfter, 0x01000C10}, {20400, ttBefore, 0x01000C10}, {20500, ttError, 0x03000D10},
        {20300, ttAfter, 0x81000C10}, {20300, ttError, 0x83000D10},  {10000, ttBefore, 0x81000C10},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.time));
        // The trigger needs no table: the flags are worked out from its time and version when
        // ParseFlags is called, so setting both after construction is enough.
        TBVXTrigger trigger(&Config, &Catalog);
        trigger.ActionTime = c.time;
        trigger.Version = c.version;
        EXPECT_EQ(trigger.Body->ParseFlags(), c.flags);
    }
}

TEST_F(Triggers, AChangeStampsTheCatalogVersion) {
    Catalog.Version = 20300;
    TBVXTrigger* trigger = T->AddTrigger("tr", ttAfter, ttInsert, kEmpty);
    EXPECT_EQ(trigger->Version, 20300);
    Catalog.Version = 20500;
    // The setter stamps the trigger with the catalog's version at that moment. Going from 20300 to
    // 20500 also changes how the body is parsed: the flags drop from 0x81000C10 to 0x01000C10.
    trigger->SetActionType(ttUpdate);
    EXPECT_EQ(trigger->Version, 20500);
    EXPECT_EQ(trigger->Body->ParseFlags(), 0x01000C10u);
}

// ---- renames ----

TEST_F(Triggers, RenamedColumnsReachTheRowReferencesOfConditionAndBody) {
    // The condition spells one reference with a capital X to show that names match regardless of
    // case. NewRow.y is there to show that other columns keep their names.
    TBVXTrigger* reads = T->AddTrigger(
        "reads", ttBefore, ttUpdate,
        "TRIGGER reads BEGIN DECLARE v INTEGER; SET v = OldRow.x + NewRow.x + NewRow.y; END",
        "OldRow.x <> NewRow.X");
    TBVXTrigger* updateOf = T->AddTrigger("updateOf", ttAfter, ttUpdate, kEmpty);
    std::unique_ptr<TBVXConfigObject> made = updateOf->Columns->NewItem();
    auto* column = static_cast<TBVXTriggerColumn*>(made.get());
    TBVXColumn* x = T->Columns->GetItem(0);
    // The trigger column keeps the ID of x and not its name, so a rename leaves it valid without
    // any rewriting.
    column->SetColumn(x);
    updateOf->Columns->Add(made.release());

    // Adding the triggers may have set the flag already; clearing it makes the check below speak
    // for the rename alone.
    Catalog.Modified = false;
    testing::RenameObject(*T->Columns, x, "z");
    EXPECT_EQ(reads->Body->Text,
              "TRIGGER reads BEGIN DECLARE v INTEGER; SET v = OldRow.z + NewRow.z + NewRow.y; "
              "END");
    EXPECT_EQ(reads->WhenExpr->Text, "OldRow.z <> NewRow.z");
    EXPECT_EQ(updateOf->Body->Text, kEmpty);
    EXPECT_EQ(updateOf->Columns->GetItem(0)->ColumnID, x->ID);
    EXPECT_TRUE(Catalog.Modified);
    // Compiling again proves that the rewritten text resolves against the renamed column.
    reads->Compile();
    EXPECT_EQ(Names(*reads->OldRowColumns), (std::vector<std::string>{"z"}));
}

// ---- images ----

TEST_F(Triggers, EnabledIsNotStoredAndOnlyUpdateTriggersWriteTheirColumns) {
    TBVXTrigger* update = T->AddTrigger("up", ttAfter, ttUpdate, kEmpty, "NewRow.x > 0");
    std::unique_ptr<TBVXConfigObject> made = update->Columns->NewItem();
    static_cast<TBVXTriggerColumn*>(made.get())->SetColumn(T->Columns->GetItem(1));
    update->Columns->Add(made.release());
    // Set to false so that the true found after loading shows that the value was not in the image.
    update->Enabled = false;
    TBVXTrigger* insert = T->AddTrigger("in", ttBefore, ttInsert, kEmpty);
    // The release above left the pointer empty, so it can take the next item. The insert trigger
    // gets a column as well, to show that saving leaves it out.
    made = insert->Columns->NewItem();
    static_cast<TBVXTriggerColumn*>(made.get())->SetColumn(T->Columns->GetItem(1));
    insert->Columns->Add(made.release());

    const int32_t yID = T->Columns->GetItem(1)->ID;
    TBVXMemoryStream stream;
    update->SaveToStream(stream, false);
    // After the ID and name come time, type and the number of columns; the column follows with its
    // own ID and the ID of y, then condition, body and the 64-bit version. Any change in this
    // order would make stored catalogs unreadable.
    EXPECT_EQ(testing::StreamBytes(stream), ImageBytes{}
                                                .Base(update->ID, "up")
                                                .I32(ttAfter)
                                                .I32(ttUpdate)
                                                .I32(1)
                                                .Nameless(update->Columns->GetItem(0)->ID)
                                                .I32(yID)
                                                .Str("NewRow.x > 0")
                                                .Str(kEmpty)
                                                .I64(20500)
                                                .B);
    // Saving left the position at the end, and loading reads from the current position.
    stream.SetPosition(0);
    TBVXTrigger back(&Config, &Catalog);
    back.Parent = T->Triggers.get();
    back.LoadFromStream(stream);
    // The two differ in Enabled at this point, so Equals does not compare it.
    EXPECT_TRUE(back.Equals(*update));
    EXPECT_TRUE(back.Enabled);

    TBVXMemoryStream noColumns;
    insert->SaveToStream(noColumns, false);
    // The condition follows the action type directly: for an insert trigger not even a count of
    // zero is written, so a reader must look at the type before it expects columns.
    EXPECT_EQ(testing::StreamBytes(noColumns), ImageBytes{}
                                                   .Base(insert->ID, "in")
                                                   .I32(ttBefore)
                                                   .I32(ttInsert)
                                                   .Str("")
                                                   .Str(kEmpty)
                                                   .I64(20500)
                                                   .B);
}

TEST_F(Triggers, ATriggerOfAnOlderCatalogTakesTheCatalogsVersion) {
    // The catalog's version must be set before loading, because the image below ends with the body
    // and carries no version of its own.
    Catalog.Version = 20300;
    ImageBytes b;
    b.Base(40, "old").I32(ttAfter).I32(ttDelete).Str("").Str(kEmpty);
    TBVXMemoryStream stream;
    testing::FillStream(stream, b.B);
    std::unique_ptr<TBVXConfigObject> made = T->Triggers->NewItem();
    auto* trigger = static_cast<TBVXTrigger*>(made.get());
    trigger->LoadFromStream(stream);
    // Ending exactly at the size shows that the loader neither left bytes over nor looked for the
    // missing version.
    EXPECT_EQ(stream.GetPosition(), stream.Size());
    EXPECT_EQ(trigger->Version, 20300);
    EXPECT_EQ(trigger->Body->ParseFlags(), 0x81000C10u);
    EXPECT_EQ(trigger->ActionType, ttDelete);
}

}  // namespace
}  // namespace triggers_test
}  // namespace dbengine
