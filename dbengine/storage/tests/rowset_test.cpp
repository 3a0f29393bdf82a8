// The rows file on disk: its header, row blocks written, freed and reused,
// identity values, the navigator's walks and FindRow, row locks across
// sessions and processes, and verification with repair.
#include "dbengine/storage/rowset.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/privileges.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/common.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/sql/exprtree.h"
#include "dbengine/storage/blobfile.h"
#include "dbengine/storage/tests/storage_fixture.h"
#include "tests/support/dbengine_row_doubles.h"
#include "tests/support/dbengine_rows_table.h"
#include "tests/support/dbengine_spill_floor.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace rowset_test {
namespace {

using testing::AddTableColumn;
using testing::LayOutTable;
using testing::OpenRowsFile;
using testing::TNamedTempFolder;
using testing::TTestLocalSession;
using testing::TTestRowsTable;
using testing::TTestRowValues;
using testing::TTestTableManager;

// Disk files whose rows files may grow to a chosen size only.
class TSmallRowsFileManager : public TBVXOSFileManager {
  public:
    TSmallRowsFileManager(TBVXEnvironment* Environment, int64_t ALimit)
        : TBVXOSFileManager(Environment), Limit(ALimit) {}
    int64_t GetMaxRowFileSize() override { return Limit; }
    int64_t Limit;
};

std::vector<uint8_t> ReadDiskFile(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

int32_t Int32At(const std::vector<uint8_t>& B, size_t At) {
    return static_cast<int32_t>(
        static_cast<uint32_t>(B[At]) | (static_cast<uint32_t>(B[At + 1]) << 8) |
        (static_cast<uint32_t>(B[At + 2]) << 16) | (static_cast<uint32_t>(B[At + 3]) << 24));
}

// The table Orders (__RowID, Code identity from 100 by 5, Name Char(12),
// Notes CLOB) with its rows file open in a temporary folder.
class RowsFile : public ::testing::Test, public TTestRowsTable {
  protected:
    RowsFile()
        : TTestRowsTable("rowset", "Orders",
                         {{"Code", DATATYPE_INTEGER, 0, 0, true, 100, 5},
                          {"Name", DATATYPE_CHAR, 12},
                          {"Notes", DATATYPE_LOB, 0, SUBTYPE_CLOB}}) {}

    TBVXColumn* Code = nullptr;
    std::unique_ptr<TBVXRowsetManager> Rows;
    std::unique_ptr<TBVXRowsetNavigator> Nav;
    TBVXMemoryStream Image;
    std::unique_ptr<TTestRowValues> Row;
    // Off inside a transaction, which writes only when it commits.
    bool WriteEachChange = true;

    void SetUp() override {
        ASSERT_FALSE(Folder.Path.empty());
        Table.StructureID = 77;
        Code = Table.Columns->GetItem(1);
        Manager->ChangeCheck = [this] {
            return Rows && Rows->IsOpen() && Rows->CheckChangeCounter();
        };
        Rows = OpenRowsFile(*Manager);
        Nav = std::make_unique<TBVXRowsetNavigator>(Rows.get());
        Row = std::make_unique<TTestRowValues>(Table.Columns.get());
        Image.SetSize(Table.RowSize);
        Row->SetRowStream(&Image);
        Row->SetAllNull();
    }

    void TearDown() override {
        Nav.reset();
        if (Rows) Rows->Close();
    }

    // Inserts a row with the next row ID and version and writes the file;
    // answers the row number.
    int32_t Insert(int32_t CodeValue, const std::string& Name, int32_t Blob = 0) {
        Row->SetAllNull();
        Row->RowValue(0)->SetAsInteger(Rows->NextRowID());
        Row->RowValue(1)->SetAsInteger(CodeValue);
        Row->RowValue(2)->SetAsString(Name);
        if (Blob) {
            Row->RowValue(3)->SetBlobBlock(Blob);
            Row->RowValue(3)->SetBlobLength(10);
        }
        int32_t counter = 0;
        int32_t number = 0;
        Nav->InsertRow(Rows->NextRowVersion(), *Row, counter, number);
        EXPECT_EQ(counter, 1);
        if (WriteEachChange) Rows->WriteHeader(true);
        return number;
    }

    // Row Number with Code = Number and Name; the file is written when each
    // change is.
    void Update(int32_t Number, const std::string& Name) {
        Row->SetAllNull();
        Row->RowValue(0)->SetAsInteger(Number);
        Row->RowValue(1)->SetAsInteger(Number);
        Row->RowValue(2)->SetAsString(Name);
        int32_t counter = 0;
        Nav->UpdateRow(*Row, Number, counter);
        if (WriteEachChange) Rows->WriteHeader(true);
    }

    // The same change written by another session's manager of the file.
    void UpdateInAnotherSession(int32_t Number, const std::string& Name) {
        TTestTableManager otherManager(*Session, Database, Table, Engine->OSFileManager.get(),
                                       Folder.Path);
        TBVXRowsetManager other(&otherManager);
        other.InitHeader();
        other.Open();
        TBVXRowsetNavigator otherNav(&other);
        Row->SetAllNull();
        Row->RowValue(0)->SetAsInteger(Number);
        Row->RowValue(1)->SetAsInteger(Number);
        Row->RowValue(2)->SetAsString(Name);
        int32_t counter = 0;
        otherNav.UpdateRow(*Row, Number, counter);
        other.WriteHeader(true);
        other.Close();
    }

    void Delete(int32_t Number) {
        int32_t counter = 0;
        Nav->DeleteRow(Number, counter);
        if (WriteEachChange) Rows->WriteHeader(true);
    }

    // The block's header and row as stored: status, version, counter, row ID.
    struct TStored {
        int32_t Status, Version, Counter, RowID, Link;
        bool operator==(const TStored&) const = default;
    };
    TStored Stored(int32_t Number) {
        bool retry = false;
        TBVXRowsetRow* row = Rows->GetRow(Number, false, retry, 1, BVX_READ_NONE);
        EXPECT_NE(row, nullptr);
        TStored s{row->Status(), row->RowVersion(), row->UpdateCounter(), row->GetRowID(),
                  row->Link};
        Rows->ReleaseBlock(row);
        return s;
    }

    // The free list from its head, stopping at a block seen twice.
    std::vector<int32_t> FreeList() {
        std::vector<int32_t> list;
        std::set<int32_t> seen;
        for (int32_t b = Rows->FreeListHead;
             b >= 1 && b <= Rows->GetBlockCount() && seen.insert(b).second; b = Stored(b).Link)
            list.push_back(b);
        return list;
    }

    // The current row: its number and the Code and Name values.
    std::string Current() {
        if (Nav->GetRowNumber() == 0) return "none";
        TBVXRowValues& v = *Nav->CurrentValues;
        return std::to_string(Nav->GetRowNumber()) + ":" + v.RowValue(1)->GetAsString() + ":" +
               v.RowValue(2)->GetAsString() + (Nav->FBOF ? " BOF" : "") + (Nav->FEOF ? " EOF" : "");
    }

    std::string Finding(const std::string& Detail, bool Fixed) {
        return "Verification error for the Orders table file " + Rows->GetFileName() + " (" +
               Detail + ") - " + (Fixed ? "Fixed" : "Not Fixed");
    }

    // Rows 1 to Count named "r<number>", written in one transaction.
    void InsertCommitted(int32_t Count) {
        WriteEachChange = false;
        Rows->StartTransaction();
        for (int32_t i = 1; i <= Count; ++i) Insert(i, "r" + std::to_string(i));
        Rows->CommitTransaction(true, true);
        WriteEachChange = true;
    }

    // The table made again, empty and enciphered.
    void MakeEncrypted() {
        Nav.reset();
        Rows->Close();
        Rows->DeleteFile();
        Rows.reset();
        Manager.reset();
        Table.Encrypted = true;
        Engine->Settings->SetEncryptionPassword("tidewater");
        Session = nullptr;  // the session copies the settings when made
        Session = std::make_unique<TTestLocalSession>(Engine.get());
        Manager = std::make_unique<TTestTableManager>(*Session, Database, Table,
                                                      Engine->OSFileManager.get(), Folder.Path);
        Manager->ChangeCheck = [this] {
            return Rows && Rows->IsOpen() && Rows->CheckChangeCounter();
        };
        Rows = OpenRowsFile(*Manager);
        Nav = std::make_unique<TBVXRowsetNavigator>(Rows.get());
    }

    // Writes a changed block through the cache (the damage under test).
    template <class F>
    void Damage(int32_t Number, F Change) {
        bool retry = false;
        TBVXRowsetRow* row = Rows->GetRow(Number, false, retry, 1, BVX_READ_NONE);
        ASSERT_NE(row, nullptr);
        Change(*row);
        row->Modified = true;
        Rows->ReleaseBlock(row);
        Rows->HeaderModified = true;
        Rows->WriteHeader(true);
    }
};

TEST_F(RowsFile, ANewFileHoldsItsCountersAndIdentitySeedsAfterTheCommonFields) {
    // 4 columns: 75 + 16 = 91 bytes, rounded up to 96.
    EXPECT_EQ(Rows->GetHeaderSize(), 96);
    EXPECT_EQ(Rows->GetDataStart(), 16384);
    Table.System = true;
    EXPECT_EQ(Rows->GetDataStart(), 1024);
    Table.System = false;
    EXPECT_EQ(Rows->GetBlockSize(), Table.RowSize);
    EXPECT_EQ(Rows->GetBufferCount(), std::max(Table.MaxRowBufferSize / Table.RowSize, 256));
    std::string noun;
    Rows->GetBlockNoun(noun);
    EXPECT_EQ(noun, "row");
    EXPECT_EQ(Rows->GetFileName(), Folder.Path + "Orders.BVXTbl");
    const std::vector<uint8_t> bytes = ReadDiskFile(Rows->GetFileName());
    ASSERT_EQ(bytes.size(), 96u);
    const std::vector<uint8_t> counters(bytes.begin() + 54, bytes.begin() + 67);
    EXPECT_EQ(counters, std::vector<uint8_t>(13, 0));  // row count, last ID, last version, reserved
    // The last-write stamp is now's timestamp: day number x 86,400,000 + ms.
    const int64_t stamp = static_cast<int64_t>(static_cast<uint32_t>(Int32At(bytes, 67))) |
                          (static_cast<int64_t>(Int32At(bytes, 71)) << 32);
    EXPECT_EQ(stamp, Rows->LastWriteTimestamp);
    EXPECT_GT(stamp, int64_t{730000} * 86400000);
    // Code's counter stands one step (5) before its seed (100), the first
    // value it gives; the other columns are no identity columns.
    const std::vector<uint8_t> identity(bytes.begin() + 75, bytes.begin() + 91);
    EXPECT_EQ(identity, (std::vector<uint8_t>{0, 0, 0, 0, 95, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(RowsFile, RowsAreWrittenFreedAndTheirBlocksReusedWithANewVersion) {
    EXPECT_EQ(Insert(7, "first", 40), 1);
    EXPECT_EQ(Insert(8, "second"), 2);
    EXPECT_EQ(Insert(9, "third"), 3);
    EXPECT_EQ(Rows->RowCount(), 3);
    EXPECT_EQ(Rows->LastRowID(), 3);
    EXPECT_EQ(Rows->LastRowVersion(), 3);
    EXPECT_EQ(Stored(1), (TStored{0, 1, 1, 1, 0}));
    // An appended row starts chains of its own: the reference it brought is gone.
    EXPECT_EQ(Row->RowValue(3)->GetBlobBlock(), 0);

    // An update keeps the version and advances the counter; row 1 gets the
    // chain at BLOB block 40.
    int32_t counter = 0;
    for (int32_t number : {2, 1}) {
        Row->SetAllNull();
        Row->RowValue(0)->SetAsInteger(number);
        Row->RowValue(1)->SetAsInteger(number * 40);
        Row->RowValue(2)->SetAsString("changed");
        if (number == 1) Row->RowValue(3)->SetBlobBlock(40);
        Nav->UpdateRow(*Row, number, counter);
        EXPECT_EQ(counter, 2);
        EXPECT_EQ(Row->RowVersion, number);
    }
    Rows->WriteHeader(true);
    EXPECT_EQ(Stored(2), (TStored{0, 2, 2, 2, 0}));

    // Deleting row 1 frees its block and keeps its image and BLOB reference.
    Nav->DeleteRow(1, counter);
    EXPECT_EQ(counter, 3);
    Rows->WriteHeader(true);
    EXPECT_EQ(Stored(1), (TStored{1, 1, 3, 1, 0}));
    EXPECT_EQ(Rows->FreeListHead, 1);
    EXPECT_EQ(Rows->RowCount(), 2);

    // The next insert reuses block 1 with a higher version and the old chain.
    Row->SetAllNull();
    Row->RowValue(0)->SetAsInteger(Rows->NextRowID());
    Row->RowValue(1)->SetAsInteger(10);
    Row->RowValue(3)->SetBlobBlock(0);
    int32_t number = 0;
    Nav->InsertRow(Rows->NextRowVersion(), *Row, counter, number);
    Rows->WriteHeader(true);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(counter, 1);  // a new incarnation of the block
    EXPECT_EQ(Row->RowValue(3)->GetBlobBlock(), 40);
    EXPECT_EQ(Stored(1), (TStored{0, 4, 1, 4, 0}));
    EXPECT_EQ(Rows->FreeListHead, 0);
    EXPECT_EQ(Rows->GetBlockCount(), 3);
    EXPECT_EQ(Rows->RowCount(), 3);

    EXPECT_EQ(Insert(11, "fourth", 55), 4);
    bool restart = false;
    ASSERT_TRUE(Nav->SetToRow(1, restart));
    EXPECT_EQ(Nav->CurrentValues->RowValue(3)->GetBlobBlock(), 40);
    ASSERT_TRUE(Nav->SetToRow(4, restart));
    EXPECT_EQ(Nav->CurrentValues->RowValue(3)->GetBlobBlock(), 0);

    // Everything is on disk: a fresh manager reads the same.
    Nav.reset();
    Rows->Close();
    auto again = OpenRowsFile(*Manager);
    EXPECT_EQ(again->RowCount(), 4);
    EXPECT_EQ(again->LastRowID(), 5);
    EXPECT_EQ(again->LastRowVersion(), 5);
    EXPECT_EQ(again->GetBlockCount(), 4);
    TBVXRowsetNavigator walk(again.get());
    std::vector<std::string> seen;
    for (bool more = walk.First(restart); more; walk.Next(restart), more = !walk.FEOF)
        seen.push_back(std::to_string(walk.GetRowNumber()) + "=" +
                       walk.CurrentValues->RowValue(1)->GetAsString());
    EXPECT_EQ(seen, (std::vector<std::string>{"1=10", "2=80", "3=9", "4=11"}));
    again->Close();
}

TEST_F(RowsFile, RowVersionsGrowAcrossEmpty) {
    Insert(1, "a");
    Insert(2, "b");
    EXPECT_EQ(Rows->LastRowVersion(), 2);
    Rows->Empty();
    Rows->WriteHeader(true);
    EXPECT_EQ(ReadDiskFile(Rows->GetFileName()).size(), 16384u);
    EXPECT_EQ(Rows->RowCount(), 0);
    EXPECT_EQ(Rows->LastRowID(), 0);
    EXPECT_EQ(Insert(3, "c"), 1);
    EXPECT_EQ(Stored(1).Version, 3);
}

TEST_F(RowsFile, RowsOfAnEncryptedTableAreEncipheredOnDiskAndReadBack) {
    MakeEncrypted();
    Insert(1, "secretword");
    Insert(2, "secretword");
    Nav.reset();
    Rows->Close();
    const std::vector<uint8_t> bytes = ReadDiskFile(Rows->GetFileName());
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("secretword"), std::string::npos);
    EXPECT_EQ(bytes.size(), 16384u + 2u * static_cast<uint32_t>(Table.RowSize));

    Rows = OpenRowsFile(*Manager);
    EXPECT_EQ(Rows->RowCount(), 2);
    TBVXRowsetNavigator walk(Rows.get());
    bool restart = false;
    ASSERT_TRUE(walk.Last(restart));
    EXPECT_EQ(walk.CurrentValues->RowValue(2)->GetAsString(), "secretword");
    EXPECT_EQ(walk.CurrentValues->RowValue(1)->GetAsInteger(), 2);
}

TEST_F(RowsFile, IdentityValuesStartAtTheSeedAndFollowTheLargestRow) {
    EXPECT_EQ(Rows->NextIdentityValue(1), 100);
    EXPECT_EQ(Rows->NextIdentityValue(1), 105);
    Insert(200, "high");
    EXPECT_EQ(Rows->LastIdentityValues[1], 200);
    Insert(150, "low");
    EXPECT_EQ(Rows->LastIdentityValues[1], 200);
    EXPECT_EQ(Rows->NextIdentityValue(1), 205);
    Rows->SetIdentityValue(1, 2147483647);
    EXPECT_EQ(Rows->NextIdentityValue(1), 5);  // the counter wraps to its step
    Rows->WriteHeader(true);
    const std::vector<uint8_t> bytes = ReadDiskFile(Rows->GetFileName());
    EXPECT_EQ(Int32At(bytes, 79), 5);
}

TEST_F(RowsFile, AppendingPastTheRowsFileLimitRaises407BeforeAnythingChanges) {
    Nav.reset();
    Rows->Close();
    TSmallRowsFileManager small(Engine->Environment.get(), 16384 + 2 * int64_t{Table.RowSize});
    Manager->FileManager = &small;
    Rows = OpenRowsFile(*Manager);
    Nav = std::make_unique<TBVXRowsetNavigator>(Rows.get());
    Insert(1, "a");
    Insert(2, "b");
    try {
        Insert(3, "c");
        FAIL() << "no error";
    } catch (const EBVXException& e) {
        EXPECT_EQ(e.ErrorCode, 407);
        EXPECT_EQ(e.ErrorMsg, "The table Orders is full (" + Rows->GetFileName() + ")");
    }
    EXPECT_EQ(Rows->GetBlockCount(), 2);
    Nav.reset();
    Rows->Close();
    Rows.reset();
    Manager->FileManager = Engine->OSFileManager.get();
}

TEST_F(RowsFile, AStepThatMeetsAChangedFileReportsRestartAndStaysWhereItWas) {
    Insert(1, "a");
    Insert(2, "b");
    bool restart = false;
    ASSERT_TRUE(Nav->First(restart));
    // Another session of this process appends a row to the same file.
    TTestTableManager otherManager(*Session, Database, Table, Engine->OSFileManager.get(),
                                   Folder.Path);
    TBVXRowsetManager other(&otherManager);
    other.InitHeader();  // the names
    other.Open();
    TBVXRowsetNavigator otherNav(&other);
    Row->SetAllNull();
    Row->RowValue(0)->SetAsInteger(other.NextRowID());
    Row->RowValue(1)->SetAsInteger(3);
    int32_t counter = 0, number = 0;
    otherNav.InsertRow(other.NextRowVersion(), *Row, counter, number);
    other.WriteHeader(true);
    EXPECT_EQ(number, 3);

    // Blocks still cached are read as they are; the first read from disk
    // finds the moved change counter.
    Rows->DropBuffers(false);
    Nav->Next(restart);
    EXPECT_TRUE(restart);
    EXPECT_EQ(Current(), "1:1:a BOF");
    // The caller starts over and sees the new row.
    EXPECT_TRUE(Nav->First(restart));
    EXPECT_FALSE(restart);
    EXPECT_EQ(Rows->GetBlockCount(), 3);
    EXPECT_TRUE(Nav->Last(restart));
    EXPECT_EQ(Current(), "3:3: EOF");
    other.Close();
}

TEST_F(RowsFile, LargeObjectsOfTheCurrentRowAreReadWithItsRowVersion) {
    // The table's BLOB file with one chain for each of rows 1 and 2.
    Manager->BlobManager = std::make_unique<TBVXBlobManager>(Manager.get());
    Manager->BlobManager->InitHeader();
    Manager->BlobManager->Open();
    auto Chain = [&](int32_t Version, int32_t& First, const std::string& Text) {
        TBVXMemoryStream Value;
        Value.Write(Text.data(), static_cast<int32_t>(Text.size()));
        Manager->BlobManager->WriteBlob(Version, First, Value);
    };
    int32_t Firsts[2] = {0, 0};
    Chain(1, Firsts[0], "notes");
    Chain(2, Firsts[1], "other");
    for (int32_t number : {1, 2}) {
        Insert(number, "r");
        Row->SetAllNull();
        Row->RowValue(0)->SetAsInteger(number);
        Row->RowValue(3)->SetBlobBlock(Firsts[number - 1]);
        Row->RowValue(3)->SetBlobLength(5);
        Image.Memory[Table.Columns->GetItem(3)->Offset] = 1;  // the value is not NULL
        int32_t counter = 0;
        Nav->UpdateRow(*Row, number, counter);
        Rows->WriteHeader(true);
    }
    bool restart = false;
    ASSERT_TRUE(Nav->First(restart));
    EXPECT_EQ(Nav->CurrentValues->RowValue(3)->GetAsString(), "notes");
    Nav->Next(restart);
    EXPECT_EQ(Nav->CurrentValues->RowValue(3)->GetAsString(), "other");
    // The chain now belongs to a later row: this row reads it as empty.
    Chain(3, Firsts[0], "later");
    Nav->Prior(restart);
    EXPECT_EQ(Nav->GetRowNumber(), 1);
    EXPECT_EQ(Nav->CurrentValues->RowValue(3)->GetAsString(), "");
}

TEST_F(RowsFile, ComputedColumnsOfARowAreComputedByTheTableManager) {
    Nav.reset();
    Rows->Close();
    Rows.reset();
    // Twice: a column computed from Code, its one-token tree filled by the
    // table manager's evaluator.
    TBVXColumn* twice = AddTableColumn(Table, {"Twice", DATATYPE_INTEGER});
    twice->SetComputed(true);
    auto* root = new TBVXExprToken();
    auto value = std::make_unique<TBVXContainedValue>();
    value->SetDataType(DATATYPE_INTEGER);
    root->Value = std::move(value);
    twice->ComputeExpr->Tree = root;
    twice->ReferencedColumns->Add(Code);
    LayOutTable(Table);
    Table.Columns->BuildDependentColumns();
    Rows = OpenRowsFile(*Manager);
    Nav = std::make_unique<TBVXRowsetNavigator>(Rows.get());
    Row = std::make_unique<TTestRowValues>(Table.Columns.get());
    Image.SetSize(Table.RowSize);
    Row->SetRowStream(&Image);
    Insert(21, "x");
    bool restart = false;
    ASSERT_TRUE(Nav->First(restart));
    const int32_t before = Manager->Computations;
    Nav->CurrentValues->RowValue(4)->IsNull();
    EXPECT_EQ(Manager->Computations, before + 1);
}

TEST_F(RowsFile, AlteringCopiesCountersAndTheIdentityValuesOfKeptIdentityColumns) {
    Rows->SetLastRowID(40);
    Rows->SetLastRowVersion(41);
    Rows->ReservedByte = 9;
    Rows->SetIdentityValue(1, 500);
    // The altered table: Code kept (from position 1), Again a new identity
    // column read from Code but restarted, Other from the row ID.
    TBVXBaseTable altered(nullptr, nullptr, nullptr);
    altered.Name = "Orders";
    altered.AddRowIDColumn();
    struct Kept {
        const char* Name;
        bool Identity;
        int32_t From;
        bool Restart;
    };
    const Kept kColumns[] = {{"Code", true, 1, false},
                             {"Again", true, 1, true},
                             {"Other", true, 0, false},
                             {"Fresh", true, -1, false},
                             {"Plain", false, 1, false}};
    for (const Kept& k : kColumns) {
        TBVXColumn* column =
            AddTableColumn(altered, {k.Name, DATATYPE_INTEGER, 0, 0, k.Identity, 7, 1});
        column->AlterSourcePosition = k.From;
        if (k.Restart) column->SetRestartIdentity(true);
    }
    LayOutTable(altered);
    TTestTableManager alteredManager(*Session, Database, altered, Engine->OSFileManager.get(),
                                     Folder.Path);
    TBVXRowsetManager target(&alteredManager);
    target.InitHeader();
    target.HeaderModified = false;
    target.CopyHeaderFields(*Rows);
    EXPECT_TRUE(target.HeaderModified);
    EXPECT_EQ(target.LastRowID(), 40);
    EXPECT_EQ(target.LastRowVersion(), 41);
    EXPECT_EQ(target.ReservedByte, 9);
    EXPECT_EQ(target.RowCount(), 0);
    // Code copied; Again restarted, Other from a column that was no identity,
    // Fresh new: each starts again at its seed (7 by 1); Plain no identity.
    EXPECT_EQ(target.LastIdentityValues, (std::vector<int32_t>{0, 500, 6, 6, 6, 0}));
}

TEST_F(RowsFile, NavigationStopsAtBothEndsAndKeepsTheEndRow) {
    bool restart = false;
    // No blocks: both flags, no current row.
    EXPECT_FALSE(Nav->First(restart));
    EXPECT_EQ(Current(), "none");
    EXPECT_TRUE(Nav->FBOF && Nav->FEOF);
    EXPECT_FALSE(Nav->Last(restart));
    EXPECT_TRUE(Nav->FBOF && Nav->FEOF);
    EXPECT_FALSE(Nav->SetToRow(1, restart));

    Insert(1, "a");
    Insert(2, "b");
    Insert(3, "c");
    struct Step {
        const char* Move;
        int32_t Arg;
        const char* After;
    };
    const Step kSteps[] = {
        {"First", 0, "1:1:a BOF"}, {"Next", 0, "2:2:b"},     {"Next", 0, "3:3:c"},
        {"Next", 0, "3:3:c EOF"},  {"Prior", 0, "2:2:b"},    {"Prior", 0, "1:1:a"},
        {"Prior", 0, "1:1:a BOF"}, {"Last", 0, "3:3:c EOF"}, {"Set", 0, "1:1:a BOF"},
        {"Set", 99, "3:3:c EOF"},  {"Set", 2, "2:2:b"},      {"Set", -4, "1:1:a BOF"},
    };
    for (const Step& s : kSteps) {
        SCOPED_TRACE(std::string(s.Move) + " " + std::to_string(s.Arg));
        const std::string move = s.Move;
        if (move == "First")
            Nav->First(restart);
        else if (move == "Next")
            Nav->Next(restart);
        else if (move == "Prior")
            Nav->Prior(restart);
        else if (move == "Last")
            Nav->Last(restart);
        else
            EXPECT_TRUE(Nav->SetToRow(s.Arg, restart));
        EXPECT_FALSE(restart);
        EXPECT_EQ(Current(), s.After);
    }
    EXPECT_EQ(Nav->GetRowID(), 1);
    EXPECT_EQ(Nav->GetRowCount(), 3);
    Nav->ClearCurrentRow();
    EXPECT_EQ(Current(), "none");
    EXPECT_TRUE(Nav->CurrentValues->RowValue(1)->IsNull());
}

// Accepts the rows whose numbers are not listed as refused; with Stops a
// refusal also says that no later row can be accepted.
class TChoosyNavigator : public TBVXRowsetNavigator {
  public:
    using TBVXRowsetNavigator::TBVXRowsetNavigator;
    std::set<int32_t> Refused;
    bool Stops = true;
    bool IsRowAccepted(int32_t RowID, int32_t, bool& Stop) override {
        const bool accepted = Refused.count(RowID) == 0;
        Stop = Stops && !accepted;  // a stop does not end FindRow's scan
        return accepted;
    }
};

TEST_F(RowsFile, FindRowSkipsFreeAndRefusedRowsAndLeavesTheLastAcceptedOne) {
    TChoosyNavigator nav(Rows.get());
    TBVXValues key;
    key.Add(new TBVXContainedValue());  // the hidden row ID is not compared
    key.Add(new TBVXContainedValue());
    key.Values[0]->SetDataType(DATATYPE_INTEGER);
    key.Values[1]->SetDataType(DATATYPE_INTEGER);
    bool retry = false;

    // No blocks.
    key.Values[1]->SetAsInteger(1);
    EXPECT_EQ(nav.FindRow(key, 0, retry, false), 1);
    EXPECT_TRUE(nav.FBOF && nav.FEOF);

    Insert(10, "a");
    Insert(20, "b");
    Insert(30, "c");
    Insert(40, "d");
    struct Case {
        int32_t Code;
        std::set<int32_t> Refused;
        bool DeleteLast;
        int32_t Result;
        int32_t Number;  // the current row afterwards (0: none)
        bool AtEOF;
    };
    const Case kCases[] = {
        {20, {}, false, 0, 2, false},
        {20, {2}, false, 1, 4, true},   // refused; the last row stays current
        {40, {3}, false, 0, 4, false},  // found beyond a refused row
        {99, {4}, false, 1, 0, false},  // the last row refused: position as it was
        {30, {}, true, 0, 3, false},
        {99, {}, true, 1, 0, false},  // the last block free: position as it was
        {40, {}, true, 1, 0, false},  // a deleted row is never found
    };
    bool deleted = false;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Code);
        if (c.DeleteLast && !deleted) {
            Nav = std::make_unique<TBVXRowsetNavigator>(Rows.get());
            Delete(4);
            deleted = true;
        }
        nav.Refused = c.Refused;
        nav.ClearCurrentRow();
        nav.FBOF = nav.FEOF = false;
        key.Values[1]->SetAsInteger(c.Code);
        EXPECT_EQ(nav.FindRow(key, 0, retry, false), c.Result);
        EXPECT_FALSE(retry);
        EXPECT_EQ(nav.GetRowNumber(), c.Number);
        EXPECT_EQ(nav.FEOF, c.AtEOF);
        EXPECT_FALSE(nav.FBOF);
    }
}

TEST_F(RowsFile, WalksSkipRowsTheNavigatorRefuses) {
    TChoosyNavigator nav(Rows.get());
    for (int32_t i = 1; i <= 5; ++i) Insert(i, "r");
    nav.Refused = {1, 3, 5};
    nav.Stops = false;
    bool restart = false;
    auto at = [&] {
        return std::to_string(nav.GetRowNumber()) + (nav.FBOF ? " BOF" : "") +
               (nav.FEOF ? " EOF" : "");
    };
    EXPECT_TRUE(nav.First(restart));
    EXPECT_EQ(at(), "2 BOF");
    nav.Next(restart);
    EXPECT_EQ(at(), "4");
    nav.Next(restart);  // nothing after row 4 is accepted: back to it
    EXPECT_EQ(at(), "4 EOF");
    EXPECT_TRUE(nav.Last(restart));
    EXPECT_EQ(at(), "4 EOF");
    nav.Prior(restart);
    EXPECT_EQ(at(), "2");
    nav.Prior(restart);
    EXPECT_EQ(at(), "2 BOF");
    // No row accepted: no current row and both flags.
    nav.Refused = {1, 2, 3, 4, 5};
    EXPECT_FALSE(nav.First(restart));
    EXPECT_EQ(at(), "0 BOF EOF");
}

TEST_F(RowsFile, WalksReadAheadAQuarterOfTheCacheAndPositioningReadsOneRow) {
    WriteEachChange = false;
    Rows->StartTransaction();
    const int32_t kCount = 300;
    for (int32_t i = 1; i <= kCount; ++i) Insert(i, "r");
    Rows->CommitTransaction(true, true);
    const int32_t ahead = Rows->GetReadAheadCount();
    ASSERT_GT(ahead, 1);
    ASSERT_LT(ahead, kCount);
    const int64_t runs = (kCount + ahead - 1) / ahead;
    bool restart = false;
    struct Walk {
        const char* Name;
        bool Forward;
    };
    for (const Walk& w : {Walk{"forward", true}, Walk{"backward", false}}) {
        SCOPED_TRACE(w.Name);
        Rows->DropBuffers(false);
        const int64_t reads = Rows->Reads;
        int32_t seen = 0;
        if (w.Forward)
            for (bool more = Nav->First(restart); more && seen <= kCount;
                 Nav->Next(restart), more = !Nav->FEOF)
                ++seen;
        else
            for (bool more = Nav->Last(restart); more && seen <= kCount;
                 Nav->Prior(restart), more = !Nav->FBOF)
                ++seen;
        EXPECT_EQ(seen, kCount);
        // Last reads its one block, then the walk reads runs down to block 1.
        EXPECT_EQ(Rows->Reads - reads, w.Forward ? runs : 1 + (kCount - 1 + ahead - 1) / ahead);
    }
    Rows->DropBuffers(false);
    const int64_t reads = Rows->Reads;
    EXPECT_TRUE(Nav->SetToRow(150, restart));
    EXPECT_TRUE(Nav->SetToRow(151, restart));
    EXPECT_EQ(Rows->Reads - reads, 2);
}

// Rows read through a cache far smaller than the file: the cache recycles,
// grows beyond its capacity and is trimmed back under the reader.
TEST_F(RowsFile, RowsStayRightThroughACacheSmallerThanTheFile) {
    const TSpillFloor NoFloor;
    WriteEachChange = false;
    const int32_t kCount = 2000;
    const int32_t kUpdated = 1200;
    Rows->StartTransaction();
    for (int32_t i = 1; i <= kCount; ++i) Insert(i, "r" + std::to_string(i));
    Rows->CommitTransaction(true, true);
    ASSERT_LT(Rows->BucketCount, kCount / 2);
    bool restart = false;
    const auto walkAll = [&](TBVXRowsetNavigator& Walker, const std::string& Prefix, int32_t Upto) {
        int32_t seen = 0;
        for (bool more = Walker.First(restart); more; Walker.Next(restart), more = !Walker.FEOF) {
            ++seen;
            const int32_t number = Walker.GetRowNumber();
            const std::string expected =
                number <= Upto ? Prefix + std::to_string(number) : "r" + std::to_string(number);
            if (Walker.CurrentValues->RowValue(2)->GetAsString() != expected) return -number;
        }
        return seen;
    };

    // A forward walk of the whole file reads it beside the cache: the block
    // of a row read before stays cached.
    ASSERT_TRUE(Nav->SetToRow(5, restart));
    EXPECT_EQ(Current(), "5:5:r5");
    TBVXRowsetNavigator walker(Rows.get());
    EXPECT_EQ(walkAll(walker, "r", 0), kCount);
    int64_t misses = Rows->Misses;
    ASSERT_TRUE(Nav->SetToRow(5, restart));
    EXPECT_EQ(Rows->Misses, misses);

    // A row stays current while visits of every row evict its block, and
    // reads the same again from the file.
    for (int32_t number = 1; number <= kCount; ++number)
        ASSERT_TRUE(walker.SetToRow(number, restart));
    EXPECT_EQ(Current(), "5:5:r5");
    misses = Rows->Misses;
    ASSERT_TRUE(Nav->SetToRow(5, restart));
    EXPECT_EQ(Rows->Misses, misses + 1);
    EXPECT_EQ(Current(), "5:5:r5");

    // Another session's write is seen at the first read from the file after it.
    UpdateInAnotherSession(7, "other");
    EXPECT_FALSE(Nav->SetToRow(7, restart));
    EXPECT_TRUE(restart);
    ASSERT_TRUE(Nav->SetToRow(7, restart));
    EXPECT_EQ(Current(), "7:7:other");
    Update(7, "r7");
    Rows->WriteHeader(true);

    // A transaction's own writes, more than the cache holds, read back before
    // and after its commit, twice (the second time into a cache its first
    // commit trimmed back).
    for (const std::string prefix : {"t", "u"}) {
        SCOPED_TRACE(prefix);
        Rows->StartTransaction();
        for (int32_t number = 1; number <= kUpdated; ++number)
            Update(number, prefix + std::to_string(number));
        // What the cache has no room for waits in the scratch file.
        EXPECT_LE(Rows->BufferCount, Rows->BucketCount);
        EXPECT_TRUE(Rows->HasSpilledBlocks());
        EXPECT_EQ(walkAll(walker, prefix, kUpdated), kCount);
        Rows->CommitTransaction(true, true);
        EXPECT_LE(Rows->BufferCount, Rows->BucketCount);
        EXPECT_EQ(walkAll(walker, prefix, kUpdated), kCount);
    }
    auto again = OpenRowsFile(*Manager);
    TBVXRowsetNavigator fresh(again.get());
    EXPECT_EQ(walkAll(fresh, "u", kUpdated), kCount);
    again->Close();
}

// A scan of a file larger than its cache reads the rows the cache does not
// hold in runs beside it: every row as a walk through the cache reads it,
// the cache's newer copies (a transaction's changed blocks, those waiting in
// the scratch file), deleted rows, a write between two rows of one run and
// another session's change (Retry at the next read from the file), plain and
// enciphered, and the cache keeps what it held.
TEST_F(RowsFile, AScanBesideTheCacheReadsEveryRowAsItIsNow) {
    const TSpillFloor NoFloor;
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "enciphered" : "plain");
        if (encrypted) MakeEncrypted();
        const int32_t kCount = 2000;
        InsertCommitted(kCount);
        ASSERT_LT(Rows->BucketCount, kCount / 2);
        ASSERT_TRUE(Rows->WalkPassesCache());
        const int32_t ahead = Rows->GetReadAheadCount();
        ASSERT_GT(ahead, 1);
        TBVXRowsetRowValues values(Rows.get(), Table.Columns.get());
        // Each used row's name by number ("" for a free one); Between runs
        // before the row after the given one is asked for. Empty on Retry.
        const auto scan = [&](int32_t Before = 0, const std::function<void()>& Between = {}) {
            std::vector<std::string> names(kCount + 1);
            TBVXRowsetScan walk(*Rows);
            bool retry = false;
            for (int32_t n = 1; n <= Rows->GetBlockCount(); ++n) {
                if (n == Before + 1 && Between) Between();
                TBVXRowsetRow* row = walk.Get(n, ahead, retry);
                if (!row) return std::vector<std::string>{};
                values.SetRow(row);
                if (row->Status() == BVX_ROW_STATUS_USED)
                    names[static_cast<size_t>(n)] = values.RowValue(2)->GetAsString();
                values.SetRow(nullptr);
                walk.Release(row);
            }
            return names;
        };
        std::vector<std::string> expected(kCount + 1);
        for (int32_t n = 1; n <= kCount; ++n)
            expected[static_cast<size_t>(n)] = "r" + std::to_string(n);

        // A row cached before the scan is still cached after it.
        bool restart = false;
        ASSERT_TRUE(Nav->SetToRow(5, restart));
        EXPECT_EQ(scan(), expected);
        int64_t misses = Rows->Misses;
        ASSERT_TRUE(Nav->SetToRow(5, restart));
        EXPECT_EQ(Rows->Misses, misses);

        // Deleted rows, and rows written between two rows of one run.
        Delete(10);
        Delete(kCount);
        expected[10] = expected[kCount] = "";
        EXPECT_EQ(scan(), expected);
        EXPECT_EQ(scan(3, [&] { Update(4, "w4"); }), ([&] {
                      auto e = expected;
                      e[4] = "w4";
                      return e;
                  }()));
        expected[4] = "w4";

        // A transaction's changes, more than the cache holds.
        Rows->StartTransaction();
        WriteEachChange = false;
        for (int32_t n = 20; n < 20 + kCount / 2; ++n) Update(n, "t" + std::to_string(n));
        EXPECT_TRUE(Rows->HasSpilledBlocks());
        for (int32_t n = 20; n < 20 + kCount / 2; ++n)
            expected[static_cast<size_t>(n)] = "t" + std::to_string(n);
        EXPECT_EQ(scan(), expected);
        Rows->CommitTransaction(true, true);
        WriteEachChange = true;
        EXPECT_EQ(scan(), expected);

        // Another session's write: the scan's next read from the file asks
        // for a retry, and the retry reads it.
        UpdateInAnotherSession(kCount - 1, "other");
        misses = Rows->Misses;
        EXPECT_TRUE(scan().empty());
        expected[static_cast<size_t>(kCount - 1)] = "other";
        EXPECT_EQ(scan(), expected);
        EXPECT_GT(Rows->Misses, misses);
    }
}

// The rows an index walk reads ahead beside the cache serve the visits
// that follow while the file holds them: a row written since, a
// transaction's changed row and one rolled back are read as they are now.
TEST_F(RowsFile, RowsReadAheadBesideTheCacheAreVisitedAsTheyAreNow) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "enciphered" : "plain");
        if (encrypted) MakeEncrypted();
        const int32_t kCount = 2000;
        InsertCommitted(kCount);
        ASSERT_TRUE(Rows->WalkPassesCache());
        const int32_t ahead = Rows->GetReadAheadCount();
        ASSERT_GT(ahead, 8);
        bool retry = false;
        const auto visit = [&](int32_t Number) {
            bool restart = false;
            EXPECT_TRUE(Nav->SetToRow(Number, restart));
            return Current();
        };
        const int32_t from = kCount / 2;
        ASSERT_TRUE(Nav->ReadAheadFrom(from, ahead, BVX_READ_FORWARD, retry));
        const int64_t misses = Rows->Misses;
        EXPECT_EQ(visit(from + 1), std::to_string(from + 1) + ":" + std::to_string(from + 1) +
                                       ":r" + std::to_string(from + 1));
        EXPECT_EQ(Rows->Misses, misses) << "the row came from the run read ahead";
        Update(from + 2, "w");
        EXPECT_EQ(visit(from + 2),
                  std::to_string(from + 2) + ":" + std::to_string(from + 2) + ":w");
        EXPECT_EQ(visit(from + 3), std::to_string(from + 3) + ":" + std::to_string(from + 3) +
                                       ":r" + std::to_string(from + 3));

        ASSERT_TRUE(Nav->ReadAheadFrom(from, ahead, BVX_READ_FORWARD, retry));
        Rows->StartTransaction();
        WriteEachChange = false;
        Update(from + 4, "t");
        EXPECT_EQ(visit(from + 4),
                  std::to_string(from + 4) + ":" + std::to_string(from + 4) + ":t");
        Rows->RollbackTransaction();
        WriteEachChange = true;
        EXPECT_EQ(visit(from + 4), std::to_string(from + 4) + ":" + std::to_string(from + 4) +
                                       ":r" + std::to_string(from + 4));
        Nav->ClearCurrentRow();
    }
}

TEST_F(RowsFile, ARolledBackTransactionLeavesNoRowBehind) {
    Insert(1, "kept");
    WriteEachChange = false;
    Rows->StartTransaction();
    Insert(2, "gone");
    Insert(3, "gone");
    Delete(1);
    EXPECT_EQ(Rows->RowCount(), 2);
    Rows->RollbackTransaction();
    EXPECT_EQ(Rows->RowCount(), 1);
    EXPECT_EQ(Rows->GetBlockCount(), 1);
    EXPECT_EQ(Rows->FreeListHead, 0);
    EXPECT_EQ(Stored(1), (TStored{0, 1, 1, 1, 0}));
    bool restart = false;
    Nav->ClearCurrentRow();
    ASSERT_TRUE(Nav->First(restart));
    EXPECT_EQ(Current(), "1:1:kept BOF");
    // Committed, the rows are there for a fresh reader.
    Rows->StartTransaction();
    Insert(4, "committed");
    Rows->CommitTransaction(true, true);
    auto again = OpenRowsFile(*Manager);
    EXPECT_EQ(again->RowCount(), 2);
    EXPECT_EQ(again->LastRowID(), 2);  // the rolled-back IDs are issued again
    again->Close();
}

TEST_F(RowsFile, ARowLockedInOneSessionIsRefusedToEveryOtherWhateverItsFileLimits) {
    Insert(1, "a");
    Insert(2, "b");
    ASSERT_TRUE(Rows->LockRow(2));
    // Another session of this process, with large-file support: another open
    // of the file, the same lock byte.
    TTestTableManager largeManager(*Session, Database, Table, Engine->LargeOSFileManager.get(),
                                   Folder.Path);
    ASSERT_NE(Engine->LargeOSFileManager->GetMaxRowFileSize(),
              Engine->OSFileManager->GetMaxRowFileSize());
    TBVXRowsetManager large(&largeManager);
    large.InitHeader();  // the names
    large.Open();
    EXPECT_FALSE(large.LockRow(2));
    EXPECT_TRUE(large.LockRow(1));
    EXPECT_FALSE(Rows->LockRow(1));
    EXPECT_TRUE(large.UnlockRow(1));
    EXPECT_TRUE(Rows->LockRow(1));
    EXPECT_TRUE(Rows->UnlockRow(1));

    // A forked process opening the file on its own is refused row 2 and
    // granted row 1, with either file limit.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        auto engine = TBVXEngineManager::ClassType().Create();
        TTestLocalSession session(engine.get());
        for (TBVXFileManager* files :
             {engine->OSFileManager.get(), engine->LargeOSFileManager.get()}) {
            TTestTableManager manager(session, Database, Table, files, Folder.Path);
            TBVXRowsetManager rows(&manager);
            rows.InitHeader();  // the names
            rows.Open();
            if (rows.LockRow(2)) code |= 1;
            if (!rows.LockRow(1)) code |= 2;
            if (!rows.UnlockRow(1)) code |= 4;
            rows.Close();
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    large.Close();
    EXPECT_TRUE(Rows->UnlockRow(2));
}

// Rows after Steps steps of the killed writer from Start rows: every step
// inserts a row, every third deletes the row of the step before.
int32_t RowsAfter(int32_t Start, int32_t Steps) {
    return Start + Steps - Steps / 3;
}

TEST_F(RowsFile, AKilledWriterLeavesTheFileAsOfItsLastWriteOrNeedingRepair) {
    Nav.reset();
    Rows->Close();
    std::mt19937 random(31);
    int32_t start = 0;
    for (int32_t round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Inserts, deletes and writes the file until it is killed, telling
        // the parent each completed write.
        const useconds_t delay = 2000 + random() % 30000;
        const testing::TKilledWriter writer = testing::RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                auto engine = TBVXEngineManager::ClassType().Create();
                TTestLocalSession session(engine.get());
                TTestTableManager manager(session, Database, Table, engine->OSFileManager.get(),
                                          Folder.Path);
                TBVXRowsetManager rows(&manager);
                rows.InitHeader();
                rows.Open();
                TBVXRowsetNavigator nav(&rows);
                TTestRowValues row(Table.Columns.get());
                TBVXMemoryStream image;
                image.SetSize(Table.RowSize);
                row.SetRowStream(&image);
                int32_t previous = 0;
                for (int32_t step = 1;; ++step) {
                    row.SetAllNull();
                    const int32_t id = rows.NextRowID();
                    row.RowValue(0)->SetAsInteger(id);
                    row.RowValue(1)->SetAsInteger(id);
                    int32_t counter = 0, number = 0;
                    nav.InsertRow(rows.NextRowVersion(), row, counter, number);
                    if (step % 3 == 0) nav.DeleteRow(previous, counter);
                    previous = number;
                    rows.WriteHeader(true);
                    Done(step);
                }
            },
            0, delay);
        const int32_t last = std::max(writer.LastDone, 0);

        // Either the file opens as of a completed write, or it is refused
        // until a repair.
        auto rows = std::make_unique<TBVXRowsetManager>(Manager.get());
        rows->InitHeader();
        bool refused = false;
        try {
            rows->Open();
        } catch (const EBVXException& e) {
            EXPECT_EQ(e.ErrorCode, 100);
            EXPECT_EQ(e.ErrorMsg,
                      "There is an error in the metadata for the table Orders (A write operation "
                      "did not complete and a repair is required)");
            refused = true;
        }
        bool repaired = false;
        if (refused) {
            rows = std::make_unique<TBVXRowsetManager>(Manager.get());
            rows->InitHeader();
            Table.ObjectState = BVX_STATE_REPAIRING;
            rows->Open();
            EXPECT_TRUE(rows->Verify(repaired, true));
            EXPECT_TRUE(repaired);
            rows->WriteHeader(true);
            rows->Close();
            Table.ObjectState = 0;
            rows = OpenRowsFile(*Manager);
        } else {
            EXPECT_TRUE(rows->RowCount() == RowsAfter(start, last) ||
                        rows->RowCount() == RowsAfter(start, last + 1))
                << rows->RowCount() << " rows after step " << last;
        }
        Session->LogMessages.clear();
        EXPECT_TRUE(rows->Verify(repaired, false));
        EXPECT_FALSE(repaired) << ::testing::PrintToString(Session->LogMessages);
        // Every row is whole: its Code is its row ID.
        TBVXRowsetNavigator walk(rows.get());
        int32_t used = 0;
        bool restart = false;
        for (walk.First(restart); !walk.FEOF; walk.Next(restart)) {
            if (walk.CurrentRow->Status() == BVX_ROW_STATUS_FREE) continue;
            ++used;
            EXPECT_EQ(walk.CurrentValues->RowValue(1)->GetAsInteger(), walk.CurrentRow->GetRowID());
        }
        EXPECT_EQ(used, rows->RowCount());
        start = rows->RowCount();
        rows->Close();
    }
}

TEST_F(RowsFile, VerifyReportsALoopingFreeListOnceAndRepairsIt) {
    for (int32_t i = 1; i <= 4; ++i) Insert(i, "r");
    Delete(2);
    Delete(3);
    EXPECT_EQ(FreeList(), (std::vector<int32_t>{3, 2}));
    Damage(2, [](TBVXRowsetRow& Row) { Row.Link = 3; });

    bool repaired = false;
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, false));
    EXPECT_TRUE(repaired);
    EXPECT_EQ(Session->LogMessages,
              std::vector<std::string>{Finding("Recursive next row pointer (3)", false)});
    EXPECT_EQ(Session->StatusMessages.back(), "Verifying rows (structure-only)");

    Session->LogMessages.clear();
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, true));
    Rows->WriteHeader(true);
    EXPECT_EQ(Session->LogMessages,
              std::vector<std::string>{Finding("Recursive next row pointer (3)", true)});
    std::vector<int32_t> list = FreeList();
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<int32_t>{2, 3}));

    Session->LogMessages.clear();
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, false));
    EXPECT_FALSE(repaired);
    EXPECT_TRUE(Session->LogMessages.empty());
}

TEST_F(RowsFile, RepairPutsEveryFreeBlockOnACutFreeListExactlyOnce) {
    for (int32_t i = 1; i <= 6; ++i) Insert(i, "r");
    Delete(1);
    Delete(3);
    Delete(5);
    EXPECT_EQ(FreeList(), (std::vector<int32_t>{5, 3, 1}));
    Damage(3, [](TBVXRowsetRow& Row) { Row.Link = -9; });
    bool repaired = false;
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, true));
    Rows->WriteHeader(true);
    EXPECT_EQ(Session->LogMessages,
              std::vector<std::string>{Finding("Invalid next free row pointer (-9)", true)});
    EXPECT_EQ(FreeList(), (std::vector<int32_t>{5, 3, 1}));
    // A used block on the free list ends the walk the same way.
    Session->LogMessages.clear();
    Rows->SetFreeListHead(2);
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, true));
    Rows->WriteHeader(true);
    EXPECT_EQ(Session->LogMessages,
              std::vector<std::string>{Finding("Invalid next free row pointer (2)", true)});
    EXPECT_EQ(FreeList(), (std::vector<int32_t>{5, 3, 1}));
    EXPECT_EQ(Stored(2).Status, 0);
}

TEST_F(RowsFile, VerifyFindsDamagedRowsAndHeaderCountersAndRepairsThem) {
    Insert(120, "a");
    Insert(130, "b");
    Insert(140, "c");
    Damage(1, [](TBVXRowsetRow& Row) {
        Row.FRowVersion = -3;
        Row.FUpdateCounter = -1;
        Row.Link = 7;
    });
    Damage(3, [](TBVXRowsetRow& Row) { Row.DataStream->Memory[18] = 2; });  // row ID 2 again
    Rows->SetRowCount(9);
    Rows->SetLastRowID(1);
    Rows->SetIdentityValue(1, 125);
    Rows->WriteHeader(true);

    bool repaired = false;
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, false));
    const std::vector<std::string> details = {
        "Invalid next row pointer (7)",
        "Invalid row 1 version (-3)",
        "Invalid row 1 update counter (-1)",
        "Invalid row 3 ID (2)",
        "Invalid row count (9)",
        "Invalid last row ID (1)",
        "Invalid last row identity value (125)",
    };
    std::vector<std::string> expected;
    for (const std::string& d : details) expected.push_back(Finding(d, false));
    EXPECT_EQ(Session->LogMessages, expected);

    Session->LogMessages.clear();
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, true));
    Rows->WriteHeader(true);
    EXPECT_EQ(Session->LogMessages.size(), details.size());
    EXPECT_EQ(Stored(1), (TStored{0, 4, 1, 1, 0}));
    // The new ID follows every ID in use, not the damaged last row ID.
    EXPECT_EQ(Stored(3).RowID, 3);
    EXPECT_EQ(Rows->RowCount(), 3);
    EXPECT_EQ(Rows->LastRowID(), 3);
    EXPECT_EQ(Rows->LastIdentityValues[1], 140);

    Session->LogMessages.clear();
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, false));
    EXPECT_TRUE(Session->LogMessages.empty()) << Session->LogMessages.front();
}

TEST_F(RowsFile, RepairNeverIssuesANegativeVersionOrAnIDInUse) {
    Insert(1, "a");
    Insert(2, "b");
    Insert(3, "c");
    for (int32_t number : {1, 2, 3})
        Damage(number, [number](TBVXRowsetRow& Row) { Row.FRowVersion = -6 - number; });
    Damage(3, [](TBVXRowsetRow& Row) { Row.DataStream->Memory[18] = 1; });  // row ID 1 again
    Rows->SetLastRowVersion(-20);
    Rows->SetLastRowID(2147483647);
    Rows->WriteHeader(true);
    bool repaired = false;
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, true));
    Rows->WriteHeader(true);
    const std::vector<std::string> details = {
        "Invalid row 1 version (-7)", "Invalid row 2 version (-8)", "Invalid row 3 version (-9)",
        "Invalid row 3 ID (1)", "Invalid last row version (-20)"};
    std::vector<std::string> expected;
    for (const std::string& d : details) expected.push_back(Finding(d, true));
    EXPECT_EQ(Session->LogMessages, expected);
    // Versions from 1 on; the row ID counter wraps past the IDs in use.
    EXPECT_EQ(Stored(1), (TStored{0, 1, 1, 1, 0}));
    EXPECT_EQ(Stored(2), (TStored{0, 2, 1, 2, 0}));
    EXPECT_EQ(Stored(3), (TStored{0, 3, 1, 3, 0}));
    EXPECT_EQ(Rows->LastRowVersion(), 3);
    EXPECT_EQ(Rows->LastRowID(), 3);
    Session->LogMessages.clear();
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, false));
    EXPECT_FALSE(repaired);
}

TEST_F(RowsFile, ABlockThatLostItsRowCountsItsVersionWhenRepaired) {
    // Free blocks with a damaged version equal to the header's last version,
    // and a zeroed block: the repair gives the zeroed block up, and the last
    // version then covers its version 0 too, so the repaired file verifies
    // clean.
    Insert(1, "a");
    Insert(2, "b");
    Insert(3, "c");
    Damage(1, [](TBVXRowsetRow& Row) {
        Row.SetStatus(BVX_ROW_STATUS_FREE);
        Row.FRowVersion = -5;
    });
    Damage(3, [](TBVXRowsetRow& Row) {
        Row.SetStatus(BVX_ROW_STATUS_FREE);
        Row.FRowVersion = -5;
    });
    Damage(2, [](TBVXRowsetRow& Row) {
        Row.SetStatus(BVX_ROW_STATUS_USED);
        Row.Link = 0;
        Row.FRowVersion = 0;
        Row.FUpdateCounter = 0;
        std::fill(Row.DataStream->Memory, Row.DataStream->Memory + Row.DataStream->Size(), 0);
    });
    Rows->SetLastRowVersion(-5);
    Rows->WriteHeader(true);
    bool repaired = false;
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, true));
    Rows->WriteHeader(true);
    EXPECT_TRUE(repaired);
    EXPECT_EQ(Stored(2).Status, BVX_ROW_STATUS_FREE);
    EXPECT_GE(Rows->LastRowVersion(), 0);
    Session->LogMessages.clear();
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, false));
    EXPECT_FALSE(repaired) << Session->LogMessages.front();
}

TEST_F(RowsFile, ABlockWithAStrayStatusIsReportedAndGivenUpByARepair) {
    // Status 183 is neither a row in use, a free block nor one taken from the
    // free list: readers take no row from it, so the repair frees it and the
    // row count is that of the rows the table shows.
    Insert(1, "a");
    Insert(2, "b");
    Insert(3, "c");
    Damage(2, [](TBVXRowsetRow& Row) { Row.SetStatus(183); });
    bool repaired = false;
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, false));
    EXPECT_TRUE(repaired);
    ASSERT_FALSE(Session->LogMessages.empty());
    EXPECT_EQ(Session->LogMessages.front(), Finding("Invalid row 2 status (183)", false));
    Session->LogMessages.clear();
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, true));
    Rows->WriteHeader(true);
    EXPECT_EQ(Stored(2).Status, BVX_ROW_STATUS_FREE);
    EXPECT_EQ(Stored(1).Status, BVX_ROW_STATUS_USED);
    EXPECT_EQ(Stored(3).Status, BVX_ROW_STATUS_USED);
    EXPECT_EQ(Rows->RowCount(), 2);
    Session->LogMessages.clear();
    EXPECT_TRUE(Rows->VerifyBlocks(repaired, false));
    EXPECT_FALSE(repaired) << Session->LogMessages.front();
}

TEST_F(RowsFile, AStoppedVerificationLeavesTheHeaderCountersUnchecked) {
    Insert(1, "a");
    Insert(2, "b");
    Rows->SetRowCount(5);
    Session->SetProgressTimeInterval(0);
    Session->OnProgress = [](int32_t, bool& Continue) { Continue = false; };
    bool repaired = false;
    EXPECT_FALSE(Rows->VerifyBlocks(repaired, true));
    EXPECT_FALSE(repaired);
    EXPECT_EQ(Rows->RowCount(), 5);
}

}  // namespace
}  // namespace rowset_test
}  // namespace dbengine
