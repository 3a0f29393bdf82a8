// Line records of a page: the range flags a line takes from the hot-style
// mask running at its start.
#include "richtext/layout/pageline.h"

namespace richtext {

uint32_t LineFlagsOfHotMask(uint16_t mask) {
    uint32_t flags = 0;
    if (mask & 0x20) flags |= kLineInMergeField;
    if (mask & 0x08) flags |= kLineInHyperlink;
    if (mask & 0x80) flags |= kLineInBookmark;
    if (mask & 0x40) flags |= kLineInProtected;
    if (mask & 0x1000) flags |= kLineInContentsField;
    return flags;
}

}  // namespace richtext
