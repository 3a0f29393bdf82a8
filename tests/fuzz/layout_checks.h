// What the page-layout fuzz targets share: a formatting pass that takes the
// formatter's answers to pages it cannot fill, and the bounds it must keep.
#pragma once

#include <cstdint>

#include "platform/system/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "tests/fuzz/fuzz_reader.h"

namespace fuzzing {

// Formats the pages From to To of Body ("Page too small", "Problem in Text"
// and the reformat error are answers, not faults); then the page count stays
// within the runaway limit and every line of every paragraph lies inside
// its paragraph's text.
inline void FormatAndCheckPages(richtext::TLXORTFDataBlock* Body, int32_t From, int32_t To) {
    try {
        Body->FormatPages(From, To);
    } catch (const platform::Exception&) {
    }
    Check(Body->GetPageCount() <= 5100);
    for (richtext::TParagraph* p = Body->FirstPar; p; p = p->NextPar()) {
        for (const richtext::TLXOParLine& l : p->Lines())
            Check(l.CharCount >= 0 && l.StartPos >= 0 && l.StartPos + l.CharCount <= p->Count());
    }
}

}  // namespace fuzzing
