// Columns: type setters, the row layout and quick lists, validation texts,
// generated, computed and default expressions with the columns they read,
// renames that reach expression texts, and column images of every version.
#include "dbengine/catalog/columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/catalog/tests/config_steps.h"

namespace dbengine {
namespace columns_test {
namespace {

using testing::CatalogFixture;
using testing::CatchEngineError;
using testing::ImageBytes;
using testing::kBigInt;
using testing::kByte;
using testing::kChar;
using testing::kDecimal;
using testing::kInteger;
using testing::kLob;
using testing::TTestTable;

// The names come back in list order with repeats kept, so comparing them with a literal vector
// also checks the order of a list and that no column is entered twice.
std::vector<std::string> Names(const TBVXSelectedColumns& List) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < List.Count; ++i) names.push_back(List.GetItem(i)->Name);
    return names;
}

// Every test gets a newly built fixture, and with it an empty table T, so columns, flags and the
// catalog version set by one test do not reach the next.
class Columns : public CatalogFixture {
  protected:
    TTestTable* T = nullptr;
    void SetUp() override { T = Catalog.AddTable("T"); }

    // The column's first compile error as "error <code> at <line>:<column>:
    // <message>", or "ok".
    std::string CompileColumn(TBVXColumn& Column) {
        // Just EBVXException is turned into text. An exception of another type leaves the helper
        // and fails the test, so it cannot pass for a compile error.
        try {
            Column.Compile();
        } catch (const EBVXException& e) {
            return "error " + std::to_string(e.ErrorCode) + " at " + std::to_string(e.ErrorLine) +
                   ":" + std::to_string(e.ErrorColumn) + ": " + e.what();
        }
        return "ok";
    }
};

// ---- layout ----

TEST_F(Columns, RowLayoutSkipsComputedColumnsAndFillsTheQuickLists) {
    TBVXColumn* a = T->AddColumn("a", kInteger);
    TBVXColumn* b = T->AddColumn("b", kChar, 10);
    // A computed column takes no room in the row. Column a starts at 17 and needs 5 bytes, so b
    // gets offset 22, and c gets 22 as well because b did not move the position on. The 9 bytes of
    // c then end the row at 31.
    b->SetComputed(true);
    b->ComputeExpr->SetText("'x'");
    TBVXColumn* c = T->AddColumn("c", kLob);
    T->Columns->Validate();
    EXPECT_EQ(a->Offset, 17);
    EXPECT_EQ(b->Offset, 22);
    EXPECT_EQ(c->Offset, 22);
    EXPECT_EQ(T->Columns->RowLength, 31);

    // These flags are set after Validate has filled the quick lists, so the lists are checked
    // after a new ComputeLayout call, which sorts the columns into them again.
    a->SetNotNull(true);
    a->SetIdentity(true);
    c->SetHasDefault(true);
    TBVXColumn* d = T->AddColumn("d", kInteger);
    // Unlike a computed column, a generated one is stored. It starts where the row ended before,
    // at 31, and its 5 bytes bring the row length to 36.
    d->SetGenerated(true);
    d->GenerateExpr->SetText("a + 1");
    T->Columns->ComputeLayout();
    EXPECT_EQ(Names(*T->Columns->BlobColumns), (std::vector<std::string>{"c"}));
    EXPECT_EQ(Names(*T->Columns->NotNullColumns), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Names(*T->Columns->GeneratedColumns), (std::vector<std::string>{"d"}));
    EXPECT_EQ(Names(*T->Columns->IdentityColumns), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Names(*T->Columns->ComputedColumns), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Names(*T->Columns->DefaultColumns), (std::vector<std::string>{"c"}));
    EXPECT_EQ(d->Offset, 31);
    EXPECT_EQ(T->Columns->RowLength, 36);
    EXPECT_EQ(a->GetRowDataSize(), 5);
    EXPECT_EQ(c->GetRowSpace(), 9);
}

// Sizes read from a damaged image are held at the int32 bounds.
TEST_F(Columns, LayoutOfHugeStorageSizesDoesNotOverflow) {
    TBVXColumn* a = T->AddColumn("a", kInteger);
    TBVXColumn* b = T->AddColumn("b", kInteger);
    // The sizes are written straight to the fields, since the type setters would work out a
    // storage size of their own. Column a alone already fills the int32 range, so adding its
    // starting offset of 17 would overflow. The data size, the next offset and the row length must
    // all stop at 2147483647 and not wrap to a negative number.
    a->StorageSize = 2147483647;
    b->StorageSize = 2147483600;
    T->Columns->ComputeLayout();
    EXPECT_EQ(a->GetRowDataSize(), 2147483647);
    EXPECT_EQ(b->Offset, 2147483647);
    EXPECT_EQ(T->Columns->RowLength, 2147483647);
}

// ---- setters ----

TEST_F(Columns, TypeSettersGoThroughTheTypeRules) {
    TBVXColumn* v = T->AddColumn("v", kChar, 20);
    // With the subtype a new column starts with, the storage size is the length plus 2, here 20 +
    // 2 = 22. With subtype 130 it equals the length, so a length of 5 stores 5 bytes.
    EXPECT_EQ(v->StorageSize, 22);
    v->SetSubType(130);
    v->SetLength(5);
    EXPECT_EQ(v->Length, 5);
    EXPECT_EQ(v->StorageSize, 5);
    // The case flag 0x100000 shares the Collation field with the collation number, and the setter
    // must keep both parts.
    v->SetCollation(0x100000 | 7);
    EXPECT_EQ(v->Collation, 0x100000 | 7);
    // A change of data type starts the column's type details afresh: the subtype, length and
    // collation of the old type are dropped. Code that needs a length must therefore set it after
    // the type.
    v->SetDataType(kDecimal);
    EXPECT_EQ(v->SubType, 0);
    EXPECT_EQ(v->Length, 0);
    EXPECT_EQ(v->Collation, 0);
    v->SetScale(2);
    EXPECT_EQ(v->Scale, 2);
    // On a decimal column the setter ignores the value without raising an error, so the field
    // stays 0.
    v->SetCollation(7);
    EXPECT_EQ(v->Collation, 0) << "only character and CLOB columns keep a collation";
    v->SetDataType(kChar);
    // The case setter switches the flag bit in Collation. Starting from 0 it gives 0x100000, and
    // switching it off gives 0 again.
    v->SetCaseInsensitive(true);
    EXPECT_EQ(v->Collation, 0x100000);
    v->SetCaseInsensitive(false);
    EXPECT_EQ(v->Collation, 0);
}

TEST_F(Columns, SettersMarkTheCatalogOnlyForNewValues) {
    TBVXColumn* a = T->AddColumn("a", kInteger);
    // Adding the column is itself a change to the catalog, so the flag is cleared here to make
    // sure that what is seen below comes from the setters. It is cleared again before each later
    // check that expects no change.
    Catalog.Modified = false;
    a->SetNotNull(false);
    a->SetHidden(false);
    a->SetSourceColumnName("");
    EXPECT_FALSE(Catalog.Modified);
    a->SetSourceColumnName("T.A");
    EXPECT_TRUE(Catalog.Modified);
    Catalog.Modified = false;
    a->SetSourceColumnName("t.a");
    EXPECT_FALSE(Catalog.Modified) << "source names compare ignoring case";
    // The flag was already off, so no value changes here, yet the catalog is still marked. Callers
    // cannot use Modified to tell whether this setter had any effect.
    a->SetCaseInsensitive(false);
    EXPECT_TRUE(Catalog.Modified) << "the case flag always reports a change";
}

TEST_F(Columns, SwitchingComputedToGeneratedKeepsTheListsAndReadOnly) {
    TBVXColumn* c = T->AddColumn("c", kInteger);
    c->SetComputed(true);
    EXPECT_TRUE(c->ReadOnly);
    ASSERT_NE(c->ComputeExpr, nullptr);
    // Computed and generated columns share one ReferencedColumns list. The pointer is kept to show
    // that the switch hands over the same list object and does not build another.
    TBVXSelectedColumns* lists = c->ReferencedColumns.get();
    // Computed and generated exclude each other: setting one clears the other and frees its
    // expression, so a pointer to the old expression must not be used after this call.
    c->SetGenerated(true);
    EXPECT_FALSE(c->Computed);
    EXPECT_EQ(c->ComputeExpr, nullptr);
    EXPECT_NE(c->GenerateExpr, nullptr);
    EXPECT_EQ(c->ReferencedColumns.get(), lists);
    EXPECT_TRUE(c->ReadOnly);
    // With neither kind left, the shared list goes too. Code that reads ReferencedColumns must
    // expect null on a column that is neither computed nor generated.
    c->SetGenerated(false);
    EXPECT_EQ(c->GenerateExpr, nullptr);
    EXPECT_EQ(c->ReferencedColumns, nullptr);
    EXPECT_TRUE(c->ReadOnly) << "read-only is not cleared again";
    // The default expression and its list of referenced columns are separate from the computed and
    // generated ones, and exist from the moment the column is given a default.
    c->SetHasDefault(true);
    EXPECT_NE(c->DefaultExpr, nullptr);
    EXPECT_NE(c->DefaultReferencedColumns, nullptr);
    c->SetHasDefault(false);
    EXPECT_EQ(c->DefaultExpr, nullptr);
}

TEST_F(Columns, RestartingASequenceNeedsAnIdentityColumn) {
    TBVXColumn* a = T->AddColumn("a", kInteger);
    // The message names the table because the column belongs to T. The validation test further
    // down uses columns without a parent, and its messages leave out the table part.
    EXPECT_EQ(std::string(CatchEngineError([&] { a->SetRestartIdentity(true); }).what()),
              "Brevantix Error #100 There is an error in the metadata for the column a in the "
              "table T (Only identity columns can have their sequence restarted)");
    // Clearing the restart is allowed on a column that is not an identity column. Setting it works
    // once Identity has been set, so the order of these calls matters.
    a->SetRestartIdentity(false);
    a->SetIdentity(true);
    a->SetRestartIdentity(true);
    EXPECT_TRUE(a->RestartIdentity);
}

TEST_F(Columns, TheRowIdentifierIsASystemColumnInAnyCase) {
    for (const char* name : {"__RowID", "__rowid", "__ROWID"}) {
        SCOPED_TRACE(name);
        TBVXColumn column(&Config, &Catalog);
        column.Name = name;
        EBVXException e = CatchEngineError([&] { column.CheckNotSystem(); });
        EXPECT_EQ(e.ErrorCode, 200);
        EXPECT_EQ(std::string(e.what()),
                  std::string("Brevantix Error #200 This operation cannot be performed on the "
                              "system column ") +
                      name + " or any privileges granted to it");
    }
    // The leading underscores are part of the reserved name. Without them the name is an ordinary
    // one, and an exception from the check would fail the test.
    TBVXColumn plain(&Config, &Catalog);
    plain.Name = "RowID";
    plain.CheckNotSystem();
}

// ---- validation ----

TEST_F(Columns, ValidationTextsInTheirOrder) {
    // Each case describes one column by its raw field values, together with the full error text
    // Validate must raise for it.
    struct Case {
        const char* what;
        int32_t dataType;
        int32_t length;
        int32_t scale;
        int32_t compression;
        bool identity;
        bool hasDefault;
        bool generated;
        const char* message;  // "" passes
    };
    // The limits are tested on both sides, such as a length of 1024 that passes and 1025 that
    // fails. The last row sets a length of 0 together with a compression of 3 and expects the size
    // text, which fixes the size check ahead of the compression check.
    const Case kCases[] = {
        {"no type", 0, 0, 0, 0, false, false, false,
         "Brevantix Error #100 There is an error in the metadata for the column x (The data type "
         "Unknown is invalid)"},
        {"VarChar(1024)", kChar, 1024, 0, 0, false, false, false, ""},
        {"VarChar(1025)", kChar, 1025, 0, 0, false, false, false,
         "Brevantix Error #100 There is an error in the metadata for the column x (The size is "
         "above the maximum of 1024)"},
        {"VarChar(0)", kChar, 0, 0, 0, false, false, false,
         "Brevantix Error #100 There is an error in the metadata for the column x (The size is "
         "below the minimum of 1)"},
        {"VarByte(0)", kByte, 0, 0, 0, false, false, false,
         "Brevantix Error #100 There is an error in the metadata for the column x (The size is "
         "below the minimum of 1)"},
        {"Decimal scale 5", kDecimal, 0, 5, 0, false, false, false,
         "Brevantix Error #100 There is an error in the metadata for the column x (The scale is "
         "above the maximum of 4)"},
        {"Decimal scale -1", kDecimal, 0, -1, 0, false, false, false,
         "Brevantix Error #100 There is an error in the metadata for the column x (The scale is "
         "below the minimum of 0)"},
        {"BLOB compression 9", kLob, 0, 0, 9, false, false, false, ""},
        {"BLOB compression 10", kLob, 0, 0, 10, false, false, false,
         "Brevantix Error #100 There is an error in the metadata for the column x (The compression "
         "10 is invalid)"},
        {"Integer compression 1", kInteger, 0, 0, 1, false, false, false,
         "Brevantix Error #100 There is an error in the metadata for the column x (The compression "
         "1 is invalid)"},
        {"BigInt identity", kBigInt, 0, 0, 0, true, false, false,
         "Brevantix Error #100 There is an error in the metadata for the column x (The data type "
         "BigInt is invalid for an identity column)"},
        {"identity with default", kInteger, 0, 0, 0, true, true, false,
         "Brevantix Error #100 There is an error in the metadata for the column x (Default "
         "expressions cannot be specified for identity columns)"},
        {"identity generated", kInteger, 0, 0, 0, true, false, true,
         "Brevantix Error #100 There is an error in the metadata for the column x (Identity "
         "columns cannot be also generated columns)"},
        {"generated with default", kInteger, 0, 0, 0, false, true, true,
         "Brevantix Error #100 There is an error in the metadata for the column x (Default "
         "expressions cannot be specified for generated columns)"},
        {"size before compression", kChar, 0, 0, 3, false, false, false,
         "Brevantix Error #100 There is an error in the metadata for the column x (The size is "
         "below the minimum of 1)"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TBVXColumn column(&Config, &Catalog);
        column.Name = "x";
        // The type has to come first, because setting it resets the length. The other values then
        // go directly into the fields, so that out-of-range numbers reach Validate without passing
        // through the setters.
        column.SetDataType(c.dataType);
        column.Length = c.length;
        column.Scale = c.scale;
        column.Compression = c.compression;
        column.Identity = c.identity;
        // Default and generated go through their setters because those create the expression
        // objects. Setting the column generated leaves the default in place, which is how the row
        // with both can reach its error.
        if (c.hasDefault) column.SetHasDefault(true);
        if (c.generated) column.SetGenerated(true);
        if (std::string(c.message).empty()) {
            column.Validate();
            continue;
        }
        EBVXException e = CatchEngineError([&] { column.Validate(); });
        EXPECT_EQ(e.ErrorCode, 100);
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

// ---- expressions ----

TEST_F(Columns, ComputedExpressionsRecordTheColumnsTheyRead) {
    TBVXColumn* a = T->AddColumn("a", kInteger);
    TBVXColumn* b = T->AddColumn("b", kInteger);
    TBVXColumn* c = T->AddColumn("c", kInteger);
    c->SetComputed(true);
    // Column b is read twice and before a, but the recorded list is a, b: each column appears
    // once, and the order is not that of the expression.
    c->ComputeExpr->SetText("b + a + b");
    TBVXColumn* d = T->AddColumn("d", kInteger);
    d->SetGenerated(true);
    d->GenerateExpr->SetText("a * 2");
    TBVXColumn* e = T->AddColumn("e", kInteger);
    e->SetHasDefault(true);
    e->DefaultExpr->SetText("ABS(b)");
    // The referenced lists are filled by compiling, not by SetText, so all three columns have to
    // be compiled before the lists are read.
    EXPECT_EQ(CompileColumn(*c), "ok");
    EXPECT_EQ(CompileColumn(*d), "ok");
    EXPECT_EQ(CompileColumn(*e), "ok");
    EXPECT_EQ(Names(*c->ReferencedColumns), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Names(*d->ReferencedColumns), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Names(*e->DefaultReferencedColumns), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(c->UsesFunctions);
    // This turns the referenced lists around, so that each column knows which columns are worked
    // out from it. Reads by defaults are left out: e reads b in its default, yet b lists just c.
    T->Columns->BuildDependentColumns();
    EXPECT_EQ(Names(*a->DependentColumns), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(Names(*b->DependentColumns), (std::vector<std::string>{"c"}));
    EXPECT_EQ(c->DependentColumns->Count, 0);

    // Uncompiling takes the column out of the dependents of what it read.
    c->Uncompile();
    EXPECT_EQ(c->ReferencedColumns->Count, 0);
    EXPECT_EQ(Names(*a->DependentColumns), (std::vector<std::string>{"d"}));
    EXPECT_EQ(b->DependentColumns->Count, 0);
}

TEST_F(Columns, GeneratedExpressionsNoteFunctionCalls) {
    T->AddColumn("a", kInteger);
    TBVXColumn* g = T->AddColumn("g", kInteger);
    g->SetGenerated(true);
    g->GenerateExpr->SetText("ABS(a)");
    EXPECT_EQ(CompileColumn(*g), "ok");
    EXPECT_TRUE(g->UsesFunctions);
    // UsesFunctions is a result of compiling, like the referenced columns, and goes back to false
    // when the compiled form is dropped.
    g->Uncompile();
    EXPECT_FALSE(g->UsesFunctions);
}

TEST_F(Columns, ExpressionErrorsArePositionedAndNameTheExpression) {
    struct Case {
        const char* kind;
        const char* text;
        const char* outcome;
    };
    const Case kCases[] = {
        {"computed", "a +\n  zz",
         "error 700 at 2:3: Brevantix Error #700 An error was found in the computed column "
         "expression at line 2 and column 3 (Brevantix Error #401 The column zz does not exist "
         "in the table T)"},
        {"generated", "'text'",
         "error 700 at 1:1: Brevantix Error #700 An error was found in the generated column "
         "expression at line 1 and column 1 (Expected NULL, SmallInt, Integer, BigInt, Float, "
         "Decimal, Interval Year, Interval Month, Interval Day, Interval Hour, Interval Minute, "
         "Interval Second, or Interval MSecond expression but instead found 'text')"},
        {"default", "nothing",
         "error 700 at 1:1: Brevantix Error #700 An error was found in the default column "
         "expression at line 1 and column 1 (Brevantix Error #401 The column nothing does not "
         "exist in the table T)"},
    };
    T->AddColumn("a", kInteger);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.kind);
        TBVXColumn column(&Config, &Catalog);
        column.Name = "x";
        // The column is not added to T; it merely has T's list as its parent. That is enough for
        // names to be looked up in T and for the message to name the table, and no broken column
        // is left behind in T.
        column.Parent = T->Columns.get();
        column.SetDataType(kInteger);
        TBVXColumnExpr* expr = nullptr;
        if (std::string(c.kind) == "computed") {
            column.SetComputed(true);
            expr = column.ComputeExpr.get();
        } else if (std::string(c.kind) == "generated") {
            column.SetGenerated(true);
            expr = column.GenerateExpr.get();
        } else {
            column.SetHasDefault(true);
            expr = column.DefaultExpr.get();
        }
        expr->SetText(c.text);
        EXPECT_EQ(CompileColumn(column), c.outcome);
        // A failed compile leaves no tree, so a half-checked expression cannot be taken for a
        // compiled one.
        EXPECT_EQ(expr->Tree, nullptr);
    }
}

TEST_F(Columns, AColumnListWithoutACatalogBindsInItsOwnList) {
    TBVXColumns list(&Config, nullptr);
    // With no catalog to work through, the list is given the fixture's parser, validator and
    // builder directly, before any expression is compiled.
    list.Parser = &Parser;
    list.Validator = &Validator;
    list.Builder = &Builder;
    auto add = [&](const char* Name) {
        std::unique_ptr<TBVXConfigObject> made = list.NewItem();
        auto* column = static_cast<TBVXColumn*>(made.get());
        column->Name = Name;
        column->SetDataType(kInteger);
        list.Add(column);
        // The unique pointer keeps the column until Add has succeeded, so an exception in Add
        // would free it. After that the list holds the column, and without the release it would be
        // deleted twice.
        made.release();
        return column;
    };
    add("a");
    TBVXColumn* c = add("c");
    c->SetComputed(true);
    c->ComputeExpr->SetText("a+1");
    EXPECT_EQ(CompileColumn(*c), "ok");
    std::string text;
    // The text is built from the compiled tree and not copied from the source: a+1 comes back with
    // the name quoted and with spaces around the operator.
    c->ComputeExpr->BuildText(nullptr, false, false, false, text);
    EXPECT_EQ(text, "\"a\" + 1");
    // A new text replaces the compiled one, so the next compile reports the unknown name b. The
    // message ends without a table name because this list belongs to no table.
    c->ComputeExpr->SetText("b + 1");
    EXPECT_EQ(CompileColumn(*c),
              "error 700 at 1:1: Brevantix Error #700 An error was found in the computed column "
              "expression at line 1 and column 1 (Brevantix Error #401 The column b does not "
              "exist)");
    c->SetHasDefault(true);
    c->DefaultExpr->SetText("1");
    // The call returns without an error, so callers have to test Tree before they use a default's
    // compiled form.
    c->DefaultExpr->Compile();
    EXPECT_EQ(c->DefaultExpr->Tree, nullptr) << "a default is not compiled without a catalog";
}

// ---- renames ----

TEST_F(Columns, ANewNameReachesTheExpressionsThatUseIt) {
    TBVXColumn* x = T->AddColumn("x", kInteger);
    T->AddColumn("other", kInteger);
    TBVXColumn* c = T->AddColumn("c", kInteger);
    c->SetComputed(true);
    // The uneven spacing is deliberate test data. After the rename it is still there, so the names
    // are replaced within the text, and the expression is not written out again from a tree. None
    // of these expressions has been compiled by the test at this point.
    c->ComputeExpr->SetText("x + other+x");
    TBVXColumn* d = T->AddColumn("d", kInteger);
    d->SetHasDefault(true);
    d->DefaultExpr->SetText("x*2");
    TBVXColumn* e = T->AddColumn("e", kInteger);
    e->SetHasDefault(true);
    e->DefaultExpr->SetText("other");
    Catalog.Modified = false;
    testing::RenameObject(*T->Columns, x, "y");
    EXPECT_EQ(c->ComputeExpr->Text, "y + other+y");
    EXPECT_EQ(d->DefaultExpr->Text, "y*2");
    EXPECT_EQ(e->DefaultExpr->Text, "other");
    EXPECT_EQ(x->Name, "y");
    EXPECT_TRUE(Catalog.Modified);
    // The new text must also bind: y is now the column's name, and an x left behind would fail as
    // an unknown column.
    EXPECT_EQ(CompileColumn(*c), "ok");
}

// ---- copies and comparisons ----

TEST_F(Columns, AssignCopiesTheDefinitionAndEqualsComparesIt) {
    TBVXColumn* a = T->AddColumn("a", kChar, 12);
    a->SetCollation(5);
    a->SetNotNull(true);
    a->SetErrorCode(9000);
    a->SetErrorMessage("a is required");
    a->SetComputed(true);
    a->ComputeExpr->SetText("'x'");
    a->SetHasDefault(true);
    a->DefaultExpr->SetText("'y'");
    a->SetSourceColumnName("Other.a");
    TBVXColumn copy(&Config, &Catalog);
    // The copy gets expression objects with the same texts. Changing the text in the copy further
    // down makes the two columns differ, so the copy does not share its expression with the
    // source.
    copy.Assign(*a);
    EXPECT_TRUE(copy.Equals(*a));
    EXPECT_EQ(copy.ComputeExpr->Text, "'x'");
    EXPECT_EQ(copy.DefaultExpr->Text, "'y'");
    EXPECT_EQ(copy.SourceColumnName, "Other.a");
    copy.SourceColumnName = "changed";
    copy.Offset = 99;
    EXPECT_TRUE(copy.Equals(*a)) << "offsets and source names are not compared";
    copy.ErrorMessage = "A IS REQUIRED";
    EXPECT_FALSE(copy.Equals(*a)) << "error messages compare exactly";
    // The message is put back first, so that the changed expression text is the one compared
    // difference left.
    copy.ErrorMessage = a->ErrorMessage;
    copy.ComputeExpr->SetText("'z'");
    EXPECT_FALSE(copy.Equals(*a));
}

// ---- images ----

TEST_F(Columns, ImagesRoundTripFullAndStructureOnly) {
    // The catalog version decides which fields a column image holds, so it has to be set before
    // anything is saved or loaded.
    Catalog.Version = BVX_CATALOG_VERSION;
    TBVXColumn* a = T->AddColumn("a", kChar, 12);
    a->Description = "first";
    a->SetCollation(3);
    a->SetNotNull(true);
    a->SetErrorCode(9001);
    a->SetErrorMessage("needed");
    a->SetGenerated(true);
    a->GenerateExpr->SetText("'g'");
    a->SetIdentityByDefault(true);
    a->SetIdentitySeed(10);
    a->SetIdentityIncrement(5);
    a->SetSourceColumnName("U.b");
    a->SourceInUniqueKey = true;
    a->SourceInPrimaryKey = true;
    TBVXMemoryStream full;
    a->SaveToStream(full, false);
    // Saving leaves the position at the end of the stream, so it must go back to 0 before the
    // image is read.
    full.SetPosition(0);
    TBVXColumn back(&Config, &Catalog);
    back.Parent = T->Columns.get();
    back.LoadFromStream(full);
    EXPECT_TRUE(back.Equals(*a));
    EXPECT_EQ(back.GenerateExpr->Text, "'g'");
    // Equals ignores the source name, so a source name lost on the way would go unnoticed above;
    // it and the two key flags are checked one by one.
    EXPECT_EQ(back.SourceColumnName, "U.b");
    EXPECT_TRUE(back.SourceInUniqueKey);
    EXPECT_TRUE(back.SourceInPrimaryKey);
    // Ending exactly at the end of the stream shows that the reader takes as many bytes as the
    // writer wrote. In a list of columns, a difference would shift every column after this one.
    EXPECT_EQ(full.GetPosition(), full.Size());

    TBVXColumn* b = T->AddColumn("b", kLob);
    b->SetHidden(true);
    b->SetCompression(6);
    b->SetComputed(true);
    b->ComputeExpr->SetText("NULL");
    TBVXMemoryStream structure;
    b->SaveToStream(structure, true);
    // The structure image begins with the name and holds no expression text: the NULL set above is
    // missing, though the column is computed. The storage size is taken from the column itself, so
    // the test does not depend on its value.
    EXPECT_EQ(testing::StreamBytes(structure), ImageBytes{}
                                                   .Str("b")
                                                   .Bool(true)
                                                   .I32(kLob)
                                                   .I32(0)
                                                   .I32(0)
                                                   .I32(b->StorageSize)
                                                   .I32(0)
                                                   .Bool(false)
                                                   .Bool(true)
                                                   .I32(6)
                                                   .B);
}

// A column image of an older catalog, written from the layout of its version.
ImageBytes OldColumnImage(bool WithErrors, bool WithKeyFlags) {
    ImageBytes b;
    // The storage size of 10 agrees with a VarChar of length 8, which needs 2 bytes more than its
    // length.
    b.Base(9, "old").I32(kChar).I32(0).I32(8).I32(10).I32(0).I32(0).Bool(true);
    // The error fields sit in the middle of the image and the key flags at its end. A reader that
    // misjudges the version here would take the bytes of every later field wrongly.
    if (WithErrors) b.I32(77).Str("gone");
    b.Bool(true).Str("'g'");                  // Generated and its text
    b.Bool(false).Bool(false).I32(0).I32(1);  // identity
    b.Bool(false).Bool(true).Str("'d'");      // Computed, HasDefault and its text
    b.I32(0).Str("S.old");                    // Compression, SourceColumnName
    if (WithKeyFlags) b.Bool(true).Bool(true);
    return b;
}

TEST_F(Columns, ImagesOfOlderCatalogsReadWithTheirDefaults) {
    struct Case {
        int64_t version;
        bool errors;
        bool keyFlags;
    };
    // Version 10600 has neither addition, 20300 has the key flags, and 20500 has the error fields
    // as well. Fields absent from an image must read as 0, an empty text or false.
    const Case kCases[] = {
        {10600, false, false},
        {20300, false, true},
        {20500, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.version);
        Catalog.Version = c.version;
        TBVXMemoryStream stream;
        testing::FillStream(stream, OldColumnImage(c.errors, c.keyFlags).B);
        TBVXColumn column(&Config, &Catalog);
        column.Parent = T->Columns.get();
        // The image is both generated and has a default, a pair that Validate rejects. It still
        // loads, so reading an image does not validate the column.
        column.LoadFromStream(stream);
        EXPECT_EQ(stream.GetPosition(), stream.Size());
        EXPECT_EQ(column.ID, 9);
        EXPECT_EQ(column.Name, "old");
        EXPECT_EQ(column.Length, 8);
        EXPECT_TRUE(column.NotNull);
        EXPECT_EQ(column.ErrorCode, c.errors ? 77 : 0);
        EXPECT_EQ(column.ErrorMessage, c.errors ? "gone" : "");
        // This has to stop the test on failure, because the next line uses GenerateExpr, which
        // exists for generated columns.
        ASSERT_TRUE(column.Generated);
        EXPECT_EQ(column.GenerateExpr->Text, "'g'");
        EXPECT_TRUE(column.HasDefault);
        EXPECT_EQ(column.DefaultExpr->Text, "'d'");
        EXPECT_EQ(column.SourceColumnName, "S.old");
        EXPECT_EQ(column.SourceInUniqueKey, c.keyFlags);
        EXPECT_EQ(column.SourceInPrimaryKey, c.keyFlags);
    }
}

TEST_F(Columns, AListReadBackIsLaidOutAgain) {
    Catalog.Version = BVX_CATALOG_VERSION;
    T->AddColumn("a", kInteger);
    T->AddColumn("b", kLob);
    TBVXMemoryStream stream;
    T->Columns->SaveToStream(stream, false);
    stream.SetPosition(0);
    TBVXColumns back(&Config, &Catalog);
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Count, 2);
    // The offsets follow from the column sizes again: 17 + 5 = 22 for b, and 22 + 9 = 31 for the
    // row. The quick list is filled as well, with no call to ComputeLayout by the reader of the
    // list.
    EXPECT_EQ(back.GetItem(1)->Offset, 22);
    EXPECT_EQ(back.RowLength, 31);
    EXPECT_EQ(Names(*back.BlobColumns), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(back.Equals(*T->Columns));
    TBVXColumns copy(&Config, &Catalog);
    // Assign must leave the copy with a finished layout too, so its row length is ready without a
    // further call.
    copy.Assign(*T->Columns);
    EXPECT_EQ(copy.RowLength, 31);
}

}  // namespace
}  // namespace columns_test
}  // namespace dbengine
