// The order of a bitmap's scan-line pixels beside the platform's colour
// values. A scan line holds 0xAARRGGBB per pixel (blue in the low byte, as
// screens and image files keep it); a colour value is 0xAABBGGRR. The top
// byte is the pixel's own in pf32bit bitmaps; the other formats ignore it.
#pragma once

#include <cstdint>

namespace platform {

// A colour value as a scan-line pixel, or a scan-line pixel as a colour
// value: red and blue change places, green and the top byte stay.
constexpr uint32_t SwapRedBlue(uint32_t v) {
    return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
}

}  // namespace platform
