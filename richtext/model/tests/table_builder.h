// Tables for model tests: built through the row builder after an anchor,
// with every cell named by its row letter and column digit ("a0", "b2").
#pragma once

#include <initializer_list>

#include "richtext/model/paragraph.h"

namespace richtext::testing {

// A table after (or, for a cell, inside) Anchor with the given number of
// cells per row.
inline TParagraph* BuildNamedTable(TParagraph* anchor, std::initializer_list<int> cells) {
    TParagraph* table = TParagraph::CreateTable(anchor);
    char16_t row = u'a';
    for (int n : cells) {
        TLXOTableRowStyle* builder = table->BeginRow(nullptr, true);
        for (int i = 0; i < n; ++i) {
            const char16_t name[3] = {row, static_cast<char16_t>(u'0' + i), 0};
            builder->AddCell()->SetText(name, 0);
        }
        TParagraph::EndRow(builder);
        ++row;
    }
    return table;
}

}  // namespace richtext::testing
