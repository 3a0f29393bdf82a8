// Character-attribute entries for model tests, written as (code, value)
// pairs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "richtext/model/charattrs.h"

namespace richtext::testing {

inline TLXOCharAttrEntry MakeEntry(std::initializer_list<std::pair<int32_t, uint16_t>> slots) {
    TLXOCharAttrEntry e;
    for (const auto& [code, value] : slots) e.SetSlot(code, value);
    return e;
}

}  // namespace richtext::testing
