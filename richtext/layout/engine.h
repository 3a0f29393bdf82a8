// The view engine base: binds a view to a document and its cursor, and
// declares the measuring and field-text operations that the painting engine
// fills in.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/set.h"

namespace richtext {

class TLXORTFDataBlock;
class TParagraph;
class TLXOTextObj;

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

// A view of a document. Not owned by the document; the document and its
// cursor only keep references. Used on the user-interface thread.
class TLXORTFEngineBasis : public platform::TComponent {
  public:
    explicit TLXORTFEngineBasis(platform::TComponent* owner) : TComponent(owner) {}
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

    bool OwnsCursor() const { return FOwnsCursor != 0; }
    // Changes made through the model record undo entries.
    bool UndoActive() const { return EditOptions.Contains(TLXOEditOption::lxoActivateUndo); }

    TLXOEditOptions EditOptions;
    TLXOEditOptionsEx EditOptionsEx;

  private:
    uint8_t FOwnsCursor = 0;
};

}  // namespace richtext
