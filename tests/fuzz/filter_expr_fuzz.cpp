// Fuzzing cursor filters: any filter expression text over a small fixed
// table either fails to compile or builds a row bitmap through its index
// plan that equals the bitmap of the row-by-row test; a mismatch aborts.
// Engine errors while building (conversions, overflow) are fine.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "dbengine/foundation/exceptions.h"
#include "tests/support/dbengine_filter_table.h"

namespace {

using dbengine::testing::TFilterTable;

// One table per NULL mode and index direction, made once.
TFilterTable& Table(uint8_t Mode) {
    static TFilterTable tables[4] = {
        {false, true, 40}, {false, false, 40}, {true, true, 40}, {true, false, 40}};
    return tables[Mode % 4];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > 400) return 0;
    TFilterTable& table = Table(Data[0]);
    const std::string text(reinterpret_cast<const char*>(Data + 1), Size - 1);
    std::unique_ptr<dbengine::TBVXExprFilter> filter;
    try {
        filter = table.Filter(text, (Data[0] & 4) != 0);
    } catch (const dbengine::EBVXException&) {
        return 0;
    }
    std::set<int32_t> byIndex, byScan;
    bool indexFailed = false, scanFailed = false;
    try {
        byIndex = table.IndexRows(*filter);
    } catch (const dbengine::EBVXException&) {
        indexFailed = true;
    }
    try {
        byScan = table.ScanRows(*filter);
    } catch (const dbengine::EBVXException&) {
        scanFailed = true;
    }
    if (!indexFailed && !scanFailed && byIndex != byScan) __builtin_trap();
    return 0;
}
