// A list of paragraph references with a current position, walked by the
// editor's table commands over the cursor's selected cells.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/system/object.h"

namespace richtext {

class TParagraph;

// A list of paragraphs with a current index, made for one command.
//
// Ownership: freed by the caller that asked for it; does not own the
// paragraphs.
// Threading: used on the thread of the document whose paragraphs it lists.
// Failures: raises nothing; Items does not check its index (GetCurrent does).
class TLXOParagraphList : public platform::TObject {
  public:
    void Add(TParagraph* par) { FItems.push_back(par); }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TParagraph* Items(int32_t i) const { return FItems[static_cast<size_t>(i)]; }
    void Clear() { FItems.clear(); }

    // One step on: true while below the count (it may reach the count).
    bool Next() {
        if (FCurrent >= Count()) return false;
        ++FCurrent;
        return true;
    }
    // One step back (it may reach -1): true when on an item.
    bool Prev() {
        --FCurrent;
        return FCurrent >= 0 && FCurrent < Count();
    }
    // To the last item: true when the list is not empty.
    bool Last() {
        FCurrent = Count() - 1;
        return Count() > 0;
    }
    // The paragraph at the current index, nil outside the list.
    TParagraph* GetCurrent() const {
        return FCurrent >= 0 && FCurrent < Count() ? FItems[static_cast<size_t>(FCurrent)]
                                                   : nullptr;
    }
    int32_t Current() const { return FCurrent; }

  private:
    std::vector<TParagraph*> FItems;
    int32_t FCurrent = 0;
};

}  // namespace richtext
