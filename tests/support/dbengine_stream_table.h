// Tables of every stored data type in a fresh temporary folder, with local
// cursors on them and a session whose cached updates are kept by a test
// cached-updates manager: the world of the cursor-stream tests, their fuzz
// target and benchmark. The table "Items" has __RowID, Id Integer NOT NULL
// (primary key "ItemsKey") and a column of each stored kind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/validator.h"
#include "dbengine/storage/tablemanager.h"
#include "dbengine/storage/virtualtable.h"
#include "tests/support/dbengine_database_doubles.h"
#include "tests/support/dbengine_index_doubles.h"
#include "tests/support/dbengine_publish_table.h"
#include "tests/support/dbengine_rows_table.h"
#include "tests/support/dbengine_storage_doubles.h"
#include "tests/support/dbengine_test_evaluator.h"

namespace dbengine::testing {

// One column of a stream test table.
struct TStreamColumn {
    const char* Name;
    uint32_t DataType;
    int32_t Length = 0;
    int32_t SubType = 0;
    int32_t Scale = 0;
};

// The columns of "Items" after the row ID, in order.
inline const std::vector<TStreamColumn>& ItemColumns() {
    static const std::vector<TStreamColumn> kColumns = {
        {"Id", DATATYPE_INTEGER},
        {"Name", DATATYPE_CHAR, 40, SUBTYPE_VARIABLE},
        {"Flag", DATATYPE_BOOLEAN},
        {"Small", DATATYPE_SMALLINT},
        {"Big", DATATYPE_BIGINT},
        {"Ratio", DATATYPE_FLOAT},
        {"Price", DATATYPE_DECIMAL, 0, 0, 2},
        {"Day", DATATYPE_DATE},
        {"At", DATATYPE_TIME},
        {"Stamp", DATATYPE_TIMESTAMP},
        {"Code", DATATYPE_CHAR, 8, SUBTYPE_FIXED},
        {"Raw", DATATYPE_BYTE, 16, SUBTYPE_VARIABLE},
        {"Photo", DATATYPE_LOB, 0, SUBTYPE_VARIABLE},
        {"Memo", DATATYPE_LOB, 0, SUBTYPE_CLOB},
    };
    return kColumns;
}

class TStreamSession;

// The session's cached-updates manager for the tests: each cache table is a
// published table of the cursor's own database with the cursor's columns and
// primary key, filled through the cursor stream while it is not published,
// so that its published-updates log holds exactly the edits made after.
class TTestCachedUpdatesManager {
  public:
    explicit TTestCachedUpdatesManager(TBVXLocalDatabaseManager* ADatabase) : Database(ADatabase) {}

    std::unique_ptr<TBVXCursor> CreateCacheTable(TBVXCursor& Cursor) {
        auto& Local = dynamic_cast<TBVXLocalCursor&>(Cursor);
        auto& SourceManager = dynamic_cast<TBVXTableManager&>(*Local.Manager);
        TBVXBaseTable& Source = *SourceManager.Table;
        const int32_t KeyIndex = Source.Indexes->FindByType(itPrimaryKey);
        TBVXIndex* Key =
            KeyIndex < 0 ? nullptr : static_cast<TBVXIndex*>(Source.Indexes->Items[KeyIndex]);
        // Only the hidden row-ID key: nothing to find an edited row by.
        if (!Key ||
            (Key->Columns->Count == 1 &&
             static_cast<TBVXIndexColumn*>(Key->Columns->Items[0])->GetColumn()->Position == 0))
            RaiseError(TBVXErrorMessage::CacheUpdatesError,
                       {Cursor.Name,
                        "Cursor does not have access to a primary key for the "
                        "underlying table, view, or query"});
        ++Made;
        auto Table = std::make_unique<TBVXBaseTable>(Database->Catalog->Root,
                                                     Database->Catalog.get(), nullptr);
        Table->Name = "Cache" + std::to_string(Made);
        Table->StoredName = Table->Name;
        Table->SetLockNumber(100 + Made);
        Table->ID = 1000 * (100 + Made);
        Table->AddRowIDColumn();
        Table->Columns->GetItem(0)->ID = 1;
        for (int32_t I = 1; I < Source.Columns->Count; ++I) {
            auto* From = static_cast<TBVXColumn*>(Source.Columns->Items[I]);
            TBVXColumn* To =
                AddTableColumn(*Table, {From->Name.c_str(), static_cast<uint32_t>(From->DataType),
                                        From->Length, From->SubType});
            To->SetScale(From->Scale);
            To->SetNotNull(From->NotNull);
        }
        LayOutTable(*Table);
        std::vector<std::string> KeyColumns;
        for (int32_t I = 0; I < Key->Columns->Count; ++I)
            KeyColumns.push_back(
                static_cast<TBVXIndexColumn*>(Key->Columns->Items[I])->GetColumn()->Name);
        AddPrimaryKey(*Table, Table->Name + "Key", KeyColumns);
        Table->SetPublished(true);
        Table->CacheTable = true;
        Table->UpdateStructureID();
        Database->Catalog->DefaultSchema->BaseTables->Add(Table.get());
        Table->GrantDefaultPrivileges();
        TBVXBaseTable& Cache = *Table.release();
        MakeTableFiles(*Database->TableManagers, Cache);
        return static_cast<TBVXTableManager&>(
                   *Database->TableManagers->OpenManager(Cache, LOCK_SHARED))
            .OpenCursor(Cache.Name, false, false, false);
    }

    // The copy is not published, so it records no edits, and keeps the
    // source's identity, generated and default values.
    void LoadCacheTable(TBVXCursor& Cursor, TBVXCursor& Cache) {
        TBVXBaseTable& Table = *CacheManager(Cache).Table;
        Table.Published = false;
        Table.CacheLoading = true;
        try {
            Cache.Empty(false);
            TBVXMemoryStream Rows;
            Cursor.SaveToStream(Rows, false);
            Rows.SetPosition(0);
            Cache.LoadFromStream(Rows, 0);
        } catch (...) {
            Table.CacheLoading = false;
            Table.SetPublished(true);
            throw;
        }
        Table.CacheLoading = false;
        Table.SetPublished(true);
    }

    void SaveCachedUpdates(TBVXCursor& Cache, TBVXMemoryStream& Stream, bool WithTotal) {
        CacheManager(Cache).SaveUpdatesWithSize(Stream, WithTotal);
    }

    void ClearCachedUpdates(TBVXCursor& Cache) { CacheManager(Cache).EmptyPublishedUpdates(); }

    static TBVXTableManager& CacheManager(TBVXCursor& Cache) {
        return dynamic_cast<TBVXTableManager&>(*dynamic_cast<TBVXLocalCursor&>(Cache).Manager);
    }

    TBVXLocalDatabaseManager* Database;
    int32_t Made = 0;
};

// The test session whose cached updates go to Cache when it is set (else
// to the local session's refusals).
class TStreamSession : public TTestLocalSession {
  public:
    using TTestLocalSession::TTestLocalSession;

    std::unique_ptr<TBVXCursor> CreateCacheTable(TBVXCursor& Cursor) override {
        if (!Cache) return TTestLocalSession::CreateCacheTable(Cursor);
        return Cache->CreateCacheTable(Cursor);
    }
    void LoadCacheTable(TBVXCursor& Cursor, TBVXCursor& CacheCursor) override {
        if (!Cache) return TTestLocalSession::LoadCacheTable(Cursor, CacheCursor);
        Cache->LoadCacheTable(Cursor, CacheCursor);
    }
    void SaveCachedUpdates(TBVXCursor& CacheCursor, TBVXMemoryStream& Stream,
                           bool WithTotal) override {
        if (!Cache) return TTestLocalSession::SaveCachedUpdates(CacheCursor, Stream, WithTotal);
        Cache->SaveCachedUpdates(CacheCursor, Stream, WithTotal);
    }
    void ClearCachedUpdates(TBVXCursor& CacheCursor) override {
        if (!Cache) return TTestLocalSession::ClearCachedUpdates(CacheCursor);
        Cache->ClearCachedUpdates(CacheCursor);
    }

    TTestCachedUpdatesManager* Cache = nullptr;
};

// The database "Sales" on disk with the tables the test adds, one session
// over it, the session's evaluator, parser, validator and builder in place.
class TStreamWorld {
  public:
    // InMemory: the database's files are the engine's memory files (the
    // fuzz target's many runs), else files on disk.
    explicit TStreamWorld(bool InMemory = false) : Folder("bvxstream"), Session(Engine.get()) {
        Config.Parser = &Parser;
        Config.Validator = &Validator;
        Config.Builder = &Builder;
        Session.Settings->SetConfigPath("/cfg");
        Session.Settings->SetConfigMemory(true);
        Session.Open("host:7", "Reports", "");
        Session.Config = &Config;
        ConfigLocks = std::make_unique<TBVXConfigLockManager>(&Config, &Session, &ConfigFiles);
        ConfigLocks->Activate();
        Session.ConfigLockManager = ConfigLocks.get();
        Session.CurrentUser = Config.AdministratorUser;
        Session.RecordLockRetryCount = 2;
        Session.RecordLockWaitTime = 1;
        Session.SetProgressTimeInterval(0);
        Evaluator = std::make_unique<TTestEvaluator>(&Session);
        Session.Evaluator = Evaluator.get();
        Database.Name = "Sales";
        Database.Path = Folder.Path;
        Manager = std::make_unique<TPublishDatabaseManager>(
            &Database, false, &Session,
            InMemory ? static_cast<TBVXFileManager*>(&DatabaseFiles) : Engine->OSFileManager.get());
        Manager->Catalog->Version = BVX_CATALOG_VERSION;
        // The database made as CREATE DATABASE makes it, unless the folder holds one.
        Manager->CreateFiles();
        Manager->Open(LOCK_SHARED);
        Cache = std::make_unique<TTestCachedUpdatesManager>(Manager.get());
    }
    ~TStreamWorld() {
        Session.Cache = nullptr;
        Manager.reset();
        Session.Evaluator = nullptr;
    }
    TStreamWorld(const TStreamWorld&) = delete;
    TStreamWorld& operator=(const TStreamWorld&) = delete;

    // A table of Columns after the row ID, with the primary key "<Name>Key"
    // on Id unless WithoutKey.
    TBVXBaseTable& AddTable(const std::string& Name, const std::vector<TStreamColumn>& Columns,
                            bool WithoutKey = false) {
        auto Made = std::make_unique<TBVXBaseTable>(Manager->Catalog->Root, Manager->Catalog.get(),
                                                    nullptr);
        TBVXBaseTable& Table = *Made;
        Table.Name = Name;
        Table.StoredName = Name;
        Table.SetLockNumber(++Tables);
        Table.ID = 1000 * Tables;
        Table.AddRowIDColumn();
        Table.Columns->GetItem(0)->ID = 1;
        for (const TStreamColumn& Def : Columns) {
            TBVXColumn* Column =
                AddTableColumn(Table, {Def.Name, Def.DataType, Def.Length, Def.SubType});
            if (Def.Scale) Column->SetScale(Def.Scale);
        }
        LayOutTable(Table);
        if (!WithoutKey) AddPrimaryKey(Table, Name + "Key", {"Id"});
        Table.UpdateStructureID();
        Manager->Catalog->DefaultSchema->BaseTables->Add(Made.get());
        Table.GrantDefaultPrivileges();
        Made.release();
        MakeTableFiles(*Manager->TableManagers, Table);
        return Table;
    }

    // A cursor in physical order; the table's manager is opened once more
    // for it. The caller frees it before this object.
    std::unique_ptr<TBVXLocalCursor> OpenCursor(TBVXBaseTable& Table, bool ReadOnly = false) {
        return static_cast<TBVXTableManager&>(
                   *Manager->TableManagers->OpenManager(Table, LOCK_SHARED))
            .OpenCursor(Table.Name, ReadOnly, false, false);
    }

    // Keeps its cached edits in the test manager.
    void UseCache() { Session.Cache = Cache.get(); }

    std::unique_ptr<TBVXEngineManager> Engine{TBVXEngineManager::ClassType().Create()};
    TNamedTempFolder Folder;
    TBVXMemoryFileManager ConfigFiles{nullptr};
    TBVXMemoryFileManager DatabaseFiles{nullptr};
    TDatabaseTestConfig Config;
    TBVXDatabaseContainer Database{&Config};
    TBVXExprParser Parser;
    TBVXExprValidater Validator{false};
    TBVXExprBuilder Builder;
    TStreamSession Session;
    std::unique_ptr<TBVXConfigLockManager> ConfigLocks;
    std::unique_ptr<TTestEvaluator> Evaluator;
    std::unique_ptr<TPublishDatabaseManager> Manager;
    std::unique_ptr<TTestCachedUpdatesManager> Cache;
    int32_t Tables = 0;
};

// The bytes of a large object of Size bytes for row Id.
inline TBVXBytes ItemPhoto(int32_t Id, int32_t Size) {
    TBVXBytes Bytes(static_cast<size_t>(Size));
    for (int32_t I = 0; I < Size; ++I)
        Bytes[static_cast<size_t>(I)] = static_cast<uint8_t>((I * 31 + Id * 7) & 0xFF);
    return Bytes;
}

// Row Id of "Items" into Values (by column name, so that a table of the same
// columns in another order takes it too): some columns are NULL on some
// rows; Photo has PhotoSize bytes (none: NULL).
inline void FillItem(TBVXRowValues& Values, TBVXColumns& Columns, int32_t Id, int32_t PhotoSize) {
    auto Value = [&](const char* Name) -> TBVXRowValue& {
        return *Values.RowValue(Columns.FindByName(Name, true)->Position);
    };
    Value("Id").SetAsInteger(Id);
    if (Id % 7 != 3) Value("Name").SetAsString("Item \xE9 " + std::to_string(Id));
    Value("Flag").SetAsBoolean(Id % 2 == 0);
    Value("Small").SetAsSmallInt(static_cast<int16_t>(Id % 30000 - 15000));
    Value("Big").SetAsBigInt(int64_t{Id} * 1000000007LL - 5);
    if (Id % 5 != 1) Value("Ratio").SetAsFloat(Id / 8.0 - 3.25);
    Value("Price").SetAsDecimal(int64_t{Id} * 12500 % 99999900);
    Value("Day").SetAsDate(730000 + Id % 1000);
    Value("At").SetAsTime(Id * 1237 % 86400000);
    Value("Stamp").SetAsTimestamp(int64_t{730000 + Id % 500} * 86400000 + Id * 3);
    Value("Code").SetAsString("C" + std::to_string(Id % 1000));
    if (Id % 4 != 2) {
        TBVXBytes Raw;
        for (int32_t I = 0; I < 1 + Id % 16; ++I) Raw.push_back(static_cast<uint8_t>(Id + I));
        Value("Raw").SetAsBytes(Raw);
    }
    if (PhotoSize > 0) Value("Photo").SetAsBytes(ItemPhoto(Id, PhotoSize));
    if (Id % 3 != 0) Value("Memo").SetAsString(std::string(static_cast<size_t>(Id % 200), 'm'));
}

// Inserts rows FirstId .. FirstId + Count - 1 through Cursor in one
// table-local transaction.
inline void InsertItems(TBVXLocalCursor& Cursor, int32_t FirstId, int32_t Count,
                        int32_t PhotoSize) {
    std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
    Cursor.BeginWrites();
    try {
        for (int32_t Id = FirstId; Id < FirstId + Count; ++Id) {
            Row->ClearValues();
            FillItem(*Row->RowValues, *Cursor.Columns, Id, PhotoSize);
            Cursor.InsertRow(*Row);
        }
        Cursor.CommitWrites();
    } catch (...) {
        Cursor.RollbackWrites();
        throw;
    }
}

// Every row Cursor shows, one text per row: the visible columns by name, in
// the order of "Items" where the cursor has them.
inline std::vector<std::string> DumpRows(TBVXLocalCursor& Cursor) {
    std::vector<std::string> Rows;
    std::unique_ptr<TBVXCursorRow> Row = Cursor.CreateRow();
    Cursor.First();
    while (!Cursor.GetEOF()) {
        Cursor.GetCurrentRow(*Row, false);
        if (Row->RowNumber == 0) break;
        std::string Text;
        for (const TStreamColumn& Def : ItemColumns()) {
            TBVXConfigObject* Column = Cursor.Columns->FindByName(Def.Name, false);
            if (!Column) continue;
            TBVXRowValue& Value = *Row->RowValues->RowValue(Column->Position);
            Text += std::string(Def.Name) + "=";
            if (Value.IsNull()) {
                Text += "NULL";
            } else if (Value.IsBytesKind()) {
                const TBVXBytes Bytes = Value.GetAsBytes();
                Text +=
                    std::to_string(Bytes.size()) + ":" + std::string(Bytes.begin(), Bytes.end());
            } else {
                Text += Value.GetAsString();
            }
            Text += ";";
        }
        Rows.push_back(Text);
        Cursor.Next();
    }
    return Rows;
}

}  // namespace dbengine::testing
