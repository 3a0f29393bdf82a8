// The rich-text document: an ordered collection of text blocks with its page
// setup, sections and undo recording.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/classes.h"
#include "richtext/model/charattrs.h"

namespace richtext {

class TTextHeader;
class TLXORTFSectionProps;
class TLXORTFDataBlock;
class TLXORTFDataCursor;
class TLXORTFEngineBasis;
class TLXOTextObj;
class TParagraph;
class TLXORTFProps;

// The members of the document's format option sets that the model reads.
enum class TLXOFormatOption : uint8_t {
    lxoDontInheritCellAttr = 0,
    lxoDontUseSPANStyles = 1,
    lxofHideParagraphWithHiddenText = 2,
    lxofNumberingControlledByStyles = 3,
    lxofDisableJustifiedText = 4,
    lxofDontTabToIndentFirst = 5,
    lxofKeepNUsesParImages = 6,
    lxofMixRTLText = 7,
    lxofDontCombineDifferentStylePars = 8,
    lxofCodeObjectCheckParStyles = 9,
    lxoFormatAsWebpage = 10,
    lxoJustifySoftLinebreaks = 11,
    lxoJustifyHardLinebreaks = 12,
};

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

    // --- What paragraphs ask of their document ---
    // The document properties the document's paragraphs use.
    virtual TLXORTFProps* DocumentProps() const = 0;
    // The document's one cursor; nil while it has none.
    virtual TLXORTFDataCursor* Cursor() const = 0;
    // Changes of paragraphs record undo entries (through AddUndo).
    virtual bool RecordsUndo() const = 0;
    // Whether a member of the format option sets is on.
    virtual bool HasFormatOption(TLXOFormatOption option) const = 0;
    // Tag name list: the 1-based position of a name (compared ignoring
    // case), added when missing and Add is set; 0 when missing.
    virtual int32_t TagNameIndex(const std::string& name, bool add) = 0;
    // The name at a 1-based position; empty outside the list.
    virtual std::string TagNameAt(int32_t index) const = 0;
    // Enters a text object that is about to be freed into the list of
    // deleted objects.
    virtual void AddDeletedObject(TLXOTextObj* obj) = 0;
    // The default character attributes of the document.
    virtual void GetDefaultCharEntry(TLXOCharAttrEntry& entry) const = 0;
    // Section page setups by section id; nil for an unknown id.
    virtual TLXORTFSectionProps* GetSectionByID(uint32_t id) const = 0;
    // New section properties copied from the current ones, with their id.
    virtual TLXORTFSectionProps* NewSection(uint32_t& id) = 0;
    // The engine that formats the document (nil when none).
    virtual TLXORTFEngineBasis* FormatEngine() const = 0;
    // Asks the block's layout to re-format the whole block.
    virtual void ReformatBlock(TLXORTFDataBlock* block) = 0;
    // The pages of a block's last layout, and whether a page holds line
    // Line of paragraph Par.
    virtual int32_t BlockPageCount(const TLXORTFDataBlock* block) const = 0;
    virtual bool PageHoldsLine(const TLXORTFDataBlock* block, int32_t page, const TParagraph* par,
                               int32_t line) const = 0;
    // Nesting depth of BeginUpdate.
    virtual int32_t UpdateCount() const = 0;
    // The character limit of a line (0 = none).
    virtual int32_t CharLimit() const = 0;

    // A document-level paragraph reference that removal of the paragraph
    // (or of an ancestor) clears.
    TParagraph* RememberedPar = nullptr;
};

}  // namespace richtext
