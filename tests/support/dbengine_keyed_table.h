// A table with a primary key, a secondary index and a text index, written
// through the table manager's own row writes: the world of the tests that
// write it from several processes or kill its writer, and of the insert
// benchmark. Its checks compare every index, key by key, with the rows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/wordlists.h"
#include "dbengine/storage/indexfile.h"
#include "dbengine/storage/indexnav.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_database_doubles.h"
#include "tests/support/dbengine_index_doubles.h"
#include "tests/support/dbengine_publish_table.h"
#include "tests/support/dbengine_row_doubles.h"
#include "tests/support/dbengine_rows_table.h"

namespace dbengine::testing {

// The positions of the keyed table's indexes.
constexpr int32_t kKeyedPrimaryKey = 0;  // "OrdersKey" on Code
constexpr int32_t kKeyedByAmount = 1;    // "ByAmount" on Amount
constexpr int32_t kKeyedWords = 2;       // the text index "NoteWords" on Notes
constexpr int32_t kKeyedIndexCount = 3;

// One session of its own engine with the database "Sales" at Path open
// (shared) and its table "Orders": __RowID, Code Integer NOT NULL (the
// primary key "OrdersKey"), Amount Integer (the index "ByAmount"), Notes
// VarChar(120) (the text index "NoteWords", built-in words). Everything
// lives in this object, so that a forked child makes its own. When the
// database's catalog file holds Orders already, the table is the one read
// from it.
class TKeyedSession {
  public:
    // The database's files go through Files (the engine's operating-system
    // files when nullptr); ForceFlush is the session's ForceBufferFlush. The
    // index pages are small unless IndexPageSize asks otherwise, so that a
    // few hundred rows split and merge them.
    explicit TKeyedSession(const std::string& Path, TBVXFileManager* Files = nullptr,
                           bool ForceFlush = false, int32_t IndexPageSize = 1024)
        : Owner(Engine.get(), Config, &ConfigFiles) {
        Owner.Session.Settings->SetConfigMemory(true);
        Owner.Open();
        Owner.Session.ForceBufferFlush = ForceFlush;
        Database.Name = "Sales";
        Database.Path = Path;
        Manager = std::make_unique<TPublishDatabaseManager>(
            &Database, false, &Owner.Session, Files ? Files : Engine->OSFileManager.get());
        // An empty folder gets a new database, as CREATE DATABASE makes it; a
        // folder that lost its catalog file is refused as the engine refuses it.
        if (!std::filesystem::exists(Path) || std::filesystem::is_empty(Path))
            Manager->CreateFiles();
        Manager->Open(LOCK_SHARED);
        // A catalog that an earlier session saved with the table gives it.
        Orders = static_cast<TBVXBaseTable*>(
            Manager->Catalog->DefaultSchema->BaseTables->FindByName("Orders", false));
        if (Orders) return;
        auto Made = std::make_unique<TBVXBaseTable>(Manager->Catalog->Root, Manager->Catalog.get(),
                                                    nullptr);
        TBVXBaseTable& Table = *Made;
        Table.Name = "Orders";
        Table.StoredName = "Orders";
        Table.StructureID = 91;
        Table.SetLockNumber(1);
        Table.AddRowIDColumn();
        Table.Columns->GetItem(0)->ID = 1;
        AddTableColumn(Table, {"Code", DATATYPE_INTEGER})->SetNotNull(true);
        AddTableColumn(Table, {"Amount", DATATYPE_INTEGER});
        AddTableColumn(Table, {"Notes", DATATYPE_CHAR, 120})->SetSubType(SUBTYPE_VARIABLE);
        LayOutTable(Table);
        Table.IndexPageSize = IndexPageSize;
        AddPrimaryKey(Table, "OrdersKey", {"Code"});
        AddTableIndex(Table, "ByAmount", itIndex, {"Amount"});
        AddTableIndex(Table, "NoteWords", itTextIndex, {"Notes"});
        Manager->Catalog->DefaultSchema->BaseTables->Add(Made.get());
        Table.GrantDefaultPrivileges();
        Orders = Made.release();
    }
    ~TKeyedSession() { Manager.reset(); }
    TKeyedSession(const TKeyedSession&) = delete;
    TKeyedSession& operator=(const TKeyedSession&) = delete;

    TTestLocalSession& Session() { return Owner.Session; }
    // Writes the catalog file as memory holds it, so that a later session
    // on the folder reads the table from there.
    void SaveCatalog() {
        TBVXCatalogManager& Files = *Manager->CatalogManager;
        Files.BeginUpdate();
        Manager->Catalog->Changed(true);
        Files.EndUpdate();
    }
    // Opens the manager of Orders with the shared (or exclusive) lock.
    // At the first open a table without files gets them, as CREATE TABLE
    // makes them (the tests change its definition before).
    TBVXTableManager& Open(bool Exclusive = false) {
        if (!FilesMade) MakeTableFiles(*Manager->TableManagers, *Orders);
        FilesMade = true;
        return static_cast<TBVXTableManager&>(*Manager->TableManagers->OpenManager(
            *Orders, Exclusive ? LOCK_EXCLUSIVE : LOCK_SHARED));
    }
    TBVXTableManager& Table() {
        return static_cast<TBVXTableManager&>(*Manager->TableManagers->GetManager(*Orders));
    }

    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TBVXMemoryFileManager ConfigFiles{nullptr};
    TDatabaseTestConfig Config;
    TBVXDatabaseContainer Database{&Config};
    TDatabaseSession Owner;
    std::unique_ptr<TPublishDatabaseManager> Manager;
    TBVXBaseTable* Orders = nullptr;
    bool FilesMade = false;
};

// One row of the keyed table as the tests know it.
struct TKeyedRow {
    int32_t Code = 0;
    int32_t Amount = 0;
    std::string Notes;
    int32_t RowID = 0;  // as stored (read back only)
    int32_t RowVersion = 0;
    // A stored row whose Amount is NULL (read back only; Amount is then 0).
    bool AmountNull = false;

    bool operator==(const TKeyedRow& Other) const {
        return Code == Other.Code && Amount == Other.Amount && AmountNull == Other.AmountNull &&
               Notes == Other.Notes;
    }
};

// Notes of a few words drawn from a small vocabulary by Seed: rows share
// words, a change of Seed keeps some of them, and some notes repeat a word.
inline std::string KeyedNotes(int32_t Seed) {
    static const char* const kWords[] = {
        "amber",  "birch",   "cedar",   "delta",   "ember",  "fjord",  "grove",  "harbor",
        "island", "juniper", "kestrel", "lantern", "meadow", "nectar", "orchid", "pebble"};
    const uint32_t S = static_cast<uint32_t>(Seed);
    std::string Text;
    for (uint32_t I = 0; I < 1 + S % 4; ++I) {
        if (!Text.empty()) Text += ' ';
        Text += kWords[(S * 7 + I * 5 + S / 16) % 16];
    }
    // Now and then the first word again, capitalised: one word key still.
    if (S % 5 == 0) {
        std::string Again = kWords[(S * 7 + S / 16) % 16];
        Again[0] = static_cast<char>(Again[0] - 'a' + 'A');
        Text += ", " + Again;
    }
    return Text;
}

// A row-values buffer of the table's columns over its own image.
struct TKeyedValues {
    explicit TKeyedValues(TBVXTableManager& M) : Values(M.Table->Columns.get()) {
        Image.SetSize(M.Table->RowSize);
        Values.SetRowStream(&Image);
        Values.SetAllNull();
    }
    TBVXMemoryStream Image;
    TTestRowValues Values;
};

// Inserts Row through the manager's InsertRow; answers the row number.
inline int32_t InsertKeyed(TBVXTableManager& M, const TKeyedRow& Row) {
    TKeyedValues New(M);
    New.Values.RowValue(1)->SetAsInteger(Row.Code);
    New.Values.RowValue(2)->SetAsInteger(Row.Amount);
    New.Values.RowValue(3)->SetAsString(Row.Notes);
    int32_t Number = 0, Version = 0;
    M.InsertRow(New.Values, Number, false, 0, Version);
    return Number;
}

// The stored row Number as the session sees it after its change check (the
// read lock given back); Code 0 and RowID 0 when it is not in use.
inline TKeyedRow ReadKeyedRow(TBVXTableManager& M, int32_t Number) {
    const bool Held = M.Table->HoldsLock(LOCK_READ);
    M.CheckForChanges(false);
    TKeyedRow Row;
    TBVXRowsetRow* Stored = M.GetRow(Number, false);
    if (Stored && Stored->Status() == BVX_ROW_STATUS_USED) {
        TBVXRowsetRowValues Values(M.RowsetManager.get(), M.Table->Columns.get());
        Values.SetRow(Stored);
        Row.RowID = Values.RowValue(0)->GetAsInteger();
        Row.Code = Values.RowValue(1)->GetAsInteger();
        Row.AmountNull = Values.RowValue(2)->IsNull();
        Row.Amount = Row.AmountNull ? 0 : Values.RowValue(2)->GetAsInteger();
        if (!Values.RowValue(3)->IsNull()) Row.Notes = Values.RowValue(3)->GetAsString();
        Row.RowVersion = Stored->RowVersion();
    }
    if (Stored) M.ReleaseRow(Stored);
    if (!Held) M.UnlockObject(LOCK_READ);
    return Row;
}

// Changes the Amount and Notes of the stored row Number through UpdateRow.
inline void UpdateKeyed(TBVXTableManager& M, int32_t Number, int32_t Amount,
                        const std::string& Notes) {
    const TKeyedRow Old = ReadKeyedRow(M, Number);
    TKeyedValues New(M);
    New.Values.RowValue(0)->SetAsInteger(Old.RowID);
    New.Values.RowValue(1)->SetAsInteger(Old.Code);
    New.Values.RowValue(2)->SetAsInteger(Old.Amount);
    New.Values.RowValue(3)->SetAsString(Old.Notes);
    New.Values.SetModified(false);
    New.Values.RowValue(2)->SetAsInteger(Amount);
    New.Values.RowValue(3)->SetAsString(Notes);
    TBVXHandleObject Cursor;
    M.UpdateRow(&Cursor, New.Values, Old.RowVersion, Old.RowID, Number);
}

inline void DeleteKeyed(TBVXTableManager& M, int32_t Number) {
    const TKeyedRow Old = ReadKeyedRow(M, Number);
    TKeyedValues Gone(M);
    Gone.Values.RowValue(0)->SetAsInteger(Old.RowID);
    Gone.Values.RowValue(1)->SetAsInteger(Old.Code);
    Gone.Values.RowValue(2)->SetAsInteger(Old.Amount);
    Gone.Values.RowValue(3)->SetAsString(Old.Notes);
    TBVXHandleObject Cursor;
    M.DeleteRow(&Cursor, Gone.Values, Old.RowVersion, Old.RowID, Number);
}

// Row number -> row of every row in use, as the session sees the table.
inline std::map<int32_t, TKeyedRow> ReadKeyed(TBVXTableManager& M) {
    const bool Held = M.Table->HoldsLock(LOCK_READ);
    M.CheckForChanges(false);
    std::map<int32_t, TKeyedRow> Rows;
    for (int32_t N = 1; N <= M.GetRowBlockCount(); ++N) {
        const TKeyedRow Row = ReadKeyedRow(M, N);
        if (Row.RowID != 0) Rows[N] = Row;
    }
    if (!Held) M.UnlockObject(LOCK_READ);
    return Rows;
}

// Code -> row of Rows (row number -> row).
inline std::map<int32_t, TKeyedRow> KeyedByCode(const std::map<int32_t, TKeyedRow>& Rows) {
    std::map<int32_t, TKeyedRow> Codes;
    for (const auto& [Number, Row] : Rows) Codes[Row.Code] = Row;
    return Codes;
}

// Fills M with the codes 1 to Count inserted in a scattered order (amount
// Code % AmountModulus, notes of every length), then deletes every code that
// DeleteEvery divides, so that the rows file has holes; answers code -> row
// of the rows left.
inline std::map<int32_t, TKeyedRow> FillScatteredKeyed(TBVXTableManager& M, int32_t Count,
                                                       int32_t AmountModulus, int32_t DeleteEvery) {
    std::map<int32_t, int32_t> Numbers;
    for (int32_t I = 0; I < Count; ++I) {
        const int32_t Code = (I * 7919) % Count + 1;
        Numbers[Code] = InsertKeyed(M, {Code, Code % AmountModulus, KeyedNotes(Code)});
    }
    for (int32_t Code = DeleteEvery; Code <= Count; Code += DeleteEvery)
        DeleteKeyed(M, Numbers[Code]);
    return KeyedByCode(ReadKeyed(M));
}

// One index entry: its first key value as text ("NULL" for none), the
// key's row ID and the row number it points at.
using TKeyedEntry = std::tuple<std::string, int32_t, int32_t>;

// The entries of the index at Position in key order, walked by the
// manager's index navigator.
inline std::vector<TKeyedEntry> KeyedIndexEntries(TBVXTableManager& M, int32_t Position) {
    const bool Held = M.Table->HoldsLock(LOCK_READ);
    M.CheckForChanges(false);
    std::vector<TKeyedEntry> Entries;
    TBVXIndexNavigator& Nav = *M.IndexNavigators[static_cast<size_t>(Position)];
    bool Retry = false;
    if (Nav.First(Retry)) {
        while (!Nav.FEOF && !Retry) {
            Nav.PositionKey->ReadValues();
            TBVXValue& V = *Nav.PositionKey->Values[0];
            std::string Text = "NULL";
            if (!V.IsNull()) Text = V.GetAsString();
            Entries.emplace_back(Text, Nav.PositionKey->RowID, Nav.GetRowID());
            Nav.Next(Retry);
        }
    }
    if (!Held) M.UnlockObject(LOCK_READ);
    if (Retry) Entries.emplace_back("(the table changed during the walk)", 0, 0);
    return Entries;
}

// The entries the index at Position must hold for Rows: the primary key
// (Code, row ID 0), ByAmount (Amount, the row's ID) and one word key per
// distinct word of the Notes (the word, the row's ID).
inline std::vector<TKeyedEntry> KeyedExpectedEntries(TBVXTableManager& M,
                                                     const std::map<int32_t, TKeyedRow>& Rows,
                                                     int32_t Position) {
    std::vector<TKeyedEntry> Entries;
    TBVXIndex& Index = *M.Table->Indexes->GetItem(Position);
    for (const auto& [Number, Row] : Rows) {
        if (Position == kKeyedPrimaryKey) {
            Entries.emplace_back(std::to_string(Row.Code), 0, Number);
        } else if (Position == kKeyedByAmount) {
            Entries.emplace_back(Row.AmountNull ? "NULL" : std::to_string(Row.Amount), Row.RowID,
                                 Number);
        } else {
            const std::unique_ptr<TBVXWordList> Words = Index.BuildWordList(Row.Notes, false);
            for (int32_t I = 0; I < Words->Count; ++I)
                Entries.emplace_back(Words->Words[static_cast<size_t>(I)]->Text, Row.RowID, Number);
        }
    }
    return Entries;
}

// What is wrong with the table's indexes against its rows (the empty text
// when every index holds exactly its rows' keys): entries missing from an
// index, entries an index holds for no row, and a row count that is not the
// number of rows in use. Keys are compared without regard to order, words
// without regard to case.
inline std::string KeyedTableFaults(TBVXTableManager& M) {
    const std::map<int32_t, TKeyedRow> Rows = ReadKeyed(M);
    std::ostringstream Faults;
    const bool Held = M.Table->HoldsLock(LOCK_READ);
    M.CheckForChanges(false);
    const int32_t Count = M.GetRowCount();
    if (!Held) M.UnlockObject(LOCK_READ);
    if (Count != static_cast<int32_t>(Rows.size()))
        Faults << "row count " << Count << " for " << Rows.size() << " rows in use; ";
    auto Upper = [](std::vector<TKeyedEntry> Entries) {
        for (TKeyedEntry& E : Entries)
            for (char& C : std::get<0>(E))
                if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
        std::sort(Entries.begin(), Entries.end());
        return Entries;
    };
    for (int32_t Position = 0; Position < kKeyedIndexCount; ++Position) {
        const std::vector<TKeyedEntry> Stored = Upper(KeyedIndexEntries(M, Position));
        const std::vector<TKeyedEntry> Wanted = Upper(KeyedExpectedEntries(M, Rows, Position));
        std::vector<TKeyedEntry> Missing, Extra;
        std::set_difference(Wanted.begin(), Wanted.end(), Stored.begin(), Stored.end(),
                            std::back_inserter(Missing));
        std::set_difference(Stored.begin(), Stored.end(), Wanted.begin(), Wanted.end(),
                            std::back_inserter(Extra));
        const std::string Name = M.Table->Indexes->GetItem(Position)->Name;
        for (const TKeyedEntry& E : Missing)
            Faults << Name << " lacks (" << std::get<0>(E) << ", " << std::get<1>(E) << ", row "
                   << std::get<2>(E) << "); ";
        for (const TKeyedEntry& E : Extra)
            Faults << Name << " holds a stray (" << std::get<0>(E) << ", " << std::get<1>(E)
                   << ", row " << std::get<2>(E) << "); ";
    }
    return Faults.str();
}

}  // namespace dbengine::testing
