// Lowers, for its lifetime, the floor below which a transaction keeps its
// changed blocks of a file in memory, so that a test's small caches move
// them to the transaction's scratch file as large transactions would.
#pragma once

#include <cstdint>

#include "dbengine/storage/tablefiles.h"
#include "tests/support/scoped_setting.h"

namespace dbengine {

class TSpillFloor : public platform::TScopedSetting<int64_t> {
  public:
    explicit TSpillFloor(int64_t Bytes = 0)
        : TScopedSetting(TBVXTableFileManager::SpillFloor, Bytes) {}
};

}  // namespace dbengine
