// Array types shared by the engine foundation.
#pragma once

#include <cstdint>
#include <vector>

namespace dbengine {

using TBVXBytes = std::vector<uint8_t>;
using TBVXLongWords = std::vector<uint32_t>;
using TBVXLongWordArray = std::vector<uint32_t>;
using TBVXWords = std::vector<uint16_t>;
using TBVXLongWordsArray = std::vector<TBVXLongWords>;

}  // namespace dbengine
