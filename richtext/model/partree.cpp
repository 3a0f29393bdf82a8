// The paragraph tree: linking and unlinking with cursor upkeep, document
// order, and tables, rows and cells with merged cells and the row builder.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "platform/system/object.h"
#include "richtext/layout/engine.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// The linking methods run their checks before they change the first pointer, so a refused call
// leaves the tree as it was.
[[noreturn]] void Raise(const char* message) {
    throw platform::Exception(message);
}

// Refuses to link First (alone, or with the siblings after it; nullptr: a
// new paragraph) under Parent (nullptr: at the top) when a paragraph would
// then have more than kMaxParDepth ancestors.
void CheckNesting(const TParagraph* parent, const TParagraph* first, bool alone) {
    // A top paragraph has level 0 and a child of a top paragraph level 1; a level equal to
    // kMaxParDepth still passes.
    int32_t level = 0;
    for (const TParagraph* a = parent; a; a = a->Parent()) ++level;
    if (!first && level > kMaxParDepth)
        Raise("Paragraphs cannot be nested more than 200 levels deep");
    // Each entry: a paragraph of the moved chains and its number of ancestors.
    std::vector<std::pair<const TParagraph*, int32_t>> open;
    // Alone limits only the siblings: the loop below still visits the whole subtree of First,
    // because a moved paragraph takes its children along.
    for (const TParagraph* q = first; q; q = alone ? nullptr : q->Next())
        open.emplace_back(q, level);
    // The walk keeps its own stack instead of calling itself, so a deeply nested chain is refused
    // without using up the call stack.
    while (!open.empty()) {
        const auto [p, depth] = open.back();
        open.pop_back();
        if (depth > kMaxParDepth) Raise("Paragraphs cannot be nested more than 200 levels deep");
        for (const TParagraph* c = p->FirstChild(); c; c = c->Next())
            open.emplace_back(c, depth + 1);
    }
}

// Takes nullptr, so callers can pass a parent or sibling link without testing it first.
bool IsCellPar(const TParagraph* p) {
    return p && p->HasState(kParCell);
}
bool IsRowPar(const TParagraph* p) {
    return p && p->ParType() == kParTypeRow;
}

// The next / previous sibling of a row that is itself a row.
TParagraph* NextRowOf(const TParagraph* row) {
    TParagraph* r = row ? row->Next() : nullptr;
    while (r && !IsRowPar(r)) r = r->Next();
    return r;
}
TParagraph* PrevRowOf(const TParagraph* row) {
    TParagraph* r = row ? row->Prev() : nullptr;
    while (r && !IsRowPar(r)) r = r->Prev();
    return r;
}

TParagraph* LastOfChain(TParagraph* p) {
    while (p->Next()) p = p->Next();
    return p;
}

// True when a member of the chain that starts at First (only First when
// Alone) is Target or one of Target's ancestors: linking it beside or below
// Target would close a cycle in the tree.
bool ChainHoldsAncestor(const TParagraph* first, const TParagraph* target, bool alone) {
    // Every ancestor of Target has children: a chain of paragraphs without
    // children holds one only when it holds Target itself, which a look
    // along the chain answers without walking up the nesting.
    bool parents = false;
    for (const TParagraph* q = first; q; q = alone ? nullptr : q->Next()) {
        if (q == target) return true;
        parents = parents || q->FirstChild() != nullptr;
    }
    if (!parents) return false;
    // Only members with children can be ancestors of Target, so the climb is made for those alone.
    for (const TParagraph* q = first; q; q = alone ? nullptr : q->Next()) {
        if (!q->FirstChild()) continue;
        for (const TParagraph* a = target->Parent(); a; a = a->Parent())
            if (a == q) return true;
    }
    return false;
}

// Linked somewhere: a previous sibling, a parent, or first of a block.
bool IsLinked(const TParagraph* p) {
    // The FirstPar test catches the first top paragraph of a block, which has neither a previous
    // sibling nor a parent. The head of a free chain fails all three tests.
    return p->Prev() || p->Parent() || (p->Block() && p->Block()->FirstPar == p);
}

}  // namespace

// ---- Linking ----

void TParagraph::LastOfSiblingsIs(TParagraph* last) {
    // Passes the role of last sibling from this paragraph to Last, and does nothing when this
    // paragraph does not hold it. Top paragraphs have no parent, so their end is kept in the
    // block. Unlink passes its FPrev, which is nullptr when no sibling is left.
    if (FParent) {
        if (FParent->FLastChild == this) FParent->FLastChild = last;
    } else if (FOwner && FOwner->FLastPar == this) {
        FOwner->FLastPar = last;
    }
}

// Expects a detached chain whose parent and block TakeChain has already set. With siblings A B and
// the chain X Y, calling this on A gives A X Y B.
void TParagraph::LinkChainAfter(TParagraph* p) {
    TParagraph* last = LastOfChain(p);
    TParagraph* oldNext = FNext;
    last->FNext = oldNext;
    if (oldNext) {
        oldNext->FPrev = last;
        // Siblings that now stand further back may hold outdated row counts. At the end of the
        // list there are none, and a section start in the chain has already reported itself
        // through ForgetOrderAnswers.
        NoteParagraphOrderChange();
    } else {
        LastOfSiblingsIs(last);
    }
    FNext = p;
    p->FPrev = this;
    if (FParent) FParent->FState.Include(kParChanged);
}

// Puts the chain before the existing children: X Y linked into a parent of A B gives X Y A B. As
// in LinkChainAfter, TakeChain must have run before.
void TParagraph::LinkChainFirst(TParagraph* p) {
    TParagraph* last = LastOfChain(p);
    last->FNext = FFirstChild;
    if (FFirstChild) {
        FFirstChild->FPrev = last;
        NoteParagraphOrderChange();
    } else {
        FLastChild = last;
    }
    p->FPrev = nullptr;
    FFirstChild = p;
    FState.Include(kParChanged);
}

// Must run before the chain is joined to its new siblings: the loop follows FNext to the end and
// would otherwise run on into them. Only the chain members get the new parent; their descendants
// get just the block and props.
void TParagraph::TakeChain(TParagraph* p, TParagraph* parent) {
    for (TParagraph* q = p; q; q = q->FNext) {
        q->FParent = parent;
        q->SetBlockDeep(FOwner, FProps);
    }
}

void TParagraph::LinkNext(TParagraph* p) {
    if (!p) Raise("Cannot assign <nil>!");
    // A linked paragraph moves alone, a free one with the siblings after it.
    const bool linked = IsLinked(p);
    // The check also refuses linking a paragraph to itself, since it counts a chain member equal
    // to the target.
    if (ChainHoldsAncestor(p, this, linked)) Raise("Circular reference!");
    if (p->FProps != FProps) Raise("The paragraphs must not use different RTFDataProps!");
    if (FNext == p) return;
    CheckNesting(FParent, p, linked);
    // Unlink clears FNext, so the chain handled below is this one paragraph with its subtree.
    if (linked) p->Unlink();
    TakeChain(p, FParent);
    LinkChainAfter(p);
}

void TParagraph::LinkPrev(TParagraph* p) {
    if (!p || p->FProps != FProps) Raise("wrong operation for prevpar");
    // Already in place: returning here avoids an unlink, which would record undo and move markers
    // for no change.
    if (FPrev == p) return;
    const bool linked = IsLinked(p);
    if (ChainHoldsAncestor(p, this, linked)) Raise("wrong operation for prevpar");
    CheckNesting(FParent, p, linked);
    if (linked) p->Unlink();
    TakeChain(p, FParent);
    // The end of the chain must be found before last->FNext is set to this paragraph; afterwards
    // the walk would run on through the old siblings.
    TParagraph* last = LastOfChain(p);
    TParagraph* oldPrev = FPrev;
    p->FPrev = oldPrev;
    // The head of the chain takes over whatever pointed at this paragraph: the previous sibling,
    // the parent's first child or the block's first paragraph. The end of the list stays the same,
    // because this paragraph still follows the chain.
    if (oldPrev) {
        oldPrev->FNext = p;
    } else if (FParent) {
        FParent->FFirstChild = p;
    } else if (FOwner && FOwner->FirstPar == this) {
        FOwner->FirstPar = p;
    }
    last->FNext = this;
    FPrev = last;
    NoteParagraphOrderChange();
    if (FParent) FParent->FState.Include(kParChanged);
}

// Passing nullptr frees the present children. Otherwise the chain goes in front of them, and
// unlike LinkNext a linked paragraph brings the siblings after it: given B from A B C, both B and
// C move and A stays.
void TParagraph::LinkFirstChild(TParagraph* p) {
    if (!p) {
        FreeChildren();
        return;
    }
    if (ChainHoldsAncestor(p, this, false)) Raise("Circular reference!");
    CheckNesting(this, p, false);
    if (IsLinked(p)) p->DetachChain();
    TakeChain(p, this);
    LinkChainFirst(p);
}

TParagraph* TParagraph::AppendChild(TParagraph* p) {
    if (!p) {
        // Checked before the allocation, so a refusal leaves no unowned paragraph behind.
        CheckNesting(this, nullptr, true);
        p = new TParagraph(FProps, FOwner);
    } else {
        const bool linked = IsLinked(p);
        if (ChainHoldsAncestor(p, this, linked)) Raise("Circular reference!");
        CheckNesting(this, p, linked);
        // A linked paragraph moves alone here; once unlinked it has no next sibling, so
        // AppendChildChain finds a chain of one.
        if (linked) p->Unlink();
    }
    return AppendChildChain(p);
}

// Appends P and the siblings after it, and returns P, or nullptr for nullptr. It repeats the
// checks of AppendChild because BeginRow and others can call it directly.
TParagraph* TParagraph::AppendChildChain(TParagraph* p) {
    if (!p) return nullptr;
    if (ChainHoldsAncestor(p, this, false)) Raise("Circular reference!");
    CheckNesting(this, p, false);
    // A chain that is still linked is cut from its place first.
    if (IsLinked(p)) p->DetachChain();
    TakeChain(p, this);
    // FLastChild gives the end without walking the children, so every linking method has to keep
    // it correct.
    if (FLastChild) {
        FLastChild->FNext = p;
        p->FPrev = FLastChild;
    } else {
        FFirstChild = p;
        p->FPrev = nullptr;
    }
    FLastChild = LastOfChain(p);
    FState.Include(kParChanged);
    return p;
}

// Takes this paragraph out with its subtree and returns it, so the caller can delete or relink it.
// FOwner and FProps keep their values, and the children stay attached. The cursor and undo work
// comes first, while the sibling and parent links still tell where the paragraph stood.
TParagraph* TParagraph::Unlink() {
    if (FOwner) {
        TLXORTFDataCollection* doc = Doc();
        TLXORTFDataCursor* cursor = doc ? doc->Cursor() : nullptr;
        // Markers go to the paragraph that follows this one's subtree; those
        // inside the subtree as well, which leaves the document with it.
        if (cursor && !cursor->MovesBlocked && cursor->MarkerTop > 0) {
            MoveMarkersAway(NextSiblingOrUp(), true);
            FState.Exclude(kParHasMarkers);
        }
        if (FOwner->LastFormattedPar == this) FOwner->LastFormattedPar = nullptr;
        // RememberedPar may also lie inside the subtree that leaves, hence the ContainsPar test.
        if (doc && doc->RememberedPar &&
            (doc->RememberedPar == this || ContainsPar(doc->RememberedPar)))
            doc->RememberedPar = nullptr;
        // Recorded before the links change, while the old place can still be read from them.
        if (doc && doc->RecordsUndo()) doc->AddUndo(this, 10, 2, nullptr, false);
        if (cursor) {
            if (cursor->CaretPar == this) cursor->CaretPar = nullptr;
            if (cursor->AnchorPar == this) cursor->AnchorPar = nullptr;
            if (cursor->FrozenAttrPar == this) cursor->FrozenAttrPar = nullptr;
            if (cursor->ClickedParEnd == this) cursor->ClickedParEnd = nullptr;
        }
    }
    // Exactly one holder of the first place is updated: the previous sibling, else the parent,
    // else the block. The other end follows below, where LastOfSiblingsIs needs FParent, so the
    // fields are cleared only after that.
    if (FPrev) {
        FPrev->FNext = FNext;
    } else if (FParent && FParent->FFirstChild == this) {
        FParent->FFirstChild = FNext;
    } else if (FOwner && FOwner->FirstPar == this) {
        FOwner->FirstPar = FNext;
    }
    if (FNext)
        FNext->FPrev = FPrev;
    else
        LastOfSiblingsIs(FPrev);
    if (FParent) FParent->FState.Include(kParChanged);
    FNext = nullptr;
    FPrev = nullptr;
    FParent = nullptr;
    NoteParagraphOrderChange();
    return this;
}

// Cuts this paragraph and all siblings after it from their list, keeping the links between them.
// Of A B C, a call on B leaves A alone and B C as a free chain.
void TParagraph::DetachChain() {
    if (FPrev) {
        FPrev->FNext = nullptr;
    } else if (FParent && FParent->FFirstChild == this) {
        FParent->FFirstChild = nullptr;
    } else if (FOwner && FOwner->FirstPar == this) {
        FOwner->FirstPar = nullptr;
    }
    if (FParent) {
        FParent->FState.Include(kParChanged);
        // The chain reaches to the end of the list, so whatever stood before it becomes the last
        // child, or nullptr if nothing did.
        FParent->FLastChild = FPrev;
    }
    // For top paragraphs the block's last paragraph is among the chain members, and FLastPar moves
    // back to the sibling before the chain. FPrev is therefore cleared only after this loop.
    for (TParagraph* q = this; q; q = q->FNext) {
        q->FParent = nullptr;
        if (q->FOwner && q->FOwner->FLastPar == q) q->FOwner->FLastPar = FPrev;
    }
    FPrev = nullptr;
    NoteParagraphOrderChange();
}

// Takes over a chain through the caller's pointer. In a cell the chain becomes the first children;
// for other paragraphs it follows as siblings.
void TParagraph::AdoptChain(TParagraph*& chain) {
    TParagraph* p = chain;
    if (!p) return;
    if (ChainHoldsAncestor(p, this, false)) Raise("Circular reference!");
    // The new parent is this paragraph for a cell and its parent otherwise, so the depth is
    // counted from there.
    CheckNesting(FState.Has(kParCell) ? this : FParent, p, false);
    // Cleared only after the checks, so the caller still holds the chain when one of them raises.
    chain = nullptr;
    if (IsLinked(p)) p->DetachChain();
    if (FState.Has(kParCell)) {
        TakeChain(p, this);
        // A blank paragraph at the start of the cell is dropped instead of being left behind the
        // adopted text. Unlink returns the paragraph itself, which is then deleted.
        if (FFirstChild && FFirstChild->IsBlank()) delete FFirstChild->Unlink();
        LinkChainFirst(p);
    } else {
        TakeChain(p, FParent);
        LinkChainAfter(p);
    }
}

// Calls itself once per nesting level, and CheckNesting keeps that number bounded.
void TParagraph::SetBlockDeep(TLXORTFDataBlock* block, TLXORTFProps* props) {
    FOwner = block;
    FProps = props;
    ForgetOrderAnswers();
    for (TParagraph* c = FFirstChild; c; c = c->FNext) c->SetBlockDeep(block, props);
}

void TParagraph::ForgetOrderAnswers() {
    // Zero marks the answer as unknown: CountRows recomputes when the stamp differs from the
    // current epoch.
    FSectionEpoch = 0;
    FRowEpoch = 0;
    // A section start that arrives changes the section of what follows it.
    if (FState.Has(kParSectionStart)) NoteParagraphOrderChange();
}

// Swaps this paragraph with its next sibling: P T N A becomes P N T A. Without a next sibling
// nothing happens.
void TParagraph::MoveDown() {
    TParagraph* n = FNext;
    if (!n) return;
    TLXORTFDataCollection* doc = Doc();
    TLXORTFDataCursor* cursor = doc ? doc->Cursor() : nullptr;
    // Recorded before the swap, and only while the engine has undo active.
    if (cursor && cursor->Engine && cursor->Engine->UndoActive())
        doc->AddUndo(this, 12, 1, nullptr, false);
    TParagraph* prev = FPrev;
    TParagraph* after = n->FNext;
    if (prev) {
        prev->FNext = n;
    } else if (FParent) {
        FParent->FFirstChild = n;
    } else if (FOwner && FOwner->FirstPar == this) {
        FOwner->FirstPar = n;
    }
    n->FPrev = prev;
    n->FNext = this;
    FPrev = n;
    FNext = after;
    // N was the last sibling if nothing follows it, so it is N that hands the role on to this
    // paragraph.
    if (after)
        after->FPrev = this;
    else
        n->LastOfSiblingsIs(this);
    NoteParagraphOrderChange();
    if (FParent) FParent->FState.Include(kParChanged);
}

// ---- Structure queries ----

int32_t TParagraph::ChildCount() const {
    int32_t n = 0;
    for (TParagraph* c = FFirstChild; c; c = c->FNext) ++n;
    return n;
}

TParagraph* TParagraph::ChildAt(int32_t i) const {
    // A negative index gives nullptr, as does one past the end; callers such as ClampedColumnIn
    // rely on this for empty rows.
    if (i < 0) return nullptr;
    TParagraph* c = FFirstChild;
    while (c && i-- > 0) c = c->FNext;
    return c;
}

TParagraph* TParagraph::FirstSibling() const {
    const TParagraph* p = this;
    while (p->FPrev) p = p->FPrev;
    return const_cast<TParagraph*>(p);
}

TParagraph* TParagraph::LastSibling() const {
    const TParagraph* p = this;
    while (p->FNext) p = p->FNext;
    return const_cast<TParagraph*>(p);
}

int32_t TParagraph::SiblingIndex() const {
    int32_t n = 0;
    for (TParagraph* p = FPrev; p; p = p->FPrev) ++n;
    return n;
}

TParagraph* TParagraph::LastDescendant() const {
    // Gives this paragraph itself when it has no children.
    const TParagraph* p = this;
    while (p->FFirstChild) p = p->LastChild();
    return const_cast<TParagraph*>(p);
}

bool TParagraph::ContainsPar(const TParagraph* p) const {
    // A paragraph does not contain itself.
    return p && p != this && p->HasAncestor(this);
}

bool TParagraph::HasAncestor(const TParagraph* p) const {
    if (!p) return false;
    for (TParagraph* a = FParent; a; a = a->FParent)
        if (a == p) return true;
    return false;
}

int32_t TParagraph::TableNestingLevel() const {
    int32_t n = 0;
    for (TParagraph* a = FParent; a; a = a->FParent)
        if (a->FType == kParTypeTable) ++n;
    return n;
}

TParagraph* TParagraph::ReportGroupOf() const {
    for (const TParagraph* p = this; p; p = p->FParent)
        if (p->FType == kParTypeReportGroup) return const_cast<TParagraph*>(p);
    return nullptr;
}

// ---- Document order ----

TParagraph* TParagraph::NextPar() const {
    // Document order is a paragraph, then its children, then its next sibling.
    return FFirstChild ? FFirstChild : NextSiblingOrUp();
}

// Skips the subtree: climbs until an ancestor has a next sibling, and gives nullptr at the end of
// the block.
TParagraph* TParagraph::NextSiblingOrUp() const {
    for (const TParagraph* p = this; p; p = p->FParent)
        if (p->FNext) return p->FNext;
    return nullptr;
}

TParagraph* TParagraph::PrevPar() const {
    // The reverse of NextPar: the paragraph just before is the deepest last one under the previous
    // sibling, or the parent when there is no previous sibling.
    if (FPrev) return FPrev->FFirstChild ? FPrev->LastDescendant() : FPrev;
    return FParent;
}

TParagraph* TParagraph::NextParAllBlocks() const {
    if (TParagraph* n = NextPar()) return n;
    TLXORTFDataCollection* doc = Doc();
    if (!doc) return nullptr;
    const int32_t index = FOwner->Index();
    // A negative index must stop here; with -1 the loop would start at block 0 and lead back to
    // the start of the document.
    if (index < 0) return nullptr;
    for (int32_t i = index + 1; i < doc->Count(); ++i) {
        // Items of another type and blocks without paragraphs are passed over.
        auto* block = dynamic_cast<TLXORTFDataBlock*>(doc->Items(i));
        if (block && block->FirstPar) return block->FirstPar;
    }
    return nullptr;
}

TParagraph* TParagraph::NextInCellOrSibling() const {
    return FState.Has(kParCell) ? FFirstChild : FNext;
}

// The way back within one cell: from its first paragraph to the cell itself, and from the cell to
// nullptr, so a walk does not leave the cell.
TParagraph* TParagraph::PrevForCell() const {
    if (FState.Has(kParCell)) return nullptr;
    if (FPrev) return FPrev;
    return IsCellPar(FParent) ? FParent : nullptr;
}

// ---- Tables, rows and cells ----

TParagraph* TParagraph::Cell() const {
    // Counts the paragraph itself if it is a cell. A cell flag without a table above it gives
    // nullptr.
    const TParagraph* p = this;
    while (p && !p->FState.Has(kParCell)) p = p->FParent;
    return p && p->Table() ? const_cast<TParagraph*>(p) : nullptr;
}

// Climbs from cell to cell through nested tables until the cell's row belongs directly to Table.
// For text in a table nested in a cell of T, CellInTable(T) gives that cell of T, not the inner
// one.
TParagraph* TParagraph::CellInTable(const TParagraph* table) const {
    TParagraph* c = Cell();
    while (c) {
        TParagraph* t = c->FParent ? c->FParent->FParent : nullptr;
        if (!t) return nullptr;
        if (t == table) return c;
        c = t->FParent ? t->FParent->Cell() : nullptr;
    }
    return nullptr;
}

TParagraph* TParagraph::Table() const {
    // Starts at the parent, so a nested table gives the table around it and a top table gives
    // nullptr.
    for (TParagraph* a = FParent; a; a = a->FParent)
        if (a->FType == kParTypeTable) return a;
    return nullptr;
}

TParagraph* TParagraph::Row() const {
    for (TParagraph* a = FParent; a; a = a->FParent)
        if (a->FType == kParTypeRow) return a;
    return nullptr;
}

TParagraph* TParagraph::OuterCell() const {
    TParagraph* t = Table();
    if (!t) return nullptr;
    for (TParagraph* a = t->FParent; a; a = a->FParent)
        if (a->FState.Has(kParCell)) return a;
    return nullptr;
}

TParagraph* TParagraph::OutermostTable() const {
    TParagraph* found = nullptr;
    for (TParagraph* a = FParent; a; a = a->FParent)
        if (a->FType == kParTypeTable) found = a;
    return found;
}

TParagraph* TParagraph::OutermostRow() const {
    TParagraph* found = nullptr;
    for (TParagraph* a = FParent; a; a = a->FParent)
        if (a->FType == kParTypeRow) found = a;
    return found;
}

TParagraph* TParagraph::FirstRow() const {
    if (FType != kParTypeTable) return nullptr;
    TParagraph* r = FFirstChild;
    while (r && !IsRowPar(r)) r = r->FNext;
    return r;
}

TParagraph* TParagraph::LastRow() const {
    if (FType != kParTypeTable) return nullptr;
    TParagraph* r = FLastChild;
    while (r && !IsRowPar(r)) r = r->FPrev;
    return r;
}

// The index runs over the table's children of any type, as RowIndex does, while RowCount counts
// only rows.
TParagraph* TParagraph::RowAt(int32_t i) const {
    const TParagraph* t = FType == kParTypeTable ? this : Table();
    return t ? t->ChildAt(i) : nullptr;
}

int32_t TParagraph::RowCount() const {
    const TParagraph* t = FType == kParTypeTable ? this : Table();
    if (!t) return 0;
    int32_t n = 0;
    for (TParagraph* r = t->FFirstChild; r; r = r->FNext)
        if (IsRowPar(r)) ++n;
    return n;
}

// Answers for a row or a cell; a paragraph inside a cell gets -1.
int32_t TParagraph::RowIndex() const {
    if (FType == kParTypeRow) return SiblingIndex();
    if (FState.Has(kParCell) && IsRowPar(FParent)) return FParent->SiblingIndex();
    return -1;
}

// Packs the row's kind and position into one number: body rows give 0, 1, 2, header rows -1, -3,
// -5 and footer rows -2, -4, -6. The second header has FHeaderRows 2, and 1 - 2 * 2 is -3. Outside
// a row the result is -1000.
int32_t TParagraph::RowNumber() const {
    const TParagraph* row = FType == kParTypeRow ? this : Row();
    if (!row) return -1000;
    row->CountRows();
    if (row->FState.Has(kParHeaderRow)) return 1 - 2 * row->FHeaderRows;
    if (row->FState.Has(kParFooterRow)) return -2 * row->FFooterRows;
    return row->FBodyRows - 1;
}

// Stores on each sibling how many header, footer and body rows there are up to and including it.
// The stamp ties the counts to the paragraph order, so asking for row after row of an unchanged
// table does not recount from the start.
void TParagraph::CountRows() const {
    const uint64_t epoch = ParagraphOrderEpoch();
    if (FRowEpoch == epoch) return;
    // Back to the nearest sibling that still knows its counts, then forward
    // once, leaving the counts on every sibling passed.
    const TParagraph* from = this;
    while (from->FPrev && from->FPrev->FRowEpoch != epoch) from = from->FPrev;
    int32_t headers = 0;
    int32_t footers = 0;
    int32_t body = 0;
    if (const TParagraph* known = from->FPrev) {
        headers = known->FHeaderRows;
        footers = known->FFooterRows;
        body = known->FBodyRows;
    }
    for (const TParagraph* r = from; r; r = r->FNext) {
        if (IsRowPar(r)) {
            if (r->FState.Has(kParHeaderRow))
                ++headers;
            else if (r->FState.Has(kParFooterRow))
                ++footers;
            else
                ++body;
        }
        // Siblings that are not rows get stamped too, or the search backwards would not stop at
        // them.
        r->FRowEpoch = epoch;
        r->FHeaderRows = headers;
        r->FFooterRows = footers;
        r->FBodyRows = body;
        if (r == this) break;
    }
}

TParagraph* TParagraph::FirstCell() const {
    if (FType == kParTypeRow) return FFirstChild;
    if (FType == kParTypeTable) {
        TParagraph* r = FirstRow();
        return r ? r->FFirstChild : nullptr;
    }
    if (FState.Has(kParCell)) return FirstSibling();
    return nullptr;
}

TParagraph* TParagraph::LastCell() const {
    if (FType == kParTypeRow) return LastChild();
    if (FType == kParTypeTable) {
        // For a table this is the end of the first row, the same row that FirstCell uses.
        TParagraph* r = FirstRow();
        return r ? r->LastChild() : nullptr;
    }
    if (FState.Has(kParCell)) return LastSibling();
    return nullptr;
}

// Called on a cell, it counts from the first cell of that cell's row, not from the cell itself.
TParagraph* TParagraph::CellAt(int32_t i) const {
    if (i < 0) return nullptr;
    TParagraph* c = FirstCell();
    while (c && i-- > 0) c = c->FNext;
    return c;
}

int32_t TParagraph::ColCount() const {
    if (FType == kParTypeRow) return ChildCount();
    if (FState.Has(kParCell)) return FParent ? FParent->ChildCount() : 0;
    if (FType == kParTypeTable) {
        int32_t n = 0;
        // Rows may differ in length, so a table answers with its longest row.
        for (TParagraph* r = FFirstChild; r; r = r->FNext) n = std::max(n, r->ChildCount());
        return n;
    }
    return 0;
}

int32_t TParagraph::CellIndex() const {
    return FState.Has(kParCell) ? SiblingIndex() : -1;
}

TParagraph* TParagraph::PrevCellInRow() const {
    return FType == kParTypeDiv && FState.Has(kParCell) ? FPrev : nullptr;
}

TParagraph* TParagraph::NextCellInRow() const {
    return FType == kParTypeDiv && FState.Has(kParCell) ? FNext : nullptr;
}

bool TParagraph::HasNextCell() const {
    return FState.Has(kParCell) && FNext;
}
bool TParagraph::HasPrevCell() const {
    return FState.Has(kParCell) && FPrev;
}

// Works from any paragraph inside a cell. After the last cell it goes on with the first cell of
// the next row, passing siblings that are not rows; after the last row it gives nullptr.
TParagraph* TParagraph::NextCell() const {
    TParagraph* c = Cell();
    if (!c) return nullptr;
    if (c->FNext) return c->FNext;
    TParagraph* r = NextRowOf(c->FParent);
    return r ? r->FFirstChild : nullptr;
}

TParagraph* TParagraph::PrevCell() const {
    TParagraph* c = Cell();
    if (!c) return nullptr;
    if (c->FPrev) return c->FPrev;
    TParagraph* r = PrevRowOf(c->FParent);
    return r ? r->LastChild() : nullptr;
}

namespace {

// The cell of Other at the index of Cell; a row's last cell maps to the
// other row's last cell.
TParagraph* SameColumnIn(const TParagraph* cell, const TParagraph* other) {
    if (!other || !IsRowPar(other)) return nullptr;
    // From the last of 3 cells this leads to the fifth of 5, while the second cell leads to the
    // second. An inner cell whose index the other row does not have gives nullptr.
    if (!cell->Next()) return other->LastChild();
    return other->ChildAt(cell->SiblingIndex());
}

TParagraph* ClampedColumnIn(const TParagraph* other, int32_t column) {
    if (!other || !IsRowPar(other)) return nullptr;
    // Column 4 in a row of 3 cells becomes index 2. An empty row gives -1, for which ChildAt
    // returns nullptr.
    const int32_t last = other->ChildCount() - 1;
    return other->ChildAt(std::min(column, last));
}

}  // namespace

// Looks only at the sibling directly below; when that is not a row the answer is nullptr. A row
// answers with the first cell of the row below.
TParagraph* TParagraph::CellBelow() const {
    if (FType == kParTypeRow) {
        TParagraph* n = FNext;
        return IsRowPar(n) ? n->FFirstChild : nullptr;
    }
    TParagraph* c = Cell();
    return c && c->FParent ? SameColumnIn(c, c->FParent->FNext) : nullptr;
}

TParagraph* TParagraph::CellAbove() const {
    if (FType == kParTypeRow) {
        TParagraph* p = FPrev;
        return IsRowPar(p) ? p->FFirstChild : nullptr;
    }
    TParagraph* c = Cell();
    return c && c->FParent ? SameColumnIn(c, c->FParent->FPrev) : nullptr;
}

TParagraph* TParagraph::CellBelowAt(int32_t column) const {
    if (FType == kParTypeRow) return FFirstChild;
    TParagraph* c = Cell();
    return c && c->FParent ? ClampedColumnIn(c->FParent->FNext, column) : nullptr;
}

TParagraph* TParagraph::CellAboveAt(int32_t column) const {
    if (FType == kParTypeRow) return FFirstChild;
    TParagraph* c = Cell();
    return c && c->FParent ? ClampedColumnIn(c->FParent->FPrev, column) : nullptr;
}

// Finds the cell below by its measured left edge instead of its index, for rows whose cells differ
// in number or width.
TParagraph* TParagraph::CellBelowByPosition() const {
    TParagraph* c = Cell();
    if (!c || !c->FParent) return nullptr;
    int64_t edge = 0;
    // Each width is turned from twips to whole points before adding, as in the rows below, so both
    // sums round alike. After one cell of 2000 twips the edge is 100.
    for (TParagraph* l = c->FPrev; l; l = l->FPrev) edge += l->MeasuredWidthTwips() / 20;
    for (TParagraph* r = c->FParent->FNext; r; r = r->FNext) {
        if (!IsRowPar(r) || !r->FFirstChild) continue;
        TParagraph* found = nullptr;
        int64_t x = 0;
        for (TParagraph* cell = r->FFirstChild; cell; cell = cell->FNext) {
            const int64_t w = cell->MeasuredWidthTwips() / 20;
            // The right end is excluded, so an edge exactly on a border belongs to the cell right
            // of it. An edge of 100 over widths of 150 and 50 finds the first cell.
            if (edge >= x && edge < x + w) {
                found = cell;
                break;
            }
            x += w;
        }
        // The row ends left of the edge, so its last cell stands in.
        if (!found) found = r->LastChild();
        // A cell that continues a vertical merge is not a target of its own; the same edge is
        // tried in the next row.
        if (found->FState.Has(kParVMergeCont)) continue;
        return found;
    }
    return nullptr;
}

// Goes strictly by index: rows too short for the column and cells continuing a vertical merge are
// passed over.
TParagraph* TParagraph::NextCellInColumn() const {
    TParagraph* c = Cell();
    if (!c || !c->FParent) return nullptr;
    const int32_t index = c->SiblingIndex();
    for (TParagraph* r = c->FParent->FNext; r; r = r->FNext) {
        if (!IsRowPar(r)) continue;
        TParagraph* cell = r->ChildAt(index);
        if (cell && !cell->FState.Has(kParVMergeCont)) return cell;
    }
    return nullptr;
}

// Starts from the cell that owns the merge and steps over continuation cells, so it lands on the
// cell that begins the horizontal merge to the left.
TParagraph* TParagraph::LeftCell() const {
    TParagraph* o = MergeOwnerCell();
    TParagraph* p = o ? o->FPrev : nullptr;
    while (p && p->FState.Has(kParHMergeCont)) p = p->FPrev;
    return p;
}

// Steps over this cell's own continuation cells to the first one after the merge.
TParagraph* TParagraph::RightCell() const {
    TParagraph* o = MergeOwnerCell();
    TParagraph* p = o ? o->FNext : nullptr;
    while (p && p->FState.Has(kParHMergeCont)) p = p->FNext;
    return p;
}

// Uses the index of the merge owner in the nearest row above. The cell found may itself continue a
// merge, as it is not resolved further.
TParagraph* TParagraph::UpCell() const {
    TParagraph* o = MergeOwnerCell();
    if (!o || !o->FParent) return nullptr;
    TParagraph* r = PrevRowOf(o->FParent);
    return r ? r->ChildAt(o->SiblingIndex()) : nullptr;
}

// Goes left first, then up. In a merged block of 2 by 2, the lower right cell marked as a
// horizontal continuation leads to the lower left one, and from there, marked as vertical, to the
// upper left. If a walk runs off the table, the starting cell is returned.
TParagraph* TParagraph::MergeOwnerCell() const {
    TParagraph* c = Cell();
    if (!c) return nullptr;
    TParagraph* p = c;
    while (p && p->FState.Has(kParHMergeCont)) p = p->FPrev;
    while (p && p->FState.Has(kParVMergeCont)) p = p->CellAbove();
    return p ? p : c;
}

// Counts the extra cells: 0 for an unmerged cell, 2 for one spanning three columns, -1 for a
// continuation cell or a paragraph that is no cell. Unlike MergedCellsRight, it stops at a cell
// that also continues a vertical merge.
int32_t TParagraph::HorizontalSpan() const {
    if (!FState.Has(kParCell) || FState.Has(kParHMergeCont) || FState.Has(kParVMergeCont))
        return -1;
    int32_t n = 0;
    for (TParagraph* p = FNext;
         p && p->FState.Has(kParHMergeCont) && !p->FState.Has(kParVMergeCont); p = p->FNext)
        ++n;
    return n;
}

int32_t TParagraph::MergedCellsRight() const {
    if (!FState.Has(kParCell) || FState.Has(kParHMergeCont) || FState.Has(kParVMergeCont))
        return -1;
    int32_t n = 0;
    for (TParagraph* p = FNext; p && p->FState.Has(kParHMergeCont); p = p->FNext) ++n;
    return n;
}

// Counts the extra rows, so a cell spanning three rows gives 2. The steps go through CellBelow,
// which pairs last cells with last cells even when the rows differ in length.
int32_t TParagraph::MergedCellsBelow() const {
    if (!FState.Has(kParCell) || FState.Has(kParHMergeCont) || FState.Has(kParVMergeCont))
        return -1;
    int32_t n = 0;
    for (TParagraph* p = CellBelow(); p && p->FState.Has(kParVMergeCont); p = p->CellBelow()) ++n;
    return n;
}

// Gives nullptr when no continuation cell lies directly below.
TParagraph* TParagraph::LastMergedCellBelow() const {
    TParagraph* last = nullptr;
    for (TParagraph* p = CellBelow(); p && p->FState.Has(kParVMergeCont); p = p->CellBelow())
        last = p;
    return last;
}

bool TParagraph::MarkCellsOfRow() {
    if (FType != kParTypeRow || !FFirstChild) return false;
    for (TParagraph* c = FFirstChild; c; c = c->FNext) c->FState.Include(kParCell);
    return true;
}

bool TParagraph::GetPageBreak() const {
    const TParagraph* target = this;
    // Inside a table the break belongs to the row, so any paragraph in a cell reads the flag of
    // its nearest row. SetPageBreak picks its target the same way.
    if (Table()) target = FType == kParTypeRow ? this : (Row() ? Row() : this);
    return target->FState.Has(kParPageBreak);
}

void TParagraph::SetPageBreak(bool on) {
    TParagraph* target = this;
    if (Table() && FType != kParTypeRow && Row()) target = Row();
    // Leaves early when nothing changes, so the paragraph is not marked as changed without need.
    if (target->FState.Has(kParPageBreak) == on) return;
    target->FState.Set(kParPageBreak, on);
    target->FState.Include(kParChanged);
}

// ---- Table building ----

TParagraph* TParagraph::CreateTable(TParagraph* anchor) {
    if (!anchor) Raise("CreateTable - AfterPar may not be nil");
    if (anchor->FType == kParTypeRow) return nullptr;
    // The unique_ptr holds the table until it is linked: the link methods can raise, and the table
    // would otherwise leak. After release the tree holds it.
    auto table = std::make_unique<TParagraph>(anchor->FProps, anchor->FOwner);
    table->FType = kParTypeTable;
    const uint8_t t = anchor->FType;
    // These anchors hold content, so the table goes inside as the first child; any other anchor
    // gets it as the next sibling.
    if (anchor->FState.Has(kParCell) || t == kParTypeLevelA || t == kParTypeLevelB ||
        t == kParTypeReportGroup)
        anchor->LinkFirstChild(table.get());
    else
        anchor->LinkNext(table.get());
    return table.release();
}

// Adds an empty row and returns a builder that must be handed to EndRow, which deletes it. Append
// puts the row last and ignores afterRow; otherwise it goes after afterRow, or to the front when
// afterRow is nullptr or no row.
TLXOTableRowStyle* TParagraph::BeginRow(TParagraph* afterRow, bool append) {
    if (FType != kParTypeTable)
        Raise("Execute BeginRow only for paragraphs created by CreateTable");
    auto row = std::make_unique<TParagraph>(FProps, FOwner);
    row->FType = kParTypeRow;
    if (append)
        AppendChildChain(row.get());
    else if (afterRow && afterRow->FType == kParTypeRow)
        afterRow->LinkNext(row.get());
    else
        LinkFirstChild(row.get());
    FState.Exclude(kParTableLayoutValid);
    // A nested table is part of the layout of the tables around it, so the outermost one is
    // invalidated as well.
    if (TParagraph* outer = OutermostTable()) outer->FState.Exclude(kParTableLayoutValid);
    return new TLXOTableRowStyle(this, row.release());
}

// Holds plain pointers to the table and to the row, which BeginRow has already linked into the
// tree.
TLXOTableRowStyle::TLXOTableRowStyle(TParagraph* table, TParagraph* row)
    : TLXOTextStyle(table->Props()), FTable(table), FRow(row) {}

// Adds a cell after the previous one, with the attributes copied from the builder as they stand at
// this call.
TParagraph* TLXOTableRowStyle::AddCell() {
    auto owned = std::make_unique<TParagraph>(FTable->Props(), FRow->Block());
    TParagraph* cell = owned.get();
    cell->CopyFrom(this, false, TLXOTextObjTypes());
    // LinkNext on the last cell adds without searching for the end of the row; the first cell has
    // no predecessor and goes in through the row.
    if (FLastCell)
        FLastCell->LinkNext(cell);
    else
        FRow->LinkFirstChild(cell);
    owned.release();
    FCells.push_back(cell);
    FLastCell = cell;
    cell->FState.Include(kParCell);
    return cell;
}

// Finishes the row: settles the column widths, deletes the builder and returns the row, which
// stays in the tree. The builder must not be used afterwards.
TParagraph* TParagraph::EndRow(TLXOTableRowStyle* builder) {
    if (!builder) return nullptr;
    TParagraph* row = builder->Row();
    int64_t sum = 0;
    for (TParagraph* c = row->FFirstChild; c; c = c->FNext) {
        int32_t v = 0;
        // A fixed width wins over a percentage, which is removed so that the cell does not carry
        // both.
        if (c->FindAttr(AttrCode::ColWidth, v)) {
            if (c->FindAttr(AttrCode::ColWidthPercent, v)) c->DeleteAttr(AttrCode::ColWidthPercent);
        } else if (c->FindAttr(AttrCode::ColWidthPercent, v)) {
            sum += v;
        }
    }
    // Without percentages, or with a sum of zero, the widths stay as they are; this also keeps the
    // division below from dividing by zero.
    if (sum > 0) {
        // Shares of 10000 in proportion; the last share takes what is left
        // so that they add up exactly.
        int64_t remaining = sum;
        int64_t share = 10000;
        for (TParagraph* c = row->FFirstChild; c; c = c->FNext) {
            int32_t v = 0;
            // The same choice of cells as in the sum above; otherwise Remaining would not match
            // the shares still to come.
            if (c->FindAttr(AttrCode::ColWidth, v) || !c->FindAttr(AttrCode::ColWidthPercent, v))
                continue;
            int64_t value;
            // True for the last share, or earlier when only zeros follow. Shares 1, 1, 1 give 3333
            // and 3333, and the last one gets 10000 - 6666 = 3334.
            if (v == remaining)
                value = share;
            else
                value =
                    static_cast<int64_t>(std::nearbyint(10000.0 / static_cast<double>(sum) * v));
            remaining -= v;
            share -= value;
            c->SetAttr(AttrCode::ColWidthPercent, static_cast<int32_t>(value));
        }
    }
    delete builder;
    return row;
}

}  // namespace richtext
