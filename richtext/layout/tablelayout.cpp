// Table layout on pages: tables row by row, cells side by side as flows of
// their own, the table and cell box records and the box lists that follow a
// table across page ends.
#include "richtext/layout/tablelayout.h"

namespace richtext {

TLXOTableLayout::TLXOTableLayout(TLXOFlowFormatter& formatter) : F(formatter) {
    Boxes.reserve(100);
}

TLXOTableLayout::~TLXOTableLayout() = default;

TLXOParReformatParams* TLXOTableLayout::ReformatParamsOf(const TParagraph* Cell) const {
    auto it = FParamsOf.find(Cell);
    return it == FParamsOf.end() ? nullptr : it->second;
}

int32_t TLXOTableLayout::CellWidthOf(const TParagraph* Cell) const {
    auto it = FCellWidths.find(Cell);
    return it == FCellWidths.end() ? 0 : it->second;
}

}  // namespace richtext
