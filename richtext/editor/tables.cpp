// The editor's tables: new tables built row by row, the table, row and cell
// at the caret, the fitting of table widths, and the row, column and cell
// operations on the table at the caret with their undo frame.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrcodes.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/parlist.h"
#include "richtext/model/tablewidths.h"
#include "richtext/model/textblock.h"
#include "richtext/model/undo.h"

namespace richtext {

namespace {

// Undo captions of the table operations.
constexpr int32_t kCaptionInsert = 16;
constexpr int32_t kCaptionDelete = 3;

// Switches undo recording off for its lifetime.
class TUndoOff {
  public:
    explicit TUndoOff(TLXORTFDataCollection* doc) : FDoc(doc) { FDoc->DisableUndo(); }
    ~TUndoOff() { FDoc->EnableUndo(); }
    TUndoOff(const TUndoOff&) = delete;
    TUndoOff& operator=(const TUndoOff&) = delete;

  private:
    TLXORTFDataCollection* FDoc;
};

// Closes an undo group when it was opened.
class TUndoGroup {
  public:
    // With `open` false the group keeps no document, so both constructor and destructor do nothing
    // and a caller can declare it unconditionally.
    TUndoGroup(TLXORTFDataCollection* doc, bool open) : FDoc(open ? doc : nullptr) {
        if (FDoc) FDoc->BeginUndoGroup();
    }
    ~TUndoGroup() {
        if (!FDoc) return;
        // A destructor is noexcept by default, so an exception leaving it would end the program; a
        // failure to close the group is therefore swallowed.
        try {
            FDoc->EndUndoGroup();
        } catch (...) {
        }
    }
    TUndoGroup(const TUndoGroup&) = delete;
    TUndoGroup& operator=(const TUndoGroup&) = delete;

  private:
    TLXORTFDataCollection* FDoc;
};

// The selected cells as a vector (the model's list freed).
std::vector<TParagraph*> SelectedCells(TLXORTFDataCursor* cursor) {
    std::vector<TParagraph*> cells;
    std::unique_ptr<TLXOParagraphList> list(cursor->GetSelectedCells(false, false));
    // A null list gives an empty vector, which InsertColumn and CombineSelectedCells take as
    // nothing to do.
    if (list)
        for (int32_t i = 0; i < list->Count(); ++i) cells.push_back(list->Items(i));
    return cells;
}

}  // namespace

// The table recorded for undo when the editor records undo; recording then
// stays off until the operation ends, also when it raises.
class TLXOCustomRtfEdit::TTableUndoFrame {
  public:
    // The table is saved while recording is still on, and only then is recording switched off, so
    // the single changes made by the operation add no steps of their own. DisableUndo runs even
    // when nothing is recorded, because the destructor calls EnableUndo in either case.
    TTableUndoFrame(TLXOCustomRtfEdit* editor, int32_t caption)
        : FDoc(editor->GetDataCollection()),
          FCaption(caption),
          FRecording(editor->GetEngine()->UndoActive()) {
        if (FRecording) {
            FDoc->StartNewUndoStep();
            FDoc->SaveTableForUndo(caption);
        }
        FDoc->DisableUndo();
    }
    ~TTableUndoFrame() { FDoc->EnableUndo(); }
    // A table about to go as a whole is recorded as deleted, so that undo
    // brings it back before restoring its content.
    void Deleting(TParagraph* table) {
        // Must be called before the table is deleted. Recording is switched on just for this one
        // entry, and switched off again on both the normal and the throwing path, so that the
        // destructor's EnableUndo still finds its matching DisableUndo.
        if (!FRecording) return;
        FDoc->EnableUndo();
        try {
            FDoc->AddUndo(table, kUndoKindDeleted, FCaption, nullptr, false);
        } catch (...) {
            FDoc->DisableUndo();
            throw;
        }
        FDoc->DisableUndo();
    }
    TTableUndoFrame(const TTableUndoFrame&) = delete;
    TTableUndoFrame& operator=(const TTableUndoFrame&) = delete;

  private:
    TLXORTFDataCollection* FDoc;
    int32_t FCaption;
    bool FRecording;
};

// ---- The table at the caret ----

TParagraph* TLXOCustomRtfEdit::GetActiveCell() {
    TLXORTFDataCursor* cursor = Cursor();
    return cursor && cursor->CaretPar ? cursor->CaretPar->Cell() : nullptr;
}

// Row and table are both derived from the caret's cell, so a caret outside any table, or a missing
// cursor, gives null here and in GetActiveTable.
TParagraph* TLXOCustomRtfEdit::GetActiveRow() {
    TParagraph* cell = GetActiveCell();
    return cell ? cell->Row() : nullptr;
}

TParagraph* TLXOCustomRtfEdit::GetActiveTable() {
    TParagraph* cell = GetActiveCell();
    return cell ? cell->Table() : nullptr;
}

// Accepts any paragraph, not just a cell: the delete operations also pass the text before or after
// a table. The position is clamped to the paragraph's length, so 9 in a paragraph of 5 becomes 5,
// and a null paragraph gives position 0. ReadCPAttr comes last because it has to see the new
// caret.
void TLXOCustomRtfEdit::PlaceCaretInCell(TParagraph* cell, int32_t pos) {
    TLXORTFDataCursor* cursor = GetCursor();
    cursor->CaretPar = cell;
    cursor->CaretPos = cell ? std::clamp(pos, 0, cell->Count()) : 0;
    cursor->ReadCPAttr();
}

// ---- New tables ----

TParagraph* TLXOCustomRtfEdit::AddTable(int32_t cols, int32_t rows,
                                        const TLXOTableCellCallback& cellCallback,
                                        intptr_t userData, TLXOTextStyle* style, int32_t flags) {
    // The bits of `flags`, as used below: 1 sets borders, 2 adds a header row, 4 adds a footer
    // row, 8 keeps the caret's own table from being extended, 16 moves the caret to the first new
    // cell and returns that cell, 32 builds the table at the end of the active block, and 64
    // leaves the cells' end word unset. Header and footer come on top of `rows`.
    CheckActiveText();
    // Cleared on entry so that a stop requested during an earlier call does not cut this table
    // short; the cell callback may set it again while rows are built.
    AbortTable = false;
    if (rows <= 0) return nullptr;
    cols = std::max(1, cols);
    TLXORTFDataCollection* doc = GetDataCollection();
    TLXORTFDataCursor* cursor = GetCursor();
    const bool undo = FPaintEngine->UndoActive();
    TParagraph* table = nullptr;
    TParagraph* firstCell = nullptr;
    {
        TUndoGroup group(doc, undo);
        // The caret is recorded first in the group, before the paragraph is split or turned into a
        // table.
        if (undo) doc->AddUndo(cursor->CaretPar, kUndoKindCaret, kCaptionInsert, nullptr, false);
        TParagraph* caret = ActiveParagraph();
        // Removes the paragraph attributes of a paragraph that is to be a
        // table and applies the pending table style.
        const auto takeStyle = [&](TParagraph* t) {
            // The pending style is used once: clearing the flag here means the next table is built
            // without it.
            if (!TableStylePending) return;
            t->DeleteAttrRange(AttrCode::IndentLeft, AttrCode::ParKeepN);
            t->SetStyleName(PendingTableStyle);
            TableStylePending = false;
        };
        // A new table after Par (as its first child inside a cell), or Par
        // itself as the table when it is an empty plain paragraph.
        const auto tableAt = [&](TParagraph* par) {
            // Only an empty, childless plain paragraph that is not a cell may be converted.
            // Anything else has content or a role in a table that changing its type would destroy,
            // so a new table is created instead.
            const bool keep = par->Count() > 0 || par->ParType() != kParTypeDiv ||
                              par->HasChildren() || par->HasState(kParCell);
            TParagraph* t = nullptr;
            if (keep) {
                t = TParagraph::CreateTable(par);
                if (t) doc->AddUndo(t, kUndoKindInserted, kCaptionInsert, nullptr, false);
            } else {
                // Recorded before the type changes, since the undo entry has to hold the paragraph
                // as it was.
                doc->AddUndo(par, kUndoKindParWithChildren, kCaptionInsert, nullptr, false);
                par->SetParType(kParTypeTable);
                par->DeleteAttrRange(AttrCode::IndentLeft, AttrCode::ParKeepN);
                t = par;
            }
            return t;
        };
        TParagraph* afterRow = nullptr;
        // The place is chosen in this order: the end of the block, then a new table at the caret
        // when a style is pending, then further rows in the caret's table. If none of these yields
        // a table, one is made at the caret further down.
        if (flags & 32) {
            TLXORTFDataBlock* block = GetActiveBlock();
            TParagraph* last = block->GetLastPar();
            if (!last) last = block->GetFirstPar();
            table = TParagraph::CreateTable(last);
            if (table) {
                doc->AddUndo(table, kUndoKindInserted, kCaptionInsert, nullptr, false);
                takeStyle(table);
            }
        } else if (TableStylePending) {
            table = tableAt(caret);
            if (table) takeStyle(table);
        } else if (!(flags & 8)) {
            if (TParagraph* cell = caret->Cell()) {
                table = cell->Table();
                // Remembering the caret's row makes the new rows follow it instead of starting a
                // table; `afterRow` stays null for every newly made table.
                afterRow = cell->Row();
                if (table)
                    doc->AddUndo(table, kUndoKindParWithChildren, kCaptionInsert, nullptr, false);
            }
        }
        // The paragraph is split only when the caret stands strictly inside its text. At position
        // 0 or at the end there is nothing to divide, and the table is placed by `tableAt` alone.
        if (!table) {
            if (cursor->CaretPos > 0 && cursor->CaretPos < caret->Count())
                caret->SplitAt(cursor->CaretPos, undo);
            table = tableAt(caret);
        }
        if (!table) return nullptr;
        // With 3 rows and both header and footer, the count is 5.
        const int32_t count = rows + ((flags & 2) ? 1 : 0) + ((flags & 4) ? 1 : 0);
        // Taken before any row is added, because afterwards the row at the caret has a following
        // row in any case. Rows put into the middle of a table must not get the bottom border.
        const bool tableEndsHere = !afterRow || !afterRow->Next();
        const uint32_t writing = doc->WritingAttributes()->GetCharAttrIndex();
        // The entries made above already cover the table, so its rows and cells are built
        // unrecorded. Being declared after the group, this object is destroyed first, and
        // recording is on again when the group closes.
        TUndoOff off(doc);
        TParagraph* prevRow = afterRow;
        for (int32_t i = 1; i <= count; ++i) {
            const bool header = (flags & 2) && i == 1;
            const bool footer = (flags & 4) && i == count;
            // The row number handed to the callback: -1 for the header, -2 for the footer, and 1
            // upwards for body rows. With 3 rows, header and footer, the calls see -1, 1, 2, 3,
            // -2.
            const int32_t kind = header ? -1 : footer ? -2 : i - ((flags & 2) ? 1 : 0);
            // Without a previous row the second argument is true, which happens just for the first
            // row of a new table; later rows are chained to the one before.
            TLXOTableRowStyle* builder = table->BeginRow(prevRow, !prevRow);
            if (style) builder->AssignAttrs(style);
            if (flags & 1) {
                builder->SetAttr(AttrCode::BorderFlags, 3);
                builder->SetAttr(AttrCode::BorderWidth, 10);
                if (i == count && tableEndsHere)
                    builder->SetAttrBits(AttrCode::BorderFlags, 8);
                else
                    builder->ClearAttrBits(AttrCode::BorderFlags, 8);
            }
            // Widths are in hundredths of a percent, and the last cell takes what the division
            // leaves over. Three columns get 3333, 3333 and 3334, so the row adds up to exactly
            // 10000.
            const int32_t share = 10000 / cols;
            for (int32_t c = 1; c <= cols; ++c) {
                TParagraph* cell = builder->AddCell();
                cell->DeleteAttr(AttrCode::ColWidth);
                cell->SetAttr(AttrCode::ColWidthPercent,
                              c == cols ? 10000 - share * (cols - 1) : share);
                if (!(flags & 64)) cell->SetParEndWord(writing);
                if (flags & 1) cell->SetAttrBits(AttrCode::BorderFlags, 4);
                if (!firstCell) firstCell = cell;
                // Called while the row is still being built, after the cell has its width, end
                // word and border, so the callback can override them.
                if (cellCallback) cellCallback(userData, kind, c, cell);
            }
            TParagraph* row = TParagraph::EndRow(builder);
            if (header) row->State().Include(kParHeaderRow);
            if (footer) row->State().Include(kParFooterRow);
            prevRow = row;
            // Checked only after a row is closed, so a stop never leaves a partial row. Without a
            // footer the loop ends; with one, the counter jumps so that the footer is still built.
            // Stopping in row 2 of 6 sets `i` to 5, and the increment then leads to row 6.
            if (AbortTable) {
                if (!(flags & 4) || i >= count) break;
                i = std::max(i, count - 1);
            }
        }
        table->State().Include(kParChanged);
        if (!(flags & 32) && (flags & 16) && firstCell) PlaceCaretInCell(firstCell, 0);
    }
    // Called once the inner scope has ended, when recording is back on and the undo group is
    // closed.
    ChangeApplied();
    return !(flags & 32) && (flags & 16) && firstCell ? firstCell : table;
}

// The table inherits the caret paragraph's attributes, without its column widths and with its
// indents limited, as the style applied to each row. Flag 16 is always passed, so on success the
// caret moves and the first new cell is returned, not the table.
TParagraph* TLXOCustomRtfEdit::InsertTable(int32_t cols, int32_t rows, bool borders) {
    CheckHasBody();
    TParagraph* caret = ActiveParagraph();
    TLXOTextStyle style(GetDataCollection()->DocumentProps());
    style.AssignAttrs(caret);
    style.DeleteAttr(AttrCode::ColWidthPercent);
    style.DeleteAttr(AttrCode::ColWidth);
    // The left indent is capped at 360, and the other two are then bounded by it: the first-line
    // indent may not reach further left than the left indent allows. A left indent of 720 becomes
    // 360, and a first-line indent of -500 then becomes -360.
    const int32_t left = std::min(style.GetAttr(AttrCode::IndentLeft, 0), 360);
    style.SetAttr(AttrCode::IndentLeft, left);
    int32_t value = 0;
    if (style.FindAttr(AttrCode::IndentFirst, value))
        style.SetAttr(AttrCode::IndentFirst, std::clamp(value, -left, 360));
    if (style.FindAttr(AttrCode::IndentRight, value) && value > left)
        style.SetAttr(AttrCode::IndentRight, left);
    return AddTable(cols, rows, nullptr, 0, &style, borders ? 17 : 16);
}

void TLXOCustomRtfEdit::AdjustTableWidths(bool toPercent) {
    if (!FPaintEngine->HasRTFData()) return;
    TLXORTFDataCollection* doc = GetDataCollection();
    bool any = false;
    for (int32_t b = 0; b < doc->Count(); ++b) {
        TLXORTFDataBlock* block = doc->Blocks(b);
        if (block->IsEmpty()) continue;
        for (TParagraph* p = block->GetFirstPar(); p; p = p->NextPar()) {
            if (p->ParType() != kParTypeTable) continue;
            any = true;
            // Every table is fitted, whatever `toPercent` says; the steps after this only turn an
            // absolute width into a share, and tables without a BoxWidth skip them.
            FitTableWidths(p, true, 0, toPercent);
            int32_t width = 0;
            if (!toPercent || !p->FindAttr(AttrCode::BoxWidth, width)) continue;
            // The width the table may take: its parent's, the window's or
            // the page's between the margins.
            int64_t available = 0;
            TParagraph* parent = p->Parent();
            if (parent && parent->MeasuredWidthTwips() > 0) {
                available = parent->MeasuredWidthTwips();
            } else if (WordWrap()) {
                // Zoom and resolution are divisors, hence the lower bound of 1. The product is
                // taken in 64 bits, since a client width of 15000 pixels times 144000 already
                // exceeds 32 bits. At 960 pixels, 100 percent and 96 pixels per inch it gives
                // 14400 twips before the offset is taken off.
                const int64_t zoom = std::max(1, GetZoomPercent());
                const int64_t res = std::max(1, ScreenPixelsPerInch());
                available = int64_t{FPaintEngine->ClientWidth} * 100 * 1440 / (zoom * res) -
                            FPaintEngine->XOffset;
            } else if (TTextHeader* header = Header()) {
                available =
                    int64_t{header->PageWidth()} - header->LeftMargin() - header->RightMargin();
            }
            // No room at all: the table keeps its absolute width.
            if (available <= 0) continue;
            // The share is in hundredths of a percent: a width of 4680 in 9360 gives 5000. It is
            // capped at 10000 while still a double, so that a very large quotient cannot overflow
            // the conversion to an integer.
            const double share =
                std::round(static_cast<double>(width) * 10000.0 / static_cast<double>(available));
            // The absolute width is replaced, not kept beside the share, so a second run finds no
            // BoxWidth on this table unless the fitting sets one.
            p->DeleteAttr(AttrCode::BoxWidth);
            p->SetAttr(AttrCode::BoxWidthPercent, static_cast<int32_t>(std::min(share, 10000.0)));
        }
    }
    if (any) ChangeApplied();
}

// ---- Rows ----

namespace {

// Cells of the new row continue a vertical merge only where the cell of
// the row below does too.
void KeepMergesOf(TParagraph* fresh, TParagraph* below) {
    int32_t i = 0;
    for (TParagraph* c = fresh->FirstChild(); c; c = c->Next(), ++i) {
        if (!c->HasState(kParVMergeCont)) continue;
        // Cells are matched by their index in the row. With no row below, or a shorter one, there
        // is nothing to continue into and the mark is removed. If cell 2 was copied from the last
        // row of a merge, the cell below has no mark, so the new cell 2 stands alone.
        TParagraph* under = below ? below->CellAt(i) : nullptr;
        if (!under || !under->HasState(kParVMergeCont)) c->State().Exclude(kParVMergeCont);
    }
}

}  // namespace

bool TLXOCustomRtfEdit::InsertRowBelow() {
    if (!FPaintEngine->HasRTFData()) return false;
    HideSelection();
    TParagraph* row = GetActiveRow();
    if (!row) return false;
    TParagraph* fresh = nullptr;
    {
        TTableUndoFrame frame(this, kCaptionInsert);
        // Read before the copy is made; afterwards the row's successor would be the copy itself,
        // and the merge marks would be compared with themselves.
        TParagraph* next = row->Next();
        fresh = row->DuplicatePar(false, false, false, false);
        KeepMergesOf(fresh, next);
        PlaceCaretInCell(fresh->FirstCell(), 0);
    }
    ChangeApplied();
    return true;
}

bool TLXOCustomRtfEdit::InsertRowAbove() {
    if (!FPaintEngine->HasRTFData()) return false;
    HideSelection();
    TParagraph* row = GetActiveRow();
    if (!row) return false;
    {
        TTableUndoFrame frame(this, kCaptionInsert);
        // The last argument is what differs from InsertRowBelow: the copy goes in front of the
        // row, so the original is the row below it when the merges are checked.
        TParagraph* fresh = row->DuplicatePar(false, false, false, true);
        KeepMergesOf(fresh, row);
        PlaceCaretInCell(fresh->FirstCell(), 0);
    }
    ChangeApplied();
    return true;
}

bool TLXOCustomRtfEdit::DeleteRow() {
    if (!FPaintEngine->HasRTFData()) return false;
    HideSelection();
    TParagraph* row = GetActiveRow();
    if (!row) return false;
    TLXORTFDataCursor* cursor = GetCursor();
    {
        TTableUndoFrame frame(this, kCaptionDelete);
        TParagraph* table = row->Parent();
        TParagraph* first = row->FirstCell();
        // Read before the deletion, as the row's cells are gone afterwards. Only the last row
        // matters, and its first cell stands for the whole row.
        const bool bottomBorder =
            !row->Next() && first && (first->GetAttr(AttrCode::BorderFlags, 0) & 8) != 0;
        TParagraph* target = nullptr;
        int32_t pos = 0;
        if (row->Next())
            target = row->Next()->FirstCell();
        else if (row->Prev())
            target = row->Prev()->FirstCell();
        if (!row->Next() && !row->Prev()) {
            // The only row: the table goes, the caret to the end of what
            // stands before it.
            TParagraph* before = table->PrevPar();
            // The caret leaves the table before it is deleted, so that it never points to a
            // deleted paragraph. The deletion is recorded while the table still exists.
            cursor->CaretPar = before;
            cursor->CaretPos = before ? before->Count() : 0;
            frame.Deleting(table);
            table->DeletePar();
            target = before;
            pos = before ? before->Count() : 0;
        } else {
            cursor->CaretPar = target;
            cursor->CaretPos = 0;
            row->DeletePar();
            // The row above has become the last one and takes over the bottom border, cell by
            // cell, so the table stays closed.
            if (bottomBorder)
                for (TParagraph* c = table->LastChild()->FirstChild(); c; c = c->Next())
                    c->SetAttrBits(AttrCode::BorderFlags, 8);
        }
        // Reached with null when the table was the first thing in its block and had no other row;
        // the caret then falls back to the first paragraph on display.
        if (!target) target = GetDisplayedBlock()->GetFirstPar();
        PlaceCaretInCell(target, pos);
    }
    ChangeApplied();
    return true;
}

// ---- Columns and cells ----

bool TLXOCustomRtfEdit::DeleteColumn() {
    if (!FPaintEngine->HasRTFData()) return false;
    TLXORTFDataCursor* cursor = GetCursor();
    TParagraph* cell = GetActiveCell();
    if (!cell) return false;
    {
        TTableUndoFrame frame(this, kCaptionDelete);
        // Leaving here is fine for the undo state: the frame's destructor switches recording back
        // on.
        if (!cursor->SelectColumn(false)) return false;
        // The cells are copied out before the selection is hidden, because the list is built from
        // that selection.
        const std::vector<TParagraph*> cells = SelectedCells(cursor);
        cursor->HideSelection();
        TParagraph* table = cell->Table();
        TParagraph* target = nullptr;
        int32_t pos = 0;
        // The caret prefers the cell to the right, then the one to the left, then the end of the
        // text before the table.
        if (cell->Next())
            target = cell->Next();
        else if (cell->Prev())
            target = cell->Prev();
        else if (TParagraph* before = table->PrevPar()) {
            target = before;
            pos = before->Count();
        }
        const bool tableGoes = !target;
        // Every cell of the table listed: the table goes as a whole.
        size_t cellCount = 0;
        for (TParagraph* r = table->FirstChild(); r; r = r->Next())
            cellCount += static_cast<size_t>(r->ChildCount());
        // In a table of 3 rows and 1 column, 3 cells are listed and 3 exist, so the whole table is
        // recorded as deleted. This has to precede the DeletePar calls.
        if (cellCount == cells.size()) frame.Deleting(table);
        // Out of the column first, so that no deleted cell holds the caret.
        cursor->CaretPar = target ? target : table->Next();
        cursor->CaretPos = pos;
        for (TParagraph* c : cells) c->DeletePar();
        // Deleting cells can leave rows without any, for instance where a row had a cell in this
        // column only.
        table->DeleteEmptyRows();
        // With neither a neighbouring cell nor text before the table, the caret was put on what
        // follows the table; if nothing follows, it goes to the first paragraph on display.
        if (tableGoes || !cursor->CaretPar) {
            target = cursor->CaretPar ? cursor->CaretPar : GetDisplayedBlock()->GetFirstPar();
            pos = 0;
        }
        PlaceCaretInCell(target, pos);
    }
    ChangeApplied();
    return true;
}

bool TLXOCustomRtfEdit::InsertColumn(bool left) {
    if (!FPaintEngine->HasRTFData()) return false;
    TLXORTFDataCursor* cursor = GetCursor();
    TParagraph* caretCell = GetActiveCell();
    const bool combinedOnly =
        FPaintEngine->EditOptionsEx.Contains(lxoAllowSplitOfCombinedCellsOnly);
    std::vector<TParagraph*> cells;
    // Selected cells take precedence; the caret's cell is used only when nothing is selected. The
    // selection is not hidden beforehand, as it is the input here.
    if (HasSelection() || cursor->CellSelCount > 0 || !caretCell)
        cells = SelectedCells(cursor);
    else
        cells.push_back(caretCell);
    if (cells.empty()) return false;
    const bool atCaret = cells.size() == 1 && cells[0] == caretCell && cursor->CellSelCount == 0;
    bool inserted = false;
    {
        TTableUndoFrame frame(this, kCaptionInsert);
        for (TParagraph* c : cells) {
            // Position 0 is passed only for `left` with selected cells. In the other cases the
            // value is at least 1, so that an empty cell, whose count is 0, is not taken for the
            // left side.
            const int32_t position = left && !atCaret ? 0 : std::max(1, c->Count());
            if (c->Parent() && c->Parent()->InsertRowOrCell(c, position, combinedOnly))
                inserted = true;
        }
    }
    if (inserted) ChangeApplied();
    return inserted;
}

bool TLXOCustomRtfEdit::InsertColumnAtSelection(bool left) {
    if (!FPaintEngine->HasRTFData() || !GetActiveCell()) return false;
    // Selecting the column first makes InsertColumn work on a cell from each row it covers instead
    // of on the caret's cell alone.
    if (!GetCursor()->SelectColumn(false)) return false;
    return InsertColumn(left);
}

bool TLXOCustomRtfEdit::CombineSelectedCells() {
    if (!FPaintEngine->HasRTFData()) return false;
    TLXORTFDataCursor* cursor = GetCursor();
    const std::vector<TParagraph*> cells = SelectedCells(cursor);
    if (cells.empty()) return false;
    const bool keepCells = FPaintEngine->EditOptionsEx.Contains(lxoKeepCellsWhenCombiningCells);
    bool combined = false;
    {
        TTableUndoFrame frame(this, kCaptionInsert);
        // Runs from the last cell to the first, so a cell merged into its neighbour has already
        // been visited. With A, B and C selected in a row, C has no selected successor and is
        // skipped, B takes in C, and then A takes in B. Going forwards, the list could still hold
        // a cell that a merge had removed.
        for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
            TParagraph* cell = *it;
            TParagraph* next = cell->Next();
            if (!next || !next->HasState(kParCellSelected)) continue;
            // The caret moves to the cell that remains, so it is not left in the one being merged
            // into it.
            cursor->CaretPar = cell;
            cursor->CaretPos = 0;
            cell->MergeCellWithNext(keepCells);
            combined = true;
        }
    }
    if (combined) ChangeApplied();
    return combined;
}

bool TLXOCustomRtfEdit::SelectRow() {
    if (!FPaintEngine->HasRTFData() || !GetActiveCell()) return false;
    const bool done = GetCursor()->SelectRow(false);
    // Selecting changes no content, so a repaint is enough here and in SelectCurrentCell, with no
    // undo frame and no ChangeApplied.
    if (done) Invalidate();
    return done;
}

bool TLXOCustomRtfEdit::SelectCurrentCell() {
    if (!FPaintEngine->HasRTFData() || !GetActiveCell()) return false;
    const bool done = GetCursor()->SelectCell(false);
    if (done) Invalidate();
    return done;
}

}  // namespace richtext
