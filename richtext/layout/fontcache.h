// Cached font metric objects of the painting engine, kept by the document
// properties' cache list and found there by key.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/object.h"

namespace richtext {

// One cached font metric object. The painting engine derives its metric
// holders from it; the key is the engine's own description of a font.
class TLXOFontCacheObject : public platform::TObject {
  public:
    // Whether this object answers Key.
    virtual bool Matches(const std::string& key) const = 0;
    // The cache list's use counter when this object was last found or added.
    uint32_t LastUse = 0;
};

}  // namespace richtext
