// The view engine's part of measuring a paragraph: the spell mark, the
// paragraph hooks and the paragraph's paddings in layout units.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// The padding codes of the sides left, top, right and bottom, whose border
// indices are 0 to 3.
constexpr std::array<uint8_t, 4> kPaddingCodes = {AttrCode::PaddingLeft, AttrCode::PaddingTop,
                                                  AttrCode::PaddingRight, AttrCode::PaddingBottom};
constexpr int32_t kTwipsPerInch = 1440;

int32_t BorderFlagsOf(const TParagraph* par) {
    return par ? par->GetAttr(AttrCode::BorderFlags, 0) : 0;
}

// The neighbours a border box joins: siblings on one level, except that a
// table cell has no previous paragraph and counts its first child as next,
// and a first child counts a table-cell parent as previous.
TParagraph* PreviousInBox(const TParagraph* par) {
    if (par->HasState(kParCell)) return nullptr;
    if (par->Prev()) return par->Prev();
    TParagraph* parent = par->Parent();
    return parent && parent->HasState(kParCell) ? parent : nullptr;
}

TParagraph* NextInBox(const TParagraph* par) {
    return par->HasState(kParCell) ? par->FirstChild() : par->Next();
}

// A padding attribute of a holder: its own or its named style's (a CSS rule
// for its element), not its parents'.
int32_t PaddingAttr(const TParagraph* par, uint8_t code, int32_t defaultValue) {
    int32_t value = 0;
    return par->TLXOTextStyle::FindAttrInherited(code, value) ? value : defaultValue;
}

// The side paddings of a holder in twips (PaddingAll as the default of each).
std::array<int32_t, 4> OwnPaddings(const TParagraph* par) {
    const int32_t all = PaddingAttr(par, AttrCode::PaddingAll, 0);
    std::array<int32_t, 4> pads{};
    for (size_t i = 0; i < pads.size(); ++i) pads[i] = PaddingAttr(par, kPaddingCodes[i], all);
    return pads;
}

}  // namespace

void TLXORTFEngineBasis::MeasureParagraph(TLXORTFDataBlock* block, TParagraph* par,
                                          int32_t firstPosition, int32_t lastPosition) {
    (void)firstPosition;
    (void)lastPosition;
    if (!par) return;
    TLXORTFDataCollection* doc = par->Block() ? par->Block()->Document() : nullptr;
    if (SpellCheckStrategie == TLXOSpellCheckStrategie::lxospCheckInPaint ||
        (SpellCheckStrategie == TLXOSpellCheckStrategie::lxospCheckInInitAndPaint &&
         !(doc && doc->TypedSinceLoad)))
        par->State().Include(kParSpellPending);
    if (OnBeforeInitializePar) OnBeforeInitializePar(Owner(), this, par, block);
    if (EditorInitializePar) EditorInitializePar(Owner(), this, par, block);

    auto has = [doc](TLXOFormatOptionEx option) { return doc && doc->HasFormatOption(option); };
    std::array<int32_t, 4> pads{};
    const uint8_t type = par->ParType();
    if (!((type == kParTypeTable && has(TLXOFormatOptionEx::lxoDontUseTablePadding)) ||
          (type == kParTypeRow && has(TLXOFormatOptionEx::lxoDontUseRowPadding)))) {
        pads = OwnPaddings(par);
        const int32_t flags = BorderFlagsOf(par);
        if (flags != 0 && (flags & kBorderFlagOwnBox) == 0) {
            if (TParagraph* prev = PreviousInBox(par)) {
                const int32_t prevFlags = BorderFlagsOf(prev);
                if (prevFlags == flags || (prevFlags & kBorderFlagBoxEnd) != 0) pads[1] = 0;
            }
            TParagraph* next = NextInBox(par);
            if ((flags & kBorderFlagBoxEnd) != 0 || (next && BorderFlagsOf(next) == flags))
                pads[3] = 0;
        }

        TLXOBorderInfo borders;
        par->GetBorders(borders, false, true);
        if (type == kParTypeTable) {
            if (TParagraph* first = par->FirstRow()) first->GetBorders(borders, false, false);
            if (TParagraph* last = par->LastRow()) last->GetBorders(borders, false, false);
        }
        if (type == kParTypeRow)
            if (TParagraph* table = par->Parent(); table && table->ParType() == kParTypeTable) {
                const std::array<int32_t, 4> fromTable = OwnPaddings(table);
                int32_t value = 0;
                const bool ownAll = par->FindAttr(AttrCode::PaddingAll, value);
                for (size_t i = 0; i < pads.size(); ++i)
                    if (!ownAll && !par->FindAttr(kPaddingCodes[i], value)) pads[i] = fromTable[i];
            }
        if (!has(TLXOFormatOptionEx::lxoDontUseBorderPadding))
            for (size_t side = 0; side < pads.size(); ++side) {
                if ((borders.Enabled & (1u << side)) == 0 || borders.Types[side] == 1) continue;
                // Stored values may be anything: the sum stays within range.
                const int64_t sum =
                    int64_t{pads[side]} + MinBorderWidth(borders.Types[side], borders.Widths[side]);
                pads[side] = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
            }
        const TLXORTFProps* props = par->Props();
        const int32_t resX = props ? props->ResolutionX() : kTwipsPerInch;
        const int32_t resY = props ? props->ResolutionY() : kTwipsPerInch;
        for (size_t i = 0; i < pads.size(); ++i)
            if (pads[i] != 0)
                pads[i] = platform::MulDiv(pads[i], i % 2 == 0 ? resX : resY, kTwipsPerInch);
    }
    par->PaddingLeft = pads[0];
    par->PaddingTop = pads[1];
    par->PaddingRight = pads[2];
    par->PaddingBottom = pads[3];
    par->State().Exclude(kParChanged);
}

}  // namespace richtext
