// The editor control's base: the fixed answers of its reserved queries.
#include "richtext/editor/rtfcontrol.h"

namespace richtext {

int32_t TLXOCustomRTFControl::ReservedQuery1() {
    return -1;
}

int32_t TLXOCustomRTFControl::ReservedQuery2() {
    return 0;
}

}  // namespace richtext
