// The configuration root: IDs, version, modified flag and lock regions.
#include "dbengine/catalog/config.h"

#include "dbengine/eval/numeric.h"

namespace dbengine {

int64_t TBVXConfig::GetVersion() const {
    return Version;
}

bool TBVXConfig::IsModified() const {
    return Modified;
}

void TBVXConfig::Changed(bool AModified) {
    Modified = AModified;
}

bool TBVXConfig::HasName() const {
    return false;
}

std::string TBVXConfig::GetTypeName() const {
    return "configuration";
}

int64_t TBVXConfig::LockOffset(uint8_t Kind) const {
    return LockRegionOffset(Kind, 4096);
}

int64_t TBVXConfig::LockLength(uint8_t Kind) const {
    return LockRegionLength(Kind);
}

int32_t TBVXConfig::NextID() {
    const int32_t id = IncrementCounter(LastID, 1);
    // The raised LastID is part of the saved image, so taking an ID alone must lead to a save;
    // without the flag the same number could be handed out again after a reload. LastID starts at
    // 2, so 3 comes first.
    Modified = true;
    return id;
}

}  // namespace dbengine
