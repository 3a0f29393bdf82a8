// Lowers, for its lifetime, the floor below which a transaction keeps its
// changed blocks of a file in memory, so that a test's small caches move
// them to the transaction's scratch file as large transactions would.
#pragma once

#include <cstdint>

#include "dbengine/foundation/stepguards.h"
#include "dbengine/storage/tablefiles.h"

namespace dbengine {

class TSpillFloor : public TScopedValue<int64_t> {
  public:
    explicit TSpillFloor(int64_t Bytes = 0)
        : TScopedValue(TBVXTableFileManager::SpillFloor, Bytes) {}
};

}  // namespace dbengine
