// Constraints: validation of types and referential actions, the duplicate
// primary key, links by ID to index, target table, target key and referring
// keys, alteration flags, check conditions with the columns they read and
// their renames, and constraint images of every version.
#include "dbengine/catalog/constraints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"

namespace dbengine {
namespace constraints_test {
namespace {

using testing::CatalogFixture;
using testing::CatchEngineError;
using testing::ImageBytes;
using testing::kChar;
using testing::kInteger;
using testing::kLob;
using testing::TTestTable;

// Gives each test two small tables: T carries the keys and checks, U refers to T through tid.
// Tests add the constraints themselves, either listed through AddConstraint or free-standing
// through Detached.
class Constraints : public CatalogFixture {
  protected:
    // Plain pointers to tables that the catalog made; the tests use them but do not delete them.
    TTestTable* T = nullptr;
    TTestTable* U = nullptr;
    void SetUp() override {
        // Set before anything is created, because the layout of constraint images depends on the
        // catalog version. The test of older images overrides it case by case.
        Catalog.Version = BVX_CATALOG_VERSION;
        T = Catalog.AddTable("T");
        // The order matters to the image tests, which fetch columns by position: item 1 of T is
        // "x" and item 1 of U is "tid".
        T->AddColumn("id", kInteger);
        T->AddColumn("x", kInteger);
        T->AddColumn("name", kChar, 20);
        // The one BLOB column, used to show that such a column is refused as a key and to compare
        // a change of compression.
        T->AddColumn("pic", kLob);
        U = Catalog.AddTable("U");
        U->AddColumn("uid", kInteger);
        U->AddColumn("tid", kInteger);
    }

    // A detached constraint of the table, of Type.
    std::unique_ptr<TBVXConstraint> Detached(TTestTable* Table, int32_t Type) {
        // NewItem creates the constraint for this table's list without adding it, so the list's
        // Count stays as it was and the caller owns the object. Error messages can still name the
        // table.
        std::unique_ptr<TBVXConfigObject> made = Table->Constraints->NewItem();
        auto* c = static_cast<TBVXConstraint*>(made.release());
        // The fixed name "C" is what the expected error messages quote for detached constraints.
        c->Name = "C";
        c->SetConstraintType(Type);
        return std::unique_ptr<TBVXConstraint>(c);
    }
};

// Both actions have to be acceptable: a single bad one on either side makes Validate raise.
// Cascade, set null and set default are refused along with 7, a number outside the named actions.
TEST_F(Constraints, OnlyNoActionAndRestrictPass) {
    struct Case {
        int32_t update;
        int32_t remove;
        bool passes;
    };
    const Case kCases[] = {
        {raNoAction, raNoAction, true}, {raRestrict, raNoAction, true},
        {raNoAction, raRestrict, true}, {raNoAction, raCascade, false},
        {raSetNull, raNoAction, false}, {raRestrict, raSetDefault, false},
        {7, raNoAction, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.update) + "/" + std::to_string(c.remove));
        std::unique_ptr<TBVXConstraint> fk = Detached(U, ctForeignKey);
        // The fields are assigned directly, so that a value like 7 gets as far as Validate.
        fk->UpdateAction = c.update;
        fk->DeleteAction = c.remove;
        if (c.passes) {
            fk->Validate();
            // No expectation is needed here: an exception out of Validate would fail the test by
            // itself.
            continue;
        }
        EXPECT_EQ(std::string(CatchEngineError([&] { fk->Validate(); }).what()),
                  "Brevantix Error #100 There is an error in the metadata for the constraint C "
                  "in the table U (The constraint update or delete action is invalid or not "
                  "supported)");
    }
}

TEST_F(Constraints, AConstraintWithoutATypeIsInvalid) {
    for (int32_t type : {0, 5, -1}) {
        SCOPED_TRACE(type);
        std::unique_ptr<TBVXConstraint> c = Detached(T, 0);
        // Written straight to the field, past SetConstraintType, so that Validate alone has to
        // judge the values 0, 5 and -1.
        c->ConstraintType = type;
        EXPECT_EQ(std::string(CatchEngineError([&] { c->Validate(); }).what()),
                  "Brevantix Error #100 There is an error in the metadata for the constraint C "
                  "in the table T (The constraint type is invalid)");
    }
    std::unique_ptr<TBVXConstraint> check = Detached(T, ctCheck);
    // The argument is the type asked for by an alteration. A check constraint cannot become a
    // unique one; the same type again, as in the last line of the test, must pass silently.
    EXPECT_EQ(std::string(CatchEngineError([&] { check->CheckTypeUnchanged(ctUnique); }).what()),
              "Brevantix Error #100 There is an error in the metadata for the constraint C in "
              "the table T (You cannot alter the constraint type)");
    check->CheckTypeUnchanged(ctCheck);
}

TEST_F(Constraints, ASecondPrimaryKeyNamesTheFirst) {
    T->AddConstraint("PK_T", ctPrimaryKey, {"id"});
    // A second constraint of another kind is fine, which makes the expected count at the end two:
    // the primary key and this one.
    T->AddConstraint("U_T", ctUnique, {"x"});
    // The failing name is "Another", but the message must quote PK_T, the primary key already in
    // place, since that is what the user has to drop or keep.
    EBVXException e = CatchEngineError([&] { T->AddConstraint("Another", ctPrimaryKey, {"x"}); });
    EXPECT_EQ(e.ErrorCode, 400);
    EXPECT_EQ(std::string(e.what()),
              "Brevantix Error #400 The constraint PK_T already exists in the table T");
    // The refused constraint must not stay in the list. Checking the count after the error shows
    // that the failed addition left the table as it was.
    EXPECT_EQ(T->Constraints->Count, 2);
}

TEST_F(Constraints, ABlobColumnCannotBeAKey) {
    // Constraint columns have no name of their own, hence the gap after "constraint column" in the
    // expected text. The BLOB column is identified in the bracketed part instead.
    EXPECT_EQ(std::string(
                  CatchEngineError([&] { T->AddConstraint("PicKey", ctUnique, {"pic"}); }).what()),
              "Brevantix Error #100 There is an error in the metadata for the constraint column "
              " in the constraint PicKey (The BLOB column pic cannot be used in a constraint)");
}

TEST_F(Constraints, KeysAndForeignKeysKeepTheirLinksByID) {
    TBVXConstraint* pk = T->AddConstraint("PK_T", ctPrimaryKey, {"id"});
    TBVXIndex* pkIndex = T->AddIndex("PK_T", itPrimaryKey, {"id"});
    // Key and index refer to each other, and the two links are set separately, one from each side.
    pkIndex->SetConstraint(pk);
    pk->SetIndex(pkIndex);
    TBVXConstraint* fk = U->AddConstraint("FK_U", ctForeignKey, {"tid"});
    TBVXIndex* fkIndex = U->AddIndex("FK_U", itForeignKey, {"tid"});
    fk->SetIndex(fkIndex);
    fk->SetTargetTable(T);
    fk->SetTargetConstraint(pk);
    // A new item is linked to its column first and handed to the list afterwards. Add takes over
    // the released pointer, so the unique_ptr protects the item only until then.
    std::unique_ptr<TBVXConfigObject> target = fk->TargetColumns->NewItem();
    static_cast<TBVXTargetTableColumn*>(target.get())
        ->SetColumn(static_cast<TBVXColumn*>(T->Columns->FindByName("id", true)));
    fk->TargetColumns->Add(target.release());
    std::unique_ptr<TBVXConfigObject> source = pk->SourceConstraints->NewItem();
    // A raw pointer kept for the checks below. It stays usable after the release because the list
    // holds the same object, but it must not be used once RemoveSourceConstraint has taken the
    // entry out.
    auto* entry = static_cast<TBVXSourceConstraint*>(source.get());
    entry->SetTable(U);
    entry->SetConstraint(fk);
    pk->SourceConstraints->Add(source.release());

    // The caches go; the IDs find everything again.
    for (TBVXConstraint* c : {pk, fk}) c->ClearDependencies();
    pkIndex->ClearDependencies();
    entry->ClearDependencies();
    fk->TargetColumns->GetItem(0)->ClearDependencies();
    // With the cached pointers gone, each getter can succeed only by looking up the stored ID, so
    // equality with the original pointers shows that the right IDs were recorded.
    EXPECT_EQ(pk->GetIndex(), pkIndex);
    EXPECT_EQ(pkIndex->GetConstraint(), pk);
    EXPECT_EQ(fk->GetIndex(), fkIndex);
    EXPECT_EQ(fk->GetTargetTable(), T);
    EXPECT_EQ(fk->GetTargetConstraint(), pk);
    EXPECT_EQ(fk->TargetColumns->GetItem(0)->GetColumn()->Name, "id");
    EXPECT_EQ(entry->GetTable(), U);
    EXPECT_EQ(entry->GetConstraint(), fk);
    EXPECT_TRUE(pk->HasIndex());

    // Dependencies: the target table and key, and the columns, know the
    // foreign key; the referring table knows the key.
    for (TBVXConfigObject* target :
         {static_cast<TBVXConfigObject*>(T), static_cast<TBVXConfigObject*>(pk)}) {
        // Cleared before building, so that the foreign key is found because BuildDependencies
        // collected it and not because of an earlier run.
        target->ClearDependencies();
        target->BuildDependencies();
        ASSERT_TRUE(target->HasDependencies());
        EXPECT_EQ(target->GetDependencies().IndexOf(fk) >= 0, true);
    }

    // A missing target raises the not-found error.
    fk->ClearDependencies();
    // The cached link has just been cleared, so the getter has to use this ID. The target table is
    // still T, which is why the message names T and the number 999 in place of a constraint name.
    fk->TargetTableConstraint = 999;
    EXPECT_EQ(std::string(CatchEngineError([&] { fk->GetTargetConstraint(); }).what()),
              "Brevantix Error #401 The constraint 999 does not exist in the table T");

    // Takes the foreign key itself, not the entry: the key searches its list for the entry that
    // refers to this constraint. The count falls from one to zero.
    pk->RemoveSourceConstraint(*fk);
    EXPECT_EQ(pk->SourceConstraints->Count, 0);
}

// The first ID given is kept. After T's ID has been set, the call with 99 changes nothing, for the
// foreign key's target and for a source entry alike, so a repeated call cannot redirect a link.
TEST_F(Constraints, SelfReferencesTakeTheTableIDWhenItIsKnown) {
    std::unique_ptr<TBVXConstraint> fk = Detached(T, ctForeignKey);
    fk->SetTargetTableIDIfUnset(T->ID);
    EXPECT_EQ(fk->TargetTableID, T->ID);
    fk->SetTargetTableIDIfUnset(99);
    EXPECT_EQ(fk->TargetTableID, T->ID);
    TBVXSourceConstraint entry(&Config, &Catalog);
    entry.SetTableIDIfUnset(T->ID);
    entry.SetTableIDIfUnset(99);
    EXPECT_EQ(entry.TableID, T->ID);
}

TEST_F(Constraints, CompareForAlterBits) {
    T->AddConstraint("PK", ctPrimaryKey, {"id"});
    struct Case {
        const char* what;
        int32_t type;
        std::vector<std::string> oldColumns;
        std::vector<std::string> newColumns;
        int32_t oldAction;
        int32_t newAction;
        const char* oldCheck;
        const char* newCheck;
        // Every case contains 0x1000, even when nothing differs. Other key columns give 0x5009,
        // which adds 0x4000 and 0x9; another action gives 0x5000, without the 0x9; another check
        // condition gives 0x21000, which adds 0x20000.
        int32_t flags;
    };
    const Case kCases[] = {
        {"same unique key", ctUnique, {"x"}, {"x"}, 0, 0, "", "", 0x1000},
        {"other unique key", ctUnique, {"x"}, {"x", "id"}, 0, 0, "", "", 0x5009},
        {"same foreign key", ctForeignKey, {"x"}, {"x"}, 0, 0, "", "", 0x1000},
        {"foreign key other columns", ctForeignKey, {"x"}, {"id"}, 0, 0, "", "", 0x5009},
        {"foreign key other action", ctForeignKey, {"x"}, {"x"}, 0, 4, "", "", 0x5000},
        {"same check", ctCheck, {}, {}, 0, 0, "x > 0", "x > 0", 0x1000},
        {"same check in other case", ctCheck, {}, {}, 0, 0, "x > 0", "X > 0", 0x1000},
        {"other check", ctCheck, {}, {}, 0, 0, "x > 0", "x > 1", 0x21000},
    };
    // Builds the old and the new constraint the same way, both detached from T. Action reaches
    // just foreign keys and Check just check constraints, so the unused arguments of a case have
    // no effect.
    auto make = [&](int32_t Type, const std::vector<std::string>& Columns, int32_t Action,
                    const char* Check) {
        std::unique_ptr<TBVXConstraint> c = Detached(T, Type);
        for (const std::string& name : Columns) {
            std::unique_ptr<TBVXConfigObject> key = c->Columns->NewItem();
            // Links to T's real columns, so the old and new versions are compared on the same
            // column IDs.
            static_cast<TBVXConstraintColumn*>(key.get())->SetColumn(
                static_cast<TBVXColumn*>(T->Columns->FindByName(name, true)));
            c->Columns->Add(key.release());
        }
        if (Type == ctForeignKey) c->DeleteAction = Action;
        if (Type == ctCheck) c->CheckExpr->SetText(Check);
        return c;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TBVXConstraint> old = make(c.type, c.oldColumns, c.oldAction, c.oldCheck);
        std::unique_ptr<TBVXConstraint> now = make(c.type, c.newColumns, c.newAction, c.newCheck);
        // Called on the new constraint with the old one as argument. "x > 0" against "X > 0"
        // counts as unchanged, so the comparison of conditions ignores case.
        EXPECT_EQ(now->CompareForAlter(*old), c.flags);
        // Expected for unchanged constraints too, in line with the 0x1000 present in every result.
        EXPECT_TRUE(now->NeedsRecheck);
    }
}

TEST_F(Constraints, CheckConditionsRecordTheColumnsTheyReadAndFollowRenames) {
    TBVXConstraint* check = T->AddConstraint("Positive", ctCheck, {});
    // Names x twice, once plain and once qualified with the table, to show that both forms lead to
    // the same column and are both renamed.
    check->CheckExpr->SetText("x > 0 AND T.x < id");
    TBVXConstraint* key = T->AddConstraint("UX", ctUnique, {"x"});
    check->Compile();
    std::vector<std::string> read;
    for (int32_t i = 0; i < check->CheckReferencedColumns->Count; ++i)
        read.push_back(check->CheckReferencedColumns->GetItem(i)->Name);
    // Two entries for three column references: x is recorded once although the condition reads it
    // twice.
    EXPECT_EQ(read, (std::vector<std::string>{"id", "x"}));

    TBVXColumn* x = static_cast<TBVXColumn*>(T->Columns->FindByName("x", true));
    // Saved before the rename, to show that key columns hold on to the ID. The check condition
    // stores names in its text and has to be rewritten instead.
    const int32_t keyColumnID = key->Columns->GetItem(0)->ColumnID;
    // Cleared first, so that the true value seen afterwards can only come from the rename.
    Catalog.Modified = false;
    testing::RenameObject(*T->Columns, x, "y");
    // Just the column name changes; the qualifier "T." and the rest of the text stay as written.
    EXPECT_EQ(check->CheckExpr->Text, "y > 0 AND T.y < id");
    EXPECT_TRUE(Catalog.Modified);
    EXPECT_EQ(key->Columns->GetItem(0)->ColumnID, keyColumnID);
    EXPECT_EQ(key->Columns->GetItem(0)->GetColumn(), x);
    check->Uncompile();
    EXPECT_EQ(check->CheckReferencedColumns->Count, 0);
    // Compiles the rewritten text after Uncompile has emptied the column list. This would raise if
    // the text still used x, which T no longer has.
    check->Compile();

    check->CheckExpr->SetText("nothing > 0");
    EXPECT_EQ(Outcome(*check->CheckExpr),
              "error 700 at 1:1: Brevantix Error #700 An error was found in the check "
              "constraint expression at line 1 and column 1 (Brevantix Error #401 The column "
              "nothing does not exist in the table T)");
}

TEST_F(Constraints, AlteredColumnsFlagTheirConstraintsAndIndexes) {
    // Three objects depend on x: a unique key, a check condition and an index. The flags expected
    // for an alteration of x include what it means for them.
    T->AddConstraint("UX", ctUnique, {"x"});
    TBVXConstraint* check = T->AddConstraint("Positive", ctCheck, {});
    check->CheckExpr->SetText("x > 0");
    TBVXIndex* byX = T->AddIndex("ByX", itIndex, {"x"});
    TBVXColumn* x = static_cast<TBVXColumn*>(T->Columns->FindByName("x", true));
    struct Case {
        const char* what;
        int32_t dataType;
        bool notNull;
        // An unchanged column already yields 0x280. Becoming NOT NULL adds 0x21000. A new type
        // combines all four groups, with overlapping bits counted once: 0x285, 0x5009, 0x21000 and
        // 0x809 together make 0x25A8D.
        int32_t flags;
        bool rebuild;
    };
    const Case kCases[] = {
        {"unchanged", kInteger, false, 0x280, false},
        {"becomes NOT NULL", kInteger, true, 0x280 | 0x21000, false},
        {"new type", static_cast<int32_t>(DATATYPE_BIGINT), false, 0x285 | 0x5009 | 0x21000 | 0x809,
         true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The index is shared by all cases and the comparison can set this flag, so it is cleared
        // each time to keep one case from leaking into the next.
        byX->NeedsRebuild = false;
        TBVXColumn altered(&Config, &Catalog);
        altered.Assign(*x);
        // The altered column is placed under T's column list through Parent but is not added to
        // it, so the list still holds the original x alone.
        altered.Parent = T->Columns.get();
        altered.SetDataType(c.dataType);
        altered.NotNull = c.notNull;
        // Has to run before the next check, since the comparison itself marks the index for
        // rebuilding when the type changes.
        EXPECT_EQ(altered.ComparePhysical(*x), c.flags);
        EXPECT_EQ(byX->NeedsRebuild, c.rebuild);
    }
    TBVXColumn* pic = static_cast<TBVXColumn*>(T->Columns->FindByName("pic", true));
    TBVXColumn recompressed(&Config, &Catalog);
    recompressed.Assign(*pic);
    recompressed.Compression = 5;
    // Compression alone gives 0x285, the same leading group as in the new-type case, with no
    // constraint or index flags, as nothing depends on pic.
    EXPECT_EQ(recompressed.ComparePhysical(*pic), 0x285);
}

// ---- images ----

TEST_F(Constraints, ImagesRoundTripForEveryType) {
    // Two key columns, so that the saved column list has more than one entry to restore.
    TBVXConstraint* pk = T->AddConstraint("PK", ctPrimaryKey, {"id", "x"});
    // No index of T was added to go with 41, nor a constraint of U to go with 77. Saving and
    // loading have to carry the IDs as plain numbers without resolving them.
    pk->EnforcingIndex = 41;
    std::unique_ptr<TBVXConfigObject> source = pk->SourceConstraints->NewItem();
    static_cast<TBVXSourceConstraint*>(source.get())->TableID = U->ID;
    static_cast<TBVXSourceConstraint*>(source.get())->ConstraintID = 77;
    pk->SourceConstraints->Add(source.release());
    pk->SetErrorCode(9100);
    pk->SetErrorMessage("Duplicate key");
    TBVXConstraint* fk = U->AddConstraint("FK", ctForeignKey, {"tid"});
    fk->TargetTableID = T->ID;
    fk->TargetTableConstraint = pk->ID;
    fk->UpdateAction = raRestrict;
    TBVXConstraint* check = T->AddConstraint("Positive", ctCheck, {});
    check->CheckExpr->SetText("x > 0");
    for (TBVXConstraint* c : {pk, fk, check}) {
        SCOPED_TRACE(c->Name);
        TTestTable* table = static_cast<TTestTable*>(c->GetTable());
        TBVXMemoryStream stream;
        c->SaveToStream(stream, false);
        // Writing leaves the position at the end, so the stream is rewound before it is read back.
        stream.SetPosition(0);
        TBVXConstraint back(&Config, &Catalog);
        back.Parent = table->Constraints.get();
        back.LoadFromStream(stream);
        EXPECT_TRUE(back.Equals(*c));
        // The load must consume exactly what was written. Reading too little or too much would put
        // whatever follows in a longer stream out of step.
        EXPECT_EQ(stream.GetPosition(), stream.Size());
        // The list of referring keys may be absent, so it is compared separately: either both
        // sides have one and they are equal, or neither has one.
        EXPECT_TRUE(back.SourceConstraints ? c->SourceConstraints && back.SourceConstraints->Equals(
                                                                         *c->SourceConstraints)
                                           : !c->SourceConstraints);
    }
    TBVXMemoryStream structure;
    // The structure form starts with the name and carries no ID of the constraint. Then come the
    // type, one column linked to tid, an enforcing index of 0 as none was set, the target IDs, the
    // two actions, and an empty error code and message.
    fk->SaveToStream(structure, true);
    EXPECT_EQ(testing::StreamBytes(structure), ImageBytes{}
                                                   .Str("FK")
                                                   .Bool(false)
                                                   .I32(ctForeignKey)
                                                   .I32(1)
                                                   .Bool(false)
                                                   .I32(U->Columns->GetItem(1)->ID)
                                                   .I32(0)
                                                   .I32(T->ID)
                                                   .I32(0)
                                                   .I32(pk->ID)
                                                   .I32(raRestrict)
                                                   .I32(raNoAction)
                                                   .I32(0)
                                                   .Str("")
                                                   .B);
}

TEST_F(Constraints, ImagesOfOlderCatalogsHaveNoErrorFields) {
    const int32_t xID = T->Columns->GetItem(1)->ID;
    struct Case {
        int64_t version;
        bool errors;
    };
    // The two versions lie on either side of the change: an image of 20300 ends after the
    // referring keys, while one of 20400 goes on with the error code and message.
    for (const Case& c : {Case{20300, false}, Case{20400, true}}) {
        SCOPED_TRACE(c.version);
        // Set before loading, because the loader goes by the catalog's version to decide whether
        // the error fields are there to be read.
        Catalog.Version = c.version;
        ImageBytes b;
        // Written by hand: constraint 30 named UX, unique, one column entry 31 linked to x,
        // enforcing index 32, and a count of zero referring keys.
        b.Base(30, "UX").I32(ctUnique).I32(1).Nameless(31).I32(xID).I32(32).I32(0);
        if (c.errors) b.I32(9200).Str("No duplicates");
        TBVXMemoryStream stream;
        testing::FillStream(stream, b.B);
        TBVXConstraint loaded(&Config, &Catalog);
        loaded.Parent = T->Constraints.get();
        loaded.LoadFromStream(stream);
        // Reading the error fields from the shorter image would run past its end, and skipping
        // them in the longer one would leave bytes over, so this holds only if the version is
        // respected.
        EXPECT_EQ(stream.GetPosition(), stream.Size());
        EXPECT_EQ(loaded.ConstraintType, ctUnique);
        // The image has the column's ID but not its name, so the name "x" shows that the ID
        // resolves against T.
        EXPECT_EQ(loaded.Columns->GetItem(0)->GetColumn()->Name, "x");
        EXPECT_EQ(loaded.EnforcingIndex, 32);
        EXPECT_EQ(loaded.SourceConstraints->Count, 0);
        // Fields missing from an older image come back as 0 and an empty string.
        EXPECT_EQ(loaded.ErrorCode, c.errors ? 9200 : 0);
        EXPECT_EQ(loaded.ErrorMessage, c.errors ? "No duplicates" : "");
        EXPECT_EQ(loaded.GetTypeDescription(), "unique constraint");
    }
}

}  // namespace
}  // namespace constraints_test
}  // namespace dbengine
