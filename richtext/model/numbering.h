// Numbering styles: simple numbering and outline levels that numbered and
// bulleted paragraphs refer to.
#pragma once

#include <cstdint>
#include <string>

#include "richtext/model/stylesheet.h"

namespace richtext {

// A numbering style: a style element whose holder keeps the numbering
// attributes.
class TLXORTFNumberingStyle : public TLXORTFStyleElement {
  public:
    using TLXORTFStyleElement::TLXORTFStyleElement;
    std::string ClassName() const override { return "TLXORTFNumberingStyle"; }
};

// The document properties' numbering styles.
class TLXORTFNumberStyleCollection : public TLXORTFStyleCollection {
  public:
    using TLXORTFStyleCollection::TLXORTFStyleCollection;
    std::string ClassName() const override { return "TLXORTFNumberStyleCollection"; }

    // The numbering style that applies to a paragraph or style holder (from
    // its NumberStyle and NumberLevel), with the level and whether the
    // holder asks for no number; nil when none.
    virtual TLXORTFNumberingStyle* NumberStyleOf(TLXOTextStyle* holder, int32_t& level,
                                                 bool& noNumber) = 0;
};

}  // namespace richtext
