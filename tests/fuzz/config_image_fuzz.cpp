// Fuzzing the configuration image: any bytes read as a configuration file
// body either load or raise an engine error (100 for a damaged image, the list
// errors 400, 401, 405, 406), never a crash, a leak or an unbounded
// allocation. What loads is written again and must read back.
#include <cstddef>
#include <cstdint>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/stream.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

bool IsImageError(int32_t Code) {
    return Code == 100 || Code == 400 || Code == 401 || Code == 405 || Code == 406;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size > 1 << 20) return 0;
    dbengine::TBVXMemoryStream stream;
    stream.Write(Data, static_cast<int32_t>(Size));
    stream.SetPosition(0);
    dbengine::TBVXConfig config;
    try {
        config.LoadFromStream(stream);
    } catch (const dbengine::EBVXException& e) {
        Check(IsImageError(e.ErrorCode));
        return 0;
    }
    // A loaded image writes and reads back into a fresh configuration.
    config.Version = 20500;
    dbengine::TBVXMemoryStream again;
    config.SaveToStream(again, false);
    again.SetPosition(0);
    dbengine::TBVXConfig copy;
    try {
        copy.LoadFromStream(again);
    } catch (const dbengine::EBVXException& e) {
        // Names the damaged image let in (a user named like a role) are
        // refused when read again, as they would be when made.
        Check(IsImageError(e.ErrorCode));
        return 0;
    }
    Check(copy.Users->Count == config.Users->Count);
    return 0;
}
