// Structural paragraph edits: splitting and joining paragraphs, copies of
// paragraphs and subtrees, deletion, moving characters with their objects,
// and joining and splitting table cells.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "richtext/layout/engine.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// Length of the moving tail from which SplitAt copies whole arrays instead of calling MoveCharTo
// per character: a tail of 499 goes one by one, a tail of 500 goes in one pass.
constexpr int32_t kBulkMoveMinimum = 500;

// Undo record kinds and caption kinds used here.
constexpr int32_t kUndoPar = 2, kUndoParWithChildren = 4, kUndoInserted = 9, kUndoDeleted = 10;

// Turns the paragraph primitives' own undo recording off for a scope and
// answers whether it was on.
class PrimitiveUndoOff {
  public:
    // The recording state is read before the suspension, so that WasOn reports what the caller
    // had. A null document is accepted: WasOn is then false and both ends of the scope do nothing.
    explicit PrimitiveUndoOff(TLXORTFDataCollection* doc) : FDoc(doc) {
        FWasOn = doc && doc->RecordsUndo();
        if (doc) doc->SuspendParUndo();
    }
    // Resumes on any way out of the scope, early returns included, and whether or not recording
    // was on, so that it pairs with the suspend in the constructor.
    ~PrimitiveUndoOff() {
        if (FDoc) FDoc->ResumeParUndo();
    }
    // A copy would run the destructor a second time and resume more often than was suspended.
    PrimitiveUndoOff(const PrimitiveUndoOff&) = delete;
    PrimitiveUndoOff& operator=(const PrimitiveUndoOff&) = delete;
    bool WasOn() const { return FWasOn; }

  private:
    TLXORTFDataCollection* FDoc;
    bool FWasOn = false;
};

void Record(TLXORTFDataCollection* doc, TParagraph* par, int32_t kind, int32_t caption) {
    if (doc) doc->AddUndo(par, kind, caption, nullptr, false);
}

// Removes the two attribute ranges unless the matching document option keeps them. Without a
// document neither option can be set, so both ranges go.
void DropBorderAndShading(TParagraph* par, TLXORTFDataCollection* doc) {
    const bool keepBorder =
        doc && doc->HasFormatOption(TLXOFormatOption::lxoAlwaysContinueBorderAfterCR);
    const bool keepShading =
        doc && doc->HasFormatOption(TLXOFormatOption::lxoAlwaysContinueShadingAfterCR);
    if (!keepBorder) par->DeleteAttrRange(AttrCode::BorderTypeL, AttrCode::BorderFlags);
    if (!keepShading) par->DeleteAttrRange(AttrCode::BGColor, AttrCode::BGBitMapMode);
}

// The style a paragraph split at its end passes on: the next style of its
// style, else the default style (none with the no-default option).
int32_t StyleAfterEnd(const TParagraph* par, TLXORTFDataCollection* doc) {
    // The result depends on the order of the tests. With own style 7 and no usable next style, a
    // default style 1 gives 1, a missing default gives 7, and the no-default option gives 0.
    const bool noDefault = doc && doc->HasFormatOption(TLXOFormatOption::lxoNoDefaultParStyle);
    TLXORTFStyleCollection* sheet = par->Props() ? par->Props()->StyleSheet() : nullptr;
    const int32_t own = par->StyleID();
    if (!sheet) return own;
    const int32_t def = sheet->DefaultStyleID();
    // The default counts only when its ID is positive and the sheet really holds it, so a dangling
    // ID is not passed on.
    const bool hasDefault = def > 0 && sheet->FindByID(def);
    if (own == 0) return hasDefault && !noDefault ? def : 0;
    // A next style that is named but not found in the sheet falls through to the default handling
    // below.
    if (TLXOTextStyle* style = sheet->GetTextStyle(own)) {
        std::u16string next;
        if (style->GetAttrString(AttrCode::NextStyle, next) && !next.empty()) {
            const std::string name(next.begin(), next.end());
            if (TLXORTFStyleElement* e = sheet->FindStyle(name, std::string(), 0xFFFFFFFFu))
                return e->ID();
        }
    }
    if (noDefault) return 0;
    return hasDefault ? def : own;
}

// Visits each live marker of the cursor that points into Par.
template <class Visit>
void EachMarkerOf(TLXORTFDataCursor* cursor, const TParagraph* par, Visit visit) {
    if (!cursor) return;
    // Bounded by both MarkerTop and the vector's size, so a top beyond the stored markers is not
    // followed.
    for (int32_t i = 0; i < cursor->MarkerTop && i < static_cast<int32_t>(cursor->Markers.size());
         ++i)
        if (cursor->Markers[static_cast<size_t>(i)].Par == par)
            visit(cursor->Markers[static_cast<size_t>(i)]);
}

// The markers of a paragraph at or after a position, set aside (pointing
// nowhere) while characters move, so that the moves do not shift them, and
// then put on the paragraph that received the text.
class MarkersAside {
  public:
    // Answers whether a marker before the position stays.
    bool Take(TLXORTFDataCursor* cursor, const TParagraph* par, int32_t position) {
        bool stays = false;
        EachMarkerOf(cursor, par, [&](TLXOTextMarker& m) {
            // A marker exactly at the position moves too. Offsets are rebased to the receiving
            // text: with position 5 a marker at 8 becomes 3, one at 5 becomes 0.
            if (m.Pos >= position) {
                // The address of the cursor's marker is kept, so the cursor's marker vector must
                // not grow or shrink between Take and PutOn.
                FMoving.emplace_back(&m, std::max(0, m.Pos - position));
                m.Par = nullptr;
            } else {
                stays = true;
            }
        });
        return stays;
    }
    void PutOn(TParagraph* par) {
        // Call this after the characters have moved; the stored offsets already count from the
        // start of the receiving text and assume that it begins there.
        for (auto& [marker, pos] : FMoving) {
            marker->Par = par;
            marker->Pos = pos;
        }
        if (!FMoving.empty()) par->State().Include(kParHasMarkers);
    }

  private:
    std::vector<std::pair<TLXOTextMarker*, int32_t>> FMoving;
};

// An attribute that the source does not have leaves the target's value as it is, rather than
// writing a zero.
void CopyOwnedCode(TParagraph* to, const TParagraph* from, uint8_t code) {
    int32_t value = 0;
    if (from->FindAttr(code, value)) to->SetAttr(code, value);
}

}  // namespace

// ---- Splitting and joining ----

TParagraph* TParagraph::SplitAt(int32_t position, bool recordUndo) {
    // The new paragraph gets the text from the position on, and this one keeps the front.
    // Attributes, style and end word are settled while the text is still whole; then the
    // characters move, then the markers, and the insertion is recorded last.
    TLXORTFDataCollection* doc = Doc();
    PrimitiveUndoOff off(doc);
    // The scope above has already silenced the primitives, so the wish to record is taken from the
    // state before it or from the caller's argument.
    const bool record = off.WasOn() || recordUndo;
    // Any position is accepted. One at or past the end gives an empty new paragraph; zero leaves
    // this one empty in front of the text.
    position = std::clamp(position, 0, FCount);
    // Only the characters that move are copied for undo.
    if (record && doc) doc->AddUndoOfTextFrom(this, position, 2);
    auto* np = new TParagraph(FProps, FOwner);
    FState.Include(kParChanged);
    np->FState.Include(kParChanged);
    if (FState.Has(kParRightToLeft)) np->FState.Include(kParRightToLeft);
    // Must be read before the move, because FCount drops to the position there and the test would
    // then be false for every split.
    const bool inside = position < FCount;
    // A cell cannot pass its text to a sibling, since that would be another cell of the row. The
    // new paragraph becomes the cell's first child instead, which is also where CombineWithNext
    // looks for it.
    if (FState.Has(kParCell)) {
        LinkFirstChild(np);
        np->AssignAttrRange(this, 1, kAttrLastBoxCode);
    } else {
        LinkNext(np);
        if (FType >= kParTypeReportGroup && FType <= kParTypeReportFooter) {
            np->AssignAttrRange(this, 1, kAttrLastCharCode);
        } else {
            const bool always =
                doc && doc->HasFormatOption(TLXOFormatOption::lxoAlwaysContinueBorderAfterCR);
            // True when the paragraph after the new one has the same border flags as this one.
            // Missing flags count as 0 on both sides, so two paragraphs without flags match.
            const bool sameBorderNext =
                FNext != np ? false
                            : (np->FNext && np->FNext->GetAttr(AttrCode::BorderFlags, 0) ==
                                                GetAttr(AttrCode::BorderFlags, 0));
            TLXORTFDataCursor* cursor = Cursor();
            const bool continued =
                cursor && cursor->WritingAttrs() && cursor->WritingAttrs()->ContinueBorderCount > 0;
            // Box attributes carry over when the split falls inside the text, when the option or
            // the cursor asks for continuation, or when the new paragraph stands between two with
            // equal border flags.
            if (always || inside || continued || sameBorderNext) {
                np->AssignAttrRange(this, 1, kAttrLastBoxCode);
                // The new paragraph has already copied the flags, box end included. Clearing the
                // bit here afterwards leaves the end of the box on the lower paragraph; clearing
                // it first would lose it on both.
                int32_t flags = 0;
                if (FindAttr(AttrCode::BorderFlags, flags) && (flags & kBorderFlagBoxEnd))
                    SetAttr(AttrCode::BorderFlags, flags & ~kBorderFlagBoxEnd);
            } else {
                np->AssignAttrRange(this, 1, kAttrLastParCode);
                if (position >= FCount && !np->NextPar()) DropBorderAndShading(np, doc);
            }
        }
        // A split at 0 of the first paragraph puts an empty paragraph on top, which should not
        // show the border and shading of the text below it.
        if (position == 0 && !PrevPar()) DropBorderAndShading(this, doc);
        if (position == 0) {
            DeleteAttr(AttrCode::ParProtected);
            DeleteAttr(AttrCode::ParKeep);
            DeleteAttr(AttrCode::ParKeepN);
        }
    }
    // Tabs are copied by a call of their own, next to the attribute ranges above.
    np->AssignTabs(this);
    np->PageIndex = PageIndex;
    for (uint8_t code : {AttrCode::UserPropA, AttrCode::UserPropB, AttrCode::ParID,
                         AttrCode::ParFlags, AttrCode::ParKeep, AttrCode::ParKeepN})
        CopyOwnedCode(np, this, code);
    // A split inside the text, also one at 0, keeps the style on both parts. Only a split at the
    // end moves on to the following style, as when a heading is finished and body text begins.
    np->SetStyleID(inside ? StyleID() : StyleAfterEnd(this, doc));
    // Markers at or after the split go with the text; they are set aside
    // while the characters move so that the moves do not shift them.
    MarkersAside aside;
    // Take answers whether a marker remains in front of the split. If none does, this paragraph no
    // longer has markers and its flag goes.
    if (FState.Has(kParHasMarkers) && !aside.Take(Cursor(), this, position))
        FState.Exclude(kParHasMarkers);
    // The end word comes from the text before it moves: with 10 characters, a split at 4 uses the
    // word of character 4 and a split at 10 that of character 9. An empty paragraph hands on its
    // own end word.
    if (FCount == 0)
        np->FParEndWord = FParEndWord;
    else
        np->FParEndWord = WordAt(inside ? position : FCount - 1) & kAttrWordIndexMask;
    const int32_t tailLength = FCount - position;
    if (tailLength >= kBulkMoveMinimum) {
        // Long tails move in one pass; objects keep their numbers.
        np->FTextObjects.resize(FTextObjects.size(), nullptr);
        // Each clone goes to the same index as its original, so the object numbers copied below
        // stay valid without renumbering. Empty slots stay null for the same reason.
        for (size_t k = 0; k < FTextObjects.size(); ++k)
            if (FTextObjects[k]) np->FTextObjects[k] = FTextObjects[k]->CloneTo(np);
        np->GrowCapacity(tailLength);
        std::copy_n(FText.begin() + position, tailLength, np->FText.begin());
        if (!FWords.empty() && !np->FWords.empty())
            std::copy_n(FWords.begin() + position, tailLength, np->FWords.begin());
        // Numbers are copied only when the array covers the whole text. The source's entries are
        // then zeroed, so that the remaining paragraph no longer refers to objects whose
        // characters have left.
        if (FObjNumbers.size() >= static_cast<size_t>(FCount)) {
            np->FObjNumbers.assign(static_cast<size_t>(np->FCapacity), 0);
            std::copy_n(FObjNumbers.begin() + position, tailLength, np->FObjNumbers.begin());
            std::fill_n(FObjNumbers.begin() + position, tailLength, 0);
        }
        // Count and terminating zero are set by hand, because this path bypasses InsertText and
        // DeleteChar.
        np->FCount = tailLength;
        np->FText[static_cast<size_t>(tailLength)] = 0;
        std::fill(FText.begin() + position, FText.end(), 0);
        FCount = position;
        // These caches were measured for the longer text and no longer fit the shortened one; both
        // paragraphs are flagged for new line breaking.
        FMetrics.clear();
        FRTLPos.clear();
        FLines.clear();
        FState.Include(kParLinesOutdated);
        np->FState.Include(kParLinesOutdated);
    } else if (tailLength > 0) {
        np->GrowCapacity(tailLength);
        // The source index stays fixed because the tail closes up after each move. With position 3
        // and a tail of two, index 3 is taken twice and lands at 0 and then 1.
        for (int32_t i = 0; i < tailLength; ++i) MoveCharTo(position, np, i);
    }
    aside.PutOn(np);
    // Purging waits until the object numbers on both sides are final, as the bulk path leaves both
    // paragraphs with a full object list.
    PurgeObjects();
    np->PurgeObjects();
    TrimCapacity();
    np->TextChanged();
    TextChanged();
    if (record) Record(doc, np, kUndoInserted, 2);
    return np;
}

// Takes the following text into this paragraph and deletes the paragraph it came from. Answers
// false when there is nothing suitable to join: no neighbour, a table or row, or a rule that keeps
// the two apart.
bool TParagraph::CombineWithNext() {
    TLXORTFDataCollection* doc = Doc();
    bool joined = false;
    // Cells and divs with children join with their first child, the counterpart of how SplitAt
    // splits a cell; their next sibling is not part of the same text.
    if (FState.Has(kParCell) || (FType == kParTypeDiv && FFirstChild)) {
        TParagraph* child = FFirstChild;
        if (child && child->FType != kParTypeTable && child->FType != kParTypeRow) {
            PrimitiveUndoOff off(doc);
            if (off.WasOn()) {
                // FCount is passed before AppendContent raises it, so the record begins at the
                // seam between the two texts.
                doc->AddUndoOfTextFrom(this, FCount, 3);
                Record(doc, child, kUndoDeleted, 3);
            }
            AppendContent(child);
            // The child's own children move up to stand behind it before it is deleted; otherwise
            // they would still hang below a paragraph that goes away.
            TParagraph* grand = child->FFirstChild;
            if (grand) {
                grand->DetachChain();
                child->LinkNext(grand);
            }
            child->DeletePar();
            joined = true;
        }
    } else {
        TParagraph* next = FNext;
        // The keep-separate flag may be inherited, so it also applies when set above this
        // paragraph, not just on it.
        const bool separate = (GetAttrInherited(AttrCode::ParFlags, 0) & kParFlagKeepSeparate) != 0;
        const bool styles =
            doc && doc->HasFormatOption(TLXOFormatOption::lxofDontCombineDifferentStylePars) &&
            next && next->StyleID() != StyleID();
        if (next && next->FType != kParTypeTable && next->FType != kParTypeRow && !separate &&
            FOwner && !styles) {
            PrimitiveUndoOff off(doc);
            if (off.WasOn()) {
                doc->AddUndoOfTextFrom(this, FCount, 3);
                Record(doc, next, kUndoDeleted, 3);
            }
            // Markers are shifted before AppendContent, while FCount is still the old length: with
            // 5 characters here, a marker at 2 in the next paragraph becomes 7.
            if (next->FState.Has(kParHasMarkers)) {
                EachMarkerOf(Cursor(), next, [&](TLXOTextMarker& m) {
                    m.Par = this;
                    m.Pos += FCount;
                    FState.Include(kParHasMarkers);
                });
                next->FState.Exclude(kParHasMarkers);
            }
            AppendContent(next);
            next->DeletePar();
            joined = true;
        }
    }
    TextChanged();
    return joined;
}

// Copies the source's characters to the end of this text and takes over its objects. The source
// keeps its characters, so the caller has to delete it; joining a paragraph to itself is ignored.
void TParagraph::AppendContent(TParagraph* source) {
    if (!source || source == this) return;
    // An empty paragraph has no formatting of its own text to defend and adopts the end word of
    // the source.
    if (FCount == 0) FParEndWord = source->FParEndWord;
    const int32_t n = source->FCount;
    if (n > 0) {
        FMetrics.clear();
        FRTLPos.clear();
        GrowCapacity(FCount + n);
        // Object numbers count from 1 within a paragraph's list, with 0 for none. The shift is the
        // list length before the append: with two objects here, the source's number 1 becomes 3.
        const uint16_t shift = static_cast<uint16_t>(FTextObjects.size());
        const bool objects = !source->FTextObjects.empty();
        if (objects) {
            if (FObjNumbers.size() < static_cast<size_t>(FCapacity + 1))
                FObjNumbers.resize(static_cast<size_t>(FCapacity + 1), 0);
            // Ownership moves with the pointer. The source's slot is nulled and its list cleared,
            // so that deleting the source does not reach objects that now belong here.
            for (TLXOTextObj*& obj : source->FTextObjects) {
                if (obj) obj->SetParagraph(this);
                FTextObjects.push_back(obj);
                obj = nullptr;
            }
        }
        for (int32_t i = 0; i < n; ++i) {
            const size_t d = static_cast<size_t>(FCount + i);
            FText[d] = source->FText[static_cast<size_t>(i)];
            if (!FWords.empty() && !source->FWords.empty())
                FWords[d] = source->FWords[static_cast<size_t>(i)];
            if (objects) {
                const uint16_t num = source->ObjRefAt(i);
                FObjNumbers[d] = num ? static_cast<uint16_t>(num + shift) : 0;
            }
        }
        if (objects) {
            FState.Exclude(kParNoObjectStyles);
            source->FTextObjects.clear();
            std::fill(source->FObjNumbers.begin(), source->FObjNumbers.end(), 0);
        }
        // Raised after the loop, because the target index of each character is computed from the
        // old count.
        FCount += n;
        FText[static_cast<size_t>(FCount)] = 0;
    }
    FState.Include(kParChanged);
    FState.Include(kParLinesOutdated);
}

// ---- Copies ----

TParagraph* TParagraph::DuplicatePar(bool withText, bool withChildren, bool withNames,
                                     bool before) {
    // The copy shares props and owner with the original and is linked beside it at the end, before
    // or after as asked. Names are copied only on request.
    auto* p = new TParagraph(FProps, FOwner);
    p->FType = FType;
    p->FLayoutWidth = FLayoutWidth;
    p->FState = FState;
    if (withNames) p->SetName(GetName());
    if (FParent) FParent->FState.Include(kParChanged);
    p->CopyFrom(this, withText, TLXOTextObjTypes());
    // A row gets its cells even without withChildren, since it needs them to keep its columns. The
    // flag then decides only about the contents inside the cells.
    if (FType == kParTypeRow) {
        for (const TParagraph* c = FFirstChild; c; c = c->FNext) {
            auto* cell = new TParagraph(FProps, FOwner);
            cell->FState = c->FState;
            cell->FType = c->FType;
            cell->CopyFrom(c, withText, TLXOTextObjTypes());
            cell->FLayoutWidth = c->FLayoutWidth;
            if (withNames) cell->SetName(c->GetName());
            p->AppendChildChain(cell);
            if (withChildren && c->FFirstChild)
                cell->AppendChildChain(CopyChain(c->FFirstChild, withText, nullptr, withNames));
        }
    } else if (FFirstChild && withChildren) {
        p->AppendChildChain(CopyChain(FFirstChild, withText, nullptr, withNames));
    }
    if (before)
        LinkPrev(p);
    else
        LinkNext(p);
    return p;
}

// Copies a sibling chain with its subtrees and returns the head, without an owner; the caller has
// to link it in. The stop paragraph is left out unless it is also the first: from A, B, C,
// stopping at C gives A and B, while stopping at A gives A.
TParagraph* TParagraph::CopyChain(const TParagraph* first, bool withText, const TParagraph* stop,
                                  bool withNames) {
    TParagraph* head = nullptr;
    TParagraph* tail = nullptr;
    for (const TParagraph* p = first; p; p = p->FNext) {
        if (p == stop && p != first) break;
        auto* c = new TParagraph(p->FProps, nullptr);
        c->FState = p->FState;
        c->FType = p->FType;
        c->CopyFrom(p, withText, TLXOTextObjTypes());
        c->SetStyleID(p->StyleID());
        c->SectionID = p->SectionID;
        c->FLayoutWidth = p->FLayoutWidth;
        c->FMinWidth = p->FMinWidth;
        c->FNaturalWidth = p->FNaturalWidth;
        c->FMeasuredWidth = p->FMeasuredWidth;
        if (withNames) c->SetName(p->GetName());
        // The stop is not passed down, so a subtree below a copied paragraph comes along whole.
        if (p->FFirstChild)
            c->AppendChildChain(CopyChain(p->FFirstChild, withText, nullptr, withNames));
        if (tail) {
            tail->FNext = c;
            c->FPrev = tail;
        } else {
            head = c;
        }
        tail = c;
        if (p == stop) break;
    }
    return head;
}

// Copies one paragraph and its subtree for another block, leaving out the excluded object types.
// The result is unlinked. Without a target the source's props are used; a null paragraph gives
// null.
TParagraph* TParagraph::CopyParDeep(const TParagraph* par, TLXORTFDataBlock* target,
                                    TLXOTextObjTypes excluded) {
    if (!par) return nullptr;
    TLXORTFProps* props = target ? target->Props() : par->FProps;
    auto* c = new TParagraph(props, nullptr);
    c->FType = par->FType;
    c->FState = par->FState;
    c->CopyFrom(par, true, excluded);
    c->FLayoutWidth = par->FLayoutWidth;
    // The end word refers to entries of the paragraph's own props, so it is taken over only when
    // both sides share them.
    c->FParEndWord = par->FProps == props ? par->FParEndWord : c->FParEndWord;
    int32_t style = par->StyleID();
    // Style IDs are valid within one sheet. Between different props the style is looked up in the
    // source sheet and imported; if either sheet or the style is missing, the copy gets 0.
    if (style != 0 && props != par->FProps) {
        TLXORTFStyleCollection* from = par->FProps ? par->FProps->StyleSheet() : nullptr;
        TLXORTFStyleCollection* to = props ? props->StyleSheet() : nullptr;
        TLXORTFStyleElement* src = from ? from->FindByID(style) : nullptr;
        // The style of the same name, else a copy with its base styles.
        style = src && to ? to->ImportStyle(src) : 0;
    }
    c->SetStyleID(style);
    for (const TParagraph* child = par->FFirstChild; child; child = child->FNext)
        c->AppendChildChain(CopyParDeep(child, target, excluded));
    return c;
}

// ---- Deleting ----

TParagraph* TParagraph::DeletePar() {
    // Chosen before unlinking clears the neighbours: next, else previous, else parent, and null
    // for a lone paragraph. The object is gone on return, so callers may use only the result.
    TParagraph* place = FNext ? FNext : (FPrev ? FPrev : FParent);
    Unlink();
    delete this;
    return place;
}

// Puts the children in this paragraph's place and deletes it. Without children it is a plain
// DeletePar.
TParagraph* TParagraph::DeleteParKeepChildren() {
    if (!FFirstChild) return DeletePar();
    TParagraph* chain = FFirstChild;
    chain->DetachChain();
    chain->FState.Exclude(kParCell);
    if (chain->FType == kParTypeRow) chain->FType = kParTypeDiv;
    // The block's first paragraph is what FirstPar points to, so this case relinks by hand and
    // sets FirstPar to the head of the chain.
    const bool firstInBlock = !FParent && !FPrev && FOwner && FOwner->FirstPar == this;
    for (TParagraph* q = chain; q; q = q->FNext) q->SetBlockDeep(FOwner, FProps);
    if (firstInBlock) {
        TParagraph* last = chain;
        while (last->FNext) last = last->FNext;
        for (TParagraph* q = chain; q; q = q->FNext) q->FParent = nullptr;
        // With children x and y and a following B, the chain becomes x, y, B. FNext is then
        // cleared so that the deleted paragraph no longer points at B.
        TParagraph* rest = FNext;
        if (rest) rest->FPrev = last;
        last->FNext = rest;
        FNext = nullptr;
        FOwner->FirstPar = chain;
        delete this;
        return chain;
    }
    if (FPrev) {
        FPrev->LinkNext(chain);
    } else if (FParent) {
        FParent->AppendChildChain(chain);
    } else {
        LinkPrev(chain);
    }
    // Here the result is the neighbour chosen by DeletePar, whereas the first-in-block case above
    // returns the first child.
    return DeletePar();
}

// Runs from the last row to the first and fetches the previous row before a deletion can free the
// current one. If no row with cells remains, the table deletes itself, so the caller must not use
// it afterwards without checking.
void TParagraph::DeleteEmptyRows() {
    if (FType != kParTypeTable) return;
    bool anyFull = false;
    for (TParagraph* row = LastChild(); row;) {
        TParagraph* prev = row->FPrev;
        if (!row->FFirstChild)
            row->DeletePar();
        else
            anyFull = true;
        row = prev;
    }
    if (!anyFull) DeletePar();
}

void TParagraph::DeleteAttrDeep(uint8_t code) {
    DeleteAttr(code);
    for (TParagraph* c = FFirstChild; c; c = c->FNext) c->DeleteAttrDeep(code);
}

// ---- Moving characters ----

void TParagraph::MoveCharTo(int32_t position, TParagraph* destination, int32_t destPosition) {
    if (!destination || position < 0 || position >= FCount) return;
    // Between paragraphs a move is a copy followed by a deletion, so an object arrives as a clone
    // and not as the same instance.
    if (destination != this) {
        CopyCharTo(position, destination, destPosition);
        DeleteChar(position);
        return;
    }
    const char16_t c = FText[static_cast<size_t>(position)];
    const uint32_t word = WordAt(position);
    const uint16_t number = ObjRefAt(position);
    // The number is lifted off before the deletion and set again at the new place, so the
    // character returns with the same object instead of a clone.
    if (number) SetObjRefAt(position, 0);
    DeleteChar(position);
    // The target is given in positions before the removal. Moving 2 to 5 in "abcdef" leaves
    // "abdef", so the target becomes 4 and the result is "abdecf".
    if (destPosition > position) destPosition = std::max(0, destPosition - 1);
    destPosition = std::clamp(destPosition, 0, FCount);
    InsertText(destPosition, std::u16string(1, c), word);
    if (number) SetObjRefAt(destPosition, number);
}

void TParagraph::CopyCharTo(int32_t position, TParagraph* destination, int32_t destPosition) {
    if (!destination || position < 0 || position >= FCount) return;
    destPosition = std::clamp(destPosition, 0, destination->FCount);
    // A formatting word is an index into the paragraph's props; with different props it has to be
    // translated or it would pick an unrelated entry.
    const uint32_t word = destination->FProps == FProps
                              ? WordAt(position)
                              : destination->TranslateWord(WordAt(position), FProps);
    destination->InsertText(destPosition, std::u16string(1, FText[static_cast<size_t>(position)]),
                            word);
    // The clone goes to the end of the list and its number is the new list size: with two objects
    // already there it gets 3.
    if (TLXOTextObj* obj = ObjectAt(position)) {
        TLXOTextObj* clone = obj->CloneTo(destination);
        destination->FTextObjects.push_back(clone);
        destination->SetObjRefAt(destPosition,
                                 static_cast<uint16_t>(destination->FTextObjects.size()));
    }
}

// Inserts the first characters of the source at the position. The result is the position plus the
// requested count, also when fewer were copied: position 2 and count 10 give 12 even if the source
// has 4.
int32_t TParagraph::CopyCharsFrom(int32_t position, const TParagraph* source, int32_t count) {
    position = std::max(position, 0);
    if (!source) return position + count;
    TLXORTFDataCollection* doc = Doc();
    // One record of the whole paragraph is made before the first change; the primitives are then
    // silenced, so that a long copy does not record every character.
    if (doc && doc->RecordsUndo()) Record(doc, this, kUndoPar, 2);
    const int32_t n = std::clamp(count, 0, source->FCount);
    {
        PrimitiveUndoOff off(doc);
        for (int32_t i = 0; i < n; ++i)
            const_cast<TParagraph*>(source)->CopyCharTo(i, this, position + i);
    }
    FState.Include(kParChanged);
    FState.Include(kParLinesOutdated);
    TextChanged();
    return position + count;
}

// Deletes the characters whose word carries the remove bit in a single pass, closing the gaps in
// all parallel arrays together. Answers whether anything was removed.
bool TParagraph::RemoveMarkedChars() {
    if (FWords.empty()) return false;
    std::vector<int32_t> removed;  // positions (old) of removed characters
    // The write index runs at or behind the read index, so compacting in place does not overwrite
    // a character that is still to be read.
    int32_t out = 0;
    for (int32_t i = 0; i < FCount; ++i) {
        const size_t s = static_cast<size_t>(i);
        if (FWords[s] & kAttrWordRemove) {
            FWords[s] &= ~kAttrWordRemove;
            removed.push_back(i);
            continue;
        }
        const size_t d = static_cast<size_t>(out);
        FText[d] = FText[s];
        FWords[d] = FWords[s];
        if (s < FMetrics.size()) FMetrics[d] = FMetrics[s];
        if (s < FObjNumbers.size()) FObjNumbers[d] = FObjNumbers[s];
        ++out;
    }
    FState.Exclude(kParMarkedChars);
    if (removed.empty()) return false;
    // The number of removed characters before a position.
    const auto before = [&](int32_t pos) {
        // Counts removed positions strictly below the given one. With 2, 3 and 7 removed, a marker
        // at 5 moves to 3, and one on the removed 3 moves to 2, where the next kept character now
        // stands.
        return static_cast<int32_t>(std::lower_bound(removed.begin(), removed.end(), pos) -
                                    removed.begin());
    };
    if (FState.Has(kParHasMarkers)) {
        bool any = false;
        EachMarkerOf(Cursor(), this, [&](TLXOTextMarker& m) {
            any = true;
            m.Pos = std::max(0, m.Pos - before(m.Pos));
        });
        if (!any) FState.Exclude(kParHasMarkers);
    }
    for (TLXOParLine& line : FLines) {
        // Both counts use the line's old start, so they come before either field changes. With 2,
        // 3 and 7 removed, a line of 5 characters from 4 becomes one of 4 characters from 2.
        const int32_t start = before(line.StartPos);
        const int32_t inLine = before(line.StartPos + line.CharCount) - start;
        line.StartPos -= start;
        line.CharCount -= inLine;
    }
    // Clears the freed end up to the old count, which is why FCount is lowered only afterwards.
    for (int32_t i = out; i < FCount; ++i) {
        const size_t p = static_cast<size_t>(i);
        FText[p] = 0;
        FWords[p] = 0;
        if (p < FMetrics.size()) FMetrics[p] = TLXOCharMetric{};
        if (p < FObjNumbers.size()) FObjNumbers[p] = 0;
    }
    FCount = out;
    FState.Include(kParChanged);
    FState.Include(kParLinesOutdated);
    PurgeObjects();
    return true;
}

// ---- Table cells ----

void TParagraph::MergeCellWithNext(bool keepCells) {
    // May be called on the cell itself or on a paragraph inside it. Nothing happens without an
    // enclosing row or a next cell.
    TParagraph* cell = FState.Has(kParCell) ? this : Cell();
    if (!cell) return;
    TParagraph* row = cell->FParent;
    TParagraph* next = cell->FNext;
    if (!row || row->FType != kParTypeRow || !next) return;
    TLXORTFDataCollection* doc = Doc();
    TLXORTFDataCursor* cursor = doc ? doc->Cursor() : nullptr;
    const bool undo = cursor && cursor->Engine && cursor->Engine->UndoActive();
    // The row with its children is recorded once, and undo is then disabled, because that record
    // already covers every step below.
    if (undo) Record(doc, row, kUndoParWithChildren, 1);
    struct Reenable {
        TLXORTFDataCollection* doc;
        bool on;
        // Restores undo on the early return of the keepCells branch as well as at the end.
        ~Reenable() {
            if (on) doc->EnableUndo();
        }
    } reenable{doc, undo};
    if (undo) doc->DisableUndo();
    if (keepCells) {
        // The next cell stays in the row as a continuation of width 0 and this cell takes the sum:
        // 100 and 60 become 160 and 0. SplitCell relies on the continuation flag to find such
        // cells again.
        cell->FMeasuredWidth += next->FMeasuredWidth;
        next->FMeasuredWidth = 0;
        cell->FState.Include(kParMergedRight);
        cell->FState.Include(kParChanged);
        next->FState.Include(kParHMergeCont);
        next->FState.Exclude(kParMergedRight);
        if (!next->IsBlank()) {
            // Children are set aside first so that they can follow the cell's own text; appending
            // them earlier would reverse the reading order.
            TParagraph* kids = next->FFirstChild;
            if (kids) kids->DetachChain();
            if (next->FCount > 0) {
                // A blank cell takes the text directly. Otherwise the text becomes a child
                // paragraph, so that the existing content stays separate from it.
                if (cell->IsBlank()) {
                    cell->CopyCharsFrom(0, next, next->FCount);
                } else {
                    auto* copy = new TParagraph(FProps, FOwner);
                    copy->CopyFrom(next, true, TLXOTextObjTypes());
                    copy->FState = next->FState;
                    // The state was copied from a cell, but the copy is an inner paragraph; with
                    // these bits left on it would be treated as a cell.
                    for (int32_t bit : {kParCell, kParHMergeCont, kParMergedRight})
                        copy->FState.Exclude(bit);
                    cell->AppendChildChain(copy);
                }
            }
            if (kids) cell->AppendChildChain(kids);
            next->ClearText(true);
        }
        return;
    }
    // Everything needed from the next cell is read here, because it may be deleted below.
    const int32_t w1 = cell->GetAttr(AttrCode::ColWidth, cell->MeasuredWidthTwips());
    const int32_t w2 = next->GetAttr(AttrCode::ColWidth, next->MeasuredWidthTwips());
    const int32_t pc2 = next->GetAttr(AttrCode::ColWidthPercent, 0);
    const int32_t j1 = cell->GetAttr(AttrCode::JoinedCells, 0);
    const int32_t j2 = next->GetAttr(AttrCode::JoinedCells, 0);
    const int32_t m1 = cell->FMeasuredWidth;
    const int32_t m2 = next->FMeasuredWidth;
    const int32_t joined = m1 + m2;
    if (next->FState.Has(kParCellSelected)) cell->FState.Include(kParCellSelected);
    if (next->IsBlank()) {
        next->DeletePar();
    } else {
        TParagraph* kids = next->FFirstChild;
        if (kids) kids->DetachChain();
        next->Unlink();
        // The next cell is about to become an ordinary paragraph inside this one, so its column
        // widths and cell flag go.
        next->DeleteAttr(AttrCode::ColWidth);
        next->DeleteAttr(AttrCode::ColWidthPercent);
        next->FState.Exclude(kParCell);
        if (next->FCount == 0) {
            delete next;
        } else if (cell->IsBlank()) {
            cell->CopyCharsFrom(0, next, next->FCount);
            delete next;
        } else {
            next->FMeasuredWidth = joined;
            next->FState.Include(kParChanged);
            cell->AppendChildChain(next);
        }
        if (kids) {
            for (TParagraph* k = kids; k; k = k->FNext) k->FMeasuredWidth = joined;
            cell->AppendChildChain(kids);
        }
    }
    int32_t ownPC = 0;
    // The percentage survives only if both widths are 0 and this cell has one: 30 and 20 then give
    // 50. Otherwise the widths are added, 1000 and 500 giving 1500. The short-circuit matters, as
    // ownPC is filled only when FindAttr runs.
    if (w1 != 0 || w2 != 0 || !cell->FindAttr(AttrCode::ColWidthPercent, ownPC)) {
        cell->DeleteAttr(AttrCode::ColWidthPercent);
        cell->SetAttr(AttrCode::ColWidth, w1 + w2);
    } else {
        cell->SetAttr(AttrCode::ColWidthPercent, ownPC + pc2);
    }
    // Counts the cells absorbed so far: two plain cells give 1, and joining a third gives 2.
    cell->SetAttr(AttrCode::JoinedCells, j1 + j2 + 1);
    cell->FMeasuredWidth = joined;
    cell->FState.Include(kParChanged);
}

// Returns the cell that receives the text from the position on. Bit 4 of flags puts a new bare
// cell in front, bit 1 refuses to create a cell, and bit 2 separates a merged run completely. Null
// means no cell, or a refusal.
TParagraph* TParagraph::SplitCell(int32_t position, int32_t flags) {
    TParagraph* cell = FState.Has(kParCell) ? this : Cell();
    if (!cell) return nullptr;
    TLXORTFDataCursor* cursor = Cursor();
    TParagraph* receiver = nullptr;
    if (flags & 4) {
        receiver = new TParagraph(FProps, FOwner);
        receiver->FState.Include(kParCell);
        cell->LinkPrev(receiver);
    } else {
        TParagraph* right = cell->FNext;
        // No continuation cells follow, so there is nothing to separate and a new cell is needed.
        // The refusal comes before any change.
        if (cell->FState.Has(kParHMergeCont) || !right || !right->FState.Has(kParHMergeCont)) {
            if (flags & 1) return nullptr;
            receiver = new TParagraph(FProps, FOwner);
            receiver->FState.Include(kParChanged);
            receiver->FState.Include(kParCell);
            cell->FState.Include(kParChanged);
            if (cell->FState.Has(kParCellSelected)) {
                receiver->FState.Include(kParSelected);
                receiver->FState.Include(kParCellSelected);
                // The new cell is selected along with the old one, so the cursor's count has to
                // follow.
                if (cursor) ++cursor->CellSelCount;
            }
            if (cell->FState.Has(kParHMergeCont)) receiver->FState.Include(kParHMergeCont);
            receiver->CopyFrom(cell, false, TLXOTextObjTypes());
            int32_t value = 0;
            // The odd unit goes to the new cell, so the sum is kept: 101 splits into 50 and 51. A
            // percentage takes precedence over an absolute width.
            if (cell->FindAttr(AttrCode::ColWidthPercent, value)) {
                cell->SetAttr(AttrCode::ColWidthPercent, value / 2);
                receiver->SetAttr(AttrCode::ColWidthPercent, value - value / 2);
            } else if (cell->FindAttr(AttrCode::ColWidth, value)) {
                cell->SetAttr(AttrCode::ColWidth, value / 2);
                receiver->SetAttr(AttrCode::ColWidth, value - value / 2);
            }
            receiver->FMeasuredWidth = cell->FMeasuredWidth / 2;
            cell->FMeasuredWidth -= receiver->FMeasuredWidth;
            receiver->AssignTabs(cell);
            cell->LinkNext(receiver);
        } else {
            // A merged run is taken apart instead: this cell and the continuation cells directly
            // after it, at least two in total.
            std::vector<TParagraph*> run{cell};
            for (TParagraph* c = right; c && c->FState.Has(kParHMergeCont); c = c->FNext)
                run.push_back(c);
            const int32_t i = static_cast<int32_t>(run.size());
            int64_t totalW = 0, totalPC = 0;
            for (TParagraph* c : run) {
                totalW += c->GetAttr(AttrCode::ColWidth, 0);
                totalPC += c->GetAttr(AttrCode::ColWidthPercent, 0);
            }
            // Shares the total equally and leaves the remainder with the first cell: 1000 over
            // three cells gives 334, 333 and 333. The first cell is set before the others copy
            // from it, and they then overwrite the width with their share.
            const auto spread = [&](uint8_t keep, uint8_t drop, int64_t total) {
                const int32_t share = static_cast<int32_t>(total / i);
                cell->SetAttr(keep, static_cast<int32_t>(total - int64_t{share} * (i - 1)));
                cell->DeleteAttr(drop);
                for (size_t k = 1; k < run.size(); ++k) {
                    run[k]->CopyFrom(cell, false, TLXOTextObjTypes());
                    run[k]->SetAttr(keep, share);
                    run[k]->DeleteAttr(drop);
                }
            };
            if (totalW > 0)
                spread(AttrCode::ColWidth, AttrCode::ColWidthPercent, totalW);
            else if (totalPC > 0)
                spread(AttrCode::ColWidthPercent, AttrCode::ColWidth, totalPC);
            const int32_t share = cell->FMeasuredWidth / i;
            for (size_t k = 1; k < run.size(); ++k) {
                run[k]->FMeasuredWidth = share;
                run[k]->AssignTabs(cell);
                run[k]->FState.Exclude(kParHMergeCont);
            }
            cell->FMeasuredWidth -= (i - 1) * share;
            // Three or more cells are regrouped into two merged halves, the second starting at the
            // receiver. Five cells become a group of two and one of three; three become one and
            // two. With bit 2 each cell stands alone.
            if (!(flags & 2) && i >= 3) {
                for (int32_t k = 2; k <= i / 2; ++k)
                    run[static_cast<size_t>(k - 1)]->FState.Include(kParHMergeCont);
                receiver = run[static_cast<size_t>(i / 2)];
                for (int32_t k = i / 2 + 2; k <= i; ++k)
                    run[static_cast<size_t>(k - 1)]->FState.Include(kParHMergeCont);
            } else {
                receiver = run[1];
            }
            cell->FState.Exclude(kParMergedRight);
        }
    }
    // The text from the position on goes to the receiving cell.
    position = std::clamp(position, 0, cell->FCount);
    MarkersAside aside;
    if (cell->FState.Has(kParHasMarkers) && !aside.Take(cursor, cell, position))
        cell->FState.Exclude(kParHasMarkers);
    const int32_t n = cell->FCount - position;
    // The count is fixed beforehand and the source index stays put, since the text closes up after
    // each move. Characters are appended to the receiver in their order.
    for (int32_t k = 0; k < n; ++k) cell->MoveCharTo(position, receiver, receiver->FCount);
    cell->PurgeObjects();
    receiver->PurgeObjects();
    cell->TrimCapacity();
    aside.PutOn(receiver);
    return receiver;
}

TParagraph* TParagraph::InsertRowOrCell(TParagraph* cell, int32_t position, bool combinedOnly) {
    // Accepts a paragraph inside the cell as well. The result is null when it does not lie in a
    // cell of a row.
    if (cell && !cell->FState.Has(kParCell)) cell = cell->Cell();
    if (!cell || !cell->FParent || cell->FParent->FType != kParTypeRow) return nullptr;
    TParagraph* table = cell->FParent->FParent;
    if (table) table->FState.Exclude(kParTableLayoutValid);
    // A cell that absorbed its right neighbours: the last of them stands
    // on its own again.
    TParagraph* right = cell->FNext;
    if (!cell->FState.Has(kParHMergeCont) && right && right->FState.Has(kParHMergeCont)) {
        // Only the last cell of the run is released, and the position plays no part: a cell with
        // three continuations keeps two. If it had just one, nothing is merged any more and its
        // merged flag goes too.
        TParagraph* last = right;
        while (last->FNext && last->FNext->FState.Has(kParHMergeCont)) last = last->FNext;
        last->FState.Exclude(kParHMergeCont);
        last->FState.Include(kParChanged);
        if (last == right) cell->FState.Exclude(kParMergedRight);
        cell->FState.Include(kParChanged);
        return last;
    }
    // The caller wanted nothing but a release from a merged run, so no new cell is made.
    if (combinedOnly) return nullptr;
    // Held by a smart pointer until it is linked into the row, so that an exception in between
    // does not leak it.
    auto owned = std::make_unique<TParagraph>(cell->FProps, cell->FOwner);
    TParagraph* fresh = owned.get();
    fresh->CopyFrom(cell, false, TLXOTextObjTypes());
    fresh->AssignTabs(cell);
    fresh->FState.Include(kParCell);
    fresh->FState.Include(kParChanged);
    cell->FState.Include(kParChanged);
    // The cell's width is shared between the two, so that the row keeps its
    // width.
    int32_t value = 0;
    // The odd unit stays with the existing cell, unlike in SplitCell: 101 becomes 51 here and 50
    // for the new cell.
    if (cell->FindAttr(AttrCode::ColWidthPercent, value)) {
        cell->SetAttr(AttrCode::ColWidthPercent, value - value / 2);
        fresh->SetAttr(AttrCode::ColWidthPercent, value / 2);
    } else if (cell->FindAttr(AttrCode::ColWidth, value)) {
        cell->SetAttr(AttrCode::ColWidth, value - value / 2);
        fresh->SetAttr(AttrCode::ColWidth, value / 2);
    }
    fresh->FMeasuredWidth = cell->FMeasuredWidth / 2;
    cell->FMeasuredWidth -= fresh->FMeasuredWidth;
    if (position <= 0)
        cell->LinkPrev(fresh);
    else
        cell->LinkNext(fresh);
    // From here the row holds the cell; keeping the pointer would delete it on return while still
    // linked.
    owned.release();
    return fresh;
}

}  // namespace richtext
