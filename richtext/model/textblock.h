// Text blocks: the body, headers, footers and footnotes of a document, each
// an independent run of paragraphs.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/classes.h"
#include "richtext/model/document.h"

namespace richtext {

class TParagraph;

// A block of a document; the document owns it.
class TLXORTFDataBlock : public platform::TCollectionItem {
public:
    explicit TLXORTFDataBlock(TLXORTFDataCollection* document) : TCollectionItem(document) {}
    std::string ClassName() const override { return "TLXORTFDataBlock"; }

    TLXORTFDataCollection* Document() const { return static_cast<TLXORTFDataCollection*>(Collection()); }

    // The style whose character attributes the block's paragraphs fall back
    // to when their own style chain ends (0 = none).
    int32_t StyleNumber = 0;
    // The first top-level paragraph (nil for an empty block).
    TParagraph* FirstPar = nullptr;
    // The last paragraph formatted; removal of that paragraph clears it.
    TParagraph* LastFormattedPar = nullptr;
};

}  // namespace richtext
