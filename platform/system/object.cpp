// Root object and root exception of the platform layer.
#include "platform/system/object.h"

namespace platform {

void Abort() {
    throw EAbort();
}

}  // namespace platform
