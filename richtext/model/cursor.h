// The document's editing cursor: caret, selection ends and the stack of text
// markers that paragraph edits keep in step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/object.h"

namespace richtext {

class TParagraph;
class TLXORTFDataBlock;
class TLXORTFDataCollection;
class TLXORTFEngineBasis;

// A place remembered by the cursor; a nil block means no block.
struct TLXOTextMarker {
    TLXORTFDataBlock* Block = nullptr;
    TParagraph* Par = nullptr;
    int32_t Pos = 0;
};

// The single cursor of a document, owned by the document. The fields here
// are those the paragraphs keep in step when they change or go away.
class TLXORTFDataCursor : public platform::TObject {
  public:
    explicit TLXORTFDataCursor(TLXORTFDataCollection* document) : FDocument(document) {}

    TLXORTFDataCollection* Document() const { return FDocument; }

    TLXORTFDataBlock* Block = nullptr;
    TParagraph* CaretPar = nullptr;
    int32_t CaretPos = 0;
    TParagraph* AnchorPar = nullptr;
    int32_t AnchorPos = 0;
    TParagraph* EndPar = nullptr;
    int32_t EndPos = 0;
    // The selection end lies before the anchor in document order.
    bool Reversed = false;
    // Number of selected table cells (0: no cell selection).
    int32_t CellSelCount = 0;
    // The cells emptied by the last deletion of a cell selection.
    std::vector<TParagraph*> ClearedPars;
    // Loads lock the cursor; while locked it is not moved by the views.
    void Lock() { ++FLockCount; }
    void Unlock() {
        if (FLockCount > 0) --FLockCount;
    }
    bool Locked() const { return FLockCount > 0; }
    // While on, caret moves and marker upkeep of paragraph removal do nothing.
    bool MovesBlocked = false;
    // The two remembered paragraphs: the place whose writing attributes are
    // frozen and the paragraph whose end a click selected.
    TParagraph* FrozenAttrPar = nullptr;
    TParagraph* ClickedParEnd = nullptr;
    // The marker stack: entries 0..MarkerTop-1 are live.
    std::vector<TLXOTextMarker> Markers;
    int32_t MarkerTop = 0;
    // The view that owns the caret, nil when none.
    TLXORTFEngineBasis* Engine = nullptr;

  private:
    TLXORTFDataCollection* FDocument;
    int32_t FLockCount = 0;
};

}  // namespace richtext
