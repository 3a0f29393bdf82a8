// The lists a session builds of its own locks and table-file cache
// statistics, read by the server's ServerSessionLocks and
// ServerSessionStatistics tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbengine {

// Lock kinds of TBVXLock.LockType.
constexpr int32_t BVX_LOCKTYPE_SHARED = 1;
constexpr int32_t BVX_LOCKTYPE_EXCLUSIVE = 2;
constexpr int32_t BVX_LOCKTYPE_READ = 3;
constexpr int32_t BVX_LOCKTYPE_WRITE = 4;
constexpr int32_t BVX_LOCKTYPE_TRANSACTION = 5;
constexpr int32_t BVX_LOCKTYPE_ROW = 6;

// One lock a session holds.
struct TBVXLock {
    std::string DatabaseName;
    std::string ObjectName;
    std::string ObjectType;  // the object's type name, each word capitalised ("Table")
    int32_t LockType = 0;    // BVX_LOCKTYPE_SHARED .. BVX_LOCKTYPE_ROW
    int32_t Number = 0;      // the row number of a row lock
    bool HasNumber = false;  // set for row locks only
};

// The cache statistics of one open table file.
struct TBVXStatistics {
    std::string DatabaseName;
    std::string TableName;
    std::string BufferMgr;  // the file's block noun, each word capitalised
    int64_t MaxBufferSize = 0;
    int64_t CurrentBufferSize = 0;
    int64_t Hits = 0;
    int64_t Misses = 0;
    // Hits / (Hits + Misses) to 2 places, half away from zero, as a Decimal
    // (currency, 4 implied places); 0 when both counters are 0.
    int64_t HitRatio = 0;
    int64_t Reads = 0;
    int64_t BytesRead = 0;
    int64_t Writes = 0;
    int64_t BytesWritten = 0;
};

// An array of owned entries with a count and a capacity growing in steps of
// 256 entries. Clear frees the entries; the capacity stays.
template <class TEntry>
class TBVXSystemList {
  public:
    static constexpr int32_t GrowStep = 256;

    // A new empty entry at the end.
    TEntry& Add() {
        if (Count == Capacity) {
            Capacity += GrowStep;
            Items.reserve(static_cast<size_t>(Capacity));
        }
        Items.push_back(std::make_unique<TEntry>());
        ++Count;
        return *Items.back();
    }
    TEntry& Item(int32_t Index) const { return *Items[static_cast<size_t>(Index)]; }
    void Clear() {
        Items.clear();
        Count = 0;
    }

    int32_t Count = 0;
    int32_t Capacity = 0;

  private:
    std::vector<std::unique_ptr<TEntry>> Items;
};

// Hits / (Hits + Misses) as TBVXStatistics.HitRatio gives it.
int64_t HitRatioOf(int64_t Hits, int64_t Misses);

}  // namespace dbengine
