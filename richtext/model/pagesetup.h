// Page setup of a document and of its sections: paper size, margins and the
// default tab stop, in twips.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/classes.h"

namespace richtext {

// A section's page setup. Values the section does not select come from the
// document's page setup.
class TLXORTFSectionProps : public platform::TPersistent {
  public:
    std::string ClassName() const override { return "TLXORTFSectionProps"; }

    virtual int32_t PageWidth() const = 0;
    virtual int32_t LeftMargin() const = 0;
    virtual int32_t RightMargin() const = 0;
    virtual int32_t DefaultTabstop() const = 0;
};

// The document's own page setup.
class TTextHeader : public TLXORTFSectionProps {
  public:
    std::string ClassName() const override { return "TTextHeader"; }
};

}  // namespace richtext
