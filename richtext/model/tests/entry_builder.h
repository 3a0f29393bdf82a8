// Character-attribute entries for model tests, written as (code, value)
// pairs, the codes an interface holds, and the character codes and style
// bits by name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "richtext/model/attrinterfaces.h"
#include "richtext/model/charattrs.h"

namespace richtext::testing {

namespace charcodes {
constexpr uint16_t kBold = 1;
constexpr uint16_t kItalic = 2;
constexpr uint16_t kUnderline = 4;
}  // namespace charcodes

inline TLXOCharAttrEntry MakeEntry(std::initializer_list<std::pair<int32_t, uint16_t>> slots) {
    TLXOCharAttrEntry e;
    for (const auto& [code, value] : slots) e.SetSlot(code, value);
    return e;
}

// The codes 1-16 an interface holds, as (code, value) pairs in code order.
using CodeList = std::vector<std::pair<int32_t, int32_t>>;
inline CodeList Codes(TLXOAbstractCharAttrInterface& attrs) {
    CodeList out;
    for (int32_t code = 1; code <= kAttrLastCharCode; ++code) {
        int32_t value = 0;
        if (attrs.GetAttr(code, value)) out.emplace_back(code, value);
    }
    return out;
}

}  // namespace richtext::testing
