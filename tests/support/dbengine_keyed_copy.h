// A working copy of the keyed table, as ALTER TABLE and OPTIMIZE TABLE make
// one: the table's definition made afresh on other files, for the tests and
// the benchmark of table maintenance.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/schemas.h"
#include "tests/support/dbengine_keyed_table.h"

namespace dbengine::testing {

// The columns of Index by name.
inline std::vector<std::string> IndexColumnNames(TBVXIndex& Index) {
    std::vector<std::string> Names;
    for (int32_t I = 0; I < Index.Columns->Count; ++I)
        Names.push_back(Index.Columns->GetItem(I)->GetColumn()->Name);
    return Names;
}

// A working copy of S's table "Orders" stored as StoredName: its columns
// (each remembering its position), index page size, primary key, unique keys
// and indexes as the table has them now; then Change, then the copy goes
// into the catalog's temporary tables, which own it.
inline TBVXBaseTable& KeyedWorkingCopy(TKeyedSession& S, const std::string& StoredName,
                                       const std::function<void(TBVXBaseTable&)>& Change = {}) {
    TBVXBaseTable& Orders = *S.Orders;
    auto Made = std::make_unique<TBVXBaseTable>(S.Manager->Catalog->Root, S.Manager->Catalog.get(),
                                                nullptr);
    TBVXBaseTable& Copy = *Made;
    Copy.Name = StoredName;
    Copy.StoredName = StoredName;
    Copy.StructureID = Orders.StructureID;
    Copy.WorkingCopy = true;
    Copy.SetLockNumber(2);
    Copy.AddRowIDColumn();
    Copy.Columns->GetItem(0)->ID = 1;
    for (int32_t I = 1; I < Orders.Columns->Count; ++I) {
        TBVXColumn& From = *Orders.Columns->GetItem(I);
        TBVXColumn* To = AddTableColumn(
            Copy,
            {From.Name.c_str(), static_cast<uint32_t>(From.DataType), From.Length, From.SubType});
        To->SetNotNull(From.NotNull);
    }
    for (int32_t I = 0; I < Copy.Columns->Count; ++I)
        Copy.Columns->GetItem(I)->AlterSourcePosition = I;
    LayOutTable(Copy);
    Copy.IndexPageSize = Orders.IndexPageSize;
    for (int32_t I = 0; I < Orders.Indexes->Count; ++I) {
        TBVXIndex& Index = *Orders.Indexes->GetItem(I);
        if (Index.IndexType == itPrimaryKey)
            AddPrimaryKey(Copy, Index.Name, IndexColumnNames(Index));
        else if (Index.IndexType == itUnique)
            AddKey(Copy, Index.Name, ctUnique, IndexColumnNames(Index));
        else
            AddTableIndex(Copy, Index.Name, Index.IndexType, IndexColumnNames(Index));
    }
    if (Change) Change(Copy);
    S.Manager->Catalog->DefaultSchema->TemporaryTables->Add(Made.release());
    return Copy;
}

// The copy's manager, opened exclusively.
inline TBVXTableManager& OpenKeyedCopy(TKeyedSession& S, TBVXBaseTable& Copy) {
    return static_cast<TBVXTableManager&>(
        *S.Manager->TableManagers->OpenManager(Copy, LOCK_EXCLUSIVE));
}

}  // namespace dbengine::testing
