// The editor's border engine: border and shading values of two templates
// (Outer for the outside edges of a target, Inner for the edges inside it)
// applied to paragraphs or to table cells, by target mode.
//
// Flag bits of ApplyBorders: 1 BorderFlags of all edges (paragraphs also get
// the group bit 1024), 2 border types, 4 border widths, 8 border colours, 32
// background colours, 64 shading, 128 BorderFlags of the inner edges only,
// 256 BorderFlags of the outer edges only.
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/parlist.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

namespace A = AttrCode;

// BorderFlags bits.
constexpr int32_t kLeft = 1;
constexpr int32_t kTop = 2;
constexpr int32_t kRight = 4;
constexpr int32_t kBottom = 8;
// Masks the four sides, so code that rewrites them can carry over the other bits of BorderFlags.
constexpr int32_t kSides = kLeft | kTop | kRight | kBottom;
constexpr int32_t kGroupEnd = 1024;

// Paragraph group handling: none, the group's last paragraph (bit 1024
// set), another paragraph of a selection (bit 1024 cleared first).
constexpr int32_t kGroupNone = 0;
constexpr int32_t kGroupLast = 1;
constexpr int32_t kGroupInner = 2;

// A null holder and a missing BorderFlags both count as 0, so an empty template means no edges
// rather than leaving them unchanged.
int32_t FlagsOf(const TLXOTextStyle* holder) {
    int32_t v = 0;
    return holder && holder->FindAttr(A::BorderFlags, v) ? v : 0;
}

// Replaces Codes of Par by Source's (deleted where Source has none).
void ReplaceCodes(TParagraph* par, const TLXOTextStyle* source,
                  std::initializer_list<uint8_t> codes) {
    // A null source deletes every listed code. A stored 0 is copied like any other value, unlike
    // the side codes in ApplyBordersToCell, where 0 counts as missing.
    for (uint8_t code : codes) {
        int32_t v = 0;
        if (source && source->FindAttr(code, v))
            par->SetAttr(code, v);
        else
            par->DeleteAttr(code);
    }
}

// One kind of per-side code: the general code and the left code (top,
// right and bottom follow).
struct TSideCodes {
    // The ApplyBorders bit that switches this kind on.
    int32_t Flag;
    uint8_t General;
    uint8_t Left;
};
// Types, colours and widths, in the order they are applied.
constexpr TSideCodes kSideCodes[] = {
    {2, A::BorderType, A::BorderTypeL},
    {8, A::BorderColor, A::BorderColorL},
    {4, A::BorderWidth, A::BorderWidthL},
};

// Clears the code in everything below the cell, but not on the cell itself.
void DeleteInside(TParagraph* cell, uint8_t code) {
    for (TParagraph* c = cell->FirstChild(); c; c = c->Next()) c->DeleteAttrDeep(code);
}

// The rows of Table that hold selected cells.
std::vector<TParagraph*> RowsWithSelectedCells(TParagraph* table) {
    // Keeps table order, and the break enters a row once however many of its cells are selected.
    // ApplyBorders relies on both to tell the block's top row from its bottom row.
    std::vector<TParagraph*> rows;
    for (TParagraph* r = table->FirstChild(); r; r = r->Next()) {
        if (r->ParType() != kParTypeRow) continue;
        for (TParagraph* c = r->FirstChild(); c; c = c->Next())
            if (c->HasState(kParCellSelected)) {
                rows.push_back(r);
                break;
            }
    }
    return rows;
}

}  // namespace

void TLXOCustomRtfEdit::ApplyBordersToPar(TParagraph* par, TLXOTextStyle* outer, int32_t flags,
                                          int32_t group) {
    int32_t outerFlags = 0;
    // Asking for all edges with a template that has no BorderFlags means removing the border: the
    // whole code range from BorderTypeL to BorderFlags goes, and the remaining flag bits are not
    // looked at. The range delete depends on the numbering of the codes in attrcodes.h.
    if ((flags & 1) && !(outer && outer->FindAttr(A::BorderFlags, outerFlags))) {
        par->DeleteAttrRange(A::BorderTypeL, A::BorderFlags);
        return;
    }
    // Runs whatever the flag bits are, so an inner paragraph stops ending a group even when only
    // widths or colours are applied.
    if (group == kGroupInner) par->ClearAttrBits(A::BorderFlags, kGroupEnd);
    if (flags & 1) {
        par->SetAttr(A::BorderFlags, outerFlags);
        // Must follow the SetAttr above, which overwrites the whole value: template flags of 15
        // end as 1039 on the group's last paragraph.
        if (group == kGroupLast) par->SetAttrBits(A::BorderFlags, kGroupEnd);
    }
    // The general code is replaced along with the sides and diagonals, so no older general value
    // is left beside the new ones.
    if (flags & 2)
        ReplaceCodes(par, outer,
                     {A::BorderTypeL, A::BorderTypeT, A::BorderTypeR, A::BorderTypeB,
                      A::BorderTypeDiaTLBR, A::BorderTypeDiaTRBL, A::BorderType});
    if (flags & 4)
        ReplaceCodes(par, outer,
                     {A::BorderWidthL, A::BorderWidthT, A::BorderWidthR, A::BorderWidthB,
                      A::BorderWidthDiaTLBR, A::BorderWidthDiaTRBL, A::BorderWidth});
    if (flags & 8)
        ReplaceCodes(par, outer,
                     {A::BorderColorL, A::BorderColorT, A::BorderColorR, A::BorderColorB,
                      A::BorderColorDiaTLBR, A::BorderColorDiaTRBL, A::BorderColor});
    if (flags & 32) ReplaceCodes(par, outer, {A::BGColor, A::FGColor});
    if (flags & 64) ReplaceCodes(par, outer, {A::ShadingValue, A::ShadingType});
}

// The four booleans say which sides of the cell lie on the outside of the target; those take their
// values from Outer, the others from Inner. In BorderFlags an edge between two cells is kept once,
// as the left or top bit of the cell after it, so right and bottom bits are set only on the last
// cell and last row. Both templates may be null, which counts as empty.
void TLXOCustomRtfEdit::ApplyBordersToCell(TParagraph* cell, TLXOTextStyle* inner,
                                           TLXOTextStyle* outer, int32_t flags, bool firstRow,
                                           bool lastRow, bool firstCell, bool lastCell) {
    int32_t v = 0;
    if (flags & 32) {
        cell->DeleteAttr(A::BGColor);
        cell->DeleteAttr(A::FGColor);
        if (outer && outer->FindAttr(A::BGColor, v)) cell->SetAttr(A::BGColor, v);
        // Left out when bit 64 is given too, because the next block then replaces ShadingType
        // itself.
        if (!(flags & 64)) cell->SetAttr(A::ShadingType, 0);
    }
    if (flags & 64) {
        cell->DeleteAttr(A::ShadingValue);
        cell->DeleteAttr(A::ShadingType);
        if (outer && outer->FindAttr(A::ShadingValue, v)) cell->SetAttr(A::ShadingValue, v);
        if (outer && outer->FindAttr(A::ShadingType, v)) cell->SetAttr(A::ShadingType, v);
    }
    const int32_t o = FlagsOf(outer);
    const int32_t i = FlagsOf(inner);
    // In a block of two by two with Outer 15 and Inner 0, the upper cells get 3 and 6, the lower
    // ones 9 and 12. With Inner 15 they get 3 and 7, then 11 and 15, the added bits being the
    // shared edges.
    if (flags & 1) {
        const int32_t c = FlagsOf(cell);
        int32_t n = c & ~kSides;
        n |= (firstRow ? o : i) & kTop;
        n |= (firstCell ? o : i) & kLeft;
        if (lastCell) n |= o & kRight;
        if (lastRow) n |= o & kBottom;
        cell->SetAttr(A::BorderFlags, n);
    }
    // Outer edges only: a cell away from the outside keeps its own top and left bits but loses
    // right and bottom, which its neighbours hold as left and top. A middle cell with 15 therefore
    // ends at 3.
    if (flags & 256) {
        const int32_t c = FlagsOf(cell);
        int32_t n = c & ~(kLeft | kRight | kBottom);
        if (firstRow) n = (n & ~kTop) | (o & kTop);
        n |= (firstCell ? o : c) & kLeft;
        if (lastCell) n |= o & kRight;
        if (lastRow) n |= o & kBottom;
        cell->SetAttr(A::BorderFlags, n);
    }
    // The counterpart for inner edges: sides on the outside keep what the cell has, the others
    // take Inner's top and left. A block of two by two without borders and Inner 15 gets 0 and 1
    // in the upper row, 2 and 3 in the lower.
    if (flags & 128) {
        // Read again from the cell rather than reused, so the result of an earlier flag block is
        // built upon.
        const int32_t c = FlagsOf(cell);
        int32_t n = firstRow ? (c & ~(kLeft | kRight | kBottom)) : ((c & ~kSides) | (i & kTop));
        n |= (firstCell ? c : i) & kLeft;
        if (lastCell) n |= c & kRight;
        if (lastRow) n |= c & kBottom;
        cell->SetAttr(A::BorderFlags, n);
    }
    for (const TSideCodes& kind : kSideCodes) {
        if (!(flags & kind.Flag)) continue;
        // The general code goes even if no side value replaces it, so what remains comes from the
        // four side codes alone.
        cell->DeleteAttr(kind.General);
        const uint8_t left = kind.Left;
        // Relies on left, top, right and bottom having consecutive numbers in attrcodes.h.
        const uint8_t top = static_cast<uint8_t>(left + 1);
        const uint8_t right = static_cast<uint8_t>(left + 2);
        const uint8_t bottom = static_cast<uint8_t>(left + 3);
        // Per side: the code set on the cell, the holder and code it comes
        // from.
        const struct {
            uint8_t Code;
            TLXOTextStyle* Source;
            // An inside edge is described by Inner's left or top value, so a right side within the
            // block reads the left code and a bottom side reads the top code.
            uint8_t From;
        } sides[] = {
            {left, firstCell ? outer : inner, left},
            {top, firstRow ? outer : inner, top},
            {right, lastCell ? outer : inner, lastCell ? right : left},
            {bottom, lastRow ? outer : inner, lastRow ? bottom : top},
        };
        for (const auto& side : sides) {
            cell->DeleteAttr(side.Code);
            // Values set on the cell's contents are removed as well, even when the cell itself
            // gets none.
            DeleteInside(cell, side.Code);
            if (side.Source && side.Source->FindAttr(side.From, v) && v != 0)
                cell->SetAttr(side.Code, v);
        }
    }
}

// Modes 1 to 9 pick a target around the caret: its paragraph, cell, column, row, whole table, then
// the first, last and alternating rows. Other modes follow the selection: selected cells, else
// selected text, else the caret's paragraph. All changes form one undo group, and the result tells
// whether a target was found.
bool TLXOCustomRtfEdit::ApplyBorders(TLXOTextStyle* inner, TLXOTextStyle* outer, int32_t flags,
                                     int32_t mode) {
    if (!CanEdit() || !FPaintEngine->HasRTFData()) return false;
    TLXORTFDataCursor* cursor = GetCursor();
    TParagraph* caret = cursor->CaretPar;
    if (!caret) return false;
    TLXORTFDataCollection* doc = GetDataCollection();
    bool changed = false;
    doc->BeginUndoGroup();
    try {
        TParagraph* cell = caret->Cell();
        const auto toCell = [&](TParagraph* c, bool fr, bool lr, bool fc, bool lc) {
            ApplyBordersToCell(c, inner, outer, flags, fr, lr, fc, lc);
            changed = true;
        };
        // Every cell of a row, FirstRow and LastRow as given.
        const auto toRow = [&](TParagraph* row, bool fr, bool lr) {
            for (TParagraph* c = row->FirstChild(); c; c = c->Next())
                toCell(c, fr, lr, c == row->FirstChild(), !c->Next());
        };
        // Children of the table that are not rows are passed over, so the first and last index
        // really are its edge rows.
        const auto rowsOf = [](TParagraph* table) {
            std::vector<TParagraph*> rows;
            for (TParagraph* r = table->FirstChild(); r; r = r->Next())
                if (r->ParType() == kParTypeRow) rows.push_back(r);
            return rows;
        };
        if (mode == 1) {
            ApplyBordersToPar(caret, outer, flags, kGroupLast);
            changed = true;
        } else if (mode == 2) {
            if (cell) {
                // The cell is treated like a paragraph here: Outer alone supplies the values, and
                // no group bit is touched.
                ApplyBordersToPar(cell, outer, flags, kGroupNone);
                changed = true;
            }
        } else if (mode >= 3 && mode <= 9) {
            TParagraph* table = cell ? cell->Table() : nullptr;
            // With the caret outside a table this stays empty, so modes 3 to 9 change nothing and
            // the result is false.
            const std::vector<TParagraph*> rows =
                table ? rowsOf(table) : std::vector<TParagraph*>();
            const size_t n = rows.size();
            if (mode == 3) {
                const int32_t index = cell ? cell->CellIndex() : 0;
                // The column is a block one cell wide: both its left and right sides are outer,
                // and Inner serves just the edges between rows. A row for which CellAt gives no
                // cell is skipped.
                for (size_t r = 0; r < n; ++r)
                    if (TParagraph* c = rows[r]->CellAt(index))
                        toCell(c, r == 0, r + 1 == n, true, true);
            } else if (mode == 4) {
                if (cell) toRow(cell->Row(), true, true);
            } else if (mode == 5) {
                for (size_t r = 0; r < n; ++r) toRow(rows[r], r == 0, r + 1 == n);
            } else if (n > 0) {
                for (size_t r = 0; r < n; ++r) {
                    // Rows count from 0, so in a table of five mode 8 takes the first, third and
                    // fifth, and mode 9 the second and fourth. Each row taken is a block of its
                    // own with outer edges all round.
                    const bool take = (mode == 6 && r == 0) || (mode == 7 && r + 1 == n) ||
                                      (mode == 8 && r % 2 == 0) || (mode == 9 && r % 2 == 1);
                    if (take) toRow(rows[r], true, true);
                }
            }
        } else if (cursor->CellSelCount > 0) {
            // Selected cells as blocks, table by table.
            std::vector<TParagraph*> tables;
            // The list is freed here by the unique_ptr; a null result simply yields no tables.
            std::unique_ptr<TLXOParagraphList> list(cursor->GetSelectedCells(false, false));
            for (int32_t k = 0; list && k < list->Count(); ++k) {
                TParagraph* t =
                    list->Items(k)->Parent() ? list->Items(k)->Parent()->Parent() : nullptr;
                if (t && std::find(tables.begin(), tables.end(), t) == tables.end())
                    tables.push_back(t);
            }
            for (TParagraph* table : tables) {
                // First and last row are judged among the rows with selected cells, so a block in
                // the middle of a table still gets its outer top and bottom.
                const std::vector<TParagraph*> rows = RowsWithSelectedCells(table);
                for (size_t r = 0; r < rows.size(); ++r) {
                    bool first = true;
                    for (TParagraph* c = rows[r]->FirstChild(); c; c = c->Next()) {
                        if (!c->HasState(kParCellSelected)) continue;
                        // Looks at the neighbour, not at the end of the row: with cells 1 and 2 of
                        // four selected, cell 2 gets the outer right edge.
                        const bool last = !c->Next() || !c->Next()->HasState(kParCellSelected);
                        toCell(c, r == 0, r + 1 == rows.size(), first, last);
                        first = false;
                    }
                }
            }
        } else if (cursor->HasSelection(true)) {
            int32_t sPos = 0, ePos = 0;
            TParagraph* s = cursor->GetSelStart(sPos);
            TParagraph* e = cursor->GetSelEnd(ePos);
            // Collected before anything is applied, because the last paragraph must be known to
            // receive the group bit; ending on a table or row paragraph would otherwise leave the
            // group open.
            std::vector<TParagraph*> pars;
            for (TParagraph* p = s; p; p = p->NextPar()) {
                if (!p->IsTableOrRowPar()) pars.push_back(p);
                if (p == e) break;
            }
            for (size_t k = 0; k < pars.size(); ++k)
                ApplyBordersToPar(pars[k], outer, flags,
                                  k + 1 == pars.size() ? kGroupLast : kGroupInner);
            changed = !pars.empty();
        } else {
            ApplyBordersToPar(caret, outer, flags, kGroupLast);
            changed = true;
        }
    } catch (...) {
        // The group is closed before the exception goes on, so that later edits do not fall into
        // it.
        doc->EndUndoGroup();
        throw;
    }
    doc->EndUndoGroup();
    ChangeApplied();
    DoChange();
    return changed;
}

bool TLXOCustomRtfEdit::SetOuterBorders(bool on, int32_t width, int32_t mode) {
    TLXORTFProps* props = GetDataCollection()->DocumentProps();
    TLXOTextStyle inner(props);
    TLXOTextStyle outer(props);
    // 15 is all four sides. When off, the template stays without flags, which reads as 0 and so
    // clears the outside edges.
    if (on) outer.SetAttr(A::BorderFlags, 15);
    // A negative width means leave the widths alone, so bit 4 is not passed. A width of 0 removes
    // them from a cell, where zero values are not stored.
    if (width < 0) return ApplyBorders(&inner, &outer, 256, mode);
    for (uint8_t code : {A::BorderWidthL, A::BorderWidthT, A::BorderWidthR, A::BorderWidthB})
        outer.SetAttr(code, width);
    return ApplyBorders(&inner, &outer, 256 + 4, mode);
}

bool TLXOCustomRtfEdit::SetInnerBorders(bool on, int32_t width, int32_t mode) {
    TLXORTFProps* props = GetDataCollection()->DocumentProps();
    TLXOTextStyle inner(props);
    TLXOTextStyle outer(props);
    if (on) inner.SetAttr(A::BorderFlags, 15);
    if (width < 0) return ApplyBorders(&inner, &outer, 128, mode);
    // Left and top are enough, because cells take their inside right and bottom widths from these
    // two codes.
    inner.SetAttr(A::BorderWidthL, width);
    inner.SetAttr(A::BorderWidthT, width);
    return ApplyBorders(&inner, &outer, 128 + 4, mode);
}

}  // namespace richtext
