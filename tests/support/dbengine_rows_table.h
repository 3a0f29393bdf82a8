// A base table made without a catalog, with its session, database and table
// manager over a temporary folder: the world of the rows-file tests, its fuzz
// target and its benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/databases.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/foundation/common.h"
#include "dbengine/storage/rowset.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine::testing {

// One column of a table being made; Length 0 is the type's.
struct TRowsColumn {
    const char* Name;
    uint32_t DataType;
    int32_t Length = 0;
    int32_t SubType = 0;
    bool Identity = false;
    int32_t IdentitySeed = 0;
    int32_t IdentityIncrement = 1;
};

// Appends a column made from Def to Table; its ID follows its position.
inline TBVXColumn* AddTableColumn(TBVXBaseTable& Table, const TRowsColumn& Def) {
    std::unique_ptr<TBVXConfigObject> made = Table.Columns->NewItem();
    auto* column = static_cast<TBVXColumn*>(made.get());
    column->Name = Def.Name;
    column->ID = Table.Columns->Count + 1;
    column->SetDataType(static_cast<int32_t>(Def.DataType));
    if (Def.SubType) column->SetSubType(Def.SubType);
    if (Def.Length) column->SetLength(Def.Length);
    if (Def.Identity) {
        column->SetIdentity(true);
        column->SetIdentitySeed(Def.IdentitySeed);
        column->SetIdentityIncrement(Def.IdentityIncrement);
    }
    Table.Columns->Add(column);
    made.release();
    return column;
}

// The row image's layout and the row size (a multiple of 8).
inline void LayOutTable(TBVXBaseTable& Table) {
    Table.Columns->ComputeLayout();
    Table.RowSize = RoundUpToMultiple(Table.Columns->RowLength, 8);
}

// A rows file of the manager's table with its names set, open.
inline std::unique_ptr<TBVXRowsetManager> OpenRowsFile(TBVXTableManager& Manager) {
    auto rows = std::make_unique<TBVXRowsetManager>(&Manager);
    rows->InitHeader();  // the names
    rows->Open();
    return rows;
}

// A rows file that only makes row buffers of the table's row size.
class TBufferRowsFile : public TBVXRowsetManager {
  public:
    explicit TBufferRowsFile(int32_t ARowSize) : TBVXRowsetManager(nullptr), RowSize(ARowSize) {}
    int32_t GetBlockSize() override { return RowSize; }
    int32_t GetBufferSize() override { return RowSize; }
    int32_t RowSize;
};

// The table Name of the database "Sales": the hidden row ID and Columns,
// stored under its own name in a fresh temporary folder.
class TTestRowsTable {
  public:
    TTestRowsTable(const std::string& Prefix, const std::string& Name,
                   const std::vector<TRowsColumn>& Columns)
        : Folder(Prefix) {
        Database.Name = "Sales";
        Table.Name = Name;
        Table.StoredName = Name;
        Table.AddRowIDColumn();
        Table.Columns->GetItem(0)->ID = 1;
        for (const TRowsColumn& def : Columns) AddTableColumn(Table, def);
        LayOutTable(Table);
        Manager = std::make_unique<TTestTableManager>(*Session, Database, Table,
                                                      Engine->OSFileManager.get(), Folder.Path);
    }
    TTestRowsTable(const TTestRowsTable&) = delete;
    TTestRowsTable& operator=(const TTestRowsTable&) = delete;

    TNamedTempFolder Folder;
    std::unique_ptr<TBVXEngineManager> Engine = TBVXEngineManager::ClassType().Create();
    std::unique_ptr<TTestLocalSession> Session = std::make_unique<TTestLocalSession>(Engine.get());
    TBVXDatabaseContainer Database{nullptr};
    TBVXBaseTable Table{nullptr, nullptr, nullptr};
    std::unique_ptr<TTestTableManager> Manager;
};

}  // namespace dbengine::testing
