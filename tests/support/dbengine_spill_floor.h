// Lowers, for its lifetime, the floor below which a transaction keeps its
// changed blocks of a file in memory, so that a test's small caches move
// them to the transaction's scratch file as large transactions would.
#pragma once

#include <cstdint>

#include "dbengine/storage/tablefiles.h"

namespace dbengine {

class TSpillFloor {
  public:
    explicit TSpillFloor(int64_t Bytes = 0) : Saved(TBVXTableFileManager::SpillFloor) {
        TBVXTableFileManager::SpillFloor = Bytes;
    }
    ~TSpillFloor() { TBVXTableFileManager::SpillFloor = Saved; }
    TSpillFloor(const TSpillFloor&) = delete;
    TSpillFloor& operator=(const TSpillFloor&) = delete;

  private:
    int64_t Saved;
};

}  // namespace dbengine
