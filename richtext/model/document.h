// The rich-text document: an ordered collection of text blocks with its page
// setup, sections and undo recording.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/classes.h"

namespace richtext {

class TTextHeader;
class TLXORTFSectionProps;

// The document. Its blocks are the collection's items. The members below are
// those the attribute holders use.
class TLXORTFDataCollection : public platform::TCollection {
public:
    explicit TLXORTFDataCollection(const platform::TCollectionItemClass& itemClass) : TCollection(itemClass) {}
    std::string ClassName() const override { return "TLXORTFDataCollection"; }

    // The undo recorder: copies what a change of Element is about to destroy
    // into a record of Kind (5: attributes only). Position may be absent.
    virtual void AddUndo(platform::TPersistent* element, int32_t kind, int32_t captionKind,
                         platform::TObject* position, bool toRedo) = 0;
    // The document's own page setup.
    virtual TTextHeader* Header() const = 0;
    // The section page setups by list position.
    virtual int32_t SectionCount() const = 0;
    virtual TLXORTFSectionProps* GetSectionProperty(int32_t index) const = 0;
    // The document is numbered as an outline (numbering follows the styles'
    // own NumberMode rather than numbering styles).
    virtual bool OutlineMode() const = 0;
    // The engine showing the document has its numbering option on: the
    // indent and numbering-level commands then ignore numbering styles.
    // False without an engine.
    virtual bool IgnoreNumberingStyles() const = 0;
};

}  // namespace richtext
