// The editor's text objects: pairs of objects that mark a range of text
// (hyperlinks, merge fields, hint marks, code tags), the searches for the
// pair around a place or under a window point, hyperlinks, merge fields with
// the walk between edit fields and the tracking of the field that holds the
// caret, mail merge and pictures.
#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/mailmerge.h"
#include "richtext/model/object.h"
#include "richtext/model/objenv.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

using M = TLXOTextObjMode;

// A mark opens a pair only if it is paired as well. A single object carries no pairing and so
// neither opens nor closes anything.
bool IsOpening(const TLXOTextObj* obj) {
    return obj->HasMode(M::lxomPaired) && obj->HasMode(M::lxomOpening);
}

bool IsClosing(const TLXOTextObj* obj) {
    return obj->HasMode(M::lxomPaired) && obj->HasMode(M::lxomClosing);
}

// A place of the text: a paragraph and a position in it.
struct TPlace {
    TParagraph* Par = nullptr;
    int32_t Pos = 0;
};

// Runs the closing work of a pair insertion whether or not it completed:
// the undo group closed, protection checks on again, the insert mode back.
class TInsertFrame {
  public:
    // The insert mode is saved in the initialiser list, before the body switches it on. Frames can
    // be nested, as when InsertHyperlink calls InsertObjectPair: the inner one puts back the mode
    // it found, which is the outer one's, and the outer one the user's.
    TInsertFrame(TLXORTFDataCollection* doc, TLXORTFEngineBasis* engine, TLXORTFDataCursor* cursor)
        : FDoc(doc), FEngine(engine), FCursor(cursor), FInserting(cursor->InsertMode) {
        FDoc->BeginUndoGroup();
        FEngine->DisableProtection();
        FCursor->InsertMode = true;
    }
    ~TInsertFrame() {
        // Each step has a try block of its own, so a failure in one does not keep the others from
        // running. No exception may leave the destructor either, since that would end the program
        // when another one is already under way.
        try {
            FDoc->EndUndoGroup();
        } catch (...) {
        }
        try {
            FEngine->EnableProtection();
        } catch (...) {
        }
        FCursor->InsertMode = FInserting;
    }
    // A copy would close the undo group and enable protection a second time.
    TInsertFrame(const TInsertFrame&) = delete;
    TInsertFrame& operator=(const TInsertFrame&) = delete;

  private:
    TLXORTFDataCollection* FDoc;
    TLXORTFEngineBasis* FEngine;
    TLXORTFDataCursor* FCursor;
    bool FInserting;
};

}  // namespace

// ---- Pairs ----

TLXOTextObj* TLXOCustomRtfEdit::InsertObjectPair(TLXOTextObjType type, const std::string& name,
                                                 uint8_t flags, const std::string& source) {
    // Wraps PlaceObjectPair in a frame, which makes the whole insertion one undo group with
    // protection switched off. The meaning of the flags is decided there.
    if (!CanEdit()) return nullptr;
    TLXORTFDataCollection* doc = GetDataCollection();
    TLXORTFDataCursor* cursor = GetCursor();
    TLXOTextObj* opening = nullptr;
    {
        // The inner scope ends the frame before DoChange, so whoever hears of the change finds the
        // undo group closed, protection on and the insert mode restored.
        TInsertFrame frame(doc, FPaintEngine.get(), cursor);
        opening = PlaceObjectPair(type, name, flags, source);
    }
    DoChange();
    return opening;
}

// The flags are bits: 1 wraps the selection, 2 deletes it and wins over 1, 4 leaves the caret just
// inside the opening mark instead of behind the closing one, 8 and 16 push markers outside and
// inside the pair, 32 starts a new paragraph if this one already holds such an object, 64 indents
// with tabs. So 5 means wrap the selection and put the caret inside. Must run within a
// TInsertFrame, which InsertObjectPair provides.
TLXOTextObj* TLXOCustomRtfEdit::PlaceObjectPair(TLXOTextObjType type, const std::string& name,
                                                uint8_t flags, const std::string& source) {
    TLXORTFDataCursor* cursor = GetCursor();
    TLXOTextObj* opening = nullptr;
    {
        if (!CheckHasBody()) return nullptr;
        TPlace open, close;
        bool wrapped = false;
        // Asked once, because the branches below delete or hide the selection.
        const bool selected = cursor->HasSelection(true);
        if ((flags & 2) && selected) {
            cursor->DeleteSelection(false, true);
            open = close = {cursor->CaretPar, cursor->CaretPos};
        } else if ((flags & 1) && selected) {
            // Both ends are read before the selection is hidden. Afterwards the caret is put at
            // the start, so it stands at a definite place.
            open.Par = cursor->GetSelStart(open.Pos);
            close.Par = cursor->GetSelEnd(close.Pos);
            cursor->HideSelection();
            cursor->CaretPar = open.Par;
            cursor->CaretPos = open.Pos;
            wrapped = open.Par && close.Par;
        } else {
            if (selected) cursor->DeleteSelection(false, true);
            TParagraph* par = cursor->CaretPar;
            int32_t pos = cursor->CaretPos;
            // A caret on a table stands in no text. It is led to the first row, and the next test
            // leads that row on to its first cell, so the pair goes in at the start of the cell.
            if (par && par->ParType() == kParTypeTable && par->FirstRow()) {
                par = par->FirstRow();
                pos = 0;
            }
            if (par && par->ParType() == kParTypeRow && par->FirstCell()) {
                par = par->FirstCell();
                pos = 0;
            }
            // The position is held within the paragraph, where Count is the place behind its last
            // character.
            if (par) pos = std::clamp(pos, 0, par->Count());
            open = close = {par, pos};
        }
        if (!open.Par || !close.Par) return nullptr;
        const bool atCaret = !wrapped;
        // Two breaks are typed, which leaves an empty paragraph between the text before and the
        // text after. The pair goes into that empty one.
        if (atCaret && (flags & 32) && open.Par->HasTextObjects(false, TLXOTextObjTypes{type})) {
            cursor->CaretPar = open.Par;
            cursor->CaretPos = open.Pos;
            InputString("\r\r");
            if (flags & 64) {
                TParagraph* after = cursor->CaretPar;
                TLXOTextObj* first = after ? after->ObjectAt(0) : nullptr;
                // The text after the caret begins with the closing mark of the surrounding pair.
                // That mark belongs one level further out than its contents, so it gets one tab
                // fewer than the depth: with two code pairs around it, one tab.
                if (first && first->Type == type && IsClosing(first)) {
                    const int32_t tabs = CountEnclosingTextObjects(TLXOTextObjType::lxoobjCode) - 1;
                    for (int32_t i = 0; i < tabs; ++i) {
                        InputString("\t");
                        // Steps back in front of the tab just typed, so the caret stays at the
                        // start of this paragraph. The move after the loop relies on that to reach
                        // the empty paragraph before it.
                        CPMovePrev();
                    }
                }
            }
            CPMovePrev();
            open = close = {cursor->CaretPar, 0};
        }
        // Only a pair at the very start of a paragraph is indented, by one tab for each code pair
        // around it. Two enclosing pairs give two tabs, and the pair then goes in at position 2.
        if (atCaret && (flags & 64) && open.Pos == 0) {
            cursor->CaretPar = open.Par;
            cursor->CaretPos = 0;
            const int32_t tabs = CountEnclosingTextObjects(TLXOTextObjType::lxoobjCode);
            for (int32_t i = 0; i < tabs; ++i) InputString("\t");
            open = close = {cursor->CaretPar, cursor->CaretPos};
        }
        TLXOObjectEnv* env = GetObjectEnv();
        opening = env->InsertObjectByClass("", 0, open.Pos, open.Par, 1, 0);
        if (!opening) return nullptr;
        // The opening mark takes up one position, so an end in the same paragraph moves along by
        // one. Wrapping positions 2 to 5 puts the opening mark at 2 and the closing one at 6. In
        // another paragraph nothing has moved.
        if (open.Par == close.Par) ++close.Pos;
        opening->SetObjType(type);
        opening->SetName(name);
        opening->SetSource(source);
        TLXOTextObj* closing = env->InsertObjectByClass("", 0, close.Pos, close.Par, 2, 0);
        if (!closing) return nullptr;
        closing->SetObjType(type);
        closing->SetName(name);
        // Both marks get the same tag, which is how they are known as partners later; SetHyperlink
        // compares it, for instance. The source is set on the opening mark only.
        closing->SetTag(opening->NewTag());
        // With marks at 2 and 6 these markers stand at 2 and 7, around the whole pair.
        if (flags & 8) {
            cursor->PushMarkerAt(open.Par, open.Pos);
            cursor->PushMarkerAt(close.Par, close.Pos + 1);
        }
        // With marks at 2 and 6 these stand at 3 and 6, around the contents without the marks.
        if (flags & 16) {
            cursor->PushMarkerAt(open.Par, open.Pos + 1);
            cursor->PushMarkerAt(close.Par, close.Pos);
        }
        if (wrapped && (flags & 1)) {
            // Selects the wrapped text again without its marks, from the end back to the start, so
            // the caret arrives behind the opening mark.
            cursor->BeginSelectionAt(close.Par, close.Pos);
            cursor->CaretPar = close.Par;
            cursor->CaretPos = close.Pos;
            cursor->SelectTo(open.Par, open.Pos + 1, false);
            // Ends the extending, so that later caret moves do not stretch the selection further.
            cursor->Extending = false;
        }
        if (flags & 4) {
            cursor->CaretPar = open.Par;
            cursor->CaretPos = open.Pos + 1;
        } else {
            cursor->CaretPar = close.Par;
            cursor->CaretPos = close.Pos + 1;
        }
        ChangeApplied();
    }
    return opening;
}

TLXOTextObj* TLXOCustomRtfEdit::FindEnclosingTextObject(TParagraph* par, int32_t pos,
                                                        TLXOTextObjType type) {
    // A null paragraph gives null here. Passed on, it would make the search start at the caret
    // instead.
    return par ? FindEnclosingTextObjects(par, pos, 1, TLXOTextObjTypes{type}, nullptr) : nullptr;
}

TLXOTextObj* TLXOCustomRtfEdit::FindEnclosingTextObjects(TParagraph* par, int32_t pos,
                                                         int32_t maxCount,
                                                         const TLXOTextObjTypes& types,
                                                         std::vector<TLXOTextObj*>* list) {
    // Returns the innermost enclosing opening mark. Without a list the walk stops at that one;
    // with a list it goes on outwards and adds each one found, innermost first, until maxCount is
    // reached, where 0 or less means no limit. A null paragraph stands for the caret's place.
    if (!par) {
        TLXORTFDataCursor* cursor = Cursor();
        if (!cursor || !cursor->CaretPar) return nullptr;
        par = cursor->CaretPar;
        pos = cursor->CaretPos;
    }
    TLXOTextObj* innermost = nullptr;
    int32_t found = 0;
    // Takes an enclosing opening object; true when the walk ends with it.
    const auto take = [&](TLXOTextObj* obj) {
        if (!innermost) innermost = obj;
        ++found;
        if (list) list->push_back(obj);
        return !list || (maxCount > 0 && found >= maxCount);
    };
    // The nesting depth of every type, from the walk's start backwards.
    std::array<int32_t, 16> depth{};
    int32_t from = pos;
    bool skipAtPos = true;
    // A closing object at the place: its opening partner encloses it, and
    // the walk goes on before that partner.
    if (TLXOTextObj* at = par->ObjectAt(pos); at && types.Contains(at->Type) && IsClosing(at)) {
        TParagraph* openPar = par;
        int32_t openPos = pos;
        if (at->FindOpeningPos(openPar, openPos) && openPar) {
            if (TLXOTextObj* partner = openPar->ObjectAt(openPos)) {
                if (take(partner)) return innermost;
                par = openPar;
                // The partner has been taken already, so the walk starts one position before it.
                // If it stood at position 0 this gives -1, and the loop passes over that paragraph
                // to the one before.
                from = openPos - 1;
                // The position to be skipped belonged to the old starting place and has no meaning
                // in the partner's paragraph.
                skipAtPos = false;
            }
        }
    }
    for (TParagraph* p = par; p; p = p->PrevPar()) {
        // Earlier paragraphs are searched from their end; the limit below cuts this down to the
        // last character.
        if (p != par) from = INT_MAX;
        if (!p->HasTextObjects(false, types)) continue;
        for (int32_t k = std::min(from, p->Count() - 1); k >= 0; --k) {
            TLXOTextObj* obj = p->ObjectAt(k);
            if (!obj || !types.Contains(obj->Type) || !obj->HasMode(M::lxomPaired)) continue;
            // Each type is counted separately, so pairs of different types do not close each
            // other. The mask keeps the index within the sixteen entries.
            int32_t& d = depth[static_cast<size_t>(obj->Type) & 15u];
            if (IsClosing(obj)) {
                // Going backwards, a closing mark means that a complete pair lies ahead, and its
                // opening mark must not count. In an opening A, a complete pair B and then the
                // place, B's closing mark raises the depth to 1, its opening mark lowers it to 0,
                // and A is then met at its own depth 0 and taken.
                ++d;
            } else if (IsOpening(obj)) {
                // An opening mark exactly at the place lies behind it, so the place is still
                // outside that pair.
                if (skipAtPos && p == par && k == pos) continue;
                if (d == 0) {
                    if (take(obj)) return innermost;
                } else {
                    --d;
                }
            }
        }
    }
    return innermost;
}

int32_t TLXOCustomRtfEdit::CountEnclosingTextObjects(TLXOTextObjType type) {
    std::vector<TLXOTextObj*> list;
    // With a list and no limit the walk runs to the start of the text, so the size of the list is
    // the nesting depth at the caret.
    FindEnclosingTextObjects(nullptr, 0, 0, TLXOTextObjTypes{type}, &list);
    return static_cast<int32_t>(list.size());
}

TLXOTextObj* TLXOCustomRtfEdit::EnclosingTextObjectAtCP(TLXOTextObjType type) {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return nullptr;
    return FindEnclosingTextObject(cursor->CaretPar, cursor->CaretPos, type);
}

// ---- Hit tests at window points ----

TLXOTextObj* TLXOCustomRtfEdit::TextObjectAtPoint(int32_t x, int32_t y, TLXOTextObjType type) {
    int32_t pos = 0;
    TParagraph* par = nullptr;
    return TextObjectAtPointEx(x, y, pos, par, type);
}

TLXOTextObj* TLXOCustomRtfEdit::TextObjectAtPointEx(int32_t x, int32_t y, int32_t& pos,
                                                    TParagraph*& par, TLXOTextObjType type) {
    // Position and paragraph are handed back as soon as the point hits text, even if no object of
    // the type encloses it.
    if (!PositionAtPoint(x, y, pos, par)) return nullptr;
    return FindEnclosingTextObject(par, pos, type);
}

bool TLXOCustomRtfEdit::ObjectAtPoint(int32_t x, int32_t y, TLXOTextObj*& obj) {
    obj = nullptr;
    if (!FPaintEngine->HasRTFData()) return false;
    // Copies, because WindowToPage turns them into page coordinates in place. A negative result
    // means that the point lies on no page.
    int32_t px = x, py = y;
    const int32_t entry = FPaintEngine->WindowToPage(px, py, false, false);
    if (entry < 0) return false;
    TLXORTFDataBlock* block = nullptr;
    TParagraph* par = nullptr;
    int32_t pos = 0;
    uint16_t hitFlags = 0;
    int32_t handle = 0;
    TLXOPageHoverRects* hover = nullptr;
    TLXOTextObj* hit = nullptr;
    if (!FPaintEngine->HitTest(entry, px, py, block, par, pos, hitFlags, hit, handle, hover, true,
                               0) ||
        !par)
        return false;
    // The object is read from the hit position itself. One anchored to a paragraph or a page is
    // treated as a miss, so the caller gets only objects that stand in the text.
    TLXOTextObj* at = par->ObjectAt(pos);
    if (!at || at->HasMode(M::lxomAnchorPar) || at->HasMode(M::lxomAnchorPage)) return false;
    obj = at;
    return true;
}

// ---- Hyperlinks and single objects ----

TLXOTextObj* TLXOCustomRtfEdit::HyperlinkAtCP() {
    if (!FPaintEngine->HasRTFData()) return nullptr;
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return nullptr;
    // An object at the caret is looked at first, because the enclosing search passes over an
    // opening mark right at its starting place. For a closing mark the opening partner is
    // returned, so callers get the mark that carries the link's data.
    if (TLXOTextObj* at = cursor->GetObjectAtCP();
        at && at->Type == TLXOTextObjType::lxoobjHyperlink)
        return IsClosing(at) ? at->FindOpening() : at;
    return FindEnclosingTextObject(cursor->CaretPar, cursor->CaretPos,
                                   TLXOTextObjType::lxoobjHyperlink);
}

TLXOTextObj* TLXOCustomRtfEdit::SetHyperlink(const std::string& url) {
    if (!CanEdit()) return nullptr;
    TLXORTFDataCursor* cursor = GetCursor();
    // Both neighbours are needed to see whether the selection is exactly the contents of one link.
    // Without a selection they stay null, and a new pair is made.
    TLXOTextObj* before = cursor->HasSelection(true) ? cursor->GetObjectBeforeSelection() : nullptr;
    TLXOTextObj* after = cursor->HasSelection(true) ? cursor->GetObjectAfterSelection() : nullptr;
    // Equal tags show that the two marks belong together, and the opening and closing tests rule
    // out a selection lying between two links. In that case only the address is replaced, on both
    // marks, and the text stays as it is.
    if (before && after && before->Type == TLXOTextObjType::lxoobjHyperlink &&
        after->Type == TLXOTextObjType::lxoobjHyperlink && before->Tag == after->Tag &&
        IsOpening(before) && IsClosing(after)) {
        before->SetSource(url);
        after->SetSource(url);
        DoChange();
        return before;
    }
    return InsertObjectPair(TLXOTextObjType::lxoobjHyperlink, "", 5, url);
}

TLXOTextObj* TLXOCustomRtfEdit::InsertHyperlink(const std::u16string& text,
                                                const std::string& url) {
    if (!CanEdit() || !CheckHasBody()) return nullptr;
    TLXORTFDataCollection* doc = GetDataCollection();
    TLXORTFDataCursor* cursor = GetCursor();
    TLXOTextObj* opening = nullptr;
    {
        // The outer frame joins the pair and its text into one undo group. InsertObjectPair opens
        // another one inside it.
        TInsertFrame frame(doc, FPaintEngine.get(), cursor);
        // The selection is hidden first, so that the wrapping flag finds nothing to wrap and the
        // selected text stays outside the new link.
        cursor->HideSelection();
        opening = InsertObjectPair(TLXOTextObjType::lxoobjHyperlink, "", 5, url);
        if (!opening) return nullptr;
        // Flag 4 has left the caret between the marks, so the text lands inside the link. At
        // position 2 with two letters, the marks end up at 2 and 5, and the move below takes the
        // caret to 6, behind the link.
        if (!text.empty()) InputWideString(text);
        CPMoveNext();
    }
    ChangeApplied();
    return opening;
}

void TLXOCustomRtfEdit::RemoveHyperlink(bool withText) {
    TLXOTextObj* link = HyperlinkAtCP();
    if (!link || !CanEdit()) return;
    TLXORTFDataCursor* cursor = GetCursor();
    TParagraph* openPar = link->Paragraph();
    const int32_t openPos = link->GetCharPos();
    // The place of the mark is read before the caret moves, and a mark that stands in no paragraph
    // ends the work.
    if (!openPar || openPos < 0) return;
    cursor->HideSelection();
    cursor->CaretPar = openPar;
    cursor->CaretPos = openPos;
    if (withText) {
        TParagraph* closePar = openPar;
        int32_t closePos = openPos;
        if (!link->FindClosingPos(closePar, closePos) || !closePar) return;
        cursor->BeginSelectionAt(openPar, openPos);
        // One position past the closing mark, so that the mark is selected along with the text and
        // goes with it.
        cursor->SelectTo(closePar, closePos + 1, false);
        cursor->Extending = false;
        TLXORTFDataCollection* doc = GetDataCollection();
        doc->BeginUndoGroup();
        // The undo group is closed on both ways out; an exception is passed on only after that.
        try {
            cursor->DeleteSelection(true, true);
        } catch (...) {
            doc->EndUndoGroup();
            throw;
        }
        doc->EndUndoGroup();
        ChangeApplied();
        DoChange();
    } else {
        // Sends a delete character with the caret right before the opening mark, so that the mark
        // is what it acts on and not the text.
        InputString("\x7f");
    }
}

TLXOTextObj* TLXOCustomRtfEdit::InsertTextObject(const std::string& name,
                                                 const std::string& source) {
    if (!CanEdit() || !CheckHasBody()) return nullptr;
    TLXORTFDataCollection* doc = GetDataCollection();
    // Separates the insertion from the typing before it for undo.
    doc->StartNewUndoStep();
    TLXOTextObj* obj =
        GetObjectEnv()->InsertTextObjectAtCursor(TLXOTextObjType::lxoobjTextObject, false, false);
    if (!obj) return nullptr;
    obj->SetName(name);
    obj->SetSource(source);
    ChangeApplied();
    DoChange();
    return obj;
}

TLXOTextObj* TLXOCustomRtfEdit::InsertGraphic(TLXOObject* object) {
    // Takes ownership at once, so the object is freed if the editor cannot be changed. Otherwise
    // it is released into the object environment's hands.
    std::unique_ptr<TLXOObject> owned(object);
    if (!CanEdit() || !CheckHasBody()) return nullptr;
    TLXOTextObj* image = GetObjectEnv()->InsertGraphic(owned.release(), 0, 0, "", "");
    if (image) ChangeApplied();
    return image;
}

// ---- Merge fields ----

TLXOTextObj* TLXOCustomRtfEdit::InsertMergeField(const std::string& name, const std::string& text,
                                                 const std::string& source, int32_t iParam,
                                                 uint8_t cParam) {
    if (!CanEdit() || !CheckHasBody()) return nullptr;
    TLXORTFDataCollection* doc = GetDataCollection();
    TLXORTFDataCursor* cursor = GetCursor();
    TLXOTextObj* opening = nullptr;
    {
        TInsertFrame frame(doc, FPaintEngine.get(), cursor);
        // A selection is not hidden here as it is in InsertHyperlink, so flag 1 puts the field
        // around it.
        opening = InsertObjectPair(TLXOTextObjType::lxoobjMergeField, name, 5, source);
        if (!opening) return nullptr;
        opening->IParam = iParam;
        opening->SetParams(text);
        opening->CParam = cParam;
        // Checked before any text is typed. The frame's destructor still closes the undo group and
        // restores protection when this throws.
        if (!opening->FindClosing()) throw platform::Exception("Cannot find end tag!");
        if (!text.empty()) InputString(text);
        CPMoveNext();
    }
    DoChange();
    ChangeApplied();
    return opening;
}

TLXOTextObj* TLXOCustomRtfEdit::MergeFieldAtCP(bool notAtCP) {
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return nullptr;
    // A closing mark right before the caret means that the caret has just left a field. It then
    // counts as being in none, even if an outer field encloses the place.
    if (TLXOTextObj* before = cursor->GetObjectBeforeCP();
        before && before->Type == TLXOTextObjType::lxoobjMergeField && IsClosing(before))
        return nullptr;
    // With notAtCP a field that only begins at the caret is not reported. A closing mark at the
    // caret still leads to its field through the search below.
    if (!notAtCP) {
        if (TLXOTextObj* at = cursor->GetObjectAtCP();
            at && at->Type == TLXOTextObjType::lxoobjMergeField)
            return IsClosing(at) ? at->FindOpening() : at;
    }
    return FindEnclosingTextObject(cursor->CaretPar, cursor->CaretPos,
                                   TLXOTextObjType::lxoobjMergeField);
}

namespace {

// The cursor's moves count as the program's until the scope ends, then the
// flag is as it was (the edit-field walks step through the text with it).
class TProgramMove {
  public:
    explicit TProgramMove(TLXORTFDataCursor& Cursor) : FCursor(Cursor), FWas(Cursor.ProgramMove) {
        FCursor.ProgramMove = true;
    }
    // Runs on every way out of the walks, including an aborted one.
    ~TProgramMove() { FCursor.ProgramMove = FWas; }
    TProgramMove(const TProgramMove&) = delete;
    TProgramMove& operator=(const TProgramMove&) = delete;

  private:
    TLXORTFDataCursor& FCursor;
    bool FWas;
};

}  // namespace

bool TLXOCustomRtfEdit::NextEditField(bool fromStart, std::string& name) {
    if (!FPaintEngine->HasRTFData() || !CheckHasBody()) return false;
    TLXORTFDataCursor* cursor = GetCursor();
    // Remembers the starting place. A successful walk drops the marker, and a failed or refused
    // one goes back to it.
    const int32_t marker = cursor->PushMarker();
    TProgramMove programMove(*cursor);
    // When only edit fields are open to changes, the walk stops only at fields marked editable.
    const bool formsMode =
        FPaintEngine->ProtectedProp.Contains(TProtectPropItem::ppAllExceptForEditFields);
    // The field being left is told first, before the caret has moved. If its handler refuses, only
    // the marker has to be dropped.
    if (TLXOTextObj* inside = EnclosingTextObjectAtCP(TLXOTextObjType::lxoobjMergeField)) {
        bool abort = false;
        DoEditFieldFocus(inside->Name, false, inside, abort);
        if (abort) {
            cursor->DropMarkers(marker);
            return false;
        }
    }
    name.clear();
    // From the start, position 0 itself is looked at. Otherwise the caret first takes one step, or
    // a field beginning right at it would be found again and again.
    if (fromStart)
        cursor->MoveToTextPos(0);
    else
        CPMoveNext();
    TLXOTextObj* field = nullptr;
    for (;;) {
        TLXOTextObj* at = cursor->GetObjectAtCP();
        if (at && at->Type == TLXOTextObjType::lxoobjMergeField && IsOpening(at) &&
            (!formsMode || at->HasMode(M::lxomEditable))) {
            field = at;
            break;
        }
        if (!CPMoveNext()) break;
    }
    bool abort = false;
    if (field) DoEditFieldFocus(field->Name, true, field, abort);
    if (!field || abort) {
        cursor->GotoMarker(true, marker);
        return false;
    }
    name = field->Name;
    cursor->DropMarkers(marker);
    // In this mode the caret goes past the opening mark into the field's contents.
    if (formsMode) CPMoveNext();
    if (FPaintEngine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoRepaintOnFieldMove)) Invalidate();
    // The caret has moved as a program move, so the attributes at its new place are read here
    // explicitly.
    cursor->ReadCPAttr();
    if (UpdateLock == 0) ShowCursor();
    return true;
}

bool TLXOCustomRtfEdit::PrevEditField(bool fromEnd, std::string& name) {
    if (!FPaintEngine->HasRTFData() || !CheckHasBody()) return false;
    TLXORTFDataCursor* cursor = GetCursor();
    const int32_t marker = cursor->PushMarker();
    TProgramMove programMove(*cursor);
    const bool formsMode =
        FPaintEngine->ProtectedProp.Contains(TProtectPropItem::ppAllExceptForEditFields);
    // The field that holds the caret. Walking backwards meets its own opening mark first, which
    // would otherwise be taken for the previous field.
    TLXOTextObj* skipped = nullptr;
    if (fromEnd) {
        // The end of the last paragraph of the text.
        TParagraph* last = cursor->CaretPar;
        while (TParagraph* next = last->NextPar()) last = next;
        cursor->CaretPar = last;
        cursor->CaretPos = last->Count();
    } else
        skipped = EnclosingTextObjectAtCP(TLXOTextObjType::lxoobjMergeField);
    name.clear();
    TLXOTextObj* field = nullptr;
    // Moves before it looks, so an object right at the starting place is not considered. The walk
    // ends when the caret can go no further back.
    while (CPMovePrev()) {
        TLXOTextObj* at = cursor->GetObjectAtCP();
        if (at && at != skipped && at->Type == TLXOTextObjType::lxoobjMergeField && IsOpening(at) &&
            (!formsMode || at->HasMode(M::lxomEditable))) {
            field = at;
            break;
        }
    }
    bool abort = false;
    if (field) DoEditFieldFocus(field->Name, true, field, abort);
    if (!field || abort) {
        cursor->GotoMarker(true, marker);
        return false;
    }
    name = field->Name;
    cursor->DropMarkers(marker);
    if (formsMode) CPMoveNext();
    if (FPaintEngine->EditOptionsEx.Contains(TLXOEditOptionEx::lxoRepaintOnFieldMove)) Invalidate();
    cursor->ReadCPAttr();
    if (UpdateLock == 0) ShowCursor();
    return true;
}

void TLXOCustomRtfEdit::CheckEditFieldFocus() {
    // Compares the field around the caret with the one remembered from the last call and reports
    // leaving and entering. Runs only when bit 64 of the field options is set.
    if (!(FieldOptions & 64) ||
        FPaintEngine->ProtectedProp.Contains(TProtectPropItem::ppAllExceptForEditFields))
        return;
    if (!FPaintEngine->HasRTFData()) return;
    TLXORTFDataCursor* cursor = Cursor();
    if (!cursor || !cursor->CaretPar) return;
    TLXORTFDataCollection* doc = GetDataCollection();
    // Without the keyboard focus no field counts as current, so an editor losing the focus reports
    // the field as left.
    TLXOTextObj* now = Focused() ? FindEnclosingTextObject(cursor->CaretPar, cursor->CaretPos,
                                                           TLXOTextObjType::lxoobjMergeField)
                                 : nullptr;
    if (now != FFocusField) {
        // The field left, looked up again where the caret was: the
        // remembered object itself may be gone.
        TLXOTextObj* old = nullptr;
        // The document is asked whether the paragraph still exists before it is used, as it may
        // have been deleted since the last call.
        if (FFocusPar && doc->HasParagraph(FFocusPar))
            old = FindEnclosingTextObject(FFocusPar, FFocusPos, TLXOTextObjType::lxoobjMergeField);
        if (old && old != now) {
            bool abort = false;
            DoEditFieldFocus(old->Name, false, old, abort);
            if (abort) {
                // The caret goes back into the field it may not leave.
                cursor->HideSelection();
                cursor->CaretPar = FFocusPar;
                // The paragraph may have become shorter since the position was noted.
                cursor->CaretPos = std::clamp(FFocusPos, 0, FFocusPar->Count());
                ShowCursor();
                // Returns before the fields below are updated, so the refused field stays the
                // remembered one and the next call compares with it again.
                return;
            }
        } else if (!old && FFocusField && !now) {
            // The field was removed and the caret is in no other one. A temporary object with its
            // type and last name stands in for it, valid only during the call. The handler's
            // refusal has no effect, as there is no field to return to.
            TLXOTextObj gone;
            gone.Type = TLXOTextObjType::lxoobjMergeField;
            gone.Name = FFocusFieldName;
            bool abort = false;
            DoEditFieldFocus(gone.Name, false, &gone, abort);
        }
        if (now) {
            bool abort = false;
            DoEditFieldFocus(now->Name, true, now, abort);
        }
    }
    FFocusField = now;
    // The name is kept apart from the object because the object may be gone by the time the field
    // is reported as left. The object pointer itself is only compared here, not followed.
    FFocusFieldName = now ? now->Name : std::string();
    FFocusPar = cursor->CaretPar;
    FFocusPos = cursor->CaretPos;
}

// ---- Mail merge ----

bool TLXOCustomRtfEdit::MergeText(const std::string& nameFilter, bool allBlocks) {
    return MergeTextEx(nameFilter, "", allBlocks);
}

bool TLXOCustomRtfEdit::MergeTextEx(const std::string& nameFilter, const std::string& secondFilter,
                                    bool allBlocks) {
    // The choice of all blocks becomes bit 1 of the options.
    return MergeTextFields(nameFilter, secondFilter, allBlocks ? 1 : 0,
                           TLXOTextObjType::lxoobjMergeField);
}

void TLXOCustomRtfEdit::DoMailMergeGetText(platform::TObject* sender, const std::string& fieldName,
                                           TLXOMMInsertTextContents* contents) {
    // The handler is optional; without one the contents stay as they were passed.
    if (OnMailMergeGetText) OnMailMergeGetText(sender, fieldName, contents);
}

bool TLXOCustomRtfEdit::MergeTextFields(const std::string& nameFilter,
                                        const std::string& secondFilter, int32_t options,
                                        TLXOTextObjType objType) {
    Changing();
    TLXORTFDataCollection* doc = GetDataCollection();
    // Cleared for each run, or an abort from an earlier merge would end this one after its first
    // block.
    doc->AbortMailMerge = false;
    doc->DisableUndo();
    FPaintEngine->DisableProtection();
    // Undoes the switches above on every way out, an exception included. As in the insertion
    // frame, a failing EnableProtection must not let an exception out of the destructor.
    struct TRestore {
        TLXOCustomRtfEdit* editor;
        TLXORTFDataCollection* doc;
        ~TRestore() {
            doc->EnableUndo();
            try {
                editor->GetEngine()->EnableProtection();
            } catch (...) {
            }
            editor->HideSelection();
        }
    } restore{this, doc};
    const TLXOMailMergeGetTextEvent callback =
        [this](platform::TObject* sender, const std::string& name,
               TLXOMMInsertTextContents* contents) { DoMailMergeGetText(sender, name, contents); };
    // The blocks are gathered before the first one is merged, so the merging does not disturb the
    // loops over the document's list.
    std::vector<TLXORTFDataBlock*> blocks;
    if (options & 1) {
        for (int32_t i = 0; i < doc->Count(); ++i)
            if (TLXORTFDataBlock* b = doc->Blocks(i); b->Kind() == TLXOPagePropertyKind::lxoIsBody)
                blocks.push_back(b);
        // The second pass adds the other blocks after all the bodies, leaving out loaded bodies,
        // deleted blocks and empty ones.
        for (int32_t i = 0; i < doc->Count(); ++i) {
            TLXORTFDataBlock* b = doc->Blocks(i);
            const TLXOPagePropertyKind kind = b->Kind();
            if (kind != TLXOPagePropertyKind::lxoIsBody &&
                kind != TLXOPagePropertyKind::lxoIsLoadedBody &&
                kind != TLXOPagePropertyKind::lxoIsDeleted && !b->IsEmpty())
                blocks.push_back(b);
        }
    } else {
        TLXORTFDataBlock* shown = FPaintEngine->GetDisplayedBlock();
        blocks.push_back(shown ? shown : GetBodyBlock());
    }
    bool changed = false;
    for (TLXORTFDataBlock* block : blocks) {
        // The namespace is written out because the editor's own MergeText would hide the free
        // function of that name.
        if (richtext::MergeText(block, this, false, 0, objType, nullptr, nullptr, nullptr,
                                nameFilter, secondFilter, callback))
            changed = true;
        // An abort stops the remaining blocks. What has been merged so far stays and is still
        // reported as a change.
        if (doc->AbortMailMerge) break;
    }
    if (changed) ChangeApplied();
    return changed;
}

}  // namespace richtext
