// Fuzzing the image of a schema's views: any bytes read as the view list of a
// real catalog's Default schema (the first byte chooses the catalog version)
// either load or raise an engine error of a damaged image, never a crash, a
// leak or a loop. What loads is written again and must read back equal.
#include <cstddef>
#include <cstdint>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/stream.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

bool IsImageError(int32_t Code) {
    return Code == 100 || Code == 200 || Code == 400 || Code == 401 || Code == 405 || Code == 406;
}

// Reads Stream into the catalog's views; false when the image is refused.
bool LoadViews(dbengine::TBVXCatalog& Catalog, dbengine::TBVXMemoryStream& Stream) {
    try {
        Catalog.DefaultSchema->Views->LoadFromStream(Stream);
    } catch (const dbengine::EBVXException& e) {
        Check(IsImageError(e.ErrorCode));
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > 1 << 16) return 0;
    static const int64_t kVersions[] = {10200, 10500, 20300, 20500};
    dbengine::TBVXConfig config;
    dbengine::TBVXCatalog catalog(&config);
    catalog.Version = kVersions[Data[0] % 4];

    dbengine::TBVXMemoryStream stream;
    stream.Write(Data + 1, static_cast<int32_t>(Size - 1));
    stream.SetPosition(0);
    if (!LoadViews(catalog, stream)) return 0;
    Check(catalog.DefaultSchema->VirtualTables->Count == catalog.DefaultSchema->Views->Count);

    // What loaded is written at the current version and read back equal.
    catalog.Version = 20500;
    dbengine::TBVXMemoryStream again;
    catalog.DefaultSchema->Views->SaveToStream(again, false);
    again.SetPosition(0);
    dbengine::TBVXCatalog copy(&config);
    copy.Version = 20500;
    Check(LoadViews(copy, again));
    Check(copy.DefaultSchema->Views->Equals(*catalog.DefaultSchema->Views));
    return 0;
}
