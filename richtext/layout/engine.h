// The view engine base: binds a view to a document and its cursor, and
// declares the measuring and field-text operations that the painting engine
// fills in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/graphtypes.h"
#include "platform/system/set.h"

namespace platform {
class TCanvas;
}

namespace richtext {

class TLXORTFDataBlock;
class TParagraph;
class TLXOTextObj;
class TLXOObject;
enum class TLXOTextObjType : uint8_t;

// An embedded object that painted itself onto an engine's screen: where (in
// window pixels), and on which canvas. Owned by the engine's list.
struct TLXODrawRect {
    platform::TRect Rect;
    TLXOObject* Object = nullptr;
    platform::TCanvas* Canvas = nullptr;
};

enum class TLXOEditOption : uint8_t {
    lxoNoAutoWordSelection = 5,
    lxoActivateUndo = 17,
    lxoDontSelectCompleteField = 26,
    lxoSelectCompleteFieldAlsoWhenInside = 27,
};
using TLXOEditOptions = platform::TSet<TLXOEditOption, 32>;

enum class TLXOEditOptionEx : uint8_t {
    lxoDisableSelection = 0,
    lxoAllowCursorInRow = 4,
    lxoNoAutoWordStartEndFieldSelection = 7,
    lxoRepaintOnFieldMove = 12,
    lxoDisableXPosLineUpDown = 22,
    lxoDontPreserveObjectsAgainstDeletion = 29,
};
using TLXOEditOptionsEx = platform::TSet<TLXOEditOptionEx, 32>;

// What protection forbids at a place.
enum class TLXOProtectedModeItem : uint8_t {
    lxoNoOverwrite = 0,
    lxoNoInsertPar = 1,
    lxoNoInsertChar = 2,
    lxoNoDeletePar = 3,
    lxoNoDeleteChar = 4,
};
using TLXOProtectedMode = platform::TSet<TLXOProtectedModeItem, 8>;

// The protection options of a view.
enum class TProtectPropItem : uint8_t {
    ppProtected = 0,
    ppHidden = 1,
    ppParProtected = 2,
    ppProtectSelectedTextToo = 3,
    ppDontProtectAttributes = 4,
    ppDontUseAttrOfProtected = 5,
    ppNoEditAfterProtection = 6,
    ppNoEditBeforeProtection = 7,
    ppInsertBetweenProtectedPar = 8,
    ppAllExceptForEditFields = 9,
    ppNoNewParagraphsInEditFields = 10,
    ppIsMergedText = 11,
    ppIsInsertpoint = 12,
    ppInsertpointKeepStructure = 13,
    ppIsBookmark = 14,
    ppBookmarkKeepStructure = 15,
    ppIsHyperlink = 16,
    ppIsTextObject = 17,
    ppIsTextObjectCustom = 18,
    ppIsImageObject = 19,
    ppProtectionTextObjects = 20,
    ppIsInvisible = 21,
    ppAllowEditAtTextEnd = 22,
    ppCheckAllText = 23,
};
using TProtectProp = platform::TSet<TProtectPropItem, 32>;

class TLXORTFEngineBasis;
// Asked when the caret leaves (Enter false) or enters an edit field; a set
// Abort refuses the move.
using TLXOEditFieldFocusEvent =
    std::function<void(TLXORTFEngineBasis* sender, const std::string& InspName, bool Enter,
                       TLXOTextObj* FieldObject, bool& Abort)>;
// Asked after the built-in protection test; may change the answer.
using TLXOCheckProtectedEvent =
    std::function<void(TLXORTFEngineBasis* sender, TParagraph* par, int32_t posinpar,
                       TLXOProtectedMode& protection, bool checkClearSelection)>;

// A view of a document. Not owned by the document; the document and its
// cursor only keep references. Used on the user-interface thread.
class TLXORTFEngineBasis : public platform::TComponent {
  public:
    explicit TLXORTFEngineBasis(platform::TComponent* owner) : TComponent(owner) {}
    // Forgets its placed objects (they lose their link to this engine).
    ~TLXORTFEngineBasis() override;
    std::string ClassName() const override { return "TLXORTFEngineBasis"; }

    // --- Virtual operations, in slot order ---
    // Clear and set the flag that says this engine owns the document's
    // cursor; the cursor calls them when another engine takes the caret.
    virtual void DetachCursor() { FOwnsCursor = 0; }
    virtual void AttachCursor() { FOwnsCursor = 1; }
    // Measures a paragraph for layout: effective paddings (twips), the
    // metrics of every character, the empty-line height and ascent and the
    // two content widths (SetMeasuredWidths); sets state bit 31 when raised
    // or lowered characters occur and bit 34 (spell check pending).
    virtual void MeasureParagraph(TLXORTFDataBlock* block, TParagraph* par, int32_t firstPosition,
                                  int32_t lastPosition) = 0;
    // The text and size (in/out, device units) of a text object; the base
    // engine answers an empty text and 16 x 16.
    virtual std::u16string GetTextObjText(TLXOTextObj* obj, TParagraph* par, int32_t& width,
                                          int32_t& height) {
        (void)obj;
        (void)par;
        width = 16;
        height = 16;
        return std::u16string();
    }

    // Receives every notification of the document (codes 1000 to 1041);
    // Obj is the code's object or nil. The document ignores any outcome.
    virtual void Notify(int32_t code, platform::TObject* obj) = 0;
    // Lets every placed object paint itself again into its rectangle moved
    // by (Dx, Dy); true when at least one painted, false without a canvas.
    virtual bool PaintPlacedObjects(platform::TCanvas* canvas, int32_t dx, int32_t dy);

    // The protection answer for a character of Par, or for Par itself when
    // Posinpar is negative; empty while protection is disabled.
    virtual TLXOProtectedMode CheckProtection(TParagraph* par, int32_t posinpar,
                                              bool checkClearSelection);

    // Nested suspension of protection checks. EnableProtection without a
    // matching DisableProtection raises "too many EnableProtection()!".
    void DisableProtection() { ++FProtectionCounter; }
    void EnableProtection();
    bool ProtectionDisabled() const { return FProtectionCounter >= 1; }
    // Whether a child of Par (with OnlySelected only the selected ones) or a
    // child of such a child holds text that may not be deleted.
    bool ContainsProtection(TParagraph* par, bool OnlySelected);
    // The opening object of the innermost pair of the given kinds that is
    // open at (Par, Pos), searching backwards through the block; nil when
    // none.
    TLXOTextObj* FindOpenPair(TParagraph* par, int32_t pos,
                              platform::TSet<TLXOTextObjType, 16> types);
    // 0 when a paragraph is missing or the two lie in different blocks; 1
    // when the new place lies after the current one (or equals it), else 2.
    int32_t CompareDirection(TParagraph* curPar, TParagraph* newPar, int32_t curPos,
                             int32_t newPos);

    // Placed objects. AddPlacedObject records an object that painted itself
    // on this engine's screen; an object placed on another engine is dropped
    // there first. RemovePlacedObject drops every entry of Obj (from the
    // last down; a failing step skips its entry); ClearPlacedObjects drops
    // them all. A dropped object loses its link to the engine.
    void AddPlacedObject(const platform::TRect& rect, TLXOObject* obj, platform::TCanvas* canvas);
    void RemovePlacedObject(TLXOObject* obj);
    void ClearPlacedObjects();
    int32_t PlacedObjectCount() const { return static_cast<int32_t>(FPlacedObjects.size()); }
    const TLXODrawRect& PlacedObjects(int32_t index) const {
        return *FPlacedObjects[static_cast<size_t>(index)];
    }

    bool OwnsCursor() const { return FOwnsCursor != 0; }
    // Changes made through the model record undo entries.
    bool UndoActive() const { return EditOptions.Contains(TLXOEditOption::lxoActivateUndo); }

    TLXOEditOptions EditOptions;
    TLXOEditOptionsEx EditOptionsEx;
    // The selection's common character attributes are not completed from
    // the document's default attributes.
    bool KeepsDefaultAttrsOutOfSelection = false;
    TProtectProp ProtectedProp;
    TLXOCheckProtectedEvent OnCheckProtection;
    TLXOEditFieldFocusEvent OnEditFieldFocus;

  private:
    std::vector<std::unique_ptr<TLXODrawRect>> FPlacedObjects;
    int32_t FProtectionCounter = 0;
    uint8_t FOwnsCursor = 0;
};

}  // namespace richtext
