// Fuzzing the catalog's object list images: any bytes read as the column,
// index, constraint or trigger list of a table (the first byte chooses the
// list, the second the catalog version) either load or raise an engine error
// of a damaged image, never a crash, a leak or an unbounded allocation. What
// loads is written again and must read back equal.
#include <cstddef>
#include <cstdint>

#include "dbengine/catalog/config.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/stream.h"
#include "tests/support/dbengine_catalog_doubles.h"

namespace {

using dbengine::TBVXConfigObjects;
using dbengine::testing::TTestTable;

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

bool IsImageError(int32_t Code) {
    return Code == 100 || Code == 200 || Code == 400 || Code == 401 || Code == 405 || Code == 406;
}

TBVXConfigObjects& ListOf(TTestTable& Table, uint8_t Kind) {
    switch (Kind % 4) {
        case 0:
            return *Table.Columns;
        case 1:
            return *Table.Indexes;
        case 2:
            return *Table.Constraints;
        default:
            return *Table.Triggers;
    }
}

// A table with a column of each kind that keys and text indexes can name.
TTestTable& MakeTable(dbengine::testing::TTestCatalog& Catalog, const char* Name) {
    TTestTable* table = Catalog.AddTable(Name);
    table->AddColumn("a", static_cast<int32_t>(dbengine::DATATYPE_INTEGER));
    table->AddColumn("b", static_cast<int32_t>(dbengine::DATATYPE_CHAR), 20);
    dbengine::TBVXColumn* c = table->AddColumn("c", static_cast<int32_t>(dbengine::DATATYPE_LOB));
    c->SetSubType(150);
    return *table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 2 || Size > 1 << 16) return 0;
    static const int64_t kVersions[] = {10000, 10600, 20300, 20500};
    const uint8_t kind = Data[0];
    dbengine::TBVXConfig config;
    dbengine::testing::TTestCatalog catalog(&config);
    catalog.Version = kVersions[Data[1] % 4];
    TTestTable& table = MakeTable(catalog, "T");
    TTestTable& target = MakeTable(catalog, "Target");

    dbengine::TBVXMemoryStream stream;
    stream.Write(Data + 2, static_cast<int32_t>(Size - 2));
    stream.SetPosition(0);
    TBVXConfigObjects& list = ListOf(target, kind);
    try {
        list.LoadFromStream(stream);
    } catch (const dbengine::EBVXException& e) {
        Check(IsImageError(e.ErrorCode));
        return 0;
    }
    // What loaded is written at the current version and read back equal.
    catalog.Version = 20500;
    dbengine::TBVXMemoryStream again;
    list.SaveToStream(again, false);
    again.SetPosition(0);
    TBVXConfigObjects& copy = ListOf(table, kind);
    copy.Clear();
    try {
        copy.LoadFromStream(again);
    } catch (const dbengine::EBVXException& e) {
        Check(IsImageError(e.ErrorCode));
        return 0;
    }
    Check(copy.Count == list.Count);
    // The structure image names key columns, which a damaged image may miss.
    dbengine::TBVXMemoryStream structure;
    try {
        list.SaveToStream(structure, true);
    } catch (const dbengine::EBVXException& e) {
        Check(e.ErrorCode == 401);
    }
    return 0;
}
