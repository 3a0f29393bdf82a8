// The object environment of a document: inserting, moving, sizing and
// pair-searching text objects at the editing cursor.
#pragma once

#include <cstdint>
#include <string>

#include "richtext/model/textobj.h"

namespace richtext {

class TLXORTFDataCollection;
class TParagraph;
class TLXOObject;
}  // namespace richtext
namespace platform {
class TGraphic;
}  // namespace platform
namespace richtext {

// One per document, made by it; every operation works on that document and,
// where it says so, its cursor and undo recording.
//
// Ownership: owned by the document, to which it refers back. Objects handed
// to the insert operations are taken: entered into the document or freed.
// Threading: used on the user-interface thread; no lock of its own.
// Failures: refusals are nil or false results; InsertObjectByClass passes
// on what the registered class's constructor raises; an undo group still
// open when a change raises is closed.
class TLXOObjectEnv {
  public:
    explicit TLXOObjectEnv(TLXORTFDataCollection* document) : FDocument(document) {}
    TLXORTFDataCollection* Document() const { return FDocument; }

    // The opening object of the pair of one of Types that encloses (Par,
    // Pos): searching backwards from the character before Pos, an opening
    // object of a wanted kind answers and a closing object of any kind ends
    // the search. Par and Pos become the opening object's place; nil (Par
    // nil, Pos 0) when none.
    TLXOTextObj* FindPairAt(TLXOTextObjTypes types, TParagraph*& par, int32_t& pos);
    // As FindPairAt for the range from Start to End; the range must be able
    // to grow by one character on both sides. On success Start is the
    // opening object's place and End the place of the closing object of a
    // wanted kind with the same tag at or after End (the end of the block
    // when none).
    TLXOTextObj* FindPairRange(TLXOTextObjTypes types, TParagraph*& startPar, int32_t& startPos,
                               TParagraph*& endPar, int32_t& endPos);
    // From a pair end at (Par, Pos) to its partner; false when the
    // character is no pair end or has none.
    bool FindPartner(TParagraph*& par, int32_t& pos);
    // Sets a new size (the embedded object may adjust it), as one undo step
    // that restores the old size; nothing when the size is the same.
    void ResizeObject(TLXOTextObj* obj, int32_t width, int32_t height);
    // Moves the object's placeholder to (Par, Pos), recording both
    // paragraphs for undo. True.
    bool MoveObject(TLXOTextObj* obj, TParagraph* par, int32_t pos);
    // Moves a positioned object into Par (its position when already there,
    // else 0) and places it at (X, Y) of the document's reference
    // resolution with the given wrapping, as one undo step. Without Par the
    // laid-out page Page of the object's block (limited to its last page)
    // chooses: the paragraph whose first line starts nearest above Y (Y then
    // counts from that line unless the object is anchored to the page),
    // else the page's first paragraph (Y then 0 for an object anchored to
    // its paragraph in the body); a table or row gives its first cell.
    // False when no paragraph is found or the move fails.
    bool PlaceObject(TLXOTextObj* obj, TParagraph* par, uint8_t wrap, int32_t y, int32_t x,
                     int32_t page = 0);
    // A new object of a class at (Par, Pos), or at the caret without Par
    // (the selection deleted first; the caret moves behind it). "TLXOOHorzLine"
    // makes a horizontal line, "" and "TLXOTextObj" a kind-0 object, other
    // names an image with an embedded object of that registry class; nil for
    // a name no class answers. PairKind 0 single, 1 opening, 2 closing.
    TLXOTextObj* InsertObjectByClass(const std::string& className, int32_t width, int32_t pos,
                                     TParagraph* par, int32_t pairKind, int32_t height);
    // A new object of the kind at the caret (the selection deleted first),
    // with the writing attributes; the caret moves behind it.
    TLXOTextObj* InsertTextObjectAtCursor(TLXOTextObjType kind, bool paired, bool closing);
    // An image object for Obj at the caret, positioned relative to its
    // paragraph with text on both sides. Obj is taken (freed when the
    // placeholder cannot be made, and nil answered).
    TLXOTextObj* InsertPositionedObject(TLXOObject* obj);

    // A picture object at the caret (the selection deleted first) with the
    // given size (0: the object's own), Source and Name, and the settings
    // below. A selected plain picture hands its mode, frame, wrapping and
    // offsets on, and its width: the new height keeps the new picture's
    // aspect. Obj is taken; nil (Obj freed) without caret paragraph or
    // when the placeholder cannot be made.
    TLXOTextObj* InsertGraphic(TLXOObject* obj, int32_t width, int32_t height,
                               const std::string& source, const std::string& name);
    // As above for a plain graphic, which CreateObjectForGraphic turns into
    // an object (an empty object when it cannot); the graphic is taken as
    // CreateObjectForGraphic says.
    TLXOTextObj* InsertGraphic(platform::TGraphic* graphic, int32_t width, int32_t height,
                               const std::string& source, const std::string& name);
    // An object for Graphic: a bitmap gives an object of the registry name
    // "BMP", a metafile one of "EMF" (each taking a copy of the graphic),
    // any other graphic a plain object holding it. A Width or Height of 0
    // becomes the graphic's pixel size at the screen resolution in twips.
    // Graphic is freed unless KeepGraphic is set. Whether an object was
    // made (Object is nil when not).
    bool CreateObjectForGraphic(platform::TGraphic* graphic, int32_t& width, int32_t& height,
                                TLXOObject*& object);

    // Settings InsertGraphic gives new pictures (set by the editor).
    bool KeepGraphic = false;
    uint8_t Wrap = 0;
    int32_t RelX = 0;
    int32_t RelY = 0;
    int32_t PositionMode = 0;

  private:
    TLXORTFDataCollection* FDocument;
};

}  // namespace richtext
