// Text objects: fields, links, bookmarks, pictures and other things that sit
// in running text as one placeholder character of a paragraph.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/set.h"

namespace richtext {

class TParagraph;
class TLXOTextStyle;
class TLXOObject;
class TLXORTFDataCollection;

enum class TLXOTextObjType : uint8_t {
    lxoobjCustom = 0,
    lxoobjMergeField = 1,
    lxoobjHyperlink = 2,
    lxoobjBookmark = 3,
    lxoobjTextProtection = 4,
    lxoobjSPANStyle = 5,
    lxoobjCode = 6,
    lxoobjTextObject = 7,
    lxoobjReference = 8,
    lxoobjPageSize = 9,
    lxoobjPageProps = 10,
    lxoobjFootnote = 11,
    lxoobjImage = 12,
    lxoobjHorizontalLine = 13,
};
using TLXOTextObjTypes = platform::TSet<TLXOTextObjType, 16>;

// Mode bits as held in memory (bit numbers).
enum class TLXOTextObjMode : uint8_t {
    lxomPaired = 0,
    lxomDisplay1 = 1,
    lxomDisplay2 = 2,
    lxomOpening = 3,
    lxomClosing = 4,
    lxomDataMissing = 5,
    lxomAnchorPar = 6,
    lxomAnchorPage = 7,
    lxomEditable = 8,
    lxomProtected = 9,
    lxomAlignRight = 10,
    lxomAlignCenter = 11,
    lxomInMargin = 12,
    lxomFixedPos = 13,
    lxomAutoName = 14,
    lxomNoSizing = 15,
    lxomKeepAspect = 16,
    lxomBehindText = 17,
    lxomLinkIsText = 18,
    lxomNoAutoSize = 19,
    lxomMailMerge = 20,
    lxomSizeFromContent = 21,
    lxomAnchorChar = 22,
    lxomScratch = 23,  // scratch mark of PurgeObjects
    lxomAnnounced = 24,
    lxomFixedWidth = 25,
    lxomTextLocked = 26,
};
using TLXOTextObjModes = platform::TSet<TLXOTextObjMode, 32>;

// A text object. It is owned by the paragraph whose object array holds it;
// the embedded object (when any) belongs to the document's object list and
// is never freed here. Used on the user-interface thread; serial numbers
// come from a process-wide atomic counter.
class TLXOTextObj : public platform::TObject {
  public:
    TLXOTextObj();
    // Fires OnDestroy, then detaches from its paragraph.
    ~TLXOTextObj() override;
    TLXOTextObj(const TLXOTextObj&) = delete;
    TLXOTextObj& operator=(const TLXOTextObj&) = delete;

    // Enters the object into the paragraph's object array: its 1-based
    // number there (the first empty slot, else appended). 0 when it is
    // attached to another paragraph or when the paragraph's 16-bit object
    // numbers cannot address another object. Raises for nil.
    int32_t Attach(TParagraph* par);
    // Leaves its paragraph: characters that referred to it get object
    // number 0 (those with a code below 8 are marked for removal) and its
    // slot is emptied.
    void Detach();
    // A new detached object with the same kind, mode, names, parameters,
    // size and position, page 0, naming Par without entering its array.
    // With Par the Style attributes are copied too.
    TLXOTextObj* CloneTo(TParagraph* par) const;
    // Copies the data of another object (not its paragraph, serial or page).
    virtual void Assign(const TLXOTextObj* other);

    uint32_t SerialNumber() const { return FSerial; }
    TParagraph* Paragraph() const { return FParagraph; }
    // Sets the paragraph link without touching any array.
    void SetParagraph(TParagraph* par) { FParagraph = par; }
    bool HasMode(TLXOTextObjMode m) const { return Mode.Contains(m); }
    bool IsPlainImage() const { return Type == TLXOTextObjType::lxoobjImage; }
    // The partner of a pair end: walks forward (backward) character by
    // character across paragraphs from (Par, Pos), or from this object. With
    // a tag the first other object with that tag answers; without one the
    // matching end of the same kind, counting nested pairs. Only for an
    // opening (closing) end or a tagged object; false (nil) when none.
    bool FindClosingPos(TParagraph*& par, int32_t& pos) const;
    TLXOTextObj* FindClosing() const;
    bool FindOpeningPos(TParagraph*& par, int32_t& pos) const;
    TLXOTextObj* FindOpening() const;
    // The attribute holder, created on demand on the paragraph's properties.
    TLXOTextStyle* GetStyle();
    TLXOTextStyle* Style() const { return FStyle.get(); }
    void DropStyle();

    TLXOTextObjType Type = TLXOTextObjType::lxoobjCustom;
    TLXOObject* Object = nullptr;
    TLXOTextObjModes Mode;
    uint8_t Frame = 0;
    int32_t Page = -1;
    std::string Name;
    std::string Source;
    std::string Class;
    std::string Params;
    int32_t IParam = 0;
    int32_t CParam = 0;
    int32_t Tag = 0;
    int32_t Width = 0;   // twips
    int32_t Height = 0;  // twips
    int32_t RelX = 0;
    int32_t RelY = 0;
    uint8_t Wrap = 0;
    TLXORTFDataCollection* Document = nullptr;
    std::function<void(TLXOTextObj*)> OnDestroy;

  private:
    uint32_t FSerial;
    TParagraph* FParagraph = nullptr;
    std::unique_ptr<TLXOTextStyle> FStyle;
};

}  // namespace richtext
