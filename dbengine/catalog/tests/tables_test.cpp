// Tables: creation defaults and rounding setters, validation texts, lock
// regions, restructure bits, publishing, result indexes, foreign-key
// relations and the base-table images of every version.
#include "dbengine/catalog/tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbengine/catalog/tests/catalog_doubles.h"
#include "dbengine/foundation/common.h"

namespace dbengine {
namespace tables_test {
namespace {

using testing::CatalogFixture;
using testing::CatchEngineError;
using testing::FillStream;
using testing::ImageBytes;
using testing::kInteger;
using testing::kVarChar;

// These tests build base tables in a test catalog, change them through setters or direct field
// writes, and check sizes, texts, lock offsets, bits and stream images. The helpers add a column,
// a key and a foreign key. A column has to be in the table before a key can name it, and the
// target key has to exist before a foreign key can point to it. Fields written directly bypass the
// setters' rounding, which is how the validation cases get bad values into a table. Tables made
// with AddBaseTable belong to the catalog, while those declared locally stay outside its lists
// unless a test adds them.
class Tables : public CatalogFixture {
  protected:
    // Runs before each test, so the tests start at the current catalog version. Loading picks the
    // image layout by this number, and the test of older images overrides it.
    void SetUp() override { Catalog.Version = BVX_CATALOG_VERSION; }

    // A new column of Table.
    static TBVXColumn* AddColumn(TBVXVirtualTable* Table, const std::string& AName,
                                 int32_t DataType, int32_t Length = 0) {
        // The pointer keeps ownership until the list has accepted the column. If Add throws, the
        // column is still freed here; after Add, release gives it up without deleting it.
        std::unique_ptr<TBVXConfigObject> made = Table->Columns->NewItem();
        auto* column = static_cast<TBVXColumn*>(made.get());
        column->Name = AName;
        column->SetDataType(DataType);
        // A zero length means the caller gave none, so the column keeps what SetDataType left. The
        // length is set after the type.
        if (Length) column->SetLength(Length);
        Table->Columns->Add(column);
        made.release();
        return column;
    }

    // A new key constraint of Table over one column, with its index.
    static TBVXConstraint* AddKey(TBVXBaseTable* Table, const std::string& AName, int32_t Type,
                                  const std::string& ColumnName) {
        // The lookup goes by name, so the column must already be in the table.
        auto* column = static_cast<TBVXColumn*>(Table->Columns->FindByName(ColumnName, true));
        std::unique_ptr<TBVXConfigObject> made = Table->Constraints->NewItem();
        auto* constraint = static_cast<TBVXConstraint*>(made.get());
        constraint->Name = AName;
        constraint->SetConstraintType(Type);
        // The key column is put into the constraint before the constraint joins the table, so the
        // table's list receives a constraint that already has its column.
        std::unique_ptr<TBVXConfigObject> key = constraint->Columns->NewItem();
        static_cast<TBVXConstraintColumn*>(key.get())->SetColumn(column);
        constraint->Columns->Add(key.release());
        Table->Constraints->Add(made.release());
        return constraint;
    }

    // A foreign key of Table over ColumnName naming Key of Target; the key
    // records the foreign key as a source without a table.
    static TBVXConstraint* AddForeignKey(TBVXBaseTable* Table, const std::string& AName,
                                         const std::string& ColumnName, TBVXBaseTable* Target,
                                         TBVXConstraint* Key) {
        // Adding the constraint comes first because the source entry below copies its ID. The
        // foreign key joins Table before its target is set.
        TBVXConstraint* fk = AddKey(Table, AName, ctForeignKey, ColumnName);
        fk->TargetTableID = Target->ID;
        fk->SetTargetConstraint(Key);
        std::unique_ptr<TBVXConfigObject> source = Key->SourceConstraints->NewItem();
        auto* entry = static_cast<TBVXSourceConstraint*>(source.get());
        // Only the constraint ID is filled in. The entry's TableID stays unset so that
        // BindForeignKeys has something to complete.
        entry->ConstraintID = fk->ID;
        Key->SourceConstraints->Add(source.release());
        return fk;
    }
};

// The expected values here are the starting point of later tests: a page size of 4096 that a
// result index must raise, and a row size of 24 that real columns must exceed.
TEST_F(Tables, ANewTableHasTheDefaultStorage) {
    TBVXBaseTable* t = Catalog.AddBaseTable("T");
    EXPECT_EQ(t->GetTypeName(), "table");
    EXPECT_EQ(t->Version, 10000);
    EXPECT_EQ(t->IndexPageSize, 4096);
    EXPECT_EQ(t->BlobBlockSize, 512);
    EXPECT_EQ(t->PublishBlockSize, 512);
    EXPECT_EQ(t->MaxRowBufferSize, 32768);
    EXPECT_EQ(t->MaxIndexBufferSize, 65536);
    EXPECT_EQ(t->MaxBlobBufferSize, 32768);
    EXPECT_EQ(t->MaxPublishBufferSize, 32768);
    EXPECT_EQ(t->PublishCompression, 0);
    EXPECT_FALSE(t->Published);
    EXPECT_EQ(t->RowSize, 24);  // the 17-byte row header rounded up to 8
    EXPECT_EQ(dynamic_cast<TBVXTablePrivileges*>(t->Privileges.get()) != nullptr, true);
}

TEST_F(Tables, SettersRoundAndMarkChangesOnlyOnDifference) {
    TBVXBaseTable* t = Catalog.AddBaseTable("T");
    // Adding the table may itself have marked the catalog, so the flag is cleared to make sure
    // that only the setter can raise it.
    Catalog.Modified = false;
    // 100 is not a multiple of 8, so it is rounded up to 104. Passing 104 afterwards equals the
    // stored value and must leave the catalog unmarked.
    t->SetBlobBlockSize(100);
    EXPECT_EQ(t->BlobBlockSize, 104);
    EXPECT_TRUE(Catalog.Modified);
    Catalog.Modified = false;
    t->SetBlobBlockSize(104);
    EXPECT_FALSE(Catalog.Modified);
    // The buffer setters raise a value to its minimum instead of refusing it: 1000 becomes 4096
    // for rows and 8192 for indexes.
    t->SetMaxRowBufferSize(1000);
    EXPECT_EQ(t->MaxRowBufferSize, 4096);
    t->SetMaxIndexBufferSize(1000);
    EXPECT_EQ(t->MaxIndexBufferSize, 8192);
    t->SetMaxBlobBufferSize(1);
    EXPECT_EQ(t->MaxBlobBufferSize, 4096);
    // 4097 is kept as it is, which shows that buffer sizes have a lower limit but no rounding. The
    // block sizes below are rounded to 8, so 1025 gives 1032 and 65 gives 72.
    t->SetMaxPublishBufferSize(4097);
    EXPECT_EQ(t->MaxPublishBufferSize, 4097);
    t->SetIndexPageSize(1025);
    EXPECT_EQ(t->IndexPageSize, 1032);
    t->SetPublishBlockSize(65);
    EXPECT_EQ(t->PublishBlockSize, 72);
}

// Each case writes a bad value straight into a field, because a setter could round it to a legal
// one, and expects the full error text.
TEST_F(Tables, ValidationReportsTheFirstBrokenLimit) {
    struct Case {
        void (*Break)(TBVXBaseTable&);
        const char* Message;
    };
    // The values isolate one rule each: 1016 is a multiple of 8 but below 1024, 1028 is large
    // enough but not a multiple of 8, and 393224 is a multiple of 8 just above the maximum.
    const Case kCases[] = {
        {[](TBVXBaseTable& t) { t.IndexPageSize = 1016; },
         "The index page size is below the minimum of 1024"},
        {[](TBVXBaseTable& t) { t.IndexPageSize = 1028; },
         "The index page size must be a multiple of 8"},
        {[](TBVXBaseTable& t) { t.IndexPageSize = 393224; },
         "The index page size is above the maximum of 393216"},
        {[](TBVXBaseTable& t) { t.IndexPageSize = 1048576; },
         "The index page size is above the maximum of 393216"},
        {[](TBVXBaseTable& t) {
             // Two limits are broken at once. The message must name the index page size, so that
             // check has to come before the one for the BLOB block size.
             t.IndexPageSize = 1000;
             t.BlobBlockSize = 8;
         },
         "The index page size is below the minimum of 1024"},
        {[](TBVXBaseTable& t) { t.BlobBlockSize = 56; },
         "The BLOB block size is below the minimum of 64"},
        {[](TBVXBaseTable& t) { t.BlobBlockSize = 66; },
         "The BLOB block size must be a multiple of 8"},
        {[](TBVXBaseTable& t) { t.PublishBlockSize = 8; },
         "The published updates log block size is below the minimum of 64"},
        {[](TBVXBaseTable& t) { t.PublishBlockSize = 65; },
         "The published updates log block size must be a multiple of 8"},
        {[](TBVXBaseTable& t) { t.MaxRowBufferSize = 4095; },
         "The row buffer size is below the minimum of 4096"},
        {[](TBVXBaseTable& t) { t.MaxIndexBufferSize = 8191; },
         "The index buffer size is below the minimum of 8192"},
        {[](TBVXBaseTable& t) { t.MaxBlobBufferSize = 10; },
         "The BLOB buffer size is below the minimum of 4096"},
        {[](TBVXBaseTable& t) { t.MaxPublishBufferSize = 10; },
         "The published updates log buffer size is below the minimum of 4096"},
        {[](TBVXBaseTable& t) { t.PublishCompression = 10; }, "The compression 10 is invalid"},
        {[](TBVXBaseTable& t) { t.PublishCompression = -1; }, "The compression -1 is invalid"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Message);
        // A fresh table per case keeps one broken value from reaching the next. The null last
        // argument leaves the table without a schema, and the expected text accordingly has no
        // schema part.
        TBVXBaseTable table(&Config, &Catalog, nullptr);
        table.Name = "T";
        c.Break(table);
        EXPECT_EQ(std::string(CatchEngineError([&] { table.Validate(); }).what()),
                  std::string("Brevantix Error #100 There is an error in the metadata for the "
                              "table T (") +
                      c.Message + ")");
    }
}

// The maximum is inclusive: 393216 passes, while 393224, the next multiple of 8, is refused in the
// test above. Validation must also leave the value unchanged.
TEST_F(Tables, ValidationAcceptsTheLargestIndexPageSize) {
    TBVXBaseTable table(&Config, &Catalog, nullptr);
    table.Name = "T";
    table.IndexPageSize = 393216;
    EXPECT_NO_THROW(table.Validate());
    EXPECT_EQ(table.IndexPageSize, 393216);
}

TEST_F(Tables, ValidationSetsTheRowSize) {
    TBVXBaseTable* t = Catalog.AddBaseTable("T");
    AddColumn(t, "a", kInteger);
    AddColumn(t, "b", kVarChar, 10);
    // Validate derives the row size from the columns' row length, rounded up to a multiple of 8.
    // The check against 24 proves that the size has moved on from that of a table without columns.
    t->Validate();
    EXPECT_EQ(t->RowSize, RoundUpToMultiple(t->Columns->RowLength, 8));
    EXPECT_GT(t->RowSize, 24);
}

// Lock numbers count from 1, so number 3 takes the third slot of a region, two slots past its
// base. Kinds 1 and 2 share a region of 4096-byte slots, as do 3 and 4, while kind 5 takes a
// single byte per table: 16789505 + 2 = 16789507.
TEST_F(Tables, LockRegionsFollowTheLockNumber) {
    TBVXBaseTable* t = Catalog.AddBaseTable("T");
    t->LockNumber = 3;
    EXPECT_EQ(t->LockOffset(1), 12289 + 2 * 4096);
    EXPECT_EQ(t->LockOffset(2), 12289 + 2 * 4096);
    EXPECT_EQ(t->LockOffset(3), 16793601 + 2 * 4096);
    EXPECT_EQ(t->LockOffset(4), 16793601 + 2 * 4096);
    EXPECT_EQ(t->LockOffset(5), 16789505 + 2);
    // A kind outside 1 to 5 gives offset 0, and likewise length 0 below, instead of an error.
    EXPECT_EQ(t->LockOffset(6), 0);
    EXPECT_EQ(t->LockLength(1), 4096);
    EXPECT_EQ(t->LockLength(4), 4096);
    EXPECT_EQ(t->LockLength(5), 1);
    EXPECT_EQ(t->LockLength(0), 0);
    // With 4096 slots the regions meet without overlapping. The first ends at 12289 + 4096 * 4096
    // = 16789505, where the single bytes begin, and the last of those lies at 16789505 + 4095 =
    // 16793600.
    t->LockNumber = 4096;  // the last transaction byte lies below the read region
    EXPECT_EQ(t->LockOffset(5) + 1, 16793601);
}

TEST_F(Tables, StorageChangesGiveRestructureBits) {
    struct Case {
        void (*Change)(TBVXBaseTable&);
        int32_t Bits;
    };
    // Bit 1 accompanies each difference here, and a further bit tells which part changed: 4 for
    // BLOB blocks, 16 for index pages, 32 for the publish block size or compression. Several
    // changes combine, as in 1 | 4 | 16 = 21.
    const Case kCases[] = {
        {[](TBVXBaseTable&) {}, 0},
        {[](TBVXBaseTable& t) { t.BlobBlockSize = 1024; }, 1 | 4},
        {[](TBVXBaseTable& t) { t.IndexPageSize = 8192; }, 1 | 16},
        {[](TBVXBaseTable& t) { t.PublishBlockSize = 1024; }, 1 | 32},
        {[](TBVXBaseTable& t) { t.PublishCompression = 5; }, 1 | 32},
        {[](TBVXBaseTable& t) {
             t.IndexPageSize = 8192;
             t.BlobBlockSize = 1024;
         },
         1 | 4 | 16},
        {[](TBVXBaseTable& t) {
             // A change of encryption gives 1 | 2 = 3 and takes the place of the finer bits: the
             // index page size differs as well, yet 16 is not reported.
             t.Encrypted = true;
             t.IndexPageSize = 8192;
         },
         3},
    };
    // One table with default storage is the old side of each comparison, so a case differs from it
    // only in what its lambda changes.
    TBVXBaseTable old(&Config, &Catalog, nullptr);
    for (const Case& c : kCases) {
        TBVXBaseTable changed(&Config, &Catalog, nullptr);
        c.Change(changed);
        EXPECT_EQ(changed.CompareStorage(old), c.Bits);
    }
}

TEST_F(Tables, PublishingFillsAndClearsItsStampAndChangesTheStructureID) {
    TBVXBaseTable* t = Catalog.AddBaseTable("T");
    AddColumn(t, "a", kInteger);
    // The ID is calculated before publishing so that the end of the test can compare against it.
    // Once publishing is off again the same value must return, so the ID has to follow from the
    // table's definition and not from how often it was recalculated.
    t->UpdateStructureID();
    const uint32_t plain = t->StructureID;
    t->SetPublished(true);
    EXPECT_GT(t->PublishedOn, 0);
    // The length is 32 hexadecimal digits, 4 hyphens and 2 braces.
    EXPECT_EQ(t->PublishID.size(), 38u);  // {8-4-4-4-12}
    const std::string first = t->PublishID;
    t->UpdateStructureID();
    EXPECT_NE(t->StructureID, plain);
    // Gives a new publish ID while the table stays published.
    t->RefreshPublishID();
    EXPECT_NE(t->PublishID, first);
    t->SetPublished(false);
    EXPECT_EQ(t->PublishedOn, 0);
    EXPECT_EQ(t->PublishID, "");
    t->UpdateStructureID();
    EXPECT_EQ(t->StructureID, plain);
}

TEST_F(Tables, TheRowIDPrimaryKeyComesAndGoes) {
    TBVXBaseTable* t = Catalog.AddBaseTable("T");
    t->AddRowIDColumn();
    AddColumn(t, "a", kInteger);
    // With the row ID column present and no primary key yet, this adds a hidden constraint
    // together with its index. The checks below follow the link between the two in both
    // directions.
    t->EnsurePrimaryKey();
    ASSERT_EQ(t->Constraints->Count, 1);
    ASSERT_EQ(t->Indexes->Count, 1);
    TBVXConstraint* key = t->Constraints->GetItem(0);
    EXPECT_EQ(key->Name, "__PrimaryKey");
    EXPECT_TRUE(key->Hidden);
    EXPECT_EQ(key->GetIndex(), t->Indexes->GetItem(0));
    EXPECT_EQ(t->Indexes->GetItem(0)->GetConstraint(), key);
    EXPECT_EQ(key->Columns->GetItem(0)->GetColumn()->Name, "__RowID");
    t->EnsurePrimaryKey();  // a key exists: nothing more
    EXPECT_EQ(t->Constraints->Count, 1);
    // Removal takes the index along with the constraint. The result tells whether there was
    // anything to remove, so the second call returns false.
    EXPECT_TRUE(t->RemoveRowIDPrimaryKey(false));
    EXPECT_EQ(t->Constraints->Count, 0);
    EXPECT_EQ(t->Indexes->Count, 0);
    EXPECT_FALSE(t->RemoveRowIDPrimaryKey(false));
}

// A DISTINCT result over a VarChar(1024) key: the key size alone (4 KiB page)
// leaves the index's minimum page above the page size.
TEST_F(Tables, AResultIndexRaisesThePageSizeToItsMinimumPage) {
    TBVXBaseTable* t = Catalog.AddBaseTable("Result");
    t->SetTemporary(true);
    t->AddRowIDColumn();
    TBVXColumn* text = AddColumn(t, "Text", kVarChar, 1024);
    std::unique_ptr<TBVXConfigObject> made = t->Indexes->NewItem();
    auto* index = static_cast<TBVXIndex*>(made.get());
    index->Name = "__Distinct";
    std::unique_ptr<TBVXConfigObject> key = index->Columns->NewItem();
    static_cast<TBVXIndexColumn*>(key.get())->SetColumn(text);
    index->Columns->Add(key.release());
    // The default page size is 4096, so without this condition the test would show no raise. It
    // stands before the release, so a failure here still frees the index.
    ASSERT_GT(index->Columns->MinimumPageSize, 4096);
    t->AddResultIndex(index);
    // The table has taken over the index by now, so the pointer lets go without deleting it.
    made.release();
    // The page size becomes the minimum rounded up to a multiple of 4096; a minimum of 5000, for
    // example, would give 8192. The Validate call that follows must accept the result without
    // throwing.
    EXPECT_EQ(t->IndexPageSize, RoundUpToMultiple(index->Columns->MinimumPageSize, 4096));
    t->Validate();
}

TEST_F(Tables, ForeignKeysBindAndRelatedTablesComeInLockOrder) {
    TBVXBaseTable* a = Catalog.AddBaseTable("A");
    TBVXBaseTable* b = Catalog.AddBaseTable("B");
    TBVXBaseTable* c = Catalog.AddBaseTable("C");
    // The lock numbers differ from the order of creation on purpose, so that a list sorted by lock
    // number can be told from one in creation order.
    a->LockNumber = 3;
    b->LockNumber = 1;
    c->LockNumber = 2;
    for (TBVXBaseTable* t : {a, b, c}) {
        AddColumn(t, "id", kInteger);
        AddColumn(t, "ref", kInteger);
    }
    TBVXConstraint* aKey = AddKey(a, "PK_A", ctPrimaryKey, "id");
    TBVXConstraint* bFk = AddForeignKey(b, "FK_B", "ref", a, aKey);
    TBVXConstraint* cFk = AddForeignKey(c, "FK_C", "ref", a, aKey);
    // Binding fills in the table of source entries that have none. Because b binds first, both
    // entries receive its ID, and the later call for c leaves them alone.
    b->BindForeignKeys();
    c->BindForeignKeys();
    EXPECT_EQ(aKey->SourceConstraints->GetItem(0)->TableID, b->ID);
    EXPECT_EQ(aKey->SourceConstraints->GetItem(1)->TableID, b->ID);  // the first binder wins
    EXPECT_EQ(bFk->GetTargetTable(), a);
    EXPECT_EQ(cFk->GetTargetTable(), a);

    // The second entry is set to c by hand, so that a has two different source tables to collect.
    aKey->SourceConstraints->GetItem(1)->TableID = c->ID;
    // The list covers both directions: a gets the tables that refer to it, b with lock number 1
    // before c with 2, while c further down gets the table it refers to. IsReferenced counts
    // incoming references only, so it is false for c.
    a->BuildReferencedTables();
    EXPECT_TRUE(a->IsReferenced);
    ASSERT_EQ(a->ReferencedTables->Count, 2);
    EXPECT_EQ(a->ReferencedTables->GetItem(0), b);
    EXPECT_EQ(a->ReferencedTables->GetItem(1), c);
    c->BuildReferencedTables();
    EXPECT_FALSE(c->IsReferenced);
    ASSERT_EQ(c->ReferencedTables->Count, 1);
    EXPECT_EQ(c->ReferencedTables->GetItem(0), a);
    EXPECT_TRUE(c->References(*a));
    EXPECT_FALSE(a->References(*c));

    // Detaching removes c's entry from the key in a and marks a as changed. The mark outlasts
    // ClearReferencedTables and is reset by ClearDependencies.
    c->DetachForeignKeys();
    EXPECT_TRUE(a->ReferencedByChanged);
    EXPECT_EQ(aKey->SourceConstraints->Count, 1);
    a->ClearReferencedTables();
    EXPECT_EQ(a->ReferencedTables->Count, 0);
    a->ClearDependencies();
    EXPECT_FALSE(a->ReferencedByChanged);
}

TEST_F(Tables, ASelfReferenceTakesTheTableIDOnValidation) {
    TBVXBaseTable table(&Config, &Catalog, nullptr);
    table.Name = "Tree";
    AddColumn(&table, "id", kInteger);
    AddColumn(&table, "parent", kInteger);
    TBVXConstraint* key = AddKey(&table, "PK", ctPrimaryKey, "id");
    // AddKey is used instead of AddForeignKey so that the target table stays unset. The table is
    // not in the catalog yet and has no ID that could be stored.
    TBVXConstraint* fk = AddKey(&table, "FK", ctForeignKey, "parent");
    std::unique_ptr<TBVXConfigObject> source = key->SourceConstraints->NewItem();
    static_cast<TBVXSourceConstraint*>(source.get())->ConstraintID = fk->ID;
    key->SourceConstraints->Add(source.release());
    // Once the ID is assigned, validation writes it into both open places: the foreign key's
    // target and the key's source entry.
    Catalog.BaseTables->Add(&table);  // assigns the ID, then validates
    EXPECT_EQ(fk->TargetTableID, table.ID);
    EXPECT_EQ(key->SourceConstraints->GetItem(0)->TableID, table.ID);
    table.BuildReferencedTables();
    ASSERT_EQ(table.ReferencedTables->Count, 1);  // itself, once
    EXPECT_EQ(table.ReferencedTables->GetItem(0), &table);
    // The table is a local variable, so it must leave the catalog's list before it goes out of
    // scope.
    Catalog.BaseTables->Extract(&table);
}

TEST_F(Tables, CandidateKeysMatchByColumnAndType) {
    TBVXBaseTable* t = Catalog.AddBaseTable("T");
    AddColumn(t, "id", kInteger);
    AddColumn(t, "code", kInteger);
    TBVXConstraint* unique = AddKey(t, "U_Code", ctUnique, "code");
    TBVXConstraint* fk = AddKey(t, "FK", ctForeignKey, "id");
    std::unique_ptr<TBVXConfigObject> target = fk->TargetColumns->NewItem();
    static_cast<TBVXTargetTableColumn*>(target.get())
        ->SetColumn(static_cast<TBVXColumn*>(t->Columns->FindByName("code", true)));
    fk->TargetColumns->Add(target.release());
    fk->TargetTableID = t->ID;
    // The unique constraint covers the same column as the target list, so it qualifies as the key
    // to refer to.
    EXPECT_EQ(t->FindCandidateKey(*fk->TargetColumns), unique);
    // Now the target is the id column. Its only constraint is the foreign key itself, which does
    // not count as a candidate, so the search must fail with the column named in brackets.
    static_cast<TBVXTargetTableColumn*>(fk->TargetColumns->GetItem(0))
        ->SetColumn(static_cast<TBVXColumn*>(t->Columns->FindByName("id", true)));
    EXPECT_EQ(
        std::string(CatchEngineError([&] { t->FindCandidateKey(*fk->TargetColumns); }).what()),
        "Brevantix Error #100 There is an error in the metadata for the table T in the schema "
        "Default (No candidate keys exist in the T table for the foreign key columns [id])");
}

TEST_F(Tables, ImagesRoundTrip) {
    TBVXBaseTable* t = Catalog.AddBaseTable("T");
    AddColumn(t, "a", kInteger);
    // The values set from here on differ from those of a new table, so a field lost on the way
    // through the stream would show up in the comparison.
    t->LockNumber = 7;
    t->SetVersion(12345);
    t->SetPublished(true);
    t->SetPublishColumns(1);
    t->SetBlobBlockSize(256);
    TBVXMemoryStream stream;
    t->SaveToStream(stream, false);
    // Writing leaves the position at the end, so it goes back to the start for reading. After
    // loading it must equal the size again, which proves that the reader consumed exactly what was
    // written.
    stream.SetPosition(0);
    TBVXBaseTable copy(&Config, &Catalog, nullptr);
    copy.LoadFromStream(stream);
    EXPECT_EQ(stream.GetPosition(), stream.Size());
    EXPECT_TRUE(copy.Equals(*t));
    EXPECT_EQ(copy.Version, 12345);
    EXPECT_EQ(copy.PublishColumns, 1);
    EXPECT_EQ(copy.LockNumber, 7);
}

// Images written from the layouts of 2.03 (the version inside the base-table
// part, no PublishColumns) and of 1.02 (triggers inside the base-table part,
// no buffer sizes, nothing of publishing).
TEST_F(Tables, OlderImagesRead) {
    // The fields must be appended in exactly the order the reader expects, since the image carries
    // no field names. Distinct values such as 9, 77 and 1024 make a shifted read visible in the
    // checks.
    ImageBytes v203;
    v203.Base(5, "T").Str("Administrator").I32(0);  // owner, no grants
    v203.I32(0).I32(0).I32(0).I32(9);               // columns, indexes, triggers, lock number
    v203.I32(77).I64(30000).Bool(true).I32(24).I32(8192).I32(1024).I32(128);
    v203.I32(0);  // constraints
    v203.I32(4096).I32(8192).I32(4096);
    v203.I32(16384).I32(3).Bool(true).I64(123456789).Str("{ID}");
    {
        // The version must be set before loading because it selects the layout: 20300 stands for
        // 2.03 and 10200 for 1.02.
        Catalog.Version = 20300;
        TBVXMemoryStream stream;
        FillStream(stream, v203.B);
        TBVXBaseTable t(&Config, &Catalog, nullptr);
        t.LoadFromStream(stream);
        EXPECT_EQ(stream.GetPosition(), stream.Size());
        EXPECT_EQ(t.ID, 5);
        EXPECT_EQ(t.LockNumber, 9);
        EXPECT_EQ(t.StructureID, 77u);
        EXPECT_EQ(t.Version, 30000);
        EXPECT_TRUE(t.Encrypted);
        EXPECT_EQ(t.IndexPageSize, 8192);
        EXPECT_EQ(t.BlobBlockSize, 1024);
        EXPECT_EQ(t.PublishBlockSize, 128);
        EXPECT_EQ(t.MaxRowBufferSize, 4096);
        EXPECT_EQ(t.MaxPublishBufferSize, 16384);
        EXPECT_EQ(t.PublishCompression, 3);
        EXPECT_TRUE(t.Published);
        EXPECT_EQ(t.PublishedOn, 123456789);
        EXPECT_EQ(t.PublishID, "{ID}");
        // This layout has no such field, so the table keeps 0 instead of reading past its image.
        EXPECT_EQ(t.PublishColumns, 0);
    }
    ImageBytes v102;
    v102.Base(5, "T").I32(Config.AdministratorUser->ID).I32(0);  // owner by ID before 2.00
    v102.I32(0).I32(0).I32(9);                                   // columns, indexes, lock number
    v102.I32(77).I64(20000).Bool(false).I32(24).I32(4096).I32(512);
    v102.I32(0).I32(0);  // constraints, triggers
    {
        Catalog.Version = 10200;
        TBVXMemoryStream stream;
        FillStream(stream, v102.B);
        TBVXBaseTable t(&Config, &Catalog, nullptr);
        t.LoadFromStream(stream);
        EXPECT_EQ(stream.GetPosition(), stream.Size());
        // The table version comes from the image, whereas the publish block size and row buffer
        // size below are absent from it and keep the defaults of a new table, 512 and 32768.
        EXPECT_EQ(t.Version, 20000);
        EXPECT_EQ(t.LockNumber, 9);
        EXPECT_EQ(t.PublishBlockSize, 512);
        EXPECT_EQ(t.MaxRowBufferSize, 32768);
        EXPECT_FALSE(t.Published);
    }
}

TEST_F(Tables, TableListsNameTheirKinds) {
    TBVXBaseTable* t = Catalog.AddBaseTable("T");
    EXPECT_EQ(TBVXBaseTables::GetSystemTableName(), "Tables");
    EXPECT_EQ(TBVXTemporaryTables::GetSystemTableName(), "TemporaryTables");
    EXPECT_EQ(TBVXTablePrivileges::GetSystemTableName(), "TablePrivileges");
    TBVXTemporaryTables temporary(&Config, &Catalog);
    EXPECT_EQ(temporary.GetTypeName(), "temporary table");
    TBVXVirtualTables all(&Config, &Catalog);
    // The limit of 4096 tables agrees with the lock layout, where 4096 slots fill the first region
    // exactly.
    EXPECT_EQ(all.MaxCount(), 4096);
    all.Add(t);
    EXPECT_EQ(all.GetItem(0), t);
    t->SetTemporary(true);
    EXPECT_EQ(t->GetTypeName(), "temporary table");
    // A working copy reports itself as a plain table even while it is temporary. Both flags are
    // put back at the end, so the catalog gets its table back as it was.
    t->WorkingCopy = true;
    EXPECT_EQ(t->GetTypeName(), "table");
    t->WorkingCopy = false;
    t->SetTemporary(false);
}

}  // namespace
}  // namespace tables_test
}  // namespace dbengine
