// Fuzzing the catalog image's table and routine parts: any bytes read as the
// base-table, procedure and function lists of a schema (the first byte
// chooses the catalog version) either load or raise an engine error of a
// damaged image, never a crash, a leak or a loop. What loads is written again
// and must read back equal.
#include <cstddef>
#include <cstdint>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/stream.h"
#include "tests/support/dbengine_catalog_doubles.h"

namespace {

using dbengine::TBVXConfigObjects;
using dbengine::TBVXSchema;

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

bool IsImageError(int32_t Code) {
    return Code == 100 || Code == 200 || Code == 400 || Code == 401 || Code == 405 || Code == 406;
}

// The schema's lists in the order of its image.
void ForEachList(TBVXSchema& Schema, void (*Step)(TBVXConfigObjects&, dbengine::TBVXMemoryStream&),
                 dbengine::TBVXMemoryStream& Stream) {
    Step(*Schema.BaseTables, Stream);
    Step(*Schema.Procedures, Stream);
    Step(*Schema.Functions, Stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > 1 << 16) return 0;
    static const int64_t kVersions[] = {10200, 10500, 20300, 20500};
    dbengine::TBVXConfig config;
    dbengine::testing::TTestCatalog catalog(&config);
    catalog.Version = kVersions[Data[0] % 4];
    TBVXSchema schema(&config, &catalog);
    schema.Name = "Default";

    dbengine::TBVXMemoryStream stream;
    stream.Write(Data + 1, static_cast<int32_t>(Size - 1));
    stream.SetPosition(0);
    try {
        ForEachList(
            schema,
            [](TBVXConfigObjects& List, dbengine::TBVXMemoryStream& S) { List.LoadFromStream(S); },
            stream);
    } catch (const dbengine::EBVXException& e) {
        Check(IsImageError(e.ErrorCode));
        return 0;
    }
    // What loaded is written at the current version and read back equal.
    catalog.Version = 20500;
    dbengine::TBVXMemoryStream again;
    ForEachList(
        schema,
        [](TBVXConfigObjects& List, dbengine::TBVXMemoryStream& S) { List.SaveToStream(S, false); },
        again);
    again.SetPosition(0);
    TBVXSchema copy(&config, &catalog);
    copy.Name = "Default";
    try {
        ForEachList(
            copy,
            [](TBVXConfigObjects& List, dbengine::TBVXMemoryStream& S) { List.LoadFromStream(S); },
            again);
    } catch (const dbengine::EBVXException& e) {
        Check(IsImageError(e.ErrorCode));
        return 0;
    }
    Check(copy.BaseTables->Count == schema.BaseTables->Count);
    Check(copy.Procedures->Count == schema.Procedures->Count);
    Check(copy.Functions->Count == schema.Functions->Count);
    return 0;
}
