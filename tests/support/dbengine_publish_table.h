// A database on disk with the table Docs (Id Integer primary key, Title
// VarChar(30), Kind VarChar(10), Body VarChar(200) with a text index whose
// filter type is Kind, Amount Integer) and its table manager: the world of
// the published-updates tests and of the update-entry fuzz target.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/constraints.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/diskfiles.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/sql/builder.h"
#include "dbengine/sql/parser.h"
#include "dbengine/sql/validator.h"
#include "dbengine/storage/rowset.h"
#include "dbengine/storage/tablemanager.h"
#include "tests/support/dbengine_database_doubles.h"
#include "tests/support/dbengine_index_doubles.h"
#include "tests/support/dbengine_rows_table.h"
#include "tests/support/dbengine_test_evaluator.h"

namespace dbengine::testing {

// A local database manager whose table managers are the table manager of
// the storage slots (its row writes its own).
class TPublishDatabaseManager : public TTestDatabaseManager {
  public:
    using TTestDatabaseManager::TTestDatabaseManager;
    std::unique_ptr<TBVXSchemaObjectManager> CreateTableManager(
        TBVXPrivilegedSchemaObject& Object) override {
        return std::make_unique<TStorageSlotsTableManager>(
            this, static_cast<TBVXBaseTable*>(&Object), FileManager);
    }
};

// The primary key Name over Columns of Table, with its index.
inline TBVXConstraint* AddPrimaryKey(TBVXBaseTable& Table, const std::string& Name,
                                     const std::vector<std::string>& Columns) {
    return AddKey(Table, Name, ctPrimaryKey, Columns);
}

// One session's database "Sales" at Path, open (shared), with the table Docs
// in its catalog; the test evaluator runs the session's trigger bodies.
class TPublishDatabase {
  public:
    TPublishDatabase(TBVXEngineManager* Engine, TBVXFileManager* ConfigFiles,
                     const std::string& Path)
        : Owner(Engine, Config, ConfigFiles) {
        Config.Parser = &Parser;
        Config.Validator = &Validator;
        Config.Builder = &Builder;
        Owner.Open();
        Session().RecordLockRetryCount = 2;
        Session().RecordLockWaitTime = 1;
        Session().SetProgressTimeInterval(0);
        Evaluator = std::make_unique<TTestEvaluator>(&Session());
        Session().Evaluator = Evaluator.get();
        Database.Name = "Sales";
        Database.Path = Path;
        Manager = std::make_unique<TPublishDatabaseManager>(&Database, false, &Session(),
                                                            Engine->OSFileManager.get());
        Manager->Catalog->Version = BVX_CATALOG_VERSION;
        // The database made as CREATE DATABASE makes it, unless the folder holds one.
        Manager->CreateFiles();
        Manager->Open(LOCK_SHARED);
        auto table = std::make_unique<TBVXBaseTable>(Manager->Catalog->Root, Manager->Catalog.get(),
                                                     nullptr);
        table->Name = "Docs";
        table->StoredName = "Docs";
        table->SetLockNumber(1);
        table->AddRowIDColumn();
        table->Columns->GetItem(0)->ID = 1;
        AddTableColumn(*table, {"Id", DATATYPE_INTEGER});
        AddTableColumn(*table, {"Title", DATATYPE_CHAR, 30});
        AddTableColumn(*table, {"Kind", DATATYPE_CHAR, 10});
        AddTableColumn(*table, {"Body", DATATYPE_CHAR, 200});
        AddTableColumn(*table, {"Amount", DATATYPE_INTEGER});
        LayOutTable(*table);
        table->IndexPageSize = 4096;
        AddPrimaryKey(*table, "ByID", {"Id"});
        TBVXIndex* words = AddTableIndex(*table, "Words", itTextIndex, {"Body"});
        words->SetFilterTypeColumn(
            static_cast<TBVXColumn*>(table->Columns->FindByName("Kind", true)));
        table->UpdateStructureID();
        Manager->Catalog->DefaultSchema->BaseTables->Add(table.get());
        table->GrantDefaultPrivileges();
        Docs = table.release();
        MakeTableFiles(*Manager->TableManagers, *Docs);
    }
    ~TPublishDatabase() {
        Manager.reset();
        Evaluator.reset();
    }
    TPublishDatabase(const TPublishDatabase&) = delete;
    TPublishDatabase& operator=(const TPublishDatabase&) = delete;

    TTestLocalSession& Session() { return Owner.Session; }

    // The manager of Docs, opened with the shared lock.
    TBVXTableManager& Open() {
        return static_cast<TBVXTableManager&>(
            *Manager->TableManagers->OpenManager(*Docs, LOCK_SHARED));
    }
    TBVXTableManager& Table() {
        return static_cast<TBVXTableManager&>(*Manager->TableManagers->GetManager(*Docs));
    }
    // The manager closed (when open) and its table published with Columns
    // mode, or unpublished.
    void Publish(int32_t ColumnsMode) {
        CloseTable();
        Table().PublishTable(ColumnsMode);
    }
    void Unpublish() {
        CloseTable();
        Table().UnpublishTable();
    }
    void CloseTable() {
        TBVXSchemaObjectManager* M = Manager->TableManagers->GetManager(*Docs);
        if (M->Opened) M->ForceClose();
    }

    TBVXExprParser Parser;
    TBVXExprValidater Validator{false};
    TBVXExprBuilder Builder;
    TDatabaseTestConfig Config;
    TBVXDatabaseContainer Database{&Config};
    TDatabaseSession Owner;
    std::unique_ptr<TTestEvaluator> Evaluator;
    std::unique_ptr<TPublishDatabaseManager> Manager;
    TBVXBaseTable* Docs = nullptr;
};

// A row of Docs as the tests write and read it.
struct TDoc {
    int32_t Id = 0;
    std::string Title;
    std::string Kind;
    std::string Body;
    int32_t Amount = 0;
    bool operator==(const TDoc&) const = default;
};

// Row values over Docs bound to a row buffer of their own, all NULL and
// unmarked.
class TDocValues {
  public:
    explicit TDocValues(TBVXTableManager& M)
        : Row(M.CreateRow()), Values(M.RowsetManager.get(), M.Table->Columns.get()) {
        Values.SetRow(Row.get());
        Values.SetAllNull();
    }
    TBVXRowValue& operator[](int32_t Column) { return *Values.RowValue(Column); }
    void Set(const TDoc& Doc) {
        Values.RowValue(1)->SetAsInteger(Doc.Id);
        Values.RowValue(2)->SetAsString(Doc.Title);
        Values.RowValue(3)->SetAsString(Doc.Kind);
        Values.RowValue(4)->SetAsString(Doc.Body);
        Values.RowValue(5)->SetAsInteger(Doc.Amount);
    }

    std::unique_ptr<TBVXRowsetRow> Row;
    TBVXRowsetRowValues Values;
};

// Inserts Doc through the manager's row operation; its row number.
inline int32_t InsertDoc(TBVXTableManager& M, const TDoc& Doc) {
    TDocValues values(M);
    values.Set(Doc);
    int32_t row = 0;
    int32_t version = 0;
    M.InsertRow(values.Values, row, false, 0, version);
    return row;
}

// Every stored row of the manager's table by Id, with its row number.
inline std::map<int32_t, std::pair<int32_t, TDoc>> ReadDocs(TBVXTableManager& M) {
    const bool held = M.Table->HoldsLock(LOCK_READ);
    M.CheckForChanges(false);
    std::map<int32_t, std::pair<int32_t, TDoc>> docs;
    for (int32_t n = 1; n <= M.GetRowBlockCount(); ++n) {
        TBVXRowsetRow* stored = M.GetRow(n, false);
        if (!stored) continue;
        if (stored->Status() == BVX_ROW_STATUS_USED) {
            TBVXRowsetRowValues values(M.RowsetManager.get(), M.Table->Columns.get());
            values.SetRow(stored);
            auto text = [&](int32_t c) {
                return values.RowValue(c)->IsNull() ? std::string("NULL")
                                                    : values.RowValue(c)->GetAsString();
            };
            TDoc doc{values.RowValue(1)->GetAsInteger(), text(2), text(3), text(4),
                     values.RowValue(5)->GetAsInteger()};
            docs[doc.Id] = {n, doc};
        }
        M.ReleaseRow(stored);
    }
    if (!held) M.UnlockObject(LOCK_READ);
    return docs;
}

// Changes the row of Id: each named column (1..5) to its text, the others
// as stored, through the manager's row operation.
inline bool UpdateDoc(TBVXTableManager& M, int32_t Id,
                      const std::map<int32_t, std::string>& Changes) {
    const auto docs = ReadDocs(M);
    const int32_t row = docs.at(Id).first;
    TDocValues values(M);
    TBVXRowsetRow* stored = M.GetRow(row, false);
    const int32_t rowID = stored->GetRowID();
    const int32_t version = stored->RowVersion();
    values.Row->AssignRow(*stored);
    M.ReleaseRow(stored);
    values.Values.ClearModified();
    for (const auto& [column, text] : Changes) values[column].SetAsString(text);
    return M.UpdateRow(&M, values.Values, version, rowID, row);
}

inline bool DeleteDoc(TBVXTableManager& M, int32_t Id) {
    const auto docs = ReadDocs(M);
    const int32_t row = docs.at(Id).first;
    TBVXRowsetRow* stored = M.GetRow(row, false);
    const int32_t rowID = stored->GetRowID();
    const int32_t version = stored->RowVersion();
    M.ReleaseRow(stored);
    TDocValues values(M);
    return M.DeleteRow(&M, values.Values, version, rowID, row);
}

}  // namespace dbengine::testing
