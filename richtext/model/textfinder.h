// The cursor's text finder: where the last search matched, in which
// direction it searched, and the attribute interface over the found text.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/system/object.h"
#include "richtext/model/attrinterfaces.h"

namespace richtext {

class TParagraph;
class TLXORTFDataCursor;

// Owned by the cursor; owns the interface over the found text. The match
// is (MatchPar, MatchPos) to (MatchEndPar, MatchEndPos); a nil end
// paragraph means no match. User-interface thread only.
class TLXOTextFinder : public platform::TObject {
  public:
    explicit TLXOTextFinder(TLXORTFDataCursor* cursor)
        : FCursor(cursor), FFoundAttr(std::make_unique<TLXOFoundTextAttrInterface>(cursor)) {}

    TLXORTFDataCursor* Cursor() const { return FCursor; }
    TLXOFoundTextAttrInterface* FoundAttr() const { return FFoundAttr.get(); }

    TParagraph* MatchPar = nullptr;
    int32_t MatchPos = 0;
    TParagraph* MatchEndPar = nullptr;
    int32_t MatchEndPos = 0;
    // The result and the direction of the last search.
    bool Found = false;
    bool SearchBackward = false;

  private:
    TLXORTFDataCursor* FCursor;
    std::unique_ptr<TLXOFoundTextAttrInterface> FFoundAttr;
};

}  // namespace richtext
