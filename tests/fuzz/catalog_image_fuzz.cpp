// Fuzzing the catalog image: any bytes read as the whole body of a catalog
// file (version, last ID, the schemas with their tables, views and routines)
// either load or raise an engine error of a damaged image, never a crash, a
// leak or a loop; the catalog keeps its Information and Default schemas
// either way. What loads is written at the current layout; that image reads
// back and writes the very same bytes again (an older layout's fields may be
// converted on the way, so the objects themselves are not compared).
#include <cstddef>
#include <cstdint>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/schemas.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/stream.h"

namespace {

using dbengine::TBVXCatalog;
using dbengine::TBVXMemoryStream;

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

bool IsImageError(int32_t Code) {
    return Code == 100 || Code == 200 || Code == 400 || Code == 401 || Code == 405 || Code == 406;
}

// The two schemas every catalog holds, in their places.
void CheckSchemas(const TBVXCatalog& Catalog) {
    Check(Catalog.InformationSchema && Catalog.DefaultSchema);
    Check(Catalog.Schemas->Count >= 2);
    Check(Catalog.Schemas->GetItem(0) == Catalog.InformationSchema);
    // Names compare ignoring case.
    Check(dbengine::SameTextCI(Catalog.InformationSchema->GetName(), "Information"));
    Check(dbengine::SameTextCI(Catalog.DefaultSchema->GetName(), "Default"));
}

// Loads Stream into Catalog; false when the image was refused.
bool Load(TBVXCatalog& Catalog, TBVXMemoryStream& Stream) {
    try {
        Catalog.LoadFromStream(Stream);
    } catch (const dbengine::EBVXException& e) {
        Check(IsImageError(e.ErrorCode));
        CheckSchemas(Catalog);
        return false;
    }
    CheckSchemas(Catalog);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 1 << 16) return 0;
    dbengine::TBVXConfig config;
    TBVXCatalog catalog(&config);
    catalog.Name = "Fuzz";
    TBVXMemoryStream stream;
    stream.Write(Data, static_cast<int32_t>(Size));
    stream.SetPosition(0);
    if (!Load(catalog, stream)) return 0;

    // What loaded is written at the current version and read back.
    catalog.Version = dbengine::BVX_CATALOG_VERSION;
    TBVXMemoryStream again;
    catalog.SaveToStream(again, false);
    again.SetPosition(0);
    TBVXCatalog copy(&config);
    copy.Name = "Fuzz";
    Check(Load(copy, again));
    Check(again.GetPosition() == again.Size());
    Check(copy.Schemas->Count == catalog.Schemas->Count);
    TBVXMemoryStream third;
    copy.SaveToStream(third, false);
    Check(third.Size() == again.Size());
    for (int32_t i = 0; i < third.Size(); ++i) Check(third.Memory[i] == again.Memory[i]);
    return 0;
}
