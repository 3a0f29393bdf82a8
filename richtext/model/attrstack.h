// The character attribute stack: the current character-attribute entry and
// the entries saved by the opening ends of paired text objects (styled
// spans, hyperlinks, bookmarks, code objects) while text is walked.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system/object.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/textobj.h"

namespace richtext {

class TLXORTFDataCollection;

// An opening object that carries attributes saves the current entry with
// its pair tag and merges its look into the current entry; the closing
// object of the pair on top restores it. A closing object whose tag is not
// on top changes nothing, so a pair closed out of order cannot unwind the
// entries of the pairs inside it. Ends without a tag pair up by kind and
// nesting, as their pair searches match them: such a closing object
// restores only the entry its own opening object saved. Styles come from
// the document's style sheet.
//
// Ownership: owns its saved entries; refers to the document without owning it.
// Threading: used on the user-interface thread; no lock of its own.
// Failures: raises nothing of its own; an unknown or missing object is a
// false result.
class TLXOCharAttrStack : public platform::TObject {
  public:
    explicit TLXOCharAttrStack(TLXORTFDataCollection* document);

    // Saves the current entry (the arrays grow by 10 when full).
    void Push();
    // Restores the current entry from the top and removes it; false (and
    // nothing changed) when the stack is empty.
    bool Pop();
    // Applies an opening or closing end of a pair; true when the current
    // entry changed (nullptr and anything else: false).
    bool ApplyTextObject(const TLXOTextObj* obj);
    // Nothing saved, the current entry empty, the used flag off.
    void Clear();
    // The used flag is on or an entry is saved.
    bool IsActive() const { return Used || FCount > 0; }

    // The number of saved entries and the pair tag saved with entry Index
    // (0 = bottom); 0 outside.
    int32_t Count() const { return FCount; }
    int32_t IdAt(int32_t index) const;
    // The room of the arrays: a multiple of 10.
    int32_t Capacity() const { return static_cast<int32_t>(FStack.size()); }
    TLXORTFDataCollection* Document() const { return FDocument; }

    // The entry in force.
    TLXOCharAttrEntry Current;
    // Set by the owner when Current holds values.
    bool Used = false;

  private:
    // Merges the look an opening object carries into Current; whether
    // anything was found to merge.
    bool MergeObjectLook(const TLXOTextObj* obj, bool codeObject);

    // The closing object without a tag: Pop when its opening object saved
    // the entry on top.
    bool CloseUntagged(TLXOTextObjType kind);

    TLXORTFDataCollection* FDocument;
    // Per kind, the opening objects without a tag that are still open,
    // innermost last: the count of saved entries right after each saved one
    // (0: it saved none).
    std::vector<std::vector<int32_t>> FUntagged;
    std::vector<TLXOCharAttrEntry> FStack;
    std::vector<int32_t> FIds;
    int32_t FCount = 0;
};

}  // namespace richtext
