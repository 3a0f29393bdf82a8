// Font requests and the cached font metrics of the painting engine, kept by
// the document properties' cache list and shared by every engine that shows
// the document.
#pragma once

#include <array>
#include <cstdint>

#include "platform/system/object.h"

namespace richtext {

// What a font is realised from: filled from a character attribute entry by
// the painting engine. Sizes are hundredths of a point.
struct TLXOFontRequest {
    int32_t LayoutDpi = 0;  // resolution the font is realised at
    int32_t FontIndex = 0;  // index into the document's font table; -1 for none
    int32_t Charset = 0;    // 1 default, 2 symbol
    int32_t BaseSize = 0;
    int32_t Size = 0;        // BaseSize, or 85 % of it for a small-capitals letter
    int32_t FontHeight = 0;  // height last set on the canvas font (negative)
    uint8_t Bold = 0;
    uint8_t Italic = 0;
    uint8_t Script = 0;  // raised or lowered text, realised at two thirds
    uint8_t Hidden = 0;
    int32_t CaseMode = 0;       // 0 none, 1 upper case, 2 small capitals, 3 lower case
    int32_t LetterSpacing = 0;  // the raw 16-bit CharSpacing value
};

// An object of the properties' cache list. LastUse is the list's use stamp
// of the last Find or Add that returned it.
class TLXOCacheObject : public platform::TObject {
  public:
    // Whether the object serves Request.
    virtual bool Matches(const TLXOFontRequest& request) const = 0;
    uint32_t LastUse = 0;
};

// The metrics of one realised font at one resolution, in layout units:
// line height, ascent and the advances of the 256 single-byte codes. The key
// is seven fields of the request (FontIndex, Size, Charset, LayoutDpi, Bold,
// Italic, Script); the font scale is not part of it, so the list is cleared
// when the scale changes.
class TLXOFontCacheObject : public TLXOCacheObject {
  public:
    bool Matches(const TLXOFontRequest& request) const override;

    TLXOFontRequest Request;
    int32_t LineHeight = 0;
    int32_t Ascent = 0;
    std::array<int32_t, 256> Widths = {};
};

}  // namespace richtext
