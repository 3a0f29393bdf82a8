// The Information schema's 21 tables: the shared shape of their definitions,
// the fillers that list a catalog's objects as a user may see them, and the
// table of the 21 kinds.
#include "dbengine/catalog/information.h"

#include <memory>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/indexes.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/values.h"

namespace dbengine {

namespace {

// The storage settings every Information table gets: small blocks and
// buffers, since the tables live in memory and hold few rows.
constexpr int32_t kInformationBlobBlockSize = 64;
constexpr int32_t kInformationMaxRowBufferSize = 4096;
constexpr int32_t kInformationMaxIndexBufferSize = 8192;
constexpr int32_t kInformationMaxBlobBufferSize = 4096;

void SetColumnType(TBVXColumn& Column, const TBVXInformationColumn& Definition) {
    using enum TBVXInformationType;
    switch (Definition.Type) {
        case icVarChar:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_CHAR));
            Column.SetLength(Definition.Size);
            Column.SetCaseInsensitive(true);
            return;
        case icClob:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_LOB));
            Column.SetSubType(SUBTYPE_CLOB);
            return;
        case icInteger:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_INTEGER));
            return;
        case icBoolean:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_BOOLEAN));
            return;
        case icDecimal:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_DECIMAL));
            Column.SetScale(Definition.Size);
            return;
        case icTimestamp:
            Column.SetDataType(static_cast<int32_t>(DATATYPE_TIMESTAMP));
            return;
    }
}

}  // namespace

void DefineInformationTable(TBVXBaseTable& Table, const std::vector<TBVXInformationColumn>& Columns,
                            const std::vector<const char*>& IndexedColumns) {
    Table.SetBlobBlockSize(kInformationBlobBlockSize);
    Table.SetMaxRowBufferSize(kInformationMaxRowBufferSize);
    Table.SetMaxIndexBufferSize(kInformationMaxIndexBufferSize);
    Table.SetMaxBlobBufferSize(kInformationMaxBlobBufferSize);
    for (const TBVXInformationColumn& definition : Columns) {
        std::unique_ptr<TBVXConfigObject> made = Table.Columns->NewItem();
        auto* column = static_cast<TBVXColumn*>(made.get());
        column->Name = definition.Name;
        SetColumnType(*column, definition);
        Table.Columns->Add(column);
        made.release();
    }
    for (const char* name : IndexedColumns) {
        auto* column = static_cast<TBVXColumn*>(Table.Columns->FindByName(name, true));
        std::unique_ptr<TBVXConfigObject> made = Table.Indexes->NewItem();
        auto* index = static_cast<TBVXIndex*>(made.get());
        index->Name = name;
        index->IndexType = itIndex;
        std::unique_ptr<TBVXConfigObject> key = index->Columns->NewItem();
        static_cast<TBVXIndexColumn*>(key.get())->SetColumn(column);
        index->Columns->Add(key.get());
        key.release();
        Table.AddResultIndex(index);
        made.release();
    }
}

void DefineInformationPrivilegesTable(TBVXBaseTable& Table) {
    using enum TBVXInformationType;
    DefineInformationTable(Table,
                           {{"Name", icVarChar, 40},
                            {"Privilege", icVarChar, 15},
                            {"GrantedTo", icVarChar, 40},
                            {"GrantedBy", icVarChar, 40}},
                           {"Name", "GrantedTo"});
}

bool IsInformationAdministrator(const TBVXConfig& Config, const TBVXUser& User) {
    return Config.IsAdministrator(&User) || SameTextCI(User.GetName(), "Administrator");
}

}  // namespace dbengine
