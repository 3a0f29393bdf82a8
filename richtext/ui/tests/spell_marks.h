// The spelling marks of a paragraph as text, for the bridge's tests.
#pragma once

#include <cstdint>
#include <string>

#include "richtext/model/charattrs.h"
#include "richtext/model/paragraph.h"

namespace richtext::testing {

// One character per position: '.' unmarked, 'c' checked, 'm' checked and
// misspelled.
inline std::string Marks(const TParagraph* par) {
    std::string out;
    for (int32_t i = 0; i < par->Count(); ++i) {
        const uint32_t w = par->WordAt(i);
        out += (w & kAttrWordMisspelled) ? 'm' : (w & kAttrWordSpellChecked) ? 'c' : '.';
    }
    return out;
}

}  // namespace richtext::testing
