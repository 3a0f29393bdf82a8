// Support of the Information table tests: a table of the Information schema
// made the way the database manager makes one, and a sink that collects the
// rows a filler gives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/information.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/catalog/tests/real_catalog.h"

namespace dbengine::testing {

// A base table of Catalog's Information schema named AName: System,
// Internal and ReadOnly, with "__RowID" and the hidden primary key, then
// what Define adds; listed in the schema.
inline TBVXBaseTable& DefineInformationTableIn(
    TBVXCatalog& Catalog, const std::string& AName,
    TBVXConfigObjectsClassRef::DefineSystemTableFunc Define) {
    TBVXBaseTables& list = *Catalog.InformationSchema->BaseTables;
    std::unique_ptr<TBVXPrivilegedConfigObject> made = list.NewItemFor(nullptr);
    auto* table = static_cast<TBVXBaseTable*>(made.get());
    table->Name = AName;
    table->StoredName = AName;
    table->SetSystem(true);
    table->SetInternal(true);
    table->ReadOnly = true;
    table->AddRowIDColumn();
    table->AddRowIDPrimaryKey(false);
    Define(&Catalog, table);
    list.Add(table);
    made.release();
    return *table;
}

}  // namespace dbengine::testing
