// The RTF reader's tables: the table stack of nesting levels, the row,
// cell and structure words, and the table, row and cell paragraphs they
// build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "richtext/formats/rtfreader.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/paragraph.h"

namespace richtext {

namespace {

namespace Act {
constexpr int32_t CellShading = 50, CellBack = 51, CellFore = 52, CellPattern = 53;
constexpr int32_t RawCellPattern = 57;
constexpr int32_t TblStart = 198, TblEnd = 199, Row = 200, Cell = 201, InTable = 202;
constexpr int32_t NestRow = 203, NestCell = 204, Itap = 205, RowDefaults = 206;
constexpr int32_t RowLeft = 211, CellX = 212, CellMerge = 214, CellVMerge = 216;
constexpr int32_t RowWidthUnit = 217, RowWidth = 218, Gap = 219, AutoFit = 221;
constexpr int32_t RowFlag = 222, RowAlign = 223, RowHeight = 224;
// Each of these names, like CellPadL and CellPadFL, is the first of four consecutive codes, one
// for each side in the order left, top, right, bottom. The code minus its base is therefore the
// index into the side arrays below.
constexpr int32_t RowPadL = 225, RowPadFL = 229, RowSpaceL = 233, RowSpaceFL = 237;
constexpr int32_t CellPadL = 241, CellPadFL = 245, CellPrefWidth = 250, CellWidthUnit = 251;
}  // namespace Act

constexpr uint8_t kBoxHeight = 105;
constexpr uint8_t kCellSpaceL = 170, kCellSpaceR = 171, kCellSpaceT = 172, kCellSpaceB = 173;
// Lengths of row and cell words are kept within a page's largest size.
constexpr int32_t kMaxLength = 14400000;
constexpr int32_t kBlackPalette = 15;

// The sign is kept because left offsets can be negative and a negative row height has its own
// meaning in EndRow. With both operands held in this range, the difference of two lengths cannot
// overflow 32 bits.
int32_t Length(int32_t value) {
    return std::clamp(value, -kMaxLength, kMaxLength);
}

// Sides in the order left, top, right, bottom.
constexpr uint8_t kPadding[4] = {AttrCode::PaddingLeft, AttrCode::PaddingTop,
                                 AttrCode::PaddingRight, AttrCode::PaddingBottom};
constexpr uint8_t kCellSpace[4] = {kCellSpaceL, kCellSpaceT, kCellSpaceR, kCellSpaceB};
// One bit in FRowFlags covers both the padding and the cell spacing of a side. EndRow removes both
// attributes from a side whose bit is missing.
constexpr int32_t kRowUnitBit[4] = {0x40, 0x80, 0x100, 0x200};
constexpr int32_t kCellUnitBit[4] = {0x10, 0x20, 0x40, 0x80};

}  // namespace

// ---- The table stack ----

TLXORTFTableStack::TLXORTFTableStack(TLXORTFProps* props)
    : FProps(props), FRowStyle(std::make_unique<TLXOTextStyle>(props)) {}

// Styles are made on first use, so slots skipped by resize stay null and EndRow has to test for
// that. A returned pointer survives later growth, since only the owning pointers move, but it dies
// with ClearCellStyles.
TLXOTextStyle* TLXORTFTableStack::CellStyle(int32_t index) {
    index = std::clamp(index, 0, kRTFMaxCells - 1);
    if (FCellStyles.size() <= static_cast<size_t>(index))
        FCellStyles.resize(static_cast<size_t>(index) + 1);
    auto& style = FCellStyles[static_cast<size_t>(index)];
    if (!style) style = std::make_unique<TLXOTextStyle>(FProps);
    return style.get();
}

void TLXORTFTableStack::ClearCellStyles() {
    FCellStyles.clear();
}

// Clears only what the row words collected. The open flags and the table, row and cell pointers
// stay, so a table can go on with a newly defined row; ResetEntry clears those as well.
void TLXORTFTableStack::ResetRowDefinition() {
    FCellWidth.fill(0);
    FCellBorders.fill(0);
    FCellPrefWidth.fill(0);
    FCellFlags.fill(0);
    FCellCount = 0;
    FBoundary = 0;
    FRowLeft = FRowWidth = FRowWidthTwips = FRowWidthPct = 0;
    FGap = FRowAlign = FRowHeight = FRowFlags = 0;
    FRowStyle = std::make_unique<TLXOTextStyle>(FProps);
    ClearCellStyles();
}

// A level opened by TblStart takes precedence over the one set by Itap. A negative FRowDefLevel
// means that no TblStart is in effect.
int32_t TLXORTFReader::TableLevel() const {
    return FRowDefLevel >= 0 ? FRowDefLevel : FTableLevel;
}

void TLXORTFReader::SetTableLevel(int32_t level) {
    FTableLevel = std::clamp(level, 0, kRTFMaxTableLevel);
}

// The stack grows up to the level asked for, so the result is not null. Entries are held by
// pointer, and one fetched earlier stays valid when a deeper level is added.
TLXORTFTableStack* TLXORTFReader::TableStackEntry(int32_t level) {
    level = std::clamp(level, 0, kRTFMaxTableLevel);
    while (FTableStack.size() <= static_cast<size_t>(level))
        FTableStack.push_back(std::make_unique<TLXORTFTableStack>(RTFProps));
    return FTableStack[static_cast<size_t>(level)].get();
}

// Null means the current group is not in a table; TableAction then consumes row and cell
// definition words without storing anything.
TLXORTFTableStack* TLXORTFReader::RowEntry() {
    return Top()->FInTable ? TableStackEntry(TableLevel()) : nullptr;
}

void TLXORTFReader::ResetEntry(TLXORTFTableStack* entry) {
    entry->ResetRowDefinition();
    entry->FTableOpen = entry->FRowOpen = entry->FCellOpen = 0;
    entry->FTableEndPending = entry->FResetOnRowDefaults = 0;
    entry->FTable = entry->FRow = entry->FFirstCell = entry->FCell = nullptr;
}

// The current paragraph is moved to par first, because NewParagraph is given no position of its
// own. Callers must expect Current() to have changed. With a null par no end word is set.
TParagraph* TLXORTFReader::NewParagraphAfter(TParagraph* par) {
    if (!par) return NewParagraph(100);
    SetCurrent(par);
    TParagraph* p = NewParagraph(100);
    if (p) p->SetParEndWord(CharAttrs()->GetCharAttrIndex());
    return p;
}

// ---- Building the structure ----

void TLXORTFReader::EnsureCell(int32_t level) {
    TLXORTFTableStack* entry = TableStackEntry(level);
    // The steps below supply whatever is missing in the order table, row, cell. If a cell is
    // already open the structure is left as it is.
    if (entry->FCellOpen) return;
    // A new cell at this level ends every table nested deeper, so text that goes deeper again
    // starts a new table there. The row definitions of those levels are kept.
    for (size_t l = static_cast<size_t>(level) + 1; l < FTableStack.size(); ++l) {
        TLXORTFTableStack* deeper = FTableStack[l].get();
        deeper->FTableOpen = deeper->FRowOpen = deeper->FCellOpen = 0;
    }
    // TblEnd only leaves a mark, which is acted on here when the next cell is needed. The
    // paragraph added after the finished table keeps the next table from being joined to it.
    if (entry->FTableEndPending) {
        TParagraph* cur = Current();
        if ((entry->FTableOpen || (cur && cur->ParType() == kParTypeTable)) && entry->FTable)
            NewParagraphAfter(entry->FTable);
        entry->FTableOpen = 0;
        entry->FTableEndPending = 0;
    }
    const uint32_t mark = CharAttrs()->GetCharAttrIndex();
    if (!entry->FTableOpen) {
        TParagraph* cur = Current();
        // A row is current although no table is marked open. Its parent is taken as the table,
        // since building one here would put a table directly inside a row.
        if (cur && cur->ParType() == kParTypeRow) {
            std::fprintf(stderr, "RTFReader: Table nesting problem:%lld\n",
                         static_cast<long long>(ReadPosition()));
            entry->FTable = cur->Parent();
        } else {
            TParagraph* table = cur;
            // A table in a cell must be a child of that cell; turning the cell paragraph itself
            // into a table would break the row.
            if (cur && cur->HasState(kParCell)) {
                table = NewChildParagraph(100);
            } else if (cur && cur->ParType() == kParTypeTable) {
                // Never a child of a table: the new table follows it.
                table = NewParagraphAfter(cur);
            } else if (!cur || cur->Count() > 0 ||
                       (cur->Parent() && cur->Parent()->HasState(kParCell))) {
                // The current paragraph is turned into the table only if it is empty and not
                // directly inside a cell. Otherwise a new one is made: as a child on nested levels
                // when the current paragraph is not a kParTypeDiv, and with NewParagraph in the
                // other cases.
                const bool child = level > 0 && cur && cur->ParType() != kParTypeDiv;
                table = child ? NewChildParagraph(100) : NewParagraph(100);
            }
            if (!table) return;
            if (table->Count() == 0) table->SetParEndWord(mark);
            table->SetParType(kParTypeTable);
            // A reused or new paragraph may carry text indents. They are removed because the
            // horizontal position of a table is held in BoxMarginLeft, taken from FRowLeft.
            table->DeleteAttr(AttrCode::IndentLeft);
            table->DeleteAttr(AttrCode::IndentFirst);
            table->DeleteAttr(AttrCode::IndentRight);
            // The name is cleared after use so that only one table receives it.
            if (!FPendingTableName.empty()) {
                table->SetName(FPendingTableName);
                FPendingTableName.clear();
            }
            entry->FTable = table;
        }
        entry->FTableOpen = 1;
        entry->FRowOpen = 0;
        entry->FFirstCell = entry->FCell = nullptr;
    }
    TParagraph* table = entry->FTable;
    if (!table) return;
    if (!entry->FRowOpen) {
        int32_t boxWidth = table->GetAttr(AttrCode::BoxWidth, 0);
        // The preferred width wins over the width summed from the cells. Falling back on the
        // table's own width makes the difference below 0, so a row without any width does not
        // split the table on that account.
        const int32_t width = entry->FRowWidthTwips   ? entry->FRowWidthTwips
                              : entry->FRowWidth != 0 ? entry->FRowWidth
                                                      : boxWidth;
        // A row that fits the existing table badly starts a new one. With a BoxWidth of 9000, a
        // row width of 9020 stays and 9021 splits. The left offset splits from a difference of 21,
        // and a preferred percentage is doubled before it is compared.
        if (table->FirstRow()) {
            const int64_t pct = int64_t{entry->FRowWidthPct} * 2;
            const bool split =
                std::llabs(int64_t{width} - boxWidth) > 20 ||
                (entry->FRowWidthPct > 0 &&
                 std::llabs(pct - table->GetAttr(AttrCode::BoxWidthPercent, 10000)) > 20) ||
                std::llabs(int64_t{entry->FRowLeft} - table->GetAttr(AttrCode::BoxMarginLeft, 0)) >=
                    21;
            if (split) {
                TParagraph* next = NewParagraphAfter(table);
                if (!next) return;
                next->SetParType(kParTypeTable);
                entry->FTable = table = next;
                boxWidth = 0;
            }
        }
        // The row is created as a child of the current paragraph, so the table has to be current
        // here, also after a split.
        SetCurrent(table);
        TParagraph* row = NewChildParagraph(100);
        if (!row) return;
        row->SetParType(kParTypeRow);
        // A waiting page break is moved to the row and cleared, so the rows after it do not break
        // again.
        if (FLxoPage) {
            row->State().Include(kParPageBreak);
            FLxoPage = false;
        }
        // Only the width summed from the cells is dropped; a preferred width in twips or percent
        // is still applied below.
        if (IgnoreTableWidth) entry->FRowWidth = 0;
        entry->FRow = row;
        entry->FRowOpen = 1;
        entry->FFirstCell = entry->FCell = nullptr;
        if (entry->FRowLeft != 0) table->SetAttr(AttrCode::BoxMarginLeft, entry->FRowLeft);
        // Bit 0x10, set by AutoFit, leaves the table width alone. Otherwise twips come first, then
        // percent, then the cell sum, which can only widen the table. A percentage value of 2500
        // is stored as 5000, half of the 10000 used above as the default.
        if (!(entry->FRowFlags & 0x10)) {
            if (entry->FRowWidthTwips >= 1)
                table->SetAttr(AttrCode::BoxWidth, entry->FRowWidthTwips);
            else if (entry->FRowWidthPct <= 0) {
                if (entry->FRowWidth > table->GetAttr(AttrCode::BoxWidth, 0))
                    table->SetAttr(AttrCode::BoxWidth, entry->FRowWidth);
            } else
                table->SetAttr(AttrCode::BoxWidthPercent, entry->FRowWidthPct * 2);
        }
        // The sum has now been used. The closing width step in EndRow runs only if a later CellX
        // has set it again.
        entry->FRowWidth = 0;
        // On nested levels the count restarts with the row, so CellX words that follow the cell
        // text fill the arrays from index 0. On level 0 the definition read before the row is kept
        // for EndRow.
        if (level > 0) entry->FCellCount = 0;
    }
    // The cell.
    SetCurrent(entry->FRow);
    TParagraph* cell = NewChildParagraph(100);
    if (!cell) return;
    cell->SetParEndWord(mark);
    // The cell takes over the paragraph properties of the current group, except for the name and
    // command, which are deleted again right after the copy.
    cell->CopyFrom(Top()->Props(), false, TLXOTextObjTypes());
    cell->DeleteAttr(AttrCode::ParName);
    cell->DeleteAttr(AttrCode::ParCommand);
    cell->SetStyleID(Top()->FStyleNr);
    cell->SetParType(kParTypeDiv);
    cell->State().Include(kParCell);
    entry->FCell = cell;
    // EndRow starts from this pointer and follows Next(), so it must stay on the first cell while
    // FCell moves on.
    if (!entry->FFirstCell) entry->FFirstCell = cell;
    entry->FCellOpen = 1;
}

// Chooses where further text of the open cell goes: the current paragraph if it is directly inside
// the cell, otherwise the cell's last child, or the cell itself while it is empty. Without an open
// cell nothing changes.
void TLXORTFReader::ContinueInCell() {
    TLXORTFTableStack* entry = TableStackEntry(TableLevel());
    TParagraph* cell = entry->FCell;
    if (!cell) return;
    TParagraph* cur = Current();
    // Already inside the cell at this level: go on where the text is.
    if (cur && cur != cell && cur->Parent() == cell && !cur->IsTableOrRowPar()) return;
    if (TParagraph* last = cell->LastChild()) {
        if (last->ParType() == kParTypeTable) {
            // A table cannot take the text itself, so a paragraph with the group's properties is
            // added after it.
            if (TParagraph* p = NewParagraphAfter(last))
                p->CopyFrom(Top()->Props(), false, TLXOTextObjTypes());
        } else {
            SetCurrent(last);
        }
    } else if (cur != cell) {
        SetCurrent(cell);
    }
}

// Applies the collected definition to the finished row, so it makes no difference whether the
// defining words came before or after the cell text. Afterwards the row and cell are closed, while
// the table stays open for the next row.
void TLXORTFReader::EndRow() {
    TLXORTFTableStack* entry = TableStackEntry(TableLevel());
    TParagraph* row = entry->FRow;
    // Neither paragraphs nor defined cells exist, so there is no row to end and the entry is left
    // untouched. Defined cells without a row still go on to the closing steps.
    if (!row && entry->FCellCount == 0) return;
    TParagraph* table = entry->FTable;
    if (row) {
        // The whole style is copied first, so that the gap, flags and heights below are laid over
        // it.
        row->CopyFrom(entry->FRowStyle.get(), false, TLXOTextObjTypes());
        int32_t flags = entry->FRowFlags;
        // The gap only fills in a left or right padding that the row does not have yet. The two
        // bits added mark these sides as valid; without them the loop below would delete the
        // padding again. They go into a local copy, not into FRowFlags.
        if (entry->FGap != 0) {
            int32_t v = 0;
            if (!row->FindAttr(AttrCode::PaddingLeft, v))
                row->SetAttr(AttrCode::PaddingLeft, entry->FGap);
            if (!row->FindAttr(AttrCode::PaddingRight, v))
                row->SetAttr(AttrCode::PaddingRight, entry->FGap);
            flags |= 0x40 | 0x100;
        }
        if (flags & 0x1) row->State().Include(kParHeaderRow);
        if (flags & 0x2) row->State().Include(kParFooterRow);
        if (flags & 0x800) row->State().Include(kParHiddenRow);
        if (flags & 0x4) row->SetAttr(AttrCode::ParKeep, 1);
        if (flags & 0x8) row->SetAttr(AttrCode::ParKeepN, 1);
        if (flags & 0x10) row->State().Include(18);
        if (flags & 0x20) row->State().Include(kParRightToLeft);
        for (int32_t side = 0; side < 4; ++side) {
            if (flags & kRowUnitBit[side]) continue;
            row->DeleteAttr(kPadding[side]);
            row->DeleteAttr(kCellSpace[side]);
        }
        // A negative height is an exact one and a positive height a minimum: -400 sets both
        // BoxMaxHeight and kBoxHeight to 400, while 400 sets only kBoxHeight. Zero sets neither.
        if (!IgnoreRowHeight && entry->FRowHeight < 0) {
            const int32_t h = std::min(-std::max(entry->FRowHeight, -kMaxLength), kMaxLength);
            row->SetAttr(AttrCode::BoxMaxHeight, h);
            row->SetAttr(kBoxHeight, h);
        } else if (!IgnoreRowHeight && entry->FRowHeight > 0) {
            row->SetAttr(kBoxHeight, std::min(entry->FRowHeight, kMaxLength));
        }
        if (table && entry->FRowAlign == 1) table->SetAttr(AttrCode::Box_Align, 8);
        if (table && entry->FRowAlign == 2) table->SetAttr(AttrCode::Box_Align, 16);
        const bool firstRow = table && table->FirstRow() == row;
        int32_t i = 0;
        // The cell paragraphs and the CellX definitions are matched by position. Cells beyond the
        // defined count keep their cell state but receive no attributes.
        for (TParagraph* cell = entry->FFirstCell; cell; cell = cell->Next(), ++i) {
            cell->State().Include(kParCell);
            if (!Top()->FInTable || i >= entry->FCellCount || i >= kRTFMaxCells) continue;
            const size_t k = static_cast<size_t>(i);
            if (k < entry->FCellStyles.size() && entry->FCellStyles[k])
                cell->MergeAttrs(entry->FCellStyles[k].get(), false);
            if (entry->FCellBorders[k] != 0)
                cell->SetAttr(AttrCode::BorderFlags, entry->FCellBorders[k]);
            // The preferred width counts only with its unit flag and a value above 0; otherwise
            // the CellX width is used. In percent, 2500 becomes 5000. A row with a single defined
            // cell gives its width to the table instead, and only if it is the table's first row.
            if (entry->FCellCount > 1) {
                if ((entry->FCellFlags[k] & 0x100) && entry->FCellPrefWidth[k] > 0)
                    cell->SetAttr(AttrCode::ColWidthPercent, entry->FCellPrefWidth[k] * 2);
                else if ((entry->FCellFlags[k] & 0x200) && entry->FCellPrefWidth[k] > 0)
                    cell->SetAttr(AttrCode::ColWidth, entry->FCellPrefWidth[k]);
                else
                    cell->SetAttr(AttrCode::ColWidth, entry->FCellWidth[k]);
            } else if (firstRow) {
                table->SetAttr(AttrCode::BoxWidth, entry->FCellWidth[0]);
            }
            if (entry->FCellFlags[k] & 0x1) cell->State().Include(kParVMergeCont);
            if (entry->FCellFlags[k] & 0x2) cell->State().Include(kParHMergeCont);
        }
        if (table && entry->FRowLeft != 0) table->SetAttr(AttrCode::BoxMarginLeft, entry->FRowLeft);
        // The first row may set the table width, and a later row only if the table is narrower
        // than its cell sum. This catches CellX words that came after the row was opened.
        if (table && (firstRow || table->GetAttr(AttrCode::BoxWidth, 0) < entry->FRowWidth) &&
            !(entry->FRowFlags & 0x10) && entry->FRowWidth != 0) {
            if (entry->FRowWidthTwips > 0)
                table->SetAttr(AttrCode::BoxWidth, entry->FRowWidthTwips);
            else if (entry->FRowWidthPct > 0)
                table->SetAttr(AttrCode::BoxWidthPercent, entry->FRowWidthPct * 2);
            else if (!IgnoreTableWidth && entry->FRowWidth > table->GetAttr(AttrCode::BoxWidth, 0))
                table->SetAttr(AttrCode::BoxWidth, entry->FRowWidth);
        }
    }
    // The definition is not cleared here but at the next RowDefaults word, so a following row
    // without that word uses it again.
    entry->FResetOnRowDefaults = 1;
    entry->FBoundary = 0;
    entry->FRow = entry->FFirstCell = entry->FCell = nullptr;
    entry->FRowOpen = entry->FCellOpen = 0;
    // With the table current, the next EnsureCell can continue it or place a new paragraph after
    // it.
    if (table) SetCurrent(table);
}

// ---- Row, cell and structure words ----

void TLXORTFReader::InTable() {
    TLXORTFReaderStack* top = Top();
    // The old value is needed below, since the paragraph check applies only when the group enters
    // the table.
    const bool was = top->FInTable != 0;
    top->FInTable = 1;
    FInTableParStarted = true;
    // An empty paragraph left in a cell by "\pard" takes the text.
    if (!was && Current() != FLastPardPar && FLastPardPar && FLastPardPar->IsBlank() &&
        FLastPardPar->Cell())
        FNewParAfterTable = false;
}

// Returns true for a word that belongs to tables, even if it was ignored, and false if the caller
// has to look elsewhere. Structure words come first because they work without a row entry; the
// definition words after them need one.
bool TLXORTFReader::TableAction(int32_t code, int32_t value) {
    TLXORTFReaderStack* top = Top();
    switch (code) {
        case Act::TblStart: {
            if (IgnoreTableSetTags) return true;
            // For a nested start, the paragraph is ensured while TableLevel() still gives the
            // outer level. The new level is raised and reset only after that.
            if (FRowDefLevel >= 0) EnsureParagraph();
            FRowDefLevel = std::min(FRowDefLevel + 1, kRTFMaxTableLevel);
            top->FInTable = 1;
            top->FStyleNr = 0;
            ResetEntry(TableStackEntry(FRowDefLevel));
            EnsureParagraph();
            return true;
        }
        case Act::TblEnd:
            if (IgnoreTableSetTags) return true;
            // The mark must be set before the level is lowered, or it would end the enclosing
            // table instead.
            TableStackEntry(TableLevel())->FTableEndPending = 1;
            if (FRowDefLevel >= 0) --FRowDefLevel;
            return true;
        case Act::InTable:
            InTable();
            return true;
        case Act::Itap: {
            if (value >= 1 && !FInTableParStarted) InTable();
            // Itap counts from 1 and the stack from 0, so 2 selects entry 1. A value of 0 gives
            // -1, which SetTableLevel raises to 0.
            SetTableLevel(value - 1);
            for (size_t l = static_cast<size_t>(FTableLevel) + 1; l < FTableStack.size(); ++l) {
                TLXORTFTableStack* deeper = FTableStack[l].get();
                deeper->ResetRowDefinition();
                deeper->FTableOpen = 0;
            }
            if (value > 1) FNewParAfterTable = false;
            return true;
        }
        case Act::Cell: {
            // This word ends a cell of the outermost Itap level. If a nested level is still set,
            // the reader first goes back to the outer cell.
            if (FTableLevel > 0) {
                SetTableLevel(0);
                if (TParagraph* cell = TableStackEntry(0)->FCell) SetCurrent(cell);
            }
            TLXORTFTableStack* entry = TableStackEntry(TableLevel());
            // An empty cell has had no text to open it, so its paragraph is made now. Outside a
            // table the word has no effect.
            if (!entry->FCellOpen) {
                if (!top->FInTable) return true;
                EnsureParagraph();
            }
            TParagraph* cur = Current();
            ApplyParPicture(cur);
            if (cur && cur->Count() == 0) cur->SetParEndWord(CharAttrs()->GetCharAttrIndex());
            if (entry->FCell) {
                // Climbs from the text paragraph to the cell and then one step further to its
                // parent. The next cell is thus not created inside the one just ended.
                while (cur && cur != entry->FCell && cur->HasAncestor(entry->FCell))
                    cur = cur->Parent();
                if (cur == entry->FCell && cur->Parent()) cur = cur->Parent();
                if (cur) SetCurrent(cur);
            }
            entry->FCellOpen = 0;
            entry->FCell = nullptr;
            // Table and row stay open, so the next EnsureCell adds only a cell.
            entry->FTableOpen = entry->FRowOpen = 1;
            return true;
        }
        case Act::NestCell: {
            if (!top->FInTable) return true;
            EnsureParagraph();
            TLXORTFTableStack* entry = TableStackEntry(TableLevel());
            TParagraph* cur = Current();
            if (cur && cur->Count() == 0) cur->SetParEndWord(CharAttrs()->GetCharAttrIndex());
            entry->FCellOpen = 0;
            entry->FCell = nullptr;
            // The nested row becomes current directly, without climbing as for Cell. The entry's
            // open row flag is not changed, so the next cell joins the same row.
            if (entry->FRow) SetCurrent(entry->FRow);
            return true;
        }
        case Act::Row:
        case Act::NestRow:
            EndRow();
            return true;
        default:
            break;
    }
    // Row definition words act on the entry of the table level, in a table.
    TLXORTFTableStack* entry = RowEntry();
    // This word also puts the group into a table, so the entry is fetched again in case RowEntry()
    // gave null. The definition is cleared only after a row has ended; repeating the word within
    // one row keeps what was collected.
    if (code == Act::RowDefaults) {
        top->FInTable = 1;
        top->FStyleNr = 0;
        entry = TableStackEntry(TableLevel());
        if (entry->FResetOnRowDefaults) {
            entry->ResetRowDefinition();
            entry->FResetOnRowDefaults = 0;
        }
        ResetParagraph(true);
        return true;
    }
    const bool known = (code >= 207 && code <= 251) || (code >= 50 && code <= 57);
    if (!known) return false;
    if (!entry) return true;
    const bool cellOk = entry->FCellCount < kRTFMaxCells;
    // Cell words describe the cell whose CellX is still to come, so FCellCount is its index. Once
    // the arrays are full, k stays on the last slot to remain a valid index, and cellOk prevents
    // writing there.
    const size_t k = static_cast<size_t>(std::min(entry->FCellCount, kRTFMaxCells - 1));
    switch (code) {
        case Act::RowLeft:
            entry->FRowLeft = Length(value);
            // Cell widths are measured from this boundary. With a left offset of -100 and a first
            // CellX of 2000, the first cell is 2100 wide, or 2000 for producer versions above 0
            // and below 5.19.
            entry->FBoundary = ProducerVersion > 0 && ProducerVersion < 5.19L ? 0 : entry->FRowLeft;
            break;
        case Act::CellX: {
            if (!cellOk) break;
            // CellX gives the right edge, not a width. From a boundary of 0, edges of 3000 and
            // 7000 give widths of 3000 and 4000. An edge that goes backwards, such as 2500 after
            // 3000, is moved to 3030, so the cell gets a width of 30.
            int32_t boundary = Length(value);
            if (boundary < entry->FBoundary) boundary = entry->FBoundary + 30;
            entry->FCellWidth[k] = boundary - entry->FBoundary;
            entry->FRowWidth = Length(boundary - entry->FRowLeft);
            entry->FBoundary = Length(boundary);
            ++entry->FCellCount;
            break;
        }
        case Act::CellMerge:
            if (cellOk) entry->FCellFlags[k] |= 0x2;
            break;
        case Act::CellVMerge:
            if (cellOk && !IgnoreRowMerge) entry->FCellFlags[k] |= 0x1;
            break;
        case Act::RowWidthUnit:
            // The unit has to arrive before its width. It is held in the reader, not in the entry,
            // and is cleared once used, so a width without a unit is dropped.
            FRowWidthUnit = value;
            break;
        case Act::RowWidth:
            if (FRowWidthUnit == 3) entry->FRowWidthTwips = Length(value);
            if (FRowWidthUnit == 2) entry->FRowWidthPct = std::clamp(value, 0, 1000000);
            FRowWidthUnit = 0;
            break;
        case Act::Gap:
            entry->FGap = Length(value);
            break;
        case Act::AutoFit:
            if (value != 0) entry->FRowFlags |= 0x10;
            break;
        case Act::RowFlag:
            // The value is itself the bit mask to add. The exception is 1000, which takes back the
            // right-to-left bit 0x20.
            if (value == 1000)
                entry->FRowFlags &= ~0x20;
            else
                entry->FRowFlags |= value;
            break;
        case Act::RowAlign:
            entry->FRowAlign = value;
            // Alignment 0 also discards the left offset, so an offset meant to last must come
            // after this word.
            if (value == 0) entry->FBoundary = entry->FRowLeft = 0;
            break;
        case Act::RowHeight:
            entry->FRowHeight = Length(value);
            break;
        case Act::RowPadL:
        case Act::RowPadL + 1:
        case Act::RowPadL + 2:
        case Act::RowPadL + 3:
            // For example, code 227 minus 225 is index 2, the right padding. It reaches the row
            // only if the matching unit word has set the side's bit or the gap has done so.
            entry->FRowStyle->SetAttrOrDelete(kPadding[code - Act::RowPadL], Length(value));
            break;
        case Act::RowSpaceL:
        case Act::RowSpaceL + 1:
        case Act::RowSpaceL + 2:
        case Act::RowSpaceL + 3:
            entry->FRowStyle->SetAttrOrDelete(kCellSpace[code - Act::RowSpaceL], Length(value));
            break;
        case Act::RowPadFL:
        case Act::RowPadFL + 1:
        case Act::RowPadFL + 2:
        case Act::RowPadFL + 3:
            if (value == 3) entry->FRowFlags |= kRowUnitBit[code - Act::RowPadFL];
            break;
        case Act::RowSpaceFL:
        case Act::RowSpaceFL + 1:
        case Act::RowSpaceFL + 2:
        case Act::RowSpaceFL + 3:
            if (value == 3) entry->FRowFlags |= kRowUnitBit[code - Act::RowSpaceFL];
            break;
        case Act::CellPadL:
        case Act::CellPadL + 1:
        case Act::CellPadL + 2:
        case Act::CellPadL + 3:
            if (cellOk)
                entry->CurrentCellStyle()->SetAttr(kPadding[code - Act::CellPadL], Length(value));
            break;
        case Act::CellPadFL:
        case Act::CellPadFL + 1:
        case Act::CellPadFL + 2:
        case Act::CellPadFL + 3:
            if (value == 3 && cellOk) entry->FCellFlags[k] |= kCellUnitBit[code - Act::CellPadFL];
            break;
        case Act::CellPrefWidth:
            // Stored without regard to its unit. EndRow interprets it through the flags of
            // CellWidthUnit, so the two words may come in either order before CellX.
            if (cellOk) entry->FCellPrefWidth[k] = Length(value);
            break;
        case Act::CellWidthUnit:
            if (cellOk && value == 2) entry->FCellFlags[k] |= 0x100;
            if (cellOk && value == 3) entry->FCellFlags[k] |= 0x200;
            break;
        case Act::CellShading:
            // The value is in hundredths of a percent, so 2500 becomes 25. The absolute value is
            // taken in 64 bits because the smallest 32-bit integer has no positive counterpart.
            if (cellOk)
                entry->CurrentCellStyle()->SetAttr(
                    AttrCode::ShadingValue,
                    static_cast<int32_t>(std::llabs(static_cast<int64_t>(value)) / 100));
            break;
        case Act::CellBack:
        case Act::CellFore:
            // Colour 0 is mapped to a fixed palette entry without calling ColorNr, and negative
            // values are ignored.
            if (cellOk && value >= 0)
                entry->CurrentCellStyle()->SetAttr(
                    code == Act::CellBack ? AttrCode::BGColor : AttrCode::FGColor,
                    value == 0 ? kBlackPalette : ColorNr(value));
            break;
        case Act::CellPattern:
        case Act::RawCellPattern:
            // The raw word counts only while FBorderTarget is 2; the plain one needs no such
            // condition. A negative pattern is stored as 2.
            if (cellOk && (code == Act::CellPattern || FBorderTarget == 2))
                entry->CurrentCellStyle()->SetAttr(AttrCode::ShadingType, value < 0 ? 2 : value);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace richtext
